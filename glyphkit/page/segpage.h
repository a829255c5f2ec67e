// The page model of segmentation: a CSegmentedPage owns text areas, a text area
// owns rows, a row owns words and a word owns characters. Every level keeps its
// elements in a list of pointers and owns them: whatever is handed to a list
// (AddHead, AddTail, InsertBefore, InsertAfter, SetAt) is deleted by it, and
// destroying a level deletes its whole subtree once.
//
// Boxes are pixels of the segmented image, first row on top; whether right and
// bottom are inclusive depends on the scanner that made them. Positions stay
// valid until their element is removed. GetHead/GetTail on an empty list throw
// the framework's invalid-argument exception.
#pragma once

#include "afx.h"
#include "afxtempl.h"
#include "atltypes.h"
#include "glyphkit/glyphkit_api.h"

// The list interface of one level, named after the element kind.
#define GLYPH_OWNING_LIST(E, S)                          \
    E* GetHead##S();                                     \
    E* GetTail##S();                                     \
    POSITION AddHead##S(E* element);                     \
    POSITION AddTail##S(E* element);                     \
    void RemoveAll##S();                                 \
    POSITION GetHeadPosition##S();                       \
    POSITION GetTailPosition##S();                       \
    E* GetNext##S(POSITION& position);                   \
    E* GetPrev##S(POSITION& position);                   \
    E* GetAt##S(POSITION position);                      \
    /* Deletes the element stored there unless it is element itself. */ \
    void SetAt##S(POSITION position, E* element);        \
    /* Deletes the element and unlinks it. */            \
    void RemoveAt##S(POSITION position);                 \
    /* A null position inserts at the head. */           \
    POSITION InsertBefore##S(POSITION position, E* element); \
    /* After the position; a null position inserts at the head. */ \
    POSITION InsertAfter##S(POSITION position, E* element); \
    int GetCount##S();                                   \
    BOOL IsEmpty##S();

class GLYPHKIT_API CCharacter : public CObject {
public:
    CCharacter();  // empty box, id 0
    explicit CCharacter(RECT box);
    CCharacter(RECT box, int id);
    ~CCharacter() override;

    void AddOffset(CPoint offset);

    RECT m_rcBox;
    int m_nId = 0;
};

class GLYPHKIT_API CWord : public CObject {
public:
    CWord();
    explicit CWord(RECT box);
    CWord(RECT box, int id);
    ~CWord() override;

    GLYPH_OWNING_LIST(CCharacter, Character)
    // Moves the box and every character by offset.
    void AddOffset(CPoint offset);
    // Moves every character of other to the end of this word; other keeps its
    // box and id and ends empty.
    CWord& operator+=(CWord& other);

    RECT m_rcBox;
    int m_nId = 0;
    CList<CCharacter*, CCharacter*> m_listCharacters;
};

class GLYPHKIT_API CRow : public CObject {
public:
    CRow();
    explicit CRow(RECT box);
    CRow(RECT box, int id);
    ~CRow() override;

    GLYPH_OWNING_LIST(CWord, Word)
    void AddOffset(CPoint offset);
    CRow& operator+=(CRow& other);

    RECT m_rcBox;
    int m_nId = 0;
    CList<CWord*, CWord*> m_listWords;
};

class GLYPHKIT_API CTextArea : public CObject {
public:
    CTextArea();
    explicit CTextArea(RECT box);
    CTextArea(RECT box, int id);
    ~CTextArea() override;

    GLYPH_OWNING_LIST(CRow, Row)
    void AddOffset(CPoint offset);
    CTextArea& operator+=(CTextArea& other);

    RECT m_rcBox;
    int m_nId = 0;
    CList<CRow*, CRow*> m_listRows;
};

class GLYPHKIT_API CSegmentedPage : public CObject {
public:
    CSegmentedPage();
    ~CSegmentedPage() override;

    GLYPH_OWNING_LIST(CTextArea, TextArea)
    // Moves every text area (and all below it) by offset.
    void AddOffset(CPoint offset);
    // Moves every text area of other to the end of this page; other ends empty.
    CSegmentedPage& operator+=(CSegmentedPage& other);

    CList<CTextArea*, CTextArea*> m_listTextAreas;
};

#undef GLYPH_OWNING_LIST
