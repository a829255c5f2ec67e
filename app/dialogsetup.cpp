#include "app/dialogsetup.h"

#include "app/programdefault.h"
#include "common/dialogs/dialogshost.h"
#include "common/dialogs/dlgcolor.h"

namespace {

// The program's answers to the dialog toolkit: the unit is the setting "Unit".
class CProgramDialogsHost : public IDialogsHost {
public:
    CString GetUnit() override { return m_pSettings ? m_pSettings->m_strUnit : CString("mm"); }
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
