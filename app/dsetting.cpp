// The settings dialog.
#include "app/dsetting.h"

#include "afxdlgs.h"
#include "app/programdefault.h"

namespace {

constexpr int IDC_UNIT = 1153, IDC_SHOWLVQ = 1249, IDC_ASKXREF = 1241, IDC_ASKSHX = 1242, IDC_PLOTLAYERS = 1251,
              IDC_HPGLBW = 1250, IDC_DARK = 1243, IDC_BW = 1244, IDC_THICK = 1245, IDC_USESHX = 1246,
              IDC_SHXLIB = 1172, IDC_BROWSE = 1171, IDC_AUTOMARK = 1309, IDC_OBJECTINFO = 1160, IDC_FASTPRINT = 1289;

// The position in this list is the value stored as the default unit, and OnOK takes 0 to 3 as
// metric, so a new or moved entry needs the range checks there changed too.
const char* const kUnits[8] = {"millimeter", "centimeter", "meter", "kilometer", "inch", "feet", "yard", "mile"};

// A style passed in replaces the default instead of adding to it: labels and group boxes pass 0 to
// stay out of the tab order, and the combo box and OK button have to repeat WS_TABSTOP.
AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = WS_TABSTOP) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

}  // namespace

AFX_DLGTEMPLATE SettingsTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CDSetting::IDD;
    t.caption = "Settings";
    t.size = CSize(280, 246);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Default unit:", 7, 9, 60, 8, 0),
        Ctl(IDC_UNIT, AfxCtl::ComboBox, "", 70, 7, 100, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Open files", 7, 26, 266, 28, 0),
        Ctl(IDC_SHOWLVQ, AfxCtl::CheckBox, "Show markup", 14, 38, 120, 10),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "DWG/DXF/DWF", 7, 58, 266, 118, 0),
        Ctl(IDC_ASKXREF, AfxCtl::CheckBox, "Ask for missing X-ref in DWG/DXF", 14, 70, 250, 10),
        Ctl(IDC_ASKSHX, AfxCtl::CheckBox, "Ask for missing font- or SHX-files in DWG/DXF", 14, 82, 250, 10),
        Ctl(IDC_PLOTLAYERS, AfxCtl::CheckBox, "Only show plot layers in DWG/DXF", 14, 94, 250, 10),
        Ctl(IDC_HPGLBW, AfxCtl::CheckBox, "Show HP-GL files black/white", 14, 106, 250, 10),
        Ctl(IDC_DARK, AfxCtl::CheckBox, "Dark background", 14, 118, 120, 10),
        Ctl(IDC_BW, AfxCtl::CheckBox, "Black/White", 140, 118, 120, 10),
        Ctl(IDC_THICK, AfxCtl::CheckBox, "Pen Width set by Pen File", 14, 130, 250, 10),
        Ctl(IDC_USESHX, AfxCtl::CheckBox, "Font files directory", 14, 144, 250, 10),
        Ctl(IDC_SHXLIB, AfxCtl::Static, "", 24, 158, 214, 10, 0),
        Ctl(IDC_BROWSE, AfxCtl::Button, "...", 242, 156, 24, 14),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Objects", 7, 180, 266, 40, 0),
        Ctl(IDC_AUTOMARK, AfxCtl::CheckBox, "Mark objects automatically", 14, 192, 250, 10),
        Ctl(IDC_OBJECTINFO, AfxCtl::CheckBox, "Show object information", 14, 204, 250, 10),
        Ctl(IDC_FASTPRINT, AfxCtl::CheckBox, "Fast printing, (may not be supported by all printers)", 7, 226, 200, 10),
        Ctl(IDOK, AfxCtl::Button, "OK", 170, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 223, 7, 50, 14),
    };
    return t;
}

// strFolder is both the starting folder and the result; it keeps its old value when the dialog is
// cancelled or gives back an empty path.
BOOL CFolderBrowse(LPCTSTR pszTitle, CString& strFolder) {
    CFolderPickerDialog dlg(strFolder, 0, AfxGetMainWnd());
    dlg.m_ofn.strTitle = pszTitle;
    if (dlg.DoModal() != IDOK) return FALSE;
    CString picked = dlg.GetPathName();
    if (picked.IsEmpty()) return FALSE;
    // The result ends in a slash, added only when absent: "/data/fonts" becomes "/data/fonts/",
    // while "/" stays as it is.
    if (picked.Right(1) != "/") picked += "/";
    strFolder = picked;
    return TRUE;
}

IMPLEMENT_DYNAMIC(CDSetting, CProgramDialog)

BEGIN_MESSAGE_MAP(CDSetting, CProgramDialog)
    ON_BN_CLICKED(IDC_USESHX, &CDSetting::OnFontFolderSwitch)
    ON_BN_CLICKED(IDC_BROWSE, &CDSetting::OnBrowseFont)
END_MESSAGE_MAP()

CDSetting::CDSetting(CDefault& settings, ISettingsDocuments* pDocuments, CWnd* pParent)
    : CProgramDialog(IDD, pParent), m_settings(settings), m_pDocuments(pDocuments) {
    // The template is built in code and registered by the first dialog constructed; later ones
    // find it under the same ID.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(SettingsTemplate());
    EnableVisualManagerStyle();
}

// Serves both directions: UpdateData(FALSE) fills the controls from the members, UpdateData(TRUE)
// reads them back. A new option needs a line here as well as one in OnInitDialog and one in OnOK.
void CDSetting::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_UNIT, m_nDefUnit);
    DDX_Check(pDX, IDC_SHOWLVQ, m_nShowLVQ);
    DDX_Check(pDX, IDC_ASKXREF, m_nAskForXref);
    DDX_Check(pDX, IDC_ASKSHX, m_nAskForSHX);
    DDX_Check(pDX, IDC_PLOTLAYERS, m_nShowOnlyPlotLayers);
    DDX_Check(pDX, IDC_HPGLBW, m_nHpglbw);
    DDX_Check(pDX, IDC_DARK, m_nDarkDWG);
    DDX_Check(pDX, IDC_BW, m_nBwDWG);
    DDX_Check(pDX, IDC_THICK, m_nThickLinesDWG);
    DDX_Check(pDX, IDC_USESHX, m_nUseSHXLib);
    DDX_Text(pDX, IDC_SHXLIB, m_strSHXLib);
    DDX_Check(pDX, IDC_AUTOMARK, m_nAutoMark);
    DDX_Check(pDX, IDC_OBJECTINFO, m_nObjectInfo);
    DDX_Check(pDX, IDC_FASTPRINT, m_nPrintFast);
}

BOOL CDSetting::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    // The names must be in the list before UpdateData(FALSE) below, which selects one of them by
    // index.
    if (auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_UNIT)))
        for (const char* unit : kUnits) units->AddString(unit);
    const CDefault& s = m_settings;
    m_nDefUnit = s.m_nDefUnit;
    // Switches are reduced to 0 or 1 because a check box takes 2 as its third, undetermined state.
    m_nShowLVQ = s.m_nShowLVQ ? 1 : 0;
    m_nAskForXref = s.m_nAskForXref ? 1 : 0;
    m_nAskForSHX = s.m_nAskForSHX ? 1 : 0;
    m_nShowOnlyPlotLayers = s.m_nShowOnlyPlotLayers ? 1 : 0;
    m_nHpglbw = s.m_nHpglbw ? 1 : 0;
    m_nDarkDWG = s.m_nDarkDWG ? 1 : 0;
    m_nBwDWG = s.m_nBwDWG ? 1 : 0;
    m_nThickLinesDWG = s.m_nThickLinesDWG ? 1 : 0;
    m_nUseSHXLib = s.m_nUseSHXLib ? 1 : 0;
    m_strSHXLib = s.m_strSHXLib;
    m_nAutoMark = s.m_nAutoMark ? 1 : 0;
    m_nObjectInfo = s.m_nObjectInfo ? 1 : 0;
    m_nPrintFast = s.m_nPrintFast ? 1 : 0;
    // These two have no control here; they are carried along so that OnOK has values to write
    // back.
    m_nUseLVQLib = s.m_nUseLVQLib;
    m_strLvqLib = s.m_strLvqLib;
    UpdateData(FALSE);
    EnableFontFolder();
    return TRUE;
}

// Goes by the member, not the check box, so callers must have brought the member up to date first.
void CDSetting::EnableFontFolder() {
    for (int id : {IDC_SHXLIB, IDC_BROWSE})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_nUseSHXLib != 0);
}

void CDSetting::OnFontFolderSwitch() {
    // The click has changed only the control; without this the member would still hold the
    // previous state.
    UpdateData(TRUE);
    EnableFontFolder();
}

void CDSetting::OnBrowseFont() {
    // Fetches the edits made so far, since the UpdateData(FALSE) at the end rewrites every
    // exchanged control and would otherwise undo them.
    UpdateData(TRUE);
    CString folder = m_strSHXLib;
    if (!CFolderBrowse("Font directory", folder)) return;
    m_strSHXLib = folder;
    UpdateData(FALSE);
}

void CDSetting::OnOK() {
    // When the exchange fails the dialog stays open and no setting has been touched.
    if (!UpdateData(TRUE)) return;
    CDefault& s = m_settings;
    // Has to be worked out before the assignments below overwrite the old values. Both sides are
    // compared as truth values, so a stored 2 against a ticked box counts as unchanged.
    const bool displayChanged = (s.m_nDarkDWG != 0) != (m_nDarkDWG != 0) || (s.m_nBwDWG != 0) != (m_nBwDWG != 0) ||
                                (s.m_nThickLinesDWG != 0) != (m_nThickLinesDWG != 0);
    s.m_nShowLVQ = m_nShowLVQ;
    s.m_nAskForXref = m_nAskForXref;
    s.m_nAskForSHX = m_nAskForSHX;
    s.m_nShowOnlyPlotLayers = m_nShowOnlyPlotLayers;
    s.m_nHpglbw = m_nHpglbw;
    s.m_nDarkDWG = m_nDarkDWG;
    s.m_nBwDWG = m_nBwDWG;
    s.m_nThickLinesDWG = m_nThickLinesDWG;
    s.m_nUseSHXLib = m_nUseSHXLib;
    // Switching the font folder off also forgets its path, so it has to be chosen again when the
    // switch is next turned on.
    s.m_strSHXLib = m_nUseSHXLib ? m_strSHXLib : CString();
    s.m_nAutoMark = m_nAutoMark;
    s.m_nObjectInfo = m_nObjectInfo;
    s.m_nPrintFast = m_nPrintFast;
    s.m_nUseLVQLib = m_nUseLVQLib;
    s.m_strLvqLib = m_nUseLVQLib ? m_strLvqLib : CString();
    // Without a selection the index is -1 and both unit settings keep their values. The length
    // unit is coarser than the choice: 2 (meter) gives "mm", while 4 (inch) and 7 (mile) both take
    // the inch text.
    if (m_nDefUnit >= 0 && m_nDefUnit <= 7) {
        s.m_nDefUnit = m_nDefUnit;
        s.m_strUnit = m_nDefUnit <= 3 ? CString("mm") : AfxLoadStringOr(17816, "inch");
    }
    s.Save();
    // Open documents are visited only if dark background, black/white or pen width changed, and
    // only when the caller supplied a document list.
    if (displayChanged && m_pDocuments) {
        for (ISettingsDocument* doc : m_pDocuments->GetOpenDocuments()) {
            if (!doc) break;
            const int kind = doc->GetKind();
            if (kind == 2) {
                doc->SetRasterFastPrint(s.m_nPrintFast);
            } else if ((kind == 3 || kind == 7) && doc->IsDrawingOpen()) {
                // The setting says dark and the document asks for white, hence the negation: a
                // ticked box passes FALSE.
                doc->SetWhiteBackground(!s.m_nDarkDWG);
                doc->SetBlackAndWhite(s.m_nBwDWG);
                if (s.m_nThickLinesDWG) {
                    // The pen table is loaded before line weights are turned on; switching them
                    // off leaves the loaded table alone.
                    doc->LoadPenTable("ProgramDefault");
                    doc->ShowLineWeights(TRUE);
                } else {
                    doc->ShowLineWeights(FALSE);
                }
            }
            // Runs for documents of other kinds too, and for drawings that are not open.
            doc->UpdateAllViews();
        }
    }
    // The controls were already read at the top, so the dialog is closed directly.
    EndDialog(IDOK);
}
