/*
 * Keeps the chosen net and scan algorithm numbers as integers in the profile and looks up their
 * display names in the string table. The setters reject numbers outside the counts below; the
 * getters fall back to 0, the first algorithm, when no entry exists.
 */
#include "glyphkit/config/ocrconfig.h"

#include "glyphkit/config/glyphres.h"

namespace {

constexpr int kNetAlgorithms = 6;
constexpr int kScanAlgorithms = 3;

// A negative id stands for no name and is tested before the cast, which would turn -1 into a huge
// UINT; it gives the same fallback text as a failed load.
CString LoadName(int id) {
    CDLLResources scope;
    CString text;
    if (id < 0 || !GlyphLoadString(static_cast<UINT>(id), text)) text = GLYPH_MSG_NO_NAME;
    return text;
}

}  // namespace

COCRConfig::COCRConfig() = default;
COCRConfig::~COCRConfig() = default;

int COCRConfig::SetNetAlgorithm(int n) {
    if (n < 0 || n >= kNetAlgorithms) return 0;
    CDLLResources scope;
    return scope.WriteProfileInt(GLYPH_PROFILE_SECTION, GLYPH_PROFILE_NET_ALGORITHM, n);
}

int COCRConfig::GetNetAlgorithm() {
    CDLLResources scope;
    return scope.GetProfileInt(GLYPH_PROFILE_SECTION, GLYPH_PROFILE_NET_ALGORITHM, 0);
}

int COCRConfig::GetNetAlgorithmCount() { return kNetAlgorithms; }

CString COCRConfig::GetNetAlgorithmName(int n) {
    // Only the net types have names (the ids after them belong to other strings).
    return LoadName(n >= 0 && n < kNetAlgorithms ? IDS_GLYPH_NET_NAME_FIRST + n : -1);
}

int COCRConfig::SetScanAlgorithm(int n) {
    if (n < 0 || n >= kScanAlgorithms) return 0;
    CDLLResources scope;
    return scope.WriteProfileInt(GLYPH_PROFILE_SECTION, GLYPH_PROFILE_SCAN_ALGORITHM, n);
}

int COCRConfig::GetScanAlgorithm() {
    CDLLResources scope;
    return scope.GetProfileInt(GLYPH_PROFILE_SECTION, GLYPH_PROFILE_SCAN_ALGORITHM, 0);
}

int COCRConfig::GetScanAlgorithmCount() { return kScanAlgorithms; }

CString COCRConfig::GetScanAlgorithmName(int n) {
    // Indexed by algorithm number, so the order matters; unlike the net names, these ids need not
    // be consecutive.
    static constexpr int kIds[kScanAlgorithms] = {IDS_GLYPH_SCAN_BASELINE, IDS_GLYPH_SCAN_BANDS,
                                                  IDS_GLYPH_SCAN_DENSITY};
    return LoadName(n >= 0 && n < kScanAlgorithms ? kIds[n] : -1);
}
