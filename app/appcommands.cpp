// The application's program-wide commands: the command language other
// programs send, the idle animation, opening and finding documents by path,
// File New, the scanner commands, print setup and the pen widths.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/ddecommand.h"
#include "app/dsetting.h"
#include "app/newjob.h"
#include "app/printerhandles.h"
#include "app/qentxpapp.h"
#include "app/scansource.h"
#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "common/ttimer.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/pensize.h"
#include "platform/mfc/win/afxprint.h"
#include "platform/winapi/ddeendpoint.h"
#include "raster/craster.h"
#include "raster/dialogs/scandlg.h"
#include "raster/scanner.h"
#include "view/qentxpview.h"
#include "winapi.h"

namespace {

// The phase of the marching selection frames, 0 .. 7, program-wide.
int g_nAnimPhase = 0;

constexpr UINT IDS_ONE_MORE_PAGE = 391;
constexpr UINT IDS_UPDATE_ALL_PENS = 417;

// The path in the one form two names of the same file share: absolute,
// with "." and ".." and links resolved as far as the file exists. Empty for
// a relative or empty path.
std::string CanonicalPath(const CString& path) {
    // An empty result means "no usable path". A relative path is refused here because
    // weakly_canonical would otherwise resolve it against the current directory of the process.
    if (path.IsEmpty() || path[0] != '/') return std::string();
    std::error_code ec;
    // The part of the path that exists is resolved on disk and the rest is only normalised, so a
    // file not yet written still gets a usable form. Without links, "/jobs/./a/../plan.tif"
    // becomes "/jobs/plan.tif". The error_code overload reports failure without throwing.
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path.GetString()), ec);
    // The fallback works on the text alone: "." and ".." go, but links stay unresolved.
    if (ec) p = std::filesystem::path(path.GetString()).lexically_normal();
    return p.string();
}

// True only for an absolute path to a regular file, or a link to one. A folder, a relative path or
// a file system error gives false, since the error code is taken only to keep the call from
// throwing.
bool FileExists(const CString& path) {
    std::error_code ec;
    return !path.IsEmpty() && path[0] == '/' && std::filesystem::is_regular_file(path.GetString(), ec);
}

// Every open document, over all templates, in their order.
std::vector<CDocument*> OpenDocuments(CWinApp& app) {
    // The pointers are collected before a caller acts on them, so it can close documents as it
    // goes without disturbing a live template POSITION. The documents stay owned by their
    // templates.
    std::vector<CDocument*> docs;
    POSITION tp = app.GetFirstDocTemplatePosition();
    while (tp) {
        CDocTemplate* t = app.GetNextDocTemplate(tp);
        POSITION dp = t->GetFirstDocPosition();
        while (dp) docs.push_back(t->GetNextDoc(dp));
    }
    return docs;
}

} // namespace

void CQentXPApp::UnprotectDdeArgument(CString& text) { UnprotectDdeText(text); }

int CQentXPApp::GetAnimPhase() { return g_nAnimPhase; }
// Folds any number into 0 .. 7. The second step is for negatives, where % keeps the sign: -1 % 8
// is -1, plus 8 is 7, so the phase becomes 7; 8 becomes 0.
void CQentXPApp::SetAnimPhase(int phase) { g_nAnimPhase = ((phase % 8) + 8) % 8; }

// ---------------------------------------------------------------------------
// Documents by path

CDocument* CQentXPApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    CDocument* doc = CWinApp::OpenDocumentFile(lpszFileName);
    // Runs after the base class has finished opening. A failed open gives null, the cast of null
    // is null, and the null goes back to the caller unchanged.
    if (auto* qdoc = dynamic_cast<CQentXPDoc*>(doc)) qdoc->UpdatePathName();
    return doc;
}

CDocument* CQentXPApp::FindDocument(const CString& path) {
    const std::string wanted = CanonicalPath(path);
    // This return has to come before the loop: a document never saved has an empty path, whose
    // canonical form is empty too, so an empty search would match the first such document.
    if (wanted.empty()) return nullptr;
    for (CDocument* doc : OpenDocuments(*this))
        if (CanonicalPath(doc->GetPathName()) == wanted) return doc;
    return nullptr;
}

CDocument* CQentXPApp::FindDdeDocument(const CString& path) {
    // The exact path wins, so the extension is dropped only when no open document has the full
    // name.
    if (CDocument* doc = FindDocument(path)) return doc;
    // A drawing-manager file names the document of the same folder and
    // title without its extension.
    const int dot = path.ReverseFind('.');
    // The dot has to come after the last slash to belong to the file name: in "/jobs.v2/plan" the
    // dot is at 5 and the slash at 8, so nothing is cut. "/jobs/plan.LV5" leads to a search for
    // "/jobs/plan". A mixed-case ".Lv5" does not count.
    if (dot > path.ReverseFind('/') && (path.Mid(dot) == ".LV5" || path.Mid(dot) == ".lv5"))
        return FindDocument(path.Left(dot));
    return nullptr;
}

// ---------------------------------------------------------------------------
// The command language

BOOL CQentXPApp::OnDDECommand(LPTSTR lpszCommand) {
    std::vector<std::string> pieces;
    // Text that cannot be split is refused as a whole, before any command runs.
    if (!lpszCommand || !SplitDdeText(lpszCommand, pieces)) return FALSE;
    m_bDdeExit = FALSE;
    BOOL ok = TRUE;
    for (const std::string& piece : pieces) {
        CDdeCommand command;
        // The first piece that cannot be parsed or run ends the text. Pieces before it keep their
        // effect; nothing is undone, and the ready message is not sent.
        if (!ParseDdePiece(piece, command) || !RunDdeCommand(command)) {
            ok = FALSE;
            break;
        }
    }
    if (ok) BroadcastDdeReady();
    // "Exit" runs once the whole text is done, through the same path as the
    // menu's Exit: modified documents are offered for saving first.
    if (m_bDdeExit) {
        // Cleared before the exit is requested, so that one "Exit" gives one request. The request
        // is posted, not sent, so this method returns its result before the exit begins.
        m_bDdeExit = FALSE;
        if (m_pMainWnd && m_pMainWnd->m_hWnd)
            m_pMainWnd->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        else
            PostQuitMessage(0);
    }
    return ok;
}

void CQentXPApp::BroadcastDdeReady() {
    // Windows gives every program that registers the same string the same message number, which is
    // how a receiver recognises it.
    const UINT message = RegisterWindowMessage(kDdeReadyMessage);
    for (HWND h : AfxGetTopLevelWindows()) ::PostMessage(h, message, 0, 0);
    if (m_pDdeServer) m_pDdeServer->Notify(kDdeReadyMessage);
}

// The result steers OnDDECommand: FALSE stops the remaining pieces and holds back the ready
// message. Files that do not exist and documents that are not open still count as success; only
// "Print" without a path fails.
BOOL CQentXPApp::RunDdeCommand(const CDdeCommand& command) {
    const std::vector<std::string>& args = command.args;
    const CString first(DdeText(args, 0).c_str());
    if (command.name == "Exit") {
        // Only a note for OnDDECommand, so the pieces that follow "Exit" in the same text are
        // still run.
        m_bDdeExit = TRUE;
        return TRUE;
    }
    if (command.name == "Close") {
        if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SetFocus();
        if (first.IsEmpty()) {
            // Each modified document asks; one whose question is cancelled stays.
            for (CDocument* doc : OpenDocuments(*this))
                if (doc->SaveModified()) doc->OnCloseDocument();
            return TRUE;
        }
        if (CDocument* doc = FindDdeDocument(first)) {
            if (doc->SaveModified()) doc->OnCloseDocument();
            AfterDdeClose();
        }
        return TRUE;
    }
    if (command.name == "Open") {
        if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SetFocus();
        for (const std::string& a : args) {
            // The first empty argument ends the list: with "/a.tif", "", "/b.tif" only the first
            // file is opened.
            if (a.empty()) break;
            const CString path(a.c_str());
            if (FileExists(path)) OpenDocumentFile(path);
        }
        return TRUE;
    }
    if (command.name == "Print") {
        if (m_pMainWnd && m_pMainWnd->m_hWnd) {
            if (m_pMainWnd->IsIconic()) m_pMainWnd->ShowWindow(SW_RESTORE);
            m_pMainWnd->SetFocus();
        }
        if (first.IsEmpty()) return FALSE;
        DdePrint(first, args);
        return TRUE;
    }
    return TRUE; // any other name does nothing
}

// Arguments by index: 0 path, 1 scale, 2 printer, 3 title block, 4 to 6 its scale, file name and
// time, 7 and 8 its text, 9 the view's own print command. The document has to be open already, as
// nothing opens it here. The printer is selected before the document is looked up, so that choice
// holds even when nothing is printed.
void CQentXPApp::DdePrint(const CString& path, const std::vector<std::string>& args) {
    const double scale = DdeNumber(args, 1);
    if (args.size() > 2 && !args[2].empty()) SelectPrinterByName(CString(args[2].c_str()));
    CDocument* doc = FindDdeDocument(path);
    if (!doc) return;
    POSITION pos = doc->GetFirstViewPosition();
    auto* view = pos ? dynamic_cast<CQentXPView*>(doc->GetNextView(pos)) : nullptr;
    if (!view) return;
    // A reference to the view's own settings, so what is set here stays with the view after this
    // print.
    CPrintSettings& s = view->m_print;
    s.m_strRasterName.Empty();
    // A scale close to zero means fit to paper: 0.0005 fits, while 0.5 is stored as the pair 0.5
    // and 1.0.
    if (std::abs(scale) < 0.001) {
        s.m_bFit = 1;
    } else {
        s.m_bFit = 0;
        s.m_dScale1 = scale;
        s.m_dScale2 = 1.0;
    }
    const int titleBlock = DdeInteger(args, 3);
    if (titleBlock != 0) {
        s.m_bPaperHead = 1;
        s.m_bScale = DdeInteger(args, 4) != 0;
        s.m_bFileName = DdeInteger(args, 5) != 0;
        s.m_bTime = DdeInteger(args, 6) != 0;
        const int text = DdeInteger(args, 7);
        s.m_bText = text != 0;
        // Only the value 1 takes the string from argument 8. Another non-zero value, such as 2,
        // switches the text on with an empty string.
        s.m_strText = text == 1 ? CString(DdeText(args, 8).c_str()) : CString();
    } else {
        s.m_bPaperHead = 0;
    }
    const int own = DdeInteger(args, 9);
    if (own == 0 && view->m_hWnd) {
        // A view's first paint only asks for the next one: updated is drawn.
        view->UpdateWindow();
        if (view->GetUpdateRect(nullptr)) view->UpdateWindow();
    }
    // A non-zero argument asks for the view's own print command (any
    // object given says so).
    view->PrintDocument(own != 0 ? static_cast<CObject*>(view) : nullptr);
}

BOOL CQentXPApp::SelectPrinterByName(const CString& name) {
    HGLOBAL devMode = nullptr, devNames = nullptr;
    if (!GetPrinterDevHandles(name, &devMode, &devNames)) return FALSE;
    const BOOL ok = SelectPrinterFromHandles(devMode, devNames);
    // Both handles belong to this method and are released whether or not the selection worked, so
    // nothing may hold on to them afterwards.
    GlobalFree(devMode);
    GlobalFree(devNames);
    return ok;
}

// ---------------------------------------------------------------------------
// Idle animation

BOOL CQentXPApp::OnIdle(LONG lCount) {
    const BOOL result = CWinApp::OnIdle(lCount);
    // A counter that the view host raises and lowers through ChangePrintingGate. The animation
    // rests until the steps add up to zero again.
    if (m_nPrintGate != 0) return result;
    if (!m_pIdleTimer || !m_pIdleTimer->HasElapsed(50)) return result;
    m_pIdleTimer->Restart();
    // The address of this flag travels in the sender slot of UpdateAllViews. MFC only compares the
    // sender to skip that one view, and this address matches none, so all views of the document
    // are told. It must never be used as a real CView. If no view writes to it, the result is
    // FALSE.
    BOOL animate = FALSE;
    // The phase goes out as 1 .. 8, which keeps it apart from 0, the hint of an ordinary
    // UpdateAllViews call.
    const LPARAM hint = g_nAnimPhase + 1;
    for (CDocTemplate* t : m_templates) {
        if (t->m_nIDResource != kDocTemplateId) continue;
        POSITION dp = t->GetFirstDocPosition();
        while (dp) t->GetNextDoc(dp)->UpdateAllViews(reinterpret_cast<CView*>(&animate), hint, nullptr);
    }
    g_nAnimPhase = (g_nAnimPhase + 1) % 8;
    return animate;
}

// ---------------------------------------------------------------------------
// Commands

BEGIN_MESSAGE_MAP(CQentXPApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CQentXPApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CQentXPApp::OnFileOpen)
ON_COMMAND(kSelectScanSource, &CQentXPApp::OnSelectScanSource)
ON_COMMAND(kScanDeviceDialog, &CQentXPApp::OnScanDeviceDialog)
ON_COMMAND(kScanOwnDialog, &CQentXPApp::OnScanOwnDialog)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CQentXPApp::OnPrintSetup)
ON_COMMAND(kPenWidth, &CQentXPApp::OnPenWidth)
ON_COMMAND(kSettings, &CQentXPApp::OnSettings)
ON_COMMAND(kAssociations, &CQentXPApp::OnAssociations)
END_MESSAGE_MAP()

void CQentXPApp::OnFileOpen() {
    // The open dialog made at start-up is kept, so that it comes back in the
    // folder and with the preview setting it was left in.
    if (!m_pOpenDlg) {
        CWinApp::OnFileOpen();
        return;
    }
    if (m_pOpenDlg->DoModal() != IDOK) return;
    // The selection is read out completely before the first document opens, so opening cannot
    // disturb the walk through the dialog's list.
    std::vector<CString> paths;
    POSITION pos = m_pOpenDlg->GetStartPosition();
    while (pos) paths.push_back(m_pOpenDlg->GetNextPathName(pos));
    for (const CString& path : paths) OpenDocumentFile(path);
}

void CQentXPApp::OnFileNew() {
    // A waiting comparison seed supplies the content of the new document, so the questions about
    // paper and resolution are skipped.
    if (!m_pCompareSeed) {
        auto* dlg = new CNewJob;
        // The dialog object is kept until the new document has been made, and is deleted at the
        // end of this method or on cancel.
        m_pNewJobDlg = dlg;
        if (dlg->DoModal() != IDOK) {
            delete dlg;
            m_pNewJobDlg = nullptr;
            return;
        }
        auto* job = new CNewJobParams;
        job->nPaperWidth = dlg->m_nWidth;
        job->nPaperHeight = dlg->m_nHeight;
        job->nDpi = dlg->m_nDpi > 0 ? dlg->m_nDpi : 300;
        job->bRasterImage = dlg->m_bRaster;
        job->nColorChoice = dlg->m_nDepth;
        // A reference to the host's own pointer: the assignment hands the choices over, and a
        // leftover set is freed first.
        CNewJobParams*& pending = GetDocumentHost().PendingNewJob();
        delete pending;
        pending = job;
    }
    CWinApp::OnFileNew();
    // The document took the choices; what it left is dropped.
    CNewJobParams*& pending = GetDocumentHost().PendingNewJob();
    // A document that keeps the object has to null the host's pointer, or it would be freed a
    // second time here.
    delete pending;
    pending = nullptr;
    delete m_pNewJobDlg;
    m_pNewJobDlg = nullptr;
}

// The chooser is borrowed, not owned, so it has to outlive its use. Null brings back the dialog.
void CQentXPApp::SetScanSourceChooser(IScanSourceChooser* chooser) { m_pScanChooser = chooser; }

int CQentXPApp::ChooseScanSource(const std::vector<CString>& names) {
    static CScanSourceDialogChooser dialog;
    return (m_pScanChooser ? *m_pScanChooser : static_cast<IScanSourceChooser&>(dialog)).Choose(names);
}

void CQentXPApp::OnSelectScanSource() { SelectTwainSource(); }

void CQentXPApp::OnScanDeviceDialog() {
    auto raster = std::make_unique<CRaster>();
    const CString prompt = AfxLoadStringOr(IDS_ONE_MORE_PAGE, "One more page ?");
    // A failed scan or one without pages makes no document, and the unique_ptr frees the raster.
    // Ownership passes on only with release().
    if (!ScanRaster(*raster, prompt, nullptr) || raster->GetPageCount() < 1) return;
    NewDocumentFromRaster(raster.release());
}

void CQentXPApp::OnScanOwnDialog() {
    CDScanImage dlg;
    if (dlg.DoModal() != IDOK) return;
    const CScanSettings* settings = CDScanImage::GetLastScanSettings();
    if (!settings) return;
    auto raster = std::make_unique<CRaster>();
    const CString prompt = AfxLoadStringOr(IDS_ONE_MORE_PAGE, "One more page ?");
    if (!ScanRaster(*raster, prompt, settings) || raster->GetPageCount() < 1) return;
    NewDocumentFromRaster(raster.release());
}

// Takes ownership of the raster. The document host's PendingRaster offers the seed only while
// m_bSeedPending is set, so other new documents do not pick it up.
void CQentXPApp::NewDocumentFromRaster(CRaster* raster) {
    delete m_pSeedRaster;
    m_pSeedRaster = raster;
    m_bSeedPending = TRUE;
    // The base class's command is called on purpose: this class's own OnFileNew would first show
    // the new job dialog.
    CWinApp::OnFileNew();
    m_bSeedPending = FALSE;
    // A document that did not take it leaves it to the end.
}

void CQentXPApp::OnPrintSetup() {
    CPrintDialog dlg(
            TRUE, PD_PRINTSETUP | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIESANDCOLLATE);
    if (dlg.DoModal() == IDOK) AfxSetAppPrinter(dlg.m_printer);
}

namespace {

// An open document as the settings dialog re-applies the display to it: the
// raster's fast printing, or the drawing host of a DWG or DGN document.
class CSettingsDocument : public ISettingsDocument {
public:
    // A drawing host of another class leaves its pointer null. The methods below therefore test
    // both the kind (3 for DWG, 7 for DGN) and the pointer before using it.
    explicit CSettingsDocument(CQentXPDoc& doc)
        : m_doc(doc), m_pDwg(dynamic_cast<CTDwg*>(doc.m_pDwg)), m_pDgn(dynamic_cast<CTDgn*>(doc.m_pDgn)) {}
    int GetKind() const override { return m_doc.m_nKind; }
    void SetRasterFastPrint(BOOL bFast) override {
        if (m_doc.m_pRaster) m_doc.m_pRaster->m_bFastPrint = bFast ? 1 : 0;
    }
    BOOL IsDrawingOpen() const override {
        return (m_doc.m_nKind == 3 && m_pDwg && m_pDwg->IsOpen()) ||
               (m_doc.m_nKind == 7 && m_pDgn && m_pDgn->IsLoaded());
    }
    void SetWhiteBackground(BOOL bWhite) override {
        if (m_doc.m_nKind == 3 && m_pDwg) m_pDwg->SetWhiteBackground(bWhite, TRUE);
        if (m_doc.m_nKind == 7 && m_pDgn) m_pDgn->SetWhiteBackground(bWhite, TRUE);
    }
    void SetBlackAndWhite(BOOL bOn) override {
        if (m_doc.m_nKind == 3 && m_pDwg) m_pDwg->SetBlackAndWhite(bOn, TRUE);
        if (m_doc.m_nKind == 7 && m_pDgn) m_pDgn->SetBlackAndWhite(bOn, TRUE);
    }
    void LoadPenTable(LPCTSTR pszSection) override {
        if (m_doc.m_nKind == 3 && m_pDwg) m_pDwg->GetPenTable().LoadFromProfile(pszSection);
        if (m_doc.m_nKind == 7 && m_pDgn) m_pDgn->GetPenTable().LoadFromProfile(pszSection);
    }
    void ShowLineWeights(BOOL bOn) override {
        if (m_doc.m_nKind == 3 && m_pDwg) m_pDwg->ShowLineWeights(bOn, TRUE);
        if (m_doc.m_nKind == 7 && m_pDgn) m_pDgn->ShowLineWeights(bOn, TRUE);
    }
    void UpdateAllViews() override { static_cast<CDocument&>(m_doc).UpdateAllViews(nullptr); }

private:
    CQentXPDoc& m_doc;
    CTDwg* m_pDwg;
    CTDgn* m_pDgn;
};

// The documents of the application's first template, in its order.
class CSettingsDocuments : public ISettingsDocuments {
public:
    // The list is fixed at construction and holds references, so the documents have to stay open
    // while this object is in use.
    explicit CSettingsDocuments(CWinApp& app) {
        POSITION tp = app.GetFirstDocTemplatePosition();
        CDocTemplate* tpl = tp ? app.GetNextDocTemplate(tp) : nullptr;
        for (POSITION dp = tpl ? tpl->GetFirstDocPosition() : nullptr; dp;)
            if (auto* doc = dynamic_cast<CQentXPDoc*>(tpl->GetNextDoc(dp)))
                m_docs.push_back(std::make_unique<CSettingsDocument>(*doc));
    }
    // The pointers remain owned by m_docs and are valid only as long as this object.
    std::vector<ISettingsDocument*> GetOpenDocuments() override {
        std::vector<ISettingsDocument*> list;
        for (auto& doc : m_docs) list.push_back(doc.get());
        return list;
    }

private:
    std::vector<std::unique_ptr<CSettingsDocument>> m_docs;
};

} // namespace

void CQentXPApp::OnSettings() {
    if (!m_pDefault) return;
    // Declared before the dialog so that it is destroyed after it, as the dialog holds its
    // address.
    CSettingsDocuments documents(*this);
    CDSetting dlg(*m_pDefault, &documents);
    dlg.DoModal();
}

void CQentXPApp::OnPenWidth() {
    CDPensize dlg;
    if (dlg.DoModal() != IDOK) return;
    auto* current = dynamic_cast<CQentXPDoc*>(m_pCurrentDoc);
    CTDwg* own = current ? dynamic_cast<CTDwg*>(current->m_pDwg) : nullptr;
    // Without an open DWG as the current document the command ends here, and the other drawings
    // are left alone too.
    if (!own || !own->IsOpen()) return;
    own->ResetViews(-2, FALSE);
    static_cast<CDocument*>(current)->UpdateAllViews(nullptr);
    BOOL asked = FALSE;
    POSITION tp = GetFirstDocTemplatePosition();
    while (tp) {
        CDocTemplate* t = GetNextDocTemplate(tp);
        POSITION dp = t->GetFirstDocPosition();
        while (dp) {
            auto* doc = dynamic_cast<CQentXPDoc*>(t->GetNextDoc(dp));
            CTDwg* other = doc && doc != current ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
            if (!other || !other->IsOpen()) continue;
            // Asked once, at the first other open DWG, so a single drawing brings no question.
            // "No" ends the command with the current drawing already redrawn.
            if (!asked) {
                asked = TRUE;
                if (AfxMessageBox(AfxLoadStringOr(IDS_UPDATE_ALL_PENS,
                                                  "Should all pen files for all opened document be updated ?"),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return;
            }
            // The other drawing gets the dialog's pen table before its views are reset and
            // redrawn, so that they are drawn with the new pens.
            other->GetPenTable().Copy(dlg.GetPenTable());
            other->ResetViews(-2, FALSE);
            static_cast<CDocument*>(doc)->UpdateAllViews(nullptr);
        }
    }
}
