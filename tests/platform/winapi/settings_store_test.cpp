// The per-user settings store: values, file form, two writers, damaged files.
#include "platform/winapi/settingsstore.h"
#include "tests/platform/winapi/scoped_config_home.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Four levels deep, with a space in one part. Writing a value here also brings the parent keys
// into being, which the enumeration and deletion tests rely on.
const std::string kKey = "Software\\Qentara\\Morvalen 7\\ProgramDefault";

// A fresh configuration folder for every test.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The order matters: DefaultPath() reads XDG_CONFIG_HOME, so the temporary folder has to be in
    // place first. If none could be made, the assertion fails and the test body does not run,
    // which keeps it away from the user's own settings.
    void SetUp() override {
        config_ = std::make_unique<ScopedConfigHome>();
        ASSERT_FALSE(config_->Folder().empty());
        folder_ = config_->Folder();
        path_ = CSettingsStore::DefaultPath();
    }
    void TearDown() override { config_.reset(); }
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
    // and no error.
    static std::string ReadFile(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Replaces the whole file. The parent folder has to exist already; without it nothing is
    // written and nothing is reported.
    static void WriteFile(const std::string& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Sorted because a directory is listed in no particular order, and the tests compare whole
    // lists and pick entries by position. Throws if the folder does not exist yet.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<ScopedConfigHome> config_;
    std::string folder_, path_;
};

TEST_F(SettingsStoreTest, PathFollowsXdgConfigHome) {
    EXPECT_EQ(path_, folder_ + "/Qentara/registry.txt");
    // The XDG rules accept only absolute paths, so a relative one is ignored and the path falls
    // back to .config below HOME.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(CSettingsStore::DefaultPath(), "/home/someone/.config/Qentara/registry.txt");
}

TEST_F(SettingsStoreTest, ValuesSurviveTheFile) {
    // Gathers what could break a quoted record on a single line: a quote, a backslash, a line end,
    // a tab, control bytes and bytes above 0x7F.
    const std::string awkward = std::string("quote\" back\\slash\nline\ttab \x01\x7f \xc3\xa4 end");
    std::vector<BYTE> blob = {0, 1, 2, 0xFF, 0x80, '"', '\\', '\n'};
    {
        // The writing store is destroyed at the end of this block, so what is checked afterwards
        // can come only from the file.
        CSettingsStore store(path_);
        EXPECT_EQ(store.SetString(kKey, "Unit", "mm"), ERROR_SUCCESS);
        EXPECT_EQ(store.SetString(kKey, "Awkward \"name\"\\x", awkward), ERROR_SUCCESS);
        EXPECT_EQ(store.SetString(kKey, "", "default value"), ERROR_SUCCESS);
        EXPECT_EQ(store.SetInt(kKey, "DefUnit", 0xFFFFFFFFu), ERROR_SUCCESS);
        EXPECT_EQ(store.SetBinary(kKey, "Pens", blob.data(), blob.size()), ERROR_SUCCESS);
        EXPECT_EQ(store.SetBinary(kKey, "Empty", nullptr, 0), ERROR_SUCCESS);
        const char multi[] = "a\nb\0c";   // string with an inner zero, stored as given
        // sizeof gives 6 bytes: a, line end, b, zero, c and the closing zero. All six must come
        // back, while GetString further down stops at the first zero and returns "a\nb".
        EXPECT_EQ(store.SetValue(kKey, "Multi", REG_MULTI_SZ, multi, sizeof multi), ERROR_SUCCESS);
        // Two bytes without an end zero are stored as they are; the check below finds no zero
        // added.
        EXPECT_EQ(store.SetValue(kKey, "NoZero", REG_SZ, "ab", 2), ERROR_SUCCESS);
        EXPECT_EQ(store.SetValue(kKey, "Q", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), ERROR_SUCCESS);
        // A key without values has to be recorded as well, or it would be gone when the file is
        // read again.
        EXPECT_EQ(store.CreateKey("Software\\Qentara\\Empty Key"), ERROR_SUCCESS);
    }
    CSettingsStore again(path_);   // reads the file anew
    std::string s;
    EXPECT_TRUE(again.GetString(kKey, "Unit", &s));
    EXPECT_EQ(s, "mm");
    EXPECT_TRUE(again.GetString(kKey, "Awkward \"name\"\\x", &s));
    EXPECT_EQ(s, awkward);
    EXPECT_TRUE(again.GetString(kKey, "", &s));
    EXPECT_EQ(s, "default value");
    DWORD n = 0;
    EXPECT_TRUE(again.GetInt(kKey, "DefUnit", &n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    std::vector<BYTE> b;
    EXPECT_TRUE(again.GetBinary(kKey, "Pens", &b));
    EXPECT_EQ(b, blob);
    EXPECT_TRUE(again.GetBinary(kKey, "Empty", &b));
    EXPECT_TRUE(b.empty());
    CSettingsStore::Value v;
    EXPECT_TRUE(again.GetValue(kKey, "Multi", &v));
    EXPECT_EQ(v.type, DWORD(REG_MULTI_SZ));
    EXPECT_EQ(v.data.size(), 6u);
    EXPECT_EQ(v.data[3], 0);
    EXPECT_TRUE(again.GetString(kKey, "Multi", &s));
    EXPECT_EQ(s, "a\nb");
    EXPECT_TRUE(again.GetValue(kKey, "NoZero", &v));
    EXPECT_EQ(v.data, (std::vector<BYTE>{'a', 'b'}));
    EXPECT_TRUE(again.GetValue(kKey, "Q", &v));
    EXPECT_EQ(v.type, DWORD(REG_QWORD));
    EXPECT_EQ(v.data.size(), 8u);
    EXPECT_TRUE(again.KeyExists("Software\\Qentara\\Empty Key"));
    EXPECT_EQ(again.GetLoadError(), "");

    // Wrong-type reads fail rather than reinterpret.
    EXPECT_FALSE(again.GetInt(kKey, "Unit", &n));
    EXPECT_FALSE(again.GetString(kKey, "DefUnit", &s));
    EXPECT_FALSE(again.GetString(kKey, "Missing", &s));
    EXPECT_FALSE(again.GetString("Software\\Missing", "Unit", &s));

    // The file is one line per record and private to the user.
    std::string text = ReadFile(path_);
    // rfind with position 0 tests only the start of the text, so the header has to be the very
    // first line.
    EXPECT_EQ(text.rfind("MorvalenSettings 1\n", 0), 0u);
    EXPECT_NE(text.find("value \"Unit\" sz \"mm\"\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(fs::path(path_).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepIt) {
    CSettingsStore store(path_);
    store.SetString("Software\\Qentara\\Linkwell", "LocalGuid", "{X}");
    std::string s;
    EXPECT_TRUE(store.GetString("SOFTWARE\\qentara\\LINKWELL", "localguid", &s));
    EXPECT_EQ(s, "{X}");
    EXPECT_TRUE(store.KeyExists("\\Software\\\\Qentara\\"));   // empty parts are ignored
    store.SetString("software\\QENTARA\\Morvalen 7", "b", "1");
    store.SetString("Software\\Qentara\\Morvalen 7", "A", "2");
    store.SetString("Software\\Qentara\\Linkwell", "LOCALGUID", "{Y}");   // same value
    // The key written as software\QENTARA is the same one as Software\Qentara, so no second branch
    // appears.
    EXPECT_EQ(store.EnumKeys("Software\\Qentara"), (std::vector<std::string>{"Linkwell", "Morvalen 7"}));
    // "b" was stored before "A", yet the list comes back in order of name.
    EXPECT_EQ(store.EnumValues("Software\\Qentara\\Morvalen 7"), (std::vector<std::string>{"A", "b"}));
    // A value takes the spelling of the latest write, while the root key below keeps its first
    // spelling, "Software", although "software" was written later.
    EXPECT_EQ(store.EnumValues("Software\\Qentara\\Linkwell"), (std::vector<std::string>{"LOCALGUID"}));
    EXPECT_EQ(store.EnumKeys(""), (std::vector<std::string>{"Software"}));
}

TEST_F(SettingsStoreTest, DeleteValuesAndKeys) {
    CSettingsStore store(path_);
    store.SetString(kKey, "A", "1");
    store.SetString(kKey + "\\Sub", "B", "2");
    EXPECT_EQ(store.DeleteValue(kKey, "a"), ERROR_SUCCESS);
    EXPECT_EQ(store.DeleteValue(kKey, "a"), ERROR_FILE_NOT_FOUND);
    // The output pointer may be null when only the presence of a value matters.
    EXPECT_FALSE(store.GetString(kKey, "A", nullptr));
    // With true as second argument a key with sub-keys is refused; without it, as below, the key
    // goes together with everything beneath it.
    EXPECT_EQ(store.DeleteKey(kKey, true), ERROR_ACCESS_DENIED);   // has a sub-key
    EXPECT_TRUE(store.KeyExists(kKey + "\\Sub"));
    EXPECT_EQ(store.DeleteKey(kKey), ERROR_SUCCESS);
    EXPECT_FALSE(store.KeyExists(kKey));
    EXPECT_FALSE(store.KeyExists(kKey + "\\Sub"));
    // Deleting a key leaves its parent in place, even when the parent is then empty.
    EXPECT_TRUE(store.KeyExists("Software\\Qentara\\Morvalen 7"));
    EXPECT_EQ(store.DeleteKey(kKey), ERROR_FILE_NOT_FOUND);
    // The empty path is the root, which cannot be deleted.
    EXPECT_EQ(store.DeleteKey(""), ERROR_ACCESS_DENIED);
}

// Two stores on one file, as two running programs: neither loses the other's changes.
TEST_F(SettingsStoreTest, TwoStoresKeepEachOthersChanges) {
    CSettingsStore first(path_), second(path_);
    EXPECT_EQ(first.SetString(kKey, "FromFirst", "1"), ERROR_SUCCESS);
    std::string s;
    EXPECT_TRUE(second.GetString(kKey, "FromFirst", &s));   // second has read the file now
    EXPECT_EQ(second.SetString(kKey, "FromSecond", "2"), ERROR_SUCCESS);
    // first last touched the file before FromSecond was written. If it saved its own older copy,
    // that value would be lost, so a write has to start from the file as it is now.
    EXPECT_EQ(first.SetString(kKey, "FromFirstAgain", "3"), ERROR_SUCCESS);
    EXPECT_EQ(second.DeleteValue(kKey, "FromFirst"), ERROR_SUCCESS);

    CSettingsStore reader(path_);
    EXPECT_FALSE(reader.GetString(kKey, "FromFirst", &s));
    EXPECT_TRUE(reader.GetString(kKey, "FromSecond", &s));
    EXPECT_TRUE(reader.GetString(kKey, "FromFirstAgain", &s));
    // A store that is already open also sees another's changes and need not be made anew.
    EXPECT_TRUE(first.GetString(kKey, "FromSecond", &s));
    EXPECT_FALSE(first.GetString(kKey, "FromFirst", &s));
}

TEST_F(SettingsStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Three writers with 40 values each under prefixes of their own make 120 names, so one lost
    // update shows up as one missing name.
    const int count = 40;
    HANDLE a = CreateProcessFromArgv({WINAPI_TEST_HELPER, "settings", path_, kKey, "A", std::to_string(count)});
    HANDLE b = CreateProcessFromArgv({WINAPI_TEST_HELPER, "settings", path_, kKey, "B", std::to_string(count)});
    ASSERT_TRUE(a && b);
    CSettingsStore mine(path_);
    // Runs right after the two children are started, so that the three writers overlap; it comes
    // before the waits, which would end the contention.
    for (int i = 0; i < count; ++i) EXPECT_EQ(mine.SetInt(kKey, "C" + std::to_string(i), DWORD(i)), ERROR_SUCCESS);
    for (HANDLE h : {a, b}) {
        EXPECT_EQ(WaitForSingleObject(h, 60000), DWORD(WAIT_OBJECT_0));
        DWORD code = 1;
        GetExitCodeProcess(h, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(h);
    }
    CSettingsStore reader(path_);
    EXPECT_EQ(reader.EnumValues(kKey).size(), size_t(3 * count));
    for (const char* prefix : {"A", "B", "C"}) {
        for (int i = 0; i < count; ++i) {
            // Stored values run from 0 to 39, so 9999 cannot be taken for one of them if the read
            // fails.
            DWORD v = 9999;
            EXPECT_TRUE(reader.GetInt(kKey, prefix + std::to_string(i), &v)) << prefix << i;
            EXPECT_EQ(v, DWORD(i));
        }
    }
    // The writes left no temporary files behind.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"registry.txt", "registry.txt.lock"}));
}

// A reader never sees a half-written file while another store writes.
TEST_F(SettingsStoreTest, ReadersSeeOnlyWholeFiles) {
    CSettingsStore writer(path_);
    // Makes each rewrite more than 20000 bytes long, so that a reader would have a chance of
    // meeting a partly written file.
    writer.SetString(kKey, "Padding", std::string(20000, 'p'));
    std::atomic<bool> stop{false};
    // The reader thread only counts what goes wrong, and the count is checked after the join.
    std::atomic<int> bad{0};
    std::thread reader([&] {
        size_t last = 0;
        while (!stop) {
            // A new store in each round makes each round read the file afresh.
            CSettingsStore r(path_);
            size_t n = r.EnumValues(kKey).size();
            // The writer only adds values, so the count may stay or grow. A smaller one would mean
            // that part of the file was missing.
            if (n < last || !r.GetLoadError().empty() || !r.GetString(kKey, "Padding", nullptr)) ++bad;
            last = n;
        }
    });
    for (int i = 0; i < 60; ++i) writer.SetInt(kKey, "V" + std::to_string(i), DWORD(i));
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(SettingsStoreTest, DamagedFileIsReadAsFarAsValidAndKept) {
    fs::create_directories(fs::path(path_).parent_path());
    const std::string damaged =
        "MorvalenSettings 1\n"
        "key \"Software\\\\Qentara\"\n"
        "value \"Good\" sz \"yes\"\n"
        "value \"Bad\" dword 99999999999\n"
        "value \"Broken\" sz \"no end\n"
        "garbage here\n"
        "key \"Software\\\\Other\n"
        "value \"Orphan\" dword 1\n"
        "key \"Software\\\\Later\"\n"
        "value \"Fine\" dword 5\r\n";
    WriteFile(path_, damaged);
    CSettingsStore store(path_);
    std::string s;
    EXPECT_TRUE(store.GetString("Software\\Qentara", "Good", &s));
    EXPECT_EQ(s, "yes");
    DWORD n = 0;
    EXPECT_TRUE(store.GetInt("Software\\Later", "Fine", &n));
    EXPECT_EQ(n, 5u);
    EXPECT_FALSE(store.GetInt("Software\\Qentara", "Bad", &n));
    EXPECT_FALSE(store.GetString("Software\\Qentara", "Orphan", &s));   // its key line was bad
    std::string errors = store.GetLoadError();
    for (const char* line : {"line 4:", "line 5:", "line 6:", "line 7:", "line 8:"})
        EXPECT_NE(errors.find(line), std::string::npos) << line << " in " << errors;
    EXPECT_EQ(errors.find("line 3:"), std::string::npos);

    // The next change keeps the damaged file and writes a sound one.
    EXPECT_EQ(store.SetInt("Software\\Qentara", "New", 1), ERROR_SUCCESS);
    // The write replaced the damaged file, so the errors of the earlier load no longer apply.
    EXPECT_EQ(store.GetLoadError(), "");
    std::vector<std::string> entries = FolderEntries();
    ASSERT_EQ(entries.size(), 3u);
    // In sorted order the kept copy falls between registry.txt and registry.txt.lock, because 'd'
    // comes before 'l'; hence index 1.
    EXPECT_EQ(entries[1].rfind("registry.txt.damaged-", 0), 0u) << entries[1];
    EXPECT_EQ(ReadFile(fs::path(path_).parent_path() / entries[1]), damaged);
    CSettingsStore reader(path_);
    EXPECT_TRUE(reader.GetString("Software\\Qentara", "Good", &s));
    EXPECT_TRUE(reader.GetInt("Software\\Qentara", "New", &n));
    EXPECT_TRUE(reader.GetInt("Software\\Later", "Fine", &n));
    EXPECT_EQ(reader.GetLoadError(), "");
}

TEST_F(SettingsStoreTest, ForeignFileIsNotTakenForSettings) {
    // The store has not written anything yet, so its folder does not exist, and WriteFile would
    // not create it.
    fs::create_directories(fs::path(path_).parent_path());
    // The length is given because the text contains zeros: 8 bytes and three zeros make 11, where
    // a plain literal would stop after 8.
    WriteFile(path_, std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
    CSettingsStore store(path_);
    EXPECT_TRUE(store.EnumKeys("").empty());
    // The header is checked first, so a file of another kind fails on its first line and
    // contributes no keys.
    EXPECT_NE(store.GetLoadError().find("line 1:"), std::string::npos);
}

TEST(SettingsStoreForm, SerialiseParseRoundTrip) {
    CSettingsStore::Key root;
    std::string errors;
    root = CSettingsStore::Parse(
        "MorvalenSettings 1\n"
        "# a comment\n"
        "\n"
        "key \"\"\n"
        "value \"AtRoot\" hex 0\n"
        "key \"A\\\\B\"\n"
        "value \"x\" expand_sz \"%HOME%\\x00\"\n"
        "value \"y\" hex 4 0102\n"
        "value \"z\" binary\n",
        &errors);
    EXPECT_EQ(errors, "");
    std::string text = CSettingsStore::Serialise(root);
    std::string errors2;
    CSettingsStore::Key again = CSettingsStore::Parse(text, &errors2);
    EXPECT_EQ(errors2, "");
    // Comparing the two texts stands in for comparing the trees: if writing dropped or altered
    // something that reading understands, the second text would differ.
    EXPECT_EQ(CSettingsStore::Serialise(again), text);
    // The maps are indexed by the lower-case name, so "AtRoot" is found under "atroot", and the
    // keys A and B below under "a" and "b". Code that looks into the maps directly has to fold the
    // name first.
    ASSERT_EQ(root.values.count("atroot"), 1u);
    const auto& b = root.subkeys.at("a").subkeys.at("b");
    EXPECT_EQ(b.values.at("x").value.data.size(), 8u);   // "%HOME%" + inner zero + end zero
    // The number after hex is the value's type, here 4 for REG_DWORD, and the digits after it are
    // the data.
    EXPECT_EQ(b.values.at("y").value.type, DWORD(REG_DWORD));
    EXPECT_EQ(b.values.at("y").value.data.size(), 2u);   // a DWORD of odd size is kept as it is
}

// A batch is one step: all its changes land together, and a condition asked
// under the lock with the newest file can hold the whole batch back.
TEST_F(SettingsStoreTest, BatchAppliesAllItsChangesInOneRewrite) {
    CSettingsStore store(path_);
    ASSERT_EQ(store.SetString(kKey, "Gone", "x"), ERROR_SUCCESS);
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    // The batch only collects changes; nothing reaches the file before Apply.
    CSettingsBatch batch;
    for (int i = 0; i < 90; ++i) batch.SetInt(kKey, "V" + std::to_string(i), DWORD(i));
    batch.SetString(kKey, "Unit", "mm");
    // The length is passed because the second byte is zero. The key Sub does not exist yet and is
    // made by the batch.
    batch.SetBinary(kKey + "\\Sub", "Bytes", "\x01\x00\x02", 3);
    batch.DeleteValue(kKey, "Gone");
    batch.DeleteValue(kKey, "NeverThere");   // no error
    batch.SetInt(kKey, "V0", 77);            // later changes win
    bool applied = false;
    EXPECT_EQ(store.Apply(batch, nullptr, &applied), ERROR_SUCCESS);
    EXPECT_TRUE(applied);

    CSettingsStore reader(path_);
    DWORD v = 0;
    EXPECT_TRUE(reader.GetInt(kKey, "V89", &v));
    EXPECT_EQ(v, 89u);
    EXPECT_TRUE(reader.GetInt(kKey, "V0", &v));
    EXPECT_EQ(v, 77u);
    std::vector<BYTE> bytes;
    EXPECT_TRUE(reader.GetBinary(kKey + "\\Sub", "Bytes", &bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 0, 2}));
    EXPECT_FALSE(reader.GetString(kKey, "Gone", nullptr));
    // V0 to V89 and Unit make 91. The second change to V0 adds no name, Gone has been deleted, and
    // Bytes lies in the sub-key.
    EXPECT_EQ(reader.EnumValues(kKey).size(), 91u);
    // One replacement of the file and no temporary file left behind.
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    // A rewrite puts a new file in place of the old one, so the inode changes. The last check uses
    // the same sign the other way round: an equal inode means the file was left alone.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"registry.txt", "registry.txt.lock"}));

    // A batch of what is stored already changes nothing and does not rewrite the file.
    CSettingsBatch same;
    same.SetString(kKey, "Unit", "mm");
    same.SetInt(kKey, "V0", 77);
    same.DeleteValue(kKey, "Gone");
    EXPECT_EQ(store.Apply(same, nullptr, &applied), ERROR_SUCCESS);
    // applied tells whether the batch was let through, not whether the file changed, so it is true
    // here as well.
    EXPECT_TRUE(applied);
    struct stat again {};
    ASSERT_EQ(stat(path_.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, after.st_ino);
}

TEST_F(SettingsStoreTest, BatchConditionSeesTheNewestFileAndCanHoldTheBatchBack) {
    CSettingsStore mine(path_), other(path_);
    ASSERT_EQ(mine.SetInt(kKey, "Changed", 0), ERROR_SUCCESS);
    DWORD v = 0;
    // From here on mine has seen the value 0, and the next line makes that out of date. A
    // condition asked about the older copy would wrongly let the batch through.
    ASSERT_TRUE(mine.GetInt(kKey, "Changed", &v));   // mine has read the file
    ASSERT_EQ(other.SetInt(kKey, "Changed", 1), ERROR_SUCCESS);
    const std::string written = ReadFile(path_);

    // Returning true lets the batch through. A missing value counts as not yet saved, as does one
    // of another type. The DWORD 1 is compared in its stored form, lowest byte first: 1, 0, 0, 0.
    auto notYetSaved = [](const CSettingsStore::Key& root) {
        const CSettingsStore::Value* c = CSettingsStore::FindValue(root, kKey, "changed");
        return !(c && c->type == REG_DWORD && c->data == std::vector<BYTE>{1, 0, 0, 0});
    };
    CSettingsBatch batch;
    batch.SetInt(kKey, "SnapAperture", 22);
    batch.SetInt(kKey, "Changed", 1);
    bool applied = true;
    // Being held back is no error, so the result is still ERROR_SUCCESS; a caller has to look at
    // applied to know.
    EXPECT_EQ(mine.Apply(batch, notYetSaved, &applied), ERROR_SUCCESS);
    EXPECT_FALSE(applied);
    EXPECT_EQ(ReadFile(path_), written);

    ASSERT_EQ(other.SetInt(kKey, "Changed", 0), ERROR_SUCCESS);
    // The same batch object is used again: an attempt that was held back does not use up its
    // changes.
    EXPECT_EQ(mine.Apply(batch, notYetSaved, &applied), ERROR_SUCCESS);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(other.GetInt(kKey, "SnapAperture", &v));
    EXPECT_EQ(v, 22u);
    // An empty tree has none of the keys on the path, and the search then gives null.
    EXPECT_EQ(CSettingsStore::FindValue(CSettingsStore::Key{}, kKey, "Changed"), nullptr);
}

TEST_F(SettingsStoreTest, ReadKeyCopiesAKeyAsTheFileHoldsItNow) {
    CSettingsStore store(path_), other(path_);
    CSettingsStore::Key k;
    EXPECT_FALSE(store.ReadKey(kKey, &k));
    ASSERT_EQ(store.SetInt(kKey, "Snap", 10), ERROR_SUCCESS);
    // The store accepts a DWORD of two bytes as given; the size is checked only when the value is
    // read as a number.
    ASSERT_EQ(store.SetValue(kKey, "Short", REG_DWORD, "\x01\x02", 2), ERROR_SUCCESS);
    ASSERT_EQ(other.SetString(kKey + "\\Sub", "Unit", "mm"), ERROR_SUCCESS);   // another writer
    // The other store wrote last, so finding Sub below shows that ReadKey goes back to the file
    // and that the copy includes sub-keys.
    ASSERT_TRUE(store.ReadKey(kKey, &k));
    DWORD n = 0;
    std::string text;
    // The copy's root is the key itself, so paths are relative to it: an empty path means its own
    // values and "Sub" its child. The value's name is matched without regard to case.
    const CSettingsStore::Value* snap = CSettingsStore::FindValue(k, "", "SNAP");
    ASSERT_NE(snap, nullptr);
    EXPECT_TRUE(CSettingsStore::AsInt(*snap, &n));
    EXPECT_EQ(n, 10u);
    // A number is not turned into text: the conversion fails when the type does not fit.
    EXPECT_FALSE(CSettingsStore::AsString(*snap, &text));
    const CSettingsStore::Value* shortInt = CSettingsStore::FindValue(k, "", "Short");
    ASSERT_NE(shortInt, nullptr);
    EXPECT_FALSE(CSettingsStore::AsInt(*shortInt, &n));   // a DWORD is four bytes
    const CSettingsStore::Value* unit = CSettingsStore::FindValue(k, "Sub", "Unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(CSettingsStore::AsString(*unit, &text));
    EXPECT_EQ(text, "mm");
}

}  // namespace
