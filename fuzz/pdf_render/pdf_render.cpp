// PDF files from outside through the PDF kit: loaded, the first pages
// selected, measured and rendered whole at 10 dpi into a memory DC at their
// own and at a set rotation, and the first objects' source text fetched.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "afxstr.h"
#include "platform/gdi/gdidefs.h"
#include "platform/pdfkit/pdfkit.h"

namespace {

// The input as a file: the kit loads files only.
std::string InputFile(const uint8_t* data, size_t size) {
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/fuzz_pdf_render_XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0) return {};
        close(fd);
        path = tmpl;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) return {};
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = InputFile(data, size);
    if (path.empty()) return 0;
    const int kit = PdfKitCreateInstance();
    if (!kit) __builtin_trap();
    const std::u16string wide = CString(path.c_str()).ToUtf16();
    if (PdfKitLoadFromFile(kit, wide.c_str(), u"")) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(dc, 64, 64);
        auto old = SelectObject(dc, bmp);
        const int pages = PdfKitPageCount(kit);
        for (int page = 1; page <= pages && page <= 3; ++page) {
            if (!PdfKitSelectPage(kit, page)) continue;
            const double w = PdfKitPageWidth(kit), h = PdfKitPageHeight(kit);
            if (!(w >= 0) || !(h >= 0)) __builtin_trap();
            const int rotation = PdfKitPageRotation(kit);
            if (rotation % 90 != 0 || rotation < 0 || rotation >= 360) __builtin_trap();
            PdfKitRenderPageToDC(kit, 10, page, dc);
            PdfKitSetPageRotation(kit, rotation + 90);
            PdfKitSetPageBox(kit, w / 4, h / 2, w / 2, h / 4);
            PdfKitRenderPageToDC(kit, 10, page, dc);
        }
        for (int object = 1; object <= 8; ++object) PdfKitGetObjectSource(kit, object);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    PdfKitReleaseInstance(kit);
    return 0;
}
