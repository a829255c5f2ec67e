// The start-up's report of one file opened as a document, for the program
// while it has no main window: kind, pages, layers, entities, raster.
#pragma once

#include <cstdio>

#include "afxstr.h"

// Opens the file as a document and prints what it holds to out; 0 when it
// opened, 1 when not (the reason on err).
int ReportDocumentFile(const CString& path, FILE* out, FILE* err);
