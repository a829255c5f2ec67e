// The settings dialog.
#include "acadplugin/settingsdlg.h"

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "acadplugin/plugdefault.h"
#include "acadplugin/plugres.h"
#include "acadplugin/tempmfc.h"
#include "acadplugin/toolbar.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/aced.h"

namespace {

UINT_PTR g_oneShot = 0;  // the one-shot timers share it

void RelayoutFrame() {
    CMDIFrameWnd* frame = acedGetAcadFrame();
    if (!frame || !::IsWindow(frame->m_hWnd)) return;
    frame->RecalcLayout();
    frame->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// With no window, SetTimer ignores the id passed in and returns a fresh one, which must be kept to
// kill the timer later. A timer still waiting is killed first, so starting one replaces the other.
void StartOneShot(TIMERPROC proc) {
    if (g_oneShot) KillTimer(nullptr, g_oneShot);
    g_oneShot = SetTimer(nullptr, 0, CSettings::kOneShotMs, proc);
}

void KillOneShot() {
    if (g_oneShot) KillTimer(nullptr, g_oneShot);
    g_oneShot = 0;
}

// The module's name as the host's dynamic linker knows it: its file.
CString ModuleFileName() {
    CString path = g_pArxApp ? g_pArxApp->m_strModulePath : CString(kModuleFile);
    // ReverseFind gives -1 for a path without a slash, so Mid(0) returns it whole; in "/opt/a.arx"
    // the slash is at 4 and Mid(5) gives "a.arx".
    int slash = path.ReverseFind('/');
    return path.Mid(slash + 1);
}

}  // namespace

void CSettings::KillPendingTimer() { KillOneShot(); }

CSettings::CSettings(CWnd* pParent) : CDialog(IDD_SETTINGS, pParent) {}

CSettings::~CSettings() = default;

// A timer repeats until killed, so the kill comes first. The unload is posted as command text
// instead of being run here, since this procedure's own code belongs to the module that goes.
void CSettings::UnloadTimer(HWND, UINT, UINT_PTR, DWORD) {
    KillOneShot();
    RelayoutFrame();
    acedPostCommand("arx u MVACAD6\r");
}

void CSettings::RelayoutTimer(HWND, UINT, UINT_PTR, DWORD) {
    KillOneShot();
    RelayoutFrame();
}

BOOL CSettings::OnInitDialog() {
    m_pInfo = std::make_unique<AcadAppInfo>();
    m_pInfo->setAppName(kAppName);
    m_pInfo->readFromRegistry();
    m_nLoad = (m_pInfo->loadReason() & AcadApp::kOnAutoCADStartup) ? 0 : 1;
    if (g_pArxApp && g_pArxApp->m_pDefault) {
        m_nFlat = g_pArxApp->m_pDefault->FlatToolbar();
        m_bHide = !g_pArxApp->m_pDefault->ShowToolbar();
    }
    m_bHideAtStart = m_bHide;
    // The members must be set before this call, which copies them to the controls through
    // DoDataExchange and attaches m_unloadButton; only after it can that button be disabled.
    CDialog::OnInitDialog();  // fills the controls
    if (acrxDynamicLinker && acrxDynamicLinker->isApplicationLocked(ModuleFileName())) m_unloadButton.EnableWindow(FALSE);
    return TRUE;
}

void CSettings::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_LOAD_ON_START, m_nLoad);
    DDX_Check(pDX, IDC_UNLOAD_NOW, m_bUnload);
    DDX_Control(pDX, IDC_UNLOAD_NOW, m_unloadButton);
    DDX_Check(pDX, IDC_HIDE_TOOLBAR, m_bHide);
}

void CSettings::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (m_pInfo) {
        m_pInfo->setLoadReason(AcadApp::LoadReasons(m_nLoad == 0 ? AcadApp::kOnAutoCADStartup | AcadApp::kOnCommandInvocation
                                                                 : AcadApp::kOnCommandInvocation));
        m_pInfo->writeToRegistry();
    }
    CMDIFrameWnd* frame = acedGetAcadFrame();
    // Unload and hide exclude each other: an unload deletes the toolbar, and only without one is a
    // changed m_bHide applied and stored.
    if (m_bUnload) {
        DropCurrentRaster();
        if (g_pArxApp && g_pArxApp->m_pToolbar) {
            if (frame && ::IsWindow(g_pArxApp->m_pToolbar->m_hWnd)) frame->ShowControlBar(g_pArxApp->m_pToolbar, FALSE, FALSE);
            // This destroys the window too; the null pointer afterwards tells later checks that
            // there is no toolbar.
            delete g_pArxApp->m_pToolbar;
            g_pArxApp->m_pToolbar = nullptr;
        }
        // The dialog is still open at this point, so the unload waits for the timer rather than
        // starting under OnOK.
        StartOneShot(&CSettings::UnloadTimer);
    } else if (m_bHide != m_bHideAtStart) {
        DropCurrentRaster();
        LaMfcToolbar* bar = g_pArxApp ? g_pArxApp->m_pToolbar : nullptr;
        if (bar && frame && ::IsWindow(bar->m_hWnd)) frame->ShowControlBar(bar, !m_bHide, FALSE);
        if (g_pArxApp && g_pArxApp->m_pDefault) g_pArxApp->m_pDefault->SetShowToolbar(m_bHide ? 0 : 1);
        StartOneShot(&CSettings::RelayoutTimer);
    }
    CDialog::OnOK();
}
