// CUndo3DOrbit: the camera of a DWG drawing's 3D view before a view change
// (a standard view, the perspective switch); undo puts that camera back into
// the drawing and repaints the document's views.
#pragma once

#include <memory>

#include "vector/undo.h"

class CDDViewState;
class CTDwg;

class CUndo3DOrbit : public CUndo {
public:
    // Copies the drawing's current camera (a drawing without a device gives
    // a record that restores nothing).
    explicit CUndo3DOrbit(CTDwg* dwg);
    ~CUndo3DOrbit() override;

protected:
    void Restore() override;

private:
    std::unique_ptr<CDDViewState> m_pState;
};
