/*
 * Implements the drawing database's name lookups and extents, the opening and creating of
 * drawings, and the following of external references. Opening maps the file, passes its bytes to
 * the DXF reader and stores the path in fileName, which loadXrefs and findFile later use to detect
 * loops and to search the drawing's folder. Rows refer to one another by position in their tables,
 * so the order of blocks matters. Extents come from walking a block's entities into a sink that
 * only grows a box. Name matching folds ASCII letters and compares other bytes exactly.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/cadkit_impl.h"

namespace cadkit {

std::string upperAscii(const std::string& s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace cadkit

using cadkit::equalNoCase;

// --- geometry -------------------------------------------------------------

void OdGeExtents3d::add(const OdGePoint3d& p) {
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

void OdGeExtents3d::add(const OdGeExtents3d& e) {
    if (!e.isValid()) return;
    add(e.min);
    add(e.max);
}

// The product applies r first, then this matrix: a shift by 10 times a scaling by 2 takes x = 1 to
// 2 and then to 12.
OdGeMatrix2d OdGeMatrix2d::operator*(const OdGeMatrix2d& r) const {
    return {a * r.a + c * r.b, b * r.a + d * r.b, a * r.c + c * r.d, b * r.c + d * r.d, a * r.e + c * r.f + e,
            b * r.e + d * r.f + f};
}

OdGeMatrix2d OdGeMatrix2d::rotation(double radians) {
    double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
}

// The root of the area factor, one figure for uneven scaling: 2 by 8 gives 4. fabs keeps the root
// real for mirroring matrices, whose determinant is negative.
double OdGeMatrix2d::scale() const { return std::sqrt(std::fabs(a * d - b * c)); }

// --- versions -------------------------------------------------------------

int odVersionFromString(const std::string& v) {
    static const struct {
        const char* text;
        int code;
    } table[] = {{"MC0.0", 0}, {"AC1.2", 1}, {"AC1.40", 2}, {"AC1.50", 3}, {"AC2.10", 4}, {"AC2.21", 5},
                 {"AC2.22", 6}, {"AC1000", 7}, {"AC1015", 23}, {"AC1018", 25}, {"AC1021", 27}, {"AC1024", 29},
                 {"AC1027", 31}, {"AC1032", 33}};
    for (const auto& t : table)
        if (v == t.text) return t.code;
    // Other AC10nn codes map to 7 + nn for 01 to 14: AC1009 gives 16 and AC1014 gives 21. From
    // AC1015 on the codes leave this rule, so each needs a row in the table; anything else gives
    // -1.
    if (v.size() == 6 && v.compare(0, 4, "AC10") == 0 && v[4] >= '0' && v[4] <= '1' && v[5] >= '0' && v[5] <= '9') {
        int n = (v[4] - '0') * 10 + (v[5] - '0');
        if (n >= 1 && n <= 14) return 7 + n;
    }
    return -1;
}

std::string odVersionName(int code) {
    switch (code) {
    case 0:
    case 1: return "AutoCAD 1.2";
    case 2: return "AutoCAD 1.4";
    case 3: return "AutoCAD 1.5";
    case 4:
    case 5:
    case 6:
    case 7: return "AutoCAD 2.0";
    case 8:
    case 9: return "AutoCAD 2.5";
    case 10: return "AutoCAD 2.6";
    case 11: return "AutoCAD R9";
    case 12:
    case 13: return "AutoCAD R10";
    case 14:
    case 15:
    case 16: return "AutoCAD R11/12/LT2";
    case 17:
    case 18:
    case 19: return "AutoCAD R13/LT95";
    case 20: return "AutoCAD R14 (beta)";
    case 21: return "AutoCAD R14/LT97/LT98";
    case 22: return "AutoCAD 2000 (beta)";
    case 23: return "AutoCAD 2000-2002";
    case 24: return "AutoCAD 2004 (beta)";
    case 25: return "AutoCAD 2004-2006";
    case 26: return "AutoCAD 2007 (beta)";
    case 27: return "AutoCAD 2007";
    case 29: return "AutoCAD 2010";
    case 31: return "AutoCAD 2013";
    default: return "AutoCAD";
    }
}

// --- classes --------------------------------------------------------------

const OdRxClass* OdRxClass::of(OdDbType type) {
    // Each type owns the bit of its enum value, so a class is a mask and curve() can join several
    // types in one. The table must keep enum order, as it is indexed by type; the assertion ties
    // its length to AttDef, which has to stay the last type.
    static const OdRxClass classes[] = {
        OdRxClass(1u << 0),  OdRxClass(1u << 1),  OdRxClass(1u << 2),  OdRxClass(1u << 3),  OdRxClass(1u << 4),
        OdRxClass(1u << 5),  OdRxClass(1u << 6),  OdRxClass(1u << 7),  OdRxClass(1u << 8),  OdRxClass(1u << 9),
        OdRxClass(1u << 10), OdRxClass(1u << 11), OdRxClass(1u << 12), OdRxClass(1u << 13), OdRxClass(1u << 14),
        OdRxClass(1u << 15), OdRxClass(1u << 16), OdRxClass(1u << 17), OdRxClass(1u << 18), OdRxClass(1u << 19),
        OdRxClass(1u << 20), OdRxClass(1u << 21)};
    static_assert(sizeof classes / sizeof classes[0] == size_t(OdDbType::AttDef) + 1);
    return &classes[size_t(type)];
}

const OdRxClass* OdRxClass::curve() {
    static const OdRxClass c((1u << unsigned(OdDbType::Line)) | (1u << unsigned(OdDbType::Circle)) |
                             (1u << unsigned(OdDbType::Arc)) | (1u << unsigned(OdDbType::Ellipse)) |
                             (1u << unsigned(OdDbType::LwPolyline)) | (1u << unsigned(OdDbType::Polyline)) |
                             (1u << unsigned(OdDbType::Spline)));
    return &c;
}

// --- database -------------------------------------------------------------

bool OdDbBlock::isLayout() const {
    std::string u = cadkit::upperAscii(name);
    return u == "*MODEL_SPACE" || u.rfind("*PAPER_SPACE", 0) == 0;
}

namespace {

// The row of the first entry named name (case-insensitive) in table, through
// its index; -1 when none.
template <class Row, class Index>
int findIndexed(const std::vector<Row>& table, Index& index, const std::string& name) {
    // Rows added since the last call are indexed first, so appending to the table needs no further
    // step. emplace keeps the earliest row for a repeated name, which gives the first match. The
    // second pass runs only after a hit on a row renamed since: the index is rebuilt from the
    // current names and asked once more.
    for (int pass = 0; pass < 2; ++pass) {
        if (index.indexed > table.size()) {
            index.first.clear();
            index.indexed = 0;
        }
        for (; index.indexed < table.size(); ++index.indexed)
            index.first.emplace(cadkit::upperAscii(table[index.indexed].name), int(index.indexed));
        auto it = index.first.find(cadkit::upperAscii(name));
        if (it == index.first.end()) return -1;
        if (equalNoCase(table[size_t(it->second)].name, name)) return it->second;
        // The row was changed since it was indexed: index the table again.
        index.first.clear();
        index.indexed = 0;
    }
    return -1;
}

}  // namespace

int OdDbDatabase::findLayer(const std::string& name) const { return findIndexed(layers, m_layerIndex, name); }
int OdDbDatabase::findBlock(const std::string& name) const { return findIndexed(blocks, m_blockIndex, name); }
int OdDbDatabase::findLayout(const std::string& name) const {
    for (size_t i = 0; i < layouts.size(); ++i)
        if (equalNoCase(layouts[i].name, name)) return int(i);
    return -1;
}
int OdDbDatabase::findTextStyle(const std::string& name) const {
    for (size_t i = 0; i < textStyles.size(); ++i)
        if (!textStyles[i].isShapeFile && equalNoCase(textStyles[i].name, name)) return int(i);
    return -1;
}
int OdDbDatabase::findLineType(const std::string& name) const {
    for (size_t i = 0; i < lineTypes.size(); ++i)
        if (equalNoCase(lineTypes[i].name, name)) return int(i);
    return -1;
}
int OdDbDatabase::layoutByTab(int tabOrder) const {
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].tabOrder == tabOrder) return int(i);
    return -1;
}
int OdDbDatabase::modelSpace() const { return findBlock("*Model_Space"); }

// Refuses Model, which is also the fallback when the deleted layout was current. Later layouts
// move down one place, so positions obtained earlier are stale; the layout's block and its
// entities stay in blocks.
bool OdDbDatabase::deleteLayout(const std::string& name) {
    int i = findLayout(name);
    if (i < 0 || equalNoCase(name, "Model")) return false;
    if (equalNoCase(currentLayout, name)) currentLayout = "Model";
    layouts.erase(layouts.begin() + i);
    return true;
}

size_t OdDbDatabase::entityCount(int block) const {
    return block >= 0 && size_t(block) < blocks.size() ? blocks[size_t(block)].entities.size() : 0;
}

bool OdDbDatabase::hasRasterImages() const {
    for (const auto& b : blocks)
        for (const auto& e : b.entities)
            if (e.type == OdDbType::Image) return true;
    return false;
}

// push_back may move the rows, so references to layers held across this call can dangle; the
// returned position stays good.
int OdDbDatabase::ensureLayer(const std::string& name) {
    int i = findLayer(name);
    if (i >= 0) return i;
    OdDbLayer l;
    l.name = name;
    layers.push_back(l);
    return int(layers.size()) - 1;
}

namespace {

// Extents of the primitives; a text counts as a box of its height and a
// width of 0.6 heights a character.
class ExtentsSink : public OdGiSink {
public:
    OdGeExtents3d ext;
    void polyline(const std::vector<OdGePoint3d>& pts, bool) override {
        for (const auto& p : pts) ext.add(p);
    }
    void fill(const std::vector<std::vector<OdGePoint3d>>& loops) override {
        for (const auto& l : loops)
            for (const auto& p : l) ext.add(p);
    }
    void text(const OdGiText& t) override {
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // skipped, so a two-byte letter adds one.
        size_t chars = 0;
        for (unsigned char c : t.text)
            if ((c & 0xC0) != 0x80) ++chars;
        double w = 0.6 * double(chars);
        // The box is one unit high in the text's own coordinates. Five characters give w = 3:
        // right-aligned (2) runs from -3 to 0, centred (1 or 4) from -1.5 to 1.5. All four corners
        // go through toWorld, since two would not span a rotated box.
        double x0 = t.hAlign == 1 || t.hAlign == 4 ? -w / 2 : t.hAlign == 2 ? -w : 0;
        double y0 = t.vAlign == 2 ? -0.5 : t.vAlign == 3 ? -1 : 0;
        for (double x : {x0, x0 + w})
            for (double y : {y0, y0 + 1}) ext.add(t.toWorld.apply({x, y, 0}));
    }
    void image(const OdDbEntity&, const OdGePoint3d& o, const OdGePoint3d& u, const OdGePoint3d& v) override {
        ext.add(o);
        ext.add(OdGePoint3d{o.x + u.x, o.y + u.y, 0});
        ext.add(OdGePoint3d{o.x + v.x, o.y + v.y, 0});
        ext.add(OdGePoint3d{o.x + u.x + v.x, o.y + u.y + v.y, 0});
    }
    void face(const std::vector<OdGePoint3d>& pts) override {
        for (const auto& p : pts) ext.add(p);
    }
    void picture(const std::vector<unsigned char>&, const OdGePoint3d& a, const OdGePoint3d& b) override {
        ext.add(a);
        ext.add(b);
    }
    void viewport(const OdDbEntity& vp, const OdGeMatrix2d& m) override {
        // Id 1 is the sheet's own view in DXF, not a window on it, and would add the view's size
        // to the drawn extents.
        if (vp.viewportId == 1) return;
        ext.add(m.apply({vp.points[0].x - vp.width / 2, vp.points[0].y - vp.height / 2, 0}));
        ext.add(m.apply({vp.points[0].x + vp.width / 2, vp.points[0].y + vp.height / 2, 0}));
    }
    double deviation() const override { return 0; }
    bool wantsDashes() const override { return false; }
};

}  // namespace

OdGeExtents3d OdDbDatabase::blockExtents(int block) const {
    ExtentsSink s;
    odWalkBlock(*this, block, OdGeMatrix2d{}, s);
    return s.ext;
}

void OdDbDatabase::zoomExtents(OdDbViewport& vp) const {
    OdGeExtents3d e = blockExtents(modelSpace());
    if (!e.isValid()) {
        vp.centre = {0, 0, 0};
        vp.width = vp.height = 1;
        vp.target = {0, 0, 0};
        return;
    }
    vp.centre = {(e.min.x + e.max.x) / 2, (e.min.y + e.max.y) / 2, 0};
    vp.target = {0, 0, 0};
    // The floor keeps the size above zero when the extents are flat, as with a lone vertical line
    // whose width is 0.
    vp.width = std::max(e.max.x - e.min.x, 1e-9);
    vp.height = std::max(e.max.y - e.min.y, 1e-9);
}

// --- host services ----------------------------------------------------------

namespace {

// Read-only view of a file's bytes that lasts as long as the object; failures are thrown as
// OdError. It owns a raw descriptor and mapping, so it must not be copied.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw OdError("Can't open file: " + path);
        struct stat st {};
        if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) throw OdError("Can't open file: " + path);
        if (st.st_size >= (off_t(1) << 31)) throw OdError("Files of 2 GiB or more cannot be read");
        m_size = size_t(st.st_size);
        // mmap rejects a length of 0, so an empty file stays unmapped and data() hands out an
        // empty string instead of null.
        if (m_size) {
            void* p = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
            if (p == MAP_FAILED) throw OdError("Can't read file: " + path);
            m_data = static_cast<const unsigned char*>(p);
        }
    }
    ~MappedFile() {
        if (m_data) munmap(const_cast<unsigned char*>(m_data), m_size);
        if (m_fd >= 0) ::close(m_fd);
    }
    const unsigned char* data() const { return m_data ? m_data : reinterpret_cast<const unsigned char*>(""); }
    size_t size() const { return m_size; }

private:
    int m_fd = -1;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// The mapping ends when this returns, so the database must not keep pointers into the file's
// bytes. The meter is owned here and may be null, meaning no progress is shown.
OdDbDatabasePtr readPath(OdDbHostAppServices* services, const std::string& path, bool strict) {
    MappedFile f(path);
    std::unique_ptr<OdDbHostAppProgressMeter> meter(services->newProgressMeter());
    if (meter) meter->start("Loading " + path);
    OdDbDatabasePtr db = odReadDxf(f.data(), f.size(), strict, services, meter.get());
    db->fileName = path;
    return db;
}

bool isFile(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

OdDbDatabasePtr OdDbHostAppServices::readFile(const std::string& path) { return readPath(this, path, true); }

OdDbDatabasePtr OdDbHostAppServices::recoverFile(const std::string& path) { return readPath(this, path, false); }

OdDbDatabasePtr OdDbHostAppServices::createDatabase(bool metric) {
    auto db = std::make_shared<OdDbDatabase>();
    db->measurementMetric = metric;
    // 33 and AC1032 are the same version in odVersionFromString and have to change together.
    db->version = 33;
    db->header["$ACADVER"] = "AC1032";
    db->header["$MEASUREMENT"] = metric ? "1" : "0";
    db->ensureLayer("0");
    OdDbTextStyle st;
    st.name = "Standard";
    st.fontFile = "txt";
    db->textStyles.push_back(st);
    OdDbBlock m, p;
    m.name = "*Model_Space";
    p.name = "*Paper_Space";
    // Model space must go in first, because the layouts below refer to blocks 0 and 1 by position.
    db->blocks.push_back(m);
    db->blocks.push_back(p);
    OdDbLayout lm, lp;
    lm.name = "Model";
    lm.block = 0;
    lp.name = "Layout1";
    lp.tabOrder = 1;
    lp.block = 1;
    lp.plotPaperUnits = metric ? 1 : 0;
    lp.limMax = metric ? OdGePoint3d{420, 297, 0} : OdGePoint3d{12, 9, 0};
    db->layouts.push_back(lm);
    db->layouts.push_back(lp);
    OdDbViewport vp;
    vp.name = "*ACTIVE";
    db->zoomExtents(vp);
    db->viewports.push_back(vp);
    return db;
}

namespace {

constexpr int kMaxXrefDepth = 8;

// Loads the drawings db refers to, then theirs, depth first. chain holds the resolved paths from
// the outermost drawing down to db; following a path already on it would loop, so A to B to A
// stops at the second A. Paths are popped afterwards, so two separate branches may both load the
// same drawing.
void loadXrefsOf(OdDbHostAppServices& services, OdDbDatabase& db, std::vector<std::string>& chain) {
    // A named outermost drawing takes one place, so at most eight levels load below it: with nine
    // paths on the chain, the deepest drawing's own references are left out.
    if (chain.size() > size_t(kMaxXrefDepth)) return;
    for (size_t i = 0; i < db.blocks.size(); ++i) {
        const OdDbBlock& b = db.blocks[i];
        if (!(b.flags & 4) || b.xrefPath.empty()) continue;
        std::string path = services.findFile(b.xrefPath, &db, kXRefDrawing);
        if (path.empty()) continue;
        // realpath resolves links and dot segments, so one file reached by two spellings gives one
        // key. Its result is allocated with malloc and freed below; when it fails, the path as
        // found serves as the key.
        char* real = ::realpath(path.c_str(), nullptr);
        std::string key = real ? real : path;
        std::free(real);
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) continue;
        try {
            OdDbDatabasePtr x = services.recoverFile(path);
            chain.push_back(key);
            loadXrefsOf(services, *x, chain);
            chain.pop_back();
            // Keyed by the block's position, so blocks must keep their order once references are
            // loaded.
            db.xrefs[int(i)] = x;
        } catch (const OdError&) {
            // An unreadable reference draws nothing.
        }
    }
}

}  // namespace

void OdDbHostAppServices::loadXrefs(OdDbDatabase& db) {
    std::vector<std::string> chain;
    if (!db.fileName.empty()) {
        char* real = ::realpath(db.fileName.c_str(), nullptr);
        chain.push_back(real ? real : db.fileName);
        std::free(real);
    }
    loadXrefsOf(*this, db, chain);
}

// Tries the name as given, then the bare file name in the drawing's own folder. For a drawing
// /plans/a.dxf and the name C:\img\Logo.png that means /plans/Logo.png, then /plans/LOGO.PNG; the
// second spelling matters where file names are case-sensitive. An empty result means not found.
std::string OdDbHostAppServices::findFile(const std::string& fileName, const OdDbDatabase* db, OdFindFileHint hint) {
    if (fileName.empty()) return {};
    if (isFile(fileName)) return fileName;
    if (db && !db->fileName.empty()) {
        std::string dir = db->fileName;
        size_t s = dir.find_last_of('/');
        dir = s == std::string::npos ? std::string() : dir.substr(0, s + 1);
        std::string name = fileName;
        size_t t = name.find_last_of("/\\");
        if (t != std::string::npos) name = name.substr(t + 1);
        // A font name without a dot replaces both tries: txt becomes txt.shx and TXT.SHX.
        std::vector<std::string> tries{name, cadkit::upperAscii(name)};
        // A shape font named without its extension.
        if ((hint == kFontFile || hint == kCompiledShapeFile) && name.find('.') == std::string::npos)
            tries = {name + ".shx", cadkit::upperAscii(name) + ".SHX"};
        for (const auto& n : tries)
            if (!dir.empty() && isFile(dir + n)) return dir + n;
    }
    return {};
}

// --- lifetime ---------------------------------------------------------------

namespace {
// A flag, not a count: one odUninitialize undoes any number of odInitialize calls.
bool g_initialized = false;
}

void odInitialize() { g_initialized = true; }
void odUninitialize() { g_initialized = false; }
bool odIsInitialized() { return g_initialized; }
