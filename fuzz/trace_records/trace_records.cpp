// The corner search and the vector creation on arbitrary trace-file bytes.
// Four bytes choose the set (curve mode, details, dpi, line width class and
// layer separation), the rest is the trace file. A file whose records do not
// fit fails with -3 and writes no corner point; every corner point belongs to
// a path with a first and a last point; the creation either fails with -1 or
// reports exactly the entities it added (outside polylines).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/tmemfile.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/corners.h"
#include "vectorize/tracesettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const int kDpi[5] = {72, 150, 300, 400, 600};
    CVSettings set;
    set.polarcbez = data[0] % 3;
    set.details = data[1] % 100;
    set.dpi = kDpi[data[2] % 5];
    set.nois = data[3] & 7;
    set.lines = 20;
    set.laysep = (data[3] >> 3) & 1;
    set.widthadapt = (data[3] >> 4) & 1;
    set.maxradie = (data[3] & 0x20) ? 20 : 100;
    CMemFile traced;
    traced.Write(data + 4, UINT(size - 4));
    CTMemFile corners;
    const int found = SearchCorners(&traced, &corners, &set);
    if (found != 0 && found != -3) std::abort();
    const size_t n = size_t(corners.GetLength() / 12);
    if (corners.GetLength() % 12 != 0 || (found != 0 && n != 0)) std::abort();
    std::vector<int32_t> rec(n * 3);
    if (n) std::memcpy(rec.data(), corners.GetBuffer(), n * 12);
    bool inPath = false;
    for (size_t i = 0; i < n; ++i) {
        const int flags = rec[3 * i + 2];
        if (!inPath && !(flags & 1)) std::abort();  // every path begins with its first point
        if (inPath && (flags & 1)) std::abort();    // and has one
        inPath = !(flags & 2);
    }
    if (inPath) std::abort();
    if (found != 0) return 0;
    RegisterCurveKinds();
    CQZVdb vdb;
    const std::vector<VdbLayerRecord> rules = {{100, 10, 1}, {1000, 50, 2}};
    const int made = CreateVectors(&vdb, &corners, &set, set.laysep ? &rules : nullptr, 2000, 3000);
    if (made < -1) std::abort();
    if (made >= 0 && set.polarcbez == 0 && made != int(vdb.GetEntityList()->GetCount())) std::abort();
    return 0;
}
