/*
 * Keeps a raster as a list of pages with one current page, and creates, copies, pages through,
 * recolours and draws on it. m_pPage is a plain pointer into m_pPageList, so code that replaces
 * the list or moves to another page must fetch it again. For drawing, GetDC lends a DC on a copy
 * of the current page, and the last ReleaseDC writes the pixels back; the current page cannot
 * change through SetPage, InsertPage or DeletePage meanwhile. Changes get a new stamp from
 * NoteChange, while SetModified also informs the owner unless m_nSuspend is set. SetError turns
 * failure codes into the text in m_strError.
 */
#include "raster/traster.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/gdi/gdidefs.h"
#include "raster/rasterhost.h"
#include "platform/gdi/region.h"

// MFC's dynamic creation builds the object through the default constructor, so that one must
// remain available and leave a usable empty raster.
IMPLEMENT_DYNCREATE(CTRaster, CObject)

namespace {

// RGBQUAD stores blue, green, red and a reserved byte, the reverse of the order in COLORREF.
constexpr RGBQUAD kWhite{0xFF, 0xFF, 0xFF, 0};
constexpr RGBQUAD kBlack{0, 0, 0, 0};

// Bits per pixel of the blank constructor's depth argument; 0 when refused.
int BitsOfDepth(int depth) {
    // Values 0 to 4 index this table, so 3 means 24 bits. Negative values down to -63 give the
    // depth itself, -8 meaning 8 bits, except -10, which gives 0. Anything else gives -1, which
    // MakeBlankPage rejects.
    static const int table[] = {1, 4, 8, 24, 32};
    if (depth >= 0 && depth <= 4) return table[depth];
    if (depth == -10) return 0;
    if (depth < 0 && depth > -64) return -depth;
    return -1;
}

void SetWhiteBlack(ImgPage& page) {
    // The order of a 1-bit page at rest: 0 is white and 1 is black. SetBlackWhite below is the
    // order used while a DC is lent, and a switch between them must go with Invert, or the picture
    // turns negative.
    const RGBQUAD pal[2] = {kWhite, kBlack};
    page.SetPalette(pal, 2);
}

void SetBlackWhite(ImgPage& page) {
    const RGBQUAD pal[2] = {kBlack, kWhite};
    page.SetPalette(pal, 2);
}

COLORREF QuadToColor(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

}  // namespace

CTRaster::CTRaster() { Reset(); }

CTRaster::CTRaster(int dpi, int depth, int width, int height, int x, int y) {
    Reset();
    auto page = std::make_unique<ImgPage>();
    const int rc = MakeBlankPage(*page, dpi, BitsOfDepth(depth), width, height);
    if (rc != IMG_SUCCESS) {
        // After a failure the raster stays as Reset left it, without a page and with the error
        // text set; a constructor has no other way to report it.
        SetError(rc);
        return;
    }
    m_ptPosition = CPoint(x, y);
    FinishPage(std::move(page));
}

CTRaster::CTRaster(int width, int height, int dpi) {
    Reset();
    auto page = std::make_unique<ImgPage>();
    if (width <= 0 || height <= 0 || dpi <= 0) {
        SetError(IMG_ERR_INV_PARAMETER);
        return;
    }
    // Makes a header without going through FinishPage, so m_nSuspend stays 1 and the pen is not
    // set up. Create finishes the job for rasters made this way, and tests m_pPage instead of
    // IsLoaded, which asks for allocated pixels.
    const int rc = page->CreateHeader(width, height, 1);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return;
    }
    page->SetResolution(dpi, dpi);
    m_pPageList->Insert(std::move(page));
    m_nPageCount = 1;
    m_nCurrentPage = 0;
    m_pPage = m_pPageList->Get(0);
}

CTRaster::~CTRaster() {
    // Drawing that was not released is discarded, as the page is about to go too.
    FreeDrawDC(false);
}

void CTRaster::Reset() {
    // Must come before the page list is replaced, because FreeDrawDC still looks at m_pPage.
    FreeDrawDC(false);
    NoteChange();
    m_bGreyPrint = 0;
    m_nPageCount = 0;
    m_nCurrentPage = 0;
    m_bModified = FALSE;
    // While this is nonzero SetModified does not touch the modified flag or the owner, so setting
    // up a raster does not make its document look edited.
    m_nSuspend = 1;
    m_pOwnerDoc = nullptr;
    m_strError.Empty();
    m_bFastPrint = 1;
    m_bLargeColor = 0;
    m_strPath.Empty();
    m_pPage = nullptr;
    m_pPageList = std::make_unique<ImgPageList>();
    m_nPenIndex = 0;
    m_nBackIndex = 0;
    m_crPen = 0x000000;
    m_crBack = 0xFFFFFF;
    m_nPenWidth = 1;
    m_ptLastPen = CPoint(0, 0);
    m_rcLastRotated = CRect(0, 0, 0, 0);
    m_ptPosition = CPoint(0, 0);
    m_nDCRef = 0;
    m_nSourceFormat = -1;
}

int CTRaster::MakeBlankPage(ImgPage& page, int dpi, int bits, int width, int height) {
    // Also catches the -1 that BitsOfDepth returns for an unknown depth.
    if (width <= 0 || height <= 0 || dpi <= 0 || bits < 0) return IMG_ERR_INV_PARAMETER;
    int rc = page.Create(width, height, bits, ImgOrder::TopDown);
    if (rc != IMG_SUCCESS) return rc;
    if (bits == 1) {
        SetWhiteBlack(page);
    } else if (bits <= 8) {
        RGBQUAD pal[256];
        const int n = ImgFixedPalette(bits, pal);
        page.SetPalette(pal, n);
    }
    rc = page.Fill(0xFFFFFF);
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(dpi, dpi);
    return IMG_SUCCESS;
}

void CTRaster::FinishPage(std::unique_ptr<ImgPage> page) {
    // A negative result is an error code; the raster then still has no current page.
    const int rc = m_pPageList->Insert(std::move(page));
    if (rc < 0) {
        SetError(rc);
        return;
    }
    m_nPageCount = 1;
    m_nCurrentPage = 0;
    m_pPage = m_pPageList->Get(0);
    // The pen is set to white first so that its index and colour can be copied to the background
    // fields. m_nSuspend is cleared after that, so the setup does not count as a change.
    SetPenColor(0xFFFFFF);
    m_nBackIndex = m_nPenIndex;
    m_crBack = m_crPen;
    m_nSuspend = 0;
    UpdateLargeColorFlag();
    NoteChange();
}

void CTRaster::UpdateLargeColorFlag() {
    // Holds for 24-bit pages with a side above 4000 pixels: 4000 by 4000 is not large, 4001 by 10
    // is. It must be refreshed whenever the current page changes.
    m_bLargeColor = m_pPage && m_pPage->BitsPerPixel() == 24 && (m_pPage->Width() > 4000 || m_pPage->Height() > 4000);
}

BOOL CTRaster::Copy(CTRaster* source) {
    if (!source) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    if (source == this) return TRUE;
    // The copy is built in a new list and swapped in once complete, so a failure leaves this
    // raster's pages and state unchanged apart from the error text.
    auto list = std::make_unique<ImgPageList>();
    const int rc = list->CopyFrom(*source->m_pPageList);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return FALSE;
    }
    // An outstanding DC is dropped without writing back. This has to happen before the list is
    // replaced, since that destroys the page m_pPage points to.
    FreeDrawDC(false);
    m_pPageList = std::move(list);
    m_nCurrentPage = source->m_nCurrentPage;
    m_pPage = m_pPageList->Get(m_nCurrentPage);
    m_nPenIndex = source->m_nPenIndex;
    m_nPenWidth = source->m_nPenWidth;
    m_ptLastPen = source->m_ptLastPen;
    m_ptPosition = source->m_ptPosition;
    m_strPath = source->m_strPath;
    m_pOwnerDoc = source->m_pOwnerDoc;
    m_bModified = source->m_bModified;
    m_nSuspend = source->m_nSuspend;
    m_nPageCount = source->m_nPageCount;
    m_bLargeColor = source->m_bLargeColor;
    NoteChange();
    return TRUE;
}

BOOL CTRaster::CopyAt(CTRaster* source, int x, int y) {
    if (!Copy(source)) return FALSE;
    m_ptPosition = CPoint(x, y);
    return TRUE;
}

BOOL CTRaster::Create(int dpi, int depth, int width, int height, BOOL blank, int x, int y) {
    // The old content is gone from here on, so a failed Create leaves an empty raster carrying the
    // error text of the temporary one.
    Reset();
    if (blank) {
        CTRaster tmp(dpi, depth, width, height, x, y);
        if (!tmp.IsLoaded()) {
            m_strError = tmp.m_strError;
            return FALSE;
        }
        if (!Copy(&tmp)) return FALSE;
    } else {
        CTRaster tmp(width, height, dpi);
        if (!tmp.m_pPage) {
            m_strError = tmp.m_strError;
            return FALSE;
        }
        if (!Copy(&tmp)) return FALSE;
        m_ptPosition = CPoint(x, y);
    }
    // Copy took over the temporary's m_nSuspend, which is 1 for a header-only page; without this
    // line later edits would not mark the raster as modified.
    m_nSuspend = 0;
    return TRUE;
}

BOOL CTRaster::TakeOver(CTRaster* source) {
    // Copy overwrites the path and owner with the source's, so they are saved and put back: the
    // raster gets new content but remains the same document.
    const CString path = m_strPath;
    CObject* owner = m_pOwnerDoc;
    if (!Copy(source)) return FALSE;
    m_strPath = path;
    m_pOwnerDoc = owner;
    return TRUE;
}

// --- pages ---------------------------------------------------------------------

BOOL CTRaster::SetPage(int n) {
    // Page numbers start at 0, and the current page may be selected again even while its DC is
    // lent.
    if (n < 0 || n >= m_nPageCount) return FALSE;
    // A lent DC draws into the current page, which must stay current.
    if (m_nDCRef > 0 && n != m_nCurrentPage) return FALSE;
    ImgPage* page = m_pPageList->Get(n);
    if (!page) {
        SetError(IMG_ERR_INV_RANGE);
        return FALSE;
    }
    m_nCurrentPage = n;
    m_pPage = page;
    UpdateLargeColorFlag();
    NoteChange();
    // A page of a multi-page file is decoded when it is first used, at the
    // latest here; rows it could not decode cleanly are told as the file
    // constructor tells them.
    page->Decode();
    // A decoding problem is left as a warning and the page still becomes current, with TRUE
    // returned. The message counts from 1, so index 2 is reported as page 3.
    if (!page->DecodeWarning().empty())
        m_strError = CString("Raster Warning: page ") + CString(std::to_string(n + 1).c_str()) + ": " +
                     CString(page->DecodeWarning().c_str());
    return TRUE;
}

int CTRaster::InsertPage(CTRaster* source, int n) {
    if (!source || !source->m_pPage || n < -1 || m_nDCRef > 0) {
        SetError(IMG_ERR_INV_PARAMETER);
        return -1;
    }
    // With 3 pages, -1 and 7 both become 3 and append. The source's current page is copied, so the
    // source keeps its own, and the inserted page becomes current.
    if (n == -1 || n >= m_nPageCount) n = m_nPageCount;
    const int index = m_pPageList->InsertCopy(*source->m_pPage, n);
    if (index < 0) {
        SetError(index);
        return -1;
    }
    ++m_nPageCount;
    m_nCurrentPage = index;
    m_pPage = m_pPageList->Get(index);
    UpdateLargeColorFlag();
    NoteChange();
    return index;
}

BOOL CTRaster::DeletePage(int n) {
    // The last remaining page cannot be deleted, so a raster that has pages keeps at least one.
    if (m_nPageCount <= 1 || n < -1) return FALSE;
    // A number past the end means the current page, just as -1 does, and not the last one.
    if (n == -1 || n > m_nPageCount - 1) n = m_nCurrentPage;
    if (n == m_nCurrentPage && m_nDCRef > 0) return FALSE;  // the lent DC draws into it
    const int rc = m_pPageList->Delete(n);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return FALSE;
    }
    --m_nPageCount;
    // Keeps the index on the same page when an earlier one goes: with page 3 current, deleting 1
    // makes it 2. Deleting the current page moves to the one before it, or stays at 0. A later
    // page does not affect the index.
    if (n < m_nCurrentPage) {
        --m_nCurrentPage;
    } else if (n == m_nCurrentPage) {
        m_nCurrentPage = std::max(n - 1, 0);
    }
    m_pPage = m_pPageList->Get(m_nCurrentPage);
    UpdateLargeColorFlag();
    NoteChange();
    return TRUE;
}

// --- state -----------------------------------------------------------------------

BOOL CTRaster::IsLoaded() const { return m_pPage && m_pPage->IsAllocated(); }

CSize CTRaster::GetSize() const { return m_pPage ? CSize(m_pPage->Width(), m_pPage->Height()) : CSize(0, 0); }

int CTRaster::GetDpi() const { return m_pPage ? m_pPage->XResolution() : 0; }

void CTRaster::SetDpi(int dpi, BOOL mark) {
    if (!m_pPage || dpi <= 0) return;
    m_pPage->SetResolution(dpi, dpi);
    // Without mark the resolution changes silently: neither the modified flag nor the change stamp
    // moves.
    if (mark) SetModified(TRUE);
}

int CTRaster::GetBitsPerPixel() const { return m_pPage ? m_pPage->BitsPerPixel() : 0; }

int CTRaster::GetBytesPerLine() const { return m_pPage ? m_pPage->BytesPerLine() : 0; }

void CTRaster::GetRow(int y, BYTE* buffer) const {
    if (!buffer || !m_pPage) return;
    const size_t n = static_cast<size_t>(m_pPage->BytesPerLine());
    // A row that cannot be read comes back as zeros, so the caller's buffer, which must hold
    // GetBytesPerLine() bytes, does not keep old data.
    if (m_pPage->GetRow(y, buffer, n) < 0) std::memset(buffer, 0, n);
}

CPoint CTRaster::SetPosition(int x, int y) {
    const CPoint old = m_ptPosition;
    m_ptPosition = CPoint(x, y);
    return old;
}

void CTRaster::NoteChange() {
    // One counter serves all rasters, so a stamp is not used twice, even by different objects. A
    // cached result is still valid as long as the stamp it was made with is unchanged.
    static std::atomic<unsigned long long> s_lastStamp{0};
    m_nChangeStamp = ++s_lastStamp;
}

void CTRaster::SetModified(BOOL modified) {
    // The stamp moves even while m_nSuspend blocks the flag, because the pixels or palette have
    // changed in any case. Clearing the flag gives no new stamp.
    if (modified) NoteChange();
    // The page is held in the list itself, so there is nothing to write back.
    if (m_nSuspend) return;
    m_bModified = modified;
    if (modified && m_pOwnerDoc) GetRasterHost().MarkOwnerModified(m_pOwnerDoc);
}

// --- palette and pixels ------------------------------------------------------------

int CTRaster::GetColorCount(BOOL actual) const {
    if (!m_pPage) return 0;
    // The actual count is what the page stores; the other is what its depth can address, 0 for
    // true colour. The palette methods use that 0 to detect a page without a palette.
    if (actual) return m_pPage->PaletteCount();
    switch (m_pPage->BitsPerPixel()) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

COLORREF CTRaster::GetPaletteColor(int n) const {
    const int count = GetColorCount(TRUE);
    if (GetColorCount(FALSE) == 0 || count <= 0) return 0xFFFFFF;
    // Numbers outside the palette are moved to its nearest end: with 16 entries, 20 reads entry 15
    // and -1 reads entry 0.
    n = std::clamp(n, 0, count - 1);
    return QuadToColor(m_pPage->Palette()[n]);
}

COLORREF CTRaster::SetPaletteColor(int n, COLORREF color) {
    const int count = GetColorCount(TRUE);
    if (GetColorCount(FALSE) == 0 || count <= 0) return 0xFFFFFF;
    n = std::clamp(n, 0, count - 1);
    const COLORREF old = QuadToColor(m_pPage->Palette()[n]);
    // The colour's parts are reordered here, as RGBQUAD begins with blue.
    m_pPage->SetPaletteEntry(n, RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0});
    SetModified(TRUE);
    return old;
}

int CTRaster::GetPaletteEntries(RGBQUAD* buffer) const {
    const int count = GetColorCount(TRUE);
    // A null buffer just returns the count, so a caller can ask for the size before allocating.
    if (buffer && count > 0) std::memcpy(buffer, m_pPage->Palette(), sizeof(RGBQUAD) * size_t(count));
    return count;
}

void CTRaster::SetPaletteEntries(const RGBQUAD* buffer) {
    const int count = GetColorCount(TRUE);
    if (!buffer || count <= 0) return;
    // Reads as many entries as the page already has; the buffer must hold at least
    // GetColorCount(TRUE) of them, and the palette's size stays the same.
    m_pPage->SetPalette(buffer, count);
    SetModified(TRUE);
}

HPALETTE CTRaster::CreatePalette() const {
    const int count = GetColorCount(TRUE);
    if (count <= 0) return nullptr;
    // LOGPALETTE already contains one entry, so this is one entry more than needed. The returned
    // palette belongs to the caller, who must delete it.
    std::vector<BYTE> mem(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(count));
    auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
        const RGBQUAD& q = m_pPage->Palette()[i];
        lp->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return ::CreatePalette(lp);
}

COLORREF CTRaster::GetPixelColor(int x, int y) const {
    if (!m_pPage) return 0xFFFFFF;
    const COLORREF v = m_pPage->GetPixelColor(x, y);
    if (v == IMG_PIXEL_ERROR) return 0xFFFFFF;
    // On palette pages the value carries an index in its low byte, marked by the flag, and must be
    // looked up to become a colour.
    if (v & IMG_PALETTE_INDEX) return GetPaletteColor(static_cast<int>(v & 0xFF));
    return v;
}

// --- drawing DC ----------------------------------------------------------------------

HDC CTRaster::GetDC() {
    if (!IsLoaded()) return nullptr;
    if (m_nDCRef > 0) {
        // Nested calls share one DC, and each needs its own ReleaseDC; the pixels reach the page
        // only when the count falls to 0.
        ++m_nDCRef;
        return m_hDrawDC;
    }
    ImgPage& page = *m_pPage;
    const bool mono = page.BitsPerPixel() == 1;
    if (mono) {
        // Inverting the bits and swapping the palette together keeps the look while making 0 black
        // and 1 white for the time of drawing. FreeDrawDC reverses both steps, and undo does so
        // when no DC could be made.
        page.Invert();
        SetBlackWhite(page);
    }
    auto undo = [&] {
        if (mono) {
            page.Invert();
            SetWhiteBlack(page);
        }
        SetError(-1);
    };
    // The DC draws into a bitmap with the page's layout (top-down rows, the same
    // depth, padding and colour table); the page takes its pixels back when the
    // last ReleaseDC is made.
    std::vector<BYTE> bmiMem(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(bmiMem.data());
    // The negative height makes row 0 the top row, as in the copy loop below.
    bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), page.Width(), -page.Height(), 1,
                                      static_cast<WORD>(page.BitsPerPixel()), BI_RGB, 0, 0, 0,
                                      static_cast<DWORD>(page.PaletteCount()), 0};
    if (page.PaletteCount() > 0)
        std::memcpy(bmi->bmiColors, page.Palette(), sizeof(RGBQUAD) * size_t(page.PaletteCount()));
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bmp = dc ? CreateDIBSection(dc, bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bmp || !bits) {
        if (bmp) ::DeleteObject(bmp);
        if (dc) DeleteDC(dc);
        undo();
        return nullptr;
    }
    const size_t stride = static_cast<size_t>(page.BytesPerLine());
    // One stride serves both sides, so page rows must be padded to 4 bytes like those of the
    // bitmap: 5 pixels at 24 bits take 16 bytes, not 15.
    for (int y = 0; y < page.Height(); ++y)
        std::memcpy(static_cast<BYTE*>(bits) + stride * size_t(y), page.RowPtr(y), stride);
    // The bitmap that was selected before is kept, because FreeDrawDC must put it back before it
    // can delete ours.
    m_hDrawOldBitmap = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
    m_hDrawDC = dc;
    m_hDrawBitmap = bmp;
    m_pDrawBits = bits;
    m_nDCRef = 1;
    return dc;
}

void CTRaster::ReleaseDC() {
    // A surplus call is ignored, so the count cannot become negative.
    if (m_nDCRef <= 0) return;
    if (--m_nDCRef > 0) return;
    FreeDrawDC(true);
}

void CTRaster::FreeDrawDC(bool copyBack) {
    if (!m_hDrawDC) {
        m_nDCRef = 0;
        return;
    }
    BITMAP bm{};
    // The size and depth are compared because the page could have changed while the DC was lent;
    // copying rows of another layout would write past them. If they differ, the drawing is
    // dropped.
    const bool same = m_pPage && m_pPage->IsAllocated() &&
                      GetObject(m_hDrawBitmap, sizeof bm, &bm) == static_cast<int>(sizeof bm) &&
                      bm.bmWidth == m_pPage->Width() && bm.bmHeight == m_pPage->Height() &&
                      bm.bmBitsPixel == m_pPage->BitsPerPixel();
    if (copyBack && same) {
        const size_t stride = static_cast<size_t>(m_pPage->BytesPerLine());
        for (int y = 0; y < m_pPage->Height(); ++y)
            std::memcpy(m_pPage->RowPtr(y), static_cast<const BYTE*>(m_pDrawBits) + stride * size_t(y), stride);
    }
    // A bitmap cannot be deleted while it is selected into a DC, hence the order of these three
    // calls.
    SelectObject(m_hDrawDC, m_hDrawOldBitmap);
    DeleteDC(m_hDrawDC);
    ::DeleteObject(m_hDrawBitmap);
    m_hDrawDC = nullptr;
    m_hDrawBitmap = nullptr;
    m_hDrawOldBitmap = nullptr;
    m_pDrawBits = nullptr;
    m_nDCRef = 0;
    // Without copyBack a 1-bit page stays inverted. That does not matter to the callers passing
    // false, the destructor, Reset and Copy, since they throw the pages away.
    if (copyBack && same) {
        NoteChange();
        if (m_pPage->Order() != ImgOrder::TopDown) m_pPage->ChangeOrder(ImgOrder::TopDown);
        if (m_pPage->BitsPerPixel() == 1) {
            m_pPage->Invert();
            SetWhiteBlack(*m_pPage);
        }
    }
}

// --- errors ------------------------------------------------------------------------

void CTRaster::SetError(int code) {
    GetRasterHost().RemovePendingKeyDown();
    switch (code) {
        case -14: m_strError = "Raster Error: Can't open file"; break;
        case -13: m_strError = "Raster Error: Invalid parameter passed"; break;
        case -10: m_strError = "Raster Error: Can't find file"; break;
        case -9: m_strError = "Raster Error: Can't read file format"; break;
        case -7: m_strError = "Raster Error: Error reading file"; break;
        case -3:
        case -1: m_strError = "Raster Error: Not enough memory"; break;
        case -100:
        // These two codes leave the earlier text in place, so a message set before the call
        // survives. A code not listed is shown by number: -5 gives "Raster Error: Internal error
        // <-5>."
        case -29: break;
        default: m_strError.Format("Raster Error: Internal error <%d>.", code); break;
    }
}

CString CTRaster::GetErrorText(BOOL show) const {
    if (show) GetRasterHost().ShowError(m_strError);
    return m_strError;
}
