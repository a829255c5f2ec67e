// The scanners behind CScan. A scanner owns the working raster of one image
// and builds a new CSegmentedPage (owned by the caller) per Scan call without
// changing the raster.
//   0 CFirstScanner   baseline grouping of ink components into areas, rows,
//                     words and characters (boxes inclusive); reports progress
//                     and can be stopped by the callback.
//   1 CSecondScanner  vertical bands of ink columns as text areas only
//                     (boxes exclusive); ignores the heights and the callback.
//   2 CThirdScanner   rows by ink density, characters and words by the column
//                     profile, all in one text area; ignores keepSingle and the
//                     callback.
#pragma once

#include <memory>
#include <vector>

#include "afx.h"
#include "afxtempl.h"
#include "glyphkit/glyphkit_api.h"
#include "glyphkit/net/rbfcores.h"  // GLYPH_PROGRESS
#include "glyphkit/page/segpage.h"

namespace glyphkit {
class CRaster;
}

class GLYPHKIT_API CScanner : public CObject {
public:
    CScanner();
    ~CScanner() override;
    virtual CSegmentedPage* Scan(int maxHeight, int minHeight, int keepSingle, GLYPH_PROGRESS progress,
                                 void* user) = 0;
};

class GLYPHKIT_API CFirstScanner : public CScanner {
public:
    // Takes the working raster (may be null: the scans then find nothing).
    explicit CFirstScanner(glyphkit::CRaster* raster);
    ~CFirstScanner() override;
    // Null when the callback stopped the scan.
    CSegmentedPage* Scan(int maxHeight, int minHeight, int keepSingle, GLYPH_PROGRESS progress, void* user) override;

private:
    std::unique_ptr<glyphkit::CRaster> m_pRaster;
    GLYPH_PROGRESS m_pProgress = nullptr;
    void* m_pUser = nullptr;
    int m_nKeepSingle = 0;
};

// One band of columns: [m_nStart, m_nEnd).
class CSegment : public CObject {
public:
    CSegment(int start = 0, int end = 0) : m_nStart(start), m_nEnd(end) {}
    CSegment(const CSegment& other) : CObject(), m_nStart(other.m_nStart), m_nEnd(other.m_nEnd) {}
    CSegment& operator=(const CSegment& other) {
        m_nStart = other.m_nStart;
        m_nEnd = other.m_nEnd;
        return *this;
    }
    int m_nStart;
    int m_nEnd;
};

class CSecondScanner : public CScanner {
public:
    explicit CSecondScanner(glyphkit::CRaster* raster);
    ~CSecondScanner() override;
    CSegmentedPage* Scan(int maxHeight, int minHeight, int keepSingle, GLYPH_PROGRESS progress, void* user) override;
    // Bands of columns [firstCol, endCol) whose ink count over rows [firstRow,
    // endRow) is above threshold, longer than minLength columns.
    std::vector<CSegment> FindColumnBands(int firstCol, int firstRow, int endCol, int endRow, int threshold,
                                          int minLength);

private:
    std::unique_ptr<glyphkit::CRaster> m_pRaster;
    GLYPH_PROGRESS m_pProgress = nullptr;
    void* m_pUser = nullptr;
};

class CThirdScanner : public CScanner {
public:
    explicit CThirdScanner(glyphkit::CRaster* raster);
    ~CThirdScanner() override;
    // maxHeight and minHeight below 1 are taken as 1.
    CSegmentedPage* Scan(int maxHeight, int minHeight, int keepSingle, GLYPH_PROGRESS progress, void* user) override;

private:
    std::unique_ptr<glyphkit::CRaster> m_pRaster;
    GLYPH_PROGRESS m_pProgress = nullptr;
    void* m_pUser = nullptr;
};
