// The six classifier nets behind CNet. Every net computes the features of its
// kind for a character image, keeps the examples added to it and trains one of
// the two cores over them.
//
//   type  class             core    features
//   0     CRBFNMomentNet    CRBFN   moments, 30
//   1     CRBFNHistoNet     CRBFN   histogram, 27
//   2     CRBFNNoneNet      CRBFN   blocks, 101 (shape tie-break)
//   3     CRBFNZMomentNet   CRBFNZ  moments, 30
//   4     CRBFNZHistoNet    CRBFNZ  histogram, 27
//   5     CRBFNZNoneNet     CRBFNZ  blocks, 101 (shape sums, shape tie-break)
//
// A net read from a file has no example store: it classifies and can be stored
// again, but takes no examples and cannot be trained.
#pragma once

#include <memory>
#include <vector>

#include "afx.h"
#include "glyphkit/features/glyphbitmap.h"
#include "glyphkit/glyphkit_api.h"
#include "glyphkit/net/netmath.h"
#include "glyphkit/net/rbfcores.h"

constexpr int GLYPH_NET_TYPES = 6;

// Feature count of a net type; 0 for an unknown type.
GLYPHKIT_API int GlyphNetFeatureCount(int type);
// Features of a net type for a grid, shape first.
GLYPHKIT_API void GlyphComputeFeatures(int type, const CGlyphGrid& grid, double shape, CVector& out);

class GLYPHKIT_API CAbsNet : public CObject {
public:
    ~CAbsNet() override = default;

    // Adds one example with its class codes (usually one). FALSE when nothing was
    // added: a duplicate skipped on request, a full store, a class code beyond the
    // class capacity, a shape that is not a number, or a net without a store.
    virtual BOOL AddExample(const char* sample, double shape, const int* classes, int classCount,
                            int skipDuplicates) = 0;
    virtual BOOL AddExample(const CGlyphBitmap& bitmap, double shape, const int* classes, int classCount,
                            int skipDuplicates) = 0;
    // GLYPH_TRAIN_FINISHED, GLYPH_TRAIN_STOPPED or GLYPH_TRAIN_FAILED.
    virtual int Train(GLYPH_PROGRESS progress, void* user) = 0;
    // Returns 0; the scores are left unchanged.
    virtual int Classify(const CGlyphBitmap& bitmap, double shape, CArray<double, double>& scores) = 0;
    // The class code; the winning score goes to confidence.
    virtual int Classify(const CGlyphBitmap& bitmap, double shape, double& confidence) = 0;
    virtual int Classify(const CGlyphBitmap& bitmap, double shape) = 0;
    // Writes everything of the net file after the type.
    virtual void Store(CArchive& ar) = 0;

    virtual int GetType() const = 0;

protected:
    CAbsNet() = default;
    int m_bContinue = 1;
};

// Shared body of types 0 to 2.
class GLYPHKIT_API CRBFNNet : public CAbsNet {
public:
    BOOL AddExample(const char* sample, double shape, const int* classes, int classCount, int skipDuplicates) override;
    BOOL AddExample(const CGlyphBitmap& bitmap, double shape, const int* classes, int classCount,
                    int skipDuplicates) override;
    int Train(GLYPH_PROGRESS progress, void* user) override;
    int Classify(const CGlyphBitmap& bitmap, double shape, CArray<double, double>& scores) override;
    int Classify(const CGlyphBitmap& bitmap, double shape, double& confidence) override;
    int Classify(const CGlyphBitmap& bitmap, double shape) override;
    void Store(CArchive& ar) override;
    int GetType() const override { return m_type; }

    int GetExampleCount() const { return m_count; }
    const CRBFN& Core() const { return *m_core; }
    const CAsciiMap& Codes() const { return *m_codes; }

protected:
    CRBFNNet(int type, int maxExamples, int maxClasses);
    CRBFNNet(int type, CArchive& ar);

private:
    BOOL Add(const CGlyphGrid& grid, double shape, const int* classes, int classCount, int skipDuplicates);

    int m_type;
    int m_c;
    int m_maxExamples = 0;
    bool m_hasStore = false;
    std::vector<CVector> m_examples;
    CMapping m_lists;
    int m_count = 0;
    std::unique_ptr<CRBFN> m_core;
    std::unique_ptr<CAsciiMap> m_codes;
};

// Shared body of types 3 to 5.
class GLYPHKIT_API CRBFNZNet : public CAbsNet {
public:
    BOOL AddExample(const char* sample, double shape, const int* classes, int classCount, int skipDuplicates) override;
    BOOL AddExample(const CGlyphBitmap& bitmap, double shape, const int* classes, int classCount,
                    int skipDuplicates) override;
    int Train(GLYPH_PROGRESS progress, void* user) override;
    int Classify(const CGlyphBitmap& bitmap, double shape, CArray<double, double>& scores) override;
    int Classify(const CGlyphBitmap& bitmap, double shape, double& confidence) override;
    int Classify(const CGlyphBitmap& bitmap, double shape) override;
    void Store(CArchive& ar) override;
    int GetType() const override { return m_type; }

    int GetExampleCount() const { return m_count; }
    const CRBFNZ& Core() const { return *m_core; }
    const CAsciiMap& Codes() const { return *m_codes; }
    const CVector& ShapeSums() const { return m_shapeSums; }

protected:
    CRBFNZNet(int type, int maxExamples, int maxClasses);
    CRBFNZNet(int type, CArchive& ar);

private:
    bool HasShapeSums() const { return m_type == 5; }
    BOOL Add(const CGlyphGrid& grid, double shape, const int* classes, int classCount, int skipDuplicates);

    int m_type;
    int m_c;
    int m_maxExamples = 0;
    bool m_hasStore = false;
    std::vector<CVector> m_examples;
    std::vector<CVector> m_targets;
    CVector m_shapeSums;
    int m_count = 0;
    std::unique_ptr<CRBFNZ> m_core;
    std::unique_ptr<CAsciiMap> m_codes;
};

#define GLYPH_DECLARE_NET(Class, Base, Type)                                             \
    class GLYPHKIT_API Class : public Base {                                             \
    public:                                                                              \
        Class(int maxExamples, int maxClasses) : Base(Type, maxExamples, maxClasses) {} \
        explicit Class(CArchive& ar) : Base(Type, ar) {}                                 \
    };

GLYPH_DECLARE_NET(CRBFNMomentNet, CRBFNNet, 0)
GLYPH_DECLARE_NET(CRBFNHistoNet, CRBFNNet, 1)
GLYPH_DECLARE_NET(CRBFNNoneNet, CRBFNNet, 2)
GLYPH_DECLARE_NET(CRBFNZMomentNet, CRBFNZNet, 3)
GLYPH_DECLARE_NET(CRBFNZHistoNet, CRBFNZNet, 4)
GLYPH_DECLARE_NET(CRBFNZNoneNet, CRBFNZNet, 5)

#undef GLYPH_DECLARE_NET
