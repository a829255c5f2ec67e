/*
 * Implements the four box-carrying levels of the page tree and the page itself on one set of list
 * helpers, so that ownership is handled the same way everywhere. A macro stamps out the list
 * methods of a level, and those that delete or treat a null position specially go through the
 * helper template. Deleting and shifting recurse: each level handles its direct children, whose
 * own destructor or AddOffset handles the next level down. Boxes are plain stored values; no list
 * operation here recomputes them from the children.
 */
#include "glyphkit/page/segpage.h"

namespace {

// Shared bodies of the owning lists of every level.
template <class E>
struct OwningList {
    using List = CList<E*, E*>;

    // Each pointer is unlinked before its element is deleted, so the list never holds a dangling
    // pointer, even while the element's destructor tears down its own subtree.
    static void RemoveAll(List& list) {
        while (!list.IsEmpty()) delete list.RemoveHead();
    }
    static void SetAt(List& list, POSITION pos, E* element) {
        E* old = list.GetAt(pos);
        // Storing the same pointer again must do nothing, since the delete below would otherwise
        // leave the list holding a freed element.
        if (old == element) return;
        list.SetAt(pos, element);
        delete old;
    }
    static void RemoveAt(List& list, POSITION pos) {
        // The pointer is fetched first because removing the node invalidates pos.
        E* old = list.GetAt(pos);
        list.RemoveAt(pos);
        delete old;
    }
    // The null case is handled here because CList::InsertAfter itself appends at the tail for a
    // null position.
    static POSITION InsertAfter(List& list, POSITION pos, E* element) {
        return pos ? list.InsertAfter(pos, element) : list.AddHead(element);
    }
    // Moves every element of from to the end of to (nothing when they are one list).
    static void MoveAll(List& to, List& from) {
        // With one list, each pass would append the head and remove it again, so the loop would
        // never end.
        if (&to == &from) return;
        while (!from.IsEmpty()) {
            // For a moment the element is in both lists, but nothing is deleted in between. Moving
            // [A, B] onto [X] gives [X, A, B]; if adding B throws, A has moved and B still belongs
            // to from.
            E* e = from.GetHead();
            to.AddTail(e);  // may throw; the element then stays in from
            from.RemoveHead();
        }
    }
    static void Offset(List& list, CPoint offset) {
        // GetNext returns the current element and advances p, which becomes null after the last
        // one. Elements are dereferenced unchecked, so a list must not hold null pointers.
        for (POSITION p = list.GetHeadPosition(); p;) list.GetNext(p)->AddOffset(offset);
    }
};

// Both edges of an axis move together, so width and height stay the same: left 10, top 20, right
// 30, bottom 40 shifted by (5, -3) becomes 15, 17, 35, 37.
void OffsetBox(RECT& box, CPoint offset) {
    box.left += offset.x;
    box.right += offset.x;
    box.top += offset.y;
    box.bottom += offset.y;
}

constexpr RECT kEmptyBox{0, 0, 0, 0};

}  // namespace

// S is pasted onto each method name and list is the member it works on. The Get methods hand out
// pointers that the list still owns, so callers must not delete them.
#define GLYPH_OWNING_LIST_BODY(C, E, S, list)                                                      \
    E* C::GetHead##S() { return list.GetHead(); }                                                  \
    E* C::GetTail##S() { return list.GetTail(); }                                                  \
    POSITION C::AddHead##S(E* element) { return list.AddHead(element); }                           \
    POSITION C::AddTail##S(E* element) { return list.AddTail(element); }                           \
    void C::RemoveAll##S() { OwningList<E>::RemoveAll(list); }                                     \
    POSITION C::GetHeadPosition##S() { return list.GetHeadPosition(); }                            \
    POSITION C::GetTailPosition##S() { return list.GetTailPosition(); }                            \
    E* C::GetNext##S(POSITION& position) { return list.GetNext(position); }                       \
    E* C::GetPrev##S(POSITION& position) { return list.GetPrev(position); }                       \
    E* C::GetAt##S(POSITION position) { return list.GetAt(position); }                            \
    void C::SetAt##S(POSITION position, E* element) { OwningList<E>::SetAt(list, position, element); } \
    void C::RemoveAt##S(POSITION position) { OwningList<E>::RemoveAt(list, position); }            \
    POSITION C::InsertBefore##S(POSITION position, E* element) { return list.InsertBefore(position, element); } \
    POSITION C::InsertAfter##S(POSITION position, E* element) {                                    \
        return OwningList<E>::InsertAfter(list, position, element);                                \
    }                                                                                              \
    int C::GetCount##S() { return static_cast<int>(list.GetCount()); }                             \
    BOOL C::IsEmpty##S() { return list.IsEmpty(); }

// --- CCharacter ------------------------------------------------------------------

CCharacter::CCharacter() : m_rcBox(kEmptyBox) {}
CCharacter::CCharacter(RECT box) : m_rcBox(box) {}
CCharacter::CCharacter(RECT box, int id) : m_rcBox(box), m_nId(id) {}
CCharacter::~CCharacter() = default;
void CCharacter::AddOffset(CPoint offset) { OffsetBox(m_rcBox, offset); }

// --- CWord -------------------------------------------------------------------------

CWord::CWord() : m_rcBox(kEmptyBox) {}
CWord::CWord(RECT box) : m_rcBox(box) {}
CWord::CWord(RECT box, int id) : m_rcBox(box), m_nId(id) {}
// CList frees only its nodes, not the objects its pointers refer to, so the characters must be
// deleted explicitly here.
CWord::~CWord() { RemoveAllCharacter(); }
GLYPH_OWNING_LIST_BODY(CWord, CCharacter, Character, m_listCharacters)
void CWord::AddOffset(CPoint offset) {
    OffsetBox(m_rcBox, offset);
    OwningList<CCharacter>::Offset(m_listCharacters, offset);
}
// This word's box is not widened to cover the arriving characters; a caller that needs that must
// unite the boxes itself.
CWord& CWord::operator+=(CWord& other) {
    OwningList<CCharacter>::MoveAll(m_listCharacters, other.m_listCharacters);
    return *this;
}

// --- CRow ----------------------------------------------------------------------------

CRow::CRow() : m_rcBox(kEmptyBox) {}
CRow::CRow(RECT box) : m_rcBox(box) {}
CRow::CRow(RECT box, int id) : m_rcBox(box), m_nId(id) {}
CRow::~CRow() { RemoveAllWord(); }
GLYPH_OWNING_LIST_BODY(CRow, CWord, Word, m_listWords)
void CRow::AddOffset(CPoint offset) {
    OffsetBox(m_rcBox, offset);
    OwningList<CWord>::Offset(m_listWords, offset);
}
// The words move as pointers with their characters attached, so pointers to them stay valid, while
// positions taken from the other row do not.
CRow& CRow::operator+=(CRow& other) {
    OwningList<CWord>::MoveAll(m_listWords, other.m_listWords);
    return *this;
}

// --- CTextArea -------------------------------------------------------------------------

CTextArea::CTextArea() : m_rcBox(kEmptyBox) {}
CTextArea::CTextArea(RECT box) : m_rcBox(box) {}
CTextArea::CTextArea(RECT box, int id) : m_rcBox(box), m_nId(id) {}
CTextArea::~CTextArea() { RemoveAllRow(); }
GLYPH_OWNING_LIST_BODY(CTextArea, CRow, Row, m_listRows)
void CTextArea::AddOffset(CPoint offset) {
    OffsetBox(m_rcBox, offset);
    OwningList<CRow>::Offset(m_listRows, offset);
}
CTextArea& CTextArea::operator+=(CTextArea& other) {
    OwningList<CRow>::MoveAll(m_listRows, other.m_listRows);
    return *this;
}

// --- CSegmentedPage ------------------------------------------------------------------------

CSegmentedPage::CSegmentedPage() = default;
CSegmentedPage::~CSegmentedPage() { RemoveAllTextArea(); }
GLYPH_OWNING_LIST_BODY(CSegmentedPage, CTextArea, TextArea, m_listTextAreas)
void CSegmentedPage::AddOffset(CPoint offset) { OwningList<CTextArea>::Offset(m_listTextAreas, offset); }
CSegmentedPage& CSegmentedPage::operator+=(CSegmentedPage& other) {
    OwningList<CTextArea>::MoveAll(m_listTextAreas, other.m_listTextAreas);
    return *this;
}
