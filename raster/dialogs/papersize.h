// The paper sizes shared by every paper-size list of the program (31 rows,
// width and height in world units of 1/10000 mm), and the size lists of the
// raster size dialogs, which offer every row but B4.
#pragma once

#include <vector>

#include "afxstr.h"
#include "platform/gdi/printers.h"

struct PaperSize {
    const char* name;
    int width;   // world units
    int height;  // world units
};

constexpr int kPaperSizeCount = 31;
// Row kPaperB4 is left out of the raster size lists.
constexpr int kPaperB4 = 15;
constexpr int kPaperListCount = kPaperSizeCount - 1;

// Row 0 .. 30; null outside.
const PaperSize* GetPaperSize(int row);
// The text that names a row in the lists over the whole table, the vertical
// size first ("A4  (210 x 297 mm)" is 297 mm wide); "" outside.
const char* PaperTableText(int row);

// The table row of a size-list item (item i is row i below B4, row i + 1 from
// there on); -1 for an item outside the list.
int PaperListRow(int item);

// The text of a size-list item. The two raster size dialogs word the ANSI and
// ARCH items differently: the change dialog as portrait "ANSI B (11 X 17 in.)",
// the new-raster dialog as landscape "ANSI B (17 x 11 in.)".
enum class PaperListStyle { ChangeRaster, NewRaster };
CString PaperListText(int item, PaperListStyle style);

// The 31 rows as the papers of the file printers (SetFilePrinterPapers):
// each row's text, its width and height in 1/100 mm as the row gives them.
std::vector<PRINTERPAPER> PaperTableAsPrinterPapers();

// Pixels of a length in world units at a resolution: (int)(units / 254000 * dpi + 0.5).
int WorldToPixels(int units, int dpi);
