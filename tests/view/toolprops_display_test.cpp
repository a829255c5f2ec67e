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

// The width's number shows once, in its field: the spin beside it shows its
// arrows alone, the same whatever the number (the screen read back at two
// numbers), for the pen's and the eraser's width alike.
TEST_F(PickOnScreen, TheWidthsNumberShowsInItsFieldAndNotAgainInTheSpin) {
    frame->MoveWindow(400, 300, 300, 200);
    Settle();
    for (int page : {kToolPagePen, kToolPageEraser}) {
        std::vector<uint32_t> field[2], spin[2];
        DriveModal({[&](CWnd* d) {
            auto* sheet = dynamic_cast<CRButtProperties*>(d);
            ASSERT_NE(sheet, nullptr);
            CWnd* pg = page == kToolPagePen ? static_cast<CWnd*>(sheet->m_pPixel) : sheet->m_pErase;
            ASSERT_NE(pg, nullptr);
            auto* spinCtl = static_cast<CSpinButtonCtrl*>(pg->GetDlgItem(kIdcWidthSpin));
            const auto screen = [&](int id) {
                CRect r;
                pg->GetDlgItem(id)->GetWindowRect(&r);
                return r;
            };
            const CRect edit = screen(kIdcWidth), spinRect = screen(kIdcWidthSpin);
            // The spin's room: from the field's right edge to the size text.
            const CRect size = screen(kIdcWidthSize);
            const struct {
                int x, y, width, height;
            } fieldArea{edit.left, edit.top, edit.Width(), edit.Height()},
                    spinArea{edit.right, std::min(edit.top, spinRect.top), size.left - edit.right,
                             std::max(edit.bottom, spinRect.bottom) - std::min(edit.top, spinRect.top)};
            int n = 0;
            for (int value : {88, 11}) {
                spinCtl->SetPos(value);
                Settle();
                screenshot::Shot f, sp;
                ASSERT_TRUE(screenshot::Grab(fieldArea, &f));
                ASSERT_TRUE(screenshot::Grab(spinArea, &sp));
                field[n] = f.px;
                spin[n++] = sp.px;
            }
            sheet->PressCancel();
        }});
        RunToolProperties(view, page);
        // Pixels that differ by more than the toolkit's shading of rounded
        // corners from one drawing to the next.
        const auto changed = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
            size_t n = 0;
            for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
                for (int shift : {0, 8, 16})
                    if (std::abs(static_cast<int>((a[k] >> shift) & 0xFF) - static_cast<int>((b[k] >> shift) & 0xFF)) > 24) {
                        ++n;
                        break;
                    }
            return n;
        };
        EXPECT_GT(changed(field[0], field[1]), 20u) << page << ": the field does not show the number";
        EXPECT_EQ(changed(spin[0], spin[1]), 0u) << page << ": the spin shows the number too";
    }
}

}  // namespace
