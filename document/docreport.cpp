// The report of one file opened as a document (see docreport.h).
#include "document/docreport.h"

#include <map>

#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entity.h"
#include "vector/layer.h"
#include "vector/vdb.h"

namespace {

// Messages of the document go to the error stream while no window shows
// them; everything else is the registered host's.
class CReportHost : public IDocumentHost {
public:
    // Ask, GetProfileInt and the other members not overridden here answer with the defaults of
    // IDocumentHost, whatever m_next would say.
    CReportHost(IDocumentHost& next, FILE* err) : m_next(next), m_err(err) {}
    void MessageBox(const CString& text, UINT) override { std::fprintf(m_err, "%s\n", text.GetString()); }
    int GetInitialTool() override { return m_next.GetInitialTool(); }
    CString GetVSettingsName() override { return m_next.GetVSettingsName(); }
    // Passes on the reference to the slot itself, so a package taken through this host also leaves
    // the slot of m_next.
    CDocPackage*& PendingPackage() override { return m_next.PendingPackage(); }
    CRaster*& PendingRaster() override { return m_next.PendingRaster(); }
    CNewJobParams*& PendingNewJob() override { return m_next.PendingNewJob(); }
    IDocFrame* GetFrame() override { return m_next.GetFrame(); }
    BOOL OpenForeignFile(CQentXPDoc* doc, const CString& path) override { return m_next.OpenForeignFile(doc, path); }
    BOOL OpenPdf(CQentXPDoc* doc, const CString& path) override { return m_next.OpenPdf(doc, path); }
    BOOL OpenCadDrawing(CQentXPDoc* doc, int kind, const CString& path) override {
        return m_next.OpenCadDrawing(doc, kind, path);
    }

private:
    // Not owned; it must outlive this object.
    IDocumentHost& m_next;
    FILE* m_err;
};

}  // namespace

BOOL OpenAndReport(CQentXPDoc& doc, LPCTSTR path, FILE* out, FILE* err) {
    // The current host is fetched before the new one is registered; the other way round, the
    // report host would forward to itself.
    CReportHost host(GetDocumentHost(), err);
    IDocumentHost* previous = SetDocumentHost(&host);
    // The qualified name bypasses virtual dispatch, so an override in a class derived from
    // CQentXPDoc does not run.
    const BOOL ok = doc.CQentXPDoc::OnOpenDocument(path);
    // Comes before the result is looked at, so that a failed open does not leave a pointer to the
    // local host registered either.
    SetDocumentHost(previous);
    if (!ok) {
        std::fprintf(err, "%s: not opened as a document\n", path);
        return FALSE;
    }
    CQZVdb& db = *doc.m_pVdb;
    std::map<int, int> perLayer;
    int entities = 0;
    POSITION pos = nullptr;
    // A null position after a fetch means that e was the last entity, and the loop ends without
    // asking for another.
    for (CEntity* e = db.GetFirstEntity(pos); e; e = pos ? db.GetNextEntity(pos) : nullptr) {
        ++entities;
        ++perLayer[e->GetLayer()];
    }
    std::fprintf(out, "%s:\n  kind %d (%s), %d page%s, %d layer%s, %d entit%s\n", path, doc.m_nKind,
                 CQentXPDoc::KindName(doc.m_nKind), doc.m_nPageCount, doc.m_nPageCount == 1 ? "" : "s",
                 static_cast<int>(db.m_pLayers->GetCount()), db.m_pLayers->GetCount() == 1 ? "" : "s", entities,
                 entities == 1 ? "y" : "ies");
    // Layer keys are WORDs, so trying all 65536 lists the layers in ascending order. Entities
    // whose number has no layer count in the total only: with entities on 0, 0 and 5 but just
    // layer 0 present, the total is 3 and the one line says 2. A layer without entities shows 0.
    for (int n = 0; n < 0x10000; ++n)
        if (CObject* o = nullptr; db.m_pLayers->Lookup(static_cast<WORD>(n), o))
            std::fprintf(out, "  layer %d \"%s\": %d entit%s\n", n, static_cast<CLayer*>(o)->GetName().GetString(),
                         perLayer[n], perLayer[n] == 1 ? "y" : "ies");
    const CSize px = doc.m_pRaster->GetSize();
    // A document without an embedded raster still has a size from MakePageRaster: an extent 508000
    // units wide gives 600 pixels at 300 dpi.
    if (doc.m_pRaster->IsLoaded())
        std::fprintf(out, "  raster %d x %d pixels, %d dpi, %d-bit, %d page%s\n", static_cast<int>(px.cx),
                     static_cast<int>(px.cy), doc.m_pRaster->GetDpi(), doc.m_pRaster->GetBitsPerPixel(),
                     doc.m_pRaster->GetPageCount(), doc.m_pRaster->GetPageCount() == 1 ? "" : "s");
    else
        std::fprintf(out, "  page raster %d x %d pixels at %d dpi (no pixels)\n", static_cast<int>(px.cx),
                     static_cast<int>(px.cy), doc.m_pRaster->GetDpi());
    std::fflush(out);
    return TRUE;
}

int ReportDocumentFile(const CString& path, FILE* out, FILE* err) {
    CQentXPDoc doc;
    // The document lives on the stack, so the framework must not delete it when it closes.
    doc.m_bAutoDelete = FALSE;
    return OpenAndReport(doc, path, out, err) ? 0 : 1;
}
