// CEntitySet: a set of entities of one database, held as positions in the
// database's entity list (so the set follows an entity that another operation
// replaces in its node). It is itself an entity: the view and the tools drive
// a selection through the same operations as a single entity, and the set
// passes them on to its members. Deleting a set never deletes entities.
#pragma once

#include <vector>

#include "vector/entity.h"

class CEntitySet : public CEntity {
    DECLARE_SERIAL(CEntitySet)
public:
    CEntitySet();  // dynamic creation only: no member list
    explicit CEntitySet(CObList* pList);
    ~CEntitySet() override;

    void Copy(const CEntitySet& other);
    void Add(POSITION pos);
    void AddSet(const CEntitySet* pSet);
    void Remove(CEntity* pEntity);
    void RemoveAt(POSITION memberNode);
    void RemoveSet(const CEntitySet* pSet);
    INT_PTR GetCount() const { return m_pMembers ? m_pMembers->GetCount() : 0; }
    POSITION GetHeadPosition() const { return m_pMembers ? m_pMembers->GetHeadPosition() : nullptr; }
    // The database position of the member at the node; the node moves on.
    POSITION GetNext(POSITION& memberNode) const;
    // The entity of the member at the node (null: the first member).
    CEntity* GetEntity(POSITION memberNode) const;
    BOOL IsMember(POSITION pos) const;

    int* GetColors() const;  // new[] array, one per member, owned by the caller
    int* GetLayers() const;
    void SetColors(const int* colors);
    void SetLayers(const int* layers);
    void ClearAttributeSelection();
    void DeleteMembers();
    CEntitySet* FindGripHits(int x, int y);
    POSITION FindNearest(int x, int y, int tolerance, CTGraph* pGraph);
    // Puts the members on the clipboard as the vector package; FALSE when the
    // clipboard could not take it.
    BOOL CopyToClipboard();
    // The package bytes of the members (the part CopyToClipboard puts on the
    // clipboard); the members are back in place and selected afterwards.
    std::vector<BYTE> BuildPackage();

    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) override;
    void ConstrainOrtho(RECT& segment) override;
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override;
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    void SetSelected(int flag) override;
    void SetLayer(int layer) override;
    void SetColor(COLORREF color) override;
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int cx, int cy, double angle) override;
    BOOL Scale(int cx, int cy, double fx, double fy) override;
    BOOL ExportTo(CVecExport* pExport) override;
    CEntity* Clone() override;
    int Explode(BOOL toLines, int segments) override;
    void SetFill(COLORREF color, int mode) override;
    void SetTransparent(BOOL transparent) override;
    void SetFrame(BOOL frame) override;
    void SetLineWidth(int width) override;
    void SetLinetype(int linetype) override;

    BYTE m_bAllMembers = 0;
    CPtrList* m_pMembers = nullptr;  // owned; elements are database POSITIONs
    CObList* m_pList = nullptr;
    BOOL m_bGripMode = FALSE;

private:
    BOOL Reaches(CEntity* e) const { return m_bAllMembers || e->IsUserVisible(); }
    void MarkModified();
};
