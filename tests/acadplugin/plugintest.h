// Helpers of the plug-in's tests: a scratch folder that is the settings
// store's and the temporary folder of the tests, the module's path, and a
// host session without a display (its frame and application object) with a
// drawing open.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acheadless.h"
#include "platform/winapi/settingsstore.h"
#include "afxext.h"

inline const std::string& PluginScratch() {
    struct Folder {
        std::string path;
        Folder() {
            char templ[] = "/tmp/acadplugin-test-XXXXXX";
            const char* p = mkdtemp(templ);
            path = p ? p : "/tmp";
            std::filesystem::create_directories(path + "/tmp");
            setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
            setenv("TMPDIR", (path + "/tmp").c_str(), 1);
        }
        ~Folder() {
            std::error_code ec;
            if (path != "/tmp") std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

#ifdef MORVALEN_BINARY_DIR
inline std::string PluginModulePath() { return std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/MVACAD6_13_64.so"; }
inline std::string AcadhostPath() { return std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/acadhost"; }
#endif

// The settings store of the tests, emptied.
inline std::shared_ptr<CSettingsStore> FreshStore() {
    PluginScratch();
    auto store = CSettingsStore::ForCurrentUser();
    store->DeleteKey("Software");
    return store;
}

// A session as the acadhost program has it without a display.
struct HeadlessHost {
    CAcadSession session;
    CAcadHeadless windows{session};
    HeadlessHost() {
        PluginScratch();
        EXPECT_TRUE(windows.Create());
        session.OpenDocument("");
    }
    ~HeadlessHost() {
        session.Close();
        windows.Destroy();
    }
};

// An input that calls a probe at each prompt and answers it with Escape.
class ListedInputProbe : public IAcadInputSource {
public:
    explicit ListedInputProbe(std::function<void()> probe) : m_probe(std::move(probe)) {}
    AcadInput Next(const std::string&) override {
        m_probe();
        return {AcadInput::Cancel, {}};
    }

private:
    std::function<void()> m_probe;
};

inline bool HistoryHas(const CAcadSession& s, const std::string& line) {
    for (const auto& l : s.History())
        if (l == line) return true;
    return false;
}

// The plug-in's toolbar in the bottom dock bar of the host's frame, or nullptr.
inline CToolBar* PluginToolbar() {
    CMDIFrameWnd* frame = acedGetAcadFrame();
    auto* dock = frame ? dynamic_cast<CDockBar*>(frame->GetControlBar(AFX_IDW_DOCKBAR_BOTTOM)) : nullptr;
    if (!dock) return nullptr;
    for (CControlBar* b : dock->m_bars)
        if (b && b->GetDlgCtrlID() == 0xE800) return dynamic_cast<CToolBar*>(b);
    return nullptr;
}

inline int RunProgram(const std::string& cmd, std::string& out) {
    std::string file = PluginScratch() + "/program.out";
    int rc = std::system(("(" + cmd + ") >'" + file + "' 2>&1").c_str());
    std::ifstream f(file);
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
