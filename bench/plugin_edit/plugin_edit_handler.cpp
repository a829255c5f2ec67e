// The peer of bench_plugin_edit: the main program's request handler doing one
// edit of a file in-process, as the server does after it has read the
// request. Usage: bench_plugin_edit_handler invert|despeckle FILE SIZE; prints
// the seconds the edit took (load, edit, save), or exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/requesthandler.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool invert = std::strcmp(argv[1], "invert") == 0;
    CRasterRequest r(invert ? CRasterRequest::Invert : CRasterRequest::DespeckleFill);
    r.m_strRaster = argv[2];
    r.m_nMode = 1;
    r.m_nSize = std::atoi(argv[3]);
    CProgramRequestHandler handler;
    const auto t0 = std::chrono::steady_clock::now();
    const BOOL ok = invert ? handler.OnInvert(r) : handler.OnDespeckleFill(r);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) return 1;
    std::printf("%.6f\n", s);
    return 0;
}
