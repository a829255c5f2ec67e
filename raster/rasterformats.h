// The table of raster file formats the program knows, keyed by the imaging
// kit's format code (999 stands for PDF, which the program writes itself).
#pragma once

#include "afxstr.h"

struct RASTERFORMAT {
    char szDescription[45];  // shown in file dialogs
    char szExtension[7];     // without the point
    int bSavable;            // offered for saving
    int bMultiPage;          // holds several pages
    int bColor;              // stores colour or grey; 0 for black-and-white-only formats
    int nCode;               // imaging kit format code
};

constexpr int RASTER_FORMAT_COUNT = 133;
extern const RASTERFORMAT g_RasterFormats[RASTER_FORMAT_COUNT];

// The row with a code, or null.
const RASTERFORMAT* FindRasterFormat(int code);
// Extension of the row with the code; empty when no row has it.
CString GetRasterFormatExt(int code);
// Fills the outputs (each may be null) from the row with *code; -1 means the
// first row. With next the code first moves to the following row; FALSE (and
// nothing written) past the last row or for an unknown code, which ends an
// iteration over the table.
BOOL GetRasterFormatInfo(CString* description, CString* extension, BOOL* multiPage, BOOL* color, int* code,
                         BOOL* savable, BOOL next);
BOOL IsMultiPageFormat(int code);
