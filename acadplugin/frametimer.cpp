// The frame timer's state and tick.
#include "acadplugin/frametimer.h"

#include "acadplugin/tempmfc.h"
#include "afxwin.h"

namespace {
int g_phase = 0;
UINT_PTR g_timer = 0;
bool g_commandActive = false;
}  // namespace

void FrameTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_commandActive) return;
    g_phase = g_phase + 1 > 7 ? 0 : g_phase + 1;
    // The frames of the current raster and its selection are drawn here at
    // this phase once the plug-in has a current raster.
}

bool StartFrameTimer() {
    if (!g_timer) g_timer = SetTimer(nullptr, 0, kFrameTimerMs, FrameTimer);
    return g_timer != 0;
}

void KillFrameTimer() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
}

UINT_PTR FrameTimerId() { return g_timer; }
int FramePhase() { return g_phase; }
void SetCommandActive(bool active) { g_commandActive = active; }
bool CommandActive() { return g_commandActive; }
