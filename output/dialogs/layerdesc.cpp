/*
 * Edits a table of layer names and descriptions through a list control and writes the list's rows
 * to a text file. The table and the list are changed together by the New, Delete and Edit
 * handlers, with the layer name as the link between a row and its table entry. Saving reads the
 * list, not the table, so the file takes the order seen on screen. The path of the last successful
 * save is kept as a setting, which fills the path field and the next Save box.
 */
#include "output/dialogs/layerdesc.h"

#include "platform/winapi/atomicfile.h"
#include "view/viewhost.h"

namespace {

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr const char* kHeader[] = {
    "; Created by Qent Lumivault/Morvalen, Qentara",
    "; ========================================================",
    ";",
    "; All rows beginning with a semi-colon (;) is a comment",
    "; Format:",
    "; Layername|Description",
    "; Before the description a minus (-) or plus (+) can be inserted, with the following meaning:",
    "; - = Hide layer, + = Show layer",
    "; If no plus or minus the layer is displayed in the way it is stored in the DWG file",
    ";",
};

CString CurrentPath() {
    CString path;
    GetViewHost().GetSetting("DWGLayerDescFile", path);
    return path;
}

}  // namespace

// The header goes first, then one line per row: the name "WALL" with the description "+Outer"
// becomes "WALL|+Outer" and CR LF. No rows gives the header alone.
std::string LayerDescriptionFileText(const CLayerDescriptionRows& rows) {
    std::string text;
    for (const char* line : kHeader) text.append(line).append("\r\n");
    for (const auto& [name, description] : rows)
        text.append(name.GetString()).append("|").append(description.GetString()).append("\r\n");
    return text;
}

// The whole text is built in memory before the write starts. An empty path is refused before
// anything touches the disk, and callers tell success from failure only by whether the returned
// text is empty.
CString WriteLayerDescriptionFile(const CString& path, const CLayerDescriptionRows& rows) {
    if (path.IsEmpty()) return "No file name";
    const morvalen::winapi::AtomicResult r =
        morvalen::winapi::WriteFileAtomic(path.GetString(), LayerDescriptionFileText(rows));
    return r.Ok() ? CString() : CString(r.Text().c_str());
}

AFX_DLGTEMPLATE EditLayDescTemplate() {
    using D = CDDEditlaydesc;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Edit description";
    t.size = CSize(230, 82);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Layer name:", 7, 9, 60, 8),
        Ctl(D::IDC_NAME, AfxCtl::Edit, "", 70, 7, 153, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        Ctl(IDC_STATIC, AfxCtl::Static, "Description:", 7, 28, 60, 8),
        Ctl(D::IDC_DESCRIPTION, AfxCtl::Edit, "", 70, 26, 153, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        Ctl(IDC_STATIC, AfxCtl::Static, "\"+\" = on, \"-\" = off.", 70, 44, 153, 8),
        Ctl(IDOK, AfxCtl::Button, "OK", 119, 61, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 173, 61, 50, 14, WS_TABSTOP),
    };
    return t;
}

AFX_DLGTEMPLATE DwgLayDescTemplate() {
    using D = CDDwgLayDesc;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Current description file";
    t.size = CSize(300, 200);
    t.items = {
        Ctl(D::IDC_PATH, AfxCtl::Edit, "", 7, 7, 286, 14, ES_AUTOHSCROLL | ES_READONLY),
        Ctl(D::IDC_LIST, AfxCtl::ListCtrl, "", 7, 26, 230, 167,
            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL),
        Ctl(D::IDC_EDIT, AfxCtl::Button, "Edit...", 243, 26, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_NEW, AfxCtl::Button, "New", 243, 44, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_DELETE, AfxCtl::Button, "Delete", 243, 62, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_SAVE, AfxCtl::Button, "Save...", 243, 80, 50, 14, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 243, 179, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDDEditlaydesc, CProgramDialog)

CDDEditlaydesc::CDDEditlaydesc(CWnd* parent) : CProgramDialog(IDD, parent) {
    // The template is registered by the first dialog constructed; later ones find it under the
    // same id and add nothing.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(EditLayDescTemplate());
}

void CDDEditlaydesc::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    // The caller sets both strings before DoModal; on OK the same members hold the typed text.
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
}

IMPLEMENT_DYNAMIC(CDDwgLayDesc, CProgramDialog)

BEGIN_MESSAGE_MAP(CDDwgLayDesc, CProgramDialog)
    ON_BN_CLICKED(IDC_NEW, &CDDwgLayDesc::OnNew)
    ON_BN_CLICKED(IDC_DELETE, &CDDwgLayDesc::OnDelete)
    ON_BN_CLICKED(IDC_EDIT, &CDDwgLayDesc::OnEdit)
    ON_BN_CLICKED(IDC_SAVE, &CDDwgLayDesc::OnSave)
END_MESSAGE_MAP()

CDDwgLayDesc::CDDwgLayDesc(CLayerDescriptions* table, CWnd* parent) : CProgramDialog(IDD, parent), m_pTable(table) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(DwgLayDescTemplate());
}

void CDDwgLayDesc::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
}

BOOL CDDwgLayDesc::OnInitDialog() {
    // Has to come first: the data exchange it starts attaches m_list to its control, and the calls
    // below need that window.
    CProgramDialog::OnInitDialog();
    SetDlgItemText(IDC_PATH, CurrentPath());
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    CRect r;
    m_list.GetClientRect(&r);
    // The columns share the width about 1 to 2, with a few pixels spare: a client width of 304
    // gives 100 and 200.
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LAYER_NAME, "Layer name"), LVCFMT_LEFT, (r.Width() - 4) / 3);
    m_list.InsertColumn(1, AfxLoadStringOr(IDS_LAYER_DESCRIPTION, "Layer description"), LVCFMT_LEFT,
                        (2 * r.Width() - 8) / 3);
    if (m_pTable) {
        int row = 0;
        // The rows start in the table's own order. New rows go on top and edited ones keep their
        // place, so later the two orders can differ; handlers must look entries up by name, not by
        // row number.
        for (const auto& [name, description] : *m_pTable) {
            m_list.InsertItem(row, name);
            m_list.SetItemText(row, 1, description);
            ++row;
        }
    }
    return TRUE;
}

// Gives the row number, or -1 when nothing is selected. The list is created with LVS_SINGLESEL, so
// the first selected row is the only one.
int CDDwgLayDesc::Selected() const {
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    return pos ? m_list.GetNextSelectedItem(pos) : -1;
}

void CDDwgLayDesc::Select(int row) {
    // Selection and focus are cleared from every row first, so that both end up on the one row
    // asked for.
    for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(row, FALSE);
}

// The table holds one entry per name, so a second "New" before the first entry is renamed only
// selects the row that is already there.
void CDDwgLayDesc::OnNew() {
    if (!m_pTable) return;
    if (m_pTable->count(kNewLayer)) {
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            if (m_list.GetItemText(i, 0) == kNewLayer) {
                Select(i);
                return;
            }
        return;
    }
    (*m_pTable)[kNewLayer] = "Description";
    // Row 0 puts the new layer at the top of the list, and so directly after the header in a saved
    // file.
    m_list.InsertItem(0, kNewLayer);
    m_list.SetItemText(0, 1, "Description");
    Select(0);
}

void CDDwgLayDesc::OnDelete() {
    const int row = Selected();
    if (row < 0 || !m_pTable) return;
    // The name is read from the row while the row still exists; deleting the row first would lose
    // the key of the table entry.
    m_pTable->erase(m_list.GetItemText(row, 0));
    m_list.DeleteItem(row);
}

void CDDwgLayDesc::OnEdit() {
    const int row = Selected();
    if (row < 0 || !m_pTable) return;
    CDDEditlaydesc dlg(this);
    dlg.m_strName = m_list.GetItemText(row, 0);
    dlg.m_strDescription = m_list.GetItemText(row, 1);
    // The dialog overwrites m_strName with what is typed, so the old key is kept apart to find the
    // entry being replaced.
    const CString oldName = dlg.m_strName;
    if (dlg.DoModal() != IDOK) return;
    // Erasing comes before storing. If only the description changed, both names are equal, and the
    // other order would erase the entry just written.
    m_pTable->erase(oldName);
    (*m_pTable)[dlg.m_strName] = dlg.m_strDescription;
    // A row that already had the new name gives way, so that the list and
    // the table keep one row per name.
    int target = row;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (i != row && m_list.GetItemText(i, 0) == dlg.m_strName) {
            m_list.DeleteItem(i);
            // Deleting a row above the edited one moves it up by one: with row 3 edited and the
            // duplicate at row 1, the target becomes 2. A duplicate below leaves the number as it
            // is.
            if (i < row) --target;
            break;
        }
    m_list.SetItemText(target, 0, dlg.m_strName);
    m_list.SetItemText(target, 1, dlg.m_strDescription);
    Select(target);
}

void CDDwgLayDesc::OnSave() {
    CFileDialog dlg(FALSE, "lst", CurrentPath(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                    AfxLoadStringOr(IDS_LST_FILTER, "Layer description file (*.lst)|*.lst||"), this);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    CLayerDescriptionRows rows;
    // Rows are collected from top to bottom, so the file follows the list even where the table is
    // ordered differently.
    for (int i = 0; i < m_list.GetItemCount(); ++i) rows.emplace_back(m_list.GetItemText(i, 0), m_list.GetItemText(i, 1));
    const CString error = WriteLayerDescriptionFile(path, rows);
    if (!error.IsEmpty()) {
        // The old file and the setting stay as they were.
        AfxMessageBox("The layer description file " + path + " could not be saved: " + error, MB_ICONEXCLAMATION);
        return;
    }
    // Reached only after a successful write, so the setting and the path field name a file that
    // was really saved.
    GetViewHost().StoreSetting("DWGLayerDescFile", path);
    SetDlgItemText(IDC_PATH, path);
}
