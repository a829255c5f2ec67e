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
// DriveModal, TextOf, TypeAndLeave and Click as the raster dialogs' tests drive their dialogs.
#include "tests/raster/dialogs/sizestest.h"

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

inline CRect RectOf(CWnd* d, int id) {
    CRect r;
    d->GetDlgItem(id)->GetWindowRect(&r);
    d->ScreenToClient(&r);
    return r;
}
