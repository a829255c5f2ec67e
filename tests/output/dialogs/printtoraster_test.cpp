// Printing to a raster: the settings dialog (format, size, dpi, colour,
// multi page, the summary) and the page preview over a view double.
#include "output/dialogs/printtoraster.h"

#include "output/dialogs/doprint.h"
#include "raster/rasterformats.h"
#include "raster/traster.h"
#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

using R = CDPrintToRaster;
using P = CDPreviewToFile;

// The code of the format the tests call Group 4: it takes 1-bit colour only but allows several
// pages.
constexpr int kG4 = 29;

// The first savable format that keeps colour, and its 1-based filter index.
int ColourFormat() {
    // Formats with multi page are passed over on purpose: the test needs one that opens the colour
    // list and also switches the multi-page box off.
    for (const RASTERFORMAT& f : g_RasterFormats)
        if (f.bSavable && f.bColor && !f.bMultiPage) return f.nCode;
    return -1;
}
DWORD FilterIndexOf(int code) {
    CTRaster raster;
    // The raster gives a 0-based index while file dialogs count filters from 1. An index that
    // stays at -1 gives 0, which the hook below takes as Cancel.
    int index = -1;
    raster.GetSaveFilter(code, &index);
    return static_cast<DWORD>(index + 1);
}

// The hook plays the user in the file dialog: it answers with the filter in chosenIndex, or with
// Cancel while that is 0.
class PrintToRasterTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || chosenIndex == 0) return IDCANCEL;
            title = f->m_ofn.strTitle;
            // The offered index has to be noted before the line below puts the user's choice in
            // the same field.
            offeredIndex = f->m_ofn.nFilterIndex;
            f->m_selected = {"/x/out.any"};
            f->m_ofn.nFilterIndex = chosenIndex;
            return IDOK;
        });
    }
    static CString ComboText(CWnd* d, int id) {
        auto* c = static_cast<CComboBox*>(d->GetDlgItem(id));
        CString s;
        // Without a selection there is no text to fetch, and the result stays empty.
        if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
        return s;
    }
    DWORD chosenIndex = 0, offeredIndex = 0;
    CString title;
};

// The members start with values the dialog must overrule: colour 3 on a 1-bit format, dpi 0 and
// "open" switched off. On OK they come back as the format allows, 300 and 1.
TEST_F(PrintToRasterTest, TheFormatDecidesColourAndMultiPageAndOpenIsAlwaysSet) {
    const int colour = ColourFormat();
    ASSERT_NE(colour, -1);
    CDPrintToRaster dlg;
    dlg.m_strName = "/x/new_plan.tif";
    dlg.m_nFormat = kG4;
    dlg.m_nColor = 3;
    dlg.m_nDpi = 0;
    dlg.m_bOpen = 0;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(ComboText(d, R::IDC_DPI), "300");  // dpi 0 selects 300
        EXPECT_TRUE(d->IsDlgButtonChecked(R::IDC_OPEN));
        EXPECT_FALSE(d->GetDlgItem(R::IDC_COLOR)->IsWindowEnabled());
        EXPECT_EQ(ComboText(d, R::IDC_COLOR), "1-bit (black/white)");
        EXPECT_TRUE(d->GetDlgItem(R::IDC_MULTI)->IsWindowEnabled());
        // A colour format from "...": the colour list opens, multi page goes.
        chosenIndex = FilterIndexOf(colour);
        Click(d, R::IDC_BROWSE);
        // The file dialog must open on the format already chosen, not on the first in its list.
        EXPECT_EQ(offeredIndex, FilterIndexOf(kG4));
        EXPECT_EQ(title, "Save raster as");
        EXPECT_TRUE(d->GetDlgItem(R::IDC_COLOR)->IsWindowEnabled());
        EXPECT_FALSE(d->IsDlgButtonChecked(R::IDC_MULTI));
        EXPECT_FALSE(d->GetDlgItem(R::IDC_MULTI)->IsWindowEnabled());
        // Something other than 1-bit is chosen, so that going back to Group 4 has a colour to
        // reset.
        AfxUserSelect(d->GetDlgItem(R::IDC_COLOR), 2);
        // Back to Group 4: 1-bit forced, multi page checked.
        chosenIndex = FilterIndexOf(kG4);
        Click(d, R::IDC_BROWSE);
        EXPECT_FALSE(d->GetDlgItem(R::IDC_COLOR)->IsWindowEnabled());
        EXPECT_EQ(ComboText(d, R::IDC_COLOR), "1-bit (black/white)");
        EXPECT_TRUE(d->IsDlgButtonChecked(R::IDC_MULTI));
        // Cancel in the file dialog changes nothing.
        chosenIndex = 0;
        Click(d, R::IDC_BROWSE);
        // The path still is the one from the choice before: Cancel clears neither the name nor the
        // format.
        EXPECT_EQ(TextOf(d, R::IDC_FILE), "/x/out.any");
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nFormat, kG4);
    EXPECT_EQ(dlg.m_nDpi, 300);
    EXPECT_EQ(dlg.m_bOpen, 1);
    EXPECT_EQ(dlg.m_strName, "/x/out.any");
}

// The summary is size, dpi and colour joined with commas, and "multi page" is added only when it
// is set. The members are list positions: size 3 is A3, 1 is A4 and 19 is ANSI A; colour 0 is
// 1-bit, 1 is 8-bit gray and 3 is 24-bit.
TEST_F(PrintToRasterTest, OkMakesTheSummaryFromSizeDpiColourAndMultiPage) {
    const int colour = ColourFormat();
    struct Case {
        int format, size, dpi, color, multi;
        const char* want;
    } cases[] = {
        {kG4, 3, 150, 0, 1, "A3  (297 x 420 mm), 150 dpi, 1-bit (black/white), multi page"},
        {colour, 1, 96, 3, 0, "A4  (210 x 297 mm), 96 dpi, 24-bit (color)"},
        {colour, 19, 700, 1, 0, "ANSI A (8 1/2 x 11 x  in.), 700 dpi, 8-bit (gray)"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so nothing is carried over from the one before.
        CDPrintToRaster dlg;
        dlg.m_nFormat = c.format;
        dlg.m_nSize = c.size;
        dlg.m_nDpi = c.dpi;
        dlg.m_nColor = c.color;
        dlg.m_bMulti = c.multi;
        DriveModal({[&](CWnd* d) { Click(d, IDOK); }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_strDesc, c.want);
    }
    // The Part's own case: A3, 150, "8-bit (gray)", multi page, on a format
    // that takes both.
    int both = -1;
    for (const RASTERFORMAT& f : g_RasterFormats)
        if (f.bSavable && f.bColor && f.bMultiPage) {
            both = f.nCode;
            break;
        }
    // The search above may find no format with both features; stopping here gives a clear failure
    // rather than a dialog opened with code -1.
    ASSERT_NE(both, -1);
    CDPrintToRaster dlg;
    dlg.m_nFormat = both;
    dlg.m_nSize = 3;
    dlg.m_nDpi = 150;
    dlg.m_nColor = 1;
    dlg.m_bMulti = 1;
    DriveModal({[&](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strDesc, "A3  (297 x 420 mm), 150 dpi, 8-bit (gray), multi page");
}

// Stands in for the view behind the preview: it counts the start and end of printing and notes
// each page it is asked to draw.
class CPreviewDouble : public IPreviewTarget {
public:
    CRect GetClientScreenRect() override { return CRect(100, 100, 912, 740); }
    void SetPreviewRect(const CRect& page) override { rect = page; }
    void BeginPrinting(CPrintInfo* info) override {
        ++begun;
        // The number of pages is reported through the print info at the start, so the dialog must
        // call BeginPrinting before it can set its page text and buttons.
        info->SetMaxPage(pages);
    }
    void PrintPage(CDC*, CPrintInfo* info) override { printed.push_back(static_cast<int>(info->m_nCurPage)); }
    void EndPrinting(CPrintInfo*) override { ++ended; }
    UINT pages = 1;
    int begun = 0, ended = 0;
    CRect rect;
    std::vector<int> printed;
};

TEST_F(PrintToRasterTest, ThePreviewFitsThePageAndStepsThroughIt) {
    // A4 at 300 dpi is 3508 x 2480 pixels: in 800 x 600 it is 800 x 566, centred.
    const CRect fit = P::FitPage(CRect(0, 0, 800, 600), 3508, 2480);
    EXPECT_EQ(fit.Width(), 800);
    // The smaller of the two scales decides: 800 / 3508 = 0.228 against 600 / 2480 = 0.242. So the
    // width fills the area and the height is 2480 * 0.228, rounded to 566.
    EXPECT_EQ(fit.Height(), 566);
    // The space left over is split between the two sides; the tolerance of 1 allows for an odd
    // remainder or for rounding.
    EXPECT_NEAR(fit.top, 600 - fit.bottom, 1);
    const CRect tall = P::FitPage(CRect(0, 0, 800, 600), 2480, 3508);
    EXPECT_EQ(tall.Height(), 600);
    EXPECT_NEAR(tall.left, 800 - tall.right, 1);
    {
        CPreviewDouble view;
        CDPreviewToFile dlg(&view, 1, 300);
        // A4 lying on its side at 300 dpi: 297 / 25.4 * 300 is 3508 and 210 / 25.4 * 300 is 2480,
        // both rounded.
        EXPECT_EQ(dlg.m_nWidth, 3508);
        EXPECT_EQ(dlg.m_nHeight, 2480);
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(TextOf(d, P::IDC_PAGE), "1 / 1");
            EXPECT_FALSE(d->GetDlgItem(P::IDC_PREVIOUS)->IsWindowEnabled());
            EXPECT_FALSE(d->GetDlgItem(P::IDC_NEXT)->IsWindowEnabled());
            // The view is told the same rectangle the dialog draws in, so the two agree on where
            // the page lies.
            EXPECT_EQ(view.rect, dlg.m_rcPage);
            CRect over;
            d->GetWindowRect(&over);
            // The dialog lies exactly over the view's client area on the screen.
            EXPECT_EQ(over, view.GetClientScreenRect());
            EXPECT_FALSE(view.rect.IsRectEmpty());
            // This button closes the preview with IDOK, so the caller can tell it from Cancel.
            Click(d, P::IDC_SETTINGS);
        }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(view.begun, 1);
        // Each start of printing needs its one end, whichever way the preview is closed; the
        // cancelled run below checks the same.
        EXPECT_EQ(view.ended, 1);
    }
    CPreviewDouble view;
    view.pages = 3;
    CDPreviewToFile dlg(&view, 1, 300);
    DriveModal({[&](CWnd* d) {
        EXPECT_FALSE(d->GetDlgItem(P::IDC_PREVIOUS)->IsWindowEnabled());
        EXPECT_TRUE(d->GetDlgItem(P::IDC_NEXT)->IsWindowEnabled());
        Click(d, P::IDC_NEXT);
        Click(d, P::IDC_NEXT);
        EXPECT_EQ(TextOf(d, P::IDC_PAGE), "3 / 3");
        // On the last page the button is off, so the user can't step beyond the number the view
        // reported.
        EXPECT_FALSE(d->GetDlgItem(P::IDC_NEXT)->IsWindowEnabled());
        Click(d, P::IDC_PREVIOUS);
        EXPECT_EQ(TextOf(d, P::IDC_PAGE), "2 / 3");
        // Forces a repaint on page 2 and lets it run before the dialog closes; the last page the
        // view noted must then be 2, the one in the page text.
        d->Invalidate();
        AfxPumpAll();
        Click(d, P::IDC_CANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(view.ended, 1);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(view.printed.empty());
    EXPECT_EQ(view.printed.back(), 2);
}

}  // namespace
