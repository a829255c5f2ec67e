// The plug-in's dialogs over a raster as a whole: a new blank raster (194),
// the placement of a raster file being inserted (272), the size and
// resolution of the current raster (143) and its properties (214); and the
// length fields that these and the tool dialogs share.
//
// The dialogs know no raster: the caller sets their inputs in the public
// fields before DoModal and reads the results from them after IDOK. Lengths
// are millimetres throughout; the fields show them in the drawing's unit
// (inches when the host's LUNITS is 3 or more).
#pragma once

#include "afxdlgs.h"
#include "platform/acadhost/acgeom.h"

// One paper size of the size combo boxes; width and height in 1/10000 mm.
struct RasterPaperSize {
    const char* newText;     // the text in the new-raster dialog
    const char* changeText;  // the text in the change-size dialog
    int width;
    int height;
};
constexpr int kRasterPaperSizeCount = 30;
extern const RasterPaperSize RasterPaperSizes[kRasterPaperSizeCount];

// The largest raster these dialogs make or resize, in pixels.
constexpr int kRasterMaxWidth = 65535;
constexpr int kRasterMaxHeight = 32767;

// The resolution lowered so that a raster of the size stays within the pixel
// limits: first for the width (trunc(65535 x 25.4 / width)), then for the
// height (trunc(32767 x 25.4 / height)). A size not above 0 lowers nothing;
// the result is at least 1 when dpi was.
UINT LimitRasterDpi(double widthMm, double heightMm, UINT dpi);

// Pixels of a length at a resolution: mm / 25.4 x dpi, 0.5 added and
// truncated (0 for a length not above 0, the int range's end at most).
int RasterPixels(double mm, UINT dpi);

// TRUE when the host's LUNITS is below 3: lengths are shown in millimetres.
BOOL IsMetricDrawing();

// A length field from the dialog into value (millimetres): the control's text
// (its first 254 characters) without the user's thousands separators, read as
// a number with the user's decimal separator. Inches in a drawing that is not
// metric, unless the control has WS_EX_TRANSPARENT, which marks the fields of
// plain numbers (scale, insertion point).
void ReadLengthField(CDataExchange* pDX, double& value, int nIDC);
// The value into the field: " mm" after it in a metric drawing, else the
// inch mark after value / 25.4 with two more digits; a plain field gets the
// number alone. The user's separators, groups of three, a leading zero.
void WriteLengthField(CDataExchange* pDX, int digits, double value, int nIDC);
// The one or the other, as the exchange goes.
void DDX_Length(CDataExchange* pDX, int nIDC, double& value, int digits);

// The items of the drawing-unit combo boxes.
constexpr int kDrawingUnitCount = 8;
extern const char* const kDrawingUnits[kDrawingUnitCount];

// Placement fields shared by the new and the insert dialogs: drawing unit,
// scale, insertion point, the size text, and the two checks. The unit and
// scale start as the remembered ones of the plug-in's application object and
// become them again on OK.
class CRasterPlacementDlg : public CDialog {
public:
    enum {
        IDC_ZOOM = 1057, IDC_SAVEPATH = 1066, IDC_UNITS = 1210, IDC_SCALE = 1211, IDC_X = 1212, IDC_Y = 1213,
        IDC_SIZETEXT = 1214, IDC_Z = 1215
    };
    CRasterPlacementDlg(UINT nIDTemplate, CWnd* pParent);

    INT_PTR DoModal() override;

    int m_nUnitIndex = 0;
    double m_dScale = 1.0;
    double m_dX = 0, m_dY = 0, m_dZ = 0;
    CString m_strSize;   // "%.1lf , %.1lf" of scale x width and scale x height
    int m_bZoom = TRUE;
    int m_bSavePath = TRUE;

protected:
    void ExchangePlacement(CDataExchange* pDX);
    void FillUnits();
    void SizeText(double widthMm, double heightMm);
    void Remember();
    // Reads the fields without validating them (FALSE when one does not parse).
    BOOL ReadFields();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HINSTANCE m_hResource = nullptr;   // the resources current when it was made
    BOOL m_bValidate = FALSE;          // while OK exchanges the fields
};

// Dialog 194 "Insert new raster": paper size, width, height, DPI, the file
// to make (chosen with "Browse...", OK enabled only then) and the placement.
class CDNewRaster : public CRasterPlacementDlg {
public:
    enum { IDD = 194 };
    enum {
        IDC_WIDTH = 1000, IDC_HEIGHT = 1002, IDC_DPI = 1005, IDC_BROWSE = 1046, IDC_PAPER = 1098,
        IDC_FILENAME = 1140
    };
    explicit CDNewRaster(CWnd* pParent = nullptr);

    static AFX_DLGTEMPLATE Template();
    // The folder "Browse..." starts in: the module's folder and "Examples/"
    // at first, then the folder of the last file chosen, for as long as the
    // process runs.
    static CString GetBrowseFolder();
    static void SetBrowseFolder(const CString& folder);

    // Stores the size and its text and lowers the DPI to the pixel limits.
    void SetSize(double widthMm, double heightMm);
    CSize GetPixelSize() const;

    int m_nPaperIndex = 3;
    double m_dWidth = 0, m_dHeight = 0;
    UINT m_nDpi = 300;
    CString m_strFileName;
    int m_nFileType = 0;   // 0 TIFF, 1 CALS

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnPaperChange();
    afx_msg void OnSizeChange();
    afx_msg void OnPointChange();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()
};

// Dialog 272 "Insert raster": the placement of a raster file of the given
// size (m_dRasterWidth, m_dRasterHeight in mm, set by the caller).
class CDLTAttache : public CRasterPlacementDlg {
public:
    enum { IDD = 272 };
    explicit CDLTAttache(CWnd* pParent = nullptr);

    static AFX_DLGTEMPLATE Template();
    void SetSize();

    double m_dRasterWidth = 0, m_dRasterHeight = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnFieldChange();
    DECLARE_MESSAGE_MAP()
};

// Dialog 143: the current raster's size and resolution and the new ones.
// Inputs: the raster's DPI and pixel size (0 without a raster). After IDOK,
// m_bResize tells whether anything changed; then the caller resizes the
// raster to m_nNewDpi and GetNewPixelSize().
class CDChras : public CDialog {
public:
    enum { IDD = 143 };
    enum {
        IDC_NEWWIDTH = 1000, IDC_NEWHEIGHT = 1002, IDC_NEWDPI = 1005, IDC_PAPER = 1066, IDC_CURWIDTH = 1017,
        IDC_FORMAT = 1018, IDC_CURHEIGHT = 1019, IDC_CURDPI = 1020
    };
    static constexpr const char* kAltered = "Altered";
    explicit CDChras(CWnd* pParent = nullptr);

    static AFX_DLGTEMPLATE Template();
    INT_PTR DoModal() override;
    CSize GetNewPixelSize() const;

    // Inputs.
    UINT m_nDpi = 0;
    CSize m_sizePixels;
    // Shown and chosen.
    CString m_strFormat;
    double m_dWidth = 0, m_dHeight = 0;   // current, mm
    int m_nPaperIndex = -1;
    double m_dNewWidth = 0, m_dNewHeight = 0;
    UINT m_nNewDpi = 0;
    BOOL m_bResize = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void Limit();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaperChange();
    afx_msg void OnSizeChange();
    DECLARE_MESSAGE_MAP()

    HINSTANCE m_hResource = nullptr;
    BOOL m_bValidate = FALSE;
};

// Dialog 214 "Properties": the raster's file and sizes in a tree (images of
// bitmap 213). Inputs set by the caller (left as they are without a raster).
class CDProperties : public CDialog {
public:
    enum { IDD = 214 };
    enum { IDC_TREE = 1110 };
    static constexpr UINT kBitmapId = 213;
    explicit CDProperties(CWnd* pParent = nullptr);

    static AFX_DLGTEMPLATE Template();
    INT_PTR DoModal() override;

    CString m_strFilePath;
    UINT m_nDpi = 0;
    int m_nColorDepth = 0;
    CSize m_sizePixels;
    AcGePoint3d m_ptOrigin;
    AcGeVector3d m_vU, m_vV;

    // depth x width x height / 8, in 64 bits.
    static long long RasterBytes(int depth, int width, int height);

    CTreeCtrl m_tree;
    CImageList m_images;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void Fill();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HINSTANCE m_hResource = nullptr;
};

// Puts the four dialogs and bitmap 213 ("213.png" of the folder, which ends
// with '/' or is empty) into a module's resource table.
void RegisterRasterDialogResources(CResourceTable& table, const CString& pictureFolder);
