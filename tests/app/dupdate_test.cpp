// The update dialog driven headless through the window framework: the check's
// answers are fed in directly (or, without a server, through the real
// transport), and the edit box, the link button and the opened address are
// read back from the dialog's windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <unistd.h>
#include <string>
#include <vector>

#include "app/dupdate.h"
#include "platform/mfc/win/winhooks.h"

namespace {

// Runs the update dialog with its network, its user and its browser replaced. ScriptedUpdate feeds
// a made-up answer to the real CUpdateCheck and notes the dialog's windows after each message,
// RunModal plays the user who looks once and closes, and the fixture's opened list collects the
// addresses that would have gone to a browser. The remaining tests take the dialog template, the
// link button and the default opener on their own, the last against a small script found through
// PATH.
const char kSite[] = "https://updates.example.test/ChkVer/ChkVer.dll";
// The text an answer with majv 7, minv 1, majbv 17400 and minbv 2 must produce. It is compared
// exactly, including the space that starts its second line.
const char kNewText[] = "There is a new version, 7.1 (Build:17400.2),\r\n and you can download it here:";

// Builds the bytes ReadAnswer takes: two leading bytes, then the XML. The attributes are pasted in
// unescaped, so a caller writes the quotes itself.
std::vector<BYTE> Answer(const std::string& attrs) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<productinfo " + attrs + "/>";
    std::vector<BYTE> out = {0xE0, 0x3C};
    out.insert(out.end(), xml.begin(), xml.end());
    return out;
}

// What the user saw while the check ran: the edit box after each step.
struct Seen {
    std::string text;
    bool dialogVisible;
    bool linkVisible;
};

// The dialog with the network replaced by a given answer (empty: the real check).
class ScriptedUpdate : public CDUpdate {
public:
    // Empty attrs choose the real check, so an answer without attributes has to be given as a
    // single space.
    ScriptedUpdate(std::string attrs, LPCTSTR site = kSite) : CDUpdate(404, 1, nullptr, site), m_attrs(std::move(attrs)) {}
    std::vector<Seen> seen;

protected:
    // Wraps the dialog's own show function, so the scripted and the real check leave the same kind
    // of record in seen.
    BOOL RunCheck(CUpdateCheck& check, const std::function<void(const CString&)>& fnShow) override {
        auto show = [&](const CString& t) {
            // The dialog has to show the text first, because the lines after this read it back
            // from the window and not from t.
            fnShow(t);
            CString now;
            GetDlgItem(IDC_UPDATE_MESSAGE)->GetWindowText(now);
            // Comparing with FALSE yields a real bool, which the braces need: they do not accept a
            // narrowing from an integer.
            seen.push_back({now.GetString(), IsWindowVisible() != FALSE, m_btnLink.IsWindowVisible() != FALSE});
        };
        // The wrapper is handed on in place of fnShow, so the messages of the real check are
        // recorded too.
        if (m_attrs.empty()) return CDUpdate::RunCheck(check, show);
        show("Connecting to Server...");
        show("Server connected, checking version...");
        std::vector<BYTE> a = Answer(m_attrs);
        // ReadAnswer sets m_strMessage, which the next step shows.
        check.ReadAnswer(a.data(), int(a.size()));
        show(check.m_strMessage);
        return TRUE;
    }

private:
    std::string m_attrs;
};

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drivers left by an earlier test would act on this test's dialog.
        AfxClearModalDrivers();
        // A message box is answered with OK at once, so none waits for a user.
        AfxSetMessageBoxHook([](CWnd*, const CString&, const CString&, UINT) { return IDOK; });
        // The hook captures this fixture, so TearDown has to remove it before the fixture is gone.
        // Returning TRUE reports the address as opened.
        CDUpdate::SetOpenLinkHook([this](const CString& url) {
            opened.push_back(url.GetString());
            return TRUE;
        });
    }
    void TearDown() override {
        // Messages still queued are handled before leftover windows are looked for.
        AfxPumpAll();
        CDUpdate::SetOpenLinkHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        // After the failure is reported the leftovers are destroyed, so that the next test does
        // not fail for them as well.
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
    // Runs the dialog modally; inspect(dlg) runs once while it is open, then the user closes it.
    INT_PTR RunModal(CDUpdate& dlg, std::function<void(CDUpdate&)> inspect) {
        // The counter is shared by all copies of the driver. The first call inspects and closes; a
        // later one returns false and does nothing, so inspect cannot run twice.
        auto step = std::make_shared<int>(0);
        AfxPushModalDriver([&dlg, inspect, step](CWnd*) {
            if ((*step)++ > 0) return false;
            inspect(dlg);
            AfxUserClose(&dlg);
            return true;
        });
        return dlg.DoModal();
    }
    static std::string EditText(CDUpdate& dlg) {
        CString s;
        dlg.GetDlgItem(CDUpdate::IDC_UPDATE_MESSAGE)->GetWindowText(s);
        return s.GetString();
    }
    std::vector<std::string> opened;
};

TEST(UpdateDialogTemplate, LayoutAsData) {
    AFX_DLGTEMPLATE t = CDUpdate::Template();
    EXPECT_EQ(t.id, 1555u);
    EXPECT_EQ(t.caption, "Update");
    EXPECT_EQ(t.fontFace, "MS Shell Dlg");
    EXPECT_EQ(t.fontSize, 8);
    EXPECT_EQ(t.size, CSize(306, 127));
    ASSERT_EQ(t.items.size(), 3u);
    const AFX_DLGITEM* edit = t.Find(1311);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->kind, AfxCtl::Edit);
    EXPECT_EQ(edit->rect, CRect(14, 14, 291, 90));
    // The mask leaves other style bits free, but all three named ones must be set.
    EXPECT_EQ(edit->style & (ES_MULTILINE | ES_READONLY | ES_CENTER), DWORD(ES_MULTILINE | ES_READONLY | ES_CENTER));
    const AFX_DLGITEM* link = t.Find(1312);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, AfxCtl::Button);
    EXPECT_EQ(link->rect, CRect(51, 100, 254, 118));
    // The button starts hidden, so a dialog whose check brings no usable link needs no step to
    // hide it.
    EXPECT_TRUE(link->hidden);
    const AFX_DLGITEM* spacer = t.Find(1313);
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->text, "   ");
    EXPECT_EQ(spacer->rect, CRect(148, 89, 156, 97));
}

TEST_F(UpdateDialogTest, NewReleaseShowsStepsThenTheLinkWhichOpens) {
    // The address uses https and the same host as kSite; the cases in the next test break one or
    // the other.
    const std::string link = "https://updates.example.test/get/mv71.exe";
    ScriptedUpdate dlg("newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" link=\"" + link + "\"");
    // The checks inside the lambda would pass silently if it never ran, so this flag is tested
    // afterwards.
    bool inspected = false;
    INT_PTR rc = RunModal(dlg, [&](CDUpdate& d) {
        inspected = true;
        EXPECT_EQ(EditText(d), kNewText);
        ASSERT_TRUE(d.m_btnLink.IsWindowVisible());
        CString caption;
        d.m_btnLink.GetWindowText(caption);
        EXPECT_EQ(caption, link.c_str());
        // Sized to its caption, and still inside the dialog.
        CRect rc, client;
        d.m_btnLink.GetWindowRect(&rc);
        // GetWindowRect answers in screen coordinates, so the rectangle is converted before it is
        // compared with the client area.
        d.ScreenToClient(&rc);
        d.GetClientRect(&client);
        EXPECT_GT(rc.Width(), 0);
        EXPECT_GE(rc.left, client.left);
        EXPECT_LE(rc.right, client.right);
        AfxUserClick(&d.m_btnLink);
        EXPECT_EQ(opened, std::vector<std::string>{link});
        // A link changed behind the check's back is not opened.
        d.m_btnLink.SetURL("https://evil.test/get/mv71.exe");
        AfxUserClick(&d.m_btnLink);
        // Here the host is right and the scheme is wrong, the reverse of the try before. Either
        // one alone must stop the opening.
        d.m_btnLink.SetURL("http://updates.example.test/get/mv71.exe");
        AfxUserClick(&d.m_btnLink);
        // Still the one address from the first click.
        EXPECT_EQ(opened.size(), 1u);
    });
    EXPECT_TRUE(inspected);
    EXPECT_EQ(rc, IDCANCEL);
    ASSERT_EQ(dlg.seen.size(), 3u);
    EXPECT_EQ(dlg.seen[0].text, "Connecting to Server...");
    EXPECT_EQ(dlg.seen[1].text, "Server connected, checking version...");
    EXPECT_EQ(dlg.seen[2].text, kNewText);
    for (const Seen& s : dlg.seen) {
        EXPECT_TRUE(s.dialogVisible) << s.text;   // drawn before and during the check
        EXPECT_FALSE(s.linkVisible) << s.text;    // the link comes only with the result
    }
}

TEST_F(UpdateDialogTest, AnswersWithoutAUsableLinkShowNoButton) {
    struct Case {
        std::string attrs;
        std::string text;
    };
    // The last three announce a release but link over plain http, to another host, or without a
    // scheme: the text appears and the button does not. In the error case the link attribute
    // carries the message itself.
    const Case cases[] = {
        {"newrel=\"0\"", "You already have the latest version."},
        {" ", "You already have the latest version."},
        {"error=\"1\" link=\"Service closed for maintenance\"", "Service closed for maintenance"},
        {"newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" link=\"http://updates.example.test/x.exe\"",
         kNewText},
        {"newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" link=\"https://evil.test/x.exe\"", kNewText},
        {"newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" link=\"updates.example.test/x.exe\"", kNewText},
    };
    for (const Case& c : cases) {
        ScriptedUpdate dlg(c.attrs);
        RunModal(dlg, [&](CDUpdate& d) {
            EXPECT_EQ(EditText(d), c.text) << c.attrs;
            EXPECT_FALSE(d.m_btnLink.IsWindowVisible()) << c.attrs;
            // The click goes to the hidden button all the same, so the empty list below shows that
            // hiding is not the one thing that stops an opening.
            AfxUserClick(&d.m_btnLink);
        });
        EXPECT_TRUE(opened.empty()) << c.attrs;
    }
}

TEST_F(UpdateDialogTest, NoServerShowsConnectingThenNoConnection) {
    // Nothing listens on port 1 of the loopback: the real check fails to connect.
    ScriptedUpdate dlg("", "https://127.0.0.1:1/ChkVer/ChkVer.dll");
    RunModal(dlg, [&](CDUpdate& d) {
        EXPECT_EQ(EditText(d), "No connection with server.");
        EXPECT_FALSE(d.m_btnLink.IsWindowVisible());
    });
    // Two entries and not three: "Server connected" must not appear when the connection failed.
    ASSERT_EQ(dlg.seen.size(), 2u);
    EXPECT_EQ(dlg.seen[0].text, "Connecting to Server...");
    EXPECT_EQ(dlg.seen[1].text, "No connection with server.");
    EXPECT_TRUE(opened.empty());
}

TEST(UpdateLinkButton, AddressWithoutSchemeGetsThePrefix) {
    CDUpdateLinkButton b;
    b.SetURLPrefix("https://");
    b.SetURL("updates.example.test/x.exe");
    EXPECT_EQ(b.GetURL(), "https://updates.example.test/x.exe");
    b.SetURL("https://updates.example.test/y.exe");
    EXPECT_EQ(b.GetURL(), "https://updates.example.test/y.exe");
    b.SetURL("");
    EXPECT_EQ(b.GetURL(), "");
}

// The default opener passes the address as one argument: shell characters in
// it are never run. A stand-in "xdg-open" on PATH records what it was given.
TEST(UpdateOpenInBrowser, AddressIsOneArgumentNoShell) {
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("dupdate_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path tool = dir / "xdg-open";
    {
        std::ofstream f(tool);
        // printf repeats its format for each argument, so the record is the argument count and
        // then each argument, all closed by a bar. It is written under another name and then
        // moved, so the waiting loop never finds it half written.
        f << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n";
    }
    // The script has to be executable to be found and run as a program on PATH.
    fs::permissions(tool, fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied now, because the setenv below may invalidate the pointer from getenv.
    std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);
    // The space would split the address in a shell, the semicolon would start the touch command,
    // and $(id) would be replaced by its output.
    const std::string url = "https://updates.example.test/a b;touch " + (dir / "pwned").string() + "$(id)";
    EXPECT_TRUE(CDUpdate::OpenInBrowser(url.c_str()));
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::path out = dir / "xdg-open.out";
    // The tool may still be running when OpenInBrowser returns, so its record is awaited for up to
    // 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // For one argument the record is "1|", the address unchanged, and a last bar.
    EXPECT_EQ(got, "1|" + url + "|");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

}  // namespace
