// The paper-size table and the size lists of the raster size dialogs.
#include "raster/dialogs/papersize.h"

namespace {

// Sizes are in 1/10000 mm, so 2970000 is 297 mm and 254000 is one inch. The row order is shared:
// kTableTexts is indexed by the same row, and PaperListRow relies on B4 standing at row kPaperB4.
// Orientation differs between rows: A4 is wider than high, Letter higher than wide.
constexpr PaperSize kPapers[kPaperSizeCount] = {
    {"A5", 2100000, 1480000},       {"A4", 2970000, 2100000},      {"A4S", 2100000, 2970000},
    {"A3", 4200000, 2970000},       {"A3L", 5940000, 2970000},     {"A3LL", 8410000, 2970000},
    {"A3LLL", 11890000, 2970000},   {"A2", 5940000, 4200000},      {"A2S", 4200000, 5940000},
    {"A2L", 8410000, 4200000},      {"A2LL", 11890000, 4200000},   {"A1", 8410000, 5940000},
    {"A1L", 11890000, 5940000},     {"A0", 11890000, 8410000},     {"B5", 2570000, 1820000},
    {"B4", 3640000, 2570000},       {"Letter", 2159000, 2794000},  {"Legal", 2159000, 3556000},
    {"Executive", 1841500, 2667000}, {"ANSI A", 2794000, 2159000}, {"ANSI B", 4318000, 2794000},
    {"ANSI C", 5588000, 4318000},   {"ANSI D", 8636000, 5588000},  {"ANSI E", 11176000, 8636000},
    {"ANSI F", 10160000, 7112000},  {"ARCH A", 3048000, 2286000},  {"ARCH B", 4572000, 3048000},
    {"ARCH C", 6096000, 4572000},   {"ARCH D", 9144000, 6096000},  {"ARCH E", 12192000, 9144000},
    {"ARCH E1", 10668000, 7620000},
};

// Parallel to kPapers, so a row added or moved there needs the same change here. An array with too
// few texts still compiles and leaves null pointers at its end.
const char* const kTableTexts[kPaperSizeCount] = {
    "A5  (148 x 210 mm)",       "A4  (210 x 297 mm)",         "A4S  (297 x 210 mm)",
    "A3  (297 x 420 mm)",       "A3L  (297 x 594 mm)",        "A3LL  (297 x 841 mm)",
    "A3LLL  (297 x 1189 mm)",   "A2  (420 x 594 mm)",         "A2S  (594 x 420 mm)",
    "A2L  (420 x 841 mm)",      "A2LL  (420 x 1189 mm)",      "A1  (594 x 841 mm)",
    "A1L  (594 x 1189 mm)",     "A0  (841 x 1189 mm)",        "B5  (182 x 257 mm)",
    "B4  (257 x 364 mm)",       "Letter  (11 x 8 1/2 in.)",   "Legal  (14 x 8 1/2 in.)",
    "Executive  (10 1/2 x 7 1/4 in.)", "ANSI A (8 1/2 x 11 x  in.)", "ANSI B (11 x 17 in.)",
    "ANSI C (17 x 22 in.)",     "ANSI D (22 x 34 in.)",       "ANSI E (34 x 44 in.)",
    "ANSI F (28 x 40 in.)",     "ARCH A (9 x 12 in.)",        "ARCH B (12 x 18 in.)",
    "ARCH C (18 x 24 in.)",     "ARCH D (24 x 36 in.)",       "ARCH E (36 x 48 in.)",
    "ARCH E1 (30 x 42 in.)",
};

// Items 0 .. 17, the same in both dialogs.
const char* const kCommonTexts[18] = {
    "A5  (210 x 148 mm)",    "A4  (297 x 210 mm)",      "A4S  (210 x 297 mm)",    "A3  (420 x 297 mm)",
    "A3L  (594 x 297 mm)",   "A3LL  (841 x 297 mm)",    "A3LLL  (1189 x 297 mm)", "A2  (594 x 420 mm)",
    "A2S  (420 x 594 mm)",   "A2L  (841 x 420 mm)",     "A2LL  (1189 x 420 mm)",  "A1  (841 x 594 mm)",
    "A1L  (1189 x 594 mm)",  "A0  (1189 x 841 mm)",     "B5  (257 x 182 mm)",     "Letter  (8 1/2 x 11 in.)",
    "Legal  (8 1/2 x 14 in.)", "Executive  (7 1/4 x 10 1/2 in.)",
};
// Items 18 .. 29.
const char* const kChangeTexts[12] = {
    "ANSI A (8 1/2 x 11 in.)", "ANSI B (11 X 17 in.)", "ANSI C (17 X 22 in.)", "ANSI D (22 X 34 in.)",
    "ANSI E (34 X 44 in.)",    "ANSI F (28 X 40 in.)", "ARCH A (9 X 12 in.)",  "ARCH B (12 X 18 in.)",
    "ARCH C (18 X 24 in.)",    "ARCH D (24 X 36 in.)", "ARCH E (36 X 48 in.)", "ARCH E1 (30 X 42 in.)",
};
// Only the wording depends on the style. Item 19 reads as ANSI B in both lists and leads to row
// 20, which is 17 by 11 inches whichever text was shown.
const char* const kNewTexts[12] = {
    "ANSI A (11 x 8 1/2 x  in.)", "ANSI B (17 x 11 in.)", "ANSI C (22 x 17 in.)", "ANSI D (34 x 22 in.)",
    "ANSI E (44 x 34 in.)",       "ANSI F (40 x 28 in.)", "ARCH A (12 x 9 in.)",  "ARCH B (18 x 12 in.)",
    "ARCH C (24 x 18 in.)",       "ARCH D (36 x 24 in.)", "ARCH E (48 x 36 in.)", "ARCH E1 (42 x 30 in.)",
};

}  // namespace

const PaperSize* GetPaperSize(int row) { return row >= 0 && row < kPaperSizeCount ? &kPapers[row] : nullptr; }

const char* PaperTableText(int row) { return row >= 0 && row < kPaperSizeCount ? kTableTexts[row] : ""; }

int PaperListRow(int item) {
    if (item < 0 || item >= kPaperListCount) return -1;
    // Item 14 is row 14 (B5), item 15 skips B4 to row 16 (Letter), and the last item, 29, is row
    // 30.
    return item < kPaperB4 ? item : item + 1;
}

CString PaperListText(int item, PaperListStyle style) {
    if (item < 0 || item >= kPaperListCount) return CString();
    // The first 18 items share one text array; later ones are counted from 0 again in their own
    // arrays, so item 18 takes element 0, ANSI A.
    if (item < 18) return kCommonTexts[item];
    return style == PaperListStyle::ChangeRaster ? kChangeTexts[item - 18] : kNewTexts[item - 18];
}

std::vector<PRINTERPAPER> PaperTableAsPrinterPapers() {
    std::vector<PRINTERPAPER> out;
    for (int row = 0; row < kPaperSizeCount; ++row) {
        PRINTERPAPER p;
        p.label = kTableTexts[row];
        // Dividing by 100 turns 1/10000 mm into 1/100 mm, so 2970000 becomes 29700; no size in the
        // table leaves a remainder.
        p.width = kPapers[row].width / 100;
        p.height = kPapers[row].height / 100;
        out.push_back(p);
    }
    return out;
}

// The A4 width of 2970000 at 300 dpi is 3507.87 pixels and rounds to 3508. Dividing as double
// first keeps the fraction and avoids the int overflow that units times dpi could cause. Adding
// 0.5 rounds to nearest for lengths of zero or more.
int WorldToPixels(int units, int dpi) { return static_cast<int>(units / 254000.0 * dpi + 0.5); }
