// The paper head of a printed sheet: a white framed box with the file name,
// the scale, the head text and the date, and at a fixed scale a bar of the
// length 50 mm of paper show.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "afxwin.h"
#include "common/lengthfmt.h"
#include "document/qentxpdoc.h"
#include "view/printtiles.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

int Trunc(double v) { return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9)); }

// Counts only the pair "\r\n", and the search resumes behind both characters: "a\r\nb\r\n" gives
// 2. The box height is built on this number.
int CountLineBreaks(const CString& text) {
    int n = 0;
    for (int at = text.Find("\r\n"); at >= 0; at = text.Find("\r\n", at + 2)) ++n;
    return n;
}

} // namespace

void CQentXPView::OnDrawPaperHead(CDC* dc) {
    if (!dc || !PaperHeadShown(m_print) || m_rcSheet.IsRectEmpty()) return;
    DrawPaperHead(dc, m_rcSheet.Width(), m_rcSheet.Height());
}

// Every early return comes before a font or pen is selected, so a missing document, paper size or
// font leaves pDC as it was.
void CQentXPView::DrawPaperHead(CDC* pDC, int sheetWidth, int sheetHeight) {
    CQentXPDoc* doc = GetDocument();
    if (!pDC || !doc || sheetWidth <= 0 || sheetHeight <= 0) return;
    IViewHost& host = GetViewHost();
    CDC* attrib = m_pAttribDC ? m_pAttribDC : pDC;
    const BOOL raster = !m_print.m_strRasterName.IsEmpty();
    // A sheet shown in a window of its own (the preview's) has the printer's
    // or the raster paper's size at the window's pixels.
    const BOOL custom = raster ? m_bCustomPaper != 0 : m_pAttribDC != nullptr;
    double paperW = 0, paperH = 0;
    if (raster) {
        CSize paper;
        // The size comes in 1/10000 mm, so 2100000 becomes 210 mm. If the lookup fails, both
        // lengths stay 0 and the test below ends the drawing.
        if (host.GetPaperSize(m_print.m_nRasterSize, paper)) paperW = paper.cx / 10000.0, paperH = paper.cy / 10000.0;
    } else {
        paperW = attrib->GetDeviceCaps(HORZSIZE);
        paperH = attrib->GetDeviceCaps(VERTSIZE);
    }
    if (!(paperW > 0) || !(paperH > 0)) return;
    // Pixels per millimetre in each direction; all later distances are millimetres times these. A
    // sheet 2100 pixels wide on 210 mm paper gives px = 10.
    const double px = sheetWidth / paperW, py = sheetHeight / paperH;
    const int dpi = custom   ? Trunc(sheetWidth / (paperW / 25.4) + 0.5)
                    : raster ? m_print.m_nRasterDpi
                             : pDC->GetDeviceCaps(LOGPIXELSY);
    CFont font;
    // A negative height asks for the character height without the internal leading. 8 points at
    // 300 dpi are 33.3 pixels, so -33 is passed.
    if (!font.CreateFont(-Trunc(8.0 * std::max(1, dpi) / 72 + 0.5), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                         0, 0, "Arial"))
        return;
    CFont* oldFont = pDC->SelectObject(&font);

    const double s1 = m_print.m_dScale1;
    const double* pageScale = doc->GetPageScale();
    const double s2 = m_print.m_dScale2 * (pageScale && *pageScale > 0 ? *pageScale : 1.0);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const CString text = PaperHeadText(m_print, doc->GetTitle(), s2, PaperHeadDateText(local));

    // The scale bar: only at a fixed scale whose 50 mm show at least 0.02 mm.
    const BOOL fixed = !m_print.m_bFit && s1 > 0 && s2 > 0 && std::isfinite(s2 / s1);
    // The length that 50 mm of paper stand for: scales 1 and 100 give 5000.
    const double shown = fixed ? s2 / s1 * 50 : 0;
    const double step = fixed ? ScaleBarLength(shown) : 0;
    const BOOL bar = step > 0;
    int barLength = 0;
    CString label;
    if (bar) {
        int unit = 0;
        host.GetSetting("DefUnit", unit);
        // The bar takes the share step / shown of 50 mm. With px = 10, shown = 5000 and a step of
        // 2000 it is 200 pixels, or 20 mm, long.
        barLength = Trunc(px * 50 * step / shown + 0.5);
        label = FormatLength(step, -2, TRUE, "", "", unit, "mm");
    }

    // Height in text rows of 4 mm: two line breaks and a bar make 1 + 2 + 1.5 = 4.5 rows, so a box
    // 18 mm high.
    const double lines = 1 + CountLineBreaks(text) + (bar ? 1.5 : 0);
    CRect measure(0, 0, sheetWidth, sheetHeight);
    pDC->DrawText(text, &measure, DT_CALCRECT | DT_NOPREFIX);
    int width = std::min<int>(measure.Width(), sheetWidth);
    const int labelWidth = bar ? pDC->GetTextExtent(label).cx : 0;
    if (bar) width = std::max(width, labelWidth + Trunc(2 * px + 0.5) + Trunc(3 * px) + barLength);
    CPoint origin(0, 0);
    // In a window of its own the sheet does not start at 0,0, so the head moves by the sheet's
    // corner.
    if (custom) origin = raster ? m_rcRasterPage.TopLeft() : m_rcPreviewSheet.TopLeft();
    CRect box;
    box.left = Trunc(m_print.m_nXPos * px + 0.5) + origin.x;
    box.top = Trunc(m_print.m_nYPos * py + 0.5) + origin.y;
    box.right = box.left + Trunc(3 * px + 0.5) + width;
    box.bottom = box.top + Trunc(lines * 4 * py + 0.5);

    pDC->FillSolidRect(&box, RGB(255, 255, 255));
    CBrush black(RGB(0, 0, 0));
    pDC->FrameRect(&box, &black);
    // From here on box is the area inside a 1 mm margin, no longer the frame.
    box.DeflateRect(Trunc(px), Trunc(py));
    pDC->SetTextColor(RGB(0, 0, 0));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetROP2(R2_COPYPEN);
    CRect textBox = box;
    pDC->DrawText(text, &textBox, DT_NOPREFIX);

    if (bar) {
        const int y = box.top + Trunc(lines * 2.2 * py);
        pDC->TextOut(box.left, y, "0");
        const int x0 = box.left + Trunc(3 * px), x1 = x0 + barLength;
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* oldPen = pDC->SelectObject(&pen);
        const int base = y + Trunc(3 * py);
        pDC->MoveTo(x0, base);
        pDC->LineTo(x1, base);
        pDC->MoveTo(x0, y);
        pDC->LineTo(x0, Trunc(y + 3 * py));
        pDC->MoveTo(x1, y);
        pDC->LineTo(x1, Trunc(y + 3 * py));
        pDC->MoveTo(x0 + barLength / 2, y + Trunc(1.5 * py));
        pDC->LineTo(x0 + barLength / 2, base);
        // Each tick is worked out from the full length, so rounding does not add up: for 205
        // pixels the last one is at 184, not 180.
        for (int i = 0; i < 10; ++i) {
            const int x = x0 + Trunc(barLength / 10.0 * i);
            pDC->MoveTo(x, y + Trunc(2.5 * py));
            pDC->LineTo(x, base);
        }
        // The pen must leave the DC before its destructor deletes it; the same holds for the font
        // below.
        pDC->SelectObject(oldPen);
        pDC->TextOut(x1 + Trunc(3 * px), y, label);
    }
    pDC->SelectObject(oldFont);
}
