// Page 3 "Training" of the text-recognition sheet (template 123): finds the
// characters of the raster (or the selected area), shows them one by one,
// stores each one the user labels into the raw sample database, opens,
// imports and saves database files, shows the database in its editor and
// creates a net file from it.
#pragma once

#include <memory>

#include "app/ocr/ocrcommon.h"
#include "common/dialogs/buddyslider.h"
#include "platform/uikit/uikit.h"

class CCharacter;
class CDOcrPropertySheet;
class CRawOCRData;
class CSegmentedPage;

class CDOcrPropertyPage3 : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CDOcrPropertyPage3)
public:
    enum { IDD = 123 };
    enum {
        IDC_SAVE = 1021, IDC_OPEN = 1020, IDC_CHARACTER_TEXT = 1148, IDC_PREVIOUS = 1049, IDC_NEXT = 1050,
        IDC_LAST = 1051, IDC_SAVE_CHARACTER = 1054, IDC_FIRST = 1048, IDC_SEARCH = 1047, IDC_CREATE_NET = 1191,
        IDC_SHOW_DATABASE = 1197, IDC_ONLY_SELECTED = 1177, IDC_ZOOM = 1220, IDC_COUNT = 1053, IDC_CURRENT = 1052,
        IDC_EXAMPLES = 1194, IDC_DATABASE_NAME = 1196, IDC_PREVIEW = 1188
    };
    explicit CDOcrPropertyPage3(CDOcrPropertySheet* sheet);
    ~CDOcrPropertyPage3() override;

    void OnStartSearch();
    // The n-th character (1-based) through areas, rows, words and
    // characters; null beyond the count.
    CCharacter* GetCharacter(int n);
    void EnableCharControls(BOOL on);
    void OnSaveCharacter();

    CRawOCRData* GetDatabase() const { return m_pDatabase.get(); }
    const COcrControlTips& Tips() const { return m_tips; }

    CString m_strDatabaseName;
    int m_nZoom = 50;
    int m_bOnlySelected = 0;
    CString m_strCharacterText;
    int m_nCurrent = 0;
    int m_nExamples = 0;
    int m_nCount = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSearchButton() { OnStartSearch(); }
    afx_msg void OnSaveCharacterButton() { OnSaveCharacter(); }
    afx_msg void OnFirst();
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnLast();
    afx_msg void OnCreateNet();
    afx_msg void OnOpen();
    afx_msg void OnSave();
    afx_msg void OnShowDatabase();
    DECLARE_MESSAGE_MAP()

    void EndStep();

    CDOcrPropertySheet* m_pSheet;
    std::unique_ptr<CSegmentedPage> m_pResult;
    std::unique_ptr<CRawOCRData> m_pDatabase;
    CBuddySlider m_zoom;
    CBitmap m_images[6];
    COcrControlTips m_tips;
};

AFX_DLGTEMPLATE OcrPage3Template();
