// The shell registration of ".qzj": the values in the settings store, and the
// desktop entry and MIME type as the desktop's own tools read them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shellreg.h"
#include "platform/winapi/settingsstore.h"
#include "tests/app/runtool.h"

namespace {

namespace fs = std::filesystem;

// Each test registers the file type inside a temporary folder tree, reached through environment
// variables, and then checks what landed there. Default reads store values back from the settings
// file, while the desktop entry goes through ExpandExec, desktop-file-validate, xdg-mime or a
// launch by gio. StampOf shows whether a file was touched between two registrations. SetUp has to
// set the environment before a Register call, or the files would go to the user's own folders.
constexpr const char* kClasses = "Software\\Classes\\";
// Seven fields parted by newlines; the leading newline makes the first one empty. The sixth,
// QZJVersion6, and the seventh come back as the type's key and name in the store test.
constexpr const char* kTemplateStrings =
    "\nUnnamed-\nUnnamed-\nQent 6.0 file (*.qzj)\n.QZJ\nQZJVersion6\nQent 6.0 Markup and Hybrid (.QZJ)";


// The Exec value read the way the Desktop Entry rules say: the string escapes
// first, then the arguments split at blanks outside double quotes (inside,
// a backslash keeps the next '"', '`', '$' or '\'), then "%%" and the field
// code %F (a list of files) expanded.
std::vector<std::string> ExpandExec(const std::string& value, const std::vector<std::string>& files) {
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            s += value[i];
            continue;
        }
        const char c = value[++i];
        // An escaped character outside the four letters stands for itself, so a doubled backslash
        // becomes one. For a dollar, the file's \\$ is \$ after this pass and $ after the quoted
        // pass below.
        s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    std::vector<std::string> args;
    std::string cur;
    // inArg is kept apart from cur so that an empty pair of quotes still counts as an argument.
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '\\' && i + 1 < s.size() && std::string("\"`$\\").find(s[i + 1]) != std::string::npos) cur += s[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == ' ') {
            // In a run of blanks only the first ends an argument; the others find inArg false and
            // add nothing.
            if (inArg) args.push_back(cur);
            cur.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == '"') quoted = true;
            else cur += c;
        }
    }
    if (inArg) args.push_back(cur);
    std::vector<std::string> out;
    for (const std::string& a : args) {
        // Only an argument that is exactly %F turns into the files, one argument each. They go in
        // after the splitting, so a blank in a file name cannot divide it.
        if (a == "%F") {
            out.insert(out.end(), files.begin(), files.end());
            continue;
        }
        std::string e;
        for (size_t i = 0; i < a.size(); ++i) {
            // Skips the first sign of a pair and copies the second: "100%% sure %%F" gives "100%
            // sure %F". A single '%' is copied unchanged.
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
            e += a[i];
        }
        out.push_back(e);
    }
    return out;
}

std::string ExecValue(const std::string& desktopFile) {
    std::istringstream in(ReadFile(desktopFile));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    return std::string();
}

// Identity and time together: a file replaced by a rename shows a new inode, one rewritten in
// place a new modification time.
struct Stamp {
    ino_t ino;
    long long mtime;
    bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // Nanoseconds in one number: 2 s and 5 ns give 2000000005. The LL factor keeps the product in
    // 64 bits.
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

class ShellRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/mv-shellreg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        // (xdg-mime's generic path asks file(1), which knows no desktop's MIME database)
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        // The string is in place before the template with the same id is built, since a document
        // template takes its names from that resource.
        AfxGetResources().AddString(129, kTemplateStrings);
        app_.AddDocTemplate(new CMultiDocTemplate(129, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CFrameWnd),
                                                  RUNTIME_CLASS(CView)));
        program_ = root_ + "/bin/morvalen";
        fs::create_directories(root_ + "/bin");
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the next step.
        std::ofstream(program_) << "#!/bin/sh\n";
        chmod(program_.c_str(), 0755);
    }
    void TearDown() override {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP"}) unsetenv(v);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }
    // Opens the file anew on each call. "<missing>" stands for an absent value or one that is not
    // REG_SZ, and so differs from a value that is present but empty.
    std::string Default(const std::string& key) {
        CSettingsStore store(root_ + "/config/Qentara/registry.txt");
        std::string v = "<missing>";
        CSettingsStore::Value raw;
        if (store.GetValue(kClasses + key, "", &raw) && raw.type == REG_SZ) store.GetString(kClasses + key, "", &v);
        return v;
    }
    std::string Desktop() const { return root_ + "/data/applications/qentara-morvalen.desktop"; }
    std::string Package() const { return root_ + "/data/mime/packages/qentara-morvalen.xml"; }

    std::string root_;
    std::string program_;
    CWinApp app_{"Morvalen 7"};
};

TEST_F(ShellRegistration, TheStoreHoldsTheTypeAndTheFiveDdeCommandsExactly) {
    app_.m_bShellOpen = TRUE;   // (start-up enables shell open before it registers)
    RegisterQzjShellType(&app_, program_.c_str());
    EXPECT_EQ(Default(".qzj"), "QZJVersion6");
    struct Case {
        const char* key;
        const char* value;
    };
    // IfExec holds the commands for a program that was not yet running: it ends with Exit, whereas
    // a running program only closes the file it printed.
    for (const Case& c : {Case{"QZJVersion6\\shell\\open\\ddeexec", "#Open(\"%1\")"},
                          Case{"QZJVersion6\\shell\\print\\ddeexec", "#Open(\"%1\")#Print(\"%1\")#Close(\"%1\")"},
                          Case{"QZJVersion6\\shell\\print\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\")#Exit()"},
                          Case{"QZJVersion6\\shell\\printto\\ddeexec",
                               "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Close(\"%1\")"},
                          Case{"QZJVersion6\\shell\\printto\\ddeexec\\IfExec",
                               "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Exit()"}}) {
        EXPECT_EQ(Default(c.key), c.value) << c.key;
    }
    // The framework's part: the type's name and its three commands.
    EXPECT_EQ(Default("QZJVersion6"), "Qent 6.0 Markup and Hybrid (.QZJ)");
    // readlink adds no terminator; the zeroed buffer and the size less one guarantee it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string quoted = std::string("\"") + self + "\"";
    // These commands name the running executable, here the test itself, and not the path passed to
    // the registration.
    EXPECT_EQ(Default("QZJVersion6\\shell\\open\\command"), quoted + " \"%1\"");
    EXPECT_EQ(Default("QZJVersion6\\shell\\print\\command").rfind(quoted + " ", 0), 0u);
    EXPECT_EQ(Default("QZJVersion6\\shell\\printto\\command").rfind(quoted + " ", 0), 0u);
}

TEST_F(ShellRegistration, AStoreThatCannotBeWrittenIsPassedOver) {
    // A plain file where the folder should be makes every path below it fail, even for root, whom
    // permission bits would not stop.
    std::ofstream(root_ + "/config") << "not a folder";
    RegisterQzjShellType(&app_, program_.c_str());
    EXPECT_EQ(Default(".qzj"), "<missing>");
    EXPECT_TRUE(fs::exists(Desktop()));
    EXPECT_TRUE(fs::exists(Package()));
}

TEST_F(ShellRegistration, TheDesktopToolsAcceptTheEntryAndTypeQzjFiles) {
    const CQzjDesktopFiles r = RegisterQzjDesktopFiles(program_.c_str());
    EXPECT_EQ(std::string(r.strDesktopFile.GetString()), Desktop());
    EXPECT_TRUE(r.bDesktopWritten);
    EXPECT_TRUE(r.bMimeWritten);
    EXPECT_TRUE(r.bDatabaseUpdated);
    std::string out;
    EXPECT_EQ(RunTool({"desktop-file-validate", Desktop()}, &out), 0) << out;
    EXPECT_EQ(out, "");
    // The newlines at both ends make this match a whole line.
    EXPECT_NE(ReadFile(Desktop()).find("\nMimeType=application/vnd.qentara.qzj;\n"), std::string::npos);

    // A zip container, an XML container and an upper-case name.
    std::ofstream(root_ + "/zip.qzj", std::ios::binary) << std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) << "rest";
    std::ofstream(root_ + "/xml.qzj") << "<?xml version=\"1.0\"?><qzv/>";
    std::ofstream(root_ + "/UPPER.QZJ") << "x";
    for (const char* name : {"/zip.qzj", "/xml.qzj", "/UPPER.QZJ"}) {
        EXPECT_EQ(RunTool({"xdg-mime", "query", "filetype", root_ + name}, &out), 0) << name;
        EXPECT_EQ(out, "application/vnd.qentara.qzj\n") << name;
    }
}

TEST_F(ShellRegistration, AnyProgramFolderStaysOneExecArgument) {
    const std::vector<std::string> folders = {"with blank", "q\"uote", "dollar $HOME", "back`tick`", "back\\slash",
                                              "100% sure %F", "new\nline", "tab\tand\rreturn", "all \" $ ` \\ % x"};
    const std::vector<std::string> files = {root_ + "/a b.qzj", root_ + "/c.qzj"};
    for (const std::string& f : folders) {
        // These folders are never created: the entry is built from the path's text alone.
        const std::string program = root_ + "/" + f + "/morvalen";
        RegisterQzjDesktopFiles(program.c_str());
        std::vector<std::string> expected = {program, "-dde"};
        expected.insert(expected.end(), files.begin(), files.end());
        EXPECT_EQ(ExpandExec(ExecValue(Desktop()), files), expected) << f;
        std::string out;
        EXPECT_EQ(RunTool({"desktop-file-validate", Desktop()}, &out), 0) << f << ": " << out;
    }
}

TEST_F(ShellRegistration, AProgramPathThatIsNotUtf8GetsNoDesktopEntry) {
    // In UTF-8 the byte E9 must be followed by continuation bytes, and '/' is not one.
    const CQzjDesktopFiles r = RegisterQzjDesktopFiles((root_ + "/caf\xE9/morvalen").c_str());
    EXPECT_FALSE(r.bDesktopWritten);
    EXPECT_FALSE(fs::exists(Desktop()));
    // The MIME package does not depend on the program path, so it is still written.
    EXPECT_TRUE(r.bMimeWritten);
}

// GLib's launcher starts the program named by Exec with one file; the program
// lies in a folder with a blank, a quote, a dollar, a backtick and a backslash.
// (GLib looks for the program before it expands "%%", so '%' is left out here.)
TEST_F(ShellRegistration, TheDesktopLauncherStartsTheProgramWithTheFile) {
    const std::string folder = root_ + "/my \"drawings\" $x `y` \\z";
    fs::create_directories(folder);
    const std::string program = folder + "/morvalen";
    const std::string argsFile = root_ + "/args.txt";
    // The script writes its own path and then each argument on a line. The shell creates the
    // output file before the loop runs, so it can exist while still empty.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile
                           << "'\n";
    chmod(program.c_str(), 0755);
    RegisterQzjDesktopFiles(program.c_str());
    const std::string file = root_ + "/plan 1.qzj";
    std::ofstream(file) << "x";
    std::string out;
    ASSERT_EQ(RunTool({"gio", "launch", Desktop(), file}, &out), 0) << out;
    // gio may return before the program has written anything; this waits up to 200 times 10 ms,
    // about 2 s.
    for (int i = 0; i < 200 && ReadFile(argsFile).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The first line may be there before the others, so the rest gets a moment to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFile(argsFile), program + "\n-dde\n" + file + "\n");
}

TEST_F(ShellRegistration, FilesAreRewrittenOnlyWhenTheirTextChanges) {
    RegisterQzjDesktopFiles(program_.c_str());
    const std::string cache = root_ + "/data/mime/mime.cache";
    const Stamp desktop = StampOf(Desktop()), package = StampOf(Package()), database = StampOf(cache);
    // Lets the file clock move on, so that a rewrite in place would show a different time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    CQzjDesktopFiles again = RegisterQzjDesktopFiles(program_.c_str());
    EXPECT_FALSE(again.bDesktopWritten);
    EXPECT_FALSE(again.bMimeWritten);
    EXPECT_FALSE(again.bDatabaseUpdated);
    EXPECT_EQ(StampOf(Desktop()), desktop);
    EXPECT_EQ(StampOf(Package()), package);
    EXPECT_EQ(StampOf(cache), database);

    // Another program path changes the entry only.
    const std::string moved = root_ + "/moved/morvalen";
    again = RegisterQzjDesktopFiles(moved.c_str());
    EXPECT_TRUE(again.bDesktopWritten);
    EXPECT_FALSE(again.bMimeWritten);
    EXPECT_FALSE(again.bDatabaseUpdated);
    // With no files %F expands to nothing, and the first argument is the program.
    EXPECT_EQ(ExpandExec(ExecValue(Desktop()), {})[0], moved);

    // A database that lost the type is made again, the package left as it is.
    fs::remove(root_ + "/data/mime/application/vnd.qentara.qzj.xml");
    again = RegisterQzjDesktopFiles(moved.c_str());
    EXPECT_FALSE(again.bMimeWritten);
    EXPECT_TRUE(again.bDatabaseUpdated);
    EXPECT_EQ(StampOf(Package()), package);
    EXPECT_TRUE(fs::exists(root_ + "/data/mime/application/vnd.qentara.qzj.xml"));
}

TEST_F(ShellRegistration, WithoutXdgDataHomeTheFilesGoBelowHome) {
    // The XDG rules accept absolute paths only, so a relative value counts as unset. The cast
    // gives both list elements the same type.
    for (const char* value : {static_cast<const char*>(nullptr), "relative/data"}) {
        if (value) setenv("XDG_DATA_HOME", value, 1);
        else unsetenv("XDG_DATA_HOME");
        const char* home = getenv("HOME");
        // Copied before setenv, which may invalidate the pointer from getenv; afterwards home
        // serves only as a null test.
        const std::string saved = home ? home : "";
        setenv("HOME", (root_ + "/home").c_str(), 1);
        const CQzjDesktopFiles r = RegisterQzjDesktopFiles(program_.c_str());
        if (home) setenv("HOME", saved.c_str(), 1);
        else unsetenv("HOME");
        EXPECT_EQ(std::string(r.strDesktopFile.GetString()),
                  root_ + "/home/.local/share/applications/qentara-morvalen.desktop");
        EXPECT_TRUE(fs::exists(root_ + "/home/.local/share/mime/packages/qentara-morvalen.xml"));
    }
}

}  // namespace
