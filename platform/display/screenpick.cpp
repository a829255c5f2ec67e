// The pointer hold runs on a second connection to the same X server: there
// it grabs the pointer on the root window and reads plain core events, so
// that the toolkit's own event handling (extended input) is left alone. The
// connection's socket is watched by the toolkit's main loop.
#include "platform/display/screenpick.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <X11/Xlib.h>

namespace {

struct Hold {
    Display* dpy = nullptr;
    guint watch = 0;
    HWND window = nullptr;
};
Hold g_hold;

bool IsX11(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

void Deliver(const XEvent& e) {
    CWnd* wnd = g_hold.window && ::IsWindow(g_hold.window) ? CWnd::FromHandle(g_hold.window) : nullptr;
    if (!wnd) return;
    UINT message = 0, flags = 0;
    CPoint screen;
    switch (e.type) {
    case MotionNotify:
        message = WM_MOUSEMOVE;
        screen = CPoint(e.xmotion.x_root, e.xmotion.y_root);
        if (e.xmotion.state & Button1Mask) flags |= MK_LBUTTON;
        break;
    case ButtonPress:
    case ButtonRelease:
        if (e.xbutton.button != Button1) return;
        message = e.type == ButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        screen = CPoint(e.xbutton.x_root, e.xbutton.y_root);
        if (e.type == ButtonPress) flags |= MK_LBUTTON;
        break;
    default:
        return;
    }
    CPoint client = screen;
    wnd->ScreenToClient(&client);
    AfxUserMouse(wnd, message, client, flags);
}

gboolean OnHoldEvents(gint, GIOCondition, gpointer) {
    // Delivering may end the hold (the window releases it), which closes
    // the connection.
    while (g_hold.dpy && XPending(g_hold.dpy) > 0) {
        XEvent e;
        XNextEvent(g_hold.dpy, &e);
        Deliver(e);
    }
    return G_SOURCE_CONTINUE;
}

// Without X11 only the program's own windows can be read: the pixel of
// the framework window under the point, from what it painted.
bool OwnWindowPixel(POINT screen, COLORREF* colour) {
    CWnd* wnd = CWnd::WindowFromPoint(screen);
    if (!wnd) return false;
    CPoint client = screen;
    wnd->ScreenToClient(&client);
    CClientDC dc(wnd);
    const COLORREF c = dc.GetPixel(client.x, client.y);
    if (c == CLR_INVALID) return false;
    *colour = c;
    return true;
}

}  // namespace

bool MorvalenScreenPixel(POINT screen, COLORREF* colour) {
    if (!colour) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (!IsX11(display)) return OwnWindowPixel(screen, colour);
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return false;
    if (screen.x < 0 || screen.y < 0 || screen.x >= gdk_window_get_width(root) ||
        screen.y >= gdk_window_get_height(root))
        return false;
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, int(screen.x), int(screen.y), 1, 1);
    if (!pixel) return false;
    const guchar* p = gdk_pixbuf_read_pixels(pixel);
    *colour = RGB(p[0], p[1], p[2]);
    g_object_unref(pixel);
    return true;
}

bool MorvalenHoldPointer(HWND window) {
    if (!window) return false;
    if (g_hold.dpy) {
        g_hold.window = window;
        return true;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!IsX11(display)) return false;
    Display* dpy = XOpenDisplay(DisplayString(GDK_DISPLAY_XDISPLAY(display)));
    if (!dpy) return false;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(dpy, DefaultRootWindow(dpy), False, mask, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) != GrabSuccess) {
        XCloseDisplay(dpy);
        return false;
    }
    XSync(dpy, False);
    g_hold.dpy = dpy;
    g_hold.window = window;
    g_hold.watch = g_unix_fd_add(ConnectionNumber(dpy), G_IO_IN, &OnHoldEvents, nullptr);
    return true;
}

void MorvalenReleasePointer() {
    if (!g_hold.dpy) return;
    if (g_hold.watch) g_source_remove(g_hold.watch);
    XUngrabPointer(g_hold.dpy, CurrentTime);
    XSync(g_hold.dpy, False);
    XCloseDisplay(g_hold.dpy);
    g_hold = Hold{};
}

HWND MorvalenPointerHolder() { return g_hold.window; }
