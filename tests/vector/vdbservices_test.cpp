// Database editing and exchange services: joining, pasting, vectorising,
// exporting, the drawing host's layout, the pen table and unit conversion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "common/tmemfile.h"
#include "vector/vclipboard.h"
#include "vector/vdbservices.h"
#include "vector/vecexport.h"
#include "tests/vector/vectortest.h"

namespace {

// Records every call as a short text; a call named in failOn returns FALSE.
struct RecordingExport : CVecExport {
    // The log is borrowed from the test, so its entries outlive the exporter that wrote them and
    // can be checked after the export has ended.
    std::vector<std::string>* log;
    std::string failOn;
    explicit RecordingExport(std::vector<std::string>* l, std::string fail = "") : log(l), failOn(std::move(fail)) {}
    BOOL Note(const std::string& s) {
        log->push_back(s);
        return s.rfind(failOn, 0) == 0 && !failOn.empty() ? FALSE : TRUE;
    }
    BOOL Open(const CString& path, const CString&) override { return Note("Open " + path.str()); }
    BOOL WriteHeader(int l, int t, int r, int b) override {
        return Note("Header " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                    std::to_string(b));
    }
    BOOL SetLayers(CMapWordToOb* layers) override { return Note("Layers " + std::to_string(layers->GetCount())); }
    BOOL Close() override { return Note("Close"); }
    BOOL Line(int x1, int y1, int x2, int y2, COLORREF, int) override {
        return Note("Line " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                    std::to_string(y2));
    }
};

// These are read when MakeRecorder builds an exporter, and the failure text is copied into it. A
// test therefore has to set g_failOn before it calls Export.
std::vector<std::string>* g_log = nullptr;
std::string g_failOn;
// Kind 7 is the single kind with an exporter. Any other number gives null, which is how a test
// asks for an export without a filter.
CVecExport* MakeRecorder(int kind) { return kind == 7 ? new RecordingExport(g_log, g_failOn) : nullptr; }

// Records the progress, makes the recording exporter and, when asked to, the
// pen table of ten per index.
struct ServicesHost : IVectorHost {
    std::vector<int> shown;
    // Null by default, so CreatePenTable returns no table unless a test plugs in a maker.
    IPenTable* (*penTables)(IDwgHost*, const CString&, double) = nullptr;
    void SetProgress(int percent) override { shown.push_back(percent); }
    CVecExport* CreateExport(int kind) override { return MakeRecorder(kind); }
    IPenTable* CreatePenTable(IDwgHost* dwg, const CString& section, double scale) override {
        return penTables ? penTables(dwg, section, scale) : nullptr;
    }
};

class ServicesTest : public VectorFixture {
protected:
    // The base set-up comes first because it provides vdb. g_failOn is global and would otherwise
    // carry a failure from one test into the next, while log is a new member for each test and has
    // to be hooked up again.
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        g_log = &log;
        g_failOn.clear();
    }
    // Drops the global pointer before the log it points to is destroyed with the fixture.
    void TearDown() override {
        g_log = nullptr;
        VectorFixture::TearDown();
    }
    // Reads the entity back through the position AddEntity returns, so tests hold the object the
    // database's list holds. The static cast relies on that position naming the line just added.
    CEntityLine* AddLine(int x1, int y1, int x2, int y2) {
        return static_cast<CEntityLine*>(
            vdb->GetEntityAt(vdb->AddEntity(new CEntityLine(x1, y1, x2, y2, 0, 0, FALSE), nullptr)));
    }
    std::vector<std::string> log;
    ServicesHost host;
    // Declared after host on purpose: members are destroyed in reverse order, so the registration
    // object goes before the host it was given.
    ScopedVectorHost registered{&host};
};

TEST(UnitToMillimetres, CodesAndOutOfRange) {
    // Each code stands for a factor: 7 multiplies by 304.8, so 2.5 gives 762, and 6 multiplies by
    // 25.4, so 2 gives 50.8. The codes 12, -3 and 0 return the value unchanged, which covers
    // numbers above, below and at the edge of the table.
    struct Case {
        double value;
        int unit;
        double mm;
    } cases[] = {{2.5, 7, 762}, {2.5, 12, 2.5}, {2.5, -3, 2.5}, {2.5, 0, 2.5}, {1, 5, 10000000},
                 {2, 6, 50.8},  {1, 8, 914.4},  {1, 9, 1609344}, {3, 2, 300}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(UnitToMillimetres(c.value, c.unit), c.mm) << c.unit;
}

// --- exporting -------------------------------------------------------------------------

TEST_F(ServicesTest, ExportOfThreeEntitiesShowsThirdsOfProgress) {
    AddLine(0, 0, 100, 0);
    AddLine(0, 10, 100, 10);
    AddLine(0, 20, 100, 20);
    ASSERT_TRUE(vdb->Export(nullptr, "/tmp/out.x", 7));
    // The first 1 is shown before any entity is done. After that comes 100 * done / 3 cut to a
    // whole number, giving 33, 66 and 100, and the closing 0 clears the display.
    EXPECT_EQ(host.shown, (std::vector<int>{1, 33, 66, 100, 0}));
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0], "Open /tmp/out.x");
    // Only the word is compared, so the test does not depend on the bounds the database works out
    // for the header.
    EXPECT_EQ(log[1].rfind("Header ", 0), 0u);
    EXPECT_EQ(log[2], "Layers 1");
    EXPECT_EQ(log[3], "Line 0,0,100,0");
    EXPECT_EQ(log[5], "Line 0,20,100,20");
    EXPECT_EQ(log[6], "Close");
}

TEST_F(ServicesTest, ExportSkipsHiddenLayersAndWritesOneEntityAlone) {
    CEntityLine* a = AddLine(0, 0, 100, 0);
    CEntityLine* b = AddLine(0, 10, 100, 10);
    vdb->GetLayer(vdb->FindOrAddLayer("Off", 0, 0));
    // The layer changes after the line was added, so the export has to look at the entity's layer
    // when it writes and not at what held on insertion.
    b->m_nLayer = static_cast<WORD>(vdb->FindLayer("Off"));
    ASSERT_TRUE(vdb->Export(nullptr, "p", 7));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Line 0,10,100,10"), 0);
    log.clear();
    ASSERT_TRUE(vdb->Export(a, "p", 7));
    // log[1] is compared with itself, which leaves the header's numbers open while fixing its
    // place in the order. The layer map has two entries although only one entity is written, so it
    // is not cut down to the layers in use.
    EXPECT_EQ(log, (std::vector<std::string>{"Open p", log[1], "Layers 2", "Line 0,0,100,0", "Close"}));
}

TEST_F(ServicesTest, ExportFailuresEndTheExport) {
    AddLine(0, 0, 100, 0);
    AddLine(0, 10, 100, 10);
    // MakeRecorder returns null for 3, so the export must fail before it makes a single call, and
    // the log stays empty.
    EXPECT_FALSE(vdb->Export(nullptr, "p", 3));  // no filter of that kind
    EXPECT_TRUE(log.empty());

    for (const char* step : {"Open", "Header", "Layers"}) {
        log.clear();
        // Set before Export, because the recorder copies the text when it is built.
        g_failOn = step;
        EXPECT_FALSE(vdb->Export(nullptr, "p", 7)) << step;
        EXPECT_EQ(log.back().rfind(step, 0), 0u) << step;  // nothing after the failed step
    }
    log.clear();
    // Earlier runs in this test have also reported progress; clearing the list makes the last
    // value belong to the run below.
    host.shown.clear();
    g_failOn = "Line 0,0";
    EXPECT_FALSE(vdb->Export(nullptr, "p", 7));
    EXPECT_EQ(log.back(), "Line 0,0,100,0");  // the second line is not written, no Close
    EXPECT_EQ(host.shown.back(), 0);          // the progress does not stay behind
}

// A drawing host that records what the database does with it.
struct FakeDwg : IDwgHost {
    // Must be set before an export, since CreateAutoCADExporter passes it on and the recorder
    // writes through it without a check.
    std::vector<std::string>* log = nullptr;
    DwgExtents ext;
    // DocToDwg divides by this value, so a test that converts coordinates has to give it a
    // non-zero value first.
    double scale = 0;
    // The starting values -5, (-1, -1) and -1 differ from every result the tests expect, so a
    // field that was never written can be told from one that was.
    int unit = -5;
    CRect layoutRect{0, 0, 0, 0};
    CPoint offset{-1, -1};
    int fitWidth = -1;
    DwgExtents GetLayoutExtents(int) override { return ext; }
    int GetLayoutIndex(const CString&) override { return 0; }
    // Scale and unit are handed out by reference, so the database can change the host's layout
    // through them. The tests read such changes straight from the fields. The layout number is
    // ignored, as there is just one layout.
    double& LayoutScale(int) override { return scale; }
    int& LayoutUnit(int) override { return unit; }
    CRect GetLayoutRect(int) override { return layoutRect; }
    // A drawing unit is `scale` document units, no offset.
    DwgPoint DocToDwg(double x, double y) override {
        DwgPoint p;
        p.x = x / scale;
        p.y = y / scale;
        return p;
    }
    CPoint DwgToDoc(const DwgPoint& p) override {
        // Adding 0.5 before the cast rounds values from zero up to the nearest whole unit: at
        // scale 2, 59.7 becomes 119.4 and then 119.
        return CPoint(static_cast<int>(p.x * scale + 0.5), static_cast<int>(p.y * scale + 0.5));
    }
    void SetLayoutOffset(int x, int y, int) override { offset = CPoint(x, y); }
    void FitToSize(int width, int) override { fitWidth = width; }
    // Built with no failure text, so every call on this recorder succeeds whatever g_failOn holds.
    CVecExport* CreateAutoCADExporter() override { return new RecordingExport(log); }
};

TEST_F(ServicesTest, ExportToDwgWritesOnlyPageZeroWithoutOpenOrClose) {
    doc.m_nPage = 1;  // entities of page 1 are the selectable ones
    CEntityLine* a = AddLine(0, 0, 100, 0);
    a->m_nPage = 1;
    FakeDwg dwg;
    dwg.log = &log;
    ASSERT_TRUE(vdb->ExportToDwg(&dwg, nullptr));
    // Two entries, with the layers second, leave the header as the first, so no Open was called.
    // The line on page 1 is missing even though that is the document's current page.
    EXPECT_EQ(log.size(), 2u);  // header and layers only
    EXPECT_EQ(log[1], "Layers 1");

    // Both the document and the line move to page 0. The same line is now written, which shows
    // that the page alone kept it out before.
    doc.m_nPage = 0;
    a->m_nPage = 0;
    log.clear();
    ASSERT_TRUE(vdb->ExportToDwg(&dwg, nullptr));
    EXPECT_EQ(log.back(), "Line 0,0,100,0");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Close"), 0);
}

// --- the drawing host's layout ----------------------------------------------------------------

class SyncTest : public ServicesTest {
protected:
    // Gives the host values that are easy to recognise in the page afterwards: the extents' corner
    // (100, 500) for the origin, scale 7, and a layout 2010 - 10 = 2000 wide. The page unit 3 is
    // the one value that travels the other way, from page to host.
    void SetUp() override {
        ServicesTest::SetUp();
        dwg.log = &log;
        dwg.ext.min.x = 100;
        dwg.ext.max.y = 500;
        dwg.scale = 7;
        dwg.layoutRect = CRect(10, 0, 2010, 900);
        vdb->GetPageUnit(0) = 3;
    }
    FakeDwg dwg;
};

TEST_F(SyncTest, ResetOrAPageWithoutDrawingDataTakesTheLayout) {
    vdb->SyncDwgLayout(&dwg, FALSE);  // a new page's DWG unit is -1: only the unit is set
    EXPECT_EQ(dwg.unit, 3);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 0);
    // Zero marks a page that has no drawing data yet, unlike the -1 of a new page, and makes the
    // next call copy the layout into the page.
    vdb->GetPageDwgPunit(0) = 0;
    vdb->SyncDwgLayout(&dwg, FALSE);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 100);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoY(0), 500);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgPunit(0), 7);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgSize(0), 2000);
    EXPECT_EQ(dwg.unit, 3);
    // Gives the page values of its own that differ from the layout's. With TRUE they must be
    // overwritten, although the page now has drawing data and would otherwise keep them.
    vdb->GetPageOrigoX(0) = 1;
    vdb->GetPageDwgPunit(0) = 3;
    dwg.scale = 9;
    vdb->SyncDwgLayout(&dwg, TRUE);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 100);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgPunit(0), 9);
}

TEST_F(SyncTest, RecentSchemaReappliesScaleAndOffsetOnly) {
    // With 56 the page's stored values win over the host's; the test with 52 further down takes
    // the other path.
    vdb->m_nSchemaVersion = 56;
    vdb->GetPageDwgPunit(0) = 2;
    // A stale size that the call has to replace with the layout's width of 2000.
    vdb->GetPageDwgSize(0) = 55;
    vdb->GetPageOrigoX(0) = 40;
    vdb->GetPageOrigoY(0) = 60;
    vdb->SyncDwgLayout(&dwg, FALSE);
    // The page's 2 has replaced the host's 7, the opposite direction to the reset case.
    EXPECT_DOUBLE_EQ(dwg.scale, 2);
    // The extents' corner (100, 500) seen from the origin (40, 60), in
    // document units: 2 * (100 - 40), 2 * (60 - 500).
    EXPECT_EQ(dwg.offset, CPoint(120, -880));
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 40);  // origin unchanged
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgSize(0), 2000);
    EXPECT_EQ(dwg.unit, 3);
}

TEST_F(SyncTest, AutoUpdateConvertsTheOriginOnce) {
    vdb->m_nSchemaVersion = 56;
    // The flag asks for a single conversion of the origin; the call clears it when done.
    vdb->m_bAutoUpdate = 1;
    vdb->GetPageDwgPunit(0) = 2;
    vdb->GetPageDwgSize(0) = 55;
    vdb->GetPageOrigoX(0) = 40.3;
    vdb->GetPageOrigoY(0) = 600;
    vdb->SyncDwgLayout(&dwg, FALSE);
    // dx = 2 * (100 - 40.3) = 119.4, dy = 2 * (600 - 500) = 200, rounded to
    // whole document units: the origin lies that far from the corner.
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 40.5);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoY(0), 600);
    EXPECT_EQ(vdb->m_bAutoUpdate, 0);
    EXPECT_EQ(dwg.offset, CPoint(119, 200));
    // Puts the unrounded origin back. As the flag is now 0 it must stay 40.3, while the offset is
    // still worked out afresh as 2 * (100 - 40.3), rounded to 119.
    vdb->GetPageOrigoX(0) = 40.3;
    vdb->SyncDwgLayout(&dwg, FALSE);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 40.3);  // not converted again
    EXPECT_EQ(dwg.offset, CPoint(119, 200));
}

TEST_F(SyncTest, OldSchemaFitsOrScalesTheLayout) {
    vdb->m_nSchemaVersion = 52;
    vdb->GetPageDwgPunit(0) = 2;
    vdb->GetPageDwgSize(0) = 1234.6;
    vdb->SyncDwgLayout(&dwg, FALSE);
    // The page's stored width of 1234.6 is rounded to the nearest whole unit and the layout is
    // fitted to it. The stored size itself keeps its fraction and does not become the layout's
    // 2000.
    EXPECT_EQ(dwg.fitWidth, 1235);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgSize(0), 1234.6);
    EXPECT_DOUBLE_EQ(vdb->GetPageOrigoX(0), 100);

    // Back to the untouched value, so that the check below can prove FitToSize was not called this
    // time.
    dwg.fitWidth = -1;
    // A page scale of 2.5 takes precedence over fitting: it becomes the scale of both page and
    // host, and the page's size is then read from the layout, 2010 - 10 = 2000.
    vdb->GetPageScale(0) = 2.5;
    vdb->SyncDwgLayout(&dwg, FALSE);
    EXPECT_EQ(dwg.fitWidth, -1);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgPunit(0), 2.5);
    EXPECT_DOUBLE_EQ(dwg.scale, 2.5);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgSize(0), 2000);
}

// --- pen table ---------------------------------------------------------------------------------

struct TenPerIndex : IPenTable {
    // Indices above 253 are held at 253, so the widest result is 2530, the value GetMaxWidth has
    // to agree with.
    int GetWidth(int index) const override { return 10 * (index > 253 ? 253 : index); }
    int GetMaxWidth() const override { return 2530; }
};
IPenTable* MakeTenPerIndex(IDwgHost*, const CString& section, double) {
    // Answering to one section name makes the test check the name too: with any other the table
    // would be null, and the later check of m_pPenTable would fail.
    return section == "ProgramDefault" ? new TenPerIndex : nullptr;
}

// Reads the width from the pen itself and not from a layer field, so it shows what would be drawn
// with. LOGPEN keeps the width in x; its y is not used.
int PenWidth(CLayer* l) {
    LOGPEN lp{};
    l->GetPen()->GetLogPen(&lp);
    return lp.lopnWidth.x;
}

TEST_F(ServicesTest, PenTableMakesLayersBlackAndFreeingRestoresThem) {
    host.penTables = MakeTenPerIndex;
    const int blue = vdb->FindOrAddLayer("Blue", RGB(0, 0, 255), 1);  // colour index 5
    vdb->LoadPenTable(-1);
    // Layer 0 is checked along with the added one, since loading the table affects layers that
    // were there from the start too.
    for (int k : {0, blue}) {
        EXPECT_EQ(vdb->GetLayer(k)->GetColor(), 0u);
        EXPECT_EQ(PenWidth(vdb->GetLayer(k)), 0);
    }
    vdb->LoadPenTable(1);  // a second load keeps the layers' own colours
    // After the first load the layer reads as black, so its width has to come from the remembered
    // blue. 40 is the table's entry for index 4.
    EXPECT_EQ(PenWidth(vdb->GetLayer(blue)), 40);
    EXPECT_NE(vdb->m_pPenTable, nullptr);
    vdb->FreePenTable();
    EXPECT_EQ(vdb->m_pPenTable, nullptr);
    EXPECT_EQ(vdb->GetLayer(blue)->GetColor(), RGB(0, 0, 255));
    // COLORREF holds blue in its high byte, so 0xFF0000 is the same colour as RGB(0, 0, 255).
    EXPECT_EQ(vdb->GetLayer(0)->GetColor(), 0xFF0000u);
    EXPECT_EQ(PenWidth(vdb->GetLayer(blue)), 0);
    vdb->FreePenTable();  // freeing twice changes nothing
    EXPECT_EQ(vdb->GetLayer(blue)->GetColor(), RGB(0, 0, 255));
}

// --- vectorising ----------------------------------------------------------------------------------

struct FakeVectorizer : IVdbVectorizer {
    // search is the corner stage's result: 0 lets the run go on and 1 cancels it. create is handed
    // back by the second stage, and 7 is merely a value that is easy to recognise.
    int search = 0, create = 7;
    BOOL laysep = FALSE;
    std::vector<VdbLayerRule> rules;
    bool created = false;
    std::vector<VdbLayerRecord> got;
    // Kept apart from got, because a null record list and an empty one would otherwise look the
    // same.
    bool gotNull = false;
    int height = 0;
    // Leaves four bytes in the scratch file as a trace. CreateVectors looks for exactly that
    // length, so both stages must share one file, and a later run that appended to an earlier
    // one's data would show 8.
    int SearchCorners(CMemFile*, CTMemFile* scratch, CVSettings*) override {
        const int record = 42;
        scratch->Write(&record, sizeof record);
        return search;
    }
    int CreateVectors(CQZVdb*, CTMemFile* scratch, CVSettings*, const std::vector<VdbLayerRecord>* records,
                      int h, int) override {
        created = true;
        gotNull = records == nullptr;
        // Takes a copy, as the records are only known to exist during the call.
        if (records) got = *records;
        height = h;
        EXPECT_EQ(scratch->GetLength(), 4u);  // the corner search's output
        return create;
    }
    BOOL GetLayerRules(CVSettings*, std::vector<VdbLayerRule>& out) override {
        // The rules are handed over even when laysep is FALSE, so it is the return value that must
        // decide whether records are built.
        out = rules;
        return laysep;
    }
};

TEST_F(ServicesTest, VectorizeRunsTheStagesAndBuildsSortedLayerRecords) {
    FakeVectorizer v;
    // Held by pointer so that the registration can be ended in the middle of the test with
    // reset().
    auto vectorizer = std::make_unique<ScopedVdbVectorizer>(&v);
    CMemFile traced;
    EXPECT_EQ(vdb->Vectorize(&traced, nullptr, 300), 7);
    EXPECT_TRUE(v.gotNull);
    EXPECT_EQ(v.height, 300);

    const int existing = vdb->FindOrAddLayer("Thin", RGB(1, 2, 3), 1);
    v.laysep = TRUE;
    // Given out of order, with limits 900, 100 and 400; the records must come back as 100, 400 and
    // 900. "Thin" has a different colour here than the layer already in the database, which shows
    // whether that layer is altered.
    v.rules = {{"Thick", 900, 5, RGB(9, 9, 9)}, {"Thin", 100, 1, RGB(4, 4, 4)}, {"Mid", 400, 3, 0}};
    EXPECT_EQ(vdb->Vectorize(&traced, nullptr, 300), 7);
    ASSERT_EQ(v.got.size(), 3u);
    EXPECT_EQ(v.got[0].upto, 100);
    EXPECT_EQ(v.got[0].layer, existing);  // an existing layer is reused as it is
    EXPECT_EQ(vdb->GetLayer(existing)->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(v.got[1].upto, 400);
    EXPECT_EQ(v.got[1].layer, vdb->FindLayer("Mid"));
    EXPECT_EQ(v.got[2].width, 5);
    EXPECT_EQ(vdb->GetLayer(v.got[2].layer)->GetColor(), RGB(9, 9, 9));

    v.create = -2;
    EXPECT_EQ(vdb->Vectorize(&traced, nullptr, 300), -2);
    // Cleared so that the flag tells whether the cancelled run still reached the second stage.
    v.created = false;
    v.search = 1;  // cancelled
    EXPECT_EQ(vdb->Vectorize(&traced, nullptr, 300), -2);
    EXPECT_FALSE(v.created);
    vectorizer.reset();
    // The fake's create is also -2, but it is no longer registered, so this result comes from
    // Vectorize itself.
    EXPECT_EQ(vdb->Vectorize(&traced, nullptr, 300), -2);  // no vectoriser
}

// --- joining ---------------------------------------------------------------------------------------

TEST_F(ServicesTest, JoinWithNextOnlyPutsThePolylineInTheNextPlace) {
    CEntityLine* first = AddLine(0, 0, 50, 0);
    CEntityLine* s = AddLine(100, 0, 200, 0);
    // Drawn towards the shared point (200, 0), so the two lines meet end to end and one of them
    // has to be reversed when they are joined.
    CEntityLine* q = AddLine(300, 0, 200, 0);
    POSITION qPos = vdb->FindEntity(q);
    vdb->JoinEntities(nullptr, vdb->FindEntity(s), qPos);
    ASSERT_EQ(vdb->GetEntityList()->GetCount(), 2);
    EXPECT_EQ(vdb->GetEntityAt(vdb->GetEntityList()->GetHeadPosition()), first);
    // qPos was taken before the join and still names a place in the list, because the polyline
    // replaces the entity there instead of being added anew.
    auto* n = dynamic_cast<CEntityPolyline*>(vdb->GetEntityAt(qPos));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetSegmentCount(), 2);
    EXPECT_EQ(n->m_bClosed, 0);
    EXPECT_EQ(vdb->GetCurrentEntity(), n);
    POINT a, b;
    n->GetStartPoint(&a);
    n->GetEndPoint(&b);
    // The result keeps the direction of the entity it replaces: from 300 through 200 to 100, with
    // the other line turned round.
    EXPECT_EQ(CPoint(a), CPoint(300, 0));
    EXPECT_EQ(CPoint(b), CPoint(100, 0));
}

TEST_F(ServicesTest, JoinWithBothNeighboursLeavesOnePolylineAndUndoesStepByStep) {
    CEntityLine* p = AddLine(0, 0, 100, 0);
    CEntityLine* s = AddLine(100, 0, 200, 0);
    CEntityLine* q = AddLine(200, 0, 300, 0);
    POSITION qPos = vdb->FindEntity(q);
    const int before = doc.CountRecords();
    vdb->JoinEntities(vdb->FindEntity(p), vdb->FindEntity(s), qPos);
    ASSERT_EQ(vdb->GetEntityList()->GetCount(), 1);
    auto* n = dynamic_cast<CEntityPolyline*>(vdb->GetEntityAt(qPos));
    ASSERT_NE(n, nullptr);
    // Three lines meeting at 100 and 200 give three segments. The list goes from three entities to
    // one, and that one stands in the last line's place.
    EXPECT_EQ(n->GetSegmentCount(), 3);
    EXPECT_GT(doc.CountRecords(), before);  // replacements and removals recorded
    // Nothing to join with: no neighbours, or the entity named as its own neighbour.
    POSITION only = vdb->FindEntity(n);
    vdb->JoinEntities(nullptr, only, nullptr);
    vdb->JoinEntities(only, only, only);
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 1);
    EXPECT_EQ(vdb->GetEntityAt(only), n);
    EXPECT_EQ(n->GetSegmentCount(), 3);
}

// --- pasting ---------------------------------------------------------------------------------------

TEST_F(ServicesTest, PastingOneBlockTwiceGivesFreshIdentities) {
    CEntityLine* a = AddLine(0, 0, 100, 0);
    vdb->Select(vdb->FindEntity(a), TRUE);
    // As the view copies (zero identifiers), and a package that kept real ones.
    for (BYTE clipboardFlag : {1, 0}) {
        // The flag is raised only while the package is built, as it decides whether identifiers
        // are written as zero; the pastes then run with it down.
        vdb->m_bClipboard = clipboardFlag;
        std::vector<BYTE> package = vdb->GetSelection()->BuildPackage();
        vdb->m_bClipboard = 0;
        ASSERT_TRUE(vdb->PastePackage(package.data(), package.size()));
        CEntity* first = vdb->GetSelection()->GetEntity(nullptr);
        ASSERT_TRUE(vdb->PastePackage(package.data(), package.size()));
        CEntity* second = vdb->GetSelection()->GetEntity(nullptr);
        EXPECT_NE(first, second);
        EXPECT_FALSE(first->GetId() == second->GetId()) << int(clipboardFlag);
        EXPECT_FALSE(first->GetId() == a->GetId()) << int(clipboardFlag);
        // Each paste leaves its own entity selected, so the original is selected again before the
        // next package is built from it.
        vdb->Select(vdb->FindEntity(a), TRUE);
    }
    // The original plus two pastes in each of two rounds: 1 + 2 * 2 = 5.
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 5);
}

TEST_F(ServicesTest, MalformedPackagesChangeNothing) {
    CEntityLine* a = AddLine(0, 0, 100, 0);
    vdb->Select(vdb->FindEntity(a), TRUE);
    std::vector<BYTE> good = vdb->GetSelection()->BuildPackage();
    std::vector<BYTE> tooLong = good;
    // A package starts with a four-byte count, lowest byte first. Raising the low byte claims one
    // byte more than the block holds.
    tooLong[0] = static_cast<BYTE>(tooLong[0] + 1);  // count beyond the block
    std::vector<BYTE> cut(good.begin(), good.end() - 3);
    // The count drops by the same three bytes that were cut, so the length check passes and the
    // fault only shows while the archive is being read. This needs a low byte of at least 3.
    cut[0] = static_cast<BYTE>(cut[0] - 3);  // consistent count, truncated archive
    // The count of 4 matches the four bytes after it, but those bytes are not a valid archive.
    std::vector<BYTE> junk = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const auto& block : {tooLong, cut, junk}) {
        EXPECT_FALSE(vdb->PastePackage(block.data(), block.size()));
        EXPECT_EQ(vdb->GetEntityList()->GetCount(), 1);
        // An ASSERT, because the next line uses the pointer.
        ASSERT_NE(vdb->GetSelection(), nullptr);  // the selection stays
        EXPECT_EQ(vdb->GetSelection()->GetEntity(nullptr), a);
    }
    EXPECT_FALSE(vdb->PastePackage(nullptr, 0));
}

TEST_F(ServicesTest, PasteFromTheClipboardTakesTheVectorPackage) {
    CEntityLine* a = AddLine(0, 0, 100, 0);
    vdb->Select(vdb->FindEntity(a), TRUE);
    ASSERT_TRUE(vdb->GetSelection()->CopyToClipboard());
    ASSERT_TRUE(vdb->PasteFromClipboard());
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 2);
    // The selection now holds the pasted copy alone; the source line is no longer part of it.
    EXPECT_EQ(vdb->GetSelection()->GetCount(), 1);
    EXPECT_NE(vdb->GetSelection()->GetEntity(nullptr), a);
    // Replaces the clipboard's content with data under another format name, so there is no vector
    // package left to paste.
    GetVectorHost().GetClipboard().SetData("other", {1, 2, 3});
    EXPECT_FALSE(vdb->PasteFromClipboard());
    EXPECT_EQ(vdb->GetEntityList()->GetCount(), 2);
}

}  // namespace
