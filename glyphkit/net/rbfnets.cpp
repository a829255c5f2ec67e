/*
 * Wraps the two cores into classifiers that collect labelled examples and answer with a class
 * code. Samples and bitmaps become a grid, then a feature vector chosen by the net type, and
 * adding and classifying share this path so their features are comparable. CAsciiMap turns the
 * caller's codes into the dense indices the cores use, and back again for the result. Examples
 * only take effect once Train has run, and they stay stored, so a later Train works on the old and
 * new ones together.
 */
#include "glyphkit/net/rbfnets.h"

#include <algorithm>
#include <cmath>

#include "glyphkit/features/preprocessing.h"

// Types t and t + 3 use the same features and differ only in the core behind them. An unknown type
// has none.
int GlyphNetFeatureCount(int type) {
    switch (type) {
    case 0: case 3: return CPreprocessingMoments::Count;
    case 1: case 4: return CPreprocessingHisto::Count;
    case 2: case 5: return CPreprocessingNone::Count;
    default: return 0;
    }
}

// The vector is sized from the same Count that SetRange copies, so the copy fits and replaces
// every element. An unknown type yields an empty vector.
void GlyphComputeFeatures(int type, const CGlyphGrid& grid, double shape, CVector& out) {
    out.SetSize(GlyphNetFeatureCount(type));
    switch (type) {
    case 0: case 3: {
        CPreprocessingMoments p;
        p.Compute(grid, shape);
        out.SetRange(0, p.Count, p.GetValues());
        break;
    }
    case 1: case 4: {
        CPreprocessingHisto p;
        p.Compute(grid, shape);
        out.SetRange(0, p.Count, p.GetValues());
        break;
    }
    case 2: case 5: {
        CPreprocessingNone p;
        p.Compute(grid, shape);
        out.SetRange(0, p.Count, p.GetValues());
        break;
    }
    default: break;
    }
}

namespace {

CGlyphGrid GridOf(const char* sample) {
    CGlyphGrid g;
    // A null sample is treated like a default-constructed bitmap.
    if (sample)
        g.FromRaw(sample);
    else
        g.FromBitmap(CGlyphBitmap());
    return g;
}

CGlyphGrid GridOf(const CGlyphBitmap& bitmap) {
    CGlyphGrid g;
    g.FromBitmap(bitmap);
    return g;
}

// The class indices the codes get, without changing the map; false when a new
// code does not fit.
bool CodesFit(const CAsciiMap& map, const int* classes, int classCount) {
    if (classCount < 0 || (classCount > 0 && !classes)) return false;
    int fresh = 0;
    for (int i = 0; i < classCount; ++i) {
        if (map.Find(classes[i]) >= 0) continue;
        bool seen = false;
        // Counts a code repeated within the call once. With 65 in the map, the codes 65, 66, 66
        // need one free slot, not two.
        for (int j = 0; j < i; ++j) seen = seen || classes[j] == classes[i];
        if (!seen) ++fresh;
    }
    return map.GetCount() + fresh <= map.GetCapacity();
}

int ContinueAlways(void*, int) { return 1; }

// Room for one more element, growing geometrically.
template <class V>
void ReserveOneMore(V& v) {
    // Capacity goes 16, 32, 64 and so on. Reserving here means the later push_back has nothing
    // left to allocate.
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// CRBFNNet (types 0 to 2)

CRBFNNet::CRBFNNet(int type, int maxExamples, int maxClasses)
    : m_type(type),
      m_c(std::max(maxClasses, 0)),
      m_maxExamples(std::max(maxExamples, 0)),
      m_hasStore(true),
      m_core(std::make_unique<CRBFN>(GlyphNetFeatureCount(type), m_c)),
      m_codes(std::make_unique<CAsciiMap>(m_c)) {
    // The lists start empty and grow by Append, staying parallel to m_examples.
    m_lists.SetSize(0);
}

BOOL CRBFNNet::AddExample(const char* sample, double shape, const int* classes, int classCount, int skipDuplicates) {
    return Add(GridOf(sample), shape, classes, classCount, skipDuplicates);
}

BOOL CRBFNNet::AddExample(const CGlyphBitmap& bitmap, double shape, const int* classes, int classCount,
                          int skipDuplicates) {
    return Add(GridOf(bitmap), shape, classes, classCount, skipDuplicates);
}

// Works in two phases: checks and allocations first, then the changes to map, examples and lists.
// Every refusal returns before the first change, so a FALSE leaves the net as it was.
BOOL CRBFNNet::Add(const CGlyphGrid& grid, double shape, const int* classes, int classCount, int skipDuplicates) {
    if (!m_hasStore || m_count >= m_maxExamples || !std::isfinite(shape)) return FALSE;
    // Tested before any code is added. Otherwise a call whose last code does not fit would leave
    // its earlier codes in the map, and Add could return -1 as an index.
    if (!CodesFit(*m_codes, classes, classCount)) return FALSE;
    CVector features;
    GlyphComputeFeatures(m_type, grid, shape, features);
    // Compares features only, so an example with known features is refused even if its classes are
    // new. Without the flag it is stored, and training merges the class lists.
    if (skipDuplicates)
        for (int i = 0; i < m_count; ++i)
            if (m_examples[static_cast<size_t>(i)].IsEqual(features)) return FALSE;
    // Everything that allocates comes before the first change, so that a failed
    // allocation leaves the net as it was.
    std::vector<int> indices(static_cast<size_t>(classCount));
    ReserveOneMore(m_examples);
    // Follows the capacity of m_examples, so that Append below does not reallocate.
    m_lists.Reserve(static_cast<int>(m_examples.capacity()));
    for (int i = 0; i < classCount; ++i) indices[static_cast<size_t>(i)] = m_codes->Add(classes[i]);
    m_examples.push_back(std::move(features));
    m_lists.Append(std::move(indices));
    ++m_count;
    return TRUE;
}

int CRBFNNet::Train(GLYPH_PROGRESS progress, void* user) {
    if (!m_hasStore) return GLYPH_TRAIN_FAILED;
    m_bContinue = 1;
    // Without a callback the training runs to its end without showing progress.
    return m_core->Train(m_examples, m_lists, m_count, progress ? progress : ContinueAlways, user);
}

int CRBFNNet::Classify(const CGlyphBitmap&, double, CArray<double, double>&) { return 0; }

int CRBFNNet::Classify(const CGlyphBitmap& bitmap, double shape, double& confidence) {
    CVector features, scores;
    GlyphComputeFeatures(m_type, GridOf(bitmap), shape, features);
    m_core->Evaluate(features, scores);
    // Must come directly after Evaluate, which stored the shapes it compares with. The bonus stays
    // in the score, so the confidence can reach 1.04.
    if (m_type == 2) m_core->ShapeTieBreak(scores, shape);
    const int k = scores.ArgMax();
    // ArgMax returns 0 for an empty vector too, so the index is checked before it is used.
    confidence = k < scores.GetSize() ? scores[k] : 0.0;
    // GetAt gives 0 for a slot without a code, so a net with an empty map answers 0.
    return m_codes->GetAt(k);
}

int CRBFNNet::Classify(const CGlyphBitmap& bitmap, double shape) {
    double confidence;
    return Classify(bitmap, shape, confidence);
}

// ---------------------------------------------------------------------------
// CRBFNZNet (types 3 to 5)

CRBFNZNet::CRBFNZNet(int type, int maxExamples, int maxClasses)
    : m_type(type),
      m_c(std::max(maxClasses, 0)),
      m_maxExamples(std::max(maxExamples, 0)),
      m_hasStore(true),
      m_core(std::make_unique<CRBFNZ>(GlyphNetFeatureCount(type), m_c)),
      m_codes(std::make_unique<CAsciiMap>(m_c)) {
    if (HasShapeSums()) m_shapeSums.SetSize(m_c);
}

BOOL CRBFNZNet::AddExample(const char* sample, double shape, const int* classes, int classCount, int skipDuplicates) {
    return Add(GridOf(sample), shape, classes, classCount, skipDuplicates);
}

BOOL CRBFNZNet::AddExample(const CGlyphBitmap& bitmap, double shape, const int* classes, int classCount,
                           int skipDuplicates) {
    return Add(GridOf(bitmap), shape, classes, classCount, skipDuplicates);
}

// Same two phases as CRBFNNet::Add, but the classes are stored as a target vector instead of an
// index list.
BOOL CRBFNZNet::Add(const CGlyphGrid& grid, double shape, const int* classes, int classCount, int skipDuplicates) {
    if (!m_hasStore || m_count >= m_maxExamples || !std::isfinite(shape)) return FALSE;
    if (!CodesFit(*m_codes, classes, classCount)) return FALSE;
    CVector features;
    GlyphComputeFeatures(m_type, grid, shape, features);
    if (skipDuplicates)
        for (int i = 0; i < m_count; ++i)
            if (m_examples[static_cast<size_t>(i)].IsEqual(features)) return FALSE;
    // Everything that allocates comes before the first change.
    CVector target(m_c);
    ReserveOneMore(m_examples);
    ReserveOneMore(m_targets);
    for (int i = 0; i < classCount; ++i) {
        const int k = m_codes->Add(classes[i]);
        // k stays inside the target because CodesFit has passed and the constructor gives the map
        // the same capacity m_c.
        target[k] = 1.0;
        if (HasShapeSums()) m_shapeSums[k] += shape;
    }
    m_examples.push_back(std::move(features));
    m_targets.push_back(std::move(target));
    ++m_count;
    return TRUE;
}

int CRBFNZNet::Train(GLYPH_PROGRESS progress, void* user) {
    if (!m_hasStore) return GLYPH_TRAIN_FAILED;
    m_bContinue = 1;
    // The core rebuilds its centres and weights from all stored examples, so nothing carries over
    // from an earlier training.
    return m_core->Train(m_examples, m_targets, m_count, progress ? progress : ContinueAlways, user);
}

int CRBFNZNet::Classify(const CGlyphBitmap&, double, CArray<double, double>&) { return 0; }

int CRBFNZNet::Classify(const CGlyphBitmap& bitmap, double shape, double& confidence) {
    CVector features, scores;
    GlyphComputeFeatures(m_type, GridOf(bitmap), shape, features);
    m_core->Evaluate(features, scores);
    // The references belong to the net here, not to the core, so this step does not depend on
    // state left by Evaluate.
    if (HasShapeSums()) GlyphShapeTieBreak(scores, shape, m_shapeSums);
    const int k = scores.ArgMax();
    // Read after the tie-break, so it includes the 0.04 when one was applied.
    confidence = k < scores.GetSize() ? scores[k] : 0.0;
    return m_codes->GetAt(k);
}

int CRBFNZNet::Classify(const CGlyphBitmap& bitmap, double shape) {
    double confidence;
    return Classify(bitmap, shape, confidence);
}
