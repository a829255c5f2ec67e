/*
 * Carries two pointer-sized values through one LPARAM by storing them in a movable global block
 * whose handle becomes the LPARAM. WM_DDE_EXECUTE is the exception throughout: its LPARAM is the
 * high value itself, so nothing is allocated, unpacked or freed for it. A packed LPARAM stays
 * allocated until FreeDDElParam, and unpacking only copies from it.
 */
#include "platform/winapi/dde.h"

#include <cstring>

#include "winapi.h"

namespace {
struct Pair {
    UINT_PTR lo, hi;
};
}  // namespace

LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi) {
    if (msg == WM_DDE_EXECUTE) return static_cast<LPARAM>(uiHi);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(Pair));
    if (!h) return 0;
    Pair p{uiLo, uiHi};
    std::memcpy(GlobalLock(h), &p, sizeof p);
    GlobalUnlock(h);
    return reinterpret_cast<LPARAM>(h);
}

BOOL UnpackDDElParam(UINT msg, LPARAM lParam, UINT_PTR* puiLo, UINT_PTR* puiHi) {
    if (msg == WM_DDE_EXECUTE) {
        if (puiLo) *puiLo = 0;
        if (puiHi) *puiHi = static_cast<UINT_PTR>(lParam);
        return TRUE;
    }
    HGLOBAL h = reinterpret_cast<HGLOBAL>(lParam);
    // The size must equal that of a Pair before the block is locked and read.
    const void* p = GlobalSize(h) == sizeof(Pair) ? GlobalLock(h) : nullptr;
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Pair pair;
    std::memcpy(&pair, p, sizeof pair);
    GlobalUnlock(h);
    if (puiLo) *puiLo = pair.lo;
    if (puiHi) *puiHi = pair.hi;
    return TRUE;
}

BOOL FreeDDElParam(UINT msg, LPARAM lParam) {
    if (msg == WM_DDE_EXECUTE) return TRUE;
    return GlobalFree(reinterpret_cast<HGLOBAL>(lParam)) == nullptr ? TRUE : FALSE;
}

LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi) {
    if (msgIn == WM_DDE_EXECUTE || msgOut == WM_DDE_EXECUTE) {
        // An execute's block is not freed here, as the answer may carry it on as uiHi.
        if (msgIn != WM_DDE_EXECUTE) FreeDDElParam(msgIn, lParam);
        return PackDDElParam(msgOut, uiLo, uiHi);
    }
    HGLOBAL h = reinterpret_cast<HGLOBAL>(lParam);
    void* p = GlobalSize(h) == sizeof(Pair) ? GlobalLock(h) : nullptr;
    if (!p) return PackDDElParam(msgOut, uiLo, uiHi);
    Pair pair{uiLo, uiHi};
    // Overwritten in place, so the same handle serves the answer and must not be freed separately.
    std::memcpy(p, &pair, sizeof pair);
    GlobalUnlock(h);
    return lParam;
}
