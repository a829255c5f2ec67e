// The fixed quantisation palette of colour separation: 2233 colours laid out
// hue first (241 hues, three saturations, three lightnesses each), then 64
// greys. Every colour of a raster snaps to its nearest entry; the entries that
// received pixels ("used" entries), in entry order, form the strip the user
// groups, and a used entry's position among them is its rank.
#pragma once

#include <vector>

#include "afxcoll.h"
#include "platform/gdi/dc.h"

// A colour from hue, saturation and lightness, each on the scale 0 to 240.
COLORREF HLStoRGB(int hue, int saturation, int lightness);

class CColorPal {
public:
    static constexpr int kEntries = 2233;
    static constexpr int kFirstGrey = 2169;

    CColorPal() = default;
    virtual ~CColorPal() = default;
    CColorPal(const CColorPal&) = delete;
    CColorPal& operator=(const CColorPal&) = delete;

    // Creates the 2233 colours (and the palette object) and clears every count.
    void Build();

    int GetEntryCount() const { return m_nEntries; }
    DWORD GetCount(int entry) const;
    COLORREF GetColor(int entry) const;
    // Entry nearest to a colour: smallest sum of squared component
    // differences, the first of equals winning (the GDI rule). -1 before Build.
    int GetNearest(COLORREF color) const;
    // The same among the used entries only (-1 when none is used). Snapped
    // colours are looked up this way, so that an unused entry of the same
    // colour (hues 0 and 240 are both red) never stands in for a used one.
    int GetNearestUsed(COLORREF color) const;
    // Sets (replaces) the count of the entry nearest to a colour.
    void SetCountForColor(COLORREF color, DWORD count);
    // Adds to the count of the entry nearest to a colour (saturating).
    void AddCountForColor(COLORREF color, DWORD count);
    // Largest count of all entries; also kept for the weights.
    DWORD GetMaxCount();

    int GetUsedCount() const;
    // Entry of the colour at a rank, -1 beyond the strip.
    int GetUsedIndex(int rank) const;
    COLORREF GetUsedColor(int rank) const;
    // Rank of a used entry; for an unused one the rank of the next used
    // entry, or the last rank when none follows (-1 when nothing is used).
    int GetRank(int entry) const;
    // First used entry at or after entry (-1 if none), with its count and its
    // bar weight min(8, int(count / largest * 8 + 1)) / 8.
    int GetNextUsed(int entry, DWORD* count, double* weight) const;
    // Moves the colour at one rank to another rank: its count and its palette
    // entry move, the entries between close up. FALSE when a rank is out of
    // range.
    BOOL MoveUsed(int fromRank, int toRank);

    CPalette& GetPalette() { return m_palette; }

private:
    void Dirty() {
        m_bUsedValid = false;
        m_bMaxValid = false;
    }
    const std::vector<int>& Used() const;
    DWORD Largest() const;

    int m_nEntries = 0;
    DWORD m_nMaxCount = 0;
    CDWordArray m_counts;
    CPalette m_palette;
    std::vector<COLORREF> m_colors;
    mutable std::vector<int> m_used;
    mutable bool m_bUsedValid = false;
    mutable DWORD m_nLargest = 0;
    mutable bool m_bMaxValid = false;
};
