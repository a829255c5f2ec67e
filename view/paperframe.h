// CPaperFrame: the paper-frame entity chosen as the print area. It holds the
// entity only when the database's selection is exactly one paper frame, and
// keeps it unselected (no grips on the paper) until Release.
#pragma once

#include "wintypes.h"

class CEntityWmf;
class CQZVdb;
class CRgn;
class CTGraph;

class CPaperFrame {
public:
    explicit CPaperFrame(CQZVdb* vdb);
    CPaperFrame(const CPaperFrame&) = delete;
    CPaperFrame& operator=(const CPaperFrame&) = delete;

    // The entity, null when the selection was not one paper frame.
    CEntityWmf* GetEntity() const { return m_pEntity; }
    // Selects the entity again; the holder then holds nothing.
    void Release();
    // The entity's bounds (margin 0); empty without an entity.
    RECT GetBoundRect() const;
    // The four corners in device pixels; FALSE without an entity.
    BOOL GetCorners(CTGraph* graph, POINT corners[4]) const;
    // A polygon region (winding fill) of those corners; FALSE without an entity.
    BOOL GetRegion(CTGraph* graph, CRgn& region) const;
    // The entity's own drawing.
    void Draw(CTGraph* graph) const;

private:
    CEntityWmf* m_pEntity = nullptr;
};
