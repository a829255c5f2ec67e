/*
 * Checks the table of raster file formats and the ways into it: stepping through it by code,
 * looking up one format's properties, and building the save filter string. Several expected values
 * are counted from the table's own rows, while fixed totals and codes catch a change to its
 * contents. The last two tests go through CTRaster, which turns a format code into a position in
 * the save filter and back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "raster/rasterformats.h"
#include "raster/traster.h"

TEST(RasterFormats, TableColumnsAgree) {
    int savable = 0, multi = 0, mono = 0;
    std::set<int> codes;
    for (const RASTERFORMAT& f : g_RasterFormats) {
        savable += f.bSavable;
        multi += f.bMultiPage;
        mono += f.bColor == 0;
        codes.insert(f.nCode);
        // The flag and the "(multi)" mark in the description have to change together, row by row.
        EXPECT_EQ(f.bMultiPage != 0, std::strstr(f.szDescription, "(multi)") != nullptr) << f.szDescription;
        // A text filling the whole array would leave no room for its terminating zero.
        EXPECT_LT(std::strlen(f.szDescription), sizeof f.szDescription);
    }
    EXPECT_EQ(savable, 109);
    EXPECT_EQ(mono, 37);
    EXPECT_EQ(codes.size(), size_t(RASTER_FORMAT_COUNT));  // each code keys one row
    EXPECT_EQ(g_RasterFormats[0].nCode, 76);
    EXPECT_EQ(g_RasterFormats[RASTER_FORMAT_COUNT - 1].nCode, 1);
}

TEST(RasterFormats, IterationVisitsEveryRowInOrder) {
    int code = -1, rows = 0;
    CString desc, ext;
    BOOL multiPage = -1, color = -1, savable = -1;
    // Code -1 with FALSE as the last argument selects the first row, and code is overwritten with
    // that row's own, 76.
    ASSERT_TRUE(GetRasterFormatInfo(&desc, &ext, &multiPage, &color, &code, &savable, FALSE));
    EXPECT_EQ(code, 76);
    EXPECT_EQ(desc, "Adobe Photoshop 3.0");
    EXPECT_EQ(ext, "psd");
    // With TRUE the call finds the row after the one holding code and stores that row's code, so
    // code alone carries the position. Two rows sharing a code would break this walk.
    do {
        EXPECT_EQ(code, g_RasterFormats[rows].nCode);
        ++rows;
    } while (GetRasterFormatInfo(nullptr, nullptr, nullptr, nullptr, &code, nullptr, TRUE));
    EXPECT_EQ(rows, RASTER_FORMAT_COUNT);
    // Past the last row (PCX) nothing is written.
    code = 1;
    desc = "unchanged";
    EXPECT_FALSE(GetRasterFormatInfo(&desc, nullptr, nullptr, nullptr, &code, nullptr, TRUE));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(desc, "unchanged");
    // No row has code 5, and FALSE asks for exactly the given code.
    code = 5;
    EXPECT_FALSE(GetRasterFormatInfo(&desc, nullptr, nullptr, nullptr, &code, nullptr, FALSE));
    code = 29;
    ASSERT_TRUE(GetRasterFormatInfo(&desc, &ext, &multiPage, &color, &code, &savable, FALSE));
    EXPECT_EQ(desc, "TIFF, CCITT, Group 4, (multi)");
    EXPECT_TRUE(multiPage);
    EXPECT_FALSE(color);
    EXPECT_TRUE(savable);
}

TEST(RasterFormats, LookupsByCode) {
    struct Case {
        int code;
        const char* ext;
        BOOL multi;
    } cases[] = {{1, "pcx", TRUE}, {999, "pdf", TRUE}, {5, "", FALSE}, {29, "tif", TRUE},
                 {10, "jpg", FALSE}, {-1, "", FALSE}, {308, "djv", FALSE}};
    // Code -1 is no starting point here, unlike in GetRasterFormatInfo: it is unknown like 5 and
    // gives an empty extension and FALSE.
    for (const Case& c : cases) {
        EXPECT_EQ(GetRasterFormatExt(c.code), c.ext) << c.code;
        EXPECT_EQ(IsMultiPageFormat(c.code), c.multi) << c.code;
    }
}

TEST(RasterFormats, SaveFilterCountsSavableRowsOnly) {
    CTRaster r;
    int index = 0;
    CString filter = r.GetSaveFilter(6, &index);  // Windows BMP, no compression
    int pieces = 0;
    for (int i = 0; i < filter.GetLength(); ++i) pieces += filter[i] == '|';
    // Each savable row adds two bars, as in "(*.psd)|*.psd|", and one more closes the list: 109 *
    // 2 + 1 = 219.
    EXPECT_EQ(pieces, 109 * 2 + 1);
    EXPECT_EQ(filter.Left(40), "Adobe Photoshop 3.0 (*.psd)|*.psd|CALS T");
    EXPECT_EQ(filter.Right(6), ".pcx||");
    int expected = 0;
    // The index counts from zero and skips load-only rows, so it equals the number of savable rows
    // before code 6.
    for (const RASTERFORMAT& f : g_RasterFormats) {
        if (f.nCode == 6) break;
        expected += f.bSavable;
    }
    EXPECT_EQ(index, expected);
    EXPECT_LT(index, 121);  // its table row is later than its savable index

    int codeOut = 0;
    // Code 0 reverses the lookup: index, still the position of code 6, is now the input and
    // codeOut the result.
    r.GetSaveFilter(0, &index, &codeOut);
    EXPECT_EQ(codeOut, 6);
    // Index 500 lies past the 109 savable rows, which gives code -1.
    index = 500;
    r.GetSaveFilter(0, &index, &codeOut);
    EXPECT_EQ(codeOut, -1);
    // A load-only format has no index.
    index = 3;
    r.GetSaveFilter(308, &index);
    EXPECT_EQ(index, -1);
}

TEST(RasterFormats, FileFormatOfTheSource) {
    CTRaster r;
    CString desc = "x";
    EXPECT_EQ(r.GetFileFormat(&desc), -1);
    EXPECT_EQ(desc, "None");
    r.SetPath("TWAIN_/tmp/MV1234.TMP");
    EXPECT_EQ(r.GetFileFormat(&desc), -1);
    EXPECT_EQ(desc, "TWAIN");
    for (const char* p : {"/tmp/MVAB.TMP", "/data/a.JQV", "/data/a.jqv", "Clipboard"}) {
        // Setting the marker again on each pass lets every path show by itself that the
        // description is left alone.
        desc = "kept";
        r.SetPath(p);
        EXPECT_EQ(r.GetFileFormat(&desc), -1) << p;
        EXPECT_EQ(desc, "kept") << p;
    }
    r.SetPath("/data/plan.tif");
    r.SetSourceFormat(29);
    EXPECT_EQ(r.GetFileFormat(&desc), 29);
    EXPECT_EQ(desc, "TIFF, CCITT, Group 4, (multi)");
    // Code -1 in the save filter means the raster's own source format.
    int index = 0;
    r.GetSaveFilter(-1, &index);
    int expected = 0;
    for (const RASTERFORMAT& f : g_RasterFormats) {
        if (f.nCode == 29) break;
        expected += f.bSavable;
    }
    EXPECT_EQ(index, expected);
}
