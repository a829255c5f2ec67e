// A GUID with its text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// New identities come from CoCreateGuid (winapi.h): CoCreateGuid(&guid); those
// made in bulk (entities) from CTGuid::Generate.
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

    // A new version-4 GUID (122 random bits, as CoCreateGuid makes them) from a
    // generator of the calling thread, seeded once per thread from the system's
    // random source, so that making one costs no system call. A process made
    // by fork seeds afresh, so that it repeats none of its parent's.
    static CTGuid Generate();

    // 38 characters: braces and upper-case hexadecimal.
    CString ToString() const;
    // Reads a GUID text. A text that does not start with '{' is wrapped in
    // braces first, and the caller's string then holds the wrapped form.
    // Fields that the text does not reach keep their previous contents.
    void FromString(CString& text);
    void FromString(LPCTSTR text);
};
