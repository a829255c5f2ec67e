// The program's operations of the raster request server: each request code
// works on the files named in the record. Every input is checked before
// anything is read or written; a handler returns TRUE only when each of its
// loads and saves succeeded, and a failed save leaves the old file in place.
#pragma once

#include <functional>

#include "common/rasterrequest.h"

// The display as the clipboard requests use it. The default has none, so
// that copy and paste fail.
class IRequestDisplay {
public:
    virtual ~IRequestDisplay() = default;
    // Runs put, which puts a picture on the process's clipboard, where the
    // picture stays on the system clipboard after this process has ended
    // (this process starts no display for it). TRUE once it is held there.
    virtual BOOL KeepOnClipboard(const std::function<BOOL()>& put) { return FALSE; }
    // Starts the display in this process, showing no window, and reads what
    // the system clipboard offers into the process's clipboard; FALSE
    // without a display.
    virtual BOOL ReadClipboard() { return FALSE; }
};

class CProgramRequestHandler : public CRasterRequestHandler {
public:
    // Without a display the clipboard requests fail.
    explicit CProgramRequestHandler(IRequestDisplay* pDisplay = nullptr);
    BOOL OnNewRaster(CRasterRequest& r) override;
    BOOL OnInsertRaster(CRasterRequest& r) override;
    BOOL OnGetSaveFilter(CRasterRequest& r) override;
    BOOL OnSaveRegion(CRasterRequest& r) override;
    // The copy outlives the server; no file is changed.
    BOOL OnCopyRegion(CRasterRequest& r) override;
    BOOL OnPasteRaster(CRasterRequest& r) override;
    BOOL OnInvert(CRasterRequest& r) override;
    BOOL OnRotate(CRasterRequest& r) override;
    BOOL OnDespeckleFill(CRasterRequest& r) override;
    // Without a region the whole raster is the area to draw into.
    BOOL OnRasterize(CRasterRequest& r) override;

private:
    IRequestDisplay& m_display;
};
