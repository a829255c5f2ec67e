// CDTexting ("Add text", template 223): a multi-line text with its font. The
// font starts from the settings "Font", "FontSize", "FontWeight" and
// "FontItalic" and goes back to them on OK; Cancel changes nothing.
#pragma once

#include "common/dialogs/dlgcolor.h"

class CDTexting : public CProgramDialog {
    DECLARE_DYNAMIC(CDTexting)
public:
    enum { IDD = 223 };
    enum { IDC_TEXT = 1148, IDC_FONT = 1146, IDC_SIZE = 1147, IDC_CHOOSE = 3 };
    explicit CDTexting(CWnd* parent = nullptr);

    CString m_strText;
    LOGFONT m_logFont{};
    int m_nPointSize = 10;

    // The "Size:" text of a point size for the program unit ("Unit"): "mm"
    // gives millimetres with one decimal, any other unit its own name.
    static CString SizeText(int pointSize, const CString& unit);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnChooseFont();
    DECLARE_MESSAGE_MAP()

private:
    void MakeFont();
    void Refresh();
    CFont m_font;
};

AFX_DLGTEMPLATE TextingTemplate();
