// The 3D view of a DWG drawing's model: CDDViewState, a camera of the model
// layout's view (captured from the view, applied to a view, written into the
// drawing's "*ACTIVE" viewport), the OpenGL drawing of the model into a
// window and, in tiles, into any device context, and the standard views.
//
// View extents of a camera are measured in the axes of its view plane
// through the world origin (for the plan view: world x and y).
#pragma once

#include <vector>

#include "cadexchange/tdwg.h"

class CDDViewState {
public:
    // With a null host an empty state the caller fills. Without OpenGL a copy
    // of the camera of view 0 of the host's device; with OpenGL the host gets
    // an OpenGL device for the model first (the state then owns it and is
    // the current one); when that cannot be made the state stays empty.
    CDDViewState(CTDwg* host, BOOL openGL);
    // A state that made the OpenGL device writes its camera into "*ACTIVE"
    // (with the model extents recomputed).
    ~CDDViewState();
    CDDViewState(const CDDViewState&) = delete;
    CDDViewState& operator=(const CDDViewState&) = delete;

    // Reads the stored view's camera; returns its render mode.
    int GetFromView();
    void SetToView(OdGsView* view) const;
    // Writes the camera into the "*ACTIVE" viewport; with reset the model
    // extents become the viewport's view extents (1.25 times for a
    // perspective camera) and the model's cached picture is dropped.
    void SetToActiveViewport(BOOL reset);
    // Makes the host's OpenGL device for the model again with this camera.
    void Restore(CTDwg* host);

    // The state that last made or used the OpenGL device.
    static CDDViewState* s_pCurrent;

    CTDwg* m_pHost = nullptr;
    OdGsView* m_pView = nullptr;
    C3DPoint m_Position, m_Target, m_Up;
    double m_dFieldWidth = 0, m_dFieldHeight = 0;
    BYTE m_bPerspective = FALSE;
    int m_nRenderMode = 0;
    int m_bOwnsOpenGL = FALSE;
    double m_dTwist = 0;
};

// One tile of a picture drawn in tiles: the 1000 x 1000 cell (device pixels
// from the rectangle's top-left corner, y down; cells at the right and top
// edges may reach outside) and the margins rendered around it.
struct COpenGLTile {
    CRect cell;
    int marginX = 0, marginY = 0;
};
// The tiles of a w x h picture: columns left to right, in each the rows from
// the bottom up; margins of 8 pixels in a direction with two or more tiles.
std::vector<COpenGLTile> OpenGLTiles(int width, int height);

// Draws the model layout with an off-screen OpenGL device into the DC
// rectangle, in tiles of 1000 x 1000 pixels, through the state's camera when
// one is given. FALSE (nothing drawn) when OpenGL or the tile bitmap cannot
// be made.
BOOL RenderOpenGLToDC(CTDwg* host, HDC dc, int left, int top, int right, int bottom, const CDDViewState* state);
