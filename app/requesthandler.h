// The program's operations of the raster request server: each request code
// works on the files named in the record. Every input is checked before
// anything is read or written; a handler returns TRUE only when each of its
// loads and saves succeeded, and a failed save leaves the old file in place.
#pragma once

#include "common/rasterrequest.h"

class CProgramRequestHandler : public CRasterRequestHandler {
public:
    BOOL OnNewRaster(CRasterRequest& r) override;
    BOOL OnInsertRaster(CRasterRequest& r) override;
    BOOL OnGetSaveFilter(CRasterRequest& r) override;
    BOOL OnSaveRegion(CRasterRequest& r) override;
    BOOL OnInvert(CRasterRequest& r) override;
    BOOL OnRotate(CRasterRequest& r) override;
    BOOL OnDespeckleFill(CRasterRequest& r) override;
    // Without a region the whole raster is the area to draw into.
    BOOL OnRasterize(CRasterRequest& r) override;
};
