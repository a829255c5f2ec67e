// The registry functions over the current user's settings store.
#include "platform/winapi/settingsstore.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Drives the registry calls against a settings file in a temporary folder. The folder is made
// before each test, named by XDG_CONFIG_HOME and deleted afterwards, so the tests share no values.
// Keys are created or opened first, and values then pass through the returned handle until it is
// closed. Both tests finally read some of the data through CSettingsStore, which shows that the
// two interfaces work on one store. The variable belongs to the whole process, so these tests
// cannot run side by side in threads.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-registry-test-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(RegistryTest, CreateSetQueryClose) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Qentara\\Linkwell", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    const char text[] = "{FCE04362-A0B5-41FF-A329-9C3AFE8487F7}";
    // The size of a REG_SZ counts its end zero: 38 characters and the zero make 39 bytes, which
    // the query below reports again.
    EXPECT_EQ(RegSetValueEx(key, "LocalGuid", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    DWORD number = 1234;
    EXPECT_EQ(RegSetValueEx(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // key still holds the old value after the close, and the second close has to recognise it as
    // invalid.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Qentara\\Linkwell", 0, nullptr, 0, KEY_WRITE, nullptr,
                             &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Qentara\\Linkwell", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "LocalGuid", nullptr, &type, nullptr, &size), ERROR_SUCCESS);   // size only
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, sizeof text);
    char small[10];
    size = sizeof small;
    // Ten bytes cannot hold 39, so the call fails and puts the needed size into size; a caller can
    // then allocate that much and ask again.
    EXPECT_EQ(RegQueryValueEx(key, "LocalGuid", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    char buf[100];
    // size goes in as the buffer's capacity and comes out as the data's length, so it has to be
    // set again before each read.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "LocalGuid", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, text);
    DWORD got = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(got, 1234u);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    char name[64];
    // As with size, cch carries the capacity in and has to be reset for every call.
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    // LocalGuid was written first, yet Count comes first: values are listed by name and not by
    // age.
    EXPECT_STREQ(name, "Count");
    cch = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "LocalGuid");
    cch = sizeof name;
    // With two values, index 2 is the first one past the end; this code is how an enumeration loop
    // knows where to stop.
    EXPECT_EQ(RegEnumValue(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegDeleteValue(key, "Count"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "Count"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // The same values through the store.
    std::string s;
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->GetString("Software\\Qentara\\Linkwell", "LocalGuid", &s));
    EXPECT_EQ(s, text);
}

TEST_F(RegistryTest, OpenMissingAndRoots) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A failed open leaves no handle behind for a caller to use or close.
    EXPECT_EQ(key, nullptr);
    // Creating a key below HKEY_LOCAL_MACHINE is denied, while opening one there reports it as
    // missing.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // HKEY_CLASSES_ROOT is the user's "Software\Classes".
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, ".qzj", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The empty name addresses the key's default value. 18 is the 17 characters of the text and
    // its end zero.
    EXPECT_EQ(RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("Morvalen.Document"), 18),
              ERROR_SUCCESS);
    RegCloseKey(key);
    std::string s;
    EXPECT_TRUE(CSettingsStore::ForCurrentUser()->GetString("Software\\Classes\\.qzj", "", &s));
    EXPECT_EQ(s, "Morvalen.Document");

    // Keys opened below an opened key, enumeration and deletion of a leaf.
    HKEY software = nullptr, sub = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(software, "Classes\\.qzj", 0, KEY_READ, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
    char name[32];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(software, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Classes");
    // On return the length leaves out the end zero, unlike the size of a string value.
    EXPECT_EQ(cch, 7u);
    // Three characters have no room for "Classes" and its zero, so the call fails and does not
    // hand out a shortened name.
    cch = 3;
    EXPECT_EQ(RegEnumKeyEx(software, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegDeleteKey(software, "Classes"), ERROR_ACCESS_DENIED);   // it has a sub-key
    // A key has to lose its sub-keys before it can go itself, so deletion works upwards from the
    // leaves.
    EXPECT_EQ(RegDeleteKey(software, "Classes\\.qzj"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(software, "Classes\\.qzj", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
    RegCloseKey(software);
}

}  // namespace
