// "PDF Settings": the page size (a paper, or the drawing's own size), dpi,
// colour, all pages and margin of the view's PDF output, with "Auto" for A4
// at 300 dpi in colour with every page and a 10 mm margin. OK stores them in
// the program settings for new views too.
#pragma once

#include "afxwin.h"
#include "common/dialogs/dlgcolor.h"

class CQentXPDoc;

class CDPdfSettings : public CProgramDialog {
    DECLARE_DYNAMIC(CDPdfSettings)
public:
    enum { IDD = 1559 };
    enum {
        IDC_AUTO = 1241,
        IDC_ORIGIN = 1243,
        IDC_SIZE = 1098,
        IDC_DPI = 1203,
        IDC_COLOR = 1159,
        IDC_ALL = 1242,
        IDC_MARGIN = 1204,
    };
    // doc: the document whose drawing size "Keep original size" takes.
    explicit CDPdfSettings(CQentXPDoc* doc);

    // The settings edited, preset by the caller and read back after OK.
    int m_bAuto = 1;
    int m_nWidth = 2970000; // world units
    int m_nHeight = 2100000;
    int m_nDpi = 300;
    int m_bColor = 1;
    int m_bAll = 1;
    int m_bOrigin = 0;
    int m_nMargin = 10; // mm

    // The size-list item of a page size; -1 when no item has it (B4 included).
    static int ItemOfSize(int width, int height);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAuto();
    afx_msg void OnOrigin();
    DECLARE_MESSAGE_MAP()

private:
    void ApplyAuto();

    CQentXPDoc* m_pDoc;
    int m_nSize = 1;
    CString m_strDpi;
};
