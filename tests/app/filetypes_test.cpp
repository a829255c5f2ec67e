// The file associations dialog with private settings and private desktop
// folders: the store's values, the desktop entry, the MIME types and
// mimeapps.list, checked with the desktop's own tools where it has them.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/filetypes.h"
#include "app/programdefault.h"
#include "app/shellreg.h"
#include "app/xdgassoc.h"
#include "common/tregvalue.h"
#include "tests/app/dialogs_fixture.h"
#include "tests/app/runtool.h"

namespace {

namespace fs = std::filesystem;

// (the desktop lists an entry only when its program exists)
constexpr const char* kProgram = "/bin/true";

// Runs the file associations dialog on private settings and folders, then reads the results from
// outside it: class values through ClassValue, and the desktop's side through the entry file,
// mimeapps.list and the desktop's tools. The Associations fixture redirects the environment and
// opens a new dialog on the same CDefault for each Run, so runs in one test act like successive
// starts. The five proposals come on the first of these alone, which is why RegisterProposals has
// to be a test's first dialog. The last tests need no dialog and check the stored map bytes and
// the line editing of mimeapps.list.
CString ClassValue(const CString& key) { return CTRegValue(HKEY_CURRENT_USER, "Software\\Classes\\" + key, "").m_strValue; }

// Types into the extension box and leaves it for the description (the
// Register button may be disabled).
void TypeExtension(CWnd* d, LPCTSTR text) {
    // The focus goes into the box and out again, so whatever the dialog does on entering or
    // leaving it has happened before the test reads the controls.
    AfxUserFocus(d->GetDlgItem(CDFileTypes::IDC_EXTENSION));
    AfxUserSetText(d->GetDlgItem(CDFileTypes::IDC_EXTENSION), text);
    AfxUserFocus(d->GetDlgItem(CDFileTypes::IDC_DESCRIPTION));
}

// Each row is the dotted extension, a tab and the description, in the order shown; tests rely on
// that order when they select by index.
std::vector<std::string> Rows(CWnd* d) {
    auto* list = static_cast<CListBox*>(d->GetDlgItem(CDFileTypes::IDC_LIST));
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString s;
        list->GetText(i, s);
        rows.push_back(s.GetString());
    }
    return rows;
}

class Associations : public AppDialogTest {
protected:
    // The base fixture goes first, since its config_ folder is where Config and MimeApps point.
    void SetUp() override {
        AppDialogTest::SetUp();
        // mkdtemp writes the final name over the X letters, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/mv-assoc-data-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_data = tmpl;
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* old = getenv(v);
            // An unset variable is kept as nullopt, apart from one set to an empty string.
            m_env[v] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv("XDG_DATA_HOME", m_data.c_str(), 1);
        // The system folder stays in the search for its MIME database, while other folders named
        // in the user's environment are left out.
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
        // Created once the environment is in place.
        m_settings = std::make_unique<CDefault>();
    }
    void TearDown() override {
        // The settings object goes before the base fixture takes its own set-up down.
        m_settings.reset();
        // A variable that was not set before is removed again, not left behind empty.
        for (auto& [name, value] : m_env)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        fs::remove_all(m_data);
        AppDialogTest::TearDown();
    }
    std::string Config() const { return config_->Folder(); }
    std::string Entry() const { return m_data + "/applications/" + kDesktopId; }
    std::string MimeApps() const { return Config() + "/mimeapps.list"; }

    // Runs the dialog with the steps; its result.
    INT_PTR Run(std::vector<std::function<void(CWnd*)>> steps, BOOL checkOnly = FALSE) {
        // The dialog is new each time but m_settings is not, so what one run changed there is what
        // the next one starts from.
        CDFileTypes dlg(m_settings.get());
        dlg.m_strProgram = kProgram;
        dlg.m_bCheckOnly = checkOnly;
        // The steps are queued before DoModal, which does not return until the dialog is closed.
        DriveModal(std::move(steps));
        return dlg.DoModal();
    }
    // The first start's dialog registered with its five proposals.
    void RegisterProposals() {
        ASSERT_EQ(Run({[](CWnd* d) { Click(d, IDOK); }}), IDOK);
    }
    // Another program's desktop entry, the default of TIFF images.
    void OtherProgramOwnsTiff(const char* mimeApps) {
        // Has to run before the dialog registers, so that there is a former default to remember.
        // The text given replaces the whole of mimeapps.list.
        fs::create_directories(m_data + "/applications");
        // The stream is a temporary, closed at the end of the statement, so the entry is on disk
        // before anything looks for it.
        std::ofstream(m_data + "/applications/other.desktop")
            << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=image/tiff;\n";
        std::ofstream(MimeApps()) << mimeApps;
    }

    std::string m_data;
    std::map<std::string, std::optional<std::string>> m_env;
    std::unique_ptr<CDefault> m_settings;
};

TEST_F(Associations, TheFirstStartProposesFiveAndCancelStillSetsAssocInited) {
    std::vector<std::string> rows;
    // The flags start opposite to what is expected, so a step that did not run is noticed.
    BOOL registerOn = FALSE, addOn = TRUE, deleteOn = TRUE;
    CString program;
    EXPECT_EQ(Run({[&](CWnd* d) {
                  rows = Rows(d);
                  registerOn = d->GetDlgItem(IDOK)->IsWindowEnabled();
                  addOn = d->GetDlgItem(CDFileTypes::IDC_ADD)->IsWindowEnabled();
                  deleteOn = d->GetDlgItem(CDFileTypes::IDC_DELETE)->IsWindowEnabled();
                  program = TextOf(d, CDFileTypes::IDC_PROGRAM);
                  Click(d, IDCANCEL);
              }}),
              IDCANCEL);
    // The rows come sorted by extension, which puts ".tif" at index 4, the index the deletion test
    // selects.
    EXPECT_EQ(rows, (std::vector<std::string>{".c4\tCALS type 4 (JEDMICS)", ".cal\tCALS type 1", ".dwg\tAutoCAD Drawing",
                                              ".plt\tHPGL plot file", ".tif\tTIFF Image"}));
    EXPECT_TRUE(registerOn);
    EXPECT_FALSE(addOn);
    EXPECT_FALSE(deleteOn);
    EXPECT_EQ(program, "Morvalen");
    // A fresh CDefault reads the store, so the flag was written even though the dialog was
    // cancelled.
    EXPECT_EQ(CDefault().m_nAssocInited, 1) << "saved at once";
    EXPECT_EQ(ClassValue(".tif"), "") << "Cancel registers nothing";
    EXPECT_FALSE(fs::exists(MimeApps()));
    // The next time the list starts empty, nothing is proposed.
    EXPECT_EQ(Run({[&](CWnd* d) {
                  rows = Rows(d);
                  registerOn = d->GetDlgItem(IDOK)->IsWindowEnabled();
                  Click(d, IDCANCEL);
              }}),
              IDCANCEL);
    EXPECT_TRUE(rows.empty());
    // Without rows there is nothing to register, so the button is off.
    EXPECT_FALSE(registerOn);
}

// A typed extension loses its dot; a known one shows its description, an
// unknown one its type's comment from the desktop's MIME database.
TEST_F(Associations, ATypedExtensionLosesItsDotAndShowsItsDescription) {
    // The third case has no known type: its description stays empty, and with no description it
    // cannot be added.
    struct Case {
        const char* typed;
        const char* ext;
        const char* desc;
        BOOL add;
    } cases[] = {
        {"png", "png", "PNG image", TRUE},
        {".dxf", "dxf", "AutoCAD Drawing Interchange", TRUE},
        {".zzqq", "zzqq", "", FALSE},
    };
    for (const Case& c : cases) {
        CString ext, desc;
        // Starts as the reverse of the expected value, so the comparison cannot pass unless the
        // step set it.
        BOOL add = !c.add;
        Run({[&](CWnd* d) {
            TypeExtension(d, c.typed);
            ext = TextOf(d, CDFileTypes::IDC_EXTENSION);
            desc = TextOf(d, CDFileTypes::IDC_DESCRIPTION);
            add = d->GetDlgItem(CDFileTypes::IDC_ADD)->IsWindowEnabled();
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(ext, c.ext) << c.typed;
        EXPECT_EQ(desc, c.desc) << c.typed;
        EXPECT_EQ(add, c.add) << c.typed;
    }
}

TEST_F(Associations, RegisterWritesTheSixteenValuesAndTheDesktopsForm) {
    RegisterProposals();
    // The quotes around the program belong to the stored value, here "/bin/true" /dde with the
    // quotes kept.
    const CString cmd = CString("\"") + kProgram + "\" /dde";
    // The extension's value names the class Morvalen.7.tif, and the other fifteen hang from that
    // class: its description, then open, print and printto, each with a command and its ddeexec
    // values. IfExec belongs to the two print verbs and ends in Exit where the plain form closes
    // the document.
    const std::pair<const char*, CString> values[] = {
        {".tif", "Morvalen.7.tif"},
        {"Morvalen.7.tif", "TIFF Image"},
        {"Morvalen.7.tif\\shell\\open\\command", cmd},
        {"Morvalen.7.tif\\shell\\open\\ddeexec", "#Open(\"%1\")"},
        {"Morvalen.7.tif\\shell\\open\\ddeexec\\Application", "MVV7"},
        {"Morvalen.7.tif\\shell\\open\\ddeexec\\topic", "System"},
        {"Morvalen.7.tif\\shell\\print\\command", cmd},
        {"Morvalen.7.tif\\shell\\print\\ddeexec", "#Open(\"%1\")#Print(\"%1\")#Close(\"%1\")"},
        {"Morvalen.7.tif\\shell\\print\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\")#Exit()"},
        {"Morvalen.7.tif\\shell\\print\\ddeexec\\Application", "MVV7"},
        {"Morvalen.7.tif\\shell\\print\\ddeexec\\topic", "System"},
        {"Morvalen.7.tif\\shell\\printto\\command", cmd},
        {"Morvalen.7.tif\\shell\\printto\\ddeexec", "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Close(\"%1\")"},
        {"Morvalen.7.tif\\shell\\printto\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Exit()"},
        {"Morvalen.7.tif\\shell\\printto\\ddeexec\\Application", "MVV7"},
        {"Morvalen.7.tif\\shell\\printto\\ddeexec\\topic", "System"},
    };
    for (const auto& [key, value] : values) EXPECT_EQ(ClassValue(key), value) << key;

    // The desktop: every type in the entry, the program their default, the
    // own types in the database.
    std::string out;
    // The validator's output is kept so that a failure shows its complaint.
    EXPECT_EQ(RunTool({"desktop-file-validate", Entry()}, &out), 0) << out;
    // Six types are looked for after five proposals: application/vnd.qentara.qzj is in the entry
    // without being one of the five rows.
    const std::string entry = ReadFile(Entry());
    for (const char* type : {"application/vnd.qentara.qzj;", "image/tiff;", "image/vnd.dwg;", "application/vnd.qentara.cal;",
                             "application/vnd.qentara.c4;", "application/vnd.qentara.plt;"})
        EXPECT_NE(entry.find(type), std::string::npos) << type << " not in\n" << entry;
    EXPECT_TRUE(fs::exists(m_data + "/mime/application/vnd.qentara.plt.xml")) << "update-mime-database did not run";
    // One common type and one that the program defines itself, so the default is checked for both
    // kinds.
    for (const char* type : {"image/tiff", "application/vnd.qentara.plt"}) {
        ASSERT_EQ(RunTool({"gio", "mime", type}, &out), 0) << out;
        EXPECT_NE(out.find(std::string("Default application for “") + type + "”: " + kDesktopId), std::string::npos)
            << out;
    }
    for (const char* ext : {"tif", "cal", "c4", "dwg", "plt"}) EXPECT_TRUE(CDFileTypes::IsRegistered(ext)) << ext;
    CMapStringToString mine;
    ASSERT_TRUE(CDFileTypes::LoadMap(mine, "MyExtensions"));
    // MyExtensions holds what the program claimed, one item for each of the five proposals.
    EXPECT_EQ(mine.GetCount(), 5);
}

// The former default of a type is remembered and comes back when the
// extension is deleted from the list; other lines of mimeapps.list stay.
TEST_F(Associations, DeletingAnExtensionGivesItBackToItsFormerProgram) {
    OtherProgramOwnsTiff("# the user's own\n[Added Associations]\nimage/png=other.desktop;\n\n"
                         "[Default Applications]\nimage/tiff=other.desktop;\ntext/plain=editor.desktop;\n");
    // At this point the store has no class for .tif, so the answer is the desktop's default,
    // marked with "xdg:" before the entry's name.
    EXPECT_EQ(CDFileTypes::MergedProgId("tif"), "xdg:other.desktop");
    RegisterProposals();
    CMapStringToString prev;
    ASSERT_TRUE(CDFileTypes::LoadMap(prev, "PrevApplications"));
    CString before;
    EXPECT_TRUE(prev.Lookup("tif", before));
    EXPECT_EQ(before, "xdg:other.desktop");
    // Of the five types just TIFF had a default before, so one item is remembered.
    EXPECT_EQ(prev.GetCount(), 1) << "types nobody owned remember nothing";
    EXPECT_EQ(XdgDefaultApplication("image/tiff"), kDesktopId);

    EXPECT_EQ(Run({[](CWnd* d) {
                  AfxUserSelect(d->GetDlgItem(CDFileTypes::IDC_LIST), 4);   // ".tif"
                  Click(d, CDFileTypes::IDC_DELETE);
                  Click(d, IDOK);
              }}),
              IDOK);
    // The remembered "xdg:other.desktop" goes back to the desktop without its mark.
    EXPECT_EQ(XdgDefaultApplication("image/tiff"), "other.desktop");
    EXPECT_EQ(ClassValue("Morvalen.7.tif"), "");
    // The keys below the class have to be gone as well, not just its own value.
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->EnumKeys("Software\\Classes\\Morvalen.7.tif").empty());
    EXPECT_EQ(ClassValue(".tif"), "");
    EXPECT_FALSE(CDFileTypes::IsRegistered("tif"));
    // Deleting one extension must leave the others registered.
    EXPECT_TRUE(CDFileTypes::IsRegistered("plt"));
    ASSERT_TRUE(CDFileTypes::LoadMap(prev, "PrevApplications"));
    // Once given back, the former program is forgotten, so a later registration starts afresh.
    EXPECT_TRUE(prev.IsEmpty());
    // The file has been edited twice by now, by registering and by giving back, and the lines of
    // others must have survived both.
    const std::string list = ReadFile(MimeApps());
    for (const char* kept : {"# the user's own\n", "[Added Associations]\nimage/png=other.desktop;\n",
                             "text/plain=editor.desktop;\n"})
        EXPECT_NE(list.find(kept), std::string::npos) << kept << " lost from\n" << list;
    EXPECT_EQ(ReadFile(Entry()).find("image/tiff"), std::string::npos) << "the entry still lists TIFF";
}

// Registering what is registered already writes nothing anywhere.
TEST_F(Associations, ReRegisteringUnchangedChangesNoByte) {
    RegisterProposals();
    // These cover the settings store, the desktop entry, the list of defaults and the source of
    // the program's own MIME types.
    const std::vector<std::string> files = {CSettingsStore::DefaultPath(), Entry(), MimeApps(),
                                            m_data + "/mime/packages/qentara-morvalen-types.xml"};
    std::vector<std::string> before;
    for (const std::string& f : files) before.push_back(ReadFile(f));
    // Equal bytes could still have been written again; the time stamp shows that mimeapps.list was
    // not touched at all.
    const auto mimeStamp = fs::last_write_time(MimeApps());
    EXPECT_EQ(Run({[](CWnd* d) {
                  TypeExtension(d, "tif");
                  Click(d, CDFileTypes::IDC_ADD);   // the same description again
                  Click(d, IDOK);
              }}),
              IDOK);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFile(files[i]), before[i]) << files[i];
    EXPECT_EQ(fs::last_write_time(MimeApps()), mimeStamp);
}

// A later start asks string 514 once when another program took a type
// over: No gives the extension up, Yes takes it back.
TEST_F(Associations, ALaterStartWithOneTypeTakenOverAsksOnce) {
    RegisterProposals();
    // Nothing taken over: nothing asked, nothing shown.
    EXPECT_EQ(Run({}, TRUE), IDCANCEL);
    // With check only and no type lost, the run ends without a question, and it needs no scripted
    // step because no dialog waits for one.
    EXPECT_TRUE(boxes.empty());

    // No comes first and gives the extension up, so the Yes round has to claim it again before it
    // can be asked about.
    for (int answer : {IDNO, IDYES}) {
        // Plays the other program: the desktop's default moves while MyExtensions still claims
        // tif, and that disagreement is what the check looks for.
        XdgSetDefaultApplication("image/tiff", "other.desktop");
        boxes.clear();
        // Replaces the fixture's message box hook so that this round's answer is returned; the
        // texts still go to boxes.
        AfxSetMessageBoxHook([this, answer](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return answer;
        });
        if (answer == IDYES) {
            // (the No before gave tif up: it is claimed again for this round)
            CMapStringToString mine;
            CDFileTypes::LoadMap(mine, "MyExtensions");
            mine.SetAt("tif", "TIFF Image");
            CDFileTypes::SaveMap(mine, "MyExtensions");
        }
        EXPECT_EQ(Run({}, TRUE), IDCANCEL);
        // Asserted before boxes[0] is read, and it also proves that one question was asked and not
        // several.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0],
                  "Another program has taken over some of the file associations registered to Morvalen.\n"
                  "Should they be associated with Morvalen again ?");
        CMapStringToString mine;
        ASSERT_TRUE(CDFileTypes::LoadMap(mine, "MyExtensions"));
        CString desc;
        // After No the claim is gone from the map; after Yes it stays.
        EXPECT_EQ(mine.Lookup("tif", desc), answer == IDYES) << answer;
        EXPECT_EQ(CDFileTypes::IsRegistered("tif"), answer == IDYES) << answer;
        boxes.clear();
        // Either answer settles the disagreement: No drops the claim and Yes restores the default,
        // so a second check finds nothing to ask.
        EXPECT_EQ(Run({}, TRUE), IDCANCEL);
        EXPECT_TRUE(boxes.empty()) << "asked again";
    }
}

// The stored map values: the archive form round trip, and bytes that are
// no whole map read as nothing.
TEST(AssociationMaps, TheArchiveFormRoundTripsAndBrokenBytesReadAsNothing) {
    CMapStringToString map;
    map.SetAt("tif", "TIFF Image");
    map.SetAt("plt", "xdg:other.desktop");
    // The map has no fixed order, so the test looks at the count and the values read back, not at
    // the position of an item in the bytes.
    const std::vector<BYTE> bytes = CDFileTypes::MapToBytes(map);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 2) << "the count comes first";
    CMapStringToString back;
    ASSERT_TRUE(CDFileTypes::MapFromBytes(bytes.data(), bytes.size(), back));
    CString v;
    EXPECT_TRUE(back.Lookup("plt", v));
    EXPECT_EQ(v, "xdg:other.desktop");
    EXPECT_EQ(back.GetCount(), 2);
    // The cuts fall after the first byte, in the middle and one byte before the end. The map holds
    // two items from the good read before, so being empty afterwards shows that a failed read
    // clears it and leaves no partial result.
    for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_FALSE(CDFileTypes::MapFromBytes(bytes.data(), cut, back)) << cut;
        EXPECT_TRUE(back.IsEmpty()) << cut;
    }
    // The count comes first, so these six bytes announce far more items than could follow; the
    // read must fail and not trust the number.
    const BYTE huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_FALSE(CDFileTypes::MapFromBytes(huge, sizeof huge, back));
}

// mimeapps.list edits keep every line they do not change.
TEST(MimeAppsList, EditsKeepEveryOtherLine) {
    // Each case is a whole file before and after one edit, compared byte for byte. A new key goes
    // in after the last line of its group and before the blank line that parts it from the next
    // group; a new group gets a blank line ahead of it; and a file without a final line end does
    // not gain one.
    struct Case {
        const char* what;
        std::string text;
        bool set;   // else remove
        std::string want;
    } cases[] = {
        {"added to an empty file", "", true, "[Default Applications]\nimage/tiff=m.desktop;\n"},
        {"replaces the line in place", "# c\n[Default Applications]\nimage/tiff=o.desktop;\na/b=x;\n", true,
         "# c\n[Default Applications]\nimage/tiff=m.desktop;\na/b=x;\n"},
        {"a new group after the others", "[Added Associations]\na/b=x;\n", true,
         "[Added Associations]\na/b=x;\n\n[Default Applications]\nimage/tiff=m.desktop;\n"},
        {"at the end of its group, not in the next", "[Default Applications]\na/b=x;\n\n[Other]\nq=1\n", true,
         "[Default Applications]\na/b=x;\nimage/tiff=m.desktop;\n\n[Other]\nq=1\n"},
        {"the same key elsewhere stays", "[Other]\nimage/tiff=k;\n[Default Applications]\nimage/tiff=o;\n", false,
         "[Other]\nimage/tiff=k;\n[Default Applications]\n"},
        {"no final line end is kept so", "[Default Applications]\nimage/tiff=o;", true,
         "[Default Applications]\nimage/tiff=m.desktop;"},
    };
    for (const Case& c : cases) {
        CMimeAppsList list(c.text);
        // The value is given with its closing semicolon, since Set writes it as it is.
        if (c.set) list.Set(kDefaultApplications, "image/tiff", "m.desktop;");
        else list.Remove(kDefaultApplications, "image/tiff");
        EXPECT_EQ(list.Text(), c.want) << c.what;
    }
    CString v;
    // Blanks before the key and around the equals sign are not part of the key or the value, while
    // the semicolons in the value are kept.
    EXPECT_TRUE(CMimeAppsList("[Default Applications]\n image/tiff = a;b;\n").Get(kDefaultApplications, "image/tiff", v));
    EXPECT_EQ(v, "a;b;");
    // The key is there but in another group, so it does not count as found.
    EXPECT_FALSE(CMimeAppsList("[Other]\nimage/tiff=a\n").Get(kDefaultApplications, "image/tiff", v));
}

}  // namespace
