// Test helpers for enhanced metafiles: a metafile's bits, and the SVG an
// independent reader (libemf2svg, loaded at run time so that only the tests
// need it) makes of them.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/emf.h"

namespace emftest {

inline std::vector<uint8_t> BitsOf(HENHMETAFILE emf) {
    std::vector<uint8_t> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    return bits;
}

// Whether the reader took the bits; *svg gets what it wrote, *why why not.
inline bool ReadWithEmf2Svg(std::vector<uint8_t> bits, std::string* svg, std::string* why) {
    void* lib = dlopen("libemf2svg.so.1", RTLD_NOW);
    if (!lib) {
        *why = "libemf2svg1 is installed by scripts/install-deps";
        return false;
    }
    struct Options {
        char* nameSpace;
        bool verbose, emfplus, svgDelimiter;
        double imgHeight, imgWidth;
    };
    using Fn = int (*)(char*, size_t, char**, size_t*, Options*);
    auto convert = reinterpret_cast<Fn>(dlsym(lib, "emf2svg"));
    if (!convert) {
        *why = "libemf2svg has no emf2svg";
        return false;
    }
    char ns[] = "";
    Options opt{ns, false, true, true, 0, 0};
    char* out = nullptr;
    size_t len = 0;
    const int ok = convert(reinterpret_cast<char*>(bits.data()), bits.size(), &out, &len, &opt);
    if (out) svg->assign(out, len);
    free(out);
    if (ok != 1 || !out) *why = "the reader refused the bits";
    return ok == 1 && out;
}

} // namespace emftest
