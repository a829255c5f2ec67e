// The converter of the old packing of drawing and metafile data (documents
// of version 5.3 and earlier): the program "Ageport" in this program's own
// folder. The packed bytes go to it as a shared-memory message (CMemMap); it
// is started with the message id as its one argument and answers under the
// same id with the plain file.
#pragma once

#include <vector>

#include "afxstr.h"
#include "wintypes.h"

// The converter's path: "Ageport" in the folder of the running program.
CString OldPackingConverter();

// Converts through the converter at the absolute path converter. TRUE with
// the plain bytes in out; FALSE (out empty) when the path is not absolute,
// the program is missing or cannot be started, it takes or answers nothing
// within 10 s, answers nothing, or ends with a non-zero exit code.
BOOL ConvertOldPacking(const CString& converter, const BYTE* data, size_t size, std::vector<BYTE>& out);
