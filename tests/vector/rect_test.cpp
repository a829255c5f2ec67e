// The rectangle kind: corners of a turned box, corner drags and the square
// request, the move that applies the shown shape, hit tests, the file forms
// and the export.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "vector/entrect.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "tests/vector/shapetest.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

class RectTest : public ShapeFixture {
protected:
    // Turned points are rounded once per step, so they may be one unit off.
    static void ExpectCorners(const CEntityRect& r, CPoint c1, CPoint c2, CPoint c3, CPoint c4, int tol = 1) {
        const CPoint want[4] = {c1, c2, c3, c4};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(r.GetCorner(k + 1).x, want[k].x, tol) << "corner " << k + 1;
            EXPECT_NEAR(r.GetCorner(k + 1).y, want[k].y, tol) << "corner " << k + 1;
        }
    }
    static void ExpectStroke(const std::vector<CPoint>& got, const std::vector<CPoint>& want, int tol) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, tol) << i;
            EXPECT_NEAR(got[i].y, want[i].y, tol) << i;
        }
    }
    // Grabs corner k of the rectangle by its grip.
    static void Grab(CEntityRect& r, int k) {
        const CPoint c = r.GetCorner(k);
        ASSERT_TRUE(r.HitGrip(c.x, c.y, -1));
        ASSERT_EQ(r.GetGrabbedGrip(), k);
    }
};

TEST_F(RectTest, FactoryAndTypeCode) {
    std::unique_ptr<CEntity> e(CQZVdb::CreateEntity(ENT_RECT | 1));
    ASSERT_NE(dynamic_cast<CEntityRect*>(e.get()), nullptr);
    EXPECT_EQ(e->GetTypeCode(), static_cast<UINT>(ENT_RECT));
}

TEST_F(RectTest, TurnedCornersAndStartMidEnd) {
    CEntityRect r(0, 0, 20000, 10000, -2, 0, 0, 0);
    r.m_nRotation = 900;  // -pi/2 about the centre (10000, 5000)
    ExpectCorners(r, CPoint(5000, 15000), CPoint(5000, -5000), CPoint(15000, -5000), CPoint(15000, 15000));
    POINT p;
    EXPECT_EQ(CPoint(*r.GetStartPoint(&p)), r.GetCorner(1));
    EXPECT_EQ(CPoint(*r.GetMidPoint(&p)), r.GetCorner(2));
    EXPECT_EQ(CPoint(*r.GetEndPoint(&p)), r.GetCorner(3));
    CArray<CPoint, CPoint> pts;
    EXPECT_EQ(r.GetPoints(pts), 4);
    EXPECT_EQ(pts[3], CPoint(15000, 15000));
}

TEST_F(RectTest, CornerDragKeepsTheOppositeCornerAndTheSides) {
    // The first row exactly as drawn; the others at drawing size (coordinates
    // times 1000), where the integer steps of the construction stay within a
    // unit or two.
    const struct {
        int corner, dx, dy, scale;
        CPoint c1, c2, c3, c4;
    } cases[] = {
        {3, 10, 20, 1, {0, 0}, {110, 0}, {110, 70}, {0, 70}},
        {1, -10, 5, 1000, {-10, 5}, {100, 5}, {100, 50}, {-10, 50}},
        {2, 30, -10, 1000, {0, -10}, {130, -10}, {130, 50}, {0, 50}},
        {4, 5, 5, 1000, {5, 0}, {100, 0}, {100, 55}, {5, 55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        const int f = c.scale, tol = f == 1 ? 0 : 2;
        auto sc = [f](CPoint p) { return CPoint(p.x * f, p.y * f); };
        CEntityRect r(0, 0, 100 * f, 50 * f, -2, 0, 0, 0);
        r.SetVdb(vdb);
        Grab(r, c.corner);
        CRecordingGraph g;
        ASSERT_TRUE(r.DrawMoveFeedback(&g, c.dx * f, c.dy * f));
        ASSERT_EQ(g.strokes.size(), 1u);
        ExpectStroke(g.strokes[0], {sc(c.c1), sc(c.c2), sc(c.c3), sc(c.c4), sc(c.c1)}, tol);
        // The move applies the shape shown, whatever it is told.
        r.MoveBy(999, -999);
        ExpectCorners(r, sc(c.c1), sc(c.c2), sc(c.c3), sc(c.c4), tol);
    }
}

TEST_F(RectTest, SquareRequestKeepsTheShorterSideThroughTheFixedCorner) {
    CEntityRect r(0, 0, 100, 50, -2, 0, 0, 0);
    r.SetVdb(vdb);
    Grab(r, 1);
    RECT drag{0, 0, 30, 7};
    r.ConstrainOrtho(drag);
    EXPECT_EQ(CRect(drag), CRect(0, 0, 30, 7));  // a corner drag is left alone
    EXPECT_EQ(r.GetSquareRequest(), 2);
    CRecordingGraph g;
    r.DrawMoveFeedback(&g, 0, 0);
    const std::vector<CPoint> want = {{50, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 0}};
    EXPECT_EQ(g.strokes[0], want);
    EXPECT_EQ(r.GetSquareRequest(), 1);
    r.MoveBy(0, 0);
    ExpectCorners(r, {50, 0}, {100, 0}, {100, 50}, {50, 50});
    // A drag that lengthens one side of a square: the shorter side sets the size.
    CEntityRect sq(0, 0, 100, 100, -2, 0, 0, 0);
    sq.SetVdb(vdb);
    Grab(sq, 3);
    RECT none{};
    sq.ConstrainOrtho(none);
    CRecordingGraph g2;
    sq.DrawMoveFeedback(&g2, 20, 0);  // 120 x 100 before squaring; the fixed corner is (0, 0)
    const std::vector<CPoint> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    EXPECT_EQ(g2.strokes[0], square);
}

TEST_F(RectTest, BodyDragConstrainsOrthoAndDrawingForgetsTheShape) {
    CEntityRect r(0, 0, 100, 50, -2, 0, 0, 0);
    r.SetVdb(vdb);
    RECT drag{0, 0, 30, 7};
    r.ConstrainOrtho(drag);
    EXPECT_EQ(CRect(drag), CRect(0, 0, 30, 0));
    EXPECT_EQ(r.GetSquareRequest(), 0);
    CRecordingGraph g;
    r.DrawMoveFeedback(&g, 30, 0);
    EXPECT_TRUE(r.HasSavedShape());
    r.MoveBy(1, 1);  // the shown shape, not (1, 1)
    ExpectCorners(r, {30, 0}, {130, 0}, {130, 50}, {30, 50});
    r.Draw(&g);
    EXPECT_FALSE(r.HasSavedShape());
    r.MoveBy(1, 1);
    ExpectCorners(r, {31, 1}, {131, 1}, {131, 51}, {31, 51});
}

TEST_F(RectTest, MoveRecordsOneUndoAndUndoPutsItBack) {
    CEntityRect* r = new CEntityRect(0, 0, 100, 50, -2, 0, 0, 0);
    vdb->AddEntity(r, nullptr);
    const GUID id = r->GetId();
    const int before = doc.CountRecords();
    r->MoveBy(10, 10);
    EXPECT_EQ(doc.CountRecords(), before + 1);
    UndoLast(&doc, FALSE);  // puts a copy in the rectangle's place
    auto* back = dynamic_cast<CEntityRect*>(vdb->FindEntityById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_x1, 0);
    EXPECT_EQ(back->m_y2, 50);
}

TEST_F(RectTest, RotateTurnsTheCentreAndQuantisesTheRotation) {
    CEntityRect r(0, 0, 20000, 10000, -2, 0, 0, 0);
    r.Rotate(0, 0, 0);
    EXPECT_EQ(r.m_nRotation, 3600);  // a turn always leaves 1 .. 3600
    EXPECT_EQ(r.m_x1, 0);
    r.Rotate(10000, 5000, -kPi / 2);  // about its own centre
    EXPECT_EQ(r.m_nRotation, 900);
    EXPECT_EQ(CRect(r.m_x1, r.m_y1, r.m_x2, r.m_y2), CRect(0, 0, 20000, 10000));
    ExpectCorners(r, {5000, 15000}, {5000, -5000}, {15000, -5000}, {15000, 15000});
    // Turning about another point moves the centre along.
    r.Rotate(0, 0, kPi);
    EXPECT_NEAR(r.m_x1, -20000, 1);
    EXPECT_NEAR(r.m_y1, -10000, 1);
    EXPECT_EQ(r.m_x2 - r.m_x1, 20000);
    EXPECT_EQ(r.m_nRotation, 2700);
}

TEST_F(RectTest, ScaleKeepsTheRotation) {
    CEntityRect r(1000, 1000, 3000, 2000, -2, 0, 0, 0);
    r.m_nRotation = 300;
    r.Scale(1000, 0, 2.0, 0.5);
    EXPECT_EQ(CRect(r.m_x1, r.m_y1, r.m_x2, r.m_y2), CRect(1000, 500, 5000, 1000));
    EXPECT_EQ(r.m_nRotation, 300);
}

TEST_F(RectTest, HitInsideOnTheBandAndOutside) {
    CRecordingGraph g;
    for (int fill : {-2, -1}) {
        CEntityRect r(0, 0, 1000000, 500000, fill, 0, 0, 0);
        r.SetVdb(vdb);
        EXPECT_EQ(r.HitTest(500000, 250000, 3, &g), 99999999u);
        EXPECT_EQ(vdb->m_pCurrentEntity, &r);
        // On the outline: r = 3 pixels of 1000 units.
        EXPECT_EQ(r.HitTest(500000, 0, 3, &g), 3000u);
        EXPECT_EQ(r.GetGrabbedGrip(), -1);
        POINT s;
        EXPECT_EQ(CPoint(*r.GetSnapPoint(&s)), CPoint(500000, 0));
        EXPECT_EQ(r.HitTest(1000, 1000, 3, &g), 3000u);
        EXPECT_EQ(CPoint(*r.GetSnapPoint(&s)), CPoint(0, 0));  // near a corner: the corner
        EXPECT_EQ(r.HitTest(500000, -10000, 3, &g), 0xFFFFFFFFu);
        EXPECT_EQ(r.HitTest(500000, 250000, 3, nullptr), 0xFFFFFFFFu);
    }
}

TEST_F(RectTest, BoundsOfATurnedRectangle) {
    CEntityRect r(0, 0, 20000, 10000, -2, 0, 0, 0);
    r.SetVdb(vdb);
    r.m_nRotation = 450;
    RECT b;
    r.GetBoundRect(&b, 0);
    const CPoint c[4] = {r.GetCorner(1), r.GetCorner(2), r.GetCorner(3), r.GetCorner(4)};
    const CRect want = GetPointsBoundingRect(c, 4);
    EXPECT_EQ(CRect(b), want);
    EXPECT_NEAR(b.right - b.left, 21213, 2);  // (20000 + 10000) / sqrt 2
    r.SetSelected(1);
    r.GetBoundRect(&b, 1);
    EXPECT_EQ(CRect(b), CRect(want.left - 3000, want.top - 3000, want.right + 3000, want.bottom + 3000));
}

TEST_F(RectTest, JsonAngleOfUnturnedAndTurnedRectangles) {
    CEntityRect r(10000, 20000, 30000, 50000, -2, 0, 0, 0);
    CJObject o;
    ASSERT_TRUE(r.WriteJson(&o, TRUE));
    EXPECT_EQ(CJValueRef(o.Get(CString("type"))->GetRef()).AsInt(), 129);
    EXPECT_EQ(CJValueRef(o.Get(CString("angle"))->GetRef()).AsInt(), 3600);
    r.Rotate(0, 0, 0);
    CJObject turned;
    r.WriteJson(&turned, FALSE);
    EXPECT_EQ(CJValueRef(turned.Get(CString("angle"))->GetRef()).AsInt(), 0);
    // Reading normalises the corners and takes the angle as an integer text too.
    CJObject in;
    auto* pts = new CJArray();
    auto* a = new CJArray();
    a->Add(new CJNumber(3.0));
    a->Add(new CJNumber(5.0));
    auto* b = new CJArray();
    b->Add(new CJNumber(1.0));
    b->Add(new CJString(CString("2.5")));
    pts->Add(a);
    pts->Add(b);
    in.Set(CString("points"), pts);
    in.Set(CString("angle"), new CJString(CString("900")));
    CEntityRect back;
    ASSERT_TRUE(back.ReadJson(&in));
    EXPECT_EQ(CRect(back.m_x1, back.m_y1, back.m_x2, back.m_y2), CRect(10000, 25000, 30000, 50000));
    EXPECT_EQ(back.m_nRotation, 2700);
    // Without two corners nothing of the geometry changes.
    CJObject empty;
    EXPECT_FALSE(back.ReadJson(&empty));
    EXPECT_EQ(back.m_x2, 30000);
}

TEST_F(RectTest, ArchiveFormsAndCutRecord) {
    CEntityRect r(1, 2, 3, 4, -1, 0x0000FF, 2, 0x00FF00);
    r.m_nRotation = 123;
    r.SetSelected(1);
    std::unique_ptr<CObject> o = ArchiveRoundTrip(&r);
    auto* back = dynamic_cast<CEntityRect*>(o.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CRect(back->m_x1, back->m_y1, back->m_x2, back->m_y2), CRect(1, 2, 3, 4));
    EXPECT_EQ(back->m_nRotation, 123);
    EXPECT_EQ(back->m_crFill, 0x00FF00u);
    EXPECT_FALSE(back->IsSelected());
    // Before schema 40 the style follows the corners instead of a rotation.
    CEntityRect old;
    LoadRaw(old, 39, [](CArchive& ar) {
        int xy[4] = {5, 6, 7, 8};
        ar.Write(xy, sizeof xy);
        ar << 0x0000FF << -1 << 0x00FF00 << static_cast<WORD>(3);
    });
    EXPECT_EQ(CRect(old.m_x1, old.m_y1, old.m_x2, old.m_y2), CRect(5, 6, 7, 8));
    EXPECT_EQ(old.m_crColor, 0x0000FFu);
    EXPECT_EQ(old.m_nFillMode, -1);
    EXPECT_EQ(old.m_crFill, 0x00FF00u);
    EXPECT_EQ(old.m_nLayer, 3);
    EXPECT_EQ(old.m_nRotation, 0);
    // Any rotation a file holds gives corners (the turn is taken modulo a full circle).
    CEntityRect extreme(0, 0, 20000, 10000, -2, 0, 0, 0);
    extreme.m_nRotation = INT32_MIN;
    const double a = -static_cast<double>(INT32_MIN) / 1800.0 * kPi;
    EXPECT_EQ(extreme.GetCorner(1), RotatePoint(CPoint(0, 0), CPoint(10000, 5000), a));
    EXPECT_TRUE(ThrowsFramework<CArchiveException>([] {
        CEntityRect cut;
        LoadRaw(cut, 39, [](CArchive& ar) {
            int x = 1;
            ar.Write(&x, sizeof x);
        });
    }));
}

TEST_F(RectTest, ExportIsOneClosedPathOfFourLines) {
    CEntityRect r(0, 0, 100, 50, -2, 0x0000FF, 4, 0x00FF00);
    CRecordingExport x;
    ASSERT_TRUE(r.ExportTo(&x));
    const std::vector<std::string> want = {"Begin 1 0 c=255 l=4", "Line 0 0 100 0 c=255 l=4",
                                           "Line 100 0 100 50 c=255 l=4", "Line 100 50 0 50 c=255 l=4",
                                           "Line 0 50 0 0 c=255 l=4", "End"};
    EXPECT_EQ(x.calls, want);
    // Filled: the fill colour; a refused call ends the export there.
    r.m_nFillMode = -1;
    CRecordingExport y;
    y.failAt = 2;
    EXPECT_FALSE(r.ExportTo(&y));
    EXPECT_EQ(y.calls.size(), 3u);
    EXPECT_EQ(y.calls[1], "Line 0 0 100 0 c=65280 l=4");
}

TEST_F(RectTest, DescriptionLikeAClosedPolyline) {
    CEntityRect r(0, 0, 200000, 100000, -2, 0, 0, 0);
    r.SetVdb(vdb);
    CString text;
    r.GetDescription(text, 1.0);
    EXPECT_EQ(text, "Object type: Rectangle\nLayer: " + vdb->GetLayer(0)->GetName() + "\nWidth: 20.00 mm\nHeight: 10.00 mm\n"
                            "Perimeter: 60.00 mm\nArea: 200.00 mm\xC2\xB2");
}

}  // namespace
