// The screen as a picker sees it on a real display: the view host that reads
// screen pixels and holds the pointer through the display, and a window of
// another client filled with one colour (foreignwindow.h). Include it last, after
// tests/platform/display/xinput.h: the X macros would rename the project's
// names.
#pragma once

#include "platform/display/screenpick.h"
#include "tests/platform/display/foreignwindow.h"
#include "tests/view/viewtest.h"

// The host the program gives the view: the screen is read and the pointer
// held through the display.
class CScreenHost : public CTestViewHost {
public:
    BOOL GetScreenPixel(const POINT& screen, COLORREF& colour) override {
        return MorvalenScreenPixel(screen, &colour) ? TRUE : FALSE;
    }
    void HoldPointer(CWnd* window, BOOL hold) override {
        if (hold)
            MorvalenHoldPointer(window->m_hWnd);
        else if (MorvalenPointerHolder() == window->m_hWnd)
            MorvalenReleasePointer();
    }
};
