// The polygon, area and measuring tools over a vector document in a real
// (headless) window: what they add, what the dialogs are given at the page
// scale, and what unticking "Save the area object" takes back.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "tests/view/vecdoctest.h"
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
