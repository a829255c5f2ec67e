// Legend settings of any text: a legend that is made has the size its
// measuring gave, and never a side beyond the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "output/comparelegend.h"
#include "platform/gdi/emf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CCompareLegendLayout layout;
    const BOOL measured = MeasureCompareLegend(text, nullptr, layout);
    HENHMETAFILE emf = MakeCompareLegend(text, nullptr);
    if (!emf) return 0;
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    if (!measured || header.rclBounds.right != layout.width || header.rclBounds.bottom != layout.height ||
        layout.width > kMaxLegendSide || layout.height > kMaxLegendSide)
        std::abort();
    DeleteEnhMetaFile(emf);
    return 0;
}
