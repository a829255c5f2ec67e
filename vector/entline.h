// CEntityLine: a straight segment, optionally an arrow with a filled head at
// its end point. As a polyline segment it draws its halves of the rounded
// corners the polyline lends it.
#pragma once

#include "vector/entity.h"

class CEntityLine : public CEntity {
    DECLARE_SERIAL(CEntityLine)
public:
    CEntityLine();
    CEntityLine(int x1, int y1, int x2, int y2, COLORREF color, int layer, BOOL arrow);

    void SetStartPoint(int x, int y);
    void SetEndPoint(int x, int y);
    // Length of the arrow head in world units for the current line width.
    int GetArrowLength() const;

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) override;
    void ConstrainOrtho(RECT& segment) override;
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override;
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    BOOL IsSelected() override { return m_bSelected; }
    void SetSelected(int flag) override;
    POINT* GetSnapPoint(POINT* p) override;
    void SetColor(COLORREF color) override;
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int cx, int cy, double angle) override;
    BOOL Scale(int cx, int cy, double fx, double fy) override;
    POINT* GetStartPoint(POINT* p) override;
    POINT* GetMidPoint(POINT* p) override;
    POINT* GetEndPoint(POINT* p) override;
    BOOL ExportTo(CVecExport* pExport) override;
    CEntity* SplitAtSnapPoint() override;
    CEntity* Reverse() override;
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    int GetPoints(CArray<CPoint, CPoint>& points) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    // The layer of a line that may be drawn in one stroke with other lines of
    // that layer (DrawRun): a shown, unselected, opaque line with the layer's
    // pen (no colour, width or line type of its own), no arrow and no soft
    // corners; -1 for any other.
    int GetRunLayer() const;
    // Draws lines of one run layer in turn as one stroke of the layer's pen,
    // the same pixels as drawing each, and leaves the current position at the
    // last end point as that does.
    static void DrawRun(CTGraph* pGraph, CEntityLine* const* lines, size_t count);

    CPoint m_ptStart;
    CPoint m_ptEnd;
    int m_bArrow = 0;

private:
    void ClearState();
};

// Makes sure the curve kinds (line, arc, Bezier, polyline) are linked in and
// registered with the entity factory.
void RegisterCurveKinds();
