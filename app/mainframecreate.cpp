// The main frame's creation: LoadFrame and OnCreate, and what the frame
// undoes when its window goes.
#include <cstring>

#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/statusservices.h"
#include "app/usertools.h"
#include "common/dialogs/dlgcolor.h"
#include "platform/winapi/dde.h"
#include "platform/winapi/globalmem.h"

namespace {
// The accent of the program's look.
constexpr COLORREF kAccent = RGB(0, 148, 206);
}  // namespace

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    // 1. The frame's window (OnCreate builds the ribbon and the bars); the
    // framework loads the accelerator table of the same id with it.
    AddMainFrameAccelerators(nIDResource);
    AddMainFrameTitle(nIDResource);
    if (!CBCGPMDIFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
    // 2. No document: an empty page combo.
    if (CStatusServices* pStatus = GetStatusServices()) pStatus->FillPageCombo(0);
    // 3. A fresh installation's user tools.
    CreateDefaultUserTools();
    // 4. The docking area is laid out once more now that every bar exists.
    RecalcLayout();
    // 5. The frame is one pixel wider than it was made.
    CRect rect;
    GetWindowRect(&rect);
    rect.right += 1;
    MoveWindow(&rect, TRUE);
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // 1. The kit's frame.
    if (CBCGPMDIFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    // 2. Drop-down toolbar buttons open after 200 ms; the dialogs' colours.
    CBCGPKitOptions& options = BCGPKitOptions();
    options.nDropDownDelay = 200;
    SetDialogColorScheme(2);
    // 3. The 2013 look with the program's accent.
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CBCGPVisualManager2013));
    CBCGPVisualManager2013::SetAccentColorRGB(kAccent);
    // 4. The user's toolbar images beside the program; without the file
    // there are none.
    if (!options.pUserImages) {
        CString folder = m_strProgramFolder;
        if (folder.IsEmpty()) folder = ProgramFolder();
        if (m_UserImages.Load(folder + "UserImages.bmp")) options.pUserImages = &m_UserImages;
    }
    // 5. Docking on every side, Alt + drag of toolbar buttons, smart docking.
    EnableDocking(CBRS_ALIGN_ANY);
    options.bAltCustomization = TRUE;
    options.bSmartDocking = TRUE;
    // 6. Tabbed MDI groups whose tabs ask the frame for their tooltips.
    CBCGPMDITabParams params;
    params.m_bTabCustomTooltips = TRUE;
    EnableMDITabbedGroups(TRUE, params);
    // 7.
    m_bMDITabsOn = 1;
    // 8. The ribbon and the bars; the status services write to its status
    // bar from now on.
    const int result = CreateRibbonAndBars();
    if (result == 0) {
        if (CStatusServices* pStatus = GetStatusServices()) {
            pStatus->Attach(&m_wndRibbonStatusBar);
            pStatus->m_bReady = 1;
        }
    }
    return result;
}

void CMainFrame::OnDestroy() {
    // The process-wide pointers to the frame's members go with it.
    if (CStatusServices* pStatus = GetStatusServices(); pStatus && pStatus->GetStatusBar() == &m_wndRibbonStatusBar) {
        pStatus->Attach(nullptr);
        pStatus->m_bReady = 0;
    }
    CBCGPKitOptions& options = BCGPKitOptions();
    if (options.pUserImages == &m_UserImages) options.pUserImages = nullptr;
    CBCGPMDIFrameWnd::OnDestroy();
}

// DDE commands ----------------------------------------------------------------------

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_DDE_EXECUTE) {
        TakeDdeCommand(pMsg->wParam, pMsg->lParam);
        return TRUE;
    }
    return CBCGPMDIFrameWnd::PreTranslateMessage(pMsg);
}

void CMainFrame::TakeDdeCommand(WPARAM wParam, LPARAM lParam) {
    UINT_PTR unused = 0;
    HGLOBAL data = nullptr;
    UnpackDDElParam(WM_DDE_EXECUTE, lParam, &unused, reinterpret_cast<UINT_PTR*>(&data));
    const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    char command[kDdeCommandMax + 1] = {};
    size_t n = 0;
    if (text) {
        n = strnlen(text, GlobalSize(data));
        if (n <= kDdeCommandMax) std::memcpy(command, text, n);
        GlobalUnlock(data);
    }
    // Too long: rejected; while a modal dialog disables the frame: busy;
    // both are not executed. The rest is accepted before it runs.
    const bool tooLong = !text || n > kDdeCommandMax;
    const bool busy = !tooLong && !IsWindowEnabled();
    const WORD status = tooLong ? 0 : busy ? DDE_FBUSY : DDE_FACK;
    ::PostMessage(reinterpret_cast<HWND>(wParam), WM_DDE_ACK, reinterpret_cast<WPARAM>(m_hWnd),
                  ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, status, reinterpret_cast<UINT_PTR>(data)));
    if (tooLong || busy) return;
    if (CWinApp* pApp = AfxGetApp()) pApp->OnDDECommand(command);
}
