// Snapping of the tools and the looking glass, in a headless window over a
// raster document shown one raster pixel to one device pixel. The raster
// snap runs the program's own tracer and vectoriser.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "document/pdf/tpdf.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "tests/platform/pdfkit/pdfwrite.h"
#include "tests/view/viewtest.h"
#include "vector/entline.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vdbservices.h"
#include "vector/vglobals.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"
#include "view/tools/cursors.h"

namespace {

// A host that counts the status mute switches.
class CMuteHost : public CTestViewHost {
public:
    void SetStatusMute(BOOL mute) override {
        muted = mute;
        ++switches;
    }
    BOOL muted = FALSE;
    int switches = 0;
};

// A tool that snaps: it has a snap cursor.
class CSnappingTool : public CTool {
public:
    CSnappingTool() {
        m_pSnapCursor = new CColorCursor(kFirstToolIcon, 0, 0);
        SetState(1);
    }
};

constexpr int kWidth = 800, kHeight = 600;

class ToolSnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        ResetCurrentAperture();
        host.ints["VectorSnap"] = 1;
        host.ints["SnapAperture"] = 10;
    }
    void TearDown() override {
        delete tool;
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        SetRasterTracer(nullptr);
        SetVdbVectorizer(nullptr);
        ResetCurrentAperture();
    }
    void Open(int kind = 2) {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, 0, kWidth, kHeight, 0, 0);
        doc.m_nKind = kind;
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
        view->MoveWindow(0, 0, kWidth, kHeight, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        ASSERT_NE(view->m_pGraph, nullptr);
        view->m_rcVisible = CRect(0, 0, Px(kWidth), Px(kHeight));
        view->UpdateScrollBars(FALSE);
        tool = new CSnappingTool;
        tool->m_pView = view;
    }
    static int Px(int pixels) { return int(pixels * 254000.0 / 300); }
    // Black lines one raster pixel wide between raster pixel points.
    void Ink(std::initializer_list<std::pair<CPoint, CPoint>> lines) {
        HDC hdc = doc.m_pRaster->GetDC();
        ASSERT_NE(hdc, nullptr);
        CDC* dc = CDC::FromHandle(hdc);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        for (const auto& [a, b] : lines) {
            dc->MoveTo(a);
            dc->LineTo(b);
        }
        dc->SelectObject(old);
        doc.m_pRaster->ReleaseDC();
    }
    CPoint Device(CPoint pixel) const { return view->m_pGraph->PixelToDevice(pixel.x, pixel.y); }
    CPoint World(CPoint device) const { return view->m_pGraph->DeviceToWorld(device); }
    CPoint DeviceOf(CPoint world) const { return view->m_pGraph->WorldToDevice(world); }

    CMuteHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    CTool* tool = nullptr;
};

// A PDF document of one vector page the size of the raster documents
// (800 x 600 pixels at 300 dpi), drawn with lines one pixel wide.
void OpenPdfPage(CQentXPDoc& doc, const std::string& path, const std::string& content) {
    pdftest::Page page;
    page.width = 192;
    page.height = 144;
    page.content = content;
    ASSERT_TRUE(pdftest::WriteFile(path, pdftest::MakePdf({page})));
    auto* pdf = new CTPdf(CString(path.c_str()), 0);
    ASSERT_TRUE(pdf->IsOpened());
    doc.m_pPdf = pdf;
}

TEST_F(ToolSnapTest, TheRasterSnapFindsCrossingsEndsAndFeetOfWhatTheViewShows) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<CPoint, CPoint>> lines;
        CPoint cursor;     // raster pixels, shown one to one
        CPoint expected;   // raster pixels
        int kind;
    } cases[] = {
        {"two crossing lines: their crossing", {{{400, 200}, {400, 400}}, {{300, 300}, {500, 300}}}, {404, 297},
         {400, 300}, 4},
        {"one line end: that end", {{{200, 300}, {404, 300}}}, {400, 304}, {404, 300}, 4},
        {"one line through the aperture: the foot", {{{200, 300}, {600, 300}}}, {402, 306}, {402, 300}, 4},
        {"a crossing outside the inner square, a line through it: the foot",
         {{{200, 304}, {600, 304}}, {{401, 286}, {415, 300}}}, {400, 300}, {400, 304}, 4},
        {"nothing drawn: the cursor", {}, {400, 300}, {400, 300}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Ink(c.lines);
        const CPoint at = Device(c.cursor);
        const CPoint snapped = tool->GetSnapPoint(view, at.x, at.y, 0, FALSE);
        EXPECT_EQ(tool->m_nSnapKind, c.kind);
        const CPoint d = DeviceOf(snapped), want = Device(c.expected);
        EXPECT_LE(std::abs(d.x - want.x), 1) << d.x << " for " << want.x;
        EXPECT_LE(std::abs(d.y - want.y), 1) << d.y << " for " << want.y;
        // The mark sits where the point landed; status output is back on.
        EXPECT_EQ(tool->m_ptLastSnapMark, d);
        EXPECT_FALSE(host.muted);
        delete tool;
        tool = nullptr;
        frame->DestroyWindow();
        frame = nullptr;
        doc.ResetContents();
    }
}

// The snap and the glass of a PDF document see the page as the reader
// renders it: two crossing lines of the page give their crossing, and the
// glass shows a line where it magnifies it.
TEST_F(ToolSnapTest, PdfPagesSnapAndMagnifyThroughTheReader) {
    const std::string path = ::testing::TempDir() + "toolsnap_pdf_page.pdf";
    // Points: x 96 is pixel 400, y 72 from the bottom is pixel row 300.
    OpenPdfPage(doc, path, "0 0 0 RG 0.24 w 96 96 m 96 48 l S 72 72 m 120 72 l S");
    Open(6);
    doc.m_pRaster->m_pOwnerDoc = &doc;
    ASSERT_NE(view->GetPdfReader(), nullptr);
    const CPoint at = Device({404, 297});
    const CPoint snapped = tool->GetSnapPoint(view, at.x, at.y, 0, FALSE);
    EXPECT_EQ(tool->m_nSnapKind, 4);
    const CPoint d = DeviceOf(snapped), want = Device({400, 300});
    EXPECT_LE(std::abs(d.x - want.x), 1) << d.x << " for " << want.x;
    EXPECT_LE(std::abs(d.y - want.y), 1) << d.y << " for " << want.y;

    // The glass at (400, 350) magnifies the vertical line seven times: a
    // band of black some 7 pixels wide near its centre column, white half a
    // glass radius beside it.
    view->m_bMagnifier = 1;
    const CPoint g = Device({400, 350});
    tool->OnMouseMove(view, g.x, g.y, 0);
    ASSERT_NE(tool->m_pGlassRgn, nullptr);
    CClientDC dc(view);
    int black = 0;
    for (int dx = -12; dx <= 12; ++dx) black += dc.GetPixel(g.x + dx, g.y + 20) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GE(black, 5);
    EXPECT_LE(black, 8);
    EXPECT_EQ(dc.GetPixel(g.x + CTool::kGlassRadius / 2, g.y + 20), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(g.x - CTool::kGlassRadius / 2, g.y + 20), RGB(255, 255, 255));
    std::remove(path.c_str());
}

TEST_F(ToolSnapTest, WithoutSnappingOrKindThePointIsPlainAndShiftDeltasTieVertical) {
    Open();
    Ink({{{400, 200}, {400, 400}}, {{300, 300}, {500, 300}}});
    const CPoint at = Device({404, 297});
    host.ints["VectorSnap"] = 0;
    EXPECT_EQ(tool->GetSnapPoint(view, at.x, at.y, 0, FALSE), World(at));
    EXPECT_EQ(tool->m_nSnapKind, 0);
    host.ints["VectorSnap"] = 1;
    CTool plain;   // no snap cursor
    EXPECT_EQ(plain.GetSnapPoint(view, at.x, at.y, 0, FALSE), World(at));
    doc.m_nKind = 0;
    EXPECT_EQ(tool->GetSnapPoint(view, at.x, at.y, 0, FALSE), at);
    EXPECT_EQ(CTool::OrthoPoint(CPoint(0, 0), CPoint(7, -7), MK_SHIFT), CPoint(0, -7));
}

TEST_F(ToolSnapTest, TheVectorSnapTakesALineEndAndLeavesTheDatabaseAsItWas) {
    Open(1);
    CQZVdb* vdb = doc.m_pVdb;
    const CPoint a = World({200, 300}), b = World({400, 300});
    vdb->AddLine(a.x, a.y, b.x, b.y, FALSE, nullptr);
    auto* other = new CEntityLine(0, 0, Px(10), Px(10), 0, 0, FALSE);
    vdb->AddEntity(other, nullptr);
    other->m_ptSnap = CPoint(11, 12);
    vdb->m_pCurrentEntity = other;
    vdb->m_ptSnap = CPoint(5, 6);
    vdb->m_bVertexSnap = 1;
    vdb->m_dMeasured = 0.25;
    host.ints["Polyline"] = 1;
    const CPoint snapped = tool->GetSnapPoint(view, 403, 302, 0, FALSE);
    EXPECT_EQ(snapped, b);
    EXPECT_EQ(tool->m_nSnapKind, 1);
    EXPECT_NE(tool->m_posSnapped, nullptr);
    EXPECT_EQ(vdb->m_pCurrentEntity, other);
    EXPECT_EQ(vdb->m_ptSnap, CPoint(5, 6));
    EXPECT_EQ(vdb->m_bVertexSnap, 1);
    EXPECT_EQ(vdb->m_dMeasured, 0.25);
    EXPECT_EQ(other->m_ptSnap, CPoint(11, 12));
    // final: the mark goes.
    tool->GetSnapPoint(view, 403, 302, 0, TRUE);
    EXPECT_EQ(tool->m_ptLastSnapMark, CPoint(0, 0));
}

// A vectoriser stage that fails.
class CFailingVectorizer : public IVdbVectorizer {
public:
    int SearchCorners(CMemFile*, CTMemFile*, CVSettings*) override { return 1; }
    int CreateVectors(CQZVdb*, CTMemFile*, CVSettings*, const std::vector<VdbLayerRecord>*, int, int) override {
        return -1;
    }
    BOOL GetLayerRules(CVSettings*, std::vector<VdbLayerRule>&) override { return FALSE; }
};

TEST_F(ToolSnapTest, AFailingVectoriserLeavesStatusOutputOnAndTheUndoCounterWhereItWas) {
    Open();
    Ink({{{400, 200}, {400, 400}}, {{300, 300}, {500, 300}}});
    CFailingVectorizer failing;
    ScopedVdbVectorizer scope(&failing);
    g_nUndoSuspend = 2;
    const CPoint at = Device({404, 297});
    EXPECT_EQ(tool->GetSnapPoint(view, at.x, at.y, 0, FALSE), World(at));
    EXPECT_EQ(tool->m_nSnapKind, 0);
    EXPECT_FALSE(host.muted);
    EXPECT_EQ(host.switches, 2);
    EXPECT_EQ(g_nUndoSuspend, 2);
    g_nUndoSuspend = 0;
}

TEST_F(ToolSnapTest, AClickInsideTheGlassMapsBackThroughItsZoomAndCtrlBypassesIt) {
    Open();
    // Without the glass the cursor shows the snap aperture.
    tool->OnMouseMove(view, 400, 300, 0);
    EXPECT_EQ(tool->m_pSnapCursor->GetRadius(), 10);
    EXPECT_EQ(tool->m_pGlassRgn, nullptr);
    view->m_bMagnifier = 1;
    tool->OnMouseMove(view, 400, 300, 0);
    ASSERT_NE(tool->m_pGlassRgn, nullptr);
    EXPECT_EQ(tool->m_pSnapCursor->GetRadius(), 0);
    EXPECT_EQ(tool->m_ptGlassCentre, CPoint(400, 300));
    EXPECT_EQ(tool->m_nGlassZoom, 7);
    const CPoint centre = World({400, 300}), at = World({470, 300});
    // Moving inside the inner zone leaves the glass where it is.
    tool->OnMouseMove(view, 420, 300, 0);
    EXPECT_EQ(tool->m_ptGlassCentre, CPoint(400, 300));
    EXPECT_EQ(tool->GetSnapPoint(view, 470, 300, 0, FALSE), CPoint(centre.x - (centre.x - at.x) / 7, centre.y));
    EXPECT_EQ(tool->GetSnapPoint(view, 470, 300, MK_CONTROL, FALSE).x, at.x);
    // Leaving the inner zone drags the glass by the cursor's movement.
    tool->OnMouseMove(view, 600, 300, 0);
    EXPECT_EQ(tool->m_ptGlassCentre, CPoint(580, 300));
    tool->GetSnapPoint(view, 600, 300, 0, TRUE);
    EXPECT_EQ(tool->m_pGlassRgn, nullptr);
    EXPECT_EQ(view->m_bMagnifier, 0);
}

TEST(GlassRulerTest, TheRulerNeedsAPositiveScaleAndEightPixels) {
    // 5 cm at zoom 7, twice, is 7 000 000 world units; l is half its length
    // in pixels.
    struct Case {
        int worldPerPixel;
        double scale;
        int expected;
    } cases[] = {
        {437500, 1.0, 8}, {500000, 1.0, 0}, {43750, 1.0, 80}, {43750, 10.0, 8}, {43750, 0.0, 0},
        {43750, -1.0, 0}, {43750, std::nan(""), 0}, {43750, INFINITY, 0},
    };
    for (const Case& c : cases) {
        CTGraph g;
        g.m_nScaleX = g.m_nScaleY = int(c.worldPerPixel);
        g.m_nOffsetX = g.m_nOffsetY = 0;
        EXPECT_EQ(CTool::GlassRulerStep(g, c.scale), c.expected) << c.worldPerPixel << " " << c.scale;
    }
}

}  // namespace
