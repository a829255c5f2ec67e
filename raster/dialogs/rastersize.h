// The raster size dialogs: CDChangeRaster ("Change raster") resizes the
// document's raster, CDNewRaster ("Insert new raster") sizes a blank raster.
// Both offer the paper sizes of papersize.h or a typed width and height with
// a resolution, and give the size in pixels; the caller resizes or creates
// the raster. Their templates are data registered in the resource table (the
// constructors register them when missing).
#pragma once

#include "raster/dialogs/papersize.h"
#include "platform/uikit/uikit.h"

class CTRaster;

// Control ids shared by both dialogs.
enum {
    IDC_RASTER_SIZELIST = 1098,
    IDC_RASTER_WIDTH = 1000,
    IDC_RASTER_HEIGHT = 1002,
    IDC_RASTER_DPI = 1005,
};

// Resolution limits of both dialogs.
constexpr int kRasterMinDpi = 1;
constexpr int kRasterMaxDpi = 10000;
// World sizes that a typed width or height may take.
constexpr int kRasterMinUnits = 1;
constexpr int kRasterMaxUnits = 99999999;

class CDChangeRaster : public CBCGPDialog {
public:
    enum { IDD = 207 };
    enum { IDC_CUR_FORMAT = 1102, IDC_CUR_WIDTH = 1103, IDC_CUR_HEIGHT = 1104, IDC_CUR_DPI = 1105 };
    // The text of the format for a size that matches no paper (string 17873).
    enum { IDS_ALTERED = 17873 };

    explicit CDChangeRaster(CWnd* pParent = nullptr);
    static AFX_DLGTEMPLATE Template();
    static void RegisterTemplate();

    // The new size in pixels at the chosen DPI.
    CSize GetPixelSize() const;

    // Set by the caller before DoModal: the raster being resized (its size and
    // DPI are shown as the current size; the dialog does not change it).
    CTRaster* m_pRaster = nullptr;

    int m_nDpi = 300;
    int m_nSel = -1;               // selected size-list item, -1 none
    CString m_strCurDpi, m_strCurFormat, m_strCurHeight, m_strCurWidth;
    CString m_strNewWidth, m_strNewHeight;
    int m_nNewWidth = 0;           // world units
    int m_nNewHeight = 0;
    BOOL m_bInit = FALSE;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void ShowNewSize();
    afx_msg void OnSelectSize();
    afx_msg void OnSizeKillFocus();
    DECLARE_MESSAGE_MAP()
};

class CDNewRaster : public CBCGPDialog {
public:
    enum { IDD = 194 };
    enum { IDC_SIZETEXT = 1007, IDC_COLORS2 = 1008, IDC_COLORS16 = 1009, IDC_COLORS256 = 1010 };

    explicit CDNewRaster(CWnd* pParent = nullptr);
    static AFX_DLGTEMPLATE Template();
    static void RegisterTemplate();

    // The size in pixels at the chosen DPI.
    CSize GetPixelSize() const;
    // Bits per pixel of the colours choice: 1, 4 or 8.
    int GetBitsPerPixel() const;
    // "%d x %d pixel, %dKb" for the current size, DPI and colours.
    CString MakeSizeText() const;

    int m_nSel = 3;                // A3
    CString m_strSize;
    int m_nColors = 0;             // 0 two, 1 sixteen, 2 256 colours
    int m_nDpi = 300;
    double m_dWidth = 420;         // millimetres, as shown
    double m_dHeight = 297;
    int m_nNewWidth = 0;           // world units
    int m_nNewHeight = 0;
    BOOL m_bInit = FALSE;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Reads the fields as they stand (no messages), takes the sizes that are
    // in range, and shows the sizes and the size text again.
    void Recompute();
    afx_msg void OnSelectSize();
    afx_msg void OnChanged();
    DECLARE_MESSAGE_MAP()
};

// Dialog data exchange of a length in millimetres through an edit that shows
// and takes the program unit ("mm", or inches converted by 25.4); the locale's
// thousands separators are ignored when reading.
void DDX_RasterLength(CDataExchange* pDX, int nIDC, double& millimetres);
// A number typed in an edit (thousands separators ignored, a unit after it
// allowed); FALSE when the text does not start with one.
BOOL ParseRasterLength(const CString& text, double* value);
