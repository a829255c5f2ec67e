// CDShowrbase: the editor of a raw sample database ("Edit raw database",
// template 256). It steps through the codes that have samples and through the
// samples of a code, shows the sample, deletes it or moves it to the code of
// a typed character. The database is the caller's.
#pragma once

#include "app/ocr/ocrcommon.h"
#include "common/dialogs/dlgcolor.h"

class CRawOCRData;

class CDShowrbase : public CProgramDialog {
    DECLARE_DYNAMIC(CDShowrbase)
public:
    enum { IDD = 256 };
    enum {
        IDC_CODE_COUNTER = 1183, IDC_EXAMPLE_COUNTER = 1184, IDC_CODE = 1199, IDC_CHARACTER = 1141,
        IDC_FIRST = 1048, IDC_PREVIOUS = 1049, IDC_NEXT = 1050, IDC_LAST = 1051,
        IDC_PREVIOUS_EXAMPLE = 1182, IDC_NEXT_EXAMPLE = 1180, IDC_DELETE = 1200, IDC_SAVE_AS = 1187,
        IDC_PREVIEW = 1188
    };
    CDShowrbase(CRawOCRData* database, CWnd* parent = nullptr);

    int GetCode() const { return m_nCode; }
    int GetExample() const { return m_nExample; }
    const COcrControlTips& Tips() const { return m_tips; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnFirst();
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnLast();
    afx_msg void OnPreviousExample();
    afx_msg void OnNextExample();
    afx_msg void OnDelete();
    afx_msg void OnSaveAs();
    DECLARE_MESSAGE_MAP()

    // The counters and the character of the current code, then the controls.
    void Refresh();
    // After a sample left the current code: its previous example, or the
    // previous code when it has none left.
    void AfterRemoval();
    // The code with samples at or above code (254 followed by 0); -1 for none.
    int UpFrom(int code) const;

    CString m_strCodeCounter, m_strExampleCounter, m_strCharacter;
    CRawOCRData* m_pDatabase;
    int m_nCode = 0;
    int m_nOrdinal = 0;
    int m_nExample = 1;
    CBitmap m_images[6];
    COcrControlTips m_tips;
};

AFX_DLGTEMPLATE ShowrbaseTemplate();
