/*
 * Holds the texts and optional images of a palette and paints every item itself: an image over its
 * text, or in list mode a row with a line sample before the text. AddItems fills the texts and
 * resets the measured text size, OnCalcTextSize measures again, GetItemSize builds the cell size
 * from that and OnDrawPaletteIcon paints inside the cell. Line samples are read from the database
 * of SetLinetypes at each painting, so that database must stay alive as long as the pointer is
 * set.
 */
#include "app/ribbonlist.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "vector/vdb.h"

IMPLEMENT_DYNCREATE(CRibbonListButton, CBCGPRibbonPaletteButton)

namespace {
CString DifferentText() { return AfxLoadStringOr(33168, "* Different *"); }
}  // namespace

CRibbonListButton::CRibbonListButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex, int nLargeImageIndex, BOOL bListMode)
    : CBCGPRibbonPaletteButton(nID, lpszText, nSmallImageIndex, nLargeImageIndex) {
    SetListMode(bListMode);
}

void CRibbonListButton::SetListMode(BOOL bOn) {
    bOn = bOn ? TRUE : FALSE;
    if (bOn == m_bListMode) return;
    m_bListMode = bOn;
    if (bOn) SetIconsInRow(1);
}

CString CRibbonListButton::ItemTooltip(const CString& text) const {
    if (text == DifferentText()) return text;
    return AfxLoadStringOr(18, "Select the line type ") + text;
}

void CRibbonListButton::AddItems(LPCTSTR lpszGroupName, UINT nBitmapID, int nItemWidth, const std::vector<CString>& texts) {
    CSize size(nItemWidth, kItemHeight);
    if (nBitmapID) {
        CString path;
        HBITMAP hBmp = AfxGetResources().GetImagePath(nBitmapID, &path) ? ReadBitmapPng(path) : nullptr;
        if (hBmp) {
            CBitmap bmp;
            bmp.Attach(reinterpret_cast<HGDIOBJ>(hBmp));
            const CSize bmpSize = bmp.GetBitmapDimension();
            // The first bitmap sets the cell size of the image list; bitmaps of later groups are
            // split into cells of that same width, so they must be made for the same size.
            if (!m_images.m_hImageList) m_images.Create(std::max(nItemWidth, 1), bmpSize.cy, ILC_COLOR32 | ILC_MASK, 0, 0);
            m_images.Add(&bmp, RGB(255, 0, 255));
            size.cy = bmpSize.cy;
        }
    }
    SetItemSize(size);
    AddGroup(lpszGroupName, static_cast<int>(texts.size()));
    m_texts.insert(m_texts.end(), texts.begin(), texts.end());
    m_nItems = static_cast<int>(m_texts.size());
    // Item numbers run on across groups, so a second call's texts follow the first's; every
    // tooltip is set again from the start.
    for (int i = 0; i < m_nItems; ++i) SetItemToolTip(i, ItemTooltip(m_texts[static_cast<size_t>(i)]));
    m_sizeText = CSize(0, 0);
    Changed();
}

void CRibbonListButton::RemoveAll() {
    CBCGPRibbonPaletteButton::RemoveAll();
    m_texts.clear();
    m_sizeText = CSize(0, 0);
}

CString CRibbonListButton::GetItemText(int nIndex) const {
    return nIndex >= 0 && nIndex < GetTextCount() ? m_texts[static_cast<size_t>(nIndex)] : CString();
}

void CRibbonListButton::OnCalcTextSize(CDC* pDC) {
    // A non-zero width or height means the texts are already measured; AddItems and RemoveAll set
    // both to 0 to force a new measurement.
    if (!pDC || m_sizeText.cx > 0 || m_sizeText.cy > 0) return;
    CSize size(0, 0);
    for (const CString& t : m_texts) {
        const CSize e = pDC->GetTextExtent(t);
        size.cx = std::max<int>(size.cx, e.cx);
        size.cy = std::max<int>(size.cy, e.cy);
    }
    m_sizeText = size;
    CBCGPRibbonPaletteButton::OnCalcTextSize(pDC);
}

CSize CRibbonListButton::GetItemSize() const {
    const CSize kit = CBCGPRibbonPaletteButton::GetItemSize();
    if (!m_bListMode) return CSize(kit.cx, kit.cy + m_sizeText.cy + 2);
    // With a kit size of 250 x 22, a text size of 60 x 13 and margins of 2, the widths are 90 and
    // 333 and the heights 17 and 22, so the cell is 333 x 22. The first of each pair covers items
    // without a kit size.
    const int w1 = m_sizeText.cx + 2 * m_nMarginX + 26;
    const int w2 = kit.cx > 0 ? kit.cx + m_sizeText.cx + 2 * m_nMarginX + 19 : 0;
    const int h1 = m_sizeText.cy + 2 * m_nMarginY;
    const int h2 = kit.cy > 0 ? kit.cy + 2 * m_nMarginY - 4 : 0;
    return CSize(std::max(w1, w2), std::max(h1, h2));
}

std::vector<DWORD> CRibbonListButton::SampleDashes(const CArray<int, int>& dashes) {
    std::vector<DWORD> out;
    const int n = std::min(static_cast<int>(dashes.GetSize()), kMaxDashes);
    for (int i = 0; i < n; ++i) {
        // Adding 0.5 before the cut rounds to the nearest: 10 gives 4.5 and so 4, 3 gives 1.7 and
        // so 1. Zero and negative entries end as 1.
        const double v = dashes[i] * 0.4 + 0.5;
        const long long r = v > 0 ? static_cast<long long>(v) : 0;
        out.push_back(static_cast<DWORD>(std::max<long long>(r, 1)));   // an all-zero dash is no pattern
    }
    return out;
}

void CRibbonListButton::OnDrawPaletteIcon(CDC* pDC, CRect rect, int nIndex, COLORREF clrText) {
    if (!pDC) return;
    const CString text = GetItemText(nIndex);
    CRect rectText;
    if (m_bListMode) {
        if (m_bInRibbon) {
            rect.left += 2;
            rect.top += 2;
            rect.right -= 4;
            rect.bottom -= 2;
        }
        const int textStart = rect.left + ImageWidth() + 2 * m_nMarginX;
        if (text != DifferentText()) {
            const int h = rect.Height();
            const int y = rect.top + h / 2;
            // An item for differing values in first place moves the rest down by one: then item 1
            // is the solid line and item 3 stands for line type 3 - 1 - 1 = 1.
            const int d = GetItemText(0) == DifferentText() ? 1 : 0;
            const int lt = nIndex - d - 1;   // the line type of the item; -1 for "Continuous"
            LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
            std::vector<DWORD> dashes;
            // nIndex > d keeps lt from being negative, and the size test covers a gallery with
            // more items than the database has line types; such an item gets its text without a
            // sample.
            if (nIndex > d && m_pVdb && lt < m_pVdb->m_aLinetypes.GetSize()) dashes = SampleDashes(m_pVdb->m_aLinetypes[lt].m_aDashes);
            if (nIndex == d || !dashes.empty()) {
                CPen pen(PS_GEOMETRIC | (dashes.empty() ? PS_SOLID : PS_USERSTYLE) | PS_ENDCAP_FLAT, 3, &lb,
                         static_cast<int>(dashes.size()), dashes.empty() ? nullptr : dashes.data());
                CPen* pOld = pDC->SelectObject(&pen);
                pDC->MoveTo(rect.left + h / 4, y);
                pDC->LineTo(textStart - h / 4, y);
                pDC->SelectObject(pOld);
            }
        }
        rectText = CRect(textStart + 11, rect.top, rect.right, rect.bottom);
    } else {
        if (m_bInRibbon) rect.DeflateRect(4, 4);
        int top = rect.top;
        if (nIndex >= 0 && nIndex < m_images.GetImageCount()) {
            m_images.Draw(pDC, nIndex, rect.TopLeft(), ILD_TRANSPARENT);
            top += m_images.m_cy;
        }
        rectText = CRect(rect.left, top, rect.right, rect.bottom);
    }
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(clrText == static_cast<COLORREF>(-1) ? RibbonTextColor() : clrText);
    pDC->DrawText(text, &rectText,
                  m_bListMode ? DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT
                              : DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void CRibbonListButton::CopyFrom(const CBCGPRibbonPaletteButton& src) {
    CBCGPRibbonPaletteButton::CopyFrom(src);
    const auto* p = dynamic_cast<const CRibbonListButton*>(&src);
    // From another class only the kit's part is taken over; this button's own images and texts
    // stay as they are.
    if (!p) return;
    m_images.DeleteImageList();
    if (p->m_images.GetImageCount() > 0 && m_images.Create(p->m_images.m_cx, p->m_images.m_cy, ILC_COLOR32 | ILC_MASK, 0, 0))
        for (int i = 0; i < p->m_images.GetImageCount(); ++i) {
            const std::vector<DWORD>* px = p->m_images.GetImagePixels(i);
            CBitmap bmp;
            if (px && bmp.CreateBitmap(p->m_images.m_cx, p->m_images.m_cy, 1, 32, px->data())) m_images.Add(&bmp, static_cast<COLORREF>(0xFFFFFFFF));
        }
    m_texts = p->m_texts;
    m_nMarginX = p->m_nMarginX;
    m_nMarginY = p->m_nMarginY;
    m_bListMode = p->m_bListMode;
    m_sizeText = p->m_sizeText;
    m_pVdb = p->m_pVdb;
}
