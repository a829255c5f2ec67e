// Orthogonal adjustment: lines almost parallel to a base direction or its
// right angles are made exactly so about their midpoints, lines that met keep
// meeting, and free ends are pulled along their own line onto nearby entities.
#include "vector/orthoadjust.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_set>

#include "vector/entityset.h"
#include "vector/entline.h"
#include "raster/geometry.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "winapi.h"

namespace {
// Rectangles that overlap or touch: a line end exactly the search distance
// away from a neighbour still finds it.
bool Meets(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
           std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}
}  // namespace

// --- the grid ----------------------------------------------------------------------------

CRectGrid::~CRectGrid() { delete[] m_pCells; }

// Builds the new cells completely before touching the old ones, so a failed Init leaves an earlier
// grid usable. The limit of 4096 per axis keeps the cell count at 16777216 or less, which fits the
// int loop below.
BOOL CRectGrid::Init(const RECT& rect, int columns, int rows) {
    if (columns <= 0 || rows <= 0 || columns > 4096 || rows > 4096) return FALSE;
    Cell* cells = nullptr;
    try {
        cells = new Cell[static_cast<size_t>(columns) * static_cast<size_t>(rows)];
    } catch (const std::bad_alloc&) {
        return FALSE;
    } catch (CMemoryException* e) {
        // An MFC exception caught by pointer belongs to the catcher and has to be released through
        // Delete.
        e->Delete();
        return FALSE;
    }
    // Size 0 with a growth step of 25: the cells start empty and grow by blocks of 25 entries
    // instead of one at a time.
    for (int i = 0; i < columns * rows; ++i) cells[i].SetSize(0, 25);
    delete[] m_pCells;
    m_pCells = cells;
    m_nLeft = rect.left;
    m_nTop = rect.top;
    m_nRight = rect.right;
    m_nBottom = rect.bottom;
    m_nColumns = columns;
    m_nRows = rows;
    return TRUE;
}

// The difference is taken in 64 bits because the edges may lie at opposite ends of the int range.
// The result is at least 1, since CellRange divides by it. A width of 1000 in 16 columns gives 62;
// the 8 units left over fall to the last column.
int CRectGrid::CellWidth() const {
    return std::max(1, static_cast<int>((static_cast<long long>(m_nRight) - m_nLeft) / m_nColumns));
}
int CRectGrid::CellHeight() const {
    return std::max(1, static_cast<int>((static_cast<long long>(m_nBottom) - m_nTop) / m_nRows));
}

// Turns a rectangle into inclusive cell ranges. With cells 62 wide, an offset of 130 gives column
// 2, and an offset of 995 gives 16, clamped to 15. Anything outside the grid therefore lands in a
// border cell. Callers must have checked m_pCells, because the counts are 0 before Init.
void CRectGrid::CellRange(const RECT& r, int& c0, int& c1, int& r0, int& r1) const {
    const long long w = CellWidth(), h = CellHeight();
    auto clampTo = [](long long v, int n) { return static_cast<int>(std::clamp<long long>(v, 0, n - 1)); };
    auto cell = [](long long d, long long size) { return d >= 0 ? d / size : -1; };
    c0 = clampTo(cell(static_cast<long long>(r.left) - m_nLeft, w), m_nColumns);
    c1 = clampTo(cell(static_cast<long long>(r.right) - m_nLeft, w), m_nColumns);
    r0 = clampTo(cell(static_cast<long long>(r.top) - m_nTop, h), m_nRows);
    r1 = clampTo(cell(static_cast<long long>(r.bottom) - m_nTop, h), m_nRows);
}

// Border cells extend to the limits of int, matching the clamping in CellRange. Without that, an
// entry outside the grid would be sent to a border cell and then refused by the Meets test in Add.
RECT CRectGrid::CellRect(int row, int column) const {
    const long long w = CellWidth(), h = CellHeight();
    auto clip = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    RECT r;
    r.left = column == 0 ? INT_MIN : clip(m_nLeft + column * w);
    r.right = column == m_nColumns - 1 ? INT_MAX : clip(m_nLeft + (column + 1) * w);
    r.top = row == 0 ? INT_MIN : clip(m_nTop + row * h);
    r.bottom = row == m_nRows - 1 ? INT_MAX : clip(m_nTop + (row + 1) * h);
    return r;
}

void CRectGrid::Add(const RECT& rect, void* data) {
    if (!m_pCells) return;
    int c0, c1, r0, r1;
    CellRange(rect, c0, c1, r0, r1);
    CRectInfo info;
    info.m_rect = rect;
    info.m_pData = data;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (Meets(CellRect(r, c), rect)) m_pCells[r * m_nColumns + c].Add(info);
}

CPtrArray* CRectGrid::Query(const RECT& rect) const {
    if (!m_pCells) return nullptr;
    int c0, c1, r0, r1;
    CellRange(rect, c0, c1, r0, r1);
    std::unique_ptr<CPtrArray> out;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const Cell& cell = m_pCells[r * m_nColumns + c];
            // A cell covers more ground than the query, so each entry's own rectangle is tested
            // again.
            for (INT_PTR i = 0; i < cell.GetSize(); ++i)
                if (Meets(cell[i].m_rect, rect)) {
                    if (!out) {
                        out = std::make_unique<CPtrArray>();
                        out->SetSize(0, 25);
                    }
                    out->Add(cell[i].m_pData);
                }
        }
    return out.release();
}

// --- the adjustment ----------------------------------------------------------------------

namespace {

constexpr UINT kOrthoStatusId = 17848;  // "Orthogonal adjust vectors"
constexpr UINT kNoMemoryId = 17715;     // "Not enough memory"
constexpr UINT kErrorIcon = 0x10;       // MB_ICONERROR

// The neighbours of a line: the grid's entries near the rectangle, without the line.
std::unique_ptr<CEntitySet> Neighbours(CQZVdb* vdb, const CRectGrid& grid, const RECT& r, POSITION self) {
    std::unique_ptr<CPtrArray> found(grid.Query(r));
    if (!found) return nullptr;
    auto set = std::make_unique<CEntitySet>(vdb->GetEntityList());
    // The position list may not exist yet in a fresh set, so it is made here before anything is
    // appended.
    set->SetVdb(vdb);
    if (!set->m_pMembers) set->m_pMembers = new CPtrList(10);
    // An entry listed by several cells joins once; hashing keeps dense cells linear.
    std::unordered_set<void*> seen;
    for (INT_PTR i = 0; i < found->GetSize(); ++i) {
        void* pos = found->GetAt(i);
        // The line itself must stay out: its own ends would otherwise count as grips at the
        // searched point, and it would be snapped to itself.
        if (pos == self || !seen.insert(pos).second) continue;
        auto* e = static_cast<CEntity*>(vdb->GetEntityList()->GetAt(static_cast<POSITION>(pos)));
        if (e && !(e->GetFlags() & ENT_FIXED)) set->m_pMembers->AddTail(pos);
    }
    // No neighbours is reported as null, not as an empty set, so callers test only the pointer.
    if (set->GetCount() == 0) return nullptr;
    return set;
}

bool HasGripAt(CEntitySet* set, CPoint p) {
    std::unique_ptr<CEntitySet> hits(set->FindGripHits(p.x, p.y));
    return hits != nullptr;
}

// The nearest point of the neighbour nearest to p within the tolerance.
bool NearestPoint(CEntitySet* set, CPoint p, int tol, CPoint& q) {
    POSITION node = set->FindNearest(p.x, p.y, tol, nullptr);
    if (!node) return false;
    CEntity* e = set->GetEntity(node);
    if (!e) return false;
    POINT s;
    e->GetSnapPoint(&s);
    q = s;
    return true;
}

}  // namespace

// Keeps a joint closed while a line is straightened. (x, y) is where the end was, a is its
// straightened place and b the other end. If a neighbouring line has a grip at the old place, the
// straightened line is intersected with that neighbour, the neighbour's end is moved to the
// intersection, and the same point is returned. In the other cases a comes back unchanged.
CPoint CQZVdb::SnapLineEnd(int x, int y, CEntitySet* cands, CPoint a, CPoint b) {
    MakeActive();
    if (!cands) return a;
    std::unique_ptr<CEntitySet> hits(cands->FindGripHits(x, y));
    if (!hits) return a;
    auto* n = dynamic_cast<CEntityLine*>(hits->GetEntity(nullptr));
    if (!n) return a;
    const CPoint at(x, y);
    CPoint p;
    if (at == n->m_ptStart) {
        p = IntersectLines(b, a, n->m_ptStart, n->m_ptEnd);
        n->SetStartPoint(p.x, p.y);
    } else {
        p = IntersectLines(b, a, n->m_ptEnd, n->m_ptStart);
        n->SetEndPoint(p.x, p.y);
    }
    return p;
}

// Works in two passes over the lines of the set: the first turns them, the second closes gaps. The
// deviation is in degrees, theta in radians. Lines are changed in place as the loops go, so Escape
// ends the run with the changes made so far kept.
void CQZVdb::Orthogonalize(CEntitySet* set, int deviation, int adjustment, double theta) {
    MakeActive();
    SetModified(TRUE);
    const double tol = deviation * M_PI / 180.0;
    IVectorHost& host = GetVectorHost();
    host.SetStatusTextId(kOrthoStatusId);
    auto finish = [&] {
        host.SetProgress(0);
        host.SetStatusText(CString());
    };
    if (!set || set->GetCount() == 0) {
        finish();
        return;
    }

    RECT box;
    set->GetBoundRect(&box, 0);
    // The grid reaches 2000 units per unit of adjustment beyond the set, twice the reach of the
    // second pass; an adjustment of 2 adds 4000 on each side. A negative adjustment counts as 0,
    // and the sums saturate instead of wrapping.
    const long long widen = std::clamp<long long>(2000LL * adjustment, 0, 1000000000LL);
    auto sat = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    box = RECT{sat(box.left - widen), sat(box.top - widen), sat(box.right + widen), sat(box.bottom + widen)};
    CRectGrid grid;
    // The counts are fixed and valid, so failure here can only mean lack of memory.
    if (!grid.Init(box, 16, 16)) {
        finish();
        host.MessageBox(VecLoadString(kNoMemoryId, "Not enough memory"), kErrorIcon);
        return;
    }

    // The lines of the set with their list positions, in set order.
    struct Member {
        POSITION pos;
        CEntityLine* line;
    };
    std::vector<Member> members;
    for (POSITION node = set->GetHeadPosition(); node;) {
        POSITION pos = set->GetNext(node);
        auto* e = static_cast<CEntity*>(m_pEntities->GetAt(pos));
        auto* line = dynamic_cast<CEntityLine*>(e);
        // Entities other than lines stay in the list with a null line for the progress count, but
        // only lines enter the grid. Neighbours are therefore lines of the same set.
        members.push_back({pos, line});
        if (line) {
            RECT r;
            line->GetBoundRect(&r, 0);
            grid.Add(r, pos);
        }
    }

    const long long n = static_cast<long long>(members.size());
    // Progress is shown and Escape polled only when the step counter is a multiple of k, which
    // limits this to about a hundred times; 1000 members give k = 41. The percentage is c / 4n, so
    // c = 100000 shows 25. The early return for an empty set keeps n above 0.
    const long long k = (4 * n) / 100 + 1;
    long long i = 0, c = 0;
    // FALSE when Escape stops the run.
    auto progress = [&]() -> bool {
        if (i % k != 0) return true;
        host.SetProgress(static_cast<int>(c / (4 * n)));
        // A negative result has the top bit set, meaning the key is down at this moment.
        if (GetAsyncKeyState(VK_ESCAPE) < 0) {
            finish();
            return false;
        }
        return true;
    };

    // First pass: straightening.
    for (const Member& m : members) {
        if (!m.line) {
            i += 1;
            c += 100;
            continue;
        }
        if (!progress()) return;
        CEntityLine* l = m.line;
        const CPoint s = l->m_ptStart, e = l->m_ptEnd;
        const double alpha = GetAngle(s, e);
        const double h = GetDistance(s, e) / 2;
        const CPoint mid = GetPolarPoint(s, alpha, h);
        double beta = 0;
        bool found = false;
        // Tries theta and its three right-angle turns and takes the first within tolerance. With
        // theta 0 and a deviation of 3 degrees, a line at 92 degrees fails at 0 and gets 90.
        // Having all four turns keeps beta pointing from start to end, so the line is never
        // reversed.
        for (int q = 0; q < 4 && !found; ++q) {
            const double cand = theta + q * M_PI / 2;
            if (GetAngleDiff(cand, alpha) <= tol) {
                beta = cand;
                found = true;
            }
        }
        if (!found) continue;
        // Half the length either way from the midpoint keeps centre and length; p1 is the new end
        // and p2 the new start.
        CPoint p1 = GetPolarPoint(mid, beta, h);
        CPoint p2 = GetPolarPoint(mid, beta + M_PI, h);
        RECT r;
        l->GetBoundRect(&r, 0);
        if (auto around = Neighbours(this, grid, r, m.pos)) {
            // The search uses the old ends s and e, where connected neighbours still have their
            // grips. The second call already takes the snapped start, so both ends stay on one
            // straight line.
            p2 = SnapLineEnd(s.x, s.y, around.get(), p2, p1);
            p1 = SnapLineEnd(e.x, e.y, around.get(), p1, p2);
        }
        l->SetStartPoint(p2.x, p2.y);
        l->SetEndPoint(p1.x, p1.y);
        i += 1;
        c += 100;
    }

    // Second pass: closing gaps along the line's own direction.
    const int t = static_cast<int>(std::clamp<long long>(-1000LL * adjustment, INT_MIN + 1, 0));
    for (const Member& m : members) {
        if (m.line) {
            if (!progress()) return;
            CEntityLine* l = m.line;
            RECT r;
            l->GetBoundRect(&r, t);
            if (auto around = Neighbours(this, grid, r, m.pos)) {
                CPoint s = l->m_ptStart, e = l->m_ptEnd;
                CPoint q;
                // An end is moved only if no neighbour has a grip there already and the found
                // point lies in the line's own direction within 0.001 radians, about 10 units
                // sideways on a length of 10000. The line may grow or shrink but does not turn
                // visibly.
                if (!HasGripAt(around.get(), s) && NearestPoint(around.get(), s, t, q) &&
                    GetAngleDiff(GetAngle(e, q), GetAngle(e, s)) < 0.001)
                    s = q;
                if (!HasGripAt(around.get(), e) && NearestPoint(around.get(), e, t, q) &&
                    GetAngleDiff(GetAngle(q, s), GetAngle(e, s)) < 0.001)
                    e = q;
                l->SetStartPoint(s.x, s.y);
                l->SetEndPoint(e.x, e.y);
            }
        }
        i += 3;
        c += 300;
    }
    finish();
}
