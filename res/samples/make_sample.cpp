// Makes the sample drawing that scripts/run opens: an A3 landscape scan,
// 1 bit at 300 dpi (drawing frame, title block, a part outline with centre
// lines and dimensions, text), with markup on two layers, saved through the
// document object. Usage: morvalen_make_sample <path of the .qzj to write>.
#include <cstdio>
#include <cstring>

#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entline.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "vector/enttext.h"
#include "vector/vdb.h"

namespace {

// 420 x 297 mm at 300 dpi is 4960.6 x 3507.9 pixels, rounded.
constexpr int kWidth = 4961, kHeight = 3508, kDpi = 300;  // A3 landscape


int Px(double mm) { return static_cast<int>(mm * kDpi / 25.4 + 0.5); }
// Markup coordinates count ten-thousandths of a millimetre, so 140 mm is 1400000. The markup uses
// the same millimetre positions as DrawSheet.
int World(double mm) { return static_cast<int>(mm * 10000 + 0.5); }

// The height is in tenths of a millimetre: 35 is 3.5 mm, or 41 pixels. It is passed negative,
// which in GDI asks for the character height rather than the cell height. The old font goes back
// in before the new one is deleted, since a font must not be deleted while a context holds it.
void Text(HDC dc, int x, int y, int heightMm10, const char* text) {
    HFONT font = CreateFont(-Px(heightMm10 / 10.0), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    HFONT old = SelectObject(dc, font);
    TextOut(dc, x, y, text, -1);
    SelectObject(dc, old);
    DeleteObject(font);
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// The scanned sheet.
void DrawSheet(HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    HPEN thick = CreatePen(PS_SOLID, Px(0.7), 0);
    HPEN thin = CreatePen(PS_SOLID, Px(0.35), 0);
    HPEN centre = CreatePen(PS_DASHDOT, Px(0.25), 0);
    // With the null brush the rectangles and the ellipse are outlines only and cover nothing drawn
    // before them.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // This first return value is the context's own pen. The later calls hand back pens made here,
    // so their results are dropped.
    HPEN oldPen = SelectObject(dc, thick);
    // Frame 20 mm from the left (binding edge), 10 mm elsewhere.
    Rectangle(dc, Px(20), Px(10), Px(410), Px(287));
    // Title block 180 x 56 mm in the lower right corner.
    const int tl = Px(230), tt = Px(231), tr = Px(410), tb = Px(287);
    Rectangle(dc, tl, tt, tr, tb);
    SelectObject(dc, thin);
    // Three rules cut the 56 mm block into four rows of 14 mm.
    for (double y : {245.0, 259.0, 273.0}) Line(dc, tl, Px(y), tr, Px(y));
    Line(dc, Px(290), tt, Px(290), tb);
    Line(dc, Px(350), tt, Px(350), tb);
    Text(dc, Px(232), Px(233), 35, "Morvalen sample drawing");
    Text(dc, Px(232), Px(247), 25, "Bracket, side plate");
    Text(dc, Px(292), Px(261), 25, "Scale 1:1");
    Text(dc, Px(352), Px(261), 25, "A3");
    Text(dc, Px(232), Px(275), 25, "Drawing no. 1001-07");
    Text(dc, Px(352), Px(275), 25, "Sheet 1/1");
    // The part: an outline with a bore, centre lines and two dimensions.
    SelectObject(dc, thick);
    // The outline has to agree with the dimension texts below: 260 - 80 = 180 and 170 - 60 = 110.
    Rectangle(dc, Px(80), Px(60), Px(260), Px(170));
    Ellipse(dc, Px(150), Px(95), Px(190), Px(135));
    Line(dc, Px(80), Px(140), Px(110), Px(170));
    SelectObject(dc, centre);
    // The centre lines cross at (170, 115), the middle of the bore, and pass its rim by 10 mm at
    // either end.
    Line(dc, Px(140), Px(115), Px(200), Px(115));
    Line(dc, Px(170), Px(85), Px(170), Px(145));
    SelectObject(dc, thin);
    Line(dc, Px(80), Px(185), Px(260), Px(185));
    Line(dc, Px(80), Px(175), Px(80), Px(190));
    Line(dc, Px(260), Px(175), Px(260), Px(190));
    Text(dc, Px(162), Px(178), 35, "180");
    Line(dc, Px(275), Px(60), Px(275), Px(170));
    Line(dc, Px(265), Px(60), Px(280), Px(60));
    Line(dc, Px(265), Px(170), Px(280), Px(170));
    Text(dc, Px(277), Px(112), 35, "110");
    Text(dc, Px(80), Px(215), 35, "All edges deburred. Material S235JR, t = 8 mm.");
    // The context gets its own pen and brush back first, as a pen must not be deleted while it is
    // selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(thick);
    DeleteObject(thin);
    DeleteObject(centre);
}

// Review markup on two layers.
void AddMarkup(CQZVdb& db) {
    RegisterCurveKinds();
    const int review = db.FindOrAddLayer("Review", 0x0000FF, 1);
    const int notes = db.FindOrAddLayer("Notes", 0xFF0000, 1);
    // A 60 mm square centred on the bore at (170, 115).
    db.AddEntity(new CEntitySymbols(World(140), World(85), World(200), World(145), 0, 0, 0x0000FF, review, 0),
                 nullptr);
    db.AddEntity(new CEntityLine(World(215), World(80), World(195), World(100), 0x0000FF, review, TRUE), nullptr);
    db.AddEntity(new CEntityText(World(205), World(70), "Bore H7?", "Arial", 50, 400, FALSE, 0x0000FF, review),
                 nullptr);
    // Runs 2 mm outside the title block, which spans 230 to 410 mm across and 231 to 287 mm down.
    db.AddEntity(new CEntityRect(World(228), World(229), World(412), World(289), 0, 0xFF0000, notes, 0), nullptr);
    db.AddEntity(new CEntityText(World(300), World(222), "Revision B: new title block", "Arial", 40, 400, FALSE,
                                 0xFF0000, notes),
                 nullptr);
}

}  // namespace

int main(int argc, char** argv) {

    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <sample.qzj>\n", argv[0]);
        return 2;
    }
    CQentXPDoc doc;
    // The document lives on the stack, so it must not delete itself.
    doc.m_bAutoDelete = FALSE;
    auto* raster = new CRaster(kDpi, 0, kWidth, kHeight, 0, 0);
    if (!raster->IsLoaded()) {
        std::fprintf(stderr, "the raster cannot be made\n");
        // The document does not have the raster yet, so it is freed here.
        delete raster;
        return 1;
    }
    HDC dc = raster->GetDC();
    DrawSheet(dc);
    raster->ReleaseDC();
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
    AddMarkup(*vdb);
    doc.TakeVectorDatabase(vdb);
    // A raster the document may already have is freed first, since assigning over the pointer
    // would lose it. Deleting null does nothing.
    delete doc.m_pRaster;
    doc.m_pRaster = raster;
    // The link has to run both ways, document to raster and back, before the document is saved.
    raster->m_pOwnerDoc = &doc;
    doc.m_nKind = 2;
    if (!doc.OnSaveDocument(argv[1])) {
        std::fprintf(stderr, "%s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
