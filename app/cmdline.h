// The program's command line: the id of a raster request of the plug-in, or
// the files to open.
//
// The arguments are those the system passed after the program path. The
// plug-in starts the program with the request id as its only argument; in any
// other command line each argument names a file, or is a ';'-separated list of
// files, each piece in double quotes when it needs them.
#pragma once

#include <vector>

#include "afx.h"

// The request id: the only argument, 1 to 10 ASCII digits (no sign, no blank)
// with a value of 1 to 4294967295. 0 for every other command line, which
// starts the editor.
DWORD CommandLineRequestId(const std::vector<CString>& args);

// The files one argument names, as full paths: the argument itself when it
// names an existing file (';' and quotes in the name included); otherwise the
// pieces between the ';' outside double quotes, each without one leading and
// one trailing double quote, that name existing files, in order. Pieces that
// name nothing the file status query finds are dropped without a word.
std::vector<CString> CommandLineFiles(const CString& arg);
// The files of all arguments, in order.
std::vector<CString> CommandLineFiles(const std::vector<CString>& args);
