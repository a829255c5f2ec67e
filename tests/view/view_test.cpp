/*
 * Checks the view's state logic mostly by setting members and comparing them after one call,
 * without reading any pixels. Settings come from the maps in the fixture's host, which a view
 * reads while it is being constructed, so a test fills them before it makes the view. Tests that
 * need a window let a frame create the view through a create context, which also ties it to a
 * document. Those documents live on the stack, so their auto-delete is switched off first.
 */
#include <memory>

#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/entityset.h"
#include "vector/entwmf.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/paperframe.h"

namespace {

// --- settings -------------------------------------------------------------------------------

TEST_F(ViewTest, SettingsTakeTheirDefaultsWhereTheProgramSettingsHoldNothing) {
    // Nothing was put into host, so the constructor's load finds no key and each field checked
    // here shows its fallback.
    CQentXPView view;
    const CPrintSettings& p = view.m_print;
    EXPECT_EQ(p.m_bPaperHead, 0);
    EXPECT_EQ(p.m_bAllPages, 1);
    EXPECT_EQ(p.m_nRasterFormat, -1);
    EXPECT_EQ(p.m_bRasterOpen, 1);
    EXPECT_EQ(p.m_bRasterMulti, 1);
    EXPECT_DOUBLE_EQ(p.m_dScale1, 1.0);
    EXPECT_DOUBLE_EQ(p.m_dScale2, 1.0);
    EXPECT_EQ(p.m_strText, "");
    EXPECT_EQ(p.m_pBatchRaster, nullptr);
    EXPECT_EQ(p.m_bLastOfBatch, 1);
    const CPdfOutputSettings& d = view.m_pdf;
    EXPECT_EQ(d.m_bAuto, 1);
    EXPECT_EQ(d.m_nWidth, 2970000);
    EXPECT_EQ(d.m_nHeight, 2100000);
    EXPECT_EQ(d.m_nDpi, 300);
    EXPECT_EQ(d.m_bColor, 1);
    EXPECT_EQ(d.m_bAll, 1);
    EXPECT_EQ(d.m_bOrigin, 0);
    EXPECT_EQ(d.m_nMargin, 10);
    EXPECT_EQ(view.m_bFilled, 1);
}

TEST_F(ViewTest, EveryKeyLoadsItsField) {
    // Pairs a key with a pointer to the member it should fill, so that one table serves both the
    // writing loop and the checking loop.
    struct IntKey {
        const char* key;
        int CPrintSettings::*field;
    };
    const IntKey ints[] = {
        {"PWbPaperHead", &CPrintSettings::m_bPaperHead}, {"PWbFileName", &CPrintSettings::m_bFileName},
        {"PWbTime", &CPrintSettings::m_bTime},           {"PWbScale", &CPrintSettings::m_bScale},
        {"PWbText", &CPrintSettings::m_bText},           {"PWiWhat", &CPrintSettings::m_nWhat},
        {"PWm_Pages", &CPrintSettings::m_bAllPages},     {"PWbFit", &CPrintSettings::m_bFit},
        {"PWm_XPos", &CPrintSettings::m_nXPos},          {"PWm_YPos", &CPrintSettings::m_nYPos},
        {"PWm_PenBW", &CPrintSettings::m_bPenBW},        {"PWm_bUsePenwidth", &CPrintSettings::m_bUsePenwidth},
        {"PWnoMargins", &CPrintSettings::m_bNoMargins},  {"PrintWaterMark", &CPrintSettings::m_bWaterMark},
        {"PWRsize", &CPrintSettings::m_nRasterSize},     {"PWRformat", &CPrintSettings::m_nRasterFormat},
        {"PWRdpi", &CPrintSettings::m_nRasterDpi},       {"PWRcolor", &CPrintSettings::m_nRasterColor},
        {"PWRopen", &CPrintSettings::m_bRasterOpen},     {"PWRmulti", &CPrintSettings::m_bRasterMulti},
    };
    // The twenty keys get 100 to 119. No field can then pass by keeping a default such as 0, 1 or
    // -1, or by being filled from a neighbour's key. The print flags in the table come back as the
    // stored number, unlike PdfOrigin, which is reduced to 0 or 1.
    int value = 100;
    for (const IntKey& k : ints) host.ints[k.key] = value++;
    host.strings["PWstrText"] = "Head";
    host.strings["PWRname"] = "/tmp/out.tif";
    host.strings["PWRdesc"] = "TIFF";
    host.doubles["PWscale1"] = 2.5;
    host.doubles["PWscale2"] = 0.5;
    host.ints["PdfAuto"] = 0;
    host.ints["PdfXSize"] = 4200000;
    host.ints["PdfYSize"] = 2970000;
    host.ints["PdfDpi"] = 150;
    host.ints["PdfColor"] = 0;
    host.ints["PdfAll"] = 0;
    host.ints["PdfOrigin"] = 7;   // any non-zero is on
    host.ints["PdfMargin"] = 5;
    host.ints["Filled"] = 0;
    // Has to come after the maps are filled, because the constructor is what reads them.
    CQentXPView view;
    // Counting restarts so that the second pass over the table, in the same order, expects the
    // number each key was given.
    value = 100;
    for (const IntKey& k : ints) EXPECT_EQ(view.m_print.*k.field, value++) << k.key;
    EXPECT_EQ(view.m_print.m_strText, "Head");
    EXPECT_EQ(view.m_print.m_strRasterName, "/tmp/out.tif");
    EXPECT_EQ(view.m_print.m_strRasterDesc, "TIFF");
    EXPECT_DOUBLE_EQ(view.m_print.m_dScale1, 2.5);
    EXPECT_DOUBLE_EQ(view.m_print.m_dScale2, 0.5);
    EXPECT_EQ(view.m_pdf.m_bAuto, 0);
    EXPECT_EQ(view.m_pdf.m_nWidth, 4200000);
    EXPECT_EQ(view.m_pdf.m_nHeight, 2970000);
    EXPECT_EQ(view.m_pdf.m_nDpi, 150);
    EXPECT_EQ(view.m_pdf.m_bColor, 0);
    EXPECT_EQ(view.m_pdf.m_bAll, 0);
    EXPECT_EQ(view.m_pdf.m_bOrigin, 1);
    EXPECT_EQ(view.m_pdf.m_nMargin, 5);
    EXPECT_EQ(view.m_bFilled, 0);
}

TEST_F(ViewTest, AScaleThatIsNotAboveZeroReadsAsOne) {
    // Zero is the boundary and -2 lies beyond it; both must give way to 1.
    for (double stored : {0.0, -2.0}) {
        host.doubles["PWscale1"] = stored;
        host.doubles["PWscale2"] = stored;
        // A new object in each pass, so that a 1.0 left by the first value cannot hide a failure
        // with the second.
        CPrintSettings p;
        p.Load(host);
        EXPECT_DOUBLE_EQ(p.m_dScale1, 1.0) << stored;
        EXPECT_DOUBLE_EQ(p.m_dScale2, 1.0) << stored;
    }
}

// --- reset and activation ------------------------------------------------------------------

TEST_F(ViewTest, ResetViewDropsTheDrawingStateAndReloadsThePrintSettings) {
    CToolTestView view;
    // Stored after the view has loaded its settings, so m_bFit can become 1 only through the
    // reload inside ResetView.
    host.ints["PWbFit"] = 1;
    // From here each member gets a value other than the one expected after the reset, so a member
    // that ResetView skips is noticed.
    view.m_bSuspended = 0;
    view.m_rcVisible.SetRect(0, 0, 1000, 1000);
    view.m_pGraph = new CTGraph;
    view.m_pZoomHistory = new CZoomNode{CRect(1, 2, 3, 4), new CZoomNode{CRect(5, 6, 7, 8), nullptr}};
    view.m_pSelOutline = new CRgn;
    view.m_bMagnifier = 1;
    view.m_nRotValue = 3;
    view.m_rcZoomLock.SetRect(0, 0, 10000, 10000);
    view.m_bPageWheel = 1;
    view.StoreHandOver(new CTool);
    view.SetTool(5);
    // Drops what installing the tools logged, because the log is compared as a whole below.
    ToolLog().clear();
    view.ResetView();
    // The single entry shows that the current tool is destroyed without being ended first; a tool
    // with id 0 takes its place.
    EXPECT_EQ(ToolLog(), std::vector<std::string>{"delete 5"});   // no End
    EXPECT_EQ(view.GetTool()->GetToolId(), 0);
    EXPECT_TRUE(view.m_rcVisible.IsRectEmpty());
    EXPECT_EQ(view.m_pGraph, nullptr);
    EXPECT_EQ(view.m_pZoomHistory, nullptr);
    EXPECT_EQ(view.m_pSelOutline, nullptr);
    EXPECT_EQ(view.PeekHandOver(), nullptr);
    EXPECT_EQ(view.m_bMagnifier, 0);
    // The cleared value here is -1, not 0 as for the flags around it.
    EXPECT_EQ(view.m_nRotValue, -1);
    EXPECT_TRUE(view.m_rcZoomLock.IsRectEmpty());
    EXPECT_EQ(view.m_bPageWheel, 0);
    EXPECT_EQ(view.m_bSuspended, 1);
    EXPECT_EQ(view.m_print.m_bFit, 1);
    // A reset leaves the view suspended. Being deactivated does not change that; only the call
    // with TRUE lifts it.
    view.OnActivateView(FALSE, nullptr, &view);
    EXPECT_EQ(view.m_bSuspended, 1);
    view.OnActivateView(TRUE, &view, nullptr);
    EXPECT_EQ(view.m_bSuspended, 0);
}

TEST_F(ViewTest, PageRectanglesAreStoredOnlyWhenShownAndTakenOnce) {
    CQentXPView view;
    EXPECT_FALSE(view.RememberPageRect(0));   // nothing shown yet
    view.m_rcVisible.SetRect(10, 20, 30, 40);
    EXPECT_TRUE(view.RememberPageRect(0));
    // Overwrites the visible rectangle, so that the values seen after the restore must come from
    // the stored copy.
    view.m_rcVisible.SetRect(0, 0, 5, 5);
    // Page 1 was never stored, so there is nothing to restore.
    EXPECT_FALSE(view.RestorePageRect(1));
    EXPECT_TRUE(view.RestorePageRect(0));
    EXPECT_EQ(view.m_rcVisible, CRect(10, 20, 30, 40));
    // Restoring removes the stored rectangle, so a second request for the same page fails.
    EXPECT_FALSE(view.RestorePageRect(0));
}

// --- the view in a window ---------------------------------------------------------------

class WindowViewTest : public ViewTest {
protected:
    // A frame holding a new view of doc; the frame deletes itself and the view.
    CQentXPView* MakeView(CQentXPDoc* doc) {
        // Kept in the member so that TearDown can still destroy the window when an assertion ends
        // the test early.
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = doc;
        // Gives null when no view of this class was created, so callers assert on the result
        // before using it.
        return dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
    }
    // The frame deletes itself with its window, so a test that destroys it must also set the
    // member to null; otherwise the check here would read a deleted object.
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    }
    CFrameWnd* frame = nullptr;
};

TEST_F(WindowViewTest, InitialUpdateSetsScrollRangesInUnitsOf1024AndTheInitialTool) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;   // it lives on the stack
    doc.m_nKind = 2;
    doc.m_pRaster = new CRaster(3000, 6000, 300);   // 2540000 x 5080000 world units
    // Both offsets are whole multiples of 1024, 10 and -20, so the scroll positions expected below
    // come out without rounding.
    doc.m_pRaster->SetPosition(10240, -20480);
    doc.m_nInitialTool = kToolPan;
    CQentXPView* view = MakeView(&doc);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->GetStyle() & WS_CLIPCHILDREN);
    view->OnInitialUpdate();
    int lo = 0, hi = 0;
    // The range reaches one page width beyond each side, as 2l - r is l minus the width. Here
    // -2529760 / 1024 gives -2470 and 5090240 / 1024 gives 4970, the division cutting towards
    // zero.
    view->GetScrollRange(SB_HORZ, &lo, &hi);
    // left 10240, right 2550240: [(2l - r) / 1024, (2r - l) / 1024]
    EXPECT_EQ(lo, (2 * 10240 - 2550240) / 1024);
    EXPECT_EQ(hi, (2 * 2550240 - 10240) / 1024);
    EXPECT_EQ(view->GetScrollPos(SB_HORZ), 10);
    view->GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, (2 * -20480 - 5059520) / 1024);
    // The top is negative, so subtracting it adds 20480: 10139520 / 1024 gives 9901.
    EXPECT_EQ(hi, (2 * 5059520 + 20480) / 1024);
    EXPECT_EQ(view->GetScrollPos(SB_VERT), -20);
    EXPECT_EQ(view->m_rcDocExtent, CRect(10240, -20480, 2550240, 5059520));
    EXPECT_EQ(view->m_bPageWheel, 1);   // started with the pan tool
    // Destroying the frame takes the view with it, and the view must leave the document's list,
    // which is then empty.
    frame->DestroyWindow();
    frame = nullptr;
    EXPECT_EQ(doc.GetFirstViewPosition(), nullptr);
}

TEST_F(WindowViewTest, ScrollRangesOfAHugeExtentStayInTheIntRange) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;   // it lives on the stack
    doc.m_nKind = 2;
    // At 254000 world units to the inch, 2000000000 pixels at 1 dpi span about 5.08e14 units,
    // while an int ends near 2.1e9.
    doc.m_pRaster = new CRaster(2000000000, 2000000000, 1);   // far beyond the int range in world units
    doc.m_nInitialTool = kToolZoom;
    CQentXPView* view = MakeView(&doc);
    ASSERT_NE(view, nullptr);
    view->OnInitialUpdate();
    int lo = 0, hi = 0;
    view->GetScrollRange(SB_HORZ, &lo, &hi);
    // Signs and order are checked instead of exact limits; a value that wrapped round could flip a
    // sign or swap the two ends.
    EXPECT_LT(lo, 0);
    EXPECT_GT(hi, 0);
    EXPECT_LT(lo, hi);
    EXPECT_EQ(view->m_bPageWheel, 0);
}

// A frame that records the messages offered to it.
class CRecordingFrame : public CFrameWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        offered.push_back(pMsg->message);
        // FALSE reports the message as not consumed, so the recorder only listens.
        return FALSE;
    }
    std::vector<UINT> offered;
};

TEST_F(ViewTest, OnlyTheRightButtonIsAlsoOfferedToTheParentFrame) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    auto* frame = new CRecordingFrame;
    ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
    ctx.m_pCurrentDoc = &doc;
    auto* view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
    ASSERT_NE(view, nullptr);
    // The messages are handed straight to the view's filter with its own window handle, so none of
    // them has to pass through a queue.
    for (UINT m : {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_KEYDOWN}) {
        MSG msg{};
        msg.hwnd = view->m_hWnd;
        msg.message = m;
        view->PreTranslateMessage(&msg);
    }
    EXPECT_EQ(frame->offered, std::vector<UINT>{WM_RBUTTONDOWN});
    frame->DestroyWindow();
}

// --- the paper frame ----------------------------------------------------------------------

TEST_F(ViewTest, APaperFrameHoldsOnlyASingleSelectedPaperFrameAndSelectsItAgainOnRelease) {
    CQZVdb vdb;
    auto* paper = new CEntityWmf();
    paper->SetFlags(WMF_PAPER);
    paper->m_nX2 = 2100000;
    paper->m_nY2 = 2970000;
    auto* picture = new CEntityWmf();
    const POSITION paperPos = vdb.AddEntity(paper, nullptr);
    const POSITION picturePos = vdb.AddEntity(picture, nullptr);

    vdb.Select(picturePos, TRUE);   // a picture that is not a paper frame
    EXPECT_EQ(CPaperFrame(&vdb).GetEntity(), nullptr);
    // FALSE keeps the picture selected beside the paper frame, so the selection is no longer a
    // single entity.
    vdb.Select(paperPos, FALSE);    // two entities
    EXPECT_EQ(CPaperFrame(&vdb).GetEntity(), nullptr);
    vdb.ClearSelection();
    EXPECT_EQ(CPaperFrame(&vdb).GetEntity(), nullptr);   // none
    EXPECT_EQ(CPaperFrame(nullptr).GetEntity(), nullptr);

    vdb.Select(paperPos, TRUE);
    // Sets the entity's own flag, so that the check after the paper frame is made can see it
    // cleared.
    paper->SetSelected(1);
    {
        // The inner scope ends the view's life before the last check, which depends on its
        // destructor giving up the paper frame.
        CQentXPView view;
        view.m_pPaperFrame = new CPaperFrame(&vdb);
        ASSERT_EQ(view.m_pPaperFrame->GetEntity(), paper);
        EXPECT_FALSE(paper->IsSelected());   // no grips on the paper
        const RECT r = view.m_pPaperFrame->GetBoundRect();
        EXPECT_EQ(CRect(r), CRect(0, 0, 2100000, 2970000));
        CTGraph graph;
        // Maps 2100000 x 2970000 world units onto 210 x 297 pixels, 10000 units to a pixel, so the
        // region's box should have that size, give or take a pixel of rounding.
        graph.FitWorldRect(0, 0, 210, 297, 0, 0, 2100000, 2970000, 1.0);
        POINT corners[4];
        ASSERT_TRUE(view.m_pPaperFrame->GetCorners(&graph, corners));
        CRgn region;
        ASSERT_TRUE(view.m_pPaperFrame->GetRegion(&graph, region));
        CRect box;
        region.GetRgnBox(&box);
        EXPECT_NEAR(box.Width(), 210, 1);
        EXPECT_NEAR(box.Height(), 297, 1);
    }
    EXPECT_TRUE(paper->IsSelected());   // the view released it
}

}  // namespace

namespace {

// The first paint only invalidates while the view's document is the only
// one open (counted in the application's first template).
TEST_F(ViewTest, TheFirstPaintFlagIsSetWhileAtMostOneDocumentIsOpen) {
    {
        CQentXPView alone;   // no application
        EXPECT_EQ(alone.m_bFirstPaint, 1);
    }
    CWinApp app("Morvalen");
    auto* tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CQentXPView));
    app.AddDocTemplate(tpl);
    CQentXPDoc first, second;
    first.m_bAutoDelete = second.m_bAutoDelete = FALSE;
    tpl->AddDocument(&first);
    {
        // The flag is decided during construction, so each count of open documents needs a view of
        // its own.
        CQentXPView view;
        EXPECT_EQ(view.m_bFirstPaint, 1);
    }
    tpl->AddDocument(&second);
    {
        CQentXPView view;
        EXPECT_EQ(view.m_bFirstPaint, 0);
    }
    // Both documents are destroyed before app, being declared after it, so they are taken out of
    // the template while they still exist.
    tpl->RemoveDocument(&second);
    tpl->RemoveDocument(&first);
}

}  // namespace
