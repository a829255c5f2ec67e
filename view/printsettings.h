// The settings the view keeps for printing (CPrintSettings) and for its PDF
// output (CPdfOutputSettings). Both load from the program settings
// ("ProgramDefault", through IViewHost); a value the settings do not hold
// keeps the default of the member.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTRaster;
class IViewHost;

class CPrintSettings {
public:
    // Every field at its default; Load fills them from the settings.
    CPrintSettings() = default;

    // Back to the defaults, then every "PW..." value (and "PrintWaterMark")
    // the settings hold. A scale that is not above 0 reads as 1: a print
    // scale divides by both parts.
    void Load(IViewHost& host);
    // Every "PW..." value (and "PrintWaterMark") into the settings, so that
    // the next view starts with them.
    void Store(IViewHost& host) const;

    int m_bPaperHead = 0;       // "PWbPaperHead"
    int m_bFileName = 0;        // "PWbFileName"
    int m_bTime = 0;            // "PWbTime"
    int m_bScale = 0;           // "PWbScale"
    int m_bText = 0;            // "PWbText"
    CString m_strText;          // "PWstrText"
    int m_nWhat = 0;            // "PWiWhat": 0 whole document, 1 visible window, 2 selection or paper frame
    int m_bAllPages = 1;        // "PWm_Pages"
    int m_bFit = 0;             // "PWbFit"
    double m_dScale1 = 1.0;     // "PWscale1" (numerator)
    double m_dScale2 = 1.0;     // "PWscale2" (denominator)
    int m_nXPos = 0;            // "PWm_XPos", mm
    int m_nYPos = 0;            // "PWm_YPos", mm
    int m_bPenBW = 0;           // "PWm_PenBW"
    int m_bUsePenwidth = 0;     // "PWm_bUsePenwidth"
    int m_bNoMargins = 0;       // "PWnoMargins"
    int m_bWaterMark = 0;       // "PrintWaterMark"
    CString m_strRasterName;    // "PWRname": "" prints to the printer
    CString m_strRasterDesc;    // "PWRdesc"
    int m_nRasterSize = 0;      // "PWRsize"
    int m_nRasterFormat = -1;   // "PWRformat"
    int m_nRasterDpi = 0;       // "PWRdpi"
    int m_nRasterColor = 0;     // "PWRcolor"
    int m_bRasterOpen = 1;      // "PWRopen"
    int m_bRasterMulti = 1;     // "PWRmulti"
    CTRaster* m_pBatchRaster = nullptr;   // the shared raster of a print-all batch, not owned
    BYTE m_bLastOfBatch = 1;
};

class CPdfOutputSettings {
public:
    CPdfOutputSettings() = default;
    // Back to the defaults, then every "Pdf..." value the settings hold.
    void Load(IViewHost& host);

    BYTE m_bAuto = 1;            // "PdfAuto"
    int m_nWidth = 2970000;      // "PdfXSize", world units
    int m_nHeight = 2100000;     // "PdfYSize"
    int m_nDpi = 300;            // "PdfDpi"
    BYTE m_bColor = 1;           // "PdfColor"
    BYTE m_bAll = 1;             // "PdfAll"
    BYTE m_bOrigin = 0;          // "PdfOrigin": the drawing's size instead of the page's
    int m_nMargin = 10;          // "PdfMargin", mm
};
