// The document dialogs' templates: one control, and a template registered
// once under its id.
#pragma once

#include "afxwin.h"

inline AFX_DLGITEM DocDlgItem(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

inline void EnsureDialogTemplate(int id, AFX_DLGTEMPLATE (*make)()) {
    if (!AfxGetResources().GetDialog(id)) AfxGetResources().AddDialog(make());
}
