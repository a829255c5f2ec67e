// The save-format table: the DWG, DXF and DWF formats a drawing can be saved
// as, one row each, in the order the save dialog lists them. Built once at
// start-up; other parts index it by row (row 5 is the default).
//
// Of the rows, only the DXF ones (9..17) are written by this build: the DWG
// rows and the DWF row are refused with their texts.
#pragma once

#include <vector>

#include "afxstr.h"

struct CSaveFormat {
    int nFileType;    // 0 DWG, 1 DXF, -1 none
    int nVersion;     // the library's version code, -1 none
    int nDwfCode;     // -1; the DWF row: format << 16 | version
    CString strFilter;  // file-dialog filter text, ending with '|'
    CString strExt;     // default extension
    // The filter's description ("AutoCAD 2000-2002 (*.dxf)").
    CString Description() const;
};

// The 19 rows.
const std::vector<CSaveFormat>& GetSaveFormats();
constexpr int kDefaultSaveFormat = 5;

// The texts of the formats that are not written.
extern const char* const kDwgNotWritten;  // "DWG drawings cannot be written by this build; choose a DXF format."
extern const char* const kDwfNotWritten;  // "DWF files cannot be written by this build."
