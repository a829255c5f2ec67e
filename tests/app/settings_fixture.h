// The tests of the program settings: a private settings file (a fresh
// XDG_CONFIG_HOME for every test) and an application object with the
// program's registry key and name.
#pragma once

#include "afxwin.h"
#include "platform/winapi/settingsstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class PrivateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-app-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        const char* old = getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        app_ = std::make_unique<CWinApp>("Morvalen 7");
        app_->SetRegistryKey("Qentara");
    }
    void TearDown() override {
        app_.reset();
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    static std::shared_ptr<CSettingsStore> Store() { return CSettingsStore::ForCurrentUser(); }
    static std::string FileText() {
        std::ifstream in(CSettingsStore::DefaultPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string folder_, old_;
    bool hadOld_ = false;
    std::unique_ptr<CWinApp> app_;
};
