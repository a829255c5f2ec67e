// The frame timer's state and tick.
#include "acadplugin/frametimer.h"

#include <cstdlib>

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/pendingrename.h"
#include "acadplugin/plugres.h"
#include "acadplugin/tempmfc.h"
#include "afxwin.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/aced.h"

namespace {
// Only FrameTimer changes it. DrawRasterFrames just reads it, so drawing the frames between ticks
// does not advance them.
int g_phase = 0;
UINT_PTR g_timer = 0;
bool g_commandActive = false;
// The selection's frame on the view: its region, the box it was built for
// and the size of the selection's region data then.
CRgn g_selection;
CRect g_lastBox(0, 0, 0, 0);
int g_lastDataSize = -1;

// A brush of the picture's pattern; null when the picture cannot be loaded.
HBRUSH PatternBrush(UINT id) {
    // The brush keeps its own copy of the pattern, so the bitmap can go at once; the brush itself
    // belongs to the caller, who must delete it.
    HBITMAP bmp = AfxLoadBitmap(id);
    if (!bmp) return nullptr;
    HBRUSH brush = ::CreatePatternBrush(bmp);
    ::DeleteObject(bmp);
    return brush;
}

// The limit holds for each side by itself: a side moved by 2 pixels still counts as the same, one
// moved by 3 does not.
bool Differs(const CRect& a, const CRect& b) {
    return std::abs(a.left - b.left) > 2 || std::abs(a.top - b.top) > 2 || std::abs(a.right - b.right) > 2 ||
           std::abs(a.bottom - b.bottom) > 2;
}
}  // namespace

bool DrawRasterFrames(CDC& dc, CAcraster& raster) {
    HBRUSH frame = PatternBrush(IDB_RASTER_FRAME);
    if (!frame) return false;
    dc.SetBrushOrg(7 - g_phase, 0);
    CRect rect = raster.GetScreenRect();
    ::FrameRect(dc.m_hDC, &rect, frame);
    ::DeleteObject(frame);
    // From here on the result is true whatever happens, since the raster's own frame is already
    // drawn.
    if (!raster.HasSelection() || !raster.GetSelection()) return true;
    HBRUSH marching = PatternBrush(IDB_SELECTION_FRAME);
    if (!marching) return true;
    const CRect box = raster.GetSelectionBox();
    const AcGePoint3d a = raster.PixelToWorld(box.left, box.top), b = raster.PixelToWorld(box.right, box.bottom);
    CRect onScreen(WorldToScreen(a.x, a.y), WorldToScreen(b.x, b.y));
    // World y runs up and screen y down, so the converted corners can come out swapped;
    // IntersectRect needs them in order.
    onScreen.NormalizeRect();
    resbuf rb{};
    CRect screen(0, 0, 0, 0);
    if (acedGetVar("SCREENSIZE", &rb) == RTNORM)
        screen = CRect(0, 0, int(rb.resval.rpoint[0]), int(rb.resval.rpoint[1]));
    CRect clipped;
    if (!clipped.IntersectRect(&onScreen, &screen)) clipped.SetRectEmpty();
    // Without a buffer the call only returns the byte count the region data would need.
    const int dataSize = raster.GetSelection()->GetRegionData(nullptr, 0);
    if (!g_selection.m_hObject || Differs(clipped, g_lastBox) || dataSize != g_lastDataSize) {
        raster.BuildScreenRegion(g_selection);
        // The box is stored on a rebuild only, not on each draw, so a slow drift of 1 pixel a tick
        // adds up and triggers a rebuild on the third tick.
        g_lastBox = clipped;
        g_lastDataSize = dataSize;
    }
    dc.SetBrushOrg(g_phase, 0);
    dc.SetROP2(R2_COPYPEN);
    ::FrameRgn(dc.m_hDC, g_selection, marching, 1, 1);
    ::DeleteObject(marching);
    return true;
}

void FrameTimer(HWND, UINT, UINT_PTR, DWORD) {
    // Returning before the phase step makes the frames resume where they stopped once the command
    // is over.
    if (g_commandActive) return;
    g_phase = g_phase + 1 > 7 ? 0 : g_phase + 1;
    ApplyPendingRename();
    // No raster is current in paper space.
    if (AcDbDatabase* db = acdbCurDwg(); db && !db->tilemode()) DropCurrentRaster();
    CCurentRaster raster;
    if (!raster) return;
    CTempMFC state;
    CView* view = acedGetAcadDwgView();
    CDC* dc = view ? view->GetDC() : nullptr;
    if (!dc) return;
    DrawRasterFrames(*dc, *raster.Get());
    view->ReleaseDC(dc);
}

bool StartFrameTimer() {
    // A second call keeps the running timer. Without a window the system picks the id, and
    // KillTimer needs that value.
    if (!g_timer) g_timer = SetTimer(nullptr, 0, kFrameTimerMs, FrameTimer);
    return g_timer != 0;
}

void KillFrameTimer() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
    // With the region gone, the next draw has to build it anew, whatever the box and size say. The
    // phase and the command flag are left as they are.
    g_selection.DeleteObject();
    g_lastBox.SetRectEmpty();
    g_lastDataSize = -1;
}

UINT_PTR FrameTimerId() { return g_timer; }
int FramePhase() { return g_phase; }
void SetCommandActive(bool active) { g_commandActive = active; }
bool CommandActive() { return g_commandActive; }
