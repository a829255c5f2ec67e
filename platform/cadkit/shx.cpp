/*
 * Turns SHX font files into shapes and draws those shapes as polylines. The parser recognises
 * three signatures and reduces each layout to the same table of command bytes by shape number,
 * plus the heights above and below the baseline. Drawing interprets those bytes with one walk
 * state that subshapes share, and divides by the height above, so output is in text units where
 * that height is 1. Text is drawn shape by shape, each starting where the last one left the pen.
 * Loaded fonts stay in a cache by path, behind one lock.
 */
#include "platform/cadkit/shx.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cadkit/cadkit_impl.h"
#include "platform/cadkit/gs.h"

namespace {

constexpr int kMaxStack = 16;
constexpr int kMaxDepth = 8;
// Counted for each strokeShape call, over pen-up moves and the single steps of arcs as well as
// drawn lines. Passing the limit throws, which ends the shape.
constexpr long kMaxVectors = 100000;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by 24
// would not fit an int.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

bool startsWith(const unsigned char* d, size_t n, const char* sig) {
    size_t l = std::strlen(sig);
    return n >= l && std::memcmp(d, sig, l) == 0;
}

// Directions 0 to 15 run counterclockwise from +x. The larger component is 1, not the vector's
// length, so length 4 in direction 1 moves by (4, 2) and in direction 2 by (4, 4).
const double kDir[16][2] = {{1, 0},  {1, .5},  {1, 1},   {.5, 1},  {0, 1},  {-.5, 1}, {-1, 1}, {-1, .5},
                            {-1, 0}, {-1, -.5}, {-1, -1}, {-.5, -1}, {0, -1}, {.5, -1}, {1, -1}, {1, -.5}};

// The drawing bytes of a shape record "name\0bytes" (the name dropped).
std::vector<unsigned char> shapeBytesOf(const unsigned char* p, size_t n) {
    const void* z = std::memchr(p, 0, n);
    if (!z) return {};
    size_t skip = static_cast<const unsigned char*>(z) - p + 1;
    return std::vector<unsigned char>(p + skip, p + n);
}

}  // namespace

// The state of one strokeShape call, handed by reference through nested shapes, so a position,
// scale, pen or stack change made in a subshape is still in force when its caller goes on. x and y
// are in shape units; unit is applied only to points as they are stored.
struct OdShxFont::Walk {
    double x = 0, y = 0;
    double scale = 1;
    bool pen = true;
    std::vector<std::pair<double, double>> stack;
    std::vector<std::vector<OdGePoint3d>>* out = nullptr;
    long vectors = 0;
    double unit = 1;  // text units per shape unit

    void moveTo(double nx, double ny) {
        if (++vectors > kMaxVectors) throw 0;
        if (pen) {
            // A pen-down move extends the last polyline only if that one ends at the current
            // position. After a pen-up move or a restored position it does not, so a new polyline
            // is started there.
            if (out->empty() || out->back().empty() || !(out->back().back() == OdGePoint3d{x * unit, y * unit, 0}))
                out->push_back({{x * unit, y * unit, 0}});
            out->back().push_back({nx * unit, ny * unit, 0});
        }
        x = nx;
        y = ny;
    }
    void arc(double cx, double cy, double r, double a0, double a1) {
        // Steps of at most a sixteenth of a half turn, and at least two: a quarter turn gives 8 +
        // 1 = 9. The loop starts at 1 because the pen already stands at angle a0.
        int n = std::max(2, int(std::fabs(a1 - a0) / (M_PI / 16)) + 1);
        for (int i = 1; i <= n; ++i) {
            double a = a0 + (a1 - a0) * i / n;
            moveTo(cx + r * std::cos(a), cy + r * std::sin(a));
        }
    }
};

// Returns null for an unknown signature or a header or table that does not fit the data.
// Throughout, pos never exceeds n, so n - pos cannot wrap, and counts are compared by dividing the
// remaining size rather than multiplying the count.
std::shared_ptr<OdShxFont> OdShxFont::parse(const unsigned char* d, size_t n) {
    auto f = std::shared_ptr<OdShxFont>(new OdShxFont);
    if (startsWith(d, n, "AutoCAD-86 shapes 1.")) {
        f->m_kind = Kind::Shapes;
        // The signature text ends at byte 0x1A, looked for in the first 40 bytes at most; the
        // binary fields start right after it.
        const unsigned char* z = static_cast<const unsigned char*>(std::memchr(d, 0x1A, std::min<size_t>(n, 40)));
        if (!z) return nullptr;
        size_t pos = size_t(z - d) + 1;
        if (n - pos < 6) return nullptr;
        size_t count = le16(d + pos + 4);
        pos += 6;
        if (count > (n - pos) / 4) return nullptr;
        // The records follow the whole index in the same order and carry no offsets, so each one's
        // place is found by adding up the lengths before it.
        std::vector<std::pair<uint16_t, uint16_t>> index;
        for (size_t i = 0; i < count; ++i) index.emplace_back(le16(d + pos + 4 * i), le16(d + pos + 4 * i + 2));
        pos += 4 * count;
        for (auto [code, len] : index) {
            if (len > n - pos) return nullptr;
            // Number 0 is not a shape: its record holds the font's name, a zero byte, then the
            // heights above and below the baseline.
            if (code == 0) {
                const void* zn = std::memchr(d + pos, 0, len);
                if (zn) {
                    f->m_name.assign(reinterpret_cast<const char*>(d + pos));
                    size_t k = static_cast<const unsigned char*>(zn) - d + 1;
                    if (k + 1 < pos + len) {
                        f->m_above = d[k];
                        f->m_below = d[k + 1];
                    }
                }
            } else {
                f->m_shapes[code] = shapeBytesOf(d + pos, len);
            }
            pos += len;
        }
    } else if (startsWith(d, n, "AutoCAD-86 unifont 1.0")) {
        f->m_kind = Kind::Unifont;
        const unsigned char* z = static_cast<const unsigned char*>(std::memchr(d, 0x1A, std::min<size_t>(n, 40)));
        if (!z) return nullptr;
        size_t pos = size_t(z - d) + 1;
        if (n - pos < 6) return nullptr;
        uint32_t count = le32(d + pos);
        size_t infoLen = le16(d + pos + 4);
        pos += 6;
        if (infoLen > n - pos) return nullptr;
        const void* zn = std::memchr(d + pos, 0, infoLen);
        if (zn) {
            f->m_name.assign(reinterpret_cast<const char*>(d + pos));
            size_t k = static_cast<const unsigned char*>(zn) - d + 1;
            if (k + 1 < pos + infoLen) {
                f->m_above = d[k];
                f->m_below = d[k + 1];
            }
        }
        pos += infoLen;
        // Each record needs at least its 4-byte head, and the count includes the font information
        // already read, hence the + 1 here and the loop starting at 1.
        if (count > (n - pos) / 4 + 1) return nullptr;
        for (uint32_t i = 1; i < count && n - pos >= 4; ++i) {
            uint16_t code = le16(d + pos), len = le16(d + pos + 2);
            pos += 4;
            if (len > n - pos) return nullptr;
            f->m_shapes[code] = shapeBytesOf(d + pos, len);
            pos += len;
        }
    } else if (startsWith(d, n, "AutoCAD-86 bigfont 1.0")) {
        f->m_kind = Kind::Bigfont;
        const unsigned char* z = static_cast<const unsigned char*>(std::memchr(d, 0x1A, std::min<size_t>(n, 40)));
        if (!z) return nullptr;
        size_t pos = size_t(z - d) + 1;
        if (n - pos < 6) return nullptr;
        size_t entries = le16(d + pos + 2), ranges = le16(d + pos + 4);
        pos += 6;
        if (ranges > (n - pos) / 4) return nullptr;
        // The range table is only stepped over, as shapes are found through their own entries.
        pos += 4 * ranges;
        if (entries > (n - pos) / 8) return nullptr;
        for (size_t i = 0; i < entries; ++i) {
            const unsigned char* e = d + pos + 8 * i;
            uint16_t code = le16(e), len = le16(e + 2);
            uint32_t off = le32(e + 4);
            // Offsets count from the start of the file. An entry that points outside is dropped
            // and the rest are kept, while in the other two layouts a bad length rejects the font,
            // because every later record depends on it.
            if (off > n || len > n - off) continue;
            if (code == 0) {
                const void* zn = std::memchr(d + off, 0, len);
                if (zn) {
                    f->m_name.assign(reinterpret_cast<const char*>(d + off), static_cast<const unsigned char*>(zn) - (d + off));
                    size_t k = static_cast<const unsigned char*>(zn) - d + 1;
                    if (k + 1 < off + len) {
                        f->m_above = d[k];
                        f->m_below = d[k + 1];
                    }
                }
            } else if (len) {
                f->m_shapes[code] = shapeBytesOf(d + off, len);
            }
        }
    } else {
        return nullptr;
    }
    // strokeShape divides by this height, so it must be positive.
    if (f->m_above <= 0) f->m_above = 1;
    return f;
}

// Runs the commands of one shape, calling itself for subshapes. An unknown number or too deep a
// nesting draws nothing and returns; running out of operand bytes, stack trouble or too many
// vectors throws an int, which unwinds all levels up to strokeShape.
void OdShxFont::run(uint32_t code, Walk& w, int depth) const {
    if (depth > kMaxDepth) return;
    auto it = m_shapes.find(code);
    if (it == m_shapes.end()) return;
    const auto& s = it->second;
    size_t i = 0;
    auto byte = [&]() -> int {
        if (i >= s.size()) throw 0;
        return s[i++];
    };
    auto sbyte = [&]() -> int { return int(int8_t(uint8_t(byte()))); };
    // Set by command 14 for the one command after it. That command's operands are still read, so
    // that the next command starts at the right byte, but it makes no move and leaves scale and
    // stack alone.
    bool skipNext = false;
    while (i < s.size()) {
        int c = byte();
        bool skip = skipNext;
        skipNext = false;
        bool pen = w.pen;
        if (skip) w.pen = false;
        if (c == 0) break;
        switch (c) {
        case 1: if (!skip) w.pen = true; pen = true; break;
        case 2: if (!skip) w.pen = false; pen = false; break;
        case 3: {
            int k = byte();
            // A zero divisor is ignored and the scale stays as it was.
            if (!skip && k) w.scale /= k;
            break;
        }
        case 4: {
            int k = byte();
            if (!skip) w.scale *= k;
            break;
        }
        case 5:
            // Only the position is saved, not the scale or the pen. Restoring sets it directly
            // instead of through moveTo, so no line is drawn back.
            if (!skip) {
                if (w.stack.size() >= size_t(kMaxStack)) throw 0;
                w.stack.emplace_back(w.x, w.y);
            }
            break;
        case 6:
            if (!skip) {
                if (w.stack.empty()) throw 0;
                w.x = w.stack.back().first;
                w.y = w.stack.back().second;
                w.stack.pop_back();
            }
            break;
        case 7: {
            // Subshape numbers take one byte in a Shapes file and two in the others.
            uint32_t sub = m_kind == Kind::Shapes ? uint32_t(byte()) : uint32_t((byte() << 8) | byte());
            if (m_kind == Kind::Unifont || m_kind == Kind::Bigfont) {
                if (sub == 0) {
                    // Extended form: code, origin and size; drawn at the origin.
                    sub = uint32_t((byte() << 8) | byte());
                    byte();
                    byte();
                    byte();
                    byte();
                }
            }
            if (!skip) run(sub, w, depth + 1);
            break;
        }
        case 8: {
            int dx = sbyte(), dy = sbyte();
            if (!skip) w.moveTo(w.x + dx * w.scale, w.y + dy * w.scale);
            break;
        }
        case 9:
            while (true) {
                int dx = sbyte(), dy = sbyte();
                if (dx == 0 && dy == 0) break;
                if (!skip) w.moveTo(w.x + dx * w.scale, w.y + dy * w.scale);
            }
            break;
        case 10: {
            int r = byte(), o = byte();
            if (skip) break;
            // The last byte packs the direction in bit 7, the start octant in bits 4 to 6 and the
            // octants covered in bits 0 to 2, with 0 meaning all eight. So 0x12 runs from 45 to
            // 135 degrees and 0x92 from 45 to -45.
            bool cw = (o & 0x80) != 0;
            int start = (o >> 4) & 7, span = o & 7;
            if (span == 0) span = 8;
            double rr = r * w.scale;
            double a0 = start * M_PI / 4, a1 = a0 + (cw ? -1 : 1) * span * M_PI / 4;
            // The pen is on the arc at angle a0, so the centre lies one radius back from it along
            // that angle.
            double cx = w.x - rr * std::cos(a0), cy = w.y - rr * std::sin(a0);
            w.arc(cx, cy, rr, a0, a1);
            break;
        }
        case 11: {
            int so = byte(), eo = byte(), rh = byte(), rl = byte(), o = byte();
            if (skip) break;
            bool cw = (o & 0x80) != 0;
            int start = (o >> 4) & 7, span = o & 7;
            if (span == 0) span = 8;
            double rr = (rh * 256 + rl) * w.scale;
            double dirn = cw ? -1 : 1;
            // The offsets are 256ths of an octant, measured in the drawing direction: the first
            // from the start octant's edge, the second into the last octant, where 0 means its
            // full 45 degrees. With so = 128, eo = 64 and o = 0x02 the arc runs from 22.5 to 45 +
            // 11.25 = 56.25 degrees.
            double a0 = (start * 45 + dirn * so * 45.0 / 256) * M_PI / 180;
            double a1 = ((start + dirn * (span - 1)) * 45 + dirn * (eo ? eo * 45.0 / 256 : 45)) * M_PI / 180;
            double cx = w.x - rr * std::cos(a0), cy = w.y - rr * std::sin(a0);
            w.arc(cx, cy, rr, a0, a1);
            break;
        }
        case 12:
        case 13:
            while (true) {
                int dx = sbyte(), dy = sbyte();
                // The closing 0, 0 pair of command 13 has no bulge byte after it, so this test
                // must come before that read.
                if (c == 13 && dx == 0 && dy == 0) break;
                int b = sbyte();
                if (!skip) {
                    double nx = w.x + dx * w.scale, ny = w.y + dy * w.scale;
                    std::vector<OdGePoint3d> pts;
                    odBulgeArc({w.x, w.y, 0}, {nx, ny, 0}, b / 127.0, pts);
                    for (size_t k = 1; k < pts.size(); ++k) w.moveTo(pts[k].x, pts[k].y);
                }
                if (c == 12) break;
            }
            break;
        case 14: skipNext = true; break;
        default: {
            // High four bits are the length, low four the direction: 0x42 moves by (4, 4) times
            // the scale.
            int len = c >> 4, dir = c & 15;
            if (!skip) w.moveTo(w.x + kDir[dir][0] * len * w.scale, w.y + kDir[dir][1] * len * w.scale);
            break;
        }
        }
        if (skip) w.pen = pen;
    }
}

double OdShxFont::strokeShape(uint32_t code, std::vector<std::vector<OdGePoint3d>>& strokes, double x0) const {
    if (!hasShape(code)) return 0;
    Walk w;
    w.out = &strokes;
    w.unit = 1.0 / m_above;
    w.x = x0 * m_above;
    size_t before = strokes.size();
    try {
        run(code, w, 0);
    } catch (int) {
        // A damaged shape keeps the strokes drawn so far.
    }
    (void)before;
    return w.x / m_above - x0;
}

// Decodes UTF-8 and looks each code point up as a shape number; the bytes C3 A9 give 3 * 64 + 0x29
// = 0xE9. A character without a shape leaves a gap of half the height above. Returns the width of
// the whole text.
double OdShxFont::strokeText(const std::string& text, std::vector<std::vector<OdGePoint3d>>& strokes) const {
    double x = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < text.size()) cp = ((c & 7u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu), n = 4;
        else if (c >= 0xE0 && i + 2 < text.size()) cp = ((c & 15u) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu), n = 3;
        else if (c >= 0xC0 && i + 1 < text.size()) cp = ((c & 31u) << 6) | (text[i + 1] & 0x3Fu), n = 2;
        i += n;
        if (!hasShape(cp)) {
            x += 0.5;
            continue;
        }
        x += strokeShape(cp, strokes, x);
    }
    return x;
}

// Writes the layout that the unifont branch of parse reads. Numbers, and shape sizes with their
// name byte, must fit 16 bits, the heights one byte, and the name must hold no zero byte, since
// parse takes the first one as its end.
std::vector<unsigned char> odWriteUnifont(const std::string& name, int above, int below,
                                          const std::vector<std::pair<uint32_t, std::vector<unsigned char>>>& shapes) {
    std::vector<unsigned char> out;
    const char sig[] = "AutoCAD-86 unifont 1.0\r\n\x1a";
    // The string's own terminating zero is left out, so the signature ends at 0x1A and the count
    // follows at once.
    out.insert(out.end(), sig, sig + sizeof(sig) - 1);
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v & 255));
        out.push_back(uint8_t((v >> 8) & 255));
    };
    // The font information counts as one record.
    uint32_t count = uint32_t(shapes.size() + 1);
    put16(count & 0xFFFF);
    put16(count >> 16);
    // Font information: name, above, below, modes, encoding, embedding, 0.
    put16(uint32_t(name.size() + 1 + 6));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.push_back(uint8_t(above));
    out.push_back(uint8_t(below));
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    for (const auto& [code, bytes] : shapes) {
        put16(code);
        put16(uint32_t(bytes.size() + 1));
        out.push_back(0);  // an empty shape name
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// --- the font cache ---------------------------------------------------------------

namespace {
std::mutex g_fontsLock;
std::map<std::string, std::shared_ptr<OdShxFont>>& fontCache() {
    static std::map<std::string, std::shared_ptr<OdShxFont>> cache;
    return cache;
}
}  // namespace

// The lock is held while the file is read, so two callers asking for the same path load it once. A
// failure is stored as null too, and that path is not tried again until odClearFontCache.
std::shared_ptr<OdShxFont> odLoadShxFont(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_fontsLock);
    auto it = fontCache().find(path);
    if (it != fontCache().end()) return it->second;
    std::shared_ptr<OdShxFont> font;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (16 << 20)) {
            std::vector<unsigned char> data(size_t(st.st_size));
            if (::read(fd, data.data(), data.size()) == ssize_t(data.size())) font = OdShxFont::parse(data.data(), data.size());
        }
        ::close(fd);
    }
    fontCache()[path] = font;
    return font;
}

// Fonts still held by callers live on through their shared pointers; the next load of a path reads
// the file again.
void odClearFontCache() {
    std::lock_guard<std::mutex> lock(g_fontsLock);
    fontCache().clear();
}
