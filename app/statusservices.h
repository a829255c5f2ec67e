// The status, progress and read-out services of the main window, on the
// ribbon status bar: the information text (element 33184), a progress bar
// made on demand (33186), the mouse coordinates (32819), the current layer
// (32817), the current drawing colour (32818) and the page combo (388).
//
// Start-up registers one for the program (app/apphosts.cpp), which also
// passes the vector model's and the raster's status and progress to it; the
// main frame attaches its status bar when it has built it (Attach). Until the
// frame is ready (m_bReady, set at the end of the frame's creation) the
// text, progress, coordinate, layer and colour services do nothing, and the
// page combo works as soon as a bar is attached. While a tool shows its own
// values (m_bSuppressed) text and progress do nothing; the read-outs still
// work. It is also the vectoriser's host (status, progress, Escape): without
// an attached bar there is no main frame, so no status, progress or Escape
// check. UI thread only.
#pragma once

#include "afxstr.h"
#include "vectorize/vectorizehost.h"
#include "wintypes.h"

class CBCGPRibbonComboBox;
class CBCGPRibbonStatusBar;

class CStatusServices : public IVectorizeHost {
public:
    static constexpr UINT kInfoPane = 33184;
    static constexpr UINT kCoordinatesPane = 32819;
    static constexpr UINT kLayerPane = 32817;
    static constexpr UINT kColorPane = 32818;
    static constexpr UINT kProgressBar = 33186;
    static constexpr UINT kPageCombo = 388;

    // The bar (not owned) holds the elements above; null detaches.
    void Attach(CBCGPRibbonStatusBar* bar);
    CBCGPRibbonStatusBar* GetStatusBar() const { return m_pStatusBar; }

    // Shows the text (an equal text is not shown again).
    void SetStatusText(const CString& text) override;
    // The string of the table; with an argument its "%s" becomes the argument.
    void SetStatusTextId(UINT id) override { SetStatusTextId(id, nullptr); }
    void SetStatusTextId(UINT id, LPCTSTR argument);
    // A percentage that only moves forward; 0 removes the bar.
    void SetProgress(int percent) override;
    // A position in world units (1/10000 mm): x -1 clears the read-out, z 0
    // shows x and y, any other z all three.
    void SetCoordinates(int x, int y, int z);
    void SetCurrentLayer(const CString& name);
    // followsLayer TRUE shows "L" (the colour value -1).
    void SetCurrentColor(COLORREF color, BOOL followsLayer);
    // The name of the active document's vectorisation set, as the view
    // reports it on each mouse move (the ribbon has no list of the sets to
    // select it in; the name is kept for whoever shows it).
    void SetCurrentSetting(const CString& name) { m_strLastSetting = name; }
    // Fills the page combo with "1" .. count unless it holds count items.
    void FillPageCombo(int count);
    // Selects the item "index + 1"; none when there is no such item.
    void SetCurrentPage(int index);

    bool HasMainFrame() override { return m_pStatusBar != nullptr; }

    // The information pane as the document shortens its path into it: the
    // pane's width on the screen (0 while it is not shown), a text's width
    // in the bar's font, and the path with its leading folders replaced by
    // "..." until it fits the width (the file name alone when nothing does).
    int GetInfoPaneWidth() const;
    int MeasureText(const CString& text) const;
    CString CompactPath(const CString& path, int width) const;

    BYTE m_bReady = 0;
    BYTE m_bSuppressed = 0;
    int m_nProgress = -1;  // -1: no progress bar
    CString m_strLastLayer;
    CString m_strLastSetting;   // the vectorisation set last shown
    BYTE m_bPageComboDirty = 1;  // page-combo notifications are ignored while 1
    // The main frame's busy flag: 1 while a tool traces (the area tool
    // turning its region into an object).
    BYTE m_bBusy = 0;

private:
    bool Showing() const { return m_pStatusBar && m_bReady && !m_bSuppressed; }
    CBCGPRibbonComboBox* PageCombo() const;
    void SetPaneText(UINT id, const CString& text);

    CBCGPRibbonStatusBar* m_pStatusBar = nullptr;
};

// Registers the services as the vectoriser's host (null: none); the previous
// registration is returned.
CStatusServices* RegisterStatusServices(CStatusServices* services);
// The registered services, or null.
CStatusServices* GetStatusServices();
