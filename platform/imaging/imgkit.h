// The imaging kit: pixel pages of 1, 4, 8, 16, 24 or 32 bits per pixel with
// palettes and region masks, page lists that own their pages, and the page
// operations (geometry, colour, combining) the raster layer is built on.
//
// Conventions
// - Rows are padded to a multiple of 4 bytes. 1-bit and 4-bit pixels are
//   packed with the leftmost pixel in the high bits. 16 bits are x1r5g5b5
//   (little-endian words), 24 bits blue, green, red, 32 bits blue, green, red, 0.
// - Row y always means the y-th row of the picture from the top; the storage
//   order (ImgOrder) only tells how rows lie in memory (see Buffer()).
// - Operations return IMG_SUCCESS (1) or a negative code of imaging_errors.h.
//   Every size and index is checked; rectangles are clipped to the page.
// - A page whose pixel memory would exceed the cap (ImgSetMaxPageBytes,
//   2 GiB by default) or overflow is refused with IMG_ERR_NO_MEMORY.
// - Colour values (fill, pixels) are COLORREFs (red in the low byte) or, with
//   IMG_PALETTE_INDEX set, a palette index in the low byte.
// - Operations that rebuild the pixels (flip, reverse, rotate, resize, colour
//   conversions, binarisation, halftoning) remove the page's region; they keep
//   the resolution and the row order. On failure the page is left unchanged.
// - Work buffers of an operation stay within the page cap too; an operation
//   whose buffers would not fit or could not be allocated returns
//   IMG_ERR_MEMORY_TOO_LOW. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/imaging/imaging_errors.h"
#include "wintypes.h"

// --- settings -------------------------------------------------------------

// Largest pixel memory of one page in bytes (default 2 GiB). Applies to every
// page the kit creates, including results of rotate, resize and conversions.
void ImgSetMaxPageBytes(uint64_t bytes);
uint64_t ImgGetMaxPageBytes();

// Bytes per row for a width and depth (padded to 4); 0 when it would overflow.
uint64_t ImgBytesPerLine(int64_t width, int bitsPerPixel);

// A run of bytes somewhere in memory.
struct ImgBytes {
    const void* data;
    size_t size;
};

// Makes room for bytes in an empty byte buffer before it is filled, in
// memory backed by huge pages where the system allows it (as large pages'
// pixels are): a buffer of many megabytes then costs a few page faults, not
// thousands. false when the memory cannot be had.
bool ImgReserveBytes(std::vector<BYTE>& buffer, size_t bytes);

// --- flags ----------------------------------------------------------------

enum class ImgOrder { TopDown, BottomUp };

// Rotate flags.
#define IMG_ROTATE_RESIZE 0x0001    // enlarge the page to hold the whole picture
#define IMG_ROTATE_RESAMPLE 0x0002  // interpolate (colour and grey pages)

// Resize flags.
#define IMG_SIZE_NORMAL 0x0000      // nearest pixel
#define IMG_SIZE_FAVORBLACK 0x0001  // 1 bit: a pixel is ink when any pixel it covers is ink
#define IMG_SIZE_RESAMPLE 0x0002    // area average / bilinear (1 bit: majority)

// Colour-resolution flags.
#define IMG_CRF_NODITHER 0x0000
#define IMG_CRF_FLOYDSTEINDITHER 0x0001  // error diffusion
#define IMG_CRF_FIXEDPALETTE 0x0010      // without a palette: the fixed palette of the depth
#define IMG_CRF_OPTIMIZEDPALETTE 0x0020  // without a palette: built from the picture (default)
#define IMG_CRF_DEEP 0x0100              // accepted for pages above 8 bits; no effect here

enum class ImgCombineOp { Copy, Or, And, Xor };

// How a new region shape meets the region the page already carries.
enum class ImgRgnMode {
    Set,     // the shape replaces the region
    SetNot,  // the region becomes everything on the page outside the shape
    Or,      // union
    And,     // intersection
    Xor,
    AndNot,  // the old region minus the shape
};

enum class ImgPolyFill { Alternate, Winding };

// --- palettes -------------------------------------------------------------

// Fixed palette of a depth (1: black, white; 4: the 16 standard colours;
// 8: a 6x6x6 colour cube and grey levels). Writes 1 << bits entries, returns the count.
int ImgFixedPalette(int bits, RGBQUAD* out);
// Grey ramp of a depth (entry 0 black ... last entry white).
int ImgGreyPalette(int bits, RGBQUAD* out);
// Intensity 0..255 of a colour (0.30 R + 0.59 G + 0.11 B).
int ImgIntensity(BYTE r, BYTE g, BYTE b);

// --- region mask ----------------------------------------------------------

// A pixel mask attached to a page, kept for its bounding box only.
class ImgRegion {
public:
    RECT Bounds() const { return m_box; }  // empty (0,0,0,0) for an empty region
    bool IsEmpty() const { return m_box.right <= m_box.left || m_box.bottom <= m_box.top; }
    bool Contains(int x, int y) const;
    // 1-bit mask row of page row y (bit for column Bounds().left first, MSB first),
    // nullptr outside the box.
    const BYTE* MaskRow(int y) const;
    size_t MaskStride() const { return m_stride; }

private:
    friend class ImgPage;
    friend struct ImgRegionOps;
    RECT m_box{0, 0, 0, 0};
    size_t m_stride = 0;
    std::vector<BYTE> m_mask;
};

// --- pixel buffer view ----------------------------------------------------

// Plain view of a page's pixels for a drawing layer. Valid until the page is
// reallocated (create, free, rotate, resize, conversion) or destroyed.
struct ImgBuffer {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    size_t stride = 0;          // bytes per stored row
    BYTE* bits = nullptr;       // first stored row (the bottom row when order is BottomUp)
    RGBQUAD* palette = nullptr; // entries of a page of 8 bits or fewer
    int colors = 0;
    ImgOrder order = ImgOrder::TopDown;
};

// --- page -----------------------------------------------------------------

class ImgPage {
public:
    ImgPage() = default;
    ~ImgPage();
    ImgPage(const ImgPage&) = delete;
    ImgPage& operator=(const ImgPage&) = delete;
    ImgPage(ImgPage&& other) noexcept;
    ImgPage& operator=(ImgPage&& other) noexcept;

    // Allocates a page with all pixel bits 0 (palette index 0; black on deep
    // pages) and no palette entries; replaces what the page held (the
    // resolution stays). bits: 1, 4, 8, 16, 24 or 32.
    int Create(int width, int height, int bitsPerPixel, ImgOrder order = ImgOrder::TopDown);
    // A page structure without pixel memory: size, depth and resolution only.
    int CreateHeader(int width, int height, int bitsPerPixel);
    void Free();
    // Deep copy of another page (pixels, palette, resolution, order, region).
    int CopyFrom(const ImgPage& src);
    // Copy of a rectangle (left, top, right exclusive, bottom exclusive),
    // clipped to the source; no region. IMG_ERR_INV_PARAMETER when the clipped
    // rectangle is empty.
    int CopyRectFrom(const ImgPage& src, const RECT& rc);

    bool IsAllocated() const { return m_bits != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitsPerPixel() const { return m_bpp; }
    int BytesPerLine() const { return static_cast<int>(m_stride); }
    int XResolution() const { return m_xdpi; }
    int YResolution() const { return m_ydpi; }
    void SetResolution(int xdpi, int ydpi) { m_xdpi = xdpi; m_ydpi = ydpi; }
    ImgOrder Order() const { return m_order; }
    // Marks the rows as stored in the given order without moving them.
    void SetOrder(ImgOrder order) {
        Pixels();
        m_order = order;
    }
    // Reorders the stored rows so the picture stays the same in the new order.
    int ChangeOrder(ImgOrder order);

    // Palette (pages of 8 bits or fewer). At most 1 << bits entries.
    const RGBQUAD* Palette() const { return m_palette; }
    int PaletteCount() const { return m_colors; }
    int SetPalette(const RGBQUAD* entries, int count);
    int SetPaletteEntry(int index, RGBQUAD entry);
    // Nearest palette entry to a colour (sum of absolute differences; first wins); -1 without palette.
    int NearestIndex(COLORREF color) const;

    // Rows: y from the top. RowPtr is nullptr outside the page or without pixels.
    BYTE* RowPtr(int y);
    const BYTE* RowPtr(int y) const;
    // Copies min(bytes, BytesPerLine()) bytes of row y; returns the count or a negative code.
    int GetRow(int y, BYTE* buffer, size_t bytes) const;
    int PutRow(int y, const BYTE* buffer, size_t bytes);
    // count pixels of row y from column x, packed from the first byte's high bits;
    // the part outside the page is zero. Returns the bytes written.
    int GetRowCol(int y, int x, int count, BYTE* buffer, size_t bytes) const;
    int PutRowCol(int y, int x, int count, const BYTE* buffer, size_t bytes);

    // IMG_PALETTE_INDEX | index for palette pages, a COLORREF for deeper
    // pages, IMG_PIXEL_ERROR outside the page or without pixels.
    COLORREF GetPixelColor(int x, int y) const;
    int PutPixelColor(int x, int y, COLORREF value);

    ImgBuffer Buffer();

    // Region.
    bool HasRegion() const { return m_region != nullptr; }
    const ImgRegion* Region() const { return m_region.get(); }
    int SetRgnRect(const RECT& rc, ImgRgnMode mode);
    // Rounded rectangle with corner ellipses of ew x eh pixels.
    int SetRgnRoundRect(const RECT& rc, int ew, int eh, ImgRgnMode mode);
    int SetRgnEllipse(const RECT& rc, ImgRgnMode mode);
    int SetRgnPolygon(const POINT* pts, int count, ImgPolyFill fill, ImgRgnMode mode);
    // A region given as its list of rectangles (right and bottom exclusive),
    // the form a GDI region's data takes.
    int SetRgnRects(const RECT* rects, int count, ImgRgnMode mode);
    // A 1-bit mask (set bit = inside, MSB first) whose pixel (0, 0) lies at (x, y).
    int SetRgnMask(const BYTE* bits, int width, int height, size_t stride, int x, int y, ImgRgnMode mode);
    void FreeRgn();

    // Fills the page, only inside the region when one is attached.
    int Fill(COLORREF value);

    // Geometry.
    int Flip();     // top and bottom exchanged
    int Reverse();  // left and right exchanged
    // Clockwise on screen by angle hundredths of a degree (any value; taken
    // modulo 36000). With IMG_ROTATE_RESIZE the page grows to hold the whole
    // picture; new area gets fill.
    int Rotate(int angle, int flags, COLORREF fill);
    int Resize(int width, int height, int flags);

    // Colour.
    // To bits (1, 4, 8, 16, 24, 32). With a palette (bits <= 8) pixels map to
    // it (colors entries, 0 = 1 << bits); without, an optimised palette is built
    // (or the fixed one with IMG_CRF_FIXEDPALETTE).
    int ColorRes(int bits, int flags, const RGBQUAD* palette = nullptr, int colors = 0);
    // To a grey page of bits (8; also 4 and 1) with the grey ramp palette.
    int GrayScale(int bits = 8);
    // TRUE when every colour used is grey (palette pages: every entry).
    bool IsGrayScale() const;
    // To a 1-bit page (palette black, white) by a local-mean threshold.
    int AdaptiveBinarize();
    // To a 1-bit page (palette black, white) by a clustered-dot screen turned by angle (1/100 degree).
    int Halftone(int angle);
    // Complements every byte of every (padded) row.
    int Invert();
    // Pixel counts by intensity 0..255 (a palette entry's intensity for palette pages).
    int GetHistogram(DWORD histogram[256]) const;

    // Converts a device-independent bitmap (BI_RGB; biHeight > 0: bottom-up
    // rows) into this page; the page keeps the DIB's row order. paletteCount is
    // the number of entries at palette (for a DIB with biClrUsed 0 and 8 bits
    // or fewer, 1 << biBitCount); bitsBytes must cover every row.
    int FromDIB(const BITMAPINFOHEADER& header, const RGBQUAD* palette, int paletteCount,
                const BYTE* bits, size_t bitsBytes);
    // Packed DIB of this page: header, palette, bottom-up rows.
    int ToDIB(std::vector<BYTE>& out) const;

    // The CCITT Group 4 strip a 1-bit page was decoded from, in the form
    // ImgEncodeG4 writes (one strip, bit 1 black), kept so that a writer can
    // copy it instead of coding the pixels again. The page keeps a
    // fingerprint of its pixels with it: G4Source() checks the pixels on
    // every call and gives nullptr once the page is no longer what the strip
    // decodes to (another size or depth, or any pixel changed, by whatever
    // means). Copies and moves keep the strip; new pixels (Create, conversions,
    // CopyRectFrom) come without one. KeepG4Source takes the present pixels as
    // the strip's picture; it ignores a page that is not 1 bit.
    void KeepG4Source(std::vector<BYTE> strip);
    const std::vector<BYTE>* G4Source() const;
    // The same strip's bytes where they are, without making a vector of them
    // when the page holds them as part of the file it was read from (see
    // ImgLoadMemory); {nullptr, 0} when G4Source() gives nullptr.
    ImgBytes G4Strip() const;

    // Deferred decoding. A page of a multi-page file that is one Group 4
    // strip (see ImgLoadFile) comes with its pixel memory reserved but its
    // rows not yet decoded: the first use of its pixels (any row, pixel or
    // buffer access, and every operation that reads or changes the picture)
    // decodes the strip, on the thread that uses it, so a page that is never
    // looked at is never decoded and G4Source() gives its strip without
    // reading pixels. Size, depth, palette and resolution are there from the
    // start; copies of an undecoded page stay undecoded. Decode() decodes now
    // (nothing when the rows are there). Rows that do not decode cleanly are
    // kept as the decoder left them (after a row it cannot get past, the
    // rest of the page stays white); the page then drops its strip and
    // DecodeWarning() tells which rows, in ImgGetLastWarning()'s words
    // without the page number. An undecoded page must not be used from two
    // threads at once.
    void Decode() const { Pixels(); }
    bool IsDecoded() const { return !m_pending; }
    const std::string& DecodeWarning() const { return m_warning; }

private:
    friend struct ImgRegionOps;
    friend struct ImgPageAccess;
    struct G4Kept;
    int Adopt(int width, int height, int bpp, ImgOrder order);  // allocate fresh pixels
    void Reset();
    // The pixel memory, with the rows decoded first when they are still a strip.
    BYTE* Pixels() const {
        if (m_pending) [[unlikely]] DecodePending();
        return m_bits;
    }
    void DecodePending() const;
    bool G4Stands() const;  // the kept strip is the page's picture

    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    size_t m_stride = 0;
    int m_xdpi = 300;
    int m_ydpi = 300;
    ImgOrder m_order = ImgOrder::TopDown;
    BYTE* m_bits = nullptr;
    size_t m_mapped = 0;  // length of a system mapping holding m_bits, 0 for heap memory
    RGBQUAD m_palette[256]{};
    int m_colors = 0;
    std::unique_ptr<ImgRegion> m_region;
    // The kept strip and the fingerprint of its picture; while m_pending the
    // rows are not decoded yet and the fingerprint is not known.
    mutable std::shared_ptr<const G4Kept> m_g4;
    mutable uint64_t m_g4Print = 0;
    mutable bool m_pending = false;
    mutable std::string m_warning;
};

// Combines the rectangle (sx, sy, width, height) of src into dst at (dx, dy).
// Both pages need the same depth; the rectangle is clipped to both pages.
// IMG_ERR_INV_PARAMETER when nothing is left after clipping.
int ImgCombine(ImgPage& dst, int dx, int dy, int width, int height, const ImgPage& src, int sx, int sy,
               ImgCombineOp op);

// --- page list ------------------------------------------------------------

// Ordered list of pages; the list owns them.
class ImgPageList {
public:
    ImgPageList() = default;
    ImgPageList(const ImgPageList&) = delete;
    ImgPageList& operator=(const ImgPageList&) = delete;
    ImgPageList(ImgPageList&&) noexcept = default;
    ImgPageList& operator=(ImgPageList&&) noexcept = default;

    int Count() const { return static_cast<int>(m_pages.size()); }
    // Takes the page; index -1 or >= Count() appends. Returns the index or a negative code.
    int Insert(std::unique_ptr<ImgPage> page, int index = -1);
    // Inserts a deep copy of page.
    int InsertCopy(const ImgPage& page, int index = -1);
    // The page at index (owned by the list), nullptr outside 0 .. Count() - 1.
    ImgPage* Get(int index);
    const ImgPage* Get(int index) const;
    // Replaces the page at index (the old one is freed).
    int Set(int index, std::unique_ptr<ImgPage> page);
    // Removes and frees the page at index.
    int Delete(int index);
    // Removes the page at index and hands it to the caller.
    std::unique_ptr<ImgPage> Take(int index);
    // This list becomes a deep copy of src (on failure it is left unchanged).
    int CopyFrom(const ImgPageList& src);
    void Clear() { m_pages.clear(); }

private:
    std::vector<std::unique_ptr<ImgPage>> m_pages;
};

// --- drawing context ------------------------------------------------------

// A drawing context on a page: the drawing layer paints into its buffer.
// While it exists the page must not be reallocated.
class ImgDC {
public:
    // nullptr with *error set when the page has no pixels.
    static std::unique_ptr<ImgDC> Create(ImgPage& page, int* error = nullptr);
    ImgPage& Page() const { return *m_page; }
    ImgBuffer Buffer() const { return m_page->Buffer(); }

private:
    explicit ImgDC(ImgPage& page) : m_page(&page) {}
    ImgPage* m_page;
};

// --- files ----------------------------------------------------------------
//
// Format codes are those of the raster format table (raster/rasterformats.h)
// plus IMG_FMT_TIF_DEFLATE and IMG_FMT_TIF_OTHER for TIFF compressions the
// table does not list. Readers: TIFF (libtiff: every codec it has, multi-page,
// strips or tiles, each page at its own depth), JPEG, PNG, GIF (all frames),
// BMP (Windows and OS/2, RLE4/RLE8), PCX and its multi-page form, PNM
// (P1..P6), TARGA and CALS Type 1. Writers: TIFF in the table's compressions
// and Deflate, and the other formats minus CALS, whose writers belong to the
// raster layer. A code the kit cannot handle fails with IMG_ERR_FILE_FORMAT
// and a text in ImgGetLastError().
//
// Every count, length and offset read from a file is checked against the
// bytes present; a page above the page cap (ImgSetMaxPageBytes), or whose
// pixels and read buffer together would exceed it, is refused with
// IMG_ERR_NO_MEMORY before either is allocated. Nothing is printed; the
// messages of the libraries become the text of ImgGetLastError() or, for rows
// a load could not decode cleanly, of ImgGetLastWarning().

#define IMG_FMT_TIF_DEFLATE 1001
// TIFF of any other compression outside the table (LZMA, ZSTD, WebP, ...).
#define IMG_FMT_TIF_OTHER 1002

struct ImgFileInfo {
    int format = 0;        // format code
    int pages = 0;         // number of pages
    int width = 0;         // of the first page, in pixels
    int height = 0;
    int bitsPerPixel = 0;  // of the first page as it will be loaded
    int xResolution = 0;   // dots per inch, 0 when the file gives none
    int yResolution = 0;
    uint64_t sizeDisk = 0; // bytes of the file from its offset
};

// Text of the last failure of a file operation of this thread (empty after a
// success).
const std::string& ImgGetLastError();
// Text of what the last successful load of this thread could not read
// cleanly: rows whose data did not decode (the decoder's message and the row
// count of each page concerned). Empty when every row decoded.
const std::string& ImgGetLastWarning();

// Reads the whole of a regular file into out. FIFOs, devices and folders are
// refused with IMG_ERR_FILE_OPEN without waiting on them; a missing file gives
// IMG_ERR_FILE_NOT_FOUND, a file that shrinks while it is read IMG_ERR_FILE_READ.
// The file functions below read their files this way, so a file changed by
// another process during a load is at worst a read error.
int ImgReadFile(const char* path, std::vector<BYTE>& out);

// Called while a page is built: the page (rows first .. first + rows - 1 are
// final), its index in the file, the first row and the row count of the
// chunk. A chunk with first + rows == page.Height() completes the page.
// Returning a negative code (e.g. IMG_ERR_USER_ABORT) stops the load with it.
// An ImgLoadCallback holds a copy of the function object it is made from (a
// lambda, a function pointer) or nothing; it can be moved, not copied.
class ImgLoadCallback {
public:
    ImgLoadCallback() = default;
    ImgLoadCallback(std::nullptr_t) {}
    template <class F, class Fn = std::decay_t<F>>
        requires(!std::is_same_v<Fn, ImgLoadCallback> &&
                 requires(Fn& fn, ImgPage& page) { static_cast<int>(fn(page, 0, 0, 0)); })
    ImgLoadCallback(F&& f) {
        if constexpr (std::is_pointer_v<Fn>)
            if (!f) return;  // a null function pointer makes an empty callback
        fn_ = new Fn(std::forward<F>(f));
        call_ = [](void* fn, ImgPage& page, int pageIndex, int firstRow, int rows) {
            return static_cast<int>((*static_cast<Fn*>(fn))(page, pageIndex, firstRow, rows));
        };
        drop_ = [](void* fn) { delete static_cast<Fn*>(fn); };
    }
    ImgLoadCallback(ImgLoadCallback&& o) noexcept : fn_(o.fn_), call_(o.call_), drop_(o.drop_) {
        o.fn_ = nullptr;
        o.call_ = nullptr;
        o.drop_ = nullptr;
    }
    ImgLoadCallback& operator=(ImgLoadCallback&& o) noexcept {
        std::swap(fn_, o.fn_);
        std::swap(call_, o.call_);
        std::swap(drop_, o.drop_);
        return *this;
    }
    ImgLoadCallback(const ImgLoadCallback&) = delete;
    ImgLoadCallback& operator=(const ImgLoadCallback&) = delete;
    ~ImgLoadCallback() {
        if (drop_) drop_(fn_);
    }

    explicit operator bool() const { return call_ != nullptr; }
    // Calls the function object; the callback must not be empty.
    int operator()(ImgPage& page, int pageIndex, int firstRow, int rows) const {
        return call_(fn_, page, pageIndex, firstRow, rows);
    }

private:
    void* fn_ = nullptr;
    int (*call_)(void* fn, ImgPage& page, int pageIndex, int firstRow, int rows) = nullptr;
    void (*drop_)(void* fn) = nullptr;
};

// IMG_SUCCESS, IMG_ERR_FILE_FORMAT (-9) for an unknown format, or another code.
int ImgGetFileInfo(const char* path, ImgFileInfo* info, int64_t offset = 0);
int ImgGetMemoryInfo(const BYTE* data, size_t size, ImgFileInfo* info);
// Whether the data starts as an image file of a format the kit reads (by its
// signature or header alone; the rest may still be damaged).
bool ImgIsImageData(const BYTE* data, size_t size);

// Appends every page of the file to pages (top-down rows, resolution from the
// file). On failure pages is left as it was. In a TIFF file of more than one
// page, a page stored as one Group 4 strip of the kind G4Source() keeps
// (min-is-white, fill order 1, no uncompressed mode) and lying wholly inside
// the file is read undecoded (ImgPage::Decode): its rows are decoded when
// first used, and what they hold of damage is told by the page, not by
// ImgGetLastWarning(); the callback sees such a page once, whole. A file of
// one page, and a single page asked for, are decoded at once.
int ImgLoadFile(const char* path, ImgPageList& pages, const ImgLoadCallback& callback = nullptr);
int ImgLoadMemory(const BYTE* data, size_t size, ImgPageList& pages, const ImgLoadCallback& callback = nullptr);
// The same for a file the caller hands over: the undecoded pages keep their
// strips as parts of it (held by the pages) instead of copies, as long as they
// make up most of it.
int ImgLoadMemory(std::shared_ptr<const std::vector<BYTE>> file, ImgPageList& pages,
                  const ImgLoadCallback& callback = nullptr);
// One page (index from 0) of a file that starts at offset, or in memory.
int ImgLoadFilePage(const char* path, int64_t offset, int pageIndex, ImgPage& page);
int ImgLoadMemoryPage(const BYTE* data, size_t size, int pageIndex, ImgPage& page);

// Writes the pages in a format. bitsPerPixel 0 keeps each page's depth;
// otherwise pages are converted to it. A page the format cannot hold at its
// depth is written at the nearest depth it can hold. quality: JPEG 2 (best)
// .. 255 (smallest), 0 the default; PNG the zlib level 1..9, 0 the default.
// The file is written to a temporary file in the target's folder and renamed
// over the target only when every byte was written; on failure the target is
// untouched.
int ImgSaveFile(const char* path, const ImgPageList& pages, int format, int bitsPerPixel, int quality);
int ImgSaveMemory(std::vector<BYTE>& out, const ImgPageList& pages, int format, int bitsPerPixel, int quality);

// Writes bytes to path as platform/winapi/atomicfile.h does (a temporary file
// in the same folder and a rename; the existing file keeps its permissions, a
// symbolic link is written through). On failure, with a text in
// ImgGetLastError(): IMG_ERR_FILE_OPEN when the file cannot be made or the
// target is not a regular file, IMG_ERR_FILE_WRITE when writing fails.
int ImgWriteFileAtomic(const char* path, const void* data, size_t size);
// The same for a file given in pieces, written one after the other.
int ImgWriteFileAtomic(const char* path, const std::vector<ImgBytes>& pieces);

// CCITT Group 4 (T.6) coding of a 1-bit page as one strip, bit 1 black
// (min-is-white, fill order 1, no byte alignment of rows).
int ImgEncodeG4(const ImgPage& page, std::vector<BYTE>& strip);
// Decodes a strip of width x height into a new 1-bit page (palette white,
// black). failedRows (optional) receives the rows that did not decode cleanly;
// decoding stops with IMG_ERR_FILE_READ once maxFailedRows is exceeded. A
// page without a failed row keeps the strip (ImgPage::G4Source).
int ImgDecodeG4(const BYTE* data, size_t size, int width, int height, ImgPage& page, int* failedRows = nullptr,
                int maxFailedRows = 0);
