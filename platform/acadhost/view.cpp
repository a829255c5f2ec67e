// The drawing view's picture: the current document through cadkit's
// renderer on a device context, and the off-screen shot of it. The renderer
// keeps reduced copies of the definitions' pixels here from one paint to the
// next, each under the stamp of the pixels it was made of.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acadhost_impl.h"
#include "platform/acadhost/acraster.h"
#include "platform/acadhost/atil.h"
#include "platform/cadkit/cadkit.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdidefs.h"

namespace {

// The renderer's host: the definitions of the document, which answer for
// their images with the pixels in memory (what closeImage committed), or
// with none while they are not loaded.
class ViewContext : public OdGiContextForDbDatabase {
public:
    using Copies = std::map<unsigned long long, std::unique_ptr<OdGiImageReductions>>;
    ViewContext(const AcDbDatabase& db, Copies& copies) : m_db(db), m_copies(copies) {}
    ~ViewContext() override {
        // The copies of pixels this paint did not show (changed, unloaded or
        // in another drawing) go.
        for (auto it = m_copies.begin(); it != m_copies.end();)
            it = m_used.count(it->first) ? std::next(it) : m_copies.erase(it);
    }
    bool imagePixels(const std::string& imageDef, const ImgPage*& page) override {
        page = nullptr;
        const AcDbRasterImageDef* def = definition(imageDef);
        if (!def) return false;
        if (const Atil::Image* image = def->loadedImage()) page = &image->page();
        return true;
    }
    OdGiImageReductions* imageReductions(const std::string& imageDef) override {
        const AcDbRasterImageDef* def = definition(imageDef);
        if (!def || !def->loadedImage()) return nullptr;
        std::unique_ptr<OdGiImageReductions>& copies = m_copies[def->imageStamp()];
        if (!copies) copies = std::make_unique<OdGiImageReductions>();
        m_used.insert(def->imageStamp());
        return copies.get();
    }

private:
    const AcDbRasterImageDef* definition(const std::string& imageDef) const {
        // toOd names each definition "D" and its index in the database.
        if (imageDef.size() < 2 || imageDef[0] != 'D') return nullptr;
        char* end = nullptr;
        unsigned long index = std::strtoul(imageDef.c_str() + 1, &end, 10);
        if (!end || *end || index > 0xFFFFFFFFul) return nullptr;
        return dynamic_cast<const AcDbRasterImageDef*>(m_db.peek(m_db.idAt(uint32_t(index))));
    }
    const AcDbDatabase& m_db;
    Copies& m_copies;
    std::set<unsigned long long> m_used;
};

}  // namespace

bool CAcadSession::PaintView(HDC dc, int width, int height) {
    if (!dc || width < 1 || height < 1) return false;
    RECT all{0, 0, width, height};
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc, &all, white);
    ::DeleteObject(white);
    if (!m_current) return false;
    const AcDbDatabase& db = *m_current->database();
    ViewContext ctx(db, impl().viewCopies);
    std::shared_ptr<OdDbDatabase> od = db.toOd();
    od->currentLayout = "Model";
    if (!db.tilemode())
        for (const auto& l : od->layouts)
            if (acadhost::upperAscii(l.name) != "MODEL") {
                od->currentLayout = l.name;
                break;
            }
    ctx.setDatabase(od);
    try {
        OdGsDevicePtr device = OdDbGsManager::setupActiveLayoutViews(OdGsModule(false).createDevice(), &ctx);
        if (!device || !device->viewAt(0)) return false;
        device->setLogicalPalette(odcmAcadLightPalette(), 256);
        device->setBackgroundColor(RGB(255, 255, 255));
        device->setWindowHDC(dc);
        device->onSize(all);
        const AcGePoint3d c = ViewCentre();
        const double size = ViewSize();
        device->viewAt(0)->setView({c.x, c.y, 1}, {c.x, c.y, 0}, {0, 1, 0}, size * width / height, size);
        device->viewAt(0)->setViewportBorderVisibility(false);
        device->update();
    } catch (const OdError& e) {
        AddHistory("The view cannot be painted: " + e.description());
        return false;
    }
    return true;
}

bool CAcadSession::SaveViewPng(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "!shot needs a file name";
        return false;
    }
    CDC dc;
    CBitmap bitmap;
    if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateBitmap(m_screenW, m_screenH, 1, 32, nullptr)) {
        error = "no bitmap of " + std::to_string(m_screenW) + " x " + std::to_string(m_screenH) + " pixels";
        return false;
    }
    CBitmap* old = dc.SelectObject(&bitmap);
    PaintView(dc.GetSafeHdc(), m_screenW, m_screenH);
    dc.SelectObject(old);
    if (!WriteBitmapPng(HBITMAP(bitmap), path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
