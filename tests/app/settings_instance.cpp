// One running instance of the program settings, for the tests of the save
// handshake between processes: constructs CDefault and writes "started";
// on a line from standard input sets SnapAperture to the argument, destroys
// CDefault (the end of the instance) and writes "ended".
#include "afxwin.h"
#include "app/programdefault.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    CWinApp app("Morvalen 7");
    app.SetRegistryKey("Qentara");
    auto settings = std::make_unique<CDefault>();
    std::printf("started\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 3;
    settings->m_nSnapAperture = std::atoi(argv[1]);
    settings.reset();
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}
