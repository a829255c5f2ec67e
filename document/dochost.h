// What the document needs from the layers above it (the application object,
// the view, the main frame) and from the readers other parts of the program
// add (foreign files, the drawing-manager container, the PDF reader). The application registers an IDocumentHost at start-up; until
// then, and in tests, the default answers as each member says: the built-in
// settings, its own hand-over slots, no message, no foreign reader, no frame.
#pragma once

#include "afx.h"
#include "afxmsg.h"
#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CArchive;
class CObject;
class CQentXPDoc;
class CQZVdb;
class CRaster;

// A drawing handed to the next new document (the comparison and its manual
// adjustment make it). The document takes the database and the raster.
struct CDocPackage {
    CQZVdb* pVdb = nullptr;       // owned until taken
    CRaster* pRaster = nullptr;   // owned until taken
    int nKind = 1;
    CString strBaseName;          // the title before "-%d"
    int nInitialTool = 0;         // not 0: the package stays pending for the tool
    CObject* pSources[2] = {};    // the two compared documents, not owned
    ~CDocPackage();
};

// The new-job parameters File New hands to the next new document.
struct CNewJobParams {
    int nPaperWidth = 0;    // world units
    int nPaperHeight = 0;
    int nDpi = 300;
    BOOL bRasterImage = FALSE;
    int nColorChoice = 0;   // 0..5
};

// What "Properties for new entities" shows and gives back.
struct CNewEntityProperties {
    COLORREF color = static_cast<COLORREF>(-1);  // -1: by layer
    COLORREF layerColor = 0;
    int lineWidth = 0;                           // 1/10 mm
    BOOL transparent = FALSE;
};

// What "Explode" asks: Bezier curves into lines, and how many per curve.
struct CExplodeChoice {
    BOOL bezierToLines = FALSE;
    int lines = 20;
};

// The main frame as the document sees it (status read-outs, progress, page
// combo, information pane). The shell implements it.
class IDocFrame {
public:
    virtual ~IDocFrame() = default;
    virtual void SetProgress(int percent) {}
    virtual void ClearReadouts() {}
    virtual void DisableStatusBar() {}
    // count 0 clears the page controls.
    virtual void FillPageCombo(int count) {}
    virtual void SetCurrentPage(int page) {}
    // The information pane's client width, 0 when there is none.
    virtual int GetInfoPaneWidth() { return 0; }
    // The width of the text in the pane's font.
    virtual int MeasureText(const CString& text) { return 0; }
    // The path shortened to the width (the folder replaced by an ellipsis).
    virtual CString CompactPath(const CString& path, int width) { return path; }
};

// The hint object of UpdateAllViews for a changed area: the views repaint
// that world rectangle.
class CWorldRectHint : public CObject {
public:
    explicit CWorldRectHint(const RECT& r) : rect(r) {}
    RECT rect;
};

// The view as the document sees it. The view class implements it next to
// its CView base.
class IDocView {
public:
    virtual ~IDocView() = default;
    virtual void ResetView() {}
    virtual BOOL IsInPreview() { return FALSE; }
    virtual void ZoomAll() {}
    virtual void RedrawNow() {}
    // Page change (CQentXPDoc::SetPage). Stores the view's world rectangle
    // under the page; FALSE (nothing stored) when the rectangle is empty.
    virtual BOOL RememberPageRect(int page) { return FALSE; }
    // Takes the rectangle stored for the page; FALSE when there is none.
    virtual BOOL RestorePageRect(int page) { return FALSE; }
    virtual void ClearZoomLock() {}
    // The view scrolls through the pages (it started with tool 14).
    virtual BOOL IsPageWheel() { return FALSE; }
    // Takes back the rectangle of the old page and shifts it so that the end
    // of the previous page (how 1) or the start of the next (how 0) shows,
    // 10 device pixels of it.
    virtual void ShiftFromPage(int oldPage, int how) {}
    // The document replaced its raster object (a page of a drawing, a PDF or
    // a metafile document gets a raster of its own): the view lets go of the
    // old one.
    virtual void OnRasterReplaced() {}
    // Before the document is saved or asked whether to save: what the
    // current tool holds for the drawing but has not added yet (the lines of
    // the lines tool) goes into the document.
    virtual void CommitToolWork() {}
};

class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // Settings of "ProgramDefault".
    virtual int GetInitialTool() { return 13; }
    virtual CString GetVSettingsName() { return "<Morvalen>"; }
    // The hand-overs to the next new document; the default keeps them here.
    virtual CDocPackage*& PendingPackage();
    virtual CRaster*& PendingRaster();
    virtual CNewJobParams*& PendingNewJob();
    // The main frame, null before it exists.
    virtual IDocFrame* GetFrame() { return nullptr; }
    virtual void MessageBox(const CString& text, UINT type) {}
    // No reader took the file: the cannot-read dialog with the text (the
    // path, and a reader's reason on the next line); a message by default.
    virtual void ShowCantReadFile(const CString& text);
    // Sends a command to the main window.
    virtual void PostCommand(UINT id) {}
    // Settings of "ProgramDefault" the readers of foreign files use.
    virtual int GetProfileInt(LPCTSTR key, int def) { return def; }
    virtual CString GetProfileString(LPCTSTR key, LPCTSTR def) { return def; }
    // A file chosen in the open dialog (filter "text|*.ext|...|", the
    // initial name); "" when cancelled or there is no window.
    virtual CString ChooseFile(const CString& initialName, LPCTSTR filter) { return CString(); }
    // The document template's filter extension.
    virtual CString GetFilterExt() { return ".QZJ"; }
    // Readers other parts of the program add. Each answers TRUE when it took
    // the file (the document then holds its database and raster).
    virtual BOOL OpenForeignFile(CQentXPDoc* doc, const CString& path) { return FALSE; }
    // Kind 6: the PDF file of a document; TRUE when it opened. By default
    // the foreign readers' PDF reader opens it.
    virtual BOOL OpenPdf(CQentXPDoc* doc, const CString& path);
    // Kinds 3 and 7: the DWG or DGN file embedded in a document; TRUE when
    // the drawing host opened it. By default the foreign readers open it.
    virtual BOOL OpenCadDrawing(CQentXPDoc* doc, int kind, const CString& path);
    // The file of the document's drawing host (kinds 3, 7) or PDF reader
    // (kind 6) that the container embeds; "" for none. By default the file
    // the foreign readers know.
    virtual CString GetPartFile(CQentXPDoc* doc);
    // The e-mail save: all pages rendered into a PDF file by the active view.
    virtual BOOL SavePagesAsPdf(CQentXPDoc* doc, const CString& path) { return FALSE; }

    // --- document commands: the questions and dialogs of the layers above ---
    // A message box that asks (MB_ flags); the button chosen, IDCANCEL by default.
    virtual int Ask(const CString& text, UINT type) { return IDCANCEL; }
    // "Properties for new entities" on the values; FALSE (values unchanged) on Cancel.
    virtual BOOL EditNewEntityProperties(CNewEntityProperties& values) { return FALSE; }
    // "Explode" on the values; FALSE on Cancel.
    virtual BOOL AskExplode(CExplodeChoice& choice) { return FALSE; }
    // The main frame's colour read-out: the colour, or the layer colour with
    // the by-layer mark.
    virtual void ShowCurrentColor(COLORREF color, BOOL byLayer) {}
    // Stores a setting of "ProgramDefault".
    virtual void WriteProfileInt(LPCTSTR key, int value) {}
    // The main frame's option "Close previous document when open a new".
    virtual void SetClosePreviousOnOpen(BOOL on) {}
    // "DWG size / unit..." on the document's drawing, the scale texts preset
    // when both are given; TRUE when anything was applied, FALSE by default.
    virtual BOOL RunDwgSize(CQentXPDoc* doc, const CString& numerator, const CString& denominator) { return FALSE; }
    // "PDF settings..." on the PDF output settings of the document's view;
    // nothing by default.
    virtual void RunPdfSettings(CQentXPDoc* doc) {}
};

IDocumentHost& GetDocumentHost();
IDocumentHost* SetDocumentHost(IDocumentHost* host);
using ScopedDocumentHost = CScopedSetter<IDocumentHost*, &SetDocumentHost>;
