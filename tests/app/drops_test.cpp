// Drags from the docking bars into the main window, followed by the frame's
// 10 ms timers with a simulated pointer (the button through the key-state
// hook, the position through the cursor): a symbol over the view and over
// the ribbon, browser files over the view, the bar and outside, a paper
// template cancelled and accepted, and files dropped from the desktop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/apphosts.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "app/statusservices.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/layoutattribs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/dragimage.h"
#include "platform/uikit/gridctrl.h"
#include "platform/winapi/dropfiles.h"
#include "raster/craster.h"
#include "tests/app/settings_fixture.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/entrect.h"
#include "vector/enttext.h"
#include "vector/entwmf.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"

namespace fs = std::filesystem;

namespace {

// The ribbon pictures come from the build tree, and SetUp hands this folder to AddImagesFromFolder
// before the frame is loaded.
const std::string kImages = std::string(MORVALEN_BINARY_DIR) + "/res/ribbon";

// A frame whose layout attributes dialog answers as told, renaming the
// first text on OK.
class CDropFrame : public CMainFrame {
public:
    // The count goes up before the branches, so a call answered by the real dialog is counted too.
    // On OK only texts[0] changes, which lets a test tell a filled text from one that kept the
    // template's wording; on cancel the texts stay as they came.
    INT_PTR EditPaperAttributes(std::vector<CEntityText*>& texts) override {
        ++asked;
        if (realDialog) return CMainFrame::EditPaperAttributes(texts);
        if (answer == IDOK && !texts.empty()) texts[0]->SetText("Filled in");
        return answer;
    }
    INT_PTR answer = IDOK;
    int asked = 0;
    bool realDialog = false;   // the program's own layout attributes dialog
};

// The fixture holds a complete main window over a private folder with one symbol, one paper
// template and two drawings. The item counts the tests assert (1, 1 and 2) follow from these
// files, so adding a file here means changing them.
class Drops : public PrivateSettingsTest {
protected:
    // The order matters: the files exist before the settings name their folders, and the frame has
    // its settings pointer before LoadFrame creates the bars.
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        CSplashWnd::EnableSplashScreen(FALSE);
        AddImagesFromFolder(kImages.c_str());
        // The process id and the test's name keep tests running side by side out of each other's
        // folders. The remove_all after it clears what an earlier run with the same id may have
        // left.
        root = fs::temp_directory_path() / ("drops_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "symbols");
        fs::create_directories(root / "paper");
        fs::create_directories(root / "files");
        MakeSymbol();
        MakeTemplate();
        for (const char* name : {"a.qzj", "b.qzj"}) SaveDrawing(root / "files" / name);
        hosts = std::make_unique<CAppHosts>();
        settings = std::make_unique<CDefault>();
        settings->m_nDisableFunctions = 0;
        settings->m_strSymbolPath = (root / "symbols").string().c_str();
        settings->m_strPaperPath = (root / "paper").string().c_str();
        settings->m_strFileBrowserPath = (root / "files").string().c_str();
        settings->m_strFileBrowserFilter = "*.qzj";
        previous = RegisterStatusServices(&status);
        tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame),
                                    RUNTIME_CLASS(CQentXPView));
        app_->AddDocTemplate(tpl);
        frame = new CDropFrame;
        frame->m_pSettings = settings.get();
        ASSERT_TRUE(frame->LoadFrame(128));
        frame->MoveWindow(0, 0, 1200, 800);
        app_->m_pMainWnd = frame;
        // As with the Windows key state, the high bit (0x8000) means the key is down. Only the
        // left button is simulated; any other key reads as up.
        AfxSetKeyStateHook(
                [this](int vk) -> SHORT { return vk == VK_LBUTTON && buttonDown ? SHORT(0x8000) : SHORT(0); });
        // The browser's first fill.
        for (int i = 0; i < 2000 && frame->m_wndBrowserBar.m_bBusy; ++i) {
            // The wait ends after 2000 turns of at least 1 ms, so a fill that never finishes
            // cannot hang the run; the browser test then checks the item count itself.
            AfxPumpAll();
            usleep(1000);
        }
    }
    // The hooks go first, as the key-state hook captures this fixture. Documents close while the
    // frame still exists, and the settings and hosts are released only after the frame is
    // destroyed and the queue drained, because the frame holds a plain pointer to the settings.
    void TearDown() override {
        AfxSetKeyStateHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
        CDragImage::EndDrag();
        for (CDocument* d : Documents()) {
            // With the modified flag off, closing a changed drawing does not ask whether to save
            // it.
            d->SetModifiedFlag(FALSE);
            d->OnCloseDocument();
        }
        app_->m_pMainWnd = nullptr;
        if (frame->m_hWnd) frame->DestroyWindow();
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
        // The registered services are a member of this fixture, so the earlier ones must be back
        // before it is destroyed.
        RegisterStatusServices(previous);
        hosts.reset();
        settings.reset();
        fs::remove_all(root);
        CSplashWnd::EnableSplashScreen(TRUE);
        PrivateSettingsTest::TearDown();
    }
    // Records a red rectangle of 200 by 100 into a memory metafile and writes its bytes out as
    // valve.emf, the one item of the symbol bar.
    void MakeSymbol() {
        HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{0, 0, 200, 100};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        HENHMETAFILE h = CloseEnhMetaFile(dc);
        // The first call, without a buffer, returns the size; the second fills the vector of that
        // size.
        std::vector<BYTE> bits(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, static_cast<UINT>(bits.size()), bits.data());
        DeleteEnhMetaFile(h);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the frame reads the folder.
        std::ofstream(root / "symbols" / "valve.emf", std::ios::binary)
                .write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    }
    // Databases made on the stack are made active; the previous one comes back.
    struct RestoreActive {
        CQZVdb* saved = g_pActiveVdb;
        ~RestoreActive() { g_pActiveVdb = saved; }
    };
    void MakeTemplate() {
        // Declared before db so that it is destroyed after it: the database goes first, then the
        // earlier active pointer comes back. In the other order the global could be left on a
        // database that no longer exists.
        RestoreActive restore;
        CQZVdb db;
        db.AddEntity(new CEntityRect(0, 0, 2100000, 2970000, 0, 0, 0, 0), nullptr);
        const int attr = db.FindOrAddLayer("Attribute", 0xFF0000, 1);
        db.AddEntity(new CEntityRect(100000, 100000, 2000000, 2870000, 0, 0, attr, 0), nullptr);
        // A sheet dropped from this template is expected to carry three attributes: a locked,
        // hidden entry 0 that begins with "[Format]", then these two texts as entries 1 and 2. The
        // paper tests rely on this order.
        db.AddEntity(new CEntityText(150000, 150000, "Title", "Arial", 50, 400, FALSE, 0, attr), nullptr);
        db.AddEntity(new CEntityText(150000, 250000, "Drawn by", "Arial", 30, 400, FALSE, 0, attr), nullptr);
        ASSERT_TRUE(db.Save("A4", (root / "paper" / "A4.qzj").string().c_str(), TRUE, FALSE));
    }
    static void SaveDrawing(const fs::path& path) {
        RestoreActive restore;
        CQZVdb db;
        db.AddEntity(new CEntityRect(0, 0, 100000, 100000, 0, 0, 0, 0), nullptr);
        ASSERT_TRUE(db.Save("x", path.string().c_str(), TRUE, FALSE));
    }
    // Returns a copy of the list, so TearDown can close documents while it loops; closing one
    // takes it out of the template's own list.
    std::vector<CDocument*> Documents() {
        std::vector<CDocument*> docs;
        for (POSITION p = tpl->GetFirstDocPosition(); p;) docs.push_back(tpl->GetNextDoc(p));
        return docs;
    }
    // A drawing with a vector database in its own window, painted once.
    CQentXPDoc* OpenDrawing() {
        auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle("plan");
        doc->m_nKind = 1;
        // The database and raster are in place before the frame and view are made, so the view's
        // initial update already finds them.
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = new CRaster(300, 0, 1200, 900, 0, 0);
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        tpl->InitialUpdateFrame(child, doc, TRUE);
        CQentXPView* view = View(doc);
        // Both flags are cleared by hand and OnDraw is called directly on a bitmap, so the
        // painting does not wait for a paint message.
        view->m_bFirstPaint = 0;
        view->m_bSuspended = 0;
        COffscreen out(800, 600);
        view->OnDraw(out.DC());
        return doc;
    }
    static CQentXPView* View(CDocument* doc) {
        POSITION p = doc->GetFirstViewPosition();
        return dynamic_cast<CQentXPView*>(doc->GetNextView(p));
    }
    // The result is in screen coordinates, as SetCursorPos and ReleaseAt take them; StartDrag
    // wants client coordinates instead.
    static CPoint Centre(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r.CenterPoint();
    }
    // Presses on the client point of the window and moves a few pixels
    // with the button held, as a user starts a drag.
    void StartDrag(CWnd* w, CPoint client) {
        // Set before the press is sent, so that code asking for the key state while it handles the
        // message agrees with the message's own MK_LBUTTON.
        buttonDown = true;
        AfxUserMouse(w, WM_LBUTTONDOWN, client, MK_LBUTTON);
        AfxUserMouse(w, WM_MOUSEMOVE, client + CPoint(8, 0), MK_LBUTTON);
    }
    // The pointer goes to the screen point with the button held for a few
    // ticks, then the button comes up there and the last tick drops.
    void ReleaseAt(CPoint screen) {
        ::SetCursorPos(screen.x, screen.y);
        // Three ticks of 10 ms match the frame's timer. The clock is a simulated one: advancing it
        // makes the timers due, and the pump delivers them.
        for (int i = 0; i < 3; ++i) {
            AfxAdvanceTimerClock(10);
            AfxPumpAll();
        }
        // No button-up message is sent. The release shows only through the key-state hook, and the
        // frame's next tick finds it with the cursor still at the same point.
        buttonDown = false;
        AfxAdvanceTimerClock(10);
        AfxPumpAll();
    }
    // The pictures still belong to the database. Call this again after an undo rather than keep
    // pointers from before it.
    std::vector<CEntityWmf*> Pictures(CQZVdb* vdb) {
        std::vector<CEntityWmf*> out;
        for (POSITION p = vdb->GetEntityList()->GetHeadPosition(); p;)
            if (auto* e = dynamic_cast<CEntityWmf*>(vdb->GetNextEntity(p))) out.push_back(e);
        return out;
    }
    void StartSymbolDrag() {
        CMyList& list = frame->m_wndSymbolBar.m_wndList;
        ASSERT_EQ(list.GetItemCount(), 1);
        // The press lands 40 pixels right of and below the item's corner. That offset stays
        // between the picture's corner and the cursor, which the symbol test checks.
        StartDrag(&list, list.GetItemRect(0).TopLeft() + CPoint(40, 40));
        ASSERT_TRUE(CDragImage::IsShown());
    }
    void StartPaperDrag() {
        CPaperList& list = frame->m_wndPaperBar.m_wndList;
        ASSERT_EQ(list.GetItemCount(), 1);
        StartDrag(&list, list.GetItemRect(0).TopLeft() + CPoint(40, 40));
        ASSERT_TRUE(CDragImage::IsShown());
    }

    fs::path root;
    // Read by the key-state hook at the moment of the call, so a change here takes effect without
    // any message.
    bool buttonDown = false;
    std::unique_ptr<CAppHosts> hosts;
    std::unique_ptr<CDefault> settings;
    CStatusServices status;
    CStatusServices* previous = nullptr;
    // Handed to the application by AddDocTemplate and not deleted here.
    CMultiDocTemplate* tpl = nullptr;
    // Not deleted here: an MFC frame window deletes itself once its window is destroyed.
    CDropFrame* frame = nullptr;
};

} // namespace

TEST_F(Drops, SymbolOverTheViewIsOnePictureCentredOnTheCursorAndOneUndoRemovesIt) {
    CQentXPDoc* doc = OpenDrawing();
    CQentXPView* view = View(doc);
    // Tool 1 is chosen so that both changes can be seen: 0 while the drag is over the view, and 1
    // again after the drop.
    view->SetTool(1);
    StartSymbolDrag();
    const CPoint at = Centre(view);
    // Mid-drag: the picture follows and the view's tool goes back to 0.
    ::SetCursorPos(at.x, at.y);
    AfxAdvanceTimerClock(10);
    AfxPumpAll();
    // The distance is that of the press, 40, and not the 48 reached by the first move: with the
    // cursor at x 600 the picture starts at 560.
    EXPECT_EQ(CDragImage::TopLeft().x, at.x - 40);
    EXPECT_EQ(CDragImage::TopLeft().y, at.y - 40);
    EXPECT_EQ(view->GetTool()->GetToolId(), 0);
    EXPECT_TRUE(Pictures(doc->m_pVdb).empty());
    ReleaseAt(at);
    EXPECT_FALSE(CDragImage::IsDragging());
    const std::vector<CEntityWmf*> pictures = Pictures(doc->m_pVdb);
    ASSERT_EQ(pictures.size(), 1u);
    const int layer = doc->m_pVdb->FindLayer("Symbols");
    ASSERT_GE(layer, 0);
    EXPECT_EQ(pictures[0]->m_nLayer, layer);
    EXPECT_EQ(doc->m_pVdb->GetLayer(layer)->GetColor(), 0xFF0000u);
    EXPECT_EQ(doc->m_pVdb->GetLayer(layer)->GetStatus(), 1);
    CPoint client = at;
    view->ScreenToClient(&client);
    const CPoint world = view->m_pGraph->DeviceToWorld(client);
    RECT r{};
    pictures[0]->GetBoundRect(&r, 0);
    // The tolerance of 1 covers the half unit lost when an odd sum is halved.
    EXPECT_NEAR((r.left + r.right) / 2, world.x, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, world.y, 1);
    // An empty picture at the right spot would pass the two centre checks, so its width is checked
    // as well.
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_EQ(view->GetTool()->GetToolId(), 1);
    // No timer left behind.
    AfxAdvanceTimerClock(100);
    AfxPumpAll();
    // Ten more ticks' worth of time has passed; a timer still running could have dropped a second
    // picture.
    EXPECT_EQ(Pictures(doc->m_pVdb).size(), 1u);
    doc->UndoLast(TRUE);
    EXPECT_TRUE(Pictures(doc->m_pVdb).empty());
}

TEST_F(Drops, SymbolOverTheRibbonOrWithoutADrawingInsertsNothing) {
    // No drawing open: the drag just ends.
    StartSymbolDrag();
    ReleaseAt(Centre(frame));
    EXPECT_FALSE(CDragImage::IsDragging());
    CQentXPDoc* doc = OpenDrawing();
    StartSymbolDrag();
    CRect ribbon;
    frame->m_wndRibbonBar.GetWindowRect(&ribbon);
    // With an empty rectangle the release would not be over the ribbon, and the checks below would
    // prove nothing.
    ASSERT_FALSE(ribbon.IsRectEmpty());
    ReleaseAt(ribbon.CenterPoint());
    EXPECT_TRUE(Pictures(doc->m_pVdb).empty());
    // A negative index means there is no such layer: a refused drop must not leave an empty
    // "Symbols" layer either.
    EXPECT_LT(doc->m_pVdb->FindLayer("Symbols"), 0);
}

TEST_F(Drops, BrowserFilesOpenOverTheViewButNotOverTheBarOrOutside) {
    CQentXPDoc* drawing = OpenDrawing();
    CMyBrowserBar& bar = frame->m_wndBrowserBar;
    ASSERT_EQ(bar.m_wndList.GetItemCount(), 2);
    // The bar pinned open at the left.
    bar.SetAutoHideMode(FALSE, CBRS_ALIGN_LEFT, nullptr, FALSE);
    bar.MoveWindow(0, 150, 280, 600);
    // Selects both rows again for each of the three drags, so none depends on what the previous
    // one left selected.
    auto drag = [&]() {
        CMyBrowserBar::SelectListItem(&bar.m_wndList, 0, TRUE, TRUE);
        // This call adds row 1 to the selection instead of replacing row 0.
        CMyBrowserBar::SelectListItem(&bar.m_wndList, 1, TRUE, FALSE);
        CRect item;
        bar.m_wndList.GetItemRect(0, &item, LVIR_BOUNDS);
        StartDrag(&bar.m_wndList, item.TopLeft() + CPoint(30, 2));
        ASSERT_NE(bar.m_wndList.GetDragImage(), nullptr);
    };
    drag();
    // The picture holds both selected rows.
    CRect first, second;
    bar.m_wndList.GetItemRect(0, &first, LVIR_BOUNDS);
    bar.m_wndList.GetItemRect(1, &second, LVIR_BOUNDS);
    EXPECT_EQ(CDragImage::Size().cy, second.bottom - first.top);
    CRect barRect;
    bar.GetWindowRect(&barRect);
    ReleaseAt(barRect.CenterPoint());
    // The one document is the drawing opened at the start.
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(bar.m_wndList.GetDragImage(), nullptr);
    drag();
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    // The frame covers 0,0 to 1200,800, so the button comes up at 1250,850, beyond its corner.
    ReleaseAt(frameRect.BottomRight() + CPoint(50, 50));
    EXPECT_EQ(Documents().size(), 1u);
    drag();
    ReleaseAt(Centre(View(drawing)));
    // The drawing plus the two dropped files make 3.
    EXPECT_EQ(Documents().size(), 3u);
}

TEST_F(Drops, PaperCancelInsertsNothingAndReloadsOkAddsTheSheetAndOneUndoRemovesIt) {
    CQentXPDoc* doc = OpenDrawing();
    CQentXPView* view = View(doc);
    // Cancel: the edit goes with the reload.
    frame->answer = IDCANCEL;
    CPaperList& list = frame->m_wndPaperBar.m_wndList;
    // This changes the template's own text in memory, not the file, so only a reload can bring
    // "Drawn by" back.
    list.GetItem(0)->texts[1]->SetText("edited");
    StartPaperDrag();
    ReleaseAt(Centre(view));
    // Shows that the drop did reach the question, so the missing picture is due to the cancel and
    // not to a missed target.
    EXPECT_EQ(frame->asked, 1);
    EXPECT_TRUE(Pictures(doc->m_pVdb).empty());
    // The item is fetched anew, since the reload may have replaced it and its texts.
    EXPECT_STREQ(list.GetItem(0)->texts[1]->GetText(), "Drawn by");

    frame->answer = IDOK;
    StartPaperDrag();
    const CPoint at = Centre(view);
    ReleaseAt(at);
    EXPECT_EQ(frame->asked, 2);
    const std::vector<CEntityWmf*> pictures = Pictures(doc->m_pVdb);
    ASSERT_EQ(pictures.size(), 1u);
    CEntityWmf* sheet = pictures[0];
    EXPECT_EQ(sheet->m_nLayer, doc->m_pVdb->FindLayer("PaperViews"));
    EXPECT_TRUE(sheet->GetFlags() & WMF_PAPER);
    ASSERT_EQ(sheet->GetAttributeCount(), 3);
    const CEntAttrib& margins = sheet->GetAttributeEntry(0);
    EXPECT_TRUE(margins.bLocked);
    EXPECT_FALSE(margins.bVisible);
    EXPECT_EQ(margins.pText->GetText().Left(8), CString("[Format]"));
    EXPECT_TRUE(sheet->GetFormatMargins(nullptr, nullptr, nullptr));
    EXPECT_STREQ(sheet->GetAttributeEntry(1).pText->GetText(), "Filled in");
    EXPECT_STREQ(sheet->GetAttributeEntry(2).pText->GetText(), "Drawn by");
    EXPECT_FALSE(sheet->GetAttributeEntry(1).bLocked);
    EXPECT_TRUE(sheet->GetAttributeEntry(1).bVisible);
    // The sheet is centred on the drop point; the texts moved with it, by
    // the drop point and then by the centring.
    CPoint client = at;
    view->ScreenToClient(&client);
    const CPoint world = view->m_pGraph->DeviceToWorld(client);
    RECT r{};
    sheet->GetBoundRect(&r, 0);
    EXPECT_NEAR((r.left + r.right) / 2, world.x, 1);
    RECT t{};
    sheet->GetAttributeEntry(2).pText->GetBoundRect(&t, 0);
    // In the template the text starts at 150000 from the sheet's left edge, so it should lie about
    // that far inside the dropped sheet. A text left behind, or moved by a different distance than
    // the sheet, would fall outside the range of 0 to 400000.
    EXPECT_GT(t.left, r.left);
    EXPECT_LT(t.left, r.left + 400000);
    // The template itself is fresh again.
    EXPECT_STREQ(list.GetItem(0)->texts[0]->GetText(), "Title");
    doc->UndoLast(TRUE);
    EXPECT_TRUE(Pictures(doc->m_pVdb).empty());
}

TEST_F(Drops, ThePapersTextsAreFilledInTheLayoutAttributesDialog) {
    CQentXPDoc* doc = OpenDrawing();
    CQentXPView* view = View(doc);
    // From here the frame's answer is ignored, and the dialog's own OK or cancel decides.
    frame->realDialog = true;
    CString caption;
    int rows = -1;
    // The user types both values and presses OK; the loop has nothing more to do.
    AfxPushModalDriver([&](CWnd* d) {
        d->GetWindowText(caption);
        auto* grid = dynamic_cast<CBCGPGridCtrl*>(d->GetDlgItem(CDLayoutAttribs::IDC_GRID));
        // Giving up here leaves rows at -1, so the check after the drop fails plainly instead of
        // the test crashing on a null grid.
        if (!grid) return false;
        rows = grid->GetRowCount();
        for (int row = 0; row < rows; ++row) {
            const CPoint cell = grid->GetCellRect(row, 1).CenterPoint();
            // A press and release on the value cell opens its in-place editor; the text is typed
            // there and Return commits it before the next row is clicked.
            AfxUserMouse(grid, WM_LBUTTONDOWN, cell);
            AfxUserMouse(grid, WM_LBUTTONUP, cell);
            if (!grid->GetInPlaceEdit()) return false;
            AfxUserSetText(grid->GetInPlaceEdit(), row == 0 ? "A-101" : "J. Smith");
            AfxUserKeyPress(grid->GetInPlaceEdit(), VK_RETURN);
        }
        d->SendMessage(WM_COMMAND, IDOK, 0);
        return false;
    });
    StartPaperDrag();
    ReleaseAt(Centre(view));
    EXPECT_EQ(caption, "Layout attribute");
    // The sheet has three attributes but the dialog lists two: the locked format entry is not
    // offered for editing.
    EXPECT_EQ(rows, 2);
    const std::vector<CEntityWmf*> pictures = Pictures(doc->m_pVdb);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(pictures[0]->GetAttributeCount(), 3);
    EXPECT_STREQ(pictures[0]->GetAttributeEntry(1).pText->GetText(), "A-101");
    EXPECT_STREQ(pictures[0]->GetAttributeEntry(2).pText->GetText(), "J. Smith");
    // The template itself is fresh again.
    EXPECT_STREQ(frame->m_wndPaperBar.m_wndList.GetItem(0)->texts[0]->GetText(), "Title");
}

TEST_F(Drops, DesktopFilesOpenThroughTheApplication) {
    const std::string a = (root / "files" / "a.qzj").string(), b = (root / "files" / "b.qzj").string();
    HANDLE drop = AfxMakeDropFiles({a, b}, CPoint(10, 10));
    // SendMessage returns only after the frame has handled the drop, so the documents can be
    // counted at once.
    frame->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    EXPECT_EQ(Documents().size(), 2u);
    // The list is freed by the frame: a stale handle reads as empty.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST(DropFileList, CountLengthsAndCutCopies) {
    HANDLE h = AfxMakeDropFiles({"/tmp/one.qzj", "/x"}, CPoint(3, 4));
    EXPECT_EQ(DragQueryFile(h, 0xFFFFFFFF, nullptr, 0), 2u);
    // "/tmp/one.qzj" has 12 characters; the terminating zero is not counted.
    EXPECT_EQ(DragQueryFile(h, 0, nullptr, 0), 12u);
    char small[5];
    // The full length comes back even when the copy is cut: the buffer of 5 takes "/tmp" and the
    // zero.
    EXPECT_EQ(DragQueryFile(h, 0, small, sizeof(small)), 12u);
    EXPECT_STREQ(small, "/tmp");
    // The list has indexes 0 and 1, so 2 is just past the end and gives 0.
    EXPECT_EQ(DragQueryFile(h, 2, small, sizeof(small)), 0u);
    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(h, &pt));
    EXPECT_EQ(pt.x, 3);
    DragFinish(h);
    EXPECT_EQ(DragQueryFile(h, 0xFFFFFFFF, nullptr, 0), 0u);
    // A null handle reads as an empty list, and finishing it does nothing.
    EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
    DragFinish(nullptr);
}
