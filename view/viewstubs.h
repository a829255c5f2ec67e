// Stand-ins for two services the view's commands call that other work brings.
#pragma once

#include <vector>

#include "wintypes.h"

class CQentXPDoc;

// stub until clip lands: whether the clipboard holds a format, over a
// process-local list of formats that SetStubClipboardFormats replaces.
BOOL IsClipboardFormatAvailable(UINT format);
void SetStubClipboardFormats(const std::vector<UINT>& formats);
