// Save As: the list of file types for what the view shows, its initial type,
// the dialog loop with "<< Back", and the writers through a temporary file
// that only replaces the target when the save succeeded.
#include <sys/stat.h>

#include <deque>
#include <set>

#include "cadexchange/exportfilters.h"
#include "document/foreign/saveascad.h"
#include "document/qentxpdoc.h"
#include "document/saveas.h"
#include "raster/craster.h"
#include "tests/document/doctest.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

// Drives CQentXPDoc::OnFileSaveAs with scripted dialogs and checks the files, messages and
// questions that result. A test fills host.answers, host.pageResults and docHost.answers, makes a
// document with MakeA4Vector and starts the save; the hosts record what they were asked and reply
// from their queues. An exhausted queue cancels the file dialog or the question but confirms the
// option page, so the dialog loop comes to an end. List builds the same sorted list of types
// outside the dialog, so that type indexes can be checked against it. Files are inspected with
// shell commands in the test's folder.
std::vector<CSaveAsDwgRow> TableRows() { return CSaveAsCadHost().GetDwgRows(); }

// Records the dialogs and answers them from a script.
class CSaveAsTestHost : public ISaveAsHost {
public:
    struct Answer {
        std::string entryName; // "" cancels the file dialog
        std::string path;
    };
    // Unless useDocument is set, the test decides through shown what counts as visible, whatever
    // the document contains.
    CSaveAsShown GetShown(CQentXPDoc* doc) override { return useDocument ? ISaveAsHost::GetShown(doc) : shown; }
    // The same rows that List uses; the indexes recorded in dialogs can be looked up in a list
    // from List only because both start from the same table.
    std::vector<CSaveAsDwgRow> GetDwgRows() override { return TableRows(); }
    // Plays the file dialog: notes the name and type it was opened with, then answers with the
    // next entry of the script. A cancelling answer with an empty entryName stays in the queue, so
    // later calls cancel too.
    BOOL ChooseTarget(const CString& filter, const CString& initialName, int& typeIndex, CString& path) override {
        dialogs.emplace_back(initialName.GetString(), typeIndex);
        this->filter = filter.GetString();
        if (answers.empty() || answers.front().entryName.empty()) return FALSE;
        const Answer a = answers.front();
        answers.pop_front();
        // The index of the named entry in the filter's order.
        int index = 0, n = 0;
        // The filter alternates text and pattern and ends with an extra bar. In "A (*.x)|*.x||"
        // the first text ends at bar 7, the pattern at bar 11, and the next search finds a bar
        // right at its start, 12, which ends the loop.
        for (int start = 0; start < filter.GetLength();) {
            const int bar = filter.Find('|', start);
            if (bar < 0 || bar == start) break;
            ++n;
            // The entry name only has to be the beginning of the text, and the last match wins.
            // The index counts from 1; 0 means that no entry matched.
            if (filter.Mid(start, bar - start).Find(a.entryName.c_str()) == 0) index = n;
            start = filter.Find('|', bar + 1) + 1;
            if (start == 0) break;
        }
        typeIndex = index;
        path = a.path.c_str();
        return TRUE;
    }
    // With no scripted result the page is confirmed, so tests that do not care about it need no
    // setup. A dpi of 0 leaves the values as they came in.
    int ShowOptionPage(CQentXPDoc*, const CSaveAsFT& entry, CSaveAsValues& values, const CString&,
                       const CString&) override {
        pages.push_back(entry.m_strName.GetString());
        if (dpi) values.nDpi = dpi;
        if (pageResults.empty()) return IDOK;
        const int r = pageResults.front();
        pageResults.pop_front();
        return r;
    }
    // Notes the requested size even when it returns null, which plays a drawing that could not be
    // rendered. The raster is new on each call and no pointer to it is kept here.
    CRaster* RenderToRaster(CQentXPDoc*, int width, int height, int dpi, int bits) override {
        rendered = CSize(width, height);
        return render ? new CRaster(dpi, 0, width, height, 0, 0) : nullptr;
    }

    BOOL useDocument = FALSE;
    CSaveAsShown shown{TRUE, TRUE};
    std::deque<Answer> answers;
    std::deque<int> pageResults;
    int dpi = 0;
    BOOL render = TRUE;
    // The initial name and type index of each file dialog, in the order they were opened.
    std::vector<std::pair<std::string, int>> dialogs;
    std::vector<std::string> pages;
    std::string filter;
    CSize rendered;
};

// Answers the document's questions from a script (Cancel when it runs out).
class CAskingDocumentHost : public CTestDocumentHost {
public:
    // Returning Cancel when the script is empty keeps an unexpected question from overwriting a
    // file; the recorded text then shows up in the count of questions.
    int Ask(const CString& text, UINT) override {
        questions.push_back(text.GetString());
        if (answers.empty()) return IDCANCEL;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<int> answers;
    std::vector<std::string> questions;
};

// Hands export requests to CreateExportFilter, so the HP-GL, IGES and Postscript tests write real
// files.
class CExportVectorHost : public IVectorHost {
public:
    CVecExport* CreateExport(int kind) override { return CreateExportFilter(kind); }
};

class SaveAsTest : public DocTest {
protected:
    // Sorted, because a type index is a position in the sorted list plus one.
    SaveAsList List(CSaveAsShown shown, int kind) {
        SaveAsList list = BuildSaveAsList(shown, kind, TableRows(), "Qent 6.0 Markup and Hybrid (.QZJ)", ".QZJ");
        SortSaveAsList(list);
        return list;
    }
    static int Count(const SaveAsList& list, int kind) {
        return static_cast<int>(
                std::count_if(list.begin(), list.end(), [kind](auto& e) { return e->m_nKind == kind; }));
    }
    // Reads through standard input so that the output carries no file name, just the hash.
    static std::string Sha256(const std::string& path) { return Run("sha256sum < '" + path + "'"); }
    // An A4 portrait vector document with one line.
    static void MakeA4Vector(CQentXPDoc& doc) {
        auto* vdb = new CQZVdb;
        vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
        vdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
        doc.TakeVectorDatabase(vdb);
        // The line reaches only to 500000, so the extent is set by hand to the full page: at 10000
        // units per millimetre this is 210 by 297 mm.
        doc.m_pVdb->GetExtent(0) = CRect(0, 0, 2100000, 2970000);
        doc.m_nKind = 1;
    }
    // Prints the octal mode without a leading zero and with a newline, for example "644\n".
    static std::string Mode(const std::string& path) { return Run("stat -c %a '" + path + "'"); }
    // Each host is declared before the scope that takes its address. Members are destroyed in
    // reverse order, so a scope ends while its host still exists.
    CAskingDocumentHost docHost;
    ScopedDocumentHost docScope{&docHost};
    CSaveAsTestHost host;
    ScopedSaveAsHost scope{&host};
    CExportVectorHost vectorHost;
    ScopedVectorHost vectorScope{&vectorHost};
};

} // namespace

TEST_F(SaveAsTest, TheListFollowsWhatTheViewShows) {
    // In these cases the second flag brings in the 108 raster types and the native one, the first
    // flag the four vector exports. The DWG rows are there in each case, DWF is missing only for a
    // raster with its vectors hidden, and DGN appears for the DGN document alone.
    struct Case {
        const char* what;
        CSaveAsShown shown;
        int kind;
        int raster, dwg, dwf, vector, native, dgn;
    } cases[] = {
            {"raster, drawing hidden", {TRUE, FALSE}, 2, 0, 18, 1, 4, 0, 0},
            {"raster, vectors hidden", {FALSE, TRUE}, 2, 108, 18, 0, 0, 1, 0},
            {"vector, vectors hidden", {FALSE, TRUE}, 1, 108, 18, 1, 0, 1, 0},
            {"DWG, vectors hidden", {FALSE, TRUE}, 3, 108, 18, 1, 0, 1, 0},
            {"DGN, both", {TRUE, TRUE}, 7, 108, 18, 1, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveAsList list = List(c.shown, c.kind);
        EXPECT_EQ(Count(list, kSaveAsRaster), c.raster);
        EXPECT_EQ(Count(list, kSaveAsDwg), c.dwg);
        EXPECT_EQ(Count(list, kSaveAsDwf), c.dwf);
        EXPECT_EQ(Count(list, kSaveAsVector), c.vector);
        EXPECT_EQ(Count(list, kSaveAsNative), c.native);
        EXPECT_EQ(Count(list, kSaveAsDgn), c.dgn);
        for (size_t i = 1; i < list.size(); ++i) {
            // CompareSaveAsTypes takes pointers to the element pointers, as a qsort comparison
            // does, hence the two locals. Equal neighbours are allowed.
            const CSaveAsFT* a = list[i - 1].get();
            const CSaveAsFT* b = list[i].get();
            EXPECT_LE(CompareSaveAsTypes(&a, &b), 0);
        }
    }
    const SaveAsList list = List({TRUE, TRUE}, 7);
    // Needs both name and extension, since "AutoCAD 2000-2002 " is listed for dwg and for dxf. The
    // names compare exactly, including the trailing space that some of them have.
    auto find = [&](const char* name, const char* ext) -> const CSaveAsFT* {
        for (auto& e : list)
            if (e->m_strName == name && e->m_strExt == ext) return e.get();
        return nullptr;
    };
    // The asserts come first because find returns null for a missing entry, which the code checks
    // would dereference.
    ASSERT_TRUE(find("AutoCAD 2000-2002 ", "dxf"));
    EXPECT_EQ(find("AutoCAD 2000-2002 ", "dxf")->m_nCode, 1023);
    ASSERT_TRUE(find("AutoCAD 2013 ", "dwg"));
    EXPECT_EQ(find("AutoCAD 2013 ", "dwg")->m_nCode, 31);
    ASSERT_TRUE(find("Drawing Web Format 6.0 Binary", "dwf"));
    EXPECT_EQ(find("Drawing Web Format 6.0 Binary", "dwf")->m_nCode, 66136);
    ASSERT_TRUE(find("Qent 6.0 Markup and Hybrid ", "qzj"));
    ASSERT_TRUE(find("Microstation DGN V7", "dgn"));
    ASSERT_TRUE(find("IGES 5.1", "igs"));
    EXPECT_EQ(find("IGES 5.1", "igs")->m_nCode, 8);

    // One row per format, each text whole.
    const CString all = SaveAsFilter(List({TRUE, TRUE}, 7));
    std::set<std::string> rows;
    for (int start = 0; start < all.GetLength();) {
        const int bar = all.Find('|', start);
        // Stops at the closing double bar, where the next bar lies right at start, and also when
        // no bar is left and Find gives -1.
        if (bar <= start) break;
        const std::string row = all.Mid(start, bar - start).GetString();
        EXPECT_TRUE(rows.insert(row).second) << row;
        // A slash directly before the pattern would mean that a name listing several products was
        // cut off after one of them.
        EXPECT_EQ(row.find("/ ("), std::string::npos) << row;
        start = all.Find('|', bar + 1) + 1;
        if (start == 0) break;
    }
    EXPECT_EQ(rows.count("FlashPix, JPEG, (multi)(*.fpx)"), 1u);
    EXPECT_EQ(rows.count("AutoCAD R14/LT97/LT98 (*.dwg)"), 1u);

    const CString filter = SaveAsFilter(List({TRUE, FALSE}, 2));
    // The 50 characters are the first row with its pattern, 32 long, and the 18 of the next name,
    // which shows the dwg row ahead of its twin of the same name.
    EXPECT_EQ(filter.Left(50), CString("AutoCAD 2000-2002 (*.dwg)|*.dwg|AutoCAD 2000-2002 "));
    EXPECT_EQ(filter.Right(2), CString("||"));
}

TEST_F(SaveAsTest, InitialTypeByDocumentKind) {
    const SaveAsList list = List({TRUE, TRUE}, 2);
    // InitialSaveAsType counts from 1 and gives 0 for no preselection, which becomes null here.
    auto at = [&](int index) { return index > 0 ? list[index - 1].get() : nullptr; };
    // A raster without source format: the native entry only behind a ".QZJ" path.
    ASSERT_TRUE(at(InitialSaveAsType(list, 2, -1, -1, "/d/plan.QZJ")));
    EXPECT_EQ(at(InitialSaveAsType(list, 2, -1, -1, "/d/plan.QZJ"))->m_nKind, kSaveAsNative);
    EXPECT_EQ(InitialSaveAsType(list, 2, -1, -1, "/d/plan.tif"), 0);
    // A savable source format wins whatever the extension.
    const SaveAsList withTiff = List({TRUE, TRUE}, 2);
    // Looks the code up in the list instead of fixing a number; with several TIFF entries the last
    // one is used. -1 stands for no source format, so the assert below keeps the check from
    // running without one.
    int tiffCode = -1;
    for (auto& e : withTiff)
        if (e->m_nKind == kSaveAsRaster && e->m_strExt.CompareNoCase("tif") == 0) tiffCode = e->m_nCode;
    ASSERT_NE(tiffCode, -1);
    // The path ends in ".qzj", which would select the native entry if the source format did not
    // come first.
    EXPECT_EQ(at(InitialSaveAsType(list, 2, tiffCode, -1, "/d/plan.qzj"))->m_nCode, tiffCode);
    // A vector document starts on the native type even with a path that has no extension, and a
    // DWG document on the entry with its own code, 1023. Kind 5 gets no preselection.
    EXPECT_EQ(at(InitialSaveAsType(list, 1, -1, -1, "x"))->m_nKind, kSaveAsNative);
    EXPECT_EQ(at(InitialSaveAsType(list, 3, -1, 1023, "x"))->m_nCode, 1023);
    EXPECT_EQ(InitialSaveAsType(list, 5, -1, -1, "x"), 0);
}

TEST_F(SaveAsTest, NothingShownSaysSoAndOpensNoDialog) {
    host.shown = {FALSE, FALSE};
    CQentXPDoc doc;
    doc.m_nKind = 2;
    // The hint is the only reaction: with both flags off, the save returns before a file dialog is
    // opened.
    doc.OnFileSaveAs();
    ASSERT_EQ(docHost.messages.size(), 1u);
    EXPECT_EQ(docHost.messages[0], "There is nothing to save");
    EXPECT_TRUE(host.dialogs.empty());
}

TEST_F(SaveAsTest, A4VectorAsTiffAt300DpiAndBackReopensTheFirstChoice) {
    CQentXPDoc doc;
    MakeA4Vector(doc);
    ASSERT_EQ(doc.GetDrawingSize(), CSize(2100000, 2970000));
    doc.SetPathName(Path("a4.QZJ").c_str(), FALSE);
    const std::string target = Path("a4.tif");
    host.dpi = 300;
    // The first answer is thrown away by the page result 4, which is "<< Back"; the second is
    // confirmed and saved. The dialog has to reopen with the document's own name, not with x.qzj.
    host.answers = {{"Qent 6.0", Path("x.qzj")}, {"TIFF, CCITT, Group 4", target}};
    host.pageResults = {4, IDOK};
    doc.OnFileSaveAs();
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[0], host.dialogs[1]); // same name and type after "<< Back"
    EXPECT_EQ(host.dialogs[0].first, Path("a4.QZJ"));
    // 254000 units are one inch: 2100000 / 254000 * 300 is 2480.3 and 2970000 / 254000 * 300 is
    // 3507.9, rounded to 2480 and 3508.
    EXPECT_EQ(host.rendered, CSize(2480, 3508));
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    const std::string info = Run("tiffinfo '" + target + "' 2>&1");
    EXPECT_NE(info.find("Image Width: 2480 Image Length: 3508"), std::string::npos) << info;
    // No temporary file stays behind.
    EXPECT_EQ(Run("ls -A '" + dir + "' | grep -c XXXX; ls -A '" + dir + "' | grep -c '^\\.'"), "0\n0\n");
}

TEST_F(SaveAsTest, NativeEntryKeepsPathAndTitle) {
    CQentXPDoc doc;
    MakeA4Vector(doc);
    doc.SetPathName(Path("own.QZJ").c_str(), FALSE);
    const CString title = doc.GetTitle();
    host.answers = {{"Qent 6.0", Path("copy.qzj")}};
    doc.OnFileSaveAs();
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    // Saving under another name writes a copy; the document stays tied to own.QZJ.
    EXPECT_EQ(doc.GetPathName(), CString(Path("own.QZJ").c_str()));
    EXPECT_EQ(doc.GetTitle(), title);
    EXPECT_EQ(Run("unzip -tq '" + Path("copy.qzj") + "' >/dev/null 2>&1 && echo ok"), "ok\n");
}

TEST_F(SaveAsTest, AFailedSaveKeepsTheOldFileAndShowsWhy) {
    struct Case {
        const char* what;
        const char* entry;
        BOOL render;
        // On POSIX the mode of a file does not stop a rename over it, only the rights on its
        // folder matter, so the refusal expected here is not one that the rename gives by itself.
        bool readOnly;
        const char* message;
    } cases[] = {
            {"nothing rendered", "TIFF, CCITT, Group 4", FALSE, false, "could not be drawn"},
            {"read-only target", "TIFF, CCITT, Group 4", TRUE, true, "cannot be replaced"},
            {"DWG row", "AutoCAD 2013 (*.dwg)", TRUE, false, "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The extension fits the chosen type, so that no question about name and type comes up and
        // the failure itself is the only thing reported.
        const std::string target = Path(std::string("old_") + (c.entry[0] == 'A' ? "a.dwg" : "a.tif"));
        WriteAll(target, "the old file");
        ::chmod(target.c_str(), c.readOnly ? 0444 : 0644);
        const std::string before = Sha256(target);
        CQentXPDoc doc;
        MakeA4Vector(doc);
        host.render = c.render;
        host.answers = {{c.entry, target}};
        // The hosts live as long as the test, so messages from the previous case would spoil the
        // count.
        docHost.messages.clear();
        doc.OnFileSaveAs();
        ASSERT_EQ(docHost.messages.size(), 1u);
        EXPECT_NE(docHost.messages[0].find(c.message), std::string::npos) << docHost.messages[0];
        // The hash was taken after the chmod and before the save, so an equal one means that the
        // old content is untouched.
        EXPECT_EQ(Sha256(target), before);
        EXPECT_EQ(Run("ls -A '" + dir + "' | grep -c '^\\.'"), "0\n");
        ::chmod(target.c_str(), 0644);
    }
}

TEST_F(SaveAsTest, AnExportIntoAnUnwritableFolderIsReported) {
    // A folder that cannot take a file (a plain file stands in its place;
    // permissions do not stop root).
    const std::string folder = Path("locked");
    // Creating a.plt below a plain file fails for root as well.
    WriteAll(folder, "not a folder");
    CQentXPDoc doc;
    MakeA4Vector(doc);
    host.answers = {{"HP-GL/1", folder + "/a.plt"}};
    doc.OnFileSaveAs();
    ASSERT_EQ(docHost.messages.size(), 1u);
    EXPECT_NE(docHost.messages[0].find("Cannot write in the folder"), std::string::npos);
    // And in a writable one the export arrives.
    docHost.messages.clear();
    host.answers = {{"HP-GL/1", Path("a.plt")}};
    doc.OnFileSaveAs();
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    // PD is the HP-GL command for pen down, so the plot contains a drawn line and not just a
    // header.
    EXPECT_NE(ReadAll(Path("a.plt")).find("PD"), std::string::npos);
}

TEST_F(SaveAsTest, EveryWriterNamesTheTargetNotTheTemporaryFile) {
    // Both check and want are format strings that may take the target path. A percent sign in the
    // output is therefore written double: "%%%%Title" becomes "%%Title".
    struct Case {
        const char* entry;
        const char* name;
        std::string check; // a shell command over the target printing what it names
        std::string want;
    } cases[] = {
            {"Qent 6.0", "copy.qzj", "unzip -Z1 '%s'", "copy.qzj\n"},
            {"Qent 6.0", "copy.qzj", "unzip -p '%s' | grep -o 'filename=\"[^\"]*\"'", "filename=\"copy.qzj\"\n"},
            // The Global section's lines joined: the file name twice.
            {"IGES 5.1", "plan.igs", "grep -a '^.\\{72\\}G' '%s' | cut -c1-72 | tr -d '\\n' | grep -o ',8Hplan.igs,' | wc -l",
             "2\n"},
            {"Postscript AI-88", "plan.eps", "grep -a '^%%%%Title' '%s' | tr -d '\\r'", "%%%%Title: %s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        CQentXPDoc doc;
        MakeA4Vector(doc);
        // The document's own name differs from the target, so a writer that put the wrong one of
        // the two into the file is noticed.
        doc.SetPathName(Path("own.QZJ").c_str(), FALSE);
        const std::string target = Path(c.name);
        host.answers = {{c.entry, target}};
        docHost.messages.clear();
        doc.OnFileSaveAs();
        ASSERT_TRUE(docHost.messages.empty()) << docHost.messages[0];
        char command[512], want[512];
        // Both buffers hold 512 bytes; snprintf cuts anything longer, which would show as a failed
        // comparison or command.
        std::snprintf(command, sizeof command, c.check.c_str(), target.c_str());
        std::snprintf(want, sizeof want, c.want.c_str(), target.c_str());
        EXPECT_EQ(Run(command), want);
        EXPECT_EQ(Run("ls -A '" + dir + "' | grep -c '^\\.'"), "0\n");
    }
}

TEST_F(SaveAsTest, ANewFileGetsTheUmasksModesAndAReplacedOneKeepsItsOwn) {
    // A new file gets 0666 without the umask bits: 022 gives 644, 002 gives 664 and 027 gives 640.
    // An old file's mode wins over the umask, as 0666 under 022 shows, which stays 666.
    struct Case {
        const char* what;
        const char* entry;
        const char* name;
        mode_t umask;
        int oldMode; // 0: no old file
        const char* want;
    } cases[] = {
            {"new native, umask 022", "Qent 6.0", "a.qzj", 022, 0, "644\n"},
            {"new export, umask 002", "HP-GL/1", "b.plt", 002, 0, "664\n"},
            {"new raster, umask 027", "TIFF, CCITT, Group 4", "c.tif", 027, 0, "640\n"},
            {"replaced native keeps 0640", "Qent 6.0", "d.qzj", 022, 0640, "640\n"},
            {"replaced export keeps 0666", "HP-GL/1", "e.plt", 022, 0666, "666\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = Path(c.name);
        if (c.oldMode) {
            // The mode is set after writing, because the creation of the old file is itself
            // subject to the umask in force.
            WriteAll(target, "old");
            ::chmod(target.c_str(), static_cast<mode_t>(c.oldMode));
        }
        // The umask belongs to the whole process. It is put back right after the save and before
        // the first assert, which could leave the test early.
        const mode_t before = ::umask(c.umask);
        CQentXPDoc doc;
        MakeA4Vector(doc);
        host.answers = {{c.entry, target}};
        docHost.messages.clear();
        doc.OnFileSaveAs();
        ::umask(before);
        ASSERT_TRUE(docHost.messages.empty()) << docHost.messages[0];
        // Without this check a replaced file could pass on its mode alone, since an untouched one
        // has the expected mode too.
        EXPECT_NE(ReadAll(target), "old");
        EXPECT_EQ(Mode(target), c.want);
    }
}

TEST_F(SaveAsTest, TheTypedNameAndTheChosenTypeAgree) {
    // The chosen type is TIFF throughout, and the magic bytes tell which writer ran: 49492a00
    // begins a little-endian TIFF, 89504e47 a PNG. An empty written marks the case where the user
    // goes back to the dialog.
    struct Case {
        const char* what;
        const char* typed;
        std::deque<int> answers; // to the questions, in order
        const char* written;     // the file that is there afterwards ("" none)
        const char* magic;       // its first bytes (hex)
        int questions;
    } cases[] = {
            {"no extension gets the type's", "a", {}, "a.tif", "49492a00", 0},
            {"the type's extension in capitals fits", "b.TIF", {}, "b.TIF", "49492a00", 0},
            {"an extension no type has is kept", "c.scan", {}, "c.scan", "49492a00", 0},
            {"another type's extension, Yes: that type", "d.png", {IDYES}, "d.png", "89504e47", 1},
            {"another type's extension, No: the chosen type", "e.png", {IDNO}, "e.tif", "49492a00", 1},
            {"another type's extension, Cancel: choose again", "f.png", {IDCANCEL}, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQentXPDoc doc;
        MakeA4Vector(doc);
        // The cancel case reads dialogs[1] as its own second dialog, so records of earlier cases
        // have to go.
        host.dialogs.clear();
        host.answers = {{"TIFF, CCITT, Group 4", Path(c.typed)}};
        docHost.answers = c.answers;
        docHost.questions.clear();
        docHost.messages.clear();
        doc.OnFileSaveAs();
        EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
        ASSERT_EQ(docHost.questions.size(), static_cast<size_t>(c.questions));
        if (c.questions) {
            // The name offered for No is the typed one with its extension exchanged: "d.png"
            // becomes "d.tif". One letter of the typed name is enough, as the stems here are one
            // letter long.
            EXPECT_EQ(docHost.questions[0],
                      std::string("The name ") + c.typed +
                              " is of the type \"Portable Network Graphics\", but the type \"TIFF, CCITT, Group 4, "
                              "(multi)\" is chosen.\n\nYes: save as Portable Network Graphics, named " + c.typed +
                              ".\nNo: save as TIFF, CCITT, Group 4, (multi), named " +
                              std::string(c.typed).substr(0, 1) + ".tif.\nCancel: choose again.");
        }
        if (*c.written) {
            EXPECT_EQ(Run("head -c 4 '" + Path(c.written) + "' | xxd -p"), std::string(c.magic) + "\n");
        } else {
            // Choose again: the dialog comes back with what was typed and chosen.
            ASSERT_EQ(host.dialogs.size(), 2u);
            EXPECT_EQ(host.dialogs[1].first, Path(c.typed));
            // The flags and the kind match the host's default and the A4 document, so this list
            // has the same order as the one in the dialog; the index counts from 1.
            const SaveAsList list = List({TRUE, TRUE}, 1);
            ASSERT_GT(host.dialogs[1].second, 0);
            EXPECT_EQ(list[host.dialogs[1].second - 1]->m_strName, CString("TIFF, CCITT, Group 4, (multi)"));
        }
        EXPECT_EQ(Run("ls -A '" + dir + "' | grep -c '^\\.'"), "0\n");
        // Empties the folder, so that no case meets a file left by the one before and gets an
        // extra question about replacing it.
        std::system(("rm -f '" + dir + "'/*").c_str());
    }
    // A name made by the type's extension that exists is replaced only when the user agrees.
    WriteAll(Path("g.tif"), "old");
    CQentXPDoc doc;
    MakeA4Vector(doc);
    // The typed name "g" does not exist, but "g.tif" does. The question has to name the completed
    // path, and No leaves the old content in place.
    host.answers = {{"TIFF, CCITT, Group 4", Path("g")}};
    docHost.answers = {IDNO};
    docHost.questions.clear();
    doc.OnFileSaveAs();
    ASSERT_EQ(docHost.questions.size(), 1u);
    EXPECT_EQ(docHost.questions[0], Path("g.tif") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadAll(Path("g.tif")), "old");
}
