// Pens (widths, colours, the current pen, the width unit) and line types with
// their dash patterns, and the drawing pen built from them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cadexchange/hpgl/hpgl_impl.h"

namespace morvalen::hpgl {

// Pen numbers beyond the 256 pens wrap around; negative ones are pen 0.
int Converter::PenNumber(int64_t value) {
    // The result is used as an index into widths_ and colours_, so it has to stay below kPens:
    // 257000 becomes 257 and then pen 1.
    int64_t n = value / 1000;
    return n < 0 ? 0 : static_cast<int>(n % kPens);
}

int Converter::DefaultWidthUm() const {
    if (!relativeWidth_) return 232;
    // A thousandth of the P1-P2 diagonal. diag_ / 40000 is its length in millimetres, and the same
    // figure in micrometres is that thousandth: 10000000 gives 250. The cap keeps the value within
    // int.
    return static_cast<int>(std::min(std::floor(static_cast<double>(diag_) / 40000 + 0.5), 1e9));
}

// A negative n keeps the current pen and merely rebuilds it, as callers need after changing its
// width, colour or dashes.
void Converter::SelectPen(int n) {
    if (n >= 0) pen_ = n % kPens;
    // Widths are kept in hundredths of a millimetre: 23 is 0.23 mm, which is cut to 5 device
    // units.
    int w = DeviceLength(widths_[pen_] / 100.0);
    if (w < 0) w = 0;
    HPEN made;
    if (dashes_.empty()) {
        made = CreatePen(PS_SOLID, w, colours_[pen_]);
    } else {
        LOGBRUSH lb{BS_SOLID, colours_[pen_], 0};
        std::vector<DWORD> styles(dashes_.begin(), dashes_.end());
        made = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, static_cast<DWORD>(w), &lb, static_cast<DWORD>(styles.size()),
                            styles.data());
    }
    // If no pen could be made, the previous one stays selected and owned.
    if (!made) return;
    // The new pen goes into the page first, because GDI should not be asked to delete a pen that
    // is still selected.
    if (page_) ::SelectObject(page_->m_hDC, made);
    if (gdiPen_) DeleteObject(gdiPen_);
    gdiPen_ = made;
}

void Converter::ApplyPenWidth(int um, int pen) {
    if (keepWidths_) return;
    // Micrometres to hundredths of a millimetre, cut: 232 becomes 23. A negative pen number stands
    // for all pens.
    int w = um / 10;
    if (pen < 0) std::fill(widths_, widths_ + kPens, w);
    else widths_[pen] = w;
    if (pen < 0 || pen == pen_) SelectPen(-1);
}

void Converter::SetLineType(int64_t type, int64_t length, int64_t mode) {
    bool lengthValid = length >= 1 && length <= 1279999;
    // A length out of range counts as not given, so the same type with such a length changes
    // nothing.
    if (type == ltType_ && (!lengthValid || length == ltLength_)) return;
    if (lengthValid) ltLength_ = length;
    ltType_ = type;
    ltMode_ = mode;
    // A pen that is down is lifted before the dashes change and lowered again once the new GDI pen
    // is selected.
    bool down = !penUp_;
    if (down) PenUp();
    // Pattern length in micrometres. In mode 0 it is a percentage of the diagonal: 4000 (4 %) of
    // 10000000 (250 mm) gives 10000, or 10 mm. Otherwise millimetres x 1000 are micrometres
    // already.
    double l = ltMode_ == 0 ? static_cast<double>(ltLength_) * static_cast<double>(diag_) / 10000 / 400
                            : static_cast<double>(ltLength_);
    BuildDashes(ltType_, l);
    SelectPen(-1);
    if (down) PenDown();
}

void Converter::BuildDashes(int64_t type, double lengthUm) {
    // An empty list means a solid line to SelectPen, so types 0 and 70 return with it empty.
    dashes_.clear();
    if (type == 0 || type == 70000) return;
    int64_t row = type / 1000;
    if (row < 1 || row > 8) return;
    const int* entries = ltTable_[row - 1];
    for (int i = 0; i < 8 && entries[i] != -1; ++i) {
        // Entries are percentages of the pattern length: 25 of 10000 um is 2.5 mm, or 59 units. An
        // entry of 0 still gets one unit.
        int d = DeviceLength(entries[i] / 100.0 * lengthUm / 1000);
        dashes_.push_back(std::max(d, 1));
    }
}

void Converter::DoSP() {
    int64_t v;
    int n = 0;
    if (ParameterFollows() && ReadNumber(v)) n = PenNumber(v);
    SelectPen(n);
    EndInstruction();
}

void Converter::DoPC() {
    int64_t v[4];
    int count = 0;
    while (count < 4 && ParameterFollows() && ReadNumber(v[count])) ++count;
    // No parameter resets all colours, one resets that pen, four set it; two or three change
    // nothing. keepColours_ blocks the setting but not the resets.
    if (count == 0) {
        std::copy(defaults_, defaults_ + kPens, colours_);
    } else if (count == 1) {
        int p = PenNumber(v[0]);
        colours_[p] = defaults_[p];
    } else if (count == 4 && !keepColours_) {
        int p = PenNumber(v[0]);
        auto byte = [](int64_t x) { return static_cast<DWORD>((x / 1000) & 0xFF); };
        // COLORREF has red in the low byte: 255, 128, 0 gives 0x0080FF. Components wrap at 256.
        colours_[p] = byte(v[1]) | (byte(v[2]) << 8) | (byte(v[3]) << 16);
    }
    SelectPen(-1);
    EndInstruction();
}

void Converter::DoPW() {
    int64_t v, p;
    double um;
    if (!ParameterFollows()) {
        um = DefaultWidthUm();
    } else if (!ReadNumber(v)) {
        EndInstruction();
        return;
    } else if (!relativeWidth_) {
        // Millimetres x 1000 are micrometres: PW 0.35 arrives as 350 and is stored as 35.
        um = static_cast<double>(v);
    } else {
        um = std::floor(static_cast<double>(diag_) * static_cast<double>(v) / 40000 / 100 + 0.5);
    }
    if (um < 64) um = 64;
    // Too thin is raised to 64 um, but too thick falls back to the default width, not to the
    // limit.
    if (um > 10000) um = DefaultWidthUm();
    curWidthUm_ = static_cast<int>(um);
    int pen = -1;
    if (ParameterFollows() && ReadNumber(p)) pen = PenNumber(p);
    ApplyPenWidth(curWidthUm_, pen);
    EndInstruction();
}

void Converter::DoWU() {
    int64_t v = 0;
    if (ParameterFollows() && !ReadNumber(v)) v = 0;
    relativeWidth_ = v != 0;
    // Changing the unit discards the widths set so far: each pen gets the default of the new unit,
    // unless keepWidths_ is set.
    curWidthUm_ = DefaultWidthUm();
    ApplyPenWidth(curWidthUm_, -1);
    EndInstruction();
}

void Converter::DoLT() {
    if (!ParameterFollows()) {
        SetLineType(70000, 4000, 0);
        EndInstruction();
        return;
    }
    int64_t type, length = 4000, mode = 0;
    if (!ReadInteger(type)) {
        EndInstruction();
        return;
    }
    // A negative type is drawn with the pattern of its positive number.
    type = std::llabs(type);
    if (ParameterFollows() && !ReadNumber(length)) length = 4000;
    if (ParameterFollows() && !ReadInteger(mode)) mode = 0;
    // Only the line types the table has: 0, 1 to 8 and 70.
    if (type == 0 || type == 70000 || (type >= 1000 && type <= 8000)) SetLineType(type, length, mode);
    EndInstruction();
}

void Converter::DoUL() {
    if (!ParameterFollows()) {
        DefaultLineTypes();
        EndInstruction();
        return;
    }
    int64_t index;
    if (!ReadInteger(index)) {
        EndInstruction();
        return;
    }
    index /= 1000;
    int values[8];
    int n = 0;
    int64_t v;
    while (n < 8 && ParameterFollows() && ReadNumber(v)) values[n++] = static_cast<int>(std::clamp<int64_t>(v / 1000, -100000, 100000));
    if (index >= 1 && index <= 8) {
        int* row = ltTable_[index - 1];
        // The ninth entry is an end mark even when eight values were given. An index without
        // values makes an empty row, which BuildDashes turns into a solid line. The current pen is
        // not rebuilt here.
        for (int i = 0; i < 9; ++i) row[i] = i < n ? values[i] : -1;
    }
    EndInstruction();
}

}  // namespace morvalen::hpgl
