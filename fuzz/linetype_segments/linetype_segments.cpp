// The segments text of the line-type editor: any typed text gives at most 100
// positive values, which written back as the editor shows them parse to the
// same values, and whose pattern pen is made without fault.
#include <cstdlib>
#include <string>
#include <vector>

#include "output/dialogs/linetypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<int> values = ParseLinetypeSegments(text.c_str());
    if (values.size() > static_cast<size_t>(kMaxLinetypeSegments)) abort();
    CLinetype lt;
    for (int v : values) {
        if (v <= 0) abort();
        lt.m_aDashes.Add(v);
    }
    if (ParseLinetypeSegments(LinetypeSegmentsText(lt)) != values) abort();
    CPen pen;
    if (CreateLinetypePen(pen, values.data(), static_cast<int>(values.size()), kMaxLinetypeSegments) != !values.empty())
        abort();
    return 0;
}
