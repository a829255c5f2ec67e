// One registry string value with a default, over the per-user settings store.
#include "common/tregvalue.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Checks CTRegValue by writing values and reading them back through new objects, so each result
// comes from the store and not from the object that wrote it. The fixture points XDG_CONFIG_HOME
// at a fresh folder for each test, which keeps the tests apart from one another and from the
// user's real settings. Where the stored type or raw bytes matter, the registry functions are
// called directly on the same key.
const char* const kKey = "Software\\Qentara\\Morvalen 7\\EasySize\\CDCantReadFile";

class CTRegValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-tregvalue-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    // Asks for the type alone by passing no data buffer. REG_NONE is the answer when the key
    // cannot be opened, and it stays when the query sets no type.
    static DWORD StoredType(const char* name) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return REG_NONE;
        DWORD type = REG_NONE;
        RegQueryValueEx(key, name, nullptr, &type, nullptr, nullptr);
        RegCloseKey(key);
        return type;
    }
    std::string folder_;
};

TEST_F(CTRegValueTest, MissingKeyOrValueGivesTheDefault) {
    EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, kKey, "", "fallback").m_strValue, "fallback");
    CTRegValue v(HKEY_CURRENT_USER, kKey, "Other", "x");
    v.SetString("stored");
    ASSERT_TRUE(v.Write());
    // The key now exists through "Other", so this covers a missing value, where the first check
    // covered a missing key.
    EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, kKey, "", "fallback").m_strValue, "fallback");
    EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, kKey, "Other", "fallback").m_strValue, "stored");
    // Value names are matched without regard to case.
    EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, kKey, "OTHER").m_strValue, "stored");
}

TEST_F(CTRegValueTest, LineFeedMakesMultiStringAndReadsBack) {
    CTRegValue lines(HKEY_CURRENT_USER, kKey, "Lines");
    lines.m_strValue = "first\nsecond\n";
    ASSERT_TRUE(lines.Write());
    EXPECT_EQ(StoredType("Lines"), DWORD(REG_MULTI_SZ));
    EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, kKey, "Lines").m_strValue, "first\nsecond\n");

    CTRegValue plain(HKEY_CURRENT_USER, kKey, "Plain");
    plain.m_strValue = "10 20 300 400";
    ASSERT_TRUE(plain.Write());
    EXPECT_EQ(StoredType("Plain"), DWORD(REG_SZ));
}

TEST_F(CTRegValueTest, TextOf20000BytesOrMoreGivesTheDefault) {
    struct Case {
        int length;
        bool read;
    } cases[] = {{19999, true}, {20000, false}, {30000, false}};
    for (const Case& c : cases) {
        CTRegValue v(HKEY_CURRENT_USER, kKey, "Long");
        v.m_strValue = CString('a', c.length);
        ASSERT_TRUE(v.Write());
        CTRegValue back(HKEY_CURRENT_USER, kKey, "Long", "default");
        // Writing succeeds at every length; only reading has the limit. From 20000 bytes on the
        // result is "default", whose length is the 7 expected here.
        EXPECT_EQ(back.m_strValue.GetLength(), c.read ? c.length : 7) << c.length;
    }
}

TEST_F(CTRegValueTest, RawDataWithoutZeroIsNotReadPastItsEnd) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of 3 leaves out the terminating zero, so the reader has to take the end from the
    // stored length.
    ASSERT_EQ(RegSetValueEx(key, "Raw", 0, REG_BINARY, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, kKey, "Raw").m_strValue, "abc");
}

TEST_F(CTRegValueTest, WriteFailsWhereNoKeyCanBeMade) {
    CTRegValue v(HKEY_LOCAL_MACHINE, "Software\\Qentara", "X");
    v.m_strValue = "y";
    EXPECT_FALSE(v.Write());
}

}  // namespace
