// Old file headers and the guard of the schema versions.
#include "document/docversion.h"

#include <cstdlib>
#include <cstring>

#include "raster/craster.h"
#include "vector/markup.h"

const char kCurrentFileHeader[25] = "QZJ-file, version 6.5\r\n\x1a";

int ReadOldFileVersion(const char* header, size_t size) {
    if (!header || size < 18) return 0;
    if (std::memcmp(header + 3, "-file, version", 14) != 0) return 0;
    char number[16] = {};
    const size_t n = size - 18 < sizeof number - 1 ? size - 18 : sizeof number - 1;
    std::memcpy(number, header + 18, n);
    const double v = std::atof(number) * 10;
    // A number too large for an int is no version of this program.
    if (!(v > -1e6 && v < 1e6)) return 0;
    return static_cast<int>(v);
}

CSchemaVersionGuard::~CSchemaVersionGuard() {
    g_nSchemaVersion = ReadOldFileVersion(kCurrentFileHeader, sizeof kCurrentFileHeader - 1);
    g_nContainerVersion = 9;
}
