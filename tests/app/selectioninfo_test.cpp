// The objects tab on the main frame: the selection summary, the refresh of
// timer 4003 (what the tab's combos and gallery show, when the tab hides,
// shows and comes back to the front) and the tab's commands, each one undo
// step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "app/markupdefault.h"
#include "app/ribbonlist.h"
#include "output/dialogs/attribdefault.h"
#include "output/dialogs/linetypes.h"
#include "output/dialogs/measuredlg.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/app/programframe_fixture.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

// The colour of an object that takes its layer's. RGB() leaves the top byte zero, so no real
// colour can equal it.
constexpr COLORREF kFollows = static_cast<COLORREF>(-1);

// What the tab's commands may change on an object.
struct Look {
    int layer;
    COLORREF color;
    int fillMode;
    COLORREF fill;
    int width, linetype;
    BOOL transparent, frame;
    // Compares every member, so an attribute added to Look is checked by the undo test as soon as
    // LookOf fills it in.
    bool operator==(const Look&) const = default;
};
// The values go in by position: their order must match the members of Look, several of which are
// plain ints that would swap silently.
Look LookOf(CEntity* e) {
    return {e->GetLayer(),     e->GetColor(),    e->GetFillMode(),    e->GetFillColor(),
            e->GetLineWidth(), e->GetLinetype(), e->GetTransparent(), e->GetFrame()};
}
// Lets a failed comparison print both looks. The stream keeps its number base, so each colour
// switches to hex and the next number back to decimal.
std::ostream& operator<<(std::ostream& os, const Look& l) {
    return os << "{layer " << l.layer << ", colour " << std::hex << l.color << ", fill mode " << std::dec << l.fillMode
              << ", fill " << std::hex << l.fill << std::dec << ", width " << l.width << ", linetype " << l.linetype
              << ", transparent " << l.transparent << ", frame " << l.frame << "}";
}

// The members are public because the undo test's table holds lambdas that reach them through an
// ObjectsTabTest reference; protected members could not be used that way from a derived test
// class.
class ObjectsTabTest : public ProgramFrameTest {
public:
    void SetUp() override {
        ProgramFrameTest::SetUp();
        frame = new CMainFrame;
        frame->m_pSettings = settings.get();
        ASSERT_TRUE(frame->LoadFrame(128));
        app_->m_pMainWnd = frame;
    }
    void TearDown() override {
        // Hooks and waiting modal drivers go first, so that nothing left over from a failed test
        // answers a dialog while the documents and the frame are closed.
        AfxSetMessageBoxHook(nullptr);
        AfxClearModalDrivers();
        g_pActiveDoc = nullptr;
        // Starts again from the head each round, because closing a document takes it off the
        // template's list and a kept position could point at it. The loop ends when the list is
        // empty.
        for (POSITION p = tpl->GetFirstDocPosition(); p; p = tpl->GetFirstDocPosition()) {
            CDocument* d = tpl->GetNextDoc(p);
            d->SetModifiedFlag(FALSE);
            d->OnCloseDocument();
        }
        app_->m_pMainWnd = nullptr;
        // A test may already have destroyed the window, hence the check. The pump then handles
        // messages still queued before the base fixture is torn down.
        if (frame->m_hWnd) frame->DestroyWindow();
        AfxPumpAll();
        ProgramFrameTest::TearDown();
    }

    // A vector document in its own window, active.
    CQentXPDoc* Open(const char* title = "plan") {
        auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle(title);
        // The kind and the database are set before the frame and its view are made, so that the
        // first update already finds a vector document.
        doc->m_nKind = 1;
        if (!doc->m_pVdb) doc->m_pVdb = new CQZVdb;
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        tpl->InitialUpdateFrame(child, doc, TRUE);
        return doc;
    }
    // Activates the child window around the document's first view, which makes that document the
    // one the next tick looks at.
    static void Activate(CQentXPDoc* doc) {
        POSITION p = doc->GetFirstViewPosition();
        CView* view = doc->GetNextView(p);
        if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) child->MDIActivate();
    }
    // A rectangle added to the document and to its selection.
    static CEntity* AddSelected(CQentXPDoc* doc, int layer, COLORREF color, int fillMode = -2, int width = 0,
                                int linetype = 0, int x = 0) {
        // Rectangles are 100000 wide, so callers step x by 200000 to keep them apart. All get the
        // same green fill; a test that needs different fills changes m_crFill afterwards.
        auto* r = new CEntityRect(x, 0, x + 100000, 50000, fillMode, color, layer, RGB(0, 255, 0));
        r->m_nLineWidth = width;
        r->m_nLinetype = linetype;
        // FALSE adds to the selection and keeps the members already there, so repeated calls build
        // up a selection of several objects.
        doc->m_pVdb->Select(doc->m_pVdb->AddEntity(r, nullptr), FALSE);
        return r;
    }
    // A closed square polyline marked as an area, side in world units.
    static CEntity* AddArea(CQentXPDoc* doc, int x, int side) {
        // The four sides run end to end and the last returns to the start. With x 200000 and side
        // 200000 the square spans 200000 to 400000 across and 0 to 200000 up.
        auto* p = new CEntityPolyline(1, -2, 0, 0, 0, 0, 1);
        p->AddSegment(new CEntityLine(x, 0, x + side, 0, 0, 0, FALSE), 0, 0);
        p->AddSegment(new CEntityLine(x + side, 0, x + side, side, 0, 0, FALSE), 0, 0);
        p->AddSegment(new CEntityLine(x + side, side, x, side, 0, 0, FALSE), 0, 0);
        p->AddSegment(new CEntityLine(x, side, x, 0, 0, 0, FALSE), 0, 0);
        doc->m_pVdb->Select(doc->m_pVdb->AddEntity(p, nullptr), FALSE);
        return p;
    }
    // One tick of the timer, then the ribbon's elements take their commands' states.
    void Tick() {
        // The timer message is sent directly, so a test decides when a refresh happens and has no
        // need to wait for the real timer.
        frame->SendMessage(WM_TIMER, CMainFrame::kContextTimer, 0);
        frame->m_wndRibbonBar.OnUpdateCmdUI(frame, TRUE);
    }
    void Press() {
        // Only the application's PreTranslateMessage sees this press, which is where the tab's
        // counter is reached. The message is not dispatched here, so no view reacts and the
        // selection stays as it is.
        MSG m{frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, {}};
        app_->PreTranslateMessage(&m);
    }
    void Command(UINT id) {
        // Sent as a menu would send it, with no notification code and no control. The ribbon is
        // updated at once so that buttons show the state the command left behind.
        frame->SendMessage(WM_COMMAND, id, 0);
        frame->m_wndRibbonBar.OnUpdateCmdUI(frame, TRUE);
    }
    template <class E>
    E* Element(UINT id) {
        // Gives null when the ribbon has no such id or when the element is of another class, so
        // the id and E have to belong together.
        return dynamic_cast<E*>(frame->m_wndRibbonBar.FindByID(id));
    }
    CBCGPRibbonComboBox* Combo(UINT id) { return Element<CBCGPRibbonComboBox>(id); }
    static std::vector<std::string> Items(CBCGPRibbonComboBox* c) {
        std::vector<std::string> items;
        for (int i = 0; i < c->GetCount(); ++i) items.push_back(c->GetItem(i));
        return items;
    }
    static std::string Selected(CBCGPRibbonComboBox* c) {
        // Without a selected item GetItem can give null, from which a std::string must not be
        // built; that case becomes an empty text.
        return c->GetItem(c->GetCurSel()) ? c->GetItem(c->GetCurSel()) : "";
    }
    bool TabVisible() const { return frame->m_pContextTab->IsVisible() != FALSE; }
    bool TabActive() const { return frame->m_wndRibbonBar.GetActiveCategory() == frame->m_pContextTab; }
    // The first value tells whether the command is enabled, the second is its check mark: (true,
    // 0) is a button that can be pressed and is not pressed in.
    std::pair<bool, int> State(UINT id) { return CommandState(frame, id); }

    CMainFrame* frame = nullptr;
};

// The summary ----------------------------------------------------------------------------

TEST_F(ObjectsTabTest, TheSummaryAnswersElevenQuestionsOverTheMembers) {
    CQentXPDoc* doc = Open();
    CQZVdb& vdb = *doc->m_pVdb;
    const int walls = vdb.FindOrAddLayer("Walls", RGB(200, 0, 0), 1);
    const COLORREF ground = vdb.GetLayer(0)->GetColor();
    const COLORREF grey = DifferentColor();
    struct Member {
        int layer;
        COLORREF color;
        int fillMode, width, linetype;
    };
    struct Case {
        const char* what;
        std::vector<Member> members;
        // Expected results from here on. Where members disagree the layer is 0xFFFF, the colour is
        // the grey marker, and fill mode, width and line type are -1.
        WORD layer;
        COLORREF color;
        BYTE own, filled;
        int fillMode, width, linetype;
    };
    // A fill mode of -1 has two meanings, told apart by bFilled: the first case has it as a real
    // mode with bFilled 1, while the mixed modes 2 and -2 also give -1 but with bFilled 0.
    // Likewise a colour following layer 0 and one equal to that layer's agree on the colour, yet
    // bOwnColor is 0 because one member has none of its own.
    const Case cases[] = {
            {"one member", {{0, RGB(1, 2, 3), -1, 3, 2}}, 0, RGB(1, 2, 3), 1, 1, -1, 3, 2},
            {"two layers",
             {{0, RGB(1, 2, 3), -1, 3, 2}, {walls, RGB(1, 2, 3), -1, 3, 2}},
             0xFFFF,
             RGB(1, 2, 3),
             1,
             1,
             -1,
             3,
             2},
            {"a colour following its layer counts as the layer's",
             {{0, kFollows, -2, 0, 0}, {0, ground, -2, 0, 0}},
             0,
             ground,
             0,
             0,
             -2,
             0,
             0},
            {"different colours, fills, widths and line types",
             {{0, RGB(1, 2, 3), 2, 3, 1}, {0, RGB(9, 9, 9), -2, 5, 0}},
             0,
             grey,
             1,
             0,
             -1,
             -1,
             -1},
            {"not fillable", {{0, RGB(1, 2, 3), -3, 0, 0}}, 0, RGB(1, 2, 3), 1, 0, -3, 0, 0},
    };
    for (const Case& c : cases) {
        // Rectangles of earlier cases stay in the database. Only the selection is emptied, so the
        // summary must depend on the members and not on everything drawn.
        vdb.ClearSelection();
        int x = 0;
        for (const Member& m : c.members)
            AddSelected(doc, m.layer, m.color, m.fillMode, m.width, m.linetype, x += 200000);
        CSelectionInfo s;
        s.pDoc = doc; // Compute starts from the reset values
        s.Compute(vdb, *vdb.GetSelection(), grey);
        EXPECT_EQ(s.pDoc, nullptr) << c.what;
        EXPECT_EQ(s.nLayer, c.layer) << c.what;
        EXPECT_EQ(s.clrColor, c.color) << c.what;
        EXPECT_EQ(s.bOwnColor, c.own) << c.what;
        EXPECT_EQ(s.bFilled, c.filled) << c.what;
        EXPECT_EQ(s.nFillMode, c.fillMode) << c.what;
        EXPECT_EQ(s.nLineWidth, c.width) << c.what;
        EXPECT_EQ(s.nLineType, c.linetype) << c.what;
        EXPECT_EQ(s.bArea, 0) << c.what;
    }
}

TEST_F(ObjectsTabTest, TheSummaryStopsOnceEveryQuestionIsAnswered) {
    CQentXPDoc* doc = Open();
    CQZVdb& vdb = *doc->m_pVdb;
    const int walls = vdb.FindOrAddLayer("Walls", RGB(200, 0, 0), 1);
    // The first two differ in everything and the second follows its layer;
    // the area comes third: nothing is left to ask after it.
    CEntity* a = AddSelected(doc, 0, RGB(1, 2, 3), -1, 1, 1, 0);
    a->SetTransparent(TRUE);
    CEntity* b = AddSelected(doc, walls, kFollows, 2, 2, 2, 200000);
    b->SetFrame(FALSE);
    // AddSelected gave both members the same green; changing one makes the fill colours differ,
    // and the summary then shows the marker colour.
    b->m_crFill = RGB(5, 5, 5);
    AddArea(doc, 400000, 100000);
    for (int i = 0; i < 3; ++i) AddSelected(doc, 0, RGB(1, 2, 3), -1, 1, 1, 600000 + i * 200000);
    CSelectionInfo s;
    // Six members are selected, but the result is the number looked at: two that differ in
    // everything and the area as the third. A larger number would mean that the rectangles after
    // it were still read.
    EXPECT_EQ(s.Compute(vdb, *vdb.GetSelection(), DifferentColor()), 3);
    EXPECT_EQ(s.bArea, 1);
    EXPECT_EQ(s.bOwnColor, 0);
    EXPECT_FALSE(s.bTransparent);
    EXPECT_FALSE(s.bFrame);
    EXPECT_EQ(s.clrFillColor, DifferentColor());
}

// The refresh ----------------------------------------------------------------------------

TEST_F(ObjectsTabTest, MembersOnTwoLayersShowTheMarkerFirstAndSelected) {
    CQentXPDoc* doc = Open();
    const int walls = doc->m_pVdb->FindOrAddLayer("Walls", RGB(200, 0, 0), 1);
    AddSelected(doc, 0, RGB(1, 2, 3));
    AddSelected(doc, walls, RGB(1, 2, 3), -2, 0, 0, 200000);
    EXPECT_FALSE(TabVisible());
    Tick();
    EXPECT_TRUE(TabVisible());
    EXPECT_EQ(frame->m_bContextShown, 1);
    // pDoc tells which document the summary describes. While it matches the active document a tick
    // leaves the tab's controls alone; null makes the next tick compute and refill.
    EXPECT_EQ(frame->m_selection.pDoc, doc);
    CBCGPRibbonComboBox* layers = Combo(33134);
    // The marker, then the layers in the database's order.
    std::vector<std::string> names;
    POSITION pos = nullptr;
    CLayer* layer = nullptr;
    // TRUE starts the walk and FALSE continues it; it is over when layer comes back null.
    for (doc->m_pVdb->GetNextLayer(pos, layer, TRUE); layer; doc->m_pVdb->GetNextLayer(pos, layer, FALSE))
        names.push_back(layer->GetName().GetString());
    ASSERT_EQ(names.size(), 2u);
    std::vector<std::string> withMarker{"* Different *"};
    withMarker.insert(withMarker.end(), names.begin(), names.end());
    EXPECT_EQ(Items(layers), withMarker);
    EXPECT_EQ(layers->GetCurSel(), 0);

    // Choosing the marker changes nothing; choosing a layer removes it and
    // moves every member there.
    layers->OnUserSelect(0);
    EXPECT_EQ(layers->GetCount(), 3);
    EXPECT_EQ(frame->m_selection.pDoc, doc);
    // Looked up by name because the marker shifts every layer down by one: "Walls" is at a
    // different index once the marker is gone.
    layers->OnUserSelect(layers->FindItem("Walls"));
    EXPECT_EQ(Items(layers), names);
    EXPECT_EQ(frame->m_selection.pDoc, nullptr) << "the summary is rebuilt at the next tick";
    Tick();
    EXPECT_EQ(Selected(layers), "Walls");
    EXPECT_EQ(layers->GetCount(), 2);
}

TEST_F(ObjectsTabTest, TheContourWidthsListOnePixelAndFiftyWidthsWithTheMemberSelected) {
    CQentXPDoc* doc = Open();
    AddSelected(doc, 0, RGB(1, 2, 3), -2, 3);
    Tick();
    CBCGPRibbonComboBox* widths = Combo(33151);
    // One pixel plus fifty widths in tenths of a millimetre. Without the marker the index equals
    // the stored width: 3 is "0.3 mm" and 50 is "5.0 mm".
    ASSERT_EQ(widths->GetCount(), 51);
    EXPECT_EQ(Selected(widths), "0.3 mm");
    EXPECT_STREQ(widths->GetItem(0), "1 pixel");
    EXPECT_STREQ(widths->GetItem(50), "5.0 mm");

    // Two widths: the marker first, 52 items; the marker does nothing, "1
    // pixel" removes it and sets 0.
    CEntity* other = AddSelected(doc, 0, RGB(1, 2, 3), -2, 7, 0, 200000);
    // The document is the same as at the last tick, so without this reset the old summary would
    // stand and the second member would not be noticed.
    frame->m_selection.Reset();
    Tick();
    ASSERT_EQ(widths->GetCount(), 52);
    EXPECT_EQ(Selected(widths), "* Different *");
    widths->OnUserSelect(0);
    EXPECT_EQ(widths->GetCount(), 52);
    EXPECT_EQ(other->GetLineWidth(), 7);
    // With the marker at 0 everything moves down by one: item 1 is "1 pixel", which stores width
    // 0. Taken without allowing for the marker it would store 1.
    widths->OnUserSelect(1);
    EXPECT_EQ(widths->GetCount(), 51);
    EXPECT_EQ(other->GetLineWidth(), 0);
    // Unlike a change of layer, which drops the summary, a new width is written into it straight
    // away; no tick has run since the choice.
    EXPECT_EQ(frame->m_selection.nLineWidth, 0);
}

TEST_F(ObjectsTabTest, TheLinetypeGalleryListsTheDatabasesLinetypesAfterContinuous) {
    CQentXPDoc* doc = Open();
    CLinetype dashed;
    dashed.m_strName = "Dashed";
    dashed.m_aDashes.Add(20);
    dashed.m_aDashes.Add(10);
    doc->m_pVdb->m_aLinetypes.RemoveAll();
    // The database counts its line types from 0, while an object's line type 0 means continuous.
    // Entry 0 is therefore line type 1 on an object, as given to the rectangle below.
    doc->m_pVdb->SetLinetype(0, dashed);
    CEntity* a = AddSelected(doc, 0, RGB(1, 2, 3), -2, 0, 1);
    Tick();
    auto* gallery = Element<CRibbonListButton>(33204);
    ASSERT_EQ(gallery->GetTextCount(), 2);
    EXPECT_EQ(gallery->GetItemText(0), "Continuous");
    EXPECT_EQ(gallery->GetItemText(1), "Dashed");
    EXPECT_EQ(gallery->GetSelectedItem(), 1);

    CEntity* b = AddSelected(doc, 0, RGB(1, 2, 3), -2, 0, 0, 200000);
    frame->m_selection.Reset();
    Tick();
    ASSERT_EQ(gallery->GetTextCount(), 3);
    EXPECT_EQ(gallery->GetItemText(0), "* Different *");
    EXPECT_EQ(gallery->GetSelectedItem(), 0);
    gallery->OnUserSelect(0); // the marker: nothing
    EXPECT_EQ(a->GetLinetype(), 1);
    EXPECT_EQ(b->GetLinetype(), 0);
    // The marker and "Continuous" come first, so item 2 stands for line type 1. Without the marker
    // the same line type was item 1.
    gallery->OnUserSelect(2); // "Dashed"
    EXPECT_EQ(a->GetLinetype(), 1);
    EXPECT_EQ(b->GetLinetype(), 1);
}

TEST_F(ObjectsTabTest, TheTabHidesWithoutASelectionAndRemembersWhetherItWasInFront) {
    CQentXPDoc* doc = Open();
    AddSelected(doc, 0, RGB(1, 2, 3));
    Tick();
    ASSERT_TRUE(TabVisible());
    EXPECT_FALSE(TabActive()) << "a first selection shows the tab behind the active one";

    // Behind another tab: hidden with the counter at 0.
    doc->m_pVdb->ClearSelection();
    Tick();
    EXPECT_FALSE(TabVisible());
    EXPECT_EQ(frame->m_bContextShown, 0);
    EXPECT_EQ(frame->m_nContextCounter, 0);
    EXPECT_EQ(frame->m_selection.pDoc, nullptr);

    // In front: hidden with the counter at 2, and while it stays hidden
    // the ticks leave the counter alone.
    AddSelected(doc, 0, RGB(1, 2, 3));
    Tick();
    frame->m_wndRibbonBar.SetActiveCategory(frame->m_pContextTab);
    doc->m_pVdb->ClearSelection();
    Tick();
    EXPECT_FALSE(TabVisible());
    // The counter is what later decides whether the tab returns in front: 2 when it was in front
    // as the selection went, 0 when it was behind.
    EXPECT_EQ(frame->m_nContextCounter, 2);
    Tick();
    EXPECT_EQ(frame->m_nContextCounter, 2);

    // The document goes: hidden with the counter at 0.
    AddSelected(doc, 0, RGB(1, 2, 3));
    Tick();
    frame->m_wndRibbonBar.SetActiveCategory(frame->m_pContextTab);
    doc->OnCloseDocument();
    Tick();
    EXPECT_FALSE(TabVisible());
    // Although the tab was in front, a closed document leaves no claim to come back: the counter
    // is 0 and not 2, unlike a cleared selection.
    EXPECT_EQ(frame->m_nContextCounter, 0);
}

TEST_F(ObjectsTabTest, TheTabComesBackInFrontWhenTheSelectionReturnsWithinOneClick) {
    struct Case {
        int presses;
        bool inFront;
    };
    // Each press takes one from the counter, which starts at 2, and the tab returns in front only
    // while something is left: one press leaves 1, two leave 0, three leave -1. With a real mouse
    // the click that selects the object is itself one of these presses.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
        CQentXPDoc* doc = Open();
        AddSelected(doc, 0, RGB(1, 2, 3));
        Tick();
        frame->m_wndRibbonBar.SetActiveCategory(frame->m_pContextTab);
        doc->m_pVdb->ClearSelection();
        Tick();
        // The ribbon has chosen another category for the hidden tab. It is kept to check that a
        // late return of the selection does not move the user away from it.
        CBCGPRibbonCategory* front = frame->m_wndRibbonBar.GetActiveCategory();
        ASSERT_NE(front, frame->m_pContextTab);
        for (int i = 0; i < c.presses; ++i) Press();
        EXPECT_EQ(frame->m_nContextCounter, 2 - c.presses) << c.presses;
        AddSelected(doc, 0, RGB(1, 2, 3));
        Tick();
        EXPECT_TRUE(TabVisible()) << c.presses;
        EXPECT_EQ(TabActive(), c.inFront) << c.presses;
        if (!c.inFront) {
            EXPECT_EQ(frame->m_wndRibbonBar.GetActiveCategory(), front) << c.presses;
        }
        // Presses while the tab shows do not count.
        Press();
        EXPECT_EQ(frame->m_nContextCounter, 2 - c.presses) << c.presses;
        // Closing the document and ticking once hides the tab with the counter at 0, so the next
        // case does not inherit this one's count.
        doc->OnCloseDocument();
        Tick();
    }
}

TEST_F(ObjectsTabTest, AnotherDocumentsSelectionBringsTheTabToTheFrontAndRefillsIt) {
    CQentXPDoc* first = Open("first");
    AddSelected(first, 0, RGB(1, 2, 3), -2, 3);
    CQentXPDoc* second = Open("second");
    AddSelected(second, 0, RGB(1, 2, 3), -2, 8);
    // The document opened last is the active one, so the first has to be brought back before the
    // tick.
    Activate(first);
    Tick();
    ASSERT_TRUE(TabVisible());
    EXPECT_EQ(Selected(Combo(33151)), "0.3 mm");
    CBCGPRibbonCategory* start = frame->m_wndRibbonBar.GetActiveCategory();
    ASSERT_NE(start, frame->m_pContextTab);

    // The same document's summary stands: a tick changes nothing.
    Combo(33151)->SelectItem(10);
    Tick();
    EXPECT_EQ(Combo(33151)->GetCurSel(), 10);

    Activate(second);
    Tick();
    // No press or counter is involved here: a change to another document that has a selection
    // while the tab shows is enough to bring it to the front.
    EXPECT_TRUE(TabActive());
    EXPECT_EQ(frame->m_selection.pDoc, second);
    EXPECT_EQ(Selected(Combo(33151)), "0.8 mm");
}

// The commands -----------------------------------------------------------------------------

TEST_F(ObjectsTabTest, EveryChangeIsOneUndoStep) {
    struct Case {
        const char* what;
        // The fill colour case starts with filled members, because its button is off while nothing
        // is filled.
        int fillMode; // of both members
        // False for the colour case: the colour button is off until all members have a colour of
        // their own.
        bool follows; // the second member follows its layer's colour
        std::function<void(ObjectsTabTest&)> act;
    };
    // Item numbers depend on the marker. Both widths are 2, so there is none and item 5 is width
    // 5. The line types are 0 and 3, so the gallery starts with the marker and item 1 is
    // "Continuous", which changes the second member from 3 to 0.
    const Case cases[] = {
            {"layer", -2, true,
             [](ObjectsTabTest& t) { t.Combo(33134)->OnUserSelect(t.Combo(33134)->FindItem("Walls")); }},
            {"own colour", -2, true, [](ObjectsTabTest& t) { t.Command(33136); }},
            {"colour", -2, false,
             [](ObjectsTabTest& t) { t.Element<CBCGPRibbonColorButton>(33138)->OnUserColor(RGB(10, 20, 30)); }},
            {"fill", -2, true, [](ObjectsTabTest& t) { t.Command(33140); }},
            {"fill colour", -1, true,
             [](ObjectsTabTest& t) { t.Element<CBCGPRibbonColorButton>(33142)->OnUserColor(RGB(10, 20, 30)); }},
            {"pattern", -1, true, [](ObjectsTabTest& t) { t.Command(33165); }},
            {"transparent", -2, true, [](ObjectsTabTest& t) { t.Command(33147); }},
            {"contour", -2, true, [](ObjectsTabTest& t) { t.Command(33149); }},
            {"contour width", -2, true, [](ObjectsTabTest& t) { t.Combo(33151)->OnUserSelect(5); }},
            {"line type", -2, true, [](ObjectsTabTest& t) { t.Element<CRibbonListButton>(33204)->OnUserSelect(1); }},
    };
    for (const Case& c : cases) {
        CQentXPDoc* doc = Open();
        doc->m_pVdb->FindOrAddLayer("Walls", RGB(200, 0, 0), 1);
        CEntity* a = AddSelected(doc, 0, RGB(1, 2, 3), c.fillMode, 2, 0);
        // The two members differ in line type and mostly in colour, so an undo that gave both the
        // same values would be noticed.
        CEntity* b = AddSelected(doc, 0, c.follows ? kFollows : RGB(4, 5, 6), c.fillMode, 2, 3, 200000);
        const Look beforeA = LookOf(a), beforeB = LookOf(b);
        Tick();
        c.act(*this);
        // The members are found again by position: undo may replace them.
        POSITION pos = doc->m_pVdb->GetSelection()->GetHeadPosition();
        CEntity* nowA = doc->m_pVdb->GetEntityAt(doc->m_pVdb->GetSelection()->GetNext(pos));
        CEntity* nowB = doc->m_pVdb->GetEntityAt(doc->m_pVdb->GetSelection()->GetNext(pos));
        // One changed member is enough: own colour, for instance, has nothing to change on the
        // first, which already has a colour.
        EXPECT_TRUE(LookOf(nowA) != beforeA || LookOf(nowB) != beforeB) << c.what << ": nothing changed";
        EXPECT_NE(doc->m_pVdb->m_nModified, 0) << c.what;
        // A single call has to bring back both members; a command that recorded one step for each
        // would leave one of them changed.
        doc->UndoLast(TRUE);
        // Read from the database's own list, in the order the two were added, so the check does
        // not depend on what undo does to the selection.
        POSITION p = doc->m_pVdb->GetEntityList()->GetHeadPosition();
        CEntity* undoneA = static_cast<CEntity*>(doc->m_pVdb->GetEntityList()->GetNext(p));
        CEntity* undoneB = static_cast<CEntity*>(doc->m_pVdb->GetEntityList()->GetNext(p));
        EXPECT_EQ(LookOf(undoneA), beforeA) << c.what;
        EXPECT_EQ(LookOf(undoneB), beforeB) << c.what;
        doc->OnCloseDocument();
        Tick();
    }
}

TEST_F(ObjectsTabTest, OwnColourGivesMembersTheirLayersColourAndSkipsHiddenOnes) {
    CQentXPDoc* doc = Open();
    const int walls = doc->m_pVdb->FindOrAddLayer("Walls", RGB(200, 0, 0), 1);
    CEntity* a = AddSelected(doc, walls, kFollows);
    CEntity* b = AddSelected(doc, walls, kFollows, -2, 0, 0, 200000);
    CEntity* hidden = AddSelected(doc, 0, kFollows, -2, 0, 0, 400000);
    // Hidden but still selected: it counts in the summary's layer, while the command must leave
    // its colour alone.
    hidden->SetFlags(hidden->GetFlags() | ENT_HIDDEN_USER);
    Tick();
    EXPECT_EQ(State(33136), std::make_pair(true, 0));
    EXPECT_FALSE(State(33138).first) << "the colour waits for own colour";
    Command(33136);
    EXPECT_EQ(a->GetColor(), RGB(200, 0, 0));
    EXPECT_EQ(b->GetColor(), RGB(200, 0, 0));
    EXPECT_EQ(hidden->GetColor(), kFollows);
    EXPECT_EQ(frame->m_selection.clrColor, RGB(200, 0, 0));
    EXPECT_EQ(Element<CBCGPRibbonColorButton>(33138)->GetColor(), RGB(200, 0, 0));
    // No tick has run: the command itself updated the summary and the button. The hidden member
    // still follows its layer, yet own colour now shows as on.
    EXPECT_EQ(State(33136), std::make_pair(true, 1));
    EXPECT_TRUE(State(33138).first);

    // Off again: the visible members follow their layer; the button shows
    // the summary layer's colour, or grey for several layers.
    Command(33136);
    EXPECT_EQ(a->GetColor(), kFollows);
    EXPECT_EQ(b->GetColor(), kFollows);
    EXPECT_EQ(frame->m_selection.clrColor, DifferentColor()) << "the hidden member is on another layer";
}

TEST_F(ObjectsTabTest, TheCommandsStatesFollowTheSummary) {
    CQentXPDoc* doc = Open();
    // Nothing selected: "New Entities" is off.
    Tick();
    EXPECT_FALSE(State(33213).first);
    EXPECT_TRUE(State(33207).first) << "the line-type editor is always there";
    CEntity* line = new CEntityLine(0, 0, 1000, 0, RGB(1, 2, 3), 0, FALSE); // not fillable
    doc->m_pVdb->Select(doc->m_pVdb->AddEntity(line, nullptr), FALSE);
    Tick();
    // "New Entities" needs exactly one member to take its attributes from: off with none, on with
    // this line, off again with two.
    EXPECT_TRUE(State(33213).first);
    EXPECT_FALSE(State(33140).first) << "not fillable";
    EXPECT_FALSE(State(33149).first);
    EXPECT_FALSE(State(33153).first) << "no area";
    EXPECT_EQ(State(33147), std::make_pair(true, 0));
    EXPECT_TRUE(State(33151).first);
    EXPECT_TRUE(State(33204).first);
    AddSelected(doc, 0, RGB(1, 2, 3), -1, 0, 0, 200000);
    // A tick would keep the line's summary for the same document, so it is dropped to have the
    // added rectangle counted.
    frame->m_selection.Reset();
    Tick();
    EXPECT_FALSE(State(33213).first) << "two members";
    // A filled rectangle and a line: fill mode -3 and -1 differ (-1), not filled.
    EXPECT_EQ(State(33140), std::make_pair(true, 0));
    EXPECT_FALSE(State(33142).first);
    EXPECT_FALSE(State(33144).first);
    // Mixed fills count as not filled, so the command switches filling on, and the fill colour
    // becomes available without another tick.
    Command(33140);
    EXPECT_EQ(State(33140), std::make_pair(true, 1));
    EXPECT_TRUE(State(33142).first);
    // Contour off: the width and the line types wait.
    Command(33149);
    EXPECT_EQ(State(33149), std::make_pair(true, 0));
    EXPECT_FALSE(State(33151).first);
    EXPECT_FALSE(State(33204).first);
}

TEST_F(ObjectsTabTest, TheAreaDialogShowsTheSumsAtThePageScale) {
    CQentXPDoc* doc = Open();
    *doc->GetPageScale() = 2.0;
    AddArea(doc, 0, 100000);                             // 10 mm square
    AddArea(doc, 200000, 200000);                        // 20 mm square
    AddSelected(doc, 0, RGB(1, 2, 3), -2, 0, 0, 500000); // no area: not counted
    Tick();
    EXPECT_TRUE(State(33153).first);
    // The pointer is only compared with null later on. The figures are copied while the dialog is
    // open, because it is gone when Command returns.
    CDArea* shown = nullptr;
    double area = 0, perimeter = 0, width = 0, height = 0;
    int count = 0;
    AfxPushModalDriver([&](CWnd* modal) {
        shown = dynamic_cast<CDArea*>(modal);
        if (shown) {
            area = shown->m_dArea;
            perimeter = shown->m_dPerimeter;
            width = shown->m_dWidth;
            height = shown->m_dHeight;
            count = shown->m_nCount;
        }
        return false;
    });
    const Look before = LookOf(doc->m_pVdb->GetSelection()->GetEntity(nullptr));
    Command(33153);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(count, 2);
    // Areas grow with the square of the scale and lengths with the scale itself: 500 square
    // millimetres times 4 is 2000, and a perimeter of 120 times 2 is 240.
    EXPECT_DOUBLE_EQ(area, (100.0 + 400.0) * 4);
    EXPECT_DOUBLE_EQ(perimeter, (40.0 + 80.0) * 2);
    // The extent takes in every member, even the rectangle that adds nothing to the area: it ends
    // at 600000, which is 60 mm, doubled to 120. The height comes from the larger square, 20 mm
    // doubled to 40.
    EXPECT_NEAR(width, 60.0 * 2, 0.001); // 0 .. 600000 with the rectangle
    EXPECT_NEAR(height, 20.0 * 2, 0.001);
    EXPECT_EQ(LookOf(doc->m_pVdb->GetSelection()->GetEntity(nullptr)), before);
}

TEST_F(ObjectsTabTest, EditLineTypesOpensTheEditorOnTheActiveDocumentAndOkMarksItModified) {
    CQentXPDoc* doc = Open();
    const INT_PTR before = doc->m_pVdb->m_aLinetypes.GetSize();
    doc->SetModifiedFlag(FALSE);
    // Cancelled: nothing changes.
    CDLinetypes* shown = nullptr;
    AfxPushModalDriver([&](CWnd* modal) {
        shown = dynamic_cast<CDLinetypes*>(modal);
        // A line type is added inside the dialog before it is cancelled, so the unchanged count
        // shows that edits stay in the dialog until OK.
        if (shown) shown->SendMessage(WM_COMMAND, CDLinetypes::IDC_NEW);
        modal->SendMessage(WM_COMMAND, IDCANCEL);
        return false;
    });
    Command(33207);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(doc->m_pVdb->m_aLinetypes.GetSize(), before);
    EXPECT_FALSE(doc->IsModified());
    // OK with a new line type: it reaches the database, the document is modified.
    AfxPushModalDriver([&](CWnd* modal) {
        modal->SendMessage(WM_COMMAND, CDLinetypes::IDC_NEW);
        modal->SendMessage(WM_COMMAND, IDOK);
        return false;
    });
    Command(33207);
    ASSERT_EQ(doc->m_pVdb->m_aLinetypes.GetSize(), before + 1);
    // The new entry goes to the end: the old count is its index.
    EXPECT_EQ(doc->m_pVdb->GetLinetypeName(static_cast<int>(before)), "New");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(frame->m_selection.pDoc, nullptr) << "the summary was reset";
}

TEST_F(ObjectsTabTest, NewEntitiesStoresTheMembersAttributesAsDefaults) {
    struct Case {
        const char* what;
        BOOL forAll, reset;
        // Only storing for the one kind leaves a key for "Rect". Storing for all kinds removes it
        // as well, since it would otherwise hide the common value.
        bool kindKey;    // "Rect" has its own key afterwards
        int commonColor; // the common defaults' colour afterwards
    };
    const int stored = static_cast<int>(RGB(10, 20, 30));
    const Case cases[] = {
            {"for its kind", FALSE, FALSE, true, -1},
            {"reset its kind", FALSE, TRUE, false, -1},
            {"for all kinds", TRUE, FALSE, false, stored},
            {"reset all kinds", TRUE, TRUE, false, -1},
    };
    for (const Case& c : cases) {
        // A kind key stands before every case but the first.
        CMarkupDefault rect("Rect");
        rect.m_nColor = 5;
        // Compares the pointers, not the texts; this works because c refers to the table's own
        // element. The saved key gives the other cases something to replace or remove.
        if (c.what != cases[0].what) rect.Save();
        CQentXPDoc* doc = Open();
        CEntity* r = AddSelected(doc, 0, RGB(10, 20, 30), -1, 4, 0);
        Tick();
        AfxPushModalDriver([&](CWnd* modal) {
            // Other modal windows are left alone. In the right one the choices are made before OK,
            // which carries them out.
            if (!dynamic_cast<CDAttributeDefault*>(modal)) return false;
            if (c.forAll) AfxUserClick(modal->GetDlgItem(CDAttributeDefault::IDC_FOR_ALL));
            if (c.reset) AfxUserClick(modal->GetDlgItem(CDAttributeDefault::IDC_RESET));
            AfxUserClick(modal->GetDlgItem(IDOK));
            return false;
        });
        Command(33213);
        // Built afresh from the object after the command, so it shows what was stored and not the
        // values held in rect above.
        CMarkupDefault kind(r);
        EXPECT_EQ(kind.m_bHasOwnKey != FALSE, c.kindKey) << c.what;
        if (c.kindKey) {
            EXPECT_EQ(kind.m_nColor, stored) << c.what;
            EXPECT_EQ(kind.m_nFilled, -1) << c.what;
            EXPECT_EQ(kind.m_nLinewidth, 4) << c.what;
        }
        CMarkupDefault common("");
        EXPECT_EQ(common.m_nColor, c.commonColor) << c.what;
        CMarkupDefault("").DeleteKindKey("");
        doc->OnCloseDocument();
        Tick();
    }
}

} // namespace
