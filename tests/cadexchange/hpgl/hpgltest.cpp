/*
 * Runs the converter on test plots and makes its metafiles available as records and pixels.
 * Convert writes the bytes to a file and passes it to ConvertPath, which reads each page into
 * memory, splits it into records and deletes the file. Play and PlayColourAt work from those bytes
 * and draw through PlayInto. TempFolder changes TMPDIR for the whole process and puts it back at
 * its end, so folders that overlap must end in reverse order.
 */
#include "tests/cadexchange/hpgl/hpgltest.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/gdi/dc.h"

namespace hpgltest {

// Offsets count from the start of the record, so its first field after type and size is at 8. A
// field beyond the end reads as 0.
int32_t Record::I(size_t off) const {
    int32_t v = 0;
    if (off + 4 <= data.size()) std::memcpy(&v, data.data() + off, 4);
    return v;
}
uint32_t Record::U(size_t off) const { return static_cast<uint32_t>(I(off)); }

// The pointers lead into this page's records and are valid only as long as those are.
std::vector<const Record*> Page::Of(uint32_t type) const {
    std::vector<const Record*> out;
    for (const Record& r : records)
        if (r.type == type) out.push_back(&r);
    return out;
}

// Follows the current position as a player would: a move to 0,0 and lines to 600,0 and 600,600
// give two segments, the second starting where the first ended. Lines of no length are kept, so
// callers that count strokes filter them.
std::vector<Page::Seg> Page::Lines() const {
    std::vector<Seg> out;
    int cx = 0, cy = 0;
    for (const Record& r : records) {
        if (r.type == EMR_MOVETOEX) {
            cx = r.I(8);
            cy = r.I(12);
        } else if (r.type == EMR_LINETO) {
            out.push_back({cx, cy, r.I(8), r.I(12)});
            cx = r.I(8);
            cy = r.I(12);
        }
    }
    return out;
}

int Picture::Count() const {
    int n = 0;
    for (uint8_t v : ink) n += v;
    return n;
}

TempFolder::TempFolder() {
    char tmpl[] = "/tmp/hpgltestXXXXXX";
    path_ = mkdtemp(tmpl);
    const char* old = std::getenv("TMPDIR");
    hadTmp_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (old) oldTmp_ = old;
    setenv("TMPDIR", path_.c_str(), 1);
}

TempFolder::~TempFolder() {
    // The folder must be empty before rmdir can remove it.
    for (const std::string& f : Files()) unlink((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::vector<std::string> TempFolder::Files(const std::string& prefix) const {
    std::vector<std::string> out;
    DIR* d = opendir(path_.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
    }
    closedir(d);
    return out;
}

Result ConvertPath(const std::string& path, const Options& o) {
    Result r;
    for (int i = 0; i < 256; ++i) {
        // Without a table the converter gets a null pointer, and these fillers stay in the result.
        r.widths[i] = o.widths ? o.widths[i] : -7;
        r.colours[i] = o.colours ? o.colours[i] : 0x123456;
    }
    CStringArray* list = ConvertHpglToEmf(CString(path.c_str()), &r.error, o.progress, o.widths ? r.widths : nullptr,
                                          o.colours ? r.colours : nullptr, o.keepWidths, o.keepColours);
    if (!list) return r;
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        Page p;
        p.path = static_cast<LPCTSTR>(list->GetAt(i));
        std::ifstream f(p.path, std::ios::binary);
        p.bits.assign(std::istreambuf_iterator<char>(f), {});
        size_t off = p.bits.size() >= 8 ? 0 : p.bits.size();
        while (off + 8 <= p.bits.size()) {
            uint32_t type, size;
            std::memcpy(&type, &p.bits[off], 4);
            std::memcpy(&size, &p.bits[off + 4], 4);
            // A size below 8 could keep the loop from advancing, and one past the end would read
            // outside the file. The records before it are kept.
            if (size < 8 || off + size > p.bits.size()) break;
            p.records.push_back({type, std::vector<uint8_t>(p.bits.begin() + off, p.bits.begin() + off + size)});
            off += size;
        }
        unlink(p.path.c_str());
        r.pages.push_back(std::move(p));
    }
    delete list;
    return r;
}

Result Convert(const TempFolder& folder, const std::string& bytes, const Options& o) {
    return ConvertPath(folder.Write("plot.plt", bytes), o);
}

namespace {
struct Played {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr, old = nullptr;
    uint32_t* bits = nullptr;
    int w = 0, h = 0;
    ~Played() {
        if (dc) {
            // A bitmap cannot be deleted while selected into a device context, so the old one goes
            // back first.
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bmp) DeleteObject(bmp);
    }
};
std::unique_ptr<Played> PlayInto(const std::vector<uint8_t>& emf, int w, int h, const RECT* dest) {
    auto p = std::make_unique<Played>();
    HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    if (!m) return p;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height puts the top row first, so pixel x, y is at y * w + x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    p->dc = CreateCompatibleDC(nullptr);
    p->bmp = CreateDIBSection(p->dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    p->old = SelectObject(p->dc, p->bmp);
    p->bits = static_cast<uint32_t*>(bits);
    p->w = w;
    p->h = h;
    RECT all{0, 0, w, h};
    // A new bitmap is all zeros, which is black, and would count as ink.
    FillRect(p->dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(p->dc, m, dest);
    DeleteEnhMetaFile(m);
    return p;
}
}  // namespace

Picture Play(const std::vector<uint8_t>& emf, int dpi) {
    Picture pic;
    // 108 bytes is the full header, read in place below.
    if (emf.size() < 108) return pic;
    const auto& h = *reinterpret_cast<const ENHMETAHEADER*>(emf.data());
    // The frame is in hundredths of a millimetre, 2540 to the inch: 2565 at 100 dpi gives 100,
    // plus 1.
    int w = static_cast<int>(static_cast<int64_t>(h.rclFrame.right - h.rclFrame.left) * dpi / 2540) + 1;
    int hh = static_cast<int>(static_cast<int64_t>(h.rclFrame.bottom - h.rclFrame.top) * dpi / 2540) + 1;
    RECT dest{0, 0, w, hh};
    auto p = PlayInto(emf, w, hh, &dest);
    if (!p->bits) return pic;
    pic.width = w;
    pic.height = hh;
    pic.ink.resize(size_t(w) * hh);
    for (size_t i = 0; i < pic.ink.size(); ++i) {
        uint32_t v = p->bits[i];
        int lum = ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255);
        // Ink is a pixel whose channels average below 128: pure red, with a sum of 255, counts,
        // while a light red of 255, 178, 178 does not.
        pic.ink[i] = lum < 3 * 128;
    }
    return pic;
}

COLORREF PlayColourAt(const std::vector<uint8_t>& emf, int x, int y) {
    const auto& h = *reinterpret_cast<const ENHMETAHEADER*>(emf.data());
    // The bounds include their last row and column, hence the 1.
    int w = h.rclBounds.right + 1, hh = h.rclBounds.bottom + 1;
    RECT dest{0, 0, w, hh};
    auto p = PlayInto(emf, w, hh, &dest);
    if (!p->bits || x < 0 || y < 0 || x >= w || y >= hh) return CLR_INVALID;
    uint32_t v = p->bits[size_t(y) * w + x];
    // The bitmap holds red in the high byte and COLORREF in the low one, so the channels are put
    // in order again.
    return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

// Returns standard output only and drops the exit status; a command that cannot be started gives
// an empty string.
std::string Run(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace hpgltest
