// The fixture of the OCR front end's tests: private settings and temporary
// folder, message boxes answered from a list (and recorded), file dialogs
// answered with a path (and counted), no window left behind.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "afxdlgs.h"
#include "tests/app/apptest.h"
#include "tests/app/dialogs_fixture.h"

class OcrTest : public AppDialogTest {
protected:
    void SetUp() override {
        AppDialogTest::SetUp();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            if (answers.empty()) return IDOK;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f) return IDCANCEL;
            ++fileDialogs;
            lastFilter = f->m_filters.empty() ? CString() : f->m_filters.front().patterns;
            if (fileAnswers.empty()) return IDCANCEL;
            const std::string path = fileAnswers.front();
            fileAnswers.pop_front();
            if (path.empty()) return IDCANCEL;
            f->m_selected = {CString(path.c_str())};
            return IDOK;
        });
    }
    void TearDown() override { AppDialogTest::TearDown(); }

    std::string File(const std::string& name) const { return (env.Files() / name).string(); }
    static std::string ReadAll(const std::string& path) { return apptest::ReadAll(path); }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    apptest::PrivateEnv env;
    std::deque<int> answers;            // message-box answers in order; IDOK when none is left
    std::deque<std::string> fileAnswers;  // file-dialog answers; "" or none cancels
    int fileDialogs = 0;
    CString lastFilter;
};
