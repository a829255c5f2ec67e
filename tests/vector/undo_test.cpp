// Undo records and Edit > Undo over a test document.
#include <gtest/gtest.h>

#include "platform/gdi/crgn.h"
#include "platform/gdi/dc.h"
#include "vector/enttext.h"
#include "raster/traster.h"
#include "tests/vector/vectortest.h"

namespace {

// Makes one change at a time to the fixture's database or to a raster, takes it back with UndoLast
// and compares entity order, attributes or pixels with the state before. Records are made with a
// bare new and not deleted here: they join the active document's list, which CountRecords
// measures. Where a starting state must leave no records, it is built inside a CUndoSuspender.
// Entities are told apart by their start x, because an undo may put another object into a node and
// leave old pointers stale.
class UndoTest : public VectorFixture {
protected:
    POSITION AddLine(int x) { return vdb->AddEntity(new CTestLine(x, 0, x + 100, 0), nullptr); }
    std::vector<int> Order() {
        std::vector<int> xs;
        POSITION p;
        // p already stands on the entity after the one returned, so it is null once the last has
        // been handed out and GetNextEntity must not be called again.
        for (CEntity* e = vdb->GetFirstEntity(p); e; e = p ? vdb->GetNextEntity(p) : nullptr) {
            // The cast is unchecked: the list may hold nothing but CTestLine when this is called.
            xs.push_back(static_cast<CTestLine*>(e)->a.x);
            if (!p) break;
        }
        return xs;
    }
};

TEST_F(UndoTest, AddRemoveEditAndReplaceAreEachTakenBack) {
    AddLine(1);
    EXPECT_EQ(doc.CountRecords(), 1);
    UndoLast(&doc, TRUE);
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 0);
    EXPECT_EQ(doc.m_nUpdates, 1);

    {
        CUndoSuspender s;
        AddLine(1);
        AddLine(2);
    }
    ASSERT_EQ(doc.CountRecords(), 0);
    // Edit: the colour comes back.
    CEntity* second = vdb->GetEntityAt(vdb->GetEntityList()->FindIndex(1));
    second->SetColor(0x123456);
    UndoLast(&doc, FALSE);
    // Fetched again through the node instead of using second, which the undo may have replaced.
    EXPECT_EQ(vdb->GetEntityAt(vdb->GetEntityList()->FindIndex(1))->GetColor(), 0xFFFFFFu);
    // Replace: the old entity is back in its node.
    CEntity* old = vdb->GetEntityAt(vdb->GetEntityList()->FindIndex(0));
    auto* repl = new CTestLine(50, 0, 60, 0);
    ASSERT_TRUE(vdb->ReplaceEntity(old, repl));
    // ReplaceEntity hands the old entity back to the caller. Deleting it before the undo proves
    // that the record does not depend on this object.
    delete old;
    EXPECT_EQ(Order(), (std::vector<int>{50, 2}));
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    // Remove of the second, then of the first: each comes back in its place.
    vdb->RemoveEntity(vdb->GetEntityList()->FindIndex(1));
    vdb->RemoveEntity(vdb->GetEntityList()->GetHeadPosition());
    EXPECT_TRUE(Order().empty());
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Order(), (std::vector<int>{1}));
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    EXPECT_EQ(doc.CountRecords(), 0);
}

// The head has no predecessor to be put back after, and AddEntity with a null position appends, so
// a plain re-add would give {2, 3, 1}.
TEST_F(UndoTest, RemovingTheHeadComesBackAtTheHead) {
    {
        CUndoSuspender s;
        AddLine(1);
        AddLine(2);
        AddLine(3);
    }
    vdb->RemoveEntity(vdb->GetEntityList()->GetHeadPosition());
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
}

TEST_F(UndoTest, AnEmptyBracketGoesInOneUndo) {
    AddLine(1);
    new CUndoGroup();
    new CUndoGroup();
    // One record for the line and one for each of the two markers. A single undo must use up both
    // markers and stop before the line's record.
    ASSERT_EQ(doc.CountRecords(), 3);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(doc.CountRecords(), 1);
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 1);
}

TEST_F(UndoTest, ABracketTakesBackEveryChangeInside) {
    AddLine(1);
    new CUndoGroup();
    CEntity* e = vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition());
    e->SetColor(1);
    e->SetLineWidth(7);
    e->SetLinetype(3);
    AddLine(2);
    new CUndoGroup();
    // The undo meets the closing marker first and works back to the opening one, so three
    // attribute edits and the second line go together, while the record of the first line stays.
    UndoLast(&doc, FALSE);
    ASSERT_EQ(vdb->GetEntityList()->GetCount(), 1);
    e = vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition());
    EXPECT_EQ(e->GetColor(), 0xFFFFFFu);
    EXPECT_EQ(e->GetLineWidth(), 0);
    EXPECT_EQ(e->GetLinetype(), 0);
    EXPECT_EQ(doc.CountRecords(), 1);
}

TEST_F(UndoTest, NoRecordsWhileSuspendedOrWithoutDocument) {
    AddLine(1);
    CEntity* e = vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition());
    const int before = doc.CountRecords();
    // The counter is raised by hand so that ResumeUndo can be called once more than needed: 1, 0,
    // then still 0.
    g_nUndoSuspend = 1;
    e->SetColor(5);
    e->SetFill(1, -1);
    AddLine(2);
    vdb->RemoveEntity(vdb->GetEntityList()->GetTailPosition());
    EXPECT_EQ(doc.CountRecords(), before);
    ResumeUndo();
    ResumeUndo();  // lowering stops at 0
    EXPECT_EQ(g_nUndoSuspend, 0);
    g_pActiveDoc = nullptr;
    e->SetColor(6);
    EXPECT_EQ(doc.CountRecords(), before);
}

// Two records stand for the add and the colour. If putting the old entity back recorded itself,
// the count would stay at 2 and the next undo would bring the colour back.
TEST_F(UndoTest, UndoOfAnEditLeavesNoRecordOfItsOwnReplace) {
    AddLine(1);
    vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition())->SetColor(3);
    ASSERT_EQ(doc.CountRecords(), 2);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(doc.CountRecords(), 1);
}

TEST_F(UndoTest, ARecordWhoseEntityIsGoneIsDroppedAndUndoGoesOn) {
    AddLine(1);
    CEntity* e = vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition());
    new CUndoGroup();
    e->SetColor(9);
    auto* repl = new CTestLine(5, 0, 6, 0);
    vdb->ReplaceEntity(e, repl);
    delete e;
    new CUndoGroup();
    // Gone without a record: both vector records find nothing.
    {
        CUndoSuspender s;
        vdb->RemoveEntity(vdb->GetEntityList()->GetHeadPosition());
    }
    EXPECT_NO_THROW(UndoLast(&doc, FALSE));
    // The whole bracket is used up although its records had nothing to restore; what remains is
    // the record of the first AddLine, whose entity is gone too.
    EXPECT_EQ(doc.CountRecords(), 1);
    EXPECT_NO_THROW(UndoLast(&doc, FALSE));
    EXPECT_EQ(doc.CountRecords(), 0);
}

TEST_F(UndoTest, AttributeEditsComeBackThroughTheAttributeEntry) {
    AddLine(1);
    CEntity* e = vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition());
    auto* label = new CEntityText(0, 0, "old", "DejaVu Sans", 10, 400, FALSE, 0, 0);
    {
        CUndoSuspender s;
        // Attached without a record, so the text change below is the one thing to undo.
        e->AddAttribute(label, FALSE, TRUE);
    }
    const GUID id = label->GetId();
    label->SetText("new");
    UndoLast(&doc, FALSE);
    ASSERT_EQ(e->GetAttributeCount(), 1);
    // Read through the entry, not through label, which may no longer be the attached object.
    EXPECT_EQ(e->GetAttributeEntry(0).pText->GetText(), "old");
    EXPECT_EQ(e->GetAttributeEntry(0).pText->GetId(), id);
}

// Writes a distinct value into every row of a page.
void PaintPage(CTRaster& r, int value) {
    HDC dc = r.GetDC();
    ASSERT_NE(dc, nullptr);
    CDC* c = CDC::FromHandle(dc);
    CPen pen(PS_SOLID, 1, value ? RGB(0, 0, 0) : RGB(255, 255, 255));
    c->SelectObject(&pen);
    // The value sets both spacing and length: 4 draws each second row up to x 12, 9 draws each row
    // up to x 27, as LineTo leaves out its end point.
    for (int y = 0; y < r.GetSize().cy; y += (value % 3) + 1) {
        c->MoveTo(0, y);
        c->LineTo(value * 3 + 1, y);
    }
    // Deselects the local pen before its destructor runs.
    c->SelectStockObject(BLACK_PEN);
    r.ReleaseDC();
}

// Copies the current page, so callers must call SetPage first. Row y starts at y *
// GetBytesPerLine().
std::vector<BYTE> PagePixels(CTRaster& r) {
    std::vector<BYTE> px(static_cast<size_t>(r.GetBytesPerLine()) * r.GetSize().cy);
    for (int y = 0; y < r.GetSize().cy; ++y) r.GetRow(y, px.data() + static_cast<size_t>(y) * r.GetBytesPerLine());
    return px;
}

TEST_F(UndoTest, RasterEditOfPageThreeKeepsTheCurrentPage) {
    CTRaster raster(200, 0, 64, 48);
    CTRaster blank(200, 0, 64, 48);
    for (int i = 0; i < 3; ++i) ASSERT_GE(raster.InsertPage(&blank, -1), 0);
    ASSERT_EQ(raster.GetPageCount(), 4);
    for (int p = 0; p < 4; ++p) {
        raster.SetPage(p);
        PaintPage(raster, p + 1);
    }
    raster.SetPage(2);
    const std::vector<BYTE> before = PagePixels(raster);
    // Must come before the painting, since it has to capture the old pixels. A null region stands
    // for the whole page.
    new CUndoRasEdit(&raster, nullptr);
    PaintPage(raster, 9);
    ASSERT_NE(PagePixels(raster), before);
    // Leaving page 2 before the undo forces the record to find its own page and then return to
    // page 1.
    raster.SetPage(1);
    const std::vector<BYTE> page1 = PagePixels(raster);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(raster.GetPageCount(), 4);
    EXPECT_EQ(raster.GetCurrentPage(), 1);
    EXPECT_EQ(PagePixels(raster), page1);
    raster.SetPage(2);
    EXPECT_EQ(PagePixels(raster), before);
}

TEST_F(UndoTest, TheRasterHostRecordsADialogsEditOnlyWhileADocumentIsActive) {
    CTRaster raster(200, 0, 64, 48);
    PaintPage(raster, 4);
    const std::vector<BYTE> before = PagePixels(raster);
    CUndoRasterHost host;
    ScopedRasterHost registered(&host);
    GetRasterHost().RecordRasterEdit(&raster);
    PaintPage(raster, 9);
    ASSERT_EQ(doc.CountRecords(), 1);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(PagePixels(raster), before);
    // Without an active document no record is made: it would belong to no list.
    g_pActiveDoc = nullptr;
    GetRasterHost().RecordRasterEdit(&raster);
    EXPECT_EQ(doc.CountRecords(), 0);
}

TEST_F(UndoTest, RasterEditOfARegionRestoresOnlyTheRegion) {
    CTRaster raster(200, 0, 64, 48);
    PaintPage(raster, 4);
    const std::vector<BYTE> before = PagePixels(raster);
    CRgn region;
    // Right and bottom are exclusive, so the region covers x 8 to 39 and y 8 to 29, just as the
    // loops below do.
    region.CreateRectRgn(8, 8, 40, 30);
    new CUndoRasEdit(&raster, &region);
    PaintPage(raster, 9);
    UndoLast(&doc, FALSE);
    const std::vector<BYTE> after = PagePixels(raster);
    const int bpl = raster.GetBytesPerLine();
    // Inside the region the old pixels are back; row 0 (outside) keeps the edit.
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 40; ++x) {
            // One bit per pixel with the leftmost in the high bit: x = 10 lies in byte 1 of its
            // row under mask 0x20.
            const size_t i = static_cast<size_t>(y) * bpl + x / 8;
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            ASSERT_EQ(after[i] & bit, before[i] & bit) << x << "," << y;
        }
}

}  // namespace
