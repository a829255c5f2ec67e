// CEntityRect: a rectangle held as an axis-parallel box in its own frame
// (x1, y1)-(x2, y2) plus a rotation about the box centre, so that it stays a
// rectangle through moves, corner drags and turns. Corners 1 to 4 are the
// box corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) turned about the centre;
// 1 and 3 are opposite, and so are 2 and 4. The corners, the drag of a
// corner, the turn and the grips are the turned box's (turnedbox.h); the
// square rule and the hit test are the rectangle's own.
//
// A corner drag runs as: ConstrainOrtho (may ask for a square), one or more
// DrawMoveFeedback calls (each shows and keeps the dragged shape), MoveBy
// (applies the shape shown last, whatever its arguments), then Draw or
// HitTest (forget the kept shape).
#pragma once

#include "vector/entity.h"

class CEntityRect : public CEntity {
    DECLARE_SERIAL(CEntityRect)
public:
    CEntityRect();
    CEntityRect(int x1, int y1, int x2, int y2, int fillMode, COLORREF color, int layer, COLORREF fillColor);

    // Corner k (1..4) as it lies in the drawing.
    CPoint GetCorner(int k) const;
    void GetCorners(CPoint c[4]) const;
    // 0 none, 2 asked for by ConstrainOrtho, 1 after one square feedback.
    int GetSquareRequest() const { return m_nSquare; }
    BOOL HasSavedShape() const { return m_bSaved; }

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
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    int GetPoints(CArray<CPoint, CPoint>& points) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    int m_nRotation = 0;  // tenths of a degree; corners turn by -rotation about the centre
    int m_nSquare = 0;
    BOOL m_bSaved = FALSE;  // a move feedback was shown since the last Draw or HitTest
    CRect m_rcSaved;        // x1, y1, x2, y2 at that feedback
    CPoint m_aFeedback[4];  // the corners that feedback showed

private:
    void ClearState();
    void ForgetFeedback();
    // The corners as a drag by (dx, dy) shows them.
    void DraggedCorners(int dx, int dy, CPoint out[4]) const;
};
