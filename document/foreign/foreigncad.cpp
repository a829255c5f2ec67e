// The CAD and plot-file readers of the foreign-file chain.
#include "document/foreign/foreigncad.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "cadexchange/hpgl/hpgl.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "winapi.h"

namespace {

// One inch is 25.4 mm, so one unit is a ten-thousandth of a millimetre.
constexpr int kWorldPerInch = 254000;
constexpr int kCadDpi = 300;

int Setting(LPCTSTR key, int def) { return GetDocumentHost().GetProfileInt(key, def); }

// The tick and percent stay with the caller. SetPercent and CheckAbort both pass the fields of one
// CMyProg, so reading and rendering move the same bar onward instead of each starting its own.
void CreepAndShow(DWORD& tick, double& percent) {
    if (CreepProgress(::GetTickCount(), tick, percent)) ReportLoadProgress(ShownPercent(percent));
}

// OpenPlotFile hands this to ConvertHpglToEmf. The percentage is shown as it comes, unlike the
// time-driven bar of the drawing hosts.
int HpglProgress(int percent) {
    ReportLoadProgress(percent);
    return 0;
}

// Asks for a missing file when the setting allows it: the notice, then a
// file dialog starting at the missing name. Empty means "skip".
CString AskForMissing(LPCTSTR setting, int def, const CString& name, LPCTSTR filter) {
    IDocumentHost& host = GetDocumentHost();
    // A setting of 0 skips both the notice and the dialog; the host gets an empty name at once.
    if (host.GetProfileInt(setting, def) == 0) return CString();
    CString text;
    text.Format("Can't find the X-ref/Shape file '%s'!\nPlease select the right directory.", name.GetString());
    host.MessageBox(text, MB_ICONEXCLAMATION);
    return host.ChooseFile(name, filter);
}

// The DWG host as PreparePageScale sees its current layout.
class CDwgPageHost : public ICadPageHost {
public:
    explicit CDwgPageHost(CTDwg& dwg) : m_dwg(dwg) {}
    bool IsDwg() const override { return true; }
    void GetExtents(double& minX, double& minY, double& maxX, double& maxY) override {
        // Layout -1 is the current one, so the adapter follows a layout switch without being
        // rebuilt.
        const C3DRect e = m_dwg.GetLayoutExtents(-1);
        minX = e.p1.x;
        minY = e.p1.y;
        maxX = e.p2.x;
        maxY = e.p2.y;
    }
    CRect GetRect() override { return m_dwg.GetLayoutRect(-1); }
    void FitToSize(double width, double height) override { m_dwg.FitToSize(width, height); }
    double GetUnitsFactor() override { return m_dwg.LayoutScale(-1); }
    // LayoutUnit gives access to the stored value itself, so the assignment changes the host's
    // layout.
    void SetUnit(int unit) override { m_dwg.LayoutUnit(-1) = unit; }

private:
    CTDwg& m_dwg;
};

// The DGN host's active model as PreparePageScale sees it.
class CDgnPageHost : public ICadPageHost {
public:
    explicit CDgnPageHost(CTDgn& dgn) : m_dgn(dgn) {}
    bool IsDwg() const override { return false; }
    void GetExtents(double& minX, double& minY, double& maxX, double& maxY) override {
        const C3DRect e = m_dgn.GetModelExtents(-1);
        minX = e.p1.x;
        minY = e.p1.y;
        maxX = e.p2.x;
        maxY = e.p2.y;
    }
    CRect GetRect() override { return m_dgn.GetModelRect(-1); }
    void FitToSize(double width, double height) override { m_dgn.FitToSize(width, height); }
    double GetUnitsFactor() override { return m_dgn.ModelScale(-1); }
    // A unit set by the page scaling is dropped for a design. OpenDesignFile passes the model's
    // own unit to SetUpMarkup instead.
    void SetUnit(int) override {}

private:
    CTDgn& m_dgn;
};

// The header-only page raster of a CAD document rectangle at 300 dpi.
CRaster* MakeCadPageRaster(CQentXPDoc* doc, const CRect& rect) {
    // The division is done in double and 0.5 rounds to the nearest pixel: a width of 2540000 is 10
    // inches and gives 3000 pixels. Integer division would cut off the part of an inch.
    const int w = static_cast<int>(rect.Width() / static_cast<double>(kWorldPerInch) * kCadDpi + 0.5);
    const int h = static_cast<int>(rect.Height() / static_cast<double>(kWorldPerInch) * kCadDpi + 0.5);
    // An empty rectangle still gives a raster of 1 by 1 pixel. The caller owns the new raster.
    auto* raster = new CRaster(std::max(1, w), std::max(1, h), kCadDpi);
    raster->m_pOwnerDoc = doc;
    return raster;
}

// This tests the object's type but not m_nKind, so callers for which the kind matters compare it
// with 3 themselves. DgnOf needs kind 7 as well, which is why the methods below that serve both
// try it first.
CTDwg* DwgOf(CQentXPDoc* doc) { return dynamic_cast<CTDwg*>(doc->m_pDwg); }
CTDgn* DgnOf(CQentXPDoc* doc) { return doc->m_nKind == 7 ? dynamic_cast<CTDgn*>(doc->m_pDgn) : nullptr; }

} // namespace

// Nothing is aborted here: a call moves the bar on, or does nothing when either pointer is
// missing.
void CMoveTheProgress::CheckAbort() {
    if (m_pTick && m_pPercent) CreepAndShow(*m_pTick, *m_pPercent);
}

// The bar shows 1 percent before the host begins to read.
CMyProg::CMyProg() { ReportLoadProgress(1); }

CMyProg::~CMyProg() {
    // The render callback holds pointers to this object's tick and percent, so it must be detached
    // before they go. A later render would otherwise write to freed memory.
    if (m_pDwg)
        m_pDwg->SetRenderCallBack(nullptr);
    else if (m_pDgn)
        m_pDgn->SetRenderCallBack(nullptr);
    ReportLoadProgress(100);
    // The pause blocks the calling thread for a tenth of a second so that the full bar can be seen
    // before 0 clears it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReportLoadProgress(0);
}

// The host's own percentage is ignored; the bar advances by the tick count.
void CMyProg::SetPercent(int) { CreepAndShow(m_nTick, m_dPercent); }

// The host starts without a drawing so that the file is read with this
// class's questions in place and the render-progress object attached.
CMyDwg::CMyDwg(const CString& path, const CString& shxFolder, CMyProg* progress, const CString& section,
               BOOL onlyPlotLayers)
    : CTDwg(CString(), shxFolder, progress, section, onlyPlotLayers) {
    CloseDrawing();
    if (progress) {
        // This back pointer lets the progress object's destructor find the host and detach the
        // callback.
        progress->m_pDwg = this;
        SetRenderCallBack(new CMoveTheProgress(&progress->m_nTick, &progress->m_dPercent));
    }
    // Virtual calls made during this Open reach the overrides below. From inside the base
    // constructor they would have reached the base versions.
    Open(path);
}

// The default of 0 means that missing fonts are passed over silently unless the setting is turned
// on.
CString CMyDwg::AskForFontFile(const CString& name) {
    return AskForMissing("AskForSHX", 0, name, "SHX - Shape file (*.shx)|*.shx|All files (*.*)|*.*|");
}

// External references default to 1, so the user is asked unless the setting turns it off.
CString CMyDwg::AskForXrefFile(const CString& path, CString&) {
    return AskForMissing("AskForXref", 1, path,
                         "DWG - AutoCAD (*.dwg)|*.dwg|DXF - CAD (*.dxf)|*.dxf|SHX - Shapes (*.shx)|*.shx|"
                         "All files (*.*)|*.*|");
}

// The DGN host starts without a design for the same reason as the DWG host.
// Its base destroys the render-progress object before the progress object,
// so the host detaches both itself while it is whole.
CMyDgn::CMyDgn(const CString& path, const CString& resourceFolder, CMyProg* progress, const CString& section)
    : CTDgn(CString(), resourceFolder, progress, section), m_pProg(progress) {
    if (progress) {
        progress->m_pDgn = this;
        SetRenderCallBack(new CMoveTheProgress(&progress->m_nTick, &progress->m_dPercent));
    }
    Open(path);
}

CMyDgn::~CMyDgn() {
    // With m_pDgn cleared, the destructor of CMyProg finds no host and does not call into one that
    // is already partly destroyed.
    if (m_pProg) m_pProg->m_pDgn = nullptr;
    SetRenderCallBack(nullptr);
}

CString CMyDgn::AskForFontFile(const CString& name) {
    return AskForMissing("AskForSHX", 0, name, "RSC - MicroStation Resource (*.rsc)|*.rsc|All files (*.*)|*.*|");
}

CString CMyDgn::AskForXrefFile(const CString& name, CString&) {
    return AskForMissing("AskForXref", 1, name, "DGN - MicroStation Design (*.dgn)|*.dgn|All files (*.*)|*.*|");
}

// --- the readers ----------------------------------------------------------------------------------

BOOL CForeignCadReaders::OpenCadDrawing(CQentXPDoc* doc, const CString& path, CString& reason) {
    auto* progress = new CMyProg;
    auto dwg = std::make_unique<CMyDwg>(path, GetDocumentHost().GetProfileString("SHXLib", ""), progress,
                                        "ProgramDefault", Setting("ShowOnlyPlotLayers", 0) != 0);
    if (dwg->IsOpen()) {
        // At least one page is counted, even if the host reports none. The clamp below depends on
        // it, since std::clamp needs a low bound no greater than the high one.
        doc->m_nPageCount = std::max(1, dwg->GetLayoutCount());
        doc->m_nKind = 3;
        // A name that is not found, with index -1, becomes layout 0.
        const int layout = std::clamp(dwg->GetLayoutIndex(dwg->GetLayoutName(-1)), 0, doc->m_nPageCount - 1);
        if (Setting("DarkDWG", 0)) dwg->SetWhiteBackground(FALSE, FALSE);
        if (Setting("BwDWG", 0)) dwg->SetBlackAndWhite(TRUE, FALSE);
        if (Setting("ThickLinesDWG", 0)) dwg->ShowLineWeights(TRUE, FALSE);
        const CRect rect = dwg->GetLayoutRect(-1);
        // From here the document owns the host and dwg is null, so the rest goes through host3.
        doc->m_pDwg = dwg.release();
        CTDwg* host3 = static_cast<CTDwg*>(doc->m_pDwg);
        // Page 0 is current while the markup is set up. The drawing's own layout takes its place
        // just before PreparePageScale, which works on the current page.
        doc->m_nCurPage = 0;
        const BOOL loaded = doc->SetUpMarkup(rect.Width(), rect.Height(), kWorldPerInch, path, 3);
        // When SetUpMarkup reports success, the unit in each page record is put back into the
        // layout of the same index. The loop ends at the shorter of the two lists.
        if (loaded)
            for (int i = 0; i < doc->m_pVdb->m_aPages.GetSize() && i < doc->m_nPageCount; ++i)
                host3->SetLayoutUnit(doc->PageRecord(i)->m_nUnit, i);
        doc->m_pVdb->m_pDwgHost = host3->GetDwgHost();
        doc->m_pRaster = MakeCadPageRaster(doc, rect);
        doc->m_nCurPage = layout;
        doc->PreparePageScale();
        return TRUE;
    }
    // The DXF reader's word for a file that is none of its kinds; any other
    // text is the reason a drawing was refused.
    if (dwg->GetErrorText() != "The file is not a DXF file") reason = dwg->GetErrorText();
    // The document has not been touched on this path, and the unique_ptr destroys the host.
    return FALSE;
}

BOOL CForeignCadReaders::OpenDesignFile(CQentXPDoc* doc, const CString& path, CString& reason) {
    auto* progress = new CMyProg;
    auto dgn = std::make_unique<CMyDgn>(path, GetDocumentHost().GetProfileString("SHXLib", ""), progress,
                                        "ProgramDefault");
    if (!dgn->IsLoaded()) {
        // A file the host took for a design but refused (a V8 design, a
        // damaged one) has a reason of its own; "Invalid Drawing" only says
        // it is no design.
        const CString error = dgn->GetErrorText();
        // When this test fails, reason keeps what the caller had in it.
        if (!error.IsEmpty() && error != "Invalid Drawing") reason = error;
        return FALSE;
    }
    doc->m_nPageCount = std::max(1, dgn->GetModelCount());
    doc->m_nKind = 7;
    const int model = std::clamp(dgn->GetModelIndex(dgn->GetModelName(-1)), 0, doc->m_nPageCount - 1);
    if (Setting("DarkDWG", 0)) dgn->SetWhiteBackground(FALSE, TRUE);
    if (Setting("BwDWG", 0)) dgn->SetBlackAndWhite(TRUE, TRUE);
    if (Setting("ThickLinesDWG", 0)) dgn->ShowLineWeights(TRUE, TRUE);
    const CRect rect = dgn->GetModelRect(model);
    // The unit is read while dgn still holds the host; release below leaves it null.
    const int unit = dgn->ModelUnit(model);
    doc->m_pDgn = dgn.release();
    doc->m_nCurPage = 0;
    doc->SetUpMarkup(rect.Width(), rect.Height(), kWorldPerInch, path, 7, unit);
    doc->m_nCurPage = model;
    doc->PreparePageScale();
    // The mark follows PreparePageScale, in the same order as in SelectCadLayout.
    doc->PageRecord(model)->m_bLayoutSynced = 1;
    // The page raster is made from the model's rectangle as fitted, so that
    // it and the drawing size agree from the start.
    doc->m_pRaster = MakeCadPageRaster(doc, static_cast<CTDgn*>(doc->m_pDgn)->GetModelRect(model));
    return TRUE;
}

BOOL CForeignCadReaders::OpenPlotFile(CQentXPDoc* doc, const CString& path, CString& reason) {
    const BOOL bw = Setting("Hpglbw", 0) != 0;
    // A COLORREF of 0 is black, so this table turns all 256 entries black. It is passed on when
    // Hpglbw is set; otherwise the converter gets null.
    std::vector<COLORREF> black(256, 0);
    int error = 0;
    std::unique_ptr<CStringArray> pages(
            ConvertHpglToEmf(path, &error, &HpglProgress, nullptr, bw ? black.data() : nullptr, 0, bw ? 1 : 0));
    if (pages && pages->GetSize() > 0) {
        // The holder is not opened from the first page file, so that it
        // deletes every page file, the first one too, when it goes.
        CWmf first(pages->GetAt(0), false);
        // The document is changed only after the first page has proved to hold a metafile. A
        // failure here falls through to the clean-up below.
        if (first.HasMetafile()) {
            auto wmf = std::make_unique<CWmf>();
            wmf->TakeMetafile(&first);
            doc->m_nKind = 4;
            for (int i = 0; i < pages->GetSize(); ++i) wmf->AddPageFile(pages->GetAt(i), TRUE);
            doc->m_nPageCount = static_cast<int>(pages->GetSize());
            wmf->SetPageCount(doc->m_nPageCount);
            doc->m_nCurPage = 0;
            // Size and resolution are taken before release empties wmf; the markup and the raster
            // are then made from the same figures.
            const CSize size = wmf->GetDeviceSize(FALSE);
            const int dpi = wmf->GetDpi();
            doc->m_pWmf = wmf.release();
            doc->SetUpMarkup(size.cx, size.cy, dpi, path, 0);
            doc->m_pRaster = new CRaster(size.cx, size.cy, dpi);
            doc->m_pRaster->m_pOwnerDoc = doc;
            // The rotation comes last, when the metafile, the markup and the raster are all in
            // place.
            doc->TurnToRecordedRotation();
            return TRUE;
        }
    }
    // No holder has taken over the page files on this path, so they are removed here or would stay
    // on disk.
    if (pages)
        for (int i = 0; i < pages->GetSize(); ++i) ::unlink(pages->GetAt(i));
    // For a file that is no plot file, reason is left alone.
    if (IsHpglPlotFile(path))
        reason = error == kHpglNoPage ? "The plot file draws nothing." : "The plot file's pages cannot be made.";
    return FALSE;
}

// The result belongs to m_pPage and is valid until the next call, which replaces it. It also
// refers to the document's host, so it must not be used after that host is deleted.
ICadPageHost* CForeignCadReaders::GetCadPage(CQentXPDoc* doc) {
    if (CTDgn* dgn = DgnOf(doc)) {
        m_pPage = std::make_unique<CDgnPageHost>(*dgn);
        return m_pPage.get();
    }
    CTDwg* dwg = DwgOf(doc);
    if (!dwg) return nullptr;
    m_pPage = std::make_unique<CDwgPageHost>(*dwg);
    return m_pPage.get();
}

// The size is in the units of kWorldPerInch, not in pixels.
CSize CForeignCadReaders::GetCadDrawingSize(CQentXPDoc* doc) {
    CRect r;
    if (CTDgn* dgn = DgnOf(doc))
        r = dgn->GetModelRect(-1);
    else if (CTDwg* dwg = DwgOf(doc))
        r = dwg->GetLayoutRect(-1);
    return CSize(r.Width(), r.Height());
}

BOOL CForeignCadReaders::SelectCadLayout(CQentXPDoc* doc, int index) {
    if (CTDgn* dgn = DgnOf(doc)) {
        // A bad index is refused before anything changes.
        if (index < 0 || index >= dgn->GetModelCount()) return FALSE;
        // The layout or model must be made active first, because the page adapters read the
        // current one through -1. PreparePageScale would otherwise scale the page being left.
        dgn->SetActiveModel(dgn->GetModelName(index));
        doc->m_nCurPage = index;
        doc->PreparePageScale();
        doc->PageRecord(index)->m_bLayoutSynced = 1;
        // The new raster is made after PreparePageScale, which may have fitted the rectangle to
        // another size.
        delete doc->m_pRaster;
        doc->m_pRaster = MakeCadPageRaster(doc, dgn->GetModelRect(index));
        return TRUE;
    }
    CTDwg* dwg = DwgOf(doc);
    if (!dwg || index < 0 || index >= dwg->GetLayoutCount()) return FALSE;
    dwg->SetActiveLayout(dwg->GetLayoutName(index));
    doc->m_nCurPage = index;
    doc->PreparePageScale();
    doc->PageRecord(index)->m_bLayoutSynced = 1;
    delete doc->m_pRaster;
    doc->m_pRaster = MakeCadPageRaster(doc, dwg->GetLayoutRect(-1));
    return TRUE;
}

CString CForeignCadReaders::GetCadVersionText(CQentXPDoc* doc) {
    if (CTDgn* dgn = DgnOf(doc)) return dgn->GetVersionText();
    // A document of another kind gives an empty text even if it holds a DWG host.
    if (doc->m_nKind == 3)
        if (CTDwg* dwg = DwgOf(doc)) return dwg->GetVersionName();
    return CString();
}

// The kind is not tested here: a DWG host gives its file name whatever m_nKind is. GetCadPartFile
// does test it and also answers for designs.
CString CForeignCadReaders::GetCadFileName(CQentXPDoc* doc) {
    CTDwg* dwg = DwgOf(doc);
    return dwg ? dwg->GetFileName() : CString();
}

BOOL CForeignCadReaders::IsCadBackgroundBlack(const CQentXPDoc* doc) {
    // DwgOf takes a document that is not const, so the cast is repeated here. A design or a null
    // document gives FALSE.
    const CTDwg* dwg = doc && doc->m_nKind == 3 ? dynamic_cast<const CTDwg*>(doc->m_pDwg) : nullptr;
    return dwg && !dwg->IsWhiteBackground();
}

// Puts a drawing into a document that already has its markup. The new host is opened and checked
// before the old one is deleted, so a file that fails to open leaves the document as it was.
BOOL CForeignCadReaders::OpenCadPart(CQentXPDoc* doc, int kind, const CString& path) {
    if (!doc || !doc->m_pVdb) return FALSE;
    const CString shx = GetDocumentHost().GetProfileString("SHXLib", "");
    int pages = 0;
    if (kind == 3) {
        auto dwg = std::make_unique<CMyDwg>(path, shx, new CMyProg, "ProgramDefault",
                                            Setting("ShowOnlyPlotLayers", 0) != 0);
        if (!dwg->IsOpen()) return FALSE;
        if (Setting("DarkDWG", 0)) dwg->SetWhiteBackground(FALSE, FALSE);
        if (Setting("BwDWG", 0)) dwg->SetBlackAndWhite(TRUE, FALSE);
        if (Setting("ThickLinesDWG", 0)) dwg->ShowLineWeights(TRUE, FALSE);
        pages = std::max(1, dwg->GetLayoutCount());
        // Each page's unit goes to the layout of its index.
        for (int i = 0; i < doc->m_pVdb->m_aPages.GetSize() && i < pages; ++i)
            dwg->SetLayoutUnit(doc->PageRecord(i)->m_nUnit, i);
        delete doc->m_pDwg;
        doc->m_pDwg = dwg.release();
        // The markup's pointer came from the host just deleted, so it must be renewed at once.
        doc->m_pVdb->m_pDwgHost = static_cast<CTDwg*>(doc->m_pDwg)->GetDwgHost();
    } else if (kind == 7) {
        auto dgn = std::make_unique<CMyDgn>(path, shx, new CMyProg, "ProgramDefault");
        if (!dgn->IsLoaded()) return FALSE;
        if (Setting("DarkDWG", 0)) dgn->SetWhiteBackground(FALSE, TRUE);
        if (Setting("BwDWG", 0)) dgn->SetBlackAndWhite(TRUE, TRUE);
        if (Setting("ThickLinesDWG", 0)) dgn->ShowLineWeights(TRUE, TRUE);
        pages = std::max(1, dgn->GetModelCount());
        delete doc->m_pDgn;
        doc->m_pDgn = dgn.release();
    } else {
        return FALSE;
    }
    // The kind must be set before SelectCadLayout, since DgnOf goes by it: with 7 left from
    // before, a new DWG would be passed over for the old design. The page is clamped to the new
    // drawing, so page 5 in a drawing of 3 layouts becomes 2.
    doc->m_nKind = kind;
    // The container's current page becomes the drawing's current layout or
    // model, set up as a page switch sets it up.
    SelectCadLayout(doc, std::clamp(doc->m_nCurPage, 0, pages - 1));
    return TRUE;
}

CString CForeignCadReaders::GetCadPartFile(CQentXPDoc* doc) {
    if (CTDgn* dgn = DgnOf(doc)) return dgn->GetFileName();
    if (doc->m_nKind == 3)
        if (CTDwg* dwg = DwgOf(doc)) return dwg->GetFileName();
    return CString();
}

void InstallForeignReaders() {
    // The object is static because its address is handed on and must outlive this call. Calling
    // again installs the same object.
    static CForeignCadReaders readers;
    SetForeignReaders(&readers);
}
