// The DXF reader: sections HEADER, TABLES, BLOCKS, ENTITIES and OBJECTS into
// the database. Strict reading throws at the first fault; lenient reading
// keeps what was read before it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <unordered_map>

#include "afxstr.h"
#include "platform/cadkit/cadkit_impl.h"
#include "platform/cadkit/dxftags_impl.h"

namespace cadkit {

namespace {

// Turns the bytes of a DXF drawing into an OdDbDatabase. After DWG signatures are turned away,
// DxfReader::read pulls one group after another from the tag reader and hands each known section
// to its own method. These methods share the one current group m_g, and a method that meets a
// group belonging to its caller pushes it back to be read again. Text goes through one
// TextDecoder, whose encoding the header variables set, so the header has to come before text that
// needs it. Block names and image handles stay as text while reading, and finish turns them into
// indexes and file names at the end.
constexpr size_t kMaxFileBytes = (size_t(1) << 31) - 1;

// Changes only the letters a to z, whatever the locale, so bytes of any code page and UTF-8
// sequences pass through untouched. That makes it fit for text that has not been decoded yet, such
// as table and section names.
std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

// Text decoding: the code page of the file (windows-1252 unless
// $DWGCODEPAGE names another) before AC1021, UTF-8 from then on; "\U+XXXX"
// escapes become their characters.
class TextDecoder {
public:
    // iconv_open reports failure as (iconv_t)-1, not as null, so that value also stands for "no
    // converter" here and must not reach iconv_close.
    ~TextDecoder() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    // There is no way back from UTF-8, and it outranks a code page: decode looks at m_utf8 before
    // it looks at m_cd.
    void setUtf8() { m_utf8 = true; }
    // "ANSI_1251" becomes "1251", and then iconv is asked for "CP1251". A name in another form,
    // such as "DOS850", leaves the decoder as it was.
    void setCodePage(const std::string& name) {
        // "ANSI_1251" and the like.
        std::string n = upper(name);
        if (n.rfind("ANSI_", 0) == 0) n = n.substr(5);
        // Code page 1252 needs no iconv converter, because decode falls back to the built-in table
        // when m_cd is not set.
        if (n == "1252" || n.empty()) return;
        bool digits = std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The name comes from the file, so only one to five digits may go into the encoding name
        // passed to iconv.
        if (!digits || n.size() > 5) return;
        iconv_t cd = iconv_open("UTF-8", ("CP" + n).c_str());
        // The new converter is opened before the old one is closed, so a code page that iconv does
        // not know leaves the former converter in use.
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
            m_cd = cd;
        }
    }
    // Picks one of three ways to UTF-8: a plain copy for ASCII text and UTF-8 files, the iconv
    // converter if one is set, and otherwise the windows-1252 table. The result may be longer than
    // the input.
    std::string decode(std::string_view in) {
        bool ascii = std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string s;
        if (ascii || m_utf8) {
            s.assign(in);
            // Even in a file declared as UTF-8 a string can hold stray bytes; repairing them here
            // means the rest of the reader gets well-shaped sequences.
            if (m_utf8 && !ascii) s = validUtf8(s);
        } else if (m_cd != reinterpret_cast<iconv_t>(-1)) {
            s = convert(in);
        } else {
            s = fromCp1252(in);
        }
        // Escapes are replaced last, on text that is already UTF-8, so they work the same in each
        // encoding. The search first spares the rebuild for strings that have no escape.
        if (s.find("\\U+") != std::string::npos) s = unescape(s);
        return s;
    }

private:
    static void appendUtf8(std::string& out, uint32_t cp) { CString::AppendUtf8(out, char32_t(cp)); }
    static std::string fromCp1252(std::string_view in) {
        // Indexed by the byte minus 0x80, so byte 0x80 gives high[0], the code point 0x20AC. The
        // entries 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in windows-1252 and keep the
        // value of the byte.
        static const uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
        std::string out;
        out.reserve(in.size() + 8);
        // The loop variable is unsigned on purpose: with a signed char, bytes from 0x80 on would
        // be negative and would pass the first test as ASCII. From 0xA0 on the byte equals its
        // Unicode code point, so no table is needed there.
        for (unsigned char c : in) {
            if (c < 0x80) out += char(c);
            else if (c < 0xA0) appendUtf8(out, high[c - 0x80]);
            else appendUtf8(out, c);
        }
        return out;
    }
    static std::string validUtf8(const std::string& s) {
        // Bytes that are not UTF-8 are taken as windows-1252 one by one.
        std::string out;
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = s[i];
            // The leading bits give the length of the sequence: 0xC3 >> 5 is 6, so two bytes; 0xE2
            // >> 4 is 14, so three; 0xF0 >> 3 is 30, so four. A continuation byte such as 0x80 in
            // this place gives 0 and is treated as windows-1252.
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            // A sequence cut off by the end of the string fails here, before the loop below would
            // read past the end.
            bool ok = n && i + n <= s.size();
            for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
            if (ok) {
                out.append(s, i, n);
                i += n;
            } else {
                // Only one byte is converted and skipped, not the length the lead byte claimed, so
                // a valid character right behind a bad byte is still recognised.
                out += fromCp1252(std::string_view(&s[i], 1));
                ++i;
            }
        }
        return out;
    }
    std::string convert(std::string_view in) {
        // A UTF-8 character takes at most four bytes, so four per input byte are enough even if
        // each byte is a character of its own. The spare four leave room for the check in the
        // error branch.
        std::string out(in.size() * 4 + 4, '\0');
        // iconv takes a non-const pointer to its input by its signature, though it only reads from
        // it.
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        // The converter is reused from string to string. This call puts it back into its initial
        // state, so that a string which ended in the middle of a character does not affect the
        // next one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft) {
            // On an error iconv has already moved src and dst past what it could convert, so the
            // loop goes on from the faulty byte. On success srcLeft is 0 and the loop ends.
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
                // Stops when the output is nearly full, which is also an error iconv reports.
                // Without this check the question mark could be written behind the buffer.
                if (dstLeft < 4) break;
                // An undecodable byte: a question mark, and on.
                *dst++ = '?';
                --dstLeft;
                ++src;
                --srcLeft;
            }
        }
        // dstLeft is what remained unused, so this cuts the string to the bytes really written.
        out.resize(out.size() - dstLeft);
        return out;
    }
    // The code unit of a "\U+XXXX" escape at i; -1 when there is none.
    static long escapeAt(const std::string& s, size_t i) {
        // An escape covers the seven characters i to i + 6, all of which must lie in the string.
        // unescape also calls with i + 7, which may be past the end, and relies on this test
        // coming before any access.
        if (i + 6 >= s.size() + 0 || s[i] != '\\' || s[i + 1] != 'U' || s[i + 2] != '+') return -1;
        long cp = 0;
        for (int k = 0; k < 4; ++k) {
            char h = s[i + 3 + k];
            int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            // One character that is not a hexadecimal digit makes the whole thing ordinary text,
            // which the caller then copies unchanged.
            if (v < 0) return -1;
            cp = cp * 16 + v;
        }
        return cp;
    }
    // Copies the string and replaces the escapes on the way: "\U+00B0" becomes the character 0xB0.
    // A surrogate without its partner is not replaced, and its escape stays in the text as
    // written.
    static std::string unescape(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            long cp = escapeAt(s, i);
            if (cp >= 0 && !(cp >= 0xD800 && cp < 0xE000)) {
                appendUtf8(out, uint32_t(cp));
                // Six here and one from the loop's own increment skip the seven characters of the
                // escape.
                i += 6;
                continue;
            }
            // A character beyond the basic plane: a high and a low surrogate.
            long low = cp >= 0xD800 && cp < 0xDC00 ? escapeAt(s, i + 7) : -1;
            if (low >= 0xDC00 && low < 0xE000) {
                // Each surrogate carries ten bits. For D83D and DE00 that is 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600.
                appendUtf8(out, uint32_t(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)));
                // Thirteen and the loop's increment make fourteen, the length of two escapes.
                i += 13;
                continue;
            }
            out += s[i];
        }
        return out;
    }

    bool m_utf8 = false;
    // Owned by the decoder and closed in the destructor. A copy of the object would close the same
    // descriptor a second time, so the decoder has to stay a plain member that is not copied.
    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
};

// Returns -1 for anything but a hexadecimal digit, which chunk uses to refuse the data.
int hexDigit(char h) {
    return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
}

// Coordinates from a file can be NaN or infinite, and either would spread through later
// arithmetic. The reader drops or resets what fails this test.
bool finite(const OdGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The arbitrary axis algorithm: the x and y axes of an object coordinate system
// from its extrusion direction.
void ocsAxes(const OdGePoint3d& n, OdGePoint3d& ax, OdGePoint3d& ay) {
    auto cross = [](const OdGePoint3d& a, const OdGePoint3d& b) {
        return OdGePoint3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto unit = [](OdGePoint3d v) {
        double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A vector of length zero is returned as it is, since dividing by the length would give
        // NaN.
        if (l > 0) v = {v.x / l, v.y / l, v.z / l};
        return v;
    };
    OdGePoint3d N = unit(n);
    // Close to the world z axis, the cross product with z would be almost zero and its direction
    // unstable, so y is used there instead. For the direction (0,0,-1) this gives ax = (-1,0,0)
    // and then ay = (0,1,0), a plane seen from behind.
    if (std::fabs(N.x) < 1.0 / 64 && std::fabs(N.y) < 1.0 / 64) ax = unit(cross({0, 1, 0}, N));
    else ax = unit(cross({0, 0, 1}, N));
    ay = unit(cross(N, ax));
}

// One object reads one file: read() is called once and returns the database. The rule between its
// methods is that a record ends at the next group with code 0, which is pushed back so that the
// enclosing loop sees it as the start of the next record. A loop that forgets the push back loses
// a record.
class DxfReader {
public:
    DxfReader(const unsigned char* data, size_t size, bool strict, OdDbHostAppServices* services,
              OdDbHostAppProgressMeter* meter)
        : m_tags(data, size), m_strict(strict), m_meter(meter) {
        (void)services;
        m_db = std::make_shared<OdDbDatabase>();
    }

    OdDbDatabasePtr read();

private:
    // The next group; at the end of the data the current group becomes none
    // (code -1), so that no loop takes the last group for a new one.
    bool next() {
        // At the end of the data the code becomes -1, which is why loops over a record check for
        // code 0 before they push a group back.
        if (m_tags.next(m_g)) return true;
        m_g = DxfGroup{};
        m_g.code = -1;
        return false;
    }
    double num() { return m_tags.toDouble(m_g); }
    long long integer() { return m_tags.toInt(m_g); }
    // For text that can hold characters beyond ASCII. Handles and record kinds are taken from
    // m_g.text directly, as they are only compared.
    std::string str() { return m_dec.decode(m_g.text); }
    // The value of the group as text: numbers of binary files in all their
    // digits.
    std::string groupText() {
        // Seventeen significant digits bring back exactly the same double when the text is read
        // again. The longest such text, like -1.2345678901234567e-308, has 24 characters and fits
        // the buffer.
        if (!m_g.binaryNumber) return str();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", m_g.number);
        return buf;
    }
    // The comparison is exact in case. After the end of the data the code is -1, so this is false
    // for any name.
    bool isZero(const char* name) const { return m_g.code == 0 && m_g.text == name; }
    // A count read from the file: no more items than the bytes left could hold.
    size_t count(size_t perItem = 2) {
        // perItem is the least number of bytes one item can take. With 1000 bytes left and 16 per
        // item, 62 is accepted and 63 throws. Memory is reserved from these counts, so the check
        // keeps a damaged count from asking for far more than the file could fill.
        long long n = integer();
        if (n < 0 || static_cast<unsigned long long>(n) > m_tags.bytesLeft() / perItem)
            throwDxf("Count exceeds the data", m_tags.line());
        return static_cast<size_t>(n);
    }
    // The meter gets one call per percent, and the loop catches up after a long record: with 22
    // reported and 500 of 2000 bytes read, three calls bring it to 25.
    void progress() {
        if (!m_meter) return;
        size_t pct = m_tags.size() ? m_tags.position() * 100 / m_tags.size() : 100;
        while (m_percent < pct) {
            ++m_percent;
            m_meter->meterProgress();
        }
    }

    void readHeader();
    void readTables();
    void readBlocks();
    void readEntities(int block, bool paperBlockFor67);
    void readObjects();
    void skipSection();
    // Reads the entity whose "0" group is current; false when it is no entity
    // of the section (ENDSEC, ENDBLK, EOF). The group after it is current.
    bool readEntity(std::vector<OdDbEntity>& out, bool& paper);
    void readHatch(OdDbEntity& e);
    void readThumbnail();
    // The bytes of a binary chunk group (hexadecimal in ASCII files) appended;
    // false for a chunk that is not hexadecimal.
    bool chunk(std::vector<unsigned char>& out) {
        std::string_view t = m_g.text;
        if (m_tags.binary()) {
            out.insert(out.end(), t.begin(), t.end());
            return true;
        }
        // Two hexadecimal digits make one byte, so an odd length cannot be right and is refused
        // before anything is appended.
        if (t.size() % 2) return false;
        for (size_t i = 0; i + 1 < t.size(); i += 2) {
            int hi = hexDigit(t[i]), lo = hexDigit(t[i + 1]);
            // Bytes before the bad digit have already been appended to out, so a caller that needs
            // all or nothing has to look at the result.
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<unsigned char>(hi * 16 + lo));
        }
        return true;
    }
    void finish();
    int layerIndex(std::string_view raw);
    int blockByName(const std::string& name);

    DxfTagReader m_tags;
    // Overwritten by each call of next(), including calls made inside other methods. A kind or
    // value needed later has to be copied first, as readEntity does with the entity kind.
    DxfGroup m_g;
    bool m_strict;
    OdDbHostAppProgressMeter* m_meter;
    // The percentage already reported to the meter; it only grows.
    size_t m_percent = 0;
    TextDecoder m_dec;
    OdDbDatabasePtr m_db;
    // Keyed by the name as it stands in the file, so decoding and searching happen once per
    // spelling, not once per entity. The stored indexes stay right because layers are only
    // replaced in place or appended.
    std::unordered_map<std::string, int> m_layerByRaw;
    std::unordered_map<std::string, std::string> m_blockRecordByHandle;   // handle -> block name
    std::unordered_map<std::string, std::string> m_imageDefFile;          // handle -> file
    std::vector<std::pair<OdDbLayout, std::string>> m_layouts;            // with block record handle
    // Separates "not a DXF file" from "a DXF file with a fault": without any section even lenient
    // reading throws.
    bool m_sawSection = false;
};

// Takes the raw, undecoded name and gives an index into the layers of the database, adding the
// layer if it is unknown. Entities can therefore name a layer before or without a table record for
// it.
int DxfReader::layerIndex(std::string_view raw) {
    auto it = m_layerByRaw.find(std::string(raw));
    if (it != m_layerByRaw.end()) return it->second;
    std::string name = m_dec.decode(raw);
    int i = m_db->findLayer(name);
    if (i < 0) {
        // A layer the table does not list (yet): a table record read later
        // replaces it.
        i = m_db->ensureLayer(name);
        // When a record follows, readTables assigns a whole new OdDbLayer over this one, so the
        // mark disappears and the index that entities already hold stays valid.
        m_db->layers[size_t(i)].listed = false;
    }
    m_layerByRaw.emplace(std::string(raw), i);
    return i;
}

// Finds the block or appends an empty one of that name. Appending can move the blocks in memory,
// so callers keep the index and fetch a reference only for a short stretch.
int DxfReader::blockByName(const std::string& name) {
    int i = m_db->findBlock(name);
    if (i >= 0) return i;
    OdDbBlock b;
    b.name = name;
    m_db->blocks.push_back(std::move(b));
    return int(m_db->blocks.size()) - 1;
}

// The preview is a size in group 90 and the bytes in any number of 310 groups. The section is
// optional, and a damaged preview does not count as a fault of the file.
void DxfReader::readThumbnail() {
    std::vector<unsigned char> bytes;
    size_t declared = 0;
    bool bad = false;
    while (next()) {
        if (m_g.code == 0) {
            // ENDSEC belongs to this section and is consumed. Another group 0 is handed back to
            // read(), which decides what it means.
            if (!isZero("ENDSEC")) m_tags.pushBack();
            // A preview whose bytes disagree with its stated size is dropped.
            if (!bad && bytes.size() == declared) m_db->thumbnail = std::move(bytes);
            return;
        }
        if (m_g.code == 90) {
            // An ASCII file spends two characters on each byte, a binary file one, and the limit
            // on the count follows from that.
            declared = count(m_tags.binary() ? 1 : 2);
            bytes.reserve(declared);
        } else if (m_g.code == 310) {
            // chunk stands first so that it runs even after a bad chunk, and once bad is set it
            // stays set.
            bad = !chunk(bytes) || bad;
        }
    }
    throwDxf("Unexpected end of file", m_tags.line());
}

// Passes over a section the reader has no use for. EOF is handed back so that read() meets it and
// ends normally even if ENDSEC is missing.
void DxfReader::skipSection() {
    while (next()) {
        if (isZero("ENDSEC")) return;
        if (isZero("EOF")) {
            m_tags.pushBack();
            return;
        }
    }
    throwDxf("Unexpected end of file", m_tags.line());
}

// A group 9 opens a variable, and the groups after it up to the next 9 or 0 are its value. Each
// variable is stored twice: as one text in header, and as its separate groups in headerGroups.
void DxfReader::readHeader() {
    std::string var;
    std::string value;
    std::vector<std::pair<int, std::string>> groups;
    // Closes the variable being read. It has to run wherever a variable can end: at the next 9, at
    // a 0 and at the end of the data, or else the last one would be lost.
    auto store = [&]() {
        if (var.empty()) return;
        m_db->header[var] = value;
        m_db->headerGroups.emplace_back(var, std::move(groups));
        // A vector that has been moved from may hold anything, so it is cleared before the next
        // variable uses it.
        groups.clear();
        if (var == "$ACADVER") {
            // A negative result means the version text is not known, and the version of the
            // database then stays as it is. From 27 on the text of the file is UTF-8, so the
            // decoder switches at once, before the next variable is read.
            int v = odVersionFromString(value);
            if (v >= 0) m_db->version = v;
            if (v >= 27) m_dec.setUtf8();
        } else if (var == "$DWGCODEPAGE") {
            if (m_db->version < 27) m_dec.setCodePage(value);
        }
    };
    OdGePoint3d* point = nullptr;
    while (next()) {
        if (m_g.code == 0) {
            store();
            if (isZero("ENDSEC")) return;
            m_tags.pushBack();
            return;
        }
        if (m_g.code == 9) {
            store();
            // The new name may be set only after store() has run, as store() files the collected
            // value under the old one.
            var = std::string(m_g.text);
            value.clear();
            point = var == "$EXTMIN" ? &m_db->extMin : var == "$EXTMAX" ? &m_db->extMax
                    : var == "$LIMMIN" ? &m_db->limMin : var == "$LIMMAX" ? &m_db->limMax : nullptr;
            continue;
        }
        // Groups before the first variable name belong to nothing and are passed over.
        if (var.empty()) continue;
        groups.emplace_back(m_g.code, groupText());
        // Codes 10 to 39 are coordinates and are joined with commas: 10 with 1.5 and 20 with 2
        // give "1.500000,2.000000". finish reads paper limits back from this form, so the
        // separator must not change alone.
        if (m_g.code >= 10 && m_g.code < 40) {
            double d = num();
            // The four drawing limits also go straight into the database. A value that is not
            // finite is left out there and the coordinate keeps what it had.
            if (point && std::isfinite(d)) {
                if (m_g.code % 10 == 0 && m_g.code < 20) point->x = d;
                else if (m_g.code >= 20 && m_g.code < 30) point->y = d;
                else if (m_g.code >= 30) point->z = d;
            }
            if (!value.empty()) value += ",";
            value += std::to_string(d);
            continue;
        }
        // Whole numbers of binary files are written without decimals, as ASCII files have them: 1
        // gives "1", while 0.5 gives "0.500000". The bound of 9e18 keeps the cast inside the range
        // of long long, and NaN fails the comparison.
        if (m_g.binaryNumber)
            value = std::fabs(m_g.number) < 9e18 && m_g.number == std::floor(m_g.number)
                        ? std::to_string(static_cast<long long>(m_g.number)) : std::to_string(m_g.number);
        else value = str();
        if (var == "$MEASUREMENT") m_db->measurementMetric = integer() != 0;
        else if (var == "$LWDISPLAY") m_db->lineWeightDisplay = integer() != 0;
        else if (var == "$FIELDDISPLAY") m_db->fieldDisplay = int(integer());
    }
    // Runs before the throw, so that lenient reading keeps the last variable of a file that breaks
    // off here.
    store();
    throwDxf("Unexpected end of file", m_tags.line());
}

// Each table entry is collected into local records first and goes to the database only when its
// groups are complete. If reading throws in the middle of an entry, that entry is left out and the
// earlier ones stay.
void DxfReader::readTables() {
    std::string table;
    while (next()) {
        if (m_g.code != 0) continue;
        if (isZero("ENDSEC")) return;
        if (isZero("EOF")) {
            m_tags.pushBack();
            return;
        }
        if (isZero("TABLE")) {
            if (!next()) break;
            table = m_g.code == 2 ? upper(m_g.text) : std::string();
            continue;
        }
        if (isZero("ENDTAB")) {
            table.clear();
            continue;
        }
        // A table entry: its groups up to the next 0.
        std::string kind = upper(m_g.text);
        OdDbLayer layer;
        OdDbLineType lt;
        OdDbTextStyle ts;
        OdDbViewport vp;
        double aspect = 1;
        bool acadData = false;
        std::string handle, name;
        std::vector<std::pair<int, std::string>> dimGroups;
        while (next() && m_g.code != 0) {
            int c = m_g.code;
            // Code 2 is the name in each kind of entry, so it is taken before the kinds are told
            // apart.
            if (c == 2) name = str();
            else if (c == 5 && kind != "DIMSTYLE") handle = std::string(m_g.text);
            // A dimension style's settings; its handle is 105, 5 is a block
            // name there.
            if (kind == "DIMSTYLE" && c >= 3 && c < 300 && c != 100 && c != 105) dimGroups.emplace_back(c, groupText());
            if (kind == "LAYER") {
                if (c == 62) {
                    // The sign carries the on/off state: -7 means colour 7 on a layer that is
                    // switched off.
                    int col = int(integer());
                    layer.off = col < 0;
                    layer.color = col < 0 ? -col : col;
                } else if (c == 70) layer.frozen = (integer() & 1) != 0;
                else if (c == 6) layer.lineType = str();
                else if (c == 290) layer.plottable = integer() != 0;
                else if (c == 370) layer.lineWeight = int(integer());
                else if (c == 420) layer.trueColor = int32_t(integer() & 0xFFFFFF);
            } else if (kind == "LTYPE") {
                if (c == 3) lt.description = str();
                else if (c == 73) lt.pattern.reserve(count(4));
                else if (c == 49) lt.pattern.push_back(num());
            } else if (kind == "STYLE") {
                if (c == 3) ts.fontFile = str();
                else if (c == 4) ts.bigFontFile = str();
                else if (c == 40) ts.height = num();
                else if (c == 41) ts.widthFactor = num();
                else if (c == 50) ts.oblique = num();
                else if (c == 70) ts.isShapeFile = (integer() & 1) != 0;
                else if (c == 42) ts.priorSize = num();
                else if (c == 1001) acadData = std::string(m_g.text) == "ACAD";
                else if (c == 1000 && acadData) ts.faceName = str();
                else if (c == 1071 && acadData) {
                    // One integer holds four things: the pitch and family in bits 0 to 7, the
                    // character set in bits 8 to 15, italic in bit 24 and bold in bit 25. For
                    // 33554466, which is 2^25 + 34, the pitch and family is 34, the character set
                    // 0 and the font bold.
                    long long f = integer();
                    ts.pitchAndFamily = int(f & 0xFF);
                    ts.charset = int((f >> 8) & 0xFF);
                    ts.italic = (f & (1LL << 24)) != 0;
                    ts.bold = (f & (1LL << 25)) != 0;
                }
            } else if (kind == "VPORT") {
                if (c == 12) vp.centre.x = num();
                else if (c == 22) vp.centre.y = num();
                else if (c == 40) vp.height = num();
                else if (c == 41) aspect = num();
                else if (c == 16) vp.direction.x = num();
                else if (c == 26) vp.direction.y = num();
                else if (c == 36) vp.direction.z = num();
                else if (c == 17) vp.target.x = num();
                else if (c == 27) vp.target.y = num();
                else if (c == 37) vp.target.z = num();
                else if (c == 51) vp.twist = num() * M_PI / 180.0;
                else if (c == 71) vp.perspective = (integer() & 1) != 0;
                else if (c == 281) vp.renderMode = int(std::clamp<long long>(integer(), 0, 6));
            }
        }
        // The 0 group starts the next entry or ends the table, so the outer loop has to see it
        // again. After the end of the data the code is -1 and there is nothing to push back.
        if (m_g.code == 0) m_tags.pushBack();
        if (kind == "LAYER" && !name.empty()) {
            layer.name = name;
            // An existing layer is replaced at its place and not appended, because entities and
            // m_layerByRaw refer to layers by index. That covers both a repeated name and a layer
            // that layerIndex made up earlier.
            int i = m_db->findLayer(name);
            if (i >= 0) m_db->layers[size_t(i)] = layer;
            else m_db->layers.push_back(layer);
        } else if (kind == "LTYPE" && !name.empty()) {
            lt.name = name;
            m_db->lineTypes.push_back(lt);
        } else if (kind == "STYLE") {
            // A style is kept even when its name is empty, unlike a layer or a line type, since
            // entries for shape files have no name.
            ts.name = name;
            m_db->textStyles.push_back(ts);
        } else if (kind == "VPORT") {
            vp.name = name;
            // The width can be computed only here, because the height and the aspect ratio may
            // come in either order. A height of 10 with an aspect of 1.5 gives 15; if one of them
            // is not finite, both become 1.
            if (!std::isfinite(vp.height) || !std::isfinite(aspect)) vp.height = aspect = 1;
            vp.width = vp.height * aspect;
            // A view with an unusable centre, direction or target is dropped. If that was the
            // active one, finish makes a new one.
            if (finite(vp.centre) && finite(vp.direction) && finite(vp.target)) m_db->viewports.push_back(vp);
        } else if (kind == "DIMSTYLE" && !name.empty()) {
            m_db->dimStyles.push_back({name, std::move(dimGroups)});
        } else if (kind == "BLOCK_RECORD" && !handle.empty()) {
            // Layouts name their block by the handle of this record. The map lets finish get from
            // the handle to the name and from there to the block.
            m_blockRecordByHandle[handle] = name;
        }
    }
    throwDxf("Unexpected end of file", m_tags.line());
}

// Reads each BLOCK in two steps, first its own groups up to the next 0, then its entities up to
// ENDBLK. Block references inside stay as names, as a block may insert another that is defined
// further down.
void DxfReader::readBlocks() {
    while (next()) {
        if (m_g.code != 0) continue;
        if (isZero("ENDSEC")) return;
        if (isZero("EOF")) {
            m_tags.pushBack();
            return;
        }
        if (!isZero("BLOCK")) continue;
        OdDbBlock b;
        while (next() && m_g.code != 0) {
            if (m_g.code == 2) b.name = str();
            else if (m_g.code == 10) b.base.x = num();
            else if (m_g.code == 20) b.base.y = num();
            else if (m_g.code == 30) b.base.z = num();
            else if (m_g.code == 70) b.flags = int(integer());
            else if (m_g.code == 1) b.xrefPath = str();
        }
        // An unusable base point becomes the origin, and the block itself is kept.
        if (!finite(b.base)) b.base = {};
        // R11 and R12 name the layout blocks "$MODEL_SPACE" and "$PAPER_SPACE".
        if (upper(b.name) == "$MODEL_SPACE") b.name = "*Model_Space";
        else if (upper(b.name) == "$PAPER_SPACE") b.name = "*Paper_Space";
        // A name that exists already gives the same block again: base, flags and path are
        // overwritten, and the entities below are added to those it has.
        int bi = blockByName(b.name);
        {
            OdDbBlock& dst = m_db->blocks[size_t(bi)];
            dst.base = b.base;
            dst.flags = b.flags;
            dst.xrefPath = b.xrefPath;
        }
        m_tags.pushBack();
        std::vector<OdDbEntity> ents;
        bool paper = false;
        while (next()) {
            if (m_g.code != 0) continue;
            if (isZero("ENDBLK")) break;
            // A section or file that ends inside a block is a fault here, in contrast to ENDSEC
            // between blocks.
            if (isZero("ENDSEC") || isZero("EOF")) throwDxf("Block without end", m_tags.line());
            // readEntity begins by reading the 0 group itself, so the one just looked at has to be
            // given back.
            m_tags.pushBack();
            // When readEntity refuses a group it pushes it back. It has to be consumed here, or
            // the loop would meet the same group for ever.
            if (!readEntity(ents, paper)) {
                if (!next()) break;
            }
            progress();
        }
        // ENDBLK's own groups are skipped by the loop above.
        auto& dst = m_db->blocks[size_t(bi)].entities;
        // The entities reach the block only now. If readEntity throws, the block keeps its name
        // and base point but gets none of the entities collected in this pass.
        dst.insert(dst.end(), std::make_move_iterator(ents.begin()), std::make_move_iterator(ents.end()));
    }
    throwDxf("Unexpected end of file", m_tags.line());
}

// Sorts the entities into model space and paper space by the paper flag that readEntity reports.
// They are gathered in two local lists and added to the blocks in one go by flush.
void DxfReader::readEntities(int modelBlock, bool) {
    int paperBlock = -1;
    std::vector<OdDbEntity> model, paperEnts;
    bool done = false;
    // Moves what has been gathered into the blocks. It runs on the normal way out and on an
    // exception, so lenient reading keeps the entities before a fault.
    auto flush = [&]() {
        auto& m = m_db->blocks[size_t(modelBlock)].entities;
        m.insert(m.end(), std::make_move_iterator(model.begin()), std::make_move_iterator(model.end()));
        model.clear();
        if (!paperEnts.empty()) {
            // The paper block is looked up only when there is something to put into it. The call
            // may add a block and so move the others, which is why the reference m is not used
            // after it.
            if (paperBlock < 0) paperBlock = blockByName("*Paper_Space");
            auto& p = m_db->blocks[size_t(paperBlock)].entities;
            p.insert(p.end(), std::make_move_iterator(paperEnts.begin()), std::make_move_iterator(paperEnts.end()));
            paperEnts.clear();
        }
    };
    try {
        while (next()) {
            if (m_g.code != 0) continue;
            if (isZero("ENDSEC")) {
                done = true;
                break;
            }
            if (isZero("EOF")) {
                m_tags.pushBack();
                done = true;
                break;
            }
            m_tags.pushBack();
            // A fresh list per entity: if readEntity throws halfway, the unfinished entity is lost
            // and the finished ones are not affected.
            std::vector<OdDbEntity> one;
            bool paper = false;
            if (!readEntity(one, paper)) {
                // The refused group has been pushed back, so it is taken out here to let the loop
                // move on.
                if (!next()) break;
                continue;
            }
            for (auto& e : one) (paper ? paperEnts : model).push_back(std::move(e));
            progress();
        }
    } catch (...) {
        // The exception goes on after the flush, and read() decides whether it ends the reading or
        // is swallowed.
        flush();
        throw;
    }
    flush();
    if (!done) throwDxf("Unexpected end of file", m_tags.line());
}

// Works in stages: the groups of the entity, then the vertices or attributes that follow it, then
// a check for unusable numbers, then a fixed number of points, and last the change to world
// coordinates. The result true means that reading can go on, not that something was added to out.
bool DxfReader::readEntity(std::vector<OdDbEntity>& out, bool& paper) {
    if (!next() || m_g.code != 0) return false;
    // Copied, because the next call of next() replaces the group.
    std::string kind(m_g.text);
    static const std::unordered_map<std::string, OdDbType> kinds = {
        {"LINE", OdDbType::Line},         {"POINT", OdDbType::Point},         {"CIRCLE", OdDbType::Circle},
        {"ARC", OdDbType::Arc},           {"ELLIPSE", OdDbType::Ellipse},     {"LWPOLYLINE", OdDbType::LwPolyline},
        {"POLYLINE", OdDbType::Polyline}, {"SPLINE", OdDbType::Spline},       {"TEXT", OdDbType::Text},
        {"ATTRIB", OdDbType::Attrib},     {"MTEXT", OdDbType::MText},         {"INSERT", OdDbType::Insert},
        {"DIMENSION", OdDbType::Dimension}, {"LEADER", OdDbType::Leader},     {"SOLID", OdDbType::Solid},
        {"TRACE", OdDbType::Trace},       {"3DFACE", OdDbType::Face3d},       {"HATCH", OdDbType::Hatch},
        {"IMAGE", OdDbType::Image},       {"VIEWPORT", OdDbType::Viewport},   {"OLE2FRAME", OdDbType::Ole2Frame},
        {"ATTDEF", OdDbType::AttDef}};
    if (kind == "ENDSEC" || kind == "ENDBLK" || kind == "EOF" || kind == "SECTION") {
        m_tags.pushBack();
        return false;
    }
    auto kit = kinds.find(kind);
    if (kit == kinds.end()) {
        // Counted and skipped with its groups; a SEQEND of a skipped entity too.
        if (kind != "SEQEND") m_db->skipped[kind]++;
        // The groups of an unknown entity are read and dropped. Its 0 group has been consumed, so
        // the loop stops exactly at the next entity.
        while (next() && m_g.code != 0) {
        }
        if (m_g.code == 0) m_tags.pushBack();
        return true;
    }
    OdDbEntity e;
    e.type = kit->second;
    OdGePoint3d extrusion{0, 0, 1};
    bool hasFollow = false;
    bool inEntitySubclass = true;
    size_t vertex = 0;      // LWPOLYLINE, LEADER, SPLINE: index of the point being filled
    int pointCodeBase = -1;
    (void)pointCodeBase;
    std::string mtextHead;
    // R11 and R12 keep a viewport's view in the "ACAD" extended data
    // ("MVIEW"): the target and direction, then twist, view height and
    // the view centre among its reals.
    bool mview = false;
    int mviewPoints = 0, mviewReals = 0;
    // A hatch repeats the same codes with different meanings depending on their position, which
    // the switch below could not tell apart.
    if (e.type == OdDbType::Hatch) {
        readHatch(e);
    } else {
        while (next() && m_g.code != 0) {
            int c = m_g.code;
            if (c == 100) {
                inEntitySubclass = true;
                continue;
            }
            (void)inEntitySubclass;
            // These codes mean the same in each entity type handled here. continue goes straight
            // to the next group, so the switch over the types does not see them.
            switch (c) {
            case 8: e.layer = layerIndex(m_g.text); continue;
            case 62: e.color = int(integer()); continue;
            case 420: e.trueColor = int32_t(integer() & 0xFFFFFF); continue;
            case 6: e.lineType = str(); continue;
            case 48:
                e.lineTypeScale = num();
                continue;
            case 370: e.lineWeight = int(integer()); continue;
            case 60: e.invisible = integer() != 0; continue;
            case 67: paper = integer() != 0; continue;
            case 210: extrusion.x = num(); continue;
            case 220: extrusion.y = num(); continue;
            case 230: extrusion.z = num(); continue;
            case 66: hasFollow = integer() != 0; continue;
            case 39: e.thickness = num(); continue;
            default: break;
            }
            // Gives the point at index i and lengthens the list if needed, so the coordinates may
            // come in any order and the indexes in between are filled with default points.
            auto pt = [&](size_t i) -> OdGePoint3d& {
                if (e.points.size() <= i) e.points.resize(i + 1);
                return e.points[i];
            };
            switch (e.type) {
            case OdDbType::LwPolyline:
            case OdDbType::Leader:
                if (c == 90 || c == 76) e.points.reserve(count(8));
                else if (c == 10) {
                    // Code 10 opens a new vertex, and the codes 20, 30 and 42 after it fill the
                    // last one. The bulge is added along with it, so that points and bulges keep
                    // the same length.
                    e.points.push_back({num(), 0, 0});
                    e.bulges.push_back(0);
                } else if (c == 20 && !e.points.empty()) e.points.back().y = num();
                else if (c == 30 && !e.points.empty() && e.type == OdDbType::Leader) e.points.back().z = num();
                else if (c == 42 && !e.bulges.empty()) e.bulges.back() = num();
                else if (c == 70) e.flags = int(integer());
                else if (c == 43) e.width = num();
                else if (c == 38) extrusion.z = extrusion.z;  // elevation: drawn in the x-y plane
                else if (c == 3 && e.type == OdDbType::Leader) e.style = str();
                break;
            case OdDbType::Ole2Frame:
                if (c >= 10 && c <= 11) pt(size_t(c - 10)).x = num();
                else if (c >= 20 && c <= 21) pt(size_t(c - 20)).y = num();
                else if (c >= 30 && c <= 31) pt(size_t(c - 30)).z = num();
                else if (c == 90) e.data.reserve(count(m_tags.binary() ? 1 : 2));
                else if (c == 73) e.flags = int(integer());
                else if (c == 310) chunk(e.data);
                break;
            case OdDbType::Spline:
                if (c == 72) e.knots.reserve(count(8));
                else if (c == 73) e.points.reserve(count(8));
                else if (c == 40) e.knots.push_back(num());
                else if (c == 41) e.weights.push_back(num());
                else if (c == 10) {
                    e.points.push_back({num(), 0, 0});
                    // Holds the index plus one, so 0 means that no control point has come yet and
                    // a stray 20 or 30 is passed over.
                    vertex = e.points.size();
                } else if (c == 20 && vertex) e.points[vertex - 1].y = num();
                else if (c == 30 && vertex) e.points[vertex - 1].z = num();
                else if (c == 71) e.degree = int(integer());
                else if (c == 70) e.flags = int(integer());
                else if (c == 74) e.fitPoints.reserve(count(8));
                else if (c == 11) e.fitPoints.push_back({num(), 0, 0});
                else if (c == 21 && !e.fitPoints.empty()) e.fitPoints.back().y = num();
                else if (c == 31 && !e.fitPoints.empty()) e.fitPoints.back().z = num();
                else if (c == 12) {
                    e.startTangent.x = num();
                    e.hasStartTangent = true;
                } else if (c == 22) e.startTangent.y = num();
                else if (c == 32) e.startTangent.z = num();
                else if (c == 13) {
                    e.endTangent.x = num();
                    e.hasEndTangent = true;
                } else if (c == 23) e.endTangent.y = num();
                else if (c == 33) e.endTangent.z = num();
                break;
            case OdDbType::Dimension:
                // The second digit of the code is the index of the definition point: 13, 23 and 33
                // fill points[3].
                if (c >= 10 && c <= 16) pt(size_t(c - 10)).x = num();
                else if (c >= 20 && c <= 26) pt(size_t(c - 20)).y = num();
                else if (c >= 30 && c <= 36) pt(size_t(c - 30)).z = num();
                else if (c == 70) e.dimType = int(integer());
                else if (c == 71) e.flags = int(integer());
                else if (c == 1) e.text = str();
                else if (c == 2) e.blockName = str();
                else if (c == 3) e.style = str();
                else if (c == 40) e.radius = num();
                else if (c == 50) e.rotation = num();
                break;
            case OdDbType::Attrib:
            case OdDbType::AttDef:
                // The tag, prompt and flags; the text groups as TEXT has them.
                if (c == 2) {
                    e.tag = str();
                    break;
                }
                if (c == 3 && e.type == OdDbType::AttDef) {
                    e.prompt = str();
                    break;
                }
                if (c == 70) {
                    e.flags = int(integer());
                    break;
                }
                // Left out of the shared branch, because 71 would overwrite the flags that 70 has
                // just set. The vertical alignment of attributes is in code 74, while TEXT has it
                // in 73.
                if (c == 71 || c == 73) break;
                [[fallthrough]];
            default:
                if (e.type == OdDbType::Viewport && c >= 1000) {
                    // A new application name ends the data of the one before it, so the mark is
                    // cleared until the next "MVIEW".
                    if (c == 1001) mview = false;
                    else if (c == 1000) mview = mview || m_g.text == "MVIEW";
                    if (!mview) continue;
                    if (c == 1010) ++mviewPoints;
                    // The first point is the target and goes to points[2], the second is the
                    // direction and goes to points[3]. These are the places that codes 17 and 16
                    // fill in newer files.
                    size_t at = mviewPoints == 1 ? 2 : 3;
                    if (mviewPoints >= 1 && mviewPoints <= 2) {
                        if (c == 1010) pt(at).x = num();
                        else if (c == 1020) pt(at).y = num();
                        else if (c == 1030) pt(at).z = num();
                    }
                    if (c == 1040) {
                        // The reals have no names and are told apart by their order alone, so
                        // mviewReals counts each of them, including those after the fourth that
                        // are not used.
                        double v = num();
                        if (mviewReals == 0) e.rotation = v;
                        else if (mviewReals == 1) e.viewHeight = v;
                        else if (mviewReals == 2) pt(1).x = v;
                        else if (mviewReals == 3) pt(1).y = v;
                        ++mviewReals;
                    }
                } else if (e.type == OdDbType::Viewport) {
                    // A viewport keeps its centre on the sheet in points[0], the view centre in
                    // points[1], the target in points[2] and the direction in points[3].
                    if (c == 10) pt(0).x = num();
                    else if (c == 20) pt(0).y = num();
                    else if (c == 30) pt(0).z = num();
                    else if (c == 12) pt(1).x = num();
                    else if (c == 22) pt(1).y = num();
                    else if (c == 40) e.width = num();
                    else if (c == 41) e.height = num();
                    else if (c == 45) e.viewHeight = num();
                    else if (c == 68) e.flags = int(integer());
                    else if (c == 69) e.viewportId = int(integer());
                    else if (c == 16) pt(3).x = num();
                    else if (c == 26) pt(3).y = num();
                    else if (c == 36) pt(3).z = num();
                    else if (c == 17) pt(2).x = num();
                    else if (c == 27) pt(2).y = num();
                    else if (c == 37) pt(2).z = num();
                    else if (c == 51) e.rotation = num();
                } else if (c >= 10 && c <= 13) pt(size_t(c - 10)).x = num();
                else if (c >= 20 && c <= 23) pt(size_t(c - 20)).y = num();
                else if (c >= 30 && c <= 33) pt(size_t(c - 30)).z = num();
                else if (c == 40) {
                    // For an ellipse code 40 is the ratio of the minor to the major axis, not a
                    // length, and it is kept in radius.
                    if (e.type == OdDbType::Ellipse) e.radius = num();
                    else if (e.type == OdDbType::Circle || e.type == OdDbType::Arc) e.radius = num();
                    else e.height = num();
                } else if (c == 41) {
                    // Code 41 depends strongly on the type: start parameter of an ellipse, x scale
                    // of an insert, width of an MTEXT, and otherwise the width factor of the text.
                    if (e.type == OdDbType::Ellipse) e.start = num();
                    else if (e.type == OdDbType::Insert) e.scaleX = num();
                    else if (e.type == OdDbType::MText) e.width = num();
                    else e.widthFactor = num();
                } else if (c == 42) {
                    if (e.type == OdDbType::Ellipse) e.end = num();
                    else if (e.type == OdDbType::Insert) e.scaleY = num();
                } else if (c == 43 && e.type == OdDbType::Insert) e.scaleZ = num();
                else if (c == 44 && e.type == OdDbType::Insert) e.colSpacing = num();
                else if (c == 45 && e.type == OdDbType::Insert) e.rowSpacing = num();
                else if (c == 70 && e.type == OdDbType::Polyline) e.flags = int(integer());
                else if (c == 70 && e.type == OdDbType::Image) e.imageDisplay = int(integer() & 15);
                else if (c == 70 && e.type == OdDbType::Insert) e.cols = int(std::clamp<long long>(integer(), 1, 1000));
                else if (c == 71 && e.type == OdDbType::Insert) e.rows = int(std::clamp<long long>(integer(), 1, 1000));
                else if (c == 50) {
                    if (e.type == OdDbType::Arc) e.start = num();
                    else e.rotation = num();
                } else if (c == 51) {
                    if (e.type == OdDbType::Arc) e.end = num();
                    else e.oblique = num();
                } else if (c == 1) {
                    // Long MTEXT comes in pieces, code 3 for the leading ones and code 1 for the
                    // last: 3 "AB", 3 "CD" and 1 "E" give "ABCDE". For other types mtextHead is
                    // empty.
                    if (e.type == OdDbType::Image) {
                    } else e.text = mtextHead + str();
                } else if (c == 3 && e.type == OdDbType::MText) mtextHead += str();
                else if (c == 2) e.blockName = str();
                else if (c == 7) e.style = str();
                else if (c == 71) {
                    e.flags = int(integer());
                } else if (c == 72) e.hAlign = int(integer());
                else if ((c == 73 && e.type == OdDbType::Text) ||
                         (c == 74 && (e.type == OdDbType::Attrib || e.type == OdDbType::AttDef)))
                    e.vAlign = int(integer());
                else if (c == 340 && e.type == OdDbType::Image) e.imageDef = std::string(m_g.text);
                break;
            }
        }
        if (m_g.code == 0) m_tags.pushBack();
    }
    // An image has its insertion point and the two vectors of a pixel in points[0] to points[2],
    // and its size in pixels in points[3]. The size moves to scaleX and scaleY, so that points
    // holds only real positions and directions.
    if (e.type == OdDbType::Image && e.points.size() >= 4) {
        e.scaleX = e.points[3].x;
        e.scaleY = e.points[3].y;
        e.points.resize(3);
    }
    // Object coordinates to world coordinates for the planar entities.
    bool ocs = e.type == OdDbType::Circle || e.type == OdDbType::Arc || e.type == OdDbType::LwPolyline ||
               e.type == OdDbType::Text || e.type == OdDbType::Insert || e.type == OdDbType::Solid ||
               e.type == OdDbType::Trace || e.type == OdDbType::Polyline || e.type == OdDbType::Attrib ||
               e.type == OdDbType::AttDef;
    // Sub-entities: vertices of a POLYLINE, attributes of an INSERT.
    if (e.type == OdDbType::Polyline || (e.type == OdDbType::Insert && hasFollow)) {
        // The point in the POLYLINE record itself is not a vertex and is dropped, so that the
        // first VERTEX gets index 0. An INSERT keeps its insertion point, or gets a default one.
        e.points.resize(e.type == OdDbType::Polyline ? 0 : std::max<size_t>(e.points.size(), 1));
        while (next()) {
            if (m_g.code != 0) continue;
            if (m_g.text == "VERTEX" && e.type == OdDbType::Polyline) {
                OdGePoint3d p;
                double bulge = 0;
                int vflags = 0;
                while (next() && m_g.code != 0) {
                    if (m_g.code == 10) p.x = num();
                    else if (m_g.code == 20) p.y = num();
                    else if (m_g.code == 30) p.z = num();
                    else if (m_g.code == 42) bulge = num();
                    else if (m_g.code == 70) vflags = int(integer());
                }
                // Goes back before the flags are tested, so a vertex that is left out still leaves
                // the reader at the start of the next record.
                if (m_g.code == 0) m_tags.pushBack();
                if (vflags & 16) continue;  // spline frame control point
                e.points.push_back(p);
                e.bulges.push_back(bulge);
            } else if (m_g.text == "ATTRIB" && e.type == OdDbType::Insert) {
                // readEntity reads the attribute as a complete entity, so it needs the 0 group
                // back. The recursion goes one level deep, as an ATTRIB has no records that follow
                // it. Its own paper flag is not used: it goes where its INSERT goes.
                m_tags.pushBack();
                std::vector<OdDbEntity> att;
                bool p2 = false;
                readEntity(att, p2);
                for (auto& a : att) e.attribs.push_back(std::move(a));
            } else if (m_g.text == "SEQEND") {
                while (next() && m_g.code != 0) {
                }
                if (m_g.code == 0) m_tags.pushBack();
                break;
            } else {
                // A record of another kind ends the list even without SEQEND and is left for the
                // caller.
                m_tags.pushBack();
                break;
            }
        }
    }
    // Tested only after the vertices have been read. Leaving earlier would make each VERTEX turn
    // up as an unknown entity of its own.
    if (e.type == OdDbType::Polyline && (e.flags & (16 | 64))) {
        // Polygon and polyface meshes are no outlines; counted as skipped.
        m_db->skipped["POLYLINE (mesh)"]++;
        return true;
    }
    bool ok = std::isfinite(e.radius) && std::isfinite(e.start) && std::isfinite(e.end) && std::isfinite(e.height) &&
              std::isfinite(e.width) && std::isfinite(e.rotation) && std::isfinite(e.scaleX) &&
              std::isfinite(e.scaleY) && std::isfinite(e.colSpacing) && std::isfinite(e.rowSpacing) &&
              std::isfinite(e.viewHeight) && std::isfinite(e.widthFactor) && std::isfinite(e.oblique) &&
              finite(extrusion);
    for (auto& p : e.points) ok = ok && finite(p);
    for (double b : e.bulges) ok = ok && std::isfinite(b);
    for (double k : e.knots) ok = ok && std::isfinite(k);
    for (double w : e.weights) ok = ok && std::isfinite(w);
    for (auto& l : e.loops)
        for (auto& p : l.points) ok = ok && finite(p);
    // One NaN or infinity among the numbers tested above drops the whole entity. It is counted
    // under a name of its own and reading goes on with the next one.
    if (!ok) {
        m_db->skipped["(non-finite)"]++;
        return true;
    }
    bool minimal = true;
    switch (e.type) {
    // From here on each of these types has a fixed or least number of points, with default points
    // for the missing ones, so code that uses the entity can index them without asking for the
    // size.
    case OdDbType::Line: e.points.resize(2); break;
    case OdDbType::Point:
    case OdDbType::Circle:
    case OdDbType::Arc:
    case OdDbType::Text:
    case OdDbType::Attrib:
    case OdDbType::AttDef:
    case OdDbType::MText:
    case OdDbType::Insert:
    case OdDbType::Dimension: e.points.resize(std::max<size_t>(e.points.size(), 2)); break;
    // Without parameters both are 0, which would be an empty arc; the ellipse is then taken as
    // closed, from 0 to 2 pi.
    case OdDbType::Ellipse: e.points.resize(2); if (e.end == 0 && e.start == 0) e.end = 2 * M_PI; break;
    case OdDbType::Solid:
    case OdDbType::Trace:
    case OdDbType::Face3d:
        if (e.points.size() < 4) {
            e.points.resize(4);
        }
        break;
    case OdDbType::Image: e.points.resize(3); break;
    case OdDbType::Viewport: e.points.resize(4); break;
    case OdDbType::Ole2Frame: e.points.resize(2); break;
    default: break;
    }
    if (e.bulges.size() < e.points.size()) e.bulges.resize(e.points.size());
    // With the usual direction (0,0,1) the two systems are the same, and the conversion is left
    // out.
    if (ocs && !(std::fabs(extrusion.x) < 1e-12 && std::fabs(extrusion.y) < 1e-12 && extrusion.z > 0)) {
        OdGePoint3d ax, ay;
        ocsAxes(extrusion, ax, ay);
        auto toWcs = [&](OdGePoint3d& p) {
            // The new point is built completely before it is assigned, as x and y both need the
            // old values. With the direction (0,0,-1) the point (5,2) becomes (-5,2).
            p = {p.x * ax.x + p.y * ay.x, p.x * ax.y + p.y * ay.y, p.z};
        };
        // Text has at most two positions, the insertion and the alignment point, so only these are
        // converted.
        size_t n = e.type == OdDbType::Text || e.type == OdDbType::Attrib || e.type == OdDbType::AttDef ? 2 : e.points.size();
        for (size_t i = 0; i < n && i < e.points.size(); ++i) toWcs(e.points[i]);
        // The determinant of the two axes in the x-y plane. For the direction (0,0,-1) it is -1 *
        // 1 - 0 = -1, so the plane is seen from behind.
        bool mirrored = ax.x * ay.y - ax.y * ay.x < 0;
        if (mirrored) {
            // A mirrored plane: angles run the other way round.
            if (e.type == OdDbType::Arc) {
                // Start and end change places so that the arc still runs anticlockwise: 0 to 90
                // becomes 90 to 180. Both values are computed first, since each needs the old
                // value of the other.
                double s = 180.0 - e.end, en = 180.0 - e.start;
                e.start = s;
                e.end = en;
            } else if (e.type == OdDbType::Insert) {
                // Mirroring after a turn is the same as turning the other way after mirroring. The
                // mirror therefore goes into the sign of the x scale, and the angle changes its
                // sign.
                e.scaleX = -e.scaleX;
                e.rotation = -e.rotation;
            } else if (e.type == OdDbType::Text || e.type == OdDbType::Attrib || e.type == OdDbType::AttDef) {
                e.rotation = 180.0 - e.rotation;
            }
            // The sign of a bulge says to which side the arc bends, and that is reversed in a
            // mirror.
            for (double& b : e.bulges) b = -b;
        }
    }
    (void)minimal;
    out.push_back(std::move(e));
    return true;
}

// Called with the HATCH record's 0 group already consumed. Inside the counted parts the groups are
// taken by position, so one step too many or too few shifts everything after it; optional groups
// are looked at and pushed back when they are something else.
void DxfReader::readHatch(OdDbEntity& e) {
    // The groups of a hatch in their order: boundary loops, then the pattern.
    auto nextGroup = [&]() {
        // Used inside loops and pattern lines, where the counts promise more groups. An end at
        // this point is a fault, whereas the outer loop takes a 0 group as the normal end.
        if (!next()) throwDxf("Unexpected end of file", m_tags.line());
        if (m_g.code == 0) throwDxf("Hatch cut short", m_tags.line());
    };
    // Appends an arc of a circle or ellipse as a chain of points, one step for about each pi/32,
    // which is 5.6 degrees. A full circle gets about 65 steps; the limits are 2 and 200.
    auto arcPoints = [](std::vector<OdGePoint3d>& pts, double cx, double cy, double rx, double ry, double rot,
                        double a0, double a1, bool ccw) {
        if (!ccw) {
            double t = a0;
            a0 = -a1;
            a1 = -t;
        }
        // More than one full turn would draw over itself and is cut to one. The 1e-9 lets a full
        // circle with a rounding error pass unchanged.
        if (a1 - a0 > 2 * M_PI + 1e-9) a1 = a0 + 2 * M_PI;
        else if (a1 < a0) a1 = odSweepEnd(a0, a1);
        int n = std::clamp(odToInt((a1 - a0) / (M_PI / 32)) + 1, 2, 200);
        double cr = std::cos(rot), sr = std::sin(rot);
        // n steps need n + 1 points, so both ends of the arc are included.
        for (int i = 0; i <= n; ++i) {
            double a = a0 + (a1 - a0) * i / n;
            if (!ccw) a = -a;
            double x = rx * std::cos(a), y = ry * std::sin(a);
            // The point is first turned by the tilt of the ellipse and then moved to the centre.
            pts.push_back({cx + x * cr - y * sr, cy + x * sr + y * cr, 0});
        }
    };
    while (next() && m_g.code != 0) {
        int c = m_g.code;
        if (c == 8) e.layer = layerIndex(m_g.text);
        else if (c == 62) e.color = int(integer());
        else if (c == 420) e.trueColor = int32_t(integer() & 0xFFFFFF);
        else if (c == 370) e.lineWeight = int(integer());
        else if (c == 70) e.solidFill = integer() != 0;
        else if (c == 2) e.text = str();
        else if (c == 91) {
            // Each boundary loop takes several groups, so the limit of 8 bytes per loop is
            // generous and only stops absurd counts.
            size_t loops = count(8);
            for (size_t li = 0; li < loops; ++li) {
                OdDbHatchLoop loop;
                // Steps forward to the 92 that opens the loop. The search cannot run into the next
                // entity, because nextGroup throws at a 0 group.
                nextGroup();
                while (m_g.code != 92) nextGroup();
                long long type = integer();
                // Bit 2 of the type marks a boundary given as one polyline. Otherwise it is a list
                // of separate edges, which has a different order of groups.
                if (type & 2) {
                    bool bulge = false;
                    nextGroup();
                    if (m_g.code == 72) {
                        bulge = integer() != 0;
                        nextGroup();
                    }
                    if (m_g.code == 73) nextGroup();
                    if (m_g.code != 93) throwDxf("Hatch boundary without vertex count", m_tags.line());
                    size_t n = count(16);
                    std::vector<OdGePoint3d> v;
                    std::vector<double> b;
                    for (size_t i = 0; i < n; ++i) {
                        OdGePoint3d p;
                        double bu = 0;
                        nextGroup();
                        p.x = num();
                        nextGroup();
                        p.y = num();
                        if (bulge) {
                            nextGroup();
                            // The bulge may be missing at a vertex even if the flag announced it.
                            // The group read instead is the x of the next vertex or the end of the
                            // list and goes back.
                            if (m_g.code == 42) bu = num();
                            else m_tags.pushBack();
                        }
                        v.push_back(p);
                        b.push_back(bu);
                    }
                    for (size_t i = 0; i < v.size(); ++i) {
                        const OdGePoint3d& p = v[i];
                        // The index wraps round, so the last vertex is joined to the first and the
                        // bulge of the closing side counts too.
                        const OdGePoint3d& q = v[(i + 1) % v.size()];
                        loop.points.push_back(p);
                        if (std::fabs(b[i]) > 1e-9) {
                            std::vector<OdGePoint3d> arc;
                            odBulgeArc(p, q, b[i], arc);
                            // The ends of the arc are left out: p has just been added, and q is
                            // added in the next turn or is the first point of the loop.
                            if (arc.size() > 2) loop.points.insert(loop.points.end(), arc.begin() + 1, arc.end() - 1);
                        }
                    }
                } else {
                    nextGroup();
                    if (m_g.code != 93) throwDxf("Hatch boundary without edge count", m_tags.line());
                    size_t edges = count(16);
                    for (size_t ei = 0; ei < edges; ++ei) {
                        nextGroup();
                        if (m_g.code != 72) throwDxf("Hatch edge without type", m_tags.line());
                        long long et = integer();
                        // Indexing the map gives 0 for a code that did not come, so a missing
                        // group counts as 0. A code that comes twice keeps its last value, which
                        // is why spline points go into a list instead.
                        std::map<int, double> v;
                        std::vector<OdGePoint3d> ctrl;
                        // An edge's groups up to the next edge type, loop count or source count.
                        while (true) {
                            nextGroup();
                            // These codes belong to the next edge, the next loop, the source
                            // objects or the hatch itself. The edge has no count of its groups, so
                            // meeting one of them is what ends it.
                            if (m_g.code == 72 || m_g.code == 92 || m_g.code == 97 || m_g.code == 75) {
                                m_tags.pushBack();
                                break;
                            }
                            if (et == 4 && m_g.code == 10) ctrl.push_back({num(), 0, 0});
                            else if (et == 4 && m_g.code == 20 && !ctrl.empty()) ctrl.back().y = num();
                            else if (m_g.code == 95 || m_g.code == 96 || m_g.code == 97) (void)count(8);
                            else v[m_g.code] = num();
                        }
                        if (et == 1) {
                            // Both ends are added for each line, so a corner shared by two edges
                            // is in the loop twice.
                            loop.points.push_back({v[10], v[20], 0});
                            loop.points.push_back({v[11], v[21], 0});
                        } else if (et == 2) {
                            // A circle is the case of two equal radii without tilt. The angles are
                            // in degrees in the file and in radians in arcPoints.
                            arcPoints(loop.points, v[10], v[20], v[40], v[40], 0, v[50] * M_PI / 180, v[51] * M_PI / 180,
                                      v[73] != 0);
                        } else if (et == 3) {
                            // Codes 11 and 21 give the end of the major axis from the centre. With
                            // (3,4) and a ratio of 0.5 the radii are 5 and 2.5, and the tilt is
                            // atan2(4,3).
                            double mx = v[11], my = v[21];
                            double r = std::hypot(mx, my);
                            arcPoints(loop.points, v[10], v[20], r, r * v[40], std::atan2(my, mx), v[50] * M_PI / 180,
                                      v[51] * M_PI / 180, v[73] != 0);
                        } else if (et == 4) {
                            // A spline edge is stood for by its control points joined in order;
                            // the curve itself is not computed.
                            loop.points.insert(loop.points.end(), ctrl.begin(), ctrl.end());
                        }
                    }
                }
                // Source boundary objects: a count and that many handles.
                nextGroup();
                // After the last edge this is the group that was pushed back above. The handles
                // are read only to get past them, and a loop without the count gives the group
                // back.
                if (m_g.code == 97) {
                    size_t n = count(4);
                    for (size_t i = 0; i < n; ++i) nextGroup();
                } else m_tags.pushBack();
                e.loops.push_back(std::move(loop));
            }
        } else if (c == 78) {
            size_t lines = count(16);
            for (size_t li = 0; li < lines; ++li) {
                OdDbPatternLine pl;
                // Steps forward to code 53, the angle that opens a pattern line. The base point,
                // the offset and the dashes are then taken by position alone.
                nextGroup();
                while (m_g.code != 53) nextGroup();
                pl.angle = num();
                nextGroup();
                pl.base.x = num();
                nextGroup();
                pl.base.y = num();
                nextGroup();
                pl.offset.x = num();
                nextGroup();
                pl.offset.y = num();
                nextGroup();
                // The number of dashes is optional here. A line without it has an empty list of
                // dashes, and the group goes back.
                if (m_g.code == 79) {
                    size_t n = count(4);
                    for (size_t i = 0; i < n; ++i) {
                        nextGroup();
                        pl.dashes.push_back(num());
                    }
                } else m_tags.pushBack();
                if (std::isfinite(pl.angle) && finite(pl.base) && finite(pl.offset)) e.pattern.push_back(pl);
            }
        } else if (c == 98) {
            // Seed points: two groups each, x and y. They are counted off and nothing of them is
            // kept.
            size_t n = count(16);
            for (size_t i = 0; i < 2 * n; ++i) nextGroup();
        }
    }
    if (m_g.code == 0) m_tags.pushBack();
}

// Takes layouts, image definitions and the raster variables. The groups of other objects have
// codes other than 0 and are passed over by the first test of the loop.
void DxfReader::readObjects() {
    while (next()) {
        if (m_g.code != 0) continue;
        if (isZero("ENDSEC")) return;
        if (isZero("EOF")) {
            m_tags.pushBack();
            return;
        }
        std::string kind(m_g.text);
        if (kind == "LAYOUT") {
            OdDbLayout l;
            std::string sub, blockHandle;
            bool scaled = false;
            while (next() && m_g.code != 0) {
                int c = m_g.code;
                // Group 100 names the part of the record that follows. The same code means
                // different things in the two parts, so the name decides how it is read; the 330
                // under "AcDbLayout" is the block record, an earlier one is not.
                if (c == 100) {
                    sub = std::string(m_g.text);
                    continue;
                }
                if (sub == "AcDbPlotSettings") {
                    if (c == 70) l.useStandardScale = (integer() & 16) != 0;
                    else if (c == 72) l.plotPaperUnits = int(integer());
                    else if (c == 147) {
                        l.standardScale = num();
                        scaled = true;
                    } else if (c == 48) l.plotWindowMin.x = num();
                    else if (c == 49) l.plotWindowMin.y = num();
                    else if (c == 140) l.plotWindowMax.x = num();
                    else if (c == 141) l.plotWindowMax.y = num();
                } else if (sub == "AcDbLayout") {
                    if (c == 1) l.name = str();
                    else if (c == 71) l.tabOrder = int(integer());
                    else if (c == 10) l.limMin.x = num();
                    else if (c == 20) l.limMin.y = num();
                    else if (c == 11) l.limMax.x = num();
                    else if (c == 21) l.limMax.y = num();
                    else if (c == 14) l.extMin.x = num();
                    else if (c == 24) l.extMin.y = num();
                    else if (c == 15) l.extMax.x = num();
                    else if (c == 25) l.extMax.y = num();
                    else if (c == 330) blockHandle = std::string(m_g.text);
                }
            }
            if (m_g.code == 0) m_tags.pushBack();
            // Without a scale in the file, or with an unusable one, the layout is taken as 1:1.
            if (!scaled || !std::isfinite(l.standardScale)) l.standardScale = 1.0;
            for (auto* p : {&l.limMin, &l.limMax, &l.extMin, &l.extMax, &l.plotWindowMin, &l.plotWindowMax})
                if (!finite(*p)) *p = {};
            // The block is not settled yet, so the handle is kept beside the layout until finish.
            m_layouts.emplace_back(std::move(l), blockHandle);
        } else if (kind == "IMAGEDEF") {
            OdDbImageDef def;
            double unitX = 0, unitY = 0;
            int units = 0;
            while (next() && m_g.code != 0) {
                if (m_g.code == 5) def.id = std::string(m_g.text);
                else if (m_g.code == 1) def.file = str();
                else if (m_g.code == 10) def.widthPixels = num();
                else if (m_g.code == 20) def.heightPixels = num();
                else if (m_g.code == 11) unitX = num();
                else if (m_g.code == 21) unitY = num();
                else if (m_g.code == 281) units = int(integer());
            }
            if (m_g.code == 0) m_tags.pushBack();
            // Pixel sizes in centimetres (2) or inches (5); none otherwise.
            double mm = units == 2 ? 10.0 : units == 5 ? 25.4 : 0.0;
            if (mm > 0 && std::isfinite(unitX) && std::isfinite(unitY) && unitX > 0 && unitY > 0) {
                def.pixelWidthMM = unitX * mm;
                def.pixelHeightMM = unitY * mm;
            }
            if (!std::isfinite(def.widthPixels) || !std::isfinite(def.heightPixels)) def.widthPixels = def.heightPixels = 0;
            // Has to come before def is moved away below. For a repeated handle the map takes the
            // later file, while the list of definitions keeps the first entry.
            m_imageDefFile[def.id] = def.file;
            if (!def.id.empty() && !m_db->findImageDef(def.id)) {
                std::string n = def.file;
                // The name is the file without folder and last extension, with both kinds of
                // separator: "C:\pics\site.plan.png" gives "site.plan". A name that starts with
                // its only dot, like ".png", stays whole.
                size_t s = n.find_last_of("/\\");
                if (s != std::string::npos) n = n.substr(s + 1);
                size_t dot = n.rfind('.');
                def.name = dot != std::string::npos && dot > 0 ? n.substr(0, dot) : n;
                m_db->imageDefs.push_back(std::move(def));
            }
        } else if (kind == "RASTERVARIABLES") {
            m_db->rasterVariables.present = true;
            while (next() && m_g.code != 0) {
                if (m_g.code == 70) m_db->rasterVariables.imageFrame = integer() != 0 ? 1 : 0;
                else if (m_g.code == 71) m_db->rasterVariables.imageQuality = int(integer());
            }
            if (m_g.code == 0) m_tags.pushBack();
        }
    }
    throwDxf("Unexpected end of file", m_tags.line());
}

// Completes the database so that it has model and paper space, at least two layouts, an active
// view and layer "0". It also runs after a fault in lenient reading, so it can count on no section
// having been read.
void DxfReader::finish() {
    OdDbDatabase& db = *m_db;
    // Both blocks have to exist before the layouts are built, which refer to them by index. Blocks
    // are only appended, so the first index stays right when the second block is added.
    int model = db.findBlock("*Model_Space");
    if (model < 0) model = blockByName("*Model_Space");
    int paper = db.findBlock("*Paper_Space");
    if (paper < 0) paper = blockByName("*Paper_Space");
    // Layouts: as the file lists them, else "Model" and one paper layout.
    for (auto& [l, handle] : m_layouts) {
        // Goes from the handle to the block name and on to the block. When that fails, only a
        // layout called "Model" can be placed by its name; any other is left out.
        auto it = m_blockRecordByHandle.find(handle);
        if (it != m_blockRecordByHandle.end()) l.block = db.findBlock(it->second);
        if (l.block < 0) l.block = upper(l.name) == "MODEL" ? model : -1;
        if (l.block < 0) continue;
        // Of several layouts with the same name the first is kept.
        if (db.findLayout(l.name) >= 0) continue;
        db.layouts.push_back(l);
    }
    if (db.findLayout("Model") < 0) {
        OdDbLayout m;
        m.name = "Model";
        m.tabOrder = 0;
        m.block = model;
        db.layouts.insert(db.layouts.begin(), m);
    }
    // With nothing but the model layout, a sheet is made from the paper space and the paper limits
    // in the header, as in older files that have no layout objects.
    if (db.layouts.size() < 2) {
        OdDbLayout p;
        p.name = "Layout1";
        p.tabOrder = 1;
        p.block = paper;
        auto pt = [&](const char* var) {
            OdGePoint3d r;
            auto it = db.header.find(var);
            if (it != db.header.end()) {
                double x = 0, y = 0;
                // Reads the text that readHeader joined, such as "1.000000,2.000000,0.000000"; the
                // third number is not needed. If it does not parse, or the variable is missing,
                // the default point is returned.
                if (std::sscanf(it->second.c_str(), "%lf,%lf", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y))
                    r = {x, y, 0};
            }
            return r;
        };
        p.limMin = pt("$PLIMMIN");
        p.limMax = pt("$PLIMMAX");
        p.extMin = pt("$PEXTMIN");
        p.extMax = pt("$PEXTMAX");
        p.plotPaperUnits = db.measurementMetric ? 1 : 0;
        db.layouts.push_back(p);
    }
    // Block references by name.
    auto resolve = [&](std::vector<OdDbEntity>& ents) {
        for (auto& e : ents) {
            // References wait until now because the block may stand after its insert in the file.
            // An empty name gives -1 without a search.
            if (e.type == OdDbType::Insert || e.type == OdDbType::Dimension)
                e.block = e.blockName.empty() ? -1 : db.findBlock(e.blockName);
            else if (e.type == OdDbType::Image) {
                // A handle without a definition leaves imageFile as it was, so the image entity
                // remains without being tied to a file.
                auto it = m_imageDefFile.find(e.imageDef);
                if (it != m_imageDefFile.end()) e.imageFile = it->second;
            }
        }
    };
    for (auto& b : db.blocks) resolve(b.entities);
    if (db.viewports.empty() || std::none_of(db.viewports.begin(), db.viewports.end(),
                                             [](const OdDbViewport& v) { return upper(v.name) == "*ACTIVE"; })) {
        OdDbViewport vp;
        vp.name = "*ACTIVE";
        // The entities are in their blocks and their references settled by this point, so the view
        // is made from the finished drawing.
        db.zoomExtents(vp);
        db.viewports.push_back(vp);
    }
    if (db.findLayer("0") < 0) db.ensureLayer("0");
}

// Runs the sections in the order the file has them and calls finish once at the end. In strict
// mode a fault goes to the caller; in lenient mode the database is completed with what is there.
OdDbDatabasePtr DxfReader::read() {
    // Stands before the try block, so a file that is too large is refused in lenient mode as well.
    if (m_tags.size() > kMaxFileBytes) throw OdError("Files of 2 GiB or more cannot be read");
    if (m_meter) {
        m_meter->setLimit(100);
    }
    bool entitiesRead = false;
    try {
        while (next()) {
            // Comment groups may stand between the sections and before the first one.
            if (m_g.code == 999) continue;
            if (!isZero("SECTION")) {
                if (isZero("EOF")) break;
                // Before the first section anything unexpected means that this is no DXF file at
                // all; later the same group is a fault with a line number.
                if (!m_sawSection) throw OdError("The file is not a DXF file");
                throwDxf("Group outside a section", m_tags.line());
            }
            m_sawSection = true;
            if (!next() || m_g.code != 2) throwDxf("Section without a name", m_tags.line());
            std::string name = upper(m_g.text);
            if (name == "HEADER") readHeader();
            else if (name == "TABLES") readTables();
            else if (name == "BLOCKS") readBlocks();
            else if (name == "ENTITIES") {
                // readEntities works on an index, so the model block has to exist first. Files may
                // lack a BLOCKS section or not name it there.
                int model = m_db->findBlock("*Model_Space");
                if (model < 0) model = blockByName("*Model_Space");
                readEntities(model, true);
                entitiesRead = true;
            } else if (name == "OBJECTS") readObjects();
            else if (name == "THUMBNAILIMAGE") readThumbnail();
            else skipSection();
        }
        if (!m_sawSection) throw OdError("The file is not a DXF file");
        // When the data ends without EOF, next() has set the code to -1 and this test fails. The
        // file may be cut off right after a complete section.
        if (!isZero("EOF")) throwDxf("Unexpected end of file", m_tags.line());
    } catch (const OdError&) {
        // Whatever went wrong before the first section, the caller gets the same plain message, in
        // lenient mode too. Exceptions of other kinds than OdError pass through in both modes.
        if (!m_sawSection) throw OdError("The file is not a DXF file");
        if (m_strict) throw;
        // Lenient: what was read stays.
    }
    (void)entitiesRead;
    // Has to come after the catch, so that a partly read drawing gets its layouts and references
    // as well.
    finish();
    if (m_meter) {
        // The sections after the entities are quick: the meter ends at 100.
        while (m_percent < 100) {
            ++m_percent;
            m_meter->meterProgress();
        }
        m_meter->stop();
    }
    return m_db;
}

// True for "MC0.0" and for "AC" followed by four digits or dots, such as "AC1032" or "AC2.10". A
// DXF file in text form begins with a group code, so the two cannot be mixed up.
bool isDwgSignature(const unsigned char* data, size_t size) {
    if (size < 6) return false;
    if (std::memcmp(data, "MC0.0", 5) == 0) return true;
    if (data[0] != 'A' || data[1] != 'C') return false;
    for (int i = 2; i < 6; ++i)
        if (!((data[i] >= '0' && data[i] <= '9') || data[i] == '.')) return false;
    return true;
}

}  // namespace

// The signature is tested first because a DWG file would otherwise be reported only as not being a
// DXF file. Nothing is read from such a file beyond its first six bytes.
OdDbDatabasePtr readDxfData(const unsigned char* data, size_t size, bool strict, OdDbHostAppServices* services,
                            OdDbHostAppProgressMeter* meter) {
    if (isDwgSignature(data, size)) {
        std::string sig(reinterpret_cast<const char*>(data), 6);
        // The sixth byte is no part of this signature and is cut off, so that the version lookup
        // gets the bare name.
        if (sig.compare(0, 5, "MC0.0") == 0) sig = "MC0.0";
        throw OdError("DWG drawings cannot be read by this build (" + odVersionName(odVersionFromString(sig)) +
                      "). Save the drawing as DXF and open that.");
    }
    DxfReader r(data, size, strict, services, meter);
    return r.read();
}

}  // namespace cadkit

// The entry point outside the namespace; it adds nothing to the checks and errors of readDxfData.
OdDbDatabasePtr odReadDxf(const unsigned char* data, size_t size, bool strict, OdDbHostAppServices* services,
                          OdDbHostAppProgressMeter* meter) {
    return cadkit::readDxfData(data, size, strict, services, meter);
}
