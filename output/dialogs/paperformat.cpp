/*
 * Copies the program's paper table once, on first use, and serves it by row, so a GetPaperFormat
 * index, a paper table index and a row of an empty, unsorted combo box are the same number.
 */
#include "output/dialogs/paperformat.h"

#include <array>

#include "afxcmn.h"
#include "raster/dialogs/papersize.h"

namespace {

const std::array<PaperFormat, kPaperFormatCount>& Table() {
    static const std::array<PaperFormat, kPaperFormatCount> table = [] {
        std::array<PaperFormat, kPaperFormatCount> t{};
        for (int i = 0; i < kPaperFormatCount; ++i) {
            const PaperSize* s = GetPaperSize(i);
            // An index without a paper size keeps its row with 0 x 0, so later rows do not shift.
            t[static_cast<size_t>(i)] = PaperFormat{PaperTableText(i), s ? s->width : 0, s ? s->height : 0};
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
