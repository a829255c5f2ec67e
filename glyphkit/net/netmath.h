// Numeric helpers of the classifier nets: a vector and a matrix of doubles, the
// class index lists of the centres and the map from class index to class code.
// CVector, CMatrice and CMapping are serialisable (schema 1); reading one checks
// its counts against the size of the archive's file before it allocates.
#pragma once

#include <algorithm>
#include <vector>

#include "afx.h"
#include "glyphkit/glyphkit_api.h"

class GLYPHKIT_API CVector : public CObject {
    DECLARE_SERIAL(CVector)
public:
    CVector() = default;
    explicit CVector(int n) { SetSize(n); }
    CVector(const CVector& o) : CObject(), m_data(o.m_data) {}
    CVector(CVector&& o) noexcept : CObject(), m_data(std::move(o.m_data)) {}
    CVector& operator=(const CVector& o) { m_data = o.m_data; return *this; }
    CVector& operator=(CVector&& o) noexcept { m_data = std::move(o.m_data); return *this; }
    void Serialize(CArchive& ar) override;

    int GetSize() const { return static_cast<int>(m_data.size()); }
    // Reallocates only when the length changes; the content is then all 0.
    void SetSize(int n);
    void Fill(double v);
    // Fills [first, end) when the range lies inside the vector.
    void FillRange(int first, int end, double v);
    void CopyFrom(const CVector& other) { m_data = other.m_data; }
    bool IsEqual(const CVector& other) const { return m_data == other.m_data; }
    // Copies n values to positions index... when they fit.
    void SetRange(int index, int n, const double* values);
    // Index of the largest element, the first of equal ones; 0 below two elements.
    int ArgMax() const;
    void Sort();

    double& operator[](int i) { return m_data[static_cast<size_t>(i)]; }
    double operator[](int i) const { return m_data[static_cast<size_t>(i)]; }
    double* GetData() { return m_data.data(); }
    const double* GetData() const { return m_data.data(); }

private:
    std::vector<double> m_data;
};

class GLYPHKIT_API CMatrice : public CObject {
    DECLARE_SERIAL(CMatrice)
public:
    CMatrice() = default;
    CMatrice(int rows, int cols) { SetSize(rows, cols); }
    CMatrice(const CMatrice& o) : CObject(), m_rows(o.m_rows), m_cols(o.m_cols), m_data(o.m_data) {}
    CMatrice(CMatrice&& o) noexcept : CObject(), m_rows(o.m_rows), m_cols(o.m_cols), m_data(std::move(o.m_data)) {}
    CMatrice& operator=(const CMatrice& o) { m_rows = o.m_rows; m_cols = o.m_cols; m_data = o.m_data; return *this; }
    CMatrice& operator=(CMatrice&& o) noexcept {
        m_rows = o.m_rows; m_cols = o.m_cols; m_data = std::move(o.m_data); return *this;
    }
    void Serialize(CArchive& ar) override;

    int GetRows() const { return m_rows; }
    int GetCols() const { return m_cols; }
    // New size, all 0.
    void SetSize(int rows, int cols);
    void Fill(double v);
    double& At(int r, int c) { return m_data[static_cast<size_t>(r) * m_cols + c]; }
    double At(int r, int c) const { return m_data[static_cast<size_t>(r) * m_cols + c]; }
    double* Row(int r) { return m_data.data() + static_cast<size_t>(r) * m_cols; }
    const double* Row(int r) const { return m_data.data() + static_cast<size_t>(r) * m_cols; }

    // LU factorisation in place with partial pivoting (row exchanges in pivots).
    // False when the matrix is not square or is singular to working precision.
    bool Factorize(std::vector<int>& pivots);
    // Solves with a matrix factorised by Factorize; b becomes the solution.
    void SolveFactorized(const std::vector<int>& pivots, CVector& b) const;
    // Solves M x = b; the solution replaces b and the matrix is destroyed. False
    // for a singular system or a solution that is not finite.
    bool Solve(CVector& b);

private:
    int m_rows = 0;
    int m_cols = 0;
    std::vector<double> m_data;
};

// Per centre, the list of class indices it stands for.
class GLYPHKIT_API CMapping : public CObject {
    DECLARE_SERIAL(CMapping)
public:
    CMapping() = default;
    explicit CMapping(int n) { SetSize(n); }
    CMapping(const CMapping& o) : CObject(), m_entries(o.m_entries) {}
    CMapping(CMapping&& o) noexcept : CObject(), m_entries(std::move(o.m_entries)) {}
    CMapping& operator=(const CMapping& o) { m_entries = o.m_entries; return *this; }
    CMapping& operator=(CMapping&& o) noexcept { m_entries = std::move(o.m_entries); return *this; }
    void Serialize(CArchive& ar) override;

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    // n entries of length 1.
    void SetSize(int n);
    // Entry gets room for k indices, all 0, and length k.
    void SetClassCount(int entry, int k);
    int GetClassCount(int entry) const { return static_cast<int>(m_entries[static_cast<size_t>(entry)].size()); }
    int& At(int entry, int i) { return m_entries[static_cast<size_t>(entry)][static_cast<size_t>(i)]; }
    int At(int entry, int i) const { return m_entries[static_cast<size_t>(entry)][static_cast<size_t>(i)]; }
    void CopyFrom(const CMapping& other) { m_entries = other.m_entries; }
    bool IsSameClasses(int a, int b) const { return m_entries[static_cast<size_t>(a)] == m_entries[static_cast<size_t>(b)]; }
    const std::vector<int>& Entry(int entry) const { return m_entries[static_cast<size_t>(entry)]; }
    void SetEntry(int entry, std::vector<int> indices) { m_entries[static_cast<size_t>(entry)] = std::move(indices); }
    void Append(std::vector<int> indices) { m_entries.push_back(std::move(indices)); }
    void Reserve(int n) { m_entries.reserve(static_cast<size_t>(std::max(n, 0))); }

private:
    std::vector<std::vector<int>> m_entries;
};

// Class index -> class code (character code).
class GLYPHKIT_API CAsciiMap : public CObject {
public:
    explicit CAsciiMap(int capacity = 0);
    // Reads capacity, count and the codes; throws CArchiveException for counts that
    // do not fit.
    explicit CAsciiMap(CArchive& ar);
    void Store(CArchive& ar) const;

    int GetCapacity() const { return static_cast<int>(m_codes.size()); }
    int GetCount() const { return m_count; }
    // Index of the code, -1 when it is not in the map.
    int Find(int code) const;
    // Index of the code; a new code is appended. -1 when the map is full.
    int Add(int code);
    // The code of an index; 0 for an index outside the map.
    int GetAt(int index) const;

    // Direct fill, used when a map is read from a net file.
    const std::vector<int>& Codes() const { return m_codes; }

private:
    int m_count = 0;
    std::vector<int> m_codes;
};

// Throws CArchiveException unless count (not negative) elements of elementBytes
// each are still left in the archive.
void GlyphCheckArchiveCount(CArchive& ar, long long count, long long elementBytes);
