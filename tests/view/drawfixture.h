// The view in a real window with a raster document, and an off-screen DC
// whose pixels the tests read back.
#pragma once

#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

// A 32-bit top-down bitmap selected into a memory DC.
class COffscreen {
public:
    COffscreen(int width, int height) : m_width(width), m_height(height) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        bmi.bmiHeader.biHeight = -height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_dc.Attach(CreateCompatibleDC(nullptr));
        m_old = SelectObject(m_dc.m_hDC, m_bmp);
        m_dc.FillSolidRect(0, 0, width, height, RGB(1, 2, 3));
    }
    ~COffscreen() {
        SelectObject(m_dc.m_hDC, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc.Detach());
    }
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;
    CDC* DC() { return &m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const { return m_dc.GetPixel(x, y); }
    int Count(COLORREF c) const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += At(x, y) == c;
        return n;
    }

private:
    int m_width, m_height;
    CDC m_dc;
    HBITMAP m_bmp = nullptr;
    HBITMAP m_old = nullptr;
};

constexpr COLORREF kFrame = CQentXPView::kPageFrameColor;
constexpr COLORREF kBackground = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class DrawTest : public ViewTest {
protected:
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        g_bDrawingInProgress = 0;
    }
    // A raster document (a white page of the size at dpi) in a view (of the
    // class) whose client area is width x height, activated and past its
    // first paint.
    CQentXPView* Open(int pxWidth, int pxHeight, int dpi, int width = 800, int height = 600,
                      CRuntimeClass* viewClass = RUNTIME_CLASS(CQentXPView), int depth = 0) {
        doc.m_bAutoDelete = FALSE;
        delete doc.m_pVdb;   // of an earlier Open in the same test
        delete doc.m_pRaster;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(dpi, depth, pxWidth, pxHeight, 0, 0);
        doc.m_nKind = 2;
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, width + 100, height + 100)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = viewClass;
        ctx.m_pCurrentDoc = &doc;
        auto* view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        EXPECT_NE(view, nullptr);
        view->MoveWindow(0, 0, width, height, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        return view;
    }
    CRect DevicePage(CQentXPView* view) {
        const CRect w = view->GetRasterWorldRect();
        return CRect(view->m_pGraph->WorldToDevice(w.left, w.top), view->m_pGraph->WorldToDevice(w.right, w.bottom));
    }
    // Shows the world rectangle at a scale of its own.
    static void Show(CQentXPView* view, const CRect& world) {
        view->m_rcVisible = world;
        view->UpdateScrollBars(FALSE);
    }
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
};
