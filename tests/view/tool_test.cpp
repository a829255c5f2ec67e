/*
 * Checks CTool on its own and under CQentXPView::SetTool, with a host that records the status
 * texts and the property sheets asked for. The first tests construct a tool directly and look at
 * its state, its prompt and the answers of its event methods. The later ones let a view hold the
 * tool: SetTool ends and deletes the outgoing tool and begins the next one, and ToolLog keeps the
 * order of these steps. That log is shared by all views, so it is cleared right before the call
 * under test. The last test follows unfinished work through the view's hand-over object.
 */
#include <memory>

#include "platform/gdi/crgn.h"
#include "tests/view/viewtest.h"

namespace {

using ToolTest = ViewTest;

TEST_F(ToolTest, NumbersWithoutAClassOfTheirOwnGiveThePlainTool) {
    for (int n : {0, 2, 8, 45, 1000, -1, -45}) {
        std::unique_ptr<CTool> tool(CTool::CreateTool(n));
        ASSERT_NE(tool, nullptr) << n;
        EXPECT_EQ(tool->GetToolId(), 0) << n;
        EXPECT_STREQ(tool->GetRuntimeClass()->m_lpszClassName, "CTool") << n;
        // Created but not begun, a tool is in state 0; Begin takes it to 1.
        EXPECT_EQ(tool->GetState(), 0u) << n;
    }
}

TEST_F(ToolTest, ConstructingAToolShowsTheIdlePromptFromTheStringTableOrTheBuiltInText) {
    {
        CTool tool;
        ASSERT_EQ(host.status.size(), 1u);
        EXPECT_EQ(host.status[0], "For help, press F1");
        EXPECT_EQ(tool.GetPrompt(), "For help, press F1");
    }
    host.table[kIdsIdlePrompt] = "Press F1";
    // The table entry has to be in place before the construction, because the constructor is what
    // shows the prompt. The count of 2 below also proves that destroying the first tool showed
    // nothing.
    CRecordingTool derived(5, TRUE);
    ASSERT_EQ(host.status.size(), 2u);
    EXPECT_EQ(host.status[1], "Press F1");
}

TEST_F(ToolTest, StateAndPrompt) {
    CTool tool;
    // The constructor has already reported the idle prompt; without the clear the checks below
    // would count that text too.
    host.status.clear();
    tool.SetPrompt("Pick the first corner", FALSE);
    EXPECT_TRUE(host.status.empty());   // kept, not shown
    EXPECT_EQ(tool.GetPrompt(), "Pick the first corner");
    tool.SetPrompt("Pick the second corner", TRUE);
    ASSERT_EQ(host.status.size(), 1u);
    EXPECT_EQ(host.status[0], "Pick the second corner");
    tool.SetState(3);   // a new step goes back to the idle text
    EXPECT_EQ(tool.GetState(), 3u);
    EXPECT_EQ(tool.GetPrompt(), "For help, press F1");
    // Two texts since the clear: the second corner and the idle prompt that SetState showed.
    ASSERT_EQ(host.status.size(), 2u);
    EXPECT_TRUE(tool.Begin(nullptr));
    EXPECT_EQ(tool.GetState(), 1u);
}

TEST_F(ToolTest, BaseAnswersOfTheEvents) {
    CQentXPView view;
    CTool tool;
    MSG msg{};
    msg.message = WM_KEYDOWN;
    EXPECT_FALSE(tool.OnRButtonDown(&view, 1, 2, 0));      // the view pans itself
    EXPECT_FALSE(tool.OnMouseWheel(&view, 120, 1, 2, 0));  // the view zooms itself
    EXPECT_FALSE(tool.OnUpdate(&view, 1, 2, 0, 3));
    EXPECT_TRUE(tool.OnLButtonDown(&view, 1, 2, 0));
    EXPECT_TRUE(tool.OnLButtonUp(&view, 1, 2, 0));
    EXPECT_TRUE(tool.OnLButtonDblClk(&view, 1, 2, 0));
    EXPECT_TRUE(tool.RelayEvent(&msg));
    EXPECT_TRUE(tool.OnProperties(nullptr));   // every tool has properties
    // Without a view the answer is still TRUE, but no sheet is opened; with one, the sheet is
    // asked for with flags 0.
    EXPECT_TRUE(host.sheets.empty());
    EXPECT_TRUE(tool.OnProperties(&view));
    EXPECT_EQ(host.sheets, std::vector<int>{0});
}

TEST_F(ToolTest, ThePlainToolsContextMenuLosesPropertiesAndOtherToolsKeepIt) {
    auto menuWithProperties = [](CMenu& m) {
        m.CreatePopupMenu();
        m.AppendMenu(MF_STRING, 57635, "Cu&t");
        m.AppendMenu(MF_STRING, 57634, "&Copy");
        m.AppendMenu(MF_SEPARATOR);
        m.AppendMenu(MF_STRING, kCmdToolProperties, "Properties...");
    };
    CQentXPView view;
    CMenu plainMenu, otherMenu;
    menuWithProperties(plainMenu);
    menuWithProperties(otherMenu);
    CTool plain;
    EXPECT_TRUE(plain.OnContextMenu(&view, 0, 0, 0, &plainMenu));
    // Only the command goes: Cut, Copy and the separator remain, so 4 items become 3. GetMenuState
    // answers -1 for a command that the menu no longer has.
    EXPECT_EQ(plainMenu.GetMenuItemCount(), 3u);
    EXPECT_EQ(plainMenu.GetMenuState(kCmdToolProperties, MF_BYCOMMAND), static_cast<UINT>(-1));
    CRecordingTool other(13, TRUE);
    EXPECT_TRUE(other.OnContextMenu(&view, 0, 0, 0, &otherMenu));
    EXPECT_EQ(otherMenu.GetMenuItemCount(), 4u);
}

TEST_F(ToolTest, EraseFeedbackClosesTheGlassAndAlwaysClearsTheMagnifier) {
    CQentXPView view;
    CTool tool;
    // No glass region exists yet, so this round shows that the flag is cleared even when there is
    // nothing to close.
    view.m_bMagnifier = 1;
    tool.EraseFeedback(&view);
    EXPECT_EQ(view.m_bMagnifier, 0);
    tool.m_pGlassRgn = new CRgn;
    ASSERT_TRUE(tool.m_pGlassRgn->CreateEllipticRgn(0, 0, 168, 168));
    view.m_bMagnifier = 1;
    tool.EraseFeedback(&view);
    EXPECT_EQ(tool.m_pGlassRgn, nullptr);
    EXPECT_EQ(view.m_bMagnifier, 0);
    // End closes the glass as well.
    tool.m_pGlassRgn = new CRgn;
    ASSERT_TRUE(tool.m_pGlassRgn->CreateEllipticRgn(0, 0, 10, 10));
    // End gets the next tool's number by pointer and may change it, as tool 9 does in the life
    // cycle test; the base class leaves the 4 alone.
    int next = 4;
    tool.End(&view, &next);
    EXPECT_EQ(tool.m_pGlassRgn, nullptr);
    EXPECT_EQ(next, 4);
}

TEST_F(ToolTest, MouseMoveRemembersTheViewAndShowsThePromptOnlyOnADocumentWithAKind) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;   // it lives on the stack
    CQentXPView view;
    doc.AddView(&view);
    CTool tool;
    tool.SetPrompt("Pick a point", FALSE);
    host.status.clear();
    EXPECT_TRUE(tool.OnMouseMove(&view, 5, 6, 0));
    EXPECT_EQ(tool.m_pView, &view);
    EXPECT_TRUE(host.status.empty());   // kind 0: nothing more
    doc.m_nKind = 2;
    EXPECT_TRUE(tool.OnMouseMove(&view, 5, 6, 0));
    EXPECT_EQ(host.status, std::vector<std::string>{"Pick a point"});
}

// --- the life cycle through CQentXPView::SetTool ------------------------------------------

TEST_F(ToolTest, SetToolLifeCycle) {
    // The arguments are played in order on a new view. The id, the previous tool and the log are
    // compared only after the last of them.
    struct Case {
        const char* what;
        std::vector<int> calls;   // SetTool arguments from a fresh view
        int id, prev;
        std::vector<std::string> log;   // of the last call
    };
    const Case cases[] = {
        {"number 2 is the plain tool", {2}, 0, 0, {}},
        {"number 8 is the plain tool", {8}, 0, 0, {}},
        {"above 44", {45}, 0, 0, {}},
        {"negative", {-1}, 0, 0, {}},
        {"a tool", {5}, 5, 0, {"begin 5"}},
        {"the active tool again switches it off", {5, 5}, 0, 0, {"end 5 -> 5", "delete 5"}},
        {"and a second call selects it again", {5, 5, 5}, 5, 0, {"begin 5"}},
        {"the previous tool is the outgoing one", {5, 6}, 6, 5, {"end 5 -> 6", "delete 5", "begin 6"}},
        {"a refused Begin leaves the plain tool, End told 0", {5, 7}, 0, 5,
         {"end 5 -> 7", "delete 5", "begin 7", "end 7 -> 0", "delete 7"}},
        {"End may change the next number", {9, 5}, 4, 9, {"end 9 -> 5", "delete 9", "begin 4"}},
    };
    for (const Case& c : cases) {
        CToolTestView view;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            // Drops the lines of the earlier calls and of the preceding cases. For {9, 5} only the
            // second call is logged: tool 9 is told 5, changes it to 4 and is deleted, then tool 4
            // begins, with 9 as the previous tool.
            if (i + 1 == c.calls.size()) ToolLog().clear();
            view.SetTool(c.calls[i]);
        }
        EXPECT_EQ(view.GetTool()->GetToolId(), c.id) << c.what;
        EXPECT_EQ(view.GetPrevTool(), c.prev) << c.what;
        EXPECT_EQ(ToolLog(), c.log) << c.what;
        EXPECT_EQ(view.GetTool()->GetState(), 1u) << c.what;   // every new tool was begun
    }
}

TEST_F(ToolTest, ARefusedRelayEventReturnsToThePreviousTool) {
    CToolTestView view;
    view.SetTool(5);
    view.SetTool(6);
    MSG move{};
    move.message = WM_MOUSEMOVE;
    // The tool accepts the mouse move, so 6 stays active; it refuses the key below. Going back to
    // 5 is an ordinary switch, which makes 6 the previous tool in turn.
    view.PreTranslateMessage(&move);
    EXPECT_EQ(view.GetTool()->GetToolId(), 6);
    ToolLog().clear();
    MSG key{};
    key.message = WM_KEYDOWN;
    view.PreTranslateMessage(&key);
    EXPECT_EQ(view.GetTool()->GetToolId(), 5);
    EXPECT_EQ(view.GetPrevTool(), 6);
    EXPECT_EQ(ToolLog(), (std::vector<std::string>{"end 6 -> 5", "delete 6", "begin 5"}));
}

// A drawing tool that leaves its unfinished work in the hand-over object
// when it is left for the zoom tool, and takes it back in Begin.
class CHandOverTool : public CTool {
    // TakeHandOver is asked by runtime class, so this tool needs one of its own to be told apart
    // from other tools.
    DECLARE_DYNAMIC(CHandOverTool)
public:
    explicit CHandOverTool(int work = 0) : m_nWork(work) {}
    int GetToolId() override { return 3; }
    // The taken object belongs to the caller: its work is copied and the object deleted. Without a
    // kept object, m_nWork stays as constructed.
    BOOL Begin(CQentXPView* view) override {
        CTool::Begin(view);
        if (CTool* kept = view->TakeHandOver(RUNTIME_CLASS(CHandOverTool))) {
            m_nWork = static_cast<CHandOverTool*>(kept)->m_nWork;
            delete kept;
        }
        return TRUE;
    }
    void End(CQentXPView* view, int* next) override {
        // A new object carries the work, because SetTool deletes the outgoing tool after End. Work
        // of 0 counts as nothing to keep.
        if (*next == kToolZoom && m_nWork) view->StoreHandOver(new CHandOverTool(m_nWork));
        CTool::End(view, next);
    }
    int m_nWork;
};
IMPLEMENT_DYNAMIC(CHandOverTool, CTool)

class CHandOverView : public CQentXPView {
protected:
    // Numbers 3 and 4 give the test's tools; the others, the zoom tool among them, come from the
    // view itself.
    CTool* NewTool(int n) override {
        if (n == 3) return new CHandOverTool;
        if (n == 4) return new CRecordingTool(4, TRUE);
        return CQentXPView::NewTool(n);
    }
};

TEST_F(ToolTest, WorkLeftForTheZoomToolIsTakenBackByTheNextToolOfItsClassOnly) {
    CHandOverView view;
    view.SetTool(3);
    static_cast<CHandOverTool*>(view.GetTool())->m_nWork = 42;
    view.SetTool(kToolZoom);
    ASSERT_NE(view.PeekHandOver(), nullptr);
    view.SetTool(4);   // another class does not take it
    EXPECT_NE(view.PeekHandOver(), nullptr);
    // Begin of the new tool 3 takes the object out of the view, which empties the hand-over and
    // brings the 42 back.
    view.SetTool(3);
    EXPECT_EQ(view.PeekHandOver(), nullptr);
    EXPECT_EQ(static_cast<CHandOverTool*>(view.GetTool())->m_nWork, 42);
    // Left for another tool than zoom, nothing is kept.
    view.SetTool(4);
    EXPECT_EQ(view.PeekHandOver(), nullptr);
    // A second store replaces the first.
    view.StoreHandOver(new CHandOverTool(1));
    view.StoreHandOver(new CHandOverTool(2));
    // Taking passes ownership to the test, hence the unique_ptr.
    std::unique_ptr<CTool> taken(view.TakeHandOver(RUNTIME_CLASS(CHandOverTool)));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(static_cast<CHandOverTool*>(taken.get())->m_nWork, 2);
}

}  // namespace
