// The application object in this process: start-up on a private settings
// store and temporary folder, the command line's files and switches, the
// failures that end start-up, the guarded message loop and the table of
// serialisable classes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "afxwin.h"
#include "app/appclasses.h"
#include "app/programdefault.h"
#include "app/qentxpapp.h"
#include "app/splashwnd.h"
#include "app/statusservices.h"
#include "app/tooltips.h"
#include "common/commonhost.h"
#include "common/memmap.h"
#include "common/rasterrequest.h"
#include "common/tsemaphore.h"
#include "document/dialogs/errordialogs.h"
#include "glyphkit/config/glyphhost.h"
#include "raster/dialogs/rasteropshost.h"
#include "vector/entline.h"
#include "vector/enttext.h"
#include "vector/vglobals.h"
#include "vectorize/dialogs/vdialogshost.h"
#include "vectorize/tracesettings.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/settingsstore.h"
#include "raster/rasterclip.h"
#include "tests/app/apptest.h"
#include "vector/vdbservices.h"
#include "vector/vecexport.h"
#include "vectorize/vectorizehost.h"
#include "view/qentxpview.h"
#include "document/foreign/saveascad.h"
#include "document/saveas.h"
#include "output/dialogs/paperformat.h"
#include "view/viewdialogs.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT kThrowUser = 0x7F01;   // a command whose handler throws a framework exception
constexpr UINT kThrowStd = 0x7F02;    // one that throws a standard exception

// The documents the application opens: what was opened and saved.
struct DocLog {
    std::vector<CString> opened, saved;
    bool modifiedAfterOpen = false;
};
DocLog& Log() {
    static DocLog log;
    return log;
}

class RecordingDoc : public CDocument {
    DECLARE_DYNCREATE(RecordingDoc)
public:
    BOOL OnOpenDocument(LPCTSTR path) override {
        Log().opened.emplace_back(path);
        return TRUE;
    }
    BOOL OnSaveDocument(LPCTSTR path) override {
        Log().saved.emplace_back(path);
        SetModifiedFlag(FALSE);
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(RecordingDoc, CDocument)

class TestApp : public CQentXPApp {
public:
    BOOL oleWorks = TRUE;
    bool mainFrameLoads = true;
    int associationChecks = 0;
    int selectionResets = 0;
    void ResetSelectionInfo() override { ++selectionResets; }
    // The view's dialogs registered when the program's own come.
    std::vector<IViewDialogs*> programDialogsOver;

    void RegisterProgramDialogs() override { programDialogsOver.push_back(&GetViewDialogs()); }

protected:
    CDocTemplate* CreateDocTemplate() override {
        CDocTemplate* t = CQentXPApp::CreateDocTemplate();
        t->m_pDocClass = RUNTIME_CLASS(RecordingDoc);
        return t;
    }
    BOOL InitOle() override { return oleWorks; }
    CFrameWnd* CreateMainFrame() override { return mainFrameLoads ? CQentXPApp::CreateMainFrame() : nullptr; }
    void CheckFileAssociations(BOOL bAssocInited) override { ++associationChecks; }
    void OnThrowUser() { AfxThrowUserException(); }
    void OnThrowStd() { throw std::runtime_error("a fault in a command"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CQentXPApp)
    ON_COMMAND(kThrowUser, &TestApp::OnThrowUser)
    ON_COMMAND(kThrowStd, &TestApp::OnThrowStd)
END_MESSAGE_MAP()

struct Box {
    CString text, caption;
    UINT type;
};

// A private store and temporary folder, the message boxes answered and kept,
// and the application made with a command line.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log() = DocLog();
        previousHook = AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString& caption, UINT type) {
            boxes.push_back({text, caption, type});
            if (text.Find("Save changes") >= 0) return IDYES;
            return answerError;
        });
    }
    void TearDown() override {
        if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        app.reset();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        AfxSetMessageBoxHook(previousHook);
        CSplashWnd::EnableSplashScreen(TRUE);
    }
    TestApp& Make(const std::vector<std::string>& args) {
        app = std::make_unique<TestApp>();
        std::vector<std::string> all{"morvalen"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        app->SetCommandLine(static_cast<int>(all.size()), argv.data());
        return *app;
    }

    apptest::PrivateEnv env;
    std::unique_ptr<TestApp> app;
    std::vector<Box> boxes;
    int answerError = IDCANCEL;
    AFX_MSGBOX_HOOK previousHook;
};

constexpr const char* kAppKey = "Software\\Qentara\\Morvalen 7";
std::string Key(const char* section) { return std::string(kAppKey) + "\\" + section; }

DWORD IntOf(const std::string& key, const char* name) {
    DWORD v = 0xDEADBEEF;
    CSettingsStore::ForCurrentUser()->GetInt(key, name, &v);
    return v;
}
std::string TextOf(const std::string& key, const char* name) {
    std::string v = "(missing)";
    CSettingsStore::ForCurrentUser()->GetString(key, name, &v);
    return v;
}

TEST_F(AppTest, StartsTheEditorWithAPrivateTempFileThatGoesAtTheEnd) {
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    ASSERT_NE(a.m_pMainWnd, nullptr);
    EXPECT_TRUE(a.m_pMainWnd->IsWindowVisible());
    EXPECT_TRUE(a.m_pMainWnd->GetExStyle() & WS_EX_ACCEPTFILES);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(a.GetRegistryKeyPath(), CString("Software\\Qentara\\Morvalen 7"));
    EXPECT_EQ(a.GetRegistryBase(), CString("Settings"));
    ASSERT_NE(a.m_pRecentFileList, nullptr);
    EXPECT_EQ(a.m_pRecentFileList->GetSize(), 8);
    EXPECT_EQ(a.associationChecks, 1);
    // Shell open through the DDE endpoint, and the document type registered.
    EXPECT_NE(a.m_pDdeServer, nullptr);
    EXPECT_EQ(TextOf("Software\\Classes\\.qzj", ""), "QZJVersion6");
    EXPECT_EQ(TextOf("Software\\Classes\\QZJVersion6\\shell\\open\\ddeexec", ""), "#Open(\"%1\")");
    // Ten user tools, the tooltips in the kit's theme for every kind.
    EXPECT_EQ(a.m_nUserToolFirst, 32937u);
    EXPECT_EQ(a.m_nUserToolLast, 32946u);
    EXPECT_EQ(a.m_nUserToolsDummy, 32936u);
    EXPECT_TRUE(CBCGPTooltipManager::Get().m_params.m_bVislManagerTheme);
    EXPECT_EQ(CBCGPTooltipManager::Get().m_nCustomTypes, UINT(BCGP_TOOLTIP_TYPE_ALL));
    EXPECT_EQ(CBCGPTooltipManager::Get().m_pToolTipClass, RUNTIME_CLASS(CMyToolTipCtrl));
    // Template 129 with the document type of the program.
    ASSERT_EQ(a.m_templates.size(), 1u);
    CString type, ext;
    a.m_templates.front()->GetDocString(type, CDocTemplate::regFileTypeId);
    a.m_templates.front()->GetDocString(ext, CDocTemplate::filterExt);
    EXPECT_EQ(type, CString("QZJVersion6"));
    EXPECT_EQ(ext, CString(".QZJ"));
    EXPECT_TRUE(Log().opened.empty());
    // The open dialog is made once and kept.
    ASSERT_NE(a.m_pOpenDlg, nullptr);
    EXPECT_TRUE(a.m_pOpenDlg->m_bOpenFileDialog);
    const DWORD flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    EXPECT_EQ(a.m_pOpenDlg->m_ofn.Flags & flags, flags);
    // The two clipboard formats, the raster one by the name the plug-in uses.
    EXPECT_NE(a.m_nRasterClipFormat, 0u);
    EXPECT_NE(a.m_nVectorClipFormat, 0u);
    EXPECT_NE(a.m_nRasterClipFormat, a.m_nVectorClipFormat);
    EXPECT_EQ(a.m_nRasterClipFormat, RegisterClipboardFormat("Morvalen Raster Pakage"));
    EXPECT_EQ(a.m_nVectorClipFormat, RegisterClipboardFormat("Morvalen Vector Pakage V51"));

    // The "MV" file: one, empty, the user's only, and the raster clipboard's package.
    const std::vector<fs::path> temp = env.TempFiles();
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(CString(temp.front().c_str()), a.m_strTempFile);
    struct stat st {};
    ASSERT_EQ(stat(temp.front().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(LocalRasterClipboard().GetPackagePath(), a.m_strTempFile);

    // Without a display nothing can happen: the loop ends at once.
    EXPECT_EQ(a.Run(), 0);
    EXPECT_EQ(a.m_pMainWnd, nullptr);
    app.reset();
    EXPECT_TRUE(env.TempFiles().empty());
}

// An empty store: start-up writes the markup defaults back, the settings are
// loaded (this run has not saved: "Changed" 0), and the end saves them all
// with their defaults and the running version.
TEST_F(AppTest, StartAndEndOnAnEmptyStoreSaveEverySetting) {
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    ASSERT_NE(a.m_pDefault, nullptr);
    ASSERT_NE(a.m_pIdleTimer, nullptr);
    EXPECT_EQ(IntOf(Key("ProgramDefault"), "Changed"), 0u);
    EXPECT_EQ(CSettingsStore::ForCurrentUser()->EnumValues(Key("MarkupDefault")).size(), 7u);
    EXPECT_EQ(IntOf(Key("MarkupDefault"), "Frame"), 1u);
    EXPECT_EQ(a.Run(), 0);
    EXPECT_EQ(a.m_pMainWnd, nullptr);
    app.reset();

    const std::string section = Key("ProgramDefault");
    EXPECT_EQ(IntOf(section, "Changed"), 1u);
    EXPECT_EQ(IntOf(section, "SnapAperture"), 10u);
    EXPECT_EQ(IntOf(section, "AntiAliasing"), 4u);
    EXPECT_EQ(TextOf(section, "ProgVersion"), "7.0.17317.1");
    EXPECT_EQ(TextOf(section, "Unit"), "mm");
    EXPECT_GT(CSettingsStore::ForCurrentUser()->EnumValues(section).size(), 90u);
    EXPECT_TRUE(env.TempFiles().empty());
}

// Another program version drops the saved dialog placements once: the next
// start of the same version keeps those saved meanwhile.
TEST_F(AppTest, ANewVersionDropsTheDialogPlacementsOnce) {
    auto store = CSettingsStore::ForCurrentUser();
    ASSERT_EQ(store->SetString(Key("ProgramDefault"), "ProgVersion", "0.0.0.0"), ERROR_SUCCESS);
    ASSERT_EQ(store->SetString(Key("EasySize") + "\\CDNewJob", "Rect", "1,2,3,4"), ERROR_SUCCESS);
    ASSERT_EQ(store->SetString(Key("EasySize") + "\\CDLayers\\Inner", "Rect", "5,6,7,8"), ERROR_SUCCESS);

    ASSERT_TRUE(Make({}).InitInstance());
    EXPECT_FALSE(store->KeyExists(Key("EasySize")));
    EXPECT_EQ(app->m_pDefault->m_strProgVersion, CString("7.0.17317.1"));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
    EXPECT_EQ(TextOf(Key("ProgramDefault"), "ProgVersion"), "7.0.17317.1");

    // A dialog saves its placement; the same version starts again.
    ASSERT_EQ(store->SetString(Key("EasySize") + "\\CDNewJob", "Rect", "1,2,3,4"), ERROR_SUCCESS);
    ASSERT_TRUE(Make({}).InitInstance());
    EXPECT_EQ(TextOf(Key("EasySize") + "\\CDNewJob", "Rect"), "1,2,3,4");
}

// The editor's start-up registers the program's side of the lower layers'
// services (messages as message boxes, the settings' units); they end with
// the application. The request server never gets them.
constexpr int kPaperA4 = 1;  // "A4  (210 x 297 mm)"
TEST_F(AppTest, TheLowerLayersReachTheProgramWhileItRuns) {
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    GetCommonHost().ShowMessage("from common");
    GetVectorHost().MessageBox("from vector", MB_OK);
    GlyphShowMessage("from glyphkit");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, CString("from common"));
    EXPECT_EQ(boxes[1].text, CString("from vector"));
    EXPECT_EQ(boxes[2].text, CString("from glyphkit"));
    a.m_pDefault->m_strUnit = "inch";
    a.m_pDefault->m_nCurLinewidth = 7;
    EXPECT_EQ(GetVectorHost().GetUnit(), CString("inch"));
    EXPECT_EQ(GetVectorHost().GetCurLinewidth(), 7);
    EXPECT_EQ(GetRasterDialogsHost().GetUnit(), CString("inch"));
    // The export writers of "Save vectors as" come with the program's vector host.
    std::unique_ptr<CVecExport> eps(GetVectorHost().CreateExport(9));
    EXPECT_NE(eps, nullptr);
    EXPECT_EQ(std::unique_ptr<CVecExport>(GetVectorHost().CreateExport(12)), nullptr);
    // Save As's drawing rows are the CAD host's, and the paper table answers the view.
    EXPECT_FALSE(GetSaveAsHost().GetDwgRows().empty());
    // The writers' questions are answered by the Save As dialogs.
    EXPECT_NE(dynamic_cast<CSaveAsCadQuestions*>(&GetCadExchangeHost()), nullptr);
    CSize a4;
    ASSERT_TRUE(GetViewHost().GetPaperSize(kPaperA4, a4));
    EXPECT_EQ(a4, CSize(GetPaperFormat(kPaperA4)->x, GetPaperFormat(kPaperA4)->y));
    EXPECT_FALSE(GetViewHost().GetPaperSize(kPaperFormatCount, a4));
    EXPECT_TRUE(GetGlyphkitHost().WriteProfileInt("Glyph kit", "Net algorithm", 3));
    EXPECT_EQ(IntOf(Key("Glyph kit"), "Net algorithm"), 3u);
    // The view reads the program settings by their keys.
    a.m_pDefault->m_nFilled = 0;
    a.m_pDefault->m_strPWstrText = "Head text";
    int filled = 5;
    CString text;
    double scale = 0;
    EXPECT_TRUE(GetViewHost().GetSetting("Filled", filled));
    EXPECT_EQ(filled, 0);
    EXPECT_TRUE(GetViewHost().GetSetting("PWstrText", text));
    EXPECT_EQ(text, CString("Head text"));
    EXPECT_TRUE(GetViewHost().GetSetting("PWscale1", scale));
    EXPECT_DOUBLE_EQ(scale, a.m_pDefault->m_dPWscale1);
    EXPECT_FALSE(GetViewHost().GetSetting("NoSuchKey", filled));
    EXPECT_FALSE(GetViewHost().GetSetting("Filled", text));   // not a text
    // The view's tools reach the main frame: the selection summary starts
    // over, and the busy flag of a tool that traces is kept with the status.
    GetViewHost().ResetSelectionInfo();
    EXPECT_EQ(a.selectionResets, 1);
    GetViewHost().SetBusy(TRUE);
    EXPECT_EQ(GetStatusServices()->m_bBusy, 1);
    GetViewHost().SetBusy(FALSE);
    EXPECT_EQ(GetStatusServices()->m_bBusy, 0);
    // Markup defaults: a text without defaults of its own gets no frame, a
    // line keeps the base key's frame.
    CEntityText label(0, 0, "Room", "Arial", 10, 400, FALSE, 0, 0);
    CEntityLine edge(0, 0, 10, 10, 0, 0, FALSE);
    GetViewHost().ApplyMarkupDefault("Text", &label);
    GetViewHost().ApplyMarkupDefault("Line", &edge);
    EXPECT_FALSE(label.GetFrame());
    EXPECT_TRUE(edge.GetFrame());
    // Template 129 makes the program's view.
    ASSERT_EQ(a.m_templates.size(), 1u);
    CMultiDocTemplate* tpl = dynamic_cast<CMultiDocTemplate*>(a.m_templates.front());
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(tpl->m_pViewClass, RUNTIME_CLASS(CQentXPView));
    EXPECT_EQ(a.Run(), 0);
    app.reset();
    boxes.clear();
    GetVectorHost().MessageBox("after the end", MB_OK);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetVectorHost().GetUnit(), CString("mm"));
    EXPECT_FALSE(GetViewHost().GetSetting("Filled", filled));
}

// The vectoriser of the vector database and the status services (the
// vectoriser's host, and the vector model's and the raster's status and
// progress) are registered with the editor and end with it.
TEST_F(AppTest, TheVectoriserAndTheStatusServicesAreRegisteredWhileTheEditorRuns) {
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    EXPECT_NE(GetVdbVectorizer(), nullptr);
    CStatusServices* status = GetStatusServices();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(&GetVectorizeHost(), status);
    EXPECT_FALSE(GetVectorizeHost().HasMainFrame());  // until the main frame attaches its bar
    GetVectorHost().SetProgress(40);                  // no bar: nothing happens
    EXPECT_EQ(status->m_nProgress, -1);
    EXPECT_EQ(a.Run(), 0);
    app.reset();
    EXPECT_EQ(GetStatusServices(), nullptr);
    EXPECT_FALSE(GetVectorizeHost().HasMainFrame());
}

// The program's higher dialogs (the OCR sheet) come once, after the tools'
// own, so that they stand in front of them.
TEST_F(AppTest, TheProgramsDialogsComeOnceAfterTheToolsDialogs) {
    // Start-up registers the tools' dialogs for good: start from none.
    IViewDialogs* earlier = SetViewDialogs(nullptr);
    IViewDialogs* before = &GetViewDialogs();
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    ASSERT_EQ(a.programDialogsOver.size(), 1u);
    EXPECT_NE(a.programDialogsOver[0], before);
    EXPECT_EQ(a.Run(), 0);
    SetViewDialogs(earlier);
}

// Editing a layer rule of the vectorisation dialogs opens the "Edit layer"
// dialog while the program runs, and nothing before or after.
TEST_F(AppTest, StartUpGivesTheVectorisationDialogsTheLayerRuleEditor) {
    std::vector<CString> opened;
    auto edit = [&opened] {
        AfxPushModalDriver([&opened](CWnd* d) {
            CString caption;
            d->GetWindowText(caption);
            opened.push_back(caption);
            d->SendMessage(WM_COMMAND, IDCANCEL);
            return false;
        });
        CString name = "thin";
        CVLayer rule(10, 20, 0x0000FF);
        const BOOL ok = GetVectorizeDialogsHost().EditLayerRule(nullptr, name, rule);
        AfxClearModalDrivers();
        EXPECT_FALSE(ok) << "cancelled";
        EXPECT_EQ(name, "thin");
    };
    TestApp& a = Make({});
    edit();
    EXPECT_TRUE(opened.empty()) << "no editor before start-up";
    ASSERT_TRUE(a.InitInstance());
    edit();
    EXPECT_EQ(opened, std::vector<CString>{"Edit layer"});
    EXPECT_EQ(a.Run(), 0);
    app.reset();
    opened.clear();
    edit();
    EXPECT_TRUE(opened.empty()) << "the editor ends with the program";
}

TEST_F(AppTest, NoTempFileIsNoReasonToStop) {
    // A temporary folder that cannot be written: start-up goes on, the path
    // stays empty.
    setenv("TMPDIR", (env.root / "missing").c_str(), 1);
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    EXPECT_TRUE(a.m_strTempFile.IsEmpty());
    EXPECT_NE(a.m_pMainWnd, nullptr);
}

TEST_F(AppTest, CommandLineTable) {
    const std::string a = env.MakeFile("a.tif"), b = env.MakeFile("b c.pdf"), xy = env.MakeFile("x;y.tif");
    // The splash's picture, so that the main frame's call shows the splash
    // whenever the switch allows it.
    const std::string picture = (env.Files() / "splash.png").string();
    std::vector<uint32_t> pixels(64 * 32, 0xFF808080u);
    HBITMAP bm = CreateBitmap(64, 32, 1, 32, pixels.data());
    ASSERT_TRUE(WriteBitmapPng(bm, picture.c_str()));
    DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
    AfxGetResources().AddImage(CSplashWnd::kBitmapId, picture.c_str());
    const std::string d = env.Files().string() + "/";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> opened;
        bool splash;
    };
    for (const Case& c : {Case{{a + ";\"" + b + "\";" + d + "missing.tif"}, {a, b}, true},
                          Case{{}, {}, true},
                          Case{{xy}, {xy}, true},
                          Case{{a, "-Embedding"}, {a}, false},
                          Case{{"-Automation"}, {}, false},
                          Case{{"-embedding"}, {}, false},
                          // a path is never a switch
                          Case{{"/Embedding"}, {}, true},
                          // no request id: the editor
                          Case{{"0"}, {}, true}, Case{{"12abc"}, {}, true}, Case{{"+7"}, {}, true},
                          Case{{"-1"}, {}, true}, Case{{"4294967296"}, {}, true},
                          Case{{"2024 plan.tif"}, {}, true}}) {
        const std::string shown = c.args.empty() ? std::string("(none)") : c.args.front();
        Log() = DocLog();
        boxes.clear();
        TestApp& t = Make(c.args);
        ASSERT_TRUE(t.InitInstance()) << shown;
        EXPECT_NE(t.m_pMainWnd, nullptr) << shown;
        std::vector<CString> want;
        for (const std::string& f : c.opened) want.emplace_back(f.c_str());
        EXPECT_EQ(Log().opened, want) << shown;
        EXPECT_TRUE(boxes.empty()) << shown;
        EXPECT_EQ(CSplashWnd::IsSplashScreenEnabled(), c.splash ? TRUE : FALSE) << shown;
        CSplashWnd::ShowSplashScreen(t.m_pMainWnd);
        EXPECT_EQ(CSplashWnd::GetCurrent() != nullptr, c.splash) << shown;
        if (CSplashWnd* s = CSplashWnd::GetCurrent()) s->HideSplashScreen();
        TearDown();
        SetUp();
    }
    AfxGetResources().AddImage(CSplashWnd::kBitmapId, "");
}

// Only a lone argument of digits goes to the request server: "+7" is read as
// 7 by the server's own parse, and would signal the plug-in's WORKING.
TEST_F(AppTest, ArgumentsThatAreNoIdNeverReachTheRequestServer) {
    const DWORD n = 3000000000u + static_cast<DWORD>(getpid());
    CString name;
    name.Format("WORKING_%lu", static_cast<unsigned long>(n));
    CTSemaphore working(name, TRUE, FALSE, 0, 1);
    ASSERT_NE(working.GetHandle(), nullptr);
    for (const std::string& arg : {"+" + std::to_string(n), " " + std::to_string(n), std::to_string(n) + " "}) {
        TestApp& a = Make({arg});
        ASSERT_TRUE(a.InitInstance()) << arg;
        EXPECT_EQ(WaitForSingleObject(working.GetHandle(), 0), DWORD(WAIT_TIMEOUT)) << arg;
        TearDown();
        SetUp();
    }
    // The id itself: WORKING is signalled, and without a request the editor starts.
    TestApp& a = Make({std::to_string(n)});
    ASSERT_TRUE(a.InitInstance());
    EXPECT_EQ(WaitForSingleObject(working.GetHandle(), 0), DWORD(WAIT_OBJECT_0));
    EXPECT_NE(a.m_pMainWnd, nullptr);
}

// A waiting request is served before anything of the editor: no window, no
// message, no setting, no temporary file; READY comes without OK, and
// start-up returns FALSE.
TEST_F(AppTest, AServedRequestEndsStartUpBeforeTheEditor) {
    CRasterRequest request(CRasterRequest::Rotate);
    request.m_strRaster = (env.Files() / "page.tif").c_str();
    const std::vector<BYTE> bytes = request.Write(TRUE);
    CMemMap post;
    ASSERT_TRUE(post.Post(bytes.data(), static_cast<int>(bytes.size()), 5000, 0, FALSE));
    const DWORD n = post.GetIdValue();
    auto name = [n](const char* base) {
        CString s;
        s.Format("%s_%lu", base, static_cast<unsigned long>(n));
        return s;
    };
    CTSemaphore working(name("WORKING"), TRUE, FALSE, 0, 1), ready(name("READY"), TRUE, FALSE, 0, 1),
        ok(name("OK"), TRUE, FALSE, 0, 1);
    const DWORD replyLife = RasterRequestTimeouts().replyLife;
    RasterRequestTimeouts().replyLife = 200;   // nobody takes the reply here
    const size_t windows = AfxGetTopLevelWindows().size();

    TestApp& a = Make({std::to_string(n)});
    EXPECT_FALSE(a.InitInstance());
    RasterRequestTimeouts().replyLife = replyLife;
    EXPECT_EQ(WaitForSingleObject(working.GetHandle(), 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(ready.GetHandle(), 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(ok.GetHandle(), 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(a.m_pMainWnd, nullptr);
    EXPECT_EQ(AfxGetTopLevelWindows().size(), windows);
    EXPECT_EQ(a.m_pDefault, nullptr);
    EXPECT_TRUE(a.m_templates.empty());
    // The program's message host is not there: a lower layer's message goes
    // to standard error, not into a box.
    GetCommonHost().ShowMessage("no box while serving");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(a.ExitInstance(), 0);
    app.reset();
    EXPECT_FALSE(fs::exists(env.Store()));
    EXPECT_TRUE(env.TempFiles().empty());
    EXPECT_TRUE(fs::is_empty(env.Data()));
}

TEST_F(AppTest, WithoutObjectServicesStartUpEndsWithAMessage) {
    TestApp& a = Make({env.MakeFile("a.tif")});
    a.oleWorks = FALSE;
    EXPECT_FALSE(a.InitInstance());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().type & MB_ICONSTOP);
    EXPECT_EQ(a.m_pMainWnd, nullptr);
    EXPECT_TRUE(Log().opened.empty());
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST_F(AppTest, WithoutMainFrameNothingOfTheLaterStepsHappens) {
    TestApp& a = Make({env.MakeFile("a.tif")});
    a.mainFrameLoads = false;
    EXPECT_FALSE(a.InitInstance());
    EXPECT_EQ(a.m_pMainWnd, nullptr);
    EXPECT_EQ(a.associationChecks, 0);
    EXPECT_FALSE(CSettingsStore::ForCurrentUser()->KeyExists("Software\\Classes\\.qzj"));
    EXPECT_TRUE(Log().opened.empty());
    EXPECT_EQ(a.m_pOpenDlg, nullptr);
    EXPECT_EQ(a.m_nRasterClipFormat, 0u);
    EXPECT_TRUE(a.m_strTempFile.IsEmpty());
    EXPECT_TRUE(env.TempFiles().empty());
    EXPECT_EQ(a.ExitInstance(), 0);
}

// An exception out of a command: the error message, then with "Save the
// current work" the modified document is saved, with "Exit the program" it is
// not; both close every document and the main window, and Run returns 0.
TEST_F(AppTest, AThrowingCommandEndsInOrder) {
    struct Case {
        UINT command;
        int answer;
        bool saved;
    };
    for (const Case& c : {Case{kThrowUser, IDCANCEL, false}, Case{kThrowUser, IDOK, true},
                          Case{kThrowStd, IDCANCEL, false}, Case{kThrowStd, IDOK, true}}) {
        Log() = DocLog();
        boxes.clear();
        answerError = c.answer;
        const std::string path = env.MakeFile("work.tif");
        TestApp& a = Make({path});
        ASSERT_TRUE(a.InitInstance());
        ASSERT_EQ(Log().opened.size(), 1u);
        POSITION pos = a.m_templates.front()->GetFirstDocPosition();
        CDocument* doc = a.m_templates.front()->GetNextDoc(pos);
        ASSERT_NE(doc, nullptr);
        doc->SetModifiedFlag(TRUE);
        a.m_pMainWnd->PostMessage(WM_COMMAND, c.command);
        // The error dialog: its template, its texts, answered as the case says.
        CString caption, text, save, exit;
        CRuntimeClass* shown = nullptr;
        AfxPushModalDriver([&](CWnd* d) {
            shown = d->GetRuntimeClass();
            d->GetWindowText(caption);
            if (CWnd* w = d->GetDlgItem(CDExceptionError::IDC_TEXT)) w->GetWindowText(text);
            if (CWnd* w = d->GetDlgItem(IDOK)) w->GetWindowText(save);
            if (CWnd* w = d->GetDlgItem(IDCANCEL)) w->GetWindowText(exit);
            static_cast<CDialog*>(d)->EndDialog(c.answer);
            return false;
        });

        EXPECT_EQ(a.Run(), 0);
        EXPECT_EQ(shown, RUNTIME_CLASS(CDExceptionError));
        EXPECT_EQ(caption, CString("Error"));
        EXPECT_EQ(text, CString("A serious exception error has happened, and the program has to exit."));
        EXPECT_EQ(save, CString("Save the current work"));
        EXPECT_EQ(exit, CString("Exit the program"));
        EXPECT_EQ(Log().saved.size(), c.saved ? 1u : 0u);
        EXPECT_EQ(a.m_pMainWnd, nullptr);
        EXPECT_TRUE(a.m_templates.empty());
        TearDown();
        SetUp();
    }
}

// The one list of serialisable classes: 46 names; every class of the list is
// registered under its name, and a name the program has no class for yet is
// not known to the framework either (a class added later gets its entry).
TEST(AppSerialClasses, TheListNamesEveryClassOnce) {
    const std::vector<CAppSerialClass>& list = AppSerialClasses();
    ASSERT_EQ(list.size(), 46u);
    std::set<std::string> names;
    int present = 0;
    for (const CAppSerialClass& c : list) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        if (c.pClass) {
            ++present;
            EXPECT_STREQ(c.pClass->m_lpszClassName, c.name);
        }
    }
    EXPECT_EQ(RegisterAppSerialClasses(), present);
    for (const CAppSerialClass& c : list) EXPECT_EQ(CRuntimeClass::FromName(c.name), c.pClass) << c.name;
    EXPECT_EQ(list.front().name, std::string("CTRaster"));
    EXPECT_EQ(list.back().name, std::string("CWmf"));
}

}  // namespace

#include "document/dochost.h"
#include "raster/craster.h"

namespace {

// The document's host: the initial tool and the vectorisation set from the
// settings, the scanned raster only while it is handed over, messages as
// message boxes; none of it after the end.
TEST_F(AppTest, TheDocumentReachesTheProgramWhileItRuns) {
    TestApp& a = Make({});
    ASSERT_TRUE(a.InitInstance());
    a.m_pDefault->m_nInitialTool = 21;
    a.m_pDefault->m_strSetting = "Fine lines";
    EXPECT_EQ(GetDocumentHost().GetInitialTool(), 21);
    EXPECT_EQ(GetDocumentHost().GetVSettingsName(), CString("Fine lines"));
    CRaster seed(10, 10, 300);
    a.m_pSeedRaster = &seed;
    EXPECT_EQ(GetDocumentHost().PendingRaster(), nullptr);  // not while no acquire runs File New
    a.m_bSeedPending = TRUE;
    EXPECT_EQ(GetDocumentHost().PendingRaster(), &seed);
    GetDocumentHost().PendingRaster() = nullptr;  // the document took it
    EXPECT_EQ(a.m_pSeedRaster, nullptr);
    a.m_bSeedPending = FALSE;
    GetDocumentHost().MessageBox("from document", MB_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString("from document"));
    EXPECT_EQ(a.Run(), 0);
    app.reset();
    boxes.clear();
    GetDocumentHost().MessageBox("after the end", MB_OK);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetDocumentHost().GetInitialTool(), 13);
}

}  // namespace
