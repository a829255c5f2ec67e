// Real input for the tests that run real windows under a display: pointer
// moves, clicks, key presses and typed text sent through the X server's test
// extension, so that they reach the toolkit exactly as a user's would.
// Positions are screen coordinates. Every call waits until the server has
// taken the events; the toolkit sees them when its loop runs next.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace xinput {

inline Display* Connection() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

inline bool Available() {
    int event = 0, error = 0, major = 0, minor = 0;
    return Connection() && XTestQueryExtension(Connection(), &event, &error, &major, &minor);
}

inline void MoveTo(int x, int y) {
    if (Display* d = Connection()) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
    }
}

// Button 1 down and up at (x, y); delayMs holds the events back in the server
// (the toolkit may be inside a nested loop by then).
inline void Click(int x, int y, unsigned long delayMs = 0) {
    if (Display* d = Connection()) {
        XTestFakeMotionEvent(d, -1, x, y, delayMs);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        if (delayMs) XFlush(d);
        else XSync(d, False);
    }
}

// One key down and up, with Shift held when asked; delayMs as for Click.
inline void Key(KeySym sym, bool shift = false, unsigned long delayMs = 0) {
    Display* d = Connection();
    if (!d) return;
    KeyCode code = XKeysymToKeycode(d, sym);
    KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (!code) return;
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, delayMs);
    XTestFakeKeyEvent(d, code, True, shift ? CurrentTime : delayMs);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    if (delayMs) XFlush(d);
    else XSync(d, False);
}

// Types printable ASCII text key by key (upper-case letters and the shifted
// signs with Shift).
inline void Type(const std::string& text) {
    Display* d = Connection();
    if (!d) return;
    for (char c : text) {
        KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        KeyCode code = XKeysymToKeycode(d, sym);
        // The key that gives the sign at the second level of the keyboard map needs Shift.
        bool shift = code && XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        Key(sym, shift);
    }
}

// Whether a top-level window with this title is shown (a native message box).
inline bool TopLevelShown(const std::string& title) {
    Display* d = Connection();
    if (!d) return false;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        char* name = nullptr;
        if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && XFetchName(d, kids[i], &name) && name) {
            found = title == name;
            XFree(name);
        }
    }
    if (kids) XFree(kids);
    return found;
}

}  // namespace xinput
