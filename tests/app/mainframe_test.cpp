// The main frame's creation: the ribbon and status bar against the reference
// dump, the docking bars under "DisableFunctions" and "PaperPath", a bar that
// cannot be created, the backstage pages, the backstage's locked view, the
// images and GDI+ at destruction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/backstagepages.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "gdiplus.h"
#include "platform/gdi/dc.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/app/settings_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kImages = std::string(MORVALEN_BINARY_DIR) + "/res/ribbon";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A main frame that records the commands it gets, whether the backstage was
// open then, and can fail the creation of one docking bar. Its window is
// made without the ribbon, which the tests build themselves.
class CTestMainFrame : public CMainFrame {
public:
    int OnCreate(LPCREATESTRUCT lpcs) { return CBCGPMDIFrameWnd::OnCreate(lpcs); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        backstageOpen.push_back(m_wndRibbonBar.IsBackstageViewActive() != FALSE);
        return TRUE;
    }
    BOOL CreateDockingBar(CBCGPDockingControlBar& bar, UINT nCaptionID, LPCTSTR lpszCaption, const CRect& rect, UINT nID,
                          int nIcon) override {
        created.push_back(nID);
        if (nID == failingBar) return FALSE;
        return CMainFrame::CreateDockingBar(bar, nCaptionID, lpszCaption, rect, nID, nIcon);
    }
    std::vector<UINT> commands, created;
    std::vector<bool> backstageOpen;
    UINT failingBar = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestMainFrame, CMainFrame)
    ON_WM_CREATE()
END_MESSAGE_MAP()

class MainFrame : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        CSplashWnd::EnableSplashScreen(FALSE);
        AddImagesFromFolder(kImages.c_str());
        settings = std::make_unique<CDefault>();
        settings->m_nDisableFunctions = 0;
        settings->m_strPaperPath.Empty();
    }
    void TearDown() override {
        Destroy();
        settings.reset();
        CSplashWnd::EnableSplashScreen(TRUE);
        PrivateSettingsTest::TearDown();
    }
    // Destroys the frame (it deletes itself); as it is no longer the main
    // window, no quit message is left for the next test.
    void Destroy() {
        app_->m_pMainWnd = nullptr;
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        frame = nullptr;
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // A created frame window (deleted when destroyed), its ribbon not yet made.
    CTestMainFrame* NewFrame() {
        Destroy();
        frame = new CTestMainFrame;
        frame->m_pSettings = settings.get();
        frame->m_strProgramFolder = "/opt/morvalen/";
        EXPECT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 700)));
        app_->m_pMainWnd = frame;
        return frame;
    }
    CTestMainFrame* frame = nullptr;
    std::unique_ptr<CDefault> settings;
};

TEST_F(MainFrame, TheRibbonAndStatusBarAreThoseOfTheTables) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    EXPECT_EQ(frame->m_bFrameReady, 1);
    EXPECT_TRUE(frame->m_bRibbonMode);
    const std::string dump = std::string(DumpRibbon(frame->m_wndRibbonBar)) + std::string(DumpStatusBar(frame->m_wndRibbonStatusBar));
    const std::string reference = ReadFile(std::string(MORVALEN_TEST_DATA) + "/app/ribbon_dump.txt");
    EXPECT_EQ(dump, reference);
    // The context tab stays hidden until a selection shows it; its timer runs.
    ASSERT_NE(frame->m_pContextTab, nullptr);
    EXPECT_FALSE(frame->m_pContextTab->IsVisible());
    EXPECT_TRUE(::KillTimer(frame->m_hWnd, CMainFrame::kContextTimer));
    EXPECT_EQ(frame->m_pRibbonPageCombo, frame->m_wndRibbonStatusBar.FindByID(388));
    // The pieces around the ribbon.
    EXPECT_TRUE(frame->m_wndCaptionBar.m_hWnd);
    EXPECT_FALSE(frame->m_wndCaptionBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(frame->m_nUserToolbarFirst, 59432u);
    EXPECT_EQ(frame->m_nUserToolbarLast, 59441u);
    EXPECT_EQ(frame->m_nWindowsDialogCmd, 32949u);
    EXPECT_EQ(std::string(frame->m_strWindowsDialogText), "&Windows...");
    const auto& collection = CBCGPToolBar::ImageCollection();
    EXPECT_NE(std::find(collection.begin(), collection.end(), std::make_pair(359u, 376u)), collection.end());
    EXPECT_TRUE(frame->m_bAutoHideOnClick);
    EXPECT_EQ(frame->GetActiveFrame(), frame);
}

struct BarsCase {
    int disable;
    bool symbol, browser, paper;
};

TEST_F(MainFrame, DisableFunctionsSuppressesBarsAndCreationStillSucceeds) {
    for (const BarsCase& c : {BarsCase{0, true, true, true}, BarsCase{4, true, false, true}, BarsCase{8, false, true, true},
                              BarsCase{0x10, true, true, false}, BarsCase{0x1C, false, false, false}}) {
        settings->m_nDisableFunctions = c.disable;
        NewFrame();
        ASSERT_EQ(frame->CreateRibbonAndBars(), 0) << c.disable;
        EXPECT_EQ(frame->m_wndSymbolBar.m_hWnd != nullptr, c.symbol) << c.disable;
        EXPECT_EQ(frame->m_wndBrowserBar.m_hWnd != nullptr, c.browser) << c.disable;
        EXPECT_EQ(frame->m_wndPaperBar.m_hWnd != nullptr, c.paper) << c.disable;
        EXPECT_EQ(frame->m_bFrameReady, 1);
        if (c.symbol) {
            EXPECT_TRUE(frame->m_wndSymbolBar.IsAutoHideMode());
            EXPECT_EQ(std::string(frame->m_wndSymbolBar.GetCaption()), "Symbols");
            EXPECT_NE(frame->m_wndSymbolBar.m_hIcon, nullptr);
        }
        Destroy();
    }
}

TEST_F(MainFrame, ThePaperBarGetsThePaperPathOrTheFolderBesideTheProgram) {
    const fs::path program = fs::temp_directory_path() / ("mainframe_paper_" + std::to_string(::getpid()));
    fs::create_directories(program / "PaperViews");
    fs::create_directories(program / "papers");
    const std::string folder = program.string() + "/";
    auto make = [&] {
        NewFrame();
        frame->m_strProgramFolder = folder.c_str();
        ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    };
    make();
    EXPECT_EQ(std::string(frame->m_wndPaperBar.GetFolder()), folder + "PaperViews/");
    // The bar writes its folder back when it goes.
    Destroy();
    EXPECT_EQ(std::string(settings->m_strPaperPath), folder + "PaperViews/");
    settings->m_strPaperPath = (folder + "papers/").c_str();
    make();
    EXPECT_EQ(std::string(frame->m_wndPaperBar.GetFolder()), folder + "papers/");
    Destroy();
    // A folder that is gone: an empty bar, stored empty when the frame goes,
    // and the folder beside the program at the next start.
    settings->m_strPaperPath = (folder + "gone/").c_str();
    make();
    EXPECT_TRUE(frame->m_wndPaperBar.GetFolder().IsEmpty());
    EXPECT_EQ(frame->m_wndPaperBar.m_wndList.GetItemCount(), 0);
    Destroy();
    EXPECT_TRUE(settings->m_strPaperPath.IsEmpty());
    make();
    EXPECT_EQ(std::string(frame->m_wndPaperBar.GetFolder()), folder + "PaperViews/");
    Destroy();
    fs::remove_all(program);
}

TEST_F(MainFrame, ABarThatCannotBeCreatedFailsTheCreationAndNothingAfterItRuns) {
    struct Case {
        UINT failing;
        std::vector<UINT> tried;
    };
    for (const Case& c : {Case{CMainFrame::kSymbolBarId, {33117}}, Case{CMainFrame::kBrowserBarId, {33117, 33106}},
                          Case{CMainFrame::kPaperBarId, {33117, 33106, 33209}}}) {
        NewFrame();
        frame->failingBar = c.failing;
        EXPECT_EQ(frame->CreateRibbonAndBars(), -1);
        EXPECT_EQ(frame->created, c.tried);
        EXPECT_EQ(frame->m_wndCaptionBar.m_hWnd, nullptr);
        EXPECT_EQ(frame->m_bFrameReady, 0);
        EXPECT_TRUE(frame->m_bRibbonMode);
        // The symbol bar is docked only after the other two.
        EXPECT_FALSE(frame->m_wndSymbolBar.IsAutoHideMode());
        Destroy();
    }
}

// The rows of the picture table: id, size and picture.
struct PictureRow {
    UINT id;
    std::string size, picture;
};
std::vector<PictureRow> PictureTable() {
    std::ifstream in(std::string(MORVALEN_TEST_DATA) + "/../../res/pictures.txt");
    std::vector<PictureRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        PictureRow r{};
        if (fields >> r.id >> r.size >> r.picture) rows.push_back(r);
    }
    return rows;
}

// The pixels of a PNG with their transparency; empty when unreadable.
std::vector<DWORD> PicturePixels(const std::string& path, int* w, int* h) {
    std::vector<DWORD> px;
    if (!ReadPngPixels(path.c_str(), &px, w, h)) px.clear();
    return px;
}

// Every image the ribbon, the backstage, the bars and the menus load is a
// rendered picture of the table at its kind's size that shows something;
// within a panel no two commands share a picture unless the table makes them
// one command.
TEST_F(MainFrame, EveryLoadedImageIsARenderedPictureOfItsSizeAndThePanelsPicturesDiffer) {
    const std::vector<PictureRow> table = PictureTable();
    ASSERT_GT(table.size(), 100u);
    std::map<UINT, std::string> pictureOf;
    for (const PictureRow& r : table) EXPECT_TRUE(pictureOf.emplace(r.id, r.picture).second) << "listed twice: " << r.id;
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    auto sizeOf = [&](UINT id) {
        EXPECT_TRUE(pictureOf.count(id)) << id << " has no picture in the table";
        CString path;
        if (!AfxGetResources().GetImagePath(id, &path)) return CSize(0, 0);
        int w = 0, h = 0;
        const std::vector<DWORD> px = PicturePixels(path.GetString(), &w, &h);
        size_t shown = 0;
        for (DWORD p : px) shown += (p >> 24) > 16 && (p & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_GE(shown, px.size() / 100 + 1) << id << " is blank";
        return CSize(w, h);
    };
    int checked = 0;
    frame->m_wndRibbonBar.ForEachElement([&](CBCGPBaseRibbonElement* e) {
        if (UINT large = e->GetImageResource(TRUE)) {
            EXPECT_EQ(sizeOf(large), CSize(32, 32)) << large;
        }
        if (UINT small = e->GetImageResource(FALSE)) {
            EXPECT_EQ(sizeOf(small), CSize(16, 16)) << small;
        }
        ++checked;
    });
    EXPECT_GT(checked, 100);
    EXPECT_EQ(sizeOf(20021), CSize(32, 32));
    EXPECT_EQ(sizeOf(20022), CSize(16, 16));
    EXPECT_EQ(sizeOf(541), CSize(32, 16));
    EXPECT_EQ(sizeOf(376), CSize(48, 16));
    EXPECT_EQ(sizeOf(616), CSize(200, 200));
    EXPECT_EQ(sizeOf(20071), CSize(40, 30));
    for (UINT id : {20130u, 20084u, 20138u, 20105u, 20102u, 20134u}) EXPECT_EQ(sizeOf(id), CSize(32, 32)) << id;
    for (UINT id : {20099u, 20141u, 20142u, 20082u, 20153u}) EXPECT_NE(sizeOf(id), CSize(0, 0)) << id;
    EXPECT_EQ(sizeOf(155), CSize(120, 110));
    // The tool properties sheet's page icons and the exception error's picture.
    for (UINT id : {521u, 522u, 523u, 524u, 525u, 526u, 527u, 609u}) EXPECT_EQ(sizeOf(id), CSize(32, 32)) << id;
    // The layer sheet's three page icons.
    EXPECT_EQ(sizeOf(516), CSize(96, 32));
    // A command's large and small images show one picture.
    frame->m_wndRibbonBar.ForEachElement([&](CBCGPBaseRibbonElement* e) {
        const UINT large = e->GetImageResource(TRUE), small = e->GetImageResource(FALSE);
        if (large && small) {
            EXPECT_EQ(pictureOf[large], pictureOf[small]) << large << " and " << small;
        }
    });
    // Within each panel of each tab, the commands' pictures differ. The
    // elements that paint their own face over the image (the colour and
    // pattern buttons) and the panel icon do not count.
    int panels = 0;
    for (int c = 0; c < frame->m_wndRibbonBar.GetCategoryCount(); ++c) {
        CBCGPRibbonCategory* category = frame->m_wndRibbonBar.GetCategory(c);
        for (int p = 0; p < category->GetPanelCount(); ++p) {
            CBCGPRibbonPanel* panel = category->GetPanel(p);
            std::map<std::string, UINT> commandOf;
            for (int i = 0; i < panel->GetCount(); ++i) {
                CBCGPBaseRibbonElement* e = panel->GetElement(i);
                const UINT image = e->GetImageResource(FALSE) ? e->GetImageResource(FALSE) : e->GetImageResource(TRUE);
                if (!image || image == 20022) continue;
                const auto [at, added] = commandOf.emplace(pictureOf[image], e->GetID());
                EXPECT_TRUE(added || at->second == e->GetID())
                    << panel->GetName() << ": commands " << at->second << " and " << e->GetID() << " show " << pictureOf[image];
            }
            ++panels;
        }
    }
    EXPECT_GT(panels, 10);
    // Every picture file the build made is a row of the table.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kImages)) {
        if (entry.path().extension() != ".png") continue;
        ++files;
        EXPECT_TRUE(pictureOf.count(static_cast<UINT>(std::stoul(entry.path().stem().string())))) << entry.path();
    }
    EXPECT_EQ(files, static_cast<int>(table.size()));
}

TEST_F(MainFrame, DestroyingShutsGdiplusDownOnlyWhenDrawingStartedIt) {
    for (bool started : {false, true}) {
        NewFrame();
        ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
        if (started) {
            ASSERT_EQ(Gdiplus::GdiplusStartup(&g_nGdiplusToken, nullptr, nullptr), Gdiplus::Ok);
        }
        const UINT before = Gdiplus::GdiplusShutdownCount();
        Destroy();
        EXPECT_EQ(Gdiplus::GdiplusShutdownCount() - before, started ? 1u : 0u);
        EXPECT_EQ(g_nGdiplusToken, 0u);
    }
}

// The backstage and its pages ------------------------------------------------------

CBCGPBaseRibbonElement* EntryLabelled(CBCGPRibbonBackstageView* view, const char* label) {
    for (CBCGPBaseRibbonElement* e : view->GetEntries())
        if (std::string(e->GetText()) == label) return e;
    return nullptr;
}

TEST_F(MainFrame, PrintClosesTheBackstageBeforeItsCommandRuns) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    ASSERT_TRUE(frame->m_wndRibbonBar.OnKeyTip("f"));
    CBCGPRibbonBackstageView* view = frame->m_wndRibbonBar.GetBackstageView();
    ASSERT_NE(view, nullptr);
    // The first view is the recent documents.
    EXPECT_NE(dynamic_cast<CBackStagePageRecentFiles*>(view->GetPage()), nullptr);
    ASSERT_TRUE(view->OnAccessKey('r'));
    auto* page = dynamic_cast<CBackStagePagePrint*>(view->GetPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetDlgItem(1031));
    page->SendMessage(WM_COMMAND, MAKEWPARAM(57607, BN_CLICKED), reinterpret_cast<LPARAM>(page->GetDlgItem(57607)->m_hWnd));
    EXPECT_EQ(frame->commands, std::vector<UINT>{57607});
    EXPECT_EQ(frame->backstageOpen, std::vector<bool>{false});
    EXPECT_FALSE(frame->m_wndRibbonBar.IsBackstageViewActive());
}

// 33212 goes through the frame's own command routing (the test frame's
// OnCommand only records): it leaves an open backstage, does nothing to a
// closed one, and is enabled whatever the state.
TEST_F(MainFrame, CommandCloseBackStageLeavesTheBackstageAndIsAlwaysEnabled) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (open) {
            ASSERT_TRUE(frame->m_wndRibbonBar.ShowBackstageView());
        }
        CCmdUIState ui;
        ui.m_nID = 33212;
        ui.m_bEnabled = FALSE;
        EXPECT_TRUE(ui.DoUpdate(frame, TRUE));
        EXPECT_TRUE(ui.m_bEnabled);
        EXPECT_TRUE(frame->CMainFrame::OnCommand(MAKEWPARAM(33212, 0), 0));
        EXPECT_FALSE(frame->m_wndRibbonBar.IsBackstageViewActive());
    }
}

// The pixels of an icon.
std::vector<DWORD> IconPixels(HICON h) {
    CSize size;
    const std::vector<DWORD>* px = h ? AfxGetIconPixels(h, &size) : nullptr;
    return px ? *px : std::vector<DWORD>();
}

TEST_F(MainFrame, PageButtonsShowTheirRibbonImages) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    ASSERT_TRUE(frame->m_wndRibbonBar.ShowBackstageView());
    CBCGPRibbonBackstageView* view = frame->m_wndRibbonBar.GetBackstageView();
    auto pageIcon = [&](const char* entry, UINT button) {
        EXPECT_TRUE(view->SelectView(EntryLabelled(view, entry))) << entry;
        auto* page = dynamic_cast<CBackStagePage*>(view->GetPage());
        return page ? IconPixels(page->GetButtonIcon(button)) : std::vector<DWORD>();
    };
    const auto builtIn = pageIcon("Ac&quire", 33018), manufacturer = pageIcon("Ac&quire", 32792), source = pageIcon("Ac&quire", 32790);
    ASSERT_EQ(builtIn.size(), 32u * 32u);
    EXPECT_EQ(builtIn, manufacturer);
    EXPECT_NE(builtIn, source);
    // The three settings buttons share image 20138.
    EXPECT_EQ(pageIcon("&Publish PDF", 33103), source);
    EXPECT_EQ(pageIcon("P&rint", 57606), source);
    EXPECT_NE(pageIcon("&Publish PDF", 33079), source);
    frame->m_wndRibbonBar.CloseBackstageView();
}

// A view whose paints and lock state are seen while messages are pumped.
class CWatchedView : public CView {
public:
    void OnDraw(CDC*) override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER) {
            lockedWhilePumping.push_back(IsWindowUpdateLocked() != FALSE);
            AfxAdvanceTimerClock(30);
            return 0;
        }
        return CView::WindowProc(msg, wParam, lParam);
    }
    std::vector<bool> lockedWhilePumping;
};

// The timer clock moves only when the test moves it from then on, so this
// runs in a child process of its own and the other tests keep the real clock.
TEST_F(MainFrame, ClosingTheBackstagePumpsForAWhileAndUnlocksTheViewOnlyThen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            NewFrame();
            check(frame->CreateRibbonAndBars() == 0, "creation");
            auto* view = new CWatchedView;
            check(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), frame, AFX_IDW_PANE_FIRST), "view");
            frame->SetActiveView(view, FALSE);
            AfxAdvanceTimerClock(0);   // the clock moves only when the view moves it
            check(frame->m_wndRibbonBar.ShowBackstageView(), "open");
            check(view->IsWindowUpdateLocked(), "locked while open");
            check(frame->m_wndRibbonBar.GetLockedView() == view, "the locked view");
            for (int i = 0; i < 6; ++i) view->PostMessage(WM_USER);
            const ULONGLONG start = AfxGetTimerClock();
            frame->m_wndRibbonBar.CloseBackstageView();
            // Four messages (30 ms each) bring the clock past 100 ms; the rest wait.
            check(view->lockedWhilePumping == std::vector<bool>(4, true), "four messages pumped, the view locked meanwhile");
            check(AfxGetTimerClock() - start >= 100, "100 ms passed");
            check(!view->IsWindowUpdateLocked(), "unlocked after");
            check(frame->m_wndRibbonBar.GetLockedView() == nullptr, "no locked view after");
            AfxPumpAll();
            // Closed already: a second close neither pumps nor waits.
            const size_t seen = view->lockedWhilePumping.size();
            frame->m_wndRibbonBar.CloseBackstageView();
            check(view->lockedWhilePumping.size() == seen, "a second close pumps nothing");
            frame->SetActiveView(nullptr, FALSE);
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST_F(MainFrame, TheRecentDocumentsPageListsTheRecentFilesAndOpensTheChosenOne) {
    delete app_->m_pRecentFileList;
    app_->m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", 8);
    app_->m_pRecentFileList->Add("/tmp/a.qzj");
    app_->m_pRecentFileList->Add("/tmp/b.qzj");
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    ASSERT_TRUE(frame->m_wndRibbonBar.ShowBackstageView());
    auto* page = dynamic_cast<CBackStagePageRecentFiles*>(frame->m_wndRibbonBar.GetBackstageView()->GetPage());
    ASSERT_NE(page, nullptr);
    CListBox& list = page->m_wndRecentFiles;
    ASSERT_EQ(list.GetCount(), 2);
    CString first;
    list.GetText(0, first);
    EXPECT_EQ(std::string(first), std::string((*app_->m_pRecentFileList)[0]));
    // Without a choice nothing happens.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(238, LBN_DBLCLK), reinterpret_cast<LPARAM>(list.m_hWnd));
    EXPECT_TRUE(frame->commands.empty());
    list.SetCurSel(1);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(238, LBN_DBLCLK), reinterpret_cast<LPARAM>(list.m_hWnd));
    EXPECT_EQ(frame->commands, std::vector<UINT>{ID_FILE_MRU_FILE1 + 1});
    EXPECT_EQ(frame->backstageOpen, std::vector<bool>{false});
}

TEST_F(MainFrame, ThePagesHeadingsRulesAndDescriptionsGrowWithThePage) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    ASSERT_TRUE(frame->m_wndRibbonBar.ShowBackstageView());
    CBCGPRibbonBackstageView* view = frame->m_wndRibbonBar.GetBackstageView();
    struct Case {
        const char* entry;
        std::vector<int> wider;   // controls that widen by what the page gains
        std::vector<int> fixed;   // controls that keep their size
        int taller;               // a control that also gets the height, or 0
    };
    for (const Case& c : {Case{"P&rint", {1031, 1027, 1165, 1028, 1024, 1029, 1026, 1033, 1025}, {57607, 1160}, 0},
                          Case{"&Publish PDF", {1053, 1027, 1165, 1028, 1024, 1029, 1026}, {33079, 1161}, 0},
                          Case{"Recent document", {1031, 1027, 238}, {}, 238}}) {
        ASSERT_TRUE(view->SelectView(EntryLabelled(view, c.entry))) << c.entry;
        CDialog* page = view->GetPage();
        auto size = [&](int id) {
            CRect rc;
            page->GetDlgItem(id)->GetWindowRect(&rc);
            return rc.Size();
        };
        std::vector<CSize> before;
        for (int id : c.wider) before.push_back(size(id));
        std::vector<CSize> fixedBefore;
        for (int id : c.fixed) fixedBefore.push_back(size(id));
        CRect rc;
        page->GetWindowRect(&rc);
        page->SetWindowPos(nullptr, 0, 0, rc.Width() + 50, rc.Height() + 20, SWP_NOMOVE | SWP_NOZORDER);
        for (size_t i = 0; i < c.wider.size(); ++i) {
            EXPECT_EQ(size(c.wider[i]).cx, before[i].cx + 50) << c.entry << " " << c.wider[i];
            EXPECT_EQ(size(c.wider[i]).cy, before[i].cy + (c.wider[i] == c.taller ? 20 : 0)) << c.entry << " " << c.wider[i];
        }
        for (size_t i = 0; i < c.fixed.size(); ++i) EXPECT_EQ(size(c.fixed[i]), fixedBefore[i]) << c.entry << " " << c.fixed[i];
    }
    frame->m_wndRibbonBar.CloseBackstageView();
}

TEST_F(MainFrame, TheNamedWrappersAskTheirBarsAndTheTooltipPictures) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    // The page combo of the ribbon status bar: a window 388 inside it.
    CWnd combo, edit;
    ASSERT_TRUE(combo.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &frame->m_wndRibbonStatusBar, 388));
    ASSERT_TRUE(edit.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 30, 20), &combo, 1001));
    CWnd* got = nullptr;
    edit.SetFocus();
    EXPECT_TRUE(frame->IsPageComboFocused(&got));
    EXPECT_EQ(got, &edit);
    // The browser bar's toolbar has no window yet: its filter combo is never focused.
    EXPECT_FALSE(frame->IsFilterComboFocused());
    ::SetFocus(nullptr);
    EXPECT_FALSE(frame->IsPageComboFocused());
    edit.DestroyWindow();
    combo.DestroyWindow();
    struct Case {
        UINT id;
        CSize size;   // 0 x 0: none
    };
    for (const Case& c : {Case{33191, CSize(40, 30)}, Case{135, CSize(16, 16)}, Case{32817, CSize(32, 32)}, Case{57600, CSize(0, 0)}}) {
        CBCGPToolBarImages* images = frame->GetTooltipImage(c.id, FALSE);
        EXPECT_EQ(images ? images->m_size : CSize(0, 0), c.size) << c.id;
    }
    EXPECT_EQ(frame->GetTooltipImage(33191, FALSE), frame->GetTooltipImage(33191, FALSE));
    // Help without an opener: the message of string 61703.
    std::vector<std::string> boxes;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        boxes.push_back(text.GetString());
        return IDOK;
    });
    SetHelpOpener("/nonexistent/morvalen-no-opener");
    frame->HtmlHelp(0, 0);
    SetHelpOpener("xdg-open");
    AfxSetMessageBoxHook(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"The help file could not be opened."});
}

}  // namespace

namespace {

TEST(MainFrameImages, OnlyNumberedPngsAreAddedAndImagesAlreadyThereAreKept) {
    const fs::path dir = fs::temp_directory_path() / ("mainframe-images-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* name : {"47001.png", "47002.png", "a47003.png", "47004.txt", "1234567.png", "47005.PNG"})
        std::ofstream(dir / name) << "x";
    AfxGetResources().AddImage(47001, "/kept.png");
    EXPECT_EQ(AddImagesFromFolder(dir.string().c_str()), 1);
    CString path;
    ASSERT_TRUE(AfxGetResources().GetImagePath(47001, &path));
    EXPECT_EQ(std::string(path), "/kept.png");
    ASSERT_TRUE(AfxGetResources().GetImagePath(47002, &path));
    EXPECT_EQ(fs::path(path.GetString()).filename(), "47002.png");
    EXPECT_FALSE(AfxGetResources().GetImagePath(47003, &path));
    EXPECT_FALSE(AfxGetResources().GetImagePath(47004, &path));
    EXPECT_EQ(AddImagesFromFolder((dir / "missing").string().c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST_F(MainFrame, RibbonIconsRememberTheirCategoryUntilTheFrameGoes) {
    CBCGPRibbonBar bar;
    CBCGPRibbonCategory* tab = bar.AddCategory("Tab", 20022, 20021);
    CBCGPRibbonCategory* backstage = bar.AddBackstageCategory("File", 20022);
    const int smallBefore = tab->GetSmallImages().GetImageCount();
    {
        CRibbonIcon icon(20147, tab, FALSE);
        EXPECT_EQ(icon.m_nIndex, smallBefore);
        EXPECT_NE(icon.m_hIcon, nullptr);
    }
    {
        CRibbonIcon again(20025, static_cast<CBCGPRibbonCategory*>(nullptr), FALSE);   // the remembered tab
        EXPECT_EQ(again.m_nIndex, smallBefore + 1);
        EXPECT_EQ(tab->GetImageResource(again.m_nIndex, FALSE), 20025u);
    }
    {
        // From the ribbon in backstage mode: the backstage category's large list.
        CRibbonIcon fromBar(20146, &bar);
        EXPECT_GE(fromBar.m_nIndex, 0);
        EXPECT_EQ(backstage->GetImageResource(fromBar.m_nIndex, TRUE), 20146u);
    }
    CRibbonIcon::Forget();
    CRibbonIcon none(20147, static_cast<CBCGPRibbonCategory*>(nullptr), FALSE);
    EXPECT_EQ(none.m_nIndex, -1);
    EXPECT_EQ(none.m_hIcon, nullptr);
}

}  // namespace
