// Reads entities from arbitrary archive bytes. The first byte picks the
// document schema version; the rest is an object record (as documents hold
// entities), read once as an object and once as a text entity's own data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "afx.h"
#include "vector/entity.h"
#include "vector/enttext.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSchemas[] = {39, 40, 51, 52, 64, 65};
    if (size < 1) return 0;
    CQZVdb vdb;
    g_nSchemaVersion = kSchemas[data[0] % 6];
    BYTE* body = const_cast<BYTE*>(data + 1);
    const UINT n = static_cast<UINT>(size - 1);
    try {
        CEntityLoadScope scope;
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
        if (o && !CEntityLoadScope::Adopt(o.get())) o.release();  // named twice: owned elsewhere
    } catch (CException* e) {
        e->Delete();
    }
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        CEntityText text;
        text.Serialize(ar);
    } catch (CException* e) {
        e->Delete();
    }
    g_nSchemaVersion = kCurrentSchemaVersion;
    return 0;
}
