// The pictures of the CAD hosts: a render through a device with its view
// aimed at a box, a draw through a cached screen image, a render into a new
// metafile whose header gives the output size and resolution, and the bounds
// of the points a metafile draws.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "afxstr.h"
#include "afxwin.h"
#include "atltypes.h"
#include "platform/cadkit/gs.h"

class CScreenDmp;

// The camera of a view, saved at construction and put back when the object
// goes (also when the render between was aborted).
class CCadSavedView {
public:
    explicit CCadSavedView(OdGsView* v);
    ~CCadSavedView();
    CCadSavedView(const CCadSavedView&) = delete;
    CCadSavedView& operator=(const CCadSavedView&) = delete;

    OdGsView* view = nullptr;  // null: nothing saved
    OdGePoint3d position, target, up;
    double fieldWidth = 0, fieldHeight = 0;
    bool perspective = false;
    OdGsView::RenderMode mode = OdGsView::k2DOptimized;
};

// The rectangle of the device points a render would draw; any is false when
// it would draw none.
struct CCadPointBounds {
    RECT rect{};
    bool any = false;
};

// Renders the device into the rectangle of the target (no target: no DC)
// after aim has aimed view 0 (given with its saved camera; not called without
// a view). TRUE without drawing when the rectangle is empty; FALSE without a
// device, and FALSE with the description of the library's error (or "Error
// during rendering") in error when the update throws. With points given
// nothing is drawn: points receives the rectangle of the device points the
// render would draw (OdGsDevice::updatePointBounds).
BOOL RenderAimed(OdGsDevice* device, CDC* target, const CRect& rect,
                 const std::function<void(OdGsView&, const CCadSavedView&)>& aim, CString& error,
                 CCadPointBounds* points = nullptr);

// Draws the world rectangle (document units) into the target's device
// rectangle through the screen image cached under key. Nothing when the fit of
// the two is of zero size. straight: rendered into the target, the cache left
// alone. Otherwise the cached image is copied when it shows the same fit; when
// it does not, or with force (after invalidate), or when none is cached, a new
// image is filled with the background, rendered and copied, or, when no image
// can be made, the render goes straight into the target. render gets the DC,
// its rectangle and the world rectangle the whole device rectangle covers.
// True when a new image was rendered or the render went to the target for
// want of one.
bool DrawThroughScreenCache(CDC* target, const CRect& device, const CRect& world, BOOL force, bool straight,
                            COLORREF background, std::map<int, std::unique_ptr<CScreenDmp>>& cache, int key,
                            const std::function<void()>& invalidate,
                            const std::function<void(CDC*, const CRect&, const CRect&)>& render);

// The output of a metafile of the world rectangle: width x height pixels at
// the resolution (both 0: computed from the rectangle and the resolution;
// resolution 0: 300), and the device rectangle the render draws into.
struct CEmfOutput {
    int width = 0, height = 0, resolution = 300;
    CRect device;
};
CEmfOutput EmfOutputOf(int width, int height, const CRect& world, int resolution);

// Renders the world rectangle (document units, 1/10000 mm) into a new
// metafile of the output EmfOutputOf gives. The frame is in 0.01 mm, the
// mapping mode MM_ANISOTROPIC, the fill mode WINDING; render draws into the
// DC's device rectangle. The header is rewritten to the output size; a
// rectangle record over the whole output becomes a comment. NULL with "Empty
// emf generated" in error when nothing was drawn.
HENHMETAFILE RenderToEmf(int width, int height, const CRect& world, int resolution,
                         const std::function<void(CDC*, const CRect&)>& render, CString& error);

// The rectangle holding every point of the point records of a metafile's
// bytes (polylines, polygons, poly-polygons, Béziers, 16 and 32 bit; set
// pixel, move-to, line-to). False when there is none; every count and
// offset is checked against the bytes.
bool EmfPointBounds(const unsigned char* bits, size_t size, RECT& bounds);
