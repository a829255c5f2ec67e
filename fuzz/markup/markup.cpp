// Reads drawing-manager markup objects from arbitrary bytes. The first byte
// picks the container version, the second the class read directly; the rest
// is read once as that class's data and once as an archived object (a class
// named in the data).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "afx.h"
#include "vector/markup.h"

namespace {
std::unique_ptr<CObject> MakeKind(int k) {
    switch (k % 16) {
        case 0: return std::make_unique<CAnnLayer>();
        case 1: return std::make_unique<CRlLayer>();
        case 2: return std::make_unique<CAnnObj>();
        case 3: return std::make_unique<CAnnArea>();
        case 4: return std::make_unique<CAnnCircle>();
        case 5: return std::make_unique<CAnnCloud>();
        case 6: return std::make_unique<CAnnFreehand>();
        case 7: return std::make_unique<CAnnLine>();
        case 8: return std::make_unique<CAnnPolygon>();
        case 9: return std::make_unique<CAnnRect>();
        case 10: return std::make_unique<CAnnText>();
        case 11: return std::make_unique<CRlText>();
        case 12: return std::make_unique<CRlPolygon>();
        case 13: return std::make_unique<CPolyPolygon>();
        case 14: return std::make_unique<CPolygon>();
        default: return std::make_unique<CRlLine>();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kVersions[] = {9, 8, 7, 6, 5, 4, 3, -5, -4, -3, -1};
    if (size < 2) return 0;
    g_nContainerVersion = kVersions[data[0] % 11];
    BYTE* body = const_cast<BYTE*>(data + 2);
    const UINT n = static_cast<UINT>(size - 2);
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o = MakeKind(data[1]);
        o->Serialize(ar);
    } catch (CException* e) {
        e->Delete();
    }
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
    } catch (CException* e) {
        e->Delete();
    }
    g_nContainerVersion = 9;
    return 0;
}
