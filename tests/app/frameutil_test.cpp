// The main frame's utilities: the timed message pump, the focus tests, the
// active frame, documents by position, ribbon icons, the tooltip pictures and
// the help file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/frameutil.h"
#include "platform/gdi/dc.h"
#include "platform/mfc/win/winhooks.h"
#include "vector/vdb.h"

namespace fs = std::filesystem;

namespace {

// A window counting the messages it gets; each one moves the timer clock on
// by m_nStep milliseconds.
class CClockWnd : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER) {
            ++m_nSeen;
            // Time passes only here, while a message is being handled, so a pump measuring this
            // clock ends after a number of messages that can be worked out exactly.
            AfxAdvanceTimerClock(m_nStep);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    int m_nSeen = 0;
    DWORD m_nStep = 0;
};

// One pump run of 100 ms in which each message costs step ms. With step 30 and 6 posted, the clock
// reads 30, 60, 90 and 120 after the messages: the fourth passes the limit, so 4 are dispatched
// and 2 stay queued.
struct PumpCase {
    DWORD step;
    int posted;
    int dispatched;   // messages taken before the time ran out
};

class PumpMessages : public ::testing::Test {
protected:
    void SetUp() override {
        AfxAdvanceTimerClock(0);   // the clock moves only when the test moves it
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "clock", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    }
    void TearDown() override {
        wnd.DestroyWindow();
        MSG m;
        // The message queue outlives the fixture. Without this drain, leftovers such as the quit
        // that one test leaves queued would reach the next test.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    CClockWnd wnd;
};

TEST_F(PumpMessages, DispatchesUntilTheTimeHasPassedAndLeavesTheRest) {
    // The case of step 25 sits on the boundary: its fourth message brings the clock to exactly
    // 100, which must already count as the end. No message is left to move the clock further, so a
    // pump waiting for more than 100 would hang.
    for (const PumpCase& c : {PumpCase{30, 6, 4}, PumpCase{100, 3, 1}, PumpCase{25, 4, 4}, PumpCase{150, 2, 1}}) {
        wnd.m_nSeen = 0;
        wnd.m_nStep = c.step;
        for (int i = 0; i < c.posted; ++i) wnd.PostMessage(WM_USER);
        PumpMessagesFor(100);
        EXPECT_EQ(wnd.m_nSeen, c.dispatched) << "step " << c.step;
        MSG m;
        // Takes out what the pump left, for example 2 of 3 messages at step 100. They would
        // otherwise be dispatched and counted in the next case.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(PumpMessages, ZeroReturnsAtOnceAndAQuitIsLeftForTheLoop) {
    wnd.m_nStep = 10;
    wnd.PostMessage(WM_USER);
    PumpMessagesFor(0);
    EXPECT_EQ(wnd.m_nSeen, 0);
    MSG m;
    // Removes the WM_USER that the call with zero left undispatched, so that the quit is the only
    // message the next pump can meet.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // A quit ahead of the time: the pump stops (with the manual clock it
    // would otherwise never end) and the quit stays queued.
    PostQuitMessage(3);
    PumpMessagesFor(100);
    // PM_NOREMOVE only looks, so the quit is still queued after this check and goes in TearDown's
    // drain.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

// On the running clock (a fresh process: the clock of this one is the
// test's), 100 ms pass without any message and the pump returns by itself.
TEST(PumpMessagesRealClock, ReturnsAfterTheTimeWithoutAMessage) {
    // The threadsafe style starts the test binary anew for the child. A plain fork would inherit
    // the manual clock once an earlier test had switched to it, and with no message to move it the
    // pump would not return.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports its measurement through its exit code. The lower bound of 99 allows a
    // millisecond of difference between the pump's clock and steady_clock; the upper one leaves
    // room for a slow machine.
    EXPECT_EXIT(
        {
            const auto t0 = std::chrono::steady_clock::now();
            PumpMessagesFor(100);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            std::exit(ms >= 99 && ms < 2000 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FocusTests, TheControlOrItsEditFieldInsideTheContainer) {
    // The windows nest as bar > combo > edit, with other directly in bar. The edit field is thus a
    // grandchild of the container and has an id of its own, 1001, which the queries don't use.
    CWnd bar, combo, edit, other;
    ASSERT_TRUE(bar.CreateEx(0, nullptr, "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 100), nullptr, 0));
    ASSERT_TRUE(combo.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &bar, 33107));
    ASSERT_TRUE(edit.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &combo, 1001));
    ASSERT_TRUE(other.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 200, 20), &bar, 388));
    CWnd* got = nullptr;
    edit.SetFocus();
    EXPECT_TRUE(IsControlFocused(&bar, 33107, &got));
    // The window handed out is the one that really has the focus, the edit field, and not the
    // combo box whose id was asked for.
    EXPECT_EQ(got, &edit);
    combo.SetFocus();
    EXPECT_TRUE(IsControlFocused(&bar, 33107));
    EXPECT_FALSE(IsControlFocused(&bar, 388));
    other.SetFocus();
    // got still points to edit from the first query; clearing it lets the check below show that a
    // failed query hands out no window.
    got = nullptr;
    EXPECT_FALSE(IsControlFocused(&bar, 33107, &got));
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(IsControlFocused(nullptr, 33107));
    CWnd notCreated;
    EXPECT_FALSE(IsControlFocused(&notCreated, 388));
    ::SetFocus(nullptr);
    EXPECT_FALSE(IsControlFocused(&bar, 388));
    // Takes the child windows down with the bar while the four CWnd objects attached to them still
    // exist.
    bar.DestroyWindow();
}

// The three plain classes add no behaviour. They exist because a document template creates its
// document, frame and view through their runtime classes, which needs DYNCREATE.
class CPlainChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CPlainChild)
};
IMPLEMENT_DYNCREATE(CPlainChild, CMDIChildWnd)

class CPlainDoc : public CDocument {
    DECLARE_DYNCREATE(CPlainDoc)
};
IMPLEMENT_DYNCREATE(CPlainDoc, CDocument)

class CPlainView : public CView {
    DECLARE_DYNCREATE(CPlainView)
public:
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CPlainView, CView)

class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        // Both strings must be registered before the template and the main frame are built with
        // their ids, 129 and 128. The newlines separate the fields of an MFC document template
        // string.
        AfxGetResources().AddString(129, "\nDrawing\nDrawing\nDrawings (*.qzj)\n.qzj\n\n");
        AfxGetResources().AddString(128, "Morvalen");
        app.AddDocTemplate(new CMultiDocTemplate(129, RUNTIME_CLASS(CPlainDoc), RUNTIME_CLASS(CPlainChild), RUNTIME_CLASS(CPlainView)));
        frame = new CMDIFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(128));
        // The template opens its child frames inside the application's main window, so this has to
        // be set before the first NewDoc.
        app.m_pMainWnd = frame;
    }
    void TearDown() override {
        // Documents go first, while the main frame that holds their child frames still exists. The
        // frame is checked before use because a SetUp that failed early leaves it null or without
        // a window.
        app.CloseAllDocuments(TRUE);
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        AfxPumpAll();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // A null path makes the template create a new, untitled document together with its child frame
    // and view.
    CDocument* NewDoc() { return app.m_templates.front()->OpenDocumentFile(nullptr); }
    CWinApp app{"Morvalen 7"};
    CMDIFrameWnd* frame = nullptr;   // deletes itself when destroyed
};

TEST_F(Documents, ByIndexAndIndexOfTheOpenDocuments) {
    EXPECT_EQ(GetDocumentByIndex(0), nullptr);
    std::vector<CDocument*> docs;
    for (int i = 0; i < 3; ++i) docs.push_back(NewDoc());
    for (CDocument* d : docs) ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetDocumentByIndex(i), docs[i]);
        EXPECT_EQ(GetDocumentIndex(docs[i]), i);
    }
    EXPECT_EQ(GetDocumentByIndex(3), nullptr);
    EXPECT_EQ(GetDocumentByIndex(-1), nullptr);
    // Constructed directly and not through the template, so it is in no list of open documents.
    CDocument loose;
    EXPECT_EQ(GetDocumentIndex(&loose), -1);
    EXPECT_EQ(GetDocumentIndex(nullptr), -1);
}

TEST_F(Documents, ActiveFrameIsTheActiveChildElseTheMainFrame) {
    EXPECT_EQ(GetActiveFrameOf(frame), frame);
    NewDoc();
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetActiveFrameOf(frame), child);
    EXPECT_EQ(GetActiveFrameOf(nullptr), nullptr);
}

TEST(Linetypes, NameByIndexAndEmptyPastTheEnd) {
    CQZVdb vdb;
    // Makes indexes 0 and 1 the two linetypes added here, whatever a new database already holds.
    vdb.m_aLinetypes.RemoveAll();
    CLinetype a, b;
    a.m_strName = "Dashed";
    b.m_strName = "Dotted";
    vdb.m_aLinetypes.Add(a);
    vdb.m_aLinetypes.Add(b);
    EXPECT_STREQ(vdb.GetLinetypeName(0), "Dashed");
    EXPECT_STREQ(vdb.GetLinetypeName(1), "Dotted");
    // The result past either end must be an empty string and not null: EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(vdb.GetLinetypeName(2), "");
    EXPECT_STREQ(vdb.GetLinetypeName(-1), "");
}

// A PNG of w x h pixels in one colour, registered as bitmap resource id.
class Pictures : public ::testing::Test {
protected:
    void TearDown() override {
        // The resource table outlives the fixture, so each id is overwritten before the file its
        // path names is deleted.
        for (UINT id : ids) AfxGetResources().AddImage(id, "");
        std::error_code ec;
        for (const auto& p : files) fs::remove(p, ec);
    }
    void AddPicture(UINT id, int w, int h, uint32_t bgra) {
        // The process id keeps test processes running at the same time from overwriting each
        // other's pictures.
        const fs::path p = fs::temp_directory_path() / ("mvframeutil" + std::to_string(getpid()) + "_" + std::to_string(id) + ".png");
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, bgra);
        HBITMAP bm = CreateBitmap(w, h, 1, 32, px.data());
        ASSERT_TRUE(WriteBitmapPng(bm, p.c_str()));
        // The bitmap is needed only to write the PNG; the resource is registered by its path.
        DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
        AfxGetResources().AddImage(id, p.c_str());
        ids.push_back(id);
        files.push_back(p);
    }
    std::vector<UINT> ids;
    std::vector<fs::path> files;
};

// The main category's large images record what each call adds: 541 gives 1 image, 359 is cut into
// two and makes 3, and 360 makes 4. The calls that return null must leave this count alone, which
// the last check confirms.
TEST_F(Pictures, RibbonIconComesFromTheMainCategoryAndOutsideBackstageMode) {
    AddPicture(541, 32, 32, 0xFF00FF00u);
    AddPicture(359, 64, 32, 0xFFFF0000u);   // two images: the first is taken
    CBCGPRibbonBar ribbon;
    EXPECT_EQ(GetRibbonIcon(&ribbon, 541), nullptr) << "no category yet";
    CBCGPRibbonCategory* main = ribbon.AddBackstageCategory("File", 0);
    ribbon.SetBackstageMode(TRUE);
    HICON icon = GetRibbonIcon(&ribbon, 541);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(ribbon.IsBackstageMode()) << "the mode is restored";
    EXPECT_EQ(main->GetLargeImages().GetImageCount(), 1);
    ribbon.SetBackstageMode(FALSE);
    HICON second = GetRibbonIcon(&ribbon, 359);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(ribbon.IsBackstageMode());
    EXPECT_EQ(main->GetLargeImages().GetImageCount(), 3);
    // Index 0 is the green picture 541, so index 1 is the first half of 359. Masking off the alpha
    // byte leaves its red, 0xFF0000.
    const std::vector<DWORD>* px = main->GetLargeImages().GetImagePixels(1);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ((*px)[0] & 0xFFFFFF, 0xFF0000u);
    // A picture's clear pixels stay clear in its icon (a cursor picture, clear
    // at its top left, opaque along its arrow).
    AfxGetResources().AddImage(360, MORVALEN_TEST_DATA "/../../res/cursors/372.png");
    // Only the id is noted, not the path: TearDown must drop the registration but not delete this
    // file, which is a resource of the program and not a temporary picture.
    ids.push_back(360);
    HICON clear = GetRibbonIcon(&ribbon, 360);
    ASSERT_NE(clear, nullptr);
    CSize size;
    const std::vector<DWORD>* clearPx = AfxGetIconPixels(clear, &size);
    ASSERT_NE(clearPx, nullptr);
    EXPECT_EQ((*clearPx)[0] >> 24, 0u) << "the clear corner is opaque";
    // Row 8, column 8 of an icon 32 pixels wide; the top byte of each pixel is its alpha.
    EXPECT_EQ((*clearPx)[8 * 32 + 8] >> 24, 255u) << "the arrow's tip is clear";
    DestroyIcon(clear);
    EXPECT_EQ(GetRibbonIcon(&ribbon, 9999), nullptr) << "no such bitmap";
    DestroyIcon(icon);
    DestroyIcon(second);
    // Another ribbon without a main category never takes this one's.
    CBCGPRibbonBar other;
    other.AddCategory("&Start", 0, 0);
    EXPECT_EQ(GetRibbonIcon(&other, 541), nullptr);
    EXPECT_EQ(main->GetLargeImages().GetImageCount(), 4);
}

TEST_F(Pictures, FixedBitmapsOfTheStatusCommandsAtTheirOwnSize) {
    struct Fixed {
        UINT cmd, bitmap;
    };
    // A bitmap of 0 means that the command has no fixed picture.
    for (const Fixed& f : {Fixed{135, 20099}, Fixed{32817, 20153}, Fixed{33058, 20141}, Fixed{33060, 20142}, Fixed{33184, 20082},
                           Fixed{33191, 20071}, Fixed{57603, 0}, Fixed{0, 0}})
        EXPECT_EQ(CTooltipImageCache::FixedBitmap(f.cmd), f.bitmap) << f.cmd;
    // The only picture registered here. Command 135 does map to a bitmap, 20099, but that one gets
    // no file, which gives the second way to end in null below.
    AddPicture(20071, 48, 40, 0xFF102030u);
    CTooltipImageCache cache;
    CBCGPToolBarImages* help = cache.GetTooltipImage(33191, FALSE);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetCount(), 1);
    EXPECT_EQ(help->m_size, CSize(48, 40));
    EXPECT_EQ(cache.GetTooltipImage(33191, FALSE), help) << "served from the cache";
    EXPECT_EQ(cache.GetBuildCount(), 1);
    EXPECT_EQ(cache.GetTooltipImage(57603, FALSE), nullptr) << "no fixed bitmap";
    EXPECT_EQ(cache.GetTooltipImage(135, FALSE), nullptr) << "its bitmap has no file";
}

// Counts the previews it makes and ignores which document is asked about: one changed flag serves
// them all. The size can be altered between builds, so a test can tell a new picture from a cached
// one.
class FakePreviews : public CTabPreviewSource {
public:
    HBITMAP CreatePreview(CDocument*) override {
        ++created;
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF808080u);
        return CreateBitmap(w, h, 1, 32, px.data());
    }
    BOOL IsPreviewChanged(CDocument*) override { return changed; }
    void ClearPreviewChanged(CDocument*) override { changed = FALSE; }
    int created = 0, w = 60, h = 40;
    BOOL changed = TRUE;
};

TEST(TabTooltips, ThePreviewIsRebuiltOnlyAfterItChanged) {
    FakePreviews previews;
    CTooltipImageCache cache(&previews);
    CDocument doc;
    EXPECT_EQ(cache.GetTooltipImage(0, TRUE), nullptr) << "no tab set";
    cache.SetTabTooltip(&doc, 2);
    CBCGPToolBarImages* first = cache.GetTooltipImage(0, TRUE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_size, CSize(60, 40));
    EXPECT_FALSE(previews.changed) << "the mark is cleared";
    EXPECT_EQ(cache.GetTooltipImage(0, TRUE), first);
    EXPECT_EQ(previews.created, 1);
    // Both are needed: the mark makes the cache ask again, and the new width shows that the
    // picture returned is the new one and not the old 60 x 40.
    previews.changed = TRUE;
    previews.w = 80;
    CBCGPToolBarImages* second = cache.GetTooltipImage(0, TRUE);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_size, CSize(80, 40));
    EXPECT_EQ(previews.created, 2);
    // Another tab has its own entry.
    cache.SetTabTooltip(&doc, 3);
    EXPECT_NE(cache.GetTooltipImage(0, TRUE), nullptr);
    EXPECT_EQ(previews.created, 3);
    // Another document in tab 2 (a tab before it closed): its own preview,
    // though it marked nothing.
    CDocument next;
    cache.SetTabTooltip(&next, 2);
    // A precondition of the next check: with the mark set, a rebuild would not prove that the
    // change of document caused it.
    ASSERT_FALSE(previews.changed);
    EXPECT_NE(cache.GetTooltipImage(0, TRUE), nullptr);
    EXPECT_EQ(previews.created, 4);
    EXPECT_NE(cache.GetTooltipImage(0, TRUE), nullptr);
    EXPECT_EQ(previews.created, 4) << "then served from the cache";
}

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char tmpl[] = "/tmp/mvhelpXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        opener = root / "opener";
        // The script writes each argument on a line of its own to a temporary file and renames it
        // when done. WaitArgs therefore finds either no file or a finished one.
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (root / "args").string() << ".tmp\"\nmv \""
                              << (root / "args").string() << ".tmp\" \"" << (root / "args").string() << "\"\n";
        chmod(opener.c_str(), 0755);
        SetHelpOpener(opener.c_str());
        // Collects the texts and answers OK, so that no box waits for a user. The hook holds a
        // pointer to this fixture, so TearDown has to remove it.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return IDOK;
        });
    }
    void TearDown() override {
        SetHelpOpener("xdg-open");
        AfxSetMessageBoxHook(nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The opener is a process of its own and may still be running when OpenHelpFile returns, so
    // this polls for up to 500 x 10 ms = 5 s. If the file never comes, the result is empty and the
    // comparison fails.
    std::string WaitArgs() {
        for (int i = 0; i < 500 && !fs::exists(root / "args"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(root / "args");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path root, opener;
    std::vector<std::string> boxes;
};

TEST_F(Help, OpensThePageAsOneArgument) {
    // A shell would split this name at the space and the semicolon and expand the $(x). The single
    // line expected in the argument file shows that the path arrives whole.
    const fs::path page = root / "my help; $(x).html";
    std::ofstream(page) << "<html></html>";
    EXPECT_TRUE(OpenHelpFile(nullptr, page.c_str()));
    EXPECT_EQ(WaitArgs(), page.string() + "\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Help, AMissingPageOrOpenerGivesTheMessage) {
    EXPECT_FALSE(OpenHelpFile(nullptr, (root / "missing.html").c_str()));
    const fs::path page = root / "help.html";
    std::ofstream(page) << "<html></html>";
    // The page exists this time, so the failure can come only from the opener.
    SetHelpOpener((root / "no-such-opener").c_str());
    EXPECT_FALSE(OpenHelpFile(nullptr, page.c_str()));
    EXPECT_FALSE(OpenHelpFile(nullptr, ""));
    ASSERT_EQ(boxes.size(), 3u);
    for (const std::string& b : boxes) EXPECT_EQ(b, "The help file could not be opened.");
    EXPECT_FALSE(fs::exists(root / "args"));
}

TEST(HelpPath, ThePageBesideTheProgram) {
    char exe[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it. On
    // failure it returns -1, which the assertion catches.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(GetHelpFilePath()), (fs::path(exe).parent_path() / "Morvalen.html").string());
}

}  // namespace
