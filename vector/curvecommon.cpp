// Helpers shared by the curve kinds.
#include "vector/curvecommon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "afxarch.h"
#include "afxexcept.h"
#include "vector/entity.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "vector/vdb.h"

namespace curves {
// Does the coordinate arithmetic, text filling and point storage that the curve kinds have in
// common. Shift, ScalePoint and InflateForSelection compute in 64 bits or double and come back
// through SatI or SatD, so results stop at the int limits instead of wrapping. JsonPoint divides
// world units by 10000 and JsonReadPoints, through Coordinate, multiplies by the same factor, so
// the two must change together.
double Upp(const CQZVdb* vdb) { return UppInt(vdb); }
int UppInt(const CQZVdb* vdb) { return (vdb && vdb->m_nUnitsPerPixel > 0) ? vdb->m_nUnitsPerPixel : 5000; }
int SatI(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }
int SatD(double v) {
    // NaN has to be caught first: it would pass through the clamp, and converting it to int is
    // undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}
CPoint Shift(CPoint p, int dx, int dy) {
    return CPoint(SatI(static_cast<long long>(p.x) + dx), SatI(static_cast<long long>(p.y) + dy));
}
CPoint Turn(CPoint p, int cx, int cy, double angle) {
    const CPoint c(cx, cy);
    return GetPolarPoint(c, GetAngle(c, p) + angle, GetDistance(c, p));
}
CPoint ScalePoint(CPoint p, int ox, int oy, double fx, double fy) {
    // Truncating the scaled offset treats both sides of the origin alike: offsets 5 and -5 at
    // factor 0.5 become 2 and -2.
    return CPoint(SatD(ox + std::trunc((static_cast<double>(p.x) - ox) * fx)),
                  SatD(oy + std::trunc((static_cast<double>(p.y) - oy) * fy)));
}
void InflateForSelection(RECT& r, int margin, int w, BOOL selected, int grabbedGrip, const CQZVdb* vdb) {
    const long long pix = UppInt(vdb);
    long long m = margin;
    if (w > 0 && m > 0) m += static_cast<long long>(w) * 500 / pix;
    const long long g = grabbedGrip >= 1 ? 4 : 2;
    long long grow = 0;
    // A margin from zero up counts pixels, a negative one is a distance in world units. With 5000
    // units per pixel, no line width and no grabbed grip, a selected entity grows by (2 + 3) *
    // 5000 = 25000 for margin 3 and by 10003 for margin -3.
    if (selected)
        grow = m >= 0 ? (g + m) * pix : g * pix - m;
    else
        grow = m < 0 ? -m : m * pix;
    grow = std::min<long long>(grow, 1000000000LL);
    r.left = SatI(r.left - grow);
    r.top = SatI(r.top - grow);
    r.right = SatI(r.right + grow);
    r.bottom = SatI(r.bottom + grow);
}
void GrowExtent(CEntity* e) {
    if (!e->GetVdb()) return;
    RECT r;
    e->GetStrokeBounds(&r);
    e->GetVdb()->UniteExtent(r);
}
CString FillFormat(const CString& format, std::initializer_list<CString> values) {
    CString out;
    int pos = 0;
    auto it = values.begin();
    while (true) {
        // The search goes on in the format, so a %s inside an inserted value is left alone.
        // Surplus %s stay as text, surplus values are dropped.
        const int i = format.Find("%s", pos);
        if (i < 0 || it == values.end()) break;
        out += format.Mid(pos, i - pos);
        out += *it++;
        pos = i + 2;
    }
    out += format.Mid(pos);
    return out;
}
CString LayerName(const CEntity* e) {
    CLayer* layer = e->GetVdb() ? e->GetVdb()->GetLayer(e->m_nLayer) : nullptr;
    return layer ? layer->GetName() : CString();
}
void WritePointBlock(CArchive& ar, CPoint p) {
    int xy[2] = {p.x, p.y};
    ar.Write(xy, sizeof xy);
}
CPoint ReadPointBlock(CArchive& ar) {
    int xy[2];
    if (ar.Read(xy, sizeof xy) != sizeof xy) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    return CPoint(xy[0], xy[1]);
}
CJValue* JsonPoint(CPoint p) {
    auto* a = new CJArray();
    a->Add(new CJNumber(p.x / 10000.0));
    a->Add(new CJNumber(p.y / 10000.0));
    return a;
}
namespace {
BOOL Coordinate(CJValue* v, int& out) {
    if (!v) return FALSE;
    CJValueRef r = v->GetRef();
    double d;
    if (r.nType == CJValue::JNUMBER)
        d = *static_cast<const double*>(r.pValue);
    else if (r.nType == CJValue::JSTRING)
        d = std::atof(r.AsString());
    else
        return FALSE;
    // Rounded to the nearest unit (halves upwards), so that negative
    // coordinates come back as they were written.
    out = SatD(std::floor(d * 10000 + 0.5));
    return TRUE;
}
}  // namespace
// Appends to pts without clearing it. An entry that is no array is skipped; a coordinate that
// Coordinate rejects stays 0.
void JsonReadPoints(CJObject* o, CArray<CPoint, CPoint>& pts) {
    CJValue* v = o->Get(CString("points"));
    if (!v || v->GetType() != CJValue::JARRAY) return;
    auto* list = static_cast<CJArray*>(v);
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        CJValue* e = list->GetAt(i);
        if (!e || e->GetType() != CJValue::JARRAY) continue;
        auto* xy = static_cast<CJArray*>(e);
        CPoint p;
        int x = 0, y = 0;
        Coordinate(xy->GetAt(0), x);
        Coordinate(xy->GetAt(1), y);
        p = CPoint(x, y);
        pts.Add(p);
    }
}
}  // namespace curves
