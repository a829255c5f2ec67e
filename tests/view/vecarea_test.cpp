// The area-by-point tool on a generated 1-bit plan: two rooms side by side
// (the right one with a column), the room growth, Shift and Ctrl, Escape, and
// the traced area object with its hole.
#include <memory>

#include "platform/gdi/crgn.h"
#include "platform/imaging/imgkit.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "raster/rasterclean.h"
#include "vector/vdb.h"
#include "vector/vdbservices.h"
#include "vector/vglobals.h"
#include "vector/wmf.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"
#include "view/tools/tooldialogs.h"
#include "view/tools/vecarea.h"
#include "view/tools/vecpoly.h"
#include "winapi.h"

namespace {

constexpr int kW = 800, kH = 600;
// The rooms' insides (raster pixels, right and bottom exclusive).
const CRect kRoomA(44, 44, 350, 506), kRoomB(354, 44, 706, 506);
const CRect kColumn(500, 250, 530, 280);

class CKeepingDialogs : public IToolDialogs {
public:
    void ShowArea(CAreaReadout& values) override {
        areas.push_back(values);
        values.keep = TRUE;
    }
    std::vector<CAreaReadout> areas;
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
        view->m_rcVisible = CRect(0, 0, int(kW * 254000.0 / 300), int(kH * 254000.0 / 300));
        view->UpdateScrollBars(FALSE);
        view->SetTool(kToolAreaPoint);
        ASSERT_NE(Tool(), nullptr);
    }
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
        doc.ResetContents();
        SetRasterTracer(nullptr);
        SetVdbVectorizer(nullptr);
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

    CTestViewHost host;
    ScopedViewHost hostScope{&host};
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
    Tool()->CreateAreaObject(view);
    EXPECT_EQ(g_nUndoSuspend, 0);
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
    int after = 0;
    for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) ++after;
    EXPECT_GT(after, records);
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
