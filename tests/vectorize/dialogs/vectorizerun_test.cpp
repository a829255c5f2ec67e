// The vectorise road over a document: one pass and colour passes, the status,
// undo, Escape, a failing pass and the selected area.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "raster/rasterclean.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vdbservices.h"
#include "vector/vglobals.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vectorizerun.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"
#include "winapi.h"

namespace {

// Keeps ids and texts in two separate lists, so a test can ask for the last id or the last text
// but not which of the two kinds came first.
struct StatusHost : IVectorizeHost {
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT id) override { ids.push_back(id); }
    void SetStatusText(const CString& text) override { texts.push_back(text.GetString()); }
    std::vector<UINT> ids;
    std::vector<std::string> texts;
};

// The set high bit is how Win32 key state calls report a key held down, so Escape reads as pressed
// at every poll and any other key as up.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }

// The outline tracer, failing from the n-th trace on.
class FailingTracer : public CRasterTracer {
public:
    // The real tracer is borrowed, not owned, and must outlive this object. failFrom counts from
    // 1.
    FailingTracer(CRasterTracer* real, int failFrom) : m_real(real), m_failFrom(failFrom) {}
    CMemFile* NewTraceFile() override { return m_real->NewTraceFile(); }
    int PrepareSettings(CVSettings* s, int dpi) override { return m_real->PrepareSettings(s, dpi); }
    int TraceOutlines(CMemFile* f, CVSettings* s, int l, int t, int r, int b, TRACEROWCONTEXT* rows, int h, int x,
                      int y, UINT id) override {
        // The count goes up before the comparison: with failFrom 2 the first call passes through
        // (1 >= 2 is false) and the second returns -7, as does each later one. Line traces are not
        // counted, and the count is not reset.
        if (++m_calls >= m_failFrom) return -7;
        return m_real->TraceOutlines(f, s, l, t, r, b, rows, h, x, y, id);
    }
    int TraceLines(CMemFile* f, CVSettings* s, int l, int t, int r, int b, TRACEROWCONTEXT* rows, int h, int x,
                   int y) override {
        return m_real->TraceLines(f, s, l, t, r, b, rows, h, x, y);
    }

private:
    CRasterTracer* m_real;
    int m_failFrom;
    int m_calls = 0;
};

// The vector creation answering with fixed results, one per pass.
class ScriptedVectorizer : public IVdbVectorizer {
public:
    explicit ScriptedVectorizer(std::vector<int> results) : m_results(std::move(results)) {}
    int SearchCorners(CMemFile*, CTMemFile*, CVSettings*) override { return 0; }
    // Puts nothing into the database and only hands out the next scripted number, then 0 once the
    // list is used up. The position is not reset, so each run needs a fresh object.
    int CreateVectors(CQZVdb*, CTMemFile*, CVSettings*, const std::vector<VdbLayerRecord>*, int, int) override {
        return m_next < m_results.size() ? m_results[m_next++] : 0;
    }
    BOOL GetLayerRules(CVSettings*, std::vector<VdbLayerRule>&) override { return FALSE; }

private:
    std::vector<int> m_results;
    size_t m_next = 0;
};

class VectorizeRunTest : public VDialogsTest {
protected:
    // The base fixture goes first, because it sets up the private profile and the application
    // object. The settings below are the "outline set" of the one-pass test.
    void SetUp() override {
        VDialogsTest::SetUp();
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        RegisterCurveKinds();
        doc = std::make_unique<CQentXPDoc>();
        // The unique_ptr owns the document, so the document must not delete itself as well.
        doc->m_bAutoDelete = FALSE;
        doc->m_pVdb = new CQZVdb;
        doc->m_pVdb->m_pDoc = doc.get();
        g_pActiveDoc = doc.get();
        set.details = 10;
        set.nois = 5;
        set.lines = 20;
        set.lwidth = 0;
        set.polarcbez = 0;
        set.maxradie = 100;
    }
    // The global pointer is cleared before the document it points to is freed, and the document
    // goes while the application object of the base fixture still exists.
    void TearDown() override {
        g_pActiveDoc = nullptr;
        doc.reset();
        VDialogsTest::TearDown();
    }
    // A 1-bit drawing: frames and bars.
    void Drawing() {
        doc->m_pRaster = new CRaster(300, 0, 400, 300, 0, 0);
        Ink(40, 40, 120, 8);
        Ink(40, 40, 8, 100);
        // The 150 pixel black square and the 90 pixel white one, set in by 30 on each side, leave
        // a frame with walls 30 pixels thick.
        Ink(200, 60, 150, 150);
        Ink(230, 90, 90, 90, RGB(255, 255, 255));
    }
    // The region's right and bottom edges are exclusive, so exactly w by h pixels are filled: x =
    // 8 with w = 5 covers columns 8 to 12.
    void Ink(int x, int y, int w, int h, COLORREF c = RGB(0, 0, 0)) {
        CRgn r;
        r.CreateRectRgn(x, y, x + w, y + h);
        doc->m_pRaster->FillRegion(&r, c);
    }
    int Entities() const { return doc->m_pVdb->GetEntityList()->GetCount(); }
    std::vector<CEntity*> List() const {
        std::vector<CEntity*> out;
        CObList* list = doc->m_pVdb->GetEntityList();
        for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(static_cast<CEntity*>(list->GetNext(pos)));
        return out;
    }
    // The run's verdicts among the status texts.
    std::vector<std::string> Created() const {
        std::vector<std::string> out;
        // rfind with start position 0 can match only at the beginning of the text, which makes
        // this a test for the prefix.
        for (const std::string& t : status.texts)
            if (t.rfind("The tracing created", 0) == 0) out.push_back(t);
        return out;
    }
    // The settings are passed by address, so whatever the run changes in them shows in set
    // afterwards; the colour tests check laysep for that reason.
    int Run(CMapStringToPtr* colors = nullptr, CRgn* region = nullptr) {
        return RunVectorize({doc->m_pRaster, doc->m_pVdb, &set, region, colors});
    }
    std::unique_ptr<CQentXPDoc> doc;
    CVSettings set;
    StatusHost status;
};

TEST_F(VectorizeRunTest, OnePassCountsTheNewEntitiesAndOneUndoRemovesThem) {
    CVSettings program;
    program.InitDefaults();  // "<Morvalen>"
    struct Case {
        const char* what;
        CVSettings settings;
    };
    const Case cases[] = {{"outline set", set}, {"the program's set", program}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVectorizeHost host(&status);
        // The host was registered by address, and this assignment clears the same object in place,
        // so the registration stays valid.
        status = StatusHost{};
        set = c.settings;
        Drawing();
        const int before = Entities();
        const int n = Run();
        ASSERT_GT(n, 0);
        EXPECT_EQ(Entities() - before, n);
        EXPECT_EQ(Created(), (std::vector<std::string>{"The tracing created " + std::to_string(n) + " new entities"}));
        // This is the id that a cancelled or failed run leaves as its last one, so a successful
        // run must not show it at all.
        EXPECT_TRUE(std::find(status.ids.begin(), status.ids.end(), 17844u) == status.ids.end());
        UndoLast(doc.get(), FALSE);
        EXPECT_EQ(Entities(), before);
        // Drawing overwrites the pointer without freeing the old raster, so each round frees its
        // own and leaves no dangling pointer in the document.
        delete doc->m_pRaster;
        doc->m_pRaster = nullptr;
    }
}

TEST_F(VectorizeRunTest, EscapeDuringAPassIsACancelledRun) {
    ScopedVectorizeHost host(&status);
    Drawing();
    ScopedKeyStateSource escape(&EscapeDown);
    EXPECT_EQ(Run(), -1);
    ASSERT_FALSE(status.ids.empty());
    EXPECT_EQ(status.ids.back(), 17844u);
    EXPECT_TRUE(Created().empty());
}

class ColourRunTest : public VectorizeRunTest {
protected:
    // An 8-bit drawing: index 0 white, 1 red, 2 blue.
    void ColourDrawing() {
        doc->m_pRaster = new CRaster(300, 2, 400, 300, 0, 0);
        // RGBQUAD stores blue, green, red, so {0, 0, 255, 0} is red and {255, 0, 0, 0} is blue.
        std::vector<RGBQUAD> pal(256, RGBQUAD{255, 255, 255, 0});
        pal[1] = {0, 0, 255, 0};
        pal[2] = {255, 0, 0, 0};
        doc->m_pRaster->GetPage()->SetPalette(pal.data(), 256);
        for (int y = 0; y < 300; ++y) std::fill_n(doc->m_pRaster->GetPage()->RowPtr(y), 400, 0);
        Index(40, 40, 120, 10, 1);
        Index(40, 100, 10, 120, 1);
        Index(220, 60, 100, 100, 2);
    }
    // Writes palette indices straight into the rows with no bounds check; the rectangle must lie
    // inside the 400 by 300 raster.
    void Index(int x, int y, int w, int h, int index) {
        for (int r = y; r < y + h; ++r) std::fill_n(doc->m_pRaster->GetPage()->RowPtr(r) + x, w, BYTE(index));
    }
    // The map's value is the palette index itself carried in a pointer, not an address to follow.
    // The key becomes the name of the layer that receives the colour.
    void Choose() {
        colors.SetAt("Color nr:1", reinterpret_cast<void*>(intptr_t(1)));
        colors.SetAt("Color nr:2", reinterpret_cast<void*>(intptr_t(2)));
    }
    std::vector<RGBQUAD> Palette() const {
        std::vector<RGBQUAD> p(256);
        p.resize(size_t(doc->m_pRaster->GetPaletteEntries(p.data())));
        return p;
    }
    // The sizes are compared first, so memcmp cannot read past the shorter palette.
    static bool Same(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
    }
    // The layers of the red and the blue passes, in their colours, and every
    // entity on the layer of the ink it came from: red lies left of x = 160,
    // blue right of x = 220.
    void ExpectEachColourOnItsLayer(const char* redName, const char* blueName) {
        const int red = doc->m_pVdb->FindLayer(redName), blue = doc->m_pVdb->FindLayer(blueName);
        ASSERT_GE(red, 0);
        ASSERT_GE(blue, 0);
        EXPECT_EQ(doc->m_pVdb->GetLayer(red)->GetColor(), RGB(255, 0, 0));
        EXPECT_EQ(doc->m_pVdb->GetLayer(blue)->GetColor(), RGB(0, 0, 255));
        // Database units per pixel at 300 dpi, with 254000 units to the inch, about 846.67. Red
        // ink ends at pixel 160 (135467 units) and must stay below 170 (143933); blue starts at
        // 220 (186267) and must stay above 210 (177800). The ten pixels are slack for the tracing.
        const double s = 254000.0 / 300;
        int onRed = 0, onBlue = 0;
        for (CEntity* e : List()) {
            RECT b;
            e->GetBoundRect(&b, 0);
            if (e->GetLayer() == red) {
                ++onRed;
                EXPECT_LT(b.right, 170 * s);
            } else {
                ASSERT_EQ(e->GetLayer(), blue);
                ++onBlue;
                EXPECT_GT(b.left, 210 * s);
            }
        }
        // Without these two counts the loop would also pass if a layer had received nothing.
        EXPECT_GT(onRed, 0);
        EXPECT_GT(onBlue, 0);
    }
    CMapStringToPtr colors;
};

TEST_F(ColourRunTest, EachColourGoesOntoItsLayerInItsColourAndTheStateComesBack) {
    ScopedVectorizeHost host(&status);
    ColourDrawing();
    Choose();
    set.laysep = 1;
    doc->m_pVdb->m_nCurLayer = 0;
    const std::vector<RGBQUAD> palette = Palette();
    const int n = Run(&colors);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Entities(), n);
    // A successful run hands the map back empty, so another run has to fill it again.
    EXPECT_TRUE(colors.IsEmpty());
    ExpectEachColourOnItsLayer("Color nr:1", "Color nr:2");
    EXPECT_TRUE(Same(Palette(), palette));
    EXPECT_EQ(set.laysep, 1);
    EXPECT_EQ(doc->m_pVdb->m_nCurLayer, 0);
}

// The colours the start dialog hands over, driven as the user would: blue,
// the most used, is "Color nr:1", red "Color nr:2", each traced onto its layer.
TEST_F(ColourRunTest, TheStartDialogsColoursGoOntoTheirLayers) {
    ScopedVectorizeHost host(&status);
    ColourDrawing();
    set.laysep = 1;
    CDStartvec dlg({doc->m_pRaster, &set, nullptr});
    // The step is queued before DoModal, which does not return until the dialog has ended.
    DriveModal({[&](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(dlg.m_colors.GetCount(), 2);
    const int n = Run(&dlg.m_colors);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Entities(), n);
    EXPECT_EQ(Created(), (std::vector<std::string>{"The tracing created " + std::to_string(n) + " new entities"}));
    // The names are swapped against Choose because the dialog numbers by use: blue covers 100 *
    // 100 = 10000 pixels, red 120 * 10 + 10 * 120 = 2400.
    ExpectEachColourOnItsLayer("Color nr:2", "Color nr:1");
}

TEST_F(ColourRunTest, AFailingPassIsAFailureAndTheStateStillComesBack) {
    ScopedVectorizeHost host(&status);
    ColourDrawing();
    Choose();
    set.laysep = 1;
    const std::vector<RGBQUAD> palette = Palette();
    // The real tracer is fetched before the replacement is registered, so the wrapper does not
    // call itself. The scope is declared after the wrapper and therefore ends first, while the
    // wrapper still exists.
    FailingTracer failing(GetRasterTracer(), 2);
    ScopedRasterTracer scope(&failing);
    EXPECT_EQ(Run(&colors), -1);
    ASSERT_FALSE(status.ids.empty());
    EXPECT_EQ(status.ids.back(), 17844u);
    EXPECT_TRUE(Created().empty());
    EXPECT_TRUE(Same(Palette(), palette));
    EXPECT_EQ(set.laysep, 1);
    EXPECT_EQ(doc->m_pVdb->m_nCurLayer, 0);
    // The first pass's entities stay, in their own undo step.
    const int first = Entities();
    EXPECT_GT(first, 0);
    UndoLast(doc.get(), FALSE);
    EXPECT_EQ(Entities(), 0);
}

TEST_F(VectorizeRunTest, OnlySelectedAreaTracesTheRegionAlone) {
    ScopedVectorizeHost host(&status);
    doc->m_pRaster = new CRaster(300, 0, 200, 120, 0, 0);
    Ink(8, 20, 5, 60);    // x = 8..12: in the region's first byte, left of it
    Ink(30, 20, 40, 40);  // inside
    Ink(150, 20, 30, 30);  // right of the region
    CRgn region;
    // Covers columns 13 to 99. Column 13 lies inside the byte of columns 8 to 15, so a cut made at
    // whole bytes would let the strip at 8 to 12 through.
    region.CreateRectRgn(13, 10, 100, 110);
    const int n = Run(nullptr, &region);
    ASSERT_GT(n, 0);
    const double s = 254000.0 / 300;
    for (CEntity* e : List()) {
        RECT b;
        e->GetBoundRect(&b, 0);
        // One database unit of slack for rounding: the limit is 13 * 846.67 - 1, about 11005.7.
        EXPECT_GE(b.left, 13 * s - 1) << "an entity left of the region";
        EXPECT_LE(b.right, 100 * s + 1) << "an entity right of the region";
    }
    // The document's raster keeps its pixels.
    EXPECT_EQ(doc->m_pRaster->GetPixelColor(10, 30), RGB(0, 0, 0));
}

}  // namespace

namespace {

// Only the creation step is scripted; the tracing before it is real. A negative result must not be
// added into the total: 3 and -1 would give 2, and 3 and -2 would give 1, both looking like
// success.
TEST_F(ColourRunTest, ANegativeResultOfAnyPassIsAFailureWithNoCount) {
    struct Case {
        const char* what;
        std::vector<int> results;
        int expected;
    };
    const Case cases[] = {
        {"both passes create", {3, 4}, 7},
        {"the second pass fails (-1)", {3, -1}, -1},
        {"the first pass fails (-1)", {-1, 4}, -1},
        {"the second pass is cancelled (-2)", {3, -2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        status = StatusHost{};
        ScopedVectorizeHost host(&status);
        ScriptedVectorizer scripted(c.results);
        ScopedVdbVectorizer scope(&scripted);
        ColourDrawing();
        Choose();
        set.laysep = 1;
        const std::vector<RGBQUAD> palette = Palette();
        EXPECT_EQ(Run(&colors), c.expected);
        if (c.expected < 0) {
            ASSERT_FALSE(status.ids.empty());
            EXPECT_EQ(status.ids.back(), 17844u);
            EXPECT_TRUE(Created().empty());
        } else {
            EXPECT_EQ(Created(), (std::vector<std::string>{"The tracing created 7 new entities"}));
        }
        EXPECT_TRUE(Same(Palette(), palette));
        EXPECT_EQ(set.laysep, 1);
        delete doc->m_pRaster;
        doc->m_pRaster = nullptr;
    }
}

}  // namespace
