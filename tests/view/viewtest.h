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
    IViewTabStrip* GetLayoutTabStrip(CView*) override { return tabs; }
    void SetCoordinates(CQentXPView*, const POINT& world) override { coordinates.push_back(world); }
    void SetCurrentLayer(const CString& name) override { layers.push_back(name.GetString()); }
    void SetCurrentColor(COLORREF color, BOOL byLayer) override { colours.push_back({color, byLayer}); }
    void RunFrameCommand(UINT id) override { commands.push_back(id); }
    void ShowContextMenu(CQentXPView*, const POINT& screen) override { menus.push_back(screen); }
    CObject* ShowBalloonTip(CQentXPView*, const CString& text, BOOL, const CString& title, BOOL, COLORREF,
                            COLORREF) override {
        tips.push_back({text.GetString(), title.GetString()});
        return new CTip(this);
    }
    // A balloon tip that tells the host when it closes.
    class CTip : public CObject {
    public:
        explicit CTip(CTestViewHost* host) : m_host(host) { ++m_host->openTips; }
        ~CTip() override { --m_host->openTips; }
        CTestViewHost* m_host;
    };

    std::map<std::string, int> ints;
    std::map<std::string, double> doubles;
    std::map<std::string, std::string> strings;
    std::map<UINT, std::string> table;
    std::vector<std::string> status;
    std::vector<int> sheets;
    IViewTabStrip* tabs = nullptr;
    std::vector<CPoint> coordinates;
    std::vector<std::string> layers;
    std::vector<std::pair<COLORREF, BOOL>> colours;
    std::vector<UINT> commands;
    std::vector<CPoint> menus;
    std::vector<std::pair<std::string, std::string>> tips;
    int openTips = 0;
};

// A tab strip that keeps its labels and the calls made on it.
class CTestTabStrip : public IViewTabStrip {
public:
    CWnd* GetScrollWnd() override { return window; }
    int GetTabCount() override { return static_cast<int>(labels.size()); }
    CString GetTabLabel(int i) override { return labels.at(size_t(i)).c_str(); }
    void SetTabLabel(int i, const CString& label) override { labels.at(size_t(i)) = label.GetString(); }
    void Reset() override { labels.resize(1); }
    void AddTab(const CString& label) override { labels.push_back(label.GetString()); }
    void SetActiveTab(int i) override { active = i; }
    void RecalcLayout() override { ++layouts; }
    void Show(BOOL bShow) override { shown = bShow != FALSE; }
    CWnd* window = nullptr;
    bool shown = true;
    std::vector<std::string> labels{"Empty"};
    int active = -1;
    int layouts = 0;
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
