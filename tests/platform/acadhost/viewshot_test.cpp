// The view's picture of the sample drawing (its 1-bit scan loaded, shown
// transparent as the drawing says or opaque) at zoom-all, after a pan, zoomed
// in and in a small window, compared pixel by pixel with the shots kept in
// tests/data/acadhost: the fast paths of the painting give the picture the
// plain stretch gave.
#include "tests/platform/acadhost/acadhosttest.h"

#include <algorithm>

#include "platform/acadhost/acraster.h"
#include "platform/acadhost/acscript.h"
#include "platform/acadhost/atil.h"
#include "platform/gdi/dc.h"

namespace {

const char* const kSample = MORVALEN_TEST_DATA "/../../res/samples/acad-sample.dxf";

// The pixels of a PNG, row by row; empty when it cannot be read.
std::vector<COLORREF> PixelsOf(const std::string& png, int& width, int& height) {
    std::vector<COLORREF> out;
    HBITMAP bmp = ReadBitmapPng(png.c_str());
    if (!bmp) return out;
    BITMAP info{};
    GetObject(reinterpret_cast<HGDIOBJ>(bmp), sizeof info, &info);
    width = info.bmWidth;
    height = info.bmHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    return out;
}

class SampleView : public ::testing::Test {
protected:
    void SetUp() override {
        AcadScratch();
        doc = s.OpenDocument(kSample);
        ASSERT_NE(doc, nullptr) << s.History().back();
        acDocManager->lockDocument(doc);
        for (const AcDbObjectId& id : doc->database()->entities()) {
            AcDbRasterImage* img = nullptr;
            if (acdbOpenObject(img, id, AcDb::kForRead) != Acad::eOk) continue;
            image = id;
            AcDbObjectId defId = img->imageDefId();
            img->close();
            AcDbRasterImageDef* def = nullptr;
            ASSERT_EQ(acdbOpenObject(def, defId, AcDb::kForWrite), Acad::eOk);
            ASSERT_EQ(def->load(), Acad::eOk);
            def->close();
        }
        ASSERT_FALSE(image.isNull());
    }
    void TearDown() override { acDocManager->unlockDocument(doc); }
    AcDbRasterImageDef* Def() {
        AcDbRasterImage* img = nullptr;
        EXPECT_EQ(acdbOpenObject(img, image, AcDb::kForRead), Acad::eOk);
        AcDbObjectId defId = img->imageDefId();
        img->close();
        AcDbRasterImageDef* def = nullptr;
        EXPECT_EQ(acdbOpenObject(def, defId, AcDb::kForWrite), Acad::eOk);
        return def;
    }
    // The shot of the view, its pixels, row by row.
    std::vector<COLORREF> Shot() {
        const std::string png = AcadScratch() + "/shot.png";
        std::filesystem::remove(png);
        CAcadScript run(s, "!shot " + png + "\n");
        EXPECT_TRUE(run.Run()) << run.Error();
        int w = 0, h = 0;
        return PixelsOf(png, w, h);
    }
    void SetTransparent(bool on) {
        AcDbRasterImage* img = nullptr;
        ASSERT_EQ(acdbOpenObject(img, image, AcDb::kForWrite), Acad::eOk);
        img->setDisplayOpt(AcDbRasterImage::kTransparent, on);
        img->close();
    }
    CAcadSession s;
    AcApDocument* doc = nullptr;
    AcDbObjectId image;
};

TEST_F(SampleView, ShotsMatchTheKeptPicturesAtEachZoomPanAndTransparency) {
    enum Zoom { All, Pan, Window };
    struct Case {
        const char* kept;
        int width, height;
        Zoom zoom;
        AcGePoint3d a, b;  // the window's corners; for a pan, b.x is the shift in view pixels
        bool transparent;
    };
    const Case cases[] = {
        {"sample-all.png", 960, 600, All, {}, {}, true},
        {"sample-all.png", 960, 600, All, {}, {}, false},
        {"sample-pan.png", 960, 600, Pan, {}, {37.3, 0, 0}, true},
        {"sample-pan.png", 960, 600, Pan, {}, {37.3, 0, 0}, false},
        {"sample-part.png", 960, 600, Window, {10, 10, 0}, {150, 100, 0}, true},
        {"sample-close.png", 960, 600, Window, {100, 80, 0}, {112, 88, 0}, true},
        {"sample-small.png", 320, 200, All, {}, {}, true},
    };
    const std::string png = AcadScratch() + "/shot.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kept) + (c.transparent ? " transparent" : " opaque"));
        SetTransparent(c.transparent);
        s.SetScreenSize(c.width, c.height);
        s.ZoomExtents();
        if (c.zoom == Pan) {
            const AcGePoint3d m = s.ViewCentre();
            s.SetView({m.x + c.b.x * s.ViewSize() / c.height, m.y, 0}, s.ViewSize());
        } else if (c.zoom == Window) {
            s.ZoomWindow(c.a, c.b);
        }
        std::filesystem::remove(png);
        CAcadScript run(s, "!shot " + png + "\n");
        ASSERT_TRUE(run.Run()) << run.Error();
        int w = 0, h = 0, kw = 0, kh = 0;
        const std::vector<COLORREF> shot = PixelsOf(png, w, h);
        const std::vector<COLORREF> kept = PixelsOf(MORVALEN_TEST_DATA "/acadhost/" + std::string(c.kept), kw, kh);
        ASSERT_FALSE(kept.empty());
        ASSERT_EQ(w, kw);
        ASSERT_EQ(h, kh);
        int differ = 0, ink = 0;
        std::string first;
        for (size_t i = 0; i < shot.size(); ++i) {
            ink += kept[i] == RGB(0, 0, 0);
            if (shot[i] == kept[i]) continue;
            if (!differ++) first = std::to_string(i % size_t(w)) + "," + std::to_string(i / size_t(w));
        }
        EXPECT_GT(ink, w * h / 500);  // the scan is in the picture, not only its frame
        EXPECT_EQ(differ, 0) << "first at " << first;
    }
}

TEST_F(SampleView, ARepaintAtTheSameSizeShowsWhatCloseImageCommittedAndAnUnloadTheFrameOnly) {
    // Painted once at zoom-all (the reduced rows kept), then the image
    // replaced by white with a black block, then unloaded: each repaint
    // at the same size shows the pixels of the moment.
    const int w = 480, h = 300;
    s.SetScreenSize(w, h);
    s.ZoomExtents();
    auto at = [&](const std::vector<COLORREF>& px, int x, int y) { return px[size_t(y * w + x)]; };
    auto inked = [](const std::vector<COLORREF>& px) { return std::count(px.begin(), px.end(), RGB(0, 0, 0)); };
    const std::vector<COLORREF> first = Shot();
    ASSERT_EQ(first.size(), size_t(w * h));
    const auto ink = inked(first);
    EXPECT_GT(ink, w * h / 100);
    // The block: pixels 1150..1249 x 750..849 of the 2339 x 1654 scan.
    AcDbRasterImageDef* def = Def();
    Atil::BitonalModel model;
    Atil::Image* pixels = def->openImage();
    ASSERT_NE(pixels, nullptr);
    // In place (the same pixels in memory), white first.
    pixels->paste(Atil::Image(Atil::Size(2339, 1654), &model, Atil::ImagePixel(0)), Atil::Offset(0, 0));
    pixels->paste(Atil::Image(Atil::Size(100, 100), &model, Atil::ImagePixel(1)), Atil::Offset(1150, 750));
    def->closeImage();
    // The view's point of the block's middle and of the scan's upper-left corner.
    const double scale = double(h) / s.ViewSize();  // view pixels per drawing unit
    const AcGePoint3d c = s.ViewCentre();
    auto viewX = [&](double px) { return int(w / 2 + ((px + 0.5) * 0.127 - c.x) * scale); };
    auto viewY = [&](double py) { return int(h / 2 - ((1654 - py - 0.5) * 0.127 - c.y) * scale); };
    const std::vector<COLORREF> block = Shot();
    EXPECT_EQ(at(block, viewX(1200), viewY(800)), RGB(0, 0, 0));
    EXPECT_LT(inked(block), ink / 2) << "the scan's own ink is gone";
    EXPECT_GT(inked(block), (100 * scale * 0.127) * (100 * scale * 0.127) / 2);
    def->unload();
    def->close();
    const std::vector<COLORREF> frame = Shot();
    EXPECT_EQ(at(frame, viewX(1200), viewY(800)), RGB(255, 255, 255));
    EXPECT_LT(inked(frame), 2 * (w + h));
}

}  // namespace
