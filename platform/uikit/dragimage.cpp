/*
 * Keeps the state of a single image drag in one static record and passes each change on to a
 * replaceable host, which does the showing. BeginDrag only fills the record; the picture appears
 * at the first DragEnter or DragMove, and EndDrag hides it and resets the record. The queries at
 * the end read that same record, so they answer without a display.
 */
#include "platform/uikit/dragimage.h"

namespace {

CHostSlot<IDragImageHost>& Slot() {
    static CHostSlot<IDragImageHost> slot;
    return slot;
}

struct DragState {
    bool dragging = false, shown = false;
    std::vector<DWORD> pixels;
    int w = 0, h = 0;
    POINT hot{};
    POINT topLeft{};
};
DragState& State() {
    static DragState state;
    return state;
}

} // namespace

IDragImageHost& GetDragImageHost() { return Slot().Get(); }
IDragImageHost* SetDragImageHost(IDragImageHost* host) { return Slot().Set(host); }

BOOL CDragImage::BeginDrag(const CImageList& list, int nImage, POINT hotSpot) {
    EndDrag();
    const std::vector<DWORD>* px = list.GetImagePixels(nImage);
    if (!px || list.m_cx <= 0 || list.m_cy <= 0) return FALSE;
    DragState& s = State();
    s.pixels = *px;
    s.w = list.m_cx;
    s.h = list.m_cy;
    s.hot = hotSpot;
    s.dragging = true;
    return TRUE;
}

BOOL CDragImage::DragEnter(POINT screen) {
    DragState& s = State();
    if (!s.dragging) return FALSE;
    // With the hot spot at (5, 3) and the pointer at (100, 50), the corner lands at (95, 47).
    s.topLeft = {screen.x - s.hot.x, screen.y - s.hot.y};
    s.shown = true;
    GetDragImageHost().Show(s.pixels, s.w, s.h, s.topLeft);
    return TRUE;
}

BOOL CDragImage::DragMove(POINT screen) {
    DragState& s = State();
    if (!s.dragging) return FALSE;
    if (!s.shown) return DragEnter(screen);
    s.topLeft = {screen.x - s.hot.x, screen.y - s.hot.y};
    GetDragImageHost().Move(s.topLeft);
    return TRUE;
}

void CDragImage::EndDrag() {
    DragState& s = State();
    // Hide goes out only for a picture that was shown, so ending twice is harmless.
    if (s.shown) GetDragImageHost().Hide();
    s = DragState{};
}

BOOL CDragImage::IsDragging() { return State().dragging; }
BOOL CDragImage::IsShown() { return State().shown; }
POINT CDragImage::TopLeft() { return State().topLeft; }
SIZE CDragImage::Size() { return {State().w, State().h}; }
const std::vector<DWORD>& CDragImage::Pixels() { return State().pixels; }
