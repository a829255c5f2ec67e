// Helpers of the HP-GL reader's tests: plot files in a private temporary
// folder, conversions, and the records of the page files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cadexchange/hpgl/hpgl.h"
#include "platform/gdi/emf.h"

namespace hpgltest {

struct Record {
    uint32_t type;
    std::vector<uint8_t> data;  // the whole record
    int32_t I(size_t off) const;
    uint32_t U(size_t off) const;
};

struct Page {
    std::string path;
    std::vector<uint8_t> bits;
    std::vector<Record> records;
    const ENHMETAHEADER& Header() const { return *reinterpret_cast<const ENHMETAHEADER*>(bits.data()); }
    std::vector<const Record*> Of(uint32_t type) const;
    // The line segments drawn (move-to / line-to pairs), device units after the rewrite.
    struct Seg {
        int x0, y0, x1, y1;
    };
    std::vector<Seg> Lines() const;
};

struct Result {
    int error = -1;
    std::vector<Page> pages;
    int widths[256] = {};
    COLORREF colours[256] = {};
};

// A folder of its own for one test's files (TMPDIR points there while it lives).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string Write(const std::string& name, const std::string& bytes) const;
    // Files in the folder whose names begin with the prefix.
    std::vector<std::string> Files(const std::string& prefix = "") const;

private:
    std::string path_, oldTmp_;
    bool hadTmp_ = false;
};

struct Options {
    const int* widths = nullptr;
    const COLORREF* colours = nullptr;
    bool keepWidths = false, keepColours = false;
    HpglProgressProc progress = nullptr;
};

// Converts bytes written to a file of the folder; the page files are read and deleted.
Result Convert(const TempFolder& folder, const std::string& bytes, const Options& options = {});
Result ConvertPath(const std::string& path, const Options& options = {});

// Plays a page file into a 1-bit picture at dpi; ink is 1.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * width + x]; }
    int Count() const;
};
Picture Play(const std::vector<uint8_t>& emf, int dpi);
// Plays into a 24-bit picture; the colour at a pixel.
COLORREF PlayColourAt(const std::vector<uint8_t>& emf, int x, int y);

std::string Run(const std::string& command);  // standard output of a shell command
bool HaveTool(const std::string& name);

}  // namespace hpgltest
