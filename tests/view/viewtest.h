// Fixtures of the view tests: a view host that records the status texts and
// answers settings from a table, and tools that record their life cycle.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/qentxpdoc.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

class CTestViewHost : public IViewHost {
public:
    BOOL GetSetting(LPCTSTR key, int& value) override {
        auto it = ints.find(key);
        if (it == ints.end()) return FALSE;
        value = it->second;
        return TRUE;
    }
    BOOL GetSetting(LPCTSTR key, double& value) override {
        auto it = doubles.find(key);
        if (it == doubles.end()) return FALSE;
        value = it->second;
        return TRUE;
    }
    BOOL GetSetting(LPCTSTR key, CString& value) override {
        auto it = strings.find(key);
        if (it == strings.end()) return FALSE;
        value = it->second.c_str();
        return TRUE;
    }
    BOOL LoadString(UINT id, CString& text) override {
        auto it = table.find(id);
        if (it == table.end()) return FALSE;
        text = it->second.c_str();
        return TRUE;
    }
    void SetStatusText(const CString& text) override { status.push_back(text.GetString()); }
    void ShowToolProperties(CQentXPView*, int flags) override { sheets.push_back(flags); }

    std::map<std::string, int> ints;
    std::map<std::string, double> doubles;
    std::map<std::string, std::string> strings;
    std::map<UINT, std::string> table;
    std::vector<std::string> status;
    std::vector<int> sheets;
};

// What the recording tools did, in order: "begin 5", "end 5 -> 13", "delete 5".
inline std::vector<std::string>& ToolLog() {
    static std::vector<std::string> log;
    return log;
}

// A tool with a chosen number whose Begin answers as told; its End may
// change the next number.
class CRecordingTool : public CTool {
public:
    CRecordingTool(int id, BOOL begins, int redirect = -2) : m_nId(id), m_bBegins(begins), m_nRedirect(redirect) {}
    ~CRecordingTool() override { ToolLog().push_back("delete " + std::to_string(m_nId)); }
    int GetToolId() override { return m_nId; }
    BOOL Begin(CQentXPView* view) override {
        ToolLog().push_back("begin " + std::to_string(m_nId));
        CTool::Begin(view);
        return m_bBegins;
    }
    void End(CQentXPView* view, int* next) override {
        ToolLog().push_back("end " + std::to_string(m_nId) + " -> " + std::to_string(*next));
        if (m_nRedirect != -2) *next = m_nRedirect;
        CTool::End(view, next);
    }
    BOOL RelayEvent(MSG* msg) override { return msg->message != WM_KEYDOWN || m_nId != 6; }
    int m_nId;
    BOOL m_bBegins;
    int m_nRedirect;
};

// A view whose tools 3 to 7 and 9 are recording tools: 7 refuses to begin, 9's End
// sends the view to tool 4 instead. Tool 6 refuses key-down messages.
class CToolTestView : public CQentXPView {
protected:
    CTool* NewTool(int n) override {
        if ((n >= 3 && n <= 7) || n == 9) return new CRecordingTool(n, n != 7, n == 9 ? 4 : -2);
        return CQentXPView::NewTool(n);
    }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { ToolLog().clear(); }
    CTestViewHost host;
    ScopedViewHost hostScope{&host};
};
