// The font dialog of the display: the framework's CFontDialog shown as the
// toolkit's font chooser.
#pragma once

#include "wintypes.h"

class CFontDialog;
class wxWindow;

// Shows the chooser from the dialog's logical font and point size and, on
// OK, writes the chosen face, point size (tenths), weight and italic back;
// IDOK or IDCANCEL.
INT_PTR NativeFontDialog(CFontDialog* dialog, wxWindow* parent);
