// The text and scale tools: the text on the snap point of a line near the
// click, the scale two points and a typed distance imply, and what cancels.
#include <vector>

#include "document/dochost.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/view/vecdoctest.h"
#include "vector/enttext.h"
#include "view/tools/tooldialogs.h"
#include "view/tools/vectext.h"

namespace {

// Answers the tools' dialogs from preset fields and records what they are asked to show, so the
// tests run without user input.
class CScaleDialogs : public IToolDialogs {
public:
    // The text is filled in even when the answer is FALSE, so a tool that ignored the return value
    // would add it and fail the cancel test.
    BOOL ShowTexting(CString& text) override {
        ++texts;
        text = typed;
        return answer;
    }
    BOOL ShowSetScale(double& distance, int& unit) override {
        distance = typedDistance;
        unit = typedUnit;
        return answer;
    }
    void ShowDocumentScale(CQentXPDoc*, double scale) override { scales.push_back(scale); }
    BOOL answer = TRUE;
    CString typed = "Room";
    int texts = 0;
    double typedDistance = 5;
    int typedUnit = 2;  // meter
    std::vector<double> scales;
};

TEST(ScaleFromDistance, TrueLengthOverDrawingLength) {
    EXPECT_DOUBLE_EQ(ScaleFromDistance(5, 2, 100 * kMm), 50);      // 5 m over 100 mm
    // The same figure on both sides gives 1, so unit 0 counts in millimetres.
    EXPECT_DOUBLE_EQ(ScaleFromDistance(100, 0, 100 * kMm), 1);
    EXPECT_DOUBLE_EQ(ScaleFromDistance(1, 4, 25.4 * kMm), 1);      // an inch over an inch
    // A drawn length of zero gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(ScaleFromDistance(5, 2, 0), 0);
}

class VecTextTest : public VecDocTest {
protected:
    void SetUp() override {
        VecDocTest::SetUp();
        // The hook captures this fixture, so TearDown removes it before the base class takes the
        // document down.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        VecDocTest::TearDown();
    }
    // Moves to the point before pressing, as a real pointer would. A FALSE from the button-down
    // means the tool has finished, so the button-up is sent only after TRUE; lastDown keeps the
    // result for the tests.
    void Press(CPoint world, UINT flags = 0) {
        const CPoint d = view->m_pGraph->WorldToDevice(world);
        view->GetTool()->OnMouseMove(view, d.x, d.y, flags);
        lastDown = view->GetTool()->OnLButtonDown(view, d.x, d.y, MK_LBUTTON | flags);
        if (lastDown) view->GetTool()->OnLButtonUp(view, d.x, d.y, flags);
    }
    CScaleDialogs dialogs;
    // Declared after dialogs, whose address it holds, and so destroyed before it.
    ScopedToolDialogs dialogScope{&dialogs};
    std::vector<CString> boxes;
    BOOL lastDown = TRUE;
};

TEST_F(VecTextTest, ScaleOfTwoPointsAndATypedDistanceOpensTheDocumentScale) {
    struct Case {
        BOOL ok;
        double distance;
        // How many scales must reach the document scale dialog. 5 m over the 100 mm drawn gives 50
        // and is shown; a cancelled dialog, a distance of 0 and one of 0.0001 m (a scale of 0.001)
        // show none.
        size_t shown;
    } cases[] = {{TRUE, 5, 1}, {FALSE, 5, 0}, {TRUE, 0.0001, 0}, {TRUE, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        dialogs.answer = c.ok;
        dialogs.typedDistance = c.distance;
        dialogs.scales.clear();
        boxes.clear();
        view->SetTool(kToolSetScale);
        ASSERT_EQ(view->GetTool()->GetToolId(), kToolSetScale);
        ASSERT_EQ(boxes.size(), 1u);  // the help at every beginning
        EXPECT_EQ(boxes[0],
                  "To let the computer calculate the scale, select two known points and type in the distance.");
        Press(CPoint(20 * kMm, 40 * kMm));
        Press(CPoint(120 * kMm, 40 * kMm));
        EXPECT_FALSE(lastDown);  // the view goes back
        EXPECT_EQ(view->m_nPrevTool, kToolPlain);
        ASSERT_EQ(dialogs.scales.size(), c.shown);
        if (c.shown) {
            // The points pass through device pixels on their way to the tool, so the measured
            // length may be slightly off 100 mm.
            EXPECT_NEAR(dialogs.scales[0], 50, 0.5);
        }
        // Leaving the tool lets the next pass begin it afresh, with its help box.
        view->SetTool(kToolPlain);
    }
}

namespace {
// Keeps the two scale texts the tool hands over, joined into one string for a single comparison.
struct CScaleToDwgHost : IDocumentHost {
    BOOL RunDwgSize(CQentXPDoc*, const CString& numerator, const CString& denominator) override {
        texts = std::string(numerator.GetString()) + " : " + denominator.GetString();
        return TRUE;
    }
    std::string texts;
};
}  // namespace

TEST_F(VecTextTest, OnADwgModelTheMeasuredScaleGoesToTheDwgSizeDialog) {
    CScaleToDwgHost docHost;
    ScopedDocumentHost docScope{&docHost};
    // This kind sends the result to RunDwgSize instead of ShowDocumentScale; it is set back to 1
    // once the second point has been taken.
    doc.m_nKind = 3;
    dialogs.scales.clear();
    view->SetTool(kToolSetScale);
    Press(CPoint(20 * kMm, 40 * kMm));
    Press(CPoint(120 * kMm, 40 * kMm));
    doc.m_nKind = 1;
    EXPECT_TRUE(dialogs.scales.empty());
    // The preset 5 m over 100 mm again gives 50, here passed as text with two decimals in the
    // numerator and six in the denominator.
    EXPECT_EQ(docHost.texts, "1.00 : 50.000000");
    view->SetTool(kToolPlain);
}

TEST_F(VecTextTest, ShiftMakesTheMeasuredLineHorizontal) {
    view->SetTool(kToolSetScale);
    auto* tool = dynamic_cast<CSetScaleTool*>(view->GetTool());
    ASSERT_NE(tool, nullptr);
    Press(CPoint(20 * kMm, 40 * kMm));
    // The pointer is 7 mm off the first point's height, so the ends can only be level if Shift
    // moved the second one.
    const CPoint d = view->m_pGraph->WorldToDevice(120 * kMm, 47 * kMm);
    tool->OnMouseMove(view, d.x, d.y, MK_SHIFT);
    EXPECT_EQ(tool->GetSecond().y, tool->GetFirst().y);
    EXPECT_EQ(tool->GetFlags() & 3u, 3u);
    view->SetTool(kToolPlain);
}

TEST_F(VecTextTest, TextStartsOnTheSnapPointOfALineNearTheClickAndCancelAddsNothing) {
    host.ints["FontSize"] = 12;
    host.strings["Font"] = "Courier";
    doc.m_pVdb->AddLine(20 * kMm, 20 * kMm, 80 * kMm, 20 * kMm, FALSE, nullptr);
    dialogs.answer = FALSE;
    view->SetTool(kToolTexting);
    // The click misses the line's end by 3000 units each way, near enough to snap to it.
    Press(CPoint(80 * kMm + 3000, 20 * kMm + 3000));
    EXPECT_FALSE(lastDown);
    EXPECT_EQ(dialogs.texts, 1);
    // Only the line is there: the dialog was shown, but its cancelled text was not added.
    EXPECT_EQ(Entities(), 1);

    dialogs.answer = TRUE;
    // Going through the plain tool starts the text tool anew for the second try.
    view->SetTool(kToolPlain);
    view->SetTool(kToolTexting);
    Press(CPoint(80 * kMm + 3000, 20 * kMm + 3000));
    ASSERT_EQ(Entities(), 2);
    // A new entity is added at the end of the list, so the text is the tail.
    auto* text = dynamic_cast<CEntityText*>(doc.m_pVdb->GetEntityList()->GetTail());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Room");
    // One entry over both tries, so the cancelled one applied no markup default.
    EXPECT_EQ(host.applied, std::vector<std::string>{"Text"});
    // The text sits exactly on the line's end and not where the click was.
    EXPECT_EQ(CPoint(text->m_nX, text->m_nY), CPoint(80 * kMm, 20 * kMm));
}

}  // namespace
