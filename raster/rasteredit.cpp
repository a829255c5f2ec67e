// Editing operations of CTRaster: regions, combining, geometry and colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/imaging/imgreduce.h"
#include "raster/geometry.h"
#include "platform/gdi/region.h"
#include "raster/rasterclip.h"
#include "raster/rasterhost.h"
#include "raster/traster.h"

namespace {

// Edits the current page through ImgPage and ImgCombine. A region is resolved by RegionOf and set
// on the page by SetPageRegion, where it limits a fill until FreeRgn. Work on a part of the page
// goes through the region constructor, which builds a separate raster for Crop, CopyToClipboard
// and Rotate; Rotate puts its part back with Paste. Paste itself uses ChangeColorDepth to match a
// source to the page. Paste, Resize and ChangeColorDepth pass a failed page call to SetError and
// call SetModified only after success.
constexpr double kPi = 3.14159265358979323846;

// Null comes back for a null CRgn and also when the handle yields no region. Callers that must
// tell the two apart, such as Rotate, test the CRgn pointer as well.
const morvalen::gdi::Region* RegionOf(CRgn* rgn) {
    return rgn ? morvalen::gdi::RegionFromHandle(static_cast<HRGN>(*rgn)) : nullptr;
}

// The page takes the count as an int, hence the check before the cast. The region stays on the
// page afterwards, so a caller that needs it for one operation has to free it.
int SetPageRegion(ImgPage& page, const morvalen::gdi::Region& rgn, ImgRgnMode mode) {
    const auto& rects = rgn.Rects();
    if (rects.size() > size_t(INT32_MAX)) return IMG_ERR_INV_PARAMETER;
    return page.SetRgnRects(rects.data(), static_cast<int>(rects.size()), mode);
}

bool SamePalette(const ImgPage& a, const ImgPage& b) {
    // The counts are compared first, so the memcmp length fits both palettes.
    return a.PaletteCount() == b.PaletteCount() &&
           std::memcmp(a.Palette(), b.Palette(), sizeof(RGBQUAD) * size_t(a.PaletteCount())) == 0;
}

}  // namespace

// --- regions ------------------------------------------------------------------------

CTRaster::CTRaster(CTRaster* source, CRgn* region) {
    Reset();
    const morvalen::gdi::Region* rgn = RegionOf(region);
    // A missing source or region, or a box that misses the page, leaves the new raster unloaded
    // with no error set. Callers must therefore test IsLoaded.
    if (!source || !source->IsLoaded() || !rgn) return;
    const ImgPage& src = *source->m_pPage;
    CRect box(rgn->Box());
    if (!box.IntersectRect(&box, CRect(0, 0, src.Width(), src.Height()))) return;
    auto page = std::make_unique<ImgPage>();
    int rc = page->CopyRectFrom(src, box);
    if (rc == IMG_SUCCESS) {
        // The region inside the box, moved to the box's origin; the rest white.
        morvalen::gdi::Region part, clip;
        clip.SetRect(box.left, box.top, box.right, box.bottom);
        part.Combine(*rgn, &clip, RGN_AND);
        part.Offset(-box.left, -box.top);
        // SetNot selects what lies outside the region, so the fill whitens only the corners of the
        // box that the region leaves out. FreeRgn then lifts the limit again for later operations
        // on the part.
        rc = SetPageRegion(*page, part, ImgRgnMode::SetNot);
        if (rc == IMG_SUCCESS) rc = page->Fill(0xFFFFFF);
        page->FreeRgn();
    }
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return;
    }
    FinishPage(std::move(page));
}

// The part is complete before TakeOver replaces anything, so a region that misses the page gives
// -2 and leaves the page as it was.
int CTRaster::Crop(CRgn* region) {
    CTRaster part(this, region);
    if (!part.IsLoaded()) return -2;
    if (!TakeOver(&part)) return -2;
    SetModified(TRUE);
    return 0;
}

// With a region only its pixels are filled; without one, any region still set on the page is
// dropped first so that the fill reaches the whole page.
void CTRaster::FillRegion(CRgn* region, COLORREF color) {
    if (!IsLoaded()) return;
    int rc;
    if (const morvalen::gdi::Region* rgn = RegionOf(region)) {
        rc = SetPageRegion(*m_pPage, *rgn, ImgRgnMode::Set);
        if (rc == IMG_SUCCESS) rc = m_pPage->Fill(color);
        m_pPage->FreeRgn();
    } else {
        m_pPage->FreeRgn();
        rc = m_pPage->Fill(color);
    }
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return;
    }
    SetModified(TRUE);
}

int CTRaster::CopyToClipboard(CRgn* region, BOOL cut) {
    if (!IsLoaded()) {
        SetError(IMG_ERR_NO_BITMAP);
        return -1;
    }
    std::vector<BYTE> dib;
    int rc;
    if (region) {
        CTRaster part(this, region);
        if (!part.IsLoaded()) {
            SetError(IMG_ERR_INV_PARAMETER);
            return -1;
        }
        rc = part.GetPage()->ToDIB(dib);
    } else {
        rc = m_pPage->ToDIB(dib);
    }
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return -1;
    }
    // Only what is safely on the clipboard may be cut away.
    IRasterClipboard& clip = GetRasterHost().GetClipboard();
    if (!clip.Open()) {
        m_strError = "The clipboard cannot be opened.";
        return -1;
    }
    const BOOL stored = clip.SetDib(dib);
    clip.Close();
    if (!stored) {
        m_strError = "The picture could not be put on the clipboard.";
        return -1;
    }
    // With a region, the loaded part above has shown that it resolves and meets the page, so
    // FillRegion cannot fall into its whole-page branch. A null region clears the whole page to
    // m_crBack.
    if (cut) FillRegion(region, m_crBack);
    return 0;
}

// Uses SetNot like the region constructor, so the page's region becomes the area outside rgn. It
// stays set until ClearClipRegion or another call that frees it, such as FillRegion.
void CTRaster::SetClipRegion(CRgn* region) {
    const morvalen::gdi::Region* rgn = RegionOf(region);
    if (!IsLoaded() || !rgn) return;
    const int rc = SetPageRegion(*m_pPage, *rgn, ImgRgnMode::SetNot);
    if (rc != IMG_SUCCESS) SetError(rc);
}

void CTRaster::ClearClipRegion() {
    if (m_pPage) m_pPage->FreeRgn();
}

// --- combining -----------------------------------------------------------------------

BOOL CTRaster::Paste(CTRaster* source, int x, int y, BOOL transparent, int reserved) {
    if (!IsLoaded() || !source || !source->IsLoaded()) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    const ImgPage& dst = *m_pPage;
    const int bits = dst.BitsPerPixel();
    const int srcBits = source->GetBitsPerPixel();
    // The caller's raster is left as it is: a converted copy is pasted.
    CTRaster converted;
    CTRaster* src = source;
    const bool bothPalette = (bits == 4 || bits == 8) && (srcBits == 4 || srcBits == 8);
    const bool compatible = bothPalette && source->GetColorCount(TRUE) == GetColorCount(TRUE) &&
                            SamePalette(*source->m_pPage, dst);
    // A source is pasted directly when both are 1-bit or share a depth above 8, or when both are
    // palette pages with identical palettes. An 8-bit source with other colours is converted,
    // since its indices would mean different colours here. Pasting a raster onto itself also needs
    // the copy, so that pixels are not read after being overwritten.
    if (((bits != srcBits || bits == 4 || bits == 8) && !compatible) || source == this) {
        auto page = std::make_unique<ImgPage>();
        int rc = page->CopyFrom(*source->m_pPage);
        if (rc != IMG_SUCCESS) {
            SetError(rc);
            return FALSE;
        }
        page->FreeRgn();
        converted.FinishPage(std::move(page));
        RGBQUAD pal[256];
        const int colors = GetPaletteEntries(pal);
        if (source != this) {
            // The page's own palette is handed over, so the converted indices refer to the colours
            // the page already has.
            rc = converted.ChangeColorDepth(bits, colors > 0 ? pal : nullptr, colors, FALSE, FALSE, FALSE);
            if (rc < 0 || converted.GetBitsPerPixel() != bits) {
                SetError(rc < 0 ? rc : IMG_ERR_IMAGE_TYPE);
                return FALSE;
            }
        }
        src = &converted;
    }
    const CSize ss = src->GetSize();
    // Clips the paste to the page, in 64 bits so that x + width cannot overflow. With x = -10, a
    // source 50 wide and a page 100 wide, l is 0, r is 40 and the copy starts at source column 10.
    const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
    const int64_t r = std::min<int64_t>(int64_t(x) + ss.cx, dst.Width());
    const int64_t b = std::min<int64_t>(int64_t(y) + ss.cy, dst.Height());
    // No overlap returns FALSE without setting an error.
    if (r <= l || b <= t) return FALSE;
    // On 1-bit pages a white source pixel is 0, so Or keeps the ink beneath it. At other depths
    // transparent has no effect and the source covers the page.
    const ImgCombineOp op = transparent && bits == 1 ? ImgCombineOp::Or : ImgCombineOp::Copy;
    const int rc = ImgCombine(*m_pPage, int(l), int(t), int(r - l), int(b - t), *src->m_pPage,
                              int(std::max<int64_t>(-int64_t(x), 0)), int(std::max<int64_t>(-int64_t(y), 0)), op);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return FALSE;
    }
    SetModified(TRUE);
    return TRUE;
}

// Coordinates go to ImgCombine unclipped, and a failure shows only in the return value; unlike
// Paste, no error is recorded and no conversion is made.
BOOL CTRaster::Combine(int x, int y, int width, int height, CTRaster* source, int sx, int sy, ImgCombineOp mode) {
    if (!IsLoaded() || !source || !source->IsLoaded()) return FALSE;
    NoteChange();
    return ImgCombine(*m_pPage, x, y, width, height, *source->m_pPage, sx, sy, mode) == IMG_SUCCESS;
}

// --- geometry ------------------------------------------------------------------------

CRect CTRaster::Rotate(double angle, CRgn* region, BOOL transparent, int pivotX, int pivotY) {
    if (!IsLoaded() || !std::isfinite(angle)) return m_rcLastRotated;
    // At most one turn is added or removed, so angles from -2 pi to 4 pi end up within 0 to 2 pi.
    // The page takes hundredths of a degree: pi / 2 becomes 9000.
    if (angle > 2 * kPi) angle -= 2 * kPi;
    else if (angle < 0) angle += 2 * kPi;
    const int hundredths = MvRound(angle * 180 / kPi * 100);
    const int flags = IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE;
    const morvalen::gdi::Region* rgn = RegionOf(region);
    if (!region) {
        const int rc = m_pPage->Rotate(hundredths, flags, 0xFFFFFF);
        if (rc != IMG_SUCCESS) {
            SetError(rc);
            return m_rcLastRotated;
        }
        UpdateLargeColorFlag();
        m_rcLastRotated = CRect(0, 0, m_pPage->Width(), m_pPage->Height());
        SetModified(TRUE);
        return m_rcLastRotated;
    }
    // A CRgn was passed but yields no region; only a null pointer means the whole page.
    if (!rgn) return m_rcLastRotated;
    CTRaster part(this, region);
    if (!part.IsLoaded()) return m_rcLastRotated;
    const int rc = part.m_pPage->Rotate(hundredths, flags, 0xFFFFFF);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return m_rcLastRotated;
    }
    // The box the part was cut from (the region's box within the page).
    CRect box(rgn->Box());
    box.IntersectRect(&box, CRect(0, 0, m_pPage->Width(), m_pPage->Height()));
    const CPoint c(box.left + (box.right - box.left) / 2, box.top + (box.bottom - box.top) / 2);
    const CPoint corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom},
                               {box.left, box.bottom}};
    // The smallest x and y of the four turned corners give the top left of the rotated part when
    // it turns about its own centre c.
    CPoint m(INT32_MAX, INT32_MAX);
    for (const CPoint& k : corners) {
        const CPoint r = GetPolarPoint(c, GetAngle(c, k) + angle, GetDistance(c, k));
        m.x = std::min(m.x, r.x);
        m.y = std::min(m.y, r.y);
    }
    const CPoint p(pivotX, pivotY);
    // Turning about the pivot differs from turning about c only by a shift, p - pr. With the pivot
    // at c that shift is zero and the part is placed at m.
    const CPoint pr = GetPolarPoint(c, GetAngle(c, p) + angle, GetDistance(c, p));
    const int64_t px = int64_t(m.x) + p.x - pr.x, py = int64_t(m.y) + p.y - pr.y;
    if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return m_rcLastRotated;
    // Paste clips the part to the page and converts it if its depth no longer matches. The area it
    // was cut from is not cleared here.
    Paste(&part, int(px), int(py), transparent);
    const CSize ps = part.GetSize();
    // The rectangle covers the whole rotated part, so it may reach beyond the page.
    m_rcLastRotated = CRect(int(px), int(py), int(std::min<int64_t>(px + ps.cx, INT32_MAX)),
                            int(std::min<int64_t>(py + ps.cy, INT32_MAX)));
    SetModified(TRUE);
    return m_rcLastRotated;
}

namespace {

// 1-bit reduction: a destination pixel is ink when any source pixel it covers
// is. Destination column i covers source columns [i * sw / dw, (i + 1) * sw / dw),
// at least one; rows likewise.
int ReduceMono(const ImgPage& src, ImgPage& dst, int dw, int dh) {
    int rc = dst.Create(dw, dh, 1, ImgOrder::TopDown);
    if (rc != IMG_SUCCESS) return rc;
    const RGBQUAD pal[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
    dst.SetPalette(pal, 2);
    dst.SetResolution(src.XResolution(), src.YResolution());
    const int64_t sw = src.Width(), sh = src.Height();
    std::vector<int> lo(static_cast<size_t>(dw)), hi(static_cast<size_t>(dw));
    // With sw = 10 and dw = 4 the columns cover 0-2, 2-5, 5-7 and 7-10, right end exclusive. When
    // the width grows, as from 2 to 4, the minimum of one column makes neighbours share a source
    // column.
    for (int64_t i = 0; i < dw; ++i) {
        lo[size_t(i)] = int(i * sw / dw);
        hi[size_t(i)] = int(std::min<int64_t>(std::max<int64_t>((i + 1) * sw / dw, lo[size_t(i)] + 1), sw));
    }
    ImgOrReducer reducer(lo.data(), hi.data(), dw, int(sw));
    std::vector<const BYTE*> rows;
    for (int64_t y = 0; y < dh; ++y) {
        const int64_t r0 = y * sh / dh;
        // Same rule as for columns: at least one source row, and never past the last.
        const int64_t r1 = std::min(std::max((y + 1) * sh / dh, r0 + 1), sh);
        rows.clear();
        for (int64_t sy = r0; sy < r1; ++sy) rows.push_back(src.RowPtr(int(sy)));
        reducer.Reduce(rows.data(), int(rows.size()), 0, false, dst.RowPtr(int(y)));
    }
    return IMG_SUCCESS;
}

}  // namespace

// Returns the page's own result code when ImgPage resizes, but 1 after the 1-bit reduction, so
// callers must not take a nonzero value for failure.
int CTRaster::Resize(int width, int height, int flags) {
    if (!IsLoaded() || width <= 0 || height <= 0) {
        SetError(IMG_ERR_INV_PARAMETER);
        return IMG_ERR_INV_PARAMETER;
    }
    const int64_t h = m_pPage->Height(), w = m_pPage->Width();
    const int64_t special[] = {MvTrunc(h * 0.5 + 0.5), 2 * h, MvTrunc(h / 3.0 + 0.5), 3 * h,
                               MvTrunc(h * 0.25 + 0.5), 4 * h};
    // Heights of exactly a half, third, quarter, double, triple or quadruple are lowered by one.
    // For h = 100 a request for 50 yields 49, and one for 200 yields 199; the page therefore may
    // not have the height asked for.
    if (std::find(std::begin(special), std::end(special), int64_t(height)) != std::end(special) && height > 1)
        --height;
    // The ink-keeping reduction runs on 1-bit pages as soon as one side shrinks, even if the other
    // grows.
    if (m_pPage->BitsPerPixel() != 1 || (width >= w && height >= h)) {
        const int rc = m_pPage->Resize(width, height, flags);
        if (rc != IMG_SUCCESS) {
            SetError(rc);
            return rc;
        }
        UpdateLargeColorFlag();
        SetModified(TRUE);
        return rc;
    }
    // Only the current page is replaced; the other pages stay.
    auto page = std::make_unique<ImgPage>();
    const int rc = ReduceMono(*m_pPage, *page, width, height);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return rc;
    }
    *m_pPage = std::move(*page);
    SetModified(TRUE);
    return 1;
}

int CTRaster::ChangeColorDepth(int bits, const RGBQUAD* palette, int colors, BOOL grey, BOOL adaptive,
                               BOOL noDither) {
    if (!IsLoaded()) {
        SetError(IMG_ERR_NO_BITMAP);
        return IMG_ERR_NO_BITMAP;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        SetError(IMG_ERR_INV_PARAMETER);
        return IMG_ERR_INV_PARAMETER;
    }
    if (bits <= 8) {
        // A count outside 1 to 2^bits becomes the full table: 0 or 300 colours at 4 bits mean 16.
        // A caller's palette must then hold that many entries.
        if (colors <= 0 || colors > (1 << bits)) colors = 1 << bits;
    } else {
        palette = nullptr;
        colors = 0;
    }
    ImgPage& page = *m_pPage;
    int flags = noDither ? IMG_CRF_NODITHER : IMG_CRF_FLOYDSTEINDITHER;
    if (!palette) flags |= IMG_CRF_OPTIMIZEDPALETTE;
    int rc = IMG_SUCCESS;
    bool convert = true;
    if (bits == 1) {
        if (adaptive) {
            // The page is already black and white after this, so the ColorRes that follows runs
            // without dithering.
            rc = page.AdaptiveBinarize();
            flags = (flags & ~IMG_CRF_FLOYDSTEINDITHER) | IMG_CRF_NODITHER;
        } else if (!palette && !noDither && page.BitsPerPixel() != 1) {
            // Halftone does the whole conversion here, so ColorRes is skipped.
            rc = page.Halftone(4500);
            convert = false;
        }
    } else if (bits == 8 && grey) {
        rc = page.GrayScale(8);
    } else if (bits > 8) {
        flags |= IMG_CRF_DEEP;
    }
    if (rc == IMG_SUCCESS && convert) rc = page.ColorRes(bits, flags, palette, palette ? colors : 0);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return rc;
    }
    if (page.BitsPerPixel() == 1 && page.PaletteCount() >= 1) {
        const RGBQUAD& e0 = page.Palette()[0];
        // Keeps index 0 white on 1-bit pages, which Paste relies on when it combines with Or. A
        // page with black at index 0 has its bits and palette swapped together and looks
        // unchanged.
        if (!(e0.rgbRed == 0xFF && e0.rgbGreen == 0xFF && e0.rgbBlue == 0xFF)) {
            page.Invert();
            const RGBQUAD wb[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
            page.SetPalette(wb, 2);
        }
    }
    // Pads a short palette to the requested count. If 16 colours were asked for and the page has
    // 10, entries 0 to 9 stay and 10 to 15 come from the fixed palette.
    if (page.BitsPerPixel() <= 8 && page.PaletteCount() < colors) {
        RGBQUAD full[256];
        ImgFixedPalette(page.BitsPerPixel(), full);
        std::memcpy(full, page.Palette(), sizeof(RGBQUAD) * size_t(page.PaletteCount()));
        page.SetPalette(full, std::min(colors, 1 << page.BitsPerPixel()));
    }
    UpdateLargeColorFlag();
    SetModified(TRUE);
    return 0;
}

void CTRaster::Invert() {
    if (!IsLoaded()) return;
    ImgPage& page = *m_pPage;
    const int bits = page.BitsPerPixel();
    // Palette pages change their colours and keep their pixels: an entry of 10, 20, 30 becomes
    // 245, 235, 225. A 1-bit page inverts its pixels instead, so index 0 can stay white.
    if (bits == 4 || bits == 8) {
        RGBQUAD pal[256];
        const int n = page.PaletteCount();
        std::memcpy(pal, page.Palette(), sizeof(RGBQUAD) * size_t(n));
        for (int i = 0; i < n; ++i) {
            pal[i].rgbBlue = BYTE(~pal[i].rgbBlue);
            pal[i].rgbGreen = BYTE(~pal[i].rgbGreen);
            pal[i].rgbRed = BYTE(~pal[i].rgbRed);
            pal[i].rgbReserved = BYTE(~pal[i].rgbReserved);
        }
        page.SetPalette(pal, n);
    } else {
        page.Invert();
    }
    SetModified(TRUE);
}

void CTRaster::FlipHorizontally() {
    if (!IsLoaded()) return;
    m_pPage->Flip();
    SetModified(TRUE);
}

void CTRaster::FlipVertically() {
    if (!IsLoaded()) return;
    m_pPage->Reverse();
    SetModified(TRUE);
}

// Finds the shift within n - 1 pixels at which a square window of the page best matches the
// reference, then moves the page by it. Both pages must have the same size and depth; otherwise
// nothing happens.
void CTRaster::AutoAlign(CTRaster* reference, int n, int cx, int cy, int size) {
    if (!IsLoaded() || !reference || !reference->IsLoaded() || n < 1) return;
    ImgPage& page = *m_pPage;
    const ImgPage& ref = *reference->m_pPage;
    const int w = page.Width(), h = page.Height();
    if (ref.Width() != w || ref.Height() != h || ref.BitsPerPixel() != page.BitsPerPixel()) return;
    // A centre of 0, 0 stands for the page centre and overrides size: a page 100 wide with n = 5
    // gets a window 90 wide.
    if (cx == 0 && cy == 0) {
        cx = w / 2;
        cy = h / 2;
        size = w - 2 * n;
    }
    if (size <= 0) return;
    // The window, moved inwards to keep n pixels from every edge.
    int64_t left = int64_t(cx) - size / 2, top = int64_t(cy) - size / 2;
    left = std::min<int64_t>(std::max<int64_t>(left, n), int64_t(w) - n - size);
    top = std::min<int64_t>(std::max<int64_t>(top, n), int64_t(h) - n - size);
    // A window too large for the page was pushed below n by the line for the far edge. With w =
    // 100, n = 5 and size = 95 left goes to 0, returns to 5 here, and right is cut to 95.
    left = std::max<int64_t>(left, n);
    top = std::max<int64_t>(top, n);
    const int64_t right = std::min<int64_t>(left + size, int64_t(w) - n);
    const int64_t bottom = std::min<int64_t>(top + size, int64_t(h) - n);
    if (right <= left || bottom <= top) return;
    const int ww = int(right - left), wh = int(bottom - top);

    std::vector<CPoint> candidates{CPoint(0, 0)};
    // Offsets stay below n, so the shifted window never leaves the page. Smaller shifts come
    // first, beginning with no shift at all.
    for (int k = 1; k < n; ++k) {
        for (int i = 0; i <= k; ++i) candidates.emplace_back(-k + i, -k);
        for (int i = 0; i <= k; ++i) candidates.emplace_back(k, -k + i);
        for (int i = 0; i <= k; ++i) candidates.emplace_back(k - i, k);
        for (int i = 0; i <= k; ++i) candidates.emplace_back(-k, k - i);
    }
    CPoint best(0, 0);
    uint64_t bestMismatch = UINT64_MAX;
    for (const CPoint& off : candidates) {
        ImgPage win;
        const RECT rc{LONG(left + off.x), LONG(top + off.y), LONG(left + off.x + ww), LONG(top + off.y + wh)};
        if (win.CopyRectFrom(page, rc) != IMG_SUCCESS) continue;
        if (ImgCombine(win, 0, 0, ww, wh, ref, int(left), int(top), ImgCombineOp::Xor) != IMG_SUCCESS) continue;
        DWORD hist[256] = {};
        if (win.GetHistogram(hist) != IMG_SUCCESS) continue;
        // The strict comparison keeps the earlier candidate on a tie. If every attempt fails, best
        // stays 0, 0 and the page is not touched.
        if (hist[0] < bestMismatch) {
            bestMismatch = hist[0];
            best = off;
        }
    }
    if (best.x == 0 && best.y == 0) return;
    // The content moves against the offset found. For best = (2, -1), dx is -2 and dy is 1, so the
    // pixel at (2, 0) lands at (0, 1).
    const int dx = -best.x, dy = -best.y;
    ImgPage copy;
    if (copy.CopyFrom(page) != IMG_SUCCESS) return;
    copy.FreeRgn();
    // Reads from a copy because source and target overlap. The strips uncovered at the edges keep
    // their old pixels.
    ImgCombine(page, std::max(dx, 0), std::max(dy, 0), w - std::abs(dx), h - std::abs(dy), copy, std::max(-dx, 0),
               std::max(-dy, 0), ImgCombineOp::Copy);
}
