/*
 * Draws CAD views into a device context, a cached screen image or an enhanced metafile, and
 * measures the points of a metafile. RenderAimed runs one device update with the camera changed
 * for its duration, guarded by CCadSavedView. DrawThroughScreenCache and RenderToEmf leave the
 * drawing itself to a render callback: they prepare the DC and the rectangles, then keep or
 * rewrite the result. EmfOutputOf settles size and resolution before RenderToEmf opens its
 * metafile. EmfPointBounds works on raw bytes alone and shares no state with the others.
 */
#include "cadexchange/cademf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cadexchange/tdwg.h"
#include "platform/gdi/emf.h"

namespace {

// The eight bytes that start a metafile record. size counts the whole record, these bytes
// included, so adding it to a position reaches the next one.
struct EmfRecordHeader {
    uint32_t type, size;
};

}  // namespace

CCadSavedView::CCadSavedView(OdGsView* v) : view(v) {
    if (!v) return;
    position = v->position(), target = v->target(), up = v->upVector();
    fieldWidth = v->fieldWidth(), fieldHeight = v->fieldHeight();
    perspective = v->isPerspective();
    mode = v->mode();
}

// Runs on the error returns of RenderAimed too, so the next user of the view finds the old camera.
// The view must outlive this object.
CCadSavedView::~CCadSavedView() {
    if (!view) return;
    view->setView(position, target, up, fieldWidth, fieldHeight, perspective);
    view->setMode(mode);
}

BOOL RenderAimed(OdGsDevice* device, CDC* target, const CRect& rect,
                 const std::function<void(OdGsView&, const CCadSavedView&)>& aim, CString& error,
                 CCadPointBounds* points) {
    if (!device) return FALSE;
    // No room on the device: nothing is drawn.
    if (rect.Width() <= 0 || rect.Height() <= 0) return TRUE;
    device->setWindowHDC(target ? target->GetSafeHdc() : nullptr);
    device->onSize(RECT{rect.left, rect.top, rect.right, rect.bottom});
    // Declared outside the try block, so the camera is put back only after update has ended or its
    // exception has been caught.
    CCadSavedView saved(device->viewAt(0));
    if (saved.view) aim(*saved.view, saved);
    try {
        if (points) points->any = device->updatePointBounds(points->rect);
        else device->update();
    } catch (const OdError& e) {
        error = e.description().c_str();
        return FALSE;
    } catch (...) {
        error = "Error during rendering";
        return FALSE;
    }
    return TRUE;
}

bool DrawThroughScreenCache(CDC* target, const CRect& device, const CRect& world, BOOL force, bool straight,
                            COLORREF background, std::map<int, std::unique_ptr<CScreenDmp>>& cache, int key,
                            const std::function<void()>& invalidate,
                            const std::function<void(CDC*, const CRect&, const CRect&)>& render) {
    CExtentsFit fit(device.left, device.top, device.right, device.bottom, world.left, world.top, world.right,
                    world.bottom);
    // A fit of zero size (no window, or nothing to show) draws nothing.
    if (fit.m_dScale <= 0 || fit.m_rcDevice.Width() <= 0 || fit.m_rcDevice.Height() <= 0) return false;
    // render has to fill the whole device rectangle, not just the fitted part, so its corners are
    // converted back to world units.
    CPoint a = fit.DeviceToWorld(device.left, device.top), b = fit.DeviceToWorld(device.right, device.bottom);
    CRect covered(a.x, a.y, b.x, b.y);
    if (straight) {
        render(target, device, covered);
        return false;
    }
    auto cached = cache.find(key);
    // invalidate runs with force and also when no image is stored under key, but not when a stored
    // image merely shows another fit. It must leave this map entry in place, because the iterator
    // is used again right after it.
    if (force || cached == cache.end()) {
        invalidate();
        if (cached != cache.end()) cache.erase(cached);
    } else if (cached->second->IsSame(fit, covered)) {
        cached->second->Draw(target);
        return false;
    } else {
        cache.erase(cached);
    }
    auto dmp = std::make_unique<CScreenDmp>(target, device.left, device.top, device.right, device.bottom,
                                            covered.left, covered.top, covered.right, covered.bottom);
    if (!dmp->IsValid()) {
        render(target, device, covered);
        return true;
    }
    // The map takes ownership in the next step; the plain pointer is kept for drawing.
    CScreenDmp* p = dmp.get();
    cache[key] = std::move(dmp);
    p->m_dc.FillSolidRect(0, 0, device.Width(), device.Height(), background);
    // The image has its own origin, so the device rectangle is moved to 0, 0 while the covered
    // world stays that of a direct render.
    render(&p->m_dc, CRect(0, 0, device.Width(), device.Height()), covered);
    p->Draw(target);
    return true;
}

CEmfOutput EmfOutputOf(int width, int height, const CRect& world, int resolution) {
    CEmfOutput o;
    o.resolution = resolution <= 0 ? 300 : resolution;
    // An inch is 254000 document units, so a world 2540000 wide at 300 gives 10 inches and 3000
    // pixels. Only two zeros trigger this; a single 0 is kept as given.
    if (width == 0 && height == 0) {
        width = int((world.right - world.left) / 254000.0 * o.resolution + 0.5);
        height = int((world.bottom - world.top) / 254000.0 * o.resolution + 0.5);
    }
    o.width = width, o.height = height;
    o.device = CExtentsFit(0, 0, width, height, world.left, world.top, world.right, world.bottom).m_rcDevice;
    return o;
}

HENHMETAFILE RenderToEmf(int width, int height, const CRect& world, int resolution,
                         const std::function<void(CDC*, const CRect&)>& render, CString& error) {
    const CEmfOutput output = EmfOutputOf(width, height, world, resolution);
    width = output.width, height = output.height, resolution = output.resolution;
    const CRect& device = output.device;
    // 3000 device pixels at 300 per inch give 3000 / 300 * 2540 = 25400, which is 254 mm.
    RECT frame{0, 0, int(device.Width() / double(resolution) * 2540 + 0.5),
               int(device.Height() / double(resolution) * 2540 + 0.5)};
    HDC screen = ::GetDC(nullptr);
    HDC mdc = CreateEnhMetaFile(screen, nullptr, &frame, nullptr);
    ::ReleaseDC(nullptr, screen);
    if (!mdc) {
        error = "Empty emf generated";
        return nullptr;
    }
    ::SetMapMode(mdc, MM_ANISOTROPIC);
    ::SetPolyFillMode(mdc, WINDING);
    {
        CDC dc;
        dc.Attach(mdc);
        render(&dc, device);
        // A CDC deletes the DC still attached to it when it is destroyed, and CloseEnhMetaFile
        // needs the handle.
        dc.Detach();
    }
    HENHMETAFILE emf = CloseEnhMetaFile(mdc);
    if (!emf) {
        error = "Empty emf generated";
        return nullptr;
    }
    // The first call only asks for the size. The bytes are edited in memory, so the first metafile
    // can be deleted once they are copied.
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(emf, size, bits.data());
    DeleteEnhMetaFile(emf);
    bool empty = size < sizeof(ENHMETAHEADER);
    if (!empty) {
        ENHMETAHEADER h;
        std::memcpy(&h, bits.data(), sizeof(h));
        // These bounds mark a metafile in which nothing was drawn.
        empty = h.rclBounds.left == 0 && h.rclBounds.top == 0 && h.rclBounds.right == -1 && h.rclBounds.bottom == -1;
        if (!empty) {
            // The fields must agree with each other: 3000 pixels at 300 give a frame of 25400, 254
            // mm and 254000 micrometres. A reader then derives the requested resolution instead of
            // that of the screen used as reference.
            h.rclBounds = {0, 0, width, height};
            auto fr = [&](LONG v) { return LONG(v / double(resolution) * 25.4 * 100); };
            h.rclFrame = {fr(0), fr(0), fr(width), fr(height)};
            h.szlDevice = {width, height};
            h.szlMillimeters = {(h.rclFrame.right - h.rclFrame.left) / 100, (h.rclFrame.bottom - h.rclFrame.top) / 100};
            h.szlMicrometers = {h.szlMillimeters.cx * 1000, h.szlMillimeters.cy * 1000};
            std::memcpy(bits.data(), &h, sizeof(h));
            // The background rectangle over the whole output becomes a comment.
            size_t pos = h.nSize;
            while (pos + 8 <= bits.size()) {
                EmfRecordHeader r;
                std::memcpy(&r, bits.data() + pos, 8);
                // A size of 0 would keep the walk on the same record, and one past the end would
                // read outside the buffer.
                if (r.size < 8 || pos + r.size > bits.size()) break;
                if (r.type == EMR_RECTANGLE && r.size >= 24) {
                    int32_t box[4];
                    std::memcpy(box, bits.data() + pos + 8, 16);
                    // The box corners are inclusive, hence the + 1: 0 to 2999 is 3000 wide.
                    if (box[2] - box[0] + 1 == device.Width() && box[3] - box[1] + 1 == device.Height()) {
                        // The record keeps its length, so the records after it and the totals in
                        // the header still hold. Of 24 bytes, 12 are left as comment data.
                        uint32_t comment[3] = {EMR_GDICOMMENT, r.size, r.size - 12};
                        std::memcpy(bits.data() + pos, comment, 12);
                    }
                }
                pos += r.size;
            }
        }
    }
    if (empty) {
        error = "Empty emf generated";
        return nullptr;
    }
    // The caller owns the new handle.
    HENHMETAFILE out = SetEnhMetaFileBits(UINT(bits.size()), bits.data());
    if (!out) error = "Empty emf generated";
    return out;
}

// Walks the records and stops at the first with an impossible size, keeping the points found so
// far. bounds is left untouched when the result is false. Control points of curves count like
// other points, so the rectangle can be larger than the curve.
bool EmfPointBounds(const unsigned char* bits, size_t size, RECT& bounds) {
    bool any = false;
    auto add = [&](long x, long y) {
        if (!any) bounds = {LONG(x), LONG(y), LONG(x), LONG(y)};
        else bounds = {std::min<LONG>(bounds.left, LONG(x)), std::min<LONG>(bounds.top, LONG(y)),
                       std::max<LONG>(bounds.right, LONG(x)), std::max<LONG>(bounds.bottom, LONG(y))};
        any = true;
    };
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bits + at, 4);
        return v;
    };
    auto i32 = [&](size_t at) { return long(int32_t(u32(at))); };
    auto i16 = [&](size_t at) {
        int16_t v;
        std::memcpy(&v, bits + at, 2);
        return long(v);
    };
    if (size < 8) return false;
    size_t pos = 0;
    bool first = true;
    while (pos + 8 <= size) {
        uint32_t type = u32(pos), rsize = u32(pos + 4);
        // pos does not exceed size here, so the subtraction cannot wrap.
        if (rsize < 8 || rsize > size - pos) break;
        size_t end = pos + rsize;
        if (first) {
            first = false;  // the header
        } else if (type == 15 || type == 27 || type == 54) {  // set pixel, move to, line to
            if (pos + 16 <= end) add(i32(pos + 8), i32(pos + 12));
        } else if ((type >= 2 && type <= 6) || (type >= 85 && type <= 89)) {  // one point list
            // The points start at 28, after 8 bytes of record head, a 16-byte rectangle and the
            // count. The higher types store a point as two 16-bit values.
            size_t pt = type >= 85 ? 4 : 8;
            if (pos + 28 <= end) {
                size_t n = u32(pos + 24);
                // Dividing the room avoids an overflow in n * pt: a 40-byte record with 4-byte
                // points holds (40 - 28) / 4 = 3.
                if (n <= (end - pos - 28) / pt)
                    for (size_t i = 0; i < n; ++i) {
                        size_t at = pos + 28 + i * pt;
                        if (pt == 4) add(i16(at), i16(at + 2));
                        else add(i32(at), i32(at + 4));
                    }
            }
        } else if (type == 7 || type == 8 || type == 90 || type == 91) {  // poly-polylines and polygons
            size_t pt = type >= 90 ? 4 : 8;
            if (pos + 32 <= end) {
                size_t polys = u32(pos + 24), n = u32(pos + 28);
                size_t room = end - pos - 32;
                // One count per polygon precedes the points, so with 2 polygons they start at 32 +
                // 8 = 40. The first test has to come first, as it keeps room - polys * 4 from
                // wrapping.
                if (polys <= room / 4 && n <= (room - polys * 4) / pt)
                    for (size_t i = 0; i < n; ++i) {
                        size_t at = pos + 32 + polys * 4 + i * pt;
                        if (pt == 4) add(i16(at), i16(at + 2));
                        else add(i32(at), i32(at + 4));
                    }
            }
        }
        pos = end;
    }
    return any;
}
