// The polygon tools: CVecPolyTool draws a polygon (28), separate lines or a
// polyline (42), a green area object (31), or only measures an area (32) or
// a length (34) from clicked corners; CVecRectAreaTool measures the area of
// a rectangle from two clicks and keeps it as an area object (29) or not
// (30). Lengths and areas are shown in the user's unit at the page scale.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"
#include "view/tools/vecmarkup.h"

class CQZVdb;

constexpr int kToolPolygon = 28, kToolRectArea = 29, kToolRectMeasure = 30, kToolPolyArea = 31,
              kToolPolyMeasure = 32, kToolLength = 34, kToolLines = 42;
// The commands the polygon menu offers.
constexpr UINT kCmdToolCancel = 32814, kCmdBackOnePoint = 339, kCmdClosePolygon = 340, kCmdEndLines = 33077;
// The green of area objects.
constexpr COLORREF kAreaGreen = RGB(0, 255, 0);

// World lengths and areas in millimetres at the page scale s:
// length / 10000 x s, area / 1000000 x s x s / 100.
double WorldToMillimetres(double world, double scale);
double WorldAreaToSquareMillimetres(double area, double scale);
// The page scale of the view's document (1 without one).
double ViewPageScale(CQentXPView* view);

class CVecPolyTool : public CTool {
    DECLARE_DYNAMIC(CVecPolyTool)
public:
    explicit CVecPolyTool(int kind);
    // FALSE while the database is not ready.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return m_nKind; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;
    void OnDraw(CDC* dc, CQentXPView* view) override;

    // "Back": drops the last corner.
    void RemoveLastPoint(CQentXPView* view);
    // Ends the polygon (closed or open): makes the entities of the kind and
    // shows what it measures. With fewer than two corners it only empties.
    void Finish(CQentXPView* view, BOOL close);

    const CArray<CPoint, CPoint>& GetPoints() const { return m_aPoints; }
    BOOL IsRubberShown() const { return (m_nFlags & 1) != 0; }

private:
    void DrawRubber(CQentXPView* view, CDC* dc = nullptr);
    void HideRubber(CQentXPView* view) {
        if (IsRubberShown()) DrawRubber(view);
    }
    // Makes the entities; FALSE when the corners became a hole (nothing to measure).
    BOOL CreateEntities(CQentXPView* view, BOOL close);

    int m_nKind;
    CArray<CPoint, CPoint> m_aPoints;
    UINT m_nFlags = 0;   // 1 rubber shown, 4 first point placed, 16 ignore the next move
    CPoint m_ptLastDevice, m_ptRubberEnd;
    POSITION m_posStartJoin = nullptr, m_posEndJoin = nullptr;
    COLORREF m_crSegment = 0;
};

// The rectangle of tool 29 or 30 follows the two-click scheme of the markup
// rectangle (4 device pixels, Shift squares); the second press measures it.
class CVecRectAreaTool : public CVecTwoClickTool {
    DECLARE_DYNAMIC(CVecRectAreaTool)
public:
    // mode 0 keeps an area object (tool 29), mode 1 only measures (30).
    explicit CVecRectAreaTool(int mode);
    int GetToolId() override { return m_nMode == 0 ? kToolRectArea : kToolRectMeasure; }

protected:
    // Makes the area object (mode 0) and shows what the rectangle measures.
    void Commit(CQentXPView* view) override;

private:
    int m_nMode;
};
