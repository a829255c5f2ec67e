// CVecAreaPointTool (36): measures a room by clicks into it. Each click grows
// a rectangle in the document's raster from the clicked pixel until its
// sides meet the walls; Shift adds the next room to the region, Ctrl takes
// it away. Command 112 traces the region's outline into a green area object
// with its holes and shows its area.
#pragma once

#include <functional>

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CRgn;
class CTRaster;

constexpr int kToolAreaPoint = 36;
constexpr UINT kCmdCreateAreaObject = 112;

// The room around the seed pixel: an 11 x 11 rectangle around it whose
// sides move outwards one pixel a pass while at most half of the pixels of
// the side's column or row differ from the seed's colour; sides stop at the
// raster's edges (0, width - 1, height - 1). every50 is called every 50
// passes with the rectangle so far; FALSE from it cancels (empty result).
// Result: (left, top, right + 1, bottom + 1).
CRect GrowRoom(const CTRaster& raster, CPoint seed, const std::function<BOOL(const CRect&)>& every50 = {});

class CVecAreaPointTool : public CTool {
    DECLARE_DYNAMIC(CVecAreaPointTool)
public:
    CVecAreaPointTool();
    ~CVecAreaPointTool() override;
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolAreaPoint; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView*) override { return TRUE; }
    BOOL OnUpdate(CQentXPView* view, int x, int y, UINT flags, int phase) override;

    // The room around the world point in raster pixels, with the cyan XOR
    // frame while it grows; Escape cancels (empty rectangle).
    CRect GrowRoomRect(CQentXPView* view, CPoint world);
    // Traces the region into an area object with its holes and shows its
    // area; the region is used up.
    void CreateAreaObject(CQentXPView* view);

    // The region in raster pixels, or null.
    CRgn* GetRegion() const { return m_pRegion; }

private:
    void RepaintPixels(CQentXPView* view, CRect pixels);

    CColorCursor m_cursor;
    BOOL m_bPressed = FALSE;
    CRgn* m_pRegion = nullptr;  // owned
    CRect m_rcPrevious;         // raster pixels still to be repainted
    UINT m_nPressFlags = 0;
};
