// The file browser bar: the list from folder and filter, opening with close
// previous, the slide show in its two modes, the pause box, the fill worker
// (held back, outlived by its bar, a vanished folder, the remembered index)
// and the five settings written back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/browserbar.h"
#include "app/programdefault.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/app/settings_fixture.h"

namespace fs = std::filesystem;

namespace {

// A document that opens any existing file and records the paths it opened.
class CBrowsedDoc : public CDocument {
    DECLARE_DYNCREATE(CBrowsedDoc)
public:
    // Nothing is read from the file, so the one-byte files made by Touch open under any name. A
    // path that is missing or names a directory returns FALSE, which makes the open fail.
    BOOL OnOpenDocument(LPCTSTR path) override { return fs::is_regular_file(path); }
};
IMPLEMENT_DYNCREATE(CBrowsedDoc, CDocument)
class CBrowsedChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CBrowsedChild)
};
IMPLEMENT_DYNCREATE(CBrowsedChild, CMDIChildWnd)
class CBrowsedView : public CView {
    DECLARE_DYNCREATE(CBrowsedView)
public:
    // CView declares OnDraw pure virtual, so the view needs this empty body before
    // IMPLEMENT_DYNCREATE can construct it.
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CBrowsedView, CView)

// Holds the fill worker back until Release (shared, so that a worker that
// outlives its test still finds it).
class CFillGate {
public:
    // Returns the function the bar takes as m_fillGate. It captures the shared_ptr by value, so
    // the mutex and flag live as long as the last copy, even after the CFillGate itself has left
    // the test's scope.
    std::function<void()> Hold() {
        return [state = state_] {
            std::unique_lock<std::mutex> lock(state->m);
            // The predicate covers both spurious wakeups and a Release that came first: with
            // released already true the wait returns at once, so a gate may be opened before the
            // bar exists.
            state->cv.wait(lock, [&] { return state->released; });
        };
    }
    // Opens the gate for good. Nothing sets released back to false, so a second round of holding
    // needs a new CFillGate.
    void Release() {
        {
            // The flag changes under the mutex so that a worker cannot test it, find it false and
            // then go to sleep after the notification has passed.
            std::lock_guard<std::mutex> lock(state_->m);
            state_->released = true;
        }
        state_->cv.notify_all();
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class BrowserBar : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        // Process id and test name together keep parallel runs and successive tests out of each
        // other's folders.
        root = fs::temp_directory_path() / ("browser_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The document string has to be there before the template that uses id 129 is built. Its
        // newline-separated fields are positional: the empty first one is the window title, and
        // the fifth, .qzj, is the extension the template matches.
        AfxGetResources().AddString(129, "\nDrawing\nDrawing\nDrawings (*.qzj)\n.qzj\n\n");
        AfxGetResources().AddString(128, "Morvalen");
        app_->AddDocTemplate(new CMultiDocTemplate(129, RUNTIME_CLASS(CBrowsedDoc), RUNTIME_CLASS(CBrowsedChild),
                                                   RUNTIME_CLASS(CBrowsedView)));
        // A raw pointer on purpose: an MFC frame window deletes itself once its window is
        // destroyed, so TearDown calls DestroyWindow and never delete.
        frame = new CMDIFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(128));
        // MDI child frames created by the template take the application's main window as their
        // parent, so this must be set before a document is opened.
        app_->m_pMainWnd = frame;
        settings = std::make_unique<CDefault>();
        settings->m_strFileBrowserPath.Empty();
        settings->m_strFileBrowserFilter = "*.*";
        // With -1 no index is remembered. A filled list then still starts with item 0 current and
        // selected.
        settings->m_nFileBrowserSel = -1;
        settings->m_nFileBrowserSingle = 0;
        settings->m_nFileBrowserTime = 3;
    }
    void TearDown() override {
        // The hooks set by tests capture locals by reference, and those are gone by now, so the
        // hook goes before anything that might ask.
        AfxSetMessageBoxHook(nullptr);
        // The bar goes while its settings, the frame and the folder still exist, because it writes
        // to the settings object when it is destroyed.
        bar.reset();
        // TRUE closes the documents without asking about modified ones, which some tests leave
        // behind.
        app_->CloseAllDocuments(TRUE);
        // MFC posts WM_QUIT when the window registered as main window is destroyed. Clearing the
        // pointer first avoids that.
        app_->m_pMainWnd = nullptr;
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        AfxPumpAll();
        MSG m;
        // Throws away what is still queued on this thread, so that the next test in the same
        // process does not receive it.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
        settings.reset();
        fs::remove_all(root);
        PrivateSettingsTest::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // when Touch returns.
    void Touch(const std::string& name) { std::ofstream(root / name) << "x"; }
    // The trailing slash matters: the bar's m_strFolder and the tree's item paths are compared
    // with this exact text.
    std::string Folder() const { return root.string() + "/"; }
    // A bar with the settings as they are; waits for its first fill.
    void MakeBar(std::function<void()> gate = nullptr, bool wait = true) {
        bar = std::make_unique<CMyBrowserBar>();
        bar->SetSettings(settings.get());
        bar->m_fillGate = std::move(gate);
        ASSERT_TRUE(bar->Create("Explorer", frame, CRect(0, 0, 280, 600), TRUE, 33106, WS_CHILD | WS_VISIBLE));
        if (wait) WaitForFill();
    }
    // Pumps messages on the test's own thread while waiting, so the bar can take in the result.
    // The limit is 2000 rounds of at least 1 ms, thus two seconds or more. A failed ASSERT here
    // marks the test as failed but returns only from this helper.
    void WaitForFill() {
        for (int i = 0; i < 2000 && bar->m_bBusy; ++i) {
            AfxPumpAll();
            if (bar->m_bBusy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(bar->m_bBusy);
    }
    std::vector<CString> Items() const {
        std::vector<CString> items;
        for (int i = 0; i < bar->m_wndList.GetItemCount(); ++i) items.push_back(bar->m_wndList.GetItemText(i, 0));
        return items;
    }
    // Starting from -1 makes the search begin before the first item, and a negative result ends
    // it, so the indices come out ascending and an empty selection gives an empty vector.
    std::vector<int> Selected() const {
        std::vector<int> sel;
        for (int i = bar->m_wndList.GetNextItem(-1, LVNI_SELECTED); i >= 0;
             i = bar->m_wndList.GetNextItem(i, LVNI_SELECTED))
            sel.push_back(i);
        return sel;
    }
    // Collects the documents of all templates by file name only, so two files of the same name in
    // different folders look alike here.
    std::vector<CString> OpenPaths() const {
        std::vector<CString> paths;
        for (POSITION tp = app_->GetFirstDocTemplatePosition(); tp;) {
            CDocTemplate* t = app_->GetNextDocTemplate(tp);
            for (POSITION dp = t->GetFirstDocPosition(); dp;)
                paths.push_back(fs::path(static_cast<LPCTSTR>(t->GetNextDoc(dp)->GetPathName())).filename().c_str());
        }
        // Sorted so that expectations do not depend on the order in which the documents were
        // opened.
        std::sort(paths.begin(), paths.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
        return paths;
    }
    // Returns nullptr when no open document has that file name. The tests use the result directly,
    // so they ask only for documents they have just seen open.
    CDocument* OpenDoc(const CString& name) const {
        for (POSITION tp = app_->GetFirstDocTemplatePosition(); tp;) {
            CDocTemplate* t = app_->GetNextDocTemplate(tp);
            for (POSITION dp = t->GetFirstDocPosition(); dp;) {
                CDocument* d = t->GetNextDoc(dp);
                if (fs::path(static_cast<LPCTSTR>(d->GetPathName())).filename() == static_cast<LPCTSTR>(name)) return d;
            }
        }
        return nullptr;
    }
    // Lets the slide-show timer run out once.
    void NextSlide() {
        // The timer clock is moved by hand, so a slide of ten seconds costs no real time. The pump
        // then delivers the timer that has come due.
        AfxAdvanceTimerClock(bar->m_nSlidePeriod);
        AfxPumpAll();
    }

    fs::path root;
    CMDIFrameWnd* frame = nullptr;
    std::unique_ptr<CDefault> settings;
    // Declared after settings, so it is also destroyed before them, which suits the pointer it
    // keeps.
    std::unique_ptr<CMyBrowserBar> bar;
};

} // namespace

TEST_F(BrowserBar, FilterListsTheThreeKindsSortedAndADoubleMatchTwice) {
    // Created out of order to show the sorting; note.txt matches none of the three patterns and
    // must stay out.
    for (const char* name : {"b.tif", "a.cal", "c.c4", "note.txt"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    settings->m_strFileBrowserFilter = "*.cal,*.c4,*.tif";
    MakeBar();
    EXPECT_EQ(Items(), (std::vector<CString>{"a.cal", "b.tif", "c.c4"}));
    EXPECT_EQ(bar->m_nCurrent, 0);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    EXPECT_EQ(bar->m_strFilterText, CString("*.cal,*.c4,*.tif"));
    // The same file through two patterns is there twice.
    bar->OnFilterChanged("*.tif;b*");
    EXPECT_EQ(Items(), (std::vector<CString>{"b.tif", "b.tif"}));
    // Icons are looked up once per extension.
    std::vector<CString> extensions;
    for (const auto& [ext, index] : bar->m_wndList.m_extensionIcons) extensions.push_back(ext);
    // The lookup outlives the refill: .c4 and .cal are still there although the list now holds
    // only b.tif, and .tif has one entry despite its repeated rows.
    EXPECT_EQ(extensions, (std::vector<CString>{".c4", ".cal", ".tif"}));
}

TEST_F(BrowserBar, ClosePreviousClosesTheOneBeforeButNotTheSameAgainAndAModifiedOneAsks) {
    for (const char* name : {"a.qzj", "b.qzj", "c.qzj"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    settings->m_nFileBrowserSingle = 1;
    MakeBar();
    auto open = [&](int i) {
        // The last argument drops the earlier selection, so exactly one item is selected when
        // OpenSelected runs.
        CMyBrowserBar::SelectListItem(&bar->m_wndList, i, TRUE, TRUE);
        return bar->OpenSelected();
    };
    EXPECT_TRUE(open(0));
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"a.qzj"}));
    EXPECT_TRUE(open(1));
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"b.qzj"}));
    // The same file again closes nothing.
    EXPECT_TRUE(open(1));
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"b.qzj"}));

    // A modified one asks; Cancel keeps it open, No closes it.
    OpenDoc("b.qzj")->SetModifiedFlag(TRUE);
    int asked = 0;
    AfxSetMessageBoxHook([&](CWnd*, const CString&, const CString&, UINT) {
        ++asked;
        return IDCANCEL;
    });
    // Cancel refuses only the closing of b.qzj. The new file opens all the same, and OpenSelected
    // still returns TRUE.
    EXPECT_TRUE(open(2));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"b.qzj", "c.qzj"}));
    OpenDoc("c.qzj")->SetModifiedFlag(TRUE);
    AfxSetMessageBoxHook([&](CWnd*, const CString&, const CString&, UINT) {
        ++asked;
        return IDNO;
    });
    EXPECT_TRUE(open(0));
    EXPECT_EQ(asked, 2);
    // Only the file opened last counts as the previous one. c.qzj is closed after No, while b.qzj,
    // kept by the earlier Cancel and still modified, is neither closed nor asked about again.
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"a.qzj", "b.qzj"}));

    // Without close previous nothing closes; several selected close nothing.
    bar->m_bClosePrevious = FALSE;
    EXPECT_TRUE(open(2));
    EXPECT_EQ(OpenPaths().size(), 3u);
}

TEST_F(BrowserBar, AFileThatDoesNotOpenIsSkipped) {
    Touch("a.qzj");
    settings->m_strFileBrowserPath = Folder().c_str();
    MakeBar();
    // Removed after the fill, so the list still shows and selects a.qzj while the document can no
    // longer open it.
    fs::remove(root / "a.qzj");
    EXPECT_FALSE(bar->OpenSelected());
    EXPECT_TRUE(bar->m_strLastOpened.IsEmpty());
}

TEST_F(BrowserBar, ShowFromOneFileRunsToTheEndWithTheLastCurrent) {
    for (const char* name : {"a.qzj", "b.qzj", "c.qzj", "d.qzj"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    settings->m_nFileBrowserTime = 10;
    MakeBar();
    bar->FillCombos();
    EXPECT_EQ(bar->m_strPauseText, CString("10s"));
    CMyBrowserBar::SelectListItem(&bar->m_wndList, 1, TRUE, TRUE);
    bar->StartSlideShow();
    EXPECT_TRUE(bar->m_bRunning);
    EXPECT_TRUE(bar->m_bToEnd);
    // The 10 from the settings is in seconds and the timer runs in milliseconds: 10 becomes 10000.
    EXPECT_EQ(bar->m_nSlidePeriod, 10000u);
    EXPECT_EQ(AfxNextTimerDue(), 10000u);
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"b.qzj"}));
    NextSlide();
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"c.qzj"})); // close previous during the show
    // The show holds b, c and d. b opened at the start and c on the first tick; this tick opens d
    // and ends the show at once, without another period.
    NextSlide();
    EXPECT_FALSE(bar->m_bRunning);
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"d.qzj"}));
    EXPECT_EQ(bar->m_nCurrent, 3);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    EXPECT_FALSE(bar->m_bClosePrevious); // as it was before the show
    EXPECT_TRUE(bar->m_queue.empty());
}

TEST_F(BrowserBar, ShowOfThreeSelectedShowsThoseEndsWithThemSelectedAndStopStartGoesOn) {
    for (const char* name : {"a.qzj", "b.qzj", "c.qzj", "d.qzj", "e.qzj"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    MakeBar();
    bar->OnPauseChanged("1s");
    // Only the first call clears the old selection; the other two add to it, which leaves 0, 2 and
    // 4 selected.
    for (int i : {0, 2, 4}) CMyBrowserBar::SelectListItem(&bar->m_wndList, i, TRUE, i == 0);
    bar->StartSlideShow();
    // Several selected items make the show run over just those, not on to the end of the list.
    EXPECT_FALSE(bar->m_bToEnd);
    EXPECT_EQ(bar->m_nSlidePeriod, 1000u);
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"a.qzj"}));
    // Stop keeps the queue; the selection comes back whole.
    bar->OnBarCommand(CMyBrowserBar::kCmdStop);
    EXPECT_FALSE(bar->m_bRunning);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 4}));
    // Five periods of 1000 ms pass without a new document, which shows that Stop has ended the
    // timer and not merely the flag.
    AfxAdvanceTimerClock(5000);
    AfxPumpAll();
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"a.qzj"}));
    // Start goes on with the next of the queue.
    bar->StartSlideShow();
    // Starting again opens the next file immediately; it does not wait a period and does not
    // repeat a.qzj.
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"c.qzj"}));
    NextSlide();
    EXPECT_FALSE(bar->m_bRunning);
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"e.qzj"}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 4}));
    // After the show the first of the selected items is current, unlike a show to the end, which
    // leaves the last file current.
    EXPECT_EQ(bar->m_nCurrent, 0);
}

TEST_F(BrowserBar, AListClickOrARefillDuringAShowStopsItAndEmptiesTheQueue) {
    for (const char* name : {"a.qzj", "b.qzj", "c.qzj"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    MakeBar();
    // The two lambdas have different types, so each is wrapped in std::function to let one
    // initializer list hold both.
    for (auto stop :
         {std::function<void()>([&] { bar->OnListClick(2); }), std::function<void()>([&] { bar->FillList(); })}) {
        CMyBrowserBar::SelectListItem(&bar->m_wndList, 0, TRUE, TRUE);
        bar->StartSlideShow();
        ASSERT_TRUE(bar->m_bRunning);
        stop();
        EXPECT_FALSE(bar->m_bRunning);
        EXPECT_TRUE(bar->m_queue.empty());
        const size_t before = OpenPaths().size();
        // Ten seconds is more than three periods at the 3 seconds set in SetUp, so a timer still
        // running would have opened another file.
        AfxAdvanceTimerClock(10000);
        AfxPumpAll();
        EXPECT_EQ(OpenPaths().size(), before);
    }
}

TEST_F(BrowserBar, CommandStatesFollowTheShowAndTheCurrentIndex) {
    for (const char* name : {"a.qzj", "b.qzj"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    MakeBar();
    using B = CMyBrowserBar;
    // One row per state. A command missing from enabled must be reported as disabled, so each row
    // checks all eight ids.
    struct Case {
        int current;
        bool running;
        std::vector<UINT> enabled;
    };
    // With two files, index 0 has no Previous, and index 1, the last, has neither Next nor Start.
    // Without a current item Open is off too, and while running only Stop and the pause box
    // remain.
    const Case cases[] = {
            {-1, false, {B::kCmdClosePrevious, B::kFilterBox, B::kPauseBox}},
            {0, false, {B::kCmdOpen, B::kCmdClosePrevious, B::kFilterBox, B::kCmdNext, B::kCmdStart, B::kPauseBox}},
            {1, false, {B::kCmdOpen, B::kCmdClosePrevious, B::kFilterBox, B::kCmdPrevious, B::kPauseBox}},
            {0, true, {B::kCmdStop, B::kPauseBox}},
    };
    for (const Case& c : cases) {
        bar->m_nCurrent = c.current;
        bar->m_bRunning = c.running;
        for (UINT id : {B::kCmdOpen, B::kCmdClosePrevious, B::kFilterBox, B::kCmdPrevious, B::kCmdNext, B::kCmdStop,
                        B::kCmdStart, B::kPauseBox}) {
            const bool want = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(bar->IsCommandEnabled(id) != FALSE, want) << id << " current " << c.current;
        }
    }
    // The last row left this TRUE, and the states above show that Next and Previous are disabled
    // during a show.
    bar->m_bRunning = FALSE;
    // Next and Previous select the neighbour alone and open it.
    bar->m_nCurrent = 0;
    bar->OnBarCommand(B::kCmdNext);
    EXPECT_EQ(bar->m_nCurrent, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(OpenPaths(), (std::vector<CString>{"b.qzj"}));
    bar->OnBarCommand(B::kCmdPrevious);
    EXPECT_EQ(bar->m_nCurrent, 0);
    // Close previous is off here, so a.qzj joins b.qzj instead of replacing it.
    EXPECT_EQ(OpenPaths().size(), 2u);
}

TEST_F(BrowserBar, HeldBackFillLeavesTheUiThreadServingThenRestoresIndexThree) {
    for (const char* name : {"a.qzj", "b.qzj", "c.qzj", "d.qzj", "e.qzj"}) Touch(name);
    settings->m_strFileBrowserPath = Folder().c_str();
    settings->m_nFileBrowserSel = 3;
    CFillGate gate;
    MakeBar(gate.Hold(), false);
    // The UI thread serves its messages while the worker waits.
    EXPECT_TRUE(bar->m_bBusy);
    bool served = false;
    // A window on the same thread whose only task is to note that a posted message arrived, which
    // proves the thread is not blocked by the held worker.
    struct CProbe : CWnd {
        bool* flag = nullptr;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
            if (msg == WM_APP + 7) *flag = true;
            return CWnd::WindowProc(msg, w, l);
        }
    } probe;
    probe.flag = &served;
    ASSERT_TRUE(probe.CreateEx(0, "STATIC", "", WS_CHILD, CRect(0, 0, 1, 1), frame, 1));
    probe.PostMessage(WM_APP + 7);
    AfxPumpAll();
    EXPECT_TRUE(served);
    EXPECT_TRUE(bar->m_bBusy);
    EXPECT_EQ(bar->m_wndList.GetItemCount(), 0);
    // A filter typed while busy is ignored.
    bar->OnFilterChanged("*.tif");
    EXPECT_EQ(bar->m_strFilter, CString("*.*"));
    gate.Release();
    WaitForFill();
    EXPECT_EQ(bar->m_wndList.GetItemCount(), 5);
    EXPECT_EQ(bar->m_nCurrent, 3);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    EXPECT_EQ(bar->m_strFolder, CString(Folder().c_str()));
    // The tree shows the folder selected.
    EXPECT_EQ(bar->m_wndTree.GetItemPath(bar->m_wndTree.GetSelectedItem()), Folder());
    // Destroyed here, while probe is still a whole CProbe, since it is a local object and its
    // window is a child of the frame.
    probe.DestroyWindow();
}

TEST_F(BrowserBar, BarDestroyedBeforeItsFillGetsNothingApplied) {
    Touch("a.qzj");
    settings->m_strFileBrowserPath = Folder().c_str();
    CFillGate gate;
    MakeBar(gate.Hold(), false);
    // A weak pointer does not keep the channel alive, so its expiry shows that the bar and the
    // worker have both let go of it.
    std::weak_ptr<CBrowserFillChannel> channel = bar->FillChannel();
    ASSERT_FALSE(channel.expired());
    bar->DestroyWindow();
    // The bar object is gone before the gate opens, so the worker is certain to finish without it.
    bar.reset();
    gate.Release();
    // The worker ends on its own and its result goes nowhere.
    for (int i = 0; i < 2000 && !channel.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(channel.expired());
    AfxPumpAll();
    // The settings were written back at destruction, before the fill.
    EXPECT_EQ(settings->m_nFileBrowserSel, -1);
}

TEST_F(BrowserBar, VanishedFolderGivesAnEmptyListAndIndexMinusOne) {
    // The folder vanishes at two moments: before the bar is created, and after creation while the
    // worker is held at the gate. Both must end alike.
    for (bool beforeCreate : {true, false}) {
        const fs::path gone = root / (beforeCreate ? "gone1" : "gone2");
        fs::create_directories(gone);
        std::ofstream(gone / "a.qzj") << "x";
        settings->m_strFileBrowserPath = (gone.string() + "/").c_str();
        settings->m_nFileBrowserSel = 2;
        CFillGate gate;
        if (beforeCreate) {
            fs::remove_all(gone);
            // Opened before Hold is called; the worker then passes the gate without waiting.
            gate.Release();
        }
        MakeBar(gate.Hold(), false);
        if (!beforeCreate) {
            // Gone while the worker was on its way.
            fs::remove_all(gone);
            gate.Release();
        }
        WaitForFill();
        EXPECT_EQ(bar->m_wndList.GetItemCount(), 0);
        EXPECT_EQ(bar->m_nCurrent, -1);
        EXPECT_TRUE(bar->m_strFolder.IsEmpty());
        // Destroying the window writes the settings back, so the vanished path and the remembered
        // index 2 are replaced by an empty path and -1.
        bar->DestroyWindow();
        EXPECT_TRUE(settings->m_strFileBrowserPath.IsEmpty());
        EXPECT_EQ(settings->m_nFileBrowserSel, -1);
    }
}

TEST_F(BrowserBar, TheFiveSettingsAreWrittenBackAtDestruction) {
    fs::create_directories(root / "sub");
    std::ofstream(root / "sub" / "x.tif") << "x";
    settings->m_strFileBrowserPath = Folder().c_str();
    MakeBar();
    // Selecting a folder in the tree refills the list before the call returns, so Items can be
    // checked without waiting.
    bar->m_wndTree.SelectItem(bar->m_wndTree.FindPath(Folder() + "sub/"));
    EXPECT_EQ(Items(), (std::vector<CString>{"x.tif"}));
    bar->OnFilterChanged("*.tif");
    bar->OnPauseChanged("7s");
    // The command toggles: close previous starts at 0 and becomes 1.
    bar->OnBarCommand(CMyBrowserBar::kCmdClosePrevious);
    bar->DestroyWindow();
    EXPECT_EQ(settings->m_strFileBrowserPath, CString((Folder() + "sub/").c_str()));
    EXPECT_EQ(settings->m_strFileBrowserFilter, CString("*.tif"));
    // x.tif also matches the new filter *.tif, so the refilled list has one item and its index 0
    // is what gets stored.
    EXPECT_EQ(settings->m_nFileBrowserSel, 0);
    EXPECT_EQ(settings->m_nFileBrowserSingle, 1);
    EXPECT_EQ(settings->m_nFileBrowserTime, 7);
}
