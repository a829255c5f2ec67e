// What the view and its tools need from the layers above them (the
// application's settings, the main frame, the child frame, the property
// sheets). The application registers an IViewHost at start-up; until then,
// and in tests, the default answers as each member says.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CBitmap;
class CObject;
class CDC;
class CEntity;
class CQentXPView;
class CView;
class CWnd;

// The child frame's tab strip: the DWG layouts or document pages, and the
// horizontal scroll bar of the view (part of the child frame; the view reaches
// it only through this).
class IViewTabStrip {
public:
    virtual ~IViewTabStrip() = default;
    // The window that carries the horizontal scroll bar.
    virtual CWnd* GetScrollWnd() = 0;
    virtual int GetTabCount() = 0;
    virtual CString GetTabLabel(int index) = 0;
    virtual void SetTabLabel(int index, const CString& label) = 0;
    // Removes every tab but the first.
    virtual void Reset() = 0;
    virtual void AddTab(const CString& label) = 0;
    virtual void SetActiveTab(int index) = 0;
    virtual void RecalcLayout() = 0;
    // Hides the strip (while the print preview shows) or shows it again.
    virtual void Show(BOOL bShow) {}
};

// The commands of the main frame the view's keys run.
enum : UINT {
    kCmdLookingGlass = 33060,
    kCmdSnap = 33058,
    kCmdPolyline = 135,
};
// The view's context menu resource.
constexpr UINT kMenuViewContext = 142;
// "Object information", the title of the hover tip.
constexpr UINT kIdsObjectInformation = 61468;

class IViewHost {
public:
    virtual ~IViewHost() = default;
    // A value of the program settings ("ProgramDefault") by its key; FALSE
    // (value untouched) when the host has none. "PWscale1" and "PWscale2"
    // come as the scale (the stored thousandths divided by 1000).
    virtual BOOL GetSetting(LPCTSTR key, int& value) { return FALSE; }
    virtual BOOL GetSetting(LPCTSTR key, double& value) { return FALSE; }
    virtual BOOL GetSetting(LPCTSTR key, CString& value) { return FALSE; }
    // Stores a value with the program settings; nothing by default.
    virtual void StoreSetting(LPCTSTR key, int value) {}
    virtual void StoreSetting(LPCTSTR key, const CString& value) {}
    // A scale ("PWscale1", "PWscale2"), stored as thousandths.
    virtual void StoreSetting(LPCTSTR key, double value) {}
    // Writes the program settings out now rather than at the end; TRUE when
    // written.
    virtual BOOL SaveSettings() { return FALSE; }
    // A string of the program's string table; FALSE when there is none (the
    // caller then uses its built-in English text).
    virtual BOOL LoadString(UINT id, CString& text) { return FALSE; }
    // The main frame's status-bar text (nothing while there is no main frame).
    virtual void SetStatusText(const CString& text) {}
    // TRUE: the main frame shows no status text and no progress until FALSE
    // (the raster snap traces its scratch image muted).
    virtual void SetStatusMute(BOOL mute) {}
    // The layout tab strip of the child frame holding view; null when the
    // frame has none (the view's own scroll bar then carries the position).
    virtual IViewTabStrip* GetLayoutTabStrip(CView* view) { return nullptr; }
    // Paints the program's empty background into the rectangle of dc (the
    // main frame keeps its rendering in cache). The default fills 0xF0F0F0.
    virtual void DrawEmptyBackground(CDC* dc, CBitmap& cache, const RECT& rect, BOOL logo);
    // The modal tool properties sheet with the page flags; nothing by default.
    virtual void ShowToolProperties(CQentXPView* view, int pageFlags) {}
    // The colour of the screen pixel at the screen point, also outside the
    // program's windows; FALSE when the screen cannot be read (the default).
    virtual BOOL GetScreenPixel(const POINT& screen, COLORREF& colour) { return FALSE; }
    // Holds the pointer for the window (hold TRUE) while it is outside the
    // program's windows, so that presses anywhere on the screen reach it, or
    // lets it go; the framework's capture alone keeps it only inside them.
    virtual void HoldPointer(CWnd* window, BOOL hold) {}

    // The snapping aperture in device pixels ("SnapAperture").
    virtual int GetAperture() {
        int aperture = 10;
        GetSetting("SnapAperture", aperture);
        return aperture;
    }
    // Applies the stored defaults of new markup objects of the kind ("Arc",
    // "Rect", ...) to the entity; nothing by default or for no entity.
    virtual void ApplyMarkupDefault(LPCTSTR kind, CEntity* entity) {}
    // The main frame's summary of the selection's common attributes starts
    // over (the membership of the selection changed).
    virtual void ResetSelectionInfo() {}
    // The main frame's busy flag: TRUE while a tool traces (the area tool
    // turning its region into an object), FALSE when it is done.
    virtual void SetBusy(BOOL busy) {}
    // The paper format of the program's paper table row (world units); FALSE
    // for no such row.
    virtual BOOL GetPaperSize(int index, CSize& size) { return FALSE; }
    // Whether the view is the print preview's.
    virtual BOOL IsPrintPreview(CView* view) { return FALSE; }
    // The printing gate of the idle animation: -1 when a print job or preview
    // starts, +1 when it ends; the animation pauses while the gate is not 0.
    virtual void ChangePrintingGate(int step) {}
    // The main frame's status bar takes input (FALSE while a preview shows).
    virtual void EnableStatusBar(BOOL enable) {}
    // Opens the drawing comparison's manual adjustment window for the view
    // (an object that also is an IManualAdjustment, view/tools/fixmantool.h);
    // the caller stores it in the document, which owns it. Null: none.
    virtual CObject* OpenManualAdjustment(CQentXPView* view) { return nullptr; }

    // --- the main frame's read-outs and commands (nothing without a frame) -------------
    // The view the main frame shows as active (null: none, or not known).
    virtual CView* GetActiveView() { return nullptr; }
    // The cursor's world position.
    virtual void SetCoordinates(CQentXPView* view, const POINT& world) {}
    // A measurement in the coordinate read-out: two world values and a third
    // (the raster selection's drag: dx, dy and the length).
    virtual void SetReadout(CQentXPView* view, const POINT& values, int third) {}
    virtual void SetCurrentLayer(const CString& name) {}
    // The current colour; byLayer: the layer's colour, shown with its mark.
    virtual void SetCurrentColor(COLORREF color, BOOL byLayer) {}
    // The name of the document's vectorisation setting.
    virtual void SetCurrentSetting(const CString& name) {}
    // Runs a command of the main frame (kCmdLookingGlass, kCmdSnap,
    // kCmdPolyline) and refreshes the frame's command states.
    virtual void RunFrameCommand(UINT id) {}
    // Shows the view's context menu (kMenuViewContext, items trimmed by the
    // current tool) at the screen point.
    virtual void ShowContextMenu(CQentXPView* view, const POINT& screen) {}
    // A balloon tip at the cursor; the view owns what comes back (null: none
    // shown) and deletes it to close it.
    virtual CObject* ShowBalloonTip(CQentXPView* view, const CString& text, BOOL textFlag, const CString& title,
                                    BOOL titleFlag, COLORREF text1, COLORREF text2) {
        return nullptr;
    }
};

// The registered host; never null (the default when none is set).
IViewHost& GetViewHost();
// Registers a host (null restores the default); returns the previous one.
IViewHost* SetViewHost(IViewHost* host);
using ScopedViewHost = CScopedSetter<IViewHost*, &SetViewHost>;
