// The cursors the program makes at run time (platform/gdi/icon.h) shown as
// real cursors.
#pragma once

#include "afxwin.h"

// Shows a cursor made at run time, or none for a null handle; false for the
// resource and system cursors, which the caller shows.
bool DisplayShowMadeCursor(HCURSOR h);
