// Raster images of a drawing written by ezdxf: a picture along the axes and a
// turned one land with their pixels where the image's vectors put them. The
// host's pixels in memory in place of the file, and the display options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "platform/cadkit/cadkit.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/gdidefs.h"
#include "platform/imaging/imgkit.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// A 200 x 200 bitmap, white, the view's world (-15, 0) .. (5, 20) on it.
class Canvas {
public:
    Canvas() {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, 200, 200);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
        DeleteDC(dc);
    }
    // The pixel of a world point.
    COLORREF At(double x, double y) const {
        return GetPixel(dc, int((x + 15) * 10), int((20 - y) * 10));
    }
    HDC dc;

private:
    HBITMAP bmp;
    HGDIOBJ old;
};

// The program's context finds an image by the path the drawing gives.
struct FileContext : OdGiContextForDbDatabase {
    std::string findFileForDrawing(const std::string& name, int) override { return name; }
};

TEST(DrawingImages, AnImageTurnedByItsVectorsIsDrawnTurned) {
    // 20 x 10 pixels, the left half red and the right half blue, placed
    // 20 x 10 units large at the origin, along the axes or turned a quarter
    // to the left (its bottom row then runs up the y axis).
    struct Case {
        const char* what;
        double rotation;
        double redX, redY, blueX, blueY;  // world points inside each half
    };
    const Case cases[] = {
        {"along the axes", 0, -12, 5, -8, 18},  // off the picture: both white
        {"turned a quarter", 90, -5, 5, -5, 15},
    };
    const std::string png = CadkitScratch() + "/halves.png";
    const std::string script = CadkitScratch() + "/images.py";
    WriteWholeFile(script,
                   "import ezdxf, sys, zlib, struct\n"
                   "w, h = 20, 10\n"
                   "rows = b''.join(b'\\x00' + b''.join((b'\\xff\\x00\\x00' if x < 10 else b'\\x00\\x00\\xff') "
                   "for x in range(w)) for y in range(h))\n"
                   "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                   "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, "
                   "h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))\n"
                   "doc = ezdxf.new('R2010')\n"
                   "d = doc.add_image_def(filename=sys.argv[1], size_in_pixel=(w, h))\n"
                   "doc.modelspace().add_image(d, insert=(0, 0), size_in_units=(20, 10), rotation=float(sys.argv[3]))\n"
                   "doc.saveas(sys.argv[2])\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dxf = CadkitScratch() + "/image" + std::to_string(int(c.rotation)) + ".dxf";
        const std::string command = "/usr/bin/python3 '" + script + "' '" + png + "' '" + dxf + "' " +
                                    std::to_string(c.rotation);
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "needs python3-ezdxf";
        OdDbHostAppServices services;
        OdDbDatabasePtr db = services.readFile(dxf);
        ASSERT_TRUE(db);
        Canvas canvas;
        FileContext ctx;
        ctx.setDatabase(db);
        OdGsDevicePtr dev = odrxLoadModule("WinGDI.txv")->createDevice();
        dev = OdDbGsManager::setupActiveLayoutViews(dev, &ctx);
        ASSERT_TRUE(dev);
        dev->setWindowHDC(canvas.dc);
        dev->onSize(RECT{0, 0, 200, 200});
        dev->viewAt(0)->setView({-5, 10, 1}, {-5, 10, 0}, {0, 1, 0}, 20, 20);
        dev->update();
        if (c.rotation == 0) {
            // The picture lies right of the view's middle: the left part of
            // the view stays white and its first columns are red.
            EXPECT_EQ(canvas.At(c.redX, c.redY), RGB(255, 255, 255));
            EXPECT_EQ(canvas.At(c.blueX, c.blueY), RGB(255, 255, 255));
            EXPECT_EQ(canvas.At(2, 5), RGB(255, 0, 0));
        } else {
            EXPECT_EQ(canvas.At(c.redX, c.redY), RGB(255, 0, 0));
            EXPECT_EQ(canvas.At(c.blueX, c.blueY), RGB(0, 0, 255));
            // Beside the turned picture the view is white.
            EXPECT_EQ(canvas.At(-12, 5), RGB(255, 255, 255));
            EXPECT_EQ(canvas.At(2, 15), RGB(255, 255, 255));
        }
    }
}

// A host that holds the pixels of definition "D1" in memory (or, without
// them, answers that it holds none) and leaves the others to their files.
struct MemoryContext : OdGiContextForDbDatabase {
    const ImgPage* page = nullptr;
    bool imagePixels(const std::string& imageDef, const ImgPage*& out) override {
        if (imageDef != "D1") return false;
        out = page;
        return true;
    }
};

TEST(DrawingImages, TheHostsPixelsArePaintedByTheDisplayOptionsAndWithoutThemTheFrame) {
    // A 1-bit picture of 20 x 20 pixels, its left half ink, over world
    // (-15, 0) .. (5, 20) of the canvas; a red line across its right half
    // drawn before it. The file the drawing names does not exist.
    ImgPage page;
    ASSERT_EQ(page.Create(20, 20, 1), IMG_SUCCESS);
    RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    page.SetPalette(pal, 2);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) page.PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    struct Case {
        const char* what;
        int options;
        bool pixels;
        COLORREF ink, line, middle, edge;  // left half, the line, right half off the line, the left edge
    };
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), red = RGB(255, 0, 0);
    const Case cases[] = {
        {"shown", 1, true, black, white, white, black},
        {"shown, transparent", 1 | 8, true, black, red, white, black},
        {"hidden: the frame", 0, true, white, red, white, black},
        {"not loaded: the frame", 1 | 8, false, white, red, white, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OdDbHostAppServices services;
        OdDbDatabasePtr db = services.createDatabase(true);
        OdDbEntity line;
        line.type = OdDbType::Line;
        line.color = 1;
        line.points = {{-5, 10, 0}, {5, 10, 0}};
        OdDbEntity img;
        img.type = OdDbType::Image;
        img.points = {{-15, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        img.scaleX = img.scaleY = 20;
        img.imageDef = "D1";
        img.imageFile = CadkitScratch() + "/no-such.tif";
        img.imageDisplay = c.options;
        auto& model = db->blocks[size_t(db->modelSpace())].entities;
        model.push_back(line);
        model.push_back(img);
        Canvas canvas;
        MemoryContext ctx;
        ctx.page = c.pixels ? &page : nullptr;
        ctx.setDatabase(db);
        OdGsDevicePtr dev = OdDbGsManager::setupActiveLayoutViews(odrxLoadModule("WinGDI.txv")->createDevice(), &ctx);
        ASSERT_TRUE(dev);
        dev->setWindowHDC(canvas.dc);
        dev->onSize(RECT{0, 0, 200, 200});
        dev->viewAt(0)->setView({-5, 10, 1}, {-5, 10, 0}, {0, 1, 0}, 20, 20);
        dev->update();
        EXPECT_EQ(canvas.At(-10, 5), c.ink);
        EXPECT_EQ(canvas.At(0, 10), c.line);
        EXPECT_EQ(canvas.At(0, 5), c.middle);
        EXPECT_EQ(canvas.At(-14.95, 5), c.edge);
    }
}

}  // namespace
