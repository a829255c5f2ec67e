// The tests of the program settings: a private settings file (a fresh
// XDG_CONFIG_HOME for every test) and an application object with the
// program's registry key and name.
#pragma once

#include "afxwin.h"
#include "platform/winapi/settingsstore.h"
#include "tests/platform/winapi/scoped_config_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class PrivateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = std::make_unique<ScopedConfigHome>();
        ASSERT_FALSE(config_->Folder().empty());
        app_ = std::make_unique<CWinApp>("Morvalen 7");
        app_->SetRegistryKey("Qentara");
    }
    void TearDown() override {
        app_.reset();
        config_.reset();
    }
    static std::shared_ptr<CSettingsStore> Store() { return CSettingsStore::ForCurrentUser(); }
    static std::string FileText() {
        std::ifstream in(CSettingsStore::DefaultPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::unique_ptr<ScopedConfigHome> config_;
    std::unique_ptr<CWinApp> app_;
};
