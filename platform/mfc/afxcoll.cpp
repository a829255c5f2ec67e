#include "afxcoll.h"

UINT MorvalenHashString(const char* psz, size_t n) {
    UINT h = 0;
    if (!psz) return 0;
    bool ascii = true;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(psz[i]) >= 0x80) { ascii = false; break; }
    if (ascii) {
        for (size_t i = 0; i < n; ++i) h = (h << 5) + h + static_cast<UINT>(static_cast<signed char>(psz[i]));
        return h;
    }
    std::string ansi = CString(std::string_view(psz, n)).ToAnsi();
    for (char c : ansi) h = (h << 5) + h + static_cast<UINT>(static_cast<signed char>(c));
    return h;
}

IMPLEMENT_DYNAMIC(CByteArray, CObject)
IMPLEMENT_DYNAMIC(CWordArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CObList, CObject)
IMPLEMENT_DYNAMIC(CStringList, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToString, CObject)
IMPLEMENT_DYNAMIC(CMapStringToOb, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToOb, CObject)
