// CEntityArc: a circular arc given by three points on it (start, through,
// end); centre, radius, angles and sense of travel are derived from them.
// A start point equal to the end point makes a full circle.
#pragma once

#include "vector/entity.h"

class CEntityArc : public CEntity {
    DECLARE_SERIAL(CEntityArc)
public:
    CEntityArc();
    CEntityArc(int sx, int sy, CPoint through, int ex, int ey, COLORREF color, int layer);
    // A full circle starting and ending at (sx, sy).
    CEntityArc(int sx, int sy, int cx, int cy, int radius, COLORREF color, int layer);

    // Derives centre, direction, through point, angles and radius.
    void Recompute();
    double GetSweepAngle() const;
    CPoint GetPointAt(double t) const;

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

    CPoint m_ptStart;
    CPoint m_ptThrough;
    CPoint m_ptEnd;
    CPoint m_ptCentre;
    double m_dStartAngle = 0;
    double m_dEndAngle = 0;
    int m_nRadius = 0;
    int m_nDirection = 0;  // 2 growing angles from start to end, 1 falling

private:
    void ClearState();
    // Start and end of the travel with growing angles.
    void Window(double& m, double& o) const;
};
