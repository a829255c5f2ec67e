/*
 * Brings bitmaps, blank headers, TIFF files and cut-outs of other rasters into one 1-bit form and
 * gives row access to it. For a bitmap or file, the page is first brought to bit 1 = black and
 * then inverted, which makes ink 0; a cut-out skips this because its source already has that form.
 * Refresh must follow whatever changes the image's size or depth, since Width(), Height() and the
 * row buffers come from it and not from the page. A constructor that fails leaves no image, and
 * the size then reads 0.
 */
#include "glyphkit/scan/workraster.h"

#include <algorithm>
#include <cstring>

#include "glyphkit/scan/glyphtiff.h"

namespace glyphkit {

namespace {

constexpr double kPi = 3.141592654;

int DepthIndexOf(int bitCount) {
    switch (bitCount) {
        case 1: return 0;
        case 4: return 1;
        case 8: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return -1;
    }
}

int DpiOf(LONG pelsPerMeter) {
    if (pelsPerMeter <= 0) return 300;
    // Rounds to the nearest dpi, an inch being 0.0254 m: 11811 pixels per metre give (2999994 +
    // 5000) / 10000 = 300.
    const long long dpi = (static_cast<long long>(pelsPerMeter) * 254 + 5000) / 10000;
    return dpi < 1 ? 1 : static_cast<int>(std::min<long long>(dpi, 100000));
}

// Weighted sum in hundredths, 0 to 25500, used only to compare two palette entries.
int Luminance(const RGBQUAD& q) { return 30 * q.rgbRed + 59 * q.rgbGreen + 11 * q.rgbBlue; }

}  // namespace

CRaster::CRaster() = default;

CRaster::CRaster(HBITMAP bitmap, HPALETTE palette) : CTRaster(bitmap, palette, 300) {
    KeepMonochrome();
    Invert();
    Refresh();
}

CRaster::CRaster(const BITMAPINFOHEADER& header)
    : CTRaster(DpiOf(header.biXPelsPerMeter), DepthIndexOf(header.biBitCount), header.biWidth,
               header.biHeight < 0 ? -header.biHeight : header.biHeight) {
    if (DepthIndexOf(header.biBitCount) < 0) {
        Reset();
        m_strError = "Unsupported bit count of the bitmap header";
    }
    KeepMonochrome();
    Invert();  // white paper reads as background
    Refresh();
}

CRaster::CRaster(const CString& imageFile) {
    CGlyphBilevelImage image;
    CString error;
    if (!GlyphReadBilevelTiffFile(imageFile, image, error)) {
        m_strError = error;
        Refresh();
        return;
    }
    auto page = std::make_unique<ImgPage>();
    int rc = page->Create(image.width, image.height, 1, ImgOrder::TopDown);
    const size_t stride = image.Stride();
    // A failed Create skips the copy through the loop condition and is reported below.
    for (int y = 0; rc == IMG_SUCCESS && y < image.height; ++y)
        std::memcpy(page->RowPtr(y), image.bits.data() + stride * size_t(y), stride);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        Refresh();
        return;
    }
    const RGBQUAD whiteBlack[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
    page->SetPalette(whiteBlack, 2);
    page->SetResolution(image.dpi, image.dpi);
    FinishPage(std::move(page));
    SetPath(imageFile);
    Invert();
    Refresh();
}

CRaster::CRaster(const CRaster& source, const RECT& rect) {
    const int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
    const int right = std::min<int>(rect.right, source.Width()), bottom = std::min<int>(rect.bottom, source.Height());
    // A rectangle that misses the source leaves this raster without an image but sets no error.
    if (source.IsLoaded() && right > left && bottom > top) {
        auto page = std::make_unique<ImgPage>();
        const RECT clipped{left, top, right, bottom};
        const int rc = page->CopyRectFrom(*source.GetPage(), clipped);
        if (rc == IMG_SUCCESS) FinishPage(std::move(page));
        else SetError(rc);
    }
    Refresh();
}

CRaster::~CRaster() = default;

void CRaster::KeepMonochrome() {
    if (!IsLoaded()) return;
    ImgPage* page = GetPage();
    if (page->BitsPerPixel() != 1) {
        Reset();
        m_strError = "Only 1-bit images can be segmented";
        return;
    }
    const RGBQUAD* pal = page->Palette();
    // Flipping the bits when entry 0 is the darker one makes 1 mean black whichever way round the
    // palette came; equal entries leave the bits alone.
    if (page->PaletteCount() >= 2 && Luminance(pal[0]) < Luminance(pal[1])) page->Invert();  // entry 0 was black
    const RGBQUAD whiteBlack[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
    page->SetPalette(whiteBlack, 2);
}

void CRaster::Refresh() {
    const CSize size = IsLoaded() ? GetSize() : CSize(0, 0);
    m_bmi = BITMAPINFOHEADER{};
    m_bmi.biSize = sizeof(BITMAPINFOHEADER);
    m_bmi.biWidth = size.cx;
    m_bmi.biHeight = size.cy;
    m_bmi.biPlanes = 1;
    m_bmi.biBitCount = static_cast<WORD>(IsLoaded() ? GetBitsPerPixel() : 1);
    const size_t bytes = IsLoaded() ? static_cast<size_t>(GetBytesPerLine()) : 0;
    // Resizing may move the buffers, so pointers handed out earlier by ReadRow, ClearWorkRow or
    // WorkRow must be fetched again after a change of the image.
    m_rowA.assign(bytes, 0);
    m_rowB.assign(bytes, 0xFF);
}

// Each call reuses the same buffer, so a row must be used or copied before the next one is read.
BYTE* CRaster::ReadRow(int row) {
    GetRow(row, m_rowA.data());
    return m_rowA.data();
}

BYTE* CRaster::ClearWorkRow() {
    std::fill(m_rowB.begin(), m_rowB.end(), BYTE(0xFF));
    return m_rowB.data();
}

void CRaster::WriteWorkRow(int row) {
    if (IsLoaded()) GetPage()->PutRow(row, m_rowB.data(), m_rowB.size());
}

void CRaster::WriteRow(int row) {
    if (IsLoaded()) GetPage()->PutRow(row, m_rowA.data(), m_rowA.size());
}

BOOL CRaster::SetDepth(int bitsPerPixel) {
    const int rc = ChangeColorDepth(bitsPerPixel, nullptr, 0, FALSE, FALSE, FALSE);
    Refresh();
    return rc == 0;
}

BOOL CRaster::ResizeTo(int width, int height) {
    const int rc = Resize(width, height, 2);
    Refresh();
    return rc == 0;
}

BOOL CRaster::RotateBy(int hundredthsOfDegree) {
    if (!IsLoaded()) return FALSE;
    // Converts to radians: 9000 / 100 / 180 * pi is about 1.5708, a quarter turn.
    Rotate(hundredthsOfDegree / 100.0 / 180.0 * kPi);
    Refresh();
    return TRUE;
}

HPALETTE CRaster::GetPaletteHandle() const { return CreatePalette(); }

}  // namespace glyphkit
