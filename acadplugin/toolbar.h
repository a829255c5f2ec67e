// The plug-in's toolbar in the host's main frame: ten buttons that post the
// plug-in's commands, docked at the bottom when made, shown or hidden as the
// setting "m_ShowToolbar" says. Create makes its window; a failure has shown
// the host's alert ("Impossible to create toolbar." or "Impossible to load
// toolbar.") and gives FALSE. The destructor deletes the window and the image
// lists.
#pragma once

#include "afxext.h"

class LaMfcToolbar : public CToolBar {
public:
    LaMfcToolbar() = default;
    ~LaMfcToolbar() override;
    // showToolbar: "m_ShowToolbar" (1 shown, 0 hidden).
    BOOL Create(int showToolbar);

    // The window style of the bar: visible child, aligned top, gripper, tool
    // tips, fly-by prompts, dynamic size, bottom border.
    static constexpr DWORD kStyle = 0x50402834;
    static constexpr UINT kControlId = 0xE800;
    static constexpr COLORREF kMaskColour = 0xC6C6C6;

    CImageList m_images;
    CImageList m_hotImages;
};
