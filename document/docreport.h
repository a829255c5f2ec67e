// The start-up's report of one file opened as a document, for the program
// while it has no main window: kind, pages, layers, entities, raster.
#pragma once

#include <cstdio>

#include "afxstr.h"

class CQentXPDoc;

// Opens the file into the document and prints what it holds to out; the
// document's messages go to err while it reads. The result of the open.
BOOL OpenAndReport(CQentXPDoc& doc, LPCTSTR path, FILE* out, FILE* err);
// The same on a document of its own; 0 when it opened, 1 when not.
int ReportDocumentFile(const CString& path, FILE* out, FILE* err);
