#include "app/dialogsetup.h"

#include "app/programdefault.h"
#include "common/dialogs/dialogshost.h"
#include "common/dialogs/dlgcolor.h"
#include "document/dialogs/easysize.h"

namespace {

// The program's answers to the dialog toolkit: the unit is the setting "Unit";
// a dialog off every monitor comes back onto one.
class CProgramDialogsHost : public IDialogsHost {
public:
    CString GetUnit() override { return m_pSettings ? m_pSettings->m_strUnit : CString("mm"); }
    void EnsureDialogOnScreen(CWnd* pDialog) override { ::EnsureDialogOnScreen(pDialog); }
    CDefault* m_pSettings = nullptr;
};

CProgramDialogsHost& Host() {
    static CProgramDialogsHost host;
    return host;
}

}  // namespace

void RegisterDialogToolkit(CDefault* pSettings) {
    SetDialogColorScheme(0);
    Host().m_pSettings = pSettings;
    SetDialogsHost(&Host());
}

void UnregisterDialogToolkit() {
    if (&GetDialogsHost() == &Host()) SetDialogsHost(nullptr);
    Host().m_pSettings = nullptr;
}
