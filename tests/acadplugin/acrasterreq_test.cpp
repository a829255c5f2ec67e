// The raster wrapper's edits done by the main program: each edit's pixels as
// the drawing's view shows them after the commit, the save filter, the save
// to another file and over the raster's own file, the rasterize request's
// selection, and the save question of an edited raster.
#include "tests/acadplugin/rastertest.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <array>

#include "acadplugin/pendingrename.h"
#include "acadplugin/reactors.h"
#include "acadplugin/request/requestclient.h"
#include "cadexchange/pentable.h"
#include "common/dialogs/filepath.h"
#include "platform/acadhost/aced.h"
#include "platform/mfc/win/winhooks.h"

namespace {

namespace fs = std::filesystem;

// Read in binary, so two results can be compared byte for byte. A file that cannot be opened gives
// an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The quotes keep a path with spaces in one piece. The exit status is dropped, so a failed run
// shows up as text in which the callers' searches find nothing.
std::string TiffInfo(const std::string& path) {
    std::string out;
    RunProgram("tiffinfo '" + path + "'", out);
    return out;
}

// The pixels of a TIFF file as text.
std::string FilePixels(const std::string& path) {
    // Only the first page is read. The text returned on failure holds no row of '#' and '.', so it
    // cannot be mistaken for the pixels of a readable file.
    ImgPageList pages;
    if (ImgLoadFile(path.c_str(), pages) != IMG_SUCCESS || !pages.Count()) return "(unreadable)";
    std::unique_ptr<Atil::Image> image = Atil::Image::fromPage(std::move(*pages.Take(0)));
    return PixelText(*image);
}

// Files in a folder whose names start with prefix.
int FilesStartingWith(const std::string& folder, const std::string& prefix) {
    int n = 0;
    // The count goes up only for a match at position 0: rfind with 0 as its last start position
    // tests for a prefix without searching the rest of the name.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
}

// Walks the application's linked list of rasters that wait for their save question. The list
// belongs to g_pArxApp and not to a wrapper or a drawing, so an entry outlives the wrapper that
// made it.
int SaveCount() {
    int n = 0;
    for (CSaveRaster* s = g_pArxApp->m_pSaveHead; s; s = s->m_pNext) ++n;
    return n;
}

// A grid of text as rows, '#' where ink is.
Ink FromRows(std::vector<std::string> rows) {
    // The rows are captured by value because the returned function is used after the parameter has
    // gone. Cells beyond the end of a row or below the last row count as blank, so short grids are
    // allowed; x and y must not be negative.
    return [rows](int x, int y) { return y < int(rows.size()) && x < int(rows[y].size()) && rows[y][x] == '#'; };
}
// One template serves points and vectors, since both have x, y and z. Each component may differ by
// less than 1e-9, which absorbs rounding in the pixel to world arithmetic.
template <class T>
bool Near(const T& a, const T& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}
// Ends every row with a newline, the last one too, to match the form that ViewPixels and PixelText
// produce. Without the final newline the comparisons would fail on equal pixels.
std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
}

// The main program serving the requests headless, or the fake server.
struct MainProgramDrawing : RasterDrawing {
    std::vector<std::string> boxes;
    // Prepares the environment before any request is sent, because a program started later
    // inherits it. Message boxes are collected in boxes and answered with OK, so an unexpected one
    // shows up in a check and does not wait for a user.
    void SetUp() override {
        RasterDrawing::SetUp();
        const std::string runtime = PluginScratch() + "/runtime";
        fs::create_directories(runtime);
        // A runtime folder must belong to its owner alone. The replace option also drops the group
        // and other bits that create_directories may have left.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("DISPLAY");
        UseMainProgram();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return IDOK;
        });
    }
    // The hooks go first: the message box hook holds this fixture's address, so it must not stay
    // installed once the fixture is destroyed. The fake server's mode is removed so that it does
    // not reach the next test.
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        unsetenv("MV_FAKE_MODE");
        RasterDrawing::TearDown();
    }
    static void UseMainProgram() {
        SetRequestServerPath((std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/MVV6").c_str());
    }
    // The mode travels in the environment, since the server is a separate program. Path and mode
    // both stay in force until they are changed, so a test that switches to the fake server has to
    // call UseMainProgram before it needs real edits again.
    static void UseFakeServer(const char* mode) {
        setenv("MV_FAKE_MODE", mode, 1);
        SetRequestServerPath(MORVALEN_FAKE_SERVER);
    }
    // The drawing's view of an image of w x h pixels at the origin, 10 view
    // pixels a raster pixel, read back at each raster pixel's centre.
    std::string ViewPixels(int w, int h) {
        // A view h units high on a screen of h * 10 pixels gives ten screen pixels a unit, and the
        // centre at (w/2, h/2) puts the image's corner in the screen's corner. Raster pixel (2, 1)
        // is thus read at (25, 15), well away from the edges where neighbours could blend.
        session.SetScreenSize(w * 10, h * 10);
        session.SetView({w / 2.0, h / 2.0, 0}, h);
        const std::string shot = PluginScratch() + "/view.png";
        std::string error;
        if (!session.SaveViewPng(shot, error)) return "(no view: " + error + ")";
        ImgPageList pages;
        if (ImgLoadFile(shot.c_str(), pages) != IMG_SUCCESS || !pages.Count()) return "(no shot)";
        std::string s;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const COLORREF c = pages.Get(0)->GetPixelColor(x * 10 + 5, y * 10 + 5);
                // A pixel counts as ink when all three channels are in the darker half, so slight
                // shading from the drawing does not matter. A strongly coloured pixel counts as
                // blank.
                s += GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128 ? '#' : '.';
            }
            s += '\n';
        }
        return s;
    }
    // Looks at the definition without opening it, so there is nothing to close. The result is null
    // if the object is of another class.
    AcDbRasterImageDef* Def(const AcDbObjectId& id) {
        return dynamic_cast<AcDbRasterImageDef*>(Db()->peek(DefOf(id)));
    }
};

TEST_F(MainProgramDrawing, EachEditOfTheMainProgramShowsInTheViewAfterTheCommit) {
    const std::vector<std::string> speckAndBlob = {
        "............",
        ".#..........",
        "......####..",
        "......####..",
        "......####..",
        "......####..",
        "............",
        "............",
    };
    const std::vector<std::string> smallAndLargeHole = {
        "..............",
        ".###...#######",
        ".#.#...#.....#",
        ".###...#.....#",
        ".......#.....#",
        ".......#.....#",
        ".......#.....#",
        ".......#######",
        "..............",
    };
    // The large hole keeps its inside; only its corners, ink on both
    // diagonal sides, close.
    std::vector<std::string> smallHoleFilled = smallAndLargeHole;
    // Row 2, column 2 is the one-pixel hole in the small ring. The large ring's inside spans
    // columns 8 to 12 and rows 2 to 6, so the next line marks its four corner pixels.
    smallHoleFilled[2][2] = '#';
    smallHoleFilled[2][8] = smallHoleFilled[2][12] = smallHoleFilled[6][8] = smallHoleFilled[6][12] = '#';
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::function<BOOL(CAcraster&)> edit;
        std::vector<std::string> after;
    };
    // Each case gives the grid before the edit, the edit itself and the grid expected in the view.
    // In DespeckleOrFill the first argument chooses despeckling (1) or filling (0), the second is
    // the size, and FALSE leaves the selection out of account.
    const std::vector<Case> cases = {
        {"invert", {"##..", "#...", "...."}, [](CAcraster& r) { return r.Invert(); }, {"..##", ".###", "####"}},
        {"despeckle: the speck under the size goes, the blob stays", speckAndBlob,
         [](CAcraster& r) { return r.DespeckleOrFill(1, 3, FALSE); },
         {"............", "............", "......####..", "......####..", "......####..", "......####..",
          "............", "............"}},
        {"fill: the small hole closes, the large one stays", smallAndLargeHole,
         [](CAcraster& r) { return r.DespeckleOrFill(0, 2, FALSE); }, smallHoleFilled},
        {"a quarter turn of the selection about its centre, the rest kept",
         {"#.......", "........", "........", "..###...", "........", ".......#"},
         [](CAcraster& r) {
             // The region's right and bottom edges are exclusive, so it covers pixels 1 to 5 each
             // way, and the ink at (0, 0) and (7, 5) lies outside and must stay. The bar in row 3,
             // columns 2 to 4, ends in column 2, rows 2 to 4: about the grid point (3, 3) the
             // pixel centre (2.5, 3.5) goes to (2.5, 2.5).
             r.GetSelection()->SetRectRgn(1, 1, 6, 6);
             return r.Rotate(TRUE, FALSE, M_PI / 2, 3, 3);
         },
         {"#.......", "........", "..#.....", "..#.....", "..#.....", ".......#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = int(c.before[0].size()), h = int(c.before.size());
        const AcDbObjectId id = AddImage(w, h, 300, FromRows(c.before));
        auto r = Wrap(id);
        // The edit changes only the wrapper's copy. IsModified is false afterwards because the
        // copy was read back from the file that the main program wrote, while the drawing shows
        // the old pixels until ReplaceImage commits the copy.
        ASSERT_TRUE(c.edit(*r));
        EXPECT_FALSE(r->IsModified());
        EXPECT_EQ(DrawnPixels(id), Joined(c.before)) << "nothing reaches the drawing before the commit";
        r->ReplaceImage(TRUE);
        EXPECT_EQ(ViewPixels(w, h), Joined(c.after));
        EXPECT_FALSE(r->HasSelection());
        // The wrapper goes before the entity is opened for write, so that it no longer holds the
        // entity when it is erased.
        r.reset();
        // The next case's image lies over this one's: this one goes.
        acDocManager->lockDocument(doc);
        AcDbEntity* e = nullptr;
        ASSERT_EQ(acdbOpenObject(e, id, AcDb::kForWrite), Acad::eOk);
        e->erase();
        e->close();
        acDocManager->unlockDocument(doc);
    }
    EXPECT_TRUE(boxes.empty());
}

// Compares the plug-in's own quarter turn with the one done by request on an equal image. The ink
// has no rotational symmetry, so a turn in the wrong direction would give different text.
TEST_F(MainProgramDrawing, AQuarterTurnOfTheCopyEqualsTheMainProgramsTurnAboutTheCentre) {
    const Ink ink = FromRows({"##...", "#....", "#..#.", ".....", "....#"});
    auto mine = Wrap(AddImage(5, 5, 300, ink));
    auto theirs = Wrap(AddImage(5, 5, 300, ink));
    mine->Rotate90(TRUE);
    ASSERT_TRUE(theirs->Rotate(FALSE, FALSE, M_PI / 2, 2, 2));
    EXPECT_EQ(PixelText(*theirs->GetImage()), PixelText(*mine->GetImage()));
    // Guards the comparison above against two images that were both left unturned: the result must
    // differ from the raster's own file, which still holds the original pixels.
    EXPECT_NE(PixelText(*theirs->GetImage()), FilePixels(theirs->GetFilePath().GetString()));
}

TEST_F(MainProgramDrawing, ACropOfTheLowerRightMovesTheOriginToTheCutsLowerLeftCornerAndKeepsTheVectors) {
    const AcDbObjectId id = AddImage(8, 6, 300, FromRows({"#.......", "........", "........", ".....#..", "......#.",
                                                          ".......#"}),
                                     1, {10, 20, 0}, 2);
    auto r = Wrap(id);
    AcGePoint3d origin;
    AcGeVector3d u, v;
    ASSERT_TRUE(r->GetEntity()->getOrientation(origin, u, v));
    // Both points are taken before the crop, because PixelToWorld follows the entity and the image
    // size. Pixel rows count downwards, so y = 6 is the bottom edge of the six-row image and (5,
    // 6) is the cut's lower left corner, where the entity's origin belongs.
    const AcGePoint3d corner = r->PixelToWorld(5, 6), cutTopLeft = r->PixelToWorld(5, 3);
    CRgn cut;
    cut.CreateRectRgn(5, 3, 8, 6);
    // The selection is set to the same rectangle so that the later check can show the crop
    // clearing it. The cut is 8 - 5 = 3 pixels wide and 6 - 3 = 3 high, and the ink at (5, 3), (6,
    // 4) and (7, 5) becomes its diagonal.
    r->GetSelection()->SetRectRgn(5, 3, 8, 6);
    ASSERT_TRUE(r->Crop(&cut));
    EXPECT_EQ(PixelText(*r->GetImage()), "#..\n.#.\n..#\n");
    // Between the crop and the commit the entity already has its new origin but still the old u
    // and v.
    AcGePoint3d newOrigin;
    AcGeVector3d newU, newV;
    ASSERT_TRUE(r->GetEntity()->getOrientation(newOrigin, newU, newV));
    EXPECT_TRUE(Near(newOrigin, corner)) << newOrigin.x << ", " << newOrigin.y;
    EXPECT_TRUE(Near(newU, u));
    EXPECT_TRUE(Near(newV, v));
    EXPECT_FALSE(r->HasSelection());
    // Once committed the cut lies where it lay in the whole image.
    r->ReplaceImage(TRUE);
    EXPECT_EQ(r->GetImageSize(), CSize(3, 3));
    EXPECT_TRUE(Near(r->PixelToWorld(0, 0), cutTopLeft)) << r->PixelToWorld(0, 0).x << ", " << r->PixelToWorld(0, 0).y;
}

// GetSaveFilter works in two ways. With a null code it writes the index of the row that fits the
// file; with a code pointer it reads the index and returns that row's code, which SaveToFile then
// takes. The test goes through both and saves with the result.
TEST_F(MainProgramDrawing, TheSaveFilterNamesTheFilesFormatWhoseCodeSavesACopyElsewhere) {
    auto r = Wrap(AddImage(6, 4, 200, FromRows({"#.....", ".#....", "..#...", "...#.."})));
    // The dot makes the copy differ from the file on disk. The saved pixels can then only have
    // come from the copy, and there is an unsaved change for the IsModified check further down.
    r->SetPenWidth(1);
    r->PaintDot(5, 0);
    int index = -1;
    const CString filter = r->GetSaveFilter(&index, nullptr);
    ASSERT_FALSE(filter.IsEmpty());
    ASSERT_GE(index, 0);
    const std::vector<AFX_FILTER> rows = AfxParseFileFilter(filter);
    // The index counts from 0 here and is used directly to pick a row, unlike the file dialog's
    // nFilterIndex, which counts from 1.
    ASSERT_LT(size_t(index), rows.size()) << filter.GetString();
    EXPECT_NE(rows[size_t(index)].patterns.Find("tif"), -1) << filter.GetString();
    int code = 0;
    int asked = index;
    EXPECT_EQ(r->GetSaveFilter(&asked, &code), filter);
    EXPECT_EQ(asked, index) << "the index is only read when the code is asked";
    EXPECT_GT(code, 0);

    // A path longer than the old 259-character limit is used whole.
    const std::string deep = PluginScratch() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    // The length is spread over two folders of 120 characters and a name of 44, because a single
    // path component that long would exceed what common file systems allow.
    fs::create_directories(deep);
    const std::string elsewhere = deep + "/" + std::string(40, 'f') + ".tif";
    ASSERT_GT(elsewhere.size(), 259u);
    const std::string original = r->GetFilePath().GetString(), bytes = Bytes(original);
    ASSERT_TRUE(r->SaveToFile(elsewhere.c_str(), code, nullptr));
    // A save to another path writes the copy there and leaves the raster's own file byte for byte
    // as it was.
    EXPECT_EQ(FilePixels(elsewhere), PixelText(*r->GetImage()));
    EXPECT_NE(TiffInfo(elsewhere).find("Image Width: 6 Image Length: 4"), std::string::npos) << TiffInfo(elsewhere);
    EXPECT_EQ(Bytes(original), bytes);
    EXPECT_TRUE(r->IsModified()) << "the drawing's raster is still unsaved";

    // Without the main program nothing changes but the client's box.
    SetRequestServerPath((PluginScratch() + "/no such program").c_str());
    // Arbitrary start values, so that an output written in spite of the failure would be noticed.
    // The single box also shows that the requests before this one raised none.
    int kept = 7, keptCode = 9;
    EXPECT_TRUE(r->GetSaveFilter(&kept, &keptCode).IsEmpty());
    EXPECT_EQ(kept, 7);
    EXPECT_EQ(keptCode, 9);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("ERROR: ", 0), 0u) << boxes[0];
}

// Runs the same save over the raster's own file under four conditions. In each of them the path
// must exist throughout, the copy must keep its pixels and the file its permissions; only the
// original's content, the box and the pending rename differ.
TEST_F(MainProgramDrawing, ASaveOverTheOwnFileReplacesItOnlyWhenTheNewFileIsWhole) {
    struct Case {
        const char* name;
        const char* server;  // "main", a fake mode, or "none"
        bool otherDrawingHolds;
        bool replaced;       // the original has the copy's pixels after the save
        bool box;            // the client's "ERROR: " box
    };
    const Case cases[] = {
        {"the main program writes it", "main", false, true, false},
        {"the save fails after writing a part", "spoil", false, false, false},
        {"no main program", "none", false, false, true},
        {"another drawing holds the original", "main", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        UseMainProgram();
        const AcDbObjectId id = AddImage(6, 4, 300, FromRows({"#.....", "#.....", "#.....", "#....."}));
        auto r = Wrap(id);
        const std::string original = r->GetFilePath().GetString(), before = Bytes(original);
        // Owner read and write plus group read is set explicitly, so the check after the save can
        // tell whether a replaced file took over the old one's permissions or got default ones.
        fs::permissions(original, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const std::string folder = fs::path(original).parent_path().string(), name = fs::path(original).filename();
        int index = -1;
        // The first call finds the row of the file's own format, the second turns that row into
        // the code. This has to happen while the main program is still the server, since the
        // filter comes from it.
        r->GetSaveFilter(&index, nullptr);
        int code = -1;
        r->GetSaveFilter(&index, &code);
        ASSERT_GT(code, 0);
        r->SetPenWidth(2);
        r->PaintDot(4, 2);
        r->ReplaceImage(FALSE);
        // Taken after the commit, this is the reference for the copy, the drawing, the new file
        // and the file that waits for its rename.
        const std::string edited = PixelText(*r->GetImage());

        AcApDocument* other = nullptr;
        // A definition in a second drawing loads the same file and so holds it. The objects are
        // closed and the lock released before the save, so what stands in the way is the loaded
        // image and not an open object.
        if (c.otherDrawingHolds) {
            other = session.OpenDocument("");
            acDocManager->lockDocument(other);
            AcDbObjectId dictId;
            AcDbRasterImageDef::createImageDictionary(other->database(), dictId);
            AcDbDictionary* dict = nullptr;
            ASSERT_EQ(acdbOpenObject(dict, dictId, AcDb::kForWrite), Acad::eOk);
            auto* def = new AcDbRasterImageDef;
            def->setSourceFileName(original.c_str());
            ASSERT_EQ(def->load(), Acad::eOk);
            AcDbObjectId defId;
            dict->setAt("HOLDER", def, defId);
            def->close();
            dict->close();
            acDocManager->unlockDocument(other);
            session.SetCurrentDocument(doc);
        }
        // The server is switched only now: the filter calls above needed answers from the main
        // program, and just the save itself is meant to fail.
        if (std::string(c.server) == "none") SetRequestServerPath((PluginScratch() + "/no such program").c_str());
        else if (std::string(c.server) != "main") UseFakeServer(c.server);

        std::atomic<bool> saving{true}, missing{false};
        // Polls the path from a second thread for as long as the save runs. Renaming over an
        // existing file leaves no gap, whereas deleting the original first would leave a moment in
        // which the path does not exist. The flags are atomic because both threads use them, and
        // the join comes before the result is read.
        std::thread watch([&] {
            while (saving)
                if (!fs::exists(original)) missing = true;
        });
        const BOOL saved = r->SaveToFile(original.c_str(), code, nullptr);
        saving = false;
        watch.join();
        unsetenv("MV_FAKE_MODE");
        UseMainProgram();

        EXPECT_FALSE(missing) << "the original's path is never missing";
        // A held original still counts as saved: the new file was written whole and only its
        // rename has to wait. The result therefore depends on the server alone.
        EXPECT_EQ(saved, std::string(c.server) == "main" ? TRUE : FALSE);
        EXPECT_EQ(PixelText(*r->GetImage()), edited) << "the copy";
        EXPECT_TRUE(Loaded(id));
        EXPECT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box && !boxes.empty()) {
            EXPECT_EQ(boxes[0].rfind("ERROR: ", 0), 0u) << boxes[0];
        }
        EXPECT_EQ(fs::status(original).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // After a real replacement the file, the drawing and the copy agree, and the definition no
        // longer counts as modified. In the other cases, the held file included, the original's
        // bytes are untouched at this point.
        if (c.replaced) {
            EXPECT_EQ(FilePixels(original), edited);
            EXPECT_EQ(DrawnPixels(id), edited);
            EXPECT_FALSE(Def(id)->imageModified());
        } else {
            EXPECT_EQ(Bytes(original), before);
        }
        if (c.otherDrawingHolds) {
            // The new file waits beside the original until the holder lets go.
            ASSERT_NE(g_pArxApp->m_pPendingRename, nullptr);
            const std::string waiting = g_pArxApp->m_pPendingRename->NewFile().GetString();
            EXPECT_EQ(FilePixels(waiting), edited);
            r->Close();  // between commands, as the frame timer finds it
            // The first attempt finds the file still held by the other drawing, so the entry stays
            // and the original is unchanged. Once that drawing is closed the second attempt
            // succeeds: the entry is gone, the waiting file has taken the original's place, and
            // the drawing has it loaded.
            ApplyPendingRename();
            EXPECT_NE(g_pArxApp->m_pPendingRename, nullptr);
            EXPECT_EQ(Bytes(original), before);
            session.CloseDocument(other);
            session.SetCurrentDocument(doc);
            ApplyPendingRename();
            EXPECT_EQ(g_pArxApp->m_pPendingRename, nullptr);
            EXPECT_EQ(FilePixels(original), edited);
            EXPECT_FALSE(fs::exists(waiting));
            EXPECT_TRUE(Loaded(id)) << "the drawing shows the new file";
            EXPECT_EQ(DrawnPixels(id), edited);
        } else {
            EXPECT_EQ(g_pArxApp->m_pPendingRename, nullptr);
            // New files are written beside the original under its name followed by ".MV". None may
            // remain, whether the save succeeded or failed.
            EXPECT_EQ(FilesStartingWith(folder, name + ".MV"), 0) << "no new file is left";
        }
    }
}

// Answers the prompts from a list (then ends the input), counting them.
class ScriptedInput : public IAcadInputSource {
public:
    explicit ScriptedInput(std::vector<AcadInput> answers) : m_answers(std::move(answers)) {}
    // Counts each prompt, including those after the list has run out. Those get End, so code that
    // keeps asking comes to a stop and does not hang the test.
    AcadInput Next(const std::string&) override {
        ++prompts;
        if (m_next < m_answers.size()) return m_answers[m_next++];
        return {AcadInput::End, {}};
    }
    int prompts = 0;

private:
    std::vector<AcadInput> m_answers;
    // Index of the next answer; it stops at the size of the list.
    size_t m_next = 0;
};

// A DXF of lines (x1 y1 x2 y2 each) written by ezdxf.
std::string LinesDxf(const std::string& name, const std::vector<std::array<double, 4>>& lines) {
    // Builds a small Python script, runs it and returns the path of the DXF. The path stands
    // between single quotes in the script and must not contain one itself.
    std::string script = "import ezdxf\nd = ezdxf.new()\nm = d.modelspace()\n";
    for (const auto& l : lines) {
        char row[160];
        // A %g takes at most 13 characters, so four of them and the fixed text fit the 160 bytes
        // with room to spare.
        std::snprintf(row, sizeof row, "m.add_line((%g, %g), (%g, %g))\n", l[0], l[1], l[2], l[3]);
        script += row;
    }
    const std::string path = PluginScratch() + "/" + name;
    script += "d.saveas('" + path + "')\n";
    const std::string py = PluginScratch() + "/lines.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python reads it.
    std::ofstream(py) << script;
    std::string out;
    EXPECT_EQ(RunProgram("/usr/bin/python3 '" + py + "'", out), 0) << out;
    return path;
}

TEST_F(MainProgramDrawing, RasterizeDrawsTheChosenEntitiesInsideTheSelectionOnly) {
    struct Case {
        const char* name;
        std::array<double, 4> line;
        bool drawn;
    };
    // The horizontal line has extents of no height while the slanted one spans an area. Both lie
    // far from the raster, so the refusal must not depend on the shape of the extents.
    const Case cases[] = {
        {"a line across the raster", {0, 10, 40, 10}, true},
        {"a line beside the raster", {100, 100, 140, 100}, false},
        {"a slanted line beside the raster", {100, 100, 140, 120}, false},
    };
    // Some of the save handling goes through this object, which the test creates and deletes
    // itself. Its m_nNoFlush has to be back at 0 after each rasterizing.
    g_pArxApp->m_pCheckDef = new CCheckDef;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        doc = session.OpenDocument(LinesDxf("lines.dxf", {c.line}));
        ASSERT_NE(doc, nullptr);
        auto r = Wrap(AddImage(40, 20, 300, nullptr));
        r->GetSelection()->SetRectRgn(0, 0, 20, 20);  // the left half
        // A committed raster waits for its save; the entities' own save
        // does not offer it.
        r->ReplaceImage(TRUE);
        ASSERT_EQ(SaveCount(), 1);
        // "ALL" picks the line and the raster, and the empty answer ends the selection. The
        // session gets only a pointer to this local object, so the input is reset to null before
        // the object goes out of scope.
        ScriptedInput input({{AcadInput::Line, "ALL"}, {AcadInput::Line, ""}});
        session.SetInput(&input);
        BOOL presetSelected = FALSE;
        // The callback stands in for the dialog: it receives the preset for "only the selection",
        // hands over a pen table through the reference and returns TRUE to go on. As
        // presetSelected starts as FALSE, the check below also proves that it was called, even for
        // the lines that are refused afterwards.
        const BOOL done = r->Rasterize([&](BOOL onlySelected, std::unique_ptr<CPenTable>& pens) {
            presetSelected = onlySelected;
            pens = std::make_unique<CPenTable>("", 1.0);
            return TRUE;
        });
        session.SetInput(nullptr);
        EXPECT_TRUE(presetSelected);
        EXPECT_EQ(r->OpenCount(), 1) << "the wrapper is closed again";
        // The entry from the commit is still there, so rasterizing neither offered the raster for
        // saving nor queued it a second time.
        EXPECT_EQ(SaveCount(), 1);
        EXPECT_EQ(g_pArxApp->m_pCheckDef->m_nNoFlush, 0);
        const std::string text = PixelText(*r->GetImage());
        if (c.drawn) {
            ASSERT_TRUE(done);
            EXPECT_TRUE(boxes.empty());
            // Ink near row 10 in the left half, none in the right half.
            std::vector<std::string> rows;
            // Cuts the text into rows of 40 characters, each step starting behind the next
            // newline. The loop relies on the newline after the last row: there at becomes
            // text.size() and it ends, after 20 * 41 = 820 characters.
            for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) rows.push_back(text.substr(at, 40));
            ASSERT_EQ(rows.size(), 20u);
            int left = 0, right = 0, away = 0;
            // Each ink pixel goes into one counter. More than two rows from row 10 it counts as
            // away, whatever its column; otherwise column 20, the selection's exclusive right
            // edge, separates left from right.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    if (rows[y][x] == '#') (std::abs(y - 10) > 2 ? away : x < 20 ? left : right)++;
            // A line one pixel wide across the 20 selected columns gives 20 ink pixels, so 18
            // leaves room for two lost at the ends.
            EXPECT_GE(left, 18) << text;
            EXPECT_EQ(right, 0) << text;
            EXPECT_EQ(away, 0) << text;
        } else {
            EXPECT_FALSE(done);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "No raster under the entities");
            EXPECT_EQ(text.find('#'), std::string::npos);
        }
        // The wrapper goes before its drawing is closed. The new empty drawing keeps doc valid for
        // the next case and for the fixture's TearDown.
        r.reset();
        session.CloseDocument(doc);
        doc = session.OpenDocument("");
    }
    delete g_pArxApp->m_pCheckDef;
    g_pArxApp->m_pCheckDef = nullptr;
}

// The fake server writes a log when it gets a request, so a missing log file shows that none was
// sent. The log is deleted before each case, otherwise one case could hide behind another.
TEST_F(MainProgramDrawing, RasterizeEndsWithoutARequestUnlessOtherEntitiesAreSelected) {
    const std::string log = PluginScratch() + "/fake.log";
    setenv("MV_FAKE_LOG", log.c_str(), 1);
    struct Case {
        const char* name;
        std::vector<AcadInput> answers;
        int prompts;
    };
    // The first case needs two prompts, one for "ALL" and one for the empty answer. The raster is
    // the only entity in the drawing, so "ALL" leaves nothing to draw once the raster itself is
    // set aside. The other cases end at the first prompt.
    const Case cases[] = {
        {"only the raster is selected", {{AcadInput::Line, "ALL"}, {AcadInput::Line, ""}}, 2},
        {"the prompt ends with an error", {{AcadInput::End, ""}}, 1},
        {"nothing is picked", {{AcadInput::Line, ""}}, 1},
        {"the prompt is cancelled", {{AcadInput::Cancel, ""}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        auto r = Wrap(AddImage(8, 8, 300, nullptr));
        UseFakeServer("ok");
        ScriptedInput input(c.answers);
        session.SetInput(&input);
        bool asked = false;
        EXPECT_FALSE(r->Rasterize([&](BOOL, std::unique_ptr<CPenTable>& pens) {
            asked = true;
            pens = std::make_unique<CPenTable>("", 1.0);
            return TRUE;
        }));
        session.SetInput(nullptr);
        EXPECT_EQ(input.prompts, c.prompts);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(fs::exists(log)) << "no request was sent";
        EXPECT_EQ(r->OpenCount(), 1);
        EXPECT_FALSE(r->IsSuspended());
        r.reset();
        acDocManager->lockDocument(doc);
        // Clears the drawing, so that "ALL" in a later case could again find no more than that
        // case's own raster.
        for (const AcDbObjectId& id : Db()->entities(false)) {
            AcDbEntity* e = nullptr;
            if (acdbOpenObject(e, id, AcDb::kForWrite) == Acad::eOk) {
                e->erase();
                e->close();
            }
        }
        acDocManager->unlockDocument(doc);
    }
    unsetenv("MV_FAKE_LOG");
    EXPECT_TRUE(boxes.empty());
}

// Crosses three events with both answers. Each must ask exactly once and take the raster off the
// waiting list; Yes leads to the file dialog and a save, No leaves the file's bytes alone.
TEST_F(MainProgramDrawing, AnEditedRasterIsOfferedForSavingWhenItsDrawingClosesSavesOrUnloadsIt) {
    enum Trigger { Close, Save, Unload };
    struct Case {
        const char* name;
        Trigger trigger;
        bool yes;
    };
    const Case cases[] = {
        {"closing, Yes", Close, true}, {"closing, No", Close, false}, {"saving, Yes", Save, true},
        {"saving, No", Save, false},   {"unloading, Yes", Unload, true}, {"unloading, No", Unload, false},
    };
    g_pArxApp->m_pCheckDef = new CCheckDef;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const AcDbObjectId id = AddImage(6, 4, 300, FromRows({"#.....", "#.....", "#.....", "#....."}));
        auto r = Wrap(id);
        const std::string file = r->GetFilePath().GetString(), before = Bytes(file);
        r->SetPenWidth(2);
        r->PaintDot(4, 2);
        r->ReplaceImage(TRUE);
        const std::string edited = PixelText(*r->GetImage());
        // The commit put the raster on the waiting list, and the entry has to survive the wrapper:
        // the events below happen when no wrapper is alive any more.
        r.reset();
        ASSERT_EQ(SaveCount(), 1);

        AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT type) {
            boxes.push_back(text.GetString());
            // The low four bits of the type hold the set of buttons. Only a Yes/No box gets the
            // case's answer, any other box gets OK.
            return (type & 0xF) == MB_YESNO ? (c.yes ? IDYES : IDNO) : IDOK;
        });
        // The dialog opens on the raster's file in its own type; the user
        // keeps the name and picks TIFF PackBits.
        CString shownFile, shownTitle;
        DWORD shownFlags = 0, shownIndex = 0;
        std::string ownType;
        AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            // Any other common dialog is cancelled, which leaves the shown values empty and makes
            // the checks fail.
            if (!f) return IDCANCEL;
            shownFile = f->m_strFileName;
            shownTitle = f->m_ofn.strTitle;
            shownFlags = f->m_ofn.Flags;
            shownIndex = f->m_ofn.nFilterIndex;
            // nFilterIndex counts from 1 and m_filters from 0, hence the - 1 here and the + 1
            // below: the row at position 0 is filter 1. The dialog's own choice is noted before it
            // is replaced.
            if (shownIndex >= 1 && shownIndex <= f->m_filters.size())
                ownType = f->m_filters[shownIndex - 1].name.GetString();
            for (size_t i = 0; i < f->m_filters.size(); ++i)
                if (f->m_filters[i].name.Find("TIFF PackBits, (multi)") == 0) f->m_ofn.nFilterIndex = DWORD(i + 1);
            return IDOK;
        });
        switch (c.trigger) {
        case Close:
            session.CloseDocument(doc);
            doc = session.OpenDocument("");
            break;
        case Save:
            ASSERT_EQ(Db()->saveAs((PluginScratch() + "/drawing.dxf").c_str()), Acad::eOk);
            break;
        case Unload: {
            acDocManager->lockDocument(doc);
            AcDbRasterImageDef* def = nullptr;
            ASSERT_EQ(acdbOpenObject(def, DefOf(id), AcDb::kForWrite), Acad::eOk);
            def->unload(true);
            def->close();
            acDocManager->unlockDocument(doc);
            break;
        }
        }
        AfxSetCommonDialogHook(nullptr);
        EXPECT_EQ(SaveCount(), 0) << "the save is offered once";
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Save changes to " + file + "?");
        EXPECT_EQ(boxes.size(), 1u);
        if (c.yes) {
            EXPECT_EQ(shownFile.GetString(), file);
            EXPECT_EQ(shownTitle, "Save raster as");
            // The mask asks for these four bits and leaves the other flags open.
            EXPECT_EQ(shownFlags & 0x1806u, 0x1806u);
            EXPECT_NE(ownType.find("TIFF"), std::string::npos) << ownType;
            EXPECT_EQ(FilePixels(file), edited);
            // PackBits was picked in the dialog, so finding it in the file shows that the user's
            // choice reached the save.
            EXPECT_NE(TiffInfo(file).find("Compression Scheme: PackBits"), std::string::npos) << TiffInfo(file);
        } else {
            EXPECT_TRUE(shownFile.IsEmpty()) << "no dialog after No";
            EXPECT_EQ(Bytes(file), before);
        }
    }
    delete g_pArxApp->m_pCheckDef;
    g_pArxApp->m_pCheckDef = nullptr;
}

// The fake server logs the values of the request it receives and changes no pixels. That separates
// two questions: what each call sends, and whether it loads the file again afterwards.
TEST_F(MainProgramDrawing, EachRequestCarriesItsValuesAndOnlyTheEditsReadTheFileBack) {
    const std::string log = PluginScratch() + "/fields.log";
    setenv("MV_FAKE_LOG", log.c_str(), 1);
    struct Case {
        const char* name;
        std::function<BOOL(CAcraster&)> send;
        const char* fields;  // code x y transparent angle mode size use-region region-bytes
        bool readBack;
    };
    // The selection is two rectangles: 32 bytes of header and 16 a rectangle.
    const Case cases[] = {
        {"copy: the selection", [](CAcraster& r) { return r.CopyRegion(); }, "8 0 0 0 0.0000 0 0 0 64", false},
        {"paste at a pixel, transparent", [](CAcraster& r) { return r.PasteRaster(3, 1, TRUE); },
         "9 3 1 1 0.0000 0 0 0 0", true},
        {"turn of the selection", [](CAcraster& r) { return r.Rotate(TRUE, TRUE, 0.5, 2, 3); },
         "11 2 3 1 0.5000 0 0 0 64", true},
        {"turn of the whole image", [](CAcraster& r) { return r.Rotate(FALSE, FALSE, -1.25, 1, 1); },
         "11 1 1 0 -1.2500 0 0 0 0", true},
        {"despeckle of the selection", [](CAcraster& r) { return r.DespeckleOrFill(1, 7, TRUE); },
         "12 0 0 0 0.0000 1 7 1 64", true},
        {"fill of the whole image", [](CAcraster& r) { return r.DespeckleOrFill(0, 3, FALSE); },
         "12 0 0 0 0.0000 0 3 0 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        const AcDbObjectId id = AddImage(6, 4, 300, FromRows({"#.....", ".#....", "..#...", "...#.."}));
        auto r = Wrap(id);
        // The uncommitted dot makes the copy modified before the request. Afterwards the flag
        // tells the cases apart: a read-back clears it, while copying a region leaves it set.
        r->PaintDot(5, 0);
        const std::string copy = PixelText(*r->GetImage()), drawn = DrawnPixels(id);
        CRgn second;
        second.CreateRectRgn(3, 2, 6, 4);
        r->GetSelection()->SetRectRgn(0, 0, 2, 2);
        // The two rectangles neither touch nor overlap, so their union remains two rectangles and
        // the region keeps its 64 bytes.
        r->GetSelection()->CombineRgn(r->GetSelection(), &second, RGN_OR);
        UseFakeServer("fields");
        ASSERT_TRUE(c.send(*r));
        UseMainProgram();
        std::string line;
        // Skips whatever else is in the log up to the first line of values. If there is none, the
        // text left in line does not begin with "fields " and the comparison fails.
        for (std::istringstream in(Bytes(log)); std::getline(in, line);)
            if (line.rfind("fields ", 0) == 0) break;
        EXPECT_EQ(line, std::string("fields ") + c.fields);
        EXPECT_EQ(PixelText(*r->GetImage()), copy) << "the server changed nothing";
        EXPECT_EQ(r->IsModified(), c.readBack ? FALSE : TRUE) << "only a read-back copy equals its file";
        EXPECT_EQ(DrawnPixels(id), drawn);
        r.reset();
        acDocManager->lockDocument(doc);
        AcDbEntity* e = nullptr;
        ASSERT_EQ(acdbOpenObject(e, id, AcDb::kForWrite), Acad::eOk);
        e->erase();
        e->close();
        acDocManager->unlockDocument(doc);
    }
    unsetenv("MV_FAKE_LOG");
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
