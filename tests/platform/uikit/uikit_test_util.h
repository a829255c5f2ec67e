// Shared pieces of the window-framework tests: a fixture that answers message
// boxes, resets the hooks and checks that no window outlives a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/uikit.h"

struct BoxCall {
    std::string text;
    UINT type;
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT type) {
            boxes.push_back({text.GetString(), type});
            return answer;
        });
        AfxSetCommonDialogHook(nullptr);
        AfxSetKeyStateHook(nullptr);
    }
    void TearDown() override {
        AfxPumpAll();
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
    std::vector<BoxCall> boxes;
    int answer = IDOK;
};

// A modal driver running the given steps one per idle turn.
inline void DriveModal(std::vector<std::function<void(CWnd*)>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void(CWnd*)>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    AfxPushModalDriver([shared, next](CWnd* dlg) {
        if (*next >= shared->size()) return false;
        (*shared)[(*next)++](dlg);
        return true;
    });
}

inline AFX_DLGITEM Item(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = WS_TABSTOP) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}
