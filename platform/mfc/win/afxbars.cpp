// Control bars: dock bars, the small frame of floating bars, toolbars with
// their button control, and tool tips.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "afxext.h"
#include "platform/mfc/win/wndstate.h"

// Builds the docking and toolbar machinery: bars sit side by side in a dock bar, which lies along
// a frame's edge or fills a small floating frame. A bar's m_pDockBar and the dock bar's list point
// at each other without ownership, so a bar being moved leaves one list before it enters the next.
// Layout runs from the frame to its dock bars to their bars, each asked for its size before it is
// moved. A toolbar keeps its buttons as plain records: mouse input and idle updates change them,
// painting reads them, and clicks are posted as commands. The tip control works from mouse
// messages relayed by the toolbar and from two timers.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNAMIC(CMiniDockFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

const COLORREF kFace = RGB(240, 240, 240);
const COLORREF kShadow = RGB(160, 160, 160);
const COLORREF kHighlight = RGB(255, 255, 255);
const COLORREF kHot = RGB(204, 228, 247);
const COLORREF kHotEdge = RGB(0, 120, 215);
const COLORREF kChecked = RGB(188, 214, 240);
const COLORREF kCaption = RGB(0, 84, 153);
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;   // of the tip control

// Goes from the bar to its dock bar to that window's parent; null means the bar is docked or not
// placed in a dock bar.
CMiniDockFrameWnd* MiniFrameOf(const CControlBar* bar) {
    if (!bar->m_pDockBar || !bar->m_pDockBar->m_bFloating) return nullptr;
    return dynamic_cast<CMiniDockFrameWnd*>(bar->m_pDockBar->GetParent());
}

UINT SideAlign(UINT nDockBarID) {
    switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CControlBar

CControlBar::~CControlBar() {
    // The dock bar and the frame hold plain pointers to this bar, so their lists have to drop it
    // before the memory goes.
    if (m_pDockBar) m_pDockBar->RemoveBar(this);
    if (m_pDockSite) {
        auto& list = m_pDockSite->m_listControlBars;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        auto& sides = m_pDockSite->m_barSides;
        sides.erase(std::remove_if(sides.begin(), sides.end(), [this](auto& p) { return p.first == this; }), sides.end());
    }
}

void CControlBar::PostNcDestroy() {
    // A floating bar's small frame goes with it.
    CMiniDockFrameWnd* mini = MiniFrameOf(this);
    // mini is looked up before this, because the way to it leads through m_pDockBar. It is
    // destroyed last, when its dock bar no longer lists this bar.
    if (m_pDockBar) m_pDockBar->RemoveBar(this);
    m_pDockBar = nullptr;
    if (mini && mini->m_hWnd) mini->DestroyWindow();
}

// The default answer is the present window size, whatever the orientation; dock bars and toolbars
// compute theirs.
CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
    CRect r;
    GetWindowRect(&r);
    return r.Size();
}

void CControlBar::SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle & CBRS_ALL; }

BOOL CControlBar::IsFloating() const { return MiniFrameOf(this) != nullptr; }

CFrameWnd* CControlBar::GetDockingFrame() const {
    // For a floating bar the small frame is the one to lay out again, not the frame it belongs to.
    if (CMiniDockFrameWnd* mini = MiniFrameOf(this)) return mini;
    return m_pDockSite;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Commands and notifications the bar does not handle go to its frame.
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnWndMsg(message, wParam, lParam, &r)) return r;
        CWnd* owner = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetOwner();
        // The test against this keeps a bar that is its own owner from sending to itself without
        // end.
        if (owner && owner != this && owner->m_hWnd) return owner->SendMessage(message, wParam, lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// CDockBar

BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    m_dwStyle = dwStyle & CBRS_ALL;
    m_pDockSite = nullptr;
    CRect r(0, 0, 0, 0);
    return CWnd::Create("AfxDockBar", nullptr, WindowStyle(dwStyle) | WS_CHILD | WS_CLIPCHILDREN, r, pParentWnd, nID);
}

CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    // One row (or column) of the visible bars, side by side.
    const bool horz = IsHorizontal() || m_bFloating;
    // Lengths add up and the thickest bar sets the other side: bars of 100x30 and 60x26 need
    // 160x30 in a row. With no visible bar the answer is 0x0, which the frame takes as a reason to
    // hide the dock bar.
    CSize need(0, 0);
    for (CControlBar* bar : m_bars) {
        if (!bar->m_hWnd || !bar->IsVisible()) continue;
        CSize s = bar->CalcFixedLayout(bStretch, horz);
        if (horz) {
            need.cx += s.cx;
            need.cy = std::max(need.cy, s.cy);
        } else {
            need.cy += s.cy;
            need.cx = std::max(need.cx, s.cx);
        }
    }
    return need;
}

// Skips the same bars and uses the same direction as CalcFixedLayout; the two must agree, or bars
// would run past the space reserved for them.
void CDockBar::LayoutBars() {
    const bool horz = IsHorizontal() || m_bFloating;
    int at = 0;
    for (CControlBar* bar : m_bars) {
        if (!bar->m_hWnd || !bar->IsVisible()) continue;
        CSize s = bar->CalcFixedLayout(FALSE, horz);
        if (horz) {
            bar->MoveWindow(at, 0, s.cx, s.cy);
            at += s.cx;
        } else {
            bar->MoveWindow(0, at, s.cx, s.cy);
            at += s.cy;
        }
    }
}

void CDockBar::AddBar(CControlBar* pBar) {
    if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end()) m_bars.push_back(pBar);
    pBar->m_pDockBar = this;
    // The bar takes the orientation of the side it lies on.
    DWORD align = m_bFloating ? CBRS_ALIGN_TOP : (m_dwStyle & CBRS_ALIGN_ANY);
    // Old side and floating bits are cleared before the new ones go in. A floating bar counts as
    // lying at the top, so it is laid out horizontally.
    pBar->m_dwStyle = (pBar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | align | (m_bFloating ? CBRS_FLOATING : 0);
    // Remembered only for real sides, so that a double click on the floating frame can send the
    // bar back where it was.
    if (!m_bFloating) pBar->m_nLastDockBarID = static_cast<UINT>(GetDlgCtrlID());
    if (pBar->GetParent() != this) pBar->SetParent(this);
}

// Only the bookkeeping changes: the window stays a child of this dock bar until AddBar of another
// one moves it.
void CDockBar::RemoveBar(CControlBar* pBar) {
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), pBar), m_bars.end());
    if (pBar->m_pDockBar == this) pBar->m_pDockBar = nullptr;
}

// ---------------------------------------------------------------------------
// CFrameWnd's docking

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    static const UINT ids[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};
    for (UINT id : ids) {
        const DWORD align = SideAlign(id);
        // Sides not asked for and sides that already have a dock bar are skipped, so repeated
        // calls just add what is lacking.
        if (!(dwDockStyle & align) || GetDlgItem(static_cast<int>(id))) continue;
        auto* bar = new CDockBar;
        // With this flag PostNcDestroy deletes the object once its window is gone.
        bar->m_bAutoDelete = TRUE;
        if (!bar->Create(this, WS_VISIBLE | align, id)) {
            delete bar;
            continue;
        }
        // Left and right dock bars are not added to the frame's list here; LayoutDockBars finds
        // them by id and places them.
        if (id == AFX_IDW_DOCKBAR_TOP || id == AFX_IDW_DOCKBAR_BOTTOM) AddControlBar(bar, id == AFX_IDW_DOCKBAR_TOP);
    }
    m_dwDockStyle |= dwDockStyle & CBRS_ALIGN_ANY;
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) {
    if (!m_hWnd) return nullptr;
    return dynamic_cast<CControlBar*>(GetDlgItem(static_cast<int>(nID)));
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT) {
    if (!pBar || !pBar->m_hWnd) return;
    // An id of 0 means any side: the first of top, bottom, left and right that the bar and the
    // frame both allow and that has a dock bar.
    if (nDockBarID == 0) {
        for (UINT id : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT})
            if ((pBar->m_dwDockStyle & m_dwDockStyle & SideAlign(id)) && GetControlBar(id)) {
                nDockBarID = id;
                break;
            }
    }
    auto* dock = dynamic_cast<CDockBar*>(GetControlBar(nDockBarID));
    if (!dock) return;
    pBar->m_pDockSite = this;
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) == m_listControlBars.end())
        m_listControlBars.push_back(pBar);
    // A bar placed by the frame itself until now is the dock bar's from here on.
    m_barSides.erase(std::remove_if(m_barSides.begin(), m_barSides.end(), [pBar](auto& p) { return p.first == pBar; }),
                     m_barSides.end());
    // Looked up while the bar still belongs to the floating dock bar; RemoveBar below breaks that
    // link.
    CMiniDockFrameWnd* mini = MiniFrameOf(pBar);
    if (pBar->m_pDockBar) pBar->m_pDockBar->RemoveBar(pBar);
    dock->AddBar(pBar);
    // AddBar has already moved the bar's window to its new parent; destroyed any earlier, the
    // small frame would take the bar along as its child.
    if (mini) mini->DestroyWindow();
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD) {
    if (!pBar || !pBar->m_hWnd) return;
    // A bar that floats already keeps its frame and size and is only moved.
    if (CMiniDockFrameWnd* mini = MiniFrameOf(pBar)) {
        CRect r;
        mini->GetWindowRect(&r);
        mini->MoveWindow(point.x, point.y, r.Width(), r.Height());
        return;
    }
    pBar->m_pDockSite = this;
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) == m_listControlBars.end())
        m_listControlBars.push_back(pBar);
    m_barSides.erase(std::remove_if(m_barSides.begin(), m_barSides.end(), [pBar](auto& p) { return p.first == pBar; }),
                     m_barSides.end());
    auto* mini = new CMiniDockFrameWnd;
    if (!mini->Create(this, point)) {
        delete mini;
        return;
    }
    CString title;
    pBar->GetWindowText(title);
    mini->SetWindowText(title);
    // The old dock bar lets go first, because AddBar overwrites m_pDockBar and the old list would
    // keep the pointer.
    if (pBar->m_pDockBar) pBar->m_pDockBar->RemoveBar(pBar);
    mini->m_wndDockBar.AddBar(pBar);
    mini->RecalcLayout();
    // A hidden bar gets its frame too, but the frame stays hidden until ShowControlBar shows both.
    if (pBar->IsVisible()) mini->ShowWindow(SW_SHOWNOACTIVATE);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
    if (!pBar || !pBar->m_hWnd) return;
    // The bar changes first, since the layouts that follow count only visible bars.
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (CMiniDockFrameWnd* mini = MiniFrameOf(pBar)) {
        mini->RecalcLayout();
        mini->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    RecalcLayout();
}

// rest goes in as the free area and comes out narrower: 0 to 800 with a left dock bar 30 wide and
// a right one 40 wide becomes 30 to 760.
void CFrameWnd::LayoutDockBars(CRect& rest) {
    // The top and bottom dock bars were sized before the frame placed them;
    // the left and right ones take their part of what is left.
    for (UINT id : {AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        auto* dock = dynamic_cast<CDockBar*>(GetControlBar(id));
        if (!dock) continue;
        const int w = dock->CalcFixedLayout(FALSE, FALSE).cx;
        dock->ShowWindow(w > 0 ? SW_SHOWNOACTIVATE : SW_HIDE);
        if (w <= 0) continue;
        if (id == AFX_IDW_DOCKBAR_LEFT) {
            dock->MoveWindow(rest.left, rest.top, w, rest.Height());
            rest.left += w;
        } else {
            dock->MoveWindow(rest.right - w, rest.top, w, rest.Height());
            rest.right -= w;
        }
        dock->LayoutBars();
    }
}

void CFrameWnd::SizeDockBars() {
    // Only heights are settled here: the position 0, 0 is provisional and the width is carried
    // over, as the frame places these bars afterwards.
    for (auto& [bar, top] : m_barSides) {
        auto* dock = dynamic_cast<CDockBar*>(bar);
        if (!dock || !dock->m_hWnd) {
            // A bar the frame places by itself keeps the height it needs.
            auto* cb = dynamic_cast<CControlBar*>(bar);
            if (cb && cb->m_hWnd && !dock) {
                CRect r;
                cb->GetWindowRect(&r);
                const CSize need = cb->CalcFixedLayout(TRUE, TRUE);
                if (need.cy != r.Height()) cb->MoveWindow(0, 0, r.Width(), need.cy);
            }
            continue;
        }
        const int h = dock->CalcFixedLayout(TRUE, TRUE).cy;
        dock->ShowWindow(h > 0 ? SW_SHOWNOACTIVATE : SW_HIDE);
        CRect r;
        dock->GetWindowRect(&r);
        if (r.Height() != h) dock->MoveWindow(0, 0, std::max(1, r.Width()), h);
    }
}

// Finds the small frames by walking the top-level windows, and leaves those belonging to other
// frames alone.
void CFrameWnd::DestroyFloatingBars() {
    for (HWND h : AfxGetTopLevelWindows())
        if (auto* mini = dynamic_cast<CMiniDockFrameWnd*>(CWnd::FromHandlePermanent(h)); mini && mini->m_pDockSite == this)
            mini->DestroyWindow();
}

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CDockBar::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, kFace);
}

void CDockBar::PostNcDestroy() {
    // The bars may outlive this dock bar, so their way back to it is cut before the object can be
    // deleted.
    for (CControlBar* bar : m_bars)
        if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
    m_bars.clear();
    CControlBar::PostNcDestroy();
    // Has to be last, as no member may be touched afterwards. The m_wndDockBar of a small frame is
    // a member and must not carry this flag.
    if (m_bAutoDelete) delete this;
}

// ---------------------------------------------------------------------------
// CMiniDockFrameWnd

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

BOOL CMiniDockFrameWnd::Create(CFrameWnd* pDockSite, CPoint topLeft) {
    m_pDockSite = pDockSite;
    // Only a starting size; RecalcLayout fits the frame to its bar once one has been added.
    CRect r(topLeft, CSize(40, kCaption + 8));
    if (!CreateEx(0, nullptr, "", WS_POPUP | WS_CLIPCHILDREN, r, pDockSite, 0)) return FALSE;
    // Set before a bar is added, since AddBar and both layout methods read it.
    m_wndDockBar.m_bFloating = TRUE;
    if (!m_wndDockBar.Create(this, WS_VISIBLE | CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_FLOAT)) return FALSE;
    return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd || !m_wndDockBar.m_hWnd) return;
    const CSize need = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
    CRect r;
    GetWindowRect(&r);
    // Two pixels of edge on each side: content of 100x30 gives a width of 104 and a height of 34
    // plus kCaption. Narrow content still gets a width of 60.
    const int w = std::max(need.cx + 4, 60), h = need.cy + kCaption + 4;
    if (r.Width() != w || r.Height() != h) MoveWindow(r.left, r.top, w, h);
    m_wndDockBar.MoveWindow(2, kCaption + 2, need.cx, need.cy);
    m_wndDockBar.LayoutBars();
    Invalidate();
}

// Painting and hit testing both take the box from here, so the cross lies within the clickable
// square.
CRect CMiniDockFrameWnd::CloseBoxRect() const {
    CRect c;
    GetClientRect(&c);
    return CRect(c.right - kCaption, 0, c.right, kCaption);
}

void CMiniDockFrameWnd::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, kFace);
    dc.Draw3dRect(&c, kShadow, kShadow);
    CRect cap(c.left, c.top, c.right, c.top + kCaption);
    dc.FillSolidRect(&cap, kCaption);
    CString title;
    GetWindowText(title);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kHighlight);
    CRect text = cap;
    text.left += 4;
    // Keeps a long title from running under the close box.
    text.right -= kCaption;
    dc.DrawText(title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // The close box: a cross.
    CRect box = CloseBoxRect();
    box.DeflateRect(4, 4);
    CPen pen(PS_SOLID, 2, kHighlight);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(box.left, box.top);
    dc.LineTo(box.right, box.bottom);
    dc.MoveTo(box.right, box.top);
    dc.LineTo(box.left, box.bottom);
    // The old pen goes back before pen is destroyed, as a pen must not be deleted while selected
    // in a DC.
    dc.SelectObject(old);
}

// Works on a copy of the list, so a change to m_bars during the calls does not disturb the loop.
// The base handler is not called, so no window is destroyed.
void CMiniDockFrameWnd::OnClose() {
    // Closing a floating bar hides it; it can be shown again.
    for (CControlBar* bar : std::vector<CControlBar*>(m_wndDockBar.m_bars))
        if (m_pDockSite) m_pDockSite->ShowControlBar(bar, FALSE, FALSE);
    ShowWindow(SW_HIDE);
}

void CMiniDockFrameWnd::OnLButtonDown(UINT, CPoint point) {
    if (point.y >= kCaption) return;
    if (CloseBoxRect().PtInRect(point)) {
        PostMessage(WM_CLOSE);
        return;
    }
    m_bDragging = TRUE;
    m_ptGrab = point;
    SetCapture();
}

// The grab point stays under the pointer: grabbed at 20, 5 and now at screen 300, 200, the frame
// moves to 280, 195.
void CMiniDockFrameWnd::OnMouseMove(UINT, CPoint point) {
    if (!m_bDragging) return;
    // The frame follows the pointer while it is dragged.
    CRect r;
    GetWindowRect(&r);
    CPoint screen = point;
    ClientToScreen(&screen);
    MoveWindow(screen.x - m_ptGrab.x, screen.y - m_ptGrab.y, r.Width(), r.Height());
}

void CMiniDockFrameWnd::OnLButtonUp(UINT, CPoint point) {
    if (!m_bDragging) return;
    // Cleared ahead of ReleaseCapture, whose WM_CAPTURECHANGED would otherwise meet a drag still
    // in progress.
    m_bDragging = FALSE;
    ReleaseCapture();
    CPoint screen = point;
    ClientToScreen(&screen);
    // An empty frame has nothing to drop. The drop below comes last because docking can destroy
    // this window.
    if (m_wndDockBar.m_bars.empty()) return;
    // Dropped over a dock zone the bar docks there (this frame then goes).
    AfxDropControlBar(m_wndDockBar.m_bars.front(), screen, CPoint(screen.x - m_ptGrab.x, screen.y - m_ptGrab.y));
}

void CMiniDockFrameWnd::OnLButtonDblClk(UINT, CPoint point) {
    if (point.y >= kCaption || m_wndDockBar.m_bars.empty() || !m_pDockSite) return;
    CControlBar* bar = m_wndDockBar.m_bars.front();
    // A remembered id of 0 leaves the choice of side to DockControlBar.
    m_pDockSite->DockControlBar(bar, bar->m_nLastDockBarID);
}

void CMiniDockFrameWnd::OnCaptureChanged(CWnd*) { m_bDragging = FALSE; }

// Decides between docking and floating by the pointer, not by the bar's corner; topLeft is used
// only when no side takes the bar. Where two zones overlap at a corner, top and bottom come before
// left and right.
void AfxDropControlBar(CControlBar* pBar, CPoint screenPt, CPoint topLeft) {
    CFrameWnd* site = pBar ? pBar->m_pDockSite : nullptr;
    if (!site || !site->m_hWnd) return;
    CRect client;
    site->GetClientRect(&client);
    site->ClientToScreen(&client);
    for (UINT id : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        if (!(pBar->m_dwDockStyle & SideAlign(id)) || !site->GetControlBar(id)) continue;
        CRect zone = client;
        switch (id) {
        case AFX_IDW_DOCKBAR_TOP: zone.bottom = client.top + kDockZone; break;
        case AFX_IDW_DOCKBAR_BOTTOM: zone.top = client.bottom - kDockZone; break;
        case AFX_IDW_DOCKBAR_LEFT: zone.right = client.left + kDockZone; break;
        default: zone.left = client.right - kDockZone; break;
        }
        // The dock bar's own rows count too, when they are higher than the zone.
        CRect rows;
        site->GetControlBar(id)->GetWindowRect(&rows);
        // An empty rectangle is left out, and then the zone alone counts.
        if (!rows.IsRectEmpty()) zone.UnionRect(&zone, &rows);
        if (zone.PtInRect(screenPt)) {
            site->DockControlBar(pBar, id);
            return;
        }
    }
    site->FloatControlBar(pBar, topLeft);
}

// ---------------------------------------------------------------------------
// Toolbar resources

namespace {
std::map<UINT, AFX_TOOLBARRESOURCE>& ToolBarResources(CResourceTable& table) {
    // Keyed by the table's address and built on first use, so resources can be registered while
    // static objects are still being constructed.
    static std::map<CResourceTable*, std::map<UINT, AFX_TOOLBARRESOURCE>> all;
    return all[&table];
}
}  // namespace

void AfxAddToolBarResource(CResourceTable& table, UINT nID, const AFX_TOOLBARRESOURCE& bar) {
    ToolBarResources(table)[nID] = bar;
}

const AFX_TOOLBARRESOURCE* AfxFindToolBarResource(UINT nID) {
    // The current module's table, then the extension modules', the program's last.
    std::vector<CResourceTable*> chain{&AfxGetResources()};
    for (CDynLinkLibrary* lib : AfxGetDynLinkLibraries()) chain.push_back(&AfxGetModuleResources(lib->m_hResource));
    chain.push_back(&AfxGetModuleResources(nullptr));
    for (CResourceTable* t : chain) {
        auto& m = ToolBarResources(*t);
        auto it = m.find(nID);
        // The pointer leads into a std::map node, which later insertions do not move; registering
        // the same id again changes the contents behind it.
        if (it != m.end()) return &it->second;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CToolBarCtrl: the button control's view of a toolbar window.

CToolBarCtrl::~CToolBarCtrl() { m_hWnd = nullptr; }   // a view only: the toolbar owns the window
// Resolved anew at each call, so once the window is gone the result is null and the methods below
// give their neutral answers.
CToolBar* CToolBarCtrl::Bar() const { return dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(m_hWnd)); }
CImageList* CToolBarCtrl::SetImageList(CImageList* list) {
    CToolBar* bar = Bar();
    if (!bar) return nullptr;
    CImageList* old = bar->m_pImages;
    bar->m_pImages = list;
    // The button leaves 7 pixels around the picture in total: 16x15 pictures make 23x22 buttons. A
    // list without a width keeps the sizes as they are.
    if (list && list->m_cx > 0) bar->SetSizes(CSize(list->m_cx + 7, list->m_cy + 7), CSize(list->m_cx, list->m_cy));
    bar->Invalidate();
    return old;
}
CImageList* CToolBarCtrl::GetImageList() const { return Bar() ? Bar()->m_pImages : nullptr; }
CImageList* CToolBarCtrl::SetHotImageList(CImageList* list) {
    CToolBar* bar = Bar();
    if (!bar) return nullptr;
    CImageList* old = bar->m_pHotImages;
    bar->m_pHotImages = list;
    bar->Invalidate();
    return old;
}
CImageList* CToolBarCtrl::GetHotImageList() const { return Bar() ? Bar()->m_pHotImages : nullptr; }
DWORD CToolBarCtrl::SetExtendedStyle(DWORD ex) {
    CToolBar* bar = Bar();
    if (!bar) return 0;
    DWORD old = bar->m_dwExStyle;
    bar->m_dwExStyle = ex;
    bar->Invalidate();
    return old;
}
DWORD CToolBarCtrl::GetExtendedStyle() const { return Bar() ? Bar()->m_dwExStyle : 0; }
CWnd* CToolBarCtrl::SetOwner(CWnd* pWnd) {
    CToolBar* bar = Bar();
    if (!bar) return nullptr;
    CWnd* old = CWnd::FromHandle(bar->m_hWndNotify);
    // A null window hands the notifications back to the docking frame or the owner, as
    // NotifyWindow decides.
    bar->m_hWndNotify = pWnd ? pWnd->m_hWnd : nullptr;
    return old;
}
int CToolBarCtrl::GetButtonCount() const { return Bar() ? Bar()->GetCount() : 0; }
BOOL CToolBarCtrl::GetButton(int i, TBBUTTON* b) const {
    CToolBar* bar = Bar();
    if (!bar || !b || i < 0 || i >= bar->GetCount()) return FALSE;
    const auto& btn = bar->m_buttons[static_cast<size_t>(i)];
    // Only these four fields are filled; the rest of the caller's TBBUTTON stays as it was.
    b->idCommand = static_cast<int>(btn.id);
    b->iBitmap = btn.image;
    b->fsStyle = static_cast<BYTE>(btn.style);
    b->fsState = static_cast<BYTE>(btn.state);
    return TRUE;
}
BOOL CToolBarCtrl::GetItemRect(int i, LPRECT r) const {
    CToolBar* bar = Bar();
    if (!bar || !r || i < 0 || i >= bar->GetCount()) return FALSE;
    bar->GetItemRect(i, r);
    return TRUE;
}
int CToolBarCtrl::CommandToIndex(UINT id) const { return Bar() ? Bar()->CommandToIndex(id) : -1; }
BOOL CToolBarCtrl::SetState(int id, UINT state) {
    CToolBar* bar = Bar();
    const int i = CommandToIndex(static_cast<UINT>(id));
    // Also covers a missing bar, because CommandToIndex answers -1 then; bar is not null below
    // this.
    if (i < 0) return FALSE;
    auto& btn = bar->m_buttons[static_cast<size_t>(i)];
    if (btn.state != state) {
        btn.state = state;
        bar->Invalidate();
    }
    return TRUE;
}
int CToolBarCtrl::GetState(int id) const {
    const int i = CommandToIndex(static_cast<UINT>(id));
    return i < 0 ? -1 : static_cast<int>(Bar()->m_buttons[static_cast<size_t>(i)].state);
}
BOOL CToolBarCtrl::EnableButton(int id, BOOL on) {
    const int s = GetState(id);
    // An unknown id gives -1, which has all bits set, so the sign is tested before the state bits
    // are used.
    return s >= 0 && SetState(id, on ? (s | TBSTATE_ENABLED) : (s & ~TBSTATE_ENABLED));
}
BOOL CToolBarCtrl::CheckButton(int id, BOOL on) {
    const int s = GetState(id);
    return s >= 0 && SetState(id, on ? (s | TBSTATE_CHECKED) : (s & ~TBSTATE_CHECKED));
}
BOOL CToolBarCtrl::IsButtonEnabled(int id) const { return GetState(id) >= 0 && (GetState(id) & TBSTATE_ENABLED); }
BOOL CToolBarCtrl::IsButtonChecked(int id) const { return GetState(id) >= 0 && (GetState(id) & TBSTATE_CHECKED); }

// ---------------------------------------------------------------------------
// CToolBar

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSELEAVE()
    ON_WM_CAPTURECHANGED()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() {
    delete m_pTip;
    m_pTip = nullptr;
    m_ctrl.m_hWnd = nullptr;
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    m_dwStyle = dwStyle & CBRS_ALL;
    m_dwCtrlStyle = dwCtrlStyle;
    // Buttons set before creation count already; without any, this is the margins, the gripper and
    // one button's height.
    const CSize s = CalcFixedLayout(FALSE, TRUE);
    if (!CWnd::Create("ToolbarWindow32", nullptr, WindowStyle(dwStyle) | WS_CHILD, CRect(CPoint(0, 0), s), pParentWnd, nID))
        return FALSE;
    m_ctrl.m_hWnd = m_hWnd;
    // A bar made on a frame belongs to it: the frame places it until it is
    // docked and keeps its buttons' states up to date.
    if (auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd)) {
        m_pDockSite = frame;
        frame->AddControlBar(this, (m_dwStyle & CBRS_ALIGN_BOTTOM) ? FALSE : TRUE);
    }
    if (m_dwStyle & CBRS_TOOLTIPS) {
        m_pTip = new CToolTipCtrl;
        if (!m_pTip->Create(this)) {
            // A toolbar without its tip still works, so creation does not fail here; later uses of
            // m_pTip test it for null.
            delete m_pTip;
            m_pTip = nullptr;
        }
    }
    return TRUE;
}

void CToolBar::OnDestroy() {
    // The tip is a popup with a window of its own; the object itself lives on until the
    // destructor.
    if (m_pTip && m_pTip->m_hWnd) m_pTip->DestroyWindow();
    CControlBar::OnDestroy();
}

BOOL CToolBar::LoadToolBar(UINT nID) {
    const AFX_TOOLBARRESOURCE* res = AfxFindToolBarResource(nID);
    if (!res) return FALSE;
    // Sizes come before the buttons, because SetButtons lays out the frame with them.
    SetSizes(CSize(res->cx + 7, res->cy + 7), CSize(res->cx, res->cy));
    if (!SetButtons(res->ids.data(), static_cast<int>(res->ids.size()))) return FALSE;
    CString png;
    if (AfxGetResources().GetImagePath(nID, &png)) {
        m_ownImages.DeleteImageList();
        if (m_ownImages.Create(nID, res->cx, 1, RGB(192, 192, 192))) m_pImages = &m_ownImages;
    }
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int n) {
    if (n < 0 || (n > 0 && !ids)) return FALSE;
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < n; ++i) {
        Button b;
        b.id = ids[i];
        // An id of 0 is a separator and uses up no picture: ids 10, 0, 11 get pictures 0 and 1
        // with the gap between.
        if (b.id == 0) {
            b.style = TBSTYLE_SEP;
            b.image = 0;
        } else {
            b.image = image++;
        }
        m_buttons.push_back(b);
    }
    if (m_hWnd) {
        // The length may have changed, so the frame is laid out before the bar is repainted.
        if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
        Invalidate();
    }
    return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    m_sizeButton = button;
    m_sizeImage = image;
    if (m_hWnd) Invalidate();
}

int CToolBar::CommandToIndex(UINT id) const {
    // Separators are passed over, so asking for id 0 does not find one.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].id == id && !(m_buttons[i].style & TBSTYLE_SEP)) return static_cast<int>(i);
    return -1;
}
UINT CToolBar::GetItemID(int i) const {
    return i >= 0 && i < GetCount() ? m_buttons[static_cast<size_t>(i)].id : 0;
}

// Adds up the lengths of the items before index, so it costs a walk each time but needs no stored
// positions. With 23x22 buttons in a row and no gripper, the second button is 25, 2, 48, 24. The
// lengths have to match those in CalcFixedLayout, or the last buttons would be cut off.
CRect CToolBar::ButtonRect(int index) const {
    const bool horz = (m_dwStyle & CBRS_ORIENT_VERT) == 0 || (m_dwStyle & CBRS_FLOATING);
    const int grip = (m_dwStyle & CBRS_GRIPPER) ? kGripper : 0;
    int at = 2 + grip;
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        // A hidden button takes no room; its own rectangle is empty, which painting and hit
        // testing skip.
        if (b.state & TBSTATE_HIDDEN) {
            if (i == index) return CRect(0, 0, 0, 0);
            continue;
        }
        int len;
        if (b.style & TBSTYLE_SEP) len = kSeparator;
        else {
            len = horz ? m_sizeButton.cx : m_sizeButton.cy;
            if ((b.style & TBSTYLE_DROPDOWN) && (m_dwExStyle & TBSTYLE_EX_DRAWDDARROWS) && horz) len += kArrow;
        }
        if (i == index) {
            if (horz) return CRect(at, 2, at + len, 2 + m_sizeButton.cy);
            return CRect(2, at, 2 + m_sizeButton.cx, at + len);
        }
        at += len;
    }
    return CRect(0, 0, 0, 0);
}

void CToolBar::GetItemRect(int i, LPRECT r) const {
    if (r) *r = ButtonRect(i);
}

UINT CToolBar::GetButtonStyle(int i) const {
    if (i < 0 || i >= GetCount()) return 0;
    const Button& b = m_buttons[static_cast<size_t>(i)];
    UINT s = b.style & 0xFF;
    if (b.state & TBSTATE_CHECKED) s |= TBBS_CHECKED;
    if (b.state & TBSTATE_PRESSED) s |= TBBS_PRESSED;
    if (!(b.state & TBSTATE_ENABLED)) s |= TBBS_DISABLED;
    return s;
}

void CToolBar::SetButtonStyle(int i, UINT style) {
    if (i < 0 || i >= GetCount()) return;
    Button& b = m_buttons[static_cast<size_t>(i)];
    b.style = style & 0xFF;
    // The state is built afresh from style, so bits without a TBBS_ counterpart here, such as
    // TBSTATE_HIDDEN, are cleared.
    b.state = (style & TBBS_DISABLED) ? 0 : TBSTATE_ENABLED;
    if (style & TBBS_CHECKED) b.state |= TBSTATE_CHECKED;
    if (style & TBBS_PRESSED) b.state |= TBSTATE_PRESSED;
    if (m_hWnd) {
        if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
        Invalidate();
    }
}

void CToolBar::GetButtonInfo(int i, UINT& id, UINT& style, int& image) const {
    id = GetItemID(i);
    style = GetButtonStyle(i);
    image = i >= 0 && i < GetCount() ? m_buttons[static_cast<size_t>(i)].image : 0;
}

void CToolBar::SetButtonInfo(int i, UINT id, UINT style, int image) {
    if (i < 0 || i >= GetCount()) return;
    m_buttons[static_cast<size_t>(i)].id = id;
    m_buttons[static_cast<size_t>(i)].image = image;
    SetButtonStyle(i, style);
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz) {
    const bool horz = bHorz || (m_dwStyle & CBRS_FLOATING);
    const int grip = (m_dwStyle & CBRS_GRIPPER) ? kGripper : 0;
    int len = 0;
    for (const Button& b : m_buttons) {
        if (b.state & TBSTATE_HIDDEN) continue;
        if (b.style & TBSTYLE_SEP) len += kSeparator;
        else {
            len += horz ? m_sizeButton.cx : m_sizeButton.cy;
            if ((b.style & TBSTYLE_DROPDOWN) && (m_dwExStyle & TBSTYLE_EX_DRAWDDARROWS) && horz) len += kArrow;
        }
    }
    // Three 23x22 buttons without gripper give 73x26 in a row and 27x70 in a column; the 4 is a
    // margin of 2 on each side.
    if (horz) return CSize(len + grip + 4, m_sizeButton.cy + 4);
    return CSize(m_sizeButton.cx + 4, len + grip + 4);
}

int CToolBar::HitTest(CPoint pt, BOOL* onArrow) const {
    if (onArrow) *onArrow = FALSE;
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        // A separator counts as bare ground, which lets the user drag the bar by it.
        if (b.style & TBSTYLE_SEP) continue;
        const CRect r = ButtonRect(i);
        if (!r.PtInRect(pt)) continue;
        // Without drawn arrows the whole button acts as the arrow; with them only the right strip
        // of kArrow pixels does.
        if (onArrow && (b.style & TBSTYLE_DROPDOWN))
            *onArrow = !(m_dwExStyle & TBSTYLE_EX_DRAWDDARROWS) || pt.x >= r.right - kArrow;
        return i;
    }
    return -1;
}

CWnd* CToolBar::NotifyWindow() const {
    // The handle is tested because the window chosen by SetOwner may have been destroyed since.
    if (m_hWndNotify && ::IsWindow(m_hWndNotify)) return CWnd::FromHandle(m_hWndNotify);
    if (m_pDockSite && m_pDockSite->m_hWnd) return m_pDockSite;
    return GetOwner();
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    // Each button asks the command routing of the frame for its state.
    struct ButtonUI : CCmdUI {
        CToolBar* bar = nullptr;
        void Enable(BOOL on) override {
            m_bEnableChanged = TRUE;
            Button& b = bar->m_buttons[m_nIndex];
            const UINT s = on ? (b.state | TBSTATE_ENABLED) : (b.state & ~TBSTATE_ENABLED);
            // Idle updates come often; repainting only on a change keeps the bar from being
            // redrawn each time.
            if (s != b.state) {
                b.state = s;
                bar->Invalidate();
            }
        }
        void SetCheck(int n) override {
            Button& b = bar->m_buttons[m_nIndex];
            const UINT s = n ? (b.state | TBSTATE_CHECKED) : (b.state & ~TBSTATE_CHECKED);
            if (s != b.state) {
                b.state = s;
                bar->Invalidate();
            }
        }
        void SetText(LPCTSTR) override {}
    } ui;
    ui.bar = this;
    ui.m_pOther = this;
    ui.m_nIndexMax = static_cast<UINT>(GetCount());
    CCmdTarget* target = pTarget ? static_cast<CCmdTarget*>(pTarget) : m_pDockSite;
    if (!target) return;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_buttons[static_cast<size_t>(i)].style & TBSTYLE_SEP) continue;
        // The overrides above find their button through m_nIndex, so it is set before any handler
        // runs.
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nID = m_buttons[static_cast<size_t>(i)].id;
        // The bar's own handlers first (a bar that updates its buttons itself).
        if (OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui, nullptr)) continue;
        ui.DoUpdate(target, bDisableIfNoHndler);
    }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar's handler may destroy the window, hence the fresh test of m_hWnd below. The range
    // covers mouse moves and the left, right and middle buttons.
    const LRESULT r = CControlBar::WindowProc(message, wParam, lParam);
    // The tip sees the mouse after the bar (which puts the tip over the button it is on).
    if (m_hWnd && m_pTip && m_pTip->m_hWnd && message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP) {
        MSG msg{m_hWnd, message, wParam, lParam, 0, {}};
        ::GetCursorPos(&msg.pt);
        m_pTip->RelayEvent(&msg);
    }
    return r;
}

void CToolBar::SetHot(int index) {
    if (index == m_nHot) return;
    m_nHot = index;
    Invalidate();
    CFrameWnd* frame = m_pDockSite;
    const UINT id = GetItemID(index);
    // An index of -1 brings back the frame's idle message.
    if ((m_dwStyle & CBRS_FLYBY) && frame && frame->m_hWnd) frame->SetMessageText(index >= 0 ? id : AFX_IDS_IDLEMESSAGE);
    if (m_pTip && m_pTip->m_hWnd) {
        CString tip;
        if (index >= 0 && AfxLoadString(id, tip)) {
            // The string holds the status text, a line feed and the tip: "Open a file\nOpen" gives
            // "Open". Without a line feed there is no tip.
            const int lf = tip.Find('\n');
            tip = lf < 0 ? CString() : tip.Mid(lf + 1);
        }
        // The tip follows the button under the pointer.
        m_pTip->DelTool(this, 1);
        // The bar uses a single tool, id 1, which is replaced at each change. Removing it while
        // hovered also resets the tip control's m_nOver, so the move relayed next starts the delay
        // for the new button.
        if (index >= 0 && !tip.IsEmpty()) {
            const CRect r = ButtonRect(index);
            m_pTip->AddTool(this, tip, &r, 1);
        }
    }
}

void CToolBar::OnMouseMove(UINT, CPoint point) {
    if (m_bDragging) return;
    // A leave request serves once, so it is renewed whenever no button is hot; without it the last
    // button would stay hot after the pointer has gone.
    if (m_nHot < 0) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        ::TrackMouseEvent(&tme);
    }
    const int i = HitTest(point);
    if (m_nPressed >= 0) return;   // the pressed button stays the hot one
    SetHot(i);
}

void CToolBar::OnMouseLeave() {
    // While a button is pressed or the bar is dragged the capture is held, and the hot button
    // stays.
    if (m_nPressed < 0 && !m_bDragging) SetHot(-1);
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
    BOOL onArrow = FALSE;
    const int i = HitTest(point, &onArrow);
    if (i < 0) {
        // The gripper or the bar's bare ground: the user drags the bar.
        if (m_pDockSite && m_dwDockStyle) {
            m_bDragging = TRUE;
            m_ptGrab = point;
            SetCapture();
        }
        return;
    }
    Button& b = m_buttons[static_cast<size_t>(i)];
    if (!(b.state & TBSTATE_ENABLED)) return;
    if (onArrow) {
        NMTOOLBAR nm;
        nm.hdr.hwndFrom = m_hWnd;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nm.hdr.code = TBN_DROPDOWN;
        nm.iItem = static_cast<int>(b.id);
        GetToolBarCtrl().GetButton(i, &nm.tbButton);
        nm.rcButton = ButtonRect(i);
        // Sent rather than posted: nm lives on this stack frame and is valid only until the
        // handler returns.
        if (CWnd* to = NotifyWindow()) to->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        return;
    }
    m_nPressed = i;
    b.state |= TBSTATE_PRESSED;
    Invalidate();
    // The capture makes the release arrive here even when the pointer has left the bar.
    SetCapture();
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
    if (m_bDragging) {
        m_bDragging = FALSE;
        ReleaseCapture();
        CPoint screen = point;
        ClientToScreen(&screen);
        // Both points are brought to the screen; a move of less than 4 pixels in both directions
        // leaves the bar in place.
        CPoint grab = m_ptGrab;
        ClientToScreen(&grab);
        if (std::abs(screen.x - grab.x) < 4 && std::abs(screen.y - grab.y) < 4) return;   // not moved: a click
        // m_ptGrab is still in client coordinates here: grabbed at 3, 10 and dropped at 400, 300,
        // the corner would be 397, 290.
        AfxDropControlBar(this, screen, CPoint(screen.x - m_ptGrab.x, screen.y - m_ptGrab.y));
        return;
    }
    if (m_nPressed < 0) return;
    const int i = m_nPressed;
    // Cleared before ReleaseCapture, so OnCaptureChanged finds no press left to undo.
    m_nPressed = -1;
    Button& b = m_buttons[static_cast<size_t>(i)];
    b.state &= ~TBSTATE_PRESSED;
    Invalidate();
    ReleaseCapture();
    // Sliding off before the release cancels the click, and so does a button disabled while it was
    // held.
    if (HitTest(point) != i || !(b.state & TBSTATE_ENABLED)) return;
    // The check is flipped before the command is posted, so its handler sees the new state.
    if (b.style & TBSTYLE_CHECK) b.state ^= TBSTATE_CHECKED;
    // The click reaches its window through the queue, as the user's commands do.
    if (CWnd* to = NotifyWindow()) to->PostMessage(WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::OnCaptureChanged(CWnd* pWnd) {
    if (pWnd == this) return;
    m_bDragging = FALSE;
    // SetButtons may have shortened the list during the press, so the index is checked.
    if (m_nPressed >= 0 && m_nPressed < GetCount()) m_buttons[static_cast<size_t>(m_nPressed)].state &= ~TBSTATE_PRESSED;
    m_nPressed = -1;
}

void CToolBar::OnTimer(UINT_PTR) {}

void CToolBar::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, kFace);
    const bool horz = (m_dwStyle & CBRS_ORIENT_VERT) == 0 || (m_dwStyle & CBRS_FLOATING);
    // A floating bar shows no dots, as its small frame is dragged by the caption. Dots start 4
    // pixels in and repeat every 3: a height of 26 gives 4, 7, 10, 13, 16 and 19.
    if ((m_dwStyle & CBRS_GRIPPER) && !(m_dwStyle & CBRS_FLOATING)) {
        // The gripper: a column (or row) of dots.
        for (int k = 4; k < (horz ? c.Height() : c.Width()) - 4; k += 3) {
            if (horz) dc.FillSolidRect(4, k, 2, 2, kShadow);
            else dc.FillSolidRect(k, 4, 2, 2, kShadow);
        }
    }
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        const CRect r = ButtonRect(i);
        if (r.IsRectEmpty()) continue;
        if (b.style & TBSTYLE_SEP) {
            if (horz) dc.FillSolidRect(r.left + r.Width() / 2 - 1, r.top + 2, 1, r.Height() - 4, kShadow);
            else dc.FillSolidRect(r.left + 2, r.top + r.Height() / 2 - 1, r.Width() - 4, 1, kShadow);
            continue;
        }
        const bool enabled = (b.state & TBSTATE_ENABLED) != 0;
        const bool hot = enabled && i == m_nHot;
        // Pressed or checked goes before hot, so a checked button keeps its fill under the
        // pointer.
        if (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) {
            dc.FillSolidRect(&r, kChecked);
            dc.Draw3dRect(&r, kShadow, kHighlight);
        } else if (hot) {
            dc.FillSolidRect(&r, kHot);
            dc.Draw3dRect(&r, kHotEdge, kHotEdge);
        }
        CImageList* list = hot && m_pHotImages ? m_pHotImages : m_pImages;
        CRect imageArea = r;
        if ((b.style & TBSTYLE_DROPDOWN) && (m_dwExStyle & TBSTYLE_EX_DRAWDDARROWS) && horz) {
            imageArea.right -= kArrow;
            // The arrow: a small triangle pointing down.
            const int ax = imageArea.right + kArrow / 2, ay = r.top + r.Height() / 2 - 1;
            // Rows of 5, 3 and 1 pixels, each shifted by one, form the triangle.
            for (int k = 0; k < 3; ++k) dc.FillSolidRect(ax - 2 + k, ay + k, 5 - 2 * k, 1, enabled ? RGB(0, 0, 0) : kShadow);
            if (hot) dc.FillSolidRect(imageArea.right, r.top + 2, 1, r.Height() - 4, kHotEdge);
        }
        if (list && b.image >= 0 && b.image < list->GetImageCount()) {
            // Centred: a 16 wide picture in a 23 wide button starts 3 pixels in.
            const CPoint at(imageArea.left + (imageArea.Width() - m_sizeImage.cx) / 2,
                            imageArea.top + (imageArea.Height() - m_sizeImage.cy) / 2);
            list->Draw(&dc, b.image, at, ILD_TRANSPARENT);
            // Every second row and column is covered, each row shifted against the last: x starts
            // at 0 for y 0 and at 1 for y 2. About a quarter of the pixels are hidden.
            if (!enabled) {
                // Greyed: the face over the picture, half through.
                for (int y = 0; y < m_sizeImage.cy; y += 2)
                    for (int x = (y / 2) % 2; x < m_sizeImage.cx; x += 2) dc.SetPixel(at.x + x, at.y + y, kFace);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// CToolTipCtrl

BEGIN_MESSAGE_MAP(CToolTipCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()


BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    return CreateEx(0, "tooltips_class32", nullptr, WS_POPUP | dwStyle, CRect(0, 0, 0, 0), pParentWnd, 0);
}

// Window and id together name a tool. The pointer leads into m_tools and is valid only until a
// tool is added or removed.
CToolTipCtrl::Tool* CToolTipCtrl::Find(HWND hwnd, UINT_PTR id) {
    for (auto& t : m_tools)
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}
const CToolTipCtrl::Tool* CToolTipCtrl::Find(HWND hwnd, UINT_PTR id) const {
    return const_cast<CToolTipCtrl*>(this)->Find(hwnd, id);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
    if (!m_hWnd || !pWnd || !pWnd->m_hWnd) return FALSE;
    // Adding a known pair replaces it, so no two tools share a window and id.
    DelTool(pWnd, id);
    Tool t;
    t.hwnd = pWnd->m_hWnd;
    t.id = id;
    // A null rect stands for the whole client area, which RelayEvent asks for at each move, so it
    // follows a resized window.
    t.whole = rect == nullptr;
    if (rect) t.rect = *rect;
    t.text = text ? text : "";
    m_tools.push_back(t);
    return TRUE;
}
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT rect, UINT_PTR id) {
    CString s;
    AfxLoadString(nIDText, s);
    return AddTool(pWnd, s, rect, id);
}
void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR id) {
    const HWND h = pWnd ? pWnd->m_hWnd : nullptr;
    for (size_t i = 0; i < m_tools.size(); ++i)
        if (m_tools[i].hwnd == h && m_tools[i].id == id) {
            const int at = static_cast<int>(i);
            // m_nOver is an index and has to follow the erasure: with 2 hovered, erasing 0 makes
            // it 1. If the hovered tool itself goes, its tip and its waiting timer go too.
            if (m_nOver == at) {
                Pop();
                KillTimer(kShowTimer);
                m_nOver = -1;
            } else if (m_nOver > at) {
                --m_nOver;
            }
            m_tools.erase(m_tools.begin() + at);
            return;
        }
}
void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* pWnd, UINT_PTR id) {
    Tool* t = Find(pWnd ? pWnd->m_hWnd : nullptr, id);
    if (!t) return;
    t->text = text ? text : "";
    // A visible tip changes at once; an empty text takes it away.
    if (m_bShown && m_nOver == static_cast<int>(t - m_tools.data())) {
        m_strShown = t->text;
        if (m_strShown.IsEmpty()) Pop();
        else Show(*t, m_ptOver);
    }
}
void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR id, LPCRECT rect) {
    if (Tool* t = Find(pWnd ? pWnd->m_hWnd : nullptr, id); t && rect) {
        t->rect = *rect;
        t->whole = FALSE;
    }
}
void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR id) const {
    const Tool* t = Find(pWnd ? pWnd->m_hWnd : nullptr, id);
    str = t ? t->text : CString();
}
void CToolTipCtrl::Activate(BOOL on) {
    m_bActive = on;
    // A show timer already running is not stopped here; OnTimer checks m_bActive.
    if (!on) Pop();
}
void CToolTipCtrl::SetDelayTime(DWORD which, int ms) {
    switch (which) {
    case TTDT_AUTOMATIC:
        // A negative time selects 500, which makes 5000 for auto-pop and 100 for reshow.
        m_nInitial = ms < 0 ? 500 : ms;
        m_nAutoPop = m_nInitial * 10;
        m_nReshow = m_nInitial / 5;
        break;
    case TTDT_RESHOW: m_nReshow = ms; break;
    case TTDT_AUTOPOP: m_nAutoPop = ms; break;
    case TTDT_INITIAL: m_nInitial = ms; break;
    default: break;
    }
}
int CToolTipCtrl::GetDelayTime(DWORD which) const {
    switch (which) {
    case TTDT_RESHOW: return m_nReshow;
    case TTDT_AUTOPOP: return m_nAutoPop;
    default: return m_nInitial;
    }
}
int CToolTipCtrl::SetMaxTipWidth(int w) {
    const int old = m_nMaxWidth;
    m_nMaxWidth = w;
    return old;
}

void CToolTipCtrl::RelayEvent(LPMSG msg) {
    if (!msg || !m_hWnd || !m_bActive) return;
    if (msg->message != WM_MOUSEMOVE) {
        // A button hides the tip.
        if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONUP) {
            Pop();
            // Forgetting the tool makes the next move over it start the delay anew.
            m_nOver = -1;
            KillTimer(kShowTimer);
        }
        return;
    }
    // Which tool the pointer is over.
    int over = -1;
    CPoint client(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const Tool& t = m_tools[i];
        if (t.hwnd != msg->hwnd) continue;
        CRect r = t.rect;
        if (t.whole)
            if (CWnd* w = CWnd::FromHandle(t.hwnd)) w->GetClientRect(&r);
        if (r.PtInRect(client)) {
            over = static_cast<int>(i);
            break;
        }
    }
    CPoint screen = client;
    if (CWnd* w = CWnd::FromHandle(msg->hwnd)) w->ClientToScreen(&screen);
    m_ptOver = screen;
    // Over a tool whose tip is up nothing changes. While none is up, each move restarts the timer
    // below, so the tip waits for the pointer to rest.
    if (over == m_nOver && m_bShown) return;
    // Read before Pop clears it: coming from a visible tip, the next one follows after m_nReshow
    // instead of m_nInitial.
    const bool wasShown = m_bShown;
    if (over != m_nOver) Pop();
    m_nOver = over;
    KillTimer(kShowTimer);
    if (over >= 0 && !m_tools[static_cast<size_t>(over)].text.IsEmpty())
        SetTimer(kShowTimer, static_cast<UINT>(std::max(1, wasShown ? m_nReshow : m_nInitial)));
}

void CToolTipCtrl::Show(const Tool& tool, CPoint screenPt) {
    m_strShown = tool.text;
    m_bShown = TRUE;
    CClientDC dc(this);
    // The window adds 8 and 4 to this, matching the inset of 4 and 2 in OnPaint: a 50x13 text gets
    // 58x17.
    CSize ext = dc.GetTextExtent(m_strShown);
    if (m_nMaxWidth > 0) ext.cx = std::min<int>(ext.cx, m_nMaxWidth);
    // Below and right of the pointer, as tips stand.
    MoveWindow(screenPt.x + 12, screenPt.y + 20, ext.cx + 8, ext.cy + 4);
    ShowWindow(SW_SHOWNOACTIVATE);
    Invalidate();
    // A repeated Show starts the full display time again; an m_nAutoPop of 0 or less keeps the tip
    // up.
    KillTimer(kPopTimer);
    if (m_nAutoPop > 0) SetTimer(kPopTimer, static_cast<UINT>(m_nAutoPop));
}

// Leaves m_nOver and the show timer alone; callers that want the tool forgotten reset those
// themselves.
void CToolTipCtrl::Pop() {
    if (!m_hWnd) return;
    KillTimer(kPopTimer);
    if (!m_bShown) return;
    m_bShown = FALSE;
    m_strShown.Empty();
    ShowWindow(SW_HIDE);
}

void CToolTipCtrl::OnTimer(UINT_PTR id) {
    // Windows timers repeat, and each of these is meant to fire once.
    KillTimer(id);
    if (id == kShowTimer && m_nOver >= 0 && m_nOver < GetToolCount() && m_bActive)
        Show(m_tools[static_cast<size_t>(m_nOver)], m_ptOver);
    else if (id == kPopTimer) Pop();
}

LRESULT CToolTipCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TTM_RELAYEVENT) {
        RelayEvent(reinterpret_cast<LPMSG>(lParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CToolTipCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(255, 255, 225));
    dc.Draw3dRect(&c, RGB(118, 118, 118), RGB(118, 118, 118));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    CRect text = c;
    text.DeflateRect(4, 2);
    dc.DrawText(m_strShown, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
