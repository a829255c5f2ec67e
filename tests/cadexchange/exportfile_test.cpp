// Every writer's file appears whole or not at all: refused targets, failed
// writes and FALSE from a writer leave an old target byte for byte and no
// temporary file, with the path and the reason in the error text.
#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cadexchange/exportfilters.h"
#include "tests/cadexchange/exporttest.h"

namespace {

using exporttest::Drive;
using exporttest::Layers;
using exporttest::ReadBytes;
using exporttest::ScratchFolder;
using exporttest::WriteBytes;

// Numeric id used as both user and group when the child gives up root. It matters only if the
// tests run as root, because root passes the permission checks that the unwritable folder case
// relies on.
constexpr uid_t kNobody = 65534;

// A drawing of many lines: well over 4 KiB in every format.
BOOL ManyLines(CVecExport& x) {
    // The lines run from x 0 to 299900 and up to y 500000, inside the 1000000 square that the
    // callers pass as extents.
    for (int i = 0; i < 3000; ++i)
        if (!x.Line(i * 100, 0, i * 100, 500000, static_cast<COLORREF>(-1), 0)) return FALSE;
    return TRUE;
}

struct Outcome {
    // Starts as true so that a run that never got as far as an export, such as a failed pipe,
    // trips the caller's EXPECT_FALSE instead of passing as a refused export.
    bool exported = true;
    std::string error;
};

// Runs the export in a child process (which may lower its file size limit or
// drop root's rights first) and brings back its result and error text.
Outcome ExportInChild(int code, const std::string& target, bool limitSize, bool dropRoot) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    // A size limit or a dropped user id cannot be taken back by the process, so each export gets a
    // process of its own and the test runner keeps its rights.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (limitSize) {
            // The default action of SIGXFSZ would kill the child at the limit. Ignored, the write
            // fails with EFBIG instead and the writer has an error to report.
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit in bytes. ManyLines produces more than this in each tested
            // format, and the limit does not touch the pipe, so the error text still gets through.
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The group has to change first: once the user id is no longer root, setgid would be
        // refused. Exit code 3 is above 1, which the parent reports as a child that could not run.
        if (dropRoot && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
        Layers layers{{0, "0", RGB(0, 0, 0)}};
        std::unique_ptr<CVecExport> x(CreateExportFilter(code));
        const BOOL ok = Drive(*x, target, CRect(0, 0, 1000000, 1000000), &layers.map, ManyLines);
        // Taken before the writer is destroyed, since the text is asked from the writer itself.
        const CString text = x->GetErrorText();
        // _exit runs no destructors, so the writer is deleted by hand. Its cleanup is then
        // finished before the parent looks for leftover files.
        x.reset();
        if (write(fds[1], text.GetString(), static_cast<size_t>(text.GetLength())) < 0) _exit(4);
        // _exit rather than exit, so that the copy of the test runner in the child neither flushes
        // inherited output buffers nor runs exit handlers.
        _exit(ok ? 0 : 1);
    }
    // As long as the parent holds its own copy of the write end, read would never report the end
    // of the data and the loop below would hang.
    close(fds[1]);
    Outcome o;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) o.error.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained; the other way round, a child blocked on a full pipe
    // would never exit.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Only 0 and 1 are results of an export; 3 and 4 say that the child failed to drop its rights
    // or to send its text.
    EXPECT_LE(WEXITSTATUS(status), 1) << "the child could not run the export";
    o.exported = WEXITSTATUS(status) == 0;
    return o;
}

TEST(ExportOutput, FailuresLeaveTheOldTargetAndNoTemporaryFile) {
    struct Case {
        // Shown in the trace, and also compared with "folder" further down, so renaming that case
        // would silently switch off its directory check.
        const char* what;
        const char* reason;
        std::function<std::string(ScratchFolder&)> setUp; // the target
        bool limitSize, dropRoot;
    } cases[] = {
            {"unwritable folder", "Permission denied",
             [](ScratchFolder& f) {
                 // mkdtemp makes the folder with mode 0700. Without this the child, running as
                 // another user, would be stopped here and not at the locked folder below.
                 chmod(f.dir.c_str(), 0755);
                 const std::string sub = f.Path("locked");
                 mkdir(sub.c_str(), 0755);
                 WriteBytes(sub + "/out", "old bytes");
                 // The file itself is writable for everyone, so the refusal can come only from the
                 // folder that holds it.
                 chmod((sub + "/out").c_str(), 0666);
                 chmod(sub.c_str(), 0555);
                 return sub + "/out";
             },
             false, true},
            {"read-only target", "Permission denied",
             [](ScratchFolder& f) {
                 const std::string t = f.Path("out");
                 WriteBytes(t, "old bytes");
                 // This case keeps root's rights, so a read-only target has to be refused even
                 // when the tests run as root.
                 chmod(t.c_str(), 0444);
                 return t;
             },
             false, false},
            {"folder", "Is a directory",
             [](ScratchFolder& f) {
                 mkdir(f.Path("out").c_str(), 0755);
                 return f.Path("out");
             },
             false, false},
            {"device", "Not a regular file", [](ScratchFolder&) { return std::string("/dev/full"); }, false, false},
            {"file size limit", "File too large",
             [](ScratchFolder& f) {
                 WriteBytes(f.Path("out"), "old bytes");
                 return f.Path("out");
             },
             true, false},
    };
    // 4..7: the AutoCAD writer's DXF codes.
    for (int code : {4, 7, 8, 9, 10, 11}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", export code " + std::to_string(code));
            ScratchFolder f;
            const std::string target = c.setUp(f);
            const bool isFile = std::filesystem::is_regular_file(target) && target.rfind("/dev/", 0) != 0;
            const std::string before = isFile ? ReadBytes(target) : std::string();
            // Other entries live in /dev, so only their number is compared, taken just before the
            // export.
            const auto devBefore = std::distance(std::filesystem::directory_iterator("/dev"), {});
            const Outcome o = ExportInChild(code, target, c.limitSize, c.dropRoot);
            EXPECT_FALSE(o.exported);
            EXPECT_NE(o.error.find(target), std::string::npos) << o.error;
            EXPECT_NE(o.error.find(c.reason), std::string::npos) << o.error;
            if (isFile) {
                EXPECT_EQ(ReadBytes(target), before);
            }
            if (std::string(c.what) == "folder") {
                EXPECT_TRUE(std::filesystem::is_directory(target));
            }
            // Nothing else in the target's folder.
            const auto folder = std::filesystem::path(target).parent_path();
            if (folder == "/dev") {
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/dev"), {}), devBefore);
            } else {
                // For the locked case this is the subfolder, not the scratch folder, because the
                // listing follows the target's parent.
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    EXPECT_EQ(e.path(), std::filesystem::path(target)) << "left behind";
            }
        }
    }
}

TEST(ExportOutput, AWriterDeletedWithoutCloseLeavesNothing) {
    for (int code : {8, 9, 10, 11}) {
        ScratchFolder f;
        const std::string target = f.Path("out");
        WriteBytes(target, "old bytes");
        {
            std::unique_ptr<CVecExport> x(CreateExportFilter(code));
            ASSERT_TRUE(x->Open(target.c_str(), target.c_str()));
            ASSERT_TRUE(x->WriteHeader(0, 0, 1000000, 1000000));
            ASSERT_TRUE(x->Line(0, 0, 1000, 1000, 0, 0));
            // Proves that a temporary file exists at this point; otherwise finding none after the
            // deletion would mean nothing.
            EXPECT_EQ(f.Names().size(), 2u) << code; // the target and the temporary file
        }
        EXPECT_EQ(ReadBytes(target), "old bytes") << code;
        EXPECT_EQ(f.Names(), std::vector<std::string>{"out"}) << code;
    }
}

TEST(ExportOutput, ASuccessfulExportReplacesTheTargetAndKeepsItsMode) {
    for (int code : {4, 5, 6, 7, 8, 9, 10, 11}) {
        ScratchFolder f;
        const std::string target = f.Path("out");
        WriteBytes(target, "old bytes");
        // Differs from the 0644 that a new file gets under the common umask 022, so a replacement
        // that lost the old mode would show.
        chmod(target.c_str(), 0640);
        std::unique_ptr<CVecExport> x(CreateExportFilter(code));
        Layers layers{{0, "0", RGB(0, 0, 0)}};
        ASSERT_TRUE(Drive(*x, target, CRect(0, 0, 1000000, 1000000), &layers.map, ManyLines)) << code;
        EXPECT_TRUE(x->GetErrorText().IsEmpty());
        // Also backs the size limit case above: output of 4096 bytes or less would never reach
        // that limit.
        EXPECT_GT(ReadBytes(target).size(), 4096u);
        EXPECT_EQ(f.Names(), std::vector<std::string>{"out"});
        struct stat st {};
        stat(target.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

} // namespace
