// Decodes arbitrary bytes as a raster request record. A record that decodes
// must encode again, narrow and wide, to bytes that decode to the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/rasterrequest.h"

namespace {
bool Same(const CRasterRequest& a, const CRasterRequest& b) {
    return a.m_nCode == b.m_nCode && a.m_strDrawing == b.m_strDrawing && a.m_strRaster == b.m_strRaster &&
           a.m_strTarget == b.m_strTarget && a.m_strPenTable == b.m_strPenTable &&
           a.m_strFontFolder == b.m_strFontFolder && a.m_nFormat == b.m_nFormat && a.m_strFilter == b.m_strFilter &&
           a.m_nFilterIndex == b.m_nFilterIndex && a.m_nFormatCode == b.m_nFormatCode && a.m_nX == b.m_nX &&
           a.m_nY == b.m_nY && a.m_region == b.m_region && a.m_nStatus == b.m_nStatus;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<BYTE> copy(data, data + size);
    CRasterRequest r;
    if (!r.Read(copy.data(), static_cast<int>(copy.size()))) return 0;
    for (BOOL wide : {FALSE, TRUE}) {
        std::vector<BYTE> again = r.Write(wide);
        CRasterRequest back;
        if (!back.Read(again.data(), static_cast<int>(again.size())) || !Same(r, back)) std::abort();
    }
    return 0;
}
