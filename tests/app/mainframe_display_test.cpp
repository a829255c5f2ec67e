// The main frame's ribbon on a real display, driven with real input: the
// "Objects" tab's layer and contour combo boxes and its check boxes are
// native controls that send their commands, and the key tips open the
// backstage, whose PDF page shows its heading and buttons and whose Print
// page's buttons show their pictures; the Help button's
// tooltip shows the picture the frame supplies.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <algorithm>
#include <map>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/apphosts.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "app/tooltips.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "platform/display/display.h"
#include "tests/app/screenpictures.h"
#include "tests/app/settings_fixture.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "vector/vdb.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

const std::string kImages = std::string(MORVALEN_BINARY_DIR) + "/res/ribbon";

class CRecordingFrame : public CMainFrame {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        notifications.push_back(wParam);
        return TRUE;
    }
    // The objects tab's commands come with their handlers later; here they
    // are enabled, and so are those of the list.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override {
        const bool listed = std::find(enabled.begin(), enabled.end(), nID) != enabled.end();
        if (nCode == CN_UPDATE_COMMAND_UI && pExtra && ((nID >= 33134 && nID <= 33151) || listed)) {
            static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
            return TRUE;
        }
        return CMainFrame::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
    bool Sent(UINT id) const { return std::find(commands.begin(), commands.end(), id) != commands.end(); }
    std::vector<UINT> commands, enabled;
    std::vector<WPARAM> notifications;
};

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }
void ClickOn(wxWindow* w) {
    const wxRect r = ScreenRect(w);
    xinput::Click(r.x + r.width / 2, r.y + r.height / 2);
}

class MainFrameOnScreen : public PrivateSettingsTest {
protected:
    static void SetUpTestSuite() { Started() = MorvalenDisplayStart(0, nullptr); }
    static bool& Started() {
        static bool started = false;
        return started;
    }
    void SetUp() override {
        ASSERT_TRUE(Started()) << "no display: run under xvfb-run";
        ASSERT_TRUE(xinput::Available());
        PrivateSettingsTest::SetUp();
        CSplashWnd::EnableSplashScreen(FALSE);
        AddImagesFromFolder(kImages.c_str());
        settings = std::make_unique<CDefault>();
        settings->m_nDisableFunctions = DisabledFunctions();
        frame = new CRecordingFrame;
        frame->m_pSettings = settings.get();
        frame->m_strProgramFolder = "/opt/morvalen/";
        ASSERT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 1220, 820)));
        app_->m_pMainWnd = frame;
        // The window's creation built the ribbon and the bars.
        ASSERT_EQ(frame->m_bFrameReady, 1);
        frame->RecalcLayout();
        Pump(1000);
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        app_->m_pMainWnd = nullptr;
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        MorvalenDisplayPump(300);
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        settings.reset();
        CSplashWnd::EnableSplashScreen(TRUE);
        PrivateSettingsTest::TearDown();
    }
    void Pump(DWORD ms) {
        MorvalenDisplayPump(ms);
        app_->OnIdle(0);
        MorvalenDisplayPump(50);
    }
    // Without docking bars unless a test wants them.
    virtual int DisabledFunctions() const { return 0x1C; }
    MorvalenRibbonParts Parts() { return MorvalenDisplayRibbonParts(frame->m_wndRibbonBar.m_hWnd); }
    CRecordingFrame* frame = nullptr;   // deletes itself when destroyed
    std::unique_ptr<CDefault> settings;
};

TEST_F(MainFrameOnScreen, TheObjectsTabsCombosAndCheckBoxesAreNativeControlsThatSendTheirCommands) {
    CBCGPRibbonBar& bar = frame->m_wndRibbonBar;
    auto* layer = dynamic_cast<CBCGPRibbonComboBox*>(bar.FindByID(33134));
    auto* contour = dynamic_cast<CBCGPRibbonComboBox*>(bar.FindByID(33151));
    ASSERT_TRUE(layer && contour);
    for (LPCTSTR s : {"0", "Walls", "Doors"}) layer->AddItem(s);
    layer->SelectItem(0);
    for (LPCTSTR s : {"0.25 mm", "0.50 mm"}) contour->AddItem(s);
    contour->SelectItem(0);
    // Without a selection the tab's refresh would hide it again: stopped here.
    frame->KillTimer(CMainFrame::kContextTimer);
    ASSERT_TRUE(bar.ShowContextCategories(33132, TRUE));
    bar.ActivateContextCategory(33132);
    Pump(800);

    MorvalenRibbonParts parts = Parts();
    auto* nativeLayer = dynamic_cast<wxChoice*>(parts.controls[33134]);
    auto* nativeContour = dynamic_cast<wxChoice*>(parts.controls[33151]);
    ASSERT_TRUE(nativeLayer && nativeContour) << "combo boxes without edit field are choices";
    ASSERT_TRUE(nativeLayer->IsShownOnScreen());
    EXPECT_EQ(nativeLayer->GetCount(), 3u);
    EXPECT_EQ(nativeContour->GetStringSelection(), "0.25 mm");
    for (UINT id : {33136u, 33140u, 33147u, 33149u}) EXPECT_NE(dynamic_cast<wxCheckBox*>(parts.controls[id]), nullptr) << id;

    ClickOn(nativeLayer);
    Pump(500);
    xinput::Key(XK_Down);
    xinput::Key(XK_Return);
    Pump(500);
    EXPECT_EQ(layer->GetCurSel(), 1);
    EXPECT_TRUE(frame->Sent(33134));

    ClickOn(parts.controls[33140]);
    Pump(400);
    EXPECT_TRUE(frame->Sent(33140)) << "the fill check box sent nothing";
}

// The status bar's elements are native controls: the page buttons send their
// commands, the page box is a combo box with an edit field that tells of its
// selection as a combo box does, and the check boxes send theirs.
TEST_F(MainFrameOnScreen, TheStatusBarsPageButtonsPageBoxAndCheckBoxesAreNativeControls) {
    frame->enabled = {33109, 32954, 388, 32955, 33110, 33058};
    CBCGPRibbonComboBox* pages = frame->m_pRibbonPageCombo;
    ASSERT_NE(pages, nullptr);
    for (LPCTSTR s : {"1", "2", "3"}) pages->AddItem(s);
    pages->SelectItem(0);
    Pump(800);
    wxWindow* bar = MorvalenDisplayWindow(frame->m_wndRibbonStatusBar.m_hWnd);
    ASSERT_NE(bar, nullptr);
    wxComboBox* box = nullptr;
    wxCheckBox* snap = nullptr;
    std::vector<wxWindow*> buttons;
    for (wxWindow* w : bar->GetChildren()) {
        if (auto* c = dynamic_cast<wxComboBox*>(w)) box = c;
        if (auto* c = dynamic_cast<wxCheckBox*>(w); c && c->GetLabel() == "Snap") snap = c;
        if (dynamic_cast<wxBitmapButton*>(w)) buttons.push_back(w);
    }
    ASSERT_NE(box, nullptr) << "the page box is no control";
    ASSERT_NE(snap, nullptr) << "Snap is no check box";
    ASSERT_GE(buttons.size(), 4u) << "first, previous, next and last page";
    EXPECT_EQ(box->GetCount(), 3u);
    EXPECT_EQ(box->GetValue(), "1");

    ClickOn(box);
    Pump(500);
    xinput::Key(XK_Down);
    xinput::Key(XK_Return);
    Pump(500);
    EXPECT_EQ(pages->GetCurSel(), 1);
    EXPECT_NE(std::find(frame->notifications.begin(), frame->notifications.end(), MAKEWPARAM(388, CBN_SELCHANGE)),
              frame->notifications.end())
            << "the page box told no selection";

    ClickOn(buttons[3]);
    Pump(400);
    EXPECT_TRUE(frame->Sent(33110)) << "Last page sent nothing";
    ClickOn(snap);
    Pump(400);
    EXPECT_TRUE(frame->Sent(33058)) << "Snap sent nothing";
}

TEST_F(MainFrameOnScreen, KeyTipFOpensTheBackstageAndItsPdfPageShowsHeadingAndButtons) {
    ClickOn(MorvalenDisplayWindow(frame->m_hWnd));
    Pump(200);
    xinput::Key(XK_Alt_L);
    Pump(300);
    EXPECT_EQ(Parts().keyTips.size(), 2u) << "the application button and Help";
    xinput::Key(XK_f);
    Pump(800);
    ASSERT_TRUE(frame->m_wndRibbonBar.IsBackstageViewActive());
    MorvalenRibbonParts parts = Parts();
    ASSERT_NE(parts.backstage, nullptr);
    // "Publish PDF" by its letter.
    const wxRect view = ScreenRect(parts.backstage);
    xinput::MoveTo(view.x + view.width - 30, view.y + view.height - 30);
    xinput::Key(XK_p);
    Pump(800);
    parts = Parts();
    ASSERT_NE(parts.backstagePage, nullptr);
    EXPECT_TRUE(parts.backstagePage->IsShownOnScreen());
    std::vector<wxString> texts;
    size_t buttons = 0;
    for (wxWindow* c : parts.backstagePage->GetChildren()) {
        if (dynamic_cast<wxButton*>(c)) ++buttons;
        texts.push_back(c->GetLabel());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Create a PDF of the current document"), texts.end());
    EXPECT_EQ(buttons, 3u) << "save as file, send as e-mail, PDF settings";
    xinput::Key(XK_Escape);
    Pump(600);
    EXPECT_FALSE(frame->m_wndRibbonBar.IsBackstageViewActive());
}

// Alt, F, R open the backstage's Print page: each of its four buttons shows
// its command's picture (Print and Print all the printer, Preview the
// preview, Printer settings the settings) above its text.
TEST_F(MainFrameOnScreen, TheBackstagePrintPagesButtonsShowTheirPictures) {
    ClickOn(MorvalenDisplayWindow(frame->m_hWnd));
    Pump(200);
    xinput::Key(XK_Alt_L);
    Pump(300);
    xinput::Key(XK_f);
    Pump(800);
    ASSERT_TRUE(frame->m_wndRibbonBar.IsBackstageViewActive());
    MorvalenRibbonParts parts = Parts();
    ASSERT_NE(parts.backstage, nullptr);
    const wxRect view = ScreenRect(parts.backstage);
    xinput::MoveTo(view.x + view.width - 30, view.y + view.height - 30);
    xinput::Key(XK_r);
    Pump(800);
    parts = Parts();
    ASSERT_NE(parts.backstagePage, nullptr);
    const std::map<wxString, unsigned> pictures{
        {"Print...", 20105}, {"Print all...", 20105}, {"Preview...", 20102}, {"Printer settings...", 20138}};
    size_t checked = 0;
    for (wxWindow* c : parts.backstagePage->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(c);
        if (!button) continue;
        // A label too wide for its button is shown wrapped onto lines.
        wxString label = button->GetLabel();
        label.Replace("\n", " ");
        const auto it = pictures.find(label);
        ASSERT_NE(it, pictures.end()) << "a button " << label;
        SCOPED_TRACE(label.ToStdString());
        ++checked;
        screenshot::Shot shot;
        ASSERT_TRUE(screenshot::Grab(ScreenRect(button), &shot));
        const screenpictures::Picture& picture = screenpictures::PictureOf(it->second);
        const std::optional<POINT> at = screenpictures::Find(shot, picture, picture.on);
        ASSERT_TRUE(at) << "the button does not show its picture";
        // Above the text: in the button's upper half.
        EXPECT_LT(at->y, shot.y + shot.h / 2);
    }
    EXPECT_EQ(checked, 4u);
    xinput::Key(XK_Escape);
    Pump(600);
    EXPECT_FALSE(frame->m_wndRibbonBar.IsBackstageViewActive());
}

// The pointer resting on the Help button at the right end of the tab row:
// the program's tooltip shows bitmap 20071, the picture the frame itself
// gives for command 33191, pixel for pixel where the bitmap is opaque (its
// white pixels too: the picture has no mask colour).
TEST_F(MainFrameOnScreen, TheHelpButtonsTooltipShowsBitmap20071) {
    CBCGPTooltipManager::Get().SetTooltipParams(BCGP_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMyToolTipCtrl));
    CString path;
    ASSERT_TRUE(AfxGetResources().GetImagePath(20071, &path));
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(wxString(path.GetString()), wxBITMAP_TYPE_PNG));
    MorvalenRibbonParts parts = Parts();
    ASSERT_FALSE(parts.rowRight.empty());
    wxWindow* help = parts.rowRight.back().second;
    const wxRect b = ScreenRect(help);
    xinput::MoveTo(b.x + 3, b.y + 3);
    xinput::MoveTo(b.x + b.width / 2, b.y + b.height / 2);
    Pump(1200);
    CWnd* tip = Parts().tooltip;
    ASSERT_NE(tip, nullptr) << "no tip on hover";
    auto* mine = dynamic_cast<CMyToolTipCtrl*>(tip);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetCommand(), 33191u);
    wxWindow* native = MorvalenDisplayWindow(tip->m_hWnd);
    ASSERT_TRUE(native && native->IsShownOnScreen());
    const wxRect r(native->GetScreenPosition(), native->GetSize());
    const int m = CBCGPToolTipCtrl::kMargin;
    ASSERT_GE(r.width, picture.GetWidth() + 2 * m);
    ASSERT_GE(r.height, picture.GetHeight() + 2 * m);
    // Only the picture is read: the tip of a button at the screen's right may
    // reach past it.
    screenshot::Shot shot;
    ASSERT_TRUE(screenshot::Grab(wxRect(r.x + m, r.y + m, picture.GetWidth(), picture.GetHeight()), &shot)) << "tip at " << r.x << "," << r.y;
    size_t opaque = 0, wrong = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            if (picture.HasAlpha() && picture.GetAlpha(x, y) != 255) continue;
            ++opaque;
            const uint32_t want = (uint32_t{picture.GetRed(x, y)} << 16) | (uint32_t{picture.GetGreen(x, y)} << 8) | picture.GetBlue(x, y);
            const uint32_t got = shot.At(r.x + m + x, r.y + m + y);
            const auto alike = [](uint32_t a, uint32_t c, int shift) { return std::abs(int((a >> shift) & 0xFF) - int((c >> shift) & 0xFF)) <= 2; };
            if (!alike(want, got, 16) || !alike(want, got, 8) || !alike(want, got, 0)) ++wrong;
        }
    EXPECT_GT(opaque, static_cast<size_t>(picture.GetWidth() * picture.GetHeight() / 20)) << "the bitmap is nearly all transparent";
    EXPECT_EQ(wrong, 0u) << "of " << opaque << " opaque pixels";
    xinput::MoveTo(1275, 1019);
    Pump(400);
    CBCGPTooltipManager::Get().Reset();
}

// The pointer resting on three ribbon buttons in turn (a button of the quick
// access toolbar, a large button of a panel, which is disabled without a
// document, and the Help button of the tab row): each shows its tip, the
// tooltip as its title and the description as its text, and the status bar's
// information pane shows the description as the prompt; away from the
// ribbon the pane shows the idle message.
TEST_F(MainFrameOnScreen, HoveringRibbonButtonsShowsTheirTipsAndTheirPromptsInTheStatusBar) {
    CBCGPTooltipManager::Get().SetTooltipParams(BCGP_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMyToolTipCtrl));
    wxWindow* ribbon = MorvalenDisplayWindow(frame->m_wndRibbonBar.m_hWnd);
    wxWindow* status = MorvalenDisplayWindow(frame->m_wndRibbonStatusBar.m_hWnd);
    ASSERT_TRUE(ribbon && status);
    CBCGPBaseRibbonElement* info = frame->m_wndRibbonStatusBar.FindByID(33184);
    ASSERT_NE(info, nullptr);
    // The information pane on the screen: the bar's first text.
    wxStaticText* infoText = nullptr;
    for (wxWindow* w : status->GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(w); t && !infoText) infoText = t;
    ASSERT_NE(infoText, nullptr);
    const MorvalenRibbonParts parts = Parts();
    auto rowButton = [](const std::vector<std::pair<UINT, wxWindow*>>& row, UINT id) -> wxWindow* {
        for (auto& [rowId, w] : row)
            if (rowId == id) return w;
        return nullptr;
    };
    auto middle = [](wxWindow* w) { return w->GetScreenPosition() + w->GetSize() / 2; };
    wxWindow* save = rowButton(parts.rowLeft, 57603);
    wxWindow* help = rowButton(parts.rowRight, 33191);
    ASSERT_TRUE(save && help);
    // The panel's button where the display laid it out for the model.
    CBCGPBaseRibbonElement* zoom = frame->m_wndRibbonBar.FindByID(32778);
    ASSERT_NE(zoom, nullptr);
    ASSERT_FALSE(zoom->m_rect.IsRectEmpty()) << "the display gave the button no rectangle";
    const wxPoint zoomAt = ribbon->ClientToScreen(wxPoint(zoom->m_rect.CenterPoint().x, zoom->m_rect.CenterPoint().y));

    struct Case {
        const char* name;
        wxPoint at;
        UINT command;   // the tip's command; 0: not asked
        const char* tip;
        const char* description;
        const char* shownPrompt;   // the pane on the screen: one line
    };
    const Case cases[] = {
        {"Save", middle(save), 0, "Save", "Save the current work as a .QZJ\rQent 6.0 Markup and Hybrid (.QZJ)",
         "Save the current work as a .QZJ Qent 6.0 Markup and Hybrid (.QZJ)"},
        {"Zoom Window", zoomAt, 32778, "Zoom in", "", ""},
        {"Help", middle(help), 33191, "Help and updates", "Search for help and new updates for the program",
         "Search for help and new updates for the program"},
    };
    for (const Case& c : cases) {
        xinput::MoveTo(c.at.x - 2, c.at.y - 2);
        xinput::MoveTo(c.at.x, c.at.y);
        Pump(1200);
        CWnd* tip = Parts().tooltip;
        ASSERT_NE(tip, nullptr) << "no tip over " << c.name;
        auto* mine = dynamic_cast<CMyToolTipCtrl*>(tip);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->GetLabel(), c.tip) << c.name;
        EXPECT_EQ(mine->ShownDescription(), c.description) << c.name;
        if (c.command) {
            EXPECT_EQ(mine->GetCommand(), c.command) << c.name;
        }
        // The tip is on the screen below the pointer, its text drawn.
        wxWindow* native = MorvalenDisplayWindow(tip->m_hWnd);
        ASSERT_TRUE(native && native->IsShownOnScreen()) << c.name;
        const wxRect r(native->GetScreenPosition(), native->GetSize());
        EXPECT_GT(r.y, c.at.y) << c.name;
        screenshot::Shot shot;
        ASSERT_TRUE(screenshot::Grab(wxRect(r.x, r.y, std::min(r.width, 1280 - r.x), r.height), &shot));
        EXPECT_GT(screenshot::Ink(shot), 20u) << c.name << ": the tip shows no text";
        EXPECT_STREQ(info->GetText(), c.description) << c.name;
        EXPECT_EQ(infoText->GetLabel(), c.shownPrompt) << c.name;
    }
    // Away from the ribbon: no tip, the idle message.
    const wxPoint away = status->GetScreenPosition() + wxPoint(status->GetSize().x / 2, -200);
    xinput::MoveTo(away.x, away.y);
    Pump(600);
    EXPECT_EQ(Parts().tooltip, nullptr);
    EXPECT_STREQ(info->GetText(), "For help, press F1");
    EXPECT_EQ(infoText->GetLabel(), "For help, press F1");
    CBCGPTooltipManager::Get().Reset();
}

// The keyboard's shortcuts by real input in the frame: each key with Ctrl
// (or alone) sends its command; the letters alone send nothing.
TEST_F(MainFrameOnScreen, ShortcutKeysSendTheirCommandsToTheFrame) {
    AddMainFrameAccelerators(128);
    ASSERT_TRUE(frame->LoadAccelTable(128));
    ClickOn(MorvalenDisplayWindow(frame->m_hWnd));
    Pump(300);
    Display* d = xinput::Connection();
    ASSERT_NE(d, nullptr);
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    struct Case {
        KeySym key;
        bool withCtrl;
        UINT command;   // 0: none
    } const cases[] = {
        {XK_n, true, 57600},       {XK_o, true, 57601},      {XK_s, true, 57603}, {XK_p, true, 57607},
        {XK_z, true, 57643},       {XK_x, true, 57635},      {XK_c, true, 57634}, {XK_v, true, 57637},
        {XK_Delete, false, 32773}, {XK_Escape, false, 32814}, {XK_s, false, 0},    {XK_n, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << XKeysymToString(c.key) << (c.withCtrl ? " with Ctrl" : ""));
        frame->commands.clear();
        // Ctrl stays down until the key has been handled, as a hand holds it.
        if (c.withCtrl) XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(d, c.key);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
        Pump(250);
        if (c.withCtrl) XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
        XSync(d, False);
        Pump(50);
        if (c.command) EXPECT_EQ(frame->commands, std::vector<UINT>{c.command});
        else EXPECT_TRUE(frame->commands.empty()) << frame->commands.front();
    }
}

class MainFrameBarsOnScreen : public MainFrameOnScreen {
protected:
    int DisabledFunctions() const override { return 0; }
};

// The three bars start auto-hidden at the left: three tabs side by side, the
// client area after them; a click on the explorer's tab slides it out.
TEST_F(MainFrameBarsOnScreen, TheThreeBarsAreTabsAtTheLeftAndSlideOut) {
    std::vector<wxRect> tabs;
    for (CBCGPDockingControlBar* b : {static_cast<CBCGPDockingControlBar*>(&frame->m_wndBrowserBar),
                                      static_cast<CBCGPDockingControlBar*>(&frame->m_wndPaperBar),
                                      static_cast<CBCGPDockingControlBar*>(&frame->m_wndSymbolBar)}) {
        ASSERT_TRUE(b->IsAutoHideMode());
        wxWindow* w = MorvalenDisplayWindow(b->m_hWnd);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->IsShownOnScreen());
        tabs.push_back(ScreenRect(w));
    }
    const int strip = CBCGPMDIFrameWnd::kAutoHideStrip;
    for (const wxRect& t : tabs) EXPECT_EQ(t.width, strip);
    EXPECT_EQ(tabs[1].x, tabs[0].GetRight() + 1);
    EXPECT_EQ(tabs[2].x, tabs[1].GetRight() + 1);
    wxWindow* browser = MorvalenDisplayWindow(frame->m_wndBrowserBar.m_hWnd);
    xinput::Click(tabs[0].x + tabs[0].width / 2, tabs[0].y + 60);
    Pump(500);
    EXPECT_EQ(ScreenRect(browser).width, 280);
    EXPECT_EQ(ScreenRect(browser).x, tabs[2].GetRight() + 1) << "the bar does not come out beside the tabs";
}

// A tab shows none of its bar's windows (a click anywhere on it reaches the
// tab); slid out, the bar lays its windows out at its own width, and sliding
// back into its tab hides them again.
TEST_F(MainFrameBarsOnScreen, ATabHidesItsBarsWindowsUntilItSlidesOut) {
    CMyBrowserBar& bar = frame->m_wndBrowserBar;
    const int strip = CBCGPMDIFrameWnd::kAutoHideStrip;
    wxWindow* browser = MorvalenDisplayWindow(bar.m_hWnd);
    wxWindow* tree = MorvalenDisplayWindow(bar.m_wndTree.m_hWnd);
    wxWindow* list = MorvalenDisplayWindow(bar.m_wndList.m_hWnd);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(tree->IsShown());
    EXPECT_FALSE(list->IsShown());
    const wxRect tab = ScreenRect(browser);
    // Low on the tab, where the list would lie.
    xinput::Click(tab.x + tab.width / 2, tab.y + tab.height * 3 / 4);
    Pump(500);
    ASSERT_EQ(ScreenRect(browser).width, 280);
    EXPECT_TRUE(tree->IsShownOnScreen());
    EXPECT_TRUE(list->IsShownOnScreen());
    EXPECT_EQ(ScreenRect(tree).width, 278);
    EXPECT_EQ(ScreenRect(list).width, 278);
    CRect model;
    bar.GetClientRect(&model);
    EXPECT_EQ(model.Width(), 280);
    // The focus elsewhere: back into the tab.
    ClickOn(MorvalenDisplayWindow(frame->m_hWnd));
    Pump(500);
    EXPECT_EQ(ScreenRect(browser).width, strip);
    EXPECT_FALSE(tree->IsShown());
    EXPECT_FALSE(list->IsShown());
    bar.GetClientRect(&model);
    EXPECT_EQ(model.Width(), strip);
}

// The view's context menu on the display: a real right click on the view
// shows the native popup menu when the tool accepts it, nothing when it
// declines; Escape closes it.
class CDecliningTool : public CTool {
public:
    BOOL OnContextMenu(CQentXPView*, int, int, UINT, CMenu*) override { return FALSE; }
};

class ViewMenuOnScreen : public MainFrameOnScreen {
protected:
    void SetUp() override {
        MainFrameOnScreen::SetUp();
        hosts = std::make_unique<CAppHosts>();
        workspace.InitContextMenuManager();
        tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CQentXPView));
        app_->AddDocTemplate(tpl);
        doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle("menu");
        doc->m_nKind = 2;
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = new CRaster(300, 0, 600, 400, 0, 0);
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        ASSERT_NE(child, nullptr);
        tpl->InitialUpdateFrame(child, doc, TRUE);
        POSITION p = doc->GetFirstViewPosition();
        view = dynamic_cast<CQentXPView*>(doc->GetNextView(p));
        ASSERT_NE(view, nullptr);
        Pump(1000);
    }
    void TearDown() override {
        if (doc) {
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        MainFrameOnScreen::TearDown();
        hosts.reset();
    }
    // The screen below and right of the view's centre, as it shows after a
    // right click there: grabbed a second after the click, while the menu
    // (if any) is up, then Escape is pressed.
    screenshot::Shot RightClickAndLook(wxRect* area) {
        wxWindow* native = MorvalenDisplayWindow(view->m_hWnd);
        const wxRect r = ScreenRect(native);
        const wxPoint at(r.x + r.width / 2, r.y + r.height / 2);
        *area = wxRect(at.x + 4, at.y + 4, 90, 70);
        xinput::MoveTo(at.x, at.y);
        Pump(200);
        screenshot::Shot shot;
        std::thread look([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            screenshot::Grab(*area, &shot);
            if (Display* d = XOpenDisplay(nullptr)) {
                const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
                XTestFakeKeyEvent(d, esc, True, CurrentTime);
                XTestFakeKeyEvent(d, esc, False, CurrentTime);
                XSync(d, False);
                XCloseDisplay(d);
            }
        });
        if (Display* d = xinput::Connection()) {
            XTestFakeButtonEvent(d, 3, True, CurrentTime);
            XTestFakeButtonEvent(d, 3, False, CurrentTime);
            XSync(d, False);
        }
        Pump(2500);
        look.join();
        Pump(300);
        return shot;
    }
    static size_t Changed(const screenshot::Shot& a, const screenshot::Shot& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) n += a.px[i] != b.px[i];
        return n;
    }
    std::unique_ptr<CAppHosts> hosts;
    CBCGPWorkspace workspace;
    CMultiDocTemplate* tpl = nullptr;
    CQentXPDoc* doc = nullptr;
    CQentXPView* view = nullptr;
};

TEST_F(ViewMenuOnScreen, ARightClickShowsTheMenuOnlyWhenTheToolAcceptsIt) {
    struct Case {
        const char* what;
        bool accepts;
    };
    for (const Case& c : {Case{"the plain tool accepts", true}, Case{"a tool that declines", false}}) {
        delete view->m_pTool;
        view->m_pTool = c.accepts ? CTool::CreateTool(13) : new CDecliningTool;
        wxRect area;
        MorvalenDisplayPump(100);
        screenshot::Shot before;
        // The area before: the view as it is.
        {
            wxWindow* native = MorvalenDisplayWindow(view->m_hWnd);
            const wxRect r = ScreenRect(native);
            area = wxRect(r.x + r.width / 2 + 4, r.y + r.height / 2 + 4, 90, 70);
            ASSERT_TRUE(screenshot::Grab(area, &before));
        }
        const screenshot::Shot during = RightClickAndLook(&area);
        screenshot::Shot after;
        ASSERT_TRUE(screenshot::Grab(area, &after));
        if (c.accepts) {
            // The menu's items: their text where the view showed none.
            EXPECT_GT(Changed(before, during), 150u) << c.what << ": no menu on the screen";
        } else {
            EXPECT_EQ(Changed(before, during), 0u) << c.what << ": something showed";
        }
        EXPECT_LT(Changed(before, after), 20u) << c.what << ": the menu stayed";
        EXPECT_EQ(view->m_nPanState, 0) << c.what;
    }
}

}  // namespace
