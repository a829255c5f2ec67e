// Image streams of PDF pages from outside: the decoders behind a single-image
// page (Flate, JPEG, Flate then JPEG, Group 4, JBIG2, Indexed palettes) on any
// stream bytes must give a page raster or none, never crash.
//
// Input: kind byte (the image dictionary below), width - 1, height - 1, then
// the stream data. The page has the image's aspect at 72 dpi.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "document/pdf/pdfparser.h"
#include "raster/traster.h"
#include "tests/document/pdf/pdftestfile.h"

namespace {
const char* const kDictionaries[] = {
    "/BitsPerComponent 1 /Filter /FlateDecode",
    "/BitsPerComponent 8 /Filter /FlateDecode",
    "/BitsPerComponent 4 /Filter /FlateDecode /ColorSpace [/Indexed /DeviceRGB 15 <ff000000ff000000ff>]",
    "/BitsPerComponent 8 /Filter /DCTDecode",
    "/BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
    "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms <</K -1>>",
    "/BitsPerComponent 1 /Filter /JBIG2Decode",
    "/BitsPerComponent 2 /Filter /FlateDecode /ColorSpace [/Indexed /DeviceRGB 300 5 0 R]",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    const int kind = data[0] % int(sizeof kDictionaries / sizeof kDictionaries[0]);
    const int width = 1 + data[1], height = 1 + data[2];
    const std::string stream(reinterpret_cast<const char*>(data + 3), size - 3);
    PdfTestFile file;
    file.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    file.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    file.Object(3, "<</Type /Page /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                       "] /Resources <</XObject <</Im 4 0 R>> >> >>");
    file.Stream(4, "/Width " + std::to_string(width) + " /Height " + std::to_string(height) + " " +
                       kDictionaries[kind], stream);
    file.Stream(5, "", stream.substr(0, 40));
    file.ClassicSection("/Root 1 0 R");
    const std::string path = "/tmp/morvalen_fuzz_pdf_image_" + std::to_string(getpid()) + ".pdf";
    {
        PdfTestOwner owner(file, path);
        CTPdfParser parser(&owner);
        if (parser.ExtractPageImage(0) && !parser.GetPageRaster()->IsLoaded()) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
