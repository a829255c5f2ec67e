// (the document before the X headers the fixture brings)
#include "document/qentxpdoc.h"
#include "tests/view/screeninput.h"

#include <X11/extensions/Xfixes.h>

// The mouse handlers note each event first and then pass it to the current tool, so the fixture's
// helpers can wait on the counters and the last point to learn that real input has arrived.
// ShowView must run before those helpers, since it sets the window and the screen origin they work
// from. ReadServerCursor needs no view and asks the X server directly.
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

// The frame goes straight into the caller's pointer, so it is known even if a later assertion
// fails. A failed assertion only leaves this method.
void ScreenInputTest::ShowView(CQentXPDoc& doc, CFrameWnd*& frame) {
    frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 900, 740)));
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CInputView);
    ctx.m_pCurrentDoc = &doc;
    view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
    ASSERT_NE(view, nullptr);
    view->ShowWindow(SW_SHOW);
    // The client area 800 x 600 beside the view's scroll bars.
    view->MoveWindow(0, 0, 800 + GetSystemMetrics(SM_CXVSCROLL), 600 + GetSystemMetrics(SM_CYHSCROLL), TRUE);
    view->OnActivateView(TRUE, view, nullptr);
    view->m_bFirstPaint = 0;
    view->RedrawNow();
    MorvalenDisplayPump(800);
    native = MorvalenDisplayWindow(view->m_hWnd);
    ASSERT_NE(native, nullptr);
    // Read once, so moving the frame later would make the pointer and screenshot positions wrong.
    origin = native->GetScreenPosition();
}

bool ReadServerCursor(ServerCursor* out) {
    Display* d = xinput::Connection();
    int event = 0, error = 0;
    if (!d || !XFixesQueryExtension(d, &event, &error)) return false;
    XFixesCursorImage* img = XFixesGetCursorImage(d);
    if (!img) return false;
    out->width = img->width;
    out->height = img->height;
    out->xhot = img->xhot;
    out->yhot = img->yhot;
    // XFixes gives one unsigned long per pixel, so values are converted one by one.
    out->px.assign(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
    XFree(img);
    return true;
}
