// The DXF writer: every version it writes read back by our reader, by ezdxf's
// auditor and by GDAL; handles and their references; texts in both
// encodings; images and the kinds a version cannot hold; the stored preview;
// files replaced whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/cadkit/cadkit.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// Runs the command through the shell with stderr merged into out and returns its exit code. A
// command the shell cannot find gives 127; -1 means that no pipe could be opened, when out keeps
// its old content, or that the command did not exit normally.
int RunTool(const std::string& command, std::string& out) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out.clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A drawing with one entity of each kind the export writes, on two layers.
OdDbDatabasePtr Sample() {
    OdDbHostAppServices services;
    OdDbDatabasePtr db = services.createDatabase(true);
    OdDbLayer red;
    red.name = "Red lines";
    red.color = 1;
    red.trueColor = 0xFF0000;
    // The entities below name their layer by index, 1 for this one and 2 for the next, so the new
    // database must start with one layer and the order of the two pushes matters.
    db->layers.push_back(red);
    OdDbLayer blue;
    blue.name = "Bl\xC3\xBC" "e";  // "Blüe"
    blue.color = 5;
    blue.trueColor = 0x1020F0;
    db->layers.push_back(blue);
    // A reference into blocks, valid because no block is added after it.
    OdDbBlock& ms = db->blocks[size_t(db->modelSpace())];
    OdDbEntity line;
    line.type = OdDbType::Line;
    line.layer = 1;
    line.points = {{0, 0, 0}, {10, 5, 0}};
    line.thickness = 2;
    ms.entities.push_back(line);
    OdDbEntity circle;
    circle.type = OdDbType::Circle;
    circle.layer = 2;
    circle.points = {{10, 10, 0}};
    circle.radius = 5;
    circle.trueColor = 0x00FF00;
    // Index 3, green, is what remains of the colour in versions that cannot hold the true colour.
    circle.color = 3;
    ms.entities.push_back(circle);
    OdDbEntity arc;
    arc.type = OdDbType::Arc;
    arc.points = {{0, 0, 0}};
    arc.radius = 1;
    arc.start = 0;
    arc.end = 270;
    ms.entities.push_back(arc);
    OdDbEntity pl;
    pl.type = OdDbType::LwPolyline;
    pl.points = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
    // A bulge is the tangent of a quarter of the arc's angle: tan(22.5 degrees) = 0.41421, so the
    // edge from (4, 0) to (4, 3) is a quarter circle. Flag 1 below closes the outline.
    pl.bulges = {0, 0.41421356237309503, 0};
    pl.flags = 1;
    ms.entities.push_back(pl);
    OdDbEntity text;
    text.type = OdDbType::Text;
    text.points = {{1, 2, 0}};
    text.height = 2.5;
    // "Ä€ж" and a character outside the basic plane.
    text.text = "A\xC3\x84\xE2\x82\xAC\xD0\xB6 \xF0\x9F\x98\x80";
    ms.entities.push_back(text);
    return db;
}

// The codes of the versions under test, AC1006 to AC1027, as the map in the next test pairs them.
// 33, the code of AC1032, is not among them: writing it is refused.
const int kVersions[] = {13, 16, 19, 21, 23, 25, 27, 29, 31};

// File type 1 is DXF. An OdError from the writer is not caught here, so a refused version fails
// the calling test.
std::string Write(const OdDbDatabase& db, int version, const std::string& name) {
    std::string path = CadkitScratch() + "/" + name;
    db.writeFile(path, 1, version);
    return path;
}

// The groups of a DXF text as (code, value) pairs.
std::vector<std::pair<int, std::string>> Groups(const std::string& text) {
    // Lines go in twos, a code and its value; a last code without a value is dropped.
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(text);
    std::string c, v;
    while (std::getline(in, c) && std::getline(in, v)) {
        // The writer ends lines with CR LF and getline removes only the LF. The code line needs no
        // such step, as stoi skips leading blanks and stops at the CR.
        if (!v.empty() && v.back() == '\r') v.pop_back();
        out.push_back({std::stoi(c), v});
    }
    return out;
}

TEST(DxfWrite, EveryVersionWritesItsSignatureAndReadsBack) {
    OdDbDatabasePtr db = Sample();
    const std::map<int, const char*> signature = {{13, "AC1006"}, {16, "AC1009"}, {19, "AC1012"},
                                                  {21, "AC1014"}, {23, "AC1015"}, {25, "AC1018"},
                                                  {27, "AC1021"}, {29, "AC1024"}, {31, "AC1027"}};
    for (int v : kVersions) {
        SCOPED_TRACE(v);
        std::string path = Write(*db, v, "all" + std::to_string(v) + ".dxf");
        std::string bytes = ReadWholeFile(path);
        // The raw bytes are searched, so that a mistake the writer and the reader share would
        // still show.
        EXPECT_NE(bytes.find(std::string("$ACADVER\r\n  1\r\n") + signature.at(v) + "\r\n"), std::string::npos);
        EXPECT_EQ(odDxfVersionString(v), signature.at(v));

        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        EXPECT_EQ(back->version, v);
        const auto& ents = back->blocks[size_t(back->modelSpace())].entities;
        ASSERT_EQ(ents.size(), 5u);
        // LWPOLYLINE is written from R14 (21) on; older versions get the same vertices, bulges and
        // closed flag as a POLYLINE.
        EXPECT_EQ(ents[3].type, v >= 21 ? OdDbType::LwPolyline : OdDbType::Polyline);
        ASSERT_EQ(ents[3].points.size(), 3u);
        EXPECT_NEAR(ents[3].bulges[1], 0.41421356237309503, 1e-15);
        EXPECT_EQ(ents[3].flags & 1, 1);
        EXPECT_EQ(ents[1].radius, 5);
        EXPECT_EQ(ents[0].thickness, 2);
        EXPECT_EQ(ents[2].end, 270);
        // Texts survive in either encoding, the character beyond the basic
        // plane as two escapes before AC1021.
        EXPECT_EQ(ents[4].text, db->blocks[0].entities[4].text);
        // Texts before AC1021 are windows-1252 bytes with escapes.
        if (v < 27) {
            // In windows-1252 Ä is the byte C4 and the euro sign 80. U+0436 has no byte there and
            // becomes an escape. U+1F600 becomes its two surrogates: 1F600 - 10000 = F600 in hex,
            // whose upper ten bits give D83D and lower ten DE00.
            EXPECT_NE(bytes.find("A\xC4\x80\\U+0436 \\U+D83D\\U+DE00"), std::string::npos);
        } else {
            EXPECT_NE(bytes.find("A\xC3\x84\xE2\x82\xAC\xD0\xB6"), std::string::npos);
        }
        int red = back->findLayer("Red lines"), blue = back->findLayer("Bl\xC3\xBC" "e");
        ASSERT_GE(red, 0);
        ASSERT_GE(blue, 0);
        EXPECT_EQ(back->layers[size_t(red)].color, 1);
        EXPECT_EQ(back->layers[size_t(blue)].color, 5);
        // True colour is kept from AC1018 (25) on; before that -1 stands for no true colour, and
        // the index colour has to serve.
        EXPECT_EQ(back->layers[size_t(blue)].trueColor, v >= 25 ? 0x1020F0 : -1);
        EXPECT_EQ(ents[0].layer, red);
        EXPECT_EQ(ents[1].trueColor, v >= 25 ? 0x00FF00 : -1);
        EXPECT_EQ(ents[1].color, 3);
    }
}

// The sample with annotations: a block "TAG" of a circle and two attribute
// definitions, an insert of it with its two attributes (the second
// invisible), an attribute on its own, a rotated and a radial dimension with
// their blocks and style, and a leader from R13 on.
OdDbDatabasePtr Annotated(int version) {
    OdDbDatabasePtr db = Sample();
    // The list replaces the new database's own styles. Each style holds its settings as pairs of
    // group code and value text.
    db->dimStyles = {{"Standard", {}}, {"Arch", {{70, "0"}, {41, "0.25"}}}};
    // Builds an attribute or its definition. Both points are set to the same place, and only a
    // definition gets a prompt, the tag with a question mark.
    auto text = [](OdDbType type, const char* tag, const char* value, OdGePoint3d at, int flags) {
        OdDbEntity a;
        a.type = type;
        a.tag = tag;
        a.text = value;
        a.points = {at, at};
        a.height = 1.5;
        a.flags = flags;
        if (type == OdDbType::AttDef) a.prompt = std::string(tag) + "?";
        return a;
    };
    OdDbBlock tag;
    tag.name = "TAG";
    OdDbEntity circle;
    circle.type = OdDbType::Circle;
    circle.points = {{0, 0, 0}};
    circle.radius = 2;
    tag.entities = {circle, text(OdDbType::AttDef, "NUMBER", "0", {3, 0, 0}, 0),
                    text(OdDbType::AttDef, "ROOM", "", {3, -2, 0}, 1)};
    // All three blocks are added before ms is taken below: a push_back may move the blocks and
    // leave such a reference dangling.
    db->blocks.push_back(tag);
    OdDbBlock dims[2];
    for (int i = 0; i < 2; ++i) {
        // The names are *D1 and *D2; the line in each keeps the type a new entity starts with.
        dims[i].name = "*D" + std::to_string(i + 1);
        OdDbEntity l;
        l.points = {{0, 0, 0}, {10, 0, 0}};
        dims[i].entities.push_back(l);
        db->blocks.push_back(dims[i]);
    }
    OdDbBlock& ms = db->blocks[size_t(db->modelSpace())];
    OdDbEntity insert;
    insert.type = OdDbType::Insert;
    insert.blockName = "TAG";
    // An insert carries both the block's name and its index, and findBlock can give the index only
    // after the block was added.
    insert.block = db->findBlock("TAG");
    insert.points = {{20, 60, 0}};
    insert.rotation = 15;
    // Attributes hold their own drawing positions, not offsets from the insert: (23, 60) is the
    // insert at (20, 60) plus the definition's (3, 0), and it must come back unchanged in spite of
    // the insert's rotation.
    insert.attribs = {text(OdDbType::Attrib, "NUMBER", "17", {23, 60, 0}, 0),
                      text(OdDbType::Attrib, "ROOM", "Office", {23, 58, 0}, 1)};
    ms.entities.push_back(insert);
    ms.entities.push_back(text(OdDbType::Attrib, "LOOSE", "free", {70, 70, 0}, 0));
    OdDbEntity rotated;
    rotated.type = OdDbType::Dimension;
    // The low bits hold the kind, 0 for rotated and 4 for radial; 32 is the DXF flag for a block
    // used by this dimension alone.
    rotated.dimType = 32;
    rotated.blockName = "*D1";
    rotated.block = db->findBlock("*D1");
    rotated.style = "Arch";
    rotated.text = "<>";
    rotated.rotation = 30;
    // Points are told apart by their slot, so unused slots are filled with the origin to keep the
    // later ones in place: the radial dimension below needs slot 5.
    rotated.points = {{0, -10, 0}, {50, -10, 0}, {}, {0, 0, 0}, {100, 0, 0}, {}, {}};
    ms.entities.push_back(rotated);
    OdDbEntity radial = rotated;
    radial.dimType = 32 | 4;
    radial.blockName = "*D2";
    radial.block = db->findBlock("*D2");
    // No style of this name is in dimStyles; the reading test expects "Standard" in its place.
    radial.style = "Unknown";
    radial.radius = 4;
    radial.rotation = 0;
    radial.points = {{50, 25, 0}, {60, 30, 0}, {}, {}, {}, {57, 32, 0}, {}};
    ms.entities.push_back(radial);
    // The writer refuses leaders before R13, so the drawing goes without one there and has one
    // entity less.
    if (version >= 19) {
        OdDbEntity leader;
        leader.type = OdDbType::Leader;
        leader.style = "Arch";
        leader.points = {{10, 10, 0}, {15, 20, 0}, {25, 20, 0}};
        ms.entities.push_back(leader);
    }
    return db;
}

TEST(DxfWrite, HandlesAreUniqueAndEveryReferenceResolves) {
    for (int v : kVersions) {
        // R10 and R12 are passed over; the writer gives R12 no $HANDSEED to check against.
        if (v < 19) continue;
        SCOPED_TRACE(v);
        OdDbDatabasePtr db = Annotated(v);
        // Images need R14. The two entities share one definition, so several references to the
        // same handle are covered too.
        if (v >= 21) {
            OdDbImageDef def;
            def.id = "img1";
            def.file = "scan.tif";
            def.widthPixels = 100;
            def.heightPixels = 50;
            db->imageDefs.push_back(def);
            OdDbEntity img;
            img.type = OdDbType::Image;
            img.points = {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}};
            img.scaleX = 100;
            img.scaleY = 50;
            img.imageDef = "img1";
            img.imageFile = "scan.tif";
            db->blocks[0].entities.push_back(img);
            db->blocks[0].entities.push_back(img);  // two images of one definition
        }
        auto groups = Groups(db->dxfOut(v));
        std::set<unsigned long> handles;
        unsigned long seed = 0;
        std::vector<unsigned long> refs;
        for (size_t i = 0; i < groups.size(); ++i) {
            const auto& [c, val] = groups[i];
            // The seed's value is the group after the name, a hexadecimal number like the handles.
            if (c == 9 && val == "$HANDSEED") seed = std::stoul(groups[i + 1].second, nullptr, 16);
            // An object's own handle is in group 5, or in 105 for a dimension style. The seed's
            // value also has code 5 but names a free handle, so it must not be counted as taken.
            if ((c == 5 || c == 105) && !(i > 0 && groups[i - 1].second == "$HANDSEED")) {
                EXPECT_TRUE(handles.insert(std::stoul(val, nullptr, 16)).second) << "handle " << val << " twice";
            }
            // These codes point to other objects. They are only collected here, because a
            // reference may name an object that comes later in the file.
            if (c == 330 || c == 340 || c == 350 || c == 360) refs.push_back(std::stoul(val, nullptr, 16));
        }
        ASSERT_FALSE(handles.empty());
        // The set is sorted, so rbegin is the highest handle; the seed is the next one to give out
        // and must lie above it. A file without a seed leaves 0 and fails here.
        EXPECT_GT(seed, *handles.rbegin());
        for (unsigned long r : refs)
            if (r != 0) {
                // Handle 0 stands for no object and is passed over.
                EXPECT_TRUE(handles.count(r)) << std::hex << "reference " << r << " to nothing";
            }
    }
}

// Annotations in every version: the reader gets back the attributes with
// their tags, prompts and flags, the dimensions with their kind, points,
// block and style (one the table does not hold becomes "Standard"), the
// leader with its vertices; a dimension style keeps its settings from 2000
// on (the drawing is of 2018: older versions get the style by name); R12 and
// 2000 on pass ezdxf's audit but for the attribute on its own, which ezdxf
// takes out of model space.
TEST(DxfWrite, AnnotationsComeBackInEveryVersion) {
    for (int v : kVersions) {
        SCOPED_TRACE(v);
        OdDbDatabasePtr db = Annotated(v);
        std::string path = Write(*db, v, "notes" + std::to_string(v) + ".dxf");
        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        const auto& tag = back->blocks[size_t(back->findBlock("TAG"))].entities;
        ASSERT_EQ(tag.size(), 3u);
        EXPECT_EQ(tag[1].type, OdDbType::AttDef);
        EXPECT_EQ(tag[2].tag, "ROOM");
        EXPECT_EQ(tag[2].prompt, "ROOM?");
        EXPECT_EQ(tag[2].flags, 1);
        const auto& ents = back->blocks[size_t(back->modelSpace())].entities;
        // Five entities of the sample, the insert, the loose attribute and two dimensions make 9;
        // the leader is the tenth from R13 on.
        ASSERT_EQ(ents.size(), v >= 19 ? 10u : 9u);
        const OdDbEntity& insert = ents[5];
        ASSERT_EQ(insert.type, OdDbType::Insert);
        ASSERT_EQ(insert.attribs.size(), 2u);
        EXPECT_EQ(insert.attribs[1].tag, "ROOM");
        EXPECT_EQ(insert.attribs[1].text, "Office");
        EXPECT_EQ(insert.attribs[1].flags, 1);
        EXPECT_EQ(insert.attribs[0].points[0], (OdGePoint3d{23, 60, 0}));
        EXPECT_EQ(ents[6].type, OdDbType::Attrib);
        EXPECT_EQ(ents[6].tag, "LOOSE");
        for (size_t i : {7u, 8u}) {
            const OdDbEntity &d = ents[i], &want = db->blocks[size_t(db->modelSpace())].entities[i];
            ASSERT_EQ(d.type, OdDbType::Dimension);
            EXPECT_EQ(d.dimType, want.dimType);
            EXPECT_EQ(d.blockName, want.blockName);
            EXPECT_EQ(d.rotation, want.rotation);
            EXPECT_EQ(d.radius, want.radius);
            // Version 10 has no dimension styles.
            EXPECT_EQ(d.style, v < 16 ? "" : i == 7 ? "Arch" : "Standard");
            for (size_t p : {0u, 1u, 3u, 4u, 5u}) {
                // A point at the origin may be an unused slot, which need not be in the file, so
                // it is not compared.
                if (want.points[p] == OdGePoint3d{}) continue;
                EXPECT_EQ(d.points[p], want.points[p]) << i << " " << p;
            }
        }
        if (v >= 16) {
            // The search may find nothing, so the check against end must stop the test before arch
            // is dereferenced.
            auto arch = std::find_if(back->dimStyles.begin(), back->dimStyles.end(),
                                     [](const OdDbDimStyle& s) { return s.name == "Arch"; });
            ASSERT_NE(arch, back->dimStyles.end());
            const bool kept = std::count(arch->groups.begin(), arch->groups.end(), std::pair<int, std::string>{41, "0.25"});
            EXPECT_EQ(kept, v >= 23);
        }
        if (v >= 19) {
            EXPECT_EQ(ents[9].type, OdDbType::Leader);
            EXPECT_EQ(ents[9].points, db->blocks[size_t(db->modelSpace())].entities[9].points);
            EXPECT_EQ(ents[9].style, "Arch");
        }
        if (v == 16 || v >= 23) {
            std::string out;
            EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out), 0) << out;
            EXPECT_NE(out.find("Removed standalone ATTRIB"), std::string::npos) << out;
            // The counts show that the loose attribute was the single thing mended and that no
            // error was left.
            EXPECT_NE(out.find("Found 0 errors, applied 1 fixes"), std::string::npos) << out;
        }
    }
}

// A viewport of the paper layout comes back with its paper box and its view
// from R12 on (R12 keeps the view in extended data); R10 has no paper space.
TEST(DxfWrite, PaperViewportsComeBackFromR12On) {
    for (int v : kVersions) {
        SCOPED_TRACE(v);
        OdDbDatabasePtr db = Sample();
        OdDbEntity vp;
        vp.type = OdDbType::Viewport;
        vp.points = {{100, 100, 0}, {50, 25, 0}, {5, 5, 0}, {0, 0, 1}};
        vp.width = 150;
        vp.height = 100;
        vp.viewHeight = 80;
        vp.rotation = 10;
        vp.flags = 1;
        vp.viewportId = 2;
        db->blocks[size_t(db->findBlock("*Paper_Space"))].entities.push_back(vp);
        if (v < 16) {
            EXPECT_THROW(db->dxfOut(v), OdError);
            continue;
        }
        std::string path = Write(*db, v, "viewport" + std::to_string(v) + ".dxf");
        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        const auto& paper = back->blocks[size_t(back->findBlock("*Paper_Space"))].entities;
        // The drawing had a single viewport here; one added on the way by the writer or the reader
        // would show.
        ASSERT_EQ(paper.size(), 1u);
        const OdDbEntity& got = paper[0];
        EXPECT_EQ(got.type, OdDbType::Viewport);
        EXPECT_EQ(got.points, vp.points);
        EXPECT_EQ(got.width, 150);
        EXPECT_EQ(got.height, 100);
        EXPECT_EQ(got.viewHeight, 80);
        EXPECT_EQ(got.rotation, 10);
        EXPECT_EQ(got.viewportId, 2);
        if (v == 16 || v >= 23) {
            std::string out;
            EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out), 0) << out;
            EXPECT_NE(out.find("No errors found"), std::string::npos) << out;
        }
    }
}

TEST(DxfWrite, EzdxfAuditsAndGdalListsEveryEntity) {
    OdDbDatabasePtr db = Sample();
    for (int v : kVersions) {
        SCOPED_TRACE(v);
        std::string path = Write(*db, v, "tool" + std::to_string(v) + ".dxf");
        std::string out;
        // ezdxf audits R12 and 2000 on; it does not load R10, R13 and R14.
        if (v == 16 || v >= 23) {
            EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out), 0) << out;
            EXPECT_NE(out.find("No errors found"), std::string::npos) << out;
        }
        // ogrinfo opens the file read-only and prints the features of all layers; each starts with
        // "OGRFeature(", which the loop below counts.
        EXPECT_EQ(RunTool("ogrinfo -ro -al -q '" + path + "'", out), 0) << out;
        size_t features = 0;
        for (size_t at = out.find("OGRFeature("); at != std::string::npos; at = out.find("OGRFeature(", at + 1))
            ++features;
        EXPECT_EQ(features, 5u) << out;
        EXPECT_NE(out.find("Layer (String) = Red lines"), std::string::npos) << out;
    }
}

TEST(DxfWrite, ImagesNeedR14AndGoIntoTheImageDictionary) {
    OdDbDatabasePtr db = Sample();
    OdDbEntity img;
    img.type = OdDbType::Image;
    img.points = {{5, 5, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
    img.scaleX = 64;
    img.scaleY = 48;
    // No OdDbImageDef is added: the writer must make one from the entity, with its size taken from
    // scaleX and scaleY, which is why 64 pixels are expected back below.
    img.imageFile = "./pictures/scan.tif";
    db->blocks[0].entities.push_back(img);
    for (int v : {13, 16, 19}) {
        std::string path = CadkitScratch() + "/refused" + std::to_string(v) + ".dxf";
        try {
            db->writeFile(path, 1, v);
            ADD_FAILURE() << "written";
        } catch (const OdError& e) {
            EXPECT_NE(e.description().find("IMAGE"), std::string::npos) << e.description();
        }
        // The refusal must come before the file is created or leave nothing behind; each version
        // has its own name, so one pass cannot hide another's file.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    for (int v : {21, 23, 31}) {
        SCOPED_TRACE(v);
        std::string path = Write(*db, v, "image" + std::to_string(v) + ".dxf");
        std::string text = ReadWholeFile(path);
        EXPECT_NE(text.find("ACAD_IMAGE_DICT\r\n350"), std::string::npos);
        // The dictionary's key is the file name without folder and extension:
        // "./pictures/scan.tif" becomes "scan". Group 3 holds the key and 350 the handle of the
        // definition.
        EXPECT_NE(text.find("  3\r\nscan\r\n350"), std::string::npos);
        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        const auto& e = back->blocks[size_t(back->modelSpace())].entities.back();
        EXPECT_EQ(e.type, OdDbType::Image);
        EXPECT_EQ(e.imageFile, "./pictures/scan.tif");
        EXPECT_EQ(e.scaleX, 64);
        ASSERT_EQ(back->imageDefs.size(), 1u);
        EXPECT_EQ(back->imageDefs[0].widthPixels, 64);
        std::string out;
        if (v >= 23) {
            EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out), 0) << out;
            EXPECT_NE(out.find("No errors found"), std::string::npos) << out;
        }
    }
}

TEST(DxfWrite, ImageDisplayOptionsAndTheImageFrameSurvive) {
    // Each image keeps its own options (hidden, transparent, clipped); the
    // raster variables keep the frame switch.
    for (int frame : {0, 1}) {
        // A new drawing for each frame value, so the images do not pile up from one pass to the
        // next.
        OdDbDatabasePtr db = Sample();
        db->rasterVariables.imageFrame = frame;
        // The options are bits: 1 | 8 is 9 and 2 | 4 is 6, the numbers that ezdxf must print
        // below.
        for (int options : {0, 1, 1 | 8, 2 | 4}) {
            OdDbEntity img;
            img.type = OdDbType::Image;
            img.points = {{5, 5, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
            img.scaleX = 8;
            img.scaleY = 4;
            img.imageFile = "scan" + std::to_string(options) + ".tif";
            img.imageDisplay = options;
            db->blocks[0].entities.push_back(img);
        }
        std::string path = Write(*db, 31, "options" + std::to_string(frame) + ".dxf");
        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        EXPECT_EQ(back->rasterVariables.imageFrame, frame);
        std::vector<int> read;
        for (const auto& e : back->blocks[size_t(back->modelSpace())].entities)
            if (e.type == OdDbType::Image) read.push_back(e.imageDisplay);
        EXPECT_EQ(read, (std::vector<int>{0, 1, 1 | 8, 2 | 4}));
        std::string out;
        // The Python code stands in double quotes for the shell and uses single quotes inside. The
        // path goes in as an argument, so nothing in it is read as Python.
        EXPECT_EQ(RunTool("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                          "print([i.dxf.flags for i in d.modelspace().query('IMAGE')], "
                          "d.rootdict['ACAD_IMAGE_VARS'].dxf.frame)\" '" + path + "'", out), 0) << out;
        EXPECT_NE(out.find("[0, 1, 9, 6] " + std::to_string(frame)), std::string::npos) << out;
    }
}

TEST(DxfWrite, TrueTypeStylesAndThePreviewSurvive) {
    OdDbDatabasePtr db = Sample();
    OdDbTextStyle st;
    st.name = "Arial_B_I";
    st.fontFile = "Arial.TTF";
    st.faceName = "Arial";
    st.bold = true;
    st.italic = true;
    db->textStyles.push_back(st);
    // 1064 is a 40-byte header plus 256 colours of four bytes, and 12 bytes are left for rows. The
    // content is a mere pattern, not a valid header, so the preview must pass through byte for
    // byte.
    db->thumbnail.resize(1064 + 4 * 3);
    for (size_t i = 0; i < db->thumbnail.size(); ++i) db->thumbnail[i] = static_cast<unsigned char>(i * 7);
    std::string path = Write(*db, 23, "style.dxf");
    OdDbHostAppServices services;
    OdDbDatabasePtr back = services.readFile(path);
    int s = back->findTextStyle("Arial_B_I");
    ASSERT_GE(s, 0);
    EXPECT_EQ(back->textStyles[size_t(s)].faceName, "Arial");
    EXPECT_TRUE(back->textStyles[size_t(s)].bold);
    EXPECT_TRUE(back->textStyles[size_t(s)].italic);
    EXPECT_EQ(back->textStyles[size_t(s)].pitchAndFamily, 34);
    EXPECT_EQ(back->thumbnail, db->thumbnail);
    // Without the switch, and before AC1015, no preview is written.
    EXPECT_EQ(db->dxfOut(23, false).find("THUMBNAILIMAGE"), std::string::npos);
    // The version alone keeps the preview out here, as the switch is left at its default.
    EXPECT_EQ(db->dxfOut(21).find("THUMBNAILIMAGE"), std::string::npos);
    std::string out;
    EXPECT_EQ(RunTool("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                  "print(d.styles.get('Arial_B_I').get_extended_font_data())\" '" + path + "'", out), 0) << out;
    EXPECT_NE(out.find("'Arial'"), std::string::npos) << out;
}

TEST(DxfWrite, HatchesFromR14On) {
    OdDbDatabasePtr db = Sample();
    OdDbEntity solid;
    solid.type = OdDbType::Hatch;
    solid.solidFill = true;
    // A square whose last point repeats the first. The triangle added to the copy below does not
    // repeat its first point, so both forms go through the writer.
    solid.loops = {{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}}};
    OdDbEntity lines = solid;
    lines.solidFill = false;
    lines.text = "ANSI31";
    lines.loops.push_back({{{2, 2, 0}, {4, 2, 0}, {4, 4, 0}}});
    OdDbPatternLine pl;
    pl.angle = 45;
    pl.offset = {-2.2, 2.2, 0};
    // A positive dash is drawn and a negative one is a gap.
    pl.dashes = {1, -0.5};
    lines.pattern = {pl};
    db->blocks[0].entities.push_back(solid);
    db->blocks[0].entities.push_back(lines);
    for (int v : {13, 16, 19}) {
        try {
            db->dxfOut(v);
            ADD_FAILURE() << v;
        } catch (const OdError& e) {
            EXPECT_NE(e.description().find("HATCH"), std::string::npos);
        }
    }
    for (int v : {21, 23, 31}) {
        SCOPED_TRACE(v);
        std::string path = Write(*db, v, "hatch" + std::to_string(v) + ".dxf");
        OdDbHostAppServices services;
        OdDbDatabasePtr back = services.readFile(path);
        const auto& ents = back->blocks[size_t(back->modelSpace())].entities;
        ASSERT_EQ(ents.size(), 7u);
        EXPECT_TRUE(ents[5].solidFill);
        ASSERT_EQ(ents[5].loops.size(), 1u);
        EXPECT_EQ(ents[6].text, "ANSI31");
        ASSERT_EQ(ents[6].loops.size(), 2u);
        ASSERT_EQ(ents[6].pattern.size(), 1u);
        EXPECT_EQ(ents[6].pattern[0].dashes, (std::vector<double>{1, -0.5}));
        EXPECT_EQ(back->blockExtents(back->modelSpace()).max.x, db->blockExtents(db->modelSpace()).max.x);
        std::string out;
        if (v >= 23) {
            EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out), 0) << out;
            EXPECT_NE(out.find("No errors found"), std::string::npos) << out;
        }
    }
}

// The files of ezdxf and GDAL read and written again: every entity comes
// back (an insert with its attributes), ezdxf audits the file clean and its
// recovering loader finds nothing to mend (no block record without its
// block, no block without its record).
TEST(DxfWrite, FilesOfTheIndependentWritersSaveAgain) {
    const std::string& dir = CadkitFixtures();
    for (const char* name : {"R12.dxf", "R2000.dxf", "R2018.dxf", "R2000_bin.dxf", "layouts.dxf", "cp1251.dxf",
                             "gdal.dxf"}) {
        SCOPED_TRACE(name);
        OdDbHostAppServices services;
        OdDbDatabasePtr db = services.readFile(dir + "/" + name);
        // Counts under keys such as "TAG CIRCLE", with a further key such as "INSERT.ROOM" after
        // the block's name for each attribute, so content that moved to another block or an
        // attribute that was lost shows as a difference.
        auto kinds = [](const OdDbDatabase& d) {
            std::map<std::string, int> k;
            for (const auto& b : d.blocks)
                for (const auto& e : b.entities) {
                    k[b.name + " " + odDbTypeName(e.type)]++;
                    for (const auto& a : e.attribs) k[b.name + " " + odDbTypeName(e.type) + "." + a.tag]++;
                }
            return k;
        };
        std::string path = CadkitScratch() + "/again_" + name;
        // The files are all written as AC1015 (23), whatever version they were read from.
        db->writeFile(path, 1, 23);
        OdDbDatabasePtr back = services.readFile(path);
        EXPECT_EQ(kinds(*back), kinds(*db));
        // Checked in one direction only: a layer may be added on the way but none may be lost.
        for (const auto& l : db->layers) EXPECT_GE(back->findLayer(l.name), 0) << l.name;
        std::string out;
        EXPECT_EQ(RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out), 0) << out;
        EXPECT_NE(out.find("No errors found"), std::string::npos) << out;
        // Prints one line per repair or error, and RunTool merges stderr, so the expected empty
        // output rules out warnings and tracebacks as well.
        EXPECT_EQ(RunTool("/usr/bin/python3 -c \"import sys; from ezdxf import recover; d, a = recover.readfile(sys.argv[1]); "
                          "[print(f.message) for f in a.fixes + a.errors]\" '" + path + "'",
                          out),
                  0);
        EXPECT_EQ(out, "");
    }
}

// The header variables read are written back in their order with their
// groups, the writer's own (version, extents, handle seed) renewed and a
// value the program changed written as changed; numbers of a binary file
// keep their digits.
TEST(DxfWrite, HeaderVariablesAreWrittenBackAsReadOrAsChanged) {
    // The extents of -99 do not fit the single LINE from (0, 0) to (4, 2), so the $EXTMIN of 0, 0,
    // 0 expected below can only come from the writer's own calculation.
    const std::string head = std::string("  0\nSECTION\n  2\nHEADER\n") + "  9\n$ACADVER\n  1\nAC1015\n" +
                             "  9\n$INSBASE\n 10\n1.5\n 20\n2.25\n 30\n3.0\n" + "  9\n$EXTMIN\n 10\n-99.0\n 20\n-99.0\n 30\n0.0\n" +
                             "  9\n$USERI1\n 70\n42\n" + "  9\n$LTSCALE\n 40\n0.1234567890123\n" +
                             "  9\n$TILEMODE\n 70\n1\n" + "  9\n$MENU\n  1\nacad\n" + "  9\n$HANDSEED\n  5\nFFFF\n" +
                             "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n4\n 21\n2\n" +
                             "  0\nENDSEC\n  0\nEOF\n";
    OdDbDatabasePtr db = odReadDxf(reinterpret_cast<const unsigned char*>(head.data()), head.size(), true);
    // header gives a variable's value by name, apart from the groups kept in headerGroups. The
    // writer must prefer the changed value and still write it under group code 70.
    db->header["$TILEMODE"] = "0";
    struct Case {
        int version;
        const char* variable;
        // Values are compared as text, so "3.0" must not turn into "3" and $LTSCALE must not lose
        // a digit.
        std::vector<std::pair<int, std::string>> groups;  // empty: not written
    } cases[] = {
        {23, "$ACADVER", {{1, "AC1015"}}},
        {16, "$ACADVER", {{1, "AC1009"}}},
        {23, "$INSBASE", {{10, "1.5"}, {20, "2.25"}, {30, "3.0"}}},
        {23, "$USERI1", {{70, "42"}}},
        {16, "$USERI1", {{70, "42"}}},
        {23, "$LTSCALE", {{40, "0.1234567890123"}}},
        {23, "$MENU", {{1, "acad"}}},
        {23, "$TILEMODE", {{70, "0"}}},
        {23, "$EXTMIN", {{10, "0.0"}, {20, "0.0"}, {30, "0.0"}}},
        {16, "$HANDSEED", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.variable);
        auto groups = Groups(db->dxfOut(c.version));
        std::vector<std::pair<int, std::string>> got;
        int seen = 0;
        for (size_t i = 0; i < groups.size(); ++i) {
            // A variable starts with group 9 and its name and runs up to the next 9 or to the 0
            // that ends the section. The seen count also catches a variable written twice.
            if (groups[i] != std::pair<int, std::string>{9, c.variable}) continue;
            ++seen;
            for (size_t k = i + 1; k < groups.size() && groups[k].first != 9 && groups[k].first != 0; ++k)
                got.push_back(groups[k]);
        }
        EXPECT_EQ(seen, c.groups.empty() ? 0 : 1);
        EXPECT_EQ(got, c.groups);
    }
    // A binary file's header comes back the same.
    OdDbHostAppServices services;
    OdDbDatabasePtr bin = services.readFile(CadkitFixtures() + "/R2000_bin.dxf");
    std::string path = CadkitScratch() + "/header_bin.dxf";
    bin->writeFile(path, 1, 23);
    OdDbDatabasePtr back = services.readFile(path);
    auto variables = [](const OdDbDatabase& d) {
        // Copying into a map sorts by name, so the order is not compared here. The names erased
        // next are left out because their values may rightly differ after saving.
        std::map<std::string, std::vector<std::pair<int, std::string>>> v(d.headerGroups.begin(), d.headerGroups.end());
        for (const char* renewed : {"$HANDSEED", "$EXTMIN", "$EXTMAX", "$DWGCODEPAGE"}) v.erase(renewed);
        return v;
    };
    // Guards against two empty maps comparing equal.
    EXPECT_GT(variables(*bin).size(), 100u);
    EXPECT_EQ(variables(*back), variables(*bin));
}

TEST(DxfWrite, ErasedEntitiesAreNeitherWrittenNorDrawn) {
    OdDbDatabasePtr db = Sample();
    db->blocks[0].entities[1].erased = true;  // the circle reaching to (15, 15)
    OdDbHostAppServices services;
    std::string path = Write(*db, 23, "erased.dxf");
    OdDbDatabasePtr back = services.readFile(path);
    EXPECT_EQ(back->blocks[size_t(back->modelSpace())].entities.size(), 4u);
    // The circle's top was at 10 + 5 = 15 and all else lies lower, so the extents show that an
    // erased entity is ignored.
    EXPECT_LT(db->blockExtents(db->modelSpace()).max.y, 15);
}

TEST(DxfWrite, RefusalsAndFailuresWriteNothing) {
    OdDbDatabasePtr db = Sample();
    std::string dir = CadkitScratch() + "/fail";
    std::filesystem::create_directories(dir);
    std::string old = dir + "/old.dxf";
    // The writes below aim at this existing file or at a path under it, so its content shows
    // whether a failed write touched it.
    WriteWholeFile(old, "old bytes");
    // What the version has no form for, all named in one message; a second
    // paper layout holding an entity is one of them before 2000.
    auto add = [](OdDbDatabase& d, std::initializer_list<OdDbType> kinds, bool layout) {
        for (OdDbType t : kinds) {
            OdDbEntity e;
            e.type = t;
            e.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            d.blocks[size_t(d.modelSpace())].entities.push_back(e);
        }
        if (layout) {
            OdDbBlock b;
            b.name = "*Paper_Space0";
            OdDbEntity line;
            line.points = {{0, 0, 0}, {1, 1, 0}};
            b.entities.push_back(line);
            d.blocks.push_back(b);
            OdDbLayout l;
            l.name = "Sheet 2";
            l.tabOrder = 2;
            l.block = int(d.blocks.size()) - 1;
            d.layouts.push_back(l);
        }
    };
    struct Case {
        const char* what;
        int fileType, version;
        // The message lists the kinds in the writer's order, not the order given here, and only
        // those the version lacks: HATCH is not named for AC1014, which can hold it.
        std::initializer_list<OdDbType> kinds;
        bool layout;
        const char* text;
    } cases[] = {
        {"DWG", 0, 23, {}, false, "DWG drawings cannot be written by this build; choose a DXF format."},
        {"unknown version", 1, 33, {}, false, "cannot be written"},
        {"a kind R12 cannot hold", 1, 16, {OdDbType::Hatch}, false, "HATCH entities cannot be written to AC1009 files"},
        {"kinds and a layout", 1, 16, {OdDbType::Image, OdDbType::Leader, OdDbType::Hatch}, true,
         "LEADER, HATCH and IMAGE entities and the paper-space layout \"Sheet 2\" cannot be written to AC1009 files"},
        {"a second layout in R14", 1, 21, {OdDbType::Hatch}, true,
         "the paper-space layout \"Sheet 2\" cannot be written to AC1014 files"},
        {"paper space in R10", 1, 13, {OdDbType::Dimension}, true,
         "the paper-space layout \"Sheet 2\" cannot be written to AC1006 files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OdDbDatabasePtr d = Sample();
        add(*d, c.kinds, c.layout);
        try {
            d->writeFile(old, c.fileType, c.version);
            ADD_FAILURE() << "written";
        } catch (const OdError& e) {
            // The layout counts as 0 or 1 in the sum. Cases that add something must match the
            // whole message; for the DWG and version refusals a part of it is enough.
            if (c.kinds.size() + c.layout > 0) EXPECT_EQ(e.description(), c.text);
            else EXPECT_NE(e.description().find(c.text), std::string::npos) << e.description();
        }
        EXPECT_EQ(ReadWholeFile(old), "old bytes");
    }
    // A folder that is a file: the path and the reason.
    try {
        db->writeFile(old + "/inside.dxf", 1, 23);
        ADD_FAILURE() << "written";
    } catch (const OdError& e) {
        // rfind with position 0 can match only at the start, so this tests for a prefix: the path
        // comes first, and the wording of the reason after it is left open.
        EXPECT_EQ(e.description().rfind(old + "/inside.dxf: ", 0), 0u) << e.description();
    }
    // old.dxf must be the only entry left: a temporary file from a failed write would be a second.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

}  // namespace
