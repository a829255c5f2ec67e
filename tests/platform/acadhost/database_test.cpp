// The drawing database's file work: an IMAGE written out as a block of its
// own, saved, read back and inserted into another drawing keeps its display
// options, its definition and reactor and the raster variables' frame; the
// files pass ezdxf's audit; a DWG target writes nothing. Selection sets.
#include "tests/platform/acadhost/acadhosttest.h"

#include "platform/acadhost/acraster.h"
#include "platform/cadkit/cadkit.h"

namespace {

// A drawing with a line and an image of a 4 x 2 TIFF, hidden from view
// options but transparent, its frame off; the image's id.
AcDbObjectId MakeImage(AcDbDatabase& db, const std::string& tif) {
    // Ink fills the first column only. The 4 x 2 size and the 200 dpi come back in the checks on
    // the definition later.
    WriteBitonalTiff(tif, 4, 2, 200, [](int x, int) { return x == 0; });
    AcDbObjectId dictId;
    EXPECT_EQ(AcDbRasterImageDef::createImageDictionary(&db, dictId), Acad::eOk);
    AcDbDictionary* dict = nullptr;
    // Opening for writing outside a command needs the document's lock, which callers take before
    // they call this.
    EXPECT_EQ(acdbOpenObject(dict, dictId, AcDb::kForWrite), Acad::eOk);
    auto* def = new AcDbRasterImageDef();
    def->setSourceFileName(tif.c_str());
    // The file name has to be set first; loading then takes the size and resolution from the TIFF.
    EXPECT_EQ(def->load(), Acad::eOk);
    AcDbObjectId defId;
    EXPECT_EQ(dict->setAt("scan", def, defId), Acad::eOk);
    // Keys are compared without regard to case, so "SCAN" collides with "scan" and the dictionary
    // keeps a single entry.
    EXPECT_EQ(dict->setAt("SCAN", def, defId), Acad::eDuplicateKey);
    def->close();
    dict->close();
    auto* img = new AcDbRasterImage();
    img->setImageDefId(defId);
    AcDbObjectId id;
    EXPECT_EQ(db.appendAcDbEntity(img, id), Acad::eOk);
    // Lower left corner, then the full width and height as vectors. The image covers x from 10 to
    // 18 and y from 20 to 24, which the selection tests rely on for their points.
    EXPECT_TRUE(img->setOrientation({10, 20, 0}, {8, 0, 0}, {0, 4, 0}));
    // Parallel vectors span no area. The call must refuse them and keep the placement just set,
    // since later checks still find 8 and 4.
    EXPECT_FALSE(img->setOrientation({10, 20, 0}, {8, 0, 0}, {16, 0, 0}));  // parallel vectors
    img->setDisplayOpt(AcDbRasterImage::kShow, false);
    img->setDisplayOpt(AcDbRasterImage::kTransparent, true);
    img->close();
    AcDbRasterVariables* vars = nullptr;
    EXPECT_EQ(AcDbRasterVariables::openRasterVariables(vars, AcDb::kForWrite, &db), Acad::eOk);
    vars->setImageFrame(AcDbRasterVariables::kImageFrameOff);
    vars->close();
    OdDbEntity line;
    line.type = OdDbType::Line;
    line.points = {{0, 0, 0}, {5, 5, 0}};
    auto* ent = new AcDbEntity(line);
    AcDbObjectId lineId;
    // The line is the second entity. It shows whether writing out takes along more than was asked
    // for, and gives the selection tests something besides the image.
    db.appendAcDbEntity(ent, lineId);
    ent->close();
    return id;
}

// What survives of the image in a database: options, placement, definition and frame.
void ExpectImageKept(AcDbDatabase& db, const AcGePoint3d& origin, const std::string& what) {
    SCOPED_TRACE(what);
    AcDbObjectIdArray images;
    for (const auto& id : db.entities())
        if (std::string(db.peek(id)->dxfName()) == "IMAGE") images.push_back(id);
    // A fatal failure leaves this helper but not the test that called it, so the following steps
    // of the caller still run.
    ASSERT_EQ(images.size(), 1u);
    AcDbRasterImage* img = nullptr;
    ASSERT_EQ(acdbOpenObject(img, images[0], AcDb::kForRead), Acad::eOk);
    EXPECT_FALSE(img->isSetDisplayOpt(AcDbRasterImage::kShow));
    EXPECT_TRUE(img->isSetDisplayOpt(AcDbRasterImage::kTransparent));
    AcGePoint3d o;
    AcGeVector3d u, v;
    img->getOrientation(o, u, v);
    EXPECT_NEAR(o.x, origin.x, 1e-9);
    EXPECT_NEAR(o.y, origin.y, 1e-9);
    EXPECT_NEAR(u.x, 8, 1e-9);
    EXPECT_NEAR(v.y, 4, 1e-9);
    AcDbRasterImageDef* def = nullptr;
    // Goes through the image's own reference, so a copy whose id still pointed into the source
    // database would show here.
    ASSERT_EQ(acdbOpenObject(def, img->imageDefId(), AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(def->size(), AcGeVector2d(4, 2));
    // 25.4 mm to the inch over 200 dots gives 0.127 mm per pixel.
    EXPECT_NEAR(def->resolutionMMPerPixel().x, 25.4 / 200, 1e-9);
    def->close();
    img->close();
    AcDbDictionary* dict = nullptr;
    ASSERT_EQ(acdbOpenObject(dict, AcDbRasterImageDef::imageDictionary(&db), AcDb::kForRead), Acad::eOk);
    // A single entry shows that copying brought the definition along once and left no second key.
    EXPECT_EQ(dict->numEntries(), 1u);
    dict->close();
    AcDbRasterVariables* vars = nullptr;
    ASSERT_EQ(AcDbRasterVariables::openRasterVariables(vars, AcDb::kForRead, &db), Acad::eOk);
    EXPECT_EQ(vars->imageFrame(), AcDbRasterVariables::kImageFrameOff);
    vars->close();
}

TEST(DrawingFiles, AnImageWrittenOutSavedReadAndInsertedKeepsOptionsDefinitionAndFrame) {
    std::string dir = AcadScratch() + "/files";
    std::filesystem::create_directories(dir);
    CAcadSession s;
    AcApDocument* doc = s.OpenDocument("");
    // The work below happens outside a command, where write opens are refused without this lock.
    acDocManager->lockDocument(doc);
    AcDbDatabase* db = doc->database();
    AcDbObjectId id = MakeImage(*db, dir + "/scan.tif");

    AcDbDatabase* block = nullptr;
    // The base point becomes the origin of the new drawing, so the image's corner moves from (10,
    // 20) to (0, 20).
    ASSERT_EQ(db->wblock(block, {id}, {10, 0, 0}), Acad::eOk);
    // wblock hands over a new database that the caller has to delete; the pointer does so at the
    // end of the test, also after a fatal failure.
    std::unique_ptr<AcDbDatabase> own(block);
    EXPECT_EQ(block->entities().size(), 1u);  // the image only, not the line
    ExpectImageKept(*block, {0, 20, 0}, "written out");
    std::string path = dir + "/MVblock";  // no extension, as the plug-in names its files
    ASSERT_EQ(block->saveAs(path.c_str(), 23), Acad::eOk) << block->lastError();
    std::string text;
    {
        std::ifstream f(path);
        std::ostringstream o;
        o << f.rdbuf();
        text = o.str();
    }
    // The line end belongs to the search text: without it "IMAGEDEF" would also be found inside
    // "IMAGEDEF_REACTOR", and a missing definition would go unnoticed.
    for (const char* kind : {"IMAGEDEF\r\n", "IMAGEDEF_REACTOR\r\n", "RASTERVARIABLES\r\n", "AC1027"})
        EXPECT_NE(text.find(kind), std::string::npos) << kind;
    std::string out;
    // The audit runs on a copy named .dxf, since the saved file has no extension.
    std::filesystem::copy_file(path, path + ".dxf");
    EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + ".dxf'", out), 0) << out;
    EXPECT_NE(out.find("No errors found"), std::string::npos) << out;

    // The first argument asks for no default contents, so what is found afterwards came from the
    // file.
    AcDbDatabase read(false, true);
    ASSERT_EQ(read.readDwgFile(path.c_str()), Acad::eOk) << read.lastError();
    ExpectImageKept(read, {0, 20, 0}, "read back");

    AcApDocument* other = s.OpenDocument("");
    acDocManager->lockDocument(other);
    AcGeMatrix3d shift = AcGeMatrix3d::translation({100, 0, 0});
    ASSERT_EQ(other->database()->insert(shift, &read), Acad::eOk);
    ExpectImageKept(*other->database(), {100, 20, 0}, "inserted");
    // Inserting has to copy: the source keeps its corner at x = 0 while the copy lies at 0 + 100.
    ExpectImageKept(read, {0, 20, 0}, "the inserted source");
    std::string again = dir + "/inserted.dxf";
    ASSERT_EQ(other->database()->saveAs(again.c_str()), Acad::eOk);
    EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + again + "'", out), 0) << out;

    // A DWG target is refused and nothing is written.
    std::string dwg = dir + "/drawing.DWG";
    EXPECT_NE(other->database()->saveAs(dwg.c_str()), Acad::eOk);
    EXPECT_EQ(other->database()->lastError(), "DWG drawings cannot be written by this build. Save as DXF.");
    EXPECT_FALSE(std::filesystem::exists(dwg));
    // The refused save leaves the drawing's name at the last file that was really written.
    EXPECT_EQ(other->database()->fileName(), again);
    // DWG content is refused by its signature.
    std::ofstream(dir + "/fake.dxf") << "AC1024 and more";
    AcDbDatabase fake(false, true);
    // The file is named .dxf, so it is the content that decides, not the extension.
    EXPECT_EQ(fake.readDwgFile((dir + "/fake.dxf").c_str()), Acad::eInvalidDwgVersion);
    EXPECT_EQ(fake.readDwgFile((dir + "/none.dxf").c_str()), Acad::eFileNotFound);
    acDocManager->unlockDocument(other);
    acDocManager->unlockDocument(doc);
}

TEST(SelectionSets, PickByPointWindowOrAllAndEndWithEnterOrEscape) {
    AcadScratch();
    CAcadSession s;
    ListedInput input;
    s.SetInput(&input);
    AcApDocument* doc = s.OpenDocument("");
    acDocManager->lockDocument(doc);
    AcDbObjectId image = MakeImage(*doc->database(), AcadScratch() + "/sel.tif");
    // Given back before selecting, so the selections and the ERASE at the end run without a lock
    // held by the test.
    acDocManager->unlockDocument(doc);
    s.ZoomWindow({0, 0, 0}, {40, 40, 0});
    struct Case {
        std::vector<std::string> typed;  // "ESC" for Escape
        int rc;
        size_t count;
    };
    // The point 12,22 lies inside the image, which covers 10 to 18 by 20 to 24. The window from
    // -1,-1 to 6,6 encloses the line from 0,0 to 5,5 and misses the image. An empty string is
    // Enter, which ends the selection; without it the input runs out and the picks are lost.
    const Case cases[] = {
        {{"12,22", ""}, RTNORM, 1},                        // a point inside the image
        {{"W", "-1,-1", "6,6", ""}, RTNORM, 1},            // the line's window only
        {{"ALL", ""}, RTNORM, 2},
        {{"12,22", "12,22", ""}, RTNORM, 1},               // picked twice, counted once
        {{"30,2", ""}, RTERROR, 0},                        // nothing there, then Enter
        {{"12,22", "ESC"}, RTCAN, 0},
        {{"12,22"}, RTERROR, 0},                           // the input ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.front());
        // Drops lines a former case may have left unread, which would otherwise answer this case's
        // prompts.
        input.lines.clear();
        for (const auto& t : c.typed) t == "ESC" ? input.Escape() : input.Type(t);
        ads_name ss;
        EXPECT_EQ(acedSSGet(nullptr, nullptr, nullptr, nullptr, ss), c.rc);
        // After Escape or an empty result there is no set to measure or free.
        if (c.rc != RTNORM) continue;
        int32_t n = 0;
        EXPECT_EQ(acedSSLength(ss, &n), RTNORM);
        EXPECT_EQ(size_t(n), c.count);
        AcDbObjectIdArray ids;
        acedGetCurrentSelectionSet(ids);
        EXPECT_EQ(ids.size(), c.count);
        EXPECT_EQ(acedSSFree(ss), RTNORM);
        // Freeing ends the set's name, so a second call on it reports an error instead of passing
        // quietly.
        EXPECT_EQ(acedSSFree(ss), RTERROR);
    }
    // "X" with a filter of kinds.
    resbuf* images = acutBuildList(RTDXF0, "IMAGE", RTNONE);
    // A comma lists alternatives, and the kind's case does not matter: this matches the line and
    // the image.
    resbuf* both = acutBuildList(RTDXF0, "line,IMAGE", RTNONE);
    resbuf* none = acutBuildList(RTDXF0, "CIRCLE", RTNONE);
    ads_name ss, e;
    ASSERT_EQ(acedSSGet("X", nullptr, nullptr, images, ss), RTNORM);
    ASSERT_EQ(acedSSName(ss, 0, e), RTNORM);
    AcDbObjectId id;
    acdbGetObjectId(id, e);
    EXPECT_EQ(id, image);
    // Members are numbered from 0, so 1 is already past the end of a set of one.
    EXPECT_EQ(acedSSName(ss, 1, e), RTERROR);
    // ss is filled again by the next call, so the old set is freed while its name is still known.
    acedSSFree(ss);
    ASSERT_EQ(acedSSGet("X", nullptr, nullptr, both, ss), RTNORM);
    int32_t n = 0;
    acedSSLength(ss, &n);
    EXPECT_EQ(n, 2);
    acedSSFree(ss);
    // No match is reported as an error, not as an empty set, so there is nothing to free.
    EXPECT_EQ(acedSSGet("X", nullptr, nullptr, none, ss), RTERROR);
    // The filter lists belong to the caller and stay in use through the selections above, so they
    // are released last.
    for (resbuf* rb : {images, both, none}) acutRelRb(rb);
    // ERASE takes a selection.
    input.lines.clear();
    input.Type("12,22");
    input.Type("");
    s.TypeLine("ERASE");
    // The image is gone and the line remains, so erased entities are not counted here.
    EXPECT_EQ(doc->database()->entities().size(), 1u);
}

}  // namespace
