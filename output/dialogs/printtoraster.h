// Printing to a raster file: the settings dialog CDPrintToRaster (442, "Print
// to raster": file, format, sheet size, dpi, colour depth, open afterwards,
// multi page) and the page preview CDPreviewToFile (444), which shows the
// raster pages one by one through the view's print framework.
#pragma once

#include "afxwin.h"
#include "common/dialogs/dlgcolor.h"

class CDPrintToRaster : public CProgramDialog {
    DECLARE_DYNAMIC(CDPrintToRaster)
public:
    enum { IDD = 442 };
    enum {
        IDC_FILE = 1141, IDC_BROWSE = 1257, IDC_FORMAT_DESC = 1279, IDC_SIZE = 1098, IDC_DPI = 1203,
        IDC_COLOR = 1204, IDC_OPEN = 1241, IDC_MULTI = 1159,
    };
    explicit CDPrintToRaster(CWnd* parent = nullptr);

    // The colour-depth labels of the colour list, by index.
    static const char* ColorLabel(int index);

    CString m_strName;
    int m_nSize = 0;
    int m_nFormat = 0;
    int m_nDpi = 0;
    int m_nColor = 0;
    int m_bOpen = 0;
    int m_bMulti = 0;
    CString m_strDesc;        // the summary, made on OK
    CString m_strFormatDesc;  // the format's description

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    void TakeFormat(BOOL takeMulti);
    CString m_strDpi;
};

// The view's print framework as the preview uses it.
class IPreviewTarget {
public:
    virtual ~IPreviewTarget() = default;
    // The view's client area on the screen: the preview lies over it.
    virtual CRect GetClientScreenRect() = 0;
    // The page rectangle in the preview's client pixels.
    virtual void SetPreviewRect(const CRect& page) {}
    // Fills in the page count (SetMaxPage).
    virtual void BeginPrinting(CPrintInfo* info) = 0;
    // Prints info->m_nCurPage into dc.
    virtual void PrintPage(CDC* dc, CPrintInfo* info) = 0;
    virtual void EndPrinting(CPrintInfo* info) = 0;
    // Around PrintPage: the view draws for the preview to file.
    virtual void SetPreviewMode(BOOL on) {}
};

class CDPreviewToFile : public CDialog {
    DECLARE_DYNAMIC(CDPreviewToFile)
public:
    enum { IDD = 444 };
    enum { IDC_SETTINGS = 1257, IDC_PREVIOUS = 1259, IDC_PAGE = 1280, IDC_NEXT = 1260, IDC_CANCEL = 1258 };
    // The preview of pages of the paper format at dpi.
    CDPreviewToFile(IPreviewTarget* view, int sizeIndex, int dpi, CWnd* parent = nullptr);
    ~CDPreviewToFile() override;

    // The page of width x height pixels fitted, centred at its aspect, into area.
    static CRect FitPage(const CRect& area, int width, int height);

    CRect m_rcPage;
    int m_nWidth = 0, m_nHeight = 0;
    CPrintInfo* m_pInfo = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnSettings();
    afx_msg void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int cx, int cy);
    void ShowPage();
    void Finish(int result);

    IPreviewTarget* m_pView;
};

AFX_DLGTEMPLATE PrintToRasterTemplate();
AFX_DLGTEMPLATE PreviewToFileTemplate();
