// The fixture of the tests that write files from the view: a raster
// document in a view, a scratch folder, the texts of the message boxes shown,
// and a shell for the tools that read the files back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/mfc/win/winhooks.h"
#include "tests/view/drawfixture.h"

// The standard output of a command.
inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class OutputTest : public DrawTest {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/viewoutXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            messages += std::string(text.GetString()) + "\n";
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        DrawTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, messages;
};
