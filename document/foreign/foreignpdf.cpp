// PDF files as documents (kind 6): the PDF reader on the file, the markup
// set up over its current page and a header-only raster of that page's pixel
// size, which the document's raster tools measure against.
#include <algorithm>
#include <memory>

#include "document/foreign/foreigncad.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/vdb.h"

namespace {

// The document owns its PDF reader as it owns its CAD hosts: through an
// object it deletes when its contents go.
class CPdfDocReader : public CObject {
public:
    explicit CPdfDocReader(const CString& path) : pdf(path, 0) {}
    CTPdf pdf;
};

CTPdf* PdfOf(CQentXPDoc* doc) {
    auto* reader = dynamic_cast<CPdfDocReader*>(doc->m_pPdf);
    return reader ? &reader->pdf : nullptr;
}

// A raster without pixels of the page's pixel size at its resolution; a page
// that gave no pixels still gets a one-pixel raster at 300 dpi.
CRaster* MakePdfPageRaster(CQentXPDoc* doc, CTPdf& pdf) {
    const CSize size = pdf.GetPageSize();
    const int dpi = pdf.GetPageDpi();
    auto* raster = new CRaster(std::max<int>(1, size.cx), std::max<int>(1, size.cy), dpi > 0 ? dpi : 300);
    raster->m_pOwnerDoc = doc;
    return raster;
}

}  // namespace

BOOL CForeignCadReaders::OpenPdfFile(CQentXPDoc* doc, const CString& path) {
    auto reader = std::make_unique<CPdfDocReader>(path);
    if (!reader->pdf.IsOpened()) return FALSE;
    CTPdf& pdf = reader->pdf;
    doc->m_nKind = 6;
    doc->m_nPageCount = std::max(1, pdf.GetPageCount());
    doc->m_nCurPage = 0;
    const CSize size = pdf.GetPageSize();
    const int dpi = pdf.GetPageDpi();
    delete doc->m_pPdf;
    doc->m_pPdf = reader.release();
    doc->SetUpMarkup(size.cx, size.cy, dpi > 0 ? dpi : 300, path, 0);
    delete doc->m_pRaster;
    doc->m_pRaster = MakePdfPageRaster(doc, pdf);
    if (doc->m_nPageCount > 1) doc->m_nInitialTool = 14;
    return TRUE;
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

CTPdf* CForeignCadReaders::GetPdf(CQentXPDoc* doc) { return doc ? PdfOf(doc) : nullptr; }
