// The text-recognition sheet as real windows, driven with real input (the X
// server's test extension) and checked on the screen read back: the sheet
// with its page pane, and page 1's preview after a recognition, with the
// row's blocks, the paper in grey and the recognised text in light red.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/fontdlg.h>
#include <wx/timer.h>
#undef _T

#include <memory>

#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "tests/platform/display/dialogtest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

class OcrOnScreen : public DialogOnScreen {
protected:
    void SetUp() override {
        DialogOnScreen::SetUp();
        RegisterOcrBitmaps(MORVALEN_TEST_DATA "/../../res/ocr");
        doc = std::make_unique<CQentXPDoc>();
        doc->m_bAutoDelete = FALSE;
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = new CRaster(300, 0, 600, 200, 0, 0);
        doc->m_nKind = 2;
        // One row of five solid blocks.
        for (int i = 0; i < 5; ++i) {
            CRgn r;
            r.CreateRectRgn(100 + 20 * i, 70, 112 + 20 * i, 100);
            doc->m_pRaster->FillRegion(&r, RGB(0, 0, 0));
        }
        graph = std::make_unique<CTGraph>(doc->m_pRaster);
        settings = std::make_unique<CDefault>();
        settings->m_strOCRDefNet = "/nonexistent/none.ndb";
        settings->m_nOCRScanSingel = 1;
    }
    void TearDown() override {
        settings.reset();
        graph.reset();
        doc.reset();
        DialogOnScreen::TearDown();
    }
    std::unique_ptr<CQentXPDoc> doc;
    std::unique_ptr<CTGraph> graph;
    std::unique_ptr<CDefault> settings;
};

// The screen rectangle of the topmost viewable top-level window of the X
// server that is not at the rectangle (a native dialog of the toolkit).
bool TopmostWindowOtherThan(const wxRect& not_, wxRect* out) {
    Display* d = xinput::Connection();
    if (!d) return false;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return false;
    bool found = false;
    for (unsigned i = n; i-- > 0 && !found;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable || a.width < 100 || a.height < 100) continue;
        const wxRect r(a.x, a.y, a.width, a.height);
        if (r.Contains(not_.GetTopLeft()) && r.Contains(not_.GetBottomRight())) continue;
        *out = r;
        found = true;
    }
    if (kids) XFree(kids);
    return found;
}

size_t Count(const Shot& s, uint32_t colour) {
    size_t n = 0;
    for (uint32_t p : s.px) n += p == colour;
    return n;
}

TEST_F(OcrOnScreen, TheSheetShowsItsPagePaneAndThePageChosenInIt) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    bool startShown = false, trainingShown = false, pageOneHidden = false;
    int characters = 0;
    CString names[3];
    size_t darkInPane = 0;
    Run(sheet, [&](CWnd* d) {
        ASSERT_NE(MorvalenDisplayWindow(d->m_hWnd), nullptr);
        CPropertySheetNavPane* pane = sheet.GetNavigationPane();
        ASSERT_NE(pane, nullptr);
        const wxRect r = ScreenRect(pane);
        ASSERT_GT(r.width, 0);
        Shot s;
        ASSERT_TRUE(Grab(r, &s));
        for (uint32_t p : s.px) darkInPane += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        startShown = sheet.m_page1.IsWindowVisible() != FALSE;
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(pane->GetButton(i), nullptr);
            pane->GetButton(i)->GetWindowText(names[i]);
        }
        // The pane's third button chosen: "Training" shows, and its search
        // button answers a real click.
        ClickOn(pane->GetButton(2));
        MorvalenDisplayPump(300);
        trainingShown = sheet.m_page3.m_hWnd && sheet.m_page3.IsWindowVisible();
        pageOneHidden = !sheet.m_page1.IsWindowVisible();
        ClickOn(sheet.m_page3.GetDlgItem(CDOcrPropertyPage3::IDC_SEARCH));
        characters = sheet.m_page3.m_nCount;
    });
    EXPECT_TRUE(startShown);
    EXPECT_TRUE(trainingShown);
    EXPECT_TRUE(pageOneHidden);
    EXPECT_EQ(characters, 5);
    EXPECT_EQ(names[0], "Start");
    EXPECT_EQ(names[1], "Settings");
    EXPECT_EQ(names[2], "Training");
    EXPECT_GT(darkInPane, 20u) << "the pane's page names are drawn";
}

TEST_F(OcrOnScreen, PageOneShowsTheRowWithItsTextInLightRedAfterARecognition) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    size_t ink = 0, paper = 0, text = 0, before = 0;
    int rows = 0;
    Run(sheet, [&](CWnd*) {
        CDOcrPropertyPage1* p = &sheet.m_page1;
        const wxRect area = ScreenRect(p->GetDlgItem(CDOcrPropertyPage1::IDC_PREVIEW));
        Shot s;
        ASSERT_TRUE(Grab(area, &s));
        before = Count(s, 0x000000);
        ClickOn(p->GetDlgItem(CDOcrPropertyPage1::IDC_START));
        rows = p->m_nRowCount;
        p->Invalidate();
        MorvalenDisplayPump(400);
        ASSERT_TRUE(Grab(area, &s));
        ink = Count(s, 0x000000);
        paper = Count(s, 0xAAAAAA);
        text = Count(s, 0xAA8888);  // RGB(255, 200, 200) ANDed with the grey paper
    });
    ASSERT_EQ(rows, 1);
    EXPECT_LT(before, 50u) << "no row before the recognition";
    EXPECT_GT(ink, 1000u) << "the row's blocks";
    EXPECT_GT(paper, 1000u) << "the paper, shown grey";
    EXPECT_GT(text, 30u) << "the text \"?????\" in light red";
}

TEST_F(OcrOnScreen, TheFontDialogStartsFromTheTextFontAndGivesItsChoiceBack) {
    settings->m_strFont = "DejaVu Sans";
    settings->m_nFontSize = 12;
    settings->m_nFontWeight = 700;
    settings->m_nFontItalic = 1;
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    CString fontText;
    double height = 0;
    bool chooserSeen = false;
    Run(sheet, [&](CWnd* d) {
        CDOcrPropertyPage1* p = &sheet.m_page1;
        const wxRect sheetRect = ScreenRect(d);
        // Once the chooser is on the screen the pointer goes over it and
        // Return takes its choice as it is (a timer of the toolkit, which
        // runs inside the chooser's own loop).
        wxTimer timer;
        int ticks = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (++ticks > 50) timer.Stop();
            wxRect r;
            if (!TopmostWindowOtherThan(sheetRect, &r)) return;
            timer.Stop();
            chooserSeen = true;
            // A click in its font list chooses the family under the pointer and
            // gives it the keyboard (there is no window manager); Return takes it.
            xinput::Click(r.x + r.width / 2, r.y + r.height / 2);
            xinput::Key(XK_Return);
        });
        timer.Start(300);
        ClickOn(p->GetDlgItem(CDOcrPropertyPage1::IDC_FONT));
        timer.Stop();
        MorvalenDisplayPump(300);
        p->GetDlgItemText(CDOcrPropertyPage1::IDC_FONT_TEXT, fontText);
        height = p->m_dTextHeight;
    });
    ASSERT_TRUE(chooserSeen);
    // The family clicked, in the size and style the chooser started from.
    const std::string face = settings->m_strFont.GetString();
    EXPECT_FALSE(face.empty());
    for (unsigned char c : face) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "a family name of the chooser: " << face;
    EXPECT_EQ(settings->m_nFontSize, 12);
    EXPECT_EQ(settings->m_nFontWeight, 700);
    EXPECT_EQ(settings->m_nFontItalic, 1);
    EXPECT_EQ(fontText, " " + settings->m_strFont);
    EXPECT_DOUBLE_EQ(height, 12 * 25.4 / 72 / 1.5);
}

}  // namespace
