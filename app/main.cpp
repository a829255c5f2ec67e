// Morvalen start-up. The view and shell layers are not assembled yet, so the
// program opens each existing file named on the command line (app/cmdline.h)
// as a document and prints what it holds (kind, pages, layers, entities,
// raster). Pieces that name no file are skipped without a word.
#include <cstdio>

#include "afx.h"
#include "afxcoll.h"
#include "app/cmdline.h"
#include "document/docreport.h"

int main(int argc, char** argv) {
    const CString commandLine = CommandLineText(argc, argv);
    if (CommandLineRequestId(commandLine) != 0) {
        std::fprintf(stderr, "morvalen: the request server is not part of this build yet\n");
        return 1;
    }
    int rc = 0;
    for (const CString& path : CommandLineFiles(commandLine)) rc |= ReportDocumentFile(path, stdout, stderr);
    return rc;
}
