#include "app/qentxpapp.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/appclasses.h"
#include "app/apphosts.h"
#include "app/cmdline.h"
#include "app/dialogsetup.h"
#include "app/markupdefault.h"
#include "app/programdefault.h"
#include "app/programversion.h"
#include "app/requesthandler.h"
#include "app/shellreg.h"
#include "app/splashwnd.h"
#include "app/tooltips.h"
#include "app/usertools.h"
#include "common/rasterrequest.h"
#include "common/sysutil.h"
#include "common/ttimer.h"
#include "common/versioninfo.h"
#include "document/dialogs/errordialogs.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/setingslayer.h"
#include "output/dialogs/tooldialogs.h"
#include "raster/craster.h"
#include "raster/dialogs/papersize.h"
#include "raster/dialogs/scandlg.h"
#include "raster/rasterclip.h"
#include "vector/entline.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"
#include "view/qentxpview.h"
#include "view/tools/cursors.h"
#include "winapi.h"

IMPLEMENT_DYNAMIC(CQentXPApp, CWinApp)

namespace {

constexpr const char* kDocStrings =
    "\nUnnamed-\nUnnamed-\nQent 6.0 file (*.qzj)\n.QZJ\nQZJVersion6\nQent 6.0 Markup and Hybrid (.QZJ)";

// The clock of the window timers (the framework's timer clock, which tests
// move forward), so that the program's stopwatches and its timers agree.
class CWindowTimerClock : public ITimerClock {
public:
    LONGLONG NowMilliseconds() override { return static_cast<LONGLONG>(AfxGetTimerClock()); }
};
CWindowTimerClock g_windowClock;
// The layer rule editor of the vectorisation dialogs.
CSetingsLayerEditor g_layerEditor;

}  // namespace

CQentXPApp* GetQentXPApp() { return dynamic_cast<CQentXPApp*>(AfxGetApp()); }

CQentXPApp::CQentXPApp() : CWinApp("Morvalen 7"), CBCGPWorkspace(TRUE) {
    // The program's static data: its serialisable classes by name, the
    // entity kinds of the vector model, the raster's outline tracer and the
    // vectoriser of the vector database.
    RegisterAppSerialClasses();
    RegisterCurveKinds();
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterProgramVersionBlock();
    m_pPrevClock = SetTimerClock(&g_windowClock);
    m_pIdleTimer = new CTimer;
}

CQentXPApp::~CQentXPApp() {
    // 1. A pending comparison result.
    delete m_pCompareSeed;
    m_pCompareSeed = nullptr;
    // 2. The scanner dialog's last settings.
    CDScanImage::ClearLastScanSettings();
    // 3. The view's rectangle kept for the application comes with the view.
    // 4. The open-file dialog.
    delete m_pOpenDlg;
    m_pOpenDlg = nullptr;
    // 5. The program settings, saved unless another instance has saved.
    UnregisterDialogToolkit();
    if (&GetVectorizeDialogsHost() == &g_layerEditor) SetVectorizeDialogsHost(nullptr);
    delete m_pDefault;
    m_pDefault = nullptr;
    // 6. The temporary file.
    if (!m_strTempFile.IsEmpty()) ::unlink(m_strTempFile);
    m_strTempFile.Empty();
    SetRasterPackagePath(CString());
    // 7. The idle stopwatch, pending new-job choices and seed raster.
    delete m_pIdleTimer;
    m_pIdleTimer = nullptr;
    delete m_pNewJobDlg;
    m_pNewJobDlg = nullptr;
    delete m_pSeedRaster;
    m_pSeedRaster = nullptr;
    // 8. The program's services for the lower layers end with the object.
    m_pHosts.reset();
    SetTimerClock(m_pPrevClock);
}

// ---------------------------------------------------------------------------
// Start-up

BOOL CQentXPApp::InitInstance() {
    // 1. A lone request id: the request is served before any display, setting
    // or file, and the process ends. Without a waiting request the editor
    // starts (WORKING has been signalled all the same).
    const std::vector<CString>& args = GetCommandLineArgs();
    if (CommandLineRequestId(args) != 0) {
        CRequestServer server(args.front(), &GetRequestHandler());
        if (server.m_bServed) return FALSE;
    }
    // The editor needs a display; without one nothing else happens.
    if (!StartDisplay()) {
        m_bNoDisplay = TRUE;
        m_nExitCode = kNoDisplayExit;
        return FALSE;
    }
    return StartEditor();
}

BOOL CQentXPApp::StartEditor() {
    // The program's side of the lower layers' services.
    m_pHosts = std::make_unique<CAppHosts>();
    // The file printers offer the paper table of the whole program.
    SetFilePrinterPapers(PaperTableAsPrinterPapers());

    // 2. Common controls need no start-up here; the framework's base start-up.
    if (!CWinApp::InitInstance()) return FALSE;

    // 3. Object services.
    if (!InitOle()) {
        AfxMessageBox("The object services (OLE) could not be started. The program ends.", MB_OK | MB_ICONSTOP);
        return FALSE;
    }

    // 4. The standard parse; its splash switch goes to the splash window.
    // Control containment needs nothing here.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    CSplashWnd::EnableSplashScreen(cmdInfo.m_bShowSplash);

    // 5. Profile under "Software\Qentara\Morvalen 7"; the recent-file list.
    SetRegistryKey("Qentara");
    LoadStdProfileSettings(kRecentFiles);

    // 6. The UI kit keeps its state under "Settings".
    SetRegistryBase("Settings");

    // 7. The general markup defaults, read and written back, so that the
    // store always holds a complete set.
    CMarkupDefault markup("");
    markup.Save();

    // 8. The program settings.
    m_pDefault = new CDefault;
    RegisterDialogToolkit(m_pDefault);
    SetVectorizeDialogsHost(&g_layerEditor);
    RegisterToolDialogs();
    RegisterProgramDialogs();
    RegisterToolCursorIcons(GetModuleFolderFile("cursors"));
    RegisterVectorizeBitmaps(GetModuleFolderFile("vectorize"));

    // 9. The tools' snap aperture and the raster erase, line and pen widths
    // are primed from the settings once the tools exist.

    // 10. A new program version drops the saved dialog placements.
    CheckProgramVersion();

    // 11. The UI kit's managers, ten user tools and the tooltips.
    InitContextMenuManager();
    InitKeyboardManager();
    InitShellManager();
    EnableUserTools(kUserToolsDummy, kUserToolFirst, kUserToolLast, RUNTIME_CLASS(CLaunchedUserTool));
    InitTooltipManager();
    CBCGPToolTipParams params;
    params.m_bVislManagerTheme = TRUE;
    CBCGPTooltipManager::Get().SetTooltipParams(BCGP_TOOLTIP_TYPE_ALL, GetToolTipClass(), &params);

    // 12. Shell open through the program's DDE endpoint.
    EnableShellOpen();

    // 13. The document template.
    AfxGetResources().AddString(kDocTemplateId, kDocStrings);
    if (CDocTemplate* pTemplate = CreateDocTemplate()) AddDocTemplate(pTemplate);

    // 14. The main frame; without it start-up ends (and ExitInstance runs).
    CFrameWnd* pFrame = CreateMainFrame();
    if (!pFrame) return FALSE;
    m_pMainWnd = pFrame;

    // 15. Files dropped from the shell.
    pFrame->DragAcceptFiles();

    // 16. The shell registration of ".qzj" with the program's DDE commands;
    // failed writes are ignored.
    RegisterQzjShellType(this);

    // 17. The file associations' start-up check.
    CheckFileAssociations(m_pDefault->m_nAssocInited != 0);

    // 18. The framework's shell command does nothing: no empty document, no
    // file opened or printed by it.
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    if (!ProcessShellCommand(cmdInfo)) return FALSE;

    // 19. The files of the command line.
    OpenCommandLineFiles();

    // 20. Only now the main window is shown.
    m_pMainWnd->ShowWindow(SW_SHOWNORMAL);
    m_pMainWnd->UpdateWindow();

    // 21. The open-file dialog, kept for every File > Open.
    m_pOpenDlg = CreateOpenDialog();

    // 22. The clipboard formats.
    m_nRasterClipFormat = RegisterClipboardFormat(kRasterPackageFormat);
    m_nVectorClipFormat = RegisterClipboardFormat("Morvalen Vector Pakage V51");

    // 23. The temporary file.
    ReserveTempFile();

    // 24.
    return TRUE;
}

void CQentXPApp::CheckProgramVersion() {
    const CString running = CVersionInfo().GetValue("ProductVersion");
    // Another build: the saved placements of the resizable dialogs go, with
    // everything below their key.
    if (running != m_pDefault->m_strProgVersion) WriteProfileString("EasySize", nullptr, nullptr);
    m_pDefault->m_strProgVersion = running;
}

void CQentXPApp::OpenCommandLineFiles() {
    for (const CString& path : CommandLineFiles(GetCommandLineArgs())) OpenDocumentFile(path);
}

void CQentXPApp::ReserveTempFile() {
    char folder[MAX_PATH] = {};
    const DWORD n = GetTempPath(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return;
    std::string pattern = std::string(folder) + "MVXXXXXX";
    // mkstemp makes the file with mode 0600 and never reuses a name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    m_strTempFile = pattern.c_str();
    SetRasterPackagePath(m_strTempFile);
}

// ---------------------------------------------------------------------------
// The steps other parts provide

CRasterRequestHandler& CQentXPApp::GetRequestHandler() {
    static CProgramRequestHandler handler(GetRequestDisplay());
    return handler;
}

BOOL CQentXPApp::InitOle() { return AfxOleInit(); }

CRuntimeClass* CQentXPApp::GetToolTipClass() { return RUNTIME_CLASS(CMyToolTipCtrl); }

CDocTemplate* CQentXPApp::CreateDocTemplate() {
    return new CMultiDocTemplate(kDocTemplateId, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CMDIChildWnd),
                                 RUNTIME_CLASS(CQentXPView));
}

CFrameWnd* CQentXPApp::CreateMainFrame() {
    auto* pFrame = new CMDIFrameWnd;
    if (!pFrame->LoadFrame(kMainFrameId, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        if (pFrame->m_hWnd) pFrame->DestroyWindow();   // deletes it
        else delete pFrame;
        return nullptr;
    }
    return pFrame;
}

void CQentXPApp::CheckFileAssociations(BOOL) {}

CFileDialog* CQentXPApp::CreateOpenDialog() {
    CString filter;
    for (UINT id : {131u, 133u, 134u}) {
        CString part;
        if (AfxLoadString(id, part)) filter += part;
    }
    return new CFileDialog(TRUE, nullptr, nullptr,
                           OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter,
                           m_pMainWnd);
}

int CQentXPApp::ShowExceptionError() {
    CDExceptionError dlg(m_pMainWnd && m_pMainWnd->m_hWnd ? m_pMainWnd : nullptr);
    return static_cast<int>(dlg.DoModal());
}

// ---------------------------------------------------------------------------
// Message loop and shutdown

int CQentXPApp::Run() {
    try {
        return CWinApp::Run();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    try {
        EndAfterException();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

void CQentXPApp::EndAfterException() {
    if (ShowExceptionError() == IDOK) SaveAllModified();
    CloseAllDocuments(FALSE);
    // The close destroys the main frame, which deletes itself; a frame that
    // stays is destroyed here.
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SendMessage(WM_CLOSE);
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->DestroyWindow();
    m_pMainWnd = nullptr;
    BCGCBProCleanUp();
    for (CDocTemplate* t : m_templates) delete t;
    m_templates.clear();
}

int CQentXPApp::ExitInstance() {
    // Without a display the editor never started: no profile is written.
    if (m_bNoDisplay) return kNoDisplayExit;
    // A loop that ended without a display leaves the main frame: it goes now,
    // and its documents with it.
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->DestroyWindow();
    BCGCBProCleanUp();
    return CWinApp::ExitInstance();
}

BOOL CQentXPApp::PreTranslateMessage(MSG* pMsg) {
    CSplashWnd::PreTranslateAppMessage(pMsg);
    // With the program's main frame, a left-button press here also lowers the
    // frame's re-activation counter by one while its ribbon's context tab is
    // not shown; the framework's frame has neither.
    if (pMsg && (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_NCLBUTTONDOWN)) OnLeftButtonPress();
    return CWinApp::PreTranslateMessage(pMsg);
}
