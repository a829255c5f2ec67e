// The metafile picture entity.
#include "vector/entwmf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "vector/enttext.h"
#include "raster/geometry.h"
#include "gdiplus.h"
#include "common/inidata.h"
#include "common/jvalue.h"
#include "vector/curvecommon.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"
#include "vector/wmfrecords.h"

// Shows an enhanced metafile stretched into a turned box. The metafile belongs to a table in the
// database; the entity keeps its id and, in m_pRefVdb, the database in which it holds a counted
// reference. An id without m_pRefVdb is still waiting for ResolveWmf and has nothing to release.
// Whenever the id changes, the frame size has to be read again, since scale texts, corner drags
// and margins are worked out from it. Entities flagged WMF_PAPER serve as sheet frames: they have
// no grips and can carry page margins in a hidden first attribute.
IMPLEMENT_SERIAL(CEntityWmf, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityWmf, ENT_WMF)

namespace {
constexpr double kPi = 3.14159265358979323846;
using curves::SatI;
}  // namespace

// --- the shared metafile -------------------------------------------------------------------------

CEntityWmf::CEntityWmf(int x, int y, HENHMETAFILE emf, int layer) {
    m_crColor = 0;
    m_nLayer = static_cast<WORD>(layer);
    if (m_pVdb) {
        m_nWmfId = m_pVdb->AddWmf(emf);
        m_pRefVdb = m_nWmfId ? m_pVdb : nullptr;
    } else if (emf) {
        DeleteEnhMetaFile(emf);
    }
    // The id must be set by now, because the header is looked up through it; the box below depends
    // on the result.
    ReadFrameSize();
    m_nX1 = x;
    m_nY1 = y;
    // The frame is in 1/100 mm and the world in 1/10000 mm, hence the factor 100: a width of 21000
    // becomes 2100000. Without a metafile the box shrinks to the point given.
    m_nX2 = SatI(static_cast<long long>(x) + static_cast<long long>(m_nFrameWidth) * 100);
    m_nY2 = SatI(static_cast<long long>(y) + static_cast<long long>(m_nFrameHeight) * 100);
}

CEntityWmf::~CEntityWmf() { ReleaseOwnWmf(); }

void CEntityWmf::ReleaseOwnWmf() {
    // An id that is still waiting holds no reference, so it is dropped without touching a count.
    if (m_pRefVdb && m_nWmfId) m_pRefVdb->ReleaseWmf(m_nWmfId);
    m_pRefVdb = nullptr;
    m_nWmfId = 0;
}

// Turns a waiting id into a counted reference once the database has its metafiles. An entity that
// already holds a reference is left alone, so calling it again does not count twice.
void CEntityWmf::ResolveWmf(CQZVdb* vdb) {
    if (m_pRefVdb || !m_nWmfId || !vdb) return;
    const ULONGLONG id = m_nWmfId;
    m_nWmfId = 0;
    const ULONGLONG got = vdb->AddWmfRef(id);
    m_nWmfId = got;
    m_pRefVdb = got ? vdb : nullptr;
    // Until now the metafile may not have been found, so what was derived from it is worked out
    // anew.
    m_bitmapCache.clear();
    ReadFrameSize();
}

void CEntityWmf::TakeWmf(ULONGLONG id) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    // The new reference first, so that taking the id already held never lets
    // its count reach 0 in between.
    const ULONGLONG got = (vdb && id) ? vdb->AddWmfRef(id) : 0;
    ReleaseOwnWmf();
    m_nWmfId = got;
    m_pRefVdb = got ? vdb : nullptr;
}

// The table keeps ownership of the handle, so callers must not delete it; the methods here delete
// just the copies they make.
HENHMETAFILE CEntityWmf::GetMetafile() const {
    CQZVdb* vdb = m_pRefVdb ? m_pRefVdb : (m_pVdb ? m_pVdb : g_pActiveVdb);
    return vdb ? vdb->GetWmf(m_nWmfId) : nullptr;
}

void CEntityWmf::ReadFrameSize() {
    ENHMETAHEADER h{};
    HENHMETAFILE emf = GetMetafile();
    if (emf && GetEnhMetaFileHeader(emf, sizeof h, &h) >= sizeof h) {
        m_nFrameWidth = SatI(static_cast<long long>(h.rclFrame.right) - h.rclFrame.left);
        m_nFrameHeight = SatI(static_cast<long long>(h.rclFrame.bottom) - h.rclFrame.top);
    } else {
        // Zero stands for an unknown size; code that divides by the frame size tests for it first.
        m_nFrameWidth = m_nFrameHeight = 0;
    }
}

// --- drawing ------------------------------------------------------------------------------------------

BOOL CEntityWmf::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    ForgetDrag(m_nProportion);
    // Without a DC there is nothing to paint, yet the entity counts as drawn.
    if (!g || !g->m_pDC) return TRUE;
    CDC* dc = g->m_pDC;
    if (m_nFlags & WMF_RECORDDRAW) {
        RECT clip = m_pVdb ? static_cast<RECT>(m_pVdb->m_rcLastClip) : RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
        // An empty clip would suppress the records, so it is replaced by a nearly unlimited one.
        // Half the int range on each side keeps its width at 1073741823 + 1073741824 = 2147483647,
        // which still fits an int.
        if (clip.right <= clip.left || clip.bottom <= clip.top) clip = RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
        DrawBitmapRecords(this, g, clip);
    } else {
        const CPoint d1 = g->WorldToDevice(m_nX1, m_nY1), d2 = g->WorldToDevice(m_nX2, m_nY2);
        // The corners are already in pixels, so the DC is set to one unit per pixel to match.
        dc->SetMapMode(MM_TEXT);
        HENHMETAFILE emf = GetMetafile();
        HENHMETAFILE copy = nullptr;
        // A paper frame may be printed through a changed copy, which leaves the shared metafile
        // untouched for its other users.
        if (emf && (m_nFlags & WMF_PAPER) && dc->IsPrinting() && GetVectorHost().GetPWmPenBW()) {
            copy = MakePrintCopy(emf);
            if (copy) emf = copy;
        }
        if (emf) {
            Gdiplus::Graphics gr(dc->GetSafeHdc());
            gr.SetPageUnit(Gdiplus::UnitPixel);
            if (m_nRotation != 0) {
                const Gdiplus::REAL u = static_cast<Gdiplus::REAL>((d1.x + d2.x) / 2);
                const Gdiplus::REAL v = static_cast<Gdiplus::REAL>((d1.y + d2.y) / 2);
                // The appended steps run in this order: the box centre to the origin, the turn,
                // and back again. GDI+ turns clockwise for positive degrees, so 900 tenths become
                // -90 for a counter-clockwise turn.
                gr.TranslateTransform(-u, -v, Gdiplus::MatrixOrderAppend);
                gr.RotateTransform(static_cast<Gdiplus::REAL>(-m_nRotation / 10.0), Gdiplus::MatrixOrderAppend);
                gr.TranslateTransform(u, v, Gdiplus::MatrixOrderAppend);
            }
            // Built this way, the GDI+ object does not own the handle, so the table's metafile
            // survives it. It goes out of scope before a print copy is deleted below.
            Gdiplus::Metafile mf(emf);
            gr.DrawImage(&mf, Gdiplus::RectF(static_cast<Gdiplus::REAL>(d1.x), static_cast<Gdiplus::REAL>(d1.y),
                                             static_cast<Gdiplus::REAL>(d2.x - d1.x), static_cast<Gdiplus::REAL>(d2.y - d1.y)));
        }
        if (copy) DeleteEnhMetaFile(copy);
    }
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    DrawSelection(g, pen, brush);
    POINT area[4];
    COLORREF shadow = 0;
    if (GetFormatMargins(g, area, &shadow) && !dc->IsPrinting()) {
        CBrush b(shadow);
        const int saved = dc->SaveDC();
        dc->SelectObject(&b);
        dc->SelectStockObject(NULL_PEN);
        // Combining with AND can only darken: white becomes the shadow colour (255 & 220 = 220)
        // and black lines stay black, so the picture remains visible beneath.
        dc->SetROP2(R2_MASKPEN);
        dc->Polygon(area, 4);
        // Takes the brush out of the DC before it is destroyed, and resets the raster operation
        // too.
        dc->RestoreDC(saved);
    }
    CEntity::Draw(g);
    return TRUE;
}

// Works on a copy of the corners, so the entity itself keeps its box. Grips 1 to 4 drag a corner;
// with another grip the outline moves as a whole.
BOOL CEntityWmf::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    const BOOL ctrl = (GetVectorHost().GetKeyFlags() & 8) != 0;
    if (ctrl) m_nProportion = 0;
    CPoint c[4];
    Corners(c);
    const int k = m_nGrabbedGrip;
    if (k >= 1 && k <= 4) {
        TurnedRect::DragCorner(c, k, dx, dy);
        const double ratio = m_nFrameHeight != 0 ? static_cast<double>(m_nFrameWidth) / m_nFrameHeight : 0;
        if (m_nProportion == 0 && ratio > 0) TurnedRect::KeepRatio(c, k, ratio);
        if (ctrl && m_nFrameWidth > 0 && m_nFrameHeight > 0) {
            const int i = k - 1;
            const int wi = TurnedRect::WidthNeighbour(i), hi = TurnedRect::HeightNeighbour(i);
            const CPoint o = c[(i + 2) % 4];
            const double W = m_nFrameWidth * 100.0, H = m_nFrameHeight * 100.0;
            // With Ctrl held the scale is cut down to a quarter step. A frame 21000 wide dragged
            // to 2700000 gives 1.2857, times 4 is 5.14, so 5 * 0.25 = 1.25 and a width of 2625000.
            const double s = MvTrunc(GetDistance(c[i], c[wi]) / m_nFrameWidth / 100 * 4) * 0.25;
            c[hi] = GetPolarPoint(o, GetAngle(o, c[hi]), W * s);
            c[wi] = GetPolarPoint(o, GetAngle(o, c[wi]), H * s);
            // Comes last, because it builds on both neighbours as just moved; the opposite corner
            // stays fixed.
            c[i] = GetPolarPoint(c[wi], GetAngle(o, c[hi]), W * s);
        }
    } else if (m_nFlags & WMF_PAPER) {
        TurnedRect::DragCorner(c, 0, dx, dy);
    } else if (CEntity::DrawMoveFeedback(g, dx, dy)) {
        // The base goes first and decides whether the picture follows: with a selected attribute,
        // just that attribute may be moving.
        TurnedRect::DragCorner(c, 0, dx, dy);
    }
    if (k >= 1 && k <= 4 && m_nFrameWidth > 0 && m_nFrameHeight > 0) {
        const double sx = GetDistance(c[0], c[1]) / m_nFrameWidth / 100;
        const double sy = GetDistance(c[0], c[3]) / m_nFrameHeight / 100;
        // Both scales are compared as printed, to two decimals, so a difference that would not
        // show gives a single line.
        if (MvTrunc(sx * 100 + 0.5) == MvTrunc(sy * 100 + 0.5))
            m_strDragText.Format("1 : %.2lf", sx);
        else
            m_strDragText.Format("X = 1 : %.2lf\nY = 1 : %.2lf", sx, sy);
    }
    KeepFeedback(g, c, m_nProportion);
    return TRUE;
}

BOOL CEntityWmf::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    // Attributes get their feedback first; a paper frame's get none.
    if (!(m_nFlags & WMF_PAPER) && !CEntity::DrawRotateFeedback(g, cx, cy, angle)) return TRUE;
    return CEntityTurnedBox::DrawRotateFeedback(g, cx, cy, angle);
}

// Attributes are tried before the picture, except on a paper frame, where an attribute hit does
// not count. A miss is 0xFFFFFFFF; the picture itself answers 99999999 and a paper frame 0.
DWORD CEntityWmf::HitTest(int x, int y, int tolerance, CTGraph* g) {
    if (!g || (m_nFlags & WMF_NOHIT)) return 0xFFFFFFFFu;
    const DWORD attr = CEntity::HitTest(x, y, tolerance, g);
    if (!(m_nFlags & WMF_PAPER) && attr != 0xFFFFFFFFu) {
        TurnedRect::MarkHit(this);
        return attr;
    }
    // The attribute selected so far is remembered as the hot one before its selection is cleared,
    // so the order of these lines matters.
    m_bHasHotAttrib = m_bHasSelAttrib;
    m_hotAttrib = m_selAttrib;
    m_bHasSelAttrib = FALSE;
    ForgetDrag(m_nProportion);
    CPoint c[4], o[4], dev[4];
    if (!HitOutline(x, y, tolerance, g, c, o, dev)) return 0xFFFFFFFFu;
    return (m_nFlags & WMF_PAPER) ? 0u : 99999999u;
}

BOOL CEntityWmf::HitGrip(int x, int y, int t) {
    if (m_nFlags & WMF_PAPER) return FALSE;
    return CEntityTurnedBox::HitGrip(x, y, t);
}

RECT* CEntityWmf::GetBoundRect(RECT* pRect, int margin) {
    // The visible attributes count too.
    RECT a;
    CEntity::GetBoundRect(&a, 0);
    return BoxBounds(pRect, margin, &a);
}

// --- editing ----------------------------------------------------------------------------------------

BOOL CEntityWmf::MoveBy(int dx, int dy) {
    RecordUndo();
    // The base moves a selected attribute alone.
    if (CEntity::MoveBy(dx, dy)) MoveBox(dx, dy);
    curves::GrowExtent(this);
    return TRUE;
}

BOOL CEntityWmf::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    if (CEntity::Rotate(cx, cy, angle)) {
        TurnBox(cx, cy, angle);
        // The flag is true for a turn within 0.01 radians of +90 degrees; every other angle, -90
        // included, passes false.
        if (m_nFlags & WMF_RECORDDRAW) TurnBitmapRecords(this, std::fabs(angle - kPi / 2) < 0.01);
    }
    curves::GrowExtent(this);
    return TRUE;
}

BOOL CEntityWmf::Scale(int cx, int cy, double fx, double fy) {
    RecordUndo();
    // The box is scaled only when the base says so, as with moving and turning.
    if (CEntity::Scale(cx, cy, fx, fy)) TurnedRect::ScaleBox(cx, cy, fx, fy, m_nX1, m_nY1, m_nX2, m_nY2);
    curves::GrowExtent(this);
    return TRUE;
}

// --- paper frames, scale, placement -------------------------------------------------------------

BOOL CEntityWmf::GetFormatMargins(CTGraph* g, POINT* pts, COLORREF* shadow) {
    if (m_aAttribs.GetSize() == 0) return FALSE;
    const CEntAttrib& a = m_aAttribs[0];
    if (a.bVisible || !a.pText) return FALSE;
    const CString text = a.pText->GetText();
    if (text.Left(8) != "[Format]") return FALSE;
    CIniData ini(text, FALSE, TRUE, CIniData::tolerantBuild);
    CString v;
    if (!ini.GetValue("Format", "MargLeft", v)) return FALSE;
    if (!g || !pts) return TRUE;
    auto num = [&](LPCTSTR key) {
        CString s;
        return ini.GetValue("Format", key, s) ? std::atoi(s) : 0;
    };
    const int ml = num("MargLeft"), mt = num("MargTop"), mr = num("MargRight"), mb = num("MargBottom");
    if (shadow) {
        int r = 220, gg = 220, b = 220;
        CString s;
        // Parts that cannot be read keep 220: "200,10" gives 200, 10, 220.
        if (ini.GetValue("Format", "MargShadow", s)) std::sscanf(s, "%d,%d,%d", &r, &gg, &b);
        *shadow = RGB(std::clamp(r, 0, 255), std::clamp(gg, 0, 255), std::clamp(b, 0, 255));
    }
    double f = 0;
    CString dummy;
    GetScaleText(dummy, &f, nullptr);
    // Margins are in millimetres of the unscaled sheet and grow with the horizontal scale, for top
    // and bottom as well: 20 at scale 1.5 gives 300000 units.
    auto off = [&](int m) { return static_cast<long long>(MvTrunc(m * 10000.0 * f + 0.5)); };
    const int x1 = SatI(m_nX1 + off(ml)), y1 = SatI(m_nY1 + off(mt)), x2 = SatI(m_nX2 - off(mr)), y2 = SatI(m_nY2 - off(mb));
    const CPoint c = GetCentre();
    const double ang = -m_nRotation / 1800.0 * kPi;
    const CPoint q[4] = {CPoint(x1, y1), CPoint(x2, y1), CPoint(x2, y2), CPoint(x1, y2)};
    // The inner rectangle is turned about the centre of the whole box, so unequal margins stay in
    // place on a turned sheet.
    for (int i = 0; i < 4; ++i) pts[i] = g->WorldToDevice(RotatePoint(q[i], c, ang));
    return TRUE;
}

// The scale is the side of the box over the frame size, so 1 means original size. An unknown frame
// gives 0, and either output pointer may be null.
void CEntityWmf::GetScaleText(CString& text, double* px, double* py) {
    CPoint c[4];
    Corners(c);
    const double d1 = GetDistance(c[0], c[1]), d2 = GetDistance(c[0], c[3]);
    const double sy = m_nFrameHeight ? d2 / m_nFrameHeight / 100 : 0;
    const double sx = m_nFrameWidth ? d1 / m_nFrameWidth / 100 : 0;
    if (MvTrunc(sy * 100 + 0.5) == MvTrunc(sx * 100 + 0.5))
        text.Format("Scale: 1:%.2lf", sx);
    else
        text.Format("X-Scale: 1:%.2lf\nY-Scale: 1:%.2lf", sx, sy);
    if (px) *px = sx;
    if (py) *py = sy;
}

RECT* CEntityWmf::GetBitmapPlacement(RECT* pRect) {
    HENHMETAFILE emf = GetMetafile();
    if (emf && m_bitmapCache.empty()) {
        EnumEnhMetaFile(nullptr, emf,
                        [](HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) -> int {
                            auto* e = reinterpret_cast<CEntityWmf*>(data);
                            WmfBitmapRecord rec;
                            // Later matching records overwrite earlier ones, so the last bitmap in
                            // the metafile sets the size. Returning 1 keeps the enumeration going.
                            if (r->iType == EMR_BITBLT &&
                                ParseBitmapRecord(reinterpret_cast<const BYTE*>(r), r->nSize, rec)) {
                                e->m_nBitmapWidth = rec.header.biWidth;
                                e->m_nBitmapHeight = rec.header.biHeight;
                            }
                            return 1;
                        },
                        this, nullptr);
    }
    RECT b;
    GetBoundRect(&b, 0);
    *pRect = FitBitmap(b, m_nBitmapWidth, m_nBitmapHeight);
    return pRect;
}

// --- export, copies, description ----------------------------------------------------------------

BOOL CEntityWmf::ExportTo(CVecExport* w) {
    if (!w) return TRUE;
    // The rotation is passed into the copy, so the corners given to the exporter are those of the
    // upright bounding rectangle and not of the turned box.
    HENHMETAFILE copy = RecordExportCopy(GetMetafile(), m_nRotation, m_nFrameWidth, m_nFrameHeight);
    if (!copy) return TRUE;  // nothing to export
    RECT b;
    GetBoundRect(&b, 0);
    const POINT c[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    const BOOL ok = w->Metafile(c, copy, m_nLayer);
    DeleteEnhMetaFile(copy);
    return ok;
}

CEntity* CEntityWmf::Clone() { return (new CEntityWmf())->CopyFrom(this); }

CEntity* CEntityWmf::CopyFrom(CEntity* pSource) {
    auto* s = dynamic_cast<CEntityWmf*>(pSource);
    if (s && s != this) {
        CopyBox(*s);
        if (s->m_pRefVdb && s->m_nWmfId) {
            // Each entity releases its own reference, so the copy needs one too. It is taken
            // before the old one is released, in case both are the same metafile and the count
            // would reach 0.
            const ULONGLONG got = s->m_pRefVdb->AddWmfRef(s->m_nWmfId);
            CQZVdb* table = s->m_pRefVdb;
            ReleaseOwnWmf();
            m_nWmfId = got;
            m_pRefVdb = got ? table : nullptr;
        } else {
            ReleaseOwnWmf();
        }
        m_nFrameWidth = s->m_nFrameWidth;
        m_nFrameHeight = s->m_nFrameHeight;
        // Bitmap data belonged to the previous metafile, so it is dropped and found again when
        // needed.
        m_bitmapCache.clear();
        m_nBitmapWidth = m_nBitmapHeight = m_nCacheBpp = 0;
    }
    CopyBase(pSource);
    return this;
}

void CEntityWmf::GetDescription(CString& text, double scale) { TurnedRect::Describe(this, "Wmf-Symbol", scale, text); }

// --- file forms -----------------------------------------------------------------------------------

void CEntityWmf::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (ar.IsStoring()) {
        ar << m_nX1 << m_nY1 << m_nX2 << m_nY2 << m_nRotation;
        // The clipboard form carries the metafile itself, preceded by its length, because an id
        // means something only within its own database. Otherwise the id is enough.
        if (vdb && vdb->m_bClipboard) {
            HENHMETAFILE emf = GetMetafile();
            const UINT n = emf ? GetEnhMetaFileBits(emf, 0, nullptr) : 0;
            std::vector<BYTE> bits(n);
            if (n) GetEnhMetaFileBits(emf, n, bits.data());
            ar << static_cast<int>(n);
            if (n) ar.Write(bits.data(), n);
        } else {
            ar << static_cast<LONGLONG>(m_nWmfId);
        }
        return;
    }
    int v[5];
    // The five integers written one by one are read back as a single block, so their order must
    // stay the same on both sides.
    if (ar.Read(v, sizeof v) != sizeof v) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    if (vdb && vdb->m_bClipboard) {
        int n = 0;
        ar >> n;
        // The length is checked against 256 MB and against the rest of the archive before memory
        // is reserved, so a damaged value cannot cause a huge allocation.
        if (n < 0 || n > (256 << 20)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        ar.CheckRemaining(static_cast<UINT>(n));
        std::vector<BYTE> bits(static_cast<size_t>(n));
        if (n && ar.Read(bits.data(), static_cast<UINT>(n)) != static_cast<UINT>(n))
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        HENHMETAFILE emf = n ? SetEnhMetaFileBits(static_cast<UINT>(n), bits.data()) : nullptr;
        const ULONGLONG id = emf ? vdb->AddWmf(emf) : 0;
        ReleaseOwnWmf();
        m_nWmfId = id;
        m_pRefVdb = id ? vdb : nullptr;
    } else {
        LONGLONG id = 0;
        ar >> id;
        TakeWmf(static_cast<ULONGLONG>(id));
        // A database being read installs its metafiles after its entities;
        // the id waits for ResolveWmf until then.
        if (!m_nWmfId) m_nWmfId = static_cast<ULONGLONG>(id);
    }
    SetBox(CPoint(v[0], v[1]), CPoint(v[2], v[3]));
    m_nRotation = v[4];
    m_bitmapCache.clear();
    // Needs the final id, which was settled in one of the two branches above.
    ReadFrameSize();
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_bHasSelAttrib = FALSE;
}

BOOL CEntityWmf::WriteJson(CJObject* o, BOOL asAttribute) {
    TurnedRect::WriteJsonHead(this, o, asAttribute, ENT_WMF, m_nX1, m_nY1, m_nX2, m_nY2);
    JsonSetNumber(o, "angle", static_cast<double>(TurnedRect::JsonAngleOf(m_nRotation)));
    // Ids beyond 2^53 do not survive a JSON number; they are written as their
    // decimal text, which the reader takes as well.
    if (m_nWmfId <= (1ull << 53))
        JsonSetNumber(o, "wmf", static_cast<double>(m_nWmfId));
    else {
        CString id;
        id.Format("%llu", static_cast<unsigned long long>(m_nWmfId));
        o->SetString("wmf", id);
    }
    return TRUE;
}

BOOL CEntityWmf::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    ReadJsonBox(o);
    ULONGLONG id = 0;
    if (CJValue* v = o->Get(CString("wmf"))) {
        CJValueRef r = v->GetRef();
        if (r.nType == CJValue::JNUMBER) {
            const double d = *static_cast<const double*>(r.pValue);
            // The bound rounds to 2^64 as a double; converting that or more to 64 bits is
            // undefined, as is a negative value, so such numbers leave the id at 0.
            if (d >= 0 && d < 18446744073709551615.0) id = static_cast<ULONGLONG>(d);
        } else if (r.nType == CJValue::JSTRING) {
            id = std::strtoull(r.AsString(), nullptr, 10);
        }
    }
    // Unlike Serialize, this keeps no waiting id: if the table does not supply the metafile, the
    // id becomes 0, so the metafiles must be in the database first.
    TakeWmf(id);
    m_bitmapCache.clear();
    ReadFrameSize();
    return TRUE;
}

BOOL CEntityWmf::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = WritePropsBox(section, asAttribute, ENT_WMF);
    if (!vdb) return FALSE;
    vdb->WriteValue("Prop2", m_nRotation);
    // The id is written as a signed number and cast back by ReadProps, which preserves its bits
    // even above 2^63.
    vdb->WriteValue("Prop3", static_cast<LONGLONG>(m_nWmfId));
    return TRUE;
}

BOOL CEntityWmf::ReadProps(const CString& section) {
    CQZVdb* vdb = ReadPropsBox(section);
    if (!vdb) return FALSE;
    m_nRotation = vdb->ReadInt("Prop2", 0);
    // Releases the former metafile as well; a missing key reads as 0 and leaves the entity without
    // one.
    TakeWmf(static_cast<ULONGLONG>(vdb->ReadInt64("Prop3", 0)));
    m_bitmapCache.clear();
    ReadFrameSize();
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    return TRUE;
}
