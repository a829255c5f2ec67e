// SPLINE entities given only by fit points, against the curve ezdxf builds
// from the same file: drawn through the same points and counted in the
// extents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/cadkit.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// Splines given by fit points are drawn into a sink that keeps only polylines, and the result is
// measured against a reference. For the ordinary cases a generated Python script writes the DXF
// file and a text file with ezdxf's own points and extents; the test then reads the DXF, walks the
// model space and uses DistanceTo to see how far the two curves part. The same drawing is written
// out and read again to show that nothing is lost. Degenerate point lists are built as DXF text
// instead and need no Python.
class CurveSink : public OdGiSink {
public:
    void polyline(const std::vector<OdGePoint3d>& pts, bool) override { lines.push_back(pts); }
    void fill(const std::vector<std::vector<OdGePoint3d>>&) override {}
    void text(const OdGiText&) override {}
    bool wantsDashes() const override { return false; }
    std::vector<std::vector<OdGePoint3d>> lines;
};

// The distance of p from the polyline.
double DistanceTo(const std::vector<OdGePoint3d>& line, double x, double y) {
    // A line of fewer than two points has no segment and returns this value, which fails any
    // tolerance.
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double ax = line[i].x, ay = line[i].y, bx = line[i + 1].x, by = line[i + 1].y;
        double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        // The foot of the perpendicular is held within the segment. For (0, 0) to (10, 0) and the
        // point (13, 4), u is 1.3, cut to 1, and the distance is 5. A segment of no length takes u
        // = 0, which avoids dividing by zero.
        double u = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(ax + u * dx - x, ay + u * dy - y));
    }
    return best;
}

// The two strings are pasted into the script as source text, so they must be valid Python
// expressions.
struct Case {
    const char* name;
    const char* fit;      // Python list of the fit points
    const char* tangents; // Python pair of tangents, or None
};

// Writes the case's DXF with ezdxf, and beside it what ezdxf reads back: its
// curve's points ("P x y"), its extents ("E minx miny maxx maxy").
void MakeWithEzdxf(const Case& c, const std::string& dxf, const std::string& curve) {
    std::string script = CadkitScratch() + "/spline.py";
    std::ofstream py(script);
    // The script asserts that the saved file holds fit points and no control points. With control
    // points present, the reader could draw the curve without building it from the fit points, and
    // the test would prove nothing.
    py << "import sys, ezdxf\n"
          "from ezdxf import bbox\n"
          "doc = ezdxf.new('R2000')\n"
          "s = doc.modelspace().add_spline("
       << c.fit
       << ")\n"
          "t = "
       << c.tangents
       << "\n"
          "if t:\n"
          "    s.dxf.start_tangent = t[0]\n"
          "    s.dxf.end_tangent = t[1]\n"
          "doc.saveas(sys.argv[1])\n"
          "back = ezdxf.readfile(sys.argv[1]).modelspace().query('SPLINE')[0]\n"
          "assert back.control_point_count() == 0 and back.fit_point_count() > 0\n"
          "with open(sys.argv[2], 'w') as f:\n"
          "    for p in back.construction_tool().approximate(400):\n"
          "        f.write('P %.9f %.9f\\n' % (p.x, p.y))\n"
          "    e = bbox.extents([back])\n"
          "    f.write('E %.9f %.9f %.9f %.9f\\n' % (e.extmin.x, e.extmin.y, e.extmax.x, e.extmax.y))\n";
    // Closing writes out the buffered text; Python would otherwise find an incomplete script.
    py.close();
    std::string cmd = "/usr/bin/python3 '" + script + "' '" + dxf + "' '" + curve + "' >/dev/null 2>&1";
    // A failed assertion in the script also ends it with a nonzero status. This macro only leaves
    // the helper, so the caller has to look for the failure itself.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "ezdxf could not write " << c.name;
}

TEST(CadkitSpline, AFitPointSplineIsDrawnAsEzdxfBuildsItAndCountsInTheExtents) {
    const Case cases[] = {
            {"four points, tangents estimated", "[(0, 0), (10, 10), (20, 0), (30, 10)]", "None"},
            {"three points of an arch", "[(0, 0), (50, 40), (100, 0)]", "None"},
            {"six points with given tangents", "[(0, 0), (5, 8), (12, 3), (20, 9), (26, 2), (35, 5)]",
             "((1, 0), (0, -1))"},
            {"two points with tangents across them", "[(0, 0), (10, 0)]", "((0, 1), (0, 1))"},
            {"uneven chords far from the origin", "[(1000, 500), (1001, 503), (1040, 480), (1041, 520), (1100, 500)]",
             "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dxf = CadkitScratch() + "/spline.dxf", curve = CadkitScratch() + "/spline.txt";
        MakeWithEzdxf(c, dxf, curve);
        // Without this the case would go on with missing files, or with those of the case before,
        // as the names are the same each time.
        if (HasFatalFailure()) return;
        std::string data = ReadWholeFile(dxf);
        auto db = odReadDxf(reinterpret_cast<const unsigned char*>(data.data()), data.size(), true);
        ASSERT_TRUE(db);
        CurveSink sink;
        odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, sink);
        ASSERT_EQ(sink.lines.size(), 1u);
        const auto& ours = sink.lines[0];
        // No case has more than 6 fit points, so a plain line joining them cannot pass.
        ASSERT_GT(ours.size(), 16u);

        std::ifstream in(curve);
        std::string key;
        std::vector<std::pair<double, double>> theirs;
        double ext[4] = {};
        // The file holds only P and E lines, so any key other than P is read as the extents.
        while (in >> key) {
            if (key == "P") {
                double x, y;
                in >> x >> y;
                theirs.emplace_back(x, y);
            } else
                in >> ext[0] >> ext[1] >> ext[2] >> ext[3];
        }
        // With no points the worst distance would stay 0 and pass, and front() would have nothing
        // to return.
        ASSERT_FALSE(theirs.empty());
        double size = std::hypot(ext[2] - ext[0], ext[3] - ext[1]);
        // The tolerance grows with the drawing: extents of 100 by 40 have a diagonal of about
        // 107.7 and allow about 0.215.
        double tol = size * 2e-3;
        double worst = 0;
        // Points are measured against segments and not against vertices, because the two programs
        // may divide the curve at different places.
        for (const auto& [x, y] : theirs) worst = std::max(worst, DistanceTo(ours, x, y));
        EXPECT_LT(worst, tol) << "ezdxf's curve strays from ours";
        // Both ends lie on the first and last fit point.
        EXPECT_NEAR(ours.front().x, theirs.front().first, 1e-6 * size);
        EXPECT_NEAR(ours.front().y, theirs.front().second, 1e-6 * size);
        EXPECT_NEAR(ours.back().x, theirs.back().first, 1e-6 * size);
        EXPECT_NEAR(ours.back().y, theirs.back().second, 1e-6 * size);

        // The extents must follow the curve and not its fit points: the two points with tangents
        // across them both have y = 0, yet the curve leaves that line.
        OdGeExtents3d e = db->blockExtents(db->modelSpace());
        ASSERT_TRUE(e.isValid());
        EXPECT_NEAR(e.min.x, ext[0], tol);
        EXPECT_NEAR(e.min.y, ext[1], tol);
        EXPECT_NEAR(e.max.x, ext[2], tol);
        EXPECT_NEAR(e.max.y, ext[3], tol);

        // Saved and read again, the spline keeps its fit points and tangents:
        // the same curve is drawn.
        std::string text = db->dxfOut(23);
        auto again = odReadDxf(reinterpret_cast<const unsigned char*>(text.data()), text.size(), true);
        ASSERT_TRUE(again);
        CurveSink sinkAgain;
        odWalkBlock(*again, again->modelSpace(), OdGeMatrix2d{}, sinkAgain);
        ASSERT_EQ(sinkAgain.lines.size(), 1u);
        // The loop below indexes both lines by the same i, so differing lengths must stop the test
        // here.
        ASSERT_EQ(sinkAgain.lines[0].size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_NEAR(sinkAgain.lines[0][i].x, ours[i].x, 1e-9 * size);
            EXPECT_NEAR(sinkAgain.lines[0][i].y, ours[i].y, 1e-9 * size);
        }
    }
}

// Fit points that give no curve draw at most their one point; points on one
// straight line give that line, and a point given twice counts once.
TEST(CadkitSpline, DegenerateFitPointsDrawWithoutFailing) {
    struct Degenerate {
        const char* name;
        std::vector<OdGePoint3d> fit;
        bool curve;    // a curve through the points is drawn
        bool straight; // it is the straight line along x
    };
    const Degenerate cases[] = {
            {"one point", {{5, 5, 0}}, false, false},
            {"the same point twice", {{5, 5, 0}, {5, 5, 0}}, false, false},
            {"a row on a line", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {6, 0, 0}}, true, true},
            {"a repeated point inside", {{0, 0, 0}, {4, 4, 0}, {4, 4, 0}, {8, 0, 0}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DxfText t;
        t.Header("AC1015");
        t.Section("ENTITIES");
        // Code 74 gives the number of fit points, with repeated ones counted too, and no control
        // points or knots are written.
        t.Add(0, "SPLINE").Add(8, "0").Add(70, "8").Add(71, "3").Add(74, std::to_string(c.fit.size()));
        for (const auto& p : c.fit)
            t.Add(11, std::to_string(p.x)).Add(21, std::to_string(p.y)).Add(31, std::to_string(p.z));
        t.End();
        auto db = t.Read(true);
        ASSERT_TRUE(db);
        CurveSink sink;
        odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, sink);
        // A case without a curve may draw nothing; whatever it does draw must be exactly its one
        // point.
        for (const auto& line : sink.lines)
            for (const auto& p : line) {
                // Repeated points make chords of zero length, where a division would give values
                // that are not finite.
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                if (!c.curve) {
                    EXPECT_TRUE(p == c.fit[0]);
                }
                if (c.straight) {
                    EXPECT_NEAR(p.y, 0, 1e-9);
                }
            }
        if (!c.curve) continue;
        ASSERT_EQ(sink.lines.size(), 1u);
        // The limit is so tight that the line needs a vertex practically on the bend at (4, 4); a
        // chord cutting that corner would miss it.
        for (const auto& p : c.fit) EXPECT_LT(DistanceTo(sink.lines[0], p.x, p.y), 1e-6);
        OdGeExtents3d e = db->blockExtents(db->modelSpace());
        // In both cases with a curve x never falls from one fit point to the next, so the first
        // and last points bound it.
        EXPECT_NEAR(e.min.x, c.fit.front().x, 1e-6);
        EXPECT_NEAR(e.max.x, c.fit.back().x, 1e-6);
    }
}

} // namespace
