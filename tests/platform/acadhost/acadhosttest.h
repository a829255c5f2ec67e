// Helpers of the host's tests: a scratch folder, a settings store of the
// test's own, a session with an input of listed lines, the test modules and
// small fixture writers (1-bit TIFFs, ezdxf drawings).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <sstream>
#include <string>

#include "platform/acadhost/acadhost.h"
#include "platform/imaging/imgkit.h"

inline const std::string& AcadScratch() {
    struct Folder {
        std::string path;
        Folder() {
            char templ[] = "/tmp/acadhost-test-XXXXXX";
            const char* p = mkdtemp(templ);
            path = p ? p : "/tmp";
            // The settings store of the tests: a folder of their own.
            setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        }
        ~Folder() {
            std::error_code ec;
            if (path != "/tmp") std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

// The lines a session's prompts get, then End.
class ListedInput : public IAcadInputSource {
public:
    std::deque<AcadInput> lines;
    std::function<void(const std::string&)> onPrompt;
    void Type(const std::string& text) { lines.push_back({AcadInput::Line, text}); }
    void Escape() { lines.push_back({AcadInput::Cancel, {}}); }
    AcadInput Next(const std::string& prompt) override {
        if (onPrompt) onPrompt(prompt);
        if (lines.empty()) return {AcadInput::End, {}};
        AcadInput in = lines.front();
        lines.pop_front();
        return in;
    }
};

#ifdef MORVALEN_BINARY_DIR
inline std::string TestModule(const std::string& variant) {
    return std::string(MORVALEN_BINARY_DIR) + "/tests/platform/acadhost/libacadhost_testmodule_" + variant + ".so";
}
inline std::string AcadhostProgram() { return std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/acadhost"; }
#endif

// The history lines from the first that starts with from (all when empty).
inline std::vector<std::string> HistoryMatching(const CAcadSession& s, const std::string& part) {
    std::vector<std::string> out;
    for (const auto& l : s.History())
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

// A 1-bit TIFF (Group 4) of width x height at dpi; ink where ink(x, y).
template <class Ink>
inline void WriteBitonalTiff(const std::string& path, int width, int height, int dpi, Ink ink) {
    auto page = std::make_unique<ImgPage>();
    ASSERT_EQ(page->Create(width, height, 1), IMG_SUCCESS);
    RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    page->SetPalette(pal, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink(x, y)) page->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    page->SetResolution(dpi, dpi);
    ImgPageList list;
    list.Insert(std::move(page));
    ASSERT_EQ(ImgSaveFile(path.c_str(), list, 29, 0, 0), IMG_SUCCESS) << ImgGetLastError();
}

inline int RunTool(const std::string& cmd, std::string& out) {
    std::string file = AcadScratch() + "/tool.out";
    int rc = std::system((cmd + " >'" + file + "' 2>&1").c_str());
    std::ifstream f(file);
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
