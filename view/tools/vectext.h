// The text tool (22) places a text typed into the "Add text" dialog where the
// user clicks, on the snap point of a line near the click; the scale tool
// (33) takes two points of known distance and opens the document scale with
// the scale they imply. Both return to the tool before them.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

constexpr int kToolTexting = 22, kToolSetScale = 33;

// The scale two points d world units apart imply when they are distance
// units of the unit (0 millimeter .. 7 mile) apart: the true length in
// millimetres over the drawing length in millimetres; 0 when d is 0.
double ScaleFromDistance(double distance, int unit, double d);

class CTextingTool : public CTool {
    DECLARE_DYNAMIC(CTextingTool)
public:
    CTextingTool();
    int GetToolId() override { return kToolTexting; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
};

class CSetScaleTool : public CTool {
    DECLARE_DYNAMIC(CSetScaleTool)
public:
    explicit CSetScaleTool(int number = kToolSetScale);
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return m_nNumber; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    void OnDraw(CDC* dc, CQentXPView* view) override;

    CPoint GetFirst() const { return m_p1; }
    CPoint GetSecond() const { return m_p2; }
    UINT GetFlags() const { return m_nFlags; }

private:
    void DrawLine(CQentXPView* view, CDC* dc = nullptr);

    int m_nNumber;
    UINT m_nFlags = 0;  // 1 first point set, 2 second point far enough, 4 line shown
    CPoint m_p1, m_p2;  // world units
};
