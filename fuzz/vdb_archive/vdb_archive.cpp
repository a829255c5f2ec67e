// Reads a whole vector database from arbitrary archive bytes, then queries,
// draws nothing, exports, straightens and writes back what was read. The
// first byte picks the document schema version; the rest is an object record
// of a database as documents hold it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "afx.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSchemas[] = {51, 52, 61, 62, 64, 65};
    if (size < 1) return 0;
    RegisterCurveKinds();
    g_nSchemaVersion = kSchemas[data[0] % 6];
    BYTE* body = const_cast<BYTE*>(data + 1);
    const UINT n = static_cast<UINT>(size - 1);
    std::unique_ptr<CQZVdb> vdb;
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        vdb.reset(dynamic_cast<CQZVdb*>(ar.ReadObject(RUNTIME_CLASS(CQZVdb))));
    } catch (CException* e) {
        e->Delete();
    }
    g_nSchemaVersion = kCurrentSchemaVersion;
    if (!vdb) return 0;
    vdb->m_bExtentDirty = 1;
    const CRect ext = vdb->GetExtent(0);
    std::unique_ptr<CEntitySet>(vdb->HitTest(ext.CenterPoint().x, ext.CenterPoint().y, -100, nullptr, 9));
    std::unique_ptr<CEntitySet> all(vdb->SelectInRect(ext, 11));
    CVecExport sink;
    POSITION pos;
    for (CEntity* e = vdb->GetFirstEntity(pos); e; e = pos ? vdb->GetNextEntity(pos) : nullptr) e->ExportTo(&sink);
    if (all) vdb->Orthogonalize(all.get(), 3, 5, 0.0);
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    vdb->Serialize(ar);
    ar.Close();
    return 0;
}
