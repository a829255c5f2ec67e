// The vectorisation parameter sets in the profile: the list, the set sections,
// the factory sets, the older edition's sets and the refused set names.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "afxwin.h"
#include "platform/winapi/settingsstore.h"
#include "vectorize/tracesettings.h"

namespace {

namespace fs = std::filesystem;

// Drives CVSettings against a profile store redirected into a scratch folder. Values written by
// hand, through the application object or straight through the store, give each test its starting
// state; the CVSettings calls then change or read it, and the checks compare both the object's
// fields and the raw entries. The profile has one list section with S1, S2 and so on naming the
// sets, and one section per set holding a row of numbers plus numbered LN/LS pairs for its rules.
// The fixture's application must exist for this to work, as the last test shows by removing it.
const char* const kFactoryNames[9] = {"<Morvalen>", "Exploded view", "Pump",      "Outline",  "Contour",
                                      "Cadastral",  "Architecture",  "Mechanical", "Logotype"};
// Ends in a backslash because PutOlder appends the section name directly.
const std::string kOlderKey = "Software\\Qentara\\Morvalen 2000\\";

// A private settings store and the application object with the program's
// registry key and name.
class VSettingsProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mv-vsettings-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        const char* old = getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        // Copied before setenv runs, since the pointer from getenv need not survive a change of
        // the environment.
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        app_ = std::make_unique<CWinApp>("Morvalen 7");
        app_->SetRegistryKey("Qentara");
    }
    void TearDown() override {
        // The application goes first, while the variable still points at the scratch folder and
        // the folder still exists.
        app_.reset();
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder_);
    }

    CString Get(LPCTSTR section, LPCTSTR entry) { return app_->GetProfileString(section, entry); }
    void Put(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(app_->WriteProfileString(section, entry, value));
    }
    // A set section written by hand.
    void PutSet(LPCTSTR setName, LPCTSTR traceSettings, std::vector<std::pair<LPCTSTR, LPCTSTR>> rules = {}) {
        // Writes the section only; a test that needs the set listed calls PutList as well. Values
        // already in the section are not cleared.
        Put(setName, "TraceSettings", traceSettings);
        for (size_t k = 0; k < rules.size(); ++k) {
            Put(setName, ("LN" + std::to_string(k + 1)).c_str(), rules[k].first);
            // A null second member leaves a rule name without its values, a case Load has to cope
            // with.
            if (rules[k].second) Put(setName, ("LS" + std::to_string(k + 1)).c_str(), rules[k].second);
        }
    }
    void PutList(const std::vector<LPCTSTR>& names) {
        // Entries are numbered from 1, so names[0] becomes S1. Entries beyond the given names are
        // left as they were.
        for (size_t i = 0; i < names.size(); ++i) Put("SettingsList", ("S" + std::to_string(i + 1)).c_str(), names[i]);
    }
    // The listed names, S1 up to the first empty entry.
    std::vector<std::string> List() {
        std::vector<std::string> out;
        for (int i = 1;; ++i) {
            CString v = Get("SettingsList", ("S" + std::to_string(i)).c_str());
            // A missing entry reads as empty too, so names behind a gap are not reported: with S1
            // "A", no S2 and S3 "C" the result is just "A". Tests that care about what follows a
            // gap read that entry directly.
            if (v.IsEmpty()) return out;
            out.push_back(v.GetString());
        }
    }
    // Every value name of a section of the current profile.
    std::vector<std::string> ValueNames(LPCTSTR section) {
        // The store wants the full key path, while Get and Put take the bare section name.
        return CSettingsStore::ForCurrentUser()->EnumValues(app_->GetRegistryKeyPath(section).str());
    }
    // A value of the older edition's profile, written through the store.
    void PutOlder(const std::string& section, const std::string& entry, const std::string& value) {
        ASSERT_EQ(CSettingsStore::ForCurrentUser()->SetString(kOlderKey + section, entry, value), ERROR_SUCCESS);
    }
    std::string StoreFile() {
        // Raw bytes, so that comparing two snapshots shows any change to the store, whichever key
        // it touches.
        std::ifstream in(CSettingsStore::DefaultPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void ExpectProfileNameRestored() {
        // Section paths contain the profile name. If the lookup in the older edition left another
        // name behind, later reads and writes would go to the wrong key, so the string, the
        // pointer and a finished path are all checked.
        EXPECT_EQ(app_->m_strProfileName, "Morvalen 7");
        EXPECT_STREQ(app_->m_pszProfileName, "Morvalen 7");
        EXPECT_EQ(app_->GetRegistryKeyPath("SettingsList"), "Software\\Qentara\\Morvalen 7\\SettingsList");
    }

    std::string folder_, old_;
    // Tells an unset variable from one set to an empty string, which old_ alone could not.
    bool hadOld_ = false;
    std::unique_ptr<CWinApp> app_;
};

std::vector<std::string> FactoryList() { return std::vector<std::string>(kFactoryNames, kFactoryNames + 9); }

TEST_F(VSettingsProfileTest, InitDefaultsOnAnEmptyStoreWritesTheNineFactorySetsInOrder) {
    CVSettings set;
    // Values unlike the expected results: dpi must survive InitDefaults as 300, while minradie
    // must come back as 0 and not 7.
    set.dpi = 300;
    set.minradie = 7;
    set.InitDefaults();

    EXPECT_EQ(List(), FactoryList());
    EXPECT_EQ(Get("SettingsList", "S10"), "");
    // Fifteen numbers in a fixed order: the first, 35, is details, the fourteenth, 100, is
    // maxradie, and the last is minradie, written as 0.
    EXPECT_EQ(Get("<Morvalen>", "TraceSettings"), "35 2 20 12 3 0 0 0 26 26 20 25 1 100 0");
    EXPECT_EQ(Get("Cadastral", "TraceSettings"), "10 2 20 8 3 0 0 0 26 10 10 25 1 10 0");
    EXPECT_EQ(Get("Contour", "TraceSettings"), "25 2 20 12 3 2 1 0 26 10 20 25 1 100 0");
    // A set without rules has no LN or LS values at all, not empty ones.
    EXPECT_EQ(ValueNames("Outline"), std::vector<std::string>{"TraceSettings"});
    EXPECT_EQ(ValueNames("Logotype"), std::vector<std::string>{"TraceSettings"});
    // The file holds them as well (read by a store of its own).
    CSettingsStore fresh(CSettingsStore::DefaultPath());
    std::string text;
    EXPECT_TRUE(fresh.GetString("Software\\Qentara\\Morvalen 7\\SettingsList", "S9", &text));
    EXPECT_EQ(text, "Logotype");
    // Rules are written in name order: "1 meter", "5 meter", "Over", "Under".
    EXPECT_TRUE(fresh.GetString("Software\\Qentara\\Morvalen 7\\Contour", "LS2", &text));
    EXPECT_EQ(text, "80 50 255");

    // The object holds "<Morvalen>"; dpi is not part of the profile form.
    EXPECT_EQ(set.name, "<Morvalen>");
    EXPECT_EQ(set.details, 35);
    EXPECT_EQ(set.minlink, 26);
    EXPECT_EQ(set.maxradie, 100);
    EXPECT_EQ(set.minradie, 0);
    EXPECT_EQ(set.dpi, 300);
    // Ordered by the first number of each rule, here 0, 45, 80 and 200, whereas the profile
    // numbers the rules by name.
    const auto rules = set.GetLayersByUpto();
    ASSERT_EQ(rules.size(), 4u);
    const std::pair<const char*, CVLayer> want[4] = {
        {"Layer 1", {0, 0, 0}}, {"Layer 2", {45, 35, 255}}, {"Layer 3", {80, 70, 65280}}, {"Layer 4", {200, 100, 16711680}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rules[size_t(i)].first, want[i].first);
        EXPECT_TRUE(rules[size_t(i)].second == want[i].second) << want[i].first;
    }

    CVSettings contour;
    ASSERT_TRUE(contour.Load("Contour"));
    ASSERT_EQ(contour.layers.size(), 4u);
    EXPECT_EQ(contour.laysep, 1);
    // FindLayer gives null for an unknown name, hence the fatal check before the result is
    // dereferenced.
    ASSERT_NE(contour.FindLayer("1 meter"), nullptr);
    EXPECT_TRUE(*contour.FindLayer("1 meter") == CVLayer(45, 20, 16711680));
    EXPECT_TRUE(*contour.FindLayer("Over") == CVLayer(200, 0, 0));

    // Looking for the older edition neither creates its key nor keeps its name.
    EXPECT_FALSE(CSettingsStore::ForCurrentUser()->KeyExists("Software\\Qentara\\Morvalen 2000"));
    ExpectProfileNameRestored();
}

TEST_F(VSettingsProfileTest, OlderEditionSetsAreCopiedInsteadOfTheFactorySets) {
    PutOlder("SettingsList", "S1", "Plan");
    // The default set stands in the middle on purpose: if the object simply kept the last set
    // copied, it would end up holding "Survey".
    PutOlder("SettingsList", "S2", "<Morvalen>");
    PutOlder("SettingsList", "S3", "Survey");
    PutOlder("Plan", "TraceSettings", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
    PutOlder("Plan", "LN1", "Thin");
    PutOlder("Plan", "LS1", "10 20 -1");
    PutOlder("<Morvalen>", "TraceSettings", "40 3 20 10 3 1 0 0 26 26 20 25 1 90 0");
    PutOlder("Survey", "TraceSettings", "9 9 9");
    const std::string olderBefore = StoreFile();

    CVSettings set;
    set.InitDefaults();

    EXPECT_EQ(List(), (std::vector<std::string>{"Plan", "<Morvalen>", "Survey"}));
    // One of the factory names; its absence shows that the copied sets replace the factory sets
    // and are not added to them.
    EXPECT_EQ(Get("Pump", "TraceSettings"), "");
    // minradie is never taken from the profile.
    EXPECT_EQ(Get("Plan", "TraceSettings"), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 0");
    EXPECT_EQ(Get("Plan", "LN1"), "Thin");
    EXPECT_EQ(Get("Plan", "LS1"), "10 20 -1");
    EXPECT_EQ(set.name, "<Morvalen>");
    EXPECT_EQ(set.details, 40);
    EXPECT_EQ(set.maxradie, 90);
    ExpectProfileNameRestored();

    // The older edition's sets are read once: the next call finds the copies.
    set.InitDefaults();
    // This time the nine factory sets are saved. "Plan" and "Survey" stay and the default set is
    // replaced under its own name, so 2 + 9 = 11.
    EXPECT_EQ(List().size(), 11u);
}

TEST_F(VSettingsProfileTest, OlderEditionWithoutTheDefaultSetAndWithABrokenEntryStaysUnchanged) {
    PutOlder("SettingsList", "S1", "Plan");
    PutOlder("SettingsList", "S2", "Gone");  // no section: ends the copy
    PutOlder("SettingsList", "S3", "Survey");
    PutOlder("Plan", "TraceSettings", "5 6");
    PutOlder("Survey", "TraceSettings", "7 8");

    CVSettings set;
    set.InitDefaults();

    // "Survey" has a valid section but stands behind the broken entry, so it is not reached. One
    // copied set is enough to keep the factory sets out.
    EXPECT_EQ(List(), std::vector<std::string>{"Plan"});
    // Without "<Morvalen>" in the older edition the object keeps the last set copied.
    EXPECT_EQ(set.name, "Plan");
    EXPECT_EQ(set.details, 5);
    // The older edition's list is read, never rewritten.
    std::string s2;
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->GetString(kOlderKey + "SettingsList", "S2", &s2));
    EXPECT_EQ(s2, "Gone");
    ExpectProfileNameRestored();
}

TEST_F(VSettingsProfileTest, RestoringFactorySetsKeepsUserSetsAndListsEveryNameOnce) {
    PutList({"A", "Pump"});
    PutSet("A", "1 1 1 1 1 1 1 1 1 1 1 1 1 1 0", {{"Mine", "1 2 3"}});
    // Five rules, more than the factory set has, so that a save which merely overwrote the first
    // few would leave LN5 and LS5 behind.
    PutSet("Pump", "99 99 99 99 99 99 99 99 99 99 99 99 99 99 0", {{"x", "1 1 1"}, {"y", "2 2 2"}, {"z", "3 3 3"},
                                                                       {"w", "4 4 4"}, {"v", "5 5 5"}});

    CVSettings set;
    set.InitDefaults();

    // "Pump" moves behind the sets saved before it.
    std::vector<std::string> want = {"A", "<Morvalen>", "Exploded view", "Pump", "Outline", "Contour",
                                     "Cadastral", "Architecture", "Mechanical", "Logotype"};
    EXPECT_EQ(List(), want);
    EXPECT_EQ(Get("Pump", "TraceSettings"), "30 2 20 12 3 0 0 0 26 10 20 25 1 100 0");
    EXPECT_EQ(Get("Pump", "LN5"), "");
    EXPECT_EQ(Get("Pump", "LS5"), "");
    EXPECT_EQ(Get("A", "TraceSettings"), "1 1 1 1 1 1 1 1 1 1 1 1 1 1 0");
    EXPECT_EQ(Get("A", "LN1"), "Mine");
    EXPECT_EQ(set.name, "<Morvalen>");
}

TEST_F(VSettingsProfileTest, SavingAnExistingNameReplacesItsSectionAndListsItOnce) {
    CVSettings set;
    set.name = "Mine";
    set.details = 11;
    set.SetLayer("a", 1, 2, 3);
    set.SetLayer("b", 4, 5, 6);
    set.SetLayer("c", 7, 8, 9);
    ASSERT_TRUE(set.Save());
    CVSettings other;
    other.name = "Other";
    ASSERT_TRUE(other.Save());

    set.details = 12;
    set.layers.erase("b");
    set.layers.erase("c");
    ASSERT_TRUE(set.Save());

    // Saving again moves a set to the end: "Mine" was S1 and is now S2.
    EXPECT_EQ(List(), (std::vector<std::string>{"Other", "Mine"}));
    // The first save wrote three rules; the second has one, so the pairs numbered 2 and 3 must be
    // gone.
    EXPECT_EQ(ValueNames("Mine"), (std::vector<std::string>{"LN1", "LS1", "TraceSettings"}));
    CVSettings back;
    ASSERT_TRUE(back.Load("Mine"));
    EXPECT_EQ(back.details, 12);
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_TRUE(*back.FindLayer("a") == CVLayer(1, 2, 3));

    // Sections compare without regard to case, so does the list.
    CVSettings lower;
    lower.name = "mine";
    ASSERT_TRUE(lower.Save());
    EXPECT_EQ(List(), (std::vector<std::string>{"Other", "mine"}));
}

TEST_F(VSettingsProfileTest, ASetNamedLikeAListEntryKeepsTheList) {
    CVSettings a;
    a.name = "First";
    ASSERT_TRUE(a.Save());
    CVSettings s1;
    // Also the value name of the list's first entry. If the save removed it the way it removes
    // "Plan" below, "First" would be lost from the list.
    s1.name = "S1";
    ASSERT_TRUE(s1.Save());
    EXPECT_EQ(List(), (std::vector<std::string>{"First", "S1"}));
    // A list value named like the set goes.
    Put("SettingsList", "Plan", "1");
    CVSettings plan;
    plan.name = "Plan";
    ASSERT_TRUE(plan.Save());
    EXPECT_EQ(Get("SettingsList", "Plan"), "");
    EXPECT_EQ(List(), (std::vector<std::string>{"First", "S1", "Plan"}));
}

TEST_F(VSettingsProfileTest, ADroppedEntryLeavesAGapUntilTheNextSave) {
    PutList({"A", "Broken", "C"});
    PutSet("A", "1");
    PutSet("C", "3");

    CVSettings set;
    EXPECT_TRUE(set.LoadFromList(1));
    EXPECT_EQ(set.name, "A");
    // The entry has no section, so loading fails and clears S2, but "C" is not moved up. Positions
    // therefore stay valid for a caller stepping through the list.
    EXPECT_FALSE(set.LoadFromList(2));
    EXPECT_EQ(set.name, "A");  // unchanged
    EXPECT_EQ(Get("SettingsList", "S2"), "");
    EXPECT_EQ(Get("SettingsList", "S3"), "C");
    EXPECT_FALSE(set.LoadFromList(2));
    EXPECT_EQ(List(), std::vector<std::string>{"A"});
    // Positions start at 1; zero and negative ones are refused.
    EXPECT_FALSE(set.LoadFromList(0));
    EXPECT_FALSE(set.LoadFromList(-1));

    // A save closes the gap; every listed set is found again, each once.
    CVSettings c;
    ASSERT_TRUE(c.Load("C"));
    c.details = 33;
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(List(), (std::vector<std::string>{"A", "C"}));
    // "C" has moved from S3 to S2, and its old entry must not remain as a second listing.
    EXPECT_EQ(Get("SettingsList", "S3"), "");
    CVSettings d;
    d.name = "D";
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(List(), (std::vector<std::string>{"A", "C", "D"}));
}

TEST_F(VSettingsProfileTest, LoadReadsLeadingNumbersAndRulesWithMissingValues) {
    PutSet("Short", "7 8", {{"L1", "10 20 30"}, {"L2", "5"}, {"L3", nullptr}, {"L4", "1 2 4294967295"}});
    CVSettings set;
    // A recognisable value in each parameter, so that those the short row does not reach can be
    // seen to keep it.
    for (auto p : CVSettings::kParams) set.*p = 50;
    set.SetLayer("old", 1, 1, 1);
    ASSERT_TRUE(set.Load("Short"));
    EXPECT_EQ(set.name, "Short");
    EXPECT_EQ(set.details, 7);
    EXPECT_EQ(set.nois, 8);
    EXPECT_EQ(set.lines, 50);
    EXPECT_EQ(set.maxradie, 50);
    EXPECT_EQ(set.dpi, 50);
    EXPECT_EQ(set.minradie, 0);
    ASSERT_EQ(set.layers.size(), 4u);
    // Loading replaces the rules instead of merging them with those already in the object.
    EXPECT_EQ(set.FindLayer("old"), nullptr);
    EXPECT_TRUE(*set.FindLayer("L1") == CVLayer(10, 20, 30));
    EXPECT_TRUE(*set.FindLayer("L2") == CVLayer(5, 0, 0));
    EXPECT_TRUE(*set.FindLayer("L3") == CVLayer(0, 0, 0));
    // 4294967295 is 2^32 - 1 and comes back as the 32-bit value -1. The third number of a rule
    // thus wraps, unlike the parameters below, which saturate.
    EXPECT_TRUE(*set.FindLayer("L4") == CVLayer(1, 2, -1));

    // Numbers saturate; a number ends at the first other character.
    PutSet("Odd", "99999999999 -99999999999 12abc 5");
    ASSERT_TRUE(set.Load("Odd"));
    EXPECT_EQ(set.details, INT_MAX);
    EXPECT_EQ(set.nois, INT_MIN);
    EXPECT_EQ(set.lines, 12);
    // Reading stops inside "12abc", so the 5 after it is not used and the 50 from before remains.
    EXPECT_EQ(set.lwidth, 50);
    EXPECT_TRUE(set.layers.empty());

    // Without "TraceSettings" nothing is loaded.
    const CVSettings before(set);
    // An empty row counts as a missing one, even though the section has a rule name.
    Put("Empty", "TraceSettings", "");
    Put("Empty", "LN1", "x");
    EXPECT_FALSE(set.Load("Empty"));
    EXPECT_FALSE(set.Load("Missing"));
    EXPECT_TRUE(set == before);
}

TEST_F(VSettingsProfileTest, DeleteRemovesOnlyTheSetsValuesAndKeepsTheOrder) {
    // "A" is listed twice to show that rewriting the list also drops repeats.
    PutList({"A", "B", "A", "C"});
    PutSet("B", "2", {{"x", "1 1 1"}, {"y", "2 2 2"}});
    Put("B", "Note", "kept");
    // Not adjacent to rules 1 and 2, so a removal that stopped at the first missing number would
    // leave it behind.
    Put("B", "LN7", "stale");
    CVSettings b;
    b.name = "B";
    // Works from the name alone; the set was not loaded first.
    b.Delete();
    EXPECT_EQ(List(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(ValueNames("B"), std::vector<std::string>{"Note"});
}

TEST_F(VSettingsProfileTest, RefusedNamesAreNeitherSavedNorLoaded) {
    // One byte over the limit; 255 bytes are accepted further down.
    const std::string longName(256, 'x');
    const struct {
        std::string name;
        const char* why;
    } refused[] = {
        {"", "empty"},
        {"\\", "the key separator"},
        {"Plans\\Old", "a key path"},
        {"tab\there", "a control character"},
        {"line\n", "a line end"},
        {"del\x7f", "DEL"},
        {"next\xc2\x85line", "a control character above 0x7F"},
        {longName, "256 bytes"},
        {"ProgramDefault", "the program settings"},
        {"programdefault", "the program settings in other case"},
        {"SettingsList", "the list itself"},
        {"Settings", "the UI kit's workspace"},
        {"MarkupDefault", "the markup defaults"},
        {"EasySize", "the dialog placements"},
        {"Glyph kit", "the OCR library's section"},
    };
    PutList({"A"});
    PutSet("A", "1");
    const std::string before = StoreFile();
    for (const auto& c : refused) {
        CVSettings set;
        set.name = c.name.c_str();
        // A marker that a refused Load must leave alone.
        set.details = 5;
        EXPECT_FALSE(CVSettings::IsValidName(c.name.c_str())) << c.why;
        EXPECT_FALSE(set.Save()) << c.why;
        EXPECT_FALSE(set.Load(c.name.c_str())) << c.why;
        EXPECT_EQ(set.details, 5) << c.why;
    }
    // Byte for byte the same: a refused name must not leave even a partial section or a changed
    // list.
    EXPECT_EQ(StoreFile(), before);

    // Near misses that must pass: a reserved name counts only as a whole, bytes above 0x7F are
    // fine when they form a letter, and a forward slash is no key separator. Spaces and quotes at
    // the ends must survive being written and read back.
    for (const std::string& ok : {std::string(255, 'y'), std::string("Settings 2"), std::string("Glyph kit 2"),
                                 std::string("\xc3\xa4rea"), std::string("a/b"), std::string(" \"quoted\" ")}) {
        CVSettings set;
        set.name = ok.c_str();
        EXPECT_TRUE(CVSettings::IsValidName(ok.c_str())) << ok;
        EXPECT_TRUE(set.Save()) << ok;
        EXPECT_TRUE(set.Load(ok.c_str())) << ok;
    }
    // "A" from the start plus the six accepted names.
    EXPECT_EQ(List().size(), 7u);
}

TEST_F(VSettingsProfileTest, WithoutAnApplicationNothingHappens) {
    // TearDown resets the pointer again, which does nothing on an empty one.
    app_.reset();
    CVSettings set;
    set.name = "A";
    EXPECT_FALSE(set.Save());
    EXPECT_FALSE(set.Load("A"));
    EXPECT_FALSE(set.LoadFromList(1));
    set.InitDefaults();
    set.Delete();
    EXPECT_EQ(set.name, "A");
    // Not even an empty store file may appear.
    EXPECT_FALSE(fs::exists(CSettingsStore::DefaultPath()));
}

}  // namespace
