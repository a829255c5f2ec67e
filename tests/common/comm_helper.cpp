// Second process for the shared-memory message and raster request tests.
//
//   comm_helper post <id> <timeout-ms> <text> [exit]
//                                               posts, then prints "taken" or "expired"
//                                               (with "exit": ends at once)
//   comm_helper receive <id> <open-ms> [peek]   prints the message, or "<empty>"
//   comm_helper <id>                            the request server; the behaviour comes
//                                               from MV_HARNESS_MODE: ok, fail, silent
//                                               (never signals), unknown (signals WORKING,
//                                               finds no request, runs on), exit (ends at
//                                               once); MV_HARNESS_PIDFILE gets its pid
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

// Fills the output fields the way the real operations do, without files.
class HarnessHandler : public CRasterRequestHandler {
public:
    BOOL OnNewRaster(CRasterRequest& r) override { return Corner(r, r.m_nWidth, r.m_nHeight, r.m_nDpi); }
    BOOL OnInsertRaster(CRasterRequest& r) override { return Corner(r, 1000, 500, 100); }
    BOOL OnGetSaveFilter(CRasterRequest& r) override {
        r.m_strFilter = r.m_strRaster + ".saved";
        return TRUE;
    }
    BOOL OnSaveRegion(CRasterRequest&) override { return TRUE; }
    BOOL OnCopyRegion(CRasterRequest&) override { return TRUE; }
    BOOL OnPasteRaster(CRasterRequest&) override { return TRUE; }
    BOOL OnInvert(CRasterRequest&) override { return TRUE; }
    BOOL OnRotate(CRasterRequest&) override { return TRUE; }
    BOOL OnDespeckleFill(CRasterRequest&) override { return TRUE; }
    BOOL OnRasterize(CRasterRequest& r) override {
        r.m_nStatus = -1;
        return TRUE;
    }

private:
    static BOOL Corner(CRasterRequest& r, int w, int h, int dpi) {
        if (dpi <= 0) return FALSE;
        r.m_ptFar = r.m_ptInsert;
        r.m_ptFar.x += double(w) / dpi * 25.4 * r.m_dUnitsPerMm;
        r.m_ptFar.y += double(h) / dpi * 25.4 * r.m_dUnitsPerMm;
        return TRUE;
    }
};

class FailingHandler : public CRasterRequestHandler {};

int Server(const char* idText) {
    const char* mode = std::getenv("MV_HARNESS_MODE");
    std::string m = mode ? mode : "ok";
    if (const char* pidFile = std::getenv("MV_HARNESS_PIDFILE")) {
        if (FILE* f = std::fopen(pidFile, "w")) {
            std::fprintf(f, "%d\n", int(getpid()));
            std::fclose(f);
        }
    }
    RasterRequestTimeouts().replyLife = 3000;
    if (m == "silent") {   // never signals anything, keeps running
        for (;;) Sleep(1000);
    }
    if (m == "unknown") {
        // Started with an id for which no message exists: WORKING comes, the
        // request is not found and the program goes on running.
        unsigned long id = std::strtoul(idText, nullptr, 10);
        CString other;
        other.Format("%lu", id + 1);
        CString working;
        working.Format("WORKING_%lu", id);
        {
            // Closed again before running on, so that a kill leaves nothing behind.
            CTSemaphore s(working, FALSE);
            if (s.GetHandle()) s.Signal();
        }
        CRequestServer server(other, nullptr);
        if (!server.m_bServed)
            for (;;) Sleep(1000);
        return 0;
    }
    if (m == "exit") return 3;   // ends before WORKING
    HarnessHandler ok;
    FailingHandler fail;
    CRequestServer server(idText, m == "fail" ? static_cast<CRasterRequestHandler*>(&fail) : &ok);
    return server.m_bServed ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return Server(argv[1]);
    if (argc >= 5 && std::strcmp(argv[1], "post") == 0) {
        CMemMap m;
        std::string text = argv[4];
        if (!m.Post(text.data(), int(text.size()), DWORD(std::strtoul(argv[3], nullptr, 10)),
                    DWORD(std::strtoul(argv[2], nullptr, 10)))) {
            std::printf("failed\n");
            return 1;
        }
        std::printf("posted\n");
        std::fflush(stdout);
        if (argc >= 6 && std::strcmp(argv[5], "exit") == 0) return 0;   // leaves the message behind
        m.WaitForWaiter(INFINITE);
        std::printf("%s\n", m.WasTaken() ? "taken" : "expired");
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "receive") == 0) {
        bool peek = argc >= 5 && std::strcmp(argv[4], "peek") == 0;
        CMemMap m(DWORD(std::strtoul(argv[2], nullptr, 10)), FALSE, DWORD(std::strtoul(argv[3], nullptr, 10)),
                  nullptr, peek ? TRUE : FALSE);
        if (!m.GetData()) {
            std::printf("<empty>\n");
        } else {
            std::printf("%.*s\n", m.GetLength(), reinterpret_cast<const char*>(m.GetData()));
        }
        return 0;
    }
    std::fprintf(stderr, "usage: comm_helper post|receive ... | <id>\n");
    return 64;
}
