// A window of another client on the display, filled with one colour: what a
// picker reads outside the program. Include it after the project's headers:
// the X macros would rename the project's names.
#pragma once

#include <X11/Xlib.h>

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
