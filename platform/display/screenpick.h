// The screen outside the program's windows, for colour picking: the colour
// of any screen pixel, and the pointer held for a framework window while the
// pointer is anywhere on the screen. Both go through the toolkit's X11
// display (GDK); under Wayland the screen outside the program cannot be
// read or the pointer held there, so that only the program's own windows
// can be picked.
#pragma once

#include "afxwin.h"

// The colour of the screen pixel at the screen point; false outside the
// screen. Without an X11 display only the program's own windows are read
// (false elsewhere).
bool MorvalenScreenPixel(POINT screen, COLORREF* colour);

// Holds the pointer for the framework window: until MorvalenReleasePointer
// every move and left-button press or release anywhere on the screen reaches
// that window as WM_MOUSEMOVE, WM_LBUTTONDOWN or WM_LBUTTONUP at its client
// coordinates (outside its client area too), while other windows get none.
// Holding again moves the hold to the new window. False without an X11
// display or when the pointer is held by another program.
bool MorvalenHoldPointer(HWND window);
void MorvalenReleasePointer();
// The window the pointer is held for, or null.
HWND MorvalenPointerHolder();
