// The program's side of the services that the lower libraries call through
// their hosts: message boxes, the string table and the program settings (line
// width, line types, units) for common/, raster/, raster/dialogs, vector/, document/ (the initial
// tool, the vectorisation set and the scanned raster for File New) and glyphkit (its profile
// section under the application's key).
// Registered for the life of the object (the editor's start-up makes it; the
// request server runs without it, so that it never shows a message).
#pragma once

#include <memory>

#include "wintypes.h"

class CBitmap;
class CDC;
class CQentXPView;
class CView;
class IViewTabStrip;

// What the main window serves the hosts: the main frame implements it, and
// the hosts find it as the application's main window (none before the frame
// exists, in the request server and in tests without a frame).
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // The program's view in the active document window, or null.
    virtual CQentXPView* GetActiveProgramView() = 0;
    // Runs a command of the frame (the view's Z, S and P keys) and refreshes
    // the commands' states.
    virtual void RunFrameCommand(UINT id) = 0;
    // The view's context menu at the screen point, when the current tool
    // accepts it; TRUE when it was shown.
    virtual BOOL ShowViewContextMenu(CQentXPView* view, const POINT& screen) = 0;
    // The program's empty background into the rectangle (the cache keeps
    // the rendering for the next paint of the same size).
    virtual void PaintEmptyBackground(CDC* dc, CBitmap& cache, const RECT& rect, BOOL logo) = 0;
    // The page tabs of the document window that holds the view, or null.
    virtual IViewTabStrip* GetPageTabsOf(CView* view) { return nullptr; }
    // The option "Close previous document when open a new".
    virtual void SetClosePreviousOnOpen(BOOL on) {}
};
// The application's main window as those services, or null.
IMainWindow* GetMainWindowServices();

class CAppHosts {
public:
    CAppHosts();
    ~CAppHosts();
    CAppHosts(const CAppHosts&) = delete;
    CAppHosts& operator=(const CAppHosts&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
