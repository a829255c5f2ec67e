/*
 * Carries a camera between three holders: view 0 of a graphics device, a CDDViewState, and the
 * drawing's "*ACTIVE" viewport. A device's view takes its camera from "*ACTIVE" after the device
 * is made, a state captures it from the view, and SetToActiveViewport writes it back. The drawing
 * functions run on the same helpers, either into a window through the host's own device or in
 * tiles through a separate bitmap device. Standard views edit "*ACTIVE" directly and then rebuild
 * the host's device and extents. s_pCurrent is shared by all states and names the last one that
 * made an OpenGL device.
 */
#include "cadexchange/ddviewstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CDDViewState* CDDViewState::s_pCurrent = nullptr;

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// With several matching entries the last one wins. The result points into db.viewports, so it must
// not be kept across changes to that table.
OdDbViewport* activeViewport(OdDbDatabase* db) {
    OdDbViewport* found = nullptr;
    if (db)
        for (auto& v : db->viewports)
            if (upper(v.name) == "*ACTIVE") found = &v;
    return found;
}

OdGePoint3d od(const C3DPoint& p) { return {p.x, p.y, p.z}; }
C3DPoint c3(const OdGePoint3d& p) { return {p.x, p.y, p.z}; }

// The view extents of a camera over the model, in the view plane's axes
// through the world origin.
OdGeExtents3d viewExtentsOf(const OdDbDatabase& db, const OdGePoint3d& position, const OdGePoint3d& target,
                            const OdGePoint3d& up) {
    OdGeExtents3d model = db.blockExtents(db.modelSpace());
    // An empty model passes its invalid extents on, which is why callers test isValid before using
    // the box.
    if (!model.isValid()) return model;
    OdGeExtents3d e = odViewExtents(model, position, target, up);
    // The target's own place in those axes.
    OdGePoint3d direction{position.x - target.x, position.y - target.y, position.z - target.z};
    // A box of one point has equal corners, so t.min alone is the shift for both ends. If the
    // target lies at 100 along the plane's x axis, a box from -20 to 20 about it becomes 80 to
    // 120. Depth stays unshifted.
    OdGeExtents3d t = odViewExtents(OdGeExtents3d{target, target}, direction, OdGePoint3d{}, up);
    e.min = {e.min.x + t.min.x, e.min.y + t.min.y, e.min.z};
    e.max = {e.max.x + t.min.x, e.max.y + t.min.y, e.max.z};
    return e;
}

// The "*ACTIVE" camera on view 0 of a device of the model.
void applyActive(OdDbDatabase& db, OdGsView* view) {
    const OdDbViewport* vp = activeViewport(&db);
    if (vp && view) odViewportCamera(*vp, *view);
}

}  // namespace

// --- the state ----------------------------------------------------------------

CDDViewState::CDDViewState(CTDwg* host, BOOL openGL) {
    // Leaving here keeps m_pHost null, and SetToActiveViewport then does nothing.
    if (!host || !host->database()) return;
    if (const OdDbViewport* vp = activeViewport(host->database())) m_dTwist = vp->twist;
    if (!openGL) {
        // The view is borrowed from the host's device and goes stale when that device is replaced;
        // the camera values are copies.
        m_pView = host->GetDevice() ? host->GetDevice()->viewAt(0) : nullptr;
        m_pHost = host;
        if (m_pView) GetFromView();
        return;
    }
    if (!host->CreateDevice(0, TRUE)) return;
    // Must come before GetFromView, or the state would capture the new device's own camera instead
    // of the drawing's.
    applyActive(*host->database(), host->GetDevice()->viewAt(0));
    s_pCurrent = this;
    m_bOwnsOpenGL = TRUE;
    m_pView = host->GetDevice()->viewAt(0);
    GetFromView();
    m_pHost = host;
}

CDDViewState::~CDDViewState() {
    // Uses m_pHost, so the host must outlive a state that owns the OpenGL device.
    if (m_bOwnsOpenGL) SetToActiveViewport(TRUE);
    // A later state may have taken over the pointer, which must then stay.
    if (s_pCurrent == this) s_pCurrent = nullptr;
}

int CDDViewState::GetFromView() {
    if (!m_pView) return m_nRenderMode;
    m_Position = c3(m_pView->position());
    m_Target = c3(m_pView->target());
    m_Up = c3(m_pView->upVector());
    m_dFieldWidth = m_pView->fieldWidth();
    m_dFieldHeight = m_pView->fieldHeight();
    m_bPerspective = m_pView->isPerspective() ? TRUE : FALSE;
    m_nRenderMode = int(m_pView->mode());
    return m_nRenderMode;
}

void CDDViewState::SetToView(OdGsView* view) const {
    if (!view) return;
    view->setView(od(m_Position), od(m_Target), od(m_Up), m_dFieldWidth, m_dFieldHeight, m_bPerspective != FALSE);
    // m_nRenderMode is a public int, so it is forced into 0 to 4 before the cast; 7 would become
    // 4.
    view->setMode(OdGsView::RenderMode(std::clamp(m_nRenderMode, 0, 4)));
}

void CDDViewState::SetToActiveViewport(BOOL reset) {
    OdDbDatabase* db = m_pHost ? m_pHost->database() : nullptr;
    OdDbViewport* vp = activeViewport(db);
    if (!vp) return;
    // Runs from the target to the camera: position z 10 and target z 4 give direction z 6.
    vp->direction = {m_Position.x - m_Target.x, m_Position.y - m_Target.y, m_Position.z - m_Target.z};
    vp->renderMode = m_nRenderMode;
    vp->target = od(m_Target);
    vp->perspective = m_bPerspective != FALSE;
    // In plan view, up (0, 1, 0) gives 0 and up (-1, 0, 0) gives a quarter turn, pi/2.
    vp->twist = std::atan2(-m_Up.x, m_Up.y);
    vp->width = m_dFieldWidth;
    vp->height = m_dFieldHeight;
    db->zoomExtents(*vp);
    // Set again in case zoomExtents moved the target.
    vp->target = od(m_Target);
    if (!reset) return;
    OdGeExtents3d e = viewExtentsOf(*db, od(m_Position), od(m_Target), od(m_Up));
    if (!e.isValid()) return;
    // The factor multiplies the corner coordinates themselves: -40 to 80 becomes -50 to 100 in
    // perspective.
    double f = m_bPerspective ? 1.25 : 1.0;
    C3DRect box{{e.min.x * f, e.min.y * f, 0}, {e.max.x * f, e.max.y * f, 0}};
    m_pHost->AddToExtents(box, FALSE);
    m_pHost->ResetViews(0);
}

// m_pHost and m_bOwnsOpenGL stay as they were, so restoring alone does not make the destructor
// write this camera back.
void CDDViewState::Restore(CTDwg* host) {
    if (!host || !host->CreateDevice(0, TRUE)) return;
    m_pView = host->GetDevice()->viewAt(0);
    SetToView(m_pView);
    s_pCurrent = this;
}

// --- drawing ----------------------------------------------------------------------

BOOL CTDwg::Draw3D(HDC dc, int left, int top, int right, int bottom) {
    try {
        // An existing OpenGL device is reused with the camera it has; "*ACTIVE" is applied just
        // once, when the device is made.
        if (!m_pDevice || !m_pDevice->isOpenGL()) {
            if (!CreateDevice(0, TRUE)) return FALSE;
            applyActive(*database(), m_pDevice->viewAt(0));
        }
        m_pDevice->setWindowHDC(dc);
        // RECT's order is left, top, right, bottom, so the vertical edges go in swapped: 0, 0,
        // 800, 600 is passed as {0, 600, 800, 0}.
        m_pDevice->onSize(RECT{left, bottom, right, top});
        m_pDevice->update();
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
        return FALSE;
    } catch (...) {
        m_strError = "Error during 3D-rendering";
        return FALSE;
    }
    return TRUE;
}

std::vector<COpenGLTile> OpenGLTiles(int width, int height) {
    std::vector<COpenGLTile> tiles;
    int w = std::abs(width), h = std::abs(height);
    if (w == 0 || h == 0) return tiles;
    // Rounds up: 1000 pixels need one tile, 1001 need two.
    int columns = (w + 999) / 1000, rows = (h + 999) / 1000;
    int mx = columns >= 2 ? 8 : 0, my = rows >= 2 ? 8 : 0;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            // The first row spans h - 1000 to h from the top.
            int top = h - 1000 * (r + 1);
            // For h = 1500 the tops are 500 and then -500, so the surplus half cell lies above the
            // picture.
            tiles.push_back({CRect(c * 1000, top, c * 1000 + 1000, top + 1000), mx, my});
        }
    return tiles;
}

BOOL RenderOpenGLToDC(CTDwg* host, HDC dc, int left, int top, int right, int bottom, const CDDViewState* state) {
    if (!host || !host->database() || !dc) return FALSE;
    try {
        auto module = odrxLoadModule("WinOpenGL.gs", true);
        OdGsDevicePtr device = module && module->isOpenGL() ? module->createBitmapDevice() : nullptr;
        if (!device) return FALSE;
        device->setLogicalPalette(odcmAcadLightPalette(), 256);
        device->setBackgroundColor(RGB(255, 255, 255));
        device = OdDbGsManager::setupActiveLayoutViews(device, host);
        if (!device || !device->viewAt(0)) return FALSE;
        applyActive(*host->database(), device->viewAt(0));
        // Comes after applyActive so that a given state overrides the drawing's camera.
        if (state) state->SetToView(device->viewAt(0));
        const int w = std::abs(right - left), h = std::abs(bottom - top);
        std::vector<COpenGLTile> tiles = OpenGLTiles(w, h);
        // An empty rectangle counts as success, and leaving here precedes any GDI allocation.
        if (tiles.empty()) return TRUE;
        device->onSize(RECT{0, 0, w, h});
        // All tiles share the same margins, so one bitmap size serves the whole loop.
        const int mx = tiles[0].marginX, my = tiles[0].marginY;
        const int dibWidth = 1000 + 2 * mx;
        HDC memory = ::CreateCompatibleDC(dc);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = dibWidth;
        // A positive height makes the DIB bottom-up like the rendered tiles, so rows are copied
        // without flipping.
        bi.bmiHeader.biHeight = 1000;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = memory ? ::CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!memory || !dib || !bits) {
            if (dib) ::DeleteObject(reinterpret_cast<HGDIOBJ>(dib));
            if (memory) ::DeleteDC(memory);
            return FALSE;
        }
        HGDIOBJ old = ::SelectObject(memory, reinterpret_cast<HGDIOBJ>(dib));
        // DIB rows are padded to 4 bytes; 1016 pixels take 3048 bytes and need no padding.
        const size_t stride = (size_t(dibWidth) * 3 + 3) & ~size_t(3);
        // The corners may come in either order, matching the absolute width and height above.
        const int x0 = std::min(left, right), y0 = std::min(top, bottom);
        std::vector<unsigned char> image;
        for (const COpenGLTile& t : tiles) {
            RECT area{t.cell.left - mx, t.cell.top - my, t.cell.right + mx, t.cell.bottom + my};
            device->renderTile(area, image);
            // The tile's rows are bottom-up: its margin rows at the bottom
            // are skipped, the cell's 1000 rows taken.
            const size_t tileStride = (size_t(area.right - area.left) * 3 + 3) & ~size_t(3);
            for (int y = 0; y < 1000; ++y)
                std::memcpy(static_cast<unsigned char*>(bits) + size_t(y) * stride,
                            image.data() + size_t(y + my) * tileStride, std::min(stride, tileStride));
            // Only the part of the cell inside the rectangle is copied.
            CRect cell = t.cell;
            CRect inside;
            // With h = 1500 the cell from -500 to 500 is cut to 0 to 500, and the copy starts at
            // source row 500.
            inside.IntersectRect(cell, CRect(0, 0, w, h));
            if (inside.IsRectEmpty()) continue;
            ::BitBlt(dc, x0 + inside.left, y0 + inside.top, inside.Width(), inside.Height(), memory,
                     mx + inside.left - cell.left, inside.top - cell.top, SRCCOPY);
        }
        ::SelectObject(memory, old);
        ::DeleteObject(reinterpret_cast<HGDIOBJ>(dib));
        ::DeleteDC(memory);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

// --- standard views -----------------------------------------------------------------

void CTDwg::SetStandardView(int view, int isometric) {
    if (CurrentLayoutIndex() != 0) return;
    OdDbDatabase* db = database();
    OdDbViewport* vp = activeViewport(db);
    if (!vp) return;
    static const double kOrtho[7][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    static const double kIso[5][3] = {{0, 0, 1}, {-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};
    OdGsView camera;
    odViewportCamera(*vp, camera);
    OdGeExtents3d box = viewExtentsOf(*db, camera.position(), camera.target(), camera.upVector());
    OdGeExtents3d model = db->blockExtents(db->modelSpace());
    if (!box.isValid() || !model.isValid()) return;
    // The shorter side of the present view sets the camera distance: a 300 by 200 box with view 3
    // gives direction (0, -200, 0).
    const double m = std::min(box.max.x - box.min.x, box.max.y - box.min.y);
    const double* d = isometric >= 1 && isometric <= 4 ? kIso[isometric] : kOrtho[std::clamp(view, 0, 6)];
    // Isometric views keep the viewport's perspective flag and render mode.
    if (!(isometric >= 1 && isometric <= 4)) {
        vp->perspective = false;
        vp->renderMode = 0;
    }
    OdGePoint3d c{(model.min.x + model.max.x) / 2, (model.min.y + model.max.y) / 2, (model.min.z + model.max.z) / 2};
    vp->target = c;
    vp->direction = {d[0] * m, d[1] * m, d[2] * m};
    vp->twist = 0;
    try {
        // If this throws, the target is already the model's centre and the remaining steps still
        // run.
        db->zoomExtents(*vp);
        vp->target = c;
    } catch (...) {
    }
    // The viewport has changed, so the camera is read again before the new extents are measured.
    odViewportCamera(*vp, camera);
    OdGeExtents3d now = viewExtentsOf(*db, camera.position(), camera.target(), camera.upVector());
    if (now.isValid()) {
        C3DRect ext{{now.min.x, now.min.y, 0}, {now.max.x, now.max.y, 0}};
        AddToExtents(ext, FALSE);
    }
    CreateDevice(0, FALSE);
    ResetViews(0);
}
