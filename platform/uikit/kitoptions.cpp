#include <algorithm>

#include "platform/uikit/uikit.h"

IMPLEMENT_DYNAMIC(CBCGPVisualManager, CObject)
IMPLEMENT_DYNCREATE(CBCGPVisualManager2013, CBCGPVisualManager)
IMPLEMENT_SERIAL(CBCGPUserTool, CObject, 1)

namespace {
CBCGPUserToolsManager* s_pUserToolsManager = nullptr;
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
