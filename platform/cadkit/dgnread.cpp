// The reader of DGN V7 design files.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/cadkit/dgnmodel.h"

// Decodes the bytes of a V7 design into an OdDgDatabase. odDgReadFile loads the file, odDgRead
// checks the opening four bytes, and Reader walks the records in order, turning each into an
// OdDgElement that keeps its raw bytes beside the decoded values. The header record has to come
// first, because tcb() sets the units, origin and 2D or 3D flag with which later coordinates are
// decoded. Sizes are checked before fields are read, and damage ends the read with an OdError. The
// level table is made last, from the levels of drawn elements.
const char* const kDgnV8Refusal = "DGN V8 design files cannot be read by this build. Save the design as V7 and open that.";

namespace {

// Bounds the recursion of element(), and with it the stack a deeply nested file can use.
constexpr int kMaxDepth = 16;
// 8,388,608 records, with nested members included in the count.
constexpr size_t kMaxElements = 8u << 20;
constexpr size_t kMaxFileSize = size_t(1) << 31;
constexpr size_t kHeaderBytes = 36;

[[noreturn]] void damaged(size_t offset, const char* what) {
    throw OdError("Damaged design file at offset " + std::to_string(offset) + ": " + what);
}

// The value 0x12345678 is stored as the bytes 34 12 78 56. The shifts are done unsigned so that a
// set top bit does not overflow a signed int.
int32_t int32At(const uint8_t* p) {
    return int32_t(uint32_t(p[1]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 8 | uint32_t(p[2]));
}
// The result is unsigned, 0..65535, so sizes and counts taken from it cannot be negative.
int int16At(const uint8_t* p) { return p[0] | p[1] << 8; }

// A VAX D-float: sign, 8-bit exponent biased by 129, 55-bit fraction.
double vaxDouble(const uint8_t* p) {
    uint32_t hi = uint32_t(int32At(p)), lo = uint32_t(int32At(p + 4));
    uint32_t sign = hi & 0x80000000u;
    uint32_t exponent = (hi >> 23) & 0xFF;
    // Exponent 0 means zero, whatever the fraction holds.
    if (exponent == 0) return 0.0;
    // Moves the bias from 129 to the 1023 of an IEEE double: a stored 129 becomes 1023, the
    // exponent of 1.0. Stored values 1..255 give 895..1149, so the result is always finite.
    exponent = exponent - 129 + 1023;
    // The VAX fraction has 55 bits and the IEEE one 52. The three lowest are shifted out, and if
    // one of them was set the last kept bit is set too.
    uint32_t rnd = lo & 7u;
    lo = (lo >> 3) | (hi << 29);
    if (rnd) lo |= 1u;
    hi = ((hi >> 3) & 0x000FFFFFu) | (exponent << 20) | sign;
    uint64_t bits = uint64_t(hi) << 32 | lo;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Keeps a pointer to the caller's bytes and a reference to the database, so both must outlive it.
// m_count runs across all nesting depths.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, OdDgDatabase& db) : m_p(data), m_n(size), m_db(db) {}

    void run() {
        // The top-level records counted first, so that the list is made once.
        size_t records = 0;
        // Steps by record size alone, so members of complex elements are counted as well and the
        // result is an upper bound for the top-level list. A step is at least 4 bytes, so the loop
        // always advances.
        for (size_t at = 0; at + 4 <= m_n && !(m_p[at] == 0xFF && m_p[at + 1] == 0xFF) && records < kMaxElements;
             ++records)
            at += (size_t(int16At(m_p + at + 2)) + 2) * 2;
        m_db.elements.reserve(records);
        size_t pos = 0;
        // The data may also end without the end mark.
        while (pos + 2 <= m_n) {
            if (m_p[pos] == 0xFF && m_p[pos + 1] == 0xFF) break;  // end of design
            OdDgElement e;
            pos = element(pos, m_n, 0, e);
            // A type 9 record is taken as the header just when it is the first; a later one is
            // kept as a plain record. reference() gets the current list size because that is the
            // index this element receives when it is pushed below.
            if (e.type == kDgTcb && m_db.elements.empty()) tcb(e);
            else if (e.type == kDgGroupData && e.level == 1) colorTable(e);
            else if (e.type == kDgGroupData && e.level == 2) levelSymbology(e);
            else if (e.type == kDgGroupData && e.level == 9) reference(e, m_db.elements.size());
            m_db.elements.push_back(std::move(e));
        }
        if (m_db.elements.empty() || m_db.elements.front().type != kDgTcb) damaged(0, "no header element");
    }

private:
    // Reads the record at pos (and, for complex headers, its members up to
    // the header's total length); returns the offset after it.
    size_t element(size_t pos, size_t limit, int depth, OdDgElement& e) {
        if (depth > kMaxDepth) damaged(pos, "complex elements nested too deep");
        if (++m_count > kMaxElements) damaged(pos, "too many elements");
        // The first 4 bytes hold the level, type and word count, all needed before the size is
        // known.
        if (pos + 4 > limit) damaged(pos, "record cut short");
        const uint8_t* p = m_p + pos;
        // The stored count leaves out the first two words: 16 means (16 + 2) * 2 = 36 bytes, a
        // bare header.
        size_t size = (size_t(int16At(p + 2)) + 2) * 2;
        if (pos + size > limit) damaged(pos, "record longer than the file");
        e.offset = pos;
        e.level = p[0] & 0x3F;
        e.complex = (p[0] & 0x80) != 0;
        e.type = p[1] & 0x7F;
        e.deleted = (p[1] & 0x80) != 0;
        e.raw.assign(p, p + size);
        // The header is decoded by tcb(), and a deleted record keeps just its raw bytes and the
        // fields set above.
        if (e.type == kDgTcb || e.deleted) return pos + size;
        // Style and weight share a byte: 0x1A is style 2 and weight 3. Group data is left out, so
        // its symbology fields stay 0.
        if (size >= kHeaderBytes && e.type != kDgGroupData) {
            e.style = p[34] & 7;
            e.weight = p[34] >> 3;
            e.color = p[35];
        }
        // need() knows no file offset, so its Short is turned into an OdError with the record's
        // position here.
        try {
            geometry(e);
        } catch (const Short&) {
            damaged(pos, "element shorter than its kind");
        }
        size_t end = pos + size;
        if (e.type == kDgCellHeader || e.type == kDgComplexChain || e.type == kDgComplexShape ||
            e.type == kDgTextNode) {
            if (size < 40) damaged(pos, "complex header cut short");
            // The word at 36 counts the words after itself, members included. A 92-byte cell
            // header with one 52-byte line holds 53: 38 + 2 * 53 = 144 bytes.
            size_t total = pos + 38 + size_t(int16At(p + 36)) * 2;
            // Equality is allowed and means that there are no members.
            if (total < end) damaged(pos, "complex element contains itself");
            if (total > limit) damaged(pos, "complex element longer than its container");
            while (end < total) {
                OdDgElement child;
                // The total serves as the member's limit, so no member can reach past its
                // container and the loop ends exactly on total.
                end = element(end, total, depth + 1, child);
                if (!child.deleted) e.children.push_back(std::move(child));
            }
        }
        return end;
    }

    struct Short {};
    // Has to be called before a field is read from raw, since the reads themselves check nothing.
    void need(const OdDgElement& e, size_t bytes) const {
        if (e.raw.size() < bytes) throw Short{};
    }
    // Scales to master units first, because globalOrigin is already in them. With 1000 UORs per
    // master unit and an origin of 0.5, a stored 2500 becomes 2.0. In 2D files z is 0.
    OdGePoint3d point(const uint8_t* p, bool is3d) const {
        double s = 1.0 / m_db.uorPerMaster();
        OdGePoint3d q{int32At(p) * s - m_db.globalOrigin.x, int32At(p + 4) * s - m_db.globalOrigin.y, 0};
        if (is3d) q.z = int32At(p + 8) * s - m_db.globalOrigin.z;
        return q;
    }
    // The same conversion for centres stored as doubles, 8 bytes per coordinate instead of 4.
    OdGePoint3d dpoint(const uint8_t* p, bool is3d) const {
        double s = 1.0 / m_db.uorPerMaster();
        OdGePoint3d q{vaxDouble(p) * s - m_db.globalOrigin.x, vaxDouble(p + 8) * s - m_db.globalOrigin.y, 0};
        if (is3d) q.z = vaxDouble(p + 16) * s - m_db.globalOrigin.z;
        return q;
    }
    // The turn about z of a rotation quaternion (w, x, y, z as 32-bit fractions).
    static double quaternionAngle(const uint8_t* p) {
        // The fraction's scale cancels in atan2, so the raw integers will do: equal w and z give 2
        // * 45 = 90 degrees.
        double w = int32At(p), z = int32At(p + 12);
        return 2.0 * std::atan2(z, w) * 180.0 / M_PI;
    }

    void geometry(OdDgElement& e) {
        const bool d3 = m_db.is3d;
        const uint8_t* r = e.raw.data();
        const size_t pt = d3 ? 12 : 8;
        const double s = 1.0 / m_db.uorPerMaster();
        switch (e.type) {
        case kDgLine:
            need(e, 36 + 2 * pt);
            e.points = {point(r + 36, d3), point(r + 36 + pt, d3)};
            e.drawn = true;
            break;
        case kDgLineString:
        case kDgShape:
        case kDgCurve: {
            need(e, 38);
            size_t count = size_t(int16At(r + 36));
            // Checked with the count from the record before the loop, so a false count cannot lead
            // past the end of raw.
            need(e, 38 + count * pt);
            for (size_t i = 0; i < count; ++i) e.points.push_back(point(r + 38 + i * pt, d3));
            e.drawn = true;
            break;
        }
        case kDgEllipse:
        case kDgArc: {
            // An arc has its start and sweep, 8 bytes, ahead of the fields it shares with an
            // ellipse; base skips them.
            size_t base = 36;
            if (e.type == kDgArc) {
                need(e, 44);
                e.startAngle = int32At(r + 36) / 360000.0;
                uint32_t sw = uint32_t(int32At(r + 40));
                // Sign and magnitude, not two's complement: magnitude 32400000 is 90 degrees, and
                // the top bit makes it -90. A stored 0 means the full circle.
                e.sweep = sw & 0x80000000u ? -double(sw & 0x7FFFFFFFu) / 360000.0 : sw == 0 ? 360.0 : sw / 360000.0;
                base = 44;
            }
            // The two axes take 16 bytes. Then come a 4-byte angle and a 16-byte centre in 2D, or
            // a 16-byte quaternion and a 24-byte centre in 3D.
            need(e, base + (d3 ? 16 + 24 : 4 + 16) + 16);
            e.primary = vaxDouble(r + base) * s;
            e.secondary = vaxDouble(r + base + 8) * s;
            if (d3) {
                e.rotation = quaternionAngle(r + base + 16);
                e.origin = dpoint(r + base + 32, true);
            } else {
                e.rotation = int32At(r + base + 16) / 360000.0;
                e.origin = dpoint(r + base + 20, false);
            }
            // Repeating the centre as a point brings it under the finiteness check at the end.
            e.points = {e.origin};
            e.drawn = true;
            break;
        }
        case kDgText: {
            // The 3D quaternion is 12 bytes longer than the 2D angle, and the 3D origin another 4
            // longer than the 2D one.
            size_t originAt = d3 ? 62 : 50, countAt = d3 ? 74 : 58, textAt = d3 ? 76 : 60;
            need(e, textAt);
            e.font = r[36];
            e.justification = r[37];
            // The stored size counts 6/1000 of a UOR: 1000 stands for 6 UORs.
            e.textWidth = int32At(r + 38) * s * 6.0 / 1000.0;
            e.textHeight = int32At(r + 42) * s * 6.0 / 1000.0;
            e.rotation = d3 ? quaternionAngle(r + 46) : int32At(r + 46) / 360000.0;
            e.origin = point(r + originAt, d3);
            size_t n = r[countAt];
            // A second check, because the length byte could not be read before the fixed part was
            // known to be there. The bytes are then copied without conversion.
            need(e, textAt + n);
            e.text.assign(reinterpret_cast<const char*>(r + textAt), n);
            e.points = {e.origin};
            e.drawn = true;
            break;
        }
        case kDgCellHeader: {
            size_t originAt = d3 ? 112 : 84;
            need(e, originAt + pt);
            e.origin = point(r + originAt, d3);
            e.drawn = true;
            break;
        }
        case kDgComplexChain:
        case kDgComplexShape:
        case kDgTextNode:
            // These have no geometry of their own, but the drawing and the extents skip the
            // members of an undrawn element, so the flag must be set.
            e.drawn = true;
            break;
        // Other kinds stay undrawn, yet keep their raw bytes for write().
        default:
            break;
        }
        for (const auto& p : e.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) e.drawn = false, e.points.clear();
        if (!std::isfinite(e.primary) || !std::isfinite(e.secondary) || !std::isfinite(e.rotation) ||
            !std::isfinite(e.textHeight) || !std::isfinite(e.textWidth))
            e.drawn = false;
    }

    void tcb(const OdDgElement& e) {
        const uint8_t* r = e.raw.data();
        // 1264 is the end of the last field read below, the origin's z at 1256, so this one check
        // covers the whole method.
        if (e.raw.size() < 1264) damaged(e.offset, "header element cut short");
        m_db.is3d = (r[1214] & 0x40) != 0;
        m_db.subPerMaster = int32At(r + 1112);
        m_db.uorPerSub = int32At(r + 1116);
        // Both factors are at least 1 from here on, so uorPerMaster() can be divided by.
        if (m_db.subPerMaster <= 0) m_db.subPerMaster = 1;
        if (m_db.uorPerSub <= 0) m_db.uorPerSub = 1;
        auto name = [](const uint8_t* p) {
            // Each name is a two-byte field, cut at the first byte outside printable ASCII.
            std::string s;
            for (int i = 0; i < 2 && p[i] >= 0x20 && p[i] < 0x7F; ++i) s += char(p[i]);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        m_db.masterUnitName = name(r + 1120);
        m_db.subUnitName = name(r + 1122);
        double u = m_db.uorPerMaster();
        OdGePoint3d o{vaxDouble(r + 1240) / u, vaxDouble(r + 1248) / u, vaxDouble(r + 1256) / u};
        if (std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z)) m_db.globalOrigin = o;
        for (size_t v = 0; v < 8; ++v) {
            // The same offsets at which write() puts the masks back: 118 bytes a view, two of
            // flags and then the mask.
            const uint8_t* p = r + 46 + v * 118;
            m_db.views[v].flags = int16At(p);
            std::memcpy(m_db.views[v].levels.data(), p + 2, 8);
        }
    }

    void colorTable(const OdDgElement& e) {
        if (e.raw.size() < 41 + 765) damaged(e.offset, "colour table cut short");
        const uint8_t* r = e.raw.data();
        auto rgb = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; };
        // The first triple belongs to colour 255; colours 0 to 254 follow from byte 41. A later
        // table in the file replaces an earlier one.
        m_db.colorTable[255] = rgb(r + 38);
        for (size_t i = 0; i < 255; ++i) m_db.colorTable[i] = rgb(r + 41 + 3 * i);
        m_db.hasColorTable = true;
    }

    void levelSymbology(const OdDgElement& e) {
        if (e.raw.size() < kHeaderBytes + 2 * 64) damaged(e.offset, "level symbology cut short");
        for (size_t i = 0; i < 64; ++i) m_db.levelSymbology[i] = uint16_t(int16At(e.raw.data() + kHeaderBytes + 2 * i));
        m_db.hasLevelSymbology = true;
    }

    void reference(const OdDgElement& e, size_t index) {
        if (e.raw.size() < 170) damaged(e.offset, "reference attachment cut short");
        const uint8_t* r = e.raw.data();
        OdDgReferenceAttachment a;
        a.element = index;
        // The length byte is capped at the size of the field, so a larger value cannot pull in the
        // bytes that follow.
        a.fileName.assign(reinterpret_cast<const char*>(r + 37), std::min<size_t>(r[36], 64));
        a.logicalName.assign(reinterpret_cast<const char*>(r + 147), std::min<size_t>(r[146], 22));
        a.display = (int16At(r + 104) & 1) != 0;
        double s = 1.0 / m_db.uorPerMaster();
        a.referenceOrigin = {int32At(r + 114) * s, int32At(r + 118) * s, int32At(r + 122) * s};
        a.scale = vaxDouble(r + 126);
        // A scale of 0 would collapse the reference to a point, so it counts as 1.
        if (!std::isfinite(a.scale) || a.scale == 0) a.scale = 1.0;
        a.masterOrigin = {int32At(r + 134) * s, int32At(r + 138) * s, int32At(r + 142) * s};
        m_db.references.push_back(std::move(a));
    }

    const uint8_t* m_p;
    size_t m_n;
    OdDgDatabase& m_db;
    size_t m_count = 0;
};

void collectLevels(const std::vector<OdDgElement>& elements, std::array<bool, 64>& used) {
    for (const auto& e : elements) {
        // A member counts for its own level, which can differ from that of its header. The reader
        // masks levels to 0..63, so the index stays inside the array.
        if (e.drawn && !e.deleted) used[size_t(e.level)] = true;
        collectLevels(e.children, used);
    }
}

}  // namespace

OdDgDatabasePtr odDgRead(const unsigned char* data, size_t size) {
    if (size < 4) throw OdError("Invalid Drawing");
    // Plain little-endian, unlike int32At. In a V7 file these are also the first bytes of the
    // header record: 08 09 FE 02 reads as level 8, type 9 and 766 words to follow, a record of
    // 1536 bytes.
    uint32_t magic = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    if (magic == kDgnV8Magic) throw OdError(kDgnV8Refusal);
    if (magic != kDgnV7Magic2d && magic != kDgnV7Magic3d) throw OdError("Invalid Drawing");
    if (size >= kMaxFileSize) throw OdError("Design files of 2 GiB or more cannot be read");
    auto db = std::make_shared<OdDgDatabase>();
    Reader(data, size, *db).run();
    std::array<bool, 64> used{};
    collectLevels(db->elements, used);
    // Done after the walk because a level symbology record may come after elements that use the
    // level.
    for (int i = 0; i < 64; ++i) {
        if (!used[size_t(i)]) continue;
        OdDgLevelTableRecord l{std::to_string(i), i};
        if (db->hasLevelSymbology) {
            const uint16_t w = db->levelSymbology[size_t(i)];
            // The word 0x051A gives colour 5, weight 3 and style 2.
            l.colorIndex = w >> 8, l.weight = (w >> 3) & 31, l.style = w & 7;
        }
        // The start view decides, and write() puts the switches back into that same view.
        l.display = db->views[0].levelOn(i);
        db->levels.push_back(std::move(l));
    }
    return db;
}

OdDgDatabasePtr odDgReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OdError(path + ": cannot be opened");
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // Checked before the buffer is allocated.
    if (size < 0 || size_t(size) >= kMaxFileSize) throw OdError(path + ": too large");
    in.seekg(0);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // An empty file passes here and is refused by odDgRead, which needs 4 bytes.
    if (!in && size > 0) throw OdError(path + ": read error");
    auto db = odDgRead(bytes.data(), bytes.size());
    // Set here because odDgRead sees bytes alone and leaves the name empty.
    db->fileName = path;
    return db;
}
