// Temporary files made with their final name.
#include "ttempfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class CTempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-ttempfile-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(CTempFileTest, NameInTheTemporaryFolderCreatedPrivately) {
    struct Case {
        const char* extension;
        const char* prefix;
        std::string pattern;
    } cases[] = {
        {".tif", "MV", "/MV[0-9A-F]{8}\\.tmp\\.tif"},
        {"", "MV", "/MV[0-9A-F]{8}\\.tmp"},
        {".shx", "MVLONG", "/MVL[0-9A-F]{8}\\.tmp\\.shx"},
    };
    for (const Case& c : cases) {
        std::string path;
        {
            CTempFile t(FALSE, c.extension, c.prefix);
            path = t.str();
            EXPECT_TRUE(std::regex_match(path, std::regex(folder_ + c.pattern))) << path;
            struct stat st {};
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
    CTempFile a, b;
    EXPECT_NE(a, b);
}

TEST_F(CTempFileTest, NoFolderGivesEmptyPath) {
    setenv("TMPDIR", "/nonexistent-folder-for-test", 1);
    CTempFile t;
    EXPECT_TRUE(t.IsEmpty());
}

}  // namespace
