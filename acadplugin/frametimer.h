// The frame timer: a 50 ms thread timer (no window; it runs from the host's
// message loop, modal loops too) that marches the frames around the current
// raster and its selection one pixel a tick. It does nothing at all while a
// host command runs (the command-active flag, kept by the editor reactor).
// The phase cycles 0..7.
#pragma once

#include "wintypes.h"

constexpr UINT kFrameTimerMs = 50;

void FrameTimer(HWND hWnd, UINT msg, UINT_PTR id, DWORD time);
// false when the timer cannot be made.
bool StartFrameTimer();
void KillFrameTimer();
UINT_PTR FrameTimerId();  // 0 when not running
int FramePhase();
void SetCommandActive(bool active);
bool CommandActive();
