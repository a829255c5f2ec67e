// CEntityBezier: a cubic Bezier curve P0..P3, drawn and hit as chords of
// integer de Casteljau steps. Both inner control points at (0, 0) mark the
// straight line P0 - P3.
#pragma once

#include "vector/entity.h"

class CEntityBezier : public CEntity {
    DECLARE_SERIAL(CEntityBezier)
public:
    CEntityBezier();
    CEntityBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3, double scale,
                  COLORREF color, int layer);
    // A curve through four points: a and b lie on it.
    CEntityBezier(int x0, int y0, CPoint a, CPoint b, int x3, int y3, COLORREF color, int layer);

    BOOL IsStraight() const;
    CPoint GetPointAt(double t) const;
    CPoint GetGrabbedEnd() const;
    CPoint GetGrabbedHandle() const;
    CPoint GetHandleOffset(CPoint point, double angle) const;
    void SwapGripWithHandle();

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
    int Explode(BOOL toLines, int segments) override;
    void GetDescription(CString& text, double scale) override;
    int GetPoints(CArray<CPoint, CPoint>& points) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    CPoint m_p[4];
    double m_dHitParam = 0;

private:
    void ClearState();
    // Which points a drag with the grabbed grip moves.
    void Moved(int dx, int dy, CPoint out[4]) const;
};
