// The dialogs of the view's edit commands: the fill colour dialog (the colour
// dialog and the screen pick set the pen at once; "Fill" and "Cancel" only
// answer the caller), and the registered dialogs the view opens.
#include "output/dialogs/fillcolor.h"

#include <functional>

#include "output/dialogs/doprint.h"
#include "output/dialogs/printtoraster.h"
#include "output/dialogs/tooldialogs.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/dialogs/layersheet.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "tests/output/dialogs/viewframe.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "tests/view/viewtest.h"
#include "view/tools/tooldialogs.h"
#include "view/viewdialogs.h"

namespace {

// A screen whose every pixel is one colour.
class ScreenHost : public CTestViewHost {
public:
    BOOL GetScreenPixel(const POINT&, COLORREF& colour) override {
        ++reads;
        colour = screen;
        return TRUE;
    }
    COLORREF screen = RGB(0, 0, 255);
    int reads = 0;
};

class FillColorTest : public VDialogsTest {
protected:
    ScreenHost host;
    ScopedViewHost scope{&host};
    CRaster raster{300, 3, 20, 20, 0, 0};  // 24 bits: every colour is its own
};

TEST_F(FillColorTest, TheColourDialogAndAPickOutsideSetThePenAtOnce) {
    struct Case {
        const char* what;
        int button;
        INT_PTR answer;
    };
    const Case cases[] = {{"Fill", IDOK, IDOK}, {"Cancel", IDCANCEL, IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
        HWND duringColourDialog = reinterpret_cast<HWND>(1);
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
            heldAfter = ::GetCapture() == d->m_hWnd;
            CWnd* swatch = d->GetDlgItem(CDFillColor::IDC_SWATCH);
            swatch->Invalidate();
            AfxPumpAll();
            CSize size;
            const BYTE* px = AfxGetSurface(swatch->m_hWnd, &size);
            ASSERT_NE(px, nullptr);
            auto at = [&](int x, int y) {
                const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
                return RGB(p[2], p[1], p[0]);
            };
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
    RegisterToolDialogs();
    DriveModal({[](CWnd* d) { Click(d, IDOK); }});
    EXPECT_TRUE(GetViewDialogs().RunFillColor(&raster));
    DriveModal({[](CWnd* d) { Click(d, IDCANCEL); }});
    EXPECT_FALSE(GetViewDialogs().RunFillColor(&raster));
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
}

TEST_F(FillColorTest, TheLayerListOpensTheLayerSheetOnTheViewsDocument) {
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_nKind = 1;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = ViewOf(doc, frame);
    ASSERT_NE(view, nullptr);
    RegisterToolDialogs();
    CString caption;
    int layers = -1;
    DriveModal({[&](CWnd* d) {
        d->GetWindowText(caption);
        auto* sheet = dynamic_cast<CPropertySheet*>(d);
        CPropertyPage* page = sheet ? sheet->GetActivePage() : nullptr;
        if (auto* list = page ? dynamic_cast<CListCtrl*>(page->GetDlgItem(IDC_LAYER_LIST)) : nullptr)
            layers = list->GetItemCount();
        d->SendMessage(WM_COMMAND, IDCANCEL);
    }});
    view->OnCmdMsg(32820, CN_COMMAND, nullptr, nullptr);
    EXPECT_FALSE(caption.IsEmpty());
    EXPECT_EQ(layers, 1);  // layer 0
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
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
    values.pages = -1;
    BOOL allEnabled = TRUE;
    CString shown;
    DriveModal({[&](CWnd* d) {
        EXPECT_NE(dynamic_cast<CDoPrint*>(d), nullptr);
        d->GetDlgItemText(CDoPrint::IDC_TEXT, shown);
        allEnabled = d->GetDlgItem(CDoPrint::IDC_ALL)->IsWindowEnabled();
        d->SetDlgItemText(CDoPrint::IDC_TEXT, "After");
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
        duringPreview = view->m_pPreviewDlg == d && view->m_bPrintingStarted;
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
    frame->DestroyWindow();
}

}  // namespace
