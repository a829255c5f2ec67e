// The program's own ribbon elements, drawn off-screen through the bitmaps the
// display shows: the current-colour pane, the pattern and colour buttons, the
// status check boxes, the spacer, the palette and the status bar's height.
#include <gtest/gtest.h>

#include <set>

#include "app/mainframe.h"
#include "app/ribbonelements.h"
#include "platform/gdi/dc.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The pixels of a bitmap as COLORREF values, row by row; the bitmap is deleted.
struct Pixels {
    explicit Pixels(HBITMAP h) {
        CBitmap b;
        b.Attach(reinterpret_cast<HGDIOBJ>(h));
        BITMAP bm{};
        b.GetBitmap(&bm);
        w = bm.bmWidth;
        hgt = bm.bmHeight;
        std::vector<DWORD> raw(static_cast<size_t>(w) * hgt);
        b.GetBitmapBits(static_cast<DWORD>(raw.size() * 4), raw.data());
        for (DWORD v : raw) px.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // How many pixels inside the swatch frame have the colour.
    int Inside(COLORREF c) const {
        int n = 0;
        for (int y = 1; y < hgt - 1; ++y)
            for (int x = 1; x < w - 1; ++x) n += At(x, y) == c;
        return n;
    }
    // TRUE when n pixels of the colour follow each other along (dx, dy)
    // somewhere inside the frame.
    bool Run(COLORREF c, int dx, int dy, int n) const {
        for (int y = 1; y < hgt - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                int k = 0;
                while (k < n && x + k * dx >= 1 && x + k * dx < w - 1 && y + k * dy >= 1 && y + k * dy < hgt - 1 &&
                       At(x + k * dx, y + k * dy) == c)
                    ++k;
                if (k == n) return true;
            }
        return false;
    }
    int w = 0, hgt = 0;
    std::vector<COLORREF> px;
};

// A drawing document: its vector database with one current layer.
class CColourDoc : public CDocument, public IUndoOwner {
public:
    CUndo*& UndoHead() override { return m_pUndo; }
    int GetCurrentPage() const override { return 0; }
    CQZVdb* GetVdb() override { return &m_vdb; }
    void SetModifiedFlag(BOOL b) override { CDocument::SetModifiedFlag(b); }
    CUndo* m_pUndo = nullptr;
    CQZVdb m_vdb;
};

class CPlainView : public CView {
public:
    void OnDraw(CDC*) override {}
};

// The main window for the current-colour pane: a main frame whose active
// view shows a document, or none.
class ColourPane : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), frame, AFX_IDW_PANE_FIRST));
        doc.m_bAutoDelete = FALSE;   // the test owns it
        doc.m_vdb.m_nCurLayer = static_cast<short>(doc.m_vdb.FindOrAddLayer("Red", RGB(200, 0, 0), 0));
        app.m_pMainWnd = frame;
    }
    void TearDown() override {
        frame->SetActiveView(nullptr, FALSE);
        if (view->GetDocument()) doc.RemoveView(view);
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void ShowDocument() {
        doc.AddView(view);
        frame->SetActiveView(view, FALSE);
    }
    CWinApp app{"Morvalen 7"};
    CMainFrame* frame = new CMainFrame;   // deletes itself when destroyed
    CPlainView* view = new CPlainView;
    CColourDoc doc;
};

TEST_F(ColourPane, DrawsTheLayerColourWithALetterOrTheColourAloneOrNothing) {
    struct Case {
        bool document;
        int colour;          // the pane's colour; -1 follows the layer
        COLORREF fill;       // the swatch's inside; white: nothing drawn
        bool letter;
    };
    for (const Case& c : {Case{false, -1, kWhite, false}, Case{false, RGB(0, 0, 255), kWhite, false},
                          Case{true, -1, RGB(200, 0, 0), true}, Case{true, RGB(0, 0, 255), RGB(0, 0, 255), false}}) {
        if (c.document && !view->GetDocument()) ShowDocument();
        CMyRibbonStatusBarPane pane(32818, "", TRUE, nullptr);
        pane.m_nColor = c.colour;
        Pixels p(pane.RenderImage(FALSE, kWhite));
        ASSERT_EQ(p.w, 16);
        SCOPED_TRACE(testing::Message() << "document " << c.document << " colour " << c.colour);
        if (!c.document) {
            EXPECT_EQ(std::set<COLORREF>(p.px.begin(), p.px.end()), std::set<COLORREF>{kWhite});
            continue;
        }
        // The sunken frame: dark at top and left, highlight at bottom and right.
        EXPECT_NE(p.At(0, 8), kWhite);
        EXPECT_EQ(p.At(0, 8), p.At(8, 0));
        EXPECT_EQ(p.At(15, 8), GetSysColor(COLOR_BTNHIGHLIGHT));
        const int inside = 14 * 14;
        const int white = p.Inside(kWhite);
        EXPECT_EQ(p.Inside(c.fill) + white, inside);
        EXPECT_EQ(white > 0, c.letter);
        if (c.letter) {
            // The "L" stands from 5 pixels right of the left edge.
            for (int y = 1; y < 15; ++y)
                for (int x = 1; x < 5; ++x) EXPECT_NE(p.At(x, y), kWhite) << x << "," << y;
        }
    }
}

TEST(PatternButton, DiagonalCrossHatchOrSolidInItsColour) {
    struct Case {
        int pattern;
        bool solid, falling, rising, horizontal;   // falling: down to the right
    };
    const COLORREF red = RGB(255, 0, 0);
    for (const Case& c : {Case{-1, true, true, true, true}, Case{5, false, true, true, false}, Case{2, false, true, false, false},
                          Case{0, false, false, false, true}}) {
        CMyPatternRibbonButton button(33144, "Fill Pattern", -1);
        EXPECT_EQ(button.m_nPattern, -1);
        EXPECT_EQ(button.m_clrColor, RGB(0, 0, 255));
        button.m_nPattern = c.pattern;
        button.m_clrColor = red;
        Pixels p(button.RenderImage(FALSE, kWhite));
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(p.Inside(red) == 14 * 14, c.solid);
        EXPECT_EQ(p.Run(red, 1, 1, 5), c.falling);
        EXPECT_EQ(p.Run(red, 1, -1, 5), c.rising);
        EXPECT_EQ(p.Run(red, 1, 0, 8), c.horizontal);
        EXPECT_EQ(p.Inside(red) + p.Inside(kWhite), 14 * 14);
    }
}

TEST(ColourButton, SixtyNamedColoursTenInARowWithTheShadesUnderTheirTheme) {
    CMyRibbonColorButton button(33138, "Select color", -1, RGB(0, 0, 0));
    EXPECT_EQ(button.GetColumns(), 10);
    EXPECT_EQ(button.GetColorBoxSize(), CSize(17, 17));
    ASSERT_EQ(button.GetColorGroupCount(), 2);
    const auto themes = button.GetColorRows(0), shades = button.GetColorRows(1);
    ASSERT_EQ(themes.size(), 1u);
    ASSERT_EQ(shades.size(), 5u);
    std::set<std::string> names;
    for (size_t col = 0; col < 10; ++col) {
        const std::string theme(CBCGPRibbonColorButton::GetColorName(themes[0][col]));
        EXPECT_TRUE(names.insert(theme).second);
        for (size_t row = 0; row < 5; ++row) {
            ASSERT_EQ(shades[row].size(), 10u);
            const std::string shade(CBCGPRibbonColorButton::GetColorName(shades[row][col]));
            // Each shade is named after the theme colour above it.
            EXPECT_EQ(shade.rfind(theme + ", ", 0), 0u) << shade;
            EXPECT_TRUE(names.insert(shade).second) << shade;
        }
    }
    EXPECT_EQ(names.size(), 60u);
    EXPECT_EQ(shades[3][7], 0x774C61u);
    EXPECT_EQ(std::string(CBCGPRibbonColorButton::GetColorName(0x774C61)), "Purple, Darker 25%");
    EXPECT_EQ(std::string(CBCGPRibbonColorButton::GetColorName(themes[0][3])), "Dark Blue");
    EXPECT_EQ(shades[0][1], 0x7F7F7Fu);   // "Black, Lighter 50%"
    // The face: a swatch of the current colour, no image of the kit.
    button.SetColor(RGB(0, 128, 0));
    Pixels p(button.RenderImage(FALSE, kWhite));
    EXPECT_EQ(p.Inside(RGB(0, 128, 0)), 14 * 14);
}

TEST(StatusBar, ThreePixelsTallerThanTheKitsAndItsCheckBoxesWriteWhite) {
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    CBCGPRibbonStatusBar kit;
    CMyRibbonStatusBar own;
    ASSERT_TRUE(kit.Create(frame, WS_CHILD | WS_VISIBLE, 59390));
    ASSERT_TRUE(own.Create(frame, WS_CHILD | WS_VISIBLE, 59393));
    CRect a, b;
    kit.GetWindowRect(&a);
    own.GetWindowRect(&b);
    EXPECT_EQ(b.Height(), a.Height() + 3);
    EXPECT_EQ(own.CalcSize().cy, kit.CalcSize().cy + 3);
    frame->DestroyWindow();

    CMyRibbonStatusBarCheckBox box(33058, "Snap");
    auto colours = [&](COLORREF back) {
        Pixels p(box.RenderLabel(CSize(60, 20), back));
        return std::set<COLORREF>(p.px.begin(), p.px.end());
    };
    const COLORREF grey = RGB(60, 60, 60);
    EXPECT_TRUE(colours(grey).count(kWhite));
    // Inside a popup menu of the kit: the menu's text colour.
    CBCGPRibbonButton menu(1, "menu");
    box.m_pParentMenu = &menu;
    EXPECT_FALSE(colours(grey).count(kWhite));
    EXPECT_TRUE(colours(grey).count(menu.TextColor()));
}

TEST(OwnElements, SpacerComboAndTheirRunTimeClasses) {
    CSpacerRibbonButton spacer;
    EXPECT_EQ(spacer.GetRegularSize(nullptr), CSize(19, 22));
    EXPECT_FALSE(spacer.IsTabStop());
    Pixels p(spacer.RenderImage(FALSE, RGB(1, 2, 3)));
    EXPECT_EQ(std::set<COLORREF>(p.px.begin(), p.px.end()), std::set<COLORREF>{RGB(1, 2, 3)});
    CBCGPRibbonButton plain(5, "x", 0);
    EXPECT_TRUE(plain.IsTabStop());
    // The kit makes copies by class.
    for (CRuntimeClass* rtc : {RUNTIME_CLASS(CMyRibbonStatusBarPane), RUNTIME_CLASS(CMyRibbonStatusBarCheckBox),
                               RUNTIME_CLASS(CMyPatternRibbonButton), RUNTIME_CLASS(CMyRibbonColorButton),
                               RUNTIME_CLASS(CSpacerRibbonButton), RUNTIME_CLASS(CMTbCombo)}) {
        std::unique_ptr<CObject> o(rtc->CreateObject());
        ASSERT_NE(o, nullptr) << rtc->m_lpszClassName;
        EXPECT_EQ(o->GetRuntimeClass(), rtc);
    }
    CMyPatternRibbonButton made;
    EXPECT_EQ(made.m_nPattern, -1);
    EXPECT_EQ(made.m_clrColor, RGB(0, 0, 255));
    CMyRibbonStatusBarPane pane;
    EXPECT_EQ(pane.m_nColor, -1);
    CMTbCombo combo;
    combo.SetText("stored");
    EXPECT_EQ(std::string(combo.GetText()), "Hello World");
    CBCGPToolbarComboBoxButton base;
    base.SetText("stored");
    EXPECT_EQ(std::string(base.GetText()), "stored");
    EXPECT_TRUE(combo.IsSerializable());
}

}  // namespace
