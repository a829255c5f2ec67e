// TIFF through libtiff over memory, and CCITT Group 4 strips.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/imaging/imgfile_impl.h"
#include "platform/imaging/imgkit_impl.h"

namespace imgf {
namespace {

// libtiff's messages are kept, never printed: the last error (or warning)
// becomes the kit's error text.
struct Messages {
    std::string error;
    // Grows with each error or warning. Callers note it before a decoding call and compare
    // afterwards, which reveals trouble that the call's return value did not report.
    int count = 0;
};

int OnMessage(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<Messages*>(user);
    // Longer messages are cut to 399 characters. A new message replaces the one before it, and the
    // result 1 tells libtiff not to pass it on to the global handlers.
    char buf[400];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    m->error = module && *module ? std::string(module) + ": " + buf : std::string(buf);
    ++m->count;
    return 1;
}

// These handlers belong to the whole process, so other users of libtiff in it are silenced too.
// call_once lets several threads open files at the same time.
void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// Memory stream for libtiff: reads a span, or reads and writes a vector.
struct Stream {
    const BYTE* rp = nullptr;
    size_t rn = 0;
    // When set, this vector serves both reads and writes, and rp and rn are ignored. It is
    // borrowed and must outlive the TIFF handle.
    std::vector<BYTE>* w = nullptr;
    // May lie past the end after a seek: SRead then returns 0, and SWrite grows the vector, which
    // fills the gap with zeros.
    uint64_t pos = 0;
    size_t Size() const { return w ? w->size() : rn; }
    const BYTE* Data() const { return w ? w->data() : rp; }
};

tsize_t SRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<Stream*>(h);
    if (size <= 0 || s->pos >= s->Size()) return 0;
    size_t n = std::min<uint64_t>(uint64_t(size), s->Size() - s->pos);
    std::memcpy(buf, s->Data() + s->pos, n);
    s->pos += n;
    return tsize_t(n);
}
tsize_t SWrite(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<Stream*>(h);
    // A stream without a vector is read-only and refuses the write. Running out of memory is also
    // turned into -1, because an exception must not travel through libtiff's C code.
    if (!s->w || size < 0) return -1;
    try {
        uint64_t end = s->pos + uint64_t(size);
        if (end > s->w->size()) s->w->resize(size_t(end));
        std::memcpy(s->w->data() + s->pos, buf, size_t(size));
        s->pos = end;
    } catch (...) {
        return -1;
    }
    return size;
}
toff_t SSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->Size();
    // Offsets are unsigned, so a negative one arrives as a huge number and is refused here. The
    // limit also keeps base + off from wrapping round.
    if (off > (uint64_t(1) << 62) - base) return toff_t(-1);
    s->pos = base + off;
    return s->pos;
}
int SClose(thandle_t) { return 0; }
toff_t SSize(thandle_t h) { return static_cast<Stream*>(h)->Size(); }
// Reporting that nothing was mapped makes libtiff fetch its data through SRead.
int SMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void SUnmap(thandle_t, tdata_t, toff_t) {}

// libtiff keeps pointers to s and msg, so both must outlive the handle. The callers get this by
// declaring them before the Closer, which is destroyed first. A null result may come with no
// message at all, a case TiffFail allows for.
TIFF* OpenStream(Stream& s, const char* mode, Messages& msg) {
    SilenceGlobalHandlers();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    // One allocation inside libtiff may not exceed the page cap, so absurd sizes in a damaged file
    // fail instead of exhausting memory.
    uint64_t cap = std::min<uint64_t>(ImgGetMaxPageBytes(), uint64_t(std::numeric_limits<tmsize_t>::max()));
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(cap));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnMessage, &msg);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnMessage, &msg);
    TIFF* t = TIFFClientOpenExt("image", mode, &s, SRead, SWrite, SSeek, SClose, SSize, SMap, SUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

int TiffFail(int code, const Messages& msg, const char* what) {
    if (!msg.error.empty()) return Fail(code, "%s: %s", what, msg.error.c_str());
    return Fail(code, "%s", what);
}

// Closes the handle on every way out of a function. For a file being written, TIFFClose may still
// write, so the stream and the messages must be alive at that point.
struct Closer {
    TIFF* t;
    ~Closer() {
        if (t) TIFFClose(t);
    }
};

// The buffer a Group 4 strip is coded into before it is written out, in
// pieces: libtiff would otherwise take one as large as the uncompressed strip.
const tmsize_t kG4WriteBuffer = tmsize_t(1) << 20;

// Maps compression and colour model to the kit's format number. WritePage holds the reverse
// mapping for the formats it writes, so a change to one needs the same change in the other.
int FormatOf(TIFF* t) {
    uint16_t comp = COMPRESSION_NONE, photo = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
    const bool cmyk = photo == PHOTOMETRIC_SEPARATED, ycc = photo == PHOTOMETRIC_YCBCR;
    switch (comp) {
    case COMPRESSION_NONE: return cmyk ? 85 : ycc ? 93 : 3;
    case COMPRESSION_LZW: return cmyk ? 86 : ycc ? 94 : 17;
    case COMPRESSION_PACKBITS: return cmyk ? 88 : ycc ? 95 : 87;
    case COMPRESSION_CCITTRLE: return 25;
    case COMPRESSION_CCITTFAX3: {
        uint32_t opt = 0;
        TIFFGetField(t, TIFFTAG_T4OPTIONS, &opt);
        return (opt & GROUP3OPT_2DENCODING) ? 28 : 27;
    }
    case COMPRESSION_CCITTFAX4: return 29;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: {
        if (ycc) {
            // The defaulted read supplies the standard's 2 by 2 subsampling when the tag is
            // absent. Factors other than 2 by 2 and 2 by 1 share the number of JPEG that is not
            // YCbCr.
            uint16_t sh = 1, sv = 1;
            TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &sh, &sv);
            if (sh == 2 && sv == 2) return 22;
            if (sh == 2 && sv == 1) return 24;
        }
        return 11;
    }
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return IMG_FMT_TIF_DEFLATE;
    case COMPRESSION_JBIG: return 139;
    default: return IMG_FMT_TIF_OTHER;
    }
}

void Resolution(TIFF* t, int& xd, int& yd) {
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    auto conv = [&](float r) -> int {
        // Written as !(r > 0) so that NaN is refused along with zero and negative values. The
        // upper limit keeps the later conversion to int in range, even after the factor 2.54.
        if (!(r > 0) || !std::isfinite(r) || r > 1e6f) return 0;
        // 118.11 dots per centimetre become 299.9994 and round to 300 per inch. A file that gives
        // no absolute unit yields 0, meaning unknown.
        if (unit == RESUNIT_CENTIMETER) r *= 2.54f;
        else if (unit != RESUNIT_INCH) return 0;
        return int(r + 0.5f);
    };
    xd = TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr) ? conv(xr) : 0;
    yd = TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr) ? conv(yr) : 0;
    // If just one axis is known, the pixels are taken to be square.
    if (xd && !yd) yd = xd;
    if (yd && !xd) xd = yd;
}

// How a directory is read.
enum class Path { Bilevel, Gray, Palette, Rgb, Rgba };

// Describe fills this from the directory's tags. The initial values stand in for tags that a plain
// TIFFGetField does not find.
struct Dir {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photo = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG, comp = 1;
    bool tiled = false;
    uint32_t tw = 0, th = 0;  // tile size of a tiled directory
    Path path = Path::Rgba;
    int bits = 24;  // of the page
    // Bits of one pixel as stored, for the paths that read rows as stored.
    int StoredBits() const { return bps * (path == Path::Rgb ? spp : 1); }
};

// Chooses the reading path and the page's depth without touching pixel data, so TiffInfo and
// ReadDir report the same depth for a page. The narrow layouts are tried first, and whatever fits
// none of them goes through libtiff's own RGBA conversion.
int Describe(TIFF* t, Dir& d) {
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &d.bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &d.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &d.comp);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &d.photo)) d.photo = d.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    // The kit holds sizes as int, so the limit must come before the casts in the callers.
    if (d.w == 0 || d.h == 0 || d.w > 0x7FFFFFFF || d.h > 0x7FFFFFFF)
        return Fail(IMG_ERR_FILE_READ, "TIFF page of %u x %u pixels", d.w, d.h);
    d.tiled = TIFFIsTiled(t);
    if (d.tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &d.tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &d.th);
    }
    // Tiles are read like strips when each tile starts on a byte of the row.
    auto rows = [&](int samples) {
        // A 1-bit tile 20 pixels wide fills two and a half bytes, so its right neighbour would
        // start in the middle of a byte. Such a page takes the RGBA path instead. The test also
        // guarantees a nonzero th, by which ReadDir divides.
        return !d.tiled || (d.tw > 0 && d.th > 0 && (uint64_t(d.tw) * d.bps * unsigned(samples)) % 8 == 0);
    };
    // With one sample per pixel, separate planes and interleaved samples are the same layout.
    const bool contig = d.planar == PLANARCONFIG_CONTIG || d.spp == 1;
    if (contig && d.spp == 1 && rows(1) && (d.photo == PHOTOMETRIC_MINISWHITE || d.photo == PHOTOMETRIC_MINISBLACK)) {
        if (d.bps == 1) { d.path = Path::Bilevel; d.bits = 1; return IMG_SUCCESS; }
        // The page has no 2-bit depth, so such samples are widened to 4 bits, and 16-bit samples
        // are cut to 8 below.
        if (d.bps == 2 || d.bps == 4) { d.path = Path::Gray; d.bits = 4; return IMG_SUCCESS; }
        if (d.bps == 8 || d.bps == 16) { d.path = Path::Gray; d.bits = 8; return IMG_SUCCESS; }
    }
    if (contig && d.spp == 1 && rows(1) && d.photo == PHOTOMETRIC_PALETTE &&
        (d.bps == 1 || d.bps == 2 || d.bps == 4 || d.bps == 8)) {
        d.path = Path::Palette;
        d.bits = d.bps == 1 ? 1 : d.bps <= 4 ? 4 : 8;
        return IMG_SUCCESS;
    }
    // YCbCr is accepted here just for JPEG, where the codec itself can deliver RGB; ReadDir asks
    // for that. A fourth sample is allowed and later dropped.
    if (contig && d.bps == 8 && (d.spp == 3 || d.spp == 4) && rows(d.spp) &&
        (d.photo == PHOTOMETRIC_RGB || (d.photo == PHOTOMETRIC_YCBCR && d.comp == COMPRESSION_JPEG))) {
        d.path = Path::Rgb;
        d.bits = 24;
        return IMG_SUCCESS;
    }
    d.path = Path::Rgba;
    d.bits = 24;
    return IMG_SUCCESS;
}

// Palette of a page from the TIFF colour map (16-bit entries; some writers store 8-bit values).
void MapPalette(TIFF* t, int bps, RGBQUAD* pal, int n) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // Without a usable colour map the page gets a grey palette, its depth taken from the number of
    // page colours n.
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
        ImgGreyPalette(n == 2 ? 1 : n == 16 ? 4 : 8, pal);
        return;
    }
    // The file's map may be shorter than the page's palette: 2-bit data has 4 entries while the
    // 4-bit page has 16, and the rest become black.
    const int entries = 1 << bps;
    // A single value above 255 in the map proves 16-bit entries, which are then cut to their high
    // byte. Shifting a map of 8-bit values would turn every colour black.
    bool eight = true;
    for (int i = 0; i < entries; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eight = false;
    for (int i = 0; i < n; ++i) {
        if (i >= entries) { pal[i] = RGBQUAD{0, 0, 0, 0}; continue; }
        auto c = [&](uint16_t v) { return BYTE(eight ? v : v >> 8); };
        pal[i] = RGBQUAD{c(b[i]), c(g[i]), c(r[i]), 0};
    }
}

// Rows of a page that libtiff reported as damaged while it decoded them.
struct Damage {
    int rows = 0;
    std::string first;  // libtiff's first message about them
    void Note(const Messages& msg, int before, int n) {
        // An unchanged count means the decoding call was quiet. Otherwise all n rows of the batch
        // count as damaged, and first takes the latest message of the first such batch.
        if (msg.count == before) return;
        if (rows == 0) first = msg.error;
        rows += n;
    }
};

// Refuses a page whose pixels and read buffer together would exceed the page
// cap, before either is allocated.
int CheckMemory(const Dir& d, uint64_t buffer) {
    const uint64_t stride = ImgBytesPerLine(d.w, d.bits), cap = ImgGetMaxPageBytes();
    // The order matters: once d.h <= cap / stride holds, the product cannot overflow and the
    // subtraction cannot go below zero.
    if (stride == 0 || d.h > cap / stride || buffer > cap - uint64_t(d.h) * stride)
        return Fail(IMG_ERR_NO_MEMORY,
                    "a TIFF page of %u x %u pixels at %d bits and its read buffer of %llu bytes exceed the page size "
                    "limit of %llu bytes",
                    d.w, d.h, d.bits, (unsigned long long)buffer, (unsigned long long)cap);
    return IMG_SUCCESS;
}

// defer: a page of one Group 4 strip that G4Source() would keep is read
// undecoded when its strip lies wholly inside the file (ImgPage::Decode).
int ReadDir(TIFF* t, Messages& msg, int index, ImgPage& page, const LoadArgs& args, bool defer) {
    Dir d;
    int rc = Describe(t, d);
    if (rc != IMG_SUCCESS) return rc;
    // Asked before any memory is taken, as a directory can name a compression that this build of
    // libtiff has no decoder for.
    if (!TIFFIsCODECConfigured(d.comp)) return Fail(IMG_ERR_FILE_FORMAT, "TIFF compression %u cannot be decoded", d.comp);
    const int w = int(d.w), h = int(d.h);
    int xd, yd;
    Resolution(t, xd, yd);
    Damage damage;
    auto warn = [&]() {
        if (damage.rows > 0)
            AddWarning("page " + std::to_string(index + 1) + ": " + std::to_string(damage.rows) + " of " +
                       std::to_string(h) + " rows did not decode cleanly (" + damage.first + ")");
    };
    if (d.path == Path::Rgba) {
        // This path holds the whole picture twice, as 4-byte pixels here and as the 24-bit page.
        rc = CheckMemory(d, uint64_t(d.w) * d.h * 4);
        if (rc != IMG_SUCCESS) return rc;
        char emsg[1024] = "";
        if (!TIFFRGBAImageOK(t, emsg)) return Fail(IMG_ERR_FILE_FORMAT, "TIFF page %d cannot be read: %s", index, emsg);
        rc = NewPage(page, w, h, d.bits);
        if (rc != IMG_SUCCESS) return rc;
        page.SetResolution(xd, yd);
        std::vector<uint32_t> rgba(size_t(d.w) * d.h);
        const int before = msg.count;
        // The last argument, 0, lets libtiff carry on after a decoding error, so a damaged page
        // can still arrive in part.
        if (!TIFFReadRGBAImageOriented(t, d.w, d.h, rgba.data(), ORIENTATION_TOPLEFT, 0))
            return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF page cannot be decoded");
        // The picture was decoded in one call, so there is no telling which rows suffered and all
        // of them are counted.
        damage.Note(msg, before, h);
        for (int y = 0; y < h; ++y) {
            BYTE* row = page.RowPtr(y);
            const uint32_t* src = rgba.data() + size_t(y) * d.w;
            for (int x = 0; x < w; ++x) {
                // Page pixels are stored blue, green, red.
                row[x * 3] = BYTE(TIFFGetB(src[x]));
                row[x * 3 + 1] = BYTE(TIFFGetG(src[x]));
                row[x * 3 + 2] = BYTE(TIFFGetR(src[x]));
            }
        }
        warn();
        return Report(args, page, index, 0, h);
    }
    // Has to come before the size queries below: while libtiff would hand out subsampled YCbCr,
    // its scan line size is a different one.
    if (d.path == Path::Rgb && d.photo == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    if (lineBytes <= 0) return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF scan line size");
    // put() reads this many bytes from a line without further checks, so a shorter line from
    // libtiff is refused here.
    const uint64_t minLine = (uint64_t(d.w) * unsigned(d.StoredBits()) + 7) / 8;
    if (uint64_t(lineBytes) < minLine) return Fail(IMG_ERR_FILE_READ, "TIFF scan line too short");
    // Tiled pages are read one row of tiles at a time into a band of rows.
    uint64_t tileBytes = 0, tileRowBytes = 0, buffer = uint64_t(lineBytes);
    if (d.tiled) {
        tileBytes = uint64_t(TIFFTileSize64(t));
        tileRowBytes = uint64_t(TIFFTileRowSize64(t));
        // The copy below reads th rows of tileRowBytes from the tile buffer, and this ensures they
        // fit in it. Dividing instead of multiplying avoids overflow.
        if (tileBytes == 0 || tileRowBytes == 0 || tileRowBytes > tileBytes / d.th)
            return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF tile size");
        if (d.th > (uint64_t(1) << 62) / uint64_t(lineBytes)) return Fail(IMG_ERR_NO_MEMORY, "TIFF tiles too large");
        // One tile, plus a band of th full page rows in which the tiles are put side by side.
        buffer = tileBytes + uint64_t(d.th) * uint64_t(lineBytes);
    }
    rc = CheckMemory(d, buffer);
    if (rc != IMG_SUCCESS) return rc;
    rc = NewPage(page, w, h, d.bits);
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(xd, yd);
    if (d.path == Path::Bilevel || d.path == Path::Palette || d.path == Path::Gray) {
        RGBQUAD pal[256];
        const int n = 1 << d.bits;
        if (d.path == Path::Palette) {
            MapPalette(t, d.bps, pal, n);
        } else {
            // Grey levels as stored: min-is-white runs from white to black.
            const int levels = 1 << std::min<int>(d.bps, 8);
            for (int i = 0; i < n; ++i) {
                // 2-bit data has levels 0, 85, 170 and 255, reversed for min-is-white. Entries
                // past the levels are set to black after the reversal, which would otherwise have
                // made them white.
                int v = i < levels ? i * 255 / (levels - 1) : 0;
                if (d.photo == PHOTOMETRIC_MINISWHITE) v = 255 - v;
                if (i >= levels) v = 0;
                pal[i] = RGBQUAD{BYTE(v), BYTE(v), BYTE(v), 0};
            }
        }
        page.SetPalette(pal, d.bits == 1 ? 2 : (d.path == Path::Palette ? n : std::min(n, 1 << std::min<int>(d.bps, 8))));
    }
    // One row as stored into row y of the page.
    auto put = [&](const BYTE* line, int y) {
        BYTE* row = page.RowPtr(y);
        // Stored and page layouts agree here, as with 1-bit, 4-bit and 8-bit data, so the row is
        // copied as it is.
        if (d.bps == d.bits && d.path != Path::Rgb) {
            std::memcpy(row, line, imgk::UsedRowBytes(w, d.bits));
        } else if (d.bps == 2) {
            // Four samples share a byte, the first in the top bits: x = 5 lies in byte 1 and is
            // shifted down by 6 - 2 * 1 = 4.
            for (int x = 0; x < w; ++x) imgk::SetIndex(row, x, 4, (line[size_t(x) >> 2] >> (6 - 2 * (x & 3))) & 3);
        } else if (d.bps == 16) {
            // libtiff has already put the samples in the machine's byte order, so the shift picks
            // the high byte on any platform.
            const uint16_t* s = reinterpret_cast<const uint16_t*>(line);
            for (int x = 0; x < w; ++x) row[x] = BYTE(s[x] >> 8);
        } else if (d.path == Path::Rgb) {
            for (int x = 0; x < w; ++x) {
                // Stepping by spp passes over a fourth sample, and the order is turned from red
                // first to blue first.
                const BYTE* s = line + size_t(x) * d.spp;
                row[x * 3] = s[2];
                row[x * 3 + 1] = s[1];
                row[x * 3 + 2] = s[0];
            }
        }
    };
    if (d.tiled) {
        std::vector<BYTE> tile(static_cast<size_t>(tileBytes)), band(size_t(d.th) * size_t(lineBytes));
        for (uint32_t y0 = 0; y0 < d.h; y0 += d.th) {
            // The bottom tiles may reach below the page, so just the rows that belong to it are
            // copied, counted and reported.
            const uint32_t rows = std::min(d.th, d.h - y0);
            const int before = msg.count;
            for (uint32_t x0 = 0; x0 < d.w; x0 += d.tw) {
                if (TIFFReadTile(t, tile.data(), x0, y0, 0, 0) < 0)
                    return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF tile cannot be decoded");
                const size_t off = size_t(uint64_t(x0) * unsigned(d.StoredBits()) / 8);
                // The last tile of a row is cut to the line. For an 8-bit page 100 pixels wide
                // with 64-pixel tiles, the second tile starts at byte 64 and contributes 36 bytes.
                const size_t n = size_t(std::min<uint64_t>(tileRowBytes, uint64_t(lineBytes) - off));
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(band.data() + size_t(r) * size_t(lineBytes) + off, tile.data() + r * tileRowBytes, n);
            }
            damage.Note(msg, before, int(rows));
            for (uint32_t r = 0; r < rows; ++r) put(band.data() + size_t(r) * size_t(lineBytes), int(y0 + r));
            rc = Report(args, page, index, int(y0), int(rows));
            if (rc != IMG_SUCCESS) return rc;
        }
        warn();
        return IMG_SUCCESS;
    }
    // A Group 4 page in one strip, coded as ImgEncodeG4 codes, keeps its strip
    // when every row decodes cleanly (ImgPage::G4Source); the fingerprint of
    // its picture is taken as the rows come, before the callback sees them.
    std::optional<imgk::PixelFingerprint> fingerprint;
    if (d.comp == COMPRESSION_CCITTFAX4 && d.path == Path::Bilevel && d.photo == PHOTOMETRIC_MINISWHITE &&
        TIFFNumberOfStrips(t) == 1) {
        // A strip with reversed bit order, or one allowed to use the uncompressed mode, differs
        // from what ImgEncodeG4 writes and is not kept.
        uint16_t fill = FILLORDER_MSB2LSB;
        uint32_t t6 = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(t, TIFFTAG_T6OPTIONS, &t6);
        if (fill == FILLORDER_MSB2LSB && (t6 & GROUP4OPT_UNCOMPRESSED) == 0) fingerprint.emplace(w, h);
    }
    if (fingerprint && defer) {
        // The file is in memory: the strip is a part of it handed over, or a copy.
        const Stream& file = *static_cast<const Stream*>(TIFFClientdata(t));
        const uint64_t offset = TIFFGetStrileOffset(t, 0), bytes = TIFFGetStrileByteCount(t, 0);
        // Comparing bytes with what remains after offset avoids a sum that might wrap. A strip
        // that fails this is decoded the ordinary way below.
        if (bytes > 0 && offset <= file.Size() && bytes <= file.Size() - offset) {
            // The offset counts from the start of the stream, so the shared file can be used only
            // if it begins at the same address. Otherwise the page gets its own copy of the strip.
            if (args.file && args.file->data() == file.Data()) {
                ImgPageAccess::KeepUndecodedG4(page, args.file, size_t(offset), size_t(bytes));
            } else {
                const BYTE* at = file.Data() + offset;
                ImgPageAccess::KeepUndecodedG4(page, std::vector<BYTE>(at, at + bytes));
            }
            // Should the page still count as decoded, it did not take the strip, and the row loop
            // below reads it. A page kept undecoded has had no rows checked, so no damage is
            // reported here.
            if (!page.IsDecoded()) return Report(args, page, index, 0, h);
        }
    }
    const int chunk = 64;
    std::vector<BYTE> line(static_cast<size_t>(lineBytes));
    for (int y = 0; y < h; ++y) {
        const int before = msg.count;
        // A row that fails outright ends the load, while one that merely draws a message is kept
        // and counted.
        if (TIFFReadScanline(t, line.data(), uint32_t(y), 0) < 0)
            return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF row cannot be decoded");
        damage.Note(msg, before, 1);
        put(line.data(), y);
        if (fingerprint) fingerprint->Row(page.RowPtr(y));
        // Progress goes out every 64 rows and after the last one. A page of 150 rows reports 0 to
        // 63, 64 to 127, and 128 to 149.
        if ((y + 1) % chunk == 0 || y + 1 == h) {
            int first = y - (y % chunk);
            rc = Report(args, page, index, first, y + 1 - first);
            if (rc != IMG_SUCCESS) return rc;
        }
    }
    if (fingerprint && damage.rows == 0) {
        const uint64_t bytes = TIFFGetStrileByteCount(t, 0);
        // The byte count comes from the file, so it is held against the file's size before that
        // much memory is allocated.
        if (bytes > 0 && bytes <= uint64_t(static_cast<const Stream*>(TIFFClientdata(t))->Size())) {
            std::vector<BYTE> strip(static_cast<size_t>(bytes));
            if (TIFFReadRawStrip(t, 0, strip.data(), tmsize_t(bytes)) == tmsize_t(bytes))
                ImgPageAccess::KeepG4(page, std::move(strip), fingerprint->Value());
        }
    }
    warn();
    return IMG_SUCCESS;
}

}  // namespace

bool IsTiff(Span s) {
    // The header of a classic TIFF takes 8 bytes. The version number after the byte order mark is
    // 42 for classic files and 43 for BigTIFF.
    if (s.n < 8) return false;
    if (s.p[0] == 'I' && s.p[1] == 'I') return s.Le16(2) == 42 || s.Le16(2) == 43;
    if (s.p[0] == 'M' && s.p[1] == 'M') return s.Be16(2) == 42 || s.Be16(2) == 43;
    return false;
}

int TiffInfo(Span s, ImgFileInfo& info) {
    Stream st;
    st.rp = s.p;
    st.rn = s.n;
    Messages msg;
    TIFF* t = OpenStream(st, "rm", msg);
    if (!t) return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF file cannot be opened");
    Closer c{t};
    Dir d;
    int rc = Describe(t, d);
    if (rc != IMG_SUCCESS) return rc;
    // Format, size and resolution describe the first page. They must be read before the loop
    // below, since TIFFReadDirectory makes another directory current.
    info.format = FormatOf(t);
    info.width = int(d.w);
    info.height = int(d.h);
    info.bitsPerPixel = d.bits;
    Resolution(t, info.xResolution, info.yResolution);
    int pages = 1;
    while (TIFFReadDirectory(t)) {
        // Bounds the walk through a very long chain of directories.
        if (++pages > 65535) break;
    }
    info.pages = pages;
    return IMG_SUCCESS;
}

// Reads the wanted directories in file order and appends each as a page. An error stops the load,
// and pages appended before it stay in the list.
int TiffLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    Stream st;
    st.rp = s.p;
    st.rn = s.n;
    Messages msg;
    TIFF* t = OpenStream(st, "rm", msg);
    if (!t) return TiffFail(IMG_ERR_FILE_READ, msg, "TIFF file cannot be opened");
    Closer c{t};
    // The pages of a file of several are decoded when they are used.
    const bool defer = args.onlyPage < 0 && !TIFFLastDirectory(t);
    int index = 0;
    do {
        if (args.Wants(index)) {
            ImgPage page;
            int rc = ReadDir(t, msg, index, page, args, defer);
            if (rc != IMG_SUCCESS) return rc;
            rc = Append(pages, std::move(page));
            if (rc != IMG_SUCCESS) return rc;
            // A request for one page need not walk the remaining directories.
            if (args.onlyPage >= 0) return IMG_SUCCESS;
        }
        ++index;
        if (index > 65535) break;
    } while (TIFFReadDirectory(t));
    return IMG_SUCCESS;
}

namespace {

bool IsPal(const ImgPage& p, BYTE r0, BYTE r1) {
    const RGBQUAD* q = p.Palette();
    return p.PaletteCount() >= 2 && q[0].rgbRed == r0 && q[0].rgbGreen == r0 && q[0].rgbBlue == r0 &&
           q[1].rgbRed == r1 && q[1].rgbGreen == r1 && q[1].rgbBlue == r1;
}

bool IsGreyRamp(const ImgPage& p) {
    RGBQUAD g[256];
    int n = ImgGreyPalette(p.BitsPerPixel(), g);
    // The count must match the depth in full, so a shortened ramp is written as a colour palette.
    // The comparison covers whole entries, including the reserved byte.
    if (n <= 0 || p.PaletteCount() != n) return false;
    return std::memcmp(g, p.Palette(), sizeof(RGBQUAD) * size_t(n)) == 0;
}

// Writes one page as one directory: tags first, then rows, then the directory itself. The same
// handle serves the next page, so all settings are made anew each time.
int WritePage(TIFF* t, const ImgPage& p, int format, int quality, int index, int count, Messages& msg) {
    const int w = p.Width(), h = p.Height(), bpp = p.BitsPerPixel();
    uint16_t comp = COMPRESSION_NONE;
    switch (format) {
    case 17: case 86: comp = COMPRESSION_LZW; break;
    case 87: case 88: comp = COMPRESSION_PACKBITS; break;
    case IMG_FMT_TIF_DEFLATE: comp = COMPRESSION_ADOBE_DEFLATE; break;
    case 25: comp = COMPRESSION_CCITTRLE; break;
    case 27: case 28: comp = COMPRESSION_CCITTFAX3; break;
    case 29: comp = COMPRESSION_CCITTFAX4; break;
    case 11: case 22: case 24: comp = COMPRESSION_JPEG; break;
    default: break;
    }
    const bool cmyk = format == 85 || format == 86 || format == 88;
    const bool ccitt = comp == COMPRESSION_CCITTRLE || comp == COMPRESSION_CCITTFAX3 || comp == COMPRESSION_CCITTFAX4;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Codec settings such as the JPEG quality or the fax options exist in libtiff only after the
    // compression is set, so this must stay ahead of them.
    TIFFSetField(t, TIFFTAG_COMPRESSION, comp);
    if (count > 1) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
    }
    if (p.XResolution() > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(p.XResolution()));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(p.YResolution() > 0 ? p.YResolution() : p.XResolution()));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    bool invert = false;   // 1-bit data written inverted
    bool rgb = false, jpegYcc = false;
    int spp = 1;
    if (bpp == 1) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        uint16_t photo;
        // The bits are written as they are, and the photometric tag alone says which value is
        // dark. Any two colours other than pure black and white need a palette, unless the coding
        // is a fax one.
        if (IsPal(p, 255, 0)) photo = PHOTOMETRIC_MINISWHITE;
        else if (IsPal(p, 0, 255)) photo = PHOTOMETRIC_MINISBLACK;
        else if (ccitt || p.PaletteCount() < 2) {
            // Bilevel codings keep the darker entry as black.
            const RGBQUAD* q = p.Palette();
            bool zeroDark = p.PaletteCount() >= 2 &&
                            ImgIntensity(q[0].rgbRed, q[0].rgbGreen, q[0].rgbBlue) <
                                ImgIntensity(q[1].rgbRed, q[1].rgbGreen, q[1].rgbBlue);
            photo = zeroDark ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
        } else {
            photo = PHOTOMETRIC_PALETTE;
        }
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photo);
        if (photo == PHOTOMETRIC_PALETTE) {
            uint16_t r[2], g[2], b[2];
            for (int i = 0; i < 2; ++i) {
                // The factor 257 spreads 0 to 255 over the full 16 bits: 255 becomes 65535. Even 1
                // becomes 257, so MapPalette recognises 16-bit entries and its shift by 8 gives
                // back the same value.
                r[i] = uint16_t(p.Palette()[i].rgbRed * 257);
                g[i] = uint16_t(p.Palette()[i].rgbGreen * 257);
                b[i] = uint16_t(p.Palette()[i].rgbBlue * 257);
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
        }
        if (comp == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_T4OPTIONS, format == 28 ? GROUP3OPT_2DENCODING : 0);
        if (comp == COMPRESSION_CCITTFAX4) TIFFSetField(t, TIFFTAG_T6OPTIONS, 0);
    } else if (bpp <= 8 && comp != COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bpp);
        if (IsGreyRamp(p)) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        } else {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            const int n = 1 << bpp;
            // libtiff reads 2^bpp entries from each array, so a shorter palette is filled up with
            // black.
            std::vector<uint16_t> r(size_t(n), 0), g(size_t(n), 0), b(size_t(n), 0);
            for (int i = 0; i < p.PaletteCount() && i < n; ++i) {
                r[size_t(i)] = uint16_t(p.Palette()[i].rgbRed * 257);
                g[size_t(i)] = uint16_t(p.Palette()[i].rgbGreen * 257);
                b[size_t(i)] = uint16_t(p.Palette()[i].rgbBlue * 257);
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
    } else if (bpp == 8) {  // grey JPEG
        // No palette goes into the file: indexes are written as grey samples, so the page's
        // palette should be a grey ramp.
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        rgb = true;
        if (cmyk) {
            spp = 4;
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
            TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
        } else if (comp == COMPRESSION_JPEG) {
            spp = 3;
            jpegYcc = true;
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        } else {
            spp = 3;
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        }
    }
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    if (comp == COMPRESSION_JPEG) {
        // The kit's scale runs the other way from libtiff's: 2 gives 100, 128 gives 100 - 49 = 51,
        // and 255 gives 1. Zero or less selects 90.
        int q = quality <= 0 ? 90 : std::clamp(100 - (quality - 2) * 99 / 253, 1, 100);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, q);
        if (jpegYcc) {
            uint16_t sh = format == 22 || format == 24 ? 2 : 1, sv = format == 22 ? 2 : 1;
            TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, sh, sv);
            // The rows are handed over as RGB and the codec converts and subsamples them. Set
            // before TIFFScanlineSize is asked, since it decides the line's size.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    (void)invert;
    uint32_t rps = TIFFDefaultStripSize(t, 0);
    // With 2 by 2 subsampling JPEG codes blocks 16 rows high, so strips hold a multiple of 16
    // rows; 21 becomes 16.
    if (comp == COMPRESSION_JPEG) rps = std::max<uint32_t>(16, rps / 16 * 16);
    // Group 4 pages are one strip: each strip starts again from a white
    // reference row, so short strips cost size and time.
    if (comp == COMPRESSION_CCITTFAX4) rps = uint32_t(h);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::min<uint32_t>(rps, uint32_t(h)));
    if (comp == COMPRESSION_CCITTFAX4 && !TIFFWriteBufferSetup(t, nullptr, kG4WriteBuffer))
        return TiffFail(IMG_ERR_NO_MEMORY, msg, "TIFF write buffer");
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    if (lineBytes <= 0) return TiffFail(IMG_ERR_FILE_WRITE, msg, "TIFF page cannot be written");
    std::vector<BYTE> line(size_t(lineBytes) + 8, 0);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = p.RowPtr(y);
        if (!rgb) {
            // libtiff takes a writable buffer and may alter it while coding, so it gets a copy and
            // the page stays unchanged.
            std::memcpy(line.data(), row, imgk::UsedRowBytes(w, bpp));
        } else {
            for (int x = 0; x < w; ++x) {
                const BYTE* s = row + size_t(x) * 3;
                BYTE* d = line.data() + size_t(x) * spp;
                if (spp == 4) {
                    // Each ink is the complement of its colour and black is left at 0: pure red
                    // becomes cyan 0, magenta 255, yellow 255.
                    d[0] = BYTE(255 - s[2]);
                    d[1] = BYTE(255 - s[1]);
                    d[2] = BYTE(255 - s[0]);
                    d[3] = 0;
                } else {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                }
            }
        }
        if (TIFFWriteScanline(t, line.data(), uint32_t(y), 0) < 0)
            return TiffFail(IMG_ERR_FILE_WRITE, msg, "TIFF row cannot be written");
    }
    // Ends this page and readies the handle for the next one.
    if (!TIFFWriteDirectory(t)) return TiffFail(IMG_ERR_FILE_WRITE, msg, "TIFF page cannot be written");
    return IMG_SUCCESS;
}

}  // namespace

// Codes all pages in the same format into out, which should come in empty because nothing here
// clears it. After an error it may hold part of a file. The Closer finishes the file as the
// function returns.
int TiffSave(const std::vector<const ImgPage*>& pages, int format, int quality, std::vector<BYTE>& out) {
    Stream st;
    st.w = &out;
    Messages msg;
    TIFF* t = OpenStream(st, "w", msg);
    if (!t) return TiffFail(IMG_ERR_FILE_WRITE, msg, "TIFF file cannot be created");
    Closer c{t};
    for (size_t i = 0; i < pages.size(); ++i) {
        int rc = WritePage(t, *pages[i], format, quality, int(i), int(pages.size()), msg);
        if (rc != IMG_SUCCESS) return rc;
    }
    return IMG_SUCCESS;
}

namespace {

// A one-strip TIFF around a Group 4 strip: header, strip, directory.
std::vector<BYTE> WrapG4Strip(const BYTE* data, size_t size, int width, int height) {
    std::vector<BYTE> f;
    Out o{f};
    o.Bytes("II*\0", 4);
    // The directory must start at an even offset, so an odd strip gets one byte of padding: size 5
    // puts it at 14. The callers limit size so that this sum fits 32 bits.
    const uint32_t ifd = uint32_t(8 + size + (size & 1));
    o.Le32(ifd);
    o.Bytes(data, size);
    if (size & 1) o.U8(0);
    struct E { uint16_t tag, type; uint32_t value; };
    // TIFF wants the entries in ascending tag order. Tag 273 places the strip at 8, right behind
    // the header, and tag 279 gives its length without the padding byte.
    const E es[] = {{256, 4, uint32_t(width)}, {257, 4, uint32_t(height)}, {258, 3, 1}, {259, 3, 4},
                    {262, 3, 0}, {266, 3, 1}, {273, 4, 8}, {274, 3, 1}, {277, 3, 1},
                    {278, 4, uint32_t(height)}, {279, 4, uint32_t(size)}, {284, 3, 1}, {293, 4, 0}};
    o.Le16(uint16_t(std::size(es)));
    for (const E& e : es) {
        o.Le16(e.tag);
        o.Le16(e.type);
        o.Le32(1);
        // A 16-bit value sits in the first half of the 4-byte field, and the other half is filled
        // with 0.
        if (e.type == 3) { o.Le16(e.value); o.Le16(0); } else o.Le32(e.value);
    }
    o.Le32(0);
    return f;
}

}  // namespace

}  // namespace imgf

// Decodes into a page that already has its size and 1-bit pixels. Rows decoded before a failure
// stay in it. damage is written on failure only, and fingerprint on success only.
int imgk::DecodeG4Rows(const BYTE* data, size_t size, ImgPage& page, uint64_t* fingerprint, std::string* damage) {
    using namespace imgf;
    const int w = page.Width(), h = page.Height();
    auto fail = [&](int rows, const std::string& why) {
        if (damage)
            *damage = std::to_string(rows) + " of " + std::to_string(h) + " rows did not decode cleanly (" + why + ")";
        return IMG_ERR_FILE_READ;
    };
    if (!data || size == 0 || size > 0xFFFFFFF0u || page.BitsPerPixel() != 1 || w <= 0 || h <= 0)
        return fail(h, "no Group 4 strip of the page");
    const std::vector<BYTE> f = WrapG4Strip(data, size, w, h);
    Stream st;
    st.rp = f.data();
    st.rn = f.size();
    Messages msg;
    TIFF* t = OpenStream(st, "rm", msg);
    if (!t) return fail(h, msg.error);
    Closer c{t};
    // The fax mode stays the codec's default, as for a strip read from a file.
    const tmsize_t lb = TIFFScanlineSize(t);
    const size_t used = imgk::UsedRowBytes(w, 1);
    if (lb <= 0 || size_t(lb) < used) return fail(h, "Group 4 scan line size");
    std::vector<BYTE> line(static_cast<size_t>(lb));
    imgk::PixelFingerprint print(w, h);
    Damage bad;
    for (int y = 0; y < h; ++y) {
        const int before = msg.count;
        if (TIFFReadScanline(t, line.data(), uint32_t(y), 0) < 0) {
            // The decoder cannot go on: the rest of the page stays white.
            if (bad.rows == 0) bad.first = msg.count != before ? msg.error : "Group 4 data cannot be decoded";
            // The row that failed and all below it count as damaged: failing at row 90 of 100 adds
            // 10.
            bad.rows += h - y;
            break;
        }
        // A row that drew a message is still copied, since part of it may be right. The
        // fingerprint then covers a doubtful picture, but it is not handed out when any row is
        // bad.
        bad.Note(msg, before, 1);
        BYTE* row = page.RowPtr(y);
        std::memcpy(row, line.data(), used);
        print.Row(row);
    }
    if (bad.rows > 0) return fail(bad.rows, bad.first);
    if (fingerprint) *fingerprint = print.Value();
    return IMG_SUCCESS;
}

using namespace imgf;

// Codes the page into a throwaway TIFF in memory and cuts out its single strip. Set bits are coded
// as black whatever the palette says.
int ImgEncodeG4(const ImgPage& page, std::vector<BYTE>& strip) {
    ClearError();
    if (!page.IsAllocated()) return Fail(IMG_ERR_NO_BITMAP, "no pixels");
    if (page.BitsPerPixel() != 1) return Fail(IMG_ERR_IMAGE_TYPE, "Group 4 needs a 1-bit page");
    return imgk::Guarded([&]() -> int {
        std::vector<BYTE> buf;
        Stream st;
        st.w = &buf;
        Messages msg;
        TIFF* t = OpenStream(st, "w", msg);
        if (!t) return TiffFail(IMG_ERR_FILE_WRITE, msg, "Group 4 coder");
        Closer c{t};
        const int w = page.Width(), h = page.Height();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_T6OPTIONS, 0);
        TIFFSetField(t, TIFFTAG_FAXMODE, FAXMODE_CLASSIC);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        if (!TIFFWriteBufferSetup(t, nullptr, kG4WriteBuffer)) return TiffFail(IMG_ERR_NO_MEMORY, msg, "Group 4 coder");
        const size_t used = imgk::UsedRowBytes(w, 1);
        std::vector<BYTE> line(used + 4, 0);
        for (int y = 0; y < h; ++y) {
            std::memcpy(line.data(), page.RowPtr(y), used);
            if (TIFFWriteScanline(t, line.data(), uint32_t(y), 0) < 0)
                return TiffFail(IMG_ERR_FILE_WRITE, msg, "Group 4 coder");
        }
        // The coder still holds the last coded bytes. Until they are flushed, the strip's byte
        // count and the contents of buf are incomplete.
        if (!TIFFFlushData(t)) return TiffFail(IMG_ERR_FILE_WRITE, msg, "Group 4 coder");
        uint64_t* offs = nullptr;
        uint64_t* counts = nullptr;
        if (!TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offs) || !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
            !offs || !counts || offs[0] > buf.size() || counts[0] > buf.size() - offs[0])
            return Fail(IMG_ERR_FILE_WRITE, "Group 4 coder gave no strip");
        // The strip is copied out while buf is known to be complete for it; the Closer may still
        // write to buf when the function returns.
        strip.assign(buf.begin() + std::ptrdiff_t(offs[0]), buf.begin() + std::ptrdiff_t(offs[0] + counts[0]));
        return IMG_SUCCESS;
    });
}

int ImgDecodeG4(const BYTE* data, size_t size, int width, int height, ImgPage& page, int* failedRows,
                int maxFailedRows) {
    ClearError();
    // Set before the arguments are checked, so the caller finds a defined count even after an
    // early error.
    if (failedRows) *failedRows = 0;
    if (!data || size == 0 || width <= 0 || height <= 0) return Fail(IMG_ERR_INV_PARAMETER, "empty Group 4 strip");
    if (size > 0xFFFFFFF0u) return Fail(IMG_ERR_FILE_READ, "Group 4 strip too long");
    return imgk::Guarded([&]() -> int {
        // The picture is built in a page of its own, and the caller's page is replaced only when
        // decoding succeeds.
        ImgPage pg;
        int rc = NewPage(pg, width, height, 1);
        if (rc != IMG_SUCCESS) return rc;
        const std::vector<BYTE> f = WrapG4Strip(data, size, width, height);
        Stream st;
        st.rp = f.data();
        st.rn = f.size();
        Messages msg;
        TIFF* t = OpenStream(st, "rm", msg);
        if (!t) return TiffFail(IMG_ERR_FILE_READ, msg, "Group 4 strip");
        Closer c{t};
        TIFFSetField(t, TIFFTAG_FAXMODE, FAXMODE_CLASSIC);
        tmsize_t lb = TIFFScanlineSize(t);
        const size_t used = imgk::UsedRowBytes(width, 1);
        if (lb <= 0 || size_t(lb) < used) return Fail(IMG_ERR_FILE_READ, "Group 4 strip");
        std::vector<BYTE> line(static_cast<size_t>(lb));
        imgk::PixelFingerprint fingerprint(width, height);
        int failed = 0;
        for (int y = 0; y < height; ++y) {
            const int before = msg.count;
            // A row counts as failed on an error return or on any message, a warning included.
            // With maxFailedRows = 0 the first such row ends the call, and failedRows then reports
            // 1.
            if (TIFFReadScanline(t, line.data(), uint32_t(y), 0) < 0 || msg.count != before) {
                if (++failed > maxFailedRows) {
                    if (failedRows) *failedRows = failed;
                    return TiffFail(IMG_ERR_FILE_READ, msg, "Group 4 data cannot be decoded");
                }
                if (msg.count == before) continue;  // nothing decoded: the row stays white
            }
            // A row that came with a message is copied all the same, so the caller gets whatever
            // was decoded of it.
            std::memcpy(pg.RowPtr(y), line.data(), used);
            fingerprint.Row(pg.RowPtr(y));
        }
        if (failedRows) *failedRows = failed;
        // Matches the min-is-white tag in the wrapper: 0 is white and 1 is black.
        const RGBQUAD wb[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        pg.SetPalette(wb, 2);
        // The strip is kept beside the pixels only if no row failed, for otherwise it would not
        // stand for exactly this picture.
        if (failed == 0) ImgPageAccess::KeepG4(pg, std::vector<BYTE>(data, data + size), fingerprint.Value());
        page = std::move(pg);
        return IMG_SUCCESS;
    });
}
