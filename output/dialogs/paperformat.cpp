#include "output/dialogs/paperformat.h"

#include <array>

#include "afxcmn.h"
#include "raster/dialogs/papersize.h"

namespace {

const char* const kLabels[kPaperFormatCount] = {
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

const std::array<PaperFormat, kPaperFormatCount>& Table() {
    static const std::array<PaperFormat, kPaperFormatCount> table = [] {
        std::array<PaperFormat, kPaperFormatCount> t{};
        for (int i = 0; i < kPaperFormatCount; ++i) {
            const PaperSize* s = GetPaperSize(i);
            t[static_cast<size_t>(i)] = PaperFormat{kLabels[i], s ? s->width : 0, s ? s->height : 0};
        }
        return t;
    }();
    return table;
}

}  // namespace

const PaperFormat* GetPaperFormat(int index) {
    return index >= 0 && index < kPaperFormatCount ? &Table()[static_cast<size_t>(index)] : nullptr;
}

void FillPaperFormats(CComboBox* combo) {
    if (!combo) return;
    for (const PaperFormat& f : Table()) combo->AddString(f.label);
}
