// CDoPrint: the print dialog (template 186, "Print"). It edits the print
// settings of a view: destination (printer or raster file), area, pages, fit
// or a fixed scale, black and white or colour, pen widths, the paper head and
// the watermark, and shows the printer and how many sheets the print takes.
// The caller fills the settings before the run and takes them back after;
// DoModal gives IDOK ("Print"), IDCANCEL or kPreview ("Preview...").
// CDSelectFormat (438): the caption-less paper-format pop-up.
#pragma once

#include <vector>

#include "common/dialogs/dlgcolor.h"
#include "view/printsettings.h"

class CTDwg;

// What the print dialog needs of the view it prints; the view's print
// commands give one, tests a double.
class IPrintTarget {
public:
    virtual ~IPrintTarget() = default;
    // The document's kind: 1 vector, 3 DWG; any other has no colour choice.
    virtual int GetDocumentKind() = 0;
    virtual CString GetDocumentPath() = 0;
    // The world rectangle of an area: 0 the entire document (with pen widths
    // when asked), 1 the displayed area, 2 the selected area.
    virtual CRect GetPrintArea(int what, BOOL withPenWidths) = 0;
    // Entire document or displayed area chosen: the selected paper frame goes.
    virtual void ReleaseSelectedArea() {}
    // The open DWG drawing of the view's document, and those of the other open
    // documents of the first document template; null / none without.
    virtual CTDwg* GetDwg() { return nullptr; }
    virtual std::vector<CTDwg*> GetOtherDwgs() { return {}; }
    virtual void UpdateViewsOf(CTDwg* dwg) {}
};

// The orientation icons: a sheet upright (portrait) or lying (landscape).
class CPrintPageIcon : public CWnd {
public:
    BOOL m_bLandscape = FALSE;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CDoPrint : public CProgramDialog {
    DECLARE_DYNAMIC(CDoPrint)
public:
    enum { IDD = 186, kPreview = 1132 };
    enum {
        IDC_PAPER_HEAD = 1016, IDC_FILE_NAME = 1018, IDC_TIME = 1019, IDC_SCALE_INFO = 1017, IDC_USER_TEXT = 1020,
        IDC_TEXT = 1009, IDC_ENTIRE = 1130, IDC_DISPLAYED = 1131, IDC_SELECTED = 1250, IDC_FIT = 1133,
        IDC_SCALE = 1134, IDC_SCALE1 = 1008, IDC_SCALE2 = 1006, IDC_USE_PENWIDTH = 1154, IDC_BW = 1144,
        IDC_COLOR = 1145, IDC_XPOS = 1146, IDC_YPOS = 1147, IDC_CURRENT = 1259, IDC_ALL = 1260,
        IDC_NO_MARGINS = 1261, IDC_WATERMARK = 1314, IDC_WATERMARK_PROPS = 1315, IDC_TO_PRINTER = 1276,
        IDC_TO_RASTER = 1277, IDC_RASTER_DESC = 1279, IDC_ORIENTATION = 1278, IDC_PRINTER_LINE = 1120,
        IDC_PORTRAIT = 1121, IDC_LANDSCAPE = 1122, IDC_PROPERTIES = 1123, IDC_PEN_WIDTH = 1135,
        IDC_PAGES_LABEL = 1157, IDC_PAGE_COUNT = 1155,
    };

    CDoPrint(BOOL bCountPages, IPrintTarget* pView, CWnd* parent = nullptr);

    // The values (in and out). m_nPages: 0 current, 1 all; -1 from the caller
    // for a document of fewer than two pages ("All" disabled, the stored
    // choice left alone).
    CPrintSettings m_settings;
    int m_nPages = 0;
    BOOL m_bSelectedArea = FALSE;
    // "WatermarkBehavior": bit 0 always print, bit 1 "Properties..." stays
    // enabled, bit 2 the check stays enabled.
    int m_nWatermarkBehavior = 0;
    // The program-wide "WaterMarks" text the watermark's "Properties..." edits.
    CString* m_pWaterMarks = nullptr;

    CString GetPageCountText() const { return m_strPageCount; }
    CString GetPrinterLine() const { return m_strPrinterLine; }

    // The sheets a print takes: ceil(width / sheet width) x ceil(height /
    // sheet height), sizes in mm; "1" for a zero sheet, a zero count or a scale
    // side not above 0.
    static int CountSheets(const CRect& world, double scale1, double scale2, int sheetWidth, int sheetHeight);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnChange();
    afx_msg void OnArea();
    afx_msg void OnDestination();
    afx_msg void OnProperties();
    afx_msg void OnPenWidth();
    afx_msg void OnWatermarkProperties();
    afx_msg void OnPreview();
    afx_msg void OnScaleKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    void Enable();
    void CountPages();
    void SwitchDestination();
    void ShowPrinterLine();
    BOOL SheetOf(int* width, int* height);
    void Show(int id, BOOL show);
    BOOL Exchange();

    CPrintPageIcon m_portrait, m_landscape;
    BOOL m_bCountPages;
    IPrintTarget* m_pView;
    BOOL m_bColorChoice = TRUE;
    BOOL m_bOnePage = FALSE;
    int m_nFit = 0;          // radio: 0 fit, 1 scale
    int m_nBW = 0;           // radio: 0 black and white, 1 colour
    int m_nDestination = 0;  // radio: 0 printer, 1 raster
    CString m_strPrinterLine, m_strPageCount, m_strOrientation;
};

// The paper-format pop-up: a combo box of the 31 formats, closed with IDOK as
// soon as one is chosen; m_nFormat is the chosen index (0 when none was).
class CDSelectFormat : public CProgramDialog {
    DECLARE_DYNAMIC(CDSelectFormat)
public:
    enum { IDD = 438, IDC_FORMATS = 1098 };
    explicit CDSelectFormat(CWnd* parent = nullptr);
    int m_nFormat = 0;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSelect();
    DECLARE_MESSAGE_MAP()
};

AFX_DLGTEMPLATE DoPrintTemplate();
AFX_DLGTEMPLATE SelectFormatTemplate();
