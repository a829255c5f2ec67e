/*
 * Turns shape calls into entities by constructing bridge objects on the host drawing; the objects
 * themselves are temporary and only their effect on the host is wanted. A shape call converts its
 * points with ToDwg and then either adds vertices to the polyline being built or makes an entity
 * of its own. The calls share the cached frame, the layer ids and a pending line width that the
 * next shape uses up. WriteHeader comes before the shapes, because it settles the frame, and
 * SetLayers before them too, because it fills the layer ids. For an owned drawing Close writes
 * what is still unfinished and saves.
 */
#include "cadexchange/vecexportautocad.h"

#include <cmath>

#include "afxcoll.h"
#include "cadexchange/ddentity.h"
#include "cadexchange/saveformats.h"
#include "cadexchange/tdwg.h"
#include "raster/geometry.h"
#include "vector/layer.h"
#include "vector/vglobals.h"

CVecExportAutoCAD::CVecExportAutoCAD(CTDwg* host) : m_pHost(host) {}

CVecExportAutoCAD::CVecExportAutoCAD(int fileType, int version)
    : m_nFileType(fileType), m_nVersion(version), m_bOwnsDrawing(TRUE) {
    m_pHost = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
    const bool mm = GetVectorHost().GetUnit() == "mm";
    // The scale is document units per drawing unit. A document unit is 1/10000 mm, so a millimetre
    // has 10000 and an inch 254000.
    m_pHost->LayoutScale(-1) = mm ? 10000.0 : 254000.0;
    if (OdDbDatabase* db = m_pHost->database()) {
        db->measurementMetric = mm;
        // $MEASUREMENT is 1 for metric and 0 for English units; it is set together with the
        // database field so that both agree.
        db->header["$MEASUREMENT"] = mm ? "1" : "0";
    }
}

CVecExportAutoCAD::~CVecExportAutoCAD() {
    if (m_bOwnsDrawing) delete m_pHost;
}

// Runs f and turns exceptions into FALSE plus an error text, so none of them leaves an operation.
// The host and its database are checked first, so the bodies may use them without a test. A
// success does not clear an earlier error text.
template <typename F>
BOOL CVecExportAutoCAD::Guard(F&& f) {
    try {
        if (!m_pHost || !m_pHost->database()) throw OdError("Invalid Drawing");
        return f();
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
    } catch (const std::bad_alloc&) {
        m_strError = "Out of memory";
    } catch (...) {
        m_strError = "Invalid Drawing";
    }
    return FALSE;
}

// --- coordinates --------------------------------------------------------------------

void CVecExportAutoCAD::Frame() {
    // Computed once and then kept, since DocToDwg could answer differently after the drawing has
    // changed. WriteHeader clears the flag to force a new reading.
    if (m_bFrame) return;
    m_Origin = m_pHost->DocToDwg(0, 0);
    m_dScale = m_pHost->LayoutScale(-1);
    // Written as a negated comparison so that NaN is caught as well; a scale of 1 keeps the later
    // divisions valid.
    if (!(m_dScale > 0) || !std::isfinite(m_dScale)) m_dScale = 1;
    m_bFrame = TRUE;
}

C3DPoint CVecExportAutoCAD::ToDwg(double x, double y) {
    Frame();
    // Document y runs down and drawing y runs up, hence the minus. With the origin at (0, 297) and
    // a scale of 10000, document point (50000, 70000) becomes (5, 290).
    return {m_Origin.x + x / m_dScale, m_Origin.y - y / m_dScale, 0};
}

// The inverse of ToDwg, rounded to the nearest document unit and limited to the range of int,
// because converting a larger double to int is undefined.
CPoint CVecExportAutoCAD::ToDoc(double x, double y) {
    Frame();
    auto clamp = [](double v) {
        v = std::floor(v + 0.5);
        return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? -2147483647 - 1 : int(v);
    };
    return CPoint(clamp((x - m_Origin.x) * m_dScale), clamp((m_Origin.y - y) * m_dScale));
}

OdDbObjectId CVecExportAutoCAD::LayerId(int layer) const {
    // A layer number that SetLayers did not register gives a default-constructed id.
    auto it = m_LayerIds.find(layer);
    return it != m_LayerIds.end() ? it->second : OdDbObjectId{};
}

// --- the export -----------------------------------------------------------------------

BOOL CVecExportAutoCAD::Open(const CString& path, const CString&) {
    m_strPath = path;
    // Formats this build does not write are refused before any work.
    const CSaveFormat& row = GetSaveFormats()[size_t(CTDwg::FindSaveFormat(m_nFileType, m_nVersion, -1))];
    // The test is made on the row found, not on the codes passed in, because unknown codes fall
    // back to the default row; SaveAs looks the row up in the same way at Close.
    if (row.nDwfCode != -1 || row.nFileType != 1) {
        m_strError = row.nDwfCode != -1 ? kDwfNotWritten : kDwgNotWritten;
        return FALSE;
    }
    return TRUE;
}

BOOL CVecExportAutoCAD::WriteHeader(int left, int top, int right, int bottom) {
    // Drops a polyline left over from before, so its vertices cannot end up in this export.
    m_bInPolyline = FALSE;
    m_Vertices.clear();
    return Guard([&] {
        if (m_bOwnsDrawing && right > left && bottom > top) {
            // The new drawing's frame: the document's lower-left corner at the
            // origin.
            double s = m_pHost->LayoutScale(-1);
            // A document rectangle of 2100000 by 2970000 at a scale of 10000 gives a box of 210 by
            // 297 drawing units.
            C3DRect box{{0, 0, 0}, {(right - left) / s, (bottom - top) / s, 0}};
            m_pHost->AddToExtents(box, FALSE);
            m_pHost->SetLayoutOffset(left, top, 0);
        }
        // The new offset moves the origin, so a frame cached earlier would be stale and has to be
        // read again here.
        m_bFrame = FALSE;
        Frame();
        return TRUE;
    });
}

BOOL CVecExportAutoCAD::SetLayers(CMapWordToOb* layers) {
    m_pLayers = layers;
    if (!layers) return TRUE;
    return Guard([&] {
        for (POSITION p = layers->GetStartPosition(); p;) {
            WORD key = 0;
            CObject* o = nullptr;
            layers->GetNextAssoc(p, key, o);
            // Map entries that are not layers are skipped; shapes on such a key get the default id
            // from LayerId.
            auto* l = dynamic_cast<CLayer*>(o);
            if (!l) continue;
            // The temporary is made only to have the layer in the drawing and to read its id,
            // which is then filed under the document's layer key.
            CDDLayer dl(m_pHost, l->GetName(), l->GetColor());
            m_LayerIds[key] = dl.GetId();
        }
        return TRUE;
    });
}

BOOL CVecExportAutoCAD::Close() {
    // A borrowed drawing is left alone: saving and closing it is its owner's business.
    if (!m_bOwnsDrawing || !m_pHost) return TRUE;
    BOOL ok = Guard([&] {
        // A polyline whose EndPolyline did not come is written now, before the save, or it would
        // be missing from the file.
        if (m_bInPolyline && !WritePolyline()) return FALSE;
        if (m_pHost->SaveAs(m_strPath, m_nFileType, m_nVersion, -1)) return TRUE;
        m_strError = m_pHost->GetErrorText();
        return FALSE;
    });
    // Runs after a failed save too; the host's error text has already been copied by then.
    m_pHost->CloseAndDropProgress();
    return ok;
}

// The end point is not stored as a vertex, because the next segment brings it again as its own
// start. Only the last one is needed, and WritePolyline takes it from m_Pending.
void CVecExportAutoCAD::AddVertex(const C3DPoint& s, const C3DPoint& m, const C3DPoint& e) {
    m_Vertices.push_back({s.x, s.y, CTDwg::GetBulge(s.x, s.y, m, e)});
    m_Pending = e;
}

void CVecExportAutoCAD::SetLineWidth(int width) { m_nWidth = width > 0 ? width : 0; }

// The stored width is in 1/10 mm, and 1000 document units make 1/10 mm. A width of 5 at a scale of
// 10000 gives 5 * 1000 / 10000 = 0.5 drawing units. Frame must run first, as m_dScale holds only
// its default until then.
double CVecExportAutoCAD::TakeWidth() {
    Frame();
    const double w = m_nWidth * 1000.0 / m_dScale;
    m_nWidth = 0;
    return w;
}

void CVecExportAutoCAD::WriteWidePolyline(std::initializer_list<C3DPoint> vertices, BOOL closed, int layer,
                                          COLORREF color, double width) {
    CArray<C3DPoint, const C3DPoint&> v;
    for (const C3DPoint& p : vertices) v.Add(p);
    CDDPLine(m_pHost, v, closed, LayerId(layer), color, width, OdDbObjectId{});
}

BOOL CVecExportAutoCAD::Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) {
    return Guard([&] {
        C3DPoint a = ToDwg(x1, y1), b = ToDwg(x2, y2);
        // Inside a polyline the pending width is not consumed, since the polyline has one width,
        // taken in BeginPolyline.
        if (m_bInPolyline) {
            AddVertex(a, b, b);
            return TRUE;
        }
        if (const double w = TakeWidth(); w > 0)
            WriteWidePolyline({{a.x, a.y, 0}, {b.x, b.y, 0}}, FALSE, layer, color, w);
        else
            CDDLine(m_pHost, a.x, a.y, 0, b.x, b.y, 0, LayerId(layer), color, OdDbObjectId{});
        return TRUE;
    });
}

BOOL CVecExportAutoCAD::Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color,
                            int layer) {
    return Guard([&] {
        C3DPoint S = ToDwg(sx, sy), E = ToDwg(ex, ey), C = ToDwg(cx, cy);
        double aS = C.AngleTo(S.x, S.y), aE = C.AngleTo(E.x, E.y);
        double r = std::hypot(C.x - S.x, C.y - S.y);
        // Direction 2 runs the other way round, so the ends are swapped and the arc can be given
        // as from and to in one fixed sense.
        double from = direction == 2 ? aE : aS, to = direction == 2 ? aS : aE;
        const double w = m_bInPolyline ? 0 : TakeWidth();
        if (!m_bInPolyline && !(w > 0)) {
            CDDArc(m_pHost, C.x, C.y, 0, from, to, r, LayerId(layer), color, OdDbObjectId{});
            return TRUE;
        }
        // The difference is tried as a forward sweep; if it does not land on the end angle, the
        // arc is the other part of the circle. From 0 to 3π/2, a difference of π/2 would land on
        // π/2, so the sweep becomes 3π/2 and the middle point lies at 3π/4.
        double sweep = GetAngleDiff(from, to);
        if (GetAngleDiff(from + sweep, to) > 0.01) sweep = 2 * M_PI - sweep;
        C3DPoint M{C.x + r * std::cos(from + sweep / 2), C.y + r * std::sin(from + sweep / 2), 0};
        // The middle point is the same whichever way the arc is walked, so S, M and E can stay in
        // the caller's order although from and to may be swapped.
        if (m_bInPolyline)
            AddVertex(S, M, E);
        else
            WriteWidePolyline({{S.x, S.y, CTDwg::GetBulge(S.x, S.y, M, E)}, {E.x, E.y, 0}}, FALSE, layer, color, w);
        return TRUE;
    });
}

BOOL CVecExportAutoCAD::Circle(int cx, int cy, int radius, BOOL, COLORREF color, int layer) {
    return Guard([&] {
        // WritePolyline sets m_nWidth to 0, so the circle's own width is kept across that call and
        // put back.
        const int width = m_nWidth;
        if (m_bInPolyline && !WritePolyline()) return FALSE;
        m_nWidth = width;
        C3DPoint c = ToDwg(cx, cy);
        const double r = radius / m_dScale;
        // A wide circle: two half circles (bulge 1) of that width.
        if (const double w = TakeWidth(); w > 0)
            WriteWidePolyline({{c.x + r, c.y, 1}, {c.x - r, c.y, 1}}, TRUE, layer, color, w);
        else
            CDDCircle(m_pHost, c.x, c.y, 0, r, LayerId(layer), color, OdDbObjectId{});
        return TRUE;
    });
}

// Replaces the curve by 20 arcs, each through three points of the curve. Piece k ends at t = k/20
// with its middle at (2k - 1)/40: the first uses 0.025 and 0.05, the last 0.975 and 1.
BOOL CVecExportAutoCAD::Bezier(const POINT* p, COLORREF color, int layer) {
    return Guard([&] {
        const BOOL own = !m_bInPolyline;
        // A curve on its own borrows the polyline state, and BeginPolyline also hands it the
        // pending width.
        if (own) BeginPolyline(FALSE, FALSE, nullptr, color, layer);
        C3DPoint P[4];
        for (int i = 0; i < 4; ++i) P[i] = ToDwg(p[i].x, p[i].y);
        auto at = [&](double t) {
            double u = 1 - t;
            double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            return C3DPoint{a * P[0].x + b * P[1].x + c * P[2].x + d * P[3].x,
                            a * P[0].y + b * P[1].y + c * P[2].y + d * P[3].y, 0};
        };
        C3DPoint prev = P[0];
        for (int k = 1; k <= 20; ++k) {
            C3DPoint M = at((2.0 * k - 1) / 40.0), E = at(k / 20.0);
            AddVertex(prev, M, E);
            prev = E;
        }
        if (own) return WritePolyline();
        return TRUE;
    });
}

BOOL CVecExportAutoCAD::BeginPolyline(BOOL closed, BOOL, const int*, COLORREF color, int layer) {
    m_bPolylineClosed = closed;
    m_crPolyline = color;
    m_nPolylineLayer = layer;
    // The width moves from the next shape to the polyline, so that it applies to the whole of it
    // and not to what follows.
    m_nPolylineWidth = m_nWidth;
    m_nWidth = 0;
    m_Pending = {};
    m_Vertices.clear();
    m_bInPolyline = TRUE;
    return TRUE;
}

BOOL CVecExportAutoCAD::WritePolyline() {
    // A closed polyline returns to its first vertex by itself; an open one still lacks the end of
    // its last segment.
    if (!m_bPolylineClosed) m_Vertices.push_back({m_Pending.x, m_Pending.y, 0});
    CArray<C3DPoint, const C3DPoint&> v;
    for (const auto& p : m_Vertices) v.Add(p);
    // The state is reset before the entity is made, so if that throws, no half-finished polyline
    // stays open.
    m_Vertices.clear();
    m_bInPolyline = FALSE;
    m_nWidth = 0;  // the segments' own widths end with the polyline
    Frame();
    CDDPLine(m_pHost, v, m_bPolylineClosed, LayerId(m_nPolylineLayer), m_crPolyline,
             m_nPolylineWidth * 1000.0 / m_dScale, OdDbObjectId{});
    return TRUE;
}

BOOL CVecExportAutoCAD::EndPolyline() {
    // Also reached when a circle, text or picture in between has already written the polyline;
    // there is nothing left to do then.
    if (!m_bInPolyline) return TRUE;
    return Guard([&] { return WritePolyline(); });
}

BOOL CVecExportAutoCAD::Text(int x, int y, const CString& text, const CString& face, int height, int escapement,
                             int weight, BOOL italic, COLORREF color, int layer) {
    return Guard([&] {
        // A text cannot be part of a polyline, so an open one is written first, and segments that
        // follow become entities of their own.
        if (m_bInPolyline && !WritePolyline()) return FALSE;
        m_nWidth = 0;
        CString rest = text;
        int cx = x, cy = y;
        // One text a line; a line ends at CR, and an LF right after it is
        // part of the break.
        for (;;) {
            int cr = rest.Find('\r');
            CString line = cr < 0 ? rest : rest.Left(cr);
            // The height is in points, 72 to the inch, with 254000 document units to the inch: 12
            // points give 42333. It is then measured in drawing units as the distance between two
            // converted points.
            int hd = int(height / 72.0 * 254000 + 0.5);
            C3DPoint o = ToDwg(0, 0), h = ToDwg(hd, 0);
            double e = std::hypot(h.x - o.x, h.y - o.y);
            C3DPoint P = ToDwg(cx, cy);
            // Escapement is in tenths of a degree, so 900 gives π/2. Adding 3π/2 turns the
            // baseline direction into the one pointing down the page, along which both the
            // insertion point and the next line are moved.
            double a = escapement / 1800.0 * M_PI;
            double down = a + 3 * M_PI / 2;
            C3DPoint ins{P.x + 0.904 * e * std::cos(down), P.y + 0.904 * e * std::sin(down), 0};
            CDDText(m_pHost, ins.x, ins.y, 0, line, e / 1.399449, face, a, weight, italic, LayerId(layer), color);
            if (cr < 0) break;
            int skip = cr + 1 < rest.GetLength() && rest[cr + 1] == '\n' ? 2 : 1;
            rest = rest.Mid(cr + skip);
            // The next line starts from P, not from the insertion point, and passes through whole
            // document units because cx and cy are integers.
            CPoint next = ToDoc(P.x + 1.12 * e * std::cos(down), P.y + 1.12 * e * std::sin(down));
            cx = next.x;
            cy = next.y;
        }
        return TRUE;
    });
}

BOOL CVecExportAutoCAD::Metafile(const POINT* corners, HENHMETAFILE emf, int layer) {
    return Guard([&] {
        if (m_bInPolyline && !WritePolyline()) return FALSE;
        m_nWidth = 0;
        C3DPoint c[4];
        for (int i = 0; i < 4; ++i) c[i] = ToDwg(corners[i].x, corners[i].y);
        CDDWmf picture(m_pHost, c[0], c[1], c[2], c[3], emf, LayerId(layer));
        // A picture that cannot be made ends the export rather than going missing.
        if (picture.GetId().isNull()) throw OdError("The picture could not be stored as an OLE object.");
        return TRUE;
    });
}
