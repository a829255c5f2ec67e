// The HP-GL reader: a plot file in HP-GL or HP-GL/2, also one wrapped in PCL
// printer data, becomes enhanced metafiles, one temporary file per plotted
// page, at 600 dots per inch over each page's drawing, top left at the origin.
#pragma once

#include "afxcoll.h"
#include "afxstr.h"
#include "wintypes.h"

// Called with the percentage of the file read so far; its result is ignored.
using HpglProgressProc = int (*)(int percent);

// The error codes of ConvertHpglToEmf.
enum : int {
    kHpglOk = 0,
    kHpglReadError = 12,  // the file cannot be read, or a page cannot be written
    kHpglNoPage = 13,     // nothing was drawn (no plot file, or only moves and settings)
};

// Converts the plot file at path. Returns the paths of the page files (in the
// user's temporary folder, named "H2E..."), or null with *error 12 or 13. The
// caller owns the array and the files it names.
//
// penWidths: 256 widths in 1/100 mm: in, the widths of pens 0..255 (null: 23
// each); out, the widths at the end. penColours: 256 colours: in, the default
// colours (null: the built-in palette); out, the current colours at the end.
// The tables are written back whenever the file could be read. keepPenWidths:
// PW and WU change no width; keepPenColours: PC with red, green and blue
// changes no colour. No exception leaves the function.
// Whether the file is a plot file: it starts as HP-GL (a known instruction
// with its parameters) or as PCL that switches to HP-GL/2, and most of its
// first instructions are well formed. ConvertHpglToEmf takes no other file
// (error 13).
BOOL IsHpglPlotFile(const CString& path);

CStringArray* ConvertHpglToEmf(CString path, int* error, HpglProgressProc progress, int* penWidths,
                               COLORREF* penColours, BYTE keepPenWidths, BYTE keepPenColours);
