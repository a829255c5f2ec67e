// CEntityAngle: an angle measurement. Two arms meet at a vertex; a small
// blue arc spans the smaller angle between them, and an attribute text shows
// "A=" and the angle in whole degrees, refreshed whenever the entity is
// drawn. The label is an ordinary attribute, so it can be selected, moved and
// hit on its own.
//
// The annotation keeps its points in the archive form only: it has no JSON or
// property form, exports nothing and cannot be split or reversed.
#pragma once

#include "vector/entity.h"

class CEntityText;

class CEntityAngle : public CEntity {
    DECLARE_SERIAL(CEntityAngle)
public:
    CEntityAngle();
    CEntityAngle(int vx, int vy, int ax, int ay, int bx, int by, COLORREF color, int layer);

    // The unsigned smaller angle between the arms, 0 to pi.
    double GetAngleValue() const;
    // The angle in whole degrees with the degree sign, e.g. "90°".
    CString GetAngleText() const;
    // The label, or null when it is missing.
    CEntityText* GetLabel() const;
    int GetLabelIndex() const { return m_nLabel; }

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
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    int GetPoints(CArray<CPoint, CPoint>& points) override;
    BOOL WriteJson(CJObject*, BOOL) override { return FALSE; }
    BOOL ReadJson(CJObject*) override { return FALSE; }
    BOOL WriteProps(const CString&, BOOL) override { return TRUE; }
    BOOL ReadProps(const CString&) override { return TRUE; }

    CPoint m_ptVertex;
    CPoint m_ptArm1;
    CPoint m_ptArm2;
    int m_nLabel = -1;

private:
    void ClearState();
    // Names the label after loading or copying: the first attribute, or a
    // new label when there is none.
    void EnsureLabel();
    void RefreshLabel();
};

// --- shared by the angle and the building-height annotation --------------------

namespace annot {
// The arc of an angle with vertex v and arms to a and b, across the smaller
// angle, at three tenths of the mean arm length.
void DrawAngleArc(CTGraph* g, CPoint v, CPoint a, CPoint b);
// The label text of the annotations: Arial, 30 points, italic, the layer's
// colour, layer 0.
CEntityText* NewLabel(CPoint at, const CString& text);
// The attribute at the index when it is a text, else null.
CEntityText* LabelAt(CEntity* e, int index);
// Sets the label's text when it differs, with undo suspended.
void SetLabelText(CEntityText* label, const CString& text);
// A point turned about the centre to the nearest multiple of 15 degrees.
CPoint SnapTo15(CPoint centre, CPoint p);
// Grip test over three points: grips 1 to 3; vertex snap on a match.
BOOL HitThreeGrips(CEntity* e, const CPoint pts[3], int x, int y, int tol);
// Bounds: the boxes united with the attributes' bounds, then the selection
// and margin growth.
RECT BoundsWithLabels(CEntity* e, const RECT& own, int margin);
// The whole degrees of an angle in radians with the degree sign.
CString DegreesText(double radians);
}  // namespace annot
