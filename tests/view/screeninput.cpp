#include "tests/view/screeninput.h"

IMPLEMENT_DYNCREATE(CInputView, CQentXPView)
BEGIN_MESSAGE_MAP(CInputView, CQentXPView)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void CInputView::OnLButtonDown(UINT flags, CPoint p) {
    ++m_nDowns;
    if (!m_pTool->OnLButtonDown(this, p.x, p.y, flags)) SetTool(m_nPrevTool);
}

void CInputView::OnLButtonUp(UINT flags, CPoint p) {
    ++m_nUps;
    if (!m_pTool->OnLButtonUp(this, p.x, p.y, flags)) SetTool(m_nPrevTool);
}

void CInputView::OnMouseMove(UINT flags, CPoint p) {
    m_ptLast = p;
    m_pTool->OnMouseMove(this, p.x, p.y, flags);
}

BOOL CInputView::OnSetCursor(CWnd*, UINT, UINT) {
    m_pTool->SetToolCursor();
    return TRUE;
}
