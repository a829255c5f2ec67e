// Raster images of a drawing written by ezdxf: their definitions' sizes,
// depth and resolution once loaded, the in-memory image a command changes,
// the reactor that hears of a modified image before it goes, and the pixel
// library: orientations, resampling and the TIFF writer.
#include "tests/platform/acadhost/acadhosttest.h"

#include "platform/acadhost/acraster.h"
#include "platform/acadhost/acscript.h"
#include "platform/acadhost/atil.h"
#include "platform/gdi/dc.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The image's rows as text: 'X' ink, '.' background.
std::vector<std::string> Rows(Atil::RowProviderInterface* rows) {
    // Rows takes over the provider, so a caller can pass the result of read() straight in and must
    // neither delete it nor use it afterwards.
    std::unique_ptr<Atil::RowProviderInterface> own(rows);
    std::vector<std::string> out;
    // The extra byte keeps the buffer non-empty even for a row of zero bytes.
    std::vector<Atil::Byte> buf(rows->rowBytes() + 1);
    while (rows->getNextRow(buf.data())) {
        std::string r;
        // Pixels are packed eight to a byte with the leftmost in the highest bit: x = 10 is bit 5
        // of byte 1, since 10 / 8 = 1 and 7 - 10 % 8 = 5. This holds for 1-bit rows only.
        for (int x = 0; x < rows->size().width; ++x) r += (buf[size_t(x / 8)] >> (7 - x % 8)) & 1 ? 'X' : '.';
        out.push_back(r);
    }
    return out;
}

// Two 1-bit TIFFs (300 x 200 at 300 dpi, 3 x 2 at 100 dpi) and the ezdxf
// drawing placing them; the drawing's path.
std::string TwoImageDrawing() {
    // The lambda runs once per process, on the first call. Later calls return the same path, so
    // the tests share these files and must leave them as they are.
    static std::string path = [] {
        std::string dir = AcadScratch() + "/two";
        std::filesystem::create_directories(dir);
        WriteBitonalTiff(dir + "/big.tif", 300, 200, 300, [](int x, int y) { return x < 10 || y < 10; });
        WriteBitonalTiff(dir + "/small.tif", 3, 2, 100, [](int x, int y) { return (y == 0 && x < 2) || (y == 1 && x == 2); });
        std::string py = dir + "/make.py";
        // The big image is placed at its true size in millimetres: 300 pixels at 300 dpi are 25.4
        // and 200 are 16.9333. The small one gets one unit a pixel. The stream is a temporary,
        // closed at the end of the statement, so the script is complete on disk before Python runs
        // it.
        std::ofstream(py) << "import ezdxf, sys\n"
                             "doc = ezdxf.new('R2010')\n"
                             "msp = doc.modelspace()\n"
                             "big = doc.add_image_def(filename='big.tif', size_in_pixel=(300, 200))\n"
                             "msp.add_image(big, insert=(10, 20), size_in_units=(25.4, 16.9333333))\n"
                             "small = doc.add_image_def(filename='small.tif', size_in_pixel=(3, 2))\n"
                             "msp.add_image(small, insert=(100, 0), size_in_units=(3, 2))\n"
                             "doc.saveas(sys.argv[1])\n";
        std::string out;
        // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a lambda that
        // returns a value.
        EXPECT_EQ(RunTool("/usr/bin/python3 '" + py + "' '" + dir + "/two.dxf'", out), 0) << out;
        return dir + "/two.dxf";
    }();
    return path;
}

// Keeps each call as text, such as "small.tif 5x4 loaded": the file, the size of the image handed
// over and whether the definition still counted as loaded at that moment. The last word is what
// shows that the call comes before the image goes.
struct Heard : AcDbRasterImageDefTransReactor {
    std::vector<std::string> calls;
    bool onDeleteImage(const AcDbRasterImageDef* def, const Atil::Image* image) override {
        calls.push_back(std::string(def->sourceFileName()) + " " + std::to_string(image->size().width) + "x" +
                        std::to_string(image->size().height) + (def->isLoaded() ? " loaded" : " gone"));
        return true;
    }
};

// Each test gets its own session with the two-image drawing open and locked. The tests rely on
// images[0] being big.tif and images[1] small.tif, the order in which the drawing places them.
class DrawingImages : public ::testing::Test {
protected:
    void SetUp() override {
        AcadScratch();
        doc = s.OpenDocument(TwoImageDrawing());
        ASSERT_NE(doc, nullptr) << s.History().back();
        // Held until TearDown, so that the tests can open the drawing's objects for write.
        acDocManager->lockDocument(doc);
        ads_name ss;
        // "X" searches the whole drawing without asking the user, and the filter lets only IMAGE
        // entities through. The list is the caller's to free once the selection is made.
        resbuf* filter = acutBuildList(RTDXF0, "IMAGE", RTNONE);
        ASSERT_EQ(acedSSGet("X", nullptr, nullptr, filter, ss), RTNORM);
        acutRelRb(filter);
        int32_t n = 0;
        acedSSLength(ss, &n);
        for (int32_t i = 0; i < n; ++i) {
            ads_name e;
            AcDbObjectId id;
            acedSSName(ss, i, e);
            // Object ids are kept in place of the entity names, because the objects are opened by
            // id later, after the selection set has been freed.
            acdbGetObjectId(id, e);
            images.push_back(id);
        }
        acedSSFree(ss);
        // The tests index images[0] and images[1] without a check of their own, so a wrong count
        // has to stop them here.
        ASSERT_EQ(images.size(), 2u);
    }
    // This also runs when SetUp failed to open the drawing or a test has closed it itself; doc is
    // null then.
    void TearDown() override { acDocManager->unlockDocument(doc); }
    // The definition of image i, open for write.
    AcDbRasterImageDef* Def(size_t i) {
        // The image is opened for read just long enough to get its definition's id. The definition
        // is then handed out open, and the caller has to close it.
        AcDbRasterImage* img = nullptr;
        EXPECT_EQ(acdbOpenObject(img, images[i], AcDb::kForRead), Acad::eOk);
        AcDbObjectId defId = img->imageDefId();
        img->close();
        AcDbRasterImageDef* def = nullptr;
        EXPECT_EQ(acdbOpenObject(def, defId, AcDb::kForWrite), Acad::eOk);
        return def;
    }
    CAcadSession s;
    AcApDocument* doc = nullptr;
    AcDbObjectIdArray images;
};

TEST_F(DrawingImages, LoadWithTheirSizeDepthAndMillimetresPerPixel) {
    struct Case {
        const char* file;
        double w, h, mm;
    };
    // Millimetres per pixel follow from the file's density: 25.4 / 300 is about 0.0847 and 25.4 /
    // 100 is 0.254.
    const Case cases[] = {{"big.tif", 300, 200, 25.4 / 300}, {"small.tif", 3, 2, 25.4 / 100}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].file);
        AcDbRasterImageDef* def = Def(i);
        EXPECT_EQ(std::string(def->sourceFileName()), cases[i].file);
        EXPECT_FALSE(def->isLoaded());
        EXPECT_EQ(def->size(), AcGeVector2d(cases[i].w, cases[i].h));  // from the drawing
        ASSERT_EQ(def->load(), Acad::eOk);
        // The active name may carry a folder, so only its last part is compared.
        EXPECT_EQ(std::filesystem::path(def->activeFileName()).filename(), cases[i].file);
        EXPECT_EQ(def->colorDepth(), 1);
        EXPECT_EQ(def->size(), AcGeVector2d(cases[i].w, cases[i].h));
        EXPECT_NEAR(def->resolutionMMPerPixel().x, cases[i].mm, 1e-9);
        EXPECT_NEAR(def->resolutionMMPerPixel().y, cases[i].mm, 1e-9);
        def->close();
    }
    // The whole-image vectors at the image's size; pixel (0, 0)'s centre half a pixel in from the upper left.
    AcDbRasterImage* img = nullptr;
    ASSERT_EQ(acdbOpenObject(img, images[1], AcDb::kForRead), Acad::eOk);
    AcGePoint3d o;
    AcGeVector3d u, v;
    img->getOrientation(o, u, v);
    EXPECT_EQ(o, AcGePoint3d(100, 0, 0));
    EXPECT_NEAR(u.x, 3, 1e-9);
    EXPECT_NEAR(v.y, 2, 1e-9);
    AcGeMatrix3d m;
    img->getPixelToModelTransform(m);
    // Pixel y runs downwards while model y runs up. The image's upper left corner, pixel (-0.5,
    // -0.5), therefore lands at the insertion point plus the height of 2 units: (100, 2).
    AcGePoint3d corner = m * AcGePoint3d(-0.5, -0.5, 0);
    EXPECT_NEAR(corner.x, 100, 1e-9);
    EXPECT_NEAR(corner.y, 2, 1e-9);
    // Two rows further down, at pixel y = 1.5, is the lower left corner, which is the insertion
    // point itself.
    AcGePoint3d insertion = m * AcGePoint3d(-0.5, 2 - 0.5, 0);
    EXPECT_NEAR(insertion.y, 0, 1e-9);
    AcGePoint3d back = m.inverse() * corner;
    EXPECT_NEAR(back.x, -0.5, 1e-9);
    EXPECT_NEAR(back.y, -0.5, 1e-9);
    img->close();
}

TEST_F(DrawingImages, AnAssignedImageIsCommittedByCloseImageAndHeardOfBeforeItIsUnloaded) {
    Heard heard;
    AcDbRasterImageDef* def = Def(1);
    ASSERT_EQ(def->load(), Acad::eOk);
    def->addReactor(&heard);
    // Not modified: an unload and a load are not heard.
    def->unload();
    ASSERT_EQ(def->load(), Acad::eOk);
    EXPECT_TRUE(heard.calls.empty());
    EXPECT_FALSE(def->imageModified());
    // The copy belongs to the caller. It becomes a 5 x 4 image full of ink, a size unlike the
    // file's 3 x 2, so that the commit below has to change the definition's size as well as its
    // pixels.
    std::unique_ptr<Atil::Image> copy(def->imageCopy());
    Atil::BitonalModel model;
    *copy = Atil::Image(Atil::Size(5, 4), &model, Atil::ImagePixel(1));
    // The pointer from openImage stays the definition's and is not deleted here. The assignment
    // replaces the image behind it, and closeImage ends the change.
    Atil::Image* image = def->openImage();
    ASSERT_NE(image, nullptr);
    *image = *copy;
    def->closeImage();
    EXPECT_TRUE(def->imageModified());
    EXPECT_EQ(def->size(), AcGeVector2d(5, 4));  // the image's size follows its definition
    // A fresh copy shows that the definition itself now holds the new pixels: four rows of five
    // ink.
    std::unique_ptr<Atil::Image> again(def->imageCopy());
    EXPECT_EQ(Rows(again->read(again->size(), {}, Atil::kAsIs)), std::vector<std::string>(4, "XXXXX"));
    // Unlike the first unload, this one finds a modified image: the reactor is called while the 5
    // x 4 image is still there, and afterwards the definition no longer counts as modified.
    def->unload();
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"small.tif 5x4 loaded"}));
    EXPECT_FALSE(def->imageModified());
    // The definition was given the address of a local object, so the reactor is taken off before
    // that object goes out of scope.
    def->removeReactor(&heard);
    def->close();
}

TEST_F(DrawingImages, AModifiedImageIsHeardOfWhenItsDefinitionIsErasedOrItsDrawingCloses) {
    // Nothing removes these two reactors, so both have to outlive the drawing, which is closed
    // before the test ends.
    Heard erased, closed;
    for (size_t i = 0; i < 2; ++i) {
        AcDbRasterImageDef* def = Def(i);
        ASSERT_EQ(def->load(), Acad::eOk);
        def->addReactor(i == 0 ? &erased : &closed);
        // Opening and closing the image marks it as modified even though no pixel changes, and
        // that is enough for the reactor to be called.
        def->openImage();
        def->closeImage();
        // Only the big image's definition is erased. The small one stays loaded and modified until
        // the drawing closes.
        if (i == 0) {
            EXPECT_EQ(def->erase(), Acad::eOk);
        }
        def->close();
    }
    EXPECT_EQ(erased.calls, (std::vector<std::string>{"big.tif 300x200 loaded"}));
    // This one has to be silent so far, so that its single call can come only from CloseDocument.
    EXPECT_TRUE(closed.calls.empty());
    // The lock from SetUp is given back before the drawing closes, and doc is cleared so that
    // TearDown does not touch a closed document.
    acDocManager->unlockDocument(doc);
    s.CloseDocument(doc);
    doc = nullptr;
    EXPECT_EQ(closed.calls, (std::vector<std::string>{"small.tif 3x2 loaded"}));
}

// A shot of the view read back: its pixels as text, 'X' black, '.' white,
// '?' anything else, at the points asked.
std::string ShotAt(const std::string& png, const std::vector<std::pair<int, int>>& points) {
    HBITMAP bmp = ReadBitmapPng(png.c_str());
    // This text matches none of the expected point strings, so a missing picture fails the
    // comparison with a readable message.
    if (!bmp) return "no picture";
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
    std::string out;
    for (const auto& [x, y] : points) {
        COLORREF c = GetPixel(dc, x, y);
        out += c == RGB(0, 0, 0) ? 'X' : c == RGB(255, 255, 255) ? '.' : '?';
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first, then the DC goes, then the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    return out;
}

TEST_F(DrawingImages, TheViewShowsTheImageInMemoryItsFrameWhenUnloadedAndNothingOfItWhenHidden) {
    // The big image (300 x 200, ink in its first 10 columns and rows) one
    // view pixel a pixel: the points a column of ink, a row of ink, the
    // middle, a block pasted at (200, 150) and the left edge.
    s.SetScreenSize(300, 200);
    // Both sides have the same scale, 25.4 / 300 or about 0.0847 units a pixel, so the window
    // fills the 300 x 200 screen exactly and image pixels match view pixels.
    s.ZoomWindow({10, 20, 0}, {35.4, 20 + 25.4 * 200 / 300, 0});
    const std::vector<std::pair<int, int>> points{{5, 100}, {100, 5}, {100, 100}, {210, 160}, {0, 100}};
    const std::string png = AcadScratch() + "/view.png";
    auto shot = [&] {
        // As a script's !shot does it without a display.
        std::filesystem::remove(png);
        // The previous picture has just been removed, so a !shot that writes nothing shows up as
        // "no picture" and cannot pass on an old file.
        CAcadScript run(s, "!shot " + png + "\n");
        EXPECT_TRUE(run.Run()) << run.Error();
        return ShotAt(png, points);
    };
    EXPECT_EQ(shot(), "....X");  // not loaded: its frame
    AcDbRasterImageDef* def = Def(0);
    ASSERT_EQ(def->load(), Acad::eOk);
    // Points one, two and five fall on the inked column or row; the middle and (210, 160) are
    // still white.
    EXPECT_EQ(shot(), "XX..X");
    // A white image with a black block, committed by closeImage.
    Atil::BitonalModel model;
    Atil::Image block(Atil::Size(20, 20), &model, Atil::ImagePixel(1));
    Atil::Image* image = def->openImage();
    ASSERT_NE(image, nullptr);
    *image = Atil::Image(Atil::Size(300, 200), &model, Atil::ImagePixel(0));
    // The block covers x 200 to 219 and y 150 to 169, which takes in the fourth point, (210, 160).
    image->paste(block, Atil::Offset(200, 150));
    def->closeImage();
    def->close();
    // The left edge is white now, so the X at the fifth point of the unloaded image was its frame,
    // which is not drawn over a loaded one.
    EXPECT_EQ(shot(), "...X.");
    AcDbRasterImage* img = nullptr;
    // Showing or hiding belongs to the placed image and not to its definition, so it is the entity
    // that is opened for write.
    ASSERT_EQ(acdbOpenObject(img, images[0], AcDb::kForWrite), Acad::eOk);
    img->setDisplayOpt(AcDbRasterImage::kShow, false);
    img->close();
    EXPECT_EQ(shot(), "....X");  // hidden: its frame only
}

TEST(PixelLibrary, ALoadedDefinitionHoldsItsFileWithAReadLockUntilUnload) {
    std::string path = AcadScratch() + "/locked.tif";
    WriteBitonalTiff(path, 8, 8, 100, [](int, int) { return false; });
    // Asks whether a write lock would be granted, without taking one: F_OFD_GETLK sets the type to
    // F_UNLCK if nothing is in the way and otherwise fills in the conflicting lock. These locks
    // belong to the open file and not to the process, so one held by this same process is seen
    // too.
    auto writeLocked = [&] {
        int fd = ::open(path.c_str(), O_RDWR);
        // The zeros matter: l_pid has to be 0 for the OFD commands, and l_len = 0 reaches to the
        // end of the file.
        struct flock lock {};
        // A read lock conflicts only with a write lock, so asking about F_RDLCK would miss the one
        // load() takes.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_OFD_GETLK, &lock);
        ::close(fd);
        return lock.l_type != F_UNLCK;
    };
    AcDbRasterImageDef def;
    def.setSourceFileName(path.c_str());
    EXPECT_FALSE(writeLocked());
    ASSERT_EQ(def.load(), Acad::eOk);
    EXPECT_TRUE(writeLocked());
    def.unload();
    EXPECT_FALSE(writeLocked());
    // After a failed load there is no image to hand out: imageCopy and openImage both return null,
    // which callers have to check.
    AcDbRasterImageDef missing;
    missing.setSourceFileName((AcadScratch() + "/nothing.tif").c_str());
    EXPECT_EQ(missing.load(), Acad::eFileNotFound);
    EXPECT_EQ(missing.imageCopy(), nullptr);
    EXPECT_EQ(missing.openImage(), nullptr);
}

TEST(PixelLibrary, ReadsA3By2ImageTurnedAndMirroredInEachOrientation) {
    // X X .
    // . . X
    WriteBitonalTiff(AcadScratch() + "/orient.tif", 3, 2, 100,
                     [](int x, int y) { return (y == 0 && x < 2) || (y == 1 && x == 2); });
    AcDbRasterImageDef def;
    def.setSourceFileName((AcadScratch() + "/orient.tif").c_str());
    ASSERT_EQ(def.load(), Acad::eOk);
    std::unique_ptr<Atil::Image> img(def.imageCopy());
    struct Case {
        int orientation;
        std::vector<std::string> rows;
    };
    // A turned read swaps width and height, so 3 x 2 gives three rows of two. kTurnLeft starts
    // with the last column read downwards, ".X"; kTurnRight starts with the first column read
    // upwards, also ".X", and the two part at the second row.
    const Case cases[] = {
        {Atil::kAsIs, {"XX.", "..X"}},
        {Atil::kColumnsReversed, {".XX", "X.."}},
        {Atil::kRowsReversed, {"..X", "XX."}},
        {Atil::kTurnLeft, {".X", "X.", "X."}},
        {Atil::kTurnRight, {".X", ".X", "X."}},  // clockwise, as the main program turns +90 degrees
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(Rows(img->read(img->size(), {}, c.orientation)), c.rows);
    }
    // The size comes first and the offset second: two pixels of row 1 from column 1 on, the ".X"
    // at the end of "..X".
    EXPECT_EQ(Rows(img->read({2, 1}, {1, 1}, Atil::kAsIs)), (std::vector<std::string>{".X"}));
    // Columns 1 to 3 pass the right edge of a 3-wide image. read refuses such a part, where paste
    // would clip it. The delete frees the provider should no exception come.
    EXPECT_THROW(delete img->read({3, 2}, {1, 0}, Atil::kAsIs), Atil::ATILException);
    EXPECT_THROW(delete img->read(img->size(), {}, 3), Atil::ATILException);
    // An image made from the rows of a turned read is the turned image.
    std::unique_ptr<Atil::RowProviderInterface> turned(img->read(img->size(), {}, Atil::kTurnRight));
    // The constructor takes the rows but not the provider, which turned still owns.
    Atil::Image made(turned.get());
    EXPECT_EQ(made.size(), Atil::Size(2, 3));
    EXPECT_EQ(made.dataModel().dataModelType(), Atil::DataModelAttributes::kBitonalModel);
}

TEST(PixelLibrary, PastesAOneColourImageOfTheGenericModelClippedToTheImage) {
    Atil::BitonalModel bitonal;
    Atil::Image img(Atil::Size(4, 3), &bitonal, Atil::ImagePixel(0));
    Atil::DataModel generic(Atil::DataModelAttributes::kUnsignedInt, Atil::DataModelAttributes::kBitsPerPixel1, 1);
    Atil::Image dot(Atil::Size(2, 2), &generic, Atil::ImagePixel(1), 5);
    std::unique_ptr<Atil::DataModel> saved(img.dataModel().clone());
    // The image takes the dot's generic model for the pastes and gets its own back afterwards; its
    // pixels come through both changes.
    img.setDataModel(generic);
    // At (3, 2) only the dot's upper left pixel is inside the 4 x 3 image; the other three are cut
    // off.
    img.paste(dot, {3, 2});
    img.paste(dot, {0, 0});
    img.paste(dot, {9, 9});  // wholly outside: nothing
    img.setDataModel(*saved);
    EXPECT_EQ(img.dataModel().dataModelType(), Atil::DataModelAttributes::kBitonalModel);
    EXPECT_EQ(Rows(img.read(img.size(), {}, 0)), (std::vector<std::string>{"XX..", "XX..", "...X"}));
    // Swapping two 1-bit models is accepted, but these pixels cannot be declared grey.
    Atil::GrayModel grey;
    EXPECT_THROW(img.setDataModel(grey), Atil::ATILException);
    EXPECT_THROW(Atil::Image(Atil::Size(0, 3), &bitonal, Atil::ImagePixel(0)), Atil::ATILException);
}

TEST(PixelLibrary, ResamplesAThousandBy500ImageTo400By200) {
    Atil::BitonalModel bitonal;
    Atil::Image img(Atil::Size(1000, 500), &bitonal, Atil::ImagePixel(1));
    // The provider from read() is handed to the filter, and no pointer to it is kept here. Each
    // side shrinks by 2.5, so source and target pixels do not line up one to one.
    std::unique_ptr<Atil::RowProviderInterface> small(Atil::newResampleFilter(img.read(img.size(), {}, 0), {400, 200}));
    EXPECT_EQ(small->size(), Atil::Size(400, 200));
    // 400 pixels at one bit each are exactly 50 bytes.
    EXPECT_EQ(small->rowBytes(), 50u);
    Atil::Image result(small.get());
    EXPECT_EQ(result.size(), Atil::Size(400, 200));
    // With ink all over the source, a blank pixel in the result could only be a resampling error.
    // Eight pixels are taken well inside the image.
    EXPECT_EQ(Rows(result.read({8, 1}, {100, 100}, 0)), (std::vector<std::string>{"XXXXXXXX"}));
}

TEST(PixelLibrary, WritesA1BitTiffInGroup4WithItsDensity) {
    Atil::BitonalModel bitonal;
    Atil::Image img(Atil::Size(64, 32), &bitonal, Atil::ImagePixel(0));
    Atil::Image ink(Atil::Size(8, 8), &bitonal, Atil::ImagePixel(1));
    img.paste(ink, {4, 4});
    std::string path = AcadScratch() + "/written.tif";
    // Widening char by char gives correct UTF-16 only for an ASCII path.
    std::u16string wide(path.begin(), path.end());
    // Two bytes for each UTF-16 unit plus two zero bytes that end the string; the size given to
    // StringBuffer counts them all.
    std::vector<Atil::Byte> utf16(2 * wide.size() + 2, 0);
    std::memcpy(utf16.data(), wide.data(), 2 * wide.size());
    std::unique_ptr<Atil::RowProviderInterface> rows(img.read(img.size(), {}, 0));
    Atil::TiffFormatCodec codec(3);
    Atil::FileWriteDescriptor out(&codec);
    Atil::StringBuffer name(utf16.size(), utf16.data(), Atil::StringBuffer::kUTF_16);
    // The descriptor is worked in steps: the file first, then the frame with its model and size,
    // then the properties, and the rows last.
    ASSERT_TRUE(out.setFileSpecifier(Atil::FileSpecifier(name, Atil::FileSpecifier::kFilePath)));
    out.createImageFrame(rows->dataModel(), rows->size());
    // The property object is the caller's to free. It is changed here and handed back with
    // setProperty, and the cast checks that it is of the expected kind.
    std::unique_ptr<Atil::FormatCodecPropertyInterface> p(out.getProperty(2));
    auto* compression = dynamic_cast<Atil::TiffCompression*>(p.get());
    ASSERT_NE(compression, nullptr);
    EXPECT_TRUE(compression->selectCompression(4));
    out.setProperty(compression);
    std::unique_ptr<Atil::FormatCodecPropertyInterface> d(out.getProperty(3));
    auto* density = dynamic_cast<Atil::DensityProperty*>(d.get());
    ASSERT_NE(density, nullptr);
    density->setDensity(300, 300);
    out.setProperty(density);
    out.writeImageFrame(rows.get());
    std::string info;
    // A separate tool looks at the file, so a mistake shared by the writer here and the reader
    // below cannot hide.
    ASSERT_EQ(RunTool("tiffinfo '" + path + "'", info), 0) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300"), std::string::npos) << info;
    // Read back, the ink is where it was.
    AcDbRasterImageDef def;
    def.setSourceFileName(path.c_str());
    ASSERT_EQ(def.load(), Acad::eOk);
    std::unique_ptr<Atil::Image> back(def.imageCopy());
    // The ink covers columns and rows 4 to 11, so the first ten pixels of row 5 are four blank and
    // six ink.
    EXPECT_EQ(Rows(back->read({10, 1}, {0, 5}, 0)), (std::vector<std::string>{"....XXXXXX"}));
    // A folder that is not there is refused before anything is written.
    Atil::FileWriteDescriptor nowhere(&codec);
    std::string bad = "/nonexistent-folder/x.tif";
    Atil::StringBuffer badName(bad.size() + 1, reinterpret_cast<const Atil::Byte*>(bad.c_str()), Atil::StringBuffer::kUTF_8);
    EXPECT_FALSE(nowhere.setFileSpecifier(Atil::FileSpecifier(badName)));
    // With its file name refused, the descriptor has nowhere to write, and a caller that ignored
    // the false result gets an exception.
    EXPECT_THROW(nowhere.writeImageFrame(rows.get()), Atil::ATILException);
}

}  // namespace
