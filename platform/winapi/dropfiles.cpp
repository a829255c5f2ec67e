#include "platform/winapi/dropfiles.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

struct DropList {
    std::vector<std::string> paths;
    POINT pt{};
};

// The lists handed out and not yet finished: a handle is looked up here
// before it is read, so that a stale or made-up one reads as empty.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::set<DropList*>& Live() {
    static std::set<DropList*> live;
    return live;
}

DropList* Find(HANDLE h) {
    auto* list = reinterpret_cast<DropList*>(h);
    return Live().count(list) ? list : nullptr;
}

} // namespace

HANDLE AfxMakeDropFiles(const std::vector<std::string>& paths, POINT pt) {
    auto* list = new DropList{paths, pt};
    std::lock_guard<std::mutex> lock(Lock());
    Live().insert(list);
    return reinterpret_cast<HANDLE>(list);
}

UINT DragQueryFile(HANDLE hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    std::lock_guard<std::mutex> lock(Lock());
    DropList* list = Find(hDrop);
    if (!list) return 0;
    if (iFile == 0xFFFFFFFF) return static_cast<UINT>(list->paths.size());
    if (iFile >= list->paths.size()) return 0;
    const std::string& path = list->paths[iFile];
    if (lpszFile && cch > 0) {
        const size_t n = std::min<size_t>(path.size(), cch - 1);
        std::memcpy(lpszFile, path.data(), n);
        lpszFile[n] = '\0';
    }
    return static_cast<UINT>(path.size());
}

BOOL DragQueryPoint(HANDLE hDrop, POINT* ppt) {
    std::lock_guard<std::mutex> lock(Lock());
    DropList* list = Find(hDrop);
    if (!list || !ppt) return FALSE;
    *ppt = list->pt;
    return TRUE;
}

void DragFinish(HANDLE hDrop) {
    std::lock_guard<std::mutex> lock(Lock());
    if (DropList* list = Find(hDrop)) {
        Live().erase(list);
        delete list;
    }
}
