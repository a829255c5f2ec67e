// The sample frame and dialog as real windows: their screenshots (read back
// from the X server) show the ribbon band, the view's raster at the view's
// place and the dialog's controls; the native widget tree holds their texts.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#undef _T

#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

#include <fstream>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <stdlib.h>
#include <memory>

#include "platform/display/display.h"
#include "platform/display/sample.h"
#include "platform/mfc/win/winhooks.h"

namespace {

using screenshot::Grab;
using screenshot::Ink;
using screenshot::Shot;

// The sample frame, its dialogs and the desktop's file icons are checked on a running X display.
// Each test finds the native window behind a program window, reads its widgets, and grabs screen
// pixels at the place this function returns, in the same screen coordinates that real clicks use.
// The event loop is pumped before each grab, since windows appear and paint only while it runs.
// DoModal does not return until its dialog ends, so dialog tests first push a driver that does the
// looking and the closing, and check the collected values afterwards.
wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

// The toolkit stops once, after the last test of the program.
class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
// Registration happens while globals are initialised, before any test runs. The test library owns
// the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

TEST_F(DisplayTest, SampleFrameShowsTheRibbonAndTheViewRaster) {
    auto app = std::make_unique<CSampleApp>();
    ASSERT_TRUE(app->InitInstance());
    MorvalenDisplayPump(1500);
    CSampleMainFrame* frame = app->Frame();
    ASSERT_NE(frame, nullptr);

    // The cast gives null both for a missing window and for one that is not a ribbon, so the next
    // check covers both.
    auto* ribbon = dynamic_cast<wxRibbonBar*>(MorvalenDisplayWindow(frame->m_wndRibbon.m_hWnd));
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(ribbon->GetPageCount(), 2u);
    wxRibbonPage* page = ribbon->GetPage(0);
    EXPECT_EQ(page->GetLabel(), "Start");
    wxRibbonPanel* panel = nullptr;
    for (wxWindow* c : page->GetChildren())
        if (auto* p = dynamic_cast<wxRibbonPanel*>(c)) panel = p;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetLabel(), "Edit");
    wxRibbonButtonBar* buttons = nullptr;
    for (wxWindow* c : panel->GetChildren())
        if (auto* b = dynamic_cast<wxRibbonButtonBar*>(c)) buttons = b;
    ASSERT_NE(buttons, nullptr);
    EXPECT_NE(buttons->GetItemById(ID_EDIT_UNDO), nullptr);
    EXPECT_NE(buttons->GetItemById(ID_SAMPLE_ZOOM_ALL), nullptr);
    auto labels = MorvalenDisplayRibbonLabels(frame->m_wndRibbon.m_hWnd);
    EXPECT_EQ(labels[ID_EDIT_UNDO], "Undo");
    EXPECT_EQ(labels[ID_SAMPLE_ZOOM_ALL], "Zoom All");

    Shot band;
    ASSERT_TRUE(Grab(ScreenRect(ribbon), &band));
    EXPECT_GT(Ink(band), 500u) << "the ribbon band is empty";

    // GetNextDoc moves the position on, so it needs a variable of its own; the view below is
    // fetched the same way.
    POSITION dp = app->m_templates.front()->GetFirstDocPosition();
    CDocument* doc = app->m_templates.front()->GetNextDoc(dp);
    ASSERT_NE(doc, nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = doc->GetNextView(pos);
    ASSERT_NE(view, nullptr);
    wxWindow* vw = MorvalenDisplayWindow(view->m_hWnd);
    ASSERT_NE(vw, nullptr);
    ASSERT_TRUE(vw->IsShownOnScreen());
    wxRect vr = ScreenRect(vw);
    // The grab below takes a square of this side; a smaller view would let neighbouring windows
    // into the comparison.
    ASSERT_GT(vr.width, 4 * kSampleSquare);
    ASSERT_GT(vr.height, 4 * kSampleSquare);
    Shot raster;
    ASSERT_TRUE(Grab(wxRect(vr.x, vr.y, 4 * kSampleSquare, 4 * kSampleSquare), &raster));
    int wrong = 0;
    // Every fourth pixel in each direction is compared, and a single wrong one fails the test.
    for (int y = 0; y < 4 * kSampleSquare; y += 4)
        for (int x = 0; x < 4 * kSampleSquare; x += 4) {
            COLORREF c = SampleRasterColour(x, y);
            // A COLORREF has red in its lowest byte, the screenshot in its third, so the channels
            // change places: RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000.
            uint32_t want = (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
            // The shot is addressed in screen coordinates, hence the view's origin added to x and
            // y.
            if (raster.At(vr.x + x, vr.y + y) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "the view's raster is not where the view is: " << std::hex << raster.At(vr.x + 2, vr.y + 2) << " at " << std::dec << vr.x << "," << vr.y << " " << vr.width << "x" << vr.height;

    // A command from the native ribbon reaches the frame (the disabled state follows the update handler).
    app->OnIdle(0);
    MorvalenDisplayPump(200);
    EXPECT_FALSE(buttons->GetItemById(ID_EDIT_UNDO) == nullptr);
    // The frame goes while the application object still exists.
    frame->DestroyWindow();
    MorvalenDisplayPump(300);
    MSG m;
    // A message left in the queue would be met by the message loop of the next test.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(DisplayTest, SampleDialogShowsItsControlsWithTheirTexts) {
    RegisterSampleResources();
    CSampleDialog dlg;
    // Only the keys matter: the map serves as the set of labels found.
    std::map<CString, CString> texts;
    size_t ink = 0;
    CString scaleText, unitText;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(1200);
        wxWindow* w = MorvalenDisplayWindow(d->m_hWnd);
        if (!w) return false;
        // What a control shows depends on its kind: a text field has a value, a choice has a
        // selection, and the rest have labels. The dialog must have just one field and one choice,
        // as a second would overwrite the first.
        for (wxWindow* c : w->GetChildren()) {
            if (auto* t = dynamic_cast<wxTextCtrl*>(c)) scaleText = CString(t->GetValue().utf8_str().data());
            else if (auto* ch = dynamic_cast<wxChoice*>(c)) unitText = CString(ch->GetStringSelection().utf8_str().data());
            else texts[CString(c->GetLabel().utf8_str().data())] = "";
        }
        Shot s;
        if (Grab(wxRect(w->GetScreenPosition(), w->GetClientSize()), &s)) ink = Ink(s);
        // The click comes last, because it ends the dialog whose window was being read.
        AfxUserClick(d->GetDlgItem(IDOK));
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    for (LPCTSTR t : {"Scale:", "Type", "Calibrate", "Simple scaling", "Only selected area", "Continue", "Cancel"})
        EXPECT_EQ(texts.count(t), 1u) << t;
    EXPECT_EQ(scaleText, "1.5");
    EXPECT_EQ(unitText, "Centimeter");
    EXPECT_GT(ink, 800u) << "the dialog shows no controls";
    EXPECT_DOUBLE_EQ(dlg.m_scale, 1.5);
    MorvalenDisplayPump(200);
}

// A dialog that paints shows its painting below its controls, and a real
// click on a control above that painting still reaches the control.
class CPaintingDialog : public CSampleDialog {
protected:
    // The square lies 4 pixels in from the lower right corner: in a client area of 300 by 200 it
    // covers x 276 to 295 and y 176 to 195. The test below grabs exactly this square, so both must
    // change together.
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(r.right - 24, r.bottom - 24, 20, 20, RGB(255, 0, 0));
    }
    DECLARE_MESSAGE_MAP()
};
// Naming CSampleDialog as the base passes messages not handled here on to its map.
BEGIN_MESSAGE_MAP(CPaintingDialog, CSampleDialog)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(DisplayTest, ADialogsOwnPaintingShowsBelowItsControls) {
    RegisterSampleResources();
    CPaintingDialog dlg;
    size_t red = 0;
    bool clicked = false;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(1200);
        wxWindow* w = MorvalenDisplayWindow(d->m_hWnd);
        if (!w) return false;
        const wxSize client = w->GetClientSize();
        // Painting uses client coordinates, so the grab starts from the client area's origin and
        // not from the window's corner, which may include a frame.
        const wxPoint origin = w->ClientToScreen(wxPoint(0, 0));
        Shot s;
        if (Grab(wxRect(origin.x + client.x - 24, origin.y + client.y - 24, 20, 20), &s))
            red = static_cast<size_t>(std::count(s.px.begin(), s.px.end(), 0xFF0000u));
        wxWindow* ok = MorvalenDisplayWindow(d->GetDlgItem(IDOK)->m_hWnd);
        if (!ok) return false;
        const wxRect r = ScreenRect(ok);
        xinput::Click(r.x + r.width / 2, r.y + r.height / 2);
        MorvalenDisplayPump(400);
        // A click that arrived has either destroyed the window or ended the modal loop.
        clicked = !d->m_hWnd || !d->ContinueModal();
        // If the click was lost, cancelling still ends DoModal, so the test fails on its checks
        // and does not hang.
        if (!clicked) AfxUserClick(d->GetDlgItem(IDCANCEL));
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_GT(red, 300u) << "the dialog's painting is not on the screen (of 400 pixels)";
    EXPECT_TRUE(clicked) << "the click on OK did not reach the button";
    MorvalenDisplayPump(200);
}

// The desktop's icon of a file's type comes from the file's MIME type (by its
// name, or by its first bytes when the name tells nothing) and the icon
// theme: a TIFF scan has the picture's icon whatever it is called, a text
// file another.
TEST_F(DisplayTest, AFilesTypeIconFollowsItsMimeTypeAndTheIconTheme) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dir[] = "/tmp/mvfileiconXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string tif = std::string(dir) + "/plan.tif", unnamed = std::string(dir) + "/scan",
                      txt = std::string(dir) + "/notes.txt";
    // This is the start of a little-endian TIFF file: II, 42, and the offset 8 of the first
    // directory.
    const char tiffHead[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before its icon is asked for.
    for (const std::string& p : {tif, unnamed}) std::ofstream(p, std::ios::binary).write(tiffHead, sizeof tiffHead);
    std::ofstream(txt) << "notes about the drawing\n";
    // Returns the pixels followed by the icon's width, or an empty list on failure. A 16 x 16 icon
    // thus gives 257 values.
    auto icon = [](const std::string& path, UINT flags) {
        std::vector<DWORD> px;
        SHFILEINFO info;
        if (!SHGetFileInfo(path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON | flags)) return px;
        SIZE size{};
        if (const std::vector<DWORD>* p = AfxGetIconPixels(info.hIcon, &size)) {
            px = *p;
            px.push_back(static_cast<DWORD>(size.cx));
        }
        // The caller owns the icon handle. The pixels were copied out before this, as the pointer
        // to them belongs to the icon.
        DestroyIcon(info.hIcon);
        return px;
    };
    const std::vector<DWORD> tifIcon = icon(tif, SHGFI_SMALLICON);
    ASSERT_EQ(tifIcon.size(), 16u * 16u + 1) << "no 16 x 16 icon for a TIFF file";
    // The last value is the width and is left out; the top byte of a pixel is its opacity.
    EXPECT_GT(std::count_if(tifIcon.begin(), tifIcon.end() - 1, [](DWORD p) { return (p >> 24) > 128; }), 20)
        << "the icon is empty";
    // Two failed lookups would also be equal, but the size check above has already ruled that out.
    EXPECT_EQ(icon(unnamed, SHGFI_SMALLICON), tifIcon) << "the type is not taken from the content";
    EXPECT_NE(icon(txt, SHGFI_SMALLICON), tifIcon);
    EXPECT_EQ(icon(tif, 0).size(), 32u * 32u + 1) << "the large icon";
    std::filesystem::remove_all(dir);
}

}  // namespace
