// The entity bridge: small classes that each stand on one entity of the
// drawing open in a CTDwg. As cursors they walk the entities of all layouts
// in layout tab order (model space first); as writers they append one entity
// of their kind to model space, with layer, colour and line type, and grow the
// host's model extents by the entity's box. CDDLayer walks and extends the
// layer table (and is the layer sheet's cursor over a DWG drawing's layers).
//
// Coordinates are drawing units, angles radians. Colours are Windows colour
// values (red in the low byte); -1 leaves the database default ("by layer").
// Null layer and line-type ids leave the defaults.
#pragma once

#include "afxtempl.h"
#include "cadexchange/tdwg.h"
#include "common/c3d.h"
#include "vector/dialogs/layersheet.h"

class CDDEntity {
public:
    // Stands on the first entity of the filter class (any entity for null);
    // with a null host on nothing.
    CDDEntity(CTDwg* host, const OdRxClass* filter);
    virtual ~CDDEntity() = default;
    CDDEntity(const CDDEntity&) = delete;
    CDDEntity& operator=(const CDDEntity&) = delete;

    // The next entity of the filter class after the current one; FALSE and
    // nothing current at the end.
    virtual BOOL Next(const OdRxClass* filter);
    // The first entity of the filter class; FALSE and nothing current when none.
    virtual BOOL First(const OdRxClass* filter);
    // Erases the current entity, then Next; FALSE at once when nothing is current.
    virtual BOOL EraseAndNext(const OdRxClass* filter);

    const OdDbObjectId& GetId() const { return m_id; }
    // The current entity, null when none.
    OdDbEntity* GetEntity() const;
    int GetLayoutPosition() const { return m_nLayout; }

protected:
    // For writers: stands on nothing until the entity is appended.
    explicit CDDEntity(CTDwg* host) : m_pHost(host) {}
    // The writers' common steps: the entity is appended to model space and
    // becomes current, then layer, colour and line type are set.
    OdDbEntity& Append(OdDbEntity entity, const OdDbObjectId& layer, COLORREF color, const OdDbObjectId& lineType);
    // Grows the host's model extents by the box.
    void Grow(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
    OdDbDatabase* Database() const { return m_pHost ? m_pHost->database() : nullptr; }
    // The block of the layout with that tab order, -1 when none.
    int LayoutBlock(int position) const;
    // Walks from the entity after (block, index) of the layout position on.
    BOOL Seek(int position, int block, int after, const OdRxClass* filter);

    OdDbObjectId m_id;
    CTDwg* m_pHost = nullptr;
    int m_nLayout = 0;
};

class CDDArc : public CDDEntity {
public:
    CDDArc(CTDwg* host, double cx, double cy, double cz, double start, double end, double radius,
           const OdDbObjectId& layer, COLORREF color, const OdDbObjectId& lineType);
};

class CDDCircle : public CDDEntity {
public:
    CDDCircle(CTDwg* host, double cx, double cy, double cz, double radius, const OdDbObjectId& layer, COLORREF color,
              const OdDbObjectId& lineType);
};

class CDDLine : public CDDEntity {
public:
    CDDLine(CTDwg* host, double x1, double y1, double z1, double x2, double y2, double z2, const OdDbObjectId& layer,
            COLORREF color, const OdDbObjectId& lineType);
};

// Vertices: x, y and in z the bulge of the segment that starts there.
class CDDPLine : public CDDEntity {
public:
    CDDPLine(CTDwg* host, const CArray<C3DPoint, const C3DPoint&>& vertices, BOOL closed, const OdDbObjectId& layer,
             COLORREF color, double width, const OdDbObjectId& lineType);
};

class CDDText : public CDDEntity {
public:
    // A cursor over the texts (and, with m_bIncludeMText, the multiline texts after them).
    explicit CDDText(CTDwg* host);
    // Appends a single-line text at its bottom-left corner, in the style
    // face + "_B" (weight above 400) + "_I" (italic), made when missing.
    CDDText(CTDwg* host, double x, double y, double z, const CString& text, double height, const CString& face,
            double rotation, int weight, BOOL italic, const OdDbObjectId& layer, COLORREF color);
    BOOL Next(const OdRxClass* filter) override;
    BOOL EraseAndNext(const OdRxClass* filter) override;

    BOOL m_bMTextPhase = FALSE;
    BOOL m_bIncludeMText = FALSE;
};

class CDDRaster : public CDDEntity {
public:
    // A cursor over the images that have a definition.
    explicit CDDRaster(CTDwg* host);
    // Appends an image of the raster file at the origin, scale drawing units
    // per millimetre of the image, with its definition in the image dictionary.
    CDDRaster(CTDwg* host, const CString& path, double x, double y, double z, double scale, const OdDbObjectId& layer,
              COLORREF color);
    BOOL Next(const OdRxClass* filter) override;
    BOOL First(const OdRxClass* filter) override;
    // Width and height of the current image in drawing units; 0 when none.
    C3DPoint GetOrientation() const;

    // The source path a definition stores for a raster file: relative to the
    // drawing's folder with "./" in front when the drawing has a file name and
    // the raster lies within its folder, else the full path.
    static CString SourcePath(const CString& drawing, const CString& raster);

private:
    BOOL SkipUndefined(BOOL found);
};

// A picture: a copy of the metafile as a static OLE object in a compound file,
// in an OLE frame from the upper-left to the lower-right corner; the extents
// grow by all four corners. When the object cannot be made nothing is
// appended and nothing is current.
class CDDWmf : public CDDEntity {
public:
    CDDWmf(CTDwg* host, const C3DPoint& upperLeft, const C3DPoint& upperRight, const C3DPoint& lowerRight,
           const C3DPoint& lowerLeft, HENHMETAFILE emf, const OdDbObjectId& layer);
};

class CDDLayer : public ICadLayerCursor {
public:
    // Stands on the layer of that name (exactly), the first for an empty name.
    CDDLayer(CTDwg* host, const CString& name);
    // As above; a missing layer is made with that colour and becomes current.
    CDDLayer(CTDwg* host, const CString& name, COLORREF color);
    ~CDDLayer() override = default;

    BOOL Seek(const CString& name);
    BOOL Next() override;
    CString GetName() const override;
    // The layer's RGB; the foreground colour is white on a black background,
    // else black; red when nothing is current.
    COLORREF GetColor() const override;
    BOOL IsVisible() const override;
    void SetVisible(BOOL on) override;
    BOOL IsPlottable() const;
    const OdDbObjectId& GetId() const { return m_id; }

private:
    const OdDbLayer* Current() const;

    OdDbObjectId m_id;
    CTDwg* m_pHost;
};
