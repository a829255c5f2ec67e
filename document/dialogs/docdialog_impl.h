// Helpers of the document dialogs: one control of a template, a template
// registered once under its id, and a dpi typed as a whole number.
#pragma once

#include <cstdlib>

#include "afxwin.h"

inline AFX_DLGITEM DocDlgItem(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

inline void EnsureDialogTemplate(int id, AFX_DLGTEMPLATE (*make)()) {
    if (!AfxGetResources().GetDialog(id)) AfxGetResources().AddDialog(make());
}

// A dpi text that is a whole number above 0 (blanks around it allowed); 0
// for any other text.
inline int WholeDpi(const CString& text) {
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return 0;
    char* end = nullptr;
    const long v = std::strtol(t, &end, 10);
    return (end && *end == '\0' && v > 0 && v <= 100000) ? static_cast<int>(v) : 0;
}
