// Opens arbitrary bytes as an old X-file: the first byte picks the version of
// the header, the rest is the object archive after it. Whatever the bytes,
// the reader refuses them or gives a document with a database, a raster and
// a kind of 1 to 7; a drawing it hands on is a file of the document's own;
// the schema version is at rest afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "afx.h"
#include "document/dochost.h"
#include "document/privatefolder.h"
#include "document/qentxpdoc.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

CPrivateFolder& Folder() {
    static CPrivateFolder* folder = [] {
        auto* f = new CPrivateFolder;
        f->Ensure();
        std::atexit([] { Folder().Remove(); });
        return f;
    }();
    return *folder;
}

// Takes every drawing that is a readable file.
class CTakingHost : public IDocumentHost {
public:
    BOOL OpenCadDrawing(CQentXPDoc*, int kind, const CString& path) override {
        Check(kind == 3 || kind == 7);
        FILE* f = std::fopen(path, "rb");
        Check(f != nullptr);
        std::fclose(f);
        return TRUE;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kVersions[] = {"3.0", "3.1", "4.0", "5.1", "5.2", "5.3", "5.4",
                                            "5.5", "6.0", "6.1", "6.2", "6.4", "6.5"};
    if (size < 1) return 0;
    RegisterCurveKinds();
    CTakingHost host;
    ScopedDocumentHost scope(&host);
    const char* v = kVersions[data[0] % 13];
    std::string bytes = std::string(v[0] >= '6' ? "QZJ" : "JQV") + "-file, version " + v + "\r\n\x1a";
    bytes.resize(30, '\0');
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = Folder().Path() + "/old.qzj";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    {
        CQentXPDoc doc;
        if (doc.OnOpenDocument(path.c_str())) {
            Check(doc.m_pVdb && doc.m_pRaster);
            Check(doc.m_nKind >= 1 && doc.m_nKind <= 7);
            Check(doc.m_nPageCount >= 1);
            Check(doc.m_nCurPage >= 0 && doc.m_nCurPage < 65536);
        }
    }
    Check(g_nSchemaVersion == 65);
    return 0;
}
