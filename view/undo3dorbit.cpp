#include "view/undo3dorbit.h"

#include "afxwin.h"
#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"
#include "vector/vglobals.h"

CUndo3DOrbit::CUndo3DOrbit(CTDwg* dwg) {
    if (!dwg) return;
    m_pState = std::make_unique<CDDViewState>(dwg, FALSE);
    // Only a camera read from a view is worth putting back; the device's
    // view itself may be gone by the time of the undo.
    if (!m_pState->m_pView) m_pState.reset();
    else m_pState->m_pView = nullptr;
}

CUndo3DOrbit::~CUndo3DOrbit() = default;

void CUndo3DOrbit::Restore() {
    if (!m_pState || !m_pState->m_pHost) return;
    m_pState->SetToActiveViewport(FALSE);
    m_pState->m_pHost->ResetViews(-1, FALSE);
    if (m_pOwner) m_pOwner->UpdateAllViews();
}
