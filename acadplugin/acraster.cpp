// The raster image wrapper.
#include "acadplugin/acraster.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "acadplugin/arxapp.h"
#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/reactors.h"
#include "platform/acadhost/aced.h"
#include "platform/acadhost/atil.h"

namespace {

// The documents the nested locks of the wrappers took (null: none taken).
std::vector<AcApDocument*>& Locks() {
    // One stack serves all wrappers, because the lock methods are static. Each LockDocument pushes
    // one entry and each UnlockDocument pops the newest, so calls must nest.
    static std::vector<AcApDocument*> locks;
    return locks;
}

// The rectangles of a region, in the order of its data.
std::vector<RECT> RectsOf(const CRgn& rgn) {
    std::vector<RECT> rects;
    // A null buffer asks only for the byte count; the second call fills a buffer of that size. An
    // empty list is returned when either call gives nothing usable.
    int size = rgn.GetRegionData(nullptr, 0);
    if (size < int(sizeof(RGNDATAHEADER))) return rects;
    std::vector<char> buf(static_cast<size_t>(size));
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    if (rgn.GetRegionData(data, size) <= 0) return rects;
    const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
    rects.assign(r, r + data->rdh.nCount);
    return rects;
}

}  // namespace

// The result is cut, not rounded: 0.25 mm per pixel gives 101.6 and so 101, while 30 mm gives
// 0.85, which is raised to 1 so that later divisions by the dpi stay defined.
int CAcraster::DpiOf(const AcDbRasterImageDef* def) {
    if (!def) return 300;
    // The negated comparison also catches NaN, which a plain mm <= 0 would let through.
    const double mm = def->resolutionMMPerPixel().x;
    if (!(mm > 0) || !std::isfinite(mm)) return 300;
    const double dpi = std::trunc(25.4 / mm);
    if (dpi < 1) return 1;
    return dpi > INT_MAX ? INT_MAX : int(dpi);
}

// An entry is pushed even when there is no document or the lock is refused; that null keeps the
// stack in step, so a caller calls UnlockDocument once whatever the result.
bool CAcraster::LockDocument() {
    AcApDocManager* docs = acDocManager;
    AcApDocument* doc = docs ? docs->curDocument() : nullptr;
    if (doc && docs->lockDocument(doc, AcAp::kWrite, nullptr, nullptr, true) != Acad::eOk) doc = nullptr;
    Locks().push_back(doc);
    return doc != nullptr;
}

void CAcraster::UnlockDocument() {
    if (Locks().empty()) return;
    // A null entry is popped without an unlock, since its LockDocument took none.
    AcApDocument* doc = Locks().back();
    Locks().pop_back();
    if (doc && acDocManager) acDocManager->unlockDocument(doc);
}

// The rectangle comes from the definition, so m_pDef must already be set; without one the region
// is empty.
void CAcraster::ResetRegion() {
    delete m_pRegion;
    m_pRegion = new CRgn;
    CRect r = GetImageRect();
    m_pRegion->CreateRectRgn(r.left, r.top, r.right, r.bottom);
}

// m_nOpen stays -1 until both objects are open, which is how a failed build is told from a closed
// wrapper later on.
CAcraster::CAcraster(const ads_name& name) {
    m_name[0] = name[0];
    m_name[1] = name[1];
    acdbGetObjectId(m_id, m_name);
    LockDocument();
    bool wasLoaded = true;
    bool ok = acdbOpenObject(m_pEntity, m_id, AcDb::kForWrite) == Acad::eOk;
    if (ok) {
        // ReadEntity has to run before the definition is opened, because it is what fills m_defId.
        ReadEntity();
        ok = acdbOpenObject(m_pDef, m_defId, AcDb::kForWrite) == Acad::eOk;
    }
    if (ok) {
        wasLoaded = m_pDef->isLoaded();
        // Only a load done here sets the flag; the destructor uses it to decide whether the
        // definition is to be unloaded again.
        if (!wasLoaded && m_pDef->load() == Acad::eOk) m_bLoadedByWrapper = TRUE;
        m_pImage = m_pDef->isLoaded() ? m_pDef->imageCopy(true) : nullptr;
        m_nDpi = DpiOf(m_pDef);
        m_nOpen = 1;
        ResetRegion();
    } else {
        CloseObjects();
    }
    UnlockDocument();
}

// With m_nOpen left at -1, Close, Suspend and ReplaceImage do nothing on such a wrapper, and the
// destructor leaves the definition alone. The image is freed only if an edit has since put the
// wrapper's own in its place.
CAcraster::CAcraster(AcDbRasterImageDef* def, Atil::Image* image)
    : m_pImage(image), m_pDef(def), m_bOwnsImage(false) {
    if (def) m_defId = def->objectId();
    m_nDpi = DpiOf(def);
    ResetRegion();
}

CAcraster::~CAcraster() {
    if (m_nOpen == -1) {
        delete m_pRegion;
        if (m_bOwnsImage) delete m_pImage;
        return;
    }
    // Nested opens are folded into one, so the single Close below really closes the objects and
    // frees the copy. A count of 0 is left as it is and Close returns at once.
    if (m_nOpen > 1) m_nOpen = 1;
    Close();
    delete m_pRegion;
    m_pRegion = nullptr;
    if (m_bLoadedByWrapper) {
        // A raster that was unloaded before the plug-in touched it is unloaded again.
        LockDocument();
        // The objects were closed above, so both are opened once more just for the unload;
        // ReadEntity refreshes the definition id in case the entity now names another one.
        if (acdbOpenObject(m_pEntity, m_id, AcDb::kForWrite) == Acad::eOk) {
            ReadEntity();
            if (acdbOpenObject(m_pDef, m_defId, AcDb::kForWrite) == Acad::eOk) {
                if (m_pDef->isLoaded()) m_pDef->unload(true);
            }
        }
        CloseObjects();
        UnlockDocument();
    }
}

// Opens both objects or neither: when the definition fails, the entity is closed again. A load
// made here does not set m_bLoadedByWrapper, so it gives the destructor nothing to undo.
bool CAcraster::OpenObjects(AcDb::OpenMode mode, bool loadIfNeeded) {
    if (acdbGetObjectId(m_id, m_name) != Acad::eOk) return false;
    if (acdbOpenObject(m_pEntity, m_id, mode) != Acad::eOk) return false;
    ReadEntity();
    if (acdbOpenObject(m_pDef, m_defId, mode) != Acad::eOk) {
        CloseObjects();
        return false;
    }
    if (loadIfNeeded && !m_pDef->isLoaded()) m_pDef->load();
    return true;
}

// Null pointers are skipped and both are nulled afterwards, so a second call or a call after a
// partly failed open does nothing harmful to the state.
void CAcraster::CloseObjects() {
    if (m_pDef) m_pDef->close();
    if (m_pEntity) m_pEntity->close();
    m_pDef = nullptr;
    m_pEntity = nullptr;
}

// On a wrapper that is already open only the count rises; forWrite is not looked at and the copy
// with its edits stays. Only the step from 0 to 1 opens the objects and takes a new copy.
BOOL CAcraster::Open(BOOL forWrite) {
    if (m_nOpen != 0) {
        if (m_nOpen > 0) ++m_nOpen;
        return TRUE;
    }
    LockDocument();
    const bool ok = OpenObjects(forWrite ? AcDb::kForWrite : AcDb::kForRead, true);
    if (ok) {
        delete m_pImage;
        m_pImage = m_pDef->imageCopy(true);
        // Close keeps the region, so a selection outlives closing and reopening; it is made anew
        // only when there is none.
        if (!m_pRegion) ResetRegion();
        m_nOpen = 1;
    }
    UnlockDocument();
    return ok ? TRUE : FALSE;
}

// With a count of 2 the first call only lowers it to 1. The last one drops the copy, and edits not
// yet passed to ReplaceImage go with it.
void CAcraster::Close() {
    if (m_nOpen <= 0) return;
    if (--m_nOpen > 0) return;
    delete m_pImage;
    m_pImage = nullptr;
    // A suspended wrapper has closed its objects already; only the flags are left to clear.
    if (!m_bSuspended) CloseObjects();
    m_bSuspended = FALSE;
    if (g_pArxApp) g_pArxApp->m_nSuspended = 0;
}

// Suspending does not nest: a second TRUE is ignored, and the first FALSE opens the objects again
// however many TRUE calls came before.
void CAcraster::Suspend(BOOL suspend) {
    if (m_nOpen <= 0) return;
    if (suspend) {
        if (m_bSuspended) return;
        CloseObjects();
        m_bSuspended = TRUE;
        if (g_pArxApp) g_pArxApp->m_nSuspended = 1;
        return;
    }
    if (!m_bSuspended) return;
    LockDocument();
    // The definition is not loaded here, because the kept copy still holds the pixels and resuming
    // should not change the load state.
    OpenObjects(AcDb::kForWrite, false);
    m_bSuspended = FALSE;
    if (g_pArxApp) g_pArxApp->m_nSuspended = 0;
    UnlockDocument();
}

void CAcraster::KeepLoaded() {
    if (!m_bLoadedByWrapper || m_nOpen <= 0) return;
    // The wrapper's own write opens have to go first, since the same entity and definition are
    // opened for write below through local pointers.
    Suspend(TRUE);
    LockDocument();
    AcDbRasterImage* entity = nullptr;
    AcDbObjectId defId;
    if (acdbOpenObject(entity, m_id, AcDb::kForWrite) == Acad::eOk) {
        defId = entity->imageDefId();
        entity->close();
    }
    AcDbRasterImageDef* def = nullptr;
    if (acdbOpenObject(def, defId, AcDb::kForWrite) == Acad::eOk) {
        def->unload(true);
        def->load();
        def->close();
    }
    UnlockDocument();
    Suspend(FALSE);
    // With the flag cleared, the destructor no longer unloads the definition.
    m_bLoadedByWrapper = FALSE;
}

// The values are stored in the wrapper so that the pixel conversions and display flags still work
// while the entity is closed. Whoever changes the entity's orientation must call this again, or
// m_xform stays at the old placement.
void CAcraster::ReadEntity() {
    if (!m_pEntity) return;
    m_defId = m_pEntity->imageDefId();
    m_pEntity->getPixelToModelTransform(m_xform);
    m_bShown = m_pEntity->isSetDisplayOpt(AcDbRasterImage::kShow);
    m_bTransparent = m_pEntity->isSetDisplayOpt(AcDbRasterImage::kTransparent);
}

// --- geometry ------------------------------------------------------------------

CSize CAcraster::GetImageSize() const {
    // The definition pointer is null while the wrapper is closed or suspended, so sizes read then
    // are 0 by 0 and the image rectangle is empty.
    if (!m_pDef) return CSize(0, 0);
    AcGeVector2d s = m_pDef->size();
    return CSize(int(s.x), int(s.y));
}

CRect CAcraster::GetImageRect() const {
    CSize s = GetImageSize();
    return CRect(0, 0, s.cx, s.cy);
}

CRect CAcraster::GetSelectionBox() const {
    CRect r(0, 0, 0, 0);
    if (m_pRegion) m_pRegion->GetRgnBox(&r);
    return r;
}

void CAcraster::SelectAll() {
    if (!m_pRegion || !m_pRegion->m_hObject) {
        ResetRegion();
        return;
    }
    CRect r = GetImageRect();
    m_pRegion->SetRectRgn(r.left, r.top, r.right, r.bottom);
}

BOOL CAcraster::HasSelection() const {
    if (!m_pRegion) return FALSE;
    const int size = m_pRegion->GetRegionData(nullptr, 0);
    // The bounding box alone is not enough: a 100 by 100 image selected without its top left
    // quarter still has the full box, but its region needs two rectangles and so more data than
    // one RECT.
    const bool oneRect = size <= int(sizeof(RGNDATAHEADER) + sizeof(RECT));
    return GetSelectionBox() == GetImageRect() && oneRect ? FALSE : TRUE;
}

AcGePoint3d CAcraster::PixelToWorld(int x, int y) const {
    // The half pixel matches the one WorldToPixel adds: pixel 3 enters the transform as 2.5, and
    // on the way back 2.5 + 0.5 gives 3.
    return m_xform.apply(AcGePoint3d(x - 0.5, y - 0.5, 0));
}

CPoint CAcraster::WorldToPixel(const AcGePoint3d& p) const {
    AcGePoint3d q = m_xform.inverse().apply(p);
    return CPoint(int(q.x + 0.5), int(q.y + 0.5));
}

CPoint CAcraster::PixelToScreen(int x, int y) const {
    AcGePoint3d w = PixelToWorld(x, y);
    return WorldToScreen(w.x, w.y);
}

CPoint CAcraster::ScreenToPixel(int x, int y) const { return WorldToPixel(ScreenToWorld(x, y)); }

CRect CAcraster::GetScreenRect() const {
    CSize s = GetImageSize();
    // Two opposite corners are enough to span the rectangle; which of them lies left or above
    // depends on the view and the entity's placement, hence the normalizing.
    CPoint a = PixelToScreen(s.cx, s.cy), b = PixelToScreen(0, 0);
    CRect r(a, b);
    r.NormalizeRect();
    return r;
}

int CAcraster::BuildScreenRegion(CRgn& out) const {
    // CombineRgn needs an existing region as its target, so out is emptied or created first. It is
    // a valid empty region even when there is no selection.
    if (out.m_hObject) out.SetRectRgn(0, 0, 0, 0);
    else out.CreateRectRgn(0, 0, 0, 0);
    if (!m_pRegion) return 0;
    resbuf rb{};
    CRect screen(0, 0, 0, 0);
    // If the variable cannot be read, the screen stays empty and no rectangle passes the test
    // below, though the count is still returned.
    if (acedGetVar("SCREENSIZE", &rb) == RTNORM) screen = CRect(0, 0, int(rb.resval.rpoint[0]), int(rb.resval.rpoint[1]));
    const std::vector<RECT> rects = RectsOf(*m_pRegion);
    for (const RECT& pr : rects) {
        CRect r(PixelToScreen(pr.left, pr.top), PixelToScreen(pr.right, pr.bottom));
        r.NormalizeRect();
        // Zoomed far out, both edges can land on the same screen pixel. Such a rectangle would be
        // empty and vanish, so 40 to 40 becomes 40 to 41.
        if (r.right == r.left) ++r.right;
        if (r.bottom == r.top) ++r.bottom;
        CRect touch;
        // The intersection is only a test; a rectangle that touches the screen is added whole, not
        // clipped to it.
        if (!touch.IntersectRect(&r, &screen)) continue;
        CRgn piece;
        piece.CreateRectRgn(r.left, r.top, r.right, r.bottom);
        out.CombineRgn(&out, &piece, RGN_OR);
    }
    return int(rects.size());
}

AcGePoint3d CAcraster::GetOrientation(double& uX, double& vY) const {
    AcGePoint3d origin;
    AcGeVector3d u, v;
    // Both stay 0, and the origin stays as constructed, when no entity is open or it gives no
    // orientation.
    uX = vY = 0;
    if (m_pEntity && m_pEntity->getOrientation(origin, u, v)) {
        uX = u.x;
        vY = v.y;
    }
    return origin;
}

// --- identity and state ------------------------------------------------------------

void CAcraster::GetAdsName(ads_name& name) const {
    name[0] = name[1] = 0;
    acdbGetAdsName(name, m_id);
}

CString CAcraster::GetFilePath() const {
    const char* path = m_pDef ? m_pDef->activeFileName() : nullptr;
    return path && *path ? CString(path) : CString("File not found");
}

int CAcraster::GetColorDepth() const { return m_pDef ? m_pDef->colorDepth() : 0; }

int CAcraster::GetColorCount() const {
    if (!m_pImage) return 0;
    const Atil::DataModel& m = m_pImage->dataModel();
    // The conditional binds more loosely than the or, so either a bitonal model or one bit per
    // pixel gives 2.
    return m.dataModelType() == Atil::DataModelAttributes::kBitonalModel || m.bitsPerPixel() == 1 ? 2 : 0;
}

// The flag is stored even with the entity closed, but then only in the wrapper: the next
// ReadEntity replaces it with the entity's own setting. SetTransparent works the same way.
void CAcraster::SetShown(BOOL shown) {
    if (m_pEntity) m_pEntity->setDisplayOpt(AcDbRasterImage::kShow, shown != FALSE);
    m_bShown = shown;
}

void CAcraster::SetTransparent(BOOL transparent) {
    if (m_pEntity) m_pEntity->setDisplayOpt(AcDbRasterImage::kTransparent, transparent != FALSE);
    m_bTransparent = transparent;
}

// --- the pen and local edits --------------------------------------------------------

BYTE CAcraster::SetPenColor(COLORREF color) {
    BYTE old = m_nPenFlag;
    m_nPenFlag = (color & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    return old;
}

BYTE CAcraster::SetPenColorFlag(BOOL flag) {
    BYTE old = m_nPenFlag;
    m_nPenFlag = flag ? 1 : 0;
    return old;
}

int CAcraster::SetPenWidth(int width) {
    int old = m_nPenWidth;
    m_nPenWidth = width;
    return old;
}

bool CAcraster::PaintRect(const CRect& rect) {
    if (!m_pImage) return false;
    CRect r;
    CRect image = GetImageRect();
    // A rectangle wholly outside the image returns false, which keeps PaintDot from marking the
    // copy as modified.
    if (!r.IntersectRect(&rect, &image)) return false;
    try {
        const Atil::Size size(r.Width(), r.Height());
        if (m_pImage->dataModel().bitsPerPixel() == 1) {
            // Ink is a pixel of all ones, background 0, pasted under the
            // generic one-bit model and the copy's own model restored.
            const Atil::DataModel one(Atil::DataModelAttributes::kUnsignedInt, Atil::DataModelAttributes::kBitsPerPixel1,
                                      1);
            Atil::Image dot(size, &one, Atil::ImagePixel(m_nPenFlag ? 0 : 1), Atil::Image::kDefaultTiles);
            // A clone is needed because dataModel gives a reference into the image, whose model
            // the next line replaces.
            std::unique_ptr<Atil::DataModel> saved(m_pImage->dataModel().clone());
            m_pImage->setDataModel(one);
            m_pImage->paste(dot, Atil::Offset(r.left, r.top), false);
            m_pImage->setDataModel(*saved);
        } else {
            // Grey and colour copies: black ink, white background in their own model.
            const bool grey = m_pImage->dataModel().bitsPerPixel() == 8;
            // White depends on the depth: 255 fills the one channel of an 8-bit copy, 0xFFFFFF the
            // three colour channels of the others.
            const Atil::UInt32 value = m_nPenFlag ? (grey ? 255u : 0xFFFFFFu) : 0u;
            Atil::Image dot(size, &m_pImage->dataModel(), Atil::ImagePixel(value), Atil::Image::kDefaultTiles);
            m_pImage->paste(dot, Atil::Offset(r.left, r.top), false);
        }
    } catch (const Atil::ATILException&) {
        return false;
    }
    return true;
}

void CAcraster::PaintDot(int x, int y) {
    const int w = m_nPenWidth;
    // The right and bottom edges are exclusive. At x = 10 a width of 3 covers pixels 9 to 11 and a
    // width of 4 covers 8 to 11, the extra pixel going left and up.
    const int left = x - w / 2, top = y - w / 2;
    if (PaintRect(CRect(left, top, left + w, top + w))) m_bModified = TRUE;
}

void CAcraster::FillRegion() {
    if (!m_pRegion) return;
    for (const RECT& r : RectsOf(*m_pRegion)) PaintRect(CRect(r));
    m_bModified = TRUE;
}

void CAcraster::Reorient(int orientation) {
    if (!m_pImage) return;
    try {
        std::unique_ptr<Atil::RowProviderInterface> rows(
            m_pImage->read(m_pImage->size(), Atil::Offset(0, 0), orientation));
        // The new image is built completely from the old one's rows before the old one is deleted.
        // If building it throws, the old copy is still in place and nothing is marked modified.
        auto* turned = new Atil::Image(rows.get());
        if (m_bOwnsImage) delete m_pImage;
        m_pImage = turned;
        // The turned image belongs to the wrapper even when the one before it was the caller's,
        // which is left undeleted.
        m_bOwnsImage = true;
    } catch (const Atil::ATILException&) {
        return;
    }
    m_bModified = TRUE;
}

void CAcraster::FlipH() { Reorient(Atil::kRowsReversed); }
void CAcraster::FlipV() { Reorient(Atil::kColumnsReversed); }

void CAcraster::Rotate90(BOOL plus) {
    Reorient(plus ? Atil::kTurnRight : Atil::kTurnLeft);
    SelectAll();
    m_bModified = TRUE;
}

void CAcraster::Resize(int dpi, int width, int height) {
    if (!m_pImage) return;
    const Atil::Size cur = m_pImage->size();
    const int W = cur.width, H = cur.height;
    int w = width, h = height;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return;
    if (w != W || h != H) {
        // The size given is a frame, and the image is fitted inside it with its proportions kept.
        // For a 1000 by 500 image, 400 by 400 has the smaller ratio, so the width holds and the
        // height becomes 200; 600 by 200 holds the height and gives 400 by 200.
        if (double(w) / h < double(W) / H) h = int(H * (double(w) / W) + 0.5);
        else w = int(W * (double(h) / H) + 0.5);
        // Rounding can reach 0 for very thin images: 1000 by 1 fitted to width 100 gives int(0.1 +
        // 0.5) = 0, raised to 1.
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    try {
        Atil::RowProviderInterface* rows = m_pImage->read(cur, Atil::Offset(0, 0), Atil::kAsIs);
        std::unique_ptr<Atil::RowProviderInterface> source;
        if (w == W && h == H) source.reset(rows);
        else source.reset(Atil::newResampleFilter(rows, Atil::Size(w, h), 0, 0));
        auto* sized = new Atil::Image(source.get());
        if (m_bOwnsImage) delete m_pImage;
        m_pImage = sized;
        m_bOwnsImage = true;
    } catch (const Atil::ATILException&) {
        return;
    }
    if (dpi > 0 && dpi != m_nDpi && m_pEntity) {
        // The drawing size stays: one pixel's vectors shrink by the dpi's growth.
        AcGePoint3d origin;
        AcGeVector3d u, v;
        if (m_pEntity->getOrientation(origin, u, v)) {
            // Going from 300 to 600 dpi gives f = 2, so both vectors are halved. m_nDpi must still
            // hold the old value here and is updated only afterwards.
            const double f = double(dpi) / m_nDpi;
            m_pEntity->setOrientation(origin, u / f, v / f);
            // The changed vectors make the stored pixel transform out of date, so it is read
            // again.
            ReadEntity();
        }
    }
    if (dpi > 0) m_nDpi = dpi;
    SelectAll();
    m_bModified = TRUE;
}

BOOL CAcraster::ExportTiff(const CString& path) {
    if (!m_pImage) return FALSE;
    try {
        std::unique_ptr<Atil::RowProviderInterface> rows(
            m_pImage->read(m_pImage->size(), Atil::Offset(0, 0), Atil::kAsIs));
        if (!rows) return FALSE;
        Atil::TiffFormatCodec codec(3);
        Atil::FileWriteDescriptor out(&codec);
        // The path as UTF-16 code units (a BMP-only path as the codec's
        // specifier takes it), ended by a zero.
        std::vector<Atil::Byte> utf16;
        const std::string utf8 = path.GetString();
        for (size_t i = 0; i < utf8.size();) {
            unsigned c = static_cast<unsigned char>(utf8[i]);
            unsigned cp = c;
            // The lead byte tells how many continuation bytes follow, and the mask strips its
            // length bits. For C3 A9, extra is 1, C3 & 1F leaves 3, and 3 << 6 | 29 gives E9 (all
            // hexadecimal).
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra) cp = c & (0x3F >> extra);
            ++i;
            for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
            auto put = [&](unsigned unit) {
                // The low byte goes first, so E9 is stored as the bytes E9 00.
                utf16.push_back(Atil::Byte(unit & 0xFF));
                utf16.push_back(Atil::Byte(unit >> 8));
            };
            if (cp >= 0x10000) {
                // Code points above FFFF become a surrogate pair. For 1F600 the rest is F600,
                // whose upper bits give D83D and whose lower ten give DE00.
                cp -= 0x10000;
                put(0xD800 | (cp >> 10));
                put(0xDC00 | (cp & 0x3FF));
            } else {
                put(cp);
            }
        }
        utf16.push_back(0);
        utf16.push_back(0);
        Atil::StringBuffer buffer(utf16.size(), utf16.data(), Atil::StringBuffer::kUTF_16);
        Atil::FileSpecifier file(buffer, Atil::FileSpecifier::kFilePath);
        std::remove(path.GetString());
        if (!out.setFileSpecifier(file)) return FALSE;
        // The frame comes first, then its properties, and the rows last, so that compression and
        // density are set before any pixel is written.
        out.createImageFrame(rows->dataModel(), rows->size());
        std::unique_ptr<Atil::FormatCodecPropertyInterface> prop(out.getProperty(2));
        // The cast checks that the property fetched really is the compression one; if not, the
        // step is skipped and the export goes on. The density below is handled likewise.
        if (auto* compression = dynamic_cast<Atil::TiffCompression*>(prop.get())) {
            compression->selectCompression(Atil::TiffCompression::kCcittFax4);
            out.setProperty(compression);
        }
        prop.reset(out.getProperty(3));
        if (auto* density = dynamic_cast<Atil::DensityProperty*>(prop.get())) {
            // The dpi travels with the file, so Resize's new value reaches whoever reads the TIFF.
            density->setDensity(m_nDpi, m_nDpi);
            out.setProperty(density);
        }
        out.writeImageFrame(rows.get());
    } catch (const Atil::ATILException& e) {
        (void)e.getMessage();
        return FALSE;
    }
    return TRUE;
}

void CAcraster::ReplaceImage(BOOL queueSave) {
    // Both objects and the copy must be at hand, so a suspended wrapper commits nothing and keeps
    // its edits.
    if (m_nOpen <= 0 || m_bSuspended || !m_pDef || !m_pEntity || !m_pImage) return;
    LockDocument();
    if (Atil::Image* target = m_pDef->openImage()) {
        *target = *m_pImage;
        // The copy's pixels are in the definition now. The pointer is nulled so that, if the
        // objects cannot be opened again below, no stale copy is left behind.
        delete m_pImage;
        m_pImage = nullptr;
        m_pEntity->close();
        m_pEntity = nullptr;
        m_pDef->closeImage();
        m_pDef->close();
        m_pDef = nullptr;
        acedPostCommand("\t");
        if (acdbOpenObject(m_pEntity, m_id, AcDb::kForWrite) == Acad::eOk) {
            ReadEntity();
            acdbOpenObject(m_pDef, m_defId, AcDb::kForWrite);
        }
        // The copy is taken afresh from the definition, so later edits start from what was
        // committed.
        if (m_pDef) m_pImage = m_pDef->imageCopy(true);
        m_bModified = FALSE;
        if (queueSave && m_pDef && g_pArxApp) CSaveRaster::Queue(g_pArxApp->m_pSaveHead, m_pDef);
    }
    // The selection stays inside the image whatever size the copy had.
    CRect box = GetSelectionBox(), image = GetImageRect();
    CRect inside;
    // A quarter turn of a 200 by 100 image leaves a 200 by 100 selection on a 100 by 200 image;
    // their intersection is 100 by 100, not the box, so the whole image is selected.
    if (!inside.IntersectRect(&box, &image) || inside != box) SelectAll();
    UnlockDocument();
}

// --- the current raster ----------------------------------------------------------

void DropCurrentRaster() {
    if (!g_pArxApp || !g_pArxApp->m_pRaster) return;
    CAcraster* raster = g_pArxApp->m_pRaster;
    // The pointer is cleared before the delete, so it never names a raster whose destructor is
    // running.
    g_pArxApp->m_pRaster = nullptr;
    delete raster;
}

CCurentRaster::CCurentRaster() {
    m_pRaster = g_pArxApp ? g_pArxApp->m_pRaster : nullptr;
    // This adds one to the open count, so scopes can nest: only the outermost one opens the
    // objects, and an inner one leaves them open when it ends.
    if (m_pRaster && !m_pRaster->Open(TRUE)) {
        DropCurrentRaster();
        m_pRaster = nullptr;
    }
}

CCurentRaster::~CCurentRaster() {
    // The raster may have been dropped or replaced during the scope. Comparing pointers first
    // avoids calling Close on one that is already deleted.
    if (m_pRaster && g_pArxApp && g_pArxApp->m_pRaster == m_pRaster) m_pRaster->Close();
}
