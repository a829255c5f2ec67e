// The program settings: defaults on an empty store, the stored forms and
// their rules, the values kept by hand, and the save handshake between
// instances (also between two real processes).
#include "app/programdefault.h"

#include "app/markupdefault.h"
#include "tests/app/settings_fixture.h"

#include <unistd.h>
#include <sys/wait.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace {

// Names the one store section that the settings tests share: hand edits, reads by StoredInt and
// StoredString and the saves of CDefault all meet here. A test usually prepares the section, lets
// a CDefault start and read it, changes members, and then looks at what its end left behind. The
// end of the object's scope is therefore the moment of saving, and checks placed after that brace
// see the stored result.
const std::string kKey = "Software\\Qentara\\Morvalen 7\\ProgramDefault";

// Gives the folder of the running test binary with its trailing slash, so that names can be
// appended directly: /opt/t/run becomes /opt/t/.
std::string ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the string is built from the returned count; a failed
    // call (-1) gives an empty string.
    std::string path(buf, n > 0 ? size_t(n) : 0);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the result is empty rather
    // than an exception.
    return path.substr(0, path.rfind('/') + 1);
}

// The tests compare this text as a whole, so quotes, spaces and attribute order all count; the
// adjacent literals join into one string.
const char kLinetypes[] =
    "<Linetypes><Linetype name='Dashed' s0='60' s1='50'/><Linetype name='Dot dashed' s0='60' s1='28' s2='3' "
    "s3='28'/><Linetype name='Double dot dashed' s0='120' s1='28' s2='3' s3='28' s4='3' s5='28'/></Linetypes>";

// Every saved DWORD value with its default, in load order.
const std::vector<std::pair<const char*, int>> kIntDefaults = {
    {"AutoMark", 1}, {"ObjectInfo", 1}, {"FileBrowserSel", -1}, {"FileBrowserSingle", 0}, {"FileBrowserTime", 3},
    {"AssocInited", 0}, {"SnapAperture", 10}, {"VectorSnap", 0}, {"RasterSnap", 0}, {"Polyline", 0},
    {"EraseToolPixel", 5}, {"LineToolPixel", 2}, {"PenToolPixel", 2}, {"DefUnit", 0}, {"FontSize", 10},
    {"FontItalic", 0}, {"FontWeight", 400}, {"DWGUnits", 0}, {"Scanner", 0}, {"ScannerType", 0},
    {"OCRScanMin", 15}, {"OCRScanMax", 100}, {"OCRScanSingel", 0}, {"OCRScanAlg", 0}, {"OCRNetAlg", 5},
    {"OCRTollerans", 60}, {"ShowPreview", 1}, {"Hpglbw", 0}, {"ShowLVQ", 1}, {"AskForXref", 1}, {"AskForSHX", 0},
    {"DarkDWG", 0}, {"BwDWG", 0}, {"ShowOnlyPlotLayers", 0}, {"ThickLinesDWG", 0}, {"UseSHXLib", 1},
    {"UseLVQLib", 0}, {"CurLinewidth", 0}, {"PWbPaperHead", 0}, {"PWbFileName", 0}, {"PWbTime", 0},
    {"PWbScale", 0}, {"PWbText", 0}, {"PWiWhat", 0}, {"PWbFit", 1}, {"PWscale1", 1000}, {"PWscale2", 1000},
    {"PWm_bUsePenwidth", 0}, {"PWm_PenBW", 1}, {"PWm_XPos", 1}, {"PWm_YPos", 1}, {"PWm_Pages", 0},
    {"PWnoMargins", 0}, {"Print_Fast", 1}, {"WatermarkBehavior", 0}, {"PrintWaterMark", 0}, {"PWRsize", 0},
    {"PWRformat", -1}, {"PWRdpi", 0}, {"PWRcolor", 0}, {"PWRopen", 0}, {"PWRmulti", 0}, {"PdfAuto", 1},
    {"PdfXSize", 2970000}, {"PdfYSize", 2100000}, {"PdfDpi", 300}, {"PdfColor", 1}, {"PdfAll", 1},
    {"PdfMargin", 10}, {"PdfOrigin", 0}, {"Filled", 1}, {"AntiAliasing", 4}, {"Changed", 1},
};

// Every saved string value with its default.
std::vector<std::pair<const char*, std::string>> StringDefaults() {
    // The path defaults depend on where the binary lies, so they are built at run time instead of
    // standing in a constant table.
    const std::string folder = ProgramFolder();
    return {
        {"Linetypes", kLinetypes}, {"PaperPath", folder + "PaperViews/"}, {"SymbolPath", folder + "Symbols/Fire/"},
        {"FileBrowserPath", folder + "Examples/"}, {"FileBrowserFilter", "*.*"}, {"ProgVersion", "0.0.0.0"},
        {"Setting", "<Morvalen>"}, {"SHXLib", ""}, {"Unit", "mm"}, {"Font", "Arial"}, {"ScannerProgram", ""},
        {"OCRDefNet", folder + "DefNet.ndb"}, {"LvqLib", ""}, {"PWstrText", ""}, {"PWRname", ""},
        {"PWRdesc", ""}, {"DWGLayerDescFile", folder + "Default.lst"},
    };
}

// Start reads these from the store, but no save writes them; the empty-store test checks that they
// stay absent.
const char* const kKeptByHand[] = {"AutoCrop", "InitialTool", "DisableFunctions", "DevPanels"};

// A missing value fails the test without stopping it, and the start value of v is one that no test
// expects. The cast makes large DWORDs negative: 4294967295 comes back as -1, which is how the -1
// defaults are compared.
int StoredInt(const char* name) {
    DWORD v = 0xDEADBEEF;
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->GetInt(kKey, name, &v)) << name;
    return static_cast<int>(v);
}
std::string StoredString(const char* name) {
    std::string v = "(missing)";
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->GetString(kKey, name, &v)) << name;
    return v;
}

using ProgramSettings = PrivateSettingsTest;

TEST_F(ProgramSettings, StartAndExitOnAnEmptyStoreWriteEveryValueAtItsDefault) {
    {
        CDefault settings;
        EXPECT_EQ(CDefault::GetSectionKey(), kKey.c_str());
        // The constructor already writes Changed = 0, before any save; the other values appear
        // only when the object ends.
        EXPECT_EQ(StoredInt("Changed"), 0);
        EXPECT_EQ(Store()->EnumValues(kKey), std::vector<std::string>{"Changed"});   // nothing else yet
        EXPECT_EQ(settings.m_nSnapAperture, 10);
        EXPECT_EQ(settings.m_nPdfXSize, 2970000);
        EXPECT_EQ(settings.m_nInitialTool, 13);
        // Scales are stored in thousandths, so the default 1000 reads as 1.0.
        EXPECT_EQ(settings.m_dPWscale1, 1.0);
        EXPECT_EQ(settings.m_strOCRDefNet, (ProgramFolder() + "DefNet.ndb").c_str());
    }
    // Gathers every checked name, so that the comparison with the stored names further down also
    // finds values nobody expected.
    std::set<std::string> expected;
    for (const auto& [name, value] : kIntDefaults) {
        // Changed is in this table with 1, although it was 0 while the object lived: the saving
        // end sets it.
        EXPECT_EQ(StoredInt(name), value) << name;
        expected.insert(name);
    }
    for (const auto& [name, value] : StringDefaults()) {
        EXPECT_EQ(StoredString(name), value) << name;
        expected.insert(name);
    }
    std::vector<BYTE> marks;
    ASSERT_TRUE(Store()->GetBinary(kKey, "WaterMarks", &marks));
    CSettingsStore::Value raw;
    ASSERT_TRUE(Store()->GetValue(kKey, "WaterMarks", &raw));
    EXPECT_EQ(raw.type, DWORD(REG_BINARY));
    // The 114 bytes are 113 characters of text and one closing zero. This has to be an ASSERT,
    // because back() and end() - 1 below need a vector that is not empty.
    ASSERT_EQ(marks.size(), 114u);
    EXPECT_EQ(marks.back(), 0);
    EXPECT_EQ(std::string(marks.begin(), marks.end() - 1),
              "<WaterMarks><WaterMark text=\"Internal use only\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" "
              "ll=\"122,781\"/></WaterMarks>");
    expected.insert("WaterMarks");
    // Exactly these values: the four kept by hand are not written.
    std::set<std::string> stored;
    for (const std::string& n : Store()->EnumValues(kKey)) stored.insert(n);
    // Equality of the sets works in both directions: a value left out and an extra value each
    // fail.
    EXPECT_EQ(stored, expected);
    for (const char* name : kKeptByHand) EXPECT_EQ(stored.count(name), 0u) << name;

    // The markup defaults of start-up: read and written straight back.
    CMarkupDefault markup("");
    markup.Save();
    const std::string base = "Software\\Qentara\\Morvalen 7\\MarkupDefault";
    const std::pair<const char*, int> common[] = {{"Color", -1}, {"Filled", -2}, {"Fillcolor", 0xFF0000},
                                                  {"Linewidth", 0}, {"Linetype", 0}, {"Transp", 0},
                                                  {"Frame", 1}};
    // Seven values in all, and the loop finds seven different names, so together they rule out any
    // further value.
    EXPECT_EQ(Store()->EnumValues(base).size(), 7u);
    for (const auto& [name, value] : common) {
        DWORD v = 0;
        EXPECT_TRUE(Store()->GetInt(base, name, &v)) << name;
        // Negative defaults such as -2 are stored as unsigned DWORDs and need the cast back to int
        // to compare equal.
        EXPECT_EQ(static_cast<int>(v), value) << name;
    }
}

TEST_F(ProgramSettings, StoredFormsAndTheirRules) {
    // One row of the table, run in three phases: before prepares the store, during sees the live
    // object after it has read the store, after runs once the object is gone. The lambdas capture
    // nothing, so Store() has to be callable without the fixture object.
    struct Case {
        const char* what;
        std::function<void()> before;                // hand edits of the store
        std::function<void(CDefault&)> during;       // checks and changes of the run
        std::function<void()> after;                 // what the exit left
    };
    const std::vector<Case> cases = {
        {"PWscale1 2500 reads 2.5 and is written back as 2500",
         [] { Store()->SetInt(kKey, "PWscale1", 2500); },
         [](CDefault& d) { EXPECT_EQ(d.m_dPWscale1, 2.5); },
         [] { EXPECT_EQ(StoredInt("PWscale1"), 2500); }},
        {"a scale of 2.0004 is written as 2000", [] {}, [](CDefault& d) { d.m_dPWscale2 = 2.0004; },
         [] { EXPECT_EQ(StoredInt("PWscale2"), 2000); }},
        {"the stored number is unsigned: 4294967295 reads 4294967.295 and stays",
         [] { Store()->SetInt(kKey, "PWscale1", 4294967295u); },
         [](CDefault& d) { EXPECT_DOUBLE_EQ(d.m_dPWscale1, 4294967.295); },
         [] { EXPECT_EQ(StoredInt("PWscale1"), -1); }},
        {"1001 and 1003 read and written back stay, they do not drift to 1000 and 1002",
         [] {
             // 1001 reads as 1.001, and 1.001 * 1000 is slightly below 1001 in a double, so plain
             // truncation would lose one at each start and exit.
             Store()->SetInt(kKey, "PWscale1", 1001);
             Store()->SetInt(kKey, "PWscale2", 1003);
         },
         [](CDefault&) {},
         [] {
             EXPECT_EQ(StoredInt("PWscale1"), 1001);
             EXPECT_EQ(StoredInt("PWscale2"), 1003);
         }},
        {"Unit cm is written as inch", [] { Store()->SetString(kKey, "Unit", "cm"); },
         [](CDefault& d) { EXPECT_EQ(d.m_strUnit, "cm"); }, [] { EXPECT_EQ(StoredString("Unit"), "inch"); }},
        {"Unit mm stays", [] { Store()->SetString(kKey, "Unit", "mm"); }, [](CDefault&) {},
         [] { EXPECT_EQ(StoredString("Unit"), "mm"); }},
        {"AntiAliasing is not read: 4 at every start",
         [] { Store()->SetInt(kKey, "AntiAliasing", 2); },
         [](CDefault& d) { EXPECT_EQ(d.m_nAntiAliasing, 4); }, [] { EXPECT_EQ(StoredInt("AntiAliasing"), 4); }},
        {"a value of another type takes its default",
         [] { Store()->SetString(kKey, "SnapAperture", "25"); },
         [](CDefault& d) { EXPECT_EQ(d.m_nSnapAperture, 10); }, [] { EXPECT_EQ(StoredInt("SnapAperture"), 10); }},
        {"a Linetypes text is taken unchanged, even when not well-formed",
         [] { Store()->SetString(kKey, "Linetypes", "<Linetypes><broken"); },
         [](CDefault& d) { EXPECT_EQ(d.m_strLinetypes, "<Linetypes><broken"); },
         [] { EXPECT_EQ(StoredString("Linetypes"), "<Linetypes><broken"); }},
        {"an empty Linetypes becomes the default", [] { Store()->SetString(kKey, "Linetypes", ""); },
         [](CDefault& d) { EXPECT_EQ(d.m_strLinetypes, kLinetypes); },
         [] { EXPECT_EQ(StoredString("Linetypes"), kLinetypes); }},
        {"an empty WaterMarks becomes the default", [] { Store()->SetBinary(kKey, "WaterMarks", nullptr, 0); },
         [](CDefault& d) { EXPECT_EQ(d.m_aWaterMarks.size(), 114u); },
         [] {
             std::vector<BYTE> v;
             EXPECT_TRUE(Store()->GetBinary(kKey, "WaterMarks", &v));
             EXPECT_EQ(v, CDefault::GetDefaultWaterMarks());
         }},
        {"a stored WaterMarks is kept byte for byte",
         [] { Store()->SetBinary(kKey, "WaterMarks", "<W/>\0\1", 6); },
         [](CDefault& d) { EXPECT_EQ(d.m_aWaterMarks.size(), 6u); },
         [] {
             std::vector<BYTE> v;
             EXPECT_TRUE(Store()->GetBinary(kKey, "WaterMarks", &v));
             EXPECT_EQ(v, (std::vector<BYTE>{'<', 'W', '/', '>', 0, 1}));
         }},
        {"an empty stored path stays empty", [] { Store()->SetString(kKey, "PaperPath", ""); },
         [](CDefault& d) { EXPECT_EQ(d.m_strPaperPath, ""); }, [] { EXPECT_EQ(StoredString("PaperPath"), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty section, otherwise the values saved by the previous case
        // would take the place of the defaults.
        Store()->DeleteKey(kKey);
        c.before();
        {
            // The inner scope ends the object, and with it saves, before after() looks at the
            // store.
            CDefault settings;
            c.during(settings);
        }
        c.after();
    }
}

TEST_F(ProgramSettings, ValuesEditedByHandWorkAndAreNeverOverwritten) {
    const std::pair<const char*, int> hand[] = {
        {"AutoCrop", 1}, {"InitialTool", 7}, {"DisableFunctions", 0x1C}, {"DevPanels", 3}};
    for (const auto& [name, value] : hand) Store()->SetInt(kKey, name, static_cast<DWORD>(value));
    {
        CDefault settings;
        EXPECT_EQ(settings.m_nAutoCrop, 1);
        EXPECT_EQ(settings.m_nInitialTool, 7);
        EXPECT_EQ(settings.m_nDisableFunctions, 0x1C);
        EXPECT_EQ(settings.m_nDevPanels, 3);
        // Every member gets a value different from the stored one (7 becomes 2, for example), so a
        // save that wrote any of them would show.
        settings.m_nAutoCrop = 0;
        settings.m_nInitialTool = 2;
        settings.m_nDisableFunctions = 0;
        settings.m_nDevPanels = 0;
        EXPECT_TRUE(settings.Save());
        // Checked twice: here after the explicit save, and again below after the save at the
        // object's end.
        for (const auto& [name, value] : hand) EXPECT_EQ(StoredInt(name), value) << name;
    }
    for (const auto& [name, value] : hand) EXPECT_EQ(StoredInt(name), value) << name;
}

TEST_F(ProgramSettings, AnExplicitSaveWritesTheValuesButNotTheHandshake) {
    CDefault settings;
    settings.m_nSnapAperture = 17;
    settings.m_strFont = "DejaVu Sans";
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(StoredInt("SnapAperture"), 17);
    EXPECT_EQ(StoredString("Font"), "DejaVu Sans");
    // Changed stays 0 because the object is still running; a 1 here would tell its own end that
    // another instance had already saved.
    EXPECT_EQ(StoredInt("Changed"), 0);
}

TEST_F(ProgramSettings, OfTwoInstancesInOneProcessTheFirstToEndSaves) {
    // Held by pointers so that the test picks the order of ending; plain locals would end in
    // reverse order of declaration.
    auto first = std::make_unique<CDefault>();
    auto second = std::make_unique<CDefault>();
    first->m_nSnapAperture = 11;
    second->m_nSnapAperture = 22;
    // Changed is 0 from the two starts, so this end saves 11 and sets Changed to 1. The second end
    // then finds 1 and writes nothing, and its 22 is dropped.
    first.reset();
    EXPECT_EQ(StoredInt("SnapAperture"), 11);
    EXPECT_EQ(StoredInt("Changed"), 1);
    const std::string written = FileText();
    second.reset();
    // Comparing the whole file text catches a write to any value, not just to SnapAperture.
    EXPECT_EQ(FileText(), written);
    // The next start writes Changed = 0 again, and its end saves.
    {
        CDefault third;
        EXPECT_EQ(third.m_nSnapAperture, 11);
        EXPECT_EQ(StoredInt("Changed"), 0);
        third.m_nSnapAperture = 33;
    }
    EXPECT_EQ(StoredInt("SnapAperture"), 33);
}

// A running instance of the program's settings in a process of its own
// (settings_instance): it starts, answers "started", sets SnapAperture to its
// argument when told to end, ends and answers "ended".
class Instance {
public:
    // Connects two pipes to the child: in carries commands to its standard input, out brings its
    // answers back. If a pipe cannot be made, the members keep their defaults and ReadLine returns
    // an empty string, which fails the caller's check for "started".
    explicit Instance(int snapAperture) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Once copied to 0 and 1, the original ends are closed; with in[1] left open the child
            // would hold a writer to its own input and could not see it end.
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::string arg = std::to_string(snapAperture);
            // The list of arguments is variadic, so its end must be passed as a real pointer,
            // hence the cast of nullptr.
            execl(MORVALEN_SETTINGS_INSTANCE, MORVALEN_SETTINGS_INSTANCE, arg.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stream buffers
            // copied from the test process, which would otherwise run or be printed twice.
            _exit(127);
        }
        // The parent drops the child's ends; while it held out[1] itself, reading would block
        // instead of reporting the end of the output.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = fdopen(out[0], "r");
    }
    ~Instance() {
        // Closing the command pipe comes before waitpid, so that a child still waiting for a
        // command is not waited for with its input held open here.
        if (to_ >= 0) close(to_);
        if (from_) fclose(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Blocks until the child has answered, which is what keeps the processes in step. fgets keeps
    // the newline, so callers compare with "started\n"; end of output gives an empty string.
    std::string ReadLine() {
        char line[64] = {};
        if (!from_ || !fgets(line, sizeof line, from_)) return "";
        return line;
    }
    // Tells it to end; its exit code (-1 when it did not exit normally).
    int End() {
        if (write(to_, "end\n", 4) != 4) return -1;
        std::string answer = ReadLine();
        int status = 0;
        // When waitpid returns the child is gone, so the caller can read the store knowing that
        // this instance writes no more.
        waitpid(pid_, &status, 0);
        // Keeps the destructor from waiting a second time for a process already collected.
        pid_ = -1;
        // The condition covers both parts: a child that exits with 0 but did not answer "ended"
        // still gives -1.
        return answer == "ended\n" && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

TEST_F(ProgramSettings, OfTwoProcessesTheOneEndingSecondLeavesTheStoreAsTheFirstWroteIt) {
    Instance first(11);
    ASSERT_EQ(first.ReadLine(), "started\n");
    Instance second(22);
    // Both instances must have started before either ends; a second start after the first end
    // would set Changed back to 0 and let the second one save as well.
    ASSERT_EQ(second.ReadLine(), "started\n");
    ASSERT_EQ(first.End(), 0);
    EXPECT_EQ(StoredInt("SnapAperture"), 11);
    EXPECT_EQ(StoredInt("Changed"), 1);
    const std::string written = FileText();
    ASSERT_EQ(second.End(), 0);
    EXPECT_EQ(FileText(), written);
}

TEST(ProgramSettingsScale, StoredThousandthsAndBack) {
    // Pairs a scale with the number it must be stored as. Fractions of a thousandth are cut off
    // (2.0004 gives 2000), negative numbers and NAN give 0, and anything too large stops at
    // 4294967295, the top of a DWORD.
    struct Case {
        double scale;
        DWORD stored;
    };
    const Case cases[] = {
        {2.5, 2500},         {2.0004, 2000},        {1.0, 1000},  {0.0, 0},
        {1e-7, 0},           {-3.0, 0},             {NAN, 0},     {4294967.295, 4294967295u},
        {1e12, 4294967295u}, {INFINITY, 4294967295u}, {-INFINITY, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CDefault::ScaleToStored(c.scale), c.stored) << c.scale;
    // Every stored number comes back as it was (truncating the product alone
    // would turn 1001 into 1000).
    for (DWORD n : {1001u, 1003u, 123457u, 999999u, 4294967295u, 4294967001u})
        EXPECT_EQ(CDefault::ScaleToStored(CDefault::ScaleFromStored(n)), n) << n;
}

TEST_F(ProgramSettings, TextsComeFromTheStringTableWhenItHoldsThem) {
    CResourceTable& strings = AfxGetResources();
    // 15 and 16 supply the first two line type names and 17816 the text for inch. The third name
    // gets no entry, so it must fall back to its built-in text.
    strings.AddString(15, "Strich");
    strings.AddString(16, "Bob's <dot> & dash");
    strings.AddString(17816, "Zoll");
    const CString linetypes = CDefault::GetDefaultLinetypes();
    // The unit cm is written back as the inch text, which shows the table being used during the
    // save too.
    Store()->SetString(kKey, "Unit", "cm");
    {
        CDefault settings;
    }
    CString unit = StoredString("Unit").c_str();
    // The table outlives this test, so it is emptied before the checks, and only after both texts
    // have been fetched.
    strings.Clear();
    EXPECT_EQ(unit, "Zoll");
    // Find gives the position of the match, so 0 demands that the text begins this way; the checks
    // with GE 0 below accept any place, since a miss is -1.
    EXPECT_EQ(linetypes.Find("<Linetypes><Linetype name='Strich' s0='60' s1='50'/><Linetype "), 0);
    // A name cannot end its quotes or start an element.
    EXPECT_GE(linetypes.Find("name='Bob&apos;s &lt;dot> &amp; dash' s0='60'"), 0);
    EXPECT_GE(linetypes.Find("name='Double dot dashed'"), 0);
}

}  // namespace
