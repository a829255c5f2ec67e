// The schema versions of the file being read and the header text of the old
// document forms.
//
// g_nSchemaVersion (raster/craster.h) is the schema of the document being
// read, 65 at rest; g_nContainerVersion (vector/markup.h) the version of the
// drawing-manager container being read, 9 at rest. Every reader of the
// document sets them for one read through CSchemaVersionGuard, which puts
// both back however the read ends.
#pragma once

#include <cstddef>

// The header of the current program's documents (24 bytes in a 28-byte slot).
extern const char kCurrentFileHeader[25];

// The version of an old file header times ten ("QZJ-file, version 6.5" gives
// 65, "JQV-file, version 1.0" 10): the text "-file, version" at offset 3 and
// the number at offset 18. 0 when the header is not one; bytes past size are
// never read.
int ReadOldFileVersion(const char* header, size_t size);

// Restores both versions to their resting values (65 and 9) when it goes.
class CSchemaVersionGuard {
public:
    CSchemaVersionGuard() = default;
    ~CSchemaVersionGuard();
    CSchemaVersionGuard(const CSchemaVersionGuard&) = delete;
    CSchemaVersionGuard& operator=(const CSchemaVersionGuard&) = delete;
};
