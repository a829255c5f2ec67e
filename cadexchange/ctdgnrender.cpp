// Drawing of the DGN host: the device, the camera aimed at a box, the cached
// screen image, colour tables for the background, the display switches and
// the preview bitmap.
#include <cmath>

#include "cadexchange/cademf.h"
#include "cadexchange/ctdgn.h"

// Tries the rendering module, then the device, then the layout views. Each failure that sets
// m_strError also puts m_bOpenGL back to FALSE. An index without a model name returns before any
// member is touched.
BOOL CTDgn::CreateDevice(int model, BOOL openGL) {
    if (GetModelName(model).IsEmpty()) return FALSE;
    m_bOpenGL = openGL;
    const char* failure = openGL ? "Can't create OpenGL device" : "Can't create GDI device";
    try {
        auto module = odrxLoadModule(openGL ? "WinOpenGL.txv" : "WinGDI.txv");
        OdGsDevicePtr device = module ? module->createDevice() : nullptr;
        if (!device) {
            m_strError = failure;
            m_bOpenGL = FALSE;
            return FALSE;
        }
        if (!openGL) {
            device->setBoolProperty("DoubleBufferEnabled", false);
            if (m_bSoftwareHLR) device->setBoolProperty("EnableSoftwareHLR", true);
        }
        m_pDevice = OdDbGsManager::setupActiveLayoutViews(device, this);
        // Thrown so that the handler below stores the text and resets m_bOpenGL in one place.
        if (!m_pDevice) throw OdError(failure);
        // Must follow the assignment of m_pDevice: without a device SetWhiteBackground only stores
        // the flag. FALSE keeps the cached screen images.
        SetWhiteBackground(m_bWhiteBackground, FALSE);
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

BOOL CTDgn::SetActiveModel(const CString& name) {
    m_strError.Empty();
    int index = GetModelIndex(name);
    if (index == -1) return FALSE;
    return CreateDevice(index, FALSE);
}

BOOL CTDgn::Render(CDC* target, const CRect& device, C3DRect box, CCadPointBounds* points) {
    // A null box asks for the whole model.
    if (box.IsNull()) box = GetModelExtents(-1);
    return RenderAimed(
        m_pDevice.get(), target, device,
        [&](OdGsView& v, const CCadSavedView& saved) {
            C3DPoint cB = box.Centre();
            double bw = box.p2.x - box.p1.x, bh = box.p2.y - box.p1.y;
            // A flat box borrows its other side: 0 by 50 becomes 50 by 50, a single point 1 by 1.
            // The weight scale below divides by bw, so it must not stay 0.
            if (bw <= 0) bw = bh > 0 ? bh : 1;
            if (bh <= 0) bh = bw;
            // Position and target share x and y, so the camera looks along z. Only the depths and
            // the up vector come from the saved view.
            v.setView({cB.x, cB.y, saved.position.z}, {cB.x, cB.y, saved.target.z}, saved.up, bw, bh, false);
            // Weights are pen widths of the design's units at this scale.
            double s = ModelScale(0);
            // For a device 800 wide, bw 400 and s 2 this is (800 * 100 / 400) / 2 = 100.
            v.setLineweightToDcScale(s > 0 ? (device.Width() * 100.0 / bw) / s : 0);
        },
        m_strError, points);
}

// Four zeros for the world rectangle mean the whole model. The result is TRUE whether or not
// anything was drawn.
BOOL CTDgn::Draw(CDC* target, int left, int top, int right, int bottom, int wl, int wt, int wr, int wb, BOOL force) {
    int model = GetModelIndex(CString());
    if (model < 0) return TRUE;
    CRect world(wl, wt, wr, wb);
    if (wl == 0 && wt == 0 && wr == 0 && wb == 0) world = GetModelRect(model);
    if (DrawThroughScreenCache(
            target, CRect(left, top, right, bottom), world, force, false,
            m_bWhiteBackground ? RGB(255, 255, 255) : RGB(0, 0, 0), m_ScreenDmps, model,
            [&] {
                if (m_pDevice) m_pDevice->invalidate();
            },
            [&](CDC* dc, const CRect& rect, const CRect& covered) {
                // The camera takes the rectangle the cache hands back, which need not be the one
                // passed in, turned from document into design coordinates.
                Render(dc, rect, DocRectToDgn(covered.left, covered.top, covered.right, covered.bottom));
            }))
        m_pProgress.reset();
    return TRUE;
}

// Drops cached screen images: -2 clears them for all models, -1 means model 0, any other value is
// the model's own key.
void CTDgn::ResetViews(int model) {
    if (model == -2) {
        m_ScreenDmps.clear();
        return;
    }
    m_ScreenDmps.erase(model == -1 ? 0 : model);
}

// Palette entries equal to the background would vanish, so they take the contrast colour: on
// white, 0xFFFFFF becomes 0x000000. The comparison ignores the top byte. In black and white all
// 256 entries become the contrast colour.
void CTDgn::ApplyColorTable(OdDgDatabase* db, BOOL white, OdGsDevice* device) {
    uint32_t bg = white ? 0xFFFFFF : 0x000000, contrast = white ? 0x000000 : 0xFFFFFF;
    std::array<uint32_t, 256> table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = m_bBlackAndWhite ? contrast : (m_Palette[i] & 0xFFFFFF) == bg ? contrast : m_Palette[i];
    // The table reaches the picture only: the design's own colour table is
    // kept as read, so saving writes what was read.
    if (db == m_pDgDb.get()) m_Applied = table;
    if (device) {
        std::vector<COLORREF> pal(table.begin(), table.end());
        device->setLogicalPalette(pal.data(), int(pal.size()));
    }
}

// The flag is kept even without a device, and CreateDevice applies it later. ApplyColorTable has
// to run first because it fills m_Applied, which odDgApplyPalette then reads.
void CTDgn::SetWhiteBackground(BOOL white, BOOL regenerate) {
    m_bWhiteBackground = white;
    if (!m_pDevice || !m_pDgDb) return;
    ApplyColorTable(m_pDgDb.get(), white, m_pDevice.get());
    if (database()) odDgApplyPalette(*databasePtr(), m_Applied);
    m_pDevice->setBackgroundColor(white ? 0xFFFFFF : 0x000000);
    setPaletteBackground(white ? 0xFFFFFF : 0x000000);
    if (regenerate) ResetViews(-2);
}

// The colour table depends on this flag, so the whole background step runs again with the
// background unchanged.
void CTDgn::SetBlackAndWhite(BOOL on, BOOL regenerate) {
    m_bBlackAndWhite = on;
    if (m_pDevice) SetWhiteBackground(m_bWhiteBackground, regenerate);
}

void CTDgn::ShowLineWeights(BOOL on, BOOL regenerate) {
    m_bLineWeights = m_pDgDb ? on : FALSE;
    if (m_pDevice && regenerate) ResetViews(-2);
}

void CTDgn::openDrawable(size_t) { CheckAbort(); }

// Either switch alone needs the plotStyle calls below, one for the widths and the other for the
// black override.
OdPlotStyleType CTDgn::plotStyleType() const {
    return m_bLineWeights || m_bBlackAndWhite ? OdPlotStyleType::ByColor : OdPlotStyleType::None;
}

void CTDgn::plotStyle(int pen, OdPsPlotStyleData& data) const {
    data.lineWeight = m_bLineWeights ? m_PenTable.GetWidthMM(pen) : -1;
    if (m_bBlackAndWhite) data.colorOverride = true, data.color = RGB(0, 0, 0);
}

// A named style brings no pen number to look up in the pen table, so one fixed width serves them
// all.
void CTDgn::plotStyle(const std::string&, OdPsPlotStyleData& data) const {
    data.lineWeight = m_bLineWeights ? 0.13 : -1.0;
    if (m_bBlackAndWhite) data.colorOverride = true, data.color = RGB(0, 0, 0);
}

HENHMETAFILE CTDgn::CreateEmf(int width, int height, CRect world, int resolution) {
    m_strError.Empty();
    if (world.left == 0 && world.top == 0 && world.right == 0 && world.bottom == 0) world = GetModelRect(-1);
    // The metafile is sized by the document rectangle while the camera needs design coordinates,
    // so both forms are kept.
    C3DRect box = DocRectToDgn(world.left, world.top, world.right, world.bottom);
    return RenderToEmf(
        width, height, world, resolution, [&](CDC* dc, const CRect& device) { Render(dc, device, box); }, m_strError);
}

void CTDgn::TightExtents() {
    // The points the model's metafile at 1200 dpi would hold, gathered without
    // making it: the same output rectangle and camera, nothing drawn.
    CRect world = GetModelRect(-1);
    CEmfOutput out = EmfOutputOf(0, 0, world, 1200);
    CCadPointBounds points;
    HDC screen = ::GetDC(nullptr);
    CDC dc;
    dc.Attach(screen);
    BOOL ok = Render(&dc, out.device, DocRectToDgn(world.left, world.top, world.right, world.bottom), &points);
    // Detached before the release, otherwise the CDC destructor would delete a screen DC it does
    // not own.
    dc.Detach();
    ::ReleaseDC(nullptr, screen);
    // A model without points, or a render that failed, keeps the queried box.
    if (!ok || !points.any) return;
    const RECT& b = points.rect;
    C3DRect& e = m_Extents[0];
    // k is design units per dot at 1200 dpi. With s = 100 it is 254000 / 1200 / 100, about 2.117.
    double s = m_Scales[0], k = 254000.0 / 1200.0 / s;
    C3DRect t;
    // Dots count from the old box's upper-left corner and y runs down, so b.bottom gives the lower
    // edge. The result is built in t because e is still read for the second corner.
    t.p1 = {e.p1.x + b.left * k, e.p2.y - b.bottom * k, 0};
    t.p2 = {e.p1.x + b.right * k, e.p2.y - b.top * k, 0};
    e = t;
}

// The caller owns the returned bitmap. Null means the design did not load, the fitted size was
// empty, or drawing failed.
CBitmap* CreateDgnThumbnail(const CString& path) {
    CTDgn dgn(path, CString(), new CDDTumbProg, CString());
    if (!dgn.IsLoaded()) return nullptr;
    CRect world = dgn.GetModelRect(0);
    CExtentsFit fit(0, 0, 180, 180, world.left, world.top, world.right, world.bottom, TRUE);
    int w = fit.m_rcDevice.Width(), h = fit.m_rcDevice.Height();
    if (w <= 0 || h <= 0) return nullptr;
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    auto bmp = std::make_unique<CBitmap>();
    // The bitmap is made from the screen DC: a fresh memory DC holds a monochrome bitmap and would
    // pass that format on.
    BOOL made = dc.CreateCompatibleDC(&screen) && bmp->CreateCompatibleBitmap(&screen, w, h);
    ::ReleaseDC(nullptr, screen.Detach());
    if (!made) return nullptr;
    dgn.SetRenderCallBack(new CDDThumbRender);
    CBitmap* old = dc.SelectObject(bmp.get());
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    BOOL ok = dgn.Render(&dc, CRect(0, 0, w, h), dgn.GetModelExtents(0));
    // The bitmap must leave the DC before the DC is destroyed and the caller takes it over.
    dc.SelectObject(old);
    return ok ? bmp.release() : nullptr;
}
