// The vector layer's repaint over a scan: zoom-all, 1:1, a pan step and the
// repaint after the drawing changed, each compared pixel by pixel with the
// pictures the plain entity-by-entity drawing made (tests/data/view).
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/view/drawfixture.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/vdbquery.h"
#include "vector/vglobals.h"

namespace {

constexpr int kPxW = 4000, kPxH = 3000, kDpi = 400;
constexpr int kViewW = 640, kViewH = 400;
constexpr int kUnit = 254000 / kDpi;   // world units per scan pixel

class VecPaintTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        g_bHoverHighlight = 0;   // an earlier test may leave the hover shade on
        view = Open(kPxW, kPxH, kDpi, kViewW, kViewH);
        CRaster& raster = *doc.m_pRaster;
        // A frame and a few bars of scan under the vectors.
        auto ink = [&](int x, int y) {
            BYTE* row = raster.GetPage()->RowPtr(y);
            row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
        };
        for (int x = 0; x < kPxW; x += 7) ink(x, 40);
        for (int y = 0; y < kPxH; y += 3) ink(60, y);
        raster.NoteChange();
        CQZVdb& vdb = *doc.m_pVdb;
        const int red = vdb.FindOrAddLayer("Red", RGB(220, 0, 0), 1);
        const int blue = vdb.FindOrAddLayer("Blue", RGB(0, 0, 200), 1);
        std::mt19937 rng(7);
        const int ww = kPxW * kUnit, wh = kPxH * kUnit;
        for (int i = 0; i < 4000; ++i) {
            // Runs of the same layer, now and then a line of its own colour
            // or width, and short ones that are less than a pixel at zoom-all.
            vdb.m_nCurLayer = static_cast<short>((i / 50) % 3 == 0 ? 0 : (i / 50) % 3 == 1 ? red : blue);
            vdb.m_crCurColor = i % 97 == 0 ? RGB(0, 160, 0) : static_cast<COLORREF>(-1);
            vdb.m_nCurLinewidth = i % 131 == 0 ? 5 : 0;
            const int x = int(rng() % unsigned(ww)), y = int(rng() % unsigned(wh));
            const int len = i % 5 == 0 ? 500 + int(rng() % 2000) : 10000 + int(rng() % 200000);
            const bool across = rng() & 1;
            vdb.AddLine(x, y, across ? std::min(ww, x + len) : x, across ? y : std::min(wh, y + len), i % 211 == 0,
                        nullptr);
        }
        vdb.m_nCurLayer = 0;
        vdb.m_crCurColor = static_cast<COLORREF>(-1);
        vdb.m_nCurLinewidth = 0;
        vdb.AddRect(ww / 3, wh / 3, ww / 2, wh / 2, nullptr, RGB(0, 0, 0), -1, RGB(250, 230, 120));
        // A line drawn with the transparent mode over the filled rectangle,
        // and a selected one.
        POSITION t = vdb.AddLine(ww / 4, wh * 2 / 5, ww * 3 / 5, wh * 2 / 5, FALSE, nullptr);
        vdb.GetEntityAt(t)->m_bTransparent = TRUE;
        vdb.GetEntityAt(t)->m_nLineWidth = 30;
        POSITION s = vdb.AddLine(ww / 2, wh / 2 - 100000, ww / 2 + 300000, wh / 2, FALSE, nullptr);
        vdb.GetEntityAt(s)->SetSelected(1);
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(kViewW, kViewH, 1, 32, nullptr);
        dc.SelectObject(&bmp);
    }
    void ZoomAll() { view->ZoomAll(FALSE); }
    // One device pixel per scan pixel about the middle of the page, moved by
    // shiftX device pixels.
    void OneToOne(int shiftX = 0) {
        const int cx = kPxW / 2 * kUnit + shiftX * kUnit, cy = kPxH / 2 * kUnit;
        Show(view, CRect(cx - kViewW / 2 * kUnit, cy - kViewH / 2 * kUnit, cx + kViewW / 2 * kUnit,
                         cy + kViewH / 2 * kUnit));
    }
    // Paints the view and compares it with the reference of the name; the
    // picture goes beside the build either way.
    void PaintAndCompare(const std::string& name) {
        view->OnDraw(&dc);
        const std::string out = std::string(MORVALEN_BINARY_DIR) + "/vecpaint_" + name + ".png";
        const std::string ref = std::string(MORVALEN_TEST_DATA) + "/view/vecpaint_" + name + ".png";
        ASSERT_TRUE(WriteBitmapPng(HBITMAP(bmp), out.c_str()));
        if (std::getenv("MORVALEN_UPDATE_REFERENCE")) {
            std::filesystem::create_directories(std::filesystem::path(ref).parent_path());
            ASSERT_TRUE(WriteBitmapPng(HBITMAP(bmp), ref.c_str()));
        }
        HBITMAP want = ReadBitmapPng(ref.c_str());
        ASSERT_NE(want, nullptr) << ref;
        HDC b = CreateCompatibleDC(nullptr);
        HBITMAP old = SelectObject(b, want);
        int off = 0;
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x)
                if (dc.GetPixel(x, y) != GetPixel(b, x, y)) ++off;
        SelectObject(b, old);
        DeleteDC(b);
        DeleteObject(want);
        EXPECT_EQ(off, 0) << name << ": picture in " << out;
    }
    CQentXPView* view = nullptr;
    CDC dc;
    CBitmap bmp;
};

TEST_F(VecPaintTest, ZoomAllOneToOneAndPanPaintTheSamePicturesAsEveryEntityDrawnInTurn) {
    ZoomAll();
    PaintAndCompare("zoomall");
    PaintAndCompare("zoomall");   // a second repaint at the same zoom
    OneToOne();
    PaintAndCompare("onetoone");
    OneToOne(kViewW / 20);
    PaintAndCompare("pan");
    OneToOne();
    PaintAndCompare("onetoone");
    ZoomAll();
    PaintAndCompare("zoomall");
}

TEST_F(VecPaintTest, ARepaintAfterTheDrawingChangedShowsTheChange) {
    ZoomAll();
    view->OnDraw(&dc);
    OneToOne();
    view->OnDraw(&dc);
    CQZVdb& vdb = *doc.m_pVdb;
    // Moved, removed, added, recoloured, a layer hidden and a short entity
    // made long: each after the pictures above were painted.
    POSITION pos = vdb.GetEntityList()->GetHeadPosition();
    vdb.GetEntityAt(pos)->MoveBy(kPxW / 2 * kUnit, 0);
    POSITION second = pos;
    vdb.GetNextEntity(second);
    POSITION third = second;
    vdb.GetNextEntity(third);
    vdb.RemoveEntity(second);
    vdb.GetEntityAt(third)->SetColor(RGB(255, 0, 255));
    vdb.AddLine(kPxW / 2 * kUnit - 200 * kUnit, kPxH / 2 * kUnit, kPxW / 2 * kUnit + 200 * kUnit,
                kPxH / 2 * kUnit + 100 * kUnit, FALSE, nullptr);
    for (POSITION p = vdb.GetEntityList()->GetHeadPosition(); p;) {
        auto* line = dynamic_cast<CEntityLine*>(vdb.GetNextEntity(p));
        if (line && std::abs(line->m_ptEnd.x - line->m_ptStart.x) + std::abs(line->m_ptEnd.y - line->m_ptStart.y) <
                        3000) {
            line->SetEndPoint(line->m_ptStart.x + 150 * kUnit, line->m_ptStart.y + 150 * kUnit);
            break;
        }
    }
    PaintAndCompare("changed_onetoone");
    ZoomAll();
    PaintAndCompare("changed_zoomall");
    vdb.GetLayer(vdb.FindLayer("Red"))->m_nStatus ^= 1;
    PaintAndCompare("hidden_zoomall");
}

// Only lines of their layers' pens and entities under a pixel: the picture of
// the whole drawing is kept and shown again, and what changes it shows.
TEST_F(VecPaintTest, TheKeptPictureOfPlainLinesShowsEachChangeOfTheDrawingOrItsLayers) {
    CQZVdb& vdb = *doc.m_pVdb;
    for (POSITION p = vdb.GetEntityList()->GetHeadPosition(); p;) {
        POSITION here = p;
        CEntity* e = vdb.GetNextEntity(p);
        auto* line = dynamic_cast<CEntityLine*>(e);
        if (!line || line->m_crColor != static_cast<COLORREF>(-1) || line->m_nLineWidth > 0 || line->m_bArrow ||
            line->m_bSelected || line->m_bTransparent)
            vdb.RemoveEntity(here);
    }
    ZoomAll();
    PaintAndCompare("plain_zoomall");
    PaintAndCompare("plain_zoomall");
    CLayer* red = vdb.GetLayer(vdb.FindLayer("Red"));
    red->m_nStatus ^= 1;
    PaintAndCompare("plain_hidden");
    red->m_nStatus ^= 1;
    PaintAndCompare("plain_zoomall");
    vdb.GetEntityAt(vdb.GetEntityList()->GetHeadPosition())->MoveBy(kPxW / 3 * kUnit, kPxH / 5 * kUnit);
    PaintAndCompare("plain_moved");
    OneToOne();
    PaintAndCompare("plain_moved_onetoone");
    ZoomAll();
    PaintAndCompare("plain_moved");
}

}  // namespace
