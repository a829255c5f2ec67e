// The pages Save As shows after its file dialog (raster target, DWG/DXF
// target, vectors only, markup and vectors), each ending with Save (IDOK),
// Cancel or "<< Back" (4, on which Save As shows its file dialog again), the
// "Save raster" choice of a multi-page raster save, and the page Save As
// shows for a document kind and file type.
#pragma once

#include "afxwin.h"
#include "common/dialogs/dlgcolor.h"

class CQentXPDoc;
class CSaveAsFT;
struct CSaveAsValues;

// The raster formats a DWG's referenced raster file can take, by the format
// choice of CDSaveToDwg: TIFF CCITT Group 4, CALS Type 1, PNG.
constexpr int RasterRefFormats[3] = {29, 50, 75};

// The end of an option page on "<< Back".
constexpr int kSaveAsBack = 4;

// The base of the four pages: "<< Back" (1301) ends with 4.
class CSaveAsPage : public CProgramDialog {
    DECLARE_DYNAMIC(CSaveAsPage)
public:
    enum { IDC_BACK = 1301 };
    explicit CSaveAsPage(UINT id) : CProgramDialog(id, nullptr) {}

protected:
    afx_msg void OnBack();
    DECLARE_MESSAGE_MAP()
};

// "Save to raster": paper size, dpi, colour depth, width and height.
class CDSaveToRaster : public CSaveAsPage {
    DECLARE_DYNAMIC(CDSaveToRaster)
public:
    enum { IDD = 446 };
    enum { IDC_SIZE = 1098, IDC_DPI = 1203, IDC_COLOR = 1204, IDC_WIDTH = 1000, IDC_HEIGHT = 1002 };
    explicit CDSaveToRaster(int formatCode);

    int m_nFormat;
    int m_nWidth = 0; // world units
    int m_nHeight = 0;
    int m_nDpi = 300;
    int m_nColor = 0; // 0 1-bit, 1 8-bit, 2 24-bit

    // The row of the paper table nearest to width x height (half the sum of
    // the differences of the sides; the first of equal rows).
    static int NearestPaper(int width, int height);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSizeChosen();
    DECLARE_MESSAGE_MAP()

private:
    // Remembers the texts shown for the exact sizes, so that a side the user
    // left as shown keeps its exact size (the texts are rounded).
    void NoteShownSizes();

    double m_dWidth = 0.0; // millimetres
    double m_dHeight = 0.0;
    CString m_strShownWidth, m_strShownHeight;
    int m_nSize = 0;
    CString m_strDpi;
};

// "Save as DWG/DXF": the raster part as an embedded picture or an external
// raster file beside the drawing.
class CDSaveToDwg : public CSaveAsPage {
    DECLARE_DYNAMIC(CDSaveToDwg)
public:
    enum { IDD = 447 };
    enum {
        IDC_OLE = 1109,
        IDC_EXTERNAL = 1135,
        IDC_NAME_LABEL = 1274,
        IDC_NAME = 1300,
        IDC_BROWSE = 1257,
        IDC_DPI_LABEL = 1302,
        IDC_DPI = 1203,
        IDC_COLOR_LABEL = 1303,
        IDC_COLOR = 1204,
    };
    // The document's path picks the default format; target: the drawing written.
    CDSaveToDwg(const CString& documentPath, const CString& target);

    int m_nFormat = 0; // index into RasterRefFormats
    int m_nDpi = 300;
    int m_nPlacement = 1; // 0 embedded picture, 1 external raster file
    int m_nColor = 0;
    CString m_strTarget;
    CString m_strRasterPath; // "" after Save with the embedded picture
    CString m_strShown;

    // The path of file relative to the file from (both full paths), or file
    // itself when they share no folder but the root.
    static CString RelativePath(const CString& from, const CString& file);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnOle();
    afx_msg void OnExternal();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    void EnableExternal(BOOL on);
    CString m_strDpi;
};

// "Only vectors": only the markup and vectors go to the chosen format.
class CDSaveOnlyVec : public CSaveAsPage {
    DECLARE_DYNAMIC(CDSaveOnlyVec)
public:
    enum { IDD = 448 };
    CDSaveOnlyVec();
};

// "Markup and vectors": they go into the drawing's model space.
class CDRedlineToDwg : public CSaveAsPage {
    DECLARE_DYNAMIC(CDRedlineToDwg)
public:
    enum { IDD = 449 };
    CDRedlineToDwg();
};

// "Save raster": all pages in one file (0), only the current page (1), all
// pages in separate files (2), with the first numbered name as example.
class CDSaveRaster : public CProgramDialog {
    DECLARE_DYNAMIC(CDSaveRaster)
public:
    enum { IDD = 440 };
    enum { IDC_ONE_FILE = 1273, IDC_CURRENT = 1110, IDC_SEPARATE = 1275, IDC_EXAMPLE = 1274 };
    CDSaveRaster();

    int m_nChoice = 0;
    CString m_strExample;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnChoice();
    DECLARE_MESSAGE_MAP()
};

// The option page for the document's kind and the chosen entry, preset from
// values and handing its choices back into them: IDOK (also when the
// combination has no page), IDCANCEL or 4.
int RunSaveAsOptionPage(CQentXPDoc* doc, const CSaveAsFT& entry, CSaveAsValues& values, const CString& initialName,
                        const CString& target);
// "Save raster" preset with the choice; FALSE on Cancel.
BOOL RunSaveRasterChoice(int& choice, const CString& example, BOOL oneFile);
