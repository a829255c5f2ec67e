// The DXF reader against files written by ezdxf and GDAL, and against cut,
// damaged and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/cadkit/cadkit.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// One file's entry in the manifest, to be compared with what the reader finds. Layers are a set,
// so their order does not count.
struct Expected {
    std::string version;
    std::set<std::string> layers;
    std::map<std::string, int> counts;
};

// A FILE line makes its name current, and the VERSION, LAYER and COUNT lines after it fill that
// entry, so FILE must come first. Other keys are passed over. A manifest that cannot be opened
// gives an empty map, which the caller must check for.
std::map<std::string, Expected> ReadManifest(const std::string& path) {
    std::map<std::string, Expected> files;
    std::ifstream in(path);
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        // The value is all of the line after the key and one separator, so names keep their
        // spaces: "LAYER Red lines" gives "Red lines". A key on its own gives an empty value, as
        // substr would throw for a start past the end.
        std::string rest = line.size() > key.size() + 1 ? line.substr(key.size() + 1) : "";
        if (key == "FILE") current = rest;
        else if (key == "VERSION") files[current].version = rest;
        else if (key == "LAYER") files[current].layers.insert(rest);
        else if (key == "COUNT") {
            std::string type;
            int n = 0;
            ls >> type >> n;
            files[current].counts[type] = n;
        }
    }
    return files;
}

// Counts the entities that stand directly in model space by type name; an insert counts as one and
// its block's content is not followed. A database without model space gives an empty map.
std::map<std::string, int> ModelCounts(const OdDbDatabase& db) {
    std::map<std::string, int> counts;
    int ms = db.modelSpace();
    if (ms < 0) return counts;
    for (const auto& e : db.blocks[size_t(ms)].entities) counts[odDbTypeName(e.type)]++;
    return counts;
}

TEST(CadkitDxf, FilesOfTheIndependentWritersReadAsTheyReportThem) {
    const std::string& dir = CadkitFixtures();
    auto files = ReadManifest(dir + "/manifest.txt");
    // Keeps the loop below from passing on a missing or shortened manifest.
    ASSERT_GE(files.size(), 9u);
    OdDbHostAppServices services;
    for (const auto& [name, want] : files) {
        SCOPED_TRACE(name);
        OdDbDatabasePtr db;
        try {
            db = services.readFile(dir + "/" + name);
        } catch (const OdError& e) {
            // FAIL returns from the test, so the unset db is not used below.
            FAIL() << e.description();
        }
        EXPECT_EQ(db->version, odVersionFromString(want.version));
        std::set<std::string> layers;
        for (const auto& l : db->layers) layers.insert(l.name);
        EXPECT_EQ(layers, want.layers);
        // The maps must be equal both ways: a type the reader loses and a type it invents both
        // fail.
        EXPECT_EQ(ModelCounts(*db), want.counts);
        EXPECT_EQ(db->fileName, dir + "/" + name);
    }
}

TEST(CadkitDxf, ContentOfTheWrittenFiles) {
    OdDbHostAppServices services;
    auto db = services.readFile(CadkitFixtures() + "/R2000.dxf");
    int ms = db->modelSpace();
    ASSERT_GE(ms, 0);
    const auto& ents = db->blocks[size_t(ms)].entities;
    // The first line on layer "Walls", colour by layer (red).
    ASSERT_EQ(ents[0].type, OdDbType::Line);
    EXPECT_EQ(db->layers[size_t(ents[0].layer)].name, "Walls");
    EXPECT_EQ(db->layers[size_t(ents[0].layer)].color, 1);
    EXPECT_EQ(ents[0].points[1], (OdGePoint3d{100, 0, 0}));
    // Each flag needs just one matching entity anywhere in model space, so the fixture's order
    // matters only for its first entity.
    bool sawBulge = false, sawSolidHatch = false, sawPattern = false, sawUmlaut = false;
    for (const auto& e : ents) {
        if (e.type == OdDbType::LwPolyline && !e.bulges.empty() && e.bulges[0] == 0.5) sawBulge = true;
        if (e.type == OdDbType::Hatch && e.solidFill && e.loops.size() == 1 && e.loops[0].points.size() == 4)
            sawSolidHatch = true;
        if (e.type == OdDbType::Hatch && !e.solidFill && !e.pattern.empty()) sawPattern = true;
        if (e.type == OdDbType::Text && e.text == "\xC3\x84rger \xE2\x82\xAC") sawUmlaut = true;
        if (e.type == OdDbType::Insert) {
            EXPECT_EQ(db->blocks[size_t(e.block)].name, "MARK");
        }
        if (e.type == OdDbType::Dimension) {
            EXPECT_GE(e.block, 0);
        }
    }
    EXPECT_TRUE(sawBulge);
    EXPECT_TRUE(sawSolidHatch);
    EXPECT_TRUE(sawPattern);
    EXPECT_TRUE(sawUmlaut);
    // Layouts and the active viewport.
    EXPECT_GE(db->findLayout("Model"), 0);
    EXPECT_GE(db->findLayout("Layout1"), 0);
    bool active = false;
    for (const auto& v : db->viewports) active = active || v.name == "*Active" || v.name == "*ACTIVE";
    EXPECT_TRUE(active);
}

// Apart from the layer name of the fixture, each case writes one TEXT entity with raw bytes under
// the given version and code page and expects its UTF-8 form back.
TEST(CadkitDxf, CodePagesAndEscapes) {
    OdDbHostAppServices services;
    auto db = services.readFile(CadkitFixtures() + "/cp1251.dxf");
    EXPECT_GE(db->findLayer("\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B"), 0);  // "Стены"
    // Before AC1021 without a code page: windows-1252; from AC1021 UTF-8; \U+ everywhere.
    struct Case {
        const char* acadver;
        const char* codepage;
        // Some literals are split because the b after \xC4 would be read as a further hex digit.
        // Byte 0x80 is the euro sign in windows-1252, while from AC1021 on the named code page is
        // ignored and C3 84 stays as it is. In \U+zz no hex digits follow, so it is kept as text.
        std::string raw;
        std::string text;
    } cases[] = {
        {"AC1015", nullptr, "\xC4" "b", "\xC3\x84" "b"},
        {"AC1015", "ANSI_1252", "\x80", "\xE2\x82\xAC"},
        {"AC1015", "ANSI_1250", "\x8A", "\xC5\xA0"},
        {"AC1024", "ANSI_1252", "\xC3\x84", "\xC3\x84"},
        {"AC1009", nullptr, "a\\U+00C4b", "a\xC3\x84" "b"},
        {"AC1032", nullptr, "\\U+20AC\\U+zz", "\xE2\x82\xAC\\U+zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acadver + std::string(" ") + c.raw);
        DxfText t;
        t.Header(c.acadver, c.codepage);
        t.Section("ENTITIES");
        t.Add(0, "TEXT").Add(8, "0").Add(10, "0").Add(20, "0").Add(40, "1").Add(1, c.raw);
        t.End();
        auto d = t.Read(true);
        const auto& ents = d->blocks[size_t(d->modelSpace())].entities;
        ASSERT_EQ(ents.size(), 1u);
        EXPECT_EQ(ents[0].text, c.text);
    }
}

// Checks both directions: signature to code, and code to product name. An unknown signature such
// as AC1016 gives -1, and the codes -1, 28, 30 and 33 give plain "AutoCAD".
TEST(CadkitDxf, VersionCodesAndNames) {
    struct Case {
        const char* text;
        int code;
        const char* name;
    } cases[] = {
        {"AC1001", 8, "AutoCAD 2.5"},         {"AC1009", 16, "AutoCAD R11/12/LT2"}, {"AC1012", 19, "AutoCAD R13/LT95"},
        {"AC1014", 21, "AutoCAD R14/LT97/LT98"}, {"AC1015", 23, "AutoCAD 2000-2002"}, {"AC1018", 25, "AutoCAD 2004-2006"},
        {"AC1021", 27, "AutoCAD 2007"},       {"AC1024", 29, "AutoCAD 2010"},       {"AC1027", 31, "AutoCAD 2013"},
        {"AC1032", 33, "AutoCAD"},            {"AC1.2", 1, "AutoCAD 1.2"},          {"AC2.10", 4, "AutoCAD 2.0"},
        {"AC1016", -1, "AutoCAD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(odVersionFromString(c.text), c.code) << c.text;
        EXPECT_EQ(odVersionName(c.code), c.name) << c.text;
    }
    EXPECT_EQ(odVersionName(28), "AutoCAD");
    EXPECT_EQ(odVersionName(30), "AutoCAD");
}

// Input that starts with a DWG signature gets the message with the product name, other input the
// plain one, even a lone LINE outside any section or no bytes at all. Lenient reading refuses
// these just as strict reading does.
TEST(CadkitDxf, DwgAndGarbageAreRefusedWithTheirTexts) {
    struct Case {
        // The first case passes the length 11 because a string built from the bare literal would
        // end at the first zero byte.
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::string("AC1018\0\0\0\0\0", 11),
         "DWG drawings cannot be read by this build (AutoCAD 2004-2006). Save the drawing as DXF and open that."},
        {std::string("AC1015") + std::string(100, '\x01'),
         "DWG drawings cannot be read by this build (AutoCAD 2000-2002). Save the drawing as DXF and open that."},
        {"hello world\nthis is no drawing\n", "The file is not a DXF file"},
        {"", "The file is not a DXF file"},
        {"  0\nLINE\n  8\n0\n", "The file is not a DXF file"},
    };
    for (const auto& c : cases)
        for (bool strict : {true, false}) {
            try {
                odReadDxf(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), strict);
                ADD_FAILURE() << "read " << c.bytes;
            } catch (const OdError& e) {
                EXPECT_EQ(e.description(), c.text);
            }
        }
}

TEST(CadkitDxf, CutFilesFailStrictlyAndRecoverLeniently) {
    for (const char* name : {"R2000.dxf", "R2000_bin.dxf", "R12.dxf"}) {
        std::string data = ReadWholeFile(CadkitFixtures() + "/" + name);
        // Strict reading of the whole file must work first. The size is the number of entity types
        // found, not of entities, and only has to be above zero.
        size_t full = ModelCounts(*odReadDxf(reinterpret_cast<const unsigned char*>(data.data()), data.size(), true))
                          .size();
        ASSERT_GT(full, 0u);
        size_t recovered = 0;
        for (int tenth = 1; tenth < 10; ++tenth) {
            SCOPED_TRACE(std::string(name) + " cut at tenth " + std::to_string(tenth));
            // The cuts keep 10 to 90 percent of the bytes, so they can fall in the middle of a
            // group or a value.
            size_t n = data.size() * size_t(tenth) / 10;
            const auto* p = reinterpret_cast<const unsigned char*>(data.data());
            EXPECT_THROW(odReadDxf(p, n, true), OdError);
            try {
                auto db = odReadDxf(p, n, false);
                ASSERT_TRUE(db);
                EXPECT_GE(db->findLayout("Model"), 0);
                ++recovered;
            } catch (const OdError& e) {
                EXPECT_FALSE(e.description().empty());
            }
        }
        // Of the nine cuts at most one may fail to give a drawing.
        EXPECT_GE(recovered, 8u) << name;
    }
}

TEST(CadkitDxf, LimitsOfTheReader) {
    // A count of 2^31 vertices in a short file.
    {
        // 2147483648 is one more than a signed 32-bit integer holds, and a single vertex follows
        // it. Strict reading must refuse the count; lenient reading keeps the LINE that came
        // before.
        DxfText t;
        t.Header("AC1015");
        t.Section("ENTITIES");
        t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "0").Add(11, "1").Add(21, "1");
        t.Add(0, "LWPOLYLINE").Add(8, "0").Add(90, "2147483648").Add(10, "0").Add(20, "0");
        t.End();
        try {
            t.Read(true);
            ADD_FAILURE();
        } catch (const OdError& e) {
            EXPECT_NE(e.description().find("Count exceeds the data"), std::string::npos) << e.description();
        }
        auto db = t.Read(false);
        EXPECT_EQ(ModelCounts(*db)["LINE"], 1);
    }
    // Non-finite coordinates: the entity is dropped, the rest read.
    {
        // Strict reading does not fail on these. The LINE with nan and the CIRCLE with inf are
        // dropped and counted together under one key, hence 2; the LINE with 1e400 stays, with its
        // end at (0, 1).
        DxfText t;
        t.Header("AC1015");
        t.Section("ENTITIES");
        t.Add(0, "LINE").Add(8, "0").Add(10, "nan").Add(20, "0").Add(11, "1").Add(21, "1");
        t.Add(0, "CIRCLE").Add(8, "0").Add(10, "0").Add(20, "0").Add(40, "inf");
        t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "0").Add(11, "1e400").Add(21, "1");
        t.Add(0, "POINT").Add(8, "0").Add(10, "3").Add(20, "4");
        t.End();
        auto db = t.Read(true);
        auto counts = ModelCounts(*db);
        EXPECT_EQ(counts["POINT"], 1);
        EXPECT_EQ(counts["CIRCLE"], 0);
        EXPECT_EQ(db->skipped["(non-finite)"], 2);
        EXPECT_EQ(counts["LINE"], 1);  // 1e400 is out of range and read as 0
    }
    // Unknown entities are counted and skipped; a block inserting itself
    // draws itself once; inserts nest 16 deep.
    for (int depth : {1, 16, 17, 40}) {
        // The outermost insert is N(depth - 1), which leads down to the line in N0. With depth 16,
        // fifteen inner inserts shift the line by 15, so it ends at x = 16; with 17 the chain is
        // one level too deep and adds nothing.
        SCOPED_TRACE(depth);
        DxfText t;
        t.Header("AC1015");
        t.Section("BLOCKS");
        t.Add(0, "BLOCK").Add(2, "SELF").Add(10, "0").Add(20, "0");
        t.Add(0, "INSERT").Add(8, "0").Add(2, "SELF").Add(10, "1").Add(20, "0");
        t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "-1").Add(11, "0").Add(21, "-2");
        t.Add(0, "ENDBLK");
        // N0 holds a line from x 0 to 1; N(i) inserts N(i-1) one unit to the right.
        for (int i = 0; i < depth; ++i) {
            t.Add(0, "BLOCK").Add(2, "N" + std::to_string(i)).Add(10, "0").Add(20, "0");
            if (i) t.Add(0, "INSERT").Add(8, "0").Add(2, "N" + std::to_string(i - 1)).Add(10, "1").Add(20, "0");
            else t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "0").Add(11, "1").Add(21, "0");
            t.Add(0, "ENDBLK");
        }
        t.EndSection();
        t.Section("ENTITIES");
        t.Add(0, "INSERT").Add(8, "0").Add(2, "SELF").Add(10, "0").Add(20, "0");
        t.Add(0, "WIPEOUT").Add(8, "0").Add(10, "0");
        t.Add(0, "INSERT").Add(8, "0").Add(2, "N" + std::to_string(depth - 1)).Add(10, "0").Add(20, "0");
        t.End();
        auto db = t.Read(true);
        EXPECT_EQ(db->skipped["WIPEOUT"], 1);
        OdGeExtents3d e = db->blockExtents(db->modelSpace());
        ASSERT_TRUE(e.isValid());
        EXPECT_DOUBLE_EQ(e.min.y, -2);  // SELF's line, once
        // SELF's line lies between y -1 and -2 and the chain's line at y 0, so the top edge tells
        // whether the chain was drawn.
        if (depth <= 16) {
            EXPECT_DOUBLE_EQ(e.max.x, depth);
            EXPECT_DOUBLE_EQ(e.max.y, 0);
        } else {
            EXPECT_DOUBLE_EQ(e.max.y, -1);  // nothing of the chain
        }
    }
}

TEST(CadkitDxf, DataEndingAfterAnEntitysNameEnds) {
    // The last group is an entity's name: lenient reading keeps what came
    // before; strict reading reports the missing end.
    for (const char* last : {"WIPEOUT", "LINE", "POLYLINE", "INSERT", "HATCH", "ENDSEC"}) {
        SCOPED_TRACE(last);
        DxfText t;
        t.Section("ENTITIES");
        t.Add(0, "POINT").Add(8, "0").Add(10, "1").Add(20, "2");
        // No EOF follows, so strict reading fails for ENDSEC too, although that closes the
        // section.
        t.Add(0, last);
        EXPECT_THROW(t.Read(true), OdError);
        auto db = t.Read(false);
        EXPECT_GE(ModelCounts(*db)["POINT"], 1);
    }
}

// Binary DXF has one-byte group codes in R12 files and two-byte codes in later ones; the pairs
// cover both. The ASCII twin supplies the expected result, so no numbers are stored here.
TEST(CadkitDxf, BinaryOfBothCodeWidthsReadsLikeAscii) {
    OdDbHostAppServices services;
    for (const char* pair : {"R12", "R2000", "R2018"}) {
        SCOPED_TRACE(pair);
        auto a = services.readFile(CadkitFixtures() + "/" + pair + ".dxf");
        auto b = services.readFile(CadkitFixtures() + "/" + pair + "_bin.dxf");
        EXPECT_EQ(ModelCounts(*a), ModelCounts(*b));
        EXPECT_EQ(a->version, b->version);
        EXPECT_EQ(a->layers.size(), b->layers.size());
        OdGeExtents3d ea = a->blockExtents(a->modelSpace()), eb = b->blockExtents(b->modelSpace());
        EXPECT_NEAR(ea.max.x, eb.max.x, 1e-9);
        EXPECT_NEAR(ea.min.y, eb.min.y, 1e-9);
    }
}

TEST(CadkitDxf, R12GetsTheModelAndOnePaperLayout) {
    OdDbHostAppServices services;
    auto db = services.readFile(CadkitFixtures() + "/R12.dxf");
    // R12 files hold no layout objects, so these two come from the reader itself.
    ASSERT_EQ(db->layouts.size(), 2u);
    EXPECT_EQ(db->layouts[0].name, "Model");
    EXPECT_EQ(db->layouts[0].tabOrder, 0);
    EXPECT_EQ(db->layouts[1].tabOrder, 1);
    EXPECT_EQ(db->layouts[0].block, db->modelSpace());
}

TEST(CadkitDxf, ManyLayersKeepTheirTableOrderAndEntitiesTheirLayer) {
    // 20 000 layers, an entity on each, in the reverse order; a second entry of a
    // name in another case is the same layer, read again in its row.
    constexpr int kLayers = 20000;
    DxfText t;
    t.Header("AC1009");
    t.Section("TABLES");
    t.Add(0, "TABLE").Add(2, "LAYER");
    for (int i = 0; i < kLayers; ++i) t.Add(0, "LAYER").Add(2, "L" + std::to_string(i)).Add(70, "0").Add(62, "7");
    // Row 5 was read with colour 7; this entry must overwrite it with 1 without adding a row.
    t.Add(0, "LAYER").Add(2, "l5").Add(70, "0").Add(62, "1");
    t.Add(0, "ENDTAB");
    t.EndSection();
    t.Section("ENTITIES");
    for (int i = kLayers; i-- > 0;)
        t.Add(0, "POINT").Add(8, "L" + std::to_string(i)).Add(10, std::to_string(i)).Add(20, "0");
    t.Add(0, "POINT").Add(8, "NEW").Add(10, "0").Add(20, "0");
    t.End();
    auto db = t.Read(true);
    // No layer may be placed before the table's first row; layer "0", which the table lacks, comes
    // after it.
    const int first = 0;  // the table's order as read
    for (int i : {0, 6, 12345, kLayers - 1}) {
        const std::string name = "L" + std::to_string(i);
        EXPECT_EQ(db->findLayer(name), first + i) << name;
        EXPECT_EQ(db->layers[size_t(first + i)].name, name);
    }
    EXPECT_EQ(db->findLayer("L5"), first + 5);
    EXPECT_EQ(db->layers[size_t(first + 5)].color, 1);
    EXPECT_EQ(db->layers[size_t(db->findLayer("new"))].name, "NEW");
    EXPECT_EQ(db->layers.size(), size_t(kLayers) + 2) << "NEW and 0 after the table";
    // A reference into blocks: use it only until the push_back below, which may move the elements.
    const OdDbBlock& model = db->blocks[size_t(db->modelSpace())];
    ASSERT_EQ(model.entities.size(), size_t(kLayers) + 1);
    EXPECT_EQ(model.entities[0].layer, db->findLayer("L19999"));
    // The reverse order puts L0's point at index 19999, just before the one on NEW.
    EXPECT_EQ(model.entities[kLayers - 1].layer, first);

    // The lookups follow the tables as they change: appended, renamed, cut.
    EXPECT_EQ(db->findBlock("*model_space"), db->modelSpace());
    const int added = db->ensureLayer("Added");
    EXPECT_EQ(added, int(db->layers.size()) - 1);
    EXPECT_EQ(db->findLayer("ADDED"), added);
    // The name is changed directly in the vector, with no call that tells the database, so the
    // lookup must notice by itself: the old name gives -1 and the new one the same row.
    db->layers[size_t(first)].name = "Renamed";
    EXPECT_EQ(db->findLayer("L0"), -1);
    EXPECT_EQ(db->findLayer("renamed"), first);
    db->layers.resize(size_t(first) + 1);
    EXPECT_EQ(db->findLayer("L1"), -1);
    EXPECT_EQ(db->findLayer("Renamed"), first);
    OdDbBlock b;
    b.name = "Part";
    db->blocks.push_back(b);
    EXPECT_EQ(db->findBlock("PART"), int(db->blocks.size()) - 1);
}

TEST(CadkitDxf, FilesOver2GiBAreRefused) {
    // A sparse file of 2 GiB: refused before a byte of it is read.
    std::string path = CadkitScratch() + "/huge.dxf";
    {
        std::ofstream f(path, std::ios::binary);
        // The seek goes to 2^31 and one byte is written there, so the size is 2147483649; the gap
        // before it is a hole that takes no disk space where the file system allows it.
        f.seekp((std::streamoff(1) << 31));
        f.put('\n');
    }
    OdDbHostAppServices services;
    try {
        services.readFile(path);
        ADD_FAILURE();
    } catch (const OdError& e) {
        EXPECT_EQ(e.description(), "Files of 2 GiB or more cannot be read");
    }
    std::remove(path.c_str());
}

}  // namespace
