// The picture side of the drawing host: devices, cached screen images,
// rendering into any DC and into metafiles, and the display switches.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cadexchange/cademf.h"
#include "cadexchange/tdwg.h"
#include "platform/gdi/emf.h"

// --- abort hooks ----------------------------------------------------------------

void CDDRenderCallBack::CheckAbort() {
    // Looks for a waiting message in the given range without removing it, so the normal message
    // loop still handles it. The exception is what ends the render.
    MSG msg;
    if (::PeekMessage(&msg, nullptr, 0x200, 0x20E, PM_NOREMOVE)) throw OdError("Render aborted by user");
}

void CDDThumbRender::CheckAbort() {
    // Watches for a single message rather than a range, so less input stops a thumbnail than stops
    // a full render.
    MSG msg;
    if (::PeekMessage(&msg, nullptr, 0x201, 0x201, PM_NOREMOVE)) throw OdError("Thumbnail creation aborted");
}

// --- CExtentsFit -------------------------------------------------------------------

CExtentsFit::CExtentsFit(int dl, int dt, int dr, int db, int wl, int wt, int wr, int wb, BOOL moveToOrigin)
    : m_rcDevice(dl, dt, dr, db), m_rcWorld(wl, wt, wr, wb), m_rcRequested(dl, dt, dr, db) {
    // Shrinks the device rectangle around its centre to the world's aspect; the negative d makes
    // InflateRect shrink. A 200 x 100 world on a 100 x 100 device gives d = -25 and a height of
    // 50. If either rectangle is empty or reversed, it is left unfitted.
    double ww = double(wr - wl), wh = double(wb - wt);
    double w = double(dr - dl), h = double(db - dt);
    if (ww > 0 && wh > 0 && w > 0 && h > 0) {
        double a = ww / wh;
        if (a > w / h) {
            int d = -int((h - (wh / ww) * w) * 0.5 + 0.5);
            m_rcDevice.InflateRect(0, d);
        } else {
            int d = -int((w - a * h) * 0.5 + 0.5);
            m_rcDevice.InflateRect(d, 0);
        }
    }
    int nw = m_rcDevice.right - m_rcDevice.left;
    // World units per device pixel, 200 / 100 = 2 in that case, and 0 for a zero width. It is
    // taken from the fitted width, so it has to follow the shrinking; the move to the origin does
    // not affect it.
    m_dScale = nw != 0 ? ww / nw : 0;
    if (moveToOrigin) m_rcDevice.OffsetRect(-m_rcDevice.left, -m_rcDevice.top);
}

CExtentsFit::CExtentsFit(const RECT& device, const C3DPoint& minimum, const C3DPoint& maximum)
    : m_rcDevice(device), m_dExtents{minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z},
      m_rcRequested(device) {
    // The same fit for real-valued extents, with a positive d because DeflateRect shrinks. Extents
    // of 10 x 5 on 200 x 200 pixels lose 50 at top and bottom, and the scale is 10 / 200 = 0.05.
    const double W = maximum.x - minimum.x, H = maximum.y - minimum.y;
    const double w = double(m_rcDevice.Width()), h = double(m_rcDevice.Height());
    if (W > 0 && H > 0 && w > 0 && h > 0) {
        if (W / H > w / h) {
            const int d = int((h - H / W * w) / 2 + 0.5);
            m_rcDevice.DeflateRect(0, d);
        } else {
            const int d = int((w - W / H * h) / 2 + 0.5);
            m_rcDevice.DeflateRect(d, 0);
        }
    }
    const int nw = m_rcDevice.Width();
    m_dScale = nw > 0 ? W / nw : 0;
}

CPoint CExtentsFit::DeviceToWorld(int x, int y) const {
    // Measures from the fitted rectangle, not the requested one. At a scale of 2 with both origins
    // at 0, pixel 10 maps to 20. Points outside the rectangle are not clipped.
    return CPoint(int((x - m_rcDevice.left) * m_dScale + m_rcWorld.left + 0.5),
                  int((y - m_rcDevice.top) * m_dScale + m_rcWorld.top + 0.5));
}

// --- CScreenDmp --------------------------------------------------------------------

CScreenDmp::CScreenDmp(CDC* source, int l, int t, int r, int b, int wl, int wt, int wr, int wb)
    : m_rcDevice(l, t, r, b), m_rcWorld(wl, wt, wr, wb) {
    // On an empty rectangle or a failed bitmap the object stays without an image. If the DC fails,
    // the bitmap is deleted again, so a bitmap never remains without its DC.
    if (r - l <= 0 || b - t <= 0) return;
    if (!CreateCompatibleBitmap(source, r - l, b - t)) return;
    if (!m_dc.CreateCompatibleDC(source)) {
        DeleteObject();
        return;
    }
    m_dc.SelectObject(this);
}

CScreenDmp::~CScreenDmp() {
    // The DC goes first, because GDI does not delete a bitmap that is still selected into a DC.
    m_dc.DeleteDC();
    DeleteObject();
}

BOOL CScreenDmp::IsSame(const CExtentsFit& fit, const CRect& world) const {
    // The requested device rectangle must match exactly, and it is the one before fitting. The
    // world edges may each differ by up to 9 units and the image is still reused.
    return fit.m_rcRequested == m_rcDevice && std::abs(world.left - m_rcWorld.left) < 10 && std::abs(world.top - m_rcWorld.top) < 10 &&
           std::abs(world.right - m_rcWorld.right) < 10 && std::abs(world.bottom - m_rcWorld.bottom) < 10;
}

void CScreenDmp::Draw(CDC* target) {
    target->BitBlt(m_rcDevice.left, m_rcDevice.top, m_rcDevice.Width(), m_rcDevice.Height(), &m_dc, 0, 0, SRCCOPY);
}

// --- devices ------------------------------------------------------------------------

BOOL CTDwg::CreateDevice(int layout, BOOL openGL) {
    std::string id;
    CString name = GetLayoutName(layout, &id);
    if (name.IsEmpty()) return FALSE;
    // Runs before this call's device is made, because the first computation of a layout may call
    // CreateDevice itself and replace m_pDevice. The nested call finds the layout marked as
    // computed and goes straight on.
    InitLayout(layout);
    // Set after InitLayout, whose nested GDI device would reset the flag to FALSE.
    m_bOpenGL = openGL;
    const char* failure = openGL ? "Can't create OpenGL device" : "Can't create GDI device";
    try {
        auto module = odrxLoadModule(openGL ? "WinOpenGL.txv" : "WinGDI.txv");
        OdGsDevicePtr device = module ? module->createDevice() : nullptr;
        // Stored already here because SetWhiteBackground below acts on m_pDevice. The views set up
        // later replace it.
        m_pDevice = device;
        if (!device) {
            m_strError = failure;
            m_bOpenGL = FALSE;
            return FALSE;
        }
        if (!openGL) {
            device->setBoolProperty("DoubleBufferEnabled", false);
            if (m_bSoftwareHLR) device->setBoolProperty("EnableSoftwareHLR", true);
        }
        SetWhiteBackground(m_bWhiteBackground, FALSE);
        // Has to precede setupActiveLayoutViews, which builds views for the layout that is current
        // in the database. The stored name is preferred over the display name, so the model is set
        // as "MODEL".
        database()->currentLayout = id.empty() ? std::string(name.GetString()) : id;
        m_pDevice = OdDbGsManager::setupActiveLayoutViews(device, this);
        if (!m_pDevice) throw OdError(failure);
        for (int i = 0; i < m_pDevice->numViews(); ++i) m_pDevice->viewAt(i)->setViewportBorderVisibility(false);
        return TRUE;
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
    } catch (...) {
        m_strError = failure;
    }
    m_bOpenGL = FALSE;
    return FALSE;
}

BOOL CTDwg::Render(CDC* target, const CRect& device, C3DRect box, double roll) {
    // An empty name means the current layout, so this swaps the OpenGL device for a GDI one before
    // drawing.
    if (m_bOpenGL) SetActiveLayout(CString());
    if (box.IsNull()) box = GetLayoutExtents(-1);
    return RenderAimed(
        m_pDevice.get(), target, device,
        [&](OdGsView& v, const CCadSavedView& saved) {
            int layout = CurrentLayoutIndex();
            C3DPoint cE = GetLayoutExtents(layout).Centre();
            C3DPoint cB = box.Centre();
            double bw = box.p2.x - box.p1.x, bh = box.p2.y - box.p1.y;
            if (layout == 0) {
                // Moves the view by the distance between the centre of the extents and the centre
                // of the box, before the zoom.
                v.dolly(cB.x - cE.x, cB.y - cE.y, 0);
                // The device shows the whole field at the scale that fits
                // it in both directions; the zoom gives the field the size at
                // which that scale shows the box's width across the device,
                // so the picture lies where the drawing's points map to.
                if (bw > 0) {
                    // The plain ratio remains when a field or device size is not positive. For an
                    // 800 x 600 device, a 400 x 600 field and a box 100 wide, the full formula
                    // gives 8 / min(2, 1) = 8. The field then becomes 50 x 75, and its height fits
                    // at 8 pixels per unit, just what the box width asks for.
                    double factor = saved.fieldWidth / bw;
                    const double w = device.Width(), h = device.Height();
                    if (saved.fieldWidth > 0 && saved.fieldHeight > 0 && w > 0 && h > 0)
                        factor = (w / bw) / std::min(w / saved.fieldWidth, h / saved.fieldHeight);
                    v.zoom(factor);
                }
                v.roll(roll);
                if (database()->lineWeightDisplay && bw > 0 && LayoutScale(0) != 0)
                    v.setLineweightToDcScale((device.Width() * 100.0 / bw) / LayoutScale(0));
                else
                    v.setLineweightToDcScale(0);
            } else {
                // Paper layouts are aimed directly at the box. The saved z values and up vector
                // keep the viewing direction, and roll is not used here.
                v.setView({cB.x, cB.y, saved.position.z}, {cB.x, cB.y, saved.target.z}, saved.up, bw, bh, false);
            }
        },
        m_strError);
}

BOOL CTDwg::Draw(CDC* target, int left, int top, int right, int bottom, int wl, int wt, int wr, int wb, BOOL force) {
    int layout = CurrentLayoutIndex();
    CRect world(wl, wt, wr, wb);
    // Four zeros ask for the whole current layout.
    if (wl == 0 && wt == 0 && wr == 0 && wb == 0) world = GetLayoutRect(layout);
    CRect device(left, top, right, bottom);
    auto render = [&](CDC* dc, const CRect& rect, const CRect& covered) {
        // One render: the graphics system here needs no enlarged first pass.
        if (dc != target) m_bRegenPending = FALSE;
        // The covered area arrives in document units and is turned into drawing coordinates for
        // Render. A pending regeneration is cleared only when the target is a cached image, not on
        // a direct draw.
        Render(dc, rect, DocRectToDwg(covered.left, covered.top, covered.right, covered.bottom), 0);
    };
    // A printer gets the render straight, without a cached image.
    if (DrawThroughScreenCache(target, device, world, force, target->IsPrinting() != FALSE,
                               m_bWhiteBackground ? RGB(255, 255, 255) : RGB(0, 0, 0), m_ScreenDmps, layout,
                               [&] { CreateDevice(layout, FALSE); }, render))
        m_pProgress.reset();
    return TRUE;
}

HENHMETAFILE CTDwg::CreateEmf(int width, int height, CRect world, int resolution, double roll) {
    m_strError.Empty();
    if (world.left == 0 && world.top == 0 && world.right == 0 && world.bottom == 0) world = GetLayoutRect(-1);
    // Converted once up front: RenderToEmf gets the document rectangle, while each Render call
    // gets the same area in drawing units.
    C3DRect box = DocRectToDwg(world.left, world.top, world.right, world.bottom);
    return RenderToEmf(
        width, height, world, resolution, [&](CDC* dc, const CRect& device) { Render(dc, device, box, roll); },
        m_strError);
}

// An index drops one cached image, -1 that of the current layout, and -2 all of them. Just -2
// together with recompute goes on to measure the model again.
void CTDwg::ResetViews(int layout, BOOL recompute) {
    if (layout == -1) layout = CurrentLayoutIndex();
    if (layout >= 0) {
        m_ScreenDmps.erase(layout);
        return;
    }
    if (layout != -2) return;
    m_ScreenDmps.clear();
    if (!recompute || !database()) return;
    // Remembered because CreateDevice(0) below makes the model current; the last line of the
    // method switches back.
    int current = CurrentLayoutIndex();
    auto it = m_LayoutExtents.find(0);
    C3DRect old = it != m_LayoutExtents.end() ? it->second : C3DRect{};
    C3DRect now = old;
    OdDbDatabase* db = database();
    for (auto& vp : db->viewports) {
        if (vp.name.size() != 7) continue;
        std::string n = vp.name;
        for (char& c : n)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (n != "*ACTIVE") continue;
        try {
            // A failed zoom is ignored, and the viewport's values as they then stand go through
            // the tests below.
            db->zoomExtents(vp);
        } catch (...) {
        }
        C3DPoint oc = old.Centre();
        double d = std::hypot(vp.centre.x - oc.x, vp.centre.y - oc.y);
        // A centre that moved more than 1e6 from the old one, or lies beyond 1e9, is not used; the
        // extents of the model's block take its place if they are valid.
        if (d <= 1e6 && vp.centre.x <= 1e9 && vp.centre.y <= 1e9) {
            now = {{vp.centre.x - vp.width / 2, vp.centre.y - vp.height / 2, 0},
                   {vp.centre.x + vp.width / 2, vp.centre.y + vp.height / 2, 0}};
        } else {
            OdGeExtents3d e = db->blockExtents(db->modelSpace());
            if (e.isValid()) now = {{e.min.x, e.min.y, 0}, {e.max.x, e.max.y, 0}};
        }
        m_LayoutExtents[0] = now;
        if (std::fabs(vp.twist) < 1e-4 && std::fabs(vp.direction.x) < 1e-4 && std::fabs(vp.direction.y) < 1e-4 &&
            CreateDevice(0, FALSE)) {
            // The device's views know their extents without a first render.
            C3DRect dev;
            if (DeviceExtents(dev)) {
                now = dev;
                m_LayoutExtents[0] = now;
            }
        }
    }
    if (!(now == old)) {
        // Shifts the offset so that drawing points keep their document position under the new
        // extents. If the left edge goes from 0 to 10 at scale 2, the offset grows by 20, and (x -
        // 10) * 2 + 20 is again 2x. For y the top edge is the reference.
        double s = LayoutScale(0);
        CPoint& off = m_LayoutOffsets[0];
        off.x += int((now.p1.x - old.p1.x) * s + 0.5);
        off.y += int((old.p2.y - now.p2.y) * s + 0.5);
    }
    if (current != 0) CreateDevice(current, FALSE);
}

void CTDwg::SetBlackAndWhite(BOOL on, BOOL regenerate) {
    m_bBlackAndWhite = on;
    // Cached images hold the old colours and are dropped; the extents do not depend on colour, so
    // nothing is measured again.
    if (m_pDevice && regenerate) ResetViews(-2, FALSE);
}

void CTDwg::SetWhiteBackground(BOOL white, BOOL regenerate) {
    // Kept even without a device, since CreateDevice passes it back in for each new device. That
    // call sets regenerate to FALSE, so the cached images survive it.
    m_bWhiteBackground = white;
    if (!m_pDevice) return;
    m_pDevice->setLogicalPalette(white ? odcmAcadLightPalette() : odcmAcadDarkPalette(), 256);
    m_pDevice->setBackgroundColor(white ? RGB(255, 255, 255) : RGB(0, 0, 0));
    if (regenerate) ResetViews(-2, FALSE);
}

void CTDwg::ShowLineWeights(BOOL on, BOOL regenerate) {
    m_bLineWeights = on;
    if (m_bOpen && database()) {
        if (on) {
            database()->lineWeightDisplay = true;
        } else {
            // Switching off goes back to the drawing's own setting, so line weights may still
            // show; in that case a regeneration is marked as pending. Render reads this database
            // flag for its line weight scale.
            database()->lineWeightDisplay = m_bDrawingLineWeights;
            if (m_bDrawingLineWeights) m_bRegenPending = TRUE;
        }
    }
    if (regenerate) ResetViews(-2, m_bOpen);
}
