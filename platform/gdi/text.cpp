// Text: fonts through pango and fontconfig (face names such as "Arial" are
// matched to a metric-compatible free face), TextOut, ExtTextOut, DrawText,
// extents and metrics. On bitmaps glyphs are drawn without antialiasing into a
// mask and set in the text colour; text ignores the ROP2 mode.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/emf.h"
#include "platform/gdi/gdi_impl.h"

namespace morvalen::gdi {

namespace {

// Upper limit for a character height, applied both to heights in logical units and to the device
// height a transform scales up. Describe clamps to it again, so no larger size reaches pango.
constexpr double kMaxEm = 16384;

// Used for measuring only; DrawPieces makes its own context but sets the same hinting and
// resolution, and the two must stay alike or drawn text would not match its measured width. With
// metric hinting off, advances are not rounded to whole pixels. The context lives as long as its
// thread, so callers must not unref it.
PangoContext* MeasureContext() {
    // Per thread: pango font maps belong to the thread that made them.
    static thread_local PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(c, fo);
        cairo_font_options_destroy(fo);
        pango_cairo_context_set_resolution(c, 72);
        return c;
    }();
    return ctx;
}

// Turns the face, weight, slant and size into a description that the caller must free. Underline
// and strikeout are added in MakeLayout, width and direction by the drawing code.
PangoFontDescription* Describe(const LOGFONT& lf, double em) {
    PangoFontDescription* d = pango_font_description_new();
    char face[LF_FACESIZE + 1] = {};
    // The face name may fill its whole array without a terminating zero; the extra byte of the
    // buffer supplies one.
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    const char* family = face[0] ? face : "Liberation Sans";
    pango_font_description_set_family(d, family);
    // Weight 0 means "not specified" and becomes 400; other values are held within 100 to 1000, so
    // 50 becomes 100.
    int w = lf.lfWeight == 0 ? 400 : std::clamp<int>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(w));
    pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is given in pango units, 1024 to the unit: an em of 12 is passed as 12288.
    // The lower limit keeps a font scaled to almost nothing from getting size zero.
    pango_font_description_set_absolute_size(d, std::clamp(em, 0.01, kMaxEm) * PANGO_SCALE);
    return d;
}

// What a face's metrics depend on.
struct MetricsKey {
    std::string face;
    LONG weight;
    BYTE italic;
    double em;
    // Compares the em exactly. The key holds just those font fields that Describe reads; if
    // Describe comes to use another one, it must be added here, or the cache would return metrics
    // of a different font.
    bool operator==(const MetricsKey&) const = default;
};

// Gives the metrics at the given em in the same unit as the em, before any stretch from lfWidth.
// WidthScale relies on that: it divides by the unstretched average width.
void RawMetrics(const LOGFONT& lf, double em, TextMetrics& tm) {
    // Metrics cost a shaping of sample text each; text is mostly measured and
    // drawn in few fonts in a row, so the last few are kept per thread.
    static thread_local std::vector<std::pair<MetricsKey, TextMetrics>> cache;
    MetricsKey key{std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)), lf.lfWeight, lf.lfItalic, em};
    for (const auto& [k, m] : cache)
        if (k == key) {
            tm = m;
            return;
        }
    PangoFontDescription* d = Describe(lf, em);
    PangoFontMetrics* m = pango_context_get_metrics(MeasureContext(), d, nullptr);
    tm.ascent = pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE);
    tm.descent = pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE);
    tm.aveWidth = pango_font_metrics_get_approximate_char_width(m) / static_cast<double>(PANGO_SCALE);
    // An estimate: twice the digit width stands in for the widest character.
    tm.maxWidth = pango_font_metrics_get_approximate_digit_width(m) / static_cast<double>(PANGO_SCALE) * 2;
    tm.em = em;
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    // At eight entries the oldest one goes. A hit does not move its entry, so the order is that of
    // insertion, not of last use.
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({key, tm});
}

// Character height (em) of a font in logical units.
double EmOf(const LOGFONT& lf) {
    // A negative height is the em itself: -12 gives 12. The conversion to double comes before the
    // sign change, so the lowest LONG does not overflow.
    if (lf.lfHeight < 0) return std::min<double>(-static_cast<double>(lf.lfHeight), kMaxEm);
    double cell = lf.lfHeight == 0 ? 16 : std::min<double>(lf.lfHeight, kMaxEm);
    TextMetrics ref;
    // A positive height is that of the whole cell, ascent plus descent, so the em follows from the
    // face's proportions, measured at em 1000. With ascent 900 and descent 250, a height of 23
    // gives 23 * 1000 / 1150 = 20. Height 0 counts as a cell of 16.
    RawMetrics(lf, 1000, ref);
    double h = ref.ascent + ref.descent;
    return h > 0 ? cell * 1000 / h : cell;
}

// The caller owns the layout and releases it with g_object_unref. The em decides the unit of its
// extents: logical for measuring, device for drawing.
PangoLayout* MakeLayout(PangoContext* ctx, const LOGFONT& lf, double em, const std::string& text) {
    PangoLayout* l = pango_layout_new(ctx);
    PangoFontDescription* d = Describe(lf, em);
    pango_layout_set_font_description(l, d);
    // The layout keeps its own copy of the description, so this one can go at once.
    pango_font_description_free(d);
    if (lf.lfUnderline || lf.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        // A new attribute spans the whole text by default, so no range is set. The list takes over
        // the attribute, and the layout holds its own reference to the list.
        if (lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(l, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    return l;
}

double LayoutWidth(PangoLayout* l) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(l, &ink, &logical);
    // The logical rectangle is made of advances, so spaces at the ends count; the ink box would
    // leave them out.
    return logical.width / static_cast<double>(PANGO_SCALE);
}

// Horizontal stretch asked for by lfWidth, the average character width; a
// negative width counts by its size.
double WidthScale(const LOGFONT& lf, double em) {
    // Width 0 keeps the face's natural proportions.
    if (lf.lfWidth == 0) return 1;
    TextMetrics tm;
    RawMetrics(lf, em, tm);
    double want = std::fabs(static_cast<double>(lf.lfWidth));
    // With an average width of 6 at this em, an lfWidth of 12 gives a stretch of 2. The limits
    // keep the factor from collapsing the text or blowing it up without bound.
    return tm.aveWidth > 0 ? std::clamp(want / tm.aveWidth, 0.01, 100.0) : 1;
}

}  // namespace

// Results are in logical units, since EmOf gives a logical em. The stretch touches widths only;
// ascent, descent and em stay as they are.
void MeasureFont(const LOGFONT& lf, TextMetrics& tm) {
    double em = EmOf(lf);
    RawMetrics(lf, em, tm);
    double ws = WidthScale(lf, em);
    tm.aveWidth *= ws;
    tm.maxWidth *= ws;
}

double TextWidth(const LOGFONT& lf, const std::string& utf8) {
    // The last measurement is kept: text is often measured again in the same
    // font, or in one that differs only in its direction, which the width
    // along the baseline does not depend on.
    struct Last {
        LOGFONT lf{};
        std::string text;
        // Below zero marks that nothing has been measured yet; an empty text with width 0 is still
        // a valid entry.
        double width = -1;
    };
    static thread_local Last last;
    LOGFONT flat = lf;
    flat.lfEscapement = flat.lfOrientation = 0;
    // The fonts are compared byte by byte, including what follows the end of the face name. Fonts
    // that differ only there are simply measured again, which costs time but gives the same width.
    if (last.width >= 0 && last.text == utf8 && std::memcmp(&last.lf, &flat, sizeof flat) == 0) return last.width;
    double em = EmOf(lf);
    PangoLayout* l = MakeLayout(MeasureContext(), lf, em, utf8);
    double w = LayoutWidth(l) * WidthScale(lf, em);
    g_object_unref(l);
    last.lf = flat;
    last.text = utf8;
    last.width = w;
    return w;
}

std::vector<double> CharAdvances(const LOGFONT& lf, const std::u16string& text) {
    // Advance of each UTF-16 unit: the step from where its character starts to
    // where the next one starts (kerning stays with the pair); the characters
    // of one cluster (a ligature) share its width evenly; a surrogate pair's
    // advance goes to its first unit. One pass over the layout's clusters.
    std::vector<double> out(text.size(), 0);
    if (text.empty()) return out;
    double em = EmOf(lf);
    double ws = WidthScale(lf, em);
    std::string all = Utf16ToUtf8(text.data(), text.size());
    // Byte offset of each character's start and the unit it starts at.
    std::vector<size_t> charByte, charUnit;
    size_t byte = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A first surrogate is taken together with the unit after it; one at the very end of the
        // text stands alone.
        bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
        charByte.push_back(byte);
        charUnit.push_back(i);
        // Adds up the UTF-8 length of each character, because pango reports clusters by byte
        // offset. For characters of 1, 2 and 3 bytes the starts are 0, 1 and 3. These offsets must
        // agree with those in the string converted as a whole.
        byte += Utf16ToUtf8(text.data() + i, pair ? 2 : 1).size();
        if (pair) ++i;
    }
    PangoLayout* l = MakeLayout(MeasureContext(), lf, em, all);
    struct Cluster {
        size_t index;
        double x, width;
    };
    std::vector<Cluster> clusters;
    PangoLayoutIter* it = pango_layout_get_iter(l);
    // A new iterator already stands on the first cluster, so the body runs before the first step.
    do {
        PangoRectangle logical;
        pango_layout_iter_get_cluster_extents(it, nullptr, &logical);
        clusters.push_back({static_cast<size_t>(pango_layout_iter_get_index(it)), logical.x / static_cast<double>(PANGO_SCALE),
                            logical.width / static_cast<double>(PANGO_SCALE)});
    } while (pango_layout_iter_next_cluster(it));
    pango_layout_iter_free(it);
    double total = LayoutWidth(l);
    g_object_unref(l);
    // The iterator goes in visual order, so text that reads from right to left yields falling byte
    // offsets. The walk below needs them rising, as c only moves forward.
    std::sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.index < b.index; });
    // Where each character starts.
    std::vector<double> startX(charByte.size(), 0);
    size_t c = 0;
    for (size_t k = 0; k < clusters.size(); ++k) {
        // A cluster reaches to the byte where the next one starts, the last one to the end of the
        // text.
        size_t end = k + 1 < clusters.size() ? clusters[k + 1].index : all.size();
        size_t first = c;
        while (c < charByte.size() && charByte[c] < end) ++c;
        size_t n = c - first;
        // Spreads the characters evenly over the cluster: two characters in a cluster at x 10 with
        // width 8 start at 10 and 14.
        for (size_t j = 0; j < n; ++j) startX[first + j] = clusters[k].x + clusters[k].width * j / n;
    }
    // Characters that fall in no cluster are put at the end of the text, which gives them an
    // advance of 0.
    for (; c < charByte.size(); ++c) startX[c] = total;
    for (size_t j = 0; j < charByte.size(); ++j) {
        double next = j + 1 < charByte.size() ? startX[j + 1] : total;
        // The steps are differences of neighbouring starts, so they add up to the layout's width
        // less the first start, times the stretch. Second units of pairs have no entry in charUnit
        // and keep their 0.
        out[charUnit[j]] = (next - startX[j]) * ws;
    }
    return out;
}

namespace {

struct TextPlan {
    double devX = 0, devY = 0;  // device reference point
    double angle = 0;           // baseline direction on the device, radians
    // Height values are in device units. The stretch wscale is a plain ratio and acts along the
    // baseline only.
    double emDev = 0, ascent = 0, descent = 0, width = 0, wscale = 1;
    // Factor from logical to device lengths, which RenderText applies to the caller's advances.
    double scale = 1;
};

// Works out once where the text stands, which way it runs and how large it is on the device, so
// that RenderText can lay out the cell in unrotated baseline coordinates.
TextPlan Plan(Dc& dc, const LOGFONT& lf, double x, double y) {
    TextPlan p;
    Xf xf = dc.Transform();
    xf.Apply(x, y, p.devX, p.devY);
    double det = xf.m11 * xf.m22 - xf.m12 * xf.m21;
    // The escapement is in tenths of a degree: 900 is 90 degrees.
    double a = lf.lfEscapement / 10.0 * M_PI / 180.0;
    // Counter-clockwise on the screen; a transform that turns y upwards flips it.
    double lx = std::cos(a), ly = det < 0 ? std::sin(a) : -std::sin(a);
    // The baseline's direction goes through the matrix without its translation, so a rotation in
    // the transform adds to the font's own. With an identity transform, 900 gives (0, -1) and an
    // angle of -pi/2, which is upwards on a device whose y grows downwards.
    double dx = lx * xf.m11 + ly * xf.m21, dy = lx * xf.m12 + ly * xf.m22;
    p.angle = std::atan2(dy, dx);
    p.scale = xf.Scale();
    double em = EmOf(lf);
    p.emDev = std::min(em * p.scale, kMaxEm);
    TextMetrics tm;
    RawMetrics(lf, p.emDev, tm);
    p.ascent = tm.ascent;
    p.descent = tm.descent;
    // lfWidth is in logical units, so the ratio is taken at the logical em. At the device em it
    // would be wrong by the factor p.scale.
    p.wscale = WidthScale(lf, em);
    return p;
}

// Positions (device units along the baseline) of each text piece.
struct Piece {
    std::string text;
    // Offset from the start of the text, with the font's stretch already included.
    double pos;
};

void DrawPieces(cairo_t* cr, Dc& dc, const LOGFONT& lf, const TextPlan& p, const std::vector<Piece>& pieces,
                double startX, double baselineY, bool antialias) {
    PangoContext* ctx = pango_cairo_create_context(cr);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    pango_cairo_context_set_resolution(ctx, 72);
    for (const Piece& pc : pieces) {
        PangoLayout* l = MakeLayout(ctx, lf, p.emDev, pc.text);
        // Pango places a layout by its top edge; moving up by this distance puts its baseline on
        // the wanted line.
        double base = pango_layout_get_baseline(l) / static_cast<double>(PANGO_SCALE);
        cairo_save(cr);
        // Cairo applies the last call to the coordinates first: the glyphs are stretched, shifted
        // along the baseline, turned about the reference point and then moved to it. The stretch
        // must come after the shift in the code, or pc.pos would be stretched a second time.
        cairo_translate(cr, p.devX, p.devY);
        cairo_rotate(cr, p.angle);
        cairo_translate(cr, startX + pc.pos, baselineY);
        cairo_scale(cr, p.wscale, 1);
        cairo_move_to(cr, 0, -base);
        pango_cairo_show_layout(cr, l);
        cairo_restore(cr);
        g_object_unref(l);
    }
    g_object_unref(ctx);
}

void CellPath(cairo_t* cr, const TextPlan& p, double x0, double y0, double x1, double y1) {
    cairo_save(cr);
    cairo_translate(cr, p.devX, p.devY);
    cairo_rotate(cr, p.angle);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    // The path is not part of the saved state, and its points were transformed when added. The
    // turned rectangle therefore survives the restore, ready for the caller to fill.
    cairo_restore(cr);
}

}  // namespace

// Places the text at a logical point, then splits by target: a metafile only gets bounds, a vector
// target is drawn through cairo, a bitmap through a mask. If dx is given it needs one logical
// advance per UTF-16 unit, and each character becomes a piece of its own; without dx the whole
// text is one layout.
void RenderText(Dc& dc, double x, double y, const std::string& utf8, const INT* dx, UINT count16,
                const RECT* clipLogical) {
    const LOGFONT& lf = dc.CurFont()->lf;
    TextPlan p = Plan(dc, lf, x, y);
    std::u16string u16 = Utf8ToUtf16(utf8);
    std::vector<Piece> pieces;
    double width = 0;
    if (dx) {
        // Longer runs than any line of a drawing are cut (each character is a layout).
        size_t n = std::min<size_t>({u16.size(), count16, 8192});
        for (size_t i = 0; i < n; ++i) {
            bool pair = u16[i] >= 0xD800 && u16[i] <= 0xDBFF && i + 1 < n;
            // A piece starts at the width summed so far: advances 10 and 12 at scale 2 give
            // positions 0 and 20 and a width of 44.
            pieces.push_back({Utf16ToUtf8(u16.data() + i, pair ? 2 : 1), width});
            width += dx[i] * p.scale;
            if (pair) {
                ++i;
                // Both units of a pair carry an entry in dx, and both count towards the width.
                width += dx[i] * p.scale;
            }
        }
    } else {
        // One layout for the whole text keeps kerning and ligatures, which single pieces would
        // lose.
        PangoLayout* l = MakeLayout(MeasureContext(), lf, p.emDev, utf8);
        width = LayoutWidth(l) * p.wscale;
        g_object_unref(l);
        pieces.push_back({utf8, 0});
    }
    UINT align = dc.s.textAlign;
    double startX = 0;
    // TA_CENTER contains the bit of TA_RIGHT, so it must be compared as a whole and tested first.
    if ((align & TA_CENTER) == TA_CENTER) startX = -width / 2;
    else if (align & TA_RIGHT) startX = -width;
    double baseline = 0;
    // Distance from the reference point down to the baseline. TA_BASELINE contains the bit of
    // TA_BOTTOM, so again the wider value is tested first.
    if ((align & TA_BASELINE) == TA_BASELINE) baseline = 0;
    else if (align & TA_BOTTOM) baseline = -p.descent;
    else baseline = p.ascent;
    if (align & TA_UPDATECP) {
        // The current position moves along the baseline by the text's width.
        Xf inv;
        // With a transform that cannot be inverted there is no logical point to store, and the
        // current position stays.
        if (dc.Transform().Invert(inv)) {
            double ex = p.devX + std::cos(p.angle) * (startX + width), ey = p.devY + std::sin(p.angle) * (startX + width);
            // Centred text leaves the position at the reference point; the sum above would put it
            // half a width further on.
            if ((align & TA_CENTER) == TA_CENTER) {
                ex = p.devX;
                ey = p.devY;
            }
            double lx, ly;
            inv.Apply(ex, ey, lx, ly);
            dc.s.cur = {Lim(std::round(lx)), Lim(std::round(ly))};
        }
    }
    double cellTop = baseline - p.ascent, cellBottom = baseline + p.descent;
    // Device box of the text cell, for masks and bounds.
    double cs = std::cos(p.angle), sn = std::sin(p.angle);
    double xs[4], ys[4];
    double cx[4] = {startX, startX + width, startX + width, startX};
    double cy[4] = {cellTop, cellTop, cellBottom, cellBottom};
    for (int i = 0; i < 4; ++i) {
        // The same rotation that cairo applies in DrawPieces and CellPath, written out to find the
        // cell's corners on the device.
        xs[i] = p.devX + cx[i] * cs - cy[i] * sn;
        ys[i] = p.devY + cx[i] * sn + cy[i] * cs;
    }
    // Glyphs such as slanted letters may reach beyond their cell, so the box grows by half an em
    // and two pixels.
    double pad = p.emDev * 0.5 + 2;
    // Keeps the conversions to int in range, and the differences between edges as well.
    const double lim = 1 << 29;
    int bl = static_cast<int>(std::clamp(std::floor(*std::min_element(xs, xs + 4) - pad), -lim, lim));
    int bt = static_cast<int>(std::clamp(std::floor(*std::min_element(ys, ys + 4) - pad), -lim, lim));
    int br = static_cast<int>(std::clamp(std::ceil(*std::max_element(xs, xs + 4) + pad), -lim, lim));
    int bb = static_cast<int>(std::clamp(std::ceil(*std::max_element(ys, ys + 4) + pad), -lim, lim));
    if (dc.kind == DcKind::Metafile) {
        // RecordText depends on this: it reads the bounds added here to learn the size of the
        // cell. The padding is left out, and the current position has already been updated above.
        dc.rec->AddBounds(std::floor(*std::min_element(xs, xs + 4)), std::floor(*std::min_element(ys, ys + 4)),
                          std::ceil(*std::max_element(xs, xs + 4)), std::ceil(*std::max_element(ys, ys + 4)));
        return;
    }
    RECT clipDev{0, 0, 0, 0};
    bool extraClip = false;
    if (clipLogical) {
        POINT a = dc.DevPt(clipLogical->left, clipLogical->top), b = dc.DevPt(clipLogical->right, clipLogical->bottom);
        // The transform may mirror an axis, so the corners are put in order after mapping.
        clipDev = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        extraClip = true;
    }
    if (dc.vec) {
        cairo_t* cr = dc.vec->Cr();
        cairo_save(cr);
        if (dc.s.clipped) {
            // All rectangles go into one path before the single clip, which gives their union.
            // Clipping after each one would leave only what they have in common.
            for (const RECT& r : dc.s.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_clip(cr);
        }
        if (extraClip) {
            cairo_rectangle(cr, clipDev.left, clipDev.top, clipDev.right - clipDev.left, clipDev.bottom - clipDev.top);
            cairo_clip(cr);
        }
        if (dc.s.bkMode == OPAQUE) {
            // The cell is filled before the glyphs, which are then painted on top, and it turns
            // with the baseline.
            CellPath(cr, p, startX, cellTop, startX + width, cellBottom);
            COLORREF c = dc.s.bk;
            cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
            cairo_fill(cr);
        }
        COLORREF c = dc.s.text;
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        DrawPieces(cr, dc, lf, p, pieces, startX, baseline, true);
        cairo_restore(cr);
        return;
    }
    Surface* s = dc.Target();
    if (!s) return;
    RECT cb = dc.ClipBounds();
    int l = std::max<int>(bl, cb.left), t = std::max<int>(bt, cb.top);
    int r = std::min<int>(br, cb.right), b = std::min<int>(bb, cb.bottom);
    if (extraClip) {
        l = std::max<int>(l, clipDev.left);
        t = std::max<int>(t, clipDev.top);
        r = std::min<int>(r, clipDev.right);
        b = std::min<int>(b, clipDev.bottom);
    }
    // Nothing visible is left. This also guarantees a mask of at least one pixel each way.
    if (l >= r || t >= b) return;
    int w = r - l, h = b - t;
    cairo_surface_t* ms = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(ms);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Lets the drawing helpers go on using device coordinates, although the mask covers only the
    // visible part starting at (l, t).
    cairo_translate(cr, -l, -t);
    // Value 255: glyph; value 128: background cell.
    if (dc.s.bkMode == OPAQUE) {
        cairo_set_source_rgba(cr, 0, 0, 0, 128 / 255.0);
        CellPath(cr, p, startX, cellTop, startX + width, cellBottom);
        cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Glyph pixels replace the background's 128 with 255 instead of being blended with it, so the
    // loop below can tell the two apart.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    DrawPieces(cr, dc, lf, p, pieces, startX, baseline, false);
    cairo_destroy(cr);
    // Pending drawing must be finished before the pixels are read directly.
    cairo_surface_flush(ms);
    const uint8_t* data = cairo_image_surface_get_data(ms);
    // Rows may be padded, so the step from row to row is the stride and not w.
    int stride = cairo_image_surface_get_stride(ms);
    uint32_t tv = s->ValueOf(dc.s.text), bv = s->ValueOf(dc.s.bk);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            uint8_t m = data[yy * stride + xx];
            // The limits lie halfway round the two mask values: below 64 the pixel is left alone,
            // from 64 to 191 it is background, from 192 it is text.
            if (m < 64) continue;
            int px = l + xx, py = t + yy;
            // The box was cut to the bounds of the clip only; a clip of several rectangles can
            // have gaps inside them.
            if (!dc.ClipContains(px, py)) continue;
            s->Set(px, py, m >= 192 ? tv : bv);
        }
    cairo_surface_destroy(ms);
}

}  // namespace morvalen::gdi

using namespace morvalen::gdi;

namespace {

// Writes one text record and its bounds instead of drawing. The record carries advances even when
// the caller gave none, so its spacing is fixed at recording time. A dx that is given must hold
// one entry per UTF-16 unit.
void RecordText(Dc& d, int x, int y, UINT options, const RECT* r, const std::u16string& text, const INT* dx) {
    std::vector<INT> adv;
    if (dx) adv.assign(dx, dx + text.size());
    else {
        // Whole advances that add up to the text's rounded width: each is the
        // step between the rounded positions before and after its character.
        double at = 0;
        LONG placed = 0;
        for (double a : CharAdvances(d.CurFont()->lf, text)) {
            at += a;
            // Advances of 5.4, 5.4 and 5.4 reach 5.4, 10.8 and 16.2, rounded 5, 11 and 16, so 5, 6
            // and 5 are stored. Rounding each alone would give 15 in all instead of 16.
            LONG next = Lim(std::round(at));
            adv.push_back(next - placed);
            placed = next;
        }
    }
    d.rec->ResetLast();
    RECT bounds{0, 0, -1, -1};
    // Measure the drawn cell through the recorder's bounds.
    RECT before = d.rec->bounds;
    // Emptied so that RenderText leaves just this text's box here; right below left means empty.
    // The earlier bounds are put back afterwards and the text's box is merged into them.
    d.rec->bounds = {0, 0, -1, -1};
    RenderText(d, x, y, Utf16ToUtf8(text.data(), text.size()), adv.data(), static_cast<UINT>(text.size()), nullptr);
    bounds = d.rec->bounds;
    d.rec->bounds = before;
    if (bounds.right >= bounds.left) d.rec->AddBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (options & ETO_OPAQUE && r) {
        POINT a = d.DevPt(r->left, r->top), b = d.DevPt(r->right, r->bottom);
        // Bounds include their right and bottom edges, while the rectangle does not, hence the
        // minus one.
        d.rec->AddBounds(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1);
    }
    RecBuf b;
    uint32_t n = static_cast<uint32_t>(text.size());
    // Offsets count from the start of the record: 8 bytes of type and size plus 68 bytes of fixed
    // fields make 76. The string is padded to four bytes: 3 units take 6 bytes, rounded up to 8,
    // so the advances start at 84.
    uint32_t offString = 76, strBytes = (n * 2 + 3) & ~3u, offDx = offString + strBytes;
    // The order and size of the fields written from here to offDx must match the 76 above.
    b.rect(bounds).u32(static_cast<uint32_t>(d.s.graphicsMode)).f32(1).f32(1);
    b.i32(x).i32(y).u32(n).u32(offString).u32(options);
    b.rect(r ? *r : RECT{0, 0, -1, -1}).u32(offDx);
    for (char16_t c : text) b.u16(c);
    // Must pad exactly as strBytes assumes, or offDx would not point at the advances.
    b.pad4();
    for (INT a : adv) b.i32(a);
    d.rec->Emit(EMR_EXTTEXTOUTW, b);
}

}  // namespace

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* r, LPCWSTR text, UINT count, const INT* dx) {
    Dc* d = DcFromHandle(h);
    // Null text is accepted only with a count of 0, and runs of more than 1048576 units are
    // refused.
    if (!d || (count && !text) || count > (1u << 20)) return FALSE;
    std::u16string s(text ? text : u"", count);
    int rx = x, ry = y;
    // With TA_UPDATECP the text starts at the current position, and the x and y passed in are
    // ignored.
    if (d->s.textAlign & TA_UPDATECP) {
        rx = d->s.cur.x;
        ry = d->s.cur.y;
    }
    if (d->rec) {
        RecordText(*d, rx, ry, options, r, s, dx);
        return TRUE;
    }
    if ((options & ETO_OPAQUE) && r) {
        POINT a = d->DevPt(r->left, r->top), b = d->DevPt(r->right, r->bottom);
        Brush bk;
        bk.color = d->s.bk;
        // Filled before the text so that the glyphs lie on top. The fill covers the given
        // rectangle whatever the size of the text, and R2_COPYPEN keeps it independent of the
        // context's raster mode.
        RenderRectFill(*d, {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, &bk,
                       R2_COPYPEN);
    }
    RenderText(*d, rx, ry, Utf16ToUtf8(s.data(), s.size()), dx, count, (options & ETO_CLIPPED) ? r : nullptr);
    return TRUE;
}

BOOL ExtTextOut(HDC h, int x, int y, UINT options, const RECT* r, LPCSTR text, UINT count, const INT* dx) {
    if (count && !text) return FALSE;
    std::u16string s = Utf8ToUtf16(std::string(text ? text : "", count));
    // dx counts characters of the UTF-8 text; one entry per UTF-16 unit here.
    std::vector<INT> d16;
    if (dx) {
        size_t ci = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            bool low = s[i] >= 0xDC00 && s[i] <= 0xDFFF && i > 0;
            // The second half of a pair gets 0 and takes no entry from dx, so the first half holds
            // the whole advance. For a paired character followed by "a", the advances 7 and 9
            // become 7, 0, 9.
            d16.push_back(low ? 0 : dx[ci]);
            if (!low) ++ci;
        }
    }
    return ExtTextOutW(h, x, y, options, r, s.data(), static_cast<UINT>(s.size()), dx ? d16.data() : nullptr);
}

BOOL TextOut(HDC h, int x, int y, LPCSTR text, int count) {
    if (!text) return FALSE;
    // A negative count means the text ends at its terminating zero.
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    return ExtTextOut(h, x, y, 0, nullptr, text, static_cast<UINT>(n), nullptr);
}

BOOL GetTextExtentPoint32(HDC h, LPCSTR text, int count, LPSIZE size) {
    Dc* d = DcFromHandle(h);
    if (!d || !size || (!text && count > 0)) return FALSE;
    std::string s(text ? text : "", count < 0 ? std::strlen(text ? text : "") : static_cast<size_t>(count));
    const LOGFONT& lf = d->CurFont()->lf;
    TextMetrics tm;
    MeasureFont(lf, tm);
    size->cx = static_cast<LONG>(std::lround(TextWidth(lf, s)));
    // Ascent and descent are rounded separately, as in GetTextMetrics and DrawText, so all three
    // agree on the line height: 9.6 and 2.6 give 10 + 3 = 13, where rounding the sum would give
    // 12.
    size->cy = static_cast<LONG>(std::lround(tm.ascent) + std::lround(tm.descent));
    return TRUE;
}

BOOL GetTextMetrics(HDC h, LPTEXTMETRIC out) {
    Dc* d = DcFromHandle(h);
    if (!d || !out) return FALSE;
    const LOGFONT& lf = d->CurFont()->lf;
    TextMetrics tm;
    MeasureFont(lf, tm);
    TEXTMETRIC t{};
    t.tmAscent = static_cast<LONG>(std::lround(tm.ascent));
    t.tmDescent = static_cast<LONG>(std::lround(tm.descent));
    t.tmHeight = t.tmAscent + t.tmDescent;
    // The part of the cell height beyond the em: a height of 23 with an em of 20 leaves 3. It is
    // held at 0 for faces whose cell is smaller than their em.
    t.tmInternalLeading = std::max<LONG>(0, t.tmHeight - static_cast<LONG>(std::lround(tm.em)));
    t.tmExternalLeading = 0;
    t.tmAveCharWidth = static_cast<LONG>(std::lround(tm.aveWidth));
    // The widest character is an estimate, so it is kept from falling below the average.
    t.tmMaxCharWidth = static_cast<LONG>(std::lround(std::max(tm.maxWidth, tm.aveWidth)));
    t.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    t.tmDigitizedAspectX = t.tmDigitizedAspectY = 96;
    t.tmFirstChar = 32;
    t.tmLastChar = 126;
    t.tmDefaultChar = '?';
    t.tmBreakChar = ' ';
    t.tmItalic = lf.lfItalic;
    t.tmUnderlined = lf.lfUnderline;
    t.tmStruckOut = lf.lfStrikeOut;
    t.tmPitchAndFamily = lf.lfPitchAndFamily;
    t.tmCharSet = lf.lfCharSet;
    *out = t;
    return TRUE;
}

// Reports the name asked for in the font, not that of the face matched to it.
int GetTextFace(HDC h, int count, LPSTR face) {
    Dc* d = DcFromHandle(h);
    if (!d) return 0;
    const char* f = d->CurFont()->lf.lfFaceName;
    int n = static_cast<int>(strnlen(f, LF_FACESIZE - 1));
    // Without a buffer the result is the size needed, including the terminating zero; with one it
    // is the number of characters copied, without the zero.
    if (!face) return n + 1;
    if (count <= 0) return 0;
    // One place is kept for the zero: "Arial" into a buffer of 5 gives "Aria" and returns 4.
    int k = std::min(n, count - 1);
    std::memcpy(face, f, static_cast<size_t>(k));
    face[k] = 0;
    return k;
}

namespace {

// Removes prefix marks: "&&" gives "&", a single "&" disappears.
std::string StripPrefix(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out.push_back('&');
                // Steps over the second mark so that it does not start a new prefix: "&&&" gives a
                // single "&".
                ++i;
            }
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

// Shortens a line that is wider than maxW. The end ellipsis keeps the most
// of the line's start before "..."; the path ellipsis keeps the last path
// component (after the last backslash or slash) and takes characters from the end
// of what comes before it, and when even "..." and the component do not fit it
// shortens the component at its end as well.
std::string Ellipsize(const LOGFONT& lf, const std::string& line, double maxW, UINT format) {
    if (!(format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) || TextWidth(lf, line) <= maxW) return line;
    const std::string dots = "...";
    auto endEllipsis = [&](const std::string& s, const std::string& tail) {
        // Whole characters go: a cut never falls inside a UTF-8 sequence.
        for (size_t keep = s.size(); keep > 0; --keep) {
            // A byte of the form 10xxxxxx continues a character, so the cut moves on to that
            // character's first byte.
            if ((static_cast<unsigned char>(s[keep - 1]) & 0xC0) == 0x80) continue;
            std::string cand = s.substr(0, keep - 1) + dots + tail;
            // Candidates get shorter one character at a time, so the first that fits keeps the
            // most text.
            if (TextWidth(lf, cand) <= maxW) return cand;
        }
        // Returned even when it is wider than maxW; there is nothing left to take away.
        return dots + tail;
    };
    if (format & DT_PATH_ELLIPSIS) {
        const size_t slash = line.find_last_of("\\/");
        if (slash != std::string::npos) {
            const std::string head = line.substr(0, slash), tail = line.substr(slash);
            // "C:\docs\report.txt" is tried first as "C:\doc...\report.txt", with the separator
            // kept as part of the tail.
            if (TextWidth(lf, dots + tail) <= maxW) return endEllipsis(head, tail);
            return endEllipsis(dots + tail, "");
        }
    }
    // Also reached with the path flag when the line has no separator.
    return endEllipsis(line, "");
}

}  // namespace

// Splits the text into lines, wraps and shortens them, then either reports the size or draws each
// line through ExtTextOut. Returns the height of all lines, or 0 when a handle or pointer is
// missing.
int DrawText(HDC h, LPCSTR text, int count, LPRECT r, UINT format) {
    Dc* d = DcFromHandle(h);
    if (!d || !r || !text) return 0;
    std::string s(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
    // Done before anything is measured, so that the marks take no width.
    if (!(format & DT_NOPREFIX)) s = StripPrefix(s);
    const LOGFONT& lf = d->CurFont()->lf;
    TextMetrics tm;
    MeasureFont(lf, tm);
    LONG lineH = static_cast<LONG>(std::lround(tm.ascent) + std::lround(tm.descent));
    double maxW = r->right - r->left;
    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) {
        for (char& c : s)
            if (c == '\r' || c == '\n') c = ' ';
        lines.push_back(s);
    } else {
        // A line ends at a line feed, a carriage return or both together.
        std::string cur;
        // Runs one step past the end to store the last line. An empty text therefore still gives
        // one line, and a final line break adds an empty one.
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == '\n' || s[i] == '\r') {
                if (i < s.size() && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
                lines.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(s[i]);
            }
        }
        if (format & DT_WORDBREAK) {
            std::vector<std::string> wrapped;
            for (const std::string& line : lines) {
                std::string acc;
                size_t i = 0;
                // The equal sign lets an empty line pass through once, so blank lines survive the
                // wrapping.
                while (i <= line.size()) {
                    size_t j = line.find(' ', i);
                    if (j == std::string::npos) j = line.size();
                    std::string word = line.substr(i, j - i);
                    std::string cand = acc.empty() ? word : acc + " " + word;
                    // A line is closed only when it already holds something, so a single word
                    // wider than maxW gets a line of its own and is not split.
                    if (!acc.empty() && TextWidth(lf, cand) > maxW) {
                        wrapped.push_back(acc);
                        acc = word;
                    } else {
                        acc = cand;
                    }
                    i = j + 1;
                }
                wrapped.push_back(acc);
            }
            lines = std::move(wrapped);
        }
    }
    // Comes after wrapping and before the widths are taken, so DT_CALCRECT reports the shortened
    // lines.
    for (std::string& l : lines) l = Ellipsize(lf, l, maxW, format);
    double widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, TextWidth(lf, l));
    LONG total = lineH * static_cast<LONG>(lines.size());
    if (format & DT_CALCRECT) {
        // With word breaking the caller's width is kept unless a line is wider; otherwise the
        // rectangle takes the width of the widest line. Left and top do not change, and nothing is
        // drawn.
        if (!(format & DT_WORDBREAK) || widest > maxW) r->right = r->left + static_cast<LONG>(std::lround(widest));
        r->bottom = r->top + total;
        return total;
    }
    LONG y = r->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM) y = r->bottom - lineH;
        else if (format & DT_VCENTER) y = r->top + (r->bottom - r->top - lineH) / 2;
    }
    UINT oldAlign = d->s.textAlign;
    // The recorder needs its own alignment record, as whoever plays the metafile back does not see
    // the change to d->s.
    if (d->rec) d->rec->EmitU32(EMR_SETTEXTALIGN, TA_LEFT | TA_TOP);
    // The loop below computes top left corners, so the caller's alignment must not apply. This
    // also clears TA_UPDATECP, under which ExtTextOutW would ignore x and y. The old value is
    // restored after the loop, so an early return from it would leave the context changed.
    d->s.textAlign = TA_LEFT | TA_TOP;
    for (const std::string& l : lines) {
        LONG w = static_cast<LONG>(std::lround(TextWidth(lf, l)));
        LONG x = r->left;
        if (format & DT_CENTER) x = r->left + (r->right - r->left - w) / 2;
        else if (format & DT_RIGHT) x = r->right - w;
        ExtTextOut(h, x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, r, l.data(), static_cast<UINT>(l.size()), nullptr);
        y += lineH;
    }
    d->s.textAlign = oldAlign;
    if (d->rec) d->rec->EmitU32(EMR_SETTEXTALIGN, oldAlign);
    return total;
}

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its patterns in a form the leak checker cannot follow, so
// the font caches behind pango show up as leaks at exit; they are not ours to
// free. This object is linked whenever text is drawn or measured.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The suppressions used are not listed on standard error at exit: programs
// whose output is checked (the main program under its tests) keep it clean.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
