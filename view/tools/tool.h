// CTool: the base of every tool of the view. The view passes each mouse,
// keyboard, wheel, drawing and update event to its one current tool; the
// base answers every event with the default behaviour below. A FALSE answer
// means "not handled": from Begin the view falls back to tool 0, from the
// left-button handlers and RelayEvent it returns to its previous tool, from
// OnRButtonDown and OnMouseWheel it handles the event itself.
//
// Tools are made from their numbers by CreateTool and switched only through
// CQentXPView::SetTool, which deletes the outgoing tool.
#pragma once

#include "afxwin.h"

class CColorCursor;
class CQentXPView;
class CRgn;
class CTGraph;

// The tool numbers.
enum : int {
    kToolPlain = 0,
    kToolVecArrow = 1,
    kToolZoom = 13,
    kToolPan = 14,
    kToolEditPaste = 19,
    kToolLast = 44,
};

// The command "Properties..." of the view's context menu.
constexpr UINT kCmdToolProperties = 32809;
// The string of the idle prompt.
constexpr UINT kIdsIdlePrompt = 57345;

class CTool : public CObject {
    DECLARE_DYNCREATE(CTool)
public:
    CTool();
    ~CTool() override;
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    // The tool for a number; numbers 0, 2, 8, those above 44, negative ones
    // and those whose classes the program does not hold give a plain CTool.
    static CTool* CreateTool(int number);

    // --- events (see the header comment for what FALSE means) -----------------------
    virtual BOOL Begin(CQentXPView* view);
    // The tool is left for tool *next; it may change *next.
    virtual void End(CQentXPView* view, int* next);
    virtual int GetToolId() { return kToolPlain; }
    virtual void SetToolCursor();
    virtual BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags);
    virtual BOOL OnRButtonDown(CQentXPView* view, int x, int y, UINT flags) { return FALSE; }
    virtual BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) { return TRUE; }
    // Trims the view's context menu; TRUE shows it.
    virtual BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu);
    virtual BOOL OnLButtonDblClk(CQentXPView* view, int x, int y, UINT flags) { return TRUE; }
    virtual BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags);
    virtual BOOL OnMouseWheel(CQentXPView* view, int delta, int screenX, int screenY, UINT flags) {
        return FALSE;
    }
    // With null: whether the tool has properties. With a view: shows them.
    virtual BOOL OnProperties(CQentXPView* view);
    // Redraws the XOR feedback (after a zoom, scroll or repaint) / removes it
    // (before a zoom or scroll).
    virtual void ShowFeedback(CQentXPView* view) {}
    virtual void HideFeedback(CQentXPView* view) {}
    // The last step of the view's drawing on screen.
    virtual void OnDraw(CDC* dc, CQentXPView* view) {}
    // An idle animation step (phase 0..7) with the cursor and the Shift (4)
    // and Ctrl (8) state.
    virtual BOOL OnUpdate(CQentXPView* view, int x, int y, UINT flags, int phase) { return FALSE; }
    // Every message the view pre-translates comes here first.
    virtual BOOL RelayEvent(MSG* msg) { return TRUE; }

    // --- shared operations -------------------------------------------------------------
    // Closes the looking glass: the view repaints the glass region at once,
    // the region goes; the view's magnifier flag is cleared in any case.
    void EraseFeedback(CQentXPView* view);
    // The step number; the prompt goes back to the idle text.
    void SetState(UINT state);
    UINT GetState() const { return m_nState; }
    // The prompt of the current step ("" gives the idle text); shown in the
    // status bar when show is TRUE.
    void SetPrompt(const CString& text, BOOL show);
    const CString& GetPrompt() const { return m_strPrompt; }
    // The idle prompt (string 57345, "For help, press F1").
    static CString IdlePrompt();
    // The end point; with Shift (4) in flags on the vertical through start
    // when |dy| >= |dx| (equal deltas too), else on the horizontal.
    static CPoint OrthoPoint(CPoint start, CPoint end, UINT flags);
    // Draws the snap mark, a cyan 5 x 5 square in XOR, at the client point
    // and remembers it; (-1, -1) removes the last mark. A mark at (0, 0) is
    // never drawn; a new mark does not remove the old one.
    void DrawSnapMark(int x, int y);
    // The world point of a cursor position (client pixels): a point inside
    // the looking glass maps back to the document point shown there (Ctrl
    // bypasses it); with snapping on the point is pulled onto the nearest
    // entity, else onto what the raster snap finds. final: a button press
    // (removes the snap mark and closes the glass); otherwise the snap mark
    // is drawn at the result. A document without kind gives (x, y).
    CPoint GetSnapPoint(CQentXPView* view, int x, int y, UINT flags, BOOL final);
    // The raster snap: what the view shows around the cursor rendered into a
    // scratch image, traced and vectorised; the nearest crossing, line end
    // or perpendicular foot inside the aperture, else the cursor's world
    // point. m_nSnapKind becomes 4 when something was found.
    CPoint SnapToRaster(CQentXPView* view, int x, int y, BOOL final);

    // The looking glass: its radius in device pixels and its zoom.
    static constexpr int kGlassRadius = 84, kGlassZoom = 7;
    // Half the screen length of the glass ruler's 5 cm at the page scale
    // (pixels), or 0 when no ruler is drawn: it needs a positive, finite
    // scale and at least 8 pixels.
    static int GlassRulerStep(const CTGraph& graph, double pageScale);

    // --- members ---------------------------------------------------------------------
    CQentXPView* m_pView = nullptr;   // the view of the last mouse move
    CRgn* m_pGlassRgn = nullptr;      // owned: the looking glass on the screen
    UINT m_nState = 0;
    CPoint m_ptLastCursor;            // screen coordinates
    CPoint m_ptGlassCentre;           // client coordinates
    CPoint m_ptGlassWorld;            // world units
    int m_nGlassZoom = 0;
    int m_nGlassRadius = 0;           // device pixels
    CColorCursor* m_pSnapCursor = nullptr; // owned: the cursor of a snapping tool
    CString m_strPrompt;
    CPoint m_ptLastSnapMark;          // device pixels; (0, 0) no mark
    int m_nSnapKind = 0;              // 0 none, 1 vector entity, 4 raster
    POSITION m_posSnapped = nullptr;

private:
    // Moves or redraws the looking glass for a mouse move (base OnMouseMove).
    void UpdateGlass(CQentXPView* view, int x, int y, UINT flags);
    // Draws the glass centred on the client point.
    void DrawGlass(CQentXPView* view, int gx, int gy);
};

// The aperture the running program snaps with, in device pixels: taken from
// "SnapAperture" when first asked, set again by the aperture page.
int GetCurrentAperture();
void SetCurrentAperture(int pixels);
// Forgets the value, so that the next question reads the setting again.
void ResetCurrentAperture();
