// CEditlayer: the modal "Edit layer" dialog (template 167) for the name and
// colour of one layer of the drawing. The colour is shown as a swatch (1066) that
// "Change color..." changes through the colour dialog. The caller sets both
// before showing it and reads them after OK.
#pragma once

#include "common/dialogs/dlgcolor.h"
#include "output/dialogs/swatch.h"

class CEditlayer : public CProgramDialog {
    DECLARE_DYNAMIC(CEditlayer)
public:
    enum { IDD = 167 };
    enum { IDC_NAME = 1052, IDC_SWATCH = 1066, IDC_CHANGE_COLOR = 3 };
    explicit CEditlayer(CWnd* parent = nullptr);

    CString m_strName;
    COLORREF m_color = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnChangeColor();
    DECLARE_MESSAGE_MAP()

private:
    CPaintedPlace m_swatch;
};

AFX_DLGTEMPLATE EditLayerTemplate();
