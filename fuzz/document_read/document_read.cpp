// Opens arbitrary bytes as a document file, the way File Open does (through a
// file of the document's own name in a private folder), and, when the first
// byte is odd, also as the path-less archive of a stream. Whatever the bytes,
// the reader must refuse them or give a document with a database and a
// raster, write nothing outside the document's private folder and leave the
// schema versions at rest.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "afx.h"
#include "document/dochost.h"
#include "document/privatefolder.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

// The folder of the file being opened; nothing may appear in it but the file.
CPrivateFolder& Folder() {
    static CPrivateFolder* folder = [] {
        auto* f = new CPrivateFolder;
        f->Ensure();
        std::atexit([] { Folder().Remove(); });
        return f;
    }();
    return *folder;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterCurveKinds();
    IDocumentHost quiet;
    ScopedDocumentHost scope(&quiet);
    const std::string path = Folder().Path() + "/doc.qzj";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        CQentXPDoc doc;
        if (doc.OnOpenDocument(path.c_str())) {
            Check(doc.m_pVdb && doc.m_pRaster);
            Check(doc.m_nCurPage >= 0 && doc.m_nCurPage < 65536);
            *doc.GetPageScale() += 0;  // the current page exists or is made
        }
    }
    Check(g_nSchemaVersion == 65);
    int entries = 0;
    for (const auto& it : std::filesystem::directory_iterator(Folder().Path())) entries += it.path() != path;
    Check(entries == 0);
    if (size && (data[0] & 1)) {
        CQentXPDoc doc;
        try {
            CMemFile mem(const_cast<BYTE*>(data + 1), static_cast<UINT>(size - 1), 0);
            CArchive ar(&mem, CArchive::load);
            doc.Serialize(ar);
        } catch (CException* e) {
            e->Delete();
        }
        g_nSchemaVersion = 65;
    }
    return 0;
}
