// CRectGrid: a uniform grid of cells over a rectangle; each cell lists the
// entries (a rectangle and a data value) whose rectangles meet it, so that the
// entries near a rectangle are found without looking at all of them. The
// orthogonal adjustment of the vector database uses it to find the
// neighbours of a line.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "wintypes.h"

class CRectInfo {
public:
    virtual ~CRectInfo() = default;
    RECT m_rect{};
    void* m_pData = nullptr;  // a list position in the database's use
};

class CRectGrid {
public:
    CRectGrid() = default;
    virtual ~CRectGrid();
    CRectGrid(const CRectGrid&) = delete;
    CRectGrid& operator=(const CRectGrid&) = delete;

    // Stores the rectangle and the counts and makes the empty cells; FALSE
    // when the counts are not positive or memory runs out. The outer cells
    // reach beyond the rectangle, so every entry finds a cell.
    BOOL Init(const RECT& rect, int columns, int rows);
    // Appends the entry to every cell it meets (overlaps or touches).
    void Add(const RECT& rect, void* data);
    // A new array of the data of every entry that meets the rectangle, once per
    // cell that lists it; null when none. The caller deletes the array.
    CPtrArray* Query(const RECT& rect) const;

    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    int m_nColumns = 0;
    int m_nRows = 0;

private:
    using Cell = CArray<CRectInfo, const CRectInfo&>;
    void CellRange(const RECT& r, int& c0, int& c1, int& r0, int& r1) const;
    RECT CellRect(int row, int column) const;
    int CellWidth() const;
    int CellHeight() const;
    Cell* m_pCells = nullptr;  // owned, rows x columns
};
