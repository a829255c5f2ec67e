// The toolbar's window: made, loaded, docked; deleted with the object.
#include "acadplugin/toolbar.h"

#include "acadplugin/plugres.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/aced.h"

namespace {

// 16 x 15 images of 8-bit colour with a mask, grown by one.
bool MakeImages(CImageList& list, UINT bitmap) { return list.Create(bitmap, 16, 1, LaMfcToolbar::kMaskColour); }

void RedrawFrame(CFrameWnd* frame) {
    if (frame && ::IsWindow(frame->m_hWnd))
        frame->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

}  // namespace

LaMfcToolbar::~LaMfcToolbar() {
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
    m_pDockSite = nullptr;
    m_images.DeleteImageList();
    m_hotImages.DeleteImageList();
}

BOOL LaMfcToolbar::Create(int showToolbar) {
    CMDIFrameWnd* frame = acedGetAcadFrame();
    if (!frame || !CreateEx(frame, TBSTYLE_FLAT, kStyle, CRect(0, 0, 0, 0), kControlId)) {
        acedAlert("Impossible to create toolbar.");
        return FALSE;
    }
    if (!LoadToolBar(IDR_TOOLBAR)) {
        acedAlert("Impossible to load toolbar.");
        return FALSE;
    }
    // The pictures: the normal and the lit images, grey 198 transparent.
    if (MakeImages(m_images, IDB_TOOLBAR)) GetToolBarCtrl().SetImageList(&m_images);
    if (MakeImages(m_hotImages, IDB_TOOLBAR_HOT)) GetToolBarCtrl().SetHotImageList(&m_hotImages);
    // Its own notifications (the drop-down arrows) reach its own window.
    GetToolBarCtrl().SetOwner(this);
    GetToolBarCtrl().SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    for (UINT id : {ID_RASTER_FUNCTIONS, ID_PROGRAM_SETTINGS}) {
        int i = CommandToIndex(id);
        if (i >= 0) SetButtonStyle(i, GetButtonStyle(i) | TBSTYLE_DROPDOWN);
    }
    EnableDocking(CBRS_ALIGN_ANY);
    SetWindowText("MVACAD6");
    frame->DockControlBar(this, AFX_IDW_DOCKBAR_BOTTOM);
    frame->ShowControlBar(this, showToolbar == 1, FALSE);
    RedrawFrame(frame);
    return TRUE;
}
