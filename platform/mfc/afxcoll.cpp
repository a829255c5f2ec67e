/*
 * Supplies the string hash and the run-time class data of the typed collections; a string hashes
 * by its ANSI bytes, so pure ASCII text skips the conversion.
 */
#include "afxcoll.h"

UINT MorvalenHashString(const char* psz, size_t n) {
    UINT h = 0;
    if (!psz) return 0;
    bool ascii = true;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(psz[i]) >= 0x80) { ascii = false; break; }
    if (ascii) {
        // Each step is h * 33 plus the byte, wrapping as unsigned arithmetic: "AB" gives 65 * 33 +
        // 66 = 2211.
        for (size_t i = 0; i < n; ++i) h = (h << 5) + h + static_cast<UINT>(static_cast<signed char>(psz[i]));
        return h;
    }
    std::string ansi = CString(std::string_view(psz, n)).ToAnsi();
    // The cast makes byte 0xE9 add -23 whether plain char is signed or not.
    for (char c : ansi) h = (h << 5) + h + static_cast<UINT>(static_cast<signed char>(c));
    return h;
}

IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CUIntArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
