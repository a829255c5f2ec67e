/*
 * Keeps a table of fixed colours with a pixel count per entry, snaps any colour to its nearest
 * entry and reads the entries with a count above zero as a ranked strip. Build must run first;
 * until then the table is empty and lookups give -1 or 0. The used list and the largest count are
 * worked out on demand and cached, so whatever changes m_counts has to call Dirty afterwards.
 * MoveUsed rearranges the colours too, after which an entry's index no longer tells its hue.
 */
#include "raster/dialogs/colourpal.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// One component for a hue, given the two lightness bounds.
int HueToComponent(int m1, int m2, int hue) {
    // Callers shift the hue by at most 80, a third of the circle, so one turn of 240 brings it
    // back into range. The component then rises over 40 steps, stays high for 80, falls over 40
    // and stays low for 80.
    if (hue < 0) hue += 240;
    if (hue > 240) hue -= 240;
    int v;
    if (hue < 40) v = m1 + ((m2 - m1) * hue + 20) / 40;
    else if (hue < 120) v = m2;
    else if (hue < 160) v = m1 + ((m2 - m1) * (160 - hue) + 20) / 40;
    else v = m1;
    return (v * 255 + 120) / 240;
}

int Distance(COLORREF a, COLORREF b) {
    const int r = int(GetRValue(a)) - int(GetRValue(b));
    const int g = int(GetGValue(a)) - int(GetGValue(b));
    const int bl = int(GetBValue(a)) - int(GetBValue(b));
    return r * r + g * g + bl * bl;
}

}  // namespace

COLORREF HLStoRGB(int hue, int saturation, int lightness) {
    if (saturation == 0) {
        const int grey = std::clamp(lightness * 136 / 128, 0, 255);
        return RGB(grey, grey, grey);
    }
    int m2;
    // Pure red (hue 0, saturation 240, lightness 120) gives m2 = 57720 / 240 = 240 and m1 = 0,
    // hence RGB 255, 0, 0.
    if (lightness <= 120) m2 = (lightness * (saturation + 240) + 120) / 240;
    else m2 = lightness + saturation - (lightness * saturation + 120) / 240;
    const int m1 = 2 * lightness - m2;
    const int r = std::clamp(HueToComponent(m1, m2, hue + 80), 0, 255);
    const int g = std::clamp(HueToComponent(m1, m2, hue), 0, 255);
    const int b = std::clamp(HueToComponent(m1, m2, hue - 80), 0, 255);
    return RGB(r, g, b);
}

void CColorPal::Build() {
    m_nEntries = kEntries;
    m_colors.assign(kEntries, 0);
    // Hue 240, saturation 240, lightness 180 lands on 2160 + 6 + 2 = 2168, just below kFirstGrey,
    // so the two blocks neither overlap nor leave a gap.
    for (int h = 0; h <= 240; ++h)
        for (int s = 80; s <= 240; s += 80)
            for (int l = 60; l <= 180; l += 60) m_colors[9 * h + 3 * (s / 80 - 1) + (l / 60 - 1)] = HLStoRGB(h, s, l);
    for (int k = 0; k < 64; ++k) {
        const int v = int(k * 4.0476190476190474 + 0.5);
        m_colors[kFirstGrey + k] = RGB(v, v, v);
    }
    m_counts.SetSize(kEntries);
    for (int i = 0; i < kEntries; ++i) m_counts[i] = 0;
    m_nMaxCount = 0;
    Dirty();

    m_palette.DeleteObject();
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * kEntries);
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(kEntries);
    for (int i = 0; i < kEntries; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{GetRValue(m_colors[i]), GetGValue(m_colors[i]), GetBValue(m_colors[i]), 0};
    m_palette.CreatePalette(lp);
}

DWORD CColorPal::GetCount(int entry) const {
    return entry >= 0 && entry < m_nEntries ? m_counts[entry] : 0;
}

COLORREF CColorPal::GetColor(int entry) const {
    return entry >= 0 && entry < m_nEntries ? m_colors[entry] : 0;
}

int CColorPal::GetNearest(COLORREF color) const {
    int best = -1, bestDist = INT_MAX;
    for (int i = 0; i < m_nEntries; ++i) {
        const int d = Distance(color, m_colors[i]);
        // The strict comparison keeps the lowest index among equals: pure red finds entry 7 (hue
        // 0), not entry 2167 (hue 240).
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

int CColorPal::GetNearestUsed(COLORREF color) const {
    int best = -1, bestDist = INT_MAX;
    for (int i : Used()) {
        const int d = Distance(color, m_colors[i]);
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

void CColorPal::SetCountForColor(COLORREF color, DWORD count) {
    const int e = GetNearest(color);
    if (e < 0) return;
    m_counts[e] = count;
    Dirty();
}

void CColorPal::AddCountForColor(COLORREF color, DWORD count) {
    const int e = GetNearest(color);
    if (e < 0 || count == 0) return;
    const DWORD old = m_counts[e];
    // A wrapped sum could come out as 0, as with 0xFFFFFFFF plus 1, and the colour would drop out
    // of the strip.
    m_counts[e] = old > 0xFFFFFFFFu - count ? 0xFFFFFFFFu : old + count;
    Dirty();
}

DWORD CColorPal::GetMaxCount() {
    m_nMaxCount = Largest();
    return m_nMaxCount;
}

DWORD CColorPal::Largest() const {
    if (!m_bMaxValid) {
        m_nLargest = 0;
        for (int i = 0; i < m_nEntries; ++i) m_nLargest = std::max<DWORD>(m_nLargest, m_counts[i]);
        m_bMaxValid = true;
    }
    return m_nLargest;
}

// The reference is to the cache itself, which is refilled on the first call after Dirty, so it
// must not be held across a change of counts.
const std::vector<int>& CColorPal::Used() const {
    if (!m_bUsedValid) {
        m_used.clear();
        for (int i = 0; i < m_nEntries; ++i)
            if (m_counts[i] > 0) m_used.push_back(i);
        m_bUsedValid = true;
    }
    return m_used;
}

int CColorPal::GetUsedCount() const { return static_cast<int>(Used().size()); }

int CColorPal::GetUsedIndex(int rank) const {
    const auto& u = Used();
    return rank >= 0 && rank < static_cast<int>(u.size()) ? u[rank] : -1;
}

COLORREF CColorPal::GetUsedColor(int rank) const { return GetColor(GetUsedIndex(rank)); }

int CColorPal::GetRank(int entry) const {
    const auto& u = Used();
    if (u.empty()) return -1;
    // With used entries 5, 9 and 20, entry 9 gives rank 1, entry 10 rank 2 and entry 21 the last
    // rank, 2.
    auto it = std::lower_bound(u.begin(), u.end(), entry);
    if (it == u.end()) return static_cast<int>(u.size()) - 1;
    return static_cast<int>(it - u.begin());
}

int CColorPal::GetNextUsed(int entry, DWORD* count, double* weight) const {
    int found = -1;
    for (int i = std::max(entry, 0); i < m_nEntries; ++i)
        if (m_counts[i] > 0) {
            found = i;
            break;
        }
    const DWORD c = found >= 0 ? m_counts[found] : 0;
    if (count) *count = c;
    // Half the largest count gives int(4 + 1) / 8 = 0.625. The largest itself would give 9 and is
    // cut to 8, and the smallest used count still gets 1/8.
    if (weight) {
        // The largest count of all entries now (the stored one may be stale).
        const DWORD largest = Largest();
        *weight = largest == 0 || found < 0 ? 0.0 : std::min(8, int(double(c) / double(largest) * 8 + 1)) / 8.0;
    }
    return found;
}

BOOL CColorPal::MoveUsed(int fromRank, int toRank) {
    const int from = GetUsedIndex(fromRank), to = GetUsedIndex(toRank);
    if (from < 0 || to < 0) return FALSE;
    if (from == to) return TRUE;
    const COLORREF c = m_colors[from];
    const DWORD n = m_counts[from];
    // The whole span between the two entries shifts by one, unused entries included, so the other
    // colours keep their order. With used entries 5, 9 and 20, moving rank 0 to rank 2 shifts 9 to
    // 8 and 20 to 19 and puts the moved colour at 20.
    if (from < to) {
        for (int i = from; i < to; ++i) {
            m_colors[i] = m_colors[i + 1];
            m_counts[i] = m_counts[i + 1];
        }
    } else {
        for (int i = from; i > to; --i) {
            m_colors[i] = m_colors[i - 1];
            m_counts[i] = m_counts[i - 1];
        }
    }
    m_colors[to] = c;
    m_counts[to] = n;
    Dirty();
    if (m_palette.GetSafeHandle()) {
        const int lo = std::min(from, to), hi = std::max(from, to);
        std::vector<PALETTEENTRY> pe;
        for (int i = lo; i <= hi; ++i) pe.push_back(PALETTEENTRY{GetRValue(m_colors[i]), GetGValue(m_colors[i]), GetBValue(m_colors[i]), 0});
        m_palette.SetPaletteEntries(static_cast<UINT>(lo), static_cast<UINT>(pe.size()), pe.data());
    }
    return TRUE;
}
