/*
 * Runs the page of six tolerance sliders, driven by the table kRows. A row ties a slider's control
 * id to a member of CVSettings through a pointer to member, so that layout, setup, loading and
 * storing are plain loops over the same index. Values pass from the set through m_nPos to the
 * sliders, and back the same way when the page is left.
 */
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using P = CVSettingsDlg2;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// One slider of the page: the parameter, its label, range and how it reads.
struct SliderRow {
    int id;
    int CVSettings::* param;
    LPCTSTR label;
    int maximum;
    double realMax;
    int decimals;
    BOOL length;
    LPCTSTR unit;
};

// The row order fixes the indices of m_nPos and m_sliders, and MarkTopRadius relies on the arc
// radius being row 2. Positions run from 0 to maximum and read as 0 to realMax: position 25 of the
// precision slider reads 0.50. The last unit is the degree sign in UTF-8.
const SliderRow kRows[P::kSliders] = {
    {P::IDC_DETAILS, &CVSettings::details, "Precision:", 50, 1.0, 2, TRUE, ""},
    {P::IDC_NOIS, &CVSettings::nois, "Noise:", 50, 5.0, 1, TRUE, ""},
    {P::IDC_MAXRADIE, &CVSettings::maxradie, "Max Arc-radius:", 100, 100.0, 0, TRUE, ""},
    {P::IDC_COMPDIST, &CVSettings::compdist, "Angle measurement:", 50, 5.0, 1, TRUE, ""},
    {P::IDC_ANGDIFF, &CVSettings::angdiff, "Angle divergence:", 90, 90.0, 0, FALSE, "\xC2\xB0"},
    {P::IDC_MINLINK, &CVSettings::minlink, "Intersection distance:", 100, 2.0, 2, TRUE, ""},
};

}  // namespace

AFX_DLGTEMPLATE VSettingsPage2Template() {
    AFX_DLGTEMPLATE t;
    t.id = P::IDD;
    t.caption = "Adjustments";
    t.size = CSize(250, 200);
    int y = 7;
    for (const SliderRow& row : kRows) {
        t.items.push_back(Ctl(IDC_STATIC, AfxCtl::Static, row.label, 7, y, 90, 8));
        t.items.push_back(Ctl(IDC_STATIC, AfxCtl::Static, "", 100, y, 70, 8));
        t.items.push_back(Ctl(row.id, AfxCtl::Slider, "", 7, y + 9, 236, 14, WS_TABSTOP));
        // The rows start at 7, 38 and so on to 162, so the last slider ends at 185 of the 200
        // units.
        y += 31;
    }
    return t;
}

IMPLEMENT_DYNAMIC(CVSettingsDlg2, CVSettingsPage)

CVSettingsDlg2::CVSettingsDlg2(CVSettings** ppSettings) : CVSettingsPage(IDD, ppSettings) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(VSettingsPage2Template());
    m_strCaption = "Adjustments";
}

void CVSettingsDlg2::DoDataExchange(CDataExchange* pDX) {
    CVSettingsPage::DoDataExchange(pDX);
    for (int i = 0; i < kSliders; ++i) DDX_Slider(pDX, kRows[i].id, m_nPos[i]);
}

BOOL CVSettingsDlg2::OnInitDialog() {
    CVSettingsPage::OnInitDialog();
    for (int i = 0; i < kSliders; ++i) {
        const SliderRow& row = kRows[i];
        m_sliders[i].SubclassDlgItem(row.id, this);
        m_sliders[i].Init(0.0, row.realMax, row.decimals, row.length, row.unit);
        // The range must be set before LoadFromSet places the positions, because a slider clamps a
        // position to its range.
        m_sliders[i].SetSliderRange(0, row.maximum, 1);
        if (row.id == IDC_MAXRADIE) m_sliders[i].SetOwner(&CVSettingsDlg2::MarkTopRadius, this);
    }
    LoadFromSet();
    return TRUE;
}

void CVSettingsDlg2::LoadFromSet() {
    for (int i = 0; i < kSliders; ++i) m_nPos[i] = Set().*kRows[i].param;
    UpdateData(FALSE);
}

void CVSettingsDlg2::MarkTopRadius(void* pPage) {
    auto* page = static_cast<CVSettingsDlg2*>(pPage);
    CBuddySlider& slider = page->m_sliders[2];
    // The mark belongs to position 100 alone.
    if (slider.GetPos() != kRows[2].maximum) return;
    const CString text = slider.GetText();
    // This runs after each paint, so without the test for ">" the text would gain another one
    // every time.
    if (!text.IsEmpty() && text[0] != '>') slider.SetText(">" + text, FALSE);
}

BOOL CVSettingsDlg2::OnSetActive() {
    if (!CVSettingsPage::OnSetActive()) return FALSE;
    LoadFromSet();
    return TRUE;
}

BOOL CVSettingsDlg2::OnKillActive() {
    // The base class brings the slider positions into m_nPos first.
    if (!CVSettingsPage::OnKillActive()) return FALSE;
    for (int i = 0; i < kSliders; ++i) Set().*kRows[i].param = m_nPos[i];
    return TRUE;
}
