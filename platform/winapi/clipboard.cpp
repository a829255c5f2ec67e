// The process's clipboard store and the registered format names.
#include "platform/winapi/clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/winapi/globalmem.h"
#include "winapi.h"

namespace {

HGLOBAL G(HANDLE h) { return reinterpret_cast<HGLOBAL>(h); }

// The two containers grow together under the lock: an id is 0xC000 plus the index of its name, so
// entries may never be removed or reordered.
struct FormatNames {
    std::mutex lock;
    std::unordered_map<std::string, UINT> ids;   // by the name in lower case
    std::vector<std::string> names;              // by id - 0xC000, as first registered
};
FormatNames& Names() {
    static FormatNames* n = new FormatNames;   // (never destroyed: used by static objects' ends)
    return *n;
}

// One format's data: a handle the store owns, or (a foreign owner's format
// not fetched yet) nothing.
struct Block {
    UINT format = 0;
    HANDLE handle = nullptr;
    BOOL fetched = FALSE;   // a foreign block was asked for (given or refused)
};

// State behind the clipboard functions, which take the lock before calling its methods. The
// methods do not lock for themselves, and they leave owner, changed and sequence to their callers.
class Store {
public:
    // Recursive because metafile and bridge callbacks can run while it is held, and may call back
    // into these functions on the same thread.
    std::recursive_mutex lock;
    std::vector<Block> blocks;
    BOOL foreign = FALSE;
    // Kept apart from opener, since a null opener is also valid while the clipboard is open.
    BOOL open = FALSE;
    // Set by EmptyClipboard and SetClipboardData, and consumed by the next CloseClipboard.
    BOOL changed = FALSE;
    HWND opener = nullptr;
    HWND owner = nullptr;
    DWORD sequence = 0;
    CHostSlot<IClipboardMetafiles> metafiles;
    CHostSlot<IClipboardBridge> bridge;

    // The pointer goes into the vector, so adding a block or calling Clear invalidates it.
    Block* Find(UINT format) {
        for (Block& b : blocks)
            if (b.format == format) return &b;
        return nullptr;
    }
    void Free(Block& b) {
        if (!b.handle) return;
        if (b.format == CF_ENHMETAFILE)
            metafiles.Get().Delete(b.handle);
        else
            GlobalFree(G(b.handle));
        // Nulling the handle makes a second Free of the same block do nothing.
        b.handle = nullptr;
    }
    void Clear() {
        for (Block& b : blocks) Free(b);
        blocks.clear();
        foreign = FALSE;
    }
    // The handle of a block of bytes in the format's kind; NULL when refused.
    HANDLE MakeHandle(UINT format, const std::vector<BYTE>& bytes) {
        if (format == CF_ENHMETAFILE) return metafiles.Get().FromBytes(bytes);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!h) return nullptr;
        if (!bytes.empty()) {
            void* p = GlobalLock(h);
            std::memcpy(p, bytes.data(), bytes.size());
            GlobalUnlock(h);
        }
        return reinterpret_cast<HANDLE>(h);
    }
    // Copies only what is already held: a foreign block not yet fetched has no handle and gives
    // FALSE, without asking the bridge.
    BOOL BytesOf(const Block& b, std::vector<BYTE>& bytes) {
        if (!b.handle) return FALSE;
        if (b.format == CF_ENHMETAFILE) return metafiles.Get().GetBytes(b.handle, bytes);
        const SIZE_T n = GlobalSize(G(b.handle));
        const BYTE* p = static_cast<const BYTE*>(GlobalLock(G(b.handle)));
        if (!p) return FALSE;
        bytes.assign(p, p + n);
        GlobalUnlock(G(b.handle));
        return TRUE;
    }
    // A foreign block's handle, fetched once.
    HANDLE Fetch(Block& b) {
        if (b.handle || b.fetched) return b.handle;
        // Marked before the bridge is asked, so a refusal is remembered too and the format is not
        // requested again until the list is replaced.
        b.fetched = TRUE;
        std::vector<BYTE> bytes;
        if (bridge.Get().FetchForeign(b.format, bytes)) b.handle = MakeHandle(b.format, bytes);
        return b.handle;
    }
};
Store& S() {
    static Store* s = new Store;   // (never destroyed, like the format names)
    return *s;
}

BOOL NotOpen() {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
}

}  // namespace

UINT RegisterClipboardFormat(LPCSTR lpszFormat) {
    if (!lpszFormat || !*lpszFormat) return 0;
    std::string key(lpszFormat);
    // Folds only ASCII letters, independent of the locale, so "My Format" and "MY FORMAT" share
    // one id while other bytes must match exactly.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    FormatNames& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.ids.find(key);
    if (it != n.ids.end()) return it->second;
    // The first name registered gets 0xC000, the second 0xC001, and so on.
    const UINT id = 0xC000u + static_cast<UINT>(n.names.size());
    n.ids.emplace(std::move(key), id);
    n.names.emplace_back(lpszFormat);
    return id;
}

int GetClipboardFormatName(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
    FormatNames& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // format.
    if (format < 0xC000u || format - 0xC000u >= n.names.size() || !lpszFormatName || cchMaxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string& name = n.names[format - 0xC000u];
    // Leaves room for the terminating zero: a 10-character name in a buffer of 5 gives 4
    // characters and returns 4.
    const int len = std::min(static_cast<int>(name.size()), cchMaxCount - 1);
    std::memcpy(lpszFormatName, name.data(), static_cast<size_t>(len));
    lpszFormatName[len] = 0;
    return len;
}

// The same opener may open again, but opens are not counted: a single CloseClipboard ends them.
BOOL OpenClipboard(HWND hWndNewOwner) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (s.open && s.opener != hWndNewOwner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.open = TRUE;
    s.opener = hWndNewOwner;
    return TRUE;
}

BOOL CloseClipboard() {
    Store& s = S();
    BOOL changed;
    {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (!s.open) return NotOpen();
        s.open = FALSE;
        s.opener = nullptr;
        // Read and reset in one locked step, so each batch of changes is reported to the bridge
        // once.
        changed = s.changed;
        s.changed = FALSE;
    }
    // The bridge reads the store back, outside the lock of this call.
    if (changed) s.bridge.Get().OnStoreChanged();
    return TRUE;
}

BOOL EmptyClipboard() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.open) return NotOpen();
    s.Clear();
    // Ownership comes from the current opener, so after OpenClipboard with a null window the owner
    // is null.
    s.owner = s.opener;
    s.changed = TRUE;
    ++s.sequence;
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.open) {
        NotOpen();
        return nullptr;
    }
    if (uFormat == 0 || !hMem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A block of memory must be a live one (a metafile is the graphics layer's to know).
    if (uFormat != CF_ENHMETAFILE) {
        // Locking serves only as a test that the handle is a live block; the unlock balances it at
        // once.
        if (!GlobalLock(G(hMem))) return nullptr;
        GlobalUnlock(G(hMem));
    }
    // A store showing a foreign owner's list becomes the process's own.
    if (s.foreign) s.Clear();
    // Looked up after the foreign list may have been cleared, as Clear would leave the pointer
    // dangling.
    Block* b = s.Find(uFormat);
    if (b) {
        // Only the old handle goes; the block keeps its place in the enumeration order.
        s.Free(*b);
    } else {
        s.blocks.push_back(Block{uFormat});
        b = &s.blocks.back();
    }
    b->handle = hMem;
    // Keeps Fetch from asking the bridge for data the process supplied itself.
    b->fetched = TRUE;
    s.changed = TRUE;
    ++s.sequence;
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.open) {
        NotOpen();
        return nullptr;
    }
    Block* b = s.Find(uFormat);
    if (!b) return nullptr;
    // The first request for a foreign format calls the bridge here, with the store's lock held.
    return s.Fetch(*b);
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    const Block* b = s.Find(format);
    // A foreign block that proved unreadable is no longer offered.
    return b && (b->handle || !b->fetched);
}

// Each call returns the format after the given one, and 0 starts the walk: with blocks 1 and 13,
// the calls 0, 1, 13 return 1, 13, 0.
UINT EnumClipboardFormats(UINT format) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.open) return NotOpen();
    size_t i = 0;
    if (format != 0) {
        while (i < s.blocks.size() && s.blocks[i].format != format) ++i;
        // A format that is not in the list leaves i past the end, so the result is 0.
        ++i;
    }
    // Clears the last error so that a 0 at the end of the list can be told from the 0 of a
    // clipboard that is not open.
    SetLastError(ERROR_SUCCESS);
    return i < s.blocks.size() ? s.blocks[i].format : 0;
}

DWORD GetClipboardSequenceNumber() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return s.sequence;
}

HWND GetClipboardOwner() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return s.owner;
}

IClipboardMetafiles* MorvalenSetClipboardMetafiles(IClipboardMetafiles* metafiles) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return s.metafiles.Set(metafiles);
}

IClipboardBridge* MorvalenSetClipboardBridge(IClipboardBridge* bridge) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return s.bridge.Set(bridge);
}

std::vector<UINT> MorvalenClipboardFormats() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    std::vector<UINT> out;
    if (s.foreign) return out;
    for (const Block& b : s.blocks)
        if (b.handle) out.push_back(b.format);
    return out;
}

BOOL MorvalenClipboardBytes(UINT format, std::vector<BYTE>& bytes) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    const Block* b = s.foreign ? nullptr : s.Find(format);
    return b && s.BytesOf(*b, bytes);
}

// Needs no open clipboard. Zero and repeated formats are skipped, and changed is left alone, so
// taking over a list does not by itself make a later close report it back to the bridge.
void MorvalenClipboardTakeForeign(const std::vector<UINT>& formats) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.Clear();
    for (UINT f : formats)
        if (f && !s.Find(f)) s.blocks.push_back(Block{f});
    s.foreign = !s.blocks.empty();
    s.owner = nullptr;
    ++s.sequence;
}

BOOL MorvalenClipboardIsForeign() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return s.foreign;
}
