// Command targets, message-map lookup, CCmdUI, the resource table, menus and
// the wait cursor.
#include <algorithm>
#include <map>
#include <memory>

#include "afxdlgs.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/mfc/win/wndstate.h"

// Routes commands and messages through handler tables that chain from a class to its base, and
// keeps the framework's resources and menus in memory. OnCmdMsg matches commands and notifications
// by code and id range; DispatchMapMessage matches the remaining messages by number.
// CCmdUI::DoUpdate sends its update request through OnCmdMsg, and TrackPopupMenu uses it to
// refresh a menu's items before a choice is taken. Menus are found through a process-wide map of
// handles made here, and popups built from resources are shared through two more maps. None of
// these maps is locked here.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The entry with a null pfn ends the table; the loops below stop on it, so a table without one
    // would be read past its end.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    // The null base getter ends the walk: this is the root of the chain.
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// For a notification, nCode carries WM_NOTIFY in its high word and the notification code in its
// low word, so only low words are compared. Code -2 arrives as 0x004EFFFE, and its low word 0xFFFE
// equals -2 cast to WORD.
static bool CodeMatches(const AFX_MSGMAP_ENTRY& e, UINT message, int nCode) {
    if (e.nMessage != message) return false;
    if (message == WM_NOTIFY) return static_cast<WORD>(e.nCode) == LOWORD(nCode);
    return e.nCode == nCode;
}

// Walks from the most derived map to the root and stops at the first entry whose code and id range
// fit. That entry settles the result: if its handler returns false, base class entries are not
// tried.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT message = WM_COMMAND;
    int code = nCode;
    AFX_NOTIFY* notify = nullptr;
    if (nCode != CN_UPDATE_COMMAND_UI && HIWORD(static_cast<DWORD>(nCode)) == WM_NOTIFY) {
        message = WM_NOTIFY;
        notify = static_cast<AFX_NOTIFY*>(pExtra);
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (!CodeMatches(*e, message, code) || nID < e->nID || nID > e->nLastID) continue;
            // With pHandlerInfo given, this is only a question of who would handle the command:
            // the handler doesn't run and pExtra isn't read. DoUpdate relies on this to probe for
            // a command handler without executing the command.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            AFX_CALL call;
            call.message = message;
            call.nID = nID;
            call.nCode = nCode;
            call.pExtra = notify ? static_cast<void*>(notify->pNMHDR) : pExtra;
            if (code == CN_UPDATE_COMMAND_UI) {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                // Cleared before the call so that a handler which does nothing special counts as
                // having handled the update. A handler that sets it again makes this return FALSE,
                // and the pfn's own return value is ignored.
                ui->m_bContinueRouting = FALSE;
                e->pfn(this, call);
                return !ui->m_bContinueRouting;
            }
            bool handled = e->pfn(this, call);
            // The result is copied back even when the handler reports the notification as
            // unhandled.
            if (notify && notify->pResult) *notify->pResult = call.result;
            return handled;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::DispatchMapMessage(AFX_CALL& call) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // These entries depend on an id and code as well, which only OnCmdMsg checks; matching
            // them by number alone would run the wrong handler.
            if (e->nMessage == WM_COMMAND || e->nMessage == WM_NOTIFY) continue;
            // 0xC000 is the start of the registered message range, and an entry with this number
            // stands for the whole range. Its handler has to tell whether the message is its own,
            // so a false result moves on to the next entry, whereas an exact match below ends the
            // search either way.
            if (e->nMessage == 0xC000 && call.message >= 0xC000) {
                if (e->pfn(this, call)) return TRUE;
                continue;
            }
            if (e->nMessage == call.message) return e->pfn(this, call);
        }
    }
    return FALSE;
}

// Tells whether a map has an entry with exactly this number, without running it.
BOOL CCmdTarget::HandlesMessage(UINT message) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nMessage == message && message != WM_COMMAND && message != WM_NOTIFY) return TRUE;
    return FALSE;
}

// The count lives in the application object, so calls made through different targets nest
// together. Two Begins and two Ends set the wait cursor at 0 to 1 and the arrow at 1 to 0; the
// inner pair changes nothing.
void CCmdTarget::BeginWaitCursor() {
    if (CWinApp* app = AfxGetApp()) {
        if (app->m_nWaitCursorCount++ == 0) SetCursor(LoadCursor(nullptr, IDC_WAIT));
    } else {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
    }
}
void CCmdTarget::EndWaitCursor() {
    if (CWinApp* app = AfxGetApp()) {
        // The test for a positive count keeps a surplus End from going below zero, which would
        // make the next Begin miss its 0 to 1 step.
        if (app->m_nWaitCursorCount > 0 && --app->m_nWaitCursorCount == 0) SetCursor(LoadCursor(nullptr, IDC_ARROW));
    } else {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
    }
}

// Ties the wait cursor to a scope: the destructor ends what the constructor began, also when the
// scope is left by an exception.
CWaitCursor::CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
    else SetCursor(LoadCursor(nullptr, IDC_WAIT));
}
CWaitCursor::~CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
    else SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// ---------------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
    if (m_pOther) m_pOther->EnableWindow(bOn);
    // DoUpdate reads this flag to learn whether a handler decided the state, so an override of
    // Enable has to set it too, even if there is no control.
    m_bEnableChanged = TRUE;
}
void CCmdUI::SetCheck(int nCheck) {
    // The cast yields null for a missing control as well as for one that isn't a button, and both
    // are ignored.
    if (auto* b = dynamic_cast<CButton*>(m_pOther)) b->SetCheck(nCheck);
}
void CCmdUI::SetText(LPCTSTR lpszText) {
    if (m_pOther) m_pOther->SetWindowText(lpszText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (m_nID == 0 || !pTarget) return TRUE;
    // Reset for each pass; a value left from an earlier target would suppress the default state
    // chosen below.
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        if (handled) {
            // An update handler that ran and left the enabled state alone
            // (one that only checks or names its command) means the command
            // is live now; otherwise a state set for an earlier target, such
            // as the disabled one of the empty frame, would stay.
            Enable(TRUE);
        } else {
            // No update handler took the item, so it is enabled exactly when the target has a
            // handler for the command itself. Passing info makes this a query, not an execution.
            AFX_CMDHANDLERINFO info;
            Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
        }
    }
    return handled;
}

// ---------------------------------------------------------------------------

const AFX_DLGITEM* AFX_DLGTEMPLATE::Find(int itemId) const {
    // With duplicate ids the first item wins. The pointer refers into items and is good only until
    // that vector changes.
    for (auto& it : items)
        if (it.id == itemId) return &it;
    return nullptr;
}

// Map nodes don't move, so pointers handed out by GetDialog, GetMenu and GetAccelerators survive
// the adding of other ids. Adding an existing id overwrites its entry in place.
struct CResourceTable::Tables {
    std::map<UINT, CString> strings;
    std::map<UINT, AFX_DLGTEMPLATE> dialogs;
    std::map<UINT, std::vector<AFX_MENUITEM>> menus;
    std::map<UINT, CString> images;
    std::map<UINT, std::vector<ACCEL>> accelerators;
};

CResourceTable::CResourceTable() : t_(new Tables) {}
CResourceTable::~CResourceTable() { delete t_; }
void CResourceTable::AddString(UINT id, const CString& text) { t_->strings[id] = text; }
// A lookup in the current table goes on through the extension modules' tables
// and ends with the program's (afxmodule.cpp).
std::vector<const CResourceTable*> AfxResourceChain(const CResourceTable* start);
bool CResourceTable::GetString(UINT id, CString* out) const {
    // The first table in the chain that has the id wins, so an earlier table hides a later one's
    // string. On failure out is left untouched, and a null out merely tests for existence.
    for (const CResourceTable* t : AfxResourceChain(this)) {
        auto it = t->t_->strings.find(id);
        if (it == t->t_->strings.end()) continue;
        if (out) *out = it->second;
        return true;
    }
    return false;
}
void CResourceTable::AddDialog(const AFX_DLGTEMPLATE& tpl) { t_->dialogs[tpl.id] = tpl; }
const AFX_DLGTEMPLATE* CResourceTable::GetDialog(UINT id) const {
    for (const CResourceTable* t : AfxResourceChain(this))
        if (auto it = t->t_->dialogs.find(id); it != t->t_->dialogs.end()) return &it->second;
    return nullptr;
}
// Lists this table's own dialogs in ascending id order, without following the chain that GetDialog
// searches.
std::vector<UINT> CResourceTable::DialogIds() const {
    std::vector<UINT> ids;
    for (const auto& [id, tpl] : t_->dialogs) ids.push_back(id);
    return ids;
}
void CResourceTable::AddMenu(UINT id, const std::vector<AFX_MENUITEM>& items) { t_->menus[id] = items; }
const std::vector<AFX_MENUITEM>* CResourceTable::GetMenu(UINT id) const {
    for (const CResourceTable* t : AfxResourceChain(this))
        if (auto it = t->t_->menus.find(id); it != t->t_->menus.end()) return &it->second;
    return nullptr;
}
void CResourceTable::AddAccelerators(UINT id, const std::vector<ACCEL>& entries) { t_->accelerators[id] = entries; }
const std::vector<ACCEL>* CResourceTable::GetAccelerators(UINT id) const {
    for (const CResourceTable* t : AfxResourceChain(this))
        if (auto it = t->t_->accelerators.find(id); it != t->t_->accelerators.end()) return &it->second;
    return nullptr;
}
void CResourceTable::AddImage(UINT id, const CString& pngPath) { t_->images[id] = pngPath; }
bool CResourceTable::GetImagePath(UINT id, CString* out) const {
    for (const CResourceTable* t : AfxResourceChain(this)) {
        auto it = t->t_->images.find(id);
        if (it == t->t_->images.end()) continue;
        if (out) *out = it->second;
        return true;
    }
    return false;
}
// Ends the validity of every pointer the getters returned from this table; other tables in the
// chain keep their contents.
void CResourceTable::Clear() {
    t_->strings.clear();
    t_->dialogs.clear();
    t_->menus.clear();
    t_->images.clear();
    t_->accelerators.clear();
}
BOOL AfxLoadString(UINT nID, CString& r) {
    if (AfxGetResources().GetString(nID, &r)) return TRUE;
    // GetString leaves its output alone on a miss, so the caller's old text has to be removed
    // here.
    r.Empty();
    return FALSE;
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height. With base 6 x 13, the edges (7, 7, 57, 21) become (11, 11, 86, 34).
CRect AfxDialogUnitsToPixels(const CRect& du) {
    // Without a display: the base units of the 8-point dialog font, 6 x 13.
    CSize base(6, 13);
    if (CWndBackend* b = AfxGetBackend()) {
        CSize native = b->DialogBaseUnits();
        // A size with a zero or negative part is rejected whole, as it would collapse or mirror
        // the dialog.
        if (native.cx > 0 && native.cy > 0) base = native;
    }
    // v x base / units, rounded half away from zero.
    auto scale = [](int v, int b, int units) { return (v * b + (v >= 0 ? units / 2 : -units / 2)) / units; };
    // Edges are scaled separately, so a width may differ by a pixel from the same width scaled
    // alone: edges 1 and 2 give 2 and 3, while a width of 1 gives 2.
    return CRect(scale(du.left, base.cx, 4), scale(du.top, base.cy, 8), scale(du.right, base.cx, 4), scale(du.bottom, base.cy, 8));
}

// ---------------------------------------------------------------------------
// Menus.

namespace {
// Maps handles to live menus without owning them. CreateMenu adds an entry and DestroyMenu removes
// it.
std::map<HMENU, CMenu*>& MenuHandles() {
    static std::map<HMENU, CMenu*> m;
    return m;
}
// Raised by 8 before each use and never lowered, so a handle kept after its menu is gone doesn't
// come to name a newer menu.
uintptr_t g_nextMenu = 0x100;
AFX_POPUP_HOOK& PopupHook() {
    static AFX_POPUP_HOOK h;
    return h;
}
// Popup menus built from resources are kept alive by the menu they were built
// into (until it is destroyed) and by every item of a menu that refers to them.
std::map<HMENU, std::shared_ptr<CMenu>>& OwnedMenus() {
    static std::map<HMENU, std::shared_ptr<CMenu>> m;
    return m;
}
// The references of each menu's items to such popups, one per item. Never
// destroyed: menus that outlive main (members of static objects) still reach
// it from their destructors.
std::map<const CMenu*, std::vector<std::shared_ptr<CMenu>>>& HeldMenus() {
    static auto* m = new std::map<const CMenu*, std::vector<std::shared_ptr<CMenu>>>;
    return *m;
}
// Drops the reference of one item of `menu` to `popup` (none when the popup
// is not one of the framework's).
void ReleasePopup(const CMenu* menu, const CMenu* popup) {
    auto held = HeldMenus().find(menu);
    if (!popup || held == HeldMenus().end()) return;
    auto& refs = held->second;
    // A popup used by two items is listed twice, and only one of the entries goes per removed
    // item.
    auto it = std::find_if(refs.begin(), refs.end(), [&](const std::shared_ptr<CMenu>& p) { return p.get() == popup; });
    if (it == refs.end()) return;
    std::shared_ptr<CMenu> last = std::move(*it);   // freed after the table is consistent again
    refs.erase(it);
    if (refs.empty()) HeldMenus().erase(held);
}
// Drops every reference of the items of `menu`; popups no other menu refers to
// go now (destroying their own popups in turn).
void ReleasePopups(const CMenu* menu) {
    auto held = HeldMenus().find(menu);
    if (held == HeldMenus().end()) return;
    // Moved to a local so the popups die on return, after the map entry is gone; their destructors
    // come back into this function and change the same map.
    std::vector<std::shared_ptr<CMenu>> refs = std::move(held->second);
    HeldMenus().erase(held);
}
void FillMenu(CMenu& m, const std::vector<AFX_MENUITEM>& items) {
    for (auto& it : items) {
        if (it.IsSeparator()) {
            m.AppendMenu(MF_SEPARATOR);
        } else if (!it.popup.empty()) {
            auto sub = std::make_shared<CMenu>();
            sub->CreatePopupMenu();
            FillMenu(*sub, it.popup);
            // Has to come before AppendMenu, because InsertMenu looks the handle up here to take
            // the item's own reference to the popup.
            OwnedMenus()[sub->m_hMenu] = sub;
            m.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), it.text);
        } else {
            m.AppendMenu(MF_STRING, it.id, it.text);
        }
    }
}
}  // namespace

// Hands back the previous hook so that a caller can restore it. With an empty hook, TrackPopupMenu
// acts as if nothing was chosen.
AFX_POPUP_HOOK AfxSetPopupMenuHook(AFX_POPUP_HOOK hook) {
    auto old = std::move(PopupHook());
    PopupHook() = std::move(hook);
    return old;
}

CMenu::~CMenu() {
    DestroyMenu();
    ReleasePopups(this);   // items appended to a menu that was never created
}
BOOL CMenu::CreateMenu() {
    // A menu that already has a handle is refused, which also makes LoadMenu fail instead of
    // adding a second set of items.
    if (m_hMenu) return FALSE;
    m_hMenu = reinterpret_cast<HMENU>(g_nextMenu += 8);
    MenuHandles()[m_hMenu] = this;
    return TRUE;
}
BOOL CMenu::LoadMenu(UINT nIDResource) {
    const auto* items = AfxGetResources().GetMenu(nIDResource);
    if (!items || !CreateMenu()) return FALSE;
    FillMenu(*this, *items);
    return TRUE;
}
BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // Popup handles are read through the items, so this has to precede the clearing of items_ and
    // ReleasePopups. The references held per item keep a shared popup alive throughout the loop,
    // even when two items name it.
    for (auto& it : items_)
        if (it.popup) OwnedMenus().erase(it.popup->m_hMenu);
    MenuHandles().erase(m_hMenu);
    m_hMenu = nullptr;
    items_.clear();
    ReleasePopups(this);
    return TRUE;
}
CMenu* CMenu::FromHandle(HMENU h) {
    auto it = MenuHandles().find(h);
    return it == MenuHandles().end() ? nullptr : it->second;
}
BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nID, LPCTSTR text) {
    // The largest UINT lies past any position, so the item goes to the end. Without MF_BYPOSITION
    // it would be searched for as a command id.
    return InsertMenu(static_cast<UINT>(-1), nFlags | MF_BYPOSITION, nID, text);
}
BOOL CMenu::InsertMenu(UINT pos, UINT nFlags, UINT_PTR nID, LPCTSTR text) {
    Item it;
    it.flags = nFlags & ~MF_BYPOSITION;
    it.text = text ? text : "";
    if (nFlags & MF_POPUP) {
        // For a popup, nID is the handle of an existing menu; an unknown one fails before anything
        // is inserted.
        CMenu* sub = FromHandle(reinterpret_cast<HMENU>(nID));
        if (!sub) return FALSE;
        it.popup = sub;
    } else {
        it.id = static_cast<UINT>(nID);
    }
    // The end is the fallback for a position out of range or an id not found. In a menu of three
    // items, position 1 inserts before the second and position 7 appends.
    size_t at = items_.size();
    if (nFlags & MF_BYPOSITION) {
        if (pos < items_.size()) at = pos;
    } else {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].id == pos) {
                at = i;
                break;
            }
    }
    items_.insert(items_.begin() + static_cast<long>(at), it);
    if (it.popup) {
        auto own = OwnedMenus().find(it.popup->m_hMenu);
        if (own != OwnedMenus().end()) {
            try {
                HeldMenus()[this].push_back(own->second);
            } catch (...) {
                // Without its reference the item could outlast the popup it points to, so it is
                // taken out again before the exception goes on.
                items_.erase(items_.begin() + static_cast<long>(at));
                throw;
            }
        }
    }
    return TRUE;
}
// By position only this menu is looked at; by command the search goes depth first through the
// popups, and neither separators nor popup items match themselves. The result points into items_,
// so inserting or removing items invalidates it.
CMenu::Item* CMenu::Find(UINT n, UINT flags) {
    if (flags & MF_BYPOSITION) return n < items_.size() ? &items_[n] : nullptr;
    for (auto& it : items_) {
        if (!it.popup && it.id == n && !(it.flags & MF_SEPARATOR)) return &it;
        if (it.popup)
            if (Item* f = it.popup->Find(n, flags)) return f;
    }
    return nullptr;
}
const CMenu::Item* CMenu::Find(UINT n, UINT flags) const { return const_cast<CMenu*>(this)->Find(n, flags); }
BOOL CMenu::RemoveMenu(UINT pos, UINT flags) {
    if (flags & MF_BYPOSITION) {
        if (pos >= items_.size()) return FALSE;
        // Read before the erase, since the item is gone when the reference is released.
        CMenu* popup = items_[pos].popup;
        items_.erase(items_.begin() + pos);
        ReleasePopup(this, popup);
        return TRUE;
    }
    // By command only this menu's own items are considered, not those inside its popups.
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].popup && items_[i].id == pos) {
            items_.erase(items_.begin() + static_cast<long>(i));
            return TRUE;
        }
    return FALSE;
}
UINT CMenu::EnableMenuItem(UINT n, UINT nEnable) {
    // nEnable carries both the addressing mode and the new state. MF_BYCOMMAND and MF_ENABLED are
    // zero, so passing neither bit group means enabling by command id; a grayed item then returns
    // MF_GRAYED as its old state.
    Item* it = Find(n, nEnable & MF_BYPOSITION);
    if (!it) return static_cast<UINT>(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}
UINT CMenu::CheckMenuItem(UINT n, UINT nCheck) {
    Item* it = Find(n, nCheck & MF_BYPOSITION);
    if (!it) return static_cast<UINT>(-1);
    UINT old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return old;
}
UINT CMenu::GetMenuItemID(int nPos) const {
    if (nPos < 0 || static_cast<size_t>(nPos) >= items_.size()) return 0;
    const Item& it = items_[static_cast<size_t>(nPos)];
    // -1 marks a popup, while 0 above stands for a position out of range.
    return it.popup ? static_cast<UINT>(-1) : it.id;
}
int CMenu::GetMenuString(UINT n, CString& r, UINT flags) const {
    const Item* it = Find(n, flags);
    r = it ? it->text : CString();
    return r.GetLength();
}
UINT CMenu::GetMenuState(UINT n, UINT flags) const {
    const Item* it = Find(n, flags);
    // Compare with -1 before testing bits: a missing item has all bits set and would look both
    // checked and grayed.
    return it ? it->flags : static_cast<UINT>(-1);
}
CMenu* CMenu::GetSubMenu(int nPos) const {
    if (nPos < 0 || static_cast<size_t>(nPos) >= items_.size()) return nullptr;
    return items_[static_cast<size_t>(nPos)].popup;
}
BOOL CMenu::ModifyMenu(UINT pos, UINT nFlags, UINT_PTR nID, LPCTSTR text) {
    Item* it = Find(pos, nFlags & MF_BYPOSITION);
    if (!it) return FALSE;
    // Replaces all flags, so a check mark or gray state not repeated in nFlags is lost. A null
    // text keeps the old one.
    it->flags = nFlags & ~MF_BYPOSITION;
    if (!(nFlags & MF_POPUP)) it->id = static_cast<UINT>(nID);
    if (text) it->text = text;
    return TRUE;
}
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT) {
    // The owner updates the items' states first, as for a dropped-down menu.
    if (pWnd) {
        for (auto& it : items_) {
            if (it.popup || (it.flags & MF_SEPARATOR) || it.id == 0) continue;
            // Redirects the update calls from a control to the menu item, so the handlers' changes
            // land in the flags and text the hook will see.
            struct MenuUI : CCmdUI {
                Item* item;
                void Enable(BOOL on) override {
                    item->flags = on ? (item->flags & ~(MF_GRAYED | MF_DISABLED)) : (item->flags | MF_GRAYED);
                    m_bEnableChanged = TRUE;
                }
                void SetCheck(int n) override { item->flags = n ? (item->flags | MF_CHECKED) : (item->flags & ~MF_CHECKED); }
                void SetText(LPCTSTR t) override { item->text = t; }
            } ui;
            ui.item = &it;
            ui.m_nID = it.id;
            ui.m_pMenu = this;
            // A frame window handles its own updates; another window passes them to its parent
            // frame, or takes them itself if it has none.
            CCmdTarget* target = pWnd->GetParentFrame() ? static_cast<CCmdTarget*>(pWnd->GetParentFrame()) : pWnd;
            if (auto* f = dynamic_cast<CFrameWnd*>(pWnd)) target = f;
            // FALSE leaves items without an update handler in their present state instead of
            // graying them.
            ui.DoUpdate(target, FALSE);
        }
    }
    UINT cmd = PopupHook() ? PopupHook()(*this, CPoint(x, y), pWnd) : 0;
    if (cmd) {
        // The hook's answer is checked against the menu, popups included; an id that is absent or
        // grayed counts as no choice.
        const Item* it = Find(cmd, MF_BYCOMMAND);
        if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) cmd = 0;
    }
    if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(cmd);
    // Posted, not sent, so the command runs from the message loop after this function has
    // returned.
    if (cmd && pWnd && !(nFlags & TPM_NONOTIFY)) pWnd->PostMessage(WM_COMMAND, cmd, 0);
    return cmd != 0;
}

CMenu* CWnd::GetMenu() const {
    AFX_WNDSTATE* st = State();
    // The window stores the handle, not the pointer, so a menu destroyed in the meantime yields
    // null here.
    return st ? CMenu::FromHandle(st->menu) : nullptr;
}
BOOL CWnd::SetMenu(CMenu* pMenu) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    // Ownership stays with the caller, and a previously set menu is not destroyed.
    st->menu = pMenu ? pMenu->m_hMenu : nullptr;
    return TRUE;
}
