#include "platform/winapi/globalmem.h"

#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "winapi.h"

namespace {

struct Block {
    std::vector<BYTE> bytes;   // at least one byte, so that every block has an address
    SIZE_T size = 0;
    int locks = 0;
};

struct Table {
    std::mutex m;
    std::map<uintptr_t, Block> blocks;
    uintptr_t next = 0x6100;   // handles are small numbers, never addresses
};
// (never destroyed: blocks may be freed by objects that end after it)
Table& T() {
    static Table* t = new Table;
    return *t;
}

// The live block of a handle; null, with ERROR_INVALID_HANDLE, for any other.
Block* Find(Table& t, HGLOBAL h) {
    auto it = t.blocks.find(reinterpret_cast<uintptr_t>(h));
    if (it != t.blocks.end()) return &it->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T dwBytes) {
    Table& t = T();
    Block b;
    try {
        b.bytes.assign(dwBytes ? dwBytes : 1, 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b.size = dwBytes;
    std::lock_guard<std::mutex> g(t.m);
    uintptr_t h = t.next;
    t.next += 4;
    t.blocks.emplace(h, std::move(b));
    return reinterpret_cast<HGLOBAL>(h);
}

LPVOID GlobalLock(HGLOBAL hMem) {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    Block* b = Find(t, hMem);
    if (!b) return nullptr;
    ++b->locks;
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    Block* b = Find(t, hMem);
    if (!b) return FALSE;
    if (b->locks > 0) --b->locks;
    if (b->locks == 0) SetLastError(ERROR_SUCCESS);
    return b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    Block* b = Find(t, hMem);
    return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    if (!Find(t, hMem)) return hMem;
    t.blocks.erase(reinterpret_cast<uintptr_t>(hMem));
    return nullptr;
}
