// The text entity: heights, scaling, turning, measuring with a pinned font,
// and its archive, JSON and property forms.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdi/dc.h"
#include "vector/enttext.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "common/inidata.h"
#include "common/jvalue.h"
#include "tests/vector/vectortest.h"

namespace {

constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// "Morvalen 7" in DejaVu Sans at 10 points on the measuring sheet, measured once.
constexpr int kPinnedWidth = 187110;
// Both sizes are whole pixels of the measuring sheet, at 2970 units each: 63 * 2970 = 187110 and
// 13 * 2970 = 38610. Another font version or text rasteriser can change them.
constexpr int kPinnedHeight = 38610;

class TextTest : public VectorFixture {
protected:
    // FR_PRIVATE makes the font available to this process only. Loading it once for the suite is
    // enough, and the result 1 is the number of fonts added.
    static void SetUpTestSuite() { ASSERT_EQ(AddFontResourceEx(kPinnedFont, FR_PRIVATE, nullptr), 1); }
    // The caller owns the text unless it passes it on to the vdb, as the undo test does.
    CEntityText* Make(const char* s = "Morvalen 7", int height = 10) {
        return new CEntityText(100000, 200000, s, "DejaVu Sans", height, 400, FALSE, 0, 0);
    }
};

TEST_F(TextTest, HeightConversions) {
    std::unique_ptr<CEntityText> t(Make());
    EXPECT_EQ(t->m_nScaledHeight, 10000);
    // Ten points are 10 / 72 inch, or 3.52777 mm. At 10000 world units per millimetre that is
    // 35277, with the fraction dropped.
    EXPECT_EQ(t->GetWorldFontHeight(), 35277);
    t->Scale(0, 0, 1.5, 1.5);
    EXPECT_EQ(t->m_nScaledHeight, 15000);
    EXPECT_EQ(t->m_nHeight, 15);
    std::unique_ptr<CEntityText> u(Make());
    // Scaling works on the height in thousandths of a point, so small steps add up: 10000, 10500,
    // 11025, then 11576.25 cut to 11576. m_nHeight is only the rounded result, 12.
    for (int i = 0; i < 3; ++i) u->Scale(0, 0, 1.05, 1.05);
    EXPECT_EQ(u->m_nScaledHeight, 11576);
    EXPECT_EQ(u->m_nHeight, 12);
    LOGFONT lf;
    u->GetLogFont(&lf);
    // The font height is in tenths of a point and comes from the rounded 12, not from 11576.
    EXPECT_EQ(lf.lfHeight, 120);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
}

TEST_F(TextTest, PinnedFontGivesAFixedBox) {
    std::unique_ptr<CEntityText> t(Make());
    const CRect first = t->m_rcBox;
    // Measuring again without a graph must give the same box as the constructor did, with no
    // drift.
    t->RecalcRect(nullptr);
    EXPECT_EQ(t->m_rcBox, first);
    EXPECT_EQ(first.left, 100000);
    EXPECT_EQ(first.top, 200000);
    // The measuring sheet has 2970 world units per pixel.
    EXPECT_EQ(first.Width() % 2970, 0);
    EXPECT_EQ(first.Height() % 2970, 0);
    EXPECT_EQ(first.Width(), kPinnedWidth);
    EXPECT_EQ(first.Height(), kPinnedHeight);
    // Two lines are taller than one.
    std::unique_ptr<CEntityText> two(Make("Morvalen 7\r\nMorvalen 7"));
    EXPECT_EQ(two->m_rcBox.Width(), first.Width());
    EXPECT_GT(two->m_rcBox.Height(), first.Height());
    // kMeasureNone skips measuring and leaves an empty box.
    t->RecalcRect(CEntityText::kMeasureNone);
    EXPECT_TRUE(t->m_rcBox.IsRectEmpty());
}

TEST_F(TextTest, TurningAndCorners) {
    std::unique_ptr<CEntityText> t(Make());
    t->Rotate(t->m_nX, t->m_nY, 3.14159265358979323846 / 2);
    // The escapement is in tenths of a degree and runs against the sense of Rotate. A quarter turn
    // gives -900, kept in the positive range as 3600 - 900 = 2700.
    EXPECT_EQ(t->m_nEscapement, 2700);
    t->m_nEscapement = 900;
    POINT end;
    t->GetEndPoint(&end);
    // Bottom-right turned by -90 degrees about the top-left corner.
    const CRect& b = t->m_rcBox;
    // Relative to the top-left corner, the point (width, height) moves to (height, -width). The
    // tolerance of 1 allows for rounding in the trigonometry.
    EXPECT_NEAR(end.x, b.left + b.Height(), 1);
    EXPECT_NEAR(end.y, b.top - b.Width(), 1);
    RECT bound;
    t->GetBoundRect(&bound, 0);
    // After a quarter turn the box width becomes the height of the bounds. Two rounded edges are
    // involved, hence the tolerance of 2.
    EXPECT_NEAR(bound.bottom - bound.top, b.Width(), 2);
}

TEST_F(TextTest, JsonBreaksAndDefaults) {
    std::unique_ptr<CEntityText> t(Make("A\r\nB"));
    t->m_nWeight = 700;
    CJObject o;
    t->WriteJson(&o, FALSE);
    // The carriage return and the line feed each become a yen sign, C2 A5 in UTF-8. The literal is
    // split before B because B is a hex digit and would otherwise be taken into the escape.
    EXPECT_EQ(o.GetText("text"), "A\xC2\xA5\xC2\xA5" "B");
    EXPECT_EQ(CJValueRef(o.Get(CString("type"))->GetRef()).AsInt(), 64);
    CEntityText back;
    back.ReadJson(&o);
    EXPECT_EQ(back.GetText(), "A\r\nB");
    EXPECT_EQ(back.m_nX, 100000);
    EXPECT_EQ(back.m_nWeight, 700);
    EXPECT_FALSE(back.m_bFrame);
    // A missing weight reads as 400 and a missing angle as 0, although the stored weight was 700.
    o.Remove("weight");
    o.Remove("angle");
    CEntityText d;
    d.ReadJson(&o);
    EXPECT_EQ(d.m_nWeight, 400);
    EXPECT_EQ(d.m_nEscapement, 0);
    CJObject attr;
    t->WriteJson(&attr, TRUE);
    // The type number tells the two forms apart: 64 for a text of its own, 65 for one written as
    // an attribute.
    EXPECT_EQ(CJValueRef(attr.Get(CString("type"))->GetRef()).AsInt(), 65);
}

TEST_F(TextTest, PropertyFormDefaults) {
    std::unique_ptr<CEntityText> t(Make("x\r\ny"));
    auto* out = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
    vdb->m_pIni = out;
    t->WriteProps("T", FALSE);
    vdb->m_pIni = nullptr;
    out->Flush();
    CFile* f = out->GetFile();
    std::string text(static_cast<size_t>(f->GetLength()), '\0');
    f->Read(text.data(), static_cast<UINT>(text.size()));
    delete out;
    EXPECT_NE(text.find("Prop1=x\xC2\xA5\xC2\xA5y"), std::string::npos);
    // Both lines must be present exactly as spelled here, since erase throws when find returns
    // npos.
    for (const char* key : {"Prop3=10\r\n", "Prop4=400\r\n"}) text.erase(text.find(key), std::strlen(key));
    vdb->m_pIni = new CIniData(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
    CEntityText back;
    back.SetVdb(vdb);
    back.ReadProps("T");
    delete vdb->m_pIni;
    vdb->m_pIni = nullptr;
    EXPECT_EQ(back.GetText(), "x\r\ny");
    // The property form has defaults of its own: height 35 and weight 3, where JSON falls back to
    // a weight of 400. The scaled height follows as 35 * 1000.
    EXPECT_EQ(back.m_nHeight, 35);
    EXPECT_EQ(back.m_nWeight, 3);
    EXPECT_EQ(back.m_nScaledHeight, 35000);
}

TEST_F(TextTest, ArchiveBeforeSchema40CarriesColourAndLayer) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        int xy[2] = {5, 6};
        ar.Write(xy, sizeof xy);
        // The literal types set the layout: plain numbers go out as 4-byte ints and the layer as a
        // 2-byte short. Changing a type would shift the fields behind it.
        ar << CString("old") << CString("DejaVu Sans") << 12 << 400 << 0 << 0 << 0x0000FF << static_cast<short>(2);
    }
    f.SeekToBegin();
    g_nSchemaVersion = 39;
    CEntityText t;
    {
        CArchive ar(&f, CArchive::load);
        t.Serialize(ar);
        // Checked while the archive is still open. Nothing may be left over, which shows that the
        // old layout was read to its end.
        EXPECT_EQ(ar.GetRemaining(), 0u);
    }
    g_nSchemaVersion = kCurrentSchemaVersion;
    EXPECT_EQ(t.GetText(), "old");
    EXPECT_EQ(t.m_crColor, 0x0000FFu);
    EXPECT_EQ(t.m_nLayer, 2);
    // The old layout stores neither flag, so loading itself has to set transparent on and the
    // frame off.
    EXPECT_TRUE(t.m_bTransparent);
    EXPECT_FALSE(t.m_bFrame);
    EXPECT_EQ(t.m_nScaledHeight, 12000);
}

TEST_F(TextTest, EditsRecordAndUndo) {
    POSITION pos = vdb->AddEntity(Make(), nullptr);
    auto* t = static_cast<CEntityText*>(vdb->GetEntityAt(pos));
    t->SetText("changed");
    UndoLast(&doc, FALSE);
    // The entity is looked up by its position again after each undo, because the earlier pointer t
    // need not be the object now in the list.
    EXPECT_EQ(static_cast<CEntityText*>(vdb->GetEntityAt(pos))->GetText(), "Morvalen 7");
    static_cast<CEntityText*>(vdb->GetEntityAt(pos))->MoveBy(10, 20);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(static_cast<CEntityText*>(vdb->GetEntityAt(pos))->m_nX, 100000);
}

}  // namespace

namespace {

// A white 24-bit bitmap in a memory DC with a graph of 1000 world units per pixel.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    CTGraph graph;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = 300;
        // A negative height makes the bitmap top-down, so row 0 is the top row.
        bmi.bmiHeader.biHeight = -120;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap.Attach(reinterpret_cast<HGDIOBJ>(CreateDIBSection(dc, &bmi, 0, &bits, nullptr, 0)));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 300, 120, RGB(255, 255, 255));
        graph.SetDC(&dc);
        // 300 pixels span 300000 units and 120 pixels span 120000, which gives the same 1000 units
        // per pixel on both axes.
        graph.FitWorldRect(0, 0, 300, 120, 0, 0, 300000, 120000, 1.0);
    }
    // Counts the pixels that are not pure white, so faint smoothed edges count as ink. The right
    // and bottom bounds are excluded.
    int Inked(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (dc.GetPixel(x, y) != RGB(255, 255, 255)) ++n;
        return n;
    }
};

TEST_F(TextTest, DrawsInkInsideItsBoxAndHitsThere) {
    Canvas c;
    // The vdb must use the same units per pixel as the graph, here 1000.
    vdb->m_nUnitsPerPixel = c.graph.m_nScaleX;
    std::unique_ptr<CEntityText> t(new CEntityText(20000, 20000, "Morvalen", "DejaVu Sans", 20, 400, FALSE, 0, 0));
    t->SetVdb(vdb);
    ASSERT_TRUE(t->Draw(&c.graph));
    const CRect& b = t->m_rcBox;
    CPoint tl = c.graph.WorldToDevice(b.left, b.top), br = c.graph.WorldToDevice(b.right, b.bottom);
    // The extra 1 takes in the last row and column of the box, which Inked would leave out.
    EXPECT_GT(c.Inked(tl.x, tl.y, br.x + 1, br.y + 1), 20);
    // Starts 3 pixels right of the box, leaving a little room for smoothing at the edge.
    EXPECT_EQ(c.Inked(br.x + 3, 0, 300, 120), 0);
    // HitTest returns 0 for a hit on the text and 0xFFFFFFFF for a miss. The second point lies 50
    // pixels to the right, far beyond the tolerance of 2, and without a graph the answer is a miss
    // too.
    EXPECT_EQ(t->HitTest(b.left + 1000, b.top + 1000, 2, &c.graph), 0u);
    EXPECT_EQ(t->HitTest(b.right + 50000, b.top, 2, &c.graph), 0xFFFFFFFFu);
    EXPECT_EQ(t->HitTest(b.left + 1000, b.top + 1000, 2, nullptr), 0xFFFFFFFFu);
    // A hidden layer draws nothing.
    vdb->GetLayer(0)->SetStatus(0);
    EXPECT_FALSE(t->Draw(&c.graph));
    vdb->GetLayer(0)->SetStatus(1);
}

TEST_F(TextTest, GripsAreNotDrawnWhileHovering) {
    Canvas c;
    CEntity e;
    e.SetVdb(vdb);
    g_bHoverHighlight = 1;
    e.DrawGrip(&c.graph, 50000, 50000, 9);
    g_bHoverHighlight = 0;
    EXPECT_EQ(c.Inked(0, 0, 300, 120), 0);
    e.DrawGrip(&c.graph, 50000, 50000, 9);
    // The outline of a 9 by 9 square has 4 * 9 - 4 = 32 pixels. World 50000 is pixel 50, so the
    // counted area from 40 to 59 holds the whole grip.
    EXPECT_EQ(c.Inked(40, 40, 60, 60), 32);  // a 9 x 9 outline
}

TEST_F(TextTest, DescriptionOfABoxWiderThanTheIntRange) {
    // A box read from a damaged file may span most of the coordinate range.
    std::unique_ptr<CEntityText> t(Make());
    t->SetVdb(vdb);
    // The width is 4000000000 units, beyond the int maximum of 2147483647, so a 32-bit subtraction
    // would turn negative. At 10000 units per millimetre the text must show 400000 by 300000, with
    // no minus sign.
    t->m_rcBox = CRect(-2000000000, -1500000000, 2000000000, 1500000000);
    CString text;
    t->GetDescription(text, 1.0);
    EXPECT_NE(text.Find("400000"), -1) << text.GetString();
    EXPECT_NE(text.Find("300000"), -1) << text.GetString();
    EXPECT_EQ(text.Find('-'), -1) << text.GetString();
}

}  // namespace
