// Fixtures of the colour grouping and colour dialog tests: palette rasters
// whose colours and pixel counts the test chooses, and a document double
// that records undo and counts its notifications. The dialogs record their
// edits through the raster host: a test that counts undo records registers
// the vector layer's CUndoRasterHost.
#pragma once

#include <vector>

#include "raster/dialogs/colourpal.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/traster.h"
#include "vector/undo.h"
#include "vector/vglobals.h"

namespace colourtest {

// Pure colours of the quantisation palette, in strip (hue) order.
inline COLORREF Hue(int h) { return HLStoRGB(h, 240, 120); }

// An 8-bit raster whose palette entry i has colours[i] and is used by
// counts[i] pixels (rows of the given width; the rest of the page is entry 0
// only when counts leave pixels over, so make counts fill width * height).
inline CTRaster* MakeRaster(const std::vector<COLORREF>& colours, const std::vector<int>& counts, int width, int bits = 8) {
    int total = 0;
    for (int c : counts) total += c;
    const int height = (total + width - 1) / width;
    const int depth = bits == 8 ? 2 : bits == 4 ? 1 : 0;
    auto* r = new CTRaster(300, depth, width, height);
    std::vector<RGBQUAD> pal(size_t(1) << bits);
    for (size_t i = 0; i < pal.size(); ++i) {
        const COLORREF c = i < colours.size() ? colours[i] : colours.back();
        pal[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
    ImgPage* page = r->GetPage();
    page->SetPalette(pal.data(), int(pal.size()));
    int x = 0, y = 0;
    for (size_t i = 0; i < counts.size(); ++i)
        for (int n = 0; n < counts[i]; ++n) {
            page->PutPixelColor(x, y, IMG_PALETTE_INDEX | COLORREF(i));
            if (++x == width) {
                x = 0;
                ++y;
            }
        }
    r->SetModified(FALSE);
    return r;
}

// Every pixel byte of the current page (each row's bytes up to its last
// pixel; the padding is no part of the picture) and its palette.
struct PageBytes {
    std::vector<BYTE> rows;
    std::vector<RGBQUAD> palette;
    bool operator==(const PageBytes& o) const {
        if (rows != o.rows || palette.size() != o.palette.size()) return false;
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i].rgbRed != o.palette[i].rgbRed || palette[i].rgbGreen != o.palette[i].rgbGreen ||
                palette[i].rgbBlue != o.palette[i].rgbBlue || palette[i].rgbReserved != o.palette[i].rgbReserved)
                return false;
        return true;
    }
};
inline PageBytes Bytes(const CTRaster& r) {
    PageBytes b;
    const int bpl = r.GetBytesPerLine();
    std::vector<BYTE> row(static_cast<size_t>(bpl));
    for (int y = 0; y < r.GetSize().cy; ++y) {
        r.GetRow(y, row.data());
        const size_t used = (static_cast<size_t>(r.GetSize().cx) * r.GetBitsPerPixel() + 7) / 8;
        b.rows.insert(b.rows.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(used));
    }
    RGBQUAD pal[256];
    b.palette.assign(pal, pal + r.GetPaletteEntries(pal));
    return b;
}

// A document: an undo list, a raster, a page scale and counters.
class TestDoc : public IUndoOwner, public IRasterOpsDoc {
public:
    CUndo* head = nullptr;
    CTRaster* raster = nullptr;
    double scale = 1.0;
    BOOL modified = FALSE;
    int updates = 0, repaints = 0;
    ~TestDoc() override { ClearUndoList(this); }
    CUndo*& UndoHead() override { return head; }
    int GetCurrentPage() const override { return 0; }
    CQZVdb* GetVdb() override { return nullptr; }
    void SetModifiedFlag(BOOL m) override { modified = m; }
    void UpdateAllViews() override { ++updates; }
    CTRaster* GetRaster() override { return raster; }
    double* GetPageScale() override { return &scale; }
    BOOL IsModified() override { return modified; }
    void RepaintView() override { ++repaints; }
    int UndoCount() const {
        int n = 0;
        for (CUndo* u = head; u; u = u->m_pNext) ++n;
        return n;
    }
};

}  // namespace colourtest
