/*
 * Plays the credits in two layers. m_rainDC keeps the rain, and later the picture and the closing
 * words, from tick to tick; m_composeDC is rebuilt from it with the credit line and the sweeps on
 * top. PreSubclassWindow builds the columns, both layers and the timers, so the text has to be set
 * by then. After that OnTimer passes a tick to SweepTick, VerticalTick or RainTick and calls
 * Compose, and OnPaint only copies the result. SweepTick sets the pace: it picks the lines,
 * advances m_nRainLine and finally sets it to -1, which RainTick takes as the signal for the zoom.
 */
#include "app/matrixctrl.h"

#include <algorithm>
#include <ctime>

namespace {

// The glyphs, bytes of the font's ANSI code page (windows-1252); random
// strings draw from the first 14.
constexpr unsigned char kGlyphs[] = {0xBF, 0x50, 0x41, 0xA9, 0xA2, 0xAA, 0xA3, 0xA5, 0xA7, 0xA9,
                                     0x42, 0xFE, 0xA7, 0xBF, 0xDE, 0x4C, 0xE7, 0x4F, 0xAA};
// RandomGlyphs indexes the table without a check, so it must not become shorter than
// kRandomGlyphs.
static_assert(sizeof kGlyphs == 19);
constexpr int kRandomGlyphs = 14;
constexpr int kSweepGlyphs = 18;
constexpr int kMaxRow = 75;
// Erasing columns move on only while more than this many columns fall.
constexpr int kErasingAbove = 10;
constexpr const char kDefaultText[] = "Thank you for watching";
constexpr const char kTheEnd[] = "The End!";

// The length is passed because a single char has no terminating zero.
CString Glyph(char ch) { return CString::FromAnsi(&ch, 1); }

} // namespace

BEGIN_MESSAGE_MAP(CMatrixCtrl, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CMatrixCtrl::CMatrixCtrl() : m_rand(static_cast<uint32_t>(std::time(nullptr))), m_strText(kDefaultText) {
    m_font.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    m_black.CreateSolidBrush(RGB(0, 0, 0));
}

CMatrixCtrl::~CMatrixCtrl() {
    Stop();
    // The bitmaps are declared after the DCs and so destroyed before them, and GDI does not delete
    // a bitmap that is still selected. The font and the brush are declared earlier and outlive the
    // DCs.
    if (m_pOldRain) m_rainDC.SelectObject(m_pOldRain);
    if (m_pOldCompose) m_composeDC.SelectObject(m_pOldCompose);
}

void CMatrixCtrl::SetText(LPCTSTR lpszText) { m_strText = lpszText ? lpszText : ""; }

void CMatrixCtrl::Stop() {
    // The destructor also comes through here, perhaps without a window ever having been attached.
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    for (UINT id : {kTimerSweep, kTimerVertical, kTimerRain, kTimerEnd}) KillTimer(id);
}

std::string CMatrixCtrl::GetColumnText(int nColumn) const {
    std::string out;
    if (nColumn < 0 || nColumn >= static_cast<int>(m_columns.size())) return out;
    // The whole column is given, including cells the rain has not reached yet.
    for (const Cell& c : m_columns[static_cast<size_t>(nColumn)].cells) out += c.ch;
    return out;
}

BOOL CMatrixCtrl::IsColumnActive(int nColumn) const {
    return nColumn >= 0 && nColumn < static_cast<int>(m_columns.size()) &&
           m_columns[static_cast<size_t>(nColumn)].active;
}

int CMatrixCtrl::Random() {
    // The generator of the program's C library: 15 bits a draw.
    m_rand = m_rand * 214013u + 2531011u;
    // After Seed(1) the state becomes 214013 + 2531011 = 2745024, and shifting that right by 16
    // gives a first draw of 41.
    return static_cast<int>((m_rand >> 16) & 0x7FFF);
}

CString CMatrixCtrl::RandomGlyphs(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(kGlyphs[Random() % kRandomGlyphs]);
    return CString::FromAnsi(bytes);
}

// Counts commas plus one, so an empty text is one empty line and a trailing comma adds an empty
// last line.
int CMatrixCtrl::LineCount() const {
    int n = 1;
    for (int i = 0; i < m_strText.GetLength(); ++i)
        if (m_strText[i] == ',') ++n;
    return n;
}

// For "one,two,three" and index 1 the loop stops with start 4, the next comma is at 7, and Mid(4,
// 3) gives "two". Index 2 finds no further comma and runs to the end of the text; index 3 gives an
// empty string.
CString CMatrixCtrl::Line(int nIndex) const {
    if (nIndex < 0) return CString();
    int start = 0;
    for (int i = 0; i < nIndex; ++i) {
        const int comma = m_strText.Find(',', start);
        if (comma < 0) return CString();
        start = comma + 1;
    }
    const int end = m_strText.Find(',', start);
    return m_strText.Mid(start, (end < 0 ? m_strText.GetLength() : end) - start);
}

int CMatrixCtrl::CentredX(const CString& line) {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    const CSize size = dc.GetTextExtent(line);
    dc.SelectObject(old);
    return m_cx / 2 - size.cx / 2;
}

// Writes the rain line down the column, starting up to half the rows from the top, with blanks
// around it. With a shift of 2 the line "AB" fills five cells as blank, blank, A, B, blank; what
// passes the last cell is cut off. Once m_nRainLine is -1, Line returns an empty string, so
// refilled columns fall blank and the rain dies out. Length and shades stay as they were.
void CMatrixCtrl::FillColumn(Column& column) {
    if (m_nRainLine >= 0 && m_nRainLine >= LineCount()) return; // no such line: the column keeps its characters
    const std::string line = Line(m_nRainLine).ToAnsi();
    const int shift = Random() % (m_nRows / 2 + 1);
    for (size_t j = 0; j < column.cells.size(); ++j) {
        const int at = static_cast<int>(j) - shift;
        column.cells[j].ch = at >= 0 && at < static_cast<int>(line.size()) ? line[static_cast<size_t>(at)] : ' ';
    }
}

void CMatrixCtrl::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    CRect client;
    GetClientRect(&client);
    m_cx = client.Width();
    m_cy = client.Height();
    // 1. The sweeps start outside: above and left of the control.
    m_ySweep = m_cy / -3;
    m_xSweep = m_cx / -2;
    // 2. The columns, from the font.
    CClientDC dc(this);
    CFont* oldFont = dc.SelectObject(&m_font);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // The minimum of 1 keeps the divisions below from dividing by zero. An average character width
    // of 7 gives columns of 17, and so 23 of them in 400 pixels.
    m_nColWidth = std::max<int>(1, tm.tmAveCharWidth + 10);
    m_nRowHeight = std::max<int>(1, tm.tmHeight);
    m_nColumns = m_cx / m_nColWidth;
    m_nRows = m_cy / m_nRowHeight;
    m_columns.assign(static_cast<size_t>(std::max(0, m_nColumns)), Column{});
    for (Column& column : m_columns) {
        // A column has 5 to 15 cells and falls no further than that, however tall the control is.
        // FillColumn needs m_nRows, which is why the rows are counted first.
        column.cells.resize(static_cast<size_t>(Random() % 11 + 5));
        for (Cell& cell : column.cells) cell.shade = Random() % 126 + 75;
        FillColumn(column);
    }
    // 3. The rain's and the composition's bitmaps, the picture, the first line.
    m_rainDC.CreateCompatibleDC(&dc);
    // A control of zero width or height still gets a bitmap to select.
    m_rainBitmap.CreateCompatibleBitmap(&dc, std::max(1, m_cx), std::max(1, m_cy));
    m_pOldRain = m_rainDC.SelectObject(&m_rainBitmap);
    m_rainDC.FillRect(client, &m_black);
    m_rainDC.SetBkMode(TRANSPARENT);
    m_rainDC.SelectObject(&m_font);
    m_composeDC.CreateCompatibleDC(&dc);
    m_composeBitmap.CreateCompatibleBitmap(&dc, std::max(1, m_cx), std::max(1, m_cy));
    m_pOldCompose = m_composeDC.SelectObject(&m_composeBitmap);
    m_composeDC.SetBkMode(TRANSPARENT);
    m_composeDC.SelectObject(&m_font);
    dc.SelectObject(oldFont);
    // Without the picture m_picture stays empty, and the zoom phase passes with nothing drawn.
    if (HBITMAP picture = AfxLoadBitmap(kPictureId)) {
        m_picture.Attach(reinterpret_cast<HGDIOBJ>(picture));
        m_pictureSize = m_picture.GetBitmapDimension();
    }
    m_xLine = CentredX(Line(m_nLineCounter));
    // 4.
    Compose();
    // The timers start last, when everything their ticks use is in place.
    SetTimer(kTimerSweep, kSweepMs);
    SetTimer(kTimerVertical, kVerticalMs);
    SetTimer(kTimerRain, kRainMs);
}

void CMatrixCtrl::OnTimer(UINT_PTR nIDEvent) {
    switch (nIDEvent) {
        case kTimerSweep:
            SweepTick();
            break;
        case kTimerVertical:
            VerticalTick();
            break;
        case kTimerRain:
            RainTick();
            break;
        case kTimerEnd:
            ShowWindow(SW_HIDE);
            KillTimer(kTimerEnd);
            // The window is hidden now, so there is nothing left to compose.
            return;
        default:
            return;
    }
    Compose();
}

void CMatrixCtrl::DrawCell(int nColumn, int nRow, COLORREF colour) {
    const Cell& cell = m_columns[static_cast<size_t>(nColumn)].cells[static_cast<size_t>(nRow)];
    const int x = nColumn * m_nColWidth, y = nRow * m_nRowHeight;
    // Text is drawn with a transparent background, so the old glyph has to be blacked out first or
    // it would show through.
    m_rainDC.FillRect(CRect(x, y, x + m_nColWidth, y + m_nRowHeight), &m_black);
    m_rainDC.SetTextColor(colour);
    m_rainDC.TextOut(x, y, Glyph(cell.ch));
}

void CMatrixCtrl::EraseCell(int nColumn, int nRow) {
    const int x = nColumn * m_nColWidth, y = nRow * m_nRowHeight;
    m_rainDC.FillRect(CRect(x, y, x + m_nColWidth, y + m_nRowHeight), &m_black);
}

void CMatrixCtrl::RainTick() {
    if (m_nColumns < 0) return; // not set up yet
    // 1. A new column on every second tick. A control without columns has
    // no rain; when every draw finds a falling column, none starts.
    if (m_nActive > m_nColumns || !m_bToggle) {
        m_bToggle = true;
    } else if (m_nColumns > 0) {
        int start = -1;
        // Tries at most m_nColumns + 1 random columns. If all of them are falling, m_bToggle stays
        // true and the next tick tries again.
        for (int draw = 0; draw <= m_nColumns && start < 0; ++draw) {
            const int c = Random() % m_nColumns;
            if (!m_columns[static_cast<size_t>(c)].active) start = c;
        }
        if (start >= 0) {
            Column& column = m_columns[static_cast<size_t>(start)];
            column.active = true;
            DrawCell(start, 0, kHeadColor);
            // Row 0 is drawn already, and the loop below draws row 1 in this same tick. A column
            // of 5 cells is therefore complete after four ticks, counting this one.
            column.row = 1;
            ++m_nActive;
            m_bToggle = false;
        }
    }
    // 2. The falling columns: a white head over cells in their own shades;
    // a finished column erases itself from the top while many others fall.
    for (int c = 0; c < m_nColumns; ++c) {
        Column& column = m_columns[static_cast<size_t>(c)];
        const int length = static_cast<int>(column.cells.size());
        if (!column.active || column.row >= length) continue;
        if (!column.erasing) {
            DrawCell(c, column.row, kHeadColor);
            if (column.row > 0) {
                const Cell& above = column.cells[static_cast<size_t>(column.row - 1)];
                DrawCell(c, column.row - 1, RGB(0, above.shade, 0));
            }
            ++column.row;
            if (column.row >= length || column.row >= kMaxRow) {
                const Cell& last = column.cells[static_cast<size_t>(column.row - 1)];
                // No further head follows to recolour the last cell, so it is turned from white to
                // its own shade here.
                DrawCell(c, column.row - 1, RGB(0, last.shade, 0));
                column.erasing = true;
                column.row = 0;
            }
        } else if (m_nActive > kErasingAbove) {
            EraseCell(c, column.row);
            ++column.row;
            if (column.row >= length) {
                // The column gets new text only when it is fully erased, so a change of
                // m_nRainLine reaches the rain column by column.
                FillColumn(column);
                column.active = false;
                column.erasing = false;
                --m_nActive;
                column.row = 0;
            }
        }
    }
    // 3. After the last line the picture zooms up, then "The End!".
    if (m_nRainLine != -1) return;
    // The zoom is a percentage that starts at 1 and grows by a fifth each tick. The 50th tick
    // gives about 9100, or 91 times the picture's size; the 51st passes kZoomEnd.
    m_dZoom *= 1.2;
    const CRect client(0, 0, m_cx, m_cy);
    if (m_dZoom < kZoomEnd) {
        // The zoom has grown by now, so "The End!" comes at the same time without a picture.
        if (!m_picture.GetSafeHandle()) return;
        const int w = static_cast<int>(m_pictureSize.cx * m_dZoom / 100),
                  h = static_cast<int>(m_pictureSize.cy * m_dZoom / 100);
        CDC mem;
        if (!mem.CreateCompatibleDC(&m_rainDC)) return;
        CBitmap* old = mem.SelectObject(&m_picture);
        m_rainDC.StretchBlt((m_cx - w) / 2, (m_cy - h) / 2, w, h, &mem, 0, 0, m_pictureSize.cx, m_pictureSize.cy,
                            SRCCOPY);
        mem.SelectObject(old);
        return;
    }
    // With the rain timer gone this part runs once. The Compose that follows in OnTimer brings the
    // closing words to the window.
    KillTimer(kTimerRain);
    m_rainDC.FillRect(client, &m_black);
    m_rainDC.SetTextColor(kTextColor);
    CRect text = client;
    m_rainDC.DrawText(kTheEnd, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    m_picture.DeleteObject();
    SetTimer(kTimerEnd, kEndMs);
}

void CMatrixCtrl::SweepTick() {
    ++m_xSweep;
    m_strSweepH = RandomGlyphs(kSweepGlyphs);
    // The sweep moves one pixel a tick, so it cannot jump over m_xLine. The counter wraps to 0
    // with the last line, and the code below reads that as the end of the credits.
    if (m_xSweep == m_xLine) {
        m_strLine = Line(m_nLineCounter);
        if (++m_nLineCounter >= LineCount()) m_nLineCounter = 0;
    }
    if (m_xSweep <= m_cx) return;
    // The sweep has left the control: the next line rains, or the credits are done.
    if (m_nLineCounter != 0) {
        ++m_nRainLine;
        m_xLine = CentredX(Line(m_nLineCounter));
    } else {
        // Done: the zoom and "The End!" show alone.
        m_nRainLine = -1;
        m_strLine.Empty();
    }
    m_strSweepH.Empty();
    m_strSweepV.Empty();
    KillTimer(kTimerSweep);
    if (m_nLineCounter != 0) RestartSweeps();
}

void CMatrixCtrl::RestartSweeps() {
    // In a control 400 wide the horizontal sweep runs from -200 to 401, which takes 601 ticks.
    m_ySweep = m_cy / -3;
    m_xSweep = m_cx / -2;
    SetTimer(kTimerSweep, kSweepMs);
    SetTimer(kTimerVertical, kVerticalMs);
}

void CMatrixCtrl::VerticalTick() {
    // The height follows the horizontal sweep, so both streams cross the middle together. With a
    // control of 400 by 150, m_xSweep at 100 gives 150 * 0.5 = 75. The stream stops once the
    // result exceeds m_cy.
    const int half = m_cx / 2;
    // A control narrower than two pixels has the sweep below it at once.
    m_ySweep = half > 0 ? static_cast<int>(m_cy * (static_cast<double>(m_xSweep) / half)) : m_cy + 1;
    m_strSweepV = RandomGlyphs(kSweepGlyphs);
    if (m_ySweep > m_cy) {
        KillTimer(kTimerVertical);
        m_strSweepV.Empty();
    }
}

void CMatrixCtrl::Compose() {
    if (!m_composeDC.GetSafeHdc()) return;
    // Copying the rain layer first wipes the previous tick's text, and whatever is drawn later
    // lies on top.
    m_composeDC.BitBlt(0, 0, m_cx, m_cy, &m_rainDC, 0, 0, SRCCOPY);
    m_composeDC.SetTextColor(kTextColor);
    const CRect client(0, 0, m_cx, m_cy);
    CRect text = client;
    m_composeDC.DrawText(m_strLine, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The line shows left of the sweep only: a black band covers the rest.
    if (m_xSweep < m_xLine) {
        // The band is one row high. After a restart m_xSweep is negative, so it begins at 0 and
        // hides the previous line; once the sweep reaches m_xLine no band is drawn.
        const int top = (m_cy - m_nRowHeight) / 2;
        m_composeDC.FillRect(CRect(std::max(0, m_xSweep), top, m_cx, top + m_nRowHeight), &m_black);
    }
    if (!m_strSweepV.IsEmpty()) {
        const CSize size = m_composeDC.GetTextExtent(m_strSweepV);
        m_composeDC.TextOut((m_cx - size.cx) / 2, m_ySweep, m_strSweepV);
    }
    if (!m_strSweepH.IsEmpty()) m_composeDC.TextOut(m_xSweep, (m_cy - m_nRowHeight) / 2, m_strSweepH);
    // No background erase is needed, since OnPaint covers the client area itself.
    Invalidate(FALSE);
}

void CMatrixCtrl::OnPaint() {
    // Constructed before the early return because it validates the update region; otherwise
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (!m_composeDC.GetSafeHdc()) return;
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, std::max(1, m_cx), std::max(1, m_cy)))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.BitBlt(0, 0, m_cx, m_cy, &m_composeDC, 0, 0, SRCCOPY);
    dc.BitBlt(0, 0, m_cx, m_cy, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CMatrixCtrl::OnSize(UINT, int cx, int cy) {
    m_cx = cx;
    m_cy = cy;
    // A size message may come before the set-up; then only the size is kept.
    if (!m_composeDC.GetSafeHdc()) return;
    CClientDC dc(this);
    // The bitmap has to leave the DC before it can be deleted. Font, text colour and background
    // mode belong to the DC and survive the exchange.
    m_composeDC.SelectObject(m_pOldCompose);
    m_composeBitmap.DeleteObject();
    m_composeBitmap.CreateCompatibleBitmap(&dc, std::max(1, cx), std::max(1, cy));
    m_pOldCompose = m_composeDC.SelectObject(&m_composeBitmap);
}
