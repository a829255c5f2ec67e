// The view's print loop: the sheet grid of the print area, one tile printed
// a sheet, and printing into raster files.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include <unistd.h>

#include "afxwin.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/paperframe.h"
#include "view/printtiles.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

// Splits a print area into a grid of sheet-sized tiles, draws the tile that belongs to a sheet
// number, and runs the raster print up to the saved files. OnBeginPrinting saves the view's state,
// lets ComputePrintTiles fill the m_nTile fields and sets the sheet count. OnPrint turns a sheet
// number back into a page and a tile, and OnEndPrinting restores the state. The order matters,
// because OnPrint reads the grid left by the last ComputePrintTiles call. PrintToRasterFiles
// drives all three itself, without a printer DC.
int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, INT_MAX)); }

// The raster depth code of the print-to-raster colour choice: 0 and 1 draw
// in colour (0 is reduced to 1 bit afterwards), 2 at 8 bits, 3 at 24.
int RasterDepthOf(int color) { return color == 2 ? -8 : -24; }

}  // namespace

CRect CQentXPView::GetPrintArea(int what, BOOL withPenWidths) {
    CQentXPDoc* doc = GetDocument();
    // A selected area needs a paper frame, or a raster selection with a graph to convert its
    // pixels. With neither, the whole document is taken.
    if (what == 2 && !m_pPaperFrame && (!doc || !doc->m_pRasterSel || !m_pGraph)) what = 0;
    CRect area;
    switch (what) {
    case 1: area = m_rcVisible; break;
    case 2:
        if (m_pPaperFrame) {
            area = CRect(m_pPaperFrame->GetBoundRect());
        } else {
            CRect box;
            doc->m_pRasterSel->GetRgnBox(&box);
            area = CRect(m_pGraph->PixelToWorld(box.left, box.top), m_pGraph->PixelToWorld(box.right, box.bottom));
        }
        break;
    default: area = GetDocumentExtent(withPenWidths); break;
    }
    // The two converted corners need not arrive in left-top, right-bottom order, so the sides are
    // sorted before a caller takes a width or height.
    area.NormalizeRect();
    return area;
}

void CQentXPView::ComputePrintTiles(CDC* pDC) {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !m_pGraph) return;
    // The fallback is written into m_print itself, so later calls keep printing the whole document
    // as well.
    if (m_print.m_nWhat == 2 && !m_pPaperFrame && !doc->m_pRasterSel) m_print.m_nWhat = 0;
    const CRect area = GetPrintArea(m_print.m_nWhat, m_print.m_bUsePenwidth);
    double sheetW = 0, sheetH = 0;
    if (!m_print.m_strRasterName.IsEmpty() || !pDC) {
        CSize paper;
        if (GetViewHost().GetPaperSize(m_print.m_nRasterSize, paper)) {
            // Paper sizes come in 1/10000 mm: 2100000 gives 210 mm. If no size is found, both
            // sheet sides go into the grid as 0.
            sheetW = paper.cx / 10000.0;
            sheetH = paper.cy / 10000.0;
        }
    } else {
        sheetW = pDC->GetDeviceCaps(HORZSIZE);
        sheetH = pDC->GetDeviceCaps(VERTSIZE);
        if (m_print.m_bNoMargins && sheetW > 0) {
            // The DC's dots per inch, won back from the printable width: 2362 dots over 200 mm
            // give 299.97, rounded to 300. A physical width of 2480 dots then makes a 210 mm
            // sheet, margins included.
            const double r = std::floor(pDC->GetDeviceCaps(HORZRES) * 25.4 / sheetW + 0.5);
            if (r > 0) {
                sheetW = std::floor(pDC->GetDeviceCaps(PHYSICALWIDTH) / r * 25.4 + 0.5);
                sheetH = std::floor(pDC->GetDeviceCaps(PHYSICALHEIGHT) / r * 25.4 + 0.5);
            }
        }
    }
    const CPrintTiles grid = ComputeTileGrid(area, sheetW, sheetH, m_print.m_dScale1, m_print.m_dScale2, m_print.m_bFit);
    m_nTileCount = grid.Count();
    // The area of the grid is kept, not the one asked for, so that the origin and tile sizes below
    // belong together.
    m_rcPrintArea = grid.area;
    m_nTileOrgX = grid.area.left;
    m_nTileOrgY = grid.area.top;
    m_nTileCols = ClampToInt(grid.columns);
    m_nTileRows = ClampToInt(grid.rows);
    m_nTileWidth = ClampToInt(grid.area.Width() / grid.columns);
    m_nTileHeight = ClampToInt(grid.area.Height() / grid.rows);
}

void CQentXPView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    CQentXPDoc* doc = GetDocument();
    m_bPrintingStarted = 1;
    // Paired with the +1 in OnEndPrinting, which therefore has to follow every call of this
    // method.
    GetViewHost().ChangePrintingGate(-1);
    // A raster document's view may still be without a graph here; one is made so that the document
    // can be measured and drawn.
    if (!m_pGraph && doc && doc->m_pRaster) {
        m_pGraph = new CTGraph(doc->m_pRaster);
        m_pGraph->m_pWnd = this;
        m_rcVisible = GetDocumentExtent(TRUE);
        if (doc->m_pVdb) doc->m_pVdb->SetPixelSize(m_pGraph, 1.0);
    }
    if (!m_pGraph || !doc) return;
    m_pGraph->PushState();
    m_rcSavedVisible = m_rcVisible;
    m_nSavedPage = doc->GetCurrentPage();
    // A preview computes its sheets on the printer's DC.
    if (m_pAttribDC) pDC = m_pAttribDC;
    if (pDC && m_print.m_strRasterName.IsEmpty()) {
        pDC->SetViewportOrg(0, 0);
        pDC->SetWindowOrg(0, 0);
    }
    m_nPreview = pInfo && pInfo->m_bPreview ? 1 : 0;
    // An empty list tells OnPrint that all sheets belong to the current page, so counts of an
    // earlier print must not stay in it.
    m_aTilesPerPage.RemoveAll();
    long long count = 0;
    if (!m_print.m_bAllPages || doc->m_nPageCount < 2) {
        ComputePrintTiles(pDC);
        count = m_nTileCount;
    } else {
        m_nFirstPage = m_nPreparedPage = 0;
        for (int i = 0; i < doc->m_nPageCount; ++i) {
            doc->SetPage(i, this, TRUE, 2);
            ComputePrintTiles(pDC);
            m_aTilesPerPage.Add(ClampToInt(m_nTileCount));
            count += m_nTileCount;
        }
        // The loop leaves the last page and its grid loaded. The first page is set and measured
        // again, because m_nPreparedPage already says 0 and OnPrint would not reload it.
        doc->SetPage(m_nFirstPage, this, TRUE, 2);
        if (doc->m_pVdb) doc->m_pVdb->m_bExtentDirty = 1;
        ComputePrintTiles(pDC);
    }
    // Held to 1 to 65535, so a count of 0 still leaves one sheet. The question below shows the
    // unclamped count.
    if (pInfo) pInfo->SetMaxPage(static_cast<UINT>(std::clamp<long long>(count, 1, 0xFFFF)));
    // A print of very many sheets is a likely mistake of scale: asked first.
    if (count > CPrintTiles::kAskAbove && pInfo) {
        CString ask;
        ask.Format("This print needs %lld sheets. Print them all?", count);
        if (AfxMessageBox(ask, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // Both print loops test this flag after OnBeginPrinting and then print no sheet, but
            // they still call OnEndPrinting.
            pInfo->m_bContinuePrinting = FALSE;
            pInfo->SetMaxPage(0);
        }
    }
}

void CQentXPView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    CQentXPDoc* doc = GetDocument();
    if (!m_pGraph || !doc || !pDC || !pInfo) return;
    pDC->SetMapMode(MM_TEXT);
    // The sheet's geometry comes from the printer's DC, also when a preview
    // draws it into its window.
    CDC* attrib = m_pAttribDC ? m_pAttribDC : pDC;
    // Sheet numbers start at 1, tile indexes at 0.
    long long t = static_cast<long long>(pInfo->m_nCurPage) - 1;
    if (m_aTilesPerPage.GetSize() > 0) {
        int i = 0;
        // Takes off the tiles of whole pages until the rest falls inside one. With 4, 2 and 3
        // tiles, sheet 6 starts as t = 5, becomes 1 after the first page, and stops at i = 1: the
        // second tile of the second page. The last page is never taken off, so i stays a valid
        // index.
        for (; i < m_aTilesPerPage.GetSize() - 1 && t >= m_aTilesPerPage[i]; ++i) t -= m_aTilesPerPage[i];
        // Setting a page and computing its grid is done only when the sheet falls on another page
        // than the one before.
        if (i != m_nPreparedPage) {
            m_nPreparedPage = i;
            doc->SetPage(m_nFirstPage + i, this, TRUE, 2);
            if (doc->m_pVdb) doc->m_pVdb->m_bExtentDirty = 1;
            ComputePrintTiles(attrib);
        }
    }
    CRect sheet;
    double aspect = 1.0;
    if (!m_print.m_strRasterName.IsEmpty()) {
        sheet = m_rcRasterPage;
    } else if (m_pAttribDC && !m_rcPreviewSheet.IsRectEmpty()) {
        sheet = m_rcPreviewSheet;
    } else {
        sheet.SetRect(0, 0, attrib->GetDeviceCaps(HORZRES), attrib->GetDeviceCaps(VERTRES));
        // A printer DC has its origin at the corner of the printable area, so a sheet without
        // margins starts at negative coordinates.
        if (m_print.m_bNoMargins)
            sheet.InflateRect(attrib->GetDeviceCaps(PHYSICALOFFSETX), attrib->GetDeviceCaps(PHYSICALOFFSETY));
        const int ax = attrib->GetDeviceCaps(ASPECTX), ay = attrib->GetDeviceCaps(ASPECTY);
        if (ax > 0 && ay > 0) aspect = ay / ax;
    }
    m_rcSheet = sheet;
    // At least 1, so that the division below is defined even when the grid has no columns.
    const long long cols = std::max(1, m_nTileCols);
    // Tiles run left to right, then down: with 3 columns, t = 4 is column 1 of row 1, both counted
    // from 0. The 64-bit type keeps the products below from overflowing an int.
    const long long col = t % cols, row = t / cols;
    const long long left = m_nTileOrgX + col * m_nTileWidth, top = m_nTileOrgY + row * m_nTileHeight;
    const CRect tile(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + m_nTileWidth),
                     static_cast<int>(top + m_nTileHeight));
    // Must come before m_rcVisible is set, which is read back through the mapping made here.
    m_pGraph->FitWorldRect(sheet.left, sheet.top, sheet.right, sheet.bottom, tile.left, tile.top, tile.right,
                           tile.bottom, aspect);
    // The sheet's own corners: a sheet that does not start at (0, 0) (a
    // preview's) shows all of its tile.
    m_rcVisible = CRect(m_pGraph->DeviceToWorld(sheet.left, sheet.top), m_pGraph->DeviceToWorld(sheet.right, sheet.bottom));
    m_pGraph->SetDC(pDC);
    OnDraw(pDC);
}

void CQentXPView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
    CQentXPDoc* doc = GetDocument();
    // The raster loop leaves this flag set after its last sheet.
    m_bEmptyView = 0;
    IViewHost& host = GetViewHost();
    host.ChangePrintingGate(+1);
    if (m_hWnd) UnlockWindowUpdate();
    if (m_pGraph) m_pGraph->PopState();
    if (doc && doc->GetCurrentPage() != m_nSavedPage) {
        doc->SetPage(m_nSavedPage, this, TRUE, 2);
        if (doc->m_pVdb) doc->m_pVdb->m_bExtentDirty = 1;
    }
    m_rcVisible = m_rcSavedVisible;
    m_rcPrintArea.SetRectEmpty();
    m_aTilesPerPage.RemoveAll();
    if (m_pTabStrip) m_pTabStrip->Show(TRUE);
    host.EnableStatusBar(TRUE);
    if (m_hWnd) SetTimer(kTimerAfterPrint, 100, nullptr);
    // The print uses up the paper frame. The null pointer set below makes the later
    // ReleasePaperFrame in OnFilePrint do nothing.
    if (m_pPaperFrame) m_pPaperFrame->Release();
    delete m_pPaperFrame;
    m_pPaperFrame = nullptr;
    m_nPreview = 0;
    m_bPrintingStarted = 0;
}

BOOL CQentXPView::PrintToRasterFiles() {
    CQentXPDoc* doc = GetDocument();
    CSize paper;
    const int dpi = m_print.m_nRasterDpi;
    // Checked before OnBeginPrinting, so this return leaves no print state to undo.
    if (!doc || dpi <= 0 || !GetViewHost().GetPaperSize(m_print.m_nRasterSize, paper) || paper.cx <= 0 ||
        paper.cy <= 0) {
        AfxMessageBox("Printing to raster needs a paper size and a dpi above 0.", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CPrintInfo info;
    // The null DC makes ComputePrintTiles measure the sheets by the chosen paper size.
    OnBeginPrinting(nullptr, &info);
    // There are 254000 paper units to an inch: a width of 2100000 at 300 dpi is 2480.3 pixels,
    // rounded to 2480.
    m_rcRasterPage.SetRect(0, 0, static_cast<int>(paper.cx / 254000.0 * dpi + 0.5),
                           static_cast<int>(paper.cy / 254000.0 * dpi + 0.5));
    // The batch raster is shared by the documents of a print-all batch; a
    // single print owns its own.
    std::unique_ptr<CTRaster> own;
    // Not an owning pointer: the raster belongs to m_print or, once the first sheet of a single
    // print is made, to own.
    CTRaster* batch = m_print.m_pBatchRaster;
    CString error;
    IViewHost& host = GetViewHost();
    BOOL stopped = !info.m_bContinuePrinting;
    for (UINT n = info.m_nCurPage; n <= info.GetMaxPage() && !stopped; ++n) {
        // "n / N" while the sheets print; Escape stops before the next sheet.
        CString progress;
        progress.Format("%u / %u", n, info.GetMaxPage());
        host.SetStatusText(progress);
        // A negative value means the key is down at this moment.
        if (GetAsyncKeyState(VK_ESCAPE) < 0) {
            stopped = TRUE;
            break;
        }
        CRaster sheet(dpi, RasterDepthOf(m_print.m_nRasterColor), m_rcRasterPage.Width(), m_rcRasterPage.Height(), 0,
                      0);
        if (!sheet.IsLoaded()) {
            error = "A sheet raster could not be made.";
            break;
        }
        if (batch) {
            if (batch->InsertPage(&sheet, -1) < 0) {
                error = batch->GetErrorText();
                break;
            }
        } else {
            // Only the first sheet of a print without a batch comes here. Since batch then points
            // to the copy, later sheets are inserted into it.
            own = std::make_unique<CRaster>();
            if (!own->Copy(&sheet)) {
                error = "A sheet raster could not be made.";
                break;
            }
            batch = own.get();
        }
        HDC hdc = batch->GetDC();
        if (!hdc) {
            error = "A sheet raster gave no drawing surface.";
            break;
        }
        {
            CDC dc;
            dc.Attach(hdc);
            dc.m_bPrinting = TRUE;
            m_bEmptyView = 0;
            info.m_nCurPage = n;
            OnPrint(&dc, &info);
            m_bEmptyView = 1;
            dc.m_bPrinting = FALSE;
            // The DC belongs to the raster. Left attached, it would be deleted by the CDC
            // destructor before ReleaseDC gives it back.
            dc.Detach();
        }
        batch->ReleaseDC();
        // Done after the sheet is drawn and its DC released, since colour choice 0 is drawn at 24
        // bits first.
        if (m_print.m_nRasterColor == 0) batch->ChangeColorDepth(1, nullptr, 2, FALSE, FALSE, FALSE);
    }
    OnEndPrinting(nullptr, &info);
    host.SetStatusText("");
    if (stopped) {
        // Nothing is saved of a print the user stopped, also not the batch.
        if (own) own.reset();
        if (m_print.m_pBatchRaster) {
            // The pointer is cleared as well, because OnFilePrintAll takes it back from m_print
            // and deletes it after the batch.
            delete m_print.m_pBatchRaster;
            m_print.m_pBatchRaster = nullptr;
        }
        host.SetStatusText("Printing stopped; nothing was saved.");
        return FALSE;
    }
    // A batch raster of an earlier document stays with the batch.
    if (own && !m_print.m_bLastOfBatch) m_print.m_pBatchRaster = own.release();
    if (!error.IsEmpty()) {
        AfxMessageBox("Printing to raster failed: " + error, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!m_print.m_bLastOfBatch) return TRUE;
    // From here done is the sole owner, whichever way the raster came, and every return below
    // frees it.
    std::unique_ptr<CTRaster> done(own ? own.release() : batch);
    m_print.m_pBatchRaster = nullptr;
    const std::vector<CString> names =
        RasterSheetFileNames(m_print.m_strRasterName, done->GetPageCount(), m_print.m_bRasterMulti);
    // The file dialog asked about the base name only: page files of the same
    // names are replaced only after one question for all of them.
    if (names.size() > 1) {
        std::vector<CString> existing;
        for (const CString& name : names)
            if (::access(name, F_OK) == 0) existing.push_back(name);
        CString question;
        // With three files present the question names the first "and 2 more"; with none it stays
        // empty and is not asked.
        if (existing.size() == 1)
            question = existing[0] + " already exists.\nDo you want to replace it?";
        else if (existing.size() > 1)
            question.Format("%s and %d more of the page files already exist.\nDo you want to replace them?",
                            existing[0].GetString(), static_cast<int>(existing.size() - 1));
        if (!question.IsEmpty() && AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
            host.SetStatusText("Printing stopped; nothing was saved.");
            return FALSE;
        }
    }
    BOOL ok = TRUE;
    // Name i belongs to page i. The first failure ends the loop, and files saved before it stay on
    // disk.
    for (size_t i = 0; i < names.size() && ok; ++i) {
        done->SetPage(static_cast<int>(i));
        ok = done->SaveFile(names[i], m_print.m_nRasterFormat, nullptr, names.size() > 1, doc->GetTitle());
        if (!ok) AfxMessageBox("Saving " + names[i] + " failed: " + done->GetErrorText(), MB_OK | MB_ICONEXCLAMATION);
    }
    // The sheets are freed before the saved files are opened, so both are not held in memory
    // together.
    done.reset();
    // The saved files opened as documents when the settings ask for it.
    if (ok && m_print.m_bRasterOpen)
        if (CWinApp* app = AfxGetApp())
            for (const CString& name : names) app->OpenDocumentFile(name);
    return ok;
}
