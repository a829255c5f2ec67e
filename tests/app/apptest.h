// Helpers of the application tests: a private settings store and temporary
// folder for the test (XDG_CONFIG_HOME and TMPDIR of this process and of the
// programs it starts), and the built program run with arguments.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
