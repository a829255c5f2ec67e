// Drawings from outside inserted into the CAD host's working drawing: the
// bytes are read as a DXF file, inserted turned and moved, and the result is
// saved and read again. Either read gives a database or an error status.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/acadhost/acadhost.h"

namespace {

// A folder of the target's own (files and settings), removed at the end.
char g_scratch[] = "/tmp/fuzz-acadhost-insert-XXXXXX";

std::string Scratch() {
    static const bool made = [] {
        if (!mkdtemp(g_scratch)) std::abort();
        setenv("XDG_CONFIG_HOME", g_scratch, 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_scratch, ec);
        });
        return true;
    }();
    (void)made;
    return g_scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = Scratch() + "/in.dxf", out = Scratch() + "/out.dxf";
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CAcadSession session;
    AcApDocument* doc = session.OpenDocument("");
    if (!doc) std::abort();
    AcDbDatabase source(false, true);
    if (source.readDwgFile(in.c_str()) != Acad::eOk) {
        if (source.lastError().empty()) std::abort();
        return 0;
    }
    AcGeMatrix3d m;
    m.setCoordSystem({5, -3, 0}, {std::cos(0.5), std::sin(0.5), 0}, {-std::sin(0.5), std::cos(0.5), 0}, {0, 0, 1});
    if (doc->database()->insert(m, &source) != Acad::eOk) std::abort();
    if (doc->database()->saveAs(out.c_str()) == Acad::eOk) {
        AcDbDatabase back(false, true);
        if (back.readDwgFile(out.c_str()) != Acad::eOk && back.lastError().empty()) std::abort();
    } else if (doc->database()->lastError().empty()) {
        std::abort();
    }
    session.Close();
    return 0;
}
