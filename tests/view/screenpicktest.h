// The screen as a picker sees it on a real display: the view host that reads
// screen pixels and holds the pointer through the display, and a window of
// another client filled with one colour. Include it last, after
// tests/platform/display/xinput.h: the X macros would rename the project's
// names.
#pragma once

#include <X11/Xlib.h>

#include "platform/display/screenpick.h"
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

// A window of another client: an X window filled with one colour.
class CForeignWindow {
public:
    CForeignWindow(int x, int y, int w, int h, unsigned long rgb) : m_dpy(XOpenDisplay(nullptr)) {
        if (!m_dpy) return;
        XSetWindowAttributes a{};
        a.background_pixel = rgb;   // a 24-bit TrueColor screen
        a.override_redirect = True;
        m_win = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
        XMapRaised(m_dpy, m_win);
        XSync(m_dpy, False);
    }
    ~CForeignWindow() {
        if (!m_dpy) return;
        XDestroyWindow(m_dpy, m_win);
        XCloseDisplay(m_dpy);
    }
    CForeignWindow(const CForeignWindow&) = delete;
    CForeignWindow& operator=(const CForeignWindow&) = delete;
    bool Shown() const { return m_dpy != nullptr; }

private:
    Display* m_dpy;
    Window m_win = 0;
};
