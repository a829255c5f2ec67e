// PDF files from outside: the structure reader and the page-image decoder on
// any bytes must end with pages or none, never crash, hang or read beyond the
// file. Object sources are found in the bytes by their "n 0 obj" headers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "document/pdf/pdfparser.h"
#include "raster/traster.h"
#include "tests/document/pdf/pdftestfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = "/tmp/morvalen_fuzz_pdf_parse_" + std::to_string(getpid()) + ".pdf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    {
        PdfTestOwner owner(path, ScanObjectSources(bytes));
        CTPdfParser parser(&owner);
        const int pages = int(parser.GetPageList().size());
        for (int i = 0; i < pages && i < 4; ++i) {
            if (parser.ExtractPageImage(i) && !parser.GetPageRaster()->IsLoaded()) __builtin_trap();
        }
    }
    std::remove(path.c_str());
    return 0;
}
