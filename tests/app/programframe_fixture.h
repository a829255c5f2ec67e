// The tests of the main frame with the program's application object (which
// passes left-button presses on to the frame): a private settings store, the
// ribbon's images, the program's hosts, settings without docking bars and
// the document template of the program's documents. The test makes the
// frame; TearDown undoes the rest after the test's own clean-up.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/apphosts.h"
#include "app/childframe.h"
#include "app/mainframeres.h"
#include "app/morvalenapp.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "document/qentxpdoc.h"
#include "tests/app/settings_fixture.h"
#include "view/qentxpview.h"

// (enabled, check) of a command as the update handlers reached from the
// target leave them; check -1: left as it was.
inline std::pair<bool, int> CommandState(CCmdTarget* target, UINT id) {
    CCmdUIState ui;
    ui.m_nID = id;
    ui.m_nCheck = -1;
    ui.DoUpdate(target, TRUE);
    return {ui.m_bEnabled != FALSE, ui.m_nCheck};
}

class ProgramFrameTest : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        app_.reset();
        app_ = std::make_unique<CMorvalenApp>();
        app_->SetRegistryKey("Qentara");
        CSplashWnd::EnableSplashScreen(FALSE);
        AddImagesFromFolder((std::string(MORVALEN_BINARY_DIR) + "/res/ribbon").c_str());
        hosts = std::make_unique<CAppHosts>();
        settings = std::make_unique<CDefault>();
        settings->m_nDisableFunctions = 0x1C; // no docking bars
        tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame),
                                    RUNTIME_CLASS(CQentXPView));
        app_->AddDocTemplate(tpl);
    }
    void TearDown() override {
        hosts.reset();
        settings.reset();
        CSplashWnd::EnableSplashScreen(TRUE);
        PrivateSettingsTest::TearDown();
    }
    std::unique_ptr<CAppHosts> hosts;
    std::unique_ptr<CDefault> settings;
    CMultiDocTemplate* tpl = nullptr;
};
