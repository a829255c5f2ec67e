// Input that waits with the X server connection of the toolkit while the
// program's loop does not run: pointer motion and button presses, looked at
// without taking them out (the toolkit still gets them in order).
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/display/inputpeek_impl.h"

namespace {

constexpr unsigned kMouseMove = 0x200, kLeftDown = 0x201, kRightDown = 0x204, kMiddleDown = 0x207, kWheel = 0x20A;

struct Scan {
    unsigned first, last;
    int xiOpcode;
    unsigned found = 0;
};

bool InRange(const Scan& s, unsigned m) { return m >= s.first && m <= s.last; }

unsigned ButtonMessage(unsigned button) {
    switch (button) {
    case 1: return kLeftDown;
    case 2: return kMiddleDown;
    case 3: return kRightDown;
    default: return kWheel;
    }
}

// Called for every queued event; never takes one out.
Bool Look(::Display*, XEvent* e, XPointer arg) {
    Scan& s = *reinterpret_cast<Scan*>(arg);
    if (s.found) return False;
    unsigned m = 0;
    if (e->type == MotionNotify) m = kMouseMove;
    else if (e->type == ButtonPress) m = ButtonMessage(e->xbutton.button);
    else if (e->type == GenericEvent && e->xcookie.extension == s.xiOpcode) {
        // XInput 2: motion 6, button press 4 (the button is in the event's data).
        if (e->xcookie.evtype == 6) m = kMouseMove;
        else if (e->xcookie.evtype == 4) m = kLeftDown;
    }
    if (m && InRange(s, m)) s.found = m;
    return False;
}

}  // namespace

bool DisplayInputWaiting(unsigned first, unsigned last, unsigned* message) {
    if (first == 0 && last == 0) last = 0xFFFFFFFFu;
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd || !GDK_IS_X11_DISPLAY(gd)) return false;
    ::Display* d = gdk_x11_display_get_xdisplay(gd);
    Scan s{first, last, 0};
    static int opcode = -1;
    if (opcode == -1) {
        int ev = 0, err = 0;
        if (!XQueryExtension(d, "XInputExtension", &opcode, &ev, &err)) opcode = -2;
    }
    s.xiOpcode = opcode;
    // Events the toolkit has already taken from the connection.
    if (GdkEvent* e = gdk_event_peek()) {
        unsigned m = e->type == GDK_MOTION_NOTIFY ? kMouseMove
                     : e->type == GDK_BUTTON_PRESS ? ButtonMessage(e->button.button) : 0;
        gdk_event_free(e);
        if (m && InRange(s, m)) s.found = m;
    }
    if (!s.found) {
        XEventsQueued(d, QueuedAfterReading);
        XEvent dummy;
        XCheckIfEvent(d, &dummy, &Look, reinterpret_cast<XPointer>(&s));
    }
    if (s.found && message) *message = s.found;
    return s.found != 0;
}
