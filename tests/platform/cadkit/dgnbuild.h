// Test helpers of design files: designs written by GDAL's ogr2ogr from a
// small GeoJSON, and a writer of ISFF records of its own (sharing no code
// with the reader) for levels, references and damaged files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dgntest {

// The features of the designs GDAL writes: two line strings on levels 3 and
// 7, a text on level 7, a shape on level 3, coordinates 0..100 x 0..50.
inline const char* kGeoJson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Level":3,"ColorIndex":5,"Weight":2,"Style":1},"geometry":{"type":"LineString","coordinates":[[0,0],[100,50]]}},
{"type":"Feature","properties":{"Level":7,"ColorIndex":1,"Weight":0,"Style":0},"geometry":{"type":"LineString","coordinates":[[10,10],[20,30],[40,5]]}},
{"type":"Feature","properties":{"Level":7,"ColorIndex":3,"Text":"Hi"},"geometry":{"type":"Point","coordinates":[50,25]}},
{"type":"Feature","properties":{"Level":3,"ColorIndex":2},"geometry":{"type":"Polygon","coordinates":[[[60,0],[80,0],[80,20],[60,0]]]}}
]})";

inline std::string Scratch() {
    static std::string dir = [] {
        char templ[] = "/tmp/dgn-test-XXXXXX";
        const char* p = mkdtemp(templ);
        return std::string(p ? p : "/tmp");
    }();
    return dir;
}

inline bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A design written by ogr2ogr with the master unit's name, 2D or 3D; empty
// when the tool failed.
inline std::string GdalDesign(const std::string& unit, bool threeD, const std::string& json = kGeoJson) {
    std::string dir = Scratch();
    std::string src = dir + "/features-" + std::to_string(std::hash<std::string>{}(json)) + ".geojson";
    if (!std::filesystem::exists(src)) std::ofstream(src) << json;
    std::string out = dir + "/gdal-" + unit + (threeD ? "-3d" : "-2d") + "-" +
                      std::to_string(std::hash<std::string>{}(json)) + ".dgn";
    if (std::filesystem::exists(out)) return out;
    std::string cmd = "ogr2ogr -f DGN '" + out + "' '" + src + "' -dsco MASTER_UNIT_NAME=" + unit +
                      (threeD ? " -dsco 3D=YES" : "");
    return Run(cmd) ? out : std::string();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A writer of 2D ISFF records: 1000 UORs per master unit, master unit "mm",
// view 0 showing every level.
class IsffWriter {
public:
    IsffWriter() {
        std::vector<uint8_t> tcb(1536, 0);
        tcb[0] = 0x08, tcb[1] = 0x09;
        W16(tcb, 2, (1536 - 4) / 2);
        for (int v = 0; v < 8; ++v)
            for (int k = 0; k < 8; ++k) tcb[size_t(46 + v * 118 + 2 + k)] = 0xFF;
        W32(tcb, 1112, 1);     // sub-units per master
        W32(tcb, 1116, 1000);  // UORs per sub-unit
        tcb[1120] = 'm', tcb[1121] = 'm';
        m_out = tcb;
    }
    // A line from (x0, y0) to (x1, y1) in master units on a level.
    IsffWriter& Line(int level, double x0, double y0, double x1, double y1, int color = 0) {
        std::vector<uint8_t> r = Header(3, level, 52);
        r[35] = uint8_t(color);
        W32(r, 36, int32_t(x0 * 1000)), W32(r, 40, int32_t(y0 * 1000));
        W32(r, 44, int32_t(x1 * 1000)), W32(r, 48, int32_t(y1 * 1000));
        return Add(r);
    }
    // A text whose characters are height master units high and wide (the
    // multipliers count UORs in units of 6/1000).
    IsffWriter& Text(int level, double x, double y, const std::string& text, double height = 0.006) {
        std::vector<uint8_t> r = Header(17, level, 60 + ((text.size() + 1) & ~size_t(1)));
        int32_t mult = int32_t(height * 1000 * 1000 / 6);
        W32(r, 38, mult), W32(r, 42, mult);
        W32(r, 50, int32_t(x * 1000)), W32(r, 54, int32_t(y * 1000));
        r[58] = uint8_t(text.size());
        for (size_t i = 0; i < text.size(); ++i) r[60 + i] = uint8_t(text[i]);
        return Add(r);
    }
    // A reference attachment: file name, logical name, shown or not, scale 1,
    // both origins at 0.
    IsffWriter& Reference(const std::string& file, const std::string& logical, bool display = true) {
        std::vector<uint8_t> r = Header(5, 9, 170);
        r[36] = uint8_t(file.size());
        for (size_t i = 0; i < file.size() && i < 64; ++i) r[37 + i] = uint8_t(file[i]);
        W16(r, 104, display ? 1 : 0);
        r[126] = 0x80, r[127] = 0x40;  // 1.0 as a VAX double
        r[146] = uint8_t(logical.size());
        for (size_t i = 0; i < logical.size() && i < 22; ++i) r[147 + i] = uint8_t(logical[i]);
        return Add(r);
    }
    // A cell header whose total length covers the given number of words
    // after its own first 19 words.
    IsffWriter& Cell(int level, int totalWords) {
        std::vector<uint8_t> r = Header(2, level, 92);
        W16(r, 36, totalWords);
        return Add(r);
    }
    // A colour table: entry i is colours[i] (0x00BBGGRR), the rest 0x808080.
    IsffWriter& ColorTable(const std::vector<uint32_t>& colours) {
        std::vector<uint8_t> r = Header(5, 1, 806);
        auto put = [&](size_t at, uint32_t c) {
            r[at] = uint8_t(c & 0xFF), r[at + 1] = uint8_t((c >> 8) & 0xFF), r[at + 2] = uint8_t((c >> 16) & 0xFF);
        };
        auto entry = [&](size_t i) { return i < colours.size() ? colours[i] : 0x808080u; };
        put(38, entry(255));
        for (size_t i = 0; i < 255; ++i) put(41 + 3 * i, entry(i));
        return Add(r);
    }
    // Level symbology: for each given level its colour index, weight (0..31)
    // and style (0..7); the other levels 0. words cuts the record to fewer
    // than its 64 level words.
    struct Symbology {
        int level, color, weight, style;
    };
    IsffWriter& LevelSymbology(const std::vector<Symbology>& levels, size_t words = 64) {
        std::vector<uint8_t> r = Header(5, 2, 36 + 2 * words);
        for (const auto& l : levels)
            if (size_t(l.level) < words) {
                r[size_t(36 + 2 * l.level)] = uint8_t((l.weight & 31) << 3 | (l.style & 7));
                r[size_t(37 + 2 * l.level)] = uint8_t(l.color);
            }
        return Add(r);
    }
    IsffWriter& Raw(const std::vector<uint8_t>& r) { return Add(r); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = m_out;
        b.push_back(0xFF), b.push_back(0xFF);
        return b;
    }
    std::string Save(const std::string& path) const {
        WriteBytes(path, Bytes());
        return path;
    }

    static void W16(std::vector<uint8_t>& r, size_t at, int v) {
        r[at] = uint8_t(v & 0xFF), r[at + 1] = uint8_t((v >> 8) & 0xFF);
    }
    static void W32(std::vector<uint8_t>& r, size_t at, int32_t v) {
        uint32_t u = uint32_t(v);
        W16(r, at, int(u >> 16)), W16(r, at + 2, int(u & 0xFFFF));
    }

private:
    static std::vector<uint8_t> Header(int type, int level, size_t size) {
        std::vector<uint8_t> r(size, 0);
        r[0] = uint8_t(level & 0x3F), r[1] = uint8_t(type);
        W16(r, 2, int(size - 4) / 2);
        return r;
    }
    IsffWriter& Add(const std::vector<uint8_t>& r) {
        m_out.insert(m_out.end(), r.begin(), r.end());
        return *this;
    }
    std::vector<uint8_t> m_out;
};

}  // namespace dgntest
