// CDExplode: the modal "Explode" dialog (template 519). It asks whether the
// Bezier curves of the exploded entities become lines, and how many lines a
// curve gives (1 to 50 on a slider whose value shows beside it). The slider
// and its value can be used only while the box is checked. The caller sets
// the two values before showing it and reads them after "Explode" (IDOK).
#pragma once

#include "common/dialogs/buddyslider.h"
#include "common/dialogs/dlgcolor.h"

class CDExplode : public CProgramDialog {
    DECLARE_DYNAMIC(CDExplode)
public:
    enum { IDD = 519 };
    enum { IDC_TO_LINES = 1159, IDC_LINES = 1297, IDC_LINES_TEXT = 1013 };
    explicit CDExplode(CWnd* parent = nullptr);

    BOOL m_bToLines = FALSE;
    int m_nLines = 20;  // 1 .. 50

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnToLines();
    DECLARE_MESSAGE_MAP()

private:
    void EnableLines();
    CBuddySlider m_lines;
};

AFX_DLGTEMPLATE ExplodeTemplate();
