// The raster pen, line and eraser in a real (headless) window over a small
// raster document, zoomed so that one raster pixel is 4 x 4 device pixels.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/dialogs/rasterops.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/tools/rasarrow.h"
#include "view/tools/rastools.h"

namespace {

// A host that keeps what is stored with the program settings.
class CStoringHost : public CTestViewHost {
public:
    // Goes into the same map that the tests fill beforehand, so a value a tool stores is what the
    // next read of that setting finds. This lets a test play a second program start with
    // ResetRasterToolValues alone.
    void StoreSetting(LPCTSTR key, int value) override { ints[key] = value; }
    // Kept in call order with the third value beside the pair, so a test can check both how many
    // read-outs a drag sends and what they say.
    void SetReadout(CQentXPView*, const POINT& values, int third) override { readouts.push_back({values, third}); }
    std::vector<std::pair<CPoint, int>> readouts;
};

constexpr int kPxWidth = 200, kPxHeight = 150;   // 4 device pixels per raster pixel in 800 x 600

// Holds the document, window and view that a test opens with Open. A test may open several
// documents in turn, but has to call Close between them, because Open overwrites the pointers to
// the window, the raster and the vector database without releasing the old ones.
class RasToolTest : public ::testing::Test {
protected:
    // The eraser size and the pen values outlive a single test, so they are reset on both sides of
    // it. Without that, a size set in one test would decide the stroke width in the next.
    void SetUp() override { ResetRasterToolValues(); }
    void TearDown() override {
        Close();
        ResetRasterToolValues();
    }
    // Closes the window and empties the document (for the next Open).
    void Close() {
        // The window goes first, while the document its view draws is still whole. The frame is
        // not deleted here, because an MFC frame window deletes itself when its window is
        // destroyed; IsWindow covers a frame whose window has already gone.
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        frame = nullptr;
        view = nullptr;
        // The undo records are dropped before the contents, since they describe edits of the
        // raster that ResetContents is about to clear.
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
        doc.ResetContents();
        // Layout entries are cleared on their own, so that one added for a single case does not
        // reach the next document opened in the same test.
        doc.m_mapLayouts.clear();
    }
    // A raster document of the depth index, black when told, showing its
    // whole page; the document records undo.
    CQentXPView* Open(int depth = 0, bool black = false, int kind = 2, CRaster* raster = nullptr) {
        // The document is a member of the fixture, not a heap object. With auto-delete on, MFC
        // would delete it when its last view closes.
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        // A raster handed in takes the place of the default one, and the depth is then ignored.
        // The size should still be kPxWidth x kPxHeight, because the visible area below and
        // PixelsOf count on it.
        doc.m_pRaster = raster ? raster : new CRaster(300, depth, kPxWidth, kPxHeight, 0, 0);
        // A new raster is white, so inverting it gives the black page on which the eraser's white
        // strokes can be seen.
        if (black) doc.m_pRaster->Invert();
        doc.m_nKind = kind;
        g_pActiveDoc = &doc;
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        EXPECT_NE(view, nullptr);
        view->MoveWindow(0, 0, 800, 600, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        EXPECT_NE(view->m_pGraph, nullptr);
        // World units per raster pixel at 300 dpi: 254000 / 300 is about 846.67. The page is then
        // about 169333 x 127000 units, which has the 4:3 shape of the 800 x 600 view, so the zoom
        // comes to 4 device pixels per raster pixel in both directions.
        const double unit = 254000.0 / 300;
        view->m_rcVisible = CRect(0, 0, int(kPxWidth * unit), int(kPxHeight * unit));
        view->UpdateScrollBars(FALSE);
        return view;
    }
    // The device point in the middle of those the view maps to the raster pixel.
    CPoint At(int px, int py) const {
        // PixelToDevice gives only one point of the raster pixel, and that may lie on its edge.
        // The search tries the 13 x 13 device points around it, keeps those that map back to the
        // same pixel and takes the middle of their bounding box. A test can then move one device
        // pixel to the right or down and still be in the same raster pixel. Pixels off the page,
        // such as -20, are looked up in the same way.
        const CPoint a = view->m_pGraph->PixelToDevice(px, py);
        CRect hits;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                if (view->m_pGraph->DeviceToPixel(a.x + dx, a.y + dy, FALSE) == CPoint(px, py)) {
                    const CRect one(a.x + dx, a.y + dy, a.x + dx + 1, a.y + dy + 1);
                    // The first hit has to replace the empty rectangle; later hits widen it to the
                    // bounding box.
                    hits = hits.IsRectEmpty() ? one : (hits | one);
                }
        EXPECT_GE(hits.Width(), 3) << "a raster pixel spans several device pixels";
        return hits.CenterPoint();
    }
    CTool* Tool() const { return view->GetTool(); }
    // Lists the records from the newest to the oldest, as the document's chain runs. Index 0 is
    // therefore the last thing recorded, and a bracketed stroke reads closing group, patches,
    // opening group.
    std::vector<CUndo*> Records() const {
        std::vector<CUndo*> list;
        for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) list.push_back(u);
        return list;
    }
    // An FNV-1a hash over the bytes of the rows, used to show that undo restores the raster
    // exactly. The size is not mixed in, so a test that turns the page has to compare the size as
    // well.
    uint64_t Checksum() const {
        std::vector<BYTE> row(size_t(doc.m_pRaster->GetBytesPerLine()));
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < doc.m_pRaster->GetSize().cy; ++y) {
            doc.m_pRaster->GetRow(y, row.data());
            for (BYTE b : row) h = (h ^ b) * 1099511628211ull;
        }
        return h;
    }
    // The pixels of the colour.
    std::vector<CPoint> PixelsOf(COLORREF c) const {
        // Scans row by row over the fixed page size and wants an exact colour match. It fits only
        // a page that has not been turned, since a quarter turn swaps width and height.
        std::vector<CPoint> found;
        for (int y = 0; y < kPxHeight; ++y)
            for (int x = 0; x < kPxWidth; ++x)
                if (doc.m_pRaster->GetPixelColor(x, y) == c) found.emplace_back(x, y);
        return found;
    }
    // The view's window as the screen shows it.
    std::vector<DWORD> Screen() const {
        // Copies the window surface as one DWORD per pixel, row after row, so that two moments can
        // be compared with ==. Without a surface the result is empty, and two empty results would
        // compare equal; a test should check that its first picture is not empty.
        CSize size;
        const auto* px = reinterpret_cast<const DWORD*>(AfxGetSurface(view->m_hWnd, &size));
        if (!px) return {};
        return std::vector<DWORD>(px, px + size_t(size.cx) * size.cy);
    }
    // The host stands before its scope because the scope takes its address. Members are destroyed
    // in reverse order, so the scope ends while the host still exists.
    CStoringHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

// Presses and releases on one spot, without a mouse move. With a width of 5 the dot may reach 2
// pixels either way from (50, 40), that is columns 48 to 52 and rows 38 to 42. The corners of that
// square are left unchecked, as the dot is rounded.
TEST_F(RasToolTest, AClickLeavesARoundedDotOfTheWidthInThreeRecordsThatUndoTakesBackExactly) {
    struct Case {
        const char* name;
        int tool;
        bool black;       // the page before
        COLORREF paint;   // what the tool paints
    } cases[] = {
        {"eraser on black", kToolRasErase, true, kWhite},
        {"pen on white", kToolRasPen, false, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ints["EraseToolPixel"] = 5;
        host.ints["PenToolPixel"] = 5;
        // The reset has to follow the new settings: the eraser size is read once and then kept, so
        // a value put into the host later would not be seen.
        ResetRasterToolValues();
        Open(0, c.black);
        const uint64_t before = Checksum();
        view->SetTool(c.tool);
        ASSERT_EQ(Tool()->GetToolId(), c.tool);
        const CPoint p = At(50, 40);
        EXPECT_TRUE(Tool()->OnLButtonDown(view, p.x, p.y, MK_LBUTTON));
        EXPECT_TRUE(Tool()->OnLButtonUp(view, p.x, p.y, 0));

        const std::vector<CPoint> dot = PixelsOf(c.paint);
        ASSERT_FALSE(dot.empty());
        for (const CPoint& q : dot) {
            EXPECT_LE(std::abs(q.x - 50), 2) << q.x << "," << q.y;
            EXPECT_LE(std::abs(q.y - 40), 2) << q.x << "," << q.y;
        }
        for (int d = -2; d <= 2; ++d) {   // the full width through the middle
            EXPECT_EQ(doc.m_pRaster->GetPixelColor(50 + d, 40), c.paint) << d;
            EXPECT_EQ(doc.m_pRaster->GetPixelColor(50, 40 + d), c.paint) << d;
        }

        // Newest first: the closing group, the patch of the dot, the opening group. One UndoLast
        // has to take back the whole bracket, which is why the list is empty afterwards.
        const std::vector<CUndo*> records = Records();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_TRUE(records[0]->IsGroup());
        EXPECT_NE(dynamic_cast<CUndoRasEditFree*>(records[1]), nullptr);
        EXPECT_TRUE(records[2]->IsGroup());
        UndoLast(&doc, FALSE);
        EXPECT_EQ(Checksum(), before);
        EXPECT_EQ(doc.m_pUndo, nullptr);
        Close();
    }
}

// Counts the records while the stroke is still going on. The press gives two, the opening group
// and the patch of the first dot; reaching another raster pixel adds one patch; the release adds
// the closing group, which makes four.
TEST_F(RasToolTest, AStrokeRecordsOnePatchPerRasterPixelReachedAndNothingWithinOne) {
    Open(0, true);
    view->SetTool(kToolRasErase);
    const uint64_t before = Checksum();
    const CPoint p = At(50, 40);
    Tool()->OnLButtonDown(view, p.x, p.y, MK_LBUTTON);
    ASSERT_EQ(Records().size(), 2u);
    // One device pixel on is still the same raster pixel.
    Tool()->OnMouseMove(view, p.x + 1, p.y, MK_LBUTTON);
    EXPECT_EQ(Records().size(), 2u);
    const CPoint q = At(60, 40);
    Tool()->OnMouseMove(view, q.x, q.y, MK_LBUTTON);
    EXPECT_EQ(Records().size(), 3u);
    // One device pixel down from the middle of pixel (60, 40) is still in that pixel, so there is
    // nothing new to paint or record.
    Tool()->OnMouseMove(view, q.x, q.y + 1, MK_LBUTTON);
    EXPECT_EQ(Records().size(), 3u);
    Tool()->OnLButtonUp(view, q.x, q.y, 0);
    EXPECT_EQ(Records().size(), 4u);
    // The segment joins the two points at the eraser's width.
    for (int x = 50; x <= 60; ++x) EXPECT_EQ(doc.m_pRaster->GetPixelColor(x, 40), kWhite) << x;
    // Five rows below the centre line is outside the stroke at the default eraser size, which
    // shows that the segment is a band and not a filled area.
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(55, 45), kBlack);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Checksum(), before);
}

// The opening group has to wait for the first patch that leaves something on the page. If the
// press itself opened it, the stroke that stays outside would leave an empty undo step behind.
TEST_F(RasToolTest, StrokesOutsideThePageAreClippedAndRecordNothingWhenNothingIsLeft) {
    Open(0, true);
    view->SetTool(kToolRasErase);
    const uint64_t before = Checksum();
    // Wholly left of the page: no bracket, no patch, no change.
    const CPoint a = At(-20, 40), b = At(-10, 40);
    Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
    Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON);
    Tool()->OnLButtonUp(view, b.x, b.y, 0);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(Checksum(), before);
    // Into the page from outside: the stroke starts at the edge.
    const CPoint c = At(4, 40);
    Tool()->OnLButtonDown(view, b.x, b.y, MK_LBUTTON);
    Tool()->OnMouseMove(view, c.x, c.y, MK_LBUTTON);
    Tool()->OnLButtonUp(view, c.x, c.y, 0);
    // The press at pixel -10 paints nothing and records nothing. The move to pixel 4 brings the
    // opening group and one patch, and the release the closing group, so there are three records.
    ASSERT_EQ(Records().size(), 3u);
    for (int x = 0; x <= 4; ++x) EXPECT_EQ(doc.m_pRaster->GetPixelColor(x, 40), kWhite) << x;
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Checksum(), before);
}

// The two widths are kept in different ways. The eraser size is read from the settings once and
// changed only in memory, while a new pen width is written to the settings at once and so survives
// the reset.
TEST_F(RasToolTest, TheEraserSizeLastsUntilTheProgramEndsAndThePenWidthIsStored) {
    host.ints["EraseToolPixel"] = 7;
    ResetRasterToolValues();
    EXPECT_EQ(GetEraserSize(), 7);
    SetEraserSize(12);
    host.ints["EraseToolPixel"] = 9;   // read at start only
    EXPECT_EQ(GetEraserSize(), 12);
    // A tool takes its width when it is constructed, so a fresh one shows which value is in force
    // without a window.
    EXPECT_EQ(std::unique_ptr<CRasErasTool>(new CRasErasTool)->GetWidth(), 12);
    EXPECT_EQ(host.ints["EraseToolPixel"], 9) << "the size is not stored";
    ResetRasterToolValues();   // the next program start
    EXPECT_EQ(GetEraserSize(), 9);

    // With no stored setting the pen width falls back to 2. The line tool has no width of its own:
    // it is built with the pen's.
    host.ints.erase("PenToolPixel");
    EXPECT_EQ(GetRasterPenWidth(), 2);
    SetRasterPenWidth(6);
    EXPECT_EQ(host.ints["PenToolPixel"], 6);
    ResetRasterToolValues();
    EXPECT_EQ(GetRasterPenWidth(), 6);
    EXPECT_EQ(std::unique_ptr<CRasPenTool>(new CRasPenTool)->GetWidth(), 6);
    EXPECT_EQ(std::unique_ptr<CRasLineTool>(new CRasLineTool)->GetWidth(), 6);
}

// The circle is measured in device pixels: an eraser of 5 raster pixels at 4 device pixels each
// gives 20. One pixel of tolerance is left for rounding.
TEST_F(RasToolTest, TheCircleShowsTheStrokeWidthAtThePresentZoomAndGoesWhenDrawnAgain) {
    host.ints["EraseToolPixel"] = 5;
    ResetRasterToolValues();
    Open();
    view->SetTool(kToolRasErase);
    auto* eraser = dynamic_cast<CRasErasTool*>(Tool());
    ASSERT_NE(eraser, nullptr);
    CRect r = eraser->FeedbackRect(view);
    EXPECT_NEAR(r.Width(), 20, 1);
    EXPECT_NEAR(r.Height(), 20, 1);
    // The rectangle is relative to the cursor, so its centre lies at the origin and not at a place
    // in the window.
    EXPECT_LE(std::abs(r.CenterPoint().x), 1);
    EXPECT_LE(std::abs(r.CenterPoint().y), 1);
    eraser->OnMouseMove(view, 100, 100, 0);
    EXPECT_TRUE(eraser->IsCircleShown());
    eraser->OnMouseMove(view, 120, 100, 0);
    EXPECT_TRUE(eraser->IsCircleShown());
    EXPECT_EQ(eraser->GetCursorPos(), CPoint(120, 100));
    int next = kToolPlain;
    eraser->End(view, &next);
    EXPECT_FALSE(eraser->IsCircleShown());
    // Twice the page on the screen: half the circle.
    const CRect visible = view->m_rcVisible;
    // Showing twice the width and height halves the zoom to 2 device pixels per raster pixel, so
    // the same eraser gives 5 x 2 = 10. The size has to be worked out from the present zoom each
    // time and not kept from the first call.
    view->m_rcVisible = CRect(0, 0, visible.Width() * 2, visible.Height() * 2);
    view->UpdateScrollBars(FALSE);
    r = eraser->FeedbackRect(view);
    EXPECT_NEAR(r.Width(), 10, 1);
}

// With Shift the longer direction wins, and equal lengths count as vertical: 10 right and 3 up
// ends horizontal, 10 right and 10 up ends vertical. Rows count downwards, so a negative dy means
// up.
TEST_F(RasToolTest, ShiftMakesTheLineVerticalOrHorizontalAndItIsOnePatchWithoutBrackets) {
    struct Case {
        const char* name;
        int dx, dy;   // raster pixels
        UINT keys;
        bool vertical, horizontal;
    } cases[] = {
        {"10 right, 10 up with Shift: equal deltas give vertical", 10, -10, MK_SHIFT, true, false},
        {"10 right, 3 up with Shift: horizontal", 10, -3, MK_SHIFT, false, true},
        {"3 right, 10 down with Shift: vertical", 3, 10, MK_SHIFT, true, false},
        {"10 right, 10 up without Shift: slanted", 10, -10, 0, false, false},
    };
    host.ints["PenToolPixel"] = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        view->SetTool(kToolRasLine);
        ASSERT_EQ(Tool()->GetToolId(), kToolRasLine);
        const uint64_t before = Checksum();
        const CPoint a = At(50, 50), b = At(50 + c.dx, 50 + c.dy);
        Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
        EXPECT_EQ(Checksum(), before) << "nothing is painted before the release";
        // The move halfway makes the tool redraw its preview line before the end point is reached.
        // The preview must stay off the raster, or the single undo record would not bring the page
        // back.
        Tool()->OnMouseMove(view, (a.x + b.x) / 2, (a.y + b.y) / 2, MK_LBUTTON | c.keys);
        Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON | c.keys);
        Tool()->OnLButtonUp(view, b.x, b.y, c.keys);
        const std::vector<CPoint> line = PixelsOf(kBlack);
        ASSERT_FALSE(line.empty());
        // A width of 3 covers one pixel on either side of the centre. If the painted pixels keep
        // to columns 49 to 51 the line is vertical, if they keep to rows 49 to 51 it is
        // horizontal, and a slanted line fails both.
        bool allNearX = true, allNearY = true;
        for (const CPoint& q : line) {
            allNearX &= std::abs(q.x - 50) <= 1;
            allNearY &= std::abs(q.y - 50) <= 1;
        }
        EXPECT_EQ(allNearX, c.vertical);
        EXPECT_EQ(allNearY, c.horizontal);
        const std::vector<CUndo*> records = Records();
        // The line is painted in one go at the release, so a single record suffices and no group
        // is needed around it, unlike the strokes of the pen and the eraser.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(dynamic_cast<CUndoRasEdit*>(records[0]), nullptr);
        UndoLast(&doc, FALSE);
        EXPECT_EQ(Checksum(), before);
        // The release is still reported as handled, but without a press before it there is no
        // start point, so it must neither paint nor record.
        EXPECT_EQ(Tool()->OnLButtonUp(view, b.x, b.y, 0), TRUE) << "a release without a press";
        EXPECT_TRUE(Records().empty());
        Close();
    }
}

// A raster with a palette can hold only the palette's colours, so the wanted colour is replaced by
// the nearest entry when the tool is chosen. The test picks a colour 3, 2 and 1 steps off an entry
// and expects that entry on the page.
TEST_F(RasToolTest, OnASixteenColourRasterThePenAndTheLinePaintTheNearestPaletteColour) {
    Open(1);
    ASSERT_EQ(doc.m_pRaster->GetBitsPerPixel(), 4);
    // A colour a little off the palette's entry 9.
    const COLORREF entry = doc.m_pRaster->GetPaletteColor(9);
    // If the entry were white, a line painted in it could not be told from the empty page.
    ASSERT_NE(entry, kWhite);
    // The limits keep the channels within 0 to 255; a channel already at 0 or 255 stays there
    // instead of wrapping round.
    const COLORREF off = RGB(std::max(0, GetRValue(entry) - 3), std::min(255, GetGValue(entry) + 2),
                             std::max(0, GetBValue(entry) - 1));
    SetRasterPenColor(off);
    view->SetTool(kToolRasLine);
    EXPECT_EQ(GetRasterPenColor(), entry) << "the line tool keeps the colour the raster takes";
    const CPoint a = At(20, 20), b = At(60, 20);
    Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
    Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON);
    Tool()->OnLButtonUp(view, b.x, b.y, 0);
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(40, 20), entry);

    // Choosing the line tool has replaced the shared pen colour by the palette entry. The colour
    // is set off again, so that the pen has to find the entry by itself.
    SetRasterPenColor(off);
    view->SetTool(kToolRasPen);
    auto* pen = dynamic_cast<CRasPenTool*>(Tool());
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetPenColor(), entry);
    const CPoint c = At(80, 80);
    pen->OnLButtonDown(view, c.x, c.y, MK_LBUTTON);
    pen->OnLButtonUp(view, c.x, c.y, 0);
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(80, 80), entry);
}

// The three tools need loaded pixels and a document of kind 1 or 2, and a vector document must
// have no layout list. The DWG case has a fully loaded raster and is refused for its kind alone.
TEST_F(RasToolTest, DocumentsWithoutAPaintableRasterSendTheThreeToolsBackToThePlainTool) {
    struct Case {
        const char* name;
        int kind;
        bool headerOnly;
        bool layouts;
        bool allowed;
    } cases[] = {
        {"raster document", 2, false, false, true},
        {"vector document with a loaded raster", 1, false, false, true},
        {"vector document with a DWG layout list", 1, false, true, false},
        {"vector document without a loaded raster", 1, true, false, false},
        {"raster document without pixels", 2, true, false, false},
        {"DWG document", 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor with only width, height and dpi gives a raster without pixels, so the
        // size is known but there is nothing to paint on.
        Open(0, false, c.kind, c.headerOnly ? new CRaster(kPxWidth, kPxHeight, 300) : nullptr);
        if (c.layouts) doc.m_mapLayouts[0].strName = "Layout1";
        for (int n : {kToolRasPen, kToolRasLine, kToolRasErase}) {
            view->SetTool(n);
            EXPECT_EQ(Tool()->GetToolId(), c.allowed ? n : kToolPlain) << n;
            // Going back to the plain tool lets the next choice start from the same state, whether
            // or not the last one was accepted.
            view->SetTool(kToolPlain);
        }
        Close();
    }
}

// A tool keeps the width it had when chosen, even if the setting changes under it, and takes the
// new one only after its properties sheet: 2 stays 2 until OnProperties, then becomes 8.
TEST_F(RasToolTest, ThePropertiesSheetsHaveTheirPagesAndTheToolsTakeTheNewValues) {
    Open();
    host.ints["PenToolPixel"] = 2;
    view->SetTool(kToolRasLine);
    auto* line = dynamic_cast<CRasLineTool*>(Tool());
    ASSERT_NE(line, nullptr);
    host.ints["PenToolPixel"] = 8;
    EXPECT_EQ(line->GetWidth(), 2);
    EXPECT_TRUE(line->OnProperties(view));
    EXPECT_EQ(line->GetWidth(), 8);
    view->SetTool(kToolRasErase);
    EXPECT_TRUE(Tool()->OnProperties(view));
    // Without a view the call still reports success but opens no sheet, so the host has noted just
    // two: 1 for the line and 2 for the eraser.
    EXPECT_TRUE(Tool()->OnProperties(nullptr));
    EXPECT_EQ(host.sheets, (std::vector<int>{1, 2}));
}

// --- the raster selection tool -----------------------------------------------------------

TEST_F(RasToolTest, TheCircleLeavesTheScreenAsItWasWhenTheToolEndsOrMoves) {
    host.ints["EraseToolPixel"] = 7;
    ResetRasterToolValues();
    Open();
    const std::vector<DWORD> clean = Screen();
    ASSERT_FALSE(clean.empty());
    struct Case {
        const char* name;
        int tool;
        int next;        // the tool chosen after it
        int newEraser;   // the eraser's size set while its circle is up (0: none)
    } cases[] = {
        {"the eraser left for the pen", kToolRasErase, kToolRasPen, 0},
        {"the eraser chosen again", kToolRasErase, kToolRasErase, 0},
        {"the pen left for the plain tool", kToolRasPen, kToolPlain, 0},
        {"the line left for the eraser", kToolRasLine, kToolRasErase, 0},
        {"the eraser made larger while its circle is up", kToolRasErase, kToolPlain, 15},
        {"the eraser made smaller while its circle is up", kToolRasErase, kToolRasPen, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two cases leave other sizes behind, so the size is set again before the tool is
        // chosen.
        SetEraserSize(7);
        view->SetTool(c.tool);
        auto* tool = dynamic_cast<CRasDrawTool*>(Tool());
        ASSERT_NE(tool, nullptr);
        // Nine moves from x = 100 to 156, close enough together that neighbouring circles overlap.
        // A circle restored in the wrong order would leave bits of the one before it.
        for (int x = 100; x <= 160; x += 7) tool->OnMouseMove(view, x, 120 + x / 5, 0);
        ASSERT_TRUE(tool->IsCircleShown());
        EXPECT_NE(Screen(), clean) << "the circle is on the screen";
        if (c.newEraser) {
            // The properties sheet or the ribbon's size box changes the size.
            SetEraserSize(c.newEraser);
            // The first move after the change has to take away a circle drawn for size 7, 28
            // device pixels wide, before it shows one of 60 for size 15 or 12 for size 3.
            tool->OnMouseMove(view, 150, 160, 0);
            tool->OnMouseMove(view, 140, 150, 0);
        }
        // A repaint of part of the view while the circle is up.
        CRect part(130, 100, 170, 200);
        view->RedrawWindow(&part, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        view->SetTool(c.next);
        // The tool now in force need not be a drawing tool, hence the cast. If it is one, it shows
        // no circle before its first mouse move.
        if (auto* other = dynamic_cast<CRasDrawTool*>(Tool())) {
            EXPECT_FALSE(other->IsCircleShown());
        }
        EXPECT_EQ(Screen(), clean) << "nothing of the circle is left";
        view->SetTool(kToolPlain);
    }
}

// A quarter turn is one undo step that turns the page back: the edits made
// before it are then undone on the page they were made on. The commands go
// through the window's frame as the menu and Ctrl+Z send them.
TEST_F(RasToolTest, UndoAfterARotationTurnsThePageBackAndTheEditsBeforeItUndoOnTheUnturnedPage) {
    // The fill command opens a dialog, whose resources have to be registered first.
    RegisterRasterOpsResources();
    struct Case {
        const char* name;
        UINT rotate;   // Rotate CW or CCW
        bool fill;     // Fill holes, or else a pen stroke
    } cases[] = {
        {"fill holes, rotate CW", 32953, true},
        {"fill holes, rotate CCW", 32952, true},
        {"pen stroke, rotate CW", 32953, false},
        {"pen stroke, rotate CCW", 32952, false},
    };
    host.ints["PenToolPixel"] = 3;
    auto command = [&](UINT id) { return frame->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); };
    auto shown = [&] {
        view->RedrawNow();
        return Screen();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ink block off the middle with a hole of 2 x 2 pixels in it.
        auto* raster = new CRaster(300, 0, kPxWidth, kPxHeight, 0, 0);
        CRgn block, hole;
        // The right and bottom edges of a region do not belong to it, so the hole below covers
        // columns 40 and 41 and rows 30 and 31. The block lies off the middle, so a page turned
        // the wrong way cannot look right by symmetry.
        block.CreateRectRgn(20, 15, 90, 60);
        raster->FillRegion(&block, kBlack);
        hole.CreateRectRgn(40, 30, 42, 32);
        raster->FillRegion(&hole, kWhite);
        Open(0, false, 2, raster);
        const uint64_t scan = Checksum();
        if (c.fill) {
            // The answer has to be queued before the command is sent: the dialog is modal, and the
            // command returns only after it has closed.
            AfxPushModalDriver([](CWnd* d) {
                AfxUserClick(d->GetDlgItem(IDOK));
                return false;
            });
            EXPECT_TRUE(command(32850));
            ASSERT_EQ(doc.m_pRaster->GetPixelColor(40, 30), kBlack) << "the hole is filled";
        } else {
            view->SetTool(kToolRasPen);
            const CPoint a = At(120, 100), b = At(180, 110);
            Tool()->OnMouseMove(view, a.x, a.y, 0);
            Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
            Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON);
            Tool()->OnLButtonUp(view, b.x, b.y, 0);
            // The point halfway between (120, 100) and (180, 110), so it lies on the stroke.
            ASSERT_EQ(doc.m_pRaster->GetPixelColor(150, 105), kBlack) << "the stroke is drawn";
        }
        const uint64_t edited = Checksum();
        // Brings the view to a defined zoom before the picture is taken. The undo of the turn has
        // to restore the view as well as the pixels for the later comparison to hold.
        view->ZoomAll(TRUE);
        const std::vector<DWORD> editedOnScreen = shown();

        EXPECT_TRUE(command(c.rotate));
        ASSERT_EQ(doc.m_pRaster->GetSize(), CSize(kPxHeight, kPxWidth));
        // Where pixel (40, 30) of the hole goes in a quarter turn. Clockwise (x, y) becomes
        // (height - 1 - y, x), here (119, 40); counter-clockwise it becomes (y, width - 1 - x),
        // here (30, 159). The ink around the hole is black, so in the pen cases a turn in the
        // wrong direction or an offset of a few pixels would not find white here.
        const CPoint inHole = c.rotate == 32953 ? CPoint(kPxHeight - 1 - 30, 40) : CPoint(30, kPxWidth - 1 - 40);
        EXPECT_EQ(doc.m_pRaster->GetPixelColor(inHole.x, inHole.y), c.fill ? kBlack : kWhite);

        // The first undo takes back the turn alone. The edit must still be there, and the page's
        // rotation must be 0 again along with the pixels.
        EXPECT_TRUE(command(57643));
        ASSERT_EQ(doc.m_pRaster->GetSize(), CSize(kPxWidth, kPxHeight));
        EXPECT_EQ(Checksum(), edited) << "the edited page, unturned";
        EXPECT_EQ(*doc.GetPageRotation(), 0.0);
        EXPECT_TRUE(shown() == editedOnScreen) << "the window shows the edited page as before the turn";

        // The second undo puts pixels back at the places where the edit was made. That works only
        // because the page already has its old size and direction again.
        EXPECT_TRUE(command(57643));
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(kPxWidth, kPxHeight));
        EXPECT_EQ(Checksum(), scan) << "the scan as it was";
        EXPECT_EQ(doc.m_pUndo, nullptr);
        Close();
    }
}

// Adds drags given in raster pixels and queries of the selection region. The region belongs to the
// document and not to the tool, so it can be checked after the tool has changed.
class RasArrowTest : public RasToolTest {
protected:
    // A drag between the raster pixels with the keys held throughout;
    // release: the keys at the release.
    void Drag(CPoint fromPx, CPoint toPx, UINT keys, UINT release) {
        // Passes through the halfway point, so that the tool sees a drag under way and not just a
        // jump to its end. The keys at the release are separate because the tool decides by them
        // whether to add or to take away.
        const CPoint a = At(fromPx.x, fromPx.y), b = At(toPx.x, toPx.y);
        Tool()->OnMouseMove(view, a.x, a.y, keys);
        Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON | keys);
        Tool()->OnMouseMove(view, (a.x + b.x) / 2, (a.y + b.y) / 2, MK_LBUTTON | keys);
        Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON | keys);
        Tool()->OnLButtonUp(view, b.x, b.y, release);
    }
    void Drag(CPoint fromPx, CPoint toPx, UINT keys = 0) { Drag(fromPx, toPx, keys, keys); }
    // False when there is no selection. As a region leaves out its right and bottom edges, a drag
    // from 10 to 50 selects columns 10 to 49.
    bool Selected(int px, int py) const { return doc.m_pRasterSel && doc.m_pRasterSel->PtInRegion(px, py); }
    // Stays the empty rectangle when there is no selection.
    CRect Box() const {
        CRect box;
        if (doc.m_pRasterSel) doc.m_pRasterSel->GetRgnBox(&box);
        return box;
    }
};

// The steps build on one another, so their order matters: the checks of one step rely on the
// region the steps before it have made. The keys held at the press keep a drag that starts inside
// the selection from moving it.
TEST_F(RasArrowTest, RectanglesMakeAddToAndTakeAwayFromTheSelection) {
    Open();
    view->SetTool(kToolRasArrow);
    ASSERT_EQ(Tool()->GetToolId(), kToolRasArrow);
    struct Step {
        const char* name;
        CPoint from, to;
        UINT keys, release;
        std::vector<CPoint> in, out;   // pixels inside and outside afterwards
    } steps[] = {
        {"a plain drag makes the region", {10, 10}, {50, 40}, 0, 0, {{10, 10}, {49, 39}}, {{50, 20}, {20, 40}, {9, 10}}},
        {"Shift adds", {40, 10}, {80, 40}, MK_SHIFT, MK_SHIFT, {{20, 20}, {60, 20}, {79, 39}}, {{80, 20}}},
        {"Ctrl takes away", {20, 15}, {30, 25}, MK_CONTROL, MK_CONTROL, {{19, 15}, {30, 25}, {60, 20}}, {{20, 15}, {29, 24}}},
        {"Shift let go before the button takes away", {60, 15}, {70, 25}, MK_SHIFT, 0, {{59, 15}, {70, 20}}, {{60, 15}, {69, 24}}},
        {"a drag of 3 device pixels or less changes nothing", {60, 30}, {60, 30}, MK_SHIFT, MK_SHIFT, {{10, 10}, {60, 30}}, {}},
        {"a plain drag replaces it", {100, 100}, {120, 120}, 0, 0, {{100, 100}}, {{10, 10}, {60, 20}}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        Drag(st.from, st.to, st.keys, st.release);
        ASSERT_NE(doc.m_pRasterSel, nullptr);
        EXPECT_EQ(dynamic_cast<CRasArrowTool*>(Tool())->GetMode(), CRasArrowTool::kHasSelection);
        for (const CPoint& p : st.in) EXPECT_TRUE(Selected(p.x, p.y)) << p.x << "," << p.y;
        for (const CPoint& p : st.out) EXPECT_FALSE(Selected(p.x, p.y)) << p.x << "," << p.y;
    }
    // A click outside, without keys, deletes it.
    Drag({10, 140}, {10, 140});
    EXPECT_EQ(doc.m_pRasterSel, nullptr);
    EXPECT_EQ(dynamic_cast<CRasArrowTool*>(Tool())->GetMode(), 0);
}

// The rectangle taken away covers the selection on every side. The document must then hold no
// region at all rather than an empty one, because other code tests the pointer to see whether
// there is a selection.
TEST_F(RasArrowTest, TakingAwayAllOfTheSelectionLeavesNone) {
    Open();
    view->SetTool(kToolRasArrow);
    Drag({10, 10}, {20, 20});
    Drag({5, 5}, {30, 30}, MK_CONTROL);
    EXPECT_EQ(doc.m_pRasterSel, nullptr);
}

// The move is rounded to whole raster pixels, and the pixels of the page stay as they are: the box
// goes from (10, 10, 50, 40) to (17, 15, 57, 45) while the checksum does not change.
TEST_F(RasArrowTest, DraggingInsideMovesOnlyTheOutlineByWholePixels) {
    Open(0, false);
    view->SetTool(kToolRasArrow);
    Drag({10, 10}, {50, 40});
    const uint64_t before = Checksum();
    ASSERT_EQ(Box(), CRect(10, 10, 50, 40));
    // The cursor over the selection shows the move shape; the drag moves it
    // by 7 right and 5 down.
    Drag({20, 20}, {27, 25});
    EXPECT_EQ(Box(), CRect(17, 15, 57, 45));
    EXPECT_EQ(Checksum(), before);
    EXPECT_NE(doc.m_pRasterSel, nullptr);
    // A move of 3 device pixels or less leaves it where it is.
    const CPoint a = At(30, 30);
    Tool()->OnMouseMove(view, a.x, a.y, 0);
    Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
    // Three device pixels from the middle of a 4-pixel cell already reach the next raster pixel.
    // Without the least distance for a move, the selection would shift by one here.
    Tool()->OnMouseMove(view, a.x + 3, a.y - 3, MK_LBUTTON);
    Tool()->OnLButtonUp(view, a.x + 3, a.y - 3, 0);
    EXPECT_EQ(Box(), CRect(17, 15, 57, 45));
}

// Compares the screen while the button is still down. Twelve moves carry the frame 72 device
// pixels right and 48 down; going back to within the least distance must remove the last frame too
// and show the resting outline again.
TEST_F(RasArrowTest, TheMovingFrameLeavesNoTrail) {
    Open(0, false);
    view->SetTool(kToolRasArrow);
    Drag({10, 10}, {50, 40});
    view->RedrawNow();
    const std::vector<DWORD> before = Screen();
    // A move with many steps: every frame but the last goes again.
    const CPoint a = At(20, 20);
    Tool()->OnMouseMove(view, a.x, a.y, 0);
    Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
    for (int step = 1; step <= 12; ++step) Tool()->OnMouseMove(view, a.x + 6 * step, a.y + 4 * step, MK_LBUTTON);
    // Back where it started, within the least move: nothing of the frames is left.
    Tool()->OnMouseMove(view, a.x + 1, a.y + 1, MK_LBUTTON);
    EXPECT_EQ(Screen(), before);
    Tool()->OnLButtonUp(view, a.x + 1, a.y + 1, 0);
    EXPECT_EQ(Box(), CRect(10, 10, 50, 40));
}

// A display double that records what the window surfaces say they changed.
class SurfaceDisplay : public CWndBackend {
public:
    bool WaitEvents(DWORD) override { return false; }
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    // A null list means that the whole window has changed, and this is kept apart from an empty
    // list by the limited flag. The rectangles are copied, so the test can look at them after the
    // call has returned.
    void OnSurfaceChanged(HWND h, const std::vector<RECT>* rects) override {
        changes.push_back({h, rects != nullptr, rects ? *rects : std::vector<RECT>()});
    }
    struct Change {
        HWND h;
        bool limited;
        std::vector<RECT> rects;
    };
    std::vector<Change> changes;
};

// A step of the marching outline should cost no more than the outline itself. The test checks this
// twice: in the rectangles reported to the display, and in the pixels that really differ.
TEST_F(RasArrowTest, AnAnimationStepChangesOnlyTheOutlinesBandOnTheScreen) {
    Open(0, false);
    view->SetTool(kToolRasArrow);
    Drag({10, 10}, {50, 40});
    view->RedrawNow();
    const std::vector<DWORD> before = Screen();
    SurfaceDisplay display;
    // The display is in place only for this one step, so the drawing before it is not counted. It
    // is taken out again before the checks, since it is a local object and a failed ASSERT leaves
    // the function.
    AfxSetBackend(&display);
    int animated = 0;
    // With hint 3 the sender argument carries the address of a counter instead of a view. The view
    // adds one for an outline it has moved on, which is how the caller learns that there was
    // something to animate.
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 3, nullptr);
    AfxSetBackend(nullptr);
    EXPECT_EQ(animated, 1);
    ASSERT_EQ(display.changes.size(), 1u);
    const SurfaceDisplay::Change& c = display.changes[0];
    EXPECT_EQ(c.h, view->m_hWnd);
    ASSERT_TRUE(c.limited) << "the whole window would be shown again";
    // The band of the outline, one pixel wide around the selection's device rectangle.
    const CPoint a = view->m_pGraph->PixelToDevice(10, 10), b = view->m_pGraph->PixelToDevice(50, 40);
    const CRect outer(a, b);
    // Shrinking by one pixel on each side leaves the band between the two rectangles. For an
    // outline of 160 x 120 the band has 19200 - 158 x 118 = 556 pixels.
    CRect inner = outer;
    inner.DeflateRect(1, 1);
    long long area = 0;
    for (const RECT& r : c.rects) {
        EXPECT_EQ(CRect(r) & outer, CRect(r)) << "inside the outline";
        EXPECT_FALSE(CRect().IntersectRect(&r, &inner)) << "nothing inside the band";
        area += (long long)(r.right - r.left) * (r.bottom - r.top);
    }
    // Together with the two checks above, the equal area shows that the band is covered
    // completely, provided the rectangles do not overlap: one counted twice would raise the sum.
    EXPECT_EQ(area, (long long)outer.Width() * outer.Height() - (long long)inner.Width() * inner.Height());
    // The step marched the band and changed nothing else.
    const std::vector<DWORD> after = Screen();
    CSize size;
    AfxGetSurface(view->m_hWnd, &size);
    ASSERT_EQ(after.size(), before.size());
    int changedInBand = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        // The surface is stored row by row, so the remainder by the width gives x and the quotient
        // gives y.
        const CPoint p(int(i % size.cx), int(i / size.cx));
        EXPECT_TRUE(outer.PtInRect(p) && !inner.PtInRect(p)) << p.x << "," << p.y;
        ++changedInBand;
    }
    // Guards against a step that reports its rectangles but draws nothing.
    EXPECT_GT(changedInBand, 0);
}

// The shape depends on the keys first and then on the place: 2 with Shift, 3 with Ctrl, otherwise
// 4 over the selection and 1 elsewhere or without a selection.
TEST_F(RasArrowTest, TheCursorShapeAndTheReadOutsFollowTheMouseAndTheKeys) {
    Open();
    view->SetTool(kToolRasArrow);
    auto* tool = dynamic_cast<CRasArrowTool*>(Tool());
    ASSERT_NE(tool, nullptr);
    const CPoint inside = At(20, 20), outside = At(100, 100);
    tool->OnMouseMove(view, inside.x, inside.y, 0);
    EXPECT_EQ(tool->GetShape(), 1) << "no selection";
    Drag({10, 10}, {50, 40});
    struct Case {
        CPoint at;
        UINT keys;
        int shape;
    } cases[] = {{inside, 0, 4}, {outside, 0, 1}, {inside, MK_SHIFT, 2}, {inside, MK_CONTROL, 3}};
    for (const Case& c : cases) {
        tool->OnMouseMove(view, c.at.x, c.at.y, c.keys);
        EXPECT_EQ(tool->GetShape(), c.shape) << c.keys;
    }
    // A rectangle shows dx, dy and the length in world units; the cursor
    // position is shown only outside a drag.
    host.readouts.clear();
    host.coordinates.clear();
    const CPoint a = At(100, 100), b = At(130, 140);
    tool->OnMouseMove(view, a.x, a.y, 0);
    EXPECT_EQ(host.coordinates.size(), 1u);
    tool->OnLButtonDown(view, a.x, a.y, MK_LBUTTON | MK_SHIFT);
    // A single move during the drag gives exactly one read-out and no new cursor position. Shift
    // is held, so the release adds the rectangle to the selection instead of replacing it.
    tool->OnMouseMove(view, b.x, b.y, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(host.coordinates.size(), 1u);
    ASSERT_EQ(host.readouts.size(), 1u);
    const CPoint wa = view->m_pGraph->DeviceToWorld(a), wb = view->m_pGraph->DeviceToWorld(b);
    EXPECT_EQ(host.readouts[0].first, CPoint(wb.x - wa.x, wb.y - wa.y));
    // The expected length is computed from the world points and rounded to the nearest unit, in
    // the same way as the tool's third value.
    const double dx = wb.x - wa.x, dy = wb.y - wa.y;
    EXPECT_EQ(host.readouts[0].second, int(std::lround(std::sqrt(dx * dx + dy * dy))));
    tool->OnLButtonUp(view, b.x, b.y, MK_SHIFT);
}

// The tool edits the menu it is given. Without a selection 32809 goes; with one on an editable
// raster 33016 comes in before 33029, and 33193 with its separator comes first only if AutoCrop is
// on as well. 33029 is there in all four cases.
TEST_F(RasArrowTest, TheContextMenuHasTheRasterCommandsForTheCase) {
    struct Case {
        const char* name;
        bool selection, editable;
        int autoCrop;
        std::vector<UINT> items;   // 0 a separator
    } cases[] = {
        {"no selection", false, true, 1, {57635, 57634, 57637, 32773, 33029, 0}},
        {"selection, AutoCrop off", true, true, 0, {57635, 57634, 57637, 32773, 33016, 33029, 0, 32809}},
        {"selection, AutoCrop on", true, true, 1,
         {33193, 0, 57635, 57634, 57637, 32773, 33016, 33029, 0, 32809}},
        {"selection, raster not editable", true, false, 1, {57635, 57634, 57637, 32773, 33029, 0, 32809}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A raster that cannot be edited is made here as a vector document whose raster has no
        // pixels. A selection is still possible on it, which the last case needs.
        Open(0, false, c.editable ? 2 : 1, c.editable ? nullptr : new CRaster(kPxWidth, kPxHeight, 300));
        host.ints["AutoCrop"] = c.autoCrop;
        view->SetTool(kToolRasArrow);
        if (c.selection) Drag({10, 10}, {50, 40});
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 57635, "Cut");
        menu.AppendMenu(MF_STRING, 57634, "Copy");
        menu.AppendMenu(MF_STRING, 57637, "Paste");
        menu.AppendMenu(MF_STRING, 32773, "Delete");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, 32809, "Properties...");
        EXPECT_TRUE(Tool()->OnContextMenu(view, 0, 0, 0, &menu));
        std::vector<UINT> items;
        // GetMenuItemID gives 0 for a separator, so the separators can be compared in the same
        // list as the commands.
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) items.push_back(menu.GetMenuItemID(int(i)));
        EXPECT_EQ(items, c.items);
        Close();
    }
}

// Choosing the tool while it is already active works as a switch: the selection goes and the plain
// tool comes back. Leaving for another tool keeps the region in the document, and on return the
// tool finds it there and starts with kHasSelection.
TEST_F(RasArrowTest, ChoosingTheToolAgainDeletesTheSelectionAnotherToolKeepsIt) {
    Open();
    view->SetTool(kToolRasArrow);
    Drag({10, 10}, {50, 40});
    view->SetTool(kToolZoom);
    EXPECT_NE(doc.m_pRasterSel, nullptr);
    view->SetTool(kToolRasArrow);
    EXPECT_EQ(dynamic_cast<CRasArrowTool*>(Tool())->GetMode(), CRasArrowTool::kHasSelection);
    view->SetTool(kToolRasArrow);
    EXPECT_EQ(doc.m_pRasterSel, nullptr);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    // A document without a raster still takes a selection.
    Close();
    // The selection tool needs no pixels, unlike the pen, the line and the eraser, which are
    // refused for the same kind of document.
    Open(0, false, 1, new CRaster(kPxWidth, kPxHeight, 300));
    view->SetTool(kToolRasArrow);
    EXPECT_EQ(Tool()->GetToolId(), kToolRasArrow);
    Drag({10, 10}, {50, 40});
    EXPECT_NE(doc.m_pRasterSel, nullptr);
}

}  // namespace
