// The program's PDF output as a process of its own, the way a user's save
// runs: an image file is opened as a raster and saved as PDF.
// Usage: raster_g4_pdf <image file> <pdf file>; exit status 0 on success.
#include <cstdio>

#include "raster/traster.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image file> <pdf file>\n", argv[0]);
        return 2;
    }
    CTRaster raster(CString(argv[1]), nullptr, 0, 0, FALSE);
    if (!raster.IsLoaded()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], raster.GetErrorText().GetString());
        return 1;
    }
    if (!raster.SaveFile(CString(argv[2]), 999, nullptr, FALSE, CString("G4 pages"))) {
        std::fprintf(stderr, "%s: %s\n", argv[2], raster.GetErrorText().GetString());
        return 1;
    }
    return 0;
}
