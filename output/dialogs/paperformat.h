// The paper formats every paper list of the print dialogs offers, indexed
// 0..30 as the combo boxes of the paper-format pop-up (438) and the
// print-to-raster dialog (442) list them. A label names the vertical size
// first ("A4  (210 x 297 mm)" is 297 mm wide); the sizes are those of the
// program's paper table.
#pragma once

#include "afxstr.h"

struct PaperFormat {
    const char* label;
    int x;  // horizontal size, world units of 1/10000 mm
    int y;  // vertical size
};

constexpr int kPaperFormatCount = 31;
// Row 0 .. 30; null outside.
const PaperFormat* GetPaperFormat(int index);
// Fills a combo box with the 31 labels in table order.
class CComboBox;
void FillPaperFormats(CComboBox* combo);
