// The dialogs of the view's edit commands: the fill colour dialog (the colour
// dialog and the screen pick set the pen at once; "Fill" and "Cancel" only
// answer the caller), and the registered dialogs the view opens.
#include "output/dialogs/fillcolor.h"

#include <functional>

#include "cadexchange/ddentity.h"
#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/doprint.h"
#include "output/dialogs/pensize.h"
#include "output/dialogs/printtoraster.h"
#include "output/dialogs/tooldialogs.h"
#include "output/dialogs/viewprint.h"
#include "raster/craster.h"
#include "tests/output/dialogs/viewframe.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "tests/view/viewtest.h"
#include "vector/dialogs/layersheet.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/tooldialogs.h"
#include "view/viewdialogs.h"

namespace {

// A screen whose every pixel is one colour.
class ScreenHost : public CTestViewHost {
public:
    // The point is ignored, so a pick gives the same colour wherever it lands outside the dialog.
    BOOL GetScreenPixel(const POINT&, COLORREF& colour) override {
        ++reads;
        colour = screen;
        return TRUE;
    }
    // Blue differs from the red that the colour dialog answers with, so the pen colour tells which
    // of the two set it last.
    COLORREF screen = RGB(0, 0, 255);
    int reads = 0;
};

class FillColorTest : public VDialogsTest {
protected:
    ScreenHost host;
    // Declared after host and so destroyed before it: the scope holds a pointer to host.
    ScopedViewHost scope{&host};
    CRaster raster{300, 3, 20, 20, 0, 0};  // 24 bits: every colour is its own
};

TEST_F(FillColorTest, TheColourDialogAndAPickOutsideSetThePenAtOnce) {
    struct Case {
        const char* what;
        int button;
        INT_PTR answer;
    };
    // Both rows expect the same pen at the end; the button decides only what DoModal returns.
    const Case cases[] = {{"Fill", IDOK, IDOK}, {"Cancel", IDCANCEL, IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to black for each round, otherwise the second would start on the blue left by the
        // first.
        raster.SetPenColor(RGB(0, 0, 0));
        colorAnswer = RGB(255, 0, 0);
        COLORREF afterDialog = 0, afterPick = 0, afterInside = 0;
        CDFillColor dlg(&raster);
        DriveModal({[&](CWnd* d) {
                        Click(d, CDFillColor::IDC_SELECT);
                        afterDialog = raster.GetPenColor();
                    },
                    [&](CWnd* d) {
                        CRect r;
                        d->GetWindowRect(&r);
                        // 40 pixels right of and below the window's corner is outside the dialog,
                        // so the pick reads the screen and the pen turns from red to blue.
                        EXPECT_TRUE(dlg.PickAt(CPoint(r.right + 40, r.bottom + 40)));
                        afterPick = raster.GetPenColor();
                        EXPECT_FALSE(dlg.PickAt(r.CenterPoint())) << "a press on the dialog picks nothing";
                        afterInside = raster.GetPenColor();
                    },
                    [&](CWnd* d) { Click(d, c.button); }});
        EXPECT_EQ(dlg.DoModal(), c.answer);
        EXPECT_EQ(afterDialog, RGB(255, 0, 0));
        EXPECT_EQ(afterPick, RGB(0, 0, 255));
        EXPECT_EQ(afterInside, RGB(0, 0, 255));
        EXPECT_EQ(raster.GetPenColor(), RGB(0, 0, 255));
    }
}

// The dialog holds the mouse while it is open, except while the colour dialog
// is, and lets it go on every way out; its swatch is a sunken frame around
// the pen colour.
TEST_F(FillColorTest, TheCaptureIsLetGoOnEveryWayOutAndTheSwatchIsFramed) {
    // The last two ways out use no button: Escape comes in as the command IDCANCEL and the title
    // bar's close as WM_CLOSE, and both have to release the mouse as well.
    struct Case {
        const char* what;
        std::function<void(CWnd*)> close;
    } cases[] = {
        {"Fill", [](CWnd* d) { Click(d, IDOK); }},
        {"Cancel", [](CWnd* d) { Click(d, IDCANCEL); }},
        {"Escape", [](CWnd* d) { d->SendMessage(WM_COMMAND, IDCANCEL); }},
        {"closed", [](CWnd* d) { d->SendMessage(WM_CLOSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raster.SetPenColor(RGB(10, 200, 30));
        // A value that is neither null nor a real window. The check for null below can then pass
        // only if the hook has run and found no capture.
        HWND duringColourDialog = reinterpret_cast<HWND>(1);
        // Stands in for the colour dialog during the click on IDC_SELECT. It notes who has the
        // mouse at that moment and answers IDCANCEL, so the pen keeps RGB(10, 200, 30), the colour
        // expected inside the swatch later.
        AfxSetCommonDialogHook([&](CCommonDialog*) -> INT_PTR {
            duringColourDialog = ::GetCapture();
            return IDCANCEL;
        });
        CDFillColor dlg(&raster);
        bool heldOpen = false, heldAfter = false;
        COLORREF frameTopLeft = 0, frameBottomRight = 0, inside = 0;
        DriveModal({[&](CWnd* d) {
            heldOpen = ::GetCapture() == d->m_hWnd;
            Click(d, CDFillColor::IDC_SELECT);
            // Click returns only after the colour dialog has closed, so this sees whether the
            // capture was taken back.
            heldAfter = ::GetCapture() == d->m_hWnd;
            CWnd* swatch = d->GetDlgItem(CDFillColor::IDC_SWATCH);
            // The swatch has to be painted before its surface is read, hence the pump after the
            // invalidation.
            swatch->Invalidate();
            AfxPumpAll();
            CSize size;
            const BYTE* px = AfxGetSurface(swatch->m_hWnd, &size);
            ASSERT_NE(px, nullptr);
            // The surface has four bytes a pixel, stored blue, green, red, with rows following
            // each other without padding. In a swatch 30 pixels wide, at(1, 1) starts at byte (1 *
            // 30 + 1) * 4 = 124.
            auto at = [&](int x, int y) {
                const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
                return RGB(p[2], p[1], p[0]);
            };
            // The frame is one pixel thick: opposite corners show its dark and its light edge, and
            // (1, 1) is the first pixel of the pen colour.
            frameTopLeft = at(0, 0);
            frameBottomRight = at(size.cx - 1, size.cy - 1);
            inside = at(1, 1);
            c.close(d);
        }});
        dlg.DoModal();
        EXPECT_TRUE(heldOpen);
        EXPECT_EQ(duringColourDialog, nullptr) << "the colour dialog had the mouse";
        EXPECT_TRUE(heldAfter) << "taken again after the colour dialog";
        EXPECT_EQ(::GetCapture(), nullptr);
        EXPECT_EQ(frameTopLeft, GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(frameBottomRight, GetSysColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(inside, RGB(10, 200, 30));
    }
}

TEST_F(FillColorTest, TheRegisteredViewDialogsAnswerFillAndCancel) {
    // Installs the dialogs that GetViewDialogs hands out, so it comes before the first
    // RunFillColor.
    RegisterToolDialogs();
    DriveModal({[](CWnd* d) { Click(d, IDOK); }});
    EXPECT_TRUE(GetViewDialogs().RunFillColor(&raster));
    DriveModal({[](CWnd* d) { Click(d, IDCANCEL); }});
    EXPECT_FALSE(GetViewDialogs().RunFillColor(&raster));
    // The registrations do not end with the fixture, so each test that makes them clears both for
    // the next one.
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
}

TEST_F(FillColorTest, TheLayerListOpensTheLayerSheetOnTheViewsDocument) {
    CQentXPDoc doc;
    // The document lives on the stack; with auto-delete on, the framework would delete it when its
    // last view closes.
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_nKind = 1;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = ViewOf(doc, frame);
    ASSERT_NE(view, nullptr);
    RegisterToolDialogs();
    CString caption;
    // Stays -1 if the sheet, its active page or the list is not of the expected type, so a failed
    // cast shows up as a wrong count and not as a crash.
    int layers = -1;
    DriveModal({[&](CWnd* d) {
        d->GetWindowText(caption);
        auto* sheet = dynamic_cast<CPropertySheet*>(d);
        CPropertyPage* page = sheet ? sheet->GetActivePage() : nullptr;
        if (auto* list = page ? dynamic_cast<CListCtrl*>(page->GetDlgItem(IDC_LAYER_LIST)) : nullptr)
            layers = list->GetItemCount();
        d->SendMessage(WM_COMMAND, IDCANCEL);
    }});
    // Sent as a menu choice would be. With a null handler info OnCmdMsg runs the handler rather
    // than only looking it up, and the sheet is modal, so caption and layers are filled in when
    // the call returns.
    view->OnCmdMsg(32820, CN_COMMAND, nullptr, nullptr);
    EXPECT_FALSE(caption.IsEmpty());
    EXPECT_EQ(layers, 1);  // layer 0
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
    // Takes the view down while the document on the stack still exists.
    frame->DestroyWindow();
}

// A drawing's own layers on the sheet's second page: listed with their
// states, switched by Apply, and the page's raster made anew at the layout's
// size.
TEST_F(FillColorTest, TheLayerSheetListsAndSwitchesTheDrawingsOwnLayers) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_pRaster = new CRaster(50, 0, 40, 30, 0, 0);
    auto* dwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
    // Given a colour, the constructor adds the layer to the drawing; the two-argument form near
    // the end of the test opens one that is already there by its name.
    CDDLayer walls(dwg, "Walls", RGB(255, 0, 0));
    CDDLayer hidden(dwg, "Hidden", RGB(0, 0, 255));
    hidden.SetVisible(FALSE);
    // One line along x on the shown layer and one along y on the hidden one, so that the drawing
    // extends in both directions.
    CDDLine(dwg, 0, 0, 0, 5000000, 0, 0, walls.GetId(), COLORREF(-1), OdDbObjectId{});
    CDDLine(dwg, 0, 0, 0, 0, 2000000, 0, hidden.GetId(), COLORREF(-1), OdDbObjectId{});
    doc.m_pDwg = dwg;
    doc.m_nKind = 3;
    // Taken before the sheet changes anything; the raster size expected at the end is worked out
    // from this rectangle.
    const CRect layout = dwg->GetLayoutRect(dwg->GetLayoutIndex(CString()));
    ASSERT_FALSE(layout.IsRectEmpty());
    CFrameWnd* frame = nullptr;
    CQentXPView* view = ViewOf(doc, frame);
    ASSERT_NE(view, nullptr);
    RegisterToolDialogs();
    std::vector<std::pair<CString, UINT>> rows;
    DriveModal({[&](CWnd* d) {
        auto* sheet = dynamic_cast<CPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr);
        CListCtrl* list = nullptr;
        CPropertyPage* page = nullptr;
        // The page is found by its type, not by its position. It has to be made active before its
        // list is asked for, because a property page creates its window and controls only when it
        // is first shown.
        for (int i = 0; i < sheet->GetPageCount() && !list; ++i) {
            if (!dynamic_cast<CLayerPropertyPage2*>(sheet->GetPage(i))) continue;
            sheet->SetActivePage(i);
            page = sheet->GetActivePage();
            list = dynamic_cast<CListCtrl*>(page->GetDlgItem(IDC_LAYER_LIST));
        }
        ASSERT_NE(list, nullptr);
        // The state image number sits in bits 12 to 15 of the item state, so 0x2000 >> 12 gives 2.
        // The rows are read before "show all" is clicked and so hold the states the page opened
        // with.
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.emplace_back(list->GetItemText(i, 0), list->GetItemState(i, LVIS_STATEIMAGEMASK) >> 12);
        Click(page, IDC_LAYER_SHOWALL);
        d->SendMessage(WM_COMMAND, IDOK);
    }});
    view->OnCmdMsg(32820, CN_COMMAND, nullptr, nullptr);
    // State 2 shown, 1 hidden; the drawing's table order.
    const std::vector<std::pair<CString, UINT>> want{{"0", 2}, {"Walls", 2}, {"Hidden", 1}};
    EXPECT_EQ(rows, want);
    // The layer is looked up afresh in the drawing, which shows that the switch reached the
    // drawing and not just the list.
    EXPECT_TRUE(CDDLayer(dwg, "Hidden").IsVisible());
    // The raster began with 50 dpi and 40 by 30 pixels, so all three checks fail if the old one is
    // still in place.
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 1);
    // 254000 layout units make an inch, and adding 0.5 rounds to the nearest pixel. A width of
    // 5000000 units would give 5000000 * 300 / 254000 = 5905.5, hence 5906 pixels.
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(static_cast<int>(layout.Width() * 300 / 254000.0 + 0.5),
                                              static_cast<int>(layout.Height() * 300 / 254000.0 + 0.5)));
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
    frame->DestroyWindow();
}

// New pen widths of the print dialog reach the drawings of the program's other
// open documents once the user agrees.
TEST_F(FillColorTest, PenWidthsOfThePrintDialogReachTheOtherOpenDrawings) {
    auto* tpl =
            new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CQentXPView));
    // The application reaches open documents through its templates, so documents built by hand
    // count as open only once they are added to one. The application owns the template from here
    // on, which is why the test does not delete it.
    App().AddDocTemplate(tpl);
    CQentXPDoc own, other, plain;
    auto* ownDwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
    auto* otherDwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
    // The third document has a raster but no drawing: going through the open documents has to cope
    // with a null m_pDwg. Its kind is 2, that of the two with a drawing 3.
    for (auto [doc, dwg] : {std::pair{&own, ownDwg}, std::pair{&other, otherDwg}, std::pair{&plain, (CTDwg*)nullptr}}) {
        doc->m_bAutoDelete = FALSE;
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = new CRaster(50, 0, 40, 30, 0, 0);
        doc->m_pDwg = dwg;
        doc->m_nKind = dwg ? 3 : 2;
        tpl->AddDocument(doc);
    }
    CFrameWnd* frame = nullptr;
    CQentXPView* view = ViewOf(own, frame);
    ASSERT_NE(view, nullptr);
    CFrameWnd* otherFrame = nullptr;
    CQentXPView* otherView = ViewOf(other, otherFrame);
    ASSERT_NE(otherView, nullptr);
    // The other view is activated, painted and then validated, so that it has nothing left to
    // paint. An update area found at the end can then come only from the new pen widths.
    otherView->OnActivateView(TRUE, otherView, nullptr);
    otherView->m_bFirstPaint = 0;
    otherView->RedrawNow();
    otherView->ValidateRect(nullptr);
    // Answers the question whether all open documents are to be updated; the text of that box is
    // checked below.
    answers = {IDYES};
    BOOL enabled = FALSE;
    DriveModal({[&](CWnd* d) {
        enabled = d->GetDlgItem(CDoPrint::IDC_PEN_WIDTH)->IsWindowEnabled();
        // Queued from inside the outer step because the pen dialog opens during the click on
        // IDC_PEN_WIDTH, and that click does not return until the pen dialog has closed.
        DriveModal({[&](CWnd* p) {
            auto* list = static_cast<CListCtrl*>(p->GetDlgItem(CDPensize::IDC_LIST));
            AfxUserSelect(list, 0);
            Click(p, CDPensize::IDC_EDIT);
            AfxUserEndLabelEdit(list, "0.7");
            Click(p, IDOK);
        }});
        Click(d, CDoPrint::IDC_PEN_WIDTH);
        // The print dialog itself is cancelled, yet the widths are expected in the other drawing:
        // they were settled by the pen dialog's own OK.
        Click(d, IDCANCEL);
    }});
    CPrintDialogValues values;
    values.settings.m_bUsePenwidth = 1;
    RunPrintDialogFor(view, values);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(boxes, std::vector<std::string>{"Should all pen files for all opened document be updated ?"});
    // The 0.7 typed into the first row is stored in hundredths, as 70 at index 0.
    EXPECT_EQ(otherDwg->GetPenTable().m_nWidth[0], 70);
    // The other document's view is to be painted again.
    CRect dirty;
    EXPECT_TRUE(otherView->GetUpdateRect(&dirty) && !dirty.IsRectEmpty());
    // The template must let go of the documents before they leave the stack, or it would keep
    // pointers to dead objects.
    for (CQentXPDoc* doc : {&own, &other, &plain}) tpl->RemoveDocument(doc);
    otherFrame->DestroyWindow();
    frame->DestroyWindow();
}

TEST_F(FillColorTest, ThePrintDialogEditsTheViewsSettingsAndTheRasterPreviewRunsItsPrintLoop) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_pRaster = new CRaster(50, 0, 400, 300, 0, 0);
    doc.m_nKind = 2;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = ViewOf(doc, frame);
    ASSERT_NE(view, nullptr);
    view->OnActivateView(TRUE, view, nullptr);
    view->m_bFirstPaint = 0;
    view->RedrawNow();
    RegisterToolDialogs();

    // The dialog starts on the values and gives them back edited.
    CPrintDialogValues values;
    values.settings.m_strText = "Before";
    // With -1 for the pages the "all" choice is expected to be disabled. allEnabled starts as TRUE
    // so that the check fails if the step never runs.
    values.pages = -1;
    BOOL allEnabled = TRUE;
    CString shown;
    DriveModal({[&](CWnd* d) {
        EXPECT_NE(dynamic_cast<CDoPrint*>(d), nullptr);
        d->GetDlgItemText(CDoPrint::IDC_TEXT, shown);
        allEnabled = d->GetDlgItem(CDoPrint::IDC_ALL)->IsWindowEnabled();
        d->SetDlgItemText(CDoPrint::IDC_TEXT, "After");
        // Preview closes the dialog with a result of its own, and the edited text has to come back
        // with it just as with a print.
        Click(d, CDoPrint::kPreview);
    }});
    EXPECT_EQ(GetViewDialogs().RunPrint(view, values), IViewDialogs::kPrintDialogPreview);
    EXPECT_EQ(shown, "Before");
    EXPECT_FALSE(allEnabled);
    EXPECT_EQ(values.settings.m_strText, "After");

    // The raster preview: the view's print loop for as long as it shows.
    view->m_print.m_strRasterName = "/tmp/never-written.tif";
    view->m_print.m_nRasterSize = 1;
    view->m_print.m_nRasterDpi = 50;
    CString label;
    BOOL duringPreview = FALSE;
    DriveModal({[&](CWnd* d) {
        label = TextOf(d, CDPreviewToFile::IDC_PAGE);
        // Looked at from inside the preview: the view has to point to this very dialog and have
        // its printing under way. Both are checked again after the call, when they have to be
        // cleared.
        duringPreview = view->m_pPreviewDlg == d && view->m_bPrintingStarted;
        // This button ends the preview with IDOK, which is the result expected from
        // RunPreviewToFile.
        Click(d, CDPreviewToFile::IDC_SETTINGS);
    }});
    EXPECT_EQ(GetViewDialogs().RunPreviewToFile(view), IDOK);
    EXPECT_EQ(label, "1 / 1");
    EXPECT_TRUE(duringPreview);
    EXPECT_EQ(view->m_pPreviewDlg, nullptr);
    EXPECT_EQ(view->m_bPrintingStarted, 0);
    EXPECT_EQ(view->m_bCustomPaper, 0);
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
    // Done before doc goes out of scope, since the view in this frame still refers to it.
    frame->DestroyWindow();
}

}  // namespace
