// Enhanced metafiles: recording, the documented record format, reading,
// enumeration and playback.
//
// A metafile DC (CreateEnhMetaFile) records every drawing call as its record,
// in logical units; CloseEnhMetaFile gives the metafile. Metafiles taken from
// outside (SetEnhMetaFileBits, GetEnhMetaFile) are checked record by record: a
// metafile whose records lie about their sizes, counts or offsets is refused.
// Bitmap records whose compression is the private 0xFF00 (a TIFF file in the
// bits) are stored and passed through, and not drawn by the player.
#pragma once

#include "platform/gdi/gdidefs.h"

#define ENHMETA_SIGNATURE 0x464D4520u
#define BI_TIFF_PRIVATE 0xFF00u

#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYBEZIERTO 5
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETMAPPERFLAGS 16
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_MOVETOEX 27
#define EMR_EXCLUDECLIPRECT 29
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_CHORD 46
#define EMR_PIE 47
#define EMR_SELECTPALETTE 48
#define EMR_REALIZEPALETTE 52
#define EMR_LINETO 54
#define EMR_SETARCDIRECTION 57
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_ABORTPATH 68
#define EMR_GDICOMMENT 70
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define EMR_POLYPOLYGON16 91
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95

struct ENHMETAHEADER {
    DWORD iType;
    DWORD nSize;
    RECTL rclBounds;  // device units, inclusive; (0, 0, -1, -1) when nothing was drawn
    RECTL rclFrame;   // 0.01 mm, inclusive
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;       // reference device, pixels
    SIZEL szlMillimeters;  // reference device, millimetres
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

struct ENHMETARECORD {
    DWORD iType;
    DWORD nSize;
    DWORD dParm[1];
};

// The objects a metafile created while it plays; index 0 is the metafile.
struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};

// ref: the reference device (null: the screen); file: also written there when
// closed (null: memory only); frame in 0.01 mm (null: from the drawing's bounds);
// description: application NUL title NUL NUL, or null.
HDC CreateEnhMetaFile(HDC ref, LPCSTR file, const RECT* frame, LPCSTR description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE emf, LPCSTR file);  // file null: in memory
HENHMETAFILE GetEnhMetaFile(LPCSTR file);                       // null when refused
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);   // null when refused
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data);
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header);

// Plays into the destination rectangle (logical units of dc): the picture frame
// is stretched onto it, under dc's own transform.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT* rect);

// Calls proc for each record with a pointer into a working copy of the
// metafile's records: a callback may change a record in place (its type and size
// excepted) and the change stays in the metafile. dc may be null (no drawing);
// with a dc, PlayEnhMetaFileRecord draws onto it, mapped to rect.
using ENHMFENUMPROC = int (*)(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data);
BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE emf, ENHMFENUMPROC proc, void* data, const RECT* rect);
BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT objects);

// Whether the records of data (nBytes of the header) are well formed: each
// record inside the data and its counts and offsets inside the record.
bool IsValidEnhMetaFile(const BYTE* data, size_t size);
