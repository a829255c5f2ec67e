/*
 * Draws rows of known text with pango and cairo, thresholds the drawing to ink pixels and scores
 * what was read from it. Page generation first adds up the height of the groups, then draws them
 * while recording each row's text and boxes, and last fills the ink array, from which the 1-bit
 * raster is packed. Both passes over the groups rely on the same spacing and must be changed
 * together.
 */
#include "tests/app/ocr/ocrpagegen.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "afxstr.h"
#include "raster/craster.h"

std::vector<OcrGenGroup> OcrTrialGroups() {
    return {
        {"osifont 3.5 mm", "osifont", 3.5, false},   {"osifont 2.5 mm", "osifont", 2.5, false},
        {"osifont 5 mm", "osifont", 5.0, false},     {"Liberation Sans 3.5 mm", "Liberation Sans", 3.5, false},
        {"DejaVu Sans Mono 3.5 mm", "DejaVu Sans Mono", 3.5, false}, {"osifont 3.5 mm turned", "osifont", 3.5, true},
    };
}

const std::vector<std::string>& OcrTrialStrings() {
    // Literals are split after an escape where a hex digit follows, because a hex escape takes in
    // every hex digit after it.
    static const std::vector<std::string> s = {
        "SCALE 1:50",      "\xC3\x98" "25 H7",    "DRAWN BY KL",   "M12X1.5",        "SHEET 2 OF 4",
        "R0.5 TYP",        "PART NO 4711",         "DATE 2024-03-18", "MATERIAL S235",  "\xC2\xB1" "0.1",
        "WELD 45\xC2\xB0", "TOLERANCE ISO 2768",   "REV C",         "30 HOLES \xC3\x98" "8", "CHECKED 17/06",
    };
    return s;
}

namespace {

constexpr double kDpi = 300;

int Pixels(double mm) { return static_cast<int>(std::lround(mm / 25.4 * kDpi)); }

// The caller owns the returned layout and must unref it.
PangoLayout* Layout(cairo_t* cr, const std::string& face, double sizePx, const std::string& text) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = pango_font_description_from_string(face.c_str());
    pango_font_description_set_absolute_size(d, sizePx * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), o);
    cairo_font_options_destroy(o);
    // The options were set after the layout was made, so it must be told to drop what it worked
    // out with the old ones.
    pango_layout_context_changed(layout);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// The font size in pixels whose capital "H" is capPx high.
double SizeForCapHeight(cairo_t* cr, const std::string& face, double capPx) {
    // Measures an H at 100 pixels and scales in proportion, which holds because hinting is off. If
    // the H comes out 70 high, a cap height of 42 needs size 60.
    PangoLayout* l = Layout(cr, face, 100, "H");
    PangoRectangle ink, logical;
    pango_layout_get_extents(l, &ink, &logical);
    g_object_unref(l);
    const double h = static_cast<double>(ink.height) / PANGO_SCALE;
    return h > 0 ? 100 * capPx / h : capPx;
}

}  // namespace

OcrGenPage GenerateOcrPage(const std::vector<OcrGenGroup>& groups, int perGroup, int width) {
    const std::vector<std::string>& all = OcrTrialStrings();
    return GenerateOcrPage(groups, std::vector<std::string>(all.begin(), all.begin() + std::min<size_t>(perGroup, all.size())),
                           width);
}

OcrGenPage GenerateOcrPage(const std::vector<OcrGenGroup>& groups, const std::vector<std::string>& strings, int width) {
    const int n = static_cast<int>(strings.size());
    // Heights first: every group's rows, then the turned groups' columns.
    const int margin = Pixels(10);
    int height = margin;
    // Must add up what y advances by in the drawing loop. Fifteen strings at 3.5 mm take 15 x 124
    // + 71 = 1931 pixels; a turned group takes 945 + 118 = 1063 for any number of strings.
    for (const auto& g : groups) height += g.turned ? Pixels(80) + Pixels(10) : n * Pixels(g.capHeightMm * 3) + Pixels(6);
    height += margin;
    OcrGenPage page;
    page.width = width;
    page.height = height;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    int y = margin;
    for (const auto& g : groups) {
        const double cap = g.capHeightMm / 25.4 * kDpi;
        const double size = SizeForCapHeight(cr, g.face, cap);
        const int pitch = Pixels(g.capHeightMm * 3);
        for (int i = 0; i < n; ++i) {
            const std::string& text = strings[static_cast<size_t>(i)];
            PangoLayout* l = Layout(cr, g.face, size, text);
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(l, &ink, &logical);
            OcrGenRow row;
            row.group = g.name;
            row.text = text;
            row.turned = g.turned;
            double x0, y0;
            cairo_save(cr);
            if (g.turned) {
                // Columns side by side, read from bottom to top.
                x0 = margin + i * (pitch + Pixels(2));
                y0 = y + Pixels(80);
                cairo_translate(cr, x0, y0);
                // After this turn the text runs up the page and its line height extends to the
                // right, so y0 is the lower end of the 80 mm band.
                cairo_rotate(cr, -M_PI / 2);
            } else {
                x0 = margin;
                y0 = y + i * pitch;
                cairo_translate(cr, x0, y0);
            }
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, l);
            cairo_restore(cr);
            // Boxes in page pixels: the ink box of the row, the logical box of each character.
            auto toPage = [&](double lx, double ly) {
                // Repeats the drawing's translation and turn by hand, since the cairo matrix has
                // been restored by now.
                return g.turned ? CPoint(static_cast<int>(std::floor(x0 + ly)), static_cast<int>(std::floor(y0 - lx)))
                                : CPoint(static_cast<int>(std::floor(x0 + lx)), static_cast<int>(std::floor(y0 + ly)));
            };
            auto rectOf = [&](double lx, double ly, double w, double h) {
                // Turning changes which corner is on top, hence the min and max. With the origin
                // at (118, 1000), a layout box at (0, 5) of 100 x 40 gives the corners (123, 1000)
                // and (163, 900).
                CPoint a = toPage(lx, ly), b = toPage(lx + w, ly + h);
                return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            };
            row.box = rectOf(ink.x, ink.y, ink.width, ink.height);
            const char* p = text.c_str();
            for (const char* c = p; *c;) {
                // Pango indexes by byte: a two-byte character such as the diameter sign moves c by
                // two but adds one box.
                const char* next = g_utf8_next_char(c);
                PangoRectangle pos;
                pango_layout_index_to_pos(l, static_cast<int>(c - p), &pos);
                const bool blank = *c == ' ';
                // The character's cell between the row's ink top and bottom.
                row.chars.push_back(blank ? CRect() : rectOf(pos.x / double(PANGO_SCALE), ink.y,
                                                             std::fabs(pos.width / double(PANGO_SCALE)), ink.height));
                c = next;
            }
            g_object_unref(l);
            page.rows.push_back(std::move(row));
        }
        y += g.turned ? Pixels(80) + Pixels(10) : n * pitch + Pixels(6);
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo may pad its rows, so pixels are read by stride and stored by width.
    page.ink.assign(static_cast<size_t>(width) * height, 0);
    for (int yy = 0; yy < height; ++yy)
        for (int xx = 0; xx < width; ++xx) page.ink[static_cast<size_t>(yy) * width + xx] = data[yy * stride + xx] >= 128;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return page;
}

CRaster* OcrGenPage::MakeRaster() const {
    const int bpl = (width + 7) / 8;
    std::vector<BYTE> rows(static_cast<size_t>(bpl) * height, 0);
    // Bits run from the left: x = 10 sets 0x20 in byte 1. A set bit is ink and selects palette
    // entry 1, black.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink[static_cast<size_t>(y) * width + x]) rows[static_cast<size_t>(y) * bpl + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    static const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    auto* r = new CRaster(300, 0, width, height, 0, 0);
    CTRaster page(rows.data(), static_cast<int>(rows.size()), 1, width, height, 300, kWhiteBlack, 153, 0, 0);
    r->Copy(&page);
    return r;
}

double OcrCharacterAccuracy(const std::string& reference, const std::string& read) {
    auto chars = [](const std::string& s) {
        std::vector<char32_t> out;
        for (size_t i = 0; i < s.size();) out.push_back(CString::DecodeUtf8(s.data(), s.size(), i));
        return out;
    };
    const auto a = chars(reference), b = chars(read);
    if (a.empty()) return b.empty() ? 1.0 : 0.0;
    // Two rows of the edit-distance table are enough: prev[j] is the distance between the
    // reference's first i - 1 characters and the first j read ones. After the last swap the result
    // is in prev.
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    // The distance can exceed the reference's length: "A" read as "XYZ" takes 3 edits, and 1 - 3
    // is raised to 0.
    return std::max(0.0, 1.0 - static_cast<double>(prev[b.size()]) / a.size());
}

double OcrOverlap(const CRect& a, const CRect& b) {
    CRect i;
    // An empty a returns early and so cannot become the divisor. The measure is not symmetric: a
    // 10 x 10 box half covered by a 5 x 10 one gives 0.5, the other way round 1.
    if (a.IsRectEmpty() || !i.IntersectRect(&a, &b)) return 0;
    return static_cast<double>(i.Width()) * i.Height() / (static_cast<double>(a.Width()) * a.Height());
}
