// The PDF output of the view: the pixel layout of a page, the save dialog
// with its "Only selected area" box, and the hand-over to the desktop's mail
// program.
#pragma once

#include "afxdlgs.h"
#include "common/dialogs/filepath.h"
#include "view/printsettings.h"

// Where a drawing goes on one PDF page raster.
struct CPdfPageLayout {
    int dpi = 0;            // the dpi drawn at
    int requestedDpi = 0;   // the dpi asked for, when the page raster's cap lowered it; else 0
    int margin = 0;         // pixels on every side, clamped to the page
    CSize picture;          // the drawing's pixels inside the margins
    CSize page;             // the page raster; empty when there is nothing to draw
    // The page for a drawing of the world size drawing, of which the part
    // drawn is drawn (both world units): auto size raises the dpi of drawings
    // above 841 mm, the page turns for a drawing taller than wide, and the
    // picture keeps the drawing's aspect.
    static CPdfPageLayout Compute(const CPdfOutputSettings& settings, CSize drawing, CSize drawn);
};

// The save dialog of "Save as file...". Area mode: 0 no selection (no box),
// 1 a selection but the whole document, 2 only the selected area.
class CFileDialogSavePdf : public CFileDialogEx {
public:
    static constexpr DWORD kOnlySelectedArea = 1299;
    CFileDialogSavePdf(int areaMode, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent);
    INT_PTR DoModal() override;
    int m_nAreaMode;
};

// Hands the file to the desktop's mail program (xdg-email --attach file),
// started directly with its arguments and waited for. 0, or -1 with the
// reason in error (not installed, could not start, refused).
int SpawnMailWithAttachment(const CString& file, CString& error);
