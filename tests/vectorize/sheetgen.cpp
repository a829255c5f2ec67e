#include "tests/vectorize/sheetgen.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

class Painter {
public:
    Painter(int width, int height, int dpi, bool keepOutlines) : m_keep(keepOutlines) {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
        m_cr = cairo_create(m_surface);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_tolerance(m_cr, 0.02);
        cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
        m_sheet.width = width;
        m_sheet.height = height;
        m_sheet.dpi = dpi;
    }
    ~Painter() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }

    void Disc(double cx, double cy, double r) {
        Begin(SheetShape::Disc, cx - r, cy - r, cx + r, cy + r);
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, cx, cy, r, 0, 2 * kPi);
        cairo_close_path(m_cr);
        Fill();
    }
    void Ring(double cx, double cy, double outer, double inner) {
        Begin(SheetShape::Ring, cx - outer, cy - outer, cx + outer, cy + outer);
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, cx, cy, outer, 0, 2 * kPi);
        cairo_close_path(m_cr);
        cairo_new_sub_path(m_cr);
        cairo_arc_negative(m_cr, cx, cy, inner, 2 * kPi, 0);
        cairo_close_path(m_cr);
        Fill();
    }
    void Rect(double x, double y, double w, double h) {
        Begin(SheetShape::Rect, x, y, x + w, y + h);
        cairo_rectangle(m_cr, x, y, w, h);
        Fill();
    }
    // A straight stroke of the width with square ends at a and b.
    void Line(double ax, double ay, double bx, double by, double width, SheetShape::Kind kind = SheetShape::Line) {
        const double len = std::hypot(bx - ax, by - ay);
        if (len == 0) return;
        const double nx = -(by - ay) / len * width / 2, ny = (bx - ax) / len * width / 2;
        Begin(kind, std::min(ax, bx) - width, std::min(ay, by) - width, std::max(ax, bx) + width,
              std::max(ay, by) + width);
        cairo_move_to(m_cr, ax + nx, ay + ny);
        cairo_line_to(m_cr, bx + nx, by + ny);
        cairo_line_to(m_cr, bx - nx, by - ny);
        cairo_line_to(m_cr, ax - nx, ay - ny);
        cairo_close_path(m_cr);
        Fill();
    }
    // A band of the width along the circle from angle a0 to a1.
    void Arc(double cx, double cy, double r, double width, double a0, double a1) {
        Begin(SheetShape::Arc, cx - r - width, cy - r - width, cx + r + width, cy + r + width);
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, cx, cy, r + width / 2, a0, a1);
        cairo_arc_negative(m_cr, cx, cy, r - width / 2, a1, a0);
        cairo_close_path(m_cr);
        Fill();
    }
    // Parallel strokes at 45 degrees across a rectangle.
    void Hatch(double x, double y, double w, double h, double gap, double width) {
        for (double t = gap; t < w + h; t += gap) {
            const double ax = x + std::min(t, w), ay = y + std::max(0.0, t - w);
            const double bx = x + std::max(0.0, t - h), by = y + std::min(t, h);
            Line(ax, ay, bx, by, width, SheetShape::Hatch);
        }
    }
    void Text(double x, double y, const char* text, double points) {
        PangoLayout* layout = pango_cairo_create_layout(m_cr);
        PangoContext* context = pango_layout_get_context(layout);
        pango_cairo_context_set_resolution(context, m_sheet.dpi);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_layout_context_changed(layout);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_size(font, int(points * PANGO_SCALE));
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, text, -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        Begin(SheetShape::Text, x, y, x + w, y + h);
        cairo_move_to(m_cr, x, y);
        pango_cairo_layout_path(m_cr, layout);
        Fill();
        g_object_unref(layout);
    }

    // Strokes that keep their centre line.
    void StrokeLine(double ax, double ay, double bx, double by, double width) {
        Line(ax, ay, bx, by, width);
        const bool axis = ax == bx || ay == by;
        m_sheet.strokes.push_back(SheetStroke{SheetStroke::Line, width, axis, {{ax, ay}, {bx, by}}});
    }
    void StrokeArc(double cx, double cy, double r, double width, double a0, double a1) {
        Arc(cx, cy, r, width, a0, a1);
        SheetStroke s{SheetStroke::Arc, width, false, {}};
        const int n = std::max(8, int((a1 - a0) * r / 2));
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            s.centre.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        m_sheet.strokes.push_back(std::move(s));
    }
    void StrokeCircle(double cx, double cy, double r, double width) {
        Ring(cx, cy, r + width / 2, r - width / 2);
        SheetStroke s{SheetStroke::Circle, width, false, {}};
        const int n = std::max(16, int(2 * kPi * r / 2));
        for (int i = 0; i <= n; ++i) s.centre.push_back({cx + r * std::cos(2 * kPi * i / n), cy + r * std::sin(2 * kPi * i / n)});
        m_sheet.strokes.push_back(std::move(s));
    }

    Sheet Finish() {
        cairo_surface_flush(m_surface);
        const int w = m_sheet.width, h = m_sheet.height;
        const int src = cairo_image_surface_get_stride(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        m_sheet.stride = (w + 7) / 8;
        m_sheet.bits.assign(size_t(m_sheet.stride) * size_t(h), 0);
        // cairo keeps A1 pixels in 32-bit words, the first pixel in the lowest bit.
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = data + size_t(y) * size_t(src);
            uint8_t* out = &m_sheet.bits[size_t(y) * size_t(m_sheet.stride)];
            for (int x = 0; x < w; ++x) {
                uint32_t word;
                std::memcpy(&word, row + 4 * (x / 32), 4);
                if ((word >> (x % 32)) & 1) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
        return std::move(m_sheet);
    }

private:
    void Begin(SheetShape::Kind kind, double l, double t, double r, double b) {
        cairo_new_path(m_cr);
        if (m_keep) m_sheet.shapes.push_back(SheetShape{kind, l, t, r, b, {}});
    }
    void Fill() {
        if (m_keep) {
            cairo_path_t* path = cairo_copy_path_flat(m_cr);
            auto& polys = m_sheet.shapes.back().outlines;
            for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
                const cairo_path_data_t& d = path->data[i];
                if (d.header.type == CAIRO_PATH_MOVE_TO) polys.emplace_back();
                if ((d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) && !polys.empty())
                    polys.back().push_back(SheetPoint{(&d)[1].point.x, (&d)[1].point.y});
            }
            cairo_path_destroy(path);
        }
        cairo_fill(m_cr);
    }

    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    bool m_keep;
    Sheet m_sheet;
};

const char* const kWords[] = {"Morvalen", "SECTION A-A", "Scale 1:50", "Drawn", "Checked", "Rev. 7", "M12x1.5",
                              "Ø 240", "HOUSING", "0.05 A"};

// Words that fit a cell of the quality sheet at 26 points.
const char* const kShortWords[] = {"Rev 7", "M12", "Ø 240", "A-A", "Drawn", "BOLT"};

}  // namespace

Sheet DrawBenchSheet(unsigned seed) {
    Painter p(13244, 18724, 400, false);
    std::mt19937 rng(seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int i = 0; i < 4000; ++i) {
        const double x = uni(100, 13100), y = uni(100, 18600), a = uni(0, 2 * kPi), l = uni(50, 2500);
        const bool axis = i % 3 != 0;  // most lines of a drawing run along the axes
        const double ang = axis ? (i % 2) * kPi / 2 : a;
        p.Line(x, y, std::clamp(x + l * std::cos(ang), 10.0, 13230.0), std::clamp(y + l * std::sin(ang), 10.0, 18710.0),
               pick(1, 12));
    }
    for (int i = 0; i < 800; ++i) {
        const double r = uni(30, 1200);
        p.Arc(uni(1300, 11900), uni(1300, 17400), r, pick(2, 12), uni(0, 2 * kPi), uni(0, 2 * kPi) + kPi / 4);
    }
    for (int i = 0; i < 600; ++i) {
        const double r = uni(20, 600), w = pick(2, 12);
        p.Ring(uni(700, 12500), uni(700, 18000), r + w, r);
    }
    for (int i = 0; i < 300; ++i) p.Disc(uni(200, 13000), uni(200, 18500), uni(5, 150));
    for (int i = 0; i < 300; ++i) p.Rect(uni(100, 12500), uni(100, 18000), uni(20, 600), uni(20, 600));
    for (int i = 0; i < 60; ++i) p.Hatch(uni(100, 11000), uni(100, 16500), uni(300, 2000), uni(300, 2000), pick(20, 60), 3);
    for (int i = 0; i < 400; ++i) p.Text(uni(100, 12000), uni(100, 18400), kWords[i % 10], uni(6, 36));
    return p.Finish();
}

Sheet DrawQualitySheet(unsigned seed) {
    // Cells of 400 x 400 pixels with a margin, one shape in each.
    Painter p(3508, 4961, 300, true);
    std::mt19937 rng(seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    int k = 0;
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 8; ++col, ++k) {
            const double x = 50 + col * 430, y = 50 + row * 400, cx = x + 190, cy = y + 180;
            switch (k % 6) {
                case 0: p.Rect(x + uni(10, 60), y + uni(10, 60), uni(120, 300), uni(120, 280)); break;
                case 1: p.Disc(cx, cy, uni(30, 160)); break;
                case 2: {
                    const double r = uni(50, 140);
                    p.Ring(cx, cy, r + uni(8, 30), r);
                    break;
                }
                case 3: {
                    const double a = uni(0, kPi);
                    p.Line(cx - 150 * std::cos(a), cy - 150 * std::sin(a), cx + 150 * std::cos(a), cy + 150 * std::sin(a),
                           uni(4, 14));
                    break;
                }
                case 4: p.Arc(cx, cy, uni(80, 150), uni(5, 14), uni(0, kPi), uni(kPi * 1.3, kPi * 1.9)); break;
                default: p.Text(x + 10, y + 110, kShortWords[k % 6], uni(18, 26)); break;
            }
        }
    return p.Finish();
}

Sheet DrawCentrelineSheet(unsigned seed) {
    // Cells of 300 x 300 pixels, the shapes inside 20 .. 280.
    Painter p(2400, 2400, 300, false);
    std::mt19937 rng(seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto width = [&] { return double(2 * std::uniform_int_distribution<int>(0, 4)(rng) + 1); };
    int k = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col, ++k) {
            const double x = col * 300, y = row * 300, cx = x + 150, cy = y + 150;
            switch (k % 6) {
                case 0: {  // along an axis
                    // Odd widths on half pixels: whole rows or columns of ink.
                    const double off = std::round(uni(-60, 60)) + 0.5, w = width();
                    if (k % 12 == 0)
                        p.StrokeLine(x + 30, cy + off, x + 270, cy + off, w);
                    else
                        p.StrokeLine(cx + off, y + 30, cx + off, y + 270, w);
                    break;
                }
                case 1: {  // slanted
                    const double a = uni(0.15, kPi / 2 - 0.15) + (k % 4 == 1 ? kPi / 2 : 0);
                    p.StrokeLine(cx - 120 * std::cos(a), cy - 120 * std::sin(a), cx + 120 * std::cos(a),
                                 cy + 120 * std::sin(a), width());
                    break;
                }
                case 2: p.StrokeCircle(cx, cy, uni(40, 120), width()); break;
                case 3: {
                    const double a0 = uni(0, 2 * kPi);
                    p.StrokeArc(cx, cy, uni(70, 120), width(), a0, a0 + uni(kPi / 2, kPi * 1.5));
                    break;
                }
                case 4: {  // two lines crossing at 50 .. 90 degrees
                    const double a = uni(0, kPi), b = a + uni(0.9, kPi / 2);
                    p.StrokeLine(cx - 120 * std::cos(a), cy - 120 * std::sin(a), cx + 120 * std::cos(a),
                                 cy + 120 * std::sin(a), width());
                    p.StrokeLine(cx - 120 * std::cos(b), cy - 120 * std::sin(b), cx + 120 * std::cos(b),
                                 cy + 120 * std::sin(b), width());
                    break;
                }
                default: {  // a line ending on the middle of another
                    const double a = uni(0, kPi), b = a + kPi / 2 + uni(-0.3, 0.3);
                    p.StrokeLine(cx - 120 * std::cos(a), cy - 120 * std::sin(a), cx + 120 * std::cos(a),
                                 cy + 120 * std::sin(a), width());
                    p.StrokeLine(cx, cy, cx + 120 * std::cos(b), cy + 120 * std::sin(b), width());
                    break;
                }
            }
        }
    return p.Finish();
}

bool WriteSheetTiff(const Sheet& sheet, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(sheet.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(sheet.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(sheet.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(sheet.dpi));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(sheet.height));
    bool ok = true;
    std::vector<uint8_t> row(size_t(sheet.stride));
    for (int y = 0; y < sheet.height && ok; ++y) {
        std::memcpy(row.data(), &sheet.bits[size_t(y) * size_t(sheet.stride)], row.size());
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}
