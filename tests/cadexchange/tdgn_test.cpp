// The DGN host: opening designs written by GDAL's ogr2ogr and by the test's
// own record writer, the model's placement, lookup, cursors, references,
// rendering, display switches and saving.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "cadexchange/cademf.h"
#include "cadexchange/ctdgn.h"
#include "tests/platform/cadkit/dgnbuild.h"

namespace {

using dgntest::IsffWriter;

// A white off-screen bitmap selected into a memory DC. Tests render into dc and read the result
// back pixel by pixel through At.
struct Canvas {
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    Canvas(int w, int h) {
        CDC screen;
        // The screen DC is only borrowed. It is detached before ReleaseDC, so the destructor of
        // the local CDC does not delete a handle it does not own.
        screen.Attach(::GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        // The bitmap is made compatible with the screen and not with the new memory DC, which
        // still holds its initial monochrome bitmap and would yield a monochrome one.
        bmp.CreateCompatibleBitmap(&screen, w, h);
        ::ReleaseDC(nullptr, screen.Detach());
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    // GDI does not delete a bitmap that is still selected into a DC. Members are destroyed in
    // reverse order, bmp before dc, so the old bitmap has to go back here first.
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

TEST(TDgnOpen, GdalDesigns) {
    // The last case has a unit that is not recognised; it must give code 0, the same as "mm".
    const struct { const char* unit; bool threeD; int code; } cases[] = {
        {"mm", false, 0}, {"mm", true, 0}, {"in", false, 4}, {"ft", false, 5}, {"xx", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + (c.threeD ? " 3D" : " 2D"));
        std::string path = dgntest::GdalDesign(c.unit, c.threeD);
        ASSERT_FALSE(path.empty());
        CTDgn dgn(path.c_str(), "", nullptr, "");
        ASSERT_TRUE(dgn.IsLoaded()) << dgn.GetErrorText().GetString();
        EXPECT_EQ(dgn.GetModelName(0), CString("Model1"));
        EXPECT_EQ(dgn.GetVersionText(), CString("DGN 7.0"));
        EXPECT_EQ(dgn.GetModelCount(), 1);
        EXPECT_EQ(dgn.ModelUnit(0), c.code);
        C3DRect e = dgn.GetModelExtents(0);
        // The scale of the queried width (the GeoJSON's 100 units); the tight
        // extents are what the 1200 dpi metafile draws: the dotted line
        // (style 1) may end in a gap of its pattern (1 mm on the document).
        EXPECT_NEAR(dgn.ModelScale(0), 8410000.0 / 100, 1e-6);
        // On the document 10000 units are 1 mm. At a scale of 84100 that is 10000 / 84100, about
        // 0.119 design units.
        const double gap = 10000.0 / dgn.ModelScale(0);
        EXPECT_NEAR(e.p1.x, 0, gap);
        EXPECT_NEAR(e.p2.x, 100, gap);
        EXPECT_NEAR(e.p1.y, 0, gap);
        EXPECT_NEAR(e.p2.y, 50, gap);
        // The extents may fall short by a gap of the pattern but may hardly run over: the limit
        // here is a tenth of that, about 0.012 units.
        EXPECT_LE(e.p2.x, 100 + gap / 10);
        CRect r = dgn.GetModelRect(0);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        C3DRect back = dgn.DocRectToDgn(r.left, r.top, r.right, r.bottom);
        // The document rectangle holds whole numbers, so converting there and back may lose up to
        // one document unit, which is 1 / 84100 of a design unit.
        double tol = 1.0 / dgn.ModelScale(0);
        EXPECT_NEAR(back.p1.x, e.p1.x, tol);
        EXPECT_NEAR(back.p2.y, e.p2.y, tol);
        EXPECT_NEAR(back.p2.x, e.p2.x, tol);
        EXPECT_NEAR(back.p1.y, e.p1.y, tol);
        // Levels 3 and 7 as ogrinfo lists them.
        CDGLevel level(&dgn, "");
        EXPECT_EQ(level.GetName(), CString("3"));
        EXPECT_TRUE(level.Next());
        EXPECT_EQ(level.GetEntryId(), 7);
        EXPECT_FALSE(level.Next());
        // Once Next has failed, the cursor no longer reports level 7; its entry id reads 1.
        EXPECT_EQ(level.GetEntryId(), 1);
    }
}

TEST(TDgnOpen, Errors) {
    std::string dir = dgntest::Scratch();
    dgntest::WriteBytes(dir + "/v8.dgn", {0xD0, 0xCF, 0x11, 0xE0, 0, 0, 0, 0});
    dgntest::WriteBytes(dir + "/short.dgn", {0x08, 0x09, 0xFE});
    dgntest::WriteBytes(dir + "/other.dgn", {'A', 'C', '1', '0'});
    // This design has to be refused while its elements are read, and the message must give the
    // position in the file.
    dgntest::WriteBytes(dir + "/self.dgn", IsffWriter().Cell(1, 10).Bytes());
    const struct { std::string path; const char* error; } cases[] = {
        {dir + "/v8.dgn", kDgnV8Refusal}, {dir + "/short.dgn", "Invalid Drawing"},
        {dir + "/other.dgn", "Invalid Drawing"}, {dir, ""}, {dir + "/self.dgn", "offset 1536"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CTDgn dgn(c.path.c_str(), "", nullptr, "");
        EXPECT_FALSE(dgn.IsLoaded());
        // For the folder no text is listed: opening it fails without leaving a message.
        if (*c.error) {
            EXPECT_NE(std::string(dgn.GetErrorText().GetString()).find(c.error), std::string::npos)
                << dgn.GetErrorText().GetString();
        } else {
            EXPECT_TRUE(dgn.GetErrorText().IsEmpty());
        }
    }
    // A host without a design must still answer queries: it names a default model and gives zero
    // extents.
    CTDgn empty;
    EXPECT_FALSE(empty.Open(""));
    EXPECT_EQ(empty.GetModelName(0), CString("Model1"));
    EXPECT_EQ(empty.GetModelExtents(0), C3DRect{});
}

TEST(TDgnModel, ScaleFitAndUnit) {
    std::string dir = dgntest::Scratch();
    // Save returns the path it has written. That temporary string lives to the end of the full
    // expression, so c_str() stays valid while the constructor opens the file.
    CTDgn wide((IsffWriter().Line(1, 0, 0, 100, 0).Save(dir + "/wide.dgn")).c_str(), "", nullptr, "");
    ASSERT_TRUE(wide.IsLoaded());
    // The width takes the 841 mm: 8410000 / 100 = 84100 document units for each design unit.
    EXPECT_DOUBLE_EQ(wide.ModelScale(0), 84100.0);
    CTDgn box((IsffWriter().Line(1, 0, 0, 200, 50).Save(dir + "/box.dgn")).c_str(), "", nullptr, "");
    // The tight extents are the 200 x 50 within a 1200 dpi pixel.
    EXPECT_NEAR(box.FitToSize(1000, 500), 5.0, 1e-4);
    // A zero height sets no limit, so only 200 / 200 = 1 counts.
    EXPECT_NEAR(box.FitToSize(200, 0), 1.0, 1e-4);
    double before = box.ModelScale(0);
    // Setting the unit only changes the code that is reported. The scale must stay, or everything
    // already placed on the document would move.
    box.SetModelUnit(4, 0);
    EXPECT_EQ(box.ModelUnit(0), 4);
    EXPECT_DOUBLE_EQ(box.ModelScale(0), before);
    // A design without elements: zero extents, scale 1, no division by 0.
    CTDgn none((IsffWriter().Save(dir + "/none.dgn")).c_str(), "", nullptr, "");
    ASSERT_TRUE(none.IsLoaded());
    EXPECT_EQ(none.GetModelExtents(0), C3DRect{});
    EXPECT_DOUBLE_EQ(none.ModelScale(0), 1.0);
    EXPECT_DOUBLE_EQ(none.FitToSize(100, 0), 1.0);
    // Only a height: it takes the 841 mm.
    CTDgn tall((IsffWriter().Line(1, 5, 0, 5, 20).Save(dir + "/tall.dgn")).c_str(), "", nullptr, "");
    // The line is vertical, so its width is 0 and the height of 20 has to be the divisor: 8410000
    // / 20 = 420500.
    EXPECT_DOUBLE_EQ(tall.ModelScale(0), 8410000.0 / 20);
}

TEST(TDgnCursors, LevelsAndAttachments) {
    std::string dir = dgntest::Scratch();
    std::string path = IsffWriter()
                           .Line(3, 0, 0, 1, 1)
                           .Line(7, 0, 0, 2, 2)
                           .Reference("REFDIR:plan.dgn", "plan")
                           .Text(3, 0, 0, "t")
                           .Reference("C:\\plans\\part.dgn", "part")
                           .Save(dir + "/cursors.dgn");
    CTDgn dgn(path.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    // Level names are compared as text, so "07" does not find level 7 and leaves the cursor
    // without a name. Seek can still move that same cursor to a level that exists.
    CDGLevel level(&dgn, "07");
    EXPECT_EQ(level.GetName(), CString());
    EXPECT_TRUE(level.Seek("7"));
    CDGXref x(&dgn, "");
    // The "REFDIR:" prefix is dropped from the file name, while the full Windows path of the
    // second attachment is returned as stored. The text element between the two is passed over.
    EXPECT_EQ(x.GetFileName(), CString("plan.dgn"));
    EXPECT_TRUE(x.Next());
    EXPECT_EQ(x.GetFileName(), CString("C:\\plans\\part.dgn"));
    EXPECT_FALSE(x.Next());
    // Neither was found: both are switched off.
    CDGXref again(&dgn, "");
    EXPECT_FALSE(again.IsDisplayed());
}

// A level's colour is the host's palette (the colour table as loaded, entry
// 254 taking entry 0) at the level's symbology colour; the background's
// adjustment of the palette does not reach it.
TEST(TDgnCursors, LevelColoursFromTheSymbology) {
    std::string dir = dgntest::Scratch();
    std::string path = IsffWriter()
                           .ColorTable({0xFFFFFF, 0x0000FF, 0x00FF00, 0x123456})
                           .LevelSymbology({{3, 2, 4, 1}, {7, 254, 0, 0}, {9, 3, 0, 0}})
                           .Line(3, 0, 0, 1, 1)
                           .Line(7, 0, 0, 2, 2)
                           .Line(9, 0, 0, 3, 3)
                           .Line(12, 0, 0, 4, 4)
                           .Save(dir + "/symbology.dgn");
    CTDgn dgn(path.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    // On white, a white entry is drawn black. Levels 7 and 12 must still answer white below, which
    // shows that their colour is not taken from the applied palette.
    dgn.SetWhiteBackground(TRUE, FALSE);
    // Level 3 has colour 2, level 7 has 254 and so entry 0, and level 9 has colour 3. Level 12 has
    // no symbology of its own and answers entry 0.
    const struct { const char* level; COLORREF color; } cases[] = {
        {"3", 0x00FF00}, {"7", 0xFFFFFF}, {"9", 0x123456}, {"12", 0xFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CDGLevel level(&dgn, c.level);
        // A cursor that found nothing has an empty name, and its colour would prove nothing, so
        // the case stops here.
        ASSERT_EQ(level.GetName(), CString(c.level));
        EXPECT_EQ(level.GetColor(), c.color);
    }
}

TEST(TDgnReferences, BesideTheMasterAndCycles) {
    // A folder of its own keeps files of the same names from other tests out of the lookup beside
    // the master.
    std::string dir = dgntest::Scratch() + "/refs";
    std::filesystem::create_directories(dir);
    // b's line rises from the lower left and a's falls from the upper left, so on the canvas the
    // two meet only in the middle and can be told apart.
    IsffWriter().Line(1, 0, 0, 10, 10, 3).Reference("a.dgn", "a").Save(dir + "/b.dgn");
    IsffWriter().Line(1, 0, 10, 10, 0).Reference("b.dgn", "b").Save(dir + "/a.dgn");
    CTDgn dgn((dir + "/a.dgn").c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    CDGXref x(&dgn, "");
    EXPECT_TRUE(x.IsDisplayed());
    ASSERT_NE(x.GetDatabase(), dgn.GetDgDatabase());
    // A reference that was found switches this off. The design further down, whose reference is
    // missing, keeps it on.
    EXPECT_FALSE(dgn.GsModelEnabled());
    // Both lines are drawn, b's (colour 3) in the master's colour 3, and the
    // cycle back to a ends.
    EXPECT_EQ(dgn.database()->blocks[0].entities.size(), 2u);
    Canvas c(200, 200);
    ASSERT_TRUE(dgn.Render(&c.dc, CRect(0, 0, 200, 200), C3DRect{}));
    // The colour is taken from the applied palette, because rendering uses the colours as adjusted
    // to the background.
    const COLORREF three = dgn.GetAppliedPalette()[3];
    int onB = 0;
    // b's line runs along y = 200 - x. The 16 columns from 20 to 170 are sampled, each two pixels
    // up and down to allow for rounding, which gives the minimum of 16 hits below.
    for (int x = 20; x < 180; x += 10)
        for (int d = -2; d <= 2; ++d) onB += c.At(x, 200 - x + d) == three;
    EXPECT_GE(onB, 16);
    // A reference leading back to the main design is answered with its path.
    EXPECT_EQ(dgn.findFile("a.dgn", x.GetDatabase().get(), kXRefDrawing),
              std::filesystem::path(dir + "/a.dgn").lexically_normal().string());
    CTDgn missing((IsffWriter().Line(1, 0, 0, 1, 1).Reference("gone.dgn", "g").Save(dir + "/m.dgn")).c_str(), "",
                  nullptr, "");
    EXPECT_TRUE(missing.GsModelEnabled());
    EXPECT_FALSE(CDGXref(&missing, "").IsDisplayed());
}

TEST(TDgnLookup, Hints) {
    std::string dir = dgntest::Scratch() + "/lookup";
    std::filesystem::create_directories(dir + "/res");
    // The lookup goes by name, so any content will do. Each temporary stream closes its file at
    // the end of the statement.
    std::ofstream(dir + "/res/ENGINEER.RSC") << "x";
    std::ofstream(dir + "/res/ltypeshp.SHX") << "x";
    std::ofstream(dir + "/Plan.DGN") << "x";
    // Stands in for the user's answer to a missing font: it counts the questions and never names a
    // file.
    struct Asking : CTDgn {
        using CTDgn::CTDgn;
        int fonts = 0;
        CString AskForFontFile(const CString&) override { return ++fonts, CString(); }
    };
    Asking dgn("", (dir + "/res/").c_str(), nullptr, "");
    // The hint decides which extension is added, and the answer keeps the spelling found on disk,
    // as in ".SHX". "nofont" is listed twice on purpose: the second lookup must not ask again, so
    // all cases share one host.
    const struct { const char* name; OdFindFileHint hint; std::string want; } cases[] = {
        {"ENGINEER", kFontFile, dir + "/res/ENGINEER.RSC"},
        {"ltypeshp", kCompiledShapeFile, dir + "/res/ltypeshp.SHX"},
        {"nofont", kFontFile, ""},
        {"nofont", kFontFile, ""},
        {"plan.dgn", kEmbeddedImageFile, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dgn.findFile(c.name, nullptr, c.hint), c.want);
    }
    EXPECT_EQ(dgn.fonts, 1);  // the missing font was asked for once
    std::map<CString, CString> folders;
    CTDgn::AddSearchFolder(folders, dir.c_str());
    // The name is matched without regard to case, and the result has the spelling of the file on
    // disk.
    EXPECT_EQ(CTDgn::FindFileInFolders(folders, "plan.dgn", ""), CString((dir + "/Plan.DGN").c_str()));
    EXPECT_EQ(CTDgn::CanonicalizePath("/a/./b/../c"), CString("/a/c"));
}

TEST(TDgnRender, KnownLineOnThePixels) {
    std::string dir = dgntest::Scratch();
    // The extents of 100 x 75 have the 4:3 shape of the canvas, so the line runs exactly from
    // corner to corner.
    CTDgn dgn((IsffWriter().Line(1, 0, 0, 100, 75).Save(dir + "/render.dgn")).c_str(), "",
              nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    Canvas c(800, 600);
    ASSERT_TRUE(dgn.Render(&c.dc, CRect(0, 0, 800, 600), C3DRect{}));
    // The diagonal's pixels are dark, a pixel away from it is not.
    int dark = 0, off = 0;
    for (int x = 40; x < 760; x += 8) {
        // Pixel rows count downwards and design y upwards: x = 40 gives 600 - 30 = 570.
        int y = 600 - x * 600 / 800;
        bool hit = false;
        for (int d = -2; d <= 2; ++d) hit = hit || c.At(x, y + d) == RGB(0, 0, 0);
        dark += hit;
        // A sample 40 pixels above the line has to stay clear, so a canvas that is simply filled
        // with black cannot pass.
        off += c.At(x, y - 40) == RGB(0, 0, 0);
    }
    EXPECT_EQ(off, 0);
    // x runs from 40 to 752 in steps of 8, which makes 90 columns, and the line has to be hit in
    // each.
    EXPECT_EQ(dark, 90);
}

TEST(TDgnRender, SwitchesAndColours) {
    std::string dir = dgntest::Scratch();
    CTDgn dgn((IsffWriter().Line(1, 0, 0, 10, 10).Save(dir + "/colours.dgn")).c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    EXPECT_EQ(dgn.GetPalette()[254], dgn.GetPalette()[0]);
    EXPECT_EQ(dgn.GetAppliedPalette()[0], 0x000000u);  // white on white draws black
    dgn.SetWhiteBackground(FALSE, FALSE);
    EXPECT_EQ(dgn.GetAppliedPalette()[0], 0xFFFFFFu);
    // With the black background set just above, black and white turns every entry white, the
    // contrast colour.
    dgn.SetBlackAndWhite(TRUE, FALSE);
    for (uint32_t c : dgn.GetAppliedPalette()) EXPECT_EQ(c, 0xFFFFFFu);
    Canvas canvas(100, 100);
    // Drawing to the screen leaves a cached image behind, which the switches below either keep or
    // drop.
    dgn.Draw(&canvas.dc, 0, 0, 100, 100, 0, 0, 0, 0, FALSE);
    EXPECT_TRUE(dgn.HasScreenDmp(0));
    // The second argument asks for regeneration. FALSE keeps the cached image although the palette
    // changes; TRUE, as in the background switch below, discards it.
    dgn.SetBlackAndWhite(FALSE, FALSE);
    EXPECT_TRUE(dgn.HasScreenDmp(0));
    dgn.SetWhiteBackground(TRUE, TRUE);
    EXPECT_FALSE(dgn.HasScreenDmp(0));
}

// The colours drawn for each background and switch, from the design's colour
// table: a colour equal to the background takes the contrast colour, black
// and white gives the contrast colour to all 256 entries; entry 254 is entry
// 0, and an all-zero table is the default one.
TEST(TDgnRender, ColourTablesForEachBackground) {
    std::string dir = dgntest::Scratch();
    // A table of zeros counts as no table at all, so the expected colours of that design come from
    // the default palette.
    std::vector<uint32_t> zeros(256, 0);
    const std::string own = IsffWriter()
                                .ColorTable({0xFFFFFF, 0x000000, 0x123456})
                                .Line(1, 0, 0, 10, 10)
                                .Save(dir + "/own-colours.dgn");
    const std::string allZero = IsffWriter().ColorTable(zeros).Line(1, 0, 0, 10, 10).Save(dir + "/zero-colours.dgn");
    const struct {
        const char* name;
        std::string path;
        BOOL white, blackAndWhite;
        std::vector<std::pair<size_t, uint32_t>> applied;  // entry, colour drawn
    } cases[] = {
        {"own on white", own, TRUE, FALSE, {{0, 0x000000}, {1, 0x000000}, {2, 0x123456}, {254, 0x000000}}},
        {"own on black", own, FALSE, FALSE, {{0, 0xFFFFFF}, {1, 0xFFFFFF}, {2, 0x123456}, {254, 0xFFFFFF}}},
        {"all zero on white", allZero, TRUE, FALSE,
         {{0, 0x000000}, {1, OdDgDatabase::defaultPalette()[1]}, {3, OdDgDatabase::defaultPalette()[3]}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTDgn dgn(c.path.c_str(), "", nullptr, "");
        ASSERT_TRUE(dgn.IsLoaded());
        EXPECT_EQ(dgn.GetPalette()[254], dgn.GetPalette()[0]);
        dgn.SetWhiteBackground(c.white, FALSE);
        for (const auto& [entry, colour] : c.applied) EXPECT_EQ(dgn.GetAppliedPalette()[entry], colour) << entry;
        // Whatever the table holds, black and white leaves just one colour: black on white, white
        // on black.
        dgn.SetBlackAndWhite(TRUE, FALSE);
        for (uint32_t colour : dgn.GetAppliedPalette()) ASSERT_EQ(colour, c.white ? 0x000000u : 0xFFFFFFu);
    }
    // A switch with regeneration renders anew at the next draw; without, the
    // cached image is drawn again.
    CTDgn dgn(own.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    Canvas canvas(100, 100);
    // The counter belongs to the device class and includes earlier renders, so only the difference
    // around a single draw says anything.
    auto rendersOfADraw = [&] {
        long long before = OdGsDevice::updateCount();
        dgn.Draw(&canvas.dc, 0, 0, 100, 100, 0, 0, 0, 0, FALSE);
        return OdGsDevice::updateCount() - before;
    };
    // The first draw has no image yet and renders once; the second reuses that image.
    EXPECT_EQ(rendersOfADraw(), 1);
    EXPECT_EQ(rendersOfADraw(), 0);
    dgn.SetWhiteBackground(FALSE, FALSE);
    dgn.SetBlackAndWhite(TRUE, FALSE);
    // Two switches without regeneration leave the cached image in use, even though the palette is
    // now a different one.
    EXPECT_EQ(rendersOfADraw(), 0);
    dgn.SetBlackAndWhite(FALSE, TRUE);
    EXPECT_EQ(rendersOfADraw(), 1);
    // Line weights follow the same rule: a switch with regeneration costs one render at the next
    // draw.
    dgn.ShowLineWeights(TRUE, TRUE);
    EXPECT_EQ(rendersOfADraw(), 1);
}

TEST(TDgnSave, RoundTripLevelsAndFailures) {
    std::string path = dgntest::GdalDesign("mm", false);
    ASSERT_FALSE(path.empty());
    std::string dir = dgntest::Scratch();
    std::string out = dir + "/saved.dgn";
    {
        CTDgn dgn(path.c_str(), "", nullptr, "");
        ASSERT_TRUE(dgn.IsLoaded());
        CDGLevel level(&dgn, "7");
        // The hidden level must be stored in the saved file, since it is checked below on a host
        // that has opened the copy afresh.
        level.SetVisible(FALSE);
        dgn.SetWhiteBackground(TRUE, FALSE);
        ASSERT_TRUE(dgn.SaveAs(out.c_str())) << dgn.GetErrorText().GetString();
    }
    CTDgn again(out.c_str(), "", nullptr, "");
    ASSERT_TRUE(again.IsLoaded());
    CDGLevel level(&again, "7");
    EXPECT_FALSE(level.IsVisible());
    // The table is compared with that of a freshly opened original, so the adjustment for the
    // white background must not have reached the saved file.
    EXPECT_EQ(again.GetDgDatabase()->colorTable, CTDgn(path.c_str(), "", nullptr, "").GetDgDatabase()->colorTable);
    // GDAL reads the same features back.
    auto listing = [](const std::string& p) {
        // The filter keeps only attribute and geometry lines. The rest of the listing, such as the
        // file name, would differ between the two designs.
        std::string cmd = "ogrinfo -ro -al '" + p + "' | grep -E '^  (Type|Level|ColorIndex|Weight|Style) |STRING|POINT|POLYGON'";
        std::string text;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, f)) text += buf;
            pclose(f);
        }
        return text;
    };
    std::string a = listing(path), b = listing(out);
    // If ogrinfo could not be run, both listings would be empty and therefore equal, so an empty
    // one has to fail first.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // A read-only target keeps its old bytes.
    std::string ro = dir + "/readonly.dgn";
    dgntest::WriteBytes(ro, {1, 2, 3});
    ::chmod(ro.c_str(), 0444);
    // The save has to fail with a message and without having truncated the target, which the byte
    // comparison below confirms.
    EXPECT_FALSE(again.SaveAs(ro.c_str()));
    EXPECT_FALSE(again.GetErrorText().IsEmpty());
    EXPECT_EQ(dgntest::ReadBytes(ro), (std::vector<uint8_t>{1, 2, 3}));
    // A child whose file size is limited to 4 KiB leaves the old file.
    std::string big = dir + "/limited.dgn";
    dgntest::WriteBytes(big, {4, 5, 6});
    // The size limit holds for the whole process, and a lowered hard limit cannot normally be
    // raised again. The child takes it, so the test run itself stays unrestricted.
    pid_t pid = fork();
    if (pid == 0) {
        // By default this signal ends a process that exceeds the limit. Ignored, it lets the write
        // fail with an error, which SaveAs can then report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit skips the static destructors and exit handlers that the child inherited from the
        // test program. Status 3 stands for a save that failed.
        _exit(again.SaveAs(big.c_str()) ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(dgntest::ReadBytes(big), (std::vector<uint8_t>{4, 5, 6}));
}

}  // namespace

namespace {

// Metafile records as bytes: type, size, then the words given.
std::vector<unsigned char> Record(uint32_t type, std::vector<int32_t> words) {
    // The size field counts its own 8 bytes of type and size too: a move-to with two words makes a
    // record of 16 bytes.
    std::vector<unsigned char> r(8 + words.size() * 4);
    uint32_t size = uint32_t(r.size());
    std::memcpy(r.data(), &type, 4);
    std::memcpy(r.data() + 4, &size, 4);
    std::memcpy(r.data() + 8, words.data(), words.size() * 4);
    return r;
}

TEST(TDgnEmf, PointBoundsCheckEveryCount) {
    auto join = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<unsigned char> header = Record(1, {0, 0, 0, 0});
    // A polyline of two 32-bit points, a 16-bit polygon of two points
    // (packed pairs), a move-to.
    std::vector<unsigned char> poly = Record(4, {0, 0, 0, 0, 2, 10, 20, 30, 40});
    // Each word packs x in its low half and y in its high half, giving (5, 90) and (7, 8). With
    // the move-to at (-3, 15), the bounds become -3, 8, 7, 90.
    std::vector<unsigned char> poly16 = Record(86, {0, 0, 0, 0, 2, (5 & 0xFFFF) | (90 << 16), 7 | (8 << 16)});
    std::vector<unsigned char> moveTo = Record(27, {-3, 15});
    std::vector<unsigned char> lying = Record(4, {0, 0, 0, 0, 1000000, 1, 2});  // count past its record
    // After the bounds come one polygon, two points in all, the polygon's own count of 2, and the
    // points (100, 1) and (101, 2).
    std::vector<unsigned char> polyPoly = Record(8, {0, 0, 0, 0, 1, 2, 2, 100, 1, 101, 2});
    // 0x40000000 counts of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits. A length check
    // done in 32-bit arithmetic would let this record through.
    std::vector<unsigned char> polyPolyLying = Record(8, {0, 0, 0, 0, 0x40000000, 2, 2});
    const struct { const char* name; std::vector<unsigned char> bytes; bool any; RECT want; } cases[] = {
        {"no points", join({header}), false, {}},
        {"polyline", join({header, poly}), true, {10, 20, 30, 40}},
        {"16 bit and move-to", join({header, poly16, moveTo}), true, {-3, 8, 7, 90}},
        {"count past the record", join({header, lying}), false, {}},
        {"poly-polygon", join({header, polyPoly}), true, {100, 1, 101, 2}},
        {"polygon count past the record", join({header, polyPolyLying}), false, {}},
        {"cut record", join({header, std::vector<unsigned char>(poly.begin(), poly.end() - 4)}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RECT r{};
        ASSERT_EQ(EmfPointBounds(c.bytes.data(), c.bytes.size(), r), c.any);
        if (c.any) {
            EXPECT_EQ(r.left, c.want.left);
            EXPECT_EQ(r.top, c.want.top);
            EXPECT_EQ(r.right, c.want.right);
            EXPECT_EQ(r.bottom, c.want.bottom);
        }
    }
}

TEST(TDgnEmf, MetafileAndThumbnail) {
    std::string path = dgntest::GdalDesign("mm", false);
    ASSERT_FALSE(path.empty());
    CTDgn dgn(path.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    HENHMETAFILE emf = dgn.CreateEmf(0, 0, CRect(0, 0, 0, 0), 1200);
    ASSERT_NE(emf, nullptr) << dgn.GetErrorText().GetString();
    // The first call, without a buffer, returns the size needed; the second copies the bits. After
    // that the metafile itself can be deleted.
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(emf, size, bits.data());
    DeleteEnhMetaFile(emf);
    RECT b{};
    ASSERT_TRUE(EmfPointBounds(bits.data(), bits.size(), b));
    CRect model = dgn.GetModelRect(0);
    // An inch is 25.4 mm, or 254000 document units. A model 8410000 wide at 1200 dpi is 39732
    // pixels, rounded to the nearest.
    int w = int(model.Width() / 254000.0 * 1200 + 0.5), h = int(model.Height() / 254000.0 * 1200 + 0.5);
    EXPECT_GE(b.left, 0);
    EXPECT_GE(b.top, 0);
    // One pixel beyond the rounded size is tolerated.
    EXPECT_LE(b.right, w + 1);
    EXPECT_LE(b.bottom, h + 1);
    // The caller owns the returned bitmap, so it is put in a unique_ptr at once.
    std::unique_ptr<CBitmap> thumb(CreateDgnThumbnail(path.c_str()));
    ASSERT_NE(thumb, nullptr);
    BITMAP bm{};
    thumb->GetBitmap(&bm);
    EXPECT_LE(bm.bmWidth, 180);
    EXPECT_LE(bm.bmHeight, 180);
    // The thumbnail keeps the proportions of the design: it fits in a square of 180 pixels and
    // fills it in at least one direction.
    EXPECT_TRUE(bm.bmWidth == 180 || bm.bmHeight == 180);
    EXPECT_EQ(CreateDgnThumbnail((dgntest::Scratch() + "/absent.dgn").c_str()), nullptr);
}

// The points a render gathers without drawing (what the tight extents are
// made of) are the points of the metafile of the same render: lines, dashes,
// arcs, a shape and texts, 2D and 3D, at two resolutions and on a part of the
// model too.
TEST(TDgnEmf, GatheredPointsAreTheMetafilesPoints) {
    std::string dir = dgntest::Scratch();
    const std::string designs[] = {dgntest::GdalDesign("mm", false), dgntest::GdalDesign("ft", true),
                                   IsffWriter()
                                       .Line(1, 0, 0, 40, 10)
                                       .Text(2, 5, 5, "only a text here", 2)
                                       .Line(3, -5, 30, 12, 2, 3)
                                       .Save(dir + "/gathered.dgn")};
    for (const std::string& path : designs) {
        ASSERT_FALSE(path.empty());
        CTDgn dgn(path.c_str(), "", nullptr, "");
        ASSERT_TRUE(dgn.IsLoaded());
        CRect whole = dgn.GetModelRect(0);
        // The right three quarters of the upper half: a part that cuts through elements, so
        // clipping has to agree between the two renders as well.
        CRect part(whole.left + whole.Width() / 4, whole.top, whole.right, whole.top + whole.Height() / 2);
        for (const CRect& world : {whole, part})
            for (int dpi : {300, 1200}) {
                SCOPED_TRACE(path + " at " + std::to_string(dpi) + (world == whole ? " whole" : " part"));
                HENHMETAFILE emf = dgn.CreateEmf(0, 0, world, dpi);
                ASSERT_NE(emf, nullptr);
                std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
                GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
                DeleteEnhMetaFile(emf);
                RECT drawn{};
                ASSERT_TRUE(EmfPointBounds(bits.data(), bits.size(), drawn));
                CCadPointBounds gathered;
                // Built from the same arguments as CreateEmf above, so both renders map the model
                // to the same pixels.
                CEmfOutput out = EmfOutputOf(0, 0, world, dpi);
                // There is no DC here, so nothing is drawn and the points go to gathered alone.
                ASSERT_TRUE(dgn.Render(nullptr, out.device,
                                       dgn.DocRectToDgn(world.left, world.top, world.right, world.bottom), &gathered));
                ASSERT_TRUE(gathered.any);
                // The bounds are compared exactly, with no tolerance: both renders have to arrive
                // at the same whole pixels.
                EXPECT_EQ(gathered.rect.left, drawn.left);
                EXPECT_EQ(gathered.rect.top, drawn.top);
                EXPECT_EQ(gathered.rect.right, drawn.right);
                EXPECT_EQ(gathered.rect.bottom, drawn.bottom);
            }
    }
}

}  // namespace

namespace {

// Empties the message queue of the thread. PM_REMOVE takes each message out, so the loop needs no
// body.
void Drain() {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(TDgnAbort, WaitingMouseInputStopsRenderAndThumbnail) {
    std::string path = dgntest::GdalDesign("mm", false);
    ASSERT_FALSE(path.empty());
    CTDgn dgn(path.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    OdGsView* v = dgn.GetDevice()->viewAt(0);
    ASSERT_NE(v, nullptr);
    // The view is recorded before the render, because an aborted render must put it back as it
    // was.
    OdGePoint3d before = v->target();
    double field = v->fieldWidth();
    dgn.SetRenderCallBack(new CDDRenderCallBack);
    // Messages left from earlier would also stop the render. The queue is emptied first, so that
    // the mouse move posted next is the one that does it.
    Drain();
    ::PostMessage(nullptr, WM_MOUSEMOVE, 0, 0);
    Canvas c(80, 60);
    // A part of the model makes the render move and resize the view. With the whole model, the two
    // checks after the abort could pass without anything having been restored.
    C3DRect part;
    part.p1 = {10, 10, 0};
    part.p2 = {20, 20, 0};
    EXPECT_FALSE(dgn.Render(&c.dc, CRect(0, 0, 80, 60), part));
    EXPECT_EQ(dgn.GetErrorText(), CString("Render aborted by user"));
    EXPECT_EQ(v->target(), before);
    EXPECT_DOUBLE_EQ(v->fieldWidth(), field);
    // The mouse move may still be waiting, so it is cleared away and the thumbnail is stopped by
    // the button press alone.
    Drain();
    ::PostMessage(nullptr, WM_LBUTTONDOWN, 0, 0);
    // An aborted thumbnail is answered with null, just as an absent file is.
    EXPECT_EQ(CreateDgnThumbnail(path.c_str()), nullptr);
    // The queue belongs to the thread, and a message left in it could stop a render in a later
    // test.
    Drain();
}

}  // namespace

namespace {

TEST(TDgnLookup, AnswersOfTheUserAddTheirFolder) {
    std::string dir = dgntest::Scratch() + "/asked";
    std::filesystem::create_directories(dir + "/other");
    std::ofstream(dir + "/other/one.dgn") << "x";
    std::ofstream(dir + "/other/two.dgn") << "x";
    struct Asking : CTDgn {
        using CTDgn::CTDgn;
        int asks = 0;
        std::string answer;
        // The answer is read at the time of the question, so the test can change it between
        // lookups.
        CString AskForXrefFile(const CString&, CString&) override { return ++asks, CString(answer.c_str()); }
    };
    Asking dgn("", "", nullptr, "");
    dgn.answer = dir + "/other/one.dgn";
    EXPECT_EQ(dgn.findFile("one.dgn", nullptr, kXRefDrawing), dgn.answer);
    // This file was never named by the user. It is found because the answer for one.dgn made its
    // folder a search folder, and so the count of questions stays at 1.
    EXPECT_EQ(dgn.findFile("two.dgn", nullptr, kXRefDrawing), dir + "/other/two.dgn");
    EXPECT_EQ(dgn.asks, 1);
    // A missing file is asked for once.
    dgn.answer.clear();
    EXPECT_EQ(dgn.findFile("three.dgn", nullptr, kXRefDrawing), "");
    EXPECT_EQ(dgn.findFile("three.dgn", nullptr, kXRefDrawing), "");
    // One question for one.dgn and one for three.dgn; the second lookup of three.dgn adds none.
    EXPECT_EQ(dgn.asks, 2);
}

TEST(TDgnLookup, AReferenceNamingItsOwnFile) {
    std::string dir = dgntest::Scratch() + "/selfref";
    std::filesystem::create_directories(dir);
    // c attaches itself: the name exists in its folder, so it is found, and
    // drawing it ends at the cycle: one line.
    IsffWriter().Line(1, 0, 0, 1, 1).Reference("c.dgn", "c").Save(dir + "/c.dgn");
    CTDgn dgn((dir + "/c.dgn").c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    EXPECT_TRUE(CDGXref(&dgn, "").IsDisplayed());
    // The block holds only the attachment's own entry beyond what is drawn once, and does not grow
    // by following the cycle.
    EXPECT_EQ(dgn.database()->blocks[0].entities.size(), 1u);
}

}  // namespace

namespace {

TEST(TDgnLookup, SubstitutesOutsideThePrivateFolderStay) {
    std::string dir = dgntest::Scratch() + "/subst";
    std::filesystem::create_directories(dir);
    std::string user = dir + "/users-own.dgn";
    std::ofstream(user) << "x";
    struct Substituting : CTDgn {
        using CTDgn::CTDgn;
        std::string substitute;
        // Here the user names no file but hands back a substitute through the second parameter.
        CString AskForXrefFile(const CString&, CString& s) override {
            s = substitute.c_str();
            return CString();
        }
    };
    Substituting dgn("", "", nullptr, "");
    dgn.substitute = user;
    EXPECT_EQ(dgn.findFile("missing.dgn", nullptr, kXRefDrawing), user);
    // Closing is the step that could remove substitutes, so the file is checked only afterwards.
    dgn.CloseDrawing();
    EXPECT_TRUE(std::filesystem::exists(user));
}

}  // namespace

namespace {

TEST(TDgnSave, ColourTableAsReadWhateverTheBackground) {
    std::string dir = dgntest::Scratch();
    // Entry 0 black, 1 white, the rest grey.
    std::string path = IsffWriter()
                           .ColorTable({0x000000, 0xFFFFFF})
                           .Line(1, 0, 0, 10, 10, 1)
                           .Save(dir + "/table.dgn");
    CTDgn dgn(path.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    // This is a copy of the array, so nothing the switches below do to the host can change the
    // value compared at the end.
    std::array<uint32_t, 256> read = dgn.GetDgDatabase()->colorTable;
    EXPECT_EQ(dgn.GetPalette()[254], dgn.GetPalette()[0]);
    dgn.SetWhiteBackground(TRUE, FALSE);
    EXPECT_EQ(dgn.GetAppliedPalette()[1], 0x000000u);  // white on white draws black
    // Grey equals neither background and is drawn as it is.
    EXPECT_EQ(dgn.GetAppliedPalette()[3], 0x808080u);
    dgn.SetWhiteBackground(FALSE, FALSE);
    EXPECT_EQ(dgn.GetAppliedPalette()[0], 0xFFFFFFu);  // black on black draws white
    EXPECT_EQ(dgn.GetAppliedPalette()[1], 0xFFFFFFu);
    // At the time of saving, entry 1 is white in the table but black in the applied palette. A
    // save that wrote the applied colours would therefore be noticed.
    dgn.SetWhiteBackground(TRUE, FALSE);
    ASSERT_TRUE(dgn.SaveAs((dir + "/table-saved.dgn").c_str()));
    CTDgn again((dir + "/table-saved.dgn").c_str(), "", nullptr, "");
    EXPECT_EQ(again.GetDgDatabase()->colorTable, read);
    // Confirms that the table already held the file's own white when it was read; otherwise two
    // equally altered tables could compare equal.
    EXPECT_EQ(read[1], 0xFFFFFFu);
}

}  // namespace

namespace {

TEST(TDgnRender, TextsInAFontconfigFace) {
    std::string dir = dgntest::Scratch();
    // A 100 x 75 model with a text 15 units high at (10, 30) and nothing else
    // inside its box.
    std::string path =
        IsffWriter().Line(1, 0, 0, 100, 0).Line(1, 0, 75, 100, 75).Text(1, 10, 30, "HHHH", 15).Save(dir + "/text.dgn");
    CTDgn dgn(path.c_str(), "", nullptr, "");
    ASSERT_TRUE(dgn.IsLoaded());
    Canvas c(800, 600);
    C3DRect box;
    // The first corner stays at its default of zero. The box has the 4:3 shape of the canvas, at 8
    // pixels a unit.
    box.p2 = {100, 75, 0};
    ASSERT_TRUE(dgn.Render(&c.dc, CRect(0, 0, 800, 600), box));
    // The text's box: x 80 .. 560, y 600 - 8 * 45 = 240 .. 360.
    int inside = 0, below = 0;
    // Every fourth pixel both ways gives 30 * 120 = 3600 samples. More than 100 of them must be
    // inked, whichever face is installed.
    for (int y = 240; y < 360; y += 4)
        for (int x = 80; x < 560; x += 4) inside += c.At(x, y) != RGB(255, 255, 255);
    // Starts 20 pixels under the baseline and stops 20 short of the bottom, clear of the line
    // along the lower edge.
    for (int y = 380; y < 580; y += 4)
        for (int x = 80; x < 560; x += 4) below += c.At(x, y) != RGB(255, 255, 255);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(below, 0);
}

}  // namespace
