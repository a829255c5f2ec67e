// The pen page's pick mode on a real display: real clicks through the X
// server on a window of another client outside the sheet and on the sheet
// itself; the colours come from the screen.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include "afxdlgs.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"
#include "raster/craster.h"
#include "tests/platform/display/displaytest.h"
#include "tests/raster/dialogs/sizestest.h"
#include "tests/view/viewtest.h"
#include "vector/vdb.h"
#include "view/tools/rastools.h"
#include "view/tools/toolprops.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "tests/view/screenpicktest.h"

namespace {

class PickOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        ResetRasterToolValues();
        AfxClearModalDrivers();
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, 3, 100, 100, 0, 0);   // 24 bits: every colour is its own
        doc.m_nKind = 2;
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        MorvalenReleasePointer();
        AfxClearModalDrivers();
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(50);
        ResetRasterToolValues();
    }
    static void Settle() {
        for (int i = 0; i < 6; ++i) MorvalenDisplayPump(50);
    }
    CScreenHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};

TEST_F(PickOnScreen, AClickOnAnotherWindowTakesItsColourAClickOnTheSheetNever) {
    doc.m_pRaster->SetPenColor(RGB(0, 0, 0));
    CForeignWindow red(1000, 600, 120, 120, 0xC81E28);   // RGB(200, 30, 40)
    ASSERT_TRUE(red.Shown());
    COLORREF onRed = 0, afterSheet = 0, screenUnderSheet = 0, program = 0;
    bool held = false, modified = false;
    DriveModal({[&](CWnd* d) {
        auto* sheet = dynamic_cast<CRButtProperties*>(d);
        ASSERT_NE(sheet, nullptr);
        Settle();
        CRect r;
        sheet->GetWindowRect(&r);
        ASSERT_FALSE(r.PtInRect(CPoint(1060, 660))) << "the sheet covers the other window";
        held = MorvalenPointerHolder() == sheet->m_pPixel->m_hWnd;
        xinput::Click(1060, 660);
        Settle();
        onRed = doc.m_pRaster->GetPenColor();
        modified = sheet->m_pPixel->IsModified() != FALSE;

        // Inside the sheet, on its page away from the controls.
        CRect page;
        sheet->m_pPixel->GetWindowRect(&page);
        const CPoint inside(page.left + 12, page.bottom - 12);
        xinput::MoveTo(inside.x, inside.y);
        Settle();
        xinput::Click(inside.x, inside.y);
        Settle();
        afterSheet = doc.m_pRaster->GetPenColor();
        MorvalenScreenPixel(inside, &screenUnderSheet);
        sheet->PressOK();
    }});
    RunToolProperties(view, kToolPagePen);
    program = GetRasterPenColor();
    EXPECT_TRUE(held) << "the pen page holds the pointer while it is active";
    EXPECT_EQ(onRed, RGB(200, 30, 40));
    EXPECT_TRUE(modified);
    EXPECT_NE(screenUnderSheet, RGB(200, 30, 40));
    EXPECT_EQ(afterSheet, RGB(200, 30, 40)) << "a click on the sheet took a colour";
    EXPECT_EQ(program, RGB(200, 30, 40));   // OK applies the page's colour
    EXPECT_EQ(MorvalenPointerHolder(), nullptr);
}

TEST_F(PickOnScreen, TheScreenPixelIsReadOutsideTheProgramsWindows) {
    CForeignWindow green(900, 100, 40, 40, 0x20A040);
    ASSERT_TRUE(green.Shown());
    Settle();
    struct Case {
        POINT at;
        bool read;
        COLORREF colour;
    } cases[] = {
        {{920, 120}, true, RGB(0x20, 0xA0, 0x40)},
        {{-1, 5}, false, 0},
        {{5, 100000}, false, 0},
    };
    for (const Case& c : cases) {
        COLORREF colour = 0;
        EXPECT_EQ(MorvalenScreenPixel(c.at, &colour), c.read) << c.at.x << ", " << c.at.y;
        if (c.read) {
            EXPECT_EQ(colour, c.colour);
        }
    }
}

}  // namespace
