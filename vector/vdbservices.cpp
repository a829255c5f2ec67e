// Editing and exchange services of the vector database: joining entities
// into polylines, vectorising traced contours, exporting, the CAD drawing's
// layout placement and the print pen table.
#include "vector/vdbservices.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "vector/entity.h"
#include "vector/entpoly.h"
#include "raster/geometry.h"
#include "vector/layer.h"
#include "common/tmemfile.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

namespace {
IVdbVectorizer* g_vectorizer = nullptr;

// An open polyline built from an entity's colour and layer.
CEntityPolyline* NewJoinPolyline(CEntity* from) {
    return new CEntityPolyline(0, 0, from->m_crColor, from->m_nLayer, static_cast<COLORREF>(-1), 0, 0);
}

// Shows the export progress of the i-th of n entities whenever it grows.
class ExportProgress {
public:
    explicit ExportProgress(INT_PTR n) : m_n(n) { GetVectorHost().SetProgress(1); }
    ~ExportProgress() { GetVectorHost().SetProgress(0); }
    void Step() {
        ++m_i;
        const int pct = m_n > 0 ? static_cast<int>(100 * m_i / m_n) : 100;
        if (pct > m_shown) {
            m_shown = pct;
            GetVectorHost().SetProgress(pct);
        }
    }

private:
    INT_PTR m_n, m_i = 0;
    int m_shown = 1;
};
}  // namespace

CVecExport* CVecExport::Create(int kind) { return GetVectorHost().CreateExport(kind); }

IVdbVectorizer* SetVdbVectorizer(IVdbVectorizer* vectorizer) {
    IVdbVectorizer* old = g_vectorizer;
    g_vectorizer = vectorizer;
    return old;
}
IVdbVectorizer* GetVdbVectorizer() { return g_vectorizer; }

double UnitToMillimetres(double value, int unit) {
    static const double kFactor[10] = {1, 10, 100, 1000, 1000000, 10000000, 25.4, 304.8, 914.4, 1609344};
    if (unit < 0) unit = 0;
    if (unit > 9) return value;
    return value * kFactor[unit];
}

// --- joining -------------------------------------------------------------------------------

void CQZVdb::JoinEntities(POSITION prev, POSITION pos, POSITION next) {
    MakeActive();
    SetModified(TRUE);
    // A neighbour that is the entity itself (or both neighbours the same one)
    // has nothing to join with.
    if (prev == pos) prev = nullptr;
    if (next == pos || next == prev) next = nullptr;
    if (!pos || (!prev && !next)) return;
    CEntity* s = GetEntityAt(pos);
    POINT a{}, b{};
    s->GetStartPoint(&a);
    s->GetEndPoint(&b);

    // Joins first and second into a new polyline of first's colour and layer
    // that takes first's place; the caller removes second. Null (nothing
    // changed) when they cannot be joined.
    auto join = [this](CEntity* first, CEntity* second, POINT at) -> CEntityPolyline* {
        std::unique_ptr<CEntityPolyline> n(NewJoinPolyline(first));
        if (!n->JoinAt(first, second, at.x, at.y)) return nullptr;
        n->SetSelected(n->IsSelected());
        if (!ReplaceEntity(first, n.get())) return nullptr;
        delete first;
        return n.release();
    };

    if (prev) {
        CEntityPolyline* n1 = join(GetEntityAt(prev), s, a);
        if (!n1) return;
        RemoveEntity(pos);
        m_pCurrentEntity = n1;
        if (!next) return;
        CEntityPolyline* n2 = join(GetEntityAt(next), n1, b);
        if (!n2) return;  // n1 stays
        RemoveEntity(FindEntity(n1));
        m_pCurrentEntity = n2;
        return;
    }
    CEntityPolyline* n = join(GetEntityAt(next), s, b);
    if (!n) return;
    RemoveEntity(pos);
    m_pCurrentEntity = n;
}

// --- vectorising ---------------------------------------------------------------------------------

int CQZVdb::Vectorize(CMemFile* traced, CVSettings* settings, int rasterHeight, int rasterWidth) {
    MakeActive();
    IVdbVectorizer* v = GetVdbVectorizer();
    if (!v || !traced) return -2;
    auto scratch = std::make_unique<CTMemFile>();
    if (v->SearchCorners(traced, scratch.get(), settings) != 0) return -2;
    std::vector<VdbLayerRule> rules;
    std::vector<VdbLayerRecord> records;
    const BOOL separate = v->GetLayerRules(settings, rules);
    if (separate) {
        for (const VdbLayerRule& r : rules) {
            VdbLayerRecord rec;
            rec.upto = r.upto;
            rec.width = r.width;
            rec.layer = static_cast<short>(FindOrAddLayer(r.name, r.color, 1));
            records.push_back(rec);
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const VdbLayerRecord& x, const VdbLayerRecord& y) { return x.upto < y.upto; });
    }
    return v->CreateVectors(this, scratch.get(), settings, separate ? &records : nullptr, rasterHeight, rasterWidth);
}

// --- exporting -------------------------------------------------------------------------------------

BOOL CQZVdb::Export(CEntity* pEntity, const CString& path, int kind, CString* pError, const CString& target) {
    MakeActive();
    std::unique_ptr<CVecExport> x(CVecExport::Create(kind));
    if (!x) return FALSE;
    // The writer's reason goes to the caller before the writer goes.
    auto fail = [&x, pError]() {
        if (pError) *pError = x->GetErrorText();
        return FALSE;
    };
    const CRect ext = m_rcExtent;
    if (!x->Open(path, target.IsEmpty() ? path : target) || !x->WriteHeader(ext.left, ext.top, ext.right, ext.bottom) || !x->SetLayers(m_pLayers))
        return fail();
    if (pEntity) return pEntity->ExportTo(x.get()) && x->Close() ? TRUE : fail();
    {
        ExportProgress progress(m_pEntities->GetCount());
        for (POSITION p = m_pEntities->GetHeadPosition(); p;) {
            auto* e = static_cast<CEntity*>(m_pEntities->GetNext(p));
            progress.Step();
            if (e->IsSelectable(e->m_nLayer, 0) && !e->ExportTo(x.get())) return fail();
        }
    }
    return x->Close() ? TRUE : fail();
}

BOOL CQZVdb::ExportToDwg(IDwgHost* pTarget, CEntity* pEntity) {
    MakeActive();
    if (!pTarget) return FALSE;
    std::unique_ptr<CVecExport> x(pTarget->CreateAutoCADExporter());
    if (!x) return FALSE;
    const CRect ext = m_rcExtent;
    if (!x->WriteHeader(ext.left, ext.top, ext.right, ext.bottom) || !x->SetLayers(m_pLayers)) return FALSE;
    if (pEntity) return pEntity->ExportTo(x.get());
    ExportProgress progress(m_pEntities->GetCount());
    for (POSITION p = m_pEntities->GetHeadPosition(); p;) {
        auto* e = static_cast<CEntity*>(m_pEntities->GetNext(p));
        progress.Step();
        if (e->GetPage() == 0 && e->IsSelectable(e->m_nLayer, 0) && !e->ExportTo(x.get())) return FALSE;
    }
    return TRUE;
}

// --- the drawing host's layout -----------------------------------------------------------------------

void CQZVdb::SyncDwgLayout(IDwgHost* dwg, BOOL reset) {
    MakeActive();
    if (!dwg) return;
    const int layout = dwg->GetLayoutIndex("");
    const DwgExtents ext = dwg->GetLayoutExtents(-1);
    double& size = GetPageDwgSize(0);
    double& punit = GetPageDwgPunit(0);
    double& ox = GetPageOrigoX(0);
    double& oy = GetPageOrigoY(0);
    const double scale = GetPageScale(0);
    auto originFromExtents = [&] {
        ox = ext.min.x;
        oy = ext.max.y;
    };

    bool takeSize = true;
    if (reset || (std::fabs(size) < 0.001 && std::fabs(punit) < 0.001)) {
        originFromExtents();
        punit = dwg->LayoutScale(layout);
    } else if (m_nSchemaVersion >= 53) {
        if (punit > 0.001) {
            if (m_nSchemaVersion <= 55 || m_bAutoUpdate) {
                // An origin of an older document: the drawing point whose
                // layout offset is its distance from the extents' corner in
                // whole document units.
                const int dx = MvRound(punit * (ext.min.x - ox));
                const int dy = MvRound(punit * (oy - ext.max.y));
                ox = ext.min.x - dx / punit;
                oy = ext.max.y + dy / punit;
                m_bAutoUpdate = 0;
            }
            // The markup's document points were laid out from the stored
            // origin (the drawing's top-left corner when it was drawn); the
            // host lays the drawing out from its extents as they are now. The
            // layout's offset is the document point of those extents'
            // top-left corner seen from the origin, whatever offset the host
            // had before, so that a drawing whose extents changed since keeps
            // its markup on the same drawing points.
            // (Rounded to the nearest unit on both sides of 0.)
            auto nearest = [](double v) {
                return static_cast<int>(std::clamp(std::floor(v + 0.5), double(INT_MIN), double(INT_MAX)));
            };
            dwg->LayoutScale(layout) = punit;
            dwg->SetLayoutOffset(nearest(punit * (ext.min.x - ox)), nearest(punit * (oy - ext.max.y)), layout);
        } else {
            takeSize = false;
        }
    } else if (scale != 1.0) {
        originFromExtents();
        punit = scale;
        dwg->LayoutScale(layout) = punit;
    } else {
        originFromExtents();
        dwg->FitToSize(MvRound(size), layout);
        takeSize = false;
    }
    if (takeSize) {
        const CRect r = dwg->GetLayoutRect(layout);
        size = static_cast<double>(r.right) - r.left;
    }
    dwg->LayoutUnit(layout) = GetPageUnit(0);
}

// --- pen table -------------------------------------------------------------------------------------------

void CQZVdb::LoadPenTable(double scale) {
    MakeActive();
    // A second load first gives the layers their own colours back, so that
    // the saved colour is never the temporary black.
    if (m_bPenTableLoaded) FreePenTable();
    delete m_pPenTable;
    m_pPenTable = nullptr;
    IDwgHost* host = m_pDoc ? m_pDwgHost : nullptr;
    m_pPenTable = GetVectorHost().CreatePenTable(host, "ProgramDefault", scale);
    CLayer* layer = nullptr;
    POSITION p = nullptr;
    for (GetNextLayer(p, layer, TRUE); layer; GetNextLayer(p, layer, FALSE)) {
        int width = 0;
        if (scale >= -0.5 && m_pPenTable) {
            // Colour index 0 has no pen of its own; such a layer draws with width 0.
            const int pen = NearestColorIndex(layer->GetColor()) - 1;
            width = pen >= 0 ? m_pPenTable->GetWidth(pen) : 0;
        }
        layer->SetTempColor(0, width);
    }
    m_bPenTableLoaded = 1;
}

void CQZVdb::FreePenTable() {
    MakeActive();
    if (m_bPenTableLoaded) {
        CLayer* layer = nullptr;
        POSITION p = nullptr;
        for (GetNextLayer(p, layer, TRUE); layer; GetNextLayer(p, layer, FALSE)) layer->RestoreColor(0);
        m_bPenTableLoaded = 0;
    }
    delete m_pPenTable;
    m_pPenTable = nullptr;
}
