// Page memory, rows, pixels, palettes, page lists and the drawing context.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include "platform/imaging/imgkit.h"
#include "platform/imaging/imgkit_impl.h"

namespace {
// Stores raster pages of various bit depths, copies and converts them, and keeps beside a 1-bit
// page the Group 4 strip it came from. Adopt allocates the zeroed rows, and row access goes
// through RowPtr, which hides whether the rows lie top-down or bottom-up. A page may hold only its
// strip at first; the first use of its pixels runs DecodePending. Later a fingerprint of the rows
// tells whether the strip still shows the same picture, so pixel writers need not report their
// changes. Operations that can fail midway build a temporary page and move it in at the end.
std::atomic<uint64_t> g_maxPageBytes{uint64_t(2) << 30};

// Large pixel blocks come straight from the system as zeroed memory aligned
// to 2 MiB and backed by huge pages where the system allows it: a drawing of
// hundreds of megabytes then costs hundreds of page faults, not hundreds of
// thousands. *mapped receives the mapped length (0 for ordinary heap memory).
const size_t kHuge = size_t(2) << 20;

// Maps one huge page more than needed and trims both ends, because mmap promises only ordinary
// page alignment. For 9 MiB, len is 10 MiB and 12 MiB are mapped; the parts before the first 2 MiB
// boundary and after aligned + len go back. Requests under 8 MiB use calloc, so the rows start as
// zeros on either route.
BYTE* PixAlloc(size_t bytes, size_t* mapped) {
    *mapped = 0;
    if (bytes < 4 * kHuge) return static_cast<BYTE*>(std::calloc(bytes, 1));
    // Keeps the rounding up and the extra huge page below from wrapping around size_t.
    if (bytes > std::numeric_limits<size_t>::max() - 2 * kHuge) return nullptr;
    size_t len = (bytes + kHuge - 1) / kHuge * kHuge;
    void* raw = mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
    if (aligned > start) munmap(raw, aligned - start);
    uintptr_t end = start + len + kHuge;
    if (end > aligned + len) munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
#ifdef MADV_HUGEPAGE
    // Only a hint: the result is ignored because the block works equally well with ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
#endif
    *mapped = len;
    return reinterpret_cast<BYTE*>(aligned);
}

// mapped must be the value PixAlloc gave for this block, since it alone decides between munmap and
// free. A null p is accepted whatever mapped says, which the move assignment relies on.
void PixFree(BYTE* p, size_t mapped) {
    if (!p) return;
    if (mapped) munmap(p, mapped);
    else std::free(p);
}
}

// Turns a failed reserve into false instead of an exception. The size of the buffer does not
// change, only its capacity.
bool ImgReserveBytes(std::vector<BYTE>& buffer, size_t bytes) {
    try {
        buffer.reserve(bytes);
    } catch (...) {
        return false;
    }
#ifdef MADV_HUGEPAGE
    // The whole huge pages inside the untouched room.
    if (bytes >= 4 * kHuge && buffer.empty()) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(buffer.data());
        // The start is rounded up and the end down, so the advice never touches memory that the
        // vector shares with neighbouring heap blocks. If no whole huge page fits between them, to
        // is not above from and nothing is advised.
        const uintptr_t from = (start + kHuge - 1) / kHuge * kHuge, to = (start + bytes) / kHuge * kHuge;
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
    return true;
}

// The limit is read anew at each Adopt, so a change affects later allocations and leaves existing
// pages alone. A limit of 0 refuses every page.
void ImgSetMaxPageBytes(uint64_t bytes) { g_maxPageBytes.store(bytes); }
uint64_t ImgGetMaxPageBytes() { return g_maxPageBytes.load(); }

// Rows are padded to whole 32-bit words, as in a DIB. A width of 10 at 24 bits gives 240 bits,
// (240 + 31) / 32 = 8 words, 32 bytes. The result 0 means invalid input, so callers test for it
// before dividing by the stride.
uint64_t ImgBytesPerLine(int64_t width, int bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32) return 0;
    // With at most 2^40 pixels of 32 bits the product stays at 2^45, far from overflow.
    if (width > (int64_t(1) << 40)) return 0;
    uint64_t bitsPerRow = uint64_t(width) * uint64_t(bitsPerPixel);
    return ((bitsPerRow + 31) / 32) * 4;
}

// The weights add up to 256, so the shift by 8 normalises them and the 128 rounds. White gives
// (255 * 256 + 128) >> 8 = 255, so the result stays within 0 to 255.
int ImgIntensity(BYTE r, BYTE g, BYTE b) { return (r * 77 + g * 150 + b * 29 + 128) >> 8; }

// Returns the number of entries written, or an error code. out needs room for 2, 16 or 256 entries
// according to bits.
int ImgFixedPalette(int bits, RGBQUAD* out) {
    if (!out) return IMG_ERR_INV_PARAMETER;
    auto put = [&](int i, int r, int g, int b) {
        out[i] = RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
    };
    switch (bits) {
    case 1:
        put(0, 0, 0, 0);
        put(1, 255, 255, 255);
        return 2;
    case 4: {
        static const int v[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                     {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i) put(i, v[i][0], v[i][1], v[i][2]);
        return 16;
    }
    case 8: {
        int i = 0;
        // Blue runs fastest, so a cube colour sits at index 36 * r + 6 * g + b with steps of 51.
        // These are the first 216 entries, and the 40 greys fill the table to 256.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) put(i++, r * 51, g * 51, b * 51);
        // 40 grey levels between the cube's greys.
        for (int k = 0; k < 40; ++k) {
            // Runs from 255 / 41 = 6 up to 40 * 255 / 41 = 248. Black and white are left out
            // because the cube already has them.
            int v = (k + 1) * 255 / 41;
            put(i++, v, v, v);
        }
        return 256;
    }
    default: return IMG_ERR_IMAGE_TYPE;
    }
}

// Spreads the levels evenly from 0 to 255: at 4 bits, entry i is 17 * i. ToDIB uses this ramp for
// pages without a palette.
int ImgGreyPalette(int bits, RGBQUAD* out) {
    if (!out) return IMG_ERR_INV_PARAMETER;
    if (bits != 1 && bits != 4 && bits != 8) return IMG_ERR_IMAGE_TYPE;
    int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
        BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
        out[i] = RGBQUAD{v, v, v, 0};
    }
    return n;
}

// --- fingerprint of a 1-bit picture ---------------------------------------------

namespace imgk {
namespace {

constexpr uint64_t kLane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                               0xD6E8FEB86659FD93ull};

// Xor, multiply, then rotate left by 31, which brings the well-mixed high bits down for the next
// multiplication. The primes passed in are odd, so for a given word two different states never
// become equal here.
inline uint64_t Step(uint64_t state, uint64_t word, uint64_t prime) {
    const uint64_t v = (state ^ word) * prime;
    return (v << 31) | (v >> 33);
}

// memcpy because a row position need not be aligned for a 64-bit read. The word is in the
// machine's byte order, so fingerprints are comparable only between machines of the same byte
// order.
inline uint64_t Load64(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Spreads each input bit over the whole word. Every step can be undone, so different inputs give
// different results; the constructor thereby starts each width and height pair from its own state.
inline uint64_t Avalanche(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

}  // namespace

// The width is raised to 1 so that Row always has a last byte to mask. The mask keeps the used
// bits of that byte: for width 10, 0xFF00 >> 2 cut to a byte is 0xC0, the top two bits.
PixelFingerprint::PixelFingerprint(int width, int height)
    : m_bytes(UsedRowBytes(std::max(width, 1), 1)),
      m_lastMask(width % 8 ? BYTE(0xFF00 >> (width % 8)) : BYTE(0xFF)),
      m_state(Avalanche((uint64_t(uint32_t(width)) << 32) ^ uint32_t(height))) {}

// Rows must be fed from top to bottom, as each one is folded into m_state in turn. A row of 45
// bytes has a body of 44: one block of 32 for the four lanes, one word of 8 into the first lane,
// then 4 bytes and the masked last one into tail.
void PixelFingerprint::Row(const BYTE* row) {
    // Four lanes over the row's bytes but the last, which loses its padding bits.
    uint64_t a = kLane[0], b = kLane[1], c = kLane[2], d = kLane[3];
    const size_t body = m_bytes - 1;
    size_t i = 0;
    for (; i + 32 <= body; i += 32) {
        a = Step(a, Load64(row + i), kLane[0]);
        b = Step(b, Load64(row + i + 8), kLane[1]);
        c = Step(c, Load64(row + i + 16), kLane[2]);
        d = Step(d, Load64(row + i + 24), kLane[3]);
    }
    for (; i + 8 <= body; i += 8) a = Step(a, Load64(row + i), kLane[0]);
    uint64_t tail = 0;
    int k = 0;
    // At most 7 body bytes are left here, so the last byte goes in at shift 56 at the highest and
    // tail never overflows.
    for (; i < body; ++i, ++k) tail |= uint64_t(row[i]) << (8 * k);
    tail |= uint64_t(row[body] & m_lastMask) << (8 * k);
    b = Step(b, tail, kLane[1]);
    // Folding the lanes in one after the other makes their order count, so the same words in other
    // lanes give another state.
    m_state = Step(m_state, a, kLane[0]);
    m_state = Step(m_state, b, kLane[1]);
    m_state = Step(m_state, c, kLane[2]);
    m_state = Step(m_state, d, kLane[3]);
}

uint64_t PixelFingerprint::Value() const { return Avalanche(m_state); }

}  // namespace imgk

// --- page -----------------------------------------------------------------

ImgPage::~ImgPage() { PixFree(m_bits, m_mapped); }

// The assignment frees m_bits first, so the member has to start out as null.
ImgPage::ImgPage(ImgPage&& o) noexcept { *this = std::move(o); }

// Takes over the pixel block without copying, along with the strip, its fingerprint and the
// pending flag, which belong together. The source ends as an empty page.
ImgPage& ImgPage::operator=(ImgPage&& o) noexcept {
    if (this == &o) return *this;
    PixFree(m_bits, m_mapped);
    m_width = o.m_width;
    m_height = o.m_height;
    m_bpp = o.m_bpp;
    m_stride = o.m_stride;
    m_xdpi = o.m_xdpi;
    m_ydpi = o.m_ydpi;
    m_order = o.m_order;
    m_bits = o.m_bits;
    m_mapped = o.m_mapped;
    std::memcpy(m_palette, o.m_palette, sizeof(m_palette));
    m_colors = o.m_colors;
    m_region = std::move(o.m_region);
    m_g4 = std::move(o.m_g4);
    m_g4Print = o.m_g4Print;
    m_pending = o.m_pending;
    m_warning = std::move(o.m_warning);
    // Must come before o.Reset(), which would otherwise free the block that this page has just
    // taken over.
    o.m_bits = nullptr;
    o.Reset();
    return *this;
}

// Leaves the resolution alone and does not wipe the palette bytes; m_colors = 0 is what makes them
// invalid.
void ImgPage::Reset() {
    PixFree(m_bits, m_mapped);
    m_bits = nullptr;
    m_mapped = 0;
    m_width = m_height = m_bpp = 0;
    m_stride = 0;
    m_order = ImgOrder::TopDown;
    m_colors = 0;
    m_region.reset();
    m_g4.reset();
    m_pending = false;
    m_warning.clear();
}

// Carries the resolution over the release, so a page given a new header by CreateHeader keeps its
// dpi.
void ImgPage::Free() {
    int x = m_xdpi, y = m_ydpi;
    Reset();
    m_xdpi = x;
    m_ydpi = y;
}

// Replaces the pixel block but keeps palette, region and resolution; Create clears the first two
// as well. The kept strip and the warning are dropped because they describe the old picture.
int ImgPage::Adopt(int width, int height, int bpp, ImgOrder order) {
    if (width <= 0 || height <= 0) return IMG_ERR_INV_PARAMETER;
    if (!imgk::ValidDepth(bpp)) return IMG_ERR_IMAGE_TYPE;
    uint64_t stride = ImgBytesPerLine(width, bpp);
    // Row byte counts are returned as int by GetRow and PutRow, so a stride must fit in one.
    if (stride == 0 || stride > uint64_t(std::numeric_limits<int>::max())) return IMG_ERR_NO_MEMORY;
    // Dividing the limit avoids an overflowing product. With a limit of 2 GiB and a stride of
    // 300000, up to 7158 rows are allowed.
    if (uint64_t(height) > ImgGetMaxPageBytes() / stride) return IMG_ERR_NO_MEMORY;
    uint64_t bytes = stride * uint64_t(height);
    if (bytes > std::numeric_limits<size_t>::max()) return IMG_ERR_NO_MEMORY;
    size_t mapped = 0;
    BYTE* mem = PixAlloc(static_cast<size_t>(bytes), &mapped);
    if (!mem) return IMG_ERR_NO_MEMORY;
    // The old block goes only after the new one exists, so a failed call leaves the page as it
    // was. Both blocks are in memory for a moment.
    PixFree(m_bits, m_mapped);
    m_bits = mem;
    m_mapped = mapped;
    m_g4.reset();
    m_pending = false;
    m_warning.clear();
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_stride = static_cast<size_t>(stride);
    m_order = order;
    return IMG_SUCCESS;
}

int ImgPage::Create(int width, int height, int bpp, ImgOrder order) {
    int rc = Adopt(width, height, bpp, order);
    if (rc != IMG_SUCCESS) return rc;
    m_colors = 0;
    std::memset(m_palette, 0, sizeof(m_palette));
    m_region.reset();
    return IMG_SUCCESS;
}

// Gives the page its measures without rows: m_bits stays null, so the row functions report no
// bitmap. The page byte limit is not consulted, as nothing is allocated.
int ImgPage::CreateHeader(int width, int height, int bpp) {
    if (width <= 0 || height <= 0) return IMG_ERR_INV_PARAMETER;
    if (!imgk::ValidDepth(bpp)) return IMG_ERR_IMAGE_TYPE;
    uint64_t stride = ImgBytesPerLine(width, bpp);
    if (stride == 0 || stride > uint64_t(std::numeric_limits<int>::max())) return IMG_ERR_NO_MEMORY;
    Free();
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_stride = static_cast<size_t>(stride);
    return IMG_SUCCESS;
}

// Builds the copy in tmp and moves it in last, so a failure at any point leaves this page
// unchanged. A page that is only a header is copied as a header.
int ImgPage::CopyFrom(const ImgPage& src) {
    return imgk::Guarded([&]() -> int {
        if (&src == this) return IMG_SUCCESS;
        ImgPage tmp;
        if (src.IsAllocated()) {
            int rc = tmp.Adopt(src.m_width, src.m_height, src.m_bpp, src.m_order);
            if (rc != IMG_SUCCESS) return rc;
            // An undecoded page is copied undecoded: the copy decodes the strip when it is used.
            if (src.m_pending) tmp.m_pending = true;
            else std::memcpy(tmp.m_bits, src.m_bits, src.m_stride * size_t(src.m_height));
        } else if (src.m_width > 0) {
            int rc = tmp.CreateHeader(src.m_width, src.m_height, src.m_bpp);
            if (rc != IMG_SUCCESS) return rc;
        }
        tmp.m_xdpi = src.m_xdpi;
        tmp.m_ydpi = src.m_ydpi;
        tmp.m_order = src.m_order;
        std::memcpy(tmp.m_palette, src.m_palette, sizeof(m_palette));
        tmp.m_colors = src.m_colors;
        if (src.m_region) tmp.m_region = std::make_unique<ImgRegion>(*src.m_region);
        // The strip is shared, not duplicated: the kept object is held as const and each page has
        // its own pointer to it, so dropping it in one page does not affect the other.
        tmp.m_g4 = src.m_g4;
        tmp.m_g4Print = src.m_g4Print;
        tmp.m_warning = src.m_warning;
        *this = std::move(tmp);
        return IMG_SUCCESS;
    });
}

// Clips the rectangle to the source; a left of -5 becomes 0, and a rectangle with nothing left is
// an error. The result is top-down whatever the source order, and it takes over neither region nor
// Group 4 strip.
int ImgPage::CopyRectFrom(const ImgPage& src, const RECT& rc) {
    return imgk::Guarded([&]() -> int {
        if (!src.IsAllocated()) return IMG_ERR_NO_BITMAP;
        // 64-bit bounds, so the differences below cannot overflow for extreme rectangles.
        int64_t l = std::max<int64_t>(rc.left, 0), t = std::max<int64_t>(rc.top, 0);
        int64_t r = std::min<int64_t>(rc.right, src.m_width), b = std::min<int64_t>(rc.bottom, src.m_height);
        if (r <= l || b <= t) return IMG_ERR_INV_PARAMETER;
        int w = int(r - l), h = int(b - t);
        ImgPage tmp;
        int e = tmp.Adopt(w, h, src.m_bpp, ImgOrder::TopDown);
        if (e != IMG_SUCCESS) return e;
        const int bpp = src.m_bpp;
        for (int y = 0; y < h; ++y) {
            const BYTE* s = src.RowPtr(int(t) + y);
            BYTE* d = tmp.RowPtr(y);
            if (bpp >= 8) {
                size_t bpx = size_t(bpp / 8);
                std::memcpy(d, s + size_t(l) * bpx, size_t(w) * bpx);
            } else {
                // Below 8 bits a pixel may start inside a byte, so the copy counts in bits: pixel
                // 3 at 4 bits starts at bit 12. The destination rows begin as zeros, so their
                // padding stays zero.
                imgk::BitBlt1(d, 0, s, l * bpp, int64_t(w) * bpp, ImgCombineOp::Copy);
            }
        }
        tmp.m_xdpi = src.m_xdpi;
        tmp.m_ydpi = src.m_ydpi;
        std::memcpy(tmp.m_palette, src.m_palette, sizeof(m_palette));
        tmp.m_colors = src.m_colors;
        *this = std::move(tmp);  // also right when src is this page: tmp is complete
        return IMG_SUCCESS;
    });
}

// Reorders the rows in memory while row y stays the same row for callers. The fingerprint reads
// through RowPtr, so a kept strip remains valid afterwards.
int ImgPage::ChangeOrder(ImgOrder order) {
    if (order == m_order) return IMG_SUCCESS;
    // Pixels() first decodes a pending strip, as an undecoded page has to remain top-down. Without
    // rows only the order flag changes.
    if (Pixels()) {
        std::vector<BYTE> tmp;
        try {
            tmp.resize(m_stride);
        } catch (...) {
            return IMG_ERR_MEMORY_TOO_LOW;
        }
        // Swaps from both ends towards the middle; with an odd height the middle row stays in
        // place.
        for (int y = 0, z = m_height - 1; y < z; ++y, --z) {
            BYTE* a = m_bits + size_t(y) * m_stride;
            BYTE* b = m_bits + size_t(z) * m_stride;
            std::memcpy(tmp.data(), a, m_stride);
            std::memcpy(a, b, m_stride);
            std::memcpy(b, tmp.data(), m_stride);
        }
    }
    m_order = order;
    return IMG_SUCCESS;
}

// Entries beyond count are zeroed. The table is cleared before the copy, so entries must not point
// into this page's own palette. Depths above 8 accept only an empty palette.
int ImgPage::SetPalette(const RGBQUAD* entries, int count) {
    if (m_bpp == 0) return IMG_ERR_NO_BITMAP;
    if (m_bpp > 8) return count == 0 ? IMG_SUCCESS : IMG_ERR_IMAGE_TYPE;
    if (count < 0 || count > (1 << m_bpp) || (count > 0 && !entries)) return IMG_ERR_INV_PARAMETER;
    std::memset(m_palette, 0, sizeof(m_palette));
    if (count) std::memcpy(m_palette, entries, size_t(count) * sizeof(RGBQUAD));
    m_colors = count;
    return IMG_SUCCESS;
}

// Changes existing entries only; the range is m_colors, not the depth, so the palette has to be
// set up by SetPalette or FromDIB first.
int ImgPage::SetPaletteEntry(int index, RGBQUAD entry) {
    if (index < 0 || index >= m_colors) return IMG_ERR_INV_RANGE;
    m_palette[index] = entry;
    return IMG_SUCCESS;
}

// Compares the sum of the three channel differences. It is at most 765, so the starting 10000
// guarantees a hit once there is an entry. On a tie the lowest index wins.
int ImgPage::NearestIndex(COLORREF c) const {
    if (m_bpp > 8 || m_colors == 0) return -1;
    int best = -1, bestDist = 10000;
    for (int i = 0; i < m_colors; ++i) {
        const RGBQUAD& q = m_palette[i];
        int d = std::abs(int(q.rgbRed) - int(GetRValue(c))) + std::abs(int(q.rgbGreen) - int(GetGValue(c))) +
                std::abs(int(q.rgbBlue) - int(GetBValue(c)));
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// y counts from the top of the picture. In a bottom-up page of 10 rows, row 0 is the last in
// memory, r = 9. Gives null for a header-only page or a row outside it. The pointer is valid only
// until the pixel block is replaced.
BYTE* ImgPage::RowPtr(int y) {
    if (!Pixels() || y < 0 || y >= m_height) return nullptr;
    size_t r = m_order == ImgOrder::TopDown ? size_t(y) : size_t(m_height - 1 - y);
    return m_bits + r * m_stride;
}

const BYTE* ImgPage::RowPtr(int y) const { return const_cast<ImgPage*>(this)->RowPtr(y); }

// Copies at most one stride, padding included, and returns the bytes copied. A shorter buffer gets
// the start of the row and is no error.
int ImgPage::GetRow(int y, BYTE* buffer, size_t bytes) const {
    if (!m_bits) return IMG_ERR_NO_BITMAP;
    if (!buffer) return IMG_ERR_INV_PARAMETER;
    const BYTE* row = RowPtr(y);
    if (!row) return IMG_ERR_INV_RANGE;
    size_t n = std::min(bytes, m_stride);
    std::memcpy(buffer, row, n);
    return int(n);
}

// The kept strip is not dropped here; G4Stands notices altered pixels by their fingerprint.
int ImgPage::PutRow(int y, const BYTE* buffer, size_t bytes) {
    if (!m_bits) return IMG_ERR_NO_BITMAP;
    if (!buffer) return IMG_ERR_INV_PARAMETER;
    BYTE* row = RowPtr(y);
    if (!row) return IMG_ERR_INV_RANGE;
    size_t n = std::min(bytes, m_stride);
    std::memcpy(row, buffer, n);
    return int(n);
}

// Positions outside the page read as 0. With x = -3, count = 10 and 4 bits, need is 5 bytes; l =
// 0, r = 7 and off = 3, so 28 bits go to bit 12 of the buffer and the first three pixels stay 0.
int ImgPage::GetRowCol(int y, int x, int count, BYTE* buffer, size_t bytes) const {
    if (!m_bits) return IMG_ERR_NO_BITMAP;
    if (!buffer || count < 0) return IMG_ERR_INV_PARAMETER;
    const BYTE* row = RowPtr(y);
    if (!row) return IMG_ERR_INV_RANGE;
    size_t need = imgk::UsedRowBytes(count, m_bpp);
    if (bytes < need || need > size_t(std::numeric_limits<int>::max())) return IMG_ERR_INV_PARAMETER;
    std::memset(buffer, 0, need);
    // The sum is taken in 64 bits because x + count can exceed an int.
    int64_t l = std::max<int64_t>(x, 0), r = std::min<int64_t>(int64_t(x) + count, m_width);
    if (r > l) {
        int64_t off = l - x;
        imgk::BitBlt1(buffer, off * m_bpp, row, l * m_bpp, (r - l) * m_bpp, ImgCombineOp::Copy);
    }
    return int(need);
}

// The mirror of GetRowCol: buffer pixels that fall outside the page are skipped, yet the full need
// is returned, even when nothing overlapped.
int ImgPage::PutRowCol(int y, int x, int count, const BYTE* buffer, size_t bytes) {
    if (!m_bits) return IMG_ERR_NO_BITMAP;
    if (!buffer || count < 0) return IMG_ERR_INV_PARAMETER;
    BYTE* row = RowPtr(y);
    if (!row) return IMG_ERR_INV_RANGE;
    size_t need = imgk::UsedRowBytes(count, m_bpp);
    if (bytes < need || need > size_t(std::numeric_limits<int>::max())) return IMG_ERR_INV_PARAMETER;
    int64_t l = std::max<int64_t>(x, 0), r = std::min<int64_t>(int64_t(x) + count, m_width);
    if (r > l) {
        int64_t off = l - x;
        imgk::BitBlt1(row, l * m_bpp, buffer, off * m_bpp, (r - l) * m_bpp, ImgCombineOp::Copy);
    }
    return int(need);
}

// Up to 8 bits the result is an index marked with IMG_PALETTE_INDEX, not a colour. ResolveValue
// understands that form, so it can be handed back to PutPixelColor.
COLORREF ImgPage::GetPixelColor(int x, int y) const {
    const BYTE* row = RowPtr(y);
    if (!row || x < 0 || x >= m_width) return IMG_PIXEL_ERROR;
    if (m_bpp <= 8) return IMG_PALETTE_INDEX | COLORREF(imgk::GetIndex(row, x, m_bpp));
    return imgk::GetDeep(row, x, m_bpp);
}

int ImgPage::PutPixelColor(int x, int y, COLORREF value) {
    if (!m_bits) return IMG_ERR_NO_BITMAP;
    BYTE* row = RowPtr(y);
    if (!row || x < 0 || x >= m_width) return IMG_ERR_INV_RANGE;
    COLORREF v;
    // Settles the value for this page's depth: an index up to 8 bits, a colour above. The cast to
    // int below depends on that.
    if (!imgk::ResolveValue(*this, value, &v)) return IMG_ERR_INV_PARAMETER;
    if (m_bpp <= 8) imgk::SetIndex(row, x, m_bpp, int(v));
    else imgk::SetDeep(row, x, m_bpp, v);
    return IMG_SUCCESS;
}

// A view, not a copy: bits and palette point into the page and go stale once it is reallocated or
// destroyed. Asking for it decodes a pending strip. The stride is positive for both orders, so the
// reader must heed order.
ImgBuffer ImgPage::Buffer() {
    ImgBuffer b;
    b.width = m_width;
    b.height = m_height;
    b.bitsPerPixel = m_bpp;
    b.stride = m_stride;
    b.bits = Pixels();
    b.palette = m_bpp <= 8 ? m_palette : nullptr;
    b.colors = m_bpp <= 8 ? m_colors : 0;
    b.order = m_order;
    return b;
}

// --- DIB conversion --------------------------------------------------------

int ImgPage::FromDIB(const BITMAPINFOHEADER& h, const RGBQUAD* palette, int paletteCount, const BYTE* bits,
                     size_t bitsBytes) {
    if (!bits) return IMG_ERR_INV_PARAMETER;
    // Only uncompressed data is taken. A plane count of 0 passes along with the regular 1.
    if (h.biCompression != BI_RGB || h.biPlanes > 1) return IMG_ERR_IMAGE_TYPE;
    int bpp = h.biBitCount;
    if (!imgk::ValidDepth(bpp)) return IMG_ERR_IMAGE_TYPE;
    // The smallest LONG has no positive counterpart, so it is refused before the height is negated
    // below.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
        return IMG_ERR_INV_PARAMETER;
    int width = h.biWidth;
    int height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    // A positive height in a DIB means the bottom row comes first. The rows are copied as they lie
    // and the page records the order, so nothing is flipped.
    ImgOrder order = h.biHeight > 0 ? ImgOrder::BottomUp : ImgOrder::TopDown;
    uint64_t stride = ImgBytesPerLine(width, bpp);
    if (stride == 0 || uint64_t(height) > std::numeric_limits<uint64_t>::max() / stride) return IMG_ERR_NO_MEMORY;
    // Checked before allocating, so a header that promises more rows than were supplied costs no
    // memory.
    if (uint64_t(bitsBytes) < stride * uint64_t(height)) return IMG_ERR_INV_PARAMETER;
    int colors = 0;
    if (bpp <= 8) {
        colors = paletteCount;
        if (colors < 0 || colors > (1 << bpp) || (colors > 0 && !palette)) return IMG_ERR_INV_PARAMETER;
    }
    ImgPage tmp;
    int rc = tmp.Create(width, height, bpp, order);
    if (rc != IMG_SUCCESS) return rc;
    std::memcpy(tmp.m_bits, bits, tmp.m_stride * size_t(height));
    if (colors) std::memcpy(tmp.m_palette, palette, size_t(colors) * sizeof(RGBQUAD));
    tmp.m_colors = colors;
    // An inch is 0.0254 m, so dpi = ppm * 254 / 10000, rounded: 11811 gives (2999994 + 5000) /
    // 10000 = 300. Zero or negative values become 0.
    auto dpi = [](LONG ppm) { return ppm > 0 ? int((int64_t(ppm) * 254 + 5000) / 10000) : 0; };
    tmp.m_xdpi = dpi(h.biXPelsPerMeter);
    tmp.m_ydpi = dpi(h.biYPelsPerMeter);
    *this = std::move(tmp);
    return IMG_SUCCESS;
}

// Writes header, colour table and rows as one block, bottom row first whatever the page's own
// order. A size that does not fit the header's 32-bit field is refused before out is touched.
int ImgPage::ToDIB(std::vector<BYTE>& out) const {
    if (!m_bits) return IMG_ERR_NO_BITMAP;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = m_width;
    h.biHeight = m_height;
    h.biPlanes = 1;
    h.biBitCount = WORD(m_bpp);
    h.biCompression = BI_RGB;
    uint64_t image = uint64_t(m_stride) * uint64_t(m_height);
    if (image > 0xFFFFFFFFu) return IMG_ERR_NO_MEMORY;
    h.biSizeImage = DWORD(image);
    // The reverse of the conversion in FromDIB: 300 dpi gives 3000127 / 254 = 11811.
    h.biXPelsPerMeter = LONG((int64_t(m_xdpi) * 10000 + 127) / 254);
    h.biYPelsPerMeter = LONG((int64_t(m_ydpi) * 10000 + 127) / 254);
    // A DIB of 8 bits or fewer always has a colour table (biClrUsed 0 means
    // a full one): a page without palette entries gets the grey ramp.
    RGBQUAD grey[256];
    const RGBQUAD* table = m_palette;
    int colors = m_bpp <= 8 ? m_colors : 0;
    if (m_bpp <= 8 && colors == 0) {
        colors = ImgGreyPalette(m_bpp, grey);
        table = grey;
    }
    h.biClrUsed = DWORD(colors);
    size_t total = sizeof(h) + size_t(colors) * sizeof(RGBQUAD) + size_t(image);
    try {
        out.assign(total, 0);
    } catch (...) {
        return IMG_ERR_NO_MEMORY;
    }
    BYTE* p = out.data();
    std::memcpy(p, &h, sizeof(h));
    p += sizeof(h);
    if (colors) std::memcpy(p, table, size_t(colors) * sizeof(RGBQUAD));
    p += size_t(colors) * sizeof(RGBQUAD);
    // Copies row by row because RowPtr resolves the page's order; the page stride already has the
    // 4-byte padding a DIB requires.
    for (int y = 0; y < m_height; ++y) std::memcpy(p + size_t(y) * m_stride, RowPtr(m_height - 1 - y), m_stride);
    return IMG_SUCCESS;
}

// --- kept Group 4 source ----------------------------------------------------------

// The strip is held itself, or as the bytes at..at + size of the file the
// page was read from; G4Source() then makes a vector of them when asked.
struct ImgPage::G4Kept {
    // Mutable because pages hold this object as const, yet G4Source fills the vector on first
    // demand. For a strip inside a file, empty means not fetched yet.
    mutable std::vector<BYTE> strip;
    std::shared_ptr<const std::vector<BYTE>> file;
    size_t at = 0, size = 0;
    // The page size when the strip was kept; G4Stands compares it with the present one.
    int width = 0, height = 0;
    ImgBytes Bytes() const { return file ? ImgBytes{file->data() + at, size} : ImgBytes{strip.data(), strip.size()}; }
};

namespace {

// Needs an allocated 1-bit page. Reading through RowPtr makes the result independent of the row
// order in memory.
uint64_t FingerprintOf(const ImgPage& page) {
    imgk::PixelFingerprint fp(page.Width(), page.Height());
    for (int y = 0; y < page.Height(); ++y) fp.Row(page.RowPtr(y));
    return fp.Value();
}

}  // namespace

// fingerprint must be that of the page's present rows, or G4Stands will turn the strip down. A
// page that is not an allocated 1-bit one, or an empty strip, leaves the page with no strip.
void ImgPageAccess::KeepG4(ImgPage& page, std::vector<BYTE> strip, uint64_t fingerprint) {
    // Settles an earlier pending strip before m_g4 is dropped; otherwise its rows could no longer
    // be decoded.
    page.Pixels();
    page.m_g4.reset();
    if (!page.IsAllocated() || page.m_bpp != 1 || strip.empty()) return;
    page.m_g4 = std::make_shared<const ImgPage::G4Kept>(
        ImgPage::G4Kept{std::move(strip), nullptr, 0, 0, page.m_width, page.m_height});
    page.m_g4Print = fingerprint;
}

void ImgPageAccess::KeepUndecodedG4(ImgPage& page, std::vector<BYTE> strip) {
    KeepUndecoded(page, ImgPage::G4Kept{std::move(strip), nullptr, 0, 0, page.m_width, page.m_height});
}

void ImgPageAccess::KeepUndecodedG4(ImgPage& page, std::shared_ptr<const std::vector<BYTE>> file, size_t at,
                                    size_t size) {
    // Comparing with the room after at avoids a wrapping at + size. In a file of 1000 bytes, at =
    // 900 and size = 200 exceed the 100 left, so size becomes 0 and KeepUndecoded keeps nothing.
    if (!file || at > file->size() || size > file->size() - at) size = 0;
    KeepUndecoded(page, ImgPage::G4Kept{{}, std::move(file), at, size, page.m_width, page.m_height});
}

// Marks the rows as still to be decoded from the strip. If the page or strip does not qualify, the
// page simply keeps its rows with no strip and no warning.
void ImgPageAccess::KeepUndecoded(ImgPage& page, ImgPage::G4Kept kept) {
    page.Pixels();
    page.m_g4.reset();
    page.m_warning.clear();
    if (!page.IsAllocated() || page.m_bpp != 1 || page.m_order != ImgOrder::TopDown || kept.Bytes().size == 0) return;
    page.m_g4 = std::make_shared<const ImgPage::G4Kept>(std::move(kept));
    // Only a placeholder: G4Stands does not read it while the page is pending, and DecodePending
    // stores the real value.
    page.m_g4Print = 0;
    page.m_pending = true;
}

// Gives the strip's own size, not the file's. Even a small strip keeps the whole file in memory
// through the shared pointer.
size_t ImgPageAccess::HoldsFile(const ImgPage& page) {
    return page.m_g4 && page.m_g4->file ? page.m_g4->size : 0;
}

// Replaces the reference into the file by a private copy of the strip; the pending flag and
// fingerprint stay valid as the bytes are the same. The file's memory is freed only when its last
// holder lets go.
void ImgPageAccess::LetGoOfFile(ImgPage& page) {
    if (!page.m_g4 || !page.m_g4->file) return;
    const ImgBytes b = page.m_g4->Bytes();
    const BYTE* p = static_cast<const BYTE*>(b.data);
    // The new object is complete before it replaces the old one, which matters because p points
    // into the file that the old one holds.
    page.m_g4 = std::make_shared<const ImgPage::G4Kept>(
        ImgPage::G4Kept{std::vector<BYTE>(p, p + b.size), nullptr, 0, 0, page.m_width, page.m_height});
}

// Decodes the kept strip into the reserved rows (all 0, white, until now).
// The flag goes first, so that the rows can be written through RowPtr.
void ImgPage::DecodePending() const {
    m_pending = false;
    // Const readers such as GetRow may be the first to need the pixels, so decoding has to write
    // through a const page.
    ImgPage& self = const_cast<ImgPage&>(*this);
    uint64_t fingerprint = 0;
    std::string damage;
    // A missing strip, an exception and a decoder error all end up in the same failure branch.
    const bool clean = m_g4 && imgk::Guarded([&]() -> int {
                           const ImgBytes b = m_g4->Bytes();
                           return imgk::DecodeG4Rows(static_cast<const BYTE*>(b.data), b.size, self, &fingerprint,
                                                     &damage);
                       }) == IMG_SUCCESS;
    if (clean) {
        m_g4Print = fingerprint;
        return;
    }
    // A strip that did not decode properly must not be handed out as the page's source. The rows
    // stay as the decoder left them, and m_warning records the reason.
    m_g4.reset();
    m_warning = damage.empty() ? std::string("the rows could not be decoded (no memory)") : damage;
}

// The caller vouches that strip depicts the current pixels; it is not decoded to compare. If the
// work fails for lack of memory, the page is just left without a strip.
void ImgPage::KeepG4Source(std::vector<BYTE> strip) {
    Pixels();
    m_g4.reset();
    if (!IsAllocated() || m_bpp != 1) return;
    imgk::Guarded([&]() -> int {
        ImgPageAccess::KeepG4(*this, std::move(strip), FingerprintOf(*this));
        return IMG_SUCCESS;
    });
}

// For a decoded page each call reads every row, so its cost grows with the page. The cheap tests
// on depth and size come first.
bool ImgPage::G4Stands() const {
    if (!m_g4 || !IsAllocated() || m_bpp != 1 || m_width != m_g4->width || m_height != m_g4->height) return false;
    // Undecoded rows are the strip's picture by definition.
    return m_pending || FingerprintOf(*this) == m_g4Print;
}

// Returns null when the pixels have changed since the strip was kept, or when memory runs out. The
// vector belongs to the page, so the pointer lasts only as long as the strip is kept. G4Strip
// gives the same bytes without copying them out of the file.
const std::vector<BYTE>* ImgPage::G4Source() const {
    if (!G4Stands()) return nullptr;
    if (m_g4->file && m_g4->strip.empty()) {
        const ImgBytes b = m_g4->Bytes();
        const BYTE* p = static_cast<const BYTE*>(b.data);
        try {
            m_g4->strip.assign(p, p + b.size);
        } catch (...) {
            return nullptr;
        }
    }
    return &m_g4->strip;
}

ImgBytes ImgPage::G4Strip() const { return G4Stands() ? m_g4->Bytes() : ImgBytes{nullptr, 0}; }

// --- helpers ---------------------------------------------------------------

namespace imgk {

// Picks the darker of the first two palette entries. Index 1 is the answer when both are equally
// dark or there are fewer than two.
int InkIndex(const ImgPage& pg) {
    if (pg.PaletteCount() < 2) return 1;
    int i0 = RefIntensity(QuadRef(pg.Palette()[0]));
    int i1 = RefIntensity(QuadRef(pg.Palette()[1]));
    return i1 <= i0 ? 1 : 0;
}

// Turns a marked index or a plain colour into what the page stores: an index up to 8 bits, a
// colour above. On false, *out is not written.
bool ResolveValue(const ImgPage& pg, COLORREF value, COLORREF* out) {
    int bpp = pg.BitsPerPixel();
    if (value & IMG_PALETTE_INDEX) {
        int idx = int(value & 0xFF);
        if (bpp <= 8) {
            // The depth sets the limit, not the palette, so an index without a palette entry is
            // accepted as long as it fits in the pixel.
            if (idx >= (1 << bpp)) return false;
            *out = COLORREF(idx);
            return true;
        }
        if (idx >= pg.PaletteCount()) return false;
        *out = QuadRef(pg.Palette()[idx]);
        return true;
    }
    // The index form has been dealt with, so any bit left in the top byte makes this neither an
    // index nor a plain colour.
    if (value & 0xFF000000u) return false;
    if (bpp <= 8) {
        int idx = pg.NearestIndex(value);
        if (idx < 0) {
            // No palette: the nearest grey level index of the depth.
            int n = (1 << bpp) - 1;
            // Scales 0..255 to 0..n with rounding: at 4 bits an intensity of 128 gives (1920 +
            // 127) / 255 = 8.
            idx = (RefIntensity(value) * n + 127) / 255;
        }
        *out = COLORREF(idx);
        return true;
    }
    *out = value;
    return true;
}

// Combines count bits of src into dst, counting bits from the top of each byte, and preserves
// destination bits outside the range. With dbit = 3, sbit = 6 and count = 20 it does 5 bits to
// reach a byte boundary, one whole byte with a source shift of 3, then the last 7 bits.
void BitBlt1(BYTE* dst, int64_t dbit, const BYTE* src, int64_t sbit, int64_t count, ImgCombineOp op) {
    if (count <= 0) return;
    // Byte-aligned fast path.
    if ((dbit & 7) == 0 && (sbit & 7) == 0) {
        BYTE* d = dst + (dbit >> 3);
        const BYTE* s = src + (sbit >> 3);
        int64_t whole = count >> 3;
        switch (op) {
        // memmove permits the two ranges to overlap in an aligned copy.
        case ImgCombineOp::Copy: std::memmove(d, s, size_t(whole)); break;
        case ImgCombineOp::Or:
            for (int64_t i = 0; i < whole; ++i) d[i] |= s[i];
            break;
        case ImgCombineOp::And:
            for (int64_t i = 0; i < whole; ++i) d[i] &= s[i];
            break;
        case ImgCombineOp::Xor:
            for (int64_t i = 0; i < whole; ++i) d[i] ^= s[i];
            break;
        }
        int rest = int(count & 7);
        if (rest) {
            // Keeps the bits past the end: count = 13 leaves rest = 5 and the mask 0xF8, so the
            // low 3 bits of the last byte stay as they were.
            BYTE m = BYTE(0xFF << (8 - rest));
            BYTE sv = s[whole], dv = d[whole], r = 0;
            switch (op) {
            case ImgCombineOp::Copy: r = sv; break;
            case ImgCombineOp::Or: r = BYTE(dv | sv); break;
            case ImgCombineOp::And: r = BYTE(dv & sv); break;
            case ImgCombineOp::Xor: r = BYTE(dv ^ sv); break;
            }
            d[whole] = BYTE((dv & ~m) | (r & m));
        }
        return;
    }
    // General case: walk destination bytes, assembling 8 source bits for each;
    // whole destination bytes in the middle take a constant source shift.
    int64_t done = 0;
    while (done < count) {
        if (((dbit + done) & 7) == 0 && count - done >= 8) {
            BYTE* d = dst + ((dbit + done) >> 3);
            const int64_t sb = sbit + done;
            const BYTE* sp = src + (sb >> 3);
            const int sh = int(sb & 7);
            const int64_t m = (count - done) >> 3;
            if (sh == 0) {
                // Both sides reach a byte boundary together when their offsets within a byte are
                // equal. The nested call then takes the aligned path and goes no deeper.
                BitBlt1(d, 0, sp, 0, m * 8, op);
            } else {
                const int rs = 8 - sh;
                switch (op) {
                case ImgCombineOp::Copy:
                    // Each byte joins the low bits of one source byte to the high bits of the
                    // next. Since sh is not 0, the last byte read, sp[m], still holds wanted bits,
                    // so nothing beyond the source range is touched.
                    for (int64_t i = 0; i < m; ++i) d[i] = BYTE((sp[i] << sh) | (sp[i + 1] >> rs));
                    break;
                case ImgCombineOp::Or:
                    for (int64_t i = 0; i < m; ++i) d[i] |= BYTE((sp[i] << sh) | (sp[i + 1] >> rs));
                    break;
                case ImgCombineOp::And:
                    for (int64_t i = 0; i < m; ++i) d[i] &= BYTE((sp[i] << sh) | (sp[i + 1] >> rs));
                    break;
                case ImgCombineOp::Xor:
                    for (int64_t i = 0; i < m; ++i) d[i] ^= BYTE((sp[i] << sh) | (sp[i + 1] >> rs));
                    break;
                }
            }
            done += m * 8;
            continue;
        }
        int64_t db = dbit + done;
        int doff = int(db & 7);
        // Stops at the end of the destination byte or of the range, whichever comes first, so one
        // pass changes a single byte.
        int n = int(std::min<int64_t>(8 - doff, count - done));
        int64_t sb = sbit + done;
        const BYTE* sp = src + (sb >> 3);
        int soff = int(sb & 7);
        // Up to 8 bits from src starting at soff, aligned to the top of a byte.
        unsigned w = unsigned(sp[0]) << 8;
        // The second byte is read only when the bits reach into it, as it may lie past the end of
        // the source.
        if (soff + n > 8) w |= sp[1];
        BYTE sv = BYTE((w << soff) >> 8);
        sv = BYTE(sv >> doff);
        // n ones at the top, then moved to the destination offset: n = 5 and doff = 3 give 0xF8,
        // then 0x1F.
        BYTE m = BYTE((0xFF << (8 - n)) & 0xFF);
        m = BYTE(m >> doff);
        BYTE& dv = dst[db >> 3];
        BYTE r = 0;
        switch (op) {
        case ImgCombineOp::Copy: r = sv; break;
        case ImgCombineOp::Or: r = BYTE(dv | sv); break;
        case ImgCombineOp::And: r = BYTE(dv & sv); break;
        case ImgCombineOp::Xor: r = BYTE(dv ^ sv); break;
        }
        dv = BYTE((dv & ~m) | (r & m));
        done += n;
    }
}

}  // namespace imgk

// --- page list -------------------------------------------------------------

int ImgPageList::Insert(std::unique_ptr<ImgPage> page, int index) {
    if (!page) return IMG_ERR_INV_PARAMETER;
    // Any index outside the list, such as -1, means append. The returned value is the place
    // actually used.
    if (index < 0 || index >= Count()) index = Count();
    try {
        // The list holds pointers, so pages keep their address when entries shift and pointers
        // from Get remain usable.
        m_pages.insert(m_pages.begin() + index, std::move(page));
    } catch (...) {
        return IMG_ERR_NO_MEMORY;
    }
    return index;
}

// The copy is finished before the list changes, so page may itself be a member of this list.
int ImgPageList::InsertCopy(const ImgPage& page, int index) {
    auto p = std::make_unique<ImgPage>();
    int rc = p->CopyFrom(page);
    if (rc != IMG_SUCCESS) return rc;
    return Insert(std::move(p), index);
}

ImgPage* ImgPageList::Get(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return m_pages[size_t(index)].get();
}

const ImgPage* ImgPageList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return m_pages[size_t(index)].get();
}

// Destroys the page that was in this place, and with it the validity of pointers Get returned for
// it. A null page is refused, as CopyFrom dereferences every entry.
int ImgPageList::Set(int index, std::unique_ptr<ImgPage> page) {
    if (!page) return IMG_ERR_INV_PARAMETER;
    if (index < 0 || index >= Count()) return IMG_ERR_INV_RANGE;
    m_pages[size_t(index)] = std::move(page);
    return IMG_SUCCESS;
}

int ImgPageList::Delete(int index) {
    if (index < 0 || index >= Count()) return IMG_ERR_INV_RANGE;
    m_pages.erase(m_pages.begin() + index);
    return IMG_SUCCESS;
}

// Hands ownership to the caller and closes the gap, so later pages move down by one. Null means
// there was no such index.
std::unique_ptr<ImgPage> ImgPageList::Take(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    std::unique_ptr<ImgPage> p = std::move(m_pages[size_t(index)]);
    m_pages.erase(m_pages.begin() + index);
    return p;
}

// Copies all pages into a separate vector first, so a failure partway leaves this list as it was.
int ImgPageList::CopyFrom(const ImgPageList& src) {
    if (&src == this) return IMG_SUCCESS;
    std::vector<std::unique_ptr<ImgPage>> pages;
    try {
        pages.reserve(src.m_pages.size());
        for (const auto& p : src.m_pages) {
            auto c = std::make_unique<ImgPage>();
            int rc = c->CopyFrom(*p);
            if (rc != IMG_SUCCESS) return rc;
            pages.push_back(std::move(c));
        }
    } catch (...) {
        return IMG_ERR_NO_MEMORY;
    }
    m_pages = std::move(pages);
    return IMG_SUCCESS;
}

// --- drawing context -------------------------------------------------------

std::unique_ptr<ImgDC> ImgDC::Create(ImgPage& page, int* error) {
    if (!page.IsAllocated()) {
        if (error) *error = IMG_ERR_NO_BITMAP;
        return nullptr;
    }
    if (error) *error = IMG_SUCCESS;
    return std::unique_ptr<ImgDC>(new ImgDC(page));
}
