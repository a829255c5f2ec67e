// Ink-keeping reduction of 1-bit rows, shared by the kit's Resize with
// IMG_SIZE_FAVORBLACK and the raster's own reduction.
//
// Destination column X covers the source columns [lo[X], hi[X]); its bit is set
// when any covered bit is set in any of the source rows handed in. The spans are
// looked at once: a run of adjacent spans of one width that is a power of two up
// to 32 is reduced 64 source bits at a time (the covered bits folded onto one and
// packed), every other column on its own. Bits are MSB first, as in the pages.
#pragma once

#include <cstddef>
#include <vector>

#include "wintypes.h"

class ImgOrReducer {
public:
    // lo and hi hold count entries each, with 0 <= lo[X] < hi[X] <= srcWidth.
    // May throw std::bad_alloc.
    ImgOrReducer(const int* lo, const int* hi, int count, int srcWidth);

    // ORs rows[0 .. rowCount) (rowCount >= 1; each byte XORed with flip first),
    // reduces that row and writes the count destination bits to out, complemented
    // when invert is set. The bits after the last one in its byte are 0; bytes
    // after that are not touched.
    void Reduce(const BYTE* const* rows, int rowCount, BYTE flip, bool invert, BYTE* out);

private:
    struct Run {
        int x;      // first destination column
        int count;  // destination columns
        int src;    // first source column
        int log2;   // width of every span as a power of two; -1: column by column
    };
    std::vector<Run> m_runs;
    std::vector<int> m_lo, m_hi;
    std::vector<BYTE> m_or;  // the ORed row, with slack for 64-bit reads past its end
    int m_count = 0;
    size_t m_srcBytes = 0;
};
