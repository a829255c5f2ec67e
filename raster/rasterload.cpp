// CTRaster from image data in memory: a CCITT Group 4 strip, or raw pixels.
#include <tiffio.h>

#include <cstring>
#include <vector>

#include "raster/traster.h"

namespace {

// A TIFF file in memory, read through libtiff's client callbacks.
struct MemFile {
    // The bytes are owned here; the callbacks receive a pointer to this struct as their handle, so
    // it must outlive the open TIFF.
    std::vector<BYTE> bytes;
    // May lie beyond the end after a seek; a read from there returns 0 bytes.
    toff_t pos = 0;
};

// Copies what is left when less than size remains and moves pos on by that much: with 10 bytes and
// pos 8, a request for 4 returns 2.
tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* f = static_cast<MemFile*>(h);
    if (size < 0 || f->pos >= f->bytes.size()) return 0;
    const size_t n = std::min<size_t>(size_t(size), f->bytes.size() - size_t(f->pos));
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return tsize_t(n);
}
tsize_t MemWrite(thandle_t, tdata_t, tsize_t) { return 0; }
// A whence other than SEEK_SET and SEEK_CUR counts from the end. The offset is unsigned, so a sum
// that would wrap is refused before pos changes.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->bytes.size();
    if (off > UINT64_MAX - base) return toff_t(-1);
    f->pos = base + off;
    return f->pos;
}
// Nothing to free: the MemFile is a local of DecodeG4.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->bytes.size(); }
// Returning 0 declines memory mapping, so the data comes through MemRead.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// libtiff's messages are not shown; they are counted, so that a row whose
// decoding reported a problem (a bad code, a wrong line length, the end of the
// data) counts as failed even when the decoder filled it and went on.
int CountMessage(TIFF*, void* counter, const char*, const char*, va_list) {
    // The nonzero result tells libtiff that the message is handled, so it is not passed on to the
    // global handlers.
    ++*static_cast<int*>(counter);
    return 1;
}

void Put16(std::vector<BYTE>& b, uint16_t v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}
void Put32(std::vector<BYTE>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}

// A one-strip little-endian TIFF: header, the strip at offset 8, then the IFD.
std::vector<BYTE> WrapStrip(const BYTE* data, uint32_t length, uint32_t width, uint32_t height) {
    std::vector<BYTE> b;
    // Header 8, pad byte 1 and directory 2 + 13 * 12 + 4 make 171 bytes, so 200 spares a
    // reallocation.
    b.reserve(size_t(length) + 200);
    b.insert(b.end(), {'I', 'I', 42, 0});
    // A TIFF directory must start at an even offset: a strip of 5 bytes gets one pad byte and the
    // directory goes to 14.
    const uint32_t ifd = 8 + length + (length & 1);
    Put32(b, ifd);
    b.insert(b.end(), data, data + length);
    if (length & 1) b.push_back(0);
    struct Tag {
        uint16_t tag, type;
        uint32_t value;
    };
    // Entries must stay in ascending tag order. Type 3 is a 16-bit value and type 4 a 32-bit one;
    // rows per strip equals the height, which makes this a single strip.
    const Tag tags[] = {
        {256, 4, width},  {257, 4, height}, {258, 3, 1},      {259, 3, 4},  {262, 3, 0},
        {266, 3, 1},      {273, 4, 8},      {274, 3, 1},      {277, 3, 1},  {278, 4, height},
        {279, 4, length}, {284, 3, 1},      {293, 4, 0},
    };
    Put16(b, uint16_t(std::size(tags)));
    for (const Tag& t : tags) {
        Put16(b, t.tag);
        Put16(b, t.type);
        Put32(b, 1);
        // A 16-bit value fills the first half of the four-byte field, so the zero half follows it.
        if (t.type == 3) {
            Put16(b, uint16_t(t.value));
            Put16(b, 0);
        } else {
            Put32(b, t.value);
        }
    }
    Put32(b, 0);
    return b;
}

}  // namespace

// On an error the page may already be created and partly filled; both constructors then drop it.
int CTRaster::DecodeG4(const BYTE* data, int length, int width, int height, ImgPage& page) {
    if (!data || length <= 0 || width <= 0 || height <= 0) return IMG_ERR_INV_PARAMETER;
    int rc = page.Create(width, height, 1, ImgOrder::TopDown);
    if (rc != IMG_SUCCESS) return rc;
    MemFile file;
    try {
        file.bytes = WrapStrip(data, uint32_t(length), uint32_t(width), uint32_t(height));
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    }
    // The handlers belong to this one open call, so counting needs no global state.
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return IMG_ERR_NO_MEMORY;
    int messages = 0;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, CountMessage, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, CountMessage, &messages);
    TIFF* tif = TIFFClientOpenExt("G4 strip", "rm", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                  MemUnmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) return IMG_ERR_FILE_FORMAT;
    TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSIC);
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::vector<BYTE> line(lineBytes > 0 ? size_t(lineBytes) : rowBytes);
    // The page is kept when fewer than 1 % of the rows fail; stop once that is out of reach.
    int failed = 0;
    // For 1000 rows the limit is 10, so 9 failed rows pass; for 50 rows it is 0.5, so a single
    // failed row rejects the page.
    const double limit = height * 0.01;
    for (int y = 0; y < height && failed < limit; ++y) {
        // Taken anew per row, so messages from opening the file or from earlier rows do not count
        // against this one.
        const int before = messages;
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0 || messages != before) {
            ++failed;
            continue;
        }
        // Photometric min-is-white: bit 1 is black, as on the page.
        std::memcpy(page.RowPtr(y), line.data(), std::min(rowBytes, line.size()));
    }
    TIFFClose(tif);
    if (failed >= limit) return IMG_ERR_FILE_READ;
    // A page decoded without a failed row is what the strip holds: a PDF save copies it.
    if (failed == 0) page.KeepG4Source(std::vector<BYTE>(data, data + length));
    return IMG_SUCCESS;
}

CTRaster::CTRaster(const BYTE* data, int length, int width, int height, int dpi) {
    Reset();
    auto page = std::make_unique<ImgPage>();
    // The resolution is checked here because DecodeG4 does not receive it.
    const int rc = dpi > 0 ? DecodeG4(data, length, width, height, *page) : IMG_ERR_INV_PARAMETER;
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return;
    }
    const RGBQUAD wb[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
    page->SetPalette(wb, 2);
    page->SetResolution(dpi, dpi);
    FinishPage(std::move(page));
}

// rawFormat selects the path: 68 hands the data to DecodeG4 and needs 1 bit per pixel, 153 copies
// rows as they are, and other values end in an error.
CTRaster::CTRaster(const BYTE* data, int length, int bitsPerPixel, int width, int height, int dpi,
                   const RGBQUAD* palette, int rawFormat, int x, int y) {
    Reset();
    auto page = std::make_unique<ImgPage>();
    int rc = IMG_SUCCESS;
    const int bpp = bitsPerPixel;
    if (!data || length < 0 || width <= 0 || height <= 0 || dpi <= 0) {
        rc = IMG_ERR_INV_PARAMETER;
    } else if (rawFormat == 68) {
        rc = bpp == 1 ? DecodeG4(data, length, width, height, *page) : IMG_ERR_INV_PARAMETER;
    } else if (rawFormat != 153) {
        rc = IMG_ERR_FILE_FORMAT;
    } else if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        rc = IMG_ERR_INV_PARAMETER;
    } else {
        // Source rows are packed to whole bytes without further alignment: 10 pixels take 2 bytes
        // at 1 bit and 30 at 24 bits. The 64-bit product keeps large sizes from wrapping; surplus
        // data is ignored.
        const uint64_t rowBytes = (uint64_t(width) * uint64_t(bpp) + 7) / 8;
        if (rowBytes * uint64_t(height) > uint64_t(length)) {
            rc = IMG_ERR_FILE_READ;  // fewer bytes than the rows need
        } else {
            rc = page->Create(width, height, bpp, ImgOrder::TopDown);
            for (int row = 0; rc == IMG_SUCCESS && row < height; ++row)
                std::memcpy(page->RowPtr(row), data + rowBytes * uint64_t(row), size_t(rowBytes));
        }
        if (rc == IMG_SUCCESS && bpp <= 8) {
            RGBQUAD pal[256];
            if (palette) {
                // The caller's table must hold as many entries as the depth can index, 16 at 4
                // bits and 256 at 8.
                std::memcpy(pal, palette, sizeof(RGBQUAD) * (size_t(1) << bpp));
            } else {
                for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
            }
            page->SetPalette(pal, 1 << bpp);
        }
    }
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return;
    }
    // Replaces a table set above, the caller's included, so that both formats end with index 0
    // white and index 1 black.
    if (bpp == 1) {
        const RGBQUAD wb[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
        page->SetPalette(wb, 2);
    }
    page->SetResolution(dpi, dpi);
    m_ptPosition = CPoint(x, y);
    FinishPage(std::move(page));
}
