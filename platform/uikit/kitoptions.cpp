#include <algorithm>

#include "platform/uikit/uikit.h"

IMPLEMENT_DYNAMIC(CBCGPVisualManager, CObject)
IMPLEMENT_DYNCREATE(CBCGPVisualManager2013, CBCGPVisualManager)
IMPLEMENT_SERIAL(CBCGPUserTool, CObject, 1)

namespace {
CBCGPUserToolsManager* s_pUserToolsManager = nullptr;
CBCGPContextMenuManager* s_pContextMenuManager = nullptr;
}  // namespace

CBCGPKitOptions& BCGPKitOptions() {
    static CBCGPKitOptions options;
    return options;
}

CBCGPUserToolsManager::~CBCGPUserToolsManager() {
    for (CBCGPUserTool* pTool : m_tools) delete pTool;
}

CBCGPUserTool* CBCGPUserToolsManager::CreateNewTool() {
    UINT id = m_uiCmdFirst;
    while (id <= m_uiCmdLast && FindTool(id)) ++id;
    if (id > m_uiCmdLast) return nullptr;
    CObject* pObject = m_pToolClass ? m_pToolClass->CreateObject() : new CBCGPUserTool;
    auto* pTool = dynamic_cast<CBCGPUserTool*>(pObject);
    if (!pTool) {
        delete pObject;
        return nullptr;
    }
    pTool->m_uiCmdId = id;
    m_tools.push_back(pTool);
    return pTool;
}

CBCGPUserTool* CBCGPUserToolsManager::FindTool(UINT uiCmdId) const {
    auto it = std::find_if(m_tools.begin(), m_tools.end(), [uiCmdId](CBCGPUserTool* t) { return t->m_uiCmdId == uiCmdId; });
    return it == m_tools.end() ? nullptr : *it;
}

CBCGPUserToolsManager* BCGPGetUserToolsManager() { return s_pUserToolsManager; }

CBCGPWorkspace::~CBCGPWorkspace() {
    if (s_pUserToolsManager == m_pUserToolsManager.get()) s_pUserToolsManager = nullptr;
    if (s_pContextMenuManager == m_pContextMenuManager.get()) s_pContextMenuManager = nullptr;
}

BOOL CBCGPWorkspace::InitContextMenuManager() {
    if (!m_pContextMenuManager) m_pContextMenuManager = std::make_unique<CBCGPContextMenuManager>();
    s_pContextMenuManager = m_pContextMenuManager.get();
    return m_bContextMenuManager = TRUE;
}

CBCGPContextMenuManager* BCGPGetContextMenuManager() { return s_pContextMenuManager; }

UINT CBCGPContextMenuManager::ShowPopupMenu(CMenu* pPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage) {
    if (!pPopup) return 0;
    const UINT cmd = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, x, y, pWndOwner));
    if (cmd && pWndOwner && pWndOwner->m_hWnd) {
        if (bOwnMessage) pWndOwner->SendMessage(WM_COMMAND, cmd, 0);
        else pWndOwner->PostMessage(WM_COMMAND, cmd, 0);
    }
    return cmd;
}

BOOL CBCGPWorkspace::EnableUserTools(UINT uiCmdToolsDummy, UINT uiCmdFirst, UINT uiCmdLast, CRuntimeClass* pToolRTC,
                                     UINT, UINT) {
    if (uiCmdFirst > uiCmdLast) return FALSE;
    m_nUserToolsDummy = uiCmdToolsDummy;
    m_nUserToolFirst = uiCmdFirst;
    m_nUserToolLast = uiCmdLast;
    m_pUserToolClass = pToolRTC;
    if (s_pUserToolsManager == m_pUserToolsManager.get()) s_pUserToolsManager = nullptr;
    m_pUserToolsManager = std::make_unique<CBCGPUserToolsManager>(uiCmdFirst, uiCmdLast, pToolRTC);
    s_pUserToolsManager = m_pUserToolsManager.get();
    return TRUE;
}

// Tab control ------------------------------------------------------------------

UINT BCGPChangingActiveTabMessage() {
    static const UINT message = RegisterWindowMessage("BCGM_ON_CHANGING_ACTIVE_TAB");
    return message;
}

UINT BCGPGetTabTooltipMessage() {
    static const UINT message = RegisterWindowMessage("BCGM_ON_GET_TAB_TOOLTIP");
    return message;
}
UINT BCGPResetToolbarMessage() {
    static const UINT message = RegisterWindowMessage("BCGTOOLBAR_RESETTOOLBAR");
    return message;
}
UINT BCGPToolbarMenuMessage() {
    static const UINT message = RegisterWindowMessage("BCGTOOLBAR_POPUPMENU");
    return message;
}
UINT BCGPCustomizeHelpMessage() {
    static const UINT message = RegisterWindowMessage("BCGTOOLBAR_CUSTOMIZEHELP");
    return message;
}

IMPLEMENT_DYNAMIC(CBCGPTabWnd, CWnd)

BOOL CBCGPTabWnd::Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location, BOOL bCloseBtn) {
    m_style = style;
    m_location = location;
    m_bCloseBtn = bCloseBtn;
    // The control has no native tab row of its own: it stays hidden, so that
    // the windows of its tabs show through.
    return CWnd::Create("BCGPTabWnd", "", WS_CHILD | WS_CLIPCHILDREN, rect, pParentWnd, nID);
}

void CBCGPTabWnd::AddTab(CWnd* pTabWnd, LPCTSTR lpszTabLabel, UINT uiImageId) {
    m_tabs.push_back({pTabWnd, lpszTabLabel ? lpszTabLabel : "", uiImageId});
    if (m_iActiveTab < 0) SetActiveTab(0);
}

int CBCGPTabWnd::GetTabFromHwnd(HWND hWnd) const {
    for (int i = 0; i < GetTabsNum(); ++i)
        if (m_tabs[i].pWnd && m_tabs[i].pWnd->m_hWnd == hWnd) return i;
    return -1;
}

BOOL CBCGPTabWnd::RemoveTab(int iTab) {
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    m_tabs.erase(m_tabs.begin() + iTab);
    if (m_iActiveTab >= GetTabsNum()) m_iActiveTab = GetTabsNum() - 1;
    return TRUE;
}

BOOL CBCGPTabWnd::SetActiveTab(int iTab) {
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    CWnd* pParent = GetParent();
    if (pParent && pParent->SendMessage(BCGM_ON_CHANGING_ACTIVE_TAB, static_cast<WPARAM>(iTab), 0) != 0) return FALSE;
    m_iActiveTab = iTab;
    return TRUE;
}
