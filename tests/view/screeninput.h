// What the view's display tests share: a view that hands its left button,
// mouse moves and cursor to its tool as the view's input handlers do (a
// FALSE answer returns to the previous tool) and counts what it was given,
// and a fixture that drives real pointer input through the X server and
// reads the view back from the screen. Include this header last: it brings
// the X headers, whose macros would rename the project's names.
#pragma once

#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/display/display.h"
#include "tests/platform/display/displaytest.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

class CQentXPDoc;

class CInputView : public CQentXPView {
    DECLARE_DYNCREATE(CInputView)
public:
    CPoint m_ptLast{-1, -1};
    int m_nDowns = 0, m_nUps = 0;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT);
    DECLARE_MESSAGE_MAP()
};

class ScreenInputTest : public DisplayTest {
protected:
    using Shot = screenshot::Shot;

    // The view on the screen once it stays the same between two looks.
    Shot Screen() {
        Shot last, now;
        EXPECT_TRUE(screenshot::Grab(wxRect(origin.x, origin.y, 800, 600), &last));
        for (int i = 0; i < 40; ++i) {
            MorvalenDisplayPump(40);
            EXPECT_TRUE(screenshot::Grab(wxRect(origin.x, origin.y, 800, 600), &now));
            if (now.px == last.px) break;
            last = now;
        }
        return now;
    }
    // Pumps until done() or 5 s have passed.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 250 && !done(); ++i) MorvalenDisplayPump(20);
        MorvalenDisplayPump(50);
        return done();
    }
    // Pointer moves and the left button, in the view's client coordinates;
    // each waits until the view has the event.
    void MoveTo(CPoint p) {
        xinput::MoveTo(origin.x + p.x, origin.y + p.y);
        ASSERT_TRUE(WaitFor([&] { return Input()->m_ptLast == p; })) << p.x << ", " << p.y;
    }
    void Button(bool down) {
        const int before = down ? Input()->m_nDowns : Input()->m_nUps;
        XTestFakeButtonEvent(xinput::Connection(), 1, down ? True : False, CurrentTime);
        XSync(xinput::Connection(), False);
        ASSERT_TRUE(WaitFor([&] { return (down ? Input()->m_nDowns : Input()->m_nUps) > before; }));
    }
    CInputView* Input() const { return static_cast<CInputView*>(view); }
    // The document in an 800 x 600 view (a CInputView) of a new frame shown
    // at (60, 60), painted once; view, native and origin are set.
    void ShowView(CQentXPDoc& doc, CFrameWnd*& frame);
    // The pixels where two shots differ, in client coordinates.
    static std::vector<CPoint> Differences(const Shot& a, const Shot& b) {
        std::vector<CPoint> out;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x)
                if (a.px[static_cast<size_t>(y) * a.w + x] != b.px[static_cast<size_t>(y) * b.w + x])
                    out.emplace_back(x, y);
        return out;
    }

    CQentXPView* view = nullptr;
    wxWindow* native = nullptr;
    wxPoint origin;
};

// The X server's current cursor: its size, hot spot and pixels (0xAARRGGBB).
struct ServerCursor {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<uint32_t> px;
};
// FALSE when the server cannot tell (no XFIXES extension).
bool ReadServerCursor(ServerCursor* out);
