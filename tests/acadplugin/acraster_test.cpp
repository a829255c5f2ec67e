// The raster image wrapper: its life over the drawing's objects, its
// geometry, the pen and the local edits of its copy, the TIFF it writes and
// the commit of the copy into the drawing.
#include "tests/acadplugin/rastertest.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "acadplugin/pendingrename.h"
#include "acadplugin/reactors.h"
#include "acadplugin/request/requestclient.h"
#include "platform/acadhost/aced.h"

namespace {

namespace fs = std::filesystem;

// Walks the plug-in's linked list of queued saves and returns its length, 0 for an empty list. The
// commit tests use it to tell whether ReplaceImage queued a save.
int SaveCount() {
    int n = 0;
    for (CSaveRaster* s = g_pArxApp->m_pSaveHead; s; s = s->m_pNext) ++n;
    return n;
}

// The square's first column and row are the point less half the width, cut to a whole number:
// width 2 at 2 covers 1 and 2, width 3 covers 1 to 3. A dot that touches no pixel of the image
// must leave the modified flag off, as the cases at x = 5 and x = -2 check.
TEST_F(RasterDrawing, ADotIsAPenWideSquareAroundThePointClippedToTheImage) {
    struct Case {
        int width, x, y;
        BOOL background;  // paints white on an inked image
        const char* picture;
        bool modified;
    };
    const Case cases[] = {
        {1, 2, 2, FALSE, ".....\n.....\n..#..\n.....\n", true},
        {2, 2, 2, FALSE, ".....\n.##..\n.##..\n.....\n", true},
        {3, 2, 2, FALSE, ".....\n.###.\n.###.\n.###.\n", true},
        {3, 0, 0, FALSE, "##...\n##...\n.....\n.....\n", true},  // clipped at the top left
        {4, 4, 3, FALSE, ".....\n..###\n..###\n..###\n", true},  // (2, 1)..(6, 5) clipped
        {1, 5, 0, FALSE, ".....\n.....\n.....\n.....\n", false},  // just outside
        {3, -2, 1, FALSE, ".....\n.....\n.....\n.....\n", false},  // wholly outside
        {2, 3, 3, TRUE, "#####\n#####\n##..#\n##..#\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " at " << c.x << ", " << c.y);
        // The image starts all black for the white pen and all white for the black one, so the dot
        // stands out either way.
        auto r = Wrap(AddImage(5, 4, 200, [&](int, int) { return c.background != FALSE; }));
        ASSERT_EQ(r->OpenCount(), 1);
        r->SetPenColorFlag(c.background);
        r->SetPenWidth(c.width);
        r->PaintDot(c.x, c.y);
        EXPECT_EQ(PixelText(*r->GetImage()), c.picture);
        EXPECT_EQ(r->IsModified() != FALSE, c.modified);
        EXPECT_EQ(r->GetColorCount(), 2);
    }
    // A grey copy takes black ink too.
    auto grey = Wrap(AddImage(3, 2, 100, nullptr, 8));
    // An 8-bit grey image reports 0 colours where a one-bit image reports 2.
    EXPECT_EQ(grey->GetColorCount(), 0);
    grey->PaintDot(1, 0);
    EXPECT_EQ(PixelText(*grey->GetImage()), ".#.\n...\n");
}

// The right and bottom edges of a rectangle are left out: {1, 1, 4, 2} paints columns 1 to 3 of
// row 1. Unlike a dot that misses the image, a fill of an empty selection still sets the modified
// flag.
TEST_F(RasterDrawing, AFillPaintsEveryRectangleOfTheSelectionInThePenColour) {
    struct Case {
        const char* name;
        std::vector<RECT> rects;
        BOOL background;
        const char* picture;
    };
    const Case cases[] = {
        {"the whole image", {{0, 0, 5, 3}}, FALSE, "#####\n#####\n#####\n"},
        {"an L", {{0, 0, 2, 3}, {2, 2, 5, 3}}, FALSE, "##...\n##...\n#####\n"},
        {"white on ink", {{1, 1, 4, 2}}, TRUE, "#####\n#...#\n#####\n"},
        {"nothing selected", {}, FALSE, ".....\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Wrap(AddImage(5, 3, 200, [&](int, int) { return c.background != FALSE; }));
        // GetSelection hands out the wrapper's own region, which is changed in place. It is
        // emptied first, or the rectangles would be joined to whatever was selected before.
        CRgn* rgn = r->GetSelection();
        rgn->SetRectRgn(0, 0, 0, 0);
        for (const RECT& x : c.rects) {
            CRgn part;
            part.CreateRectRgnIndirect(&x);
            rgn->CombineRgn(rgn, &part, RGN_OR);
        }
        r->SetPenColorFlag(c.background);
        r->FillRegion();
        EXPECT_EQ(PixelText(*r->GetImage()), c.picture);
        EXPECT_TRUE(r->IsModified());
        EXPECT_EQ(r->GetImage()->dataModel().dataModelType(), Atil::DataModelAttributes::kBitonalModel);
    }
}

// Pure white alone sets the flag; 0xFFFFFE, one step off, counts as black, and so does red. The
// setters of the flag and the width return the value they replace, so the checks at the end depend
// on their order.
TEST_F(RasterDrawing, ThePenFlagIsOneExactlyForWhite) {
    auto r = Wrap(AddImage(2, 2, 200, nullptr));
    EXPECT_EQ(r->GetPenColorFlag(), 0);
    EXPECT_EQ(r->GetPenWidth(), 1);
    // Red stands last and leaves the flag at 0, which the first SetPenColorFlag check below
    // expects to get back.
    const std::pair<COLORREF, BYTE> colours[] = {{0xFFFFFF, 1}, {0xFFFFFE, 0}, {0, 0}, {RGB(255, 0, 0), 0}};
    for (const auto& [colour, flag] : colours) {
        r->SetPenColor(colour);
        EXPECT_EQ(r->GetPenColorFlag(), flag) << std::hex << colour;
    }
    EXPECT_EQ(r->SetPenColorFlag(TRUE), 0);
    EXPECT_EQ(r->SetPenColorFlag(FALSE), 1);
    EXPECT_EQ(CAcraster::PenFlagToColor(TRUE), 0xFFFFFFu);
    EXPECT_EQ(CAcraster::PenFlagToColor(FALSE), 0u);
    EXPECT_EQ(r->SetPenWidth(4), 1);
    EXPECT_EQ(r->SetPenWidth(2), 4);
}

// HasSelection is false when the region is one rectangle equal to the image, however it was put
// together. Comparing the bounding box alone would not do: the two opposite corner pixels have the
// whole image as their box, yet they select 2 pixels of 24.
TEST_F(RasterDrawing, ASelectionIsOnlyWhatIsLessOrOtherThanTheWholeImageAsOneRectangle) {
    auto r = Wrap(AddImage(6, 4, 200, nullptr));
    struct Case {
        const char* name;
        std::vector<RECT> rects;
        BOOL selection;
    };
    const Case cases[] = {
        {"the whole image", {{0, 0, 6, 4}}, FALSE},
        {"two halves making it up (the region holds them as one)", {{0, 0, 3, 4}, {3, 0, 6, 4}}, FALSE},
        {"two bands making it up", {{0, 0, 6, 2}, {0, 2, 6, 4}}, FALSE},
        {"an L and a rectangle making it up", {{0, 0, 6, 1}, {0, 1, 2, 4}, {2, 1, 6, 4}}, FALSE},
        {"a part", {{1, 1, 3, 3}}, TRUE},
        {"two rectangles covering its box, at opposite corners", {{0, 0, 1, 1}, {5, 3, 6, 4}}, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRgn* rgn = r->GetSelection();
        rgn->SetRectRgn(0, 0, 0, 0);
        for (const RECT& x : c.rects) {
            CRgn part;
            part.CreateRectRgnIndirect(&x);
            rgn->CombineRgn(rgn, &part, RGN_OR);
        }
        EXPECT_EQ(r->HasSelection(), c.selection);
    }
    // Overlapping rectangles that make up the image are the image's one rectangle again.
    CRgn* rgn = r->GetSelection();
    // The first two overlap in the middle and leave only the top right and bottom left corners
    // open, which the last two fill.
    const RECT parts[] = {{0, 0, 4, 3}, {2, 1, 6, 4}, {4, 0, 6, 1}, {0, 3, 2, 4}};
    rgn->SetRectRgn(0, 0, 0, 0);
    for (const RECT& x : parts) {
        CRgn part;
        part.CreateRectRgnIndirect(&x);
        rgn->CombineRgn(rgn, &part, RGN_OR);
    }
    EXPECT_EQ(r->GetSelectionBox(), CRect(0, 0, 6, 4));
    EXPECT_FALSE(r->HasSelection());
    // Three quarters spanning the image.
    CRgn quarter;
    // Taking out columns 0 and 1 of rows 2 and 3 leaves the box as it was: rows 0 and 1 still
    // reach the left edge, and columns 2 to 5 still reach the bottom.
    quarter.CreateRectRgn(0, 2, 2, 4);
    rgn->CombineRgn(rgn, &quarter, RGN_DIFF);
    EXPECT_EQ(r->GetSelectionBox(), CRect(0, 0, 6, 4));
    EXPECT_TRUE(r->HasSelection());
    r->SelectAll();
    EXPECT_FALSE(r->HasSelection());
}

// The picture has no symmetry, so a mirror cannot pass for a turn or a turn for its opposite. A
// single quarter turn swaps the sides, 3 x 2 to 2 x 3, and the definition takes the new size at
// the commit. The four turns alternate plus and minus, so they cancel in pairs.
TEST_F(RasterDrawing, MirrorsAndQuarterTurnsOfAThreeByTwoImage) {
    // #..
    // ##.
    const Ink ink = [](int x, int y) { return x == 0 || (x == 1 && y == 1); };
    struct Case {
        const char* name;
        std::function<void(CAcraster&)> edit;
        const char* picture;
        CSize drawn;  // the definition's size after the commit
    };
    const Case cases[] = {
        {"FlipH: top and bottom exchanged", [](CAcraster& r) { r.FlipH(); }, "##.\n#..\n", {3, 2}},
        {"FlipV: left and right exchanged", [](CAcraster& r) { r.FlipV(); }, "..#\n.##\n", {3, 2}},
        {"a quarter turn plus (clockwise)", [](CAcraster& r) { r.Rotate90(TRUE); }, "##\n#.\n..\n", {2, 3}},
        {"a quarter turn minus", [](CAcraster& r) { r.Rotate90(FALSE); }, "..\n.#\n##\n", {2, 3}},
        {"a half turn", [](CAcraster& r) { r.Rotate90(TRUE), r.Rotate90(TRUE); }, ".##\n..#\n", {3, 2}},
        {"four quarter turns", [](CAcraster& r) { for (int i = 0; i < 4; ++i) r.Rotate90(i % 2 == 0); },
         "#..\n##.\n", {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AcDbObjectId id = AddImage(3, 2, 200, ink);
        auto r = Wrap(id);
        c.edit(*r);
        EXPECT_TRUE(r->IsModified());
        EXPECT_EQ(PixelText(*r->GetImage()), c.picture);
        EXPECT_EQ(DrawnPixels(id), "#..\n##.\n");  // nothing reaches the drawing before the commit
        r->ReplaceImage(TRUE);
        EXPECT_EQ(DrawnPixels(id), c.picture);
        EXPECT_EQ(r->GetImageSize(), c.drawn);
        EXPECT_FALSE(r->HasSelection());
        EXPECT_FALSE(r->IsModified());
    }
}

// Resize applies the smaller of the two ratios asked for to both sides. From 1000 x 500, asking
// for 400 x 400 gives min(0.4, 0.8), so 400 x 200; asking for 300 x 90 gives min(0.3, 0.18), so
// 180 x 90.
TEST_F(RasterDrawing, AResizeKeepsTheAspectAndADpiChangeKeepsTheDrawingSize) {
    struct Case {
        int asked[2];
        int dpi;
        CSize result;
    };
    const Case cases[] = {
        {{400, 400}, 200, {400, 200}},
        {{1000, 500}, 200, {1000, 500}},
        {{2000, 500}, 200, {1000, 500}},  // the height rules: the same size
        {{300, 90}, 200, {180, 90}},
        {{400, 400}, 80, {400, 200}},  // 200 dpi to 80: 2.5 times fewer pixels, the same drawing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.asked[0] << " x " << c.asked[1] << " at " << c.dpi);
        // 0.127 drawing units a pixel is 25.4 / 200, so the image lies in the drawing at its true
        // size in millimetres.
        const AcDbObjectId id = AddImage(1000, 500, 200, [](int x, int y) { return x < 500 && y < 250; }, 1,
                                         {10, 20, 0}, 0.127);
        auto r = Wrap(id);
        ASSERT_EQ(r->GetDpi(), 200);
        double u0 = 0, v0 = 0;
        const AcGePoint3d origin0 = r->GetOrientation(u0, v0);
        r->Resize(c.dpi, c.asked[0], c.asked[1]);
        EXPECT_EQ(CSize(r->GetImage()->size().width, r->GetImage()->size().height), c.result);
        EXPECT_EQ(r->GetDpi(), c.dpi);
        // With FALSE the commit changes the drawing but queues no save; with TRUE it queues one,
        // as the view test further down counts.
        r->ReplaceImage(FALSE);
        EXPECT_EQ(r->GetImageSize(), c.result);
        EXPECT_EQ(SaveCount(), 0);
        double u = 0, v = 0;
        const AcGePoint3d origin = r->GetOrientation(u, v);
        // At an unchanged dpi the drawing size follows the pixels: 400 of 1000 gives 0.4. At 80
        // dpi it stays, since 1000 / 200 and 400 / 80 are both 5 inches.
        const double scale = c.dpi == 200 ? double(c.result.cx) / 1000 : 1.0;
        EXPECT_NEAR(u, u0 * scale, 1e-9);
        EXPECT_NEAR(v, v0 * scale, 1e-9);
        EXPECT_NEAR(origin.x, origin0.x, 1e-9);
        EXPECT_NEAR(origin.y, origin0.y, 1e-9);
        // The ink keeps its place: the upper-left quarter.
        const std::string px = PixelText(*r->GetImage());
        // A row of the text ends in a newline, hence the extra one. The first index below is pixel
        // (2, 2), inside the inked quarter; the second lies just inside the lower right corner,
        // which is white.
        const size_t line = size_t(c.result.cx) + 1;
        EXPECT_EQ(px[line * 2 + 2], '#');
        EXPECT_EQ(px[line * size_t(c.result.cy - 2) + size_t(c.result.cx - 3)], '.');
    }
}

// With the axes turned, pixel (0, 0) lies at origin + v = (-40, 0) and pixel (100, 50) at origin +
// u = (10, 100). Halving the dpi gives 50 x 25 pixels, whose corners must fall on the same two
// points.
TEST_F(RasterDrawing, ADpiChangeKeepsTheDrawingSizeOfATurnedRasterToo) {
    // 100 x 50 pixels at 200 dpi turned a quarter: u up, v to the left.
    const AcDbObjectId id = AddImage(100, 50, 200, nullptr);
    // The entity is edited under the document's lock and closed again before Wrap, because the
    // wrapper opens it itself.
    acDocManager->lockDocument(doc);
    AcDbRasterImage* img = nullptr;
    ASSERT_EQ(acdbOpenObject(img, id, AcDb::kForWrite), Acad::eOk);
    ASSERT_TRUE(img->setOrientation({10, 0, 0}, {0, 100, 0}, {-50, 0, 0}));
    img->close();
    acDocManager->unlockDocument(doc);
    auto r = Wrap(id);
    AcGePoint3d before[2] = {r->PixelToWorld(0, 0), r->PixelToWorld(100, 50)};
    r->Resize(100, 50, 50);
    r->ReplaceImage(FALSE);
    ASSERT_EQ(r->GetImageSize(), CSize(50, 25));
    AcGePoint3d after[2] = {r->PixelToWorld(0, 0), r->PixelToWorld(50, 25)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << i;
        EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << i;
    }
}

// tiffinfo's report of a file.
std::string TiffInfo(const std::string& path) {
    std::string out;
    // The tags are read by an outside program and not by the library that wrote them, so the tests
    // that call this need tiffinfo on the machine.
    RunProgram("tiffinfo '" + path + "'", out);
    return out;
}

TEST_F(RasterDrawing, TheCopyIsWrittenAsTiffWithItsDpiGroupFourForOneBitAndLzwForMore) {
    struct Case {
        int bits, dpi;
        const char* depth;
        const char* compression;
        const char* resolution;
    };
    const Case cases[] = {
        {1, 200, "Bits/Sample: 1", "Compression Scheme: CCITT Group 4", "Resolution: 200, 200 pixels/inch"},
        {1, 0, "Bits/Sample: 1", "Compression Scheme: CCITT Group 4", "Resolution: 300, 300 pixels/inch"},  // none given: 300
        {8, 150, "Bits/Sample: 8", "Compression Scheme: LZW", "Resolution: 150, 150 pixels/inch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        auto r = Wrap(AddImage(40, 20, c.dpi, [](int x, int y) { return x == y; }, c.bits));
        // The dot lies off the drawn diagonal, so the comparison below would fail if the file held
        // the drawing's pixels instead of the edited copy's.
        r->PaintDot(30, 5);
        // An older file is put at this path first, so the export has to replace it.
        const std::string out = PluginScratch() + "/export.tif";
        { std::ofstream(out) << "an older file"; }
        ASSERT_TRUE(r->ExportTiff(out.c_str()));
        const std::string info = TiffInfo(out);
        EXPECT_NE(info.find("Image Width: 40 Image Length: 20"), std::string::npos) << info;
        EXPECT_NE(info.find(c.depth), std::string::npos) << info;
        EXPECT_NE(info.find(c.compression), std::string::npos) << info;
        EXPECT_NE(info.find(c.resolution), std::string::npos) << info;
        // Read back: the copy's pixels, the dot too.
        ImgPageList pages;
        ASSERT_EQ(ImgLoadFile(out.c_str(), pages), IMG_SUCCESS);
        ASSERT_EQ(pages.Count(), 1);
        // The page is moved into the image, so it must not be read through the list after this.
        std::unique_ptr<Atil::Image> back = Atil::Image::fromPage(std::move(*pages.Take(0)));
        EXPECT_EQ(PixelText(*back), PixelText(*r->GetImage()));
    }
    auto r = Wrap(AddImage(4, 4, 200, nullptr));
    // A failed write comes back as FALSE, both for a folder that does not exist and for an empty
    // path.
    EXPECT_FALSE(r->ExportTiff((PluginScratch() + "/no such folder/x.tif").c_str()));
    EXPECT_FALSE(r->ExportTiff(""));
}

// The exported file goes to the main program, which inverts it in place, and the result is
// compared with the copy still held by the wrapper. The environment and the server path have to be
// set before the request is sent.
TEST_F(RasterDrawing, TheMainProgramReadsTheExportedOneBitCopy) {
    // The program runs headless with a private runtime folder.
    const std::string runtime = PluginScratch() + "/runtime";
    fs::create_directories(runtime);
    // The XDG rules want the runtime folder open to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("DISPLAY");
    SetRequestServerPath((std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/MVV6").c_str());
    auto r = Wrap(AddImage(64, 32, 300, [](int x, int y) { return x < 20 && y < 10; }));
    r->SetPenWidth(3);
    r->PaintDot(40, 20);
    const std::string out = PluginScratch() + "/exchange.tif";
    ASSERT_TRUE(r->ExportTiff(out.c_str()));
    CRasterRequest invert(CRasterRequest::Invert);
    invert.m_strRaster = out.c_str();
    ASSERT_TRUE(SendRasterRequest(invert));
    ImgPageList pages;
    ASSERT_EQ(ImgLoadFile(out.c_str(), pages), IMG_SUCCESS);
    std::unique_ptr<Atil::Image> back = Atil::Image::fromPage(std::move(*pages.Take(0)));
    // The expected picture is the wrapper's copy with the two signs exchanged; newlines are
    // neither and stay as they are.
    std::string inverted = PixelText(*r->GetImage());
    for (char& ch : inverted) ch = ch == '#' ? '.' : ch == '.' ? '#' : ch;
    EXPECT_EQ(PixelText(*back), inverted);
    // Inverting rewrites the file, and its resolution has to survive that.
    const std::string info = TiffInfo(out);
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
}

TEST_F(RasterDrawing, TheCommitShowsTheNewPixelsInTheViewAndQueuesOneSavePerDefinition) {
    const AcDbObjectId id = AddImage(20, 10, 200, nullptr, 1, {0, 0, 0}, 1);
    session.SetScreenSize(200, 100);
    session.SetView({10, 5, 0}, 10);  // the image fills the view: 10 view pixels a raster pixel
    auto r = Wrap(id);
    r->SetPenWidth(4);
    r->PaintDot(5, 5);  // pixels 3..6 of rows 3..6
    const std::string shot = PluginScratch() + "/shot.png";
    std::string error;
    // Loads the picture afresh on each call, so it sees the latest SaveViewPng. A picture that did
    // not load counts as white; ink means all three channels under 128.
    auto inkAt = [&](int x, int y) {
        ImgPageList pages;
        EXPECT_EQ(ImgLoadFile(shot.c_str(), pages), IMG_SUCCESS);
        COLORREF c = pages.Count() ? pages.Get(0)->GetPixelColor(x, y) : 0xFFFFFF;
        return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
    };
    ASSERT_TRUE(session.SaveViewPng(shot, error)) << error;
    // The dot spans raster pixels 3 to 6, so view pixels 30 to 69 both ways. (45, 45) lies within
    // it, but nothing has been committed yet.
    EXPECT_FALSE(inkAt(45, 45));
    r->ReplaceImage(TRUE);
    ASSERT_TRUE(session.SaveViewPng(shot, error)) << error;
    EXPECT_TRUE(inkAt(45, 45));
    EXPECT_TRUE(inkAt(35, 65));
    // View column 75 falls in raster column 7, the first one past the dot.
    EXPECT_FALSE(inkAt(75, 45));
    EXPECT_FALSE(inkAt(150, 80));
    EXPECT_EQ(SaveCount(), 1);
    // A further edit and commit of the same definition must find its save already queued and add
    // none. The wrapper stays open with its copy, so editing can go on after a commit.
    r->PaintDot(15, 5);
    r->ReplaceImage(TRUE);
    EXPECT_EQ(SaveCount(), 1);
    EXPECT_EQ(r->OpenCount(), 1);
    EXPECT_NE(r->GetImage(), nullptr);
    auto* def = dynamic_cast<AcDbRasterImageDef*>(Db()->peek(DefOf(id)));
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->imageModified());
    // A second raster of its own file has its own save.
    auto other = Wrap(AddImage(4, 4, 200, nullptr));
    other->PaintDot(1, 1);
    other->ReplaceImage(TRUE);
    EXPECT_EQ(SaveCount(), 2);
}

// Opens are counted, and the copy stays at hand until the count is back at 0. Suspend lets go of
// the drawing's objects but keeps the copy, until Suspend(FALSE) takes them up again. At its end
// the wrapper unloads the image if it was the one that loaded it.
TEST_F(RasterDrawing, OpensNestAndAWrapperUnloadsAgainWhatItLoadedUnlessKeptLoaded) {
    // The last argument leaves the definition unloaded, so that the wrapper is the one that loads
    // it.
    const AcDbObjectId unloaded = AddImage(4, 2, 200, nullptr, 1, {0, 0, 0}, 1, false);
    ASSERT_FALSE(Loaded(unloaded));
    {
        // The block ends the wrapper's life, so the check after it sees what the destructor leaves
        // behind.
        auto r = Wrap(unloaded);
        EXPECT_TRUE(Loaded(unloaded));
        ASSERT_NE(r->GetImage(), nullptr);
        EXPECT_TRUE(r->Open());
        EXPECT_EQ(r->OpenCount(), 2);
        r->Close();
        EXPECT_NE(r->GetImage(), nullptr);
        r->Close();
        EXPECT_EQ(r->OpenCount(), 0);
        EXPECT_EQ(r->GetImage(), nullptr);
        // Closed, the objects are free for others.
        AcDbRasterImage* img = nullptr;
        acDocManager->lockDocument(doc);
        // Opening for write fails while another holder has the entity open, so success shows that
        // the wrapper has let go.
        ASSERT_EQ(acdbOpenObject(img, unloaded, AcDb::kForWrite), Acad::eOk);
        img->close();
        acDocManager->unlockDocument(doc);
        EXPECT_TRUE(r->Open(FALSE));
        EXPECT_EQ(r->OpenCount(), 1);
        r->Suspend(TRUE);
        // The application object counts suspensions too, and that count must return to 0 when this
        // one is lifted.
        EXPECT_EQ(g_pArxApp->m_nSuspended, 1);
        EXPECT_NE(r->GetImage(), nullptr);
        acDocManager->lockDocument(doc);
        ASSERT_EQ(acdbOpenObject(img, unloaded, AcDb::kForWrite), Acad::eOk);  // suspended: closed
        img->close();
        acDocManager->unlockDocument(doc);
        r->Suspend(FALSE);
        EXPECT_EQ(g_pArxApp->m_nSuspended, 0);
        EXPECT_NE(r->GetEntity(), nullptr);
    }
    EXPECT_FALSE(Loaded(unloaded));
    {
        auto r = Wrap(unloaded);
        // Cancels the unloading at the wrapper's end; the open count does not change.
        r->KeepLoaded();
        EXPECT_EQ(r->OpenCount(), 1);
        EXPECT_NE(r->GetDefinition(), nullptr);
    }
    EXPECT_TRUE(Loaded(unloaded));
    // One the drawing had loaded stays loaded.
    const AcDbObjectId loaded = AddImage(4, 2, 200, nullptr);
    // The reset destroys the wrapper at once. The image was loaded before it came, so it has
    // nothing to undo.
    Wrap(loaded).reset();
    EXPECT_TRUE(Loaded(loaded));
}

// CCurentRaster holds the application's current raster open for its own scope: the count is 1
// inside and 0 afterwards. Once the entity has been erased it tests false, and the application's
// pointer becomes null.
TEST_F(RasterDrawing, AWrapperOfAGoneEntityIsDroppedAsCurrentRaster) {
    const AcDbObjectId id = AddImage(4, 2, 200, nullptr);
    // The application keeps a plain pointer, so the wrapper is released to it. The Close that
    // follows brings the count to 0, from where CCurentRaster opens it.
    g_pArxApp->m_pRaster = Wrap(id).release();
    g_pArxApp->m_pRaster->Close();
    {
        CCurentRaster current;
        ASSERT_TRUE(current);
        EXPECT_EQ(current->OpenCount(), 1);
    }
    EXPECT_EQ(g_pArxApp->m_pRaster->OpenCount(), 0);
    acDocManager->lockDocument(doc);
    AcDbRasterImage* img = nullptr;
    ASSERT_EQ(acdbOpenObject(img, id, AcDb::kForWrite), Acad::eOk);
    img->erase();
    img->close();
    acDocManager->unlockDocument(doc);
    {
        CCurentRaster current;
        EXPECT_FALSE(current);
    }
    EXPECT_EQ(g_pArxApp->m_pRaster, nullptr);
    // A wrapper of no entity is unopened and fit only to be deleted.
    ads_name none{0, 0};
    // Open returns TRUE even for this wrapper, so its result proves nothing; the count of -1 is
    // what tells that there is no entity.
    CAcraster bad(none);
    EXPECT_EQ(bad.OpenCount(), -1);
    EXPECT_EQ(bad.GetImage(), nullptr);
    EXPECT_TRUE(bad.Open());
    EXPECT_EQ(bad.OpenCount(), -1);
}

// Pixel rows run down while world y runs up, so pixel (px, py) has its upper-left corner at (10 +
// 2 px, 28 - 2 py): (3, 1) gives (16, 26). (8, 4) is one past the last pixel and stands for the
// image's lower right corner.
TEST_F(RasterDrawing, PixelsWorldAndScreenMeetAtThePixelCorners) {
    // 8 x 4 pixels of 2 drawing units from (10, 20): the upper-left corner at (10, 28).
    const AcDbObjectId id = AddImage(8, 4, 0, nullptr, 1, {10, 20, 0}, 2);
    auto r = Wrap(id);
    const struct {
        int px, py;
        double wx, wy;
    } corners[] = {{0, 0, 10, 28}, {8, 4, 26, 20}, {8, 0, 26, 28}, {3, 1, 16, 26}};
    for (const auto& c : corners) {
        AcGePoint3d w = r->PixelToWorld(c.px, c.py);
        EXPECT_NEAR(w.x, c.wx, 1e-9) << c.px << "," << c.py;
        EXPECT_NEAR(w.y, c.wy, 1e-9) << c.px << "," << c.py;
        EXPECT_EQ(r->WorldToPixel(w), CPoint(c.px, c.py));
    }
    // A point gives the pixel it lies in.
    EXPECT_EQ(r->WorldToPixel({11.9, 27.9, 0}), CPoint(0, 0));
    // Positions are cut to whole pixels, not rounded: 2.1 units from the left and from the top is
    // 1.05 pixels, so (1, 1), while the 1.9 units above are 0.95 and stay in column 0.
    EXPECT_EQ(r->WorldToPixel({12.1, 25.9, 0}), CPoint(1, 1));
    EXPECT_EQ(r->WorldToPixel({25.9, 20.1, 0}), CPoint(7, 3));
    // The view: 100 x 50 pixels showing 20 units from the centre (20, 24): 2.5 pixels a unit.
    session.SetScreenSize(100, 50);
    session.SetView({20, 24, 0}, 20);
    // World (10, 28) is 10 units left of the view's centre and 4 above it. The centre sits at (50,
    // 25), so the corner is at 50 - 25 = 25 and 25 - 10 = 15.
    EXPECT_EQ(r->PixelToScreen(0, 0), CPoint(25, 15));
    EXPECT_EQ(r->PixelToScreen(8, 4), CPoint(65, 35));
    EXPECT_EQ(r->ScreenToPixel(65, 35), CPoint(8, 4));
    EXPECT_EQ(r->GetScreenRect(), CRect(25, 15, 65, 35));
    double u = 0, v = 0;
    const AcGePoint3d origin = r->GetOrientation(u, v);
    EXPECT_EQ(origin, AcGePoint3d(10, 20, 0));
    EXPECT_NEAR(u, 16, 1e-9);
    EXPECT_NEAR(v, 8, 1e-9);
    // The selection on the view: its rectangles, an empty one widened to a pixel, one off screen left out.
    r->GetSelection()->SetRectRgn(0, 0, 2, 2);
    CRgn off;
    off.CreateRectRgn(6, 3, 8, 4);
    r->GetSelection()->CombineRgn(r->GetSelection(), &off, RGN_OR);
    CRgn screenRgn;
    // The two rectangles become (25, 15)..(35, 25) and (55, 30)..(65, 35), so their common box is
    // the whole image on the view.
    EXPECT_EQ(r->BuildScreenRegion(screenRgn), 2);
    CRect box;
    screenRgn.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(25, 15, 65, 35));
    session.SetView({0, 24, 0}, 20);  // the image's right part off the view's left
    // The result is still 2 with one rectangle off the view, so it does not tell how many the
    // region holds. The region is rebuilt on each call, or its box would still begin at 25.
    EXPECT_EQ(r->BuildScreenRegion(screenRgn), 2);
    screenRgn.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(75, 15, 85, 25));  // pixels 0..2 at 75..85; 6..8 (x 105..115) are off
}

TEST_F(RasterDrawing, DpiPathColourAndTheDisplayOptions) {
    struct Case {
        int fileDpi, bits;
        int dpi, depth, colours;
    };
    // A file without a resolution counts as 300 dpi.
    const Case cases[] = {{200, 1, 200, 1, 2}, {0, 1, 300, 1, 2}, {72, 8, 72, 8, 0}, {1, 1, 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileDpi);
        const AcDbObjectId id = AddImage(3, 3, c.fileDpi, nullptr, c.bits);
        auto r = Wrap(id);
        EXPECT_EQ(r->GetDpi(), c.dpi);
        EXPECT_EQ(r->GetColorDepth(), c.depth);
        EXPECT_EQ(r->GetColorCount(), c.colours);
        // `files` numbers the rasters made so far, so it names the one AddImage has just written.
        EXPECT_EQ(r->GetFilePath(), CString((PluginScratch() + "/raster" + std::to_string(files) + ".tif").c_str()));
        EXPECT_EQ(r->GetObjectId(), id);
        ads_name name{0, 0}, given{0, 0};
        r->GetAdsName(name);
        acdbGetAdsName(given, id);
        EXPECT_EQ(name[0], given[0]);
        EXPECT_EQ(name[1], given[1]);
    }
    // Millimetres per pixel to dpi: truncated, at least 1, 300 without a resolution.
    AcDbRasterImageDef def;
    // 25.4 / 199.99 mm is 199.99 dpi, cut to 199. 100 mm a pixel is 0.254 dpi, raised to 1. Zero
    // and negative sizes count as no resolution.
    const std::pair<double, int> mm[] = {{25.4 / 200, 200}, {25.4 / 199.99, 199}, {0, 300}, {-1, 300}, {100, 1}};
    for (const auto& [perPixel, dpi] : mm) {
        def.setResolutionMMPerPixel({perPixel, perPixel});
        EXPECT_EQ(CAcraster::DpiOf(&def), dpi) << perPixel;
    }
    const AcDbObjectId id = AddImage(3, 3, 200, nullptr);
    auto r = Wrap(id);
    EXPECT_TRUE(r->IsShown());
    EXPECT_FALSE(r->IsTransparent());
    r->SetTransparent(TRUE);
    r->SetShown(FALSE);
    r->Close();
    // The options are read from the entity itself, which shows that the setters reach the drawing
    // without a ReplaceImage.
    auto* img = dynamic_cast<AcDbRasterImage*>(Db()->peek(id));
    EXPECT_TRUE(img->isSetDisplayOpt(AcDbRasterImage::kTransparent));
    EXPECT_FALSE(img->isSetDisplayOpt(AcDbRasterImage::kShow));
    // A definition whose file is gone names none.
    const AcDbObjectId lost = AddImage(3, 3, 200, nullptr, 1, {0, 0, 0}, 1, false);
    acDocManager->lockDocument(doc);
    AcDbRasterImageDef* lostDef = nullptr;
    ASSERT_EQ(acdbOpenObject(lostDef, DefOf(lost), AcDb::kForWrite), Acad::eOk);
    fs::remove(lostDef->sourceFileName());
    lostDef->setActiveFileName("");
    lostDef->close();
    acDocManager->unlockDocument(doc);
    // A wrapper can still be made, but it has no copy. What GetFilePath returns here is a message,
    // so a caller must not take it for a path.
    auto gone = Wrap(lost);
    EXPECT_EQ(gone->GetFilePath(), CString("File not found"));
    EXPECT_EQ(gone->GetImage(), nullptr);
    EXPECT_EQ(gone->GetColorCount(), 0);
}

// The messages are delivered by calling the entry point directly. The load message must leave the
// current raster alone; the unload message must drop it and clear the application's pointer.
TEST_F(RasterDrawing, TheCurrentRasterGoesWithItsDrawingsUnload) {
    g_pArxApp->m_pRaster = Wrap(AddImage(4, 2, 200, nullptr)).release();
    g_pArxApp->m_pRaster->Close();
    AcApDocument* other = session.OpenDocument("");
    ArxEntryPoint(AcRx::kLoadDwgMsg, nullptr);
    EXPECT_NE(g_pArxApp->m_pRaster, nullptr);
    ArxEntryPoint(AcRx::kUnloadDwgMsg, nullptr);
    EXPECT_EQ(g_pArxApp->m_pRaster, nullptr);
    session.CloseDocument(other);
    // The test frees this object itself and clears the pointer, so that nothing later reaches a
    // deleted object.
    delete g_pArxApp->m_pCheckDef;
    g_pArxApp->m_pCheckDef = nullptr;
}

// A try leaves the rename pending while the loaded definition holds the original. At the plug-in's
// unload a rename that still cannot be done is given up: the pointer is cleared, the saved file
// stays on disk, and the command history names both paths.
TEST_F(RasterDrawing, ASavedFileWaitsWhileTheOriginalIsHeldAndIsNamedAtUnloadIfStillWaiting) {
    const AcDbObjectId id = AddImage(4, 2, 200, nullptr);  // loaded: its file is held
    auto* def = dynamic_cast<AcDbRasterImageDef*>(Db()->peek(DefOf(id)));
    const std::string original = def->sourceFileName(), saved = PluginScratch() + "/saved.tif";
    WriteRasterTiff(saved, 8, 8, 100, [](int x, int) { return x < 4; });
    // Taken now, because the saved file is gone from its own path once it has replaced the
    // original.
    const auto size = fs::file_size(saved);
    g_pArxApp->m_pPendingRename = new CPendingRename(saved.c_str(), original.c_str());
    ApplyPendingRename();
    ASSERT_NE(g_pArxApp->m_pPendingRename, nullptr);
    EXPECT_TRUE(fs::exists(saved));
    // Another pending one is named with both paths when the plug-in goes.
    ApplyPendingRenameAtUnload();
    EXPECT_EQ(g_pArxApp->m_pPendingRename, nullptr);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(HistoryHas(session, "The saved raster " + saved + " could not replace " + original + "."));
    // Once the original is free the next try replaces it.
    g_pArxApp->m_pPendingRename = new CPendingRename(saved.c_str(), original.c_str());
    acDocManager->lockDocument(doc);
    AcDbRasterImageDef* open = nullptr;
    ASSERT_EQ(acdbOpenObject(open, DefOf(id), AcDb::kForWrite), Acad::eOk);
    // Unloading the definition lets go of the original file, so the next try can replace it.
    open->unload(true);
    open->close();
    acDocManager->unlockDocument(doc);
    ApplyPendingRename();
    EXPECT_EQ(g_pArxApp->m_pPendingRename, nullptr);
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(fs::file_size(original), size);
}

}  // namespace
