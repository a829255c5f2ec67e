// The DGN V7 reader, the design model and the writer, on designs written by
// GDAL's ogr2ogr and by the test's own record writer.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/cadkit/dgnmodel.h"
#include "tests/platform/cadkit/dgnbuild.h"

namespace {

using dgntest::IsffWriter;

// Returns the element of the given type that has nth matching ones before it, counting from 0, or
// null when there are too few. The pointer refers into db.elements, so it is good for as long as
// that design lives and its element list is unchanged.
const OdDgElement* FindType(const OdDgDatabase& db, int type, size_t nth = 0) {
    // The type is compared first, so nth counts down on matching elements and not on the others.
    for (const auto& e : db.elements)
        if (e.type == type && nth-- == 0) return &e;
    return nullptr;
}

TEST(DgnRead, GdalDesignsIn2dAnd3d) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3D" : "2D");
        std::string path = dgntest::GdalDesign("mm", threeD);
        ASSERT_FALSE(path.empty()) << "ogr2ogr failed";
        OdDgDatabasePtr db = odDgReadFile(path);
        EXPECT_EQ(db->is3d, threeD);
        EXPECT_EQ(db->masterUnitName, "mm");
        EXPECT_DOUBLE_EQ(db->masterUnitMM(), 1.0);
        // The first line string in file order is the level 3 feature of the GeoJSON; the one on
        // level 7 comes after it.
        const OdDgElement* line = FindType(*db, kDgLineString);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->points.size(), 2u);
        EXPECT_NEAR(line->points[0].x, 0, 1e-3);
        EXPECT_NEAR(line->points[1].x, 100, 1e-3);
        EXPECT_NEAR(line->points[1].y, 50, 1e-3);
        EXPECT_EQ(line->level, 3);
        EXPECT_EQ(line->color, 5);
        EXPECT_EQ(line->weight, 2);
        EXPECT_EQ(line->style, 1);
        const OdDgElement* text = FindType(*db, kDgText);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, "Hi");
        EXPECT_NEAR(text->origin.x, 50, 1e-3);
        EXPECT_NEAR(text->origin.y, 25, 1e-3);
        const OdDgElement* shape = FindType(*db, kDgShape);
        ASSERT_NE(shape, nullptr);
        // The polygon ring repeats its first point at the end, so a triangle reads back as 4
        // points.
        EXPECT_EQ(shape->points.size(), 4u);
        // Four features lie on two levels, so the list has an entry for each level in use rather
        // than for each element.
        ASSERT_EQ(db->levels.size(), 2u);
        EXPECT_EQ(db->levels[0].name, "3");
        EXPECT_EQ(db->levels[1].entryId, 7);
        OdGeExtents3d ext = db->extents();
        EXPECT_NEAR(ext.min.x, 0, 1e-3);
        EXPECT_NEAR(ext.max.x, 100, 1e-3);
        EXPECT_NEAR(ext.max.y, 50, 1e-3);
    }
}

TEST(DgnRead, MasterUnitNames) {
    // A unit name that isn't recognised, such as "xx", gives 0 mm and not an error, so callers can
    // tell an unknown scale from a real one.
    const struct { const char* unit; double mm; } cases[] = {{"mm", 1.0}, {"in", 25.4}, {"ft", 304.8}, {"xx", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        std::string path = dgntest::GdalDesign(c.unit, false);
        ASSERT_FALSE(path.empty());
        EXPECT_DOUBLE_EQ(odDgReadFile(path)->masterUnitMM(), c.mm);
    }
}

// The reader's message for these bytes, or an empty string when they read without error.
// Exceptions of types other than OdError pass through and fail the calling test.
std::string ErrorOf(const std::vector<uint8_t>& bytes) {
    try {
        odDgRead(bytes.data(), bytes.size());
    } catch (const OdError& e) {
        return e.description();
    }
    return {};
}

TEST(DgnRead, RefusedAndDamagedFiles) {
    // The writer puts a 1536-byte first record before the line, so the line starts at offset 1536
    // and its count of words to follow is at 1538. That is why the damaged cases name offset 1536.
    std::vector<uint8_t> good = IsffWriter().Line(1, 0, 0, 10, 10).Bytes();
    ASSERT_EQ(ErrorOf(good), "");
    std::vector<uint8_t> v8 = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::vector<uint8_t> zeroLength = good, pastEnd = good;
    IsffWriter::W16(zeroLength, 1538, 0);       // the line's words to follow
    // 0x7FFF words make a record of 4 + 2 * 32767 = 65538 bytes, far more than the file holds.
    IsffWriter::W16(pastEnd, 1538, 0x7FFF);
    // A line string claiming 60 000 vertices in a record of 48 bytes.
    std::vector<uint8_t> manyVertices(48, 0);
    manyVertices[1] = 4;
    // 22 words to follow give 4 + 2 * 22 = 48 bytes, so the record's own length is right and the
    // vertex count is the one thing wrong with it.
    IsffWriter::W16(manyVertices, 2, 22);
    IsffWriter::W16(manyVertices, 36, 60000);
    // A cell's length counts from after its first 19 words, and its 92-byte header has 46 words,
    // so 27 is the least that covers the header. A length of 10 ends inside the header, and 5000
    // runs past the end of the file.
    const struct { const char* name; std::vector<uint8_t> bytes; std::string error; } cases[] = {
        {"V8", v8, kDgnV8Refusal},
        {"three bytes", {0x08, 0x09, 0xFE}, "Invalid Drawing"},
        {"other magic", {'A', 'C', '1', '0', '1', '5'}, "Invalid Drawing"},
        {"length past the end", pastEnd, "offset 1536"},
        {"length zero", zeroLength, "offset 1536"},
        {"cell containing itself", IsffWriter().Cell(1, 10).Bytes(), "offset 1536"},
        {"cell past the end", IsffWriter().Cell(1, 5000).Bytes(), "offset 1536"},
        {"vertex count past the record", IsffWriter().Raw(manyVertices).Bytes(), "offset 1536"},
        {"level symbology cut short", IsffWriter().LevelSymbology({{3, 5, 2, 1}}, 10).Bytes(), "offset 1536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text may be any part of the message. A damaged file that reads without
        // error gives an empty message, which fails here too.
        EXPECT_NE(ErrorOf(c.bytes).find(c.error), std::string::npos) << ErrorOf(c.bytes);
    }
}

// Each level in use takes its colour, weight and style from the level
// symbology; a level without symbology words, or a design without the
// record, has 0 for all three. The record is written back as read.
TEST(DgnRead, LevelSymbology) {
    struct Level {
        int entry, color, weight, style;
    };
    // Level 9 has symbology but no element, so it is not expected in the list; level 12 is the
    // reverse and is expected with zeros. The lines themselves have colour 0, so the 5 and 200 can
    // come only from the symbology record. Weight 31 with style 7 fills every bit of their shared
    // byte.
    const std::vector<uint8_t> with = IsffWriter()
                                          .LevelSymbology({{3, 5, 2, 1}, {7, 200, 31, 7}, {9, 4, 1, 2}})
                                          .Line(3, 0, 0, 1, 1)
                                          .Line(7, 0, 0, 2, 2)
                                          .Line(12, 0, 0, 3, 3)
                                          .Bytes();
    const std::vector<uint8_t> without = IsffWriter().Line(3, 0, 0, 1, 1).Line(7, 0, 0, 2, 2).Bytes();
    const struct { const char* name; std::vector<uint8_t> bytes; std::vector<Level> levels; } cases[] = {
        {"with symbology", with, {{3, 5, 2, 1}, {7, 200, 31, 7}, {12, 0, 0, 0}}},
        {"without", without, {{3, 0, 0, 0}, {7, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OdDgDatabasePtr db = odDgRead(c.bytes.data(), c.bytes.size());
        const std::vector<uint8_t> written = db->write();
        OdDgDatabasePtr again = odDgRead(written.data(), written.size());
        // The same expectations hold for the design as read and for the one written and read
        // again.
        for (const OdDgDatabasePtr& d : {db, again}) {
            ASSERT_EQ(d->levels.size(), c.levels.size());
            for (size_t i = 0; i < c.levels.size(); ++i) {
                SCOPED_TRACE(c.levels[i].entry);
                EXPECT_EQ(d->levels[i].entryId, c.levels[i].entry);
                EXPECT_EQ(d->levels[i].colorIndex, c.levels[i].color);
                EXPECT_EQ(d->levels[i].weight, c.levels[i].weight);
                EXPECT_EQ(d->levels[i].style, c.levels[i].style);
            }
        }
    }
}

TEST(DgnRead, CutDesignsFailWithTheOffsetOrReadLess) {
    std::string path = dgntest::GdalDesign("mm", false);
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = dgntest::ReadBytes(path);
    for (int tenth = 1; tenth < 10; ++tenth) {
        SCOPED_TRACE(tenth);
        // Multiplying before dividing keeps the cut close to the exact tenth: 2005 bytes at tenth
        // 3 leave 601.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() * size_t(tenth) / 10));
        std::string error = ErrorOf(cut);
        // A cut at a record boundary is a shorter design; anywhere else the
        // offset of the record is named.
        if (!error.empty()) {
            EXPECT_NE(error.find("offset"), std::string::npos) << error;
        }
    }
}

TEST(DgnRead, NestingIsBounded) {
    // Each length is 27 words for the rest of the cell's own header plus 46 for each cell inside
    // it: 901 for the first, 27 for the last. All 20 cells therefore end at the same byte, and
    // depth is the one thing left to refuse.
    IsffWriter w;
    // 20 cells each holding the rest.
    for (int i = 0; i < 20; ++i) w.Cell(1, (20 - i - 1) * 46 + 27);
    std::string error = ErrorOf(w.Bytes());
    EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
}

TEST(DgnWrite, RecordsAsReadWithChangedMasks) {
    std::string path = dgntest::GdalDesign("mm", false);
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = dgntest::ReadBytes(path);
    OdDgDatabasePtr db = odDgRead(bytes.data(), bytes.size());
    std::vector<uint8_t> again = db->write();
    OdDgDatabasePtr db2 = odDgRead(again.data(), again.size());
    ASSERT_EQ(db2->elements.size(), db->elements.size());
    for (size_t i = 0; i < db->elements.size(); ++i) EXPECT_EQ(db2->elements[i].raw, db->elements[i].raw) << i;
    // findLevel takes the level number, not a position in the list. The change is made on the
    // level alone, so write() has to carry it into the bytes, and level 3 must stay shown.
    db->findLevel(7)->display = false;
    std::vector<uint8_t> hidden = db->write();
    OdDgDatabasePtr db3 = odDgRead(hidden.data(), hidden.size());
    EXPECT_FALSE(db3->findLevel(7)->display);
    EXPECT_TRUE(db3->findLevel(3)->display);
}

TEST(DgnModel, PaletteFallsBackToTheDefault) {
    OdDgDatabase db;
    EXPECT_EQ(db.currentPalette(), OdDgDatabase::defaultPalette());
    // The flag alone doesn't replace the default palette while the table is still as constructed;
    // setting one entry below does.
    db.hasColorTable = true;
    EXPECT_EQ(db.currentPalette(), OdDgDatabase::defaultPalette());
    db.colorTable[3] = 0x123456;
    EXPECT_EQ(db.currentPalette()[3], 0x123456u);
}

// The text between the two attachments checks that other elements neither end the list nor enter
// it. The file name keeps its "REFDIR:" prefix as stored.
TEST(DgnModel, ReferencesAreReadInOrder) {
    std::vector<uint8_t> bytes =
        IsffWriter().Reference("REFDIR:plan.dgn", "plan").Text(1, 0, 0, "x").Reference("b.dgn", "b", false).Bytes();
    OdDgDatabasePtr db = odDgRead(bytes.data(), bytes.size());
    ASSERT_EQ(db->references.size(), 2u);
    EXPECT_EQ(db->references[0].fileName, "REFDIR:plan.dgn");
    EXPECT_EQ(db->references[0].logicalName, "plan");
    EXPECT_TRUE(db->references[0].display);
    EXPECT_DOUBLE_EQ(db->references[0].scale, 1.0);
    EXPECT_EQ(db->references[1].fileName, "b.dgn");
    EXPECT_FALSE(db->references[1].display);
}

}  // namespace

namespace {

TEST(DgnModel, StylesBecomeDashes) {
    // A 100-unit line of style 2 (2 mm drawn, 1 mm gap) at 1 unit a millimetre.
    std::vector<uint8_t> bytes = IsffWriter().Line(1, 0, 0, 100, 0).Bytes();
    // Style is in the low three bits of this byte and weight in the five above.
    bytes[1536 + 34] = 2;  // style 2, weight 0
    OdDgDatabasePtr db = odDgRead(bytes.data(), bytes.size());
    // At 1 unit a millimetre a dash and its gap take 3 units, so dashes start at 0, 3, ... 99,
    // which is 34 pieces; the first ends at 2 and the last is cut at 100. At 1e-9 the line would
    // need over 33 thousand million dashes.
    const struct { double unitsPerMM; size_t pieces; double firstEnd; } cases[] = {
        {0, 1, 100}, {1, 34, 2}, {1e-9, 1, 100}};  // no dashes; dashes; too many dashes: solid
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unitsPerMM);
        OdDbDatabasePtr d = odDgMakeDrawing(*db, db->currentPalette(), c.unitsPerMM);
        const auto& ents = d->blocks[0].entities;
        ASSERT_EQ(ents.size(), c.pieces);
        EXPECT_NEAR(ents[0].points.back().x, c.firstEnd, 1e-9);
        // Dashed or solid, the last piece must reach the end of the line; when solid, it is also
        // the first piece.
        EXPECT_NEAR(ents.back().points.back().x, 100, 1e-9);
    }
}

}  // namespace
