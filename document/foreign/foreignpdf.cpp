// PDF files as documents (kind 6): the PDF reader on the file, the markup
// set up over its current page and a header-only raster of that page's pixel
// size, which the document's raster tools measure against.
#include <algorithm>
#include <cmath>
#include <memory>

#include "document/foreign/foreigncad.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/vdb.h"

namespace {

CTPdf* PdfOf(CQentXPDoc* doc) { return doc ? dynamic_cast<CTPdf*>(doc->m_pPdf) : nullptr; }

// A raster without pixels of the page's pixel size at its resolution; a page
// that gave no pixels still gets a one-pixel raster at 300 dpi.
CRaster* MakePdfPageRaster(CQentXPDoc* doc, CTPdf& pdf) {
    const CSize size = pdf.GetPageSize();
    const int dpi = pdf.GetPageDpi();
    auto* raster = new CRaster(std::max<int>(1, size.cx), std::max<int>(1, size.cy), dpi > 0 ? dpi : 300);
    raster->m_pOwnerDoc = doc;
    return raster;
}

// The page's record and the header-only raster follow the reader.
void FollowReader(CQentXPDoc* doc, CTPdf& pdf) {
    doc->PageRecord(doc->m_nCurPage)->m_dRotation = pdf.GetRotationAngle();
    delete doc->m_pRaster;
    doc->m_pRaster = MakePdfPageRaster(doc, pdf);
}

// The current page shown as its record says. The record holds the rotation
// the page was shown at (the reader's rotation, its own /Rotate included),
// so a stored rotation turns the reader in quarter turns until it shows the
// page so; a record without one takes the reader's rotation. The header-only
// raster follows the reader.
void ShowPageAsRecorded(CQentXPDoc* doc, CTPdf& pdf) {
    CQZVPage* page = doc->PageRecord(doc->m_nCurPage);
    constexpr double kQuarter = M_PI / 2;
    if (std::fabs(page->m_dRotation) > 0.01) {
        const long turns = std::lround((page->m_dRotation - pdf.GetRotationAngle()) / kQuarter);
        for (long n = ((turns % 4) + 4) % 4; n > 0; --n) pdf.Rotate(90);
    }
    FollowReader(doc, pdf);
}

}  // namespace

BOOL CForeignCadReaders::OpenPdfFile(CQentXPDoc* doc, const CString& path, CString& reason, BOOL& final) {
    auto reader = std::make_unique<CTPdf>(path, 0);
    if (reader->IsPasswordProtected()) {
        reason = reader->GetOpenError();
        final = TRUE;
        return FALSE;
    }
    if (!reader->IsOpened()) {
        // A PDF file has its header "%PDF-" within its first 1024 bytes.
        const std::string head = ReadFileHead(path, 1024);
        if (head.find("%PDF-") != std::string::npos) reason = reader->GetOpenError();
        return FALSE;
    }
    CTPdf& pdf = *reader;
    doc->m_nKind = 6;
    doc->m_nPageCount = std::max(1, pdf.GetPageCount());
    doc->m_nCurPage = 0;
    const CSize size = pdf.GetPageSize();
    const int dpi = pdf.GetPageDpi();
    delete doc->m_pPdf;
    doc->m_pPdf = reader.release();
    doc->SetUpMarkup(size.cx, size.cy, dpi > 0 ? dpi : 300, path, 0);
    ShowPageAsRecorded(doc, pdf);
    if (doc->m_nPageCount > 1) doc->m_nInitialTool = 14;
    return TRUE;
}

BOOL CForeignCadReaders::OpenPdfPart(CQentXPDoc* doc, const CString& path) {
    auto reader = std::make_unique<CTPdf>(path, 0);
    if (!reader->IsOpened()) return FALSE;
    CTPdf& pdf = *reader;
    delete doc->m_pPdf;
    doc->m_pPdf = reader.release();
    // The container's current page is the one shown.
    const int page = std::clamp(doc->m_nCurPage, 0, std::max(0, pdf.GetPageCount() - 1));
    if (page != 0) pdf.SelectPage(page, TRUE, FALSE);
    doc->m_nCurPage = std::max(0, pdf.GetCurrentPage());
    ShowPageAsRecorded(doc, pdf);
    return TRUE;
}

CString CForeignCadReaders::GetPdfFile(CQentXPDoc* doc) {
    CTPdf* pdf = PdfOf(doc);
    return pdf ? pdf->GetPath() : CString();
}

BOOL CForeignCadReaders::SelectPdfPage(CQentXPDoc* doc, int index) {
    CTPdf* pdf = PdfOf(doc);
    if (!pdf) return FALSE;
    const BOOL changed = pdf->SelectPage(index, TRUE, FALSE);
    delete doc->m_pRaster;
    doc->m_pRaster = MakePdfPageRaster(doc, *pdf);
    // A page the reader refused leaves the document on its current page.
    doc->m_nCurPage = std::max(0, pdf->GetCurrentPage());
    doc->PageRecord(doc->m_nCurPage)->m_dRotation = pdf->GetRotationAngle();
    return changed;
}

CSize CForeignCadReaders::GetPdfDrawingSize(CQentXPDoc* doc) {
    CTPdf* pdf = PdfOf(doc);
    return pdf ? pdf->GetPageExtent() : CSize(0, 0);
}

BOOL CForeignCadReaders::RotatePdfPage(CQentXPDoc* doc, int degrees) {
    CTPdf* pdf = PdfOf(doc);
    if (!pdf) return FALSE;
    pdf->Rotate(degrees);
    FollowReader(doc, *pdf);
    return TRUE;
}
