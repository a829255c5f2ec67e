// Saving a drawing: the save-format table's filter and lookup, Save As with
// its preview, the write of the database, and the DWG file test.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "afxdlgs.h"
#include "cadexchange/saveformats.h"
#include "cadexchange/tdwg.h"
#include "common/dialogs/filepath.h"

namespace {

// The first DXF row of the table whose version holds the version given.
const CSaveFormat* firstDxfRowFrom(int version) {
    // Rows are tried in table order, so the result is the lowest sufficient version only while the
    // DXF rows stand in ascending version order. The pointer refers into the table itself, and
    // null means that no DXF row is new enough.
    for (const auto& r : GetSaveFormats())
        if (r.nFileType == 1 && r.nVersion >= version) return &r;
    return nullptr;
}

// The 8-bit palette of previews: 3 bits of red, 3 of green, 2 of blue.
RGBQUAD paletteEntry(int i) {
    // Each field is stretched to the full 0 to 255 range. Index 182 is binary 101 101 10, so red
    // and green are 5 * 255 / 7 = 182 and blue is 2 * 255 / 3 = 170.
    RGBQUAD q{};
    q.rgbRed = BYTE(((i >> 5) & 7) * 255 / 7);
    q.rgbGreen = BYTE(((i >> 2) & 7) * 255 / 7);
    q.rgbBlue = BYTE((i & 3) * 255 / 3);
    return q;
}

// The inverse of paletteEntry, rounding each channel to its nearest level; adding 127 before
// dividing by 255 does the rounding. The colour (182, 182, 170) gives the levels 5, 5 and 2, and 5
// << 5 | 5 << 2 | 2 is 182 again. A channel of 255 gives 7 (blue 3), so no field spills into its
// neighbour.
BYTE paletteIndex(BYTE r, BYTE g, BYTE b) {
    return BYTE(((r * 7 + 127) / 255) << 5 | ((g * 7 + 127) / 255) << 2 | ((b * 3 + 127) / 255));
}

// Writes v in the machine's byte order at a byte offset that need not be aligned. The type named
// at the call fixes how many bytes are written, and the buffer must already reach past at + sizeof
// v.
template <typename T>
void put(std::vector<unsigned char>& out, size_t at, T v) {
    std::memcpy(out.data() + at, &v, sizeof v);
}

}  // namespace

// --- the table ----------------------------------------------------------------

CString CTDwg::GetSaveFilter() {
    // The filters are joined in table order because SaveAs turns the dialog's 1-based filter index
    // back into a table row by subtracting one. This holds as long as each row contributes one
    // filter entry.
    CString all;
    for (const auto& r : GetSaveFormats()) all += r.strFilter;
    return all;
}

// All three codes must match exactly. A miss gives the default row rather than -1, which is why
// callers index the table with the result unchecked.
int CTDwg::FindSaveFormat(int type, int version, int dwfCode) {
    const auto& t = GetSaveFormats();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].nFileType == type && t[i].nVersion == version && t[i].nDwfCode == dwfCode) return int(i);
    return kDefaultSaveFormat;
}

namespace {

// "IMAGE entities cannot be saved as AutoCAD R11/12/LT2 (*.dxf); the first
// format that holds them is AutoCAD R14/LT97/LT98 (*.dxf)."; empty when
// nothing is short.
CString shortfallRefusal(const std::vector<OdDbDatabase::DxfShortfall>& shortfalls, int version) {
    if (shortfalls.empty()) return CString();
    int first = 0;
    // The drawing needs a version that holds all the kinds at once, so the highest of their first
    // versions counts: kinds that start at versions 20 and 23 need 23.
    for (const auto& s : shortfalls) first = std::max(first, s.firstVersion);
    const CSaveFormat& fmt = GetSaveFormats()[size_t(CTDwg::FindSaveFormat(1, version, -1))];
    const CSaveFormat* row = firstDxfRowFrom(first);
    CString text;
    text.Format("%s cannot be saved as %s; the first format that holds them is %s.",
                OdDbDatabase::dxfShortfallText(shortfalls).c_str(), fmt.Description().GetString(),
                row ? row->Description().GetString() : "none");
    return text;
}

}  // namespace

// Builds a one-element shortfall list so that a single kind is refused in the same words as a
// whole drawing in SaveAs. An empty string means that the version can hold the kind.
CString CTDwg::KindRefusal(OdDbType kind, int version) {
    const int first = odDxfFirstVersion(kind);
    if (version >= first) return CString();
    return shortfallRefusal({{kind, false, odDbTypeName(kind), first}}, version);
}

CString CTDwg::GetNewerVersionQuestion(int version, int& newerVersion) const {
    // Set before any early return, so an empty answer leaves the caller with the version it asked
    // for.
    newerVersion = version;
    const OdDbDatabase* db = database();
    if (!db) return CString();
    auto shortfalls = db->dxfShortfalls(version);
    if (shortfalls.empty()) return CString();
    int first = 0;
    for (const auto& s : shortfalls) first = std::max(first, s.firstVersion);
    const CSaveFormat* row = firstDxfRowFrom(first);
    // Without a DXF row that holds everything there is nothing to offer, so no question is asked;
    // SaveAs still refuses such a save.
    if (!row) return CString();
    newerVersion = row->nVersion;
    const CSaveFormat& fmt = GetSaveFormats()[size_t(FindSaveFormat(1, version, -1))];
    CString text;
    text.Format("%s cannot be saved as %s.\n\nSave the drawing as %s, the first format that holds them? "
                "Cancel saves nothing.",
                OdDbDatabase::dxfShortfallText(shortfalls).c_str(), fmt.Description().GetString(),
                row->Description().GetString());
    return text;
}

// --- writing ---------------------------------------------------------------------

void WriteDwgDatabase(OdDbDatabase* db, const CString& path, int type, int version, BOOL saveThumbnail,
                      int dxfPrecision) {
    // Thrown rather than returned, so that a missing database reaches SaveAs through the same
    // catch as a failed write.
    if (!db) throw OdError("Invalid Drawing");
    db->writeFile(path.GetString(), type, version, saveThumbnail != FALSE, dxfPrecision);
}

// Tests only the first two bytes for "AC", with which DWG version marks begin; nothing after them
// is looked at. An empty path, a file shorter than two bytes or one that cannot be opened gives
// FALSE.
BOOL IsDwgFile(const CString& path) {
    struct stat st {};
    // Anything but a regular file is turned away before fopen, since opening a pipe, for example,
    // could block.
    if (path.IsEmpty() || ::stat(path.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    FILE* f = std::fopen(path.GetString(), "rb");
    if (!f) return FALSE;
    char head[2] = {};
    size_t n = std::fread(head, 1, 2, f);
    std::fclose(f);
    return n == 2 && head[0] == 'A' && head[1] == 'C';
}

// --- the preview ----------------------------------------------------------------

HBITMAP CTDwg::RenderPreviewBitmap() {
    // The layout's rectangle is fitted into a 180 by 180 square, and the bitmap takes the size of
    // the fitted rectangle. An empty fit gives null.
    CRect world = GetLayoutRect(-1);
    CExtentsFit fit(0, 0, 180, 180, world.left, world.top, world.right, world.bottom, TRUE);
    int w = fit.m_rcDevice.Width(), h = fit.m_rcDevice.Height();
    if (w <= 0 || h <= 0) return nullptr;
    CDC screen;
    // The screen DC is borrowed: it has to go back through ReleaseDC, and the Detach there keeps
    // the CDC destructor from deleting it.
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    CBitmap bmp;
    BOOL made = dc.CreateCompatibleDC(&screen) && bmp.CreateCompatibleBitmap(&screen, w, h);
    ::ReleaseDC(nullptr, screen.Detach());
    if (!made) return nullptr;
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, m_bWhiteBackground ? RGB(255, 255, 255) : RGB(0, 0, 0));
    BOOL ok = Render(&dc, CRect(0, 0, w, h), C3DRect{}, 0);
    // The bitmap must leave the DC before it is handed on, because GDI does not let GetDIBits read
    // a bitmap that is still selected.
    dc.SelectObject(old);
    // On success the caller owns the handle and must delete it; on failure bmp still holds the
    // bitmap and frees it.
    return ok ? reinterpret_cast<HBITMAP>(bmp.Detach()) : nullptr;
}

// Packs the rendered preview into one block: a 40-byte header, 256 palette entries of 4 bytes,
// then the 8-bit rows. The output vector is touched only after the pixels have been read, so a
// failure leaves it as it was.
BOOL CTDwg::MakePreview(std::vector<unsigned char>& dib) {
    CBitmap bmp;
    // Attach returns FALSE for a null handle, which covers a failed render; otherwise bmp now owns
    // the bitmap and frees it on each return.
    if (!bmp.Attach(reinterpret_cast<HGDIOBJ>(RenderPreviewBitmap()))) return FALSE;
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    const int w = bm.bmWidth, h = bm.bmHeight;
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    ::ReleaseDC(nullptr, screen.Detach());
    // The pixels, bottom row first, as 32-bit BGRA.
    std::vector<BYTE> pixels(size_t(w) * size_t(h) * 4);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A positive height asks for rows from the bottom up, the order the packed DIB uses too, so
    // row y is later copied to row y without flipping.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    if (::GetDIBits(dc.GetSafeHdc(), reinterpret_cast<HBITMAP>(bmp.GetSafeHandle()), 0, UINT(h), pixels.data(), &bi, DIB_RGB_COLORS) != h)
        return FALSE;
    // DIB rows are padded to a multiple of four bytes: a width of 121 takes 124 bytes, a width of
    // 180 stays 180.
    size_t row = (size_t(w) + 3) & ~size_t(3);
    // 1064 is 40 header bytes plus 256 * 4 palette bytes. The zero fill also sets the padding at
    // the row ends.
    dib.assign(1064 + row * size_t(h), 0);
    put<DWORD>(dib, 0, 40);
    put<LONG>(dib, 4, w);
    put<LONG>(dib, 8, h);
    put<WORD>(dib, 12, 1);
    put<WORD>(dib, 14, 8);
    put<DWORD>(dib, 16, 0);   // no compression
    put<DWORD>(dib, 20, 0);   // image size
    put<LONG>(dib, 24, 96);
    put<LONG>(dib, 28, 96);
    put<DWORD>(dib, 32, 256);
    put<DWORD>(dib, 36, 0);
    for (int i = 0; i < 256; ++i) {
        RGBQUAD q = paletteEntry(i);
        unsigned char* p = dib.data() + 40 + 4 * i;
        p[0] = q.rgbBlue;
        p[1] = q.rgbGreen;
        p[2] = q.rgbRed;
        p[3] = 0;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* s = pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            dib[1064 + size_t(y) * row + size_t(x)] = paletteIndex(s[2], s[1], s[0]);
        }
    return TRUE;
}

// --- Save As ---------------------------------------------------------------------------

BOOL CTDwg::SaveAs(const CString& pathIn, int type, int version, int dwfCode) {
    OdDbDatabase* db = database();
    if (!db) {
        m_strError = "Invalid Drawing";
        return FALSE;
    }
    try {
        // A type or version of -1 means the drawing's own, but only when no DWF code is given, as
        // a DWF row is found by its code.
        if (type == -1 && dwfCode == -1) type = db->fileType;
        if (version == -1 && dwfCode == -1) {
            version = db->version;
            // Versions beyond the table's last (and the library's unknown
            // version) are written as the last one.
            if (version == 32766 || version > 31) version = 31;
        }
        CString path = pathIn;
        int row = -1;
        // The path comes from the argument, then from the drawing's file name, and only when both
        // are empty from the dialog.
        if (path.IsEmpty()) path = GetFileName();
        if (path.IsEmpty()) {
            CFileDialogEx dlg(FALSE, nullptr, nullptr, 2054, GetSaveFilter());
            dlg.m_ofn.nFilterIndex = DWORD(FindSaveFormat(type, version, dwfCode) + 1);
            // Cancel returns FALSE and leaves m_strError as it was.
            if (dlg.DoModal() != IDOK) return FALSE;
            path = dlg.GetPathName();
            // Filter index 0 stands for no entry of the list, so the requested codes decide; index
            // 3 means table row 2.
            row = dlg.m_ofn.nFilterIndex == 0 ? FindSaveFormat(type, version, dwfCode) : int(dlg.m_ofn.nFilterIndex) - 1;
        }
        // Without a dialog row is still -1 here, so the codes are looked up. From here on the row,
        // not the arguments, decides type and version, since the user may have picked another
        // format.
        if (row < 0 || row >= int(GetSaveFormats().size())) row = FindSaveFormat(type, version, dwfCode);
        const CSaveFormat& fmt = GetSaveFormats()[size_t(row)];
        if (fmt.nDwfCode != -1) {
            m_strError = kDwfNotWritten;
            return FALSE;
        }
        if (fmt.nFileType != 1) {
            m_strError = kDwgNotWritten;
            return FALSE;
        }
        // What the version cannot hold refuses the save, all of it named:
        // nothing is dropped.
        m_strError = shortfallRefusal(db->dxfShortfalls(fmt.nVersion), fmt.nVersion);
        if (!m_strError.IsEmpty()) return FALSE;
        m_strError.Empty();
        // The preview has to be stored before the write, which puts it into the file. A preview
        // that fails does not stop the save: the database keeps the thumbnail it had.
        if (!m_bLayoutsPending) {
            ResetViews(-2, TRUE);
            std::vector<unsigned char> dib;
            if (MakePreview(dib)) db->thumbnail = std::move(dib);
        }
        WriteDwgDatabase(db, path, fmt.nFileType, fmt.nVersion, TRUE, 16);
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
        return FALSE;
    } catch (...) {
        m_strError = "Invalid Drawing";
        return FALSE;
    }
    return TRUE;
}

// --- previews of DWG files ---------------------------------------------------------------

CBitmap* CreateStoredDwgThumbnail(const CString& path) {
    if (!IsDwgFile(path)) return nullptr;
    try {
        std::vector<unsigned char> dib;
        if (!odDbGetPreviewBitmap(std::string(path.GetString()), dib)) return nullptr;
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
        // An offset of 0 means that no pixel data was located, and then no bitmap is made.
        size_t offset = odDibBitsOffset(dib.data(), dib.size());
        HDC screen = ::GetDC(nullptr);
        HBITMAP h = offset ? ::CreateDIBitmap(screen, header, CBM_INIT, dib.data() + offset,
                                               reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS)
                           : nullptr;
        ::ReleaseDC(nullptr, screen);
        if (h) {
            // The bitmap was created from a copy of the pixels, so it outlives dib. The caller
            // owns the returned object.
            auto* b = new CBitmap;
            b->Attach(reinterpret_cast<HGDIOBJ>(h));
            return b;
        }
    } catch (...) {
    }
    return nullptr;
}

CBitmap* CreateDwgThumbnail(const CString& path) {
    if (!IsDwgFile(path)) return nullptr;
    // A host without a drawing keeps the library started meanwhile.
    CTDwg keeper;
    // The stored preview is tried first because it spares opening and rendering the whole drawing.
    if (CBitmap* stored = CreateStoredDwgThumbnail(path)) return stored;
    // Rendered from the drawing; a left click stops it.
    try {
        CTDwg dwg(path, CString(), new CDDTumbProg, CString(), FALSE);
        if (!dwg.IsOpen()) return nullptr;
        dwg.SetRenderCallBack(new CDDThumbRender);
        HBITMAP h = dwg.RenderPreviewBitmap();
        if (!h) return nullptr;
        auto* b = new CBitmap;
        // The handle was detached inside RenderPreviewBitmap, so it stays valid when dwg is
        // destroyed on return.
        b->Attach(reinterpret_cast<HGDIOBJ>(h));
        return b;
    } catch (...) {
    }
    return nullptr;
}
