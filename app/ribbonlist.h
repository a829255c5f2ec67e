// The ribbon's line-type gallery: a gallery of texts (optionally with images)
// that in list mode shows one item per row with a drawn sample line in front
// of the text.
#pragma once

#include <vector>

#include "platform/uikit/uikit.h"

class CQZVdb;

class CRibbonListButton : public CBCGPRibbonPaletteButton {
    DECLARE_DYNCREATE(CRibbonListButton)
public:
    static constexpr int kItemHeight = 22;   // items without a bitmap
    static constexpr int kMaxDashes = 99;
    CRibbonListButton() = default;
    CRibbonListButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex, int nLargeImageIndex, BOOL bListMode);

    void SetListMode(BOOL bOn);
    BOOL IsListMode() const { return m_bListMode; }
    BOOL IsTextList() const override { return m_bListMode; }

    // Adds a group of items: with a bitmap the item size is (nItemWidth, the
    // bitmap's height) and the images come from it; without one (nItemWidth,
    // 22). Every item gets its tooltip.
    void AddItems(LPCTSTR lpszGroupName, UINT nBitmapID, int nItemWidth, const std::vector<CString>& texts);
    // Removes every item and text.
    void ClearItems() { RemoveAll(); }
    void RemoveAll() override;
    // The item's text; empty at or past the end.
    CString GetItemText(int nIndex) const;
    int GetTextCount() const { return static_cast<int>(m_texts.size()); }

    // The database whose line types the samples show (the current document's).
    void SetLinetypes(const CQZVdb* pVdb) { m_pVdb = pVdb; }

    void OnCalcTextSize(CDC* pDC) override;
    CSize GetItemSize() const override;
    void OnDrawPaletteIcon(CDC* pDC, CRect rectIcon, int nIndex, COLORREF clrText) override;
    void CopyFrom(const CBCGPRibbonPaletteButton& src) override;

    // The dash and gap lengths of a line type's sample: each entry x 0.4,
    // rounded, at least 1, at most 99 entries.
    static std::vector<DWORD> SampleDashes(const CArray<int, int>& dashes);

    CImageList m_images;
    std::vector<CString> m_texts;
    int m_nMarginX = 2, m_nMarginY = 2;
    BOOL m_bListMode = FALSE;
    CSize m_sizeText = CSize(0, 0);   // widest and tallest item text; 0 until measured
    const CQZVdb* m_pVdb = nullptr;

private:
    CString ItemTooltip(const CString& text) const;
    // The item's picture area in front of the text: the kit's item width.
    int ImageWidth() const { return CBCGPRibbonPaletteButton::GetItemSize().cx; }
};
