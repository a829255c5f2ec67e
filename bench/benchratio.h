// Time ratios of a benchmark program, always ours / peer (below 1 we are
// faster), each time the median over the repetitions of a benchmark: the
// reporter keeps every repetition's time, and RatioInitialize has the benchmarks
// run with their repetitions interleaved at random unless the command line says
// otherwise, so that a slow spell of a shared machine falls on both sides.
// A benchmark that runs child processes counts their CPU time (CountChildCpu,
// done by TimePeer), and the reporter adds it to the benchmark's own.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

// The counter of CountChildCpu: the CPU seconds of child processes, an
// iteration's mean.
inline constexpr const char* kChildCpuCounter = "child_cpu_s";

// CPU seconds (user and system) of the child processes of this process that
// have ended and been waited for, their own children included.
inline double ChildCpuSeconds() {
    rusage use{};
    if (getrusage(RUSAGE_CHILDREN, &use) != 0) return 0;
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Counts seconds of children's CPU (taken over all iterations) as the
// benchmark's: the reporter adds an iteration's share to its CPU time.
inline void CountChildCpu(benchmark::State& state, double seconds) {
    state.counters[kChildCpuCounter] = benchmark::Counter(std::max(seconds, 0.0), benchmark::Counter::kAvgIterations);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred) continue;
            m_real[r.run_name.str()].push_back(r.GetAdjustedRealTime());
            double cpu = r.GetAdjustedCPUTime();
            const auto child = r.counters.find(kChildCpuCounter);
            if (child != r.counters.end()) cpu += child->second.value * benchmark::GetTimeUnitMultiplier(r.time_unit);
            m_cpu[r.run_name.str()].push_back(cpu);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median time (real or CPU) of the first benchmark whose name starts with
    // prefix; 0 when none ran.
    double Median(const std::string& prefix, bool cpu = false) const {
        for (const auto& [name, times] : cpu ? m_cpu : m_real) {
            if (name.rfind(prefix, 0) != 0 || times.empty()) continue;
            std::vector<double> t = times;
            std::sort(t.begin(), t.end());
            const size_t n = t.size();
            return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
        }
        return 0;
    }
    size_t Runs(const std::string& prefix) const {
        for (const auto& [name, times] : m_real)
            if (name.rfind(prefix, 0) == 0) return times.size();
        return 0;
    }

    // Prints "what  ours / peer = r" for the real and the CPU times when both
    // benchmarks ran.
    void PrintRatio(const char* what, const std::string& ours, const std::string& peer) const {
        const double a = Median(ours), b = Median(peer), ac = Median(ours, true), bc = Median(peer, true);
        if (a > 0 && b > 0)
            std::printf("%-46s ours / peer = %5.2f, CPU time %5.2f  (medians of %zu and %zu runs)\n", what, a / b,
                        bc > 0 ? ac / bc : 0.0, Runs(ours), Runs(peer));
    }

private:
    std::map<std::string, std::vector<double>> m_real, m_cpu;
};

// Initialises the library with random interleaving on unless the command line
// sets it; false when the command line holds unknown arguments.
inline bool RatioInitialize(int* argc, char** argv) {
    static std::vector<char*> args;
    args.assign(argv, argv + *argc);
    bool given = false;
    for (int i = 1; i < *argc; ++i) given = given || std::strstr(argv[i], "random_interleaving") != nullptr;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!given) args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    int n = int(args.size()) - 1;
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return false;
    return true;
}

// A new private scratch folder named prefix + a unique tail, in /dev/shm when
// it can be written (so the file system's speed stays out of the timings),
// else in /tmp; empty, with the reason on standard error, when none can be made.
inline std::string MakeBenchScratch(const char* prefix) {
    std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(path.data())) {
        std::perror("scratch folder");
        return std::string();
    }
    return path;
}

// Runs a program (found on PATH when the name has no slash) with its standard
// output, and its standard error unless keepErrors, to /dev/null, and waits:
// its exit status, -1 when it did not start or did not exit. With use, the
// child's resource use (its peak memory in use->ru_maxrss, KiB).
inline int SpawnQuiet(const std::vector<std::string>& args, bool keepErrors = false, rusage* use = nullptr) {
    extern char** environ;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (!keepErrors) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    rusage own{};
    if (wait4(pid, &status, 0, use ? use : &own) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds a shell command takes to its end; -1 when it fails.
inline double CommandSeconds(const std::string& cmd) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

// Times a peer run as a child process, each iteration as the manual time:
// the command's seconds, less those of start (the tool's own start, timed
// apart) when start is not empty; the command's CPU time, less the start's,
// is counted as the benchmark's (CountChildCpu). The benchmark ends with
// failure as its error when either fails.
inline void TimePeer(benchmark::State& state, const std::string& cmd, const std::string& start, const char* failure) {
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = ChildCpuSeconds();
        const double s = start.empty() ? 0 : CommandSeconds(start);
        const double c1 = ChildCpuSeconds();
        const double r = CommandSeconds(cmd);
        cpu += std::max(ChildCpuSeconds() - c1 - (c1 - c0), 0.0);
        if (s < 0 || r < 0) {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(std::max(r - s, 1e-6));
    }
    CountChildCpu(state, cpu);
}

// Prints the file a benchmark works on: its path, size and count of things.
inline void PrintBenchFile(const std::string& path, int count, const char* things) {
    FILE* f = std::fopen(path.c_str(), "rb");
    long long size = -1;
    if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (f) std::fclose(f);
    std::printf("file: %s, %lld bytes, %d %s\n", path.c_str(), size, count, things);
}

// The main of a benchmark program of ratios: the command line, setup (outside
// the timings; false ends the program with 1), the benchmarks, report (the
// ratios, the clean-up), the library's end.
inline int RatioMain(int argc, char** argv, const std::function<bool()>& setup,
                     const std::function<void(const RatioReporter&)>& report) {
    if (!RatioInitialize(&argc, argv)) return 1;
    if (!setup()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    benchmark::Shutdown();
    return 0;
}
