// The tool properties sheet and its pages, run modally over a raster
// document and driven as the user would: pages shown by their tabs, spins
// moved, OK pressed.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afxdlgs.h"
#include "platform/mfc/win/wndstate.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "tests/raster/dialogs/sizestest.h"
#include "tests/view/viewtest.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/enttext.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "view/tools/rastools.h"
#include "view/tools/toolprops.h"

// A view that counts the repaints of world rectangles it is asked for.
class CCountingView : public CQentXPView {
    // CreateView builds the view from its runtime class, so the class must be dynamically
    // creatable.
    DECLARE_DYNCREATE(CCountingView)
public:
    // Only updates that carry a CWorldRectHint count. The cast gives null for other hint objects
    // and for none at all, so such updates pass to the base class uncounted.
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override {
        if (auto* r = dynamic_cast<CWorldRectHint*>(object)) {
            ++repaints;
            last = r->rect;
        }
        CQentXPView::OnUpdate(sender, hint, object);
    }
    int repaints = 0;
    CRect last;
};
IMPLEMENT_DYNCREATE(CCountingView, CQentXPView)

namespace {

// A host that keeps what the program stores in the same map the tests seed their settings in. A
// test can therefore set a value, run the sheet and read the result back under the same key.
class CStoringHost : public CTestViewHost {
public:
    void StoreSetting(LPCTSTR key, int value) override { ints[key] = value; }
    // The screen: one colour everywhere.
    BOOL GetScreenPixel(const POINT&, COLORREF& colour) override {
        colour = screen;
        return TRUE;
    }
    COLORREF screen = RGB(200, 30, 40);
};

// Opens a document with a raster and a vector database in a frame and runs the sheet over its
// view. The tool values, the aperture, the modal drivers and the dialog hook are program-wide, so
// they are put back around each test; otherwise one test's width or driver would reach the next.
class ToolPropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterToolValues();
        ResetCurrentAperture();
        AfxClearModalDrivers();
    }
    void TearDown() override {
        AfxClearModalDrivers();
        AfxSetCommonDialogHook(nullptr);
        // A frame window deletes its own object when it is destroyed, so it is never deleted here.
        // A test that destroys the frame itself must set the pointer to null, or this line would
        // read a freed object.
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        ResetRasterToolValues();
        ResetCurrentAperture();
    }
    // The document is a member of the fixture, so auto-delete is switched off before a view is
    // attached; otherwise closing the last view would delete it. The raster is 400 by 300 pixels
    // at 300 dpi. Depth 3 gives 24 bits, needed where a test compares exact colours.
    void Open(int kind = 2, int depth = 0) {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, depth, 400, 300, 0, 0);
        doc.m_nKind = kind;
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CCountingView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CCountingView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
    }
    // Sets the raster selection to w by h pixels from the origin. The old pointer is overwritten,
    // so a caller that may already have a region deletes it first.
    void SelectRegion(int w, int h) {
        doc.m_pRasterSel = new CRgn;
        doc.m_pRasterSel->CreateRectRgn(0, 0, w, h);
    }
    // Adds one text and makes it the whole selection. GetSelection gives access to the document's
    // own pointer, so assigning to it installs the set. Unlike Select, this does not delete an
    // earlier set; the caller does that beforehand.
    CEntityText* SelectText(int height) {
        POSITION pos = doc.m_pVdb->AddText(100000, 100000, "Pump", "Arial", height, 400, FALSE, nullptr);
        auto* text = dynamic_cast<CEntityText*>(static_cast<CEntity*>(doc.m_pVdb->GetEntityList()->GetAt(pos)));
        auto* set = new CEntitySet(doc.m_pVdb->GetEntityList());
        set->Add(pos);
        doc.m_pVdb->GetSelection() = set;
        return text;
    }
    CEntity* At(POSITION pos) { return static_cast<CEntity*>(doc.m_pVdb->GetEntityList()->GetAt(pos)); }
    // Replaces the selection by a set of the given positions. The old set is deleted first, which
    // is harmless when there is none.
    void Select(std::initializer_list<POSITION> members) {
        delete doc.m_pVdb->GetSelection();
        auto* set = new CEntitySet(doc.m_pVdb->GetEntityList());
        for (POSITION p : members) set->Add(p);
        doc.m_pVdb->GetSelection() = set;
    }
    // A closed square of four lines, 10 mm a side, from (0, 0).
    POSITION AddSquare(int radius) {
        // Lines added between BeginPolyline and EndPolyline become segments of the polyline. The
        // finished polyline is then the last entity of the list, which is why the tail position is
        // returned.
        CQZVdb* vdb = doc.m_pVdb;
        vdb->BeginPolyline(1, -2, 0, RGB(0, 0, 0), 0, radius, RGB(255, 255, 255), 0, 0);
        const int s = 100000;
        // The first corner is repeated at the end, so line i runs from corner i to corner i + 1
        // and the fourth one, from (0, s) to (0, 0), closes the square. 100000 units are 10 mm, so
        // 1 mm is 10000 units.
        const CPoint corners[] = {{0, 0}, {s, 0}, {s, s}, {0, s}, {0, 0}};
        for (int i = 0; i < 4; ++i)
            vdb->AddEntity(new CEntityLine(corners[i].x, corners[i].y, corners[i + 1].x, corners[i + 1].y,
                                           RGB(0, 0, 0), 0, FALSE),
                           nullptr);
        vdb->EndPolyline();
        return vdb->GetEntityList()->GetTailPosition();
    }
    // Runs the sheet; each step gets the sheet.
    INT_PTR Run(int flags, std::function<void(CRButtProperties*)> step) {
        // The driver has to be registered first, because RunToolProperties is modal and returns
        // only once the sheet is closed. A step therefore ends by pressing OK or Cancel. A failed
        // ASSERT inside it leaves just the lambda, not the test.
        DriveModal({[&](CWnd* d) {
            auto* sheet = dynamic_cast<CRButtProperties*>(d);
            ASSERT_NE(sheet, nullptr);
            step(sheet);
        }});
        return RunToolProperties(view, flags);
    }
    // Collects the texts of the direct children in their order; deeper levels are left out.
    static std::vector<std::string> Tree(CTreeCtrl& tree, HTREEITEM parent) {
        std::vector<std::string> texts;
        for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i))
            texts.push_back(tree.GetItemText(i).GetString());
        return texts;
    }

    // Members are destroyed in reverse order, so the document goes while the host is still
    // installed.
    CStoringHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CCountingView* view = nullptr;
};

// The width is pixels / dpi in inches, times 25.4 for mm: 5 pixels at 300 dpi are 0.4233 mm, shown
// as 0.42, and 100 at 600 dpi are 4.23 mm. Inches get four decimals, mm two. A resolution of 0
// gives an empty text instead of a division.
TEST(PixelWidthTest, TheSizeTextFollowsTheProgramUnit) {
    CStoringHost host;
    ScopedViewHost scope(&host);
    struct Case {
        const char* unit;
        int pixels, dpi;
        const char* expected;
    } cases[] = {
        {"mm", 1, 300, "0.08 mm"}, {"mm", 5, 300, "0.42 mm"}, {"inch", 1, 300, "0.0033 inch"},
        {"mm", 100, 600, "4.23 mm"}, {"mm", 3, 0, ""},
    };
    for (const Case& c : cases) {
        host.strings["Unit"] = c.unit;
        EXPECT_EQ(std::string(FormatPixelWidth(c.pixels, c.dpi).GetString()), c.expected) << c.pixels;
    }
}

TEST_F(ToolPropsTest, ThePenPageShowsTheWidthAndStoresItWithThePenColour) {
    Open();
    // The setting is seeded before the reset, so that the page starts from 1 pixel and not from a
    // width in use earlier.
    host.ints["PenToolPixel"] = 1;
    ResetRasterToolValues();
    doc.m_pRaster->SetPenColor(RGB(0, 0, 0));
    std::string before, after;
    Run(kToolPagePen, [&](CRButtProperties* sheet) {
        ASSERT_EQ(sheet->GetPageCount(), 1);
        before = TextOf(sheet->m_pPixel, kIdcWidthSize).GetString();
        AfxUserScroll(sheet->m_pPixel->GetDlgItem(kIdcWidthSpin), 5);
        after = TextOf(sheet->m_pPixel, kIdcWidthSize).GetString();
        EXPECT_TRUE(sheet->m_pPixel->IsModified());
        sheet->PressOK();
    });
    EXPECT_EQ(before, "0.08 mm");
    EXPECT_EQ(after, "0.42 mm");
    EXPECT_EQ(host.ints["PenToolPixel"], 5);
    // A new pen width alters nothing already drawn, so OK must not make the view repaint.
    EXPECT_EQ(view->repaints, 0);
}

// The display as far as the spin is concerned: what its native arrows were
// last told (position and range).
class CSpinDisplay : public CWndBackend {
public:
    // Called for windows of every kind; those without state and those that are no spin are
    // skipped. The latest report replaces the one before, so a test sees what the arrows were last
    // told.
    void OnChanged(HWND h) override {
        if (AFX_WNDSTATE* st = AfxGetWndState(h); st && st->kind == AfxCtl::Spin)
            shown[h] = {st->ctl.pos, st->ctl.minPos, st->ctl.maxPos};
    }
    bool WaitEvents(DWORD) override { return false; }
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    struct Shown {
        int pos = 0, low = 0, high = 0;
    };
    // Looking up a spin that never reported gives zeros, which the checks for position 3 and range
    // 1 to 100 would catch.
    std::map<HWND, Shown> shown;
};

// The field and the spin of the width both start at the current width; a
// number typed into the field is the width (the size text follows, the spin
// steps on from it); a typed number outside 1..100, or no number, leaves the
// width as it was.
TEST_F(ToolPropsTest, ThePenWidthIsTypedOrSteppedAndBothBoxesStartAtTheCurrentWidth) {
    Open();
    // With 300 dpi, 7 pixels are 0.59 mm and 100 are 8.47 mm. The last three inputs are refused,
    // so the width stays at the seeded 3, which is 0.25 mm. The upper limit 100 itself is
    // accepted.
    struct Case {
        const char* typed;
        int stored;
        const char* size;
    };
    const Case cases[] = {{"7", 7, "0.59 mm"}, {"100", 100, "8.47 mm"}, {"0", 3, "0.25 mm"},
                          {"250", 3, "0.25 mm"}, {"", 3, "0.25 mm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        host.ints["PenToolPixel"] = 3;
        ResetRasterToolValues();
        CSpinDisplay display;
        // Installed before the sheet opens, so that the first position and range are recorded too.
        // It is taken out again after the run, because the object lives only for this round of the
        // loop.
        AfxSetBackend(&display);
        std::string field, size;
        CSpinDisplay::Shown atStart, afterTyping;
        Run(kToolPagePen, [&](CRButtProperties* sheet) {
            CWnd* page = sheet->m_pPixel;
            // The controls exist only while the sheet runs, so handles and texts are fetched
            // inside the step and compared after it.
            const HWND spin = page->GetDlgItem(kIdcWidthSpin)->m_hWnd;
            field = TextOf(page, kIdcWidth).GetString();
            atStart = display.shown[spin];
            AfxUserSetText(page->GetDlgItem(kIdcWidth), c.typed);
            size = TextOf(page, kIdcWidthSize).GetString();
            afterTyping = display.shown[spin];
            sheet->PressOK();
        });
        AfxSetBackend(nullptr);
        EXPECT_EQ(field, "3");
        EXPECT_EQ(atStart.pos, 3);
        EXPECT_EQ(atStart.low, 1);
        EXPECT_EQ(atStart.high, 100);
        // The arrows follow an accepted number and stay at 3 after a refused one; otherwise the
        // next click would step from a number that is not the width.
        EXPECT_EQ(afterTyping.pos, c.stored);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(host.ints["PenToolPixel"], c.stored);
    }
    // A step of the arrows after typing goes on from the typed number.
    host.ints["PenToolPixel"] = 3;
    ResetRasterToolValues();
    Run(kToolPagePen, [&](CRButtProperties* sheet) {
        AfxUserSetText(sheet->m_pPixel->GetDlgItem(kIdcWidth), "7");
        // The argument is the new position, not a distance: 8 is one step up from the typed 7.
        AfxUserScroll(sheet->m_pPixel->GetDlgItem(kIdcWidthSpin), 8);
        sheet->PressOK();
    });
    EXPECT_EQ(host.ints["PenToolPixel"], 8);
}

TEST_F(ToolPropsTest, PickModeTakesScreenColoursOutsideTheSheetOnlyAndCancelKeepsTheProgramColour) {
    Open(2, 3);   // 24 bits: every colour is its own
    SetRasterPenColor(RGB(0, 0, 0));
    doc.m_pRaster->SetPenColor(RGB(0, 0, 0));
    // The steps build on each other. The click inside the sheet leaves the pen black, the first
    // one outside takes the red, and the second finds that red already set and so reports no
    // change.
    struct Step {
        bool inside;
        COLORREF screen;
        BOOL changed;
        COLORREF pen;
    } steps[] = {
        {true, RGB(200, 30, 40), FALSE, RGB(0, 0, 0)},
        {false, RGB(200, 30, 40), TRUE, RGB(200, 30, 40)},
        {false, RGB(200, 30, 40), FALSE, RGB(200, 30, 40)},   // the same colour again
    };
    Run(kToolPagePen, [&](CRButtProperties* sheet) {
        CRButtPropertiesPixel* page = sheet->m_pPixel;
        EXPECT_EQ(page->m_bPick, 1);
        CRect r;
        sheet->GetWindowRect(&r);
        for (const Step& s : steps) {
            host.screen = s.screen;
            // Cleared before every click, so that IsModified speaks for this click alone;
            // otherwise the second step's change would still show in the third.
            page->SetModified(FALSE);
            // The outside point lies 40 pixels beyond the sheet's lower right corner, wherever the
            // sheet was placed.
            const CPoint at = s.inside ? r.CenterPoint() : CPoint(r.right + 40, r.bottom + 40);
            EXPECT_EQ(page->PickAt(at), s.changed);
            EXPECT_EQ(page->IsModified(), s.changed);
            EXPECT_EQ(doc.m_pRaster->GetPenColor(), s.pen);
        }
        sheet->PressCancel();
    });
    // Picking writes to the document's raster at once, while the program's own pen colour waits
    // for OK. After Cancel it is therefore still black.
    EXPECT_EQ(GetRasterPenColor(), RGB(0, 0, 0));
}

TEST_F(ToolPropsTest, TheEraserWidthLastsUntilTheProgramEndsAndIsNotStored) {
    Open();
    Run(kToolPageEraser, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pErase, nullptr);
        AfxUserScroll(sheet->m_pErase->GetDlgItem(kIdcWidthSpin), 9);
        sheet->PressOK();
    });
    EXPECT_EQ(GetEraserSize(), 9);
    // Asked with count, because reading through the index operator would create the very entry
    // whose absence is tested.
    EXPECT_EQ(host.ints.count("EraseToolPixel"), 0u);
}

TEST_F(ToolPropsTest, TheAperturePreviewIsTwiceTheApertureAndTheSpinStaysWithinOneToTen) {
    Open();
    host.ints["SnapAperture"] = 4;
    CRect preview;
    int high = 0, low = 0;
    Run(kToolPageAperture | kToolPageNoPolyline, [&](CRButtProperties* sheet) {
        CRButtPropertiesApperture* page = sheet->m_pAperture;
        ASSERT_NE(page, nullptr);
        CWnd* spin = page->GetDlgItem(kIdcApertureSpin);
        // The preview is measured right after this step: aperture 10 gives a box of 20 by 20. The
        // later steps would change it.
        AfxUserScroll(spin, 10);
        page->GetDlgItem(kIdcPreview)->GetWindowRect(&preview);
        // Beyond the upper end, 25 stops at 10, and -3 below stops at 1. The spin then goes back
        // to 10, which is the value OK stores.
        AfxUserScroll(spin, 25);
        high = page->m_nAperture;
        AfxUserScroll(spin, -3);
        low = page->m_nAperture;
        AfxUserScroll(spin, 10);
        EXPECT_FALSE(page->GetDlgItem(kIdcConnect)->IsWindowVisible());
        sheet->PressOK();
    });
    EXPECT_EQ(preview.Width(), 20);
    EXPECT_EQ(preview.Height(), 20);
    EXPECT_EQ(high, 10);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(host.ints["SnapAperture"], 10);
    EXPECT_EQ(GetCurrentAperture(), 10);
    EXPECT_EQ(view->repaints, 0);   // the aperture page changes nothing shown
}

TEST_F(ToolPropsTest, TheRegionPageTellsTheSelectionsSizesAndTheRasterAreaOnlyForARasterPage) {
    // The region is 300 by 150 pixels at 300 dpi: 25.4 by 12.7 mm, with a diagonal of 28.4 mm. At
    // one bit per pixel its 45000 pixels take 5625 bytes. The raster entry is present in both
    // cases, but only the raster document gives it details.
    struct Case {
        const char* name;
        int kind;
        bool layouts;
        std::vector<std::string> raster;
    } cases[] = {
        {"raster document", 2, false, {"Raster size: 5625 bytes", "Width: 300 pixel", "Height: 150 pixel"}},
        {"vector document with a DWG layout list", 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.kind);
        host.strings["Unit"] = "mm";
        if (c.layouts) doc.m_mapLayouts[0] = CLayoutEntry{"Layout1", {}};
        SelectRegion(300, 150);
        std::vector<std::string> facts, raster;
        Run(0, [&](CRButtProperties* sheet) {
            ASSERT_NE(sheet->m_pRegion, nullptr);
            CTreeCtrl& tree = sheet->m_pRegion->m_tree;
            HTREEITEM root = tree.GetRootItem();
            EXPECT_EQ(std::string(tree.GetItemText(root).GetString()), "Selected area");
            facts = Tree(tree, root);
            HTREEITEM item = tree.GetChildItem(root);
            // Four steps from the first child reach the fifth, "Raster area". If there were fewer
            // children, item would end as null and the list stay empty.
            for (int i = 0; i < 4 && item; ++i) item = tree.GetNextSiblingItem(item);
            if (item) raster = Tree(tree, item);
            sheet->PressOK();
        });
        ASSERT_EQ(facts.size(), 6u);
        EXPECT_EQ(facts[1], "Width: 25.4 mm");
        EXPECT_EQ(facts[2], "Height: 12.7 mm");
        EXPECT_EQ(facts[3], "Diagonal: 28.4 mm");
        EXPECT_EQ(facts[4], "Raster area");
        EXPECT_EQ(facts[5], "DWG area");
        EXPECT_EQ(raster, c.raster);
        // The next case opens everything anew on the same document. The frame goes first, while
        // its document is still whole, and its pointer is cleared so that TearDown leaves it
        // alone. The layouts are cleared too, or they would carry over.
        frame->DestroyWindow();
        frame = nullptr;
        doc.ResetContents();
        doc.m_mapLayouts.clear();
    }
}

TEST_F(ToolPropsTest, RegionPenAndTextPagesRepaintOnceAfterTheLastWithTheTextsBounds) {
    Open();
    host.strings["Unit"] = "mm";
    SelectRegion(300, 150);
    CEntityText* text = SelectText(12);
    std::string size;
    int bits = 0;
    Run(kToolPagePen, [&](CRButtProperties* sheet) {
        // Region, pen, entity and text; the entity page is never shown, so
        // it takes no bit and is not waited for.
        ASSERT_EQ(sheet->GetPageCount(), 4);
        EXPECT_EQ(sheet->GetActivePage(), sheet->m_pText);   // the last page added
        size = TextOf(sheet->m_pText, kIdcFontSize).GetString();
        AfxUserSetText(sheet->m_pText->GetDlgItem(kIdcText), "Valve");
        // The sheet opens on page 3, the text page; these two calls show the region page and the
        // pen page as well. Page 2, the entity page, is left out on purpose of the bit check
        // below.
        sheet->SetActivePage(0);
        sheet->SetActivePage(1);
        // Read while the pages still exist. The three pages shown hold the bits 2, 4 and 8,
        // together 14; the repaint comes once after the last of them, not once per page.
        bits = int(sheet->m_pText->m_nPageBit | sheet->m_pRegion->m_nPageBit | sheet->m_pPixel->m_nPageBit);
        sheet->PressOK();
    });
    EXPECT_EQ(size, "2.8 mm");
    EXPECT_EQ(bits, 2 | 4 | 8);
    EXPECT_EQ(std::string(text->GetText().GetString()), "Valve");
    EXPECT_EQ(view->repaints, 1);
    RECT bounds{};
    // Measured after the change, so the repainted rectangle must fit "Valve" and not the old
    // "Pump".
    text->GetBoundRect(&bounds, 0);
    EXPECT_EQ(view->last, CRect(bounds));
}

TEST_F(ToolPropsTest, AFontOfTenAndAHalfPointsGivesHeightTenAndASelectionWithoutTextHasNoTextPage) {
    Open();
    CEntityText* text = SelectText(12);
    // Stands in for the user in the font dialog. Any other common dialog is cancelled. The point
    // size is in tenths, so 105 means 10.5 points, which the page cuts to a height of 10.
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFontDialog*>(d);
        if (!f) return IDCANCEL;
        EXPECT_FALSE(f->m_cf.Flags & CF_EFFECTS);
        f->m_cf.iPointSize = 105;
        return IDOK;
    });
    int height = 0;
    Run(kToolPageNoPolyline, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pText, nullptr);
        AfxUserClick(sheet->m_pText->GetDlgItem(kIdcChoose));
        height = sheet->m_pText->m_nHeight;
        sheet->PressOK();
    });
    EXPECT_EQ(height, 10);
    LOGFONT lf{};
    text->GetLogFont(&lf);
    // The log font carries ten times the entity's height: 10 gives 100.
    EXPECT_EQ(lf.lfHeight, 100);

    // A selected line is neither a text nor carries a label: no text page,
    // only the entity page.
    delete doc.m_pVdb->GetSelection();
    doc.m_pVdb->GetSelection() = nullptr;
    POSITION pos = doc.m_pVdb->AddLine(0, 0, 1000, 1000, FALSE, nullptr);
    auto* set = new CEntitySet(doc.m_pVdb->GetEntityList());
    set->Add(pos);
    doc.m_pVdb->GetSelection() = set;
    EXPECT_EQ(FindToolPageText(&doc), nullptr);
    // The constructor alone chooses the pages, so the sheet need not be run to count them.
    CRButtProperties sheet(view, 0);
    EXPECT_EQ(sheet.GetPageCount(), 1);
    EXPECT_NE(sheet.m_pEntity, nullptr);
    EXPECT_EQ(sheet.m_pText, nullptr);
}

}  // namespace

namespace {

// Which pages the sheet takes from the flags and the document, in which
// order, with which navigation icon, and which one it opens on.
TEST_F(ToolPropsTest, TheFlagsAndTheSelectionChooseThePagesTheirIconsAndTheActivePage) {
    Open();
    enum Selected { kNothing, kText, kLine, kSquare };
    // The pages come in a fixed order: region, one tool page, entity, corner, text. Of the tool
    // pages pen goes before eraser and eraser before aperture, so pen with eraser gives 522 alone.
    // kToolPageNoRegionText drops the region page and the pages for selected entities, and keeps
    // the tool page. The corner page needs a polyline.
    struct Case {
        int flags;
        bool region;
        Selected selected;
        std::vector<UINT> icons;   // one per page, in page order
    };
    // 521 region, 522 pen, 523 eraser, 524 aperture, 525 entity, 527 corner, 526 text.
    for (const Case& c : {Case{kToolPagePen | kToolPageEraser, false, kNothing, {522}},
                          Case{kToolPageEraser | kToolPageAperture, false, kNothing, {523}},
                          Case{kToolPageAperture | kToolPageNoPolyline, false, kNothing, {524}},
                          Case{kToolPageNoRegionText, true, kText, {}},
                          Case{kToolPageNoRegionText, true, kSquare, {}},
                          Case{kToolPageNoRegionText | kToolPagePen, true, kText, {522}},
                          Case{0, false, kNothing, {}},
                          Case{0, false, kText, {525, 526}},
                          Case{0, true, kNothing, {521}},
                          Case{kToolPageEraser, true, kText, {521, 523, 525, 526}},
                          // "Properties..." of the selection tool on a line and on a polyline
                          Case{kToolPageAperture, false, kLine, {524, 525}},
                          Case{kToolPageAperture, false, kSquare, {524, 525, 527}},
                          Case{kToolPageAperture | kToolPageNoRegionText, false, kSquare, {524}}}) {
        // Each case starts without a region and without a selection. Entities of earlier cases
        // stay in the document, which does no harm, since the pages depend on what is selected.
        delete doc.m_pRasterSel;
        doc.m_pRasterSel = nullptr;
        delete doc.m_pVdb->GetSelection();
        doc.m_pVdb->GetSelection() = nullptr;
        if (c.region) SelectRegion(30, 20);
        if (c.selected == kText) SelectText(12);
        if (c.selected == kLine) Select({doc.m_pVdb->AddLine(0, 0, 1000, 1000, FALSE, nullptr)});
        if (c.selected == kSquare) Select({AddSquare(0)});
        CRButtProperties sheet(view, c.flags);
        EXPECT_EQ(sheet.m_aIconIds, c.icons) << c.flags << c.region << c.selected;
        ASSERT_EQ(sheet.GetPageCount(), static_cast<int>(c.icons.size()));
        EXPECT_EQ(sheet.m_Icons.GetImageCount(), sheet.GetPageCount());
        EXPECT_EQ(sheet.m_look, CBCGPPropertySheet::PropSheetLook_OutlookBar);
        EXPECT_EQ(sheet.m_nNavBarWidth, 100);
        if (!c.icons.empty()) {
            // The sheet opens on its last page. The check is skipped for a sheet without pages,
            // where size minus one would wrap around.
            EXPECT_EQ(sheet.m_psh.nStartPage, UINT(c.icons.size() - 1));
            CSize size;
            ASSERT_TRUE(sheet.m_Icons.GetImageSize(&size));
            EXPECT_EQ(size, CSize(32, 32));
        }
        if (c.selected == kText && !(c.flags & kToolPageNoRegionText)) {
            EXPECT_NE(sheet.m_pText, nullptr);
            ASSERT_NE(sheet.m_pEntity, nullptr);
            EXPECT_FALSE(sheet.m_pEntity->m_bLineRows);   // a text has no line rows
        }
        if (sheet.m_pEntity && c.selected != kText) {
            EXPECT_TRUE(sheet.m_pEntity->m_bLineRows);
        }
    }
}

// The entity page: what it shows for a selection, what OK and Cancel leave.
TEST_F(ToolPropsTest, TheEntityPageShowsCommonAttributesOrDifferentAndOkChangesAllMembersInOneUndoStep) {
    Open();
    const int walls = doc.m_pVdb->FindOrAddLayer("Walls", RGB(255, 0, 0), 0);
    const int doors = doc.m_pVdb->FindOrAddLayer("Doors", RGB(0, 0, 255), 0);
    // The new line type sits at index 0 of the array but is number 1 for an entity and in the
    // page's list, because 0 stands for "Continuous".
    doc.m_pVdb->m_aLinetypes.Add(CLinetype());
    doc.m_pVdb->m_aLinetypes[0].m_strName = "Dashed";
    POSITION a = doc.m_pVdb->AddLine(0, 0, 100000, 0, FALSE, nullptr);
    POSITION b = doc.m_pVdb->AddLine(0, 50000, 100000, 50000, FALSE, nullptr);
    At(a)->m_nLayer = WORD(walls);
    At(b)->m_nLayer = WORD(doors);
    // Both lines share the width 3, shown as 0.3 mm, while their layers differ. So one field shows
    // a value and the other the marker.
    At(a)->m_nLineWidth = At(b)->m_nLineWidth = 3;
    Select({a, b});

    struct Shown {
        std::string layer, width, linetype;
        int layers = 0;
    };
    auto shown = [](CRButtPropertiesEntity* page) {
        Shown s;
        s.layer = TextOf(page, kIdcEntityLayer).GetString();
        s.width = TextOf(page, kIdcEntityWidth).GetString();
        s.linetype = TextOf(page, kIdcEntityLinetype).GetString();
        s.layers = page->m_layer.GetCount();
        return s;
    };
    Shown before;
    int layerItem = -1;
    // Cancel writes nothing, whatever was chosen.
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pEntity, nullptr);
        sheet->SetActivePage(sheet->m_pEntity);
        CRButtPropertiesEntity* page = sheet->m_pEntity;
        before = shown(page);
        // The index is looked up once and used again in the second run, where the list has the
        // same items.
        layerItem = page->m_layer.FindStringExact(-1, "Doors");
        AfxUserSelect(page->GetDlgItem(kIdcEntityLayer), layerItem);
        AfxUserSelect(page->GetDlgItem(kIdcEntityWidth), 10);
        EXPECT_TRUE(page->IsModified());
        sheet->PressCancel();
    });
    EXPECT_EQ(before.layer, "* Different *");
    EXPECT_EQ(before.width, "0.3 mm");
    EXPECT_EQ(before.linetype, "Continuous");
    // One more than the document's layers: the "* Different *" marker comes first.
    EXPECT_EQ(before.layers, 1 + int(doc.m_pVdb->m_pLayers->GetCount()));
    EXPECT_EQ(At(a)->GetLayer(), walls);
    EXPECT_EQ(At(b)->GetLineWidth(), 3);
    EXPECT_EQ(view->repaints, 0);

    // OK: the chosen layer and line type reach both lines; the width, left
    // as it was, stays; the views repaint once.
    RECT bounds{};
    // Taken before the run from the same selection; the one repaint has to cover exactly this
    // rectangle.
    doc.m_pVdb->GetSelection()->GetBoundRect(&bounds, 4);
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pEntity, nullptr);
        sheet->SetActivePage(sheet->m_pEntity);
        CRButtPropertiesEntity* page = sheet->m_pEntity;
        AfxUserSelect(page->GetDlgItem(kIdcEntityLayer), layerItem);
        AfxUserSelect(page->GetDlgItem(kIdcEntityLinetype), 1);
        sheet->PressOK();
    });
    for (POSITION p : {a, b}) {
        EXPECT_EQ(At(p)->GetLayer(), doors);
        EXPECT_EQ(At(p)->GetLinetype(), 1);
        EXPECT_EQ(At(p)->GetLineWidth(), 3);
    }
    EXPECT_EQ(view->repaints, 1);
    EXPECT_EQ(view->last, CRect(bounds));
    EXPECT_NE(doc.m_pVdb->m_nModified, 0);

    // One undo step gives both lines their layers and line type back.
    doc.OnEditUndo();
    // The lines are fetched through their positions each time, so the checks see what the list
    // holds after the undo.
    EXPECT_EQ(At(a)->GetLayer(), walls);
    EXPECT_EQ(At(b)->GetLayer(), doors);
    EXPECT_EQ(At(a)->GetLinetype(), 0);
    EXPECT_EQ(At(b)->GetLinetype(), 0);

    // Choosing the "* Different *" marker itself changes nothing.
    Select({a, b});
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pEntity, nullptr);
        sheet->SetActivePage(sheet->m_pEntity);
        CRButtPropertiesEntity* page = sheet->m_pEntity;
        // First a real layer, then back to the marker at index 0. The page has thus seen changes,
        // but what counts at OK is the final choice.
        AfxUserSelect(page->GetDlgItem(kIdcEntityLayer), 1);
        AfxUserSelect(page->GetDlgItem(kIdcEntityLayer), 0);
        sheet->PressOK();
    });
    EXPECT_EQ(At(a)->GetLayer(), walls);
    EXPECT_EQ(At(b)->GetLayer(), doors);
    // Still the one repaint of the earlier OK: neither the undo nor this OK added a rectangle
    // hint.
    EXPECT_EQ(view->repaints, 1);
}

TEST_F(ToolPropsTest, ASingleTextGetsTheEntityPageWithoutItsLineRowsBesideTheTextPage) {
    Open();
    SelectText(12);
    std::vector<bool> visible;
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        EXPECT_EQ(sheet->GetActivePage(), sheet->m_pText);
        // The sheet opens on the text page. The entity page must be shown first, since a page's
        // controls are created and visible only then.
        sheet->SetActivePage(sheet->m_pEntity);
        for (int id : {kIdcEntityLayer, kIdcEntityWidth, kIdcEntityLinetype})
            visible.push_back(sheet->m_pEntity->GetDlgItem(id)->IsWindowVisible());
        sheet->PressCancel();
    });
    EXPECT_EQ(visible, (std::vector<bool>{true, false, false}));
}

// The corner page: the common radius, what OK writes, what it refuses.
TEST_F(ToolPropsTest, TheCornerPageRoundsEveryCornerOfTheSelectedPolylinesAndRefusesBadRadii) {
    Open();
    std::vector<std::string> boxes;
    // The hook answers OK in place of a message box and keeps its text. It refers to the local
    // list, so it is removed at the end of the test.
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        boxes.push_back(text.GetString());
        return IDOK;
    });
    POSITION square = AddSquare(0);
    Select({square});
    // Finds the polyline through its position on each call and lists one radius per corner, as
    // many as the closed square has segments.
    auto radii = [&] {
        std::vector<int> r;
        auto* poly = dynamic_cast<CEntityPolyline*>(At(square));
        for (int k = 0; k < poly->GetSegmentCount(); ++k) r.push_back(poly->Corner(k)->m_nRadius);
        return r;
    };

    // Bad texts are refused with the framework's message and the sheet
    // stays open on them; Cancel then leaves the corners sharp.
    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {{"abc", "Please enter a number."},
               {"-1", "Please enter a number between 0 and 1000."},
               {"1000.5", "Please enter a number between 0 and 1000."}};
    std::string shown;
    std::vector<bool> open;
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pCorner, nullptr);
        ASSERT_NE(sheet->m_pCorner, nullptr);
        sheet->SetActivePage(sheet->m_pCorner);
        shown = TextOf(sheet->m_pCorner, kIdcCornerRadius).GetString();
        for (const Bad& b : bad) {
            AfxUserSetText(sheet->m_pCorner->GetDlgItem(kIdcCornerRadius), b.text);
            // A refused OK leaves the sheet running, so the same run can try all three texts. Each
            // one must bring exactly one message.
            sheet->PressOK();
            open.push_back(sheet->m_hWnd && sheet->IsWindowVisible());
        }
        sheet->PressCancel();
    });
    EXPECT_EQ(shown, "0.00");
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(boxes[i], bad[i].message) << bad[i].text;
    EXPECT_EQ(open, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(radii(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(view->repaints, 0);

    // 2.5 mm rounds all four corners of the closed square, the closing one too.
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pCorner, nullptr);
        sheet->SetActivePage(sheet->m_pCorner);
        AfxUserSetText(sheet->m_pCorner->GetDlgItem(kIdcCornerRadius), "2.5");
        sheet->PressOK();
    });
    // The radius is kept in hundredths of a millimetre, so 2.5 mm is 250. Positions use 10000
    // units per mm, which is why the centre below lies at 25000.
    EXPECT_EQ(radii(), (std::vector<int>{250, 250, 250, 250}));
    auto* poly = dynamic_cast<CEntityPolyline*>(At(square));
    // The corner at (0, 0): the arc's centre 2.5 mm (25000 units) inside.
    EXPECT_EQ(poly->Corner(0)->m_ptCentre, CPoint(25000, 25000));
    // The refused attempts and the Cancel repainted nothing, so this OK accounts for the single
    // repaint.
    EXPECT_EQ(view->repaints, 1);
    doc.OnEditUndo();
    EXPECT_EQ(radii(), (std::vector<int>{0, 0, 0, 0}));

    // Mixed radii show an empty field; OK with it empty keeps them.
    poly = dynamic_cast<CEntityPolyline*>(At(square));
    // One corner is set to 1 mm by hand, behind the page's back, on the polyline looked up anew
    // after the undo. The corners now have no common radius.
    poly->Corner(1)->m_nRadius = 100;
    Select({square});
    Run(kToolPageAperture, [&](CRButtProperties* sheet) {
        ASSERT_NE(sheet->m_pCorner, nullptr);
        sheet->SetActivePage(sheet->m_pCorner);
        shown = TextOf(sheet->m_pCorner, kIdcCornerRadius).GetString();
        sheet->PressOK();
    });
    EXPECT_EQ(shown, "");
    EXPECT_EQ(radii(), (std::vector<int>{0, 100, 0, 0}));
    // An empty field means "leave as is" here, so it passes without the number message that "abc"
    // brought.
    EXPECT_EQ(boxes.size(), 3u);
    AfxSetMessageBoxHook(nullptr);
}

}  // namespace
