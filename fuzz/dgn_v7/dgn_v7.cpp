// DGN design files from outside: arbitrary bytes read as a V7 design. The
// read gives a design or an error with a description; a design is made into
// a drawing (levels, references absent), drawn at 10 dpi into a small memory
// DC, and written back, and the written bytes read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>

#include "platform/cadkit/dgnmodel.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/gdidefs.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OdDgDatabasePtr db;
    try {
        db = odDgRead(data, size);
    } catch (const OdError& e) {
        if (e.description().empty()) std::abort();
        return 0;
    }
    if (!db || db->elements.empty()) std::abort();
    OdDbDatabasePtr drawing = odDgMakeDrawing(*db, db->currentPalette());
    OdGeExtents3d ext = db->extents();
    class Context : public OdGiContextForDbDatabase {} ctx;
    ctx.setDatabase(drawing);
    auto module = odrxLoadModule("WinGDI.txv");
    OdGsDevicePtr device = OdDbGsManager::setupActiveLayoutViews(module->createDevice(), &ctx);
    if (device && ext.isValid()) {
        double w = ext.max.x - ext.min.x, h = ext.max.y - ext.min.y;
        // 10 dpi of a drawing 841 mm wide, at most 64 pixels a side.
        int pw = 33, ph = w > 0 ? int(std::min(64.0, 33.0 * h / w) + 1) : 33;
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP bmp = ::CreateCompatibleBitmap(dc, pw, ph);
        HBITMAP old = ::SelectObject(dc, bmp);
        device->setWindowHDC(dc);
        device->onSize(RECT{0, 0, pw, ph});
        if (OdGsView* v = device->viewAt(0)) {
            OdGePoint3d c{(ext.min.x + ext.max.x) / 2, (ext.min.y + ext.max.y) / 2, 0};
            v->setView({c.x, c.y, 1}, c, {0, 1, 0}, w > 0 ? w : 1, h > 0 ? h : 1);
        }
        device->update();
        ::SelectObject(dc, old);
        ::DeleteObject(bmp);
        ::DeleteDC(dc);
    }
    std::vector<uint8_t> out = db->write();
    try {
        OdDgDatabasePtr again = odDgRead(out.data(), out.size());
        if (again->elements.size() != db->elements.size()) std::abort();
    } catch (const OdError&) {
        std::abort();
    }
    return 0;
}
