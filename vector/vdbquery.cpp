// Database queries and drawing.
#include "vector/vdbquery.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/gdi/dc.h"
#include "vector/curvecommon.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "raster/geometry.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vdbcache.h"
#include "vector/vdbindex.h"
#include "vector/vglobals.h"

namespace {
// Shared edges count as contained, so a rectangle contains itself.
bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
// Half open: a point on the right or bottom edge is outside.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
// Takes over the set: an empty one is deleted here, so the caller never has to free an empty
// selection.
CEntitySet* KeepIfAny(CEntitySet* set) {
    if (set->GetCount() > 0) return set;
    delete set;
    return nullptr;
}
}  // namespace

// Walks the whole list, using the bounds grown by the tolerance to spare most entities the exact
// HitTest. The result holds at most one entity.
CEntitySet* VdbHitTest(CQZVdb* vdb, int x, int y, int tol, CTGraph* g, int flags) {
    if (!vdb) return nullptr;
    vdb->MakeActive();
    auto* set = new CEntitySet(vdb->GetEntityList());
    // Starts above the largest accepted distance, 99999999, so the first accepted entity always
    // becomes the winner.
    DWORD best = 100000000u;
    POSITION winner = nullptr;
    POSITION pos = vdb->GetEntityList()->GetHeadPosition();
    while (pos) {
        // GetNextEntity moves pos on, and the entity set stores list positions, so the position of
        // this entity is kept first.
        POSITION here = pos;
        CEntity* e = vdb->GetNextEntity(pos);
        if (!e || !e->IsSelectable(e->m_nLayer, flags)) continue;
        RECT r;
        e->GetBoundRect(&r, tol);
        if (!Inside(r, x, y)) continue;
        const DWORD d = e->HitTest(x, y, tol, g);
        if (d > 99999999u) continue;
        if (d <= best) {
            best = d;
            winner = here;
        }
    }
    if (winner) {
        // A distance of exactly 99999999 still selects the entity but is reported as not exact.
        vdb->m_bExactHit = best != 99999999u ? 1 : 0;
        set->Add(winner);
        if (vdb->m_bVertexSnap && vdb->m_pCurrentEntity && !vdb->m_pCurrentEntity->IsUserVisible())
            vdb->m_bVertexSnap = 0;
    }
    return KeepIfAny(set);
}

// Entities flagged ENT_FIXED are left out even when they lie inside. VdbHideOthers picks its
// entities through this function, so fixed ones stay visible there too.
CEntitySet* VdbSelectInRect(CQZVdb* vdb, const RECT& rect, int flags) {
    if (!vdb) return nullptr;
    vdb->MakeActive();
    auto* set = new CEntitySet(vdb->GetEntityList());
    POSITION pos = vdb->GetEntityList()->GetHeadPosition();
    while (pos) {
        POSITION here = pos;
        CEntity* e = vdb->GetNextEntity(pos);
        if (!e || !e->IsSelectable(e->m_nLayer, flags)) continue;
        RECT r;
        e->GetBoundRect(&r, 0);
        // Each position comes once: appended directly, without the member
        // search of CEntitySet::Add, so that selecting a whole drawing stays linear.
        if (Contains(rect, r) && !(e->GetFlags() & ENT_FIXED)) set->m_pMembers->AddTail(static_cast<void*>(here));
    }
    return KeepIfAny(set);
}

// Subtracts each candidate outline from the given polygon as regions; when nothing remains, the
// polygon lies inside. Fewer than three points enclose no area and give null.
CEntityPolyline* VdbFindEnclosingPolyline(CQZVdb* vdb, const CArray<CPoint, CPoint>& points) {
    if (!vdb || points.GetSize() < 3) return nullptr;
    vdb->MakeActive();
    const CRect box = GetPointsBoundingRect(points.GetData(), static_cast<int>(points.GetSize()));
    const CRect& ext = VdbGetExtent(vdb, 0);
    const long long big = std::max<long long>(static_cast<long long>(ext.right) - ext.left,
                                              static_cast<long long>(ext.bottom) - ext.top);
    // Both polygons are divided by the same number, so they stay comparable. An extent 3200000
    // units wide gives 100, and x = 1234567 becomes 12345; differences below the divisor can
    // vanish. Extents under 64000 are not scaled.
    const long long div = std::max<long long>(big / 32000, 1);
    auto scaled = [div](const CArray<CPoint, CPoint>& in) {
        std::vector<POINT> out(static_cast<size_t>(in.GetSize()));
        for (INT_PTR i = 0; i < in.GetSize(); ++i)
            out[static_cast<size_t>(i)] = POINT{static_cast<LONG>(in[i].x / div), static_cast<LONG>(in[i].y / div)};
        return out;
    };
    const std::vector<POINT> given = scaled(points);
    POSITION pos = vdb->GetEntityList()->GetHeadPosition();
    while (pos) {
        auto* p = dynamic_cast<CEntityPolyline*>(vdb->GetNextEntity(pos));
        if (!p || !p->IsSelectable(p->m_nLayer, 0) || p->GetSegmentCount() == 0) continue;
        RECT r;
        p->GetBoundRect(&r, 0);
        // The bounds must already contain the polygon's box, which avoids building regions for
        // hopeless candidates.
        if (!Contains(r, box)) continue;
        CArray<CPoint, CPoint> outline;
        p->GetPoints(outline);
        if (outline.GetSize() < 3) continue;
        const std::vector<POINT> ring = scaled(outline);
        CRgn a, b, diff;
        if (!a.CreatePolygonRgn(given.data(), static_cast<int>(given.size()), WINDING) ||
            !b.CreatePolygonRgn(ring.data(), static_cast<int>(ring.size()), WINDING) || !diff.CreateRectRgn(0, 0, 0, 0))
            continue;
        // NULLREGION means no part of the given polygon sticks out. A failed combination returns a
        // different value and so is no match.
        if (diff.CombineRgn(&a, &b, RGN_DIFF) == NULLREGION) return p;
    }
    return nullptr;
}

namespace {
// What the look of runs and dots depends on besides the entities: the shown
// layers with their colours and pens, the users shown, the current page.
uint64_t LookOf(CQZVdb& vdb) {
    // Each value is folded in by xor and multiplication, so the order counts as well as the
    // values. The result is only compared for equality, by the extent and by the paint cache.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    CLayer* layer = nullptr;
    POSITION pos = nullptr;
    // The walk ends when GetNextLayer leaves layer null, not by the number it returns; TRUE starts
    // it and FALSE continues it.
    for (int n = vdb.GetNextLayer(pos, layer, TRUE); layer; n = vdb.GetNextLayer(pos, layer, FALSE)) {
        mix(static_cast<uint64_t>(n));
        mix(static_cast<uint64_t>(layer->GetStatus()));
        mix(layer->GetColor());
        // The pen enters by its address, not by its contents.
        mix(reinterpret_cast<uintptr_t>(layer->GetPen()));
    }
    for (POSITION p = vdb.m_users.GetStartPosition(); p;) {
        DWORD id;
        CUser user;
        vdb.m_users.GetNextAssoc(p, id, user);
        mix(id);
        mix(static_cast<uint64_t>(user.m_nFlags));
    }
    mix(static_cast<uint64_t>(vdb.m_pDoc ? vdb.m_pDoc->GetCurrentPage() : 0));
    mix(static_cast<uint64_t>(vdb.m_bSegmentPick));
    return h;
}

}  // namespace

// Returns a reference to the database's own rectangle, which a later call may rewrite; copy it to
// keep the values. The flags matter only when the extent is marked dirty: otherwise the stored
// rectangle is returned as it is.
CRect& VdbGetExtent(CQZVdb* vdb, int flags) {
    if (vdb->m_bExtentDirty) {
        vdb->m_bExtentDirty = 0;
        // Walked already over the same entities, layers and page: the extent
        // stands (the view asks again on every scroll).
        CQZVdb::ExtentSource source{vdb->m_nChangeStamp, vdb->GetEntityList()->GetCount(), LookOf(*vdb), flags, true};
        if (source == vdb->m_extentSource) return vdb->m_rcExtent;
        vdb->m_extentSource = source;
        vdb->m_rcExtent.SetRectEmpty();
        // Without a selectable entity this stays all zero and becomes the extent.
        RECT acc{0, 0, 0, 0};
        POSITION pos = vdb->GetEntityList()->GetHeadPosition();
        while (pos) {
            CEntity* e = vdb->GetNextEntity(pos);
            if (!e || !e->IsSelectable(e->m_nLayer, flags)) continue;
            RECT r;
            e->GetStrokeBounds(&r);
            UniteBounds(acc, r);
        }
        vdb->m_rcExtent = acc;
    }
    return vdb->m_rcExtent;
}

// Measures ten device pixels rather than one, to lose less to the rounding of world coordinates.
// If they span 254 units and the factor is 0.5, 12.7 + 0.5 is cut to 13 units per pixel.
void VdbSetPixelSize(CQZVdb* vdb, CTGraph* g, double factor) {
    if (!vdb || !g) return;
    const CPoint a = g->DeviceToWorld(0, 0), b = g->DeviceToWorld(10, 10);
    const int upp = static_cast<int>((static_cast<double>(b.x) - a.x) / 10 * factor + 0.5);
    // Never below 1, however far the view is zoomed in, so that code comparing sizes with a pixel
    // has a positive one.
    vdb->m_nUnitsPerPixel = upp > 0 ? upp : 1;
}

namespace {
// One step of a drawing: a run of lines, a pixel, or an entity drawn itself.
struct Step {
    enum Kind { kRun, kDot, kEntity } kind;
    // Steps refer to slices by index, not by pointer, because the shared vectors may move in
    // memory while the plan still grows.
    size_t first = 0, count = 0;  // kRun: the lines; kDot: the pixels
    COLORREF colour = 0;          // kDot
    CEntity* entity = nullptr;    // kEntity
};
}  // namespace

// Works in stages: set the pixel size, bring the index up to date, try the kept picture, plan the
// steps, then perform them. The pixel size comes first because the index is checked against it and
// entity bounds may depend on it.
void VdbDraw(CQZVdb* vdb, CTGraph* g, const RECT& clip, double factor) {
    if (!vdb) return;
    vdb->MakeActive();
    vdb->m_rcLastClip = clip;
    VdbSetPixelSize(vdb, g, factor);
    // On the screen an unselected entity smaller than a device pixel is that
    // one pixel in its colour: drawing it would cost its whole outline.
    CDC* dc = g ? g->m_pDC : nullptr;
    // Printers and metafiles get the full outlines, since a device pixel on the screen says
    // nothing about their resolution.
    const bool dots = dc && !dc->IsPrinting() && !g->m_bMetafile;
    const long long pixel = vdb->m_nUnitsPerPixel;
    if (!vdb->m_pIndex) vdb->m_pIndex = new CVdbIndex;
    CVdbIndex& index = *vdb->m_pIndex;
    if (!index.IsCurrentFor(*vdb)) index.Build(*vdb);
    // On the screen consecutive plain lines of one layer go out as one
    // stroke; copying pens leave the same pixels that way.
    const bool runs = dots && typeid(*g) == typeid(CTGraph) && dc->GetROP2() == R2_COPYPEN;
    // A picture of the whole drawing made of runs and pixels alone is kept
    // and shown again while neither the drawing nor the zoom changes.
    CVdbPaintCache::Key key;
    bool whole = runs && dc->GetMapMode() == MM_TEXT && dc->GetViewportOrg() == CPoint(0, 0) &&
                 dc->GetWindowOrg() == CPoint(0, 0) && index.GetCount() > 0 && Contains(clip, index.GetExtent());
    if (whole) {
        // The clip box must be read before CanShowOn, which judges it, and it is part of the key
        // as well.
        dc->GetClipBox(&key.device);
        whole = CVdbPaintCache::CanShowOn(dc, key.device);
    }
    if (whole) {
        key.stamp = vdb->m_nChangeStamp;
        key.count = vdb->GetEntityList()->GetCount();
        key.unitsPerPixel = vdb->m_nUnitsPerPixel;
        // Two mapped points fix both the offset and the scale of the view. The second lies 1048576
        // units out, so at 1000 units per pixel a zoom change of one percent moves it by about 10
        // pixels and the keys differ.
        key.origin = g->WorldToDevice(0, 0);
        key.unit = g->WorldToDevice(1 << 20, 1 << 20);
        key.world = clip;
        key.look = LookOf(*vdb);
        // If showing the picture fails, the drawing goes on below as if there were none.
        if (vdb->m_pPaintCache && vdb->m_pPaintCache->Holds(key) && vdb->m_pPaintCache->Show(dc)) return;
    }
    // The index is asked for a few pixels more than the clip: a grip that
    // grew an entity's bounds since it was built is still found. Each
    // entity's own bounds then decide, as they always did.
    const long long grow = 8 * pixel;
    // The sums are made in 64 bits, so a clip near the ends of the int range does not overflow
    // before SatI converts them.
    const RECT near{curves::SatI(clip.left - grow), curves::SatI(clip.top - grow), curves::SatI(clip.right + grow),
                    curves::SatI(clip.bottom + grow)};
    std::vector<CEntity*> entities;
    index.Query(near, entities);
    // The plan: runs of lines of one layer; pixels of entities under a pixel
    // in the run's colour wait for the end of the run.
    std::vector<Step> steps;
    std::vector<CEntityLine*> lines;
    std::vector<POINT> points;
    std::vector<POINT> runDots;
    int runLayer = -1;
    COLORREF runColour = 0;
    // Stays true only while the plan holds nothing but runs and pixels, the condition for keeping
    // a picture.
    bool plain = true;
    // Closes the open run and places its waiting pixels after its lines. They have the run's
    // colour, so painting them late does not change the picture, while the lines can stay in one
    // stroke.
    auto endRun = [&] {
        // Pixels wait only while a run is open, so without one there is nothing to place.
        if (runLayer < 0) return;
        if (!runDots.empty()) {
            steps.push_back({Step::kDot, points.size(), runDots.size(), runColour, nullptr});
            points.insert(points.end(), runDots.begin(), runDots.end());
            runDots.clear();
        }
        runLayer = -1;
    };
    for (CEntity* e : entities) {
        RECT r;
        e->GetBoundRect(&r, 0);
        if (r.left > clip.right || r.right < clip.left || r.top > clip.bottom || r.bottom < clip.top) continue;
        // Both sides must be under a pixel: at 25 units per pixel, bounds of 24 by 10 become a
        // dot, while 25 by 10 are drawn normally. Selected entities are always drawn in full.
        if (dots && !e->m_bSelected && static_cast<long long>(r.right) - r.left < pixel &&
            static_cast<long long>(r.bottom) - r.top < pixel) {
            // A dot bypasses the entity's own Draw, so visibility has to be checked here.
            if (!e->IsSelectable(e->m_nLayer, 0)) continue;
            COLORREF colour = e->GetColor();
            // A colour of -1 means the entity takes the colour of its layer.
            if (colour == static_cast<COLORREF>(-1)) colour = e->GetLayerColor(e->m_nLayer);
            const CPoint at = g->WorldToDevice(static_cast<int>((static_cast<long long>(r.left) + r.right) / 2),
                                               static_cast<int>((static_cast<long long>(r.top) + r.bottom) / 2));
            if (runLayer >= 0 && colour == runColour) {
                runDots.push_back(at);
            } else {
                endRun();
                // The last step can take another pixel only if it has the same colour and its
                // slice ends where the new point will go: first 4 and count 3 need points.size()
                // to be 7.
                if (!steps.empty() && steps.back().kind == Step::kDot && steps.back().colour == colour &&
                    steps.back().first + steps.back().count == points.size()) {
                    ++steps.back().count;
                } else {
                    steps.push_back({Step::kDot, points.size(), 1, colour, nullptr});
                }
                points.push_back(at);
            }
            continue;
        }
        // The exact type is required: a class derived from CEntityLine may draw itself differently
        // and goes through its own Draw.
        if (runs && typeid(*e) == typeid(CEntityLine)) {
            auto* line = static_cast<CEntityLine*>(e);
            // A negative layer means the line cannot join a run; it falls through and is drawn as
            // an entity.
            const int layer = line->GetRunLayer();
            if (layer >= 0) {
                if (layer != runLayer) {
                    endRun();
                    runLayer = layer;
                    runColour = line->GetLayerColor(layer);
                    steps.push_back({Step::kRun, lines.size(), 0, 0, nullptr});
                }
                lines.push_back(line);
                // The last step is always the open run here: pixels of its colour wait in runDots,
                // and anything else closes the run before adding a step.
                ++steps.back().count;
                continue;
            }
        }
        // The run ends first, so that what comes earlier in the list is painted before this entity
        // and can be covered by it.
        endRun();
        plain = false;
        steps.push_back({Step::kEntity, 0, 0, 0, e});
    }
    // Without this, pixels still waiting for the last run would never be drawn.
    endRun();
    // Entities paint through g->m_pDC, so the target is swapped in for the steps and the former
    // context put back afterwards. The same plan can thus paint the kept picture or the screen.
    auto perform = [&](CDC* target) {
        CDC* const screen = g->m_pDC;
        g->m_pDC = target;
        for (const Step& s : steps) {
            if (s.kind == Step::kRun) {
                CEntityLine::DrawRun(g, lines.data() + s.first, s.count);
            } else if (s.kind == Step::kDot) {
                for (size_t i = s.first; i < s.first + s.count; ++i) target->SetPixel(points[i].x, points[i].y, s.colour);
            } else {
                s.entity->Draw(g);
            }
        }
        g->m_pDC = screen;
    };
    // The key covers what runs and pixels depend on, so a plan with entities that draw themselves
    // is not kept. If Make fails, the plan is performed directly.
    if (whole && plain) {
        if (!vdb->m_pPaintCache) vdb->m_pPaintCache = new CVdbPaintCache;
        if (vdb->m_pPaintCache->Make(dc, key, perform)) return;
    }
    perform(dc);
}

void VdbHideOthers(CQZVdb* vdb, const CEntitySet* keep, BOOL hide) {
    if (!vdb) return;
    vdb->MakeActive();
    // Showing again ignores the set and turns back every negative page, for example -13 to 3.
    if (!hide) {
        POSITION pos = vdb->GetEntityList()->GetHeadPosition();
        while (pos) {
            CEntity* e = vdb->GetNextEntity(pos);
            if (e && e->GetPage() < 0) e->m_nPage = FlipPage(e->GetPage());
        }
        return;
    }
    // Forces a fresh look at the extent, since the selection below finds only what lies inside it.
    vdb->m_bExtentDirty = 1;
    // A copy, because VdbGetExtent returns the database's own rectangle.
    const CRect ext = VdbGetExtent(vdb, 0);
    std::unique_ptr<CEntitySet> others(VdbSelectInRect(vdb, ext, 0));
    if (!others) return;
    // Without a set to keep, every entity selected is hidden.
    if (keep) others->RemoveSet(keep);
    POSITION node = others->GetHeadPosition();
    while (node) {
        CEntity* e = others->GetEntity(node);
        others->GetNext(node);
        // Only pages from 0 up are turned: page 0 becomes -10 and page 3 becomes -13. Turning an
        // already hidden page would show it again.
        if (e && e->GetPage() >= 0) e->m_nPage = FlipPage(e->GetPage());
    }
}

// --- the database's own names for the queries ---------------------------------------

CEntitySet* CQZVdb::HitTest(int x, int y, int tolerance, CTGraph* pGraph, int flags) {
    return VdbHitTest(this, x, y, tolerance, pGraph, flags);
}
CEntitySet* CQZVdb::SelectInRect(const RECT& rect, int flags) { return VdbSelectInRect(this, rect, flags); }
CEntityPolyline* CQZVdb::FindEnclosingPolyline(const CArray<CPoint, CPoint>& points) {
    return VdbFindEnclosingPolyline(this, points);
}
CRect& CQZVdb::GetExtent(int flags) { return VdbGetExtent(this, flags); }
void CQZVdb::Draw(CTGraph* pGraph, const RECT& clip, double factor) { VdbDraw(this, pGraph, clip, factor); }
void CQZVdb::SetPixelSize(CTGraph* pGraph, double factor) { VdbSetPixelSize(this, pGraph, factor); }
void CQZVdb::HideOthers(CEntitySet* pKeep, BOOL hide) { VdbHideOthers(this, pKeep, hide); }

// Remembers the position of each hidden entity before giving it its real page, so the destructor
// can tell them from entities that were visible all along. The list and the remembered nodes must
// outlive this object.
CVdbRealPages::CVdbRealPages(CQZVdb* vdb) : m_pList(vdb ? vdb->GetEntityList() : nullptr) {
    if (!m_pList) return;
    for (POSITION pos = m_pList->GetHeadPosition(); pos;) {
        POSITION here = pos;
        auto* e = static_cast<CEntity*>(m_pList->GetNext(pos));
        if (e && e->m_nPage < 0) {
            m_aHidden.push_back(here);
            e->m_nPage = RealPage(e->m_nPage);
        }
    }
}

CVdbRealPages::~CVdbRealPages() {
    if (!m_pList) return;
    // Turns the page each entity has now, not a saved one: a page changed in the meantime is
    // hidden under its new number.
    for (POSITION here : m_aHidden) {
        auto* e = static_cast<CEntity*>(m_pList->GetAt(here));
        if (e) e->m_nPage = FlipPage(e->m_nPage);
    }
}
