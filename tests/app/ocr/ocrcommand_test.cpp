// The views' OCR command: the registered sheet opens for the view, in front
// of the dialogs registered before it.
#include "app/ocr/ocrcommand.h"

#include <memory>

#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "tests/app/ocr/ocrtest.h"
#include "tests/raster/dialogs/sizestest.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/viewdialogs.h"

namespace {

// Counts what reaches the dialogs registered before the sheet.
struct CEarlierDialogs : IViewDialogs {
    BOOL RunRasterize() override {
        ++reached;
        return TRUE;
    }
    void RunLayerList(CQentXPView*) override { ++reached; }
    int RunPrint(CQentXPView*, CPrintDialogValues&) override {
        ++reached;
        return IDOK;
    }
    int RunPreviewToFile(CQentXPView*) override {
        ++reached;
        return IDOK;
    }
    // Shared by the four overrides, so a test can tell that calls came through but not which ones.
    int reached = 0;
};

TEST_F(OcrTest, TheOcrCommandOpensTheSheetForTheViewAndLeavesTheOtherDialogsPrintingAmongThem) {
    CEarlierDialogs earlier;
    ScopedViewDialogs scope(&earlier);
    CDefault settings;
    RegisterOcrSheet(&settings);
    CQentXPDoc doc;
    // The document lives on the stack, so the framework must not delete it when its last view
    // goes.
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_pRaster = new CRaster(300, 0, 400, 300, 0, 0);
    doc.m_nKind = 2;
    g_pActiveDoc = &doc;
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 500)));
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
    ctx.m_pCurrentDoc = &doc;
    auto* view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
    ASSERT_NE(view, nullptr);
    view->MoveWindow(0, 0, 600, 400, FALSE);
    view->OnActivateView(TRUE, view, nullptr);
    view->m_bFirstPaint = 0;
    view->RedrawNow();
    CDOcrPropertySheet* opened = nullptr;
    // Queued before the command, because OnCmdMsg does not return until the modal sheet has been
    // closed.
    DriveModal({[&](CWnd* d) {
        opened = dynamic_cast<CDOcrPropertySheet*>(d);
        // After this the pointer in opened is only compared with null, since the sheet may be gone
        // once it has closed.
        d->SendMessage(WM_COMMAND, IDCANCEL);
    }});
    view->OnCmdMsg(32919, CN_COMMAND, nullptr, nullptr);
    ASSERT_NE(opened, nullptr);
    // Every other dialog is still the earlier one's, printing among them.
    CPrintDialogValues values;
    EXPECT_TRUE(GetViewDialogs().RunRasterize());
    GetViewDialogs().RunLayerList(view);
    EXPECT_EQ(GetViewDialogs().RunPrint(view, values), IDOK);
    EXPECT_EQ(GetViewDialogs().RunPreviewToFile(view), IDOK);
    // One for each of the four calls above; had opening the sheet reached the earlier dialogs, the
    // count would be higher.
    EXPECT_EQ(earlier.reached, 4);
    // Unregistering uncovers the earlier dialogs again. It has to happen while settings and
    // earlier still exist, because the registration was given a pointer to the first and passes
    // calls on to the second.
    RegisterOcrSheet(nullptr);
    EXPECT_EQ(&GetViewDialogs(), &earlier);
    frame->DestroyWindow();
    g_pActiveDoc = nullptr;
}

}  // namespace
