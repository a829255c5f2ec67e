// DWG files with a stored preview, built from the documented layout: the
// version signature, the image seeker at 0x0D, the start sentinel, the overall
// size, the entries (code, start, size) and their data, the end sentinel.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dwgbuild {

inline void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
inline void Add32(std::string& s, uint32_t v) {
    s.append(4, '\0');
    Put32(s, s.size() - 4, v);
}
inline void Add16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}

struct Dib {
    int width = 64, height = 48, bits = 8;
    uint32_t headerSize = 40, used = 0, compression = 0;
    size_t paletteEntries = 256;  // written
    size_t cutRows = 0;           // bytes left off the end
};

// An information header, a colour table and rows of a pattern.
inline std::string MakeDib(const Dib& d) {
    std::string s;
    Add32(s, d.headerSize);
    Add32(s, uint32_t(d.width));
    Add32(s, uint32_t(d.height));
    Add16(s, 1);
    Add16(s, uint16_t(d.bits));
    Add32(s, d.compression);
    Add32(s, 0);
    Add32(s, 96);
    Add32(s, 96);
    Add32(s, d.used);
    Add32(s, 0);
    s.resize(std::max<size_t>(s.size(), d.headerSize), '\0');
    for (size_t i = 0; i < (d.bits <= 8 ? d.paletteEntries : 0); ++i) s += std::string{char(i), char(i), char(i), 0};
    size_t stride = ((size_t(d.width) * size_t(d.bits) + 31) / 32) * 4;
    size_t rows = size_t(d.height < 0 ? -d.height : d.height);
    for (size_t i = 0; i < stride * rows; ++i) s += char(i * 7);
    s.resize(s.size() - std::min(d.cutRows, s.size()));
    return s;
}

struct Entry {
    int code;
    uint32_t start, size;  // 0 and 0: placed after the entries
};

// The file: the preview data at seeker, the entries as given (a size of 0
// with start 0 takes the bitmap's own).
inline std::string MakeDwg(const std::string& bmp, const char* version = "AC1015", uint32_t seeker = 0x40,
                           int count = -1, std::vector<Entry> entries = {}) {
    static const unsigned char start[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                            0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
    std::string f(version);
    f.resize(0x40, '\0');
    Put32(f, 0x0D, seeker);
    const std::string header(8, '\1');
    if (entries.empty()) entries = {{1, 0, 0}, {2, 0, 0}};
    const uint32_t dataAt = 0x40 + 16 + 4 + 1 + uint32_t(entries.size()) * 9;
    f.append(reinterpret_cast<const char*>(start), 16);
    Add32(f, uint32_t(header.size() + bmp.size()));
    f += char(count < 0 ? int(entries.size()) : count);
    for (const Entry& e : entries) {
        f += char(e.code);
        bool placed = e.start == 0 && e.size == 0;
        Add32(f, placed ? (e.code == 1 ? dataAt : dataAt + uint32_t(header.size())) : e.start);
        Add32(f, placed ? uint32_t(e.code == 1 ? header.size() : bmp.size()) : e.size);
    }
    f += header;
    f += bmp;
    for (unsigned char c : start) f += char(~c);
    return f;
}

}  // namespace dwgbuild
