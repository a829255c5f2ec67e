// CEditPasteTool (tool 19): places the raster on the clipboard. Stub until
// the raster placement tools land: Begin takes the clipboard's raster (the
// raster package file, else the bitmap) and keeps it; without one the tool
// does not begin.
#pragma once

#include <memory>

#include "view/tools/tool.h"

class CRaster;

class CEditPasteTool : public CTool {
public:
    CEditPasteTool();
    ~CEditPasteTool() override;
    BOOL Begin(CQentXPView* view) override;
    int GetToolId() override { return kToolEditPaste; }
    // The raster taken from the clipboard (owned), null before Begin.
    CRaster* GetRaster() const { return m_pRaster.get(); }

private:
    std::unique_ptr<CRaster> m_pRaster;
};
