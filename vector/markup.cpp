// Markup objects of drawing-manager containers.
#include "vector/markup.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "raster/geometry.h"

// Loads and saves markup layers, objects and their point lists as binary archive data. Each object
// class runs CAnnObj::Serialize first and then handles its own fields, so the base fields lead
// every record. Loading picks the layout by g_nContainerVersion, which must hold the container's
// version before the first object is read; fields that an older layout lacks get defaults. Saving
// does not look at that variable and writes the layout that loading expects for version 9.
int g_nContainerVersion = 9;

// The archive stores the class name with an object written through a pointer, so renaming a class
// stops older data from loading. Layout changes are told apart by g_nContainerVersion, not by the
// schema number 1.
IMPLEMENT_SERIAL(CPolygon, CObject, 1)
IMPLEMENT_SERIAL(CPolyPolygon, CObject, 1)
IMPLEMENT_SERIAL(CAnnLayer, CObject, 1)
IMPLEMENT_SERIAL(CRlLayer, CAnnLayer, 1)
IMPLEMENT_SERIAL(CAnnObj, CObject, 1)
IMPLEMENT_SERIAL(CAnnArea, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnCircle, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnCloud, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnFreehand, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnLine, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnPolygon, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnRect, CAnnObj, 1)
IMPLEMENT_SERIAL(CAnnText, CAnnObj, 1)
IMPLEMENT_SERIAL(CRlObj, CAnnObj, 1)
IMPLEMENT_SERIAL(CRlFreehand, CAnnFreehand, 1)
IMPLEMENT_SERIAL(CRlLine, CAnnLine, 1)
IMPLEMENT_SERIAL(CRlPolygon, CAnnPolygon, 1)
IMPLEMENT_SERIAL(CRlRect, CAnnRect, 1)
IMPLEMENT_SERIAL(CRlText, CAnnText, 1)

void LinkMarkupClasses() {}

namespace {
constexpr size_t kLogFontBytes = 60;

// A short read throws, so the helpers below never hand back a partly filled value.
void ReadExact(CArchive& ar, void* p, UINT n) {
    if (ar.Read(p, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
}
int ReadInt(CArchive& ar) {
    int v;
    ReadExact(ar, &v, 4);
    return v;
}
short ReadShort(CArchive& ar) {
    short v;
    ReadExact(ar, &v, 2);
    return v;
}
void ReadPair(CArchive& ar, int& a, int& b) {
    int v[2];
    ReadExact(ar, v, sizeof v);
    a = v[0];
    b = v[1];
}
void WritePair(CArchive& ar, int a, int b) {
    const int v[2] = {a, b};
    ar.Write(v, sizeof v);
}
}  // namespace

// --- point containers ---------------------------------------------------------------------------

void CPolygon::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_points.GetSize()));
        for (INT_PTR i = 0; i < m_points.GetSize(); ++i) WritePair(ar, m_points[i].x, m_points[i].y);
        return;
    }
    const DWORD_PTR n = ar.ReadCount();
    // Runs before SetSize so that the count from the file is held against the remaining data
    // before memory is reserved for it: 3 points need 24 bytes.
    ar.CheckRemaining(n, 8);  // each point takes 8 bytes
    m_points.SetSize(static_cast<INT_PTR>(n));
    for (DWORD_PTR i = 0; i < n; ++i) {
        int x, y;
        ReadPair(ar, x, y);
        m_points[static_cast<INT_PTR>(i)] = CPoint(x, y);
    }
}

void CPolyPolygon::RemoveAll() {
    // The array holds plain pointers that this object owns; clearing it alone would leak the
    // polygons.
    for (INT_PTR i = 0; i < m_polygons.GetSize(); ++i) delete m_polygons[i];
    m_polygons.RemoveAll();
    m_counts.RemoveAll();
}

void CPolyPolygon::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_polygons.GetSize()));
        for (INT_PTR i = 0; i < m_polygons.GetSize(); ++i) m_polygons[i]->Serialize(ar);
        m_counts.Serialize(ar);
        return;
    }
    RemoveAll();
    const DWORD_PTR n = ar.ReadCount();
    ar.CheckRemaining(n, 1);  // each polygon takes at least its count
    for (DWORD_PTR i = 0; i < n; ++i) {
        // The unique_ptr owns the polygon while its Serialize may throw; ownership passes to the
        // array only after a complete read.
        auto p = std::make_unique<CPolygon>();
        p->Serialize(ar);
        m_polygons.Add(p.release());
    }
    m_counts.Serialize(ar);
}

// --- layers ---------------------------------------------------------------------------------------

void CAnnLayer::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << static_cast<int>(m_crColor) << m_nShown << m_nFlag2 << m_nFlag3;
        return;
    }
    ar >> m_strName;
    m_crColor = static_cast<COLORREF>(ReadInt(ar));
    m_nShown = ReadShort(ar);
    if (g_nContainerVersion >= 8) {
        m_nFlag2 = ReadShort(ar);
        m_nFlag3 = ReadShort(ar);
    } else {
        m_nFlag2 = m_nFlag3 = 1;
    }
}

// --- objects --------------------------------------------------------------------------------------

void CAnnObj::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<int>(m_crColor);
        WritePair(ar, m_nX, m_nY);
        // Both flags share one int: bit 0 is m_bFlagA and bit 1 is m_bFrame, so both set gives 3.
        ar << m_nLayer << m_nFillMode << m_nLineWidth << ((m_bFrame ? 2 : 0) | (m_bFlagA ? 1 : 0));
        return;
    }
    const int v = g_nContainerVersion;
    m_crColor = static_cast<COLORREF>(ReadInt(ar));
    ReadPair(ar, m_nX, m_nY);
    m_nLayer = ReadShort(ar);
    m_nFillMode = ReadInt(ar);
    m_nLineWidth = 0;
    // Only version 4 and versions from 8 on carry a line width; reading it for versions 5 to 7
    // would shift every later field. A width beyond 300 either way becomes 20: 301 gives 20, while
    // -300 is kept.
    if (v == 4 || v > 7) {
        m_nLineWidth = ReadInt(ar);
        if (m_nLineWidth > 300 || m_nLineWidth < -300) m_nLineWidth = 20;
    }
    if (v >= 9) {
        const int flags = ReadInt(ar);
        m_bFlagA = (flags & 1) != 0;
        m_bFrame = (flags & 2) != 0;
    } else {
        m_bFlagA = FALSE;
        m_bFrame = m_nFillMode == -2;
    }
    // Fill mode -2 implies a frame in every version, even when the stored flags have bit 1 clear:
    // mode -2 with flags 1 ends with both flags set.
    if (m_nFillMode == -2) m_bFrame = TRUE;
}

void CAnnRect::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    if (ar.IsStoring())
        WritePair(ar, m_nWidth, m_nHeight);
    else
        ReadPair(ar, m_nWidth, m_nHeight);
}

void CAnnCircle::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    if (ar.IsStoring())
        WritePair(ar, m_nWidth, m_nHeight);
    else
        ReadPair(ar, m_nWidth, m_nHeight);
}

void CAnnCloud::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    if (ar.IsStoring()) {
        WritePair(ar, m_nWidth, m_nHeight);
        ar << m_nCloud;
        return;
    }
    ReadPair(ar, m_nWidth, m_nHeight);
    m_nCloud = g_nContainerVersion >= 9 ? ReadInt(ar) : 0;
}

void CAnnLine::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    if (ar.IsStoring()) {
        WritePair(ar, m_nDx, m_nDy);
        ar << m_nArrow;
        return;
    }
    ReadPair(ar, m_nDx, m_nDy);
    m_nArrow = g_nContainerVersion >= 9 ? ReadInt(ar) : 0;
}

void CAnnPolygon::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    m_polygon.Serialize(ar);
}

void CAnnFreehand::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    m_polygon.Serialize(ar);
}

CAnnText::~CAnnText() { delete m_pFont; }

void CAnnText::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    // The font goes to the archive as raw memory, so a LOGFONT of another size would change the
    // record layout.
    static_assert(sizeof(LOGFONT) == kLogFontBytes);
    if (ar.IsStoring()) {
        ar << m_strText;
        ar.Write(&m_logFont, kLogFontBytes);
        ar << m_nSize;
        return;
    }
    ar >> m_strText;
    LOGFONT lf;
    ReadExact(ar, &lf, kLogFontBytes);
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';  // the face name ends within its field
    m_logFont = lf;
    // Loading into an object that already has a font must free it first. If the new font can't be
    // created the pointer ends null, and the load still goes on.
    delete m_pFont;
    m_pFont = new CFont();
    if (!m_pFont->CreateFontIndirect(&m_logFont)) {
        delete m_pFont;
        m_pFont = nullptr;
    }
    m_nSize = ReadInt(ar);
    // Version -3 holds the size with the opposite sign, so 12 becomes -12. INT32_MIN has no
    // positive counterpart in an int and is clamped to INT32_MAX.
    if (g_nContainerVersion == -3) m_nSize = m_nSize == INT32_MIN ? INT32_MAX : -m_nSize;
}

void CAnnArea::Serialize(CArchive& ar) {
    CAnnObj::Serialize(ar);
    if (ar.IsStoring()) {
        m_outline.Serialize(ar);
        ar << m_strId << m_strSecond;
        WritePair(ar, m_nLabelX, m_nLabelY);
        m_holes.Serialize(ar);
        return;
    }
    const int v = g_nContainerVersion;
    m_outline.Serialize(ar);
    if (v >= 4) {
        ar >> m_strId >> m_strSecond;
    } else {
        // Versions below 4 hold no id, so each load makes a fresh one; it stays the same between
        // loads only once the object has been saved.
        m_strId = CreateGuidString();
        m_strSecond.Empty();
    }
    // Without a stored label position, below version 5, both coordinates become -1000.
    if (v >= 5)
        ReadPair(ar, m_nLabelX, m_nLabelY);
    else
        m_nLabelX = m_nLabelY = -1000;
    // Older data has no holes, so those left from an earlier load are dropped here; in the other
    // branch the polygon list empties itself before reading.
    if (v >= 6)
        m_holes.Serialize(ar);
    else
        m_holes.RemoveAll();
}
