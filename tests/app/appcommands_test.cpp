// The application's program-wide commands on a started editor: the command
// language on real documents, what it asks before closing, its broadcast
// and the endpoint's frames, printing through it, the printer blocks, the
// idle animation on the window timers' clock, File New, scanning on SANE's
// test backend, the pen widths, the settings and associations commands, and
// the comparison's two drawing routines.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "afxprint.h"
#include "afxwin.h"
#include "app/comparedraw.h"
#include "app/printerhandles.h"
#include "app/programdefault.h"
#include "app/qentxpapp.h"
#include "app/scansource.h"
#include "cadexchange/tdwg.h"
#include "common/ttimer.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/pensize.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/printers.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/ddeendpoint.h"
#include "raster/craster.h"
#include "raster/dialogs/scandlg.h"
#include "raster/scanner.h"
#include "tests/app/apptest.h"
#include "tests/raster/saneconfig.h"
#include "view/qentxpview.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;

// A view that records the animation hints it gets and may ask for more.
class HintView : public CView {
    // The run-time class macros are needed because the document template creates this view itself
    // from RUNTIME_CLASS(HintView); the test never constructs one.
    DECLARE_DYNCREATE(HintView)
public:
    // CView leaves OnDraw pure virtual, so an empty body is needed before the class can be created
    // at all.
    void OnDraw(CDC*) override {}
    void OnUpdate(CView* pSender, LPARAM lHint, CObject*) override {
        // Ordinary updates, such as the initial one with hint 0, leave here. They must not reach
        // the write below, where the sender is taken for something other than a view.
        if (lHint < 1 || lHint > 8) return;
        hints.push_back(static_cast<int>(lHint));
        // In an animation hint the sender argument carries the address of a BOOL, not a view.
        // Setting it to TRUE asks for more steps, and the idle test sees it come back as OnIdle's
        // result.
        if (animates) *reinterpret_cast<BOOL*>(pSender) = TRUE;
    }
    // Static because the framework creates the views and the test holds no pointer to one. The
    // values therefore outlive a test, and whoever reads them has to clear them first.
    static std::vector<int> hints;
    static bool animates;
};
std::vector<int> HintView::hints;
bool HintView::animates = true;
IMPLEMENT_DYNCREATE(HintView, CView)

class HintDoc : public CDocument {
    DECLARE_DYNCREATE(HintDoc)
};
IMPLEMENT_DYNCREATE(HintDoc, CDocument)

class CommandApp : public CQentXPApp {
public:
    // Read when the document template is created, so it must be set before InitInstance, as Start
    // does.
    bool hintViews = false;

protected:
    CDocTemplate* CreateDocTemplate() override {
        if (!hintViews) return CQentXPApp::CreateDocTemplate();
        // The template keeps the program's own id and child frame class; the document and view are
        // exchanged for the recording pair.
        return new CMultiDocTemplate(kDocTemplateId, RUNTIME_CLASS(HintDoc), RUNTIME_CLASS(CMDIChildWnd),
                                     RUNTIME_CLASS(HintView));
    }
    // The base class is not called, so neither start-up nor the associations command opens a
    // dialog here; the flag is noted for the test to compare.
    void CheckFileAssociations(BOOL bAssocInited) override { associations.push_back(bAssocInited); }

public:
    // How the file associations dialog was run: its check-only flags.
    std::vector<BOOL> associations;
};

// Fixture around one started program. Start creates it, Run feeds it command text, and two hooks
// answer its message boxes and common dialogs from the fields answer and printOutput, so a test
// sets these before the command that will ask.
class AppCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // No scheduler of the machine is asked: nothing listens there.
        setenv("CUPS_SERVER", (env.root / "nobody.sock").c_str(), 1);
        // The chosen printer belongs to the process, not to the program object, so it is reset
        // here and again in TearDown; otherwise a test that switches printers would change the
        // next one's default.
        AfxResetAppPrinter();
        // Each message box is answered at once with the current value of answer, and its text is
        // kept so that a test can count the questions and compare their wording.
        previousBox = AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return answer;
        });
        // Any common dialog raises the count, but OK is returned just for a file dialog while
        // printOutput names a file. With printOutput empty, a print to a file ends as cancelled at
        // this point.
        previousDialog = AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            ++fileDialogs;
            if (onFileDialog) onFileDialog();
            if (!f || printOutput.empty()) return IDCANCEL;
            f->m_selected = {printOutput.c_str()};
            return IDOK;
        });
    }
    // The order matters: the main window goes while the program object still exists, then the
    // object, then whatever both left in the message queue, such as a posted quit that would end
    // the next test's pumping. The hooks capture this fixture and so are taken out before it is
    // destroyed.
    void TearDown() override {
        if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        app.reset();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
        AfxSetMessageBoxHook(previousBox);
        AfxSetCommonDialogHook(previousDialog);
        AfxResetAppPrinter();
        unsetenv("CUPS_SERVER");
    }
    // The result is checked with EXPECT because ASSERT needs a function returning void, and this
    // one returns a reference.
    CommandApp& Start(bool hintViews = false) {
        app = std::make_unique<CommandApp>();
        app->hintViews = hintViews;
        char name[] = "morvalen";
        char* argv[] = {name, nullptr};
        app->SetCommandLine(1, argv);
        EXPECT_TRUE(app->InitInstance());
        return *app;
    }
    // A small framed scan below files/.
    std::string Scan(const std::string& name) {
        // The name may contain a folder, as in "open/b-first.tif", so the parent folders are made
        // before the file is written.
        const fs::path p = env.Files() / name;
        fs::create_directories(p.parent_path());
        apptest::WriteFramedScan(p, 80, 60, 4);
        return p.string();
    }
    // Called inside each file dialog, before it answers.
    std::function<void()> onFileDialog;
    // OnDDECommand takes a writable buffer, so it gets a copy and the caller's text stays as it
    // was for failure messages.
    BOOL Run(const std::string& text) {
        std::string copy = text;
        return app->OnDDECommand(copy.data());
    }
    // The file names of the open documents, in order.
    std::vector<std::string> OpenNames() {
        // Walks the templates and, inside each, its documents, and keeps just the last path
        // component. The tests compare the result with the order in which the files were opened.
        std::vector<std::string> names;
        POSITION tp = app->GetFirstDocTemplatePosition();
        while (tp) {
            CDocTemplate* t = app->GetNextDocTemplate(tp);
            POSITION dp = t->GetFirstDocPosition();
            while (dp) names.push_back(fs::path(t->GetNextDoc(dp)->GetPathName().GetString()).filename().string());
        }
        return names;
    }
    // Clearing the waiting broadcasts as well lets the next count start from zero.
    void CloseAll() {
        app->CloseAllDocuments(FALSE);
        Broadcasts();
    }
    // The ready broadcasts waiting in the queue (taken out).
    int Broadcasts() {
        // Registering the same name again yields the same message number, so the filter below
        // matches what the program posts and leaves other messages in the queue.
        const UINT message = RegisterWindowMessage(CQentXPApp::kDdeReadyMessage);
        int n = 0;
        MSG m;
        while (PeekMessage(&m, nullptr, message, message, PM_REMOVE)) ++n;
        return n;
    }
    // Looks without removing, so a later AfxPumpAll still carries the exit out. It judges the
    // first waiting WM_COMMAND; another command ahead of the exit would make it answer false.
    bool ExitPending() {
        MSG m;
        return PeekMessage(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && m.wParam == ID_APP_EXIT;
    }
    // Gives null when the path is not open, when the document has no view, and when its first view
    // is of another class, so callers check the result before using it.
    CQentXPView* FirstView(const std::string& path) {
        CDocument* doc = app->FindDocument(path.c_str());
        if (!doc) return nullptr;
        POSITION pos = doc->GetFirstViewPosition();
        return pos ? dynamic_cast<CQentXPView*>(doc->GetNextView(pos)) : nullptr;
    }

    // Declared ahead of the program so that it is built first and destroyed last: the private
    // folders exist for as long as the program does.
    apptest::PrivateEnv env;
    std::unique_ptr<CommandApp> app;
    std::vector<std::string> boxes;
    // Cancel by default, so a question a test did not expect keeps documents open instead of
    // discarding them.
    int answer = IDCANCEL;
    int fileDialogs = 0;
    std::string printOutput;
    AFX_MSGBOX_HOOK previousBox;
    AFX_COMMONDLG_HOOK previousDialog;
};

TEST_F(AppCommands, DdeTable) {
    Start();
    const std::string d = env.Files().string() + "/";
    // The name holds characters that separate commands and arguments (# ( ) ;), which shows that
    // quoted text is taken as it stands.
    const std::string odd = Scan("a #(1);x |<2>.tif");
    const std::string a = Scan("a.tif"), b = Scan("b.tif"), x = Scan("x"), plan = Scan("plan.tif"),
                      upper = Scan("PLAN.tif");
    struct Case {
        std::vector<std::string> before; // opened first
        std::string text;
        BOOL result;
        std::vector<std::string> after; // open afterwards
        int broadcasts;
    };
    // In an Open list an empty name ends the list, so b.tif stays closed, while a missing file is
    // merely skipped and a.tif after it opens. Close drops an ending of exactly ".lv5": "x.lv5"
    // closes x, but "x.Lv5" matches nothing. The broadcast follows a run that returned TRUE, even
    // one that opened or closed nothing, and is absent after FALSE.
    const Case cases[] = {
            {{}, "#Open(\"" + odd + "\")", TRUE, {"a #(1);x |<2>.tif"}, 1},
            {{}, "#Open(\"" + a + "\";\"" + b + "\")", TRUE, {"a.tif", "b.tif"}, 1},
            {{}, "#Open(\"\";\"" + b + "\")", TRUE, {}, 1},
            {{}, "#Open(\"" + d + "missing.tif\";\"" + a + "\")", TRUE, {"a.tif"}, 1},
            {{}, "#Open(\"files/a.tif\")", TRUE, {}, 1}, // relative: skipped
            {{}, "#Open(" + d + "..//files/./a.tif)", TRUE, {"a.tif"}, 1},
            {{a, b}, "#Close()", TRUE, {}, 1},
            {{a, b}, "#Close(\"\")", TRUE, {}, 1},
            {{x, a}, "#Close(\"" + x + ".lv5\")", TRUE, {"a.tif"}, 1},
            {{x, a}, "#Close(\"" + x + ".Lv5\")", TRUE, {"x", "a.tif"}, 1},
            {{plan, upper}, "#Close(\"" + plan + "\")", TRUE, {"PLAN.tif"}, 1},
            {{a}, "#Close(\"" + d + "other.tif\")", TRUE, {"a.tif"}, 1},
            {{a}, "#Print()", FALSE, {"a.tif"}, 0},
            {{}, "#Unknown(1)#Open(\"" + a + "\")", TRUE, {"a.tif"}, 1},
            {{}, "#open(\"" + a + "\")", TRUE, {}, 1}, // names compare exactly
            {{}, "#Op", FALSE, {}, 0},
            {{}, "#Open(\"" + a + "\")#Ex", FALSE, {}, 0},          // a short piece: nothing runs
            {{}, "#Open(\"" + a + "\")#Exit", FALSE, {"a.tif"}, 0}, // ran before the failing piece
            {{}, "#Open(\"" + a + "\")x#Exit()", FALSE, {}, 0},
    };
    // The cases share one program, so each begins by closing what the one before left open and
    // emptying its broadcasts.
    for (const Case& c : cases) {
        CloseAll();
        for (const std::string& p : c.before) ASSERT_NE(app->OpenDocumentFile(p.c_str()), nullptr) << p;
        EXPECT_EQ(Run(c.text), c.result) << c.text;
        EXPECT_EQ(OpenNames(), c.after) << c.text;
        EXPECT_EQ(Broadcasts(), c.broadcasts) << c.text;
        MSG m;
        // Commands still waiting are thrown away so that they cannot run during a later case.
        while (PeekMessage(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {}
    }
    // None of the documents was modified, so closing them must not have asked anything.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AppCommands, CloseAndExitAskForModifiedDocumentsAndCancelKeepsThem) {
    Start();
    const std::string a = Scan("a.tif"), b = Scan("b.tif");
    // Only a.tif is marked as modified. Closing everything therefore asks once, b.tif goes without
    // a question, and a.tif stays because the answer is Cancel.
    app->OpenDocumentFile(a.c_str())->SetModifiedFlag(TRUE);
    app->OpenDocumentFile(b.c_str());
    answer = IDCANCEL;
    // The result is TRUE although a document stayed open: a cancelled question is not a failed
    // command.
    EXPECT_TRUE(Run("#Close()"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"a.tif"});
    EXPECT_TRUE(Run("#Close(\"" + a + "\")"));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"a.tif"});

    // Exit runs after the whole text, through the menu's Exit: the Open
    // after it has run, and Cancel keeps the program.
    EXPECT_TRUE(Run("#Exit()#Open(\"" + b + "\")"));
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"a.tif", "b.tif"}));
    // At this point the exit is only a posted command; pumping the queue below carries it out and
    // brings the third question.
    ASSERT_TRUE(ExitPending());
    AfxPumpAll();
    EXPECT_EQ(boxes.size(), 3u);
    ASSERT_NE(app->m_pMainWnd, nullptr);
    EXPECT_TRUE(app->m_pMainWnd->m_hWnd);
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"a.tif", "b.tif"}));
    MSG m;
    // A quit message would mean that the program had begun to end in spite of the Cancel.
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(AppCommands, TheShellsPrintTextPrintsFittedOnTheStandardPathAndEndsTheProgramUnasked) {
    Start();
    const std::string a = Scan("a.tif");
    printOutput = (env.Files() / "a.pdf").string();
    // The print starts on a painted view: nothing of it waits to be drawn
    // when the printer asks for its file.
    int pendingPaints = -1;
    // Runs while the print is waiting for its file name, the one moment at which unpainted parts
    // of the view can be seen. The starting value -1 would remain if no dialog came, 1 means that
    // painting was still due, and 0 that none was.
    onFileDialog = [&] {
        CQentXPView* v = FirstView(a);
        pendingPaints = v && v->GetUpdateRect(nullptr) ? 1 : 0;
    };
    EXPECT_TRUE(Run("#Open(\"" + a + "\")#Print(\"" + a + "\")#Exit()"));
    EXPECT_EQ(pendingPaints, 0);
    CQentXPView* view = FirstView(a);
    ASSERT_NE(view, nullptr);
    // A print command that names only the document is fitted to the page and has no title block.
    EXPECT_EQ(view->m_print.m_bFit, 1);
    EXPECT_EQ(view->m_print.m_bPaperHead, 0);
    EXPECT_EQ(fileDialogs, 1); // the file printer asked for its file: the standard print
    ASSERT_TRUE(fs::exists(printOutput));
    std::string info;
    ASSERT_EQ(apptest::RunTool({"pdfinfo", printOutput}, &info), 0);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // 210 x 297 mm in points of 1/72 inch: 210 / 25.4 x 72 = 595.276 and 297 / 25.4 x 72 = 841.89.
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    // The frame's ink lies inside the page.
    ASSERT_EQ(
            apptest::RunTool({"pdftoppm", "-r", "20", "-gray", printOutput, (env.Files() / "page").string()}, nullptr),
            0);
    // pdftoppm adds the page number and the extension to the given stem, hence "page-1.pgm".
    const std::string pgm = apptest::ReadAll(env.Files() / "page-1.pgm");
    ASSERT_GT(pgm.size(), 100u);
    size_t dark = 0;
    // The grey image's text header ends with the largest value, 255, and a line break. Four
    // characters past the start of that match the pixels begin, one byte each.
    const size_t header = pgm.find("255\n") + 4;
    for (size_t i = header; i < pgm.size(); ++i) dark += static_cast<unsigned char>(pgm[i]) < 128;
    EXPECT_GT(dark, 100u);
    EXPECT_TRUE(ExitPending());
    AfxPumpAll();
    EXPECT_TRUE(boxes.empty());
    MSG m;
    // The document was not modified, so the exit goes through without a question and leaves the
    // quit message, unlike in the test where Cancel stops it.
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(AppCommands, PrintArgumentsSetTheViewsPrintSettings) {
    Start();
    const std::string a = Scan("a.tif");
    ASSERT_NE(app->OpenDocumentFile(a.c_str()), nullptr);
    CQentXPView* view = FirstView(a);
    ASSERT_NE(view, nullptr);
    // Left without its closing parenthesis; each case adds the remaining arguments and closes it.
    const std::string p = "#Print(\"" + a + "\"";
    struct Case {
        std::string args;
        int fit;
        double scale;
        int head, scaleFlag, fileName, time, textFlag;
        std::string text;
    };
    // The arguments after the document are scale, printer, title block, scale, file name, time and
    // text flags, and the text. The cases build on each other: 2.5 from the first stays, because
    // -0.0009, nan, 1e400 and a missing scale all select fitting and leave the old factor. A flag
    // of 7 counts as 1, and a text flag of 2 leaves the text empty.
    const Case cases[] = {
            {";2.5;;1;1;0;1;1;\"free; (text)\")", 0, 2.5, 1, 1, 0, 1, 1, "free; (text)"},
            {";-0.0009;;1;0;1;0;2;\"dropped\")", 1, 2.5, 1, 0, 1, 0, 1, ""},
            // Title block off: only it goes, its flags stay.
            {")", 1, 2.5, 0, 0, 1, 0, 1, ""},
            {";nan)", 1, 2.5, 0, 0, 1, 0, 1, ""},
            {";1e400;;7)", 1, 2.5, 1, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A name is planted before each print so that its removal by the command can be seen.
        view->m_print.m_strRasterName = "/somewhere/raster.tif";
        // printOutput is empty, so the file dialog is cancelled and nothing is written. The
        // command still returns TRUE, and the settings stay in the view to be read.
        EXPECT_TRUE(Run(p + c.args)) << c.args;
        const CPrintSettings& s = view->m_print;
        EXPECT_TRUE(s.m_strRasterName.IsEmpty());
        EXPECT_EQ(s.m_bFit, c.fit) << c.args;
        // The ratio can be compared exactly because 2.5 has an exact binary value.
        EXPECT_EQ(s.m_dScale1 / s.m_dScale2, c.scale) << c.args;
        EXPECT_EQ(s.m_bPaperHead, c.head) << c.args;
        EXPECT_EQ(s.m_bScale, c.scaleFlag) << c.args;
        EXPECT_EQ(s.m_bFileName, c.fileName) << c.args;
        EXPECT_EQ(s.m_bTime, c.time) << c.args;
        EXPECT_EQ(s.m_bText, c.textFlag) << c.args;
        EXPECT_EQ(s.m_strText.GetString(), c.text) << c.args;
    }
    // A non-zero last argument asks for the view's print dialog (cancelled
    // here), not the standard path; a document not open prints nothing.
    const int dialogsBefore = fileDialogs;
    // The tenth argument, 1, is the one that asks for the dialog; the empty places before it keep
    // it in its position.
    EXPECT_TRUE(Run(p + ";0;;0;0;0;0;0;;1)"));
    EXPECT_TRUE(Run("#Print(\"" + env.Files().string() + "/other.tif\")"));
    EXPECT_EQ(fileDialogs, dialogsBefore);
}

TEST_F(AppCommands, APrintersNameSwitchesThePrinterForTheRunAndAnUnknownOneChangesNothing) {
    Start();
    const std::string a = Scan("a.tif");
    ASSERT_NE(app->OpenDocumentFile(a.c_str()), nullptr);
    EXPECT_EQ(AfxGetAppPrinter().name, kPdfFilePrinter);
    // The printer's name is the third argument, after the scale. The print itself is cancelled,
    // since no output file is set, and yet the printer stays switched.
    EXPECT_TRUE(Run("#Print(\"" + a + "\";0;\"Print to PostScript file\")"));
    EXPECT_EQ(AfxGetAppPrinter().name, kPsFilePrinter);
    EXPECT_TRUE(Run("#Print(\"" + a + "\";0;\"No such printer\")"));
    EXPECT_EQ(AfxGetAppPrinter().name, kPsFilePrinter);
    // A later print without a name keeps it: it writes PostScript.
    printOutput = (env.Files() / "later.ps").string();
    EXPECT_TRUE(Run("#Print(\"" + a + "\")"));
    EXPECT_EQ(AfxGetAppPrinter().name, kPsFilePrinter);
    ASSERT_TRUE(fs::exists(printOutput));
    // A PostScript file begins with "%!PS", so the content itself shows which printer wrote it.
    EXPECT_EQ(apptest::ReadAll(printOutput).substr(0, 4), "%!PS");
}

TEST_F(AppCommands, TheEndpointAnswersThenSendsTheBroadcastButNotAfterAFailure) {
    Start();
    ASSERT_NE(app->m_pDdeServer, nullptr);
    const std::string socketPath = app->m_pDdeServer->GetPath();
    const std::string a = Scan("a.tif");
    // One client: the frames it reads until the server closes.
    auto exchange = [&](const std::string& text) {
        // The client needs a thread of its own: it blocks while waiting for the answer, and the
        // program can answer only while this test's thread pumps messages. Path and text are
        // captured by value because the thread may outlast the call.
        return std::async(std::launch::async, [socketPath, text] {
            std::vector<std::string> frames;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // One byte less than the field is copied; the zeroed structure then always supplies
            // the terminator.
            std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return frames;
            const std::string frame = MorvalenDdeFrame(text);
            // MSG_NOSIGNAL turns a closed connection into an error result instead of a signal that
            // would end the test program.
            if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) return frames;
            std::string in;
            char buf[4096];
            for (;;) {
                // Ten seconds without data end the reading, so a silent server gives a failed
                // comparison rather than a test that hangs.
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 10000) <= 0) break;
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                // Zero means that the server has closed the connection, the normal end; a negative
                // value is an error.
                if (n <= 0) break;
                in.append(buf, size_t(n));
            }
            close(fd);
            for (size_t at = 0; at + 4 <= in.size();) {
                // A frame is a four-byte length, lowest byte first, followed by that many bytes.
                // "accepted" arrives as 8, 0, 0, 0 and eight characters, so the next frame starts
                // 12 bytes on. The casts to uint8_t keep a byte above 127 from turning into a
                // negative number.
                const size_t len = size_t(uint8_t(in[at])) | size_t(uint8_t(in[at + 1])) << 8 |
                                   size_t(uint8_t(in[at + 2])) << 16 | size_t(uint8_t(in[at + 3])) << 24;
                frames.push_back(in.substr(at + 4, len));
                at += 4 + len;
            }
            return frames;
        });
    };
    auto pump = [](auto& work) {
        // Asks for the result without waiting and handles one message at a time in between. The
        // short sleep comes only when the queue is empty, so the loop does not use up the
        // processor.
        while (work.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            if (!AfxPumpMessage()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return work.get();
    };
    auto ok = exchange("#Open(\"" + a + "\")");
    // The comparison covers order as well as content: the answer to the command comes first, the
    // broadcast second.
    EXPECT_EQ(pump(ok), (std::vector<std::string>{"accepted", CQentXPApp::kDdeReadyMessage}));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"a.tif"});
    auto failing = exchange("#Print()");
    EXPECT_EQ(pump(failing), std::vector<std::string>{"rejected"});
}

// The device names block, byte by byte, for the two file printers.
TEST_F(AppCommands, PrinterBlocksOfTheFilePrinters) {
    struct Case {
        const char* printer;
        std::vector<std::string> names; // driver, device, port
    };
    const Case cases[] = {{kPdfFilePrinter, {"PDF", "Print to PDF file", "FILE:"}},
                          {kPsFilePrinter, {"PostScript", "Print to PostScript file", "FILE:"}}};
    for (const Case& c : cases) {
        HGLOBAL mode = nullptr, names = nullptr;
        ASSERT_TRUE(GetPrinterDevHandles(c.printer, &mode, &names)) << c.printer;
        // Eight zero bytes for the four 16-bit fields in front: the offsets of driver, device and
        // port, and a last field that stays zero.
        std::string expected(8, '\0');
        size_t at = 8;
        for (int i = 0; i < 3; ++i) {
            // The offsets are written low byte first and count from the start of the block. For
            // the PDF printer "PDF" lies at 8, the device name at 12 and the port at 30, and the
            // whole block is 36 bytes long.
            expected[2 * i] = char(at & 0xFF);
            expected[2 * i + 1] = char(at >> 8);
            expected += c.names[i] + '\0';
            at += c.names[i].size() + 1;
        }
        ASSERT_EQ(GlobalSize(names), expected.size()) << c.printer;
        EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(names)), expected.size()), expected) << c.printer;
        GlobalUnlock(names);
        const auto* dm = static_cast<const DEVMODE*>(GlobalLock(mode));
        EXPECT_STREQ(dm->dmDeviceName, c.printer);
        EXPECT_EQ(dm->dmSize, sizeof(DEVMODE));
        // The block ends right after the driver's extra bytes, so a reader that trusts the two
        // sizes stays inside it.
        EXPECT_EQ(GlobalSize(mode), size_t(dm->dmSize) + dm->dmDriverExtra);
        // DEVMODE measures paper in tenths of a millimetre, so 2100 x 2970 is A4.
        EXPECT_EQ(dm->dmPaperWidth, 2100);
        EXPECT_EQ(dm->dmPaperLength, 2970);
        GlobalUnlock(mode);
        // The blocks select that printer.
        AfxResetAppPrinter();
        EXPECT_TRUE(SelectPrinterFromHandles(mode, names));
        EXPECT_EQ(AfxGetAppPrinter().name, c.printer);
        GlobalFree(mode);
        GlobalFree(names);
    }
    // Both handles start with a value that is not null, so the checks below can tell that a failed
    // call has cleared them.
    HGLOBAL mode = reinterpret_cast<HGLOBAL>(1), names = reinterpret_cast<HGLOBAL>(1);
    EXPECT_FALSE(GetPrinterDevHandles("", &mode, &names));
    EXPECT_EQ(mode, nullptr);
    EXPECT_FALSE(GetPrinterDevHandles("No such printer", &mode, &names));
    EXPECT_EQ(names, nullptr);
    EXPECT_FALSE(GetPrinterDevHandles(kPdfFilePrinter, nullptr, &names));
    // A names block whose device runs past its end selects nothing.
    HGLOBAL bad = GlobalAlloc(GHND, 12);
    // GHND fills the block with zeros, so the driver and port offsets are 0 and only the device
    // name is set below.
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(bad));
    // From offset 8 just four bytes remain in the 12-byte block. "Prin" fills them, which leaves
    // no room for a terminator.
    dn->wDeviceOffset = 8;
    std::memcpy(reinterpret_cast<char*>(dn) + 8, "Prin", 4);
    GlobalUnlock(bad);
    HGLOBAL goodMode = nullptr, goodNames = nullptr;
    ASSERT_TRUE(GetPrinterDevHandles(kPsFilePrinter, &goodMode, &goodNames));
    AfxResetAppPrinter();
    // The settings block is a good one for the PostScript printer, so the refusal can come only
    // from the names block, and the printer stays what the reset made it.
    EXPECT_FALSE(SelectPrinterFromHandles(goodMode, bad));
    EXPECT_EQ(AfxGetAppPrinter().name, kPdfFilePrinter);
    GlobalFree(bad);
    GlobalFree(goodMode);
    GlobalFree(goodNames);
}

TEST_F(AppCommands, IdleStepsFollowTheWindowTimersClockAndPauseWhilePrinting) {
    Start(true);
    // The recorded hints are shared by all views, so they are cleared here and once more after the
    // document is open, which leaves only what the steps below send.
    HintView::hints.clear();
    HintView::animates = true;
    ASSERT_NE(app->m_templates.front()->OpenDocumentFile(nullptr), nullptr);
    HintView::hints.clear();
    CQentXPApp::SetAnimPhase(0);
    // Starts the measured interval here, so that the time spent on start-up and opening does not
    // count.
    app->m_pIdleTimer->Restart();
    AfxAdvanceTimerClock(50);
    app->OnIdle(1);
    EXPECT_TRUE(HintView::hints.empty()) << "at 50 ms";
    std::vector<int> expected;
    for (int i = 0; i < 9; ++i) {
        // A step needs more than 50 ms. The first round adds 1 to the 50 already passed, and each
        // later one adds 51 of its own, because a step starts the interval again.
        AfxAdvanceTimerClock(i == 0 ? 1 : 51);
        EXPECT_TRUE(app->OnIdle(1));
        // The phases run from 1 to 8 and begin again: the nine rounds expect 1, 2, 3, 4, 5, 6, 7,
        // 8, 1.
        expected.push_back(i % 8 + 1);
    }
    EXPECT_EQ(HintView::hints, expected);
    // Printing: no step, and the phase stays.
    app->m_nPrintGate = 1;
    AfxAdvanceTimerClock(500);
    app->OnIdle(1);
    EXPECT_EQ(HintView::hints.size(), 9u);
    app->m_nPrintGate = 0;
    // Nothing to animate: the step happens, the idle processing may stop.
    HintView::animates = false;
    // The clock is not moved here: the 500 ms that passed during printing still count, so the step
    // follows at once. The phase was 1 and becomes 2, and FALSE comes back because the view no
    // longer asks for more.
    EXPECT_FALSE(app->OnIdle(1));
    EXPECT_EQ(HintView::hints.back(), 2);
    EXPECT_EQ(CQentXPApp::GetAnimPhase(), 2);
}

TEST_F(AppCommands, PrintSetupIsTheSetupDialogOnTheApplicationsPrinter) {
    Start();
    DWORD flags = 0;
    std::string shown;
    auto choose = [&](int reply) {
        AfxPushModalDriver([&, reply](CWnd* d) {
            auto* dlg = static_cast<CPrintDialog*>(d);
            flags = dlg->m_pd.Flags;
            shown = dlg->m_printer.name;
            // The dialog's printer is changed in both runs. After Cancel the program must not take
            // it over; after OK it must.
            EXPECT_TRUE(FindPrinterDevice(kPsFilePrinter, &dlg->m_printer));
            dlg->EndDialog(reply);
            return false;
        });
        // Sent as the menu would send it, so the command's routing is tested along with its
        // handler.
        app->OnCmdMsg(ID_FILE_PRINT_SETUP, CN_COMMAND, nullptr, nullptr);
    };
    choose(IDCANCEL);
    EXPECT_EQ(shown, kPdfFilePrinter);
    EXPECT_EQ(flags, DWORD(PD_PRINTSETUP | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE |
                           PD_USEDEVMODECOPIESANDCOLLATE));
    EXPECT_EQ(AfxGetAppPrinter().name, kPdfFilePrinter);
    choose(IDOK);
    EXPECT_EQ(AfxGetAppPrinter().name, kPsFilePrinter);
}

TEST_F(AppCommands, NewWithCancelMakesNoDocument) {
    Start();
    answer = IDCANCEL;
    app->OnFileNew(); // the new-job dialog ends with Cancel here
    EXPECT_TRUE(OpenNames().empty());
    // No pointer to the new-job dialog may remain once it has ended.
    EXPECT_EQ(app->m_pNewJobDlg, nullptr);
}

TEST_F(AppCommands, OpenRunsTheKeptDialogAndOpensEverySelectedFileInItsOrder) {
    Start();
    // The names sort the other way round from the selection, so a list ordered by name would fail
    // the comparison.
    const std::string a = Scan("open/b-first.tif"), b = Scan("open/a-second.tif");
    ASSERT_NE(app->m_pOpenDlg, nullptr);
    std::vector<CCommonDialog*> shown;
    std::vector<std::string> chosen;
    // Replaces the fixture's hook for this test and refers to its local variables; TearDown puts
    // back the hook that was there before the fixture.
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        shown.push_back(d);
        auto* f = dynamic_cast<CFileDialog*>(d);
        if (!f || chosen.empty()) return IDCANCEL;
        f->m_selected.clear();
        for (const std::string& c : chosen) f->m_selected.push_back(c.c_str());
        return IDOK;
    });
    app->OnFileOpen();   // cancelled: nothing opens
    EXPECT_TRUE(OpenNames().empty());
    chosen = {a, b};
    app->OnCmdMsg(ID_FILE_OPEN, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"b-first.tif", "a-second.tif"}));
    // Both runs were the dialog made at start-up.
    EXPECT_EQ(shown, (std::vector<CCommonDialog*>{app->m_pOpenDlg, app->m_pOpenDlg}));
    CloseAll();
}

TEST_F(AppCommands, PenWidthsAskOnceAndYesCopiesTheTableIntoEveryOtherDrawing) {
    Start();
    CDocTemplate* t = app->m_templates.front();
    std::vector<CQentXPDoc*> docs;
    for (int i = 0; i < 3; ++i) {
        auto* doc = new CQentXPDoc;
        t->AddDocument(doc);
        auto* dwg = new CTDwg(CString(), CString(), nullptr, CString(), TRUE);
        ASSERT_TRUE(dwg->IsOpen());
        // Each drawing starts with width 11 in entry 5, so a copied 77 can be told from an
        // untouched table.
        dwg->GetPenTable().m_nWidth[5] = 11;
        doc->m_pDwg = dwg;
        doc->m_nKind = 3;
        docs.push_back(doc);
    }
    // The command works on the current document, so docs[0] is the drawing being edited and the
    // other two show whether the table was copied.
    app->m_pCurrentDoc = docs[0];
    auto run = [&](int reply) {
        boxes.clear();
        answer = reply;
        // The driver acts inside the dialog once it is open: it edits the dialog's own table and
        // then presses OK. The question about the other drawings follows and gets reply.
        AfxPushModalDriver([](CWnd* d) {
            static_cast<CDPensize*>(d)->GetPenTable().m_nWidth[5] = 77;
            d->SendMessage(WM_COMMAND, IDOK, 0);
            return false;
        });
        app->OnPenWidth();
    };
    auto width = [](CQentXPDoc* doc) { return static_cast<CTDwg*>(doc->m_pDwg)->GetPenTable().m_nWidth[5]; };
    run(IDNO);
    EXPECT_EQ(boxes, std::vector<std::string>{"Should all pen files for all opened document be updated ?"});
    EXPECT_EQ(width(docs[1]), 11);
    EXPECT_EQ(width(docs[2]), 11);
    run(IDYES);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(width(docs[1]), 77);
    EXPECT_EQ(width(docs[2]), 77);
    // Cancel, or no drawing in the current document: nothing is asked.
    boxes.clear();
    // No driver is waiting this time, so nobody presses OK in the dialog.
    app->OnPenWidth();
    app->m_pCurrentDoc = nullptr;
    run(IDYES);
    EXPECT_TRUE(boxes.empty());
    // The drawing is deleted and its pointer cleared first, so the document's destructor finds
    // none; the document then leaves the template's list before it is deleted, so the list never
    // holds a dead pointer.
    for (CQentXPDoc* doc : docs) {
        delete doc->m_pDwg;
        doc->m_pDwg = nullptr;
        t->RemoveDocument(doc);
        delete doc;
    }
}

// The settings command edits the program settings and re-applies the drawing
// display to the open documents; the associations command runs the full
// dialog, not start-up's check.
TEST_F(AppCommands, SettingsReachTheOpenDocumentsAndAssociationsOpenTheFullDialog) {
    Start();
    ASSERT_NE(app->m_pDefault, nullptr);
    // Both settings start at 0, so the single click on each box in the dialog turns it on.
    app->m_pDefault->m_nDarkDWG = 0;
    app->m_pDefault->m_nPrintFast = 0;
    CDocTemplate* t = app->m_templates.front();
    auto* drawing = new CQentXPDoc;
    t->AddDocument(drawing);
    auto* dwg = new CTDwg(CString(), CString(), nullptr, CString(), TRUE);
    ASSERT_TRUE(dwg->IsOpen());
    drawing->m_pDwg = dwg;
    drawing->m_nKind = 3;
    auto* scan = new CQentXPDoc;
    t->AddDocument(scan);
    scan->m_pRaster = new CRaster(100, 0, 40, 30, 0, 0);
    scan->m_nKind = 2;
    ASSERT_TRUE(dwg->IsWhiteBackground());
    scan->m_pRaster->m_bFastPrint = 0;

    // Cancel changes nothing; OK with "Dark background" and fast printing
    // ticked reaches both documents.
    for (int reply : {IDCANCEL, IDOK}) {
        // The boxes are clicked in both runs. Cancel has to drop the ticks, or the clicks of the
        // second run would turn them off again.
        AfxPushModalDriver([reply](CWnd* d) {
            AfxUserClick(d->GetDlgItem(1243));
            AfxUserClick(d->GetDlgItem(1289));
            AfxUserClick(d->GetDlgItem(reply));
            return false;
        });
        app->OnCmdMsg(CQentXPApp::kSettings, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(app->m_pDefault->m_nDarkDWG, reply == IDOK ? 1 : 0);
        EXPECT_EQ(dwg->IsWhiteBackground(), reply != IDOK);
        EXPECT_EQ(scan->m_pRaster->m_bFastPrint, reply == IDOK ? 1 : 0) << reply;
        scan->m_pRaster->m_bFastPrint = 0;
    }

    app->OnCmdMsg(CQentXPApp::kAssociations, CN_COMMAND, nullptr, nullptr);
    // Start-up may have made calls of its own, so the last one is examined; FALSE is the flag the
    // command passes.
    EXPECT_EQ(app->associations.back(), FALSE);
    for (CQentXPDoc* doc : {drawing, scan}) {
        t->RemoveDocument(doc);
        delete doc;
    }
}

// Scanning on SANE's test backend with a configuration of the test's own.
class AppScanning : public CSaneFixture<AppCommands, 2> {};

// Takes the place of the program's selection list: it notes the names offered and answers with a
// fixed index, where -1 stands for no choice.
class RecordingChooser : public IScanSourceChooser {
public:
    int Choose(const std::vector<CString>& offered) override {
        names = offered;
        return pick;
    }
    std::vector<CString> names;
    int pick = 1;
};

TEST_F(AppScanning, TheSourceIsChosenAmongTheDevices) {
    Start();
    RecordingChooser chooser;
    app->SetScanSourceChooser(&chooser);
    app->OnCmdMsg(CQentXPApp::kSelectScanSource, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(chooser.names.size(), 2u);
    EXPECT_EQ(GetTwainSource(), chooser.names[1]);
    // No choice keeps the source.
    chooser.pick = -1;
    app->OnCmdMsg(CQentXPApp::kSelectScanSource, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(GetTwainSource(), chooser.names[1]);
    // Without a chooser the program shows its own list. Clearing it also matters because the
    // chooser is a local variable, while the program lives on until TearDown.
    app->SetScanSourceChooser(nullptr);
    // The program's own list: the current source selected; Cancel keeps
    // it, Select takes the one chosen.
    for (int reply : {IDCANCEL, IDOK}) {
        int selected = -1;
        AfxPushModalDriver([&](CWnd* d) {
            auto* list = static_cast<CListBox*>(d->GetDlgItem(CScanSourceDlg::IDC_SOURCES));
            // Read before the selection is changed, so it shows the entry that the dialog opened
            // with.
            selected = list->GetCurSel();
            AfxUserSelect(list, 0);
            AfxUserClick(d->GetDlgItem(reply));
            return false;
        });
        app->OnCmdMsg(CQentXPApp::kSelectScanSource, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(GetTwainSource(), chooser.names[reply == IDOK ? 0 : 1]);
        // Puts the second device back, so that the next round again opens with index 1 selected
        // and a change to index 0 can be seen.
        SetTwainSource(chooser.names[1]);
    }
}

TEST_F(AppScanning, TheDevicesOwnSettingsScanIntoANewDocumentAskingForMorePagesOnce) {
    Start();
    // No to the question about another page ends the scan after the first one.
    answer = IDNO;
    app->OnCmdMsg(CQentXPApp::kScanDeviceDialog, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"One more page ?"});
    CDocTemplate* t = app->m_templates.front();
    POSITION pos = t->GetFirstDocPosition();
    ASSERT_NE(pos, nullptr);
    auto* doc = dynamic_cast<CQentXPDoc*>(t->GetNextDoc(pos));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pos, nullptr); // one document
    ASSERT_NE(doc->m_pRaster, nullptr);
    EXPECT_EQ(doc->m_pRaster->GetPageCount(), 1);
    // The scanned image now belongs to the new document: the program keeps neither its pointer nor
    // the mark that one is waiting.
    EXPECT_EQ(app->m_pSeedRaster, nullptr);
    EXPECT_FALSE(app->m_bSeedPending);
}

// The program's own scanner dialog: Cancel scans nothing; "Scan" scans with
// its settings (one page, so nothing is asked) into one new document.
TEST_F(AppScanning, TheOwnDialogsSettingsScanIntoANewDocumentAndCancelScansNothing) {
    Start();
    answer = IDNO;
    // The settings of the last scan outlive the dialog, so they are cleared before the test, which
    // makes the later check prove that this scan stored them, and again at its end for the tests
    // that follow.
    CDScanImage::ClearLastScanSettings();
    CDocTemplate* t = app->m_templates.front();
    for (int reply : {IDCANCEL, IDOK}) {
        AfxPushModalDriver([reply](CWnd* d) {
            AfxUserClick(d->GetDlgItem(reply));
            return false;
        });
        app->OnCmdMsg(CQentXPApp::kScanOwnDialog, CN_COMMAND, nullptr, nullptr);
        if (reply == IDCANCEL) {
            EXPECT_EQ(t->GetFirstDocPosition(), nullptr);
            EXPECT_TRUE(boxes.empty());
        }
    }
    ASSERT_NE(CDScanImage::GetLastScanSettings(), nullptr);
    EXPECT_TRUE(boxes.empty());
    POSITION pos = t->GetFirstDocPosition();
    ASSERT_NE(pos, nullptr);
    auto* doc = dynamic_cast<CQentXPDoc*>(t->GetNextDoc(pos));
    EXPECT_EQ(pos, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->m_pRaster, nullptr);
    EXPECT_EQ(doc->m_pRaster->GetPageCount(), 1);
    CDScanImage::ClearLastScanSettings();
}

TEST(CompareDrawing, TheShadowsRingsGoFromLightOutsideToDarkInsideAndLeaveTheInside) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(120, 120, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 120, 120, RGB(255, 255, 255));
    // Red cannot be mistaken for a grey of the shadow or for the white ground, so any fill made
    // with the brush already selected would show.
    CBrush red(RGB(255, 0, 0));
    CBrush* before = dc.SelectObject(&red);
    CQentXPApp::DrawShadow(&dc, CRect(10, 10, 100, 100));
    // The middle row from the left: the greys met in order.
    std::vector<int> greys;
    // The rectangle moved by 4 spans 14 to 104, so row 59 is its middle and crosses just the left
    // side of the rings.
    for (int x = 0; x < 60; ++x) {
        const COLORREF c = dc.GetPixel(x, 59);
        const int g = GetRValue(c);
        ASSERT_EQ(g, GetGValue(c)) << x;
        // White is left out and a run of equal pixels counts once, so the list gives the order of
        // the rings and not their widths. The greys fall by 19 each: 172, 153, 134, 115.
        if (g != 255 && (greys.empty() || greys.back() != g)) greys.push_back(g);
    }
    EXPECT_EQ(greys, (std::vector<int>{172, 153, 134, 115}));
    EXPECT_EQ(dc.GetPixel(55, 55), RGB(255, 255, 255)); // hollow: the inside is not painted
    EXPECT_EQ(dc.GetPixel(5, 59), RGB(255, 255, 255));  // moved by 4: nothing left of 13
    // The brush it found is selected again.
    EXPECT_EQ(dc.SelectObject(before), &red);
    // A bitmap cannot be deleted while it is selected, and bmp is destroyed before dc, so the
    // earlier one is put back first.
    dc.SelectObject(old);
}

TEST(CompareDrawing, TheHeaderRewriteAndItsConsistencyFlag) {
    struct Case {
        RECTL bounds;
        BOOL consistent;
    };
    // The flag compares the size of the old bounds, not their position: 5 to 305 and 5 to 205
    // still give 300 x 200, while a right edge of 299 fails. The header is rewritten whatever the
    // flag says.
    const Case cases[] = {
            {{0, 0, -1, -1}, FALSE}, {{0, 0, 300, 200}, TRUE}, {{5, 5, 305, 205}, TRUE}, {{0, 0, 299, 200}, FALSE}};
    for (const Case& c : cases) {
        ENHMETAHEADER h{};
        h.iType = EMR_HEADER;
        h.nSize = sizeof h;
        h.rclBounds = c.bounds;
        EXPECT_EQ(NormalizeMetafileHeader(h, 300, 200, 150), c.consistent) << c.bounds.right;
        EXPECT_EQ(h.rclBounds.right, 300);
        EXPECT_EQ(h.rclBounds.bottom, 200);
        EXPECT_EQ(h.rclFrame.right, 5080);  // 300 / 150 x 2540
        EXPECT_EQ(h.rclFrame.bottom, 3386); // 3386.67 truncated
        EXPECT_EQ(h.szlDevice.cx, 300);
        // 300 pixels at 150 per inch are 2 inches or 50.8 mm, cut to 50; 200 pixels are 33.87 mm,
        // cut to 33.
        EXPECT_EQ(h.szlMillimeters.cx, 50);
        EXPECT_EQ(h.szlMillimeters.cy, 33);
        // Derived from the millimetres already cut to whole numbers, 33 x 1000, and not from the
        // exact 33867.
        EXPECT_EQ(h.szlMicrometers.cy, 33000);
    }
    ENHMETAHEADER h{};
    // A resolution of 0 cannot be divided by and gives FALSE.
    EXPECT_FALSE(NormalizeMetafileHeader(h, 300, 200, 0));
    // Through the enumeration of a real metafile: the change stays in it.
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(rec, nullptr);
    Rectangle(rec, 0, 0, 50, 40);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    // The flag starts as TRUE, so the FALSE found afterwards must come from the callback: the
    // recorded rectangle is about 50 x 40, not 300 x 200.
    CMetafileHeaderFix fix{300, 200, 150, TRUE};
    EXPECT_TRUE(EnumEnhMetaFile(nullptr, emf, &FixMetafileHeaderProc, &fix, nullptr));
    EXPECT_FALSE(fix.consistent);
    ENHMETAHEADER after{};
    // Read again from the same handle, which shows that the callback changed the stored header and
    // not a copy.
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof after, &after));
    EXPECT_EQ(after.rclBounds.right, 300);
    EXPECT_EQ(after.szlMicrometers.cx, 50000);
    DeleteEnhMetaFile(emf);
}

} // namespace
