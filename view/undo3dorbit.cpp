/*
 * Captures a drawing's 3D camera and model extents when a record is built and writes them back
 * when it is undone. A constructor that gets a usable camera leaves a private copy that names its
 * host drawing; without that copy Restore does nothing. Restore puts back the extents and then the
 * camera. On its full path it next hands the camera to the orbit tool that still uses the
 * remembered state, or else creates the device anew, and then refreshes the one view or the whole
 * document.
 */
#include "view/undo3dorbit.h"

#include "afxwin.h"
#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/orbittool.h"

void CopyCamera(const CDDViewState& from, CDDViewState& to) {
    to.m_Position = from.m_Position;
    to.m_Target = from.m_Target;
    to.m_Up = from.m_Up;
    to.m_dFieldWidth = from.m_dFieldWidth;
    to.m_dFieldHeight = from.m_dFieldHeight;
    to.m_bPerspective = from.m_bPerspective;
    to.m_nRenderMode = from.m_nRenderMode;
    to.m_dTwist = from.m_dTwist;
}

CUndo3DOrbit::CUndo3DOrbit(CTDwg* dwg, CQentXPView* view) : m_pView(view) {
    if (!dwg) return;
    m_pState = std::make_unique<CDDViewState>(dwg, FALSE);
    // Only a camera read from a view is worth putting back; the device's
    // view itself may be gone by the time of the undo.
    if (!m_pState->m_pView) {
        m_pState.reset();
        return;
    }
    m_pState->m_pView = nullptr;
    m_extents = dwg->GetLayoutExtents(0);
    m_bHasExtents = TRUE;
}

CUndo3DOrbit::CUndo3DOrbit(CQentXPView* view, CDDViewState* state) : m_pView(view), m_pRemembered(state) {
    if (!state || !state->m_pHost) return;
    // The null drawing gives a state to fill by hand: CopyCamera brings the camera fields only, so
    // the host, which Restore requires, is set separately.
    m_pState = std::make_unique<CDDViewState>(nullptr, FALSE);
    CopyCamera(*state, *m_pState);
    m_pState->m_pHost = state->m_pHost;
    m_extents = state->m_pHost->GetLayoutExtents(0);
    m_bHasExtents = TRUE;
}

CUndo3DOrbit::~CUndo3DOrbit() = default;

CQentXPView* CUndo3DOrbit::LiveView() const {
    auto* doc = dynamic_cast<CQentXPDoc*>(m_pOwner);
    if (!m_pView || !doc) return nullptr;
    // The stored pointer is only compared with the document's views, so a view closed since the
    // record was made gives null instead of a stale pointer.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (doc->GetNextView(pos) == m_pView) return m_pView;
    return nullptr;
}

void CUndo3DOrbit::Restore() {
    if (!m_pState || !m_pState->m_pHost) return;
    CTDwg* dwg = m_pState->m_pHost;
    // A drawing closed since has nothing to put back.
    auto* doc = dynamic_cast<CQentXPDoc*>(m_pOwner);
    if (doc && doc->m_pDwg != static_cast<CObject*>(dwg)) return;
    // The extents first: writing the camera then sets the viewport's own
    // fields over what the extents set there.
    if (m_bHasExtents) {
        // Passing a copy keeps the captured extents unchanged by the call.
        C3DRect box = m_extents;
        dwg->AddToExtents(box, FALSE);
    }
    m_pState->SetToActiveViewport(FALSE);
    CQentXPView* view = LiveView();
    if (dwg->GetLayoutIndex(CString()) != 0) {
        if (view) view->m_mapPageRects.erase(0);
        dwg->ResetViews(0);
        if (!view && m_pOwner) m_pOwner->UpdateAllViews();
        return;
    }
    auto* orbit = view ? dynamic_cast<C3DOrbitTool*>(view->GetTool()) : nullptr;
    if (orbit && m_pRemembered && orbit->GetViewState() == m_pRemembered) {
        orbit->RestoreCamera(*m_pState);
    } else {
        dwg->CreateDevice(0, FALSE);
        dwg->ResetViews(0);
    }
    if (!view) {
        if (m_pOwner) m_pOwner->UpdateAllViews();
        return;
    }
    view->GetDocumentExtent(TRUE);
    view->UpdateScrollBars(FALSE);
    if (view->m_hWnd) view->RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}
