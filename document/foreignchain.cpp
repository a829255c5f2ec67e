// CQentXPDoc::OpenForeignFile: the readers of drawings that are not the
// program's own files, tried in a fixed order (readers added through the
// document host, PDF, raster image, metafile, then DWG/DXF/DWF, DGN and HP-GL;
// PDF and the CAD kinds through the registered foreign readers); the first
// that takes the file decides the document's kind. The foreign file is never
// written; the markup drawn over it lives in a side-car file beside it.
#include "document/foreignchain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "document/dochost.h"
#include "document/privatefolder.h"
#include "document/qentxpdoc.h"
#include "document/vdbforeign.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "winapi.h"

double g_adAutoCrop[4] = {0, 0, 0, 0};

const char kNoReaderText[] = "The file's contents are of no type this program reads.";

std::string ReadFileHead(const CString& path, size_t count) {
    std::string head(count, '\0');
    FILE* f = std::fopen(path.GetString(), "rb");
    const size_t got = f ? std::fread(head.data(), 1, count, f) : 0;
    if (f) std::fclose(f);
    head.resize(got);
    return head;
}

namespace {
CHostSlot<IForeignReaders> g_readers;
}  // namespace

IForeignReaders& GetForeignReaders() { return g_readers.Get(); }
IForeignReaders* SetForeignReaders(IForeignReaders* readers) { return g_readers.Set(readers); }

namespace {

constexpr int kWorldPerInch = 254000;

int Setting(LPCTSTR key, int def) { return GetDocumentHost().GetProfileInt(key, def); }

}  // namespace

void ReportLoadProgress(int percent) {
    if (IDocFrame* frame = GetDocumentHost().GetFrame()) frame->SetProgress(percent);
}

BOOL CreepProgress(DWORD now, DWORD& tick, double& percent) {
    if (now - tick <= 100) return FALSE;
    percent += (98.0 - percent) * 0.05;
    tick = now;
    return TRUE;
}

int ShownPercent(double percent) { return static_cast<int>(percent + 0.5); }

// --- scale set-up -------------------------------------------------------------------------------

double StandardScaleNumber(double x) {
    static const double kNumbers[] = {1, 5, 10, 25, 50, 75, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000};
    for (double n : kNumbers)
        if (n >= x) return n;
    return static_cast<int>((x + 500) / 500) * 500.0;
}

BYTE* PreparePageScaleWith(CQentXPDoc* doc, ICadPageHost& host) {
    CQZVPage* page = doc->PageRecord(doc->m_nCurPage);
    if (page->m_bLayoutSynced) return &page->m_bLayoutSynced;
    // Markup read with the drawing carries the scale the drawing had when the
    // markup was drawn: the host takes it again instead of a new fit, so the
    // markup stays on its drawing points. New markup fits the drawing anew.
    const bool stored = !doc->m_bNewCadMarkup && page->m_dDwgSize > 0 && page->m_dDwgPunit > 0.001;
    if (host.IsDwg()) {
        if (CQZVdb* vdb = doc->m_pVdb; vdb && vdb->m_pDwgHost) vdb->SyncDwgLayout(vdb->m_pDwgHost, !stored);
    } else if (stored) {
        host.SetUnitsFactor(page->m_dDwgPunit);
        page->m_dDwgSize = host.GetRect().Width();
    }
    if (!stored) {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        host.GetExtents(minX, minY, maxX, maxY);
        const double w = maxX - minX;
        const double h = maxY - minY;
        if (host.IsDwg() && w < 100) page->m_nUnit = 4;
        const int unit = page->m_nUnit >= 0 && page->m_nUnit <= 7 ? page->m_nUnit : 0;
        static const double kMm[] = {1, 10, 1000, 1000000, 25.4, 304.8, 914.4, 1609344};
        const double f = kMm[unit];
        const double W = f * w * 10000;
        const double H = f * h * 10000;
        const CRect rect = host.GetRect();
        const double dx = rect.Width();
        const double dy = rect.Height();
        // Empty extents or an empty rectangle fit nothing and keep scale 1.
        if (W > 0 && H > 0 && dx > 0 && dy > 0) {
            double n = 1, d = 1;
            if (W / H <= dx / dy) {
                if (H <= dy) n = H / dy; else d = H / dy;
            } else {
                if (W <= dx) n = W / dx; else d = W / dx;
            }
            const double N = StandardScaleNumber(n);
            const double D = StandardScaleNumber(d);
            host.FitToSize(static_cast<double>(static_cast<long long>(W * N / D + 0.5)),
                           static_cast<double>(static_cast<long long>(H * N / D + 0.5)));
            page->m_dDwgSize = host.GetRect().Width();
            if (host.IsDwg()) host.SetUnit(unit);
            page->m_dScale = D / N;
        } else {
            page->m_dScale = 1.0;
        }
        page->m_dDwgPunit = host.GetUnitsFactor();
        page->m_dOrigoX = minX;
        page->m_dOrigoY = maxY;
    }
    page->m_bLayoutSynced = 1;
    return &page->m_bLayoutSynced;
}

BYTE* CQentXPDoc::PreparePageScale() {
    CQZVPage* page = PageRecord(m_nCurPage);
    if (m_nCurPage != 0 || page->m_bLayoutSynced) return &page->m_bLayoutSynced;
    if (m_nKind == 3 || m_nKind == 7)
        if (ICadPageHost* host = GetForeignReaders().GetCadPage(this)) return PreparePageScaleWith(this, *host);
    return &page->m_bLayoutSynced;
}

CSize CQentXPDoc::GetCadDrawingSize() { return GetForeignReaders().GetCadDrawingSize(this); }

void CQentXPDoc::SelectCadPage(int index) { GetForeignReaders().SelectCadLayout(this, index); }

// --- markup set-up ------------------------------------------------------------------------------

CString CQentXPDoc::FindSideCar(const CString& path) {
    for (LPCTSTR ext : {".QZJ", ".LV5"}) {
        const CString candidate = path + ext;
        if (IsExistingFile(candidate)) return candidate;
    }
    return CString();
}

BOOL CQentXPDoc::SetUpMarkup(int width, int height, int unitsPerInch, const CString& path, int cad, int modelUnit) {
    auto vdb = std::make_unique<CQZVdb>();
    vdb->m_pDoc = this;
    vdb->m_strSourcePath = path;
    delete m_pVdb;
    m_pVdb = vdb.release();
    // A drawing-manager container is imported here already; a side-car is
    // only found.
    const CForeignMarkup markup = SetUpForeignVdb(*m_pVdb, path, width, height, unitsPerInch, FALSE);
    BOOL loaded = FALSE;
    if (!markup.loadPath.IsEmpty()) loaded = LoadMarkup(markup.loadPath);
    if (!loaded) {
        if (cad) m_bNewCadMarkup = true;
        for (int p = 1; p < m_nPageCount; ++p) PageRecord(p);
    }
    if (m_pVdb->m_dUnitFactor > 1e-5) PageRecord(m_nCurPage)->m_dScale = m_pVdb->m_dUnitFactor;
    // Pages the markup lacks copy the current page (page 0 of a CAD drawing,
    // which for a design first takes the model's unit).
    const int current = cad ? 0 : m_nCurPage;
    if (cad == 7 && modelUnit >= 0) PageRecord(0)->m_nUnit = modelUnit;
    PageRecord(current);
    while (m_pVdb->m_aPages.GetSize() < m_nPageCount) {
        const CQZVPage* cur = PageRecord(current);
        m_pVdb->m_aPages.Add(
            new CQZVPage(cur->m_dScale, cur->m_nUnit, cur->m_dDwgPunit, cur->m_dOrigoX, cur->m_dOrigoY, cur->m_dRotation));
    }
    m_pVdb->m_nSchemaVersion = g_nSchemaVersion;
    g_nSchemaVersion = 65;
    m_bSideCar = TRUE;
    return loaded;
}

// --- the chain ----------------------------------------------------------------------------------

BOOL CQentXPDoc::OpenForeignFile(const CString& path) {
    IDocumentHost& host = GetDocumentHost();
    m_strSourcePath = path;
    // Whichever reader took the file (or none did), the progress read-out it
    // may have shown goes with the end of the reading: the plot reader leaves
    // it at its last percentage.
    struct CLoadProgressEnd {
        ~CLoadProgressEnd() { ReportLoadProgress(0); }
    } progressEnd;

    // Readers other parts of the program add.
    if (host.OpenForeignFile(this, path)) return TRUE;

    // The refusal of the first reader that recognised the file as its own:
    // the reason the user is shown.
    CString reason;
    auto refused = [&reason](const CString& why) {
        if (reason.IsEmpty()) reason = why;
    };

    // PDF, before any reader that might take the same file for its own.
    IForeignReaders& readers = GetForeignReaders();
    BOOL final = FALSE;
    {
        CString why;
        if (readers.OpenPdfFile(this, path, why, final)) return TRUE;
        refused(why);
    }
    if (final) return CantReadForeignFile(path, reason);

    // Raster image.
    {
        auto raster = std::make_unique<CRaster>(path, &ReportLoadProgress, 0, 0, FALSE);
        if (raster->IsLoaded()) {
            m_nKind = 2;
            m_nPageCount = std::max(1, raster->GetPageCount());
            raster->m_bFastPrint = Setting("Print_Fast", 1) != 0;
            const CSize size = raster->GetSize();
            const int dpi = raster->GetDpi() > 0 ? raster->GetDpi() : 300;
            m_pRaster = raster.release();
            SetUpMarkup(size.cx, size.cy, dpi, path, 0);
            TurnToRecordedRotation();
            if (m_nPageCount > 1) m_nInitialTool = 14;
            // The crop is a part of the raster as it is shown.
            const CSize shown = m_pRaster->GetSize();
            const double* a = g_adAutoCrop;
            if (Setting("AutoCrop", 0) != 0 && a[1] > a[0] && a[3] > a[2]) {
                auto rgn = std::make_unique<CRgn>();
                if (rgn->CreateRectRgn(static_cast<int>(shown.cx * a[0] + 0.5), static_cast<int>(shown.cy * a[2] + 0.5),
                                       static_cast<int>(shown.cx * a[1] + 0.5),
                                       static_cast<int>(shown.cy * a[3] + 0.5))) {
                    delete m_pRasterSel;
                    m_pRasterSel = rgn.release();
                }
            }
            return TRUE;
        }
        if (raster->IsRecognisedImage())
            refused(raster->GetErrorText().IsEmpty() ? CString("The image cannot be read.") : raster->GetErrorText());
    }

    // Windows or enhanced metafile.
    {
        auto wmf = std::make_unique<CWmf>(path, false);
        if (wmf->HasMetafile()) {
            m_nKind = 5;
            m_nPageCount = 1;
            const CSize size = wmf->GetDeviceSize(FALSE);
            const int dpi = wmf->GetDpi();
            m_pWmf = wmf.release();
            SetUpMarkup(size.cx, size.cy, dpi, path, 0);
            m_pRaster = new CRaster(size.cx, size.cy, dpi);
            m_pRaster->m_pOwnerDoc = this;
            TurnToRecordedRotation();
            return TRUE;
        }
        // An enhanced metafile starts with its header record (type 1) with
        // the signature " EMF" at byte 40.
        const std::string head = ReadFileHead(path, 44);
        if (head.size() == 44 && std::memcmp(head.data(), "\1\0\0\0", 4) == 0 && head.compare(40, 4, " EMF") == 0)
            refused("The metafile is damaged or holds no picture.");
    }

    // DWG, DXF and DWF, DGN design files and HP-GL plot files.
    {
        CString why;
        if (readers.OpenCadDrawing(this, path, why)) return TRUE;
        refused(why);
        why.Empty();
        if (readers.OpenDesignFile(this, path, why)) return TRUE;
        refused(why);
        why.Empty();
        if (readers.OpenPlotFile(this, path, why)) return TRUE;
        refused(why);
    }

    return CantReadForeignFile(path, reason);
}

BOOL CQentXPDoc::CantReadForeignFile(const CString& path, const CString& reason) {
    m_strCantRead = path + "\n" + (reason.IsEmpty() ? CString(kNoReaderText) : reason);
    m_strReadError = "Can't read the file\n" + m_strCantRead;
    return FALSE;
}
