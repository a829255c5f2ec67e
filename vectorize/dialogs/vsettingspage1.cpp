/*
 * Runs the page where a parameter set is chosen by name, saved, deleted or reset, and where trace
 * method, line thickness and entity kind are set. Refresh carries values from the working set to
 * the controls, and OnKillActive carries them back. The combo text is held apart in m_strName,
 * because a name the user types belongs to the set only once it is saved. Handlers that read
 * m_strName after typing call UpdateData(TRUE) first.
 */
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using P = CVSettingsDlg1;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr UINT IDS_DEFAULT_LOCKED = 17858;  // "The <Morvalen> setting can't be erased or changed."
constexpr UINT IDS_DELETE_QUESTION = 17859;  // "Delete the '%s' setting ?"
constexpr UINT IDS_RESTORE = 17869;          // "The default settings will be restored"

}  // namespace

AFX_DLGTEMPLATE VSettingsPage1Template() {
    AFX_DLGTEMPLATE t;
    t.id = P::IDD;
    t.caption = "Settings";
    t.size = CSize(250, 200);
    // The order and the WS_GROUP styles matter: DDX_Radio counts buttons from the group's first
    // one up to the next WS_GROUP control. Outline and Centerline thus give 0 and 1, and the three
    // entity kinds give 0 to 2.
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Setting:", 7, 9, 40, 8),
        Ctl(P::IDC_NAME, AfxCtl::ComboBox, "", 50, 7, 193, 120, WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL),
        Ctl(P::IDC_SAVE, AfxCtl::Button, "&Save", 139, 25, 50, 14, WS_TABSTOP),
        Ctl(P::IDC_DELETE, AfxCtl::Button, "&Delete", 193, 25, 50, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Trace method", 7, 44, 236, 62),
        Ctl(P::IDC_OUTLINE, AfxCtl::RadioButton, "&Outline", 14, 56, 80, 10, WS_TABSTOP | WS_GROUP),
        Ctl(P::IDC_CENTERLINE, AfxCtl::RadioButton, "&Centerline", 14, 68, 80, 10),
        Ctl(P::IDC_WIDTH_LABEL, AfxCtl::Static, "Max. line thickness:", 24, 80, 80, 8, WS_GROUP),
        Ctl(P::IDC_WIDTH_VALUE, AfxCtl::Static, "", 106, 80, 60, 8),
        Ctl(P::IDC_WIDTH, AfxCtl::Slider, "", 24, 89, 212, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Drawing entities", 7, 110, 236, 52),
        Ctl(P::IDC_LINES, AfxCtl::RadioButton, "&Lines, arcs and circles", 14, 122, 120, 10, WS_TABSTOP | WS_GROUP),
        Ctl(P::IDC_POLYLINES, AfxCtl::RadioButton, "&Polylines", 14, 134, 120, 10),
        Ctl(P::IDC_BEZIERS, AfxCtl::RadioButton, "&Beziers and lines", 14, 146, 120, 10),
        Ctl(P::IDC_RESTORE, AfxCtl::Button, "Restore factory settings...", 123, 172, 120, 14, WS_TABSTOP | WS_GROUP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CVSettingsDlg1, CVSettingsPage)

BEGIN_MESSAGE_MAP(CVSettingsDlg1, CVSettingsPage)
    ON_CBN_SELCHANGE(IDC_NAME, &CVSettingsDlg1::OnSelchangeName)
    ON_BN_CLICKED(IDC_OUTLINE, &CVSettingsDlg1::OnOutline)
    ON_BN_CLICKED(IDC_CENTERLINE, &CVSettingsDlg1::OnCenterline)
    ON_BN_CLICKED(IDC_SAVE, &CVSettingsDlg1::OnSave)
    ON_BN_CLICKED(IDC_DELETE, &CVSettingsDlg1::OnDelete)
    ON_BN_CLICKED(IDC_RESTORE, &CVSettingsDlg1::OnRestore)
END_MESSAGE_MAP()

CVSettingsDlg1::CVSettingsDlg1(CVSettings** ppSettings) : CVSettingsPage(IDD, ppSettings) {
    // The template is registered once; a dialog already registered under this id is kept.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(VSettingsPage1Template());
    m_strCaption = "Settings";
}

void CVSettingsDlg1::DoDataExchange(CDataExchange* pDX) {
    CVSettingsPage::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_NAME, m_strName);
    DDX_Radio(pDX, IDC_OUTLINE, m_nMethod);
    DDX_Radio(pDX, IDC_LINES, m_nKind);
    DDX_Slider(pDX, IDC_WIDTH, m_nWidth);
}

BOOL CVSettingsDlg1::OnInitDialog() {
    CVSettingsPage::OnInitDialog();
    FillNames();
    m_strName = Set().name;
    m_width.SubclassDlgItem(IDC_WIDTH, this);
    m_width.Init(0.0, 3.0, 1, TRUE, "");
    // Positions 0 to 30 stand for 0.0 to 3.0, so lwidth 15 reads as 1.5.
    m_width.SetSliderRange(0, 30, 1);
    Refresh();
    return TRUE;
}

void CVSettingsDlg1::FillNames() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_NAME));
    if (!combo) return;
    combo->ResetContent();
    // Loading goes into a scratch set, so that listing the names leaves the working set alone.
    // List numbers start at 1, and the first failed load ends the loop.
    CVSettings scratch;
    for (int i = 1; scratch.LoadFromList(i); ++i)
        if (combo->FindStringExact(-1, scratch.name) == CB_ERR) combo->AddString(scratch.name);
}

void CVSettingsDlg1::EnableWidth(BOOL enable) {
    for (int id : {IDC_WIDTH_LABEL, IDC_WIDTH_VALUE, IDC_WIDTH})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

void CVSettingsDlg1::Refresh() {
    const CVSettings& s = Set();
    // The method has no field of its own: lwidth 0 means Outline, any other value Centerline with
    // that thickness. A set with lwidth 12 selects Centerline, puts the slider at 12 and enables
    // it.
    m_nMethod = s.lwidth != 0 ? 1 : 0;
    m_nWidth = s.lwidth;
    m_nKind = s.polarcbez;
    UpdateData(FALSE);
    EnableWidth(m_nMethod == 1);
}

BOOL CVSettingsDlg1::OnSetActive() {
    if (!CVSettingsPage::OnSetActive()) return FALSE;
    // Refresh ends in UpdateData(FALSE), which writes m_strName into the combo too, so an older
    // m_strName would replace the typed text. The other values read here are then overwritten from
    // the set.
    UpdateData(TRUE);  // keep the combo text the user typed
    Refresh();
    return TRUE;
}

BOOL CVSettingsDlg1::OnKillActive() {
    // The base class reads the controls into the members, so the values stored below are current.
    if (!CVSettingsPage::OnKillActive()) return FALSE;
    Set().polarcbez = m_nKind;
    Set().lwidth = m_nWidth;
    return TRUE;
}

void CVSettingsDlg1::OnSelchangeName() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_NAME));
    const int sel = combo ? combo->GetCurSel() : CB_ERR;
    if (sel == CB_ERR) return;
    CString name;
    // The name is taken from the list because the combo's edit field still holds the old text
    // during this notification.
    combo->GetLBText(sel, name);
    Set().Load(name);
    m_strName = name;
    Refresh();
}

void CVSettingsDlg1::OnOutline() {
    // Set, slider and member all go to 0 together, so that a later UpdateData in either direction
    // can't bring the old thickness back.
    Set().lwidth = 0;
    m_width.SetPos(0);
    m_nWidth = 0;
    EnableWidth(FALSE);
}

// The thickness reaches the set when the page is left or the set is saved.
void CVSettingsDlg1::OnCenterline() { EnableWidth(TRUE); }

BOOL CVSettingsDlg1::RefuseDefault() {
    // The test looks at m_strName, so callers must fetch the combo text first.
    if (m_strName != CVSettings::kDefaultName) return FALSE;
    AfxMessageBox(AfxLoadStringOr(IDS_DEFAULT_LOCKED, "The <Morvalen> setting can't be erased or changed."), MB_OK);
    return TRUE;
}

void CVSettingsDlg1::OnSave() {
    UpdateData(TRUE);
    if (RefuseDefault()) return;
    CVSettings& s = Set();
    // An empty name or one the set store refuses saves nothing.
    if (!CVSettings::IsValidName(m_strName)) {
        AfxMessageBox("This name can't be used for a setting.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Save works on the set itself, so the new name and values go in beforehand. If it fails, the
    // old name returns while the kind and thickness keep the values shown on the page.
    const CString oldName = s.name;
    s.name = m_strName;
    s.polarcbez = m_nKind;
    s.lwidth = m_nWidth;
    if (!s.Save()) {
        s.name = oldName;
        AfxMessageBox("The setting could not be saved.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_NAME));
    if (combo && combo->FindStringExact(-1, m_strName) == CB_ERR) combo->AddString(m_strName);
}

void CVSettingsDlg1::OnDelete() {
    UpdateData(TRUE);
    if (RefuseDefault()) return;
    CString question;
    question.Format(AfxLoadStringOr(IDS_DELETE_QUESTION, "Delete the '%s' setting ?").GetString(), m_strName.GetString());
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // Deletion goes by name through a temporary set. The working set is then loaded from the first
    // set in the list, and the combo shows that set's name.
    CVSettings doomed;
    doomed.name = m_strName;
    doomed.Delete();
    FillNames();
    Set().LoadFromList(1);
    m_strName = Set().name;
    if (CWnd* combo = GetDlgItem(IDC_NAME)) combo->SetWindowText(m_strName);
}

void CVSettingsDlg1::OnRestore() {
    if (AfxMessageBox(AfxLoadStringOr(IDS_RESTORE, "The default settings will be restored"),
                      MB_OKCANCEL | MB_ICONSTOP) != IDOK)
        return;
    Set().InitDefaults();
    Refresh();
    // Refresh has just written the previous name to the combo, so the new one is set afterwards.
    m_strName = Set().name;
    if (CWnd* combo = GetDlgItem(IDC_NAME)) combo->SetWindowText(m_strName);
}
