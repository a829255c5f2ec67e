// The raster operation dialogs: calibration, document scale, the distance
// between two points, despeckle / fill holes, orthogonal adjustment,
// rasterizing entities and the colour depth conversion. Each collects its
// values in public fields that hold the result after IDOK; the caller does the
// work, except the colour depth dialog, which converts the raster itself.
// Their templates and texts are registered by RegisterRasterOpsResources().
#pragma once

#include "raster/dialogs/rasteropshost.h"
#include "raster/dialogs/rasteropsslider.h"
#include "platform/uikit/uikit.h"

// Dialog templates and strings.
enum : UINT {
    IDD_RASTEROPS_CALIBRATE = 467,
    IDD_RASTEROPS_SCALE = 350,
    IDD_RASTEROPS_SETSCALE = 348,
    IDD_RASTEROPS_DESPECKLE = 240,
    IDD_RASTEROPS_ORTHO = 190,
    IDD_RASTEROPS_RASTERIZE = 193,
    IDD_RASTEROPS_COLORDEPTH = 490,
    IDS_RASTEROPS_DESPECKLE = 32934,   // "Delete speckles"
    IDS_RASTEROPS_FILLHOLES = 32935,   // "Fill holes"
    IDS_RASTEROPS_INCH = 17816,        // "inch"
};
// Control ids.
enum : int {
    IDC_SCALE_RIGHT = 1006,
    IDC_SCALE_LEFT = 1008,
    IDC_CALIB_UNIT = 1153,
    IDC_CALIB_TYPE0 = 1109,
    IDC_CALIB_TYPE1 = 1111,
    IDC_SETSCALE_DISTANCE = 1190,
    IDC_SETSCALE_UNIT = 1152,
    IDC_ONLY_SELECTED = 1088,
    IDC_SIZE_SLIDER = 1016,
    IDC_SIZE_BUDDY = 1017,
    IDC_ORTHO_DEVIATION = 1061,
    IDC_ORTHO_DEVIATION_BUDDY = 1062,
    IDC_ORTHO_ADJUST = 1058,
    IDC_ORTHO_ADJUST_BUDDY = 1059,
    IDC_ORTHO_BASELINE = 1137,
    IDC_RASTERIZE_ONLY = 1090,
    IDC_DEPTH_CURRENT = 1281,
    IDC_DEPTH_COLORS = 1282,
    IDC_DEPTH_WANTED_COLORS = 1283,
    IDC_DEPTH_LIST = 1284,
    IDC_DEPTH_BUDDY = 1285,
    IDC_DEPTH_SHARP = 1159,
};

void RegisterRasterOpsResources();

// A dialog of the program's look whose buddy sliders show their value when
// they move.
class CRasterOpsDialog : public CBCGPDialog {
    DECLARE_DYNAMIC(CRasterOpsDialog)
public:
    explicit CRasterOpsDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : CBCGPDialog(nIDTemplate, pParent) {}

protected:
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    // The slider with its buddy beside it, attached to the dialog's controls.
    void AttachSlider(CRasterOpsSlider& slider, int sliderId, int buddyId);
    DECLARE_MESSAGE_MAP()
};

// "Calibration": the page scale as left : right, the measuring unit and the
// kind of calibration. IDOK stores right / left as the page scale and the
// unit settings "DefUnit" and "Unit".
class CDCallibrate : public CRasterOpsDialog {
    DECLARE_DYNAMIC(CDCallibrate)
public:
    CDCallibrate(IRasterOpsDoc* pDoc, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    IRasterOpsDoc* m_pDoc;
    double m_dScale = 0;   // 0: take the page scale
    double m_dLeft = 1, m_dRight = 1;
    int m_nUnit = 0;
    int m_nType = 0;       // 0 calibrate, 1 simple scaling

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// "Document scale": the page scale as left : right; IDOK stores it and marks
// the document modified.
class CDScale : public CRasterOpsDialog {
    DECLARE_DYNAMIC(CDScale)
public:
    CDScale(IRasterOpsDoc* pDoc, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    IRasterOpsDoc* m_pDoc;
    double m_dScale = 0;
    double m_dLeft = 1, m_dRight = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// "Type in the distance between the 2 points": a distance above 0 and its unit.
class CDSetScale : public CRasterOpsDialog {
    DECLARE_DYNAMIC(CDSetScale)
public:
    explicit CDSetScale(CWnd* pParent = nullptr);

    double m_dDistance = 0;
    int m_nUnit = 0;   // 0 millimeter .. 7 mile

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// Despeckle and fill holes: the caption comes from the string the caller
// names; the speckle size in tenths of a millimetre (1..20) and whether only
// the selected area is treated (enabled only when it starts checked).
class CDDespecle : public CRasterOpsDialog {
    DECLARE_DYNAMIC(CDDespecle)
public:
    explicit CDDespecle(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

    UINT m_nCaptionId = IDS_RASTEROPS_DESPECKLE;
    int m_bOnlySelected = FALSE;
    int m_nSize = 10;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    CRasterOpsSlider m_slider;
};

// "Orthogonal adjustment": maximum deviation in degrees (1..44), maximum
// adjustment in tenths of a millimetre (0..20), only the selected entities,
// baseline.
class CDOrtho : public CRasterOpsDialog {
    DECLARE_DYNAMIC(CDOrtho)
public:
    explicit CDOrtho(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

    int m_nDeviation = 5;
    int m_nAdjust = 8;
    int m_bOnlySelected = FALSE;
    int m_bBaseline = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    CRasterOpsSlider m_deviation, m_adjust;
};

// "Rasterize": whether only the selected entities are rasterized.
class DRasterize : public CRasterOpsDialog {
    DECLARE_DYNAMIC(DRasterize)
public:
    explicit DRasterize(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

    int m_bOnlySelected = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// "Change Color depth": converts the document raster to the chosen depth
// (with an undo record of the whole page) when "Convert" is pressed.
class CDNewColorDepth : public CRasterOpsDialog {
    DECLARE_DYNAMIC(CDNewColorDepth)
public:
    CDNewColorDepth(IRasterOpsDoc* pDoc, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Per list item: bits per pixel, slider maximum, whether the slider's
    // count is passed to the conversion.
    static int ItemBits(int item);
    static int ItemMaxColors(int item);
    // The list item of a raster depth.
    static int ItemOfDepth(int bits, BOOL grey);
    // A whole number with digit grouping (the locale's separator, a blank
    // when it has none).
    static CString GroupDigits(unsigned long long value);

    IRasterOpsDoc* m_pDoc;
    int m_nItem = 0;
    int m_nColors = 2;
    int m_bSharp = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelChange();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void ShowWantedColors();
    CRasterOpsSlider m_slider;
    DECLARE_MESSAGE_MAP()
};
