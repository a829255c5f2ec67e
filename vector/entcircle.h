// CEntityCircle: a full circle, optionally filled, by centre and radius. Its
// one grip is the rim point to the right of the centre, which changes the
// radius; a drag elsewhere moves the circle.
#pragma once

#include "vector/entity.h"

class CEntityCircle : public CEntity {
    DECLARE_SERIAL(CEntityCircle)
public:
    CEntityCircle();
    CEntityCircle(double cx, double cy, double radius, BOOL filled, COLORREF color, int layer, COLORREF fillColor);
    // The circle through three points; white fill colour.
    CEntityCircle(int x1, int y1, CPoint second, int x3, int y3, int fillMode, COLORREF color, int layer);

    CPoint GetRimPoint() const;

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
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    CPoint m_ptCentre;
    int m_nRadius = 0;

private:
    void ClearState();
};
