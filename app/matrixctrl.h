// The animated credits of the About dialog: green characters fall in columns
// on black, the credit lines (a comma-separated text) appear one after the
// other in the middle while two streams of random characters sweep across,
// and at the end a picture (bitmap 626) zooms up, "The End!" shows for two
// seconds and the control hides itself.
//
// The control subclasses an existing static control (SubclassWindow or
// SubclassDlgItem); set the text before. It runs on four timers of its
// window: 1 (10 ms) and 2 (15 ms) move the sweeps, 3 (120 ms) the rain and
// the zoom, 4 (2000 ms) hides it. It has no input of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afxwin.h"

class CMatrixCtrl : public CWnd {
public:
    static constexpr UINT kPictureId = 626;
    static constexpr UINT kTimerSweep = 1, kTimerVertical = 2, kTimerRain = 3, kTimerEnd = 4;
    static constexpr UINT kSweepMs = 10, kVerticalMs = 15, kRainMs = 120, kEndMs = 2000;
    static constexpr COLORREF kTextColor = 0x00FF00, kHeadColor = 0xFFFFFF;
    static constexpr double kZoomEnd = 10000;

    // Seeds the generator with the current time.
    CMatrixCtrl();
    ~CMatrixCtrl() override;

    // The credit lines, separated by commas.
    void SetText(LPCTSTR lpszText);
    // Starts the generator over from a seed of one's own (the same seed gives
    // the same rain); before subclassing for a set-up of its own.
    void Seed(uint32_t seed) { m_rand = seed; }
    // Stops the four timers (the window keeps its last picture).
    void Stop();

    // Read-outs of the animation.
    int GetColumnCount() const { return m_nColumns; }
    int GetRowCount() const { return m_nRows; }
    int GetActiveCount() const { return m_nActive; }
    // The characters of a column, as windows-1252 bytes (blank cells ' ').
    std::string GetColumnText(int nColumn) const;
    BOOL IsColumnActive(int nColumn) const;
    // The line shown in the middle now, and the index of the line whose
    // characters rain (-1 once the credits are done).
    const CString& GetCurrentLine() const { return m_strLine; }
    int GetRainLine() const { return m_nRainLine; }
    double GetZoom() const { return m_dZoom; }
    // The random string of the horizontal sweep (empty between sweeps).
    const CString& GetSweepText() const { return m_strSweepH; }

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    struct Cell {
        int shade = 0; // green 75..200
        char ch = ' '; // a byte of the font's ANSI code page
    };
    struct Column {
        std::vector<Cell> cells;
        bool active = false;
        bool erasing = false;
        int row = 0;
    };

    int Random();
    // Random glyphs of the first 14 of the glyph set, as text to draw.
    CString RandomGlyphs(int n);
    CString Line(int nIndex) const; // empty when there is no such line
    int LineCount() const;
    int CentredX(const CString& line);
    void FillColumn(Column& column);
    void DrawCell(int nColumn, int nRow, COLORREF colour);
    void EraseCell(int nColumn, int nRow);
    void RainTick();
    void SweepTick();
    void VerticalTick();
    void Compose();
    void RestartSweeps();

    uint32_t m_rand = 1;
    CString m_strText;
    CFont m_font;
    CBrush m_black;
    int m_cx = 0, m_cy = 0;
    int m_nColWidth = 1, m_nRowHeight = 1;
    int m_nColumns = -1, m_nRows = 0;
    std::vector<Column> m_columns;
    int m_nActive = 0;
    bool m_bToggle = false;
    int m_nLineCounter = 0; // the line shown next
    int m_nRainLine = 0;    // the line whose characters rain; -1: done
    CString m_strLine;
    int m_xLine = 0;
    CString m_strSweepH, m_strSweepV;
    int m_xSweep = 0, m_ySweep = 0;
    double m_dZoom = 1.0;
    CBitmap m_picture;
    CSize m_pictureSize;
    CDC m_rainDC, m_composeDC;
    CBitmap m_rainBitmap, m_composeBitmap;
    CBitmap* m_pOldRain = nullptr;
    CBitmap* m_pOldCompose = nullptr;
};
