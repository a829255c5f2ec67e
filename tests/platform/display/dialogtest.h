// The fixture of the display tests that run the program's dialogs and
// property sheets as real windows: the toolkit started, real input at hand,
// a private settings store and the application object, no modal driver left
// over; the toolkit stops after the program's last test. Run shows a dialog
// modally and hands it to a step once it is on the screen.
#pragma once

#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <functional>
#include <memory>

#include "afxdlgs.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/xinput.h"
#include "tests/platform/winapi/scoped_config_home.h"

class DialogOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        config = std::make_unique<ScopedConfigHome>();
        app = std::make_unique<CWinApp>("Morvalen 7");
        app->SetRegistryKey("Qentara");
        AfxClearModalDrivers();
    }
    void TearDown() override {
        AfxClearModalDrivers();
        app.reset();
        config.reset();
    }

    // Runs a modal dialog; the step gets it once it is on the screen, then
    // end closes it unless the step did.
    template <class W>
    void Run(W& w, const std::function<void(CWnd*)>& step, const std::function<void(CWnd*)>& end) {
        AfxPushModalDriver([&](CWnd* d) {
            MorvalenDisplayPump(700);
            step(d);
            MorvalenDisplayPump(200);
            if (d->m_hWnd) end(d);
            return false;
        });
        w.DoModal();
    }
    // A property sheet, cancelled afterwards.
    void Run(CPropertySheet& sheet, const std::function<void(CWnd*)>& step) {
        Run(sheet, step, [&sheet](CWnd*) { sheet.PressCancel(); });
    }

    static wxRect ScreenRect(CWnd* w) {
        wxWindow* n = MorvalenDisplayWindow(w->m_hWnd);
        return n ? wxRect(n->GetScreenPosition(), n->GetSize()) : wxRect();
    }
    // A real click in the middle of the window, and the time to handle it.
    static void ClickOn(CWnd* w) {
        const wxRect r = ScreenRect(w);
        xinput::Click(r.x + r.width / 2, r.y + r.height / 2);
        MorvalenDisplayPump(400);
    }

    std::unique_ptr<ScopedConfigHome> config;
    std::unique_ptr<CWinApp> app;
};

namespace dialogtest {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] inline ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

}  // namespace dialogtest
