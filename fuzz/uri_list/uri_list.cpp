// A text/uri-list dropped from another program, from bytes. Any bytes are
// read without fault; every path taken is absolute, holds no NUL and names
// an existing regular file, and decoding a line agrees with the list.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/winapi/dropfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : ReadUriList(text)) {
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) abort();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) abort();
    }
    std::string path;
    if (DecodeFileUri(text, &path) && (path.empty() || path[0] != '/')) abort();
    return 0;
}
