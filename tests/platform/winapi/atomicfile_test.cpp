// Whole-file replacement: what stays when a write fails, links, files that are
// not regular, permissions.
#include "platform/winapi/atomicfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using morvalen::winapi::AtomicFile;
using morvalen::winapi::AtomicResult;
using morvalen::winapi::AtomicStep;
using morvalen::winapi::WriteFileAtomic;

namespace {

// Gives each test a folder of its own, in which Put makes the starting file and WriteFileAtomic or
// an AtomicFile then replaces it. The outcome is judged from outside: Get reads the bytes, ModeOf
// the permissions, and NamesIn shows leftovers, since the temporary file sits beside its target
// until it is committed or dropped. Work that lowers a process limit or could block runs in a
// forked child, which reports to the parent through its exit status.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array, copied to
        // dir_ only afterwards.
        char tmpl[] = "/tmp/mv-atomic-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // A test may stop while its folder is read-only, and entries cannot be removed from such a
        // folder. The error_code forms keep a failed cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static void Put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
        // The unnamed stream is closed at the end of this statement, so the bytes are written
        // before the mode is set.
        std::ofstream(path, std::ios::binary) << bytes;
        // chmod sets the mode exactly, whereas a mode given at creation would be cut by the umask.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // A file that cannot be opened reads as an empty string, so compare with known contents to
    // show that it exists.
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Follows links, so a link yields its target's mode. The mask drops the file type and keeps
    // the permission, set-id and sticky bits.
    static mode_t ModeOf(const std::string& path) {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    // The names in a folder, so that a temporary file left behind shows.
    static std::vector<std::string> NamesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets the result be compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

using NameList = std::vector<std::string>;

TEST_F(AtomicFileTest, ReplacesTheFileAndKeepsItsMode) {
    // 0444 has to come last: Put reopens the same file on each pass, and a read-only one would
    // refuse that to a user other than root.
    for (mode_t mode : {mode_t(0640), mode_t(0600), mode_t(0755), mode_t(0444)}) {
        const std::string target = Path("doc.txt");
        Put(target, "old contents", mode);
        const AtomicResult r = WriteFileAtomic(target, std::string("new"));
        ASSERT_TRUE(r.Ok()) << r.Text();
        EXPECT_EQ(r.step, AtomicStep::None);
        EXPECT_EQ(Get(target), "new");
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(NamesIn(dir_), NameList{"doc.txt"});
    }
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualModeUnderTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(0)}) {
        // The previous pass's file is removed first, or its mode would be kept instead of a new
        // one being worked out.
        const std::string target = Path("new.txt");
        ::unlink(target.c_str());
        // The umask belongs to the whole process. It is put back before the assertions, because a
        // failing ASSERT leaves the function at once.
        const mode_t old = ::umask(mask);
        const AtomicResult r = WriteFileAtomic(target, std::string("x"));
        ::umask(old);
        ASSERT_TRUE(r.Ok()) << r.Text();
        // For example, 0666 under mask 027 gives 0640, and under 077 gives 0600.
        EXPECT_EQ(ModeOf(target), 0666 & ~mask) << std::oct << mask;
    }
}

// The child writes 100 000 bytes with a 4 KiB file size limit (SIGXFSZ ignored,
// so that the write fails with EFBIG instead of killing it) and exits 0 when the
// failure was reported as it should be.
TEST_F(AtomicFileTest, WriteCutByTheFileSizeLimitLeavesTheOldFile) {
    const std::string target = Path("keep.bin");
    const std::string old(1000, 'o');
    for (bool inPieces : {false, true}) {
        Put(target, old, 0640);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            // Both soft and hard limits are lowered, which an ordinary process cannot undo, so
            // only the child does it. 4096 lies between the old 1000 bytes and the new 100 000.
            rlimit lim{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &lim);
            const std::string chunk(10000, 'n');
            AtomicResult r;
            if (inPieces) {
                AtomicFile f;
                bool ok = f.Open(target);
                // Ten chunks of 10 000 make the same 100 000 bytes as the other branch; the loop
                // stops at the first write that fails.
                for (int i = 0; ok && i < 10; ++i) ok = f.Write(chunk);
                // A failed write leaves nothing to commit.
                if (f.IsOpen() || f.Commit()) _exit(2);
                r = f.Result();
            } else {
                r = WriteFileAtomic(target, std::string(100000, 'n'));
            }
            // _exit rather than return: the child shares the folder and must not run on into
            // TearDown, which would delete it under the parent. Status 1 means a wrong report, 2 a
            // file still open or committed after the failure.
            _exit(r.error == EFBIG && r.step == AtomicStep::Write && r.Text() == std::strerror(EFBIG) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "in pieces: " << inPieces;
        EXPECT_EQ(Get(target), old);
        EXPECT_EQ(ModeOf(target), 0640u);
        // The child has ended without any cleanup by the fixture, so the temporary file must have
        // been removed by the failed write itself.
        EXPECT_EQ(NamesIn(dir_), NameList{"keep.bin"});
    }
}

TEST_F(AtomicFileTest, LinksAreWrittenThroughAndStay) {
    fs::create_directory(Path("real"));
    fs::create_directory(Path("links"));
    const std::string real = Path("real/file.txt");
    Put(real, "old", 0640);
    // links/second -> first -> ../real/file.txt: a chain of relative links.
    ASSERT_EQ(::symlink("../real/file.txt", Path("links/first").c_str()), 0);
    ASSERT_EQ(::symlink("first", Path("links/second").c_str()), 0);
    ASSERT_EQ(::symlink(Path("real/missing.txt").c_str(), Path("links/dangling").c_str()), 0);

    AtomicFile f;
    ASSERT_TRUE(f.Open(Path("links/second")));
    // A rename only works within one file system, and the folder of the link may be on another
    // than the real file.
    EXPECT_TRUE(fs::equivalent(fs::path(f.TempPath()).parent_path(), Path("real")));  // beside the real file
    EXPECT_TRUE(fs::equivalent(f.Target(), real));
    ASSERT_TRUE(f.Write(std::string("new")));
    ASSERT_TRUE(f.Commit()) << f.Result().Text();
    EXPECT_EQ(Get(real), "new");
    EXPECT_EQ(ModeOf(real), 0640u);
    // The link texts are compared, not just where they lead, so a link rewritten to an equivalent
    // path would show.
    EXPECT_EQ(fs::read_symlink(Path("links/second")), "first");
    EXPECT_EQ(fs::read_symlink(Path("links/first")), "../real/file.txt");

    // A link to a file that does not exist yet makes that file.
    ASSERT_TRUE(WriteFileAtomic(Path("links/dangling"), std::string("made")).Ok());
    EXPECT_EQ(Get(Path("real/missing.txt")), "made");
    EXPECT_TRUE(fs::is_symlink(Path("links/dangling")));

    // With kReplaceLink the link itself becomes the new file.
    ASSERT_TRUE(WriteFileAtomic(Path("links/first"), std::string("own"), AtomicFile::kReplaceLink).Ok());
    EXPECT_FALSE(fs::is_symlink(Path("links/first")));
    EXPECT_EQ(Get(Path("links/first")), "own");
    // The real file still has the bytes from the first commit, so this write did not pass through
    // the link.
    EXPECT_EQ(Get(real), "new");

    EXPECT_EQ(NamesIn(Path("real")), (NameList{"file.txt", "missing.txt"}));
    EXPECT_EQ(NamesIn(Path("links")), (NameList{"dangling", "first", "second"}));

    // A loop of links is reported, nothing is made.
    ASSERT_EQ(::symlink("b", Path("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", Path("b").c_str()), 0);
    // a leads to b and b back to a, so there is no final target. That counts as a Create failure;
    // Refused is for targets that were found to be of the wrong kind.
    const AtomicResult loop = WriteFileAtomic(Path("a"), std::string("x"));
    EXPECT_EQ(loop.error, ELOOP);
    EXPECT_EQ(loop.step, AtomicStep::Create);
    EXPECT_EQ(NamesIn(dir_), (NameList{"a", "b", "links", "real"}));
}

// Each write runs in a child under an alarm: opening a FIFO for writing would
// block, and the alarm would end the child with SIGALRM.
TEST_F(AtomicFileTest, TargetsThatAreNotRegularFilesAreRefused) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    // The link itself is harmless to replace, but the target is judged by what it leads to.
    ASSERT_EQ(::symlink("/dev/null", Path("to-null").c_str()), 0);
    struct Case {
        std::string target;
        int error;
        const char* text;
    } cases[] = {
        {Path("fifo"), EINVAL, "Not a regular file"},
        {"/dev/null", EINVAL, "Not a regular file"},
        {Path("to-null"), EINVAL, "Not a regular file"},
        {Path("folder"), EISDIR, "Is a directory"},
        {Path("folder/"), EISDIR, "Is a directory"},
        {Path("missing/"), EISDIR, "Is a directory"},
    };
    // Both folder spellings and a trailing slash on a missing name are tried: the slash asks for a
    // folder even when nothing is there.
    for (const Case& c : cases) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(5);
            const AtomicResult r = WriteFileAtomic(c.target, std::string("data"));
            AtomicFile f;
            const bool opened = f.Open(c.target);
            // Open must refuse just as WriteFileAtomic does, so a caller writing in pieces learns
            // of it before producing any data.
            const bool same = !opened && f.Result().error == r.error && f.Result().step == r.step;
            // The text is checked apart from the code because EINVAL alone would read "Invalid
            // argument" and not name the reason.
            _exit(same && r.error == c.error && r.step == AtomicStep::Refused && r.Text() == c.text ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The raw status is printed so that a child ended by the alarm can be told from one that
        // exited with 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.target << " status " << status;
    }
    struct stat st{};
    ASSERT_EQ(::lstat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Run as root, a rename could put an ordinary file in place of the device, so the node itself
    // is looked at.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    // The name "missing" is absent, so the refused trailing-slash target created nothing.
    EXPECT_EQ(NamesIn(dir_), (NameList{"fifo", "folder", "to-null"}));
}

TEST_F(AtomicFileTest, FailuresToMakeTheFileAreReported) {
    // Parent folders are not made on the way; the missing "no" is an error.
    AtomicResult r = WriteFileAtomic(Path("no/such/folder.txt"), std::string("x"));
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(r.step, AtomicStep::Create);
    EXPECT_EQ(r.Text(), "No such file or directory");
    r = WriteFileAtomic("", std::string("x"));
    EXPECT_EQ(r.error, ENOENT);

    Put(Path("file"), "old");
    // Here a regular file stands where a folder is needed, which gives ENOTDIR rather than ENOENT.
    r = WriteFileAtomic(Path("file/below"), std::string("x"));
    EXPECT_EQ(r.error, ENOTDIR);
    EXPECT_EQ(Get(Path("file")), "old");

    if (::geteuid() != 0) {  // root writes into read-only folders
        // The file itself stays writable. Replacement fails all the same, because the new file has
        // to be created in the folder.
        ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
        r = WriteFileAtomic(Path("file"), std::string("new"));
        EXPECT_EQ(r.error, EACCES);
        EXPECT_EQ(r.step, AtomicStep::Create);
        ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
        EXPECT_EQ(Get(Path("file")), "old");
    }
    EXPECT_EQ(NamesIn(dir_), NameList{"file"});
}

TEST_F(AtomicFileTest, OnlyACommitReplacesTheFile) {
    const std::string target = Path("doc");
    Put(target, "old");
    {
        AtomicFile f;  // destroyed uncommitted
        ASSERT_TRUE(f.Open(target));
        ASSERT_TRUE(f.Write(std::string("half")));
        // The bytes have gone to the temporary file, so readers of the target still see the old
        // contents.
        EXPECT_EQ(Get(target), "old");
    }
    EXPECT_EQ(NamesIn(dir_), NameList{"doc"});

    AtomicFile f;
    ASSERT_TRUE(f.Open(target));
    // Copied while the file is open, so that its absence can be checked after Discard.
    const std::string first = f.TempPath();
    f.Discard();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(f.Commit());
    // With nothing open, Commit fails with EBADF and does not touch the target.
    EXPECT_EQ(f.Result().error, EBADF);
    EXPECT_FALSE(f.Write(std::string("late")));

    // Opening again while open drops the first temporary file.
    ASSERT_TRUE(f.Open(target));
    const std::string second = f.TempPath();
    ASSERT_TRUE(f.Open(target));
    EXPECT_FALSE(fs::exists(second));

    // A library writing through (a dup of) the descriptor, then the writer's own
    // bytes after it; Commit places both.
    FILE* out = fdopen(dup(f.Fd()), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("through the descriptor, ", out);
    // This flushes the stream's buffer; it has to come before f.Write, or the two parts would land
    // in the wrong order.
    ASSERT_EQ(std::fclose(out), 0);
    ASSERT_TRUE(f.Write(std::string("then direct")));
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(Get(target), "through the descriptor, then direct");
    EXPECT_EQ(NamesIn(dir_), NameList{"doc"});
    // The first Commit ended the session, so a second finds nothing open and leaves the placed
    // file alone.
    EXPECT_FALSE(f.Commit());  // once only
    EXPECT_EQ(Get(target), "through the descriptor, then direct");
}

}  // namespace
