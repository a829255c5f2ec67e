// Makes the docking bars' folders beside the program: the symbol library
// "Symbols/Fire/" (fire-safety signs recorded as enhanced metafiles), the
// paper templates "PaperViews/" (A4 upright and A3 landscape sheets, each
// with its frame and fill-in texts on the layer "Attribute") and
// "Examples/" with the sample drawing. Usage:
//   morvalen_make_bars <program folder> [<sample drawing>]
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/gdi/emf.h"
#include "platform/winapi/atomicfile.h"
#include "vector/entline.h"
#include "vector/entrect.h"
#include "vector/enttext.h"
#include "vector/vdb.h"

namespace fs = std::filesystem;

namespace {

int World(double mm) { return static_cast<int>(mm * 10000 + 0.5); }

// A sign 100 x 100 units: a filled square in the colour with a white mark
// drawn by mark.
template <class Mark>
bool WriteSign(const fs::path& path, COLORREF colour, Mark mark) {
    RECT frame{0, 0, 1000, 1000}; // 10 x 10 mm
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, "Morvalen\0Symbol\0");
    HBRUSH brush = CreateSolidBrush(colour);
    RECT box{0, 0, 100, 100};
    FillRect(dc, &box, brush);
    DeleteObject(brush);
    HPEN pen = CreatePen(PS_SOLID, 8, RGB(255, 255, 255));
    HPEN oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    mark(dc);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    const UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::string bits(size, '\0');
    GetEnhMetaFileBits(emf, size, reinterpret_cast<BYTE*>(bits.data()));
    DeleteEnhMetaFile(emf);
    return morvalen::winapi::WriteFileAtomic(path.string(), bits).Ok();
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

bool WriteSymbols(const fs::path& folder) {
    constexpr COLORREF kRed = RGB(200, 30, 30), kGreen = RGB(20, 140, 60);
    bool ok = true;
    ok &= WriteSign(folder / "Extinguisher.emf", kRed, [](HDC dc) {
        Rectangle(dc, 38, 30, 62, 85);
        Line(dc, 50, 30, 50, 18);
        Line(dc, 50, 18, 70, 14);
    });
    ok &= WriteSign(folder / "Hydrant.emf", kRed, [](HDC dc) {
        Ellipse(dc, 25, 25, 75, 75);
        Line(dc, 50, 25, 50, 75);
        Line(dc, 25, 50, 75, 50);
    });
    ok &= WriteSign(folder / "Alarm.emf", kRed, [](HDC dc) {
        Ellipse(dc, 30, 30, 70, 70);
        Line(dc, 50, 40, 50, 55);
        Line(dc, 20, 20, 30, 30);
        Line(dc, 80, 20, 70, 30);
    });
    ok &= WriteSign(folder / "Exit.emf", kGreen, [](HDC dc) {
        Rectangle(dc, 20, 20, 50, 80);
        Line(dc, 55, 50, 85, 50);
        Line(dc, 85, 50, 72, 38);
        Line(dc, 85, 50, 72, 62);
    });
    return ok;
}

// A sheet w x h mm: its edge on layer 0, the frame 10 mm inside (20 mm at
// the binding edge) and the title block's texts on "Attribute".
bool WriteTemplate(const fs::path& path, int w, int h) {
    CQZVdb db;
    db.AddEntity(new CEntityRect(0, 0, World(w), World(h), 0, 0, 0, 0), nullptr);
    const int attr = db.FindOrAddLayer("Attribute", 0xFF0000, 1);
    db.AddEntity(new CEntityRect(World(20), World(10), World(w - 10), World(h - 10), 0, 0, attr, 0), nullptr);
    const int left = w - 10 - 120, top = h - 10 - 30;
    db.AddEntity(new CEntityRect(World(left), World(top), World(w - 10), World(h - 10), 0, 0, 0, 0), nullptr);
    db.AddEntity(new CEntityLine(World(left), World(top + 10), World(w - 10), World(top + 10), 0, 0, FALSE), nullptr);
    db.AddEntity(new CEntityLine(World(left), World(top + 20), World(w - 10), World(top + 20), 0, 0, FALSE), nullptr);
    const struct {
        int dy;
        const char* text;
    } texts[] = {{2, "Title"}, {12, "Drawing number"}, {22, "Drawn by"}};
    for (const auto& t : texts)
        db.AddEntity(new CEntityText(World(left + 2), World(top + t.dy), t.text, "Arial", 35, 400, FALSE, 0, attr),
                     nullptr);
    return db.Save(path.filename().string().c_str(), path.string().c_str(), TRUE, FALSE) != FALSE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <program folder> [<sample drawing>]\n", argv[0]);
        return 2;
    }
    const fs::path program = argv[1];
    RegisterCurveKinds();
    std::error_code ec;
    for (const char* sub : {"Symbols/Fire", "PaperViews", "Examples"}) fs::create_directories(program / sub, ec);
    bool ok = WriteSymbols(program / "Symbols" / "Fire");
    ok &= WriteTemplate(program / "PaperViews" / "A4.qzj", 210, 297);
    ok &= WriteTemplate(program / "PaperViews" / "A3.qzj", 420, 297);
    if (argc == 3) {
        fs::copy_file(argv[2], program / "Examples" / fs::path(argv[2]).filename(),
                      fs::copy_options::overwrite_existing, ec);
        ok &= !ec;
    }
    if (!ok) std::fprintf(stderr, "the bars' folders could not all be written in %s\n", argv[1]);
    return ok ? 0 : 1;
}
