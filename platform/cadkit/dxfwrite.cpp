// The DXF writer: the database as an ASCII DXF file of one of nine versions.
//
// What each version holds:
// - AC1006 (R10): HEADER, TABLES (VPORT, LTYPE, LAYER, STYLE, VIEW, UCS),
//   BLOCKS, ENTITIES; no handles, no paper space.
// - AC1009 (R11/12): as R10 plus the APPID and DIMSTYLE tables and the
//   $MODEL_SPACE and $PAPER_SPACE blocks; entities of paper space carry 67;
//   VIEWPORT with its view in the "ACAD" extended data.
// - AC1012 (R13): handles, owners and subclass markers, the BLOCK_RECORD
//   table, CLASSES, OBJECTS with the root dictionary. Polylines are still
//   POLYLINE / VERTEX / SEQEND (with bulges). ELLIPSE, SPLINE, MTEXT,
//   LEADER, OLE2FRAME.
// - AC1014 (R14): LWPOLYLINE; IMAGE with IMAGEDEF in "ACAD_IMAGE_DICT".
// - AC1015 (2000) and later: layouts ("ACAD_LAYOUT", LAYOUT objects, block
//   records pointing at them), line weights and plot switches of layers, the
//   THUMBNAILIMAGE section; the TrueType description of a text style as the
//   record's "ACAD" extended data.
// - AC1018 (2004) and later: true colours (420) beside the colour index.
// - AC1021 (2007) and later: texts in UTF-8; before it windows-1252 with
//   "\U+XXXX" for characters outside it.
//
// Every version: DIMENSION (its block, style and definition points), INSERT
// with its ATTRIBs and SEQEND, ATTDEF, ATTRIB on its own. What a version
// has no form for is refused, all of it named (dxfShortfalls); LWPOLYLINE
// becomes POLYLINE before R14. The header variables read are written back
// as read, the version, code page, extents and handle seed renewed.
//
// Handles are given out in writing order from 1; $HANDSEED is the next free
// one, so the header is put in front once the rest is written.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "afxstr.h"
#include "platform/cadkit/cadkit_impl.h"
#include "platform/cadkit/gs.h"
#include "platform/winapi/atomicfile.h"

namespace {

using cadkit::equalNoCase;
using cadkit::upperAscii;

// windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The windows-1252 byte of a character, or -1 when the code page has none. The euro sign U+20AC is
// entry 0 of the table and gives 0x80. Characters U+0080 to U+009F are not passed through as
// bytes: they miss both ranges and the table, so encode escapes them.
int cp1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == cp) return 0x80 + i;
    return -1;
}

// Takes one 16-bit unit: the mask keeps the result at seven characters, which fits the buffer.
// 0x4E2D gives "\U+4E2D"; encode splits larger characters into two units before calling.
void appendEscape(std::string& out, unsigned v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "\\U+%04X", v & 0xFFFF);
    out += buf;
}

// What the chosen version can hold. The writer asks these switches rather than comparing version
// numbers in many places, so a change of threshold is made in featuresOf.
struct Features {
    int version;
    bool handles, subclasses, lwpolyline, images, layouts, trueColor, utf8, paperSpace, appid;
};

// The numbers are those of odDxfVersionString: 19 is AC1012, 23 is AC1015. Version 21, for
// example, switches on handles, subclasses, lightweight polylines, images, paper space and APPID,
// and leaves layouts, true colour and UTF-8 off.
Features featuresOf(int version) {
    Features f{};
    f.version = version;
    f.handles = version >= 19;
    f.subclasses = version >= 19;
    f.lwpolyline = version >= 21;
    f.images = version >= 21;
    f.layouts = version >= 23;
    f.trueColor = version >= 25;
    f.utf8 = version >= 27;
    f.paperSpace = version >= 16;
    f.appid = version >= 16;
    return f;
}

// Writes one database once. The members fill up while write() runs and are not reset, so a second
// call on the same object would append to m_blockRecord and m_layout and put them out of step with
// their indices. The database is held by reference and has to outlive the writer.
class DxfWriter {
public:
    // The precision is a count of significant digits for "%.*g"; 17 are enough to bring back the
    // same double.
    DxfWriter(const OdDbDatabase& db, int version, bool thumbnail, int precision)
        : m_db(db), m_f(featuresOf(version)), m_thumbnail(thumbnail), m_precision(std::clamp(precision, 1, 17)) {}

    // Builds the file section by section in m_out and gathers the sections in body. The order of
    // the calls matters: check() refuses a database before anything is built, prepare() gives out
    // the handles and sets m_images and m_skip that the sections read, and header() runs last
    // although its text goes in front.
    std::string write() {
        check();
        prepare();
        std::string body;
        if (m_f.subclasses) {
            m_out.clear();
            classes();
            body += m_out;
        }
        m_out.clear();
        tables();
        body += m_out;
        m_out.clear();
        blocks();
        body += m_out;
        m_out.clear();
        entities();
        body += m_out;
        // Has to follow blocks() and entities(): image() collects there the definitions and
        // reactors that objects() writes out.
        if (m_f.subclasses) {
            m_out.clear();
            objects();
            body += m_out;
        }
        if (m_f.layouts && m_thumbnail && !m_db.thumbnail.empty()) {
            m_out.clear();
            thumbnailSection();
            body += m_out;
        }
        m_out.clear();
        // By now m_next has passed the last handle given out, and styleTable() has filled m_styles
        // for $TEXTSTYLE.
        header();
        std::string all = std::move(m_out);
        all += body;
        all += "  0\r\nEOF\r\n";
        return all;
    }

private:
    // --- groups -------------------------------------------------------------

    void code(int c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d\r\n", c);
        m_out += buf;
    }
    // The value goes out as it stands, so it must hold no line break and be in the file's encoding
    // already. Use text() for strings that come from the drawing.
    void raw(int c, const std::string& v) {
        code(c);
        m_out += v;
        m_out += "\r\n";
    }
    // encode turns a line break into "^J", which keeps the value on its one line and the code and
    // value lines in step.
    void text(int c, const std::string& utf8) { raw(c, encode(utf8)); }
    void integer(int c, long long v) { raw(c, std::to_string(v)); }
    void real(int c, double v) {
        // The format has no form for infinity or NaN, so such values become 0.
        if (!std::isfinite(v)) v = 0;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.*g", m_precision, v);
        std::string s(buf);
        // A whole number gets a decimal point: 5 prints as "5" and is written "5.0", while "0.25"
        // and "1e+20" stay as they are.
        if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
        raw(c, s);
    }
    // The coordinates go to codes ten apart: point(11, p) writes x in 11, y in 21 and z in 31, and
    // z = false leaves out the 31.
    void point(int c, const OdGePoint3d& p, bool z = true) {
        real(c, p.x);
        real(c + 10, p.y);
        if (z) real(c + 20, p.z);
    }
    // Handles are hexadecimal without leading zeros: 255 is "FF". The value 0 is written "0" and
    // stands for no object, as for the owner of a table.
    void handle(int c, unsigned h) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", h);
        raw(c, buf);
    }
    // Counting starts at 1, so 0 stays free to mean "no handle yet" in DefOut and "no handles" in
    // start().
    unsigned newHandle() { return m_next++; }
    void sub(const char* marker) {
        if (m_f.subclasses) raw(100, marker);
    }
    // The start of an object: its type, handle (group hcode) and owner.
    unsigned start(const char* type, unsigned owner, int hcode = 5) {
        raw(0, type);
        // Stays 0 in versions without handles; the INSERT case tests for that before it uses the
        // result as an owner.
        unsigned h = 0;
        if (m_f.handles) {
            h = newHandle();
            handle(hcode, h);
            handle(330, owner);
        }
        return h;
    }

    // Control characters become "^" and the character 64 on (as the format
    // writes them); before AC1021 characters outside windows-1252 become
    // "\U+XXXX" (characters beyond the basic plane as two escapes).
    std::string encode(const std::string& s) const {
        std::string out;
        out.reserve(s.size());
        size_t i = 0;
        while (i < s.size()) {
            // DecodeUtf8 moves i past the bytes it has read, which is what brings this loop to its
            // end.
            char32_t cp = CString::DecodeUtf8(s.data(), s.size(), i);
            // A damaged sequence becomes the replacement character, so one bad byte does not stop
            // the save; before AC1021 it appears as "\U+FFFD".
            if (cp == CString::kBadUtf8) cp = 0xFFFD;
            if (cp < 0x20) {
                out += '^';
                // Tab (9) becomes "^I" and line feed (10) "^J". This test comes before the others
                // because cp1252Byte would pass control characters through unchanged.
                out += char(cp + 64);
            } else if (m_f.utf8) {
                CString::AppendUtf8(out, cp);
            } else if (int b = cp1252Byte(cp); b >= 0) {
                out += char(b);
            } else if (cp > 0xFFFF) {
                // Splits the character into a surrogate pair. U+1F600 leaves 0xF600: its upper
                // bits 0x3D give D83D and its lower ten bits 0x200 give DE00, so "\U+D83D\U+DE00"
                // is written.
                unsigned v = unsigned(cp) - 0x10000;
                appendEscape(out, 0xD800 + (v >> 10));
                appendEscape(out, 0xDC00 + (v & 0x3FF));
            } else {
                appendEscape(out, unsigned(cp));
            }
        }
        return out;
    }

    // --- checks and handles given out before writing --------------------------

    void check() const {
        // Collects the whole list before throwing, so that one message names each thing in the way
        // rather than the first one met.
        auto shortfalls = m_db.dxfShortfalls(m_f.version);
        if (!shortfalls.empty())
            throw OdError(OdDbDatabase::dxfShortfallText(shortfalls) + " cannot be written to " +
                          odDxfVersionString(m_f.version) + " files");
    }

    bool isModel(size_t b) const { return equalNoCase(m_db.blocks[b].name, "*Model_Space"); }
    bool isActivePaper(size_t b) const { return equalNoCase(m_db.blocks[b].name, "*Paper_Space"); }

    // The layouts written and the blocks left out. A paper-space block no
    // layout shows (the host drops empty layouts when it opens a drawing)
    // is left out when it is empty, so that no block record is without its
    // layout; the active one, and one holding entities, get a layout of
    // their own from 2000 on. Before 2000 empty paper blocks beyond the
    // active one are left out: they are no layouts there.
    void layoutsAndBlocks() {
        // Works on a copy, since the database is const and layouts may be added below. m_skip runs
        // parallel to the blocks of the database and is read by blockRecordTable() and blocks().
        m_layouts = m_db.layouts;
        m_skip.assign(m_db.blocks.size(), false);
        for (size_t b = 0; b < m_db.blocks.size(); ++b) {
            const OdDbBlock& blk = m_db.blocks[b];
            // Ordinary blocks and model space are left with m_skip false, so they are written even
            // when empty.
            if (!blk.isLayout() || isModel(b)) continue;
            bool shown = std::any_of(m_layouts.begin(), m_layouts.end(), [&](const OdDbLayout& l) { return l.block == int(b); });
            bool empty = std::none_of(blk.entities.begin(), blk.entities.end(), [](const OdDbEntity& e) { return !e.erased; });
            if (!m_f.layouts) {
                m_skip[b] = empty && !isActivePaper(b);
                continue;
            }
            if (shown) continue;
            if (empty && !isActivePaper(b)) {
                m_skip[b] = true;
                continue;
            }
            OdDbLayout l;
            // Counts up to the first free name, comparing without case. With "Layout1" and
            // "LAYOUT2" taken the new one is "Layout3"; layouts added earlier in this loop are in
            // m_layouts too, so two new ones cannot share a name.
            for (int n = 1; l.name.empty(); ++n) {
                std::string name = "Layout" + std::to_string(n);
                if (std::none_of(m_layouts.begin(), m_layouts.end(), [&](const OdDbLayout& k) { return equalNoCase(k.name, name); }))
                    l.name = name;
            }
            int tab = 0;
            // One past the highest order in use: with tabs 0, 1 and 3 the new layout gets 4.
            for (const auto& k : m_layouts) tab = std::max(tab, k.tabOrder + 1);
            l.tabOrder = tab;
            l.block = int(b);
            l.plotPaperUnits = m_db.measurementMetric ? 1 : 0;
            m_layouts.push_back(l);
        }
    }

    // Fixes the layouts and blocks to write, then gives out the handles that are referred to
    // before their object appears. Entities, table records and reactors take theirs later, as they
    // are written.
    void prepare() {
        layoutsAndBlocks();
        if (!m_f.handles) return;
        // Tables, dictionaries, block records and layouts are referred to
        // before they are written.
        for (const char* t : {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID", "DIMSTYLE", "BLOCK_RECORD"})
            m_table[t] = newHandle();
        m_root = newHandle();
        m_groupDict = newHandle();
        if (m_f.layouts) m_layoutDict = newHandle();
        // Blocks left out get a number too, so that m_blockRecord can be indexed by block; the
        // numbers of those are then simply not used in the file.
        for (size_t b = 0; b < m_db.blocks.size(); ++b) m_blockRecord.push_back(newHandle());
        if (m_f.layouts)
            for (size_t l = 0; l < m_layouts.size(); ++l) m_layout.push_back(newHandle());
        // One image that is not erased is enough to bring in the image dictionary, the raster
        // variables and the entries in CLASSES. Without one their handles stay 0 and objects()
        // leaves them out.
        bool images = false;
        for (const auto& b : m_db.blocks)
            for (const auto& e : b.entities)
                if (!e.erased && e.type == OdDbType::Image) images = true;
        if (images) {
            m_imageDict = newHandle();
            m_rasterVars = newHandle();
        }
        m_images = images;
    }

    // The block record of a layout's block; model space for a layout
    // without one.
    unsigned blockRecordOf(int block) const {
        // The index may be -1 or out of range for a layout without a block. m_blockRecord is
        // filled by prepare(), so this must not be called in versions without handles.
        if (block >= 0 && size_t(block) < m_blockRecord.size()) return m_blockRecord[size_t(block)];
        int m = m_db.modelSpace();
        return m >= 0 ? m_blockRecord[size_t(m)] : 0;
    }

    // --- HEADER ---------------------------------------------------------------

    // The variables as read, in their order, with the writer's own in front
    // and in place of those a save renews (version, code page, extents,
    // handle seed); variables the file did not have are added.
    void header() {
        raw(0, "SECTION");
        raw(2, "HEADER");
        raw(9, "$ACADVER");
        raw(1, odDxfVersionString(m_f.version));
        // Texts are written in windows-1252 before AC1021.
        if (m_f.subclasses || readVar("$DWGCODEPAGE")) {
            raw(9, "$DWGCODEPAGE");
            raw(3, "ANSI_1252");
        }
        // The extents are computed afresh from model space; for a drawing with nothing in it both
        // corners fall back to the origin.
        OdGeExtents3d ext = m_db.blockExtents(m_db.modelSpace());
        OdGePoint3d lo = ext.isValid() ? ext.min : OdGePoint3d{}, hi = ext.isValid() ? ext.max : OdGePoint3d{};
        std::set<std::string> written;
        for (const auto& [name, groups] : m_db.headerGroups) {
            // This function writes these three itself. Without the skip the version and code page
            // would stand twice, and $HANDSEED would carry the old file's number.
            if (name == "$ACADVER" || name == "$DWGCODEPAGE" || name == "$HANDSEED") continue;
            if (name == "$EXTMIN" || name == "$EXTMAX") {
                raw(9, name);
                point(10, name == "$EXTMIN" ? lo : hi);
                written.insert(name);
                continue;
            }
            raw(9, name);
            // A variable of one value that the program has changed since
            // (the text of the header map) is written with its new value.
            auto now = m_db.header.find(name);
            if (groups.size() == 1 && now != m_db.header.end() && changed(groups[0].second, now->second))
                text(groups[0].first, now->second);
            else
                for (const auto& [c, v] : groups) text(c, v);
            // Remembered so that missing() below does not add the variable a second time.
            written.insert(name);
        }
        // The variables the file did not have.
        auto missing = [&](const char* name) {
            // Writes the name as well when it returns true, so the caller must write the value at
            // once, as the lines below do.
            if (written.count(name)) return false;
            raw(9, name);
            return true;
        };
        if (missing("$INSBASE")) point(10, {});
        if (missing("$EXTMIN")) point(10, lo);
        if (missing("$EXTMAX")) point(10, hi);
        if (missing("$LIMMIN")) point(10, m_db.limMin, false);
        if (missing("$LIMMAX")) {
            // Limits whose maximum is not above the minimum in both directions are replaced by a
            // sheet of 420 by 297, or 12 by 9 when the drawing is not metric.
            OdGePoint3d lim = m_db.limMax;
            if (lim.x <= m_db.limMin.x || lim.y <= m_db.limMin.y)
                lim = m_db.measurementMetric ? OdGePoint3d{420, 297, 0} : OdGePoint3d{12, 9, 0};
            point(10, lim, false);
        }
        if (missing("$CLAYER")) text(8, "0");
        // Relies on styleTable() having run. When the drawing has no text style of its own, the
        // table holds the added "Standard" that is named here.
        if (missing("$TEXTSTYLE")) text(7, m_styles.empty() ? "Standard" : m_styles.front());
        // The version test has to stay in front of missing(): the other way round an older file
        // would get the variable's name without a value.
        if (m_f.subclasses && missing("$MEASUREMENT")) integer(70, m_db.measurementMetric ? 1 : 0);
        if (m_f.layouts && missing("$LWDISPLAY")) integer(290, m_db.lineWeightDisplay ? 1 : 0);
        if (m_f.layouts && missing("$INSUNITS")) integer(70, m_db.measurementMetric ? 4 : 1);
        if (m_f.handles) {
            raw(9, "$HANDSEED");
            // Writes m_next without using it up: with the last handle at 2F the seed is 30.
            handle(5, m_next);
        }
        raw(0, "ENDSEC");
    }

    bool readVar(const std::string& name) const { return m_db.header.count(name) != 0; }
    // The header map holds numbers of binary files in other digits than
    // the groups: equal numbers are no change.
    static bool changed(const std::string& read, const std::string& now) {
        // Tells whether the program has set a variable since it was read. "10.0" and "10" are the
        // same number and so no change; "A" and "B" are not numbers and count as changed.
        if (read == now) return false;
        char* end1 = nullptr;
        char* end2 = nullptr;
        double a = std::strtod(read.c_str(), &end1), b = std::strtod(now.c_str(), &end2);
        // Both texts have to be numbers from end to end. "12abc", an empty text or a name falls
        // out here, and as the texts differ, that is a change.
        if (end1 == read.c_str() || *end1 || end2 == now.c_str() || *end2) return true;
        // The tolerance grows with the value read: 1e-6 up to a size of 1, and 0.001 for a value
        // of 1000.
        return std::fabs(a - b) > 1e-6 * std::max(1.0, std::fabs(a));
    }
    // "Standard" is known without a look at the drawing, because dimstyleTable() adds it where it
    // is lacking. DIMENSION and LEADER use it as their fallback, so they name a style the table
    // has.
    bool knownDimStyle(const std::string& name) const {
        if (equalNoCase(name, "Standard")) return true;
        for (const auto& s : m_db.dimStyles)
            if (equalNoCase(s.name, name)) return true;
        return false;
    }

    // --- CLASSES --------------------------------------------------------------

    void classes() {
        // The section is written from R13 on even when no class goes into it. m_images comes from
        // prepare(), which therefore has to run before this.
        raw(0, "SECTION");
        raw(2, "CLASSES");
        if (m_images) {
            struct Cls {
                const char *dxf, *cpp;
                int flags;
                bool entity;
            };
            for (const Cls& c : {Cls{"IMAGE", "AcDbRasterImage", 127, true}, Cls{"IMAGEDEF", "AcDbRasterImageDef", 0, false},
                                 Cls{"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, false},
                                 Cls{"RASTERVARIABLES", "AcDbRasterVariables", 0, false}}) {
                raw(0, "CLASS");
                raw(1, c.dxf);
                raw(2, c.cpp);
                raw(3, "ISM");
                integer(90, c.flags);
                if (m_f.trueColor) integer(91, 0);
                integer(280, 0);
                integer(281, c.entity ? 1 : 0);
            }
        }
        raw(0, "ENDSEC");
    }

    // --- TABLES ---------------------------------------------------------------

    // A table's head; count is the number of its records.
    void tableStart(const char* name, size_t count) {
        // The count is written ahead of the records, so callers must work out beforehand how many
        // will follow, including those they add themselves.
        raw(0, "TABLE");
        raw(2, name);
        if (m_f.handles) {
            // The name is the key under which prepare() stored the handle. A table missing from
            // the list there would silently get handle 0 from the map.
            handle(5, m_table[name]);
            handle(330, 0);
        }
        sub("AcDbSymbolTable");
        integer(70, long(count));
    }
    void tableEnd() { raw(0, "ENDTAB"); }
    // The record's type is also the name of its table, which is how the owner is found. hcode
    // differs for DIMSTYLE, whose records carry their handle in 105 instead of 5.
    unsigned record(const char* type, const char* subclass, int hcode = 5) {
        unsigned h = start(type, m_table[type], hcode);
        sub("AcDbSymbolTableRecord");
        sub(subclass);
        return h;
    }

    // The line types written: the three fixed ones, then the drawing's.
    std::vector<const OdDbLineType*> lineTypes() const {
        // The fixed names are passed over in whatever case they are spelled, since ltypeTable()
        // writes its own records for them and the name would otherwise stand in the table twice.
        // The pointers refer to the database and are not owned.
        std::vector<const OdDbLineType*> out;
        for (const auto& lt : m_db.lineTypes) {
            std::string u = upperAscii(lt.name);
            if (lt.name.empty() || u == "BYBLOCK" || u == "BYLAYER" || u == "CONTINUOUS") continue;
            out.push_back(&lt);
        }
        return out;
    }

    // Layers and entities ask this before naming a line type, so that the file does not refer to
    // one its LTYPE table lacks.
    bool knownLineType(const std::string& name) const {
        std::string u = upperAscii(name);
        if (u == "BYBLOCK" || u == "BYLAYER" || u == "CONTINUOUS") return true;
        for (const auto* lt : lineTypes())
            if (equalNoCase(lt->name, name)) return true;
        return false;
    }

    // The tables go out in a fixed order, VIEW and UCS as empty ones. styleTable() also collects
    // the names that header() needs later.
    void tables() {
        raw(0, "SECTION");
        raw(2, "TABLES");
        vportTable();
        ltypeTable();
        layerTable();
        styleTable();
        tableStart("VIEW", 0);
        tableEnd();
        tableStart("UCS", 0);
        tableEnd();
        if (m_f.appid) {
            tableStart("APPID", 1);
            record("APPID", "AcDbRegAppTableRecord");
            text(2, "ACAD");
            integer(70, 0);
            tableEnd();
            dimstyleTable();
        }
        if (m_f.subclasses) blockRecordTable();
        raw(0, "ENDSEC");
    }

    void vportTable() {
        const OdDbViewport* vp = nullptr;
        // The search does not stop at the first match, so of several "*ACTIVE" records the last
        // one supplies the view, and the table is written with that single record.
        for (const auto& v : m_db.viewports)
            if (upperAscii(v.name) == "*ACTIVE") vp = &v;
        OdDbViewport def;
        // Without an active viewport one is made that shows the extents of the drawing. def is
        // declared outside this block because vp goes on pointing at it.
        if (!vp) {
            def.name = "*ACTIVE";
            m_db.zoomExtents(def);
            vp = &def;
        }
        tableStart("VPORT", 1);
        record("VPORT", "AcDbViewportTableRecord");
        text(2, "*ACTIVE");
        integer(70, 0);
        point(10, {0, 0, 0}, false);
        point(11, {1, 1, 0}, false);
        point(12, vp->centre, false);
        point(13, {0, 0, 0}, false);
        point(14, {1, 1, 0}, false);
        point(15, {10, 10, 0}, false);
        point(16, vp->direction);
        point(17, vp->target);
        real(40, vp->height > 0 ? vp->height : 1);
        // The width is written as a ratio to the height, 200 by 100 giving 2. A height of zero or
        // less is replaced by 1 in both groups, which avoids the division.
        real(41, vp->height > 0 ? vp->width / vp->height : 1);
        real(42, 50);
        real(43, 0);
        real(44, 0);
        real(50, 0);
        // The twist is held in radians and written in degrees: pi / 2 becomes 90.
        real(51, vp->twist * 180.0 / M_PI);
        integer(71, vp->perspective ? 1 : 0);
        integer(72, 1000);
        integer(73, 1);
        integer(74, 3);
        integer(75, 0);
        integer(76, 0);
        integer(77, 0);
        integer(78, 0);
        if (m_f.layouts) integer(281, vp->renderMode);
        tableEnd();
    }

    void ltypeTable() {
        // Taken once, so that the count in the table's head and the records below come from the
        // same list.
        auto types = lineTypes();
        // R10 and R12 know no ByBlock and ByLayer records.
        tableStart("LTYPE", types.size() + (m_f.subclasses ? 3 : 1));
        auto one = [&](const std::string& name, const std::string& description, const std::vector<double>& dashes) {
            record("LTYPE", "AcDbLinetypeTableRecord");
            text(2, name);
            integer(70, 0);
            text(3, description);
            integer(72, 65);
            integer(73, long(dashes.size()));
            double total = 0;
            // The total length adds the dashes without their signs: 0.5 and -0.25 make 0.75.
            // Summing them as they are would subtract the gaps.
            for (double d : dashes) total += std::fabs(d);
            real(40, total);
            for (double d : dashes) {
                real(49, d);
                if (m_f.subclasses) integer(74, 0);
            }
        };
        if (m_f.subclasses) {
            one("ByBlock", "", {});
            one("ByLayer", "", {});
        }
        one("Continuous", "Solid line", {});
        for (const auto* lt : types) one(lt->name, lt->description, lt->pattern);
        tableEnd();
    }

    // The layers of the table; a layer only entities of the file named
    // stays unlisted, as it was.
    void layerTable() {
        // The layers are gathered first because the head needs their number. Layer "0" goes in
        // whether listed or not, as blocks() and layerName() refer to it.
        std::vector<const OdDbLayer*> layers;
        for (const auto& l : m_db.layers)
            if (l.listed || l.name == "0") layers.push_back(&l);
        tableStart("LAYER", layers.size());
        for (const auto* lp : layers) {
            const OdDbLayer& l = *lp;
            record("LAYER", "AcDbLayerTableRecord");
            text(2, l.name);
            integer(70, l.frozen ? 1 : 0);
            // Only 1 to 255 will do here: the sign of the index carries the off state below, and 0
            // could not show it. Other values become 7.
            int aci = l.color >= 1 && l.color <= 255 ? l.color : 7;
            // A layer that is off has its colour negated: colour 3 is written as -3.
            integer(62, l.off ? -aci : aci);
            if (m_f.trueColor && l.trueColor >= 0) integer(420, l.trueColor & 0xFFFFFF);
            // A line type missing from the LTYPE table is replaced by "Continuous", whose record
            // is written in each version.
            text(6, !l.lineType.empty() && knownLineType(l.lineType) ? l.lineType : "Continuous");
            if (m_f.layouts) {
                integer(290, l.plottable ? 1 : 0);
                integer(370, l.lineWeight);
            }
        }
        tableEnd();
    }

    // Collects the styles first, noting on the way whether a "Standard" is among them, because the
    // count in the table's head has to include the one that may be added.
    void styleTable() {
        std::vector<const OdDbTextStyle*> styles;
        bool standard = false;
        for (const auto& s : m_db.textStyles) {
            // A text style without a name is dropped, since nothing could refer to it; shape files
            // are kept without one.
            if (s.name.empty() && !s.isShapeFile) continue;
            styles.push_back(&s);
            if (!s.isShapeFile) {
                // Shape files stay out of m_styles, as the header must not name one as the current
                // text style.
                m_styles.push_back(s.name);
                standard = standard || equalNoCase(s.name, "Standard");
            }
        }
        tableStart("STYLE", styles.size() + (standard ? 0 : 1));
        auto one = [&](const OdDbTextStyle& s) {
            record("STYLE", "AcDbTextStyleTableRecord");
            text(2, s.name);
            integer(70, s.isShapeFile ? 1 : 0);
            real(40, s.height);
            real(41, s.widthFactor);
            real(50, s.oblique);
            integer(71, 0);
            real(42, s.priorSize);
            text(3, s.fontFile);
            text(4, s.bigFontFile);
            if (m_f.layouts && !s.faceName.empty()) {
                raw(1001, "ACAD");
                text(1000, s.faceName);
                // Packs the font description into one number: pitch and family in the low byte,
                // charset in the next, bit 24 for italic and bit 25 for bold. A pitch byte of 34
                // with charset 0 in bold gives 33554432 + 34 = 33554466.
                long flags = (s.pitchAndFamily & 0xFF) | ((s.charset & 0xFF) << 8) | (s.italic ? 1L << 24 : 0) |
                             (s.bold ? 1L << 25 : 0);
                integer(1071, flags);
            }
        };
        if (!standard) {
            // The added style comes first and is not put into m_styles, so the header prefers a
            // style of the drawing.
            OdDbTextStyle st;
            st.name = "Standard";
            st.fontFile = "txt";
            one(st);
        }
        for (const auto* s : styles) one(*s);
        tableEnd();
    }

    // The drawing's dimension styles with their settings as read, and
    // "Standard" when the drawing has none of that name. The settings are
    // groups of R12, of R13 and R14, or of 2000 on: into an older one of
    // these the styles go by name only (the settings its defaults).
    void dimstyleTable() {
        // Names that differ in case alone count as one style, and the first of them is kept. An
        // unnamed style is dropped.
        std::vector<OdDbDimStyle> styles;
        for (const auto& s : m_db.dimStyles)
            if (!s.name.empty() && std::none_of(styles.begin(), styles.end(),
                                                [&](const OdDbDimStyle& k) { return equalNoCase(k.name, s.name); }))
                styles.push_back(s);
        if (!knownDimStyleIn(styles, "Standard")) styles.insert(styles.begin(), OdDbDimStyle{"Standard", {}});
        tableStart("DIMSTYLE", styles.size());
        if (m_f.subclasses) sub("AcDbDimStyleTable");
        // Versions fall into three groups: 16 gives 0, 21 gives 1 and 27 gives 2. A drawing read
        // from version 23 and saved as 21 compares 1 with 2 and loses the settings; one read from
        // 16 and saved as 23 keeps them.
        auto generation = [](int v) { return v < 19 ? 0 : v < 23 ? 1 : 2; };
        bool settings = generation(m_f.version) >= generation(m_db.version);
        for (const auto& s : styles) {
            record("DIMSTYLE", "AcDbDimStyleTableRecord", 105);
            text(2, s.name);
            bool flags = false;
            if (settings)
                for (const auto& [c, v] : s.groups) {
                    text(c, v);
                    flags = flags || c == 70;
                }
            // Group 70 is written once: the settings may hold it already, and otherwise it is
            // added here as 0.
            if (!flags) integer(70, 0);
        }
        tableEnd();
    }
    static bool knownDimStyleIn(const std::vector<OdDbDimStyle>& styles, const std::string& name) {
        return std::any_of(styles.begin(), styles.end(), [&](const OdDbDimStyle& s) { return equalNoCase(s.name, name); });
    }

    void blockRecordTable() {
        // Counts the blocks that m_skip lets through, the same test as in the loop below, so count
        // and records agree.
        tableStart("BLOCK_RECORD", size_t(std::count(m_skip.begin(), m_skip.end(), false)));
        for (size_t b = 0; b < m_db.blocks.size(); ++b) {
            if (m_skip[b]) continue;
            // Written by hand rather than through record(), which would take a new handle: the one
            // from prepare() is what layouts and entities refer to.
            raw(0, "BLOCK_RECORD");
            handle(5, m_blockRecord[b]);
            handle(330, m_table["BLOCK_RECORD"]);
            sub("AcDbSymbolTableRecord");
            sub("AcDbBlockTableRecord");
            text(2, m_db.blocks[b].name);
            if (m_f.layouts) {
                // Stays 0 for a block that no layout shows. The LAYOUT object points back to this
                // record through blockRecordOf(), so the two links have to match.
                unsigned layout = 0;
                for (size_t l = 0; l < m_layouts.size(); ++l)
                    if (m_layouts[l].block == int(b)) layout = m_layout[l];
                handle(340, layout);
            }
        }
        tableEnd();
    }

    // --- BLOCKS ---------------------------------------------------------------

    // R12 names its layout blocks "$MODEL_SPACE", "$PAPER_SPACE", R13 on
    // with "*".
    std::string blockName(size_t b) const {
        // "*Model_Space" becomes "$MODEL_SPACE" before R13, while an ordinary block keeps its
        // name. INSERT and DIMENSION take their block's name from here too, so that it agrees with
        // the BLOCKS section.
        std::string n = m_db.blocks[b].name;
        if (!m_f.subclasses && m_db.blocks[b].isLayout()) {
            n = upperAscii(n);
            n[0] = '$';
        }
        return n;
    }

    // Writes the definitions of the blocks that m_skip lets through. Paper spaces other than the
    // active one have their entities in here, between BLOCK and ENDBLK, and entities() passes over
    // them.
    void blocks() {
        raw(0, "SECTION");
        raw(2, "BLOCKS");
        for (size_t b = 0; b < m_db.blocks.size(); ++b) {
            const OdDbBlock& blk = m_db.blocks[b];
            bool layout = isModel(b) || isActivePaper(b);
            // R10 has no paper space and no blocks for its layouts, so model space is passed over
            // here as well; its entities still go out through entities().
            if (m_skip[b] || (!m_f.paperSpace && blk.isLayout())) continue;
            unsigned owner = m_f.handles ? m_blockRecord[b] : 0;
            start("BLOCK", owner);
            if (m_f.layouts && isActivePaper(b)) integer(67, 1);
            sub("AcDbEntity");
            text(8, "0");
            sub("AcDbBlockBegin");
            text(2, blockName(b));
            // Bit 4 of the stored flags wins. Otherwise a generated name such as "*D1" gives 1 and
            // a plain name 0; layout blocks also begin with "*" and are kept out of that case.
            integer(70, (blk.flags & 4) ? 4 : (blk.name.size() > 1 && blk.name[0] == '*' && !blk.isLayout()) ? 1 : 0);
            point(10, blk.base);
            text(3, blockName(b));
            text(1, blk.xrefPath);
            // Model space and the active paper space keep their entities in
            // the ENTITIES section.
            if (!layout || !m_f.paperSpace)
                for (const auto& e : blk.entities) entity(e, owner, false);
            start("ENDBLK", owner);
            if (m_f.layouts && isActivePaper(b)) integer(67, 1);
            sub("AcDbEntity");
            text(8, "0");
            sub("AcDbBlockEnd");
        }
        raw(0, "ENDSEC");
    }

    // --- ENTITIES -------------------------------------------------------------

    void entities() {
        // The entities of model space and, where the version has it, the active paper space. The
        // last argument of entity() marks the latter, and common() turns it into group 67.
        raw(0, "SECTION");
        raw(2, "ENTITIES");
        for (size_t b = 0; b < m_db.blocks.size(); ++b) {
            if (!isModel(b) && !(m_f.paperSpace && isActivePaper(b))) continue;
            unsigned owner = m_f.handles ? m_blockRecord[b] : 0;
            for (const auto& e : m_db.blocks[b].entities) entity(e, owner, isActivePaper(b));
        }
        raw(0, "ENDSEC");
    }

    const std::string& layerName(int layer) const {
        // Static because the function returns a reference, which must stay valid after the call.
        static const std::string zero = "0";
        return layer >= 0 && size_t(layer) < m_db.layers.size() ? m_db.layers[size_t(layer)].name : zero;
    }

    // The groups every entity has.
    unsigned common(const OdDbEntity& e, const char* type, unsigned owner, bool paper) {
        // Returns the handle from start(), which INSERT needs as the owner of its attributes and
        // IMAGE for its reactor. Values equal to the format's defaults are left out, so an entity
        // without special properties gets few groups.
        unsigned h = start(type, owner);
        sub("AcDbEntity");
        if (paper) integer(67, 1);
        text(8, layerName(e.layer));
        // An unknown line type is left out here rather than replaced, unlike for layers, so the
        // entity falls back to the default of the format.
        if (!e.lineType.empty() && knownLineType(e.lineType)) text(6, e.lineType);
        if (m_f.subclasses && e.lineTypeScale != 1 && std::isfinite(e.lineTypeScale) && e.lineTypeScale > 0)
            real(48, e.lineTypeScale);
        if (e.trueColor >= 0) {
            // A true colour needs an index beside it for programs that read 62 alone: the entity's
            // own if usable, else the nearest. The value is held as 0xRRGGBB while odAciFromRgb()
            // wants red in the low byte, so 0xFF8000 is passed as 0x0080FF.
            int aci = e.color >= 1 && e.color <= 255 ? e.color
                                                     : odAciFromRgb(((e.trueColor >> 16) & 0xFF) | (e.trueColor & 0xFF00) |
                                                                    ((e.trueColor & 0xFF) << 16));
            integer(62, aci);
            if (m_f.trueColor) integer(420, e.trueColor & 0xFFFFFF);
        } else if (e.color != 256) {
            // 256 is the default and not written. Values outside the range are pulled to its ends:
            // 300 becomes 256 and -5 becomes 0.
            integer(62, std::clamp(e.color, 0, 256));
        }
        if (m_f.layouts && e.lineWeight != -1) integer(370, e.lineWeight);
        if (e.invisible) integer(60, 1);
        return h;
    }

    // The extrusion of curves that have one (in their own subclass).
    void thickness(const OdDbEntity& e) {
        // Callers write this after their own subclass marker; a zero thickness is the default and
        // left out.
        if (e.thickness != 0 && std::isfinite(e.thickness)) real(39, e.thickness);
    }

    // A missing point reads as the origin, so the cases below can ask for points by index without
    // checking how many the entity holds.
    OdGePoint3d pt(const OdDbEntity& e, size_t i) const { return i < e.points.size() ? e.points[i] : OdGePoint3d{}; }

    // Writes one entity by its type. Erased ones are dropped here, so the loops that call this
    // need not test for them.
    void entity(const OdDbEntity& e, unsigned owner, bool paper) {
        if (e.erased) return;
        switch (e.type) {
        case OdDbType::Line:
            common(e, "LINE", owner, paper);
            sub("AcDbLine");
            thickness(e);
            point(10, pt(e, 0));
            point(11, pt(e, 1));
            break;
        case OdDbType::Point:
            common(e, "POINT", owner, paper);
            sub("AcDbPoint");
            point(10, pt(e, 0));
            break;
        case OdDbType::Circle:
            common(e, "CIRCLE", owner, paper);
            sub("AcDbCircle");
            thickness(e);
            point(10, pt(e, 0));
            real(40, e.radius);
            break;
        case OdDbType::Arc:
            common(e, "ARC", owner, paper);
            // An arc has two subclass parts: centre and radius belong to the circle, the two
            // angles to the arc, so the second marker has to stand between them.
            sub("AcDbCircle");
            thickness(e);
            point(10, pt(e, 0));
            real(40, e.radius);
            sub("AcDbArc");
            real(50, e.start);
            real(51, e.end);
            break;
        case OdDbType::Ellipse:
            common(e, "ELLIPSE", owner, paper);
            sub("AcDbEllipse");
            point(10, pt(e, 0));
            point(11, pt(e, 1));
            real(40, e.radius);
            real(41, e.start);
            real(42, e.end);
            break;
        case OdDbType::LwPolyline:
        case OdDbType::Polyline:
            polyline(e, owner, paper);
            break;
        case OdDbType::Text:
            textEntity(e, owner, paper);
            break;
        case OdDbType::MText:
            common(e, "MTEXT", owner, paper);
            sub("AcDbMText");
            point(10, pt(e, 0));
            real(40, e.height);
            real(41, e.width);
            integer(71, e.flags >= 1 && e.flags <= 9 ? e.flags : 1);
            mtextValue(e.text);
            if (!e.style.empty()) text(7, e.style);
            // The direction point, when there is one other than the origin, takes the place of the
            // rotation, so the file does not carry two statements about the same angle.
            if (e.points.size() > 1 && !(e.points[1] == OdGePoint3d{})) point(11, e.points[1]);
            else if (e.rotation != 0) real(50, e.rotation);
            break;
        case OdDbType::Insert: {
            unsigned h = common(e, "INSERT", owner, paper);
            sub("AcDbBlockReference");
            // Erased attributes do not count. The same flag decides on group 66 and on the SEQEND
            // below: a reader that sees 66 expects the attributes and their end.
            bool attribs = std::any_of(e.attribs.begin(), e.attribs.end(), [](const OdDbEntity& a) { return !a.erased; });
            if (attribs) integer(66, 1);
            // The block's index is preferred because blockName() gives the spelling of this
            // version; the stored name serves when the index points to no block.
            text(2, e.block >= 0 && size_t(e.block) < m_db.blocks.size() ? blockName(size_t(e.block)) : e.blockName);
            point(10, pt(e, 0));
            real(41, e.scaleX);
            real(42, e.scaleY);
            real(43, e.scaleZ);
            real(50, e.rotation);
            // The four array groups are written together, and only for more than one row or
            // column.
            if (e.cols > 1 || e.rows > 1) {
                integer(70, e.cols);
                integer(71, e.rows);
                real(44, e.colSpacing);
                real(45, e.rowSpacing);
            }
            if (attribs) {
                // The attributes belong to the insert; SEQEND ends them.
                for (const auto& a : e.attribs)
                    if (!a.erased) attribute(a, h ? h : owner, paper);
                // SEQEND is an entity of its own, made from a blank one that takes over just the
                // layer of the insert.
                OdDbEntity end;
                end.layer = e.layer;
                common(end, "SEQEND", h ? h : owner, paper);
            }
            break;
        }
        case OdDbType::Attrib:
        case OdDbType::AttDef:
            attribute(e, owner, paper);
            break;
        case OdDbType::Dimension:
            dimension(e, owner, paper);
            break;
        case OdDbType::Leader:
            leader(e, owner, paper);
            break;
        case OdDbType::Solid:
        case OdDbType::Trace:
        case OdDbType::Face3d:
            common(e, odDbTypeName(e.type), owner, paper);
            sub(e.type == OdDbType::Solid ? "AcDbTrace" : e.type == OdDbType::Trace ? "AcDbTrace" : "AcDbFace");
            // Four corners are written in each case. With three points the index is capped at 2,
            // so the fourth corner repeats the third; with none, pt() supplies the origin.
            for (size_t i = 0; i < 4; ++i) point(int(10 + i), pt(e, std::min(i, e.points.empty() ? 0 : e.points.size() - 1)));
            break;
        case OdDbType::Spline:
            common(e, "SPLINE", owner, paper);
            sub("AcDbSpline");
            integer(70, e.flags);
            integer(71, e.degree);
            // The three counts come ahead of the lists and must equal the numbers of 40, 10 and 11
            // groups written below.
            integer(72, long(e.knots.size()));
            integer(73, long(e.points.size()));
            integer(74, long(e.fitPoints.size()));
            if (e.hasStartTangent) point(12, e.startTangent);
            if (e.hasEndTangent) point(13, e.endTangent);
            for (double k : e.knots) real(40, k);
            for (double w : e.weights) real(41, w);
            for (const auto& p : e.points) point(10, p);
            for (const auto& p : e.fitPoints) point(11, p);
            break;
        case OdDbType::Image:
            image(e, owner, paper);
            break;
        case OdDbType::Hatch:
            hatch(e, owner, paper);
            break;
        case OdDbType::Ole2Frame:
            common(e, "OLE2FRAME", owner, paper);
            sub("AcDbOle2Frame");
            integer(70, 2);
            text(3, "Picture (Enhanced Metafile)");
            point(10, pt(e, 0));
            point(11, pt(e, 1));
            integer(71, 3);  // static
            integer(72, paper ? 1 : 0);
            // The size in bytes, not in groups or hexadecimal digits; binary() then splits the
            // data.
            integer(90, long(e.data.size()));
            binary(e.data);
            raw(1, "OLE");
            if (m_f.layouts) integer(73, e.flags);
            break;
        case OdDbType::Viewport:
            if (!m_f.subclasses) {
                viewportR12(e, owner, paper);
                break;
            }
            common(e, "VIEWPORT", owner, paper);
            sub("AcDbViewport");
            point(10, pt(e, 0));
            real(40, e.width);
            real(41, e.height);
            integer(68, e.flags);
            integer(69, e.viewportId);
            point(12, pt(e, 1), false);
            // The points are, in order, the centre on paper, the centre of the view, the target
            // and the direction. A viewport with fewer than four looks along the z axis.
            point(16, e.points.size() > 3 ? e.points[3] : OdGePoint3d{0, 0, 1});
            point(17, pt(e, 2));
            real(45, e.viewHeight);
            real(51, e.rotation);
            break;
        default:
            break;  // refused by check()
        }
    }

    // A viewport of R11 and R12: the paper groups, the view in the "ACAD"
    // extended data ("MVIEW"), the values the database does not hold at
    // their defaults.
    void viewportR12(const OdDbEntity& e, unsigned owner, bool paper) {
        common(e, "VIEWPORT", owner, paper);
        point(10, pt(e, 0));
        real(40, e.width);
        real(41, e.height);
        integer(68, e.flags);
        integer(69, e.viewportId);
        // The values from here on are recognised by their place alone, since 1070 and 1040 repeat
        // many times. Adding, dropping or moving one would shift the meaning of those after it.
        raw(1001, "ACAD");
        raw(1000, "MVIEW");
        raw(1002, "{");
        integer(1070, 16);
        point(1010, pt(e, 2));
        // pt() gives the origin for a missing direction, so the test below covers a missing one
        // and a stored zero vector alike.
        OdGePoint3d dir = pt(e, 3);
        point(1010, dir == OdGePoint3d{} ? OdGePoint3d{0, 0, 1} : dir);
        real(1040, e.rotation);
        real(1040, e.viewHeight);
        real(1040, pt(e, 1).x);
        real(1040, pt(e, 1).y);
        real(1040, 50);  // lens length
        real(1040, 0);   // front and back clipping
        real(1040, 0);
        for (int v : {0, 100, 1, 3, 0, 0, 0, 0}) integer(1070, v);  // view mode .. snap isopair
        for (double v : {0.0, 0.0, 0.0, 10.0, 10.0, 10.0, 10.0}) real(1040, v);  // snap, grid
        integer(1070, 0);  // hidden lines in plots
        // An empty inner list; the last brace below closes the one opened after "MVIEW".
        raw(1002, "{");
        raw(1002, "}");
        raw(1002, "}");
    }

    // An MTEXT value: 250-byte pieces in 3 groups, the last in 1.
    void mtextValue(const std::string& s) {
        // Encoded before it is cut, because the limit counts bytes of the file: an escape takes
        // seven of them for one character.
        std::string enc = encode(s);
        size_t at = 0;
        // A rest of exactly 250 bytes still goes into group 1. A plain text of 600 bytes gives two
        // 3 groups of 250 and a last piece of 100.
        while (enc.size() - at > 250) {
            size_t n = 250;
            // Pieces end on whole UTF-8 characters.
            while (n > 1 && (static_cast<unsigned char>(enc[at + n]) & 0xC0) == 0x80) --n;
            // n was reduced above while the next piece would start inside a character. It stays at
            // least 1, so the loop moves on even for bytes that look like the middle of a
            // character throughout.
            raw(3, enc.substr(at, n));
            at += n;
        }
        raw(1, enc.substr(at));
    }

    void polyline(const OdDbEntity& e, unsigned owner, bool paper) {
        bool closed = (e.flags & 1) != 0;
        bool planar = true;
        // Heights are compared exactly with that of the first point; the smallest difference makes
        // the polyline three-dimensional when it is written as a POLYLINE.
        for (const auto& p : e.points) planar = planar && p.z == (e.points.empty() ? 0 : e.points[0].z);
        // The list of bulges may be shorter than the points; what is missing counts as a straight
        // segment.
        auto bulge = [&](size_t i) { return i < e.bulges.size() ? e.bulges[i] : 0.0; };
        // A lightweight polyline stays one from R14 on; a POLYLINE stays one.
        if (m_f.lwpolyline && e.type == OdDbType::LwPolyline) {
            common(e, "LWPOLYLINE", owner, paper);
            sub("AcDbPolyline");
            integer(90, long(e.points.size()));
            integer(70, closed ? 1 : 0);
            real(43, e.width);
            thickness(e);
            // The vertices are written without z, so the height they share goes out once, in 38.
            if (!e.points.empty() && e.points[0].z != 0) real(38, e.points[0].z);
            for (size_t i = 0; i < e.points.size(); ++i) {
                point(10, e.points[i], false);
                if (bulge(i) != 0) real(42, bulge(i));
            }
            return;
        }
        // Either points at different heights or flag 8 make it three-dimensional. The choice also
        // governs the markers, the vertex flag and whether width, thickness and bulges are
        // written.
        bool is3d = !planar || (e.flags & 8);
        common(e, "POLYLINE", owner, paper);
        sub(is3d ? "AcDb3dPolyline" : "AcDb2dPolyline");
        integer(66, 1);
        point(10, {0, 0, planar && !e.points.empty() ? e.points[0].z : 0});
        // Closed and three-dimensional add up: a closed 3D polyline gets 1 + 8 = 9. The other
        // stored flags are not passed on.
        integer(70, (closed ? 1 : 0) | (is3d ? 8 : 0));
        if (!is3d) thickness(e);
        if (!is3d && e.width != 0) {
            real(40, e.width);
            real(41, e.width);
        }
        for (size_t i = 0; i < e.points.size(); ++i) {
            // Vertices are entities of their own here, made from blank ones that take over just
            // the polyline's layer. The SEQEND after the loop ends the list that group 66 has
            // announced.
            OdDbEntity v;
            v.layer = e.layer;
            common(v, "VERTEX", owner, paper);
            sub("AcDbVertex");
            sub(is3d ? "AcDb3dPolylineVertex" : "AcDb2dVertex");
            point(10, e.points[i]);
            if (!is3d && bulge(i) != 0) real(42, bulge(i));
            integer(70, is3d ? 32 : 0);
        }
        OdDbEntity end;
        end.layer = e.layer;
        common(end, "SEQEND", owner, paper);
    }

    // A hatch with its boundaries as polyline paths (as the database holds
    // them, flattened) and its pattern lines.
    void hatch(const OdDbEntity& e, unsigned owner, bool paper) {
        common(e, "HATCH", owner, paper);
        sub("AcDbHatch");
        // The boundary points are written in two dimensions, so the height goes into the elevation
        // point. It is that of the last loop that has points.
        double z = 0;
        for (const auto& l : e.loops)
            if (!l.points.empty()) z = l.points[0].z;
        point(10, {0, 0, z});
        point(210, {0, 0, 1});
        // The pattern name is needed in the file, so a hatch without one is called "SOLID" or
        // "USER" according to its fill. Group 76 below depends on the name chosen here.
        std::string name = e.text.empty() ? (e.solidFill ? "SOLID" : "USER") : e.text;
        text(2, name);
        integer(70, e.solidFill ? 1 : 0);
        integer(71, 0);
        std::vector<const OdDbHatchLoop*> loops;
        for (const auto& l : e.loops)
            if (l.points.size() >= 2) loops.push_back(&l);
        // Counted after the filter above: a loop of fewer than two points is no boundary, and
        // including it would make the count disagree with the paths.
        integer(91, long(loops.size()));
        for (const auto* l : loops) {
            integer(92, 2);
            integer(72, 0);
            integer(73, 1);
            // The path is marked as closed, so a repeated end point is dropped: a square held as
            // five points is written with 93 = 4. Two points are kept even when they are equal.
            size_t n = l->points.size();
            // The closing point is the first one again.
            if (n > 2 && l->points.front() == l->points.back()) --n;
            integer(93, long(n));
            for (size_t i = 0; i < n; ++i) point(10, l->points[i], false);
            integer(97, 0);
        }
        integer(75, 0);
        integer(76, upperAscii(name) == "USER" ? 0 : 1);
        // A solid fill has no pattern lines and ends without these groups.
        if (!e.solidFill) {
            real(52, 0);
            real(41, 1);
            integer(77, 0);
            integer(78, long(e.pattern.size()));
            for (const auto& p : e.pattern) {
                real(53, p.angle);
                real(43, p.base.x);
                real(44, p.base.y);
                real(45, p.offset.x);
                real(46, p.offset.y);
                // The number of dashes precedes them and may be 0, which gives an unbroken line.
                integer(79, long(p.dashes.size()));
                for (double d : p.dashes) real(49, d);
            }
        }
        integer(98, 0);
    }

    // An ATTRIB (of an insert, or on its own) or an ATTDEF: the groups of a
    // text, then its tag, prompt and flags.
    void attribute(const OdDbEntity& e, unsigned owner, bool paper) {
        // Shared by attributes of an INSERT and by those standing in a block. The kind decides on
        // the type name, the second marker and whether the prompt is written.
        bool def = e.type == OdDbType::AttDef;
        common(e, def ? "ATTDEF" : "ATTRIB", owner, paper);
        sub("AcDbText");
        point(10, pt(e, 0));
        real(40, e.height);
        text(1, e.text);
        if (e.rotation != 0) real(50, e.rotation);
        if (e.widthFactor != 1) real(41, e.widthFactor);
        if (e.oblique != 0) real(51, e.oblique);
        if (!e.style.empty()) text(7, e.style);
        if (e.hAlign != 0) integer(72, e.hAlign);
        // Needed as soon as either alignment differs from the default, as the text is then placed
        // by this point. Without a second point the first one is repeated.
        if (e.hAlign != 0 || e.vAlign != 0) point(11, e.points.size() > 1 ? e.points[1] : pt(e, 0));
        sub(def ? "AcDbAttributeDefinition" : "AcDbAttribute");
        if (def) text(3, e.prompt);
        // An attribute is found by its tag, so an empty one is replaced by a fixed word.
        text(2, e.tag.empty() ? std::string("TAG") : e.tag);
        // Keeps the low four bits: 21 is written as 5.
        integer(70, e.flags & 15);
        // The vertical alignment has code 74 here but 73 in textEntity(), so the two functions
        // cannot share these lines as they are.
        if (e.vAlign != 0) integer(74, e.vAlign);
    }

    // A dimension: the block that draws it, its style, its definition
    // points and the groups of its kind.
    void dimension(const OdDbEntity& e, unsigned owner, bool paper) {
        common(e, "DIMENSION", owner, paper);
        sub("AcDbDimension");
        // As with INSERT, the index comes first so that the name matches the one in the BLOCKS
        // section.
        text(2, e.block >= 0 && size_t(e.block) < m_db.blocks.size() ? blockName(size_t(e.block)) : e.blockName);
        // R10 has no DIMSTYLE table to refer to. A style the table lacks is replaced by
        // "Standard", which it is sure to have.
        if (m_f.appid) text(3, knownDimStyle(e.style) ? e.style : std::string("Standard"));
        point(10, pt(e, 0));
        point(11, pt(e, 1));
        // Written whole, while the switch below looks at the low three bits: 33 is written as 33
        // and handled as kind 1.
        integer(70, e.dimType);
        if (m_f.layouts && e.flags >= 1 && e.flags <= 9) integer(71, e.flags);
        if (!e.text.empty()) text(1, e.text);
        switch (e.dimType & 7) {
        case 0:
        case 1:
            sub("AcDbAlignedDimension");
            point(13, pt(e, 3));
            point(14, pt(e, 4));
            // Kind 0 gets its angle even when that is 0; kind 1 gets one only if it is set. The
            // angle has to precede the marker for rotated dimensions.
            if ((e.dimType & 7) == 0 || e.rotation != 0) real(50, e.rotation);
            if ((e.dimType & 7) == 0) sub("AcDbRotatedDimension");
            break;
        case 2:
            sub("AcDb2LineAngularDimension");
            // Definition points sit in the list at their code minus 10, here as in the other
            // kinds: code 13 takes points[3] and code 16 takes points[6].
            for (int c = 13; c <= 16; ++c) point(c, pt(e, size_t(c - 10)));
            break;
        case 3:
        case 4:
            sub((e.dimType & 7) == 3 ? "AcDbDiametricDimension" : "AcDbRadialDimension");
            point(15, pt(e, 5));
            real(40, e.radius);
            break;
        case 5:
            sub("AcDb3PointAngularDimension");
            for (int c = 13; c <= 15; ++c) point(c, pt(e, size_t(c - 10)));
            break;
        default:
            sub("AcDbOrdinateDimension");
            point(13, pt(e, 3));
            point(14, pt(e, 4));
            break;
        }
    }

    // A leader: its style and vertices, an arrowhead, no annotation.
    void leader(const OdDbEntity& e, unsigned owner, bool paper) {
        common(e, "LEADER", owner, paper);
        sub("AcDbLeader");
        text(3, knownDimStyle(e.style) ? e.style : std::string("Standard"));
        integer(71, 1);
        integer(72, 0);
        integer(73, 3);
        integer(74, 1);
        integer(75, 0);
        // The number of vertices has to match the 10 groups that follow.
        integer(76, long(e.points.size()));
        for (const auto& p : e.points) point(10, p);
    }

    void textEntity(const OdDbEntity& e, unsigned owner, bool paper) {
        common(e, "TEXT", owner, paper);
        sub("AcDbText");
        point(10, pt(e, 0));
        real(40, e.height);
        text(1, e.text);
        if (e.rotation != 0) real(50, e.rotation);
        if (e.widthFactor != 1) real(41, e.widthFactor);
        if (e.oblique != 0) real(51, e.oblique);
        if (!e.style.empty()) text(7, e.style);
        if (e.hAlign != 0) integer(72, e.hAlign);
        bool aligned = e.hAlign != 0 || e.vAlign != 0;
        if (aligned) point(11, e.points.size() > 1 ? e.points[1] : pt(e, 0));
        // The marker is written twice on purpose: the vertical alignment belongs to a second part
        // of the same name, after the first one with the text and its placing.
        sub("AcDbText");
        if (e.vAlign != 0) integer(73, e.vAlign);
    }

    void image(const OdDbEntity& e, unsigned owner, bool paper) {
        // The image's own handle is kept for the reactor, which refers back to it.
        unsigned h = common(e, "IMAGE", owner, paper);
        const OdDbImageDef* def = m_db.findImageDef(e.imageDef);
        // Images with the same definition share one IMAGEDEF. Those without a definition are
        // matched by file name; the prefix "file:" separates such keys from plain ids.
        std::string key = def ? def->id : "file:" + e.imageFile;
        auto& d = m_defs[key];
        // Handle 0 marks an entry the map has just made, so this block runs for the first image of
        // a definition. The IMAGEDEF itself is written later by imageDef().
        if (!d.handle) {
            d.handle = newHandle();
            d.def = def ? *def : OdDbImageDef{};
            if (!def) {
                d.def.file = e.imageFile;
                // Without a definition the size in pixels is taken from the first image that uses
                // the file.
                d.def.widthPixels = e.scaleX;
                d.def.heightPixels = e.scaleY;
            }
            if (d.def.name.empty()) {
                std::string n = d.def.file;
                // The name is the file name without folder and extension, for either kind of
                // slash: "C:\pics\plan.v2.png" gives "plan.v2". A dot in first place does not
                // count as the start of an extension.
                size_t s = n.find_last_of("/\\");
                if (s != std::string::npos) n = n.substr(s + 1);
                size_t dot = n.rfind('.');
                if (dot != std::string::npos && dot > 0) n = n.substr(0, dot);
                d.def.name = n.empty() ? "image" : n;
            }
            m_defOrder.push_back(key);
        }
        // A reactor is made for each image, even when the definition is shared. The pair is stored
        // because imageDef() writes the object and its link back to the image.
        unsigned reactor = newHandle();
        d.reactors.push_back({reactor, h});
        sub("AcDbRasterImage");
        integer(90, 0);
        point(10, pt(e, 0));
        point(11, pt(e, 1));
        point(12, pt(e, 2));
        real(13, e.scaleX);
        real(23, e.scaleY);
        handle(340, d.handle);
        integer(70, e.imageDisplay & 15);
        integer(280, 0);
        integer(281, 50);
        integer(282, 50);
        integer(283, 0);
        handle(360, reactor);
        integer(71, 1);
        integer(91, 2);
        point(14, {-0.5, -0.5, 0}, false);
        // The clipping rectangle runs through pixel centres counted from 0, hence the half pixel:
        // an image of 640 by 480 ends at 639.5 and 479.5.
        point(14, {e.scaleX - 0.5, e.scaleY - 0.5, 0}, false);
    }

    // --- OBJECTS --------------------------------------------------------------

    void dictionary(unsigned h, unsigned owner, const std::vector<std::pair<std::string, unsigned>>& entries) {
        // Writes the entries in the order given. The caller has to see to it that the names are
        // unique and that the objects behind the handles are written.
        raw(0, "DICTIONARY");
        handle(5, h);
        handle(330, owner);
        sub("AcDbDictionary");
        if (m_f.layouts) integer(281, 1);
        for (const auto& [name, target] : entries) {
            text(3, name);
            handle(350, target);
        }
    }

    void objects() {
        raw(0, "SECTION");
        raw(2, "OBJECTS");
        std::vector<std::pair<std::string, unsigned>> root{{"ACAD_GROUP", m_groupDict}};
        if (m_images) {
            root.push_back({"ACAD_IMAGE_DICT", m_imageDict});
            root.push_back({"ACAD_IMAGE_VARS", m_rasterVars});
        }
        if (m_f.layouts) root.push_back({"ACAD_LAYOUT", m_layoutDict});
        // Sorts by name, so entries can be added above in whatever order is convenient.
        std::sort(root.begin(), root.end());
        // The root dictionary comes first in the section and has no owner, hence the 0.
        dictionary(m_root, 0, root);
        dictionary(m_groupDict, m_root, {});
        if (m_f.layouts) {
            std::vector<std::pair<std::string, unsigned>> names;
            for (size_t l = 0; l < m_layouts.size(); ++l) names.push_back({m_layouts[l].name, m_layout[l]});
            dictionary(m_layoutDict, m_root, names);
            for (size_t l = 0; l < m_layouts.size(); ++l) layout(l);
        }
        if (m_images) {
            std::vector<std::pair<std::string, unsigned>> names;
            std::map<std::string, int> used;
            for (const auto& key : m_defOrder) {
                auto& d = m_defs[key];
                // Two definitions may have the same name, for instance files of one name in two
                // folders. The count ignores case: "plan" followed by "Plan" gives "plan" and
                // "Plan_1".
                std::string n = d.def.name;
                // Keys of the dictionary are unique.
                if (int k = used[upperAscii(n)]++; k > 0) n += "_" + std::to_string(k);
                names.push_back({n, d.handle});
            }
            dictionary(m_imageDict, m_root, names);
            // Follows m_defOrder as the names above did, so the objects come in the order of first
            // use and not in that of the map's keys.
            for (const auto& key : m_defOrder) imageDef(m_defs[key]);
            raw(0, "RASTERVARIABLES");
            handle(5, m_rasterVars);
            handle(330, m_root);
            sub("AcDbRasterVariables");
            integer(90, 0);
            integer(70, m_db.rasterVariables.imageFrame != 0 ? 1 : 0);
            // The quality is taken from the drawing only if it had such an object; otherwise 1 is
            // written.
            integer(71, m_db.rasterVariables.present ? m_db.rasterVariables.imageQuality : 1);
            integer(72, m_db.measurementMetric ? 1 : 5);
        }
        raw(0, "ENDSEC");
    }

    void layout(size_t l) {
        const OdDbLayout& lay = m_layouts[l];
        // The model layout is recognised by its name, without case, and gets another value in
        // group 70 below.
        bool model = equalNoCase(lay.name, "Model");
        raw(0, "LAYOUT");
        handle(5, m_layout[l]);
        handle(330, m_layoutDict);
        sub("AcDbPlotSettings");
        text(1, "");
        text(2, "none_device");
        text(4, "");
        text(6, "");
        for (int c = 40; c <= 47; ++c) real(c, 0);
        real(48, lay.plotWindowMin.x);
        real(49, lay.plotWindowMin.y);
        real(140, lay.plotWindowMax.x);
        real(141, lay.plotWindowMax.y);
        real(142, 1);
        real(143, 1);
        integer(70, model ? 1024 : 688);
        integer(72, lay.plotPaperUnits);
        integer(73, 0);
        integer(74, 5);
        text(7, "");
        integer(75, lay.useStandardScale ? 16 : 0);
        integer(76, 0);
        integer(77, 2);
        integer(78, 300);
        real(147, lay.standardScale);
        real(148, 0);
        real(149, 0);
        // Codes 1, 70, 71 and 76 have a different meaning after this marker than before it, so
        // groups must not be moved across it.
        sub("AcDbLayout");
        text(1, lay.name);
        integer(70, 1);
        integer(71, lay.tabOrder);
        point(10, lay.limMin, false);
        point(11, lay.limMax, false);
        point(12, {});
        point(14, lay.extMin);
        point(15, lay.extMax);
        real(146, 0);
        point(13, {});
        point(16, {1, 0, 0});
        point(17, {0, 1, 0});
        integer(76, 1);
        // The link to the block shown; blockRecordTable() writes the opposite one from the block
        // record to this layout.
        handle(330, blockRecordOf(lay.block));
    }

    // An image definition gathered while entities are written, to be put into OBJECTS afterwards.
    struct DefOut {
        unsigned handle = 0;
        OdDbImageDef def;
        std::vector<std::pair<unsigned, unsigned>> reactors;  // reactor, image
    };

    // Writes the definition and then one IMAGEDEF_REACTOR for each image that uses it. The handles
    // were given out in image(), where the images have already referred to them.
    void imageDef(const DefOut& d) {
        raw(0, "IMAGEDEF");
        handle(5, d.handle);
        raw(102, "{ACAD_REACTORS");
        handle(330, m_imageDict);
        for (const auto& r : d.reactors) handle(330, r.first);
        raw(102, "}");
        handle(330, m_imageDict);
        sub("AcDbRasterImageDef");
        integer(90, 0);
        text(1, d.def.file);
        real(10, d.def.widthPixels);
        real(20, d.def.heightPixels);
        double px = d.def.pixelWidthMM > 0 ? d.def.pixelWidthMM : 1, py = d.def.pixelHeightMM > 0 ? d.def.pixelHeightMM : 1;
        // The pixel size counts as known only if both directions are set. With 0.25 mm each, 0.025
        // is written and 281 is 2; otherwise both sizes are 1 and 281 is 0.
        bool known = d.def.pixelWidthMM > 0 && d.def.pixelHeightMM > 0;
        real(11, known ? px / 10 : 1);
        real(21, known ? py / 10 : 1);
        integer(280, 1);
        integer(281, known ? 2 : 0);
        for (const auto& r : d.reactors) {
            raw(0, "IMAGEDEF_REACTOR");
            handle(5, r.first);
            handle(330, r.second);
            sub("AcDbRasterImageDefReactor");
            integer(90, 2);
            handle(330, r.second);
        }
    }

    // --- THUMBNAILIMAGE ---------------------------------------------------------

    // Bytes as 310 groups of 127 bytes in hexadecimal.
    void binary(const std::vector<unsigned char>& bytes) {
        static const char hex[] = "0123456789ABCDEF";
        // 127 bytes make 254 digits on a line. 300 bytes give lines of 127, 127 and 46 bytes, and
        // no data gives no line.
        for (size_t at = 0; at < bytes.size(); at += 127) {
            std::string line;
            for (size_t i = at; i < std::min(at + 127, bytes.size()); ++i) {
                line += hex[bytes[i] >> 4];
                line += hex[bytes[i] & 15];
            }
            raw(310, line);
        }
    }

    void thumbnailSection() {
        raw(0, "SECTION");
        raw(2, "THUMBNAILIMAGE");
        integer(90, long(m_db.thumbnail.size()));
        binary(m_db.thumbnail);
        raw(0, "ENDSEC");
    }

    const OdDbDatabase& m_db;
    Features m_f;
    bool m_thumbnail;
    int m_precision;
    // The section being written. write() empties it before each section, so text left here from an
    // earlier one would be lost unless added to body.
    std::string m_out;
    unsigned m_next = 1;
    // Handles of the tables by table name, filled by prepare(); empty in versions without handles,
    // where lookups give 0.
    std::map<std::string, unsigned> m_table;
    unsigned m_root = 0, m_groupDict = 0, m_layoutDict = 0, m_imageDict = 0, m_rasterVars = 0;
    // Handles parallel to the blocks of the database and to m_layouts. Both lists stay empty in
    // versions without handles, so m_f.handles has to be tested before indexing.
    std::vector<unsigned> m_blockRecord, m_layout;
    std::vector<OdDbLayout> m_layouts;
    std::vector<bool> m_skip;  // blocks not written
    bool m_images = false;
    std::vector<std::string> m_styles;
    // Image definitions by key, with m_defOrder keeping the order of first use, which the map does
    // not.
    std::map<std::string, DefOut> m_defs;
    std::vector<std::string> m_defOrder;
};

}  // namespace

// The names serve both error messages and the file itself: entity() writes SOLID, TRACE and 3DFACE
// from here, so they have to stay the format's own words.
const char* odDbTypeName(OdDbType t) {
    switch (t) {
    case OdDbType::Line: return "LINE";
    case OdDbType::Point: return "POINT";
    case OdDbType::Circle: return "CIRCLE";
    case OdDbType::Arc: return "ARC";
    case OdDbType::Ellipse: return "ELLIPSE";
    case OdDbType::LwPolyline: return "LWPOLYLINE";
    case OdDbType::Polyline: return "POLYLINE";
    case OdDbType::Spline: return "SPLINE";
    case OdDbType::Text: return "TEXT";
    case OdDbType::Attrib: return "ATTRIB";
    case OdDbType::MText: return "MTEXT";
    case OdDbType::Insert: return "INSERT";
    case OdDbType::Dimension: return "DIMENSION";
    case OdDbType::Leader: return "LEADER";
    case OdDbType::Solid: return "SOLID";
    case OdDbType::Trace: return "TRACE";
    case OdDbType::Face3d: return "3DFACE";
    case OdDbType::Hatch: return "HATCH";
    case OdDbType::Image: return "IMAGE";
    case OdDbType::Viewport: return "VIEWPORT";
    case OdDbType::Ole2Frame: return "OLE2FRAME";
    case OdDbType::AttDef: return "ATTDEF";
    }
    return "?";
}

// The empty result marks a number that cannot be written, and dxfOut() tests for it. A new version
// needs a case here and a look at the thresholds in featuresOf().
std::string odDxfVersionString(int version) {
    switch (version) {
    case 13: return "AC1006";
    case 16: return "AC1009";
    case 19: return "AC1012";
    case 21: return "AC1014";
    case 23: return "AC1015";
    case 25: return "AC1018";
    case 27: return "AC1021";
    case 29: return "AC1024";
    case 31: return "AC1027";
    default: return {};
    }
}

uint32_t odRgbFromAci(int aci) {
    const COLORREF* p = odcmAcadDarkPalette();
    // Index 0 and numbers above 255 have no entry used here and give white. Red is in the low byte
    // of the result, as in a COLORREF.
    return aci >= 1 && aci <= 255 ? uint32_t(p[aci]) : 0xFFFFFF;
}

// Finds the nearest palette entry by the sum of the squared differences in red, green and blue. c
// has red in its low byte, the order odRgbFromAci() returns.
int odAciFromRgb(uint32_t c) {
    int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    // Black and white are both index 7, drawn in the contrast colour.
    if ((r | g | b) == 0) return 7;
    int best = 7;
    long bestDist = -1;
    for (int i = 1; i <= 255; ++i) {
        uint32_t p = odRgbFromAci(i);
        long dr = long(p & 0xFF) - r, dg = long((p >> 8) & 0xFF) - g, db = long((p >> 16) & 0xFF) - b;
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when two entries are equally near; -1
        // stands for nothing compared yet.
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// The first version that can hold the type, 0 meaning each of them. LwPolyline is among the zeros
// because polyline() writes it in the older form where needed.
int odDxfFirstVersion(OdDbType t) {
    switch (t) {
    case OdDbType::Viewport: return 16;
    case OdDbType::Ellipse:
    case OdDbType::Spline:
    case OdDbType::MText:
    case OdDbType::Leader:
    case OdDbType::Ole2Frame: return 19;
    case OdDbType::Image:
    case OdDbType::Hatch: return 21;
    default: return 0;
    }
}

std::vector<OdDbDatabase::DxfShortfall> OdDbDatabase::dxfShortfalls(int version) const {
    std::vector<DxfShortfall> out;
    // Kinds of entity, wherever they are.
    bool kinds[size_t(OdDbType::AttDef) + 1] = {};
    // Marks a type once however often it occurs. The array ends at AttDef, so that has to remain
    // the last enumerator, or the array must grow with it.
    auto note = [&](const OdDbEntity& e) {
        if (!e.erased && version < odDxfFirstVersion(e.type)) kinds[size_t(e.type)] = true;
    };
    for (const auto& b : blocks)
        for (const auto& e : b.entities) {
            note(e);
            for (const auto& a : e.attribs) note(a);
        }
    for (size_t t = 0; t < sizeof kinds; ++t)
        if (kinds[t]) out.push_back({OdDbType(t), false, odDbTypeName(OdDbType(t)), odDxfFirstVersion(OdDbType(t))});
    // Paper-space layouts holding entities: none before R11, only the
    // active one ("*Paper_Space") before 2000.
    if (version < 23)
        for (const auto& l : layouts) {
            // A layout without a valid block has no entities to lose and is passed over.
            if (l.block < 0 || size_t(l.block) >= blocks.size()) continue;
            const OdDbBlock& b = blocks[size_t(l.block)];
            if (equalNoCase(b.name, "*Model_Space")) continue;
            bool active = equalNoCase(b.name, "*Paper_Space");
            if (active && version >= 16) continue;
            // An empty layout may be lost without harm, so only one with an entity that is not
            // erased stands in the way.
            if (std::none_of(b.entities.begin(), b.entities.end(), [](const OdDbEntity& e) { return !e.erased; }))
                continue;
            // The type is just a filler here; the flag after it tells that this is a layout.
            // Saving as version 13 reports the active layout with 16 as its first version and the
            // others with 23.
            out.push_back({OdDbType::Viewport, true, l.name, active ? 16 : 23});
        }
    return out;
}

std::string OdDbDatabase::dxfShortfallText(const std::vector<DxfShortfall>& shortfalls) {
    // Puts commas between the parts and "and" before the last: "A", "A and B", "A, B and C".
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) s += (i == 0 ? "" : i + 1 == v.size() ? " and " : ", ") + v[i];
        return s;
    };
    std::vector<std::string> kinds, layouts;
    // Sorts the findings into two lists and puts layout names in quotes. The result reads, for
    // example, ELLIPSE and SPLINE entities and the paper-space layout "Plan".
    for (const auto& s : shortfalls) (s.layout ? layouts : kinds).push_back(s.layout ? "\"" + s.name + "\"" : s.name);
    std::vector<std::string> parts;
    if (!kinds.empty()) parts.push_back(join(kinds) + " entities");
    if (!layouts.empty())
        parts.push_back((layouts.size() == 1 ? "the paper-space layout " : "the paper-space layouts ") + join(layouts));
    return join(parts);
}

const OdDbImageDef* OdDbDatabase::findImageDef(const std::string& id) const {
    // An empty id means that the image has no definition, so it must not match one whose id is
    // empty as well. The pointer is into imageDefs and lasts until that list changes.
    if (id.empty()) return nullptr;
    for (const auto& d : imageDefs)
        if (d.id == id) return &d;
    return nullptr;
}

std::string OdDbDatabase::dxfOut(int version, bool thumbnail, int precision) const {
    // Caught before a writer exists, since featuresOf() would accept the unknown number and the
    // header would carry an empty version.
    if (odDxfVersionString(version).empty())
        throw OdError("DXF files of version " + std::to_string(version) + " cannot be written");
    DxfWriter w(*this, version, thumbnail, precision);
    return w.write();
}

void OdDbDatabase::writeFile(const std::string& path, int fileType, int version, bool thumbnail, int precision) const {
    if (fileType != 1) throw OdError("DWG drawings cannot be written by this build; choose a DXF format.");
    if (path.empty()) throw OdError("No file name");
    // A read-only target is refused even where the folder would allow the
    // rename over it (and for a user whom permissions do not stop).
    struct stat st {};
    // Refused if the file has no write bit at all, or if this user may not write it. When stat
    // fails, as for a new file, the check is passed over and the write itself reports what goes
    // wrong.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        throw OdError(path + ": " + std::strerror(EACCES));
    // The whole file is built in memory first, so a drawing that is refused leaves the old file on
    // disk untouched.
    std::string bytes = dxfOut(version, thumbnail, precision);
    morvalen::winapi::AtomicResult r = morvalen::winapi::WriteFileAtomic(path, bytes);
    if (!r.Ok()) throw OdError(path + ": " + r.Text());
}
