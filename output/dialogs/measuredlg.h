// CDArea ("Area and size", template 342) and CDLength ("Length", template
// 349): measured values in a unit the user picks from the unit combo, which
// starts at the setting "DefUnit". Changing the unit shows the values again;
// the choice is not stored.
#pragma once

#include "common/dialogs/dlgcolor.h"

// The unit combo's names, index = unit of FormatLength.
CString MeasureUnitName(int unit);

class CDArea : public CProgramDialog {
    DECLARE_DYNAMIC(CDArea)
public:
    enum { IDD = 342 };
    enum {
        IDC_AREA = 1153, IDC_PERIMETER = 1154, IDC_WIDTH = 1000, IDC_HEIGHT = 1002, IDC_UNIT = 1152,
        IDC_COUNT_LABEL = 1287, IDC_COUNT = 1286, IDC_KEEP = 1159
    };
    explicit CDArea(CWnd* parent = nullptr);

    // Square millimetres and millimetres.
    double m_dArea = 0, m_dPerimeter = 0, m_dWidth = 0, m_dHeight = 0;
    // Shown with its label only when not 0.
    int m_nCount = 0;
    // Set by the caller: the box is offered, unticked. After the dialog: the box's state.
    BOOL m_bKeep = FALSE;

    // The texts for unit index u: area / size(u) formatted in u with "²", the
    // lengths formatted in u; two decimals, the locale's separators.
    static CString AreaText(double squareMillimetres, int unit);
    static CString LengthText(double millimetres, int unit);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelchangeUnit();
    DECLARE_MESSAGE_MAP()

private:
    void ShowValues();
    BOOL m_bOffered = FALSE;
};

class CDLength : public CProgramDialog {
    DECLARE_DYNAMIC(CDLength)
public:
    enum { IDD = 349 };
    enum { IDC_LENGTH = 1153, IDC_UNIT = 1152 };
    explicit CDLength(CWnd* parent = nullptr);

    double m_dLength = 0;  // millimetres
    int m_nUnit = 0;       // starts as "DefUnit"

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSelchangeUnit();
    DECLARE_MESSAGE_MAP()

private:
    void ShowValue();
};

AFX_DLGTEMPLATE AreaTemplate();
AFX_DLGTEMPLATE LengthTemplate();
