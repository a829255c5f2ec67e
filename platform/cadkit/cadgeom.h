// The entities of a block as drawing primitives in world coordinates:
// polylines, filled areas, texts and images, with the traits (colour, line
// weight, layer) they are drawn with. The renderer and the extents both walk
// a block through this.
//
// Inserts nest 16 deep; an insert of a block that is already being drawn
// further up (a cycle) draws nothing. Insert arrays draw at most 10000 copies.
#pragma once

#include <string>
#include <vector>

#include "platform/cadkit/cadkit.h"

struct OdGiTraits {
    int color = 7;            // ACI 1..255 after by-layer and by-block are resolved
    int32_t trueColor = -1;
    int lineWeight = -3;      // 1/100 mm after by-layer and by-block; -3 default
    int layer = 0;
    const std::string* lineType = nullptr;
};

struct OdGiText {
    OdGeMatrix2d toWorld;      // text units (1 = the text height, baseline at y 0) to world
    std::string text;          // plain text of one line
    int style = -1;            // text style index
    int hAlign = 0;            // 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit
    int vAlign = 0;            // 0 baseline, 1 bottom, 2 middle, 3 top
    double height = 1;         // in world units
    // A font of its own instead of the style's (MTEXT's font codes): a
    // TrueType face, or with shapeFont a shape file's name; and its weight
    // and slant (TrueType only).
    std::string font;
    bool shapeFont = false;
    bool bold = false, italic = false;
};

// A run of MTEXT in one format: a plain text, or two texts stacked.
struct OdMTextRun {
    std::string text;      // plain text; a stack's upper part
    std::string lower;     // a stack's lower part
    char stack = 0;        // 0 none; '^' one over the other, '/' with a line between, '#' slanted
    double height = 1;     // in the entity's units
    double widthFactor = 1;
    double oblique = 0;    // degrees
    int align = 0;         // in its line: 0 bottom, 1 middle, 2 top
    std::string font;      // TrueType face (shapeFont: shape file); empty: the style's
    bool shapeFont = false;
    bool bold = false, italic = false;
    bool underline = false, overline = false, strike = false;
    int color = -1;          // ACI 1..256 the text gives, -1 none
    int32_t trueColor = -1;  // 0xRRGGBB the text gives, -1 none
};
// The lines of an MTEXT value (paragraphs and line breaks), each a list of
// runs, for a text of the height; a line without text holds one empty run
// in the format at its place. Unknown codes show as their letter.
std::vector<std::vector<OdMTextRun>> odMTextRuns(const std::string& s, double height);

class OdGiSink {
public:
    virtual ~OdGiSink() = default;
    virtual void traits(const OdGiTraits& t) {}
    virtual void polyline(const std::vector<OdGePoint3d>& pts, bool closed) = 0;
    virtual void fill(const std::vector<std::vector<OdGePoint3d>>& loops) = 0;
    virtual void text(const OdGiText& t) = 0;
    // A face (3DFACE) whose edges come as a closed polyline as well: only
    // renderers that fill faces in 3D take it.
    virtual void face(const std::vector<OdGePoint3d>& pts) {}
    // An image (the IMAGE entity: its file, definition and display options):
    // corners origin, origin + u, origin + v of the picture's bottom row.
    virtual void image(const OdDbEntity& image, const OdGePoint3d& origin, const OdGePoint3d& u, const OdGePoint3d& v) {}
    // The picture of an OLE frame (its compound file) in the box from the
    // upper-left to the lower-right corner.
    virtual void picture(const std::vector<unsigned char>& ole, const OdGePoint3d& upperLeft,
                         const OdGePoint3d& lowerRight) {}
    // A viewport of a paper layout (not the layout's own overall viewport).
    virtual void viewport(const OdDbEntity& vp, const OdGeMatrix2d& m) {}
    // Called before each top-level entity; may throw to stop the walk.
    virtual void openDrawable(size_t index) {}
    // Half the world size of one device pixel, to choose arc steps; 0: fine steps.
    virtual double deviation() const { return 0; }
    // Whether curves come as their line types' dashes (not for extents).
    virtual bool wantsDashes() const { return true; }
    // The advance of the text's characters in text units (multiples of its
    // height), as the sink draws them; without a font of its own, 0.6 a
    // character. Lays out the runs of multiline texts.
    virtual double textAdvance(const OdGiText& t);
};

// Walks the block's entities into the sink under m. Layers that are off or
// frozen are left out unless all is set.
void odWalkBlock(const OdDbDatabase& db, int block, const OdGeMatrix2d& m, OdGiSink& sink, bool all = false);

// The points of an arc about c (radii rx, ry, axis rotation rot) from a0 to a1
// (radians, counter-clockwise), with steps for the deviation.
void odArcPoints(std::vector<OdGePoint3d>& out, const OdGePoint3d& c, double rx, double ry, double rot, double a0,
                 double a1, double deviation);

// The plain text of an MTEXT value: format codes removed, one string a line.
std::vector<std::string> odMTextLines(const std::string& s);
// The plain text of a TEXT value: %%d, %%p, %%c and %%% as their characters.
std::string odTextPlain(const std::string& s);
