// Hostile input: each plot ends with 0 or 13, in seconds and in bounded
// memory. Each conversion runs in a child process, whose peak memory the
// kernel reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/cadexchange/hpgl/hpgltest.h"

using namespace hpgltest;

namespace {

// The error is the child's exit status: 0 or 13 from the converter, 99 for any other result, or
// 200 plus the signal number if a signal ended it.
struct Outcome {
    int error = -1;
    double seconds = 0;
    long peakMiB = 0;
};

// A crash or runaway allocation ends the child alone, so the remaining cases still run.
Outcome ConvertInChild(const TempFolder& f, const std::string& bytes) {
    std::string path = f.Write("hostile.plt", bytes);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int error = -1;
        CStringArray* list = ConvertHpglToEmf(CString(path.c_str()), &error, nullptr, nullptr, nullptr, 0, 0);
        if (list) {
            for (INT_PTR i = 0; i < list->GetSize(); ++i) unlink(static_cast<LPCTSTR>(list->GetAt(i)));
            delete list;
        }
        // Leaves at once, without exit handlers or flushing output buffers copied from the parent.
        // Returning instead would run the test's destructors in the child and delete the folder
        // the parent is still using.
        _exit(error == 0 || error == 13 ? error : 99);
    }
    Outcome o;
    int status = 0;
    struct rusage use {};
    // Gives the usage of this one child; getrusage for children would give the largest of all the
    // children so far.
    wait4(pid, &status, 0, &use);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A segmentation fault, signal 11, is thus reported as 211.
    o.error = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    // Linux counts the peak in KiB.
    o.peakMiB = use.ru_maxrss / 1024;
    return o;
}

}  // namespace

TEST(HpglHostile, EachEndsWithZeroOr13InSecondsAndBoundedMemory) {
    TempFolder f;
    std::string endlessPe = "IN;PD;PE";
    endlessPe.append(2'000'000, '?');
    std::string bigLabel = "IN;LB";
    bigLabel.append(10'000'000, 'W');
    std::string manyArcs = "IN;PD;PM0;";
    for (int i = 0; i < 200'000; ++i) manyArcs += "AA0,0,359;";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"negative pen", "SP-5;"},
        {"pen 300", "SP300;PD1,1;"},
        {"colour of pen 999", "PC999,255,0,0;"},
        {"width of pen 400", "PW1,400;"},
        {"line type 99", "LT99;"},
        {"user line type 20", "UL20,1,2;"},
        {"wedge with chord 0", "EW100,0,90,0;"},
        {"filled wedge with chord 0", "WG100,0,90,0;"},
        {"scale factors below 1", "SC0,0.5,0,0.5,2;"},
        {"99 fractional bits", "PE>99;"},
        {"an endless PE digit run", endlessPe},
        {"a 7-digit coordinate", "IN;PD1234567,1;PD5,5;"},
        {"a 10 MB label without terminator", bigLabel},
        {"200000 arcs in polygon mode", manyArcs},
        {"huge scaling", "IN;SC0,0.001,0,0.001;PD999999,999999;CI999999;"},
        {"huge wedge", "IN;SC0,0.001,0,0.001;WG999999,0,360,0.001;"},
    };
    // The cases share one folder, and each overwrites the plot of the one before.
    for (const Case& c : cases) {
        Outcome o = ConvertInChild(f, c.bytes);
        EXPECT_TRUE(o.error == 0 || o.error == 13) << c.what << ": ended with " << o.error;
        EXPECT_LT(o.seconds, 60) << c.what;
        EXPECT_LT(o.peakMiB, 2048) << c.what;
        std::printf("%-36s error %d, %.2f s, %ld MiB\n", c.what, o.error, o.seconds, o.peakMiB);
    }
    // Looked at once for all the cases: a child deletes the pages it was given, so a file here was
    // left by a failed or killed conversion.
    EXPECT_TRUE(f.Files("H2E").empty());
}
