// The vector database of a foreign drawing: its extent from the drawing's
// size, and the markup that belongs to the drawing, found beside it (the
// side-car "<drawing>.QZJ" or "<drawing>.LV5", or a drawing-manager
// container), appended to it, or under the common markup folder of the
// settings "UseLVQLib" and "LvqLib".
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CQZVdb;

// The two markers that end a drawing carrying appended markup: 40
// characters, then the int32 length of the markup without the length.
extern const char kAppendedMarkupLvq7[41];
extern const char kAppendedMarkupJqv4[41];

// What the search found.
struct CForeignMarkup {
    // The side-car to read with CQZVdb::Load ("" when there is none: the
    // database is complete as it is).
    CString loadPath;
    // Where the markup is saved (also the database's output path).
    CString savePath;
};

// Sets the database up for a drawing of width x height units of unitsPerInch
// (254000: world units) at path. A drawing-manager container is imported at
// once; a side-car is only found. An empty path gives one default page.
CForeignMarkup SetUpForeignVdb(CQZVdb& vdb, const CString& path, int width, int height, int unitsPerInch,
                               BOOL forceContainer);

// The length of the markup appended to the drawing file at path (the last
// length + 4 bytes), 0 when none: the file ends in one of the markers and a
// length n with 0 < n <= file size - 44.
unsigned AppendedMarkupLength(const CString& path);
