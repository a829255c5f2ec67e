/*
 * Hands out lists of dropped files as opaque handles, and turns text/uri-list text into local
 * paths. A handle is the address of a heap object that is also entered in a process-wide set; one
 * mutex guards the set and the lists. A list lives from AfxMakeDropFiles until DragFinish, with
 * any number of queries between. ReadUriList keeps no state: it splits the text into lines,
 * decodes each through DecodeFileUri and keeps the regular files.
 */
#include "platform/winapi/dropfiles.h"

#include <strings.h>
#include <sys/stat.h>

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
// Call with Lock() held, and keep it for as long as a pointer from Find is used; otherwise
// DragFinish on another thread could delete the list.
std::set<DropList*>& Live() {
    static std::set<DropList*> live;
    return live;
}

// Compares addresses without reading through the handle.
DropList* Find(HANDLE h) {
    auto* list = reinterpret_cast<DropList*>(h);
    return Live().count(list) ? list : nullptr;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    // Must precede the range test, which would reject this value as past the end.
    if (iFile == 0xFFFFFFFF) return static_cast<UINT>(list->paths.size());
    if (iFile >= list->paths.size()) return 0;
    const std::string& path = list->paths[iFile];
    if (lpszFile && cch > 0) {
        // The full length is returned even when the copy is cut: "/tmp/abc" with cch 5 stores
        // "/tmp" and returns 8.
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
    // A second call with the same handle finds nothing, so the list is not deleted twice.
    if (DropList* list = Find(hDrop)) {
        Live().erase(list);
        delete list;
    }
}

bool DecodeFileUri(const std::string& uri, std::string* path) {
    static const std::string kScheme = "file://";
    if (uri.size() < kScheme.size() || ::strncasecmp(uri.c_str(), kScheme.c_str(), kScheme.size()) != 0) return false;
    const size_t slash = uri.find('/', kScheme.size());
    if (slash == std::string::npos) return false;
    const std::string host = uri.substr(kScheme.size(), slash - kScheme.size());
    if (!host.empty() && ::strcasecmp(host.c_str(), "localhost") != 0) return false;
    std::string out;
    for (size_t i = slash; i < uri.size(); ++i) {
        char c = uri[i];
        // Tested before decoding, so a bare '?' ends the path while "%3F" puts a question mark
        // into it.
        if (c == '?' || c == '#') break;
        if (c == '%') {
            if (i + 2 >= uri.size()) return false;
            const int hi = HexValue(uri[i + 1]), lo = HexValue(uri[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            c = static_cast<char>(hi * 16 + lo);
            if (c == '\0') return false;
            i += 2;
        }
        out += c;
    }
    *path = out;
    return true;
}

std::vector<std::string> ReadUriList(const std::string& text) {
    std::vector<std::string> files;
    size_t start = 0;
    // A last line without a newline sets start to size + 1, which ends the loop. A text that ends
    // in a newline yields one more, empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string path;
        if (DecodeFileUri(line, &path) && IsRegularFile(path)) files.push_back(path);
    }
    return files;
}
