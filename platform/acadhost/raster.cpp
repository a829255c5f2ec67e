// Raster images, their definitions and the raster variables.
#include "platform/acadhost/acraster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "platform/acadhost/atil.h"
#include "platform/cadkit/cadkit.h"
#include "platform/imaging/imgkit.h"

namespace {

// The places a definition's file may be: its active name, the source name
// as given, the source's name (with its folders, then alone) beside the drawing.
std::vector<std::string> candidates(const std::string& active, const std::string& source, const AcDbDatabase* db) {
    std::vector<std::string> out;
    if (!active.empty()) out.push_back(active);
    std::string src = source;
    // Backslashes become slashes so that std::filesystem can split a Windows path here:
    // "..\img\a.png" turns into "../img/a.png".
    std::replace(src.begin(), src.end(), '\\', '/');
    if (src.empty()) return out;
    out.push_back(src);
    // With the drawing /d/p/x.dwg and the source img/a.png the list goes on with /d/p/img/a.png,
    // then /d/p/a.png. An absolute source adds only the last form, as joining it to the folder
    // would give the same path again.
    if (db && !db->fileName().empty()) {
        std::filesystem::path dir = std::filesystem::path(db->fileName()).parent_path();
        std::filesystem::path rel(src);
        if (rel.is_relative()) out.push_back((dir / rel).lexically_normal().string());
        out.push_back((dir / rel.filename()).string());
    }
    return out;
}

}  // namespace

// --- definitions ---------------------------------------------------------------

AcDbRasterImageDef::AcDbRasterImageDef() = default;

AcDbRasterImageDef::~AcDbRasterImageDef() { releaseFile(); }

// Closing the descriptor also drops the read lock that load() took through it. -1 means no file is
// held, so a repeated call does nothing.
void AcDbRasterImageDef::releaseFile() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

Acad::ErrorStatus AcDbRasterImageDef::setSourceFileName(const char* path) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    m_source = path ? path : "";
    // candidates() puts the active name first, so keeping it would make the next load() find the
    // old file. An image already in memory stays until unload().
    m_active.clear();
    if (AcDbDatabase* db = database()) db->setModified(true);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbRasterImageDef::setActiveFileName(const char* path) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    m_active = path ? path : "";
    return Acad::eOk;
}

Acad::ErrorStatus AcDbRasterImageDef::setResolutionMMPerPixel(const AcGeVector2d& mm) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    // The comparisons are negated so that NaN fails them too. Zero is accepted.
    if (!(mm.x >= 0) || !(mm.y >= 0) || !std::isfinite(mm.x) || !std::isfinite(mm.y)) return Acad::eInvalidInput;
    m_mmPerPixel = mm;
    return Acad::eOk;
}

// Members change only once the file has been found, locked and decoded, so a failed load leaves
// the definition as it was. While an image is in memory the call returns at once; reading the file
// again needs unload() first.
Acad::ErrorStatus AcDbRasterImageDef::load() {
    if (m_image) return Acad::eOk;
    std::string found;
    std::error_code ec;
    for (const std::string& c : candidates(m_active, m_source, database()))
        if (std::filesystem::is_regular_file(c, ec)) {
            found = c;
            break;
        }
    if (found.empty()) return Acad::eFileNotFound;
    int fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Acad::eFileAccessErr;
    // Zeroed start and length make the lock cover the whole file, and an open file description
    // lock requires l_pid to be 0. Such a lock belongs to this descriptor's open file, so closing
    // the same file through another descriptor in the process does not drop it, as it would a
    // traditional POSIX lock. F_OFD_SETLK fails rather than waits when another holder has a write
    // lock.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return Acad::eFileAccessErr;
    }
    ImgFileInfo info;
    ImgPage page;
    if (ImgGetFileInfo(found.c_str(), &info) != IMG_SUCCESS || ImgLoadFilePage(found.c_str(), 0, 0, page) != IMG_SUCCESS) {
        ::close(fd);
        return Acad::eInvalidInput;
    }
    // Taken before the page is moved from; m_depth below follows the file's depth, not that of the
    // converted image.
    int fileBits = page.BitsPerPixel();
    try {
        m_image = Atil::Image::fromPage(std::move(page));
    } catch (const Atil::ATILException&) {
        ::close(fd);
        return Acad::eInvalidInput;
    }
    releaseFile();
    // The descriptor stays open as long as the image is loaded, and the lock with it.
    m_lockFd = fd;
    m_active = found;
    m_size = {double(m_image->size().width), double(m_image->size().height)};
    // 1 stays 1, 4 becomes 8, and 16 or 32 becomes 24.
    m_depth = fileBits == 1 ? 1 : fileBits <= 8 ? 8 : 24;
    // Pixels per inch become millimetres per pixel: 300 gives 25.4 / 300, about 0.085. A file
    // without a resolution leaves the earlier value in place.
    if (info.xResolution > 0 && info.yResolution > 0)
        m_mmPerPixel = {25.4 / info.xResolution, 25.4 / info.yResolution};
    m_modified = false;
    m_imageOpen = false;
    restamp();
    return Acad::eOk;
}

// The counter is shared by all definitions, so two of them never get the same stamp, and a kept
// stamp that differs from the current one shows that the image was loaded, changed or dropped
// since.
void AcDbRasterImageDef::restamp() {
    static std::atomic<unsigned long long> last{0};
    m_stamp = ++last;
}

// Must run before m_image is reset, because the reactors are handed the image itself. Unmodified
// images go without notice.
void AcDbRasterImageDef::notifyDiscard() {
    if (!m_modified || !m_image) return;
    // A copy, since a reactor may add or remove reactors while it is called. One that has left the
    // live list may already be destroyed, so it is looked up by address before it is touched.
    std::vector<AcDbObjectReactor*> rs = reactors();
    for (AcDbObjectReactor* r : rs) {
        const auto& now = reactors();
        if (std::find(now.begin(), now.end(), r) == now.end()) continue;
        if (auto* t = dynamic_cast<AcDbRasterImageDefTransReactor*>(r)) t->onDeleteImage(this, m_image.get());
    }
}

// The size, depth and active name outlive the pixels, so images that refer to this definition keep
// their pixel size.
Acad::ErrorStatus AcDbRasterImageDef::unload(bool) {
    if (!m_image) return Acad::eOk;
    notifyDiscard();
    m_image.reset();
    m_imageOpen = false;
    m_modified = false;
    releaseFile();
    restamp();
    return Acad::eOk;
}

// The caller owns the copy and must delete it.
Atil::Image* AcDbRasterImageDef::imageCopy(bool) const { return m_image ? new Atil::Image(*m_image) : nullptr; }

// The definition keeps ownership, and the pointer ends with unload() or erase(). Edits made
// through it are taken into account by closeImage().
Atil::Image* AcDbRasterImageDef::openImage() {
    if (!m_image) return nullptr;
    m_imageOpen = true;
    return m_image.get();
}

// Counts the image as modified whether or not a pixel changed, and rereads size and depth because
// the caller may have altered both. Without a preceding openImage() it does nothing.
void AcDbRasterImageDef::closeImage() {
    if (!m_imageOpen || !m_image) return;
    m_imageOpen = false;
    m_size = {double(m_image->size().width), double(m_image->size().height)};
    m_depth = m_image->dataModel().bitsPerPixel();
    m_modified = true;
    restamp();
    if (AcDbDatabase* db = database()) db->setModified(true);
}

Acad::ErrorStatus AcDbRasterImageDef::setImageModified(bool modified) {
    m_modified = modified && m_image != nullptr;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbRasterImageDef::erase(bool erasing) {
    Acad::ErrorStatus es = AcDbObject::erase(erasing);
    // The pixels and the lock go only if the base class agreed to the erase. Undoing the erase
    // does not bring them back; load() has to read them again.
    if (es == Acad::eOk && erasing) {
        m_image.reset();
        m_modified = false;
        releaseFile();
        restamp();
    }
    return es;
}

void AcDbRasterImageDef::discarding() { notifyDiscard(); }

AcDbObjectId AcDbRasterImageDef::imageDictionary(AcDbDatabase* db) {
    return db ? db->imageDictionary() : AcDbObjectId::kNull;
}

Acad::ErrorStatus AcDbRasterImageDef::createImageDictionary(AcDbDatabase* db, AcDbObjectId& dictId) {
    dictId = AcDbObjectId::kNull;
    if (!db) return Acad::eInvalidInput;
    if (!db->imageDictionary().isNull()) {
        dictId = db->imageDictionary();
        return Acad::eOk;  // already there
    }
    dictId = db->ensureImageDictionary();
    return Acad::eOk;
}

// --- images --------------------------------------------------------------------

AcDbRasterImage::AcDbRasterImage() {
    record().type = OdDbType::Image;
    // The origin, then the model vectors of a single pixel along the width and the height, not of
    // the whole image.
    record().points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    record().scaleX = record().scaleY = 0;
    record().imageDisplay = kShow | kShowUnAligned;
}

Acad::ErrorStatus AcDbRasterImage::setImageDefId(const AcDbObjectId& def) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    m_def = def;
    return Acad::eOk;
}

// The size in pixels. The record's own values stand in when the definition is missing or has no
// positive size yet.
AcGeVector2d AcDbRasterImage::imageSize() const {
    if (m_def.isValid())
        if (auto* def = dynamic_cast<const AcDbRasterImageDef*>(m_def.database()->peek(m_def)))
            if (def->size().x > 0 && def->size().y > 0) return def->size();
    return {record().scaleX, record().scaleY};
}

// Scales the one-pixel vectors to the full edges: 0.05 units per pixel over 200 pixels gives an
// edge of 10. setOrientation() divides by the same size.
bool AcDbRasterImage::getOrientation(AcGePoint3d& origin, AcGeVector3d& u, AcGeVector3d& v) const {
    const auto& p = record().points;
    AcGeVector2d size = imageSize();
    origin = {p[0].x, p[0].y, p[0].z};
    u = AcGeVector3d{p[1].x, p[1].y, p[1].z} * size.x;
    v = AcGeVector3d{p[2].x, p[2].y, p[2].z} * size.y;
    return true;
}

bool AcDbRasterImage::setOrientation(const AcGePoint3d& origin, const AcGeVector3d& u, const AcGeVector3d& v) {
    if (!isWriteEnabled()) return false;
    AcGeVector2d size = imageSize();
    // The z part of u x v, so parallel or zero edges are refused, and so is an image standing
    // upright on the XY plane.
    double cross = u.x * v.y - u.y * v.x;
    if (!(size.x > 0) || !(size.y > 0) || !(std::fabs(cross) > 1e-300) || !std::isfinite(cross) ||
        !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return false;
    auto& p = record().points;
    p[0] = {origin.x, origin.y, origin.z};
    p[1] = {u.x / size.x, u.y / size.x, u.z / size.x};
    p[2] = {v.x / size.y, v.y / size.y, v.z / size.y};
    if (AcDbDatabase* db = database()) db->setModified(true);
    return true;
}

// Rows count downwards while v points up, hence the negated v. In an image 100 pixels high, row 0
// has its centre at 99.5 v and row 99 at 0.5 v.
Acad::ErrorStatus AcDbRasterImage::getPixelToModelTransform(AcGeMatrix3d& m) const {
    const auto& p = record().points;
    AcGeVector2d size = imageSize();
    AcGeVector3d u{p[1].x, p[1].y, p[1].z}, v{p[2].x, p[2].y, p[2].z};
    AcGePoint3d o{p[0].x, p[0].y, p[0].z};
    // Pixel (x, y) lies at o + (x + 0.5) u + (height - 0.5 - y) v.
    m.setCoordSystem(o + u * 0.5 + v * (size.y - 0.5), u, v * -1.0, AcGeVector3d{0, 0, 1});
    return Acad::eOk;
}

bool AcDbRasterImage::isSetDisplayOpt(ImageDisplayOpt opt) const { return (record().imageDisplay & opt) != 0; }

Acad::ErrorStatus AcDbRasterImage::setDisplayOpt(ImageDisplayOpt opt, bool set) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    if (set) record().imageDisplay |= opt;
    else record().imageDisplay &= ~int(opt);
    if (AcDbDatabase* db = database()) db->setModified(true);
    return Acad::eOk;
}

// The four corners are enough for a parallelogram. With the origin at 0, u = (3, 4) and v = (-4,
// 3) they are (0, 0), (3, 4), (-4, 3) and (-1, 7), so the box runs from (-4, 0) to (3, 7).
bool AcDbRasterImage::getGeomExtents(AcGePoint3d& min, AcGePoint3d& max) const {
    AcGePoint3d o;
    AcGeVector3d u, v;
    getOrientation(o, u, v);
    AcGePoint3d c[4] = {o, o + u, o + v, o + u + v};
    min = max = c[0];
    for (const auto& p : c) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    return true;
}

// The origin goes through as a point and takes the translation; the pixel vectors go through as
// vectors and take only rotation and scale. The pixel count is untouched, so scaling by 2 doubles
// the size of each pixel.
void AcDbRasterImage::transformBy(const AcGeMatrix3d& m) {
    auto& p = record().points;
    AcGePoint3d o = m.apply(AcGePoint3d{p[0].x, p[0].y, p[0].z});
    AcGeVector3d u = m.apply(AcGeVector3d{p[1].x, p[1].y, p[1].z});
    AcGeVector3d v = m.apply(AcGeVector3d{p[2].x, p[2].y, p[2].z});
    p[0] = {o.x, o.y, o.z};
    p[1] = {u.x, u.y, u.z};
    p[2] = {v.x, v.y, v.z};
}

// --- raster variables ----------------------------------------------------------

Acad::ErrorStatus AcDbRasterVariables::openRasterVariables(AcDbRasterVariables*& vars, AcDb::OpenMode mode,
                                                           AcDbDatabase* db) {
    vars = nullptr;
    if (!db) return Acad::eInvalidInput;
    // Created on first use, even when opened only for reading; later calls open the same object
    // through the id kept in the database.
    if (db->m_rasterVars.isNull()) db->m_rasterVars = db->add(std::make_unique<AcDbRasterVariables>());
    return acdbOpenObject(vars, db->m_rasterVars, mode);
}

Acad::ErrorStatus AcDbRasterVariables::setImageFrame(FrameSettings frame) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    // Any value other than kImageFrameOff is stored as kImageFrameAbove.
    m_frame = frame == kImageFrameOff ? kImageFrameOff : kImageFrameAbove;
    if (AcDbDatabase* db = database()) db->setModified(true);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbRasterVariables::setImageQuality(ImageQuality quality) {
    if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
    m_quality = quality == kImageQualityDraft ? kImageQualityDraft : kImageQualityHigh;
    return Acad::eOk;
}
