// The page model: ownership of the four list levels, positions, offsets and moves.
#include <gtest/gtest.h>

#include <vector>

#include "afxexcept.h"
#include "glyphkit/page/segpage.h"

namespace {

// Builds small page trees in memory and checks that their lists keep order and own what they hold.
// BuildPage makes regular trees whose leaves are TrackedCharacter objects, so the counter shows
// whether a change higher up deleted, kept or leaked the characters below. The tests that read the
// counter set it to zero first, because it is shared state that outlives a single test. Order is
// checked through ids, and offsets through boxes.
int g_alive = 0;  // characters alive, counted by the tracking kind below

// A character that counts itself, to see every level delete exactly once.
class TrackedCharacter : public CCharacter {
public:
    explicit TrackedCharacter(RECT box, int id = 0) : CCharacter(box, id) { ++g_alive; }
    // The lists hold CCharacter pointers, so the count drops only because the base destructor is
    // virtual.
    ~TrackedCharacter() override { --g_alive; }
};

// Builds areas x rows x words x characters with boxes numbered by position.
CSegmentedPage* BuildPage(int areas, int rows, int words, int chars) {
    auto* page = new CSegmentedPage;
    int id = 0;
    for (int a = 0; a < areas; ++a) {
        auto* area = new CTextArea(RECT{a, 0, a + 1, 1}, id++);
        page->AddTailTextArea(area);
        for (int r = 0; r < rows; ++r) {
            auto* row = new CRow(RECT{r, 0, r + 1, 1}, id++);
            area->AddTailRow(row);
            for (int w = 0; w < words; ++w) {
                auto* word = new CWord(RECT{w, 0, w + 1, 1}, id++);
                row->AddTailWord(word);
                for (int c = 0; c < chars; ++c) word->AddTailCharacter(new TrackedCharacter(RECT{c, 0, c + 1, 1}, id++));
            }
        }
    }
    return page;
}

std::vector<int> RowIds(CTextArea& area) {
    std::vector<int> ids;
    // GetNextRow returns the current row and moves p on, leaving it null after the last row, which
    // ends the loop.
    for (POSITION p = area.GetHeadPositionRow(); p;) ids.push_back(area.GetNextRow(p)->m_nId);
    return ids;
}

TEST(PageModel, DestroyingAPageDeletesTheWholeTreeOnce) {
    g_alive = 0;
    // The tree holds 2 x 3 x 4 x 5 = 120 characters, so a leak at any level would leave the count
    // above zero.
    delete BuildPage(2, 3, 4, 5);
    EXPECT_EQ(g_alive, 0);
    CSegmentedPage* page = BuildPage(1, 2, 2, 2);
    EXPECT_EQ(g_alive, 8);
    // The first row loses its 2 words of 2 characters each, so 4 of the 8 characters remain in the
    // second row.
    page->GetHeadTextArea()->GetHeadRow()->RemoveAllWord();
    EXPECT_EQ(g_alive, 4);
    delete page;
    EXPECT_EQ(g_alive, 0);
}

TEST(PageModel, ConstructorsSetBoxAndId) {
    CRow empty;
    // The OR of the four sides is zero only if each of them is zero.
    EXPECT_EQ(empty.m_rcBox.left | empty.m_rcBox.top | empty.m_rcBox.right | empty.m_rcBox.bottom, 0);
    CWord boxed(RECT{1, 2, 3, 4});
    EXPECT_EQ(boxed.m_rcBox.right, 3);
    CCharacter both(RECT{1, 2, 3, 4}, 77);
    EXPECT_EQ(both.m_nId, 77);
    EXPECT_EQ(both.m_rcBox.bottom, 4);
}

TEST(PageModel, PositionsWalkBothWays) {
    CTextArea area;
    for (int i = 0; i < 3; ++i) area.AddTailRow(new CRow(RECT{}, i));
    area.AddHeadRow(new CRow(RECT{}, -1));
    EXPECT_EQ(area.GetCountRow(), 4);
    EXPECT_EQ(area.GetHeadRow()->m_nId, -1);
    EXPECT_EQ(area.GetTailRow()->m_nId, 2);
    std::vector<int> back;
    for (POSITION p = area.GetTailPositionRow(); p;) back.push_back(area.GetPrevRow(p)->m_nId);
    EXPECT_EQ(back, (std::vector<int>{2, 1, 0, -1}));
}

TEST(PageModel, HeadAndTailOfAnEmptyListRaiseInvalidArgument) {
    CSegmentedPage page;
    EXPECT_TRUE(page.IsEmptyTextArea());
    EXPECT_EQ(page.GetHeadPositionTextArea(), nullptr);
    EXPECT_EQ(page.GetTailPositionTextArea(), nullptr);
    for (int tail = 0; tail < 2; ++tail) {
        try {
            if (tail) page.GetTailTextArea();
            else page.GetHeadTextArea();
            // Reached only if the call returned without throwing; the loop tries the head first
            // and then the tail.
            ADD_FAILURE() << "no exception";
        } catch (CInvalidArgException* e) {
            // MFC exceptions are thrown as pointers, so the handler has to release them through
            // Delete.
            e->Delete();
        }
    }
}

TEST(PageModel, InsertBeforeAndAfterAPosition) {
    CTextArea area;
    const POSITION first = area.AddTailRow(new CRow(RECT{}, 1));
    const POSITION last = area.AddTailRow(new CRow(RECT{}, 3));
    area.InsertBeforeRow(last, new CRow(RECT{}, 2));
    area.InsertAfterRow(last, new CRow(RECT{}, 4));
    // A null position stands for the head when inserting before.
    area.InsertBeforeRow(nullptr, new CRow(RECT{}, 0));
    EXPECT_EQ(RowIds(area), (std::vector<int>{0, 1, 2, 3, 4}));
    // The position taken for row 1 still names it after the insertions around it, so 9 lands
    // between 1 and 2.
    const POSITION inserted = area.InsertAfterRow(first, new CRow(RECT{}, 9));
    EXPECT_EQ(area.GetAtRow(inserted)->m_nId, 9);
    EXPECT_EQ(RowIds(area), (std::vector<int>{0, 1, 9, 2, 3, 4}));
    // Inserting after a null position is also expected to put the row at the head, not at the
    // tail.
    area.InsertAfterRow(nullptr, new CRow(RECT{}, -1));
    EXPECT_EQ(area.GetHeadRow()->m_nId, -1);
}

TEST(PageModel, SetAtAndRemoveAtDeleteWhatLeavesTheList) {
    g_alive = 0;
    CWord word;
    const POSITION pos = word.AddTailCharacter(new TrackedCharacter(RECT{}, 1));
    word.AddTailCharacter(new TrackedCharacter(RECT{}, 2));
    CCharacter* same = word.GetAtCharacter(pos);
    word.SetAtCharacter(pos, same);  // the same character: nothing changes
    // Had the old element been deleted without comparing pointers, the count would be 1 and the
    // list would hold a freed character.
    EXPECT_EQ(g_alive, 2);
    EXPECT_EQ(word.GetAtCharacter(pos), same);
    word.SetAtCharacter(pos, new TrackedCharacter(RECT{}, 5));  // the old one is deleted
    EXPECT_EQ(g_alive, 2);
    EXPECT_EQ(word.GetHeadCharacter()->m_nId, 5);
    // The position survived the replacement, so this removes character 5 and leaves character 2.
    word.RemoveAtCharacter(pos);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(word.GetCountCharacter(), 1);

    // Removing a word deletes its characters with it.
    CRow row;
    auto* w = new CWord;
    w->AddTailCharacter(new TrackedCharacter(RECT{}));
    w->AddTailCharacter(new TrackedCharacter(RECT{}));
    const POSITION wp = row.AddTailWord(w);
    // One character is left in the first word and two are in the new one.
    EXPECT_EQ(g_alive, 3);
    // This deletes the word itself, so w must not be used afterwards.
    row.RemoveAtWord(wp);
    EXPECT_EQ(g_alive, 1);
    EXPECT_TRUE(row.IsEmptyWord());
}

TEST(PageModel, PlusEqualsMovesEverythingAndLeavesTheOtherEmpty) {
    g_alive = 0;
    std::unique_ptr<CSegmentedPage> page(BuildPage(2, 1, 1, 1));
    auto* other = BuildPage(3, 1, 1, 2);
    std::vector<CTextArea*> moved;
    // The pointers are collected before the move, since the other page can no longer be walked for
    // them afterwards.
    for (POSITION p = other->GetHeadPositionTextArea(); p;) moved.push_back(other->GetNextTextArea(p));
    *page += *other;
    EXPECT_TRUE(other->IsEmptyTextArea());
    // The count must hold before going on: the walk below takes exactly five steps and would
    // otherwise run past the end.
    ASSERT_EQ(page->GetCountTextArea(), 5);
    POSITION p = page->GetHeadPositionTextArea();
    // Skips the two areas the page had before the move.
    page->GetNextTextArea(p);
    page->GetNextTextArea(p);
    for (CTextArea* a : moved) EXPECT_EQ(page->GetNextTextArea(p), a);  // appended in their order
    delete other;  // destroying the emptied page leaves the moved areas alone
    // The page's own 2 x 1 x 1 x 1 characters plus the 3 x 1 x 1 x 2 that were moved in.
    EXPECT_EQ(g_alive, 2 + 6);
    page.reset();
    EXPECT_EQ(g_alive, 0);

    // The lower levels move their elements alike; box and id stay with each object.
    CRow a(RECT{1, 1, 2, 2}, 10), b(RECT{5, 5, 6, 6}, 20);
    a.AddTailWord(new CWord(RECT{}, 1));
    b.AddTailWord(new CWord(RECT{}, 2));
    b.AddTailWord(new CWord(RECT{}, 3));
    a += b;
    EXPECT_EQ(a.GetCountWord(), 3);
    EXPECT_EQ(a.GetTailWord()->m_nId, 3);
    EXPECT_TRUE(b.IsEmptyWord());
    EXPECT_EQ(b.m_nId, 20);
    EXPECT_EQ(b.m_rcBox.left, 5);
    EXPECT_EQ(a.m_rcBox.left, 1);
    // A level added to itself stays as it is.
    a += a;
    // Moving a list into itself could duplicate or lose its words, so the count must still be 3.
    EXPECT_EQ(a.GetCountWord(), 3);
}

TEST(PageModel, AddOffsetMovesEveryBox) {
    std::unique_ptr<CSegmentedPage> page(BuildPage(2, 2, 2, 2));
    page->AddOffset(CPoint(10, 20));
    int boxes = 0;
    // A box built as (i, 0, i + 1, 1) must become (i + 10, 20, i + 11, 21); an offset applied
    // twice to a nested box would give i + 20 on the left.
    auto check = [&](const RECT& r, int left) {
        EXPECT_EQ(r.left, left + 10);
        EXPECT_EQ(r.right, left + 11);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.bottom, 21);
        ++boxes;
    };
    int a = 0;
    // The index rises after the body, so it still matches the area just fetched although the
    // position has already moved on.
    for (POSITION pa = page->GetHeadPositionTextArea(); pa; ++a) {
        CTextArea* area = page->GetNextTextArea(pa);
        check(area->m_rcBox, a);
        int r = 0;
        for (POSITION pr = area->GetHeadPositionRow(); pr; ++r) {
            CRow* row = area->GetNextRow(pr);
            check(row->m_rcBox, r);
            int w = 0;
            for (POSITION pw = row->GetHeadPositionWord(); pw; ++w) {
                CWord* word = row->GetNextWord(pw);
                check(word->m_rcBox, w);
                int c = 0;
                for (POSITION pc = word->GetHeadPositionCharacter(); pc; ++c) check(word->GetNextCharacter(pc)->m_rcBox, c);
            }
        }
    }
    // Guards against a walk that skips a level, which would otherwise pass without checking its
    // boxes.
    EXPECT_EQ(boxes, 2 + 4 + 8 + 16);
}

}  // namespace
