// The picture that follows the pointer while something is dragged from a
// docking bar: the kit's image-list drag. The picture is one masked image;
// its hot spot is the point of the picture that sits under the pointer.
// Without a display the drag is a model (shown, position, picture) that
// tests read; the display shows it as a borderless shaped window of its own
// through the host.
#pragma once

#include <memory>
#include <vector>

#include "afxcmn.h"
#include "platform/winapi/hostslot.h"

// Where the picture is shown. The default shows nothing.
class IDragImageHost {
public:
    virtual ~IDragImageHost() = default;
    // pixels: BGRA, w x h, alpha 0 where transparent; topLeft in screen
    // coordinates.
    virtual void Show(const std::vector<DWORD>& pixels, int w, int h, POINT topLeft) {}
    virtual void Move(POINT topLeft) {}
    virtual void Hide() {}
};

IDragImageHost& GetDragImageHost();
// Registers the host (null: the default); the previous one comes back.
IDragImageHost* SetDragImageHost(IDragImageHost* host);
using ScopedDragImageHost = CScopedSetter<IDragImageHost*, &SetDragImageHost>;

// The one drag of the UI thread (only one drag runs at a time).
class CDragImage {
public:
    // Takes image nImage of the list with the hot spot; FALSE when the list
    // has no such image. A drag still running is ended first.
    static BOOL BeginDrag(const CImageList& list, int nImage, POINT hotSpot);
    // Shows the picture with the hot spot at the screen point.
    static BOOL DragEnter(POINT screen);
    static BOOL DragMove(POINT screen);
    static void EndDrag();
    // The model: whether a drag runs, whether it is shown, where its top left
    // corner is (screen), its size and pixels.
    static BOOL IsDragging();
    static BOOL IsShown();
    static POINT TopLeft();
    static SIZE Size();
    static const std::vector<DWORD>& Pixels();
};
