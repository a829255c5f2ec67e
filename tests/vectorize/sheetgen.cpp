/*
 * Draws synthetic 1-bit test pages with cairo and Pango and saves them as TIFF. Each Draw function
 * creates one Painter, puts shapes on its A1 surface and returns the Sheet that Finish packs from
 * it. A drawing method builds a path between Begin and Fill; the Stroke methods take the same
 * route and then note the centre line they drew along. The random sheets take their numbers from
 * one generator in call order, so an added or moved draw changes the shapes after it. The
 * mechanical drawing uses fixed positions scaled from 300 dpi instead.
 */
#include "tests/vectorize/sheetgen.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds the cairo surface and context together with the Sheet being described, so that pixels and
// recorded geometry come from the same coordinates. It owns both cairo objects through plain
// pointers and releases them in the destructor, so it is not to be copied.
class Painter {
public:
    // One user unit is one pixel, since no transform is set. The surface stores one bit of alpha
    // per pixel, so the opaque source sets bits and no drawing method clears them.
    Painter(int width, int height, int dpi, bool keepOutlines) : m_keep(keepOutlines) {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
        m_cr = cairo_create(m_surface);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        // The largest distance, in pixels, between a curve and the straight pieces cairo flattens
        // it into; it governs the filled pixels as well as the outlines copied in Fill.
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
        // The inner circle runs the other way round, so under cairo's default nonzero winding rule
        // it cancels the outer one and the hole stays blank. Two circles in the same direction
        // would fill the whole disc.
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
        // Leaves before Begin, so a line without length records no shape and the divisions below
        // never see zero.
        if (len == 0) return;
        // Half the width along the line's normal. From (0, 10.5) to (100, 10.5) with width 5 the
        // offset is (0, 2.5), so the corners lie at y 8 and 13 and the ink covers rows 8 to 12.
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
        // The box is that of the full circle, whatever part of it the angles cover.
        Begin(SheetShape::Arc, cx - r - width, cy - r - width, cx + r + width, cy + r + width);
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, cx, cy, r + width / 2, a0, a1);
        // The inner arc runs back from a1 to a0, so cairo joins it to the outer one with a
        // straight end, and the close adds the other end. When a1 is below a0, cairo turns the
        // first arc forward and this one backward by full circles, so both still sweep the same
        // sector.
        cairo_arc_negative(m_cr, cx, cy, r - width / 2, a1, a0);
        cairo_close_path(m_cr);
        Fill();
    }
    // Parallel strokes at 45 degrees across a rectangle.
    void Hatch(double x, double y, double w, double h, double gap, double width) {
        // Each t is one line x + y = t, measured from the rectangle's top left corner. It stays
        // below w + h, where the line would shrink to a point.
        for (double t = gap; t < w + h; t += gap) {
            // The start moves along the top edge and then down the right one, the end down the
            // left edge and then along the bottom. With w = 100, h = 60 and t = 80 the line goes
            // from (80, 0) to (20, 60), with t = 120 from (100, 20) to (60, 60).
            const double ax = x + std::min(t, w), ay = y + std::max(0.0, t - w);
            const double bx = x + std::max(0.0, t - h), by = y + std::min(t, h);
            Line(ax, ay, bx, by, width, SheetShape::Hatch);
        }
    }
    // Fills all glyph outlines of the text as a single shape, with (x, y) as the top left corner
    // of the layout. The text must be UTF-8 and end in a null.
    void Text(double x, double y, const char* text, double points) {
        PangoLayout* layout = pango_cairo_create_layout(m_cr);
        PangoContext* context = pango_layout_get_context(layout);
        // Pango turns points into pixels with this resolution: 12 points at 300 dpi come to 50
        // pixels.
        pango_cairo_context_set_resolution(context, m_sheet.dpi);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // The layout was made before its context changed, so it has to be told to drop what it
        // computed with the old resolution and options.
        pango_layout_context_changed(layout);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        // Pango takes sizes as integers in units of 1/PANGO_SCALE point, so fractional points
        // survive down to that step.
        pango_font_description_set_size(font, int(points * PANGO_SCALE));
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, text, -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        // The size is that of the logical box, line height included, not the tight box of the ink.
        // Begin has to come before the move below, because it clears the current path and the
        // current point with it.
        Begin(SheetShape::Text, x, y, x + w, y + h);
        cairo_move_to(m_cr, x, y);
        pango_cairo_layout_path(m_cr, layout);
        Fill();
        g_object_unref(layout);
    }

    // A filled triangle with its tip at (x, y), pointing along the angle.
    void Arrow(double x, double y, double angle, double length, double halfWidth) {
        const double c = std::cos(angle), s = std::sin(angle);
        // Centre of the arrow's base; the two corners lie halfWidth to either side of it. For a
        // tip at (100, 50), angle 0, length 30 and halfWidth 5 they are (70, 55) and (70, 45).
        const double bx = x - length * c, by = y - length * s;
        Begin(SheetShape::Arrow, std::min(x, bx) - halfWidth, std::min(y, by) - halfWidth, std::max(x, bx) + halfWidth,
              std::max(y, by) + halfWidth);
        cairo_move_to(m_cr, x, y);
        cairo_line_to(m_cr, bx - halfWidth * s, by + halfWidth * c);
        cairo_line_to(m_cr, bx + halfWidth * s, by - halfWidth * c);
        cairo_close_path(m_cr);
        Fill();
    }
    // The ink lies to the right of a to b (y down), depth thick.
    void Edge(SheetPoint a, SheetPoint b, double depth) { m_sheet.edges.push_back(SheetEdge{a, b, depth}); }

    // Strokes that keep their centre line.
    void StrokeLine(double ax, double ay, double bx, double by, double width, bool alone = true) {
        Line(ax, ay, bx, by, width);
        // The comparison is exact, so a horizontal or vertical stroke needs the very same value at
        // both ends; ends a rounding error apart would count as slanted.
        const bool axis = ax == bx || ay == by;
        m_sheet.strokes.push_back(SheetStroke{SheetStroke::Line, width, axis, {{ax, ay}, {bx, by}}, alone});
    }
    // The centre points run evenly from a0 to a1. Cairo would carry an a1 below a0 forward by a
    // full turn while these points ran backward, so a1 has to be the larger angle.
    void StrokeArc(double cx, double cy, double r, double width, double a0, double a1, bool alone = true) {
        Arc(cx, cy, r, width, a0, a1);
        SheetStroke s{SheetStroke::Arc, width, false, {}, alone};
        // One piece for about every 2 pixels of arc, at least 8. Radius 100 from 1.0 to 4.0 is 300
        // pixels long and gives 150 pieces, hence 151 points.
        const int n = std::max(8, int((a1 - a0) * r / 2));
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            s.centre.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        m_sheet.strokes.push_back(std::move(s));
    }
    void StrokeCircle(double cx, double cy, double r, double width, bool alone = true) {
        Ring(cx, cy, r + width / 2, r - width / 2);
        SheetStroke s{SheetStroke::Circle, width, false, {}, alone};
        // Again pieces of about 2 pixels: radius 50 gives 157. The last index comes back to the
        // angle of the first, which closes the polyline.
        const int n = std::max(16, int(2 * kPi * r / 2));
        for (int i = 0; i <= n; ++i) s.centre.push_back({cx + r * std::cos(2 * kPi * i / n), cy + r * std::sin(2 * kPi * i / n)});
        m_sheet.strokes.push_back(std::move(s));
    }

    // Hands the sheet out by move, so a painter is finished once and draws nothing more
    // afterwards.
    Sheet Finish() {
        // Cairo may hold drawing back, so the flush is required before its pixel memory is read
        // directly.
        cairo_surface_flush(m_surface);
        const int w = m_sheet.width, h = m_sheet.height;
        // Cairo pads rows to whole 32-bit words while the sheet packs them to whole bytes, so the
        // strides can differ: a width of 3508 gives 440 and 439 bytes.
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
                // Pixel 35 is bit 3 of the second word and goes to byte 4 under the mask 0x10. The
                // target was zeroed above, so blank pixels need no write.
                if ((word >> (x % 32)) & 1) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
        return std::move(m_sheet);
    }

private:
    // Has to open each shape, because Fill attaches the outlines to the last one pushed.
    void Begin(SheetShape::Kind kind, double l, double t, double r, double b) {
        cairo_new_path(m_cr);
        if (m_keep) m_sheet.shapes.push_back(SheetShape{kind, l, t, r, b, {}});
    }
    void Fill() {
        if (m_keep) {
            // Copied before cairo_fill, which clears the path. In the flat copy curves are already
            // line pieces, so no curve element has to be handled.
            cairo_path_t* path = cairo_copy_path_flat(m_cr);
            auto& polys = m_sheet.shapes.back().outlines;
            // The length of an element counts its header and its points, so adding it reaches the
            // next header.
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
    // Whether shapes and their outlines are collected. Pixels, strokes and edges are kept either
    // way.
    bool m_keep;
    Sheet m_sheet;
};

// DrawBenchSheet picks from these by i % 10, so the number of entries and that divisor must change
// together.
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
        // Lengths of up to 2500 could leave the page, so the far end is held inside it. A slanted
        // line cut this way changes its direction as well as its length.
        p.Line(x, y, std::clamp(x + l * std::cos(ang), 10.0, 13230.0), std::clamp(y + l * std::sin(ang), 10.0, 18710.0),
               pick(1, 12));
    }
    for (int i = 0; i < 800; ++i) {
        const double r = uni(30, 1200);
        // The centres stay at least 1300 pixels from the page edges, which leaves room for a
        // radius of 1200 plus the band. The end angle may come out below the start; the cairo
        // calls in Arc allow for that.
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
            // Columns are 430 pixels apart and rows 400. The largest ring, with a radius of 170,
            // spans x + 20 to x + 360 and y + 10 to y + 350, clear of its neighbours.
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
                // The start lies below pi and the end above 1.3 pi, so the sweep is at least 0.3
                // pi and stays short of a full circle.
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
    // Gives 1, 3, 5, 7 or 9.
    auto width = [&] { return double(2 * std::uniform_int_distribution<int>(0, 4)(rng) + 1); };
    int k = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col, ++k) {
            const double x = col * 300, y = row * 300, cx = x + 150, cy = y + 150;
            switch (k % 6) {
                case 0: {  // along an axis
                    // Odd widths on half pixels: whole rows or columns of ink.
                    const double off = std::round(uni(-60, 60)) + 0.5, w = width();
                    // k is a multiple of 6 here, so this alternates between horizontal and
                    // vertical strokes.
                    if (k % 12 == 0)
                        p.StrokeLine(x + 30, cy + off, x + 270, cy + off, w);
                    else
                        p.StrokeLine(cx + off, y + 30, cx + off, y + 270, w);
                    break;
                }
                case 1: {  // slanted
                    // Stays at least 0.15 radians, about 9 degrees, away from both axes. k runs 1,
                    // 7, 13, 19 and so on, so k % 4 alternates between 1 and 3 and every second
                    // line leans the other way.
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
                    // Starts at the cell's centre, which is the middle of the first line, and
                    // leaves within 0.3 radians of its normal.
                    p.StrokeLine(cx, cy, cx + 120 * std::cos(b), cy + 120 * std::sin(b), width());
                    break;
                }
            }
        }
    return p.Finish();
}

Sheet DrawDrawingSheet(int dpi) {
    // Positions in pixels at 300 dpi, scaled; widths stay pixels.
    const double k = dpi / 300.0;
    // At 400 dpi k is 4/3 and the page 3200 pixels a side.
    const int side = int(std::lround(2400 * k));
    Painter p(side, side, dpi, true);
    // A coordinate of an axis-parallel stroke: odd widths on half pixels, so
    // that they cover whole rows or columns.
    auto at = [k](double v, double w) { return std::round(v * k) + (int(w) % 2 ? 0.5 : 0.0); };
    auto line = [&](double ax, double ay, double bx, double by, double w, bool alone) {
        p.StrokeLine(ax, ay, bx, by, w, alone);
        if (!alone) return;
        // For a line drawn left to right the normal points down the page. The first edge then runs
        // back along the bottom side and the second forward along the top, so both have the ink on
        // their right as Edge demands.
        const double len = std::hypot(bx - ax, by - ay), nx = -(by - ay) / len * w / 2, ny = (bx - ax) / len * w / 2;
        p.Edge({bx + nx, by + ny}, {ax + nx, ay + ny}, w);
        p.Edge({ax - nx, ay - ny}, {bx - nx, by - ny}, w);
    };

    // Lines of every width from 1 to 9 pixels at 0, 20, 45 and 90 degrees, in
    // cells of 200 pixels, 150 long.
    const double angles[4] = {0, 20, 45, 90};
    for (int w = 1; w <= 9; ++w)
        for (int c = 0; c < 4; ++c) {
            const double cx = 120 + c * 200, cy = 120 + (w - 1) * 200, a = angles[c] * kPi / 180;
            // Rows grow downward, so the minus sign makes a positive angle rise to the right.
            const double dx = 75 * std::cos(a) * k, dy = -75 * std::sin(a) * k;
            if (c == 0)
                line(cx * k - 75 * k, at(cy, w), cx * k + 75 * k, at(cy, w), w, true);
            else if (c == 3)
                line(at(cx, w), cy * k - 75 * k, at(cx, w), cy * k + 75 * k, w, true);
            else
                line(cx * k - dx, cy * k - dy, cx * k + dx, cy * k + dy, w, true);
        }
    // Long lines below them.
    line(40 * k, at(1900, 5), 740 * k, at(1900, 5), 5, true);
    line(at(780, 3), 1850 * k, at(780, 3), 2350 * k, 3, true);
    // The two slanted ones apart from each other: a stroke marked alone
    // touches no other ink.
    line(60 * k, 2350 * k, 700 * k, 2117 * k, 2, true); // 20 degrees
    line(60 * k, 1940 * k, 300 * k, 2180 * k, 7, true); // 45 degrees

    // The plate: a frame of 5-pixel strokes, 600 x 700, filled at its corners.
    const double l = at(880, 5), t = at(60, 5), r = at(1480, 5), b = at(760, 5);
    p.StrokeLine(l, t, r, t, 5, false);
    p.StrokeLine(r, t, r, b, 5, false);
    p.StrokeLine(r, b, l, b, 5, false);
    p.StrokeLine(l, b, l, t, 5, false);
    // The strokes end on the frame's corner points with square ends, which leaves a notch of 2.5 x
    // 2.5 pixels outside each corner. These squares fill it, so the outer edges below run straight
    // through to the corners.
    for (SheetPoint c : {SheetPoint{l, t}, SheetPoint{r, t}, SheetPoint{r, b}, SheetPoint{l, b}})
        p.Rect(c.x - 2.5, c.y - 2.5, 5, 5);
    // The outer side of the frame, walked clockwise on the page to keep the ink on the right.
    p.Edge({l - 2.5, t - 2.5}, {r + 2.5, t - 2.5}, 5);
    p.Edge({r + 2.5, t - 2.5}, {r + 2.5, b + 2.5}, 5);
    p.Edge({r + 2.5, b + 2.5}, {l - 2.5, b + 2.5}, 5);
    p.Edge({l - 2.5, b + 2.5}, {l - 2.5, t - 2.5}, 5);
    // Its hatched section, bounded by 3-pixel strokes that end on the frame's
    // centre lines; the hatch lines, 2 pixels wide, end on the bounds' centre
    // lines.
    const double sx = at(1180, 3), sy = at(460, 3);
    p.StrokeLine(sx, sy, sx, b, 3, false);
    p.StrokeLine(l, sy, sx, sy, 3, false);
    const double hw = sx - l, hh = b - sy, gap = 25 * k;
    // At 300 dpi the section is 300 x 300 and d runs from 25 to 575, which makes 23 lines. The
    // half gap in the limit keeps rounding from adding one more at the far corner, where it would
    // have almost no length.
    for (double d = gap; d < hw + hh - gap / 2; d += gap) {
        // The same walk around the rectangle as in Painter::Hatch, but drawn with StrokeLine so
        // that the centre lines are recorded.
        const double ax = l + std::min(d, hw), ay = sy + std::max(0.0, d - hw);
        const double bx = l + std::max(0.0, d - hh), by = sy + std::min(d, hh);
        p.StrokeLine(ax, ay, bx, by, 2, false);
    }
    // Bores with dashed centre lines across them (the dashes touch the ring),
    // and two bores alone.
    auto dashed = [&](double cx, double cy, double reach, bool vertical) {
        const double dash = 22 * k, pitch = 30 * k;
        // At 300 dpi a reach of 95 gives a middle dash from -11 to 11, then 19 to 41, 49 to 71 and
        // 79 to 95, the last cut short, each mirrored to the other side. The dash from 49 to 71
        // meets the ring of radius 70.
        for (double c = -dash / 2; c < reach; c += pitch)
            for (double sign : {-1.0, 1.0}) {
                if (c < 0 && sign < 0) continue; // the middle dash once
                const double from = c < 0 ? -dash / 2 : sign * c,
                             to = c < 0 ? dash / 2 : sign * std::min(c + dash, reach);
                if (vertical)
                    p.StrokeLine(cx, cy + from, cx, cy + to, 2, false);
                else
                    p.StrokeLine(cx + from, cy, cx + to, cy, 2, false);
            }
    };
    for (auto [cx, cy, rr, w] : {std::tuple{1330.0, 250.0, 70.0, 5.0}, std::tuple{1030.0, 250.0, 40.0, 3.0}}) {
        p.StrokeCircle(cx * k, cy * k, rr * k, w, false);
        dashed(cx * k, cy * k, (rr + 25) * k, false);
        dashed(cx * k, cy * k, (rr + 25) * k, true);
    }
    p.StrokeCircle(1330 * k, 560 * k, 50 * k, 3);
    p.StrokeCircle(1330 * k, 690 * k, 20 * k, 2);

    // Arcs beside the plate.
    p.StrokeArc(1800 * k, 200 * k, 120 * k, 3, 0.2, 3.0);
    p.StrokeArc(2150 * k, 250 * k, 80 * k, 7, 3.5, 6.0);
    p.StrokeArc(1900 * k, 560 * k, 150 * k, 1, 0.5, 2.2);
    p.StrokeArc(2200 * k, 600 * k, 100 * k, 5, 1.0, 4.0);
    // Rings of every width.
    for (int w = 1; w <= 9; ++w) p.StrokeCircle((920 + (w - 1) * 160) * k, 920 * k, (25 + 5 * w) * k, w);

    // Dimension lines with filled arrowheads and their texts.
    auto dimension = [&](double ax, double ay, double bx, double by, double w) {
        p.StrokeLine(ax, ay, bx, by, w, false);
        // The arrow tips sit on the two ends of the line and point outward, the second one turned
        // by half a circle. The heads scale with the dpi, the line width does not.
        const double a = std::atan2(by - ay, bx - ax);
        p.Arrow(bx, by, a, 30 * k, 5 * k);
        p.Arrow(ax, ay, a + kPi, 30 * k, 5 * k);
    };
    dimension(l, at(1080, 1), r, at(1080, 1), 1);
    p.Text(1130 * k, 1010 * k, "600", 14);
    dimension(at(1570, 2), t, at(1570, 2), b, 2);
    p.Text(1590 * k, 380 * k, "700", 14);
    dimension(1700 * k, at(1200, 1), 2300 * k, at(1200, 1), 1);
    p.Text(1850 * k, 1120 * k, "R 40: 2.5", 14);

    // The title block: a frame of 3-pixel strokes with texts that do not
    // touch it.
    const double tl = at(880, 3), tt = at(1290, 3), tr = at(2370, 3), tb = at(2370, 3);
    p.StrokeLine(tl, tt, tr, tt, 3, false);
    p.StrokeLine(tr, tt, tr, tb, 3, false);
    p.StrokeLine(tr, tb, tl, tb, 3, false);
    p.StrokeLine(tl, tb, tl, tt, 3, false);
    for (SheetPoint c : {SheetPoint{tl, tt}, SheetPoint{tr, tt}, SheetPoint{tr, tb}, SheetPoint{tl, tb}})
        p.Rect(c.x - 1.5, c.y - 1.5, 3, 3);
    const struct {
        double x, y, points;
        const char* text;
    } texts[] = {{920, 1330, 12, "SCALE 1:50"},       {1500, 1330, 14, "SCALE 1:20"},
                 {920, 1470, 16, "Ø 12.5 H7"},        {1500, 1470, 12, "DRAWN: A.B. 12.03.2024"},
                 {920, 1620, 18, "SHEET 1:1"},        {1500, 1620, 14, "TOL. ±0.05"},
                 {920, 1790, 12, "M12x1.5 DIN 13-1"}, {1500, 1790, 18, "3.2 : 6.3"},
                 {920, 1950, 15, "Ra 1.6; Rz 6.3"},   {1500, 1950, 13, "MAT.: S235JR"},
                 {920, 2110, 17, "A:B 1.25"},         {1500, 2110, 12, "CHECKED: C.D."},
                 {920, 2250, 14, "WEIGHT 2.45 kg"},   {1500, 2250, 16, "REV. 7: 3.1"}};
    // The points are not multiplied by k: Text gives Pango the sheet's dpi, which already scales
    // the glyphs.
    for (const auto& x : texts) p.Text(x.x * k, x.y * k, x.text, x.points);
    return p.Finish();
}

bool WriteSheetTiff(const Sheet& sheet, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // TIFFSetField takes its value as a variable argument, so the casts have to give the type
    // libtiff reads for the tag.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(sheet.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(sheet.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Zero is white here, and the fill order below puts the first pixel in the top bit. Both match
    // the sheet's own layout, so the rows go out unchanged.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(sheet.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(sheet.dpi));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(sheet.height));
    bool ok = true;
    // TIFFWriteScanline wants a buffer that is not const, so each row is copied and the sheet
    // stays untouched.
    std::vector<uint8_t> row(size_t(sheet.stride));
    for (int y = 0; y < sheet.height && ok; ++y) {
        std::memcpy(row.data(), &sheet.bits[size_t(y) * size_t(sheet.stride)], row.size());
        // A negative result ends the loop; the file is closed in either case.
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}
