/*
 * Lets the user sort a raster's colours into groups on a strip and turns the grouping into the
 * raster's new colours on OK. The strip control passes its painting and mouse messages to the
 * dialog, which keeps the grouping in m_groups. A change of grouping goes through Regroup, which
 * lays out and redraws an off-screen bitmap and the hit rectangles that go with it. A timer polls
 * the controls and drives preview, highlight and blinking. These write temporary palettes into the
 * live raster, so a highlight must be removed before another palette is written, and OnOK or
 * OnCancel settles the final one.
 */
#include "raster/dialogs/colourdlg.h"

#include <algorithm>
#include <cstdlib>

#include "afxdlgs.h"
#include "raster/rasterhost.h"
#include "raster/traster.h"

namespace {

constexpr UINT_PTR kTimer = 1;
// Rows within the strip bitmap: group bands are drawn from 2 to 14 and colour cells start at 16.
// DrawStrip and HitTest share these values, so drawing and hit areas move together.
constexpr int kHeaderTop = 2, kHeaderBottom = 14, kAreaTop = 16;

AFX_DLGITEM Item(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

}  // namespace

void RegisterColourResources() {
    CResourceTable& r = AfxGetResources();
    r.AddString(IDS_COLOR_CONVERT, "This file has more then 256 colors and has to be converted");
    AFX_DLGTEMPLATE t;
    t.id = IDD_COLOR_SEPARATION;
    t.caption = "Color separation";
    t.size = CSize(359, 149);
    t.items = {
        Item(IDC_COLOR_STRIP, AfxCtl::Static, "", 7, 7, 345, 80, SS_BLACKFRAME),
        Item(IDC_COLOR_SCROLL, AfxCtl::ScrollBar, "", 7, 88, 345, 10, SBS_HORZ),
        Item(IDC_STATIC, AfxCtl::Static, "Groups:", 7, 106, 30, 10),
        Item(IDC_COLOR_GROUPS, AfxCtl::Slider, "", 38, 103, 150, 16, WS_TABSTOP | WS_GROUP | TBS_HORZ),
        Item(IDC_COLOR_GROUPS_TEXT, AfxCtl::Edit, "", 192, 104, 28, 13, WS_TABSTOP | ES_NUMBER),
        Item(IDC_STATIC, AfxCtl::Static, "R:", 232, 106, 9, 10),
        Item(IDC_COLOR_RED, AfxCtl::Static, "", 242, 106, 20, 10),
        Item(IDC_STATIC, AfxCtl::Static, "G:", 266, 106, 9, 10),
        Item(IDC_COLOR_GREEN, AfxCtl::Static, "", 276, 106, 20, 10),
        Item(IDC_STATIC, AfxCtl::Static, "B:", 300, 106, 9, 10),
        Item(IDC_COLOR_BLUE, AfxCtl::Static, "", 310, 106, 20, 10),
        Item(IDC_COLOR_SHOW, AfxCtl::CheckBox, "&Show Color", 7, 128, 70, 10, WS_TABSTOP | BS_AUTOCHECKBOX),
        Item(IDC_COLOR_PREVIEW, AfxCtl::CheckBox, "Preview", 85, 128, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX),
        Item(IDOK, AfxCtl::Button, "OK", 245, 128, 50, 14, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON),
        Item(IDCANCEL, AfxCtl::Button, "Cancel", 302, 128, 50, 14, WS_TABSTOP),
        Item(1184, AfxCtl::Static, "", 150, 128, 10, 10, 0, true),
        Item(1132, AfxCtl::Static, "", 162, 128, 10, 10, 0, true),
        Item(1133, AfxCtl::Static, "", 174, 128, 10, 10, 0, true),
    };
    r.AddDialog(t);
    // The outer item is just a holder: OnRButtonUp takes its popup with GetSubMenu(0), so the
    // command has to sit one level down.
    AFX_MENUITEM popup;
    popup.text = "Color dialog";
    AFX_MENUITEM insert;
    insert.id = ID_COLOR_INSERT_DELIMITER;
    insert.text = "&Insert delimiter";
    popup.popup.push_back(insert);
    r.AddMenu(IDR_COLOR_MENU, {popup});
}

// --- CColorStrip -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorStrip, CStatic)
BEGIN_MESSAGE_MAP(CColorStrip, CStatic)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

void CColorStrip::OnPaint() {
    // Created even without a dialog, because constructing it validates the update region;
    // otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (m_pDlg) m_pDlg->PaintStrip(&dc);
}

// Converts the point to the dialog's client coordinates, so the dialog's mouse handlers work in
// one system whether the pointer is over the strip or elsewhere.
void CColorStrip::Forward(UINT message, UINT nFlags, CPoint point) {
    if (!m_pDlg) return;
    MapWindowPoints(m_pDlg, &point, 1);
    m_pDlg->SendMessage(message, nFlags, MAKELPARAM(point.x, point.y));
}
void CColorStrip::OnMouseMove(UINT nFlags, CPoint point) { Forward(WM_MOUSEMOVE, nFlags, point); }
void CColorStrip::OnLButtonDown(UINT nFlags, CPoint point) { Forward(WM_LBUTTONDOWN, nFlags, point); }
void CColorStrip::OnLButtonUp(UINT nFlags, CPoint point) { Forward(WM_LBUTTONUP, nFlags, point); }
void CColorStrip::OnRButtonUp(UINT nFlags, CPoint point) { Forward(WM_RBUTTONUP, nFlags, point); }

// --- CColorDlg -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorDlg, CBCGPDialog)
BEGIN_MESSAGE_MAP(CColorDlg, CBCGPDialog)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSELEAVE()
    ON_WM_HSCROLL()
    ON_WM_ACTIVATE()
    ON_WM_DESTROY()
    END_MESSAGE_MAP()

    CColorDlg::CColorDlg(IRasterOpsDoc* pDoc, CWnd* pParent)
        : CBCGPDialog(IDD_COLOR_SEPARATION, pParent), m_pDoc(pDoc) {}

    CColorDlg::~CColorDlg() = default;

    void CColorDlg::DoDataExchange(CDataExchange* pDX) {}

    INT_PTR CColorDlg::DoModal() {
        CTRaster* raster = m_pDoc ? m_pDoc->GetRaster() : nullptr;
        if (!raster || !raster->IsLoaded()) return IDCANCEL;
        // A count of 0 is taken as more than 256 colours. Such a raster has no palette to regroup,
        // so it is reduced to 8 bits first or the dialog does not open.
        if (raster->GetColorCount(FALSE) == 0) {
            CResString text(IDS_COLOR_CONVERT);
            if (AfxMessageBox(text.IsFound() ? CString(text)
                                             : CString("This file has more then 256 colors and has to be converted"),
                              MB_OKCANCEL) != IDOK)
                return IDCANCEL;
            // Recorded before the conversion, while the raster still has its old pixels. The
            // conversion also precedes OnInitDialog, so m_groups and the saved modified flags
            // start from the converted raster.
            GetRasterHost().RecordRasterEdit(raster);
            if (raster->ChangeColorDepth(8, nullptr, 64, FALSE, FALSE, TRUE) < 0) {
                AfxMessageBox(raster->GetErrorText(), MB_ICONEXCLAMATION);
                return IDCANCEL;
            }
            m_pDoc->UpdateAllViews();
        }
        m_pRaster = raster;
        return CBCGPDialog::DoModal();
}

BOOL CColorDlg::OnInitDialog() {
    CBCGPDialog::OnInitDialog();
    m_strip.SubclassDlgItem(IDC_COLOR_STRIP, this);
    // Until this is set the strip neither paints nor forwards anything.
    m_strip.m_pDlg = this;
    m_slider.SubclassDlgItem(IDC_COLOR_GROUPS, this);
    m_slider.SetBuddyWnd(GetDlgItem(IDC_COLOR_GROUPS_TEXT));
    if (!m_pRaster) m_pRaster = m_pDoc->GetRaster();
    // Both flags are read before the first WritePalette below, so that OnCancel can tell changes
    // made by this dialog from earlier ones.
    m_bDocWasModified = m_pDoc->IsModified();
    m_bRasterWasModified = m_pRaster->IsModified();
    m_groups.Open(*m_pRaster);
    m_groups.WritePalette(*m_pRaster, m_groups.GetQuantisedPalette());
    m_pDoc->RepaintView();
    const int colours = m_groups.GetColorCount();
    // With one or two colours there is nothing to choose, so the slider is fixed; otherwise it
    // runs from 2 groups up to one group per colour.
    if (colours <= 2) {
        m_slider.SetSliderRange(0, colours, 1);
        m_slider.Init(0, colours, 0, FALSE, "");
        m_slider.EnableWindow(FALSE);
    } else {
        m_slider.SetSliderRange(2, colours, 1);
        m_slider.Init(2, colours, 0, FALSE, "");
    }
    Regroup();
    SetTimer(kTimer, 100);
    // The pointer is captured from the start, so a screen colour can be picked at once; the first
    // move inside the dialog gives the capture up.
    TakeCapture();
    return TRUE;
}

// The area inside the one-pixel frame that PaintStrip draws, hence 2 less each way, and never
// negative.
CSize CColorDlg::StripSize() const {
    CRect rc;
    Strip()->GetClientRect(&rc);
    return CSize(std::max(0, rc.Width() - 2), std::max(0, rc.Height() - 2));
}

// Goes from strip bitmap to dialog coordinates, the reverse of the conversion in HitTest: bitmap x
// 50 at scroll 20 is pixel 50 - 20 + 1 = 31 of the strip control.
CPoint CColorDlg::StripToClient(CPoint strip) const {
    CPoint p(strip.x - m_nScroll + 1, strip.y + 1);
    Strip()->MapWindowPoints(const_cast<CColorDlg*>(this), &p, 1);
    return p;
}

void CColorDlg::Regroup() {
    // The highlight goes first, since its index may mean another item after the change. Layout
    // must then precede DrawStrip, which uses its cell width and total.
    RemoveHighlight();
    const int n = m_groups.GetGroupCount();
    if (m_slider.m_hWnd) {
        m_slider.SetPos(n);
        // Writing the count back to the edit field makes the next OnTimer poll find the number it
        // expects, so it does not regroup again.
        m_slider.UpdateBuddy();
    }
    Layout();
    DrawStrip();
}

void CColorDlg::Layout() {
    const CSize s = StripSize();
    const int w = s.cx, c = m_groups.GetColorCount();
    // Reserves 6 pixels per colour as if each were a group of its own, so the cell width does not
    // depend on the grouping. With w = 598 and 10 colours a cell is (598 - 4 - 60) / 10 = 53 wide;
    // with 3 groups the total is 530 + 18 = 548 and no scroll bar is needed.
    m_nCell = c > 0 ? std::max(12, (w - 4 - 6 * c) / c) : 12;
    m_nTotal = c * m_nCell + 6 * m_groups.GetGroupCount();
    auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_COLOR_SCROLL));
    if (m_nTotal < w - 2) {
        m_nScrollMax = 0;
        if (bar) bar->ShowWindow(SW_HIDE);
    } else {
        m_nScrollMax = std::max(0, m_nTotal - w - 2);
        if (bar) bar->ShowWindow(SW_SHOW);
    }
    // Removing a delimiter shortens the strip, so an old scroll position may lie past the new end.
    m_nScroll = std::clamp(m_nScroll, 0, m_nScrollMax);
    if (bar) {
        bar->SetScrollRange(0, m_nScrollMax);
        bar->SetScrollPos(m_nScroll);
    }
}

// Draws the complete strip, scrolled-out parts included, and records m_cells and m_delims in the
// same pass. HitTest, DropRank and the drag code rely on these rectangles, so they must not
// outlive a change of grouping without a redraw.
void CColorDlg::DrawStrip() {
    const CSize s = StripSize();
    const int h = s.cy, c = m_groups.GetColorCount(), groups = m_groups.GetGroupCount();
    m_cells.assign(static_cast<size_t>(c), CRect());
    m_delims.clear();
    m_bmSize = CSize(std::max(m_nTotal, 1), std::max(h, 1));
    // The old bitmap must be released before the same object can take a new one.
    m_bmStrip.DeleteObject();
    m_bmStrip.CreateBitmap(m_bmSize.cx, m_bmSize.cy, 1, 32, nullptr);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&m_bmStrip);
    mem.FillSolidRect(0, 0, m_bmSize.cx, m_bmSize.cy, RGB(255, 255, 255));
    CBrush black(RGB(0, 0, 0)), white(RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = mem.SelectObject(&pen);
    const CColorPal& pal = m_groups.GetPal();
    int x = 3;
    for (int k = 0; k < c; ++k) {
        DWORD count = 0;
        double weight = 0;
        pal.GetNextUsed(pal.GetUsedIndex(k), &count, &weight);
        // The bar height follows the colour's weight: at h = 128 a weight of 0.25 gives 111 * 0.25
        // = 27 rows, and a weight of 1 ends just below the top frame of the cell.
        const int bar = std::max(0, static_cast<int>((h - 17) * weight));
        mem.FillSolidRect(x, h - bar, m_nCell - 2, bar, m_groups.GetRankColor(k));
        CRect cell(x - 1, kAreaTop, x + m_nCell - 1, h);
        if (k == m_groups.m_nPicked) {
            // The picked colour gets a frame two pixels thick that alternates between black and
            // white as OnTimer flips m_bBlink.
            CBrush& b = m_bBlink ? white : black;
            mem.FrameRect(&cell, &b);
            CRect inner = cell;
            inner.DeflateRect(1, 1);
            mem.FrameRect(&inner, &b);
        } else {
            mem.FrameRect(&cell, &black);
        }
        m_cells[static_cast<size_t>(k)] = cell;
        x += m_nCell - 2;
        // A change of group costs 6 pixels more than a plain step, the 6 per group counted by
        // Layout. With 53-pixel cells starting at 3, the next cell starts at 56 in the same group,
        // or at 62 with a delimiter line at 58.
        if (k + 1 < c && m_groups.GetGroup(k + 1) != m_groups.GetGroup(k)) {
            x += 4;
            mem.MoveTo(x, 0);
            mem.LineTo(x, h);
            m_delims.push_back(CRect(x - 3, 0, x + 4, h));
            x += 4;
        } else {
            x += 2;
        }
    }
    for (int g = 0; g < groups; ++g) {
        // Groups are runs of neighbouring ranks, so n groups have n - 1 delimiters; the outer
        // edges of the first and last band come from the strip itself.
        const int left = g == 0 ? 3 : m_delims[static_cast<size_t>(g - 1)].right;
        const int right = g == groups - 1 ? m_nTotal - 5 : m_delims[static_cast<size_t>(g)].left;
        if (right <= left) continue;
        CRect band(left, kHeaderTop, right, kHeaderBottom);
        mem.FillSolidRect(&band, m_groups.GetGroupColor(g));
        mem.FrameRect(&band, &black);
    }
    // The old objects are selected back before the pen and the memory DC are destroyed, as a GDI
    // object should not be deleted while it is selected.
    mem.SelectObject(oldPen);
    mem.SelectObject(old);
    if (CWnd* strip = Strip()) strip->Invalidate(FALSE);
}

void CColorDlg::PaintStrip(CDC* pDC) {
    CRect rc;
    Strip()->GetClientRect(&rc);
    CBrush black(RGB(0, 0, 0));
    pDC->FillSolidRect(&rc, RGB(255, 255, 255));
    pDC->FrameRect(&rc, &black);
    const CSize s = StripSize();
    if (m_bmStrip.GetSafeHandle()) {
        CDC mem;
        mem.CreateCompatibleDC(pDC);
        CBitmap* old = mem.SelectObject(&m_bmStrip);
        // The bitmap is as long as the whole strip; the scroll position picks the part copied, so
        // scrolling needs a repaint but no new drawing.
        pDC->BitBlt(1, 1, std::min(s.cx, m_bmSize.cx - m_nScroll), s.cy, &mem, m_nScroll, 0, SRCCOPY);
        mem.SelectObject(old);
    }
    if (!m_bDrag) return;
    // The dragged item at the pointer.
    CPoint p = m_ptDrag;
    // m_ptDrag is kept in dialog coordinates, while this DC belongs to the strip.
    MapWindowPoints(Strip(), &p, 1);
    if (m_nDragKind == HitDelimiter) {
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* old = pDC->SelectObject(&pen);
        const int saved = pDC->SetROP2(R2_XORPEN);
        pDC->MoveTo(p.x, 1);
        pDC->LineTo(p.x, 1 + s.cy);
        pDC->SetROP2(saved);
        pDC->SelectObject(old);
        return;
    }
    CRect shape;
    if (m_nDragKind == HitColor && m_nDragIndex >= 0 && m_nDragIndex < static_cast<int>(m_cells.size())) {
        shape = m_cells[static_cast<size_t>(m_nDragIndex)];
    } else if (m_nDragKind == HitGroupArea) {
        const int first = m_groups.GetFirstRank(m_nDragIndex), last = m_groups.GetLastRank(m_nDragIndex);
        if (first < 0) return;
        shape = m_cells[static_cast<size_t>(first)];
        // A dragged group is shown as one block from its first to its last cell.
        shape.UnionRect(&shape, &m_cells[static_cast<size_t>(last)]);
    } else {
        return;
    }
    // The cell rectangles are in bitmap coordinates; moving the top left corner to the pointer
    // removes the scroll offset as well.
    shape.OffsetRect(p.x - shape.left, p.y - shape.top);
    CBrush hatch(HS_DIAGCROSS, RGB(0, 0, 0));
    pDC->FillRect(&shape, &hatch);
}

// Takes a point in dialog coordinates and returns the kind of item there, with its rank, delimiter
// or group number in *index, or -1. HitNone in "only" means no restriction. The order matters:
// colours and delimiters are tested before the group areas and headers that surround them.
int CColorDlg::HitTest(CPoint point, int* index, int only, BOOL dropTarget) const {
    if (index) *index = -1;
    CWnd* strip = Strip();
    if (!strip) return HitNone;
    CRect sr;
    strip->GetWindowRect(&sr);
    ScreenToClient(&sr);
    if (!sr.PtInRect(point)) return HitNone;
    const CSize s = StripSize();
    const CPoint p(point.x - sr.left - 1 + m_nScroll, point.y - sr.top - 1);
    auto result = [&](int kind, int i) {
        if (index) *index = i;
        return kind;
    };
    if (only == HitNone || only == HitColor)
        for (size_t k = 0; k < m_cells.size(); ++k) {
            CRect r = m_cells[k];
            // For a drop a cell counts over the full strip height, so letting go above it in the
            // header still finds the colour.
            if (dropTarget) {
                r.top = 0;
                r.bottom = s.cy;
            }
            if (r.PtInRect(p)) return result(HitColor, static_cast<int>(k));
        }
    if (only == HitNone || only == HitDelimiter)
        for (size_t d = 0; d < m_delims.size(); ++d)
            if (m_delims[d].PtInRect(p)) return result(HitDelimiter, static_cast<int>(d));
    const int groups = m_groups.GetGroupCount();
    auto groupAt = [&](int x) {
        // The first group reaches to the left edge and the last one to the end of the strip or of
        // the visible part, so blank space beyond the last colour belongs to the last group.
        const int stripRight = std::max(m_nTotal, m_nScroll + s.cx);
        for (int g = 0; g < groups; ++g) {
            const int left = g == 0 ? 0 : m_delims[static_cast<size_t>(g - 1)].right;
            const int right = g == groups - 1 ? stripRight : m_delims[static_cast<size_t>(g)].left;
            if (x >= left && x < right) return g;
        }
        return -1;
    };
    if ((only == HitNone || only == HitGroupArea) && p.y >= kAreaTop) {
        const int g = groupAt(p.x);
        if (g >= 0) return result(HitGroupArea, g);
    }
    if ((only == HitNone || only == HitHeader) && p.y >= kHeaderTop && p.y < kAreaTop) {
        const int g = groupAt(p.x);
        if (g >= 0) return result(HitHeader, g);
    }
    return HitNone;
}

// Turns a drop point into the rank at which to insert, or -1 off the colours. Probes on both sides
// show which part of the cell was hit. For a first cell from 2 to 55 and half = 24, x = 10 or 28
// gives rank 0, while x = 40 probes 16 and 64, finds the right one outside and gives 1. Past the
// middle of the last cell the result equals the number of colours.
int CColorDlg::DropRank(CPoint point) const {
    int target = -1;
    if (HitTest(point, &target, HitColor, TRUE) != HitColor) return -1;
    const int half = m_nCell / 2 - 2;
    int left = -1, right = -1;
    if (HitTest(CPoint(point.x - half, point.y), &left, HitColor, TRUE) != HitColor) left = target - 1;
    if (HitTest(CPoint(point.x + half, point.y), &right, HitColor, TRUE) != HitColor) right = target + 1;
    if (left == right) return target;
    if (left == target) return right;
    if (right == target) return target;
    return -1;
}

void CColorDlg::WritePreview(BOOL preview) {
    if (!m_pRaster) return;
    // Without this, removing the highlight later would put the older palette back over the one
    // written here.
    RemoveHighlight();
    if (preview) {
        RGBQUAD pal[256];
        m_groups.MakePreviewPalette(pal);
        m_groups.WritePalette(*m_pRaster, pal);
    } else {
        m_groups.WritePalette(*m_pRaster, m_groups.GetQuantisedPalette());
    }
    m_pDoc->RepaintView();
}

void CColorDlg::RemoveHighlight() {
    // m_highlightSaved holds a valid palette just while m_nHighlight is 0 or more, so calling this
    // without a highlight does nothing.
    if (m_nHighlight < 0) return;
    if (m_pRaster) m_groups.WritePalette(*m_pRaster, m_highlightSaved);
    m_nHighlight = -1;
    m_nHighlightKind = HitNone;
    m_pDoc->RepaintView();
}

void CColorDlg::Highlight(int kind, int index) {
    if (!m_pRaster) return;
    // The palette is saved for the first highlight alone; saving again would store the white
    // entries as if they belonged to the raster.
    if (m_nHighlight < 0) m_pRaster->GetPaletteEntries(m_highlightSaved);
    RGBQUAD pal[256];
    std::copy(m_highlightSaved, m_highlightSaved + 256, pal);
    for (int i = 0; i < m_groups.GetPaletteCount(); ++i) {
        const int rank = m_groups.GetRankOfEntry(i);
        const bool match = kind == HitColor ? rank == index : m_groups.GetGroup(rank) == index;
        // Several palette entries can share a rank or group, and all that match turn white;
        // entries without a rank keep their colour.
        if (rank >= 0 && match) pal[i] = RGBQUAD{255, 255, 255, 0};
    }
    m_groups.WritePalette(*m_pRaster, pal);
    m_nHighlightKind = kind;
    m_nHighlight = index;
    m_pDoc->RepaintView();
}

void CColorDlg::ScrollTo(int pos) {
    // Callers may pass any position, as OnMouseMove and ScrollToPicked do; this clamp is what
    // keeps it in range.
    pos = std::clamp(pos, 0, m_nScrollMax);
    if (pos == m_nScroll) return;
    m_nScroll = pos;
    if (auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_COLOR_SCROLL))) bar->SetScrollPos(pos);
    if (CWnd* strip = Strip()) strip->Invalidate(FALSE);
}

void CColorDlg::ScrollToPicked() {
    const int k = m_groups.m_nPicked;
    if (k < 0 || k >= static_cast<int>(m_cells.size())) return;
    // Centres the cell: a middle at 400 in a strip 598 wide asks for 400 - 299 = 101.
    ScrollTo(m_cells[static_cast<size_t>(k)].CenterPoint().x - StripSize().cx / 2);
}

void CColorDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimer) return;
    const int colours = m_groups.GetColorCount();
    // Nothing is regrouped during a drag, because m_nDragIndex refers to the present cells and
    // delimiters.
    if (!m_bDrag && colours > 0) {
        CString text;
        GetDlgItemText(IDC_COLOR_GROUPS_TEXT, text);
        // Typed numbers and slider moves both arrive through this text. Empty or non-numeric text
        // gives 0 and is ignored; 40 typed for 16 colours becomes 16.
        const int n = std::clamp(std::atoi(text.GetString()), 0, colours);
        if (n != 0 && n != m_groups.GetGroupCount()) {
            m_groups.SetGroupCountAuto(n);
            Regroup();
        }
    }
    const int preview = IsDlgButtonChecked(IDC_COLOR_PREVIEW) ? 1 : 0;
    m_bPreview = preview;
    // Writes the palette when the check box differs from the state last applied. OnLButtonUp sets
    // that state to -1 to force a rewrite after a group colour has changed.
    if (preview != m_nPreviewApplied) {
        WritePreview(preview);
        m_nPreviewApplied = preview;
    }
    if (!m_bDrag && IsDlgButtonChecked(IDC_COLOR_SHOW)) {
        const bool item = m_nHoverKind == HitColor || m_nHoverKind == HitHeader;
        if (item && (m_nHoverKind != m_nHighlightKind || m_nHoverIndex != m_nHighlight)) {
            if (m_nHighlight >= 0) {
                // Another item than the one shown: the view's colours first.
                m_groups.WritePalette(*m_pRaster, m_highlightSaved);
                // Marks the highlight as gone, so that Highlight saves the palette just restored.
                m_nHighlight = -1;
            }
            Highlight(m_nHoverKind, m_nHoverIndex);
        } else if (!item) {
            RemoveHighlight();
        }
    } else if (!IsDlgButtonChecked(IDC_COLOR_SHOW)) {
        RemoveHighlight();
    }
    if (!m_bDrag && m_groups.m_nPicked >= 0) {
        m_bBlink = !m_bBlink;
        // The whole strip is redrawn on each tick while a colour is picked, to make its frame
        // blink, and is scrolled to keep that cell in view.
        DrawStrip();
        ScrollToPicked();
    }
}

void CColorDlg::OnMouseMove(UINT nFlags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    // Capture is held while the pointer is off the dialog. Coming back inside releases it, so the
    // controls work again, and asks for a leave message, with which OnMouseLeave can take it back.
    if (::GetCapture() == m_hWnd) {
        if (client.PtInRect(point)) {
            DropCapture();
            TRACKMOUSEEVENT tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hWnd;
            TrackMouseEvent(&tme);
        } else if (!m_bDrag) {
            ::SetCursor(AfxLoadCursor(IDC_COLOR_CURSOR_PICK));
            return;
        }
    }
    if (m_bDrag) {
        CRect sr;
        Strip()->GetWindowRect(&sr);
        ScreenToClient(&sr);
        point = ClampDrag(point);
        // Beyond an edge the strip scrolls by the distance: a pointer 15 pixels left of it moves
        // the strip back by 15.
        if (point.x < sr.left) ScrollTo(m_nScroll - (sr.left - point.x));
        else if (point.x >= sr.right) ScrollTo(m_nScroll + (point.x - sr.right + 1));
        m_ptDrag = point;
        Strip()->Invalidate(FALSE);
        return;
    }
    int index = -1;
    const int kind = HitTest(point, &index);
    // Kept for OnTimer, which does the highlighting, so quick moves do not rewrite the palette for
    // each item passed.
    m_nHoverKind = kind;
    m_nHoverIndex = index;
    // Moving over any strip item ends the blinking of a colour picked from the screen.
    if (kind != HitNone && m_groups.m_nPicked >= 0) {
        m_groups.m_nPicked = -1;
        DrawStrip();
    }
    UINT cursor = 0;
    switch (kind) {
    case HitColor: cursor = IDC_COLOR_CURSOR_COLOR; break;
    case HitGroupArea: cursor = IDC_COLOR_CURSOR_GROUP; break;
    case HitDelimiter: cursor = IDC_COLOR_CURSOR_DELIMITER; break;
    case HitHeader: cursor = IDC_COLOR_CURSOR_HEADER; break;
    default: break;
    }
    ::SetCursor(cursor ? AfxLoadCursor(cursor) : ::LoadCursor(nullptr, IDC_ARROW));
    if (kind == HitColor) {
        const COLORREF c = m_groups.GetRankColor(index);
        SetDlgItemInt(IDC_COLOR_RED, GetRValue(c));
        SetDlgItemInt(IDC_COLOR_GREEN, GetGValue(c));
        SetDlgItemInt(IDC_COLOR_BLUE, GetBValue(c));
    } else {
        SetDlgItemText(IDC_COLOR_RED, "");
        SetDlgItemText(IDC_COLOR_GREEN, "");
        SetDlgItemText(IDC_COLOR_BLUE, "");
    }
}

// Keeps the pointer's y at least 5 pixels inside the strip, so a drag that strays above or below
// still drops on it.
CPoint CColorDlg::ClampDrag(CPoint point) const {
    CRect sr;
    Strip()->GetWindowRect(&sr);
    ScreenToClient(&sr);
    point.y = std::clamp(point.y, static_cast<int>(sr.top) + 5, static_cast<int>(sr.bottom) - 5);
    if (m_nDragKind == HitDelimiter && m_nDragIndex >= 0 && m_nDragIndex < static_cast<int>(m_delims.size())) {
        // Between the delimiters on either side (or the strip's ends).
        const int d = m_nDragIndex;
        // A delimiter may travel up to the centres of its neighbours but not past them, so
        // delimiters cannot change order. Reaching a centre is allowed on purpose: dropping there
        // is how OnLButtonUp removes a delimiter.
        const int lo = d > 0 ? StripToClient(CPoint(m_delims[static_cast<size_t>(d - 1)].CenterPoint().x, 0)).x
                             : StripToClient(CPoint(0, 0)).x;
        const int hi = d + 1 < static_cast<int>(m_delims.size())
                           ? StripToClient(CPoint(m_delims[static_cast<size_t>(d + 1)].CenterPoint().x, 0)).x
                           : StripToClient(CPoint(m_nTotal - 1, 0)).x;
        // std::clamp needs lo <= hi, which the inner max ensures.
        point.x = std::clamp(point.x, lo, std::max(lo, hi));
    }
    return point;
}

void CColorDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    if (::GetCapture() == m_hWnd && !client.PtInRect(point)) {
        // A click outside the dialog takes the screen colour under the pointer.
        CPoint screen = point;
        ClientToScreen(&screen);
        COLORREF c = 0;
        if (GetRasterDialogsHost().GetScreenColor(screen, &c)) {
            // A negative rank means no colour is picked, and OnTimer then does not blink.
            m_groups.m_nPicked = m_groups.GetRankOfColor(c);
            DrawStrip();
            ScrollToPicked();
        }
        return;
    }
    int index = -1;
    const int kind = HitTest(point, &index);
    // Headers cannot be dragged; a click on one is handled when the button comes up.
    if (kind == HitColor || kind == HitGroupArea || kind == HitDelimiter) {
        m_bDrag = TRUE;
        m_nDragKind = kind;
        m_nDragIndex = index;
        m_ptDrag = point;
        Strip()->Invalidate(FALSE);
    }
}

void CColorDlg::OnLButtonUp(UINT nFlags, CPoint point) {
    int index = -1;
    if (m_bDrag) {
        m_bDrag = FALSE;
        // Clamped as during the drag, so the drop lands where the item was shown.
        point = ClampDrag(point);
        const int colours = m_groups.GetColorCount();
        BOOL done = FALSE;
        if (m_nDragKind == HitDelimiter) {
            int d = -1;
            if (HitTest(point, &d, HitDelimiter) == HitDelimiter) {
                // Dropped on another delimiter, the dragged one is removed and its two groups
                // merge. Dropped back on itself it counts as no change.
                done = d != m_nDragIndex && m_groups.RemoveDelimiter(m_nDragIndex);
            } else {
                const int f = DropRank(point);
                done = f >= 0 && m_groups.MoveDelimiter(m_nDragIndex, f);
            }
        } else {
            int t = DropRank(point);
            if (t >= 0) {
                // DropRank can return one past the last colour, a valid place for a delimiter but
                // not the rank of a colour to move to.
                t = std::min(t, colours - 1);
                if (m_nDragKind == HitColor) done = t != m_nDragIndex && m_groups.MoveColor(m_nDragIndex, t);
                else done = m_groups.GetGroup(t) != m_nDragIndex && m_groups.MoveGroup(m_nDragIndex, t);
            }
        }
        if (!done) Refused();
        // Also needed after a refusal, to repaint the strip without the dragged item.
        Regroup();
        if (m_bPreview) WritePreview(TRUE);
        return;
    }
    if (HitTest(point, &index) == HitHeader) {
        CColorDialog dlg(m_groups.GetGroupColor(index), CC_FULLOPEN | CC_RGBINIT, this);
        if (dlg.DoModal() == IDOK) {
            m_groups.SetGroupColor(index, dlg.GetColor());
            Regroup();
            // No state of the check box equals -1, so the next timer tick writes the palette again
            // with the new group colour.
            m_nPreviewApplied = -1;
        }
    }
}

void CColorDlg::OnRButtonUp(UINT nFlags, CPoint point) {
    m_ptRight = point;
    CMenu menu;
    if (!menu.LoadMenu(IDR_COLOR_MENU)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    CPoint screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD returns the chosen command here instead of sending it as a message; 0 means
    // the menu was dismissed.
    const UINT cmd = static_cast<UINT>(popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, screen.x, screen.y, this));
    if (cmd != ID_COLOR_INSERT_DELIMITER) return;
    const int f = DropRank(m_ptRight);
    if (f < 0 || !m_groups.InsertDelimiter(f)) Refused();
    Regroup();
    if (m_bPreview) WritePreview(TRUE);
}

// SetCapture brings mouse messages from outside the dialog, and the flag records that the host
// holds the pointer, so that DropCapture can undo both.
void CColorDlg::TakeCapture() {
    SetCapture();
    GetRasterDialogsHost().HoldPointer(this, TRUE);
    m_bPointerHeld = TRUE;
}

// Can be called repeatedly: the flag limits the host to one release per hold, and a capture that
// belongs to another window is left alone.
void CColorDlg::DropCapture() {
    if (m_bPointerHeld) GetRasterDialogsHost().HoldPointer(this, FALSE);
    m_bPointerHeld = FALSE;
    if (::GetCapture() == m_hWnd) ReleaseCapture();
}

// Leaving the dialog for the screen resumes the pick; a leave onto one of
// its own controls does not.
void CColorDlg::OnMouseLeave() {
    CRect own;
    GetWindowRect(&own);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (!own.PtInRect(cursor)) TakeCapture();
}

// However the dialog ends, the screen gets its pointer back.
void CColorDlg::OnDestroy() {
    DropCapture();
    CBCGPDialog::OnDestroy();
}

void CColorDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    // Resumes the pick when the dialog becomes active again, for example after the colour dialog
    // closes. If the pointer is inside, the next move drops the capture.
    if (nState != WA_INACTIVE && m_hWnd) TakeCapture();
}

void CColorDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    CWnd* ctl = reinterpret_cast<CWnd*>(pScrollBar);
    // The slider reports through the same message as the scroll bar. Here just its number is
    // copied to the edit field; OnTimer reads it from there and regroups.
    if (ctl && ctl->m_hWnd == m_slider.m_hWnd) {
        m_slider.UpdateBuddy();
        return;
    }
    // A page is a tenth of the scroll range but at least 1, so a range of 174 moves by 17 and a
    // range under 10 still moves.
    const int page = std::max(1, m_nScrollMax / 10);
    int pos = m_nScroll;
    switch (nSBCode) {
    case SB_LINELEFT:
    case SB_LEFT: pos -= 1; break;
    case SB_LINERIGHT:
    case SB_RIGHT: pos += 1; break;
    case SB_PAGELEFT: pos -= page; break;
    case SB_PAGERIGHT: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = static_cast<int>(nPos); break;
    default: return;
    }
    ScrollTo(pos);
}

void CColorDlg::OnOK() {
    // The timer stops first so that no tick writes a preview or highlight again, then the pointer
    // is freed before any message box, and the highlight is removed before the result is applied.
    KillTimer(kTimer);
    DropCapture();
    RemoveHighlight();
    if (m_pRaster && !m_groups.ApplyResult(*m_pRaster)) AfxMessageBox(m_pRaster->GetErrorText(), MB_ICONEXCLAMATION);
    m_pDoc->UpdateAllViews();
    EndDialog(IDOK);
}

void CColorDlg::OnCancel() {
    KillTimer(kTimer);
    DropCapture();
    RemoveHighlight();
    if (m_pRaster) {
        // Restore comes before the flags are reset, since writing a palette can itself mark the
        // raster and document as modified. A flag that was already set when the dialog opened
        // stays set.
        m_groups.Restore(*m_pRaster);
        // The palettes shown meanwhile were no change of the document.
        if (!m_bRasterWasModified) m_pRaster->SetModified(FALSE);
        if (!m_bDocWasModified) m_pDoc->SetModifiedFlag(FALSE);
    }
    m_pDoc->UpdateAllViews();
    EndDialog(IDCANCEL);
}
