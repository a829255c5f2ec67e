// The fixture of the vectorisation dialogs' tests: a private profile with the
// program's registry key and name, message boxes answered from a list (and
// recorded), colour dialogs answered with a colour, modal loops driven step
// by step, no window left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "afxdlgs.h"
#include "tests/raster/dialogs/sizestest.h"

class VDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-vdialogs-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        const char* old = getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        app_ = std::make_unique<CWinApp>("Morvalen 7");
        app_->SetRegistryKey("Qentara");
        AfxClearModalDrivers();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            if (answers.empty()) return IDOK;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* c = dynamic_cast<CColorDialog*>(d);
            if (!c || colorAnswer == CLR_INVALID) return IDCANCEL;
            c->SetCurrentColor(colorAnswer);
            return IDOK;
        });
    }
    void TearDown() override {
        AfxPumpAll();
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
        app_.reset();
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    CWinApp& App() { return *app_; }
    // The names listed in "SettingsList", in order.
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (int i = 1;; ++i) {
            const CString v = app_->GetProfileString("SettingsList", ("S" + std::to_string(i)).c_str());
            if (v.IsEmpty()) break;
            names.push_back(v.GetString());
        }
        return names;
    }

    std::vector<std::string> boxes;
    std::deque<int> answers;  // message-box answers in order; IDOK when none is left
    COLORREF colorAnswer = CLR_INVALID;  // the colour dialog's answer; CLR_INVALID cancels

private:
    std::string folder_, old_;
    bool hadOld_ = false;
    std::unique_ptr<CWinApp> app_;
};
