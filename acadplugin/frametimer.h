// The frame timer: a 50 ms thread timer (no window; it runs from the host's
// message loop, modal loops too) that marches the frames around the current
// raster and its selection one pixel a tick. It does nothing at all while a
// host command runs (the command-active flag, kept by the editor reactor).
// The phase cycles 0..7.
//
// Each tick outside commands: a pending rename of a saved raster file is
// tried, the current raster is dropped in paper space or when it cannot be
// opened, and the frames are drawn on the active view: the raster's screen
// rectangle in the blue pattern (picture 30000) with the brush origin at
// 7 - phase, and, when there is a selection, the selection's screen region
// in the red pattern (picture 139) at the brush origin phase, so the two
// march in opposite directions. The selection's screen region is kept
// between ticks and built again only when its clipped screen box moved by
// more than 2 pixels on a side or the selection's region data changed size.
#pragma once

#include "wintypes.h"

class CAcraster;
class CDC;

constexpr UINT kFrameTimerMs = 50;

void FrameTimer(HWND hWnd, UINT msg, UINT_PTR id, DWORD time);
// The frames of the raster at the current phase on dc (what a tick draws on
// the view); false when the frame's picture cannot be loaded.
bool DrawRasterFrames(CDC& dc, CAcraster& raster);
// false when the timer cannot be made.
bool StartFrameTimer();
void KillFrameTimer();
UINT_PTR FrameTimerId();  // 0 when not running
int FramePhase();
void SetCommandActive(bool active);
bool CommandActive();
