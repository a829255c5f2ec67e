// A GUID with its text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// New identities come from CoCreateGuid (winapi.h): CoCreateGuid(&guid).
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTGuid : public GUID {
public:
    CTGuid() : GUID{} {}
    CTGuid(const GUID& g) : GUID(g) {}
    CTGuid& operator=(const GUID& g) {
        GUID::operator=(g);
        return *this;
    }

    // 38 characters: braces and upper-case hexadecimal.
    CString ToString() const;
    // Reads a GUID text. A text that does not start with '{' is wrapped in
    // braces first, and the caller's string then holds the wrapped form.
    // Fields that the text does not reach keep their previous contents.
    void FromString(CString& text);
    void FromString(LPCTSTR text);
};
