// Helpers of the application tests: a private settings store and temporary
// folder for the test (XDG_CONFIG_HOME and TMPDIR of this process and of the
// programs it starts), and the built program run with arguments.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace apptest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private folder holding the settings store (config/), the desktop's data
// (data/), the runtime folder of the DDE endpoint (runtime/), the temporary
// folder (tmp/) and whatever the test puts there (files/); the environment
// points at it while the object lives.
class PrivateEnv {
public:
    PrivateEnv() {
        char tmpl[] = "/tmp/mvapptestXXXXXX";
        if (!mkdtemp(tmpl)) ADD_FAILURE() << "no private folder";
        root = tmpl;
        for (const char* d : {"config", "tmp", "files", "data", "runtime"}) fs::create_directory(root / d);
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        Save("XDG_CONFIG_HOME", (root / "config").string());
        Save("XDG_DATA_HOME", (root / "data").string());
        Save("XDG_RUNTIME_DIR", (root / "runtime").string());
        Save("TMPDIR", (root / "tmp").string());
        Save("DISPLAY", nullptr);
        Save("WAYLAND_DISPLAY", nullptr);
    }
    ~PrivateEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    PrivateEnv(const PrivateEnv&) = delete;
    PrivateEnv& operator=(const PrivateEnv&) = delete;

    fs::path Config() const { return root / "config"; }
    fs::path Tmp() const { return root / "tmp"; }
    fs::path Files() const { return root / "files"; }
    fs::path Data() const { return root / "data"; }
    // The settings store's file.
    fs::path Store() const { return Config() / "Qentara" / "registry.txt"; }
    // The files of the temporary folder whose names start with "MV".
    std::vector<fs::path> TempFiles() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(Tmp()))
            if (e.path().filename().string().rfind("MV", 0) == 0) found.push_back(e.path());
        return found;
    }
    // Makes a file below files/ and returns its path.
    std::string MakeFile(const std::string& name, const std::string& content = "x") const {
        std::ofstream(Files() / name, std::ios::binary) << content;
        return (Files() / name).string();
    }
    fs::path root;

private:
    struct Saved {
        std::string name, value;
        bool had = false;
    };
    void Save(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    void Save(const char* name, const std::string& value) { Save(name, value.c_str()); }
    std::vector<Saved> saved_;
};

// An uncompressed 1-bit TIFF (0 is white) of w x h pixels, a page for each
// function given, which says where the page is black.
inline void WriteScanPages(const fs::path& path, int w, int h, const std::vector<std::function<bool(int x, int y)>>& pages) {
    const int rowBytes = (w + 7) / 8;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(h);
    std::vector<uint8_t> out{'I', 'I', 42, 0};
    auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    size_t link = out.size();  // where the offset of the next page's directory goes
    u32(0);
    for (const auto& black : pages) {
        std::vector<uint8_t> bits(dataSize, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (black(x, y)) bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        const uint32_t dataAt = static_cast<uint32_t>(out.size()), ifdAt = dataAt + dataSize + 16;
        out.insert(out.end(), bits.begin(), bits.end());
        // The resolution (300 / 1) twice.
        u32(300), u32(1), u32(300), u32(1);
        put32(link, ifdAt);
        struct Entry {
            uint16_t tag, type;
            uint32_t count, value;
        };
        const Entry entries[] = {{256, 4, 1, uint32_t(w)},   {257, 4, 1, uint32_t(h)},  {258, 3, 1, 1},
                                 {259, 3, 1, 1},             {262, 3, 1, 0},            {273, 4, 1, dataAt},
                                 {277, 3, 1, 1},             {278, 4, 1, uint32_t(h)},  {279, 4, 1, dataSize},
                                 {282, 5, 1, ifdAt - 16},    {283, 5, 1, ifdAt - 8},    {296, 3, 1, 2}};
        u16(sizeof(entries) / sizeof(entries[0]));
        for (const Entry& e : entries) {
            u16(e.tag), u16(e.type), u32(e.count);
            if (e.type == 3) u16(e.value), u16(0);
            else u32(e.value);
        }
        link = out.size();
        u32(0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// One page w x h for each border given, each page with a black frame of
// that many pixels.
inline void WriteFramedPages(const fs::path& path, int w, int h, const std::vector<int>& borders) {
    std::vector<std::function<bool(int x, int y)>> pages;
    for (int border : borders)
        pages.push_back([=](int x, int y) { return x < border || y < border || x >= w - border || y >= h - border; });
    WriteScanPages(path, w, h, pages);
}

// A one-page scan, w x h, with a black frame of `border` pixels.
inline void WriteFramedScan(const fs::path& path, int w, int h, int border) { WriteFramedPages(path, w, h, {border}); }

// Runs a program found on PATH with the arguments; its exit status, and what
// it printed when out is given. -1 when it could not start.
inline int RunTool(const std::vector<std::string>& args, std::string* out = nullptr, const fs::path& dir = fs::temp_directory_path()) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path printed = dir / ("run-" + std::to_string(getpid()) + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = ReadAll(printed);
    fs::remove(printed);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The program of the build tree (app/morvalen, or another name beside it).
inline fs::path ProgramPath(const char* name = "morvalen") {
    return fs::read_symlink("/proc/self/exe").parent_path() / "../../app" / name;
}

// Runs the program with the arguments in the current environment; its output
// goes to files in dir.
inline Outcome RunProgram(const fs::path& dir, const std::vector<std::string>& args, const char* name = "morvalen") {
    std::vector<std::string> all{ProgramPath(name).string()};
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
    EXPECT_EQ(rc, 0) << argv[0];
    if (rc != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

}  // namespace apptest
