// The PDF kit: loads a PDF file into an instance, answers the page count and
// the pages' sizes and rotations, and renders any rectangle of a page at any
// resolution into a device context; it also gives the source text of the
// file's objects by number.
//
// Conventions
// - Every call names an instance made by PdfKitCreateInstance. Calls on one
//   instance must not overlap (its user serialises them); calls on different
//   instances may run on different threads.
// - Page numbers are 1-based.
// - Sizes and boxes are in points (1/72 inch) of the unrotated page, with the
//   origin at the page's lower-left corner and y upwards.
// - Functions returning int return nonzero on success unless said otherwise;
//   PdfKitLastErrorCode tells why the last failing call of an instance failed.
#pragma once

#include "wintypes.h"

// Error codes of PdfKitLastErrorCode.
enum PdfKitError {
    PDFKIT_OK = 0,
    PDFKIT_ERR_INSTANCE = 1,    // no such instance
    PDFKIT_ERR_LOAD = 2,        // the file cannot be opened or is no PDF
    PDFKIT_ERR_NO_DOCUMENT = 3, // nothing loaded
    PDFKIT_ERR_PAGE = 4,        // page number outside the document
    PDFKIT_ERR_ARGUMENT = 5,    // a rotation, resolution or box that is refused
    PDFKIT_ERR_SURFACE = 6,     // the render surface cannot be made (too large, out of memory)
    PDFKIT_ERR_DC = 7,          // the device context refused the pixels
    PDFKIT_ERR_OBJECT = 8,      // no such object
    PDFKIT_ERR_PASSWORD = 9,    // the file is encrypted and the password given does not open it
    PDFKIT_ERR_IMAGE = 10,      // the page draws an image larger than a render can hold
};

// Library entry: reason 1 starts the kit, reason 0 stops it (releasing every
// instance still alive). Returns nonzero when the kit is usable after a start.
int PdfKitLibraryEntry(HINSTANCE module, DWORD reason, LPVOID reserved);

// A new instance id (> 0), 0 when the kit is not started.
int PdfKitCreateInstance();
int PdfKitReleaseInstance(int instance);

// Loads the file; a document loaded before is dropped. password may be empty.
int PdfKitLoadFromFile(int instance, LPCWSTR path, LPCWSTR password);
int PdfKitLastErrorCode(int instance);
// Why the last PdfKitLoadFromFile of the instance failed, as the PDF library
// words it ("" when it loaded or the library gave no reason); valid until the
// next load.
const char* PdfKitLoadErrorText(int instance);
// Number of pages; 0 without a document.
int PdfKitPageCount(int instance);

// Factor applied to every resolution given to PdfKitRenderPageToDC (1 at start).
int PdfKitSetRenderScale(int instance, double scale);

// Detail factor of later renders (1 at start, at least 1): the page is drawn
// as at factor × the render's resolution (a line thinner than a pixel of that
// resolution is widened to one such pixel, images are sampled for it) into the
// pixels of the render's own resolution, much as a render at the finer
// resolution reduced would show it, at the cost of the coarse render.
int PdfKitSetRenderDetail(int instance, double factor);

// A series of renders of one page at one resolution, rotation and detail that
// differ in their box only (the strips of one render): the first records the
// whole page, and each render of the series draws from that recording, so
// that the page's images are decoded once for the series. The recording is
// dropped at the series' end (and when a render of another page or scale
// comes); a box off the recording's pixel grid renders on its own.
int PdfKitBeginRenderSeries(int instance);
int PdfKitEndRenderSeries(int instance);

// Selects a page for the page queries and for PdfKitSetPageRotation.
int PdfKitSelectPage(int instance, int page);
// Unrotated size of the selected page in points (its crop box); 0 without one.
double PdfKitPageWidth(int instance);
double PdfKitPageHeight(int instance);
// Rotation of the selected page in degrees (0, 90, 180, 270): the page's own
// /Rotate until one is set for it.
int PdfKitPageRotation(int instance);
// Sets the rotation of the selected page (a multiple of 90 degrees); later
// renders of that page show it rotated so.
int PdfKitSetPageRotation(int instance, int degrees);

// The rectangle the next renders cover: left, top (the larger y), width and
// height in points of the unrotated page. A width or height of 0 renders
// nothing; without a box the whole page is rendered.
int PdfKitSetPageBox(int instance, double left, double top, double width, double height);
// Where in the device context the rendered rectangle starts (device pixels).
int PdfKitSetRenderDCOffset(int instance, int x, int y);

// Draws the page box of page (1-based), shown at the page's rotation, at
// resolution × scale dots per inch into dc. The pixel size is the box's
// displayed size in inches times the dots per inch, rounded; no side may
// exceed 32 767 pixels, and
// no render takes more than 1 GiB of pixels. A page that draws an image with
// a side over 32 767 pixels (its own, its forms' or their masks) is not
// rendered at all (PDFKIT_ERR_IMAGE): the PDF library cannot hold it.
int PdfKitRenderPageToDC(int instance, double resolution, int page, HDC dc);

// The source text of object number object, beginning with its value ("<<" for
// a dictionary, the stream's dictionary for a stream); "" when there is no
// such object. The text stays valid until the next call on the instance.
const char* PdfKitGetObjectSource(int instance, int object);

// Starts the kit when the program starts and stops it when the program ends;
// Started() tells whether the start succeeded.
class PdfKitLoader {
public:
    PdfKitLoader();
    ~PdfKitLoader();
    PdfKitLoader(const PdfKitLoader&) = delete;
    PdfKitLoader& operator=(const PdfKitLoader&) = delete;
    static bool Started();

private:
    int m_result = 0;
};
