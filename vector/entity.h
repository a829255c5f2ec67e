// CEntity: the base of every vector object of a drawing. It holds what all
// kinds share (identity, style, page, selection and grip state, owner
// database, attached attribute texts), the 50 virtual operations through
// which the database, the view, the tools, the exporters and the file formats
// handle any entity, and the base behaviour of each.
//
// Kinds are separate classes registered with their type code
// (MORVALEN_ENTITY_KIND below); GetTypeCode and the database's factory go
// through that registry, so a new kind needs no change here. Each kind's
// run-time class names CObject as its base, so type tests go by the concrete
// class.
//
// Every style and geometry mutator first records an undo snapshot
// (RecordUndo) when undo is recording; SetPage and the attribute operations
// record nothing.
#pragma once

#include "afx.h"
#include "wintypes.h"

class CArchive;
class CBrush;
class CEntityText;
class CJObject;
class CPen;
class CQZVdb;
class CSoftCorner;
class CTGraph;
class CVecExport;

// One attached text: the text (owned by the entity), locked and visible.
struct CEntAttrib {
    CEntityText* pText = nullptr;
    BYTE bLocked = 0;
    BYTE bVisible = 1;
};

// Status flags of an entity.
enum : DWORD {
    ENT_FIXED = 0x01,         // never taken by an entity set
    ENT_TRANSPARENT = 0x02,   // mirror of the transparent field
    ENT_FRAME = 0x04,         // mirror of the frame field
    ENT_EXCLUDED = 0x08,      // not selectable unless asked for
    ENT_HIDDEN_USER = 0x40,   // hidden from users
};

// Type codes, one bit per kind.
enum : UINT {
    ENT_LINE = 2, ENT_ARC = 4, ENT_CIRCLE = 8, ENT_BEZIER = 16, ENT_POLYLINE = 32, ENT_TEXT = 64,
    ENT_RECT = 128, ENT_ELLIPSE = 256, ENT_SYMBOLS = 512, ENT_WMF = 1024, ENT_BUILDHEIGHT = 2048,
    ENT_ANGLE = 4096,
};

class CEntity : public CObject {
    DECLARE_SERIAL(CEntity)
public:
    CEntity();
    ~CEntity() override;

    // --- the virtual interface (after the five of CObject) -------------------
    void Serialize(CArchive& ar) override;
    virtual BOOL Draw(CTGraph* pGraph);
    virtual BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy);
    virtual BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle);
    virtual void ConstrainOrtho(RECT& segment);
    // -1 (0xFFFFFFFF) for a miss; 0..99999999 a hit, smaller is closer.
    virtual DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph);
    virtual BOOL HitGrip(int x, int y, int tolerance);
    virtual RECT* GetBoundRect(RECT* pRect, int margin);
    // The bound rectangle grown by half the pen width: all that the drawn
    // stroke covers. The database's extent is made of these.
    RECT* GetStrokeBounds(RECT* pRect);
    virtual BOOL IsSelected();
    virtual void SetSelected(int flag);
    virtual POINT* GetSnapPoint(POINT* p);
    virtual short GetLayer();
    virtual void SetLayer(int layer);
    virtual COLORREF GetColor();
    virtual void SetColor(COLORREF color);
    virtual BOOL MoveBy(int dx, int dy);
    virtual BOOL Rotate(int cx, int cy, double angle);
    virtual BOOL Scale(int cx, int cy, double fx, double fy);
    virtual POINT* GetStartPoint(POINT* p);
    virtual POINT* GetMidPoint(POINT* p);
    virtual POINT* GetEndPoint(POINT* p);
    virtual void SetVdb(CQZVdb* pVdb);
    virtual BOOL ExportTo(CVecExport* pExport);
    virtual CEntity* SplitAtSnapPoint();
    virtual CEntity* Reverse();
    // A new entity of the same kind with this one's data and identifier.
    virtual CEntity* Clone();
    virtual CEntity* CopyFrom(CEntity* pSource);
    virtual int Explode(BOOL toLines, int segments);
    virtual void GetDescription(CString& text, double scale);
    virtual int GetFillMode();
    virtual COLORREF GetFillColor();
    virtual void SetFill(COLORREF color, int mode);
    virtual void SetTransparent(BOOL transparent);
    virtual void SetFrame(BOOL frame);
    virtual void SetLineWidth(int width);
    virtual void SetLinetype(int linetype);
    virtual int GetPoints(CArray<CPoint, CPoint>& points);
    virtual BOOL WriteJson(CJObject* pObject, BOOL asAttribute);
    virtual BOOL ReadJson(CJObject* pObject);
    virtual BOOL WriteProps(const CString& section, BOOL asAttribute);
    virtual BOOL ReadProps(const CString& section);
    virtual void SetPage(int page);
    virtual void SaveState();
    virtual void RestoreState();
    virtual int AddAttribute(CEntityText* pText, BOOL locked, BOOL visible);
    virtual BOOL RemoveAttribute(GUID id);

    // --- shared non-virtual members ------------------------------------------
    UINT GetTypeCode() const;
    // flags: bit 0 also on hidden layers, bit 1 also ENT_EXCLUDED entities,
    // bit 3 also entities of hidden users.
    BOOL IsSelectable(int layer, int flags) const;
    BOOL IsUserVisible() const;
    CEntityText* GetSelectedAttribute() const;
    int FindAttribute(const GUID& id) const;
    COLORREF GetLayerColor(int layer) const;
    CPen* GetLayerPen(int layer, BOOL highlight) const;

    // A new pen for the colour (owned by the caller), or null.
    CPen* MakePen(COLORREF color, BOOL selected);
    void SelectDrawTools(CTGraph* pGraph, CPen*& pPen, CBrush*& pBrush);
    void RestoreDrawTools(CTGraph* pGraph, CPen* pPen, CBrush* pBrush);
    void DrawGrip(CTGraph* pGraph, int x, int y, int shape);
    void DrawControlLine(CTGraph* pGraph, POINT a, POINT b);

    // Records a snapshot of this entity on the active document's undo list
    // when undo is recording (flags as CUndoVecEdit takes them).
    void RecordUndo(int flags = 0);

    const GUID& GetId() const { return m_id; }
    void SetId(const GUID& id) { m_id = id; }
    DWORD GetFlags() const { return m_nFlags; }
    void SetFlags(DWORD flags) { m_nFlags = flags; }
    int GetLineWidth() const { return m_nLineWidth; }
    int GetLinetype() const { return m_nLinetype; }
    BOOL GetTransparent() const { return m_bTransparent; }
    BOOL GetFrame() const { return m_bFrame; }
    int GetPage() const { return m_nPage; }
    int GetUser() const { return m_nUser; }
    void SetUser(int user) { m_nUser = user; }
    CQZVdb* GetVdb() const { return m_pVdb; }
    int GetAttributeCount() const { return static_cast<int>(m_aAttribs.GetSize()); }
    CEntAttrib& GetAttributeEntry(int i) { return m_aAttribs[i]; }
    int GetGrabbedGrip() const { return m_nGrabbedGrip; }

    // --- fields ----------------------------------------------------------------
    int m_nEndGrip = 0;
    int m_nStartGrip = 0;
    CSoftCorner* m_pStartCorner = nullptr;  // lent by a polyline, not owned
    CSoftCorner* m_pEndCorner = nullptr;
    BOOL m_bSelected = FALSE;
    BOOL m_bHasSelAttrib = FALSE;  // m_selAttrib names the selected attribute
    GUID m_selAttrib{};
    BOOL m_bHasHotAttrib = FALSE;  // m_hotAttrib names the attribute under the cursor
    GUID m_hotAttrib{};
    WORD m_nLayer = 0;
    int m_nFillMode = -3;  // -3 not fillable, -2 unfilled, -1 solid, 0..5 hatch
    COLORREF m_crFill = 0xFFFFFF;
    COLORREF m_crColor = 0xFFFFFF;  // -1: the layer's colour
    int m_nLineWidth = 0;           // 1/10 mm
    int m_nPage = 0;
    GUID m_id{};
    DWORD m_nFlags = 0;
    CArray<CEntAttrib, const CEntAttrib&> m_aAttribs;
    int m_nUser = 0;
    int m_nLinetype = 0;  // line-type index + 1, 0 solid
    BOOL m_bTransparent = FALSE;
    BOOL m_bFrame = TRUE;
    CPoint m_ptSnap;
    int m_nGrabbedGrip = 0;

    struct SavedState {
        int nEndGrip = 0, nStartGrip = 0;
        BOOL bSelected = FALSE;
        BOOL bHasSelAttrib = FALSE;
        GUID selAttrib{};
        DWORD nFlags = 0;
        CPoint ptSnap;
        int nGrabbedGrip = 0;
    } m_saved;
    int m_nSavedRop = 0;
    CQZVdb* m_pVdb = nullptr;

protected:
    // The kinds' shared SetSelected: the selected field, the grip released,
    // and the flag passed to the attributes.
    void SetSelectedShared(int flag);
    // The common data of CopyFrom (the kinds call it after their own).
    void CopyBase(const CEntity* pSource);
    // Deletes every attribute text.
    void DeleteAttributes();
};

// Unites r into acc. Unlike CRect::UnionRect a rectangle of zero width or
// height (a horizontal or vertical line) counts; acc all zero is empty.
void UniteBounds(RECT& acc, const RECT& r);

// ShadeColor: each channel lightened (percent > 0) or scaled (percent <= 0).
COLORREF ShadeColor(COLORREF color, int percent);

// --- the registry of entity kinds --------------------------------------------

// Registers a kind's run-time class under its type code.
void RegisterEntityKind(UINT code, CRuntimeClass* pClass);
// The class registered for a code, or null.
CRuntimeClass* FindEntityKind(UINT code);
struct CEntityKindRegistrar {
    CEntityKindRegistrar(UINT code, CRuntimeClass* pClass) { RegisterEntityKind(code, pClass); }
};
// In the kind's source file, after IMPLEMENT_SERIAL(kind, CObject, 1).
#define MORVALEN_ENTITY_KIND(class_name, code) \
    static const CEntityKindRegistrar morvalen_entity_kind_##class_name((code), RUNTIME_CLASS(class_name));

// --- ownership while entities are read from an archive ---------------------------
// An archive may name an object already read (a back reference). Whoever
// takes over an object read from an archive adopts it first: adoption fails
// for an object that already has an owner or is still being read (one of its
// own containers), so that no object gets two owners or owns itself. A scope
// spans one whole read of several objects (a list of entities); entity
// reading opens one itself when none is open.
class CEntityLoadScope {
public:
    CEntityLoadScope();
    ~CEntityLoadScope();
    CEntityLoadScope(const CEntityLoadScope&) = delete;
    CEntityLoadScope& operator=(const CEntityLoadScope&) = delete;
    // FALSE when the object is already owned or is being read.
    static BOOL Adopt(const CObject* pObject);

    // Marks an object as being read while it lives (inside a scope), so that
    // no back reference can make it a part of itself.
    class CReading {
    public:
        explicit CReading(const CObject* pObject);
        ~CReading();
        CReading(const CReading&) = delete;
        CReading& operator=(const CReading&) = delete;

    private:
        const CObject* m_p;
        bool m_bAdded;
    };
};

// --- JSON access shared by the kinds ------------------------------------------
BOOL JsonGetInt(CJObject* pObject, LPCTSTR key, int& value);
BOOL JsonGetString(CJObject* pObject, LPCTSTR key, CString& value);
BOOL JsonGetBool(CJObject* pObject, LPCTSTR key, BOOL& value);
void JsonSetNumber(CJObject* pObject, LPCTSTR key, double value);
void JsonSetBool(CJObject* pObject, LPCTSTR key, BOOL value);
// "#RRGGBB" of a COLORREF; and its inverse ("#RGB" widened first), FALSE
// when the text is no colour.
CString JsonColorText(COLORREF color);
BOOL JsonParseColor(const CString& text, COLORREF& color);
