// The ribbon model's drawing hooks, image resources, named colour groups, key
// tips, the backstage view with its pages, the status bar's height, locked
// window updates and the text dumps.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "tests/platform/uikit/uikit_test_util.h"

namespace fs = std::filesystem;

namespace {

// A PNG of w x h (w / h images of h x h) filled with one colour per image.
std::string WritePng(const fs::path& dir, UINT id, int w, int h, const std::vector<COLORREF>& colors) {
    std::vector<DWORD> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = colors[static_cast<size_t>(x / h) % colors.size()];
            px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    CBitmap bmp;
    bmp.CreateBitmap(w, h, 1, 32, px.data());
    const std::string path = (dir / (std::to_string(id) + ".png")).string();
    WriteBitmapPng(reinterpret_cast<HBITMAP>(bmp.m_hObject), path.c_str());
    AfxGetResources().AddImage(id, path.c_str());
    return path;
}

COLORREF PixelOf(HBITMAP h, int x, int y, int w) {
    CBitmap b;
    b.Attach(reinterpret_cast<HGDIOBJ>(h));
    BITMAP bm{};
    b.GetBitmap(&bm);
    std::vector<DWORD> px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    b.GetBitmapBits(static_cast<DWORD>(px.size() * 4), px.data());
    const DWORD v = px[static_cast<size_t>(y) * w + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

class RibbonModel : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        dir = fs::temp_directory_path() / ("ribbonmodel-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        WritePng(dir, 9001, 32, 16, {RGB(255, 0, 0), RGB(0, 255, 0)});   // two small images
        WritePng(dir, 9002, 32, 32, {RGB(0, 0, 255)});                   // one large image
        WritePng(dir, 9003, 16, 16, {RGB(10, 20, 30)});
    }
    void TearDown() override {
        for (UINT id : {9001u, 9002u, 9003u}) AfxGetResources().AddImage(id, "");
        fs::remove_all(dir);
        FrameworkTest::TearDown();
    }
    fs::path dir;
};

TEST_F(RibbonModel, TooltipAndDescriptionComeFromTheCommandStringUnlessSet) {
    struct Case {
        const char* string;   // null: no string
        const char* tip;
        const char* description;
    };
    const Case cases[] = {
        {"Saves the work\nSave", "Save", "Saves the work"},
        {"Only a description", "", "Only a description"},
        {"\nTip only", "Tip only", ""},
        {nullptr, "", ""},
    };
    UINT id = 41000;
    for (const Case& c : cases) {
        ++id;
        if (c.string) AfxGetResources().AddString(id, c.string);
        CBCGPRibbonButton b(id, "x");
        EXPECT_EQ(std::string(b.GetToolTipText()), c.tip) << id;
        EXPECT_EQ(std::string(b.GetDescription()), c.description) << id;
        b.SetToolTipText("own");
        b.SetDescription("own text");
        EXPECT_EQ(std::string(b.GetToolTipText()), "own");
        EXPECT_EQ(std::string(b.GetDescription()), "own text");
    }
}

TEST_F(RibbonModel, CategoriesKeepTheResourceOfEveryImageAndElementsDrawIt) {
    CBCGPRibbonBar bar;
    CBCGPRibbonCategory* c = bar.AddCategory("Tab", 9001, 9002);
    // The strips of the constructor are not noted; appended ones are.
    EXPECT_EQ(c->AddImageResource(9001, FALSE), 2);
    EXPECT_EQ(c->AddImageResource(9002, TRUE), 1);
    EXPECT_EQ(c->GetImageResource(2, FALSE), 9001u);
    EXPECT_EQ(c->GetImageResource(3, FALSE), 9001u);
    EXPECT_EQ(c->GetImageResource(1, TRUE), 9002u);
    EXPECT_EQ(c->GetImageResource(9, TRUE), 0u);
    EXPECT_EQ(c->AddImageResource(4242, FALSE), -1);   // no such bitmap
    CBCGPRibbonPanel* p = c->AddPanel("Panel");
    auto* b = new CBCGPRibbonButton(1, "B", 3, 1);
    p->Add(b);
    EXPECT_EQ(b->GetImageResource(FALSE), 9001u);
    EXPECT_EQ(b->GetImageResource(TRUE), 9002u);
    // Image 3 is the second (green) image of 9001.
    HBITMAP small = b->RenderImage(FALSE);
    EXPECT_EQ(PixelOf(small, 8, 8, 16), RGB(0, 255, 0));
    HBITMAP large = b->RenderImage(TRUE);
    EXPECT_EQ(PixelOf(large, 20, 20, 32), RGB(0, 0, 255));
}

TEST_F(RibbonModel, ButtonsOfAGroupUseTheGroupsImages) {
    CBCGPRibbonButtonsGroup group;
    group.SetImageSize(CSize(16, 16));
    EXPECT_EQ(group.AddImageResource(9003), 0);
    EXPECT_EQ(group.AddImageResource(9001), 1);
    auto* b = new CBCGPRibbonButton(7, "", 2);
    group.AddButton(b);
    EXPECT_EQ(b->GetParentElement(), &group);
    EXPECT_EQ(b->GetImageResource(FALSE), 9001u);
    HBITMAP h = b->RenderImage(FALSE, RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(h, 3, 3, 16), RGB(0, 255, 0));
    CBCGPRibbonButton loose(8, "", 0);
    EXPECT_EQ(loose.GetImageList(FALSE), nullptr);
    EXPECT_EQ(loose.GetImageSize(FALSE), CSize(16, 16));
}

TEST_F(RibbonModel, ColourGroupsLayOutRowByRowOrColumnByColumn) {
    CBCGPRibbonColorButton button(5, "C", -1);
    button.SetColumns(3);
    button.AddColorsGroup("", {1, 2, 3, 4, 5});
    button.AddColorsGroup("Shades", {10, 11, 20, 21, 30, 31}, TRUE);
    using Rows = std::vector<std::vector<COLORREF>>;
    EXPECT_EQ(button.GetColorRows(0), (Rows{{1, 2, 3}, {4, 5}}));
    EXPECT_EQ(button.GetColorRows(1), (Rows{{10, 20, 30}, {11, 21, 31}}));
    EXPECT_TRUE(button.GetColorRows(2).empty());
    CBCGPRibbonColorButton::SetColorName(0x774C61, "Purple, Darker 25%");
    EXPECT_EQ(std::string(CBCGPRibbonColorButton::GetColorName(0x774C61)), "Purple, Darker 25%");
    EXPECT_EQ(std::string(CBCGPRibbonColorButton::GetColorName(0x123456)), "");
}

// A frame that counts the commands it gets.
class CCountFrame : public CFrameWnd {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        backstageOpenAtCommand.push_back(ribbon && ribbon->IsBackstageViewActive());
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    std::vector<UINT> commands;
    std::vector<bool> backstageOpenAtCommand;
    CBCGPRibbonBar* ribbon = nullptr;
};

// A page made by run-time class; counts its creations.
class CTestPage : public CDialog {
    DECLARE_DYNCREATE(CTestPage)
public:
    BOOL OnInitDialog() override {
        ++s_nCreated;
        return CDialog::OnInitDialog();
    }
    static int s_nCreated;
};
int CTestPage::s_nCreated = 0;
IMPLEMENT_DYNCREATE(CTestPage, CDialog)

class NotADialog : public CObject {
    DECLARE_DYNCREATE(NotADialog)
};
IMPLEMENT_DYNCREATE(NotADialog, CObject)

class Backstage : public RibbonModel {
protected:
    void SetUp() override {
        RibbonModel::SetUp();
        AFX_DLGTEMPLATE t;
        t.id = 4711;
        t.size = CSize(100, 60);
        t.style = WS_CHILD | WS_VISIBLE;
        AfxGetResources().AddDialog(t);
        ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400)));
        ASSERT_TRUE(bar.Create(frame));
        frame->ribbon = &bar;
        main.SetText("File");
        main.SetKeys("f");
        bar.SetApplicationButton(&main, CSize(45, 45));
        CBCGPRibbonCategory* bs = bar.AddBackstageCategory("File", 0);
        auto* panel = dynamic_cast<CBCGPRibbonBackstageViewPanel*>(bs->AddPanel("", nullptr, RUNTIME_CLASS(CBCGPRibbonBackstageViewPanel)));
        ASSERT_NE(panel, nullptr);
        panel->AddCommand(57600, "&New");
        recent = panel->AddView(0, "Re&cent", 4711, RUNTIME_CLASS(CTestPage));
        broken = panel->AddView(0, "&Broken", 4711, RUNTIME_CLASS(NotADialog));
        panel->AddCommand(57665, "E&xit");
        auto* help = new CBCGPRibbonButton(33191, "Help");
        help->SetMenu(HMENU(nullptr));
        bar.AddToTabs(help);
        help->SetKeys("h");
        CTestPage::s_nCreated = 0;
    }
    void TearDown() override {
        bar.CloseBackstageView();
        frame->DestroyWindow();
        RibbonModel::TearDown();
    }
    CCountFrame* frame = new CCountFrame;   // deletes itself when destroyed
    CBCGPRibbonBar bar;
    CBCGPRibbonMainButton main;
    CBCGPBaseRibbonElement* recent = nullptr;
    CBCGPBaseRibbonElement* broken = nullptr;
};

TEST_F(Backstage, OpensWithTheFirstViewsPageMadeByRunTimeClass) {
    ASSERT_TRUE(bar.OnKeyTip("F"));
    ASSERT_TRUE(bar.IsBackstageViewActive());
    CBCGPRibbonBackstageView* view = bar.GetBackstageView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetSelectedEntry(), recent);
    ASSERT_NE(dynamic_cast<CTestPage*>(view->GetPage()), nullptr);
    EXPECT_EQ(view->GetPage()->GetParent(), view);
    EXPECT_EQ(CTestPage::s_nCreated, 1);
    // A class that is not a dialog makes no page; the old one stays gone.
    EXPECT_FALSE(view->SelectView(broken));
    EXPECT_EQ(view->GetPage(), nullptr);
    EXPECT_TRUE(view->OnAccessKey('C'));
    EXPECT_EQ(CTestPage::s_nCreated, 2);
    EXPECT_FALSE(view->OnAccessKey('q'));
    // A WM_CLOSE to the view (what a page's button sends) closes the backstage.
    HWND hView = view->m_hWnd;
    view->SendMessage(WM_CLOSE);
    EXPECT_FALSE(bar.IsBackstageViewActive());
    EXPECT_FALSE(::IsWindow(hView));
    EXPECT_EQ(bar.GetBackstageView(), nullptr);
}

TEST_F(Backstage, ACommandEntryClosesTheBackstageBeforeItRuns) {
    ASSERT_TRUE(bar.ShowBackstageView());
    EXPECT_TRUE(bar.GetBackstageView()->OnAccessKey('x'));
    EXPECT_EQ(frame->commands, std::vector<UINT>{57665});
    EXPECT_EQ(frame->backstageOpenAtCommand, std::vector<bool>{false});
}

TEST_F(Backstage, KeyTipsOfTheMainButtonAndTheTabRow) {
    std::vector<CBCGPBaseRibbonElement*> tips = bar.GetKeyTipElements();
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], &main);
    EXPECT_EQ(bar.FindByKeys("h"), tips[1]);
    EXPECT_EQ(bar.FindByKeys("z"), nullptr);
    EXPECT_FALSE(bar.OnKeyTip("z"));
    EXPECT_FALSE(bar.OnKeyTip(""));
    // "h" has no menu here (a null menu handle): it is clicked.
    EXPECT_TRUE(bar.OnKeyTip("h"));
    EXPECT_EQ(frame->commands, std::vector<UINT>{33191});
    EXPECT_EQ(bar.GetDroppedDown(), nullptr);
    // With a drop-down menu the key drops it down and runs nothing.
    AfxGetResources().AddMenu(4607, {AFX_MENUITEM{0, "&Help", {AFX_MENUITEM{57667, "&Help Topics...", {}}}}});
    CBCGPBaseRibbonElement* help = tips[1];
    help->SetMenu(4607, FALSE, TRUE);
    EXPECT_EQ(help->GetMenuResID(), 4607u);
    EXPECT_TRUE(bar.OnKeyTip("H"));
    EXPECT_EQ(bar.GetDroppedDown(), help);
    EXPECT_EQ(frame->commands.size(), 1u);
    // Opening the backstage closes a drop-down.
    EXPECT_TRUE(bar.OnKeyTip("f"));
    EXPECT_EQ(bar.GetDroppedDown(), nullptr);
}

TEST(BackstageAccessKey, TheLetterAfterTheSingleAmpersand) {
    struct Case {
        const char* label;
        TCHAR key;
    };
    for (const Case& c : {Case{"&New", 'n'}, Case{"Save &As...", 'a'}, Case{"Ac&quire", 'q'}, Case{"Fish && &Chips", 'c'},
                          Case{"None", 0}, Case{"Trailing&", 0}, Case{"", 0}})
        EXPECT_EQ(CBCGPRibbonBackstageView::AccessKey(c.label), c.key) << c.label;
    EXPECT_EQ(CBCGPRibbonBackstageView::AccessKey(nullptr), 0);
}

class CTallerStatusBar : public CBCGPRibbonStatusBar {
public:
    CSize CalcSize() const override {
        CSize s = CBCGPRibbonStatusBar::CalcSize();
        s.cy += 3;
        return s;
    }
};

TEST_F(RibbonModel, TheStatusBarWindowTakesTheCalculatedHeight) {
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    CBCGPRibbonStatusBar plain;
    CTallerStatusBar taller;
    ASSERT_TRUE(plain.Create(frame));
    ASSERT_TRUE(taller.Create(frame, WS_CHILD | WS_VISIBLE, 59394));
    CRect a, b;
    plain.GetWindowRect(&a);
    taller.GetWindowRect(&b);
    EXPECT_EQ(a.Height(), CBCGPRibbonStatusBar::kHeight);
    EXPECT_EQ(b.Height(), a.Height() + 3);
    frame->DestroyWindow();
}

// The frame's message (the prompt of the command under the pointer) shows in
// the first pane of its status bar: by id the string's first line, the idle
// message without a string of its own.
TEST_F(RibbonModel, TheFramesMessageShowsInTheStatusBarsFirstPane) {
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    CBCGPRibbonStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    auto* info = new CBCGPRibbonStatusBarPane(33184, "", TRUE);
    auto* coords = new CBCGPRibbonStatusBarPane(32819, "12,0;4,0 mm", TRUE);
    bar.AddElement(info, "Information");
    bar.AddExtendedElement(coords, "Coordinates");
    AfxGetResources().AddString(41100, "Saves the work\nSave");
    AfxGetResources().AddString(41101, "\nTip only");
    struct Case {
        UINT id;              // 0: the text itself
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {41100, "", "Saves the work"},
        {41101, "", ""},
        {0, "Pick the first point", "Pick the first point"},
        {AFX_IDS_IDLEMESSAGE, "", "For help, press F1"},
    };
    for (const Case& c : cases) {
        const int redraws = info->m_nRedrawCount;
        if (c.id) frame->SetMessageText(c.id);
        else frame->SetMessageText(c.text);
        EXPECT_STREQ(info->GetText(), c.shown) << c.id;
        EXPECT_STREQ(frame->GetMessageText(), c.shown) << c.id;
        EXPECT_EQ(info->m_nRedrawCount, redraws + 1) << "the pane is drawn again";
    }
    // The same text again draws nothing; the other panes keep theirs.
    const int redraws = info->m_nRedrawCount;
    frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(info->m_nRedrawCount, redraws);
    EXPECT_STREQ(coords->GetText(), "12,0;4,0 mm");
    frame->DestroyWindow();
}

// The rectangles the display gives the elements decide the hit test: the tab
// row and the application button always, the panels of the active category
// when asked, disabled elements too (their tips show); hidden ones never.
TEST_F(RibbonModel, TheHitTestFindsTheElementWhoseRectangleHoldsThePoint) {
    CBCGPRibbonBar bar;
    CBCGPRibbonCategory* start = bar.AddCategory("Start", 0, 0);
    CBCGPRibbonCategory* tools = bar.AddCategory("Tools", 0, 0);
    auto* zoom = new CBCGPRibbonButton(32778, "Zoom Window");
    auto* undo = new CBCGPRibbonButton(57643, "Undo");
    auto* measure = new CBCGPRibbonButton(33153, "Area");
    start->AddPanel("View")->Add(zoom);
    start->AddPanel("Edit")->Add(undo);
    tools->AddPanel("Area")->Add(measure);
    auto* help = new CBCGPRibbonButton(33191, "Help");
    bar.AddToTabs(help);
    bar.SetActiveCategory(start);
    zoom->m_rect = CRect(150, 50, 200, 115);
    undo->m_rect = CRect(4, 50, 44, 115);
    undo->m_bIsDisabled = TRUE;
    measure->m_rect = CRect(150, 50, 200, 115);   // laid out while its tab showed
    help->m_rect = CRect(900, 2, 940, 24);
    struct Case {
        CPoint at;
        BOOL panels;
        CBCGPBaseRibbonElement* hit;
    };
    const Case cases[] = {
        {CPoint(160, 60), TRUE, zoom},     {CPoint(199, 114), TRUE, zoom},   {CPoint(200, 60), TRUE, nullptr},
        {CPoint(10, 60), TRUE, undo},      {CPoint(160, 60), FALSE, nullptr}, {CPoint(910, 10), FALSE, help},
        {CPoint(100, 30), TRUE, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar.HitTest(c.at, c.panels), c.hit) << c.at.x << "," << c.at.y << (c.panels ? " with panels" : "");
    // The other tab's button at the same place counts once its tab is active.
    bar.SetActiveCategory(tools);
    EXPECT_EQ(bar.HitTest(CPoint(160, 60), TRUE), measure);
    help->SetVisible(FALSE);
    EXPECT_EQ(bar.HitTest(CPoint(910, 10), TRUE), nullptr);
}

// A window counting its paints.
class CPaintCounter : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_PAINT) {
            ++paints;
            ValidateRect(nullptr);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    int paints = 0;
};

TEST_F(RibbonModel, ALockedWindowAndItsChildrenPaintOnlyAfterUnlocking) {
    CPaintCounter top, child, other;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    AfxPumpAll();
    top.paints = child.paints = other.paints = 0;
    ASSERT_TRUE(top.LockWindowUpdate());
    EXPECT_FALSE(other.LockWindowUpdate());   // one window at a time
    EXPECT_TRUE(child.IsWindowUpdateLocked());
    EXPECT_FALSE(other.IsWindowUpdateLocked());
    top.Invalidate();
    child.Invalidate();
    other.Invalidate();
    child.UpdateWindow();
    AfxPumpAll();
    EXPECT_EQ(top.paints + child.paints, 0);
    EXPECT_EQ(other.paints, 1);
    top.UnlockWindowUpdate();
    AfxPumpAll();
    EXPECT_EQ(top.paints, 1);
    EXPECT_EQ(child.paints, 1);
    EXPECT_FALSE(child.IsWindowUpdateLocked());
    child.DestroyWindow();
    top.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(RibbonModel, TheDumpListsTheBarInOrder) {
    AfxGetResources().AddString(41100, "Does it\nDo");
    CBCGPRibbonBar bar;
    CBCGPRibbonMainButton main;
    main.SetText("File");
    main.SetKeys("f");
    bar.SetApplicationButton(&main, CSize(45, 45));
    bar.SetQuickAccessCommands({41100, 7});
    CBCGPRibbonCategory* c = bar.AddCategory("&Tab", 9001, 9002);
    CBCGPRibbonPanel* p = c->AddPanel("Panel");
    const int large = c->AddImageResource(9002, TRUE), small = c->AddImageResource(9003, FALSE);
    p->Add(new CBCGPRibbonButton(41100, "Do", small, large));
    p->AddSeparator();
    auto* combo = new CBCGPRibbonComboBox(12, FALSE, 80);
    combo->SetToolTipText("Pick");
    p->Add(combo);
    CBCGPRibbonCategory* ctx = bar.AddContextCategory("Ctx", "Props", 99, 0, 9001, 9002);
    ctx->AddPanel("P2");
    EXPECT_EQ(std::string(DumpRibbon(bar)),
              "main-button \"File\" size 45x45 keys \"f\"\n"
              "quick-access 41100 7\n"
              "category \"&Tab\"\n"
              "  panel \"Panel\"\n"
              "    CBCGPRibbonButton 41100 \"Do\" tip \"Do\" large 9002 small 9003\n"
              "    CBCGPRibbonSeparator\n"
              "    CBCGPRibbonComboBox 12 \"\" tip \"Pick\" width 80\n"
              "category \"Ctx\" context 99 \"Props\" hidden\n"
              "  panel \"P2\"\n");
}

}  // namespace

namespace {

// The buttons and the combo box of a status bar's group are made before the
// group joins the bar; what changes in them is a change of the bar, so that
// the screen shows the new items, selection and enabled state at once.
TEST_F(RibbonModel, ChangesInsideAStatusBarsGroupAreChangesOfTheBar) {
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    CBCGPRibbonStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    auto* group = new CBCGPRibbonButtonsGroup;
    auto* combo = new CBCGPRibbonComboBox(388, TRUE, 30);
    auto* next = new CBCGPRibbonButton(32955, "");
    group->AddButton(combo);
    group->AddButton(next);
    bar.AddExtendedElement(group, "Pages");
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"an item added", [&] { combo->AddItem("1"), combo->AddItem("2"); }},
        {"an item selected", [&] { combo->SelectItem(1); }},
        {"the edit text set", [&] { combo->SetEditText("7"); }},
        {"the items removed", [&] { combo->RemoveAllItems(); }},
        // No handler: the update disables the button.
        {"the button disabled by its update", [&] { bar.OnUpdateCmdUI(frame, TRUE); }},
    };
    for (const Step& s : steps) {
        const DWORD before = bar.m_dwVersion;
        s.change();
        EXPECT_GT(bar.m_dwVersion, before) << s.what;
    }
    EXPECT_TRUE(next->IsDisabled());
    bar.DestroyWindow();
    frame->DestroyWindow();
}

}  // namespace
