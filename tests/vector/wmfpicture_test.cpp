/*
 * Exercises picture entities that show enhanced metafiles, from placement, dragging, rotation and
 * margins to reference counts, print recolouring and export, plus the functions that parse and
 * convert the bitmaps inside such metafiles. MakeEmf records one rectangle and then rewrites the
 * header, so a test chooses bounds and frame independently of the reference device. The fixture
 * tests work on vdb, where pictures refer to a shared metafile by id and hold a count on it. The
 * PictureRecords tests need no picture and pass byte buffers and numbers straight to the
 * functions. Where behaviour depends on key state or a program setting, a test registers its own
 * vector host for its scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "vector/enttext.h"
#include "vector/entwmf.h"
#include "common/inidata.h"
#include "common/jvalue.h"
#include "vector/tgraph.h"
#include "vector/vecexport.h"
#include "tests/vector/vectortest.h"
#include "vector/wmfrecords.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// A metafile of one filled rectangle whose header says bounds and frame.
HENHMETAFILE MakeEmf(RECTL bounds, RECTL frame, COLORREF penColor = 0xFF, COLORREF brush = RGB(30, 60, 90)) {
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, penColor);
    HBRUSH br = CreateSolidBrush(brush);
    SelectObject(dc, pen);
    SelectObject(dc, br);
    Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // Until CloseEnhMetaFile ends the DC both objects are selected into it, so they are deleted
    // only after that call.
    DeleteObject(pen);
    DeleteObject(br);
    UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bits(n);
    GetEnhMetaFileBits(emf, n, bits.data());
    DeleteEnhMetaFile(emf);
    ENHMETAHEADER h;
    // GDI fills the header from the reference device and the pen, which differ from the wanted
    // numbers. The header is copied out, patched and copied back, so the byte buffer is never
    // accessed as a struct. rclBounds is in device units, rclFrame in hundredths of a millimetre.
    std::memcpy(&h, bits.data(), sizeof h);
    h.rclBounds = bounds;
    h.rclFrame = frame;
    std::memcpy(bits.data(), &h, sizeof h);
    // This is a new handle built from the patched bits; the recorded one is already gone.
    return SetEnhMetaFileBits(n, bits.data());
}

ENHMETAHEADER Header(HENHMETAFILE emf) {
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    return h;
}

// An id without an entry gives 0, so a missing entry and a count of zero look alike here.
int RefCount(CQZVdb* vdb, ULONGLONG id) {
    CWmfReffs* r = nullptr;
    return vdb->m_wmfRefs.Lookup(id, r) ? r->m_nRefs : 0;
}

// Gives the same flags on every query, so a drag runs as if Ctrl were held from start to end.
class CtrlHost : public IVectorHost {
public:
    UINT GetKeyFlags() override { return 8; }
};

// Takes the place of a real exporter and reads the header during the call, so the test needs no
// claim on the handle afterwards. calls shows whether the picture went out exactly once.
struct MetafileExport : CVecExport {
    int calls = 0;
    ENHMETAHEADER header{};
    BOOL Metafile(const POINT*, HENHMETAFILE emf, int) override {
        ++calls;
        header = Header(emf);
        return TRUE;
    }
};
}  // namespace

class PictureTest : public VectorFixture {};

TEST_F(PictureTest, PlacementFromTheFrameAndTheFactory) {
    // One frame unit, a hundredth of a millimetre, is 100 world units: the frame width 21000 puts
    // the right edge at 0 + 21000 * 100 = 2100000.
    CEntityWmf p(0, 0, MakeEmf({0, 0, 2100, 2970}, {0, 0, 21000, 29700}), 0);
    EXPECT_EQ(p.m_nFrameWidth, 21000);
    EXPECT_EQ(p.m_nFrameHeight, 29700);
    EXPECT_EQ(p.m_nX2, 2100000);
    EXPECT_EQ(p.m_nY2, 2970000);
    EXPECT_NE(p.GetWmfId(), 0u);
    std::unique_ptr<CEntity> made(CQZVdb::CreateEntity(ENT_WMF));
    EXPECT_NE(dynamic_cast<CEntityWmf*>(made.get()), nullptr);
}

// The edge lines of a corner drag follow the exact edge directions, so the
// corners the drag shows hold to rounding at any size and sign of the
// coordinates.
TEST_F(PictureTest, CornerDragKeepsTheFrameRatio) {
    // The wanted boxes show the grip order: 1 moves left and top, 2 right and top, 3 right and
    // bottom, 4 left and bottom, while the opposite corner stays fixed. In the fourth case the
    // drag asks for 3000000 by 3000000; at 2:1 the height becomes 1500000, so the top ends at
    // 1000000 - 1500000 = -500000.
    struct Case {
        CRect box;
        int grip, dx, dy;
        CRect want;
        // The picture rebuilt from the shown corners is checked as well. Its
        // rebuild computes three more points, each rounded towards zero below
        // zero, so a picture wholly below zero may end 3 units off.
        bool rebuilt;
    } cases[] = {
        // The height limits the width: unchanged.
        {CRect(0, 0, 2000, 1000), 1, -1000, 0, CRect(0, 0, 2000, 1000), true},
        {CRect(0, 0, 2000, 1000), 1, -1000, -500, CRect(-1000, -500, 2000, 1000), true},
        {CRect(0, 0, 2000000, 1000000), 1, -1000000, -500000, CRect(-1000000, -500000, 2000000, 1000000), true},
        // Too high for 2:1: the height is cut to half the width.
        {CRect(0, 0, 2000000, 1000000), 1, -1000000, -2000000, CRect(-1000000, -500000, 2000000, 1000000), true},
        // Wholly at negative coordinates, each corner in turn.
        {CRect(-3000000, -2000000, -1000000, -1000000), 3, 1000000, 500000, CRect(-3000000, -2000000, 0, -500000),
         false},
        {CRect(-3000000, -2000000, -1000000, -1000000), 2, 2000000, -1000000,
         CRect(-3000000, -3000000, 1000000, -1000000), false},
        {CRect(-3000000, -2000000, -1000000, -1000000), 4, -1000000, 500000,
         CRect(-4000000, -2000000, -1000000, -500000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grip " << c.grip << " by " << c.dx << "," << c.dy);
        CEntityWmf p;
        p.m_nX1 = c.box.left;
        p.m_nY1 = c.box.top;
        p.m_nX2 = c.box.right;
        p.m_nY2 = c.box.bottom;
        // Dividing both sides by 100 gives the frame the ratio of the box, here 2:1 in every case.
        p.m_nFrameWidth = c.box.Width() / 100;
        p.m_nFrameHeight = c.box.Height() / 100;
        p.m_nGrabbedGrip = c.grip;
        // No drawing target is passed, as only the corners left in m_ptFeedback are of interest.
        p.DrawMoveFeedback(nullptr, c.dx, c.dy);
        ExpectCornersNear(p.m_ptFeedback, c.want, 2);
        if (!c.rebuilt) continue;
        // With zero offsets the new size can only come from the corners the feedback stored, so
        // DrawMoveFeedback has to run first.
        p.MoveBy(0, 0);
        EXPECT_NEAR(p.m_nX1, c.want.left, 2);
        EXPECT_NEAR(p.m_nY1, c.want.top, 2);
        EXPECT_NEAR(p.m_nX2, c.want.right, 2);
        EXPECT_NEAR(p.m_nY2, c.want.bottom, 2);
    }
}

TEST_F(PictureTest, CtrlDragStepsInQuarters) {
    CtrlHost host;
    ScopedVectorHost registered(&host);
    // Grip 1 moves the left edge, so the new width is 1000000 - dx, and the text is its ratio to
    // the frame's 10000 * 100, cut down to a quarter. A dx of 300000 leaves 0.70 and shows 0.50,
    // -400000 gives 1.40 and shows 1.25, and 800000 leaves 0.20 and shows 0.00.
    struct Case {
        int dx;
        const char* text;
    } cases[] = {{300000, "1 : 0.50"}, {0, "1 : 1.00"}, {-400000, "1 : 1.25"}, {800000, "1 : 0.00"}};
    for (const Case& c : cases) {
        CEntityWmf p;
        p.m_nX2 = 1000000;
        p.m_nY2 = 500000;
        p.m_nFrameWidth = 10000;
        p.m_nFrameHeight = 5000;
        p.m_nGrabbedGrip = 1;
        // Half of dx is passed as dy to stay on the 2:1 ratio, so neither side limits the other.
        p.DrawMoveFeedback(nullptr, c.dx, c.dx / 2);
        EXPECT_EQ(p.GetDragText(), c.text) << c.dx;
    }
}

TEST_F(PictureTest, QuarterTurnsStoreTheRotation) {
    CEntityWmf p;
    p.m_nX2 = 2000;
    p.m_nY2 = 1000;
    // The rotation is stored in tenths of a degree and runs against the angle given to Rotate: a
    // quarter turn of pi / 2 from 0 stores 3600 - 900 = 2700. Turning back adds 900 and stops at
    // 3600, which is not folded to 0.
    p.Rotate(1000, 500, kPi / 2);
    EXPECT_EQ(p.m_nRotation, 2700);
    p.Rotate(1000, 500, -kPi / 2);
    EXPECT_EQ(p.m_nRotation, 3600);
    CJObject o;
    p.WriteJson(&o, FALSE);
    // JSON holds 3600 less the stored rotation. The stored 3600 is therefore written as 0, while a
    // new picture with rotation 0 writes 3600 and gets 0 again on reading.
    EXPECT_EQ(CJValueRef(o.Get(CString("angle"))->GetRef()).AsInt(), 0);
    CEntityWmf q;
    CJObject a;
    q.WriteJson(&a, FALSE);
    EXPECT_EQ(CJValueRef(a.Get(CString("angle"))->GetRef()).AsInt(), 3600);
    q.ReadJson(&a);
    EXPECT_EQ(q.m_nRotation, 0);
}

TEST_F(PictureTest, FormatMargins) {
    CTGraph g;
    // The margins are looked up in a text attribute of the picture, so each variant differs only
    // in that text and in its visible flag.
    auto make = [&](const char* text, BOOL visible) {
        auto* p = new CEntityWmf();
        p->m_nX2 = 2100000;
        p->m_nY2 = 2970000;
        p->m_nFrameWidth = 21000;
        p->m_nFrameHeight = 29700;
        p->AddAttribute(new CEntityText(0, 0, text, "Arial", 10, 400, FALSE, 0, 0), FALSE, visible);
        return std::unique_ptr<CEntityWmf>(p);
    };
    POINT pts[4];
    COLORREF shadow = 0;
    // Visible text with MargLeft alone gives no margins, and neither does hidden text with MargTop
    // alone. The text that succeeds below is hidden and has both keys.
    EXPECT_FALSE(make("[Format]\r\nMargLeft=10\r\n", TRUE)->GetFormatMargins(&g, pts, &shadow));
    EXPECT_FALSE(make("[Format]\r\nMargTop=10\r\n", FALSE)->GetFormatMargins(&g, pts, &shadow));
    auto p = make("[Format]\r\nMargLeft=10\r\nMargTop=5\r\nMargShadow=1,2,3\r\n", FALSE);
    // Null outputs are allowed when the caller only asks whether margins exist.
    EXPECT_TRUE(p->GetFormatMargins(nullptr, nullptr, nullptr));
    ASSERT_TRUE(p->GetFormatMargins(&g, pts, &shadow));
    // Margins are in millimetres of 10000 world units, so 10 and 5 become 100000 and 50000.
    // Without right and bottom margins, the opposite point stays on the picture's own corner.
    EXPECT_EQ(CPoint(pts[0]), g.WorldToDevice(100000, 50000));
    EXPECT_EQ(CPoint(pts[2]), g.WorldToDevice(2100000, 2970000));
    EXPECT_EQ(shadow, RGB(1, 2, 3));
}

TEST_F(PictureTest, SharedMetafileSurvivesDeletingOneOfTwoPictures) {
    const ULONGLONG id = vdb->AddWmf(MakeEmf({0, 0, 100, 100}, {0, 0, 1000, 1000}));
    const ULONGLONG other = vdb->AddWmf(MakeEmf({0, 0, 300, 100}, {0, 0, 3000, 1000}));
    ASSERT_NE(id, other);
    // Keeping the handle lets the test show later that the surviving picture uses this very
    // metafile and not a copy.
    HENHMETAFILE shown = vdb->GetWmf(id);

    // One picture through the property form, one through JSON, both written
    // by a picture of the same metafile (the same bits give the same entry).
    auto src = std::make_unique<CEntityWmf>(0, 0, MakeEmf({0, 0, 100, 100}, {0, 0, 1000, 1000}), 0);
    ASSERT_EQ(src->GetWmfId(), id);
    {
        CJObject o;
        src->WriteJson(&o, FALSE);
        auto* fromJson = new CEntityWmf();
        fromJson->ReadJson(&o);
        vdb->AddEntity(fromJson, nullptr);
    }
    // The property form travels through vdb->m_pIni, so that pointer is set just for the write and
    // again for the read, and cleared after each.
    auto* out = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
    vdb->m_pIni = out;
    src->WriteProps("P", FALSE);
    vdb->m_pIni = nullptr;
    // Flushing comes before the length is taken, and the bytes move into text before out, the
    // source of f, is deleted. The second CIniData then starts from text, which lives to the end
    // of the test.
    out->Flush();
    CFile* f = out->GetFile();
    std::string text(static_cast<size_t>(f->GetLength()), '\0');
    f->Read(text.data(), static_cast<UINT>(text.size()));
    delete out;
    vdb->m_pIni = new CIniData(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
    auto* fromProps = new CEntityWmf();
    fromProps->ReadProps("P");
    delete vdb->m_pIni;
    vdb->m_pIni = nullptr;
    POSITION pos = vdb->AddEntity(fromProps, nullptr);
    EXPECT_EQ(RefCount(vdb, id), 4);  // the table's own, the writer's and one per picture
    src.reset();

    // The table's own count goes (as after a load whose counts were low),
    // then one picture is deleted: the other still shows its metafile.
    vdb->ReleaseWmf(id);
    g_pActiveDoc = nullptr;
    vdb->RemoveEntity(pos);
    POSITION p = nullptr;
    auto* left = dynamic_cast<CEntityWmf*>(vdb->GetFirstEntity(p));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetMetafile(), shown);
    EXPECT_EQ(left->m_nFrameWidth, 1000);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    // A new memory DC holds a monochrome bitmap, so the compatible one is monochrome too. That
    // suffices, as only the result of Draw is checked.
    bmp.CreateCompatibleBitmap(&dc, 64, 64);
    dc.SelectObject(&bmp);
    CTGraph g;
    g.SetDC(&dc);
    g.FitWorldRect(0, 0, 64, 64, 0, 0, 1000, 1000, 1.0);
    EXPECT_TRUE(left->Draw(&g));

    // Copying onto a picture of the same metafile leaves the count as it was.
    const int before = RefCount(vdb, id);
    CEntityWmf copy;
    copy.CopyFrom(left);
    EXPECT_EQ(RefCount(vdb, id), before + 1);
    copy.CopyFrom(left);
    EXPECT_EQ(RefCount(vdb, id), before + 1);

    // An unknown id falls back to the placeholder.
    CJObject u;
    // Nothing was stored under 12345. The picture ends with id 0 instead of keeping the dead
    // number, and GetMetafile still yields the placeholder, so drawing succeeds.
    u.Set(CString("wmf"), new CJNumber(12345.0));
    CEntityWmf unknown;
    unknown.ReadJson(&u);
    EXPECT_EQ(unknown.GetWmfId(), 0u);
    EXPECT_EQ(unknown.GetMetafile(), vdb->GetWmf(vdb->m_nPlaceholderKey));
    EXPECT_TRUE(unknown.Draw(&g));
}

// The level is the ink's share in quarters, rounded up: 25 of 100 is exactly one quarter, 26
// starts the second, and a single inked pixel already counts as level 1. Only a count of 0 gives
// level 0.
TEST(PictureRecords, InkLevelsOfReductions) {
    struct Case {
        unsigned count;
        int level;
    } cases[] = {{0, 0}, {1, 1}, {25, 1}, {26, 2}, {100, 4}};
    for (const Case& c : cases) EXPECT_EQ(ReductionLevel(c.count, 100), c.level) << c.count;
    // Entry 0 is for no ink and comes out white; entries 1 to 4 lead up to the full colour.
    COLORREF levels[5];
    ReductionColors(0x202020, 100, levels);
    EXPECT_EQ(levels[0], 0xFFFFFFu);
    EXPECT_NE(levels[1], levels[4]);
    ReductionColors(0x202020, 4, levels);  // shifted three times: any ink is full ink
    for (int i = 1; i < 5; ++i) EXPECT_EQ(levels[i], 0x202020u);
    ReductionColors(0x202020, 15, levels);  // shifted once
    // After one shift level 1 still differs from full ink while level 3 has reached it.
    EXPECT_NE(levels[1], 0x202020u);
    EXPECT_EQ(levels[3], 0x202020u);
}

TEST(PictureRecords, BitmapRecordsAreCheckedBeforeUse) {
    // A 16 x 2 1-bit bitmap in a bit-block record.
    std::vector<BYTE> rec(148 + 8, 0);
    auto put = [&](size_t off, DWORD v) { std::memcpy(rec.data() + off, &v, 4); };
    put(0, EMR_BITBLT);
    put(4, static_cast<DWORD>(rec.size()));
    // These four fields of the record are the offset and size of the bitmap header and of the
    // bits. The header part is 40 bytes plus two palette entries of 4, so the bits start at 100 +
    // 48 = 148. A row of 16 one-bit pixels pads to 4 bytes, hence 8 for two rows.
    put(84, 100);
    put(88, 48);
    put(92, 148);
    put(96, 8);
    BITMAPINFOHEADER h{40, 16, 2, 1, 1, BI_RGB, 8, 0, 0, 0, 0};
    std::memcpy(rec.data() + 100, &h, sizeof h);
    WmfBitmapRecord ok;
    EXPECT_TRUE(ParseBitmapRecord(rec.data(), rec.size(), ok));
    // Each entry breaks one field of the good record. Bits at 150 would end at 158, past the 156
    // bytes; 4 bytes cannot hold two rows; a header part at 140 runs over the end, and one of 4
    // bytes is too short. The rest give a huge width, a height of -1, a depth of 3 and an
    // unaccepted compression.
    struct Bad {
        size_t off;
        DWORD value;
    } bads[] = {{92, 150}, {96, 4}, {84, 140}, {88, 4}, {104, 0x7FFFFFFF}, {108, 0xFFFFFFFF}, {114, 3}, {116, 2}};
    for (const Bad& b : bads) {
        std::vector<BYTE> copy = rec;
        // The bit depth at 114 is a 16-bit field; writing four bytes there would also change the
        // compression behind it.
        std::memcpy(copy.data() + b.off, &b.value, b.off == 114 ? 2 : 4);
        WmfBitmapRecord r;
        EXPECT_FALSE(ParseBitmapRecord(copy.data(), copy.size(), r)) << b.off;
    }
    // A TIFF-coded record whose bits are no TIFF of that size decodes to nothing.
    std::vector<BYTE> tiff = rec;
    BITMAPINFOHEADER th = h;
    th.biCompression = BI_TIFF_PRIVATE;
    std::memcpy(tiff.data() + 100, &th, sizeof th);
    WmfBitmapRecord t;
    // Parsing checks only the record's layout and sizes, so this passes; the content is first
    // examined by DecodeTiffBitmap.
    ASSERT_TRUE(ParseBitmapRecord(tiff.data(), tiff.size(), t));
    std::vector<BYTE> dib;
    EXPECT_FALSE(DecodeTiffBitmap(t, dib));
    th.biSizeImage = 4;  // too small for two rows
    std::memcpy(tiff.data() + 100, &th, sizeof th);
    EXPECT_FALSE(ParseBitmapRecord(tiff.data(), tiff.size(), t));
}

TEST(PictureRecords, QuarterTurnOfOneBitBits) {
    // 3 x 2 picture, ink at top-left (0, 0) only; bottom-up rows.
    std::vector<BYTE> in(8, 0);
    in[4] = 0x80;  // top row is the second stored row
    std::vector<BYTE> out;
    ASSERT_TRUE(QuarterTurnBits(in, 3, 2, 1, true, out));
    // The turned picture has three rows of 4 bytes, again bottom-up, so its top row starts at byte
    // 8. The leftmost pixel is the high bit 0x80, which makes x = 1 the bit 0x40.
    ASSERT_EQ(out.size(), 12u);  // 2 x 3, stride 4
    // Clockwise the top-left pixel goes to the top-right (1, 0).
    EXPECT_EQ(out[8], 0x40);
    // The 8 input bytes would also fit a 3 x 2 picture of 4 bits a pixel, so it is the depth that
    // is refused.
    EXPECT_FALSE(QuarterTurnBits(in, 3, 2, 4, true, out));
}

TEST_F(PictureTest, PrintCopyRecolours) {
    HENHMETAFILE emf = MakeEmf({0, 0, 100, 100}, {0, 0, 1000, 1000}, RGB(255, 0, 0));
    HENHMETAFILE copy = MakePrintCopy(emf);
    ASSERT_NE(copy, nullptr);
    struct Seen {
        std::vector<COLORREF> pens, brushes;
    } seen;
    // With no DC the records are only listed, not played. The callback captures nothing, so its
    // results travel through the LPARAM, and returning 1 continues the enumeration.
    EnumEnhMetaFile(nullptr, copy,
                    [](HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM d) -> int {
                        auto& s = *reinterpret_cast<Seen*>(d);
                        const BYTE* b = reinterpret_cast<const BYTE*>(r);
                        COLORREF c;
                        // The colour follows the record header, the handle index and the style,
                        // and for a pen also its 8-byte width: offset 24 for pens, 16 for brushes.
                        if (r->iType == EMR_CREATEPEN) {
                            std::memcpy(&c, b + 24, 4);
                            s.pens.push_back(c);
                        } else if (r->iType == EMR_CREATEBRUSHINDIRECT) {
                            std::memcpy(&c, b + 16, 4);
                            s.brushes.push_back(c);
                        }
                        return 1;
                    },
                    &seen, nullptr);
    ASSERT_EQ(seen.pens.size(), 1u);
    // The red pen prints black, whereas the brush turns into the grey 60, the mean of 30, 60 and
    // 90.
    EXPECT_EQ(seen.pens[0], 0u);
    ASSERT_EQ(seen.brushes.size(), 1u);
    EXPECT_EQ(seen.brushes[0], RGB(60, 60, 60));
    DeleteEnhMetaFile(copy);
    HENHMETAFILE white = MakeEmf({0, 0, 100, 100}, {0, 0, 1000, 1000}, 0xFFFFFF);
    HENHMETAFILE wcopy = MakePrintCopy(white);
    // Without clearing, the pen of the first copy would still be in the list and the size check
    // below would fail.
    seen = Seen{};
    EnumEnhMetaFile(nullptr, wcopy,
                    [](HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM d) -> int {
                        if (r->iType == EMR_CREATEPEN) {
                            COLORREF c;
                            std::memcpy(&c, reinterpret_cast<const BYTE*>(r) + 24, 4);
                            reinterpret_cast<Seen*>(d)->pens.push_back(c);
                        }
                        return 1;
                    },
                    &seen, nullptr);
    ASSERT_EQ(seen.pens.size(), 1u);
    // White stays white, so not every pen colour becomes black.
    EXPECT_EQ(seen.pens[0], 0xFFFFFFu);
    DeleteEnhMetaFile(wcopy);
    DeleteEnhMetaFile(white);
    DeleteEnhMetaFile(emf);

    // A printed paper frame draws through the copy only while the program
    // setting, asked of the vector host, is on.
    struct PaperHost : IVectorHost {
        int penBW = 0;
        int GetPWmPenBW() override { return penBW; }
    } host;
    ScopedVectorHost registered(&host);
    // The expected colours are the original brush with the setting off and the grey of the print
    // copy with it on.
    for (const auto& [penBW, fill] : {std::pair{0, RGB(30, 60, 90)}, std::pair{1, RGB(60, 60, 60)}}) {
        host.penBW = penBW;
        CEntityWmf paper(0, 0, MakeEmf({0, 0, 100, 100}, {0, 0, 1000, 1000}, RGB(255, 0, 0)), 0);
        paper.SetFlags(WMF_PAPER);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bmp;
        // A 24-bit bitmap lets GetPixel return the exact fill; a bitmap compatible with the memory
        // DC would be monochrome.
        bmp.CreateBitmap(32, 32, 1, 24, nullptr);
        dc.SelectObject(&bmp);
        // A memory DC is no printer, so the printing state is set by hand to reach the branch
        // under test.
        dc.m_bPrinting = TRUE;
        CTGraph g;
        g.SetDC(&dc);
        // The frame of 1000 spans 100000 world units, which fill the 32 pixels. Pixel (16, 16)
        // therefore lies well inside the rectangle, away from its outline.
        g.FitWorldRect(0, 0, 32, 32, 0, 0, 100000, 100000, 1.0);
        EXPECT_TRUE(paper.Draw(&g));
        EXPECT_EQ(dc.GetPixel(16, 16), fill) << "PWm_PenBW " << penBW;
    }
}

TEST_F(PictureTest, ExportOfAnUnturnedPicture) {
    CEntityWmf p(0, 0, MakeEmf({0, 0, 1000, 500}, {0, 0, 10000, 5000}), 0);
    MetafileExport w;
    EXPECT_TRUE(p.ExportTo(&w));
    ASSERT_EQ(w.calls, 1);
    // The exported header takes the picture itself as the device: 1000 x 500 pixels, with a frame
    // width of 10000 giving 100 mm and a frame height of 5000 giving 50000 micrometres.
    EXPECT_EQ(w.header.szlDevice.cx, 1000);
    EXPECT_EQ(w.header.szlDevice.cy, 500);
    EXPECT_EQ(w.header.rclFrame.left, 0);
    EXPECT_EQ(w.header.rclFrame.top, 0);
    EXPECT_EQ(w.header.rclFrame.right, 10000);
    EXPECT_EQ(w.header.rclFrame.bottom, 5000);
    EXPECT_EQ(w.header.szlMillimeters.cx, 100);
    EXPECT_EQ(w.header.szlMicrometers.cy, 50000);
}
