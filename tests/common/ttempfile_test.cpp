// Temporary files made with their final name.
#include "common/ttempfile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when name is folder + "/" + prefix + eight upper-case hexadecimal digits + suffix.
bool IsTempName(const std::string& name, const std::string& folder, const std::string& prefix,
                const std::string& suffix) {
    std::string head = folder + "/" + prefix;
    // The size is compared first, so the later accesses at head.size() + 8 stay inside the string.
    // For prefix "MV" and suffix ".tmp.tif", a matching file name has 2 + 8 + 8 = 18 characters.
    if (name.size() != head.size() + 8 + suffix.size() || name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(head.size() + 8, std::string::npos, suffix) != 0) return false;
    for (size_t i = head.size(); i < head.size() + 8; ++i)
        if (!isdigit(static_cast<unsigned char>(name[i])) && !(name[i] >= 'A' && name[i] <= 'F')) return false;
    return true;
}

class CTempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-ttempfile-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        // Must be set before a CTempFile is constructed, since the tests expect its default folder
        // to be this one.
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(CTempFileTest, NameInTheTemporaryFolderCreatedPrivately) {
    // At most three characters of the prefix reach the name, so "MVLONG" gives "MVL", and ".tmp"
    // stands before the extension even when that is empty.
    struct Case {
        const char* extension;
        const char* prefix;
        const char* namePrefix;
        const char* nameSuffix;
    } cases[] = {
        {".tif", "MV", "MV", ".tmp.tif"},
        {"", "MV", "MV", ".tmp"},
        {".shx", "MVLONG", "MVL", ".tmp.shx"},
    };
    for (const Case& c : cases) {
        std::string path;
        {
            CTempFile t(FALSE, c.extension, c.prefix);
            // The name is copied because t ends with this block, and the check for deletion needs
            // the path afterwards.
            path = t.str();
            EXPECT_TRUE(IsTempName(path, folder_, c.namePrefix, c.nameSuffix)) << path;
            struct stat st {};
            // lstat does not follow links, so a symbolic link under this name would fail the
            // regular file check that follows.
            ASSERT_EQ(lstat(t, &st), 0) << path;
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(st.st_size, 0);
        }
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "deleted with its object: " << path;
    }
}

TEST_F(CTempFileTest, KeptFileStays) {
    std::string path;
    {
        CTempFile t(TRUE, "", "MV");
        path = t.str();
        EXPECT_EQ(t.m_bKeep, 1);
    }
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // Both objects are alive at once, so their names must differ while both files exist.
    CTempFile a, b;
    EXPECT_NE(a, b);
}

TEST_F(CTempFileTest, NoFolderGivesEmptyPath) {
    setenv("TMPDIR", "/nonexistent-folder-for-test", 1);
    CTempFile t;
    EXPECT_TRUE(t.IsEmpty());
}

// A free name in a private folder: nothing is made, the server creates the file.
TEST_F(CTempFileTest, FreeNameInAPrivateFolderMakesNoFileAndTakesTheFolderWithItsLastFile) {
    const std::string exchange = folder_ + "/exchange";
    ASSERT_EQ(mkdir(exchange.c_str(), 0700), 0);
    // mkdir filters its mode through the umask, while chmod sets the bits exactly.
    ASSERT_EQ(chmod(exchange.c_str(), 0700), 0);
    std::string first, second;
    {
        CTempFile a(exchange.c_str(), "", "MV");
        CTempFile b(exchange.c_str(), ".dxf", "MV");
        first = a.str();
        second = b.str();
        const std::pair<std::string, std::string> names[] = {{first, ""}, {second, ".dxf"}};
        for (const auto& [path, extension] : names) {
            const std::string name = std::filesystem::path(path).filename().string();
            ASSERT_EQ(std::filesystem::path(path).parent_path().string(), exchange) << path;
            // At least one digit must remain between prefix and extension. The check also keeps
            // the subtraction below from wrapping around, as sizes are unsigned.
            ASSERT_GT(name.size(), 2 + extension.size()) << name;
            EXPECT_EQ(name.substr(0, 2), "MV");
            EXPECT_EQ(name.substr(name.size() - extension.size()), extension);
            // For a name such as "MV123.dxf", 9 - 2 - 4 leaves three characters from index 2,
            // which are "123".
            const std::string number = name.substr(2, name.size() - 2 - extension.size());
            EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file is made: " << path;
        }
        EXPECT_NE(first, second);
        // The other program writes both files; the first one goes with its object.
        std::FILE* f = std::fopen(first.c_str(), "w");
        // No file was reserved, so the test plays the part of the program that writes under the
        // name it was given.
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        f = std::fopen(second.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Objects end in reverse order of construction: b goes first, while the file of a is still in
    // the folder, so the folder can only go with a.
    EXPECT_NE(access(first.c_str(), F_OK), 0);
    EXPECT_NE(access(second.c_str(), F_OK), 0);
    EXPECT_NE(access(exchange.c_str(), F_OK), 0) << "the folder goes with its last file";
}

TEST_F(CTempFileTest, AFolderOthersCanEnterOrThatIsMissingGivesNoName) {
    const std::string open = folder_ + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // Under a usual umask of 022, mkdir alone could not give 0777, so chmod is what really opens
    // the folder to others.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string file = folder_ + "/file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // These are, in order, a folder with access for everyone, a plain file, a path that does not
    // exist, a relative path and an empty one. Each must leave the object with an empty path.
    for (const std::string& folder : {open, file, folder_ + "/missing", std::string("relative"), std::string()}) {
        CTempFile t(folder.c_str(), "", "MV");
        EXPECT_TRUE(t.IsEmpty()) << folder;
    }
    // The folder is empty, so removing it would have succeeded; its presence shows that an object
    // which got no name leaves the folder alone.
    EXPECT_EQ(access(open.c_str(), F_OK), 0) << "a folder the object did not use stays";
}

}  // namespace
