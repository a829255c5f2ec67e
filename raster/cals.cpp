// Tiled CALS and CALS Type 1 files.
#include "raster/cals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Index 0 is white and index 1 black, so a set bit is a black pixel throughout these files.
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
const int kTile = 512;
// One bit per pixel: 512 rows of 512 / 8 = 64 bytes, 32768 in total.
const size_t kRawTile = 512 * 64;

unsigned Le16(const BYTE* p) { return unsigned(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// overflow a signed int.
uint32_t Le32(const BYTE* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint32_t Be32(const BYTE* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }
unsigned Be16(const BYTE* p) { return unsigned((p[0] << 8) | p[1]); }

// Returns the code it is given, so a caller can store the text and leave in one statement. A null
// error just drops the text.
int Err(std::string* error, int code, const std::string& text) {
    if (error) *error = text;
    return code;
}

// A white 1-bit page.
int WhitePage(ImgPage& page, int w, int h) {
    int rc = page.Create(w, h, 1, ImgOrder::TopDown);
    if (rc == IMG_SUCCESS) rc = page.SetPalette(kWhiteBlack, 2);
    return rc;
}

// The page as 1 bit with bit 1 black (a halftoned copy for deeper pages).
const ImgPage* AsBilevel(const ImgPage& page, ImgPage& tmp, int* rc) {
    *rc = IMG_SUCCESS;
    // The result points either to page itself or to tmp, so both must outlive its use. On failure
    // it is null and *rc holds the reason.
    const RGBQUAD* q = page.Palette();
    if (page.BitsPerPixel() == 1 && page.PaletteCount() >= 2 &&
        ImgIntensity(q[0].rgbRed, q[0].rgbGreen, q[0].rgbBlue) >= ImgIntensity(q[1].rgbRed, q[1].rgbGreen, q[1].rgbBlue))
        return &page;
    *rc = tmp.CopyFrom(page);
    // A page that is already 1-bit but has its palette the other way round skips the halftoning
    // and needs only the swap below.
    if (*rc == IMG_SUCCESS && tmp.BitsPerPixel() != 1) *rc = tmp.Halftone(4500);
    if (*rc != IMG_SUCCESS) return nullptr;
    q = tmp.Palette();
    if (tmp.PaletteCount() >= 2 &&
        ImgIntensity(q[0].rgbRed, q[0].rgbGreen, q[0].rgbBlue) < ImgIntensity(q[1].rgbRed, q[1].rgbGreen, q[1].rgbBlue)) {
        *rc = tmp.Invert();
        // The palette is set again after the inversion so that index 0 ends up white and index 1
        // black.
        if (*rc == IMG_SUCCESS) tmp.SetPalette(kWhiteBlack, 2);
    }
    return *rc == IMG_SUCCESS ? &tmp : nullptr;
}

// Copies the text without its terminating zero, so the blanks already in the header pad the rest
// of the record.
void Record(BYTE* header, size_t offset, const char* text) { std::memcpy(header + offset, text, std::strlen(text)); }

}  // namespace

// IMG_SUCCESS with *recognised false means that the data is not of this kind and page is
// untouched. Once *recognised is true, a fault in the data returns an error.
int ReadTiledCals(const BYTE* d, size_t n, ImgPage& page, bool* recognised, const std::function<bool(int)>& progress,
                  std::string* error) {
    *recognised = false;
    if (!d || n < 128 || Le32(d) != 128) return IMG_SUCCESS;
    // Rows and bytes per line are little-endian, while the data offset at byte 8 is big-endian.
    // 1000 rows of 200 bytes (1600 pixels) give 4 tiles across and 2 down, so that offset must be
    // 128 + 4 * 8 = 160.
    const uint32_t rows = Le16(d + 4), bpl = Le16(d + 6);
    const uint64_t across = (uint64_t(bpl) * 8 + kTile - 1) / kTile, down = (uint64_t(rows) + kTile - 1) / kTile;
    const uint64_t tiles = across * down;
    if (Be32(d + 8) != 128 + 4 * tiles) return IMG_SUCCESS;
    *recognised = true;
    if (tiles == 0) return Err(error, IMG_ERR_FILE_READ, "tiled CALS file without pixels");
    if (n < 128 + 4 * tiles) return Err(error, IMG_ERR_FILE_READ, "tiled CALS tile table cut short");
    const bool upright = d[30] == 'h' && d[31] == 'E' && d[32] == 0 && d[33] == 0;
    unsigned dpi = Be16(d + 38);
    // A missing or implausible resolution falls back to 200.
    if (dpi == 0 || dpi > 2400) dpi = 200;
    // Without the upright mark the tiles are stored turned, so the row count becomes the page
    // width.
    const int w = upright ? int(bpl * 8) : int(rows), h = upright ? int(rows) : int(bpl * 8);
    const uint64_t stride = ImgBytesPerLine(w, 1);
    // Dividing the limit by the stride avoids a product that could overflow.
    if (stride == 0 || uint64_t(h) > ImgGetMaxPageBytes() / stride)
        return Err(error, IMG_ERR_NO_MEMORY, "the tiled CALS page exceeds the page size limit");
    // Tiles are gathered in a local page that replaces the caller's only at the end, so an error
    // or an abort leaves page as it was.
    ImgPage out;
    int rc = WhitePage(out, w, h);
    if (rc != IMG_SUCCESS) return Err(error, rc, "no memory for the tiled CALS page");
    out.SetResolution(int(dpi), int(dpi));
    // The table holds lengths but no offsets. Tile data lies back to back, and each position is
    // the sum of the lengths before it.
    uint64_t pos = 128 + 4 * tiles;
    int reported = 0;
    ImgPage tile;
    for (uint64_t k = 0; k < tiles; ++k) {
        const BYTE* e = d + 128 + 4 * k;
        const size_t len = Le16(e + 2);
        // pos is tested first because n - pos would wrap around if pos were larger.
        if (pos > n || len > n - pos) return Err(error, IMG_ERR_FILE_READ, "tile " + std::to_string(k) + " ends beyond the file");
        if (e[1] == 0) {
            rc = ImgDecodeG4(d + pos, len, kTile, kTile, tile, nullptr, kTile / 100);
            if (rc != IMG_SUCCESS) return Err(error, rc, "tile " + std::to_string(k) + ": " + ImgGetLastError());
        } else {
            // A longer raw tile is accepted: its first 32768 bytes are used, and pos still moves
            // on by the full length.
            if (len < kRawTile) return Err(error, IMG_ERR_FILE_READ, "raw tile " + std::to_string(k) + " is too short");
            rc = WhitePage(tile, kTile, kTile);
            for (int y = 0; rc == IMG_SUCCESS && y < kTile; ++y) {
                const int put = tile.PutRow(y, d + pos + size_t(y) * 64, 64);
                if (put < 0) rc = put;
            }
            if (rc != IMG_SUCCESS) return Err(error, rc, "no memory for a tile");
        }
        // Tiles run row by row: with 4 across, tile 5 is row 1, column 1.
        const int i = int(k / across), j = int(k % across);
        int x = kTile * j, y = kTile * i;
        if (!upright) {
            rc = tile.Rotate(27000, 0, 0xFFFFFF);
            if (rc != IMG_SUCCESS) return Err(error, rc, "tile cannot be turned");
            x = kTile * i;
            // In a turned page the tile columns run upwards from the bottom edge. With 1600
            // pixels, column 0 lands at y = 1088 and column 3 at -448, where the part above the
            // page is clipped.
            y = int(bpl) * 8 - kTile - kTile * j;
        }
        // Tiles wholly outside the page (padding tiles) are skipped by the combine's clipping.
        ImgCombine(out, x, y, kTile, kTile, tile, 0, 0, ImgCombineOp::Copy);
        pos += len;
        // Rounded down to tens: after 3 of 8 tiles 37 becomes 30. Comparing with the last reported
        // step keeps a step from being reported twice.
        const int pct = int((k + 1) * 100 / tiles) / 10 * 10;
        if (pct > reported) {
            reported = pct;
            if (progress && !progress(pct)) return Err(error, IMG_ERR_USER_ABORT, "");
        }
    }
    page = std::move(out);
    return IMG_SUCCESS;
}

int WriteTiledCals(const ImgPage& source, std::vector<BYTE>& out, std::string* error) {
    ImgPage tmp;
    int rc;
    const ImgPage* page = AsBilevel(source, tmp, &rc);
    if (!page) return Err(error, rc, "the page cannot be made black and white");
    const uint64_t bpl = uint64_t(page->BytesPerLine());
    // Both numbers go into 16-bit header fields. The pixel width itself is not stored, so a page
    // read back is as wide as its line bytes times eight.
    if (bpl > 0xFFFF || page->Height() > 0xFFFF)
        return Err(error, IMG_ERR_INV_PARAMETER, "tiled CALS pages are at most 65535 rows of 65535 bytes");
    const int across = int((8 * bpl + kTile - 1) / kTile), down = (page->Height() + kTile - 1) / kTile;
    const int tiles = across * down;
    std::vector<BYTE> file(128 + 4 * size_t(tiles), 0);
    ImgPage tile;
    std::vector<BYTE> strip;
    for (int k = 0; k < tiles; ++k) {
        const int i = k / across, j = k % across;
        rc = WhitePage(tile, kTile, kTile);
        if (rc != IMG_SUCCESS) return Err(error, rc, "no memory for a tile");
        // Tiles at the right and bottom edges reach past the page. Starting each from a new white
        // page keeps pixels of the previous tile out of the uncovered part.
        ImgCombine(tile, 0, 0, kTile, kTile, *page, kTile * j, kTile * i, ImgCombineOp::Copy);
        rc = ImgEncodeG4(tile, strip);
        if (rc != IMG_SUCCESS) return Err(error, rc, "tile " + std::to_string(k) + ": " + ImgGetLastError());
        // Appending tile data can move the vector's memory, so the entry's address is taken anew
        // for each tile and its bytes are written before the insert.
        BYTE* e = file.data() + 128 + 4 * size_t(k);
        e[0] = BYTE(tiles < 253 ? k : 0);
        // A tile that G4 makes larger than its plain bitmap is stored raw. This also keeps the
        // length within its two bytes.
        if (strip.size() <= kRawTile) {
            e[1] = 0;
            e[2] = BYTE(strip.size());
            e[3] = BYTE(strip.size() >> 8);
            file.insert(file.end(), strip.begin(), strip.end());
        } else {
            e[1] = 1;
            e[2] = BYTE(kRawTile);
            e[3] = BYTE(kRawTile >> 8);
            for (int y = 0; y < kTile; ++y) file.insert(file.end(), tile.RowPtr(y), tile.RowPtr(y) + 64);
        }
    }
    // Taken only after the last insert, since an earlier pointer could be stale.
    BYTE* h = file.data();
    h[0] = 128;
    h[4] = BYTE(page->Height());
    h[5] = BYTE(page->Height() >> 8);
    h[6] = BYTE(bpl);
    h[7] = BYTE(bpl >> 8);
    const uint32_t dataOff = 128 + 4 * uint32_t(tiles);
    // Written high byte first, as ReadTiledCals expects it: 160 becomes 0, 0, 0, 0xA0.
    h[8] = BYTE(dataOff >> 24);
    h[9] = BYTE(dataOff >> 16);
    h[10] = BYTE(dataOff >> 8);
    h[11] = BYTE(dataOff);
    h[12] = BYTE(tiles < 253 ? tiles : 0);
    h[29] = 1;
    // With the two zero bytes that follow, this marks the tiles as upright, so ReadTiledCals does
    // not turn them.
    h[30] = 'h';
    h[31] = 'E';
    h[36] = tiles < 253 ? 4 : 6;
    const int dpi = std::min(std::max(page->XResolution(), 0), 0xFFFF);
    h[38] = BYTE(dpi >> 8);
    h[39] = BYTE(dpi);
    out.swap(file);
    return IMG_SUCCESS;
}

int WriteCalsType1(const ImgPage& source, std::vector<BYTE>& out, std::string* error) {
    ImgPage tmp;
    int rc;
    const ImgPage* page = AsBilevel(source, tmp, &rc);
    if (!page) return Err(error, rc, "the page cannot be made black and white");
    // The limits are the widths of the text fields below: six digits for each size, four for the
    // resolution.
    if (page->Width() > 999999 || page->Height() > 999999 || page->XResolution() > 9999)
        return Err(error, IMG_ERR_INV_PARAMETER, "the page is too large for a CALS header");
    std::vector<BYTE> strip;
    rc = ImgEncodeG4(*page, strip);
    if (rc != IMG_SUCCESS) return Err(error, rc, ImgGetLastError());
    // The header is 2048 blanks holding text records 128 bytes apart; the G4 data of the whole
    // page follows as one strip.
    std::vector<BYTE> file(2048, ' ');
    char text[64];
    Record(file.data(), 0, "srcdocid: Qent Rastermodule");
    Record(file.data(), 128, "dstdocid: NONE");
    Record(file.data(), 256, "txtfilid: NONE");
    Record(file.data(), 384, "figid: NONE");
    Record(file.data(), 512, "srcgph: NONE");
    Record(file.data(), 640, "doccls: NONE");
    Record(file.data(), 768, "rtype: 1");
    Record(file.data(), 896, "rorient: 000,270");
    // A page of 1700 by 2200 gives "rpelcnt: 001700,002200", 22 characters, the length
    // RepairCalsHeader copies.
    snprintf(text, sizeof text, "rpelcnt: %06d,%06d", page->Width(), page->Height());
    Record(file.data(), 1024, text);
    snprintf(text, sizeof text, "rdensty: %04d", std::max(page->XResolution(), 0));
    Record(file.data(), 1152, text);
    Record(file.data(), 1280, "notes: NONE");
    file.insert(file.end(), strip.begin(), strip.end());
    out.swap(file);
    return IMG_SUCCESS;
}

// Four labels at their fixed offsets decide, compared with case. Data shorter than a full header
// is refused before they are read.
bool HasCalsHeader(const BYTE* d, size_t n) {
    if (!d || n < 2048) return false;
    return std::memcmp(d, "srcdocid:", 9) == 0 && std::memcmp(d + 256, "txtfilid:", 9) == 0 &&
           std::memcmp(d + 384, "figid:", 6) == 0 && std::memcmp(d + 512, "srcgph:", 7) == 0;
}

// Rebuilds the header in place and keeps only orientation, pixel counts and density from the old
// one. It does not check that a CALS header is there, so call it only on such a file.
void RepairCalsHeader(std::vector<BYTE>& file) {
    if (file.size() < 2048) return;
    BYTE header[2048];
    std::memset(header, ' ', sizeof header);
    Record(header, 0, "srcdocid: NONE");
    Record(header, 128, "dstdocid: NONE");
    Record(header, 256, "txtfilid: NONE");
    Record(header, 384, "figid: NONE");
    Record(header, 512, "srcgph: NONE");
    Record(header, 640, "doccls: NONE");
    Record(header, 768, "rtype: 1");
    // The lengths cover label and value exactly, as in "rorient: 000,270" with 16 characters.
    // Whatever follows in the old record is replaced by blanks.
    std::memcpy(header + 896, file.data() + 896, 16);
    std::memcpy(header + 1024, file.data() + 1024, 22);
    std::memcpy(header + 1152, file.data() + 1152, 13);
    Record(header, 1280, "notes: NONE");
    std::memcpy(file.data(), header, sizeof header);
}
