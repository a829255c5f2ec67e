// Line types: curves of a drawing written by ezdxf come out of the walk as the
// dashes, gaps and dots of their patterns, scaled by the drawing, the entity
// and the insert, and solid where the pattern is finer than the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sys/wait.h>
#include <vector>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/cadkit.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// The pieces of every top-level entity, by its index.
class PieceSink : public OdGiSink {
public:
    void openDrawable(size_t index) override { m_current = index; }
    void polyline(const std::vector<OdGePoint3d>& pts, bool) override { pieces[m_current].push_back(pts); }
    void fill(const std::vector<std::vector<OdGePoint3d>>&) override {}
    void text(const OdGiText&) override {}
    double deviation() const override { return dev; }
    bool wantsDashes() const override { return dashes; }

    std::map<size_t, std::vector<std::vector<OdGePoint3d>>> pieces;
    double dev = 0;
    bool dashes = true;

private:
    size_t m_current = 0;
};

double Length(const std::vector<OdGePoint3d>& p) {
    double l = 0;
    for (size_t i = 1; i < p.size(); ++i) l += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    return l;
}

int RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Entities 0..7 in this order, each 10 units long but the polyline (9.8).
OdDbDatabasePtr MakeDrawing() {
    const std::string dxf = CadkitScratch() + "/linetypes.dxf";
    const std::string script = CadkitScratch() + "/linetypes.py";
    WriteWholeFile(script,
                   "import ezdxf, sys\n"
                   "doc = ezdxf.new('R2010')\n"
                   "doc.linetypes.add('DASH2', pattern=[0.75, 0.5, -0.25])\n"
                   "doc.linetypes.add('DOTS', pattern=[0.25, 0.0, -0.25])\n"
                   "doc.layers.add('Hidden', linetype='DASH2')\n"
                   "b = doc.blocks.new('PART')\n"
                   "b.add_line((0, 0), (10, 0), dxfattribs={'linetype': 'BYBLOCK'})\n"
                   "m = doc.modelspace()\n"
                   "m.add_line((0, 0), (10, 0), dxfattribs={'linetype': 'DASH2'})\n"
                   "m.add_line((0, 1), (10, 1), dxfattribs={'layer': 'Hidden'})\n"
                   "m.add_line((0, 2), (10, 2), dxfattribs={'linetype': 'DASH2', 'ltscale': 2})\n"
                   "m.add_line((0, 3), (10, 3), dxfattribs={'linetype': 'CONTINUOUS', 'layer': 'Hidden'})\n"
                   "m.add_line((0, 4), (10, 4), dxfattribs={'linetype': 'DOTS'})\n"
                   "m.add_lwpolyline([(0, 5), (4.8, 5), (4.8, 10)], dxfattribs={'linetype': 'DASH2'})\n"
                   "m.add_blockref('PART', (0, 20), dxfattribs={'linetype': 'DASH2', 'xscale': 2, 'yscale': 2})\n"
                   "m.add_point((3, 3), dxfattribs={'linetype': 'DASH2'})\n"
                   "doc.saveas(sys.argv[1])\n");
    if (RunCommand("/usr/bin/python3 '" + script + "' '" + dxf + "'") != 0) {
        ADD_FAILURE() << "needs python3-ezdxf";
        return nullptr;
    }
    OdDbHostAppServices services;
    return services.readFile(dxf);
}

TEST(LineTypes, CurvesAreDrawnAsTheirPatternsDashes) {
    OdDbDatabasePtr db = MakeDrawing();
    ASSERT_TRUE(db);
    PieceSink sink;
    odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, sink);
    struct Case {
        const char* what;
        size_t entity;
        size_t pieces;
        double dash;  // the length of every piece but the last
    };
    const Case cases[] = {
        {"its own line type: 13 periods and a dash", 0, 14, 0.5},
        {"by layer", 1, 14, 0.5},
        {"the entity's factor 2", 2, 7, 1.0},
        {"continuous on a dashed layer", 3, 1, 10},
        {"dots", 4, 40, 0},
        {"the pattern runs on over the corner", 5, 14, 0.5},
        {"by block, inserted at twice the size", 6, 14, 1.0},
        {"a point is a point", 7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& pieces = sink.pieces[c.entity];
        ASSERT_EQ(pieces.size(), c.pieces);
        for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_NEAR(Length(pieces[i]), c.dash, 1e-9) << i;
    }
    // The dashes start where the line starts and the gaps lie between them.
    EXPECT_NEAR(sink.pieces[0][0].front().x, 0, 1e-9);
    EXPECT_NEAR(sink.pieces[0][1].front().x, 0.75, 1e-9);
    EXPECT_NEAR(sink.pieces[0].back().back().x, 10, 1e-9);
    // The 7th dash starts 4.5 along, turns at the corner at 4.8 and ends 0.2
    // up the second side.
    const auto& corner = sink.pieces[5][6];
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_NEAR(corner[0].x, 4.5, 1e-9);
    EXPECT_NEAR(corner[1].x, 4.8, 1e-9);
    EXPECT_NEAR(corner[2].y, 5.2, 1e-9);
}

TEST(LineTypes, TheDrawingsFactorScalesAndTooFineAPatternIsDrawnSolid) {
    OdDbDatabasePtr db = MakeDrawing();
    ASSERT_TRUE(db);
    db->header["$LTSCALE"] = "2";
    PieceSink twice;
    odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, twice);
    EXPECT_EQ(twice.pieces[0].size(), 7u);
    EXPECT_EQ(twice.pieces[2].size(), 4u);  // 2 x 2: 3 periods of 3 and a dash of 1
    // Half a pixel of 0.1 units: a period of 0.75 is under four pixels.
    db->header["$LTSCALE"] = "1";
    PieceSink coarse;
    coarse.dev = 0.1;
    odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, coarse);
    EXPECT_EQ(coarse.pieces[0].size(), 1u);
    EXPECT_EQ(coarse.pieces[2].size(), 7u);  // its period of 1.5 is not
    // A sink that gathers extents takes the curves whole.
    PieceSink whole;
    whole.dashes = false;
    odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, whole);
    EXPECT_EQ(whole.pieces[0].size(), 1u);
    // A factor that is no number leaves the pattern as drawn.
    db->header["$LTSCALE"] = "none";
    PieceSink plain;
    odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, plain);
    EXPECT_EQ(plain.pieces[0].size(), 14u);
}

TEST(LineTypes, TheEntitysFactorIsWrittenAndReadBackByEzdxf) {
    OdDbDatabasePtr db = MakeDrawing();
    ASSERT_TRUE(db);
    const std::string path = CadkitScratch() + "/linetypes-out.dxf";
    db->writeFile(path, 1, 27);
    OdDbHostAppServices services;
    OdDbDatabasePtr back = services.readFile(path);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->blocks[size_t(back->modelSpace())].entities[2].lineTypeScale, 2);
    const std::string out = CadkitScratch() + "/ltscale.txt";
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                  "print(sorted(e.dxf.ltscale for e in d.modelspace().query('LINE')))\" '" +
                  path + "' > '" + out + "'"),
              0);
    EXPECT_EQ(ReadWholeFile(out), "[1.0, 1.0, 1.0, 1.0, 2.0]\n");
}

}  // namespace
