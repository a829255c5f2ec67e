// Colour grouping: the model behind the colour separation dialog, apart from
// its window. The raster's palette colours snap to the quantisation palette
// (CColorPal); the snapped colours that occur form a strip in palette order,
// cut into N runs of consecutive ranks (the groups), each written in one
// colour when previewed or applied.
//
// The model owns no raster: the operations that read or write one take it as
// an argument. Edits end with Regroup(), which renumbers the groups and
// recomputes the group colours whenever the number of groups changed.
#pragma once

#include <array>

#include "afxcoll.h"
#include "raster/dialogs/colourpal.h"

class CTRaster;

class CColorGroups {
public:
    CColorGroups() = default;
    CColorGroups(const CColorGroups&) = delete;
    CColorGroups& operator=(const CColorGroups&) = delete;

    // Takes the raster's palette as the opening palette, builds the
    // quantisation palette, counts the pixels, makes the quantised palette and
    // the strip, and groups it into min(colours, 6) groups. FALSE (and no
    // colours) for a raster without a palette of at most 256 entries.
    BOOL Open(const CTRaster& raster);

    // Every pixel of the current page (every column, every row, at the page's
    // depth) counted per palette index; each index's count is added to the
    // quantisation entry its colour snaps to.
    void CountPixels(const CTRaster& raster);
    // Groups the strip into m_nGroups runs around the ranks of the largest
    // counts, then Regroup().
    void AutoGroup();
    // Renumbers the runs from 0, sets the group count and, when that count
    // differs from the number of stored group colours, recomputes each group's
    // colour as its member with the largest count (the first of equals).
    void Regroup();

    // Edits; each returns FALSE (and changes nothing) when it cannot be done.
    // The moved colour joins the group of the colour at the target rank.
    BOOL MoveColor(int fromRank, int toRank);
    // Every colour of a group moved to a rank of another group.
    BOOL MoveGroup(int group, int toRank);
    // The delimiter after group d moved to just before rank f.
    BOOL MoveDelimiter(int d, int f);
    // The delimiter after group d removed: groups d and d + 1 merge.
    BOOL RemoveDelimiter(int d);
    // A new delimiter before rank f.
    BOOL InsertDelimiter(int f);
    // A group colour chosen by the user; kept while the group count stays.
    BOOL SetGroupColor(int group, COLORREF color);
    // Sets the wanted group count (clamped to 1 .. colours) and regroups
    // automatically.
    void SetGroupCountAuto(int n);

    // --- state ----------------------------------------------------------------
    int GetColorCount() const { return static_cast<int>(m_stripCounts.GetSize()); }
    int GetGroupCount() const { return m_nGroups; }
    int GetGroup(int rank) const;
    DWORD GetStripCount(int rank) const;
    COLORREF GetRankColor(int rank) const { return m_pal.GetUsedColor(rank); }
    COLORREF GetGroupColor(int group) const;
    int GetFirstRank(int group) const;
    int GetLastRank(int group) const;
    // Rank of the strip colour a colour snaps to (-1 without colours).
    int GetRankOfColor(COLORREF color) const;
    CColorPal& GetPal() { return m_pal; }
    const CColorPal& GetPal() const { return m_pal; }

    // --- palettes -------------------------------------------------------------
    int GetPaletteCount() const { return m_nPalette; }
    const RGBQUAD* GetOpeningPalette() const { return m_opening.data(); }
    const RGBQUAD* GetQuantisedPalette() const { return m_quantised.data(); }
    // Each raster palette entry replaced by the colour of its group.
    void MakePreviewPalette(RGBQUAD* out) const;
    // The rank and the group of a raster palette entry (-1 when it has none).
    int GetRankOfEntry(int entry) const;
    int GetGroupOfEntry(int entry) const;

    // Writes a palette of GetPaletteCount() entries to the raster.
    void WritePalette(CTRaster& raster, const RGBQUAD* palette) const;
    // The result: the opening palette back, an undo record of the whole page
    // (when a document records undo), the grouped palette, then the page
    // converted to 8 bits with an optimised palette of N colours, undithered.
    // FALSE with the raster's error text when the conversion failed.
    BOOL ApplyResult(CTRaster& raster) const;
    // Cancel: the opening palette back.
    void Restore(CTRaster& raster) const { WritePalette(raster, m_opening.data()); }

    int m_nGroups = 0;
    int m_nPicked = -1;  // picked rank, -1 = none

private:
    BOOL MoveColorNoRegroup(int fromRank, int toRank);

    CColorPal m_pal;
    int m_nPalette = 0;
    std::array<RGBQUAD, 256> m_opening{};
    std::array<RGBQUAD, 256> m_quantised{};
    CDWordArray m_stripCounts;
    CWordArray m_groups;
    CDWordArray m_groupColors;
};
