#include "common/tguid.h"

#include <cstdio>

CString CTGuid::ToString() const {
    CString s;
    s.Format("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(Data1), Data2, Data3,
             Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return s;
}

void CTGuid::FromString(CString& text) {
    if (text.IsEmpty() || text[0] != '{') text = "{" + text + "}";
    FromString(static_cast<LPCTSTR>(text));
}

void CTGuid::FromString(LPCTSTR text) {
    if (!text) return;
    CString braced;
    if (text[0] != '{') {
        braced = CString("{") + text + "}";
        text = braced;
    }
    unsigned long d1 = Data1;
    unsigned short d2 = Data2, d3 = Data3;
    unsigned short d4[8];
    for (int i = 0; i < 8; ++i) d4[i] = Data4[i];
    int got = sscanf(text, "{%8lX-%4hX-%4hX-%2hX%2hX-%2hX%2hX%2hX%2hX%2hX%2hX}", &d1, &d2, &d3, &d4[0], &d4[1],
                     &d4[2], &d4[3], &d4[4], &d4[5], &d4[6], &d4[7]);
    // The scan fills its fields in order; the ones it did not reach stay.
    if (got >= 1) Data1 = static_cast<uint32_t>(d1);
    if (got >= 2) Data2 = d2;
    if (got >= 3) Data3 = d3;
    for (int i = 0; i < 8; ++i)
        if (got >= 4 + i) Data4[i] = static_cast<uint8_t>(d4[i] & 0xFF);
}
