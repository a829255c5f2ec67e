// CQZVdb: the vector drawing of one document: the ordered entity list (the
// drawing order; the database owns the entities), the layers, the pages with
// their scale and DWG placement, line types, markup users, shared enhanced
// metafiles, the selection and the attributes that new entities receive.
//
// Every operation first makes its database the active one (g_pActiveVdb);
// a database remembers the previously active one at construction and gives it
// back when it is destroyed. Entity sets and undo records refer to entities
// by list position or by GUID; a position stays valid until its entity is
// removed from the list.
#pragma once

#include <cstdint>
#include <string_view>

#include "afx.h"
#include "wintypes.h"

class CEntity;
class CEntityPolyline;
class CEntitySet;
class CEntityText;
class CIniData;
class CLayer;
class CMemFile;
class CPen;
class CTGraph;
class CTXml;
class CVdbIndex;
class CVdbPaintCache;
class CVSettings;
class IDwgHost;
class IPenTable;
class IUndoOwner;
struct CEntAttrib;

class CQZVPage : public CObject {
    DECLARE_SERIAL(CQZVPage)
public:
    CQZVPage() : CQZVPage(1.0, -1, -1.0, 0, 0, 0) {}
    CQZVPage(double scale, int unit, double dwgPunit, double origoX, double origoY, double rotation);
    // Scale, int32 unit, DWG size, then DWG paper unit and origin (schema
    // 53 on) and rotation (52 on); the set-up flag is not stored.
    void Serialize(CArchive& ar) override;

    double m_dScale;
    int m_nUnit;
    double m_dDwgSize = 0;
    double m_dDwgPunit;
    double m_dOrigoX;
    double m_dOrigoY;
    double m_dRotation;
    BYTE m_bLayoutSynced = 0;
};

class CUser : public CObject {
    DECLARE_SERIAL(CUser)
public:
    CUser() = default;
    CUser(const CUser& o) : CObject(), m_nId(o.m_nId), m_strName(o.m_strName), m_nFlags(o.m_nFlags) {}
    CUser& operator=(const CUser& o) {
        m_nId = o.m_nId;
        m_strName = o.m_strName;
        m_nFlags = o.m_nFlags;
        return *this;
    }
    void Serialize(CArchive& ar) override;  // int32 id, name, int32 flags

    int m_nId = -1;
    CString m_strName;
    int m_nFlags = 0;  // bit 0: the user's entities are shown
};

class CLinetype : public CObject {
    DECLARE_SERIAL(CLinetype)
public:
    CLinetype() = default;
    CLinetype(const CLinetype& o) : CObject() { *this = o; }
    CLinetype& operator=(const CLinetype& o) {
        if (this != &o) {
            m_strName = o.m_strName;
            m_aDashes.Copy(o.m_aDashes);
        }
        return *this;
    }
    int GetCount() const { return static_cast<int>(m_aDashes.GetSize()); }
    void Serialize(CArchive& ar) override;  // name, int32 count, count int32 lengths

    CString m_strName;
    CArray<int, int> m_aDashes;  // dash and gap lengths in 1/10 mm
};

class CWmfReffs : public CObject {
    DECLARE_SERIAL(CWmfReffs)
public:
    CWmfReffs() = default;
    CWmfReffs(HENHMETAFILE emf) : m_hEmf(emf), m_nRefs(1) {}
    ~CWmfReffs() override;
    // int32 n, then n bytes: the metafile's bits packed as a CTMemZip
    // ("cmp"). A read entry has no references; the entities that use it add
    // theirs.
    void Serialize(CArchive& ar) override;

    HENHMETAFILE m_hEmf = nullptr;  // owned
    int m_nRefs = 1;
};

class CQZVdb : public CObject {
    DECLARE_SERIAL(CQZVdb)
public:
    CQZVdb();
    CQZVdb(int, int) : CQZVdb() {}
    // A database from named-value text held in memory, or, when the text
    // carries no version, from XML (a file it names or XML text); no entities
    // are read from named values. Never fails: other text gives an empty
    // database with layer 0 and one page (the document's file forms).
    explicit CQZVdb(const CString& text);
    ~CQZVdb() override;

    void InitDefaults();
    void MakeActive() { extern CQZVdb* g_pActiveVdb; g_pActiveVdb = this; }

    // --- entity list ------------------------------------------------------------
    // Takes the entity over and inserts it after the position (at the tail for
    // null); records a CUndoVecAdd when recording. The new position. While a
    // polyline is built the entity becomes its next segment instead, with no
    // record, and the polyline's position is given back.
    POSITION AddEntity(CEntity* pEntity, POSITION after);
    POSITION AddText(int x, int y, const CString& text, const CString& face, int height, int weight, BOOL italic,
                     POSITION after);
    // Typed constructors (vdbadd.cpp): a new entity in the current colour
    // (colour -1 where one is given) and layer, inserted after the position
    // or at the tail like AddText; never appended to a polyline being built,
    // which stays the current entity meanwhile.
    POSITION AddLine(int x1, int y1, int x2, int y2, BOOL arrow, POSITION after);
    POSITION AddArc(int sx, int sy, int tx, int ty, int ex, int ey, POSITION after);
    // Three points on the circle; unfilled.
    POSITION AddCircle(int x1, int y1, int x2, int y2, int x3, int y3, POSITION after);
    // Four points the curve passes through.
    POSITION AddBezier(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, POSITION after);
    POSITION AddEllipse(int x1, int y1, int x2, int y2, POSITION after, COLORREF color, int fillMode,
                        COLORREF fillColor);
    POSITION AddRect(int left, int top, int right, int bottom, POSITION after, COLORREF color, int fillMode,
                     COLORREF fillColor);
    // symbol: 0 cloud, 1 speech bubble, 2 star 1, 3 star 2.
    POSITION AddSymbol(int left, int top, int right, int bottom, int symbol, POSITION after, COLORREF color,
                       int fillMode, COLORREF fillColor);
    // Takes the current layer only.
    POSITION AddWmfEntity(int x, int y, HENHMETAFILE emf, POSITION after);
    // Starts a polyline at the tail that AddEntity then feeds with segments
    // (colour -1: current colour, layer 0xFFFF: current layer, fill colour -1:
    // the current layer's colour). EndPolyline keeps it with an undo record
    // when it has two segments or more, else puts the single segment (if
    // any) in its place.
    void BeginPolyline(int closed, int fillMode, int unused, COLORREF color, int layer, int cornerRadius,
                       COLORREF fillColor, int freehand, int area);
    void EndPolyline();
    // Removes the entity at the position; it goes to a CUndoVecDel when
    // recording, else it is deleted. A null position throws.
    void RemoveEntity(POSITION pos);
    // Puts the new entity in the old one's place (the caller keeps and deletes
    // the old one); FALSE when the old one is not in the list.
    BOOL ReplaceEntity(CEntity* pOld, CEntity* pNew);
    POSITION FindEntity(CEntity* pEntity) const;
    CEntity* FindEntityById(const GUID& id) const;
    CEntAttrib* FindAttributeEntry(const GUID& id) const;
    CEntity* GetEntityAt(POSITION pos) const;
    CEntity* GetFirstEntity(POSITION& pos) const;
    CEntity* GetNextEntity(POSITION& pos) const;
    CEntity*& GetCurrentEntity();
    // Moves the entity's node to just after the position (null: to the head).
    void MoveEntityAfter(CEntity* pEntity, POSITION after);
    // Command "On top": moves the entity to the end of the list (drawn last)
    // with an undo record that moves it back, and marks the database
    // modified; nothing when it is not in the list or is the only entity.
    void BringToTop(CEntity* pEntity);
    // A new empty entity of a type code (bit 0 ignored), or null.
    static CEntity* CreateEntity(UINT code);
    CObList* GetEntityList() const { return m_pEntities; }

    // --- selection --------------------------------------------------------------
    void Select(POSITION pos, BOOL clear);
    CEntitySet*& GetSelection() { return m_pSelection; }
    // Deselects and deletes the selection.
    void ClearSelection();

    // --- layers -----------------------------------------------------------------
    CLayer* GetLayer(int number) const;
    int FindLayer(const CString& name) const;
    int FindOrAddLayer(const CString& name, COLORREF color, int flags);
    int GetNextLayer(POSITION& pos, CLayer*& pLayer, BOOL first) const;
    COLORREF GetCurrentColor(BOOL resolve) const;

    // --- line types -------------------------------------------------------------
    int GetLinetypeSegmentCount(int index) const;
    // The name of the line type at index; empty at or past the end.
    CString GetLinetypeName(int index) const;
    // A copy of the line type at index; an empty one (no name, no values) at
    // or past the end.
    CLinetype GetLinetype(int index) const;
    void SetLinetype(int index, const CLinetype& linetype);
    void RemoveLinetype(int index);

    // --- metafiles ----------------------------------------------------------------
    // Stores the metafile once under a checksum of its bits and returns the
    // key; when a metafile of the same bits is stored the entry gains a
    // reference and the handle given is deleted, different bits under the
    // same checksum take the next free key. 0 for a null or unreadable handle.
    ULONGLONG AddWmf(HENHMETAFILE emf);
    ULONGLONG AddWmfRef(ULONGLONG key);
    BOOL ReleaseWmf(ULONGLONG key);
    HENHMETAFILE GetWmf(ULONGLONG key) const;
    // Deletes every stored metafile.
    void ReleaseAllWmf();
    void CreatePlaceholderWmf();

    // --- pages --------------------------------------------------------------------
    double& GetPageScale(int page);
    int& GetPageUnit(int page);
    double& GetPageDwgSize(int page);
    double& GetPageDwgPunit(int page);
    double& GetPageOrigoX(int page);
    double& GetPageOrigoY(int page);
    CQZVPage* GetPageRecord(int page);

    // --- colours --------------------------------------------------------------------
    static int NearestColorIndex(COLORREF color);
    static COLORREF GetIndexColor(int index);

    // Marks the database modified (TRUE); either way a change for the index.
    void SetModified(BOOL modified);
    // Tells the spatial index (and what is drawn from it) that entities or the
    // list changed. The entity setters, the list operations, undo and
    // SetModified call it; code that changes an entity's geometry or the list
    // past them calls it itself.
    void NoteChange() { ++m_nChangeStamp; }
    // Unites a rectangle into the extent.
    void UniteExtent(const RECT& r);

    // --- named values -----------------------------------------------------------------
    void WriteValue(LPCTSTR key, LPCTSTR value, LPCTSTR section = "", LPCTSTR second = "");
    void WriteValue(LPCTSTR key, int value, LPCTSTR section = "", LPCTSTR second = "");
    void WriteValue(LPCTSTR key, UINT value, LPCTSTR section = "", LPCTSTR second = "");
    void WriteValue(LPCTSTR key, POINT value, LPCTSTR section = "", LPCTSTR second = "");
    void WriteValue(LPCTSTR key, LONGLONG value, LPCTSTR section = "", LPCTSTR second = "");
    CString ReadValue(LPCTSTR key, LPCTSTR def, LPCTSTR section = "", LPCTSTR element = "");
    int ReadInt(LPCTSTR key, int def, LPCTSTR section = "", LPCTSTR element = "");
    UINT ReadUInt(LPCTSTR key, UINT def, LPCTSTR section = "", LPCTSTR element = "");
    double ReadDouble(LPCTSTR key, double def, int precision, LPCTSTR section = "", LPCTSTR element = "");
    CPoint ReadPoint(LPCTSTR key, int defX, int defY, LPCTSTR section = "", LPCTSTR element = "");
    LONGLONG ReadInt64(LPCTSTR key, LONGLONG def, LPCTSTR section = "", LPCTSTR element = "");

    // --- clipboard (vdbclip.cpp) ---------------------------------------------------------
    // Reads the vector package from the clipboard, appends its entities and
    // makes them the selection. FALSE, with nothing changed, when there is no
    // package, it is damaged, or it holds no entity.
    BOOL PasteFromClipboard();
    // The same for a package given as bytes.
    BOOL PastePackage(const BYTE* data, size_t size);

    // --- queries and drawing (vdbquery.cpp) -------------------------------------------------
    // The nearest entity as a new set (ties go to the later one), or null.
    CEntitySet* HitTest(int x, int y, int tolerance, CTGraph* pGraph, int flags);
    // Every entity lying wholly inside the rectangle as a new set, or null.
    CEntitySet* SelectInRect(const RECT& rect, int flags);
    CEntityPolyline* FindEnclosingPolyline(const CArray<CPoint, CPoint>& points);
    CRect& GetExtent(int flags);
    void Draw(CTGraph* pGraph, const RECT& clip, double factor);
    void SetPixelSize(CTGraph* pGraph, double factor);
    // hide TRUE moves every entity outside the set to its hidden page; FALSE
    // brings every hidden entity back.
    void HideOthers(CEntitySet* pKeep, BOOL hide);

    // --- editing and exchange services (vdbservices.cpp) --------------------------------------
    // Joins the entity at pos with the one before and/or after it (either may
    // be null) into polylines that take their places in the list.
    void JoinEntities(POSITION prev, POSITION pos, POSITION next);
    // Corner search and vector creation over traced contours of a raster of
    // that height (and width, 0 when unknown) in pixels; -2 when the search
    // was cancelled or failed, else the creation's result (the number of
    // entities, -2 cancelled, -1 failed).
    int Vectorize(CMemFile* traced, CVSettings* settings, int rasterHeight, int rasterWidth = 0);
    // Writes one entity, or every selectable one, through an exporter of the
    // kind. On failure pError (when given) receives the exporter's error text.
    // target: the file the output is for when path is a temporary file that
    // replaces it afterwards (its name goes into the file); empty: path.
    BOOL Export(CEntity* pEntity, const CString& path, int kind, CString* pError = nullptr,
                const CString& target = CString());
    // Writes one entity, or every selectable one of page 0, into a CAD drawing.
    BOOL ExportToDwg(IDwgHost* pTarget, CEntity* pEntity);
    // Brings page 0 and the drawing host's current layout into step.
    void SyncDwgLayout(IDwgHost* pDwg, BOOL reset);
    // Gives every layer black with its colour's pen width (0 for every layer
    // when scale < -0.5) until FreePenTable.
    void LoadPenTable(double scale);
    void FreePenTable();

    // --- orthogonal adjustment (orthoadjust.cpp) ------------------------------------------------
    // Straightens the lines of the set lying within deviation (degrees) of the
    // base angle (radians) or a right angle to it, keeps their joints and pulls
    // free ends up to adjustment (1/10 mm) along the line onto neighbours.
    void Orthogonalize(CEntitySet* pSet, int deviation, int adjustment, double baseAngle);
    // Moves the end of the candidate line that lies exactly at (x, y) onto the
    // line b-a and returns the new point; a when no line end lies there.
    CPoint SnapLineEnd(int x, int y, CEntitySet* pCandidates, CPoint a, CPoint b);

    // --- archive form (vdbfile.cpp) ---------------------------------------------------------------
    // Pages, line types, users, layers, entities and the current attributes.
    // Loading drops polylines without segments; saving writes every entity's
    // real page, also while others are hidden.
    void Serialize(CArchive& ar) override;

    // --- document file forms (document/vdbxml.cpp, document/vdbtext.cpp) ---------------------------
    // Appends the database's elements (header, layers, pages, line types,
    // entities, stored metafiles) to the current element of the document.
    BOOL WriteXml(CTXml* pXml);
    // The stand-alone vector file: a zip at path (name + ".QZJ" when path is
    // empty) holding one entry named like the zip, the XML with top element
    // "QZJ". The zip replaces an existing file only when complete. FALSE
    // when it cannot be written.
    BOOL Save(const CString& name, const CString& path, BOOL xml, BOOL archive);
    // Reads the database from the top element "LVQ" or "QZJ" of the current
    // level; FALSE (database unchanged) when there is neither.
    BOOL ReadXml(CTXml* pXml);
    // ReadXml of the file the argument names, or of the argument as XML text.
    BOOL LoadXml(const CString& textOrPath);
    // Reads a drawing file: named-value text (plain or the first entry of a
    // zip) with its entities, else its XML form.
    BOOL Load(const CString& path);

    // --- members ----------------------------------------------------------------
    CString m_strOutputPath;   // the file the last Save or Load worked on
    BYTE m_bPageDataLoaded = 0;
    CString m_strDwgLayouts;   // "DWG#{guid}#name#...#" for a database made for a DWG
    IPenTable* m_pPenTable = nullptr;  // owned
    BYTE m_bPenTableLoaded = 0;        // the layers carry the pen table's temporary colours
    CString m_strFileName;
    CString m_strSourcePath;
    double m_dUnitFactor = 0;
    int m_nCurLinewidth = 0;
    int m_nCurTransparent = 0;
    BYTE m_bSegmentPick = 0;
    int m_nLoaded = 1;
    BYTE m_bClipboard = 0;
    BYTE m_bExactHit = 0;
    BYTE m_bLoadedFromFile = 0;
    BYTE m_bAutoUpdate = 0;
    BYTE m_bDrawingManager = 0;
    BYTE m_bXmlOrigin = 0;  // the database was read from the vector XML form
    CMap<ULONGLONG, ULONGLONG, CWmfReffs*, CWmfReffs*> m_wmfRefs;
    ULONGLONG m_nPlaceholderKey = 0;
    CRect m_rcLastClip;
    CQZVdb* m_pPrevActive = nullptr;
    int m_nSchemaVersion = 65;
    CString m_strCurSection;
    CString m_strCurElement;
    double m_dMeasured = 0;
    IUndoOwner* m_pDoc = nullptr;  // not owned
    int m_nModified = 0;
    int m_bPolylineBuilding = 0;
    // Set when the vectoriser adds a Bezier in Bezier mode; it clears the flag
    // before each piece it fits.
    BYTE m_bCurveFlag = 0;
    int m_nStatus = 0;
    CRect m_rcExtent;
    short m_nCurLayer = 0;
    COLORREF m_crCurColor = static_cast<COLORREF>(-1);
    CString m_strLayerPrefix;
    CMapWordToOb* m_pLayers = nullptr;  // owned, with its layers
    CObList* m_pEntities = nullptr;     // owned, with its entities
    CObArray m_aPages;                  // owned CQZVPage*
    CMap<DWORD, DWORD, CUser, const CUser&> m_users;
    int m_nCurPage = 0;
    CArray<CLinetype, const CLinetype&> m_aLinetypes;
    int m_nUnitsPerPixel = 5000;
    unsigned m_nChangeStamp = 0;
    CVdbIndex* m_pIndex = nullptr;       // owned, made by the first drawing
    CVdbPaintCache* m_pPaintCache = nullptr;  // owned, the kept picture of the whole drawing
    CEntitySet* m_pSelection = nullptr;  // owned
    CPen* m_pGripPen = nullptr;          // owned
    int m_bSmoothSegment = 0;
    CEntity* m_pCurrentEntity = nullptr;
    int m_bVertexSnap = 0;
    CPoint m_ptSnap;
    int m_bExtentDirty = 0;
    // What the extent was last walked from (VdbGetExtent).
    struct ExtentSource {
        unsigned stamp = 0;
        INT_PTR count = 0;
        uint64_t look = 0;
        int flags = 0;
        bool known = false;
        bool operator==(const ExtentSource&) const = default;
    };
    ExtentSource m_extentSource;
    int m_nCornerRadius = 0;
    CIniData* m_pIni = nullptr;  // owned while a loader or saver runs
    CTXml* m_pXml = nullptr;     // not owned
    IDwgHost* m_pDwgHost = nullptr;  // the owning document's drawing host, not owned

private:
    // The text of a named value through the attached XML or named-value text;
    // FALSE when the key is absent.
    BOOL FindValue(LPCTSTR key, LPCTSTR section, LPCTSTR element, CString& value);
    // The same as text: a view into the XML document where the value needs no
    // decoding, else into buffer.
    BOOL FindValueText(LPCTSTR key, LPCTSTR section, LPCTSTR element, std::string_view& text, CString& buffer);
    void GrowExtent(CEntity* pEntity);
    // The shared tail of AddText and the typed constructors.
    POSITION InsertNew(CEntity* pEntity, POSITION after);
    // The position of an entity, looked for from the tail: the polyline being
    // built sits there unless typed constructors added entities meanwhile.
    POSITION FindFromTail(CEntity* pEntity) const;
};

// Fills the array from the "Linetype" elements of the XML text of the
// program setting "Linetypes" (dash lengths in 1/10 mm).
void LoadLinetypes(CArray<CLinetype, const CLinetype&>& linetypes, int flag);
// Reads the "Linetypes" element of the current level of the document (at most
// 99 dash entries each); with flag set the array is kept and only line types
// of new names are appended.
void ReadLinetypes(CArray<CLinetype, const CLinetype&>& linetypes, CTXml& xml, int flag);
BOOL HasLinetype(const CArray<CLinetype, const CLinetype&>& linetypes, const CString& name);
// Adds a "Linetypes" element at the current level with one "Linetype" child
// per line type (attribute "name", then "s0", "s1", ... the values).
void WriteLinetypes(const CArray<CLinetype, const CLinetype&>& linetypes, CTXml& xml);
// The line types as the XML text of the program setting "Linetypes".
CString LinetypesXml(const CArray<CLinetype, const CLinetype&>& linetypes);
