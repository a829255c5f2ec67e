// The view drawn off screen: into a new raster (RenderToRaster), onto PDF
// pages (SavePagesAsRaster), and the PDF commands "Save as file..." and
// "Send as e-mail...".
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afxdlgs.h"
#include "afxwin.h"
#include "common/dialogs/filepath.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/pdfdialog.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"

extern char** environ;

namespace {

constexpr int kPdfFormat = 999;
constexpr double kUnitsPerInch = 254000.0;
constexpr int kAutoSizeLimit = 8410000;  // 841 mm: larger drawings raise the dpi

int Round(double v) { return static_cast<int>(std::clamp(std::floor(v + 0.5), double(INT_MIN), double(INT_MAX))); }

// A file name's title: the name without folder and extension.
CString FileTitleOf(const CString& path) {
    int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    CString name = path.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

}  // namespace

// --- the pixel layout of a PDF page ---------------------------------------------------

CPdfPageLayout CPdfPageLayout::Compute(const CPdfOutputSettings& s, CSize drawing, CSize drawn) {
    CPdfPageLayout out;
    if (drawn.cx <= 0 || drawn.cy <= 0) return out;
    out.dpi = std::max(1, s.m_nDpi);
    double pageW = s.m_nWidth, pageH = s.m_nHeight;
    if (s.m_bOrigin) {
        pageW = drawing.cx;
        pageH = drawing.cy;
    } else if (s.m_bAuto) {
        const int larger = std::max(drawing.cx, drawing.cy);
        if (larger > kAutoSizeLimit) out.dpi = Round(double(larger) / kAutoSizeLimit * 300);
    }
    if (pageW <= 0 || pageH <= 0) return out;
    const double u = double(drawn.cx) / drawn.cy;
    // The page (with its margins) must stay within the page raster cap: the
    // dpi comes down until it does.
    const double inches = (pageW / kUnitsPerInch) * (pageH / kUnitsPerInch);
    const double capDpi = std::floor(std::sqrt(double(CQentXPView::kMaxPagePixels) / inches));
    if (out.dpi > capDpi) {
        out.requestedDpi = out.dpi;
        out.dpi = std::max(1, static_cast<int>(capDpi));
    }
    int a = 0, b = 0;
    // The margin is clamped so that at least one pixel is left between them.
    const int fullA = Round(pageW / kUnitsPerInch * out.dpi), fullB = Round(pageH / kUnitsPerInch * out.dpi);
    out.margin = std::max(0, Round(std::max(0, s.m_nMargin) / 25.4 * out.dpi));
    out.margin = std::min(out.margin, std::max(0, (std::min(fullA, fullB) - 1) / 2));
    a = fullA - 2 * out.margin;
    b = fullB - 2 * out.margin;
    if (u < 1) std::swap(a, b);
    if (a <= 0 || b <= 0) return out;
    if (double(a) / b > u) {
        out.picture = CSize(std::max(1, Round(b * u)), b);
    } else {
        out.picture = CSize(a, std::max(1, Round(a / u)));
    }
    out.page = CSize(out.picture.cx + 2 * out.margin, out.picture.cy + 2 * out.margin);
    return out;
}

// --- the off-screen drawing step ----------------------------------------------------

void CQentXPView::DrawOffScreen(CDC* dc, CTGraph* graph, const CRect& world, CSize size, int what) {
    CQentXPDoc* doc = GetDocument();
    IViewHost& host = GetViewHost();
    // Everything is put back on every way out of the paint.
    struct Restore {
        CQentXPView* v;
        CQentXPDoc* doc;
        CTGraph* graph;
        int preview;
        CRect printArea;
        CSize override;
        CPrintSettings print;
        BOOL hadFast;
        int fast;
        BOOL exporting;
        CDC* dc;
        ~Restore() {
            if (hadFast) GetViewHost().StoreSetting("Print_Fast", fast);
            if (doc) doc->m_bExporting = exporting;
            v->m_print = print;
            v->m_szPrintOverride = override;
            v->m_rcPrintArea = printArea;
            v->m_nPreview = preview;
            v->m_pGraph = graph;
            dc->m_bPrinting = FALSE;
        }
    };
    int fast = 1;
    const BOOL hadFast = host.GetSetting("Print_Fast", fast);
    Restore restore{this,           doc,     m_pGraph, m_nPreview, m_rcPrintArea, m_szPrintOverride,
                    m_print,        hadFast, fast,     doc ? doc->m_bExporting : FALSE, dc};
    graph->SetDC(dc);
    dc->m_bPrinting = TRUE;
    m_pGraph = graph;
    m_nPreview = 0;
    m_rcPrintArea = world;
    m_szPrintOverride = size;
    m_print = CPrintSettings();
    int bw = 0, thick = 0;
    host.GetSetting("BwDWG", bw);
    host.GetSetting("ThickLinesDWG", thick);
    m_print.m_bPenBW = bw;
    m_print.m_bUsePenwidth = thick;
    m_print.m_nWhat = what;
    host.StoreSetting("Print_Fast", 1);
    if (doc) doc->m_bExporting = TRUE;
    OnDraw(dc);
}

// --- RenderToRaster -------------------------------------------------------------------

namespace {

// Layers of the view hidden for one drawing, shown as before afterwards:
// the raster, and with others the drawing, metafile and PDF layers.
class CLayersHidden {
public:
    CLayersHidden(CQentXPView* view, BOOL raster, BOOL others)
        : m_view(view),
          m_raster(view->m_bShowRaster),
          m_cad(view->m_bShowCad),
          m_wmf(view->m_bShowWmf),
          m_pdf(view->m_bShowPdf) {
        if (raster) view->m_bShowRaster = 0;
        if (others) view->m_bShowCad = view->m_bShowWmf = view->m_bShowPdf = 0;
    }
    ~CLayersHidden() {
        m_view->m_bShowRaster = m_raster;
        m_view->m_bShowCad = m_cad;
        m_view->m_bShowWmf = m_wmf;
        m_view->m_bShowPdf = m_pdf;
    }
    CLayersHidden(const CLayersHidden&) = delete;
    CLayersHidden& operator=(const CLayersHidden&) = delete;

private:
    CQentXPView* m_view;
    int m_raster, m_cad, m_wmf, m_pdf;
};

// Rows of the colour picture of the vectors drawn at a time (a few megabytes
// for the widest sheets).
constexpr int kInkStripRows = 256;

// The world rectangle drawn is the whole picture, whatever the print
// settings say is printed.
constexpr int kWholeDocument = 0;

} // namespace

void CQentXPView::InkVectorsOnto(CRaster* page, const CTGraph& graph, const CRect& world, int what) {
    ImgPage* target = page->GetPage();
    const CSize size = page->GetSize();
    if (!target || size.cx <= 0 || size.cy <= 0) return;
    CLayersHidden others(this, TRUE, TRUE);
    std::vector<BYTE> row;
    for (int top = 0; top < size.cy; top += kInkStripRows) {
        const int rows = std::min(kInkStripRows, size.cy - top);
        CRaster strip(page->GetDpi(), -24, size.cx, rows, 0, 0);
        HDC hdc = strip.IsLoaded() ? strip.GetDC() : nullptr;
        if (!hdc) return;
        // The strip is the page's rows from top on: the same mapping moved up.
        CTGraph moved(graph);
        moved.m_nOffsetY -= top;
        {
            CDC dc;
            dc.Attach(hdc);
            DrawOffScreen(&dc, &moved, world, CSize(size.cx, rows), what);
            dc.Detach();
        }
        strip.ReleaseDC();
        row.resize(size_t(strip.GetBytesPerLine()));
        for (int y = 0; y < rows; ++y) {
            strip.GetRow(y, row.data());
            for (int x = 0; x < size.cx; ++x) {
                const BYTE* px = &row[size_t(x) * 3];
                if ((px[0] & px[1] & px[2]) != 0xFF) target->PutPixelColor(x, top + y, RGB(0, 0, 0));
            }
        }
    }
    page->NoteChange();
}

CRaster* CQentXPView::RenderToRaster(const CRenderTarget& target) {
    CQentXPDoc* doc = GetDocument();
    if (!doc || target.width <= 0 || target.height <= 0 || target.dpi <= 0) return nullptr;
    CRect world(target.world);
    if (world.left == 0 && world.top == 0 && world.right == 0 && world.bottom == 0) {
        const CSize size = doc->GetDrawingSize();
        world.SetRect(0, 0, size.cx, size.cy);
    }
    if (world.Width() <= 0 || world.Height() <= 0) return nullptr;
    const int bits = target.bits == 8 ? 24 : target.bits;
    // The scan's own page at its own size and resolution: its pixels are
    // copied as they are, so that none moves by the drawing's rounding;
    // only the other layers are drawn over them.
    CRaster* scan = doc->m_pRaster;
    const BOOL ownPixels = m_bShowRaster && IsRasterDocument() && scan->IsLoaded() && !doc->m_pShownOnly &&
                           scan->GetSize() == CSize(target.width, target.height) && scan->GetDpi() == target.dpi &&
                           world == GetRasterWorldRect();
    std::unique_ptr<CRaster> raster;
    if (ownPixels) {
        raster = std::make_unique<CRaster>();
        if (raster->InsertPage(scan, -1) < 0 ||
            (raster->GetBitsPerPixel() != bits &&
             raster->ChangeColorDepth(bits, nullptr, bits == 1 ? 2 : 0, FALSE, FALSE, TRUE) < 0))
            return nullptr;
        raster->SetDpi(target.dpi, FALSE);
    } else {
        raster = std::make_unique<CRaster>(target.dpi, -bits, target.width, target.height, 0, 0);
    }
    if (!raster->IsLoaded()) return nullptr;
    auto graph = std::make_unique<CTGraph>(doc->m_pRaster);
    graph->m_pWnd = this;
    graph->FitWorldRect(0, 0, target.width, target.height, world.left, world.top, world.right, world.bottom, 1.0);
    HDC hdc = raster->GetDC();
    if (!hdc) return nullptr;
    {
        CLayersHidden hidden(this, ownPixels, FALSE);
        CDC dc;
        dc.Attach(hdc);
        DrawOffScreen(&dc, graph.get(), world, CSize(target.width, target.height), kWholeDocument);
        dc.Detach();
    }
    raster->ReleaseDC();
    // A 1-bit page keeps light vectors and markup as ink: the page's own
    // nearest colour would make them white.
    const CObList* entities = doc->m_pVdb ? doc->m_pVdb->GetEntityList() : nullptr;
    if (bits == 1 && m_bShowVector && entities && !entities->IsEmpty())
        InkVectorsOnto(raster.get(), *graph, world, kWholeDocument);
    if (target.bits == 8) raster->ChangeColorDepth(8, nullptr, 256, FALSE, TRUE, TRUE);
    return raster.release();
}

// --- SavePagesAsRaster ----------------------------------------------------------------

BOOL CQentXPView::SavePagesAsRaster(const CString& path, BOOL areaOnly) {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return FALSE;
    if (areaOnly && !doc->m_pRasterSel) areaOnly = FALSE;
    // Raster pixels to world units (the view's context may not exist before
    // its first paint).
    CTGraph pixels(doc->m_pRaster);
    const CTGraph& toWorld = m_pGraph ? *m_pGraph : pixels;
    CRaster result;
    const int startPage = doc->GetCurrentPage();
    std::vector<int> pages;
    if (m_pdf.m_bAll && !areaOnly) {
        for (int i = 0; i < doc->m_nPageCount; ++i) pages.push_back(i);
    } else {
        pages.push_back(startPage);
    }
    int loweredFrom = 0, loweredTo = 0;
    CString error;
    for (int page : pages) {
        if (page != doc->GetCurrentPage()) doc->SetPage(page, this, TRUE, 2);
        const CSize drawing = doc->GetDrawingSize();
        CRect drawn(0, 0, drawing.cx, drawing.cy);
        if (areaOnly) {
            CRect box;
            doc->m_pRasterSel->GetRgnBox(&box);
            drawn = CRect(toWorld.PixelToWorld(box.left, box.top), toWorld.PixelToWorld(box.right, box.bottom));
            drawn.NormalizeRect();
        }
        const CPdfPageLayout layout = CPdfPageLayout::Compute(m_pdf, drawing, drawn.Size());
            if (layout.page.cx <= 0 || layout.page.cy <= 0) continue;   // nothing to draw on this page
        if (layout.requestedDpi > 0) {
            loweredFrom = layout.requestedDpi;
            loweredTo = layout.dpi;
        }
        CRaster sheet(layout.dpi, m_pdf.m_bColor ? -8 : -1, layout.page.cx, layout.page.cy, 0, 0);
        HDC hdc = sheet.IsLoaded() ? sheet.GetDC() : nullptr;
        if (!hdc) {
            error.Format("A page of %d x %d pixels could not be made.", layout.page.cx, layout.page.cy);
            break;
        }
        auto graph = std::make_unique<CTGraph>(doc->m_pRaster);
        graph->m_pWnd = this;
        const int m = layout.margin;
        graph->FitWorldRect(m, m, layout.page.cx - m, layout.page.cy - m, drawn.left, drawn.top, drawn.right,
                            drawn.bottom, 1.0);
        {
            CDC dc;
            dc.Attach(hdc);
            DrawOffScreen(&dc, graph.get(), drawn, layout.page, areaOnly ? 2 : m_print.m_nWhat);
            dc.Detach();
        }
        sheet.ReleaseDC();
        if (result.InsertPage(&sheet, -1) < 0) {
            error = sheet.GetErrorText();
            break;
        }
    }
    if (doc->GetCurrentPage() != startPage) doc->SetPage(startPage, this, TRUE, 2);
    if (error.IsEmpty() && result.GetPageCount() == 0) error = "There is nothing to save: every page is empty.";
    if (error.IsEmpty() && !result.SaveFile(path, kPdfFormat, nullptr, FALSE, doc->GetTitle())) {
        error = result.GetErrorText();
        if (error.IsEmpty()) error = "The PDF file could not be written.";
    }
    if (!error.IsEmpty()) {
        AfxMessageBox(CString("Saving ") + path + " failed:\n" + error, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (loweredFrom > 0) {
        CString text;
        text.Format("The drawing is too large for a page at %d dpi; it was saved at %d dpi.", loweredFrom, loweredTo);
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return TRUE;
}

// --- the commands ---------------------------------------------------------------------

namespace {

CString DefaultPdfName(CQentXPDoc* doc) {
    const CString& source = doc->m_strSourcePath.IsEmpty() ? doc->GetPathName() : doc->m_strSourcePath;
    CString title = FileTitleOf(source);
    if (title.IsEmpty()) title = FileTitleOf(doc->GetTitle());
    return title;
}

}  // namespace

CFileDialogSavePdf::CFileDialogSavePdf(int areaMode, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                                       CWnd* parent)
    : CFileDialogEx(FALSE, defExt, fileName, flags, filter, parent), m_nAreaMode(areaMode) {}

INT_PTR CFileDialogSavePdf::DoModal() {
    // Without a selection the box is left out: it could only be off.
    if (m_nAreaMode != 0) AddCheckButton(kOnlySelectedArea, "Only selected area", m_nAreaMode == 2);
    const INT_PTR rc = CFileDialogEx::DoModal();
    BOOL checked = FALSE;
    if (m_nAreaMode != 0 && GetCheckButtonState(kOnlySelectedArea, checked)) m_nAreaMode = checked ? 2 : 1;
    return rc;
}

void CQentXPView::OnSaveAsPdf() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    CFileDialogSavePdf dlg(doc->m_pRasterSel ? 1 : 0, ".pdf", DefaultPdfName(doc),
                           OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "Portable Document Format(*.pdf)|*.pdf||", this);
    if (dlg.DoModal() != IDOK) return;
    CWaitCursor wait;
    SavePagesAsRaster(dlg.GetPathName(), dlg.m_nAreaMode == 2);
}

int SpawnMailWithAttachment(const CString& file, CString& error) {
    const std::string path(file.GetString());
    std::vector<char*> argv{const_cast<char*>("xdg-email"), const_cast<char*>("--attach"),
                            const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-email", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = rc == ENOENT ? CString("Sending e-mail needs the program xdg-email (xdg-utils), which was not found.")
                             : CString("xdg-email could not be started: ") + std::strerror(rc);
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error.Format("xdg-email could not hand the file to a mail program (exit status %d).",
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return -1;
    }
    return 0;
}

void CQentXPView::OnSendAsMail() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    CWaitCursor wait;
    // The PDF is written into the document's private folder under the
    // document's title, so the mail shows a recognisable attachment name;
    // it stays there until the document closes, for the mail program to read.
    const CString temp = doc->NewTempFile();
    if (temp.IsEmpty()) {
        AfxMessageBox("No temporary folder could be made for the e-mail attachment.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int slash = temp.ReverseFind('/');
    CString title = DefaultPdfName(doc);
    if (title.IsEmpty()) title = "document";
    title.Replace('/', '_');
    const CString pdf = temp.Left(slash + 1) + title + ".pdf";
    if (!SavePagesAsRaster(pdf, FALSE)) return;   // no mail without its attachment
    CString error;
    if (SpawnMailWithAttachment(pdf, error) != 0) AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    if (m_hWnd) SetFocus();
}
