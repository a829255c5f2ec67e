// CEntityEllipse: an axis-parallel ellipse, optionally filled, given by its
// bounding rectangle (top is the smaller y). Its four grips are the middles
// of the rectangle's edges, each moving one edge; with the orthogonal
// constraint a grip drag keeps the shape a circle. Rotating it moves its
// centre only.
#pragma once

#include "vector/entity.h"

class CEntityEllipse : public CEntity {
    DECLARE_SERIAL(CEntityEllipse)
public:
    CEntityEllipse();
    CEntityEllipse(int left, int top, int right, int bottom, int fillMode, COLORREF color, int layer,
                   COLORREF fillColor);

    // Grip k (1 top, 2 right, 3 bottom, 4 left middle).
    CPoint GetGripPoint(int k) const;
    // Grips 1 to 4 in out[0] .. out[3].
    void GetGripPoints(CPoint out[4]) const;
    // 0 off, 2 set by ConstrainOrtho while a grip is grabbed, 1 after one
    // feedback with 2.
    int GetCircleConstraint() const { return m_nCircle; }
    // The four cubic Beziers of the outline, from the right middle on:
    // 13 points, each curve starting where the previous one ends.
    void GetBezierPoints(POINT out[13]) const;

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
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
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    int m_nCircle = 0;
    BOOL m_bFeedback = FALSE;  // m_rcFeedback holds the shape the last move feedback drew
    CRect m_rcFeedback;

private:
    void ClearState();
    void ForgetFeedback();
    CRect DraggedRect(int dx, int dy) const;
};

// Whether the point lies in the elliptic region of the rectangle, by the
// scan rule of GDI elliptic regions (pixel centres inside the ellipse of the
// box less its right and bottom edge).
bool PointInEllipseRegion(long long left, long long top, long long right, long long bottom, long long x, long long y);
