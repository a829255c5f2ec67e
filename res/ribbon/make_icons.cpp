// Generates the main frame's images into a folder: one PNG per resource id,
// named "<id>.png". Each image is a tile in a colour of its own with the
// last three digits of its id written on it, so no two images are alike and
// none is blank. Sizes: 32 x 32 for the ribbon's large images and the
// backstage pages' buttons, 40 x 30 for the Help button's tooltip picture,
// two 16 x 16 images for the docking bars' icons (541), three for the menu
// images (376), 200 x 200 for the backstage watermark (616), 16 x 16 for
// every other id of 20000 to 20202.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace {

// A 3 x 5 dot font of the digits, one row a value (bit 2 the left dot).
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct Rgb {
    int r, g, b;
};

Rgb Hue(double h, double s, double v) {
    const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = c, g = x;
    else if (h < 120) r = x, g = c;
    else if (h < 180) g = c, b = x;
    else if (h < 240) g = x, b = c;
    else if (h < 300) r = x, b = c;
    else r = c, b = x;
    return {static_cast<int>((r + m) * 255), static_cast<int>((g + m) * 255), static_cast<int>((b + m) * 255)};
}

// One tile of w x h at x0 in a strip of width stride.
void DrawTile(std::vector<DWORD>& px, int stride, int x0, int w, int h, unsigned id) {
    const Rgb fill = Hue(std::fmod(id * 47.0, 360.0), 0.55 + (id % 3) * 0.12, 0.80 + (id % 2) * 0.1);
    const Rgb edge{fill.r / 2, fill.g / 2, fill.b / 2};
    auto put = [&](int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        px[static_cast<size_t>(y) * stride + x0 + x] = 0xFF000000u | (c.r << 16) | (c.g << 8) | c.b;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(x, y, x == 0 || y == 0 || x == w - 1 || y == h - 1 ? edge : fill);
    // The last three digits, as large as the tile allows.
    const int scale = std::max(1, std::min((w - 2) / 12, (h - 2) / 6));
    const int textW = (3 * 4 - 1) * scale, textH = 5 * scale;
    const int tx = (w - textW) / 2, ty = (h - textH) / 2;
    const unsigned digits[3] = {id / 100 % 10, id / 10 % 10, id % 10};
    for (int d = 0; d < 3; ++d)
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kDigits[digits[d]][row] & (4 >> col))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) put(tx + (d * 4 + col) * scale + sx, ty + row * scale + sy, {255, 255, 255});
}

bool Write(const std::string& folder, unsigned id, int w, int h, int images) {
    std::vector<DWORD> px(static_cast<size_t>(w) * images * h);
    for (int i = 0; i < images; ++i) DrawTile(px, w * images, i * w, w, h, images == 1 ? id : id * 10 + static_cast<unsigned>(i));
    CBitmap bmp;
    if (!bmp.CreateBitmap(w * images, h, 1, 32, px.data())) return false;
    const std::string path = folder + "/" + std::to_string(id) + ".png";
    return WriteBitmapPng(reinterpret_cast<HBITMAP>(bmp.m_hObject), path.c_str()) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The large ribbon images and the bitmaps of the backstage buttons.
    const std::set<unsigned> large = {20007, 20017, 20021, 20026, 20028, 20041, 20043, 20049, 20067, 20084, 20086, 20097, 20102,
                                      20105, 20109, 20111, 20114, 20116, 20119, 20130, 20134, 20136, 20138, 20146, 20149, 20151,
                                      20153, 20155, 20157, 20159, 20174, 20196, 20201};
    bool ok = true;
    for (unsigned id = 20000; id <= 20202; ++id) {
        if (id == 20071) ok &= Write(folder, id, 40, 30, 1);
        else if (large.count(id)) ok &= Write(folder, id, 32, 32, 1);
        else ok &= Write(folder, id, 16, 16, 1);
    }
    ok &= Write(folder, 541, 16, 16, 2);
    ok &= Write(folder, 376, 16, 16, 3);
    ok &= Write(folder, 616, 200, 200, 1);
    if (!ok) std::fprintf(stderr, "could not write every image into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
