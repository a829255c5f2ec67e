/*
 * Cuts a raster's used colours into consecutive groups and reduces the raster to one colour per
 * group. Open counts pixels, snaps the palette entries to colours of m_pal and fills m_stripCounts
 * and m_groups, both indexed by rank, a colour's position in the strip. The editing methods alter
 * those arrays and finish in Regroup, which restores gapless group numbers from left to right. For
 * the result, a palette entry is traced to its rank, then its group, then that group's colour.
 */
#include "raster/dialogs/colourgroups.h"

#include <algorithm>
#include <vector>

#include "raster/rasterhost.h"
#include "raster/traster.h"

namespace {

COLORREF QuadColor(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
RGBQUAD ColorQuad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

}  // namespace

// All state is cleared before the first test, so a refused raster leaves no colours and no groups,
// and the editing methods then do nothing. Emptying m_groupColors also makes Regroup choose new
// group colours.
BOOL CColorGroups::Open(const CTRaster& raster) {
    m_pal.Build();
    m_nPalette = 0;
    m_stripCounts.RemoveAll();
    m_groups.RemoveAll();
    m_groupColors.RemoveAll();
    m_nGroups = 0;
    m_nPicked = -1;
    if (!raster.IsLoaded() || raster.GetColorCount(FALSE) == 0) return FALSE;
    const int n = raster.GetColorCount(TRUE);
    if (n <= 0 || n > 256) return FALSE;
    m_nPalette = raster.GetPaletteEntries(m_opening.data());
    CountPixels(raster);
    for (int i = 0; i < m_nPalette; ++i) m_quantised[i] = ColorQuad(m_pal.GetColor(m_pal.GetNearest(QuadColor(m_opening[i]))));
    m_pal.GetMaxCount();
    const int colours = m_pal.GetUsedCount();
    m_stripCounts.SetSize(colours);
    m_groups.SetSize(colours);
    for (int r = 0; r < colours; ++r) {
        m_stripCounts[r] = m_pal.GetCount(m_pal.GetUsedIndex(r));
        m_groups[r] = 0;
    }
    m_nGroups = std::min(colours, 6);
    AutoGroup();
    return colours > 0;
}

// At depths other than 1, 4 and 8 bits the bins stay zero, yet the palette entries are still
// passed to m_pal with a count of 0.
void CColorGroups::CountPixels(const CTRaster& raster) {
    std::array<unsigned long long, 256> bins{};
    const int bits = raster.GetBitsPerPixel();
    const CSize size = raster.GetSize();
    if (raster.IsLoaded() && (bits == 1 || bits == 4 || bits == 8) && size.cx > 0) {
        std::vector<BYTE> row(static_cast<size_t>(std::max(raster.GetBytesPerLine(), 1)));
        for (int y = 0; y < size.cy; ++y) {
            raster.GetRow(y, row.data());
            for (int x = 0; x < size.cx; ++x) {
                int index;
                // The leftmost pixel sits in the highest bits: at 4 bits x = 5 is the low half of
                // row[2], at 1 bit x = 10 is bit 5 of row[1].
                if (bits == 8) index = row[x];
                else if (bits == 4) index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
                else index = (row[x >> 3] >> (7 - (x & 7))) & 1;
                ++bins[index];
            }
        }
    }
    const int n = std::min(raster.GetColorCount(TRUE), 256);
    RGBQUAD pal[256];
    const int got = raster.GetPaletteEntries(pal);
    for (int i = 0; i < std::min(n, got); ++i)
        m_pal.AddCountForColor(QuadColor(pal[i]), static_cast<DWORD>(std::min<unsigned long long>(bins[i], 0xFFFFFFFFull)));
}

// The colours with the most pixels become group centres, and the cuts fall halfway between
// neighbouring centres.
void CColorGroups::AutoGroup() {
    const int colours = GetColorCount();
    if (colours == 0) {
        m_nGroups = 0;
        Regroup();
        return;
    }
    m_nGroups = std::clamp(m_nGroups, 1, colours);
    // Exchange sort of the counts, ascending, carrying the ranks along.
    std::vector<DWORD> value(colours);
    std::vector<int> rank(colours);
    for (int i = 0; i < colours; ++i) {
        value[i] = m_stripCounts[i];
        rank[i] = i;
    }
    for (int i = 0; i < colours; ++i)
        for (int j = i + 1; j < colours; ++j)
            if (value[j] < value[i]) {
                std::swap(value[i], value[j]);
                std::swap(rank[i], rank[j]);
            }
    // After the ascending sort the largest counts are at the end. Their ranks are put back in
    // strip order because the loop below walks from left to right.
    std::vector<int> chosen(rank.end() - m_nGroups, rank.end());
    std::sort(chosen.begin(), chosen.end());
    int j = 0;
    for (int k = 0; k < colours; ++k) {
        // With centres at ranks 1, 4 and 9 the midpoints are 2 and 6, giving groups 0-2, 3-6 and 7
        // onwards. Centres differ, so midpoints rise by at least 1 and one step per rank is
        // enough.
        if (j < m_nGroups - 1 && (chosen[j] + chosen[j + 1]) / 2 < k) ++j;
        m_groups[k] = static_cast<WORD>(j);
    }
    Regroup();
}

// Each run of equal numbers becomes one group, so 0,0,2,2,1 turns into 0,0,1,1,2. Callers may
// therefore leave gaps or empty a group. The picked group is dropped, as its number may no longer
// fit.
void CColorGroups::Regroup() {
    m_nPicked = -1;
    const int colours = GetColorCount();
    int last = -1;
    WORD prevOld = 0;
    for (int r = 0; r < colours; ++r) {
        const WORD old = m_groups[r];
        if (r == 0) last = 0;
        else if (old != prevOld) ++last;
        prevOld = old;
        m_groups[r] = static_cast<WORD>(last);
    }
    m_nGroups = last + 1;
    // Group colours, including those set by hand, survive while the number of groups stays the
    // same. Once it changes, all are chosen anew.
    if (m_groupColors.GetSize() != m_nGroups) {
        m_groupColors.SetSize(m_nGroups);
        std::vector<DWORD> best(m_nGroups, 0);
        std::vector<bool> seen(m_nGroups, false);
        for (int r = 0; r < colours; ++r) {
            const int g = m_groups[r];
            // The most frequent colour wins and the lower rank wins a tie; seen lets a group whose
            // counts are all 0 still get a colour.
            if (!seen[g] || m_stripCounts[r] > best[g]) {
                seen[g] = true;
                best[g] = m_stripCounts[r];
                m_groupColors[g] = m_pal.GetUsedColor(r);
            }
        }
    }
}

BOOL CColorGroups::MoveColorNoRegroup(int fromRank, int toRank) {
    const int colours = GetColorCount();
    if (fromRank < 0 || fromRank >= colours || toRank < 0 || toRank >= colours || fromRank == toRank) return FALSE;
    // The palette order moves first, so a refusal there leaves both arrays untouched and in step
    // with it.
    if (!m_pal.MoveUsed(fromRank, toRank)) return FALSE;
    // The colour joins the group found at its target, read before the removal shifts the ranks.
    // Moving rank 0 to 2 in 0,0,1,1 gives 0,1,1,1.
    const WORD group = m_groups[toRank];
    const DWORD count = m_stripCounts[fromRank];
    m_groups.RemoveAt(fromRank);
    m_stripCounts.RemoveAt(fromRank);
    m_groups.InsertAt(toRank, group);
    m_stripCounts.InsertAt(toRank, count);
    return TRUE;
}

BOOL CColorGroups::MoveColor(int fromRank, int toRank) {
    if (!MoveColorNoRegroup(fromRank, toRank)) return FALSE;
    Regroup();
    return TRUE;
}

// The moved colours take on the target's group, so the group merges into it. A target inside the
// group itself is refused.
BOOL CColorGroups::MoveGroup(int group, int toRank) {
    const int first = GetFirstRank(group), last = GetLastRank(group);
    if (first < 0 || toRank < 0 || toRank >= GetColorCount() || (toRank >= first && toRank <= last)) return FALSE;
    const int members = last - first + 1;
    for (int i = 0; i < members; ++i) {
        // Before the target the colours keep their ranks; behind it each move
        // shifts the rest of the group up by one.
        const int from = last < toRank ? last - i : last;
        MoveColorNoRegroup(from, toRank);
    }
    Regroup();
    return TRUE;
}

// Delimiter d separates groups d and d + 1, and f becomes the first rank of the right one:
// 0,0,0,1,1 with d = 0 and f = 1 gives 0,1,1,1,1. Only these two groups change; if f lies beyond
// them, one is emptied and Regroup removes it.
BOOL CColorGroups::MoveDelimiter(int d, int f) {
    if (d < 0 || d + 1 >= m_nGroups || f < 0 || f > GetColorCount()) return FALSE;
    bool changed = false;
    for (int r = 0; r < GetColorCount(); ++r) {
        if (m_groups[r] == d && r >= f) {
            m_groups[r] = static_cast<WORD>(d + 1);
            changed = true;
        } else if (m_groups[r] == d + 1 && r < f) {
            m_groups[r] = static_cast<WORD>(d);
            changed = true;
        }
    }
    if (!changed) return FALSE;
    Regroup();
    return TRUE;
}

BOOL CColorGroups::RemoveDelimiter(int d) {
    if (d < 0 || d + 1 >= m_nGroups) return FALSE;
    for (int r = 0; r < GetColorCount(); ++r)
        if (m_groups[r] > d) m_groups[r] = static_cast<WORD>(m_groups[r] - 1);
    Regroup();
    return TRUE;
}

BOOL CColorGroups::InsertDelimiter(int f) {
    const int colours = GetColorCount();
    if (m_nGroups >= colours || f <= 0 || f >= colours || m_groups[f - 1] != m_groups[f]) return FALSE;
    // Everything from f on moves up by one, so later groups stay distinct: 0,0,0,1 cut at 1 gives
    // 0,1,1,2.
    for (int r = f; r < colours; ++r) m_groups[r] = static_cast<WORD>(m_groups[r] + 1);
    Regroup();
    return TRUE;
}

BOOL CColorGroups::SetGroupColor(int group, COLORREF color) {
    if (group < 0 || group >= m_groupColors.GetSize()) return FALSE;
    m_groupColors[group] = color;
    Regroup();
    return TRUE;
}

void CColorGroups::SetGroupCountAuto(int n) {
    if (GetColorCount() == 0) return;
    m_nGroups = std::clamp(n, 1, GetColorCount());
    AutoGroup();
}

int CColorGroups::GetGroup(int rank) const {
    return rank >= 0 && rank < GetColorCount() ? m_groups[rank] : -1;
}

DWORD CColorGroups::GetStripCount(int rank) const {
    return rank >= 0 && rank < GetColorCount() ? m_stripCounts[rank] : 0;
}

COLORREF CColorGroups::GetGroupColor(int group) const {
    return group >= 0 && group < m_groupColors.GetSize() ? COLORREF(m_groupColors[group]) : 0;
}

int CColorGroups::GetFirstRank(int group) const {
    for (int r = 0; r < GetColorCount(); ++r)
        if (m_groups[r] == group) return r;
    return -1;
}

int CColorGroups::GetLastRank(int group) const {
    for (int r = GetColorCount() - 1; r >= 0; --r)
        if (m_groups[r] == group) return r;
    return -1;
}

// A colour absent from the strip resolves to the nearest used one; -1 means none was found.
int CColorGroups::GetRankOfColor(COLORREF color) const {
    const int snapped = m_pal.GetNearest(color);
    if (snapped < 0) return -1;
    const int used = m_pal.GetNearestUsed(m_pal.GetColor(snapped));
    return used < 0 ? -1 : m_pal.GetRank(used);
}

int CColorGroups::GetRankOfEntry(int entry) const {
    if (entry < 0 || entry >= m_nPalette) return -1;
    const int used = m_pal.GetNearestUsed(QuadColor(m_quantised[entry]));
    return used < 0 ? -1 : m_pal.GetRank(used);
}

int CColorGroups::GetGroupOfEntry(int entry) const { return GetGroup(GetRankOfEntry(entry)); }

// The buffer needs room for m_nPalette entries.
void CColorGroups::MakePreviewPalette(RGBQUAD* out) const {
    for (int i = 0; i < m_nPalette; ++i) {
        const int g = GetGroupOfEntry(i);
        out[i] = g < 0 ? m_quantised[i] : ColorQuad(GetGroupColor(g));
    }
}

void CColorGroups::WritePalette(CTRaster& raster, const RGBQUAD* palette) const {
    // A raster whose palette size differs from the one seen by Open is left alone.
    if (m_nPalette <= 0 || raster.GetColorCount(TRUE) != m_nPalette) return;
    raster.SetPaletteEntries(palette);
}

BOOL CColorGroups::ApplyResult(CTRaster& raster) const {
    if (m_nPalette <= 0 || m_nGroups <= 0) return FALSE;
    Restore(raster);
    // The edit is recorded after Restore but before the palette and depth change.
    GetRasterHost().RecordRasterEdit(&raster);
    RGBQUAD preview[256];
    MakePreviewPalette(preview);
    WritePalette(raster, preview);
    return raster.ChangeColorDepth(8, nullptr, m_nGroups, FALSE, FALSE, TRUE) >= 0;
}
