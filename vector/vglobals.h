// The vector model's globals (the active database and document, the undo
// switch, the schema version being read, two flags the view and its tools
// set) and the two small interfaces through which it reaches the layers above
// it: the document (IUndoOwner, made active through g_pActiveDoc) and the
// vector host (the program shell, the main window and the view, registered
// with SetVectorHost). Until they are there, and in tests, defaults stand in.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CQZVdb;
class CUndo;
class CVecExport;
class IDwgHost;
class IPenTable;
class IVectorClipboard;

// The document as the vector model sees it: the owner of an undo list, a
// current page and a vector database. The document class implements it.
class IUndoOwner {
public:
    virtual ~IUndoOwner() = default;
    // The head of the undo list (null when empty). Records link themselves in
    // and out through this reference.
    virtual CUndo*& UndoHead() = 0;
    // Page that new entities take and the only page whose entities are selectable.
    virtual int GetCurrentPage() const = 0;
    // 1 vector, 2 raster, 3 DWG, 4 HP-GL/2, 5 WMF, 6 PDF, 7 DGN.
    virtual int GetDocKind() const { return 1; }
    // A DWG document whose drawing shows a black background.
    virtual BOOL HasBlackBackground() const { return FALSE; }
    // The database whose entities the vector undo records look up.
    virtual CQZVdb* GetVdb() = 0;
    virtual void SetModifiedFlag(BOOL bModified) = 0;
    virtual void UpdateAllViews() {}
};

// Services of the program shell, the main window and the view, and the
// program settings the vector model reads. Every default does nothing, makes
// nothing or gives the built-in setting; the clipboard is an in-process store.
// Escape is polled through the platform's key state (GetAsyncKeyState), not
// through the host.
class IVectorHost {
public:
    virtual ~IVectorHost() = default;
    // Program settings read when a database is reset.
    virtual int GetCurLinewidth() { return 0; }
    virtual CString GetLinetypesXml() { return CString(); }
    // Program length unit: "mm" or anything else for inches.
    virtual CString GetUnit() { return "mm"; }
    // Unit index of descriptions (0 mm .. 7 mile, -1 the program unit).
    virtual int GetDefUnit() { return 0; }
    // Program setting "PWm_PenBW": printed paper frames in black and white
    // when not 0.
    virtual int GetPWmPenBW() { return 0; }
    // Progress of long work, 0 to 100; 0 removes it.
    virtual void SetProgress(int percent) {}
    // The main window's status text; an empty text clears it.
    virtual void SetStatusTextId(UINT id) {}
    virtual void SetStatusText(const CString& text) {}
    // A message box of the type (MB_ flags).
    virtual void MessageBox(const CString& text, UINT type) {}
    // A string of the string table; FALSE when it is not there.
    virtual BOOL LoadString(UINT id, CString& text) { return FALSE; }
    // Key-state flags of the view's last mouse message (8 = Ctrl).
    virtual UINT GetKeyFlags() { return 0; }
    // The clipboard (vclipboard.h); the default is the in-process store.
    virtual IVectorClipboard& GetClipboard();
    // The export filters: a new exporter of the export kind (owned by the
    // caller), or null for a kind without a filter.
    virtual CVecExport* CreateExport(int kind) { return nullptr; }
    // The CAD exchange's pen table of a drawing host (null: none) from the
    // profile section at a scale (owned by the caller); null when it cannot
    // be made.
    virtual IPenTable* CreatePenTable(IDwgHost* host, const CString& section, double scale) { return nullptr; }
};

// The registered host; never null (the default when none is set).
IVectorHost& GetVectorHost();
// Registers a host (null restores the default); returns the previous one (null
// for the default). The caller keeps ownership.
IVectorHost* SetVectorHost(IVectorHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedVectorHost = CScopedSetter<IVectorHost*, &SetVectorHost>;

// A string of the string table, or the given fallback.
CString VecLoadString(UINT id, LPCTSTR fallback);

// The database that new entities belong to.
extern CQZVdb* g_pActiveVdb;
// The document whose undo list receives records; null means no recording.
extern IUndoOwner* g_pActiveDoc;
// While above 0 no vector undo record is made.
extern int g_nUndoSuspend;
// Set while the view highlights the entity under the cursor.
extern BYTE g_bHoverHighlight;
// Set while a tool clones an entity that keeps its selected state.
extern BYTE g_bCloneSelection;
// Schema version of the document (or package) being read; 65 at rest.
extern int g_nSchemaVersion;
constexpr int kCurrentSchemaVersion = 65;

// Raises and lowers the undo-suspend counter; lowering stops at 0.
inline void SuspendUndo() { ++g_nUndoSuspend; }
inline void ResumeUndo() {
    if (g_nUndoSuspend > 0) --g_nUndoSuspend;
}
// TRUE when vector undo records are made now.
inline BOOL IsUndoRecording() { return g_pActiveDoc != nullptr && g_nUndoSuspend == 0; }

// Raises the counter for the lifetime of the object.
class CUndoSuspender {
public:
    CUndoSuspender() { SuspendUndo(); }
    ~CUndoSuspender() { ResumeUndo(); }
    CUndoSuspender(const CUndoSuspender&) = delete;
    CUndoSuspender& operator=(const CUndoSuspender&) = delete;
};
