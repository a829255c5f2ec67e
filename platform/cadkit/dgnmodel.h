// DGN V7 design files: the element records of the file kept in order as
// read, the design model built from them (units from the header element,
// levels, the colour table, reference attachments, the start view's level
// mask), the drawing the renderer shows, and the writer that puts the
// records back.
//
// A design file is a sequence of records: a 36-byte header (level and
// complex bit, type and deleted bit, words to follow, range, graphic group,
// attribute index, properties, symbology) and the element's own data. 32-bit
// integers are stored as two little-endian 16-bit words, high word first;
// doubles are VAX D-floats. Coordinates are units of resolution (UORs) and
// become master units through the header element's sub-units per master,
// UORs per sub-unit and global origin.
//
// Limits of the reader: lengths are checked against the file, complex
// elements nest 16 deep at most, counts are capped, elements with non-finite
// values are dropped; a damaged file throws OdError naming the offset.
// A compound document (DGN V8) is refused.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cadkit/cadkit.h"

// Element types the model knows by number.
enum OdDgElementType {
    kDgCellHeader = 2, kDgLine = 3, kDgLineString = 4, kDgGroupData = 5, kDgShape = 6, kDgTextNode = 7,
    kDgTcb = 9, kDgCurve = 11, kDgComplexChain = 12, kDgComplexShape = 14, kDgEllipse = 15, kDgArc = 16,
    kDgText = 17
};

struct OdDgElement {
    int type = 0;
    int level = 0;            // 0..63
    bool complex = false;     // a member of the complex element before it
    bool deleted = false;
    size_t offset = 0;        // where the record starts in the file
    std::vector<uint8_t> raw; // the record as read (header included)
    int color = 0, weight = 0, style = 0;
    bool drawn = false;       // a kind the drawing shows
    // Geometry in master units.
    std::vector<OdGePoint3d> points;  // lines, line strings, shapes, curves; text, cell: origin
    OdGePoint3d origin;               // ellipse, arc, text, cell
    double primary = 0, secondary = 0;  // ellipse, arc axes
    double rotation = 0;              // degrees: ellipse, arc, text
    double startAngle = 0, sweep = 360;  // arc, degrees
    double textHeight = 0, textWidth = 0;
    int font = 0, justification = 0;
    std::string text;                 // bytes of the text element
    std::vector<OdDgElement> children;  // cell, complex chain/shape, text node
};

// A view of the header element: its flags and its level mask (bit n of the
// 8 bytes: level n shown).
struct OdDgView {
    int flags = 0;
    std::array<uint8_t, 8> levels{};
    bool levelOn(int level) const {
        return level >= 0 && level < 64 && (levels[size_t(level / 8)] >> (level % 8)) & 1;
    }
    void setLevel(int level, bool on);
};

// A level in use. Colour, weight and style are the level's symbology (group
// data on level 2: 64 words after the header, word n for level n, the colour
// index in the high byte, the weight in bits 3..7 and the style in bits 0..2
// of the low byte); all 0 when the design holds none.
struct OdDgLevelTableRecord {
    std::string name;      // the level number as text
    int entryId = 0;       // the level number
    int colorIndex = 0, weight = 0, style = 0;
    bool display = true;
};

// A reference attachment (group data on level 9). The record holds, after the
// header: at 36 the file name (a length byte and 64 bytes), at 102 option
// flags, at 104 display flags (bit 0: displayed), at 114 the reference's
// origin (three 32-bit UOR values), at 126 the scale (a double), at 134 the
// master's origin (three 32-bit UOR values), at 146 the logical name (a
// length byte and 22 bytes).
struct OdDgReferenceAttachment {
    size_t element = 0;          // index into the database's elements
    std::string fileName;
    std::string logicalName;
    double scale = 1.0;
    OdGePoint3d referenceOrigin, masterOrigin;  // master units of each file
    bool display = true;
    std::shared_ptr<class OdDgDatabase> referenced;  // loaded by the host
};

class OdDgDatabase {
public:
    std::string fileName;
    bool is3d = false;
    std::string masterUnitName, subUnitName;
    int32_t subPerMaster = 1, uorPerSub = 1;
    OdGePoint3d globalOrigin;  // master units
    std::array<OdDgView, 8> views{};
    bool hasColorTable = false;
    std::array<uint32_t, 256> colorTable{};  // 0x00BBGGRR as the file holds it
    bool hasLevelSymbology = false;
    std::array<uint16_t, 64> levelSymbology{};  // the words of the level symbology, level n at n
    std::vector<OdDgElement> elements;       // every top-level record, the header element first
    std::vector<OdDgLevelTableRecord> levels;
    std::vector<OdDgReferenceAttachment> references;

    double uorPerMaster() const { return double(subPerMaster) * double(uorPerSub); }
    // The palette to draw with: the colour table, or the default one when the
    // file has none or an all-zero one.
    std::array<uint32_t, 256> currentPalette() const;
    static const std::array<uint32_t, 256>& defaultPalette();
    // The length of one master unit in millimetres from its name ("mm", "cm",
    // "m", "km", "in", "ft", "yd", "mi" and their common spellings), 0 when
    // the name is none of them.
    double masterUnitMM() const;
    // Extents of the drawn elements in master units (invalid when none).
    OdGeExtents3d extents() const;
    OdDgLevelTableRecord* findLevel(int entryId);

    // The records as read, with the views' level masks and the display flags of
    // references as they are now.
    std::vector<uint8_t> write() const;
    // Writes to a temporary file in the target's folder, synced and renamed
    // over the target. Throws OdError "path: reason" on failure.
    void writeFile(const std::string& path) const;
};

using OdDgDatabasePtr = std::shared_ptr<OdDgDatabase>;

// The first 32-bit little-endian value of a V7 design file's header element.
constexpr uint32_t kDgnV7Magic2d = 0x02FE0908, kDgnV7Magic3d = 0x02FE09C8, kDgnV8Magic = 0xE011CFD0;
extern const char* const kDgnV8Refusal;

// Reads design-file bytes; throws OdError (the V8 refusal, or a text naming
// the offset of the damage).
OdDgDatabasePtr odDgRead(const unsigned char* data, size_t size);
OdDgDatabasePtr odDgReadFile(const std::string& path);

// The drawing of a design for the renderer: one layer per level ("3", "7"),
// the elements in model space, colours from the palette as true colours,
// the element's colour index as the entity's pen number, weights as line
// weights. References are drawn into the drawing, moved and scaled, in the
// palette's colours, 8 deep. Line styles 1..7 become dashes of their
// lengths in millimetres when unitsPerMM (design units a millimetre of the
// picture) is above 0; a curve needing more than 100 000 dashes stays solid.
OdDbDatabasePtr odDgMakeDrawing(const OdDgDatabase& db, const std::array<uint32_t, 256>& palette,
                                double unitsPerMM = 0);
// Recolours a drawing made by odDgMakeDrawing from another palette (each
// entity keeps its colour index as its pen number).
void odDgApplyPalette(OdDbDatabase& drawing, const std::array<uint32_t, 256>& palette);
