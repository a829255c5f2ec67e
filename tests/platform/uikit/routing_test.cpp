// Command routing through view, document, frame and application, update
// handlers driving the ribbon model, and the application's profile.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/winapi/settingsstore.h"
#include "tests/platform/uikit/uikit_test_util.h"

namespace {

// The ids are chosen by who maps them: the document and the application both map
// ID_COLOR_REDUCTION, the view and the frame both map ID_VIEW_CMD, the application alone maps
// ID_APP_ONLY, and no map holds ID_NOBODY. Where two classes map one id, the counters below show
// which was asked first.
enum { IDR_DOC = 300, ID_COLOR_REDUCTION = 33027, ID_ZOOM_ALL = 32780, ID_APP_ONLY = 33100, ID_NOBODY = 33101,
       ID_VIEW_CMD = 33102, ID_CONTEXT = 5 };

// One counter per handling class, not per command: g_appCommands counts ID_APP_ONLY and
// ID_COLOR_REDUCTION together. They outlive a test, so RoutingTest::SetUp zeroes them.
int g_docCommands = 0, g_appCommands = 0, g_viewCommands = 0, g_frameCommands = 0;
// Read by CTestDoc::OnUpdateSave. Changing it has no effect on the Save button until the next idle
// pass runs the update handlers.
BOOL g_canSave = FALSE;

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    // The whole stored content of the document. The save test relies on this default to recognise
    // what it reads back.
    CString m_text = "hello";
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ar << m_text;
        else ar >> m_text;
    }
    afx_msg void OnColorReduction() { ++g_docCommands; }
    afx_msg void OnUpdateSave(CCmdUI* ui) { ui->Enable(g_canSave); }
    // Sets the check and deliberately leaves Enable alone, so the ribbon test can show that a
    // handler merely having run enables the button.
    afx_msg void OnUpdateZoom(CCmdUI* ui) { ui->SetCheck(1); }
    DECLARE_MESSAGE_MAP()
};
// The document template gets its classes through RUNTIME_CLASS and creates the objects from that,
// which needs DECLARE_DYNCREATE and IMPLEMENT_DYNCREATE as a pair in document, child frame and
// view.
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_COLOR_REDUCTION, &CTestDoc::OnColorReduction)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CTestDoc::OnUpdateSave)
    ON_UPDATE_COMMAND_UI(ID_ZOOM_ALL, &CTestDoc::OnUpdateZoom)
END_MESSAGE_MAP()

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    // The blue fill must come first, or it would cover the red square. The last two numbers of the
    // second fill are a width and height, so red spans 10 up to 30 both ways: the paint test finds
    // red at (15, 15) and blue at (40, 40).
    void OnDraw(CDC* pDC) override {
        CRect r;
        GetClientRect(&r);
        pDC->FillSolidRect(&r, RGB(0, 0, 255));
        pDC->FillSolidRect(10, 10, 20, 20, RGB(255, 0, 0));
    }
    afx_msg void OnViewCmd() { ++g_viewCommands; }
    afx_msg void OnColorReductionInView(CCmdUI* ui) { ui->m_bContinueRouting = TRUE; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_VIEW_CMD, &CTestView::OnViewCmd)
END_MESSAGE_MAP()

class CTestChild : public CBCGPMDIChildWnd {
    DECLARE_DYNCREATE(CTestChild)
};
IMPLEMENT_DYNCREATE(CTestChild, CBCGPMDIChildWnd)

class CTestMainFrame : public CBCGPMDIFrameWnd {
public:
    CBCGPRibbonBar m_wndRibbon;
    CBCGPRibbonStatusBar m_wndStatus;
    CBCGPRibbonCategory* m_pContext = nullptr;
    // Builds the ribbon and status bar as part of window creation. A return of -1 makes the
    // creation fail, which SetUp then sees as a failed LoadFrame. The base class has to succeed
    // first, since the bars are created as parts of this frame.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
        if (CBCGPMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
        if (!m_wndRibbon.Create(this)) return -1;
        CBCGPRibbonCategory* start = m_wndRibbon.AddCategory("&Start", 0, 0);
        CBCGPRibbonPanel* edit = start->AddPanel("Edit");
        // The four buttons cover the four update cases: Save has a handler that enables or
        // disables, Zoom All one that only checks, Nobody has no handler of either kind, and Color
        // reduction has a command handler but no update handler.
        edit->Add(new CBCGPRibbonButton(ID_FILE_SAVE, "Save", -1, 0));
        edit->Add(new CBCGPRibbonButton(ID_ZOOM_ALL, "Zoom All", -1, 1));
        edit->Add(new CBCGPRibbonButton(ID_NOBODY, "Nobody"));
        edit->Add(new CBCGPRibbonButton(ID_COLOR_REDUCTION, "Color reduction"));
        // The pointer is kept because the category starts hidden; the context test compares it
        // with the active category after showing it.
        m_pContext = m_wndRibbon.AddContextCategory("Objects", "Objects", ID_CONTEXT, RGB(255, 200, 0), 0, 0);
        if (!m_wndStatus.Create(this)) return -1;
        m_wndStatus.AddElement(new CBCGPRibbonStatusBarPane(ID_APP_ONLY, "Ready", TRUE), "Ready");
        auto* progress = new CBCGPRibbonProgressBar(ID_NOBODY + 1);
        m_wndStatus.AddExtendedElement(progress, "Progress");
        return 0;
    }
    // Shares its id with CTestView::OnViewCmd. With a view open this counter has to stay at 0, as
    // the view takes the command first.
    afx_msg void OnFrameCmd() { ++g_frameCommands; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestMainFrame, CBCGPMDIFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_VIEW_CMD, &CTestMainFrame::OnFrameCmd)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    // This name becomes the application's key in the profile path, as in Software\Qentara\Morvalen
    // 7\Settings. The window title comes from string resource 128 instead and has no number.
    CTestApp() : CWinApp("Morvalen 7") {}
    afx_msg void OnAppOnly() { ++g_appCommands; }
    DECLARE_MESSAGE_MAP()
};
// ID_COLOR_REDUCTION is mapped here as a fallback: the application gets it only while no document
// takes it.
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_APP_ONLY, &CTestApp::OnAppOnly)
    ON_COMMAND(ID_COLOR_REDUCTION, &CTestApp::OnAppOnly)
END_MESSAGE_MAP()

class RoutingTest : public FrameworkTest {
protected:
    // Order matters: the string resources must exist before the template and the frame that refer
    // to them by id, and the application must exist before the frame becomes its main window.
    void SetUp() override {
        FrameworkTest::SetUp();
        g_docCommands = g_appCommands = g_viewCommands = g_frameCommands = 0;
        g_canSave = FALSE;
        // The fields are separated by line breaks. The first, the window title, is empty; the
        // second, "Drawing", is the base name of new documents, which gives "Drawing1" for the
        // first one. The filter text and the extension .qzj follow later.
        AfxGetResources().AddString(IDR_DOC, "\nDrawing\nDrawing\nDrawings (*.qzj)\n.qzj\n\n");
        AfxGetResources().AddString(128, "Morvalen");
        app = std::make_unique<CTestApp>();
        app->AddDocTemplate(new CMultiDocTemplate(IDR_DOC, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView)));
        frame = new CTestMainFrame;
        // The id 128 ties the frame to the string "Morvalen" added above, the part of the title
        // the title test expects after the dash.
        ASSERT_TRUE(frame->LoadFrame(128));
        app->m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
    }
    // Documents are closed while the frame still exists, then the frame goes, and the application
    // is released only after the queue has been worked off, since pending messages may still lead
    // to it.
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) {
            app->CloseAllDocuments(TRUE);
            frame->DestroyWindow();
        }
        AfxPumpAll();
        MSG m;
        // Takes out whatever is still queued without dispatching it, so nothing from this test
        // reaches the next one.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        app.reset();
        FrameworkTest::TearDown();
    }
    // Opening with a null path makes a new, untitled document with its child frame and view. Needs
    // the template that SetUp registered; the result is null on failure, so callers that use it
    // assert first.
    CDocument* NewDoc() { return app->m_templates.front()->OpenDocumentFile(nullptr); }
    std::unique_ptr<CTestApp> app;
    CTestMainFrame* frame = nullptr;   // deletes itself when destroyed
};

TEST_F(RoutingTest, CommandsFromTheFrameReachViewDocumentFrameAndApplicationInThatOrder) {
    frame->SendMessage(WM_COMMAND, ID_COLOR_REDUCTION);
    EXPECT_EQ(g_appCommands, 1);   // no document yet: the application handles it
    CDocument* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Drawing1");
    // The same command as before, now with a document open: its counter goes from 0 to 1 and the
    // application's stays at 1, so routing stops at the first handler.
    frame->SendMessage(WM_COMMAND, ID_COLOR_REDUCTION);
    EXPECT_EQ(g_docCommands, 1);
    EXPECT_EQ(g_appCommands, 1);
    frame->SendMessage(WM_COMMAND, ID_VIEW_CMD);
    EXPECT_EQ(g_viewCommands, 1);   // the view comes before the frame
    EXPECT_EQ(g_frameCommands, 0);
    frame->SendMessage(WM_COMMAND, ID_APP_ONLY);
    EXPECT_EQ(g_appCommands, 2);
    // A posted command arrives through the queue.
    frame->PostMessage(WM_COMMAND, ID_COLOR_REDUCTION);
    // The posted command is handled only while the queue is pumped; without this call the count
    // would still be 1.
    AfxPumpAll();
    EXPECT_EQ(g_docCommands, 2);
}

TEST_F(RoutingTest, TheMainWindowsTitleIsTheDocumentsThenItsOwnWithoutADashWhenItHasNone) {
    CDocument* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->SetTitle("plan");
    // Forces the title to be rebuilt before reading it, so each call reflects the names as they
    // are at that moment.
    auto title = [&] {
        frame->OnUpdateFrameTitle(TRUE);
        CString t;
        frame->GetWindowText(t);
        return std::string(t.GetString());
    };
    EXPECT_EQ(title(), "plan - Morvalen");
    // With the frame's own title gone the separator has to go as well: "plan", not "plan - ".
    frame->m_strTitle.Empty();
    EXPECT_EQ(title(), "plan");
}

TEST_F(RoutingTest, UpdateHandlersDriveTheRibbonModel) {
    CBCGPBaseRibbonElement* save = frame->m_wndRibbon.FindByID(ID_FILE_SAVE);
    CBCGPBaseRibbonElement* zoom = frame->m_wndRibbon.FindByID(ID_ZOOM_ALL);
    CBCGPBaseRibbonElement* nobody = frame->m_wndRibbon.FindByID(ID_NOBODY);
    ASSERT_TRUE(save && zoom && nobody);
    // The idle pass is what runs the update handlers and writes the result into the elements, so
    // every change of state in this test is followed by one before it is checked.
    app->OnIdle(0);
    EXPECT_TRUE(zoom->IsDisabled());    // no document: nobody handles it
    ASSERT_NE(NewDoc(), nullptr);
    app->OnIdle(0);
    EXPECT_TRUE(save->IsDisabled());    // the document's handler disables it
    EXPECT_TRUE(zoom->IsChecked());
    // Its handler only checks it: having run, it enables it too, whatever
    // the empty frame left.
    EXPECT_FALSE(zoom->IsDisabled());
    EXPECT_TRUE(nobody->IsDisabled());  // nobody handles it
    // No update handler exists for this id; the document's command handler is enough to keep the
    // button enabled.
    EXPECT_FALSE(frame->m_wndRibbon.FindByID(ID_COLOR_REDUCTION)->IsDisabled());
    EXPECT_FALSE(frame->m_wndRibbon.ClickElement(ID_FILE_SAVE));   // a disabled button does nothing
    g_canSave = TRUE;
    app->OnIdle(0);
    EXPECT_FALSE(save->IsDisabled());
    // The click goes through normal routing, so the document receives it and its counter becomes 1
    // without any pumping.
    EXPECT_TRUE(frame->m_wndRibbon.ClickElement(ID_COLOR_REDUCTION));
    EXPECT_EQ(g_docCommands, 1);
    // The static status pane keeps its state without a handler; the app handles it anyway.
    EXPECT_FALSE(frame->m_wndStatus.FindByID(ID_APP_ONLY)->IsDisabled());
}

TEST_F(RoutingTest, ContextCategoriesShowAndHide) {
    CBCGPRibbonBar& bar = frame->m_wndRibbon;
    EXPECT_FALSE(frame->m_pContext->IsVisible());
    // A hidden context category can't be activated; it has to be shown first, and showing is a
    // separate step from activating.
    EXPECT_FALSE(bar.ActivateContextCategory(ID_CONTEXT));
    EXPECT_TRUE(bar.ShowContextCategories(ID_CONTEXT, TRUE));
    EXPECT_TRUE(bar.ActivateContextCategory(ID_CONTEXT));
    EXPECT_EQ(bar.GetActiveCategory(), frame->m_pContext);
    // The hidden category was the active one, so the bar must choose another instead of keeping a
    // tab nobody can see.
    bar.HideAllContextCategories();
    EXPECT_FALSE(frame->m_pContext->IsVisible());
    EXPECT_EQ(bar.GetActiveCategory(), bar.GetCategory(0));   // back on a regular tab
}

TEST_F(RoutingTest, ViewPaintsIntoItsSurfaceAndClosingTheFrameDeletesTheDocument) {
    CDocument* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = doc->GetNextView(pos);
    ASSERT_NE(view, nullptr);
    AfxPumpAll();   // WM_PAINT
    CSize size;
    const BYTE* px = AfxGetSurface(view->m_hWnd, &size);
    ASSERT_NE(px, nullptr);
    // Rows follow each other without padding, 4 bytes a pixel: in a surface 400 wide, (15, 15)
    // lies at (15 * 400 + 15) * 4 = 24060. The mask drops the alpha byte. Read as a little-endian
    // DWORD, BGRA puts red in the high colour byte, the reverse of a COLORREF.
    auto at = [&](int x, int y) { return *reinterpret_cast<const DWORD*>(px + (static_cast<size_t>(y) * size.cx + x) * 4) & 0xFFFFFF; };
    EXPECT_EQ(at(15, 15), 0xFF0000u);   // red in BGRA
    EXPECT_EQ(at(40, 40), 0x0000FFu);   // blue
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    // The document is unmodified, so it closes without a question. Its only frame takes it along,
    // which leaves the template's document list empty.
    AfxUserClose(child);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_EQ(app->m_templates.front()->GetFirstDocPosition(), nullptr);
}

TEST_F(RoutingTest, ClosingAModifiedDocumentAsksAndCancelKeepsIt) {
    CDocument* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // Only the modified flag brings up the question; the text itself was never touched.
    doc->SetModifiedFlag();
    answer = IDCANCEL;
    AfxUserClose(frame->MDIGetActive());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Save changes to Drawing1?");
    EXPECT_NE(frame->MDIGetActive(), nullptr);
    // IDNO closes without saving, so the same document that survived the cancel now goes.
    answer = IDNO;
    AfxUserClose(frame->MDIGetActive());
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
}

TEST_F(RoutingTest, DockedBarsTakeTheirSideAndAutoHideLeavesAStrip) {
    CRect before;
    frame->GetMDIClient()->GetWindowRect(&before);
    CBCGPDockingControlBar explorer;
    ASSERT_TRUE(explorer.Create("Explorer", frame, CRect(0, 0, 280, 600), TRUE, 33106, WS_CHILD | WS_VISIBLE | CBRS_LEFT));
    explorer.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&explorer);
    CRect client, bar;
    frame->GetMDIClient()->GetWindowRect(&client);
    explorer.GetWindowRect(&bar);
    EXPECT_EQ(client.left, before.left + 280);
    EXPECT_EQ(bar.Width(), 280);
    EXPECT_EQ(bar.top, client.top);   // below the ribbon, like the client
    EXPECT_TRUE(explorer.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT));
    frame->GetMDIClient()->GetWindowRect(&client);
    EXPECT_EQ(client.left, before.left + CBCGPMDIFrameWnd::kAutoHideStrip);
    // Hiding takes away the strip too: the client area gets back its full width, although
    // auto-hide mode was never switched off.
    explorer.ShowControlBar(FALSE, FALSE, FALSE);
    frame->GetMDIClient()->GetWindowRect(&client);
    EXPECT_EQ(client.left, before.left);
    // The bar is a local object, so its window is destroyed before it goes out of scope and before
    // TearDown destroys the frame.
    explorer.DestroyWindow();
}

// At the top or bottom a bar takes the full width left by the bars before
// it and its own height, at most half of the height left; auto-hidden it is a
// strip of the tab's height. A bar at the left docked first keeps its full
// height, the one at the top or bottom starts after it.
TEST_F(RoutingTest, BarsDockedAtTheTopOrBottomTakeTheWidthAndTheirHeight) {
    CRect before;
    frame->GetMDIClient()->GetWindowRect(&before);
    // The cases with a created height of 100 expect exactly 100, which holds only if half of the
    // available height is at least that.
    ASSERT_GT(before.Height(), 200);
    constexpr int kStrip = CBCGPMDIFrameWnd::kAutoHideStrip;
    struct Case {
        DWORD side;
        int height;   // created height
        BOOL autoHide;
        int taken;    // height the bar takes
    };
    // The third case asks for far more than there is and is cut to half: with 600 available it
    // gets 300. The auto-hidden cases take the strip whatever their created height.
    const Case cases[] = {
        {CBRS_ALIGN_TOP, 100, FALSE, 100},
        {CBRS_ALIGN_BOTTOM, 100, FALSE, 100},
        {CBRS_ALIGN_BOTTOM, 5000, FALSE, before.Height() / 2},
        {CBRS_ALIGN_TOP, 100, TRUE, kStrip},
        {CBRS_ALIGN_BOTTOM, 100, TRUE, kStrip},
    };
    // Each round creates and destroys its own pair of bars, so every case starts from the same
    // free area, the one measured in before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << std::hex << c.side << std::dec << " height " << c.height << " auto-hide " << c.autoHide);
        CBCGPDockingControlBar left, bar;
        ASSERT_TRUE(left.Create("Symbols", frame, CRect(0, 0, 150, 600), TRUE, 33117, WS_CHILD | WS_VISIBLE | CBRS_LEFT));
        ASSERT_TRUE(bar.Create("Explorer", frame, CRect(0, 0, 280, c.height), TRUE, 33106, WS_CHILD | WS_VISIBLE | c.side));
        // The docking order decides who gets the corner: the left bar goes first and keeps the
        // full height, so the other starts 150 further right.
        frame->DockControlBar(&left);
        frame->DockControlBar(&bar);
        if (c.autoHide) {
            ASSERT_TRUE(bar.SetAutoHideMode(TRUE, c.side));
        }
        CRect client, r, l;
        frame->GetMDIClient()->GetWindowRect(&client);
        bar.GetWindowRect(&r);
        left.GetWindowRect(&l);
        EXPECT_EQ(l.Height(), before.Height()) << "the left bar lost its height";
        EXPECT_EQ(r.left, before.left + 150);
        EXPECT_EQ(r.right, before.right);
        EXPECT_EQ(r.Height(), c.taken);
        EXPECT_EQ(client.left, before.left + 150);
        // The two heights must add up to the original without gap or overlap: 600 with a bar of
        // 100 leaves 500. The edge checks below then fix which side the bar is on.
        EXPECT_EQ(client.Height(), before.Height() - c.taken);
        if (c.side == CBRS_ALIGN_TOP) {
            EXPECT_EQ(r.top, before.top);
            EXPECT_EQ(client.top, r.bottom);
        } else {
            EXPECT_EQ(r.bottom, before.bottom);
            EXPECT_EQ(client.bottom, r.top);
        }
        bar.DestroyWindow();
        left.DestroyWindow();
    }
    frame->RecalcLayout();
    CRect after;
    frame->GetMDIClient()->GetWindowRect(&after);
    EXPECT_EQ(after, before) << "the bars' places were not given back";
}

// The keyboard focus after modal runs and closed documents: back in the
// active view, or in the frame's client area when no document is open, so
// that the frame's keys work at once.
enum { IDD_FOCUS = 471, IDC_FOCUS_EDIT = 1001 };

// Has to run before a CDialog with IDD_FOCUS is shown. The edit control comes first in the
// template, and the focus test expects it to hold the focus when the dialog opens.
void RegisterFocusDialog() {
    AFX_DLGTEMPLATE t;
    t.id = IDD_FOCUS;
    t.caption = "Fill holes";
    t.size = CSize(160, 60);
    t.items = {Item(IDC_FOCUS_EDIT, AfxCtl::Edit, "4", 10, 10, 60, 14), Item(IDOK, AfxCtl::Button, "OK", 90, 30, 50, 14)};
    AfxGetResources().AddDialog(t);
}

// Records the windows whose native focus the framework asks for.
class FocusDisplay : public CWndBackend {
public:
    bool WaitEvents(DWORD) override { return false; }
    // Answers at once, so AfxMessageBox returns without waiting for a user.
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    // Keeps every request in order, repeats included; the test counts one for each modal run.
    void OnFocus(HWND h) override { focused.push_back(h); }
    std::vector<HWND> focused;
};

// Returns the first view. The document must not be null, so a failed NewDoc can't be passed in.
CView* ViewOf(CDocument* doc) {
    POSITION p = doc->GetFirstViewPosition();
    return doc->GetNextView(p);
}

TEST_F(RoutingTest, TheActiveViewHasTheFocusAgainAfterEveryModalRun) {
    RegisterFocusDialog();
    CView* view = ViewOf(NewDoc());
    ASSERT_EQ(::GetFocus(), view->m_hWnd);
    // A dialog over the frame, with a message box over the dialog: the box
    // gives the focus back to the dialog's control, the dialog to the view.
    HWND edit = nullptr, afterBox = nullptr;
    // The step is queued before DoModal because DoModal returns only once the dialog ends; the
    // step runs inside it and ends it. The edit's handle is taken there too, while the control
    // still exists.
    DriveModal({[&](CWnd* d) {
        edit = d->GetDlgItem(IDC_FOCUS_EDIT)->m_hWnd;
        AfxMessageBox("Not a number");
        afterBox = ::GetFocus();
        static_cast<CDialog*>(d)->EndDialog(IDOK);
    }});
    CDialog dlg(IDD_FOCUS, frame);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(afterBox, edit);
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    EXPECT_EQ(CWnd::GetActiveWindow(), frame);

    // A native dialog leaves the framework's focus alone, but the display's
    // focus, taken while it ran, is given back to the view.
    FocusDisplay display;
    AfxSetBackend(&display);
    // The hook stands in for the user: the file dialog returns as cancelled at once instead of
    // waiting.
    AfxSetCommonDialogHook([](CCommonDialog*) -> INT_PTR { return IDCANCEL; });
    CFileDialog open(TRUE);
    open.DoModal();
    AfxMessageBox("Saved");
    // Detached before display goes out of scope, otherwise the framework would be left with a
    // pointer to a dead object.
    AfxSetBackend(nullptr);
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    // Two entries, one from the file dialog and one from the message box. The framework's own
    // focus never moved, yet the display is asked each time.
    EXPECT_EQ(display.focused, (std::vector<HWND>{view->m_hWnd, view->m_hWnd}));
}

TEST_F(RoutingTest, ClosingTheLastDocumentLeavesTheFocusInTheFramesClientArea) {
    RegisterFocusDialog();
    CDocument* first = NewDoc();
    CDocument* second = NewDoc();
    CView* firstView = ViewOf(first);
    ASSERT_EQ(::GetFocus(), ViewOf(second)->m_hWnd);
    // Closing the active document activates the remaining one, and the focus must follow to its
    // view.
    second->OnCloseDocument();
    EXPECT_EQ(::GetFocus(), firstView->m_hWnd);
    first->OnCloseDocument();
    EXPECT_EQ(::GetFocus(), frame->GetMDIClient()->m_hWnd);
    // A dialog without documents gives it back there too.
    DriveModal({[](CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDCANCEL); }});
    CDialog dlg(IDD_FOCUS, frame);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(::GetFocus(), frame->GetMDIClient()->m_hWnd);
    // The frame given the focus passes it on to the active view.
    CView* view = ViewOf(NewDoc());
    // Moves the focus away from the new view first; otherwise the check after frame->SetFocus()
    // would pass even if the frame did nothing.
    frame->GetMDIClient()->SetFocus();
    frame->SetFocus();
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
}

// Gives each test an empty settings folder of its own by pointing XDG_CONFIG_HOME at a temporary
// directory, so the user's real settings are neither read nor changed.
class ProfileTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        dir = std::filesystem::temp_directory_path() / ("winframe_profile_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // Set before a test constructs its CTestApp, so profile access by that application finds
        // the temporary folder.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
        FrameworkTest::TearDown();
    }
    std::filesystem::path dir;
};

TEST_F(ProfileTest, ProfileValuesLiveUnderTheCompanyAndApplicationKeys) {
    CTestApp app;
    app.SetRegistryKey("Qentara");
    EXPECT_EQ(app.GetRegistryKeyPath("Settings"), "Software\\Qentara\\Morvalen 7\\Settings");
    // Nothing is stored yet, so the default comes back. Further down the default is 0, so the 4
    // read there can only come from the store.
    EXPECT_EQ(app.GetProfileInt("Settings", "DefUnit", 3), 3u);
    EXPECT_TRUE(app.WriteProfileInt("Settings", "DefUnit", 4));
    EXPECT_TRUE(app.WriteProfileString("Settings", "Unit", "inch"));
    // The zero in the middle shows that the data is stored by length and not cut off like a
    // string.
    BYTE blob[3] = {1, 0, 2};
    EXPECT_TRUE(app.WriteProfileBinary("Settings", "Blob", blob, 3));
    EXPECT_EQ(app.GetProfileInt("Settings", "DefUnit", 0), 4u);
    EXPECT_EQ(app.GetProfileString("Settings", "Unit"), "inch");
    LPBYTE data = nullptr;
    UINT n = 0;
    // On success the call allocates the buffer and the caller owns it, hence the delete[] below.
    ASSERT_TRUE(app.GetProfileBinary("Settings", "Blob", &data, &n));
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(data[2], 2);
    delete[] data;
    DWORD v = 0;
    // Reads past the application straight from the store, which proves the full key path is really
    // the one in use.
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->GetInt("Software\\Qentara\\Morvalen 7\\Settings", "DefUnit", &v));
    // A null string removes the entry, so the next read falls back to its default "mm".
    EXPECT_TRUE(app.WriteProfileString("Settings", "Unit", nullptr));
    EXPECT_EQ(app.GetProfileString("Settings", "Unit", "mm"), "mm");
}

TEST_F(ProfileTest, RecentFilesKeepOrderWithoutDuplicatesAndSurviveARestart) {
    {
        CTestApp app;
        app.SetRegistryKey("Qentara");
        app.LoadStdProfileSettings(3);
        // Newest first, with a limit of 3: after /a, /b and /a again the list is a, b; /c makes it
        // c, a, b; /d makes it d, c, a and pushes /b out. The repeated /a moves to the front
        // instead of appearing twice.
        for (LPCTSTR p : {"/a.qzj", "/b.qzj", "/a.qzj", "/c.qzj", "/d.qzj"}) app.AddToRecentFileList(p);
        ASSERT_EQ(app.m_pRecentFileList->GetCount(), 3);
        EXPECT_EQ((*app.m_pRecentFileList)[0], "/d.qzj");
        EXPECT_EQ((*app.m_pRecentFileList)[2], "/a.qzj");
        // Writes the list to the profile; the second application below has no other way to learn
        // of it.
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    CTestApp again;
    again.SetRegistryKey("Qentara");
    again.LoadStdProfileSettings(3);
    ASSERT_EQ(again.m_pRecentFileList->GetCount(), 3);
    EXPECT_EQ((*again.m_pRecentFileList)[1], "/c.qzj");
    // The stored names count from 1, so File1 is index 0 of the list.
    EXPECT_EQ(again.GetProfileString("Recent File List", "File1"), "/d.qzj");
}

TEST_F(ProfileTest, SavingADocumentReplacesTheFileOnlyWhenComplete) {
    CTestApp app;
    CTestDoc doc;
    // The document lives on the stack, so the framework must not delete it when it is closed.
    doc.m_bAutoDelete = FALSE;
    std::string path = (dir / "drawing.qzj").string();
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    CTestDoc back;
    back.m_bAutoDelete = FALSE;
    // Differs from the saved text, so "hello" afterwards can only have come from the file.
    back.m_text = "other";
    ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
    EXPECT_EQ(back.m_text, "hello");
    // A folder that does not exist: refused with a message, nothing left behind.
    EXPECT_FALSE(doc.OnSaveDocument((dir / "missing" / "x.qzj").string().c_str()));
    EXPECT_EQ(boxes.size(), 1u);
    size_t files = 0;
    // Counts files only directly in the folder. Just drawing.qzj may be there; a leftover
    // temporary file from either save would make it 2.
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    // A truncated file gives an error, not a half-read document.
    { std::ofstream(path, std::ios::trunc) << "\x05"; }
    back.m_text = "kept?";
    EXPECT_FALSE(back.OnOpenDocument(path.c_str()));
    // One more box than before: the failed load reports itself once, as the failed save did.
    EXPECT_EQ(boxes.size(), 2u);
}

}  // namespace
