// mvvectorize as a program: the generator's G4 TIFF in, JSON out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/vectorize/sheetgen.h"

namespace {

// Tests the program from outside, through the shell, by its exit code, its printed text and the
// files it leaves. Each test gets a fresh temporary directory from the fixture, writes its input
// there and calls Run, which sends both output streams to files in that directory. Read then
// fetches these files for the checks. A later Run overwrites both stream files, so they must be
// read before the next one.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened gives an empty string, not an error.
    s << f.rdbuf();
    return s.str();
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the chosen name in place of the X's.
        char tmpl[] = "/tmp/mvvectorize_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    // Runs mvvectorize with the arguments; its exit code.
    int Run(const std::string& args, const std::string& wrapper = "") {
        // args and wrapper are shell text: callers quote their own paths, and a wrapper goes in
        // front of the program as a command that starts it.
        const std::string cmd = wrapper + " " + MORVALEN_MVVECTORIZE + " " + args + " >'" + dir + "/stdout' 2>'" +
                                dir + "/stderr'";
        const int status = std::system(cmd.c_str());
        // system returns a wait status, not the exit code itself; -1 stands for a command that did
        // not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir;
    // The inner quotes make the shell pass the fifteen numbers as one argument.
    const std::string numbers = "-p '10 5 20 0 0 0 0 0 0 0 0 0 0 100 0'";
};

TEST_F(Program, WritesJsonWithTheCountsItPrints) {
    const Sheet sheet = DrawQualitySheet();
    ASSERT_TRUE(WriteSheetTiff(sheet, dir + "/sheet.tif"));
    ASSERT_EQ(Run(numbers + " '" + dir + "/sheet.tif' '" + dir + "/out.json'"), 0) << Read(dir + "/stderr");
    const std::string out = Read(dir + "/stdout");
    // Stays -1 when no line starts with "entities ", so the check for more than 100 fails too.
    int entities = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("entities ", 0) == 0) entities = std::stoi(line.substr(9));
    EXPECT_GT(entities, 100) << out;
    EXPECT_NE(out.find("circles "), std::string::npos);
    EXPECT_NE(out.find("trace "), std::string::npos);
    EXPECT_NE(out.find("vectors "), std::string::npos);
    EXPECT_EQ(std::system(("python3 -m json.tool '" + dir + "/out.json' >/dev/null").c_str()), 0);
    // Counts the elements at the top level of the JSON, to be compared with the printed count.
    const std::string count = "python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' '" + dir +
                              "/out.json' >'" + dir + "/count'";
    // Fatal on failure, since stoi below would throw on an empty count file.
    ASSERT_EQ(std::system(count.c_str()), 0);
    EXPECT_EQ(std::stoi(Read(dir + "/count")), entities);
    // The output has the modes of any new file.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask is put back at once.
    umask(mask);
    struct stat st = {};
    ASSERT_EQ(stat((dir + "/out.json").c_str(), &st), 0);
    // With a mask of 022 the expected mode is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Program, APositiveLineWidthTakesTheCentreLineRoad) {
    // A line 5 pixels thick: its outline gives four entities, its centre-line
    // one line.
    Sheet sheet;
    sheet.width = 400;
    sheet.height = 100;
    sheet.dpi = 300;
    // 400 pixels at 8 to a byte.
    sheet.stride = 50;
    sheet.bits.assign(size_t(sheet.stride) * 100, 0);
    // The leftmost pixel is a byte's highest bit: x = 50 is bit 0x20 of byte 6 in its row.
    for (int y = 40; y < 45; ++y)
        for (int x = 50; x < 350; ++x) sheet.bits[size_t(y) * 50 + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    ASSERT_TRUE(WriteSheetTiff(sheet, dir + "/line.tif"));
    const std::string centreline = "-p '35 2 20 12 3 0 0 0 26 26 20 25 1 100 0'";
    ASSERT_EQ(Run(centreline + " '" + dir + "/line.tif' '" + dir + "/out.json'"), 0) << Read(dir + "/stderr");
    const std::string out = Read(dir + "/stdout");
    // The line break in the pattern keeps a count such as 10 from matching.
    EXPECT_NE(out.find("entities 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("lines 1\n"), std::string::npos) << out;
    ASSERT_EQ(Run(numbers + " '" + dir + "/line.tif' '" + dir + "/out.json'"), 0);
    EXPECT_NE(Read(dir + "/stdout").find("entities 4\n"), std::string::npos) << Read(dir + "/stdout");
}

TEST_F(Program, ADamagedTiffLeavesTheOutputAsItWas) {
    const Sheet sheet = DrawQualitySheet();
    ASSERT_TRUE(WriteSheetTiff(sheet, dir + "/sheet.tif"));
    const std::string whole = Read(dir + "/sheet.tif");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // program runs.
    std::ofstream(dir + "/damaged.tif", std::ios::binary) << whole.substr(0, 300);
    std::ofstream(dir + "/out.json") << "keep";
    EXPECT_EQ(Run(numbers + " '" + dir + "/damaged.tif' '" + dir + "/out.json'"), 3);
    EXPECT_FALSE(Read(dir + "/stderr").empty());
    // A run that opened its output for writing before reading the input would have emptied this
    // file.
    EXPECT_EQ(Read(dir + "/out.json"), "keep");
    EXPECT_EQ(Run(numbers + " '" + dir + "/missing.tif' '" + dir + "/out.json'"), 3);
}

TEST_F(Program, CtrlCCancelsWithFiveAndWritesNothing) {
    // The A0 sheet takes seconds; Ctrl-C comes after 0.3 s.
    ASSERT_TRUE(WriteSheetTiff(DrawBenchSheet(), dir + "/a0.tif"));
    // Without --preserve-status, timeout would return its own 124 instead of the program's code.
    EXPECT_EQ(Run(numbers + " '" + dir + "/a0.tif' '" + dir + "/out.json'", "timeout --preserve-status -s INT 0.3"), 5);
    EXPECT_NE(Read(dir + "/stderr").find("cancelled"), std::string::npos);
    // The directory is new for this test, so an existing out.json could come only from this run.
    EXPECT_NE(access((dir + "/out.json").c_str(), F_OK), 0);
}

TEST_F(Program, HelpPrintsTheUsageAndExitsWithZero) {
    for (const char* args : {"--help", "-h", "-s Set --help"}) {
        EXPECT_EQ(Run(args), 0) << args;
        // rfind from position 0 matches only at the very start of the text.
        EXPECT_EQ(Read(dir + "/stdout").rfind("usage: mvvectorize", 0), 0u) << args;
        EXPECT_TRUE(Read(dir + "/stderr").empty()) << args;
    }
}

TEST_F(Program, BadArgumentsExitWithTwo) {
    // In turn: no arguments, one path, three numbers instead of fifteen, the option -x, and -p
    // together with -s. The test creates no a.tif; a missing input gives 3 above, so 2 shows that
    // the arguments are judged first.
    const std::string cases[] = {"", numbers + " a.tif", "-p '1 2 3' a.tif b.json", "-x a.tif b.json",
                                 numbers + " -s Set a.tif b.json"};
    for (const std::string& args : cases)
        EXPECT_EQ(Run(args), 2) << args;
}

}  // namespace
