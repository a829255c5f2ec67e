// Test doubles for the vector model: a document that owns an undo list and a
// database, and a minimal line kind for tests that need plain geometry.
#pragma once

#include <gtest/gtest.h>

#include "vector/entity.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

class CTestDoc : public IUndoOwner {
public:
    CTestDoc() {
        m_pVdb = new CQZVdb();
        m_pVdb->m_pDoc = this;
    }
    ~CTestDoc() override {
        ClearUndoList(this);
        if (g_pActiveDoc == this) g_pActiveDoc = nullptr;
        delete m_pVdb;
    }
    CUndo*& UndoHead() override { return m_pHead; }
    int GetCurrentPage() const override { return m_nPage; }
    CQZVdb* GetVdb() override { return m_pVdb; }
    void SetModifiedFlag(BOOL b) override { m_bModified = b; }
    void UpdateAllViews() override { ++m_nUpdates; }

    int CountRecords() const {
        int n = 0;
        for (CUndo* u = m_pHead; u; u = u->m_pNext) ++n;
        return n;
    }

    CUndo* m_pHead = nullptr;
    CQZVdb* m_pVdb;
    int m_nPage = 0;
    BOOL m_bModified = FALSE;
    int m_nUpdates = 0;
};

// A straight segment: just enough geometry for moves, bounds and the archive.
class CTestLine : public CEntity {
    DECLARE_SERIAL(CTestLine)
public:
    static constexpr UINT kCode = 0x100000;
    CTestLine() = default;
    CTestLine(int x1, int y1, int x2, int y2) : a(x1, y1), b(x2, y2) {}
    void Serialize(CArchive& ar) override {
        CEntity::Serialize(ar);
        if (ar.IsStoring())
            ar << a << b;
        else
            ar >> a >> b;
    }
    BOOL MoveBy(int dx, int dy) override {
        RecordUndo();
        a.Offset(dx, dy);
        b.Offset(dx, dy);
        return TRUE;
    }
    RECT* GetBoundRect(RECT* r, int) override {
        *r = CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        return r;
    }
    BOOL IsSelected() override { return m_bSelected; }
    void SetSelected(int flag) override { SetSelectedShared(flag); }
    CEntity* CopyFrom(CEntity* s) override {
        if (auto* l = dynamic_cast<CTestLine*>(s)) {
            a = l->a;
            b = l->b;
        }
        return CEntity::CopyFrom(s);
    }
    CPoint a, b;
};

// TRUE when f throws the framework exception E (which is then released).
template <class E, class F>
bool ThrowsFramework(F&& f) {
    try {
        f();
    } catch (E* e) {
        e->Delete();
        return true;
    }
    return false;
}

// Makes the document active for the lifetime of the fixture.
class VectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_nUndoSuspend = 0;
        g_pActiveDoc = &doc;
        vdb = doc.m_pVdb;
        vdb->MakeActive();
    }
    void TearDown() override {
        g_pActiveDoc = nullptr;
        g_nUndoSuspend = 0;
    }
    CTestDoc doc;
    CQZVdb* vdb = nullptr;
};

// The corners TL, TR, BR, BL of an unturned box, each within tolerance of
// the corners of want.
inline void ExpectCornersNear(const CPoint got[4], const CRect& want, int tolerance) {
    const CPoint w[4] = {want.TopLeft(), CPoint(want.right, want.top), want.BottomRight(),
                         CPoint(want.left, want.bottom)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, w[i].x, tolerance) << "corner " << i;
        EXPECT_NEAR(got[i].y, w[i].y, tolerance) << "corner " << i;
    }
}
