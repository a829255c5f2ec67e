// Enhanced metafiles: a fixture recorded by the recorder, written, read back
// and played turned by a quarter into a picture compared with a stored
// reference; the same file read by an independent reader; refusal of lying
// files; enumeration with in-place edits; the private TIFF bitmap form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "tests/platform/gdi/emfreader.h"
#include "gdiplus.h"

namespace {

// The suite setup registers this very file, and MakeFont asks for its face by name, so the glyphs
// in the recorded text come from a known font. On a machine without the file the setup assertion
// fails.
constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The comparison picture is 300 x 400, the turned form of the 400 x 300 fixture. The first test
// overwrites it when MORVALEN_UPDATE_REFERENCE is set.
const std::string kReference = std::string(MORVALEN_TEST_DATA) + "/gdi/emf_fixture_quarter_turn.png";

// The process id keeps test processes that run at the same time out of each other's files. SetUp
// calls this for each test and TearDown removes the directory again, so nothing written here
// outlasts one test.
std::filesystem::path TempDir() {
    auto d = std::filesystem::temp_directory_path() / ("mvgdi_emf_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
}

// Copies the bytes instead of casting the pointer, since a field may sit at any address; the value
// is taken in the byte order of the host.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Offset of the n-th record of a type, or 0.
size_t FindRecord(const std::vector<uint8_t>& bits, uint32_t type, int nth = 0) {
    // Each record starts with its type and then its size in bytes, so adding the size leads to the
    // next one. Offset 0 is the header record, which is why 0 can stand for "not found" when any
    // other type is asked for.
    size_t off = 0;
    while (off + 8 <= bits.size()) {
        // nth is lowered only when the type matches, because && stops at the first false operand.
        // With nth = 1 the first match makes it 0 and the second one is returned.
        if (U32(&bits[off]) == type && nth-- == 0) return off;
        uint32_t size = U32(&bits[off + 4]);
        // A record cannot be smaller than its own type and size fields. A size of 0 would
        // otherwise keep the walk on the same offset for ever.
        if (size < 8) break;
        off += size;
    }
    return 0;
}

using emftest::BitsOf;

// A negative height asks for a character height rather than a cell height. The escapement is in
// tenths of a degree, so 450 turns the text by 45 degrees.
HFONT MakeFont(int height, int escapement, int weight = FW_NORMAL) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfWeight = weight;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "DejaVu Sans");
    return CreateFontIndirect(&lf);
}

// The fixture picture, 400 x 300 reference pixels: lines, polygons, a Bezier,
// text, a colour bitmap, a 1-bit DIB, a clipped ellipse and a filled path.
HENHMETAFILE RecordFixture(const char* file) {
    // The reference DC takes its pixel size from the selected bitmap, which is why the header
    // checks expect a device of 400 x 300. It has to stay alive, with its bitmap selected, while
    // the recording is set up.
    HDC ref = CreateCompatibleDC(nullptr);
    HBITMAP refBmp = CreateBitmap(400, 300, 1, 24, nullptr);
    HBITMAP refOld = SelectObject(ref, refBmp);
    int mmW = GetDeviceCaps(ref, HORZSIZE), mmH = GetDeviceCaps(ref, VERTSIZE);
    // The frame is in hundredths of a millimetre: pixels * millimetres * 100 / device pixels. Here
    // it covers all 400 of 400 pixels across, so the right edge is simply mmW * 100, the value the
    // header check expects.
    RECT frame{0, 0, 400 * mmW * 100 / 400, 300 * mmH * 100 / 300};
    // The description is two strings, each ended by a null, with one more null at the end. The
    // literal's own terminator supplies that last one.
    HDC mf = CreateEnhMetaFile(ref, file, &frame, "Morvalen\0Fixture\0");

    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT all{0, 0, 400, 300};
    // Painting the whole area makes the recorded bounds 0..399 by 0..299 and gives the picture a
    // white ground. It is also the first bit-block record of the file, so tests that want one with
    // a bitmap must skip it.
    FillRect(mf, &all, white);

    // These two pens come from CreatePen and give the two EMR_CREATEPEN records that the
    // enumeration test counts; the user-styled pen below makes a record of another type. A further
    // CreatePen here would change that count.
    HPEN red = CreatePen(PS_SOLID, 3, RGB(220, 0, 0));
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 200));
    LOGBRUSH lb{BS_SOLID, RGB(0, 120, 0), 0};
    // Lengths of dash and gap in turn: 12 drawn, 4 left out, 2 drawn, 4 left out.
    DWORD styles[] = {12, 4, 2, 4};
    HPEN user = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 4, &lb, 4, styles);
    HBRUSH yellow = CreateSolidBrush(RGB(250, 220, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(120, 0, 160));

    // The original pen and brush are kept so that they can be selected back before the recording
    // is closed and the fixture's own objects are deleted.
    HPEN oldPen = SelectObject(mf, red);
    HBRUSH oldBrush = SelectObject(mf, yellow);
    MoveToEx(mf, 10, 10, nullptr);
    // Other tests probe this line: (200, 10) must be green after the pens are recoloured, and its
    // left end must appear at (289, 10) once the picture is turned. Moving it means changing those
    // probes.
    LineTo(mf, 390, 10);
    POINT tri[] = {{20, 40}, {120, 40}, {70, 130}};
    Polygon(mf, tri, 3);
    SelectObject(mf, dash);
    POINT zig[] = {{140, 40}, {170, 130}, {200, 40}, {230, 130}};
    Polyline(mf, zig, 4);
    SelectObject(mf, hatch);
    // Gaps in hatches and dashed lines, and the ground behind text, now leave what is already
    // there. The mode stays in force for the rest of the recording.
    SetBkMode(mf, TRANSPARENT);
    Rectangle(mf, 250, 40, 380, 120);
    SelectObject(mf, user);
    POINT bez[] = {{20, 280}, {100, 150}, {200, 300}, {280, 180}};
    PolyBezier(mf, bez, 4);
    SelectObject(mf, red);
    POINT two[] = {{300, 150}, {380, 150}, {380, 200}, {320, 170}, {350, 170}, {335, 195}};
    // The six points are split into two closed triangles of three points each. The test of lying
    // records raises the first of these counts so that the sum no longer agrees with the six
    // points.
    INT counts[] = {3, 3};
    SelectObject(mf, yellow);
    PolyPolygon(mf, two, counts, 2);
    Arc(mf, 300, 210, 390, 290, 390, 250, 300, 250);

    // Clipped ellipse inside a saved state.
    SaveDC(mf);
    // The ellipse spans x 110 to 250 but the clip lets through only 130 to 200, so the sides must
    // be missing in the played picture.
    IntersectClipRect(mf, 130, 150, 200, 260);
    SelectObject(mf, hatch);
    Ellipse(mf, 110, 140, 250, 280);
    // -1 takes back the latest saved state, which drops both the clip and the hatch brush selected
    // inside it. Without it everything recorded later would be clipped as well.
    RestoreDC(mf, -1);

    // Filled path.
    SelectObject(mf, dash);
    SelectObject(mf, yellow);
    // Until EndPath the line calls build an outline instead of drawing. CloseFigure adds the edge
    // from (250, 200) back to (210, 150), and StrokeAndFillPath then uses the pen and brush
    // selected at that moment and uses up the path.
    BeginPath(mf);
    MoveToEx(mf, 210, 150, nullptr);
    LineTo(mf, 290, 150);
    LineTo(mf, 250, 200);
    CloseFigure(mf);
    EndPath(mf);
    StrokeAndFillPath(mf);

    // Text, straight and turned.
    HFONT font = MakeFont(-22, 0, FW_BOLD);
    HFONT turned = MakeFont(-16, 450);
    HFONT oldFont = SelectObject(mf, font);
    SetTextColor(mf, RGB(0, 0, 0));
    TextOut(mf, 20, 140, "Morvalen", 8);
    SelectObject(mf, turned);
    SetTextColor(mf, RGB(160, 0, 80));
    TextOut(mf, 150, 275, "45 deg", 6);
    SelectObject(mf, oldFont);

    // A colour bitmap through a memory DC, and a 1-bit DIB stretched.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP chk = CreateBitmap(16, 16, 1, 24, nullptr);
    HBITMAP memOld = SelectObject(mem, chk);
    // Cells of 4 x 4 pixels change colour in turn: (0, 0) gives 0 and is orange, (4, 0) gives 1
    // and is blue. A swap of channels, a shift or a wrong scale would show in the played picture.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) SetPixel(mem, x, y, ((x / 4 + y / 4) % 2) ? RGB(0, 90, 255) : RGB(255, 140, 0));
    BitBlt(mf, 330, 250, 16, 16, mem, 0, 0, SRCCOPY);
    StretchBlt(mf, 355, 250, 32, 32, mem, 0, 0, 16, 16, SRCCOPY);
    // The bitmap must leave the DC before it can be deleted. It may go before the metafile is
    // closed because the blit records carry the pixels themselves.
    SelectObject(mem, memOld);
    DeleteObject(chk);
    DeleteDC(mem);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } mono{{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    // Eight pixels of one bit fill one byte, and each row is padded to four bytes, so eight rows
    // take 32.
    uint8_t monoBits[32];
    for (int row = 0; row < 8; ++row) {
        // Both edge pixels are set, plus one that moves right row by row: row 0 gives 0xC1, row 2
        // gives 0x91. The lack of symmetry shows a flipped picture. The positive height means that
        // row 0 is the bottom one.
        monoBits[row * 4] = static_cast<uint8_t>(0x81 | (0x40 >> (row % 7)));
        monoBits[row * 4 + 1] = monoBits[row * 4 + 2] = monoBits[row * 4 + 3] = 0;
    }
    StretchDIBits(mf, 250, 210, 40, 40, 0, 0, 8, 8, monoBits, reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS,
                  SRCCOPY);

    SelectObject(mf, oldPen);
    SelectObject(mf, oldBrush);
    // Closing ends the recording, and the DC is gone afterwards. The caller owns the returned
    // handle; if a file name was given, the picture has been written there too.
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    // These can be deleted now because the metafile holds records that create its objects anew on
    // playing, not these handles.
    for (HGDIOBJ o : {reinterpret_cast<HGDIOBJ>(red), reinterpret_cast<HGDIOBJ>(dash), reinterpret_cast<HGDIOBJ>(user),
                      reinterpret_cast<HGDIOBJ>(yellow), reinterpret_cast<HGDIOBJ>(hatch),
                      reinterpret_cast<HGDIOBJ>(white), reinterpret_cast<HGDIOBJ>(font),
                      reinterpret_cast<HGDIOBJ>(turned)})
        DeleteObject(o);
    SelectObject(ref, refOld);
    DeleteObject(refBmp);
    DeleteDC(ref);
    return emf;
}

// Plays the metafile turned clockwise on the screen by a quarter into a new
// 32-bit bitmap of 300 x 400.
HBITMAP PlayQuarterTurn(HENHMETAFILE emf) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    // The negative height makes row 0 the top row of the section.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 300, -400, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP old = SelectObject(dc, bmp);
    RECT all{0, 0, 300, 400};
    // The ground is grey while the picture paints itself white, so any part the player fails to
    // cover stands out in the comparison.
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    // A world transform is accepted only in the advanced graphics mode, so this has to come first.
    SetGraphicsMode(dc, GM_ADVANCED);
    // Gives x' = 300 - y and y' = x. The point (390, 10), the end of the red line, goes to (290,
    // 390), and the 400 x 300 picture exactly fills 300 x 400.
    XFORM quarter{0, 1, -1, 0, 300, 0};
    SetWorldTransform(dc, &quarter);
    RECT dest{0, 0, 400, 300};
    EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &dest));
    // Selecting the old bitmap back frees the played one from the DC, so it outlives the DC and
    // passes to the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

// The font is registered once for the suite and for this process only, since the recorded text
// needs it. The scratch directory is made and removed around each test, so tests cannot see each
// other's files.
class Metafile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(AddFontResourceEx(kPinnedFont, FR_PRIVATE, nullptr), 1); }
    void SetUp() override { dir_ = TempDir(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// Two handles to the same picture are compared: the one the recorder returned and the one read
// from the file. Only the second is played, so the picture also depends on reading back.
TEST_F(Metafile, FixtureWrittenReadBackAndPlayedTurnedMatchesTheReference) {
    std::string path = (dir_ / "fixture.emf").string();
    HENHMETAFILE rec = RecordFixture(path.c_str());
    ASSERT_NE(rec, nullptr);
    HENHMETAFILE emf = GetEnhMetaFile(path.c_str());
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(BitsOf(rec), BitsOf(emf)) << "the file holds the recorded bits";

    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.iType, static_cast<DWORD>(EMR_HEADER));
    EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(h.nBytes, std::filesystem::file_size(path));
    EXPECT_EQ(h.szlDevice.cx, 400);
    EXPECT_EQ(h.szlDevice.cy, 300);
    EXPECT_EQ(h.szlMicrometers.cx, h.szlMillimeters.cx * 1000);
    EXPECT_EQ(h.rclBounds.left, 0);
    EXPECT_EQ(h.rclBounds.top, 0);
    // Bounds include their last pixel, so a width of 400 ends at 399.
    EXPECT_EQ(h.rclBounds.right, 399);
    EXPECT_EQ(h.rclBounds.bottom, 299);
    EXPECT_EQ(h.rclFrame.right, h.szlMillimeters.cx * 100);
    // The count is that of the handle table, whose entry 0 stands for the metafile itself, so it
    // is above the number of objects alive together.
    EXPECT_GT(h.nHandles, 5);
    EXPECT_GT(h.nDescription, 0u);
    auto bits = BitsOf(emf);
    for (uint32_t type : {EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIER16, EMR_POLYPOLYGON16, EMR_RECTANGLE, EMR_ELLIPSE,
                          EMR_ARC, EMR_EXTTEXTOUTW, EMR_BITBLT, EMR_STRETCHBLT, EMR_STRETCHDIBITS, EMR_EXTCREATEPEN,
                          EMR_EXTCREATEFONTINDIRECTW, EMR_SAVEDC, EMR_RESTOREDC, EMR_INTERSECTCLIPRECT,
                          EMR_BEGINPATH, EMR_STROKEANDFILLPATH, EMR_EOF})
        EXPECT_NE(FindRecord(bits, type), 0u) << "record " << type;

    HBITMAP played = PlayQuarterTurn(emf);
    // The played picture is stored before anything is compared, so a failing run leaves it for
    // viewing.
    std::string out = std::string(MORVALEN_BINARY_DIR) + "/emf_fixture_quarter_turn.png";
    ASSERT_TRUE(WriteBitmapPng(played, out.c_str()));
    // Any value of the variable, even an empty one, replaces the reference. The comparison below
    // then reads the file just written, so in such a run only the fixed pixel probes and the
    // header checks can fail; look at the new picture before keeping it.
    if (std::getenv("MORVALEN_UPDATE_REFERENCE")) {
        std::filesystem::create_directories(std::filesystem::path(kReference).parent_path());
        ASSERT_TRUE(WriteBitmapPng(played, kReference.c_str()));
    }
    HBITMAP want = ReadBitmapPng(kReference.c_str());
    ASSERT_NE(want, nullptr) << kReference;
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP oa = SelectObject(a, played), ob = SelectObject(b, want);
    // These capabilities follow the bitmap selected into the memory DC, so the checks confirm the
    // size of the reference before its pixels are read.
    ASSERT_EQ(GetDeviceCaps(b, HORZRES), 300);
    ASSERT_EQ(GetDeviceCaps(b, VERTRES), 400);
    int off = 0, worst = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 300; ++x) {
            COLORREF p = GetPixel(a, x, y), q = GetPixel(b, x, y);
            // The difference of a pixel is that of its worst channel, so a change of one colour
            // alone is not averaged away.
            int d = std::max({std::abs(int(GetRValue(p)) - int(GetRValue(q))),
                              std::abs(int(GetGValue(p)) - int(GetGValue(q))),
                              std::abs(int(GetBValue(p)) - int(GetBValue(q)))});
            worst = std::max(worst, d);
            // Small differences from smoothing are not counted. Of the 120000 pixels at most 240
            // may differ by more than 24.
            if (d > 24) ++off;
        }
    // Glyph edges may move by a pixel with another FreeType; nothing else may.
    EXPECT_LE(off, 300 * 400 / 500) << "worst channel difference " << worst << "; picture in " << out;
    // The turn put the top-left corner of the picture at the top right.
    EXPECT_EQ(GetPixel(a, 299, 0), RGB(255, 255, 255));
    // Source pixel (10, 10), at the start of the red line, lands in column 299 - 10 = 289 and row
    // 10.
    EXPECT_EQ(GetPixel(a, 289, 10), RGB(220, 0, 0)) << "the top line runs down the right edge";
    SelectObject(a, oa);
    SelectObject(b, ob);
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(played);
    DeleteObject(want);
    DeleteEnhMetaFile(rec);
    DeleteEnhMetaFile(emf);
}

// Recorder and player could share the same mistake about the format and still agree with each
// other; a reader with its own code would not.
TEST_F(Metafile, IndependentReaderAcceptsTheFixture) {
    HENHMETAFILE emf = RecordFixture(nullptr);
    std::string s, why;
    ASSERT_TRUE(emftest::ReadWithEmf2Svg(BitsOf(emf), &s, &why)) << why;
    EXPECT_NE(s.find("Morvalen"), std::string::npos) << "the text record was read";
    EXPECT_NE(s.find("<image"), std::string::npos) << "the bitmap records were read";
    size_t paths = 0;
    for (size_t p = s.find("<path"); p != std::string::npos; p = s.find("<path", p + 1)) ++paths;
    // A lower limit, not an exact number, because the reader is free to split or join shapes.
    EXPECT_GE(paths, 8u);
    DeleteEnhMetaFile(emf);
}

TEST_F(Metafile, LyingRecordsAreRefused) {
    HENHMETAFILE emf = RecordFixture(nullptr);
    const auto good = BitsOf(emf);
    DeleteEnhMetaFile(emf);
    // The unchanged bytes must be accepted first. Otherwise the refusals below could have some
    // other cause than the change under test.
    ASSERT_NE(SetEnhMetaFileBits(static_cast<UINT>(good.size()), good.data()), nullptr);
    // The first bit-block record is the background fill, without a bitmap.
    size_t poly = FindRecord(good, EMR_POLYLINE16), blt = FindRecord(good, EMR_BITBLT, 1),
           sel = FindRecord(good, EMR_SELECTOBJECT), text = FindRecord(good, EMR_EXTTEXTOUTW),
           ppoly = FindRecord(good, EMR_POLYPOLYGON16), dib = FindRecord(good, EMR_STRETCHDIBITS);
    // An offset of 0 means that the record was not found, and the change would then hit the header
    // instead of the record it is meant for.
    ASSERT_TRUE(poly && blt && sel && text && ppoly && dib);
    // Each entry changes one field of a copy; "at" is the start of the record, or 0 for changes to
    // the header. Some values are chosen to overflow: 0x40000000 points of 4 bytes make exactly
    // 2^32, which is 0 in 32 bits, so a check that multiplies before comparing would let it
    // through. The field offsets are those of the EMF record layouts.
    struct Lie {
        const char* what;
        void (*change)(std::vector<uint8_t>&, size_t);
        size_t at;
    } lies[] = {
        {"truncated", [](std::vector<uint8_t>& b, size_t) { b.erase(b.end() - 4, b.end()); }, 0},
        {"nBytes too small", [](std::vector<uint8_t>& b, size_t) { Put32(&b[48], U32(&b[48]) - 20); }, 0},
        {"nRecords wrong", [](std::vector<uint8_t>& b, size_t) { Put32(&b[52], U32(&b[52]) + 1); }, 0},
        {"signature", [](std::vector<uint8_t>& b, size_t) { b[40] = 'X'; }, 0},
        {"no handles", [](std::vector<uint8_t>& b, size_t) { b[56] = b[57] = 0; }, 0},
        {"point count", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 24], 0x40000000u); }, poly},
        {"record size short", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 4], 20); }, poly},
        {"record size zero", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 4], 0); }, poly},
        {"record past the end", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 4], 0x7FFFFFF0u); }, poly},
        {"bits offset", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 92], 0xFFFFFF00u); }, blt},
        {"bits size", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 96], U32(&b[at + 96]) - 4); }, blt},
        {"header size", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + U32(&b[at + 84])], 0x10000u); }, blt},
        {"DIB bits offset", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 56], 0x7FFFFFFFu); }, dib},
        {"handle index", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 8], 0x7FFF); }, sel},
        {"text length", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 44], 0x10000000u); }, text},
        {"polygon counts", [](std::vector<uint8_t>& b, size_t at) { Put32(&b[at + 32], U32(&b[at + 32]) + 1); }, ppoly},
    };
    for (const Lie& l : lies) {
        // A fresh copy for each entry keeps the changes apart, so a refusal belongs to the one
        // named in the message.
        std::vector<uint8_t> bad = good;
        l.change(bad, l.at);
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bad.size()), bad.data()), nullptr) << l.what;
    }
    // Also from a file.
    std::string path = (dir_ / "bad.emf").string();
    std::vector<uint8_t> bad = good;
    Put32(&bad[poly + 24], 0x40000000u);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is read back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    EXPECT_EQ(GetEnhMetaFile(path.c_str()), nullptr);
    EXPECT_EQ(GetEnhMetaFile((dir_ / "missing.emf").string().c_str()), nullptr);
}

// Enumeration hands over the metafile's own record, so a write through the cast stays in the
// metafile; the test finds it afterwards in the bits. The colour of an EMR_CREATEPEN record is at
// byte 24, after the handle index, style and width. Returning 1 goes on to the next record.
int RecolourPens(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data) {
    auto* r = const_cast<ENHMETARECORD*>(rec);
    if (r->iType == EMR_CREATEPEN) {
        auto* bytes = reinterpret_cast<uint8_t*>(r);
        Put32(bytes + 24, RGB(0, 255, 0));
        ++*reinterpret_cast<int*>(data);
    }
    // A callback cannot change a record's size.
    if (r->iType == EMR_LINETO) r->nSize = 4;
    return 1;
}

// Returns 0 on the third call, which ends the enumeration early and makes EnumEnhMetaFile itself
// return false.
int StopAtThird(HDC, HANDLETABLE*, const ENHMETARECORD*, int, LPARAM data) {
    return ++*reinterpret_cast<int*>(data) < 3;
}

// Replays each record unchanged. The handle table carries the objects created by earlier records
// to the later ones that select them, and n is its number of entries.
int PlayAll(HDC dc, HANDLETABLE* table, const ENHMETARECORD* rec, int n, LPARAM) {
    return PlayEnhMetaFileRecord(dc, table, rec, static_cast<UINT>(n));
}

TEST_F(Metafile, EnumerationEditsRecordsInPlace) {
    HENHMETAFILE emf = RecordFixture(nullptr);
    int pens = 0;
    // No DC and no rectangle are needed here, since the callback only looks at records and draws
    // nothing.
    EXPECT_TRUE(EnumEnhMetaFile(nullptr, emf, RecolourPens, &pens, nullptr));
    EXPECT_EQ(pens, 2);
    auto bits = BitsOf(emf);
    EXPECT_EQ(U32(&bits[FindRecord(bits, EMR_CREATEPEN) + 24]), RGB(0, 255, 0));
    // The callback wrote 4 into this field, yet the record still has its 16 bytes: type, size and
    // one point. A size that stuck would break every later walk over the records.
    EXPECT_EQ(U32(&bits[FindRecord(bits, EMR_LINETO) + 4]), 16u);
    int seen = 0;
    EXPECT_FALSE(EnumEnhMetaFile(nullptr, emf, StopAtThird, &seen, nullptr));
    EXPECT_EQ(seen, 3);
    // Played record by record onto a bitmap: the pens now draw green.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(400, 300, 1, 24, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT dest{0, 0, 400, 300};
    // The destination equals the recorded frame, so positions in the fixture can be probed without
    // scaling.
    EXPECT_TRUE(EnumEnhMetaFile(dc, emf, PlayAll, nullptr, &dest));
    EXPECT_EQ(GetPixel(dc, 200, 10), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 5, 200), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
}

TEST_F(Metafile, PrivateTiffBitmapsArePassedThrough) {
    // A 1-bit bitmap whose bits are a TIFF file: stored as given, not drawn,
    // and carried over when the metafile is played into another recording.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{{sizeof(BITMAPINFOHEADER), 64, 32, 1, 1, BI_TIFF_PRIVATE, 8 * 32, 300, 300, 0, 0},
          {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    // The length is not a multiple of 4, so the payload comparison also shows that padding is not
    // taken for data.
    std::vector<uint8_t> tiff(173);
    // Neighbouring bytes differ, so a shifted or shortened copy cannot compare equal.
    for (size_t i = 0; i < tiff.size(); ++i) tiff[i] = static_cast<uint8_t>(i * 7 + 3);
    std::memcpy(tiff.data(), "II*\0", 4);
    // Replaces the 8 * 32 bytes an uncompressed bitmap of this size would have with the true
    // length of the data, which cannot be worked out from width and height.
    bmi.h.biSizeImage = static_cast<DWORD>(tiff.size());
    HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    StretchDIBits(mf, 0, 0, 64, 32, 0, 0, 64, 32, tiff.data(), reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS,
                  SRCCOPY);
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    ASSERT_NE(emf, nullptr);
    auto bits = BitsOf(emf);
    size_t at = FindRecord(bits, EMR_STRETCHDIBITS);
    ASSERT_NE(at, 0u);
    // In an EMR_STRETCHDIBITS record the offset of the bits is at byte 56 and their length at 60;
    // the offset counts from the start of the record.
    auto payload = [](const std::vector<uint8_t>& b, size_t r) {
        uint32_t off = U32(&b[r + 56]), n = U32(&b[r + 60]);
        return std::vector<uint8_t>(b.begin() + r + off, b.begin() + r + off + n);
    };
    EXPECT_EQ(payload(bits, at), tiff);
    // The field at byte 48 leads to the bitmap header, whose compression value is 16 bytes in. It
    // must survive, as it is what marks the bits as not being plain pixels.
    EXPECT_EQ(U32(&bits[at + U32(&bits[at + 48]) + 16]), BI_TIFF_PRIVATE);
    HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(again, nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(64, 32, 1, 24, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT dest{0, 0, 64, 32};
    EXPECT_TRUE(PlayEnhMetaFile(dc, again, &dest));
    // A new bitmap starts black, so 0 here means that the player left the pixel alone.
    EXPECT_EQ(GetPixel(dc, 10, 10), 0u) << "not drawn (decoding is the caller's)";
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);

    HDC copy = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    // Playing into a recording DC draws nothing but records again, which is the path on which the
    // data could be dropped or decoded.
    PlayEnhMetaFile(copy, again, &dest);
    HENHMETAFILE copied = CloseEnhMetaFile(copy);
    auto cbits = BitsOf(copied);
    size_t cat = FindRecord(cbits, EMR_STRETCHDIBITS);
    ASSERT_NE(cat, 0u);
    EXPECT_EQ(payload(cbits, cat), tiff);
    DeleteEnhMetaFile(emf);
    DeleteEnhMetaFile(again);
    DeleteEnhMetaFile(copied);
}

TEST_F(Metafile, RasterBitBltRecordWithTiffBitsIsAccepted) {
    // The bit-block record that a 1-bit raster's metafile carries; its size is
    // padded by the TIFF length modulo 4, here leaving it off a multiple of 4.
    HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    // A recording without any call gives just the header and the end record, a valid frame into
    // which the hand-made record can be put.
    HENHMETAFILE base = CloseEnhMetaFile(mf);
    auto bits = BitsOf(base);
    DeleteEnhMetaFile(base);
    std::vector<uint8_t> tiff(61, 0x5A);
    size_t n = tiff.size();
    // 148 is 100 bytes of fixed fields, 40 of bitmap header and 8 of colour table. With 61 bytes
    // of data and 61 % 4 = 1 of padding the record has 210 bytes, which is 2 over a multiple of 4.
    std::vector<uint8_t> rec(148 + n + (n % 4), 0);
    Put32(&rec[0], EMR_BITBLT);
    Put32(&rec[4], static_cast<uint32_t>(rec.size()));
    Put32(&rec[16], 100);
    Put32(&rec[20], 50);
    Put32(&rec[32], 100);
    Put32(&rec[36], 50);
    Put32(&rec[40], SRCCOPY);
    float one = 1.0f;
    std::memcpy(&rec[56], &one, 4);
    std::memcpy(&rec[68], &one, 4);
    // From here: offset and size of the header with its two colours (100, 48), then offset and
    // size of the bits (148, 61). The size leaves out the padding.
    Put32(&rec[84], 100);
    Put32(&rec[88], 48);
    Put32(&rec[92], 148);
    Put32(&rec[96], static_cast<uint32_t>(n));
    BITMAPINFOHEADER h{40, 100, 50, 1, 1, BI_TIFF_PRIVATE, 16 * 50, 300, 300, 0, 0};
    std::memcpy(&rec[100], &h, 40);
    // Colour 0 is white; colour 1, at byte 144, stays black from the zero fill.
    Put32(&rec[140], 0x00FFFFFF);
    std::memcpy(&rec[148], tiff.data(), n);
    // The end record takes the last 20 bytes and must remain last, so the new record goes in just
    // before it.
    size_t eof = bits.size() - 20;
    bits.insert(bits.begin() + static_cast<long>(eof), rec.begin(), rec.end());
    // Total size and record count in the header must follow the insertion, since bits whose header
    // disagrees with the records are refused.
    Put32(&bits[48], U32(&bits[48]) + static_cast<uint32_t>(rec.size()));
    Put32(&bits[52], U32(&bits[52]) + 1);
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(emf, nullptr);
    auto out = BitsOf(emf);
    EXPECT_EQ(out, bits);
    DeleteEnhMetaFile(emf);
}

TEST_F(Metafile, EmptyRecordingHasEmptyBoundsAndCopiesToFiles) {
    HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    // Sets state but draws nothing, so it adds a record without widening the bounds.
    SetTextColor(mf, RGB(1, 2, 3));
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.rclBounds.left, 0);
    // As bounds include their last pixel, right = -1 with left = 0 means a width of zero; 0 would
    // already be one pixel.
    EXPECT_EQ(h.rclBounds.right, -1);
    EXPECT_EQ(h.rclBounds.bottom, -1);
    // The header, the text colour and the end record.
    EXPECT_EQ(h.nRecords, 3u);
    std::string path = (dir_ / "copy.emf").string();
    HENHMETAFILE c = CopyEnhMetaFile(emf, path.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), h.nBytes);
    HENHMETAFILE r = GetEnhMetaFile(path.c_str());
    EXPECT_EQ(BitsOf(r), BitsOf(emf));
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    EXPECT_FALSE(DeleteEnhMetaFile(emf)) << "a stale handle is refused";
    DeleteEnhMetaFile(c);
    DeleteEnhMetaFile(r);
}

TEST_F(Metafile, PlayStretchesTheFrameOntoTheDestination) {
    // No frame is given, so it comes from what is drawn: the two squares cover 20 x 20 pixels, and
    // playing into 40 x 40 doubles them. The edge at 10 moves to 20, with the probes at 19 and 21
    // on either side.
    HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT r{0, 0, 10, 10};
    FillRect(mf, &r, black);
    RECT q{10, 10, 20, 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(mf, &q, red);
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(40, 40, 1, 24, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT dest{0, 0, 40, 40};
    PlayEnhMetaFile(dc, emf, &dest);
    EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
    EXPECT_EQ(GetPixel(dc, 19, 19), 0u);
    EXPECT_EQ(GetPixel(dc, 21, 21), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 39, 39), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 30, 5), 0u) << "not drawn there: the bitmap's initial black";
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DeleteObject(red);
    DeleteEnhMetaFile(emf);
}

// Run-length encoded bitmaps (8 and 4 bits) drawn at once and from a
// recorded metafile: runs, absolute runs, a delta and line ends, with the
// skipped pixels at colour 0.
TEST_F(Metafile, RunLengthEncodedBitmapsAreDrawnDirectlyAndFromARecording) {
    // 6 x 3 pixels, rows from the bottom: "112233", "0 4 4 5 0 0" (a delta of
    // one over colour 0, an absolute run of three, a line end), "555555".
    const std::vector<uint8_t> rle8{2, 1, 2, 2, 2, 3, 0, 0,                // 1 1 2 2 3 3
                                    0, 2, 1, 0, 0, 3, 4, 4, 5, 0,          // delta, absolute 4 4 5 (padded)
                                    0, 0,                                  // line end
                                    6, 5, 0, 1};                           // 5 x 6, bitmap end
    // The same picture with two pixels to a byte. Counts are still in pixels: the absolute run of
    // three takes 0x44 and 0x50, with the last half byte unused, and two bytes need no padding
    // where the 8-bit form needs one.
    const std::vector<uint8_t> rle4{2, 0x11, 2, 0x22, 2, 0x33, 0,    0,    //
                                    0, 2,    1, 0,    0, 3,    0x44, 0x50, // absolute 4 4 5 in two bytes
                                    0, 0,                                  //
                                    6, 0x55, 0, 1};
    // In the middle row the delta skips x = 0, the absolute run fills x = 1 to 3, and the line end
    // leaves x = 4 and 5 unset; all three unset pixels must come out as colour 0.
    const std::vector<std::vector<int>> want{{5, 5, 5, 5, 5, 5}, {0, 4, 4, 5, 0, 0}, {1, 1, 2, 2, 3, 3}}; // top down
    // Colour 0 is white while a new bitmap is black, so the test can tell skipped pixels that were
    // painted from ones that were left alone.
    const COLORREF palette[6] = {RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                                 RGB(0, 0, 255),     RGB(255, 255, 0), RGB(0, 0, 0)};
    for (int depth : {8, 4}) {
        const std::vector<uint8_t>& data = depth == 8 ? rle8 : rle4;
        // BITMAPINFO itself has room for one colour only, so header and 16 table entries are laid
        // out in a byte buffer, zeroed at the start.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi->bmiHeader.biWidth = 6;
        bmi->bmiHeader.biHeight = 3;
        bmi->bmiHeader.biPlanes = 1;
        bmi->bmiHeader.biBitCount = WORD(depth);
        bmi->bmiHeader.biCompression = depth == 8 ? BI_RLE8 : BI_RLE4;
        bmi->bmiHeader.biSizeImage = DWORD(data.size());
        // Must be set for the 8-bit case: 0 would mean a full table of 256 colours, far more than
        // the buffer holds.
        bmi->bmiHeader.biClrUsed = 16;
        // RGBQUAD stores blue first, so the channels are taken out one by one instead of copying
        // the COLORREF.
        for (int i = 0; i < 6; ++i)
            bmi->bmiColors[i] = RGBQUAD{GetBValue(palette[i]), GetGValue(palette[i]), GetRValue(palette[i]), 0};
        HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
        StretchDIBits(mf, 0, 0, 6, 3, 0, 0, 6, 3, data.data(), bmi, DIB_RGB_COLORS, SRCCOPY);
        HENHMETAFILE emf = CloseEnhMetaFile(mf);
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::to_string(depth) + (recorded ? " bits, recorded" : " bits, at once"));
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bmp = CreateBitmap(6, 3, 1, 24, nullptr);
            HBITMAP old = SelectObject(dc, bmp);
            if (recorded) {
                RECT dest{0, 0, 6, 3};
                PlayEnhMetaFile(dc, emf, &dest);
            } else {
                // The return value is the number of scan lines, hence 3.
                EXPECT_EQ(StretchDIBits(dc, 0, 0, 6, 3, 0, 0, 6, 3, data.data(), bmi, DIB_RGB_COLORS, SRCCOPY), 3);
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 6; ++x)
                    EXPECT_EQ(GetPixel(dc, x, y), palette[want[size_t(y)][size_t(x)]]) << x << ", " << y;
            SelectObject(dc, old);
            DeleteObject(bmp);
            DeleteDC(dc);
        }
        DeleteEnhMetaFile(emf);
    }
}

TEST_F(Metafile, GraphicsTurnsAPageByAQuarterAboutItsCorner) {
    // Rotation prepended, translation appended, as the metafile holder does:
    // the turned page starts at the page rectangle's top-left corner.
    HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT l{0, 0, 20, 20}, r{20, 0, 40, 20};
    FillRect(mf, &l, red);
    FillRect(mf, &r, blue);
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(40, 40, 1, 24, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    SetMapMode(dc, MM_TEXT);
    {
        // The inner block ends the graphics object and the image before the DC is probed and taken
        // apart, and before the metafile handle is deleted.
        Gdiplus::Graphics g(dc);
        Gdiplus::Metafile pic(emf);
        EXPECT_EQ(g.SetPageUnit(Gdiplus::UnitPixel), Gdiplus::Ok);
        // The turn sends (x, y) to (-y, x), which puts the 40 x 20 page left of the origin; the
        // appended shift by 20 brings it back to x 0..20 and y 0..40. Red stays on top and blue,
        // from x = 20 on, comes below it. With the shift prepended it would be turned as well and
        // move the page down instead.
        g.RotateTransform(90, Gdiplus::MatrixOrderPrepend);
        g.TranslateTransform(20, 0, Gdiplus::MatrixOrderAppend);
        EXPECT_EQ(g.DrawImage(&pic, Gdiplus::RectF(0, 0, 40, 20)), Gdiplus::Ok);
    }
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 10, 35), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 30, 10), 0u) << "nothing right of the turned page";
    EXPECT_EQ(GetGraphicsMode(dc), GM_COMPATIBLE) << "the DC's state is kept";
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DeleteObject(red);
    DeleteObject(blue);
    EXPECT_TRUE(DeleteEnhMetaFile(emf)) << "the image did not own the handle";
}

TEST_F(Metafile, RecordedPageMappingIsPlayedBack) {
    // A reference DC of 100 x 100 pixels; logical units of 1/10 pixel.
    HDC ref = CreateCompatibleDC(nullptr);
    HBITMAP refBmp = CreateBitmap(100, 100, 1, 1, nullptr);
    HBITMAP refOld = SelectObject(ref, refBmp);
    RECT frame{0, 0, GetDeviceCaps(ref, HORZSIZE) * 100, GetDeviceCaps(ref, VERTSIZE) * 100};
    HDC mf = CreateEnhMetaFile(ref, nullptr, &frame, "CRaster2Emf\0\0");
    // The two extents below take effect only in a mode that allows free scaling, so the mode must
    // be set first. 1000 units over 100 pixels make a unit a tenth of a pixel.
    SetMapMode(mf, MM_ANISOTROPIC);
    SetWindowExtEx(mf, 1000, 1000, nullptr);
    SetViewportExtEx(mf, 100, 100, nullptr);
    SetPolyFillMode(mf, WINDING);
    // 500 units are 50 reference pixels, hence the recorded bounds of 0..49. Played into 200 x 200
    // the square doubles and ends between pixels 99 and 101.
    RECT quarter{0, 0, 500, 500};
    FillRect(mf, &quarter, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.rclBounds.right, 49) << "bounds in reference pixels";
    EXPECT_EQ(h.rclBounds.bottom, 49);
    EXPECT_EQ(h.szlDevice.cx, 100);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(200, 200, 1, 24, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, emf, &all);
    EXPECT_EQ(GetPixel(dc, 99, 99), 0u);
    EXPECT_EQ(GetPixel(dc, 101, 50), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 50, 101), RGB(255, 255, 255));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT) << "the player leaves the destination's mapping";
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    SelectObject(ref, refOld);
    DeleteObject(refBmp);
    DeleteDC(ref);
    DeleteEnhMetaFile(emf);
}

// A recording as a drawing of many entities makes it: each entity's own pen
// or brush created, selected, used and deleted, stock objects between, saved
// and restored states. Its bytes are those it had when every record was
// built in a buffer of its own.
TEST_F(Metafile, PensAndBrushesOfManyShapesRecordTheSameBytes) {
    HDC mf = CreateEnhMetaFile(nullptr, nullptr, nullptr, "Shapes\0\0");
    ASSERT_NE(mf, nullptr);
    SetMapMode(mf, MM_ANISOTROPIC);
    // Holds the pen the DC had at the start, taken from the first selection. Each round selects it
    // back, since a pen still selected cannot be deleted.
    HPEN oldPen = nullptr;
    for (int i = 0; i < 60; ++i) {
        HPEN pen = nullptr;
        // Every fifth pen is a styled one, 12 of the 60; the others vary in style, colour and
        // width, including width 0. All values follow from i, so each run records the same calls.
        if (i % 5 == 4) {
            LOGBRUSH lb{BS_SOLID, RGB(i * 4, 0, 255 - i * 4), 0};
            const DWORD dashes[] = {DWORD(3 + i % 4), 2, 1, 2};
            pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 1 + i % 6, &lb, 4, dashes);
        } else {
            pen = CreatePen(i % 3 == 0 ? PS_DASH : PS_SOLID, i % 7, RGB(255 - i, i * 3, 40));
        }
        HPEN old = SelectObject(mf, pen);
        if (!oldPen) oldPen = old;
        MoveToEx(mf, i * 11, 5 + i * 3, nullptr);
        LineTo(mf, 400 - i * 5, 300 - i * 2);
        if (i % 4 == 0) {
            HBRUSH brush = CreateSolidBrush(RGB(i, 200, 100));
            HBRUSH ob = SelectObject(mf, brush);
            Rectangle(mf, i, i, i + 30, i + 20);
            SelectObject(mf, ob);
            DeleteObject(brush);
        }
        if (i % 9 == 0) {
            SaveDC(mf);
            // Selected inside the saved state, so RestoreDC brings the earlier brush back and no
            // selection by hand is needed.
            SelectObject(mf, GetStockObject(NULL_BRUSH));
            Ellipse(mf, 10, 10, 50 + i, 40 + i);
            RestoreDC(mf, -1);
        }
        SelectObject(mf, oldPen);
        DeleteObject(pen);
    }
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    ASSERT_NE(emf, nullptr);
    const auto bits = BitsOf(emf);
    // Every byte is mixed in by xor and a multiplication modulo 2^64, so its place counts as well
    // as its value. The starting value and the factor are part of the expected result and cannot
    // be changed alone.
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bits) h = (h ^ b) * 1099511628211ull;
    // The size helps to read a failure: if it differs, records were added, lost or resized; if
    // only the hash differs, the contents changed.
    EXPECT_EQ(bits.size(), 8036u);
    EXPECT_EQ(h, 10939855376152853439ull);
    DeleteEnhMetaFile(emf);
}

}  // namespace
