// The font the display draws dialogs and their controls in, measured with
// pango as the display measures it: a pango font description such as
// "Sans 10" (points) at the screen's 96 dots per inch, with hinted metrics.
// The display reports its own font (CWndBackend::DialogFont); without a
// display the toolkit's default face is meant.
#pragma once

#include "afxstr.h"
#include "atltypes.h"

// The toolkit's default font when nothing else is set.
inline constexpr const char* kUiDefaultFont = "Sans 10";
// Width of the widest line and height of all lines of the text, in pixels;
// an empty font description means kUiDefaultFont.
CSize UiTextExtent(const CString& font, const CString& text);
// The dialog base units of the font: the average width of the 52 letters
// (rounded) and the line height.
CSize UiDialogBaseUnits(const CString& font);
