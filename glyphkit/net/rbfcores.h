// The two radial-basis-function cores. Every training example becomes a centre.
//   CRBFN   scores a class by the strongest activation among the centres of that
//           class; one common width, the median distance to a centre of another
//           class list.
//   CRBFNZ  solves output weights so that the training examples are reproduced
//           exactly; each centre's width is its squared distance to the nearest
//           other centre.
// Centres are held as a D x N matrix (column i is centre i), which is also their
// form in the net file.
#pragma once

#include <vector>

#include "glyphkit/glyphkit_api.h"
#include "glyphkit/net/netmath.h"

// Training progress: percent done; returning 0 stops the training.
typedef int (*GLYPH_PROGRESS)(void* user, int percent);

// Results of a training run.
enum : int {
    GLYPH_TRAIN_FAILED = 0,    // no examples, or the examples give no usable system
    GLYPH_TRAIN_FINISHED = 1,
    GLYPH_TRAIN_STOPPED = 2,   // the progress callback asked to stop
};

constexpr double GLYPH_NO_NEIGHBOUR_WIDTH = 999999999.0;

class GLYPHKIT_API CRBFNZ {
public:
    CRBFNZ(int d, int c);

    // Examples x and 0/1 target vectors t, n of each. Examples with identical
    // features are merged into one centre carrying all their classes.
    int Train(const std::vector<CVector>& x, const std::vector<CVector>& t, int n, GLYPH_PROGRESS progress,
              void* user);
    // scores (resized to C): the weighted activation of every class.
    void Evaluate(const CVector& x, CVector& scores) const;

    int GetD() const { return m_d; }
    int GetN() const { return m_n; }
    int GetC() const { return m_c; }
    const CMatrice& Weights() const { return m_weights; }
    const CMatrice& Centres() const { return m_centres; }
    const CVector& Widths() const { return m_widths; }

    // Takes over a core read from a file; the sizes must agree (checked by the reader).
    void Assign(CMatrice weights, CMatrice centres, CVector widths);

private:
    void Resize(int n);
    void Clear();
    void CacheCentres();

    CMatrice m_weights;   // N x C
    CMatrice m_centres;   // D x N
    int m_d, m_n = 0, m_c;
    CVector m_widths;     // N squared distances
    std::vector<double> m_centreRows;  // N x D, centre i contiguous
};

class GLYPHKIT_API CRBFN {
public:
    CRBFN(int d, int c);

    // Examples x with their class index lists, n of each.
    int Train(const std::vector<CVector>& x, const CMapping& lists, int n, GLYPH_PROGRESS progress, void* user);
    // scores (resized to C): per class the strongest activation of its centres;
    // also records the shape value of that centre per class.
    void Evaluate(const CVector& x, CVector& scores);
    // Among the classes scoring within 0.04 of the best, the one whose best centre's
    // shape is nearest to s wins and gets 0.04 added.
    void ShapeTieBreak(CVector& scores, double s) const;

    int GetD() const { return m_d; }
    int GetN() const { return m_n; }
    int GetC() const { return m_c; }
    const CMapping& Lists() const { return m_lists; }
    const CMatrice& Centres() const { return m_centres; }
    const CVector& Widths() const { return m_widths; }

    void Assign(CMapping lists, CMatrice centres, CVector widths);

private:
    void Resize(int n);
    void Clear();
    void CacheCentres();

    CMapping m_lists;     // N entries
    CMatrice m_centres;   // D x N
    int m_d, m_n = 0, m_c;
    CVector m_widths;     // N
    CVector m_shape;      // C, shape value of each class's strongest centre
    std::vector<double> m_centreRows;
};

// Shared tie-break rule; v is a shape reference per class.
GLYPHKIT_API void GlyphShapeTieBreak(CVector& scores, double s, const CVector& v);
