// The drawing database over the CAD library's records: objects by id, open
// states, reading, saving, wblock and insert.
#include "platform/acadhost/acdb.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "platform/acadhost/acadhost_impl.h"
#include "platform/acadhost/acraster.h"
#include "platform/cadkit/cadkit.h"

namespace {

// Keeps a drawing as objects in the m_objects list of its database; an id is the database plus an
// index into that list. load turns image definitions, raster variables and layout entities of a
// CAD record set into objects and leaves the rest in m_od, and toOd joins both again for saving.
// openObject hands objects out for reading or writing, and close ends that state. wblock and
// insert copy entities between databases through cloneEntity and copyDef. The set of live
// databases lets ids and ads names be tested before their pointer is followed.
std::set<const AcDbDatabase*>& liveDatabases() {
    static std::set<const AcDbDatabase*> live;
    return live;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool endsWithCaseless(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && upper(s.substr(s.size() - tail.size())) == upper(tail);
}

OdGePoint3d od(const AcGePoint3d& p) { return {p.x, p.y, p.z}; }
AcGePoint3d ac(const OdGePoint3d& p) { return {p.x, p.y, p.z}; }

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// --- geometry ----------------------------------------------------------------

AcGeMatrix3d AcGeMatrix3d::operator*(const AcGeMatrix3d& r) const {
    // Points are column vectors, so in a * b the right-hand matrix acts first: translation(v) *
    // scaling(2, c) scales and then moves.
    AcGeMatrix3d m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += entry[i][k] * r.entry[k][j];
            m.entry[i][j] = s;
        }
    return m;
}

bool AcGeMatrix3d::isSingular() const {
    // Only the upper-left 3 x 3 part counts, as the translation column cannot make a transform
    // singular. The limit rejects little more than zero: a uniform scale of 1e-50 has determinant
    // 1e-150 and still inverts.
    const auto& e = entry;
    double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                 e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    return std::fabs(det) < 1e-300 || !std::isfinite(det);
}

AcGeMatrix3d AcGeMatrix3d::inverse() const {
    // A singular matrix gives the default one that translation also starts from, with no error, so
    // callers who care must ask isSingular first.
    if (isSingular()) return {};
    const auto& e = entry;
    double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                 e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    AcGeMatrix3d m;
    m.entry[0][0] = (e[1][1] * e[2][2] - e[1][2] * e[2][1]) / det;
    m.entry[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) / det;
    m.entry[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) / det;
    m.entry[1][0] = (e[1][2] * e[2][0] - e[1][0] * e[2][2]) / det;
    m.entry[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) / det;
    m.entry[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) / det;
    m.entry[2][0] = (e[1][0] * e[2][1] - e[1][1] * e[2][0]) / det;
    m.entry[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) / det;
    m.entry[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) / det;
    // The translation goes back through the inverted 3 x 3 part, which must be complete by now. A
    // scale of 2 with a shift of 10 gives 0.5 and -5, so 3 maps to 16 and back to 3.
    for (int i = 0; i < 3; ++i)
        m.entry[i][3] = -(m.entry[i][0] * e[0][3] + m.entry[i][1] * e[1][3] + m.entry[i][2] * e[2][3]);
    return m;
}

// The axes become the first three columns and the origin the fourth, so (1, 0, 0) maps to o + x.
// The axes are used as given: their length becomes the scale, and skewed axes skew.
AcGeMatrix3d& AcGeMatrix3d::setCoordSystem(const AcGePoint3d& o, const AcGeVector3d& x, const AcGeVector3d& y,
                                           const AcGeVector3d& z) {
    *this = AcGeMatrix3d();
    const double cols[4][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {o.x, o.y, o.z}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) entry[r][c] = cols[c][r];
    return *this;
}

AcGeMatrix3d AcGeMatrix3d::translation(const AcGeVector3d& v) {
    AcGeMatrix3d m;
    m.entry[0][3] = v.x;
    m.entry[1][3] = v.y;
    m.entry[2][3] = v.z;
    return m;
}

AcGeMatrix3d AcGeMatrix3d::scaling(double s, const AcGePoint3d& c) {
    AcGeMatrix3d m;
    for (int i = 0; i < 3; ++i) m.entry[i][i] = s;
    // The shift holds c in place: with s = 2 and c.x = 10 it is -10, so 10 maps to 20 - 10 = 10
    // and 12 to 14.
    m.entry[0][3] = c.x * (1 - s);
    m.entry[1][3] = c.y * (1 - s);
    m.entry[2][3] = c.z * (1 - s);
    return m;
}

AcGePoint3d AcGeMatrix3d::apply(const AcGePoint3d& p) const {
    return {entry[0][0] * p.x + entry[0][1] * p.y + entry[0][2] * p.z + entry[0][3],
            entry[1][0] * p.x + entry[1][1] * p.y + entry[1][2] * p.z + entry[1][3],
            entry[2][0] * p.x + entry[2][1] * p.y + entry[2][2] * p.z + entry[2][3]};
}

// Directions ignore the translation column. The argument's type alone picks the overload, so a
// direction held as a point would be shifted.
AcGeVector3d AcGeMatrix3d::apply(const AcGeVector3d& v) const {
    return {entry[0][0] * v.x + entry[0][1] * v.y + entry[0][2] * v.z,
            entry[1][0] * v.x + entry[1][1] * v.y + entry[1][2] * v.z,
            entry[2][0] * v.x + entry[2][1] * v.y + entry[2][2] * v.z};
}

// --- objects -----------------------------------------------------------------

bool AcDbObjectId::isValid() const {
    // The order matters: m_db is looked up as a bare address among the live databases before holds
    // is called on it, so an id that outlived its database reads as invalid.
    return m_db && liveDatabases().count(m_db) && m_db->holds(*this);
}

AcDbObject::~AcDbObject() = default;

// Erasing sets a flag and keeps the object in its list, so erase(false) can clear it again.
// Erasing twice is an error, while restoring an object that is not erased does nothing and
// notifies nobody.
Acad::ErrorStatus AcDbObject::erase(bool erasing) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    if (erasing == m_erased) return erasing ? Acad::eWasErased : Acad::eOk;
    if (erasing) discarding();
    m_erased = erasing;
    // Callbacks may add or remove reactors, so the loop walks a copy and calls a reactor only if
    // it is still registered. One removed by an earlier callback may already be deleted.
    std::vector<AcDbObjectReactor*> rs = m_reactors;
    for (AcDbObjectReactor* r : rs)
        if (std::find(m_reactors.begin(), m_reactors.end(), r) != m_reactors.end()) r->erased(this, erasing);
    if (AcDbDatabase* db = database()) db->setModified(true);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::close() {
    if (m_id.isNull()) return Acad::eNotInDatabase;
    if (m_writer) {
        // Cleared before the reactors run, so that a callback can open the object itself. modified
        // is sent for every close of a write open, changed or not.
        m_writer = false;
        std::vector<AcDbObjectReactor*> rs = m_reactors;
        for (AcDbObjectReactor* r : rs)
            if (std::find(m_reactors.begin(), m_reactors.end(), r) != m_reactors.end()) r->modified(this);
    } else if (m_readers > 0) {
        --m_readers;
    }
    return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::upgradeOpen() {
    if (m_writer) return Acad::eOk;
    // The single reader is taken to be the caller; with a second one, the write would change data
    // under it.
    if (m_readers != 1) return Acad::eWasOpenedForRead;
    if (AcDbDatabase* db = database(); db && !acadhost::writeOpenAllowed(*db)) return Acad::eLockViolation;
    m_readers = 0;
    m_writer = true;
    return Acad::eOk;
}

void AcDbObject::addReactor(AcDbObjectReactor* reactor) {
    if (reactor && std::find(m_reactors.begin(), m_reactors.end(), reactor) == m_reactors.end())
        m_reactors.push_back(reactor);
}

void AcDbObject::removeReactor(AcDbObjectReactor* reactor) {
    m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), reactor), m_reactors.end());
}

AcDbEntity::AcDbEntity() : m_record(std::make_unique<OdDbEntity>()) {}
AcDbEntity::AcDbEntity(const OdDbEntity& record) : m_record(std::make_unique<OdDbEntity>(record)) {}
AcDbEntity::~AcDbEntity() = default;

const char* AcDbEntity::dxfName() const { return odDbTypeName(m_record->type); }

bool AcDbEntity::getGeomExtents(AcGePoint3d& min, AcGePoint3d& max) const {
    const OdDbEntity& e = *m_record;
    OdGeExtents3d ext;
    // Each point is padded by the radius, so an arc gets the box of its full circle. Other types
    // have a padding of 0.
    double r = (e.type == OdDbType::Circle || e.type == OdDbType::Arc) ? e.radius : 0;
    for (const auto& p : e.points) {
        ext.add(OdGePoint3d{p.x - r, p.y - r, p.z});
        ext.add(OdGePoint3d{p.x + r, p.y + r, p.z});
        if (e.type == OdDbType::Ellipse || e.type == OdDbType::MText) break;  // the second point is a vector
    }
    if (e.type == OdDbType::Ellipse && e.points.size() > 1) {
        // The second point is the major axis as a vector from the centre: (3, 4) gives a = 5, used
        // both ways, so the box holds the ellipse at whatever angle.
        double a = std::hypot(e.points[1].x, e.points[1].y);
        ext.add(OdGePoint3d{e.points[0].x - a, e.points[0].y - a, 0});
        ext.add(OdGePoint3d{e.points[0].x + a, e.points[0].y + a, 0});
    }
    // An estimate without font metrics: 0.6 of the height for each byte of text, so ten bytes at
    // height 2.5 give a width of 15.
    if ((e.type == OdDbType::Text || e.type == OdDbType::MText) && !e.points.empty())
        ext.add(OdGePoint3d{e.points[0].x + 0.6 * e.height * double(e.text.size()), e.points[0].y + e.height, 0});
    if (!ext.isValid()) return false;
    min = ac(ext.min);
    max = ac(ext.max);
    return true;
}

void AcDbEntity::transformBy(const AcGeMatrix3d& m) {
    OdDbEntity& e = *m_record;
    // Scale and angle are read from the image of the x unit vector, which describes uniform
    // scalings and turns about z. For a quarter turn that doubles, it is (0, 2, 0), giving scale 2
    // and turn 90.
    AcGeVector3d xUnit = m.apply(AcGeVector3d{1, 0, 0});
    double scale = xUnit.length();
    double turn = std::atan2(xUnit.y, xUnit.x) * 180 / kPi;
    for (size_t i = 0; i < e.points.size(); ++i) {
        // An ellipse's axis and an MText's direction are vectors, so they turn and scale but must
        // not be shifted.
        bool vector = (i == 1 && (e.type == OdDbType::Ellipse || e.type == OdDbType::MText));
        AcGePoint3d p = ac(e.points[i]);
        e.points[i] = vector ? OdGePoint3d{m.apply(p - AcGePoint3d::kOrigin).x, m.apply(p - AcGePoint3d::kOrigin).y,
                                           m.apply(p - AcGePoint3d::kOrigin).z}
                             : od(m.apply(p));
    }
    if (e.type != OdDbType::Ellipse) e.radius *= scale;
    e.height *= scale;
    if (e.type == OdDbType::Insert) {
        e.scaleX *= scale;
        e.scaleY *= scale;
        e.scaleZ *= scale;
    }
    if (e.type == OdDbType::Text || e.type == OdDbType::Insert || e.type == OdDbType::Attrib) e.rotation += turn;
    if (e.type == OdDbType::Arc) {
        e.start += turn;
        e.end += turn;
    }
}

// --- dictionaries --------------------------------------------------------------

Acad::ErrorStatus AcDbDictionary::getAt(const char* name, AcDbObjectId& id) const {
    // Cleared first, so id is null whenever the name is not found. The search ignores ASCII case
    // and returns the first match.
    id = AcDbObjectId::kNull;
    std::string key = upper(name ? name : "");
    for (const auto& [n, i] : m_entries)
        if (upper(n) == key) {
            id = i;
            return Acad::eOk;
        }
    return Acad::eKeyNotFound;
}

bool AcDbDictionary::has(const char* name) const {
    AcDbObjectId id;
    return getAt(name, id) == Acad::eOk;
}

Acad::ErrorStatus AcDbDictionary::setAt(const char* name, AcDbObject* obj, AcDbObjectId& id) {
    // A new object passes to the database in add; on an error before that it still belongs to the
    // caller. An object already in this database just gains an entry under name.
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    if (!obj || !name || !*name) return Acad::eInvalidInput;
    if (has(name)) return Acad::eDuplicateKey;
    AcDbDatabase* db = database();
    if (!db) return Acad::eNotInDatabase;
    if (obj->objectId().isNull()) {
        id = db->add(obj);
        obj->m_writer = true;  // the caller closes it
    } else if (obj->database() != db) {
        return Acad::eAlreadyInDb;
    } else {
        id = obj->objectId();
    }
    m_entries.push_back({name, id});
    db->setModified(true);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDictionary::remove(const char* name) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    std::string key = upper(name ? name : "");
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (upper(it->first) == key) {
            m_entries.erase(it);
            return Acad::eOk;
        }
    return Acad::eKeyNotFound;
}

std::string AcDbDictionary::unusedName(const std::string& base) const {
    // With logo and LOGO_1 taken, logo gives logo_2, since has ignores case. The loop ends because
    // the entries are finite.
    std::string b = base.empty() ? "image" : base;
    if (!has(b.c_str())) return b;
    for (int k = 1;; ++k) {
        std::string n = b + "_" + std::to_string(k);
        if (!has(n.c_str())) return n;
    }
}

// --- the database ----------------------------------------------------------------

AcDbDatabase::AcDbDatabase(bool buildDefaultDrawing, bool) {
    liveDatabases().insert(this);
    OdDbHostAppServices services;
    m_od = services.createDatabase(true);
    // load copies its argument before it replaces m_od, so handing it m_od's own content works.
    if (buildDefaultDrawing) load(*m_od);
}

AcDbDatabase::~AcDbDatabase() {
    // Called first, while the objects are all still there. The database leaves the live set before
    // its members are destroyed, so ids already read as invalid when the objects go.
    acadhost::databaseToBeDestroyed(this);
    for (auto& o : m_objects)
        if (o && !o->isErased()) o->discarding();
    liveDatabases().erase(this);
}

AcDbObjectId AcDbDatabase::add(std::unique_ptr<AcDbObject> obj) {
    // The id is the position in m_objects. Erased objects keep their place, so the indices in ids,
    // ads names and m_order stay good until clear.
    AcDbObjectId id(this, uint32_t(m_objects.size()));
    obj->m_id = id;
    m_objects.push_back(std::move(obj));
    m_modified = true;
    return id;
}

AcDbObjectId AcDbDatabase::add(AcDbObject* obj) { return add(std::unique_ptr<AcDbObject>(obj)); }

AcDbObjectId AcDbDatabase::idAt(uint32_t index) const {
    return index < m_objects.size() ? AcDbObjectId(const_cast<AcDbDatabase*>(this), index) : AcDbObjectId::kNull;
}

AcDbObject* AcDbDatabase::peek(const AcDbObjectId& id) const {
    return holds(id) ? m_objects[id.index()].get() : nullptr;
}

void AcDbDatabase::clear() {
    // Indices restart at 0 afterwards, so an id kept from before names whatever object later gets
    // its index.
    for (auto& o : m_objects)
        if (o && !o->isErased()) o->discarding();
    m_objects.clear();
    m_order.clear();
    m_imageDict = m_rasterVars = AcDbObjectId::kNull;
}

AcDbObjectId AcDbDatabase::ensureImageDictionary() {
    if (m_imageDict.isNull()) m_imageDict = add(std::make_unique<AcDbDictionary>());
    return m_imageDict;
}

void AcDbDatabase::load(const OdDbDatabase& source) {
    clear();
    m_od = std::make_shared<OdDbDatabase>(source);
    OdDbDatabase& o = *m_od;
    auto* dict = static_cast<AcDbDictionary*>(peek(ensureImageDictionary()));
    std::map<std::string, AcDbObjectId> defs;  // by the file's handle
    for (const OdDbImageDef& d : o.imageDefs) {
        auto def = std::make_unique<AcDbRasterImageDef>();
        def->m_source = d.file;
        def->m_size = {d.widthPixels, d.heightPixels};
        def->m_mmPerPixel = {d.pixelWidthMM, d.pixelHeightMM};
        AcDbObjectId id = add(std::move(def));
        // Pushed directly, as setAt would need the dictionary open for writing. Definitions
        // sharing a name get a suffix: two named plan become plan and plan_1.
        dict->m_entries.push_back({dict->unusedName(d.name), id});
        defs[d.id] = id;
    }
    // Emptied because toOd adds the definitions back from the dictionary; records left here would
    // be saved twice.
    o.imageDefs.clear();
    if (o.rasterVariables.present) {
        auto vars = std::make_unique<AcDbRasterVariables>();
        vars->m_frame = o.rasterVariables.imageFrame ? AcDbRasterVariables::kImageFrameAbove
                                                     : AcDbRasterVariables::kImageFrameOff;
        vars->m_quality = o.rasterVariables.imageQuality ? AcDbRasterVariables::kImageQualityHigh
                                                         : AcDbRasterVariables::kImageQualityDraft;
        m_rasterVars = add(std::move(vars));
    }
    int model = o.modelSpace();
    for (size_t b = 0; b < o.blocks.size(); ++b) {
        OdDbBlock& block = o.blocks[b];
        // Entities of ordinary blocks stay as records in m_od; only those of layouts become
        // objects.
        if (!block.isLayout()) continue;
        for (OdDbEntity& e : block.entities) {
            if (e.erased) continue;
            std::unique_ptr<AcDbEntity> ent;
            if (e.type == OdDbType::Image) {
                auto img = std::make_unique<AcDbRasterImage>();
                img->record() = e;
                auto it = defs.find(e.imageDef);
                if (it != defs.end()) {
                    img->m_def = it->second;
                } else if (!e.imageFile.empty()) {
                    // An image naming its file but no definition gets one.
                    auto def = std::make_unique<AcDbRasterImageDef>();
                    def->m_source = e.imageFile;
                    def->m_size = {e.scaleX, e.scaleY};
                    std::string n = std::filesystem::path(e.imageFile).stem().string();
                    AcDbObjectId id = add(std::move(def));
                    dict->m_entries.push_back({dict->unusedName(n), id});
                    img->m_def = defs[e.imageDef] = id;
                }
                ent = std::move(img);
            } else {
                ent = std::make_unique<AcDbEntity>(e);
            }
            // The index into m_od's blocks, by which toOd puts the entity back, so blocks may be
            // appended but never reordered.
            ent->m_block = int(b);
            ent->m_paper = int(b) != model;
            m_order.push_back(add(std::move(ent)).index());
        }
        block.entities.clear();
    }
    // add marks the database as changed, so the flag is reset last.
    m_modified = false;
}

std::shared_ptr<OdDbDatabase> AcDbDatabase::toOd() const {
    // Starts from a copy of m_od, whose image definitions and layout blocks load has emptied, so
    // the objects fill it without duplicates and the database itself is unchanged.
    auto out = std::make_shared<OdDbDatabase>(*m_od);
    std::map<uint32_t, std::string> defHandle;
    if (auto* dict = dynamic_cast<const AcDbDictionary*>(peek(m_imageDict))) {
        for (const auto& [name, id] : dict->entries()) {
            auto* def = dynamic_cast<const AcDbRasterImageDef*>(peek(id));
            if (!def || def->isErased()) continue;
            OdDbImageDef d;
            // The handle comes from the object index, such as D7 for index 7, and images refer to
            // it through defHandle. Handles read from a file are not kept.
            d.id = "D" + std::to_string(id.index());
            d.name = name;
            d.file = def->sourceFileName();
            d.widthPixels = def->size().x;
            d.heightPixels = def->size().y;
            d.pixelWidthMM = def->resolutionMMPerPixel().x;
            d.pixelHeightMM = def->resolutionMMPerPixel().y;
            defHandle[id.index()] = d.id;
            out->imageDefs.push_back(d);
        }
    }
    if (auto* vars = dynamic_cast<const AcDbRasterVariables*>(peek(m_rasterVars))) {
        out->rasterVariables.present = true;
        out->rasterVariables.imageFrame = vars->imageFrame() != AcDbRasterVariables::kImageFrameOff ? 1 : 0;
        out->rasterVariables.imageQuality = vars->imageQuality() == AcDbRasterVariables::kImageQualityHigh ? 1 : 0;
    }
    int model = out->modelSpace();
    for (uint32_t index : m_order) {
        auto* ent = dynamic_cast<const AcDbEntity*>(m_objects[index].get());
        if (!ent || ent->isErased()) continue;
        OdDbEntity e = ent->record();
        if (auto* img = dynamic_cast<const AcDbRasterImage*>(ent)) {
            auto* def = dynamic_cast<const AcDbRasterImageDef*>(peek(img->imageDefId()));
            auto h = defHandle.find(img->imageDefId().index());
            // An image is written only with a live definition listed in this database's
            // dictionary, as its handle would otherwise point to nothing.
            if (!def || def->isErased() || h == defHandle.end() || img->imageDefId().database() != this) continue;
            e.imageDef = h->second;
            e.imageFile = def->sourceFileName();
            AcGeVector2d size = img->imageSize();
            e.scaleX = size.x;
            e.scaleY = size.y;
        }
        // An entity with a block index out of range goes to model space; without a model space it
        // is left out.
        int block = ent->m_block >= 0 && size_t(ent->m_block) < out->blocks.size() ? ent->m_block : model;
        if (block < 0) continue;
        out->blocks[size_t(block)].entities.push_back(std::move(e));
    }
    return out;
}

Acad::ErrorStatus AcDbDatabase::readDwgFile(const char* fileName) {
    m_lastError.clear();
    std::string path = fileName ? fileName : "";
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        m_lastError = path + ": file not found";
        return Acad::eFileNotFound;
    }
    {
        // DWG files open with a version tag such as AC1015, so four bytes are enough to tell them.
        // The inner block closes the file before the reader opens it.
        std::ifstream f(path, std::ios::binary);
        char sig[4] = {};
        f.read(sig, 4);
        if (f.gcount() == 4 && std::string(sig, 4) == "AC10") {
            m_lastError = path + ": DWG drawings cannot be read by this build";
            return Acad::eInvalidDwgVersion;
        }
    }
    try {
        OdDbHostAppServices services;
        OdDbDatabasePtr db = services.readFile(path);
        // Reached only once the file has been parsed, so a file the reader rejects leaves the old
        // drawing in place.
        load(*db);
    } catch (const OdError& e) {
        m_lastError = path + ": " + e.description();
        return Acad::eFileInternalErr;
    }
    m_fileName = path;
    m_modified = false;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDatabase::saveAs(const char* fileName, int version, const void*) {
    m_lastError.clear();
    std::string path = fileName ? fileName : "";
    if (path.empty()) return Acad::eInvalidInput;
    if (endsWithCaseless(path, ".dwg")) {
        m_lastError = "DWG drawings cannot be written by this build. Save as DXF.";
        return Acad::eNotApplicable;
    }
    // 23 (and 0, the current version) ask for the newest DXF the writer has.
    int v = version == 23 || version == 0 ? 31 : version;
    if (odDxfVersionString(v).empty()) {
        m_lastError = "no DXF version " + std::to_string(version);
        return Acad::eInvalidDwgVersion;
    }
    try {
        toOd()->writeFile(path, 1, v);
    } catch (const OdError& e) {
        m_lastError = e.description();
        return Acad::eFileAccessErr;
    }
    // Only a finished write renames the drawing and clears the flag; after a failure both stay as
    // they were. saveComplete comes last and so runs with the new state.
    m_fileName = path;
    m_modified = false;
    acadhost::saveComplete(this, path);
    return Acad::eOk;
}

bool AcDbDatabase::tilemode() const {
    auto it = m_od->header.find("$TILEMODE");
    return it == m_od->header.end() || std::atoi(it->second.c_str()) != 0;
}

void AcDbDatabase::setTilemode(bool model) {
    m_od->header["$TILEMODE"] = model ? "1" : "0";
    m_modified = true;
}

// On success the database owns the entity and leaves it open for writing, so the caller must close
// it; on an error it still belongs to the caller. It goes last in m_order.
Acad::ErrorStatus AcDbDatabase::appendAcDbEntity(AcDbEntity* entity, AcDbObjectId& id, bool paper) {
    if (!entity) return Acad::eInvalidInput;
    if (!entity->objectId().isNull()) return Acad::eAlreadyInDb;
    int block = m_od->modelSpace();
    if (paper) {
        block = m_od->findBlock("*Paper_Space");
        if (block < 0) return Acad::eNotApplicable;
    }
    entity->m_block = block;
    entity->m_paper = paper;
    id = add(entity);
    entity->m_writer = true;
    m_order.push_back(id.index());
    return Acad::eOk;
}

AcDbObjectIdArray AcDbDatabase::entities(bool paper) const {
    AcDbObjectIdArray out;
    for (uint32_t i : m_order) {
        // The static cast holds because m_order takes only indices of entities.
        auto* e = static_cast<const AcDbEntity*>(m_objects[i].get());
        if (!e->isErased() && e->m_paper == paper) out.push_back(e->objectId());
    }
    return out;
}

Acad::ErrorStatus AcDbDatabase::openObject(AcDbObject*& obj, const AcDbObjectId& id, AcDb::OpenMode mode,
                                           bool openErased) {
    // obj stays null on every error path. Read and write opens give an object either one writer or
    // any number of readers.
    obj = nullptr;
    if (id.isNull()) return Acad::eNullObjectId;
    AcDbObject* o = peek(id);
    if (!o) return Acad::eInvalidInput;
    if (o->m_erased && !openErased) return Acad::eWasErased;
    if (mode == AcDb::kForWrite) {
        if (o->m_writer) return Acad::eWasOpenedForWrite;
        if (o->m_readers > 0) return Acad::eWasOpenedForRead;
        if (!acadhost::writeOpenAllowed(*this)) return Acad::eLockViolation;
        o->m_writer = true;
    } else if (mode == AcDb::kForRead) {
        if (o->m_writer) return Acad::eWasOpenedForWrite;
        ++o->m_readers;
    } else if (mode == AcDb::kForNotify) {
        ++o->m_readers;
    } else {
        return Acad::eInvalidInput;
    }
    obj = o;
    return Acad::eOk;
}

namespace {

// A copy of an entity of one database for another, its image's definition
// made in the target through defFor.
template <class DefFor>
std::unique_ptr<AcDbEntity> cloneEntity(const AcDbEntity& src, const AcGeMatrix3d& m, DefFor defFor) {
    std::unique_ptr<AcDbEntity> out;
    if (auto* img = dynamic_cast<const AcDbRasterImage*>(&src)) {
        auto copy = std::make_unique<AcDbRasterImage>();
        copy->record() = img->record();
        AcGeVector2d size = img->imageSize();
        copy->record().scaleX = size.x;
        copy->record().scaleY = size.y;
        // defFor returns null when the source lacks the definition; the copy is then made without
        // one, and toOd leaves such an image out.
        copy->setImageDefId(defFor(img->imageDefId()));
        out = std::move(copy);
    } else {
        out = std::make_unique<AcDbEntity>(src.record());
    }
    out->transformBy(m);
    return out;
}

}  // namespace

// The definition copied into the target's image dictionary (its file, size
// and resolution; not its pixels).
AcDbObjectId AcDbDatabase::copyDef(AcDbDatabase& target, AcDbDictionary& targetDict, const AcDbDictionary* sourceDict,
                     const AcDbRasterImageDef& def, std::map<uint32_t, AcDbObjectId>& done) {
    // done maps source definition indices to their copies, so images that share a definition still
    // share one in the target.
    auto it = done.find(def.objectId().index());
    if (it != done.end()) return it->second;
    std::string name = "image";
    if (sourceDict)
        for (const auto& [n, id] : sourceDict->entries())
            if (id == def.objectId()) name = n;
    auto* copy = new AcDbRasterImageDef();
    copy->setSourceFileName(def.sourceFileName());
    copy->setActiveFileName(def.activeFileName());
    copy->setResolutionMMPerPixel(def.resolutionMMPerPixel());
    copy->m_size = def.m_size;
    copy->m_depth = def.m_depth;
    AcDbObjectId id;
    // setAt needs the target dictionary open for writing, which is why callers set its m_writer
    // first. It also takes over copy and leaves it open for writing, hence the close below.
    targetDict.setAt(targetDict.unusedName(name).c_str(), copy, id);
    copy->close();
    (void)target;
    return done[def.objectId().index()] = id;
}

Acad::ErrorStatus AcDbDatabase::wblock(AcDbDatabase*& output, const AcDbObjectIdArray& ids, const AcGePoint3d& base) {
    output = nullptr;
    // The whole list is checked before anything is built, so one bad id gives an error and no
    // output. An id listed twice is copied twice.
    for (const auto& id : ids)
        if (!dynamic_cast<AcDbEntity*>(peek(id)) || peek(id)->isErased()) return Acad::eInvalidInput;
    auto out = std::make_unique<AcDbDatabase>(false, true);
    // Layers and blocks come over whole and in the same order, so layer and block indices in the
    // copied records stay right without the mapping that insert needs. The layout blocks are empty
    // in m_od, so entities not in ids stay behind.
    out->m_od = std::make_shared<OdDbDatabase>(*m_od);
    out->m_od->header["$TILEMODE"] = "1";
    out->m_od->fileName.clear();
    auto* dict = static_cast<AcDbDictionary*>(out->peek(out->ensureImageDictionary()));
    auto* srcDict = dynamic_cast<const AcDbDictionary*>(peek(m_imageDict));
    if (auto* vars = dynamic_cast<const AcDbRasterVariables*>(peek(m_rasterVars))) {
        auto copy = std::make_unique<AcDbRasterVariables>();
        copy->m_frame = vars->m_frame;
        copy->m_quality = vars->m_quality;
        out->m_rasterVars = out->add(std::move(copy));
    }
    std::map<uint32_t, AcDbObjectId> done;
    // Moves base to the origin: with base (100, 50, 0) a point (110, 50, 0) lands on (10, 0, 0).
    AcGeMatrix3d move = AcGeMatrix3d::translation(AcGePoint3d::kOrigin - base);
    int model = out->m_od->modelSpace();
    for (const auto& id : ids) {
        auto* src = static_cast<AcDbEntity*>(peek(id));
        auto copy = cloneEntity(*src, move, [&](const AcDbObjectId& defId) {
            auto* def = dynamic_cast<AcDbRasterImageDef*>(peek(defId));
            if (!def) return AcDbObjectId::kNull;
            dict->m_writer = true;
            AcDbObjectId r = copyDef(*out, *dict, srcDict, *def, done);
            dict->m_writer = false;
            return r;
        });
        copy->m_block = model;
        out->m_order.push_back(out->add(std::move(copy)).index());
    }
    out->m_modified = false;
    output = out.release();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDatabase::insert(const AcGeMatrix3d& xform, AcDbDatabase* source, bool) {
    if (!source || source == this) return Acad::eInvalidInput;
    auto* dict = static_cast<AcDbDictionary*>(peek(ensureImageDictionary()));
    auto* srcDict = dynamic_cast<const AcDbDictionary*>(source->peek(source->m_imageDict));
    std::map<uint32_t, AcDbObjectId> done;
    // The source's frame and quality settings come along only when this drawing has none; its own
    // settings win.
    if (m_rasterVars.isNull() && !source->m_rasterVars.isNull()) {
        auto* vars = static_cast<AcDbRasterVariables*>(source->peek(source->m_rasterVars));
        auto copy = std::make_unique<AcDbRasterVariables>();
        copy->m_frame = vars->m_frame;
        copy->m_quality = vars->m_quality;
        m_rasterVars = add(std::move(copy));
    }
    const OdDbDatabase& so = *source->m_od;
    int model = m_od->modelSpace();
    // Blocks named by the inserts come along when this drawing has none of that name.
    std::function<int(int)> blockFor = [&](int srcBlock) -> int {
        if (srcBlock < 0 || size_t(srcBlock) >= so.blocks.size()) return -1;
        const OdDbBlock& b = so.blocks[size_t(srcBlock)];
        int have = m_od->findBlock(b.name);
        // A block of the same name here wins, even if its content differs, so copied inserts then
        // show this drawing's version.
        if (have >= 0) return have;
        OdDbBlock copy = b;
        copy.entities.clear();
        // The empty block is added before its entities are converted. A nested insert that leads
        // back to this name finds it through findBlock, so the recursion ends.
        m_od->blocks.push_back(copy);
        int at = int(m_od->blocks.size()) - 1;
        std::vector<OdDbEntity> ents;
        for (OdDbEntity e : b.entities) {
            // Layer indices belong to one database, so the layer goes by name: index 3 in the
            // source may be index 1 here.
            if (e.layer >= 0 && size_t(e.layer) < so.layers.size()) e.layer = m_od->ensureLayer(so.layers[size_t(e.layer)].name);
            if (e.block >= 0) e.block = blockFor(e.block);
            ents.push_back(std::move(e));
        }
        // Stored by index, since the nested calls may grow the blocks vector and move its
        // elements, which would leave a reference dangling.
        m_od->blocks[size_t(at)].entities = std::move(ents);
        return at;
    };
    for (const auto& id : source->entities(false)) {
        auto* src = static_cast<AcDbEntity*>(source->peek(id));
        auto copy = cloneEntity(*src, xform, [&](const AcDbObjectId& defId) {
            auto* def = dynamic_cast<AcDbRasterImageDef*>(source->peek(defId));
            if (!def) return AcDbObjectId::kNull;
            // The dictionary may already be open for writing, so the former state is put back
            // rather than simply cleared.
            bool was = dict->m_writer;
            dict->m_writer = true;
            AcDbObjectId r = copyDef(*this, *dict, srcDict, *def, done);
            dict->m_writer = was;
            return r;
        });
        OdDbEntity& e = copy->record();
        if (e.layer >= 0 && size_t(e.layer) < so.layers.size()) e.layer = m_od->ensureLayer(so.layers[size_t(e.layer)].name);
        if (e.block >= 0) e.block = blockFor(e.block);
        copy->m_block = model;
        m_order.push_back(add(std::move(copy)).index());
    }
    m_modified = true;
    return Acad::eOk;
}

Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*& obj, const AcDbObjectId& id, AcDb::OpenMode mode, bool openErased) {
    obj = nullptr;
    if (id.isNull()) return Acad::eNullObjectId;
    if (!id.isValid()) return Acad::eInvalidInput;
    return id.database()->openObject(obj, id, mode, openErased);
}

Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name name) {
    id = AcDbObjectId::kNull;
    auto* db = reinterpret_cast<AcDbDatabase*>(static_cast<intptr_t>(name[0]));
    // name[0] is only compared with the live databases before it is used as a pointer, so a name
    // from a destroyed database is refused. name[1] is the index plus one, so 1 means index 0.
    if (!liveDatabases().count(db) || name[1] < 1) return Acad::eInvalidInput;
    AcDbObject* o = db->peek(db->idAt(uint32_t(name[1] - 1)));
    if (!dynamic_cast<AcDbEntity*>(o)) return Acad::eInvalidInput;
    id = o->objectId();
    return Acad::eOk;
}

Acad::ErrorStatus acdbGetAdsName(ads_name name, const AcDbObjectId& id) {
    name[0] = name[1] = 0;
    if (!id.isValid() || !dynamic_cast<AcDbEntity*>(id.database()->peek(id))) return Acad::eInvalidInput;
    name[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(id.database()));
    // One is added so that a valid name never has 0 here, the value left after a failure; index 0
    // gives 1.
    name[1] = int64_t(id.index()) + 1;
    return Acad::eOk;
}
