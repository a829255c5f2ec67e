// The process runner of the raster request client. A program is started by
// its path, never looked up in PATH, with the caller's environment and working
// folder and with no descriptor open but standard input, output and error,
// whatever else the calling process holds open. The started process is
// watched through a descriptor that refers to it (a pidfd), so that its id
// cannot be taken by another process while the information is held.
#pragma once

#include <string>
#include <vector>

#include "afxstr.h"
#include "wintypes.h"

// A started process. The owner closes it (CTProcess::Stop or Close).
struct CProcessInfo {
    int nProcess = -1;      // descriptor of the process; -1 when none is held
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;   // the main thread: the process id here
};

class CTProcess {
public:
    // Starts the command line (split by the platform's rules; the first
    // argument is the program and must name a path, a name without '/' is
    // refused). FALSE with m_dwLastError set when the program cannot be
    // started; pi is then left empty.
    BOOL Start(LPCTSTR pszCommandLine, CProcessInfo& pi);
    BOOL Start(const std::vector<std::string>& argv, CProcessInfo& pi);
    // TRUE while the process has not ended; FALSE for an empty pi.
    static BOOL IsRunning(const CProcessInfo& pi);
    // Waits up to dwMs for the process to end; TRUE when it has ended (or pi
    // is empty).
    static BOOL WaitForEnd(const CProcessInfo& pi, DWORD dwMs);
    // A process still running is asked to quit (SIGTERM stands for the quit
    // message), given dwGrace ms and then killed; then Close.
    static void Stop(CProcessInfo& pi, DWORD dwGrace = 5000);
    // Gives up the descriptor: an ended process is collected, one still
    // running is collected by a helper thread when it ends. pi becomes empty.
    static void Close(CProcessInfo& pi);
    // The process always runs under the caller's own identity: there is no
    // token to release, and only the flag is cleared.
    void ReleaseToken() { m_bTokenOwned = FALSE; }

    DWORD m_dwLastError = 0;
    HANDLE m_hToken = nullptr;
    HANDLE m_hProfile = nullptr;
    BOOL m_bTokenOwned = FALSE;
};
