// A fixture for the dialog toolkit's tests: hooks reset, no window outlives a
// test; a host double with a chosen unit that records dialogs put on screen.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/dialogs/dialogshost.h"
#include "platform/mfc/win/winhooks.h"

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        AfxSetCommonDialogHook(nullptr);
    }
    void TearDown() override {
        AfxPumpAll();
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
};

class UnitHost : public IDialogsHost {
public:
    explicit UnitHost(const char* unit) : m_unit(unit) {}
    CString GetUnit() override { return m_unit; }
    void EnsureDialogOnScreen(CWnd* pDialog) override { placed.push_back(pDialog); }
    CString m_unit;
    std::vector<CWnd*> placed;
};
