// A module for the host's tests. Each message it hears is a line of the
// history ("testmodule: message N"); its commands: QENT_HELLO (modal),
// QENT_PAPER (not in paper space), QENT_ASK (asks for objects), QENT_POST
// (posts "qent_hello "), QENT_QUIT (unloads its module by a post), QENT_BAR
// (a toolbar "Test bar" docked at the bottom of the host's frame). Variants (compile definitions):
// TESTMODULE_FAIL answers kRetError to kInitAppMsg after registering a
// command; TESTMODULE_API gives another API version; TESTMODULE_NO_ENTRY has
// no acrxEntryPoint.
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
        break;
#endif
    case AcRx::kUnloadAppMsg:
        acedRegCmds->removeGroup("QENTTEST");
#ifndef TESTMODULE_FAIL
        DropBar();
#endif
        break;
    default: break;
    }
    return AcRx::kRetOK;
}
#endif
