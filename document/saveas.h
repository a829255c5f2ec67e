// Save As: the list of file types the active view's contents can be written
// in, the save dialog with its option pages, and the writers. Every writer
// writes a temporary file beside the target, which replaces the target only
// when the whole save succeeded; a failure leaves the old file and shows the
// writer's reason.
//
// The writers above the document (the view's rendering, the DWG and DGN
// hosts) and the dialogs come through ISaveAsHost; the defaults write
// nothing and cancel every dialog.
#pragma once

#include <memory>
#include <vector>

#include "afxstr.h"
#include "document/docsave.h"
#include "platform/winapi/hostslot.h"

class CQentXPDoc;
class CRaster;

enum SaveAsKind {
    kSaveAsRaster = 0,
    kSaveAsDwg = 1,
    kSaveAsDwf = 2,
    kSaveAsVector = 3,
    kSaveAsNative = 4,
    kSaveAsDgn = 5
};

// PDF in the raster format codes.
constexpr int kSaveAsPdfCode = 999;

// One row of the DWG save-format table as the list needs it.
struct CSaveAsDwgRow {
    CString strFilter;  // "AutoCAD 2000-2002 (*.dxf)|*.dxf|"
    CString strExt;     // "dxf"
    int nFileType = -1; // 0 DWG, 1 DXF
    int nVersion = -1;
    int nDwfCode = -1; // -1 for every row but DWF's
};

// What the view shows, read once when Save As starts.
struct CSaveAsShown {
    BOOL bVectors = FALSE; // entities present and the vector layer shown
    BOOL bDrawing = FALSE; // the drawing layer shown
};

// The values the option pages hand to the writers.
struct CSaveAsValues {
    int nWidth = 0; // world units (1/10000 mm)
    int nHeight = 0;
    int nDpi = 300;
    int nBitsPerPixel = 1; // 1, 8 or 24
    CString strRasterRef;  // DWG: the raster file beside it, "" for none
    int nRasterRefFormat = 29;
    BOOL bOle = FALSE;
};

using SaveAsList = std::vector<std::unique_ptr<CSaveAsFT>>;

// The list for what is shown (unsorted, in the order the entries are added).
SaveAsList BuildSaveAsList(const CSaveAsShown& shown, int docKind, const std::vector<CSaveAsDwgRow>& dwgRows,
                           const CString& nativeTypeName, const CString& filterExt);
// Sorts by CompareSaveAsTypes.
void SortSaveAsList(SaveAsList& list);
// "name(*.ext)|*.ext|" for every entry, then one more "|".
CString SaveAsFilter(const SaveAsList& list);
// The 1-based type index the dialog starts on (0: the dialog's first type).
// rasterFormat: the raster's source format (-1 none); dwgCode: file type *
// 1000 + version of the drawing read (-1 none).
int InitialSaveAsType(const SaveAsList& list, int docKind, int rasterFormat, int dwgCode, const CString& initialName);
// How the typed name fits the chosen type (1-based index into the sorted list):
// - kSaveAsNameFits: its extension is the type's, or one no type has;
// - kSaveAsNameExtended: it had none, and the type's was added to path;
// - kSaveAsNameOfOtherType: it has another type's extension; *otherIndex is
//   that type (the preferred one when several share the extension, else the
//   first) and path is unchanged: the user is to say which is meant.
enum SaveAsNameFit { kSaveAsNameFits, kSaveAsNameExtended, kSaveAsNameOfOtherType };
SaveAsNameFit FitSaveAsName(const SaveAsList& list, int typeIndex, int preferredIndex, CString& path,
                            int* otherIndex);
// path with its extension replaced by ext (added when it has none).
CString WithSaveAsExtension(const CString& path, const CString& ext);

// The numbered file of page n (1-based) of a separate-files save:
// "/d/plan.png", 2 gives "/d/plan_002.png".
CString NumberedPagePath(const CString& path, int n);

// A raster pixel count for a world length at dpi.
int SaveAsPixels(int worldLength, int dpi);

// A temporary file in the target's folder (same extension), made empty with
// the modes the target will have: an existing target's, else 0666 less the
// umask; "" when the folder cannot take one (the reason in *error).
CString SaveAsTempBeside(const CString& target, CString* error);
// FALSE (reason in *error) when target is a file that may not be replaced
// (read-only): asked before anything is written.
BOOL SaveAsReplaceable(const CString& target, CString* error);
// Moves the finished temporary file over the target (a replaced target's
// modes kept); FALSE (temporary removed, reason in *error) when it cannot.
BOOL SaveAsCommit(const CString& temp, const CString& target, CString* error);

class ISaveAsHost {
public:
    virtual ~ISaveAsHost() = default;
    // What the active view shows; by default the document's vectors and its drawing.
    virtual CSaveAsShown GetShown(CQentXPDoc* doc);
    // The DWG save-format table; none by default.
    virtual std::vector<CSaveAsDwgRow> GetDwgRows() { return {}; }
    // File type * 1000 + version of the DWG the document read, -1 for none.
    virtual int GetSourceDwgCode(CQentXPDoc*) { return -1; }
    // The document template's file-type name and filter extension.
    virtual CString GetNativeTypeName() { return "Qent 6.0 Markup and Hybrid (.QZJ)"; }
    // The save dialog on the filter, starting at the name and type index;
    // FALSE on Cancel, else the path and the chosen 1-based index.
    // By default the framework's save dialog.
    virtual BOOL ChooseTarget(const CString& filter, const CString& initialName, int& typeIndex, CString& path);
    // "Save raster" (several pages): choice 0 all pages in one file, 1 only
    // the current page, 2 all pages in separate files; example "plan_001.tif...";
    // oneFile FALSE greys choice 0. FALSE on Cancel. By default the choice stands.
    virtual BOOL ChooseRasterPages(int& choice, const CString& example, BOOL oneFile) { return TRUE; }
    // Save DWG (a DWG document's drawing in another version); by default nothing.
    virtual void SaveDwgAs(CQentXPDoc*) {}
    // The option page for the document's kind and the entry: IDOK, IDCANCEL
    // or 4 ("<< Back"). Values come preset and go back changed.
    virtual int ShowOptionPage(CQentXPDoc*, const CSaveAsFT&, CSaveAsValues&, const CString& initialName,
                               const CString& target) {
        return 1;
    }
    // The document drawn into a new raster of that size; null for none.
    virtual CRaster* RenderToRaster(CQentXPDoc*, int width, int height, int dpi, int bitsPerPixel) { return nullptr; }
    // The same without the vectors and markup (the raster part of a drawing
    // whose vectors go in as entities); by default RenderToRaster.
    virtual CRaster* RenderWithoutVectors(CQentXPDoc* doc, int width, int height, int dpi, int bitsPerPixel) {
        return RenderToRaster(doc, width, height, dpi, bitsPerPixel);
    }
    // DWG, DXF and DWF entries through the drawing host, into path; FALSE
    // with the reason. cancelled: the user stopped at a question.
    virtual BOOL WriteCad(CQentXPDoc*, const CSaveAsFT&, const CString& path, const CString& target,
                          const CSaveAsValues&, const CSaveAsShown&, CString& error, BOOL& cancelled) {
        error = "Drawing files cannot be written here.";
        return FALSE;
    }
    // The whole document without vectors and markup, the part under the
    // document's raster selection, as a picture on the clipboard; FALSE when
    // none was put there (the default).
    virtual BOOL CopyPictureToClipboard(CQentXPDoc*) { return FALSE; }
    // The DGN host of the document writes path.
    virtual BOOL WriteDgn(CQentXPDoc*, const CString& path, CString& error) {
        error = "DGN files cannot be written here.";
        return FALSE;
    }
};

ISaveAsHost& GetSaveAsHost();
ISaveAsHost* SetSaveAsHost(ISaveAsHost* host);
using ScopedSaveAsHost = CScopedSetter<ISaveAsHost*, &SetSaveAsHost>;
