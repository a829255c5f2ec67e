// A stand-in for the main program in its request-server role, for the plug-in's
// request client tests. Started with a message id as its only argument; what it
// does comes from MV_FAKE_MODE, and it appends what it saw to the file named by
// MV_FAKE_LOG, one line each:
//   start <pid> <id>     always, first
//   ok        serves the request, the operation succeeding
//   never     never signals anything and runs on
//   crash     signals WORKING and ends at once
//   noreply   signals WORKING, OK and READY without posting a reply
//   hang      signals WORKING and runs on; a quit request is logged ("quit") and ignored
//   other     signals WORKING; another process posts the reply; then OK and READY
//   code      answers with a record of another code, OK and READY
//   fds       logs "fd <n>" for every open descriptor, then serves as ok
//   modes     logs "mode <name> <octal>" of the exchange's objects, then serves as ok
//   spoil     a save (code 7) writes a part of its target and fails
//   fields    logs "fields <code> <x> <y> <transparent> <angle> <mode> <size> <use-region> <region bytes>"
//             of the request and serves it, every operation succeeding, no file changed
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/memmap.h"
#include "common/rasterrequest.h"
#include "common/tsemaphore.h"
#include "winapi.h"

namespace {

void Log(const std::string& line) {
    const char* path = std::getenv("MV_FAKE_LOG");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) {
    }
    close(fd);
}

void Signal(const char* base, DWORD id) {
    CString name;
    name.Format("%s_%lu", base, static_cast<unsigned long>(id));
    CTSemaphore s(name, FALSE);
    if (s.GetHandle()) s.Signal();
}

class Succeeding : public CRasterRequestHandler {
public:
    BOOL OnInvert(CRasterRequest&) override { return TRUE; }
    BOOL OnRotate(CRasterRequest&) override { return TRUE; }
};

class Spoiling : public Succeeding {
public:
    BOOL OnSaveRegion(CRasterRequest& r) override {
        if (FILE* f = std::fopen(r.m_strTarget.GetString(), "wb")) {
            std::fputs("II*", f);
            std::fclose(f);
        }
        return FALSE;
    }
};

class Logging : public CRasterRequestHandler {
public:
    BOOL OnCopyRegion(CRasterRequest& r) override { return Fields(r); }
    BOOL OnPasteRaster(CRasterRequest& r) override { return Fields(r); }
    BOOL OnInvert(CRasterRequest& r) override { return Fields(r); }
    BOOL OnRotate(CRasterRequest& r) override { return Fields(r); }
    BOOL OnDespeckleFill(CRasterRequest& r) override { return Fields(r); }

private:
    static BOOL Fields(const CRasterRequest& r) {
        char line[200];
        std::snprintf(line, sizeof line, "fields %d %d %d %d %.4f %d %d %d %zu", r.m_nCode, r.m_nX, r.m_nY,
                      r.m_bTransparent ? 1 : 0, r.m_dAngle, r.m_nMode, r.m_nSize, r.m_nUseRegion, r.m_region.size());
        Log(line);
        return TRUE;
    }
};

void OnQuit(int) {
    static const char line[] = "quit\n";
    const char* path = std::getenv("MV_FAKE_LOG");
    int fd = path ? open(path, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    if (fd >= 0) {
        if (write(fd, line, sizeof line - 1) < 0) {
        }
        close(fd);
    }
}

void RunOn() {
    for (;;) pause();
}

// The reply a server posts for this request: the request read back, or a
// record of another code.
std::vector<BYTE> Reply(DWORD id, int code) {
    CMemMap msg(id, FALSE, 0);
    CRasterRequest r;
    if (msg.GetData()) r.Read(msg.GetData(), msg.GetLength());
    CRasterRequest answer(code ? code : r.m_nCode);
    answer.m_strRaster = r.m_strRaster;
    return answer.Write(FALSE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const DWORD id = CRequestServer::ParseId(argv[1]);
    const char* m = std::getenv("MV_FAKE_MODE");
    const std::string mode = m ? m : "ok";
    Log("start " + std::to_string(getpid()) + " " + argv[1]);
    RasterRequestTimeouts().replyLife = 3000;
    if (mode == "never") RunOn();
    if (mode == "crash") {
        Signal("WORKING", id);
        return 3;
    }
    if (mode == "noreply") {
        Signal("WORKING", id);
        Signal("OK", id);
        Signal("READY", id);
        Sleep(200);
        return 0;
    }
    if (mode == "hang") {
        signal(SIGTERM, OnQuit);
        Signal("WORKING", id);
        RunOn();
    }
    if (mode == "code" || mode == "other") {
        Signal("WORKING", id);
        std::vector<BYTE> bytes = Reply(id, mode == "code" ? CRasterRequest::Rotate : 0);
        if (mode == "code") {
            CMemMap reply;
            reply.Post(bytes.data(), int(bytes.size()), 3000, id, FALSE);
            Signal("OK", id);
            Signal("READY", id);
            reply.WaitForWaiter(INFINITE);
            return 0;
        }
        // Another process of the same user posts a well-formed reply.
        const pid_t child = fork();
        if (child == 0) {
            CMemMap reply;
            reply.Post(bytes.data(), int(bytes.size()), 3000, id, FALSE);
            Log(std::string("other ") + std::to_string(getpid()));
            reply.WaitForWaiter(INFINITE);
            _exit(0);
        }
        Sleep(300);
        Signal("OK", id);
        Signal("READY", id);
        int status = 0;
        waitpid(child, &status, 0);
        return 0;
    }
    if (mode == "fds") {
        if (DIR* d = opendir("/proc/self/fd")) {
            const int own = dirfd(d);
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
                Log(std::string("fd ") + e->d_name);
            }
            closedir(d);
        }
    }
    if (mode == "modes") {
        for (const char* base : {"WORKING_", "READY_", "OK_", "CMemMap_M_"}) {
            const std::string name = base + std::to_string(id);
            struct stat st {};
            const std::string file = "/dev/shm" + MorvalenKernelObjectPath(name.c_str());
            char line[128];
            std::snprintf(line, sizeof line, "mode %s %o", name.c_str(),
                          stat(file.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u);
            Log(line);
        }
    }
    Succeeding succeeding;
    Spoiling spoiling;
    Logging logging;
    CRasterRequestHandler* handler = &succeeding;
    if (mode == "spoil") handler = &spoiling;
    if (mode == "fields") handler = &logging;
    CRequestServer server(argv[1], handler);
    return server.m_bServed ? 0 : 2;
}
