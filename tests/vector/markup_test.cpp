/*
 * Checks that annotation objects load correctly from containers of several versions, and that the
 * newest form survives storing and loading. Bytes builds an input field by field; ReadAs sets the
 * global g_nContainerVersion, puts an archive over those bytes and calls the object's Serialize.
 * ReadThrows takes the same path and reports a framework exception as true. The round trip by
 * class name uses the archive operators instead and relies on the global standing at the newest
 * version, which ReadAs restores after each read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "afx.h"
#include "vector/markup.h"

namespace {
// Bytes of a container fixture, little-endian as the archive stores them.
struct Bytes {
    std::vector<BYTE> b;
    Bytes& i32(int v) {
        // Copies the value's own memory, so the bytes come out little-endian only because the host
        // is.
        const BYTE* p = reinterpret_cast<const BYTE*>(&v);
        b.insert(b.end(), p, p + 4);
        return *this;
    }
    Bytes& i16(short v) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&v);
        b.insert(b.end(), p, p + 2);
        return *this;
    }
    Bytes& str(const char* s) {
        // One length byte, then the characters without a terminator, as the archive writes a short
        // CString. This holds below 255 characters; the byte 255 announces a longer length.
        b.push_back(static_cast<BYTE>(std::strlen(s)));
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        const BYTE* q = static_cast<const BYTE*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    // The common object part as a container of the version stores it.
    Bytes& obj(int version, int fill, int width, int flags) {
        i32(0x0000FF).i32(10).i32(20).i16(3).i32(fill);
        // The width is stored in version 4 and again from 8 on, the flags from 9 on. The common
        // part is thus 18 bytes in version 7 and 26 in version 9.
        if (version == 4 || version > 7) i32(width);
        if (version >= 9) i32(flags);
        return *this;
    }
};

template <class T>
void ReadAs(T& o, const std::vector<BYTE>& bytes, int version) {
    g_nContainerVersion = version;
    // The file works directly on the vector's memory and does not copy it, so the bytes must
    // outlive the read. The cast is only for the constructor's parameter type; loading writes
    // nothing.
    CMemFile f(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&f, CArchive::load);
    // A destructor puts the version back, so this also happens when Serialize throws.
    struct Reset {
        ~Reset() { g_nContainerVersion = 9; }
    } reset;
    o.Serialize(ar);
}

template <class T>
bool ReadThrows(T& o, const std::vector<BYTE>& bytes, int version) {
    try {
        ReadAs(o, bytes, version);
    } catch (CException* e) {
        // Framework exceptions are thrown by pointer, and whoever catches one must delete it.
        e->Delete();
        return true;
    }
    return false;
}
}  // namespace

TEST(Markup, LineWidthAndFrameByVersion) {
    struct Case {
        // Widths of 500 and -301 are replaced by 20, while 300 is kept. Where the version stores
        // no width, as in 7 and -3, the result is 0. Flag bit 1 sets m_bFlagA and bit 2 sets
        // m_bFrame; fill mode -2 sets the frame in version 7 as well as in 9.
        int version, fill, width, flags;
        int wantWidth;
        BOOL wantFrame, wantFlagA;
    } cases[] = {
        {9, 0, 500, 0, 20, FALSE, FALSE},  {9, 0, -301, 1, 20, FALSE, TRUE}, {9, 0, 300, 2, 300, TRUE, FALSE},
        {4, 0, 500, 0, 20, FALSE, FALSE},  {8, -1, 300, 0, 300, FALSE, FALSE}, {7, 0, 77, 0, 0, FALSE, FALSE},
        {7, -2, 77, 0, 0, TRUE, FALSE},    {9, -2, 5, 0, 5, TRUE, FALSE},    {-3, 0, 9, 0, 0, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.obj(c.version, c.fill, c.width, c.flags).i32(100).i32(200);
        CAnnRect r;
        ReadAs(r, b.b, c.version);
        EXPECT_EQ(r.m_nLineWidth, c.wantWidth) << c.version << " " << c.width;
        EXPECT_EQ(r.m_bFrame, c.wantFrame) << c.version << " " << c.fill;
        EXPECT_EQ(r.m_bFlagA, c.wantFlagA) << c.version;
        EXPECT_EQ(r.m_nX, 10);
        EXPECT_EQ(r.m_nLayer, 3);
        EXPECT_EQ(r.m_nHeight, 200);
    }
}

TEST(Markup, VersionedPartsOfLayersLinesCloudsAreasAndTexts) {
    {
        Bytes b;
        // Version 7 stores one 16-bit flag after the colour, and the other two default to 1.
        // Version 8 below stores all three.
        b.str("Red").i32(0xFF).i16(0);
        CAnnLayer l;
        ReadAs(l, b.b, 7);
        EXPECT_EQ(l.GetName(), "Red");
        EXPECT_EQ(l.m_nShown, 0);
        EXPECT_EQ(l.m_nFlag2, 1);
        EXPECT_EQ(l.m_nFlag3, 1);
        Bytes b8;
        b8.str("Red").i32(0xFF).i16(1).i16(0).i16(0);
        CRlLayer l8;
        ReadAs(l8, b8.b, 8);
        EXPECT_EQ(l8.m_nFlag3, 0);
    }
    {
        Bytes b;
        b.obj(6, -2, 0, 0).i32(5).i32(6);
        CAnnLine line;
        ReadAs(line, b.b, 6);
        EXPECT_EQ(line.m_nDx, 5);
        EXPECT_EQ(line.m_nArrow, 0);
        Bytes b9;
        b9.obj(9, -2, 0, 0).i32(5).i32(6).i32(1);
        CRlLine line9;
        ReadAs(line9, b9.b, 9);
        EXPECT_EQ(line9.m_nArrow, 1);
    }
    {
        // A version 5 area: identifier texts and a label position, no holes.
        Bytes b;
        b.obj(5, -2, 0, 0).i16(1);
        b.i32(1).i32(2).str("{id}").str("two").i32(7).i32(8);
        CAnnArea a;
        ReadAs(a, b.b, 5);
        EXPECT_EQ(a.m_outline.m_points.GetSize(), 1);
        EXPECT_EQ(a.m_strId, "{id}");
        EXPECT_EQ(a.m_nLabelX, 7);
        EXPECT_EQ(a.m_holes.m_polygons.GetSize(), 0);
        // Below 4 the identifier is a new GUID text and there is no label.
        Bytes b3;
        b3.obj(3, -2, 0, 0).i16(0);
        CAnnArea a3;
        ReadAs(a3, b3.b, 3);
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
        EXPECT_EQ(a3.m_strId.GetLength(), 38);
        EXPECT_EQ(a3.m_nLabelX, -1000);
    }
    {
        // "RTV3" stores the text size with the opposite sign; a face name
        // without its end is cut at its field.
        LOGFONT lf{};
        lf.lfHeight = -12;
        // Fills the whole field and leaves no terminator. Loading must put one in the last place,
        // or strlen would run past the array.
        std::memset(lf.lfFaceName, 'A', sizeof lf.lfFaceName);
        Bytes b;
        b.obj(-3, -2, 0, 0).str("hello").raw(&lf, sizeof lf).i32(12);
        CRlText t;
        ReadAs(t, b.b, -3);
        EXPECT_EQ(t.m_nSize, -12);
        EXPECT_EQ(t.m_strText, "hello");
        EXPECT_EQ(std::strlen(t.m_logFont.lfFaceName), sizeof lf.lfFaceName - 1);
    }
}

TEST(Markup, NewestFormRoundTripsThroughClassNames) {
    auto area = std::make_unique<CAnnArea>();
    area->m_nX = 1;
    area->m_nLineWidth = 7;
    area->m_bFlagA = TRUE;
    area->m_outline.m_points.Add(CPoint(3, 4));
    area->m_strId = "{g}";
    area->m_nLabelX = 9;
    auto* hole = new CPolygon();
    hole->m_points.Add(CPoint(5, 6));
    area->m_holes.m_polygons.Add(hole);
    area->m_holes.m_counts.Add(1);
    CRlText text;
    text.m_strText = "t";
    text.m_nSize = 14;
    std::strcpy(text.m_logFont.lfFaceName, "Arial");

    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        ar << static_cast<CObject*>(area.get()) << static_cast<CObject*>(&text);
        // Closing flushes the buffer; the file's length is taken only after that.
        ar.Close();
    }
    const ULONGLONG n = out.GetLength();
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    out.SeekToBegin();
    out.Read(bytes.data(), static_cast<UINT>(n));

    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&in, CArchive::load);
    CObject* a = nullptr;
    CObject* t = nullptr;
    ar >> a >> t;
    // Owns both objects before the first ASSERT, which would leave the test early and leak them.
    std::unique_ptr<CObject> ga(a), gt(t);
    auto* back = dynamic_cast<CAnnArea*>(a);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(a->IsKindOf(RUNTIME_CLASS(CAnnObj)));
    EXPECT_EQ(back->m_nLineWidth, 7);
    EXPECT_TRUE(back->m_bFlagA);
    EXPECT_TRUE(back->m_bFrame);  // fill mode -2
    EXPECT_EQ(back->m_holes.m_polygons.GetSize(), 1);
    EXPECT_EQ(back->m_holes.m_polygons[0]->m_points[0], CPoint(5, 6));
    EXPECT_EQ(back->m_holes.m_counts[0], 1u);
    auto* tb = dynamic_cast<CRlText*>(t);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->m_nSize, 14);
    EXPECT_STREQ(tb->m_logFont.lfFaceName, "Arial");
}

TEST(Markup, AbsurdCountsAreRefusedBeforeAllocating) {
    // Point count 0xFFFFFFF0 in a polygon of a few bytes.
    Bytes b;
    // The 16-bit count 0xFFFF says that a 32-bit count follows. Only one point, 8 bytes, stands
    // behind the count of 0xFFFFFFF0.
    b.obj(9, -2, 0, 0).i16(-1);
    b.i32(static_cast<int>(0xFFFFFFF0u)).i32(1).i32(2);
    CAnnPolygon p;
    EXPECT_TRUE(ReadThrows(p, b.b, 9));
    // Hole polygons and point counts beyond the bytes left.
    Bytes h;
    h.obj(9, -2, 0, 0).i16(0);
    // Empty texts and a label position bring the reader to the hole counts, where the absurd
    // number waits.
    h.str("").str("").i32(0).i32(0);
    h.i16(-1);
    h.i32(0x7FFFFFFF);
    CAnnArea a;
    EXPECT_TRUE(ReadThrows(a, h.b, 9));
    // A short position.
    Bytes s;
    s.i32(0).i32(1);
    CAnnObj o;
    EXPECT_TRUE(ReadThrows(o, s.b, 9));
}
