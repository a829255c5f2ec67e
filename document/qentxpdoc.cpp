// The document object: construction, contents, temporary files, new and
// opened documents, the page accessors and the page change, the
// information text.
#include "document/qentxpdoc.h"

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

#include "afxdlgs.h"
#include "common/lengthfmt.h"
#include "document/docsave.h"
#include "document/dochost.h"
#include "document/docversion.h"
#include "document/foreignchain.h"
#include "raster/craster.h"
#include "raster/rasterformats.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"

// Builds a document from material waiting at the host or from a file, switches its pages and
// describes it to the user. m_nKind (1 to 7, in the order of KindName) decides which part answers
// for size and pages, while m_pVdb carries one record per page with scale, unit, origin and
// rotation. OnOpenDocument accepts a file only when both m_pVdb and m_pRaster exist afterwards,
// whatever the kind. g_pActiveDoc is shared by all documents: it has to point at this one while
// its undo records are deleted, and a failed open puts the former value back.
IMPLEMENT_DYNCREATE(CQentXPDoc, CDocument)

BEGIN_MESSAGE_MAP(CQentXPDoc, CDocument)
    // Document commands and their states, corner commands (doccommands.cpp, doccorners.cpp)
    ON_COMMAND(32783, &CQentXPDoc::OnRasterInvert)
    ON_COMMAND(32828, &CQentXPDoc::OnRasterMirrorHorizontal)
    ON_COMMAND(32829, &CQentXPDoc::OnRasterMirrorVertical)
    ON_COMMAND(32888, &CQentXPDoc::OnRasterCrop)
    ON_COMMAND(32875, &CQentXPDoc::OnRasterDespeckle)
    ON_COMMAND(32850, &CQentXPDoc::OnRasterFillHoles)
    ON_COMMAND(32874, &CQentXPDoc::OnRasterSize)
    ON_COMMAND(32892, &CQentXPDoc::OnRasterColorDepth)
    ON_COMMAND(33027, &CQentXPDoc::OnRasterColorReduction)
    ON_COMMAND(32837, &CQentXPDoc::OnCloseRaster)
    ON_COMMAND(32838, &CQentXPDoc::OnCloseDwg)
    ON_COMMAND(32821, &CQentXPDoc::OnNewEntityProperties)
    ON_COMMAND(57643, &CQentXPDoc::OnEditUndo)
    ON_COMMAND(32896, &CQentXPDoc::OnInsertCorner)
    ON_COMMAND(32899, &CQentXPDoc::OnLockCorner)
    ON_COMMAND(32895, &CQentXPDoc::OnBreak)
    ON_COMMAND(32894, &CQentXPDoc::OnBreakPoly)
    ON_COMMAND_RANGE(32900, 32906, &CQentXPDoc::OnConvertEntity)
    ON_COMMAND(33104, &CQentXPDoc::OnExplode)
    ON_COMMAND(32931, &CQentXPDoc::OnReturnAndUpdate)
    ON_COMMAND(33193, &CQentXPDoc::OnSaveCroppedAndOpenNext)
    ON_COMMAND(33195, &CQentXPDoc::OnFastDwgViewing)
    ON_UPDATE_COMMAND_UI(32783, &CQentXPDoc::OnUpdateEditableRaster)
    ON_UPDATE_COMMAND_UI(32828, &CQentXPDoc::OnUpdateEditableRaster)
    ON_UPDATE_COMMAND_UI(32829, &CQentXPDoc::OnUpdateEditableRaster)
    ON_UPDATE_COMMAND_UI(32888, &CQentXPDoc::OnUpdateRasterCrop)
    ON_UPDATE_COMMAND_UI(32875, &CQentXPDoc::OnUpdateBilevelRaster)
    ON_UPDATE_COMMAND_UI(32850, &CQentXPDoc::OnUpdateBilevelRaster)
    ON_UPDATE_COMMAND_UI(32874, &CQentXPDoc::OnUpdateEditableRaster)
    ON_UPDATE_COMMAND_UI(32892, &CQentXPDoc::OnUpdateEditableRaster)
    ON_UPDATE_COMMAND_UI(33027, &CQentXPDoc::OnUpdateColourRaster)
    ON_UPDATE_COMMAND_UI(32837, &CQentXPDoc::OnUpdateEditableRaster)
    ON_UPDATE_COMMAND_UI(32838, &CQentXPDoc::OnUpdateCloseDwg)
    ON_UPDATE_COMMAND_UI(32881, &CQentXPDoc::OnUpdateDwgKind)
    ON_UPDATE_COMMAND_UI(33102, &CQentXPDoc::OnUpdateDwgKind)
    ON_UPDATE_COMMAND_UI(32882, &CQentXPDoc::OnUpdateKindSet)
    ON_UPDATE_COMMAND_UI(32821, &CQentXPDoc::OnUpdateKindSet)
    ON_UPDATE_COMMAND_UI(33103, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(57643, &CQentXPDoc::OnUpdateEditUndo)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CQentXPDoc::OnUpdateFileSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CQentXPDoc::OnUpdateFileSaveAs)
    ON_COMMAND(ID_FILE_SAVE_AS, &CQentXPDoc::OnFileSaveAs)
    ON_COMMAND(32772, &CQentXPDoc::OnSaveRasterAs)
    ON_COMMAND(32771, &CQentXPDoc::OnSaveVectorsAs)
    ON_COMMAND(33102, &CQentXPDoc::OnSaveDwgAs)
    ON_COMMAND(32881, &CQentXPDoc::OnDwgSize)
    ON_COMMAND(33103, &CQentXPDoc::OnPdfSettings)
    ON_UPDATE_COMMAND_UI(32772, &CQentXPDoc::OnUpdateSaveRasterAs)
    ON_UPDATE_COMMAND_UI(32771, &CQentXPDoc::OnUpdateSaveVectors)
    ON_UPDATE_COMMAND_UI(57612, &CQentXPDoc::OnUpdateKindSet)
    ON_UPDATE_COMMAND_UI(388, &CQentXPDoc::OnUpdatePageList)
    ON_UPDATE_COMMAND_UI(32896, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(32899, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(32895, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(32894, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI_RANGE(32900, 32906, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(33104, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(32931, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(33193, &CQentXPDoc::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(33195, &CQentXPDoc::OnUpdateFastDwgViewing)
END_MESSAGE_MAP()


namespace {

// The vector export dialog's filter (string 17817) and flags: 6150 without
// "file must exist" (0x1000), which a save dialog cannot ask.
constexpr DWORD kSaveVectorFlags = 6150 & ~0x1000u;
constexpr int kMaxPage = 65535;

// Pages are addressed through the growth rule only up to this number.
void CheckPageIndex(int n) {
    // PageRecord adds records until the asked index exists, so without this limit one wild page
    // number would allocate records without end. The highest index, 65535, allows 65536 records.
    if (n < 0 || n > kMaxPage) AfxThrowInvalidArgException();
}

}  // namespace

// The package owns both parts until OnNewDocument takes them over and nulls the pointers; a
// package that is never used frees them here.
CDocPackage::~CDocPackage() {
    delete pVdb;
    delete pRaster;
}

namespace {
CHostSlot<IDocumentHost> g_host;
// Material for the next new document. The host's accessors return these pointers by reference, so
// that OnNewDocument can both read a slot and empty it.
CDocPackage* g_pendingPackage = nullptr;
CRaster* g_pendingRaster = nullptr;
CNewJobParams* g_pendingJob = nullptr;
}  // namespace

CDocPackage*& IDocumentHost::PendingPackage() { return g_pendingPackage; }
void IDocumentHost::ShowCantReadFile(const CString& text) { MessageBox("Can't read the file:\n" + text, MB_ICONEXCLAMATION); }
CRaster*& IDocumentHost::PendingRaster() { return g_pendingRaster; }
CNewJobParams*& IDocumentHost::PendingNewJob() { return g_pendingJob; }
BOOL IDocumentHost::OpenPdf(CQentXPDoc* doc, const CString& path) { return GetForeignReaders().OpenPdfPart(doc, path); }
BOOL IDocumentHost::OpenCadDrawing(CQentXPDoc* doc, int kind, const CString& path) {
    return GetForeignReaders().OpenCadPart(doc, kind, path);
}
// The file behind a PDF, DWG or DGN part, as the foreign readers name it; the other kinds and a
// null document give "".
CString IDocumentHost::GetPartFile(CQentXPDoc* doc) {
    if (!doc) return CString();
    if (doc->m_nKind == 6) return GetForeignReaders().GetPdfFile(doc);
    if (doc->m_nKind == 3 || doc->m_nKind == 7) return GetForeignReaders().GetCadPartFile(doc);
    return CString();
}
IDocumentHost& GetDocumentHost() { return g_host.Get(); }
IDocumentHost* SetDocumentHost(IDocumentHost* host) { return g_host.Set(host); }

// g_pActiveDoc is typed as an undo owner, so an active owner of another class gives null here,
// just as no owner does.
CQentXPDoc* GetActiveDocument() { return dynamic_cast<CQentXPDoc*>(g_pActiveDoc); }

LPCTSTR CQentXPDoc::KindName(int kind) {
    static const char* const names[] = {"none", "vector", "raster", "DWG", "HP-GL/2", "WMF", "PDF", "DGN"};
    return kind >= 0 && kind <= 7 ? names[kind] : "unknown";
}

// --- construction ------------------------------------------------------------------------------

CQentXPDoc::CQentXPDoc() {
    IDocumentHost& host = GetDocumentHost();
    m_nInitialTool = host.GetInitialTool();
    m_pVSettings = new CVSettings;
    m_pVSettings->Load(host.GetVSettingsName());
    // Made once and kept as long as the document, unlike m_pSaveRasterDlg, which DeleteParts drops
    // with the contents.
    m_pSaveVectorDlg = new CFileDialog(FALSE, nullptr, nullptr, kSaveVectorFlags, nullptr, nullptr);
}

// The frame is cleared first, while the document is still whole. The private folder goes last and
// takes along whatever DeleteTempFiles left in it.
CQentXPDoc::~CQentXPDoc() {
    delete m_pManAdjust;
    m_pManAdjust = nullptr;
    if (IDocFrame* frame = GetDocumentHost().GetFrame()) {
        frame->ClearReadouts();
        frame->DisableStatusBar();
    }
    DeleteParts();
    delete m_pSaveVectorDlg;
    delete m_pVSettings;
    m_pSaveVectorDlg = nullptr;
    m_pVSettings = nullptr;
    // The undo records unlink themselves from the active document's list; the
    // document that was current before stays current when it was another one.
    IUndoOwner* previous = g_pActiveDoc;
    DeleteUndoList();
    // When this document was the active one the global becomes null, since it would otherwise
    // point at a destroyed object.
    g_pActiveDoc = previous == this ? nullptr : previous;
    delete m_pVdb;
    m_pVdb = nullptr;
    DeleteTempFiles();
    m_folder.Remove();
}

// Makes this document the active one for the time of the loop, because a record unlinks itself
// from the list of the active document. With another document active, the wrong list would be
// changed.
void CQentXPDoc::DeleteUndoList() {
    IUndoOwner* previous = g_pActiveDoc;
    g_pActiveDoc = this;
    while (m_pUndo) {
        CUndo* head = m_pUndo;
        delete head;  // unlinks itself
        if (m_pUndo == head) m_pUndo = head->m_pNext;
    }
    g_pActiveDoc = previous;
}

void CQentXPDoc::DeleteTempFiles() {
    while (m_aTempFiles.GetSize() > 0) {
        const CString name = m_aTempFiles[0];
        // The name leaves the list before the file is touched, so the loop ends even when a file
        // cannot be removed.
        m_aTempFiles.RemoveAt(0);
        struct stat st {};
        // lstat looks at the name itself and not at a link's target: a symbolic link is removed as
        // a link, and a directory is left alone.
        if (::lstat(name, &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(name);
    }
}

// Deletes everything that hangs on the contents except m_pVdb, which the callers delete
// themselves. The pointers are nulled, so a second call does nothing; ResetContents followed by
// the destructor relies on that.
void CQentXPDoc::DeleteParts() {
    delete m_pRaster;
    delete m_pWmf;
    delete m_pPdf;
    delete m_pDwg;
    delete m_pDgn;
    delete m_pRasterSel;
    delete m_pSaveRasterDlg;
    m_pRaster = nullptr;
    m_pWmf = nullptr;
    m_pPdf = m_pDwg = m_pDgn = nullptr;
    m_pRasterSel = nullptr;
    m_pSaveRasterDlg = nullptr;
}

// Brings the document back to one empty page, before a file is read and again after a failed read.
// The temporary files go but the private folder stays, so the next NewTempFile can use it at once.
// The views are told last, when the old parts are gone.
void CQentXPDoc::ResetContents() {
    DeleteParts();
    delete m_pVdb;
    m_pVdb = nullptr;
    m_nCurPage = 0;
    m_nPageCount = 1;
    DeleteUndoList();
    m_mapLayouts.clear();
    DeleteTempFiles();
    for (CView* v : m_viewList)
        if (auto* view = dynamic_cast<IDocView*>(v)) view->ResetView();
}

// Does nothing on purpose of the class's own scheme: the contents are dropped by ResetContents, so
// a call of this override leaves the parts in place.
void CQentXPDoc::DeleteContents() {}

// The name is also noted in m_aTempFiles, which lets ResetContents remove the file long before the
// folder goes. An empty name means that no file could be made, and it is not noted.
CString CQentXPDoc::NewTempFile() {
    CString name = m_folder.NewFile("MV", ".tmp");
    if (!name.IsEmpty()) m_aTempFiles.Add(name);
    return name;
}

void CQentXPDoc::SetModifiedFlag(BOOL bModified) {
    // Both flags are compared as truth values, since a BOOL may be any nonzero number: going from
    // 1 to 2 is no change. Only a real change sets the title again, which refreshes the caption.
    const BOOL changed = (bModified != FALSE) != (m_bModified != FALSE);
    CDocument::SetModifiedFlag(bModified);
    if (changed) SetTitle(GetTitle());
}

void CQentXPDoc::SetProgress(int percent) {
    if (IDocFrame* frame = GetDocumentHost().GetFrame()) frame->SetProgress(percent);
}

// --- new and opened documents ---------------------------------------------------------------------

BOOL CQentXPDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    IDocumentHost& host = GetDocumentHost();
    // The three sources are tried in a fixed order: package, raster, job. The first one waiting
    // wins and the others stay in their slots. With none waiting the new document is refused.
    if (CDocPackage*& package = host.PendingPackage()) {
        // The document takes over both parts. The package's pointers must be nulled, or its
        // destructor would delete what the document now holds.
        m_pVdb = package->pVdb;
        m_pRaster = package->pRaster;
        package->pVdb = nullptr;
        package->pRaster = nullptr;
        m_nKind = package->nKind;
        m_nPageCount = 1;
        m_nCurPage = 0;
        if (m_pVdb) m_pVdb->m_pDoc = this;
        if (m_pRaster) m_pRaster->m_pOwnerDoc = this;
        g_pActiveDoc = this;
        // "%s-%d": the base name and the number after the first "-" of the
        // default title the template gave.
        const CString title = GetTitle();
        // With the title "Drawing-3" the dash is at 7 and the number is 3, so the base name "Plan"
        // gives "Plan-3". A title without a dash gives "Plan-0".
        const int dash = title.Find('-');
        CString newTitle;
        newTitle.Format("%s-%d", package->strBaseName.GetString(), dash >= 0 ? std::atoi(title.Mid(dash + 1)) : 0);
        SetTitle(newTitle);
        if (package->nInitialTool) {
            m_nInitialTool = package->nInitialTool;  // the package stays for the adjustment window
        } else {
            delete package;
            package = nullptr;
        }
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    if (CRaster*& pending = host.PendingRaster()) {
        CRaster* raster = pending;
        // Emptied at once, so that the next new document does not take the same raster a second
        // time.
        pending = nullptr;
        m_pRaster = raster;
        raster->m_pOwnerDoc = this;
        m_nPageCount = raster->GetPageCount();
        m_nKind = 2;
        m_nCurPage = 0;
        const CSize size = raster->GetSize();
        // A raster without a resolution counts as 300 dpi, which also keeps the divisions below
        // away from zero.
        const int dpi = raster->GetDpi() > 0 ? raster->GetDpi() : 300;
        m_pVdb = new CQZVdb;
        m_pVdb->m_pDoc = this;
        // The extent is the raster's size in 1/10000 mm. The product needs 64 bits: 8500 pixels
        // times 254000 is 2159000000, more than an int holds, while the quotient at 300 dpi,
        // 7196666, fits again.
        m_pVdb->m_rcExtent.SetRect(0, 0, static_cast<int>(static_cast<long long>(size.cx) * 254000 / dpi),
                                   static_cast<int>(static_cast<long long>(size.cy) * 254000 / dpi));
        m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
        const CQZVPage* current = static_cast<CQZVPage*>(m_pVdb->m_aPages[0]);
        // Page 0 has its record already, so the loop starts at 1 and gives each further page of
        // the raster a copy of the first record's values.
        for (int i = static_cast<int>(m_pVdb->m_aPages.GetSize()); i < m_nPageCount; ++i)
            m_pVdb->m_aPages.Add(new CQZVPage(current->m_dScale, current->m_nUnit, current->m_dDwgPunit,
                                              current->m_dOrigoX, current->m_dOrigoY, current->m_dRotation));
        g_pActiveDoc = this;
        return TRUE;
    }
    CNewJobParams*& pendingJob = host.PendingNewJob();
    if (!pendingJob) return FALSE;
    // The job belongs to this function from here on and is freed on each way out, including the
    // refusals below.
    std::unique_ptr<CNewJobParams> job(pendingJob);
    pendingJob = nullptr;
    // Tested before anything is allocated, so a paper without area leaves no half-made parts
    // behind.
    if (job->nPaperWidth <= 0 || job->nPaperHeight <= 0) return FALSE;
    m_pVdb = new CQZVdb;
    m_pVdb->m_rcExtent.SetRect(0, 0, job->nPaperWidth, job->nPaperHeight);
    m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
    m_pVdb->m_pDoc = this;
    m_nKind = 1;
    const int dpi = job->nDpi > 0 ? job->nDpi : 300;
    // Paper size to pixels, cut off and not rounded: 2100000 by 2970000 (210 by 297 mm) at 300 dpi
    // is 2480.3 by 3507.9 and gives 2480 by 3507.
    const int w = static_cast<int>(static_cast<double>(job->nPaperWidth) / 254000 * dpi);
    const int h = static_cast<int>(static_cast<double>(job->nPaperHeight) / 254000 * dpi);
    if (job->bRasterImage) {
        static const int kDepth[6] = {0, 1, 2, -10, 3, 4};
        // A colour choice outside 0 to 5 falls back to entry 0, so the table is never read past
        // its ends.
        const int depth = kDepth[job->nColorChoice >= 0 && job->nColorChoice < 6 ? job->nColorChoice : 0];
        CWaitCursor wait;
        auto raster = std::make_unique<CRaster>(dpi, depth, w, h, 0, 0);
        // A raster that could not be made refuses the job. The raster itself is freed by its
        // unique_ptr, but m_pVdb was already set and has to be taken back by hand.
        if (!raster->IsLoaded()) {
            delete m_pVdb;
            m_pVdb = nullptr;
            return FALSE;
        }
        m_pRaster = raster.release();
        m_nKind = 2;
    } else {
        m_pRaster = new CRaster(w, h, 300);
    }
    m_pRaster->m_pOwnerDoc = this;
    m_nPageCount = 1;
    m_nCurPage = 0;
    g_pActiveDoc = this;
    SetTitle(GetTitle() + ".QZJ");
    return TRUE;
}

// Replaces the contents with those of the file. The old contents go first, so a failed open leaves
// an empty document and not the former one. A failure shows in two ways: a reader throws, or it
// returns without having made both parts; either way the old path and the old active document come
// back.
BOOL CQentXPDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    ResetContents();
    m_strReadError.Empty();
    m_strCantRead.Empty();
    CFile file;
    CFileException error;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyNone, &error)) {
        GetDocumentHost().MessageBox(CString("Failed to open document: ") + lpszPathName, MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);
    IUndoOwner* previous = g_pActiveDoc;
    g_pActiveDoc = this;
    // The readers see the file's path; a failed open keeps the old one.
    const CString oldPath = m_strPathName;
    m_strPathName = lpszPathName;
    try {
        CSchemaVersionGuard versions;
        // With bNoFlushOnDelete the archive's destructor does not flush when an exception unwinds
        // past it; the normal way closes the archive explicitly.
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        ar.m_pDocument = this;
        CWaitCursor wait;
        if (file.GetLength() > 0)
            Serialize(ar);
        else
            OpenForeignFile(lpszPathName);  // no reader takes an empty file
        ar.Close();
        file.Close();
    } catch (CException* e) {
        // The text is copied out first, because Delete frees the exception object.
        CString message = e->GetErrorMessage();
        e->Delete();
        // Abort closes the file without throwing, so the clean-up below is sure to run.
        file.Abort();
        ResetContents();
        GetDocumentHost().MessageBox(CString("Failed to open document: ") + lpszPathName +
                                         (message.IsEmpty() ? CString() : "\n" + message),
                                     MB_ICONEXCLAMATION);
        m_strPathName = oldPath;
        g_pActiveDoc = previous;
        return FALSE;
    }
    // Whatever reader made the raster, its changes mark this document.
    if (m_pRaster) m_pRaster->m_pOwnerDoc = this;
    SetModifiedFlag(FALSE);
    // Readers that fail without an exception end here. m_strCantRead is shown before
    // m_strReadError, and when both are empty the open fails without a message.
    if (!m_pVdb || !m_pRaster) {
        if (!m_strCantRead.IsEmpty())
            GetDocumentHost().ShowCantReadFile(m_strCantRead);
        else if (!m_strReadError.IsEmpty())
            GetDocumentHost().MessageBox(CString(lpszPathName) + ": " + m_strReadError, MB_ICONEXCLAMATION);
        ResetContents();
        m_strPathName = oldPath;
        g_pActiveDoc = previous;
        return FALSE;
    }
    return TRUE;
}

// --- pages --------------------------------------------------------------------------------------

CQZVPage* CQentXPDoc::PageRecord(int n) {
    // Gives the record of page n and adds default records (scale 1, no rotation) up to it: asking
    // for page 5 of a list with two records adds four. Throws for an index out of range and when
    // there is no m_pVdb, so the accessors below throw then too.
    CheckPageIndex(n);
    if (!m_pVdb) AfxThrowInvalidArgException();
    while (m_pVdb->m_aPages.GetSize() < n + 1) m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
    return static_cast<CQZVPage*>(m_pVdb->m_aPages[n]);
}

// These accessors hand out a pointer into the current page's record, so callers can write through
// it. The pointer belongs to that page: after a page change it has to be fetched again. Since each
// record is allocated on its own, a growing list does not move it.
double* CQentXPDoc::GetPageScale() { return &PageRecord(m_nCurPage)->m_dScale; }
int* CQentXPDoc::GetPageUnit() { return &PageRecord(m_nCurPage)->m_nUnit; }
double* CQentXPDoc::GetPageRotation() { return &PageRecord(m_nCurPage)->m_dRotation; }
double* CQentXPDoc::GetPageOrigoX() { return &PageRecord(m_nCurPage)->m_dOrigoX; }
double* CQentXPDoc::GetPageOrigoY() { return &PageRecord(m_nCurPage)->m_dOrigoY; }
double* CQentXPDoc::GetPageDwgPunit() { return &PageRecord(m_nCurPage)->m_dDwgPunit; }
double* CQentXPDoc::GetPageDwgSize() { return &PageRecord(m_nCurPage)->m_dDwgSize; }
// The one-time scale set-up of DWG and DGN pages belongs to their hosts
// (the foreign readers); without one the flag is answered as it is.

BOOL CQentXPDoc::HasBlackBackground() const { return m_nKind == 3 && GetForeignReaders().IsCadBackgroundBlack(this); }

// The size of the drawing in 1/10000 mm, taken from the part that m_nKind names. A missing part,
// or a raster without a resolution, gives 0 by 0, so callers must be ready for an empty size.
CSize CQentXPDoc::GetDrawingSize() {
    switch (m_nKind) {
    case 1:
        if (m_pVdb) {
            const CRect& r = m_pVdb->GetExtent(0);
            return CSize(r.Width(), r.Height());
        }
        break;
    case 2:
        if (m_pRaster && m_pRaster->GetDpi() > 0) {
            const CSize px = m_pRaster->GetSize();
            // World units per pixel: at 300 dpi it is 846.67, so 2480 pixels make 2099733.
            const double f = 254000.0 / m_pRaster->GetDpi();
            return CSize(static_cast<int>(px.cx * f + 0.5), static_cast<int>(px.cy * f + 0.5));
        }
        break;
    case 3:
    case 7:
        return GetCadDrawingSize();
    case 6:
        return GetForeignReaders().GetPdfDrawingSize(this);
    case 4:
    // HP-GL/2 and WMF share one case because both are held in m_pWmf.
    case 5:
        if (m_pWmf && m_pWmf->HasMetafile()) {
            const CSize d = m_pWmf->GetDeviceSize(TRUE);
            const double f = m_pWmf->GetUnitsPerPixel();
            return CSize(static_cast<int>(d.cx * f + 0.5), static_cast<int>(d.cy * f + 0.5));
        }
        break;
    default:
        break;
    }
    return CSize(0, 0);
}

// Changes the page in the part that owns the pages, then brings the title, the view and the frame
// up to date. Without a view the frame's page display and the view's position are left alone. The
// result is what the part reported; for the CAD kinds it stays FALSE whatever SelectCadPage does.
BOOL CQentXPDoc::SetPage(int index, IDocView* pView, BOOL bTellFrame, int how) {
    (void)bTellFrame;  // the layout selector belongs to the CAD kinds' hosts
    // Taken before the switch, since the test for a wheel step further down compares the size of
    // the old page with that of the new one.
    const CSize before = GetDrawingSize();
    const CRaster* rasterBefore = m_pRaster;
    int oldPage = -1;
    if (pView) {
        // Must run while m_nCurPage is still the old page. When the view has nothing to remember,
        // oldPage stays -1, which rules out the shift below.
        if (pView->RememberPageRect(m_nCurPage)) oldPage = m_nCurPage;
        pView->ClearZoomLock();
    }
    BOOL changed = FALSE;
    switch (m_nKind) {
    case 3:
    case 7:
        SelectCadPage(index);
        break;
    case 6:
        changed = GetForeignReaders().SelectPdfPage(this, index);
        break;
    case 4:
    case 5:
        if (m_pWmf) {
            changed = m_pWmf->SetPage(index);
            // The page is read back and not set to index, so m_nCurPage agrees with the metafile
            // even if it did not go to the page asked for.
            m_nCurPage = m_pWmf->GetCurPage();
            const CSize d = m_pWmf->GetDeviceSize(FALSE);
            delete m_pRaster;
            // The metafile page gets a new raster of its own size, at least 1 by 1 pixel, with 300
            // dpi when the metafile gives no resolution.
            m_pRaster = new CRaster(d.cx > 0 ? d.cx : 1, d.cy > 0 ? d.cy : 1, m_pWmf->GetDpi() > 0 ? m_pWmf->GetDpi() : 300);
            m_pRaster->m_pOwnerDoc = this;
        }
        break;
    case 1:
    case 2:
        if (m_pRaster && m_pRaster->IsLoaded()) {
            changed = m_pRaster->SetPage(index);
            m_nCurPage = m_pRaster->GetCurrentPage();
        }
        break;
    default:
        break;
    }
    if (m_pRaster != rasterBefore)
        for (CView* v : m_viewList)
            if (auto* view = dynamic_cast<IDocView*>(v)) view->OnRasterReplaced();
    // A page shown for the first time turns to its recorded rotation.
    if ((m_nKind == 1 || m_nKind == 2 || m_nKind == 4 || m_nKind == 5) && changed && m_pVdb) {
        const CQZVPage* page = PageRecord(m_nCurPage);
        // The tolerance keeps a rotation of zero, or a tiny rounding rest, from starting a turn of
        // the whole document.
        if (std::fabs(page->m_dRotation) > 0.001 && !page->m_bLayoutSynced) RotateDocument(page->m_dRotation, FALSE, FALSE);
    }
    // Re-applying the title refreshes the frame's caption.
    if (!m_bFirstPage) SetTitle(GetTitle());
    m_bFirstPage = false;
    if (m_pVdb) m_pVdb->m_bExtentDirty = 1;
    if (pView) {
        // Three ways to place the view. A wheel step between pages of equal size shifts on from
        // the old page's position, unless how is 2. Otherwise the rectangle remembered for the new
        // page is restored, and a page without one is shown whole. From a 2100000 by 2970000 page
        // to a 2970000 by 4200000 page the first way is out, since the old position would not fit.
        if (pView->IsPageWheel() && oldPage >= 0 && how != 2 && GetDrawingSize() == before)
            pView->ShiftFromPage(oldPage, how);
        else if (!pView->RestorePageRect(m_nCurPage))
            pView->ZoomAll();
        if (IDocFrame* frame = GetDocumentHost().GetFrame()) frame->SetCurrentPage(m_nCurPage);
        UpdateFramePages();
        if (m_nKind != 3 && m_mapLayouts.empty()) pView->RedrawNow();
    }
    return changed;
}

// Also makes this document the active one, and does so before the test for a frame, so it holds
// without a frame too.
void CQentXPDoc::UpdateFramePages() {
    g_pActiveDoc = this;
    IDocFrame* frame = GetDocumentHost().GetFrame();
    if (!frame) return;
    IDocView* active = nullptr;
    // Stops at the first view that is a document view; active stays null when the list has none.
    for (CView* v : m_viewList)
        if ((active = dynamic_cast<IDocView*>(v))) break;
    // The page list is filled from two pages on. One page, no document view or a running preview
    // empties it with a count of 0.
    if (m_nPageCount >= 2 && active && !active->IsInPreview()) {
        frame->FillPageCombo(m_nPageCount);
        frame->SetCurrentPage(m_nCurPage);
    } else {
        frame->FillPageCombo(0);
    }
}

// Measures the file on disk by its path and not the contents in memory, so unsaved changes do not
// count. A file that cannot be opened, such as that of a document not yet saved, gives 0.
ULONGLONG CQentXPDoc::GetFileSize() {
    CFile file;
    if (!file.Open(GetPathName(), CFile::modeRead | CFile::shareDenyNone)) return 0;
    return file.SeekToEnd();
}

// One text for two places: with bFullPath each item stands on its own line and the path is
// complete; without it everything is one line and the path is shortened to the room in the frame's
// pane. Without a frame the short form ends after the label, with no path.
CString CQentXPDoc::GetInfoText(BOOL bFullPath) {
    const CString sep = bFullPath ? "\n" : "";
    const CSize size = GetDrawingSize();
    const CString unit = GetVectorHost().GetUnit();
    CString sizeLine;
    // Division by 10000 turns world units into millimetres before formatting: 2099733 becomes
    // 209.9733.
    sizeLine.Format("%s: %s x %s", "Size", FormatLength(size.cx / 10000.0, 2, TRUE, "", "", -1, unit).GetString(),
                    FormatLength(size.cy / 10000.0, 2, TRUE, "", "", -1, unit).GetString());
    CString text;
    const unsigned long long fileSize = GetFileSize();
    if (m_nKind == 1) {
        text.Format(" %s QZJ file.%s %s.%s %s %llu bytes.%s %s ", "File type:", sep.GetString(), sizeLine.GetString(),
                    sep.GetString(), "File size:", fileSize, sep.GetString(), "File name:");
    } else {
        CString type;
        if (m_nKind == 2 && m_pRaster) {
            const RASTERFORMAT* format = FindRasterFormat(m_pRaster->GetSourceFormat());
            type.Format("%s, %ddpi, %d-bit", format ? format->szDescription : "None", m_pRaster->GetDpi(),
                        m_pRaster->GetBitsPerPixel());
            const CSize px = m_pRaster->GetSize();
            // Formatted into a second string, because sizeLine is itself an argument and must not
            // be overwritten while it is read.
            CString line;
            line.Format("%s, %d pixel x %d pixel", sizeLine.GetString(), static_cast<int>(px.cx),
                        static_cast<int>(px.cy));
            sizeLine = line;
        } else {
            if (m_nKind == 3 || m_nKind == 7) type = GetForeignReaders().GetCadVersionText(this);
            // The CAD version text may be empty, and the other kinds have none; the plain kind
            // name stands in then.
            if (type.IsEmpty()) type = KindName(m_nKind);
        }
        text.Format(" %s %s.%s %s.%s %s %llu bytes.%s %s ", "File type:", type.GetString(), sep.GetString(),
                    sizeLine.GetString(), sep.GetString(), "File size:", fileSize, sep.GetString(), "File name:");
    }
    if (bFullPath) {
        text += GetPathName();
    } else if (IDocFrame* frame = GetDocumentHost().GetFrame()) {
        // 28 is held back from the pane's width, and the path gets what the text leaves: a pane of
        // 628 gives 600, and a text of 450 leaves 150 for the path. When nothing is left the path
        // is dropped.
        const int width = frame->GetInfoPaneWidth() - 28;
        const int used = frame->MeasureText(text);
        if (used < width) text += frame->CompactPath(GetPathName(), width - used);
    }
    return text + ".";
}

// Only hands command 33079 to the host. TRUE says nothing about whether a PDF was written.
BOOL CQentXPDoc::PostSaveAsPdf() {
    GetDocumentHost().PostCommand(33079);
    return TRUE;
}
