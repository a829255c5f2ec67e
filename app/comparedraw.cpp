#include "app/comparedraw.h"

#include "app/qentxpapp.h"
#include "platform/gdi/dc.h"

namespace {

// The outline of a round rectangle with corner ellipses of size x size, in
// the selected pen (the inside is not painted).
void RoundRectOutline(CDC* dc, const CRect& r, int size) {
    const int h = size / 2;
    dc->Arc(r.left, r.top, r.left + size, r.top + size, r.left + h, r.top, r.left, r.top + h);
    dc->Arc(r.right - size, r.top, r.right, r.top + size, r.right, r.top + h, r.right - h, r.top);
    dc->Arc(r.left, r.bottom - size, r.left + size, r.bottom, r.left, r.bottom - h, r.left + h, r.bottom);
    dc->Arc(r.right - size, r.bottom - size, r.right, r.bottom, r.right - h, r.bottom, r.right, r.bottom - h);
    dc->MoveTo(r.left + h, r.top);
    dc->LineTo(r.right - h, r.top);
    dc->MoveTo(r.right, r.top + h);
    dc->LineTo(r.right, r.bottom - h);
    dc->MoveTo(r.right - h, r.bottom);
    dc->LineTo(r.left + h, r.bottom);
    dc->MoveTo(r.left, r.bottom - h);
    dc->LineTo(r.left, r.top + h);
}

} // namespace

void CQentXPApp::DrawShadow(CDC* pDC, const CRect& rect) {
    if (!pDC) return;
    CRect r = rect;
    r.OffsetRect(4, 4);
    CGdiObject* oldBrush = pDC->SelectStockObject(HOLLOW_BRUSH);
    for (int grey : {172, 153, 134, 115}) {
        CPen pen(PS_SOLID, 2, RGB(grey, grey, grey));
        CPen* oldPen = pDC->SelectObject(&pen);
        RoundRectOutline(pDC, r, 25);
        pDC->SelectObject(oldPen);
        r.DeflateRect(1, 1);
    }
    if (oldBrush) pDC->SelectObject(static_cast<CBrush*>(oldBrush));
}

BOOL NormalizeMetafileHeader(ENHMETAHEADER& header, int width, int height, int dpi) {
    if (dpi <= 0) return FALSE;
    const RECTL& b = header.rclBounds;
    const bool empty = b.left == 0 && b.top == 0 && b.right == -1 && b.bottom == -1;
    const BOOL consistent = !empty && b.right - b.left == width && b.bottom - b.top == height;
    header.rclBounds = {0, 0, width, height};
    auto frame = [dpi](int pixels) { return static_cast<LONG>(static_cast<double>(pixels) / dpi * 25.4 * 100); };
    header.rclFrame = {0, 0, frame(width), frame(height)};
    header.szlDevice = {width, height};
    header.szlMillimeters = {header.rclFrame.right / 100, header.rclFrame.bottom / 100};
    header.szlMicrometers = {header.szlMillimeters.cx * 1000, header.szlMillimeters.cy * 1000};
    return consistent;
}

int FixMetafileHeaderProc(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* fix = reinterpret_cast<CMetafileHeaderFix*>(data);
    if (!record || !fix || record->iType != EMR_HEADER || record->nSize < sizeof(ENHMETAHEADER)) return 1;
    // The enumeration hands a working copy whose changes stay in the metafile.
    auto* header = reinterpret_cast<ENHMETAHEADER*>(const_cast<ENHMETARECORD*>(record));
    if (!NormalizeMetafileHeader(*header, fix->width, fix->height, fix->dpi)) fix->consistent = FALSE;
    return 1;
}
