// Raster images of a drawing written by ezdxf: a picture along the axes and a
// turned one land with their pixels where the image's vectors put them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "platform/cadkit/cadkit.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/gdidefs.h"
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

}  // namespace
