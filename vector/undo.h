// Undo records. Every change that can be undone leaves a record on the undo
// list of its document (IUndoOwner): a singly linked stack whose head is the
// newest record. A record links itself in when it is constructed, so callers
// never keep or free it; it unlinks itself when it is destroyed. Compound
// edits are bracketed by two CUndoGroup records, and UndoLast takes a whole
// bracket back at once.
//
// Records are made only while g_pActiveDoc is set, and the vector records
// and the entity setters only while g_nUndoSuspend is 0 (callers test
// IsUndoRecording()). Vector records hold clones and GUIDs, never pointers
// into the entity list, so they stay valid when other records replace
// entities. A record whose entity can no longer be found is dropped and undo
// goes on; Undo never lets an exception out.
#pragma once

#include "afx.h"
#include "raster/rasterhost.h"

class CEntity;
class CQZVdb;
class CRgn;
class CTRaster;
class IUndoOwner;

class CUndo {
public:
    // Links the record in as the head of the active document's list.
    CUndo();
    // Unlinks the record from its document's list and frees what it owns.
    virtual ~CUndo();
    CUndo(const CUndo&) = delete;
    CUndo& operator=(const CUndo&) = delete;

    virtual BOOL IsGroup() { return FALSE; }
    // Puts the change back, then deletes the record.
    virtual void Undo();

    CUndo* m_pNext = nullptr;  // the record made before this one
    IUndoOwner* m_pOwner = nullptr;

protected:
    // The work of Undo; it may throw, Undo catches.
    virtual void Restore() {}
    // The database whose entities the vector records look up.
    CQZVdb* GetVdb() const;
};

class CUndoGroup : public CUndo {
public:
    BOOL IsGroup() override { return TRUE; }
};

// The pixels of the raster's current page (or of its part inside a region)
// kept losslessly in memory, whatever the raster's source format.
class CUndoRasEdit : public CUndo {
public:
    CUndoRasEdit(CTRaster* pRaster, CRgn* pRegion);
    ~CUndoRasEdit() override;

    BOOL IsValid() const { return m_pSaved != nullptr; }

protected:
    void Restore() override;

    CRgn* m_pRegion = nullptr;  // owned copy, or null for the whole page
    CTRaster* m_pRaster;        // not owned
    int m_nPage;
    CTRaster* m_pSaved = nullptr;  // owned
    CRect m_rcBox;
};

// A region's patch of the current page, pasted back without a clip region.
class CUndoRasEditFree : public CUndo {
public:
    CUndoRasEditFree(CTRaster* pRaster, CRgn* pRegion);
    ~CUndoRasEditFree() override;

protected:
    void Restore() override;

    CRect m_rcBox;
    CTRaster* m_pRaster;
    CTRaster* m_pPatch = nullptr;  // owned
    int m_nPage;
};

class CUndoVecAdd : public CUndo {
public:
    CUndoVecAdd(CObList* pList, POSITION pos);

protected:
    void Restore() override;
    CObList* m_pList;
    POSITION m_pos;
    GUID m_id{};
};

class CUndoVecDel : public CUndo {
public:
    // Deselects the entity and takes it over.
    CUndoVecDel(CEntity* pEntity, CObList* pList, const GUID& precedingId, CQZVdb* pVdb);
    ~CUndoVecDel() override;

protected:
    void Restore() override;
    CObList* m_pList;
    GUID m_preceding;
    CEntity* m_pEntity;  // owned until it is back in the list
    CQZVdb* m_pVdb;
};

class CUndoVecEdit : public CUndo {
public:
    enum { kMove = 1 };
    // flags bit 0: the change moves the entity in the list; the record keeps
    // the entity itself (not owned) and the position to move it back after.
    // Otherwise it keeps a deselected clone.
    CUndoVecEdit(CEntity* pEntity, int flags, POSITION movePos);
    ~CUndoVecEdit() override;

protected:
    void Restore() override;
    CEntity* m_pSnapshot;
    POSITION m_pos;  // position at record time, null when not in the list
    GUID m_id{};
    WORD m_nFlags;
    POSITION m_movePos;
};

class CUndoVecReplace : public CUndo {
public:
    CUndoVecReplace(CEntity* pReplaced, CObList* pList, const GUID& newId);
    ~CUndoVecReplace() override;

protected:
    void Restore() override;
    CEntity* m_pClone;  // owned
    CObList* m_pList;
    GUID m_newId;
};

// Edit > Undo on the document's list: nothing on an empty list; otherwise the
// database's selection is dropped, a bracket goes back as a whole and a lone
// record alone; with bUpdateViews the document's views are updated.
void UndoLast(IUndoOwner* pDoc, BOOL bUpdateViews);
// Deletes every record of the document's list.
void ClearUndoList(IUndoOwner* pDoc);

// The raster's host with the undo the vector layer keeps: a raster dialog's
// edit leaves a CUndoRasEdit of the whole current page on the active
// document's list (none while no document is active). The document's raster
// host derives from it.
class CUndoRasterHost : public IRasterHost {
public:
    void RecordRasterEdit(CTRaster* raster) override;
};
