// Pictures of OLE frames: the compound file made and read back, checked by
// python3-olefile, refused when damaged; OLE2FRAME entities written, read
// back by ezdxf and by our reader, and drawn as their metafile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cadkit/cadkit.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/emf.h"
#include "platform/gdi/gdidefs.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// Runs a shell command and returns its exit code, with its output in out. Standard error is folded
// into standard output, so a Python traceback lands in out too and the callers' failure messages
// can show it. The result is -1 when the pipe cannot be opened, which leaves out untouched, or
// when the command did not exit normally.
int RunTool(const std::string& command, std::string& out) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out.clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    // pclose gives a wait status, not the exit code itself; a child killed by a signal has no exit
    // code and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A metafile of a filled black square in the left half of its 20 x 10 mm frame.
std::vector<unsigned char> SquareMetafile() {
    RECT frame{0, 0, 2000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    HGDIOBJ brush = GetStockObject(BLACK_BRUSH);
    SelectObject(dc, brush);
    // At 96 dots an inch 38 pixels are about 10 mm: the whole height of the frame and half its
    // width.
    Rectangle(dc, 0, 0, 38, 38);
    HENHMETAFILE m = CloseEnhMetaFile(dc);
    // The first call has no buffer and only asks for the length; the second copies the bytes,
    // which then outlive the deleted handle.
    UINT n = GetEnhMetaFileBits(m, 0, nullptr);
    std::vector<unsigned char> bytes(n);
    GetEnhMetaFileBits(m, n, bytes.data());
    DeleteEnhMetaFile(m);
    return bytes;
}

TEST(OlePicture, MadeReadBackAndListedByOlefile) {
    std::vector<unsigned char> emf = SquareMetafile();
    // 88 bytes is the basic metafile header alone, so anything longer holds records as well.
    ASSERT_GT(emf.size(), 88u);
    std::vector<unsigned char> ole = odOleMakePicture(emf, 2000, 1000);
    ASSERT_FALSE(ole.empty());
    std::vector<unsigned char> back;
    int w = 0, h = 0;
    ASSERT_TRUE(odOleReadPicture(ole.data(), ole.size(), back, &w, &h));
    EXPECT_EQ(back, emf);
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(h, 1000);

    std::string path = CadkitScratch() + "/picture.ole";
    WriteWholeFile(path, std::string(ole.begin(), ole.end()));
    std::string emfPath = CadkitScratch() + "/picture.emf";
    WriteWholeFile(emfPath, std::string(emf.begin(), emf.end()));
    std::string out;
    // The script stands in the shell's double quotes, so its own strings use single ones, and the
    // two paths arrive as sys.argv[1] and sys.argv[2]. The last print looks for the metafile as
    // one unbroken run of bytes inside the stream, whatever header precedes it.
    ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                      "print(sorted('/'.join(p) for p in o.listdir())); print(o.root.clsid); "
                      "e=open(sys.argv[2],'rb').read(); print('emf', e in o.openstream('\\x02OlePres000').read())\" '" +
                          path + "' '" + emfPath + "'",
                      out),
              0)
        << out;
    // Python prints the control characters of the names as escapes, hence the doubled backslashes
    // here; sorting the names makes the order fixed.
    EXPECT_NE(out.find("['\\x01CompObj', '\\x01Ole', '\\x02OlePres000']"), std::string::npos) << out;
    EXPECT_NE(out.find("00000319-0000-0000-C000-000000000046"), std::string::npos) << out;
    EXPECT_NE(out.find("emf True"), std::string::npos) << out;
}

TEST(OlePicture, DamagedCompoundFilesGiveNone) {
    std::vector<unsigned char> ole = odOleMakePicture(SquareMetafile(), 2000, 1000);
    ASSERT_FALSE(ole.empty());
    // The presentation stream's size field: 36 bytes into the stream, which
    // holds the metafile's first record (type 1) right after it.
    std::vector<unsigned char> lying = ole;
    // Finds the size field by its neighbours: the height 1000 (E8 03, low byte first) 8 bytes
    // before i, the size 4 bytes before it, and the record type 1 at i. Starting at 40 keeps i - 8
    // inside the data. Were nothing found, lying would stay a good file and its case below would
    // fail.
    for (size_t i = 40; i + 4 < lying.size(); ++i)
        if (lying[i] == 1 && lying[i + 1] == 0 && lying[i + 2] == 0 && lying[i + 3] == 0 && lying[i - 8] == 0xE8 &&
            lying[i - 7] == 0x03) {
            // Low byte first this is 0x0FFFFFFF, 268435455 bytes, far more than the file holds.
            lying[i - 4] = 0xFF, lying[i - 3] = 0xFF, lying[i - 2] = 0xFF, lying[i - 1] = 0x0F;
            break;
        }
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"zeros", std::vector<unsigned char>(1024, 0)},
        {"cut in half", std::vector<unsigned char>(ole.begin(), ole.begin() + long(ole.size() / 2))},
        {"a size beyond the stream", lying},
        {"a DXF text", std::vector<unsigned char>(600, '0')},
    };
    for (const auto& c : cases) {
        // A fresh vector for each case, so that its being empty afterwards speaks for this call
        // alone.
        std::vector<unsigned char> emf;
        EXPECT_FALSE(odOleReadPicture(c.bytes.data(), c.bytes.size(), emf)) << c.what;
        EXPECT_TRUE(emf.empty()) << c.what;
    }
}

// A drawing with one OLE frame of the square's picture, 20 x 10 units.
OdDbDatabasePtr FrameDrawing() {
    OdDbHostAppServices services;
    OdDbDatabasePtr db = services.createDatabase(true);
    OdDbEntity e;
    e.type = OdDbType::Ole2Frame;
    // Opposite corners, upper left then lower right; 20 by 10 keeps the 2 to 1 shape of the 2000
    // by 1000 picture.
    e.points = {{0, 10, 0}, {20, 0, 0}};
    e.data = odOleMakePicture(SquareMetafile(), 2000, 1000);
    e.flags = 2;
    db->blocks[size_t(db->modelSpace())].entities.push_back(e);
    return db;
}

TEST(OlePicture, FramesWrittenFromR13AndReadBack) {
    OdDbDatabasePtr db = FrameDrawing();
    // For these versions the writer must throw, and the error must name the entity it cannot
    // write; a call that returns is reported with its version.
    for (int v : {13, 16}) {
        try {
            db->dxfOut(v);
            ADD_FAILURE() << v;
        } catch (const OdError& e) {
            EXPECT_NE(e.description().find("OLE2FRAME"), std::string::npos);
        }
    }
    for (int v : {19, 21, 23, 27, 31}) {
        SCOPED_TRACE(v);
        std::string path = CadkitScratch() + "/frame" + std::to_string(v) + ".dxf";
        db->writeFile(path, 1, v);
        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        const auto& ents = back->blocks[size_t(back->modelSpace())].entities;
        ASSERT_EQ(ents.size(), 1u);
        EXPECT_EQ(ents[0].type, OdDbType::Ole2Frame);
        // The original is taken from block 0, so this relies on the model space, where
        // FrameDrawing put the entity, being the first block.
        EXPECT_EQ(ents[0].data, db->blocks[0].entities[0].data);
        EXPECT_EQ(ents[0].points[1], (OdGePoint3d{20, 0, 0}));
        if (v >= 23) {
            std::string out;
            ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                              "print([(e.dxftype(), len(e.binary_data())) for e in d.modelspace()])\" '" + path + "'",
                              out),
                      0)
                << out;
            // Only the length is compared with what ezdxf finds; the bytes themselves were
            // compared above through our own reader.
            EXPECT_NE(out.find("('OLE2FRAME', " + std::to_string(ents[0].data.size()) + ")"), std::string::npos) << out;
        }
    }
}

// The frame drawn by the renderer equals the metafile played into the
// frame's device rectangle.
TEST(OlePicture, TheFrameDrawsAsItsMetafile) {
    OdDbDatabasePtr db = FrameDrawing();
    // Both canvases are declared ahead of the device, so they are destroyed after it and its DC
    // outlives it.
    struct Canvas {
        HDC dc;
        HBITMAP bmp;
        HGDIOBJ old;
        Canvas() {
            HDC screen = GetDC(nullptr);
            dc = CreateCompatibleDC(screen);
            // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and
            // would give a monochrome one.
            bmp = CreateCompatibleBitmap(screen, 200, 100);
            ReleaseDC(nullptr, screen);
            old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
            RECT all{0, 0, 200, 100};
            FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        ~Canvas() {
            // The bitmap has to be out of the DC before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
            DeleteDC(dc);
        }
    } drawn, direct;
    OdGiContextForDbDatabase ctx;
    ctx.setDatabase(db);
    OdGsDevicePtr dev = odrxLoadModule("WinGDI.txv")->createDevice();
    dev = OdDbGsManager::setupActiveLayoutViews(dev, &ctx);
    ASSERT_TRUE(dev);
    dev->setWindowHDC(drawn.dc);
    dev->onSize(RECT{0, 0, 200, 100});
    // 20 x 10 units around (10, 5) on 200 x 100 pixels make 10 pixels a unit, so the frame's
    // corners (0, 10) and (20, 0) fall on (0, 0) and (200, 100), the rectangle the metafile is
    // played into below.
    dev->viewAt(0)->setView({10, 5, 1}, {10, 5, 0}, {0, 1, 0}, 20, 10);
    dev->update();

    std::vector<unsigned char> emf = SquareMetafile();
    HENHMETAFILE m = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    RECT r{0, 0, 200, 100};
    PlayEnhMetaFile(direct.dc, m, &r);
    DeleteEnhMetaFile(m);
    int differ = 0, ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            COLORREF a = GetPixel(drawn.dc, x, y), b = GetPixel(direct.dc, x, y);
            differ += a != b;
            ink += b == RGB(0, 0, 0);
        }
    // Guards against two blank canvases passing as equal: over a tenth of the 20000 pixels must be
    // black in the direct drawing.
    EXPECT_GT(ink, 2000);
    // The frame's corners round to whole pixels: at most one row and one
    // column of difference.
    EXPECT_LE(differ, 200 + 100) << "of " << ink << " ink pixels";
}

}  // namespace
