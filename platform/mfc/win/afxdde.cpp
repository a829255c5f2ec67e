// Shell open through DDE: the application's endpoint, the conversations of
// its commands, the frame window's default handling of WM_DDE_EXECUTE, and
// the shell registration of the document types.
#include <cstring>
#include <map>
#include <mutex>

#include "afxwin.h"
#include "platform/mfc/win/afxdde_impl.h"
#include "platform/winapi/dde.h"
#include "platform/winapi/ddeendpoint.h"
#include "winapi.h"

namespace {

// A conversation's window is a handle outside the range of real windows:
// the top bits carry a mark, the rest the endpoint's conversation number.
constexpr unsigned kMarkShift = sizeof(uintptr_t) * 8 - 12;
constexpr uintptr_t kMark = uintptr_t(0xDDE) << kMarkShift;

HWND ConversationWindow(DWORD id) { return reinterpret_cast<HWND>(kMark | id); }
bool ConversationId(HWND h, DWORD* id) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if ((v >> kMarkShift) != 0xDDE) return false;
    *id = static_cast<DWORD>(v & ~kMark);
    return true;
}

// The command blocks of the conversations not yet answered; the endpoint's
// thread adds, the answer or the end of the conversation removes. A command
// is taken once its message went on to the main window.
struct Waiting {
    HGLOBAL block = nullptr;
    bool taken = false;
};
struct Conversations {
    std::mutex m;
    CDdeServer* server = nullptr;
    std::map<DWORD, Waiting> open;
    int modal = 0;   // modal dialogs up now (UI thread sets, the endpoint reads)
};
// (never destroyed: the application object, often a global, ends after it)
Conversations& Conv() {
    static Conversations* c = new Conversations;
    return *c;
}

// Takes the conversation's block out of the table and frees it.
void EndConversation(DWORD id) {
    auto& c = Conv();
    std::lock_guard<std::mutex> g(c.m);
    auto it = c.open.find(id);
    if (it == c.open.end()) return;
    GlobalFree(it->second.block);
    c.open.erase(it);
}

void AnswerConversation(DWORD id, DdeAnswer answer) {
    auto& c = Conv();
    std::lock_guard<std::mutex> g(c.m);   // held while answering: the server is not stopped meanwhile
    auto it = c.open.find(id);
    if (it == c.open.end()) return;
    GlobalFree(it->second.block);
    c.open.erase(it);
    if (c.server) c.server->Answer(id, answer);
}

// Endpoint thread: a command becomes WM_DDE_EXECUTE for the UI thread.
void OnEndpointCommand(DWORD id, const std::string& text) {
    auto& c = Conv();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) {
        std::lock_guard<std::mutex> g(c.m);
        if (c.server) c.server->Answer(id, DdeAnswer::Busy);
        return;
    }
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    {
        std::lock_guard<std::mutex> g(c.m);
        if (!c.server) {   // the application is ending: the queue may be gone
            GlobalFree(block);
            return;
        }
        if (c.modal > 0) {   // a dialog is up: busy now, never run later
            GlobalFree(block);
            c.server->Answer(id, DdeAnswer::Busy);
            return;
        }
        c.open[id] = Waiting{block};
        ::PostMessage(nullptr, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(ConversationWindow(id)),
                      reinterpret_cast<LPARAM>(block));
    }
}

// Endpoint thread: a conversation ended. Its block, if the command was never
// answered, is freed on the UI thread after the command's message was handled.
void OnEndpointClosed(DWORD id) {
    auto& c = Conv();
    std::lock_guard<std::mutex> g(c.m);   // (held while posting: the application does not end meanwhile)
    if (!c.server) return;                // the application is ending
    ::PostMessage(nullptr, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(ConversationWindow(id)), 0);
}

CString ProgramPath() {
    char path[4096] = {};
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? CString(path) : CString();
}

}  // namespace

bool AfxDdePostToConversation(HWND h, UINT msg, WPARAM, LPARAM lParam) {
    DWORD id = 0;
    if (!ConversationId(h, &id)) return false;
    if (msg != WM_DDE_ACK) return true;   // a conversation takes nothing else
    UINT_PTR status = 0, data = 0;
    const BOOL unpacked = UnpackDDElParam(WM_DDE_ACK, lParam, &status, &data);
    FreeDDElParam(WM_DDE_ACK, lParam);
    if (!unpacked) status = DDE_FNOTPROCESSED;
    AnswerConversation(id, (status & DDE_FACK)    ? DdeAnswer::Accepted
                           : (status & DDE_FBUSY) ? DdeAnswer::Busy
                                                  : DdeAnswer::Rejected);
    return true;
}

bool AfxDdeRouteThreadMessage(MSG* msg) {
    DWORD id = 0;
    if (!ConversationId(reinterpret_cast<HWND>(msg->wParam), &id)) return false;
    if (msg->message == WM_DDE_EXECUTE) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->m_hWnd) {
            auto& c = Conv();
            std::lock_guard<std::mutex> g(c.m);
            auto it = c.open.find(id);
            if (it == c.open.end()) return false;   // answered "busy" while a dialog came up
            it->second.taken = true;
            msg->hwnd = main->m_hWnd;
            return true;
        }
        AnswerConversation(id, DdeAnswer::Busy);   // no window to take it yet
        return false;
    }
    if (msg->message == WM_DDE_TERMINATE) EndConversation(id);
    return false;
}

void CWinApp::EnableShellOpen() {
    m_bShellOpen = TRUE;
    if (m_pDdeServer) return;
    CString service = m_pszExeName && *m_pszExeName ? CString(m_pszExeName) : CString();
    if (service.IsEmpty()) {
        CString path = ProgramPath();
        service = path.Mid(path.ReverseFind('/') + 1);
    }
    auto* server = new CDdeServer;
    auto& c = Conv();
    {
        std::lock_guard<std::mutex> g(c.m);
        c.server = server;
    }
    if (!server->Start(service.GetString(), &OnEndpointCommand, &OnEndpointClosed)) {
        {
            std::lock_guard<std::mutex> g(c.m);
            c.server = nullptr;
        }
        delete server;
        return;
    }
    m_pDdeServer = server;
}

void AfxDdeShutdown(CWinApp* app) {
    if (!app->m_pDdeServer) return;
    auto& c = Conv();
    {
        std::lock_guard<std::mutex> g(c.m);
        c.server = nullptr;
    }
    app->m_pDdeServer->Stop();
    delete app->m_pDdeServer;
    app->m_pDdeServer = nullptr;
    std::lock_guard<std::mutex> g(c.m);
    for (auto& [id, waiting] : c.open) GlobalFree(waiting.block);
    c.open.clear();
}

CAfxDdeModalScope::CAfxDdeModalScope() {
    auto& c = Conv();
    std::lock_guard<std::mutex> g(c.m);
    if (c.modal++ > 0) return;
    // Commands in the queue, not yet taken by the main window: their messages
    // find no conversation and are dropped.
    for (auto it = c.open.begin(); it != c.open.end();) {
        if (it->second.taken) {
            ++it;
            continue;
        }
        GlobalFree(it->second.block);
        if (c.server) c.server->Answer(it->first, DdeAnswer::Busy);
        it = c.open.erase(it);
    }
}

CAfxDdeModalScope::~CAfxDdeModalScope() {
    auto& c = Conv();
    std::lock_guard<std::mutex> g(c.m);
    --c.modal;
}

BOOL CWinApp::OnDDECommand(LPTSTR) { return FALSE; }

LRESULT CFrameWnd::OnDDEExecute(WPARAM wParam, LPARAM lParam) {
    UINT_PTR unused = 0;
    HGLOBAL data = nullptr;
    UnpackDDElParam(WM_DDE_EXECUTE, lParam, &unused, reinterpret_cast<UINT_PTR*>(&data));
    const char* text = static_cast<const char*>(GlobalLock(data));
    if (!text) return 0;
    char command[520];
    const size_t n = strnlen(text, GlobalSize(data));
    if (n >= sizeof command) {   // dropped: no answer, not executed
        GlobalUnlock(data);
        return 0;
    }
    std::memcpy(command, text, n);
    command[n] = '\0';
    GlobalUnlock(data);
    WORD status = DDE_FBUSY;
    if (IsWindowEnabled()) {
        CWinApp* app = AfxGetApp();
        status = app && app->OnDDECommand(command) ? DDE_FACK : DDE_FNOTPROCESSED;
    }
    ::PostMessage(reinterpret_cast<HWND>(wParam), WM_DDE_ACK, reinterpret_cast<WPARAM>(m_hWnd),
                  ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, status, reinterpret_cast<UINT_PTR>(data)));
    return 0;
}

// Shell registration -----------------------------------------------------------

namespace {

void SetDefault(HKEY root, const CString& key, const CString& value) {
    HKEY h = nullptr;
    if (RegCreateKeyEx(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueEx(h, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                  static_cast<DWORD>(value.GetLength() + 1));
    RegCloseKey(h);
}

}  // namespace

void CWinApp::RegisterShellFileTypes(BOOL bCompat) {
    const CString program = "\"" + ProgramPath() + "\"";
    for (CDocTemplate* t : m_templates) {
        CString id, name, ext;
        if (!t->GetDocString(id, CDocTemplate::regFileTypeId) || id.IsEmpty()) continue;
        t->GetDocString(name, CDocTemplate::regFileTypeName);
        t->GetDocString(ext, CDocTemplate::filterExt);
        SetDefault(HKEY_CLASSES_ROOT, id, name);
        if (!ext.IsEmpty() && ext[0] == '.') {
            CString e = ext;
            e.MakeLower();
            SetDefault(HKEY_CLASSES_ROOT, e, id);
        }
        SetDefault(HKEY_CLASSES_ROOT, id + "\\shell\\open\\command", program + " \"%1\"");
        if (m_bShellOpen) SetDefault(HKEY_CLASSES_ROOT, id + "\\shell\\open\\ddeexec", "[open(\"%1\")]");
        if (!bCompat) continue;
        SetDefault(HKEY_CLASSES_ROOT, id + "\\shell\\print\\command", program + " -p \"%1\"");
        SetDefault(HKEY_CLASSES_ROOT, id + "\\shell\\printto\\command", program + " -pt \"%1\" \"%2\" \"%3\" \"%4\"");
        if (m_bShellOpen) {
            SetDefault(HKEY_CLASSES_ROOT, id + "\\shell\\print\\ddeexec", "[print(\"%1\")]");
            SetDefault(HKEY_CLASSES_ROOT, id + "\\shell\\printto\\ddeexec", "[printto(\"%1\",\"%2\",\"%3\",\"%4\")]");
        }
    }
}
