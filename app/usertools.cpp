/*
 * Starts external commands as child processes and sets up the default entries of the tools menu.
 * Invoke finds the active document's path, has Arguments put its folder in place of the
 * placeholder, then spawns the command and waits for it to end.
 */
#include "app/usertools.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "afxwin.h"

extern char** environ;

IMPLEMENT_SERIAL(CLaunchedUserTool, CBCGPUserTool, 1)

namespace {
constexpr const char* kOnlineAddress = "https://morvalen.example/";
}  // namespace

CString DocumentFolderOrHome(const CString& documentPath) {
    const std::string path = documentPath.GetString();
    const size_t slash = path.rfind('/');
    // "/scans/a.tif" gives "/scans". A slash at position 0 is handled below, where cutting before
    // it would leave an empty folder.
    if (slash != std::string::npos && slash > 0) return CString(path.substr(0, slash).c_str());
    if (slash == 0) return CString("/");
    const char* home = std::getenv("HOME");
    return CString(home && *home ? home : "/");
}

std::vector<std::string> CLaunchedUserTool::Arguments(const CString& documentPath) const {
    std::vector<std::string> argv{m_strCommand.GetString()};
    std::string arg = m_strArguments.GetString();
    const std::string key = kDocumentFolder;
    for (size_t at = arg.find(key); at != std::string::npos; at = arg.find(key, at)) {
        const std::string folder = DocumentFolderOrHome(documentPath).GetString();
        arg.replace(at, key.size(), folder);
        // The search goes on behind the inserted folder; a folder whose own name contains the
        // placeholder would otherwise be expanded again without end.
        at += folder.size();
    }
    if (!arg.empty()) argv.push_back(arg);
    return argv;
}

BOOL CLaunchedUserTool::Invoke() {
    CString documentPath;
    if (CFrameWnd* pMain = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        if (CFrameWnd* pActive = pMain->GetActiveFrame())
            if (CDocument* pDoc = pActive->GetActiveDocument()) documentPath = pDoc->GetPathName();
    std::vector<std::string> args = Arguments(documentPath);
    if (args.front().empty()) return FALSE;
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn. The
    // list ends with a null pointer, as posix_spawnp requires.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return FALSE;
    // xdg-open hands the address to the desktop and ends at once; the child
    // is collected so that no zombie stays.
    int status = 0;
    // This blocks the caller until the child ends, so it suits commands that hand over their work
    // and return. A child that ends with a nonzero status, or by a signal, also makes the result
    // FALSE.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CreateDefaultUserTools() {
    CBCGPUserToolsManager* pManager = BCGPGetUserToolsManager();
    if (!pManager || !pManager->GetUserTools().empty()) return;
    struct Tool {
        const char* label;
        const char* argument;
    };
    for (const Tool& t : {Tool{"File manager", CLaunchedUserTool::kDocumentFolder}, Tool{"Morvalen on-line", kOnlineAddress}}) {
        CBCGPUserTool* pTool = pManager->CreateNewTool();
        if (!pTool) return;
        pTool->m_strLabel = t.label;
        pTool->m_strCommand = "xdg-open";
        // The placeholder is stored unexpanded, because Arguments fills in the folder of the
        // document path it is given on each call.
        pTool->m_strArguments = t.argument;
    }
}
