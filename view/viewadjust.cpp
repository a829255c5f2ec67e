// The view's commands of the adjustment tools: the rotation and calibration
// runs, the paste tool's transparency and the calibration boxes' lengths.
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"
#include "view/tools/pastetool.h"
#include "view/tools/rasadjust.h"

void CQentXPView::OnStartRotation() { StartRotation(this); }

void CQentXPView::OnStartCalibration() {
    auto* tool = dynamic_cast<CRasCallibrate*>(m_pTool);
    if (!tool) return;
    CWaitCursor wait;
    tool->RunCalibration(this);
    SetTool(0);
    if (CQentXPDoc* doc = GetDocument()) doc->CDocument::UpdateAllViews(nullptr);
}

void CQentXPView::OnPasteTransparent() {
    if (auto* paste = dynamic_cast<CEditPasteTool*>(m_pTool)) {
        paste->ToggleTransparent();
        if (m_hWnd) Invalidate(FALSE);
    }
}

void CQentXPView::OnFirstArmLength() {
    if (auto* tool = dynamic_cast<CRasCallibrate*>(m_pTool)) tool->ReadLength(0);
}

void CQentXPView::OnSecondArmLength() {
    if (auto* tool = dynamic_cast<CRasCallibrate*>(m_pTool)) tool->ReadLength(1);
}
