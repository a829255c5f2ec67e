// Writes "RTV1" markup overlays for the reader's tests and the seeds of its
// fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rtvtest {

// Turns a Shapes description into the bytes of an overlay, appending each value in the byte order
// of the machine. Overlay writes the header and an empty table of six count and offset pairs
// first, then the records, noting where each kind starts, and finally patches the table through
// PutI32At. Sizes and counts are not checked, so a test can describe odd records and damage the
// returned bytes afterwards.
struct Writer {
    std::vector<unsigned char> bytes;
    void I16(int16_t v) { Put(&v, 2); }
    void I32(int32_t v) { Put(&v, 4); }
    void F64(double v) { Put(&v, 8); }
    // Cuts or zero-fills to exactly field bytes; a text that fills the field gets no terminator.
    void Text(const std::string& s, size_t field) {
        std::string f = s.substr(0, field);
        f.resize(field, '\0');
        Put(f.data(), field);
    }
    void Put(const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    // Overwrites four bytes that must already have been written; it does not extend the buffer.
    void PutI32At(size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
};

struct Shapes {
    std::vector<std::vector<std::pair<double, double>>> polylines; // first flag: closed when the list is tagged
    // May be shorter than polylines; the ones without a flag are written as open.
    std::vector<bool> closed;
    std::vector<std::vector<double>> circles, rects, filled, lines; // x1, y1, x2, y2
    struct Text {
        double bx, by, ax, ay;
        std::string text, face;
        int16_t height;
    };
    std::vector<Text> texts;
};

// Version 1 (dpi, scale1, kind, name ignored) or 2.
inline std::vector<unsigned char> Overlay(int version, const Shapes& s, int dpi = 300, double scale1 = 1,
                                          double scale2 = 1, int kind = 0, const std::string& name = "") {
    Writer w;
    w.Put("RTV1", 4);
    w.I16(int16_t(version));
    size_t tableField;
    if (version == 1) {
        w.F64(scale2);
        tableField = w.bytes.size();
        w.I32(0), w.I32(0);
    } else {
        w.I32(dpi), w.I32(0), w.F64(scale1), w.F64(scale2), w.I32(kind);
        w.Text(name, 14);
        tableField = w.bytes.size();
        w.I32(0), w.I32(0);
    }
    std::vector<std::pair<int32_t, int32_t>> table(6);
    const size_t tableAt = w.bytes.size();
    for (int i = 0; i < 12; ++i) w.I32(0);
    w.PutI32At(tableField, int32_t(tableAt));
    // Takes the current end of the buffer as the offset, so it must run before the records of its
    // kind are written. A kind without records still gets an offset, with a count of 0.
    auto begin = [&](int i, size_t n) { table[size_t(i)] = {int32_t(n), int32_t(w.bytes.size())}; };
    begin(0, s.polylines.size());
    for (size_t i = 0; i < s.polylines.size(); ++i) {
        // The head is 16 bytes (count, padding and the closed flag as a double), followed by 16
        // bytes for each point.
        w.I16(int16_t(s.polylines[i].size())), w.I16(0), w.I32(0);
        w.F64(i < s.closed.size() && s.closed[i] ? 1.0 : 0.0);
        for (auto [x, y] : s.polylines[i]) w.F64(x), w.F64(y);
    }
    const std::vector<std::vector<double>>* boxes[] = {&s.circles, &s.rects, &s.filled};
    for (int k = 0; k < 3; ++k) {
        begin(1 + k, boxes[k]->size());
        for (const auto& b : *boxes[k])
            for (double v : b) w.F64(v);
    }
    begin(4, s.lines.size());
    for (const auto& l : s.lines) {
        for (double v : l) w.F64(v);
        // Four more doubles follow the end points, which makes a line record 64 bytes against 32
        // for a box.
        for (int i = 0; i < 4; ++i) w.F64(0);
    }
    begin(5, s.texts.size());
    for (const auto& t : s.texts) {
        w.F64(t.bx), w.F64(t.by), w.F64(t.ax), w.F64(t.ay);
        w.Text(t.text, 128);
        w.I16(t.height);
        w.Text("", 16);
        w.Text(t.face, 32);
    }
    for (int i = 0; i < 6; ++i) {
        w.PutI32At(tableAt + 8 * size_t(i), table[size_t(i)].first);
        w.PutI32At(tableAt + 8 * size_t(i) + 4, table[size_t(i)].second);
    }
    return w.bytes;
}

} // namespace rtvtest
