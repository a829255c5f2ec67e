// The deferred saves: one per definition, attached as its reactor, found and
// deleted by id, all deleted without one; gone when the definition discards
// its edited image; flushed by the editor reactor when a save completes or a
// database is about to go, unless it is told not to.
#include "tests/acadplugin/plugintest.h"

#include "acadplugin/arxapp.h"
#include "acadplugin/reactors.h"
#include "platform/acadhost/acraster.h"
#include "platform/acadhost/aced.h"
#include "platform/imaging/imgkit.h"

namespace {

// The ASSERT checks leave only this helper, which has to return void for them to compile. SetUp
// goes on after a failure here, and gtest then skips the test body.
void WriteTiff(const std::string& path) {
    auto page = std::make_unique<ImgPage>();
    ASSERT_EQ(page->Create(8, 4, 1), IMG_SUCCESS);
    RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    page->SetPalette(pal, 2);
    page->SetResolution(100, 100);
    ImgPageList list;
    // The list takes the page over by move, so size, palette and resolution have to be set before
    // this line.
    list.Insert(std::move(page));
    ASSERT_EQ(ImgSaveFile(path.c_str(), list, 29, 0, 0), IMG_SUCCESS) << ImgGetLastError();
}

// Gives each test a document locked for writing, two loaded image definitions stored as D0 and D1,
// and a fresh CArxApp whose m_pSaveHead starts the list of deferred saves. SetUp closes the
// definitions, so the helpers reopen them by id and close them again before returning; only Open
// leaves that to its caller.
struct DeferredSaves : ::testing::Test {
    CAcadSession s;
    AcApDocument* doc = nullptr;
    AcDbObjectId ids[2];
    CArxApp* app = nullptr;
    void SetUp() override {
        PluginScratch();
        doc = s.OpenDocument("");
        // Held until TearDown; this is the one write lock the last test counts.
        acDocManager->lockDocument(doc);
        AcDbDatabase* db = doc->database();
        AcDbObjectId dictId;
        ASSERT_EQ(AcDbRasterImageDef::createImageDictionary(db, dictId), Acad::eOk);
        AcDbDictionary* dict = nullptr;
        ASSERT_EQ(acdbOpenObject(dict, dictId, AcDb::kForWrite), Acad::eOk);
        for (int i = 0; i < 2; ++i) {
            const std::string file = PluginScratch() + "/def" + std::to_string(i) + ".tif";
            WriteTiff(file);
            auto* def = new AcDbRasterImageDef;
            def->setSourceFileName(file.c_str());
            // From here the database owns the definition, so it is closed and not deleted. ids[i]
            // receives the id by which the helpers find it again.
            ASSERT_EQ(dict->setAt(("D" + std::to_string(i)).c_str(), def, ids[i]), Acad::eOk);
            ASSERT_EQ(def->load(), Acad::eOk);
            def->close();
        }
        dict->close();
        // Two pointers to one object: the tests read the list through app, and TearDown deletes it
        // and clears the global so that it does not dangle.
        app = g_pArxApp = new CArxApp;
    }
    // gtest runs this even when SetUp stopped early, so app and doc may still be null; deleting a
    // null app does nothing.
    void TearDown() override {
        delete app;
        g_pArxApp = nullptr;
        if (doc) acDocManager->unlockDocument(doc);
    }
    AcDbRasterImageDef* Open(int i) {
        AcDbRasterImageDef* def = nullptr;
        EXPECT_EQ(acdbOpenObject(def, ids[i], AcDb::kForWrite), Acad::eOk);
        return def;
    }
    // Passes on what CSaveRaster::Queue returns: the new entry, or null when the definition
    // already has one. The entry stays attached after the definition is closed.
    CSaveRaster* Queue(int i) {
        AcDbRasterImageDef* def = Open(i);
        CSaveRaster* save = CSaveRaster::Queue(app->m_pSaveHead, def);
        def->close();
        return save;
    }
    // Whether definition i has a deferred save attached.
    bool Attached(int i) {
        AcDbRasterImageDef* def = Open(i);
        bool found = false;
        // A definition may carry other reactors, so the cast picks out the deferred saves by type.
        for (AcDbObjectReactor* r : def->reactors()) found |= dynamic_cast<CSaveRaster*>(r) != nullptr;
        def->close();
        return found;
    }
    int Count() const {
        int n = 0;
        for (CSaveRaster* r = app->m_pSaveHead; r; r = r->m_pNext) ++n;
        return n;
    }
};

TEST_F(DeferredSaves, AreOnePerDefinitionAttachedAsItsReactorAndFoundOrDeletedById) {
    CSaveRaster* first = Queue(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Queue(0), nullptr);  // one per definition
    CSaveRaster* second = Queue(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(app->m_pSaveHead, second);  // the newest at the head
    EXPECT_EQ(second->m_pNext, first);
    EXPECT_EQ(first->m_pPrev, second);
    EXPECT_TRUE(Attached(0));
    EXPECT_TRUE(Attached(1));

    AcDbObjectId none;
    struct Case {
        const AcDbObjectId* id;
        bool del;
        bool found;
        int left;
        bool attached0, attached1;
    };
    // The rows run in order on one list, each starting from what the row before left: 2, 2, 1, 1,
    // 0, 0 entries. A default id matches nothing, while a null pointer stands for every entry.
    // ids[0] was queued first and is the tail, so deleting it leaves the head in place.
    const Case cases[] = {
        {&ids[0], false, true, 2, true, true},
        {&none, true, false, 2, true, true},
        {&ids[0], true, true, 1, false, true},
        {&ids[0], true, false, 1, false, true},
        {nullptr, true, true, 0, false, false},  // every entry, from the tail back
        {nullptr, true, false, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSaveRaster::Search(app->m_pSaveHead, c.id, c.del), c.found);
        EXPECT_EQ(Count(), c.left);
        EXPECT_EQ(Attached(0), c.attached0);
        EXPECT_EQ(Attached(1), c.attached1);
    }
    EXPECT_EQ(app->m_pSaveHead, nullptr);
}

TEST_F(DeferredSaves, GoWhenTheirDefinitionDiscardsItsEditedImage) {
    // Both saves are queued before Open(0), because Queue opens and closes the definition itself.
    Queue(0);
    Queue(1);
    AcDbRasterImageDef* def = Open(0);
    def->openImage();
    def->closeImage();  // edited
    def->unload();      // and discarded
    def->close();
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(Attached(0));
    EXPECT_TRUE(Attached(1));
    AcDbObjectId id1 = ids[1];
    EXPECT_TRUE(CSaveRaster::Search(app->m_pSaveHead, &id1, false));
}

TEST_F(DeferredSaves, AreFlushedWhenASaveCompletesOrADatabaseGoesUnlessTheReactorIsToldNot) {
    // Registered nowhere by this test, which calls its notifications directly.
    CCheckDef reactor;
    using Note = void (*)(CCheckDef&, AcDbDatabase*);
    const std::pair<Note, const char*> notes[] = {
        {[](CCheckDef& r, AcDbDatabase* db) { r.saveComplete(db, "x.dxf"); }, "save complete"},
        {[](CCheckDef& r, AcDbDatabase* db) { r.databaseToBeDestroyed(db); }, "database destroyed"},
        {[](CCheckDef& r, AcDbDatabase* db) { r.beginSave(db, "x.dxf"); }, "save begins"},
    };
    for (const auto& [note, name] : notes) {
        SCOPED_TRACE(name);
        // beginSave is the counter-case: it leaves both saves queued even with m_nNoFlush at 0.
        const bool flushes = std::string(name) != "save begins";
        Queue(0);
        Queue(1);
        // The same two entries serve both calls: the first must leave them alone, the second shows
        // that only the flag held the flush back.
        reactor.m_nNoFlush = 1;
        note(reactor, doc->database());
        EXPECT_EQ(Count(), 2);
        reactor.m_nNoFlush = 0;
        note(reactor, doc->database());
        EXPECT_EQ(Count(), flushes ? 0 : 2);
        EXPECT_EQ(Attached(0), !flushes);
        EXPECT_EQ(Attached(1), !flushes);
        // Clears what "save begins" leaves, or the next Queue calls would be refused as
        // duplicates. After a flush it finds nothing.
        CSaveRaster::Search(app->m_pSaveHead, nullptr, true);
    }
    // The document stays as it was locked.
    EXPECT_EQ(doc->writeLocks(), 1);
}

}  // namespace
