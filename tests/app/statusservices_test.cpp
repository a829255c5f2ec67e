// The status services on a ribbon status bar with the main window's elements.
#include <gtest/gtest.h>

#include "afxwin.h"
#include "app/statusservices.h"
#include "platform/uikit/uikit.h"
#include "platform/winapi/userlocale.h"
#include "vectorize/vectorizehost.h"
#include "winapi.h"

namespace {

// The bar is handed elements made with new, and the fixture keeps plain pointers to them for the
// checks without deleting them itself.
class Status : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrameWnd;  // deletes itself when destroyed
        ASSERT_TRUE(frame->Create(nullptr, "Main"));
        ASSERT_TRUE(bar.Create(frame));
    // Panes of 200, 120 and 30 pixels and a combo of 40 leave 410 of 800 free.
        bar.MoveWindow(0, 0, 800, 24);
        bar.AddElement(new CBCGPRibbonStatusBarPane(CStatusServices::kInfoPane, ""), "Info");
        bar.AddExtendedElement(coordinates = new CBCGPRibbonStatusBarPane(CStatusServices::kCoordinatesPane, ""), "");
        bar.AddExtendedElement(layer = new CBCGPRibbonStatusBarPane(CStatusServices::kLayerPane, ""), "");
        bar.AddExtendedElement(colour = new CBCGPRibbonStatusBarPane(CStatusServices::kColorPane, ""), "");
        bar.AddExtendedElement(combo = new CBCGPRibbonComboBox(CStatusServices::kPageCombo, FALSE, 40), "");
        // The widths are set by hand because the tests calculate with them: 200 + 120 + 30 + 40 =
        // 390 pixels taken, the figure that the progress tests subtract.
        coordinates->m_nWidth = 200;
        layer->m_nWidth = 120;
        colour->m_nWidth = 30;
        info = bar.FindByID(CStatusServices::kInfoPane);
        status.Attach(&bar);
        // Without this flag most setters leave the bar untouched, as the last part of
        // SuppressedAndNotReady shows.
        status.m_bReady = 1;
        AfxGetResources().AddString(17843, "Searching for corners");
        AfxGetResources().AddString(17845, "The tracing created %s new entities");
    }
    void TearDown() override {
        // The bar goes first, while its parent frame still exists; the frame then deletes itself,
        // so its pointer must not be used afterwards.
        bar.DestroyWindow();
        frame->DestroyWindow();
    }
    // Looked up anew on each call because SetProgress creates and removes the element; a stored
    // pointer could dangle. The result is null while there is no progress bar.
    CBCGPRibbonProgressBar* Progress() {
        return dynamic_cast<CBCGPRibbonProgressBar*>(bar.FindByID(CStatusServices::kProgressBar));
    }
    CFrameWnd* frame = nullptr;
    CBCGPRibbonStatusBar bar;
    CBCGPBaseRibbonElement* info = nullptr;
    CBCGPRibbonStatusBarPane *coordinates = nullptr, *layer = nullptr, *colour = nullptr;
    CBCGPRibbonComboBox* combo = nullptr;
    CStatusServices status;
};

TEST_F(Status, ProgressOnlyMovesForwardAndZeroRemovesTheBar) {
    status.SetProgress(50);
    ASSERT_NE(Progress(), nullptr);
    EXPECT_EQ(Progress()->GetPos(), 50);
    // Of the 410 free pixels the progress bar takes 395, leaving 15 unused, and its height is 2
    // less than the status bar's 24.
    EXPECT_EQ(Progress()->m_nWidth, 800 - 390 - 15);
    EXPECT_EQ(Progress()->m_nHeight, 22);
    // A lower value is ignored while the bar is shown: both the position and the stored progress
    // stay at 50.
    status.SetProgress(30);
    EXPECT_EQ(Progress()->GetPos(), 50);
    EXPECT_EQ(status.m_nProgress, 50);
    const int redraws = bar.m_nRedrawCount;
    status.SetProgress(0);
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(status.m_nProgress, -1);
    EXPECT_GT(bar.m_nRedrawCount, redraws);
    // The 30 refused above is accepted now, because zero put the stored progress back to -1 and a
    // new run starts from there.
    status.SetProgress(30);
    ASSERT_NE(Progress(), nullptr);
    EXPECT_EQ(Progress()->GetPos(), 30);
}

TEST_F(Status, NoBarWhileTheFreeWidthIsBelowThirtyFivePixels) {
    struct Case {
        int width;
        bool bar;
    } cases[] = {{390 + 34, false}, {390 + 35, true}};
    for (const Case& c : cases) {
        // Zero ends the previous case's run, so 40 is judged on the new width and not against an
        // existing bar.
        status.SetProgress(0);
        bar.MoveWindow(0, 0, c.width, 24);
        status.SetProgress(40);
        EXPECT_EQ(Progress() != nullptr, c.bar) << c.width;
        // A refused bar leaves the stored progress at -1 and not 40; otherwise it would claim
        // progress that is not displayed.
        EXPECT_EQ(status.m_nProgress, c.bar ? 40 : -1) << c.width;
    }
    // The next call tries again once there is room.
    status.SetProgress(0);
    // At 380 the panes alone need 390, so the free width is negative, which must also count as no
    // room.
    bar.MoveWindow(0, 0, 380, 24);
    status.SetProgress(10);
    EXPECT_EQ(Progress(), nullptr);
    bar.MoveWindow(0, 0, 800, 24);
    status.SetProgress(20);
    ASSERT_NE(Progress(), nullptr);
    EXPECT_EQ(Progress()->GetPos(), 20);
}

TEST_F(Status, TextsRedrawOnlyWhenTheyChangeAndFormatOnlyWithAnArgument) {
    status.SetStatusText("Working");
    EXPECT_STREQ(info->GetText(), "Working");
    const int redraws = info->m_nRedrawCount;
    status.SetStatusText("Working");
    EXPECT_EQ(info->m_nRedrawCount, redraws);
    // A null argument leaves the string unformatted, so the %s stays visible; only a real argument
    // such as "12" replaces it.
    status.SetStatusTextId(17845, nullptr);
    EXPECT_STREQ(info->GetText(), "The tracing created %s new entities");
    status.SetStatusTextId(17845, "12");
    EXPECT_STREQ(info->GetText(), "The tracing created 12 new entities");
    status.SetStatusTextId(17843);  // the vectoriser's form
    EXPECT_STREQ(info->GetText(), "Searching for corners");
}

TEST_F(Status, CoordinatesInTheLocaleAndTheProgramUnit) {
    const MorvalenNumberSeparators point{".", ",", ";"};
    ScopedLocaleOverride scope(&point);
    // Coordinates are divided by 10000 and shown with one decimal: 123456 gives 12.3 and 20000
    // gives 2.0. A third value that is not zero follows after "<", so 5000 reads 0.5.
    status.SetCoordinates(123456, 20000, 0);
    EXPECT_STREQ(coordinates->GetText(), " 12.3;2.0 mm");
    status.SetCoordinates(123456, 20000, 5000);
    EXPECT_STREQ(coordinates->GetText(), " 12.3;2.0<0.5 mm");
    const MorvalenNumberSeparators comma{",", "."};
    // The inner override takes effect over the outer one until the test ends. Now 12345678 becomes
    // 1234.5678, rounded to 1.234,6 with the point grouping thousands and the comma as decimal
    // sign.
    ScopedLocaleOverride inner(&comma);
    status.SetCoordinates(12345678, -20000, 0);
    EXPECT_STREQ(coordinates->GetText(), " 1.234,6;-2,0 mm");
    // x = -1 clears whatever y and z are; an equal text is still redrawn.
    const int redraws = coordinates->m_nRedrawCount;
    status.SetCoordinates(-1, 5, 7);
    EXPECT_STREQ(coordinates->GetText(), "");
    status.SetCoordinates(-1, 0, 0);
    EXPECT_EQ(coordinates->m_nRedrawCount, redraws + 2);
}

TEST_F(Status, LayerColourAndPageCombo) {
    status.SetCurrentLayer("Walls");
    EXPECT_STREQ(layer->GetText(), "Walls");
    const int redraws = layer->m_nRedrawCount;
    status.SetCurrentLayer("Walls");
    EXPECT_EQ(layer->m_nRedrawCount, redraws);
    status.SetCurrentColor(RGB(1, 2, 3), FALSE);
    EXPECT_EQ(COLORREF(colour->GetData()), RGB(1, 2, 3));
    // With TRUE the colour passed in is disregarded and -1 is stored in its place.
    status.SetCurrentColor(RGB(1, 2, 3), TRUE);
    EXPECT_EQ(COLORREF(colour->GetData()), COLORREF(-1));

    EXPECT_EQ(status.m_bPageComboDirty, 1);
    status.FillPageCombo(0);  // the empty combo already holds 0 items
    EXPECT_EQ(status.m_bPageComboDirty, 1);
    status.FillPageCombo(3);
    ASSERT_EQ(combo->GetCount(), 3);
    // Items are numbered from 1 while selections count from 0, so index 2 holds "3". Filling also
    // selects the first page and clears the dirty flag.
    EXPECT_STREQ(combo->GetItem(2), "3");
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(status.m_bPageComboDirty, 0);
    status.SetCurrentPage(2);
    status.FillPageCombo(3);  // fills once: the selection stays
    EXPECT_EQ(combo->GetCurSel(), 2);
    // Index 7 is past the three items, which leaves nothing selected instead of keeping page 2.
    status.SetCurrentPage(7);
    EXPECT_EQ(combo->GetCurSel(), -1);
}

TEST_F(Status, SuppressedAndNotReady) {
    // Suppression holds back only the info text and the progress bar; coordinates and layer still
    // come through.
    status.m_bSuppressed = 1;
    status.SetStatusText("Tool");
    status.SetStatusTextId(17843, nullptr);
    status.SetProgress(40);
    status.SetCoordinates(10000, 10000, 0);
    status.SetCurrentLayer("A");
    EXPECT_STREQ(info->GetText(), "");
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_STRNE(coordinates->GetText(), "");
    EXPECT_STREQ(layer->GetText(), "A");

    status.m_bSuppressed = 0;
    status.m_bReady = 0;
    status.SetStatusText("x");
    status.SetProgress(40);
    // This call would clear the coordinates, so the text left from the suppressed part proves that
    // it was ignored.
    status.SetCoordinates(-1, 0, 0);
    status.SetCurrentLayer("B");
    status.SetCurrentColor(5, FALSE);
    status.FillPageCombo(2);
    EXPECT_STREQ(info->GetText(), "");
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_STRNE(coordinates->GetText(), "");
    EXPECT_STREQ(layer->GetText(), "A");
    EXPECT_EQ(colour->GetData(), 0u);
    // The page combo is the exception: it is filled even while the services are not ready.
    EXPECT_EQ(combo->GetCount(), 2);
}

TEST_F(Status, TheVectorisersHostHasAMainFrameOnlyWithABar) {
    // The fixture's object becomes the registered one for the whole process, so the previous one
    // is kept and put back at the end, before this object is destroyed.
    CStatusServices* old = RegisterStatusServices(&status);
    EXPECT_EQ(&GetVectorizeHost(), &status);
    EXPECT_TRUE(GetVectorizeHost().HasMainFrame());
    GetVectorizeHost().SetProgress(25);
    ASSERT_NE(Progress(), nullptr);
    // The progress bar is removed while the status bar is still attached, since the services
    // cannot reach it after Attach(nullptr).
    GetVectorizeHost().SetProgress(0);
    status.Attach(nullptr);
    EXPECT_FALSE(GetVectorizeHost().HasMainFrame());
    GetVectorizeHost().SetStatusText("nothing");  // no bar: nothing happens
    RegisterStatusServices(old);
    EXPECT_EQ(GetStatusServices(), old);
}

}  // namespace
