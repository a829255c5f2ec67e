// The EPS writer: its lines for each kind of element, colours, strings, and
// what Ghostscript makes of its files.
#include "cadexchange/vecexporteps.h"

#include <gtest/gtest.h>

#include <png.h>

#include <functional>

#include "tests/cadexchange/exporttest.h"

namespace {

using exporttest::Count;
using exporttest::Drive;
using exporttest::HasTool;
using exporttest::Layers;
using exporttest::Lines;
using exporttest::ReadBytes;
using exporttest::RunTool;
using exporttest::ScratchFolder;

// The body lines between the prolog and the trailer.
std::vector<std::string> Body(const std::string& file) {
    // The text before %%EndSetup and from %%Trailer on is dropped, so index 0 of the result is the
    // first line the drawing itself produced. A file without %%EndSetup gives an empty body.
    const auto all = Lines(file);
    std::vector<std::string> body;
    bool in = false;
    for (const std::string& l : all) {
        if (l == "%%Trailer") break;
        if (in) body.push_back(l);
        // Testing for the marker after the push keeps %%EndSetup itself out of the body.
        if (l == "%%EndSetup") in = true;
    }
    return body;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size test has to come first: with a tail longer than s the unsigned subtraction would
    // wrap around and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Fixture that exports one drawing per Write call into its own scratch folder. Layer 0 is black
// and layer 3 red, so a colour taken from the layer can be told from the default.
class EpsTest : public ::testing::Test {
protected:
    std::string Write(CRect extents, const std::function<BOOL(CVecExport&)>& body, const char* name = "t.eps") {
        CVecExportEPS x;
        // Kept in the fixture because the Ghostscript tests hand the same path to gs after Write
        // returns. A second Write under the same name replaces the file.
        path = folder.Path(name);
        EXPECT_TRUE(Drive(x, path, extents, &layers.map, body)) << x.GetErrorText().GetString();
        return ReadBytes(path);
    }
    ScratchFolder folder;
    Layers layers{{0, "0", RGB(0, 0, 0)}, {3, "red", RGB(255, 0, 0)}};
    std::string path;
};

TEST_F(EpsTest, ElementsAndHeaderWriteTheirLines) {
    const CRect inch(0, 0, 254000, 254000);
    struct Case {
        const char* what;
        std::function<BOOL(CVecExport&)> body;
        // Gets the whole file as well as the body, since the bounding box lines stand in the
        // header, which Body cuts off.
        std::function<void(const std::string& file, const std::vector<std::string>& body)> check;
    } cases[] = {
            {"bounding box", nullptr,
             [](const std::string& f, const std::vector<std::string>&) {
                 // 254000 world units make one inch, thus 72 points. The line ends on both sides
                 // make sure that the whole line matches.
                 EXPECT_NE(f.find("\r\n%%BoundingBox: 0.000 0.000 72.000 72.000\r\n"), std::string::npos);
                 EXPECT_NE(f.find("\r\n%%TileBox: 0.000 0.000 72.000 72.000\r\n"), std::string::npos);
             }},
            {"y at the bottom", [](CVecExport& x) { return x.Line(0, 254000, 127000, 254000, 0, 0); },
             [](const std::string&, const std::vector<std::string>& b) {
                 // World y grows downwards and page y upwards: y 254000 on a page 254000 high
                 // becomes 0.000, and x 127000 becomes 36.000.
                 EXPECT_EQ(Count(b, [](const std::string& l) { return l == "0.000 0.000 m"; }), 1);
                 EXPECT_EQ(Count(b, [](const std::string& l) { return l == "36.000 0.000 L"; }), 1);
             }},
            {"circle", [](CVecExport& x) { return x.Circle(127000, 127000, 50000, FALSE, 0, 0); },
             [](const std::string&, const std::vector<std::string>& b) {
                 EXPECT_EQ(Count(b, [](const std::string& l) { return EndsWith(l, " m"); }), 1);
                 EXPECT_EQ(Count(b, [](const std::string& l) { return EndsWith(l, " c"); }), 2);
                 // Two closing lines follow the paint operator, so it is third from the end. The
                 // closed outline is painted with s, the open path in the next case with S.
                 EXPECT_EQ(b[b.size() - 3], "s");
             }},
            {"two-line path",
             [](CVecExport& x) {
                 return x.BeginPolyline(FALSE, FALSE, nullptr, kLayerColor, 0) && x.Line(0, 0, 1000, 0, 0, 0) &&
                        x.Line(1000, 0, 1000, 1000, 0, 0) && x.EndPolyline();
             },
             [](const std::string&, const std::vector<std::string>& b) {
                 // An ASSERT, because the fixed indexes below need all 13 lines. It leaves only
                 // this lambda, so the remaining cases still run. The single m shows that the
                 // second line continues the first instead of starting a new path.
                 ASSERT_EQ(b.size(), 13u); // style (7), m, L, L, S, U, U
                 EXPECT_TRUE(EndsWith(b[7], " m"));
                 EXPECT_TRUE(EndsWith(b[8], " L"));
                 EXPECT_TRUE(EndsWith(b[9], " L"));
                 EXPECT_EQ(b[10], "S");
             }},
            {"text", [](CVecExport& x) { return x.Text(0, 0, "a(b)", "Arial", 12, 0, 400, FALSE, 0, 0); },
             [](const std::string&, const std::vector<std::string>& b) {
                 EXPECT_EQ(Count(b, [](const std::string& l) { return l == "(a\\(b\\))t"; }), 1);
                 EXPECT_EQ(Count(b, [](const std::string& l) { return l == "(Arial) cvn 12.000 12.000 0.000 0 z"; }),
                           1);
                 // The text's world y of 0 is the top of the page, hence the offset of 72.000.
                 EXPECT_EQ(
                         Count(b, [](const std::string& l) { return l == "[1.000 0.000 0.000 1.000 0.000 72.000]e"; }),
                         1);
             }},
            {"red by layer", [](CVecExport& x) { return x.Line(0, 0, 1000, 0, kLayerColor, 3); },
             [](const std::string&, const std::vector<std::string>& b) {
                 // The element passes kLayerColor, so this red can only come from layer 3. K sets
                 // the stroke colour; the filled circle below uses k.
                 EXPECT_EQ(b[2], "0.000 1.000 1.000 0.000 K");
                 EXPECT_EQ(b[3], "1 j");
                 EXPECT_EQ(b[4], "1 J");
                 // 0.18 mm * 72 / 25.4 = 0.5102 points, written with three decimals.
                 EXPECT_EQ(b[5], "0.510 w"); // 18/100 mm by the default pen table
             }},
            {"filled circle", [](CVecExport& x) { return x.Circle(127000, 127000, 50000, TRUE, RGB(0, 0, 255), 0); },
             [](const std::string&, const std::vector<std::string>& b) {
                 EXPECT_EQ(b.front(), "1.000 1.000 0.000 0.000 k");
                 EXPECT_EQ(b.back(), "f");
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = Write(inch, c.body);
        c.check(f, Body(f));
        // Nothing follows the last word, not even a line end.
        EXPECT_TRUE(EndsWith(f, "%%Trailer\r\n_E end"));
    }
}

TEST(EpsColor, CmykOfTheRgbCorners) {
    struct Case {
        COLORREF rgb;
        double c, m, y, k;
    } cases[] = {{RGB(255, 0, 0), 0, 1, 1, 0},
                 {RGB(255, 255, 255), 0, 0, 0, 0},
                 {RGB(0, 0, 0), 0, 0, 0, 1},
                 {RGB(0, 0, 255), 1, 1, 0, 0},
                 {RGB(0, 255, 0), 1, 0, 1, 0}};
    for (const Case& k : cases) {
        double v[4];
        // Black is the corner to watch: the ink shares are usually divided by 1 - k, which is zero
        // there, and the table wants plain zeros with k = 1.
        ColorToCmyk(k.rgb, v);
        EXPECT_NEAR(v[0], k.c, 1e-9) << k.rgb;
        EXPECT_NEAR(v[1], k.m, 1e-9) << k.rgb;
        EXPECT_NEAR(v[2], k.y, 1e-9) << k.rgb;
        EXPECT_NEAR(v[3], k.k, 1e-9) << k.rgb;
    }
}

TEST(EpsString, EscapesDelimitersAndWritesOtherBytesAsOctal) {
    EXPECT_EQ(PostScriptString("a(b)"), "(a\\(b\\))");
    EXPECT_EQ(PostScriptString("c:\\x"), "(c:\\\\x)");
    // Octal escapes need all three digits: PostScript reads up to three, so \0122 is byte 012
    // followed by the character 2, while \122 would be a different byte.
    EXPECT_EQ(PostScriptString("1\r\n2"), "(1\\015\\0122)");
    // The UTF-8 input is converted first: C3 A9 becomes byte E9, octal 351, and E2 82 AC becomes
    // byte 80, octal 200.
    EXPECT_EQ(PostScriptString("\xC3\xA9\xE2\x82\xAC"), "(\\351\\200)"); // e acute and the euro sign in windows-1252
}

TEST_F(EpsTest, TitleControlCharactersBecomeBlanks) {
    const std::string f = Write(CRect(0, 0, 1000, 1000), nullptr, "a\tb.eps");
    // The tab is in the real file name; only the title shows a blank, since a control character
    // such as a line end would break the header comment.
    EXPECT_NE(f.find("%%Title: " + folder.Path("a b.eps") + "\r\n"), std::string::npos);
}

// Ghostscript reads the files: without errors, inside their bounding box,
// drawing where the elements are, and a hostile face or text defines nothing.
class EpsGhostscript : public EpsTest {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!HasTool("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed; scripts/install-deps installs it";
    }
};

TEST_F(EpsGhostscript, BoundingBoxDeviceFindsTheDrawingInsideTheHeadersBox) {
    // 2 x 2 inches; a line and a circle well inside.
    Write(CRect(0, 0, 508000, 508000), [](CVecExport& x) {
        return x.Line(100000, 100000, 400000, 100000, 0, 0) && x.Circle(254000, 300000, 100000, FALSE, 0, 0);
    });
    std::string out;
    ASSERT_EQ(RunTool("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + path + "'", out), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    double l, b, r, t;
    const size_t at = out.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << out;
    // The format needs %%%% to match the two percent signs. Fewer than four numbers must stop the
    // test, as the variables would be unset.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &l, &b, &r, &t), 4) << out;
    EXPECT_GE(l, 0);
    EXPECT_GE(b, 0);
    EXPECT_LE(r, 144);
    EXPECT_LE(t, 144);
    // The line runs from 28.35 to 113.39 points; the circle's top is at 144 - 56.7 + 28.35.
    EXPECT_NEAR(l, 28.35, 0.6);
    // The line, not the circle, sets both sides: 400000 / 3527.8 = 113.39, while the circle spans
    // only 43.65 to 100.35. The tolerance leaves room for the stroke's thickness.
    EXPECT_NEAR(r, 113.39, 0.6);
    // The line at y 100000 is the highest ink, 28.35 points below the page top.
    EXPECT_NEAR(t, 144 - 28.35, 0.6);
}

TEST_F(EpsGhostscript, RasterShowsTheLineAndTheCircleInPlace) {
    Write(CRect(0, 0, 508000, 508000), [](CVecExport& x) {
        return x.Line(100000, 100000, 400000, 100000, 0, 0) && x.Circle(254000, 300000, 100000, FALSE, 0, 0);
    });
    const std::string png = folder.Path("t.png");
    std::string out;
    ASSERT_EQ(RunTool("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pnggray -dEPSCrop -r72 -sOutputFile='" + png + "' '" +
                              path + "'",
                      out),
              0)
            << out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // The lookup below uses a fixed row length of 144, so the size has to be certain before any
    // pixel is read.
    ASSERT_EQ(image.width, 144u);
    ASSERT_EQ(image.height, 144u);
    // Rows from the top, 72 per inch: world y / 3527.8.
    auto ink = [&](int x, int y) {
        // Takes the darkest of the 3 x 3 pixels around the point, so rounding or a stroke shared
        // between two rows does not matter.
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, 143), py = std::clamp(y + dy, 0, 143);
                darkest = std::min<int>(darkest, pixels[static_cast<size_t>(py) * 144 + static_cast<size_t>(px)]);
            }
        return darkest < 128;
    };
    EXPECT_TRUE(ink(70, 28)); // on the line
    EXPECT_TRUE(ink(40, 28));
    // Rows 39 to 41 lie between the line at 28.3 and the circle's top at 56.7.
    EXPECT_FALSE(ink(70, 40)); // below it
    EXPECT_TRUE(ink(72, 57));  // the circle's top (y 200000)
    EXPECT_TRUE(ink(72, 113)); // its bottom (y 400000)
    EXPECT_TRUE(ink(44, 85));  // left (x 154000)
    EXPECT_FALSE(ink(72, 85)); // its centre stays white
}

TEST_F(EpsGhostscript, HostileFaceAndTextsInterpretCleanlyAndDefineNothing) {
    Write(CRect(0, 0, 254000, 254000), [](CVecExport& x) {
        // If only the parenthesis were escaped, the backslash before it would pair with the new
        // one, the string would end there and /x 1 def would run. The second text ends in a
        // backslash that could swallow the closing parenthesis.
        return x.Text(10000, 50000, "a\\) /x 1 def (", "Ar)ial /x", 10, 0, 400, FALSE, 0, 0) &&
               x.Text(10000, 150000, ")\\", "Unknown Face", 10, 0, 400, FALSE, 0, 0);
    });
    std::string out;
    // Run inside one job and without the EPS wrapping (its save and restore),
    // so that what the file defines is still there to look at.
    ASSERT_EQ(RunTool("gs -q -dSAFER -dNOEPS -dNODISPLAY -dNOPAUSE -dBATCH --permit-file-read='" + folder.dir.string() +
                              "/' -c '(" + path +
                              ") run userdict /x known Morvalen_AI88 /x known or { (DEFINED) } { (CLEAN) } ifelse ='",
                      out),
              0)
            << out;
    // Checked besides the exit status. Since the command names Morvalen_AI88 after the run, that
    // dictionary must still be reachable then, or gs reports an error.
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("CLEAN"), std::string::npos) << out;
    EXPECT_EQ(out.find("Substitut"), std::string::npos) << out; // the unknown face falls back quietly
    // The first letter is left out so that both Can't and can't match.
    EXPECT_EQ(out.find("an't find"), std::string::npos) << out;
}

} // namespace
