/*
 * Supplies the fixed list of save formats and the two texts shown when a format is refused. The
 * rows are assembled from a static array by one helper, and everyone then shares the same constant
 * vector, so a row number stays valid for the life of the process.
 */
#include "cadexchange/saveformats.h"

const char* const kDwgNotWritten = "DWG drawings cannot be written by this build; choose a DXF format.";
const char* const kDwfNotWritten = "DWF files cannot be written by this build.";

// Cuts the filter at its first bar: "AutoCAD 2010 (*.dxf)|*.dxf|" gives "AutoCAD 2010 (*.dxf)". A
// text without a bar comes back whole.
CString CSaveFormat::Description() const {
    int bar = strFilter.Find('|');
    return bar < 0 ? strFilter : strFilter.Left(bar);
}

namespace {

std::vector<CSaveFormat> buildTable() {
    struct Row {
        int type, version, dwf;
        const char *filter, *ext;
    };
    // Row order matters, since rows are addressed by number: row 5 is {0, 25}, the 2004-2006 DWG.
    // Inserting a row above it would move the default.
    static const Row rows[] = {
        {0, 13, -1, "AutoCAD R10 (*.dwg)|*.dwg|", "dwg"},
        {0, 16, -1, "AutoCAD R11/12/LT2 (*.dwg)|*.dwg|", "dwg"},
        {0, 19, -1, "AutoCAD R13/LT95 (*.dwg)|*.dwg|", "dwg"},
        {0, 21, -1, "AutoCAD R14/LT97/LT98 (*.dwg)|*.dwg|", "dwg"},
        {0, 23, -1, "AutoCAD 2000-2002 (*.dwg)|*.dwg|", "dwg"},
        {0, 25, -1, "AutoCAD 2004-2006 (*.dwg)|*.dwg|", "dwg"},
        {0, 27, -1, "AutoCAD 2007 (*.dwg)|*.dwg|", "dwg"},
        {0, 29, -1, "AutoCAD 2010 (*.dwg)|*.dwg|", "dwg"},
        {0, 31, -1, "AutoCAD 2013 (*.dwg)|*.dwg|", "dwg"},
        {1, 13, -1, "AutoCAD R10 (*.dxf)|*.dxf|", "dxf"},
        {1, 16, -1, "AutoCAD R11/12/LT2 (*.dxf)|*.dxf|", "dxf"},
        {1, 19, -1, "AutoCAD R13/LT95 (*.dxf)|*.dxf|", "dxf"},
        {1, 21, -1, "AutoCAD R14/LT97/LT98 (*.dxf)|*.dxf|", "dxf"},
        {1, 23, -1, "AutoCAD 2000-2002 (*.dxf)|*.dxf|", "dxf"},
        {1, 25, -1, "AutoCAD 2004-2006 (*.dxf)|*.dxf|", "dxf"},
        {1, 27, -1, "AutoCAD 2007 (*.dxf)|*.dxf|", "dxf"},
        {1, 29, -1, "AutoCAD 2010 (*.dxf)|*.dxf|", "dxf"},
        {1, 31, -1, "AutoCAD 2013 (*.dxf)|*.dxf|", "dxf"},
        {-1, -1, (1 << 16) | 600, "Drawing Web Format 6.0 Binary(*.dwf)|*.dwf|", "dwf"},
    };
    std::vector<CSaveFormat> t;
    for (const Row& r : rows) t.push_back({r.type, r.version, r.dwf, CString(r.filter), CString(r.ext)});
    return t;
}

}  // namespace

const std::vector<CSaveFormat>& GetSaveFormats() {
    // Built on the first call, so even a caller running during static initialisation gets a full
    // table.
    static const std::vector<CSaveFormat> table = buildTable();
    return table;
}

namespace {
// Filled while the program starts, never changed afterwards.
[[maybe_unused]] const std::vector<CSaveFormat>& g_built = GetSaveFormats();
}  // namespace
