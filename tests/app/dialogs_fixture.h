// The tests of the application's dialogs: the private settings of
// PrivateSettingsTest, modal loops driven step by step, message boxes
// answered and no window left behind.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "tests/app/settings_fixture.h"

class AppDialogTest : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        AfxClearModalDrivers();
        AfxSetCommonDialogHook(nullptr);
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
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
        PrivateSettingsTest::TearDown();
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
inline CRect RectOf(CWnd* d, int id) {
    CRect r;
    d->GetDlgItem(id)->GetWindowRect(&r);
    d->ScreenToClient(&r);
    return r;
}
// Types into an edit as the user does: focus in, text, focus out to the OK button.
inline void TypeAndLeave(CWnd* d, int id, LPCTSTR text) {
    AfxUserFocus(d->GetDlgItem(id));
    AfxUserSetText(d->GetDlgItem(id), text);
    AfxUserFocus(d->GetDlgItem(IDOK));
}
inline void Click(CWnd* d, int id) { AfxUserClick(d->GetDlgItem(id)); }
