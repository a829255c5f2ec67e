// Snapping of CTool: the looking glass mapping, the vector snap onto the
// nearest entity and the raster snap onto what the view shows around the
// cursor (rendered into a small scratch image, traced and vectorised).
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "raster/geometry.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"
#include "view/qentxpview.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

namespace {

// Empty until the first read, which takes the view host's aperture and keeps it. After that a
// changed host setting goes unnoticed here until ResetCurrentAperture. The raster snap reads this
// value, while the vector hit test asks the host directly.
std::optional<int> g_currentAperture;

// The value starts at 0, so a key for which GetSetting stores nothing reads as off.
BOOL SettingOn(LPCTSTR key) {
    int value = 0;
    GetViewHost().GetSetting(key, value);
    return value != 0;
}

// One image pixel of the scratch image (300 dpi) in world units.
constexpr double kScratchUnit = 254000.0 / 300.0;
// Rounds to the nearest unit: pixel 10 gives 8466.67, plus 0.5, cut to 8467.
int ScratchWorld(int v) { return int(std::trunc(v * kScratchUnit + 0.5)); }

// The device square (x - r, y - r) .. (x + r, y + r) in world units, corner by corner.
CRect DeviceSquareToWorld(const CTGraph& g, int x, int y, int r) {
    const CPoint a = g.DeviceToWorld(x - r, y - r), b = g.DeviceToWorld(x + r, y + r);
    return CRect(a.x, a.y, b.x, b.y);
}

// The database's current entity and snap fields, as the hit tests set them;
// put back as they were when the database had a current entity.
class CSnapFieldsKeeper {
public:
    // Must be built before the hit test runs. Without a current entity m_current stays null, and
    // the destructor then leaves the fields as the hit test set them.
    explicit CSnapFieldsKeeper(CQZVdb* vdb) : m_vdb(vdb) {
        if (!vdb || !vdb->m_pCurrentEntity) return;
        m_current = vdb->m_pCurrentEntity;
        // The clone flag is global, so its former value is put back right after the copy;
        // otherwise later clones elsewhere would carry the hit state as well.
        const BYTE keep = g_bCloneSelection;
        g_bCloneSelection = 1;   // the copy keeps the hit state too
        m_copy.reset(m_current->Clone());
        g_bCloneSelection = keep;
        m_snap = vdb->m_ptSnap;
        m_vertex = vdb->m_bVertexSnap;
        m_exact = vdb->m_bExactHit;
        m_angle = vdb->m_dMeasured;
    }
    ~CSnapFieldsKeeper() {
        if (!m_current) return;
        if (m_copy) {
            const BYTE keep = g_bCloneSelection;
            g_bCloneSelection = 1;
            // The state is copied back into the same object instead of putting the clone in its
            // place, so pointers to the entity held elsewhere stay valid.
            m_current->CopyFrom(m_copy.get());
            g_bCloneSelection = keep;
        }
        m_vdb->m_pCurrentEntity = m_current;
        m_vdb->m_ptSnap = m_snap;
        m_vdb->m_bVertexSnap = m_vertex;
        m_vdb->m_bExactHit = m_exact;
        m_vdb->m_dMeasured = m_angle;
    }
    CSnapFieldsKeeper(const CSnapFieldsKeeper&) = delete;
    CSnapFieldsKeeper& operator=(const CSnapFieldsKeeper&) = delete;

private:
    CQZVdb* m_vdb;
    // Not owned: the entity has to outlive the keeper, which writes to it on destruction. The copy
    // below is owned.
    CEntity* m_current = nullptr;
    std::unique_ptr<CEntity> m_copy;
    CPoint m_snap;
    int m_vertex = 0;
    BYTE m_exact = 0;
    double m_angle = 0;
};

// The frame's status output muted and undo suspended while the raster snap
// vectorises; both go back on every way out, exceptions included.
class CSnapQuietGuard {
public:
    CSnapQuietGuard() { GetViewHost().SetStatusMute(TRUE); }
    ~CSnapQuietGuard() {
        GetViewHost().SetStatusMute(FALSE);
        // Undo is resumed only if this guard suspended it. Leaving after a failed trace, before
        // SuspendUndoNow, must not resume an undo that was never suspended here.
        if (m_suspended) ResumeUndo();
    }
    void SuspendUndoNow() {
        // A second call does nothing, so that the one ResumeUndo in the destructor matches one
        // SuspendUndo.
        if (m_suspended) return;
        SuspendUndo();
        m_suspended = true;
    }
    CSnapQuietGuard(const CSnapQuietGuard&) = delete;
    CSnapQuietGuard& operator=(const CSnapQuietGuard&) = delete;

private:
    bool m_suspended = false;
};

// A nested mouse event while a drawing renders into a scratch image renders
// nothing of that kind.
BOOL g_bDwgSnapBusy = FALSE, g_bDgnSnapBusy = FALSE;

// Renders the world rectangle of a DWG or DGN host into the scratch context,
// black on white with thin lines.
template <class Host>
BOOL RenderCadBlackOnWhite(Host* host, CDC* dc, const CRect& image, const CRect& world, BOOL& busy,
                           BOOL (*render)(Host*, CDC*, const CRect&, const CRect&)) {
    // A nested call returns FALSE without touching the host, whose display modes the outer call
    // has switched and will put back itself.
    if (!host || busy) return FALSE;
    busy = TRUE;
    // Read once, before rendering, so that the calls after it undo exactly the switches made here
    // even if a setting changes in between.
    const BOOL bw = SettingOn("BwDWG"), dark = SettingOn("DarkDWG"), thick = SettingOn("ThickLinesDWG");
    if (!bw) host->SetBlackAndWhite(TRUE, FALSE);
    if (dark) host->SetWhiteBackground(TRUE, FALSE);
    if (thick) host->ShowLineWeights(FALSE, FALSE);
    BOOL rendered = FALSE;
    // An exception counts as not rendered. If it got out, the host would keep the snap's display
    // modes and busy would stay TRUE, which would block later snaps on this kind of drawing.
    try {
        rendered = render(host, dc, image, world);
    } catch (...) {
        rendered = FALSE;
    }
    if (!bw) host->SetBlackAndWhite(FALSE, FALSE);
    if (dark) host->SetWhiteBackground(FALSE, FALSE);
    if (thick) host->ShowLineWeights(TRUE, FALSE);
    busy = FALSE;
    return rendered;
}

BOOL RenderDwg(CTDwg* dwg, CDC* dc, const CRect& image, const CRect& r) {
    return dwg->Render(dc, image, dwg->DocRectToDwg(r.left, r.top, r.right, r.bottom), 0.0);
}
BOOL RenderDgn(CTDgn* dgn, CDC* dc, const CRect& image, const CRect& r) {
    return dgn->Render(dc, image, dgn->DocRectToDgn(r.left, r.top, r.right, r.bottom));
}

// Draws what the view shows of world rectangle r into the image rectangle of
// dc, by the document's kind. FALSE when nothing could be drawn.
BOOL RenderSnapImage(CQentXPView* view, CQentXPDoc* doc, CDC* dc, const CRect& image, const CRect& r) {
    CTGraph* g = view->m_pGraph;
    BOOL rendered = FALSE;
    switch (doc->m_nKind) {
    case 1:
    case 2:
        if (view->m_bShowRaster && doc->m_pRaster && doc->m_pRaster->IsLoaded()) {
            // Paint takes its source in raster pixels, so the world corners are converted first.
            const CPoint a = g->WorldToPixel(r.left, r.top, TRUE), b = g->WorldToPixel(r.right, r.bottom, TRUE);
            doc->m_pRaster->Paint(dc, image, CRect(a, b));
            rendered = TRUE;
            if (!doc->m_mapLayouts.empty()) {
                auto it = doc->m_mapLayouts.find(doc->m_nCurPage);
                if (it != doc->m_mapLayouts.end() && doc->m_pVdb) {
                    // This is the view's own graph, borrowed for the scratch context. Pushing and
                    // popping its state brings back the view's context and mapping; without it the
                    // view would go on drawing with the scratch image's.
                    g->PushState();
                    g->SetDC(dc);
                    g->FitWorldRect(image.left, image.top, image.right, image.bottom, r.left, r.top, r.right,
                                    r.bottom, 1.0);
                    if (CEntity* e = doc->m_pVdb->FindEntityById(it->second.id)) e->Draw(g);
                    g->PopState();
                }
            }
        }
        break;
    case 3:
        if (view->m_bShowCad)
            rendered = RenderCadBlackOnWhite<CTDwg>(DYNAMIC_DOWNCAST(CTDwg, doc->m_pDwg), dc, image, r,
                                                    g_bDwgSnapBusy, &RenderDwg);
        break;
    case 7:
        if (view->m_bShowCad)
            rendered = RenderCadBlackOnWhite<CTDgn>(DYNAMIC_DOWNCAST(CTDgn, doc->m_pDgn), dc, image, r,
                                                    g_bDgnSnapBusy, &RenderDgn);
        break;
    case 4:
    case 5:
        if (view->m_bShowWmf && doc->m_pWmf) {
            g->PushState();
            g->SetDC(dc);
            g->FitWorldRect(image.left, image.top, image.right, image.bottom, r.left, r.top, r.right, r.bottom,
                            1.0);
            doc->m_pWmf->Draw(g, r.left, r.top, r.right, r.bottom);
            g->PopState();
            rendered = TRUE;
        }
        break;
    case 6:
        if (view->m_bShowPdf)
            if (CTPdf* pdf = view->GetPdfReader()) {
                pdf->RenderPage(dc, image, r);
                rendered = TRUE;
            }
        break;
    default:
        break;
    }
    return rendered;
}

// The parameter set of the raster snap: the program's own set with the
// values tuned for a small image of thin lines.
void LoadSnapSettings(CVSettings& set) {
    // When the set can't be loaded, defaults are filled in and the load is tried once more, its
    // result ignored. The values below are assigned in either case, so they override whatever was
    // loaded.
    if (!set.Load("<Morvalen>")) {
        set.InitDefaults();
        set.Load("<Morvalen>");
    }
    set.details = 5;
    set.nois = 2;
    set.lines = 20;
    set.lwidth = 15;
    set.segs = 3;
    set.polarcbez = 0;
    set.laysep = 0;
    set.penass = 0;
    set.minpath = 26;
    set.minlink = 26;
    set.compdist = 20;
    set.angdiff = 25;
    set.widthadapt = 1;
    set.maxradie = 0;
    set.minradie = 0;
}

// The fraction is cut off, so distances less than one unit apart can compare as equal. The
// searches below use a strict less-than, so the first candidate found then wins.
int Distance(CPoint a, CPoint b) { return int(GetDistance(a, b)); }

}  // namespace

int GetCurrentAperture() {
    if (!g_currentAperture) g_currentAperture = GetViewHost().GetAperture();
    return *g_currentAperture;
}
void SetCurrentAperture(int pixels) { g_currentAperture = pixels; }
void ResetCurrentAperture() { g_currentAperture.reset(); }

// Tries in order the looking glass, the plain mapping when snapping is off, the vector hit and the
// raster snap. The result is in world units, except that without a document, a kind or a graph the
// device point comes back unchanged. m_nSnapKind ends as 1 for a vector hit, 4 for a raster snap
// and 0 otherwise.
CPoint CTool::GetSnapPoint(CQentXPView* view, int x, int y, UINT flags, BOOL final) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || doc->m_nKind == 0 || !view->m_pGraph) return CPoint(x, y);
    m_nSnapKind = 0;
    m_posSnapped = nullptr;
    CTGraph* g = view->m_pGraph;

    // Holding Ctrl skips the glass mapping but doesn't bring snapping back: an active tool with
    // the magnifier on also fails the test for snaps below, so the plain world point is returned.
    const BOOL glassOpen = m_pGlassRgn && m_nState != 0 && view->m_bMagnifier;
    if (glassOpen && !(flags & MK_CONTROL)) {
        const CPoint w = g->DeviceToWorld(x, y);
        // A zoom of 0 counts as 1, which avoids a division by zero.
        const int z = m_nGlassZoom != 0 ? m_nGlassZoom : 1;
        // The distance from the glass's world point is divided by the zoom. With that point at
        // 1000, the cursor at 1400 and zoom 4, the result is 1000 - (1000 - 1400) / 4 = 1100.
        const CPoint mapped(m_ptGlassWorld.x - (m_ptGlassWorld.x - w.x) / z,
                            m_ptGlassWorld.y - (m_ptGlassWorld.y - w.y) / z);
        if (final) EraseFeedback(view);
        return mapped;
    }

    const BOOL snaps = m_pSnapCursor && !m_pSnapCursor->IsSuppressed() && SettingOn("VectorSnap") &&
                       !(m_nState != 0 && view->m_bMagnifier);
    if (!snaps) {
        if (final) EraseFeedback(view);
        return g->DeviceToWorld(x, y);
    }

    const CPoint w = g->DeviceToWorld(x, y);
    CPoint s(0, 0);
    if (CQZVdb* vdb = doc->m_pVdb) {
        // Lives until the end of this block, so the hit's results have to be read inside it; the
        // raster snap below already sees the restored fields.
        CSnapFieldsKeeper keeper(vdb);
        if (CEntitySet* set = vdb->HitTest(w.x, w.y, GetViewHost().GetAperture(), g, 0)) {
            if (vdb->m_bExactHit) {
                s = vdb->m_ptSnap;
                m_nSnapKind = 1;
                if (vdb->m_bVertexSnap && SettingOn("Polyline")) {
                    // The set's elements are themselves positions in the database's entity list,
                    // hence the GetAt. The stored position comes from the database and not from
                    // the set, so it outlives the delete below.
                    POSITION node = set->GetHeadPosition();
                    POSITION first = node ? set->GetNext(node) : nullptr;
                    if (first) m_posSnapped = vdb->FindEntity(static_cast<CEntity*>(vdb->GetEntityList()->GetAt(first)));
                }
            }
            delete set;
        }
    }
    if (s == CPoint(0, 0)) s = SnapToRaster(view, x, y, final);

    if (final)
        DrawSnapMark(-1, -1);
    else {
        const CPoint d = g->WorldToDevice(s);
        DrawSnapMark(d.x, d.y);
    }
    return s;
}

// Renders the cursor's surroundings enlarged, traces them to lines and picks a point near the
// centre: a crossing of two lines, or the nearer end of a single line, and failing that the
// nearest foot of a perpendicular. Whenever a stage yields nothing, the cursor's plain world point
// is returned and m_nSnapKind stays 0.
CPoint CTool::SnapToRaster(CQentXPView* view, int x, int y, BOOL) {
    m_nSnapKind = 0;
    CTGraph* g = view->m_pGraph;
    CQentXPDoc* doc = view->GetDocument();
    const CPoint p = g->DeviceToWorld(x, y);
    const int a = GetCurrentAperture();
    if (!doc || a < 0) return p;
    const CRect outer = DeviceSquareToWorld(*g, x, y, a + 1);

    // Ten scratch pixels per device pixel. With aperture 10 the outer square is 22 device pixels
    // wide and n is 220. The spare device pixel on each side becomes the ten-pixel margin that
    // inner leaves out.
    const int n = 20 * (a + 1);
    CRaster scratch(300, 0, n, n, 0, 0);
    if (!scratch.IsLoaded()) return p;
    const CRect image(0, 0, n, n);
    BOOL rendered = FALSE;
    if (HDC hdc = scratch.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        dc->FillSolidRect(&image, RGB(255, 255, 255));
        rendered = RenderSnapImage(view, doc, dc, image, outer);
        scratch.ReleaseDC();
    }
    if (!rendered) return p;

    const CRect inner(ScratchWorld(10), ScratchWorld(10), ScratchWorld(n - 10), ScratchWorld(n - 10));
    // The centre of the scratch image stands for the cursor, so candidates are measured from here.
    const CPoint c((inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2);
    // Starting value for the nearest-point searches. With aperture 0 it is 0 and inner is empty,
    // so no candidate is accepted.
    const int bound = inner.right - inner.left;

    CVSettings set;
    LoadSnapSettings(set);

    // End points are copied out because the scratch database and its entities are gone after the
    // block.
    std::vector<CPoint> starts, ends;
    {
        // Declared before the scratch database and therefore destroyed after it, so undo is still
        // suspended while that database is torn down.
        CSnapQuietGuard quiet;
        std::unique_ptr<CMemFile> traced(scratch.Trace(nullptr, &set));
        if (!traced || traced->GetLength() == 0) return p;
        quiet.SuspendUndoNow();
        CQZVdb lines(n, n);
        const int found = lines.Vectorize(traced.get(), &set, n);
        traced.reset();
        if (found == -2 || found == 0) return p;
        CObList* list = lines.GetEntityList();
        for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) {
            auto* e = dynamic_cast<CEntityLine*>(list->GetNext(pos));
            if (!e) continue;
            POINT sp{}, ep{};
            e->GetStartPoint(&sp);
            e->GetEndPoint(&ep);
            starts.emplace_back(sp);
            ends.emplace_back(ep);
        }
    }
    if (starts.empty()) return p;

    auto inside = [&](CPoint q) { return inner.PtInRect(q) != FALSE; };
    CPoint q(0, 0);
    const size_t count = starts.size();
    // Only the nearest crossing is tested against inner. If it lies outside, farther crossings
    // aren't tried and the search goes on with the perpendicular feet. A point of (0, 0) means
    // nothing found throughout.
    if (count >= 2) {
        int best = bound;
        for (size_t i = 0; i + 1 < count; ++i)
            for (size_t j = i + 1; j < count; ++j) {
                const CPoint cross = IntersectLines(starts[i], ends[i], starts[j], ends[j]);
                const int d = Distance(cross, c);
                if (d < best) {
                    best = d;
                    q = cross;
                }
            }
        if (q != CPoint(0, 0) && !inside(q)) q = CPoint(0, 0);
    } else {
        q = Distance(starts[0], c) < Distance(ends[0], c) ? starts[0] : ends[0];
        if (!inside(q)) q = CPoint(0, 0);
    }
    if (q == CPoint(0, 0)) {
        int best = bound;
        for (size_t i = 0; i < count; ++i) {
            const CPoint foot = ProjectPointOnLine(c, starts[i], ends[i]);
            const int d = Distance(foot, c);
            if (d < best) {
                best = d;
                q = foot;
            }
        }
        if (q != CPoint(0, 0) && !inside(q)) q = CPoint(0, 0);
    }
    if (q == CPoint(0, 0)) return p;

    // Uses radius a, not a + 1, because inner has already lost the margin. The fit maps inner onto
    // this square, so the centre of the image lands at about the cursor's world point.
    const CRect ra = DeviceSquareToWorld(*g, x, y, a);
    const CExtentsFit fit(inner.left, inner.top, inner.right, inner.bottom, ra.left, ra.top, ra.right, ra.bottom,
                          FALSE);
    // Set only here, once a point has been accepted, so the early returns above report no snap.
    m_nSnapKind = 4;
    return fit.DeviceToWorld(q.x, q.y);
}
