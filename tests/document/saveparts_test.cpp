// Saving the raster and the vectors of a document to files of their own:
// numbered page files that leave the document on its page, the vector file
// that asks before it replaces an existing one, an export that keeps the
// old file when it fails, and Save As through the framework's save dialog.
#include "cadexchange/exportfilters.h"
#include "document/qentxpdoc.h"
#include "document/saveas.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/rasterformats.h"
#include "tests/document/doctest.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

class CPagesHost : public ISaveAsHost {
public:
    BOOL ChooseRasterPages(int& c, const CString& e, BOOL oneFile) override {
        example = e.GetString();
        offeredOneFile = oneFile;
        c = choice;
        return TRUE;
    }
    int choice = 2;
    std::string example;
    BOOL offeredOneFile = TRUE;
};

class CAskingHost : public CTestDocumentHost {
public:
    int Ask(const CString& text, UINT) override {
        asked.push_back(text.GetString());
        return answer;
    }
    std::vector<std::string> asked;
    int answer = IDNO;
};

class CExportVectorHost : public IVectorHost {
public:
    CVecExport* CreateExport(int kind) override { return CreateExportFilter(kind); }
};

// Answers every file dialog with a path and a 1-based type.
class ScopedFileAnswer {
public:
    ScopedFileAnswer(const std::string& path, int type)
        : m_old(AfxSetCommonDialogHook([path, type](CCommonDialog* d) -> INT_PTR {
              auto* f = dynamic_cast<CFileDialog*>(d);
              if (!f) return IDCANCEL;
              f->m_strFileName = path.c_str();
              f->m_ofn.nFilterIndex = type;
              return IDOK;
          })) {}
    ~ScopedFileAnswer() { AfxSetCommonDialogHook(m_old); }

private:
    AFX_COMMONDLG_HOOK m_old;
};

// The 1-based type of a raster format in the raster save filter.
int RasterType(const char* description) {
    int index = 0;
    for (const RASTERFORMAT& f : g_RasterFormats) {
        if (!f.bSavable) continue;
        ++index;
        if (std::string(f.szDescription) == description) return index;
    }
    return 0;
}

class SavePartsTest : public DocTest {
protected:
    CAskingHost docHost;
    ScopedDocumentHost docScope{&docHost};
    CPagesHost host;
    ScopedSaveAsHost scope{&host};
    CExportVectorHost vectorHost;
    ScopedVectorHost vectorScope{&vectorHost};
};

} // namespace

TEST_F(SavePartsTest, SeparateFilesForPlanPngKeepThePage) {
    const std::string one = Path("one.tif");
    CRaster page(100, 0, 200, 100, 0, 0);
    ASSERT_TRUE(page.SaveFile(one.c_str(), -1, nullptr, TRUE, ""));
    Run("tiffcp '" + one + "' '" + one + "' '" + one + "' '" + Path("three.tif") + "'");
    CQentXPDoc doc;
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(Path("three.tif").c_str(), nullptr, 0, 0, FALSE);
    ASSERT_EQ(doc.m_pRaster->GetPageCount(), 3);
    doc.m_nKind = 2;
    doc.m_pRaster->SetPage(1);
    ScopedFileAnswer answer(Path("plan.png"), RasterType("Portable Network Graphics"));
    doc.OnSaveRasterAs();
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    EXPECT_EQ(host.example, "plan_001.png...");
    EXPECT_FALSE(host.offeredOneFile); // PNG holds one page
    for (const char* name : {"plan_001.png", "plan_002.png", "plan_003.png"})
        EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(Path("plan.png")));
    EXPECT_EQ(doc.m_pRaster->GetCurrentPage(), 1);
}

TEST_F(SavePartsTest, VectorFileAsksBeforeReplacingAndExportsKeepTheOldFile) {
    CQentXPDoc doc;
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
    vdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
    doc.TakeVectorDatabase(vdb);
    doc.m_nKind = 1;
    WriteAll(Path("a.QZJ"), "kept");
    {
        ScopedFileAnswer answer(Path("a.lv5"), 13);
        doc.OnSaveVectorsAs();
    }
    ASSERT_EQ(docHost.asked.size(), 1u);
    EXPECT_NE(docHost.asked[0].find("a.QZJ"), std::string::npos);
    EXPECT_EQ(ReadAll(Path("a.QZJ")), "kept");
    // HP-GL (type 12) into a folder that cannot take a file.
    WriteAll(Path("nofolder"), "x");
    {
        ScopedFileAnswer answer(Path("nofolder/a.plt"), 12);
        doc.OnSaveVectorsAs();
    }
    ASSERT_EQ(docHost.messages.size(), 1u);
    // And where it can, the plot arrives.
    docHost.messages.clear();
    {
        ScopedFileAnswer answer(Path("a.plt"), 12);
        doc.OnSaveVectorsAs();
    }
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    EXPECT_NE(ReadAll(Path("a.plt")).find("PD"), std::string::npos);
}

TEST_F(SavePartsTest, ExportedVectorsNameTheChosenFile) {
    CQentXPDoc doc;
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
    vdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
    doc.TakeVectorDatabase(vdb);
    doc.m_nKind = 1;
    {
        ScopedFileAnswer answer(Path("v.eps"), 10);
        doc.OnSaveVectorsAs();
    }
    {
        ScopedFileAnswer answer(Path("v.igs"), 9);
        doc.OnSaveVectorsAs();
    }
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    EXPECT_EQ(Run("grep -a '^%%Title' '" + Path("v.eps") + "' | tr -d '\\r'"), "%%Title: " + Path("v.eps") + "\n");
    EXPECT_EQ(Run("grep -a '^.\\{72\\}G' '" + Path("v.igs") + "' | cut -c1-72 | tr -d '\\n' | grep -o ',5Hv.igs,' | wc -l"),
              "2\n");
}

TEST_F(SavePartsTest, SaveAsGoesThroughTheSaveDialog) {
    CQentXPDoc doc;
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(100, 0, 200, 100, 0, 0);
    doc.m_nKind = 2;
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
    doc.TakeVectorDatabase(vdb);
    doc.SetPathName(Path("p.QZJ").c_str(), FALSE);
    // A raster without source format behind a ".QZJ" path starts on the
    // native entry (not the first type).
    int started = -1;
    AFX_COMMONDLG_HOOK old = AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFileDialog*>(d);
        started = static_cast<int>(f->m_ofn.nFilterIndex);
        f->m_strFileName = Path("copy.qzj").c_str();
        return IDOK;
    });
    doc.OnFileSaveAs();
    AfxSetCommonDialogHook(old);
    EXPECT_GT(started, 1);
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    EXPECT_TRUE(std::filesystem::exists(Path("copy.qzj")));
    EXPECT_EQ(doc.GetPathName(), CString(Path("p.QZJ").c_str()));
}
