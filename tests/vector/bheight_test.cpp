// The building-height annotation: roof angle and height labels at the page
// scale, level lines, vertical-only grips, 15-degree roof snapping, and
// labels that stay current without undo records and survive the archive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vector/entbheight.h"
#include "vector/enttext.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "tests/vector/shapetest.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
const CString kDeg = "\xC2\xB0";

// Coordinates are in units of 10000 to the millimetre, with y growing downwards, so a point above
// another has the smaller y. Tests that need the page scale, the layers or the snap state call
// SetVdb with the fixture's database first; those that only need geometry skip it.
class BuildHeightTest : public ShapeFixture {
protected:
    // Roof 10 mm right of and 5 mm above the top point, top 6 mm above the base.
    static std::unique_ptr<CEntityBuildHeight> Example() {
        // The arguments run roof x, y, then top x, y, then base x, y. From top to roof is 100000
        // across and 50000 up, and from top to base 60000 down. The expected angles, level lines
        // and heights of the other tests follow from these numbers.
        return std::make_unique<CEntityBuildHeight>(300000, 50000, 200000, 100000, 200000, 160000, 0, 0);
    }
};

TEST_F(BuildHeightTest, ExampleShowsRoofAngleAndHeight) {
    auto b = Example();
    b->SetVdb(vdb);
    ASSERT_EQ(b->GetAttributeCount(), 2);
    EXPECT_EQ(b->GetAngleLabelIndex(), 0);
    EXPECT_EQ(b->GetHeightLabelIndex(), 1);
    // Before the first Draw the labels still hold the texts they were constructed with, which have
    // nothing to do with the geometry. Only the Draw below is shown to replace them with the
    // measured values.
    EXPECT_EQ(b->GetAngleLabel()->GetText(), "A=45" + kDeg);
    EXPECT_EQ(b->GetHeightLabel()->GetText(), CString("H=4000 mm"));
    CString angle, height;
    // GetLabelTexts returns the bare values; the A= and H= prefixes belong to the label entities.
    b->GetLabelTexts(angle, height);
    EXPECT_EQ(angle, "27" + kDeg);  // atan(0.5) = 26.57 degrees
    EXPECT_EQ(height, CString("6 mm"));
    CRecordingGraph g;
    ASSERT_TRUE(b->Draw(&g));
    EXPECT_EQ(b->GetAngleLabel()->GetText(), "A=27" + kDeg);
    EXPECT_EQ(b->GetHeightLabel()->GetText(), CString("H=6 mm"));
    // The slope and the height in one stroke, then the two level lines: a
    // tenth of L = 111803 beyond the point away from the roof, nine tenths
    // towards it.
    ASSERT_EQ(g.strokes.size(), 3u);
    EXPECT_EQ(g.strokes[0], (std::vector<CPoint>{{300000, 50000}, {200000, 100000}, {200000, 160000}}));
    EXPECT_EQ(g.strokes[1], (std::vector<CPoint>{{188820, 100000}, {300623, 100000}}));
    EXPECT_EQ(g.strokes[2], (std::vector<CPoint>{{188820, 160000}, {300623, 160000}}));
    // At a page scale of 2 the height doubles.
    vdb->GetPageScale(0) = 2.0;
    // The page scale multiplies lengths only: 60000 units are 6 mm, times 2 gives 12 mm, while the
    // angle stays at 27.
    b->GetLabelTexts(angle, height);
    EXPECT_EQ(height, CString("12 mm"));
    CString text;
    // The factor of 5.0 passed here does not reach the height, which still comes from the page
    // scale: 12 mm, not 30.
    b->GetDescription(text, 5.0);
    EXPECT_EQ(text, "Object type: BuildHeight\nLayer: " + vdb->GetLayer(0)->GetName() + "\nRoof angle: 27" + kDeg +
                        "\nBuilding Height: 12 mm");
}

TEST_F(BuildHeightTest, LevelLinesPointTowardsTheRoof) {
    CEntityBuildHeight left(100000, 50000, 200000, 100000, 200000, 160000, 0, 0);  // roof left of the top
    CPoint a, b;
    // The mirror image of the example: the slope is again 111803 long, so the line starts 11180
    // right of the top at 211180 and ends 100623 left of it at 99377. The first point returned is
    // the one away from the roof, whichever side that is.
    left.GetLevelLine(CPoint(200000, 100000), a, b);
    EXPECT_EQ(a, CPoint(211180, 100000));
    EXPECT_EQ(b, CPoint(99377, 100000));
}

TEST_F(BuildHeightTest, RoofAngleFoldsIntoAQuarterTurn) {
    // The label shows the slope's angle to the horizontal, from 0 to 90, whatever quadrant the
    // roof lies in: 200 becomes 200 - 180 = 20, 135 becomes 180 - 135 = 45 and 330 becomes 360 -
    // 330 = 30. A vertical slope gives 90 both upwards and downwards.
    const struct {
        double direction;
        const char* text;
    } cases[] = {{200, "20"}, {270, "90"}, {90, "90"}, {135, "45"}, {330, "30"}, {0, "0"}, {180, "0"}};
    for (const auto& c : cases) {
        const CPoint top(500000, 500000);
        const CPoint roof = GetPolarPoint(top, c.direction * kPi / 180, 100000);
        CEntityBuildHeight b(roof.x, roof.y, top.x, top.y, top.x, 600000, 0, 0);
        CString angle, height;
        b.GetLabelTexts(angle, height);
        EXPECT_EQ(angle, CString(c.text) + kDeg) << c.direction;
    }
}

TEST_F(BuildHeightTest, TopAndBaseGripsMoveVerticallyWithTheirLabels) {
    auto b = Example();
    b->SetVdb(vdb);
    // The label positions are taken before any drag, because the later checks are all offsets from
    // them.
    const CPoint angleAt(b->GetAngleLabel()->m_nX, b->GetAngleLabel()->m_nY);
    const CPoint heightAt(b->GetHeightLabel()->m_nX, b->GetHeightLabel()->m_nY);
    ASSERT_TRUE(b->HitGrip(200000, 100000, 0));
    EXPECT_EQ(b->GetGrabbedGrip(), 2);
    EXPECT_TRUE(vdb->m_bVertexSnap);
    CRecordingGraph g;
    // The feedback must show the same points that MoveBy will then store. The x part of the drag,
    // 500, is dropped, and the roof goes up or down with the top so that the slope keeps its
    // angle.
    b->DrawMoveFeedback(&g, 500, 300);
    ASSERT_GE(g.strokes.size(), 2u);
    EXPECT_EQ(g.strokes[0], (std::vector<CPoint>{{300000, 50300}, {200000, 100300}, {200000, 160000}}));
    b->MoveBy(500, 300);
    EXPECT_EQ(b->m_ptRoof, CPoint(300000, 50300));
    EXPECT_EQ(b->m_ptTop, CPoint(200000, 100300));
    EXPECT_EQ(b->m_ptBase, CPoint(200000, 160000));
    EXPECT_EQ(CPoint(b->GetAngleLabel()->m_nX, b->GetAngleLabel()->m_nY), CPoint(angleAt.x, angleAt.y + 300));
    // The height label follows the middle of the height line: when only one end moves by 300, the
    // middle moves by 150. The angle label takes the full 300, since both ends of the slope moved.
    EXPECT_EQ(CPoint(b->GetHeightLabel()->m_nX, b->GetHeightLabel()->m_nY), CPoint(heightAt.x, heightAt.y + 150));
    ASSERT_TRUE(b->HitGrip(200000, 160000, 0));
    // The base grip also ignores x, and it moves neither top nor roof. The height label again
    // takes half of the step, -500.
    b->MoveBy(999, -1000);
    EXPECT_EQ(b->m_ptBase, CPoint(200000, 159000));
    EXPECT_EQ(b->GetHeightLabel()->m_nY, heightAt.y + 150 - 500);
    // The roof grip moves freely; a body drag moves everything.
    ASSERT_TRUE(b->HitGrip(300000, 50300, 0));
    b->MoveBy(-7, 9);
    EXPECT_EQ(b->m_ptRoof, CPoint(299993, 50309));
    // Clearing the selection also lets go of the roof grip, so the next MoveBy shifts the whole
    // entity. The last check adds only 10 to the height label, which shows that the roof drag
    // before left it alone.
    b->SetSelected(0);
    b->MoveBy(10, 10);
    EXPECT_EQ(b->m_ptTop, CPoint(200010, 100310));
    EXPECT_EQ(b->GetHeightLabel()->m_nY, heightAt.y + 150 - 500 + 10);
}

TEST_F(BuildHeightTest, RoofGripSnapsAboutTheTopPoint) {
    auto b = Example();
    b->SetVdb(vdb);
    ASSERT_TRUE(b->HitGrip(300000, 50000, 0));
    const CPoint to = GetPolarPoint(b->m_ptTop, 38 * kPi / 180, 80000);
    // The rectangle holds the drag's start in left and top and its end in right and bottom; only
    // the end is snapped. The angle is measured from the top point, not from the start of the
    // drag: 38 degrees goes to 45, the nearest multiple of 15, and the distance of 80000 is kept.
    RECT drag{300000, 50000, to.x, to.y};
    b->ConstrainOrtho(drag);
    const CPoint want = GetPolarPoint(b->m_ptTop, 45 * kPi / 180, 80000);
    EXPECT_NEAR(drag.right, want.x, 1);
    EXPECT_NEAR(drag.bottom, want.y, 1);
    // Other grips keep the drag.
    ASSERT_TRUE(b->HitGrip(200000, 100000, 0));
    RECT keep{1, 2, 3, 40};
    b->ConstrainOrtho(keep);
    EXPECT_EQ(CRect(keep), CRect(1, 2, 3, 40));
}

TEST_F(BuildHeightTest, RotateAndScaleChangeNothingAndRecordNothing) {
    auto* b = new CEntityBuildHeight(300000, 50000, 200000, 100000, 200000, 160000, 0, 0);
    vdb->AddEntity(b, nullptr);
    // Counted after AddEntity, so that whatever the insertion records does not enter the
    // comparison.
    const int before = doc.CountRecords();
    EXPECT_TRUE(b->Rotate(0, 0, 1.0));
    EXPECT_TRUE(b->Scale(0, 0, 2.0, 3.0));
    EXPECT_EQ(doc.CountRecords(), before);
    EXPECT_EQ(b->m_ptRoof, CPoint(300000, 50000));
    EXPECT_EQ(b->m_ptBase, CPoint(200000, 160000));
    CRecordingGraph g;
    EXPECT_TRUE(b->DrawRotateFeedback(&g, 0, 0, 1.0));
    EXPECT_TRUE(g.strokes.empty());
    // Drawing keeps the labels current without records.
    for (int i = 0; i < 100; ++i) {
        // The height changes on every pass, from 6 to 12 mm and back, so each Draw has a new label
        // text to set. If Draw set it through a recorded edit, the record count would grow with
        // every repaint.
        b->m_ptBase.y = 160000 + 10000 * (i % 7);
        ASSERT_TRUE(b->Draw(&g));
    }
    EXPECT_EQ(doc.CountRecords(), before);
    EXPECT_EQ(b->GetHeightLabel()->GetText(), CString("H=7 mm"));  // i = 99: 6 + 1 mm
}

TEST_F(BuildHeightTest, HitsInTheBoundsWithVertexSnap) {
    auto b = Example();
    b->SetVdb(vdb);
    CRecordingGraph g;
    // This point is 5000 units from the height line and still hits, because being inside the
    // bounds is enough. The result is the same fixed number next to a vertex and away from it;
    // only the snap state tells the two apart.
    EXPECT_EQ(b->HitTest(195000, 150000, 3, &g), 1000000u);
    EXPECT_FALSE(vdb->m_bVertexSnap);
    EXPECT_EQ(b->HitTest(200500, 100500, 3, &g), 1000000u);
    EXPECT_TRUE(vdb->m_bVertexSnap);
    EXPECT_EQ(b->GetGrabbedGrip(), 2);
    EXPECT_EQ(vdb->m_ptSnap, CPoint(200000, 100000));
    // Without a graph there is no hit at all, even at a point that hit before.
    EXPECT_EQ(b->HitTest(195000, 150000, 3, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(b->HitTest(100000, 500000, 3, &g), 0xFFFFFFFFu);
    // The bounds reach the level lines' ends.
    RECT r;
    b->GetBoundRect(&r, 0);
    EXPECT_LE(r.left, 188820);
    EXPECT_GE(r.right, 300623);
}

TEST_F(BuildHeightTest, ReadBackNamesBothLabelsAndRemakesMissingOnes) {
    auto b = Example();
    b->SetVdb(vdb);
    std::unique_ptr<CObject> o = ArchiveRoundTrip(b.get());
    auto* back = dynamic_cast<CEntityBuildHeight*>(o.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_ptRoof, CPoint(300000, 50000));
    EXPECT_EQ(back->m_ptTop, CPoint(200000, 100000));
    EXPECT_EQ(back->m_ptBase, CPoint(200000, 160000));
    EXPECT_EQ(back->GetAngleLabelIndex(), 0);
    EXPECT_EQ(back->GetHeightLabelIndex(), 1);
    back->SetVdb(vdb);
    // Draw accepts a null graph and still brings the label texts up to date.
    back->Draw(nullptr);
    EXPECT_EQ(back->GetAngleLabel()->GetText(), "A=27" + kDeg);
    EXPECT_EQ(back->GetHeightLabel()->GetText(), CString("H=6 mm"));
    // Without the height label the record gets a new one; without both, two.
    b->RemoveAttribute(b->GetHeightLabel()->GetId());
    std::unique_ptr<CObject> one = ArchiveRoundTrip(b.get());
    auto* first = dynamic_cast<CEntityBuildHeight*>(one.get());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetAttributeCount(), 2);
    // The remade label has the measured text at once, with no SetVdb or Draw on the object read
    // back.
    EXPECT_EQ(first->GetHeightLabel()->GetText(), CString("H=6 mm"));
    b->RemoveAttribute(b->GetAngleLabel()->GetId());
    // Archiving must not put the missing height label back into the source object: if it did, one
    // attribute would be left here after the angle label is removed.
    ASSERT_EQ(b->GetAttributeCount(), 0);
    std::unique_ptr<CObject> none = ArchiveRoundTrip(b.get());
    auto* both = dynamic_cast<CEntityBuildHeight*>(none.get());
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->GetAttributeCount(), 2);
    EXPECT_EQ(both->GetAngleLabel()->GetText(), "A=27" + kDeg);
    EXPECT_EQ(both->GetHeightLabel()->GetText(), CString("H=6 mm"));
    // Clones keep both labels in their places.
    std::unique_ptr<CEntity> c(both->Clone());
    auto* copy = dynamic_cast<CEntityBuildHeight*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHeightLabel()->GetText(), CString("H=6 mm"));
    // The clone must have its own label entity, or an edit to one building height would show in
    // the other.
    EXPECT_NE(copy->GetHeightLabel(), both->GetHeightLabel());
}

TEST_F(BuildHeightTest, OutsideADocumentTheScaleIsOne) {
    // Declared before b, so that b is destroyed first and never points to a database that is gone.
    CQZVdb alone;  // no document
    auto b = Example();
    b->SetVdb(&alone);
    CString angle, height;
    b->GetLabelTexts(angle, height);
    EXPECT_EQ(height, CString("6 mm"));
    CJObject o;
    // The kind has no JSON form and reports so with FALSE, whereas WriteProps and ExportTo
    // succeed, the export without making a single call.
    EXPECT_FALSE(b->WriteJson(&o, FALSE));
    EXPECT_TRUE(b->WriteProps("S", FALSE));
    CRecordingExport x;
    EXPECT_TRUE(b->ExportTo(&x));
    EXPECT_TRUE(x.calls.empty());
    // The type code exists, but the factory does not build this kind, so callers must be ready for
    // a null result.
    EXPECT_EQ(CQZVdb::CreateEntity(ENT_BUILDHEIGHT), nullptr);
    EXPECT_EQ(b->GetTypeCode(), static_cast<UINT>(ENT_BUILDHEIGHT));
    // Makes the fixture's database the active one again while the local one still exists.
    vdb->MakeActive();
}

}  // namespace
