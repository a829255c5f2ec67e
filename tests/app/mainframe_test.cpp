// The main frame's creation: the ribbon and status bar against the reference
// dump, the docking bars under "DisableFunctions" and "PaperPath", a bar that
// cannot be created, the backstage pages, the backstage's locked view, the
// images and GDI+ at destruction.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/backstagepages.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "gdiplus.h"
#include "platform/gdi/dc.h"
#include "tests/app/settings_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kImages = std::string(MORVALEN_TEST_DATA) + "/../../res/ribbon";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A main frame that records the commands it gets, whether the backstage was
// open then, and can fail the creation of one docking bar.
class CTestMainFrame : public CMainFrame {
public:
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
};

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
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    EXPECT_EQ(std::string(frame->m_wndPaperBar.GetFolder()), "/opt/morvalen/PaperViews/");
    settings->m_strPaperPath = "/srv/papers/";
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    EXPECT_EQ(std::string(frame->m_wndPaperBar.GetFolder()), "/srv/papers/");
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

// Every image the ribbon names is a PNG of its kind's size; all images differ
// and none is of one colour.
TEST_F(MainFrame, TheImagesHaveTheirSizesAndAreDistinctAndNotBlank) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    auto sizeOf = [](UINT id) {
        CString path;
        if (!AfxGetResources().GetImagePath(id, &path)) return CSize(0, 0);
        CBitmap b;
        b.Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path)));
        BITMAP bm{};
        b.GetBitmap(&bm);
        return CSize(bm.bmWidth, bm.bmHeight);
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
    EXPECT_EQ(sizeOf(20071), CSize(40, 30));
    for (UINT id : {20130u, 20084u, 20138u, 20105u, 20102u, 20134u}) EXPECT_EQ(sizeOf(id), CSize(32, 32)) << id;
    std::set<std::string> contents;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kImages)) {
        if (entry.path().extension() != ".png") continue;
        ++files;
        CBitmap b;
        ASSERT_TRUE(b.Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(entry.path().string().c_str())))) << entry.path();
        BITMAP bm{};
        b.GetBitmap(&bm);
        std::string px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4, '\0');
        b.GetBitmapBits(static_cast<DWORD>(px.size()), px.data());
        std::set<std::string> colours;
        for (size_t i = 0; i + 4 <= px.size(); i += 4) colours.insert(px.substr(i, 4));
        EXPECT_GT(colours.size(), 2u) << entry.path();
        EXPECT_TRUE(contents.insert(std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight) + px).second) << entry.path();
    }
    EXPECT_EQ(files, 203 + 3);   // 20000 to 20202, 541, 376 and 616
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

TEST_F(MainFrame, ClosingTheBackstagePumpsForAWhileAndUnlocksTheViewOnlyThen) {
    NewFrame();
    ASSERT_EQ(frame->CreateRibbonAndBars(), 0);
    auto* view = new CWatchedView;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), frame, AFX_IDW_PANE_FIRST));
    frame->SetActiveView(view, FALSE);
    AfxAdvanceTimerClock(0);   // the clock moves only when the view moves it
    ASSERT_TRUE(frame->m_wndRibbonBar.ShowBackstageView());
    EXPECT_TRUE(view->IsWindowUpdateLocked());
    EXPECT_EQ(frame->m_wndRibbonBar.GetLockedView(), view);
    for (int i = 0; i < 6; ++i) view->PostMessage(WM_USER);
    const ULONGLONG start = AfxGetTimerClock();
    frame->m_wndRibbonBar.CloseBackstageView();
    // Four messages (30 ms each) bring the clock past 100 ms; the rest wait.
    EXPECT_EQ(view->lockedWhilePumping, std::vector<bool>(4, true));
    EXPECT_GE(AfxGetTimerClock() - start, 100u);
    EXPECT_FALSE(view->IsWindowUpdateLocked());
    EXPECT_EQ(frame->m_wndRibbonBar.GetLockedView(), nullptr);
    AfxPumpAll();
    // Closed already: a second close neither pumps nor waits.
    const size_t seen = view->lockedWhilePumping.size();
    frame->m_wndRibbonBar.CloseBackstageView();
    EXPECT_EQ(view->lockedWhilePumping.size(), seen);
    frame->SetActiveView(nullptr, FALSE);
}

}  // namespace
