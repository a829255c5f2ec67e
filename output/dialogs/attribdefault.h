// CDAttributeDefault: the modal "Default attributes for new objects" dialog
// (template 621). It asks whether the selected object's attributes become
// the defaults of all new objects rather than of its kind, and whether the
// defaults are reset instead; the caller reads both boxes after OK.
#pragma once

#include "common/dialogs/dlgcolor.h"

class CDAttributeDefault : public CProgramDialog {
    DECLARE_DYNAMIC(CDAttributeDefault)
public:
    enum { IDD = 621 };
    enum { IDC_FOR_ALL = 1159, IDC_RESET = 1241 };
    explicit CDAttributeDefault(CWnd* parent = nullptr);

    BOOL m_bForAll = FALSE;
    BOOL m_bReset = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

AFX_DLGTEMPLATE AttributeDefaultTemplate();
