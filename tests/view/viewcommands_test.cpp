// The view's commands and their states: the states and the commands they go
// with, vectorisation through the start dialog, the markup placements and OCR.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "cadexchange/ddentity.h"
#include "document/dochost.h"
#include "cadexchange/tdwg.h"
#include "platform/gdi/crgn.h"
#include "tests/platform/gdi/offscreen.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/clipboard.h"
#include "raster/rasterclean.h"
#include "tests/raster/dialogs/sizestest.h"
#include "tests/view/vectooltest.h"
#include "vector/entangle.h"
#include "vector/entbheight.h"
#include "vector/layer.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"
#include "view/tools/rasarrow.h"
#include "view/viewdialogs.h"
#include "winapi.h"

namespace {

// A private profile and the application object the dialogs read settings
// from; message boxes answered from a list and recorded.
class CProfileScope {
public:
    // mkdtemp replaces the X's inside tmpl itself, so the template has to be a writable array. If
    // it fails, folder_ stays empty and the destructor removes nothing. The environment variable
    // is set before the CWinApp is made, so settings that go by it land in the private folder from
    // the start.
    CProfileScope() {
        char tmpl[] = "/tmp/mv-viewcmd-test-XXXXXX";
        folder_ = mkdtemp(tmpl) ? tmpl : "";
        const char* old = getenv("XDG_CONFIG_HOME");
        // The value is copied at once because the setenv below may invalidate the pointer getenv
        // returned. hadOld_ keeps "not set" apart from "set to an empty string", so the destructor
        // can restore either.
        if (old) old_ = old;
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        app_ = std::make_unique<CWinApp>("Morvalen 7");
        app_->SetRegistryKey("Qentara");
        AfxClearModalDrivers();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            // Answers are used up from the front; once the list is empty every further box gets
            // IDOK. A test therefore scripts just the boxes it wants answered otherwise.
            if (answers.empty()) return IDOK;
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    // The order matters: pending messages are pumped while the hook and the application still
    // exist, then the hook goes because it captured this object. The application is destroyed
    // before the variable is restored and its folder deleted.
    ~CProfileScope() {
        AfxPumpAll();
        AfxSetMessageBoxHook(nullptr);
        AfxClearModalDrivers();
        app_.reset();
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    CWinApp& App() { return *app_; }
    std::vector<std::string> boxes;
    std::vector<int> answers;

private:
    std::string folder_, old_;
    bool hadOld_ = false;
    std::unique_ptr<CWinApp> app_;
};

// Ids and texts go into separate lists, so the order between an id and a text is not kept; within
// one list the order is that of the calls.
struct CStatusRecorder : IVectorizeHost {
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT id) override { ids.push_back(id); }
    void SetStatusText(const CString& text) override { texts.push_back(text.GetString()); }
    std::vector<UINT> ids;
    std::vector<std::string> texts;
};

// Stands in for the view's dialogs without opening a window: each call is counted or answered from
// a field the test has set. The scale dialog always reports a cancel.
struct CDialogsDouble : IViewDialogs {
    void RunOcrSheet(CQentXPView*) override { ++ocrSheets; }
    BOOL RunDocumentScale(CQentXPDoc*) override {
        ++scaleDialogs;
        return FALSE;
    }
    BOOL RunFillColor(CRaster* raster) override {
        // The pen colour is set even when the result is FALSE, so a cancelled run shows that the
        // changed pen alone paints nothing.
        raster->SetPenColor(RGB(255, 0, 0));
        return fill;
    }
    BOOL RunSelectFormat(CSize& size) override {
        size = paper;
        // A paper with a zero or negative side counts as a cancelled choice.
        return paper.cx > 0 && paper.cy > 0;
    }
    BOOL RunRasterize() override { return rasterize; }
    int ocrSheets = 0;
    int scaleDialogs = 0;
    BOOL rasterize = TRUE;
    BOOL fill = TRUE;
    CSize paper;
};

class ViewCommandTest : public VecToolTest {
protected:
    // The zoom lock is a global and the clipboard outlives the fixture too, so both are cleared
    // here; a test that stopped halfway would otherwise pass them on to the next one.
    void TearDown() override {
        g_rcZoomLock.SetRectEmpty();
        PutMetafile(false);
        VecToolTest::TearDown();
    }
    // The state the view gives a command.
    CCmdUIState State(UINT id) {
        // Asking for a state can have side effects: two cases of States expect the tool to drop to
        // 0 merely because the command's state was queried. Query before reading ToolId() if the
        // fallback is what you check.
        CCmdUIState ui;
        ui.m_nID = id;
        EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui;
    }
    // The result of OnCmdMsg is dropped, so an id that nothing handles passes silently; callers
    // have to check the command's effect.
    void Command(UINT id) { view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    // The document's raster replaced by a blank one of the depth code.
    void Raster(int depth, int w = 400, int h = 300) {
        delete doc.m_pRaster;
        // 254 dpi is ten pixels to the millimetre, so the default 400 x 300 raster covers 40 x 30
        // mm. As the tests below show, depth code 0 gives 1 bit, 2 gives 8 bits and 3 gives 24
        // bits a pixel.
        doc.m_pRaster = new CRaster(254, depth, w, h, 0, 0);
        // The view's graphics context maps pixels through the raster.
        if (view->m_pGraph) view->m_pGraph->m_pRaster = doc.m_pRaster;
    }
    int ToolId() const { return view->GetTool()->GetToolId(); }
    // An empty clipboard, or one holding only a blank metafile.
    static void PutMetafile(bool on) {
        // A failing ASSERT here leaves just this helper, not the calling test. After
        // SetClipboardData the system owns the metafile, which is why the handle is not deleted.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        if (on) SetClipboardData(CF_ENHMETAFILE, CloseEnhMetaFile(CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr)));
        CloseClipboard();
    }

    CProfileScope profile;   // made before the fixture opens the view
    CDialogsDouble dialogs;
    // Declared after dialogs and so destroyed before it: the scope, which holds the double's
    // address, never outlives it.
    ScopedViewDialogs dialogsScope{&dialogs};
};

// The states and the commands they go with, as the user meets them.
TEST_F(ViewCommandTest, States) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    // The lambdas capture the fixture by reference and run later, in the loop at the end, each on
    // a freshly opened document.
    const Case cases[] = {
        {"the raster pen on a document with a DWG layout list is disabled and falls back to tool 0",
         [&] {
             Raster(0);
             doc.m_nKind = 2;
             view->SetTool(9);
             ASSERT_EQ(ToolId(), 9);
             EXPECT_TRUE(State(32797).m_bEnabled);
             EXPECT_EQ(State(32797).m_nCheck, 1);
             // The raster and the tool stay as they were; the changed kind and one named layout
             // entry are enough to turn the command off.
             doc.m_nKind = 1;
             doc.m_mapLayouts[0].strName = "Layout1";
             EXPECT_FALSE(State(32797).m_bEnabled);
             EXPECT_EQ(ToolId(), 0);
         }},
        {"print all needs two open documents",
         [&] {
             auto* tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CFrameWnd),
                                               RUNTIME_CLASS(CQentXPView));
             // The application takes over the template, so it is not deleted here. The documents
             // are different: one belongs to the fixture and the other lives on the stack, so
             // auto-delete is switched off for the second and both are removed from the template
             // before this block ends.
             profile.App().AddDocTemplate(tpl);
             tpl->AddDocument(&doc);
             EXPECT_FALSE(State(311).m_bEnabled);
             CQentXPDoc second;
             second.m_bAutoDelete = FALSE;
             tpl->AddDocument(&second);
             EXPECT_TRUE(State(311).m_bEnabled);
             tpl->RemoveDocument(&second);
             tpl->RemoveDocument(&doc);
         }},
        {"zoom and pan are disabled under a zoom lock",
         [&] {
             for (UINT id : {32778u, 32779u, 32780u, 32995u, 32825u}) EXPECT_TRUE(State(id).m_bEnabled) << id;
             // The same command sets and releases the lock, and a non-empty g_rcZoomLock is what
             // "locked" means. The block releases it again, since closing the document is not
             // relied on to reset a global.
             Command(32986);
             ASSERT_FALSE(g_rcZoomLock.IsRectEmpty());
             EXPECT_EQ(State(32986).m_nCheck, 1);
             for (UINT id : {32778u, 32779u, 32780u, 32995u, 32825u}) EXPECT_FALSE(State(id).m_bEnabled) << id;
             Command(32986);
             EXPECT_TRUE(g_rcZoomLock.IsRectEmpty());
             EXPECT_TRUE(State(32780).m_bEnabled);
         }},
        {"vector editing on an empty database stays enabled with a metafile on the clipboard",
         [&] {
             // The database has no entities here, so the metafile is the one thing that keeps the
             // command enabled. Once the clipboard is emptied, the next state query disables it
             // and leaves tool 1 for tool 0.
             view->SetTool(1);
             PutMetafile(true);
             EXPECT_TRUE(State(32800).m_bEnabled);
             EXPECT_EQ(ToolId(), 1);
             PutMetafile(false);
             EXPECT_FALSE(State(32800).m_bEnabled);
             EXPECT_EQ(ToolId(), 0);
         }},
        {"Esc with tool 7 keeps the selection, a second Esc clears it",
         [&] {
             Raster(0);
             doc.m_nKind = 2;
             doc.m_pRasterSel = new CRgn;
             doc.m_pRasterSel->CreateRectRgn(10, 10, 50, 50);
             view->SetTool(kToolRasArrow);
             ASSERT_EQ(ToolId(), kToolRasArrow);
             Command(32814);
             EXPECT_EQ(ToolId(), 0);
             EXPECT_NE(doc.m_pRasterSel, nullptr);
             Command(32814);
             EXPECT_EQ(doc.m_pRasterSel, nullptr);
         }},
        {"next page on a DXF document selects the next layout tab",
         [&] {
             // The tab strip lives on the stack while the host and the view hold its address, so
             // both pointers are reset before the block ends. The checks between are EXPECTs,
             // which do not return, so the resets are reached even when one fails.
             CTestTabStrip tabs;
             tabs.labels = {"Model", "Layout1", "Layout2"};
             host.tabs = &tabs;
             view->m_pTabStrip = &tabs;
             doc.m_nKind = 3;
             doc.m_nPageCount = 3;
             EXPECT_TRUE(State(32955).m_bEnabled);
             EXPECT_FALSE(State(32954).m_bEnabled);
             Command(32955);
             EXPECT_EQ(tabs.active, 1);
             EXPECT_EQ(doc.m_nCurPage, 0) << "the tab strip changes the page";
             view->m_pTabStrip = nullptr;
             host.tabs = nullptr;
         }},
        {"orbit with layout entries shows string 12 and keeps the tool",
         [&] {
             view->SetTool(3);
             doc.m_mapLayouts[0].strName = "Layout1";
             Command(33082);
             // The size is asserted first because the next check indexes the list.
             ASSERT_EQ(profile.boxes.size(), 1u);
             EXPECT_EQ(profile.boxes[0],
                       "This function is disabled when Swiftpane for dwg files is on.\n"
                       "Go to the 'View' menu to turn it of.");
             EXPECT_EQ(ToolId(), 3);
         }},
    };
    // A failing ASSERT inside a lambda ends that lambda alone, and the remaining cases still run.
    // The boxes are cleared after reopening, so the messages seen are the case's own. Clipboard
    // and zoom lock are not reset here; the cases that use them clean up themselves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Close();
        Open();
        profile.boxes.clear();
        c.run();
    }
}

TEST_F(ViewCommandTest, PageCommandsFollowThePageAndThePageCount) {
    // Pages count from 0: with three pages, page 2 is the last, so "last" and "next" are off while
    // "first" and "previous" are on. A single page turns all four off.
    struct Case {
        int page, count;
        bool first, last, next, previous;
    };
    const Case cases[] = {
        {0, 1, false, false, false, false},
        {0, 3, false, true, true, false},
        {1, 3, true, true, true, true},
        {2, 3, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " of " + std::to_string(c.count));
        doc.m_nCurPage = c.page;
        doc.m_nPageCount = c.count;
        EXPECT_EQ(State(33109).m_bEnabled, c.first);
        EXPECT_EQ(State(33110).m_bEnabled, c.last);
        EXPECT_EQ(State(32955).m_bEnabled, c.next);
        EXPECT_EQ(State(32954).m_bEnabled, c.previous);
    }
    // The fields were written directly without any pages behind them, so they go back to a
    // one-page document before the teardown.
    doc.m_nCurPage = 0;
    doc.m_nPageCount = 1;
}

TEST_F(ViewCommandTest, DisplaySwitchesAndOnlySelected) {
    Line(10, 10, 50, 10);
    Line(10, 20, 50, 20);
    // Filled: toggled and stored.
    const int filled = view->m_bFilled;
    Command(32777);
    EXPECT_NE(view->m_bFilled, filled);
    EXPECT_EQ(State(32777).m_nCheck, view->m_bFilled ? 1 : 0);
    // Vectors: hidden with the entity count remembered.
    EXPECT_EQ(State(32776).m_nCheck, 1);
    Command(32776);
    EXPECT_EQ(view->m_bShowVector, 0);
    EXPECT_EQ(view->m_nHiddenVectorCount, 2);
    EXPECT_EQ(State(32776).m_nCheck, 0);
    Command(32951);
    EXPECT_EQ(view->m_bShowVector, 1);
    // Only selected: the first line alone stays shown until the second toggle.
    EXPECT_FALSE(State(32926).m_bEnabled);
    // GetSelection returns a reference to the database's own pointer, so the assignment below
    // installs the new set as the current selection without going through a tool.
    CEntitySet*& selection = Vdb()->GetSelection();
    selection = new CEntitySet(Vdb()->GetEntityList());
    selection->Add(Vdb()->GetEntityList()->GetHeadPosition());
    Command(32926);
    ASSERT_NE(doc.m_pShownOnly, nullptr);
    EXPECT_EQ(State(32926).m_nCheck, 1);
    // A hidden entity lies on a negative page.
    EXPECT_GE(Entities()[0]->m_nPage, 0);
    // The second line was not in the selection, so it is the one moved to a negative page; the
    // second toggle has to bring it back to a page of 0 or more.
    EXPECT_LT(Entities()[1]->m_nPage, 0);
    Command(32926);
    EXPECT_EQ(doc.m_pShownOnly, nullptr);
    EXPECT_GE(Entities()[1]->m_nPage, 0);
}

TEST_F(ViewCommandTest, ZoomWidthFitsTheDocumentsWidthToTheWindow) {
    Line(0, 0, 1600, 100);  // mm: twice the window's width
    Command(32995);
    const CRect v = view->m_rcVisible;
    // k = 16000000 / 800 world units a pixel; 10 pixels of margin each side.
    EXPECT_EQ(v.left, -200000);
    EXPECT_EQ(v.right, 16000000 + 200000);
    // The vertical range follows from the window, not the document: the line is 100 mm, or 1000000
    // units, high, yet 600 rows at 20000 units a pixel give 12000000, plus the margin of 200000.
    EXPECT_EQ(v.top, -200000);
    EXPECT_EQ(v.bottom, 600 * 20000 + 200000);
}

// A DWG document whose model is a 100 x 40 rectangle, drawn once (so that
// its device exists), looked at from the left; one Undo brings the plan view
// back.
TEST_F(ViewCommandTest, StandardViewsTurnTheModelAndUndoTurnsItBack) {
    auto* dwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
    // The first corner is repeated at the end, so four steps over neighbouring points close the
    // rectangle.
    const double p[5][2] = {{0, 0}, {100, 0}, {100, 40}, {0, 40}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        CDDLine(dwg, p[i][0], p[i][1], 0, p[i + 1][0], p[i + 1][1], 0, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{});
    doc.m_pDwg = dwg;
    doc.m_nKind = 3;
    ASSERT_TRUE(dwg->CreateDevice(0, FALSE));
    // The viewport is looked up afresh on each call, so no reference is kept across a command or
    // an undo. Without one named "*ACTIVE" the first is used, which requires the list not to be
    // empty.
    auto active = [&]() -> OdDbViewport& {
        for (auto& v : dwg->database()->viewports)
            if (v.name == "*ACTIVE") return v;
        return dwg->database()->viewports.front();
    };
    const OdGePoint3d plan = active().direction;
    EXPECT_TRUE(State(33094).m_bEnabled);
    // Emptied so that the single record counted below is the one made by the turn.
    ClearUndoList(&doc);
    Command(33094);  // left
    EXPECT_LT(active().direction.x, 0);
    EXPECT_NEAR(active().direction.y, 0, 1e-9);
    EXPECT_NEAR(active().direction.z, 0, 1e-9);
    EXPECT_EQ(Records(), 1);
    UndoLast(&doc, FALSE);
    const OdGePoint3d back = active().direction;
    // The undone direction may differ in length, so it is compared up to a positive factor: a plan
    // of (0, 0, 1) matches (0, 0, 2) with scale 2, while (0, 0, -1) gives -1 and fails as the view
    // from below. A plan direction with z of 0 gives scale 0 and fails too.
    const double scale = plan.z != 0 ? back.z / plan.z : 0;
    EXPECT_GT(scale, 0);
    EXPECT_NEAR(back.x, plan.x * scale, 1e-9);
    EXPECT_NEAR(back.y, plan.y * scale, 1e-9);
}

// A drawing's layer: the document extent takes in its layout, the view draws
// it in ink only while the CAD layer is shown, and a layout change that gives
// the document a raster of its own keeps the view's context mapping through
// the new raster (the old one is gone).
TEST_F(ViewCommandTest, TheDrawingsLayoutIsPartOfTheExtentAndIsDrawnOnItsLayer) {
    auto* dwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
    const double p[5][2] = {{0, 0}, {7000000, 0}, {7000000, 4000000}, {0, 4000000}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        CDDLine(dwg, p[i][0], p[i][1], 0, p[i + 1][0], p[i + 1][1], 0, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{});
    doc.m_pDwg = dwg;
    doc.m_nKind = 3;
    const CRect layout = dwg->GetLayoutRect(dwg->GetLayoutIndex(CString()));
    // Needed for the check that follows: the union with an empty rectangle is the other rectangle,
    // so an empty layout would pass without proving anything.
    ASSERT_FALSE(layout.IsRectEmpty());
    CRect both;
    // The union equals the extent exactly when the extent already contains the layout.
    both.UnionRect(view->GetDocumentExtent(FALSE), layout);
    EXPECT_EQ(both, view->GetDocumentExtent(FALSE));
    // The fixture maps 10000 world units to a device pixel: the layout's sides
    // are long lines of ink.
    auto inked = [&] {
        // The grey background of 200 and a white page both lie above the threshold of 128, so the
        // pixels counted are dark ink. Any clip region still selected after drawing is lifted
        // before the pixels are read.
        COffscreen out(800, 600, RGB(200, 200, 200));
        view->OnDraw(out.DC());
        out.DC()->SelectClipRgn(nullptr);
        int dark = 0;
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) dark += GetRValue(out.At(x, y)) < 128;
        return dark;
    };
    // Taken as world units, the sides are 700 and 400 pixels long, about 2200 pixels of outline,
    // so 1000 leaves room for thin or partly covered lines.
    EXPECT_GT(inked(), 1000) << "the rectangle's sides in black";
    view->m_bShowCad = 0;
    // Zero also shows that nothing but the drawing adds to the count, so the other two counts can
    // be put down to it.
    EXPECT_EQ(inked(), 0);
    view->m_bShowCad = 1;
    // A new page raster replaces the old one.
    CRaster* old = doc.m_pRaster;
    // Between the delete and OnRasterReplaced the view's context still points at the old raster,
    // so nothing may draw or convert coordinates in that gap.
    doc.m_pRaster = new CRaster(1600, 1200, 254);
    delete old;
    view->OnRasterReplaced();
    EXPECT_EQ(view->m_pGraph->m_pRaster, doc.m_pRaster);
    EXPECT_GT(inked(), 1000);
}

// Rotate left turns the document with its vectors; with Shift and Ctrl held
// only the raster turns and the vectors stay where they were.
TEST_F(ViewCommandTest, RotateLeftTurnsTheVectorsUnlessShiftAndCtrlAreHeld) {
    struct Case {
        bool shiftCtrl;
        bool moved;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        // Each case adds a line of its own to the same document; the second case starts from a
        // document the first has already turned.
        const POSITION pos = Line(10, 10, 50, 10);
        auto* line = dynamic_cast<CEntityLine*>(Vdb()->GetEntityList()->GetAt(pos));
        ASSERT_NE(line, nullptr);
        const CPoint before = line->m_ptStart;
        // 0x8000 is the bit that reports a key as held down. The hook refers to the loop variable,
        // so the previous one is put back right after the command, ahead of the assertion that
        // could leave the test.
        AFX_KEYSTATE_HOOK old = AfxSetKeyStateHook([&](int vk) -> SHORT {
            return c.shiftCtrl && (vk == VK_SHIFT || vk == VK_CONTROL) ? SHORT(0x8000) : SHORT(0);
        });
        Command(32952);
        AfxSetKeyStateHook(old);
        // Fetched again by position rather than through the old pointer, because the command may
        // have put another object in its place. The start point was copied beforehand for the same
        // reason.
        line = dynamic_cast<CEntityLine*>(Vdb()->GetEntityList()->GetAt(pos));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->m_ptStart != before, c.moved) << (c.shiftCtrl ? "Shift+Ctrl" : "no keys");
    }
}

TEST_F(ViewCommandTest, LockZoomOnAnEmptyExtentMakesNoLock) {
    // An empty visible rectangle would be stored as an empty lock, which reads as no lock; the
    // command must then stay unchecked.
    view->m_rcVisible.SetRectEmpty();
    Command(32986);
    EXPECT_TRUE(g_rcZoomLock.IsRectEmpty());
    EXPECT_EQ(State(32986).m_nCheck, 0);
}

TEST_F(ViewCommandTest, NoDocumentDisablesEveryStateButPrintAll) {
    doc.m_nKind = 0;
    int count = 0;
    const UINT* ids = CQentXPView::StateCommandIds(&count);
    // Keeps the loop from passing on an empty or much shortened table of ids.
    ASSERT_GT(count, 90);
    for (int i = 0; i < count; ++i) {
        // Its state depends on how many documents are open, as the print all case of States shows,
        // not on the kind of this one.
        if (ids[i] == 311) continue;
        EXPECT_FALSE(State(ids[i]).m_bEnabled) << ids[i];
    }
}

// --- vectorise ---------------------------------------------------------------------------

class VectoriseCommandTest : public ViewCommandTest {
protected:
    // The tracer, vectoriser and curve kinds have to be registered before the command runs. The
    // settings are fixed to known values here, so the traces do not depend on whatever the
    // document started with.
    void SetUp() override {
        ViewCommandTest::SetUp();
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        RegisterCurveKinds();
        CVSettings& s = *doc.m_pVSettings;
        s.name = "Mine";  // kept by the start dialog
        s.details = 10;
        s.nois = 5;
        s.lines = 20;
        s.lwidth = 0;
        s.polarcbez = 0;
        s.maxradie = 100;
        doc.m_nKind = 2;
    }
    // Writes palette indices straight into the rows, one byte a pixel and without bounds checks.
    // The raster must have 8 bits a pixel and the block must lie inside it.
    void Block(int x, int y, int w, int h, int index) {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c) doc.m_pRaster->GetPage()->RowPtr(r)[c] = BYTE(index);
    }
    // Four colours in blocks of their own on white (index 0).
    void FourColours() {
        Raster(2);
        std::vector<RGBQUAD> pal(256, RGBQUAD{255, 255, 255, 0});
        // An RGBQUAD lists blue, green, red, so this entry is red, the next blue, then green, and
        // the fourth a dark yellow. The other entries stay white.
        pal[1] = {0, 0, 255, 0};
        pal[2] = {255, 0, 0, 0};
        pal[3] = {0, 255, 0, 0};
        pal[4] = {0, 128, 128, 0};
        doc.m_pRaster->GetPage()->SetPalette(pal.data(), 256);
        for (int y = 0; y < 300; ++y) std::fill_n(doc.m_pRaster->GetPage()->RowPtr(y), 400, 0);
        Block(20, 20, 60, 60, 1);
        Block(120, 20, 50, 50, 2);
        Block(220, 20, 40, 40, 3);
        Block(20, 150, 30, 30, 4);
    }
    std::vector<RGBQUAD> Palette() const {
        // The buffer has room for the largest 8-bit palette and is then cut to the number of
        // entries reported. The result is a copy, so it can be held across a command and compared
        // afterwards.
        std::vector<RGBQUAD> p(256);
        p.resize(size_t(doc.m_pRaster->GetPaletteEntries(p.data())));
        return p;
    }
    CStatusRecorder status;
    ScopedVectorizeHost statusScope{&status};
};

// The tracer, failing its n-th trace.
class CFailingTracer : public CRasterTracer {
public:
    // Calls are forwarded to the real tracer, which is not owned. Outline and line traces share
    // one counter that is raised before the comparison, so counting starts at 1: with 3, two
    // traces go through and the third returns -7 without reaching the real tracer. A value of 0
    // lets them all through.
    CFailingTracer(CRasterTracer* real, int failing) : m_real(real), m_failing(failing) {}
    CMemFile* NewTraceFile() override { return m_real->NewTraceFile(); }
    int PrepareSettings(CVSettings* s, int dpi) override { return m_real->PrepareSettings(s, dpi); }
    int TraceOutlines(CMemFile* f, CVSettings* s, int l, int t, int r, int b, TRACEROWCONTEXT* rows, int h, int x,
                      int y, UINT id) override {
        return ++m_calls == m_failing ? -7 : m_real->TraceOutlines(f, s, l, t, r, b, rows, h, x, y, id);
    }
    int TraceLines(CMemFile* f, CVSettings* s, int l, int t, int r, int b, TRACEROWCONTEXT* rows, int h, int x,
                   int y) override {
        return ++m_calls == m_failing ? -7 : m_real->TraceLines(f, s, l, t, r, b, rows, h, x, y);
    }

private:
    CRasterTracer* m_real;
    int m_failing;
    int m_calls = 0;
};

TEST_F(VectoriseCommandTest, OverTwoHundredFiftySixColoursAskedAndCancelChangesNothing) {
    Raster(3);
    profile.answers = {IDCANCEL};
    bool dialogShown = false;
    // The driver merely notes that a dialog came up; after a cancelled question the start dialog
    // must not be reached.
    AfxPushModalDriver([&](CWnd*) {
        dialogShown = true;
        return false;
    });
    Command(32793);
    ASSERT_EQ(profile.boxes.size(), 1u);
    EXPECT_EQ(profile.boxes[0], "This file has more then 256 colors and has to be converted");
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 24);
    EXPECT_EQ(Records(), 0);
    EXPECT_TRUE(status.ids.empty() && status.texts.empty());
}

TEST_F(VectoriseCommandTest, TheThirdOfFourColourPassesFailingRestoresTheStateAndKeepsTheFirstTwo) {
    FourColours();
    doc.m_pVSettings->laysep = 1;
    Vdb()->m_nCurLayer = 0;
    const std::vector<RGBQUAD> palette = Palette();
    // The real tracer is fetched before the scope below installs the failing one in its place.
    // With layer separation on, the four colours are traced one after another, so failing the
    // third trace stops the third colour.
    CFailingTracer failing(GetRasterTracer(), 3);
    ScopedRasterTracer tracer(&failing);
    view->SetTool(3);
    // The click is queued before the command because the dialog runs modally inside it.
    DriveModal({[](CWnd* d) { ::Click(d, IDOK); }});
    Command(32793);
    ASSERT_FALSE(status.ids.empty());
    EXPECT_EQ(status.ids.back(), 17844u);  // "Operation cancelled by user"
    EXPECT_EQ(Palette().size(), palette.size());
    EXPECT_EQ(std::memcmp(Palette().data(), palette.data(), palette.size() * sizeof(RGBQUAD)), 0);
    EXPECT_EQ(doc.m_pVSettings->laysep, 1);
    EXPECT_EQ(Vdb()->m_nCurLayer, 0);
    // Two passes made their layers and entities; the third stopped the run.
    std::set<int> layers;
    for (CEntity* e : Entities()) layers.insert(e->GetLayer());
    EXPECT_EQ(layers.size(), 2u);
    // A stopped run keeps the tool that was set before it, whereas a successful one ends in tool
    // 1.
    EXPECT_EQ(ToolId(), 3);
}

TEST_F(VectoriseCommandTest, SuccessCountsTheNewEntitiesAndSwitchesToVectorEditing) {
    Raster(0);
    CRgn ink;
    ink.CreateRectRgn(40, 40, 200, 60);
    doc.m_pRaster->FillRegion(&ink, RGB(0, 0, 0));
    DriveModal({[](CWnd* d) { ::Click(d, IDOK); }});
    Command(32793);
    // The database was empty before the command, so the total is also the number of new entities
    // that the status text must report.
    const int n = static_cast<int>(Entities().size());
    ASSERT_GT(n, 0);
    const auto created = std::count(status.texts.begin(), status.texts.end(),
                                    "The tracing created " + std::to_string(n) + " new entities");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(ToolId(), 1);
}

// --- markup and OCR ----------------------------------------------------------------------

TEST_F(ViewCommandTest, MarkupAndOcr) {
    // The angle markup on a view 600 pixels wide: arms of 100 pixels.
    view->MoveWindow(0, 0, 600, 450, FALSE);
    Command(33203);
    auto* angle = dynamic_cast<CEntityAngle*>(Entities().back());
    ASSERT_NE(angle, nullptr);
    const CPoint v = Dev(angle->m_ptVertex), a = Dev(angle->m_ptArm1), b = Dev(angle->m_ptArm2);
    // The vertex sits in the middle of the window: 600 / 2 and 450 / 2.
    EXPECT_EQ(v, CPoint(300, 225));
    EXPECT_NEAR(std::hypot(a.x - v.x, a.y - v.y), 100, 1);
    EXPECT_NEAR(std::hypot(b.x - v.x, b.y - v.y), 100, 1);
    // Device y grows downwards, so a larger y is lower on the screen.
    EXPECT_GT(a.y, v.y);  // 22.5 degrees: below on the screen
    EXPECT_LT(b.y, v.y);
    EXPECT_EQ(ToolId(), 1);

    // The building height at page scale 100: arms of 400000 world units, no
    // scale dialog.
    *doc.GetPageScale() = 100;
    Command(33197);
    auto* height = dynamic_cast<CEntityBuildHeight*>(Entities().back());
    ASSERT_NE(height, nullptr);
    const CPoint roof = height->m_ptRoof, top = height->m_ptTop, base = height->m_ptBase;
    // Measured in world units rather than pixels: at 10000 units a millimetre the arms are 40 mm
    // long.
    EXPECT_NEAR(std::hypot(roof.x - top.x, roof.y - top.y), 400000, 1);
    EXPECT_NEAR(std::hypot(base.x - top.x, base.y - top.y), 400000, 1);
    EXPECT_EQ(base.x, top.x);  // 90 degrees
    EXPECT_GT(roof.x, top.x);  // 315 degrees
    EXPECT_EQ(dialogs.scaleDialogs, 0);
    // Below scale 2 the scale dialog comes first; cancelled, nothing is added.
    *doc.GetPageScale() = 1;
    const size_t before = Entities().size();
    Command(33197);
    EXPECT_EQ(dialogs.scaleDialogs, 1);
    EXPECT_EQ(Entities().size(), before);

    // OCR on a 1-bit raster opens the sheet at once.
    Raster(0);
    doc.m_nKind = 2;
    EXPECT_TRUE(State(32919).m_bEnabled);
    Command(32919);
    EXPECT_TRUE(profile.boxes.empty());
    EXPECT_EQ(dialogs.ocrSheets, 1);
    // On 8 bits it asks: Cancel leaves it, OK converts with one undo record.
    Raster(2);
    profile.answers = {IDCANCEL};
    Command(32919);
    ASSERT_EQ(profile.boxes.size(), 1u);
    EXPECT_EQ(profile.boxes[0], "It has to be a 1-bit raster, to use the OCR.\nShould it be converted ?");
    EXPECT_EQ(dialogs.ocrSheets, 1);
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 8);
    ClearUndoList(&doc);
    // The one scripted answer was used up by the first attempt, so this box gets the default IDOK
    // and the conversion goes ahead.
    Command(32919);
    EXPECT_EQ(dialogs.ocrSheets, 2);
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 1);
    EXPECT_EQ(Records(), 1);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 8);
}

TEST_F(ViewCommandTest, RasterizeEntitiesDrawsThemIntoTheRasterWithOneUndo) {
    Raster(0, 800, 600);
    doc.m_nKind = 2;
    // The raster covers 80 x 60 mm at ten pixels a millimetre; a line from
    // 10 to 30 mm across, 30 mm down.
    Line(10, 30, 30, 30);
    ClearUndoList(&doc);
    // At ten pixels a millimetre, 30 mm down is row 300, and 10 to 30 mm across are columns 100 to
    // 300.
    const int row = 300, from = 100, to = 300;
    dialogs.rasterize = FALSE;
    Command(33022);
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(200, row), RGB(255, 255, 255));
    dialogs.rasterize = TRUE;
    Command(33022);
    // Five rows are searched, so the line may sit up to two pixels off. More than 100 black pixels
    // over 201 columns are asked for, which tolerates gaps but not a missing line.
    int black = 0;
    for (int x = from; x <= to; ++x)
        for (int y = row - 2; y <= row + 2; ++y) black += doc.m_pRaster->GetPixelColor(x, y) == RGB(0, 0, 0);
    EXPECT_GT(black, (to - from) / 2);
    EXPECT_EQ(Selection(), nullptr) << "the temporary selection goes";
    EXPECT_EQ(Records(), 1);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(200, row), RGB(255, 255, 255));
}

TEST_F(ViewCommandTest, FillAndPaperSizeOfTheRasterSelection) {
    Raster(3);
    doc.m_nKind = 2;
    doc.m_pRasterSel = new CRgn;
    doc.m_pRasterSel->CreateRectRgn(10, 10, 30, 20);
    struct Case {
        const char* what;
        BOOL ok;
        COLORREF inside;
        int records;
    };
    // The cancelled case has to come first: both work on the same raster and undo list, and it
    // expects white pixels and no record.
    const Case cases[] = {{"cancelled", FALSE, RGB(255, 255, 255), 0}, {"filled", TRUE, RGB(255, 0, 0), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.fill = c.ok;
        Command(33016);
        EXPECT_EQ(doc.m_pRaster->GetPixelColor(15, 15), c.inside);
        // Column 35 lies right of the selection, which ends at 30, so the fill must not have
        // spread.
        EXPECT_EQ(doc.m_pRaster->GetPixelColor(35, 15), RGB(255, 255, 255));
        EXPECT_EQ(Records(), c.records);
    }
    UndoLast(&doc, FALSE);
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(15, 15), RGB(255, 255, 255));

    // A4 (210 mm across, 297 mm down) centred on the view: 2100 x 2970
    // pixels at 254 dpi; a cancelled choice keeps the old selection.
    dialogs.paper = CSize();
    Command(33029);
    CRect box;
    doc.m_pRasterSel->GetRgnBox(&box);
    EXPECT_EQ(box, CRect(10, 10, 30, 20));
    // The paper size is in world units: 210 mm times 10000 is 2100000, which at ten pixels a
    // millimetre gives 2100.
    dialogs.paper = CSize(2100000, 2970000);
    Command(33029);
    doc.m_pRasterSel->GetRgnBox(&box);
    // The box is far larger than the 400 x 300 raster, so the selection is not cut to the raster's
    // edges.
    EXPECT_EQ(box.Size(), CSize(2100, 2970));
    // (400, 300) is the middle of the 800 x 600 window; it goes through world coordinates to
    // raster pixels so that it can be compared with the region's box.
    const CPoint centre = view->m_pGraph->WorldToPixel(view->m_pGraph->DeviceToWorld(400, 300).x,
                                                       view->m_pGraph->DeviceToWorld(400, 300).y, FALSE);
    EXPECT_NEAR(box.CenterPoint().x, centre.x, 1);
    EXPECT_NEAR(box.CenterPoint().y, centre.y, 1);
}

}  // namespace

namespace {

// Records the DWG size dialogs the view and its tools ask the document host for.
struct CDwgSizeHostDouble : IDocumentHost {
    BOOL RunDwgSize(CQentXPDoc*, const CString& numerator, const CString& denominator) override {
        // Both parts are joined with a colon, so a request with two empty strings is recorded as
        // ":". Returning FALSE plays a cancelled dialog.
        asked.emplace_back(std::string(numerator.GetString()) + ":" + denominator.GetString());
        return FALSE;
    }
    std::vector<std::string> asked;
};

} // namespace

TEST_F(ViewCommandTest, TheDocumentScaleOfADwgModelIsTheDwgSizeDialog) {
    CDwgSizeHostDouble docHost;
    ScopedDocumentHost docScope{&docHost};
    struct Case {
        int kind, page;
        // The expected numbers are running totals, as neither counter is reset between cases. Kind
        // 3 on page 0 asks for the DWG size; the same kind on page 1, and kind 1, each add one
        // scale dialog instead.
        int dwgSize, scale; // dialogs after the command
    } cases[] = {{3, 0, 1, 0}, {3, 1, 1, 1}, {1, 0, 1, 2}};
    const int kind = doc.m_nKind;
    for (const Case& c : cases) {
        doc.m_nKind = c.kind;
        doc.m_nCurPage = c.page;
        Command(32969);
        EXPECT_EQ(static_cast<int>(docHost.asked.size()), c.dwgSize) << c.kind << " " << c.page;
        EXPECT_EQ(dialogs.scaleDialogs, c.scale) << c.kind << " " << c.page;
    }
    EXPECT_EQ(docHost.asked[0], ":");
    // The kind was changed without a matching drawing behind it, so the original is put back
    // before the teardown.
    doc.m_nKind = kind;
    doc.m_nCurPage = 0;
}
