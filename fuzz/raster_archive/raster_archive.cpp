// Reads the document raster from arbitrary archive bytes. The first byte
// picks the document schema (51 keeps offsets into the file, 52 and later
// byte counts); the rest is read as the raster's archive form, as the page
// form of CTRaster and as an object record. A raster that loads is written
// again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "afx.h"
#include "raster/craster.h"

namespace {
void StoreAgain(CObject& r) {
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    r.Serialize(ar);
    ar.Close();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSchemas[] = {51, 52, 65};
    if (size < 1) return 0;
    g_nSchemaVersion = kSchemas[data[0] % 3];
    BYTE* body = const_cast<BYTE*>(data + 1);
    const UINT n = static_cast<UINT>(size - 1);
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        CRaster r;
        r.Serialize(ar);
        if (r.IsLoaded()) StoreAgain(r);
    } catch (CException* e) {
        e->Delete();
    }
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        CTRaster r;
        r.Serialize(ar);
        if (r.IsLoaded()) StoreAgain(r);
    } catch (CException* e) {
        e->Delete();
    }
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(RUNTIME_CLASS(CRaster)));
    } catch (CException* e) {
        e->Delete();
    }
    g_nSchemaVersion = 65;
    return 0;
}
