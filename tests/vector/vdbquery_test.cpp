// Database queries: nearest entity, rectangle selection, enclosing polyline,
// hiding others.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/gdi/dc.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "vector/vdbindex.h"
#include "vector/vdbquery.h"
#include "tests/vector/vectortest.h"

namespace {
// Builds small drawings with known coordinates and compares what the queries, the extent, the
// screen drawing and the spatial index give with results worked out by hand or by a walk of the
// whole list. Hiding is done through an entity's page number, so hit tests and saving both have to
// respect it. Hit tests and rectangle selection return a set the caller owns, or null when nothing
// is found; the tests hold it in a unique_ptr and read it through Only.
class QueryTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        vdb->m_nUnitsPerPixel = 100;
        g_nUndoSuspend = 1;
    }
    CEntity* AddLine(int x1, int y1, int x2, int y2, int layer = 0) {
        POSITION pos = vdb->AddEntity(new CEntityLine(x1, y1, x2, y2, 0, layer, FALSE), nullptr);
        return vdb->GetEntityAt(pos);
    }
    CEntityPolyline* AddSquare(int x, int y, int size) {
        auto* p = new CEntityPolyline(1, -1, 0, 0, 0, 0, 0);
        p->SetVdb(vdb);
        const CPoint c[4] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
        for (int i = 0; i < 4; ++i) {
            // The remainder closes the ring: for i = 3 the side runs from (x, y + size) back to
            // corner 0 at (x, y).
            auto* l = new CEntityLine(c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y, 0, 0, FALSE);
            l->SetVdb(vdb);
            p->AddSegment(l, 0, 0);
        }
        p->UpdateClosingCorner();
        vdb->AddEntity(p, nullptr);
        return p;
    }
    // Gives the first entity of a set, or null for a null set, so a failed query shows as a
    // mismatch and not a crash. It does not check that the set holds just one entity; the
    // selection tests compare GetCount for that.
    static CEntity* Only(CEntitySet* s) { return s ? s->GetEntity(nullptr) : nullptr; }
};

TEST_F(QueryTest, EqualDistancesGoToTheLaterEntity) {
    AddLine(0, 0, 100000, 0);
    CEntity* second = AddLine(0, 0, 100000, 0);
    std::unique_ptr<CEntitySet> hit(VdbHitTest(vdb, 50000, 0, -500, nullptr, 0));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(Only(hit.get()), second);
}

TEST_F(QueryTest, InsideOfOutlineIsTheWeakestHit) {
    CEntityPolyline* sq = AddSquare(0, 0, 1000000);
    // The centre is 500000 away from each side, so only the inside of the square can be hit.
    std::unique_ptr<CEntitySet> hit(VdbHitTest(vdb, 500000, 500000, -500, nullptr, 0));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(Only(hit.get()), sq);
    EXPECT_FALSE(vdb->m_bExactHit);
    // This line passes through the tested point, so it wins over the square around it and the hit
    // counts as exact.
    CEntity* line = AddLine(400000, 500000, 600000, 500000);
    hit.reset(VdbHitTest(vdb, 500000, 500000, -500, nullptr, 0));
    EXPECT_EQ(Only(hit.get()), line);
    EXPECT_TRUE(vdb->m_bExactHit);
    EXPECT_EQ(VdbHitTest(vdb, 5000000, 5000000, -500, nullptr, 0), nullptr);
}

TEST_F(QueryTest, HiddenLayersOnlyWithTheFlag) {
    const int layer = vdb->FindOrAddLayer("Hidden", 0, 0);
    CLayer* l = vdb->GetLayer(layer);
    ASSERT_NE(l, nullptr);
    l->SetStatus(0);
    CEntity* e = AddLine(0, 0, 100000, 0, layer);
    e->m_nLayer = static_cast<WORD>(layer);
    EXPECT_EQ(VdbHitTest(vdb, 50000, 0, -500, nullptr, 0), nullptr);
    std::unique_ptr<CEntitySet> hit(VdbHitTest(vdb, 50000, 0, -500, nullptr, 1));
    EXPECT_EQ(Only(hit.get()), e);
}

TEST_F(QueryTest, SelectInRectSkipsEntitiesCrossingTheBorder) {
    CEntity* inside = AddLine(10, 10, 90, 90);
    // Runs from x = 50 to 150 and so crosses the right border at 100; lying partly inside is not
    // enough.
    AddLine(50, 50, 150, 50);
    std::unique_ptr<CEntitySet> s(VdbSelectInRect(vdb, RECT{0, 0, 100, 100}, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetCount(), 1);
    EXPECT_EQ(Only(s.get()), inside);
    // An empty selection comes back as a null pointer and not as an empty set, so callers must
    // test for it.
    EXPECT_EQ(VdbSelectInRect(vdb, RECT{1000, 1000, 2000, 2000}, 0), nullptr);
}

TEST_F(QueryTest, HideOthersAndBackRestoresEveryPage) {
    CEntity* keep = AddLine(0, 0, 10, 10);
    CEntity* a = AddLine(20, 20, 30, 30);
    CEntity* b = AddLine(40, 40, 50, 50);
    b->m_nPage = 0;
    a->m_nPage = 0;
    CEntitySet set(vdb->GetEntityList());
    set.Add(vdb->FindEntity(keep));
    VdbHideOthers(vdb, &set, TRUE);
    EXPECT_EQ(keep->GetPage(), 0);
    // A hidden page is stored as -10 minus the real page: 0 becomes -10, and 3 becomes -13 in the
    // saving test below. The same step applied again gives the page back.
    EXPECT_EQ(a->GetPage(), -10);
    EXPECT_EQ(RealPage(a->GetPage()), 0);
    std::unique_ptr<CEntitySet> hit(VdbHitTest(vdb, 25, 25, -5, nullptr, 0));
    EXPECT_EQ(hit, nullptr);
    VdbHideOthers(vdb, nullptr, FALSE);
    EXPECT_EQ(a->GetPage(), 0);
    EXPECT_EQ(b->GetPage(), 0);
}

TEST_F(QueryTest, PagesAtTheEndsOfTheRangeHideAndSaveWithoutOverflow) {
    // Pages come from files: the ends of the int range flip without overflow
    // and stay in range; ordinary pages flip back exactly.
    EXPECT_EQ(RealPage(INT_MIN), INT_MAX - 9);
    // -10 - INT_MAX would fall 9 below INT_MIN, so the result is held at INT_MIN. This page
    // therefore does not flip back to itself: INT_MIN gives INT_MAX - 9.
    EXPECT_EQ(FlipPage(INT_MAX), INT_MIN);
    for (int page : {0, 3, 1000000, -10, -13})
        EXPECT_EQ(FlipPage(FlipPage(page)), page) << page;
    // A hidden page at the very end, as a damaged file may hold it: saving
    // writes its real page and keeps it hidden; showing it gives that page.
    CEntity* low = AddLine(20, 20, 30, 30);
    low->m_nPage = INT_MIN;
    CMemFile f;
    {
        // The inner block ends the archive before the file is rewound, because its destructor
        // writes out what is still buffered.
        CArchive ar(&f, CArchive::store);
        vdb->Serialize(ar);
    }
    EXPECT_EQ(low->GetPage(), INT_MIN);
    f.SeekToBegin();
    CQZVdb back;
    {
        CArchive ar(&f, CArchive::load);
        back.Serialize(ar);
    }
    POSITION pos;
    CEntity* e = back.GetFirstEntity(pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetPage(), INT_MAX - 9);
    vdb->HideOthers(nullptr, FALSE);
    EXPECT_EQ(low->GetPage(), INT_MAX - 9);
}

TEST_F(QueryTest, FindEnclosingPolyline) {
    CEntityPolyline* ring = AddSquare(0, 0, 1000000);
    CArray<CPoint, CPoint> in;
    for (CPoint p : {CPoint(100000, 100000), CPoint(200000, 100000), CPoint(200000, 200000), CPoint(100000, 200000)})
        in.Add(p);
    EXPECT_EQ(VdbFindEnclosingPolyline(vdb, in), ring);
    CArray<CPoint, CPoint> out;
    // Only the first corner is inside; the other three lie 100 beyond the square's edge at
    // 1000000, so having some points inside is not enough.
    for (CPoint p : {CPoint(900000, 900000), CPoint(1000100, 900000), CPoint(1000100, 1000100), CPoint(900000, 1000100)})
        out.Add(p);
    EXPECT_EQ(VdbFindEnclosingPolyline(vdb, out), nullptr);
}

TEST_F(QueryTest, SavingWhileOthersAreHiddenWritesRealPages) {
    CEntity* keep = AddLine(0, 0, 10, 10);
    CEntity* a = AddLine(20, 20, 30, 30);
    CEntity* b = AddLine(40, 40, 50, 50);
    doc.m_nPage = 3;
    for (CEntity* e : {keep, a, b}) e->m_nPage = 3;
    CEntitySet set(vdb->GetEntityList());
    set.Add(vdb->FindEntity(keep));
    vdb->HideOthers(&set, TRUE);
    ASSERT_EQ(a->GetPage(), -13);

    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        vdb->Serialize(ar);
    }
    // The database in memory is still hiding the others.
    EXPECT_EQ(keep->GetPage(), 3);
    EXPECT_EQ(a->GetPage(), -13);
    EXPECT_EQ(b->GetPage(), -13);

    f.SeekToBegin();
    CQZVdb back;
    {
        CArchive ar(&f, CArchive::load);
        back.Serialize(ar);
    }
    ASSERT_EQ(back.GetEntityList()->GetCount(), 3);
    POSITION pos;
    // pos is null once the last entity has been handed out, and GetNextEntity is then not called
    // again.
    for (CEntity* e = back.GetFirstEntity(pos); e; e = pos ? back.GetNextEntity(pos) : nullptr)
        EXPECT_EQ(e->GetPage(), 3);
    vdb->HideOthers(nullptr, FALSE);
    EXPECT_EQ(a->GetPage(), 3);
}

TEST_F(QueryTest, DatabaseMembersAnswerAsTheQueries) {
    CEntity* a = AddLine(0, 0, 1000, 0);
    CEntity* b = AddLine(0, 500, 1000, 500);
    // The point is 100 away from b at y = 500 and 400 away from a at y = 0.
    std::unique_ptr<CEntitySet> hit(vdb->HitTest(500, 400, -200, nullptr, 0));
    EXPECT_EQ(Only(hit.get()), b);
    std::unique_ptr<CEntitySet> in(vdb->SelectInRect(CRect(-1, -1, 1001, 100), 0));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetCount(), 1);
    EXPECT_EQ(Only(in.get()), a);
    // Marks the extent as out of date, so that GetExtent works it out from the two lines. The
    // expected bottom is 501, one more than the y of b, while the right edge is exactly 1000.
    vdb->m_bExtentDirty = 1;
    EXPECT_EQ(vdb->GetExtent(0), CRect(0, 0, 1000, 501));
    CEntitySet keep(vdb->GetEntityList());
    keep.Add(vdb->FindEntity(a));
    vdb->HideOthers(&keep, TRUE);
    EXPECT_LT(b->GetPage(), 0);
    vdb->HideOthers(nullptr, FALSE);
    EXPECT_EQ(b->GetPage(), 0);
    CEntityPolyline* ring = AddSquare(0, 0, 1000000);
    CArray<CPoint, CPoint> pts;
    for (CPoint p : {CPoint(100000, 100000), CPoint(200000, 100000), CPoint(200000, 200000)}) pts.Add(p);
    EXPECT_EQ(vdb->FindEnclosingPolyline(pts), ring);
}

// The screen drawing skips entities outside the clip and draws one smaller
// than a device pixel as that one pixel in its colour.
TEST_F(QueryTest, DrawingSkipsWhatIsOutsideAndDotsWhatIsUnderAPixel) {
    struct Case {
        const char* what;
        CRect line;   // world, 1000 units per device pixel
        COLORREF colour;
        int inked;    // pixels not white
    };
    // At 1000 units per pixel, 20100 to 20800 and 30100 to 30700 both stay within pixel (20, 30).
    // The second line is 10000 units long, which makes 10 pixels.
    const Case cases[] = {
        {"inside one pixel", CRect(20100, 30100, 20800, 30700), RGB(200, 0, 0), 1},
        {"ten pixels long", CRect(10500, 50500, 20500, 50500), RGB(0, 0, 200), 10},
        {"outside the clip", CRect(-40000, -40000, -30000, -40000), RGB(0, 0, 0), 0},
    };
    // Each case empties the list and draws on a fresh white bitmap, so the inked pixels come from
    // its own line alone.
    for (const Case& c : cases) {
        while (POSITION head = vdb->GetEntityList()->GetHeadPosition()) vdb->RemoveEntity(head);
        vdb->AddEntity(new CEntityLine(c.line.left, c.line.top, c.line.right, c.line.bottom, c.colour, 0, FALSE),
                       nullptr);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateBitmap(100, 100, 1, 32, nullptr);   // in colour
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 100, 100, RGB(255, 255, 255));
        CTGraph g;
        g.SetDC(&dc);
        g.FitWorldRect(0, 0, 100, 100, 0, 0, 100000, 100000, 1.0);
        ASSERT_EQ(g.m_nScaleX, 1000);
        vdb->Draw(&g, CRect(0, 0, 100000, 100000), 1.0);
        int inked = 0;
        COLORREF seen = RGB(255, 255, 255);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (dc.GetPixel(x, y) != RGB(255, 255, 255)) {
                    ++inked;
                    seen = dc.GetPixel(x, y);
                }
        EXPECT_EQ(inked, c.inked) << c.what;
        if (c.inked == 1) {
            EXPECT_EQ(seen, c.colour) << c.what;
            EXPECT_EQ(dc.GetPixel(20, 30), c.colour) << c.what;
        }
    }
}

// The spatial index finds what a walk of the whole list finds, in list order:
// entities at and across cell borders, at negative coordinates, of one
// point, and ones wider than many cells; and it tells when the list changed.
TEST_F(QueryTest, TheSpatialIndexFindsWhatTheWholeListFindsInListOrder) {
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        // The remainder is converted to int before the offset is taken away, since rng() is
        // unsigned; x runs from -1000000 to 999999 and y from -300000 to 699999.
        const int x = int(rng() % 2000000) - 1000000, y = int(rng() % 1000000) - 300000;
        // Every 13th length is 0, which makes a single point unless i also falls to the long
        // lines.
        const int len = i % 13 == 0 ? 0 : int(rng() % 20000);
        if (i % 97 == 0) AddLine(x, y, x + 1500000, y + 800000);   // over a few hundred cells
        else if (i % 2) AddLine(x, y, x + len, y);
        else AddLine(x, y, x, y - len);
    }
    CVdbIndex index;
    EXPECT_FALSE(index.IsCurrentFor(*vdb));
    index.Build(*vdb);
    EXPECT_TRUE(index.IsCurrentFor(*vdb));
    // The second area is a single point, and the third lies far from every entity, so its answer
    // must be empty.
    std::vector<CRect> areas = {CRect(-1000000, -1300000, 1000000, 300000), CRect(0, 0, 0, 0),
                                CRect(-5000000, -5000000, -4000000, -4000000), CRect(-1000, -1000, 1000, 1000)};
    for (int i = 0; i < 40; ++i) {
        const int x = int(rng() % 2400000) - 1200000, y = int(rng() % 1400000) - 700000;
        areas.push_back(CRect(x, y, x + int(rng() % 300000), y + int(rng() % 100000)));
    }
    // One vector serves all the queries, so Query has to replace what the last one left in it.
    std::vector<CEntity*> found;
    for (const CRect& a : areas) {
        std::vector<CEntity*> want;
        for (POSITION pos = vdb->GetEntityList()->GetHeadPosition(); pos;) {
            CEntity* e = vdb->GetNextEntity(pos);
            RECT r;
            e->GetBoundRect(&r, 0);
            // The tests for lying outside are strict, so a box that merely touches the edge of the
            // area is wanted too.
            if (!(r.left > a.right || r.right < a.left || r.top > a.bottom || r.bottom < a.top)) want.push_back(e);
        }
        index.Query(a, found);
        // Comparing the vectors checks order and repeats as well: a long line lying in many cells
        // must come out once.
        EXPECT_EQ(found, want) << a.left << "," << a.top << " - " << a.right << "," << a.bottom;
    }
    // Each change of the list or of an entity makes it out of date.
    const struct {
        const char* what;
        void (*change)(CQZVdb&);
    } changes[] = {
        {"an entity moved", [](CQZVdb& v) { v.GetEntityAt(v.GetEntityList()->GetHeadPosition())->MoveBy(10, 0); }},
        {"an entity removed", [](CQZVdb& v) { v.RemoveEntity(v.GetEntityList()->GetTailPosition()); }},
        {"an entity added", [](CQZVdb& v) { v.AddLine(0, 0, 10, 10, FALSE, nullptr); }},
        {"an entity selected",
         [](CQZVdb& v) { v.GetEntityAt(v.GetEntityList()->GetHeadPosition())->SetSelected(1); }},
        {"the pixel size changed", [](CQZVdb& v) { v.m_nUnitsPerPixel *= 2; }},
    };
    // A pixel size rounded by one unit in a pan step keeps it.
    index.Build(*vdb);
    vdb->m_nUnitsPerPixel += 1;
    EXPECT_TRUE(index.IsCurrentFor(*vdb));
    for (const auto& c : changes) {
        // The index is rebuilt before each change, so an earlier change cannot be what makes it
        // out of date.
        index.Build(*vdb);
        c.change(*vdb);
        EXPECT_FALSE(index.IsCurrentFor(*vdb)) << c.what;
    }
}
// The extent asked for again (the view marks it dirty on every scroll)
// follows each change of the entities and of what makes them count.
TEST_F(QueryTest, TheExtentAskedForAgainFollowsEachChangeOfTheEntitiesAndTheirLayers) {
    const int far = vdb->FindOrAddLayer("Far", RGB(1, 2, 3), 1);
    AddLine(0, 0, 1000, 1000);
    CEntity* second = AddLine(2000, 2000, 3000, 2500);
    AddLine(50000, 50000, 60000, 60000, far);
    // Sets the dirty flag each time, so the flag itself says nothing about whether the entities
    // have changed.
    auto extent = [&] {
        vdb->m_bExtentDirty = 1;
        return CRect(vdb->GetExtent(0));
    };
    EXPECT_EQ(extent().BottomRight(), CPoint(60000, 60000));
    EXPECT_EQ(extent().BottomRight(), CPoint(60000, 60000)) << "asked again unchanged";
    // The cases build on each other and must run in this order. Hiding the layer drops the far
    // line, the move takes the right edge from 3000 to 4000, showing the layer brings 60000 back,
    // and removing the tail, which is the far line because it was added last, leaves 4000. The
    // status is written straight into m_nStatus, so no setter announces the change.
    const struct {
        const char* what;
        std::function<void()> change;
        CPoint bottomRight;
    } cases[] = {
        {"the far layer hidden", [&] { vdb->GetLayer(far)->m_nStatus = 0; }, CPoint(3000, 2500)},
        {"an entity moved", [&] { second->MoveBy(1000, 0); }, CPoint(4000, 2500)},
        {"the far layer shown", [&] { vdb->GetLayer(far)->m_nStatus = 1; }, CPoint(60000, 60000)},
        {"the far entity removed", [&] { vdb->RemoveEntity(vdb->GetEntityList()->GetTailPosition()); },
         CPoint(4000, 2500)},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(extent().BottomRight(), c.bottomRight) << c.what;
    }
}
}  // namespace
