// The command line: the request id, the files it names, and the program run
// on such command lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cmdline.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct IdCase {
    const char* text;
    DWORD id;
};

TEST(CommandLine, RequestIdIsTheNumberAtTheStart) {
    for (const IdCase& c : {IdCase{"", 0}, IdCase{"0", 0}, IdCase{"000", 0}, IdCase{"12", 12}, IdCase{" \t12", 12},
                            IdCase{"0012", 12}, IdCase{"+7", 7}, IdCase{"12;drawing.tif", 12},
                            IdCase{"12abc", 12}, IdCase{"abc", 0}, IdCase{"drawing.tif;12", 0},
                            IdCase{"\"12\"", 0}, IdCase{"0x10", 0}, IdCase{"-", 0},
                            IdCase{"4294967295", 4294967295u}, IdCase{"4294967296", 4294967295u},
                            IdCase{"99999999999999999999", 4294967295u}, IdCase{"-1", 4294967295u},
                            IdCase{"-4294967295", 1}}) {
        EXPECT_EQ(CommandLineRequestId(c.text), c.id) << '"' << c.text << '"';
    }
}

TEST(CommandLine, ArgumentsAreJoinedAsOneList) {
    char prog[] = "morvalen", a[] = "a.tif;b.tif", b[] = "with space.qzj", empty[] = "";
    char* argv[] = {prog, a, b, empty, nullptr};
    EXPECT_EQ(CommandLineText(4, argv), CString("a.tif;b.tif;with space.qzj;"));
    EXPECT_EQ(CommandLineText(1, argv), CString(""));
    EXPECT_EQ(CommandLineText(2, argv), CString("a.tif;b.tif"));
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mvcmdlineXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* name : {"drawing.tif", "with space.qzj", "0"}) std::ofstream(dir / name) << "x";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string At(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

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
    fs::current_path(before);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], CString(At("with space.qzj").c_str()));
    EXPECT_EQ(files[1], CString(At("0").c_str()));
}

// --- the program on such command lines ----------------------------------------

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program beside this test in the build tree, run with the arguments.
Outcome RunProgram(const fs::path& dir, const std::vector<std::string>& args) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "../../app/morvalen";
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = dir / "stdout", err = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome run;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << program;
    if (rc != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

TEST_F(Files, ProgramTakesOnlyANonZeroNumberAsARequest) {
    for (const char* arg : {"", "0", "00"}) {
        const Outcome run = RunProgram(dir, {arg});
        EXPECT_EQ(run.status, 0) << '"' << arg << '"';
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
    const Outcome request = RunProgram(dir, {"12"});
    EXPECT_EQ(request.status, 1);
    EXPECT_NE(request.err.find("request server"), std::string::npos);
}

TEST_F(Files, ProgramOpensTheExistingFilesAndSkipsTheRestSilently) {
    for (const char* name : {"plain.xml", "with space.xml"})
        std::ofstream(dir / name) << "<?xml version=\"1.0\"?>\r\n<QZJ version=\"65\" doctype=\"2\" filename=\"" << name
                                  << "\"/>";
    const Outcome run = RunProgram(dir, {At("plain.xml") + ";\"" + At("with space.xml") + "\";" + At("missing.tif")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const size_t first = run.out.find(At("plain.xml") + ":\n"), second = run.out.find(At("with space.xml") + ":\n");
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_EQ(run.out.find("missing"), std::string::npos) << run.out;
    // A missing file alone: nothing at all.
    const Outcome missing = RunProgram(dir, {At("missing.tif")});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out + missing.err, "");
}

}  // namespace
