// Reads arbitrary bytes as the named-value text of a drawing: through the text
// constructor (no entities) and through CQZVdb::Load of a file holding them
// (with entities). Both must give a database with a layer and a page and
// leave the schema version at rest.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/privatefolder.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterCurveKinds();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Text that names a file would be read as that file's XML; the inputs
    // are drawings, not names.
    if (text.find('<') == std::string::npos && text.find('[') == std::string::npos) return 0;
    {
        CQZVdb db{CString(text.c_str())};
        if (db.m_aPages.GetSize() < 1 || db.m_pLayers->IsEmpty()) std::abort();
    }
    if (g_nSchemaVersion != 65) std::abort();
    const std::string path = Folder().Path() + "/drawing.lv5";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CQZVdb db;
    if (db.Load(path.c_str()) && (db.m_aPages.GetSize() < 1 || db.m_pLayers->IsEmpty())) std::abort();
    if (g_nSchemaVersion != 65) std::abort();
    return 0;
}
