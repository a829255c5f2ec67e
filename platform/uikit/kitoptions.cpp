/*
 * Publishes the kit's shared objects and implements its tab controls. A workspace owns its tools
 * and context menu managers and exposes them through file-level pointers, which the global getters
 * return and which are cleared when the workspace goes. The tab control keeps a vector of tabs and
 * an active index, and fits the active window beside its row. The MDI variant derives its tabs
 * from the frame's child windows in Sync, so clicks and closes act on the children and the row
 * follows.
 */
#include <algorithm>

#include "platform/mfc/win/wndstate.h"
#include "platform/uikit/uikit.h"

IMPLEMENT_DYNAMIC(CBCGPVisualManager, CObject)
IMPLEMENT_DYNCREATE(CBCGPVisualManager2013, CBCGPVisualManager)
IMPLEMENT_SERIAL(CBCGPUserTool, CObject, 1)

namespace {
// Non-owning: the workspace's unique_ptr members hold the managers. Both stay null until
// EnableUserTools or InitContextMenuManager runs, so callers of the getters must expect null.
CBCGPUserToolsManager* s_pUserToolsManager = nullptr;
CBCGPContextMenuManager* s_pContextMenuManager = nullptr;
}  // namespace

CBCGPKitOptions& BCGPKitOptions() {
    static CBCGPKitOptions options;
    return options;
}

// The manager owns its tools, so pointers from CreateNewTool and FindTool die with it, also when
// EnableUserTools replaces it.
CBCGPUserToolsManager::~CBCGPUserToolsManager() {
    for (CBCGPUserTool* pTool : m_tools) delete pTool;
}

CBCGPUserTool* CBCGPUserToolsManager::CreateNewTool() {
    // The lowest free command ID is taken: with a range of 100 to 102 and 100 and 101 in use, the
    // new tool gets 102. A fourth request finds the range full and returns null.
    UINT id = m_uiCmdFirst;
    while (id <= m_uiCmdLast && FindTool(id)) ++id;
    if (id > m_uiCmdLast) return nullptr;
    CObject* pObject = m_pToolClass ? m_pToolClass->CreateObject() : new CBCGPUserTool;
    // The runtime class is the caller's choice and may make something other than a user tool; such
    // an object is deleted here, since nobody else holds it.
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
    // Another workspace may have published its own manager since, so the pointer is cleared only
    // if it still refers to this one's.
    if (s_pUserToolsManager == m_pUserToolsManager.get()) s_pUserToolsManager = nullptr;
    if (s_pContextMenuManager == m_pContextMenuManager.get()) s_pContextMenuManager = nullptr;
}

BOOL CBCGPWorkspace::InitContextMenuManager() {
    // A repeated call keeps the existing manager but publishes it again, which matters if another
    // workspace took the pointer over.
    if (!m_pContextMenuManager) m_pContextMenuManager = std::make_unique<CBCGPContextMenuManager>();
    s_pContextMenuManager = m_pContextMenuManager.get();
    return m_bContextMenuManager = TRUE;
}

CBCGPContextMenuManager* BCGPGetContextMenuManager() { return s_pContextMenuManager; }

UINT CBCGPContextMenuManager::ShowPopupMenu(CMenu* pPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage) {
    if (!pPopup) return 0;
    // TPM_RETURNCMD makes the menu return the chosen ID instead of sending the command itself, so
    // it is delivered below. Zero means nothing was chosen.
    const UINT cmd = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, x, y, pWndOwner));
    if (cmd && pWndOwner && pWndOwner->m_hWnd) {
        // Sent, the command has been handled by the time this method returns; posted, it waits for
        // the message loop.
        if (bOwnMessage) pWndOwner->SendMessage(WM_COMMAND, cmd, 0);
        else pWndOwner->PostMessage(WM_COMMAND, cmd, 0);
    }
    return cmd;
}

BOOL CBCGPWorkspace::EnableUserTools(UINT uiCmdToolsDummy, UINT uiCmdFirst, UINT uiCmdLast, CRuntimeClass* pToolRTC,
                                     UINT, UINT) {
    // Checked before anything is stored, so a bad range leaves the earlier manager and its tools
    // in place.
    if (uiCmdFirst > uiCmdLast) return FALSE;
    m_nUserToolsDummy = uiCmdToolsDummy;
    m_nUserToolFirst = uiCmdFirst;
    m_nUserToolLast = uiCmdLast;
    m_pUserToolClass = pToolRTC;
    // Assigning the new manager deletes the old one, so the published pointer lets go of it first.
    if (s_pUserToolsManager == m_pUserToolsManager.get()) s_pUserToolsManager = nullptr;
    m_pUserToolsManager = std::make_unique<CBCGPUserToolsManager>(uiCmdFirst, uiCmdLast, pToolRTC);
    s_pUserToolsManager = m_pUserToolsManager.get();
    return TRUE;
}

// Tab control ------------------------------------------------------------------

UINT BCGPChangingActiveTabMessage() {
    // Registering the same string gives the same message number throughout the session, so one
    // call is enough and the static keeps the result.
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
IMPLEMENT_DYNAMIC(CBCGPMDITabs, CBCGPTabWnd)

BEGIN_MESSAGE_MAP(CBCGPTabWnd, CWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CBCGPTabWnd::Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location, BOOL bCloseBtn) {
    // Set before the window exists, so that a size message arriving during creation would already
    // find the right location.
    m_style = style;
    m_location = location;
    m_bCloseBtn = bCloseBtn;
    // Hidden until it holds a second tab: one tab is its window alone.
    return CWnd::Create("BCGPTabWnd", "", WS_CHILD | WS_CLIPCHILDREN, rect, pParentWnd, nID);
}

void CBCGPTabWnd::AddTab(CWnd* pTabWnd, LPCTSTR lpszTabLabel, UINT uiImageId) {
    // The handle is stored beside the pointer so that a tab can be matched later without touching
    // its window object. A window not yet created stores null, and GetTabFromHwnd then reads the
    // current handle.
    m_tabs.push_back({pTabWnd, lpszTabLabel ? lpszTabLabel : "", uiImageId, nullptr, pTabWnd ? pTabWnd->m_hWnd : nullptr});
    // The first tab becomes active unless the parent refuses in SetActiveTab, in which case the
    // index stays at -1 and the next AddTab tries again.
    if (m_iActiveTab < 0) SetActiveTab(0);
    PlaceActiveWindow();
}

void CBCGPTabWnd::SetTabLabel(int iTab, LPCTSTR lpszLabel) {
    if (iTab < 0 || iTab >= GetTabsNum()) return;
    m_tabs[iTab].label = lpszLabel ? lpszLabel : "";
    if (m_hWnd) Invalidate();
}

void CBCGPTabWnd::SetTabHicon(int iTab, HICON hIcon) {
    if (iTab < 0 || iTab >= GetTabsNum()) return;
    m_tabs[iTab].icon = hIcon;
    if (m_hWnd) Invalidate();
}

int CBCGPTabWnd::GetTabFromHwnd(HWND hWnd) const {
    for (int i = 0; i < GetTabsNum(); ++i)
        if ((m_tabs[i].hWnd ? m_tabs[i].hWnd : m_tabs[i].pWnd ? m_tabs[i].pWnd->m_hWnd : nullptr) == hWnd) return i;
    return -1;
}

BOOL CBCGPTabWnd::RemoveTab(int iTab) {
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    m_tabs.erase(m_tabs.begin() + iTab);
    // Keeps the index in range: with three tabs and index 2 active, removing a tab gives 1, and
    // removing the only tab gives -1. The tab's window is not destroyed here.
    if (m_iActiveTab >= GetTabsNum()) m_iActiveTab = GetTabsNum() - 1;
    PlaceActiveWindow();
    return TRUE;
}

BOOL CBCGPTabWnd::SetActiveTab(int iTab) {
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    CWnd* pParent = GetParent();
    // The parent is asked before the index changes, with the new index in wParam; any nonzero
    // answer refuses the switch. Only the index changes here, and moving the window is
    // PlaceActiveWindow's work.
    if (pParent && pParent->SendMessage(BCGM_ON_CHANGING_ACTIVE_TAB, static_cast<WPARAM>(iTab), 0) != 0) return FALSE;
    m_iActiveTab = iTab;
    if (m_hWnd) Invalidate();
    return TRUE;
}

BOOL CBCGPTabWnd::GetTabTooltip(int iTab, CString* pText, CString* pDescription) {
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    CString text = m_tabs[iTab].label, description;
    if (m_bCustomTooltips) {
        CBCGPTabToolTipInfo info;
        info.m_strText = text;
        info.m_pTabWnd = this;
        info.m_nTabIndex = iTab;
        // Emptied first, or a tab whose handler sets no description would show the one left by the
        // previous query.
        m_wndToolTip.SetDescription(CString());
        CWnd* pFrame = GetTopLevelParent();
        // The frame may rewrite m_strText and set a description on m_wndToolTip while the message
        // is handled. The info structure is on the stack, so its address must not be kept.
        if (pFrame) pFrame->SendMessage(BCGM_ON_GET_TAB_TOOLTIP, 0, reinterpret_cast<LPARAM>(&info));
        text = info.m_strText;
        description = m_wndToolTip.GetDescription();
    }
    if (pText) *pText = text;
    if (pDescription) *pDescription = description;
    return !text.IsEmpty() || !description.IsEmpty();
}

void CBCGPTabWnd::PlaceActiveWindow() {
    if (!m_hWnd) return;
    const BOOL shown = IsRowShown();
    // ShowWindow is called only when the visibility really differs, since this method runs on
    // every size message.
    if (((GetStyle() & WS_VISIBLE) != 0) != (shown != FALSE)) ShowWindow(shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    // Without the row the window keeps the place its frame gives it.
    CWnd* pWnd = GetTabWnd(m_iActiveTab);
    // The rectangle below is in the parent's client coordinates, so it fits only a window that
    // shares this control's parent.
    if (!shown || !pWnd || !pWnd->m_hWnd || pWnd->GetParent() != GetParent()) return;
    // The row takes the bottom (or top) of the control's rectangle; the
    // window the rest.
    CRect r;
    GetWindowRect(&r);
    GetParent()->ScreenToClient(&r);
    // The clamp covers a control shorter than the row: the window then gets zero height instead of
    // a rectangle with its edges crossed.
    if (m_location == LOCATION_BOTTOM) r.bottom = std::max(r.top, r.bottom - kRowHeight);
    else r.top = std::min(r.bottom, r.top + kRowHeight);
    CRect now;
    pWnd->GetWindowRect(&now);
    GetParent()->ScreenToClient(&now);
    if (now != r) pWnd->MoveWindow(&r, TRUE);
}

void CBCGPTabWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    PlaceActiveWindow();
}

// MDI tabs ------------------------------------------------------------------------

BOOL CBCGPMDITabs::Create(CBCGPMDIFrameWnd* pFrame, UINT nID) {
    // pFrame must not be null. The close button and tooltip settings are copied here once, so they
    // have to be set in m_mdiTabParams before this call; m_bTabIcons is read at each Sync.
    m_pFrame = pFrame;
    m_style = STYLE_3D;
    m_location = LOCATION_TOP;
    m_bCloseBtn = pFrame->m_mdiTabParams.m_bTabCloseButton;
    m_bCustomTooltips = pFrame->m_mdiTabParams.m_bTabCustomTooltips;
    return CWnd::Create("BCGPTabWnd", "", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pFrame, nID);
}

// Returns TRUE if a tab, label, icon or the active index changed. Closed children must be dropped
// first, because the later steps call through each tab's window pointer.
BOOL CBCGPMDITabs::Sync() {
    if (!m_pFrame) return FALSE;
    // The child windows of the MDI client, also one still being created
    // (its row is there before its view is made).
    std::vector<CMDIChildWnd*> children;
    if (AFX_WNDSTATE* st = m_pFrame->m_wndMDIClient.m_hWnd ? AfxGetWndState(m_pFrame->m_wndMDIClient.m_hWnd) : nullptr) {
        // A copy, because reversing st->children itself would reorder the client window's own
        // state.
        std::vector<HWND> handles = st->children;
        std::reverse(handles.begin(), handles.end());
        for (HWND h : handles)
            if (auto* pChild = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(h))) children.push_back(pChild);
    }
    BOOL changed = FALSE;
    // A closed child's tab goes (its window object may be gone: only its
    // pointer and handle are compared).
    for (int i = GetTabsNum() - 1; i >= 0; --i) {
        const Tab& tab = m_tabs[i];
        // A new child can be allocated at a closed one's address, so the pointer alone proves
        // nothing: the stored handle must also still map to it.
        const bool open = std::any_of(children.begin(), children.end(), [&](CMDIChildWnd* c) { return c == tab.pWnd; }) &&
                          CWnd::FromHandlePermanent(tab.hWnd) == tab.pWnd;
        if (!open) {
            // The loop runs from the end, so erasing does not shift the tabs still to be visited.
            m_tabs.erase(m_tabs.begin() + i);
            changed = TRUE;
        }
    }
    for (CMDIChildWnd* pChild : children)
        if (GetTabFromHwnd(pChild->m_hWnd) < 0) {
            // The empty label is a placeholder that the next loop fills from the window's title.
            m_tabs.push_back({pChild, "", static_cast<UINT>(-1), nullptr, pChild->m_hWnd});
            changed = TRUE;
        }
    for (Tab& tab : m_tabs) {
        CString label;
        tab.pWnd->GetWindowText(label);
        auto* pKit = dynamic_cast<CBCGPMDIChildWnd*>(tab.pWnd);
        HICON icon = pKit && m_pFrame->m_mdiTabParams.m_bTabIcons ? pKit->GetFrameIcon() : nullptr;
        if (label != tab.label || icon != tab.icon) {
            tab.label = label;
            tab.icon = icon;
            changed = TRUE;
        }
    }
    CMDIChildWnd* pActive = m_pFrame->MDIGetActive();
    // Without an active child the index is -1, and the visibility step below is skipped instead of
    // hiding every child.
    const int active = pActive && pActive->m_hWnd ? GetTabFromHwnd(pActive->m_hWnd) : -1;
    if (active != m_iActiveTab) {
        m_iActiveTab = active;
        changed = TRUE;
    }
    // The children lie on one another, maximised: only the active one shows.
    if (active >= 0)
        for (int i = 0; i < GetTabsNum(); ++i) {
            CWnd* pChild = m_tabs[i].pWnd;
            const bool visible = (pChild->GetStyle() & WS_VISIBLE) != 0;
            if (visible != (i == active)) pChild->ShowWindow(i == active ? SW_SHOWNOACTIVATE : SW_HIDE);
        }
    if (changed && m_hWnd) Invalidate();
    return changed;
}

void CBCGPMDITabs::OnClickTab(int iTab) {
    auto* pChild = dynamic_cast<CMDIChildWnd*>(GetTabWnd(iTab));
    if (!pChild || !m_pFrame) return;
    // Activation goes to the frame, not through SetActiveTab, so the parent is not asked;
    // m_iActiveTab catches up when Sync reads MDIGetActive.
    m_pFrame->MDIActivate(pChild);
    if (CView* pView = pChild->GetActiveView()) pView->SetFocus();
    m_pFrame->UpdateMDITabs();
}

void CBCGPMDITabs::OnCloseTab(int iTab) {
    // The child's own close: the document may ask to save first.
    if (CWnd* pChild = GetTabWnd(iTab)) pChild->SendMessage(WM_CLOSE, 0, 0);
    // The child may be gone or may have refused to close, so its pointer is not used again and the
    // frame brings the tabs up to date.
    if (m_pFrame) m_pFrame->UpdateMDITabs();
}
