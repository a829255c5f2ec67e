// What the vector database's editing and exchange services reach outside the
// vector model, each through a small interface that the layer above
// implements: the CAD drawing host (layout placement and the exporter into the
// drawing) and the vectoriser (corner search and vector creation). The main
// window's status text, message boxes and the export filters come from the
// vector host (vglobals.h). Plus the unit conversion of drawing-manager data.
#pragma once

#include <vector>

#include "afxstr.h"
#include "atltypes.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CMemFile;
class CQZVdb;
class CTMemFile;
class CVSettings;
class CVecExport;

// A point of a CAD drawing, in drawing units.
struct DwgPoint {
    double x = 0, y = 0, z = 0;
};
// 3D extents of a drawing layout, in drawing units.
struct DwgExtents {
    DwgPoint min, max;
};

// One open DWG, DXF or DWF drawing as the database uses it. The CAD exchange
// host implements it; layout -1 (or the index of the name "") is the current
// layout.
class IDwgHost {
public:
    virtual ~IDwgHost() = default;
    virtual DwgExtents GetLayoutExtents(int layout) = 0;
    virtual int GetLayoutIndex(const CString& name) = 0;
    // Document units per drawing unit of the layout.
    virtual double& LayoutScale(int layout) = 0;
    // Unit code of the layout.
    virtual int& LayoutUnit(int layout) = 0;
    // The layout's extents in document coordinates.
    virtual CRect GetLayoutRect(int layout) = 0;
    virtual DwgPoint DocToDwg(double x, double y) = 0;
    // Rounded to whole document units.
    virtual CPoint DwgToDoc(const DwgPoint& p) = 0;
    virtual void SetLayoutOffset(int x, int y, int layout) = 0;
    // Scales the layout to the width in document units.
    virtual void FitToSize(int width, int layout) = 0;
    // A new exporter that writes into this drawing (the drawing stays owned by
    // the host); null when it cannot be made. Owned by the caller.
    virtual CVecExport* CreateAutoCADExporter() = 0;
};

// One layer rule of the vectorisation settings: lines up to "upto" go to the
// layer of that name and colour.
struct VdbLayerRule {
    CString name;
    int upto = 0;
    int width = 0;
    COLORREF color = 0;
};
// The layer record handed to the vector creation, one per rule, ascending by upto.
struct VdbLayerRecord {
    int upto = 0;
    int width = 0;
    short layer = 0;
};

// The vectoriser's stages that follow tracing. Results as the vectoriser
// gives them: SearchCorners 0 when finished, non-zero when cancelled or
// failed; CreateVectors the number of entities, -2 when cancelled, -1 on
// failure.
class IVdbVectorizer {
public:
    virtual ~IVdbVectorizer() = default;
    virtual int SearchCorners(CMemFile* traced, CTMemFile* scratch, CVSettings* settings) = 0;
    // records null: no layer separation. The raster's size in pixels (width
    // 0: unknown) limits the circles.
    virtual int CreateVectors(CQZVdb* vdb, CTMemFile* scratch, CVSettings* settings,
                              const std::vector<VdbLayerRecord>* records, int rasterHeight, int rasterWidth) = 0;
    // The settings' layer separation switch and, when it is on, the layer rules.
    virtual BOOL GetLayerRules(CVSettings* settings, std::vector<VdbLayerRule>& rules) = 0;
};
// Registers the vectoriser (null: none); returns the previous one. The caller
// keeps ownership.
IVdbVectorizer* SetVdbVectorizer(IVdbVectorizer* vectorizer);
IVdbVectorizer* GetVdbVectorizer();
// Registers a vectoriser for the lifetime of the object (tests).
using ScopedVdbVectorizer = CScopedSetter<IVdbVectorizer*, &SetVdbVectorizer>;

// A value in a drawing-manager unit (0 mm, 1 cm, 2 dm, 3 m, 4 km, 5 ten km,
// 6 inch, 7 foot, 8 yard, 9 mile) in millimetres. Negative codes count as
// millimetres; codes above 9 leave the value as it is.
double UnitToMillimetres(double value, int unit);
