#include "view/tools/pastetool.h"

#include "raster/craster.h"

CEditPasteTool::CEditPasteTool() = default;

CEditPasteTool::~CEditPasteTool() = default;

BOOL CEditPasteTool::Begin(CQentXPView* view) {
    CTool::Begin(view);
    auto raster = std::make_unique<CRaster>(CRasterSource::Clipboard);
    if (!raster->IsLoaded()) return FALSE;
    m_pRaster = std::move(raster);
    return TRUE;
}
