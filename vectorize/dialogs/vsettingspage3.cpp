/*
 * Runs the page that edits the rules putting lines on layers by their width. The working set's
 * layers map holds the rules, and the list is a view of it that FillList rebuilds from scratch.
 * New, Edit and Delete change the map, rebuild the list and mark the sheet modified; a label edit
 * updates its row in place instead. Rules are looked up by the name in column 0, so a row's text
 * must match its key in the map.
 */
#include <vector>

#include "common/dialogs/dialogshost.h"
#include "vectorize/dialogs/vdialogshost.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using P = CVSettingsDlg3;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr UINT IDS_LAYER_NAME = 17849;  // "Layer name"
constexpr UINT IDS_UP_TO = 17877;       // "Up to"
constexpr UINT IDS_LINE_WIDTH = 17853;  // "Line width"
// A COLORREF keeps red in its lowest byte and blue in its third.
constexpr COLORREF kNewRuleColor = 0xFF0000;  // blue
constexpr WPARAM kKeyF2 = VK_F1 + 1;

}  // namespace

AFX_DLGTEMPLATE VSettingsPage3Template() {
    AFX_DLGTEMPLATE t;
    t.id = P::IDD;
    t.caption = "Layer separation";
    t.size = CSize(250, 200);
    t.items = {
        Ctl(P::IDC_LAYSEP, AfxCtl::CheckBox, "Separate lines according to line width", 7, 7, 236, 10, WS_TABSTOP),
        Ctl(P::IDC_LIST, AfxCtl::ListCtrl, "", 7, 22, 236, 150,
            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS),
        Ctl(P::IDC_NEW, AfxCtl::Button, "&New", 85, 179, 50, 14, WS_TABSTOP),
        Ctl(P::IDC_EDIT, AfxCtl::Button, "&Edit...", 139, 179, 50, 14, WS_TABSTOP),
        Ctl(P::IDC_DELETE, AfxCtl::Button, "&Delete", 193, 179, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CVSettingsDlg3, CVSettingsPage)

BEGIN_MESSAGE_MAP(CVSettingsDlg3, CVSettingsPage)
    ON_BN_CLICKED(IDC_LAYSEP, &CVSettingsDlg3::OnLaysep)
    ON_BN_CLICKED(IDC_NEW, &CVSettingsDlg3::OnNew)
    ON_BN_CLICKED(IDC_EDIT, &CVSettingsDlg3::OnEdit)
    ON_BN_CLICKED(IDC_DELETE, &CVSettingsDlg3::OnDeleteRule)
    ON_NOTIFY(LVN_ENDLABELEDIT, IDC_LIST, &CVSettingsDlg3::OnEndLabelEdit)
END_MESSAGE_MAP()

CVSettingsDlg3::CVSettingsDlg3(CVSettings** ppSettings) : CVSettingsPage(IDD, ppSettings) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(VSettingsPage3Template());
    m_strCaption = "Layer separation";
}

void CVSettingsDlg3::DoDataExchange(CDataExchange* pDX) {
    CVSettingsPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_LAYSEP, m_bLaysep);
}

BOOL CVSettingsDlg3::OnInitDialog() {
    CVSettingsPage::OnInitDialog();
    m_list.SubclassDlgItem(IDC_LIST, this);
    CRect r;
    m_list.GetClientRect(&r);
    const int w = r.Width();
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LAYER_NAME, "Layer name"), LVCFMT_LEFT, w / 2);
    m_list.InsertColumn(1, AfxLoadStringOr(IDS_UP_TO, "Up to"), LVCFMT_LEFT, w / 4);
    // A client width of 400 gives columns of 200, 100 and 98 pixels.
    m_list.InsertColumn(2, AfxLoadStringOr(IDS_LINE_WIDTH, "Line width"), LVCFMT_LEFT, w / 4 - 2);
    FillList();
    return TRUE;
}

void CVSettingsDlg3::FillList() {
    // The list has no window until OnInitDialog has subclassed it.
    if (!m_list.m_hWnd) return;
    // The control lets go of the image list before it is destroyed, and gets the new one once the
    // swatches are in.
    m_list.SetImageList(nullptr, LVSIL_SMALL);
    m_images.DeleteImageList();
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 128);
    m_list.DeleteAllItems();
    IDialogsHost& host = GetDialogsHost();
    // These pointers are borrowed; the set keeps owning the rules.
    std::vector<std::pair<CString, CVLayer*>> rules;
    for (const auto& [name, rule] : Set().layers) rules.emplace_back(name, rule.get());
    // The sort is stable, so rules with equal limits stay in the map's order.
    std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a.second->upto < b.second->upto; });
    for (const auto& [name, rule] : rules) {
        const int image = AddColorSwatch(m_images, static_cast<COLORREF>(rule->color));
        const int row = m_list.InsertItem(m_list.GetItemCount(), name, image);
        // Limits and widths are kept in hundredths: 35 is formatted as 0.35.
        m_list.SetItemText(row, 1, host.FormatLength(rule->upto / 100.0, 2));
        m_list.SetItemText(row, 2, host.FormatLength(rule->width / 100.0, 2));
        // The row keeps a bare pointer, which is valid until its rule is erased from the set.
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(rule));
    }
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    if (m_list.GetItemCount() > 0) m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_bLaysep = Set().laysep;
    UpdateData(FALSE);
    EnableRules();
}

void CVSettingsDlg3::EnableRules() {
    for (int id : {IDC_LIST, IDC_NEW, IDC_EDIT, IDC_DELETE})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bLaysep != 0);
}

BOOL CVSettingsDlg3::OnSetActive() {
    if (!CVSettingsPage::OnSetActive()) return FALSE;
    // Page 1 may have loaded another set in the meantime, so rows and their pointers are made
    // anew.
    FillList();
    return TRUE;
}

BOOL CVSettingsDlg3::OnKillActive() {
    if (!CVSettingsPage::OnKillActive()) return FALSE;
    Set().laysep = m_bLaysep;
    return TRUE;
}

void CVSettingsDlg3::OnLaysep() {
    UpdateData(TRUE);
    // The set takes the check mark at once, because FillList reads it from there and would
    // otherwise undo the click.
    Set().laysep = m_bLaysep;
    EnableRules();
}

int CVSettingsDlg3::Selected() const { return m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1; }

CString CVSettingsDlg3::RowName(int row) const { return m_list.GetItemText(row, 0); }

void CVSettingsDlg3::OnNew() {
    CString name = "No name";
    if (Set().FindLayer(name)) {
        // The stem is all seven characters of "No name"; further rules become "No name 1", "No
        // name 2" and so on, taking the first free number.
        const CString stem = name.Left(7);
        for (int k = 1;; ++k) {
            name.Format("%s %d", stem.GetString(), k);
            if (!Set().FindLayer(name)) break;
        }
    }
    // A limit of 0 sorts the new rule before those with larger limits.
    Set().SetLayer(name, 0, 0, static_cast<int>(kNewRuleColor));
    FillList();
    SetModified();
}

BOOL CVSettingsDlg3::RenameRule(const CString& oldName, const CString& newName, int upto, int width, int color) {
    if (newName != oldName && Set().FindLayer(newName)) {
        // The set keeps one rule per name: the other rule is not replaced.
        MessageBeep(MB_ICONEXCLAMATION);
        Set().SetLayer(oldName, upto, width, color);
        return FALSE;
    }
    // The erase ends the old rule, so the values come in as plain numbers and not as a reference
    // to it.
    if (newName != oldName) Set().layers.erase(oldName);
    Set().SetLayer(newName, upto, width, color);
    return TRUE;
}

void CVSettingsDlg3::OnEdit() {
    const int row = Selected();
    if (row < 0) return;
    const CString oldName = RowName(row);
    CVLayer* rule = Set().FindLayer(oldName);
    if (!rule) return;
    // The editor works on copies, so cancelling leaves the rule and its key as they were.
    CVLayer edited(*rule);
    CString name = oldName;
    if (!GetVectorizeDialogsHost().EditLayerRule(this, name, edited)) return;
    // The result isn't needed: a refused name still stores the values under the old one, and the
    // list is rebuilt either way.
    RenameRule(oldName, name, edited.upto, edited.width, edited.color);
    FillList();
    SetModified();
}

void CVSettingsDlg3::OnDeleteRule() {
    const int row = Selected();
    if (row < 0) return;
    Set().layers.erase(RowName(row));
    FillList();
    SetModified();
}

BOOL CVSettingsDlg3::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == kKeyF2 && m_list.m_hWnd && pMsg->hwnd == m_list.m_hWnd) {
        const int row = Selected();
        if (row >= 0) m_list.EditLabel(row);
        // F2 on the list counts as handled even when no row is selected.
        return TRUE;
    }
    return CVSettingsPage::PreTranslateMessage(pMsg);
}

void CVSettingsDlg3::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = FALSE;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
    // A null text means the edit was cancelled; an empty name is refused too. With the result
    // FALSE, the control keeps the old label.
    if (!info->item.pszText || !*info->item.pszText) return;
    // The row still carries the old name here, as the control changes its text after this handler
    // returns.
    const CString oldName = RowName(info->item.iItem);
    const CString newName = info->item.pszText;
    CVLayer* rule = Set().FindLayer(oldName);
    if (!rule || newName == oldName) return;
    // The values are copied because RenameRule erases the rule they come from.
    const CVLayer values(*rule);
    if (!RenameRule(oldName, newName, values.upto, values.width, values.color)) return;
    // The row takes the new name when the edit ends.
    *pResult = TRUE;
    // The rule is now stored under its new name, so the row's pointer is renewed. The order of
    // rows still holds, since the limit didn't change.
    m_list.SetItemData(info->item.iItem, reinterpret_cast<DWORD_PTR>(Set().FindLayer(newName)));
    SetModified();
}
