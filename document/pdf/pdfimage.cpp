// CTPdfParser::ExtractPageImage: a page that is one image filling the page is
// decoded from the file into the page raster, so that the reader shows it at
// the image's own resolution instead of rendering it through the kit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <zlib.h>
// (jbig2.h needs the fixed-width integer types declared before it)
#include <jbig2.h>

#include "document/pdf/pdfparser.h"
#include "document/pdf/pdfparser_impl.h"
#include "platform/imaging/imgkit.h"
#include "raster/traster.h"

namespace {

// The page raster: the raster's constructors, one from JPEG data, and a
// resize to exactly the size asked for.
class CTPdfPageRaster : public CTRaster {
public:
    using CTRaster::CTRaster;

    // JPEG data decoded by the imaging kit.
    CTPdfPageRaster(const BYTE* data, size_t size, int dpi) {
        ImgPageList pages;
        const int rc = ImgLoadMemory(data, size, pages);
        if (rc < 0 || pages.Count() < 1) {
            SetError(rc < 0 ? rc : IMG_ERR_FILE_FORMAT);
            return;
        }
        std::unique_ptr<ImgPage> page = pages.Take(0);
        page->SetResolution(dpi, dpi);
        FinishPage(std::move(page));
    }

    // CTRaster::Resize takes one row off at a few exact ratios (half, a third,
    // a quarter of the height); the reduction to 150 dpi keeps its rounding.
    void ResizeTo(int width, int height) {
        if (m_pPage->Resize(width, height, IMG_SIZE_NORMAL) != IMG_SUCCESS) return;
        UpdateLargeColorFlag();
        SetModified(TRUE);
    }
};

void SilentJbig2Error(void*, const char*, Jbig2Severity, uint32_t) {}

// Decodes an embedded JBIG2 stream with its global segments (may be empty).
// The page image's bytes, width, height and stride; FALSE without a page.
BOOL DecodeJbig2(const std::vector<BYTE>& data, const std::vector<BYTE>& globals, std::vector<BYTE>& out,
                 uint32_t& width, uint32_t& height, uint32_t& stride) {
    Jbig2GlobalCtx* global = nullptr;
    if (!globals.empty()) {
        Jbig2Ctx* g = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, SilentJbig2Error, nullptr);
        if (!g) return FALSE;
        jbig2_data_in(g, globals.data(), globals.size());
        global = jbig2_make_global_ctx(g);
    }
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, global, SilentJbig2Error, nullptr);
    BOOL ok = FALSE;
    if (ctx) {
        jbig2_data_in(ctx, data.data(), data.size());
        jbig2_complete_page(ctx);
        if (Jbig2Image* image = jbig2_page_out(ctx)) {
            width = image->width;
            height = image->height;
            stride = image->stride;
            out.assign(image->data, image->data + size_t(image->height) * image->stride);
            jbig2_release_page(ctx, image);
            ok = TRUE;
        }
        jbig2_ctx_free(ctx);
    }
    if (global) jbig2_global_ctx_free(global);
    return ok;
}

// Width and height of a MediaBox array, FALSE when it has fewer than four elements.
BOOL BoxSize(const CJValue* value, int& width, int& height) {
    const CJArray* box = dynamic_cast<const CJArray*>(value);
    if (!box || box->GetSize() < 4) return FALSE;
    width = box->GetAt(2)->GetRef().AsInt() - box->GetAt(0)->GetRef().AsInt();
    height = box->GetAt(3)->GetRef().AsInt() - box->GetAt(1)->GetRef().AsInt();
    return TRUE;
}

CString NameAt(const CJArray* array, INT_PTR index) {
    const CJValue* v = array->GetAt(index);
    return v ? v->GetRef().AsString() : CString();
}

}  // namespace

BOOL CTPdfParser::ExtractPageImage(int nPage) {
    delete m_pPageRaster;
    m_pPageRaster = nullptr;
    std::unique_ptr<CTPdfPageRaster> raster;
    try {
        if (nPage < 0 || size_t(nPage) >= m_aPages.size()) return FALSE;
        std::unique_ptr<CJObject> page(FetchDictionary(m_aPages[size_t(nPage)]));
        if (!page) return FALSE;

        int pageWidth = m_nDefaultWidth, pageHeight = m_nDefaultHeight;
        BoxSize(page->Get("MediaBox"), pageWidth, pageHeight);
        if (pageWidth <= 0 || pageHeight <= 0) return FALSE;

        // Resources: only one XObject besides fonts, procedure sets and graphics states.
        std::unique_ptr<CJObject> fetched;
        CJObject* resources = nullptr;
        const CJValue* value = page->Get("Resources");
        if (!value) return FALSE;
        if (value->GetType() == CJValue::JSTRING) {
            fetched.reset(FetchDictionary(value->GetRef().AsInt()));
            resources = fetched.get();
        } else {
            resources = dynamic_cast<CJObject*>(page->Get("Resources"));
        }
        if (!resources) return FALSE;
        resources->Remove("ProcSet");
        resources->Remove("Font");
        resources->Remove("ExtGState");
        if (resources->GetCount() != 1 || !resources->Get("XObject")) return FALSE;
        std::unique_ptr<CJObject> fetchedX;
        const CJObject* xobjects = dynamic_cast<const CJObject*>(resources->Get("XObject"));
        if (!xobjects && resources->Get("XObject")->GetType() == CJValue::JSTRING) {
            fetchedX.reset(FetchDictionary(resources->Get("XObject")->GetRef().AsInt()));
            xobjects = fetchedX.get();
        }
        if (!xobjects || xobjects->GetCount() != 1) return FALSE;
        POSITION pos = xobjects->GetStartPosition();
        CJString key;
        CJValue* member = nullptr;
        xobjects->GetNextAssoc(pos, key, member);
        const int imageObject = std::atoi(member->GetRef().AsString().GetString());

        CFile file;
        if (!file.Open(m_pOwner->GetPath(), CFile::modeRead | CFile::shareDenyNone)) return FALSE;
        m_nFileSize = int64_t(file.GetLength());
        std::unique_ptr<CJObject> image(ReadObjectDictionary(file, imageObject));
        if (!image) return FALSE;
        int length = 0, width = 0, height = 0;
        const CJValue* bitsValue = image->Get("BitsPerComponent");
        if (!GetIntValue(image.get(), "Length", length) || !GetIntValue(image.get(), "Width", width) ||
            !GetIntValue(image.get(), "Height", height) || !bitsValue || bitsValue->GetType() != CJValue::JNUMBER)
            return FALSE;
        const int bits = bitsValue->GetRef().AsInt();
        if (length <= 0 || width <= 0 || height <= 0) return FALSE;
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return FALSE;
        // Sizes are 64-bit and held to the raster store's page cap.
        const uint64_t rowBytes = (uint64_t(width) * uint64_t(bits) + 7) / 8;
        if (rowBytes * uint64_t(height) > ImgGetMaxPageBytes()) return FALSE;
        // Entries the kit's rendering applies that a plain decode would not.
        for (const char* k : {"Decode", "ImageMask", "Mask", "SMask"})
            if (image->Get(k)) return FALSE;

        const int dpi = int(double(width) / pageWidth * 72 + 0.5);
        if (dpi <= 0) return FALSE;
        // The image must fill the page: same aspect ratio to a tenth.
        if (int(double(pageWidth) / pageHeight * 10 + 0.5) != int(double(width) / height * 10 + 0.5)) return FALSE;

        // Indexed palette, blue, green, red, 0 per entry; missing entries stay 0.
        std::vector<RGBQUAD> palette;
        if (const CJArray* space = dynamic_cast<const CJArray*>(image->Get("ColorSpace"));
            space && space->GetSize() >= 4 && NameAt(space, 0) == "Indexed" && NameAt(space, 1) == "DeviceRGB") {
            const int entries = std::clamp(space->GetAt(2)->GetRef().AsInt() + 1, 1, 256);
            palette.assign(size_t(std::max(1 << bits, entries)), RGBQUAD{0, 0, 0, 0});
            const CString lookup = space->GetAt(3)->GetRef().AsString();
            if (lookup.GetLength() <= 5) {
                std::unique_ptr<CJObject> table(ReadObjectDictionary(file, std::atoi(lookup.GetString())));
                int tableLength = 0;
                if (table && GetIntValue(table.get(), "Length", tableLength) && tableLength > 0) {
                    std::vector<BYTE> rgb;
                    const int count = std::min(entries * 3, tableLength);
                    if (ReadStreamBytes(file, std::atoi(lookup.GetString()), count, rgb))
                        for (int i = 0; i + 2 < count; i += 3)
                            palette[size_t(i / 3)] = RGBQUAD{rgb[size_t(i + 2)], rgb[size_t(i + 1)], rgb[size_t(i)], 0};
                }
            } else {
                const char* hex = lookup.GetString();
                for (int i = 0; i < entries && 6 * (i + 1) <= lookup.GetLength(); ++i) {
                    unsigned r = 0, g = 0, b = 0;
                    if (std::sscanf(hex + 6 * i, "%02x%02x%02x", &r, &g, &b) == 3)
                        palette[size_t(i)] = RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0};
                }
            }
        }
        const RGBQUAD* pal = palette.empty() ? nullptr : palette.data();

        CString filter, second;
        if (const CJValue* f = image->Get("Filter")) {
            if (const CJArray* list = dynamic_cast<const CJArray*>(f)) {
                filter = NameAt(list, 0);
                if (list->GetSize() > 1) second = NameAt(list, 1);
            } else if (f->GetType() == CJValue::JSTRING) {
                filter = f->GetRef().AsString();
            }
        }
        if (filter.IsEmpty()) return FALSE;
        if (!second.IsEmpty() && (filter != "FlateDecode" || second != "DCTDecode")) return FALSE;
        const CJObject* parms = dynamic_cast<const CJObject*>(image->Get("DecodeParms"));

        std::vector<BYTE> data;
        if (!ReadStreamBytes(file, imageObject, length, data)) return FALSE;
        bool finish = false;
        if (filter == "FlateDecode") {
            // Room for the rows (K bytes each, the last byte of a row partly
            // used), as (K div 4 + K mod 4) x 4 bytes a row.
            const uint64_t k = rowBytes;
            const uint64_t size = ((k / 4) + (k % 4)) * 4 * uint64_t(height);
            if (size > ImgGetMaxPageBytes()) return FALSE;
            std::vector<BYTE> inflated(size_t(size), 0);
            uLongf inflatedLength = uLongf(size);
            if (uncompress(inflated.data(), &inflatedLength, data.data(), uLong(data.size())) != Z_OK) return FALSE;
            if (!second.IsEmpty())
                raster = std::make_unique<CTPdfPageRaster>(inflated.data(), size_t(inflatedLength), dpi);
            else
                raster = std::make_unique<CTPdfPageRaster>(inflated.data(), int(inflatedLength), bits, width, height, dpi,
                                                    pal, 153, 0, 0);
            finish = true;
        } else if (filter == "DCTDecode") {
            raster = std::make_unique<CTPdfPageRaster>(data.data(), data.size(), dpi);
            finish = true;
        } else if (filter == "CCITTFaxDecode") {
            // Only Group 4 data in the raster's own sense is decoded here.
            const CJValue* kValue = parms ? parms->Get("K") : nullptr;
            if (!kValue || kValue->GetRef().AsInt() >= 0) return FALSE;
            if (const CJValue* columns = parms->Get("Columns"); columns && columns->GetRef().AsInt() != width)
                return FALSE;
            raster = std::make_unique<CTPdfPageRaster>(data.data(), int(data.size()), width, height, dpi);
            // The raster decodes the code's white runs as white (a min-is-white
            // scan, PDF's default); with BlackIs1 (a min-is-black scan, as
            // tiff2pdf writes it) they are the ink.
            if (parms->GetText("BlackIs1") == "true" && raster->IsLoaded()) raster->Invert();
        } else if (filter == "JBIG2Decode") {
            std::vector<BYTE> globals;
            if (const CJValue* g = parms ? parms->Get("JBIG2Globals") : nullptr) {
                const int globalsObject = g->GetRef().AsInt();
                std::unique_ptr<CJObject> gdict(ReadObjectDictionary(file, globalsObject));
                int globalsLength = 0;
                if (!gdict || !GetIntValue(gdict.get(), "Length", globalsLength) ||
                    !ReadStreamBytes(file, globalsObject, globalsLength, globals))
                    return FALSE;
            }
            std::vector<BYTE> pixels;
            uint32_t w = 0, h = 0, stride = 0;
            if (!DecodeJbig2(data, globals, pixels, w, h, stride)) return FALSE;
            // The page must be the image the dictionary describes.
            if (w != uint32_t(width) || h != uint32_t(height) || bits != 1 || stride != uint32_t(rowBytes))
                return FALSE;
            raster = std::make_unique<CTPdfPageRaster>(pixels.data(), int(pixels.size()), bits, width, height, dpi, pal, 153,
                                                0, 0);
        } else {
            return FALSE;
        }
        if (!raster || !raster->IsLoaded()) return FALSE;

        if (finish) {
            if (bits == 1 && !pal) {
                // PDF's 1-bit default is 0 = black, the raster's 0 = white.
                raster->Invert();
            } else {
                const CSize size = raster->GetSize();
                if (size.cx > 10000 || size.cy > 10000 ||
                    (raster->GetBitsPerPixel() >= 24 && (size.cx > 4000 || size.cy > 4000))) {
                    const double scale = dpi / 150.0;
                    raster->ResizeTo(int(size.cx / scale + 0.5), int(size.cy / scale + 0.5));
                    raster->SetDpi(150, TRUE);
                }
            }
        }
        const double angle = m_pOwner->GetRotationAngle();
        if (angle > 0.001) raster->Rotate(angle);
        m_pPageRaster = raster.release();
        return TRUE;
    } catch (...) {
        delete m_pPageRaster;
        m_pPageRaster = nullptr;
        return FALSE;
    }
}
