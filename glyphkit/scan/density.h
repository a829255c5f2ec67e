// Pieces of the density row segmentation (CThirdScanner).
#pragma once

#include <memory>
#include <vector>

#include "afx.h"
#include "glyphkit/page/segpage.h"

namespace glyphkit {
class CRaster;
}

// A moving window over the last n values.
class CRowDensity : public CObject {
public:
    explicit CRowDensity(int n) : m_n(n < 1 ? 1 : n), m_values(size_t(m_n), 0) {}
    // Each push replaces the oldest value.
    double PushMean(int value) {
        Push(value);
        return double(m_sum) / m_n;
    }
    int PushSum(int value) {
        Push(value);
        return m_sum;
    }
    // The value that left the window (0 while it fills).
    int PushOut(int value) { return Push(value); }
    int GetSum() const { return m_sum; }

private:
    int Push(int value) {
        const int old = m_values[size_t(m_index)];
        m_sum += value - old;
        m_values[size_t(m_index)] = value;
        m_index = (m_index + 1) % m_n;
        return old;
    }
    int m_n;
    std::vector<int> m_values;
    int m_index = 0;
    int m_sum = 0;
};

// Finds the text rows of an image (it works on its own copy of the raster):
// long vertical strokes are erased, only stretches of text-like ink density
// are kept, and the components of what is left whose height lies strictly
// between minHeight and maxHeight become rows (boxes inclusive, ids 1, 2, ...)
// of the text area (0, 0, 0, 0), id 0.
class CRowExtractor : public CObject {
public:
    CRowExtractor(const glyphkit::CRaster& image, int maxHeight, int minHeight);
    ~CRowExtractor() override;

    // The collecting text area; the caller takes it over.
    CTextArea* TakeTextArea() { return m_pTextArea.release(); }
    int GetNextId() const { return m_nNextId; }

    void RemoveLongRuns();
    void MarkTextDensity();

private:
    std::unique_ptr<glyphkit::CRaster> m_pRaster;
    int m_nMaxHeight;
    int m_nMinHeight;
    std::unique_ptr<CTextArea> m_pTextArea;
    int m_nNextId = 0;
};

// Splits one row image (w x h) into characters by its column profile and the
// characters into words by the mean gap. The result row has the box (0, 0, w,
// h); its words have that box too and their characters inclusive boxes. Ids
// come from *nextId, which is advanced past every id given.
class CWordExtractor : public CObject {
public:
    CWordExtractor(const glyphkit::CRaster& rowImage, int* nextId);
    ~CWordExtractor() override;

    CRow* TakeRow() { return m_pRow.release(); }

private:
    void SplitCharacters();
    void SplitWords();

    std::unique_ptr<glyphkit::CRaster> m_pRaster;
    std::unique_ptr<CRow> m_pRow;
    std::unique_ptr<CWord> m_pWord;  // the characters before they are split into words
    int* m_pNextId;
    int m_nGap = 0;
};
