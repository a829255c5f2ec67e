// Makes the program's default net "DefNet.ndb": character sheets drawn here
// in the fonts a drawing's lettering uses, cut with the OCR sheet's own
// segmentation and normalisation, labelled by the character whose ink box the
// cut matches, and trained into a net of the default type. Usage:
//   morvalen_make_defnet <net file> [<sample list>]
// The optional sample list receives one line per chosen example (code, shape
// and the 400 image bytes in hex); the test of the shipped net reads it.
//
// Everything comes from a fixed seed and a fixed order, so two runs on the
// same machine give the same file.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ocr/ocrcommon.h"
#include "glyphkit/net/net.h"
#include "glyphkit/page/segpage.h"
#include "raster/craster.h"

namespace {

// The characters drawings carry, as windows-1252 codes: A-Z, a-z, 0-9, the
// punctuation and signs of dimensions, the degree, plus-minus and diameter.
const std::vector<int>& DefNetCodes() {
    static const std::vector<int> codes = [] {
        std::vector<int> c;
        for (int i = 'A'; i <= 'Z'; ++i) c.push_back(i);
        for (int i = 'a'; i <= 'z'; ++i) c.push_back(i);
        for (int i = '0'; i <= '9'; ++i) c.push_back(i);
        for (char p : std::string(".,:;-+/()=%")) c.push_back(p);
        for (int i : {0xB0, 0xB1, 0xD8}) c.push_back(i);
        return c;
    }();
    return codes;
}

// The class a cut character is trained as: the small c, o, s, u, v, w, x and
// z are their capitals, whose shape they have; the sheet gives them their
// case by their height (two classes of one shape would only share the
// confidence, and both fall below the tolerance).
int TrainedCode(int code) {
    return code >= 'a' && code <= 'z' && std::strchr("cosuvwxz", code) ? code & ~0x20 : code;
}

// The net type of new nets ("OCRNetAlg"), the examples first chosen per
// character, and the rounds that add the examples the net reads wrongly.
constexpr int kNetType = 5;
constexpr size_t kExamplesPerClass = 25;
constexpr int kHardRounds = 3;
// Of a character's misread examples a quarter joins in a round, at most 32.
constexpr size_t kHardShare = 4, kHardMostPerRound = 32;
// The sheet's default tolerance ("OCRTollerans", per cent): a character read
// with less confidence becomes "?".
constexpr int kTolerance = 60;

struct Sample {
    int code;
    double shape;
    unsigned char image[400];
};

// The ink of a sheet, 1 = ink, with the ink box of every character drawn.
struct Sheet {
    int width = 0, height = 0, dpi = 300;
    std::vector<unsigned char> ink;
    struct Glyph {
        int code;
        CRect box;  // right and bottom exclusive
    };
    std::vector<Glyph> glyphs;
};

// A deterministic stream of numbers (the engine's output is fixed by the
// standard, the distributions of the library are not).
class CStream {
public:
    explicit CStream(unsigned seed) : m_engine(seed) {}
    unsigned Below(unsigned n) { return static_cast<unsigned>(m_engine() % n); }
    double Unit() { return m_engine() / 4294967296.0; }

private:
    std::mt19937 m_engine;
};

// Text is drawn in grey or, for antialias false, in ink and paper only (the
// context's antialias setting does not reach text; the font options do).
PangoLayout* Layout(cairo_t* cr, const char* face, double sizePx, const std::string& text, bool antialias = true) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = pango_font_description_from_string(face);
    pango_font_description_set_absolute_size(d, sizePx * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    if (!antialias) cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), o);
    cairo_font_options_destroy(o);
    pango_layout_context_changed(layout);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// The UTF-8 text of a windows-1252 code of the set.
std::string Utf8Of(int code) {
    std::string s;
    if (code < 128) s = static_cast<char>(code);
    else CString::AppendUtf8(s, static_cast<char32_t>(code));  // 0xB0, 0xB1, 0xD8 are Latin-1 too
    return s;
}

struct Variant {
    bool antialias;   // drawn in grey, then blurred and thresholded
    double threshold; // ink where the grey is above it (0..1)
    double skewDeg;
    int speckles;     // per 100 000 pixels, ink and paper flipped
};

// Draws the set's characters (each once per pass, in an order from the
// stream) as words of one to five characters on the sheet.
Sheet DrawSheet(const char* face, bool slanted, double capMm, int dpi, const Variant& v, int passes, CStream& rnd) {
    const double cap = capMm / 25.4 * dpi;
    const std::vector<int>& codes = DefNetCodes();
    std::vector<int> order;
    for (int p = 0; p < passes; ++p) {
        std::vector<int> pass = codes;
        for (size_t i = pass.size(); i > 1; --i) std::swap(pass[i - 1], pass[rnd.Below(static_cast<unsigned>(i))]);
        order.insert(order.end(), pass.begin(), pass.end());
    }
    const int perRow = 24;
    const int rows = static_cast<int>((order.size() + perRow - 1) / perRow);
    const int margin = static_cast<int>(cap * 2);
    Sheet s;
    s.dpi = dpi;
    s.width = static_cast<int>(margin * 2 + perRow * cap * 1.3);
    s.height = static_cast<int>(margin * 2 + rows * cap * 2.4);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, s.width, s.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, v.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // The font size whose capital H is cap high.
    double size = cap;
    {
        PangoLayout* l = Layout(cr, face, 100, "H");
        PangoRectangle ink, logical;
        pango_layout_get_extents(l, &ink, &logical);
        g_object_unref(l);
        if (ink.height > 0) size = 100 * cap * PANGO_SCALE / ink.height;
    }
    const double slant = slanted ? std::tan(15 * M_PI / 180) : 0.0;
    const double skew = v.skewDeg * M_PI / 180;
    // Page coordinates of a point of the unskewed sheet.
    auto toPage = [&](double x, double y) {
        const double cx = s.width / 2.0, cy = s.height / 2.0;
        const double dx = x - cx, dy = y - cy;
        return std::pair<double, double>(cx + dx * std::cos(skew) - dy * std::sin(skew),
                                         cy + dx * std::sin(skew) + dy * std::cos(skew));
    };
    size_t next = 0;
    for (int r = 0; r < rows; ++r) {
        const double baseline = margin + r * cap * 2.4 + cap * 1.5;
        double x = margin;
        while (next < order.size() && next < static_cast<size_t>((r + 1) * perRow)) {
            // One word of one to five characters.
            const size_t len = std::min<size_t>(1 + rnd.Below(5), std::min(order.size(), static_cast<size_t>((r + 1) * perRow)) - next);
            for (size_t k = 0; k < len; ++k, ++next) {
                const int code = order[next];
                PangoLayout* l = Layout(cr, face, size, Utf8Of(code), v.antialias);
                PangoRectangle ink, logical;
                pango_layout_get_extents(l, &ink, &logical);
                const double base = pango_layout_get_baseline(l) / double(PANGO_SCALE);
                const double top = baseline - base;
                cairo_save(cr);
                cairo_translate(cr, s.width / 2.0, s.height / 2.0);
                cairo_rotate(cr, skew);
                cairo_translate(cr, -s.width / 2.0, -s.height / 2.0);
                cairo_matrix_t shear;
                cairo_matrix_init(&shear, 1, 0, -slant, 1, slant * baseline, 0);
                cairo_transform(cr, &shear);
                cairo_move_to(cr, x, top);
                pango_cairo_show_layout(cr, l);
                cairo_restore(cr);
                // The ink box on the page: the box of the four sheared and turned corners.
                const double ix = x + ink.x / double(PANGO_SCALE), iy = top + ink.y / double(PANGO_SCALE);
                const double iw = ink.width / double(PANGO_SCALE), ih = ink.height / double(PANGO_SCALE);
                double l0 = 1e9, t0 = 1e9, r0 = -1e9, b0 = -1e9;
                for (double cxp : {ix, ix + iw})
                    for (double cyp : {iy, iy + ih}) {
                        const auto p = toPage(cxp + slant * (baseline - cyp), cyp);
                        l0 = std::min(l0, p.first);
                        r0 = std::max(r0, p.first);
                        t0 = std::min(t0, p.second);
                        b0 = std::max(b0, p.second);
                    }
                s.glyphs.push_back({code, CRect(static_cast<int>(std::floor(l0)), static_cast<int>(std::floor(t0)),
                                                static_cast<int>(std::ceil(r0)), static_cast<int>(std::ceil(b0)))});
                x += logical.width / double(PANGO_SCALE);
                g_object_unref(l);
            }
            x += cap * 0.6;  // the blank between words
        }
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<double> grey(static_cast<size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) grey[static_cast<size_t>(y) * s.width + x] = data[y * stride + x] / 255.0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (v.antialias) {
        // A 3 x 3 blur, as the optics of a scanner soften the edges.
        std::vector<double> b(grey.size());
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                double sum = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= s.width || yy >= s.height) continue;
                        sum += grey[static_cast<size_t>(yy) * s.width + xx];
                        ++n;
                    }
                b[static_cast<size_t>(y) * s.width + x] = sum / n;
            }
        grey.swap(b);
    }
    s.ink.assign(grey.size(), 0);
    const double threshold = v.antialias ? v.threshold : 0.5;
    for (size_t i = 0; i < grey.size(); ++i) s.ink[i] = grey[i] > threshold;
    const size_t flips = grey.size() * static_cast<size_t>(v.speckles) / 100000;
    for (size_t i = 0; i < flips; ++i) {
        const size_t at = static_cast<size_t>(rnd.Below(static_cast<unsigned>(grey.size())));
        s.ink[at] = !s.ink[at];
    }
    return s;
}

CRaster* MakeRaster(const Sheet& s) {
    const int bpl = (s.width + 7) / 8;
    std::vector<BYTE> rows(static_cast<size_t>(bpl) * s.height, 0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.ink[static_cast<size_t>(y) * s.width + x])
                rows[static_cast<size_t>(y) * bpl + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    static const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    auto* r = new CRaster(s.dpi, 0, s.width, s.height, 0, 0);
    CTRaster page(rows.data(), static_cast<int>(rows.size()), 1, s.width, s.height, s.dpi, kWhiteBlack, 153, 0, 0);
    r->Copy(&page);
    return r;
}

double Overlap(const CRect& a, const CRect& b) {
    CRect i;
    if (!i.IntersectRect(&a, &b)) return 0;
    const double ai = static_cast<double>(i.Width()) * i.Height();
    const double au = static_cast<double>(a.Width()) * a.Height() + static_cast<double>(b.Width()) * b.Height() - ai;
    return au > 0 ? ai / au : 0;
}

// Cuts the sheet as the OCR sheet cuts a page and keeps every character
// whose box matches one drawn character's ink box.
void CutSheet(const Sheet& s, std::vector<Sample>& pool) {
    std::unique_ptr<CRaster> raster(MakeRaster(s));
    COcrScanRequest q;
    q.raster = raster.get();
    q.keepSingle = 1;
    q.smallest = 10;
    q.largest = 150;
    CString error;
    std::unique_ptr<CSegmentedPage> page(OcrScan(q, &error));
    if (!page) return;
    for (POSITION a = page->GetHeadPositionTextArea(); a;) {
        CTextArea* area = page->GetNextTextArea(a);
        for (POSITION rp = area->GetHeadPositionRow(); rp;) {
            CRow* row = area->GetNextRow(rp);
            for (POSITION wp = row->GetHeadPositionWord(); wp;) {
                CWord* word = row->GetNextWord(wp);
                for (POSITION cp = word->GetHeadPositionCharacter(); cp;) {
                    const RECT box = word->GetNextCharacter(cp)->m_rcBox;
                    const CRect cut(box.left, box.top, box.right + 1, box.bottom + 1);
                    double best = 0, second = 0;
                    int code = -1;
                    for (const Sheet::Glyph& g : s.glyphs) {
                        const double o = Overlap(cut, g.box);
                        if (o > best) {
                            second = best;
                            best = o;
                            code = g.code;
                        } else if (o > second) {
                            second = o;
                        }
                    }
                    if (code < 0 || best < 0.55 || second > 0.2) continue;
                    Sample smp;
                    smp.code = TrainedCode(code);
                    if (NormaliseCharacter(raster.get(), box, smp.image, &smp.shape)) pool.push_back(smp);
                }
            }
        }
    }
}

// The features the net compares: the shape and the 100 ink counts of 5 x 5
// blocks (what the default net type computes).
std::vector<double> Features(const Sample& s) {
    std::vector<double> f(101, 0.0);
    f[0] = s.shape;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if (!(s.image[y * 8 + x / 8] & (0x80 >> (x % 8)))) f[static_cast<size_t>(1 + (y / 5) * 10 + x / 5)] += 1;
    return f;
}

double Distance2(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// The k examples of a class that cover its pool best: the first is the one
// nearest to the pool's mean, each next one the farthest from those chosen.
std::vector<size_t> Cover(const std::vector<const Sample*>& pool, size_t k) {
    std::vector<std::vector<double>> f;
    for (const Sample* s : pool) f.push_back(Features(*s));
    std::vector<size_t> chosen;
    if (f.empty()) return chosen;
    std::vector<double> mean(f[0].size(), 0.0);
    for (const auto& v : f)
        for (size_t i = 0; i < v.size(); ++i) mean[i] += v[i] / f.size();
    size_t first = 0;
    for (size_t i = 1; i < f.size(); ++i)
        if (Distance2(f[i], mean) < Distance2(f[first], mean)) first = i;
    chosen.push_back(first);
    std::vector<double> nearest(f.size());
    for (size_t i = 0; i < f.size(); ++i) nearest[i] = Distance2(f[i], f[first]);
    while (chosen.size() < k) {
        size_t far = 0;
        for (size_t i = 1; i < f.size(); ++i)
            if (nearest[i] > nearest[far]) far = i;
        if (nearest[far] <= 0) break;  // only copies of chosen ones are left
        chosen.push_back(far);
        for (size_t i = 0; i < f.size(); ++i) nearest[i] = std::min(nearest[i], Distance2(f[i], f[far]));
    }
    return chosen;
}

int Progress(void*, int) { return 1; }

bool IsSmall(int code) { return code >= 'a' && code <= 'z'; }
bool IsStrong(int code) { return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'); }

// Is reading code right for a character of truth (its trained class)? A
// small letter read as a capital or digit is what the small letters yield to
// (see below).
bool ReadsAs(int truth, int code) { return code == truth || (IsSmall(truth) && IsStrong(code)); }

std::unique_ptr<CNet> TrainNet(const std::vector<const Sample*>& chosen) {
    auto net = std::make_unique<CNet>(static_cast<int>(chosen.size()), static_cast<int>(DefNetCodes().size()), kNetType);
    for (const Sample* s : chosen) {
        CArray<int, int> classes;
        classes.Add(s->code);
        net->AddExample(reinterpret_cast<const char*>(s->image), s->shape, classes, 1);
    }
    if (net->Train(&Progress, nullptr) != 1) return nullptr;
    return net;
}

// The examples of the pool the net reads wrongly or below the tolerance, by
// character.
std::map<int, std::vector<const Sample*>> Misread(CNet& net, const std::vector<Sample>& pool) {
    static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::map<int, std::vector<const Sample*>> wrong;
    for (const Sample& s : pool) {
        CGlyphBitmap bitmap;
        bitmap.width = bitmap.height = 50;
        bitmap.stride = 8;
        bitmap.bits = s.image;
        bitmap.palette = kBlackWhite;
        bitmap.paletteCount = 2;
        double confidence = 0;
        const int code = net.Classify(bitmap, s.shape, confidence);
        if (!ReadsAs(s.code, code) || static_cast<int>(confidence * 100 + 0.5) < kTolerance) wrong[s.code].push_back(&s);
    }
    return wrong;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <net file> [<sample list>]\n", argv[0]);
        return 2;
    }
    const char* faces[] = {"osifont", "Liberation Sans", "DejaVu Sans", "DejaVu Sans Mono", "Liberation Mono"};
    const double heights[] = {2.5, 3.5, 5, 7};
    const int dpis[] = {200, 300, 400};
    const Variant variants[] = {
        {false, 0.5, 0, 0},     // clean, as a vector plot is rasterised
        {true, 0.3, 0.5, 20},   // bold scan, turned by half a degree
        {true, 0.55, 0, 40},    // plain scan with speckles
        {true, 0.75, -0.5, 0},  // thin scan, turned the other way
    };
    CStream rnd(20260318);
    std::vector<Sample> pool;
    for (const char* face : faces)
        for (bool slanted : {false, true})
            for (double h : heights)
                for (int dpi : dpis)
                    for (const Variant& v : variants) CutSheet(DrawSheet(face, slanted, h, dpi, v, 1, rnd), pool);
    std::map<int, std::vector<const Sample*>> byCode;
    for (const Sample& s : pool) byCode[s.code].push_back(&s);
    const size_t perClass = kExamplesPerClass;
    std::vector<const Sample*> chosen;
    for (int code : DefNetCodes()) {
        if (TrainedCode(code) != code) continue;
        const auto& list = byCode[code];
        if (list.empty()) {
            std::fprintf(stderr, "no example of character %d was cut\n", code);
            return 1;
        }
        for (size_t i : Cover(list, perClass)) chosen.push_back(list[i]);
    }
    // Small letters that look like a capital or a digit (l and I, o and O,
    // x and X in most sans faces) yield to those: a drawing's lettering is
    // mostly capitals and digits. An example of a small letter goes when a
    // capital's or digit's example lies nearer to it than any other example
    // of its own letter.
    {
        std::vector<std::vector<double>> f;
        for (const Sample* s : chosen) f.push_back(Features(*s));
        std::vector<const Sample*> kept;
        for (size_t i = 0; i < chosen.size(); ++i) {
            bool keep = true;
            if (IsSmall(chosen[i]->code)) {
                double own = 1e300, other = 1e300;
                for (size_t j = 0; j < chosen.size(); ++j) {
                    if (j == i) continue;
                    if (chosen[j]->code == chosen[i]->code) own = std::min(own, Distance2(f[i], f[j]));
                    else if (IsStrong(chosen[j]->code)) other = std::min(other, Distance2(f[i], f[j]));
                }
                keep = own <= other;
            }
            if (keep) kept.push_back(chosen[i]);
        }
        chosen.swap(kept);
    }
    // Rounds of hard examples: the net of the examples so far reads the whole
    // pool, and of each character's examples that it misreads those that
    // cover them best join (the first choice spreads the examples over the
    // pool's extremes; these fill the gaps between characters that look
    // alike, O and 0, / and I).
    for (int round = 0; round < kHardRounds; ++round) {
        std::unique_ptr<CNet> net = TrainNet(chosen);
        if (!net) {
            std::fprintf(stderr, "the net could not be trained\n");
            return 1;
        }
        const auto wrong = Misread(*net, pool);
        for (int code : DefNetCodes()) {
            const auto it = wrong.find(code);
            if (it == wrong.end()) continue;
            const size_t k = std::min(kHardMostPerRound, (it->second.size() + kHardShare - 1) / kHardShare);
            for (size_t i : Cover(it->second, k)) chosen.push_back(it->second[i]);
        }
    }
    std::unique_ptr<CNet> trained = TrainNet(chosen);
    if (!trained) {
        std::fprintf(stderr, "the net could not be trained\n");
        return 1;
    }
    CNet& net = *trained;
    if (!net.Save(argv[1])) return 1;
    if (argc > 2) {
        FILE* f = std::fopen(argv[2], "w");
        if (!f) return 1;
        for (const Sample* s : chosen) {
            std::fprintf(f, "%d %.17g ", s->code, s->shape);
            for (unsigned char b : s->image) std::fprintf(f, "%02x", b);
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }
    std::printf("%zu characters cut, %zu examples trained\n", pool.size(), chosen.size());
    return 0;
}
