// The area-by-point tool on a generated 1-bit plan: two rooms side by side
// (the right one with a column), the room growth, Shift and Ctrl, Escape, and
// the traced area object with its hole.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "cadexchange/tdwg.h"
#include "document/foreign/foreigncad.h"
#include "document/foreignchain.h"
#include "document/pdf/tpdf.h"
#include "platform/gdi/crgn.h"
#include "platform/imaging/imgkit.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/rasterclean.h"
#include "tests/document/pdf/pdftestfile.h"
#include "tests/view/viewtest.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vdbservices.h"
#include "vector/vglobals.h"
#include "vector/wmf.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"
#include "view/tools/cadrender.h"
#include "view/tools/tooldialogs.h"
#include "view/tools/vecarea.h"
#include "view/tools/vecpoly.h"
#include "winapi.h"

namespace {

constexpr int kW = 800, kH = 600;
// The rooms' insides (raster pixels, right and bottom exclusive).
const CRect kRoomA(44, 44, 350, 506), kRoomB(354, 44, 706, 506);
const CRect kColumn(500, 250, 530, 280);

// The area dialog, its keep box answered as told.
class CKeepingDialogs : public IToolDialogs {
public:
    void ShowArea(CAreaReadout& values) override {
        areas.push_back(values);
        values.keep = keep;
    }
    std::vector<CAreaReadout> areas;
    BOOL keep = TRUE;
};

// The view host that records the main frame's busy flag as the tool sets it.
class CAreaViewHost : public CTestViewHost {
public:
    void SetBusy(BOOL on) override {
        busy = on;
        busyCalls.push_back(on != FALSE);
    }
    BOOL busy = FALSE;
    std::vector<bool> busyCalls;
};

// The vectoriser's status and progress, each noting whether the main frame
// was busy then.
class CBusyWatch : public IVectorizeHost {
public:
    explicit CBusyWatch(const CAreaViewHost& host) : m_host(host) {}
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT) override { seen.push_back(m_host.busy != FALSE); }
    void SetStatusText(const CString&) override { seen.push_back(m_host.busy != FALSE); }
    void SetProgress(int) override { seen.push_back(m_host.busy != FALSE); }
    std::vector<bool> seen;

private:
    const CAreaViewHost& m_host;
};

SHORT g_escape = 0;
SHORT EscapeState(int key) { return key == VK_ESCAPE ? g_escape : 0; }

class VecAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        g_escape = 0;
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, 0, kW, kH, 0, 0);
        Walls();
        doc.m_nKind = 1;
        ShowView();
    }
    void TearDown() override {
        CloseView();
        g_pActiveDoc = nullptr;
        doc.ResetContents();
        SetRasterTracer(nullptr);
        SetVdbVectorizer(nullptr);
    }
    // The document in a view of 800 x 600 pixels showing its raster whole,
    // with the area tool.
    void ShowView() {
        g_pActiveDoc = &doc;
        doc.m_pVdb->MakeActive();
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
        view->MoveWindow(0, 0, kW, kH, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        ASSERT_NE(view->m_pGraph, nullptr);
        const CSize size = doc.m_pRaster->GetSize();
        const double unit = 254000.0 / doc.m_pRaster->GetDpi();
        const CPoint at = doc.m_pRaster->GetPosition();
        view->m_rcVisible = CRect(at.x, at.y, at.x + int(size.cx * unit), at.y + int(size.cy * unit));
        view->UpdateScrollBars(FALSE);
        view->SetTool(kToolAreaPoint);
        ASSERT_NE(Tool(), nullptr);
    }
    void CloseView() {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        frame = nullptr;
        view = nullptr;
        ClearUndoList(&doc);
    }
    // The file opened as the document, in a new view with the area tool.
    void OpenInView(const std::string& path) {
        CloseView();
        g_pActiveDoc = nullptr;
        doc.ResetContents();
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << path << ": " << doc.m_strReadError.GetString();
        doc.m_bAutoDelete = FALSE;
        ShowView();
    }
    // Outer walls 4 pixels thick, a wall between the rooms, a column.
    void Walls() {
        HDC hdc = doc.m_pRaster->GetDC();
        ASSERT_NE(hdc, nullptr);
        CDC* dc = CDC::FromHandle(hdc);
        const COLORREF k = RGB(0, 0, 0);
        dc->FillSolidRect(CRect(40, 40, 710, 44), k);
        dc->FillSolidRect(CRect(40, 506, 710, 510), k);
        dc->FillSolidRect(CRect(40, 40, 44, 510), k);
        dc->FillSolidRect(CRect(706, 40, 710, 510), k);
        dc->FillSolidRect(CRect(350, 40, 354, 510), k);
        dc->FillSolidRect(kColumn, k);
        doc.m_pRaster->ReleaseDC();
    }
    CVecAreaPointTool* Tool() const { return dynamic_cast<CVecAreaPointTool*>(view->GetTool()); }
    void ClickPixel(int px, int py, UINT flags = 0) {
        const CPoint d = view->m_pGraph->PixelToDevice(px, py);
        Tool()->OnLButtonDown(view, d.x + 1, d.y + 1, MK_LBUTTON | flags);
        Tool()->OnLButtonUp(view, d.x + 1, d.y + 1, flags);
    }
    CRect Box() const {
        CRect r;
        if (Tool()->GetRegion()) Tool()->GetRegion()->GetRgnBox(&r);
        return r;
    }
    static void ExpectNear(const CRect& got, const CRect& want, int tolerance) {
        EXPECT_NEAR(got.left, want.left, tolerance);
        EXPECT_NEAR(got.top, want.top, tolerance);
        EXPECT_NEAR(got.right, want.right, tolerance);
        EXPECT_NEAR(got.bottom, want.bottom, tolerance);
    }

    CAreaViewHost host;
    ScopedViewHost hostScope{&host};
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
    CKeepingDialogs dialogs;
    ScopedToolDialogs dialogScope{&dialogs};
    ScopedKeyStateSource keys{&EscapeState};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};

TEST_F(VecAreaTest, AClickGrowsToTheWallsFromAnySeed) {
    struct Case {
        CPoint seed;
        CRect room;
    } cases[] = {
        {{200, 200}, kRoomA}, {{60, 60}, kRoomA}, {{600, 100}, kRoomB}, {{690, 490}, kRoomB},
        {{515, 265}, kColumn},  // a black seed grows in black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed.x << "," << c.seed.y);
        ExpectNear(GrowRoom(*doc.m_pRaster, c.seed), c.room, 1);
    }
    // Without walls the growth stops at the raster's edges, and reads no
    // pixel outside it: a seed on the edge is clamped.
    CRaster blank(300, 0, 120, 90, 0, 0);
    EXPECT_EQ(GrowRoom(blank, CPoint(60, 45)), CRect(0, 0, 120, 90));
    EXPECT_EQ(GrowRoom(blank, CPoint(-5, 200)), CRect(0, 0, 120, 90));
}

TEST_F(VecAreaTest, ShiftAddsCtrlSubtractsAndAnEmptiedRegionStartsAgain) {
    ClickPixel(200, 200);
    ExpectNear(Box(), kRoomA, 1);
    ClickPixel(600, 100, MK_SHIFT);  // the rooms do not touch: the wall lies between
    ExpectNear(Box(), CRect(kRoomA.left, kRoomA.top, kRoomB.right, kRoomB.bottom), 1);
    // The added room was stretched across the wall to meet the region.
    EXPECT_TRUE(Tool()->GetRegion()->PtInRegion(352, 200));
    ClickPixel(600, 100, MK_CONTROL);
    ExpectNear(Box(), CRect(kRoomA.left, kRoomA.top, kRoomB.left, kRoomA.bottom), 1);
    ClickPixel(200, 200);
    ClickPixel(200, 200, MK_CONTROL);
    EXPECT_TRUE(Box().IsRectEmpty());
    ClickPixel(600, 100, MK_SHIFT);  // nothing left to meet: ends with that room
    ExpectNear(Box(), kRoomB, 1);
    ClickPixel(200, 200);  // a plain click replaces the region
    ExpectNear(Box(), kRoomA, 1);
}

TEST_F(VecAreaTest, EscapeDuringTheGrowthCancelsTheClick) {
    ClickPixel(600, 100);
    g_escape = SHORT(0x8000);
    ClickPixel(200, 200, MK_SHIFT);
    g_escape = 0;
    ExpectNear(Box(), kRoomB, 1);
}

TEST_F(VecAreaTest, TheAreaObjectIsOneGreenPolylineWithTheColumnAsItsHole) {
    ClickPixel(600, 100);
    ClickPixel(515, 265, MK_CONTROL);  // the column is taken out
    const int records = [&] {
        int n = 0;
        for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) ++n;
        return n;
    }();
    CBusyWatch watch(host);
    {
        ScopedVectorizeHost watching(&watch);
        Tool()->CreateAreaObject(view);
    }
    EXPECT_EQ(g_nUndoSuspend, 0);
    // The main frame was busy while the region was traced, and is no longer.
    EXPECT_EQ(host.busyCalls, (std::vector<bool>{true, false}));
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_EQ(std::count(watch.seen.begin(), watch.seen.end(), false), 0);
    EXPECT_EQ(Tool()->GetRegion(), nullptr);
    ASSERT_EQ(doc.m_pVdb->GetEntityList()->GetCount(), 1);
    auto* area = dynamic_cast<CEntityPolyline*>(doc.m_pVdb->GetEntityList()->GetHead());
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area->m_bArea, 0);
    EXPECT_EQ(area->m_crFill, kAreaGreen);
    EXPECT_EQ(area->m_nFillMode, 5);
    EXPECT_EQ(area->GetHoleCount(), 1);
    RECT box;
    area->GetBoundRect(&box, 0);
    const CPoint a = view->m_pGraph->WorldToPixel(box.left, box.top, FALSE);
    const CPoint b = view->m_pGraph->WorldToPixel(box.right, box.bottom, FALSE);
    ExpectNear(CRect(a, b), kRoomB, 2);
    ASSERT_EQ(dialogs.areas.size(), 1u);
    EXPECT_TRUE(dialogs.areas[0].keep);
    // One bracket around the object; the tracing into a scratch database
    // leaves nothing on the document's list.
    int after = 0;
    for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) ++after;
    EXPECT_EQ(after, records + 3);
}

TEST_F(VecAreaTest, UntickedKeepTakesTheAreaObjectBack) {
    doc.m_pVdb->AddLine(10000, 10000, 90000, 10000, FALSE, nullptr); // something already there
    ClickPixel(200, 200);
    const INT_PTR entities = doc.m_pVdb->GetEntityList()->GetCount();
    const CUndo* head = doc.m_pUndo;
    dialogs.keep = FALSE;
    Tool()->CreateAreaObject(view);
    ASSERT_EQ(dialogs.areas.size(), 1u);
    EXPECT_TRUE(dialogs.areas[0].keep); // the box was offered
    EXPECT_EQ(doc.m_pVdb->GetEntityList()->GetCount(), entities);
    EXPECT_EQ(doc.m_pUndo, head);
    EXPECT_EQ(g_nUndoSuspend, 0);
}

TEST_F(VecAreaTest, AFailedTraceAddsNothingAndShowsNothing) {
    ClickPixel(600, 100);
    SetRasterTracer(nullptr);
    SetVdbVectorizer(nullptr);
    const CUndo* head = doc.m_pUndo;
    Tool()->CreateAreaObject(view);
    EXPECT_EQ(doc.m_pVdb->GetEntityList()->GetCount(), 0);
    EXPECT_EQ(doc.m_pUndo, head);
    EXPECT_EQ(g_nUndoSuspend, 0);
    EXPECT_EQ(host.busyCalls, (std::vector<bool>{true, false})); // busy no longer
    EXPECT_TRUE(dialogs.areas.empty());
    EXPECT_NE(Tool()->GetRegion(), nullptr);  // the region stays for another try
}

TEST_F(VecAreaTest, OnAMetafilePageBeginDrawsThePageIntoARasterOfItsSizeAndResolution) {
    const std::string path = testing::TempDir() + "vecarea_page.emf";
    {
        const RECT frame{0, 0, 20000, 10000};  // 200 x 100 mm
        HDC rec = CreateEnhMetaFile(nullptr, path.c_str(), &frame, nullptr);
        ASSERT_NE(rec, nullptr);
        CDC* dc = CDC::FromHandle(rec);
        const int w = dc->GetDeviceCaps(HORZRES) * 200 / dc->GetDeviceCaps(HORZSIZE);
        const int h = dc->GetDeviceCaps(VERTRES) * 100 / dc->GetDeviceCaps(VERTSIZE);
        dc->FillSolidRect(w / 4, h / 4, w / 2, h / 2, RGB(0, 0, 0));
        DeleteEnhMetaFile(CloseEnhMetaFile(rec));
    }
    view->SetTool(kToolPlain);
    auto* wmf = new CWmf(path.c_str(), false);
    ASSERT_TRUE(wmf->HasMetafile());
    doc.m_pWmf = wmf;
    doc.m_nKind = 5;
    const CSize px = wmf->GetDeviceSize(FALSE);
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(px.cx, px.cy, wmf->GetDpi());  // the page's size, without pixels
    ASSERT_FALSE(doc.m_pRaster->IsLoaded());
    view->SetTool(kToolAreaPoint);
    ASSERT_TRUE(doc.m_pRaster->IsLoaded());
    EXPECT_EQ(doc.m_pRaster->GetSize(), px);
    EXPECT_EQ(doc.m_pRaster->GetDpi(), wmf->GetDpi());
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(px.cx / 2, px.cy / 2), RGB(0, 0, 0));
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(px.cx / 8, px.cy / 8), RGB(255, 255, 255));

    // A page over the store's cap is refused with the store's message.
    view->SetTool(kToolPlain);
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(px.cx, px.cy, wmf->GetDpi());
    const uint64_t cap = ImgGetMaxPageBytes();
    ImgSetMaxPageBytes(1000);
    std::vector<CString> boxes;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    view->SetTool(kToolAreaPoint);
    AfxSetMessageBoxHook(nullptr);
    ImgSetMaxPageBytes(cap);
    EXPECT_FALSE(doc.m_pRaster->IsLoaded());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].IsEmpty());
    EXPECT_EQ(Tool()->GetToolId(), kToolAreaPoint);
}

// Two rooms side by side as a DXF drawing written by ezdxf: walls of lines
// around (0, 0) - (200, 100) drawing units and one at x = 100.
std::string WriteRoomsDxf(const std::string& path) {
    const std::string script = path + ".py";
    std::ofstream(script) << "import ezdxf, sys\n"
                             "doc = ezdxf.new('R2010')\n"
                             "msp = doc.modelspace()\n"
                             "for a, b in (((0, 0), (200, 0)), ((200, 0), (200, 100)), ((200, 100), (0, 100)),\n"
                             "             ((0, 100), (0, 0)), ((100, 0), (100, 100))):\n"
                             "    msp.add_line(a, b)\n"
                             "doc.saveas(sys.argv[1])\n";
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str()), 0) << "needs python3-ezdxf";
    return path;
}

// The same rooms on a PDF page of 200 x 100 points: drawn with 3-point
// strokes around (20, 20) - (180, 80) and at x = 100 (y upwards).
std::string WriteRoomsPdf(const std::string& path) {
    PdfTestFile f;
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    f.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R>>");
    f.Stream(4, "", "0 G 3 w 20 20 160 60 re S 100 20 m 100 80 l S");
    f.ClassicSection("/Root 1 0 R");
    return f.Write(path);
}

// The rooms as one 1-bit image filling a page at 300 dpi: 600 x 300 pixels,
// walls 4 pixels thick around it and at x = 298 .. 301.
std::string WriteRoomsImagePdf(const std::string& path) {
    constexpr int w = 600, h = 300, row = w / 8;
    std::string bits(size_t(row * h), '\xff');
    auto black = [&](int x, int y) { bits[size_t(y * row + x / 8)] &= char(~(0x80 >> (x % 8))); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 4 || x >= w - 4 || y < 4 || y >= h - 4 || (x >= 298 && x < 302)) black(x, y);
    PdfTestFile f;
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    f.Object(3,
             "<</Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Resources <</XObject <</Im0 4 0 R>> >>"
             " /Contents 5 0 R>>");
    f.Stream(4,
             "/Type /XObject /Subtype /Image /Width 600 /Height 300 /BitsPerComponent 1 /ColorSpace /DeviceGray"
             " /Filter /FlateDecode",
             PdfTestFile::Deflate(bits));
    f.Stream(5, "", "q 144 0 0 72 0 0 cm /Im0 Do Q");
    f.ClassicSection("/Root 1 0 R");
    return f.Write(path);
}

// A DXF drawing and PDF pages, opened as documents: Begin gives the page
// raster the pixels of the page, of the size and resolution its kind gives,
// and a click in the left room grows to its walls.
TEST_F(VecAreaTest, OnDrawingAndPdfPagesBeginDrawsThePageAndAClickFindsTheRoom) {
    struct Case {
        const char* name;
        std::string path;
        int kind;
        // The left room's inside in world units, and how near the growth
        // must come to it (world units).
        std::function<CRect()> room;
        double tolerance;
        // The size and resolution the raster must get.
        std::function<std::pair<CSize, int>()> page;
    };
    auto pdfOf = [&] { return dynamic_cast<CTPdf*>(doc.m_pPdf); };
    const double pt = 254000.0 / 72; // world units a point
    const Case cases[] = {
            {"DXF drawing", WriteRoomsDxf(testing::TempDir() + "vecarea_rooms.dxf"), 3,
             [&] {
                 auto* dwg = dynamic_cast<CTDwg*>(doc.m_pDwg);
                 return CRect(dwg->DwgToDoc(0, 100), dwg->DwgToDoc(100, 0));
             },
             2 * 254000.0 / 300,
             [&] {
                 const CRect r = dynamic_cast<CTDwg*>(doc.m_pDwg)->GetLayoutRect(-1);
                 auto px = [](int w) { return int(std::lround(w / 254000.0 * 300)); };
                 return std::make_pair(CSize(px(r.Width()), px(r.Height())), 300);
             }},
            {"PDF page drawn by the reader", WriteRoomsPdf(testing::TempDir() + "vecarea_rooms.pdf"), 6,
             [&] { return CRect(int(21.5 * pt), int(21.5 * pt), int(98.5 * pt), int(78.5 * pt)); }, pt,
             [&] { return std::make_pair(pdfOf()->GetPageSize(), pdfOf()->GetPageDpi()); }},
            {"PDF page of one image", WriteRoomsImagePdf(testing::TempDir() + "vecarea_image.pdf"), 6,
             [&] {
                 const double px = 254000.0 / 300;
                 return CRect(int(4 * px), int(4 * px), int(298 * px), int(296 * px));
             },
             254000.0 / 300, [&] { return std::make_pair(CSize(600, 300), 300); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenInView(c.path);
        ASSERT_EQ(doc.m_nKind, c.kind);
        ASSERT_TRUE(doc.m_pRaster->IsLoaded());
        const auto [size, dpi] = c.page();
        EXPECT_GT(size.cx, 0);
        EXPECT_EQ(doc.m_pRaster->GetSize(), size);
        EXPECT_EQ(doc.m_pRaster->GetDpi(), dpi);
        EXPECT_FALSE(doc.m_pRaster->IsModified()); // measuring makes nothing to save
        const CRect world = c.room();
        const CRect room(view->m_pGraph->WorldToPixel(world.left, world.top, FALSE),
                         view->m_pGraph->WorldToPixel(world.right, world.bottom, FALSE));
        ClickPixel(room.CenterPoint().x, room.CenterPoint().y);
        ExpectNear(Box(), room, std::max(1, int(c.tolerance / (254000.0 / dpi) + 0.5)));
    }
}

// A vector document whose page is a DWG layout: the layout's entity drawn
// at 300 dpi into a raster of its bounds, placed at their corner.
TEST_F(VecAreaTest, OnALayoutPageBeginDrawsTheLayoutEntity) {
    view->SetTool(kToolPlain);
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(100, 100, 300);                      // a page without pixels
    const CRect walls(50000, 40000, 50000 + 600000, 40000 + 300000); // 60 x 30 mm
    POSITION at = doc.m_pVdb->AddRect(walls.left, walls.top, walls.right, walls.bottom, nullptr, RGB(0, 0, 0), -2,
                                      static_cast<COLORREF>(-1));
    CEntity* layout = doc.m_pVdb->GetEntityAt(at);
    ASSERT_NE(layout, nullptr);
    const GUID id{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    layout->SetId(id);
    doc.m_mapLayouts[0] = CLayoutEntry{"Layout1", id};
    doc.m_nCurPage = 0;
    view->SetTool(kToolAreaPoint);
    ASSERT_TRUE(doc.m_pRaster->IsLoaded());
    CRect box;
    layout->GetBoundRect(&box, 0);
    auto px = [](int w) { return int(std::lround(w / 254000.0 * 300)); };
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(px(box.Width()), px(box.Height())));
    EXPECT_EQ(doc.m_pRaster->GetPosition(), box.TopLeft());
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 1);
    // The outline's top and left sides lie along the raster's first row and
    // column (its right and bottom sides fall on the raster's far edges).
    const CSize size = doc.m_pRaster->GetSize();
    auto blackNear = [&](int x, int y, int dx, int dy) {
        for (int i = 0; i < 3; ++i)
            if (doc.m_pRaster->GetPixelColor(x + i * dx, y + i * dy) == RGB(0, 0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(blackNear(size.cx / 2, 0, 0, 1));
    EXPECT_TRUE(blackNear(0, size.cy / 2, 1, 0));
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(size.cx / 2, size.cy / 2), RGB(255, 255, 255));
    doc.m_mapLayouts.clear();
}

// A CAD host's drawing switches as the page render sets and restores them.
struct CSwitchHost {
    void SetBlackAndWhite(BOOL on, BOOL) { calls.push_back(on ? "bw on" : "bw off"); }
    void SetWhiteBackground(BOOL on, BOOL) { calls.push_back(on ? "white on" : "white off"); }
    void ShowLineWeights(BOOL on, BOOL) { calls.push_back(on ? "weights on" : "weights off"); }
    std::vector<std::string> calls;
};

TEST(CadBlackOnWhite, SwitchesOnlyWhatTheSettingsLeaveOtherwiseAndPutsItBack) {
    struct Case {
        int bw, dark, thick;
        std::vector<std::string> during, after;
    } cases[] = {
            {0, 0, 0, {"bw on"}, {"bw on", "bw off"}},
            {1, 0, 0, {}, {}},
            {1, 1, 1, {"white on", "weights off"}, {"white on", "weights off", "white off", "weights on"}},
            {0, 1, 0, {"bw on", "white on"}, {"bw on", "white on", "bw off", "white off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bw << c.dark << c.thick);
        CTestViewHost host;
        ScopedViewHost scope(&host);
        host.ints["BwDWG"] = c.bw;
        host.ints["DarkDWG"] = c.dark;
        host.ints["ThickLinesDWG"] = c.thick;
        CSwitchHost cad;
        {
            CCadBlackOnWhite<CSwitchHost> blackOnWhite(cad);
            EXPECT_EQ(cad.calls, c.during);
        }
        EXPECT_EQ(cad.calls, c.after);
    }
}

TEST_F(VecAreaTest, TheMenuOffersTheAreaObjectInsteadOfProperties) {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 57634, "Copy");
    menu.AppendMenu(MF_STRING, kCmdToolProperties, "Properties...");
    EXPECT_TRUE(Tool()->OnContextMenu(view, 0, 0, 0, &menu));
    ASSERT_EQ(menu.GetMenuItemCount(), 3u);
    EXPECT_EQ(menu.GetMenuItemID(0), kCmdCreateAreaObject);
    EXPECT_EQ(menu.GetMenuItemID(1), 0u);
    EXPECT_EQ(menu.GetMenuItemID(2), 57634u);
}

}  // namespace
