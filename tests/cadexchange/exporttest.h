// Helpers of the export writer tests: a scratch folder, a layer table, the
// call order of an export, file reading and the outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "afxcoll.h"
#include "afxwin.h"
#include "vector/layer.h"
#include "vector/vecexport.h"

namespace exporttest {

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// The lines of a text file without their CR LF.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

inline int Count(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& pred) {
    int n = 0;
    for (const std::string& l : lines) n += pred(l) ? 1 : 0;
    return n;
}

// A layer map owning its layers.
struct Layers {
    Layers() = default;
    Layers(std::initializer_list<std::tuple<WORD, const char*, COLORREF>> list) {
        for (const auto& [n, name, c] : list) Add(n, name, c);
    }
    ~Layers() {
        for (POSITION p = map.GetStartPosition(); p;) {
            WORD k = 0;
            CObject* o = nullptr;
            map.GetNextAssoc(p, k, o);
            delete o;
        }
    }
    void Add(WORD n, const char* name, COLORREF c) { map.SetAt(n, new CLayer(name, c, 1)); }
    CMapWordToOb map;
};

// A unique folder for the test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        char tmpl[] = "/tmp/mv_export_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~ScratchFolder() {
        // Folders a test locked are opened again first, so that all goes.
        std::error_code ec;
        const auto open = [&ec](const std::filesystem::path& p) {
            std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        };
        open(dir);
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) open(it->path());
        std::filesystem::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Names in the folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename().string());
        return n;
    }
    std::filesystem::path dir;
};

// Runs the export's call order on the writer: Open, WriteHeader, SetLayers,
// the body, Close; FALSE at the first refusal (as the database does).
inline BOOL Drive(CVecExport& x, const std::string& path, CRect extents, CMapWordToOb* layers,
                  const std::function<BOOL(CVecExport&)>& body) {
    if (!x.Open(path.c_str(), path.c_str())) return FALSE;
    if (!x.WriteHeader(extents.left, extents.top, extents.right, extents.bottom)) return FALSE;
    if (!x.SetLayers(layers)) return FALSE;
    if (body && !body(x)) return FALSE;
    return x.Close();
}

// TRUE when the program is on PATH.
inline bool HasTool(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a shell command; its exit status, standard output and error together in out.
inline int RunTool(const std::string& command, std::string& out) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out.clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program profile in a scratch configuration folder, for the pen tables.
class ProfileScope {
public:
    ProfileScope() : app("Morvalen 7") {
        setenv("XDG_CONFIG_HOME", folder.dir.c_str(), 1);
        app.SetRegistryKey("Qentara");
    }
    ~ProfileScope() { unsetenv("XDG_CONFIG_HOME"); }
    ScratchFolder folder;
    CWinApp app;
};

} // namespace exporttest
