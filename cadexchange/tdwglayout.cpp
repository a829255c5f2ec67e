// Layouts, units and the conversion between drawing and document coordinates.
#include <algorithm>
#include <cmath>

#include "cadexchange/tdwg.h"

namespace {

// Sizes in millimetres, indexed by the unit code kept in m_LayoutUnits. InitLayout sets code 0 for
// millimetres and code 4 (25.4) for inches, so the order of the entries must stay as it is.
const double kUnitSizes[8] = {1.0, 10.0, 1000.0, 1000000.0, 25.4, 304.8, 914.4, 1609344.0};

bool allSmall(std::initializer_list<double> v) {
    return std::all_of(v.begin(), v.end(), [](double d) { return std::fabs(d) < 1e-4; });
}

// Only ASCII letters change, whatever the locale. The viewport loops use this to find "*ACTIVE" in
// any mix of case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Width and height around a centre with the aspect limited to 100:1; true
// when it was limited.
bool clampAspect(double& w, double& h) {
    // The divisor is tested first, so a box with zero width or height is never divided by and
    // comes back unchanged. With w = 1 and h = 500 the ratio is 500, so w becomes 5.
    if (w > 0 && h / w > 100) {
        w = h * 0.01;
        return true;
    }
    if (h > 0 && w / h > 100) {
        h = w * 0.01;
        return true;
    }
    return false;
}

}  // namespace

// A document coordinate: clamped to the int range.
static int toDoc(double v) {
    // NaN is not equal to itself and becomes 0. The range tests must come before the cast, because
    // converting a double outside the int range is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

double CTDwg::UnitSize(int unit) { return unit >= 0 && unit < 8 ? kUnitSizes[unit] : 1.0; }

// Takes the angle at the start point between the directions to m and to e. When m is the middle of
// the arc, that is a quarter of its sweep, and the tangent is the bulge. Start (0,0), m (1,-1), e
// (2,0) gives 0 - (-45) degrees and so 1, a counter-clockwise half circle.
double CTDwg::GetBulge(double sx, double sy, const C3DPoint& m, const C3DPoint& e) {
    if (m == e) return 0;
    if (std::hypot(e.x - sx, e.y - sy) <= 1e-5) return 0;
    return std::tan(std::atan2(e.y - sy, e.x - sx) - std::atan2(m.y - sy, m.x - sx));
}

// The last match wins. The pointer refers to an element inside the database's viewports, so it
// must not be kept once that list changes.
OdDbViewport* CTDwg::ActiveViewport() {
    OdDbDatabase* db = database();
    if (!db) return nullptr;
    OdDbViewport* found = nullptr;
    for (auto& v : db->viewports)
        if (upper(v.name) == "*ACTIVE") found = &v;
    return found;
}

// An empty name stands for the current layout. The call also clears m_strError, and the result is
// -1 without a database.
int CTDwg::CurrentLayoutIndex() { return GetLayoutIndex(CString()); }

bool CTDwg::DeviceExtents(C3DRect& out) {
    OdGsView* v = m_pDevice ? m_pDevice->viewAt(0) : nullptr;
    OdGeExtents3d e;
    if (!v || !v->viewExtents(e)) return false;
    OdGeMatrix2d m = v->eyeToWorld();
    // All four corners are transformed, since under a turned view the two extreme corners alone
    // would not bound the box. The output is left untouched on failure.
    OdGeExtents3d w;
    for (double x : {e.min.x, e.max.x})
        for (double y : {e.min.y, e.max.y}) w.add(m.apply({x, y, 0}));
    out = {{w.min.x, w.min.y, 0}, {w.max.x, w.max.y, 0}};
    return true;
}

void CTDwg::InitLayout(int index) {
    if (index == -1) index = CurrentLayoutIndex();
    auto flag = m_LayoutComputed.find(index);
    if (flag == m_LayoutComputed.end() || flag->second) return;
    // Set before the work starts, because CreateDevice below calls InitLayout for the same layout
    // and would otherwise recurse without end. It also means a failed computation is not tried
    // again.
    flag->second = true;
    m_bLayoutsPending = FALSE;
    OdDbDatabase* db = database();
    if (!db) return;
    if (index == 0) {
        for (auto& vp : db->viewports) {
            if (upper(vp.name) != "*ACTIVE") continue;
            m_strActiveHandle = vp.name;
            OdGePoint3d old = vp.centre;
            // The zoom runs on a copy, so just the size and, if it is plausible, the centre reach
            // the real viewport. A centre that jumps 1e7 or more on either axis is dropped in
            // favour of the old one.
            OdDbViewport zoomed = vp;
            db->zoomExtents(zoomed);
            vp.width = zoomed.width;
            vp.height = zoomed.height;
            bool near = std::fabs(zoomed.centre.x - old.x) < 1e7 && std::fabs(zoomed.centre.y - old.y) < 1e7;
            vp.centre = near ? zoomed.centre : old;
            C3DRect ext;
            bool clamped = false;
            if (vp.centre.x > 1e9 || vp.centre.y > 1e9) {
                OdGeExtents3d e = db->blockExtents(db->modelSpace());
                if (e.isValid()) ext = {{e.min.x, e.min.y, 0}, {e.max.x, e.max.y, 0}};
            } else {
                double w = vp.width, h = vp.height;
                // Limits local copies: the stored extents get the 100:1 aspect while the viewport
                // keeps its own size.
                clamped = clampAspect(w, h);
                ext = {{vp.centre.x - w / 2, vp.centre.y - h / 2, 0}, {vp.centre.x + w / 2, vp.centre.y + h / 2, 0}};
            }
            // An empty model has no width to fit: its scale is 1.0.
            const bool empty = db->entityCount(db->modelSpace()) == 0;
            m_LayoutExtents[0] = ext;
            m_bEmptyModelExtents = empty;
            double width = ext.p2.x - ext.p1.x;
            // Scales the model so that its width covers 8410000 document units: a width of 841
            // gives a scale of 10000. The negated test also sends a NaN width to 1.0.
            m_LayoutScales[0] = empty || !(width > 0) ? 1.0 : 8410000.0 / width;
            m_LayoutOffsets[0] = CPoint(0, 0);
            m_LayoutUnits[0] = 0;
            m_PlotScales[0] = 1.0;
            // The device's extents replace the viewport's only for an untwisted view straight
            // along z, where x and y on screen match the drawing. CreateDevice stands last so that
            // no device is made when an earlier test fails.
            if (!empty && !clamped && !m_bDwfImport && std::fabs(vp.twist) < 1e-4 && std::fabs(vp.direction.x) < 1e-4 &&
                std::fabs(vp.direction.y) < 1e-4 && CreateDevice(0, FALSE)) {
                // The device's views know their extents without a first
                // render: no throw-away metafile is drawn.
                C3DRect dev;
                if (DeviceExtents(dev)) {
                    C3DPoint c = dev.Centre();
                    double w = dev.p2.x - dev.p1.x, h = dev.p2.y - dev.p1.y;
                    clampAspect(w, h);
                    if (w > 0) {
                        m_LayoutExtents[0] = {{c.x - w / 2, c.y - h / 2, 0}, {c.x + w / 2, c.y + h / 2, 0}};
                        m_LayoutScales[0] = 8410000.0 / w;
                        m_PlotScales[0] = 1.0;
                    }
                }
            }
            if (m_bDrawingLineWeights && !m_bLineWeights) {
                ResetViews(-2, FALSE);
                m_bRegenPending = TRUE;
            }
        }
        return;
    }
    int li = db->layoutByTab(index);
    if (li < 0) return;
    {
        OdDbLayout& l = db->layouts[size_t(li)];
        // Must be read before the standard scale is overwritten with 1.0 further down.
        m_PlotScales[index] = l.useStandardScale ? l.standardScale : 1.0;
    }
    C3DRect box;
    {
        const OdDbLayout& l = db->layouts[size_t(li)];
        box = {{l.limMin.x, l.limMin.y, 0}, {l.limMax.x, l.limMax.y, 0}};
        if (allSmall({l.limMin.x, l.limMin.y, l.limMax.x, l.limMax.y}))
            box = {{l.extMin.x, l.extMin.y, 0}, {l.extMax.x, l.extMax.y, 0}};
    }
    C3DRect content;
    bool have = false;
    try {
        // Besides building the views, this makes the layout the database's current one. If it
        // throws, the message is kept and the box from the limits or extents is used.
        if (CreateDevice(index, FALSE)) have = DeviceExtents(content);
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
    } catch (...) {
        m_strError = "Error during rendering";
    }
    if (have) {
        double cw = content.p2.x - content.p1.x, ch = content.p2.y - content.p1.y;
        double bw = box.p2.x - box.p1.x, bh = box.p2.y - box.p1.y;
        // The content wins when it sticks out of the box or the box is more than twice its size.
        // For a 420 x 297 box, content of 300 x 200 keeps the box, while 200 x 140 replaces it
        // because 420 > 400.
        bool replace = cw > bw || ch > bh || bw > 2 * cw || bh > 2 * ch || m_bDwfImport;
        // Content this large is taken only if the box is practically zero or the drawing came from
        // DWF.
        if (replace && (cw >= 500000 || ch >= 500000))
            replace = allSmall({box.p1.x, box.p1.y, box.p2.x, box.p2.y}) || m_bDwfImport;
        if (replace) box = content;
    }
    // Looked up afresh after CreateDevice; no reference into the layouts is held across that call.
    li = db->layoutByTab(index);
    if (li < 0) return;
    OdDbLayout& l = db->layouts[size_t(li)];
    l.plotWindowMin = {box.p1.x, box.p1.y, 0};
    l.plotWindowMax = {box.p2.x, box.p2.y, 0};
    l.standardScale = 1.0;
    l.useStandardScale = true;
    l.limMin = l.plotWindowMin;
    l.limMax = l.plotWindowMax;
    m_LayoutExtents[index] = box;
    m_LayoutOffsets[index] = CPoint(0, 0);
    double bw = box.p2.x - box.p1.x;
    // Zero paper units count as inches only up to a width of 500. A sheet 11 wide then gets unit 4
    // and a scale of 25.4 * 10000 = 254000.
    bool inches = l.plotPaperUnits == 0 && !(bw > 500);
    m_LayoutUnits[index] = inches ? 4 : 0;
    double scale = UnitSize(inches ? 4 : 0) * 10000;
    // Keeps document coordinates within int: a width of 200000 mm at 10000 would give 2e9, so the
    // scale drops to 100.
    if (scale * bw > 1e9) scale /= 100;
    m_LayoutScales[index] = scale;
}

C3DRect CTDwg::GetLayoutExtents(int index) {
    if (index == -1) index = CurrentLayoutIndex();
    InitLayout(index);
    auto it = m_LayoutExtents.find(index);
    return it == m_LayoutExtents.end() ? C3DRect{} : it->second;
}

CRect CTDwg::GetLayoutRect(int index) {
    if (index == -1) index = CurrentLayoutIndex();
    return DwgRectToDoc(GetLayoutExtents(index));
}

CPoint CTDwg::GetLayoutOffset(int index) {
    if (index == -1) index = CurrentLayoutIndex();
    InitLayout(index);
    auto it = m_LayoutOffsets.find(index);
    return it == m_LayoutOffsets.end() ? CPoint(0, 0) : it->second;
}

void CTDwg::SetLayoutOffset(int x, int y, int index) {
    if (index == -1) index = CurrentLayoutIndex();
    // Must come before the assignment, or a later first computation would reset the offset to (0,
    // 0).
    InitLayout(index);
    m_LayoutOffsets[index] = CPoint(x, y);
}

// Returns the stored scale itself, so callers can change it. An index without an entry gets one
// holding 0, which DocToDwg guards against.
double& CTDwg::LayoutScale(int index) {
    if (index == -1) index = CurrentLayoutIndex();
    InitLayout(index);
    return m_LayoutScales[index];
}

int& CTDwg::LayoutUnit(int index) {
    if (index == -1) index = CurrentLayoutIndex();
    return m_LayoutUnits[index];
}

void CTDwg::SetLayoutUnit(int unit, int index) {
    if (index == -1) index = CurrentLayoutIndex();
    auto old = m_LayoutUnits.find(index);
    int oldUnit = old != m_LayoutUnits.end() ? old->second : 0;
    auto s = m_LayoutScales.find(index);
    // Paper layouts keep their size in document units per millimetre: going from millimetres to
    // inches turns 10000 into 254000. The model's scale is left alone.
    if (index > 0 && s != m_LayoutScales.end()) s->second *= UnitSize(unit) / UnitSize(oldUnit);
    if (index >= 0 && size_t(index) < m_LayoutUnits.size()) m_LayoutUnits[index] = unit;
}

double& CTDwg::FitToSize(double width, double height) {
    // Reading the extents first makes sure layout 0 is computed; otherwise its first computation
    // would later overwrite the fitted scale.
    C3DRect e = GetLayoutExtents(0);
    double ew = e.p2.x - e.p1.x, eh = e.p2.y - e.p1.y;
    double& scale = m_LayoutScales[0];
    // Zero extents keep the scale.
    if (height == 0) {
        if (ew > 0) scale = width / ew;
    } else if (ew > 0 && eh > 0) {
        // The tighter direction decides. Extents of 200 x 100 fitted to 400 x 100 compare 4 > 2,
        // so the height gives scale 1.
        scale = width / height > ew / eh ? height / eh : width / ew;
    }
    return scale;
}

CString CTDwg::GetLayoutName(int index, std::string* objectId) {
    m_strError.Empty();
    OdDbDatabase* db = database();
    if (!db) {
        m_strError = "Dbptr invalid";
        return CString();
    }
    int li = index == -1 ? db->findLayout(db->currentLayout) : db->layoutByTab(index);
    if (li < 0) {
        m_strError = "Dbptr invalid";
        return CString();
    }
    std::string name = db->layouts[size_t(li)].name;
    // The caller gets the stored name, taken before "MODEL" is turned into "Model"; CreateDevice
    // needs that form to set the current layout.
    if (objectId) *objectId = name;
    if (name == "MODEL") name = "Model";
    return CString(name.c_str());
}

int CTDwg::GetLayoutIndex(const CString& cname) {
    m_strError.Empty();
    OdDbDatabase* db = database();
    if (!db) {
        m_strError = "Dbptr invalid";
        return -1;
    }
    std::string name = cname.IsEmpty() ? db->currentLayout : std::string(cname.GetString());
    int li = db->findLayout(name);
    if (li < 0 && name == "Model") li = db->findLayout("MODEL");
    if (li < 0) {
        m_strError = "No Layout with that name";
        return -1;
    }
    // The result is the tab order, not the position in the layouts list; layoutByTab leads back to
    // the position.
    return db->layouts[size_t(li)].tabOrder;
}

BOOL CTDwg::SetActiveLayout(const CString& name) {
    m_strError.Empty();
    int index = GetLayoutIndex(name);
    if (index < 0) return FALSE;
    return CreateDevice(index, FALSE);
}

void CTDwg::AddToExtents(C3DRect& box, BOOL grow) {
    // Computes the layout first, so that a later first use cannot replace the box stored here.
    // With grow set, the caller's box is widened as well.
    InitLayout(0);
    auto it = m_LayoutExtents.find(0);
    // An empty model's extents hold nothing to grow from.
    if (grow && it != m_LayoutExtents.end() && !m_bEmptyModelExtents) {
        const C3DRect& s = it->second;
        box.Union(s.p1.x, s.p1.y, s.p1.z, s.p2.x, s.p2.y, s.p2.z);
    }
    m_LayoutExtents[0] = box;
    m_bEmptyModelExtents = FALSE;
    if (OdDbViewport* vp = ActiveViewport()) {
        C3DPoint c = box.Centre();
        vp->centre = {c.x, c.y, 0};
        vp->width = box.p2.x - box.p1.x;
        vp->height = box.p2.y - box.p1.y;
    }
}

// Works in the current layout and turns y over, since document y runs down from the top of the
// extents. With extents 0..100 by 0..50, scale 10 and no offset, (20, 40) becomes (200, 100).
CPoint CTDwg::DwgToDoc(double x, double y) {
    int index = CurrentLayoutIndex();
    C3DRect e = GetLayoutExtents(index);
    CPoint off = GetLayoutOffset(index);
    double s = LayoutScale(index);
    return CPoint(toDoc(std::trunc((x - e.p1.x) * s + 0.5) + off.x), toDoc(std::trunc((e.p2.y - y) * s + 0.5) + off.y));
}

CRect CTDwg::DwgRectToDoc(const C3DRect& r) {
    CPoint lt = DwgToDoc(r.p1.x, r.p2.y);
    CPoint rb = DwgToDoc(r.p2.x, r.p1.y);
    return CRect(lt.x, lt.y, rb.x, rb.y);
}

C3DPoint CTDwg::DocToDwg(double x, double y) {
    int index = CurrentLayoutIndex();
    C3DRect e = GetLayoutExtents(index);
    CPoint off = GetLayoutOffset(index);
    double s = LayoutScale(index);
    // An unset scale counts as 1 to avoid dividing by zero.
    if (s == 0) s = 1;
    return {(x - off.x) / s + e.p1.x, e.p2.y - (y - off.y) / s, 0};
}

C3DRect CTDwg::DocRectToDwg(int left, int top, int right, int bottom) {
    // As y is turned over, the document's bottom edge gives the lower drawing y, so the result has
    // its minimum in p1.
    C3DPoint a = DocToDwg(left, bottom), b = DocToDwg(right, top);
    return {{a.x, a.y, 0}, {b.x, b.y, 0}};
}
