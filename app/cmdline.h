// The program's command line: the id of a raster request of the plug-in, or
// the files to open.
//
// The command line is one text (the arguments after the program path). The
// plug-in starts the program with the request id as its only argument; any
// other command line is a ';'-separated list of files, each piece in double
// quotes when it needs them.
#pragma once

#include <vector>

#include "afx.h"

// The command line of the program's arguments (argv[1] .. argv[argc - 1]).
// The system has already split the text at blanks; each argument is taken as
// a ';'-separated list of its own, so the arguments are joined with ';'.
CString CommandLineText(int argc, char** argv);

// The request id at the start of the command line, read as an unsigned 32-bit
// number the way "%lu" reads it: leading white space skipped, an optional sign
// (a minus negates modulo 2^32), decimal digits up to the first other
// character; a number beyond 32 bits gives 0xFFFFFFFF. 0 when the text does
// not start with a number; 0 is no request.
DWORD CommandLineRequestId(const CString& commandLine);

// The files the command line names, in order, as full paths: the text is split
// at ';', each piece loses one leading and one trailing double quote when
// present, and the pieces that name nothing the file status query finds are
// dropped without a word. An empty command line names none.
std::vector<CString> CommandLineFiles(const CString& commandLine);
