// Files beside the program and object security.
#include "common/sysutil.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks that GetModuleFolderFile resolves a name against the folder of the running binary, read
// here from /proc/self/exe, and that SetNullDacl tells an open handle from a closed or null one by
// its return code.
TEST(SysUtilTest, ModuleFolderFile) {
    std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(GetModuleFolderFile("CTCom.xml"), CString(folder + "CTCom.xml"));
    // Backslashes come back as forward slashes, and the trailing separator is kept.
    EXPECT_EQ(GetModuleFolderFile("Symbols\\Fire\\"), CString(folder + "Symbols/Fire/"));
    EXPECT_EQ(GetModuleFolderFile(""), CString(folder));
}

TEST(SysUtilTest, NullDaclHasNoEffect) {
    HANDLE h = CreateSemaphore(nullptr, 0, 1, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SetNullDacl(h), DWORD(ERROR_SUCCESS));
    CloseHandle(h);
    EXPECT_EQ(SetNullDacl(h), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetNullDacl(nullptr), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
