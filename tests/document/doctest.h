// Fixtures of the document tests: a private working folder, the string
// table entry of the ground layer, and a document host that records what
// the document reports.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/dochost.h"
#include "document/privatefolder.h"
#include "vector/vglobals.h"

class CTestVectorHost : public IVectorHost {
public:
    BOOL LoadString(UINT id, CString& text) override {
        if (id != 17829) return FALSE;
        text = "Main";
        return TRUE;
    }
};

class CTestDocumentHost : public IDocumentHost {
public:
    void MessageBox(const CString& text, UINT) override { messages.push_back(text.GetString()); }
    int Ask(const CString& text, UINT) override {
        asked.push_back(text.GetString());
        return answer;
    }
    void ShowCantReadFile(const CString& text) override { cantRead.push_back(text.GetString()); }
    BOOL OpenForeignFile(CQentXPDoc*, const CString& path) override {
        foreign.push_back(path.GetString());
        return FALSE;
    }
    std::vector<std::string> messages;
    std::vector<std::string> asked;  // the questions, each answered with answer
    int answer = IDCANCEL;
    std::vector<std::string> foreign;
    std::vector<std::string> cantRead;   // texts of the cannot-read dialog
};

class DocTest : public ::testing::Test {
public:
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ensure());
        dir = folder.Path();
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    static void WriteAll(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // Output of a shell command.
    static std::string Run(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

    CPrivateFolder folder;
    std::string dir;
    CTestVectorHost vectorHost;
    ScopedVectorHost vectorScope{&vectorHost};
    CTestDocumentHost docHost;
    ScopedDocumentHost docScope{&docHost};
};
