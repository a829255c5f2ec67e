// The raster placement tools. Each shows a frame of an image's size over the
// view; pressing inside the frame and dragging moves it by whole raster
// pixels, a click outside commits the placement where the frame is, and the
// view goes back to its previous tool.
//
// CEditPasteTool (19) pastes the clipboard's raster into the document's
// raster (with undo); CInfRasterTool (15) makes a new blank raster the
// document's; CInfBefRasterTool (16) makes a raster file the document's;
// CMoveRasterTool (17) moves the document's own raster. 15, 16 and 17 carry
// their frame through a detour to the zoom tool.
#pragma once

#include <memory>

#include "afxwin.h"
#include "view/tools/tool.h"

class CRaster;
class CTRaster;

constexpr int kToolInsertNewRaster = 15, kToolInsertRasterFile = 16, kToolMoveRaster = 17;
// The cursor inside the frame, the frame's brush picture.
constexpr UINT kCursorPlace = 153, kBitmapPlaceFrame = 139;
// "Paste transparently".
constexpr UINT kCmdPasteTransparent = 32815;

// What the four tools share: the frame in raster pixels and its drag.
class CPlaceTool : public CTool {
    DECLARE_DYNAMIC(CPlaceTool)
public:
    ~CPlaceTool() override;
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;

    // Raster pixels; empty when nothing is being placed.
    const CRect& GetFrame() const { return m_rcFrame; }
    BOOL IsDragging() const { return m_bDrag != 0; }
    int GetCursorNumber() const { return m_nCursor; }
    // The frame in device pixels of the view.
    CRect FrameDevice(CQentXPView* view) const;
    // The frame inflated by one device pixel, in world units.
    CRect FrameWorld(CQentXPView* view) const;

protected:
    CPlaceTool() = default;
    // The placement at the frame; FALSE (the view goes back) when done.
    virtual BOOL Commit(CQentXPView* view) = 0;
    // The frame moved by the pixel delta (erasing and drawing what shows it).
    virtual void MoveFrame(CQentXPView* view, CPoint delta);
    // The preview of the raster at the frame's device size into the memory DC.
    BOOL MakePreview(CQentXPView* view, CTRaster* raster);
    // The preview stretched onto the frame with the raster operation and the
    // 2 x 2 frame of the bitmap-139 brush.
    void DrawPreview(CDC* dc, CQentXPView* view, DWORD rop);
    // The preview with SRCAND, made again from source when the view zoomed
    // since the last HideFeedback or paint.
    void DrawZoomedPreview(CDC* dc, CQentXPView* view, CTRaster* source);
    // Keeps the visible world rectangle (before a zoom or scroll).
    void HideFeedback(CQentXPView* view) override;
    void ReleaseMouse();
    // The frame's hand-over to the next tool of the class.
    void TakeFrameFrom(const CPlaceTool& kept);
    // Tools 15 and 16 put a raster of the frame's size in the document's
    // place at Begin; left without placing, the one before comes back.
    void ReplaceDocRaster(CQentXPView* view, CRaster* raster);
    void RestorePrevious(CQentXPView* view);
    void TakePreviousFrom(CPlaceTool& kept);

    CRect m_rcFrame;
    int m_bDrag = 0;
    CPoint m_ptLast; // raster pixels
    int m_nCursor = 0;
    std::unique_ptr<CBitmap> m_pPreview;
    std::unique_ptr<CDC> m_pMemDC;
    CSize m_szPreview;
    CRect m_rcSavedVisible;               // world units
    std::unique_ptr<CRaster> m_pPrevious; // the document's raster before
    BOOL m_bReplaced = FALSE;
};

class CEditPasteTool : public CPlaceTool {
    DECLARE_DYNCREATE(CEditPasteTool)
public:
    CEditPasteTool();
    ~CEditPasteTool() override;
    // Takes the clipboard's raster at the document raster's depth and dpi
    // ratio; FALSE without one.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolEditPaste; }
    // "Paste transparently" on a 1-bit raster.
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnProperties(CQentXPView*) override { return FALSE; }
    void OnDraw(CDC* dc, CQentXPView* view) override;

    // The raster taken from the clipboard (owned), null before Begin.
    CRaster* GetRaster() const { return m_pRaster.get(); }
    BOOL IsTransparent() const { return m_bTransparent != 0; }
    void ToggleTransparent() { m_bTransparent = m_bTransparent ? 0 : 1; }

protected:
    BOOL Commit(CQentXPView* view) override;

private:
    std::unique_ptr<CRaster> m_pRaster;
    int m_bTransparent = 1;
};

class CInfRasterTool : public CPlaceTool {
    DECLARE_DYNCREATE(CInfRasterTool)
public:
    CInfRasterTool();
    // The new raster's dialog (or the work of a zoom detour); FALSE on Cancel.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolInsertNewRaster; }
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    void ShowFeedback(CQentXPView* view) override;
    void HideFeedback(CQentXPView* view) override;

    int GetDpi() const { return m_nDpi; }
    int GetColorChoice() const { return m_nColors; }
    BOOL IsGridShown() const { return m_bGrid != 0; }

protected:
    BOOL Commit(CQentXPView* view) override;
    void MoveFrame(CQentXPView* view, CPoint delta) override;

private:
    // The XOR grid over the frame: drawn twice it is gone.
    void DrawGrid(CQentXPView* view);

    int m_nDpi = 300;
    int m_nColors = 0; // 0 two colours, 1 sixteen, 2 256
    int m_bGrid = 0;
};

class CInfBefRasterTool : public CPlaceTool {
    DECLARE_DYNCREATE(CInfBefRasterTool)
public:
    CInfBefRasterTool();
    ~CInfBefRasterTool() override;
    // The open dialog and the file (or the work of a zoom detour); FALSE on
    // Cancel or a file that does not load.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolInsertRasterFile; }
    void OnDraw(CDC* dc, CQentXPView* view) override;

    CRaster* GetLoaded() const { return m_pLoaded.get(); }
    // Opens this file instead of asking (the program's own callers).
    CString m_strPath;

protected:
    BOOL Commit(CQentXPView* view) override;

private:
    std::unique_ptr<CRaster> m_pLoaded;
};

class CMoveRasterTool : public CPlaceTool {
    DECLARE_DYNCREATE(CMoveRasterTool)
public:
    CMoveRasterTool();
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolMoveRaster; }
    BOOL OnProperties(CQentXPView*) override { return FALSE; }
    void OnDraw(CDC* dc, CQentXPView* view) override;

protected:
    BOOL Commit(CQentXPView* view) override;
};
