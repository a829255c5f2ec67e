// The print commands of the view: the print dialog and what follows it (the
// printer, the raster target or the preview), print all open documents,
// print setup, and the print loop on the application's printer.
#include <memory>
#include <vector>

#include "afxdlgs.h"
#include "afxprint.h"
#include "afxwin.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/printers.h"
#include "raster/traster.h"
#include "vector/vdb.h"
#include "view/paperframe.h"
#include "view/printpreview.h"
#include "view/qentxpview.h"
#include "view/viewdialogs.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

// The first view of every open document of the application's first
// template, in the template's order.
std::vector<CQentXPView*> FirstViewsOfOpenDocuments() {
    std::vector<CQentXPView*> out;
    CWinApp* app = AfxGetApp();
    POSITION tpl = app ? app->GetFirstDocTemplatePosition() : nullptr;
    CDocTemplate* first = tpl ? app->GetNextDocTemplate(tpl) : nullptr;
    for (POSITION pos = first ? first->GetFirstDocPosition() : nullptr; pos;) {
        CDocument* doc = first->GetNextDoc(pos);
        POSITION v = doc ? doc->GetFirstViewPosition() : nullptr;
        if (auto* view = v ? dynamic_cast<CQentXPView*>(doc->GetNextView(v)) : nullptr) out.push_back(view);
    }
    return out;
}

// Leaves the window-update lock the print commands take.
struct CUpdateLock {
    explicit CUpdateLock(CWnd* wnd) : m_wnd(wnd && wnd->m_hWnd ? wnd : nullptr) {
        if (m_wnd) m_wnd->LockWindowUpdate();
    }
    ~CUpdateLock() {
        if (m_wnd) m_wnd->UnlockWindowUpdate();
    }
    CUpdateLock(const CUpdateLock&) = delete;
    CUpdateLock& operator=(const CUpdateLock&) = delete;
    CWnd* m_wnd;
};

// The paper frame given back to the selection.
void ReleasePaperFrame(CQentXPView* view) {
    if (!view->m_pPaperFrame) return;
    view->m_pPaperFrame->Release();
    delete view->m_pPaperFrame;
    view->m_pPaperFrame = nullptr;
}

// The paper frame of the selection, made again; none when the selection is
// not one paper frame.
void RebuildPaperFrame(CQentXPView* view) {
    ReleasePaperFrame(view);
    CQentXPDoc* doc = view->GetDocument();
    if (!doc || !doc->m_pVdb) return;
    auto frame = std::make_unique<CPaperFrame>(doc->m_pVdb);
    if (frame->GetEntity()) view->m_pPaperFrame = frame.release();
}

// The dialog's values become the view's and the program's: a paper head
// without any item is switched off.
void TakePrintValues(CQentXPView* view, const CPrintSettings& values) {
    CTRaster* batch = view->m_print.m_pBatchRaster;
    const BYTE last = view->m_print.m_bLastOfBatch;
    view->m_print = values;
    view->m_print.m_pBatchRaster = batch;
    view->m_print.m_bLastOfBatch = last;
    CPrintSettings& s = view->m_print;
    if (s.m_bPaperHead && !s.m_bFileName && !s.m_bTime && !s.m_bScale && !s.m_bText) s.m_bPaperHead = 0;
    s.Store(GetViewHost());
}

} // namespace

void CQentXPView::OnFilePrint() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    CPrintDialogValues values;
    values.settings = m_print;
    RebuildPaperFrame(this);
    values.selectedArea = m_pPaperFrame || doc->m_pRasterSel;
    if (m_pPaperFrame)
        values.settings.m_nWhat = 2;
    else if (!values.selectedArea && values.settings.m_nWhat == 2)
        values.settings.m_nWhat = 0;
    values.pages = doc->m_nPageCount >= 2 ? m_print.m_bAllPages : -1;
    const int result = GetViewDialogs().RunPrint(this, values);
    TakePrintValues(this, values.settings);
    if (result == IDOK) {
        CUpdateLock lock(this);
        PrintDocument(nullptr);
    } else if (result == IViewDialogs::kPrintDialogPreview) {
        m_bKeepFrame = 1;
        OnFilePrintPreview();
        m_bKeepFrame = 0;
    }
    // A frame no print took is given back to the selection.
    ReleasePaperFrame(this);
}

void CQentXPView::OnFilePrintDirect() { PrintDocument(nullptr); }

void CQentXPView::OnFilePrintAll() {
    CPrintDialogValues values;
    values.settings = m_print;
    values.settings.m_nWhat = 0;
    values.settings.m_bAllPages = 1;
    values.pages = 1;
    values.selectedArea = TRUE;
    values.allDocuments = TRUE;
    const int result = GetViewDialogs().RunPrint(this, values);
    TakePrintValues(this, values.settings);
    if (result != IDOK) return;
    CUpdateLock lock(this);
    const std::vector<CQentXPView*> views = FirstViewsOfOpenDocuments();
    // The documents printed to raster gather their sheets in one raster,
    // handed from each to the next; the last saves it.
    CTRaster* shared = nullptr;
    for (size_t i = 0; i < views.size(); ++i) {
        CQentXPView* v = views[i];
        if (v != this) v->m_print = m_print;
        v->m_print.m_pBatchRaster = shared;
        v->m_print.m_bLastOfBatch = i + 1 == views.size();
        const BOOL ok = v->PrintDocumentNow();
        shared = v->m_print.m_pBatchRaster;
        v->m_print.m_pBatchRaster = nullptr;
        v->m_print.m_bLastOfBatch = 1;
        // A document that failed or was stopped ends the batch: its message
        // has been shown, and nothing of the batch is saved.
        if (!ok) break;
    }
    delete shared;
}

void CQentXPView::PrintDocument(CObject* pArg) {
    if (pArg)
        OnFilePrint();
    else
        PrintDocumentNow();
}

BOOL CQentXPView::PrintDocumentNow() {
    return m_print.m_strRasterName.IsEmpty() ? PrintToPrinter() : PrintToRasterFiles();
}

void CQentXPView::OnFilePrintPreview() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    if (!m_bKeepFrame) {
        RebuildPaperFrame(this);
        if (m_pPaperFrame) m_print.m_nWhat = 2;
    }
    IViewHost& host = GetViewHost();
    if (m_pTabStrip) m_pTabStrip->Show(FALSE);
    host.EnableStatusBar(FALSE);
    if (!m_print.m_strRasterName.IsEmpty())
        PreviewToFile();
    else
        RunPrintPreview(this);
    if (m_pTabStrip) m_pTabStrip->Show(TRUE);
    host.EnableStatusBar(TRUE);
}

void CQentXPView::PreviewToFile() {
    m_bEmptyView = 1;
    if (m_hWnd) RedrawNow();
    const int result = GetViewDialogs().RunPreviewToFile(this);
    m_bEmptyView = 0;
    if (m_hWnd) Invalidate(FALSE);
    if (result == IDOK && m_hWnd) PostMessage(WM_COMMAND, ID_FILE_PRINT, 0);
}

BOOL CQentXPView::OnPreparePrinting(CPrintInfo* pInfo) {
    if (!pInfo) return FALSE;
    pInfo->m_bDirect = TRUE;
    if (pInfo->m_hPrinterDC) return DoPreparePrinting(pInfo);
    const PRINTERDEVICE& printer = AfxGetAppPrinter();
    // A file printer writes the file the user names.
    if (printer.port == kFilePort) {
        const BOOL ps = printer.target == PrintTarget::PostScript;
        CQentXPDoc* doc = GetDocument();
        CString name = doc ? doc->GetTitle() : CString();
        const int dot = name.ReverseFind('.');
        if (dot > 0) name = name.Left(dot);
        CFileDialog dlg(FALSE, ps ? "ps" : "pdf", name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        ps ? "PostScript (*.ps)|*.ps||" : "Portable Document Format (*.pdf)|*.pdf||", this);
        if (dlg.DoModal() != IDOK || dlg.GetPathName().IsEmpty()) return FALSE;
        pInfo->m_strOutput = dlg.GetPathName();
    }
    pInfo->m_hPrinterDC = CreatePrinterDeviceDC(printer);
    if (!pInfo->m_hPrinterDC) {
        AfxMessageBox("The printer \"" + CString(printer.name.c_str()) + "\" cannot be used.",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return DoPreparePrinting(pInfo);
}

BOOL CQentXPView::PrintToPrinter() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return FALSE;
    CPrintInfo info;
    if (!OnPreparePrinting(&info)) return FALSE;
    const HDC hdc = info.m_hPrinterDC;
    CDC dc;
    dc.Attach(hdc);
    dc.m_bPrinting = TRUE;
    OnBeginPrinting(&dc, &info);
    IViewHost& host = GetViewHost();
    DOCINFO di{};
    di.cbSize = sizeof(DOCINFO);
    const CString title = doc->GetTitle();
    di.lpszDocName = title;
    di.lpszOutput = info.m_strOutput.IsEmpty() ? nullptr : info.m_strOutput.GetString();
    BOOL ok = info.m_bContinuePrinting && info.GetMaxPage() > 0;
    BOOL stopped = !ok;
    BOOL started = FALSE;
    CString error;
    if (ok) {
        started = dc.StartDoc(&di) > 0;
        if (!started) {
            ok = FALSE;
            error = info.m_strOutput.IsEmpty() ? CString("The print job could not be started.")
                                               : "\"" + info.m_strOutput + "\" cannot be written.";
        }
    }
    for (UINT n = info.GetMinPage(); ok && n <= info.GetMaxPage(); ++n) {
        // "n / N" while the sheets print; Escape stops before the next sheet.
        CString progress;
        progress.Format("%u / %u", n, info.GetMaxPage());
        host.SetStatusText(progress);
        if (GetAsyncKeyState(VK_ESCAPE) < 0) {
            ok = FALSE;
            stopped = TRUE;
            break;
        }
        info.m_nCurPage = n;
        if (dc.StartPage() <= 0) {
            ok = FALSE;
            error = "A sheet could not be started.";
            break;
        }
        info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        OnPrint(&dc, &info);
        if (dc.EndPage() <= 0) {
            ok = FALSE;
            error = "A sheet could not be finished.";
        }
    }
    if (ok) {
        // A queue sends the job here; a refusal comes with the scheduler's text.
        if (dc.EndDoc() <= 0) {
            ok = FALSE;
            const std::string why = GetPrintErrorText();
            error = why.empty() ? CString("The print job could not be finished.") : CString(why.c_str());
        }
    } else if (started) {
        dc.AbortDoc();
    }
    OnEndPrinting(&dc, &info);
    dc.Detach();
    DeleteDC(hdc);
    host.SetStatusText(stopped && started ? CString("Printing stopped; nothing was printed.") : CString());
    if (!ok && !error.IsEmpty()) AfxMessageBox("Printing failed: " + error, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}
