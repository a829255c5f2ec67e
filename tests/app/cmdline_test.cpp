// The command line: the request id, the files it names, and the program run
// on such command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "tests/app/apptest.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;
using apptest::RunProgram;

// An id of 0 means that the arguments are no request.
struct IdCase {
    std::vector<CString> args;
    DWORD id;
};

TEST(CommandLine, RequestIdIsALoneArgumentOfDigits) {
    // At most ten digits count, leading zeros included: "0000000001" is 1, while the same with
    // eleven digits is 0. 4294967295 is the largest DWORD, and one more gives 0 instead of
    // wrapping round. Signs, blanks, quotes and a second argument each rule a request out.
    for (const IdCase& c : {IdCase{{"1"}, 1}, IdCase{{"12"}, 12}, IdCase{{"0012"}, 12},
                            IdCase{{"4294967295"}, 4294967295u}, IdCase{{"0000000001"}, 1},
                            // not a request: the editor starts
                            IdCase{{}, 0}, IdCase{{""}, 0}, IdCase{{"0"}, 0}, IdCase{{"000"}, 0},
                            IdCase{{"12abc"}, 0}, IdCase{{"+7"}, 0}, IdCase{{"-1"}, 0}, IdCase{{" 12"}, 0},
                            IdCase{{"12 "}, 0}, IdCase{{"4294967296"}, 0}, IdCase{{"99999999999"}, 0},
                            IdCase{{"00000000001"}, 0}, IdCase{{"2024 plan.tif"}, 0}, IdCase{{"12", "a.tif"}, 0},
                            IdCase{{"12;a.tif"}, 0}, IdCase{{"\"12\""}, 0}, IdCase{{"0x10"}, 0},
                            IdCase{{"\xd9\xa3"}, 0}}) {
        std::string shown;
        // The brackets make empty arguments and blanks at the ends visible in a failure message.
        for (const CString& a : c.args) shown += "[" + a.str() + "]";
        EXPECT_EQ(CommandLineRequestId(c.args), c.id) << shown;
    }
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/mvcmdlineXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The names are the awkward ones on purpose: a blank, a lone digit that could pass for an
        // id, the separator ';' and quotes that belong to the name.
        for (const char* name : {"drawing.tif", "with space.qzj", "0", "x;y.tif", "\"quoted\".tif"})
            std::ofstream(dir / name) << "x";
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there and does not throw, so cleaning up
        // cannot end the test run.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string At(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

// Three pieces go in and two come out. The middle one loses its quotes, and the missing file is
// dropped without disturbing the order of the others.
TEST_F(Files, ExistingPiecesInOrderQuotesStrippedMissingSkipped) {
    const std::string line = At("drawing.tif") + ";\"" + At("with space.qzj") + "\";" + At("missing.tif");
    const std::vector<CString> files = CommandLineFiles(line.c_str());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], CString(At("drawing.tif").c_str()));
    EXPECT_EQ(files[1], CString(At("with space.qzj").c_str()));
}

struct PieceCase {
    std::string piece;  // relative to the fixture's folder
    bool found;
};

TEST_F(Files, OneQuoteEachSideAtMost) {
    const std::string d = dir.string() + "/";
    // One quote is taken from each side if it is there, so a missing partner does no harm. Doubled
    // quotes leave one pair in the name, and no such file exists. A leading blank counts as part
    // of the name too. Pieces that end up empty name nothing.
    for (const PieceCase& c : {PieceCase{"\"" + d + "drawing.tif", true}, PieceCase{d + "drawing.tif\"", true},
                               PieceCase{"\"" + d + "drawing.tif\"", true},
                               PieceCase{"\"\"" + d + "drawing.tif\"\"", false},
                               PieceCase{" " + d + "drawing.tif", false}, PieceCase{"\"\"", false},
                               PieceCase{"\"", false}, PieceCase{"", false}, PieceCase{";;", false}}) {
        EXPECT_EQ(CommandLineFiles(c.piece.c_str()).size(), c.found ? 1u : 0u) << c.piece;
    }
}

TEST_F(Files, RelativePiecesBecomeFullPaths) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const std::vector<CString> files = CommandLineFiles("missing;\"with space.qzj\";0");
    // The current folder belongs to the whole process. It is put back before the first assertion,
    // because a failing ASSERT returns at once and TearDown then removes the folder.
    fs::current_path(before);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], CString(At("with space.qzj").c_str()));
    EXPECT_EQ(files[1], CString(At("0").c_str()));
}

// An argument that names a file is that file, ';' and quotes in its name
// included; only an argument that names none is a list, split at the ';'
// outside quotes.
TEST_F(Files, AnArgumentNamingAFileIsThatFileElseAList) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    const std::string d = dir.string() + "/";
    // The quoted "x;y.tif" followed by ;0 names no file as a whole, so it is split, but only at
    // the ';' outside the quotes, which gives x;y.tif and 0. Without quotes, x;0 with full paths
    // gives just 0, because there is no file x. Files of several arguments are joined in argument
    // order.
    for (const Case& c : {Case{{At("x;y.tif")}, {At("x;y.tif")}},
                          Case{{At("\"quoted\".tif")}, {At("\"quoted\".tif")}},
                          Case{{"\"" + d + "x;y.tif\""}, {At("x;y.tif")}},
                          Case{{"\"" + d + "x;y.tif\";" + d + "0"}, {At("x;y.tif"), At("0")}},
                          Case{{d + "x;" + d + "0"}, {At("0")}},
                          Case{{At("drawing.tif"), At("with space.qzj") + ";" + At("0")},
                               {At("drawing.tif"), At("with space.qzj"), At("0")}},
                          Case{{"\"" + d + "drawing.tif"}, {At("drawing.tif")}},
                          Case{{}, {}}}) {
        std::vector<CString> args;
        for (const std::string& a : c.args) args.emplace_back(a.c_str());
        std::vector<CString> want;
        for (const std::string& f : c.files) want.emplace_back(f.c_str());
        EXPECT_EQ(CommandLineFiles(args), want) << (c.args.empty() ? std::string() : c.args.front());
    }
}

// --- the program on such command lines ----------------------------------------

const char* const kNoDisplay =
    "morvalen: no display: set DISPLAY (or WAYLAND_DISPLAY) to a running display, or start it under xvfb-run\n";

TEST_F(Files, WithoutADisplayEveryCommandLineThatIsNoRequestEndsWithTheMessageAndTwo) {
    apptest::PrivateEnv env;
    // "12" is a request id, but no request waits: the editor would start.
    for (const char* arg : {"", "0", "00", "12", "+7", "12abc"}) {
        // Each argument runs the program anew. All of them, the empty one included, must end the
        // same way: status 2, nothing on standard output and exactly the message on standard
        // error.
        const Outcome run = RunProgram(dir, {arg});
        EXPECT_EQ(run.status, 2) << '"' << arg << '"';
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, kNoDisplay);
    }
    // Nothing of the editor ran: no settings and no temporary file.
    EXPECT_FALSE(fs::exists(env.Store()));
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST_F(Files, WithoutADisplayNoFileOfTheCommandLineIsOpened) {
    apptest::PrivateEnv env;
    std::ofstream(dir / "plain.xml") << "<?xml version=\"1.0\"?>\r\n<QZJ version=\"65\" doctype=\"2\" filename=\"plain.xml\"/>";
    // One argument names an existing file and a missing one. The output has to be the plain
    // display message, with no word about either file, which shows that the display is checked
    // before the files are touched.
    const Outcome run = RunProgram(dir, {At("plain.xml") + ";" + At("missing.tif")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kNoDisplay);
}

}  // namespace
