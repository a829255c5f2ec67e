// Image-file input of the imaging kit: information, all pages with a row
// callback (every page then decoded, since the Group 4 pages of a multi-page
// TIFF are decoded on first use), the same from a file handed over, and a
// single page from memory must refuse or accept any bytes.
// The kit tells the format from the bytes, so this one body serves every
// format; CMakeLists.txt builds it once per format, each target with the
// corpus of that format.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/imgkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImgSetMaxPageBytes(uint64_t(64) << 20);
    ImgFileInfo info;
    ImgGetMemoryInfo(data, size, &info);
    ImgPageList pages;
    int chunks = 0;
    ImgLoadMemory(data, size, pages, [&](ImgPage& page, int, int first, int rows) {
        if (first < 0 || rows <= 0 || first + rows > page.Height()) __builtin_trap();
        return ++chunks > 100000 ? IMG_ERR_USER_ABORT : IMG_SUCCESS;
    });
    for (int i = 0; i < pages.Count(); ++i) pages.Get(i)->Decode();
    ImgPageList held;
    ImgLoadMemory(std::make_shared<const std::vector<BYTE>>(data, data + size), held);
    for (int i = 0; i < held.Count(); ++i) held.Get(i)->Decode();
    ImgPage one;
    ImgLoadMemoryPage(data, size, 1, one);
    return 0;
}
