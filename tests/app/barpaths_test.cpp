// The bars' path helpers: shortening a path to a width, the filter's
// patterns over a folder, the pause box's number and the uri-list of a drop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/barpaths.h"
#include "platform/winapi/dropfiles.h"

namespace fs = std::filesystem;

namespace {

// Every character 10 pixels wide.
int Width10(const CString& s) { return s.GetLength() * 10; }

// An empty folder for each test, named after the process and the test so that parallel runs do not
// meet, and removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("bars_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void Touch(const std::string& name) { std::ofstream(root / name) << "x"; }
    // Ends with '/', so tests append names directly, and expected paths are built in the same way.
    std::string Folder() const { return root.string() + "/"; }
    fs::path root;
};

} // namespace

TEST(CompactPathToWidth, FitsShortensOrGivesDots) {
    struct Case {
        const char* path;
        int width;
        const char* expected;
    };
    // At 10 pixels a character, width 200 holds 20: "/drawing.tif" takes 12 and the dots 3, which
    // leaves 5 for "/data". Width 150 holds exactly the dots and the name. Width 100 holds 10: the
    // dots and the slash take 4, so the last 6 characters, "ng.tif", remain.
    const Case cases[] = {
            // Fits whole: unchanged.
            {"/data/plans/a.tif", 170, "/data/plans/a.tif"},
            {"/data/plans/a.tif", 1000, "/data/plans/a.tif"},
            // Three characters or less: as many dots.
            {"/data/plans/a.tif", 30, "..."},
            {"/data/plans/a.tif", 25, ".."},
            {"/data/plans/a.tif", 5, ""},
            // The folder part goes first, the name stays.
            {"/data/plans/drawing.tif", 200, "/data.../drawing.tif"},
            {"/data/plans/drawing.tif", 150, ".../drawing.tif"},
            // Then the name loses its start.
            {"/data/plans/drawing.tif", 100, ".../ng.tif"},
    };
    for (const Case& c : cases) {
        const CString got = CompactPathToWidth(c.path, Width10, c.width);
        EXPECT_STREQ(got, c.expected) << c.path << " @" << c.width;
        // Whatever is cut, the result must not be wider than asked, even when only dots or nothing
        // fit.
        EXPECT_LE(got.GetLength() * 10, c.width) << c.path << " @" << c.width;
    }
}

TEST(CompactPathToWidth, LibraryPathKeepsTheStartOfItsFolderAndTheLastName) {
    // What the symbol bar's box shows of a long library folder.
    const CString got = CompactPathToWidth("/home/user/symbols/Fire", Width10, 160);
    EXPECT_STREQ(got, "/home/us.../Fire");
}

TEST(SplitFilterPatterns, BlanksCommasSemicolonsAndEmptyPieces) {
    EXPECT_EQ(SplitFilterPatterns("*.cal,*.c4;*.tif"), (std::vector<std::string>{"*.cal", "*.c4", "*.tif"}));
    // Each separator ends a piece and neighbouring ones are not merged, so two blanks give an
    // empty piece between them and an empty text gives one empty piece. ReadFolderMatches has to
    // cope with those.
    EXPECT_EQ(SplitFilterPatterns("*.a  *.b"), (std::vector<std::string>{"*.a", "", "*.b"}));
    EXPECT_EQ(SplitFilterPatterns(""), (std::vector<std::string>{""}));
}

TEST_F(TempFolder, FilterListsTheKindsTogetherSortedAndTwiceWhenMatchedTwice) {
    for (const char* name : {"b.tif", "a.cal", "c.c4", "d.txt", "A2.TIF"}) Touch(name);
    fs::create_directory(root / "z.tif"); // a folder is no file
    // Matching and sorting both ignore case: "*.tif" finds "A2.TIF", and it comes after "a.cal"
    // because '.' sorts before '2'. By plain byte order the capital would come first.
    EXPECT_EQ(ReadFolderMatches(Folder(), "*.cal,*.c4,*.tif"),
              (std::vector<std::string>{"a.cal", "A2.TIF", "b.tif", "c.c4"}));
    // The matches of each pattern are added without removing duplicates, so "b.tif" appears once
    // for "*.tif" and once for "b*".
    EXPECT_EQ(ReadFolderMatches(Folder(), "*.tif b*"), (std::vector<std::string>{"A2.TIF", "b.tif", "b.tif"}));
    EXPECT_EQ(ReadFolderMatches(Folder(), "*.*").size(), 5u);
    // Three empty patterns match nothing, rather than everything.
    EXPECT_TRUE(ReadFolderMatches(Folder(), ",,").empty());
    EXPECT_TRUE(ReadFolderMatches(Folder() + "gone/", "*.*").empty());
    // An empty folder name gives no files; it is not read as the current or the root folder.
    EXPECT_TRUE(ReadFolderMatches("", "*.*").empty());
}

TEST(ParsePauseSeconds, LeadingNumber) {
    EXPECT_EQ(ParsePauseSeconds("10s"), 10);
    EXPECT_EQ(ParsePauseSeconds("3s"), 3);
    // Without a leading digit the result is zero, so callers have to expect a pause of zero
    // seconds.
    EXPECT_EQ(ParsePauseSeconds("s"), 0);
    EXPECT_EQ(ParsePauseSeconds(""), 0);
}

TEST(DecodeFileUri, LocalFilesOnly) {
    struct Case {
        const char* uri;
        bool ok;
        const char* path;
    };
    // The host must be empty or localhost in either case. A broken escape such as "%zz" or "%4"
    // refuses the whole address instead of being kept as text, and "%00" is refused since a zero
    // would end the path early for C functions. A fragment is dropped.
    const Case cases[] = {
            {"file:///tmp/a%20b.qzj", true, "/tmp/a b.qzj"},
            {"file://localhost/tmp/x.tif", true, "/tmp/x.tif"},
            {"FILE://LocalHost/tmp/x.tif", true, "/tmp/x.tif"},
            {"file://otherhost/tmp/x.tif", false, ""},
            {"http://example.org/x.tif", false, ""},
            {"file:/tmp/x.tif", false, ""},
            {"file://", false, ""},
            {"file:///tmp/%zz", false, ""},
            {"file:///tmp/%4", false, ""},
            {"file:///tmp/a%00b", false, ""},
            {"file:///tmp/x.tif#frag", true, "/tmp/x.tif"},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(DecodeFileUri(c.uri, &path), c.ok) << c.uri;
        // The path is compared only after success; what it holds after a refusal is not settled
        // here.
        if (c.ok) {
            EXPECT_EQ(path, c.path) << c.uri;
        }
    }
}

TEST_F(TempFolder, UriListKeepsExistingRegularFiles) {
    Touch("one two.qzj");
    Touch("b.tif");
    fs::create_directory(root / "sub");
    // Mixes a comment, a missing file, a folder, a web address and an empty line with two good
    // files. The last line has no line end and must still be read.
    const std::string list = "# comment\r\nfile://" + Folder() + "one%20two.qzj\r\n" + "file://" + Folder() +
                             "missing.qzj\r\n" + "file://" + Folder() + "sub\r\n" +
                             "https://x/y\r\n\r\nfile://localhost" + Folder() + "b.tif";
    // The survivors keep the order of the list, with "%20" decoded to a blank.
    EXPECT_EQ(ReadUriList(list), (std::vector<std::string>{Folder() + "one two.qzj", Folder() + "b.tif"}));
    EXPECT_TRUE(ReadUriList("").empty());
}

TEST_F(TempFolder, CanonicalPathsCompareAfterNormalising) {
    Touch("a.qzj");
    fs::create_directory(root / "sub");
    EXPECT_EQ(CanonicalPath(Folder() + "sub/../a.qzj"), CanonicalPath(Folder() + "a.qzj"));
    // "./" and the doubled slash go, but one '/' stays at the end.
    EXPECT_EQ(CanonicalPath(Folder() + "./sub//"), Folder() + "sub/");
    // Names that differ only in case stay different, unlike in the filter's matching.
    EXPECT_NE(CanonicalPath(Folder() + "A.qzj"), CanonicalPath(Folder() + "a.qzj"));
}
