// A document shown in a real view on a display: the frame and its view made
// as the document template makes them, the view painted once, and its client
// area read back from the screen. Include this header last: it brings the X
// headers, whose macros would rename the project's names.
#pragma once

#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include "document/qentxpdoc.h"
#include "platform/display/display.h"
#include "tests/platform/display/displaytest.h"
#include "view/qentxpview.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

// One notch of the wheel: button 4 turns it forward, 5 backward.
inline void WheelAt(int x, int y, bool forward) {
    Display* d = xinput::Connection();
    if (!d) return;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, forward ? 4 : 5, True, CurrentTime);
    XTestFakeButtonEvent(d, forward ? 4 : 5, False, CurrentTime);
    XSync(d, False);
}

class DocViewOnScreen : public DisplayTest {
protected:
    // Shows the (opened) document in a frame titled so and waits for the
    // view's first paint.
    void ShowDocument(const char* title) {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
        frame->RecalcLayout();
        view->ShowWindow(SW_SHOW);
        view->OnInitialUpdate();
        view->OnActivateView(TRUE, view, nullptr);
        frame->ShowWindow(SW_SHOW);
        MorvalenDisplayPump(1500);
        native = MorvalenDisplayWindow(view->m_hWnd);
        ASSERT_NE(native, nullptr);
        ASSERT_NE(view->m_pGraph, nullptr) << "the view never painted";
    }
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
    }
    // The view's client area on the screen (screen coordinates).
    screenshot::Shot Grab() {
        screenshot::Shot shot;
        const wxPoint o = native->GetScreenPosition();
        CRect client;
        view->GetClientRect(&client);
        EXPECT_TRUE(screenshot::Grab(wxRect(o.x, o.y, client.Width(), client.Height()), &shot));
        return shot;
    }

    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    wxWindow* native = nullptr;
};
