// Makes the sample drawing that `scripts/run --acad` opens in the plug-in
// host: an A4 landscape DXF (millimetres) holding one IMAGE of a 1-bit
// Group 4 TIFF beside it, 200 dpi (a drawing frame, a title block, a grid of
// holes and a hatched plate). Usage: acadhost_make_sample <folder>; writes
// acad-sample.dxf and acad-sample.tif there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/cadkit/cadkit.h"
#include "platform/imaging/imgkit.h"

namespace {

constexpr int kDpi = 200;
constexpr double kWidthMm = 297, kHeightMm = 210;

// Rounds to the nearest pixel for lengths that are not negative: 297 mm is 2338.58, plus 0.5 and
// cut gives 2339, and 210 mm gives 1654.
int Px(double mm) { return static_cast<int>(mm * kDpi / 25.4 + 0.5); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: acadhost_make_sample <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int w = Px(kWidthMm), h = Px(kHeightMm);
    auto page = std::make_unique<ImgPage>();
    if (page->Create(w, h, 1) != IMG_SUCCESS) return 1;
    RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    page->SetPalette(pal, 2);
    // Sets one pixel to palette entry 1, black. Points off the page are dropped, so the shapes
    // below need no clipping of their own. It works through `page`, so it must not be called once
    // the page has moved into the list.
    auto ink = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) page->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    };
    // The weight grows inwards from the given edges and is at least one pixel: 0.7 mm gives 6
    // pixels, 0.25 mm gives 2.
    auto box = [&](double x0, double y0, double x1, double y1, double weight) {
        const int t = std::max(1, Px(weight));
        for (int x = Px(x0); x <= Px(x1); ++x)
            for (int k = 0; k < t; ++k) ink(x, Px(y0) + k), ink(x, Px(y1) - k);
        for (int y = Px(y0); y <= Px(y1); ++y)
            for (int k = 0; k < t; ++k) ink(Px(x0) + k, y), ink(Px(x1) - k, y);
    };
    auto circle = [&](double cx, double cy, double r) {
        // A radius of 6 mm is about 47 pixels, a rim of some 297, so 2000 steps leave no gaps.
        for (int i = 0; i < 2000; ++i) {
            const double a = i * 2 * M_PI / 2000;
            ink(Px(cx + r * std::cos(a)), Px(cy + r * std::sin(a)));
        }
    };
    box(10, 10, kWidthMm - 10, kHeightMm - 10, 0.7);                    // frame
    box(kWidthMm - 110, kHeightMm - 40, kWidthMm - 10, kHeightMm - 10, 0.5);  // title block
    // A box of no height serves as a rule: with a weight of 2 pixels it inks row y and one row on
    // either side. The rules fall at 180 and 190 mm.
    for (double y = kHeightMm - 30; y < kHeightMm - 10; y += 10) box(kWidthMm - 110, y, kWidthMm - 10, y, 0.25);
    box(40, 40, 180, 140, 0.5);                                         // plate
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) circle(60 + i * 33, 60 + j * 30, 6);
    // A stroke starts on the plate's lower edge and climbs 20 mm up and to the left; the test cuts
    // off what lies outside 40 to 180 mm.
    for (double d = 0; d < 240; d += 4)                                 // hatching of the strip
        for (double t = 0; t < 20; t += 0.05)
            if (40 + d - t > 40 && 40 + d - t < 180) ink(Px(40 + d - t), Px(140 - t));
    ImgPageList pages;
    // Has to come before the move below, which leaves `page` null.
    page->SetResolution(kDpi, kDpi);
    pages.Insert(std::move(page));
    const std::string tif = dir + "/acad-sample.tif";
    if (ImgSaveFile(tif.c_str(), pages, 29, 0, 0) != IMG_SUCCESS) {
        std::fprintf(stderr, "acadhost_make_sample: cannot write %s\n", tif.c_str());
        return 1;
    }
    OdDbHostAppServices services;
    OdDbDatabasePtr db = services.createDatabase(true);
    OdDbImageDef def;
    def.id = "1F0";
    def.name = "acad-sample";
    // A bare name without the folder, so the two files must stay side by side.
    def.file = "acad-sample.tif";
    def.widthPixels = w;
    def.heightPixels = h;
    def.pixelWidthMM = def.pixelHeightMM = 25.4 / kDpi;
    db->imageDefs.push_back(def);
    OdDbEntity img;
    img.type = OdDbType::Image;
    // The insertion point, then the step of one pixel along each axis. The scales carry the pixel
    // counts, so 2339 steps of 0.127 mm make 297.05 mm.
    img.points = {{0, 0, 0}, {25.4 / kDpi, 0, 0}, {0, 25.4 / kDpi, 0}};
    img.scaleX = w;
    img.scaleY = h;
    img.imageDef = def.id;
    img.imageFile = def.file;
    img.imageDisplay = 1 | 2 | 8;
    db->blocks[size_t(db->modelSpace())].entities.push_back(img);
    try {
        db->writeFile(dir + "/acad-sample.dxf", 1, 27, false);
    } catch (const OdError& e) {
        std::fprintf(stderr, "acadhost_make_sample: %s\n", e.description().c_str());
        return 1;
    }
    return 0;
}
