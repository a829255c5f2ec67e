/*
 * Edits the list of file extensions tied to the program and carries the edits into the settings
 * store and the desktop's defaults. OnInitDialog reads the current state into m_registered, a
 * snapshot, and m_list, the working copy that Add and Delete change; m_known only supplies
 * descriptions and the choices of the extension box. Nothing is registered or removed until OnOK
 * compares the two maps and calls RegisterExtension or RemoveRegistration for the differences.
 * Both write the store first and then derive the desktop entry's type list from it, so that order
 * matters. In check mode OnInitDialog does its work and ends the dialog itself.
 */
#include "app/filetypes.h"

#include <vector>

#include "afxdlgs.h"
#include "app/programdefault.h"
#include "app/shellreg.h"
#include "app/xdgassoc.h"
#include "common/tregvalue.h"
#include "platform/mfc/afxarch.h"
#include "platform/mfc/afxfile.h"
#include "platform/winapi/settingsstore.h"
#include "winapi.h"

namespace {

constexpr const char* kClasses = "Software\\Classes";
constexpr const char* kSection = "ProgramDefault";
// Marks a remembered desktop id as opposed to a ProgID. RemoveRegistration tests and strips it
// with a fixed length of 4, which has to follow any change here.
constexpr const char* kXdgPrefix = "xdg:";
constexpr const char* kAskAgain =
    "Another program has taken over some of the file associations registered to %1.\n"
    "Should they be associated with %2 again ?";

struct FileType {
    const char* ext;
    const char* desc;
};
// Fills the extension box and its descriptions; being listed here registers nothing.
constexpr FileType kFileTypes[] = {
    {"bmp", "BMP Image"},         {"c4", "CALS type 4 (JEDMICS)"},
    {"cal", "CALS type 1"},       {"dwf", "Autodesk Design Web Format"},
    {"dwg", "AutoCAD Drawing"},   {"dxf", "AutoCAD Drawing Interchange"},
    {"gif", "GIF Image"},         {"jpg", "JPEG Image"},
    {"pdf", "Adobe Acrobat Document"}, {"plt", "HPGL plot file"},
    {"tif", "TIFF Image"},
};
// Each of these needs a row in kFileTypes, because OnInitDialog takes the description from there
// and skips an extension without one.
constexpr const char* kProposed[] = {"cal", "c4", "dwg", "plt", "tif"};

CString StoreDefault(HKEY root, const CString& key) { return CTRegValue(root, key, "").m_strValue; }

void WriteDefault(const CString& key, const CString& value) {
    CTRegValue v(HKEY_CURRENT_USER, CString(kClasses) + "\\" + key, "");
    v.SetString(value);
    v.Write();
}

CString RunningProgram() {
    char buf[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    // A result as large as the buffer means the path was cut off, so an empty name is returned
    // instead of a partial one.
    return n > 0 && n < sizeof buf ? CString(buf) : CString();
}

// The types the program's associations need in its desktop entry: one per
// extension the store gives the program.
std::vector<CString> AssociatedTypes() {
    std::vector<CString> types;
    auto store = CSettingsStore::ForCurrentUser();
    for (const std::string& name : store->EnumKeys(kClasses)) {
        if (name.size() < 2 || name[0] != '.') continue;
        const CString ext(name.c_str() + 1);
        // Counts an extension only when its value is the program's ProgID for that same extension:
        // ".dwg" must hold the prefix followed by "dwg".
        if (StoreDefault(HKEY_CURRENT_USER, CString(kClasses) + "\\" + name.c_str()) != kAssocProgIdPrefix + ext)
            continue;
        const CString type = XdgMimeTypeOfExtension(ext);
        bool seen = false;
        // Several extensions can share one MIME type, which is listed once.
        for (const CString& t : types) seen = seen || t == type;
        if (!type.IsEmpty() && !seen) types.push_back(type);
    }
    return types;
}

// OnAdd finds an existing row by rebuilding this exact text, and ExtensionOfRow takes it apart
// again, so the format has to stay the same for all three.
CString RowText(const CString& ext, const CString& desc) { return "." + ext + "\t" + desc; }

// The extension of a row: its text up to the tab without the leading dot.
CString ExtensionOfRow(CListBox* list, int row) {
    CString text;
    list->GetText(row, text);
    const int tab = text.Find('\t');
    // For ".gif", a tab and "GIF Image" the tab is at 4, Left gives ".gif" and Mid(1) gives "gif".
    return (tab < 0 ? text : text.Left(tab)).Mid(1);
}

}  // namespace

AFX_DLGTEMPLATE CDFileTypes::Template() {
    AFX_DLGTEMPLATE t;
    t.id = IDD;
    t.caption = "Associations";
    t.size = CSize(300, 160);
    // The list box sorts its rows, so a row number says nothing about the order in the maps;
    // handlers go back to the extension in the row's text.
    t.items = {
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "File types associated with", 7, 7, 100, 8),
        AfxDlgItem(IDC_PROGRAM, AfxCtl::Static, "", 110, 7, 80, 8),
        AfxDlgItem(IDC_LIST, AfxCtl::ListBox, "", 7, 18, 170, 135, LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Extension:", 185, 18, 60, 8),
        AfxDlgItem(IDC_EXTENSION, AfxCtl::ComboBox, "", 185, 28, 108, 80, CBS_DROPDOWN | CBS_SORT | WS_TABSTOP),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Description:", 185, 46, 60, 8),
        AfxDlgItem(IDC_DESCRIPTION, AfxCtl::Edit, "", 185, 56, 108, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        AfxDlgItem(IDC_ADD, AfxCtl::Button, "<< Add", 185, 76, 52, 14, WS_TABSTOP),
        AfxDlgItem(IDC_DELETE, AfxCtl::Button, "Delete >>", 241, 76, 52, 14, WS_TABSTOP),
        AfxDlgItem(IDOK, AfxCtl::Button, "Register", 185, 139, 52, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 241, 139, 52, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDFileTypes, CProgramDialog)

BEGIN_MESSAGE_MAP(CDFileTypes, CProgramDialog)
    ON_BN_CLICKED(CDFileTypes::IDC_ADD, &CDFileTypes::OnAdd)
    ON_BN_CLICKED(CDFileTypes::IDC_DELETE, &CDFileTypes::OnDelete)
    ON_EN_CHANGE(CDFileTypes::IDC_DESCRIPTION, &CDFileTypes::OnDescriptionChange)
    ON_CBN_SELCHANGE(CDFileTypes::IDC_EXTENSION, &CDFileTypes::OnExtensionChange)
    ON_CBN_KILLFOCUS(CDFileTypes::IDC_EXTENSION, &CDFileTypes::OnExtensionChange)
    ON_LBN_SELCHANGE(CDFileTypes::IDC_LIST, &CDFileTypes::OnListSelChange)
END_MESSAGE_MAP()

CDFileTypes::CDFileTypes(CDefault* pSettings, CWnd* pParent)
    : CProgramDialog(IDD, pParent), m_strProgram(RunningProgram()), m_pSettings(pSettings) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(Template());
    EnableVisualManagerStyle();
}

void CDFileTypes::DoDataExchange(CDataExchange* pDX) { CProgramDialog::DoDataExchange(pDX); }

// ---------------------------------------------------------------------------
// The stored maps

std::vector<BYTE> CDFileTypes::MapToBytes(const CMapStringToString& map) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Serialize is not const because it also loads; an archive opened for storing only reads
        // the map.
        const_cast<CMapStringToString&>(map).Serialize(ar);
        // Closing flushes the archive's buffer into the file, so the length below is taken only
        // after this.
        ar.Close();
    }
    const ULONGLONG n = file.GetLength();
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    file.SeekToBegin();
    if (n) file.Read(bytes.data(), static_cast<UINT>(n));
    return bytes;
}

BOOL CDFileTypes::MapFromBytes(const BYTE* data, size_t size, CMapStringToString& map) {
    map.RemoveAll();
    // The upper limit keeps the size within what the cast to UINT can hold.
    if (!data || size == 0 || size > 0x7FFFFFFF) return FALSE;
    // CMemFile wants a writable buffer and works directly on it, so the copy is declared before
    // the file and outlives it.
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive ar(&file, CArchive::load);
        map.Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        // A failed read may have added some pairs already; the caller gets an empty map, not half
        // of one.
        map.RemoveAll();
        return FALSE;
    }
    return TRUE;
}

BOOL CDFileTypes::LoadMap(CMapStringToString& map, LPCTSTR name) {
    map.RemoveAll();
    CWinApp* app = AfxGetApp();
    BYTE* data = nullptr;
    UINT size = 0;
    if (!app || !app->GetProfileBinary(kSection, name, &data, &size)) return FALSE;
    const BOOL ok = MapFromBytes(data, size, map);
    // GetProfileBinary allocates the buffer with new[] and leaves it to the caller to free.
    delete[] data;
    return ok;
}

BOOL CDFileTypes::SaveMap(const CMapStringToString& map, LPCTSTR name) {
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    std::vector<BYTE> bytes = MapToBytes(map);
    return app->WriteProfileBinary(kSection, name, bytes.data(), static_cast<UINT>(bytes.size()));
}

// ---------------------------------------------------------------------------
// The merged view of the store and the desktop

CString CDFileTypes::MergedProgId(const CString& ext) {
    const CString stored = StoreDefault(HKEY_CLASSES_ROOT, "." + ext);
    if (!stored.IsEmpty()) return stored;
    const CString id = XdgDefaultApplication(XdgMimeTypeOfExtension(ext));
    // The prefix lets RemoveRegistration tell later whether to restore a desktop default or a
    // ProgID.
    return id.IsEmpty() ? CString() : kXdgPrefix + id;
}

CString CDFileTypes::MergedDescription(const CString& ext) {
    const CString stored = StoreDefault(HKEY_CLASSES_ROOT, "." + ext);
    if (!stored.IsEmpty()) {
        // The description is two steps away: the extension's value names a ProgID, and that key's
        // own default value is the text.
        const CString desc = StoreDefault(HKEY_CLASSES_ROOT, stored);
        if (!desc.IsEmpty()) return desc;
    }
    return XdgMimeTypeComment(XdgMimeTypeOfExtension(ext));
}

BOOL CDFileTypes::IsRegistered(const CString& ext) {
    // Both halves must hold. If another program took only the desktop default, the extension
    // counts as lost and check mode asks about it.
    return StoreDefault(HKEY_CURRENT_USER, CString(kClasses) + "\\." + ext) == kAssocProgIdPrefix + ext &&
           XdgDefaultApplication(XdgMimeTypeOfExtension(ext)) == kDesktopId;
}

// ---------------------------------------------------------------------------
// Registering

BOOL CDFileTypes::RegisterExtension(const CString& ext, const CString& desc) {
    const CString progId = kAssocProgIdPrefix + ext;
    // The quotes keep a program path with spaces in one piece.
    const CString command = "\"" + m_strProgram + "\" /dde";
    // Under a verb, ddeexec is the command for an instance already running, and IfExec the one for
    // an instance that had to be started; so the first closes the file and the second exits the
    // program.
    const CString verb = progId + "\\shell\\";
    struct Value {
        CString key, value;
    } values[] = {
        {"." + ext, progId},
        {progId, desc},
        {verb + "open\\command", command},
        {verb + "open\\ddeexec", "#Open(\"%1\")"},
        {verb + "open\\ddeexec\\Application", kAssocDdeApplication},
        {verb + "open\\ddeexec\\topic", "System"},
        {verb + "print\\command", command},
        {verb + "print\\ddeexec", "#Open(\"%1\")#Print(\"%1\")#Close(\"%1\")"},
        {verb + "print\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\")#Exit()"},
        {verb + "print\\ddeexec\\Application", kAssocDdeApplication},
        {verb + "print\\ddeexec\\topic", "System"},
        {verb + "printto\\command", command},
        {verb + "printto\\ddeexec", "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Close(\"%1\")"},
        {verb + "printto\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Exit()"},
        {verb + "printto\\ddeexec\\Application", kAssocDdeApplication},
        {verb + "printto\\ddeexec\\topic", "System"},
    };
    // The store has to be complete before AssociatedTypes reads it below, or the new extension's
    // type would be missing from the desktop entry.
    for (const Value& v : values) WriteDefault(v.key, v.value);

    // The desktop: the type (the program's own installed first), listed in
    // the entry, and the program its default.
    const CString type = XdgMimeTypeOfExtension(ext);
    // An extension without a known MIME type gets its store values only.
    if (!type.IsEmpty()) {
        if (!XdgOwnMimeType(ext).IsEmpty()) XdgInstallOwnTypes();
        const std::vector<CString> types = AssociatedTypes();
        RegisterQzjDesktopFiles(m_strProgram, &types);
        XdgSetDefaultApplication(type, kDesktopId);
    }
    return TRUE;
}

void CDFileTypes::RemoveRegistration(const CString& ext, const CString& prevProgId) {
    if (ext.IsEmpty()) return;
    // A former desktop default goes back to the desktop; the store keeps a
    // former ProgID.
    const bool fromDesktop = prevProgId.Left(4) == kXdgPrefix;
    // Also empties the value when no former owner is known. AssociatedTypes no longer counts the
    // extension after this, which the test further down depends on.
    WriteDefault("." + ext, fromDesktop ? CString() : prevProgId);
    CSettingsStore::ForCurrentUser()->DeleteKey(std::string(kClasses) + "\\" + kAssocProgIdPrefix + ext.GetString());
    const CString type = XdgMimeTypeOfExtension(ext);
    if (type.IsEmpty()) return;
    const std::vector<CString> types = AssociatedTypes();
    bool stillOurs = false;
    for (const CString& t : types) stillOurs = stillOurs || t == type;
    if (stillOurs) return;   // another extension of the same type stays
    RegisterQzjDesktopFiles(m_strProgram, &types);
    // Mid(4) drops the marker, so "xdg:viewer.desktop" gives "viewer.desktop"; a former ProgID
    // means no desktop default to restore.
    XdgSetDefaultApplication(type, fromDesktop ? prevProgId.Mid(4) : CString(), kDesktopId);
}

// ---------------------------------------------------------------------------
// The dialog

BOOL CDFileTypes::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    SetDlgItemText(IDC_PROGRAM, kAssocProduct);
    m_known.RemoveAll();
    for (const FileType& t : kFileTypes) m_known.SetAt(t.ext, t.desc);

    // What the store gives the program now (and the desktop agrees with).
    m_list.RemoveAll();
    m_registered.RemoveAll();
    auto store = CSettingsStore::ForCurrentUser();
    for (const std::string& name : store->EnumKeys(kClasses)) {
        if (name.size() < 2 || name.size() > 256 || name[0] != '.') continue;
        const CString progId = StoreDefault(HKEY_CURRENT_USER, CString(kClasses) + "\\" + name.c_str());
        // 11 is the length of kAssocProgIdPrefix and has to change with it.
        if (progId.Left(11) != kAssocProgIdPrefix) continue;
        const CString ext = progId.Mid(progId.ReverseFind('.') + 1);
        if (!IsRegistered(ext)) continue;
        const CString desc = StoreDefault(HKEY_CURRENT_USER, CString(kClasses) + "\\" + progId);
        m_list.SetAt(ext, desc);
        m_registered.SetAt(ext, desc);
    }

    // Check mode never fills the controls and ends with IDCANCEL on each path, so the dialog's
    // result does not tell what was decided.
    if (m_bCheckOnly) {
        CMapStringToString mine;
        if (!LoadMap(mine, "MyExtensions") || mine.IsEmpty()) {
            EndDialog(IDCANCEL);
            return TRUE;
        }
        bool allThere = true;
        CString ext, desc, found;
        for (POSITION pos = mine.GetStartPosition(); pos;) {
            mine.GetNextAssoc(pos, ext, desc);
            allThere = allThere && m_registered.Lookup(ext, found);
        }
        if (!allThere) {
            CString text = kAskAgain;
            text.Replace("%1", kAssocProduct);
            text.Replace("%2", kAssocProduct);
            if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                for (POSITION pos = mine.GetStartPosition(); pos;) {
                    // Takes back the whole remembered list, including extensions that are still in
                    // place, whose values are simply written again.
                    mine.GetNextAssoc(pos, ext, desc);
                    RegisterExtension(ext, desc);
                }
            } else {
                // After a No the remembered list shrinks to what the program still holds, so the
                // next start does not ask about the same losses.
                SaveMap(m_registered, "MyExtensions");
            }
        }
        EndDialog(IDCANCEL);
        return TRUE;
    }

    BOOL proposed = FALSE;
    // Proposals appear only while nothing is registered and the flag is still 0; an emptied list
    // is not refilled later.
    if (m_list.IsEmpty() && (!m_pSettings || m_pSettings->m_nAssocInited == 0)) {
        CString desc;
        for (const char* ext : kProposed)
            if (m_known.Lookup(ext, desc)) m_list.SetAt(ext, desc);
        proposed = TRUE;
    }
    if (m_pSettings) {
        // Saved on opening, not on OK, so cancelling the first time also uses up the proposal.
        m_pSettings->m_nAssocInited = 1;
        m_pSettings->Save();
    }

    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST));
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_EXTENSION));
    CString ext, desc;
    for (POSITION pos = m_list.GetStartPosition(); pos;) {
        m_list.GetNextAssoc(pos, ext, desc);
        list->AddString(RowText(ext, desc));
        // Descriptions found in the store replace the built-in ones for this dialog.
        m_known.SetAt(ext, desc);
    }
    for (POSITION pos = m_known.GetStartPosition(); pos;) {
        m_known.GetNextAssoc(pos, ext, desc);
        combo->AddString(ext);
    }
    // Without proposals there is nothing to register yet; OnAdd and OnDelete enable the button on
    // the first change.
    GetDlgItem(IDOK)->EnableWindow(proposed);
    EnableAddDelete(FALSE, FALSE);
    return TRUE;
}

void CDFileTypes::EnableAddDelete(BOOL bAdd, BOOL bDelete) {
    GetDlgItem(IDC_ADD)->EnableWindow(bAdd);
    GetDlgItem(IDC_DELETE)->EnableWindow(bDelete);
}

// The extension box's text without a leading dot (taken out of the box too).
CString CDFileTypes::ExtensionText() {
    CString ext;
    GetDlgItemText(IDC_EXTENSION, ext);
    if (ext.Left(1) == ".") {
        ext = ext.Mid(1);
        SetDlgItemText(IDC_EXTENSION, ext);
    }
    return ext;
}

void CDFileTypes::OnExtensionChange() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_EXTENSION));
    CString ext;
    const int sel = combo->GetCurSel();
    // When the selection changes, the box's edit part can still hold the old text, so the selected
    // row is read instead; typed text is used when no row is selected.
    if (sel >= 0) combo->GetLBText(sel, ext);
    else ext = ExtensionText();
    CString desc;
    if (!m_known.Lookup(ext, desc)) desc = ext.IsEmpty() ? CString() : MergedDescription(ext);
    SetDlgItemText(IDC_DESCRIPTION, desc);
    EnableAddDelete(!ext.IsEmpty() && !desc.IsEmpty(), FALSE);
}

void CDFileTypes::OnDescriptionChange() {
    const CString ext = ExtensionText();
    CString desc;
    GetDlgItemText(IDC_DESCRIPTION, desc);
    EnableAddDelete(!ext.IsEmpty() && !desc.IsEmpty(), FALSE);
}

void CDFileTypes::OnListSelChange() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST));
    const int sel = list->GetCurSel();
    if (sel < 0) return;
    const CString ext = ExtensionOfRow(list, sel);
    CString desc;
    m_list.Lookup(ext, desc);
    SetDlgItemText(IDC_EXTENSION, ext);
    SetDlgItemText(IDC_DESCRIPTION, desc);
    // Comes last because setting the description raises its change notification, and
    // OnDescriptionChange disables Delete.
    EnableAddDelete(TRUE, TRUE);
}

void CDFileTypes::OnAdd() {
    const CString ext = ExtensionText();
    CString desc;
    GetDlgItemText(IDC_DESCRIPTION, desc);
    if (ext.IsEmpty() || desc.IsEmpty()) return;
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST));
    CString old;
    // Add also serves as change: the old row is looked up with the old description, so it has to
    // go before m_list takes the new one. Changing "tif" from "TIFF Image" to "Scan" removes one
    // row and adds another.
    if (m_list.Lookup(ext, old)) {
        const int row = list->FindStringExact(-1, RowText(ext, old));
        if (row >= 0) list->DeleteString(static_cast<UINT>(row));
    }
    m_list.SetAt(ext, desc);
    list->AddString(RowText(ext, desc));
    m_known.SetAt(ext, desc);
    GetDlgItem(IDOK)->EnableWindow(TRUE);
}

void CDFileTypes::OnDelete() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST));
    const int sel = list->GetCurSel();
    if (sel < 0) return;
    // The extension is read from the row, so this precedes deleting it.
    m_list.RemoveKey(ExtensionOfRow(list, sel));
    list->DeleteString(static_cast<UINT>(sel));
    GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
    GetDlgItem(IDOK)->EnableWindow(TRUE);
}

void CDFileTypes::OnOK() {
    CMapStringToString prev;
    // A missing or unreadable map comes back empty, and recording simply starts afresh.
    LoadMap(prev, "PrevApplications");
    CString ext, desc, had;
    for (POSITION pos = m_list.GetStartPosition(); pos;) {
        m_list.GetNextAssoc(pos, ext, desc);
        if (m_registered.Lookup(ext, had) && had == desc) continue;
        // Only a newly added extension has a former owner to remember; for a changed description
        // the current owner is the program itself.
        if (!m_registered.Lookup(ext, had)) {
            // Has to be read before RegisterExtension overwrites the value.
            const CString before = MergedProgId(ext);
            if (!before.IsEmpty() && before != kAssocProgIdPrefix + ext && before != CString(kXdgPrefix) + kDesktopId)
                prev.SetAt(ext, before);
        }
        RegisterExtension(ext, desc);
    }
    for (POSITION pos = m_registered.GetStartPosition(); pos;) {
        m_registered.GetNextAssoc(pos, ext, desc);
        if (m_list.Lookup(ext, had)) continue;
        CString before;
        // With nothing recorded, before stays empty and RemoveRegistration clears the association
        // without restoring one.
        if (prev.Lookup(ext, before)) prev.RemoveKey(ext);
        RemoveRegistration(ext, before);
    }
    // This list is what check mode compares with the actual state at a later start.
    SaveMap(m_list, "MyExtensions");
    SaveMap(prev, "PrevApplications");
    CProgramDialog::OnOK();
}
