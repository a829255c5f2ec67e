// The text-recognition sheet as real windows, driven with real input (the X
// server's test extension) and checked on the screen read back: the sheet
// with its page pane, and page 1's preview after a recognition, with the
// row's blocks, the paper in grey and the recognised text in light red.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/fontdlg.h>
#include <wx/timer.h>
#undef _T

#include <filesystem>
#include <memory>

#include "afxdlgs.h"
#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "glyphkit/page/segpage.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "tests/app/ocr/ocrtrial.h"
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

namespace {

// The training page as a user walks it on a typed page: the search, each
// character typed and taken with Return, the database's own save on the
// eleventh sample, "Create net...", and a recognition on page 1 right after.
class OcrTrainingOnScreen : public OcrOnScreen {
protected:
    void SetUp() override {
        OcrOnScreen::SetUp();
        page = GenerateOcrPage({{"typed", "Liberation Sans", 3.5, false}},
                               {"M12X1.5 R0.5", "SCALE 1:50", "CHECKED 17/06", "A+B, C-D"}, 1400);
        delete doc->m_pRaster;
        doc->m_pRaster = page.MakeRaster();
        graph = std::make_unique<CTGraph>(doc->m_pRaster);
        settings->m_nOCRScanSingel = 0;
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || answers.empty()) return IDCANCEL;
            dialogs.push_back({f->m_ofn.strTitle.GetString(), f->m_strFileName.GetString(), f->m_ofn.strDefExt.GetString()});
            f->m_selected = {CString(answers.front().c_str())};
            answers.erase(answers.begin());
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetCommonDialogHook(nullptr);
        OcrOnScreen::TearDown();
    }
    // The generated character whose cell the box overlaps most ("" for none).
    std::string LabelOf(const RECT& b) const {
        const CRect box(b.left, b.top, b.right + 1, b.bottom + 1);
        std::string label;
        double best = 0;
        for (const OcrGenRow& row : page.rows)
            for (size_t k = 0; k < row.chars.size(); ++k) {
                const double o = OcrOverlap(box, row.chars[k]);
                if (o > best) {
                    best = o;
                    label = row.text.substr(k, 1);  // the rows are ASCII
                }
            }
        return label;
    }
    struct Dialog {
        std::string title, name, ext;
    };
    OcrGenPage page;
    std::vector<std::string> answers;
    std::vector<Dialog> dialogs;
};

TEST_F(OcrTrainingOnScreen, TypedCharactersAreTakenWithReturnAndTheNetMadeIsReadWithNext) {
    const std::string rdb = (std::filesystem::path(config->Folder()) / "typed.rdb").string();
    const std::string ndb = (std::filesystem::path(config->Folder()) / "typed.ndb").string();
    answers = {rdb, ndb};
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::string found;
    struct Step {
        int current, examples;
        std::string text;
    };
    std::vector<Step> steps;
    CString netOnPage2;
    std::vector<std::string> read;
    Run(sheet, [&](CWnd*) {
        ClickOn(sheet.GetNavigationPane()->GetButton(2));
        CDOcrPropertyPage3* p = &sheet.m_page3;
        ClickOn(p->GetDlgItem(CDOcrPropertyPage3::IDC_SEARCH));
        for (int i = 1; i <= p->m_nCount; ++i) found += LabelOf(p->GetCharacter(i)->m_rcBox);
        // The first eighteen characters typed into the focused edit, each
        // taken with Return (a character equal to one taken before adds no
        // sample).
        for (int i = 1; i <= 18 && i <= p->m_nCount; ++i) {
            xinput::Type(LabelOf(p->GetCharacter(p->m_nCurrent)->m_rcBox));
            xinput::Key(XK_Return);
            MorvalenDisplayPump(150);
            CString left;
            p->GetDlgItemText(CDOcrPropertyPage3::IDC_CHARACTER_TEXT, left);
            steps.push_back({p->m_nCurrent, p->m_nExamples, left.GetString()});
        }
        ClickOn(p->GetDlgItem(CDOcrPropertyPage3::IDC_CREATE_NET));
        MorvalenDisplayPump(300);
        netOnPage2 = sheet.m_page2.m_strNetFile;
        ClickOn(sheet.GetNavigationPane()->GetButton(0));
        CDOcrPropertyPage1* p1 = &sheet.m_page1;
        ClickOn(p1->GetDlgItem(CDOcrPropertyPage1::IDC_START));
        for (int i = 1; i <= p1->m_nRowCount; ++i) {
            const CNewTexts* t = p1->StoredText(p1->GetRow(i));
            read.push_back(t ? t->m_strText.GetString() : "");
        }
    });
    // The search finds every character of the page's words, punctuation included.
    for (char c : std::string(".:/+,-")) EXPECT_NE(found.find(c), std::string::npos) << "'" << c << "' in " << found;
    // Every Return took its character and showed the next one, the
    // database's own save on the eleventh sample included.
    ASSERT_EQ(steps.size(), 18u);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].current, static_cast<int>(i) + 2);
        EXPECT_EQ(steps[i].text, "");
        EXPECT_GE(steps[i].examples, i ? steps[i - 1].examples : 1);
    }
    EXPECT_GT(steps.back().examples, 11);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].ext, "rdb");
    EXPECT_FALSE(dialogs[0].title.empty()) << "the save of the samples says what it saves";
    EXPECT_FALSE(dialogs[0].name.empty()) << "and offers a name";
    EXPECT_TRUE(std::filesystem::exists(rdb));
    EXPECT_TRUE(std::filesystem::exists(ndb));
    // The net just made is the sheet's net and the program's.
    EXPECT_EQ(netOnPage2, CString(ndb.c_str()));
    EXPECT_EQ(settings->m_strOCRDefNet, CString(ndb.c_str()));
    ASSERT_FALSE(read.empty());
    EXPECT_NE(read[0].find_first_not_of("? "), std::string::npos) << read[0];
}

}  // namespace
