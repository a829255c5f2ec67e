// The design model of DGN V7 files: palettes, units, extents, the writer and
// the drawing the renderer shows.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cadkit/dgnmodel.h"
#include "platform/winapi/atomicfile.h"

namespace {

// Turns a parsed design into a drawing for the renderer, and back into file bytes. odDgMakeDrawing
// sets up the fixed layer, style, block and layout, then DrawingBuilder walks the element tree,
// adds entities to the model block and descends into attached references, carrying a matrix for
// points and a scale for plain lengths. The writer joins the raw records and patches in just the
// level masks and the references' display flags, so changes to decoded geometry do not reach the
// file. Palettes keep red in the low byte, and the bytes are swapped when an entity is coloured.
constexpr int kMaxReferenceDepth = 8;

std::array<uint32_t, 256> makeDefaultPalette() {
    std::array<uint32_t, 256> p{};
    // White, blue, green, red, yellow, violet, orange, cyan, then a ramp of
    // hues at falling brightness and a grey ramp at the end.
    const uint32_t first[8] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x007FFF, 0xFFFF00};
    for (size_t i = 0; i < 8; ++i) p[i] = first[i];
    // Eight rows of 28 hues, each row 0.11 darker than the one before. Entry 36 has k = 28, so hue
    // 0 and value 0.89, which gives red 227 with no green or blue.
    for (size_t i = 8; i < 232; ++i) {
        size_t k = i - 8;
        double hue = double(k % 28) / 28.0 * 6.0;
        double value = 1.0 - double(k / 28) * 0.11;
        double f = hue - std::floor(hue);
        double r = 0, g = 0, b = 0;
        switch (int(hue)) {
        case 0: r = 1, g = f; break;
        case 1: r = 1 - f, g = 1; break;
        case 2: g = 1, b = f; break;
        case 3: g = 1 - f, b = 1; break;
        case 4: r = f, b = 1; break;
        default: r = 1, b = 1 - f; break;
        }
        auto c = [&](double x) { return uint32_t(std::lround(x * value * 255.0)); };
        p[i] = c(r) | c(g) << 8 | c(b) << 16;
    }
    for (size_t i = 232; i < 256; ++i) {
        // Falls from 255 at entry 232 to 0 at entry 255.
        uint32_t v = uint32_t((255 - i) * 255 / 23);
        p[i] = v | v << 8 | v << 16;
    }
    return p;
}

void put16(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// The raw bytes of a complex header cover its own record alone, so its members have to follow at
// once and in order; the recursion does the same for nested ones.
void writeElement(const OdDgElement& e, std::vector<uint8_t>& out) {
    out.insert(out.end(), e.raw.begin(), e.raw.end());
    for (const auto& c : e.children) writeElement(c, out);
}

void addExtents(const std::vector<OdDgElement>& elements, OdGeExtents3d& ext) {
    for (const auto& e : elements) {
        // Leaving here also keeps the members of an undrawn element out of the box.
        if (!e.drawn || e.deleted) continue;
        if (e.type == kDgEllipse || e.type == kDgArc) {
            // The larger axis is taken in both directions, so rotation and sweep need not be
            // considered; the box can be larger than the arc.
            double r = std::max(std::fabs(e.primary), std::fabs(e.secondary));
            ext.add(OdGePoint3d{e.origin.x - r, e.origin.y - r, e.origin.z});
            ext.add(OdGePoint3d{e.origin.x + r, e.origin.y + r, e.origin.z});
        } else if (e.type == kDgText) {
            // One textWidth per byte, and at least one for an empty text. The origin and the
            // opposite corner are added: width 2, five bytes, height 3 and no rotation give the
            // origin plus (10, 3).
            double len = e.textWidth * double(std::max<size_t>(e.text.size(), 1));
            double a = e.rotation * M_PI / 180.0;
            ext.add(e.origin);
            ext.add(OdGePoint3d{e.origin.x + len * std::cos(a) - e.textHeight * std::sin(a),
                     e.origin.y + len * std::sin(a) + e.textHeight * std::cos(a), e.origin.z});
        } else if (e.type != kDgCellHeader) {
            for (const auto& p : e.points) ext.add(p);
        }
        addExtents(e.children, ext);
    }
}

// Swaps the red and blue bytes and drops the top one: palette blue 0xFF0000 becomes 0x0000FF.
uint32_t rgbOf(uint32_t colorref) {
    return (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
}

// Dash patterns of the line styles 1..7 in millimetres: drawn, gap, drawn...
const std::vector<double>& stylePattern(int style) {
    static const std::vector<double> kPatterns[8] = {
        {}, {0.3, 1.0}, {2.0, 1.0}, {4.0, 1.0}, {2.5, 0.8, 0.3, 0.8}, {1.0, 0.8}, {2.5, 0.8, 0.3, 0.8, 0.3, 0.8},
        {4.0, 0.8, 1.5, 0.8}};
    // Style 0 has an empty pattern, which dashes() turns down because its period is 0. The others
    // hold an even number of lengths, so drawn and gap stay in step when the pattern starts again.
    return kPatterns[style & 7];
}

constexpr double kMaxDashes = 100000;

// The drawn pieces of a polyline under a dash pattern (lengths in the
// polyline's units), appended to pieces; false when it would need too many.
bool dashes(const std::vector<OdGePoint3d>& pts, const std::vector<double>& pattern, double scale,
            std::vector<std::vector<OdGePoint3d>>& pieces) {
    double period = 0, total = 0;
    for (double d : pattern) period += d * scale;
    for (size_t i = 1; i < pts.size(); ++i) total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    // Both tests are negated so that NaN fails them too. The estimate counts gaps as well as
    // dashes: a path of 1000 with lengths 2 and 1 gives 1000 / 3 * 2, about 667. Nothing has been
    // appended at this point, so the caller can keep its solid line.
    if (!(period > 0) || !(total / period * double(pattern.size()) < kMaxDashes)) return false;
    size_t k = 0;
    // What remains of the current dash or gap. It carries over corners instead of restarting at
    // each vertex. With lengths 2 and 1, a single segment of 5 gives the pieces 0 to 2 and 3 to 5.
    double left = pattern[0] * scale;
    bool on = true;
    std::vector<OdGePoint3d> cur{pts[0]};
    for (size_t i = 1; i < pts.size(); ++i) {
        OdGePoint3d a = pts[i - 1], b = pts[i];
        double len = std::hypot(b.x - a.x, b.y - a.y), at = 0;
        // Repeated points have len 0 and skip this loop, because left is not negative; the
        // division by len below relies on that.
        while (len - at > left) {
            at += left;
            double t = at / len;
            OdGePoint3d p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
            if (on) {
                cur.push_back(p);
                pieces.push_back(std::move(cur));
                cur.clear();
            } else {
                cur = {p};
            }
            on = !on;
            k = (k + 1) % pattern.size();
            left = pattern[k] * scale;
        }
        left -= len - at;
        if (on) cur.push_back(b);
    }
    if (on && cur.size() > 1) pieces.push_back(std::move(cur));
    return true;
}

// Holds a reference to the entity list of a block in out, so that block must not move while the
// builder is in use. One builder serves the master and its references, which therefore share a
// layer for equal levels.
struct DrawingBuilder {
    OdDbDatabase& out;
    std::vector<OdDbEntity>& ents;
    const std::array<uint32_t, 256>& palette;
    double unitsPerMM = 0;
    std::array<int, 64> layerOf = filledLayers();  // the layer of each level, -1 before its first element

    static std::array<int, 64> filledLayers() {
        std::array<int, 64> a;
        // 0 is a real index, that of the first layer, so an unused slot needs a negative value.
        a.fill(-1);
        return a;
    }
    int layer(int level) {
        int& l = layerOf[size_t(level & 63)];
        if (l < 0) l = out.ensureLayer(std::to_string(level & 63));
        return l;
    }

    // A new entity of the drawing with the element's layer, colour and
    // weight, made in place.
    OdDbEntity& add(const OdDgElement& e, OdDbType type) {
        // The returned reference lasts until ents grows again, so callers finish with it before
        // they add another entity.
        OdDbEntity& x = ents.emplace_back();
        x.type = type;
        x.layer = layer(e.level);
        x.color = e.color;
        x.trueColor = int32_t(rgbOf(palette[size_t(e.color)]));
        x.lineWeight = e.weight * 10;
        return x;
    }

    // m moves points into the drawing; s is the accumulated scale for lengths that do not pass
    // through m, such as ellipse axes and text height.
    void element(const OdDgElement& e, const OdGeMatrix2d& m, double s, const std::vector<bool>* levelsOn) {
        if (!e.drawn || e.deleted) return;
        // A complex header on a hidden level hides its members too, whatever their own levels.
        if (levelsOn && !(*levelsOn)[size_t(e.level)]) return;
        switch (e.type) {
        case kDgLine:
        case kDgLineString:
        case kDgShape:
        case kDgCurve: {
            OdDbEntity& x = add(e, OdDbType::LwPolyline);
            // Straight segments only: the polylines carry no bulges (each reads 0).
            x.points.reserve(e.points.size());
            for (const auto& p : e.points) x.points.push_back(m.apply(p));
            std::vector<std::vector<OdGePoint3d>> pieces;
            if (e.style != 0 && unitsPerMM > 0 && x.points.size() > 1) {
                std::vector<OdGePoint3d> path = x.points;
                // The dashes are separate open pieces, so the closing edge has to be part of the
                // path to be dashed as well.
                if (e.type == kDgShape) path.push_back(path.front());
                if (dashes(path, stylePattern(e.style), unitsPerMM, pieces)) {
                    // One open polyline a dash in place of the element's.
                    OdDbEntity dash = std::move(x);
                    // x refers to the last entity, so its contents are moved out before pop_back
                    // destroys it. The local copy also stays valid while ents grows below.
                    ents.pop_back();
                    dash.points.clear();
                    for (auto& piece : pieces) {
                        ents.push_back(dash);
                        ents.back().points = std::move(piece);
                    }
                    break;
                }
            }
            if (e.type == kDgShape) x.flags = 1;
            break;
        }
        case kDgEllipse:
        case kDgArc: {
            double a = e.primary * s, b = e.secondary * s, rot = e.rotation * M_PI / 180.0;
            double shift = 0;
            // The ellipse entity is described by its longer axis. Axes 2 and 5 at rotation 0
            // become 5 and 2 at 90 degrees, and arc angles go back by 90 degrees so that they
            // still meet the same points.
            if (std::fabs(b) > std::fabs(a)) std::swap(a, b), rot += M_PI / 2, shift = -M_PI / 2;
            // Tested before add() so that a zero-sized or NaN ellipse leaves no entity behind; it
            // also protects the division b / a.
            if (!(std::fabs(a) > 0)) return;
            OdDbEntity& x = add(e, OdDbType::Ellipse);
            OdGePoint3d c = m.apply(e.origin);
            // The second point is the major axis as a vector from the centre: scaled by s but not
            // moved. design() builds its matrices from translations and scalings, so there is no
            // turn to add.
            x.points = {c, {a * std::cos(rot), a * std::sin(rot), 0}};
            x.radius = std::fabs(b / a);
            if (e.type == kDgArc && std::fabs(e.sweep) < 360.0) {
                double st = e.startAngle * M_PI / 180.0 + shift, sw = e.sweep * M_PI / 180.0;
                // Keeps start at or below end: a start of 30 degrees with a sweep of -90 is stored
                // as -60 to 30, in radians.
                x.start = sw >= 0 ? st : st + sw;
                x.end = sw >= 0 ? st + sw : st;
            } else {
                x.start = 0, x.end = 2 * M_PI;
            }
            break;
        }
        case kDgText: {
            OdDbEntity& x = add(e, OdDbType::Text);
            x.points = {m.apply(e.origin), m.apply(e.origin)};
            x.height = e.textHeight * s;
            x.widthFactor = e.textHeight > 0 && e.textWidth > 0 ? e.textWidth / e.textHeight : 1.0;
            // Passed on in degrees, unlike the ellipse angles, which are converted to radians.
            x.rotation = e.rotation;
            x.text = e.text;
            // Has to match the name of the text style that odDgMakeDrawing creates.
            x.style = "DGN";
            break;
        }
        default:
            // Cells, chains, complex shapes and text nodes add no entity of their own; each member
            // is tested again for its own state and level.
            for (const auto& c : e.children) element(c, m, s, levelsOn);
            break;
        }
    }

    void design(const OdDgDatabase& db, const OdGeMatrix2d& m, double s, int depth, bool master,
                std::vector<const OdDgDatabase*>& chain) {
        // The level switches apply to the master alone; a reference is drawn with all 64 levels
        // on. A level with no entry in the table stays on too.
        std::vector<bool> on(64, true);
        if (master)
            for (const auto& l : db.levels) on[size_t(l.entryId & 63)] = l.display;
        for (const auto& e : db.elements) element(e, m, s, &on);
        // The elements are drawn by now, so references eight deep still show, but not what they
        // attach. Returning before the push keeps chain balanced.
        if (depth >= kMaxReferenceDepth) return;
        chain.push_back(&db);
        for (const auto& r : db.references) {
            if (!r.display || !r.referenced) continue;
            // chain holds the designs from the master down to this one, compared by object. A
            // design attached twice side by side is drawn twice, while one that leads back to
            // itself is skipped.
            bool cycle = false;
            for (const auto* d : chain) cycle = cycle || d == r.referenced.get();
            if (cycle) continue;
            // A point p of the reference lands at masterOrigin + (p - referenceOrigin) * scale.
            OdGeMatrix2d place = m * OdGeMatrix2d::translation(r.masterOrigin.x, r.masterOrigin.y) *
                                 OdGeMatrix2d::scaling(r.scale, r.scale) *
                                 OdGeMatrix2d::translation(-r.referenceOrigin.x, -r.referenceOrigin.y);
            // With masterOrigin.x 100, scale 2 and referenceOrigin.x 10, a point at x 15 lands at
            // 110, and a radius of 3 becomes 6. Multiplying place onto the right of m applies the
            // inner placement before the outer one.
            design(*r.referenced, place, s * r.scale, depth + 1, false, chain);
        }
        chain.pop_back();
    }
};

}  // namespace

// Level 10 is bit 2 of byte 1. Levels outside 0..63 are ignored.
void OdDgView::setLevel(int level, bool on) {
    if (level < 0 || level >= 64) return;
    uint8_t bit = uint8_t(1u << (level % 8));
    if (on) levels[size_t(level / 8)] |= bit;
    else levels[size_t(level / 8)] &= uint8_t(~bit);
}

const std::array<uint32_t, 256>& OdDgDatabase::defaultPalette() {
    static const std::array<uint32_t, 256> p = makeDefaultPalette();
    return p;
}

std::array<uint32_t, 256> OdDgDatabase::currentPalette() const {
    if (!hasColorTable) return defaultPalette();
    for (uint32_t c : colorTable)
        if (c != 0) return colorTable;
    return defaultPalette();
}

double OdDgDatabase::masterUnitMM() const {
    std::string n;
    // "Ft." becomes "ft" here. The cast matters because tolower is undefined for negative char
    // values. Names taken from a file have two characters at most.
    for (char c : masterUnitName)
        if (c != ' ' && c != '.') n += char(std::tolower(static_cast<unsigned char>(c)));
    static const struct { const char* name; double mm; } kUnits[] = {
        {"mm", 1.0}, {"millimeter", 1.0}, {"millimetre", 1.0}, {"cm", 10.0}, {"centimeter", 10.0},
        {"centimetre", 10.0}, {"m", 1000.0}, {"mt", 1000.0}, {"meter", 1000.0}, {"metre", 1000.0},
        {"km", 1e6}, {"kilometer", 1e6}, {"kilometre", 1e6}, {"in", 25.4}, {"inch", 25.4}, {"\"", 25.4},
        {"ft", 304.8}, {"foot", 304.8}, {"feet", 304.8}, {"'", 304.8}, {"yd", 914.4}, {"yard", 914.4},
        {"mi", 1609344.0}, {"mile", 1609344.0}};
    for (const auto& u : kUnits)
        if (n == u.name) return u.mm;
    return 0;
}

// Covers this design's own elements; references and level switches play no part.
OdGeExtents3d OdDgDatabase::extents() const {
    OdGeExtents3d ext;
    addExtents(elements, ext);
    return ext;
}

// The pointer goes into levels and is lost when that vector is resized.
OdDgLevelTableRecord* OdDgDatabase::findLevel(int entryId) {
    for (auto& l : levels)
        if (l.entryId == entryId) return &l;
    return nullptr;
}

std::vector<uint8_t> OdDgDatabase::write() const {
    std::vector<uint8_t> out;
    // Where each top-level record begins in out, needed because the reference flags are patched
    // after all records are laid down.
    std::vector<size_t> starts(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        size_t at = out.size();
        starts[i] = at;
        writeElement(elements[i], out);
        // The masks of eight views, 118 bytes apart from byte 46, need a header of at least 990
        // bytes; a shorter one is written unpatched.
        if (i == 0 && elements[i].type == kDgTcb && elements[i].raw.size() >= 46 + 8 * 118) {
            // The views' level masks: levels switched through the level table
            // are written into the start view's mask.
            std::array<OdDgView, 8> v = views;
            // Changes a copy, as write() is const. Levels missing from the table keep the bit they
            // have in views[0].
            for (const auto& l : levels) v[0].setLevel(l.entryId, l.display);
            for (size_t k = 0; k < 8; ++k) std::memcpy(&out[at + 46 + k * 118 + 2], v[k].levels.data(), 8);
        }
    }
    for (const auto& r : references) {
        if (r.element >= elements.size() || elements[r.element].raw.size() < 106) continue;
        size_t at = starts[r.element];
        // Bit 0 alone changes and the other flags survive: 5 becomes 4 when the reference is
        // hidden.
        int flags = out[at + 104] | out[at + 105] << 8;
        put16(&out[at + 104], r.display ? flags | 1 : flags & ~1);
    }
    // The end-of-design mark at which the reader stops.
    out.push_back(0xFF);
    out.push_back(0xFF);
    return out;
}

void OdDgDatabase::writeFile(const std::string& path) const {
    if (path.empty()) throw OdError("No file name");
    struct stat st {};
    // Renaming over a file needs rights on its folder, not on the file, so a read-only target has
    // to be refused here. The mode bits are tested as well because access() grants root writing to
    // a file without them. A target that does not exist passes.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        throw OdError(path + ": " + std::strerror(EACCES));
    std::vector<uint8_t> bytes = write();
    morvalen::winapi::AtomicResult r = morvalen::winapi::WriteFileAtomic(path, bytes.data(), bytes.size());
    if (!r.Ok()) throw OdError(path + ": " + r.Text());
}

OdDbDatabasePtr odDgMakeDrawing(const OdDgDatabase& db, const std::array<uint32_t, 256>& palette,
                                double unitsPerMM) {
    auto out = std::make_shared<OdDbDatabase>();
    out->lineWeightDisplay = true;
    out->layers.push_back(OdDbLayer{});
    out->layers[0].name = "0";
    OdDbTextStyle style;
    style.name = "DGN";
    style.fontFile = "Liberation Sans.ttf";
    out->textStyles.push_back(style);
    OdDbBlock model;
    model.name = "*Model_Space";
    out->blocks.push_back(model);
    OdDbLayout layout;
    layout.name = "Model";
    layout.block = 0;
    out->layouts.push_back(layout);
    OdDbViewport vp;
    vp.name = "*ACTIVE";
    out->viewports.push_back(vp);
    out->fileName = db.fileName;
    // The model block must be in place by now, since the builder keeps a reference to its entity
    // list. A non-finite unitsPerMM counts as 0, which leaves lines solid.
    DrawingBuilder b{*out, out->blocks[0].entities, palette, std::isfinite(unitsPerMM) ? unitsPerMM : 0};
    // Mostly one entity an element: room for them at once.
    out->blocks[0].entities.reserve(db.elements.size());
    std::vector<const OdDgDatabase*> chain;
    b.design(db, OdGeMatrix2d{}, 1.0, 0, true, chain);
    return out;
}

// Works from the colour index that each entity keeps, so it can be repeated with other palettes
// without rebuilding the drawing. Entities with an index outside 0..255 keep their colour.
void odDgApplyPalette(OdDbDatabase& drawing, const std::array<uint32_t, 256>& palette) {
    for (auto& blk : drawing.blocks)
        for (auto& e : blk.entities)
            if (e.color >= 0 && e.color < 256) e.trueColor = int32_t(rgbOf(palette[size_t(e.color)]));
}
