// Reads lines, arcs, Beziers and polylines (with holes and rounded corners)
// from arbitrary archive bytes, then measures and transforms what was read.
// The first byte picks the document schema version; the rest is an object
// record as documents hold entities.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "afx.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSchemas[] = {39, 40, 65};
    if (size < 1) return 0;
    RegisterCurveKinds();
    CQZVdb vdb;
    g_nSchemaVersion = kSchemas[data[0] % 3];
    BYTE* body = const_cast<BYTE*>(data + 1);
    const UINT n = static_cast<UINT>(size - 1);
    try {
        CEntityLoadScope scope;
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
        if (o && !CEntityLoadScope::Adopt(o.get())) {
            o.release();  // named twice: owned elsewhere
        } else if (auto* e = dynamic_cast<CEntity*>(o.get())) {
            e->SetVdb(&vdb);
            RECT r;
            e->GetBoundRect(&r, 2);
            CArray<CPoint, CPoint> pts;
            e->GetPoints(pts);
            CString text;
            e->GetDescription(text, 1.0);
            e->HitTest(0, 0, 5, nullptr);
            e->HitGrip(0, 0, 5);
            e->MoveBy(7, -3);
            e->Reverse();
            e->Rotate(0, 0, 0.5);
            e->Scale(0, 0, 1.5, 0.5);
        }
    } catch (CException* e) {
        e->Delete();
    }
    g_nSchemaVersion = kCurrentSchemaVersion;
    return 0;
}
