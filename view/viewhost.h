// What the view and its tools need from the layers above them (the
// application's settings, the main frame, the child frame, the property
// sheets). The application registers an IViewHost at start-up; until then,
// and in tests, the default answers as each member says.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CBitmap;
class CDC;
class CQentXPView;
class CView;
class CWnd;

class IViewHost {
public:
    virtual ~IViewHost() = default;
    // A value of the program settings ("ProgramDefault") by its key; FALSE
    // (value untouched) when the host has none. "PWscale1" and "PWscale2"
    // come as the scale (the stored thousandths divided by 1000).
    virtual BOOL GetSetting(LPCTSTR key, int& value) { return FALSE; }
    virtual BOOL GetSetting(LPCTSTR key, double& value) { return FALSE; }
    virtual BOOL GetSetting(LPCTSTR key, CString& value) { return FALSE; }
    // A string of the program's string table; FALSE when there is none (the
    // caller then uses its built-in English text).
    virtual BOOL LoadString(UINT id, CString& text) { return FALSE; }
    // The main frame's status-bar text (nothing while there is no main frame).
    virtual void SetStatusText(const CString& text) {}
    // The layout tab strip of the child frame holding view; null when the
    // frame has none (the view's own scroll bar then carries the position).
    virtual CWnd* GetLayoutTabStrip(CView* view) { return nullptr; }
    // Paints the program's empty background into the rectangle of dc (the
    // main frame keeps its rendering in cache). The default fills 0xF0F0F0.
    virtual void DrawEmptyBackground(CDC* dc, CBitmap& cache, const RECT& rect, BOOL logo);
    // The modal tool properties sheet with the page flags; nothing by default.
    virtual void ShowToolProperties(CQentXPView* view, int pageFlags) {}
};

// The registered host; never null (the default when none is set).
IViewHost& GetViewHost();
// Registers a host (null restores the default); returns the previous one.
IViewHost* SetViewHost(IViewHost* host);
using ScopedViewHost = CScopedSetter<IViewHost*, &SetViewHost>;
