// The view's input: mouse buttons, moves and the wheel go to the current tool
// first; what the tool leaves is handled here (right-button panning, wheel
// zoom and page turning, keys, scroll bars, the hover highlight and its tip,
// the main frame's read-outs, the timers).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "document/qentxpdoc.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/tracesettings.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

namespace {

// The raster selection tool, whose own read-out replaces the coordinates.
constexpr int kToolRasterSelection = 7;
// The size message of another window's maximising.
constexpr UINT kSizeMaxHide = 4;
// Mouse moves a balloon tip survives.
constexpr int kTipMoves = 5;
// A right-button drag pans once it moved more than this many pixels.
constexpr int kPanSlop = 3;
// The hover highlight ends when the cursor moves more than this far.
constexpr int kHoverSlop = 4;
// The margin of an entity's bounds in hit tests and repaints.
constexpr int kHoverMargin = 5;

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

CRect EntityBounds(CEntity* e, int margin) {
    RECT r{};
    e->GetBoundRect(&r, margin);
    return CRect(r);
}

}  // namespace

// --- buttons ----------------------------------------------------------------------------

void CQentXPView::EndHover() {
    if (!m_pHoverEntity) return;
    g_bHoverHighlight = 0;
    m_pHoverEntity->SetSelected(0);
    // The bounds are read while the pointer is still set; it is cleared before OnUpdate, so the
    // repaint already sees no hovered entity.
    CWorldRectHint hint(EntityBounds(m_pHoverEntity, kHoverMargin));
    m_pHoverEntity = nullptr;
    OnUpdate(nullptr, 0, &hint);
}

// A button handler of the tool that returns FALSE gives up its turn, and the view goes back to
// m_nPrevTool. The hover highlight ends first, so that the tool does not meet an entity selected
// only by hovering.
void CQentXPView::OnLButtonDown(UINT nFlags, CPoint point) {
    EndHover();
    if (!m_pTool->OnLButtonDown(this, point.x, point.y, nFlags)) SetTool(m_nPrevTool);
}

void CQentXPView::OnLButtonUp(UINT nFlags, CPoint point) {
    if (!m_pTool->OnLButtonUp(this, point.x, point.y, nFlags)) SetTool(m_nPrevTool);
}

void CQentXPView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (!m_pTool->OnLButtonDblClk(this, point.x, point.y, nFlags)) SetTool(m_nPrevTool);
}

void CQentXPView::OnRButtonDown(UINT nFlags, CPoint point) {
    if (m_pTool->OnRButtonDown(this, point.x, point.y, nFlags)) return;
    // With the capture, the moves and the release still arrive when the cursor leaves the window.
    if (m_hWnd) SetCapture();
    m_ptPan = point;
    // 0 means no pan, 1 a press that has not yet moved past kPanSlop, 2 a pan under way.
    m_nPanState = 1;
}

void CQentXPView::OnRButtonUp(UINT nFlags, CPoint point) {
    if (m_nPanState != 0) {
        ::ReleaseCapture();
        m_pTool->SetToolCursor();
        // A plain click goes from 1 to 0 and on to the default handling below. A pan goes from 2
        // to 1, is reset to 0 and stops here, so no context menu follows a drag.
        if (--m_nPanState != 0) {
            m_nPanState = 0;   // the end of a pan
            return;
        }
    }
    // The default handling of this message generates WM_CONTEXTMENU. Releases whose press the tool
    // had taken (state 0) get here too.
    DefWindowProc(WM_RBUTTONUP, nFlags, MAKELPARAM(point.x, point.y));
}

BOOL CQentXPView::OnFrameRButtonUp(const MSG& msg) {
    // A running pan is left as it is, capture included, and still needs OnRButtonUp to end it. A
    // press that never became a pan is cancelled below before the menu opens.
    if (m_nPanState >= 2) return FALSE;
    if (m_nPanState != 0) {
        ::ReleaseCapture();
        m_nPanState = 0;
        m_pTool->SetToolCursor();
    }
    CPoint screen(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
    if (m_hWnd) ClientToScreen(&screen);
    GetViewHost().ShowContextMenu(this, screen);
    return TRUE;
}

// --- mouse moves ------------------------------------------------------------------------

void CQentXPView::OnMouseMove(UINT nFlags, CPoint point) {
    // 1. The active document and the keys.
    CQentXPDoc* doc = GetDocument();
    if (doc) g_pActiveDoc = doc;
    m_nLastMouseFlags = nFlags;
    // 2. A balloon tip takes the next moves, and goes with the one after.
    if (m_pBalloonTip) {
        // The count is tested before it drops: set to 5, it lets five moves return here, and the
        // sixth finds 0 and deletes the tip. Until then neither panning nor the tool sees the
        // moves.
        if (m_nTipMoves-- > 0) return;
        delete m_pBalloonTip;
        m_pBalloonTip = nullptr;
    }
    // 3. Nothing to do before the first paint.
    if (!m_pGraph) return;
    // 4. The hover highlight ends when the cursor leaves its entity.
    if (m_pHoverEntity && (std::abs(point.x - m_ptHoverAnchor.x) > kHoverSlop ||
                           std::abs(point.y - m_ptHoverAnchor.y) > kHoverSlop)) {
        // Reached only beyond kHoverSlop from the anchor, which spares the hit test on small
        // moves. The highlight stays while the point is within the bounds and HitTest does not
        // answer 0xFFFFFFFF, its miss value.
        const CPoint w = m_pGraph->DeviceToWorld(point.x, point.y);
        if (!EntityBounds(m_pHoverEntity, kHoverMargin).PtInRect(w) ||
            m_pHoverEntity->HitTest(w.x, w.y, GetViewHost().GetAperture(), m_pGraph) == 0xFFFFFFFFu)
            EndHover();
    }
    // 5. The main frame's read-outs, for its active view.
    IViewHost& host = GetViewHost();
    CQentXPView* active = this;
    // Without a reported active view this one stands in. An active view of another class makes the
    // pointer null, and the read-outs are skipped.
    if (CView* shown = host.GetActiveView()) active = dynamic_cast<CQentXPView*>(shown);
    if (active && active->m_pGraph) {
        CQentXPDoc* activeDoc = active->GetDocument();
        if (active->m_pTool->GetToolId() != kToolRasterSelection) {
            CPoint p = point;
            // The point is in this view's client coordinates. It goes through the screen into the
            // active view's, whose own graph then maps it.
            if (active != this && m_hWnd && active->m_hWnd) {
                ClientToScreen(&p);
                active->ScreenToClient(&p);
            }
            host.SetCoordinates(active, active->m_pGraph->DeviceToWorld(p.x, p.y));
        }
        if (activeDoc && activeDoc->m_pVdb) {
            CQZVdb* vdb = activeDoc->m_pVdb;
            CLayer* layer = vdb->GetLayer(vdb->m_nCurLayer);
            host.SetCurrentLayer(layer ? layer->GetName() : CString());
            const COLORREF colour = vdb->GetCurrentColor(FALSE);
            // The value -1 means "by layer": the layer's colour is shown with the mark, or 0 when
            // there is no layer.
            if (colour == static_cast<COLORREF>(-1)) host.SetCurrentColor(layer ? layer->GetColor() : 0, TRUE);
            else host.SetCurrentColor(colour, FALSE);
        }
        if (activeDoc && activeDoc->m_pVSettings) host.SetCurrentSetting(activeDoc->m_pVSettings->name);
    }
    // 6. Right-button panning.
    if (m_nPanState == 2 ||
        (m_nPanState == 1 && (std::abs(point.x - m_ptPan.x) > kPanSlop || std::abs(point.y - m_ptPan.y) > kPanSlop))) {
        // The tool's feedback comes off before the picture moves and goes back on after the
        // redraw, so it is drawn for the new position.
        m_pTool->HideFeedback(this);
        // Both points are mapped before the rectangle moves. Shifting by from minus to keeps the
        // grabbed point under the cursor: grabbed at world x 1000 with the cursor now at 1200, the
        // rectangle moves by -200.
        const CPoint from = m_pGraph->DeviceToWorld(m_ptPan.x, m_ptPan.y);
        const CPoint to = m_pGraph->DeviceToWorld(point.x, point.y);
        m_rcVisible.OffsetRect(ClampInt(static_cast<long long>(from.x) - to.x),
                               ClampInt(static_cast<long long>(from.y) - to.y));
        UpdateScrollBars(FALSE);
        RedrawNow();
        m_pTool->ShowFeedback(this);
        // The anchor follows the cursor, so the next move adds only its own distance. State 2 also
        // ends the slop test for the rest of the drag.
        m_ptPan = point;
        m_nPanState = 2;
    } else if (m_nPanState == 1) {
        return;   // an armed pan that has not moved far enough
    } else {
        // 7. The tool.
        CQentXPView* target = active ? active : this;
        if (!target->m_pTool->OnMouseMove(target, point.x, point.y, nFlags)) target->SetTool(m_nPrevTool);
    }
    // 8. The hover timer starts again.
    if (!m_pBalloonTip && m_hWnd) {
        // Setting a timer again under the same id restarts it, so OnHoverTimer runs only once the
        // mouse has been still for 200 ms, and m_ptHover is where it rested.
        SetTimer(kTimerHover, 200);
        m_ptHover = point;
    }
}

void CQentXPView::OnHoverTimer() {
    // The timer would repeat; killing it makes one hover per rest. The next mouse move arms it
    // again.
    if (m_hWnd) KillTimer(kTimerHover);
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb || !m_pGraph) return;
    CRect client;
    GetClientRect(&client);
    CQZVdb* vdb = doc->m_pVdb;
    const BOOL noSelection = !vdb->GetSelection() || vdb->GetSelection()->GetCount() == 0;
    // Hovering is limited to the arrow tool with no glass region and an empty selection, and the
    // resting point must still be inside the client area.
    if (!client.PtInRect(m_ptHover) || !noSelection || m_pTool->GetToolId() != kToolVecArrow || m_pTool->m_pGlassRgn)
        return;
    const CPoint w = m_pGraph->DeviceToWorld(m_ptHover.x, m_ptHover.y);
    IViewHost& host = GetViewHost();
    // The returned set is owned here and freed on return. When several entities are hit, the first
    // in the set is taken.
    std::unique_ptr<CEntitySet> hits(vdb->HitTest(w.x, w.y, host.GetAperture(), m_pGraph, 0));
    CEntity* found = nullptr;
    if (hits && hits->GetHeadPosition()) found = hits->GetEntity(hits->GetHeadPosition());
    if (!found) return;
    if (m_pHoverEntity && m_pHoverEntity != found) EndHover();
    // Both count as on unless the host has a value for them.
    int autoMark = 1, objectInfo = 1;
    host.GetSetting("AutoMark", autoMark);
    host.GetSetting("ObjectInfo", objectInfo);
    // An entity that is already selected is not taken over, because EndHover would later deselect
    // it. One still marked from the last hover is skipped too and keeps its anchor.
    if (!found->IsSelected() && autoMark) {
        m_pHoverEntity = found;
        g_bHoverHighlight = 1;
        found->SetSelected(1);
        CWorldRectHint hint(EntityBounds(found, kHoverMargin));
        OnUpdate(nullptr, 0, &hint);
        m_ptHoverAnchor = m_ptHover;
    }
    if (objectInfo) {
        CString text, title;
        double* scale = doc->GetPageScale();
        found->GetDescription(text, scale ? *scale : 1.0);
        if (!host.LoadString(kIdsObjectInformation, title)) title = "Object information";
        ShowBalloonTip(text, TRUE, title, TRUE, static_cast<COLORREF>(-1), static_cast<COLORREF>(-1));
    }
}

void CQentXPView::ShowBalloonTip(const CString& text, BOOL textFlag, const CString& title, BOOL titleFlag,
                                 COLORREF text1, COLORREF text2) {
    if (m_hWnd) KillTimer(kTimerHover);
    // The old tip is deleted before the host is asked for a new one. If the host returns null no
    // tip is up, and the move count has no effect.
    delete m_pBalloonTip;
    m_pBalloonTip = GetViewHost().ShowBalloonTip(this, text, textFlag, title, titleFlag, text1, text2);
    m_nTipMoves = kTipMoves;
}

// --- the wheel --------------------------------------------------------------------------

BOOL CQentXPView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    // Queued scroll messages are not removed: they are handled as they come
    // (the framework's filtered PeekMessage would loop).
    if (m_pTool->OnMouseWheel(this, zDelta, pt.x, pt.y, nFlags)) return TRUE;
    // Small deltas are swallowed; a standard wheel notch is 120.
    if (std::abs(static_cast<int>(zDelta)) <= 20 || !m_pGraph) return TRUE;
    if (m_bPageWheel) {
        PageWheel(zDelta > 0);
        return TRUE;
    }
    CPoint client = pt;
    if (m_hWnd) ScreenToClient(&client);
    const CPoint w0 = m_pGraph->DeviceToWorld(client.x, client.y);
    // InflateRect applies the tenth on both sides. A width of 1000 becomes 800 when zooming in (dx
    // = -100) and 1200 when zooming out. The steps are not exact opposites: 800 zoomed out again
    // gives 960.
    const double f = zDelta > 0 ? -0.1 : 0.1;
    const long long dx = static_cast<long long>(m_rcVisible.Width() * f);
    const long long dy = static_cast<long long>(m_rcVisible.Height() * f);
    const long long width = static_cast<long long>(m_rcVisible.Width()) + 2 * dx;
    const long long height = static_cast<long long>(m_rcVisible.Height()) + 2 * dy;
    const CRect ext = m_rcDocExtent.IsRectEmpty() ? GetDocumentExtent(TRUE) : m_rcDocExtent;
    // The limit is kMaxZoomOut times the longer side of the extent, capped at kMaxVisibleSize; the
    // 1 keeps it above zero for an empty extent. Only zooming out is tested, so zooming in works
    // from any size.
    const long long largest =
        std::min<long long>(kMaxVisibleSize, kMaxZoomOut * std::max<long long>({ext.Width(), ext.Height(), 1}));
    if (zDelta < 0 && (width > largest || height > largest)) return TRUE;   // zoomed out as far as it goes
    m_pTool->HideFeedback(this);
    m_rcVisible.InflateRect(static_cast<int>(dx), static_cast<int>(dy));
    UpdateScrollBars(FALSE);
    // Mapped again after UpdateScrollBars, since this step relies on the graph using the new
    // rectangle. The shift brings the old world point back under the cursor: 500 before and 520
    // now moves the rectangle by -20.
    const CPoint w1 = m_pGraph->DeviceToWorld(client.x, client.y);
    m_rcVisible.OffsetRect(w0.x - w1.x, w0.y - w1.y);
    UpdateScrollBars(FALSE);
    RedrawNow();
    m_pTool->ShowFeedback(this);
    return TRUE;
}

// Scrolls by lines until the visible rectangle reaches past the page's edge, and then turns the
// page. Scroll allows positions beyond the extent, which is what lets the edge tests come true. On
// the first or last page the wheel does nothing more past that edge.
void CQentXPView::PageWheel(BOOL forward) {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    if (forward) {
        if (m_rcVisible.top < m_rcDocExtent.top) {
            if (doc->m_nCurPage > 0) doc->SetPage(doc->m_nCurPage - 1, this, TRUE, 1);
            return;
        }
        Scroll(FALSE, SB_LINEUP);
    } else {
        if (m_rcVisible.bottom > m_rcDocExtent.bottom) {
            if (doc->m_nCurPage < doc->m_nPageCount - 1) doc->SetPage(doc->m_nCurPage + 1, this, TRUE, 0);
            return;
        }
        Scroll(FALSE, SB_LINEDOWN);
    }
}

// --- keys and the cursor ----------------------------------------------------------------

void CQentXPView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CQentXPDoc* doc = GetDocument();
    // GetKeyState is negative while the key is down, so these letters run commands only without
    // Ctrl, and Ctrl+S or Ctrl+P is not mistaken for them.
    if (doc && doc->m_nKind != 0 && ::GetKeyState(VK_CONTROL) >= 0) {
        IViewHost& host = GetViewHost();
        if (nChar == 'Z' && m_pTool->GetState() != 0) host.RunFrameCommand(kCmdLookingGlass);
        else if (nChar == 'S') host.RunFrameCommand(kCmdSnap);
        else if (nChar == 'P') host.RunFrameCommand(kCmdPolyline);
    }
    DefWindowProc(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
}

BOOL CQentXPView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    // GetFocus is null when the focus belongs to another thread's window; the base class then
    // chooses the cursor. TRUE ends the message, so the tool's cursor is not replaced.
    if (nHitTest == HTCLIENT && ::GetFocus()) {
        CWnd* focus = CWnd::GetFocus();
        if (pWnd && (pWnd == this || IsChild(pWnd)) && focus) {
            m_pTool->SetToolCursor();
            return TRUE;
        }
    }
    return CView::OnSetCursor(pWnd, nHitTest, message);
}

void CQentXPView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // Minimising reports a size of 0 by 0, and the two extra types tell of another window's
    // change. In these cases the tool and the scroll bars stay as they are.
    if (m_rcVisible.IsRectEmpty() || cx == 0 || cy == 0 || nType == SIZE_MAXSHOW || nType == kSizeMaxHide) return;
    if (m_pTool->GetToolId() == kToolEditPaste) SetTool(kToolPlain);
    UpdateScrollBars(FALSE);
}

// --- scroll bars ------------------------------------------------------------------------

void CQentXPView::OnHScroll(UINT nSBCode, UINT, CScrollBar*) { Scroll(TRUE, nSBCode); }
void CQentXPView::OnVScroll(UINT nSBCode, UINT, CScrollBar*) { Scroll(FALSE, nSBCode); }

// Turns a scroll code into a bar position, limits it, and moves the visible rectangle by the
// matching distance in whole pixels. The scroll bar messages and PageWheel both come through here.
// Positions count in kScrollUnit world units.
void CQentXPView::Scroll(BOOL horizontal, UINT code) {
    if (!m_pGraph || !m_hWnd) return;
    m_pTool->HideFeedback(this);
    // The position: the tab strip carries the horizontal one when there is one.
    CWnd* owner = this;
    if (horizontal && m_pTabStrip && m_pTabStrip->GetScrollWnd()) owner = m_pTabStrip->GetScrollWnd();
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    owner->GetScrollInfo(bar, &si);
    const long long c = si.nPos;
    const long long v = horizontal ? m_rcVisible.Width() : m_rcVisible.Height();
    // A line is a twentieth of the visible size, at least 1 so that a deep zoom still scrolls.
    // With 1000 scroll units visible, a line is 50 and a page 500 across or 250 down.
    const long long step = std::max<long long>(1, (v / kScrollUnit) / 20);
    long long pos = c;
    switch (code) {
    case SB_LINEUP: pos = c - step; break;
    case SB_LINEDOWN: pos = c + step; break;
    case SB_PAGEUP: pos = c - (horizontal ? 10 : 5) * step; break;
    case SB_PAGEDOWN: pos = c + (horizontal ? 10 : 5) * step; break;
    // Read from SCROLLINFO because the scroll message itself carries only 16 bits of the position.
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    // This exit has to restore the feedback hidden at the top.
    case SB_ENDSCROLL: m_pTool->ShowFeedback(this); return;
    default: break;
    }
    const long long a = horizontal ? m_rcDocExtent.left : m_rcDocExtent.top;
    const long long b = horizontal ? m_rcDocExtent.right : m_rcDocExtent.bottom;
    // Allows one extent of overshoot at either end. In scroll units, an extent of 0 to 1000 with
    // 400 visible gives -1000 to 1600, where the visible end reaches 2000.
    const long long lo = (2 * a - b) / kScrollUnit, hi = (2 * b - a - v) / kScrollUnit;
    // With more than three times the extent visible, hi falls below lo; std::clamp needs ordered
    // bounds, hence min and max.
    pos = std::clamp(pos, std::min(lo, hi), std::max(lo, hi));
    const long long from = c * kScrollUnit, to = pos * kScrollUnit;
    const CPoint d0 = horizontal ? m_pGraph->WorldToDevice(ClampInt(from), 0) : m_pGraph->WorldToDevice(0, ClampInt(from));
    const CPoint d1 = horizontal ? m_pGraph->WorldToDevice(ClampInt(to), 0) : m_pGraph->WorldToDevice(0, ClampInt(to));
    const int device0 = horizontal ? d0.x : d0.y, device1 = horizontal ? d1.x : d1.y;
    // A move too small to change the device pixel is dropped, and no redraw is spent on it.
    if (device0 != device1) {
        // The distance is measured back from the two device positions, so that the rectangle moves
        // by whole pixels. At 10 world units to a pixel, a wish for 26 becomes 20 or 30.
        const long long moved =
            horizontal ? static_cast<long long>(m_pGraph->DeviceToWorld(device1, 0).x) - m_pGraph->DeviceToWorld(device0, 0).x
                       : static_cast<long long>(m_pGraph->DeviceToWorld(0, device1).y) - m_pGraph->DeviceToWorld(0, device0).y;
        if (horizontal) m_rcVisible.OffsetRect(ClampInt(moved), 0);
        else m_rcVisible.OffsetRect(0, ClampInt(moved));
        UpdateScrollBars(FALSE);
        RedrawNow();
    }
    m_pTool->ShowFeedback(this);
}

// --- timers -----------------------------------------------------------------------------

void CQentXPView::OnTimer(UINT_PTR nIDEvent) {
    switch (nIDEvent) {
    case kTimerStart:
        // Fires once and hands over to the repeating idle timer.
        KillTimer(kTimerStart);
        SetTimer(kTimerIdle, 20);
        break;
    case kTimerIdle: break;   // its messages keep the idle processing running
    case kTimerAfterPrint:
        KillTimer(kTimerAfterPrint);
        // Without SWP_NOZORDER the null window means the top of the Z order, so this raises the
        // view without moving or resizing it.
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // The strip's scroll window lies outside the view, so invalidating the view alone would
        // not repaint it.
        if (m_pTabStrip && m_pTabStrip->GetScrollWnd()) m_pTabStrip->GetScrollWnd()->Invalidate();
        Invalidate(TRUE);
        break;
    case kTimerHover: OnHoverTimer(); break;
    default: CView::OnTimer(nIDEvent); break;
    }
}
