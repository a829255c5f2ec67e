// Saving one part of a document to a file of its own, without changing the
// document's path or title: the raster (all pages, the current page, every
// page in a numbered file, or the selected area), the vectors (an export or
// the stand-alone vector file) and a DWG document's drawing. Each file is
// replaced only when its write succeeded, and every failure is shown.
#include <sys/stat.h>
#include <unistd.h>

#include "afxdlgs.h"
#include "document/dochost.h"
#include "document/docsave.h"
#include "document/qentxpdoc.h"
#include "document/saveas.h"
#include "raster/craster.h"
#include "raster/rasterformats.h"
#include "vector/entityset.h"
#include "vector/vdb.h"

namespace {

// The vector export types of the save-vectors dialog, in type order; the
// exporter code is the 0-based type, the last writes the vector file.
constexpr const char* kVectorTypes =
        "AutoCAD R10 (*.dwg)|*.dwg|AutoCAD R11/12/LT2 (*.dwg)|*.dwg|AutoCAD R13/LT95 (*.dwg)|*.dwg|"
        "AutoCAD LT98/LT97/R14 through 2006 (*.dwg)|*.dwg|AutoCAD R10 (*.dxf)|*.dxf|AutoCAD R11/12/LT2 (*.dxf)|*.dxf|"
        "AutoCAD R13/LT95 (*.dxf)|*.dxf|AutoCAD LT98/LT97/R14 trough 2006 (*.dxf)|*.dxf|IGES 5.1 (*.igs)|*.igs|"
        "Postscript AI-88 (*.eps)|*.eps|Micrographics (*.drw)|*.drw|HPGL (*.plt)|*.plt|Qent Lumivault 6 "
        "(*.lv5)|*.lv5||";
constexpr int kVectorFileType = 13;

// Folder (with its slash) and title (name without extension) of a path.
CString FolderPart(const CString& path) { return path.Left(path.ReverseFind('/') + 1); }
CString TitlePart(const CString& path) {
    const CString name = path.Mid(path.ReverseFind('/') + 1);
    const int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

void CQentXPDoc::OnSaveRasterAs() {
    if (!m_pRaster || !m_pRaster->IsLoaded()) return;
    IDocumentHost& docHost = GetDocumentHost();
    const BOOL area = m_pRasterSel != nullptr;
    const int source = m_pRaster->GetFileFormat(nullptr);
    int own = -1;
    const CString filter = m_pRaster->GetSaveFilter(-1, &own);
    if (!m_pSaveRasterDlg || source != m_nSaveRasterFormat) {
        delete m_pSaveRasterDlg;
        m_pSaveRasterDlg =
                new CFileDialogSaveRaster(area ? 1 : 0, nullptr, nullptr,
                                          SaveDialogFlags(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), filter, nullptr);
        m_nSaveRasterFormat = source;
    }
    CFileDialogSaveRaster& dlg = *m_pSaveRasterDlg;
    dlg.m_nOption = area ? 1 : 0;
    if (source >= 0) {
        dlg.m_strFileName = m_pRaster->GetPath();
        dlg.m_ofn.nFilterIndex = own + 1;
    }
    dlg.m_ofn.strTitle = "Save raster as";
    if (dlg.DoModal() != IDOK) return;
    CRgn* region = dlg.m_nOption == 2 ? m_pRasterSel : nullptr;
    int format = -1;
    int index = static_cast<int>(dlg.m_ofn.nFilterIndex) - 1;
    m_pRaster->GetSaveFilter(-1, &index, &format);
    const CString path = dlg.GetPathName();
    BOOL currentOnly = FALSE;
    if (m_pRaster->GetPageCount() > 1 && !region) {
        const BOOL multi = IsMultiPageFormat(format);
        int choice = multi ? 0 : 1;
        const CString example =
                TitlePart(path) + "_001" + path.Mid(FolderPart(path).GetLength() + TitlePart(path).GetLength()) + "...";
        if (!GetSaveAsHost().ChooseRasterPages(choice, example, multi)) return;
        if (choice == 2) {
            CWaitCursor wait;
            const int shown = m_pRaster->GetCurrentPage();
            for (int p = 0; p < m_pRaster->GetPageCount(); ++p) {
                m_pRaster->SetPage(p);
                if (!m_pRaster->SaveFile(NumberedPagePath(path, p + 1), format, nullptr, TRUE, CString())) {
                    docHost.MessageBox(m_pRaster->GetErrorText(), MB_OK);
                    break;
                }
            }
            m_pRaster->SetPage(shown);
            return;
        }
        currentOnly = choice == 1;
    }
    CWaitCursor wait;
    if (m_pRaster->SaveFile(path, format, region, currentOnly, CString()))
        m_pRaster->SetModified(FALSE);
    else
        docHost.MessageBox(m_pRaster->GetErrorText(), MB_OK);
}

void CQentXPDoc::OnSaveVectorsAs() {
    if (!m_pVdb) return;
    IDocumentHost& docHost = GetDocumentHost();
    CEntity* only = nullptr;
    CEntitySet* selection = m_pVdb->GetSelection();
    if (selection && selection->GetCount() > 0 &&
        docHost.Ask("Save only selected entities ?", MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        only = selection;
    if (!m_pSaveVectorDlg)
        m_pSaveVectorDlg = new CFileDialog(
                FALSE, "dwg", nullptr, SaveDialogFlags(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), kVectorTypes, nullptr);
    CFileDialog& dlg = *m_pSaveVectorDlg;
    dlg.m_ofn.strTitle = "Save vectors as";
    dlg.m_ofn.nFilterIndex = 4;
    dlg.m_strFileName = FolderPart(m_strSourcePath) + TitlePart(m_strSourcePath) + ".dwg";
    if (dlg.DoModal() != IDOK) return;
    const int type = static_cast<int>(dlg.m_ofn.nFilterIndex);
    const CString path = dlg.GetPathName();
    CWaitCursor wait;
    CString error;
    if (type == kVectorFileType) {
        // The vector file goes to title + ".QZJ" in the chosen folder; an
        // existing file of that name is only replaced when the user agrees.
        const CString name = FolderPart(path) + TitlePart(path);
        const CString file = name + ".QZJ";
        if (::access(file, F_OK) == 0 &&
            docHost.Ask(file + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
        if (!m_pVdb->Save(name, CString(), TRUE, FALSE)) docHost.MessageBox(file + " could not be written.", MB_OK);
        return;
    }
    CString temp = SaveAsTempBeside(path, &error);
    if (temp.IsEmpty() || !m_pVdb->Export(only, temp, type - 1, &error, path) || !SaveAsCommit(temp, path, &error)) {
        if (!temp.IsEmpty()) ::unlink(temp);
        docHost.MessageBox(error.IsEmpty() ? CString("The vectors could not be exported.") : error, MB_OK);
    }
}

void CQentXPDoc::OnSaveDwgAs() { GetSaveAsHost().SaveDwgAs(this); }

void CQentXPDoc::OnDwgSize() {
    if (m_nKind == 3) GetDocumentHost().RunDwgSize(this, CString(), CString());
}

void CQentXPDoc::OnPdfSettings() { GetDocumentHost().RunPdfSettings(this); }
