// The header of a metafile brought to the size it is wanted at.
#pragma once

#include "platform/gdi/emf.h"
#include "wintypes.h"

// The parameter block of FixMetafileHeaderProc: the wanted size in pixels,
// the resolution, and whether the header already had that size.
struct CMetafileHeaderFix {
    int width = 0;
    int height = 0;
    int dpi = 0;
    BOOL consistent = TRUE;
};

// Sets the header's bounds to (0, 0, width, height), its frame (1/100 mm) to
// bound / dpi x 2540 (truncated), its device size to the pixel size, its
// millimetre size to the frame / 100 and its micrometre size to that x 1000.
// FALSE when the bounds were the empty form (0, 0, -1, -1) or of another
// size. A resolution that is not positive changes nothing and gives FALSE.
BOOL NormalizeMetafileHeader(ENHMETAHEADER& header, int width, int height, int dpi);

// A metafile enumeration callback (data: a CMetafileHeaderFix): rewrites the
// header record with NormalizeMetafileHeader, clearing the block's flag when
// it was not consistent; other records are left alone. Always continues.
int FixMetafileHeaderProc(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data);
