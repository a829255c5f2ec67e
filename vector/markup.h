// Markup objects of drawing-manager containers: markup layers and objects
// (lines, rectangles, circles, clouds, polygons, freehand lines, areas,
// texts) with their "redline" twins, in the container's archive form.
// Reading follows the container version of the file being read
// (g_nContainerVersion); writing always writes the newest form. Every count
// read is checked against the bytes left before anything is allocated.
#pragma once

#include <memory>

#include "afx.h"
#include "afxtempl.h"
#include "atltypes.h"
#include "platform/gdi/gdidefs.h"

class CFont;

// Version of the container being read: 9 to 4 for "LVQ9" to "LVQ4", 3 for
// "VVX3", -5, -4, -3 for "RTV5" to "RTV3", -1 for "RTV1". The container
// reader sets it; 9 (the newest) at rest.
extern int g_nContainerVersion;

class CPolygon : public CObject {
    DECLARE_SERIAL(CPolygon)
public:
    void Serialize(CArchive& ar) override;
    CArray<CPoint, CPoint> m_points;
};

class CPolyPolygon : public CObject {
    DECLARE_SERIAL(CPolyPolygon)
public:
    ~CPolyPolygon() override { RemoveAll(); }
    void RemoveAll();
    void Serialize(CArchive& ar) override;
    CArray<CPolygon*, CPolygon*> m_polygons;  // owned
    CUIntArray m_counts;
};

class CAnnLayer : public CObject {
    DECLARE_SERIAL(CAnnLayer)
public:
    CAnnLayer() = default;
    CAnnLayer(const CString& name, COLORREF color, BOOL shown) : m_strName(name), m_crColor(color), m_nShown(shown ? 1 : 0) {}
    const CString& GetName() const { return m_strName; }
    void Serialize(CArchive& ar) override;
    CString m_strName;
    COLORREF m_crColor = 0xFFFFFF;
    short m_nShown = 1, m_nFlag2 = 1, m_nFlag3 = 1;
};
class CRlLayer : public CAnnLayer {
    DECLARE_SERIAL(CRlLayer)
};

class CAnnObj : public CObject {
    DECLARE_SERIAL(CAnnObj)
public:
    void Serialize(CArchive& ar) override;
    COLORREF m_crColor = 0;
    int m_nX = 0, m_nY = 0;
    short m_nLayer = 0;
    int m_nFillMode = -2;
    int m_nLineWidth = 0;
    BOOL m_bFlagA = FALSE;
    BOOL m_bFrame = FALSE;
};

class CAnnRect : public CAnnObj {
    DECLARE_SERIAL(CAnnRect)
public:
    void Serialize(CArchive& ar) override;
    int m_nWidth = 0, m_nHeight = 0;
};
class CAnnCircle : public CAnnObj {
    DECLARE_SERIAL(CAnnCircle)
public:
    void Serialize(CArchive& ar) override;
    int m_nWidth = 0, m_nHeight = 0;
};
class CAnnCloud : public CAnnObj {
    DECLARE_SERIAL(CAnnCloud)
public:
    void Serialize(CArchive& ar) override;
    int m_nWidth = 0, m_nHeight = 0, m_nCloud = 0;
};
class CAnnLine : public CAnnObj {
    DECLARE_SERIAL(CAnnLine)
public:
    void Serialize(CArchive& ar) override;
    int m_nArrow = 0;
    int m_nDx = 0, m_nDy = 0;
};
class CAnnPolygon : public CAnnObj {
    DECLARE_SERIAL(CAnnPolygon)
public:
    void Serialize(CArchive& ar) override;
    CPolygon m_polygon;  // offsets from the position
};
class CAnnFreehand : public CAnnObj {
    DECLARE_SERIAL(CAnnFreehand)
public:
    void Serialize(CArchive& ar) override;
    CPolygon m_polygon;
};
class CAnnText : public CAnnObj {
    DECLARE_SERIAL(CAnnText)
public:
    ~CAnnText() override;
    void Serialize(CArchive& ar) override;
    CString m_strText;
    LOGFONT m_logFont{};
    CFont* m_pFont = nullptr;  // owned, made from the stored LOGFONT
    int m_nSize = 0;
};
class CAnnArea : public CAnnObj {
    DECLARE_SERIAL(CAnnArea)
public:
    void Serialize(CArchive& ar) override;
    CPolygon m_outline;
    CString m_strId;
    CString m_strSecond;
    int m_nLabelX = -1000, m_nLabelY = -1000;
    CPolyPolygon m_holes;
};
class CRlObj : public CAnnObj {
    DECLARE_SERIAL(CRlObj)
};
class CRlFreehand : public CAnnFreehand {
    DECLARE_SERIAL(CRlFreehand)
};
class CRlLine : public CAnnLine {
    DECLARE_SERIAL(CRlLine)
};
class CRlPolygon : public CAnnPolygon {
    DECLARE_SERIAL(CRlPolygon)
};
class CRlRect : public CAnnRect {
    DECLARE_SERIAL(CRlRect)
};
class CRlText : public CAnnText {
    DECLARE_SERIAL(CRlText)
};

// Makes sure the markup classes are linked into a program that creates them
// only by name.
void LinkMarkupClasses();
