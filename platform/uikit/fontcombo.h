// CBCGPFontComboBox: a drop-down list of the font faces installed on the
// system (the families fontconfig lists), sorted and each named once.
#pragma once

#include <vector>

#include "afxcmn.h"

class CBCGPFontComboBox : public CComboBox {
    DECLARE_DYNAMIC(CBCGPFontComboBox)
public:
    // Fills the list with the installed faces; FALSE when none is found.
    BOOL Setup();
    // Selects the face (case-insensitive); FALSE and no selection when the
    // list does not hold it.
    BOOL SelectFont(LPCTSTR face);
    // The selected face, or "" without a selection.
    CString GetSelFont() const;

    // The installed family names, sorted case-insensitively, without repeats.
    static std::vector<CString> InstalledFaces();
};
