// The resizable-dialog layout, its stored rectangles, keeping a dialog on a
// monitor, and the size grip.
#include "document/dialogs/easysize.h"

#include <cstdlib>
#include <map>

#include "common/tregvalue.h"

namespace {

bool IsControlAnchor(int anchor) {
    return anchor != kAnchorBorder && anchor != kAnchorKeep && anchor != kAnchorProportional;
}

// One layout pass over a dialog: its client rectangle and the rectangles
// given to the controls placed so far in the pass.
struct Pass {
    CWnd* dialog;
    CRect client;
    std::map<int, CRect> placed;
};

// The client rectangle of a control: where the pass put it, else where it
// stands; false when it does not exist.
bool ControlRect(const Pass& pass, int id, CRect* pRect) {
    const auto it = pass.placed.find(id);
    if (it != pass.placed.end()) {
        *pRect = it->second;
        return true;
    }
    CWnd* w = pass.dialog->GetDlgItem(id);
    if (!w || !w->m_hWnd) return false;
    w->GetWindowRect(pRect);
    pass.dialog->ScreenToClient(pRect);
    return true;
}

// Sides of a control as the anchors name them.
enum Side { kLeft, kTop, kRight, kBottom };

// The edge an anchor control offers to the side of its neighbour: its right
// edge to a left side, its left edge to a right side, its bottom to a top,
// its top to a bottom; its centre with kAnchorCentre. Without the control,
// the client edge on that side.
int FacingEdge(const Pass& pass, int anchor, Side side) {
    CRect r;
    if (!ControlRect(pass, anchor & kAnchorIdMask, &r)) {
        switch (side) {
        case kLeft: return pass.client.left;
        case kTop: return pass.client.top;
        case kRight: return pass.client.right;
        default: return pass.client.bottom;
        }
    }
    const bool centre = (anchor & kAnchorCentre) != 0;
    switch (side) {
    case kLeft: return centre ? (r.left + r.right) / 2 : r.right;
    case kRight: return centre ? (r.left + r.right) / 2 : r.left;
    case kTop: return centre ? (r.top + r.bottom) / 2 : r.bottom;
    default: return centre ? (r.top + r.bottom) / 2 : r.top;
    }
}

// One axis of a row: the anchors and distances of its near side (left or
// top) and far side (right or bottom).
struct Axis {
    int nearAnchor, farAnchor;
    int& dNear;
    int& dFar;
    double ratio;
    Side nearSide, farSide;
};

// Recorded distances of one axis (near and far position lo, hi of the
// control; extent the client's).
void RecordAxis(const Pass& pass, Axis a, bool centred, int lo, int hi, int extent) {
    const int size = hi - lo;
    if (centred) {
        a.dNear = size / 2;
        a.dFar = size;
        return;
    }
    if (a.nearAnchor == kAnchorBorder || a.nearAnchor == kAnchorProportional)
        a.dNear = lo;
    else if (a.nearAnchor == kAnchorKeep)
        a.dNear = size;
    else
        a.dNear = lo - FacingEdge(pass, a.nearAnchor, a.nearSide);
    if (a.farAnchor == kAnchorBorder || a.farAnchor == kAnchorProportional)
        a.dFar = extent - hi;
    else if (a.farAnchor == kAnchorKeep)
        a.dFar = size;
    else
        a.dFar = FacingEdge(pass, a.farAnchor, a.farSide) - hi;
}

// The far side of an axis as GetLayoutAnchor gives it, within a pass.
int FarSide(const Pass& pass, const Axis& a, int nearPos, int distance, int extent) {
    if (a.farAnchor == kAnchorBorder) return extent - distance;
    if (a.farAnchor == kAnchorKeep || a.farAnchor == kAnchorProportional) return nearPos + distance;
    return FacingEdge(pass, a.farAnchor, a.farSide) - distance;
}

// The new near and far positions of one axis for the client extent.
void PlaceAxis(const Pass& pass, const Axis& a, bool centred, int extent, int* lo, int* hi) {
    const int proportional = static_cast<int>(extent * a.ratio);
    if (centred) {
        const int from = IsControlAnchor(a.nearAnchor) ? FacingEdge(pass, a.nearAnchor, a.nearSide) : 0;
        const int to = IsControlAnchor(a.farAnchor) ? FacingEdge(pass, a.farAnchor, a.farSide) : extent;
        *lo = (from + to) / 2 - a.dNear;
        *hi = *lo + a.dFar;
        return;
    }
    const int farSize = a.farAnchor == kAnchorProportional ? proportional : a.dFar;
    switch (a.nearAnchor) {
    case kAnchorBorder:
        *lo = a.dNear;
        *hi = FarSide(pass, a, *lo, farSize, extent);
        break;
    case kAnchorKeep:
    case kAnchorProportional:
        // The far side first, then the near side at the kept or proportional
        // size. Both sides following each other has no fixed place: the far
        // side then keeps to the client edge.
        *hi = a.farAnchor == kAnchorKeep || a.farAnchor == kAnchorProportional
                  ? extent - a.dFar
                  : FarSide(pass, a, 0, a.dFar, extent);
        *lo = *hi - (a.nearAnchor == kAnchorKeep ? a.dNear : proportional);
        break;
    default:
        *lo = FacingEdge(pass, a.nearAnchor, a.nearSide) + a.dNear;
        *hi = FarSide(pass, a, *lo, farSize, extent);
        break;
    }
}

constexpr long kRectLimit = 1000000;

}  // namespace

int GetLayoutAnchor(CWnd* pDialog, BOOL bVertical, int nearSide, int anchor, int distance, int clientExtent) {
    if (anchor == kAnchorBorder) return clientExtent - distance;
    if (anchor == kAnchorKeep || anchor == kAnchorProportional) return nearSide + distance;
    Pass pass{pDialog, CRect(), {}};
    pDialog->GetClientRect(&pass.client);
    return FacingEdge(pass, anchor, bVertical ? kBottom : kRight) - distance;
}

void InitLayout(CWnd* pDialog, CLayoutRow* pRows) {
    Pass pass{pDialog, CRect(), {}};
    pDialog->GetClientRect(&pass.client);
    const int cw = pass.client.Width(), ch = pass.client.Height();
    for (CLayoutRow* row = pRows; row->id != 0; ++row) {
        CRect r;
        CWnd* w = pDialog->GetDlgItem(row->id);
        if (!w || !w->m_hWnd || !ControlRect(pass, row->id, &r)) continue;
        row->ratioW = cw > 0 ? static_cast<double>(r.Width()) / cw : 0;
        row->ratioH = ch > 0 ? static_cast<double>(r.Height()) / ch : 0;
        RecordAxis(pass, Axis{row->left, row->right, row->dLeft, row->dRight, row->ratioW, kLeft, kRight},
                   (row->options & kLayoutCentreH) != 0, r.left, r.right, cw);
        RecordAxis(pass, Axis{row->top, row->bottom, row->dTop, row->dBottom, row->ratioH, kTop, kBottom},
                   (row->options & kLayoutCentreV) != 0, r.top, r.bottom, ch);
    }
}

void RunLayout(CWnd* pDialog, CLayoutRow* pRows) {
    Pass pass{pDialog, CRect(), {}};
    pDialog->GetClientRect(&pass.client);
    int count = 0;
    for (const CLayoutRow* row = pRows; row->id != 0; ++row) ++count;
    HDWP moves = BeginDeferWindowPos(count);
    for (CLayoutRow* row = pRows; row->id != 0; ++row) {
        CWnd* w = pDialog->GetDlgItem(row->id);
        if (!w || !w->m_hWnd) continue;
        CRect r;
        PlaceAxis(pass, Axis{row->left, row->right, row->dLeft, row->dRight, row->ratioW, kLeft, kRight},
                  (row->options & kLayoutCentreH) != 0, pass.client.Width(), &r.left, &r.right);
        PlaceAxis(pass, Axis{row->top, row->bottom, row->dTop, row->dBottom, row->ratioH, kTop, kBottom},
                  (row->options & kLayoutCentreV) != 0, pass.client.Height(), &r.top, &r.bottom);
        if (r.Width() <= 0 || r.Height() <= 0) continue;
        // Later rows anchored to this control see where it goes.
        pass.placed[row->id] = r;
        if (moves)
            moves = DeferWindowPos(moves, w->m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
        else
            w->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    }
    if (moves) EndDeferWindowPos(moves);
    pDialog->Invalidate(TRUE);
    pDialog->UpdateWindow();
}

CString LayoutRectText(const CRect& r) {
    CString s;
    s.Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return s;
}

BOOL ParseLayoutRect(LPCTSTR text, CRect* pRect) {
    if (!text || !*text) return FALSE;
    long v[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != ',') return FALSE;
        // strtol skips blanks and takes a '+': only a digit or '-' starts a number here.
        if (*p != '-' && (*p < '0' || *p > '9')) return FALSE;
        char* end = nullptr;
        v[i] = std::strtol(p, &end, 10);
        if (end == p || v[i] < -kRectLimit || v[i] > kRectLimit) return FALSE;
        p = end;
    }
    if (*p != '\0' || v[2] <= v[0] || v[3] <= v[1]) return FALSE;
    *pRect = CRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    return TRUE;
}

CString EasySizeKey(LPCTSTR className) {
    const CString section = CString("EasySize\\") + className;
    if (CWinApp* app = AfxGetApp()) return app->GetRegistryKeyPath(section);
    return "Software\\Qentara\\Morvalen 7\\" + section;
}

namespace {
CString ControlKey(const CString& dialogKey, int id) {
    CString key;
    key.Format("%s\\%d", dialogKey.GetString(), id);
    return key;
}
}  // namespace

void RestoreLayoutRects(CWnd* pDialog, LPCTSTR className, const CLayoutRow* pRows) {
    const CString key = EasySizeKey(className);
    CTRegValue window(HKEY_CURRENT_USER, key, "", "");
    if (window.m_strValue.IsEmpty()) return;
    CRect r;
    if (ParseLayoutRect(window.m_strValue, &r)) pDialog->MoveWindow(&r, FALSE);
    for (const CLayoutRow* row = pRows; row->id != 0; ++row) {
        CWnd* w = pDialog->GetDlgItem(row->id);
        if (!w || !w->m_hWnd) continue;
        CTRegValue control(HKEY_CURRENT_USER, ControlKey(key, row->id), "", "");
        if (ParseLayoutRect(control.m_strValue, &r)) w->MoveWindow(&r, FALSE);
    }
}

void SaveLayoutRects(CWnd* pDialog, LPCTSTR className, const CLayoutRow* pRows) {
    const CString key = EasySizeKey(className);
    const Pass pass{pDialog, CRect(), {}};
    CRect r;
    pDialog->GetWindowRect(&r);
    CTRegValue window(HKEY_CURRENT_USER, key, "", "");
    window.SetString(LayoutRectText(r));
    window.Write();
    for (const CLayoutRow* row = pRows; row->id != 0; ++row) {
        if (!ControlRect(pass, row->id, &r)) continue;
        CTRegValue control(HKEY_CURRENT_USER, ControlKey(key, row->id), "", "");
        control.SetString(LayoutRectText(r));
        control.Write();
    }
}

CRect PlaceOnScreen(const CRect& window) {
    const POINT corners[4] = {{window.left, window.top},
                              {window.right - 1, window.top},
                              {window.left, window.bottom - 1},
                              {window.right - 1, window.bottom - 1}};
    for (const POINT& p : corners)
        if (MonitorFromPoint(p, MONITOR_DEFAULTTONULL)) return window;
    MONITORINFO mi;
    if (!GetMonitorInfo(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &mi)) return window;
    const CRect work(mi.rcWork);
    const CPoint centre((work.left + work.right) / 2, (work.top + work.bottom) / 2);
    CRect placed(CPoint(centre.x - window.Width() / 2, centre.y - window.Height() / 2), window.Size());
    if (placed.left < 0) placed.OffsetRect(-placed.left, 0);
    if (placed.top < 0) placed.OffsetRect(0, -placed.top);
    return placed;
}

void EnsureDialogOnScreen(CWnd* pDialog) {
    CRect r;
    pDialog->GetWindowRect(&r);
    const CRect placed = PlaceOnScreen(r);
    if (placed != r) pDialog->MoveWindow(&placed, FALSE);
}

// --- the size grip ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CESGripper, CScrollBar)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CESGripper::Create(CWnd* pParent) {
    CRect client;
    pParent->GetClientRect(&client);
    return CScrollBar::Create(WS_CHILD | WS_VISIBLE | SBS_SIZEBOX | SBS_SIZEBOXBOTTOMRIGHTALIGN | SBS_SIZEGRIP, client,
                              pParent, IDC_GRIPPER);
}

void CESGripper::MoveToCorner() {
    CWnd* parent = GetParent();
    if (!m_hWnd || !parent) return;
    CRect client, grip;
    parent->GetClientRect(&client);
    GetWindowRect(&grip);
    SetWindowPos(nullptr, client.right - grip.Width(), client.bottom - grip.Height(), grip.Width(), grip.Height(),
                 SWP_NOZORDER);
}

void CESGripper::PaintSquares(CDC* pDC, int x, int y) {
    CPen pen(PS_SOLID, 1, kColour);
    CPen* old = pDC->SelectObject(&pen);
    static constexpr POINT kSquares[6] = {{9, 1}, {9, 5}, {5, 5}, {1, 9}, {5, 9}, {9, 9}};
    for (const POINT& p : kSquares) {
        // A 2 x 2 square: two pixels on each of two rows.
        pDC->MoveTo(x + p.x, y + p.y);
        pDC->LineTo(x + p.x + 2, y + p.y);
        pDC->MoveTo(x + p.x, y + p.y + 1);
        pDC->LineTo(x + p.x + 2, y + p.y + 1);
    }
    pDC->SelectObject(old);
}

void CESGripper::OnPaint() {
    CPaintDC dc(this);
    PaintSquares(&dc, 0, 0);
}

BOOL CESGripper::OnEraseBkgnd(CDC*) { return TRUE; }

// --- the resizable dialog -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CResizableDialog, CBCGPDialog)

BEGIN_MESSAGE_MAP(CResizableDialog, CBCGPDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CResizableDialog::OnInitDialog() {
    CLayoutRow* rows = LayoutTable();
    RestoreLayoutRects(this, LayoutKeyName(), rows);
    EnsureDialogOnScreen(this);
    InitLayout(this, rows);
    m_bLayoutReady = true;
    m_grip.Create(this);
    return CBCGPDialog::OnInitDialog();
}

void CResizableDialog::OnSize(UINT nType, int cx, int cy) {
    CBCGPDialog::OnSize(nType, cx, cy);
    if (!m_bLayoutReady || !GetWindow(GW_CHILD)) return;
    if (nType != SIZE_RESTORED && nType != SIZE_MAXIMIZED && nType != SIZE_MAXSHOW) return;
    RunLayout(this, LayoutTable());
    m_grip.MoveToCorner();
}

void CResizableDialog::OnDestroy() {
    if (m_bLayoutReady) SaveLayoutRects(this, LayoutKeyName(), LayoutTable());
    m_bLayoutReady = false;
    CBCGPDialog::OnDestroy();
}
