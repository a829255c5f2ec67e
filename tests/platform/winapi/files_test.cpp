// Temporary files, the program's path and GUIDs.
#include "winapi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when name is folder + "/" + prefix + eight upper-case hexadecimal digits + suffix.
bool IsTempName(const std::string& name, const std::string& folder, const std::string& prefix,
                const std::string& suffix) {
    std::string head = folder + "/" + prefix;
    // The length is checked first, so the comparisons and the digit loop stay inside the name.
    // With folder /tmp/f, prefix MV and suffix .tif the head has 9 characters and the name must
    // have 9 + 8 + 4 = 21.
    if (name.size() != head.size() + 8 + suffix.size() || name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(head.size() + 8, std::string::npos, suffix) != 0) return false;
    for (size_t i = head.size(); i < head.size() + 8; ++i)
        if (!isdigit(static_cast<unsigned char>(name[i])) && !(name[i] >= 'A' && name[i] <= 'F')) return false;
    return true;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-winapi-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        const char* old = getenv("TMPDIR");
        // Kept apart from the text, so that TearDown can tell an unset variable from an empty one
        // and put back the right state.
        hadTmpdir_ = old != nullptr;
        if (old) oldTmpdir_ = old;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmpdir_) setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        else unsetenv("TMPDIR");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
    std::string oldTmpdir_;
    bool hadTmpdir_ = false;
};

TEST_F(TempFolder, TempPathFollowsTmpdir) {
    char buf[MAX_PATH];
    DWORD n = GetTempPath(MAX_PATH, buf);
    EXPECT_EQ(std::string(buf), folder_ + "/");
    // On success the count leaves out the closing zero, while the too-small case returns the size
    // with it: a folder of 26 characters gives 27 here and 28 below.
    EXPECT_EQ(n, folder_.size() + 1);
    EXPECT_EQ(GetTempPath(3, buf), folder_.size() + 2);   // too small: the size needed

    // A relative TMPDIR is not used; the path falls back to /tmp/.
    setenv("TMPDIR", "relative/dir", 1);
    GetTempPath(MAX_PATH, buf);
    EXPECT_STREQ(buf, "/tmp/");
}

TEST_F(TempFolder, TempFileNameCreatesThePrivateFileExclusively) {
    mode_t oldMask = umask(0);   // a lax umask must not open the file to others
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char name[MAX_PATH];
        // Number 0 asks for a unique name and has the file created; the 20 names must differ,
        // which the set checks.
        ASSERT_NE(GetTempFileName(folder_.c_str(), "MVX", 0, name), 0u);
        std::string s = name;
        EXPECT_TRUE(IsTempName(s, folder_, "MVX", ".tmp")) << s;
        struct stat st {};
        ASSERT_EQ(lstat(name, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(seen.insert(s).second);
    }
    umask(oldMask);

    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileName(folder_.c_str(), "MVLONGPREFIX", 0x1A2B, name), 0x1A2Bu);
    // The prefix is cut to three characters and the number is padded to eight hexadecimal digits:
    // 0x1A2B becomes 00001A2B.
    EXPECT_EQ(std::string(name), folder_ + "/MVL00001A2B.tmp");
    EXPECT_NE(access(name, F_OK), 0);   // a given number makes no file
    EXPECT_EQ(GetTempFileName("/nonexistent-folder", "MV", 0, name), 0u);
}

TEST_F(TempFolder, CreateTempFileWithSuffix) {
    std::string path;
    int fd = MorvalenCreateTempFile(folder_, "MV", ".tif", &path);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsTempName(path, folder_, "MV", ".tif")) << path;
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
    // A prefix with a slash could place the file outside the folder, so it is refused.
    EXPECT_EQ(MorvalenCreateTempFile(folder_, "../MV", "", &path), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(ModuleFile, ProgramPath) {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, buf, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buf), std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(GetModuleFileName(GetModuleHandle(nullptr), buf, MAX_PATH), n);

    char small[5];
    // Five bytes hold 4 characters and the closing zero. A return value equal to the buffer size
    // marks a path that was cut.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(buf, 4));
}

TEST(Guid, RandomVersion4) {
    GUID a{}, b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    for (const GUID& g : {a, b}) {
        // The top 4 bits of Data3 hold the version, and the top 2 bits of the first byte of Data4
        // must be 10 in binary: 0xA7 & 0xC0 gives 0x80.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    }
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
