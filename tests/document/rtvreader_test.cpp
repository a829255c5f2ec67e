// The "RTV1" overlay reader: header forms, the six record kinds, the mapping
// by the current document, and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "afxfile.h"
#include "document/lvq.h"
#include "document/rtvreader.h"
#include "tests/document/rtvwriter.h"
#include "vector/markup.h"

namespace {

using rtvtest::Overlay;
using rtvtest::Shapes;

// Builds "RTV1" overlays in memory with rtvtest::Overlay, runs them through ReadRtvFile and checks
// the header values and markup objects that arrive in a CLvq. ReadBytes stores the result and the
// container together in a Read, and Objects then picks the objects of one class out of the mixed
// list. The damaged files are made by patching or cutting a good overlay at offsets that follow
// from the writer's layout. The last test goes through a file on disk and CLvq::LoadFile instead.
struct Read {
    BOOL ok = FALSE;
    CLvq lvq;
};

void ReadBytes(std::vector<unsigned char> bytes, Read& out, const CRtvFrame& frame = {}) {
    // data() of an empty vector may be null, so an empty input passes the address of this byte
    // with a length of 0.
    static BYTE empty = 0;
    CMemFile file(bytes.empty() ? &empty : bytes.data(), UINT(bytes.size()), 0);
    out.ok = ReadRtvFile(out.lvq, file, frame);
}

// Keeps the order of the list; the pointers refer to objects in lvq and are of use only while it
// lives.
template <class T>
std::vector<T*> Objects(CLvq& lvq) {
    std::vector<T*> found;
    for (POSITION p = lvq.m_objects.GetHeadPosition(); p;)
        if (auto* o = dynamic_cast<T*>(lvq.m_objects.GetNext(p))) found.push_back(o);
    return found;
}

TEST(RtvOverlay, HeaderFormsAndKinds) {
    Read v1;
    // A version 1 header carries only scale2, so the 300 dpi and the first scale of 1.0 are the
    // reader's defaults, not the zeros passed here.
    ReadBytes(Overlay(1, {}, 0, 0, 2.5), v1);
    ASSERT_TRUE(v1.ok);
    EXPECT_EQ(v1.lvq.m_nRtvDpi, 300);
    EXPECT_EQ(v1.lvq.m_dRtvScale1, 1.0);
    EXPECT_EQ(v1.lvq.m_dRtvScale2, 2.5);
    EXPECT_EQ(v1.lvq.m_nRtvKind, 3);

    Read v2;
    // Here the dpi of 0 and the first scale of 0.0005 do stand in the file, and the reader has to
    // replace them with 300 and 1.0.
    ReadBytes(Overlay(2, {}, 0, 0.0005, 4, 2, "plan-a"), v2);
    ASSERT_TRUE(v2.ok);
    EXPECT_EQ(v2.lvq.m_nRtvDpi, 300);
    EXPECT_EQ(v2.lvq.m_dRtvScale1, 1.0);
    EXPECT_EQ(v2.lvq.m_dRtvScale2, 4.0);
    EXPECT_EQ(v2.lvq.m_strRtvName, "plan-a");
    // The stored code is translated, and only its low 16 bits count: 0x10003 is treated as 3 and
    // gives 7.
    for (auto [code, kind] : {std::pair{2, 6}, {3, 7}, {9, 0}, {0x10003, 7}}) {
        Read r;
        ReadBytes(Overlay(2, {}, 200, 1, 1, code), r);
        EXPECT_EQ(r.lvq.m_nRtvKind, kind) << code;
        EXPECT_EQ(r.lvq.m_nRtvDpi, 200);
    }
    // A name filling its field without a terminator is cut at 14 bytes;
    // windows-1252 becomes UTF-8.
    Read full;
    ReadBytes(Overlay(2, {}, 300, 1, 1, 0, "ABCDEFGHIJKLMNOPQ"), full);
    EXPECT_EQ(full.lvq.m_strRtvName, "ABCDEFGHIJKLMN");
    Read latin;
    ReadBytes(Overlay(2, {}, 300, 1, 1, 0, "Pl\xe4n"), latin);
    EXPECT_EQ(latin.lvq.m_strRtvName, "Pl\xc3\xa4n");
}

TEST(RtvOverlay, RecordsBecomeMarkupWithoutADocument) {
    Shapes s;
    s.polylines = {{{10, 20}, {30, 40}, {50, 20}}, {{1, 2}, {3, 4}}, {{7, 8}}};
    s.closed = {false, true, false};
    s.circles = {{0, 0, 10, 10}};
    s.rects = {{100, 200, 150, 260}};
    s.filled = {{5, 5, 6, 6}};
    s.lines = {{0, 100, 50, 0}};
    s.texts = {{0, 0, 0, 254000, "one", "Arial", 12}, {0, 0, 0, 254000, "a\rb\rc", "Arial", 12}};
    Read r;
    ReadBytes(Overlay(2, s), r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.lvq.m_objects.GetCount(), 9);
    auto free = Objects<CAnnFreehand>(r.lvq);
    ASSERT_EQ(free.size(), 2u);
    // Without a document y is mirrored at 6000000.
    EXPECT_EQ(free[0]->m_nX, 10);
    EXPECT_EQ(free[0]->m_nY, 6000000 - 20);
    // The first point becomes the position and the others are kept relative to it with y mirrored:
    // (30, 40) seen from (10, 20) is (20, -20).
    ASSERT_EQ(free[0]->m_polygon.m_points.GetSize(), 2);
    EXPECT_EQ(free[0]->m_polygon.m_points[0], CPoint(20, -20));
    EXPECT_EQ(free[0]->m_nFillMode, -2);
    // One point: a position, no points.
    EXPECT_EQ(free[1]->m_nX, 7);
    EXPECT_EQ(free[1]->m_polygon.m_points.GetSize(), 0);
    auto polygons = Objects<CAnnPolygon>(r.lvq);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0]->m_nFillMode, 3);
    auto rects = Objects<CAnnRect>(r.lvq);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->m_nWidth, 50);
    // Mirroring y turns the sign: 200 - 260 is -60 here, and the line from y 100 to y 0 gets +100.
    EXPECT_EQ(rects[0]->m_nHeight, -60);
    EXPECT_EQ(rects[0]->m_nFillMode, -2);
    EXPECT_EQ(rects[1]->m_nFillMode, 3);
    auto lines = Objects<CAnnLine>(r.lvq);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->m_nDx, 50);
    EXPECT_EQ(lines[0]->m_nDy, 100);
    auto texts = Objects<CAnnText>(r.lvq);
    ASSERT_EQ(texts.size(), 2u);
    // One inch tall: 72 / 1.15 points; three lines a third of that.
    EXPECT_EQ(texts[0]->m_nSize, int(72 / 1.15));
    // The two carriage returns make three lines: 72 / 3 / 1.15 is 20.87, cut to 20. The single
    // line above gives 62.6, cut to 62.
    EXPECT_EQ(texts[1]->m_nSize, int(72 / 3.0 / 1.15));
    EXPECT_EQ(texts[0]->m_strText, "one");
    EXPECT_EQ(std::string(texts[0]->m_logFont.lfFaceName), "Arial");
    EXPECT_EQ(texts[0]->m_logFont.lfHeight, 12);
    EXPECT_NE(texts[0]->m_pFont, nullptr);
    for (POSITION p = r.lvq.m_objects.GetHeadPosition(); p;) {
        auto* o = static_cast<CAnnObj*>(r.lvq.m_objects.GetNext(p));
        EXPECT_EQ(o->m_crColor, 255u);
        EXPECT_EQ(o->m_nLineWidth, 3);
    }
    EXPECT_EQ(r.lvq.m_dRtvFactor, 0);
}

TEST(RtvOverlay, MappingsByTheDocument) {
    // 3000 raster rows at 300 dpi: 2540000 - y.
    CRtvFrame raster;
    raster.kind = CRtvFrame::Raster;
    raster.height = std::floor(3000 * 254000.0 / 300 + 0.5);
    // y is cut to a whole number before the subtraction: 2540000 - 1000 is 2539000, while cutting
    // 2540000 - 1000.9 would give 2538999.
    EXPECT_EQ(MapRtvPoint(raster, 12.7, 1000.9), CPoint(12, 2540000 - 1000));
    EXPECT_EQ(MapRtvPoint(CRtvFrame{}, 5, 1), CPoint(5, 5999999));
    // A drawing from (100, 200) to (300, 300): factor 10000000 / 200.
    CRtvFrame dwg;
    dwg.kind = CRtvFrame::Drawing;
    dwg.minX = 100, dwg.minY = 200, dwg.extentHeight = 100, dwg.factor = 50000;
    // x is (300 - 100) * 50000 and y is (200 + 100 - 200) * 50000, counted down from the top edge
    // at 300.
    EXPECT_EQ(MapRtvPoint(dwg, 300, 200), CPoint(10000000, 5000000));
    EXPECT_EQ(MapRtvPoint(dwg, 100, 300), CPoint(0, 0));
    // Saturation instead of overflow.
    EXPECT_EQ(MapRtvPoint(CRtvFrame{}, 1e300, -1e300), CPoint(2147483647, 2147483647));
    Read r;
    ReadBytes(Overlay(1, {}), r, dwg);
    EXPECT_EQ(r.lvq.m_dRtvFactor, 50000);
    EXPECT_EQ(r.lvq.m_dRtvX, 100);
    EXPECT_EQ(r.lvq.m_dRtvY, 200);
}

TEST(RtvOverlay, HostileFilesGiveFalseOrOnlyWholeRecords) {
    Shapes two;
    two.rects = {{1, 1, 2, 2}, {3, 3, 4, 4}};
    const std::vector<unsigned char> good = Overlay(2, two);
    // Version 2 has 34 bytes up to the name, 14 for the name and 8 for the table field at 48. The
    // rectangles' count and offset follow at 16 and 20 within the table.
    const size_t tableAt = 56;
    auto withI32 = [&](size_t at, int32_t v) {
        auto b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        BOOL ok;
        int objects;
    };
    std::vector<unsigned char> shortHeader(good.begin(), good.begin() + 30);
    std::vector<unsigned char> shortTable(good.begin(), good.begin() + tableAt + 20);
    // The rectangles are the last bytes of the file, so losing 5 bytes spoils only the second one.
    std::vector<unsigned char> cutRecord(good.begin(), good.end() - 5);
    std::vector<unsigned char> notOverlay = good;
    notOverlay[3] = '3';
    Shapes poly;
    poly.polylines = {{{1, 1}, {2, 2}}};
    auto negative = Overlay(2, poly);
    const int32_t polyAt = int32_t(tableAt + 48);
    negative[size_t(polyAt)] = 0xFF, negative[size_t(polyAt) + 1] = 0xFF; // n = -1
    auto pastEnd = Overlay(2, poly);
    // Fifty points need 800 bytes, but only 32 follow the polyline's head.
    pastEnd[size_t(polyAt)] = 50; // points past the end
    Shapes nan;
    nan.rects = {{std::numeric_limits<double>::quiet_NaN(), 1, 2, 2}, {3, 3, 4, 4}};
    Shapes noNul;
    noNul.texts = {{0, 0, 0, 10, std::string(200, 'x'), std::string(40, 'F'), 8}};
    // Damage to the header or table fails the whole read, while damage to records only costs those
    // records. The offset 0x7FFFFFF0 plus a 32-byte rectangle no longer fits a signed 32-bit
    // integer.
    const std::vector<Case> cases = {
            {"not an overlay", notOverlay, FALSE, 0},
            {"short header", shortHeader, FALSE, 0},
            {"short table", shortTable, FALSE, 0},
            {"table offset 15", withI32(48, 15), FALSE, 0},
            {"rect count past the end", withI32(tableAt + 16, 1000000), TRUE, 2},
            {"negative count", withI32(tableAt + 16, -5), TRUE, 0},
            {"offset past the end", withI32(tableAt + 20, 0x7FFFFFF0), TRUE, 0},
            {"last record cut", cutRecord, TRUE, 1},
            {"polyline n = -1", negative, TRUE, 0},
            {"polyline past the end", pastEnd, TRUE, 0},
            {"NaN skips its record", Overlay(2, nan), TRUE, 1},
            {"texts without NUL are cut", Overlay(2, noNul), TRUE, 1},
            {"empty file", {}, FALSE, 0},
    };
    for (const Case& c : cases) {
        Read r;
        ReadBytes(c.bytes, r);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.lvq.m_objects.GetCount(), c.objects) << c.what;
    }
    Read cut;
    ReadBytes(Overlay(2, noNul), cut);
    auto texts = Objects<CAnnText>(cut.lvq);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->m_strText.GetLength(), 128);
    // lfFaceName has room for 32 characters including the terminator, so 31 of the 32 stored ones
    // remain.
    EXPECT_EQ(std::string(texts[0]->m_logFont.lfFaceName).size(), 31u);
}

TEST(RtvOverlay, TheContainerLoadsAnOverlayFile) {
    Shapes s;
    s.lines = {{0, 0, 10, 10}};
    const std::vector<unsigned char> bytes = Overlay(1, s);
    const std::string path = testing::TempDir() + "overlay.RTV";
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before LoadFile opens the path.
    std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CLvq lvq(path.c_str());
    EXPECT_EQ(lvq.LoadFile(), 1);
    EXPECT_EQ(lvq.m_objects.GetCount(), 1);
    EXPECT_EQ(lvq.m_bModified, 0);
    std::filesystem::remove(path);
}

} // namespace
