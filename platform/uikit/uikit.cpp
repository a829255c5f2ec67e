// Models of the UI kit: elements, panels, categories, the ribbon bar, the
// status bar, docking panes, the caption bar and tooltips.
#include <algorithm>

#include "platform/uikit/uikit.h"

// Holds the ribbon and the status bar as trees of owned elements. Setters report through Changed()
// to the bar at the top, and a click goes the other way out, as a WM_COMMAND sent to the frame.
// Command state comes back through the OnUpdateCmdUI passes, which wrap an element in an
// ElementCmdUI, let the frame's handlers fill it in, and report a change when a value really
// differed. Toolbars instead build real child controls from a list of command ids and rebuild them
// at each layout. Docking panes register with the frame's CBCGPFrameImpl, which cuts their strips
// from the client area in docking order, and either side drops the link when it is destroyed.
IMPLEMENT_DYNAMIC(CBCGPDialog, CDialog)
IMPLEMENT_DYNAMIC(CBCGPPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CBCGPPropertySheet, CPropertySheet)
IMPLEMENT_DYNAMIC(CBCGPBaseRibbonElement, CObject)
IMPLEMENT_DYNAMIC(CBCGPRibbonButton, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonMainButton, CBCGPRibbonButton)
IMPLEMENT_DYNAMIC(CBCGPRibbonCheckBox, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonEdit, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonComboBox, CBCGPRibbonEdit)
IMPLEMENT_DYNAMIC(CBCGPRibbonSlider, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonPaletteButton, CBCGPRibbonButton)
IMPLEMENT_DYNAMIC(CBCGPRibbonColorButton, CBCGPRibbonPaletteButton)
IMPLEMENT_DYNAMIC(CBCGPRibbonSeparator, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonLabel, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonPanel, CObject)
IMPLEMENT_DYNCREATE(CBCGPRibbonBackstageViewPanel, CBCGPRibbonPanel)
IMPLEMENT_DYNAMIC(CBCGPRibbonCategory, CObject)
IMPLEMENT_DYNAMIC(CBCGPRibbonBar, CWnd)
IMPLEMENT_DYNAMIC(CBCGPRibbonStatusBarPane, CBCGPRibbonButton)
IMPLEMENT_DYNAMIC(CBCGPRibbonProgressBar, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonStatusBar, CWnd)
IMPLEMENT_DYNAMIC(CBCGPDockingControlBar, CWnd)
IMPLEMENT_DYNAMIC(CBCGPCaptionBar, CWnd)
IMPLEMENT_DYNCREATE(CBCGPMDIFrameWnd, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CBCGPMDIChildWnd, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CBCGPFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CBCGPDialog, CDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CBCGPDialog::EnableLayout(BOOL bEnable) {
    // Takes the present client size as the base that OnSize measures growth from. Old anchors are
    // dropped because their rectangles were recorded against the old base, so anchors have to be
    // added after this call.
    m_bLayout = bEnable;
    m_anchors.clear();
    CRect rc(0, 0, 0, 0);
    if (m_hWnd) GetClientRect(&rc);
    m_sizeLayoutBase = rc.Size();
}

BOOL CBCGPDialog::AddLayoutAnchor(UINT nID, BOOL bSizeHorz, BOOL bSizeVert) {
    // The lookup runs only with layout on and a live window; otherwise, or when the dialog has no
    // such control, nothing is recorded and the caller gets FALSE.
    CWnd* pCtrl = m_bLayout && m_hWnd ? GetDlgItem(static_cast<int>(nID)) : nullptr;
    if (!pCtrl) return FALSE;
    CRect rc;
    pCtrl->GetWindowRect(&rc);
    // GetWindowRect answers in screen coordinates, while MoveWindow on a child expects the
    // parent's client coordinates.
    ScreenToClient(&rc);
    m_anchors.push_back(LayoutAnchor{nID, rc, bSizeHorz, bSizeVert});
    return TRUE;
}

// Each anchored control is sized from its recorded rectangle, not from its current one, so
// clamping never accumulates. With a base width of 300 and a control 100 wide, cx = 350 gives 150,
// cx = 180 gives max(0, -20) = 0, and a return to 300 gives 100 again. The left and top edges stay
// where they were recorded.
void CBCGPDialog::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_bLayout) return;
    const int dx = cx - m_sizeLayoutBase.cx, dy = cy - m_sizeLayoutBase.cy;
    for (const LayoutAnchor& a : m_anchors) {
        // Looked up anew by id at each resize, so a control destroyed since it was anchored is
        // skipped instead of being reached through a stale pointer.
        CWnd* pCtrl = GetDlgItem(static_cast<int>(a.id));
        if (!pCtrl) continue;
        const int w = std::max(0, a.rect.Width() + (a.horz ? dx : 0));
        const int h = std::max(0, a.rect.Height() + (a.vert ? dy : 0));
        pCtrl->MoveWindow(a.rect.left, a.rect.top, w, h);
    }
}

void CBCGPPropertySheet::SetLook(PropSheetLook look, int nNavBarWidth) {
    m_look = look;
    m_nNavBarWidth = nNavBarWidth;
    // Only the Outlook look gets a navigation pane with a width and icons; any other look passes
    // zero and null. The pane is handed the address of the m_Icons member, so that is the list to
    // fill.
    if (look == PropSheetLook_OutlookBar) SetNavigationPane(nNavBarWidth, &m_Icons);
    else SetNavigationPane(0, nullptr);
}
BOOL CBCGPPropertySheet::SetIconsList(UINT res, int cx, COLORREF clr) {
    // The previous list goes first, so the old icons are gone even when the new resource cannot be
    // loaded.
    m_Icons.DeleteImageList();
    return m_Icons.Create(res, cx, 0, clr);
}

// Elements ------------------------------------------------------------------

CBCGPRibbonBar* CBCGPBaseRibbonElement::GetTopLevelRibbonBar() const {
    // Tab elements and the main button carry a direct bar pointer. Elements inside a panel climb
    // from panel to category to bar instead, and get null as long as the panel has no category.
    if (m_pRibbonBar) return m_pRibbonBar;
    if (m_pParentPanel && m_pParentPanel->m_pParent) return m_pParentPanel->m_pParent->m_pParentRibbonBar;
    return nullptr;
}
CWnd* CBCGPBaseRibbonElement::GetParentWnd() const {
    // Status bar elements have an owner window and no ribbon, so the owner is asked first.
    if (m_pOwnerWnd) return m_pOwnerWnd;
    return GetTopLevelRibbonBar();
}
// Tells the ribbon if there is one, else the owning status bar. An element attached to neither
// stays silent, which lets callers configure it before adding it.
void CBCGPBaseRibbonElement::Changed() const {
    if (CBCGPRibbonBar* bar = GetTopLevelRibbonBar()) bar->Changed();
    else if (auto* sb = dynamic_cast<CBCGPRibbonStatusBar*>(m_pOwnerWnd)) sb->Changed();
}
// Takes ownership of p and gives it this element's links as they stand now. If this element joins
// a panel later, CBCGPRibbonPanel::Insert passes the panel down to the sub-items.
void CBCGPBaseRibbonElement::AddSubItem(CBCGPBaseRibbonElement* p, int nIndex) {
    if (!p) return;
    p->m_pParentPanel = m_pParentPanel;
    p->m_pParentElement = this;
    p->m_pRibbonBar = m_pRibbonBar;
    p->m_pOwnerWnd = m_pOwnerWnd;
    int n = GetSubItemCount();
    // An index outside the list means append: with three sub-items, both -1 and 7 become 3.
    if (nIndex < 0 || nIndex > n) nIndex = n;
    m_arSubItems.insert(m_arSubItems.begin() + nIndex, std::unique_ptr<CBCGPBaseRibbonElement>(p));
    Changed();
}
void CBCGPBaseRibbonElement::SetMenu(HMENU hMenu, BOOL bDefault, BOOL bRight) {
    CMenu* src = CMenu::FromHandle(hMenu);
    m_menu.reset();
    m_nMenuRes = 0;
    // The empty deleter keeps the shared pointer from destroying a menu that belongs to the
    // caller, so the caller must keep the menu alive while the element uses it.
    if (src) m_menu = std::shared_ptr<CMenu>(src, [](CMenu*) {});
    m_bIsDefaultCommand = bDefault;
    m_bRightAlignMenu = bRight;
    Changed();
}
void CBCGPBaseRibbonElement::SetMenu(UINT res, BOOL bDefault, BOOL bRight) {
    auto m = std::make_shared<CMenu>();
    // A failed load returns before any member is touched, so the element keeps its former menu and
    // flags.
    if (!m->LoadMenu(res)) return;
    m_nMenuRes = res;
    // A menu resource holds one popup: its items are the drop-down.
    if (m->GetMenuItemCount() == 1 && m->GetSubMenu(0)) {
        CMenu* sub = m->GetSubMenu(0);
        // The inner popup belongs to the loaded menu, so its items are copied into a popup that
        // the element can own by itself.
        auto own = std::make_shared<CMenu>();
        own->CreatePopupMenu();
        for (auto& it : sub->Items()) {
            // A nested popup is appended by handle, not copied, so it still belongs to the loaded
            // menu.
            if (it.popup) own->AppendMenu(MF_POPUP | it.flags, reinterpret_cast<UINT_PTR>(it.popup->m_hMenu), it.text);
            else own->AppendMenu(it.flags, it.id, it.text);
        }
        m_menu = own;
        // Keeps the loaded menu alive, since the handles of its nested popups are now also used by
        // the copy.
        m_keepAlive = m;
    } else {
        m_menu = m;
    }
    m_bIsDefaultCommand = bDefault;
    m_bRightAlignMenu = bRight;
    Changed();
}
// Sends the element's command to the parent frame, or else to the window's owner, or else to the
// main window. TRUE means the command was sent, not that a handler took it. Disabled or hidden
// elements and those with id 0 send nothing.
BOOL CBCGPBaseRibbonElement::OnClick() {
    if (m_bIsDisabled || !m_bIsVisible || m_nID == 0) return FALSE;
    CWnd* w = GetParentWnd();
    CFrameWnd* frame = w ? w->GetParentFrame() : nullptr;
    CWnd* target = frame ? static_cast<CWnd*>(frame) : (w ? w->GetOwner() : nullptr);
    if (!target) target = AfxGetMainWnd();
    if (!target || !target->m_hWnd) return FALSE;
    // SendMessage returns after the handler has run, so whatever a handler reads from the element
    // must be stored before OnClick is called. The OnUser methods below keep to that order.
    target->SendMessage(WM_COMMAND, m_nID, 0);
    return TRUE;
}

namespace {
// Lets the frame's update handlers write to an element as they would to a menu item. The changed
// flag is raised only when a value differs, so an idle pass that finds nothing new causes no
// redraw.
struct ElementCmdUI : CCmdUI {
    CBCGPBaseRibbonElement* elem = nullptr;
    bool changed = false;
    void Enable(BOOL on) override {
        // Marks that a handler has set the state itself. Without it CCmdUI::DoUpdate would go on
        // to decide the enabled state by whether a handler exists.
        m_bEnableChanged = TRUE;
        // The negation reduces any nonzero BOOL to one value, so Enable(5) and Enable(TRUE)
        // compare alike.
        if (elem->m_bIsDisabled != !on) {
            elem->m_bIsDisabled = !on;
            changed = true;
        }
    }
    void SetCheck(int n) override {
        // Any nonzero value counts as checked, including 2, which MFC uses for the indeterminate
        // state.
        if (elem->m_bIsChecked != (n != 0)) {
            elem->m_bIsChecked = n != 0;
            changed = true;
        }
    }
    void SetText(LPCTSTR t) override {
        CString s(t ? t : "");
        if (elem->m_strText != s) {
            elem->m_strText = s;
            changed = true;
        }
    }
};
}  // namespace

// Updates this element and then its sub-items. An element with id 0 or -1, a separator or a label
// skips its own query, but the recursion still reaches what lies below it.
void CBCGPBaseRibbonElement::UpdateState(CCmdTarget* pTarget, BOOL bDisable) {
    if (m_nID != 0 && m_nID != static_cast<UINT>(-1) && GetKind() != Kind::Separator && GetKind() != Kind::Label) {
        ElementCmdUI ui;
        ui.elem = this;
        ui.m_nID = m_nID;
        // A static status pane or a command-less element is never disabled for lack of a handler.
        bool mayDisable = bDisable && GetKind() != Kind::StatusPane && GetKind() != Kind::Progress;
        ui.DoUpdate(pTarget, mayDisable);
        // One report per element, however many of its properties the handler changed.
        if (ui.changed) Changed();
    }
    for (auto& s : m_arSubItems) s->UpdateState(pTarget, bDisable);
}
// Searches depth first with the element itself before its sub-items, so of several elements with
// the same id the first in tree order is returned.
CBCGPBaseRibbonElement* CBCGPBaseRibbonElement::FindByID(UINT nID) {
    if (m_nID == nID) return this;
    for (auto& s : m_arSubItems)
        if (auto* f = s->FindByID(nID)) return f;
    return nullptr;
}
// Appends every match in tree order and does not clear the vector, which is what lets the
// recursion gather into one list.
void CBCGPBaseRibbonElement::CollectByID(UINT nID, std::vector<CBCGPBaseRibbonElement*>& out) {
    if (m_nID == nID) out.push_back(this);
    for (auto& s : m_arSubItems) s->CollectByID(nID, out);
}

// A large image index of 0 or more makes the button large; -1 leaves it small. The last argument
// is not used.
CBCGPRibbonButton::CBCGPRibbonButton(UINT nID, LPCTSTR text, int small, int large, BOOL) {
    m_nID = nID;
    m_strText = text ? text : "";
    m_nSmallImageIndex = small;
    m_nLargeImageIndex = large;
    m_bIsLarge = large >= 0;
}
CBCGPRibbonButton::CBCGPRibbonButton(UINT nID, LPCTSTR text, HICON hIcon, BOOL, HICON hIconSmall) {
    m_nID = nID;
    m_strText = text ? text : "";
    m_hIcon = hIcon;
    m_hIconSmall = hIconSmall;
    // Here the presence of the main icon decides the size, where the other constructor goes by the
    // large image index.
    m_bIsLarge = hIcon != nullptr;
}

CBCGPRibbonEdit::CBCGPRibbonEdit(UINT nID, int nWidth, LPCTSTR label, int nImage) : m_nWidth(nWidth) {
    m_nID = nID;
    // The label goes into m_strText, while the content of the box is kept apart in m_strEdit.
    m_strText = label ? label : "";
    m_nSmallImageIndex = nImage;
}
// A change made by the program redraws the box but sends no command; OnUserEdit is the path that
// does.
void CBCGPRibbonEdit::SetEditText(CString s) {
    m_strEdit = s;
    Changed();
}
void CBCGPRibbonEdit::OnUserEdit(LPCTSTR text) {
    if (m_bIsDisabled) return;
    // Stored before OnClick, so the command handler already reads the new text.
    m_strEdit = text ? text : "";
    Changed();
    OnClick();
}

CBCGPRibbonComboBox::CBCGPRibbonComboBox(UINT nID, BOOL bHasEditBox, int nWidth, LPCTSTR label, int nImage)
    : CBCGPRibbonEdit(nID, nWidth, label, nImage), m_bHasEditBox(bHasEditBox) {}
// Returns the index of the new item, 0 for the first. A null text is stored as an empty string,
// and equal texts are kept as separate items.
INT_PTR CBCGPRibbonComboBox::AddItem(LPCTSTR item, DWORD_PTR data) {
    m_items.emplace_back(CString(item ? item : ""), data);
    Changed();
    return static_cast<INT_PTR>(m_items.size()) - 1;
}
// An index of -1 is valid and clears both the selection and the edit text. Anything else outside
// the list is refused and changes nothing.
BOOL CBCGPRibbonComboBox::SelectItem(int i) {
    if (i < -1 || i >= GetCount()) return FALSE;
    m_nCurSel = i;
    m_strEdit = i >= 0 ? m_items[i].first : CString();
    Changed();
    return TRUE;
}
// Uses the case-insensitive FindItem, so "arial" selects "Arial". A text that is not in the list
// leaves the selection as it was.
BOOL CBCGPRibbonComboBox::SelectItem(LPCTSTR text) {
    int i = FindItem(text);
    return i >= 0 && SelectItem(i);
}
// Goes by the value given to AddItem; if several items share it, the first is selected.
BOOL CBCGPRibbonComboBox::SelectItem(DWORD_PTR data) {
    for (int i = 0; i < GetCount(); ++i)
        if (m_items[i].second == data) return SelectItem(i);
    return FALSE;
}
int CBCGPRibbonComboBox::FindItem(LPCTSTR text) const {
    CString t(text ? text : "");
    for (int i = 0; i < GetCount(); ++i)
        if (m_items[i].first.CompareNoCase(t) == 0) return i;
    return -1;
}
void CBCGPRibbonComboBox::RemoveAllItems() {
    m_items.clear();
    m_nCurSel = -1;
    m_strEdit.Empty();
    Changed();
}
BOOL CBCGPRibbonComboBox::DeleteItem(int i) {
    if (i < 0 || i >= GetCount()) return FALSE;
    m_items.erase(m_items.begin() + i);
    // Keeps the selection on the same item as the indexes shift. With item 3 selected, deleting
    // item 1 makes the selection 2, deleting item 3 makes it -1, and deleting item 5 leaves it at
    // 3.
    if (m_nCurSel == i) m_nCurSel = -1;
    else if (m_nCurSel > i) --m_nCurSel;
    Changed();
    return TRUE;
}
void CBCGPRibbonComboBox::OnUserSelect(int i) {
    // SelectItem accepts -1, so a user action that clears the box also sends the command.
    if (m_bIsDisabled || !SelectItem(i)) return;
    OnClick();
}

void CBCGPRibbonSlider::SetRange(int lo, int hi) {
    m_nMin = lo;
    // An upper bound below the lower one collapses the range, because std::clamp requires its
    // bounds in order. SetRange(10, 5) gives 10 to 10 and moves the position to 10.
    m_nMax = std::max(lo, hi);
    m_nPos = std::clamp(m_nPos, m_nMin, m_nMax);
    Changed();
}
// Out-of-range positions are moved to the nearest end. A redraw is requested even when the
// position stays the same.
void CBCGPRibbonSlider::SetPos(int p, BOOL) {
    m_nPos = std::clamp(p, m_nMin, m_nMax);
    Changed();
}
// The user's path: the clamped position is stored first, then the command is sent so that its
// handler reads the new value.
void CBCGPRibbonSlider::OnUserMove(int p) {
    if (m_bIsDisabled) return;
    SetPos(p);
    OnClick();
}

namespace {
// One table for the whole process, created at first use and keyed by command id, so palette
// buttons with the same id share their last choice.
std::map<UINT, int>& LastGallery() {
    static std::map<UINT, int> m;
    return m;
}
}  // namespace
CBCGPRibbonPaletteButton::CBCGPRibbonPaletteButton(UINT nID, LPCTSTR text, int small, int large, UINT res, int cx)
    : CBCGPRibbonButton(nID, text, small, large), m_uiImagesRes(res), m_cxImage(cx) {
    if (res && cx > 0) {
        // The images are loaded here just to count them; the list is freed at the end of the
        // block, and drawing loads them again.
        CImageList il;
        if (il.Create(res, cx, 0, RGB(255, 0, 255))) m_nItems = il.GetImageCount();
    }
}
void CBCGPRibbonPaletteButton::SetItemToolTip(int n, LPCTSTR t) {
    if (n < 0) return;
    // Grows the list as needed with blank tips in between: setting tip 4 on an empty list makes
    // five entries. The index is not compared with the number of items, so tips may be set before
    // the items exist.
    if (static_cast<int>(m_itemTips.size()) <= n) m_itemTips.resize(static_cast<size_t>(n) + 1);
    m_itemTips[static_cast<size_t>(n)] = t ? t : "";
}
CString CBCGPRibbonPaletteButton::GetItemToolTip(int n) const {
    // An index without a stored tip yields an empty string, so callers need no range check.
    return n >= 0 && n < static_cast<int>(m_itemTips.size()) ? m_itemTips[static_cast<size_t>(n)] : CString();
}
// -1 means no selection. Other indexes outside the items are ignored, so m_nSelected keeps its
// former value.
void CBCGPRibbonPaletteButton::SelectItem(int n) {
    if (n < -1 || n >= m_nItems) return;
    m_nSelected = n;
    Changed();
}
// Answers for the command id, not for one button, and gives -1 until a user has chosen something
// under that id.
int CBCGPRibbonPaletteButton::GetLastSelectedItem(UINT id) {
    auto it = LastGallery().find(id);
    return it == LastGallery().end() ? -1 : it->second;
}
void CBCGPRibbonPaletteButton::OnUserSelect(int n) {
    if (m_bIsDisabled || n < 0 || n >= m_nItems) return;
    SelectItem(n);
    // Recorded before the command goes out, so a handler that calls GetLastSelectedItem gets the
    // new choice. SelectItem called by the program leaves this record alone.
    LastGallery()[m_nID] = n;
    OnClick();
}

CSize CBCGPRibbonPaletteButton::GetItemSize() const {
    // A size set explicitly wins if either dimension is positive; after that the size of the
    // images is used.
    if (m_sizeItem.cx > 0 || m_sizeItem.cy > 0) return m_sizeItem;
    if (!m_uiImagesRes || m_cxImage <= 0) return CSize(m_cxImage, 0);
    CImageList il;
    // Without loadable images the width is still known but the height is not, so it is given as 0.
    if (!il.Create(m_uiImagesRes, m_cxImage, 0, RGB(255, 0, 255))) return CSize(m_cxImage, 0);
    CSize size;
    il.GetImageSize(&size);
    return size;
}
void CBCGPRibbonPaletteButton::OnDrawPaletteIcon(CDC* pDC, CRect rectIcon, int nIndex, COLORREF) {
    if (!pDC || !m_uiImagesRes || m_cxImage <= 0) return;
    CImageList il;
    // The index is checked against the loaded images and not against m_nItems, since the strip may
    // hold fewer pictures than there are items.
    if (il.Create(m_uiImagesRes, m_cxImage, 0, RGB(255, 0, 255)) && nIndex >= 0 && nIndex < il.GetImageCount())
        il.Draw(pDC, nIndex, rectIcon.TopLeft(), ILD_TRANSPARENT);
}
void CBCGPRibbonPaletteButton::RemoveAll() {
    // Clears groups, tips, count and selection together, as the last three all depend on item
    // indexes. The image resource and its width stay set.
    m_groups.clear();
    m_itemTips.clear();
    m_nItems = 0;
    m_nSelected = -1;
    Changed();
}
// Copies the command, texts, images and gallery content. Parent links, sub-items and the disabled,
// checked and visible states stay those of the target, and no redraw is requested.
void CBCGPRibbonPaletteButton::CopyFrom(const CBCGPRibbonPaletteButton& src) {
    m_nID = src.m_nID;
    m_strText = src.m_strText;
    m_strToolTip = src.m_strToolTip;
    m_strDescription = src.m_strDescription;
    m_nSmallImageIndex = src.m_nSmallImageIndex;
    m_nLargeImageIndex = src.m_nLargeImageIndex;
    m_uiImagesRes = src.m_uiImagesRes;
    m_cxImage = src.m_cxImage;
    m_nIconsInRow = src.m_nIconsInRow;
    m_nItems = src.m_nItems;
    m_nSelected = src.m_nSelected;
    m_groups = src.m_groups;
    m_itemTips = src.m_itemTips;
    m_sizeItem = src.m_sizeItem;
    m_bInRibbon = src.m_bInRibbon;
}

CBCGPRibbonColorButton::CBCGPRibbonColorButton(UINT nID, LPCTSTR text, int small, COLORREF color)
    : CBCGPRibbonPaletteButton(nID, text, small, -1), m_Color(color) {}
// The colour is stored before the command is sent, so the handler can read it from the button.
void CBCGPRibbonColorButton::OnUserColor(COLORREF c) {
    if (m_bIsDisabled) return;
    SetColor(c);
    OnClick();
}

// Panels, categories ----------------------------------------------------------

CBCGPRibbonPanel::CBCGPRibbonPanel(LPCTSTR name, HICON hIcon) : m_strName(name ? name : ""), m_hIcon(hIcon) {}
void CBCGPRibbonPanel::Add(CBCGPBaseRibbonElement* p) { Insert(p, GetCount()); }
// Takes ownership of the element, and an index outside the list appends. A null pointer is
// ignored.
void CBCGPRibbonPanel::Insert(CBCGPBaseRibbonElement* p, int i) {
    if (!p) return;
    p->m_pParentPanel = this;
    // The lambda calls itself through its std::function name. Sub-items added before their parent
    // joined the panel had no panel to copy, so the whole subtree is linked here.
    std::function<void(CBCGPBaseRibbonElement*)> setParent = [&](CBCGPBaseRibbonElement* e) {
        for (auto& s : e->m_arSubItems) {
            s->m_pParentPanel = this;
            setParent(s.get());
        }
    };
    setParent(p);
    if (i < 0 || i > GetCount()) i = GetCount();
    m_arElements.insert(m_arElements.begin() + i, std::unique_ptr<CBCGPBaseRibbonElement>(p));
    // A panel being filled before it has a category has no bar to tell, so both links are tested.
    if (m_pParent && m_pParent->m_pParentRibbonBar) m_pParent->m_pParentRibbonBar->Changed();
}
CBCGPBaseRibbonElement* CBCGPRibbonPanel::FindByID(UINT nID) const {
    for (auto& e : m_arElements)
        if (auto* f = e->FindByID(nID)) return f;
    return nullptr;
}

// The returned button belongs to the panel; the caller only borrows it.
CBCGPBaseRibbonElement* CBCGPRibbonBackstageViewPanel::AddCommand(UINT id, LPCTSTR label, int image) {
    auto* b = new CBCGPRibbonButton(id, label, image, -1);
    Add(b);
    return b;
}
CBCGPBaseRibbonElement* CBCGPRibbonBackstageViewPanel::AddView(UINT id, LPCTSTR label, UINT dlg, CRuntimeClass* rti, int image) {
    auto* b = new CBCGPRibbonButton(id, label, image, -1);
    Add(b);
    // The view entry ties the button to its dialog id and class. It holds a plain pointer to a
    // button owned by m_arElements, so it is valid only as long as that button is.
    m_views.push_back(View{b, dlg, rti});
    return b;
}

CBCGPRibbonCategory::CBCGPRibbonCategory(CBCGPRibbonBar* parent, LPCTSTR name, UINT smallRes, UINT largeRes, CSize smallSize, CSize largeSize)
    : m_strName(name ? name : ""), m_uiSmallImagesRes(smallRes), m_uiLargeImagesRes(largeRes), m_pParentRibbonBar(parent) {
    if (smallRes) m_SmallImages.Create(smallRes, smallSize.cx, 0, RGB(255, 0, 255));
    // With no resource, or one that fails to load, an empty masked list of the requested cell size
    // is made, so images can still be added later. The large list follows the same rule.
    if (!m_SmallImages.m_hImageList) m_SmallImages.Create(smallSize.cx, smallSize.cy, ILC_MASK, 0, 0);
    if (largeRes) m_LargeImages.Create(largeRes, largeSize.cx, 0, RGB(255, 0, 255));
    if (!m_LargeImages.m_hImageList) m_LargeImages.Create(largeSize.cx, largeSize.cy, ILC_MASK, 0, 0);
}
CBCGPRibbonPanel* CBCGPRibbonCategory::AddPanel(LPCTSTR name, HICON hIcon, CRuntimeClass* rti) {
    CBCGPRibbonPanel* p = nullptr;
    // The cast gives null when the class creates something other than a panel, and an ordinary
    // panel is made instead.
    if (rti) p = dynamic_cast<CBCGPRibbonPanel*>(rti->CreateObject());
    if (!p) p = new CBCGPRibbonPanel(name, hIcon);
    // A panel made through its runtime class never saw the constructor arguments, so name and icon
    // are set here for both paths.
    p->SetName(name);
    p->m_hIcon = hIcon;
    p->m_pParent = this;
    m_arPanels.emplace_back(p);
    if (m_pParentRibbonBar) m_pParentRibbonBar->Changed();
    return p;
}
BOOL CBCGPRibbonCategory::RemovePanel(int i, BOOL bDelete) {
    if (i < 0 || i >= GetPanelCount()) return FALSE;
    // Has to come before the erase, which destroys whatever the unique pointer still holds. With
    // bDelete FALSE the panel lives on and belongs to the caller.
    if (!bDelete) m_arPanels[static_cast<size_t>(i)].release();
    m_arPanels.erase(m_arPanels.begin() + i);
    if (m_pParentRibbonBar) m_pParentRibbonBar->Changed();
    return TRUE;
}
// Asks the bar rather than keeping a flag, so two categories can never both claim to be active.
BOOL CBCGPRibbonCategory::IsActive() const { return m_pParentRibbonBar && m_pParentRibbonBar->GetActiveCategory() == this; }
CBCGPBaseRibbonElement* CBCGPRibbonCategory::FindByID(UINT nID) const {
    for (auto& p : m_arPanels)
        if (auto* f = p->FindByID(nID)) return f;
    return nullptr;
}

// Ribbon bar ------------------------------------------------------------------

BOOL CBCGPRibbonBar::Create(CWnd* parent, DWORD style, UINT nID) {
    // The rectangle is only a starting size. A parent that is a frame is also told about the bar;
    // any other parent just gets a child window.
    if (!CWnd::Create("BCGPRibbonBar", "", style | WS_CHILD, CRect(0, 0, 800, 120), parent, nID)) return FALSE;
    if (auto* f = dynamic_cast<CFrameWnd*>(parent)) f->AddControlBar(this, TRUE);
    return TRUE;
}
CBCGPRibbonCategory* CBCGPRibbonBar::AddCategory(LPCTSTR name, UINT smallRes, UINT largeRes, CSize s, CSize l, int at, CRuntimeClass*) {
    auto* c = new CBCGPRibbonCategory(this, name, smallRes, largeRes, s, l);
    int n = GetCategoryCount();
    if (at < 0 || at > n) at = n;
    m_arCategories.insert(m_arCategories.begin() + at, std::unique_ptr<CBCGPRibbonCategory>(c));
    // The first category added becomes the active one; later ones leave the active category alone,
    // wherever they are inserted.
    if (!m_pActive) m_pActive = c;
    Changed();
    return c;
}
// Adds a hidden category that belongs to a context id. Unlike AddCategory it never makes the new
// category active, even on an empty bar.
CBCGPRibbonCategory* CBCGPRibbonBar::AddContextCategory(LPCTSTR name, LPCTSTR contextName, UINT contextID, COLORREF clr, UINT smallRes,
                                                        UINT largeRes, CSize s, CSize l) {
    auto* c = new CBCGPRibbonCategory(this, name, smallRes, largeRes, s, l);
    c->m_uiContextID = contextID;
    c->m_strContextName = contextName ? contextName : "";
    c->m_clrContext = clr;
    c->m_bIsVisible = FALSE;   // context tabs appear when their context is shown
    m_arCategories.emplace_back(c);
    Changed();
    return c;
}
CBCGPRibbonCategory* CBCGPRibbonBar::AddBackstageCategory(LPCTSTR name, UINT smallRes, CSize s) {
    // The backstage is kept outside m_arCategories, so GetCategoryIndex does not find it and
    // SetActiveCategory refuses it. A second call destroys the earlier backstage, and pointers to
    // it end with it.
    m_pBackstage = std::make_unique<CBCGPRibbonCategory>(this, name, smallRes, 0, s, CSize(32, 32));
    m_pBackstage->m_bIsBackstage = TRUE;
    m_bBackstageMode = TRUE;
    Changed();
    return m_pBackstage.get();
}
int CBCGPRibbonBar::GetCategoryIndex(CBCGPRibbonCategory* p) const {
    for (int i = 0; i < GetCategoryCount(); ++i)
        if (m_arCategories[static_cast<size_t>(i)].get() == p) return i;
    return -1;
}
BOOL CBCGPRibbonBar::SetActiveCategory(CBCGPRibbonCategory* p, BOOL) {
    // Refuses null, a category that is not in this bar's list and a hidden one, so m_pActive is
    // never set here to a tab the user cannot see.
    if (!p || GetCategoryIndex(p) < 0 || !p->m_bIsVisible) return FALSE;
    m_pActive = p;
    // Choosing a tab also leaves the backstage.
    m_bBackstageActive = FALSE;
    Changed();
    return TRUE;
}
BOOL CBCGPRibbonBar::RemoveCategory(int i) {
    if (i < 0 || i >= GetCategoryCount()) return FALSE;
    // After the erase this pointer serves only as an address to compare with m_pActive; the
    // category itself is gone by then.
    CBCGPRibbonCategory* c = m_arCategories[static_cast<size_t>(i)].get();
    m_arCategories.erase(m_arCategories.begin() + i);
    if (m_pActive == c) {
        m_pActive = nullptr;
        // The first category still visible takes over, and with none left the active category
        // stays null.
        for (auto& o : m_arCategories)
            if (o->m_bIsVisible) {
                m_pActive = o.get();
                break;
            }
    }
    Changed();
    return TRUE;
}
// Shows or hides every category of one context. Showing does not activate anything;
// ActivateContextCategory does that. The result says whether the context exists, not whether its
// visibility changed.
BOOL CBCGPRibbonBar::ShowContextCategories(UINT id, BOOL bShow) {
    BOOL any = FALSE;
    for (auto& c : m_arCategories)
        if (c->m_uiContextID == id && id != 0) {
            c->m_bIsVisible = bShow;
            any = TRUE;
            if (!bShow && m_pActive == c.get()) {
                m_pActive = nullptr;
                // When the active tab is being hidden, the fallback is an ordinary category
                // (context id 0), so the choice never lands on another context tab.
                for (auto& o : m_arCategories)
                    if (o->m_bIsVisible && o->m_uiContextID == 0) {
                        m_pActive = o.get();
                        break;
                    }
            }
        }
    if (any) Changed();
    return any;
}
BOOL CBCGPRibbonBar::HideAllContextCategories() {
    BOOL any = FALSE;
    for (auto& c : m_arCategories)
        if (c->m_uiContextID != 0 && c->m_bIsVisible) {
            any = TRUE;
            // Hides all categories sharing the id in one go, so the later ones fail the visibility
            // test above and each context is handled once. Only flags change, which keeps this
            // loop over the list valid.
            ShowContextCategories(c->m_uiContextID, FALSE);
        }
    return any;
}
BOOL CBCGPRibbonBar::ActivateContextCategory(UINT id) {
    // A context must have been shown first, because hidden categories are passed over.
    for (auto& c : m_arCategories)
        if (c->m_uiContextID == id && c->m_bIsVisible) return SetActiveCategory(c.get());
    return FALSE;
}
void CBCGPRibbonBar::SetApplicationButton(CBCGPRibbonMainButton* b, CSize size) {
    // Kept as a plain pointer apart from the owned lists; ForEachElement and HitTest therefore
    // name it explicitly.
    m_pMainButton = b;
    m_sizeMainButton = size;
    if (b) b->m_pRibbonBar = this;
    Changed();
}
void CBCGPRibbonBar::AddToTabs(CBCGPBaseRibbonElement* p) {
    if (!p) return;
    // The direct bar pointer is needed because a tab element has no panel through which it could
    // find the bar.
    p->m_pRibbonBar = this;
    m_arTabElements.emplace_back(p);
    Changed();
}
void CBCGPRibbonBar::SetQuickAccessCommands(const std::vector<UINT>& cmds, BOOL) {
    m_qat = cmds;
    Changed();
}
void CBCGPRibbonBar::SetElementKeys(UINT id, LPCTSTR keys, LPCTSTR) {
    std::vector<CBCGPBaseRibbonElement*> all;
    // The same command may appear in several places, and all of them get the same keys.
    GetElementsByID(id, all);
    for (auto* e : all) e->SetKeys(keys);
    if (m_pMainButton && m_pMainButton->m_nID == id) m_pMainButton->SetKeys(keys);
}
void CBCGPRibbonBar::RecalcLayout() { Changed(); }
// Visits categories, backstage, tab elements and the main button, in that order, each element
// before its sub-items. Hidden elements are included. The callback must not add or remove
// elements, since the loops are walking those very lists.
void CBCGPRibbonBar::ForEachElement(const std::function<void(CBCGPBaseRibbonElement*)>& fn) const {
    std::function<void(CBCGPBaseRibbonElement*)> walk = [&](CBCGPBaseRibbonElement* e) {
        fn(e);
        for (auto& s : e->m_arSubItems) walk(s.get());
    };
    for (auto& c : m_arCategories)
        for (auto& p : c->m_arPanels)
            for (auto& e : p->m_arElements) walk(e.get());
    if (m_pBackstage)
        for (auto& p : m_pBackstage->m_arPanels)
            for (auto& e : p->m_arElements) walk(e.get());
    for (auto& e : m_arTabElements) walk(e.get());
    if (m_pMainButton) walk(m_pMainButton);
}
// Tests tab elements first, then the main button, then on request the panels of the active
// category. Sub-items are not tested separately; a point on one yields the top-level element whose
// rectangle contains it.
CBCGPBaseRibbonElement* CBCGPRibbonBar::HitTest(CPoint point, BOOL bCheckActiveCategory) const {
    auto hit = [&](CBCGPBaseRibbonElement* e) { return e && e->m_bIsVisible && e->m_rect.PtInRect(point); };
    for (auto& e : m_arTabElements)
        if (hit(e.get())) return e.get();
    if (hit(m_pMainButton)) return m_pMainButton;
    if (bCheckActiveCategory && m_pActive)
        for (auto& p : m_pActive->m_arPanels)
            for (auto& e : p->m_arElements)
                if (hit(e.get())) return e.get();
    return nullptr;
}
// Returns the first match in the order of ForEachElement. With bVisibleOnly the element's own flag
// counts, so one inside a hidden category is still found.
CBCGPBaseRibbonElement* CBCGPRibbonBar::FindByID(UINT id, BOOL bVisibleOnly, BOOL) const {
    CBCGPBaseRibbonElement* found = nullptr;
    ForEachElement([&](CBCGPBaseRibbonElement* e) {
        // The walk cannot be stopped early, so once something is found the remaining calls return
        // at once.
        if (found || e->m_nID != id) return;
        if (bVisibleOnly && !e->m_bIsVisible) return;
        found = e;
    });
    return found;
}
void CBCGPRibbonBar::GetElementsByID(UINT id, std::vector<CBCGPBaseRibbonElement*>& out) const {
    // Starts from an empty result, whereas CollectByID on an element appends.
    out.clear();
    ForEachElement([&](CBCGPBaseRibbonElement* e) {
        if (e->m_nID == id) out.push_back(e);
    });
}
void CBCGPRibbonBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisable) {
    if (!pTarget) return;
    CCmdTarget* target = pTarget;
    // Changes are counted in m_dwVersion during the walk and compared at the end, so the backend
    // hears of one change per pass and not one per element.
    DWORD before = m_dwVersion;
    ForEachElement([&](CBCGPBaseRibbonElement* e) {
        // Each element once: sub-items are reached by the walk itself.
        if (e->GetKind() == CBCGPBaseRibbonElement::Kind::Separator || e->m_nID == 0) return;
        ElementCmdUI ui;
        ui.elem = e;
        ui.m_nID = e->m_nID;
        ui.DoUpdate(target, bDisable);
        if (ui.changed) ++m_dwVersion;
    });
    if (m_dwVersion != before && m_hWnd && AfxGetBackend()) AfxGetBackend()->OnChanged(m_hWnd);
}
// Acts as if the user had clicked the command: a hidden element is not found, and OnClick refuses
// a disabled one.
BOOL CBCGPRibbonBar::ClickElement(UINT id) {
    CBCGPBaseRibbonElement* e = FindByID(id, TRUE);
    return e ? e->OnClick() : FALSE;
}

// Status bar ------------------------------------------------------------------

CBCGPRibbonStatusBarPane::CBCGPRibbonStatusBarPane(UINT id, LPCTSTR text, BOOL bIsStatic, HICON hIcon, LPCTSTR almost)
    : CBCGPRibbonButton(id, text, -1, -1), m_bIsStatic(bIsStatic), m_strAlmostLargeText(almost ? almost : "") {
    // Set after the base constructor, which received image indexes of -1. The pane therefore keeps
    // its small form even with an icon.
    m_hIcon = hIcon;
}
void CBCGPRibbonProgressBar::SetRange(int lo, int hi) {
    m_nMin = lo;
    // Keeps the bounds in order for std::clamp, as in the slider: an upper bound below lo becomes
    // lo.
    m_nMax = std::max(lo, hi);
    m_nPos = std::clamp(m_nPos, m_nMin, m_nMax);
    Changed();
}
void CBCGPRibbonProgressBar::SetPos(int p, BOOL) {
    p = std::clamp(p, m_nMin, m_nMax);
    // Compared after clamping, so repeated calls cost no redraw. In a range of 0 to 100 the first
    // SetPos(150) moves the position to 100 and the next one returns here.
    if (p == m_nPos) return;
    m_nPos = p;
    Changed();
}

BOOL CBCGPRibbonStatusBar::Create(CWnd* parent, DWORD style, UINT nID) {
    if (!CWnd::Create("BCGPRibbonStatusBar", "", style | WS_CHILD, CRect(0, 0, 800, CalcSize().cy), parent, nID)) return FALSE;
    if (auto* f = dynamic_cast<CFrameWnd*>(parent)) f->AddControlBar(this, FALSE);
    return TRUE;
}
namespace {
// The element and everything below it (a group's buttons, made before the
// group joined the bar) belong to the bar: their changes are the bar's.
void SetElementOwner(CBCGPBaseRibbonElement* p, CWnd* owner) {
    p->m_pOwnerWnd = owner;
    for (int i = 0; i < p->GetSubItemCount(); ++i) SetElementOwner(p->GetSubItem(i), owner);
}
}  // namespace
// Catches WM_SETTEXT and puts the text into the first element instead of the window's own caption.
// Every other message takes the normal route.
LRESULT CBCGPRibbonStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SETTEXT) return CWnd::WindowProc(message, wParam, lParam);
    // The frame's message goes to the first element of the main part.
    CBCGPBaseRibbonElement* first = GetElement(0);
    const CString text(lParam ? reinterpret_cast<LPCTSTR>(lParam) : "");
    // Equal text is skipped to avoid a needless redraw, and an empty bar simply swallows the
    // message.
    if (first && CString(first->GetText()) != text) {
        first->SetText(text);
        first->Redraw();
    }
    return TRUE;
}
// Takes ownership of the element. Its label is kept in a separate list keyed by the element's
// address, so removing an element must remove that entry too.
void CBCGPRibbonStatusBar::AddElement(CBCGPBaseRibbonElement* p, LPCTSTR label, BOOL visible) {
    if (!p) return;
    SetElementOwner(p, this);
    p->m_bIsVisible = visible;
    m_arElements.emplace_back(p);
    m_labels.emplace_back(p, CString(label ? label : ""));
    Changed();
}
// Same contract as AddElement, but the element joins the extended list, which the searches here
// visit after the main one.
void CBCGPRibbonStatusBar::AddExtendedElement(CBCGPBaseRibbonElement* p, LPCTSTR label, BOOL visible) {
    if (!p) return;
    SetElementOwner(p, this);
    p->m_bIsVisible = visible;
    m_arExElements.emplace_back(p);
    m_labels.emplace_back(p, CString(label ? label : ""));
    Changed();
}
void CBCGPRibbonStatusBar::AddSeparator() { AddElement(new CBCGPRibbonSeparator, ""); }
void CBCGPRibbonStatusBar::AddDynamicElement(CBCGPBaseRibbonElement* p) { AddElement(p, ""); }
// Removes the first top-level element with this id, looking in the main list before the extended
// one. Sub-items are not considered, though FindByID does find them.
BOOL CBCGPRibbonStatusBar::RemoveElement(UINT id) {
    for (auto* list : {&m_arElements, &m_arExElements})
        for (auto it = list->begin(); it != list->end(); ++it)
            if ((*it)->GetID() == id) {
                CBCGPBaseRibbonElement* e = it->get();
                // The label goes before the element is destroyed, so no entry is left keyed by a
                // dead address.
                std::erase_if(m_labels, [e](const auto& l) { return l.first == e; });
                list->erase(it);
                Changed();
                // Leaving at once matters, since the erase has just invalidated the iterator that
                // drives the loop.
                return TRUE;
            }
    return FALSE;
}
// Subtracts the widths of visible progress bars, panes and edits from the client width. In an 800
// pixel bar a progress bar of 100 and a pane of 150 leave 550. Other element kinds count as 0, and
// the result is negative when the widths exceed the bar.
int CBCGPRibbonStatusBar::GetSpace() const {
    CRect rc;
    GetClientRect(&rc);
    int used = 0;
    for (const auto* list : {&m_arElements, &m_arExElements})
        for (const auto& e : *list) {
            if (!e->IsVisible()) continue;
            if (const auto* bar = dynamic_cast<const CBCGPRibbonProgressBar*>(e.get()))
                used += bar->m_nWidth;
            else if (const auto* pane = dynamic_cast<const CBCGPRibbonStatusBarPane*>(e.get()))
                used += pane->m_nWidth;
            else if (const auto* edit = dynamic_cast<const CBCGPRibbonEdit*>(e.get()))
                used += std::max(edit->m_nWidth, 0);
        }
    return rc.Width() - used;
}
void CBCGPRibbonStatusBar::RemoveAll() {
    m_arElements.clear();
    m_arExElements.clear();
    m_labels.clear();
    Changed();
}
// Searches sub-items as well, main elements before extended ones.
CBCGPBaseRibbonElement* CBCGPRibbonStatusBar::FindByID(UINT id) const {
    for (auto& e : m_arElements)
        if (auto* f = e->FindByID(id)) return f;
    for (auto& e : m_arExElements)
        if (auto* f = e->FindByID(id)) return f;
    return nullptr;
}
// An element that was never added to this bar gives an empty string.
CString CBCGPRibbonStatusBar::GetLabel(CBCGPBaseRibbonElement* p) const {
    for (auto& [e, l] : m_labels)
        if (e == p) return l;
    return CString();
}
void CBCGPRibbonStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisable) {
    // UpdateState recurses by itself, so going over the top-level elements is enough.
    for (auto& e : m_arElements) e->UpdateState(pTarget, bDisable);
    for (auto& e : m_arExElements) e->UpdateState(pTarget, bDisable);
}

// Docking, caption bar, frames ------------------------------------------------

BOOL CBCGPDockingControlBar::Create(LPCTSTR caption, CWnd* parent, const RECT& rect, BOOL, UINT nID, DWORD style, DWORD, DWORD bcgStyle) {
    m_dwBCGStyle = bcgStyle;
    // The starting size is remembered for both directions, because the side decides which one
    // applies: the width at left or right, the height at top or bottom.
    m_nDockedWidth = rect.right - rect.left;
    m_nDockedHeight = rect.bottom - rect.top;
    if (style & CBRS_ALIGN_ANY) m_dwAlign = style & CBRS_ALIGN_ANY;
    // The low 16 bits carry control bar flags such as the alignment, which would mean something
    // else to the window, so only the upper style bits are passed on.
    return CWnd::Create("BCGPDockingBar", caption, (style & ~CBRS_ALIGN_ANY & ~0xFFFFu) | WS_CHILD, rect, parent, nID);
}
BOOL CBCGPDockingControlBar::SetAutoHideMode(BOOL bMode, DWORD align, void*, BOOL) {
    // Auto-hide can be switched on only for a bar created with that ability, but switching it off
    // is accepted for any bar.
    if (bMode && !(m_dwBCGStyle & CBRS_BCGP_AUTOHIDE)) return FALSE;
    m_bAutoHide = bMode;
    if (align & CBRS_ALIGN_ANY) m_dwAlign = align & CBRS_ALIGN_ANY;
    // The layout gives an auto-hidden bar a narrow strip in place of its docked size, so the frame
    // has to divide its area again.
    if (CFrameWnd* f = GetParentFrame()) f->RecalcLayout();
    return TRUE;
}
void CBCGPDockingControlBar::ShowControlBar(BOOL bShow, BOOL, BOOL) {
    ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // CBCGPFrameImpl::Layout skips hidden bars, so a new layout hands their space to the others or
    // takes it back.
    if (CFrameWnd* f = GetParentFrame()) f->RecalcLayout();
}

BOOL CBCGPCaptionBar::Create(DWORD style, CWnd* parent, UINT id, int height, BOOL messageBar) {
    m_bMessageBarMode = messageBar;
    // A height of 0 or less selects the default of 26 pixels.
    if (!CWnd::Create("BCGPCaptionBar", "", style | WS_CHILD, CRect(0, 0, 800, height > 0 ? height : 26), parent, id)) return FALSE;
    if (auto* f = dynamic_cast<CFrameWnd*>(parent)) f->AddControlBar(this, TRUE);
    return TRUE;
}

CBCGPFrameImpl::~CBCGPFrameImpl() {
    // A pane may outlive the frame. Clearing its back pointer keeps its own destructor from
    // reaching into a dock list that no longer exists.
    for (CBCGPDockingControlBar* bar : m_docked) bar->m_pDockSite = nullptr;
}
CBCGPDockingControlBar::~CBCGPDockingControlBar() {
    // The counterpart of the frame's destructor: a pane that dies first takes itself out of the
    // list, so the next layout does not touch it.
    if (m_pDockSite) {
        auto& d = m_pDockSite->m_docked;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
}

// Cuts a strip off rest for each visible bar and leaves the remainder in rest, so bars docked
// earlier get the longer edge. From 1000 by 600, a left pane of 200 takes 200 by 600, then a
// bottom pane of 150 takes 800 by 150, and 800 by 450 remains.
void CBCGPFrameImpl::Layout(CRect& rest) const {
    for (CBCGPDockingControlBar* bar : m_docked) {
        if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE)) continue;
        const DWORD side = bar->DockedSide();
        if (bar->IsHorizontalSide()) {
            int h = bar->m_bAutoHide ? CBCGPMDIFrameWnd::kAutoHideStrip : std::max(1, bar->m_nDockedHeight);
            // A horizontal pane takes at most half of what is left: with 200 pixels remaining, a
            // docked height of 150 is cut to 100. Auto-hidden strips are exempt.
            if (!bar->m_bAutoHide) h = std::min(h, std::max(1, static_cast<int>(rest.Height()) / 2));
            // Leaves at least one pixel of height for the content. The inner max keeps the result
            // from going negative when nothing is left.
            h = std::min(h, std::max(0, static_cast<int>(rest.Height()) - 1));
            if (side == CBRS_ALIGN_BOTTOM) {
                bar->MoveWindow(rest.left, rest.bottom - h, rest.Width(), h);
                rest.bottom -= h;
            } else {
                bar->MoveWindow(rest.left, rest.top, rest.Width(), h);
                rest.top += h;
            }
            continue;
        }
        int w = bar->m_bAutoHide ? CBCGPMDIFrameWnd::kAutoHideStrip : std::max(1, bar->m_nDockedWidth);
        // Side panes have no half limit; they are only kept from taking the last pixel of width.
        w = std::min(w, std::max(0, static_cast<int>(rest.Width()) - 1));
        if (side == CBRS_ALIGN_RIGHT) {
            bar->MoveWindow(rest.right - w, rest.top, w, rest.Height());
            rest.right -= w;
        } else {
            bar->MoveWindow(rest.left, rest.top, w, rest.Height());
            rest.left += w;
        }
    }
}
static void Dock(CBCGPFrameImpl& impl, CFrameWnd* frame, CBCGPDockingControlBar* bar) {
    if (!bar) return;
    bar->m_bDocked = TRUE;
    // The link back lets the pane's destructor remove it from this site.
    bar->m_pDockSite = &impl;
    // Docking a bar again keeps its place in the order; a second entry would make the layout cut
    // two strips for it.
    if (std::find(impl.m_docked.begin(), impl.m_docked.end(), bar) == impl.m_docked.end()) impl.m_docked.push_back(bar);
    frame->RecalcLayout();
}
void CBCGPMDIFrameWnd::DockControlBar(CBCGPDockingControlBar* bar, UINT, LPCRECT) { Dock(m_Impl, this, bar); }
CBCGPMDIFrameWnd::~CBCGPMDIFrameWnd() = default;
BEGIN_MESSAGE_MAP(CBCGPMDIChildWnd, CMDIChildWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()
int CBCGPMDIChildWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (auto* pFrame = dynamic_cast<CBCGPMDIFrameWnd*>(GetMDIFrame()); pFrame && pFrame->m_bMDITabs) {
        // Runs before the client area is measured, because creating the tab row triggers a layout
        // that makes the MDI client smaller.
        pFrame->UpdateMDITabs();
        CRect client;
        pFrame->m_wndMDIClient.GetClientRect(&client);
        // Fills the client area only when the child really sits in it, as the rectangle is in that
        // window's coordinates.
        if (GetParent() == &pFrame->m_wndMDIClient) MoveWindow(&client, FALSE);
    }
    return CMDIChildWnd::OnCreate(lpCreateStruct);
}
void CBCGPMDIFrameWnd::LayoutSideBars(CRect& rest) {
    // Panes come first, so the tab row spans only the width they leave over.
    m_Impl.Layout(rest);
    if (!m_pMDITabs || !m_pMDITabs->m_hWnd) return;
    if (!m_pMDITabs->IsRowShown()) {
        // A row that is not needed is hidden and takes nothing from rest, so the content moves up
        // into its place.
        if (m_pMDITabs->GetStyle() & WS_VISIBLE) m_pMDITabs->ShowWindow(SW_HIDE);
        return;
    }
    // The row shrinks rather than take the last pixel of a very low area.
    const int h = std::min(CBCGPTabWnd::kRowHeight, std::max(0, static_cast<int>(rest.Height()) - 1));
    m_pMDITabs->MoveWindow(rest.left, rest.top, rest.Width(), h);
    rest.top += h;
    // Shown without activation, so that a layout pass does not take the focus from the current
    // document.
    if (!(m_pMDITabs->GetStyle() & WS_VISIBLE)) m_pMDITabs->ShowWindow(SW_SHOWNOACTIVATE);
}
// Called from idle time and from child creation, so it must be cheap to repeat. The tab window is
// made on first need, and if that fails the next call tries again.
void CBCGPMDIFrameWnd::UpdateMDITabs() {
    if (!m_bMDITabs || !m_hWnd) return;
    if (!m_pMDITabs) m_pMDITabs = std::make_unique<CBCGPMDITabs>();
    const bool made = !m_pMDITabs->m_hWnd;
    if (made && !m_pMDITabs->Create(this, kMDITabsId)) return;
    m_pMDITabs->Sync();
    // Only a new row changes the division of the frame; later calls just synchronise the tabs.
    if (made) RecalcLayout();
}
void CBCGPFrameWnd::LayoutSideBars(CRect& rest) { m_Impl.Layout(rest); }
void CBCGPMDIFrameWnd::ShowControlBar(CWnd* bar, BOOL bShow, BOOL, BOOL) {
    if (bar) bar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}
void CBCGPMDIFrameWnd::OnIdleUpdateCmdUI() {
    CMDIFrameWnd::OnIdleUpdateCmdUI();
    // Works on a copy of the list, since an update handler may create or destroy a toolbar, which
    // would invalidate iterators into the live one.
    for (CBCGPToolBar* bar : std::vector<CBCGPToolBar*>(CBCGPToolBar::LiveToolBars()))
        if (bar->m_hWnd && bar->GetTopLevelFrame() == this) bar->UpdateButtons(this);
    UpdateMDITabs();
}
void CBCGPFrameWnd::DockControlBar(CBCGPDockingControlBar* bar, UINT, LPCRECT) { Dock(m_Impl, this, bar); }

// Classic bars -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CBCGPToolBar, CWnd)
IMPLEMENT_DYNAMIC(CBCGPDropDownToolBar, CBCGPToolBar)
IMPLEMENT_DYNAMIC(CBCGPMenuBar, CBCGPToolBar)

BOOL CBCGPToolBarImages::Load(UINT res, int cx, COLORREF clr) {
    m_images.DeleteImageList();
    if (!m_images.Create(res, cx, 0, clr)) return FALSE;
    // The size is taken from the list after loading, so it reflects the images actually read.
    m_size = CSize(m_images.m_cx, m_images.m_cy);
    return TRUE;
}
BOOL CBCGPToolBarImages::Load(LPCTSTR file, int cx) {
    HBITMAP bmp = ReadBitmapPng(file);
    // An unreadable file returns before the current images are deleted, so they remain in use.
    if (!bmp) return FALSE;
    CBitmap b;
    // Attaching makes the CBitmap the owner, so the handle is released on every way out of the
    // function.
    b.Attach(reinterpret_cast<HGDIOBJ>(bmp));
    BITMAP bm{};
    b.GetBitmap(&bm);
    m_images.DeleteImageList();
    // The image height is the bitmap's height and cx is the width of one image, so a strip of 64
    // by 16 with cx = 16 yields four images. Light grey, RGB(192, 192, 192), becomes transparent.
    BOOL ok = m_images.Create(cx, bm.bmHeight, ILC_MASK, 0, 0) && m_images.Add(&b, RGB(192, 192, 192)) >= 0;
    if (ok) m_size = CSize(cx, bm.bmHeight);
    return ok;
}
void CBCGPToolbarComboBoxButton::SetText(LPCTSTR lpszText) {
    // The button's own copy is the lasting one: the combo window is destroyed and refilled from it
    // whenever the toolbar is laid out.
    m_strText = lpszText ? lpszText : "";
    if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->SetWindowText(m_strText);
}
int CBCGPToolbarComboBoxButton::AddItem(LPCTSTR lpszItem) {
    m_items.emplace_back(lpszItem ? lpszItem : "");
    // The window is updated only if it exists; otherwise the item appears when LayoutButtons
    // creates the box.
    if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->AddString(m_items.back());
    return static_cast<int>(m_items.size()) - 1;
}
void CBCGPToolbarComboBoxButton::RemoveAllItems() {
    m_items.clear();
    if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->ResetContent();
}

BEGIN_MESSAGE_MAP(CBCGPToolBar, CWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CBCGPToolBar::~CBCGPToolBar() {
    // The combo records are held by shared pointers and may outlive the toolbar, so their pointers
    // to its child windows are cleared here.
    for (auto& [id, control] : m_controls)
        if (auto* combo = dynamic_cast<CBCGPToolbarComboBoxButton*>(control.get())) combo->m_pWndCombo = nullptr;
    auto& live = LiveToolBars();
    // Erasing here as well covers a toolbar that did not pass through OnDestroy; if it is already
    // gone from the list, nothing happens.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}
std::vector<CBCGPToolBar*>& CBCGPToolBar::LiveToolBars() {
    static std::vector<CBCGPToolBar*> live;
    return live;
}
BOOL CBCGPToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT nID) {
    if (!CWnd::Create("BCGPToolBar", "", style | WS_CHILD, CRect(0, 0, 400, kRowHeight), parent, nID)) return FALSE;
    // Listed only after the window exists, so a failed creation leaves no entry for the idle pass
    // to visit.
    LiveToolBars().push_back(this);
    return TRUE;
}
void CBCGPToolBar::OnDestroy() {
    auto& live = LiveToolBars();
    // The window can end before the C++ object does, and the idle updates must stop with the
    // window.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    CWnd::OnDestroy();
}

namespace {
// Learns whether a command's update handler shows a check.
struct CheckProbe : CCmdUI {
    void Enable(BOOL) override { m_bEnableChanged = TRUE; }
    // Any call counts, even SetCheck(0), because the question is whether the command has a check
    // state at all, not whether it is checked now.
    void SetCheck(int) override { checks = true; }
    void SetText(LPCTSTR) override {}
    bool checks = false;
};
} // namespace

void CBCGPToolBar::UpdateButtons(CCmdTarget* pTarget) {
    if (!pTarget) return;
    for (auto [index, window] : m_childOf) {
        // m_childOf pairs a button's index with its window. LoadToolBar can replace the ids before
        // the children are rebuilt, so the index is checked again here.
        if (index >= m_buttons.size() || !window->m_hWnd) continue;
        CCmdUI ui;
        ui.m_nID = m_buttons[index];
        ui.m_nIndex = static_cast<UINT>(index);
        // With m_pOther set, CCmdUI applies the handler's result directly to the child control.
        ui.m_pOther = window;
        // FALSE leaves a button enabled when its command has no handler in the target.
        ui.DoUpdate(pTarget, FALSE);
    }
}
BOOL CBCGPToolBar::LoadToolBar(UINT res) {
    const auto* items = AfxGetResources().GetMenu(res);   // a toolbar resource is kept as a flat menu of its buttons
    if (!items) return FALSE;
    m_buttons.clear();
    m_controls.clear();
    for (auto& it : *items) m_buttons.push_back(it.id);
    // The frame puts its boxes in place of buttons, as after a reset.
    if (m_hWnd)
        if (CWnd* frame = GetTopLevelFrame()) frame->SendMessage(BCGM_RESETTOOLBAR, res, 0);
    if (m_hWnd) {
        CRect client;
        GetClientRect(&client);
        // Builds the children even if the frame replaced nothing. Without a window this step is
        // skipped, and OnSize does it later.
        LayoutButtons(client.Width());
    }
    return TRUE;
}

CSize CBCGPToolBar::ButtonSize(UINT id) const {
    // Id 0 is a separator: a gap of 6 pixels with no window.
    if (id == 0) return CSize(6, kRowHeight);
    if (CObject* control = GetControl(id)) {
        int width = 60;
        if (auto* combo = dynamic_cast<CBCGPToolbarComboBoxButton*>(control)) width = combo->m_nWidth;
        if (auto* edit = dynamic_cast<CBCGPToolbarEditBoxButton*>(control)) width = edit->m_nWidth;
        // (a box is at least as wide as the toolkit draws one with its button)
        return CSize(std::max(width, static_cast<int>(kMinBoxWidth)) + 4, kRowHeight);
    }
    CString text;
    AfxLoadString(id, text);
    // Command strings hold a prompt and a short label split by a newline, and the button shows the
    // second part: "Open a file\nOpen" becomes "Open". A string without a newline is used whole.
    const int lf = text.Find('\n');
    if (lf >= 0) text = text.Mid(lf + 1);
    // As wide as the display draws the label in its button; without the
    // display's font, about 7 pixels a character.
    const int need = AfxTextNeed(AfxTextPart::PushButton, text);
    // With no measured width, "Open" needs 12 + 7 * 4 = 40 pixels, while a single letter would
    // need 19 and is raised to the minimum of 24.
    return CSize(std::max(24, need > 0 ? need : 12 + 7 * text.GetLength()), kRowHeight);
}

// Repeats the wrapping rule of LayoutButtons, and the two must stay alike or the bar gets the
// wrong height. At width 100, three buttons of 40 give two rows, since 80 + 40 exceeds 100. An
// empty toolbar still counts one row.
int CBCGPToolBar::CalcHeight(int width) const {
    int x = 0, rows = 1;
    for (UINT id : m_buttons) {
        const int w = ButtonSize(id).cx;
        // The test for x > 0 keeps a button wider than the bar from leaving an empty row before
        // it.
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows * kRowHeight;
}

void CBCGPToolBar::LayoutButtons(int width) {
    // The combo records point at windows that are about to be destroyed, so they are cleared
    // before the children go.
    for (auto& [id, control] : m_controls)
        if (auto* combo = dynamic_cast<CBCGPToolbarComboBoxButton*>(control.get())) combo->m_pWndCombo = nullptr;
    for (auto& child : m_children)
        if (child->m_hWnd) child->DestroyWindow();
    m_children.clear();
    m_childOf.clear();
    // One rectangle per entry, separators included, so that an index means the same in m_rects and
    // m_buttons.
    m_rects.assign(m_buttons.size(), CRect());
    int x = 0, y = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const UINT id = m_buttons[i];
        const CSize size = ButtonSize(id);
        if (x > 0 && x + size.cx > width) {
            x = 0;
            y += kRowHeight;
        }
        const CRect r(x, y, x + size.cx, y + size.cy);
        m_rects[i] = r;
        x += size.cx;
        if (id == 0) continue;
        CObject* control = GetControl(id);
        if (auto* combo = dynamic_cast<CBCGPToolbarComboBoxButton*>(control)) {
            auto box = std::make_unique<CComboBox>();
            // The low two bits of the style choose the combo box kind; if neither is set, an
            // editable drop-down is made.
            const DWORD kind = (combo->m_dwStyle & 3) ? (combo->m_dwStyle & 3) : CBS_DROPDOWN;
            if (!box->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | kind, CRect(r.left, r.top, r.right, r.top + 200),
                             this, id))
                continue;
            for (const CString& item : combo->m_items) box->AddString(item);
            box->SetWindowText(combo->m_strText);
            // A drop-down list has no edit field to hold free text, so the stored text is shown by
            // selecting the item that begins with it.
            if (kind == CBS_DROPDOWNLIST) box->SelectString(-1, combo->m_strText);
            combo->m_pWndCombo = box.get();
            // The plain pointers are taken before the move, after which box no longer holds the
            // window.
            m_childOf.emplace_back(i, box.get());
            m_children.push_back(std::move(box));
        } else if (auto* edit = dynamic_cast<CBCGPToolbarEditBoxButton*>(control)) {
            auto box = std::make_unique<CEdit>();
            // A control that cannot be created is skipped, but its rectangle stays reserved, so
            // the buttons after it keep their places.
            if (!box->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | edit->m_dwStyle, r, this, id)) continue;
            m_childOf.emplace_back(i, box.get());
            m_children.push_back(std::move(box));
        } else {
            CString text;
            AfxLoadString(id, text);
            const int lf = text.Find('\n');
            if (lf >= 0) text = text.Mid(lf + 1);
            // A button whose handler shows a check stays down while checked.
            CheckProbe probe;
            probe.m_nID = id;
            // Runs the command's update handler once against the probe, before the button exists,
            // to learn which kind to create. Without a frame to ask, an ordinary push button is
            // used.
            if (CWnd* frame = GetTopLevelFrame()) probe.DoUpdate(frame, FALSE);
            // BS_CHECKBOX does not toggle itself when clicked, so its state comes from the update
            // handler through UpdateButtons.
            const DWORD kind = probe.checks ? BS_CHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON;
            auto button = std::make_unique<CButton>();
            if (!button->Create(text, WS_CHILD | WS_VISIBLE | kind, r, this, id)) continue;
            m_childOf.emplace_back(i, button.get());
            m_children.push_back(std::move(button));
        }
    }
}

// Moves the existing children to their recorded rectangles without creating them anew, so their
// content and focus survive.
void CBCGPToolBar::PlaceButtons() {
    for (auto [index, window] : m_childOf) {
        if (index >= m_rects.size() || !window->m_hWnd) continue;
        const CRect& r = m_rects[index];
        // A box's window also holds its drop-down list.
        const bool combo = dynamic_cast<CComboBox*>(window) != nullptr;
        window->MoveWindow(r.left, r.top, r.Width(), combo ? r.Height() + 200 : r.Height());
    }
}

void CBCGPToolBar::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A new width can change where the rows break, so the children are built again for it.
    LayoutButtons(cx);
}

// Turns notifications from the toolbar's children into commands for the top-level frame. Ids the
// toolbar does not know, or a toolbar without a frame, go to the default handling.
BOOL CBCGPToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    CWnd* frame = GetTopLevelFrame();
    if (!frame || std::find(m_buttons.begin(), m_buttons.end(), id) == m_buttons.end())
        return CWnd::OnCommand(wParam, lParam);
    if (dynamic_cast<CBCGPToolbarComboBoxButton*>(GetControl(id))) {
        // The box's selection, and the text typed into its edit field.
        if (code == CBN_SELCHANGE)
            frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), lParam);
        else if (code == CBN_EDITCHANGE)
            frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0x400), lParam);
        // Other combo notifications, such as focus changes or the list opening, stop here and do
        // not reach the frame.
        return TRUE;
    }
    // A click is sent with code 0 and no control handle, the form a menu command has, so one
    // handler serves both.
    if (code == BN_CLICKED) frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

// Images are numbered without the separators: for the ids 10, 0, 20 the command 20 has image 1. An
// id that is not on the toolbar gives -1.
int CBCGPToolBar::GetCommandImage(UINT uiCmd) const {
    int image = 0;
    for (UINT id : m_buttons) {
        if (id == 0) continue;
        if (id == uiCmd) return image;
        ++image;
    }
    return -1;
}

// Puts a combo or edit box in place of a command button and returns how many positions have that
// id. The result is 0 when the id is absent or the control is of another type.
int CBCGPToolBar::ReplaceButton(UINT uiCmd, const CObject& control) {
    const int n = static_cast<int>(std::count(m_buttons.begin(), m_buttons.end(), uiCmd));
    if (n == 0) return 0;
    if (auto* combo = dynamic_cast<const CBCGPToolbarComboBoxButton*>(&control)) {
        // A copy is kept, so the caller may pass a temporary. The window pointer is not carried
        // over, because LayoutButtons creates this toolbar's own box.
        auto copy = std::make_shared<CBCGPToolbarComboBoxButton>(combo->m_nID, combo->m_iImage, combo->m_dwStyle, combo->m_nWidth);
        copy->m_strText = combo->m_strText;
        copy->m_items = combo->m_items;
        m_controls[uiCmd] = copy;
    } else if (auto* edit = dynamic_cast<const CBCGPToolbarEditBoxButton*>(&control)) {
        m_controls[uiCmd] = std::make_shared<CBCGPToolbarEditBoxButton>(edit->m_nID, edit->m_iImage, edit->m_dwStyle, edit->m_nWidth);
    } else {
        return 0;
    }
    if (m_hWnd) {
        CRect client;
        GetClientRect(&client);
        LayoutButtons(client.Width());
    }
    return n;
}

CObject* CBCGPToolBar::GetControl(UINT uiCmd) const {
    auto it = m_controls.find(uiCmd);
    return it == m_controls.end() ? nullptr : it->second.get();
}

// Tooltips ----------------------------------------------------------------------

CBCGPTooltipManager& CBCGPTooltipManager::Get() {
    static CBCGPTooltipManager m;
    return m;
}
void CBCGPTooltipManager::AddTool(CWnd* w, UINT id, LPCTSTR text, LPCTSTR descr) {
    // Keyed by window handle and id, so adding the same pair again replaces the texts. The handle
    // is read at this moment: the window should exist already, and RemoveTool finds the entry only
    // while the window still has that handle.
    m_tools[{w ? w->m_hWnd : nullptr, id}] = {CString(text ? text : ""), CString(descr ? descr : "")};
}
void CBCGPTooltipManager::Reset() {
    // Returns the single shared manager to its starting state, dropping the tools, the balloon and
    // the custom class settings.
    m_tools.clear();
    m_balloon = Balloon();
    m_params = CBCGPToolTipParams();
    m_nCustomTypes = 0;
    m_pToolTipClass = nullptr;
}
void CBCGPTooltipManager::RemoveTool(CWnd* w, UINT id) { m_tools.erase({w ? w->m_hWnd : nullptr, id}); }
// Either output may be null if the caller does not want it, and both are left untouched when there
// is no such tool.
BOOL CBCGPTooltipManager::GetTool(CWnd* w, UINT id, CString* text, CString* descr) const {
    auto it = m_tools.find({w ? w->m_hWnd : nullptr, id});
    if (it == m_tools.end()) return FALSE;
    if (text) *text = it->second.first;
    if (descr) *descr = it->second.second;
    return TRUE;
}
void CBCGPTooltipManager::ShowBalloon(CWnd* owner, LPCTSTR title, LPCTSTR text, int icon) {
    // There is one balloon record, so a new balloon replaces the previous one. The owner is kept
    // as a handle, not as an object pointer.
    m_balloon.owner = owner ? owner->m_hWnd : nullptr;
    m_balloon.title = title ? title : "";
    m_balloon.text = text ? text : "";
    m_balloon.icon = icon;
    m_balloon.shown = true;
}

BOOL CBCGPWorkspace::SetRegistryBase(LPCTSTR lpszSectionName) {
    // A null or empty name selects the section "Workspace", so the stored section name is never
    // blank.
    m_strRegSection = lpszSectionName && *lpszSectionName ? lpszSectionName : "Workspace";
    return TRUE;
}


void BCGCBProCleanUp() { CBCGPTooltipManager::Get().Reset(); }

// Tooltip control ------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CBCGPToolTipCtrl, CWnd)
BEGIN_MESSAGE_MAP(CBCGPToolTipCtrl, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CBCGPToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    m_pOwner = pParentWnd;
    m_dwTipStyle = dwStyle;
    // Starts as a hidden one-pixel popup; Popup gives it its real size once there is content to
    // measure.
    return CreateEx(0, nullptr, nullptr, WS_POPUP, CRect(0, 0, 1, 1), pParentWnd, 0);
}

// Sets one delay, or derives all three from a single value: an automatic time of 500 gives 500
// initial, 5000 until it closes and 100 before showing again.
void CBCGPToolTipCtrl::SetDelayTime(DWORD dwDuration, int nTime) {
    switch (dwDuration) {
    case TTDT_AUTOPOP: m_nAutoPop = nTime; break;
    case TTDT_INITIAL: m_nInitial = nTime; break;
    case TTDT_RESHOW: m_nReshow = nTime; break;
    default:   // automatic: the others follow the initial delay
        m_nInitial = nTime;
        m_nAutoPop = nTime * 10;
        m_nReshow = nTime / 5;
        break;
    }
}

int CBCGPToolTipCtrl::GetDelayTime(DWORD dwDuration) const {
    switch (dwDuration) {
    case TTDT_AUTOPOP: return m_nAutoPop;
    case TTDT_RESHOW: return m_nReshow;
    // Any other request, the automatic one included, is answered with the initial delay, from
    // which the others are derived.
    default: return m_nInitial;
    }
}

BOOL CBCGPToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText) {
    if (!pWnd) return FALSE;
    // The control serves one tool window at a time; a second call replaces the first. RelayEvent
    // reacts only to mouse moves in this window.
    m_pTool = pWnd;
    m_strToolText = lpszText ? lpszText : "";
    return TRUE;
}

void CBCGPToolTipCtrl::RelayEvent(const MSG* pMsg) {
    if (!pMsg || pMsg->message != WM_MOUSEMOVE || !m_pTool || pMsg->hwnd != m_pTool->m_hWnd) return;
    // A titled tip shows the title as its label and the text below it.
    if (m_strTitle.IsEmpty()) {
        SetWindowText(m_strToolText);
    } else {
        SetWindowText(m_strTitle);
        SetDescription(m_strToolText);
    }
    // The pt field of a MSG is already in screen coordinates, so it needs no conversion before
    // placing the popup.
    Popup(CPoint(pMsg->pt.x, pMsg->pt.y));
}

// Created at first use and kept for the life of the control, which owns it; callers must not
// delete the font. A negative height asks for the character height, without the extra leading.
CFont* CBCGPToolTipCtrl::GetRegularFont() {
    if (!m_regular) {
        m_regular = std::make_unique<CFont>();
        m_regular->CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    }
    return m_regular.get();
}

CFont* CBCGPToolTipCtrl::GetBoldFont() {
    if (!m_bold) {
        m_bold = std::make_unique<CFont>();
        m_bold->CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    }
    return m_bold.get();
}

CSize CBCGPToolTipCtrl::OnDrawLabel(CDC* pDC, CRect rect, BOOL bCalcOnly) {
    const CString label = GetLabel();
    // The label is bold only when a description follows below it, where it acts as a heading.
    CFont* old = pDC->SelectObject(m_Params.m_bBoldLabel && !m_strDescription.IsEmpty() ? GetBoldFont() : GetRegularFont());
    // A label of several lines keeps them.
    const UINT lines = label.Find('\n') >= 0 ? 0 : DT_SINGLELINE;
    // Measured in a practically unlimited rectangle, so the returned size is that of the full text
    // even if the drawing rectangle is smaller.
    CRect measured(rect.left, rect.top, rect.left + 32767, rect.top + 32767);
    pDC->DrawText(label, &measured, lines | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_CALCRECT);
    const CSize size = measured.Size();
    if (!bCalcOnly) pDC->DrawText(label, &rect, lines | DT_NOPREFIX | DT_LEFT | DT_TOP);
    // The former font goes back into the device context, so later drawing does not inherit this
    // one.
    pDC->SelectObject(old);
    return size;
}

CSize CBCGPToolTipCtrl::OnDrawDescription(CDC* pDC, CRect rect, BOOL bCalcOnly) {
    if (!m_Params.m_bDrawDescription || m_strDescription.IsEmpty()) return CSize(0, 0);
    CFont* old = pDC->SelectObject(GetRegularFont());
    // The text wraps at m_nMaxDescrWidth and ignores the right edge of the given rectangle. The
    // same r is then used for drawing, so measured and painted lines break alike.
    CRect r(rect.left, rect.top, rect.left + m_Params.m_nMaxDescrWidth, rect.top + 10000);
    pDC->DrawText(m_strDescription, &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    if (!bCalcOnly) pDC->DrawText(m_strDescription, &r, DT_WORDBREAK | DT_NOPREFIX);
    pDC->SelectObject(old);
    return CSize(r.Width(), r.Height());
}

// Computes the layout in the same way for measuring and for painting, so the window size set by
// Popup matches what OnPaint draws.
CSize CBCGPToolTipCtrl::Draw(CDC* pDC, BOOL bCalcOnly) {
    const int m = kMargin;
    const CSize icon = GetIconSize();
    const int labelX = m + (icon.cx > 0 ? icon.cx + m : 0);
    const CSize label = OnDrawLabel(pDC, CRect(labelX, m, labelX + 32767, m + 32767), TRUE);
    const int descrY = m + std::max<int>(label.cy, icon.cy) + m;
    const CSize descr = OnDrawDescription(pDC, CRect(m, descrY, m + 32767, descrY + 32767), TRUE);
    // descrY already includes the margin under the label, so a tip without a description ends
    // there. If the margin were 4, a 60 by 15 label without an icon would put descrY at 23 and
    // give 68 by 23; a 100 by 30 description would make it 108 by 57.
    CSize total(std::max<int>(labelX + label.cx, m + descr.cx) + m, descrY + (descr.cy > 0 ? descr.cy + m : 0));
    // Cuts the width of the window only; the text is not wrapped again, so its height stays as
    // computed.
    if (m_nMaxTipWidth > 0 && total.cx > m_nMaxTipWidth) total.cx = m_nMaxTipWidth;
    if (bCalcOnly) return total;
    pDC->FillSolidRect(0, 0, total.cx, total.cy, m_clrBack);
    pDC->Draw3dRect(0, 0, total.cx, total.cy, RGB(118, 118, 118), RGB(118, 118, 118));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_clrText);
    if (icon.cx > 0 && icon.cy > 0) OnDrawIcon(pDC, CRect(m, m, m + icon.cx, m + icon.cy));
    OnDrawLabel(pDC, CRect(labelX, m, total.cx - m, m + std::max<int>(label.cy, icon.cy)), FALSE);
    if (descr.cy > 0) OnDrawDescription(pDC, CRect(m, descrY, total.cx - m, descrY + descr.cy), FALSE);
    return total;
}

void CBCGPToolTipCtrl::Popup(CPoint ptScreen) {
    if (!m_hWnd) return;
    // Comes before measuring, so content changed in OnShow is included in the size.
    OnShow();
    CClientDC measure(this);
    m_sizeTip = Draw(&measure, TRUE);
    // Placed 20 pixels below the point so the pointer does not cover it. Neither this call nor the
    // next activates the popup, so the focus stays where it was.
    SetWindowPos(nullptr, ptScreen.x, ptScreen.y + 20, m_sizeTip.cx, m_sizeTip.cy, SWP_NOACTIVATE | SWP_NOZORDER);
    ShowWindow(SW_SHOWNOACTIVATE);
    // A tip already on screen may keep its size while its text changes, so a repaint is requested
    // explicitly.
    Invalidate();
}

void CBCGPToolTipCtrl::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc, FALSE);
}

IMPLEMENT_SERIAL(CBCGPToolbarComboBoxButton, CObject, 1)
IMPLEMENT_SERIAL(CBCGPToolbarEditBoxButton, CObject, 1)

std::vector<std::pair<UINT, UINT>>& CBCGPToolBar::ImageCollection() {
    // One list for all toolbars, created at first use.
    static std::vector<std::pair<UINT, UINT>> pairs;
    return pairs;
}
BOOL CBCGPToolBar::AddToolBarForImageCollection(UINT uiResID, UINT uiBmpResID) {
    if (!uiResID) return FALSE;
    auto& pairs = ImageCollection();
    // Without a bitmap id the toolbar's own id stands for both, so (5, 0) and (5, 5) are the same
    // entry and it is stored once. Adding a known pair again still returns TRUE.
    const std::pair<UINT, UINT> entry(uiResID, uiBmpResID ? uiBmpResID : uiResID);
    if (std::find(pairs.begin(), pairs.end(), entry) == pairs.end()) pairs.push_back(entry);
    return TRUE;
}

int CBCGPToolBar::HitTest(CPoint point) const {
    // Returns the position in m_buttons, not the command id, and passes over separators. Both
    // sizes are checked because the ids can be reloaded before the rectangles are rebuilt.
    for (size_t i = 0; i < m_rects.size() && i < m_buttons.size(); ++i)
        if (m_buttons[i] && m_rects[i].PtInRect(point)) return static_cast<int>(i);
    return -1;
}
