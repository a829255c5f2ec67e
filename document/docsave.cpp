// Saving: DoSave (the e-mail PDF, the side-car beside a foreign file, the
// native document), the archive guard, the save dialogs with their option
// box and the order of the Save As types.
#include "document/docsave.h"

#include <cctype>
#include <sys/stat.h>

#include "common/txml.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "vector/vdb.h"

IMPLEMENT_DYNAMIC(CDisableArcive, CObject)
IMPLEMENT_DYNAMIC(CFileDialogSaveOption, CFileDialog)
IMPLEMENT_DYNAMIC(CFileDialogSaveDwg, CFileDialogSaveOption)
IMPLEMENT_DYNAMIC(CFileDialogSaveRaster, CFileDialogSaveOption)

// --- the archive guard ----------------------------------------------------------------------------

CDisableArcive::CDisableArcive(CArchive& ar) : m_ar(ar) {
    CFile* file = ar.GetFile();
    if (!file || !file->IsOpen()) return;
    m_strPath = file->GetFilePath();
    m_nPosition = file->Seek(0, CFile::current);
    file->Close();
}

CDisableArcive::~CDisableArcive() {
    CFile* file = m_ar.GetFile();
    if (!file || m_strPath.IsEmpty() || file->IsOpen()) return;
    if (file->Open(m_strPath, CFile::modeRead | CFile::shareDenyNone))
        file->Seek(static_cast<LONGLONG>(m_nPosition), CFile::begin);
}

// --- save dialogs ---------------------------------------------------------------------------------

CFileDialogSaveOption::CFileDialogSaveOption(UINT templateId, LPCTSTR label, int option, LPCTSTR defExt,
                                             LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent)
    : CFileDialog(FALSE, defExt, fileName, SaveDialogFlags(flags), filter, parent),
      m_nOption(option),
      m_nTemplate(templateId) {
    // Option 0 offers no box: disabled and unchecked.
    if (m_nOption != 0) AddCheckButton(kSaveOptionCheckBox, label, m_nOption == 2);
}

INT_PTR CFileDialogSaveOption::DoModal() {
    const INT_PTR r = CFileDialog::DoModal();
    BOOL checked = FALSE;
    if (m_nOption != 0 && GetCheckButtonState(kSaveOptionCheckBox, checked)) m_nOption = checked ? 2 : 1;
    return r;
}

void CFileDialogSaveOption::OnOptionClicked(BOOL checked) {
    if (m_nOption == 0) return;  // a disabled box cannot be clicked
    for (auto& c : m_checks)
        if (c.id == kSaveOptionCheckBox) c.checked = checked;
    m_nOption = checked ? 2 : 1;
}

CFileDialogSaveDwg::CFileDialogSaveDwg(int option, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                                       CWnd* parent)
    : CFileDialogSaveOption(527, "Include vectors", option, defExt, fileName, flags, filter, parent) {}

CFileDialogSaveRaster::CFileDialogSaveRaster(int option, LPCTSTR defExt, LPCTSTR fileName, DWORD flags,
                                             LPCTSTR filter, CWnd* parent)
    : CFileDialogSaveOption(1554, "Only selected area", option, defExt, fileName, flags, filter, parent) {}

int CompareSaveAsTypes(const void* a, const void* b) {
    const auto* x = *static_cast<const CSaveAsFT* const*>(a);
    const auto* y = *static_cast<const CSaveAsFT* const*>(b);
    return (x->m_strName + x->m_strExt).CompareNoCase(y->m_strName + y->m_strExt);
}

// --- DoSave ------------------------------------------------------------------------------------------

namespace {

// The position of the extension's dot in the file name part of a path, -1
// when the name has none. An extension is a dot and 1 to 8 letters or
// digits at the end of the name; a dot in a folder name, a leading dot or a
// dot before other text ("v1.2 plan") is none.
int ExtensionDot(const CString& path) {
    const int nameStart = path.GetLength() - FileNameOf(path).GetLength();
    const int dot = path.ReverseFind('.');
    if (dot <= nameStart) return -1;
    const int length = path.GetLength() - dot - 1;
    if (length < 1 || length > 8) return -1;
    for (int i = dot + 1; i < path.GetLength(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(path[i]))) return -1;
    return dot;
}

bool IsRegularFile(const CString& path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// TRUE when the side-car at target holds markup only: XML (the first entry
// of a zip, or the file itself) with root "QZJ" and no "Raster".
bool IsMarkupOnly(const CString& target) {
    CPrivateFolder folder;
    CString inspect = ExtractFirstEntry(target, folder);
    if (inspect.IsEmpty()) inspect = target;
    CString text;
    if (!CTXml::ReadTextFile(inspect, text)) return false;
    CTXml xml;
    if (!xml.SetDoc(text)) return false;
    xml.ResetMainPos();
    if (!xml.FindElem("QZJ") || !xml.IntoElem()) return false;
    return !xml.FindFirstElem("Raster");
}

}  // namespace

BOOL CQentXPDoc::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
    CommitToolWork();
    IDocumentHost& host = GetDocumentHost();
    if (m_bExporting) return host.SavePagesAsPdf(this, CString(lpszPathName ? lpszPathName : ""));

    if (m_bSideCar) {
        CString p = GetPathName();
        const CString e = host.GetFilterExt();
        CString target, foreign;
        const int dot = ExtensionDot(p);
        CString ext = dot >= 0 ? p.Mid(dot) : CString();
        ext.MakeUpper();
        CString upperE = e;
        upperE.MakeUpper();
        if (ext != upperE) {
            target = p + e;
            foreign = p;
        } else {
            target = p;
            foreign = p.Left(dot);
            if (ExtensionDot(foreign) >= 0) SetPathName(foreign, FALSE);
        }
        if (IsRegularFile(target) && IsMarkupOnly(target)) {
            const BOOL ok = m_pVdb && m_pVdb->Save(foreign, "", TRUE, FALSE);
            if (ok) SetModifiedFlag(FALSE);
            return ok;
        }
        const BOOL ok = CDocument::DoSave(target, FALSE);
        if (ok) SetModifiedFlag(FALSE);
        return ok;
    }

    if (lpszPathName && *lpszPathName) return CDocument::DoSave(lpszPathName, bReplace);
    // Save As proposes the title without a real extension.
    const CString title = GetTitle();
    const int dot = ExtensionDot(title);
    CString proposed = dot >= 0 ? title.Left(dot) : title;
    SetTitle(proposed);
    if (!GetPathName().IsEmpty()) proposed = FolderOf(GetPathName()) + proposed;
    CString filter;
    CString name, filterExt;
    if (m_pDocTemplate && m_pDocTemplate->GetDocString(name, CDocTemplate::filterName) &&
        m_pDocTemplate->GetDocString(filterExt, CDocTemplate::filterExt) && !name.IsEmpty())
        filter = name + "|*" + filterExt + "|";
    filter += "All Files (*.*)|*.*||";
    CFileDialog dlg(FALSE, filterExt.IsEmpty() ? nullptr : filterExt.Mid(1).GetString(), proposed,
                    SaveDialogFlags(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), filter,
                    AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
    if (dlg.DoModal() != IDOK || !CDocument::DoSave(dlg.GetPathName(), TRUE)) {
        SetTitle(title);
        return FALSE;
    }
    return TRUE;
}
