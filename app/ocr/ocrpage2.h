// Page 2 "Settings" of the text-recognition sheet (template 119): the net
// file, single characters, the range of text heights and the tolerance; its
// values are program settings, saved at once on the sheet's OK when the page
// was shown.
#pragma once

#include "app/ocr/ocrcommon.h"
#include "common/dialogs/buddyslider.h"
#include "platform/uikit/uikit.h"

class CDOcrPropertySheet;

class CDOcrPropertyPage2 : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CDOcrPropertyPage2)
public:
    enum { IDD = 119 };
    enum { IDC_NET_FILE = 1201, IDC_BROWSE = 1022, IDC_SINGLE = 1208, IDC_TOLERANCE = 1218, IDC_FROM = 1219, IDC_TO = 1221 };
    explicit CDOcrPropertyPage2(CDOcrPropertySheet* sheet);

    void OnOK() override;
    const COcrControlTips& Tips() const { return m_tips; }

    CString m_strNetFile;
    int m_bAllowSingle = 0;
    int m_nSmallest = 15;   // 1/10 mm
    int m_nTolerance = 60;  // percent
    int m_nLargest = 100;   // 1/10 mm

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnDestroy();
    afx_msg void OnBrowse();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

    CDOcrPropertySheet* m_pSheet;
    CBuddySlider m_tolerance, m_from, m_to;
    CBitmap m_browseImage;
    COcrControlTips m_tips;
};

AFX_DLGTEMPLATE OcrPage2Template();
