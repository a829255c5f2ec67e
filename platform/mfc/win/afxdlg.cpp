// Dialogs from templates, property sheets and the common dialogs.
#include <algorithm>

#include "afxdlgs.h"
#include "platform/mfc/win/afxdde_impl.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/mfc/win/wndstate.h"

// Builds dialogs and property sheets out of windows, runs them modally or modeless, and wraps the
// common dialogs. A dialog goes through CreateFromTemplate, which makes the window and its
// controls and then sends WM_INITDIALOG; UpdateData moves the data there and again in OnOK. A
// sheet creates its pages on first activation, and SetActivePage is the common path for tabs,
// navigation buttons and a refused Apply. Modal runs disable the owner, loop, enable the owner
// again and then destroy the window. The common dialogs have no window code here: RunCommon hands
// them to an installed hook.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFolderPickerDialog, CFileDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}
// The pointer may be a resource number in disguise, which must not be read as text; IS_INTRESOURCE
// tells the two apart.
CDialog::CDialog(LPCTSTR name, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
    if (IS_INTRESOURCE(name)) m_nIDTemplate = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    else m_lpszTemplateName = name;
}
// Destroys a window still open, so that it does not outlive its object. Parts of derived classes
// are already gone here, hence the call to the base version by name.
CDialog::~CDialog() {
    if (m_hWnd) CWnd::DestroyWindow();
}

// Four kinds share the class "Button"; CreateControl tells them apart by the style bits. Kinds
// without a class here give an empty name.
static CString DialogClassFor(AfxCtl kind) {
    switch (kind) {
    case AfxCtl::Static: return "Static";
    case AfxCtl::Edit: return "Edit";
    case AfxCtl::Button:
    case AfxCtl::CheckBox:
    case AfxCtl::RadioButton:
    case AfxCtl::GroupBox: return "Button";
    case AfxCtl::ComboBox: return "ComboBox";
    case AfxCtl::ListBox: return "ListBox";
    case AfxCtl::Slider: return "msctls_trackbar32";
    case AfxCtl::Progress: return "msctls_progress32";
    case AfxCtl::ScrollBar: return "ScrollBar";
    case AfxCtl::Spin: return "msctls_updown32";
    case AfxCtl::ListCtrl: return "SysListView32";
    case AfxCtl::TreeCtrl: return "SysTreeView32";
    case AfxCtl::TabCtrl: return "SysTabControl32";
    default: return "";
    }
}

// Makes the wrapper object and the window of one template item. Returns null if the window could
// not be created, with the wrapper already deleted.
CWnd* CDialog::CreateControl(const AFX_DLGITEM& item) {
    DWORD style = item.style | WS_CHILD;
    if (!item.hidden) style |= WS_VISIBLE;
    if (item.disabled) style |= WS_DISABLED;
    // A button type given by the template wins. When the type bits are zero, the kind supplies it,
    // and a push button whose id equals m_nDefID becomes the default button.
    if ((style & BS_TYPEMASK) == 0) {
        if (item.kind == AfxCtl::CheckBox) style |= BS_AUTOCHECKBOX;
        else if (item.kind == AfxCtl::RadioButton) style |= BS_AUTORADIOBUTTON;
        else if (item.kind == AfxCtl::GroupBox) style |= BS_GROUPBOX;
        else if (item.kind == AfxCtl::Button && item.id == static_cast<int>(m_nDefID)) style |= BS_DEFPUSHBUTTON;
    }
    CString cls = item.kind == AfxCtl::Custom ? item.className : DialogClassFor(item.kind);
    CWnd* ctl = nullptr;
    switch (item.kind) {
    case AfxCtl::Static: ctl = new CStatic; break;
    case AfxCtl::Edit: ctl = new CEdit; break;
    case AfxCtl::Button:
    case AfxCtl::CheckBox:
    case AfxCtl::RadioButton:
    case AfxCtl::GroupBox: ctl = new CButton; break;
    case AfxCtl::ComboBox: ctl = new CComboBox; break;
    case AfxCtl::ListBox: ctl = new CListBox; break;
    case AfxCtl::Slider: ctl = new CSliderCtrl; break;
    case AfxCtl::Progress: ctl = new CProgressCtrl; break;
    case AfxCtl::ScrollBar: ctl = new CScrollBar; break;
    case AfxCtl::Spin: ctl = new CSpinButtonCtrl; break;
    case AfxCtl::ListCtrl: ctl = new CListCtrl; break;
    case AfxCtl::TreeCtrl: ctl = new CTreeCtrl; break;
    case AfxCtl::TabCtrl: ctl = new CTabCtrl; break;
    default: ctl = new CWnd; break;
    }
    CRect r = AfxDialogUnitsToPixels(item.rect);
    // Called through CWnd by name, so that the general creation runs whatever creation functions
    // the control class has.
    if (!ctl->CWnd::CreateEx(item.exStyle, cls, item.text, style, r, this, static_cast<UINT>(item.id))) {
        delete ctl;
        return nullptr;
    }
    // No member of the dialog keeps this pointer, so the window's state is marked as the owner of
    // the heap object.
    if (AFX_WNDSTATE* st = ctl->State()) st->wrapperOwned = true;
    return ctl;
}

// Keeps a pointer to tpl, so the template must outlive its use by the dialog. The controls exist
// before WM_INITDIALOG is sent, because the handler fills them. Returns FALSE when a window cannot
// be made or when the handler destroyed the dialog.
BOOL CDialog::CreateFromTemplate(const AFX_DLGTEMPLATE& tpl, CWnd* pParentWnd, BOOL bModal) {
    m_pTemplate = &tpl;
    CRect r = AfxDialogUnitsToPixels(CRect(0, 0, tpl.size.cx, tpl.size.cy));
    DWORD style = tpl.style;
    bool child = (style & WS_CHILD) != 0;
    if (!child) style &= ~WS_VISIBLE;   // shown after initialisation
    if (!CWnd::CreateEx(0, "#32770", tpl.caption, style, r, pParentWnd, 0)) return FALSE;
    for (auto& item : tpl.items) {
        if (!CreateControl(item)) {
            DestroyWindow();
            return FALSE;
        }
    }
    // The template's texts in the display's font: a control too narrow grows.
    AfxGrowToTexts(m_hWnd);
    // Centred after the growth above, which may change the layout.
    if (!child) CenterWindow(pParentWnd);
    // The handler of WM_INITDIALOG may destroy the window and so clear m_hWnd; the copy allows the
    // test afterwards.
    HWND h = m_hWnd;
    LRESULT focusDefault = SendMessage(WM_INITDIALOG, 0, 0);
    if (!::IsWindow(h) || !m_hWnd) return FALSE;
    // A zero result means that the handler has set the focus itself, and it is left there.
    if (focusDefault) {
        // The first enabled, visible control with a tab stop gets the focus.
        for (HWND c : State()->children) {
            AFX_WNDSTATE* cs = AfxGetWndState(c);
            if (cs && (cs->style & WS_VISIBLE) && !(cs->style & WS_DISABLED) && (cs->style & WS_TABSTOP)) {
                ::SetFocus(c);
                break;
            }
        }
    }
    // A modal dialog is shown whatever its template says; a modeless one waits for ShowWindow
    // unless the template has WS_VISIBLE.
    if (!child && (bModal || (tpl.style & WS_VISIBLE))) ShowWindow(SW_SHOW);
    if (!child) SetActiveWindow();
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when there is no template or the window could not be
// created.
INT_PTR CDialog::DoModal() {
    const AFX_DLGTEMPLATE* tpl = nullptr;
    // A template in memory serves only a dialog that has neither number nor name; otherwise the
    // resource is looked up again on each run, although m_pTemplate is still set from the last
    // one.
    if (m_pTemplate && m_nIDTemplate == 0 && m_lpszTemplateName.IsEmpty()) tpl = m_pTemplate;
    else tpl = AfxGetResources().GetDialog(m_nIDTemplate);
    if (!tpl) return -1;
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_bModeless = FALSE;
    // The owner is disabled while the dialog runs.
    CWnd* owner = parent ? parent->GetTopLevelParent() : nullptr;
    // Remembered so that an owner which was disabled before, for example by an outer modal dialog,
    // is not enabled at the end.
    BOOL ownerWasEnabled = owner && owner->IsWindowEnabled();
    // Read before the creation, which moves the focus into the dialog.
    const HWND focusBefore = ::GetFocus();
    // Both are set before the creation, so that an EndDialog call from OnInitDialog takes the
    // modal path and its result is kept.
    m_nModalResult = -1;
    m_bInModal = TRUE;
    if (!CreateFromTemplate(*tpl, parent, TRUE)) {
        m_bInModal = FALSE;
        if (m_hWnd) DestroyWindow();
        // If the dialog ended itself and lost its window while initialising, its result is
        // returned instead of -1.
        return m_nModalResult != -1 ? m_nModalResult : -1;
    }
    if (owner && ownerWasEnabled) owner->EnableWindow(FALSE);
    // The loop is skipped if the modal state was already ended during the creation.
    int result = m_bInModal ? RunModalLoop() : m_nModalResult;
    // The owner is enabled before the dialog goes away; a disabled owner could not be activated,
    // and the activation would pass to some other window. Its handle is tested again because it
    // may have been destroyed during the loop.
    if (owner && ownerWasEnabled && owner->m_hWnd) owner->EnableWindow(TRUE);
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    AfxReturnFocusAfterModal(owner, focusBefore);
    return result;
}

// Without a parent argument, the one from the constructor is used, then the main window. The
// dialog does not block the caller.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    const AFX_DLGTEMPLATE* tpl = AfxGetResources().GetDialog(nIDTemplate);
    if (!tpl) return FALSE;
    m_bModeless = TRUE;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    return CreateFromTemplate(*tpl, m_pParentWnd ? m_pParentWnd : AfxGetMainWnd(), FALSE);
}
BOOL CDialog::Create(LPCTSTR name, CWnd* pParentWnd) {
    if (IS_INTRESOURCE(name)) return Create(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)), pParentWnd);
    return FALSE;
}
BOOL CDialog::CreateIndirect(const AFX_DLGTEMPLATE& tpl, CWnd* pParentWnd) {
    // Copied into the dialog because CreateFromTemplate keeps a pointer; the caller's template may
    // then be a temporary.
    m_template = tpl;
    m_bModeless = TRUE;
    return CreateFromTemplate(m_template, pParentWnd, FALSE);
}

// Loads the controls from the variables. An override that does not call this must do the loading
// itself. TRUE asks for the default focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}
void CDialog::OnOK() {
    // A failed check leaves the dialog open with the focus on the control at fault.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::OnClose() { OnCancel(); }
// Does not destroy the window: a modal dialog is destroyed by DoModal after its loop, a modeless
// one is just hidden. The result is also stored for the case that the loop never started.
void CDialog::EndDialog(int nResult) {
    if (m_bInModal) EndModalLoop(nResult);
    else if (m_hWnd) ShowWindow(SW_HIDE);
    m_nModalResult = nResult;
}

// Walks the children in a ring from the one behind the focus. With four children and the focus on
// index 3, the first try is (3 + 1) % 4 = 0. If the focus is on none of them, the walk starts from
// the last, so that index 0 is tried first. The final step comes back to the starting control.
void CDialog::NextDlgCtrl() const {
    AFX_WNDSTATE* st = State();
    if (!st || st->children.empty()) return;
    auto& ch = st->children;
    auto it = std::find(ch.begin(), ch.end(), ::GetFocus());
    size_t start = it == ch.end() ? ch.size() - 1 : static_cast<size_t>(it - ch.begin());
    for (size_t k = 1; k <= ch.size(); ++k) {
        HWND c = ch[(start + k) % ch.size()];
        AFX_WNDSTATE* cs = AfxGetWndState(c);
        if (cs && (cs->style & WS_TABSTOP) && (cs->style & WS_VISIBLE) && !(cs->style & WS_DISABLED)) {
            ::SetFocus(c);
            return;
        }
    }
}
void CDialog::PrevDlgCtrl() const {
    AFX_WNDSTATE* st = State();
    if (!st || st->children.empty()) return;
    auto& ch = st->children;
    auto it = std::find(ch.begin(), ch.end(), ::GetFocus());
    size_t start = it == ch.end() ? 0 : static_cast<size_t>(it - ch.begin());
    for (size_t k = 1; k <= ch.size(); ++k) {
        // The size is added before subtracting because the index is unsigned: from 0 of four
        // children, (0 + 4 - 1) % 4 = 3.
        HWND c = ch[(start + ch.size() - k) % ch.size()];
        AFX_WNDSTATE* cs = AfxGetWndState(c);
        if (cs && (cs->style & WS_TABSTOP) && (cs->style & WS_VISIBLE) && !(cs->style & WS_DISABLED)) {
            ::SetFocus(c);
            return;
        }
    }
}
void CDialog::GotoDlgCtrl(CWnd* c) {
    if (c) c->SetFocus();
}

// Turns Return, Escape and Tab into dialog actions before the control sees them. TRUE means that
// the key was used up.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    // A dialog inside another window (a property page) leaves the dialog keys
    // to the window around it.
    if (GetStyle() & WS_CHILD) return FALSE;
    // Only keys aimed at this dialog or its controls.
    if (pMsg->hwnd != m_hWnd && !IsChild(CWnd::FromHandle(pMsg->hwnd))) return FALSE;
    AFX_WNDSTATE* focus = AfxGetWndState(pMsg->hwnd);
    if (pMsg->wParam == VK_RETURN) {
        // A multi-line edit needs Return for its line breaks.
        if (focus && focus->kind == AfxCtl::Edit && (focus->style & ES_MULTILINE)) return FALSE;
        UINT id = m_nDefID;
        // A focused push button takes Return in place of the default button.
        if (focus && focus->kind == AfxCtl::Button && focus->hwnd != m_hWnd) id = focus->id;
        CWnd* b = GetDlgItem(static_cast<int>(id));
        // A disabled or hidden button swallows the key. If no control has the id at all, the
        // command is still sent, so OnOK works in a dialog without an OK button.
        if (b && (!b->IsWindowEnabled() || !b->IsWindowVisible())) return TRUE;
        SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), b ? reinterpret_cast<LPARAM>(b->m_hWnd) : 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_ESCAPE) {
        CWnd* b = GetDlgItem(IDCANCEL);
        // Unlike Return, a hidden Cancel button does not stop Escape; a disabled one does.
        if (b && !b->IsWindowEnabled()) return TRUE;
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), b ? reinterpret_cast<LPARAM>(b->m_hWnd) : 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_TAB) {
        // GetKeyState is negative while the key is held down.
        if (GetKeyState(VK_SHIFT) < 0) PrevDlgCtrl();
        else NextDlgCtrl();
        return TRUE;
    }
    return FALSE;
}
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------------------
// Property sheets.

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate) {
    // A caption id given by the caller wins over the caption of the page's template.
    if (nIDCaption) AfxLoadString(nIDCaption, m_strCaption);
    else if (const AFX_DLGTEMPLATE* t = AfxGetResources().GetDialog(nIDTemplate)) m_strCaption = t->caption;
}
void CPropertyPage::SetModified(BOOL bChanged) {
    m_bChanged = bChanged;
    if (m_pSheet && m_pSheet->m_hWnd) {
        CWnd* apply = m_pSheet->GetDlgItem(ID_APPLY_NOW);
        // Asks the whole sheet, so clearing one page leaves Apply enabled while another created
        // page still has changes.
        if (apply) apply->EnableWindow(m_pSheet->IsApplyEnabled());
    }
}
BOOL CPropertyPage::OnApply() {
    OnOK();
    m_bChanged = FALSE;
    return TRUE;
}
// The first activation follows directly on the creation, where OnInitDialog has already loaded the
// controls. Later ones load them again, as another page may have changed the variables.
BOOL CPropertyPage::OnSetActive() {
    if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
    else UpdateData(FALSE);
    return TRUE;
}
// FALSE, from a failed check, keeps the page in front and stops a page change or an Apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// 0x3020 is the id under which Create makes the tab control.
BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
    ON_NOTIFY(TCN_SELCHANGE, 0x3020, &CPropertySheet::OnTabSelChange)
    ON_COMMAND(IDOK, &CPropertySheet::OnOKButton)
    ON_COMMAND(IDCANCEL, &CPropertySheet::OnCancelButton)
    ON_COMMAND(ID_APPLY_NOW, &CPropertySheet::OnApplyButton)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : m_pParentWnd(pParentWnd) {
    AfxLoadString(nIDCaption, m_strCaption);
    // Kept as given here; Create limits it to the pages present by then.
    m_psh.nStartPage = iSelectPage;
}
CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(caption ? caption : ""), m_pParentWnd(pParentWnd) {
    m_psh.nStartPage = iSelectPage;
}
CPropertySheet::~CPropertySheet() {
    if (m_hWnd) CWnd::DestroyWindow();
}
// The sheet keeps the bare pointer and does not delete the page, so the page must live as long as
// it is in the list. Works before and after the creation of the sheet.
void CPropertySheet::AddPage(CPropertyPage* p) {
    if (!p) return;
    p->m_pSheet = this;
    m_pages.push_back(p);
    if (m_tab.m_hWnd) m_tab.InsertItem(GetPageCount() - 1, p->GetCaption());
    if (m_nav.m_hWnd) m_nav.RebuildButtons();
}
void CPropertySheet::RemovePage(CPropertyPage* p) { RemovePage(GetPageIndex(p)); }
void CPropertySheet::RemovePage(int n) {
    // Also catches the -1 that GetPageIndex gives for a page not in this sheet.
    if (n < 0 || n >= GetPageCount()) return;
    CPropertyPage* p = m_pages[static_cast<size_t>(n)];
    if (p->m_hWnd) p->DestroyWindow();
    m_pages.erase(m_pages.begin() + n);
    if (m_tab.m_hWnd) m_tab.DeleteItem(n);
    // Keeps the index inside the list: with three pages and index 2 active, removing the last page
    // makes it 1. An empty list gives 0.
    if (m_nActive >= GetPageCount()) m_nActive = std::max(0, GetPageCount() - 1);
    if (m_nav.m_hWnd) m_nav.RebuildButtons();
}
CPropertyPage* CPropertySheet::GetPage(int n) const {
    return n >= 0 && n < GetPageCount() ? m_pages[static_cast<size_t>(n)] : nullptr;
}
int CPropertySheet::GetPageIndex(CPropertyPage* p) const {
    auto it = std::find(m_pages.begin(), m_pages.end(), p);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Makes the page's window on first use; a second call finds it and does nothing. The page keeps
// the size from its template and is moved to the corner of m_rcPage, which Create must have set.
BOOL CPropertySheet::CreatePage(int n) {
    CPropertyPage* p = GetPage(n);
    if (!p) return FALSE;
    if (p->m_hWnd) return TRUE;
    const AFX_DLGTEMPLATE* tpl = AfxGetResources().GetDialog(p->m_nIDTemplate);
    if (!tpl) return FALSE;
    // Changed in a copy, since the resource template is shared with other users.
    AFX_DLGTEMPLATE child = *tpl;
    // As a child, the page is neither centred nor shown by CreateFromTemplate, and it leaves the
    // dialog keys to the sheet. SetActivePage shows it.
    child.style = (child.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD | WS_TABSTOP;
    p->m_template = child;
    p->m_bModeless = TRUE;
    if (!p->CreateIndirect(p->m_template, this)) return FALSE;
    CRect pr;
    p->GetClientRect(&pr);
    p->MoveWindow(m_rcPage.left, m_rcPage.top, pr.Width(), pr.Height());
    return TRUE;
}

// The old page is asked first and may refuse, in which case nothing has changed yet. Before the
// sheet has a window, only the index is recorded and Create does the rest.
BOOL CPropertySheet::SetActivePage(int n) {
    CPropertyPage* next = GetPage(n);
    if (!next) return FALSE;
    CPropertyPage* cur = GetActivePage();
    if (m_hWnd && cur && cur != next && cur->m_hWnd) {
        if (!cur->OnKillActive()) return FALSE;
        cur->ShowWindow(SW_HIDE);
    }
    m_nActive = n;
    if (!m_hWnd) return TRUE;
    if (!CreatePage(n)) return FALSE;
    next->OnSetActive();
    next->ShowWindow(SW_SHOW);
    // After a click on a tab the selection is already right; for other callers the tab row follows
    // here.
    if (m_tab.GetCurSel() != n) m_tab.SetCurSel(n);
    return TRUE;
}

// Read by Create, so it must be called before it. A width of 0 or less means tabs; a positive one
// is a minimum, since Create widens the pane to fit the titles.
void CPropertySheet::SetNavigationPane(int nWidth, CImageList* pImages) {
    m_nNavWidth = std::max(0, nWidth);
    m_pNavImages = pImages;
}

// Gives null for a number beyond the last button.
CButton* CPropertySheetNavPane::GetButton(int n) const {
    return n >= 0 ? dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(kFirstButtonId) + n)) : nullptr;
}
void CPropertySheetNavPane::RebuildButtons() {
    if (!m_hWnd || !m_pSheet) return;
    // The ids run without gaps, so the first missing one marks the end. The old buttons must go
    // first because the new ones use the same ids.
    for (int i = 0; CWnd* b = GetDlgItem(static_cast<int>(kFirstButtonId) + i); ++i) b->DestroyWindow();
    CRect r;
    GetClientRect(&r);
    for (int i = 0; i < m_pSheet->GetPageCount(); ++i) {
        auto* btn = new CButton;
        const int top = i * kButtonHeight;
        btn->Create(m_pSheet->GetPage(i)->GetCaption(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    CRect(0, top, r.Width(), top + kButtonHeight), this, kFirstButtonId + static_cast<UINT>(i));
        if (AFX_WNDSTATE* st = btn->State()) st->wrapperOwned = true;
    }
}
// Button ids are kFirstButtonId plus the page index, and the subtraction gives the page back. A
// click on the button of the current page is consumed without activating it again, so its check
// does not run.
BOOL CPropertySheetNavPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && m_pSheet && id >= kFirstButtonId &&
        id < kFirstButtonId + static_cast<UINT>(m_pSheet->GetPageCount())) {
        const int n = static_cast<int>(id - kFirstButtonId);
        if (n != m_pSheet->GetActiveIndex()) m_pSheet->SetActivePage(n);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

// Works out the layout, then makes the frame, the tabs or navigation pane, the buttons and the
// first page, in that order. The pages have no windows yet, so their sizes come from their
// templates.
BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD, DWORD) {
    if (m_hWnd) return FALSE;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    // The sheet is as large as its largest page plus the tab row and buttons.
    CSize page(200, 120);
    for (auto* p : m_pages)
        if (const AFX_DLGTEMPLATE* t = AfxGetResources().GetDialog(p->m_nIDTemplate)) {
            CRect r = AfxDialogUnitsToPixels(CRect(0, 0, t->size.cx, t->size.cy));
            page.cx = std::max(page.cx, static_cast<LONG>(r.Width()));
            page.cy = std::max(page.cy, static_cast<LONG>(r.Height()));
        }
    const int margin = 7, buttonH = 23, buttonW = 75;
    const bool nav = m_nNavWidth > 0;
    // The page titles in the display's font: the navigation pane is as wide as
    // its widest button needs, the tab row as wide as its tabs.
    int navWidth = m_nNavWidth, tabsWidth = 0;
    for (auto* p : m_pages) {
        navWidth = std::max(navWidth, AfxTextNeed(AfxTextPart::PushButton, p->GetCaption()));
        tabsWidth += AfxTextNeed(AfxTextPart::Tab, p->GetCaption()) + 2;
    }
    // The tab control is made 8 wider than the page, so the tabs need that much less here: tabs of
    // 308 ask for a page of 300.
    if (!nav) page.cx = std::max(page.cx, static_cast<LONG>(tabsWidth - 8));
    // Tabs: the tab row above the pages. Navigation pane: the pane at the
    // left, as tall as the pages (and its buttons), the pages at its right;
    // the tab control stays, hidden, holding the page titles.
    CRect tabRect(margin, margin, margin + page.cx + 8, margin + page.cy + 28);
    CRect navRect;
    if (nav) {
        // Many pages can make the column of buttons taller than the largest page; the sheet then
        // grows with it.
        const int navH = std::max(static_cast<int>(page.cy), GetPageCount() * CPropertySheetNavPane::kButtonHeight);
        navRect = CRect(margin, margin, margin + navWidth, margin + navH);
        tabRect = CRect(navRect.right + margin, margin, navRect.right + margin + page.cx, navRect.bottom);
    }
    // Without a pane and with the smallest page of 200 by 120, tabRect is (7, 7, 215, 155) and the
    // sheet measures 222 by 192.
    CRect all(0, 0, tabRect.right + margin, tabRect.bottom + margin + buttonH + margin);
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    if (!CWnd::CreateEx(0, "#32770", m_strCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU, all, parent, 0)) return FALSE;
    // Created in both layouts, because SetActivePage reads and sets its selection.
    m_tab.Create(WS_CHILD | (nav ? 0 : WS_VISIBLE) | WS_TABSTOP, tabRect, this, 0x3020);
    for (int i = 0; i < GetPageCount(); ++i) m_tab.InsertItem(i, m_pages[static_cast<size_t>(i)]->GetCaption());
    m_rcPage = tabRect;
    if (nav) {
        m_nav.m_pSheet = this;
        m_nav.m_pImages = m_pNavImages;
        m_nav.CreateEx(0, "PropSheetNavPane", "", WS_CHILD | WS_VISIBLE, navRect, this, CPropertySheetNavPane::kPaneId);
        m_nav.RebuildButtons();
    } else {
        // Takes the tab row and borders off, leaving the area for the pages. With a pane the tabs
        // are hidden and the whole rectangle serves.
        m_tab.AdjustRect(FALSE, &m_rcPage);
    }
    int y = tabRect.bottom + margin;
    // The buttons are laid from the right edge to the left, so the list is in reverse order. If
    // Apply is left out, Cancel moves into the corner.
    int x = all.right - margin - buttonW;
    struct Btn {
        UINT id;
        LPCTSTR text;
    } buttons[] = {{ID_APPLY_NOW, "&Apply"}, {IDCANCEL, "Cancel"}, {IDOK, "OK"}};
    for (auto& b : buttons) {
        if (b.id == ID_APPLY_NOW && (m_psh.dwFlags & PSH_NOAPPLYNOW)) continue;
        auto* btn = new CButton;
        btn->Create(b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : 0),
                    CRect(x, y, x + buttonW, y + buttonH), this, b.id);
        if (AFX_WNDSTATE* st = btn->State()) st->wrapperOwned = true;
        // Disabled until a page reports a change through SetModified.
        if (b.id == ID_APPLY_NOW) btn->EnableWindow(FALSE);
        x -= buttonW + 6;
    }
    CenterWindow(parent);
    // A start page beyond the end becomes the last one: 5 with three pages gives 2. It is set
    // before SetActivePage, which then sees no different old page to ask.
    m_nActive = std::min(static_cast<int>(m_psh.nStartPage), std::max(0, GetPageCount() - 1));
    if (GetPageCount() > 0 && !SetActivePage(m_nActive)) {
        DestroyWindow();
        return FALSE;
    }
    OnInitDialog();
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Returns the value given to EndDialog, or -1 if the sheet could not be created. As in
// CDialog::DoModal, the focus is noted before the creation, and the owner is enabled before the
// sheet is destroyed.
INT_PTR CPropertySheet::DoModal() {
    m_bModeless = FALSE;
    const HWND focusBefore = ::GetFocus();
    if (!Create(m_pParentWnd)) return -1;
    CWnd* owner = GetOwner() ? GetOwner()->GetTopLevelParent() : nullptr;
    BOOL ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (owner && ownerWasEnabled) owner->EnableWindow(FALSE);
    int r = RunModalLoop();
    if (owner && ownerWasEnabled && owner->m_hWnd) owner->EnableWindow(TRUE);
    if (m_hWnd) DestroyWindow();
    AfxReturnFocusAfterModal(owner, focusBefore);
    return r;
}

// A page never opened has no window and cannot have changes to apply.
BOOL CPropertySheet::IsApplyEnabled() const {
    for (auto* p : m_pages)
        if (p->m_hWnd && p->IsModified()) return TRUE;
    return FALSE;
}

// The current page is checked first, then the created pages apply. A page that refuses is brought
// to the front and stops the run; the pages before it stay applied.
BOOL CPropertySheet::PressApply() {
    CPropertyPage* cur = GetActivePage();
    if (cur && cur->m_hWnd && !cur->OnKillActive()) return FALSE;
    // Every page that was created hears the Apply, in page order.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPropertyPage* p = m_pages[i];
        if (!p->m_hWnd) continue;
        if (!p->OnApply()) {
            SetActivePage(static_cast<int>(i));
            return FALSE;
        }
        // A page's handler may have closed the sheet, and then there is no Apply button left to
        // update.
        if (!m_hWnd) return TRUE;
    }
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(IsApplyEnabled());
    return TRUE;
}
void CPropertySheet::PressOK() {
    if (PressApply()) EndDialog(IDOK);
}
void CPropertySheet::PressCancel() {
    // All pages are asked before any is reset, so that one refusal leaves the others untouched.
    for (auto* p : m_pages)
        if (p->m_hWnd && !p->OnQueryCancel()) return;
    for (auto* p : m_pages)
        if (p->m_hWnd) p->OnReset();
    EndDialog(IDCANCEL);
}
// A modal sheet is destroyed by DoModal after its loop; a modeless one is destroyed here at once,
// and n has no use then.
void CPropertySheet::EndDialog(int n) {
    if (m_bInModal) EndModalLoop(n);
    else if (m_hWnd) DestroyWindow();
}
BOOL CPropertySheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CPropertySheet::OnTabSelChange(NMHDR*, LRESULT*) {
    int n = m_tab.GetCurSel();
    // The tab control has already moved its selection when this arrives, so it is put back if the
    // old page refuses to go.
    if (n != m_nActive && !SetActivePage(n)) m_tab.SetCurSel(m_nActive);
}
LRESULT CPropertySheet::OnTabChanged() { return 0; }
void CPropertySheet::OnOKButton() { PressOK(); }
void CPropertySheet::OnCancelButton() { PressCancel(); }
void CPropertySheet::OnApplyButton() { PressApply(); }
void CPropertySheet::OnClose() { PressCancel(); }

// ---------------------------------------------------------------------------
// Common dialogs.

namespace {
// Built on first use, so a hook can be installed from the constructor of a global object.
AFX_COMMONDLG_HOOK& CommonHook() {
    static AFX_COMMONDLG_HOOK h;
    return h;
}
INT_PTR RunCommon(CCommonDialog* d) {
    CAfxNoEventModifiers noEvent;
    // The owner is the window that gets the focus afterwards: the parent's top-level window, else
    // the active window, else the main window.
    CWnd* owner = d->m_pParentWnd ? d->m_pParentWnd->GetTopLevelParent() : nullptr;
    if (!owner) owner = CWnd::GetActiveWindow();
    if (!owner) owner = AfxGetMainWnd();
    const HWND focusBefore = ::GetFocus();
    INT_PTR result;
    {
        // The inner block ends this scope as soon as the dialog has closed, before the focus is
        // returned.
        CAfxDdeModalScope modal;
        // Without a hook the dialog counts as cancelled.
        result = CommonHook() ? CommonHook()(d) : IDCANCEL;
    }
    AfxReturnFocusAfterModal(owner, focusBefore);
    return result;
}
}  // namespace

// Returns the previous hook, so that the caller can put it back.
AFX_COMMONDLG_HOOK AfxSetCommonDialogHook(AFX_COMMONDLG_HOOK hook) {
    auto old = std::move(CommonHook());
    CommonHook() = std::move(hook);
    return old;
}

// Splits "Text|*.txt|All|*.*||" into the pairs Text with *.txt and All with *.*. After the second
// pair the position is on the last bar, where an empty name ends the list. A missing bar at the
// end is accepted; a name without patterns is dropped.
std::vector<AFX_FILTER> AfxParseFileFilter(LPCTSTR lpszFilter) {
    std::vector<AFX_FILTER> out;
    if (!lpszFilter) return out;
    CString f(lpszFilter);
    int pos = 0;
    while (pos < f.GetLength()) {
        int bar = f.Find('|', pos);
        if (bar < 0 || bar == pos) break;
        int bar2 = f.Find('|', bar + 1);
        if (bar2 < 0) bar2 = f.GetLength();
        AFX_FILTER one{f.Mid(pos, bar - pos), f.Mid(bar + 1, bar2 - bar - 1)};
        if (one.patterns.IsEmpty()) break;
        out.push_back(one);
        pos = bar2 + 1;
    }
    return out;
}

CFileDialog::CFileDialog(BOOL bOpen, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent, DWORD, BOOL)
    : CCommonDialog(parent), m_bOpenFileDialog(bOpen) {
    m_ofn.Flags = flags;
    if (defExt) m_ofn.strDefExt = defExt;
    if (fileName) m_strFileName = fileName;
    m_filters = AfxParseFileFilter(filter);
}
// A result of IDOK guarantees at least one path; without any name it becomes IDCANCEL. Selections
// of an earlier run are cleared first.
INT_PTR CFileDialog::DoModal() {
    m_selected.clear();
    INT_PTR r = RunCommon(this);
    if (r == IDOK) {
        if (m_selected.empty() && !m_strFileName.IsEmpty()) m_selected.push_back(m_strFileName);
        if (m_selected.empty()) return IDCANCEL;
        // The default extension is added to a name without one.
        for (auto& p : m_selected) {
            int slash = p.ReverseFind('/');
            // Only the part behind the last slash is searched for a dot: with the extension "txt",
            // "v1.2/report" becomes "v1.2/report.txt". The high flag bit, set by
            // CFolderPickerDialog, keeps folder names as they are.
            if (!m_ofn.strDefExt.IsEmpty() && p.Mid(slash + 1).Find('.') < 0 && !(m_ofn.Flags & 0x80000000u))
                p += "." + m_ofn.strDefExt;
        }
        m_strFileName = m_selected.front();
    }
    return r;
}
// Before a selection is made, this is the initial name from the constructor.
CString CFileDialog::GetPathName() const { return m_selected.empty() ? m_strFileName : m_selected.front(); }
CString CFileDialog::GetFileName() const {
    CString p = GetPathName();
    return p.Mid(p.ReverseFind('/') + 1);
}
CString CFileDialog::GetFileExt() const {
    CString n = GetFileName();
    int dot = n.ReverseFind('.');
    return dot < 0 ? CString() : n.Mid(dot + 1);
}
// Cuts at the last dot: "a.tar.gz" has the title "a.tar" and the extension "gz".
CString CFileDialog::GetFileTitle() const {
    CString n = GetFileName();
    int dot = n.ReverseFind('.');
    return dot < 0 ? n : n.Left(dot);
}
CString CFileDialog::GetFolderPath() const {
    CString p = GetPathName();
    int slash = p.ReverseFind('/');
    return slash < 0 ? CString() : p.Left(slash);
}
// The position is the index plus one, so that null can stand for the end.
POSITION CFileDialog::GetStartPosition() const {
    return m_selected.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(1));
}
CString CFileDialog::GetNextPathName(POSITION& pos) const {
    // A null position wraps round to a huge index and falls into the range test, which returns an
    // empty path.
    size_t i = static_cast<size_t>(reinterpret_cast<intptr_t>(pos)) - 1;
    if (i >= m_selected.size()) {
        pos = nullptr;
        return CString();
    }
    // With two files, position 1 returns the first and becomes 2; position 2 returns the second
    // and becomes null.
    pos = i + 1 < m_selected.size() ? reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 2)) : nullptr;
    return m_selected[i];
}
void CFileDialog::AddCheckButton(DWORD id, LPCTSTR label, BOOL checked) { m_checks.push_back({id, CString(label ? label : ""), checked}); }
// The argument checked is left unchanged when no button has this id.
BOOL CFileDialog::GetCheckButtonState(DWORD id, BOOL& checked) const {
    for (auto& c : m_checks)
        if (c.id == id) {
            checked = c.checked;
            return TRUE;
        }
    return FALSE;
}
void CFileDialog::SetCurrentFile(LPCTSTR path) {
    CString p(path ? path : "");
    // The same path again gives no notification.
    if (p == m_strCurrent) return;
    m_strCurrent = p;
    OnFileNameChange();
}

void CFileDialog::InvalidatePane() {
    ++m_nPaneInvalidations;
    if (m_fnPaneRepaint) m_fnPaneRepaint();
}

CFolderPickerDialog::CFolderPickerDialog(LPCTSTR folder, DWORD flags, CWnd* parent, DWORD)
    : CFileDialog(TRUE, nullptr, folder, flags | 0x80000000u, nullptr, parent) {}

// Shared by all colour dialogs, so custom colours last from one dialog to the next while the
// program runs.
COLORREF CColorDialog::c_CustColors[16] = {};
CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* parent) : CCommonDialog(parent) {
    // A starting colour of 0, which is black, does not set the flag.
    m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = c_CustColors;
}
INT_PTR CColorDialog::DoModal() {
    // The hook may write to the result while the dialog is up; a cancel restores the colour from
    // before.
    COLORREF before = m_cc.rgbResult;
    INT_PTR r = RunCommon(this);
    if (r != IDOK) m_cc.rgbResult = before;
    return r;
}

CFontDialog::CFontDialog(LPLOGFONT lf, DWORD dwFlags, CDC*, CWnd* parent) : CCommonDialog(parent) {
    m_cf.Flags = dwFlags;
    if (lf) {
        // The dialog works on its own copy, so the caller's structure does not change; the choice
        // is read from the dialog.
        m_lf = *lf;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
    m_cf.lpLogFont = &m_lf;
}
INT_PTR CFontDialog::DoModal() {
    LOGFONT before = m_lf;
    INT_PTR r = RunCommon(this);
    // A cancel restores the font. After OK, a size not yet set is worked out from the height in
    // tenths of a point at 96 pixels per inch: a height of -16 gives 16 * 72 * 10 / 96 = 120,
    // which is 12 points.
    if (r != IDOK) m_lf = before;
    else if (m_cf.iPointSize == 0) m_cf.iPointSize = std::abs(m_lf.lfHeight) * 72 * 10 / 96;
    return r;
}
