// Parses the input as named-value text in both builds, from memory and from a
// file (the file form is read as ANSI), and queries it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "afx.h"
#include "common/inidata.h"

namespace fs = std::filesystem;

namespace {
// Makes 36 lookups, empty names included, and ignores the results; v keeps its content from one
// lookup to the next.
void Query(CIniData& ini) {
    CString v;
    static const char* const sections[] = {"LVQ", "Format", "Lay0", "Ent0", "A", ""};
    static const char* const keys[] = {"Version", "MargLeft", "Name", "Type", "x", ""};
    for (const char* s : sections)
        for (const char* k : keys) ini.GetValue(s, k, v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (CIniData::Build build : {CIniData::strictBuild, CIniData::tolerantBuild}) {
        // A C string carries no length, so this pass sees the text only up to its first zero byte,
        // while the file below holds every byte.
        CIniData ini(text.c_str(), FALSE, TRUE, build);
        Query(ini);
    }
    std::string templ = (fs::temp_directory_path() / "mvfuzzini_XXXXXX").string();
    // mkstemp overwrites the X characters in place, so templ holds the real file name from here
    // on.
    int fd = mkstemp(templ.data());
    if (fd < 0) return 0;
    // A short write ends the run and removes the file; empty input skips the write and an empty
    // file is parsed.
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(templ.c_str());
        return 0;
    }
    close(fd);
    for (CIniData::Build build : {CIniData::strictBuild, CIniData::tolerantBuild}) {
        CIniData ini(templ.c_str(), FALSE, FALSE, build);
        Query(ini);
    }
    unlink(templ.c_str());
    return 0;
}
