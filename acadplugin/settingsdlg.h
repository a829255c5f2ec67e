// The settings dialog (resource 105): how the host loads the plug-in (at its
// start and on command, or on command only), "Unload Morvalen now" (the
// toolbar goes at once, the unload follows 200 ms later through the command
// line), and "Hide toolbar". OK writes the load reason to the plug-in's
// demand-load registration; Cancel changes nothing.
#pragma once

#include <memory>

#include "afxdlgs.h"
#include "platform/acadhost/acrx.h"

class CSettings : public CDialog {
public:
    explicit CSettings(CWnd* pParent = nullptr);
    ~CSettings() override;

    int m_nLoad = 0;        // 0 "Load Morvalen when AutoCAD starts", 1 "Load Morvalen on demand"
    int m_bUnload = 0;      // "Unload Morvalen now"
    int m_bHide = 0;        // "Hide toolbar"
    int m_nFlat = 1;        // "FlatToolbar", carried
    CButton m_unloadButton; // control 1002
    // The one-shot timers' procedures (200 ms, no window).
    static void UnloadTimer(HWND, UINT, UINT_PTR, DWORD);
    static void RelayoutTimer(HWND, UINT, UINT_PTR, DWORD);
    static constexpr UINT kOneShotMs = 200;
    // At unload: a one-shot timer still waiting goes (its procedure goes with the module).
    static void KillPendingTimer();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    std::unique_ptr<AcadAppInfo> m_pInfo;
    int m_bHideAtStart = 0;
};
