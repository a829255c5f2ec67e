// The compare command over the program's documents, hosts and main frame:
// the pixel frame in whole inches, a failing render, the result document,
// "Fix origin" over two DXF drawings and the manual adjustment with its
// window and tool.
#include "app/comparecmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "app/statusservices.h"
#include "cadexchange/tdwg.h"
#include "document/dochost.h"
#include "output/comparerender.h"
#include "output/dialogs/manadjust.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "tests/app/programframe_fixture.h"
#include "tests/output/comparetest.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/entwmf.h"
#include "vector/vglobals.h"
#include "view/tools/fixmantool.h"

namespace {

// The command with the renders counted, optionally failing from a call on.
class CTestCompare : public CCompareCommand {
public:
    // Renders are numbered from 0, and only the one with this number fails. The default of -1
    // matches none of them.
    int failFrom = -1;   // the render of that number (0, 1) fails
    int renders = 0;
    std::vector<CString> errors;
    std::vector<std::pair<double, double>> scalesSeen;   // both drawings' scales at each render
    CTDwg* watched[2] = {};

protected:
    CRaster* Render(CQentXPDoc* doc, int w, int h, const CRect& world, CString* error) override {
        // The scales are noted before the failure is decided, so a render that fails leaves its
        // entry as well.
        if (watched[0]) scalesSeen.emplace_back(watched[0]->LayoutScale(-1), watched[1]->LayoutScale(-1));
        // The count goes up after the comparison and also for a failing render, so renders tells
        // how many were tried.
        if (renders++ == failFrom) {
            *error = "Not enough memory for the raster";
            return nullptr;
        }
        return CCompareCommand::Render(doc, w, h, world, error);
    }
    // The text is collected instead of shown, so a test can check it and no message box waits for
    // an answer.
    void ShowError(const CString& text) override { errors.push_back(text); }
};

class CompareCommandTest : public ProgramFrameTest {
protected:
    // The settings and the status services are in place before the frame is loaded. The former
    // services are kept, because the registration is global and TearDown has to put them back.
    void SetUp() override {
        ProgramFrameTest::SetUp();
        settings->m_nDisableFunctions = 0x1C;
        previous = RegisterStatusServices(&status);
        frame = new CMainFrame;
        frame->m_pSettings = settings.get();
        ASSERT_TRUE(frame->LoadFrame(128));
        app_->m_pMainWnd = frame;
        frame->MoveWindow(0, 0, 1200, 900);
        // Every message box is answered with OK at once and its text is kept for the tests. The
        // hook captures this, so TearDown removes it first.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        char tmpl[] = "/tmp/mv-compare-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        for (CDocument* d : Documents()) {
            d->SetModifiedFlag(FALSE);
            d->OnCloseDocument();
        }
        app_->m_pMainWnd = nullptr;
        if (frame->m_hWnd) frame->DestroyWindow();
        AfxPumpAll();
        RegisterStatusServices(previous);
        std::filesystem::remove_all(folder);
        ProgramFrameTest::TearDown();
    }
    // Returns a copy of the list. Callers close documents while they walk through it, which would
    // upset a walk over the template's own list.
    std::vector<CDocument*> Documents() {
        std::vector<CDocument*> docs;
        for (POSITION p = tpl->GetFirstDocPosition(); p;) docs.push_back(tpl->GetNextDoc(p));
        return docs;
    }
    CQentXPDoc* Titled(const char* prefix) {
        // The title has to begin with the prefix; a match further on does not count. The first
        // such document wins, so tests that open several results close the old ones first.
        for (CDocument* d : Documents())
            if (d->GetTitle().Find(prefix) == 0) return dynamic_cast<CQentXPDoc*>(d);
        return nullptr;
    }
    // A raster document of w x h pixels at 300 dpi with black vertical lines.
    CQentXPDoc* RasterDoc(int w, int h, std::vector<int> columns, const char* title) {
        auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle(title);
        doc->m_nKind = 2;
        doc->m_pVdb = new CQZVdb;
        auto* raster = new CRaster(300, 0, w, h, 0, 0);
        HDC hdc = raster->GetDC();
        CDC dc;
        dc.Attach(hdc);
        // Each line is two pixels wide and covers the middle half of the height: for 300 pixels it
        // starts at row 75 and is 150 high.
        for (int x : columns) dc.FillSolidRect(x, h / 4, 2, h / 2, RGB(0, 0, 0));
        // The handle belongs to the raster. Without Detach the CDC would delete it in its
        // destructor, although ReleaseDC has already given it back.
        dc.Detach();
        raster->ReleaseDC();
        doc->m_pRaster = raster;
        raster->m_pOwnerDoc = doc;
        // The extent is in units of 254000 to the inch, so 600 pixels at 300 dpi become 508000.
        // The multiplication comes first to keep the fraction, and in int it has room for up to
        // 8454 pixels.
        doc->m_pVdb->m_rcExtent.SetRect(0, 0, w * 254000 / 300, h * 254000 / 300);
        doc->m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
        auto* child = tpl->CreateNewFrame(doc, nullptr);
        tpl->InitialUpdateFrame(child, doc, TRUE);
        return doc;
    }
    // A DXF drawing written by ezdxf with one line in model space.
    CQentXPDoc* DxfDoc(const char* name, int length) {
        const std::string dxf = folder + "/" + name, script = folder + "/make.py";
        // The line runs from the origin to (length, length / 2), so 4000 gives the end point
        // (4000, 2000). The script takes the target path as its argument.
        std::ofstream(script) << "import ezdxf, sys\n"
                                 "doc = ezdxf.new('R2010')\n"
                                 "doc.modelspace().add_line((0, 0), (" << length << ", " << length / 2 << "))\n"
                                 "doc.saveas(sys.argv[1])\n";
        // Null tells the test that Python or ezdxf is not available or that the script failed. The
        // stream was a temporary, so the script is complete on disk before it runs.
        if (std::system(("/usr/bin/python3 '" + script + "' '" + dxf + "'").c_str()) != 0) return nullptr;
        return dynamic_cast<CQentXPDoc*>(tpl->OpenDocumentFile(dxf.c_str()));
    }
    // A null document gives a null window, so the result of Titled can be passed on unchecked.
    CDManAd* Window(CQentXPDoc* doc) { return doc ? dynamic_cast<CDManAd*>(doc->m_pManAdjust) : nullptr; }

    CStatusServices status;
    CStatusServices* previous = nullptr;
    CMainFrame* frame = nullptr;
    std::vector<CString> boxes;
    std::string folder;
};

TEST_F(CompareCommandTest, TheFrameIsInWholeInchesAndAFailingRenderShowsItsReason) {
    struct Case {
        int heightPixels, widthPixels;   // at 300 dpi
        CSize frame;
    } cases[] = {
        {3510, 600, CSize(600, 3300)},   // 11.7 inches high: 3300, not 3510
        {150, 150, CSize(300, 300)},     // half an inch: one inch
        {900, 1275, CSize(1200, 900)},
    };
    for (const Case& c : cases) {
        CTestCompare command;
        // The very first render fails, so Compare has to give up before there is any picture to
        // show.
        command.failFrom = 0;
        CQentXPDoc* a = RasterDoc(c.widthPixels, c.heightPixels, {}, "a");
        // The second drawing has half the size, so the frames expected above are those of the
        // first one.
        CQentXPDoc* b = RasterDoc(c.widthPixels / 2, c.heightPixels / 2, {}, "b");
        EXPECT_FALSE(command.Compare({a, b, FALSE, FALSE}));
        // The frame can be read although the command failed, because it is worked out before the
        // first render.
        EXPECT_EQ(command.m_frame, c.frame) << c.heightPixels;
        EXPECT_EQ(command.errors, std::vector<CString>({"Not enough memory for the raster"}));
        EXPECT_EQ(Titled("## Compare result ##"), nullptr);
        // A failed compare must not leave a package behind, as the next document to open could
        // take it.
        EXPECT_EQ(GetDocumentHost().PendingPackage(), nullptr);
        a->OnCloseDocument();
        b->OnCloseDocument();
    }
}

TEST_F(CompareCommandTest, TheResultOpensAsADocumentWithABlankRasterOfTheComparedSize) {
    CQentXPDoc* a = RasterDoc(600, 300, {100, 400}, "a");
    CQentXPDoc* b = RasterDoc(600, 300, {100, 400}, "b");
    CTestCompare command;
    ASSERT_TRUE(command.Compare({a, b, FALSE, FALSE}));
    EXPECT_EQ(command.m_frame, CSize(600, 300));
    CQentXPDoc* result = Titled("## Compare result ##-");
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->m_pRaster, nullptr);
    // The document's own raster has the size of the rendered pictures, so both cover the same
    // area.
    EXPECT_EQ(result->m_pRaster->GetSize(), command.m_rendered);
    EXPECT_EQ(result->m_pRaster->GetDpi(), 300);
    const auto pictures = PicturesOf(result->m_pVdb);
    ASSERT_EQ(pictures.size(), 4u);
    // The two drawings are identical, so all the ink is in the first picture, which holds what
    // both share. The next two hold the differences and stay empty.
    EXPECT_FALSE(InkColumns(pictures[0]).empty());
    EXPECT_TRUE(InkColumns(pictures[1]).empty());
    EXPECT_TRUE(InkColumns(pictures[2]).empty());
    EXPECT_EQ(GetDocumentHost().PendingPackage(), nullptr) << "the document took the seed";
}

TEST_F(CompareCommandTest, FixOriginLeavesBothLayoutScalesAsTheyWere) {
    CQentXPDoc* a = DxfDoc("a.dxf", 4000);
    CQentXPDoc* b = DxfDoc("b.dxf", 3000);
    ASSERT_NE(a, nullptr) << "needs python3-ezdxf";
    ASSERT_NE(b, nullptr);
    CTDwg* da = DwgOfDocument(a);
    CTDwg* db = DwgOfDocument(b);
    ASSERT_TRUE(da && db);
    // LayoutScale returns a reference, so this changes the drawing itself. With equal scales the
    // test could not tell whether the command had put them back.
    db->LayoutScale(-1) = da->LayoutScale(-1) / 2;   // two different scales
    const double sa = da->LayoutScale(-1), sb = db->LayoutScale(-1);
    // The first pass succeeds and the second fails at its second render, so the scales are checked
    // after both ways out of the command.
    for (int failFrom : {-1, 1}) {
        CTestCompare command;
        command.failFrom = failFrom;
        command.watched[0] = da;
        command.watched[1] = db;
        command.Compare({a, b, TRUE, FALSE});
        // The comparison is exact, so the old value has to be put back as it was. Scaling back by
        // a factor could leave a rounding difference.
        EXPECT_EQ(da->LayoutScale(-1), sa) << failFrom;
        EXPECT_EQ(db->LayoutScale(-1), sb) << failFrom;
        // Two renders are tried in both passes, since the failing one is counted and noted too.
        ASSERT_EQ(command.scalesSeen.size(), 2u);
        EXPECT_EQ(command.scalesSeen[0].first, command.scalesSeen[0].second) << "rendered at one common scale";
        EXPECT_EQ(command.errors.size(), failFrom < 0 ? 0u : 1u);
    }
    EXPECT_NE(Titled("## Compare result ##-"), nullptr) << "the render that worked compared";
}

class ManualAdjustmentTest : public CompareCommandTest {
protected:
    // The adjustment document with its window, for drawings whose revision
    // line lies dx pixels right of the original's.
    CQentXPDoc* OpenAdjustment(int dx) {
        original = RasterDoc(600, 300, {100, 300}, "original");
        revision = RasterDoc(600, 300, {100 + dx, 300 + dx}, "revision");
        CTestCompare command;
        command.Compare({original, revision, FALSE, TRUE});
        // Opening the adjustment only sets up the document and its window. Rendering waits until
        // the user starts the comparison from there.
        EXPECT_EQ(command.renders, 0);
        return Titled("## Manual adjustment ##-");
    }
    // Both are set by OpenAdjustment and belong to the framework like any open document. The
    // pointers are stale once a test has closed the documents.
    CQentXPDoc* original = nullptr;
    CQentXPDoc* revision = nullptr;
};

TEST_F(ManualAdjustmentTest, TheAdjustmentDocumentOpensWithToolAndWindow) {
    CQentXPDoc* doc = OpenAdjustment(0);
    ASSERT_NE(doc, nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    auto* view = dynamic_cast<CQentXPView*>(doc->GetNextView(pos));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetTool(), nullptr);
    EXPECT_EQ(view->GetTool()->GetToolId(), kToolFixMan);
    CDManAd* window = Window(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetDocumentHost().PendingPackage(), nullptr) << "the window took the seed";
    EXPECT_EQ(window->m_pOriginal, original);
    EXPECT_EQ(window->m_pRevision, revision);
    // The pictures: the original red, the revision blue above it; the tool moves the revision.
    const auto pictures = PicturesOf(doc->m_pVdb);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->m_crColor, RGB(255, 0, 0));
    // Masking checks that all the bits of 0x91 are set and lets other flags be as they are. The
    // same goes for 0xB0 below.
    EXPECT_EQ(pictures[0]->m_nFlags & 0x91u, 0x91u);
    EXPECT_EQ(pictures[1]->m_crColor, RGB(0, 0, 255));
    EXPECT_EQ(pictures[1]->m_nFlags & 0xB0u, 0xB0u);
    EXPECT_EQ(static_cast<CFixManTool*>(view->GetTool())->GetEntity(), pictures[1]);
    // The alignment window: 500000 units square on the centre of the pictures.
    RECT box{};
    pictures[0]->GetBoundRect(&box, 0);
    CRect all(box);
    // The bounding box may come with top and bottom or left and right swapped, so it is put in
    // order before it is compared.
    all.NormalizeRect();
    EXPECT_EQ(window->m_rcAlign.Size(), CSize(500000, 500000));
    EXPECT_EQ(window->m_rcAlign.CenterPoint(), all.CenterPoint());
    // At the right edge of the main window's client area, at its top.
    CRect client, mine;
    frame->GetClientRect(&client);
    // GetWindowRect answers in screen coordinates, so the client area is converted before the
    // edges are compared.
    frame->ClientToScreen(&client);
    window->GetWindowRect(&mine);
    EXPECT_EQ(mine.right, client.right);
    EXPECT_EQ(mine.top, client.top);
    // Cancel closes the window and the adjustment document.
    window->SendMessage(WM_COMMAND, IDCANCEL, 0);
    // Queued messages are handled first, so that closing is complete before the document is looked
    // for.
    AfxPumpAll();
    EXPECT_EQ(Titled("## Manual adjustment ##-"), nullptr);
}

TEST_F(ManualAdjustmentTest, AShiftWithinTheSearchComparesEqualABiggerOneDoesNot) {
    struct Case {
        int moved;            // pixels at 300 dpi
        bool equal;
    } cases[] = {{20, true}, {40, false}};
    // In drawing units the shifts are 20 * 254000 / 300 = 16933 and 40 * 254000 / 300 = 33866. The
    // first lies within what the search can make up for and the second beyond it.
    for (const Case& c : cases) {
        CQentXPDoc* doc = OpenAdjustment(0);   // identical drawings
        ASSERT_NE(doc, nullptr);
        CDManAd* window = Window(doc);
        ASSERT_NE(window, nullptr);
        // The user drags the revision's picture to the right.
        {
            // The block ends the suspension right after the move, so it does not extend over the
            // comparison.
            CUndoSuspender quiet;
            window->m_pRevisionPicture->MoveBy(c.moved * 254000 / 300, 0);
        }
        // TRUE means that the comparison was carried out. It is also the answer for the bigger
        // shift, where the drawings turn out different.
        EXPECT_TRUE(window->Compare());
        AfxPumpAll();
        EXPECT_EQ(Titled("## Manual adjustment ##-"), nullptr) << "closed with the window";
        CQentXPDoc* result = Titled("## Compare result ##-");
        ASSERT_NE(result, nullptr);
        const auto pictures = PicturesOf(result->m_pVdb);
        ASSERT_EQ(pictures.size(), 4u);
        if (c.equal) {
            // Two lines of two pixels each make four columns with ink, so nothing of either line
            // is missing or doubled.
            EXPECT_EQ(InkColumns(pictures[0]).size(), 4u) << "both lines unchanged";
        }
        // With the bigger shift both difference pictures must have ink: the original's lines have
        // no partner, and neither have the revision's.
        EXPECT_EQ(InkColumns(pictures[1]).empty(), c.equal) << c.moved;
        EXPECT_EQ(InkColumns(pictures[2]).empty(), c.equal) << c.moved;
        // The result and both drawings go as well, so the next pass cannot find an old result by
        // its title.
        for (CDocument* d : Documents()) d->OnCloseDocument();
    }
}

TEST_F(ManualAdjustmentTest, ClosingTheOriginalMeanwhileEndsTheAdjustment) {
    CQentXPDoc* doc = OpenAdjustment(0);
    ASSERT_NE(Window(doc), nullptr);
    // The adjustment window is still open and refers to this document, so Compare has to notice
    // that it is gone before using it.
    original->OnCloseDocument();
    EXPECT_FALSE(Window(doc)->Compare());
    AfxPumpAll();
    // Exactly one message is expected, and the adjustment document then closes without leaving a
    // result.
    EXPECT_EQ(boxes, std::vector<CString>({"The original or the revision drawing has been closed."}));
    EXPECT_EQ(Titled("## Manual adjustment ##-"), nullptr);
    EXPECT_EQ(Titled("## Compare result ##-"), nullptr);
}

}  // namespace
