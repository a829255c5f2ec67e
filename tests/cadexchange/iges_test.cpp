// The IGES writer: its sections and entities, checked by a reader of its own
// that shares nothing with the writer, and by OCCT's Draw loading the files.
#include "cadexchange/vecexportiges.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "cadexchange/cadexchangehost.h"
#include "tests/cadexchange/exporttest.h"
#include "vector/vglobals.h"

namespace {

using exporttest::Drive;
using exporttest::HasTool;
using exporttest::Layers;
using exporttest::Lines;
using exporttest::ReadBytes;
using exporttest::RunTool;
using exporttest::ScratchFolder;

// All 32 bits set, which no RGB() value can equal, as RGB() leaves the top byte zero.
constexpr COLORREF kByLayer = static_cast<COLORREF>(-1);

// An independent reading of an IGES file: the fixed form, the numbering, the
// pointers between the Directory Entry and the Parameter Data, the
// Terminate counts. Every fault found is a text in problems.
struct IgesFile {
    struct Entity {
        int type = 0, pointer = 0, font = 0, level = 0, subordinate = 0, use = 0, color = 0, lines = 0, form = 0;
        std::string parameters; // the record as read: its fields joined by commas, then ";"
        std::vector<std::string> fields;
        std::vector<std::string> pieces; // each P line's data, trailing blanks removed
    };
    // Keyed by the section letter in column 73. Lines of a wrong length are reported and never
    // stored, so the fixed column positions used later exist in every stored line.
    std::map<char, std::vector<std::string>> sections;
    std::vector<Entity> entities; // in Directory Entry order (DE number 2 i + 1)
    std::vector<std::string> problems;

    // Sorts the lines into sections first, then reads each pair of D lines, follows its pointer
    // into the P section and finally compares the totals. Faults are collected instead of stopping
    // the reading, so one failed test shows them together.
    explicit IgesFile(const std::string& text) {
        if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") problems.push_back("no CR LF at the end");
        const auto lines = Lines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.size() != 80) {
                problems.push_back("line " + std::to_string(i + 1) + " has " + std::to_string(l.size()) + " columns");
                continue;
            }
            const char letter = l[72];
            auto& s = sections[letter];
            // Numbering restarts at 1 in each section. The line is not stored yet, so the expected
            // number is the section's size plus one.
            if (letter != 'T' && std::atoi(l.substr(73).c_str()) != static_cast<int>(s.size()) + 1)
                problems.push_back(std::string("numbering breaks in section ") + letter);
            s.push_back(l);
        }
        // A letter's position in this string is its rank: an S line after a G line gives 0 < 1 and
        // is reported, while equal letters pass.
        const std::string order = "SGDPT";
        char last = 'S';
        for (const std::string& l : lines)
            if (l.size() == 80) {
                if (order.find(l[72]) < order.find(last)) problems.push_back("sections out of order");
                last = l[72];
            }
        // operator[] makes an empty section when the letter never occurred, so a file without D
        // lines is read as having no entities. References into a std::map stay valid while other
        // letters are added below.
        const auto& d = sections['D'];
        if (d.size() % 2) problems.push_back("odd number of D lines");
        // Directory fields are 8 columns wide, so field 4 starts at index 32. atoi skips the
        // padding, and a blank field reads as 0.
        auto field = [](const std::string& l, int k) {
            return std::atoi(l.substr(static_cast<size_t>(8 * k), 8).c_str());
        };
        const auto& p = sections['P'];
        // Two lines make one entity. Testing i + 1 leaves out an unpaired last line and also works
        // when d is empty.
        for (size_t i = 0; i + 1 < d.size(); i += 2) {
            Entity e;
            e.type = field(d[i], 0);
            e.pointer = field(d[i], 1);
            e.font = field(d[i], 3);
            e.level = field(d[i], 4);
            // The status number fills columns 65 to 72 with four two-digit values; the second is
            // the subordinate switch and the third the entity use.
            e.subordinate = std::atoi(d[i].substr(66, 2).c_str());
            e.use = std::atoi(d[i].substr(68, 2).c_str());
            if (field(d[i + 1], 0) != e.type) problems.push_back("D lines disagree on the type");
            // A negative colour is a pointer: -5 means the colour definition whose DE number is 5.
            e.color = field(d[i + 1], 2);
            e.lines = field(d[i + 1], 3);
            e.form = field(d[i + 1], 4);
            // An entity is known by the number of its first D line, so DE numbers are odd: i = 4
            // gives 5.
            const int de = static_cast<int>(i) + 1;
            std::string raw;
            for (int k = 0; k < e.lines; ++k) {
                // P pointers count from 1. A pointer of 0 wraps round to a huge index here and is
                // caught by the range check.
                const size_t at = static_cast<size_t>(e.pointer - 1 + k);
                if (at >= p.size()) {
                    problems.push_back("P pointer beyond the section");
                    break;
                }
                // Columns 65 to 72 of a P line point back to the entity that owns it.
                if (std::atoi(p[at].substr(64, 8).c_str()) != de) problems.push_back("P line points to another DE");
                // raw keeps all 64 data columns, because a string may run over the line end and
                // its blanks count. Only the copy in pieces is trimmed, to show where the writer
                // cut the record.
                raw += p[at].substr(0, 64);
                std::string piece = p[at].substr(0, 64);
                piece.erase(piece.find_last_not_of(' ') + 1);
                e.pieces.push_back(piece);
            }
            e.parameters = Parse(raw, e.fields);
            if (e.fields.empty() || e.fields[0] != std::to_string(e.type)) problems.push_back("record of another type");
            entities.push_back(e);
        }
        // Parameter records follow each other without gaps.
        int next = 1;
        for (const Entity& e : entities) {
            if (e.pointer != next) problems.push_back("P records not contiguous");
            next = e.pointer + e.lines;
        }
        if (next != static_cast<int>(p.size()) + 1) problems.push_back("P lines left over");
        const auto& t = sections['T'];
        if (t.size() != 1) {
            problems.push_back("no single T line");
        } else {
            // Four groups of a letter and seven digits make the 32 columns compared: four S lines
            // give S0000004.
            char want[40];
            std::snprintf(want, sizeof want, "S%07zuG%07zuD%07zuP%07zu", sections['S'].size(), sections['G'].size(),
                          d.size(), p.size());
            if (t[0].substr(0, 32) != want) problems.push_back("T counts " + t[0].substr(0, 32) + " want " + want);
        }
    }
    // Reads a free-format record: fields up to ";" separated by ",", blanks
    // around them skipped, Hollerith strings taken by their count. The record
    // rebuilt without padding.
    std::string Parse(const std::string& raw, std::vector<std::string>& fields) {
        fields.clear();
        size_t i = 0;
        for (;;) {
            while (i < raw.size() && raw[i] == ' ') ++i;
            // Digits alone do not make a string; only an H right after them does. Without it the
            // token is read again from i as an ordinary field.
            size_t d = i;
            while (d < raw.size() && std::isdigit(static_cast<unsigned char>(raw[d]))) ++d;
            std::string token;
            if (d > i && d < raw.size() && raw[d] == 'H') {
                const size_t n = std::stoul(raw.substr(i, d - i));
                // A count that runs past the data ends the parse with an empty result; the fields
                // read so far stay in the vector.
                if (d + 1 + n > raw.size()) {
                    problems.push_back("string beyond its record");
                    return std::string();
                }
                // The token keeps its count: for 2HAB the length is one digit, the H and two
                // characters, so 4. Commas and semicolons inside the string are passed over by the
                // count and do not end the field.
                token = raw.substr(i, d + 1 + n - i);
                i = d + 1 + n;
            } else {
                while (i < raw.size() && raw[i] != ',' && raw[i] != ';') token += raw[i++];
                token.erase(token.find_last_not_of(' ') + 1);
            }
            fields.push_back(token);
            while (i < raw.size() && raw[i] == ' ') ++i;
            if (i >= raw.size()) {
                problems.push_back("record without its end");
                break;
            }
            // Steps over the separator in either case; a comma goes on to the next field, a
            // semicolon ends the record.
            if (raw[i++] == ';') break;
        }
        std::string rebuilt;
        for (const std::string& f : fields) rebuilt += (rebuilt.empty() ? "" : ",") + f;
        return rebuilt + ";";
    }
    // The pointers lead into entities, so the IgesFile has to outlive them and its entities must
    // not change meanwhile.
    std::vector<const Entity*> OfType(int type) const {
        std::vector<const Entity*> v;
        for (const Entity& e : entities)
            if (e.type == type) v.push_back(&e);
        return v;
    }
    static const std::vector<std::string>& Fields(const Entity& e) { return e.fields; }
    // Global lines carry data in 72 columns, not the 64 of P lines. They are joined untrimmed so
    // that strings crossing a line end keep their length. Not const, because Parse may add to
    // problems.
    std::string Global() {
        std::string g;
        for (const std::string& l : sections.at('G')) g += l.substr(0, 72);
        std::vector<std::string> fields;
        return Parse(g, fields);
    }
};

// Stands in for the user's choice of curve entity: 112 for parametric splines, 126 for B-splines,
// 0 for cancel. asked counts the questions.
class CurveAnswer : public ICadExchangeHost {
public:
    int AskIgesCurveType() override {
        ++asked;
        return answer;
    }
    int answer = 126, asked = 0;
};

class IgesTest : public ::testing::Test {
protected:
    class UnitHost : public IVectorHost {
    public:
        CString GetUnit() override { return unit; }
        CString unit = "mm";
    };
    // Exports to t.igs and reads the file back with IgesFile. Any structural fault fails the test
    // here, so the tests themselves look only at the content. Each call uses a new writer and the
    // same path.
    IgesFile Write(const std::function<BOOL(CVecExport&)>& body, CRect extents = CRect(0, 0, 1000000, 1000000)) {
        CVecExportIGES_51 x;
        path = folder.Path("t.igs");
        EXPECT_TRUE(Drive(x, path, extents, &layers.map, body)) << x.GetErrorText().GetString();
        IgesFile f(ReadBytes(path));
        EXPECT_TRUE(f.problems.empty()) << ::testing::PrintToString(f.problems);
        return f;
    }
    ScratchFolder folder;
    Layers layers{{0, "0", RGB(0, 0, 0)}};
    UnitHost units;
    // Declared after units, as answerScope is after answer: members are destroyed in reverse
    // order, so each scope ends before the host it points to.
    ScopedVectorHost unitScope{&units};
    CurveAnswer answer;
    ScopedCadExchangeHost answerScope{&answer};
    std::string path;
};

// 10000 units are 1 mm, so 254000 becomes 25.4, and y 1000000 at the bottom of the extents becomes
// 0. Layer 0 brings a name record (406) and a colour (314) before the line. Levels are the layer
// number plus one.
TEST_F(IgesTest, OneLineOnLayerZeroInMillimetres) {
    IgesFile f = Write([](CVecExport& x) { return x.Line(0, 1000000, 254000, 1000000, kByLayer, 0); });
    EXPECT_EQ(f.sections.at('S').size(), 4u);
    EXPECT_EQ(f.sections.at('D').size(), 6u);
    ASSERT_EQ(f.entities.size(), 3u);
    EXPECT_EQ(f.entities[0].type, 406);
    EXPECT_EQ(f.entities[0].form, 3);
    EXPECT_EQ(f.entities[0].parameters, "406,2,1,1H0;");
    EXPECT_EQ(f.entities[1].type, 314);
    EXPECT_EQ(f.entities[1].use, 2);
    EXPECT_EQ(f.entities[2].type, 110);
    // The colour definition is the second entity, so its DE number is 2 * 1 + 1 = 3.
    EXPECT_EQ(f.entities[2].color, -3);
    EXPECT_EQ(f.entities[2].level, 1);
    EXPECT_EQ(f.entities[2].parameters, "110,0.000000,0.000000,0.000000,25.400000,0.000000,0.000000;");
    EXPECT_EQ(f.sections.at('P').size(), 3u);
    const std::string g = f.Global();
    EXPECT_NE(g.find(",5Ht.igs,"), std::string::npos) << g; // the file name part only
    EXPECT_EQ(g.find(folder.dir.string()), std::string::npos) << g;
    EXPECT_NE(g.find(",2,2HMM,"), std::string::npos) << g;
    EXPECT_NE(g.find(",100.000000,,7HQentara,9,0,13H961008.000000;"), std::string::npos) << g; // no author
}

// The same red is defined twice, once ahead of each line. The definitions are entities 2 and 4, so
// their DE numbers are 5 and 9, and the lines refer to them as -5 and -9.
TEST_F(IgesTest, ColoursOfTheirOwnGetTheirOwnDefinitionEveryTime) {
    const IgesFile f = Write([](CVecExport& x) {
        return x.Line(0, 0, 1000, 0, RGB(255, 0, 0), 0) && x.Line(0, 0, 0, 1000, RGB(255, 0, 0), 0);
    });
    ASSERT_EQ(f.entities.size(), 6u);
    EXPECT_EQ(f.entities[2].type, 314);
    // Colours are percentages taken over 256: 255 * 100 / 256 = 99.609375.
    EXPECT_EQ(f.entities[2].parameters, "314,99.609375,0.000000,0.000000;");
    EXPECT_EQ(f.entities[3].color, -5);
    EXPECT_EQ(f.entities[4].type, 314);
    EXPECT_EQ(f.entities[5].color, -9);
}

// The three entities are the name and colour of layer 0 and the line itself. Layer 5 gets neither,
// yet the line still carries level 6.
TEST_F(IgesTest, LayerMissingFromTheMapHasNoColour) {
    const IgesFile f = Write([](CVecExport& x) { return x.Line(0, 0, 1000, 0, kByLayer, 5); });
    ASSERT_EQ(f.entities.size(), 3u);
    EXPECT_EQ(f.entities[2].color, 0);
    EXPECT_EQ(f.entities[2].level, 6);
}

TEST_F(IgesTest, LongRecordsAreCutAfterACommaOnly) {
    answer.answer = 112;
    const IgesFile f = Write([](CVecExport& x) {
        const POINT p[4] = {{0, 0}, {123456, 654321}, {333333, 777777}, {999999, 0}};
        return x.Bezier(p, kByLayer, 0);
    });
    const auto curves = f.OfType(112);
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_GT(curves[0]->pieces.size(), 5u);
    // The last piece is left out, as it ends with the semicolon of the record.
    for (size_t i = 0; i + 1 < curves[0]->pieces.size(); ++i) EXPECT_EQ(curves[0]->pieces[i].back(), ',') << i;
}

// The layer's name and colour take DE 1 and 3, so the four lines are 5, 7, 9 and 11. The composite
// lists their count and then these numbers. It follows its parts and is not subordinate itself.
TEST_F(IgesTest, ClosedPolylineIsACompositeOfItsSubordinateLines) {
    const IgesFile f = Write([](CVecExport& x) {
        return x.BeginPolyline(TRUE, FALSE, nullptr, kByLayer, 0) && x.Line(0, 0, 1000, 0, kByLayer, 0) &&
               x.Line(1000, 0, 1000, 1000, kByLayer, 0) && x.Line(1000, 1000, 0, 1000, kByLayer, 0) &&
               x.Line(0, 1000, 0, 0, kByLayer, 0) && x.EndPolyline();
    });
    const auto lines = f.OfType(110);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto* l : lines) EXPECT_EQ(l->subordinate, 1);
    const auto composite = f.OfType(102);
    ASSERT_EQ(composite.size(), 1u);
    EXPECT_EQ(composite[0]->subordinate, 0);
    EXPECT_EQ(composite[0]->parameters, "102,4,5,7,9,11;");
}

TEST_F(IgesTest, TwoLineTextIsOneNoteWithItsSecondLineOnePitchLower) {
    const IgesFile f = Write([](CVecExport& x) {
        return x.Text(100000, 100000, "AB\r\nC", "Arial", 72, 0, 400, FALSE, kByLayer, 0) &&
               x.Text(0, 0, "x\ry", "Arial", 72, 0, 400, FALSE, kByLayer, 0);
    });
    const auto notes = f.OfType(212);
    ASSERT_EQ(notes.size(), 2u);
    const auto v = IgesFile::Fields(*notes[0]);
    // Entity type and string count, then 12 fields for each string. The first string has its
    // length at 2, its start y at 11 and its text at 13; the second has the same fields 12 places
    // on, at 14, 23 and 25.
    ASSERT_EQ(v.size(), 2u + 2 * 12);
    EXPECT_EQ(v[1], "2");
    EXPECT_EQ(v[2], "2");
    EXPECT_EQ(v[13], "2HAB");
    EXPECT_EQ(v[14], "1");
    EXPECT_EQ(v[25], "1HC");
    // One inch high: pitch 1.15 inch = 29.21 mm; the first line one pitch below the insertion point.
    EXPECT_NEAR(std::atof(v[11].c_str()), 90 - 29.21, 1e-3);
    EXPECT_NEAR(std::atof(v[23].c_str()) - std::atof(v[11].c_str()), -29.21, 1e-3);
    EXPECT_EQ(notes[0]->use, 1);
    // A CR without LF: the next line starts right after it.
    const auto w = IgesFile::Fields(*notes[1]);
    EXPECT_EQ(w[13], "1Hx");
    EXPECT_EQ(w[25], "1Hy");
}

// The same line as in the millimetre test: 254000 units are 25.4 mm, so its end is at 1.0. The
// unit is set before Write, and the Global section names it with flag 1.
TEST_F(IgesTest, InchesWriteAnInchAsOne) {
    units.unit = "inch";
    IgesFile f = Write([](CVecExport& x) { return x.Line(0, 1000000, 254000, 1000000, kByLayer, 0); });
    const auto lines = f.OfType(110);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->parameters, "110,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000;");
    EXPECT_NE(f.Global().find(",1,4HINCH,"), std::string::npos);
}

// The first name is 5 bytes in UTF-8 but must be counted as 3. The second has 2 + 60 + 4 = 66
// characters; with its prefix of 11 and the semicolon the record takes 78 columns, more than the
// 64 of one P line. Its many commas tempt a cut inside the string, and reading it back unchanged
// shows that nothing was lost or padded.
TEST_F(IgesTest, HollerithCountsWindows1252BytesAndStringsSurviveTheCut) {
    layers.Add(1, "\xC3\xA9t\xC3\xA9", RGB(0, 0, 0)); // two e acute: 3 bytes in windows-1252
    // A name of commas, long enough that its record needs two lines.
    const std::string commas = "a," + std::string(60, ',') + "b, c";
    layers.Add(2, commas.c_str(), RGB(0, 0, 0));
    // No elements are drawn; the layer names are written from the map alone.
    const IgesFile f = Write(nullptr);
    std::map<int, std::string> byLevel;
    for (const auto* e : f.OfType(406)) byLevel[e->level] = e->parameters;
    EXPECT_EQ(byLevel[2], "406,2,2,3H\xE9t\xE9;");
    EXPECT_EQ(byLevel[3], "406,2,3,66H" + commas + ";");
}

TEST_F(IgesTest, TheCurveQuestionDecidesTheEntityAndCancelTouchesNothing) {
    const std::string existing = folder.Path("old.igs");
    exporttest::WriteBytes(existing, "old");
    answer.answer = 0;
    CVecExportIGES_51 cancelled;
    // Cancelling makes Open fail after exactly one question. The old file keeps its bytes, and the
    // folder listing shows that no other file was left beside it.
    EXPECT_FALSE(cancelled.Open(existing.c_str(), existing.c_str()));
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(ReadBytes(existing), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.igs"});
    const POINT p[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    for (int type : {112, 126}) {
        answer.answer = type;
        const IgesFile f = Write([&p](CVecExport& x) { return x.Bezier(p, kByLayer, 0); });
        ASSERT_EQ(f.OfType(type).size(), 1u) << type;
        EXPECT_EQ(f.OfType(type == 112 ? 126 : 112).size(), 0u);
    }
}

// Each of the six segments is a cubic in its own t from 0 to 1, covering one sixth of the Bezier:
// segment 3 at t = 0.3 is u = 3.3 / 6 = 0.55. A piece of a cubic is again a cubic, so the match is
// exact up to rounding.
TEST(Spline, SegmentsMeetAndFollowTheBezier) {
    const double p[4][2] = {{0, 0}, {1, 3}, {4, 3}, {6, -1}};
    const CSpline s(6, p);
    auto bezier = [&](double u, int axis) {
        const double v = 1 - u;
        return v * v * v * p[0][axis] + 3 * v * v * u * p[1][axis] + 3 * v * u * u * p[2][axis] +
               u * u * u * p[3][axis];
    };
    for (int i = 0; i < 6; ++i) {
        const size_t k = static_cast<size_t>(i);
        // The values 0 and 1 test the joints: the end of one segment and the start of the next are
        // compared with the same Bezier point.
        for (double t : {0.0, 0.3, 1.0}) {
            const double x = s.ax[k] + t * (s.bx[k] + t * (s.cx[k] + t * s.dx[k]));
            const double y = s.ay[k] + t * (s.by[k] + t * (s.cy[k] + t * s.dy[k]));
            EXPECT_NEAR(x, bezier((i + t) / 6, 0), 1e-12) << i << " " << t;
            EXPECT_NEAR(y, bezier((i + t) / 6, 1), 1e-12) << i << " " << t;
        }
    }
    // The arrays hold one set more than there are segments; set 6 starts at the curve's end point.
    EXPECT_DOUBLE_EQ(s.ax[6], 6);
    EXPECT_DOUBLE_EQ(s.ay[6], -1);
    // The end set's slope: the last segment's derivative at its end.
    EXPECT_NEAR(s.bx[6], s.bx[5] + 2 * s.cx[5] + 3 * s.dx[5], 1e-12);
}

// OCCT's Draw, an independent IGES reader, loads the files and measures them.
class IgesOcct : public IgesTest {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below can take the tool for
    // granted.
    void SetUp() override {
        if (!HasTool("occt-draw"))
            GTEST_SKIP() << "OCCT's Draw (occt-draw) is not installed; scripts/install-deps installs it";
    }
    // Runs the script in batch mode; its output.
    std::string Draw(const std::string& commands) {
        // The script loads the modelling and data exchange commands first, as the IGES and
        // measuring commands come from them, and ends with exit so that Draw terminates.
        const std::string script = folder.Path("load.tcl");
        exporttest::WriteBytes(script, "pload MODELING DATAEXCHANGE\n" + commands + "\nexit\n");
        std::string out;
        EXPECT_EQ(RunTool("occt-draw -b -f '" + script + "'", out), 0) << out;
        return out;
    }
    // The length lprops reports.
    static double Mass(const std::string& out) {
        const size_t at = out.find("Mass :");
        // Without a reported mass the result is -1, which no expected length comes near. The 6
        // skips the text "Mass :".
        return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 6);
    }
};

TEST_F(IgesOcct, LoadsSplinesAndBSplinesWithAllTheirLength) {
    const POINT p[4] = {{100000, 100000}, {200000, 300000}, {400000, 300000}, {500000, 100000}};
    // The length to find, in millimetres: the Bezier by fine chords, a right
    // triangle of 1 mm legs, a circle and a three-quarter arc of radius 10.
    double bezier = 0, px = 10, py = 10;
    // Chords between 20000 points come so close to the curve that their error is far below the
    // tolerance of 0.01. The start (10, 10) is p[0] in millimetres. y is not flipped, since
    // mirroring does not change a length.
    for (int i = 1; i <= 20000; ++i) {
        const double t = i / 20000.0, u = 1 - t;
        const double x =
                (u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x) / 10000;
        const double y =
                (u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y) / 10000;
        bezier += std::hypot(x - px, y - py);
        px = x, py = y;
    }
    const double pi = 3.14159265358979323846;
    // Bezier, triangle (1 + 1 + the root of 2), full circle and three quarters of a circle, both
    // of radius 10.
    const double want = bezier + 2 + std::sqrt(2.0) + 2 * pi * 10 + 1.5 * pi * 10;
    for (int type : {112, 126}) {
        SCOPED_TRACE(type);
        answer.answer = type;
        Write([&p](CVecExport& x) {
            return x.Bezier(p, kByLayer, 0) && x.BeginPolyline(TRUE, FALSE, nullptr, kByLayer, 0) &&
                   x.Line(0, 0, 10000, 0, kByLayer, 0) && x.Line(10000, 0, 10000, 10000, kByLayer, 0) &&
                   x.Line(10000, 10000, 0, 0, kByLayer, 0) && x.EndPolyline() &&
                   x.Circle(500000, 500000, 100000, FALSE, kByLayer, 0) &&
                   x.Arc(0, 100000, 100000, 0, 0, 0, 2, kByLayer, 0);
        });
        const std::string out =
                Draw("igesbrep " + path + " s *\nputs \"EDGES [llength [explode s e]]\"\nputs [lprops s]");
        // "rror" finds the word with a capital or a small first letter.
        EXPECT_EQ(out.find("Fail"), std::string::npos) << out;
        EXPECT_EQ(out.find("rror"), std::string::npos) << out;
        const size_t at = out.find("EDGES ");
        ASSERT_NE(at, std::string::npos) << out;
        // One curve, three sides, a circle and an arc make at least 6 edges; a reader may split a
        // curve into more, so this is a lower bound.
        EXPECT_GE(std::atoi(out.c_str() + at + 6), 6) << out;
        EXPECT_NEAR(Mass(out), want, 0.01) << out;
    }
}

// The same 25.4 mm line is written in both units. The reader converts to millimetres unless told
// otherwise, so the inch file also measures 25.4; with its unit set to inches the length is 1. A
// file that scaled its numbers but named the wrong unit would fail here.
TEST_F(IgesOcct, AnInchLineMeasuresInTheFilesUnit) {
    const auto line = [](CVecExport& x) { return x.Line(0, 1000000, 254000, 1000000, kByLayer, 0); };
    Write(line);
    EXPECT_NEAR(Mass(Draw("igesbrep " + path + " s *\nputs [lprops s]")), 25.4, 1e-6);
    units.unit = "inch";
    Write(line);
    EXPECT_NEAR(Mass(Draw("igesbrep " + path + " s *\nputs [lprops s]")), 25.4, 1e-6); // read into millimetres
    EXPECT_NEAR(Mass(Draw("param xstep.cascade.unit INCH\nigesbrep " + path + " s *\nputs [lprops s]")), 1.0, 1e-6);
}

} // namespace
