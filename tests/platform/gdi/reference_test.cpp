// Reference devices of metafiles, the header's micrometre size when played,
// font widths given negative, and recorded text advances.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace {

std::vector<uint8_t> Bits(HENHMETAFILE emf) {
    std::vector<uint8_t> b(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(b.size()), b.data());
    return b;
}

}  // namespace

TEST(ReferenceDevice, AnInformationDcDescribesItsDeviceWithoutPixels) {
    EXPECT_EQ(MorvalenCreateInfoDC(0, 10, 600), nullptr);
    HDC ref = MorvalenCreateInfoDC(23622, 11811, 600);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(GetDeviceCaps(ref, HORZRES), 23622);
    EXPECT_EQ(GetDeviceCaps(ref, VERTRES), 11811);
    EXPECT_EQ(GetDeviceCaps(ref, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(ref, HORZSIZE), 1000);
    EXPECT_EQ(GetDeviceCaps(ref, VERTSIZE), 500);
    HDC rec = CreateEnhMetaFile(ref, nullptr, nullptr, nullptr);
    ::Rectangle(rec, 0, 0, 100, 100);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.szlDevice.cx, 23622);
    EXPECT_EQ(h.szlMillimeters.cx, 1000);
    EXPECT_EQ(h.szlMillimeters.cy, 500);
    DeleteEnhMetaFile(emf);
    EXPECT_TRUE(DeleteDC(ref));
    EXPECT_EQ(GetDeviceCaps(ref, HORZRES), 0) << "gone with DeleteDC";
    // The screen's DC outlives DeleteDC.
    EXPECT_TRUE(DeleteDC(GetDC(nullptr)));
    EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 96);
}

TEST(ReferenceDevice, PlayingTakesTheMicrometreSizeWhereTheMillimetresTruncate) {
    // A 600 dpi reference 5 pixels (0.21 mm) high: its millimetres say 0.
    HDC ref = MorvalenCreateInfoDC(600, 5, 600);
    HDC rec = CreateEnhMetaFile(ref, nullptr, nullptr, nullptr);
    HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT all{0, 0, 600, 5};
    FillRect(rec, &all, black);
    std::vector<uint8_t> bits = Bits(CloseEnhMetaFile(rec));
    DeleteDC(ref);
    auto* h = reinterpret_cast<ENHMETAHEADER*>(bits.data());
    // State the frame exactly in micrometres and truncate the millimetres.
    h->rclFrame = {0, 0, 2540, 21};
    h->szlMillimeters = {25, 0};
    h->szlMicrometers = {25400, 211};
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(emf, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(600, 20, 1, 32, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT white{0, 0, 600, 20};
    FillRect(dc, &white, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT dest{0, 0, 600, 20};
    PlayEnhMetaFile(dc, emf, &dest);
    // The frame is the fill: the whole destination is black, to its right end
    // (25 mm would put the fill's end 1.6 % short of it).
    EXPECT_EQ(GetPixel(dc, 300, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 300, 17), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 597, 10), RGB(0, 0, 0));
    // Micrometres that disagree with the millimetres are not taken: on a
    // reference said to be 12 mm wide, the 600 pixels drawn cover less than
    // half of the 25.4 mm frame.
    h = reinterpret_cast<ENHMETAHEADER*>(bits.data());
    h->szlMillimeters = {12, 0};
    HENHMETAFILE other = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    FillRect(dc, &white, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, other, &dest);
    EXPECT_EQ(GetPixel(dc, 250, 10), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 400, 10), RGB(255, 255, 255));
    DeleteEnhMetaFile(other);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
}

TEST(FontWidth, ANegativeWidthCountsByItsSize) {
    HDC dc = CreateCompatibleDC(nullptr);
    auto width = [&](int w) {
        HFONT f = CreateFont(-40, w, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HFONT old = SelectObject(dc, f);
        SIZE s{};
        GetTextExtentPoint32(dc, "HHHHHHHHHH", 10, &s);
        SelectObject(dc, old);
        DeleteObject(f);
        return s.cx;
    };
    EXPECT_EQ(width(-10), width(10));
    EXPECT_LT(width(-10), width(0) * 0.7) << "narrower than the font's own width";
    DeleteDC(dc);
}

TEST(RecordedText, AdvancesAddUpToTheMeasuredWidth) {
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    HFONT f = CreateFont(-23, -11, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(rec, f);
    std::string text(255, 'x');
    text.replace(10, 5, "fi Wo");
    RECT r{0, 0, 10, 10};
    DrawText(rec, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    std::u16string wide(text.begin(), text.end());
    ExtTextOutW(rec, 0, 0, 0, nullptr, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<UINT>(wide.size()), nullptr);
    std::vector<uint8_t> bits = Bits(CloseEnhMetaFile(rec));
    DeleteObject(f);
    size_t off = reinterpret_cast<ENHMETAHEADER*>(bits.data())->nSize;
    bool found = false;
    while (off + 8 <= bits.size()) {
        uint32_t type, size;
        std::memcpy(&type, &bits[off], 4);
        std::memcpy(&size, &bits[off + 4], 4);
        if (type == EMR_EXTTEXTOUTW) {
            uint32_t n, offDx;
            std::memcpy(&n, &bits[off + 44], 4);
            std::memcpy(&offDx, &bits[off + 72], 4);
            ASSERT_EQ(n, 255u);
            std::vector<int32_t> dx(n);
            std::memcpy(dx.data(), &bits[off + offDx], 4 * n);
            EXPECT_EQ(std::accumulate(dx.begin(), dx.end(), 0), r.right - r.left);
            for (int32_t a : dx) EXPECT_GE(a, 0);
            found = true;
        }
        off += size;
    }
    EXPECT_TRUE(found);
}
