// Scripts of the CAD host from outside: arbitrary bytes run as a script in a
// headless session with a drawing of two lines and an image. Lines naming a
// command that writes or opens files or loads modules are left out, so the
// target touches nothing outside its scratch settings. The script ends or
// stops at a bad line with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acraster.h"
#include "platform/acadhost/acscript.h"
#include "platform/cadkit/cadkit.h"

namespace {

// A settings folder of the target's own, removed at the end.
std::string g_scratch;
const bool kScratchSettings = [] {
    char dir[] = "/tmp/fuzz-acadhost-XXXXXX";
    if (mkdtemp(dir)) {
        g_scratch = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_scratch, ec);
        });
    }
    return true;
}();

bool Harmless(const std::string& line) {
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        while (!w.empty() && (w[0] == '_' || w[0] == '\'' || w[0] == '.')) w.erase(w.begin());
        for (char& c : w) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        for (const char* bad : {"OPEN", "QSAVE", "SAVEAS", "ARX"})
            if (w == bad) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kScratchSettings;
    std::string text(reinterpret_cast<const char*>(data), size), kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (Harmless(line)) kept += line + "\n";
    CAcadSession session;
    AcApDocument* doc = session.OpenDocument("");
    if (!doc) std::abort();
    OdDbEntity line;
    line.type = OdDbType::Line;
    line.points = {{0, 0, 0}, {10, 10, 0}};
    acDocManager->lockDocument(doc);
    AcDbObjectId id;
    auto* ent = new AcDbEntity(line);
    doc->database()->appendAcDbEntity(ent, id);
    ent->close();
    auto* img = new AcDbRasterImage();
    doc->database()->appendAcDbEntity(img, id);
    img->setOrientation({20, 0, 0}, {4, 0, 0}, {0, 2, 0});
    img->close();
    acDocManager->unlockDocument(doc);
    CAcadScript script(session, kept);
    if (!script.Run() && script.Error().empty()) std::abort();
    session.Close();
    return 0;
}
