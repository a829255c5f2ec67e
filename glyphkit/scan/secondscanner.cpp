// Column band segmentation: vertical bands of columns that hold ink.
#include "glyphkit/scan/scanner.h"
#include "glyphkit/scan/workraster.h"

CSecondScanner::CSecondScanner(glyphkit::CRaster* raster) : m_pRaster(raster) {}
CSecondScanner::~CSecondScanner() = default;

// Counts the zero bits of each column, then cuts that profile into runs. A negative start or an
// end past the image is clamped, and an area left empty gives no bands. Both limits are strict:
// with threshold 5 and minLength 5, a column needs 6 ink pixels to count and a band needs 6 such
// columns.
std::vector<CSegment> CSecondScanner::FindColumnBands(int firstCol, int firstRow, int endCol, int endRow,
                                                      int threshold, int minLength) {
    std::vector<CSegment> bands;
    if (!m_pRaster) return bands;
    if (firstCol < 0) firstCol = 0;
    if (firstRow < 0) firstRow = 0;
    if (endCol > m_pRaster->Width()) endCol = m_pRaster->Width();
    if (endRow > m_pRaster->Height()) endRow = m_pRaster->Height();
    if (firstCol >= endCol || firstRow >= endRow) return bands;

    // Ink pixels (0 bits) per column.
    std::vector<double> profile(size_t(endCol - firstCol), 0.0);
    for (int y = firstRow; y < endRow; ++y) {
        const BYTE* row = m_pRaster->ReadRow(y);
        for (int x = firstCol; x < endCol; ++x)
            if (!(row[x >> 3] & (0x80 >> (x & 7)))) profile[size_t(x - firstCol)] += 1;
    }
    for (int x = firstCol; x < endCol;) {
        while (x < endCol && profile[size_t(x - firstCol)] <= threshold) ++x;  // gap columns
        // After a gap that reaches endCol, start equals x and the length is 0, so a minLength of 0
        // or more drops this empty run.
        const int start = x;
        while (x < endCol && profile[size_t(x - firstCol)] > threshold) ++x;
        if (x - start > minLength) bands.emplace_back(start, x);
    }
    return bands;
}

CSegmentedPage* CSecondScanner::Scan(int, int, int, GLYPH_PROGRESS progress, void* user) {
    m_pProgress = progress;
    m_pUser = user;
    auto page = std::make_unique<CSegmentedPage>();
    if (!m_pRaster) return page.release();
    const int W = m_pRaster->Width(), H = m_pRaster->Height();
    int id = 0;
    for (const CSegment& band : FindColumnBands(0, 0, W, H, 5, 5)) {
        // The band's end is the column after its last one, so the right side of the box is
        // exclusive, as is its bottom H.
        auto area = std::make_unique<CTextArea>(RECT{band.m_nStart, 0, band.m_nEnd, H}, id++);
        page->AddTailTextArea(area.get());
        area.release();
    }
    return page.release();
}
