// CEntityPolyline: a chain of line, arc and Bezier segments, open or closed,
// with a rounded corner and a smooth flag at every vertex, and holes (closed
// polylines cut out of a closed one). Vertex k is the start of segment k;
// corner 0 and smooth flag 0 belong to the closing vertex of a closed chain.
#pragma once

#include "afxcoll.h"
#include "vector/entity.h"
#include "vector/softcorner.h"

class CEntityPolyline : public CEntity {
    DECLARE_SERIAL(CEntityPolyline)
public:
    CEntityPolyline();
    CEntityPolyline(int closed, int fillMode, COLORREF color, int layer, COLORREF fillColor, int freehand, int area);
    ~CEntityPolyline() override;

    // --- building -------------------------------------------------------------
    // Takes the segment over and appends it with its vertex flag and a corner
    // of the radius (1/100 mm), fitted to the previous segment.
    void AddSegment(CEntity* pSegment, int smooth, int radius);
    void UpdateClosingCorner();
    // Takes a closed hole over when this polyline is closed; FALSE (the
    // caller keeps the hole) otherwise.
    BOOL AddHole(CEntityPolyline* pHole);
    void AddHoleFromPoints(const CArray<CPoint, CPoint>& points);
    CEntity* DetachSingleSegment();
    BOOL JoinAt(CEntity* pFirst, CEntity* pSecond, int x, int y);
    double GetArea();
    // index >= 0 a segment; -9..-1 the selected attribute; <= -10 the hit
    // segment of hole -index-10. Null outside the arrays.
    CEntity* GetSegment(int index);
    int GetCornerFlag(int index) const;
    // The hole a selection code names (m_nHitSegment, m_nGrabbedGrip): none
    // for -9 or more, hole -code - 10 for -10 or less; the invalid-argument
    // exception when the polyline has no such hole.
    CEntityPolyline* GetSelectedHole(int code);
    int GetSegmentCount() const { return static_cast<int>(m_aSegments.GetSize()); }
    CEntity* Segment(int i) const { return static_cast<CEntity*>(m_aSegments[i]); }
    CSoftCorner* Corner(int i) const { return m_aCorners[i]; }
    int GetHoleCount() const { return static_cast<int>(m_aHoles.GetSize()); }
    CEntityPolyline* Hole(int i) const { return static_cast<CEntityPolyline*>(m_aHoles[i]); }

    // --- vertex editing ---------------------------------------------------------
    // index >= 0: start of segment index; index < 0: end of segment -index.
    CPoint GetVertex(int index) const;
    // The grabbed vertex: kind 1 the free start (index 0), 2 a shared vertex
    // (index g, 0 for the closing one), 3 the free end (index 1 - g).
    int GetSelectedVertex(int& index);
    // The segments ending and starting at the grabbed vertex (null / -1 where none).
    void GetVertexSegments(CEntity*& before, CEntity*& after, int& beforeIndex, int& afterIndex);
    int GetCornerGrip() const { return m_bTangentHandle; }
    void ResetSegmentCorners(int index);
    BOOL ReplaceSegment(int index, CEntity* pEntity);
    // Closed: opens at the vertex (null). Open: the segments from the vertex on
    // leave for a new polyline, which is returned.
    CEntity* OpenAt(int index);
    // Deletes the grabbed vertex; the two segments there become one Bezier.
    // Returns the last segment's clone when one is left, else null.
    CEntity* MergeVertexToBezier();
    // With a vertex grabbed: grabs the inner control point of a Bezier at
    // that vertex (the tangent handle) when the pointer is on it.
    BOOL HitTangentHandle(int x, int y, int tolerance);
    // Makes vertex index smooth: radius 0 and, between two Beziers, both
    // handles turned onto one line through the vertex.
    void SetSoftCorner(int index);
    // Clears a set smooth flag (sharp corner again), else SetSoftCorner.
    void ToggleSoftCorner(int index);

    // --- CEntity -----------------------------------------------------------------
    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) override;
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override;
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    BOOL IsSelected() override { return m_bSelected; }
    void SetSelected(int flag) override;
    POINT* GetSnapPoint(POINT* p) override;
    void SetLayer(int layer) override;
    void SetColor(COLORREF color) override;
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int cx, int cy, double angle) override;
    BOOL Scale(int cx, int cy, double fx, double fy) override;
    POINT* GetStartPoint(POINT* p) override;
    POINT* GetMidPoint(POINT* p) override;
    POINT* GetEndPoint(POINT* p) override;
    void SetVdb(CQZVdb* pVdb) override;
    BOOL ExportTo(CVecExport* pExport) override;
    void ConstrainOrtho(RECT& segment) override;
    CEntity* SplitAtSnapPoint() override;
    CEntity* Reverse() override;
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    int Explode(BOOL toLines, int segments) override;
    void GetDescription(CString& text, double scale) override;
    void SetTransparent(BOOL transparent) override;
    void SetFrame(BOOL frame) override;
    void SetLineWidth(int width) override;
    void SetLinetype(int linetype) override;
    int GetPoints(CArray<CPoint, CPoint>& points) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;
    void SaveState() override;
    void RestoreState() override;

    int m_bClosed = 0;
    CObArray m_aSegments;                  // owned CEntity*
    CArray<int, int> m_aSmooth;            // one per segment
    CArray<CSoftCorner*, CSoftCorner*> m_aCorners;  // owned, one per segment
    int m_bFreehand = 0;
    int m_bArea = 0;
    CObArray m_aHoles;  // owned CEntityPolyline*
    int m_bTangentHandle = 0;
    int m_bSmoothDrag = 0;
    int m_nSecondGrabbed = 0;
    int m_nHitSegment = -1;
    int m_aShadow[4] = {0, 0, 0, 0};

private:
    void DeleteContents();
    int VertexShape(int k) const;
    void DrawChain(CTGraph* pGraph);
    void RecomputeCorner(int vertex);
    void ClearState();
    // Turns the inner control point of the Bezier segment at the vertex to
    // the direction, keeping its length: moved (move) or previewed (graph).
    void TurnHandle(int segment, CPoint vertex, double angle, CTGraph* pGraph);
    template <class F>
    void ForAll(F f, BOOL holes);
};
