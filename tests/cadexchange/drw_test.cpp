// The DRW writer: records, the run-length code, paths of Bezier points, and
// the format's limits; every file is read back by the test's own decoder.
#include "cadexchange/vecexportdrw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/cadexchange/exporttest.h"

namespace {

using exporttest::Drive;
using exporttest::Layers;
using exporttest::ReadBytes;
using exporttest::ScratchFolder;

// All bits set, so it can't be mistaken for an RGB value, whose top byte is 0. The writer then
// takes the layer's colour, as the line on layer 2 shows below.
constexpr COLORREF kByLayer = static_cast<COLORREF>(-1);

struct Record {
    int type = 0;
    std::vector<uint8_t> data;
    // Low byte first, so 2C 01 reads as 300. The index isn't checked: the record must hold at
    // least at + 2 bytes.
    int U16(size_t at) const { return data[at] | data[at + 1] << 8; }
    int S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const {
        // The top byte is widened to unsigned before its shift, since shifting an int by 24 could
        // run into the sign bit.
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    }
};

// Walks every record of the file; a fault is reported and ends the walk.
std::vector<Record> Decode(const std::string& file) {
    std::vector<Record> records;
    size_t i = 0;
    // The cast matters where char is signed: a byte FF would otherwise come out as -1 and never
    // equal the 0xFF that marks long lengths and runs.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(file[k]); };
    while (i < file.size()) {
        Record r;
        size_t length = byte(i++);
        // A length byte of FF announces a two-byte length, low byte first, so a length of 255
        // itself needs the long form: FF FF 00.
        if (length == 0xFF) {
            if (i + 2 > file.size()) {
                ADD_FAILURE() << "cut length at " << i;
                return records;
            }
            length = byte(i) | byte(i + 1) << 8;
            i += 2;
        }
        if (i >= file.size()) {
            ADD_FAILURE() << "no type at " << i;
            return records;
        }
        r.type = byte(i++);
        // The length counts decoded bytes, not bytes in the file: four zeros have length 4 but are
        // stored as the three bytes FF 04 00.
        while (r.data.size() < length) {
            if (i >= file.size()) {
                ADD_FAILURE() << "record of type " << r.type << " cut short";
                return records;
            }
            const uint8_t b = byte(i++);
            // FF starts a run of count and value, so a literal FF in the data can't stand alone
            // and arrives as FF 01 FF.
            if (b != 0xFF) {
                r.data.push_back(b);
                continue;
            }
            if (i + 2 > file.size()) {
                ADD_FAILURE() << "cut run";
                return records;
            }
            const size_t n = byte(i);
            const uint8_t v = byte(i + 1);
            i += 2;
            if (n == 0) ADD_FAILURE() << "empty run";
            r.data.insert(r.data.end(), n, v);
        }
        // A run is inserted whole, so the last one can overshoot the length; the loop ends either
        // way and this comparison catches it.
        if (r.data.size() != length) ADD_FAILURE() << "run beyond its record of type " << r.type;
        records.push_back(r);
        if (r.type == 254) {
            EXPECT_EQ(i, file.size()) << "bytes after the end record";
            break;
        }
    }
    EXPECT_TRUE(!records.empty() && records.back().type == 254) << "no end record";
    return records;
}

class DrwTest : public ::testing::Test {
protected:
    // Writes one drawing and decodes it. The path stays in the fixture so that a test can also
    // look at the raw bytes, and a null body gives a drawing without shapes.
    std::vector<Record> Write(const std::function<BOOL(CVecExport&)>& body,
                              CRect extents = CRect(0, 0, 1000000, 1000000)) {
        CVecExportDRW x;
        path = folder.Path("t.drw");
        EXPECT_TRUE(Drive(x, path, extents, &layers.map, body)) << x.GetErrorText().GetString();
        return Decode(ReadBytes(path));
    }
    // The object and point records of the paths.
    static std::vector<std::pair<Record, Record>> Paths(const std::vector<Record>& r) {
        std::vector<std::pair<Record, Record>> p;
        // Ten header records come first, then pairs of types 7 and 6, then the end record. With 13
        // records the loop takes 10 and 11 and stops at 12, leaving the end record out.
        for (size_t i = 10; i + 1 < r.size(); i += 2) {
            EXPECT_EQ(r[i].type, 7);
            EXPECT_EQ(r[i + 1].type, 6);
            p.push_back({r[i], r[i + 1]});
        }
        return p;
    }
    ScratchFolder folder;
    Layers layers{{0, "0", RGB(0, 0, 0)}, {2, "green", RGB(0, 255, 0)}};
    std::string path;
};

// Checks the coder in both directions: its bytes against a fixed string, then the data recovered
// by Decode.
TEST(DrwCode, RunsAndTheEscapeByte) {
    struct Case {
        std::vector<uint8_t> data;
        // Strings with an explicit length keep their zero bytes. A pair such as 7 7 stays literal
        // because a run would take three bytes; from three equal bytes on a run is used.
        std::string coded; // after length and type
    } cases[] = {
            {{0xFF}, std::string("\xFF\x01\xFF", 3)},
            {{0, 0, 0, 0}, std::string("\xFF\x04\x00", 3)},
            {{7, 7}, "\x07\x07"},
            {{0xFF, 0xFF}, std::string("\xFF\x01\xFF\xFF\x01\xFF", 6)},
            {{1, 2, 2, 2, 3}, std::string("\x01\xFF\x03\x02\x03", 5)},
            {std::vector<uint8_t>(257, 9), std::string("\xFF\xFF\x09\x09\x09", 5)}, // 255, then a pair
            {std::vector<uint8_t>(258, 9), std::string("\xFF\xFF\x09\xFF\x03\x09", 6)},
    };
    for (const Case& c : cases) {
        const std::string r = EncodeDrwRecord(5, c.data);
        // One length byte and the type up to 254 bytes of data; from 255 on FF, two length bytes
        // and the type. The type is the last byte of the head in both forms.
        const size_t head = c.data.size() < 255 ? 2 : 4;
        ASSERT_GE(r.size(), head);
        EXPECT_EQ(r.substr(head), c.coded) << c.data.size();
        EXPECT_EQ(static_cast<uint8_t>(r[head - 1]), 5);
        // Decode expects an end record, so an empty record of type 254 is appended.
        const auto back = Decode(r + std::string("\x00\xFE", 2));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].data, c.data);
    }
    // The type byte is not escaped: 255 stands as a plain FF, and the run code applies to the data
    // alone.
    EXPECT_EQ(EncodeDrwRecord(255, {2}), "\x01\xFF\x02");
    const std::string big = EncodeDrwRecord(6, std::vector<uint8_t>(300, 1));
    EXPECT_EQ(big.substr(0, 4), "\xFF\x2C\x01\x06"); // 300 = 0x012C
}

TEST_F(DrwTest, EmptyDrawingIsTheHeaderAndTheEndRecord) {
    const auto r = Write(nullptr, CRect(0, 0, 100000, 50000));
    ASSERT_EQ(r.size(), 11u);
    const int types[] = {255, 3, 33, 1, 10, 16, 25, 24, 26, 27, 254};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(r[i].type, types[i]) << i;
    EXPECT_EQ(r[0].data, std::vector<uint8_t>{2});
    EXPECT_EQ(r[1].U32(0), 0x02020002u);
    EXPECT_EQ(r[6].U16(0), 200);
    EXPECT_EQ(r[8].data.size(), 8u);
    // 10 mm widened by 2 x 100 world units: 10.02 mm = 200.4 DRW units.
    EXPECT_EQ(r[9].U16(0), 200);
    // 5 mm widened the same way is 5.02 mm, or 100.4 units, cut to 100.
    EXPECT_EQ(r[9].U16(2), 100);
    EXPECT_EQ(r[9].data.size(), 12u);
    EXPECT_TRUE(r[10].data.empty());
    const std::string file = ReadBytes(path);
    EXPECT_EQ(file.substr(0, 3), "\x01\xFF\x02");
    EXPECT_EQ(file.substr(file.size() - 2), std::string("\x00\xFE", 2));
}

TEST_F(DrwTest, ShapesArePathsOfBezierPoints) {
    struct Case {
        const char* what;
        std::function<BOOL(CVecExport&)> body;
        // A path of n Bezier curves has 3n + 1 points: a line has 4, the rectangle's four sides
        // 13, and the 7 of the circles and the arc mean two curves. Kind 23 is an open path and 24
        // a closed one; fill is 192 without a filling and 64 with one.
        int points, kind, fill;
    } cases[] = {
            {"line", [](CVecExport& x) { return x.Line(100000, 100000, 300000, 200000, 0, 0); }, 4, 23, 192},
            {"rectangle",
             [](CVecExport& x) {
                 return x.BeginPolyline(TRUE, FALSE, nullptr, 0, 0) && x.Line(0, 0, 1000, 0, 0, 0) &&
                        x.Line(1000, 0, 1000, 1000, 0, 0) && x.Line(1000, 1000, 0, 1000, 0, 0) &&
                        x.Line(0, 1000, 0, 0, 0, 0) && x.EndPolyline();
             },
             13, 24, 192},
            {"circle", [](CVecExport& x) { return x.Circle(500000, 500000, 100000, FALSE, 0, 0); }, 7, 24, 192},
            {"filled circle", [](CVecExport& x) { return x.Circle(500000, 500000, 100000, TRUE, RGB(0, 0, 255), 0); },
             7, 24, 64},
            {"arc of 270", [](CVecExport& x) { return x.Arc(600000, 500000, 500000, 400000, 500000, 500000, 2, 0, 0); },
             7, 23, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto paths = Paths(Write(c.body));
        ASSERT_EQ(paths.size(), 1u);
        const Record& o = paths[0].first;
        const Record& pts = paths[0].second;
        ASSERT_EQ(o.data.size(), 68u);
        EXPECT_EQ(o.data[0], c.kind);
        EXPECT_EQ(o.data[1], 128);
        EXPECT_EQ(o.data[34], c.fill);
        EXPECT_EQ(o.U16(41), c.points);
        EXPECT_EQ(o.U32(56), 0x00FFFFFFu);
        // A point is two 16-bit coordinates, hence four bytes.
        EXPECT_EQ(pts.data.size(), static_cast<size_t>(c.points) * 4);
        if (c.fill == 64) {
            EXPECT_EQ(o.U32(35), RGB(0, 0, 255));
            // A filled shape gets no outline, so its line width is 0.
            EXPECT_EQ(o.U16(60), 0);
        } else {
            EXPECT_EQ(o.U16(60), 3); // 18/100 mm: 1800 world units x 0.002
        }
    }
}

TEST_F(DrwTest, LinePointsAreStartStartEndEndFromTheWidenedCorner) {
    const auto paths = Paths(Write([](CVecExport& x) { return x.Line(100000, 100000, 300000, 200000, kByLayer, 2); }));
    ASSERT_EQ(paths.size(), 1u);
    const Record& p = paths[0].second;
    // (x - (0 - 100)) x 0.002, cut toward zero.
    const int want[8] = {200, 200, 200, 200, 600, 400, 600, 400};
    // Every coordinate takes two bytes. The first x is 100100 x 0.002 = 200.2, cut to 200.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.U16(2 * static_cast<size_t>(i)), want[i]) << i;
    const Record& o = paths[0].first;
    EXPECT_EQ(o.U32(20), RGB(0, 255, 0)); // the layer's colour
    EXPECT_EQ(o.U16(6), 200);             // left: 100000 - 100 from the corner at -100
    EXPECT_EQ(o.U16(10), 600);
}

TEST_F(DrwTest, PointsBeyondSixteenBitsAndOverlongPathsFailTheExport) {
    struct Case {
        const char* what;
        std::function<BOOL(CVecExport&)> body;
        // The limit the error text has to name. 17000000 x 0.002 is 34000, beyond 32767; a path of
        // 16383 points takes 65532 bytes, the most whole points a 16-bit record length can hold.
        const char* limit;
    } cases[] = {
            {"far point", [](CVecExport& x) { return x.Line(0, 0, 17000000, 0, 0, 0); }, "32767"},
            {"long path",
             [](CVecExport& x) {
                 if (!x.BeginPolyline(FALSE, FALSE, nullptr, 0, 0)) return FALSE;
                 for (int i = 0; i < 20000; ++i)
                     if (!x.Line(i, 0, i + 1, 0, 0, 0)) return FALSE;
                 return x.EndPolyline();
             },
             "16383"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = folder.Path("old.drw");
        // A file already stands at the target, so the test can see that a failed export leaves it
        // alone.
        exporttest::WriteBytes(target, "old");
        CVecExportDRW x;
        EXPECT_FALSE(Drive(x, target, CRect(0, 0, 1000000, 1000000), &layers.map, c.body));
        EXPECT_NE(x.GetErrorText().Find(c.limit), -1) << x.GetErrorText().GetString();
        EXPECT_NE(x.GetErrorText().Find(target.c_str()), -1);
        // The failure sticks: Close reports it again instead of putting a partial file in place.
        EXPECT_FALSE(x.Close());
        EXPECT_EQ(ReadBytes(target), "old");
        // The old file is the sole entry, so no temporary file is left behind either.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.drw"});
        std::filesystem::remove(target);
    }
}

} // namespace
