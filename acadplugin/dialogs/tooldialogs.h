// The small modal dialogs of the plug-in's raster tools and operations: the
// eraser width (259), the pen width and colour (115), the speckle size (261)
// and hole size (262), the rotation (148) and the pen widths for drawing
// entities into a raster (212). Each keeps its inputs and results in public
// members: the caller sets them before DoModal and reads them after IDOK.
// What a dialog needs of the current raster (its resolution, its colour
// count, whether part of it is selected) is among those inputs, so that the
// dialogs never open a raster themselves.
//
// Every dialog runs with the resources current at its construction (the
// plug-in's), whatever the host makes current meanwhile.
#pragma once

#include <memory>

#include "afxcmn.h"
#include "afxdlgs.h"
#include "cadexchange/pentable.h"
#include "common/dialogs/buddyslider.h"

// Puts the tool dialogs' templates and the swatch bitmaps 195 (the frame,
// ANDed) and 196 (the surround, ORed, and the mask) into a module's table;
// the bitmaps are "<id>.png" of the folder.
void RegisterToolDialogResources(CResourceTable& table, const CString& pictureFolder);

// A dialog of the plug-in's resources.
class CPluginToolDialog : public CDialog {
public:
    CPluginToolDialog(UINT nIDTemplate, CWnd* pParent);
    INT_PTR DoModal() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HINSTANCE m_hResource = nullptr;   // the resources current when it was made
};

// "Eraser size": the width in pixels (1..100 on the spin) with its length at
// the raster's resolution beside it.
class CDErasPen : public CPluginToolDialog {
public:
    enum { IDD = 259 };
    enum { IDC_WIDTH = 1016, IDC_SPIN = 1024, IDC_MM = 1026 };
    explicit CDErasPen(CWnd* pParent = nullptr, UINT nIDTemplate = IDD);

    static AFX_DLGTEMPLATE Template();

    // The length text of a width at a resolution: 25.4 / dpi x width in the
    // host's length units, 2 decimals, with the unit; empty without a
    // resolution (no raster).
    static CString WidthText(int width, int dpi);

    int m_nWidth = 0;             // in and out: pixels
    int m_nX = 0, m_nY = 0;       // in: the dialog's top left on the screen
    int m_nDpi = 0;               // in: the current raster's resolution, 0 without one
    CString m_strMM;              // the length text shown
    BOOL m_bInit = TRUE;          // TRUE until the opening step has filled the dialog

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Steps of the opening that come before the fields are written.
    virtual void FillControls() {}
    afx_msg void OnWidthUpdate();
    DECLARE_MESSAGE_MAP()

    CSpinButtonCtrl m_spin;
};

// "Pen attributes": the pen width as in CDErasPen and the pen colour, one of
// the raster's palette entries in an owner-drawn list ("0" black, others
// white).
class CDRasPen : public CDErasPen {
public:
    enum { IDD = 115 };
    enum { IDC_COLOR = 1023 };
    static constexpr int kItemHeight = 12;
    explicit CDRasPen(CWnd* pParent = nullptr);

    static AFX_DLGTEMPLATE Template();
    // The colour a palette entry of the raster's pen stands for.
    static COLORREF PenColor(int index) { return index == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255); }

    int m_nColor = -1;            // in and out: the palette entry, -1 none
    int m_nColorCount = 0;        // in: the raster's colour count (2 for a bitonal raster, else 0)

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void FillControls() override;
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    DECLARE_MESSAGE_MAP()
};

// "Despeckles": the speckle size 1..20 on a value slider that shows 0.1 to
// 2.0 as a length, and "Only selected area", which can be ticked only when
// the caller preset it (a raster with a selection).
class CDDespecle : public CPluginToolDialog {
public:
    enum { IDD = 261 };
    enum { IDC_ONLY_SELECTED = 1088, IDC_SLIDER = 1016, IDC_VALUE = 1013 };
    explicit CDDespecle(CWnd* pParent = nullptr, UINT nIDTemplate = IDD);

    static AFX_DLGTEMPLATE Template();

    int m_nSize = 10;                  // in and out: 1..20
    BOOL m_bOnlySelected = FALSE;      // in and out

    CBuddySlider m_slider;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// "Fill": the despeckle dialog with the hole size ("Size:").
class CDFill : public CDDespecle {
public:
    enum { IDD = 262 };
    explicit CDFill(CWnd* pParent = nullptr) : CDDespecle(pParent, IDD) {}

    static AFX_DLGTEMPLATE Template();
};

// "Rotate raster": 0 "90°", 1 "-90°", 2 "180°", 3 "Free", and "Only
// selected area", which can be ticked only when the caller preset it.
class CDrotate : public CPluginToolDialog {
public:
    enum { IDD = 148 };
    enum { IDC_90 = 1030, IDC_MINUS_90 = 1031, IDC_180 = 1032, IDC_FREE = 1033, IDC_ONLY_SELECTED = 1034 };
    explicit CDrotate(CWnd* pParent = nullptr);

    static AFX_DLGTEMPLATE Template();

    int m_nChoice = -1;                // out: 0..3 (the opening chooses 0)
    BOOL m_bOnlySelected = FALSE;      // in (the raster has a selection) and out

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// "Rasterizing": the 254 pen widths of the pen table "ProgramDefault", one
// row per colour index with its swatch, edited in place (F2 on the selected
// row); "Save" stores them, "To file..." and "From file..." write
// and read a ".pen" file, "Start" stores them and closes. A width is kept in
// 1/100 mm as int(x x 100 + 0.5) of the typed millimetres x, 0 < x < 5, and
// the row shows the kept width, so list and table never disagree.
class CDRasterize : public CPluginToolDialog {
public:
    enum { IDD = 212 };
    enum { IDC_LIST = 1023, IDC_TO_FILE = 3, IDC_FROM_FILE = 4, IDC_SAVE = 1193, IDC_ONLY_SELECTED = 1034 };
    static constexpr UINT kFrameBitmap = 195, kSurroundBitmap = 196;
    static constexpr const char* kSection = "ProgramDefault";

    explicit CDRasterize(CWnd* pParent = nullptr);
    ~CDRasterize() override;

    static AFX_DLGTEMPLATE Template();
    // A row's text: "%.2lf mm" of a width in 1/100 mm.
    static CString RowText(int hundredths);
    // The width in 1/100 mm of a typed text, -1 when it is not a number x
    // with 0 < x < 5.
    static int ParseWidth(LPCTSTR text);
    // The colour of a colour index 1..255 (index 7 black).
    static COLORREF IndexColor(int index);

    CPenTable& GetPenTable() { return *m_pPenTable; }

    BOOL m_bOnlySelected = FALSE;      // in and out
    CListCtrl m_list;
    CImageList m_images;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnSave();
    afx_msg void OnToFile();
    afx_msg void OnFromFile();
    DECLARE_MESSAGE_MAP()

    void MakeSwatches();
    void RefreshRows();

    std::unique_ptr<CPenTable> m_pPenTable;
};
