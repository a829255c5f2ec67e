// CUndo3DOrbit: the camera of a DWG drawing's 3D view and the model's
// extents before a view change (a standard view, the perspective switch, a
// drag or wheel step of the orbit tool); undo puts them back into the
// drawing and redraws.
#pragma once

#include <memory>

#include "common/c3d.h"
#include "vector/undo.h"

class CDDViewState;
class CQentXPView;
class CTDwg;

// Copies the camera fields (position, target, up vector, field, projection,
// render mode, twist) of one state into another.
void CopyCamera(const CDDViewState& from, CDDViewState& to);

class CUndo3DOrbit : public CUndo {
public:
    // Copies the drawing's current camera (a drawing without a device gives
    // a record that restores nothing); view: the view to redraw (null: every
    // view of the document).
    explicit CUndo3DOrbit(CTDwg* dwg, CQentXPView* view = nullptr);
    // Copies the orbit tool's camera state and remembers it: undone while
    // that tool still uses it, the camera goes back into the tool.
    CUndo3DOrbit(CQentXPView* view, CDDViewState* state);
    ~CUndo3DOrbit() override;

protected:
    void Restore() override;

private:
    // The view, when it is still one of the document's.
    CQentXPView* LiveView() const;

    std::unique_ptr<CDDViewState> m_pState;   // the copy; its host is the drawing
    C3DRect m_extents;                        // of the model
    BOOL m_bHasExtents = FALSE;
    CQentXPView* m_pView = nullptr;           // not owned
    const CDDViewState* m_pRemembered = nullptr;   // never dereferenced
};
