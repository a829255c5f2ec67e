// The document object (pages, hand-overs, page change, temporary files,
// information text) and saving (side-car, Save As, the save dialogs).
#include "afxarch.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "tests/document/doctest.h"
#include "document/docsave.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "platform/mfc/win/winhooks.h"

namespace {

// Exercises a document from creation through page change, saving and destruction, mostly by
// filling its fields by hand instead of loading real files. Pending work goes in through slots on
// docHost, dialogs are answered by a hook, and PDF or CAD work is caught by small host classes.
// The helpers here build a raster document with one line entity and read back what a save wrote.
// Documents share the global g_pActiveDoc, so several tests use inner scopes to control when a
// destructor runs.
class ObjectTest : public DocTest {
protected:
    // A document as the foreign chain leaves a raster file: kind 2, side-car,
    // the raster and a database with markup, the path the foreign file.
    void MakeSideCar(CQentXPDoc& doc, const std::string& path) {
        auto* vdb = new CQZVdb;
        vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
        vdb->AddEntity(new CEntityLine(0, 0, 50000, 50000, 0xFF, 0, FALSE), nullptr);
        doc.TakeVectorDatabase(vdb);
        // The document holds its raster by raw pointer, so the one it already has must be freed
        // before the field is overwritten.
        delete doc.m_pRaster;
        doc.m_pRaster = new CRaster(300, 0, 200, 100, 0, 0);
        doc.m_nKind = 2;
        doc.m_bSideCar = TRUE;
        doc.SetPathName(path.c_str(), FALSE);
    }
    // The output holds the path as well as the hash, so two results can be compared only when they
    // come from the same path.
    static std::string Sha256(const std::string& path) { return Run("sha256sum '" + path + "'"); }
    // The XML of the first entry of a zip.
    static std::string EntryText(const std::string& zip) {
        // unzip -p writes out all members one after another, so the result is a single XML text
        // only while the archive holds one entry.
        return Run("unzip -p '" + zip + "'");
    }
};

TEST_F(ObjectTest, PageAccessorsGrowAndRefuseOutsideTheRange) {
    CQentXPDoc doc;
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(2.0, 1, -1.0, 0, 0, 0));
    doc.TakeVectorDatabase(vdb);
    // Valid indexes end at 0 here. Asking for page 1 appends one page, and the returned pointer
    // leads into the database, so the 3.0 written through it shows up in m_aPages[1].
    doc.m_nCurPage = 1;  // the page after the last one
    *doc.GetPageScale() = 3.0;
    EXPECT_EQ(vdb->m_aPages.GetSize(), 2);
    EXPECT_DOUBLE_EQ(static_cast<CQZVPage*>(vdb->m_aPages[1])->m_dScale, 3.0);
    // With two pages present, index 5 needs pages 2, 3, 4 and 5 to be added, which makes six.
    doc.m_nCurPage = 2 + 3;  // count + 3 appends four
    EXPECT_EQ(*doc.GetPageUnit(), 0);
    EXPECT_EQ(vdb->m_aPages.GetSize(), 6);
    // The index must be refused before anything is appended; the count checked after the loop is
    // still six.
    for (int bad : {-1, 65536, 2147483647}) {
        doc.m_nCurPage = bad;
        bool thrown = false;
        try {
            doc.GetPageRotation();
        } catch (CInvalidArgException* e) {
            // MFC exceptions are thrown as pointers, and the handler that ends their journey has
            // to release them with Delete().
            e->Delete();
            thrown = true;
        }
        EXPECT_TRUE(thrown) << bad;
    }
    EXPECT_EQ(vdb->m_aPages.GetSize(), 6);
}

TEST_F(ObjectTest, PackageHandOverNamesTheDocumentAndStaysForTheAdjustmentTool) {
    // With tool 0 the document empties the pending slot. With tool 44 the package stays there, so
    // the test has to delete it and clear the slot before the next test looks at it.
    for (int tool : {0, 44}) {
        auto* package = new CDocPackage;
        package->pVdb = new CQZVdb;
        package->pRaster = new CRaster(10, 10, 300);
        package->nKind = 2;
        package->strBaseName = "## Compare result ##";
        package->nInitialTool = tool;
        docHost.PendingPackage() = package;
        CQentXPDoc doc;
        doc.SetTitle("Unnamed-3");
        ASSERT_TRUE(doc.OnNewDocument());
        // The base name replaces the text before the dash while the running number stays:
        // "Unnamed-3" becomes "## Compare result ##-3".
        EXPECT_EQ(doc.GetTitle(), "## Compare result ##-3");
        EXPECT_EQ(doc.m_nKind, 2);
        EXPECT_NE(doc.m_pVdb, nullptr);
        EXPECT_EQ(g_pActiveDoc, &doc);
        if (tool == 0) {
            EXPECT_EQ(docHost.PendingPackage(), nullptr);
        } else {
            EXPECT_EQ(docHost.PendingPackage(), package);
            EXPECT_EQ(doc.m_nInitialTool, 44);
            // The database has moved to the document and the package no longer points to it, so
            // deleting the package cannot free it a second time.
            EXPECT_EQ(package->pVdb, nullptr);
            delete package;
            docHost.PendingPackage() = nullptr;
        }
    }
    // Each document died at the end of its loop pass, and its destructor must not leave the global
    // pointing at it.
    EXPECT_EQ(g_pActiveDoc, nullptr);
}

TEST_F(ObjectTest, NewJobWithAndWithoutRaster) {
    // Lengths are in 1/10000 mm, so this is 210 mm x 297 mm.
    const int a4w = 2100000, a4h = 2970000;
    docHost.PendingNewJob() = new CNewJobParams{a4w, a4h, 200, FALSE, 0};
    CQentXPDoc vector;
    vector.SetTitle("Unnamed-1");
    ASSERT_TRUE(vector.OnNewDocument());
    EXPECT_EQ(vector.m_nKind, 1);
    EXPECT_FALSE(vector.m_pRaster->IsLoaded());
    // 210 mm / 25.4 * 200 dpi is 1653.5 and 297 mm gives 2338.6; both are cut, not rounded. The
    // size is set even though no pixels are loaded.
    EXPECT_EQ(vector.m_pRaster->GetSize(), CSize(1653, 2338));
    EXPECT_EQ(vector.GetTitle(), "Unnamed-1.QZJ");
    // The parameters are used once: OnNewDocument clears the slot, which is why the document
    // called "none" below finds nothing and fails.
    EXPECT_EQ(docHost.PendingNewJob(), nullptr);

    docHost.PendingNewJob() = new CNewJobParams{a4w, a4h, 100, TRUE, 0};
    CQentXPDoc raster;
    ASSERT_TRUE(raster.OnNewDocument());
    EXPECT_EQ(raster.m_nKind, 2);
    EXPECT_TRUE(raster.m_pRaster->IsLoaded());
    CQentXPDoc none;
    EXPECT_FALSE(none.OnNewDocument());  // nothing pending
}

// Counts title changes but still passes them on, so the document behaves as usual.
class CTitleCountingDoc : public CQentXPDoc {
public:
    void SetTitle(LPCTSTR title) override {
        ++titles;
        CQentXPDoc::SetTitle(title);
    }
    int titles = 0;
};

// Derives from both CView and the document's own view interface, and counts the refresh calls.
// OnDraw is pure virtual in CView and needs a body even though nothing is drawn.
class CTestView : public CView, public IDocView {
public:
    void OnDraw(CDC*) override {}
    void ZoomAll() override { ++zooms; }
    void RedrawNow() override { ++redraws; }
    int zooms = 0, redraws = 0;
};

TEST_F(ObjectTest, SetPageOnAnUnloadedRasterAnswersFalseButRefreshes) {
    CTitleCountingDoc doc;
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
    doc.TakeVectorDatabase(vdb);
    doc.m_nKind = 2;
    CTestView view;
    EXPECT_FALSE(doc.SetPage(1, &view, TRUE, 2));  // the first change keeps the title
    EXPECT_EQ(doc.titles, 0);
    // Cleared by hand so that the 1 seen below can only come from the second SetPage call.
    vdb->m_bExtentDirty = 0;
    EXPECT_FALSE(doc.SetPage(1, &view, TRUE, 2));
    EXPECT_EQ(doc.titles, 1);
    EXPECT_EQ(vdb->m_bExtentDirty, 1);
    EXPECT_EQ(view.zooms, 2);
    EXPECT_EQ(view.redraws, 2);
    // The change to page 1 failed, so the current page stays 0 although the view was zoomed and
    // redrawn both times.
    EXPECT_EQ(doc.m_nCurPage, 0);
}

TEST_F(ObjectTest, TemporaryFilesGoWithTheDocumentButNotAFolder) {
    const std::string file = Path("converted.tmp"), folderName = Path("became");
    std::string inside;
    {
        // The inner scope ends the document's life before the checks, since the cleanup happens in
        // its destructor.
        CQentXPDoc doc;
        inside = doc.NewTempFile().GetString();
        ASSERT_FALSE(inside.empty());
        EXPECT_TRUE(std::filesystem::exists(inside));
        WriteAll(file, "x");
        std::filesystem::create_directory(folderName);
        doc.m_aTempFiles.Add(file.c_str());
        doc.m_aTempFiles.Add(folderName.c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(inside));
    // The folder around the file from NewTempFile goes too, whereas a folder that was merely
    // entered in m_aTempFiles is left alone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(inside).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_directory(folderName));
}

TEST_F(ObjectTest, DestructorGivesTheCurrentDocumentBack) {
    CQentXPDoc first;
    g_pActiveDoc = &first;
    {
        // This document is not the active one, so its end must leave g_pActiveDoc on the first.
        CQentXPDoc second;
        second.m_pVdb = new CQZVdb;
        second.m_pVdb->m_pDoc = &second;
    }
    EXPECT_EQ(g_pActiveDoc, &first);
    {
        auto* third = new CQentXPDoc;
        g_pActiveDoc = third;
        delete third;
    }
    // When the active document dies the pointer becomes null; it does not fall back to the first
    // document, which is still alive.
    EXPECT_EQ(g_pActiveDoc, nullptr);
}

TEST_F(ObjectTest, InformationTextOfVectorAndRasterDocuments) {
    CQentXPDoc vector;
    auto* vdb = new CQZVdb;
    // 254000 x 127000 in units of 1/10000 mm gives the 25.40 mm x 12.70 mm expected in the text.
    vdb->AddEntity(new CEntityLine(0, 0, 254000, 127000, 0, 0, FALSE), nullptr);
    vector.TakeVectorDatabase(vdb);
    vector.SetPathName(Path("v.qzj").c_str(), FALSE);
    // The file is written after the path was set, so its 1234 bytes have to be looked up when the
    // text is built.
    WriteAll(Path("v.qzj"), std::string(1234, 'x'));
    EXPECT_EQ(std::string(vector.GetInfoText(TRUE)),
              " File type: QZJ file.\n Size: 25.40 mm x 12.70 mm.\n File size: 1234 bytes.\n File name: " +
                  Path("v.qzj") + ".");

    CQentXPDoc raster;
    raster.TakeVectorDatabase(new CQZVdb);
    delete raster.m_pRaster;
    // 600 pixels at 300 dpi are 2 inches or 50.80 mm, and 300 pixels are 25.40 mm. With FALSE the
    // parts are joined by spaces instead of line breaks.
    raster.m_pRaster = new CRaster(300, 0, 600, 300, 0, 0);
    raster.m_nKind = 2;
    EXPECT_EQ(std::string(raster.GetInfoText(FALSE)),
              " File type: None, 300dpi, 1-bit. Size: 50.80 mm x 25.40 mm, 600 pixel x 300 pixel. File size: 0 bytes. "
              "File name: .");
}

// --- saving ----------------------------------------------------------------------------------------

TEST_F(ObjectTest, SideCarOfATiffLeavesTheTiffAndThePath) {
    const std::string tif = Path("drawing.tif");
    // The explicit length 4 keeps the zero byte, which a plain C string would lose.
    WriteAll(tif, std::string("II*\0", 4) + std::string(500, '\x55'));
    const std::string before = Sha256(tif);
    // 64 hex digits, two separator characters, the path and a line break. This catches a failed
    // command, whose output would otherwise compare equal before and after.
    ASSERT_EQ(before.size(), 64 + 2 + tif.size() + 1);
    CQentXPDoc doc;
    MakeSideCar(doc, tif);
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.DoSave(tif.c_str(), TRUE));
    EXPECT_EQ(Sha256(tif), before);
    EXPECT_EQ(std::string(doc.GetPathName()), tif);
    EXPECT_FALSE(doc.IsModified());
    // The listing has one name per line, so equality with a single line also proves that there is
    // just one entry.
    EXPECT_EQ(Run("unzip -Z1 '" + tif + ".QZJ'"), "drawing.tif.QZJ\n");
    const std::string xml = EntryText(tif + ".QZJ");
    EXPECT_NE(xml.find("filename=\"drawing.tif\""), std::string::npos);
    EXPECT_NE(xml.find("<Raster"), std::string::npos);  // no side-car yet: the full container
}

TEST_F(ObjectTest, MarkupOnlySideCarIsRewrittenMarkupOnlyAndClearsTheFlag) {
    const std::string tif = Path("drawing.tif");
    WriteAll(tif, "II*");
    CQentXPDoc doc;
    MakeSideCar(doc, tif);
    // Puts a side-car without the raster in place first, so that DoSave meets an existing one,
    // unlike in the test before.
    ASSERT_TRUE(doc.m_pVdb->Save(tif.c_str(), "", TRUE, FALSE));
    doc.m_pVdb->AddEntity(new CEntityLine(1, 1, 2, 2, 0, 0, FALSE), nullptr);
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.DoSave(tif.c_str(), TRUE));
    EXPECT_FALSE(doc.IsModified());
    const std::string xml = EntryText(tif + ".QZJ");
    EXPECT_EQ(xml.find("<Raster"), std::string::npos);
    EXPECT_NE(xml.find("<Entities>"), std::string::npos);
    CQZVdb back;
    ASSERT_TRUE(back.Load((tif + ".QZJ").c_str()));
    // One line comes from MakeSideCar and one was added after the first save, so a count of 2
    // proves the file was really rewritten.
    EXPECT_EQ(back.m_pEntities->GetCount(), 2);
}

TEST_F(ObjectTest, SideCarPathBecomesTheDrawingPath) {
    const std::string tif = Path("drawing.tif");
    WriteAll(tif, "II*");
    CQentXPDoc doc;
    MakeSideCar(doc, tif + ".QZJ");
    // Without a path argument the document's own path is used. It ends in .QZJ here, and saving
    // takes that ending off again so the document points at the drawing.
    ASSERT_TRUE(doc.DoSave(nullptr, TRUE));
    EXPECT_EQ(std::string(doc.GetPathName()), tif);
    EXPECT_TRUE(std::filesystem::exists(tif + ".QZJ"));
    EXPECT_EQ(ReadAll(tif), "II*");
}

TEST_F(ObjectTest, SaveAsProposesTheTitleWithoutItsRealExtension) {
    std::vector<std::string> proposed;
    // The hook answers in place of the user: it notes the proposed name and cancels, which makes
    // DoSave return FALSE.
    AFX_COMMONDLG_HOOK old = AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFileDialog*>(d);
        if (f) {
            proposed.push_back(FileNameOf(f->m_strFileName).GetString());
            EXPECT_EQ(f->m_ofn.Flags & 0x1000u, 0u);
        }
        return IDCANCEL;
    });
    // Only a known file extension is dropped: "scan.tiff" becomes "scan", but in "v1.2 plan" the
    // text after the dot belongs to the name.
    for (const char* title : {"drawing.qzj", "Unnamed1", "v1.2 plan", "scan.tiff"}) {
        CQentXPDoc doc;
        doc.TakeVectorDatabase(new CQZVdb);
        doc.SetTitle(title);
        EXPECT_FALSE(doc.DoSave(nullptr, TRUE));
        EXPECT_EQ(std::string(doc.GetTitle()), title);  // the cancelled Save As restores it
    }
    // The hook refers to the local vector, so it has to be taken out before this function returns.
    AfxSetCommonDialogHook(old);
    EXPECT_EQ(proposed, (std::vector<std::string>{"drawing", "Unnamed1", "v1.2 plan", "scan"}));
}

TEST_F(ObjectTest, EmailSaveReturnsTheRealResult) {
    class CPdfHost : public CTestDocumentHost {
    public:
        BOOL SavePagesAsPdf(CQentXPDoc*, const CString& path) override {
            saved = path.GetString();
            return answer;
        }
        std::string saved;
        BOOL answer = FALSE;
    } host;
    ScopedDocumentHost scope(&host);
    CQentXPDoc doc;
    // This flag sends DoSave to the host's SavePagesAsPdf, whose answer must reach the caller
    // unchanged, failure included.
    doc.m_bExporting = true;
    EXPECT_FALSE(doc.DoSave("/tmp/x.pdf", TRUE));
    host.answer = TRUE;
    EXPECT_TRUE(doc.DoSave("/tmp/x.pdf", TRUE));
    EXPECT_EQ(host.saved, "/tmp/x.pdf");
}

TEST_F(ObjectTest, OptionCheckBoxGivesTwoOneOrStaysDisabled) {
    AFX_COMMONDLG_HOOK old = AfxSetCommonDialogHook([](CCommonDialog*) -> INT_PTR { return IDOK; });
    struct Case {
        int option;
        int click;  // -1 none, 0 untick, 1 tick
        int expected;
    };
    // Option 2 means ticked, 1 unticked and 0 not available. Unticking turns 2 into 1, ticking
    // turns 1 into 2, and with 0 a click changes nothing.
    for (const Case c : {Case{2, -1, 2}, Case{2, 0, 1}, Case{1, 1, 2}, Case{1, -1, 1}, Case{0, 1, 0}}) {
        CFileDialogSaveDwg dwg(c.option, "dwg", "a.dwg", 6150, "DWG|*.dwg||", nullptr);
        CFileDialogSaveRaster raster(c.option, "tif", "a.tif", 6150, "TIFF|*.tif||", nullptr);
        for (CFileDialogSaveOption* d : {static_cast<CFileDialogSaveOption*>(&dwg), static_cast<CFileDialogSaveOption*>(&raster)}) {
            BOOL checked = FALSE;
            EXPECT_EQ(d->GetCheckButtonState(kSaveOptionCheckBox, checked) != FALSE, c.option != 0);
            EXPECT_EQ(d->m_ofn.Flags & 0x1000u, 0u);
            // No real dialog appears, so the click is delivered by calling the handler directly
            // before DoModal.
            if (c.click >= 0) d->OnOptionClicked(c.click);
            d->DoModal();
            EXPECT_EQ(d->m_nOption, c.expected) << c.option << " " << c.click;
        }
        EXPECT_EQ(dwg.m_nTemplate, 527u);
        EXPECT_EQ(raster.m_nTemplate, 1554u);
    }
    AfxSetCommonDialogHook(old);
}

TEST_F(ObjectTest, SaveAsTypesSortByNameAndExtensionIgnoringCase) {
    CSaveAsFT a{"TIFF", ".tif"}, b{"tiff", ".TIFG"}, c{"DWG", ".dwg"}, d{"Tiff", ".tia"};
    const CSaveAsFT* list[] = {&a, &b, &c, &d};
    // qsort hands the comparer pointers to the array's elements, so it receives pointers to
    // pointers. Three names are equal apart from case, and their extensions decide: .tia, .tif,
    // .TIFG.
    std::qsort(list, 4, sizeof list[0], CompareSaveAsTypes);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list[1], &d);
    EXPECT_EQ(list[2], &a);
    EXPECT_EQ(list[3], &b);
}

}  // namespace

#include "document/doctemplate.h"

namespace {

TEST(DocumentTemplate, MakesTheDocumentClassUnderTemplate129) {
    std::unique_ptr<CDocTemplate> t(CreateDocumentTemplate(RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView)));
    EXPECT_EQ(t->m_nIDResource, 129u);
    std::unique_ptr<CDocument> doc(t->CreateNewDocument());
    EXPECT_NE(dynamic_cast<CQentXPDoc*>(doc.get()), nullptr);
    // CreateNewDocument enters the document in the template's list; it is taken out before the two
    // owners destroy their objects.
    t->RemoveDocument(doc.get());
}

}  // namespace

namespace {

// Acts as a view in page-wheel mode and records the calls in order. A shift is packed as old page
// times ten plus direction, so 21 means page 2 left with direction 1.
class CWheelView : public CView, public IDocView {
public:
    void OnDraw(CDC*) override {}
    BOOL RememberPageRect(int page) override {
        remembered.push_back(page);
        return TRUE;
    }
    BOOL RestorePageRect(int page) override {
        restored.push_back(page);
        return TRUE;
    }
    BOOL IsPageWheel() override { return TRUE; }
    void ShiftFromPage(int oldPage, int how) override { shifts.push_back(oldPage * 10 + how); }
    void ZoomAll() override { ++zooms; }
    std::vector<int> remembered, restored, shifts;
    int zooms = 0;
};

TEST_F(ObjectTest, PageWheelShiftsOnlyWhenScrollingPastAPageOfTheSameSize) {
    CQentXPDoc doc;
    doc.TakeVectorDatabase(new CQZVdb);
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(300, 0, 100, 50, 0, 0);
    CRaster other(300, 0, 100, 50, 0, 0);
    // Two copies of a page of the same size give three pages in all; a negative result would mean
    // the insertion failed.
    ASSERT_GE(doc.m_pRaster->InsertPage(&other, -1), 0);
    ASSERT_GE(doc.m_pRaster->InsertPage(&other, -1), 0);
    doc.m_pRaster->SetPage(0);
    doc.m_nKind = 2;
    doc.m_nPageCount = 3;
    CWheelView view;
    EXPECT_TRUE(doc.SetPage(1, &view, TRUE, 0));  // scrolled down past page 0
    EXPECT_EQ(view.shifts, (std::vector<int>{0}));
    EXPECT_TRUE(doc.SetPage(2, &view, TRUE, 2));  // chosen in the page list
    EXPECT_EQ(view.shifts, (std::vector<int>{0}));
    EXPECT_EQ(view.restored, (std::vector<int>{2}));
    // Going from page 2 to 1 with direction 1 records 2 * 10 + 1 = 21. The list choice before it,
    // with 2 as its last argument, restored a rectangle instead of shifting.
    EXPECT_TRUE(doc.SetPage(1, &view, TRUE, 1));  // scrolled up past page 2
    EXPECT_EQ(view.shifts, (std::vector<int>{0, 21}));
    // The page being left is remembered on each change, whether it was scrolled or chosen: 0, then
    // 1, then 2.
    EXPECT_EQ(view.remembered, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(doc.m_nCurPage, 1);
    EXPECT_EQ(view.zooms, 0);
}

TEST_F(ObjectTest, ArchiveGuardClosesTheFileAndReopensItWhereItWas) {
    WriteAll(Path("f.bin"), "0123456789");
    CFile file(Path("f.bin").c_str(), CFile::modeRead | CFile::shareDenyNone);
    file.Seek(4, CFile::begin);
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    {
        // The guard notes position 4 and closes the file; its destructor opens it again and seeks
        // back, so the next byte read is '4'.
        CDisableArcive guard(ar);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(guard.m_nPosition, 4u);
    }
    ASSERT_TRUE(file.IsOpen());
    char c = 0;
    file.Read(&c, 1);
    EXPECT_EQ(c, '4');
}

// Supplies the part to embed and records what the readers receive. The content is read during the
// call, so the file need not outlive it.
class CCadHost : public CTestDocumentHost {
public:
    CString GetPartFile(CQentXPDoc*) override { return part.c_str(); }
    BOOL OpenCadDrawing(CQentXPDoc*, int kind, const CString& path) override {
        opened.push_back(std::to_string(kind) + ":" + DocTest::ReadAll(path.GetString()));
        return TRUE;
    }
    BOOL OpenPdf(CQentXPDoc*, const CString& path) override {
        opened.push_back("pdf:" + DocTest::ReadAll(path.GetString()));
        return TRUE;
    }
    std::string part;
    std::vector<std::string> opened;
};

TEST_F(ObjectTest, CadAndPdfPartsAreEmbeddedAndHandedToTheirReaders) {
    CCadHost host;
    ScopedDocumentHost scope(&host);
    host.part = Path("part.bin");
    // The different ending reveals a part that was cut short or padded on its way through the
    // container.
    WriteAll(host.part, std::string(3000, 'D') + "tail");
    // Kinds 3 and 7 are stored as a Drawing element and go to OpenCadDrawing with their kind; kind
    // 6 is stored as PDF and goes to OpenPdf.
    for (int kind : {3, 6, 7}) {
        CQentXPDoc doc;
        doc.TakeVectorDatabase(new CQZVdb);
        doc.m_nKind = kind;
        const std::string path = Path("cad" + std::to_string(kind) + ".qzj");
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        const std::string xml = Run("unzip -p '" + path + "'");
        EXPECT_NE(xml.find(kind == 6 ? "<PDF size=" : "<Drawing size="), std::string::npos) << kind;
        CQentXPDoc back;
        ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
        EXPECT_EQ(back.m_nKind, kind);
    }
    const std::string content = std::string(3000, 'D') + "tail";
    EXPECT_EQ(host.opened, (std::vector<std::string>{"3:" + content, "pdf:" + content, "7:" + content}));
}

}  // namespace
