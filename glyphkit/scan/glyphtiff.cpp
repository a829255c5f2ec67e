/*
 * Converts between 1-bit TIFF data and packed rows in which 1 is ink, using libtiff in both
 * directions. A file given by path is first loaded whole, then goes through the memory stream
 * callbacks to ReadOpen, which checks the tags before it allocates pixels. libtiff errors reach a
 * Messages object, whose text Fail adds to the caller's error. The handle points at Messages and,
 * for reading, at the stream, so both are declared before it and destroyed after it. When writing,
 * the handle must be closed before the temporary file is committed.
 */
#include "glyphkit/scan/glyphtiff.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/winapi/atomicfile.h"

namespace {

// Largest accepted width or height; it keeps both within int for the casts in ReadOpen.
constexpr int kMaxSide = 1 << 20;

// libtiff's messages of one open file, kept instead of printed.
struct Messages {
    std::string first;
};

// Stores the first error of a handle and drops later ones; text beyond 255 characters is cut.
int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<Messages*>(user);
    if (m && m->first.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        m->first = text;
        (void)module;
    }
    return 1;  // handled: nothing reaches the global handler
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
    // Handles opened with these options keep the messages pointer, so the object must still exist
    // when TIFFClose runs, which can report errors too.
    Options(Messages* messages) : opts(TIFFOpenOptionsAlloc()) {
        TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, messages);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, nullptr);
        // Limits one allocation inside libtiff, so a huge size claimed by a damaged file makes the
        // call fail instead of reserving that much.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(GLYPH_TIFF_MAX_PIXEL_BYTES));
    }
    ~Options() { TIFFOpenOptionsFree(opts); }
    TIFFOpenOptions* opts;
};

// Read-only memory stream for TIFFClientOpen.
struct Memory {
    const BYTE* data;
    toff_t size;
    toff_t pos;
};

// Copies what is left when fewer than n bytes remain: with size 10 and pos 8, a request for 4
// returns 2. At or past the end it returns 0.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = reinterpret_cast<Memory*>(h);
    if (n <= 0 || m->pos >= m->size) return 0;
    const toff_t left = m->size - m->pos;
    const toff_t count = static_cast<toff_t>(n) < left ? static_cast<toff_t>(n) : left;
    std::memcpy(buf, m->data + m->pos, static_cast<size_t>(count));
    m->pos += count;
    return static_cast<tmsize_t>(count);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* m = reinterpret_cast<Memory*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = m->pos;
    else if (whence == SEEK_END) base = m->size;
    // toff_t is unsigned, so the sum is tested before it can wrap. A position past the end is
    // accepted, and MemRead then returns 0.
    if (off > ~toff_t(0) - base) return static_cast<toff_t>(-1);
    m->pos = base + off;
    return m->pos;
}
// The bytes belong to the caller, so closing the stream releases nothing.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return reinterpret_cast<Memory*>(h)->size; }
// 0 means no mapping is available, which leaves MemRead as the way to the data.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Falls back to 300 when the resolution is missing, has no unit or is out of range. Otherwise it
// rounds to whole dots per inch: 118 per centimetre gives 299.72, hence 300.
int DpiOf(TIFF* tif) {
    float x = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !std::isfinite(x) || x <= 0) return 300;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double dpi = unit == RESUNIT_CENTIMETER ? x * 2.54 : x;
    if (unit == RESUNIT_NONE || dpi < 1 || dpi > 100000) return 300;
    return static_cast<int>(dpi + 0.5);
}

// Returns FALSE in every case, so callers can set the text and leave in one statement.
BOOL Fail(CString& error, const char* what, const Messages& m) {
    error = what;
    if (!m.first.empty()) error += CString(": ") + m.first.c_str();
    return FALSE;
}

BOOL ReadOpen(TIFF* tif, CGlyphBilevelImage& image, CString& error, const Messages& m) {
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return Fail(error, "The image has no size", m);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
    if (bits != 1 || samples != 1) return Fail(error, "Only 1-bit images can be segmented", m);
    if (TIFFIsTiled(tif)) return Fail(error, "Tiled TIFF images are not supported", m);
    if (w == 0 || h == 0 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide))
        return Fail(error, "The image size is out of range", m);
    const size_t stride = (size_t(w) + 7) / 8;
    // A page of 65536 by 65536 pixels needs 8192 * 65536 bytes, exactly the cap, and still passes.
    if (stride * h > GLYPH_TIFF_MAX_PIXEL_BYTES) return Fail(error, "The image is too large", m);

    // Which bit value is ink.
    bool oneIsInk = true;
    if (photometric == PHOTOMETRIC_MINISBLACK) {
        oneIsInk = false;
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
            return Fail(error, "The palette image has no colour map", m);
        // The darker of the two palette entries is ink, judged by weighted brightness. Equal
        // entries make 0 the ink value.
        const double l0 = 0.30 * r[0] + 0.59 * g[0] + 0.11 * b[0];
        const double l1 = 0.30 * r[1] + 0.59 * g[1] + 0.11 * b[1];
        oneIsInk = l1 < l0;
    } else if (photometric != PHOTOMETRIC_MINISWHITE) {
        return Fail(error, "Unsupported photometric interpretation", m);
    }
    const tmsize_t scan = TIFFScanlineSize(tif);
    // The copy loop reads stride bytes from the line buffer, so a shorter scanline must be refused
    // here.
    if (scan <= 0 || size_t(scan) < stride) return Fail(error, "The image rows cannot be read", m);

    // Filled apart from the caller's image, which stays unchanged if a later row fails.
    CGlyphBilevelImage out;
    out.width = int(w);
    out.height = int(h);
    out.dpi = DpiOf(tif);
    std::vector<BYTE> line;
    try {
        out.bits.assign(stride * h, 0);
        line.resize(size_t(scan));
    } catch (const std::bad_alloc&) {
        return Fail(error, "Not enough memory for the image", m);
    }
    // Clears the unused low bits of a row's last byte, which the inversion below could otherwise
    // turn into ink. For w = 13, five bits are used and the mask is 0xF8.
    const BYTE padMask = (w % 8) ? BYTE(0xFF << (8 - w % 8)) : BYTE(0xFF);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are requested in ascending order, since compressed strips can't be decoded at
        // random rows.
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return Fail(error, "The image data is damaged", m);
        BYTE* row = out.bits.data() + stride * y;
        for (size_t i = 0; i < stride; ++i) row[i] = oneIsInk ? line[i] : BYTE(~line[i]);
        row[stride - 1] &= padMask;
    }
    image = std::move(out);
    error.Empty();
    return TRUE;
}

}  // namespace

BOOL GlyphReadBilevelTiff(const void* data, size_t size, CGlyphBilevelImage& image, CString& error) {
    if (!data || size == 0) {
        error = "The image file is empty";
        return FALSE;
    }
    if (size > GLYPH_TIFF_MAX_FILE_BYTES) {
        error = "The image file is too large";
        return FALSE;
    }
    Messages messages;
    Options options(&messages);
    // The stream refers to the caller's bytes without copying them; they are needed until this
    // function returns.
    Memory mem{static_cast<const BYTE*>(data), static_cast<toff_t>(size), 0};
    TiffPtr tif(TIFFClientOpenExt("memory", "rm", reinterpret_cast<thandle_t>(&mem), MemRead, MemWrite, MemSeek,
                                  MemClose, MemSize, MemMap, MemUnmap, options.opts));
    if (!tif) return Fail(error, "Not a TIFF image", messages);
    return ReadOpen(tif.get(), image, error, messages);
}

BOOL GlyphReadBilevelTiffFile(const char* path, CGlyphBilevelImage& image, CString& error) {
    if (!path || !*path) {
        error = "No image file was given";
        return FALSE;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = CString("Couldn't open the image file ") + path;
        return FALSE;
    }
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    size_t n = 0;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before appending, so the buffer never grows past the cap, whatever the length of
        // the file.
        if (bytes.size() + n > GLYPH_TIFF_MAX_FILE_BYTES) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge) {
        error = "The image file is too large";
        return FALSE;
    }
    if (readError) {
        error = CString("Couldn't read the image file ") + path;
        return FALSE;
    }
    // A file without content arrives here with size 0 and gets the empty-file text.
    return GlyphReadBilevelTiff(bytes.data(), bytes.size(), image, error);
}

BOOL GlyphWriteBilevelTiffFile(const char* path, const CGlyphBilevelImage& image, CString& error) {
    const size_t stride = image.Stride();
    // The size test comes last, so stride is used only once width and height are known to be
    // positive.
    if (!path || !*path || image.width <= 0 || image.height <= 0 ||
        image.bits.size() < stride * size_t(image.height)) {
        error = "Nothing to write";
        return FALSE;
    }
    morvalen::winapi::AtomicFile out;
    if (!out.Open(path)) {
        error = CString("Couldn't create a file beside ") + path;
        return FALSE;
    }
    // libtiff closes the descriptor it is given, so it gets a copy of the writer's.
    const int fd = ::fcntl(out.Fd(), F_DUPFD_CLOEXEC, 0);
    Messages messages;
    Options options(&messages);
    bool ok = false;
    if (fd >= 0) {
        TiffPtr tif(TIFFFdOpenExt(fd, out.TempPath().c_str(), "w", options.opts));
        if (tif) {
            TIFF* t = tif.get();
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            // Matches the in-memory meaning of 1 as ink, so rows are written without inversion.
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
            TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
            TIFFSetField(t, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
            // Puts the whole page into one strip.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height));
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(image.dpi));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(image.dpi));
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
            // TIFFWriteScanline takes a non-const buffer, so each row is copied and the const
            // image is left alone.
            std::vector<BYTE> line(stride);
            ok = true;
            for (int y = 0; ok && y < image.height; ++y) {
                std::memcpy(line.data(), image.bits.data() + stride * size_t(y), stride);
                ok = TIFFWriteScanline(t, line.data(), uint32_t(y), 0) >= 0;
            }
            // Directory and flush are checked explicitly because TIFFClose returns no result.
            ok = ok && TIFFWriteDirectory(t) != 0;
            ok = ok && TIFFFlush(t) != 0;
        }
        // TIFFClose closes the copy; without a handle it is closed here.
        if (!tif) ::close(fd);
    }
    // The file is closed (TIFFClose) before it replaces the target.
    ok = ok && out.Commit();
    // Commit is skipped after an earlier failure, so a partial file does not replace the target.
    if (!ok) return Fail(error, "Couldn't write the image file", messages);
    error.Empty();
    return TRUE;
}
