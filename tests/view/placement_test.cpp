// The raster placement tools: the paste tool's frame at the dpi ratio, its
// transparency and commit, the move of the document's raster, and the new
// and existing raster insertions with their cancel and zoom detour.
#include <cmath>
#include <memory>

#include "platform/gdi/crgn.h"
#include "platform/winapi/clipboard.h"
#include "tests/view/rasdoctest.h"
#include "view/tools/navtools.h"
#include "view/tools/pastetool.h"

namespace {

// Every test opens a raster document, starts a placement tool through SetTool and drives it with
// mouse calls made straight to the tool or by Drag. Results are read from the tool's frame and
// from the document's raster, undo records and modified flag. Whatever a tool needs when it
// starts, a clipboard image or a dialog answer, has to be in place before SetTool. A press outside
// the frame commits the placement, while switching to another tool abandons it or, for a zoom
// detour, keeps the frame for the return.
class PlacementTest : public RasDocTest {
protected:
    // The clipboard holds a white raster of the size and dpi with a black
    // block in its middle third.
    static void PutImage(int dpi, int width, int height, int depth = 0) {
        // Integer division places the block: a 300 x 150 image gets it at 100 to 200 across and 50
        // to 100 down, a 90 x 60 one at 30 to 60 and 20 to 40.
        std::unique_ptr<CRaster> image(
                Page(dpi, depth, width, height, CRect(width / 3, height / 3, 2 * width / 3, 2 * height / 3)));
        ASSERT_EQ(image->CopyToClipboard(nullptr, FALSE), 0);
    }
    // Null when the view holds another kind of tool, as after a refused paste, so tests assert the
    // result before using it.
    CEditPasteTool* Paste() const { return dynamic_cast<CEditPasteTool*>(Tool()); }
    static BOOL Black(CTRaster* r, int x, int y) { return r->GetPixelColor(x, y) == RGB(0, 0, 0); }
    // A click far outside the frame (the top left corner of the view).
    void ClickOutside() {
        Tool()->OnMouseMove(view, 1, 1, 0);
        // The press bypasses the view, so a false result, meaning the tool has finished, is
        // answered here by going back to the previous tool.
        if (!Tool()->OnLButtonDown(view, 1, 1, MK_LBUTTON)) view->SetTool(view->GetPrevTool());
    }
};

TEST_F(PlacementTest, AClipboardImageOfHigherDpiGetsAFrameAtTheRatioAndIsResampled) {
    Open(Page(200, 0, 800, 600));
    PutImage(300, 300, 150);
    view->SetTool(kToolEditPaste);
    CEditPasteTool* paste = Paste();
    ASSERT_NE(paste, nullptr);
    ASSERT_EQ(paste->GetRaster()->GetDpi(), 300);
    // 300 x 150 pixels at 300 dpi cover 1 x 0.5 inch, which is 200 x 100 pixels on the 200 dpi
    // page.
    EXPECT_EQ(paste->GetFrame().Size(), CSize(200, 100));
    // Centred on the view's centre pixel.
    const CPoint centre = view->m_pGraph->DeviceToPixel(400, 300, FALSE);
    EXPECT_EQ(paste->GetFrame().CenterPoint(), centre);
    // Copied because the commit takes the tool away, and paste must not be used after it.
    const CRect frame = paste->GetFrame();
    const int records = Records();
    ClickOutside();
    EXPECT_NE(Tool()->GetToolId(), kToolEditPaste);
    EXPECT_EQ(Records(), records + 1);
    // The block (the middle third of 200 x 100) is black, the rest white.
    CTRaster* r = doc.m_pRaster;
    // Within the frame the block covers about 67 to 133 across and 33 to 67 down. The first two
    // points lie at its middle and just inside its corner, the other three to its left, to its
    // right and above it.
    EXPECT_TRUE(Black(r, frame.left + 100, frame.top + 50));
    EXPECT_TRUE(Black(r, frame.left + 70, frame.top + 36));
    EXPECT_FALSE(Black(r, frame.left + 60, frame.top + 50));
    EXPECT_FALSE(Black(r, frame.left + 140, frame.top + 50));
    EXPECT_FALSE(Black(r, frame.left + 100, frame.top + 30));
    // One undo takes the paste back.
    UndoLast(&doc, FALSE);
    EXPECT_FALSE(Black(r, frame.left + 100, frame.top + 50));
}

TEST_F(PlacementTest, OneBitPastesAreTransparentUnlessSwitchedOffAndDeeperOnesOpaque) {
    struct Case {
        int depth;
        bool item;        // "Paste transparently" in the menu
        bool toggle;      // the item chosen once
        bool transparent; // at the commit
    } cases[] = {{0, true, false, true}, {0, true, true, false}, {2, false, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.depth << (k.toggle ? " toggled" : ""));
        // Each round needs a page of its own depth, so the document of the round before goes
        // first.
        Close();
        // The document page: black everywhere.
        CRaster* page = Page(200, k.depth, 400, 300, CRect(0, 0, 400, 300));
        Open(page);
        PutImage(200, 90, 60);
        view->SetTool(kToolEditPaste);
        CEditPasteTool* paste = Paste();
        ASSERT_NE(paste, nullptr);
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, kCmdToolProperties, "Properties...");
        paste->OnContextMenu(view, 0, 0, 0, &menu);
        // The tool puts its item ahead of the Properties entry; for the deeper image Properties
        // itself stays at position 0.
        EXPECT_EQ(menu.GetMenuItemID(0) == kCmdPasteTransparent, k.item);
        if (k.item) {
            // The menu is filled before any toggle, so the item is checked in both one-bit rows.
            EXPECT_EQ(menu.GetMenuState(kCmdPasteTransparent, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
        }
        if (k.toggle) view->SendMessage(WM_COMMAND, kCmdPasteTransparent);
        EXPECT_EQ(paste->IsTransparent(), k.transparent);
        const CRect frame = paste->GetFrame();
        ClickOutside();
        // The white corner of the image darkens nothing when transparent.
        EXPECT_EQ(Black(doc.m_pRaster, frame.left + 2, frame.top + 2), k.transparent);
        // Image and page share 200 dpi, so frame offsets equal image pixels. (45, 30) lies in the
        // black block and stays black either way; only the white corner at (2, 2) tells the two
        // modes apart.
        EXPECT_TRUE(Black(doc.m_pRaster, frame.left + 45, frame.top + 30));
    }
}

TEST_F(PlacementTest, DraggingTheFrameMovesItByWholePixelsAndAnEmptyClipboardRefuses) {
    Open(Page(200, 0, 800, 600));
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
    view->SetTool(kToolEditPaste);
    // With nothing to paste, the start falls back to the plain tool.
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    PutImage(200, 100, 100);
    view->SetTool(kToolEditPaste);
    CEditPasteTool* paste = Paste();
    ASSERT_NE(paste, nullptr);
    const CRect before = paste->GetFrame();
    // The drag has to begin inside the frame, because a press outside would commit the paste
    // instead of moving it.
    const CPoint inside = paste->FrameDevice(view).CenterPoint();
    Drag(inside, inside + CPoint(10, 5));
    EXPECT_EQ(Tool(), paste);
    EXPECT_EQ(paste->GetFrame().Size(), before.Size());
    // The expected shift is the difference of two converted points, so the view's origin cancels
    // out and the rounding matches the tool's whole pixels.
    EXPECT_EQ(paste->GetFrame().TopLeft() - before.TopLeft(),
              view->m_pGraph->DeviceToPixel(inside.x + 10, inside.y + 5, FALSE) -
                      view->m_pGraph->DeviceToPixel(inside.x, inside.y, FALSE));
    EXPECT_FALSE(paste->IsDragging());
}

TEST_F(PlacementTest, MovingTheRasterShiftsItsPositionAndLeavesPixelsAndUndoAlone) {
    Open(Page(200, 0, 800, 600, CRect(100, 100, 300, 200)));
    const uint64_t pixels = Checksum(doc.m_pRaster);
    const int records = Records();
    view->SetTool(kToolMoveRaster);
    auto* move = dynamic_cast<CMoveRasterTool*>(Tool());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetFrame(), CRect(0, 0, 800, 600));
    // 800 pixels over 800 device pixels: ten device pixels are ten raster pixels.
    const CPoint inside(300, 300);
    Drag(inside, inside + CPoint(10, 0));
    EXPECT_EQ(move->GetFrame().TopLeft(), CPoint(10, 0));
    ClickOutside();
    EXPECT_NE(Tool()->GetToolId(), kToolMoveRaster);
    // Ten pixels at 200 dpi are 10 * 254000 / 200 = 12700 world units.
    EXPECT_EQ(doc.m_pRaster->GetPosition(), CPoint(int(std::lround(10 * 254000.0 / 200)), 0));
    EXPECT_EQ(Checksum(doc.m_pRaster), pixels);
    // The move marks the document as modified but adds no undo record.
    EXPECT_EQ(Records(), records);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(PlacementTest, TheMoveKeepsItsFrameThroughAZoomDetour) {
    Open(Page(200, 0, 800, 600));
    view->SetTool(kToolMoveRaster);
    Drag(CPoint(300, 300), CPoint(320, 310));
    const CRect frame = dynamic_cast<CPlaceTool*>(Tool())->GetFrame();
    view->SetTool(kToolZoom);
    view->SetTool(kToolMoveRaster);
    // Fetched again, since a pointer from before the detour need not be the view's current tool.
    auto* move = dynamic_cast<CMoveRasterTool*>(Tool());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetFrame(), frame);
}

TEST_F(PlacementTest, ANewRasterIsPlacedWhereTheFrameIsAndCancelPutsTheOldOneBack) {
    // A vector document whose raster has no pixels.
    Open(new CRaster(400, 300, 200), 1);
    CRaster* before = doc.m_pRaster;
    // The answer is set up first because the dialog comes up while the tool starts.
    AnswerDialog({CDNewRaster::IDC_COLORS16});
    view->SetTool(kToolInsertNewRaster);
    auto* insert = dynamic_cast<CInfRasterTool*>(Tool());
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->GetColorChoice(), 1);
    const CSize pixels = insert->GetFrame().Size();
    EXPECT_GT(pixels.cx, 0);
    // Starting the tool already swaps in a raster of the frame's size, still without pixels; they
    // come with the commit.
    EXPECT_NE(doc.m_pRaster, before);
    EXPECT_EQ(doc.m_pRaster->GetSize(), pixels);
    EXPECT_FALSE(doc.m_pRaster->IsLoaded());
    // Left for another tool: the raster before comes back.
    view->SetTool(kToolPlain);
    // Compared by pointer: the old raster must stay alive while the tool runs, and both the
    // document and the view's graph must point to it again.
    EXPECT_EQ(doc.m_pRaster, before);
    EXPECT_EQ(view->m_pGraph->m_pRaster, before);

    AnswerDialog({});
    view->SetTool(kToolInsertNewRaster);
    insert = dynamic_cast<CInfRasterTool*>(Tool());
    ASSERT_NE(insert, nullptr);
    // Through a zoom detour the frame and the choices stay.
    const CRect frame = insert->GetFrame();
    view->SetTool(kToolZoom);
    view->SetTool(kToolInsertNewRaster);
    insert = dynamic_cast<CInfRasterTool*>(Tool());
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->GetFrame(), frame);
    // Read before the click, which gives the raster a new position.
    const CPoint at = view->m_pGraph->PixelToWorld(frame.left, frame.top);
    EXPECT_FALSE(insert->OnLButtonDown(view, -5000, -5000, MK_LBUTTON));
    EXPECT_TRUE(doc.m_pRaster->IsLoaded());
    EXPECT_EQ(doc.m_pRaster->GetSize(), frame.Size());
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 1);
    EXPECT_EQ(doc.m_pRaster->GetPosition(), at);
    EXPECT_TRUE(doc.IsModified());
    // The direct press left the tool set. Leaving it after a commit must keep the new raster,
    // unlike the cancel above.
    view->SetTool(kToolPlain);
    EXPECT_TRUE(doc.m_pRaster->IsLoaded());
}

TEST_F(PlacementTest, AnExistingRasterFileIsCopiedInAtTheFrameAndCancelLeavesNothing) {
    Open(new CRaster(400, 300, 200), 1);
    CRaster* before = doc.m_pRaster;
    // Cancel in the open dialog.
    AfxSetCommonDialogHook([](CCommonDialog*) -> INT_PTR { return IDCANCEL; });
    view->SetTool(kToolInsertRasterFile);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    EXPECT_EQ(doc.m_pRaster, before);
    // A file that does not load.
    const CString path = testing::TempDir().c_str() + CString("placement_page.tif");
    // The hook holds path by reference, so it is removed before path goes out of scope.
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* f = static_cast<CFileDialog*>(d);
        f->m_strFileName = path;
        f->m_selected = {path};
        return IDOK;
    });
    ::remove(path);
    // The file was just deleted, so loading fails and the plain tool stays.
    view->SetTool(kToolInsertRasterFile);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    std::unique_ptr<CRaster> file(Page(300, 0, 120, 90, CRect(0, 0, 60, 90)));
    ASSERT_TRUE(file->SaveFile(path, -1, nullptr, TRUE, ""));
    view->SetTool(kToolInsertRasterFile);
    AfxSetCommonDialogHook(nullptr);
    auto* insert = dynamic_cast<CInfBefRasterTool*>(Tool());
    ASSERT_NE(insert, nullptr);
    // Unlike a paste, the frame keeps the file's own 120 x 90 pixels instead of scaling them to 80
    // x 60 for 200 dpi, and the document takes over the 300 dpi.
    EXPECT_EQ(insert->GetFrame(), CRect(0, 0, 120, 90));
    EXPECT_FALSE(insert->OnLButtonDown(view, -5000, -5000, MK_LBUTTON));
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(120, 90));
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
    // The file is black for x below 60, so one point is taken from each half.
    EXPECT_TRUE(Black(doc.m_pRaster, 10, 10));
    EXPECT_FALSE(Black(doc.m_pRaster, 100, 10));
    ::remove(path);
}

} // namespace
