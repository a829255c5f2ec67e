// The CAD-exchange library: a drawing database (header variables, tables,
// blocks, layouts, entities), the DXF reader (ASCII and binary), the host
// services the reader calls back (file search, warnings, progress), and the
// library's lifetime and modules. Rendering is in cadkit/gs.h, compiled shape
// files in cadkit/shx.h, plot style tables in cadkit/ctb.h.
//
// Texts inside the database are UTF-8. Angles of arcs are degrees as the file
// holds them, ellipse parameters radians. Errors of the library are thrown as
// OdError, whose description is the text the hosts show.
//
// Limits of the reader: counts and lengths read from a file are checked
// against the bytes left; entities with non-finite coordinates are dropped;
// files of 2 GiB or more are refused. DWG content is recognised by its
// signature and refused.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// --- errors ---------------------------------------------------------------

class OdError : public std::exception {
public:
    explicit OdError(std::string description) : m_description(std::move(description)) {}
    const std::string& description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    std::string m_description;
};

// --- geometry -------------------------------------------------------------

struct OdGePoint3d {
    double x = 0, y = 0, z = 0;
    bool operator==(const OdGePoint3d&) const = default;
};

struct OdGeExtents3d {
    OdGePoint3d min{1e300, 1e300, 1e300};
    OdGePoint3d max{-1e300, -1e300, -1e300};
    bool isValid() const { return min.x <= max.x && min.y <= max.y; }
    void add(const OdGePoint3d& p);
    void add(const OdGeExtents3d& e);
};

// A 2D affine transform with z carried along: x' = a x + c y + e, y' = b x + d y + f.
struct OdGeMatrix2d {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    OdGePoint3d apply(const OdGePoint3d& p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f, p.z}; }
    OdGeMatrix2d operator*(const OdGeMatrix2d& r) const;  // this after r
    static OdGeMatrix2d translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static OdGeMatrix2d rotation(double radians);
    static OdGeMatrix2d scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    double scale() const;  // the mean length a unit grows to
};

// --- version codes --------------------------------------------------------

// The library's version numbering of drawing files: AC1001..AC1014 are 8..21,
// AC1015 23, AC1018 25, AC1021 27, AC1024 29, AC1027 31, AC1032 33; the 1.x
// and 2.x signatures 0..7. -1 for a text that is none of these.
int odVersionFromString(const std::string& acadver);
// The text of a version code ("AutoCAD 2000-2002", ..., "AutoCAD" for codes
// without a text of their own).
std::string odVersionName(int code);

// --- the database ---------------------------------------------------------

struct OdDbLayer {
    std::string name;
    int color = 7;            // ACI, positive; the layer is off when the file gave it negative
    int32_t trueColor = -1;   // 0x00RRGGBB, -1 none
    bool off = false;
    bool frozen = false;
    bool plottable = true;
    std::string lineType;
    int lineWeight = -3;      // 1/100 mm; -3 default
    bool listed = true;       // in the layer table; false for a name only entities of the file gave
};

struct OdDbLineType {
    std::string name;
    std::string description;
    std::vector<double> pattern;  // dash lengths: positive drawn, negative gap, 0 dot
};

struct OdDbTextStyle {
    std::string name;
    std::string fontFile;     // shape file or TrueType file name
    std::string bigFontFile;
    double height = 0;
    double widthFactor = 1;
    double oblique = 0;
    bool isShapeFile = false;  // a table entry that holds shapes, not a text style
    double priorSize = 0.2;    // the last height used (group 42)
    // TrueType description (the ACAD extended data of the record): the
    // typeface, empty for none; pitch and family in the low byte, the
    // character set in the next.
    std::string faceName;
    bool bold = false, italic = false;
    int charset = 0;
    int pitchAndFamily = 34;
};

struct OdDbViewport {
    std::string name;
    OdGePoint3d centre;
    double height = 1;
    double width = 1;
    OdGePoint3d direction{0, 0, 1};
    OdGePoint3d target;
    double twist = 0;  // radians
    bool perspective = false;  // view mode bit 0
    int renderMode = 0;        // as OdGsView numbers them
};

// A dimension style: its name and its settings as the file gave them (the
// groups of the record from code 3 to 299, by code and value as text;
// references by handle left out), in the version of the file.
struct OdDbDimStyle {
    std::string name;
    std::vector<std::pair<int, std::string>> groups;
};

struct OdDbHatchLoop {
    std::vector<OdGePoint3d> points;  // the boundary, flattened and closed
};

struct OdDbPatternLine {
    double angle = 0;  // degrees
    OdGePoint3d base, offset;
    std::vector<double> dashes;
};

enum class OdDbType : uint8_t {
    Line, Point, Circle, Arc, Ellipse, LwPolyline, Polyline, Spline, Text, Attrib, MText, Insert, Dimension,
    Leader, Solid, Trace, Face3d, Hatch, Image, Viewport, Ole2Frame, AttDef
};
// The DXF name of a kind of entity ("LINE", "3DFACE", ...).
const char* odDbTypeName(OdDbType type);

struct OdDbEntity {
    OdDbType type = OdDbType::Line;
    int layer = 0;             // index into the layer table
    int color = 256;           // ACI; 256 by layer, 0 by block
    int32_t trueColor = -1;
    std::string lineType;      // empty: by layer
    double lineTypeScale = 1;  // the entity's own factor on the line type's dashes (48)
    int lineWeight = -1;       // 1/100 mm; -1 by layer, -2 by block, -3 default
    bool invisible = false;
    // Geometry by type:
    //  Line 0-1; Point 0; Circle, Arc 0 centre; Ellipse 0 centre, 1 major axis;
    //  polylines, Leader, Spline (control points) all; Text, Attrib 0 insertion,
    //  1 alignment; MText 0 insertion, 1 x direction; Insert 0 insertion;
    //  Solid, Trace, Face3d 0-3; Image 0 insertion, 1 u, 2 v; Viewport 0 centre
    //  (paper), 1 view centre (model), 2 view target, 3 view direction;
    //  Ole2Frame 0 upper-left, 1 lower-right corner; Dimension 0-6 the
    //  definition points of groups 10 to 16; AttDef as Attrib.
    std::vector<OdGePoint3d> points;
    std::vector<double> bulges;        // polylines, one per vertex (a missing one reads 0)
    std::vector<double> knots;         // Spline
    std::vector<double> weights;       // Spline
    std::vector<OdGePoint3d> fitPoints;  // Spline
    // Spline: the start and end tangents of a curve given by fit points (12,
    // 13); both given or neither is used.
    bool hasStartTangent = false, hasEndTangent = false;
    OdGePoint3d startTangent, endTangent;
    double radius = 0;                 // Circle, Arc; Ellipse: axis ratio; Dimension: leader length (40)
    double start = 0, end = 0;         // Arc (degrees), Ellipse (radians)
    double height = 0;                 // Text, MText; Viewport: paper height
    double width = 0;                  // MText reference width; Viewport paper width; polyline constant width
    double rotation = 0;               // degrees: Text, Insert; Viewport: twist
    double widthFactor = 1, oblique = 0;
    double thickness = 0;              // Line, Circle, Arc, polylines: extrusion along z
    double scaleX = 1, scaleY = 1, scaleZ = 1;  // Insert; Image: pixel size in 0
    double viewHeight = 0;             // Viewport: model height shown
    int cols = 1, rows = 1;            // Insert arrays
    double colSpacing = 0, rowSpacing = 0;
    int flags = 0;                     // polyline 70, spline 70, text 71, mtext 71 (attachment), viewport 68 status,
                                       // attrib and attdef 70 (1 invisible), dimension 71 (text attachment)
    int dimType = 0;                   // Dimension 70: the kind (low 3 bits: 0 rotated, 1 aligned, ...) and flags
    int hAlign = 0, vAlign = 0;        // Text 72, 73/74
    int degree = 3;                    // Spline
    int viewportId = 0;                // Viewport 69
    bool solidFill = false;            // Hatch
    std::string text;
    std::string style;                 // text style name; Dimension, Leader: dimension style name
    std::string tag, prompt;           // Attrib, AttDef: the tag (2); AttDef: the prompt (3)
    int block = -1;                    // Insert, Dimension: block index
    std::string blockName;             // Insert, Dimension: as the file names it
    std::string imageFile;             // Image: the file its definition names
    std::string imageDef;              // Image: handle of its definition
    // Image: its display options (70): 1 shown, 2 shown when not aligned with
    // the screen, 4 clipped, 8 transparent (white dropped).
    int imageDisplay = 1 | 2 | 8;
    std::vector<OdDbHatchLoop> loops;
    std::vector<OdDbPatternLine> pattern;
    std::vector<OdDbEntity> attribs;   // Insert: its ATTRIBs
    std::vector<unsigned char> data;   // Ole2Frame: the compound file of its object
    bool erased = false;               // erased: kept in place, neither drawn nor written
};

// The class descriptor of a kind of entity, and of the curves (lines, arcs,
// circles, ellipses, polylines, splines), for walks that look for one class.
class OdRxClass {
public:
    static const OdRxClass* of(OdDbType type);
    static const OdRxClass* curve();
    // The kind is of this class or derived from it.
    bool isAncestorOf(OdDbType type) const { return (m_mask >> unsigned(type)) & 1u; }
    explicit constexpr OdRxClass(uint32_t mask) : m_mask(mask) {}

private:
    uint32_t m_mask;
};

// The id of an object of the database: an entity of a block (by its place in
// the block, which erasing keeps), or a record of the layer, line-type or
// text-style table. Null by default.
struct OdDbObjectId {
    enum Kind : uint8_t { kNull, kEntity, kLayer, kLineType, kTextStyle };
    Kind kind = kNull;
    int block = -1;
    int index = -1;
    bool isNull() const { return kind == kNull; }
    bool operator==(const OdDbObjectId&) const = default;
};

// An image definition of the image dictionary: the key it is stored under,
// the file, the image's size in pixels and the size of one pixel in
// millimetres (0: unknown).
struct OdDbImageDef {
    std::string id;            // what an IMAGE's imageDef names
    std::string name;          // the key in "ACAD_IMAGE_DICT"
    std::string file;
    double widthPixels = 0, heightPixels = 0;
    double pixelWidthMM = 0, pixelHeightMM = 0;
};

struct OdDbBlock {
    std::string name;
    OdGePoint3d base;
    int flags = 0;                 // 4 external reference
    std::string xrefPath;          // code 1 of an external reference block
    std::vector<OdDbEntity> entities;
    bool isLayout() const;         // *Model_Space, *Paper_Space...
};

struct OdDbLayout {
    std::string name;
    int tabOrder = 0;
    int block = -1;                    // index of the block holding its entities
    OdGePoint3d limMin, limMax, extMin, extMax;
    int plotPaperUnits = 1;            // 0 inches, 1 millimetres, 2 pixels
    bool useStandardScale = false;
    double standardScale = 1.0;
    OdGePoint3d plotWindowMin, plotWindowMax;
};

struct OdDbRasterVariables {
    bool present = false;
    int imageFrame = 1;     // 0 the images' frames hidden, 1 shown
    int imageQuality = 0;   // 0 draft, 1 high
};

class OdDbDatabase {
public:
    // Header variables as read: "$ACADVER" and the others, each as text.
    std::map<std::string, std::string> header;
    // The same variables in the order of the file, each with its groups
    // (code, value as text), so that a save writes back what was read.
    std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>> headerGroups;
    int version = 16;        // the version code of the file as read
    int fileType = 1;        // the file type as read: 0 DWG, 1 DXF
    bool measurementMetric = true;
    bool lineWeightDisplay = false;  // $LWDISPLAY
    int fieldDisplay = 1;
    OdGePoint3d extMin, extMax, limMin, limMax;

    std::vector<OdDbLayer> layers;
    std::vector<OdDbLineType> lineTypes;
    std::vector<OdDbTextStyle> textStyles;
    std::vector<OdDbViewport> viewports;
    std::vector<OdDbDimStyle> dimStyles;  // the DIMSTYLE table
    std::vector<OdDbBlock> blocks;
    std::vector<OdDbLayout> layouts;
    OdDbRasterVariables rasterVariables;
    std::string currentLayout = "Model";
    std::string fileName;
    // Entities skipped by kind (kinds the database does not hold).
    std::map<std::string, int> skipped;
    // The image definitions of "ACAD_IMAGE_DICT".
    std::vector<OdDbImageDef> imageDefs;
    // The preview stored in the drawing: a device-independent bitmap (the
    // 40-byte information header, colour table and rows), empty for none.
    std::vector<unsigned char> thumbnail;
    // External reference blocks (by block index): the drawing each shows, as
    // loaded by OdDbHostAppServices::loadXrefs.
    std::map<int, std::shared_ptr<OdDbDatabase>> xrefs;

    // Lookups by name (case-insensitive); -1 when absent.
    int findLayer(const std::string& name) const;
    int findBlock(const std::string& name) const;
    int findLayout(const std::string& name) const;
    int findTextStyle(const std::string& name) const;
    int findLineType(const std::string& name) const;
    int layoutByTab(int tabOrder) const;
    int modelSpace() const;    // block index of model space, -1 when none
    bool deleteLayout(const std::string& name);  // false for the model or an unknown name
    size_t entityCount(int block) const;
    bool hasRasterImages() const;

    // Extents of a block's entities (inserts expanded, 16 levels deep).
    OdGeExtents3d blockExtents(int block) const;
    // The "*ACTIVE" viewport centred on the model's extents.
    void zoomExtents(OdDbViewport& vp) const;
    // Every layer index the entities refer to exists once this has run.
    int ensureLayer(const std::string& name);
    const OdDbImageDef* findImageDef(const std::string& id) const;

    // What the drawing holds that a DXF version has no form for, in the order
    // of the kinds: kinds of entity by DXF name, then the paper-space layouts
    // (by name) beyond the one the version holds. Entities of an older form
    // in that version (LWPOLYLINE as POLYLINE) are no shortfall.
    struct DxfShortfall {
        OdDbType type;        // the kind of entity, or Viewport for a layout
        bool layout = false;  // a paper-space layout, named by name
        std::string name;     // "HATCH", or the layout's name
        int firstVersion;     // the first version code that holds it
    };
    std::vector<DxfShortfall> dxfShortfalls(int version) const;
    // The shortfalls named in one phrase: "HATCH and IMAGE entities and the
    // paper-space layout "Plan"".
    static std::string dxfShortfallText(const std::vector<DxfShortfall>& shortfalls);

    // The drawing as a DXF file of the version code (13, 16, 19, 21, 23, 25,
    // 27, 29 or 31: "AC1006" ... "AC1027"), with the stored preview when
    // thumbnail is set, numbers with precision significant digits (1..17).
    // Throws OdError for another version and for a shortfall of the version,
    // naming every shortfall in one message.
    std::string dxfOut(int version, bool thumbnail = true, int precision = 16) const;
    // Writes the drawing to path (fileType 1 DXF; 0 DWG is refused): the new
    // bytes go to a temporary file in the target's folder, synced and renamed
    // over the target, so a failure leaves an old file as it was. Throws
    // OdError "path: reason" on failure.
    void writeFile(const std::string& path, int fileType, int version, bool thumbnail = true,
                   int precision = 16) const;

private:
    // The layers and blocks by upper-case name (the first of a name), built on
    // the first lookup and extended as the tables grow, so that reading a
    // drawing of many layers does not scan the table for each name. Tables
    // grow by appending; a hit that no longer names its row, or a table that
    // shrank, has the table indexed again (a name changed in place is not
    // seen before that).
    struct NameIndex {
        std::unordered_map<std::string, int> first;
        size_t indexed = 0;
    };
    mutable NameIndex m_layerIndex, m_blockIndex;
};

// The "AC10xx" text of a version code the writer writes, empty for others.
std::string odDxfVersionString(int version);
// The first version code whose DXF files hold a kind of entity; 0 for every
// version.
int odDxfFirstVersion(OdDbType type);
// The colour index (1..255) nearest to an RGB value (0x00BBGGRR, as Windows
// colour values are).
int odAciFromRgb(uint32_t colorref);
// The RGB value (0x00BBGGRR) of a colour index of the standard palette.
uint32_t odRgbFromAci(int aci);

using OdDbDatabasePtr = std::shared_ptr<OdDbDatabase>;

// --- host services ------------------------------------------------------------

class OdDbHostAppProgressMeter {
public:
    virtual ~OdDbHostAppProgressMeter() = default;
    virtual void start(const std::string& text) {}
    virtual void stop() {}
    virtual void meterProgress() {}
    virtual void setLimit(int max) {}
};

enum OdFindFileHint { kDefault = 0, kFontFile = 1, kCompiledShapeFile = 2, kTrueTypeFontFile = 3, kEmbeddedImageFile = 4,
                      kXRefDrawing = 5 };

class OdDbHostAppServices {
public:
    virtual ~OdDbHostAppServices() = default;
    // Strict reading: a structural fault throws OdError.
    OdDbDatabasePtr readFile(const std::string& path);
    // Lenient reading: what can be read is kept; throws OdError only when
    // nothing of a drawing is there.
    OdDbDatabasePtr recoverFile(const std::string& path);
    // A new drawing with the default tables, "Model" and "Layout1".
    OdDbDatabasePtr createDatabase(bool metric = true);
    // The library's own search: the name as given when it names a file, else
    // the name in the folder of the database's file. Empty when not found.
    virtual std::string findFile(const std::string& fileName, const OdDbDatabase* db, OdFindFileHint hint);
    virtual void warning(const std::string& message) {}
    // Loads the drawings of the database's external reference blocks (found
    // through findFile with kXRefDrawing, read leniently), and theirs in turn:
    // 8 levels deep, a drawing already being loaded further up is skipped.
    void loadXrefs(OdDbDatabase& db);
    virtual OdDbHostAppProgressMeter* newProgressMeter() { return nullptr; }
};

// Reads DXF bytes (for the fuzz target and the file readers). strict as readFile.
OdDbDatabasePtr odReadDxf(const unsigned char* data, size_t size, bool strict, OdDbHostAppServices* services = nullptr,
                          OdDbHostAppProgressMeter* meter = nullptr);

// --- previews ---------------------------------------------------------------

// The BMP preview stored in a DWG file (R13 and later) as a device-independent
// bitmap (information header, colour table, rows); false, and dib empty, when
// there is none or any offset or size disagrees with the entry or the file.
bool odDbGetPreviewBitmap(const unsigned char* data, size_t size, std::vector<unsigned char>& dib);
bool odDbGetPreviewBitmap(const std::string& path, std::vector<unsigned char>& dib);
// Where the rows of a device-independent bitmap start (after the header, the
// colour masks and the colour table); 0 when the bitmap's sizes do not fit.
size_t odDibBitsOffset(const unsigned char* dib, size_t size);

// --- pictures of OLE frames -------------------------------------------------

// A static OLE object in a compound file showing the enhanced metafile
// (its bytes) at the extent in HIMETRIC; empty when it cannot be made.
std::vector<unsigned char> odOleMakePicture(const std::vector<unsigned char>& emf, int himetricWidth,
                                            int himetricHeight);
// The enhanced metafile's bytes of such a compound file (its presentation
// stream), with the extent; false when there is none or a size disagrees.
bool odOleReadPicture(const unsigned char* data, size_t size, std::vector<unsigned char>& emf,
                      int* himetricWidth = nullptr, int* himetricHeight = nullptr);

// --- lifetime and modules -------------------------------------------------

void odInitialize();
void odUninitialize();
bool odIsInitialized();
// A module of the library by name: the renderer for "WinGDI.txv", the
// OpenGL one for "WinOpenGL.txv" and "WinOpenGL.gs" (3D views), none for the
// others ("TD_Dwf7Import" among them).
class OdGsModule;
std::shared_ptr<OdGsModule> odrxLoadModule(const std::string& name, bool silent = true);
