// A ribbon of native widgets driven with real input (pointer and keys through
// the X server) and read back from the screen and the widgets: combo boxes,
// check boxes, an edit and a slider of a panel that send their commands and
// mirror the model, the colour button's palette pop-up, a gallery whose items
// its element paints, the quick access commands left of the tabs, the Help
// button's menu, key tips and the backstage view.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/gallery.h>
#undef _T

#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/uikit.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

enum : UINT {
    kSave = 57603, kUndo = 57643, kLayer = 33134, kWidth = 33151, kUserColour = 33136, kFill = 33140, kColour = 33138,
    kZoom = 33300, kName = 33301, kLines = 33204, kHelp = 33191, kHelpTopics = 57667, kAbout = 57664, kNew = 57600,
    kClose = 57602, kMenuHelp = 9607, kEditLines = 33207
};

// The toolkit's own layout of a gallery: its extension button.
struct GalleryLayout : wxRibbonGallery {
    static wxRect Extension(wxRibbonGallery* g) { return g->*(&GalleryLayout::m_extension_button_rect); }
};

constexpr uint32_t kSaveRgb = 0x10A020, kUndoRgb = 0xC02080;

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }
void ClickAt(const wxRect& r) { xinput::Click(r.x + r.width / 2, r.y + r.height / 2); }
void ClickOn(wxWindow* w) { ClickAt(ScreenRect(w)); }
void PointerAway() { xinput::MoveTo(1275, 1019); }
uint32_t Rgb(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

// A gallery whose items are dashed lines: item i has dashes of 2 * (i + 1) pixels.
class DashGallery : public CBCGPRibbonPaletteButton {
public:
    DashGallery() : CBCGPRibbonPaletteButton(kLines, "", -1, -1) {
        SetItemSize(CSize(120, 22));
        SetCount(3);
        for (int i = 0; i < 3; ++i) SetItemToolTip(i, (CString("Dashes of ") + std::to_string(2 * (i + 1)).c_str()).GetString());
        AddSubItem(new CBCGPRibbonButton(kEditLines, "Edit line types"));
        EnableMenuResize(TRUE, TRUE);
    }
    void OnDrawPaletteIcon(CDC* pDC, CRect r, int nIndex, COLORREF) override {
        const int dash = 2 * (nIndex + 1), y = r.CenterPoint().y;
        for (int x = r.left + 4; x + dash <= r.right - 4; x += 2 * dash) pDC->FillSolidRect(x, y - 1, dash, 2, RGB(0, 0, 0));
    }
};

// A colour button whose face is a swatch of its colour (its own image drawing).
class SwatchButton : public CBCGPRibbonColorButton {
public:
    SwatchButton() : CBCGPRibbonColorButton(kColour, "Select color", -1, RGB(0, 0, 0)) {}
    void OnDrawImage(CDC* pDC, CRect r, BOOL) override {
        pDC->Draw3dRect(r, RGB(64, 64, 64), RGB(255, 255, 255));
        r.DeflateRect(1, 1);
        pDC->FillSolidRect(r, GetColor());
    }
};

// A backstage page: a dialog with a heading, made by run-time class.
class CTestPage : public CDialog {
    DECLARE_DYNCREATE(CTestPage)
};
IMPLEMENT_DYNCREATE(CTestPage, CDialog)
constexpr UINT kPageTemplate = 4711;

// One colour bitmap of size x size as an image for an image list.
void AddImage(CImageList& il, int size, uint32_t rgb) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0xFF000000u | rgb);
    CBitmap bmp;
    bmp.CreateBitmap(size, size, 1, 32, px.data());
    il.Add(&bmp, static_cast<COLORREF>(0xFFFFFFFF));
}

class CRibbonFrame : public CFrameWnd {
public:
    CBCGPRibbonBar ribbon;
    CBCGPRibbonMainButton mainButton;
    std::vector<UINT> commands;
    BOOL userColour = FALSE, fill = FALSE;

    bool Build() {
        if (!ribbon.Create(this)) return false;
        mainButton.SetText("File");
        ribbon.SetApplicationButton(&mainButton, CSize(45, 45));
        ribbon.SetBackstageMode();
        CBCGPRibbonCategory* bs = ribbon.AddBackstageCategory("File", 0);
        auto* entries = new CBCGPRibbonBackstageViewPanel;
        bs->m_arPanels.emplace_back(entries);
        entries->m_pParent = bs;
        entries->AddCommand(kNew, "&New");
        AFX_DLGTEMPLATE t;
        t.id = kPageTemplate;
        t.size = CSize(200, 80);
        t.style = WS_CHILD | WS_VISIBLE;
        AFX_DLGITEM heading;
        heading.id = IDC_STATIC;
        heading.kind = AfxCtl::Static;
        heading.text = "Publish as PDF";
        heading.rect = CRect(8, 8, 190, 30);
        t.items = {heading};
        AfxGetResources().AddDialog(t);
        entries->AddView(0, "&Publish PDF", kPageTemplate, RUNTIME_CLASS(CTestPage));
        entries->AddView(0, "P&rint", kPageTemplate, RUNTIME_CLASS(CTestPage));
        entries->AddCommand(kClose, "&Close");

        CBCGPRibbonCategory* start = ribbon.AddCategory("&Start", 0, 0);
        AddImage(start->GetSmallImages(), 16, kSaveRgb);
        AddImage(start->GetSmallImages(), 16, kUndoRgb);
        CBCGPRibbonPanel* edit = start->AddPanel("Edit");
        edit->Add(new CBCGPRibbonButton(kSave, "Save", 0));
        edit->Add(new CBCGPRibbonButton(kUndo, "Undo", 1));
        CBCGPRibbonPanel* objects = start->AddPanel("Objects");
        auto* layer = new CBCGPRibbonComboBox(kLayer, FALSE, 80);
        for (LPCTSTR s : {"0", "Walls", "Doors"}) layer->AddItem(s);
        layer->SelectItem(0);
        objects->Add(layer);
        auto* width = new CBCGPRibbonComboBox(kWidth, TRUE, 70);
        for (LPCTSTR s : {"0.25", "0.5", "1.0"}) width->AddItem(s);
        width->SelectItem(0);
        objects->Add(width);
        objects->Add(new CBCGPRibbonCheckBox(kUserColour, "User color"));
        objects->Add(new CBCGPRibbonCheckBox(kFill, "Fill"));
        auto* zoom = new CBCGPRibbonSlider(kZoom, 120);
        zoom->SetRange(0, 100);
        zoom->SetPos(10);
        objects->Add(zoom);
        objects->Add(new CBCGPRibbonEdit(kName, 80, "Name"));
        auto* colour = new SwatchButton;
        // Ten colours in a first group, fifty in a second, each named.
        std::vector<COLORREF> first, shades;
        for (int i = 0; i < 60; ++i) {
            const COLORREF c = RGB(4 * i, 255 - 4 * i, (i % 10) * 25);
            CBCGPRibbonColorButton::SetColorName(c, CString("Colour ") + std::to_string(i).c_str());
            (i < 10 ? first : shades).push_back(c);
        }
        colour->SetColumns(10);
        colour->SetColorBoxSize(CSize(17, 17));
        colour->AddColorsGroup("", first);
        colour->AddColorsGroup("", shades);
        colour->EnableOtherButton("Other...");
        objects->Add(colour);
        start->AddPanel("Lines")->Add(new DashGallery);
        ribbon.AddCategory("&Tools", 0, 0)->AddPanel("Raster")->Add(new CBCGPRibbonButton(33027, "Color reduction"));

        ribbon.SetQuickAccessCommands({kSave, kUndo});
        AfxGetResources().AddMenu(kMenuHelp, {AFX_MENUITEM{0, "Help", {AFX_MENUITEM{kHelpTopics, "&Help Topics..."},
                                                                       AFX_MENUITEM{}, AFX_MENUITEM{kAbout, "&About Morvalen..."}}}});
        auto* help = new CBCGPRibbonButton(kHelp, "Help");
        help->SetMenu(kMenuHelp, FALSE, TRUE);
        ribbon.AddToTabs(help);
        mainButton.SetKeys("f");
        help->SetKeys("h");
        ribbon.SetActiveCategory(start);
        RecalcLayout();
        return true;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const UINT id = LOWORD(wParam);
        commands.push_back(id);
        if (id == kUserColour) userColour = !userColour;
        if (id == kFill) fill = !fill;
        return TRUE;
    }
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override {
        if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            ui->Enable(TRUE);
            if (nID == kUserColour) ui->SetCheck(userColour);
            if (nID == kFill) ui->SetCheck(fill);
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
    bool Sent(UINT id) const { return std::find(commands.begin(), commands.end(), id) != commands.end(); }
};

class RibbonOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        frame = new CRibbonFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 1040, 640)));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(frame->Build());
        Pump(800);
        bar = dynamic_cast<wxRibbonBar*>(MorvalenDisplayWindow(frame->ribbon.m_hWnd));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        PointerAway();
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        Pump(300);
        AfxGetResources().Clear();
    }
    void Pump(DWORD ms) {
        MorvalenDisplayPump(ms);
        app.OnIdle(0);
        MorvalenDisplayPump(50);
    }
    MorvalenRibbonParts Parts() { return MorvalenDisplayRibbonParts(frame->ribbon.m_hWnd); }
    wxWindow* Control(UINT id) {
        auto parts = Parts();
        return parts.controls.count(id) ? parts.controls[id] : nullptr;
    }
    CWinApp app{"Morvalen 7"};
    CRibbonFrame* frame = nullptr;   // deletes itself when destroyed
    wxRibbonBar* bar = nullptr;
};

TEST_F(RibbonOnScreen, CombosAndCheckBoxesAreNativeControlsThatSendTheirCommands) {
    auto* layer = dynamic_cast<wxChoice*>(Control(kLayer));
    auto* width = dynamic_cast<wxComboBox*>(Control(kWidth));
    auto* user = dynamic_cast<wxCheckBox*>(Control(kUserColour));
    auto* fill = dynamic_cast<wxCheckBox*>(Control(kFill));
    ASSERT_TRUE(layer && width && user && fill) << "the combo without edit field is a choice, the other a combo box";
    EXPECT_EQ(layer->GetCount(), 3u);
    EXPECT_EQ(layer->GetSelection(), 0);
    EXPECT_EQ(width->GetValue(), "0.25");
    ASSERT_TRUE(layer->IsShownOnScreen());

    // The layer list opened with the pointer, the next entry taken with the keys.
    ClickOn(layer);
    Pump(500);
    xinput::Key(XK_Down);
    xinput::Key(XK_Return);
    Pump(500);
    auto* model = dynamic_cast<CBCGPRibbonComboBox*>(frame->ribbon.FindByID(kLayer));
    EXPECT_EQ(model->GetCurSel(), 1);
    EXPECT_TRUE(frame->Sent(kLayer));
    EXPECT_EQ(layer->GetSelection(), 1);

    // A typed width goes to the model with Return.
    width->SetFocus();
    Pump(200);
    width->SelectAll();
    xinput::Type("2.5");
    Pump(200);
    EXPECT_EQ(width->GetValue(), "2.5");
    xinput::Key(XK_Return);
    Pump(400);
    auto* wmodel = dynamic_cast<CBCGPRibbonComboBox*>(frame->ribbon.FindByID(kWidth));
    EXPECT_EQ(wmodel->GetEditText(), "2.5");
    EXPECT_TRUE(frame->Sent(kWidth));

    // A check box shows what the command's update handler decides.
    ClickOn(user);
    Pump(500);
    EXPECT_TRUE(frame->Sent(kUserColour));
    EXPECT_TRUE(frame->userColour);
    EXPECT_TRUE(user->GetValue());
    EXPECT_FALSE(fill->GetValue());
    ClickOn(user);
    Pump(500);
    EXPECT_FALSE(user->GetValue());
    // The model's state changed elsewhere shows on the next update.
    frame->fill = TRUE;
    Pump(300);
    EXPECT_TRUE(fill->GetValue());
}

// A drop-down list's width is the room of its text: the toolkit's frame and
// drop-down button come on top, so a text as wide as that shows whole.
TEST_F(RibbonOnScreen, ADropDownListGivesItsTextTheElementsWidthBesideTheButton) {
    auto* w = dynamic_cast<wxChoice*>(Control(kLayer));
    auto* model = dynamic_cast<CBCGPRibbonComboBox*>(frame->ribbon.FindByID(kLayer));
    ASSERT_TRUE(w && model);
    ASSERT_TRUE(w->IsShownOnScreen());
    const int room = w->GetSizeFromTextSize(model->m_nWidth).x;
    EXPECT_GE(w->GetSize().x, room);
    EXPECT_GT(room, model->m_nWidth) << "the toolkit draws a drop-down button";
}

TEST_F(RibbonOnScreen, TheSliderMovesAndReportsItsPosition) {
    auto* slider = dynamic_cast<wxSlider*>(Control(kZoom));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), 10);
    ClickOn(slider);
    Pump(300);
    slider->SetFocus();
    xinput::Key(XK_End);
    Pump(400);
    auto* model = dynamic_cast<CBCGPRibbonSlider*>(frame->ribbon.FindByID(kZoom));
    EXPECT_EQ(model->GetPos(), 100);
    EXPECT_TRUE(frame->Sent(kZoom));
    // The model sets a position: the native slider follows.
    model->SetPos(30);
    Pump(200);
    EXPECT_EQ(slider->GetValue(), 30);
}

TEST_F(RibbonOnScreen, TheColourPopupShowsItsBoxesAndAPickSetsTheSwatch) {
    auto* colour = dynamic_cast<CBCGPRibbonColorButton*>(frame->ribbon.FindByID(kColour));
    ASSERT_FALSE(colour->m_rect.IsRectEmpty());
    // The drop-down arrow at the right end of the button.
    CPoint arrow(colour->m_rect.right - 4, colour->m_rect.CenterPoint().y);
    frame->ribbon.ClientToScreen(&arrow);
    xinput::Click(arrow.x, arrow.y);
    Pump(500);
    MorvalenRibbonParts parts = Parts();
    ASSERT_NE(parts.colourPopup, nullptr) << "no pop-up";
    ASSERT_EQ(parts.colourBoxes.size(), 60u);
    for (wxWindow* b : parts.colourBoxes) EXPECT_EQ(b->GetSize(), wxSize(17, 17));
    // Ten to a row: the eleventh box stands under the first.
    EXPECT_EQ(parts.colourBoxes[10]->GetPosition().x, parts.colourBoxes[0]->GetPosition().x);
    EXPECT_GT(parts.colourBoxes[10]->GetPosition().y, parts.colourBoxes[0]->GetPosition().y);
    ASSERT_NE(parts.colourOther, nullptr);
    const COLORREF want = RGB(4 * 23, 255 - 4 * 23, 3 * 25);
    EXPECT_EQ(parts.colourBoxes[23]->GetToolTipText(), "Colour 23");
    Shot box;
    ASSERT_TRUE(Grab(ScreenRect(parts.colourBoxes[23]), &box));
    EXPECT_EQ(box.At(box.x + 8, box.y + 8), Rgb(want));

    ClickOn(parts.colourBoxes[23]);
    Pump(500);
    EXPECT_EQ(Parts().colourPopup, nullptr) << "the pop-up stays";
    EXPECT_EQ(colour->GetColor(), want);
    EXPECT_TRUE(frame->Sent(kColour));
    // The button's face shows the swatch in the picked colour.
    PointerAway();
    Pump(300);
    CRect r = colour->m_rect;
    frame->ribbon.ClientToScreen(&r);
    Shot face;
    ASSERT_TRUE(Grab(wxRect(r.left, r.top, r.Width(), r.Height()), &face));
    size_t swatch = 0;
    for (uint32_t p : face.px) swatch += p == Rgb(want);
    EXPECT_GE(swatch, 100u) << "no swatch of the picked colour on the button";
}

TEST_F(RibbonOnScreen, OtherOpensTheColourDialogWhoseChoiceTheButtonTakes) {
    auto* colour = dynamic_cast<CBCGPRibbonColorButton*>(frame->ribbon.FindByID(kColour));
    colour->SetColor(RGB(10, 200, 30));
    Pump(200);
    CPoint arrow(colour->m_rect.right - 4, colour->m_rect.CenterPoint().y);
    frame->ribbon.ClientToScreen(&arrow);
    xinput::Click(arrow.x, arrow.y);
    Pump(500);
    wxWindow* other = Parts().colourOther;
    ASSERT_NE(other, nullptr);
    // The dialog opens with the button's colour; Return takes it (the keys wait
    // in the server until the dialog is up).
    ClickOn(other);
    xinput::Key(XK_Return, false, 1500);
    Pump(2500);
    EXPECT_EQ(Parts().colourPopup, nullptr);
    EXPECT_TRUE(frame->Sent(kColour)) << "the dialog's choice sent nothing";
    EXPECT_EQ(colour->GetColor(), RGB(10, 200, 30));
}

TEST_F(RibbonOnScreen, TheGalleryShowsTheSamplesItsElementPaints) {
    MorvalenRibbonParts parts = Parts();
    ASSERT_EQ(parts.galleries.count(kLines), 1u);
    wxWindow* gallery = parts.galleries[kLines];
    ASSERT_TRUE(gallery->IsShownOnScreen());
    PointerAway();
    Pump(300);
    Shot s;
    ASSERT_TRUE(Grab(ScreenRect(gallery), &s));
    // Somewhere a row of black dashes: at least five runs of black with gaps.
    int bestRuns = 0;
    for (int y = 0; y < s.h; ++y) {
        int runs = 0;
        bool in = false;
        for (int x = 0; x < s.w; ++x) {
            const bool black = s.px[static_cast<size_t>(y) * s.w + x] == 0;
            if (black && !in) ++runs;
            in = black;
        }
        bestRuns = std::max(bestRuns, runs);
    }
    EXPECT_GE(bestRuns, 5) << "no dashed sample in the gallery";
}

TEST_F(RibbonOnScreen, TheGalleryDropsItsItemsAndSubItemsDownAndTipsNameTheItems) {
    auto* gallery = dynamic_cast<wxRibbonGallery*>(Parts().galleries[kLines]);
    ASSERT_NE(gallery, nullptr);
    // The pointer on an item (in the middle of the items' area): its own tooltip.
    const wxPoint o = gallery->GetScreenPosition();
    const wxRect ext = GalleryLayout::Extension(gallery);
    ASSERT_FALSE(ext.IsEmpty());
    xinput::MoveTo(o.x + ext.x / 2 - 5, o.y + gallery->GetSize().y / 2 - 1);
    xinput::MoveTo(o.x + ext.x / 2, o.y + gallery->GetSize().y / 2);
    Pump(800);
    MorvalenRibbonParts parts = Parts();
    ASSERT_NE(parts.tooltip, nullptr) << "no tip over the gallery";
    CString label;
    parts.tooltip->GetWindowText(label);
    EXPECT_EQ(label.Left(10), "Dashes of ") << label.GetString();

    // The extension button: the items and the sub-item below them.
    xinput::Click(o.x + ext.x + ext.width / 2, o.y + ext.y + ext.height / 2);
    Pump(500);
    parts = Parts();
    ASSERT_NE(parts.galleryPopup, nullptr) << "no drop-down";
    EXPECT_EQ(parts.galleryItems.size(), 3u);
    ASSERT_EQ(parts.gallerySubItems.size(), 1u);
    EXPECT_EQ(parts.gallerySubItems[0]->GetLabel(), "Edit line types");
    EXPECT_GT(parts.gallerySubItems[0]->GetPosition().y, parts.galleryItems[2]->GetPosition().y);
    // The grip resizes it in height only.
    ASSERT_NE(parts.galleryGrip, nullptr);
    const wxSize before = parts.galleryPopup->GetSize();
    const wxRect grip = ScreenRect(parts.galleryGrip);
    Display* d = xinput::Connection();
    XTestFakeMotionEvent(d, -1, grip.x + 10, grip.y + 3, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    Pump(100);
    XTestFakeMotionEvent(d, -1, grip.x + 60, grip.y + 63, CurrentTime);
    XSync(d, False);
    Pump(100);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    Pump(200);
    parts = Parts();
    ASSERT_NE(parts.galleryPopup, nullptr);
    EXPECT_EQ(parts.galleryPopup->GetSize().x, before.x);
    EXPECT_GT(parts.galleryPopup->GetSize().y, before.y + 40);
    ClickOn(parts.gallerySubItems[0]);
    Pump(400);
    EXPECT_TRUE(frame->Sent(kEditLines));
    EXPECT_EQ(Parts().galleryPopup, nullptr);
}

TEST_F(RibbonOnScreen, QuickAccessIconsSitLeftOfTheTabsAndRunTheirCommands) {
    MorvalenRibbonParts parts = Parts();
    ASSERT_EQ(parts.rowLeft.size(), 3u) << "the application button and two commands";
    EXPECT_EQ(parts.rowLeft[1].first, kSave);
    EXPECT_EQ(parts.rowLeft[2].first, kUndo);
    wxRibbonPage* first = bar->GetPage(0);
    ASSERT_NE(first, nullptr);
    const int tabRowBottom = first->GetPosition().y;
    PointerAway();
    Pump(300);
    for (auto [id, w] : {parts.rowLeft[1], parts.rowLeft[2]}) {
        const wxRect r = ScreenRect(w);
        EXPECT_LE(r.GetBottom() - bar->GetScreenPosition().y, tabRowBottom) << id << " is not in the tab row";
        Shot s;
        ASSERT_TRUE(Grab(r, &s));
        size_t own = 0;
        for (uint32_t p : s.px) own += p == (id == kSave ? kSaveRgb : kUndoRgb);
        EXPECT_GE(own, 200u) << id << " does not show its icon";
    }
    // Left of the first tab's label: the tabs start after the icons.
    Shot row;
    const wxRect undo = ScreenRect(parts.rowLeft[2].second);
    ASSERT_TRUE(Grab(wxRect(bar->GetScreenPosition().x, bar->GetScreenPosition().y, bar->GetSize().x, tabRowBottom), &row));
    EXPECT_LT(undo.GetRight(), bar->GetScreenPosition().x + bar->GetSize().x / 2);
    ClickOn(parts.rowLeft[2].second);
    Pump(400);
    EXPECT_TRUE(frame->Sent(kUndo));
    EXPECT_FALSE(frame->Sent(kSave));
}

TEST_F(RibbonOnScreen, AltShowsTheKeyTipsAndTheirLettersActOnTheirElements) {
    ClickOn(MorvalenDisplayWindow(frame->m_hWnd));
    Pump(200);
    // Alt held with another key is a shortcut, not a key tip: Alt+F leaves
    // the backstage closed and shows no tips.
    Display* d = xinput::Connection();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_f), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_f), False, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), False, CurrentTime);
    XSync(d, False);
    Pump(400);
    EXPECT_FALSE(frame->ribbon.IsBackstageViewActive()) << "Alt+F acted as the key tip";
    EXPECT_TRUE(Parts().keyTips.empty());
    // Alt alone shows them.
    xinput::Key(XK_Alt_L);
    Pump(400);
    MorvalenRibbonParts parts = Parts();
    ASSERT_EQ(parts.keyTips.size(), 2u);
    std::vector<wxString> letters;
    for (wxWindow* t : parts.keyTips) letters.push_back(t->GetLabel());
    EXPECT_EQ(letters, (std::vector<wxString>{"F", "H"}));
    Shot tip;
    ASSERT_TRUE(Grab(ScreenRect(parts.keyTips[0]), &tip));
    EXPECT_GT(screenshot::Ink(tip), 5u) << "the tip is not on the screen";

    // "f" opens the backstage view over the frame's client area.
    xinput::Key(XK_f);
    Pump(600);
    parts = Parts();
    EXPECT_TRUE(parts.keyTips.empty());
    ASSERT_NE(parts.backstage, nullptr);
    EXPECT_TRUE(parts.backstage->IsShownOnScreen());
    EXPECT_TRUE(frame->ribbon.IsBackstageViewActive());
    wxWindow* top = MorvalenDisplayWindow(frame->m_hWnd);
    EXPECT_EQ(parts.backstage->GetSize(), top->GetClientSize());
    ASSERT_EQ(parts.backstageEntries.size(), 4u);
    // The first view's page is shown right of the entries, on white.
    ASSERT_NE(parts.backstagePage, nullptr);
    EXPECT_TRUE(parts.backstagePage->IsShownOnScreen());
    const wxRect pageRect = ScreenRect(parts.backstagePage), view = ScreenRect(parts.backstage);
    EXPECT_GT(pageRect.x, ScreenRect(parts.backstageEntries[0]).GetRight());
    PointerAway();
    Pump(300);
    Shot base;
    ASSERT_TRUE(Grab(view, &base));
    EXPECT_EQ(base.At(pageRect.GetRight() + 10, pageRect.y + 5), 0xFFFFFFu) << "the page's base is not white";
    Shot page;
    ASSERT_TRUE(Grab(pageRect, &page));
    EXPECT_GT(screenshot::Ink(page), 50u) << "the page shows no heading";

    // An entry's letter inside the view: "r" shows the other page, "c" runs
    // Close after the view closed. (Without a window manager the keys go to
    // the window under the pointer.)
    xinput::MoveTo(view.x + view.width - 20, view.y + view.height - 20);
    xinput::Key(XK_r);
    Pump(400);
    ASSERT_TRUE(frame->ribbon.GetBackstageView());
    EXPECT_EQ(CString(frame->ribbon.GetBackstageView()->GetSelectedEntry()->GetText()), "P&rint");
    xinput::Key(XK_c);
    Pump(500);
    EXPECT_FALSE(frame->ribbon.IsBackstageViewActive());
    EXPECT_EQ(Parts().backstage, nullptr) << "the view is still there";
    EXPECT_TRUE(frame->Sent(kClose));

    // Escape leaves the view.
    frame->ribbon.ShowBackstage(TRUE);
    Pump(400);
    ASSERT_NE(Parts().backstage, nullptr);
    xinput::Key(XK_Escape);
    Pump(400);
    EXPECT_FALSE(frame->ribbon.IsBackstageViewActive());
    EXPECT_EQ(Parts().backstage, nullptr);

    // "h" drops the Help menu down; Escape closes it again.
    xinput::Key(XK_Alt_L);
    Pump(300);
    xinput::Key(XK_h);
    xinput::Key(XK_Escape, false, 800);
    Pump(1200);
    EXPECT_EQ(frame->ribbon.GetDroppedDown(), nullptr);
    EXPECT_TRUE(Parts().keyTips.empty());
}

TEST_F(RibbonOnScreen, TheHelpButtonStandsAtTheRightAndOpensItsMenu) {
    MorvalenRibbonParts parts = Parts();
    ASSERT_EQ(parts.rowRight.size(), 1u);
    EXPECT_EQ(parts.rowRight[0].first, kHelp);
    const wxRect help = ScreenRect(parts.rowRight[0].second);
    const wxRect band = ScreenRect(bar);
    EXPECT_GT(help.x, band.x + band.width * 3 / 4) << "not at the right end";
    // The menu opens below it; the second item (after the separator: About) is taken.
    ClickOn(parts.rowRight[0].second);
    xinput::Key(XK_Down, false, 600);
    xinput::Key(XK_Down);
    xinput::Key(XK_Return);
    Pump(800);
    EXPECT_TRUE(frame->Sent(kAbout));
}

}  // namespace
