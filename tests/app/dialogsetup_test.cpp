// The start-up registrations of the dialog toolkit.
#include "app/dialogsetup.h"
#include "app/programdefault.h"
#include "common/dialogs/dialogshost.h"
#include "common/dialogs/dlgcolor.h"
#include "common/dialogs/lengthddx.h"
#include "tests/app/dialogs_fixture.h"

namespace {

using DialogSetup = AppDialogTest;

TEST_F(DialogSetup, SchemeZeroAndTheProgramUnitFollowTheSettings) {
    SetDialogColorScheme(2);
    CDefault settings;
    settings.m_strUnit = "inch";
    RegisterDialogToolkit(&settings);
    EXPECT_EQ(GetDialogBackgroundColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(IsUnitMillimetre());
    EXPECT_EQ(GetDialogsHost().FormatLength(25.4, 1), "1.000\"");
    settings.m_strUnit = "mm";   // a later change of the setting is seen at once
    EXPECT_TRUE(IsUnitMillimetre());
    UnregisterDialogToolkit();
    settings.m_strUnit = "inch";
    EXPECT_TRUE(IsUnitMillimetre());   // the default again: millimetres
}

TEST_F(DialogSetup, ADialogOffEveryScreenComesBack) {
    CDefault settings;
    RegisterDialogToolkit(&settings);
    CWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "off", WS_POPUP, CRect(5000, 5000, 5400, 5200), nullptr, 0));
    GetDialogsHost().EnsureDialogOnScreen(&dialog);
    CRect r;
    dialog.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(760, 440, 1160, 640));   // centred on the one 1920 x 1080 screen
    dialog.DestroyWindow();
    UnregisterDialogToolkit();
}

}  // namespace
