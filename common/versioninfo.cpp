/*
 * Keeps one table of version blocks per module handle for the whole process and reads strings from
 * it. Registration and lookup take the same mutex. A reader copies its block under that lock, so a
 * block registered or removed later does not affect it.
 */
#include "common/versioninfo.h"

#include "winapi.h"

#include <map>
#include <mutex>

namespace {

// Allocated once and not freed, like the map below, so both stay usable while static objects are
// destroyed.
std::mutex& BlockLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<HMODULE, VersionBlock>& Blocks() {
    static auto* blocks = new std::map<HMODULE, VersionBlock>;
    return *blocks;
}

HMODULE ModuleOf(HMODULE hModule) { return hModule ? hModule : GetModuleHandle(nullptr); }

}  // namespace

void SetModuleVersionBlock(HMODULE hModule, const VersionBlock* pBlock) {
    std::lock_guard<std::mutex> g(BlockLock());
    if (pBlock) Blocks()[ModuleOf(hModule)] = *pBlock;
    else Blocks().erase(ModuleOf(hModule));
}

CVersionInfo::CVersionInfo(HMODULE hModule) {
    {
        std::lock_guard<std::mutex> g(BlockLock());
        auto it = Blocks().find(ModuleOf(hModule));
        if (it == Blocks().end()) return;
        m_pBlock = std::make_unique<VersionBlock>(it->second);
    }
    if (m_pBlock->translations.empty()) return;
    const auto [language, codePage] = m_pBlock->translations.front();
    m_strKey.Format("%02X%02X%02X%02X", (language >> 8) & 0xFF, language & 0xFF, (codePage >> 8) & 0xFF,
                    codePage & 0xFF);
}

CVersionInfo::~CVersionInfo() = default;

CString CVersionInfo::GetValue(LPCTSTR pszName) const {
    if (!m_pBlock || m_strKey.IsEmpty() || !pszName) return CString();
    for (const VersionStringTable& table : m_pBlock->tables) {
        // When a matching table lacks the name, the search goes on to later tables with the same
        // key.
        if (table.strKey.CompareNoCase(m_strKey) != 0) continue;
        for (const auto& [name, text] : table.values)
            if (name == pszName) return text;
    }
    return CString();
}
