// What the pages of the OCR sheet share: the text size rule, the normalised
// character image, windows-1252 character codes, the segmentation of a raster
// region through glyphkit and the preview of a box of the raster.
#pragma once

#include <utility>
#include <vector>

#include "afxwin.h"
#include "platform/uikit/uikit.h"

class CDC;
class CRgn;
class CSegmentedPage;
class CTRaster;

// "FontSize" of a capital-letter height in millimetres, and back.
int OcrFontSize(double heightMm);
double OcrTextHeight(int fontSize);
// The mean character height (pixels) rounded to half millimetres at dpi, a
// quarter and more rounding up.
double OcrRoundedHeight(double meanPixels, int dpi);

// The character box (right and bottom inclusive) of the raster stretched,
// centred with its aspect kept, into a white 50 x 50 monochrome bitmap on the
// program's drawing layer, read back as its 400 bytes (rows of 8 bytes, 1 =
// paper, 0 = what the raster shows in a colour other than white). The shape
// (height / width) is returned; FALSE when the box holds no pixel.
BOOL NormaliseCharacter(CTRaster* raster, const RECT& box, unsigned char bits[400], double* shape);

// Small and capital forms of c, o, s, u, v, w, x and z differ only in size,
// which the normalised image does not keep: the character's height against
// the row's capital height decides (below 85 % small, else capital). Other
// codes, and a capital height of 0 (none known), give the code back.
int OcrCaseByHeight(int code, int height, int capitalHeight);
// Whether the code's height is the row's capital height: capitals and digits
// other than those of OcrCaseByHeight.
bool OcrHasCapitalHeight(int code);

// The text of a windows-1252 code (128 and up become their character), and
// the code of a text's first character; -1 when it has none in that set.
CString OcrCodeText(int code);
int OcrTextCode(const CString& text);

// One segmentation run of the pages: the region (the selection's bounding box
// clamped to the raster with left rounded down to a multiple of 8, or the
// whole raster) goes to glyphkit as a 1-bit TIFF of the current page in a
// private temporary file ("MV", 0600, deleted right after glyphkit read it),
// and the page that comes back is moved to raster coordinates.
struct COcrScanRequest {
    CTRaster* raster = nullptr;
    CRgn* selection = nullptr;  // used when onlySelected
    BOOL onlySelected = FALSE;
    int smallest = 15, largest = 100;  // 1/10 mm
    int keepSingle = 0;
    int algorithm = 0;
    int (*progress)(void*, int) = nullptr;
    void* user = nullptr;
};
// The region a request scans, in raster pixels.
CRect OcrScanRect(const COcrScanRequest& request);
// A new page (the caller owns it), or null with the reason in error (the
// temporary file could not be made or written; glyphkit returned no page).
CSegmentedPage* OcrScan(const COcrScanRequest& request, CString* error);

// Steps of the pages' previews inside the marker static's rectangle: a 3D
// border, the box (right and bottom exclusive) widened by 5 % and by the zoom
// (50 / zoom - 1), fitted with the device's pixel aspect, the visible part of
// the raster painted (with paperGrey palette entry 0 shown 0xAAAAAA, the raster
// and document unchanged) and the box framed with the pattern brush of bitmap
// 30000. Returns the device rectangle of the box (for drawing over it).
CRect PaintOcrPreview(CDC* dc, CRect area, CTRaster* raster, CRect box, int zoom, BOOL paperGrey,
                      CRect* painted = nullptr);

// The tooltips of a page or dialog: one tool for every control, in tab order,
// whose id names a string of the string table (the string is the tip); the
// tip width is 32767 and it pops down after 10 s.
class COcrControlTips {
public:
    void Create(CWnd* owner);
    // The tip window goes with its owner: the owner's WM_DESTROY calls this.
    void Destroy() {
        if (m_tip.m_hWnd) m_tip.DestroyWindow();
    }
    // Every message of the owner's PreTranslateMessage comes here first.
    void Relay(MSG* msg);
    // The tip of a control, empty when it has none.
    CString TipOf(int id) const;
    const std::vector<std::pair<int, CString>>& Tools() const { return m_tools; }
    const CBCGPToolTipCtrl& Control() const { return m_tip; }

private:
    CBCGPToolTipCtrl m_tip;
    std::vector<std::pair<int, CString>> m_tools;
    CWnd* m_pOwner = nullptr;
    int m_nShown = 0;
};

// Registers the OCR dialogs' strings unless they are there.
void RegisterOcrResources();
// Registers the bitmaps 515, 30000 to 30002, 30007 to 30009, 130 and 133 as
// the files "<id>.png" of the folder.
void RegisterOcrBitmaps(const CString& folder);
