// A module for the host's tests. Each message it hears is a line of the
// history ("testmodule: message N"); its commands: QENT_HELLO (modal),
// QENT_PAPER (not in paper space), QENT_ASK (asks for objects), QENT_POST
// (posts "qent_hello "), QENT_QUIT (unloads its module by a post), QENT_BAR
// (a toolbar "Test bar" docked at the bottom of the host's frame), QENT_DLG (a
// modal dialog: a name box 102 and a check box 104; prints what it ended
// with), QENT_BOX (asks a question in a message box; prints the answer),
// QENT_VIEW (prints the host's view window and takes the next left press on
// it through a message hook, as a plug-in's tool does), QENT_TICK (a 50 ms
// thread timer that, once, writes the profile value "Test\Ticks" of the host's
// application object, prints "tick ran" and kills itself).
// Variants (compile definitions):
// TESTMODULE_FAIL answers kRetError to kInitAppMsg after registering a
// command; TESTMODULE_API gives another API version; TESTMODULE_NO_ENTRY has
// no acrxEntryPoint.
#include "afxdlgs.h"
#include "winapi.h"
#include "afxext.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/aced.h"

#ifndef TESTMODULE_API
#define TESTMODULE_API ACRX_API_VERSION
#endif

namespace {

[[maybe_unused]] void Hello() { acutPrintf("hello ran"); }
[[maybe_unused]] void Paper() { acutPrintf("paper ran"); }
[[maybe_unused]] void Ask() {
    ads_name ss;
    int rc = acedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
    acutPrintf("ask got %d", rc);
    if (rc == RTNORM) acedSSFree(ss);
}
[[maybe_unused]] void Post() {
    acedPostCommand("qent_hello ");
    acutPrintf("post ran");
}
// Tries to unload its own module while its code runs, then posts the unload.
[[maybe_unused]] void Quit() {
    acutPrintf("quit: %d", acedArxUnload("libacadhost_testmodule_ok"));
    acedPostCommand("ARX U libacadhost_testmodule_ok ");
}

[[maybe_unused]] CToolBar* g_bar = nullptr;
[[maybe_unused]] void Bar() {
    CMDIFrameWnd* frame = acedGetAcadFrame();
    if (!frame) {
        acutPrintf("bar: no frame");
        return;
    }
    if (!g_bar) {
        constexpr UINT kBar = 61299;
        AfxAddToolBarResource(AfxGetResources(), kBar, AFX_TOOLBARRESOURCE{16, 15, {61300, 61301, 0, 61302}});
        g_bar = new CToolBar;
        // The styles a plug-in's bar has: visible, a gripper, tips and prompts.
        if (!g_bar->CreateEx(frame, TBSTYLE_FLAT, 0x50402834, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR + 7) ||
            !g_bar->LoadToolBar(kBar)) {
            acutPrintf("bar: not made");
            return;
        }
        g_bar->SetWindowText("Test bar");
        g_bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    frame->DockControlBar(g_bar, AFX_IDW_DOCKBAR_BOTTOM);
    acutPrintf("bar docked");
}
[[maybe_unused]] void DropBar() {
    if (!g_bar) return;
    if (::IsWindow(g_bar->m_hWnd)) g_bar->DestroyWindow();
    g_bar->m_pDockSite = nullptr;  // the frame may be gone before the module
    delete g_bar;
    g_bar = nullptr;
}

[[maybe_unused]] void Dialog() {
    constexpr UINT kDialog = 61290;
    AFX_DLGTEMPLATE t;
    t.id = kDialog;
    t.caption = "Test dialog";
    t.size = CSize(160, 70);
    t.items = {AfxDlgItem(102, AfxCtl::Edit, "", 5, 5, 150, 12), AfxDlgItem(104, AfxCtl::CheckBox, "Keep", 5, 22, 60, 12),
               AfxDlgItem(IDOK, AfxCtl::Button, "OK", 50, 50, 50, 14), AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 105, 50, 50, 14)};
    AfxGetResources().AddDialog(t);
    struct Box : CDialog {
        Box() : CDialog(kDialog) {}
        CString name;
        UINT keep = 0;
        void OnOK() override {
            GetDlgItemText(102, name);
            keep = IsDlgButtonChecked(104);
            CDialog::OnOK();
        }
    } box;
    INT_PTR rc = box.DoModal();
    acutPrintf("dlg: %d %s %u", int(rc), box.name.GetString(), box.keep);
}
[[maybe_unused]] HHOOK g_hook = nullptr;
[[maybe_unused]] LRESULT PressHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    CView* view = acedGetAcadDwgView();
    if (code == HC_ACTION && wParam == PM_REMOVE && view && msg->hwnd == view->m_hWnd && msg->message == WM_LBUTTONDOWN) {
        acutPrintf("hook: press %d,%d on the view", int(short(LOWORD(msg->lParam))), int(short(HIWORD(msg->lParam))));
        msg->message = WM_NULL;  // the view does not see it
        HHOOK h = g_hook;
        g_hook = nullptr;
        UnhookWindowsHookEx(h);
        return 0;
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
[[maybe_unused]] void View() {
    CView* view = acedGetAcadDwgView();
    CMDIFrameWnd* frame = acedGetAcadFrame();
    if (!view || !frame || !::IsWindow(view->m_hWnd)) {
        acutPrintf("view: none");
        return;
    }
    CRect r;
    view->GetClientRect(&r);
    CMDIChildWnd* child = frame->MDIGetActive();
    acutPrintf("view: %dx%d%s", r.Width(), r.Height(), child && child->GetActiveView() == view ? " in the active child" : "");
    if (!g_hook) g_hook = SetWindowsHookEx(WH_GETMESSAGE, PressHook, nullptr, GetCurrentThreadId());
}
[[maybe_unused]] UINT_PTR g_tick = 0;
[[maybe_unused]] void TickProc(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, g_tick);
    g_tick = 0;
    CWinApp* app = AfxGetApp();
    acutPrintf("tick ran%s", app && app->WriteProfileInt("Test", "Ticks", 1) ? "" : " without a profile");
}
[[maybe_unused]] void Tick() {
    if (!g_tick) g_tick = SetTimer(nullptr, 0, 50, TickProc);
}
[[maybe_unused]] void Question() { acutPrintf("box: %d", AfxMessageBox("Keep the raster?", MB_YESNO)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int acrxGetApiVersion() { return TESTMODULE_API; }

#ifndef TESTMODULE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* app) {
    acutPrintf("testmodule: message %d", int(msg));
    switch (msg) {
    case AcRx::kInitAppMsg:
        acedRegCmds->addCommand("QENTTEST", "QENT_HELLO", "QHELLO", ACRX_CMD_MODAL, Hello);
#ifdef TESTMODULE_FAIL
        return AcRx::kRetError;
#else
        acrxUnlockApplication(app);
        acrxRegisterAppMDIAware(app);
        acedRegCmds->addCommand("QENTTEST", "QENT_PAPER", "QENT_PAPER", ACRX_CMD_NOPAPERSPACE | ACRX_CMD_REDRAW, Paper);
        acedRegCmds->addCommand("QENTTEST", "QENT_ASK", "QENT_ASK", ACRX_CMD_MODAL, Ask);
        acedRegCmds->addCommand("QENTTEST", "QENT_POST", "QENT_POST", ACRX_CMD_MODAL, Post);
        acedRegCmds->addCommand("QENTTEST", "QENT_QUIT", "QENT_QUIT", ACRX_CMD_MODAL, Quit);
        acedRegCmds->addCommand("QENTTEST", "QENT_BAR", "QENT_BAR", ACRX_CMD_MODAL, Bar);
        acedRegCmds->addCommand("QENTTEST", "QENT_DLG", "QENT_DLG", ACRX_CMD_MODAL, Dialog);
        acedRegCmds->addCommand("QENTTEST", "QENT_BOX", "QENT_BOX", ACRX_CMD_MODAL, Question);
        acedRegCmds->addCommand("QENTTEST", "QENT_VIEW", "QENT_VIEW", ACRX_CMD_MODAL, View);
        acedRegCmds->addCommand("QENTTEST", "QENT_TICK", "QENT_TICK", ACRX_CMD_MODAL, Tick);
        break;
#endif
    case AcRx::kUnloadAppMsg:
        acedRegCmds->removeGroup("QENTTEST");
#ifndef TESTMODULE_FAIL
        DropBar();
        if (g_hook) UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        if (g_tick) KillTimer(nullptr, g_tick);
        g_tick = 0;
#endif
        break;
    default: break;
    }
    return AcRx::kRetOK;
}
#endif
