#include "view/tools/vecarea.h"

#include <cmath>
#include <memory>

#include "cadexchange/tdwg.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "raster/geometry.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"
#include "view/qentxpview.h"
#include "view/tools/cadrender.h"
#include "view/tools/rastools.h"
#include "view/tools/tooldialogs.h"
#include "view/tools/vecpoly.h"
#include "view/viewhost.h"
#include "winapi.h"

IMPLEMENT_DYNAMIC(CVecAreaPointTool, CTool)

namespace {

constexpr UINT kIconAreaPoint = 362, kIconAdd = 363, kIconSubtract = 364;
constexpr UINT kIdsCreateAreaObject = 112;
constexpr int kFramePasses = 50;

CString ToolString(UINT id, LPCTSTR fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

CRaster* PageRaster(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pRaster : nullptr;
}

// How many pixels of the column x (rows top..bottom) or the row y (columns
// left..right) differ from the colour.
int DifferInColumn(const CTRaster& r, int x, int top, int bottom, COLORREF c) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += r.GetPixelColor(x, y) != c;
    return n;
}
int DifferInRow(const CTRaster& r, int y, int left, int right, COLORREF c) {
    int n = 0;
    for (int x = left; x <= right; ++x) n += r.GetPixelColor(x, y) != c;
    return n;
}

// Draws the pixel rectangle as a cyan XOR frame on the view's window.
void XorFrame(CQentXPView* view, const CRect& pixels) {
    if (!view || !view->m_hWnd || !view->m_pGraph || pixels.IsRectEmpty()) return;
    CClientDC dc(view);
    const CPoint a = view->m_pGraph->PixelToDevice(pixels.left, pixels.top);
    const CPoint b = view->m_pGraph->PixelToDevice(pixels.right, pixels.bottom);
    CPen pen(PS_SOLID, 0, RGB(0, 255, 255));
    const int rop = dc.SetROP2(R2_XORPEN);
    CPen* oldPen = dc.SelectObject(&pen);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(CRect(a, b));
    if (oldBrush) dc.SelectObject(static_cast<CBrush*>(oldBrush));
    dc.SelectObject(oldPen);
    dc.SetROP2(rop);
}

// Fills the one-pixel border of the region: the region less its inside,
// which is the region shifted by one pixel each way and intersected.
void FrameRegion(CDC* dc, const CRgn* region, CBrush* brush) {
    CRgn inside, shifted, border;
    inside.CreateRectRgn(0, 0, 0, 0);
    shifted.CreateRectRgn(0, 0, 0, 0);
    border.CreateRectRgn(0, 0, 0, 0);
    inside.CopyRgn(region);
    const CPoint steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const CPoint& d : steps) {
        shifted.CopyRgn(region);
        shifted.OffsetRgn(d);
        inside.CombineRgn(&inside, &shifted, RGN_AND);
    }
    border.CombineRgn(region, &inside, RGN_DIFF);
    dc->FillRgn(&border, brush);
}

// The marching frame's pattern: dashes of four pixels.
void MakeMarchingBrush(CBrush& brush) {
    WORD rows[8];
    for (int y = 0; y < 8; ++y) rows[y] = static_cast<WORD>(((0x0F << (y % 8)) | (0x0F >> (8 - y % 8))) & 0xFF);
    CBitmap pattern;
    pattern.CreateBitmap(8, 8, 1, 1, rows);
    brush.CreatePatternBrush(&pattern);
}

// The current page as the room growth sees it: a 1-bit raster of its size
// and resolution with its top-left pixel at a world point, and what draws the
// page into it (the device rectangle is the whole raster).
struct CPageDrawing {
    int dpi = 0;
    CSize size;
    CPoint at;
    std::function<void(CDC*, const CRect&)> draw;
};

constexpr int kCadDpi = 300;

// The pixels of a world rectangle at the CAD resolution, rounded.
CSize CadPixels(const CRect& world) {
    auto pixels = [](int w) { return static_cast<int>(std::lround(w / 254000.0 * kCadDpi)); };
    return CSize(pixels(world.Width()), pixels(world.Height()));
}

// Makes the document's raster anew as the page's, keeping its owner and
// path: FALSE, with the store's message shown, when the store refuses it
// (a page over its cap).
BOOL RemakePageRaster(CQentXPDoc* doc, const std::function<BOOL(CRaster&)>& make) {
    CRaster* raster = doc->m_pRaster;
    CObject* owner = raster->m_pOwnerDoc;
    const CString path = raster->GetPath();
    const BOOL made = make(*raster);
    raster->m_pOwnerDoc = owner;
    raster->SetPath(path);
    if (!made) {
        AfxMessageBox(raster->GetErrorText(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Pixels made for measuring change nothing the document would save.
    raster->SetModified(FALSE);
    return TRUE;
}

BOOL DrawPage(CQentXPDoc* doc, const CPageDrawing& page) {
    if (!doc->m_pRaster) doc->m_pRaster = new CRaster(page.size.cx, page.size.cy, page.dpi);
    return RemakePageRaster(doc, [&](CRaster& raster) {
        if (!raster.Create(page.dpi, 0, page.size.cx, page.size.cy, TRUE, page.at.x, page.at.y)) return FALSE;
        if (HDC hdc = raster.GetDC()) {
            CDC* dc = CDC::FromHandle(hdc);
            const CRect device(0, 0, page.size.cx, page.size.cy);
            dc->FillSolidRect(device, RGB(255, 255, 255));
            page.draw(dc, device);
            raster.ReleaseDC();
        }
        return TRUE;
    });
}

// The page of a vector document with DWG layouts: the current layout's
// entity, drawn through the view's mapping fitted to its bounds.
BOOL LayoutPage(CQentXPView* view, CQentXPDoc* doc, CPageDrawing& page) {
    const auto it = doc->m_mapLayouts.find(doc->m_nCurPage);
    CEntity* layout =
            it != doc->m_mapLayouts.end() && doc->m_pVdb ? doc->m_pVdb->FindEntityById(it->second.id) : nullptr;
    CTGraph* g = view->m_pGraph;
    if (!layout || !g) return FALSE;
    CRect box;
    layout->GetBoundRect(&box, 0);
    page.dpi = kCadDpi;
    page.size = CadPixels(box);
    page.at = box.TopLeft();
    page.draw = [g, layout, box](CDC* dc, const CRect& device) {
        g->PushState();
        g->SetDC(dc);
        g->FitWorldRect(device.left, device.top, device.right, device.bottom, box.left, box.top, box.right, box.bottom,
                        1.0);
        layout->Draw(g);
        g->PopState();
    };
    return TRUE;
}

// The current layout of a DWG or DXF drawing, black on white.
BOOL DwgPage(CQentXPDoc* doc, CPageDrawing& page) {
    auto* dwg = dynamic_cast<CTDwg*>(doc->m_pDwg);
    if (!dwg) return FALSE;
    const CRect rect = dwg->GetLayoutRect(-1);
    page.dpi = kCadDpi;
    page.size = CadPixels(rect);
    page.at = rect.TopLeft();
    page.draw = [dwg, rect](CDC* dc, const CRect& device) {
        CCadBlackOnWhite<CTDwg> blackOnWhite(*dwg);
        dwg->Render(dc, device, dwg->DocRectToDwg(rect.left, rect.top, rect.right, rect.bottom), 0.0);
    };
    return TRUE;
}

// A metafile page at its own size and resolution.
BOOL MetafilePage(CQentXPDoc* doc, CPageDrawing& page) {
    CWmf* wmf = doc->m_pWmf;
    if (!wmf || !wmf->HasMetafile()) return FALSE;
    page.dpi = wmf->GetDpi();
    page.size = wmf->GetDeviceSize(FALSE);
    page.draw = [wmf](CDC* dc, const CRect& device) {
        wmf->DrawGdiPlus(dc, device.left, device.top, device.Width(), device.Height());
    };
    return TRUE;
}

// A PDF page drawn by the reader at the size and resolution of its page
// raster.
BOOL PdfPage(CTPdf* pdf, CPageDrawing& page) {
    page.dpi = pdf->GetPageDpi();
    page.size = pdf->GetPageSize();
    const CSize extent = pdf->GetPageExtent();
    page.draw = [pdf, extent](CDC* dc, const CRect& device) {
        pdf->RenderPage(dc, device, CRect(0, 0, extent.cx, extent.cy));
    };
    return TRUE;
}

// Gives the document's raster the pixels of the current page when it holds
// none, by the document's kind. A page that cannot be drawn leaves the
// raster as it is, and the status bar says why.
void RenderPageRaster(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || (doc->m_pRaster && doc->m_pRaster->IsLoaded())) return;
    CWaitCursor wait;
    CPageDrawing page;
    BOOL drawable = FALSE;
    switch (doc->m_nKind) {
        case 1:
            drawable = !doc->m_mapLayouts.empty() && LayoutPage(view, doc, page);
            break;
        case 3:
            drawable = DwgPage(doc, page);
            break;
        case 4:
        case 5:
            drawable = MetafilePage(doc, page);
            break;
        case 6:
            if (CTPdf* pdf = view->GetPdfReader()) {
                // A page of one image: its raster as it is.
                if (CTRaster* image = pdf->GetPageRaster()) {
                    if (!doc->m_pRaster) doc->m_pRaster = new CRaster;
                    RemakePageRaster(doc, [image](CRaster& raster) { return raster.Copy(image); });
                    return;
                }
                drawable = PdfPage(pdf, page);
            }
            break;
        default:
            break;
    }
    if (!drawable || page.dpi <= 0 || page.size.cx <= 0 || page.size.cy <= 0) {
        GetViewHost().SetStatusText("This page has no pixels to measure in.");
        return;
    }
    DrawPage(doc, page);
}

// While a region is traced into a scratch database: the main frame's busy
// flag set and the undo records suspended, so that nothing lands on the
// document's undo list.
class CTracingGuard {
public:
    CTracingGuard() { GetViewHost().SetBusy(TRUE); }
    ~CTracingGuard() { GetViewHost().SetBusy(FALSE); }
    CTracingGuard(const CTracingGuard&) = delete;
    CTracingGuard& operator=(const CTracingGuard&) = delete;

private:
    CUndoSuspender m_quiet;
};

CRect RegionBox(const CRgn* region) {
    CRect box;
    if (region) region->GetRgnBox(&box);
    return box;
}

}  // namespace

CRect GrowRoom(const CTRaster& raster, CPoint seed, const std::function<BOOL(const CRect&)>& every50) {
    const CSize size = raster.GetSize();
    if (size.cx <= 0 || size.cy <= 0) return CRect();
    const int maxX = size.cx - 1, maxY = size.cy - 1;
    seed.x = std::clamp<int>(seed.x, 0, maxX);
    seed.y = std::clamp<int>(seed.y, 0, maxY);
    const COLORREF c0 = raster.GetPixelColor(seed.x, seed.y);
    // Inclusive sides, kept inside the raster.
    int left = std::max(0, seed.x - 5), right = std::min(maxX, seed.x + 5);
    int top = std::max(0, seed.y - 5), bottom = std::min(maxY, seed.y + 5);
    bool moveLeft = true, moveRight = true, moveUp = true, moveDown = true;
    int pass = 10;
    while (moveLeft || moveRight || moveUp || moveDown) {
        if (moveLeft) {
            if (left > 0 && DifferInColumn(raster, left - 1, top, bottom, c0) <= (bottom - top) / 2) --left;
            else moveLeft = false;
        }
        if (moveRight) {
            if (right < maxX && DifferInColumn(raster, right + 1, top, bottom, c0) <= (bottom - top) / 2) ++right;
            else moveRight = false;
        }
        if (moveUp) {
            if (top > 0 && DifferInRow(raster, top - 1, left, right, c0) <= (right - left) / 2) --top;
            else moveUp = false;
        }
        if (moveDown) {
            if (bottom < maxY && DifferInRow(raster, bottom + 1, left, right, c0) <= (right - left) / 2) ++bottom;
            else moveDown = false;
        }
        if (++pass % kFramePasses == 0 && every50 && !every50(CRect(left, top, right + 1, bottom + 1)))
            return CRect();
    }
    return CRect(left, top, right + 1, bottom + 1);
}

CVecAreaPointTool::CVecAreaPointTool() : m_cursor(kIconAreaPoint, 11, 11, kIconAdd, kIconSubtract) {}

CVecAreaPointTool::~CVecAreaPointTool() { delete m_pRegion; }

BOOL CVecAreaPointTool::Begin(CQentXPView* view) {
    SetState(1);
    if (view) {
        if (auto* kept = dynamic_cast<CVecAreaPointTool*>(view->TakeHandOver(GetRuntimeClass()))) {
            m_pRegion = kept->m_pRegion;
            kept->m_pRegion = nullptr;
            delete kept;
        }
        view->StoreHandOver(nullptr);
    }
    RenderPageRaster(view);
    return TRUE;
}

void CVecAreaPointTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    if (!m_pRegion) return;
    RepaintPixels(view, RegionBox(m_pRegion));
    if (view && next && *next == kToolZoom) {
        auto* kept = new CVecAreaPointTool;
        kept->m_pRegion = m_pRegion;
        m_pRegion = nullptr;
        view->StoreHandOver(kept);
    }
}

void CVecAreaPointTool::SetToolCursor() { m_cursor.SetShape(0); }

void CVecAreaPointTool::RepaintPixels(CQentXPView* view, CRect pixels) {
    if (!pixels.IsRectEmpty()) RepaintRasterPixels(view, pixels);
}

CRect CVecAreaPointTool::GrowRoomRect(CQentXPView* view, CPoint world) {
    CRaster* raster = PageRaster(view);
    if (!raster || !raster->IsLoaded() || !view || !view->m_pGraph) return CRect();
    CWaitCursor wait;
    const CPoint p = view->m_pGraph->WorldToPixel(world.x, world.y, TRUE);
    // The key's "pressed since" state is read once, so that only a press
    // during the growth cancels it.
    ::GetAsyncKeyState(VK_ESCAPE);
    CRect shown;
    const CRect room = GrowRoom(*raster, p, [&](const CRect& r) {
        XorFrame(view, shown);
        shown = r;
        XorFrame(view, shown);
        return (::GetAsyncKeyState(VK_ESCAPE) & 0x8000) == 0;
    });
    XorFrame(view, shown);
    return room;
}

BOOL CVecAreaPointTool::OnLButtonDown(CQentXPView*, int, int, UINT flags) {
    m_bPressed = TRUE;
    m_nPressFlags = flags;
    if (m_pRegion && !(flags & (MK_SHIFT | MK_CONTROL))) {
        m_rcPrevious = RegionBox(m_pRegion);
        delete m_pRegion;
        m_pRegion = nullptr;
    }
    return TRUE;
}

BOOL CVecAreaPointTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    if (!m_bPressed) return TRUE;
    m_bPressed = FALSE;
    const CPoint p = GetSnapPoint(view, x, y, flags, TRUE);
    CRect r = GrowRoomRect(view, p);
    if (r.IsRectEmpty()) {
        RepaintPixels(view, m_rcPrevious);
        m_rcPrevious.SetRectEmpty();
        return TRUE;
    }
    // A region that everything was taken from counts as none: stretching
    // towards it could never meet it.
    if (m_pRegion && RegionBox(m_pRegion).IsRectEmpty()) {
        delete m_pRegion;
        m_pRegion = nullptr;
    }
    CRgn room;
    room.CreateRectRgnIndirect(&r);
    if (!m_pRegion) {
        m_pRegion = new CRgn;
        m_pRegion->CreateRectRgnIndirect(&r);
    } else if (flags & MK_CONTROL) {
        m_pRegion->CombineRgn(m_pRegion, &room, RGN_DIFF);
    } else if (flags & MK_SHIFT) {
        if (!m_pRegion->RectInRegion(&r)) {
            // Stretch the room towards the region, one side at a time.
            CRect test = r;
            test.top -= 1;
            if (m_pRegion->RectInRegion(&test)) {
                r.top = test.top;
            } else {
                for (;;) {
                    test.bottom += 1;
                    if (m_pRegion->RectInRegion(&test)) { r.bottom = test.bottom; break; }
                    test.left -= 1;
                    if (m_pRegion->RectInRegion(&test)) { r.left = test.left; break; }
                    test.right += 1;
                    if (m_pRegion->RectInRegion(&test)) { r.right = test.right; break; }
                    test.top -= 1;
                    if (m_pRegion->RectInRegion(&test)) { r.top = test.top; break; }
                }
            }
            room.SetRectRgn(&r);
        }
        m_pRegion->CombineRgn(m_pRegion, &room, RGN_OR);
    } else {
        m_pRegion->SetRectRgn(&r);
    }
    CRect repaint = RegionBox(m_pRegion);
    if (!m_rcPrevious.IsRectEmpty()) repaint = repaint.IsRectEmpty() ? m_rcPrevious : (repaint | m_rcPrevious);
    RepaintPixels(view, repaint);
    m_rcPrevious.SetRectEmpty();
    return TRUE;
}

BOOL CVecAreaPointTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    GetSnapPoint(view, x, y, flags, FALSE);
    return CTool::OnMouseMove(view, x, y, flags);
}

BOOL CVecAreaPointTool::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu* menu) {
    if (m_bPressed) return FALSE;
    EraseFeedback(view);
    if (menu) {
        menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdCreateAreaObject,
                         ToolString(kIdsCreateAreaObject, "Create an area object"));
        menu->RemoveMenu(kCmdToolProperties, MF_BYCOMMAND);
    }
    return TRUE;
}

BOOL CVecAreaPointTool::OnUpdate(CQentXPView* view, int x, int y, UINT flags, int phase) {
    if (view && view->m_hWnd) {
        CRect client;
        view->GetClientRect(&client);
        if (client.PtInRect(CPoint(x, y)) && ::GetFocus() == view->m_hWnd) {
            int shape = 0;
            if (m_pRegion && (flags & MK_CONTROL)) shape = 2;
            else if (m_pRegion && (flags & MK_SHIFT)) shape = 1;
            m_cursor.SetShape(shape);
        }
    }
    if (!m_pRegion) return FALSE;
    if (!view || !view->m_hWnd) return TRUE;
    CRgn device;
    device.CreateRectRgn(0, 0, 0, 0);
    if (!view->RegionToDevice(m_pRegion, &device)) return TRUE;
    CClientDC dc(view);
    // Clipped to the frame, the step changes only the frame on the screen.
    CRgn band;
    if (RegionBorder(device, band)) dc.SelectClipRgn(&band);
    CBrush brush;
    MakeMarchingBrush(brush);
    dc.SetBrushOrg(phase, 0);
    FrameRegion(&dc, &device, &brush);
    return TRUE;
}

void CVecAreaPointTool::CreateAreaObject(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    CRaster* page = PageRaster(view);
    if (!m_pRegion || !doc || !doc->m_pVdb || !page || !view->m_pGraph) return;
    CWaitCursor wait;
    CRect b = RegionBox(m_pRegion);
    b.InflateRect(5, 5);
    b.right += 25;

    // The region's outline, one pixel wide, black on white.
    CRaster outline(page->GetDpi(), 0, b.Width(), b.Height(), 0, 0);
    if (HDC hdc = outline.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        dc->FillSolidRect(CRect(0, 0, b.Width(), b.Height()), RGB(255, 255, 255));
        CRgn shifted;
        shifted.CreateRectRgn(0, 0, 0, 0);
        shifted.CopyRgn(m_pRegion);
        shifted.OffsetRgn(-b.left, -b.top);
        CBrush black(RGB(0, 0, 0));
        FrameRegion(dc, &shifted, &black);
        outline.ReleaseDC();
    }

    CVSettings set;
    if (!set.Load("<Morvalen>")) {
        set.InitDefaults();
        set.Load("<Morvalen>");
    }
    set.details = 20;
    set.lwidth = 3;
    set.polarcbez = 1;
    set.maxradie = 0;

    CEntityPolyline* area = nullptr;
    {
        // Tracing and vectorising record no undo and keep the main frame
        // busy; both end on every way out.
        CTracingGuard tracing;
        std::unique_ptr<CMemFile> traced(outline.Trace(nullptr, &set));
        if (!traced || traced->GetLength() == 0) return;
        CQZVdb shapes(b.Width(), b.Height());
        if (shapes.Vectorize(traced.get(), &set, b.Height(), b.Width()) == -2) return;
        const CPoint origin = view->m_pGraph->PixelToWorld(b.left, b.top);
        CObList* list = shapes.GetEntityList();
        for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) {
            auto* traced_shape = dynamic_cast<CEntityPolyline*>(list->GetNext(pos));
            if (!traced_shape) continue;
            auto* copy = dynamic_cast<CEntityPolyline*>(traced_shape->Clone());
            if (!copy) continue;
            copy->m_bArea = 1;
            copy->m_crFill = kAreaGreen;
            copy->SetColor(kAreaGreen);
            copy->m_nFillMode = area ? -2 : 5;
            copy->MoveBy(origin.x, origin.y);
            if (!area) area = copy;
            else if (!area->AddHole(copy)) delete copy;
        }
        if (!area) return;
        area->SetTransparent(TRUE);
    }
    new CUndoGroup;
    doc->m_pVdb->AddEntity(area, nullptr);
    new CUndoGroup;
    delete m_pRegion;
    m_pRegion = nullptr;
    const CPoint wa = view->m_pGraph->PixelToWorld(b.left, b.top), wb = view->m_pGraph->PixelToWorld(b.right, b.bottom);
    const CRect world(wa, wb);
    RepaintWorldRect(view, world);

    CArray<CPoint, CPoint> points;
    area->GetPoints(points);
    RECT box;
    area->GetBoundRect(&box, 0);
    const double s = ViewPageScale(view);
    CAreaReadout values;
    values.area = WorldAreaToSquareMillimetres(GetPolygonArea(points), s);
    values.perimeter = WorldToMillimetres(GetPolylineLength(points, TRUE), s);
    values.width = WorldToMillimetres(box.right - box.left, s);
    values.height = WorldToMillimetres(box.bottom - box.top, s);
    values.keep = TRUE;
    GetToolDialogs().ShowArea(values);
    if (!values.keep) {
        UndoLast(doc, FALSE);
        RepaintWorldRect(view, world);
    }
}
