// The application object: the message loop with idle processing, the profile
// over the settings store, the recent-file list and message boxes.
#include <algorithm>

#include "afxdlgs.h"
#include "platform/mfc/win/afxdde_impl.h"
#include "platform/winapi/settingsstore.h"

// Runs the application: one registered object takes messages from the pump, does idle work when
// the queue is empty, and saves its settings on the way out. AfxWinMain calls InitInstance and
// then Run or, when that fails, ExitInstance. Commands reach the object's own handlers first and
// its document templates second, and opening a file asks the templates which of them suits the
// path best. Settings go through one path builder to the current user's store, where the
// recent-file list is kept too. The command line is first split into arguments, then parsed into a
// request, then carried out.
int AfxShowMessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type);
bool AfxQuitPending(int* code);
void AfxTakeQuit();
void AfxWaitForWork(DWORD maxMs);

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }

int AfxMessageBox(LPCTSTR text, UINT nType, UINT nIDHelp) {
    if (g_app) return g_app->DoMessageBox(text, nType, nIDHelp);
    return AfxShowMessageBox(nullptr, CString(text ? text : ""), CString(), nType);
}
int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString s;
    // A missing string still yields a box that names its id.
    if (!AfxLoadString(nIDPrompt, s)) s.Format("(string %u)", nIDPrompt);
    // A help id of -1 means none was given, so the prompt's id serves as the help context.
    return AfxMessageBox(s, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

// MB_OK alone is zero, so such a report gets the exclamation icon.
static int ReportThroughBox(LPCTSTR msg, UINT nType) { return AfxMessageBox(msg, nType ? nType : MB_ICONEXCLAMATION); }

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR name) {
    if (name) m_strAppName = name;
    m_pszAppName = m_strAppName;
    g_app = this;
    AfxSetReportErrorHandler(&ReportThroughBox);
}
CWinApp::~CWinApp() {
    AfxDdeShutdown(this);
    for (auto* t : m_templates) delete t;
    m_templates.clear();
    delete m_pRecentFileList;
    // Another application object may have registered itself since; its pointer is left alone.
    if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    return m_nExitCode;
}

// Pass 0 refreshes the command states and asks for one more pass; pass 1 has nothing to do and
// ends the idling.
BOOL CWinApp::OnIdle(LONG lCount) {
    if (lCount == 0) {
        // Update the command states of every frame's bars and elements.
        for (HWND h : AfxGetTopLevelWindows()) {
            if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h))) f->OnIdleUpdateCmdUI();
        }
        return TRUE;
    }
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

int CWinApp::Run() {
    LONG idle = 0;
    bool idling = true;
    for (;;) {
        // A pending quit is looked for before each message, and its code lands in m_nExitCode,
        // which ExitInstance returns.
        if (AfxQuitPending(&m_nExitCode)) {
            AfxTakeQuit();
            break;
        }
        if (AfxPumpMessage()) {
            idling = true;
            idle = 0;
            continue;
        }
        // A quit that turned up during the pump is taken at the top of the loop, with no idle pass
        // in between.
        if (AfxQuitPending(nullptr)) continue;
        if (idling) {
            if (!OnIdle(idle++)) idling = false;
            continue;
        }
        // With the queue empty and idling done, an application without a live main window has
        // nothing to wait for.
        if (!m_pMainWnd || !m_pMainWnd->m_hWnd) break;
        if (!AfxGetBackend() && AfxNextTimerDue() == INFINITE) {
            // Headless with nothing that could ever happen: stop.
            break;
        }
        // The wait is bounded by 100 ms; afterwards idling starts again at pass 0, so command
        // states are refreshed even if no message came.
        AfxWaitForWork(100);
        idling = true;
        idle = 0;
    }
    return ExitInstance();
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The templates see commands too (a document type's commands without a document).
    for (auto* t : m_templates)
        if (t->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

int CWinApp::DoMessageBox(LPCTSTR prompt, UINT nType, UINT) {
    CWnd* owner = m_pMainWnd;
    // An active window, such as an open dialog, owns the box rather than the main window.
    if (CWnd* active = CWnd::GetActiveWindow()) owner = active;
    return AfxShowMessageBox(owner, CString(prompt ? prompt : ""), m_strAppName, nType);
}

// Profile -------------------------------------------------------------------

void CWinApp::SetRegistryKey(LPCTSTR key) {
    m_strRegistryKey = key ? key : "";
    m_pszRegistryKey = m_strRegistryKey;
    if (m_strProfileName.IsEmpty()) m_strProfileName = m_strAppName;
    m_pszProfileName = m_strProfileName;
}
void CWinApp::SetRegistryKey(UINT nID) {
    CString s;
    AfxLoadString(nID, s);
    SetRegistryKey(s);
}
// With key K, profile P and section S the path is Software\K\P\S; an empty key or section drops
// its part, and an unset profile name falls back to the application name.
CString CWinApp::GetRegistryKeyPath(LPCTSTR section) const {
    CString profile = m_strProfileName.IsEmpty() ? m_strAppName : m_strProfileName;
    CString path = "Software\\";
    if (!m_strRegistryKey.IsEmpty()) path += m_strRegistryKey + "\\";
    path += profile;
    if (section && *section) path += CString("\\") + section;
    return path;
}
UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int nDefault) {
    auto store = CSettingsStore::ForCurrentUser();
    DWORD v = 0;
    if (store && entry && store->GetInt(GetRegistryKeyPath(section).str(), entry, &v)) return v;
    return static_cast<UINT>(nDefault);
}
CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) {
    auto store = CSettingsStore::ForCurrentUser();
    std::string v;
    if (store && entry && store->GetString(GetRegistryKeyPath(section).str(), entry, &v)) return CString(v.c_str());
    return CString(def ? def : "");
}
// On success the caller owns *ppData and frees it with delete[]. An empty value still gives a
// non-null buffer with *pBytes 0, so it can be told from a failed read, which leaves null and 0.
BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* ppData, UINT* pBytes) {
    if (!ppData || !pBytes) return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    auto store = CSettingsStore::ForCurrentUser();
    std::vector<BYTE> v;
    if (!store || !entry || !store->GetBinary(GetRegistryKeyPath(section).str(), entry, &v)) return FALSE;
    *ppData = new BYTE[v.empty() ? 1 : v.size()];
    std::copy(v.begin(), v.end(), *ppData);
    *pBytes = static_cast<UINT>(v.size());
    return TRUE;
}
BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    auto store = CSettingsStore::ForCurrentUser();
    return store && entry && store->SetInt(GetRegistryKeyPath(section).str(), entry, static_cast<DWORD>(value)) == ERROR_SUCCESS;
}
BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    auto store = CSettingsStore::ForCurrentUser();
    if (!store) return FALSE;
    std::string key = GetRegistryKeyPath(section).str();
    // A null entry removes the whole section; one that was not there counts as removed.
    if (!entry) {
        LONG r = store->DeleteKey(key);
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
    if (!value) {
        LONG r = store->DeleteValue(key, entry);
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
    return store->SetString(key, entry, value) == ERROR_SUCCESS;
}
BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT n) {
    auto store = CSettingsStore::ForCurrentUser();
    return store && entry && store->SetBinary(GetRegistryKeyPath(section).str(), entry, data, n) == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    if (nMaxMRU == 0) return;
    // The limit of 16 agrees with the menu command range ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16.
    auto* list = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(std::min(nMaxMRU, 16u)));
    delete m_pRecentFileList;
    m_pRecentFileList = list;
    m_pRecentFileList->ReadList();
}
void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}
void CWinApp::AddToRecentFileList(LPCTSTR path) {
    if (m_pRecentFileList && path && *path) m_pRecentFileList->Add(path);
}
HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIcon(nullptr, MAKEINTRESOURCE(nIDResource)); }

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR section, LPCTSTR fmt, int nSize, int)
    : m_nStart(nStart), m_strSectionName(section), m_strEntryFormat(fmt), m_nSize(std::clamp(nSize, 1, 16)) {}
// Puts path in front and drops an equal older entry: a, b, c with c added becomes c, a, b. The
// oldest name falls off when the list exceeds m_nSize.
void CRecentFileList::Add(LPCTSTR path) {
    CString p(path ? path : "");
    if (p.IsEmpty()) return;
    m_arrNames.erase(std::remove(m_arrNames.begin(), m_arrNames.end(), p), m_arrNames.end());
    m_arrNames.insert(m_arrNames.begin(), p);
    if (static_cast<int>(m_arrNames.size()) > m_nSize) m_arrNames.resize(static_cast<size_t>(m_nSize));
}
void CRecentFileList::Remove(int i) {
    if (i >= 0 && i < GetCount()) m_arrNames.erase(m_arrNames.begin() + i);
}
void CRecentFileList::ReadList() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    m_arrNames.clear();
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        CString v = app->GetProfileString(m_strSectionName, entry);
        // Empty slots are skipped, so stored File1 and File3 close up to indexes 0 and 1.
        if (!v.IsEmpty()) m_arrNames.push_back(v);
    }
}
void CRecentFileList::WriteList() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // The section is cleared first; otherwise entries beyond a shortened list would come back at
    // the next read.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < GetCount(); ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        app->WriteProfileString(m_strSectionName, entry, m_arrNames[static_cast<size_t>(i)]);
    }
}

// Documents -----------------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate* t) {
    if (t) m_templates.push_back(t);
}
POSITION CWinApp::GetFirstDocTemplatePosition() const {
    // A POSITION holds the index plus one, which leaves null free to mean the end.
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(1));
}
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    // With two templates, position 1 gives index 0 and moves on to 2, which gives index 1 and then
    // null. A null position wraps to a huge index and fails the range test.
    size_t i = static_cast<size_t>(reinterpret_cast<intptr_t>(pos)) - 1;
    if (i >= m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = i + 1 < m_templates.size() ? reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 2)) : nullptr;
    return m_templates[i];
}
CDocument* CWinApp::OpenDocumentFile(LPCTSTR path) {
    if (m_templates.empty() || !path) return nullptr;
    CDocTemplate* best = nullptr;
    CDocument* open = nullptr;
    CDocTemplate::Confidence bestConf = CDocTemplate::noAttempt;
    for (auto* t : m_templates) {
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(path, match);
        // Only a strictly better match replaces the earlier one, so the first added template wins
        // a tie.
        if (c > bestConf) {
            bestConf = c;
            best = t;
            open = match;
        }
    }
    // A document that is already open is brought forward instead of being loaded twice.
    if (bestConf == CDocTemplate::yesAlreadyOpen && open) {
        POSITION pos = open->GetFirstViewPosition();
        if (CView* v = open->GetNextView(pos))
            if (CFrameWnd* f = v->GetParentFrame()) f->ActivateFrame();
        return open;
    }
    // When no template rates the path above noAttempt, the first one tries the file.
    if (!best) best = m_templates.front();
    return best->OpenDocumentFile(path);
}
void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (auto* t : m_templates) t->CloseAllDocuments(bEndSession);
}
// The first refusal stops the round; documents of earlier templates may have been saved by then.
BOOL CWinApp::SaveAllModified() {
    for (auto* t : m_templates)
        if (!t->SaveAllModified()) return FALSE;
    return TRUE;
}
void CWinApp::OnFileNew() {
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}
BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpen, CDocTemplate* pTemplate) {
    CString filter;
    CDocTemplate* t = pTemplate ? pTemplate : (m_templates.empty() ? nullptr : m_templates.front());
    CString name, ext;
    // A name of "Text" and an extension of ".txt" give "Text|*.txt|All Files (*.*)|*.*||"; the
    // doubled bar ends the list.
    if (t && t->GetDocString(name, CDocTemplate::filterName) && t->GetDocString(ext, CDocTemplate::filterExt) && !name.IsEmpty())
        filter = name + "|*" + ext + "|";
    filter += "All Files (*.*)|*.*||";
    CFileDialog dlg(bOpen, nullptr, fileName, lFlags | OFN_HIDEREADONLY | (bOpen ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT), filter, m_pMainWnd);
    if (nIDSTitle) AfxLoadString(nIDSTitle, dlg.m_ofn.strTitle);
    // Cancelling leaves fileName as it was.
    if (dlg.DoModal() != IDOK) return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}
void CWinApp::OnFileOpen() {
    CString name;
    if (!DoPromptFileName(name, 0, 0, TRUE, nullptr)) return;
    OpenDocumentFile(name);
}
void CWinApp::OnAppExit() {
    // WM_CLOSE lets the main window run its own closing steps; without a window the loop is ended
    // directly.
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SendMessage(WM_CLOSE);
    else PostQuitMessage(0);
}
BOOL CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList) return FALSE;
    int i = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (i < 0 || i >= m_pRecentFileList->GetCount()) return FALSE;
    CString path = (*m_pRecentFileList)[i];
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(i);   // a file that cannot be opened leaves the list
    return TRUE;
}
void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pRecentFileList && m_pRecentFileList->GetCount() > 0); }

// Command line ----------------------------------------------------------------

void CCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL) {
    CString param(pszParam ? pszParam : "");
    if (bFlag) {
        if (param.CompareNoCase("Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
        } else if (param.CompareNoCase("Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
        }
        return;
    }
    // The first plain argument is the file to open; later ones are ignored.
    if (m_strFileName.IsEmpty() && !param.IsEmpty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

void CWinApp::SetCommandLine(int argc, char** argv) {
    m_args.clear();
    m_strCmdLine.Empty();
    // Starts at 1 to leave out the program's name; a null argument ends the list early.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1) m_strCmdLine += ' ';
        m_strCmdLine += argv[i];
        m_args.emplace_back(argv[i]);
    }
    m_lpCmdLine = m_strCmdLine;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    for (size_t i = 0; i < m_args.size(); ++i) {
        const CString& a = m_args[i];
        const bool last = i + 1 == m_args.size();
        // "-Embedding" arrives as the flag "Embedding". A lone "-" and paths beginning with "/"
        // count as plain parameters.
        if (a.GetLength() > 1 && a[0] == '-') info.ParseParam(a.GetString() + 1, TRUE, last);
        else info.ParseParam(a, FALSE, last);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    // Any other request needs no action here and counts as success.
    default:
        return TRUE;
    }
}

BOOL AfxOleInit() { return TRUE; }

int AfxWinMain(CWinApp* pApp) {
    if (!pApp) return -1;
    if (!pApp->InitInstance()) {
        // A window made before initialisation failed is destroyed here, since the message loop
        // never starts; ExitInstance still supplies the exit code.
        if (pApp->m_pMainWnd && pApp->m_pMainWnd->m_hWnd) pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}
