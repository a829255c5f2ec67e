// Save As into drawing files: DXF with the document's vectors (checked by
// ezdxf and ogrinfo), a raster reference written beside the DXF, and the
// DWG rows refused with the old file kept.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "cadexchange/saveformats.h"
#include "document/docsave.h"
#include "document/foreign/foreigncad.h"
#include "document/foreign/saveascad.h"
#include "document/foreignchain.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/emf.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/clipboard.h"
#include "platform/winapi/globalmem.h"
#include "raster/craster.h"
#include "tests/document/doctest.h"
#include "tests/raster/dialogs/sizestest.h"
#include "tests/platform/cadkit/dgnbuild.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

// The drawing writers as they are, the dialogs scripted.
class CScriptedCadHost : public CSaveAsCadHost {
public:
    // The document is ignored: each test decides which parts count as shown, whatever the document
    // really holds.
    CSaveAsShown GetShown(CQentXPDoc*) override { return shown; }
    // Stands in for the file dialog. It notes what the dialog would have started with, then picks
    // the filter entry whose description begins with entry and hands back target. When no
    // description matches, typeIndex keeps the value it came with.
    BOOL ChooseTarget(const CString& filter, const CString& initialName, int& typeIndex, CString& path) override {
        // Noted before typeIndex is changed below, so offered holds the type Save As proposed and
        // not the one the script picks.
        offered.emplace_back(initialName.GetString(), typeIndex);
        filters = filter.GetString();
        // The current call is already counted in offered, so dialogsAnswered = 1 answers the first
        // dialog and cancels the second.
        if (offered.size() > static_cast<size_t>(dialogsAnswered)) return FALSE;
        int n = 0;
        // The filter is a run of description|pattern pairs closed by an extra bar. In "A
        // (*.a)|*.a|B (*.b)|*.b||" the first description ends at bar 7 and its pattern at bar 11,
        // so the second starts at 12 and gets n = 2. The next start is 24, which is itself a bar,
        // and the loop ends.
        for (int start = 0; start < filter.GetLength();) {
            const int bar = filter.Find('|', start);
            if (bar <= start) break;
            ++n;
            if (filter.Mid(start, bar - start).Find(entry.c_str()) == 0) typeIndex = n;
            start = filter.Find('|', bar + 1) + 1;
            // Find gives -1 when no bar follows the pattern, which makes start 0. Without this
            // test the loop would begin again at the first entry.
            if (start == 0) break;
        }
        path = target.c_str();
        return TRUE;
    }
    // With realPages the base class shows its own page, which a modal driver must then answer.
    // Otherwise the values are filled in from the script and 1 lets the save go on.
    int ShowOptionPage(CQentXPDoc* doc, const CSaveAsFT& e, CSaveAsValues& values, const CString& initialName,
                       const CString& to) override {
        if (realPages) return CSaveAsCadHost::ShowOptionPage(doc, e, values, initialName, to);
        values.strRasterRef = rasterRef.c_str();
        values.nRasterRefFormat = 29;
        values.nDpi = 100;
        values.bOle = ole;
        return 1;
    }
    // A small picture on the clipboard, as the view puts its picture there.
    BOOL CopyPictureToClipboard(CQentXPDoc* doc) override {
        // The bounding box is taken at the moment of copying, because the document has its own
        // selection back by the time the test can look.
        if (doc->m_pRasterSel) doc->m_pRasterSel->GetRgnBox(&pictured);
        // With picture off the call fails before the clipboard is emptied, so this path leaves the
        // clipboard's contents as they were.
        if (!picture || !::OpenClipboard(nullptr)) return FALSE;
        ::EmptyClipboard();
        // Without a file name the metafile lives in memory. Once SetClipboardData has taken the
        // closed handle it belongs to the clipboard, so it is not deleted here.
        HDC dc = ::CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
        ::Rectangle(dc, 0, 0, 200, 100);
        ::SetClipboardData(CF_ENHMETAFILE, ::CloseEnhMetaFile(dc));
        ::CloseClipboard();
        return TRUE;
    }
    // A new raster of exactly the size and resolution asked for, with nothing drawn into it; the
    // tests look at the files' structure and not at pixels.
    CRaster* RenderToRaster(CQentXPDoc*, int width, int height, int dpi, int) override {
        return new CRaster(dpi, 0, width, height, 0, 0);
    }
    // The vectors come first and the raster second: {TRUE, FALSE} is a save of vectors only.
    CSaveAsShown shown{TRUE, TRUE};
    std::string entry, target, rasterRef;
    BOOL ole = FALSE, picture = TRUE, realPages = FALSE;
    CRect pictured;
    // High enough that every file dialog is answered unless a test lowers it.
    int dialogsAnswered = 1000;
    std::vector<std::pair<std::string, int>> offered; // initial name and type of each file dialog
    std::string filters;                              // the last dialog's filter
    // The description of the filter's entry at the 1-based index.
    std::string FilterName(int index) const {
        // Each round steps over two bars, the one after the description and the one after the
        // pattern. For index 2 of "A (*.a)|*.a|B (*.b)|*.b||" the position goes 0, 7, 11, 12 and
        // the text up to bar 19 is returned. An index past the bars gives an empty string.
        size_t at = 0;
        for (int n = 1; n < index && at != std::string::npos; ++n) {
            at = filters.find('|', at);
            if (at != std::string::npos) at = filters.find('|', at + 1);
            if (at != std::string::npos) ++at;
        }
        return at == std::string::npos ? std::string() : filters.substr(at, filters.find('|', at) - at);
    }
};

// Fixture for saves into drawing files: it installs the scripted hosts and the real foreign CAD
// readers, and builds the documents that the tests save.
class SaveAsCadTest : public DocTest {
protected:
    // A DXF drawing of one circle, written by ezdxf, opened as a DWG document.
    void OpenCircleDrawing(CQentXPDoc& doc) {
        const std::string dxf = Path("plan.dxf");
        WriteAll(Path("make.py"),
                 "import ezdxf, sys\n"
                 "doc = ezdxf.new('R2010')\n"
                 "doc.modelspace().add_circle((200, 100), 30)\n"
                 "doc.saveas(sys.argv[1])\n");
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with an unopened document.
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + Path("make.py") + "' '" + dxf + "'").c_str()), 0)
                << "needs python3-ezdxf";
        ASSERT_TRUE(doc.OnOpenDocument(dxf.c_str())) << doc.m_strReadError.GetString();
    }
    // Save As of a document of the kind with two lines, the view showing shown.
    void SaveLines(CQentXPDoc& doc, int kind, CSaveAsShown shown, const char* entry, const std::string& target) {
        // The lines go in first and the kind is set afterwards, so the kind passed in is the one
        // that Save As sees.
        AddLines(doc);
        doc.m_nKind = kind;
        host.shown = shown;
        host.entry = entry;
        host.target = target;
        doc.OnFileSaveAs();
    }
    // A raster document of an A4 page at 100 dpi with two lines.
    void MakeA4Raster(CQentXPDoc& doc) {
        AddLines(doc);
        // The pointer is overwritten on the next line, so the raster the document already has must
        // be deleted first.
        delete doc.m_pRaster;
        // 827 x 1169 pixels at 100 dpi are 8.27 x 11.69 inches, which is 210 x 297 mm.
        doc.m_pRaster = new CRaster(100, 0, 827, 1169, 0, 0);
        doc.m_nKind = 2;
    }
    void AddLines(CQentXPDoc& doc) {
        // Handed over to the document by TakeVectorDatabase below, so it is not deleted here.
        auto* vdb = new CQZVdb;
        vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
        vdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
        vdb->AddEntity(new CEntityLine(500000, 0, 0, 500000, 0xFF, 0, FALSE), nullptr);
        doc.TakeVectorDatabase(vdb);
        // The extent is set outright to A4, 2100000 x 2970000 for 210 x 297 mm. That makes 10000
        // units a millimetre, so the two crossing lines span a 50 mm square.
        doc.m_pVdb->GetExtent(0) = CRect(0, 0, 2100000, 2970000);
    }
    // Order matters here: members are destroyed in reverse, so each scope object goes before the
    // host or reader set it points to. Swapping a pair would leave an installed pointer to a
    // destroyed object for a moment.
    CTestDocumentHost docHost;
    ScopedDocumentHost docScope{&docHost};
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
    CScriptedCadHost host;
    ScopedSaveAsHost scope{&host};
};

} // namespace

// The drawing's own circle and the document's added vectors must both arrive in the new file, and
// ezdxf must accept the result.
TEST_F(SaveAsCadTest, DxfDocumentWithVectorsAsDxf2000PassesTheAudit) {
    CQentXPDoc doc;
    ASSERT_NO_FATAL_FAILURE(OpenCircleDrawing(doc));
    // A drawing read from DXF has kind 3; the rest of the test relies on that path through Save
    // As.
    ASSERT_EQ(doc.m_nKind, 3);
    // These lines go into the document's vector database and not into the drawing that was read,
    // so the save has to merge the two.
    doc.m_pVdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
    doc.m_pVdb->AddEntity(new CEntityLine(500000, 0, 0, 500000, 0xFF, 0, FALSE), nullptr);
    host.entry = "AutoCAD 2000-2002 (*.dxf)";
    host.target = Path("out.dxf");
    doc.OnFileSaveAs();
    // The streamed message is evaluated only when the check fails, and then messages has an
    // element; on success messages[0] is never touched.
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    // The dialog started at the version of the DXF read (R2010).
    ASSERT_EQ(host.offered.size(), 1u);
    EXPECT_EQ(host.FilterName(host.offered[0].second), "AutoCAD 2010 (*.dxf)");
    // Run gives back the command's output, so the shell appends the exit status as text for the
    // next line to find.
    const std::string audit = Run("/usr/bin/python3 -m ezdxf audit '" + host.target + "' 2>&1; echo rc=$?");
    EXPECT_NE(audit.find("rc=0"), std::string::npos) << audit;
    // AC1015 is the version tag that AutoCAD 2000 drawings carry in their header.
    EXPECT_NE(ReadAll(host.target).find("AC1015"), std::string::npos);
    const std::string info = Run("ogrinfo -ro -al '" + host.target + "' 2>&1");
    EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info; // the circle and the two lines
    EXPECT_NE(info.find("LINESTRING"), std::string::npos) << info;
}

TEST_F(SaveAsCadTest, VectorsOnlyGiveANewDxfDrawing) {
    CQentXPDoc doc;
    // Kind 2 comes with no drawing to start from, so the writer has to make one holding just the
    // two lines. AC1014 below is the R14 tag.
    SaveLines(doc, 2, {TRUE, FALSE}, "AutoCAD R14/LT97/LT98 (*.dxf)", Path("vec.dxf"));
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    EXPECT_NE(ReadAll(host.target).find("AC1014"), std::string::npos);
    EXPECT_NE(Run("ogrinfo -ro -al '" + host.target + "' 2>&1").find("Feature Count: 2"), std::string::npos);
}

// The raster goes into a TIFF of its own and the drawing only refers to it, so both files are
// checked.
TEST_F(SaveAsCadTest, RasterDocumentWithAnExternalRasterWritesAG4TiffBeside) {
    CQentXPDoc doc;
    MakeA4Raster(doc);
    // The document does have two lines, but they are reported as not shown, which leaves the
    // raster as the only part to save.
    host.shown = {FALSE, TRUE};
    host.entry = "AutoCAD 2000-2002 (*.dxf)";
    host.target = Path("a1.dxf");
    host.rasterRef = Path("a1.tif");
    doc.OnFileSaveAs();
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    const std::string tiff = Run("tiffinfo '" + host.rasterRef + "' 2>&1");
    EXPECT_NE(tiff.find("CCITT Group 4"), std::string::npos) << tiff;
    const std::string dxfText = ReadAll(host.target);
    // The drawing must hold an IMAGE entity and also the name of the raster file, or the reference
    // would lead nowhere.
    EXPECT_NE(dxfText.find("IMAGE"), std::string::npos);
    EXPECT_NE(dxfText.find("a1.tif"), std::string::npos);
}

// The refusal has to come before the first write. Both ways of storing the raster are tried, the
// external reference (IMAGE) and the embedded picture (OLE2FRAME).
TEST_F(SaveAsCadTest, AVersionThatCannotHoldTheRasterPartRefusesBeforeAnyFileIsWritten) {
    struct Case {
        const char* entry;
        BOOL ole;
        const char* says;
    } cases[] = {
            {"AutoCAD R11/12/LT2 (*.dxf)", FALSE, "IMAGE entities cannot be saved as AutoCAD R11/12/LT2 (*.dxf)"},
            {"AutoCAD R13/LT95 (*.dxf)", FALSE, "IMAGE entities cannot be saved as AutoCAD R13/LT95 (*.dxf)"},
            {"AutoCAD R11/12/LT2 (*.dxf)", TRUE, "OLE2FRAME entities cannot be saved as AutoCAD R11/12/LT2 (*.dxf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        CQentXPDoc doc;
        MakeA4Raster(doc);
        host.shown = {FALSE, TRUE};
        host.entry = c.entry;
        host.target = Path("r12.dxf");
        // The embedded picture needs no raster file, so the reference is left empty for that case.
        host.rasterRef = c.ole ? "" : Path("r12.tif");
        host.ole = c.ole;
        // The host is shared by all the cases, so the previous refusal has to go before messages
        // are counted.
        docHost.messages.clear();
        doc.OnFileSaveAs();
        ASSERT_EQ(docHost.messages.size(), 1u);
        // rfind with position 0 can match only at the very start, so this reads "begins with";
        // whatever follows in the message is left open.
        EXPECT_EQ(docHost.messages[0].rfind(c.says, 0), 0u) << docHost.messages[0];
        // Nothing at all in the folder: no drawing, no raster, no temporary file.
        EXPECT_EQ(Run("ls -A '" + dir + "'"), "") << c.entry;
    }
}

namespace {
// The clipboard's text, "" when it holds none.
std::string ClipboardText() {
    std::string text;
    // A clipboard that cannot be opened also gives "", which fails the comparisons with "kept
    // text" instead of passing them by accident.
    if (!::OpenClipboard(nullptr)) return text;
    if (auto* g = reinterpret_cast<HGLOBAL>(::GetClipboardData(CF_TEXT)))
        if (const char* p = static_cast<const char*>(::GlobalLock(g))) {
            // Copied while the memory is locked; the handle stays the clipboard's property and is
            // not freed here.
            text = p;
            ::GlobalUnlock(g);
        }
    ::CloseClipboard();
    return text;
}
void PutClipboardText(const char* text) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    // One byte more than the length for the closing zero: "kept text" has 9 characters and takes
    // 10 bytes. The clipboard needs movable memory and owns the block once SetClipboardData has
    // succeeded.
    HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::strcpy(static_cast<char*>(::GlobalLock(g)), text);
    ::GlobalUnlock(g);
    ::SetClipboardData(CF_TEXT, g);
    ::CloseClipboard();
}
}  // namespace

// Making the embedded picture goes through the user's selection and clipboard, so the test sets
// both beforehand and checks that they return, after a good save and after a failed one.
TEST_F(SaveAsCadTest, TheEmbeddedPictureGoesIntoTheDrawingAndSelectionAndClipboardComeBack) {
    CQentXPDoc doc;
    MakeA4Raster(doc);
    CRgn* selection = new CRgn;
    // Much smaller than the raster, so the rectangle noted in pictured shows whether the whole
    // raster was selected in its place.
    selection->CreateRectRgn(10, 10, 20, 20);
    doc.m_pRasterSel = selection;
    PutClipboardText("kept text");
    host.shown = {TRUE, TRUE};
    host.entry = "AutoCAD 2000-2002 (*.dxf)";
    host.target = Path("ole.dxf");
    host.ole = TRUE;
    doc.OnFileSaveAs();
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    EXPECT_EQ(host.pictured, CRect(0, 0, 827, 1169)); // the whole raster was selected for the picture
    // The pointers are compared, so the very same region object must come back and not a copy of
    // it.
    EXPECT_EQ(doc.m_pRasterSel, selection);
    EXPECT_EQ(ClipboardText(), "kept text");
    // The text alone would not prove a full restore; the metafile used for the transfer must be
    // gone too.
    EXPECT_FALSE(::IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_NE(ReadAll(host.target).find("OLE2FRAME"), std::string::npos);
    const std::string audit = Run("/usr/bin/python3 -m ezdxf audit '" + host.target + "' 2>&1; echo rc=$?");
    EXPECT_NE(audit.find("rc=0"), std::string::npos) << audit;

    // Without a picture nothing is written and the old file stays.
    WriteAll(host.target, "old");
    // The same document is saved again, now with a copy that fails. The first save left no
    // message, so the single one counted below belongs to this save.
    host.picture = FALSE;
    doc.OnFileSaveAs();
    ASSERT_EQ(docHost.messages.size(), 1u);
    EXPECT_NE(docHost.messages[0].find("picture"), std::string::npos) << docHost.messages[0];
    EXPECT_EQ(ReadAll(host.target), "old");
    EXPECT_EQ(ClipboardText(), "kept text");
}

// Going back from the option page must not carry over what was picked in the first file dialog.
TEST_F(SaveAsCadTest, BackOnThePageReopensTheFileDialogAtTheInitialNameAndType) {
    CQentXPDoc doc;
    AddLines(doc);
    doc.m_nKind = 1;
    doc.SetPathName(Path("plan.qzj").c_str(), FALSE);
    host.realPages = TRUE;
    host.dialogsAnswered = 1; // the second file dialog is cancelled
    host.entry = "TIFF, CCITT, Group 4";
    host.target = Path("plan.tif");
    CString caption;
    // Registered before the save, because the option page is modal and control returns here only
    // after it has closed. The driver notes the page's caption and then clicks the button that
    // leads back.
    DriveModal({[&](CWnd* d) {
        d->GetWindowText(caption);
        Click(d, 1301);
    }});
    doc.OnFileSaveAs();
    // Removes the driver so that it cannot answer a dialog opened later.
    AfxClearModalDrivers();
    EXPECT_EQ(caption, "Save to raster");
    ASSERT_EQ(host.offered.size(), 2u);
    // Between the two dialogs the script changed both the type and the path, so equal pairs show
    // that the second one started afresh.
    EXPECT_EQ(host.offered[1], host.offered[0]);
    EXPECT_EQ(host.offered[0].first, Path("plan.qzj"));
    EXPECT_GT(host.offered[0].second, 0); // the native entry
    EXPECT_FALSE(std::filesystem::exists(host.target));
}

TEST_F(SaveAsCadTest, DwgAndDwfRowsAreRefusedAndTheOldFileStays) {
    for (const char* row : {"AutoCAD 2013 (*.dwg)", "Drawing Web Format 6.0 Binary"}) {
        SCOPED_TRACE(row);
        CQentXPDoc doc;
        AddLines(doc);
        doc.m_nKind = 1;
        host.entry = row;
        // Rows beginning with "AutoCAD" get the .dwg name and the other row the .dwf name.
        host.target = Path(row[0] == 'A' ? "old.dwg" : "old.dwf");
        WriteAll(host.target, "old drawing");
        docHost.messages.clear();
        doc.OnFileSaveAs();
        ASSERT_EQ(docHost.messages.size(), 1u);
        // Either refusal text is accepted for either row.
        EXPECT_TRUE(docHost.messages[0] == kDwgNotWritten || docHost.messages[0] == kDwfNotWritten)
                << docHost.messages[0];
        EXPECT_EQ(ReadAll(host.target), "old drawing");
    }
}

TEST_F(SaveAsCadTest, ADrawingSaveThatWritesNothingLeavesTheTarget) {
    WriteAll(Path("keep.dxf"), "kept");
    CQentXPDoc doc;
    // The document has vectors only, while the host reports just the raster as shown, so no part
    // is left to save.
    SaveLines(doc, 1, {FALSE, TRUE}, "AutoCAD 2000-2002 (*.dxf)", Path("keep.dxf"));
    ASSERT_EQ(docHost.messages.size(), 1u);
    EXPECT_NE(docHost.messages[0].find("Nothing was written"), std::string::npos) << docHost.messages[0];
    EXPECT_EQ(ReadAll(host.target), "kept");
}

// Here the drawing's own save command runs, which takes its answers through the common dialog hook
// and not through the scripted host.
TEST_F(SaveAsCadTest, SaveDwgWritesTheDrawingWithTheVectorsOrShowsTheRefusal) {
    CQentXPDoc doc;
    ASSERT_NO_FATAL_FAILURE(OpenCircleDrawing(doc));
    doc.m_pVdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
    int dxf2000 = 0, dwg2013 = 0;
    // The dialog's filter index counts from 1 in the order of the format list, hence i + 1; 0
    // would mean that the row was not found.
    for (size_t i = 0; i < GetSaveFormats().size(); ++i) {
        const CSaveFormat& f = GetSaveFormats()[i];
        if (f.nFileType == 1 && f.strFilter.Find("2000-2002") >= 0) dxf2000 = static_cast<int>(i) + 1;
        if (f.nFileType == 0 && f.strFilter.Find("2013") >= 0) dwg2013 = static_cast<int>(i) + 1;
    }
    struct Case {
        int type;
        const char* name;
        bool written;
    } cases[] = {{dxf2000, "out.dxf", true}, {dwg2013, "old.dwg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path(c.name);
        if (!c.written) WriteAll(target, "old drawing");
        int option = -1;
        // The hook answers the dialog in place of a user. It reads m_nOption before changing
        // anything, so option holds the state the dialog opened with.
        AFX_COMMONDLG_HOOK old = AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialogSaveOption*>(d);
            option = f->m_nOption;
            f->m_strFileName = target.c_str();
            f->m_ofn.nFilterIndex = c.type;
            return IDOK;
        });
        docHost.messages.clear();
        doc.OnSaveDwgAs();
        // Put back before the checks: the lambda refers to locals of this round, and an ASSERT
        // that leaves the test must not leave it installed.
        AfxSetCommonDialogHook(old);
        EXPECT_EQ(option, 2); // "Include vectors" checked: the document has vectors
        if (c.written) {
            EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
            // The circle that was read and the one added line make two features.
            EXPECT_NE(Run("ogrinfo -ro -al '" + target + "' 2>&1").find("Feature Count: 2"), std::string::npos);
        } else {
            ASSERT_EQ(docHost.messages.size(), 1u);
            EXPECT_EQ(ReadAll(target), "old drawing");
        }
    }
}

// A drawing with what R12 cannot hold (a hatch, a second paper layout with a
// line): Save As and Save DWG As name both in one question before anything is
// written; OK saves the first version that holds them all, Cancel nothing.
// A version that holds everything asks nothing.
TEST_F(SaveAsCadTest, WhatAVersionCannotHoldIsNamedAndANewerVersionOffered) {
    const std::string dxf = Path("sheets.dxf");
    WriteAll(Path("make.py"),
             "import ezdxf, sys\n"
             "doc = ezdxf.new('R2010')\n"
             "msp = doc.modelspace()\n"
             "msp.add_circle((200, 100), 30)\n"
             "h = msp.add_hatch(color=2)\n"
             "h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10)], is_closed=True)\n"
             "doc.layout('Layout1').add_line((0, 0), (10, 10))\n"
             "doc.layouts.new('Layout2').add_line((0, 0), (20, 20))\n"
             "doc.saveas(sys.argv[1])\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + Path("make.py") + "' '" + dxf + "'").c_str()), 0) << "needs python3-ezdxf";
    // Only Layout2 is named: R12 has room for a single paper space, and Layout1 fills it. The test
    // compares the whole text, so any change of wording in the question has to be made here too.
    const std::string question =
            "HATCH entities and the paper-space layout \"Layout2\" cannot be saved as AutoCAD R11/12/LT2 (*.dxf).\n\n"
            "Save the drawing as AutoCAD 2000-2002 (*.dxf), the first format that holds them? Cancel saves nothing.";
    struct Case {
        const char* what;
        bool saveDwgAs;  // the drawing's own Save As, else the document's
        const char* entry;
        int answer;
        const char* asked;    // the question, "" for none
        const char* written;  // the version written, "" for no file
    } cases[] = {
            {"OK", false, "AutoCAD R11/12/LT2 (*.dxf)", IDOK, question.c_str(), "AC1015"},
            {"Cancel", false, "AutoCAD R11/12/LT2 (*.dxf)", IDCANCEL, question.c_str(), ""},
            {"a version that holds all", false, "AutoCAD 2007 (*.dxf)", IDCANCEL, "", "AC1021"},
            {"OK in Save DWG As", true, "AutoCAD R11/12/LT2 (*.dxf)", IDOK, question.c_str(), "AC1015"},
            {"Cancel in Save DWG As", true, "AutoCAD R11/12/LT2 (*.dxf)", IDCANCEL, question.c_str(), ""},
    };
    // Each case writes to its own name, so a file from an earlier case cannot upset the check that
    // Cancel left none.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(dxf.c_str())) << doc.m_strReadError.GetString();
        const std::string target = Path("out" + std::to_string(index++) + ".dxf");
        docHost.messages.clear();
        docHost.asked.clear();
        docHost.answer = c.answer;
        host.shown = {FALSE, TRUE};
        if (c.saveDwgAs) {
            int row = 0;
            // Save DWG As takes a row number and not a description, so the row whose text begins
            // with the entry is looked up, counted from 1.
            for (size_t i = 0; i < GetSaveFormats().size(); ++i)
                if (GetSaveFormats()[i].strFilter.Find(c.entry) == 0) row = static_cast<int>(i) + 1;
            AFX_COMMONDLG_HOOK old = AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
                auto* f = dynamic_cast<CFileDialogSaveOption*>(d);
                f->m_strFileName = target.c_str();
                f->m_ofn.nFilterIndex = row;
                return IDOK;
            });
            doc.OnSaveDwgAs();
            AfxSetCommonDialogHook(old);
        } else {
            host.entry = c.entry;
            host.target = target;
            doc.OnFileSaveAs();
        }
        EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
        // An empty string in the table means that no question is expected; the same convention
        // marks a case without a file below.
        if (*c.asked) {
            ASSERT_EQ(docHost.asked.size(), 1u);
            EXPECT_EQ(docHost.asked[0], c.asked);
        } else {
            EXPECT_TRUE(docHost.asked.empty()) << docHost.asked[0];
        }
        if (!*c.written) {
            EXPECT_FALSE(std::filesystem::exists(target));
            continue;
        }
        const std::string bytes = ReadAll(target);
        EXPECT_NE(bytes.find(c.written), std::string::npos);
        // Everything is there: the hatch, and both layouts with their lines.
        const std::string listing = Run("/usr/bin/python3 -c \"import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); "
                                        "print(len(d.modelspace().query('HATCH')), "
                                        "*[len(d.layout(n).query('LINE')) for n in ('Layout1', 'Layout2')])\" '" +
                                        target + "' 2>&1");
        // One hatch in model space, then one line in each of the two layouts.
        EXPECT_EQ(listing, "1 1 1\n");
    }
}

// The document comes from a DGN file and is written as DGN again; ogrinfo counts the features on
// both sides, so the comparison does not rest on the program's own reader.
TEST_F(SaveAsCadTest, DgnDocumentSavedAsV7ReadsBackInOgrinfo) {
    // The design ogr2ogr wrote, opened where it lies (only read).
    const std::string dgn = dgntest::GdalDesign("in", false);
    ASSERT_FALSE(dgn.empty()) << "needs gdal-bin (ogr2ogr)";
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dgn.c_str())) << doc.m_strReadError.GetString();
    ASSERT_EQ(doc.m_nKind, 7);
    host.entry = "Microstation DGN V7";
    host.target = Path("copy.dgn");
    doc.OnFileSaveAs();
    EXPECT_TRUE(docHost.messages.empty()) << docHost.messages[0];
    const std::string before = Run("ogrinfo -ro -al -q '" + dgn + "' 2>&1 | grep -c 'OGRFeature'");
    const std::string after = Run("ogrinfo -ro -al -q '" + host.target + "' 2>&1 | grep -c 'OGRFeature'");
    // Without this check two listings with no features at all would count as equal. grep -c ends
    // its number with a line break, hence "0\n".
    EXPECT_NE(after, "0\n");
    EXPECT_EQ(after, before);
}
