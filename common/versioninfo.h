// The version block of a module (the program, the plug-in) and the reader of
// its strings.
//
// A module's version block is built into the module: the module registers it
// for its module handle when it starts (SetModuleVersionBlock). A block holds
// translations (language id and code page) and one string table per
// translation key, the key being the four bytes language high, language low,
// code page high, code page low as eight upper-case hexadecimal digits
// (language 0x0409 with code page 0x04B0 gives "040904B0").
#pragma once

#include "afxstr.h"
#include "wintypes.h"

#include <memory>
#include <utility>
#include <vector>

struct VersionStringTable {
    CString strKey;
    std::vector<std::pair<CString, CString>> values;   // name, text
};

struct VersionBlock {
    std::vector<std::pair<WORD, WORD>> translations;   // language id, code page
    std::vector<VersionStringTable> tables;
};

// Registers the block of a module; a null block removes it (the module then
// has none). The store keeps its own copy.
void SetModuleVersionBlock(HMODULE hModule, const VersionBlock* pBlock);

class CVersionInfo {
public:
    // Reads the block of the module (null: the program's own). A module
    // without a block, or a block without a translation, leaves the object
    // empty.
    explicit CVersionInfo(HMODULE hModule = nullptr);
    virtual ~CVersionInfo();
    CVersionInfo(const CVersionInfo&) = delete;
    CVersionInfo& operator=(const CVersionInfo&) = delete;

    // The value of the string table of the block's first translation, for
    // example GetValue("ProductVersion"); empty text when the module has no
    // block or the table no such value. Names compare exactly.
    CString GetValue(LPCTSTR pszName) const;
    // The translation key ("040904B0"); empty without a block or translation.
    const CString& GetKey() const { return m_strKey; }

private:
    std::unique_ptr<VersionBlock> m_pBlock;
    CString m_strKey;
};
