// The program's own path and temporary files.
#include "platform/winapi/kernelobj.h"
#include "winapi.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvalen::winapi;

// The program's module handle: a fixed pseudo value. A shared library loaded
// in the process is known by its load address.
static HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000)); }

namespace {
// Carries the question into VisitModule and the result back. With name set the address is ignored.
struct ModuleSearch {
    const char* name = nullptr;     // a path, or a file name compared without case
    uintptr_t address = 0;          // or the module's load address
    bool found = false;
    uintptr_t foundAddress = 0;
    std::string path;
};
// Called by dl_iterate_phdr for each loaded object; a nonzero return stops the walk, so the first
// match wins.
int VisitModule(struct dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<ModuleSearch*>(data);
    if (!info->dlpi_name || !info->dlpi_name[0] || info->dlpi_addr == 0) return 0;   // the program itself
    const char* path = info->dlpi_name;
    bool match;
    if (s->name) {
        const char* base = strrchr(path, '/');
        base = base ? base + 1 : path;
        // A name with a slash must equal the loaded path exactly. Without one just the file name
        // counts, so "LIBM.SO.6" finds "/usr/lib/libm.so.6".
        match = strchr(s->name, '/') ? strcmp(s->name, path) == 0 : strcasecmp(s->name, base) == 0;
    } else {
        match = info->dlpi_addr == s->address;
    }
    if (!match) return 0;
    s->found = true;
    s->foundAddress = info->dlpi_addr;
    s->path = path;
    return 1;
}
}  // namespace

// The handle returned for a library is its load address, which ModulePath later searches for.
// Nothing is loaded and no reference is taken.
HMODULE GetModuleHandle(LPCSTR lpModuleName) {
    if (!lpModuleName) return ProgramModule();
    ModuleSearch s;
    s.name = lpModuleName;
    dl_iterate_phdr(VisitModule, &s);
    if (!s.found) {
        t_lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    t_lastError = ERROR_SUCCESS;
    return reinterpret_cast<HMODULE>(s.foundAddress);
}

// The module file's path, as GetModuleFileName gives it.
static bool ModulePath(HMODULE hModule, std::string* path) {
    if (!hModule || hModule == ProgramModule()) {
        char buf[4096];
        // readlink adds no terminating zero, so the length it returns sets the end of the path.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n < 0) {
            SetErrorFromErrno(errno);
            return false;
        }
        path->assign(buf, static_cast<size_t>(n));
        return true;
    }
    ModuleSearch s;
    s.address = reinterpret_cast<uintptr_t>(hModule);
    dl_iterate_phdr(VisitModule, &s);
    if (!s.found) {
        t_lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    *path = s.path;
    return true;
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (!ModulePath(hModule, &path)) return 0;
    if (!lpFilename || nSize == 0) {
        t_lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    size_t len = path.size();
    // A length equal to nSize is already too long, as the terminating zero needs a byte.
    // "/usr/bin/x" has 10 characters: with nSize 11 it fits and returns 10, with nSize 5 it
    // becomes "/usr" and returns 5 with the error set.
    if (len >= nSize) {
        memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        t_lastError = ERROR_INSUFFICIENT_BUFFER;
        return nSize;
    }
    memcpy(lpFilename, path.data(), len);
    lpFilename[len] = '\0';
    t_lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(len);
}

static std::string TempFolder() {
    const char* env = getenv("TMPDIR");
    // A relative TMPDIR is ignored, since its meaning would change with the current folder.
    std::string folder = env && env[0] == '/' ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string folder = TempFolder();
    // The size returned here counts the terminating zero, the one on success does not: for "/tmp/"
    // that is 6 against 5. A result above nBufferLength thus means nothing was copied.
    if (!lpBuffer || nBufferLength < folder.size() + 1) return static_cast<DWORD>(folder.size() + 1);
    memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

// Writes eight digits with leading zeros: 0x1A2B becomes "00001A2B".
static void AppendHex(std::string& s, uint32_t v) {
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) s += hex[(v >> shift) & 15];
}

// Returns an open descriptor that the caller must close, or -1 with the last error set. Slashes in
// prefix or suffix are refused because they would lead out of the folder.
int MorvalenCreateTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                           std::string* pPath) {
    if (folder.empty() || prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return -1;
    }
    std::string base = folder;
    if (base.back() != '/') base += '/';
    base += prefix;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint32_t r;
        if (!RandomBytes(&r, sizeof r)) {
            t_lastError = ERROR_GEN_FAILURE;
            return -1;
        }
        std::string path = base;
        AppendHex(path, r);
        path += suffix;
        // O_EXCL makes the test for an existing file and the creation one step, so no other
        // process can take the name in between.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask may have removed bits from the mode given to open; this sets exactly 0600.
            fchmod(fd, 0600);
            if (pPath) *pPath = path;
            t_lastError = ERROR_SUCCESS;
            return fd;
        }
        // Just a name already taken is worth another random number; other errors would come back
        // each time.
        if (errno != EEXIST) {
            SetErrorFromErrno(errno);
            return -1;
        }
    }
    t_lastError = ERROR_FILE_EXISTS;
    return -1;
}

// With uUnique 0 an empty file is created and left for the caller; otherwise just the name is
// built, and nothing checks whether it exists.
UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    if (!lpPathName || !*lpPathName || !lpTempFileName) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
    std::string folder = lpPathName;
    if (folder.back() != '/') folder += '/';
    std::string path;
    UINT result;
    if (uUnique == 0) {
        int fd = MorvalenCreateTempFile(folder, prefix, ".tmp", &path);
        if (fd < 0) return 0;
        close(fd);
        // The digits of the name stand for the unique number that was used.
        result = static_cast<UINT>(strtoul(path.c_str() + folder.size() + prefix.size(), nullptr, 16));
        // strtoul stops at the '.', so "abc0000002A.tmp" gives 42. A drawn number of 0 is returned
        // as 1, because 0 means failure.
        if (result == 0) result = 1;
    } else {
        // The other branch gets this test from MorvalenCreateTempFile.
        if (prefix.find('/') != std::string::npos) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return 0;
        }
        path = folder + prefix;
        AppendHex(path, uUnique);
        path += ".tmp";
        result = uUnique;
    }
    // The caller's buffer must hold MAX_PATH bytes, the terminating zero included. A file created
    // above is removed again, as its name cannot be returned.
    if (path.size() >= MAX_PATH) {
        if (uUnique == 0) unlink(path.c_str());
        t_lastError = ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    memcpy(lpTempFileName, path.c_str(), path.size() + 1);
    t_lastError = ERROR_SUCCESS;
    return result;
}
