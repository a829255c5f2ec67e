// The text entity.
#include "vector/enttext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "vector/turnedbox.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Places text at an insertion point and keeps its measured box in world units of 1/10000 mm,
// stored as if the text were not turned; Corners and GetBoundRect apply the escapement when the
// real position is needed. MakeFont turns the scaled height into a device font, DrawText measures
// with it, and BoxFromDevice carries the size back to world units. SetText and the file readers
// fill the fields first and measure last; moving, turning and scaling adjust the box without
// measuring, and Draw refreshes it for the graph in use. The file forms hold whole points, from
// which the scaled height is rebuilt.
IMPLEMENT_SERIAL(CEntityText, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityText, ENT_TEXT)

CTGraph* const CEntityText::kMeasureNone = reinterpret_cast<CTGraph*>(static_cast<intptr_t>(1));

namespace {
constexpr double kPi = 3.14159265358979323846;
// The break marker of the JSON and property forms: the character 0xA5 of the
// program's code page, twice, in its UTF-8 form.
constexpr const char* kBreakMark = "\xC2\xA5\xC2\xA5";

// a + b kept within the int range (coordinates from files may lie anywhere).
int SatAdd(long long a, long long b) { return static_cast<int>(std::clamp<long long>(a + b, INT32_MIN, INT32_MAX)); }

// Turns tolerances given in pixels into world units. Without a database, or with a factor of 0 or
// less, a pixel counts as 5000 units, which is 0.5 mm.
int UnitsPerPixel(const CQZVdb* vdb) { return (vdb && vdb->m_nUnitsPerPixel > 0) ? vdb->m_nUnitsPerPixel : 5000; }

// A screen DC with a graph that fits an A4 sheet into 1000 x 1000 pixels.
struct MeasuringGraph {
    // The screen's DC is borrowed, so the destructor has to give it back. Being declared first, it
    // is set before the constructor body attaches it.
    HDC hdc = ::GetDC(nullptr);
    CDC dc;
    CTGraph graph;
    MeasuringGraph() {
        dc.Attach(hdc);
        graph.SetDC(&dc);
        // The sheet is 210 x 297 mm at 10000 units per mm. A box measured without a graph of its
        // own is therefore as coarse as the pixels of this one.
        graph.FitWorldRect(0, 0, 1000, 1000, 0, 0, 2100000, 2970000, 1.0);
    }
    ~MeasuringGraph() {
        // The wrapper must let go of the handle before it is released, because a handle from GetDC
        // is returned with ReleaseDC and not deleted.
        dc.Detach();
        ::ReleaseDC(nullptr, hdc);
    }
};
}  // namespace

// Replaces complete CR LF pairs; a CR or LF standing alone stays as it is.
CString EncodeTextBreaks(const CString& text) {
    CString s(text);
    s.Replace("\r\n", kBreakMark);
    return s;
}

CString DecodeTextBreaks(const CString& text) {
    CString s(text);
    s.Replace(kBreakMark, "\r\n");
    // The UTF-8 marker has a 0xC2 between its two 0xA5 bytes, so this second pass cannot match
    // inside one.
    s.Replace("\xA5\xA5", "\r\n");  // the raw code-page bytes of older texts
    return s;
}

CEntityText::CEntityText() = default;

// The scaled height holds 1000 per point, so 12 points become 12000. The box is measured last
// because that needs the position, string and font fields already set.
CEntityText::CEntityText(int x, int y, const CString& text, const CString& face, int height, int weight, BOOL italic,
                         COLORREF color, int layer)
    : m_nX(x), m_nY(y), m_strText(text), m_strFace(face), m_nHeight(height), m_nWeight(weight),
      m_nItalic(italic ? 1 : 0), m_nScaledHeight(height * 1000) {
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_bFrame = FALSE;
    // With -2 and no frame, Draw puts no polygon behind the text until it is selected.
    m_nFillMode = -2;
    RecalcRect(nullptr);
}

// Has to run before a member changes, as its callers do.
void CEntityText::RecordTextUndo() { RecordUndo(GetSelectedAttribute() ? 4 : 0); }

// Drops the selection, the grabbed grip and the selected attribute, which must not carry over into
// an entity just read from a file.
void CEntityText::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_bHasSelAttrib = FALSE;
}

// --- text and font -------------------------------------------------------------------------

void CEntityText::SetText(const CString& text) {
    RecordTextUndo();
    m_strText = text;
    RecalcRect(nullptr);
}

// Fills lfHeight with tenths of a point: a height of 12 gives 120. The structure is zeroed first,
// so the face name stays terminated even when strncpy cuts it at LF_FACESIZE - 1 characters.
void CEntityText::GetLogFont(LOGFONT* lf) const {
    std::memset(lf, 0, sizeof *lf);
    lf->lfHeight = m_nHeight * 10;
    lf->lfWeight = m_nWeight;
    lf->lfItalic = static_cast<BYTE>(m_nItalic);
    std::strncpy(lf->lfFaceName, m_strFace.GetString(), LF_FACESIZE - 1);
}

// Takes lfHeight as whole points and does not measure: the box keeps its old size until RecalcRect
// or Draw runs.
void CEntityText::SetLogFont(const LOGFONT* lf) {
    RecordTextUndo();
    // The limit keeps the product with 1000 inside the int range: 100000 points give 100000000.
    m_nHeight = std::clamp<int>(lf->lfHeight, -100000, 100000);
    m_nScaledHeight = std::abs(m_nHeight * 1000);
    m_nWeight = lf->lfWeight;
    m_nItalic = lf->lfItalic;
    // The length is bounded because a name that fills the whole array has no terminating zero.
    m_strFace = CString(lf->lfFaceName, static_cast<int>(strnlen(lf->lfFaceName, LF_FACESIZE)));
}

// Builds a font for the scale of the graph, which the caller owns; null means GDI refused it. 12
// points are 12000 * 254 / 72 = 42333 world units, and the graph turns that length into pixels.
CFont* CEntityText::MakeFont(CTGraph* g, BOOL keepZero) const {
    long long h = static_cast<long long>(m_nScaledHeight) * 254 / 72;
    int world = static_cast<int>(std::clamp<long long>(h, INT32_MIN, INT32_MAX));
    // Taking the difference of two converted points removes the graph's offset and leaves the pure
    // length.
    int d = g->WorldToDevice(world, 0).x - g->WorldToDevice(0, 0).x;
    // GDI reads a font height of 0 as a request for its default size. Drawing passes keepZero as
    // FALSE, so text too small for one pixel gets 2 pixels instead of suddenly appearing large.
    int f = (d == 0 && !keepZero) ? 2 : std::abs(d);
    auto* font = new CFont();
    // A negative height asks for the character height without the internal leading. The escapement
    // goes into the font, so GDI turns each line by itself.
    if (!font->CreateFont(-f, 0, m_nEscapement, 0, m_nWeight, static_cast<BYTE>(m_nItalic), 0, 0, ANSI_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          m_strFace)) {
        delete font;
        return nullptr;
    }
    return font;
}

void CEntityText::BoxFromDevice(CTGraph* g, const RECT& r) {
    // The box keeps its top-left corner at the insertion point; its size is
    // the measured one.
    CPoint a = g->DeviceToWorld(r.left, r.top), b = g->DeviceToWorld(r.right + 1, r.bottom);
    m_rcBox.SetRect(m_nX, m_nY, SatAdd(m_nX, static_cast<long long>(b.x) - a.x), SatAdd(m_nY, static_cast<long long>(b.y) - a.y));
}

void CEntityText::RecalcRect(CTGraph* pGraph) {
    // This marker is not a real graph, so it must be compared before the pointer is followed.
    if (pGraph == kMeasureNone) {
        m_rcBox.SetRectEmpty();
        return;
    }
    std::unique_ptr<MeasuringGraph> own;
    // The temporary graph is held by a pointer declared before the font, so the font is destroyed
    // first and the DC afterwards.
    if (!pGraph || !pGraph->m_pDC) {
        own = std::make_unique<MeasuringGraph>();
        pGraph = &own->graph;
    }
    CDC* dc = pGraph->m_pDC;
    std::unique_ptr<CFont> font(MakeFont(pGraph, TRUE));
    CFont* old = font ? dc->SelectObject(font.get()) : nullptr;
    CPoint p = pGraph->WorldToDevice(m_nX, m_nY);
    RECT r{p.x, p.y, p.x + 10, p.y + 10};
    // DT_CALCRECT only resizes the rectangle and draws nothing; DT_NOPREFIX keeps an ampersand as
    // a character instead of an underline mark.
    dc->DrawText(m_strText, &r, DT_CALCRECT | DT_NOPREFIX);
    BoxFromDevice(pGraph, r);
    // The old font goes back before the new one is deleted at the end of the method, since a
    // selected font must not be deleted.
    if (old) dc->SelectObject(old);
}

// Turns the stored box about its top-left corner, which stays fixed. The order is top left, top
// right, bottom right, bottom left; an escapement of 900 gives an angle of -pi/2.
void CEntityText::Corners(POINT pts[4]) const {
    const double a = -static_cast<double>(m_nEscapement) / 1800.0 * kPi;
    CPoint tl(m_rcBox.left, m_rcBox.top);
    pts[0] = tl;
    pts[1] = RotatePoint(CPoint(m_rcBox.right, m_rcBox.top), tl, a);
    pts[2] = RotatePoint(CPoint(m_rcBox.right, m_rcBox.bottom), tl, a);
    pts[3] = RotatePoint(CPoint(m_rcBox.left, m_rcBox.bottom), tl, a);
}

POINT CEntityText::GetTopRight() const {
    POINT c[4];
    Corners(c);
    return c[1];
}
POINT CEntityText::GetBottomRight() const {
    POINT c[4];
    Corners(c);
    return c[2];
}
POINT CEntityText::GetBottomLeft() const {
    POINT c[4];
    Corners(c);
    return c[3];
}

// --- drawing ----------------------------------------------------------------------------------

BOOL CEntityText::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0) || !g || !g->m_pDC) return FALSE;
    CDC* dc = g->m_pDC;
    // A colour of -1 stands for the colour of the layer.
    COLORREF color = m_crColor == static_cast<COLORREF>(-1) ? GetLayerColor(m_nLayer) : m_crColor;
    COLORREF oldColor = dc->SetTextColor(color);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    std::unique_ptr<CFont> font(MakeFont(g, FALSE));
    CFont* oldFont = font ? dc->SelectObject(font.get()) : nullptr;
    CPoint p = g->WorldToDevice(m_nX, m_nY);
    RECT r{p.x, p.y, p.x + 10, p.y + 10};
    dc->DrawText(m_strText, &r, DT_CALCRECT | DT_NOPREFIX);
    // Frame and later hit tests use the size just measured. While a metafile is recorded the
    // stored box is left alone, so recording does not change the entity.
    if (!g->m_bMetafile) BoxFromDevice(g, r);
    // The polygon comes before the text, so a filled one does not cover the letters.
    if (m_bFrame || m_bSelected || m_nFillMode >= -1) {
        POINT c[4];
        Corners(c);
        for (POINT& q : c) q = g->WorldToDevice(q.x, q.y);
        dc->Polygon(c, 4);
    }
    // DrawText sets its lines straight below each other and takes no account of the escapement, so
    // turned text of several lines is drawn line by line.
    if (m_nEscapement != 0 && m_strText.Find('\r') >= 0) {
        int n = 1;
        for (int i = 0; i < m_strText.GetLength(); ++i)
            if (m_strText[i] == '\r') ++n;
        const double step = static_cast<double>(r.bottom - r.top) / n;
        // Points from one line to the next, at right angles to the writing direction. Escapement 0
        // gives pi/2, down the screen; 900 gives 0, so lines running upwards follow each other to
        // the right.
        const double dir = kPi / 2 - m_nEscapement / 1800.0 * kPi;
        int start = 0;
        // The comparison includes the length, so a text ending in CR LF still runs through its
        // last, empty line.
        while (start <= m_strText.GetLength()) {
            int cr = m_strText.Find('\r', start);
            CString line = cr < 0 ? m_strText.Mid(start) : m_strText.Mid(start, cr - start);
            dc->DrawText(line, &r, DT_NOPREFIX | DT_NOCLIP);
            CPoint to = GetPolarPoint(CPoint(r.left, r.top), dir, step);
            {
                const LONG dx = to.x - r.left, dy = to.y - r.top;
                r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
            }
            if (cr < 0) break;
            // Skips the CR and the LF after it; this relies on breaks being stored as pairs.
            start = cr + 2;
        }
    } else {
        dc->DrawText(m_strText, &r, DT_NOPREFIX | DT_NOCLIP);
    }
    RestoreDrawTools(g, pen, brush);
    dc->SetTextColor(oldColor);
    // The font object dies when the method returns, so it must be out of the DC by then.
    if (oldFont) dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
    return TRUE;
}

// Outlines the turned box at the shifted place without changing the entity. The index runs to 4
// and wraps to 0, which closes the outline.
BOOL CEntityText::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    POINT c[4];
    Corners(c);
    g->WMoveTo(SatAdd(c[0].x, dx), SatAdd(c[0].y, dy));
    for (int i = 1; i <= 4; ++i) g->WLineTo(SatAdd(c[i % 4].x, dx), SatAdd(c[i % 4].y, dy));
    return TRUE;
}

// Turns each corner about the centre first and then scales its distance from that centre, again
// leaving the entity unchanged.
BOOL CEntityText::DrawTransformFeedback(CTGraph* g, int cx, int cy, double angle, double scale) {
    POINT c[4];
    Corners(c);
    CPoint centre(cx, cy);
    for (POINT& q : c) {
        CPoint r = RotatePoint(CPoint(q), centre, angle);
        q.x = SatAdd(cx, MvTrunc((static_cast<double>(r.x) - cx) * scale));
        q.y = SatAdd(cy, MvTrunc((static_cast<double>(r.y) - cy) * scale));
    }
    g->WMoveTo(c[0].x, c[0].y);
    for (int i = 1; i <= 4; ++i) g->WLineTo(c[i % 4].x, c[i % 4].y);
    return TRUE;
}

void CEntityText::ConstrainOrtho(RECT& s) {
    // HitTest sets the grip to -1, so after a hit the segment is left as it is.
    if (m_nGrabbedGrip == 0) CEntity::ConstrainOrtho(s);
}

DWORD CEntityText::HitTest(int x, int y, int tolerance, CTGraph* g) {
    if (!g) return 0xFFFFFFFFu;
    // The reach in world units: a tolerance of 3 pixels at 5000 units per pixel adds 15000 to the
    // line width's share.
    const double e = static_cast<double>(m_nLineWidth) * 1000 + static_cast<double>(tolerance) * UnitsPerPixel(m_pVdb);
    POINT c[4];
    Corners(c);
    // Each corner is pushed outwards along its diagonal by e, so an edge moves out by less than e.
    // Moving the first two does not change the direction of the diagonals used for the other two.
    CPoint tl = GetPolarPoint(CPoint(c[0]), GetAngle(CPoint(c[2]), CPoint(c[0])), e);
    CPoint tr = GetPolarPoint(CPoint(c[1]), GetAngle(CPoint(c[3]), CPoint(c[1])), e);
    CPoint br = GetPolarPoint(CPoint(c[2]), GetAngle(tl, CPoint(c[2])), e);
    CPoint bl = GetPolarPoint(CPoint(c[3]), GetAngle(tr, CPoint(c[3])), e);
    CPoint dev[4] = {g->WorldToDevice(tl), g->WorldToDevice(tr), g->WorldToDevice(br), g->WorldToDevice(bl)};
    CPoint p = g->WorldToDevice(x, y);
    if (!PointInPolygon(dev, 4, p.x, p.y)) return 0xFFFFFFFFu;
    // A hit anywhere inside snaps to the point asked for, not to a corner, and the database is
    // told the same point with the vertex flag off.
    m_ptSnap = CPoint(x, y);
    m_nGrabbedGrip = -1;
    if (m_pVdb) {
        m_pVdb->m_ptSnap = CPoint(x, y);
        m_pVdb->m_bVertexSnap = 0;
        m_pVdb->m_pCurrentEntity = this;
        m_pVdb->m_dMeasured = m_nEscapement;
    }
    return 0;
}

RECT* CEntityText::GetBoundRect(RECT* pRect, int margin) {
    CPoint tl(m_rcBox.left, m_rcBox.top);
    const CPoint box[4] = {tl, CPoint(m_rcBox.right, m_rcBox.top), CPoint(m_rcBox.right, m_rcBox.bottom),
                           CPoint(m_rcBox.left, m_rcBox.bottom)};
    const double esc = m_nEscapement / 1800.0 * kPi;
    CPoint pts[4];
    // The first corner lies at distance 0, so its angle does not matter; the other three are swung
    // about it by the escapement.
    for (int i = 0; i < 4; ++i) pts[i] = GetPolarPoint(tl, GetAngle(tl, box[i]) - esc, GetDistance(tl, box[i]));
    CRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const CPoint& q : pts) {
        r.left = std::min(r.left, q.x);
        r.top = std::min(r.top, q.y);
        r.right = std::max(r.right, q.x);
        r.bottom = std::max(r.bottom, q.y);
    }
    const int upp = UnitsPerPixel(m_pVdb);
    // A margin of 0 or more counts pixels, a negative one world units. At 5000 units per pixel,
    // margin 2 on a selected text gives (2 + 4) * 5000 = 30000, while -500 on an unselected one
    // gives 500.
    const long long grow = margin >= 0 ? static_cast<long long>(margin + (m_bSelected ? 4 : 0)) * upp
                                       : -static_cast<long long>(margin) + (m_bSelected ? 4LL * upp : 0);
    const int g = static_cast<int>(std::min<long long>(grow, 100000000));
    r.SetRect(SatAdd(r.left, -g), SatAdd(r.top, -g), SatAdd(r.right, g), SatAdd(r.bottom, g));
    *pRect = r;
    return pRect;
}

void CEntityText::SetSelected(int flag) { SetSelectedShared(flag); }

POINT* CEntityText::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

void CEntityText::SetLayer(int layer) {
    RecordTextUndo();
    m_nLayer = static_cast<WORD>(layer);
}

void CEntityText::SetColor(COLORREF color) {
    RecordTextUndo();
    m_crColor = color;
}

// --- transformations -----------------------------------------------------------------------------

namespace {
// Called after a change, so the extent takes in the new position; a text without a database has
// none to grow.
void GrowVdbExtent(CEntityText* t) {
    if (!t->m_pVdb) return;
    RECT r;
    t->GetBoundRect(&r, 0);
    t->m_pVdb->UniteExtent(r);
}
}  // namespace

BOOL CEntityText::MoveBy(int dx, int dy) {
    RecordUndo(0);
    m_nX = SatAdd(m_nX, dx);
    m_nY = SatAdd(m_nY, dy);
    m_rcBox.SetRect(SatAdd(m_rcBox.left, dx), SatAdd(m_rcBox.top, dy), SatAdd(m_rcBox.right, dx),
                    SatAdd(m_rcBox.bottom, dy));
    GrowVdbExtent(this);
    return TRUE;
}

// The insertion point turns about the centre while the box is merely shifted with it, because the
// box is kept unturned and the turn goes into the escapement.
BOOL CEntityText::Rotate(int cx, int cy, double angle) {
    RecordTextUndo();
    CPoint p = RotatePoint(CPoint(m_nX, m_nY), CPoint(cx, cy), angle);
    const long long dx = static_cast<long long>(p.x) - m_nX, dy = static_cast<long long>(p.y) - m_nY;
    m_rcBox.SetRect(SatAdd(m_rcBox.left, dx), SatAdd(m_rcBox.top, dy), SatAdd(m_rcBox.right, dx),
                    SatAdd(m_rcBox.bottom, dy));
    m_nX = p.x;
    m_nY = p.y;
    CPoint q = GetPolarPoint(CPoint(0, 0), 2 * kPi - m_nEscapement / 1800.0 * kPi + angle, 100);
    // Angles here run clockwise on the screen and the escapement the other way, hence the
    // subtraction. Turning unturned text by pi/2 gives 3600 - 900 = 2700; a resulting angle of 0
    // gives 3600, which is the same direction.
    m_nEscapement = 3600 - MvTrunc(GetAngle(CPoint(0, 0), q) * 1800 / kPi + 0.5);
    GrowVdbExtent(this);
    return TRUE;
}

BOOL CEntityText::Scale(int cx, int cy, double fx, double fy) {
    RecordTextUndo();
    m_nX = SatAdd(cx, MvTrunc((static_cast<double>(m_nX) - cx) * fx));
    m_nY = SatAdd(cy, MvTrunc((static_cast<double>(m_nY) - cy) * fy));
    // A font has one height, so unequal factors are averaged: 2 and 1 enlarge the text by 1.5.
    const double s = (fx + fy) / 2;
    m_nScaledHeight = MvTrunc(m_nScaledHeight * s + 0.5);
    // The scaled height keeps the fraction that whole points lose: 12 points scaled by 1.03 give
    // 12360 here and 12 in m_nHeight.
    m_nHeight = MvTrunc(m_nScaledHeight / 1000.0 + 0.5);
    const int w = MvTrunc((static_cast<double>(m_rcBox.right) - m_rcBox.left) * s);
    const int h = MvTrunc((static_cast<double>(m_rcBox.bottom) - m_rcBox.top) * s);
    // The size is carried over by the factor and not measured; the next Draw replaces it with the
    // measured one.
    m_rcBox.SetRect(m_nX, m_nY, SatAdd(m_nX, w), SatAdd(m_nY, h));
    GrowVdbExtent(this);
    return TRUE;
}

POINT* CEntityText::GetStartPoint(POINT* p) {
    p->x = m_rcBox.left;
    p->y = m_rcBox.top;
    return p;
}

POINT* CEntityText::GetMidPoint(POINT* p) {
    p->x = p->y = 0;
    return p;
}

POINT* CEntityText::GetEndPoint(POINT* p) {
    *p = GetBottomRight();
    return p;
}

BOOL CEntityText::ExportTo(CVecExport* pExport) {
    if (!pExport) return TRUE;
    return pExport->Text(m_nX, m_nY, m_strText, m_strFace, m_nHeight, m_nEscapement, m_nWeight, m_nItalic, m_crColor,
                         m_nLayer);
}

// The caller owns the new entity.
CEntity* CEntityText::Clone() {
    auto* t = new CEntityText();
    t->CopyFrom(this);
    return t;
}

// A source of another type passes on just its base part. The box is copied as it stands, so no
// measuring is needed.
CEntity* CEntityText::CopyFrom(CEntity* pSource) {
    auto* s = dynamic_cast<CEntityText*>(pSource);
    if (s && s != this) {
        m_nX = s->m_nX;
        m_nY = s->m_nY;
        m_strText = s->m_strText;
        m_strFace = s->m_strFace;
        m_nHeight = s->m_nHeight;
        m_nScaledHeight = s->m_nHeight * 1000;
        m_nWeight = s->m_nWeight;
        m_nItalic = s->m_nItalic;
        m_nEscapement = s->m_nEscapement;
        m_ptSnap = s->m_ptSnap;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_rcBox = s->m_rcBox;
    }
    CopyBase(pSource);
    return this;
}

void CEntityText::GetDescription(CString& text, double scale) {
    CLayer* layer = m_pVdb ? m_pVdb->GetLayer(m_nLayer) : nullptr;
    RECT r;
    // The size reported is that of the upright rectangle around the turned text.
    GetBoundRect(&r, 0);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    // A box may span more than the int range: the sides are taken as doubles.
    CString w =
        FormatLength((static_cast<double>(r.right) - r.left) / 10000.0 * scale, 2, TRUE, "", "", unit, programUnit);
    CString h =
        FormatLength((static_cast<double>(r.bottom) - r.top) / 10000.0 * scale, 2, TRUE, "", "", unit, programUnit);
    CString head = VecLoadString(61454, "Object type: %s\nLayer: %s");
    CString size = VecLoadString(61455, "\nWidth: %s\nHeight: %s");
    CString a, b;
    // The format strings come from resources: only their %s are filled.
    head.Replace("%s", "\x01");
    // The placeholders become a control character before anything is filled in, so a "%s" inside a
    // layer name is not taken for the next one.
    size.Replace("%s", "\x01");
    int i = head.Find('\x01');
    if (i >= 0) head = head.Left(i) + "Text" + head.Mid(i + 1);
    i = head.Find('\x01');
    if (i >= 0) head = head.Left(i) + (layer ? layer->GetName() : CString()) + head.Mid(i + 1);
    i = size.Find('\x01');
    if (i >= 0) size = size.Left(i) + w + size.Mid(i + 1);
    i = size.Find('\x01');
    if (i >= 0) size = size.Left(i) + h + size.Mid(i + 1);
    text = head + size;
}

// --- file forms -------------------------------------------------------------------------------------

void CEntityText::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        int xy[2] = {m_nX, m_nY};
        ar.Write(xy, sizeof xy);
        ar << m_strText << m_strFace << m_nHeight << m_nWeight << m_nItalic << m_nEscapement;
        return;
    }
    int xy[2];
    if (ar.Read(xy, sizeof xy) != sizeof xy) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    CString text, face;
    int height, weight, italic, escapement;
    ar >> text >> face >> height >> weight >> italic >> escapement;
    // Before schema 40 the colour and layer followed the text's own fields, so they must be read
    // here to keep the archive in step; the frame and fill settings did not come with them and get
    // fixed values.
    if (g_nSchemaVersion < 40) {
        int color;
        short layer;
        ar >> color >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nLayer = static_cast<WORD>(layer);
        m_bTransparent = TRUE;
        m_bFrame = FALSE;
        m_nFillMode = -2;
    }
    m_nX = xy[0];
    m_nY = xy[1];
    m_strText = text;
    m_strFace = face;
    // A height beyond any font is refused as damaged data.
    if (height < -100000 || height > 100000) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    m_nHeight = height;
    m_nWeight = weight;
    m_nItalic = italic;
    m_nEscapement = escapement;
    m_nScaledHeight = m_nHeight * 1000;
    // Measuring needs the string and the font fields, so it follows the last of them.
    RecalcRect(nullptr);
    ClearState();
}

BOOL CEntityText::WriteJson(CJObject* o, BOOL asAttribute) {
    JsonSetNumber(o, "type", static_cast<int>(ENT_TEXT) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    auto* pt = new CJArray();
    pt->Add(new CJNumber(m_nX / 10000.0));
    pt->Add(new CJNumber(m_nY / 10000.0));
    // The point is wrapped in an outer array, as ReadJson expects: [[x, y]] in millimetres, so
    // 2100000 is written as 210.
    o->Set(CString("points"), new CJArray(1, pt));
    o->SetString("text", EncodeTextBreaks(m_strText));
    o->SetString("font", m_strFace);
    JsonSetNumber(o, "size", m_nHeight);
    JsonSetNumber(o, "weight", m_nWeight);
    JsonSetBool(o, "italic", m_nItalic != 0);
    JsonSetNumber(o, "angle", m_nEscapement);
    return TRUE;
}

using TurnedRect::JsonCoordinate;

BOOL CEntityText::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    m_bFrame = FALSE;
    m_nFlags = m_bTransparent ? static_cast<DWORD>(ENT_TRANSPARENT) : 0u;
    if (CJValue* pts = o->Get(CString("points")); pts && pts->GetType() == CJValue::JARRAY) {
        CJValue* first = static_cast<CJArray*>(pts)->GetAt(0);
        if (first && first->GetType() == CJValue::JARRAY) {
            auto* xy = static_cast<CJArray*>(first);
            JsonCoordinate(xy->GetAt(0), m_nX);
            JsonCoordinate(xy->GetAt(1), m_nY);
        }
    }
    CString s;
    if (JsonGetString(o, "text", s)) m_strText = DecodeTextBreaks(s);
    if (JsonGetString(o, "font", s)) m_strFace = s;
    int n;
    if (JsonGetInt(o, "size", n)) m_nHeight = std::clamp(n, -100000, 100000);
    // Weight, angle and italic fall back to these values when their keys are missing, whereas a
    // missing point, text, font or size keeps what the entity had.
    m_nWeight = 400;
    m_nEscapement = 0;
    m_nItalic = 0;
    m_nScaledHeight = m_nHeight * 1000;
    if (JsonGetInt(o, "weight", n)) m_nWeight = n;
    if (JsonGetInt(o, "angle", n)) m_nEscapement = n;
    BOOL b;
    if (JsonGetBool(o, "italic", b)) m_nItalic = b ? 1 : 0;
    RecalcRect(nullptr);
    return TRUE;
}

BOOL CEntityText::WriteProps(const CString& section, BOOL asAttribute) {
    // An entity not yet in a database writes through the active one, and fails if there is none.
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_TEXT) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    vdb->WriteValue("Prop0", POINT{m_nX, m_nY});
    vdb->WriteValue("Prop1", EncodeTextBreaks(m_strText).GetString());
    vdb->WriteValue("Prop2", m_strFace.GetString());
    vdb->WriteValue("Prop3", m_nHeight);
    vdb->WriteValue("Prop4", m_nWeight);
    vdb->WriteValue("Prop5", m_nItalic);
    vdb->WriteValue("Prop6", m_nEscapement);
    return TRUE;
}

BOOL CEntityText::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    CPoint p = vdb->ReadPoint("Prop0", 0, 0);
    m_nX = p.x;
    m_nY = p.y;
    // The numbered keys must match those of WriteProps, and the break markers are turned back into
    // CR LF before measuring.
    m_strText = DecodeTextBreaks(vdb->ReadValue("Prop1", ""));
    m_strFace = vdb->ReadValue("Prop2", "");
    m_nHeight = std::clamp(vdb->ReadInt("Prop3", 35), -100000, 100000);
    m_nWeight = vdb->ReadInt("Prop4", 3);
    m_nItalic = vdb->ReadInt("Prop5", 0);
    m_nEscapement = vdb->ReadInt("Prop6", 0);
    m_nScaledHeight = m_nHeight * 1000;
    RecalcRect(nullptr);
    ClearState();
    return TRUE;
}
