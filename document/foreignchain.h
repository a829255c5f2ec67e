// The readers of foreign drawings as the document sees them: the CAD and
// plot-file readers that a library above the CAD exchange registers
// (document/foreign), the creeping progress read-out of CAD loading and the
// one-time drawing-scale set-up of a CAD page.
#pragma once

#include <string>

#include "afxwin.h"
#include "platform/winapi/hostslot.h"

class CQentXPDoc;
class CMyProg;

// Program-wide AutoCrop rectangle: fractions of the raster size in the order
// left, right, top, bottom; all 0 (no crop) until the AutoCrop command sets it.
extern double g_adAutoCrop[4];

// Shows the percentage in the main frame's progress read-out.
void ReportLoadProgress(int percent);

// One step of the CAD loading read-out: when more than 100 ms passed since
// tick, the shown percentage creeps 5 % of the way to 98 and the tick is
// renewed; TRUE when it changed.
BOOL CreepProgress(DWORD now, DWORD& tick, double& percent);
// The percentage the read-out shows for the value (+ 0.5, truncated).
int ShownPercent(double percent);

// What PreparePageScale needs of a CAD host for the current layout or model.
class ICadPageHost {
public:
    virtual ~ICadPageHost() = default;
    virtual bool IsDwg() const = 0;
    // Extents in drawing units: minimum and maximum corners.
    virtual void GetExtents(double& minX, double& minY, double& maxX, double& maxY) = 0;
    // The document rectangle in world units.
    virtual CRect GetRect() = 0;
    virtual void FitToSize(double width, double height) = 0;
    virtual double GetUnitsFactor() = 0;
    virtual void SetUnitsFactor(double factor) = 0;
    virtual void SetUnit(int unit) = 0;
};

// The first standard scale number at or above x (1, 5, 10, 25, 50, 75, 100,
// 150, ... 1000), above 1000 the next multiple of 500 by rounding.
double StandardScaleNumber(double x);
// Fits the current page of the document to the host (see PreparePageScale).
BYTE* PreparePageScaleWith(CQentXPDoc* doc, ICadPageHost& host);

// The readers of the chain that need the CAD exchange. The default takes no
// file; document/foreign registers the real one.
class IForeignReaders {
public:
    virtual ~IForeignReaders() = default;
    // Each reader below fills reason only when it recognised the file as its
    // own (by its signature) and still refused it.
    // DWG, DXF and DWF: TRUE when the document became a drawing (kind 3).
    virtual BOOL OpenCadDrawing(CQentXPDoc* doc, const CString& path, CString& reason) { return FALSE; }
    // DGN design files: TRUE when the document became a design (kind 7).
    virtual BOOL OpenDesignFile(CQentXPDoc* doc, const CString& path, CString& reason) { return FALSE; }
    // HP-GL plot files: TRUE when the document became a plot (kind 4).
    virtual BOOL OpenPlotFile(CQentXPDoc* doc, const CString& path, CString& reason) { return FALSE; }
    // Kinds 3 and 7: the current layout or model as PreparePageScale sees it
    // (null: none).
    virtual ICadPageHost* GetCadPage(CQentXPDoc* doc) { return nullptr; }
    // Kinds 3 and 7: the document rectangle of the current layout or model;
    // selecting a layout or model.
    virtual CSize GetCadDrawingSize(CQentXPDoc* doc) { return CSize(0, 0); }
    virtual BOOL SelectCadLayout(CQentXPDoc* doc, int index) { return FALSE; }
    // Kinds 3 and 7: the drawing's version text ("" when unknown).
    virtual CString GetCadVersionText(CQentXPDoc* doc) { return CString(); }
    // The file of the document's DWG host ("" without one).
    virtual CString GetCadFileName(CQentXPDoc* doc) { return CString(); }
    // Whether the document's DWG host shows its drawing on black.
    virtual BOOL IsCadBackgroundBlack(const CQentXPDoc* doc) { return FALSE; }
    // Kinds 3 and 7: the DWG or DGN file embedded in a document opens as its
    // drawing host on the document's current page (the document keeps its
    // markup and pages); TRUE when it opened.
    virtual BOOL OpenCadPart(CQentXPDoc* doc, int kind, const CString& path) { return FALSE; }
    // Kinds 3 and 7: the file of the document's drawing host ("" without one).
    virtual CString GetCadPartFile(CQentXPDoc* doc) { return CString(); }
    // PDF files: TRUE when the document became a PDF document (kind 6).
    // final is set when no other reader may take the file either (a PDF
    // protected by a password, which other readers would take for garbage).
    virtual BOOL OpenPdfFile(CQentXPDoc* doc, const CString& path, CString& reason, BOOL& final) { return FALSE; }
    // Kind 6: selects a page with its page raster and makes the document's
    // header-only raster and the page's rotation follow it; TRUE when the
    // reader took the page.
    virtual BOOL SelectPdfPage(CQentXPDoc* doc, int index) { return FALSE; }
    // Kind 6: the current page's extent in world units.
    virtual CSize GetPdfDrawingSize(CQentXPDoc* doc) { return CSize(0, 0); }
    // Kind 6: the PDF file embedded in a document opens as its reader (the
    // document keeps its markup and pages); TRUE when it opened.
    virtual BOOL OpenPdfPart(CQentXPDoc* doc, const CString& path) { return FALSE; }
    // Kind 6: the file of the document's PDF reader ("" without one).
    virtual CString GetPdfFile(CQentXPDoc* doc) { return CString(); }
    // Kind 6: turns the current page a quarter turn (degrees 90 or -90); the
    // page's record takes the reader's rotation and the header-only raster
    // follows the page. FALSE without a reader.
    virtual BOOL RotatePdfPage(CQentXPDoc* doc, int degrees) { return FALSE; }
};

// The text of the cannot-read dialog, under the path, for a file that no
// reader recognises as its own.
extern const char kNoReaderText[];

// The first count bytes of the file (fewer when it is shorter, none when it
// cannot be read).
std::string ReadFileHead(const CString& path, size_t count);

IForeignReaders& GetForeignReaders();
IForeignReaders* SetForeignReaders(IForeignReaders* readers);
using ScopedForeignReaders = CScopedSetter<IForeignReaders*, &SetForeignReaders>;
