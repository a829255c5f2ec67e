/*
 * Walks, appends and erases entities in the drawing database of a CTDwg, and walks and extends its
 * layer table. An entity cursor is an id of block and index plus a layout position. First and Next
 * only choose a starting place for Seek, which does the search, and the text and raster cursors
 * put their own rules on top. Writers fill an OdDbEntity, pass it to Append, which stores it in
 * model space and makes it current, and then call Grow with its box. Erasing only sets a flag, so
 * the indexes of other entities stay valid and Seek passes over the erased ones.
 */
#include "cadexchange/ddentity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/gdi/emf.h"
#include "raster/traster.h"

namespace {

// Windows colour value (0x00BBGGRR) to the database's true colour (0x00RRGGBB).
int32_t trueColorOf(COLORREF c) {
    // Swaps red and blue: RGB(255, 0, 0), which is 0x0000FF, becomes 0xFF0000.
    return int32_t(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

COLORREF colorrefOf(int32_t rgb) {
    return COLORREF(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// Counts characters, not bytes, by leaving out UTF-8 continuation bytes (10xxxxxx). A two-byte
// letter such as "é" counts once.
size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// --- cursor -----------------------------------------------------------------------

CDDEntity::CDDEntity(CTDwg* host, const OdRxClass* filter) : m_pHost(host) {
    // During construction this reaches CDDEntity::First, not an override, so derived cursors make
    // their own first step.
    if (host) First(filter);
}

// The id is checked against the database on each call. The pointer leads into the block's entity
// vector, so do not keep it across an append to that block.
OdDbEntity* CDDEntity::GetEntity() const {
    OdDbDatabase* db = Database();
    if (!db || m_id.kind != OdDbObjectId::kEntity || m_id.block < 0 || size_t(m_id.block) >= db->blocks.size())
        return nullptr;
    auto& ents = db->blocks[size_t(m_id.block)].entities;
    return m_id.index >= 0 && size_t(m_id.index) < ents.size() ? &ents[size_t(m_id.index)] : nullptr;
}

int CDDEntity::LayoutBlock(int position) const {
    OdDbDatabase* db = Database();
    if (!db) return -1;
    int l = db->layoutByTab(position);
    return l >= 0 ? db->layouts[size_t(l)].block : -1;
}

// Searches the start position from index after + 1, then the later layouts from their first
// entity. Block -1 takes the start layout's own block. Continuing after index 4 begins at index 5
// of the same block.
BOOL CDDEntity::Seek(int position, int block, int after, const OdRxClass* filter) {
    // Cleared first, so a search without a hit leaves nothing current. Next's block and index came
    // in by value and survive this.
    m_id = {};
    OdDbDatabase* db = Database();
    if (!db) return FALSE;
    int layouts = m_pHost->GetLayoutCount();
    for (int p = position; p < layouts; ++p) {
        int b = p == position && block >= 0 ? block : LayoutBlock(p);
        int from = p == position ? after + 1 : 0;
        // A layout without a usable block is passed over and does not end the walk.
        if (b < 0 || size_t(b) >= db->blocks.size()) continue;
        const auto& ents = db->blocks[size_t(b)].entities;
        for (size_t i = size_t(std::max(from, 0)); i < ents.size(); ++i) {
            if (ents[i].erased) continue;
            if (filter && !filter->isAncestorOf(ents[i].type)) continue;
            m_id = {OdDbObjectId::kEntity, b, int(i)};
            m_nLayout = p;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CDDEntity::First(const OdRxClass* filter) {
    m_nLayout = 0;
    return Seek(0, -1, -1, filter);
}

BOOL CDDEntity::Next(const OdRxClass* filter) {
    // A finished walk stays finished until First is called, because a null id gives no place to go
    // on from.
    if (m_id.isNull()) return FALSE;
    return Seek(m_nLayout, m_id.block, m_id.index, filter);
}

BOOL CDDEntity::EraseAndNext(const OdRxClass* filter) {
    OdDbEntity* e = GetEntity();
    if (!e) return FALSE;
    // The entity keeps its slot, so m_id still marks the place from which Next continues. Next is
    // virtual, so a derived cursor goes on by its own rules.
    e->erased = true;
    return Next(filter);
}

// --- writers -------------------------------------------------------------------------

OdDbEntity& CDDEntity::Append(OdDbEntity entity, const OdDbObjectId& layer, COLORREF color,
                              const OdDbObjectId& lineType) {
    // Both checks throw before anything is stored. They also cover a null host, for which
    // Database() is null.
    OdDbDatabase* db = Database();
    if (!db) throw OdError("Invalid Drawing");
    int ms = db->modelSpace();
    if (ms < 0) throw OdError("Invalid Drawing");
    // A null id or one out of range is ignored, and the entity keeps its default layer. The line
    // type below is treated the same way.
    if (layer.kind == OdDbObjectId::kLayer && layer.index >= 0 && size_t(layer.index) < db->layers.size())
        entity.layer = layer.index;
    // The true colour and the colour index are set together, so both describe the same colour.
    if (color != COLORREF(-1)) {
        entity.trueColor = trueColorOf(color);
        entity.color = odAciFromRgb(color);
    }
    if (lineType.kind == OdDbObjectId::kLineType && lineType.index >= 0 &&
        size_t(lineType.index) < db->lineTypes.size())
        entity.lineType = db->lineTypes[size_t(lineType.index)].name;
    auto& ents = db->blocks[size_t(ms)].entities;
    // This may move the block's entities in memory, so references and pointers taken earlier,
    // including the one Append returned before, can become invalid.
    ents.push_back(std::move(entity));
    m_id = {OdDbObjectId::kEntity, ms, int(ents.size()) - 1};
    // Model space has layout position 0. A later Next goes on from the new entity into the layouts
    // after it.
    m_nLayout = 0;
    return ents.back();
}

// Uses m_pHost unchecked. Writers call it after Append, which has thrown by then if there is no
// host.
void CDDEntity::Grow(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
    C3DRect box{{minX, minY, minZ}, {maxX, maxY, maxZ}};
    m_pHost->AddToExtents(box, TRUE);
}

CDDArc::CDDArc(CTDwg* host, double cx, double cy, double cz, double start, double end, double radius,
               const OdDbObjectId& layer, COLORREF color, const OdDbObjectId& lineType)
    : CDDEntity(host) {
    OdDbEntity e;
    e.type = OdDbType::Arc;
    e.points = {{cx, cy, cz}};
    e.radius = radius;
    // The entity holds degrees, while the box computation below goes on with the radians passed
    // in.
    e.start = start * 180.0 / M_PI;
    e.end = end * 180.0 / M_PI;
    Append(std::move(e), layer, color, lineType);
    // The true box: both ends and every axis extreme the sweep passes.
    double sweep = std::fmod(end - start, 2 * M_PI);
    // The arc runs counterclockwise, so an end at or before the start wraps round: from 3π/2 to
    // π/2 gives -π, hence π. Equal angles give a full circle.
    if (sweep <= 0) sweep += 2 * M_PI;
    double x0 = cx + radius * std::cos(start), y0 = cy + radius * std::sin(start);
    double x1 = cx + radius * std::cos(end), y1 = cy + radius * std::sin(end);
    double lx = std::min(x0, x1), hx = std::max(x0, x1), ly = std::min(y0, y1), hy = std::max(y0, y1);
    for (int k = 0; k < 4; ++k) {
        double a = k * M_PI / 2;
        // d is the turn from the start to the axis direction, brought into 0 to 2π. For the arc
        // from 3π/2 to π/2, direction 0 has d = π/2 and counts, while direction π has d = 3π/2,
        // beyond the sweep of π, and is left out.
        double d = std::fmod(a - start, 2 * M_PI);
        if (d < 0) d += 2 * M_PI;
        if (d > sweep) continue;
        double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
    }
    // The axis points come out of cos and sin with rounding: snapped.
    auto snap = [&](double v, double c) {
        // cos(π/2) comes out as about 6e-17 instead of 0. Values this close to the centre or to
        // one radius from it take the exact number. The tolerance grows with the radius once that
        // exceeds 1.
        for (double t : {c - radius, c, c + radius})
            if (std::fabs(v - t) < 1e-12 * std::max(1.0, std::fabs(radius))) return t;
        return v;
    };
    Grow(snap(lx, cx), snap(ly, cy), 0, snap(hx, cx), snap(hy, cy), 0);
}

CDDCircle::CDDCircle(CTDwg* host, double cx, double cy, double cz, double radius, const OdDbObjectId& layer,
                     COLORREF color, const OdDbObjectId& lineType)
    : CDDEntity(host) {
    OdDbEntity e;
    e.type = OdDbType::Circle;
    e.points = {{cx, cy, cz}};
    e.radius = radius;
    Append(std::move(e), layer, color, lineType);
    Grow(cx - radius, cy - radius, 0, cx + radius, cy + radius, 0);
}

CDDLine::CDDLine(CTDwg* host, double x1, double y1, double z1, double x2, double y2, double z2,
                 const OdDbObjectId& layer, COLORREF color, const OdDbObjectId& lineType)
    : CDDEntity(host) {
    OdDbEntity e;
    e.type = OdDbType::Line;
    e.points = {{x1, y1, z1}, {x2, y2, z2}};
    Append(std::move(e), layer, color, lineType);
    // The end points may come in either order, so each axis is sorted for the box.
    Grow(std::min(x1, x2), std::min(y1, y2), std::min(z1, z2), std::max(x1, x2), std::max(y1, y2), std::max(z1, z2));
}

CDDPLine::CDDPLine(CTDwg* host, const CArray<C3DPoint, const C3DPoint&>& vertices, BOOL closed,
                   const OdDbObjectId& layer, COLORREF color, double width, const OdDbObjectId& lineType)
    : CDDEntity(host) {
    OdDbEntity e;
    e.type = OdDbType::LwPolyline;
    double lx = 0, ly = 0, hx = 0, hy = 0;
    for (INT_PTR i = 0; i < vertices.GetSize(); ++i) {
        const C3DPoint& v = vertices[i];
        e.points.push_back({v.x, v.y, 0});
        // Each vertex adds one point and one bulge, which keeps the two lists parallel. The z of a
        // vertex is its bulge, so the stored point gets z 0.
        e.bulges.push_back(v.z);
        // The first vertex seeds the box. Starting from the zeros above would pull the origin into
        // every polyline's box.
        if (i == 0) lx = hx = v.x, ly = hy = v.y;
        lx = std::min(lx, v.x), hx = std::max(hx, v.x), ly = std::min(ly, v.y), hy = std::max(hy, v.y);
    }
    e.width = width;
    e.flags = closed ? 1 : 0;
    Append(std::move(e), layer, color, lineType);
    Grow(lx, ly, 0, hx, hy, 0);
}

// --- texts ----------------------------------------------------------------------------

CDDText::CDDText(CTDwg* host) : CDDEntity(host) {
    if (host) CDDEntity::First(OdRxClass::of(OdDbType::Text));
}

CDDText::CDDText(CTDwg* host, double x, double y, double z, const CString& text, double height, const CString& face,
                 double rotation, int weight, BOOL italic, const OdDbObjectId& layer, COLORREF color)
    : CDDEntity(host) {
    OdDbDatabase* db = Database();
    if (!db) throw OdError("Invalid Drawing");
    CString styleName;
    // Arial with weight 700 and italic gives "Arial_B_I", and weight 400 adds no "_B".
    styleName.Format("%s%s%s", face.GetString(), weight >= 401 ? "_B" : "", italic ? "_I" : "");
    bool found = false;
    // A style is reused by name alone. Shape file entries do not count, even under the same name.
    for (const auto& s : db->textStyles)
        if (!s.isShapeFile && s.name == styleName.GetString()) found = true;
    if (!found) {
        OdDbTextStyle st;
        st.name = styleName.GetString();
        // Height 0 means the style fixes no height, so each text carries its own and one style
        // serves all sizes.
        st.height = 0;
        st.widthFactor = 1;
        st.priorSize = 0.2;
        st.oblique = 0;
        st.fontFile = std::string(face.GetString()) + ".TTF";
        st.faceName = face.GetString();
        st.bold = weight > 400;
        st.italic = italic != FALSE;
        st.charset = 0;
        st.pitchAndFamily = 34;
        db->textStyles.push_back(st);
    }
    OdDbEntity e;
    e.type = OdDbType::Text;
    // The insertion point and the alignment point are the same.
    e.points = {{x, y, z}, {x, y, z}};
    e.height = height;
    e.widthFactor = 1;
    e.text = text.GetString();
    e.hAlign = 0;
    e.vAlign = 1;  // bottom
    e.rotation = rotation * 180.0 / M_PI;
    e.style = styleName.GetString();
    // Counted before the entity is moved into Append, after which e.text can no longer be relied
    // on.
    size_t chars = characters(e.text);
    Append(std::move(e), layer, color, OdDbObjectId{});
    // The width is an estimate of 0.8 of the height per character: 10 characters of height 2.5
    // give 20 units.
    Grow(x, y, 0, x + double(chars) * height * 0.8, y + height, 0);
}

// Walks all single-line texts first, then, if asked for, the multiline ones. m_bMTextPhase records
// the second walk and is not reset here. The filter argument is ignored.
BOOL CDDText::Next(const OdRxClass*) {
    if (m_bMTextPhase) return CDDEntity::Next(OdRxClass::of(OdDbType::MText));
    if (CDDEntity::Next(OdRxClass::of(OdDbType::Text))) return TRUE;
    if (!m_bIncludeMText) return FALSE;
    m_bMTextPhase = TRUE;
    // Starts again at the first layout, since multiline texts may lie before the last single-line
    // text.
    return CDDEntity::First(OdRxClass::of(OdDbType::MText));
}

BOOL CDDText::EraseAndNext(const OdRxClass*) {
    OdDbEntity* e = GetEntity();
    if (!e) return FALSE;
    e->erased = true;
    // Goes through this class's Next, so erasing the last single-line text can lead on to the
    // multiline ones.
    return Next(nullptr);
}

// --- raster images -----------------------------------------------------------------------

CDDRaster::CDDRaster(CTDwg* host) : CDDEntity(host) {
    if (host) First(nullptr);
}

// Takes the result of a move and steps on until the image has a definition or a file name of its
// own. It calls the base Next because the override would come back here.
BOOL CDDRaster::SkipUndefined(BOOL found) {
    OdDbDatabase* db = Database();
    while (found) {
        OdDbEntity* e = GetEntity();
        if (e && (db->findImageDef(e->imageDef) || !e->imageFile.empty())) return TRUE;
        found = CDDEntity::Next(OdRxClass::of(OdDbType::Image));
    }
    return FALSE;
}

BOOL CDDRaster::First(const OdRxClass*) { return SkipUndefined(CDDEntity::First(OdRxClass::of(OdDbType::Image))); }

BOOL CDDRaster::Next(const OdRxClass*) { return SkipUndefined(CDDEntity::Next(OdRxClass::of(OdDbType::Image))); }

CString CDDRaster::SourcePath(const CString& drawing, const CString& raster) {
    namespace fs = std::filesystem;
    if (drawing.IsEmpty()) return raster;
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(drawing.GetString()), ec).parent_path();
    fs::path file = fs::absolute(fs::path(raster.GetString()), ec);
    if (ec) return raster;
    // Works on the path text alone, so the raster need not exist.
    fs::path rel = file.lexically_normal().lexically_relative(folder.lexically_normal());
    // With the drawing in /jobs/a, /jobs/a/img/x.png becomes "./img/x.png", while /jobs/b/x.png
    // would need ".." and stays as given. The result is empty when no relative path exists, as
    // between two drives.
    if (rel.empty() || *rel.begin() == "..") return raster;
    return CString(("./" + rel.generic_string()).c_str());
}

CDDRaster::CDDRaster(CTDwg* host, const CString& path, double x, double y, double z, double scale,
                     const OdDbObjectId& layer, COLORREF color)
    : CDDEntity(host) {
    OdDbDatabase* db = Database();
    if (!db) throw OdError("Invalid Drawing");
    // Size and resolution of the file; 0 when it cannot be read.
    int w = 0, h = 0, dpi = 0;
    // A failure here does not stop the insertion: the definition and the entity are still made,
    // with the sizes known so far.
    try {
        CTRaster r(path, nullptr, 0, 0, FALSE);
        if (r.IsLoaded()) {
            CSize s = r.GetSize();
            w = s.cx;
            h = s.cy;
            dpi = r.GetDpi();
        }
    } catch (...) {
    }
    std::string full = path.GetString();
    std::string title = std::filesystem::path(full).stem().string();
    OdDbImageDef def;
    // The number comes from the count of definitions, so the id may already be taken. "+" is added
    // until it is free: "def3", then "def3+".
    def.id = "def" + std::to_string(db->imageDefs.size() + 1);
    while (db->findImageDef(def.id)) def.id += "+";
    def.name = title;
    def.file = SourcePath(m_pHost->GetFileName(), path).GetString();
    def.widthPixels = w;
    def.heightPixels = h;
    if (dpi > 0) def.pixelWidthMM = def.pixelHeightMM = 25.4 / dpi;
    db->imageDefs.push_back(def);
    // Drawing units per pixel: 254 dpi and scale 2 give 0.1 * 2 = 0.2, so 1000 pixels span 200
    // units. Without a resolution the image has no extent.
    double pixel = dpi > 0 ? 25.4 / dpi * scale : 0;
    OdDbEntity e;
    e.type = OdDbType::Image;
    // The u and v vectors are one pixel long, the pixel counts in scaleX/Y.
    e.points = {{x, y, z}, {pixel, 0, 0}, {0, pixel, 0}};
    e.scaleX = w;
    e.scaleY = h;
    e.imageDef = def.id;
    e.imageFile = def.file;
    Append(std::move(e), layer, color, OdDbObjectId{});
    // Reads the current entity, so it has to come after Append.
    C3DPoint o = GetOrientation();
    Grow(x, y, 0, x + o.x, y + o.y, 0);
}

// Each side is the length of the one-pixel vector times the pixel count. Taking the length keeps
// the sides right for rotated images too.
C3DPoint CDDRaster::GetOrientation() const {
    const OdDbEntity* e = GetEntity();
    if (!e || e->points.size() < 3) return {};
    return {std::hypot(e->points[1].x, e->points[1].y) * e->scaleX, std::hypot(e->points[2].x, e->points[2].y) * e->scaleY,
            0};
}

// --- pictures ----------------------------------------------------------------------------------

CDDWmf::CDDWmf(CTDwg* host, const C3DPoint& ul, const C3DPoint& ur, const C3DPoint& lr, const C3DPoint& ll,
               HENHMETAFILE emf, const OdDbObjectId& layer)
    : CDDEntity(host) {
    // Unlike the writers that throw without a database, this one returns quietly, so callers must
    // check whether an entity is current.
    if (!Database() || !emf) return;
    // The metafile's bytes (a copy; the handle stays the caller's).
    UINT size = ::GetEnhMetaFileBits(emf, 0, nullptr);
    // The smallest enhanced metafile header has 88 bytes, so the read of the frame below stays
    // within the buffer.
    if (size < 88) return;
    std::vector<unsigned char> bytes(size);
    if (::GetEnhMetaFileBits(emf, size, bytes.data()) != size) return;
    // The extent for the content aspect: the header's frame in HIMETRIC.
    int32_t frame[4];
    // The frame follows the record type, the size and the 16-byte bounds, hence offset 24. Its
    // unit is 0.01 mm, so a width of 10000 is 100 mm.
    std::memcpy(frame, bytes.data() + 24, sizeof frame);
    int w = frame[2] - frame[0], h = frame[3] - frame[1];
    // An empty or reversed frame has no aspect to offer, so a square of 10 mm stands in.
    if (w <= 0 || h <= 0) w = h = 1000;
    std::vector<unsigned char> ole = odOleMakePicture(bytes, w, h);
    if (ole.empty()) return;
    OdDbEntity e;
    e.type = OdDbType::Ole2Frame;
    // The frame of the upper-left and the lower-right corner.
    e.points = {{ul.x, ul.y, ul.z}, {lr.x, lr.y, lr.z}};
    e.data = std::move(ole);
    e.flags = 2;  // output quality high
    Append(std::move(e), layer, COLORREF(-1), OdDbObjectId{});
    // The corners may be rotated or mirrored, so no single one is sure to hold the minimum.
    double xs[4] = {ul.x, ur.x, lr.x, ll.x}, ys[4] = {ul.y, ur.y, lr.y, ll.y}, zs[4] = {ul.z, ur.z, lr.z, ll.z};
    Grow(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::min_element(zs, zs + 4),
         *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4), *std::max_element(zs, zs + 4));
}

// --- layers ------------------------------------------------------------------------------------------

CDDLayer::CDDLayer(CTDwg* host, const CString& name) : m_pHost(host) { Seek(name); }

CDDLayer::CDDLayer(CTDwg* host, const CString& name, COLORREF color) : m_pHost(host) {
    // An existing layer is only made current and keeps its own colour. Without a database nothing
    // becomes current.
    if (Seek(name) || !host || !host->database()) return;
    OdDbDatabase* db = host->database();
    OdDbLayer l;
    l.name = name.GetString();
    l.trueColor = trueColorOf(color);
    l.color = odAciFromRgb(color);
    db->layers.push_back(l);
    m_id = {OdDbObjectId::kLayer, -1, int(db->layers.size()) - 1};
}

// Checks the id against the table on each call. The pointer holds only until the layer table
// grows.
const OdDbLayer* CDDLayer::Current() const {
    OdDbDatabase* db = m_pHost ? m_pHost->database() : nullptr;
    if (!db || m_id.kind != OdDbObjectId::kLayer || m_id.index < 0 || size_t(m_id.index) >= db->layers.size())
        return nullptr;
    return &db->layers[size_t(m_id.index)];
}

BOOL CDDLayer::Seek(const CString& name) {
    m_id = {};
    OdDbDatabase* db = m_pHost ? m_pHost->database() : nullptr;
    if (!db) return FALSE;
    for (size_t i = 0; i < db->layers.size(); ++i)
        if (name.IsEmpty() || db->layers[i].name == name.GetString()) {
            m_id = {OdDbObjectId::kLayer, -1, int(i)};
            return TRUE;
        }
    return FALSE;
}

BOOL CDDLayer::Next() {
    OdDbDatabase* db = m_pHost ? m_pHost->database() : nullptr;
    // Also covers a missing host or database, so db can be used below without a test of its own.
    if (!Current()) return FALSE;
    int next = m_id.index + 1;
    if (size_t(next) >= db->layers.size()) {
        m_id = {};
        return FALSE;
    }
    m_id.index = next;
    return TRUE;
}

CString CDDLayer::GetName() const {
    const OdDbLayer* l = Current();
    return l ? CString(l->name.c_str()) : CString();
}

COLORREF CDDLayer::GetColor() const {
    const OdDbLayer* l = Current();
    if (!l) return 0xFF0000;
    // A true colour wins over the index, and a negative value means there is none.
    if (l->trueColor >= 0) return colorrefOf(l->trueColor);
    // Index 7 and those outside 1 to 255, such as 0 and 256, have no fixed colour here and follow
    // the background.
    if (l->color == 7 || l->color < 1 || l->color > 255)
        return m_pHost->IsWhiteBackground() ? RGB(0, 0, 0) : RGB(255, 255, 255);
    return COLORREF(odRgbFromAci(l->color));
}

BOOL CDDLayer::IsVisible() const {
    const OdDbLayer* l = Current();
    return l && !l->off && !l->frozen;
}

void CDDLayer::SetVisible(BOOL on) {
    OdDbDatabase* db = m_pHost ? m_pHost->database() : nullptr;
    // Current() returns null without a host, a database or a valid index, so the access below
    // relies on this test.
    if (!Current()) return;
    OdDbLayer& l = db->layers[size_t(m_id.index)];
    // IsVisible needs both flags clear, so switching a layer on also thaws it, and switching it
    // off freezes it as well.
    l.off = !on;
    l.frozen = !on;
}

BOOL CDDLayer::IsPlottable() const {
    const OdDbLayer* l = Current();
    return l && l->plottable;
}
