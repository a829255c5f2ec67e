// A fixture for the raster dialogs: answers message boxes, drives modal loops
// step by step and checks that no window outlives a test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/uikit.h"

class RasterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return IDOK;
        });
    }
    void TearDown() override {
        AfxPumpAll();
        AfxSetMessageBoxHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
    std::vector<std::string> boxes;
};

// Runs the steps one per idle turn of the next modal loop.
inline void DriveModal(std::vector<std::function<void(CWnd*)>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void(CWnd*)>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    AfxPushModalDriver([shared, next](CWnd* dlg) {
        if (*next >= shared->size()) return false;
        (*shared)[(*next)++](dlg);
        return true;
    });
}

inline CString TextOf(CWnd* d, int id) {
    CString s;
    d->GetDlgItemText(id, s);
    return s;
}
// Types into an edit as the user does: focus in, text, focus out to the OK button.
inline void TypeAndLeave(CWnd* d, int id, LPCTSTR text) {
    AfxUserFocus(d->GetDlgItem(id));
    AfxUserSetText(d->GetDlgItem(id), text);
    AfxUserFocus(d->GetDlgItem(IDOK));
}
inline void Click(CWnd* d, int id) { AfxUserClick(d->GetDlgItem(id)); }
