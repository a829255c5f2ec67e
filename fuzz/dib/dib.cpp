// Device-independent bitmaps from outside (clipboard, metafiles): a packed DIB
// (header, palette, rows) handed to ImgPage::FromDIB with the sizes it claims,
// and what is accepted must survive ToDIB and FromDIB again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/imaging/imgkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The page cap, 64 MiB, is set on each run before any page is built from the claimed sizes.
    ImgSetMaxPageBytes(uint64_t(64) << 20);
    if (size < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    size_t off = sizeof h;
    int colours = 0;
    // A zero biClrUsed means a full table, so 4 bits give 16 entries. Otherwise the low nine bits
    // count, which keeps the table at 511 entries or fewer: 0x203 gives 3.
    if (h.biBitCount <= 8 && h.biBitCount > 0) colours = h.biClrUsed ? int(h.biClrUsed & 0x1FF) : 1 << h.biBitCount;
    const size_t palBytes = size_t(colours) * sizeof(RGBQUAD);
    // Subtracting cannot wrap, because the size check above guarantees that the header fits.
    if (palBytes > size - off) return 0;
    std::vector<RGBQUAD> pal(size_t(colours) + 1);
    if (colours) std::memcpy(pal.data(), data + off, palBytes);
    off += palBytes;
    ImgPage page;
    if (page.FromDIB(h, colours ? pal.data() : nullptr, colours, data + off, size - off) != IMG_SUCCESS) return 0;
    std::vector<BYTE> out;
    if (page.ToDIB(out) != IMG_SUCCESS) return 0;
    BITMAPINFOHEADER h2;
    std::memcpy(&h2, out.data(), sizeof h2);
    // The row offset is worked out again from the header ToDIB wrote: 8 bits with biClrUsed 0
    // means 256 entries, so rows start at 40 + 1024 = 1064.
    const int n2 = page.BitsPerPixel() <= 8 ? (h2.biClrUsed ? int(h2.biClrUsed) : 1 << page.BitsPerPixel()) : 0;
    const size_t p2 = sizeof h2 + size_t(n2) * sizeof(RGBQUAD);
    if (p2 > out.size()) __builtin_trap();
    ImgPage again;
    if (again.FromDIB(h2, reinterpret_cast<const RGBQUAD*>(out.data() + sizeof h2), n2, out.data() + p2,
                      out.size() - p2) != IMG_SUCCESS)
        __builtin_trap();
    // Colours are compared, not bytes, so palette order or row layout may differ between the two
    // pages.
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x)
            if (page.GetPixelColor(x, y) != again.GetPixelColor(x, y)) __builtin_trap();
    return 0;
}
