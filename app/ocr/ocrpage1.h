// Page 1 "Start" of the text-recognition sheet (template 275): finds the text
// rows of the raster (or of the selected area) with glyphkit, classifies
// their characters with the net of page 2, lets the user review and correct
// them row by row (ocrreview.cpp) and, on the sheet's OK, turns every kept
// row into a text entity of the vector database, optionally erasing the
// raster under the rows, all in one undo step.
#pragma once

#include <map>
#include <memory>

#include "app/ocr/ocrcommon.h"
#include "common/dialogs/buddyslider.h"
#include "platform/uikit/uikit.h"

class CDOcrPropertySheet;
class CNet;
class CRow;
class CSegmentedPage;

// The text that becomes one text entity: the left and top of its row's box in
// raster pixels, the text and its font ("FontSize" as size).
class CNewTexts : public CObject {
public:
    CNewTexts(const CString& text, const CString& face, int x, int y, int weight, int italic, int size)
        : m_x(x), m_y(y), m_strText(text), m_strFace(face), m_nWeight(weight), m_nItalic(italic), m_nSize(size) {}
    int m_x, m_y;
    CString m_strText, m_strFace;
    int m_nWeight, m_nItalic, m_nSize;
};

class CDOcrPropertyPage1 : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CDOcrPropertyPage1)
public:
    enum { IDD = 275 };
    enum {
        IDC_START = 1176, IDC_ONLY_SELECTED = 1177, IDC_ROW_TEXT = 1148, IDC_CHANGE = 1175, IDC_FIRST = 1024,
        IDC_PREVIOUS = 1181, IDC_NEXT = 1179, IDC_LAST = 1025, IDC_DELETE = 1023, IDC_ONLY_ERRORS = 1031,
        IDC_HEIGHT = 1204, IDC_LOCK = 1207, IDC_FONT = 1030, IDC_FONT_TEXT = 1034, IDC_ROW = 1032,
        IDC_ROW_COUNT = 1033, IDC_ZOOM = 1220, IDC_PREVIEW = 1188
    };
    explicit CDOcrPropertyPage1(CDOcrPropertySheet* sheet);
    ~CDOcrPropertyPage1() override;

    void OnStartRecognition();
    void RecognizeRow();
    // The n-th row (1-based) through the text areas and their rows; null
    // beyond the row count.
    CRow* GetRow(int n);
    // Rows 1..n whose stored text contains '?'.
    int CountErrorRows(int n);
    void EnableRowControls(BOOL on);
    void OnOK() override;
    const COcrControlTips& Tips() const { return m_tips; }

    // The stored text of a row, or null.
    CNewTexts* StoredText(CRow* row) const;
    int StoredTextCount() const { return static_cast<int>(m_texts.size()); }
    CSegmentedPage* GetResultPage() const { return m_pResult.get(); }
    CNet* GetNet() const { return m_pNet; }

    int m_nCurrentRow = 0;
    int m_nRowCount = 0;
    CString m_strFont;
    int m_bLock = 0;
    int m_bOnlyErrors = 0;
    int m_bOnlySelected = 0;
    CString m_strRowText;
    double m_dTextHeight = 0;
    int m_nZoom = 50;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnStartButton() { OnStartRecognition(); }
    // The review controls (ocrreview.cpp).
    afx_msg void OnFirst();
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnLast();
    afx_msg void OnOnlyErrors();
    afx_msg void OnChange();
    afx_msg void OnDelete();
    afx_msg void OnHeightKillFocus();
    afx_msg void OnLock();
    afx_msg void OnFontButton();
    DECLARE_MESSAGE_MAP()

    // Replaces the row's stored text (null removes it).
    void StoreText(CRow* row, std::unique_ptr<CNewTexts> text);
    std::unique_ptr<CNewTexts> NewTextFor(CRow* row) const;
    // "Only errors" off, unchecked and disabled.
    void DropErrorFilter();
    // The end of every browsing step: controls, edit 1148 and the page
    // redrawn, the row text selected.
    void EndStep();
    bool RowHasError() const { return m_strRowText.Find('?') >= 0; }

    CDOcrPropertySheet* m_pSheet;
    std::unique_ptr<CSegmentedPage> m_pResult;
    CNet* m_pNet = nullptr;  // owned
    std::map<CRow*, std::unique_ptr<CNewTexts>> m_texts;
    CBuddySlider m_zoom;
    CBitmap m_images[5];
    COcrControlTips m_tips;
};

AFX_DLGTEMPLATE OcrPage1Template();
