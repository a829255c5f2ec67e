// CEntityBuildHeight: annotates a building section or elevation with its
// roof angle and its height. A roof point and a top point make the roof
// slope; the height runs from the top point to the base point. Two blue
// horizontal level lines pass through the top and the base point, and two
// attribute texts show "A=" with the roof angle and "H=" with the height,
// both refreshed whenever the annotation is drawn.
//
// It shares the archive form of the angle dimension and, like it, has no JSON
// or property form; it cannot be rotated, scaled, exported, split or
// reversed.
#pragma once

#include "vector/entity.h"

class CEntityText;

class CEntityBuildHeight : public CEntity {
    DECLARE_SERIAL(CEntityBuildHeight)
public:
    CEntityBuildHeight();
    CEntityBuildHeight(int rx, int ry, int tx, int ty, int bx, int by, COLORREF color, int layer);

    // The roof angle ("27°") and the height in the description unit ("6 mm").
    void GetLabelTexts(CString& angle, CString& height) const;
    CEntityText* GetAngleLabel() const;
    CEntityText* GetHeightLabel() const;
    int GetAngleLabelIndex() const { return m_nAngleLabel; }
    int GetHeightLabelIndex() const { return m_nHeightLabel; }
    // The ends of the level line through p.
    void GetLevelLine(CPoint p, CPoint& from, CPoint& to) const;

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    BOOL DrawRotateFeedback(CTGraph*, int, int, double) override { return TRUE; }
    void ConstrainOrtho(RECT& segment) override;
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override;
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    BOOL IsSelected() override { return m_bSelected; }
    void SetSelected(int flag) override;
    POINT* GetSnapPoint(POINT* p) override;
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int, int, double) override { return TRUE; }
    BOOL Scale(int, int, double, double) override { return TRUE; }
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    int GetPoints(CArray<CPoint, CPoint>& points) override;
    BOOL WriteJson(CJObject*, BOOL) override { return FALSE; }
    BOOL ReadJson(CJObject*) override { return FALSE; }
    BOOL WriteProps(const CString&, BOOL) override { return TRUE; }
    BOOL ReadProps(const CString&) override { return TRUE; }

    CPoint m_ptRoof;
    CPoint m_ptTop;
    CPoint m_ptBase;
    int m_nAngleLabel = -1;
    int m_nHeightLabel = -1;

private:
    void ClearState();
    double SlopeLength() const;
    // Names the labels after loading: the first and the second attribute;
    // a missing one is made anew.
    void EnsureLabels();
    void RefreshLabels();
    CPoint AngleLabelPoint() const;
    CPoint HeightLabelPoint() const;
};
