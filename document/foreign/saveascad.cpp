// Save As into drawing files (see saveascad.h).
#include "document/foreign/saveascad.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "afxdlgs.h"
#include "cadexchange/ctdgn.h"
#include "cadexchange/ddentity.h"
#include "cadexchange/saveformats.h"
#include "cadexchange/tdwg.h"
#include "document/dialogs/dwgsize.h"
#include "document/dialogs/savepages.h"
#include "document/dochost.h"
#include "document/docsave.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/emf.h"
#include "platform/winapi/clipboard.h"
#include "platform/winapi/globalmem.h"
#include "raster/craster.h"
#include "vector/vdb.h"

namespace {

// Asks, before anything is written, whether a drawing holding what a DXF of
// the version cannot hold is to be saved as the first version that holds it
// all; FALSE when the user cancels. version becomes the one to write.
BOOL ChooseVersionThatHoldsTheDrawing(const CTDwg& dwg, int& version) {
    // newer starts equal to version, so a drawing the chosen version can hold leaves both alike.
    // An empty question means there is nothing to ask, and version stays as the caller set it.
    int newer = version;
    const CString question = dwg.GetNewerVersionQuestion(version, newer);
    if (question.IsEmpty()) return TRUE;
    // On Cancel version is left untouched. WriteCad reports this as cancelled rather than as an
    // error, and SaveDwgAs just ends.
    if (GetDocumentHost().Ask(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return FALSE;
    version = newer;
    return TRUE;
}

// A new, empty drawing in millimetres spanning the document.
std::unique_ptr<CTDwg> NewDrawing(CSize size) {
    auto d = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), TRUE);
    // A drawing unit is 10000 document units, the divisor used for the extents below: a document
    // 2100000 wide spans 210 mm.
    d->LayoutScale(0) = 10000.0;
    C3DRect box{{0, 0, 0}, {size.cx / 10000.0, size.cy / 10000.0, 0}};
    d->AddToExtents(box, FALSE);
    d->SetLayoutOffset(0, 0, 0);
    return d;
}

// The vectors (when vdb is given) into the drawing, then the drawing to path.
BOOL AddVectorsAndSave(CTDwg& d, CQZVdb* vdb, const CString& path, int type, int version, CString& error) {
    // A null vdb skips the export but not the save, which is how callers leave the vectors out. A
    // failed export ends here, before path is written.
    if (vdb && !vdb->ExportToDwg(d.GetDwgHost(), nullptr)) {
        error = "The vectors could not be added to the drawing.";
        return FALSE;
    }
    if (!d.SaveAs(path, type, version, -1)) {
        error = d.GetErrorText();
        return FALSE;
    }
    return TRUE;
}

// What the clipboard holds, taken when made and put back when destroyed,
// so that the picture a save puts there for a moment is gone afterwards.
class CClipboardKeeper {
public:
    // If the clipboard cannot be opened, m_bTaken stays FALSE and the destructor leaves the
    // clipboard alone instead of emptying it.
    CClipboardKeeper() {
        if (!::OpenClipboard(nullptr)) return;
        m_bTaken = TRUE;
        for (UINT f = ::EnumClipboardFormats(0); f; f = ::EnumClipboardFormats(f)) {
            // The handle belongs to the clipboard, so the contents are copied while it is open. A
            // format that yields no handle or cannot be copied is skipped.
            HANDLE h = ::GetClipboardData(f);
            if (!h) continue;
            Block b{f, {}, nullptr};
            // An enhanced metafile is a GDI handle, not a memory block, so it needs its own copy
            // call and cannot go through GlobalLock.
            if (f == CF_ENHMETAFILE) {
                b.emf = ::CopyEnhMetaFile(reinterpret_cast<HENHMETAFILE>(h), nullptr);
                if (!b.emf) continue;
            } else {
                auto* g = reinterpret_cast<HGLOBAL>(h);
                const SIZE_T size = ::GlobalSize(g);
                const void* p = ::GlobalLock(g);
                if (!p) continue;
                b.bytes.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
                ::GlobalUnlock(g);
            }
            // Block has no destructor, so the metafile handle passes to the list with the move,
            // and the keeper's destructor has to dispose of it.
            m_blocks.push_back(std::move(b));
        }
        ::CloseClipboard();
    }
    ~CClipboardKeeper() {
        // With nothing taken the list is empty. If the clipboard cannot be reopened, the metafile
        // copies are still ours and are deleted here.
        if (!m_bTaken || !::OpenClipboard(nullptr)) {
            for (Block& b : m_blocks)
                if (b.emf) ::DeleteEnhMetaFile(b.emf);
            return;
        }
        ::EmptyClipboard();
        for (Block& b : m_blocks) {
            if (b.emf) {
                // A successful SetClipboardData hands the metafile to the system, which must then
                // be the one to free it; only after a failure is it still ours to delete. The
                // memory blocks below follow the same rule.
                if (!::SetClipboardData(b.format, b.emf)) ::DeleteEnhMetaFile(b.emf);
                continue;
            }
            // The clipboard takes only moveable global memory, so the saved bytes go into a fresh
            // block.
            HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, b.bytes.size());
            if (!g) continue;
            if (void* p = ::GlobalLock(g)) {
                if (!b.bytes.empty()) std::memcpy(p, b.bytes.data(), b.bytes.size());
                ::GlobalUnlock(g);
            }
            if (!::SetClipboardData(b.format, g)) ::GlobalFree(g);
        }
        ::CloseClipboard();
    }
    // A copy would hold the same metafile handles and put back or delete them a second time.
    CClipboardKeeper(const CClipboardKeeper&) = delete;
    CClipboardKeeper& operator=(const CClipboardKeeper&) = delete;

private:
    struct Block {
        UINT format;
        std::vector<BYTE> bytes;
        // Set for CF_ENHMETAFILE only; null means that the contents are in bytes.
        HENHMETAFILE emf;
    };
    BOOL m_bTaken = FALSE;
    std::vector<Block> m_blocks;
};

// The picture of the whole document (without vectors) that the host puts on
// the clipboard, copied off it; null when there is none. The document's
// raster selection and the clipboard are as before afterwards.
HENHMETAFILE PictureOfDocument(ISaveAsHost& host, CQentXPDoc* doc) {
    const CSize pixels = doc->m_pRaster ? doc->m_pRaster->GetSize() : CSize();
    CRgn whole;
    whole.CreateRectRgn(0, 0, pixels.cx, pixels.cy);
    // The document's selection is only borrowed: it points at the local region during the call and
    // must be put back on every way out, the exception included, or the document would keep a
    // pointer to a dead object.
    CRgn* kept = doc->m_pRasterSel;
    // Made before the host writes to the clipboard and destroyed on return, after the picture has
    // been copied off. The result must be a copy, because restoring empties the clipboard and
    // frees the original.
    CClipboardKeeper keeper;
    doc->m_pRasterSel = &whole;
    BOOL copied = FALSE;
    try {
        copied = host.CopyPictureToClipboard(doc);
    } catch (...) {
        doc->m_pRasterSel = kept;
        throw;
    }
    doc->m_pRasterSel = kept;
    HENHMETAFILE emf = nullptr;
    if (copied && ::OpenClipboard(nullptr)) {
        if (HANDLE h = ::GetClipboardData(CF_ENHMETAFILE))
            emf = ::CopyEnhMetaFile(reinterpret_cast<HENHMETAFILE>(h), nullptr);
        ::CloseClipboard();
    }
    // The caller owns the metafile and deletes it.
    return emf;
}

} // namespace

std::vector<CSaveAsDwgRow> CSaveAsCadHost::GetDwgRows() {
    std::vector<CSaveAsDwgRow> rows;
    for (const CSaveFormat& f : GetSaveFormats()) {
        CString ext = f.strExt;
        // The rows carry the extension without its dot: ".dxf" becomes "dxf".
        ext.TrimLeft('.');
        rows.push_back({f.strFilter, ext, f.nFileType, f.nVersion, f.nDwfCode});
    }
    return rows;
}

// The code is the one WriteCad takes apart again: version code 21 gives 1021. It is -1 when the
// document has no CTDwg or that has no version code.
int CSaveAsCadHost::GetSourceDwgCode(CQentXPDoc* doc) {
    auto* dwg = doc && doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    const int version = dwg ? dwg->GetVersionCode() : -1;
    // Drawings are read from DXF files only (file type 1).
    return version >= 0 ? 1000 + version : -1;
}

// Works in stages: refusals and questions first, then the document's own drawing to path, then
// that file read back (or a new drawing) to receive the picture, raster reference or vectors, and
// a second write. The additions go into the separate drawing d, not into the document's own.
BOOL CSaveAsCadHost::WriteCad(CQentXPDoc* doc, const CSaveAsFT& entry, const CString& path, const CString& target,
                              const CSaveAsValues& values, const CSaveAsShown& shown, CString& error, BOOL& cancelled) {
    // This build writes DXF only: DWG and DWF are refused before anything is written.
    if (entry.m_nKind == kSaveAsDwf) {
        error = kDwfNotWritten;
        return FALSE;
    }
    // Codes from 1000 up are DXF with the version in the remainder: 1021 gives type 1, version 21,
    // while 21 gives type 0 and is refused below.
    const int type = entry.m_nCode >= 1000 ? 1 : 0;
    int version = entry.m_nCode - 1000 * type;
    if (type == 0) {
        error = kDwgNotWritten;
        return FALSE;
    }
    auto* own = doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    // This may raise version, so it has to come before the checks and writes below that depend on
    // it.
    if (own && shown.bDrawing && !ChooseVersionThatHoldsTheDrawing(*own, version)) {
        cancelled = TRUE;
        return FALSE;
    }
    // A raster part the version cannot hold is refused before any file is
    // written (the raster file beside the drawing among them).
    if (shown.bDrawing && (values.bOle || !values.strRasterRef.IsEmpty())) {
        error = CTDwg::KindRefusal(values.bOle ? OdDbType::Ole2Frame : OdDbType::Image, version);
        if (!error.IsEmpty()) return FALSE;
    }
    CQZVdb* vdb = doc->m_pVdb;
    // With no drawing to save, the vectors go into a new one. The temporary drawing lives until
    // AddVectorsAndSave has returned.
    if (!shown.bDrawing) return AddVectorsAndSave(*NewDrawing(doc->GetDrawingSize()), vdb, path, type, version, error);
    if (own) {
        const CString warning = own->GetAecWarning(version);
        if (!warning.IsEmpty() && GetDocumentHost().Ask(warning, MB_OKCANCEL) != IDOK) {
            cancelled = TRUE;
            return FALSE;
        }
        // Writes the bare drawing first; when nothing is to be added, this is the whole save.
        if (!own->SaveAs(path, type, version, -1)) {
            error = own->GetErrorText();
            return FALSE;
        }
    }
    if (!shown.bVectors && values.strRasterRef.IsEmpty() && !values.bOle)
        return TRUE; // an empty file says "nothing written"

    // Read back what was written (a DWG document) or start a new drawing.
    std::unique_ptr<CTDwg> d;
    if (own) {
        d = std::make_unique<CTDwg>(path, CString(), nullptr, CString(), TRUE);
        if (!d->IsOpen()) {
            error = d->GetErrorText();
            return FALSE;
        }
        const int layout = d->GetLayoutIndex(CString());
        d->InitLayout(layout);
        // Layout 0 takes the page's own units factor in place of the one set by NewDrawing, so the
        // vectors land on the drawing points they were drawn over. The page origin, converted to
        // document units, then becomes the layout's offset.
        if (layout == 0 && vdb) d->LayoutScale(0) = *doc->GetPageDwgPunit();
        const CPoint p = d->DwgToDoc(*doc->GetPageOrigoX(), *doc->GetPageOrigoY());
        d->SetLayoutOffset(p.x, p.y, layout);
    } else {
        d = NewDrawing(doc->GetDrawingSize());
    }
    if (values.bOle) {
        HENHMETAFILE emf = PictureOfDocument(*this, doc);
        if (!emf) {
            error = "The picture of the drawing could not be made; nothing was saved.";
            return FALSE;
        }
        // Back from document units to millimetres, 2100000 giving 210. The corners run from the
        // top left clockwise to the bottom left, with y pointing up.
        const double w = values.nWidth / 10000.0, h = values.nHeight / 10000.0;
        CDDWmf picture(d.get(), {0, h, 0}, {w, h, 0}, {w, 0, 0}, {0, 0, 0}, emf, OdDbObjectId());
        ::DeleteEnhMetaFile(emf);
    } else if (!values.strRasterRef.IsEmpty()) {
        std::unique_ptr<CRaster> r(RenderWithoutVectors(doc, SaveAsPixels(values.nWidth, values.nDpi),
                                                        SaveAsPixels(values.nHeight, values.nDpi), values.nDpi,
                                                        values.nBitsPerPixel));
        if (!r) {
            error = "The drawing could not be drawn into a raster.";
            return FALSE;
        }
        // The raster file replaces an old one only when it and the drawing
        // were written whole.
        const CString temp = SaveAsTempBeside(values.strRasterRef, &error);
        if (temp.IsEmpty()) return FALSE;
        if (!r->SaveFile(temp, values.nRasterRefFormat, nullptr, FALSE, CString())) {
            // The error text is fetched before the temporary file, possibly half written, is
            // removed.
            error = r->GetErrorText();
            ::unlink(temp);
            return FALSE;
        }
        // The drawing names the final raster file, not the temporary one, which is gone under that
        // name once committed.
        CDDRaster image(d.get(), values.strRasterRef, 0, 0, 0, 1.0, OdDbObjectId(), static_cast<COLORREF>(-1));
        if (!AddVectorsAndSave(*d, shown.bVectors ? vdb : nullptr, path, type, version, error)) {
            ::unlink(temp);
            return FALSE;
        }
        // Committed last, so a drawing that fails to write leaves an old raster file as it was.
        return SaveAsCommit(temp, values.strRasterRef, &error);
    }
    return AddVectorsAndSave(*d, shown.bVectors ? vdb : nullptr, path, type, version, error);
}

int CSaveAsCadHost::ShowOptionPage(CQentXPDoc* doc, const CSaveAsFT& entry, CSaveAsValues& values,
                                   const CString& initialName, const CString& target) {
    return RunSaveAsOptionPage(doc, entry, values, initialName, target);
}

BOOL CSaveAsCadHost::ChooseRasterPages(int& choice, const CString& example, BOOL oneFile) {
    return RunSaveRasterChoice(choice, example, oneFile);
}

BOOL CSaveAsCadHost::WriteDgn(CQentXPDoc* doc, const CString& path, CString& error) {
    auto* dgn = dynamic_cast<CTDgn*>(doc->m_pDgn);
    if (!dgn) {
        error = "The document holds no DGN drawing.";
        return FALSE;
    }
    if (!dgn->SaveAs(path)) {
        error = dgn->GetErrorText();
        // A failed save may come without a text; the user then gets at least the file name.
        if (error.IsEmpty()) error.Format("%s could not be written.", path.GetString());
        return FALSE;
    }
    return TRUE;
}

void CSaveAsCadHost::SaveDwgAs(CQentXPDoc* doc) {
    auto* own = doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    if (!own) return;
    IDocumentHost& docHost = GetDocumentHost();
    CObList* entities = doc->m_pVdb ? doc->m_pVdb->GetEntityList() : nullptr;
    // Decides the dialog's preset: 2 stands for the vectors being included, and the same value is
    // tested after the first write.
    const BOOL hasVectors = entities && entities->GetCount() > 0;
    CFileDialogSaveDwg dlg(hasVectors ? 2 : 0, nullptr, own->GetFileName(),
                           SaveDialogFlags(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), CTDwg::GetSaveFilter(), nullptr);
    // The dialog counts filters from 1 and the format table from 0, so the third filter is row 2.
    // The filter text must list the formats in the table's order.
    dlg.m_ofn.nFilterIndex = CTDwg::FindSaveFormat(-1, -1, -1) + 1;
    if (dlg.DoModal() != IDOK) return;
    const auto& rows = GetSaveFormats();
    const int row = static_cast<int>(dlg.m_ofn.nFilterIndex) - 1;
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const CSaveFormat& r = rows[row];
    int version = r.nVersion;
    // Only the DXF rows, type 1 without a DWF code, raise the question.
    if (r.nFileType == 1 && r.nDwfCode == -1 && !ChooseVersionThatHoldsTheDrawing(*own, version)) return;
    const CString target = dlg.GetPathName();
    CWaitCursor wait;
    CString error;
    const CString temp = SaveAsTempBeside(target, &error);
    if (temp.IsEmpty()) {
        docHost.MessageBox(error, MB_OK);
        return;
    }
    BOOL ok = FALSE;
    try {
        ok = own->SaveAs(temp, r.nFileType, version, r.nDwfCode);
        if (!ok) error = own->GetErrorText();
        if (ok && dlg.m_nOption == 2) {
            // Read back, add the vectors and write again in the same type and version.
            CTDwg d(temp, CString(), nullptr, CString(), TRUE);
            // The order matters: the second write over the temporary file happens only once the
            // drawing has been read back and has taken the vectors.
            ok = d.IsOpen() && doc->m_pVdb->ExportToDwg(d.GetDwgHost(), nullptr) &&
                 d.SaveAs(temp, r.nFileType, version, r.nDwfCode);
            if (!ok) error = d.GetErrorText().IsEmpty() ? CString("The vectors could not be added.") : d.GetErrorText();
        }
    } catch (...) {
        // An exception counts as a failed write, so the clean-up below still removes the temporary
        // file.
        ok = FALSE;
        error.Format("%s could not be written.", target.GetString());
    }
    // The target is not touched before this commit. A failed write skips it, and a failed commit
    // supplies its own error text; both end with the message.
    if (!ok || !SaveAsCommit(temp, target, &error)) {
        ::unlink(temp);
        docHost.MessageBox(error, MB_OK);
    }
}

int CSaveAsCadQuestions::AskIgesCurveType() {
    CDExportIGES dlg;
    return dlg.DoModal() == IDOK ? dlg.EntityType() : 0;
}
