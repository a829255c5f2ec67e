// Entity sets, the vector clipboard package and pasting it.
#include <gtest/gtest.h>

#include "vector/entityset.h"
#include "vector/enttext.h"
#include "vector/vclipboard.h"
#include "tests/vector/vectortest.h"

namespace {

class SetTest : public VectorFixture {
protected:
    // The returned POSITION is how the sets and the vdb name this entity from here on.
    POSITION Add(CEntity* e) { return vdb->AddEntity(e, nullptr); }
};

TEST_F(SetTest, MembershipRules) {
    POSITION a = Add(new CTestLine(0, 0, 10, 10));
    auto* fixed = new CTestLine(0, 0, 5, 5);
    fixed->SetFlags(ENT_FIXED);
    POSITION f = Add(fixed);
    CEntitySet set(vdb->GetEntityList());
    set.SetVdb(vdb);
    set.Add(a);
    // Three calls leave one member: the second add of the same position is ignored, and so is the
    // entity flagged ENT_FIXED.
    set.Add(a);
    set.Add(f);
    EXPECT_EQ(set.GetCount(), 1);
    CEntitySet other(vdb->GetEntityList());
    other.Add(a);
    set.RemoveSet(&other);
    EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(SetTest, ColoursComeBackOnlyForTheSameVisibleMembers) {
    POSITION a = Add(new CTestLine(0, 0, 1, 1));
    POSITION b = Add(new CTestLine(0, 0, 2, 2));
    vdb->GetEntityAt(a)->m_crColor = 10;
    vdb->GetEntityAt(b)->m_crColor = 20;
    CEntitySet set(vdb->GetEntityList());
    set.SetVdb(vdb);
    set.Add(a);
    set.Add(b);
    // GetColors hands over an array made with new[], which the unique_ptr releases. Its entries
    // carry no identity and are matched to members purely by order.
    std::unique_ptr<int[]> colours(set.GetColors());
    set.SetColor(99);
    set.SetColors(colours.get());
    EXPECT_EQ(vdb->GetEntityAt(a)->GetColor(), 10u);
    EXPECT_EQ(vdb->GetEntityAt(b)->GetColor(), 20u);
    // With the first member hidden from users the entries shift.
    set.SetColor(99);
    // Hidden members are skipped without using up an entry. The second line therefore takes the
    // first entry, 10, instead of its own 20.
    vdb->GetEntityAt(a)->SetFlags(ENT_HIDDEN_USER);
    set.SetColors(colours.get());
    EXPECT_EQ(vdb->GetEntityAt(b)->GetColor(), 10u);
}

TEST_F(SetTest, SetFillKeepsEachMembersColour) {
    auto* a = new CTestLine(0, 0, 1, 1);
    a->m_nFillMode = -2;
    a->m_crFill = 5;
    auto* b = new CTestLine(0, 0, 1, 1);
    b->m_crFill = 6;  // not fillable
    CEntitySet set(vdb->GetEntityList());
    set.SetVdb(vdb);
    set.Add(Add(a));
    set.Add(Add(b));
    // A colour of -1 means that each member keeps its own, here 5 and 6. Mode -1 switches the line
    // at -2 to -1, while the one at -3 does not change.
    set.SetFill(static_cast<COLORREF>(-1), -1);
    EXPECT_EQ(a->m_nFillMode, -1);
    EXPECT_EQ(a->m_crFill, 5u);
    EXPECT_EQ(b->m_nFillMode, -3);
    EXPECT_EQ(b->m_crFill, 6u);
}

// Skips the 4-byte size in front and reads the rest as an object list. A CObList does not delete
// its elements, so the caller must take ownership of what it gets.
std::unique_ptr<CObList> ReadPackage(const std::vector<BYTE>& p) {
    auto list = std::make_unique<CObList>();
    CMemFile f(const_cast<BYTE*>(p.data() + 4), static_cast<UINT>(p.size() - 4), 0);
    CArchive ar(&f, CArchive::load);
    list->Serialize(ar);
    return list;
}

TEST_F(SetTest, CopyPutsTheDrawingAtTheOriginAndLeavesItInPlace) {
    auto* line = new CTestLine(1000, 2000, 3000, 2000);
    POSITION pos = Add(line);
    vdb->Select(pos, TRUE);
    vdb->GetSelection()->SetSelected(1);
    // The record count is compared after the copy, since copying must leave nothing to undo even
    // though the package holds shifted coordinates.
    const int records = doc.CountRecords();
    vdb->m_bClipboard = 1;
    ASSERT_TRUE(vdb->GetSelection()->CopyToClipboard());
    vdb->m_bClipboard = 0;
    EXPECT_EQ(doc.CountRecords(), records);
    EXPECT_EQ(line->a, CPoint(1000, 2000));
    EXPECT_EQ(line->b, CPoint(3000, 2000));
    EXPECT_TRUE(line->m_bSelected);

    std::vector<BYTE> block;
    ASSERT_TRUE(GetVectorHost().GetClipboard().GetData(kVectorPackageFormat, block));
    // The size is stored low byte first and counts only the bytes behind itself, hence the block
    // size less 4.
    const int n = block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24;
    EXPECT_EQ(static_cast<size_t>(n), block.size() - 4);
    std::unique_ptr<CObList> list = ReadPackage(block);
    ASSERT_EQ(list->GetCount(), 1);
    std::unique_ptr<CTestLine> copy(dynamic_cast<CTestLine*>(list->GetHead()));
    ASSERT_NE(copy, nullptr);
    // The upper left corner (1000, 2000) is subtracted from both points, so (3000, 2000) becomes
    // (2000, 0).
    EXPECT_EQ(copy->a, CPoint(0, 0));
    EXPECT_EQ(copy->b, CPoint(2000, 0));
}

TEST_F(SetTest, PastingTwiceGivesDistinctIdentities) {
    POSITION pos = Add(new CTestLine(10, 10, 20, 20));
    auto* label = new CEntityText(0, 0, "tag", "DejaVu Sans", 8, 400, FALSE, 0, 0);
    vdb->GetEntityAt(pos)->AddAttribute(label, FALSE, TRUE);
    vdb->Select(pos, TRUE);
    vdb->m_bClipboard = 1;
    ASSERT_TRUE(vdb->GetSelection()->CopyToClipboard());
    vdb->m_bClipboard = 0;
    // The page is changed between copy and paste to show that pasted entities take the document's
    // current page, not the one they were copied from.
    doc.m_nPage = 2;
    ASSERT_TRUE(vdb->PasteFromClipboard());
    ASSERT_TRUE(vdb->PasteFromClipboard());
    ASSERT_EQ(vdb->GetEntityList()->GetCount(), 3);
    // Pasted entities go to the end of the list, so index 0 is still the original and 1 and 2 are
    // the two pastes.
    CEntity* a = vdb->GetEntityAt(vdb->GetEntityList()->FindIndex(1));
    CEntity* b = vdb->GetEntityAt(vdb->GetEntityList()->FindIndex(2));
    EXPECT_NE(a->GetId(), b->GetId());
    EXPECT_NE(a->GetId(), vdb->GetEntityAt(pos)->GetId());
    EXPECT_EQ(a->GetPage(), 2);
    ASSERT_EQ(b->GetAttributeCount(), 1);  // the label comes along
    // Attributes need fresh ids too, or the label would share its identity with the one on the
    // original line.
    EXPECT_NE(b->GetAttributeEntry(0).pText->GetId(), label->GetId());
    EXPECT_EQ(vdb->GetSelection()->GetCount(), 1);  // the last paste is selected
    // Each paste is undone on its own.
    UndoLast(&doc, FALSE);
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 2);
}

TEST_F(SetTest, ABadPackageChangesNothing) {
    POSITION pos = Add(new CTestLine(10, 10, 20, 20));
    vdb->Select(pos, TRUE);
    std::vector<BYTE> good = vdb->GetSelection()->BuildPackage();
    ASSERT_GT(good.size(), 8u);
    const INT_PTR count = vdb->GetEntityList()->GetCount();
    std::vector<std::vector<BYTE>> bad = {
        {},
        {1, 0, 0},
        {0xFF, 0xFF, 0xFF, 0x7F, 1, 0},  // count beyond the block
        {2, 0, 0, 0, 0xFF, 0xFF},          // an element count far beyond the bytes
    };
    // Each shortened package gets a size that matches its new length: a cut at 9 bytes states 5.
    // The size check then has nothing to object to, and the refusal has to come from reading the
    // objects.
    for (size_t cut = 5; cut < good.size(); cut += 4) {
        std::vector<BYTE> t(good.begin(), good.begin() + static_cast<long>(cut));
        const int n = static_cast<int>(cut - 4);
        // Only the two low bytes are filled in, which is enough while the package stays below
        // 65536 bytes.
        t[0] = static_cast<BYTE>(n), t[1] = static_cast<BYTE>(n >> 8), t[2] = 0, t[3] = 0;
        bad.push_back(t);
    }
    for (const auto& b : bad) {
        EXPECT_FALSE(vdb->PastePackage(b.data(), b.size()));
        EXPECT_EQ(vdb->GetEntityList()->GetCount(), count);
        // A refused paste must also keep the old selection, both the set itself and its single
        // member.
        ASSERT_NE(vdb->GetSelection(), nullptr);
        EXPECT_EQ(vdb->GetSelection()->GetCount(), 1);
    }
    // The undamaged package still pastes afterwards, so the refusals came from the damage and left
    // nothing behind that blocks a later paste.
    EXPECT_TRUE(vdb->PastePackage(good.data(), good.size()));
}

TEST_F(SetTest, BackReferencesCannotGiveAnObjectTwoOwners) {
    // Two list entries naming the same stored object.
    POSITION pos = Add(new CTestLine(10, 10, 20, 20));
    vdb->Select(pos, TRUE);
    std::vector<BYTE> p = vdb->GetSelection()->BuildPackage();
    // Count 2, the object, then a back reference to object index 2 (class 1, object 2).
    std::vector<BYTE> twice(p.begin() + 4, p.end());
    // The list count is the first field, low byte first, so this raises it from 1 to 2 without
    // moving the bytes behind it.
    twice[0] = 2;
    twice.push_back(2);
    twice.push_back(0);
    // The size is written into a single byte, so the altered list must stay below 256 bytes.
    std::vector<BYTE> block = {static_cast<BYTE>(twice.size()), 0, 0, 0};
    block.insert(block.end(), twice.begin(), twice.end());
    const INT_PTR count = vdb->GetEntityList()->GetCount();
    EXPECT_FALSE(vdb->PastePackage(block.data(), block.size()));
    // The first entry is intact, yet it is not added either: a package is taken whole or not at
    // all.
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), count);
}

}  // namespace
