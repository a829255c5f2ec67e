/*
 * Builds the legend of a comparison as an enhanced metafile, from settings held as INI text.
 * CompareLegendSettings writes that text; MakeCompareLegend has MeasureCompareLegend turn it into
 * pixel sizes and positions at 300 dpi, records the drawing from this layout and rewrites the
 * metafile header to the same size. Measuring has to come first, because the size of the box
 * depends on the extent of its texts. Both steps create their fonts through MakeFont with the same
 * cell, weight and face, which keeps the drawn text in the places measured for it.
 */
#include "output/comparelegend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "afx.h"
#include "afxwin.h"
#include "common/inidata.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"

namespace {

constexpr double kDpi = 300.0;
constexpr int kCorner = 25;
constexpr int kMaxRows = 1000;

// Settings of any size are clamped so that the arithmetic stays in range;
// the side check then refuses what is too large.
int Clamp(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }
// Takes tenths of a millimetre and rounds to the nearest pixel: 80 is 94.49 and gives 94, 60 is
// 70.87 and gives 71.
int TenthMmToPixels(int s) { return static_cast<int>(std::trunc(s / 254.0 * kDpi + 0.5)); }
int MmToPixels(double s) { return static_cast<int>(std::trunc(s / 25.4 * kDpi + 0.5)); }

// Reads typed values from the settings. A missing key reads as empty text, which becomes 0 as a
// number, before clamping, and black as a colour.
class CLegendSettings {
public:
    explicit CLegendSettings(const CString& text) : m_ini(text, FALSE, TRUE, CIniData::tolerantBuild) {}
    CString Text(LPCTSTR section, LPCTSTR key) {
        CString v;
        if (!m_ini.GetValue(section, key, v)) return CString();
        return v;
    }
    int Int(LPCTSTR section, LPCTSTR key, int lo = -1000000, int hi = 1000000) {
        return Clamp(std::atoll(Text(section, key).GetString()), lo, hi);
    }
    COLORREF Color(LPCTSTR section, LPCTSTR key) {
        int r = 0, g = 0, b = 0;
        // sscanf stops at the first part it cannot read and leaves the rest at 0, so 255;40 gives
        // RGB(255, 40, 0).
        std::sscanf(Text(section, key).GetString(), "%d;%d;%d", &r, &g, &b);
        return RGB(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    }

private:
    CIniData m_ini;
};

// The text with every A5 A5 pair turned into a line break, and the count.
CString MakeBreaks(const CString& text, int* breaks) {
    CString out;
    *breaks = 0;
    const char* s = text.GetString();
    const int n = text.GetLength();
    for (int i = 0; i < n; ++i) {
        // The bytes are compared unsigned because a plain char may be negative for 0xA5. The extra
        // step of i consumes the second byte, so three in a row give one break and one ordinary
        // character.
        if (static_cast<unsigned char>(s[i]) == 0xA5 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0xA5) {
            out += "\r\n";
            ++*breaks;
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

BOOL MakeFont(CFont& font, int cell, int weight, const CString& face) {
    return font.CreateFont(cell, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, FF_SWISS, face);
}

CSize MeasureText(CDC* dc, const CString& text) {
    CRect r(0, 0, 0, 0);
    // DT_CALCRECT only fits the rectangle to the text and draws nothing; line breaks add to its
    // height.
    dc->DrawText(text, &r, DT_CALCRECT | DT_NOCLIP);
    return CSize(r.Width(), r.Height());
}

// The recorded metafile with its header set to the legend's size: bounds in
// pixels, frame in 0.01 mm, the reference device of W x H pixels.
HENHMETAFILE RewriteHeader(HENHMETAFILE emf, int w, int h) {
    // The handle passed in is consumed: on success it is deleted and a new one returned, on
    // failure it comes back itself, so the caller owns just the returned one.
    const UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    if (size < sizeof(ENHMETAHEADER)) return emf;
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(emf, size, bits.data());
    ENHMETAHEADER header;
    std::memcpy(&header, bits.data(), sizeof header);
    header.rclBounds = {0, 0, w, h};
    // Fractions are cut off here and again in the whole millimetres: w = 400 gives 3386.67 and so
    // 3386, then 33 mm and 33000 micrometres.
    header.rclFrame = {0, 0, static_cast<LONG>(w / kDpi * 25.4 * 100), static_cast<LONG>(h / kDpi * 25.4 * 100)};
    header.szlDevice = {w, h};
    header.szlMillimeters = {header.rclFrame.right / 100, header.rclFrame.bottom / 100};
    header.szlMicrometers = {header.szlMillimeters.cx * 1000, header.szlMillimeters.cy * 1000};
    std::memcpy(bits.data(), &header, sizeof header);
    HENHMETAFILE fixed = SetEnhMetaFileBits(size, bits.data());
    if (!fixed) return emf;
    DeleteEnhMetaFile(emf);
    return fixed;
}

}  // namespace

CString CompareLegendSettings() {
    const CString header = AfxLoadStringOr(508, "Information");
    const CString names[3] = {AfxLoadStringOr(509, "Unchanged"), AfxLoadStringOr(510, "Deleted"),
                              AfxLoadStringOr(511, "Added")};
    static const char* const colours[3] = {"32;32;32", "255;0;0", "0;0;255"};
    CIniData ini("", TRUE, TRUE, CIniData::tolerantBuild);
    ini.SetValue("Main", "Header", header);
    ini.SetValue("Main", "HeaderFont", "Arial");
    ini.SetValue("Main", "HeaderSize", "80");
    ini.SetValue("Main", "Size", "20;8");
    ini.SetValue("Main", "Margins", "3");
    ini.SetValue("Main", "Frame", "2");
    ini.SetValue("Main", "FrameColor", "0;0;255");
    ini.SetValue("Main", "BackgrColor", "220;220;255");
    ini.SetValue("Main", "Font", "Arial");
    ini.SetValue("Main", "FontSize", "60");
    ini.SetValue("Main", "Legs", "3");
    for (int i = 0; i < 3; ++i) {
        CString section;
        section.Format("Leg%d", i + 1);
        ini.SetValue(section, "Description", names[i]);
        ini.SetValue(section, "Color", colours[i]);
        ini.SetValue(section, "FillType", "-1");
    }
    // The entries are read back as text through the object's file, so they are flushed to it
    // first.
    ini.Flush();
    CString text;
    if (CFile* f = ini.GetFile()) {
        const auto n = static_cast<UINT>(f->GetLength());
        std::vector<char> buf(n);
        if (n) f->Read(buf.data(), n);
        text = CString(buf.data(), static_cast<int>(n));
    }
    return text;
}

BOOL MeasureCompareLegend(const CString& settings, CDC* measure, CCompareLegendLayout& out) {
    out = CCompareLegendLayout();
    CDC own;
    if (!measure) {
        if (!own.CreateCompatibleDC(nullptr)) return FALSE;
        measure = &own;
    }
    CLegendSettings ini(settings);
    out.header = ini.Text("Main", "Header");
    out.headerFace = ini.Text("Main", "HeaderFont");
    out.face = ini.Text("Main", "Font");
    out.headerCell = TenthMmToPixels(ini.Int("Main", "HeaderSize", 0, 100000));
    out.rowCell = TenthMmToPixels(ini.Int("Main", "FontSize", 0, 100000));
    int swW = 0, swH = 0;
    std::sscanf(ini.Text("Main", "Size").GetString(), "%d;%d", &swW, &swH);
    swW = std::clamp(swW, 0, 10000);
    swH = std::clamp(swH, 0, 10000);
    out.swatch = CSize(MmToPixels(swW), MmToPixels(swH));
    const int margins = ini.Int("Main", "Margins", 0, 10000);
    out.margin = MmToPixels(margins);
    out.frameWidth = ini.Int("Main", "Frame", 0, 1000);
    out.frameColor = ini.Color("Main", "FrameColor");
    out.background = ini.Color("Main", "BackgrColor");
    const int legs = ini.Int("Main", "Legs", 0, kMaxRows);

    CFont headerFont, rowFont;
    if (!out.header.IsEmpty()) {
        if (!MakeFont(headerFont, out.headerCell, FW_BOLD, out.headerFace)) return FALSE;
        CFont* old = measure->SelectObject(&headerFont);
        out.headerSize = MeasureText(measure, out.header);
        // The old font goes back before headerFont is destroyed, as a GDI object should not be
        // deleted while it is selected.
        measure->SelectObject(old);
    }
    if (!MakeFont(rowFont, out.rowCell, FW_NORMAL, out.face)) return FALSE;
    CFont* old = measure->SelectObject(&rowFont);
    long long extraTotal = 0;
    for (int i = 1; i <= legs; ++i) {
        CString section;
        section.Format("Leg%d", i);
        CCompareLegendRow row;
        int b1 = 0, b2 = 0;
        row.text1 = MakeBreaks(ini.Text(section, "Description"), &b1);
        row.text2 = MakeBreaks(ini.Text(section, "Description2"), &b2);
        row.color = ini.Color(section, "Color");
        row.fillType = ini.Int(section, "FillType");
        const CSize t1 = MeasureText(measure, row.text1);
        int rowWidth = t1.cx, h = t1.cy;
        if (!row.text2.IsEmpty()) {
            out.columns = 4;
            const CSize t2 = MeasureText(measure, row.text2);
            rowWidth = t1.cx + t2.cx;
            h = std::max(h, static_cast<int>(t2.cy));
            out.widestText2 = std::max(out.widestText2, static_cast<int>(t2.cx));
        }
        out.widestText1 = std::max(out.widestText1, static_cast<int>(t1.cx));
        out.widestRow = std::max(out.widestRow, rowWidth);
        const int lines = std::max(b1, b2);
        // The height of one line is already covered by the swatch, so a broken text adds only the
        // rest: with h = 142 and one break, 142 - 71 = 71 extra pixels.
        if (lines > 0) row.extraHeight = h - static_cast<int>(std::trunc(h / double(lines + 1) + 0.5));
        extraTotal += row.extraHeight;
        out.rows.push_back(row);
    }
    measure->SelectObject(old);
    // A long first text in one row and a long second text in another: the
    // second column starts after the widest first text, so the swatches
    // start after the widest second text from there.
    if (out.columns == 4) out.widestRow = std::max(out.widestRow, out.widestText1 + out.widestText2);

    long long w = MmToPixels(double(margins) * out.columns + swW) + static_cast<long long>(out.widestRow);
    // Millimetres are summed before rounding: margins of 3, three rows and a swatch height of 8
    // make 36 mm or 425 pixels, while the row steps below, rounded one by one, add up to 4 * 35 +
    // 3 * 94 = 422. The sums are 64-bit so that the side limit is tested before narrowing.
    long long h = MmToPixels(double(margins) * (legs + 1) + double(legs) * swH) + extraTotal;
    if (!out.header.IsEmpty()) {
        // The header can widen the legend, and it takes one margin of its own on top of those
        // counted for the rows.
        w = std::max<long long>(w, out.headerSize.cx + 2LL * out.margin);
        h += out.headerSize.cy + out.margin;
    }
    if (w <= 0 || h <= 0 || w > kMaxLegendSide || h > kMaxLegendSide) return FALSE;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);

    // Where the rows go.
    int top = out.header.IsEmpty() ? 0 : out.headerSize.cy + out.margin;
    for (CCompareLegendRow& row : out.rows) {
        const int left = out.margin * (out.columns - 1) + out.widestRow;
        row.swatch = CRect(left, top + out.margin, left + out.swatch.cx, top + out.margin + out.swatch.cy);
        // Centres the first text line on the swatch: a swatch of 94 and a cell of 71 put it 47 -
        // 35 = 12 pixels below the swatch's top.
        const int textTop = row.swatch.top + out.swatch.cy / 2 - out.rowCell / 2;
        row.text1At = CPoint(out.margin, textTop);
        row.text2At = CPoint(out.widestText1 + 2 * out.margin, textTop);
        top += out.swatch.cy + row.extraHeight + out.margin;
    }
    return TRUE;
}

// Draws four outlines from light to dark, shifted by 4 pixels, each 1 pixel further in than the
// one before. The hollow brush leaves the inside untouched, so callers draw the shape itself
// afterwards.
void DrawShadow(CDC* dc, const CRect& rect) {
    if (!dc) return;
    static const int greys[4] = {172, 153, 134, 115};
    CRect r = rect;
    r.OffsetRect(4, 4);
    const HGDIOBJ oldBrush = ::SelectObject(dc->GetSafeHdc(), ::GetStockObject(HOLLOW_BRUSH));
    for (int grey : greys) {
        CPen pen(PS_SOLID, 2, RGB(grey, grey, grey));
        CPen* prev = dc->SelectObject(&pen);
        dc->RoundRect(&r, CPoint(kCorner, kCorner));
        dc->SelectObject(prev);
        r.DeflateRect(1, 1);
    }
    ::SelectObject(dc->GetSafeHdc(), oldBrush);
}

// Returns a metafile handle owned by the caller, or null when the measuring, the reference context
// or the recording fails.
HENHMETAFILE MakeCompareLegend(const CString& settings, CDC* measure) {
    CCompareLegendLayout layout;
    if (!MeasureCompareLegend(settings, measure, layout)) return nullptr;
    const int w = layout.width, h = layout.height;

    CDC ref;
    CBitmap white;
    if (!ref.CreateCompatibleDC(nullptr) || !white.CreateBitmap(w, h, 1, 1, nullptr)) return nullptr;
    // The reference context gives the recording its device sizes; nothing is
    // drawn into its bitmap.
    CBitmap* oldBitmap = ref.SelectObject(&white);
    const CRect frame(0, 0, static_cast<int>(std::trunc(w / kDpi * 2540 + 0.5)),
                      static_cast<int>(std::trunc(h / kDpi * 2540 + 0.5)));
    // The \0 in the literal and its own terminator make the double null that ends a metafile
    // description.
    HDC hdc = CreateEnhMetaFile(ref.GetSafeHdc(), nullptr, &frame, "ZOVLegend\0");
    if (!hdc) {
        ref.SelectObject(oldBitmap);
        return nullptr;
    }
    CDC dc;
    dc.Attach(hdc);
    dc.SetMapMode(MM_TEXT);
    dc.SetPolyFillMode(WINDING);

    // The box.
    const CRect box(0, 0, w - 5, h - 5);
    // The box stops 5 pixels short of w and h to leave room for the shadow's shift of 4.
    DrawShadow(&dc, box);
    {
        CBrush back(layout.background);
        CPen outline(PS_SOLID, layout.frameWidth, layout.frameColor);
        CBrush* oldBrush = dc.SelectObject(&back);
        CPen* oldPen = dc.SelectObject(&outline);
        dc.RoundRect(&box, CPoint(kCorner, kCorner));
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    }
    dc.SetBkColor(layout.background);
    dc.SetBkMode(OPAQUE);
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&black);

    if (!layout.header.IsEmpty()) {
        CFont font;
        if (MakeFont(font, layout.headerCell, FW_BOLD, layout.headerFace)) {
            CFont* old = dc.SelectObject(&font);
            CRect at(layout.margin, layout.margin, layout.margin + layout.headerSize.cx,
                     layout.margin + layout.headerSize.cy);
            dc.DrawText(layout.header, &at, DT_NOCLIP);
            dc.SelectObject(old);
        }
    }
    CFont rowFont;
    const BOOL haveFont = MakeFont(rowFont, layout.rowCell, FW_NORMAL, layout.face);
    CFont* oldFont = haveFont ? dc.SelectObject(&rowFont) : nullptr;
    for (const CCompareLegendRow& row : layout.rows) {
        // An empty rectangle is enough: DT_NOCLIP lets the text run past it, and only its corner
        // matters.
        CRect t1(row.text1At, CSize(0, 0));
        dc.DrawText(row.text1, &t1, DT_NOCLIP);
        if (layout.columns == 4 && !row.text2.IsEmpty()) {
            CRect t2(row.text2At, CSize(0, 0));
            dc.DrawText(row.text2, &t2, DT_NOCLIP);
        }
        DrawShadow(&dc, row.swatch);
        // The stock brush puts white under the fill. The brush it replaces is selected again at
        // the end of the loop body, before fill is destroyed.
        const HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(WHITE_BRUSH));
        dc.RoundRect(&row.swatch, CPoint(kCorner, kCorner));
        CBrush fill;
        // Hatch styles run from 0 to HS_DIAGCROSS; a value outside them, such as the -1 of the
        // default settings, gives a solid fill.
        if (row.fillType < 0 || row.fillType > HS_DIAGCROSS) fill.CreateSolidBrush(row.color);
        else fill.CreateHatchBrush(row.fillType, row.color);
        dc.SelectObject(&fill);
        // A hatch lies over the white swatch, its gaps left white.
        dc.SetBkMode(TRANSPARENT);
        dc.RoundRect(&row.swatch, CPoint(kCorner, kCorner));
        // Back to opaque for the next row's text, which is drawn on the background colour of the
        // box.
        dc.SetBkMode(OPAQUE);
        ::SelectObject(hdc, oldBrush);
    }
    if (oldFont) dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    // Detach comes before closing: CloseEnhMetaFile ends the handle, and dc must not delete it
    // again when it is destroyed.
    dc.Detach();
    HENHMETAFILE emf = CloseEnhMetaFile(hdc);
    ref.SelectObject(oldBitmap);
    if (!emf) return nullptr;
    return RewriteHeader(emf, w, h);
}
