// The document's commands: the raster edits with their undo, the enabling
// rules, the entity conversions and corner commands, the rotation of the
// document and the save guards.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "document/foreign/foreigncad.h"
#include "document/foreignchain.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/rasterclean.h"
#include "tests/document/doctest.h"
#include "tests/document/pdf/pdfimages.h"
#include "tests/document/pdf/pdftestfile.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vectorize/trace.h"

namespace {

// Sends menu commands to a document by id and checks the entities, the pixels, the selection and
// the undo list they leave. A test builds its document with MakeRasterDoc or MakeVectorDoc, which
// also make it the active one, runs an edit through Command, and usually undoes it with command
// 57643 or UndoLast. This host stands in for the user and the settings: its members are set before
// a command and its records read after it. Undo can put copies in the place of entities, so tests
// look them up again with Entities instead of keeping old pointers.
class CCommandHost : public CTestDocumentHost {
public:
    int GetProfileInt(LPCTSTR key, int def) override {
        auto it = ints.find(key);
        return it == ints.end() ? def : it->second;
    }
    int Ask(const CString& text, UINT) override {
        asked.push_back(text.GetString());
        return answer;
    }
    void PostCommand(UINT id) override { posted.push_back(id); }
    void SetClosePreviousOnOpen(BOOL on) override { closePrevious = on; }
    BOOL AskExplode(CExplodeChoice& choice) override {
        if (!explode) return FALSE;
        choice = *explode;
        return TRUE;
    }
    BOOL EditNewEntityProperties(CNewEntityProperties& values) override {
        shownProperties = values;
        if (!properties) return FALSE;
        values = *properties;
        return TRUE;
    }
    void ShowCurrentColor(COLORREF color, BOOL byLayer) override { shownColor = {color, byLayer}; }
    void WriteProfileInt(LPCTSTR key, int value) override { written[key] = value; }
    std::optional<CExplodeChoice> explode;
    std::optional<CNewEntityProperties> properties;
    CNewEntityProperties shownProperties;
    std::pair<COLORREF, BOOL> shownColor{0, FALSE};
    std::map<std::string, int> written;
    std::map<std::string, int> ints;
    std::vector<std::string> asked;
    int answer = IDOK;
    std::vector<UINT> posted;
    BOOL closePrevious = FALSE;
};

// A view that counts the repaints the document asks for.
class CCountingView : public CView {
public:
    // CView leaves OnDraw pure virtual, so the class needs a body for it to be created at all.
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override { ++updates; }
    int updates = 0;
};

// A document that notes when it is closed instead of going.
class CClosingDoc : public CQentXPDoc {
public:
    // The framework's own version can delete the document, which would be wrong for one that is a
    // local variable of the test.
    void OnCloseDocument() override { closed = true; }
    bool closed = false;
};

// Gives each test the recording host, the foreign readers and a message box hook that notes the
// text and returns boxAnswer.
class DocCommandsTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The hook that was there before is kept, so TearDown can put it back instead of leaving
        // one that refers to a finished test.
        previousBox = AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return boxAnswer;
        });
    }
    void TearDown() override { AfxSetMessageBoxHook(previousBox); }

    // A raster document of a 1-bit raster with an ink block in its top left
    // quarter, so that every edit changes the pixels.
    static void MakeRasterDoc(CQentXPDoc& doc, int width, int height) {
        // The document gets a database with one page even though it is a raster document, since
        // some tests add markup lines to it.
        doc.m_pVdb = new CQZVdb;
        doc.m_pVdb->m_pDoc = &doc;
        doc.m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
        doc.m_pRaster = new CRaster(300, 0, width, height, 0, 0);
        doc.m_pRaster->m_pOwnerDoc = &doc;
        doc.m_nKind = 2;
        CRgn block, speck, hole;
        // For 400 x 300 the block covers x 40 to 133 and y 30 to 75, so it lies off centre and a
        // mirror in either direction moves it.
        block.CreateRectRgn(width / 10, height / 10, width / 3, height / 4);
        doc.m_pRaster->FillRegion(&block, RGB(0, 0, 0));
        // A speck for Despeckle and a hole for Fill holes.
        speck.CreateRectRgn(width - 50, height - 50, width - 48, height - 48);
        doc.m_pRaster->FillRegion(&speck, RGB(0, 0, 0));
        // For 400 x 300 this is a 2 x 2 gap at (60, 40), inside the block. On the 50 x 50 rasters
        // it falls beside the block, so those are no use for testing the filling.
        hole.CreateRectRgn(width / 10 + 20, height / 10 + 10, width / 10 + 22, height / 10 + 12);
        doc.m_pRaster->FillRegion(&hole, RGB(255, 255, 255));
        g_pActiveDoc = &doc;
    }
    // A vector document whose database holds the entities.
    static void MakeVectorDoc(CQentXPDoc& doc, std::initializer_list<CEntity*> entities) {
        doc.m_pVdb = new CQZVdb;
        doc.m_pVdb->m_pDoc = &doc;
        doc.m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
        doc.m_pRaster = new CRaster(100, 100, 300);
        doc.m_pRaster->m_pOwnerDoc = &doc;
        doc.m_nKind = 1;
        g_pActiveDoc = &doc;
        {
            // Adding an entity normally records an undo step. Suspending that gives the tests an
            // empty undo list to start from, which several of them check for.
            CUndoSuspender quiet;
            for (CEntity* e : entities) doc.m_pVdb->AddEntity(e, nullptr);
        }
    }
    // Reduces a raster to its size and a hash of its rows, so two states can be compared as short
    // strings. The size is part of the text because a crop or a turn changes the shape as well as
    // the bytes.
    static std::string Pixels(CTRaster& r) {
        std::string bytes;
        // One buffer serves for the rows; its length is read from the raster on each call, as an
        // edit may have changed the width.
        std::vector<BYTE> row(static_cast<size_t>(r.GetBytesPerLine()));
        for (int y = 0; y < r.GetSize().cy; ++y) {
            r.GetRow(y, row.data());
            bytes.append(reinterpret_cast<const char*>(row.data()), row.size());
        }
        return std::to_string(r.GetSize().cx) + "x" + std::to_string(r.GetSize().cy) + ":" +
               std::to_string(std::hash<std::string>()(bytes));
    }
    // Takes the same route as a menu click, so the document's message map is tested along with the
    // handler.
    static BOOL Command(CQentXPDoc& doc, UINT id) { return doc.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    static BOOL Enabled(CQentXPDoc& doc, UINT id) {
        CCmdUIState ui;
        ui.m_nID = id;
        // The TRUE asks for an item without a handler to be disabled, so an id that nobody handles
        // reads as not enabled.
        ui.DoUpdate(&doc, TRUE);
        return ui.m_bEnabled;
    }
    // Copies the pointers in list order. They still belong to the database and should be fetched
    // again after an undo.
    static std::vector<CEntity*> Entities(CQZVdb* vdb) {
        std::vector<CEntity*> out;
        CObList* list = vdb->GetEntityList();
        for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(static_cast<CEntity*>(list->GetNext(pos)));
        return out;
    }
    static CPoint Start(CEntity* e) {
        POINT p;
        e->GetStartPoint(&p);
        return p;
    }
    static CPoint End(CEntity* e) {
        POINT p;
        e->GetEndPoint(&p);
        return p;
    }

    CCommandHost host;
    // Follows the host it points to, so it is destroyed first; the readers and their scope below
    // are ordered in the same way.
    ScopedDocumentHost hostScope{&host};
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
    std::vector<std::string> boxes;
    int boxAnswer = IDYES;
    AFX_MSGBOX_HOOK previousBox;
};

// --- Document commands ------------------------------------------------------------------------

TEST_F(DocCommandsTest, RasterEditsTakeTheirRasterAndOneUndoGivesItBack) {
    struct Row {
        const char* name;
        UINT id;
        RECT selection;     // empty: none
        bool changes;       // the pixels change
        bool keepsSelection;
        bool dialog = false;  // answered with its OK button
    };
    const Row rows[] = {
        {"invert", 32783, {}, true, true},
        {"mirror horizontal", 32828, {}, true, true},
        {"mirror vertical", 32829, {}, true, true},
        {"crop", 32888, {20, 10, 220, 110}, true, false},
        {"crop missing the image", 32888, {1000, 1000, 1200, 1100}, false, true},
        {"despeckle", 32875, {}, true, true, true},  // through the program's tracer
        {"fill holes", 32850, {}, true, true, true},
    };
    // Must come before RegisterRasterTracer, which replaces the tracer this line reads.
    const ScopedRasterTracer restore(GetRasterTracer());  // the tracer before comes back afterwards
    RegisterRasterTracer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CQentXPDoc doc;
        MakeRasterDoc(doc, 400, 300);
        // A row without a rectangle has all zeros, so right is not greater than left and no
        // selection is made.
        if (row.selection.right > row.selection.left) {
            doc.m_pRasterSel = new CRgn;
            doc.m_pRasterSel->CreateRectRgnIndirect(&row.selection);
        }
        const std::string before = Pixels(*doc.m_pRaster);
        ASSERT_TRUE(Enabled(doc, row.id));
        if (row.dialog)
            AfxPushModalDriver([](CWnd* d) {
                // The command runs its dialog's modal loop before it returns, so this answer has
                // to be queued beforehand.
                AfxUserClick(d->GetDlgItem(IDOK));
                return false;
            });
        EXPECT_TRUE(Command(doc, row.id));
        EXPECT_EQ(Pixels(*doc.m_pRaster) != before, row.changes);
        const bool selected = row.selection.right > row.selection.left;
        EXPECT_EQ(doc.m_pRasterSel != nullptr, selected && row.keepsSelection);
        // An edit that changed nothing leaves nothing to undo.
        EXPECT_EQ(doc.m_pUndo != nullptr, row.changes);
        // Also called for the row that recorded nothing; undoing with an empty list must leave the
        // raster alone.
        doc.UndoLast(TRUE);
        EXPECT_EQ(Pixels(*doc.m_pRaster), before);
        EXPECT_EQ(doc.m_pUndo, nullptr);
    }
    CQentXPDoc cropped;
    MakeRasterDoc(cropped, 400, 300);
    cropped.m_pRasterSel = new CRgn;
    cropped.m_pRasterSel->CreateRectRgn(20, 10, 220, 110);
    Command(cropped, 32888);
    // The crop takes the size of the selection: 220 - 20 = 200 wide and 110 - 10 = 100 high.
    EXPECT_EQ(cropped.m_pRaster->GetSize(), CSize(200, 100));
}

// The smaller of the two ratios decides. For 3000 x 1000 they are 0.75 and 0.333, giving 1333 x
// 1000; for 2000 x 2000 they are 0.5 and 0.667, giving 2000 x 1500. A side below 1 returns the
// request unchanged and the raster is left as it is.
TEST_F(DocCommandsTest, SizeKeepsTheAspectRatioInsideTheRequestAndIgnoresEmptySides) {
    struct Row {
        CSize request, fitted, raster;
    };
    // The raster itself lowers a height of exactly a half or a third of the
    // old one by a row (its own rule), so the resized rasters are a row short.
    const Row rows[] = {
        {{2000, 2000}, {2000, 1500}, {2000, 1499}},
        {{3000, 1000}, {1333, 1000}, {1333, 999}},
        {{4000, 3000}, {4000, 3000}, {4000, 3000}},
        {{0, 2000}, {0, 2000}, {4000, 3000}},
        {{-20, 100}, {-20, 100}, {4000, 3000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.request.cx << " x " << row.request.cy);
        EXPECT_EQ(CQentXPDoc::FitSizeInside(CSize(4000, 3000), row.request), row.fitted);
        CQentXPDoc doc;
        MakeRasterDoc(doc, 4000, 3000);
        const std::string before = Pixels(*doc.m_pRaster);
        doc.ApplyRasterSize(row.request, 200);
        EXPECT_EQ(doc.m_pRaster->GetSize(), row.raster);
        const bool resized = row.raster != CSize(4000, 3000);
        // Three outcomes: a resized raster takes 200 dpi, an empty request leaves 300, and a
        // request of the present size still changes the dpi to 200 without touching the size.
        EXPECT_EQ(doc.m_pRaster->GetDpi(), resized ? 200 : (row.request.cx < 1 || row.request.cy < 1 ? 300 : 200));
        // Rows that kept 4000 x 3000 have no resize to take back.
        if (!resized) continue;
        doc.UndoLast(TRUE);
        EXPECT_EQ(Pixels(*doc.m_pRaster), before);
    }
}

// A bracket is a CUndoGroup before and after a run of edits. Undo that meets the closing one goes
// back through the edits up to and including the opening one, so both moves are undone by one
// command.
TEST_F(DocCommandsTest, UndoOfABracketTakesBothBracketsAndDropsTheSelectionFirst) {
    CQentXPDoc doc;
    auto* line = new CEntityLine(0, 0, 1000, 0, 0xFF, 0, FALSE);
    auto* other = new CEntityLine(0, 500, 1000, 500, 0xFF, 0, FALSE);
    MakeVectorDoc(doc, {line, other});
    new CUndoGroup;  // an older edit stays
    // Opens the bracket around the two moves; the record made just before it must survive the
    // undo.
    new CUndoGroup;
    line->MoveBy(10, 10);
    other->MoveBy(20, 20);
    new CUndoGroup;
    // The database keeps a selection and the entity keeps a flag of its own; both are set here,
    // and both must be gone after the undo.
    doc.m_pVdb->Select(doc.m_pVdb->FindEntity(other), TRUE);
    other->SetSelected(TRUE);
    ASSERT_TRUE(Enabled(doc, 57643));
    Command(doc, 57643);
    EXPECT_EQ(doc.m_pVdb->GetSelection(), nullptr);
    // Undo puts copies in the entities' places: they are looked up again.
    std::vector<CEntity*> now = Entities(doc.m_pVdb);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_FALSE(now[1]->IsSelected());
    EXPECT_EQ(Start(now[0]), CPoint(0, 0));
    EXPECT_EQ(Start(now[1]), CPoint(0, 500));
    // Only the older bracket's record is left; a lone record goes alone.
    ASSERT_NE(doc.m_pUndo, nullptr);
    EXPECT_EQ(doc.m_pUndo->m_pNext, nullptr);
    // Starts again with an empty list, so that the two moves below are plain records without
    // brackets.
    ClearUndoList(&doc);
    now[0]->MoveBy(5, 0);
    now[1]->MoveBy(5, 0);
    // Takes back the newer move alone: the second line returns to (0, 500) while the first stays
    // at (5, 0).
    Command(doc, 57643);
    now = Entities(doc.m_pVdb);
    EXPECT_EQ(Start(now[0]), CPoint(5, 0));
    EXPECT_EQ(Start(now[1]), CPoint(0, 500));
    Command(doc, 57643);
    EXPECT_EQ(Start(Entities(doc.m_pVdb)[0]), CPoint(0, 0));
    EXPECT_EQ(doc.m_pUndo, nullptr);
    // With the last record gone the command is disabled again.
    EXPECT_FALSE(Enabled(doc, 57643));
}

// --- States -------------------------------------------------------------------------------------

TEST_F(DocCommandsTest, CommandStatesFollowTheirRules) {
    struct Row {
        const char* name;
        std::function<void(CQentXPDoc&)> setup;
        UINT id;
        BOOL enabled;
    };
    auto raster8 = [](CQentXPDoc& d) {
        // The document's present raster is freed before the pointer is replaced.
        delete d.m_pRaster;
        d.m_pRaster = new CRaster(300, 2, 50, 50, 0, 0);
    };
    auto vectorWithRaster = [](CQentXPDoc& d) {
        // Only the kind changes; the raster from MakeRasterDoc stays loaded, and that is what
        // keeps the raster commands enabled.
        d.m_nKind = 1;
    };
    const Row rows[] = {
        {"raster document: invert", nullptr, 32783, TRUE},
        {"vector document with a loaded raster", vectorWithRaster, 32828, TRUE},
        {"vector document with a layout list", [&](CQentXPDoc& d) { vectorWithRaster(d); d.m_mapLayouts[0] = {}; }, 32829, FALSE},
        {"vector document with a page raster only",
         [](CQentXPDoc& d) { d.m_nKind = 1; d.m_pRaster->Create(300, 0, 50, 50, FALSE); }, 32874, FALSE},
        {"crop without a selection", nullptr, 32888, FALSE},
        {"crop with a selection", [](CQentXPDoc& d) { d.m_pRasterSel = new CRgn; d.m_pRasterSel->CreateRectRgn(0, 0, 5, 5); }, 32888, TRUE},
        {"despeckle on 1 bit", nullptr, 32875, TRUE},
        {"fill holes on 8 bits", raster8, 32850, FALSE},
        {"colour reduction on 1 bit", nullptr, 33027, FALSE},
        {"colour reduction on 8 bits", raster8, 33027, TRUE},
        {"close the DWG without one", nullptr, 32838, FALSE},
        {"DWG size on a raster document", nullptr, 32881, FALSE},
        {"DWG size on a DWG document", [](CQentXPDoc& d) { d.m_nKind = 3; }, 32881, TRUE},
        {"save DWG without a DWG", nullptr, 33102, FALSE},
        {"properties without a kind", [](CQentXPDoc& d) { d.m_nKind = 0; }, 32882, FALSE},
        {"markup properties", nullptr, 32821, TRUE},
        {"PDF settings", [](CQentXPDoc& d) { d.m_nKind = 0; }, 33103, TRUE},
        {"undo on an empty list", nullptr, 57643, FALSE},
        {"save unmodified", nullptr, ID_FILE_SAVE, FALSE},
        {"save modified", [](CQentXPDoc& d) { d.SetModifiedFlag(TRUE); }, ID_FILE_SAVE, TRUE},
        {"save with DisableFunctions 1", [this](CQentXPDoc& d) { d.SetModifiedFlag(TRUE); host.ints["DisableFunctions"] = 1; },
         ID_FILE_SAVE, FALSE},
        {"save as with DisableFunctions 1", [this](CQentXPDoc&) { host.ints["DisableFunctions"] = 1; }, ID_FILE_SAVE_AS, TRUE},
        {"save as with DisableFunctions 2", [this](CQentXPDoc&) { host.ints["DisableFunctions"] = 2; }, ID_FILE_SAVE_AS, FALSE},
        {"save raster as with DisableFunctions 2", [this](CQentXPDoc&) { host.ints["DisableFunctions"] = 2; }, 32772, FALSE},
        {"save raster as", nullptr, 32772, TRUE},
        {"save vectors of an empty database", nullptr, 32771, FALSE},
        {"save vectors", [](CQentXPDoc& d) { d.m_pVdb->AddEntity(new CEntityLine(0, 0, 9, 9, 0, 0, FALSE), nullptr); }, 32771, TRUE},
        {"send by e-mail", nullptr, 57612, TRUE},
        {"page list of one page", nullptr, 388, FALSE},
        {"page list of two pages", [](CQentXPDoc& d) { d.m_nPageCount = 2; }, 388, TRUE},
        {"insert corner", nullptr, 32896, TRUE},
        {"circle to arc", nullptr, 32906, TRUE},
        {"return and update", nullptr, 32931, TRUE},
        {"save cropped and open next", nullptr, 33193, TRUE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row may have set DisableFunctions in the host, which outlives the row and would
        // disable the next row's commands.
        host.ints.clear();
        CQentXPDoc doc;
        MakeRasterDoc(doc, 50, 50);
        // Clears the flag before the setup runs, so that a row has to ask for a modified document.
        doc.SetModifiedFlag(FALSE);
        // Rows with nullptr test the document as made; calling an empty std::function would throw.
        if (row.setup) row.setup(doc);
        EXPECT_EQ(Enabled(doc, row.id), row.enabled);
    }
}

// --- Entities -------------------------------------------------------------------------------------

TEST_F(DocCommandsTest, LineToArcPassesThroughTheLinesMiddleAndUndoGivesTheLineBack) {
    CQentXPDoc doc;
    auto* line = new CEntityLine(0, 0, 100000, 40000, 0x0000FF, 0, FALSE);
    MakeVectorDoc(doc, {line});
    // GetCurrentEntity returns a reference, so assigning to it chooses the entity; this command
    // needs no selection.
    doc.m_pVdb->GetCurrentEntity() = line;
    Command(doc, 32900);
    const std::vector<CEntity*> after = Entities(doc.m_pVdb);
    ASSERT_EQ(after.size(), 1u);
    auto* arc = dynamic_cast<CEntityArc*>(after[0]);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->m_ptStart, CPoint(0, 0));
    EXPECT_EQ(arc->m_ptEnd, CPoint(100000, 40000));
    // The middle point sits at the middle of the line. An arc cannot have
    // three points on one line, so the arc's own geometry turns it by its
    // smallest angle (0.001 rad about the start): 5 micrometres off the line
    // on this 108 mm line.
    const double length = std::hypot(100000.0, 40000.0);
    const CPoint m = arc->m_ptThrough;
    // The dot product divided by the length is the distance along the line. For the middle (50000,
    // 20000) it is 5.8e9 / 107703 = 53852, half the length.
    EXPECT_NEAR((100000.0 * m.x + 40000.0 * m.y) / length, length / 2, 1);
    // The cross product divided by the length is the distance off the line. The limit is 53852 x
    // 0.001 + 1, about 55 units.
    EXPECT_NEAR((100000.0 * m.y - 40000.0 * m.x) / length, 0, length / 2 * 0.001 + 1);
    EXPECT_EQ(arc->GetColor(), 0x0000FFu);
    EXPECT_TRUE(arc->IsSelected());
    Command(doc, 57643);
    ASSERT_EQ(Entities(doc.m_pVdb).size(), 1u);
    auto* back = dynamic_cast<CEntityLine*>(Entities(doc.m_pVdb)[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(End(back), CPoint(100000, 40000));
}

// The first part takes the polyline's place in the list and the second goes to the end. The marker
// line shows this: it stays at index 1 between them.
TEST_F(DocCommandsTest, BreakPolyAtTheMiddleVertexLeavesTwoLinesTheSecondLast) {
    CQentXPDoc doc;
    auto* marker = new CEntityLine(-500, -500, -100, -100, 0, 0, FALSE);
    auto* poly = new CEntityPolyline(0, 0, 0xFF, 0, static_cast<COLORREF>(-1), 0, 0);
    poly->AddSegment(new CEntityLine(0, 0, 1000, 0, 0xFF, 0, FALSE), 0, 0);
    poly->AddSegment(new CEntityLine(1000, 0, 1000, 1000, 0xFF, 0, FALSE), 0, 0);
    MakeVectorDoc(doc, {poly, marker});
    // The command takes the vertex from the grabbed grips, which a mouse click would have set.
    poly->m_nGrabbedGrip = 1;  // the vertex between the segments
    poly->m_nSecondGrabbed = 2;
    doc.m_pVdb->GetCurrentEntity() = poly;
    Command(doc, 32894);
    const std::vector<CEntity*> after = Entities(doc.m_pVdb);
    ASSERT_EQ(after.size(), 3u);
    auto* first = dynamic_cast<CEntityLine*>(after[0]);
    auto* second = dynamic_cast<CEntityLine*>(after[2]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(End(first), CPoint(1000, 0));
    EXPECT_EQ(Start(second), CPoint(1000, 0));
    EXPECT_EQ(End(second), CPoint(1000, 1000));
    ASSERT_NE(doc.m_pVdb->GetSelection(), nullptr);
    // Both parts are left selected, although the polyline was only the current entity before.
    EXPECT_EQ(doc.m_pVdb->GetSelection()->GetCount(), 2);
    Command(doc, 57643);
    ASSERT_EQ(Entities(doc.m_pVdb).size(), 2u);
    auto* whole = dynamic_cast<CEntityPolyline*>(Entities(doc.m_pVdb)[0]);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetSegmentCount(), 2);
}

// First a plain line becomes a polyline of two segments with a corner at the snap point. Then a
// polyline with a hole is hit on the hole, and the corner must go into the hole and not into the
// outline.
TEST_F(DocCommandsTest, InsertCornerSplitsALineAtItsSnapPointAndActsOnAGrabbedHole) {
    CQentXPDoc doc;
    auto* line = new CEntityLine(0, 0, 1000, 0, 0xFF, 0, FALSE);
    MakeVectorDoc(doc, {line});
    {
        // Without the suspender the width change would leave its own record, and the check for an
        // empty undo list after one undo would fail.
        CUndoSuspender quiet;
        line->SetLineWidth(7);
    }
    // The corner goes here, so the new segments run from 0 to 400 and from 400 to 1000.
    line->m_ptSnap = CPoint(400, 0);
    doc.m_pVdb->GetCurrentEntity() = line;
    Command(doc, 32896);
    std::vector<CEntity*> after = Entities(doc.m_pVdb);
    ASSERT_EQ(after.size(), 1u);
    auto* poly = dynamic_cast<CEntityPolyline*>(after[0]);
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->GetSegmentCount(), 2);
    EXPECT_EQ(End(poly->Segment(0)), CPoint(400, 0));
    // Both parts must inherit the width of 7, not just the first one.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(poly->Segment(i)->GetLineWidth(), 7);
    Command(doc, 57643);  // one undo: both brackets
    EXPECT_EQ(doc.m_pUndo, nullptr);
    after = Entities(doc.m_pVdb);
    ASSERT_EQ(after.size(), 1u);
    auto* back = dynamic_cast<CEntityLine*>(after[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(End(back), CPoint(1000, 0));
    EXPECT_EQ(back->GetLineWidth(), 7);

    // A closed square with a square hole; the hole's first side is hit.
    CQentXPDoc holed;
    auto square = [](int a, int b) {
        auto* p = new CEntityPolyline(1, -2, 0xFF, 0, 0xFF, 0, 0);
        p->AddSegment(new CEntityLine(a, a, b, a, 0xFF, 0, FALSE), 0, 0);
        p->AddSegment(new CEntityLine(b, a, b, b, 0xFF, 0, FALSE), 0, 0);
        p->AddSegment(new CEntityLine(b, b, a, b, 0xFF, 0, FALSE), 0, 0);
        p->AddSegment(new CEntityLine(a, b, a, a, 0xFF, 0, FALSE), 0, 0);
        // Called once the four sides are in place, since it concerns the corner where the last
        // side meets the first.
        p->UpdateClosingCorner();
        return p;
    };
    CEntityPolyline* outer = square(0, 1000);
    CEntityPolyline* hole = square(200, 800);
    ASSERT_TRUE(outer->AddHole(hole));
    MakeVectorDoc(holed, {outer});
    // Codes from -10 down name a hole, so -10 is hole 0; the hole's own hit segment then tells
    // which of its sides was hit.
    outer->m_nHitSegment = -10;
    hole->m_nHitSegment = 0;
    hole->Segment(0)->m_ptSnap = CPoint(500, 200);
    holed.m_pVdb->GetCurrentEntity() = outer;
    Command(holed, 32896);
    // The outline keeps its four sides while the hole goes from four to five.
    EXPECT_EQ(outer->GetSegmentCount(), 4);
    EXPECT_EQ(outer->Hole(0)->GetSegmentCount(), 5);
    EXPECT_EQ(End(outer->Hole(0)->Segment(0)), CPoint(500, 200));
}

// Two edits with different effects on the list: breaking a line turns one entity into two, while
// converting a segment leaves the polyline as the same object.
TEST_F(DocCommandsTest, BreakCutsALineInTwoAtItsSnapPointAndAPolylineSegmentConvertsInPlace) {
    // The grip test works in device pixels (5000 world units each here).
    CQentXPDoc doc;
    // At 5000 units per pixel this line is 200 pixels long and the break lies 60 pixels from its
    // start, well clear of both ends. A line of 1000 units would be shorter than one pixel.
    auto* line = new CEntityLine(0, 0, 1000000, 0, 0xFF, 0, FALSE);
    MakeVectorDoc(doc, {line});
    line->m_ptSnap = CPoint(300000, 0);
    // The point is set in the database as well as in the entity, as a real mouse position would be
    // known to both.
    doc.m_pVdb->m_ptSnap = CPoint(300000, 0);
    doc.m_pVdb->GetCurrentEntity() = line;
    Command(doc, 32895);
    std::vector<CEntity*> after = Entities(doc.m_pVdb);
    ASSERT_EQ(after.size(), 2u);
    ASSERT_NE(dynamic_cast<CEntityLine*>(after[0]), nullptr);
    ASSERT_NE(dynamic_cast<CEntityLine*>(after[1]), nullptr);
    EXPECT_EQ(End(after[0]), CPoint(300000, 0));
    EXPECT_EQ(Start(after[1]), CPoint(300000, 0));
    EXPECT_EQ(End(after[1]), CPoint(1000000, 0));

    // Bezier to Line on the hit segment of a polyline: the segment is
    // replaced, the polyline stays one entity; undo gives the curve back.
    CQentXPDoc other;
    auto* poly = new CEntityPolyline(0, 0, 0xFF, 0, static_cast<COLORREF>(-1), 0, 0);
    poly->AddSegment(new CEntityLine(0, 0, 1000, 0, 0xFF, 0, FALSE), 0, 0);
    poly->AddSegment(new CEntityBezier(1000, 0, CPoint(1300, 300), CPoint(1700, 300), 2000, 0, 0xFF, 0), 0, 0);
    MakeVectorDoc(other, {poly});
    // Segment 1 is the curve; the conversion is applied to the hit segment and not to the polyline
    // as a whole.
    poly->m_nHitSegment = 1;
    other.m_pVdb->GetCurrentEntity() = poly;
    Command(other, 32904);
    ASSERT_EQ(Entities(other.m_pVdb).size(), 1u);
    // The same pointer proves that the edit was made inside the polyline and no new entity was
    // added for it.
    EXPECT_EQ(Entities(other.m_pVdb)[0], poly);
    auto* straight = dynamic_cast<CEntityLine*>(poly->Segment(1));
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(Start(straight), CPoint(1000, 0));
    // The line keeps the ends of the curve and drops its two control points.
    EXPECT_EQ(End(straight), CPoint(2000, 0));
    Command(other, 57643);
    auto* back = dynamic_cast<CEntityPolyline*>(Entities(other.m_pVdb)[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<CEntityBezier*>(back->Segment(1)), nullptr);
}

// The index of a hole is -10 minus the code: -10 gives hole 0 and -11 gives hole 1. Codes above
// -10 are not holes and return nullptr, but a hole code beyond the last hole throws.
TEST_F(DocCommandsTest, SelectedHoleIsNamedByCodesFromMinusTenDown) {
    auto* outer = new CEntityPolyline(1, -2, 0xFF, 0, 0xFF, 0, 0);
    outer->AddSegment(new CEntityLine(0, 0, 100, 0, 0, 0, FALSE), 0, 0);
    outer->AddSegment(new CEntityLine(100, 0, 0, 100, 0, 0, FALSE), 0, 0);
    outer->AddSegment(new CEntityLine(0, 100, 0, 0, 0, 0, FALSE), 0, 0);
    outer->UpdateClosingCorner();
    auto* hole = new CEntityPolyline(1, -2, 0, 0, 0, 0, 0);
    hole->AddSegment(new CEntityLine(10, 10, 20, 10, 0, 0, FALSE), 0, 0);
    hole->AddSegment(new CEntityLine(20, 10, 10, 20, 0, 0, FALSE), 0, 0);
    hole->AddSegment(new CEntityLine(10, 20, 10, 10, 0, 0, FALSE), 0, 0);
    hole->UpdateClosingCorner();
    ASSERT_TRUE(outer->AddHole(hole));
    EXPECT_EQ(outer->GetSelectedHole(-9), nullptr);
    EXPECT_EQ(outer->GetSelectedHole(3), nullptr);
    EXPECT_EQ(outer->GetSelectedHole(-10), hole);
    bool thrown = false;
    try {
        outer->GetSelectedHole(-11);
    } catch (CInvalidArgException* e) {
        // The exception is thrown by pointer, as is usual in MFC, so the handler has to free it
        // through Delete.
        e->Delete();
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // This outline was never put into a database, so the test deletes it; the hole was handed over
    // by AddHole and is not deleted separately.
    delete outer;
}

// The command toggles the flag of the grabbed corner, and each toggle is an undo step and a
// repaint of its own. A line has no such corner, so there the command must leave no trace.
TEST_F(DocCommandsTest, LockingACornerTwiceRestoresItAndALineRepaintsNothing) {
    CQentXPDoc doc;
    // Removing the last view makes the framework close a document that deletes itself; this one is
    // a local variable and must not be deleted.
    doc.m_bAutoDelete = FALSE;
    auto* poly = new CEntityPolyline(0, 0, 0xFF, 0, static_cast<COLORREF>(-1), 0, 0);
    poly->AddSegment(new CEntityBezier(0, 0, CPoint(300, 200), CPoint(700, 200), 1000, 0, 0xFF, 0), 0, 0);
    poly->AddSegment(new CEntityBezier(1000, 0, CPoint(1300, 300), CPoint(1700, 300), 2000, 0, 0xFF, 0), 0, 0);
    auto* line = new CEntityLine(0, 5000, 1000, 5000, 0xFF, 0, FALSE);
    MakeVectorDoc(doc, {poly, line});
    CCountingView view;
    doc.AddView(&view);
    doc.m_pVdb->Select(doc.m_pVdb->FindEntity(poly), TRUE);
    poly->m_nGrabbedGrip = 1;
    poly->m_nSecondGrabbed = 2;
    ASSERT_EQ(poly->GetCornerFlag(1), 0);
    Command(doc, 32899);
    EXPECT_EQ(poly->GetCornerFlag(1), 1);
    Command(doc, 32899);
    EXPECT_EQ(poly->GetCornerFlag(1), 0);
    // One repaint for each of the two toggles.
    EXPECT_EQ(view.updates, 2);
    Command(doc, 57643);
    auto* undone = dynamic_cast<CEntityPolyline*>(Entities(doc.m_pVdb)[0]);
    ASSERT_NE(undone, nullptr);
    // Undo takes back the second toggle only, so the corner is locked again, as after the first.
    EXPECT_EQ(undone->GetCornerFlag(1), 1);
    // Looked up again after the undo, and needed below as the selected entity.
    line = dynamic_cast<CEntityLine*>(Entities(doc.m_pVdb)[1]);

    doc.m_pVdb->Select(doc.m_pVdb->FindEntity(line), TRUE);
    // The head of the list is remembered: the same pointer afterwards means that no record was
    // added.
    CUndo* before = doc.m_pUndo;
    view.updates = 0;
    Command(doc, 32899);
    EXPECT_EQ(view.updates, 0);
    EXPECT_EQ(doc.m_pUndo, before);
    // Detaches the view while both objects still exist, as neither owns the other.
    doc.RemoveView(&view);
}

// The first command runs with no answer in host.explode, which the host reports as a cancelled
// dialog. The second asks for 8 pieces, and one undo has to bring back the single curve.
TEST_F(DocCommandsTest, ExplodeTurnsTheSelectedCurveIntoLinesAndOneUndoGivesItBack) {
    CQentXPDoc doc;
    auto* curve = new CEntityBezier(0, 0, CPoint(300, 400), CPoint(700, 400), 1000, 0, 0xFF, 0);
    MakeVectorDoc(doc, {curve});
    doc.m_pVdb->Select(doc.m_pVdb->FindEntity(curve), TRUE);
    Command(doc, 33104);  // cancelled: nothing changes
    EXPECT_EQ(Entities(doc.m_pVdb).size(), 1u);
    EXPECT_EQ(doc.m_pUndo, nullptr);
    host.explode = CExplodeChoice{TRUE, 8};
    Command(doc, 33104);
    const std::vector<CEntity*> lines = Entities(doc.m_pVdb);
    ASSERT_EQ(lines.size(), 8u);
    for (CEntity* e : lines) EXPECT_NE(dynamic_cast<CEntityLine*>(e), nullptr);
    // The chain of lines starts and ends exactly on the ends of the curve.
    EXPECT_EQ(Start(lines.front()), CPoint(0, 0));
    EXPECT_EQ(End(lines.back()), CPoint(1000, 0));
    ASSERT_NE(doc.m_pVdb->GetSelection(), nullptr);
    // The new lines replace the curve in the selection too.
    EXPECT_EQ(doc.m_pVdb->GetSelection()->GetCount(), 8);
    Command(doc, 57643);
    ASSERT_EQ(Entities(doc.m_pVdb).size(), 1u);
    EXPECT_NE(dynamic_cast<CEntityBezier*>(Entities(doc.m_pVdb)[0]), nullptr);
    EXPECT_EQ(doc.m_pUndo, nullptr);
}

// The dialog starts from the database's current values. A cancel writes nothing, while OK stores
// the choice in the database, in the settings and in the colour read-out.
TEST_F(DocCommandsTest, PropertiesForNewEntitiesGoToTheDatabaseTheReadOutAndTheSetting) {
    CQentXPDoc doc;
    MakeVectorDoc(doc, {});
    doc.m_pVdb->m_crCurColor = RGB(1, 2, 3);
    doc.m_pVdb->m_nCurLinewidth = 4;
    Command(doc, 32821);  // cancelled
    // The host copies the values before it looks for an answer, so they can be checked even though
    // the dialog was cancelled.
    EXPECT_EQ(host.shownProperties.color, RGB(1, 2, 3));
    EXPECT_EQ(host.shownProperties.lineWidth, 4);
    EXPECT_TRUE(host.written.empty());
    // The second value, -1, stands for a colour taken from the layer.
    for (COLORREF chosen : {RGB(200, 0, 0), static_cast<COLORREF>(-1)}) {
        host.properties = CNewEntityProperties{chosen, RGB(9, 9, 9), 15, TRUE};
        Command(doc, 32821);
        EXPECT_EQ(doc.m_pVdb->m_crCurColor, chosen);
        EXPECT_EQ(doc.m_pVdb->m_nCurLinewidth, 15);
        EXPECT_EQ(doc.m_pVdb->m_nCurTransparent, 1);
        EXPECT_EQ(host.written["CurLinewidth"], 15);
        const bool byLayer = chosen == static_cast<COLORREF>(-1);
        // By layer the read-out shows the layer's colour with the mark.
        EXPECT_EQ(host.shownColor.second, byLayer);
        // By layer, the expected colour is the one the document passed in, not the RGB(9, 9, 9)
        // that came back with the answer.
        EXPECT_EQ(host.shownColor.first, byLayer ? host.shownProperties.layerColor : chosen);
    }
}

// An unmodified raster is closed without a question, so its row closes although the answer is set
// to Cancel. For a modified one, only No closes it.
TEST_F(DocCommandsTest, ClosingTheRasterAsksWhileItIsModifiedAndKeepsItUnlessTold) {
    struct Row {
        bool modified;
        int answer;
        bool closed;
    };
    const Row rows[] = {{false, IDCANCEL, true}, {true, IDCANCEL, false}, {true, IDYES, false}, {true, IDNO, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.modified << " " << row.answer);
        host.asked.clear();
        host.answer = row.answer;
        CQentXPDoc doc;
        MakeRasterDoc(doc, 400, 300);
        const std::string file = Path("scan.tif");
        doc.m_pRaster->SetPath(file.c_str());
        doc.SetPathName(file.c_str(), FALSE);
        doc.m_pRaster->SetModified(row.modified);
        Command(doc, 32837);
        EXPECT_EQ(host.asked.size(), row.modified ? 1u : 0u);
        EXPECT_EQ(!doc.m_pRaster->IsLoaded(), row.closed);
        if (!row.closed) continue;
        // The closed raster is replaced by an empty one of a fixed size, 3000 x 3000 at 300 dpi,
        // and the document no longer carries the file's name.
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(3000, 3000));
        EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
        EXPECT_NE(doc.GetPathName(), CString(file.c_str()));
    }
}

// --- Rotation ---------------------------------------------------------------------------------------

TEST_F(DocCommandsTest, RotatingWithTheVectorsBringsThemBackOntoTheDrawingAndEmptiesTheUndoList) {
    // The drawing is 40000 wide and 30000 high.
    struct Row {
        double angle;
        // A quarter turn sends (x, y) to (-y, x), and adding the height of 30000 brings it back:
        // (40000, 0) becomes (30000, 40000). Three quarters send it to (y, -x), and adding the
        // width of 40000 gives (0, 0).
        CPoint start, end;   // of the line (0, 0)-(40000, 0) afterwards
    };
    const Row rows[] = {
        {M_PI / 2, {30000, 0}, {30000, 40000}},      // right by the height
        {3 * M_PI / 2, {0, 40000}, {0, 0}},          // down by the width
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        CQentXPDoc doc;
        auto* top = new CEntityLine(0, 0, 40000, 0, 0, 0, FALSE);
        auto* left = new CEntityLine(0, 0, 0, 30000, 0, 0, FALSE);
        MakeVectorDoc(doc, {top, left});
        // Marks the stored extent as out of date, so that it is worked out from the two lines
        // before the turn.
        doc.m_pVdb->m_bExtentDirty = 1;
        // Puts a record into the list, without which the check that the turn empties it would
        // prove nothing.
        new CUndoGroup;
        doc.RotateDocument(row.angle, TRUE, TRUE);
        // An entity's turn rounds each coordinate by adding 0.5 and
        // truncating, so a point turned onto a negative coordinate may come
        // back one world unit (0.1 micrometre) off.
        for (auto [got, want] : {std::pair{Start(top), row.start}, std::pair{End(top), row.end}}) {
            EXPECT_NEAR(got.x, want.x, 1);
            EXPECT_NEAR(got.y, want.y, 1);
        }
        EXPECT_EQ(doc.m_pUndo, nullptr);
        EXPECT_NEAR(*doc.GetPageRotation(), row.angle, 1e-9);
        EXPECT_EQ(doc.PageRecord(0)->m_bLayoutSynced, 1);
        // Forces a new calculation, so the extent is that of the turned lines, with 30000 x 40000
        // in place of 40000 x 30000.
        doc.m_pVdb->m_bExtentDirty = 1;
        const CRect extent = doc.m_pVdb->GetExtent(0);
        EXPECT_NEAR(extent.left, 0, 1);
        EXPECT_NEAR(extent.top, 0, 1);
        EXPECT_NEAR(extent.right, 30000, 1);
        EXPECT_NEAR(extent.bottom, 40000, 1);
    }
}

// The user's turn is an undo step of its own: undone, the entities and the
// page turn back and the records before it stay for the next undo.
TEST_F(DocCommandsTest, TheUsersTurnIsOneUndoStepAndTheRecordsBeforeItStay) {
    for (double angle : {M_PI / 2, 3 * M_PI / 2}) {
        SCOPED_TRACE(angle);
        CQentXPDoc doc;
        auto* frameLine = new CEntityLine(0, 0, 40000, 0, 0, 0, FALSE);
        auto* left = new CEntityLine(0, 0, 0, 30000, 0, 0, FALSE);
        MakeVectorDoc(doc, {frameLine, left});
        // Added without a suspender on purpose: its record is the older step that must outlive the
        // turn.
        doc.m_pVdb->AddEntity(new CEntityLine(1000, 2000, 9000, 2000, 0, 0, FALSE), nullptr);  // recorded
        ASSERT_NE(doc.m_pUndo, nullptr);
        doc.RotateAsUndoStep(angle, TRUE);
        // Makes sure the turn moved something; otherwise the checks after the undo would pass
        // without it. The old pointer still works because the turn changes the entity in place.
        ASSERT_NE(Start(frameLine), CPoint(0, 0));
        EXPECT_NEAR(*doc.GetPageRotation(), angle, 1e-9);
        doc.UndoLast(TRUE);
        // Each turn rounds to whole world units: back within one.
        for (auto [got, want] : {std::pair{Start(frameLine), CPoint(0, 0)}, std::pair{End(frameLine), CPoint(40000, 0)}}) {
            EXPECT_NEAR(got.x, want.x, 1);
            EXPECT_NEAR(got.y, want.y, 1);
        }
        // Compared exactly, unlike the coordinates: the page must be back at zero, with no
        // remainder of the angles.
        EXPECT_EQ(*doc.GetPageRotation(), 0.0);
        ASSERT_EQ(Entities(doc.m_pVdb).size(), 3u);
        ASSERT_NE(doc.m_pUndo, nullptr) << "the line's record is kept";
        // The second undo reaches the record of the added line, so three entities become two and
        // the list is empty.
        doc.UndoLast(TRUE);
        EXPECT_EQ(Entities(doc.m_pVdb).size(), 2u);
        EXPECT_EQ(doc.m_pUndo, nullptr);
    }
}

// With FALSE as the last argument the raster goes from 200 x 100 to 100 x 200, while the line and
// the undo list stay as they were.
TEST_F(DocCommandsTest, RotatingARasterDocumentWithoutTheVectorsTurnsOnlyTheRaster) {
    CQentXPDoc doc;
    MakeRasterDoc(doc, 200, 100);
    CEntityLine* line = new CEntityLine(100, 200, 3000, 200, 0, 0, FALSE);
    {
        CUndoSuspender quiet;
        doc.m_pVdb->AddEntity(line, nullptr);
    }
    new CUndoGroup;
    doc.RotateDocument(3 * M_PI / 2, TRUE, FALSE);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(100, 200));
    EXPECT_EQ(Start(line), CPoint(100, 200));
    EXPECT_NE(doc.m_pUndo, nullptr);
    doc.RotateDocument(3 * M_PI / 2, TRUE, FALSE);  // the rotation wraps below a full turn
    // Two turns of three quarters make 3 pi, and taking off a full turn leaves pi.
    EXPECT_NEAR(*doc.GetPageRotation(), M_PI, 1e-9);
}

// The rotation has to survive in the saved file together with the markup, so the document is
// turned, saved, closed and opened again.
TEST_F(DocCommandsTest, ATurnedTiffOpensTurnedAgainWithItsMarkupInPlace) {
    const std::string tiff = Path("turned.tif");
    {
        CRaster page(100, 0, 200, 100, 0, 0);
        ASSERT_TRUE(page.SaveFile(tiff.c_str(), -1, nullptr, TRUE, ""));
    }
    CPoint marked;
    {
        // The inner block ends the first document before the file is opened a second time.
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tiff.c_str()));
        // 254000 units are one inch, or 100 pixels of this 100 dpi page, so the line spans half
        // its width.
        auto* line = new CEntityLine(0, 0, 254000, 0, 0xFF, 0, FALSE);
        doc.m_pVdb->AddEntity(line, nullptr);
        doc.RotateDocument(M_PI / 2, TRUE, TRUE);
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(100, 200));
        // Taken after the turn: the reopened markup has to match the turned position, not the one
        // it was drawn at.
        marked = Start(Entities(doc.m_pVdb)[0]);
        ASSERT_TRUE(doc.DoSave(doc.GetPathName(), TRUE));
    }
    CQentXPDoc back;
    ASSERT_TRUE(back.OnOpenDocument(tiff.c_str()));
    EXPECT_EQ(back.m_pRaster->GetSize(), CSize(100, 200));
    EXPECT_NEAR(*back.GetPageRotation(), M_PI / 2, 1e-6);  // stored with six decimals
    // Turning the raster while opening must not count as an edit, or closing an untouched file
    // would ask to save it.
    EXPECT_FALSE(back.m_pRaster->IsModified());
    ASSERT_EQ(Entities(back.m_pVdb).size(), 1u);
    EXPECT_EQ(Start(Entities(back.m_pVdb)[0]), marked);
}

// The document keeps its rotation in radians and the PDF in whole degrees from 0 to below 360, so
// minus ninety degrees reads as 270. The test turns the page by three quarters and then by the
// last quarter.
TEST_F(DocCommandsTest, APdfTurnedByThreeQuartersTurnsItsPageMinusNinetyDegrees) {
    PdfTestFile f;
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    const std::unique_ptr<ImgPage> picture = pdftest::Picture(400, 200);
    // The page is 96 x 48 points, which at 300 dpi is 96 / 72 x 300 = 400 by 200 pixels, the size
    // of the picture.
    f.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 96 48] /Resources <</XObject <</Im0 4 0 R>> >>>>");
    f.Stream(4, "/Type /XObject /Subtype /Image /Width 400 /Height 200 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
             PdfTestFile::Deflate(pdftest::Rows(*picture, true)));
    f.ClassicSection("/Root 1 0 R");
    const std::string path = f.Write(Path("one.pdf"));
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.m_strReadError.GetString();
    auto* pdf = dynamic_cast<CTPdf*>(doc.m_pPdf);
    ASSERT_NE(pdf, nullptr);
    ASSERT_EQ(doc.m_pRaster->GetSize(), CSize(400, 200));
    doc.RotateDocument(3 * M_PI / 2, TRUE, TRUE);
    EXPECT_EQ(pdf->GetRotation(), 270);
    EXPECT_NEAR(*doc.GetPageRotation(), 3 * M_PI / 2, 1e-9);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(200, 400));
    doc.RotateDocument(M_PI / 2, TRUE, TRUE);
    // 270 + 90 = 360, which both counters must wrap to 0.
    EXPECT_EQ(pdf->GetRotation(), 0);
    EXPECT_NEAR(*doc.GetPageRotation(), 0, 1e-9);
}

// --- Save guards -------------------------------------------------------------------------------------

TEST_F(DocCommandsTest, DisabledSavingClosesWithoutAskingOrStartsThePdfSave) {
    for (int devPanels : {0, 1}) {
        SCOPED_TRACE(devPanels);
        host.ints = {{"DisableFunctions", 1}, {"DevPanels", devPanels}};
        host.posted.clear();
        boxes.clear();
        CQentXPDoc doc;
        MakeRasterDoc(doc, 50, 50);
        const std::string path = Path("disabled.qzj");
        doc.SetPathName(path.c_str(), FALSE);
        // An unmodified document would have no reason to ask, so the flag is needed for the test
        // to mean anything.
        doc.SetModifiedFlag(TRUE);
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(host.posted, devPanels ? std::vector<UINT>{33079} : std::vector<UINT>{});
    }
}

// Markup on an opened TIFF is saved in a file beside it. The bytes of the TIFF are read before and
// after to show that the save left it alone.
TEST_F(DocCommandsTest, ASideCarOfATiffIsOfferedAsTheTiffsQzjAndTheTiffStays) {
    const std::string tiff = Path("plan.tif");
    {
        CRaster page(100, 0, 200, 100, 0, 0);
        ASSERT_TRUE(page.SaveFile(tiff.c_str(), -1, nullptr, TRUE, ""));
    }
    const std::string original = ReadAll(tiff);
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tiff.c_str()));
    ASSERT_TRUE(doc.m_bSideCar);
    doc.m_pVdb->AddEntity(new CEntityLine(0, 0, 9000, 9000, 0xFF, 0, FALSE), nullptr);
    doc.SetModifiedFlag(TRUE);
    boxAnswer = IDYES;
    EXPECT_TRUE(doc.SaveModified());
    ASSERT_EQ(boxes.size(), 1u);
    // The side-car takes the template's extension, which the side-car
    // reader looks for in upper case.
    EXPECT_NE(boxes[0].find("plan.tif.QZJ"), std::string::npos) << boxes[0];
    EXPECT_TRUE(std::filesystem::is_regular_file(tiff + ".QZJ"));
    // Compared inside EXPECT_TRUE so that a failure does not print both files.
    EXPECT_TRUE(ReadAll(tiff) == original);
    // The document still belongs to the TIFF; saving the side-car does not rename it.
    EXPECT_EQ(doc.GetPathName(), CString(tiff.c_str()));
}

// The command asks first, then saves, then closes, and a stop at any step leaves the later ones
// undone. The third row gets past the question but names a folder that does not exist, so the save
// fails.
TEST_F(DocCommandsTest, ReturnAndUpdateClosesOnlyWhenTheSaveSucceeded) {
    struct Row {
        const char* name;
        std::string path;
        int answer;
        bool saved, closed;
    };
    const Row rows[] = {
        {"saved", Path("work.qzj"), IDOK, true, true},
        {"cancelled", Path("cancelled.qzj"), IDCANCEL, false, false},
        {"save fails", Path("no-such-folder/work.qzj"), IDOK, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.asked.clear();
        host.answer = row.answer;
        CClosingDoc doc;
        MakeRasterDoc(doc, 50, 50);
        doc.m_pVdb->AddEntity(new CEntityLine(0, 0, 9000, 9000, 0xFF, 0, FALSE), nullptr);
        doc.SetPathName(row.path.c_str(), FALSE);
        doc.SetModifiedFlag(TRUE);
        Command(doc, 32931);
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_EQ(host.asked[0],
                  "OBS!\nEndast f\xC3\xB6r\xC3\xA4ndringar i rastret kommer att sparas.\nNyritade vektorer m\xC3\xA5ste "
                  "f\xC3\xB6rst rastreras f\xC3\xB6r att sparas.");
        EXPECT_EQ(std::filesystem::exists(row.path), row.saved);
        EXPECT_EQ(doc.closed, row.closed);
        // The flag is cleared by a successful save only; after a cancel or a failure the edits
        // still count as unsaved.
        EXPECT_EQ(doc.IsModified(), !row.saved);
    }
}

// The command crops, writes the file, remembers the crop as fractions and asks for the next file.
// When the write fails, the file keeps its bytes and neither the fractions nor the posted command
// may appear.
TEST_F(DocCommandsTest, SavingTheCroppedRasterReplacesTheFileOnlyWhenItsSaveSucceeds) {
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "fails" : "succeeds");
        boxes.clear();
        host.posted.clear();
        host.closePrevious = FALSE;
        const std::string tiff = Path(fails ? "bad.tif" : "good.tif");
        CQentXPDoc doc;
        MakeRasterDoc(doc, 400, 200);
        // Writes the full raster first, so there is a file to replace and its original bytes can
        // be compared.
        ASSERT_TRUE(doc.m_pRaster->SaveFile(tiff.c_str(), -1, nullptr, TRUE, ""));
        const std::string original = ReadAll(tiff);
        doc.m_pRaster->SetPath(tiff.c_str());
        doc.m_pRaster->SetSourceFormat(fails ? 76 : 29);  // Photoshop cannot be written here
        doc.m_pRasterSel = new CRgn;
        doc.m_pRasterSel->CreateRectRgn(100, 50, 300, 150);
        // The crop fractions are global, so they are zeroed for each pass and once more at the end
        // for the tests that follow.
        for (double& f : g_adAutoCrop) f = 0;
        Command(doc, 33193);
        if (fails) {
            EXPECT_EQ(host.messages, std::vector<std::string>{"Error during 'SaveRasterAs'."});
            EXPECT_TRUE(ReadAll(tiff) == original);
            EXPECT_TRUE(host.posted.empty());
            EXPECT_EQ(g_adAutoCrop[1], 0);
            // The expected error is removed here, because the second pass requires an empty list
            // of messages.
            host.messages.clear();
            continue;
        }
        EXPECT_TRUE(host.messages.empty());
        CRaster back(tiff.c_str(), nullptr, 0, 0, FALSE);
        EXPECT_EQ(back.GetSize(), CSize(200, 100));
        EXPECT_EQ(host.posted, std::vector<UINT>{32869});
        EXPECT_TRUE(host.closePrevious);
        // The selection as parts of the 400 x 200 raster: 100 / 400 and 300 / 400 across, then 50
        // / 200 and 150 / 200 down.
        EXPECT_DOUBLE_EQ(g_adAutoCrop[0], 0.25);
        EXPECT_DOUBLE_EQ(g_adAutoCrop[1], 0.75);
        EXPECT_DOUBLE_EQ(g_adAutoCrop[2], 0.25);
        EXPECT_DOUBLE_EQ(g_adAutoCrop[3], 0.75);
    }
    for (double& f : g_adAutoCrop) f = 0;
}

}  // namespace
