// The polygon, area and measuring tools over a vector document in a real
// (headless) window: what they add, what the dialogs are given at the page
// scale, and what unticking "Save the area object" takes back.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cadexchange/tdwg.h"
#include "document/foreign/foreigncad.h"
#include "document/foreignchain.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/view/vecdoctest.h"
#include "tests/view/viewtest.h"
#include "vector/entity.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/tools/tooldialogs.h"
#include "view/tools/vecpoly.h"

namespace {

// Records what the tools show; the keep box answers as told.
class CRecordingDialogs : public IToolDialogs {
public:
    void ShowArea(CAreaReadout& values) override {
        areas.push_back(values);
        values.keep = keep;
        if (whileShown) whileShown();
    }
    void ShowLength(double millimetres) override {
        lengths.push_back(millimetres);
        if (whileShown) whileShown();
    }
    // Runs while a dialog shows.
    std::function<void()> whileShown;
    std::vector<CAreaReadout> areas;
    std::vector<double> lengths;
    BOOL keep = FALSE;
};

class VecPolyTest : public VecDocTest {
protected:
    CVecPolyTool* Poly() const { return dynamic_cast<CVecPolyTool*>(Tool()); }
    // The rectangle (10, 10) - (110, 60) mm: with tool 29 or 30 two corners,
    // with the polygon tools four corners closed.
    void DrawRectangle(int tool, int dy = 0) {
        view->SetTool(tool);
        ASSERT_EQ(Tool()->GetToolId(), tool);
        if (tool == kToolRectArea || tool == kToolRectMeasure) {
            Click(10, 10 + dy);
            Click(110, 60 + dy);
            return;
        }
        Click(10, 10 + dy);
        Click(110, 10 + dy);
        Click(110, 60 + dy);
        Click(10, 60 + dy);
        Poly()->Finish(view, TRUE);
    }

    CRecordingDialogs dialogs;
    ScopedToolDialogs dialogScope{&dialogs};
};

// One pixel is 0.25 mm: the clicked corners lie within it.
constexpr double kPixelMm = 0.25;

TEST_F(VecPolyTest, AreaToolsReportInMillimetresTimesThePageScale) {
    struct Case {
        int tool;
        double scale;
        double area, perimeter, width, height;
    } cases[] = {
        {kToolRectArea, 1, 5000, 300, 100, 50},     {kToolRectMeasure, 2, 20000, 600, 200, 100},
        {kToolPolyArea, 1, 5000, 300, 100, 50},     {kToolPolyMeasure, 2, 20000, 600, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        *doc.GetPageScale() = c.scale;
        dialogs.areas.clear();
        DrawRectangle(c.tool);
        ASSERT_EQ(dialogs.areas.size(), 1u);
        const CAreaReadout& a = dialogs.areas[0];
        const double s = c.scale;
        EXPECT_NEAR(a.area, c.area, 150 * kPixelMm * s * s);
        EXPECT_NEAR(a.perimeter, c.perimeter, 4 * kPixelMm * s);
        EXPECT_NEAR(a.width, c.width, kPixelMm * s);
        EXPECT_NEAR(a.height, c.height, kPixelMm * s);
        EXPECT_EQ(a.count, 0);
        // Only the tools that make an area object offer to keep it.
        EXPECT_EQ(a.keep != FALSE, c.tool == kToolRectArea || c.tool == kToolPolyArea);
    }
}

TEST_F(VecPolyTest, UntickedKeepTakesTheAreaObjectBackAndMeasuringToolsNeverRemove) {
    struct Case {
        int tool;
        BOOL keep;
        int added;  // entities left after the dialog
    } cases[] = {
        {kToolPolyArea, FALSE, 0}, {kToolRectArea, FALSE, 0}, {kToolPolyArea, TRUE, 1},
        {kToolRectArea, TRUE, 1},  {kToolPolyMeasure, FALSE, 0}, {kToolRectMeasure, FALSE, 0},
    };
    // Something already there, which no take-back may touch.
    doc.m_pVdb->AddLine(150 * kMm, 100 * kMm, 190 * kMm, 140 * kMm, FALSE, nullptr);
    int dy = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " keep " << c.keep);
        dialogs.keep = c.keep;
        const int entities = Entities(), records = Records();
        DrawRectangle(c.tool, dy);
        dy += 15;  // apart from what an earlier case kept
        EXPECT_EQ(Entities(), entities + c.added);
        if (c.added == 0) {
            EXPECT_EQ(Records(), records);
        }
        if (c.added) {
            auto* area = dynamic_cast<CEntityPolyline*>(doc.m_pVdb->GetEntityList()->GetTail());
            ASSERT_NE(area, nullptr);
            EXPECT_NE(area->m_bArea, 0);
            EXPECT_EQ(area->m_crFill, kAreaGreen);
            EXPECT_EQ(area->m_nFillMode, 5);
        }
    }
}

TEST_F(VecPolyTest, MarkupDefaultsGoOnTheClickedLinesAndTheMadeObject) {
    struct Case {
        int tool;
        BOOL keep;
        std::vector<std::string> applied;
    } cases[] = {
        // Four corners closed: three clicked lines, then the polygon.
        {kToolPolygon, FALSE, {"Line", "Line", "Line", "Line"}},
        // A kept area object takes its default once more.
        {kToolPolyArea, TRUE, {"Area", "Area", "Area", "Area", "Area"}},
        {kToolRectArea, TRUE, {"Area"}},
        {kToolPolyArea, FALSE, {"Area", "Area", "Area", "Area"}},
        {kToolPolyMeasure, FALSE, {}},
    };
    int dy = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " keep " << c.keep);
        dialogs.keep = c.keep;
        host.applied.clear();
        DrawRectangle(c.tool, dy);
        dy += 15;
        EXPECT_EQ(host.applied, c.applied);
    }
}

TEST_F(VecPolyTest, CornersInsideAnAreaAskForAHole) {
    dialogs.keep = TRUE;
    DrawRectangle(kToolRectArea);  // the area (10, 10) - (110, 60)
    ASSERT_EQ(Entities(), 1);
    auto* area = dynamic_cast<CEntityPolyline*>(doc.m_pVdb->GetEntityList()->GetHead());
    ASSERT_NE(area, nullptr);
    std::vector<CString> asked;
    int answer = IDYES;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        asked.push_back(text);
        return answer;
    });
    struct Case {
        int tool;
        int answer;
        int entities;  // after
        size_t dialogs;
    } cases[] = {
        {kToolPolyArea, IDYES, 1, 1}, {kToolRectArea, IDYES, 1, 1}, {kToolPolyArea, IDNO, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        answer = c.answer;
        asked.clear();
        view->SetTool(c.tool);
        const CPoint a = Device(30, 20), b = Device(50, 40);
        auto click = [&](CPoint p) {
            Tool()->OnLButtonDown(view, p.x, p.y, MK_LBUTTON);
            Tool()->OnLButtonUp(view, p.x, p.y, 0);
        };
        if (c.tool == kToolRectArea) {
            click(a);
            Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON);  // the rectangle follows the mouse
            click(b);
        } else {
            click(a);
            click(CPoint(b.x, a.y));
            click(b);
            click(CPoint(a.x, b.y));
            Poly()->Finish(view, TRUE);
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Should a hole be created in the underlaying area object ?");
        EXPECT_EQ(Entities(), c.entities);
        EXPECT_EQ(dialogs.areas.size(), c.dialogs);  // a hole is not measured
        view->SetTool(kToolPlain);
    }
    AfxSetMessageBoxHook(nullptr);
}

TEST_F(VecPolyTest, LengthIsTheOpenPath) {
    *doc.GetPageScale() = 1;
    view->SetTool(kToolLength);
    Click(10, 10);
    Click(110, 10);
    Click(110, 60);
    const int entities = Entities();
    // While the dialog shows the tool holds no points, so that a repaint
    // meanwhile draws no path that would stay on the screen.
    INT_PTR pointsWhileShown = -1;
    dialogs.whileShown = [&] { pointsWhileShown = Poly()->GetPoints().GetSize(); };
    Poly()->Finish(view, TRUE);  // its "Exit" closes, which changes nothing for a length
    dialogs.whileShown = nullptr;
    EXPECT_EQ(pointsWhileShown, 0);
    ASSERT_EQ(dialogs.lengths.size(), 1u);
    EXPECT_NEAR(dialogs.lengths[0], 150, 2 * kPixelMm);
    EXPECT_TRUE(dialogs.areas.empty());
    EXPECT_EQ(Entities(), entities);
}

TEST_F(VecPolyTest, LinesToolMakesSeparateLinesOrOnePolylineByTheSetting) {
    for (int polyline : {0, 1}) {
        SCOPED_TRACE(polyline);
        host.ints["Polyline"] = polyline;
        const int before = Entities();
        view->SetTool(kToolLines);
        Click(10, 10);
        Click(60, 10);
        Click(60, 60);
        Poly()->Finish(view, FALSE);
        EXPECT_EQ(Entities(), before + (polyline ? 1 : 2));
        EXPECT_TRUE(dialogs.areas.empty());
        EXPECT_TRUE(dialogs.lengths.empty());
        view->SetTool(kToolPlain);
    }
}

// The first line placed with the lines tool marks the document modified, and
// the question before it closes (or a save) finds the lines the tool holds
// added to the drawing: none is lost when the document closes with the tool
// still drawing.
TEST_F(VecPolyTest, ALinePlacedWithTheLinesToolIsAChangeAtOnceAndClosingKeepsIt) {
    for (int polyline : {0, 1}) {
        SCOPED_TRACE(polyline);
        host.ints["Polyline"] = polyline;
        doc.SetModifiedFlag(FALSE);
        const int before = Entities();
        view->SetTool(kToolLines);
        Click(10, 10);
        EXPECT_FALSE(doc.IsModified()) << "a first point is no line yet";
        Click(60, 10);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(Entities(), before) << "the tool still holds the line";
        std::vector<std::string> asked;
        AFX_MSGBOX_HOOK old = AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
            asked.push_back(text.GetString());
            return IDNO;
        });
        EXPECT_TRUE(doc.SaveModified());
        AfxSetMessageBoxHook(old);
        EXPECT_EQ(asked.size(), 1u) << "the save question is asked";
        EXPECT_EQ(Entities(), before + 1) << "the line is in the drawing";
        EXPECT_TRUE(Poly()->GetPoints().IsEmpty());
        view->SetTool(kToolPlain);
    }
}

TEST_F(VecPolyTest, LeavingTheLinesToolKeepsItsLinesAndCancelRestartsItEmpty) {
    host.ints["Polyline"] = 0;
    struct Case {
        int next;      // the tool chosen
        int current;   // the tool after
    } cases[] = {{kToolPlain, kToolLines}, {kToolPolygon, kToolPolygon}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        const int before = Entities();
        view->SetTool(kToolLines);
        Click(10, 100);
        Click(60, 100);
        Click(60, 140);
        view->SetTool(c.next);
        EXPECT_EQ(Entities(), before + 2);
        ASSERT_EQ(Tool()->GetToolId(), c.current);
        if (Poly()) {
            EXPECT_EQ(Poly()->GetPoints().GetSize(), 0);
        }
        view->SetTool(kToolRectMeasure);
    }
    // Other kinds drop their corners.
    const int before = Entities();
    view->SetTool(kToolPolygon);
    Click(10, 100);
    Click(60, 100);
    Click(60, 140);
    view->SetTool(kToolPlain);
    EXPECT_EQ(Entities(), before);
}

TEST_F(VecPolyTest, BackWithOnePointLeftEmptiesAndTheNextClickStartsAgain) {
    view->SetTool(kToolPolygon);
    Click(10, 10);
    Click(60, 10);
    ASSERT_EQ(Poly()->GetPoints().GetSize(), 2);
    Poly()->RemoveLastPoint(view);
    EXPECT_EQ(Poly()->GetPoints().GetSize(), 1);
    Poly()->RemoveLastPoint(view);
    EXPECT_EQ(Poly()->GetPoints().GetSize(), 0);
    Click(80, 80);
    ASSERT_EQ(Poly()->GetPoints().GetSize(), 1);
    EXPECT_NEAR(Poly()->GetPoints()[0].x, 80 * kMm, 2500);
    // Presses within 3 device pixels of the last point are ignored.
    const CPoint d = Device(80, 80);
    Tool()->OnLButtonDown(view, d.x + 3, d.y, MK_LBUTTON);
    EXPECT_EQ(Poly()->GetPoints().GetSize(), 1);
}

TEST_F(VecPolyTest, MenuOffersWhatTheCornersAllow) {
    struct Case {
        int tool;
        int points;
        std::vector<UINT> top;  // the commands from the top, up to "Cancel"
    } cases[] = {
        {kToolPolygon, 2, {kCmdBackOnePoint, 0, kCmdToolCancel}},
        {kToolPolygon, 3, {kCmdClosePolygon, kCmdBackOnePoint, 0, kCmdToolCancel}},
        {kToolLength, 3, {kCmdClosePolygon, kCmdBackOnePoint, 0, kCmdToolCancel}},
        {kToolLines, 3, {kCmdEndLines, kCmdClosePolygon, kCmdBackOnePoint, 0, kCmdToolCancel}},
        {kToolLength, 1, {kCmdBackOnePoint, 0, kCmdToolCancel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " with " << c.points);
        view->SetTool(c.tool);
        for (int i = 0; i < c.points; ++i) Click(10 + 30 * i, 10 + 20 * (i % 2));
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, kCmdToolProperties, "Properties...");
        EXPECT_TRUE(Tool()->OnContextMenu(view, 0, 0, 0, &menu));
        ASSERT_EQ(menu.GetMenuItemCount(), c.top.size() + 2);
        for (size_t i = 0; i < c.top.size(); ++i) EXPECT_EQ(menu.GetMenuItemID(static_cast<int>(i)), c.top[i]) << i;
        view->SetTool(kToolPlain);
    }
}

}  // namespace

namespace {

// A drawing written by ezdxf, opened as a document in a real (headless)
// window that shows it whole.
class CadMeasureTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
        doc.ResetContents();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    // The DXF of the model-space entities (ezdxf calls) at the version.
    bool Open(const std::string& version, const std::string& entities, CSize client) {
        char tmpl[] = "/tmp/mv-cadmeasure-XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "";
        const std::string dxf = folder + "/drawing.dxf", script = folder + "/make.py";
        std::ofstream(script) << "import ezdxf, sys\n"
                                 "doc = ezdxf.new('" << version << "')\n"
                                 "msp = doc.modelspace()\n" << entities << "doc.saveas(sys.argv[1])\n";
        if (std::system(("/usr/bin/python3 '" + script + "' '" + dxf + "'").c_str()) != 0) return false;
        doc.m_bAutoDelete = FALSE;
        if (!doc.OnOpenDocument(dxf.c_str())) return false;
        g_pActiveDoc = &doc;
        doc.m_pVdb->MakeActive();
        frame = new CFrameWnd;
        frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        if (!view) return false;
        view->MoveWindow(0, 0, client.cx, client.cy, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        view->ZoomAll(TRUE);
        view->RedrawNow();
        return view->m_pGraph != nullptr;
    }
    CTDwg* Drawing() const { return dynamic_cast<CTDwg*>(doc.m_pDwg); }
    // The first and the last pixel of the dark run through the window's
    // pixel (x, y); (-1, -1) when that pixel is not dark.
    std::pair<int, int> InkThrough(int x, int y) const {
        CSize size;
        const auto* px = reinterpret_cast<const DWORD*>(AfxGetSurface(view->m_hWnd, &size));
        auto dark = [&](int at) {
            return px && at >= 0 && at < size.cx && y >= 0 && y < size.cy &&
                   (px[size_t(y) * size.cx + at] & 0xFFFFFF) < 0x404040;
        };
        if (!dark(x)) return {-1, -1};
        int first = x, last = x;
        while (dark(first - 1)) --first;
        while (dark(last + 1)) ++last;
        return {first, last};
    }
    // The row within a pixel of y whose pixel x is dark and its dark run
    // through x; -1 and (-1, -1) without.
    int InkRowNear(int x, int y) const {
        for (int r : {y, y + 1, y - 1})
            if (InkThrough(x, r).first >= 0) return r;
        return -1;
    }
    // A click of the current tool on the device point.
    void Click(CPoint d) {
        view->GetTool()->OnMouseMove(view, d.x, d.y, 0);
        view->GetTool()->OnLButtonDown(view, d.x, d.y, MK_LBUTTON);
        view->GetTool()->OnLButtonUp(view, d.x, d.y, 0);
    }
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    std::string folder;
    CTestViewHost host;
    ScopedViewHost hostScope{&host};
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
    CRecordingDialogs dialogs;
    ScopedToolDialogs dialogScope{&dialogs};
};

}  // namespace

// The length tool clicked on the ends of a line as the window shows it reads
// the line's length in the drawing's millimetres at 1 : 1, whichever way the
// window is wider than the drawing; the line is drawn again once measured.
TEST_F(CadMeasureTest, ALineClickedWhereItIsShownMeasuresItsLengthInTheDrawing) {
    struct Case {
        const char* what;
        const char* entities;   // ezdxf calls
        double y;               // of the horizontal line
        double x1, x2;          // its ends
        CSize client;
    } cases[] = {
        {"100 of 100 x 70, a wide window", "msp.add_lwpolyline([(0, 0), (100, 0), (100, 70), (0, 70)], close=True)\n"
                                           "msp.add_line((0, 35), (100, 35))\n", 35, 0, 100, CSize(944, 558)},
        {"100 of 100 x 70, a tall window", "msp.add_lwpolyline([(0, 0), (100, 0), (100, 70), (0, 70)], close=True)\n"
                                           "msp.add_line((0, 35), (100, 35))\n", 35, 0, 100, CSize(500, 700)},
        {"223.32 of 250 x 100, a wide window", "msp.add_lwpolyline([(0, 0), (250, 0), (250, 100), (0, 100)], close=True)\n"
                                               "msp.add_line((10, 40), (233.32, 40))\n", 40, 10, 233.32, CSize(1000, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Open("R2000", c.entities, c.client)) << "needs python3-ezdxf";
        ASSERT_EQ(*doc.GetPageScale(), 1.0);
        const CPoint a = view->m_pGraph->WorldToDevice(Drawing()->DwgToDoc(c.x1, c.y));
        const CPoint b = view->m_pGraph->WorldToDevice(Drawing()->DwgToDoc(c.x2, c.y));
        const int row = InkRowNear((a.x + b.x) / 2, a.y);
        ASSERT_GE(row, 0) << "the line is shown on its row";
        const auto [first, last] = InkThrough((a.x + b.x) / 2, row);
        EXPECT_NEAR(first, a.x, 1) << "the line is shown where its start maps to";
        EXPECT_NEAR(last, b.x, 1) << "the line is shown where its end maps to";
        view->SetTool(kToolLength);
        Click(CPoint(first, row));
        Click(CPoint(last, row));
        dynamic_cast<CVecPolyTool*>(view->GetTool())->Finish(view, TRUE);
        ASSERT_EQ(dialogs.lengths.size(), 1u);
        const double pixel = (c.x2 - c.x1) / (b.x - a.x);
        EXPECT_NEAR(dialogs.lengths[0], c.x2 - c.x1, 2 * pixel);
        view->RedrawNow();
        EXPECT_EQ(InkThrough((a.x + b.x) / 2, row), std::make_pair(first, last)) << "the measured line is drawn again";
        dialogs.lengths.clear();
        TearDown();
        frame = nullptr;
        view = nullptr;
        folder.clear();
    }
}
