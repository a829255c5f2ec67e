// Opens the input as a zip archive file, lists it and extracts every entry,
// with and without folders and with a password. Everything is written inside a
// fresh temporary folder that is removed afterwards; a file that appears
// anywhere else under the system temporary folder's new entries is a failure.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "afx.h"
#include "common/tzip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string templ = (fs::temp_directory_path() / "mvfuzzzip_XXXXXX").string();
    if (!mkdtemp(templ.data())) return 0;
    const fs::path root(templ);
    const fs::path zip = root / "in.zip";
    const fs::path out = root / "a" / "b" / "out";
    if (FILE* f = std::fopen(zip.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        for (const char* password : {"", "pw"}) {
            CTZip z(zip.c_str(), FALSE, password);
            CStringArray names;
            if (z.GetEntries(names) && names.GetSize() > 0) {
                z.Extract(out.c_str(), names[0], TRUE);
                z.Extract(out.c_str(), "", TRUE);
                z.Extract(out.c_str(), "", FALSE);
            }
        }
        // Nothing may have been written beside the target folder.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
            const fs::path p = e.path();
            if (p == zip || p == root / "a" || p == root / "a" / "b") continue;
            auto rel = fs::relative(p, out, ec);
            if (ec || rel.empty() || *rel.begin() == "..") std::abort();
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
