#include "document/pdf/tpdf.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/ttimer.h"
#include "document/pdf/pdfcache.h"
#include "platform/pdfkit/pdfkit.h"
#include "raster/traster.h"

namespace {

constexpr double kUnitsPerInch = 254000.0;
// Largest side of a kit render surface.
constexpr int kMaxSurfaceSide = 32767;
constexpr LONGLONG kRequestDelay = 200;  // ms a request waits before it is rendered
constexpr int kPollMilliseconds = 20;
// A bitmap smaller than the largest side is rendered at this many times its
// size and reduced (see RenderPageBitmap).
constexpr int kThumbnailOversampling = 2;

// A world rectangle fitted at its own aspect into a device rectangle: the
// device rectangle is shrunk (centred) to the world's aspect.
struct Fit {
    Fit(const CRect& device, const CRect& world, bool moveToOrigin = false) : dev(device), w(world) {
        const double ww = w.Width(), wh = w.Height(), dw = dev.Width(), dh = dev.Height();
        if (ww > 0 && wh > 0 && dw > 0 && dh > 0) {
            const double a = ww / wh;
            if (a > dw / dh) {
                const int d = -static_cast<int>((dh - (wh / ww) * dw) * 0.5 + 0.5);
                dev.InflateRect(0, d);
            } else {
                const int d = -static_cast<int>((dw - a * dh) * 0.5 + 0.5);
                dev.InflateRect(d, 0);
            }
        }
        scale = dev.Width() != 0 ? ww / dev.Width() : 0;
        if (moveToOrigin) dev.OffsetRect(-dev.left, -dev.top);
    }
    CPoint DeviceToWorld(int x, int y) const {
        return CPoint(static_cast<int>((x - dev.left) * scale + w.left + 0.5),
                      static_cast<int>((y - dev.top) * scale + w.top + 0.5));
    }
    CRect dev;
    CRect w;
    double scale = 0;  // world units per device pixel
};

LONGLONG Now() { return GetTimerClock().NowMilliseconds(); }

int Round(double v) { return static_cast<int>(v + 0.5); }

// A memory DC compatible with the screen and a bitmap of the screen's depth selected into it.
struct ScreenBitmap {
    CDC mem;
    CBitmap* bitmap = new CBitmap;
    CBitmap* old = nullptr;
    bool ok = false;
    ScreenBitmap(int w, int h) {
        HDC screen = ::GetDC(nullptr);
        ok = mem.CreateCompatibleDC(CDC::FromHandle(screen)) &&
             bitmap->CreateCompatibleBitmap(CDC::FromHandle(screen), w, h);
        ::ReleaseDC(nullptr, screen);
        if (ok) old = mem.SelectObject(bitmap);
    }
    // The bitmap, deselected; the caller deletes it.
    CBitmap* Take() {
        if (old) mem.SelectObject(old);
        old = nullptr;
        CBitmap* b = bitmap;
        bitmap = nullptr;
        return b;
    }
    ~ScreenBitmap() {
        if (old) mem.SelectObject(old);
        delete bitmap;
    }
};

}  // namespace

CTPdfRenderRequest::~CTPdfRenderRequest() {
    delete bitmap;
    // The chain goes one by one, so that a long one does not recurse deeply.
    CTPdfRenderRequest* n = next;
    while (n) {
        CTPdfRenderRequest* after = n->next;
        n->next = nullptr;
        delete n;
        n = after;
    }
}

CRect CTPdf::UnpackRendered(LPARAM lParam) {
    const auto v = static_cast<unsigned long long>(lParam);
    auto part = [&](int i) { return static_cast<int>(static_cast<int16_t>((v >> (16 * i)) & 0xFFFF)); };
    return CRect(part(0), part(1), part(2), part(3));
}

namespace {

LPARAM PackRendered(const CRect& r) {
    auto part = [](LONG v) {
        return static_cast<unsigned long long>(static_cast<uint16_t>(std::clamp<LONG>(v, -32768, 32767)));
    };
    return static_cast<LPARAM>(part(r.left) | part(r.top) << 16 | part(r.right) << 32 | part(r.bottom) << 48);
}

}  // namespace

// --- life --------------------------------------------------------------------

CTPdf::CTPdf(const CString& path, int page) : m_strPath(path), m_uiThread(std::this_thread::get_id()) {
    m_strOpenError = "The PDF reader is not available.";
    if (!PdfKitLoader::Started()) return;
    m_nKit = PdfKitCreateInstance();
    if (!m_nKit) return;
    const std::u16string wide = path.ToUtf16();
    if (!PdfKitLoadFromFile(m_nKit, wide.c_str(), u"")) {
        if (PdfKitLastErrorCode(m_nKit) == PDFKIT_ERR_PASSWORD) {
            m_bLocked = TRUE;
            m_strOpenError = "The PDF file is protected by a password.";
            return;
        }
        const CString reason = PdfKitLoadErrorText(m_nKit);
        m_strOpenError = "Damaged PDF file" + (reason.IsEmpty() ? CString() : ": " + reason);
        return;
    }
    m_nPageCount = PdfKitPageCount(m_nKit);
    PdfKitSetRenderScale(m_nKit, 0.0001);
    m_pParser = new CTPdfParser(this);
    m_bOpened = SelectPage(page < 0 ? 0 : page, page >= 0, FALSE);
    if (m_bOpened) {
        m_strOpenError.Empty();
        m_thread = std::thread([this] { RenderThread(); });
    } else {
        m_strOpenError = m_nPageCount > 0 ? "The PDF file's first page cannot be shown." : "The PDF file has no pages.";
    }
}

CTPdf::~CTPdf() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_stopMutex);
            m_bStop = true;
        }
        m_stopSignal.notify_all();
        m_thread.join();  // a render under way ends first
    }
    if (m_nKit) PdfKitReleaseInstance(m_nKit);
    if (m_pCache) {
        m_pCache->SetCapacity(0);
        delete m_pCache;
    }
    for (auto& r : m_pageRasters) delete r.second;
    delete m_pPending;
    delete m_pDone;
    delete m_pParser;
}

CString CTPdf::GetObjectSource(int nObject) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const char* text = m_nKit ? PdfKitGetObjectSource(m_nKit, nObject) : nullptr;
    return text ? CString(text) : CString();
}

CTRaster* CTPdf::GetPageRaster() const {
    // The parser keeps the raster of the page it last decoded; it belongs to
    // the current page only while that page stays selected.
    if (!m_pParser || m_nRasterPage < 0 || m_nRasterPage != m_nCurPage) return nullptr;
    return m_pParser->GetPageRaster();
}

// --- coordinates ---------------------------------------------------------------

CTPdfPoint CTPdf::WorldToPage(double x, double y) const {
    const double u = x / kUnitsPerInch * 72, v = (m_nExtentH - y) / kUnitsPerInch * 72;
    const double wp = m_dPageWidth, hp = m_dPageHeight;
    switch (m_nRotation) {
        case 90: return {wp - v, u};
        case 180: return {wp - u, hp - v};
        case 270: return {v, hp - u};
        default: return {u, v};
    }
}

CTPdfBox CTPdf::WorldRectToPage(const CRect& world) const {
    const CTPdfPoint a = WorldToPage(world.left, world.top), b = WorldToPage(world.right, world.bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The inverse rotation: a point of the unrotated page (points, y up) as a point of
// the page shown (points, y up, origin at its lower-left corner).
CTPdfPoint CTPdf::PageToWorld(double x, double y) const {
    const double wp = m_dPageWidth, hp = m_dPageHeight;
    switch (m_nRotation) {
        case 90: return {y, wp - x};
        case 180: return {wp - x, hp - y};
        case 270: return {hp - y, x};
        default: return {x, y};
    }
}

CTPdfBox CTPdf::RotatedPageBox(double x1, double y1, double x2, double y2) const {
    const CTPdfPoint a = PageToWorld(x1, y1), b = PageToWorld(x2, y2);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

double CTPdf::GetRotationAngle() const {
    switch (m_nRotation) {
        case 0: return 0;
        case 90: return M_PI / 2;
        case 180: return M_PI;
        default: return 3 * M_PI / 2;
    }
}

// --- pages -----------------------------------------------------------------------

BOOL CTPdf::SelectPage(int page, BOOL render, BOOL force) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!force && page == m_nCurPage && page >= 0) return TRUE;
    if (page < 0 || page >= m_nPageCount || !PdfKitSelectPage(m_nKit, page + 1)) return FALSE;
    m_nCurPage = page;
    m_dPageWidth = PdfKitPageWidth(m_nKit);
    m_dPageHeight = PdfKitPageHeight(m_nKit);
    m_nRotation = PdfKitPageRotation(m_nKit);
    const CTPdfBox shown = RotatedPageBox(0, 0, m_dPageWidth, m_dPageHeight);
    m_nExtentW = Round((shown.x2 - shown.x1) / 72 * kUnitsPerInch);
    m_nExtentH = Round((shown.y2 - shown.y1) / 72 * kUnitsPerInch);
    if (!m_pCache) m_pCache = new CTPdfPageCache(m_pageRasters, m_pageResolutions, 1);
    if (!render && !force) return TRUE;
    if (m_pParser && m_pParser->HasPages()) {
        m_nRasterPage = -1;
        if (m_pParser->ExtractPageImage(page)) {
            m_nRasterPage = page;
            return TRUE;
        }
    }
    if (m_pCache->Contains(page)) {
        if (!force) {
            m_pCache->MoveToFront(page);
            return TRUE;
        }
        m_pCache->Remove(page);
    }
    m_pCache->MakeRoom();
    // Up to five attempts: after each failure with less memory, then smaller.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        CTRaster* raster = nullptr;
        double dpi = 0;
        if (MakeCachedRaster(page, raster, dpi)) {
            m_pCache->Add(page, raster, dpi);
            break;
        }
        if (attempt == 1) {
            m_pCache->SetCapacity(1);
            m_pCache->MakeRoom();
        } else {
            // 4000, 3000, 2000, then 1000 without another attempt; never raised.
            m_nLargestSide = std::min(m_nLargestSide, attempt == 5 ? 1000 : 6000 - 1000 * attempt);
        }
    }
    return TRUE;
}

// A raster of the whole page at the largest bitmap side, with the resolution of
// that very render (the lock is held across both).
bool CTPdf::MakeCachedRaster(int page, CTRaster*& raster, double& dpi) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CBitmap* bitmap = RenderPageBitmap(page, m_nLargestSide);
    if (!bitmap) return false;
    auto* r = new CTRaster(static_cast<HBITMAP>(*bitmap), nullptr, 300);
    delete bitmap;
    if (!r->IsLoaded()) {
        delete r;
        return false;
    }
    raster = r;
    dpi = m_dRenderResolution / 10000;
    return true;
}

// The page whose longer side is size pixels (at most the largest bitmap
// side), looking as the render at the largest side reduced to size: the kit
// renders at kThumbnailOversampling × size with the detail of the largest
// side (lines as thin, images as sampled), and that is reduced. A thumbnail
// costs a render at twice its size, not the large render.
CBitmap* CTPdf::RenderPageBitmap(int page, int size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (page < 0 || page >= m_nPageCount) return nullptr;
    if (page != m_nCurPage) SelectPage(page, FALSE, FALSE);
    const CRect extent(0, 0, m_nExtentW, m_nExtentH);
    const Fit largest(CRect(0, 0, m_nLargestSide, m_nLargestSide), extent, true);
    const int side = static_cast<int>(std::min(static_cast<long long>(m_nLargestSide),
                                               static_cast<long long>(size) * kThumbnailOversampling));
    const Fit big(CRect(0, 0, side, side), extent, true);
    if (big.dev.Width() <= 0 || big.dev.Height() <= 0) return nullptr;
    ScreenBitmap first(big.dev.Width(), big.dev.Height());
    if (!first.ok) return nullptr;
    PdfKitSetRenderDetail(m_nKit, std::max(1.0, static_cast<double>(largest.dev.Width()) / big.dev.Width()));
    RenderPage(&first.mem, big.dev, extent);
    PdfKitSetRenderDetail(m_nKit, 1);
    if (size >= side) return first.Take();
    const Fit small(CRect(0, 0, size, size), extent, true);
    if (small.dev.Width() <= 0 || small.dev.Height() <= 0) return nullptr;
    ScreenBitmap second(small.dev.Width(), small.dev.Height());
    if (!second.ok) return nullptr;
    second.mem.SetStretchBltMode(HALFTONE);
    second.mem.StretchBlt(0, 0, small.dev.Width(), small.dev.Height(), &first.mem, 0, 0, big.dev.Width(),
                          big.dev.Height(), SRCCOPY);
    return second.Take();
}

void CTPdf::Rotate(int degrees) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_nRotation += degrees;
    if (m_nRotation > 270) m_nRotation = 0;
    if (m_nRotation < 0) m_nRotation = 270;
    PdfKitSetPageRotation(m_nKit, m_nRotation);
    if (CTRaster* raster = GetPageRaster()) {
        // The page raster turns with the page (clockwise, -90 as 270); the
        // page is selected anew for its size and keeps the raster.
        raster->Rotate(((degrees % 360) + 360) % 360 * M_PI / 180);
        const int page = m_nCurPage;
        m_nCurPage = -1;
        SelectPage(page, FALSE, FALSE);
        m_nRasterPage = page;
        return;
    }
    SelectPage(m_nCurPage, TRUE, TRUE);
}

CSize CTPdf::GetPageSize() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (CTRaster* raster = GetPageRaster()) return raster->GetSize();
    auto it = m_pageRasters.find(m_nCurPage);
    return it != m_pageRasters.end() && it->second ? it->second->GetSize() : CSize(0, 0);
}

int CTPdf::GetPageDpi() {
    if (m_nExtentW == 0) return 0;
    return static_cast<int>(GetPageSize().cx * kUnitsPerInch / m_nExtentW + 0.5);
}

// --- rendering -------------------------------------------------------------------

void CTPdf::RenderPage(CDC* dc, const CRect& device, const CRect& world) {
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (CTRaster* raster = GetPageRaster()) {
            PaintPageRaster(raster, dc, device, world);
            return;
        }
    }
    RenderThroughKit(dc, device, world, m_nCurPage);
}

void CTPdf::PaintPageRaster(CTRaster* raster, CDC* dc, const CRect& device, const CRect& world) {
    const CRect extent(0, 0, m_nExtentW, m_nExtentH);
    CRect visible;
    if (!visible.IntersectRect(world, extent)) return;
    const Fit view(device, world);
    const CSize pixels = raster->GetSize();
    const Fit page(CRect(0, 0, pixels.cx, pixels.cy), extent);
    if (view.scale <= 0 || page.scale <= 0) return;
    auto onDevice = [&](double x, double y) {
        return CPoint(Round((x - world.left) / view.scale + view.dev.left), Round((y - world.top) / view.scale + view.dev.top));
    };
    auto onRaster = [&](double x, double y) {
        return CPoint(Round(x / page.scale + page.dev.left), Round(y / page.scale + page.dev.top));
    };
    const CRect dst(onDevice(visible.left, visible.top), onDevice(visible.right, visible.bottom));
    const CRect src(onRaster(visible.left, visible.top), onRaster(visible.right, visible.bottom));
    raster->Paint(dc, dst, src);
}

bool CTPdf::RenderThroughKit(CDC* dc, const CRect& device, const CRect& world, int page) {
    if (device.Width() <= 0 || device.Height() <= 0 || world.Width() <= 0 || world.Height() <= 0) return true;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_dRenderResolution = static_cast<double>(device.Width()) / world.Width() * kUnitsPerInch * 10000;
    const double resolution = static_cast<double>(static_cast<int>(m_dRenderResolution + 0.5));
    // Strips whose bitmaps hold at most the strip budget at 4 bytes a pixel,
    // counted in the device pixels rendered (not in the pixels of the page at
    // 400 dpi): a page that fits renders in one go, while a render at printer
    // resolution is cut finer.
    const int column = std::min(device.Width(), kMaxSurfaceSide);
    const double rowBytes = 4.0 * column;
    const int strip = std::clamp(static_cast<int>(std::min(StripBytes() / rowBytes, 1e9)), 1, kMaxSurfaceSide);
    const Fit fit(device, world);
    // The kit draws each strip straight into dc at the strip's place, inside
    // the device rectangle: no bitmap of the strip's own is made and copied.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&device);
    // The strips of this render are one series of the kit: it decodes the
    // page's images once for all of them.
    const bool series = strip < device.Height() || column < device.Width();
    if (series) PdfKitBeginRenderSeries(m_nKit);
    bool ok = true;
    for (int y = device.top; ok && y < device.bottom; y += strip) {
        for (int x = device.left; x < device.right; x += column) {
            const CRect part(x, y, std::min(x + column, static_cast<int>(device.right)),
                             std::min(y + strip, static_cast<int>(device.bottom)));
            const CPoint a = fit.DeviceToWorld(part.left, part.top), b = fit.DeviceToWorld(part.right, part.bottom);
            const CTPdfBox box = WorldRectToPage(CRect(a.x, a.y, b.x, b.y));
            PdfKitSetRenderDCOffset(m_nKit, part.left, part.top);
            PdfKitSetPageBox(m_nKit, box.x1, box.y2, box.x2 - box.x1, box.y2 - box.y1);
            if (!PdfKitRenderPageToDC(m_nKit, resolution, page + 1, *dc)) {
                const int code = PdfKitLastErrorCode(m_nKit);
                CString text;
                if (code != PDFKIT_ERR_IMAGE) {
                    text.Format("Error in 'DPLRenderPageToDC()':%d", code);
                    ShowError(text);
                } else if (m_toldTooLarge.insert(page).second) {
                    // Every render of the page fails alike: said once.
                    text.Format("Page %d of the PDF file holds an image too large to be drawn.", page + 1);
                    ShowError(text);
                }
                ok = false;  // no strip after a failed one
                break;
            }
        }
    }
    if (series) PdfKitEndRenderSeries(m_nKit);
    dc->RestoreDC(saved);
    PdfKitSetRenderDCOffset(m_nKit, 0, 0);
    return ok;
}

void CTPdf::ShowError(const CString& text) {
    if (std::this_thread::get_id() == m_uiThread) {
        AfxMessageBox(text, MB_OK);
        return;
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_strPostedError = text;
}

void CTPdf::ShowPostedErrors() {
    CString text;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        text = m_strPostedError;
        m_strPostedError.Empty();
    }
    if (!text.IsEmpty()) AfxMessageBox(text, MB_OK);
}

int CTPdf::DrawPage(CDC* dc, const CRect& dst, const CRect& src) {
    if (!m_bOpened) return 0;
    CTRaster* raster = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        auto it = m_pageRasters.find(m_nCurPage);
        if (it == m_pageRasters.end() || !it->second) {
            SelectPage(m_nCurPage, TRUE, TRUE);
            it = m_pageRasters.find(m_nCurPage);
        }
        if (it == m_pageRasters.end() || !it->second) return 0;
        raster = it->second;
    }
    return raster->Paint(dc, dst, src);
}

void CTPdf::Draw(CDC* dc, const CRect& device, const CRect& world) {
    if (!m_bOpened) return;
    ShowPostedErrors();
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (CTRaster* raster = GetPageRaster()) {
            PaintPageRaster(raster, dc, device, world);
            return;
        }
    }
    if (dc->IsPrinting()) {
        RenderPage(dc, device, world);
        return;
    }
    std::unique_lock<std::recursive_mutex> g(m_lock);
    if (m_pDone && m_pDone->page == m_nCurPage && m_pDone->device == device && m_pDone->world == world &&
        m_pDone->bitmap) {
        CDC mem;
        if (mem.CreateCompatibleDC(dc)) {
            CBitmap* old = mem.SelectObject(m_pDone->bitmap);
            dc->BitBlt(device.left, device.top, device.Width(), device.Height(), &mem, 0, 0, SRCCOPY);
            mem.SelectObject(old);
        }
        return;
    }
    delete m_pDone;
    m_pDone = nullptr;
    auto it = m_pageRasters.find(m_nCurPage);
    if (it == m_pageRasters.end() || !it->second) {
        m_pCache->MakeRoom();
        CTRaster* raster = nullptr;
        double dpi = 0;
        if (MakeCachedRaster(m_nCurPage, raster, dpi)) m_pCache->Add(m_nCurPage, raster, dpi);
        it = m_pageRasters.find(m_nCurPage);
    }
    if (it == m_pageRasters.end() || !it->second) return;
    CTRaster* raster = it->second;
    const double unitsPerPixel = kUnitsPerInch / m_pageResolutions[m_nCurPage];
    const CRect src(Round(world.left / unitsPerPixel), Round(world.top / unitsPerPixel),
                    Round(world.right / unitsPerPixel), Round(world.bottom / unitsPerPixel));
    raster->Paint(dc, device, src);
    if (src.Width() >= device.Width()) return;
    // The cached raster is magnified: ask for a sharp render of this view.
    auto* windowDc = dynamic_cast<CWindowSurfaceDC*>(dc);
    if (!windowDc || !windowDc->m_pWnd || !windowDc->m_pWnd->GetSafeHwnd()) return;
    if (m_pPending) m_pPending->active = FALSE;
    auto* req = new CTPdfRenderRequest;
    req->created = Now();
    req->device = device;
    req->world = world;
    req->wnd = windowDc->m_pWnd;
    req->hwnd = windowDc->m_pWnd->GetSafeHwnd();
    req->page = m_nCurPage;
    req->next = m_pPending;
    m_pPending = req;
}

BOOL CTPdf::HasPendingRequest() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_pPending != nullptr;
}

BOOL CTPdf::HasDoneRequest() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_pDone != nullptr;
}

// --- the render thread ---------------------------------------------------------

void CTPdf::RenderThread() {
    std::unique_lock<std::mutex> stop(m_stopMutex);
    while (!m_stopSignal.wait_for(stop, std::chrono::milliseconds(kPollMilliseconds), [this] { return m_bStop; })) {
        stop.unlock();
        PollRequests();
        stop.lock();
    }
}

void CTPdf::PollRequests() {
    HWND notify = nullptr;
    CRect rect;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        CTPdfRenderRequest* req = m_pPending;
        if (!req || !req->active || Now() - req->created <= kRequestDelay) return;
        // The window table belongs to the UI thread, so the thread does not ask
        // whether the window still exists: a message to a window that is gone
        // is dropped, and its done request goes with the next Draw.
        if (req->page != m_nCurPage) {
            // The page it showed is no longer current.
            m_pPending = nullptr;
            delete req;
            return;
        }
        if (!req->bitmap) {
            ScreenBitmap out(req->device.Width(), req->device.Height());
            if (out.ok) {
                CRect at = req->device;
                at.OffsetRect(-at.left, -at.top);
                if (RenderThroughKit(&out.mem, at, req->world, req->page)) req->bitmap = out.Take();
            }
        }
        if (!req->bitmap) {
            m_pPending = nullptr;
            delete req;
            return;
        }
        delete m_pDone;
        m_pDone = req;
        m_pPending = nullptr;
        notify = req->hwnd;
        rect = req->device;
    }
    ::PostMessage(notify, kRenderedMessage, 0, PackRendered(rect));
}
