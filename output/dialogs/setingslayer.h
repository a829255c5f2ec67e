// CDSetingsLayer: the modal "Edit layer" dialog (template 229) for one layer
// rule of a vectorisation set. The caller sets the layer name and the rule to
// edit before showing it. The rule's upto and width (1/100 mm, 0 to 200) are
// shown on buddy sliders as lengths 0.00 to 2.00, its colour as a swatch that
// "Change color..." changes through the colour dialog. OK with an empty name
// keeps the dialog open; otherwise OK writes upto, width and colour into the
// rule and the caller reads the (possibly edited) name. Cancel changes nothing.
#pragma once

#include "common/dialogs/buddyslider.h"
#include "common/dialogs/dlgcolor.h"
#include "output/dialogs/swatch.h"
#include "vectorize/dialogs/vdialogshost.h"

class CVLayer;

class CDSetingsLayer : public CProgramDialog {
    DECLARE_DYNAMIC(CDSetingsLayer)
public:
    enum { IDD = 229 };
    enum {
        IDC_NAME = 12032, IDC_UPTO = 1080, IDC_UPTO_TEXT = 12033, IDC_WIDTH = 1085, IDC_WIDTH_TEXT = 12035,
        IDC_SWATCH = 1066, IDC_CHANGE_COLOR = 3
    };
    explicit CDSetingsLayer(CWnd* parent = nullptr);

    CString m_strName;           // the layer name, in and out
    CVLayer* m_pLayer = nullptr;  // the rule to edit; written on OK only

    // The colour the dialog shows (the rule's until changed).
    COLORREF GetColor() const { return m_color; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnChangeColor();
    DECLARE_MESSAGE_MAP()

    CBuddySlider m_upto, m_width;
    CPaintedPlace m_swatch;
    int m_nUpto = 0, m_nWidth = 0;
    COLORREF m_color = 0;
};

AFX_DLGTEMPLATE SetingsLayerTemplate();

// The layer rule editor of the vectorisation dialogs: CDSetingsLayer.
// Start-up registers one with SetVectorizeDialogsHost.

class CSetingsLayerEditor : public IVectorizeDialogsHost {
public:
    BOOL EditLayerRule(CWnd* pParent, CString& name, CVLayer& rule) override;
};
