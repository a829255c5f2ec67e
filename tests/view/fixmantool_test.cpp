// The manual adjustment tool over a double of the comparison's window: the
// drag moves the revision without undo, the square follows, a zoom detour
// keeps both, and a closed window leaves nothing behind.
#include <memory>

#include "tests/view/memcanvas.h"
#include "tests/view/vectooltest.h"
#include "view/tools/fixmantool.h"
#include "view/tools/navtools.h"

namespace {

// The window: the revision entity (one of the drawing's, here a line) and
// the square it keeps.
class CManAdDouble : public CObject, public IManualAdjustment {
public:
    explicit CManAdDouble(CEntity* revision) : entity(revision) {}
    CEntity* GetRevisionEntity() override { return entity; }
    CRect GetSquare() override { return square; }
    void SetSquare(const CRect& r) override { square = r; }
    CEntity* entity;
    CRect square{1, 2, 3, 4};
};

class CManAdHost : public CVecToolHost {
public:
    CObject* OpenManualAdjustment(CQentXPView*) override {
        ++opened;
        return revision ? new CManAdDouble(revision) : nullptr;
    }
    CEntity* revision = nullptr;
    int opened = 0;
};

class FixManToolTest : public VecToolTest {
protected:
    void SetUp() override {
        VecToolTest::SetUp();
        SetViewHost(&manHost);
        const POSITION pos = Line(100, 100, 150, 120);
        revision = static_cast<CEntity*>(Vdb()->GetEntityList()->GetAt(pos));
        manHost.revision = revision;
        ClearUndoList(&doc);
    }
    void TearDown() override {
        VecToolTest::TearDown();
        SetViewHost(&host);
    }
    CFixManTool* FixMan() const { return dynamic_cast<CFixManTool*>(Tool()); }
    CManAdDouble* Window() const { return dynamic_cast<CManAdDouble*>(doc.m_pManAdjust); }
    CPoint Start() const {
        POINT p{};
        revision->GetStartPoint(&p);
        return p;
    }
    static CRect SquareAt(CPoint world) {
        return CRect(world.x - kFixManSquare / 2, world.y - kFixManSquare / 2, world.x + kFixManSquare / 2,
                     world.y + kFixManSquare / 2);
    }
    // The window closes as the comparison's window does.
    void CloseWindow() {
        CObject* window = doc.m_pManAdjust;
        ManualAdjustmentClosed(&doc);
        delete window;
    }

    CManAdHost manHost;
    CEntity* revision = nullptr;
};

TEST_F(FixManToolTest, ADragMovesTheRevisionByTheMouseWithoutUndo) {
    view->SetTool(kToolFixMan);
    ASSERT_NE(FixMan(), nullptr);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(FixMan()->GetEntity(), revision);
    EXPECT_EQ(FixMan()->GetSquare(), CRect(1, 2, 3, 4));   // the window's
    const CPoint before = Start();
    Drag(CPoint(200, 200), CPoint(300, 200));
    EXPECT_EQ(Start(), before + CPoint(100 * kMm, 0));
    EXPECT_EQ(Records(), 0);
    // The square follows the drag, in the tool and in the window.
    EXPECT_EQ(FixMan()->GetSquare(), SquareAt(CPoint(300 * kMm, 200 * kMm)));
    EXPECT_EQ(Window()->square, FixMan()->GetSquare());
    EXPECT_FALSE(FixMan()->IsDragging());
    // The same move made directly is recorded: the drag's silence is its own.
    revision->MoveBy(kMm, 0);
    EXPECT_EQ(Records(), 1);
}

TEST_F(FixManToolTest, AClickWithoutMovingOnlyCentresTheSquare) {
    view->SetTool(kToolFixMan);
    const CPoint before = Start();
    Click(CPoint(120, 80));
    EXPECT_EQ(Start(), before);
    EXPECT_EQ(FixMan()->GetSquare(), SquareAt(CPoint(120 * kMm, 80 * kMm)));
    EXPECT_EQ(Window()->square, FixMan()->GetSquare());
}

TEST_F(FixManToolTest, AZoomDetourKeepsThePictureAndTheSquare) {
    view->SetTool(kToolFixMan);
    Drag(CPoint(200, 200), CPoint(260, 230));
    const CRect square = FixMan()->GetSquare();
    const CPoint moved = Start();
    view->SetTool(kToolZoom);
    ASSERT_NE(view->PeekHandOver(), nullptr);
    // The window is told a square of its own meanwhile; the tool's wins.
    Window()->square = CRect(0, 0, 5, 5);
    view->SetTool(kToolFixMan);
    ASSERT_NE(FixMan(), nullptr);
    EXPECT_EQ(FixMan()->GetEntity(), revision);
    EXPECT_EQ(FixMan()->GetSquare(), square);
    EXPECT_EQ(view->PeekHandOver(), nullptr);
    EXPECT_EQ(Start(), moved);
    EXPECT_EQ(manHost.opened, 1);
}

// Closed while the tool is current or while a zoom holds its hand-over: the
// next start opens a new window and no tool keeps the old one's entity.
TEST_F(FixManToolTest, AClosedWindowLeavesNoHandOverBehind) {
    for (bool duringZoom : {false, true}) {
        SCOPED_TRACE(duringZoom);
        view->SetTool(kToolFixMan);
        Drag(CPoint(200, 200), CPoint(210, 200));
        if (duringZoom) view->SetTool(kToolZoom);
        const int opened = manHost.opened;
        CloseWindow();
        EXPECT_EQ(doc.m_pManAdjust, nullptr);
        EXPECT_EQ(view->PeekHandOver(), nullptr);
        if (!duringZoom) {
            EXPECT_EQ(FixMan()->GetEntity(), nullptr);
            const CPoint before = Start();
            Drag(CPoint(200, 200), CPoint(250, 200));
            EXPECT_EQ(Start(), before);
            view->SetTool(kToolZoom);
            EXPECT_EQ(view->PeekHandOver(), nullptr);
        }
        view->SetTool(kToolFixMan);
        ASSERT_NE(FixMan(), nullptr);
        EXPECT_EQ(manHost.opened, opened + 1);
        ASSERT_NE(Window(), nullptr);
        EXPECT_EQ(FixMan()->GetEntity(), revision);
        EXPECT_EQ(FixMan()->GetSquare(), Window()->square);
        view->SetTool(kToolPlain);
        CloseWindow();
    }
    // Without a window to be had the tool does not start.
    manHost.revision = nullptr;
    view->SetTool(kToolFixMan);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
}

TEST_F(FixManToolTest, TheSquareIsFramedWithTheOutlinePattern) {
    view->SetTool(kToolFixMan);
    Click(CPoint(100, 100));   // the square 75..125 in device pixels
    CMemCanvas canvas(200, 200);
    FixMan()->OnDraw(&canvas.dc, view);
    int border = 0, inside = 0, outside = 0;
    for (int i = 75; i < 125; ++i) {
        border += canvas.At(i, 75) == RGB(0, 0, 0);
        border += canvas.At(75, i) == RGB(0, 0, 0);
        if (i > 75 && i < 124) inside += canvas.At(i, 100) != RGB(255, 255, 255);
        outside += canvas.At(i, 60) != RGB(255, 255, 255);
    }
    // Dashes: about half of each side.
    EXPECT_GT(border, 30);
    EXPECT_LT(border, 70);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);
}

}  // namespace
