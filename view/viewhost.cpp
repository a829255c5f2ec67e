/*
 * Keeps the registered host in one file-local slot and supplies the plain light background of the
 * default host.
 */
#include "view/viewhost.h"

#include "afxwin.h"

namespace {
CHostSlot<IViewHost> g_host;
}

IViewHost& GetViewHost() { return g_host.Get(); }
IViewHost* SetViewHost(IViewHost* host) { return g_host.Set(host); }

void IViewHost::DrawEmptyBackground(CDC* dc, CBitmap&, const RECT& rect, BOOL) {
    if (dc) dc->FillSolidRect(&rect, RGB(0xF0, 0xF0, 0xF0));
}
