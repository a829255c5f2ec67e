// Finds the markup of a drawing made of arbitrary bytes, the way a foreign
// drawing is opened: the appended-markup trailer, the drawing-manager
// container search (the drawing itself, appended, beside it) and the side-car
// forms. The first byte says which companions lie beside the drawing (bit 0
// ".QZJ", bit 1 ".LV5", bit 2 ".LVQ", each holding the rest of the bytes) and
// whether the container is looked for even with a side-car (bit 3). Nothing
// may be written but the drawing's own side-car, and an existing side-car
// must stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "afx.h"
#include "document/lvq.h"
#include "document/privatefolder.h"
#include "document/vdbforeign.h"
#include "vector/markup.h"
#include "vector/vdb.h"

namespace {

CPrivateFolder& Folder() {
    static CPrivateFolder* folder = [] {
        auto* f = new CPrivateFolder;
        f->Ensure();
        std::atexit([] { Folder().Remove(); });
        return f;
    }();
    return *folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || Folder().Path().empty()) return 0;
    const int flags = data[0];
    const std::string dir = Folder().Path();
    const std::string drawing = dir + "/drawing.tif";
    Write(drawing, data + 1, size - 1);
    const char* const suffixes[] = {".QZJ", ".LV5", ".LVQ"};
    for (int i = 0; i < 3; ++i)
        if (flags & (1 << i)) Write(drawing + suffixes[i], data + 1, size - 1);
    const bool hadSideCar = (flags & 1) != 0, hadLvq = (flags & 4) != 0;
    const std::string sideCar = hadSideCar ? Read(drawing + ".QZJ") : std::string();
    const std::string lvqFile = hadLvq ? Read(drawing + ".LVQ") : std::string();

    AppendedMarkupLength(drawing.c_str());
    {
        CLvq lvq(drawing.c_str());
        lvq.LoadFile();
    }
    g_nContainerVersion = 9;
    {
        CQZVdb vdb;
        const CForeignMarkup found = SetUpForeignVdb(vdb, drawing.c_str(), 1000, 500, 300, (flags & 8) != 0);
        if (!found.loadPath.IsEmpty()) vdb.Load(found.loadPath);
    }
    g_nContainerVersion = 9;

    if (hadSideCar && Read(drawing + ".QZJ") != sideCar) std::abort();
    if (hadLvq && Read(drawing + ".LVQ") != lvqFile) std::abort();
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "drawing.tif" && name != "drawing.tif.QZJ" && name != "drawing.tif.LV5" &&
            name != "drawing.tif.LVQ")
            std::abort();  // only the drawing's own side-car may be written beside it
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path(), ec);
    return 0;
}
