#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "vector/entsymbol.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/symbols.h"
#include "vector/tgraph.h"
#include "vector/vecexport.h"
#include "tests/vector/vectortest.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

struct CountingExport : CVecExport {
    int begins = 0, lines = 0, ends = 0;
    std::vector<POINT> starts;
    BOOL BeginPolyline(BOOL closed, int, const int*, COLORREF, int) override {
        EXPECT_TRUE(closed);
        ++begins;
        return TRUE;
    }
    BOOL Line(int x1, int y1, int, int, COLORREF, int) override {
        ++lines;
        starts.push_back(POINT{x1, y1});
        return TRUE;
    }
    BOOL EndPolyline() override {
        ++ends;
        return TRUE;
    }
};
}  // namespace

TEST(Symbols, ExportGivesOneClosedPathPerOutline) {
    for (int k = 0; k < CSymbols::kCount; ++k) {
        const CSymbolOutline* o = GetSymbols().GetOutline(k);
        ASSERT_NE(o, nullptr) << k;
        CountingExport w;
        EXPECT_TRUE(GetSymbols().ExportSymbol(&w, k, 0, 0, 1000, 1000, 0, 0, 0));
        EXPECT_EQ(w.begins, 1);
        EXPECT_EQ(w.lines, static_cast<int>(o->points.size())) << k;
        EXPECT_EQ(w.ends, 1);
    }
    for (int k : {-1, 4}) {
        CountingExport w;
        EXPECT_FALSE(GetSymbols().ExportSymbol(&w, k, 0, 0, 1000, 1000, 0, 0, 0));
        EXPECT_EQ(w.begins + w.lines + w.ends, 0);
    }
}

TEST(Symbols, FittingKeepsTheOriginAndTurnsAboutTheCentre) {
    const CSymbolOutline* o = GetSymbols().GetOutline(2);
    ASSERT_NE(o, nullptr);
    std::vector<POINT> pts;
    ASSERT_TRUE(GetSymbols().MapSymbol(2, 0, 0, 1000, 1000, 0, pts));
    auto [mn, mx] = std::minmax_element(pts.begin(), pts.end(), [](POINT a, POINT b) { return a.x < b.x; });
    // The width is fitted, the position keeps the offset from the metafile origin.
    EXPECT_NEAR(mx->x - mn->x, 1000, 1);
    EXPECT_GT(mn->x, 0);
    std::vector<POINT> turned;
    ASSERT_TRUE(GetSymbols().MapSymbol(2, 0, 0, 1000, 1000, 900, turned));
    for (const POINT& p : turned) {
        EXPECT_GE(p.x, -60);
        EXPECT_LE(p.x, 1060);
        EXPECT_GE(p.y, -60);
        EXPECT_LE(p.y, 1060);
    }
    auto [tmn, tmx] = std::minmax_element(turned.begin(), turned.end(), [](POINT a, POINT b) { return a.y < b.y; });
    EXPECT_NEAR(tmx->y - tmn->y, 1000, 2);  // the width now runs vertically
}

class SymbolEntityTest : public VectorFixture {};

TEST_F(SymbolEntityTest, SquareCornerDragKeepsTheOppositeCorner) {
    CEntitySymbols s(0, 0, 1000, 2000, 1, -2, 0, 0, 0xFFFFFF);
    s.m_nGrabbedGrip = 1;
    RECT seg{0, 0, 0, 0};
    s.ConstrainOrtho(seg);
    EXPECT_EQ(s.m_nSquare, 2);
    s.DrawMoveFeedback(nullptr, 0, 0);
    s.MoveBy(0, 0);
    EXPECT_EQ(s.m_nX2 - s.m_nX1, 1000);
    EXPECT_EQ(s.m_nY2 - s.m_nY1, 1000);
    EXPECT_EQ(s.m_nX2, 1000);
    EXPECT_EQ(s.m_nY2, 2000);
}

TEST_F(SymbolEntityTest, TurnAngleFormsAndMissingSymbol) {
    CEntitySymbols s(0, 0, 1000, 1000, 0, -2, 0, 0, 0xFFFFFF);
    s.Rotate(500, 500, kPi / 2);
    EXPECT_EQ(s.m_nRotation, 2700);
    CJObject o;
    s.WriteJson(&o, FALSE);
    EXPECT_EQ(CJValueRef(o.Get(CString("angle"))->GetRef()).AsInt(), 900);
    EXPECT_EQ(CJValueRef(o.Get(CString("type"))->GetRef()).AsInt(), 512);
    CEntitySymbols back;
    back.ReadJson(&o);
    EXPECT_EQ(back.m_nRotation, 2700);
    EXPECT_EQ(back.m_nX2, 1000);

    CEntitySymbols none(0, 0, 1000, 1000, 4, -2, 0, 0, 0xFFFFFF);
    CountingExport w;
    EXPECT_FALSE(none.ExportTo(&w));
    EXPECT_EQ(w.begins, 0);
    std::unique_ptr<CEntity> made(CQZVdb::CreateEntity(ENT_SYMBOLS));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CEntitySymbols*>(made.get()), nullptr);
}

TEST_F(SymbolEntityTest, HitInsideIsWeakestAndEdgeBandIsAnEighthOfTheSides) {
    vdb->m_nUnitsPerPixel = 1;
    CTGraph g;
    CEntitySymbols s(0, 0, 8000, 8000, 0, -2, 0, 0, 0xFFFFFF);
    EXPECT_EQ(s.HitTest(4000, 4000, 0, &g), 99999999u);
    const CPoint d0 = g.WorldToDevice(0, 0), d1 = g.WorldToDevice(8000, 0);
    const DWORD edge = s.HitTest(100, 4000, 0, &g);
    EXPECT_EQ(edge, static_cast<DWORD>(MvTrunc((d1.x - d0.x) * 0.25 + 0.5)));
    EXPECT_EQ(s.HitTest(9000, 4000, 0, &g), 0xFFFFFFFFu);
}
