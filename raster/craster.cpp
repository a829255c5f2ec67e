// CRaster: the document's raster and its archive and XML forms; the archive
// form of a single CTRaster page.
#include "raster/craster.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "afx.h"
#include "platform/imaging/imaging_errors.h"
#include "raster/rasterclean.h"
#include "raster/rasterclip.h"
#include "raster/rasterhost.h"
#include "raster/rasterformats.h"
#include "raster/rasterpaint.h"
#include "common/txml.h"

// The one definition: the raster is the lowest library reading it.
int g_nSchemaVersion = 65;

// The class schema is 1; which layout Serialize reads is chosen by g_nSchemaVersion, not by this
// number.
IMPLEMENT_SERIAL(CRaster, CTRaster, VERSIONABLE_SCHEMA | 1)

namespace {

// Index 0 is white and index 1 black: the palette NormalisePage gives a 1-bit page once its bits
// have been inverted.
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// Brings a decoded page into the raster's invariants: rows top to bottom,
// square pixels at a plausible resolution, 1-bit pages white-first. FALSE
// (rc unchanged) for a palette page without palette, which is dropped.
bool NormalisePage(ImgPage& page, int& rc) {
    // rc starts at success, so FALSE together with a success code means the page was dropped for
    // want of pixels or palette. LoadImageBytes then skips the page, while LoadDib turns this pair
    // into IMG_ERR_IMAGE_TYPE.
    rc = IMG_SUCCESS;
    if (!page.IsAllocated() || (page.BitsPerPixel() <= 8 && page.PaletteCount() == 0)) return false;
    if (page.Order() != ImgOrder::TopDown) rc = page.ChangeOrder(ImgOrder::TopDown);
    int xd = page.XResolution(), yd = page.YResolution();
    auto bad = [](int v) { return v < 20 || v > 5000; };
    // One implausible axis discards both values, because the ratio between them would mean
    // nothing: 0 x 200 becomes 300 x 300 and the page is not stretched.
    if (bad(xd) || bad(yd)) xd = yd = 300;
    if (rc == IMG_SUCCESS && xd != yd) {
        const double w = page.Width(), h = page.Height();
        // The axis with the lower resolution is stretched to match the higher one, so no pixels
        // are lost. A page of 1728 x 1078 at 204 x 98 dpi gets the height 204 / 98 * 1078 = 2244
        // and is then 204 dpi both ways.
        if (yd < xd) rc = page.Resize(page.Width(), int(double(xd) / yd * h + 0.5), IMG_SIZE_NORMAL);
        else rc = page.Resize(int(double(yd) / xd * w + 0.5), page.Height(), IMG_SIZE_NORMAL);
        xd = yd = std::max(xd, yd);
    }
    page.SetResolution(xd, yd);
    if (rc == IMG_SUCCESS && page.BitsPerPixel() == 1) {
        const RGBQUAD* q = page.Palette();
        // For a black-first page the bits and the palette are swapped together, so the picture
        // looks the same: a black pixel goes from index 0 to index 1, which is black in
        // kWhiteBlack.
        if (q[0].rgbRed != 255 || q[0].rgbGreen != 255 || q[0].rgbBlue != 255) {
            rc = page.Invert();
            if (rc == IMG_SUCCESS) rc = page.SetPalette(kWhiteBlack, 2);
        }
    }
    return true;
}

// A decimal attribute: optional sign and digits only, within int.
bool ParseDecimal(const CString& text, int* value) {
    const char* s = text.GetString();
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // Each test catches another case: errno a number too long even for long long, end == s no
    // digits, *end trailing text such as "12px", and the range a value like 3000000000 that long
    // long holds but int does not.
    if (errno != 0 || end == s || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *value = int(v);
    return true;
}

void WriteImage(CArchive& ar, const std::vector<BYTE>& bytes) {
    // The length is stored as a 32-bit signed count, so a larger image would turn into a negative
    // number, and -1 already marks a header-only raster.
    if (bytes.size() > size_t(INT_MAX)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar << int(bytes.size());
    ar.Write(bytes.data(), UINT(bytes.size()));
}

void WriteHeaderOnly(CArchive& ar, const CTRaster& raster) {
    const CSize size = raster.GetSize();
    // -1 cannot be a byte count, which is how the loaders tell the two forms apart. The order
    // width, height, dpi must match the reads in both Serialize methods.
    ar << int(-1) << int(size.cx) << int(size.cy) << int(raster.GetDpi());
}

// n bytes of an image file from the archive; n is checked against what is
// left before anything is allocated.
std::vector<BYTE> ReadImage(CArchive& ar, int n) {
    // The callers handle -1 before coming here, so a negative count at this point is damaged data.
    // A count of 0 passes and gives an empty vector, which LoadImageBytes rejects with an error
    // text.
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    ar.CheckRemaining(ULONGLONG(n));
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    if (n > 0 && ar.Read(bytes.data(), UINT(n)) != UINT(n))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    return bytes;
}

CString ArchiveFilePath(CArchive& ar) {
    CFile* file = ar.GetFile();
    // An archive that has no file behind it gives an empty path.
    return file ? file->GetFilePath() : CString();
}

}  // namespace

// --- constructors ----------------------------------------------------------------

CRaster::CRaster() = default;

CRaster::CRaster(const CString& path, RASTERLOADPROGRESS progress, int x, int y, BOOL alwaysCopy)
    : CTRaster(path, progress, x, y, alwaysCopy) {}

CRaster::CRaster(int width, int height, int dpi) : CTRaster(width, height, dpi) {}

CRaster::CRaster(int dpi, int depth, int width, int height, int x, int y)
    : CTRaster(dpi, depth, width, height, x, y) {}

CRaster::CRaster(const CString& prompt, const CScanSettings* settings) : CTRaster(prompt, settings) {}

CRaster::CRaster(CRasterSource) {
    IRasterClipboard& clip = GetRasterHost().GetClipboard();
    // The package flag, the path and the bitmap are fetched while the clipboard is open, and it is
    // closed again before anything is decoded. An offered package wins: the bitmap is then not
    // fetched, so a package that fails to load leaves an error and not the bitmap.
    if (!clip.Open()) return;
    const BOOL package = clip.IsFormatAvailable(kRasterPackageFormat);
    std::vector<BYTE> dib;
    const BOOL haveDib = !package && clip.GetDib(dib);
    const CString packagePath = package ? clip.GetPackagePath() : CString();
    clip.Close();
    if (package) {
        // The format only signals that the package file holds the image; a
        // path that names no regular file (a folder, a device, a pipe that
        // would block, nothing) is not loaded. The load only reads it.
        struct stat st {};
        if (packagePath.IsEmpty() || ::stat(packagePath.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_strError = "The clipboard's raster package is not a file.";
            return;
        }
        // The package is loaded into a temporary raster and copied over, so this object takes
        // pages just from a load that succeeded.
        CTRaster file(packagePath, nullptr, 0, 0, FALSE);
        if (!file.IsLoaded() || !Copy(&file)) {
            m_strError = file.GetErrorText();
            return;
        }
        m_strPath = "Clipboard";
    } else if (haveDib) {
        LoadDib(dib);
    }
}

CRaster::~CRaster() = default;

// --- operations ---------------------------------------------------------------------

void CRaster::FillHoles(int size, CRgn* region) { RasterFillHoles(*this, size, region); }

void CRaster::Despeckle(BOOL blackSpecks, int size, CRgn* region, CVSettings* settings) {
    RasterDespeckle(*this, blackSpecks, size, region, settings);
}

CMemFile* CRaster::Trace(CRgn* region, CVSettings* settings) { return RasterTrace(*this, region, settings); }

HENHMETAFILE CRaster::ToMetafile(int width, int height, int dpi) { return RasterToMetafile(this, width, height, dpi); }

// --- image bytes -------------------------------------------------------------------

int CRaster::ImageFormatFor(int bitsPerPixel) {
    if (bitsPerPixel <= 1) return 29;  // TIFF CCITT Group 4, multi-page
    if (bitsPerPixel <= 8) return 1;   // PCX, multi-page
    return 17;                         // TIFF LZW, multi-page
}

// Leaves out empty on failure and sets *format on success alone; format may be null, as Serialize
// passes it.
BOOL CRaster::EncodeImage(std::vector<BYTE>& out, int* format) {
    out.clear();
    if (!IsLoaded()) {
        SetError(IMG_ERR_NO_BITMAP);
        return FALSE;
    }
    // Every page must fit the format, so the deepest page decides.
    int deepest = 0;
    // A single code covers the whole file: pages of 1 and 8 bits give 8 and so code 1 for both,
    // and one 24-bit page moves all of them to code 17.
    for (int i = 0; i < m_pPageList->Count(); ++i) deepest = std::max(deepest, m_pPageList->Get(i)->BitsPerPixel());
    const int code = ImageFormatFor(deepest);
    const int rc = ImgSaveMemory(out, *m_pPageList, code, 0, 0);
    if (rc != IMG_SUCCESS) {
        out.clear();
        SetKitError(rc);
        return FALSE;
    }
    if (format) *format = code;
    return TRUE;
}

// Decodes into a local list first, then normalises the pages and moves them into m_pPageList. The
// Reset at the start means that a failure at any later step leaves no old pages behind.
BOOL CRaster::LoadImageBytes(const BYTE* data, size_t size, BOOL firstPageOnly) {
    Reset();
    if (!data || size == 0) {
        SetError(IMG_ERR_FILE_READ);
        return FALSE;
    }
    ImgPageList loaded;
    int rc;
    if (firstPageOnly) {
        auto page = std::make_unique<ImgPage>();
        // Decodes page 0 alone, so later pages cost nothing and cannot make the load fail.
        rc = ImgLoadMemoryPage(data, size, 0, *page);
        if (rc == IMG_SUCCESS) loaded.Insert(std::move(page));
    } else {
        rc = ImgLoadMemory(data, size, loaded);
    }
    if (rc != IMG_SUCCESS) {
        SetKitError(rc);
        return FALSE;
    }
    while (loaded.Count() > 0) {
        // Taking the front page out shortens the list on each turn, so the loop also ends when a
        // page is dropped by the continue.
        std::unique_ptr<ImgPage> page = loaded.Take(0);
        if (!NormalisePage(*page, rc)) continue;
        if (rc == IMG_SUCCESS && m_pPageList->Insert(std::move(page)) < 0) rc = IMG_ERR_NO_MEMORY;
        if (rc != IMG_SUCCESS) {
            // Pages already moved over are discarded too: the raster gets the complete file or
            // nothing.
            m_pPageList->Clear();
            SetKitError(rc);
            return FALSE;
        }
    }
    // Reached with an empty list when the file had no pages or NormalisePage dropped them all.
    if (m_pPageList->Count() == 0) {
        SetError(IMG_ERR_FILE_READ);
        return FALSE;
    }
    m_nPageCount = m_pPageList->Count();
    m_nCurrentPage = 0;
    // m_pPage points at a page that stays in m_pPageList, so it is set after the last insertion.
    m_pPage = m_pPageList->Get(0);
    // The pen comes first because the background index and colour are copied from it in the next
    // two lines.
    SetPenColor(0xFFFFFF);
    m_nBackIndex = m_nPenIndex;
    m_crBack = m_crPen;
    m_nSuspend = 0;
    UpdateLargeColorFlag();
    return TRUE;
}

BOOL CRaster::MakeHeaderOnly(int width, int height, int dpi) {
    CTRaster header(width, height, dpi);
    // The size constructor decides whether the values are acceptable; a header without a page
    // counts as refused. After a failure the raster is emptied before the text is stored.
    if (!header.GetPage() || !Copy(&header)) {
        Reset();
        m_strError = header.GetErrorText();
        return FALSE;
    }
    return TRUE;
}

// Walks a packed DIB in its order of header, colour table and rows. Each length is compared with
// the bytes left before offset moves past it, so the subtractions from dib.size() cannot wrap.
BOOL CRaster::LoadDib(const std::vector<BYTE>& dib) {
    Reset();
    BITMAPINFOHEADER h{};
    if (dib.size() < sizeof(h)) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    std::memcpy(&h, dib.data(), sizeof(h));
    // Longer header versions are accepted: their extra fields are skipped because offset starts at
    // biSize and not at sizeof(h).
    if (h.biSize < sizeof(h) || h.biSize > dib.size()) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    size_t offset = h.biSize;
    int colors = 0;
    if (h.biBitCount <= 8) {
        // A biClrUsed of 0 means a full table, so 4 bits give 16 entries, or 64 bytes. The cap at
        // 256 keeps the conversion to int in range until the next test rejects a table too large
        // for the depth.
        colors = h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, 1u << 8)) : (1 << h.biBitCount);
        if (h.biClrUsed > (1u << h.biBitCount)) {
            SetError(IMG_ERR_INV_PARAMETER);
            return FALSE;
        }
    }
    if (dib.size() - offset < size_t(colors) * sizeof(RGBQUAD)) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    const RGBQUAD* palette = colors ? reinterpret_cast<const RGBQUAD*>(dib.data() + offset) : nullptr;
    std::vector<RGBQUAD> entries(palette, palette + colors);  // aligned copy
    offset += size_t(colors) * sizeof(RGBQUAD);
    // A deeper bitmap may still carry a colour table (a hint for palette
    // devices): the rows follow it.
    if (h.biBitCount > 8 && h.biClrUsed) {
        // Dividing the bytes left, rather than multiplying the count, keeps a huge biClrUsed from
        // overflowing the comparison.
        if (h.biClrUsed > (dib.size() - offset) / sizeof(RGBQUAD)) {
            SetError(IMG_ERR_INV_PARAMETER);
            return FALSE;
        }
        offset += size_t(h.biClrUsed) * sizeof(RGBQUAD);
    }
    auto page = std::make_unique<ImgPage>();
    int rc = page->FromDIB(h, entries.empty() ? nullptr : entries.data(), colors, dib.data() + offset,
                           dib.size() - offset);
    if (rc != IMG_SUCCESS) {
        SetKitError(rc);
        return FALSE;
    }
    if (page->XResolution() == 0 || page->YResolution() == 0) page->SetResolution(300, 300);
    if (!NormalisePage(*page, rc) || rc != IMG_SUCCESS) {
        SetKitError(rc == IMG_SUCCESS ? IMG_ERR_IMAGE_TYPE : rc);
        return FALSE;
    }
    // The page is handed over here, so whether it was accepted is asked of the raster and no
    // longer of the page.
    FinishPage(std::move(page));
    if (!IsLoaded()) return FALSE;
    m_strPath = "Clipboard";
    return TRUE;
}

// --- archive forms --------------------------------------------------------------------

void CRaster::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        if (IsLoaded()) {
            std::vector<BYTE> bytes;
            // Encoding is complete before the first byte goes to the archive, so a failure throws
            // without a half-written record.
            if (!EncodeImage(bytes, nullptr))
                AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
            WriteImage(ar, bytes);
        } else {
            WriteHeaderOnly(ar, *this);
        }
        return;
    }
    Reset();
    int n = 0;
    ar >> n;
    if (n == -1) {
        // In the older schemas nothing follows the -1; reading three more integers would eat the
        // data of the next object.
        if (g_nSchemaVersion < kRasterSizedSchema) {
            MakeHeaderOnly(1000, 1000, 300);
        } else {
            int width = 0, height = 0, dpi = 0;
            ar >> width >> height >> dpi;
            MakeHeaderOnly(width, height, dpi);
        }
    } else if (g_nSchemaVersion >= kRasterSizedSchema) {
        const std::vector<BYTE> bytes = ReadImage(ar, n);
        LoadImageBytes(bytes.data(), bytes.size(), FALSE);
        // Set after the load, since LoadImageBytes starts with a Reset. It is set for an image
        // that did not decode as well.
        m_strPath = ArchiveFilePath(ar);
    } else {
        // An old document: n is the offset in the document file of an image
        // file stored there; its first page is the raster.
        CFile* file = ar.GetFile();
        if (!file || n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        ar.Flush();  // the file's position is the archive's again
        // The image lies elsewhere in the same file, so the position is kept and put back before
        // decoding; otherwise the archive would go on reading from the wrong place.
        const ULONGLONG here = file->GetPosition();
        const ULONGLONG length = file->GetLength();
        if (ULONGLONG(n) >= length) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        // The old form stores no length, so everything from n to the end of the file is read: n =
        // 12000 in a file of 50000 bytes gives 38000. The image is expected at the front of that
        // block, and the bytes after it come along.
        const ULONGLONG available = length - ULONGLONG(n);
        if (available > ULONGLONG(UINT_MAX)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        std::vector<BYTE> bytes(static_cast<size_t>(available));
        file->Seek(LONGLONG(n), CFile::begin);
        const UINT got = file->Read(bytes.data(), UINT(available));
        file->Seek(LONGLONG(here), CFile::begin);
        LoadImageBytes(bytes.data(), got, TRUE);
        m_strPath = ArchiveFilePath(ar);
    }
    m_nSuspend = 0;
}

// Stores the current page alone, as a one-page image file. Loading uses a temporary CRaster for
// its decoders and copies the result; it makes no schema test, so the data must have the layout
// with a byte count and full header record.
void CTRaster::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        if (!IsLoaded()) {
            WriteHeaderOnly(ar, *this);
            return;
        }
        ImgPageList one;
        int rc = one.InsertCopy(*m_pPage);
        std::vector<BYTE> bytes;
        // A negative result of InsertCopy skips the save and reaches the error branch below with
        // its own code.
        if (rc >= 0) rc = ImgSaveMemory(bytes, one, CRaster::ImageFormatFor(m_pPage->BitsPerPixel()), 0, 0);
        if (rc != IMG_SUCCESS) {
            SetKitError(rc < 0 ? rc : IMG_ERR_NO_MEMORY);
            AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        }
        WriteImage(ar, bytes);
        return;
    }
    Reset();
    int n = 0;
    ar >> n;
    CRaster loaded;
    if (n == -1) {
        int width = 0, height = 0, dpi = 0;
        ar >> width >> height >> dpi;
        loaded.MakeHeaderOnly(width, height, dpi);
    } else {
        const std::vector<BYTE> bytes = ReadImage(ar, n);
        loaded.LoadImageBytes(bytes.data(), bytes.size(), TRUE);
        loaded.m_strPath = ArchiveFilePath(ar);
    }
    // A failed load leaves no page, whereas a header-only raster has one, so the test lets both
    // valid forms through.
    if (!loaded.GetPage() || !Copy(&loaded)) {
        m_strError = loaded.GetErrorText();
        m_nSuspend = 0;
        return;
    }
    m_nSuspend = 0;
}

// --- XML form -------------------------------------------------------------------------

BOOL CRaster::WriteXml(CTXml* xml) {
    if (!xml) return FALSE;
    const CSize size = GetSize();
    if (!IsLoaded()) {
        if (!xml->AddElem("Raster")) return FALSE;
        xml->SetAttrib("size", 0);
        xml->SetAttrib("width", int(size.cx));
        xml->SetAttrib("height", int(size.cy));
        xml->SetAttrib("dpi", GetDpi());
        xml->SetAttrib("format", "none");
        xml->SetAttrib("encoding", "none");
        return TRUE;
    }
    std::vector<BYTE> bytes;
    int format = 0;
    // Encoding comes before AddElem, so a raster that cannot be encoded adds no element.
    if (!EncodeImage(bytes, &format)) return FALSE;
    // The base64 text must stay within the XML document's limit.
    if (bytes.size() > size_t(CTXml::kMaxDocLength) / 4 * 3 - 4096) {
        // Base64 makes 4 characters of 3 bytes, and 4096 bytes are held back for the markup: a
        // limit of 4000000 characters would allow 3000000 - 4096 = 2995904 bytes.
        SetError(IMG_ERR_NO_MEMORY);
        return FALSE;
    }
    const CString text = CTXml::EncodeBase64(bytes.data(), int(bytes.size()));
    if (!xml->AddElem("Raster", text)) return FALSE;
    xml->SetAttrib("size", int(bytes.size()));
    xml->SetAttrib("width", int(size.cx));
    xml->SetAttrib("height", int(size.cy));
    xml->SetAttrib("dpi", GetDpi());
    xml->SetAttrib("format", GetRasterFormatExt(format));
    xml->SetAttrib("encoding", "base64");
    return TRUE;
}

BOOL CRaster::ReadXml(CTXml* xml) {
    if (!xml) return FALSE;
    xml->ResetMainPos();
    if (!xml->FindElem("Raster")) return FALSE;
    // The old raster is given up once the element is found; a document without "Raster" leaves it
    // as it was.
    Reset();
    int size = 0;
    if (!ParseDecimal(xml->GetAttrib("size"), &size) || size < 0) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    if (size == 0) {
        int width = 0, height = 0, dpi = 0;
        if (!ParseDecimal(xml->GetAttrib("width"), &width) || !ParseDecimal(xml->GetAttrib("height"), &height) ||
            !ParseDecimal(xml->GetAttrib("dpi"), &dpi)) {
            SetError(IMG_ERR_INV_PARAMETER);
            return FALSE;
        }
        return MakeHeaderOnly(width, height, dpi);
    }
    const CString text = xml->GetData();
    // The text must be able to hold "size" bytes before they are allocated.
    const int reserve = CTXml::DecodeBase64(text, nullptr, 0);
    if (reserve < size) {
        SetError(IMG_ERR_FILE_READ);
        return FALSE;
    }
    // The buffer has the length reported for the text, not "size", as that is the capacity passed
    // to the decoder. The count decoded must then equal "size" exactly, so text that holds too
    // much is refused like text that holds too little.
    std::vector<BYTE> bytes(static_cast<size_t>(reserve));
    const int got = CTXml::DecodeBase64(text, bytes.data(), reserve);
    if (got != size) {
        SetError(IMG_ERR_FILE_READ);
        return FALSE;
    }
    return LoadImageBytes(bytes.data(), size_t(size), FALSE);
}
