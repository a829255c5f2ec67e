// File filters: recognition, information, loading and saving by format code,
// and the atomic file writer.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imaging/imgfile_impl.h"
#include "platform/imaging/imgkit_impl.h"
#include "platform/winapi/atomicfile.h"

namespace imgf {
namespace {
// Turns image bytes into pages and pages into image bytes; the format module is chosen by
// signature when reading and by format code when writing. Loading and information calls clear the
// thread's texts, get a Span over the input and pass it to Info or Load, which run the module
// inside imgk::Guarded. Load collects pages in a list of its own and hands them over after
// success. Save first brings pages to the depth, grey ramp and row order it gives the writers,
// then encodes in memory; files go to disk through an AtomicFile. The texts are per thread, so
// read them on the thread that made the call, before its next one.
thread_local std::string g_lastError;
// Belongs to a load that succeeds: Load empties it again when the format module returns an error
// after adding to it.
thread_local std::string g_lastWarning;
}

void ClearError() {
    g_lastError.clear();
    g_lastWarning.clear();
}
// Warnings of one load are joined in the order they come: adding "a" and then "b" leaves "a; b".
void AddWarning(const std::string& text) {
    if (!g_lastWarning.empty()) g_lastWarning += "; ";
    g_lastWarning += text;
}
void SetErrorText(const std::string& text) { g_lastError = text; }

// The text replaces the previous one and is cut by vsnprintf at 511 characters, which a long path
// can reach. Returning code lets a caller set the text and leave in one statement.
int Fail(int code, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    g_lastError = buf;
    return code;
}

int NewPage(ImgPage& page, int width, int height, int bpp) {
    if (width <= 0 || height <= 0) return Fail(IMG_ERR_FILE_READ, "image of %d x %d pixels", width, height);
    const uint64_t stride = ImgBytesPerLine(width, bpp);
    // Dividing the cap by the stride avoids the overflow that stride * height could have. With a
    // cap of 1000 and a stride of 300 the quotient is 3, so 3 rows pass and 4 are refused. The
    // test for 0 must come first, as it guards the division.
    if (stride == 0 || uint64_t(height) > ImgGetMaxPageBytes() / stride)
        return Fail(IMG_ERR_NO_MEMORY, "a page of %d x %d pixels at %d bits exceeds the page size limit of %llu bytes",
                    width, height, bpp, (unsigned long long)ImgGetMaxPageBytes());
    int rc = page.Create(width, height, bpp, ImgOrder::TopDown);
    if (rc != IMG_SUCCESS) return Fail(rc, "no memory for a page of %d x %d pixels", width, height);
    return IMG_SUCCESS;
}

int Report(const LoadArgs& args, ImgPage& page, int pageIndex, int first, int rows) {
    // Two things can be missing: the pointer, which LoadOne leaves null, and the callable behind
    // it when the caller passed an empty one.
    if (!args.callback || !*args.callback) return IMG_SUCCESS;
    int rc = (*args.callback)(page, pageIndex, first, rows);
    // A negative result stops the load and becomes its return code. Zero and positive results both
    // mean go on.
    if (rc < 0) return Fail(rc, "loading stopped by the caller");
    return IMG_SUCCESS;
}

int Append(ImgPageList& list, ImgPage&& page) {
    auto p = std::make_unique<ImgPage>();
    *p = std::move(page);
    // Insert takes ownership of a heap page and answers with a negative code on failure; any other
    // answer is folded into IMG_SUCCESS so that modules can compare against that one value.
    int rc = list.Insert(std::move(p));
    return rc < 0 ? rc : IMG_SUCCESS;
}

}  // namespace imgf

using namespace imgf;

namespace {

// The bytes of a file from an offset, read into memory: a mapping would end the
// program with SIGBUS when another process shortens the file during a load.
class FileBytes {
public:
    int Open(const char* path, int64_t offset) {
        if (!path || offset < 0) return Fail(IMG_ERR_INV_PARAMETER, "no file name");
        int rc = ImgReadFile(path, m_bytes);
        if (rc != IMG_SUCCESS) return rc;
        // An offset equal to the size passes and gives an empty span, which is then left to
        // Recognise. The cast is sound because negative offsets were refused above.
        if (uint64_t(offset) > m_bytes.size())
            return Fail(IMG_ERR_FILE_READ, "offset %lld beyond the end of %s", (long long)offset, path);
        m_span = Span{m_bytes.data() + offset, m_bytes.size() - size_t(offset)};
        return IMG_SUCCESS;
    }
    // The view points into m_bytes, so the FileBytes must outlive its use; callers keep it as a
    // local until Info, Load or LoadOne has returned.
    Span span() const { return m_span; }

private:
    std::vector<BYTE> m_bytes;
    Span m_span;
};

enum class Kind { None, Tiff, Png, Jpeg, Gif, Bmp, Pcx, Pnm, Cals, Tga };

// The first check that accepts wins, so the order is part of the result: bytes that two checks
// accept get the earlier kind. A new kind needs a place here and a case in both Info and Load.
Kind Recognise(Span s) {
    if (IsTiff(s)) return Kind::Tiff;
    if (IsPng(s)) return Kind::Png;
    if (IsJpeg(s)) return Kind::Jpeg;
    if (IsGif(s)) return Kind::Gif;
    if (IsBmp(s)) return Kind::Bmp;
    if (IsPcx(s)) return Kind::Pcx;
    if (IsPnm(s)) return Kind::Pnm;
    if (IsCals(s)) return Kind::Cals;
    if (IsTga(s)) return Kind::Tga;
    return Kind::None;
}

int Info(Span s, ImgFileInfo* info) {
    if (!info) return Fail(IMG_ERR_INV_PARAMETER, "no information record");
    ImgFileInfo r;
    // This is the size of the span. For a file opened at an offset it counts the bytes from that
    // offset on, not the whole file.
    r.sizeDisk = s.n;
    int rc = IMG_ERR_FILE_FORMAT;
    return imgk::Guarded([&]() -> int {
        switch (Recognise(s)) {
        case Kind::Tiff: rc = TiffInfo(s, r); break;
        case Kind::Png: rc = PngInfo(s, r); break;
        case Kind::Jpeg: rc = JpegInfo(s, r); break;
        case Kind::Gif: rc = GifInfo(s, r); break;
        case Kind::Bmp: rc = BmpInfo(s, r); break;
        case Kind::Pcx: rc = PcxInfo(s, r); break;
        case Kind::Pnm: rc = PnmInfo(s, r); break;
        case Kind::Cals: rc = CalsInfo(s, r); break;
        case Kind::Tga: rc = TgaInfo(s, r); break;
        case Kind::None: return Fail(IMG_ERR_FILE_FORMAT, "the file format is not recognised");
        }
        // The module fills a local record, copied out only on success, so a failure leaves the
        // caller's record as it was.
        if (rc == IMG_SUCCESS) *info = r;
        return rc;
    });
}

int Load(Span s, ImgPageList& pages, const LoadArgs& args) {
    // Pages are gathered here first, so a module that fails halfway adds nothing to the caller's
    // list.
    ImgPageList got;
    int rc = imgk::Guarded([&]() -> int {
        switch (Recognise(s)) {
        case Kind::Tiff: return TiffLoad(s, got, args);
        case Kind::Png: return PngLoad(s, got, args);
        case Kind::Jpeg: return JpegLoad(s, got, args);
        case Kind::Gif: return GifLoad(s, got, args);
        case Kind::Bmp: return BmpLoad(s, got, args);
        case Kind::Pcx: return PcxLoad(s, got, args);
        case Kind::Pnm: return PnmLoad(s, got, args);
        case Kind::Cals: return CalsLoad(s, got, args);
        case Kind::Tga: return TgaLoad(s, got, args);
        case Kind::None: break;
        }
        return Fail(IMG_ERR_FILE_FORMAT, "the file format is not recognised");
    });
    if (rc != IMG_SUCCESS) {
        g_lastWarning.clear();
        return rc;
    }
    // A module may succeed and yet deliver no page. When one page was asked for, that means its
    // index does not exist, which gets a code of its own instead of the one for an empty file.
    if (got.Count() == 0 && args.onlyPage >= 0) return Fail(IMG_ERR_INV_RANGE, "the file has no page %d", args.onlyPage);
    if (got.Count() == 0) return Fail(IMG_ERR_FILE_READ, "the file holds no page");
    // Pages hold the file for their strips only while these are most of it.
    if (args.file) {
        // Example: of a file of 1000 bytes, pages holding 400 make it let go, since 400 < 500,
        // while pages holding 500 keep it. With 0 held there is nothing to release.
        size_t held = 0;
        for (int i = 0; i < got.Count(); ++i) held += ImgPageAccess::HoldsFile(*got.Get(i));
        if (held > 0 && held < args.file->size() / 2) {
            rc = imgk::Guarded([&]() -> int {
                for (int i = 0; i < got.Count(); ++i) ImgPageAccess::LetGoOfFile(*got.Get(i));
                return IMG_SUCCESS;
            });
            if (rc != IMG_SUCCESS) return Fail(rc, "no memory for the pages' strips");
        }
    }
    // Taking from the front keeps the page order. Pages inserted before a failing Insert stay in
    // the caller's list.
    while (got.Count() > 0) {
        rc = pages.Insert(got.Take(0));
        if (rc < 0) return rc;
    }
    return IMG_SUCCESS;
}

int LoadOne(Span s, int pageIndex, ImgPage& page) {
    if (pageIndex < 0) return Fail(IMG_ERR_INV_RANGE, "page %d", pageIndex);
    ImgPageList got;
    LoadArgs args;
    args.onlyPage = pageIndex;
    int rc = Load(s, got, args);
    if (rc != IMG_SUCCESS) return rc;
    // Exactly one page is accepted: should a module deliver more than was asked for, the first of
    // them need not be the page wanted.
    if (got.Count() != 1) return Fail(IMG_ERR_INV_RANGE, "the file has no page %d", pageIndex);
    page = std::move(*got.Get(0));
    return IMG_SUCCESS;
}

// --- saving ---------------------------------------------------------------

enum class Family { None, Tiff, TiffCcitt, TiffJpeg, TiffCmyk, Jpeg, Png, Gif, Bmp, BmpRle, BmpOs2, Pcx, Pbm, Pgm, Ppm, Tga };

// Codes that share a writer and a depth rule form one family. The code itself is still passed on
// to the modules that write several variants. A code that is not listed gives None, which Save
// refuses.
Family FamilyOf(int format) {
    switch (format) {
    case 3: case 17: case 87: case 96: case IMG_FMT_TIF_DEFLATE: return Family::Tiff;
    case 25: case 27: case 28: case 29: return Family::TiffCcitt;
    case 11: case 22: case 24: return Family::TiffJpeg;
    case 85: case 86: case 88: return Family::TiffCmyk;
    case 10: case 21: case 23: case 98: case 101: return Family::Jpeg;
    case 75: return Family::Png;
    case 2: return Family::Gif;
    case 6: return Family::Bmp;
    case 84: return Family::BmpRle;
    case 14: case 74: return Family::BmpOs2;
    case 1: return Family::Pcx;
    case 102: case 103: return Family::Pbm;
    case 104: case 105: return Family::Pgm;
    case 106: case 107: return Family::Ppm;
    case 4: case 262: return Family::Tga;
    default: return Family::None;
    }
}

// For every other family Save looks at page 0 alone; further pages are ignored without an error.
bool MultiPage(Family f) { return f == Family::Tiff || f == Family::TiffCcitt || f == Family::TiffJpeg || f == Family::TiffCmyk || f == Family::Gif || f == Family::Pcx; }

// The depth a family writes for a page of bpp bits (grey: the page is grey).
int DepthFor(Family f, int bpp, bool grey) {
    // Examples: a 16-bit page becomes 24 bits for PNG, a 24-bit page becomes 8 bits for GIF, and a
    // 1-bit page becomes 8 bits for TGA. Save converts whenever the result differs from the page's
    // depth.
    switch (f) {
    case Family::Tiff: case Family::Png: case Family::Pcx: case Family::BmpOs2:
        return bpp == 16 || bpp == 32 ? 24 : bpp;
    case Family::TiffCcitt: case Family::Pbm: return 1;
    // A grey page of up to 8 bits is written with 8 bits. A page with coloured palette entries
    // goes to 24, even when it has 1 bit per pixel.
    case Family::TiffJpeg: case Family::Jpeg: return grey && bpp <= 8 ? 8 : 24;
    case Family::TiffCmyk: case Family::Ppm: return 24;
    case Family::Pgm: return 8;
    case Family::Gif: return bpp <= 8 ? bpp : 8;
    case Family::Bmp: return bpp;
    case Family::BmpRle: return bpp <= 4 ? 4 : 8;
    case Family::Tga: return bpp <= 8 ? 8 : bpp;
    case Family::None: break;
    }
    return bpp;
}

// An 8-bit page whose palette is the grey ramp (pixel values are grey levels).
bool IsGreyRamp8(const ImgPage& p) {
    if (p.BitsPerPixel() != 8 || p.PaletteCount() != 256) return false;
    RGBQUAD g[256];
    ImgGreyPalette(8, g);
    // Whole entries are compared, the reserved byte included, so a palette that differs just there
    // is not taken for the ramp and the page is converted.
    return std::memcmp(g, p.Palette(), sizeof g) == 0;
}

// Converts src to bits into dst; palette pages keep their colours when going deeper.
int Convert(const ImgPage& src, int bits, bool greyTarget, ImgPage& dst) {
    int rc = dst.CopyFrom(src);
    if (rc != IMG_SUCCESS) return rc;
    // Equal depth is not enough for a grey target: an 8-bit page may reach its greys through a
    // palette in another order, while the writer is to get pixel values that are grey levels.
    if (dst.BitsPerPixel() == bits && !greyTarget) return IMG_SUCCESS;
    dst.FreeRgn();
    if (greyTarget) return dst.GrayScale(bits);
    // Going from 4 to 8 bits, for example, the source's own palette is handed over as the target
    // palette, so no new set of colours is worked out.
    if (bits <= 8 && src.BitsPerPixel() <= 8 && bits > src.BitsPerPixel() && src.PaletteCount() > 0)
        return dst.ColorRes(bits, IMG_CRF_NODITHER, src.Palette(), src.PaletteCount());
    if (bits == 1) return dst.ColorRes(1, IMG_CRF_NODITHER | IMG_CRF_FIXEDPALETTE);
    return dst.ColorRes(bits, IMG_CRF_NODITHER | IMG_CRF_OPTIMIZEDPALETTE);
}

int Save(std::vector<BYTE>& out, const ImgPageList& pages, int format, int bitsPerPixel, int quality) {
    ClearError();
    Family fam = FamilyOf(format);
    if (format == 50 || format == 129)
        return Fail(IMG_ERR_FILE_FORMAT, "CALS files (format %d) are written by the raster layer", format);
    if (fam == Family::None) return Fail(IMG_ERR_FILE_FORMAT, "format %d cannot be written here", format);
    if (pages.Count() == 0) return Fail(IMG_ERR_NO_BITMAP, "no page to write");
    if (bitsPerPixel != 0 && !imgk::ValidDepth(bitsPerPixel))
        return Fail(IMG_ERR_IMAGE_TYPE, "%d bits per pixel", bitsPerPixel);
    // Taken from the list before any conversion, so pages that will not be written cost no work.
    const int count = MultiPage(fam) ? pages.Count() : 1;
    return imgk::Guarded([&]() -> int {
        // Owns the converted pages that the plain pointers in use refer to, so it has to live
        // until the module has returned. Pages that need no change are used straight from the
        // caller's list.
        std::vector<std::unique_ptr<ImgPage>> converted;
        std::vector<const ImgPage*> use;
        for (int i = 0; i < count; ++i) {
            const ImgPage* p = pages.Get(i);
            if (!p || !p->IsAllocated()) return Fail(IMG_ERR_NO_BITMAP, "page %d has no pixels", i);
            const ImgPage* cur = p;
            std::unique_ptr<ImgPage> tmp;
            // The caller's depth is applied first and the family's second, so the request limits
            // the colours even where the format stores more: a colour page saved as JPEG with 4
            // bits asked for is reduced to 4 and then raised to 24.
            if (bitsPerPixel != 0 && bitsPerPixel != cur->BitsPerPixel()) {
                tmp = std::make_unique<ImgPage>();
                int rc = Convert(*cur, bitsPerPixel, false, *tmp);
                if (rc != IMG_SUCCESS) return Fail(rc, "page %d cannot be converted to %d bits", i, bitsPerPixel);
                cur = tmp.get();
            }
            // Judged on the page after the caller's conversion, because that step can change both
            // its depth and its colours.
            const bool grey = cur->BitsPerPixel() <= 8 && cur->IsGrayScale();
            const bool wantGrey = fam == Family::Pgm || ((fam == Family::Jpeg || fam == Family::TiffJpeg) && grey);
            const int want = DepthFor(fam, cur->BitsPerPixel(), grey);
            // The second condition catches 8-bit pages that have the right depth but not the ramp
            // palette.
            if (want != cur->BitsPerPixel() || (wantGrey && !IsGreyRamp8(*cur))) {
                auto t2 = std::make_unique<ImgPage>();
                int rc = Convert(*cur, want, wantGrey, *t2);
                if (rc != IMG_SUCCESS) return Fail(rc, "page %d cannot be converted to %d bits", i, want);
                // cur may still point into the old tmp, so the conversion has to be complete
                // before this assignment frees that page.
                tmp = std::move(t2);
                cur = tmp.get();
            }
            // The caller's page is const, so the row order is changed on a copy.
            if (cur->Order() != ImgOrder::TopDown) {
                auto t3 = std::make_unique<ImgPage>();
                int rc = t3->CopyFrom(*cur);
                if (rc == IMG_SUCCESS) rc = t3->ChangeOrder(ImgOrder::TopDown);
                if (rc != IMG_SUCCESS) return rc;
                tmp = std::move(t3);
                cur = tmp.get();
            }
            // Moving the pointer does not move the page, so cur stays valid after the push.
            if (tmp) converted.push_back(std::move(tmp));
            use.push_back(cur);
        }
        out.clear();
        switch (fam) {
        case Family::Tiff: case Family::TiffCcitt: case Family::TiffJpeg: case Family::TiffCmyk:
            return TiffSave(use, format, quality, out);
        case Family::Jpeg: return JpegSave(*use[0], format, quality, out);
        case Family::Png: return PngSave(*use[0], quality, out);
        case Family::Gif: return GifSave(use, out);
        case Family::Bmp: case Family::BmpRle: case Family::BmpOs2: return BmpSave(*use[0], format, out);
        case Family::Pcx: return PcxSave(use, out);
        case Family::Pbm: case Family::Pgm: case Family::Ppm: return PnmSave(*use[0], format, out);
        case Family::Tga: return TgaSave(*use[0], format, out);
        case Family::None: break;
        }
        return Fail(IMG_ERR_FILE_FORMAT, "format %d cannot be written here", format);
    });
}

}  // namespace

// The reference is to the calling thread's own string, so its content changes with that thread's
// next call; copy it to keep it.
const std::string& ImgGetLastError() { return g_lastError; }
const std::string& ImgGetLastWarning() { return g_lastWarning; }

int ImgReadFile(const char* path, std::vector<BYTE>& out) {
    ClearError();
    out.clear();
    if (!path || !*path) return Fail(IMG_ERR_INV_PARAMETER, "no file name");
    // Only ENOENT is told apart as a missing file; other errors, such as missing rights, become an
    // open error with the system's text.
    auto refuse = [&](int e) {
        return Fail(e == ENOENT ? IMG_ERR_FILE_NOT_FOUND : IMG_ERR_FILE_OPEN, "cannot open %s: %s", path, strerror(e));
    };
    // A FIFO, device or folder is refused before it is opened, and the open
    // does not wait for a writer should the path become a FIFO meanwhile.
    struct stat st;
    if (stat(path, &st) != 0) return refuse(errno);
    if (!S_ISREG(st.st_mode)) return Fail(IMG_ERR_FILE_OPEN, "%s is not a regular file", path);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return refuse(errno);
    // Closes the descriptor on every way out of the function from here on.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asked again on the open descriptor, since the path may name another object than it did at
    // the first stat. The size used below comes from this second answer.
    if (fstat(fd, &st) != 0) return refuse(errno);
    if (!S_ISREG(st.st_mode)) return Fail(IMG_ERR_FILE_OPEN, "%s is not a regular file", path);
    const uint64_t size = uint64_t(st.st_size);
    if (size > uint64_t(PTRDIFF_MAX)) return Fail(IMG_ERR_NO_MEMORY, "%s is too large to be read", path);
    if (!ImgReserveBytes(out, size_t(size)))
        return Fail(IMG_ERR_NO_MEMORY, "no memory to read the %llu bytes of %s", (unsigned long long)size, path);
    // Read in pieces through a small buffer and appended: the reserved room
    // is written once, not cleared first.
    std::vector<BYTE> piece(std::min<size_t>(size_t(size), size_t(256) << 10));
    while (out.size() < size_t(size)) {
        // The request never exceeds what is left of the measured size, so a file that grows
        // meanwhile is read up to that size and out stays within its reserved room.
        const ssize_t r = ::read(fd, piece.data(), std::min(piece.size(), size_t(size) - out.size()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // Saved first, because clearing the vector or formatting the text could change errno.
            const int e = errno;
            out.clear();
            return Fail(IMG_ERR_FILE_READ, "cannot read %s: %s", path, strerror(e));
        }
        // The file ended early; the size check after the loop turns this into an error.
        if (r == 0) break;
        out.insert(out.end(), piece.data(), piece.data() + r);
    }
    if (out.size() != size_t(size)) {
        out.clear();
        return Fail(IMG_ERR_FILE_READ, "%s became shorter while it was read", path);
    }
    return IMG_SUCCESS;
}

int ImgGetFileInfo(const char* path, ImgFileInfo* info, int64_t offset) {
    ClearError();
    FileBytes f;
    int rc = f.Open(path, offset);
    if (rc != IMG_SUCCESS) return rc;
    return Info(f.span(), info);
}

bool ImgIsImageData(const BYTE* data, size_t size) {
    if (!data) return false;
    // Starts as false, so a check that is cut short inside Guarded reads as no image. The error
    // texts are not cleared here, unlike in the loading calls.
    bool image = false;
    imgk::Guarded([&]() -> int {
        image = Recognise(Span{data, size}) != Kind::None;
        return IMG_SUCCESS;
    });
    return image;
}

int ImgGetMemoryInfo(const BYTE* data, size_t size, ImgFileInfo* info) {
    ClearError();
    // A null pointer with size 0 passes as an empty span; null with a size is refused because the
    // modules would read through it.
    if (!data && size) return Fail(IMG_ERR_INV_PARAMETER, "no data");
    return Info(Span{data, size}, info);
}

int ImgLoadFile(const char* path, ImgPageList& pages, const ImgLoadCallback& callback) {
    ClearError();
    FileBytes f;
    int rc = f.Open(path, 0);
    if (rc != IMG_SUCCESS) return rc;
    LoadArgs args;
    args.callback = &callback;
    return Load(f.span(), pages, args);
}

int ImgLoadMemory(const BYTE* data, size_t size, ImgPageList& pages, const ImgLoadCallback& callback) {
    ClearError();
    if (!data && size) return Fail(IMG_ERR_INV_PARAMETER, "no data");
    LoadArgs args;
    args.callback = &callback;
    return Load(Span{data, size}, pages, args);
}

int ImgLoadMemory(std::shared_ptr<const std::vector<BYTE>> file, ImgPageList& pages, const ImgLoadCallback& callback) {
    ClearError();
    if (!file) return Fail(IMG_ERR_INV_PARAMETER, "no data");
    LoadArgs args;
    args.callback = &callback;
    // The move must come before the Span is built, which is why the next line reads from
    // args.file: file is empty by then. args keeps the bytes alive during the load, and pages that
    // hold strips can keep them longer.
    args.file = std::move(file);
    return Load(Span{args.file->data(), args.file->size()}, pages, args);
}

int ImgLoadFilePage(const char* path, int64_t offset, int pageIndex, ImgPage& page) {
    ClearError();
    FileBytes f;
    int rc = f.Open(path, offset);
    if (rc != IMG_SUCCESS) return rc;
    return LoadOne(f.span(), pageIndex, page);
}

int ImgLoadMemoryPage(const BYTE* data, size_t size, int pageIndex, ImgPage& page) {
    ClearError();
    if (!data && size) return Fail(IMG_ERR_INV_PARAMETER, "no data");
    return LoadOne(Span{data, size}, pageIndex, page);
}

int ImgSaveMemory(std::vector<BYTE>& out, const ImgPageList& pages, int format, int bitsPerPixel, int quality) {
    std::vector<BYTE> buf;
    int rc = Save(buf, pages, format, bitsPerPixel, quality);
    if (rc != IMG_SUCCESS) return rc;
    // Swapped in after success, so a failed save leaves the caller's buffer untouched.
    out.swap(buf);
    return IMG_SUCCESS;
}

int ImgSaveFile(const char* path, const ImgPageList& pages, int format, int bitsPerPixel, int quality) {
    if (!path || !*path) return Fail(IMG_ERR_INV_PARAMETER, "no file name");
    // The whole file is encoded in memory before the path is touched, so an encoding error changes
    // nothing on disk.
    std::vector<BYTE> buf;
    int rc = Save(buf, pages, format, bitsPerPixel, quality);
    if (rc != IMG_SUCCESS) return rc;
    return ImgWriteFileAtomic(path, buf.data(), buf.size());
}

int ImgWriteFileAtomic(const char* path, const void* data, size_t size) {
    return ImgWriteFileAtomic(path, std::vector<ImgBytes>{{data, size}});
}

int ImgWriteFileAtomic(const char* path, const std::vector<ImgBytes>& pieces) {
    ClearError();
    if (!path || !*path) return Fail(IMG_ERR_INV_PARAMETER, "no file name");
    for (const ImgBytes& b : pieces)
        if (!b.data && b.size) return Fail(IMG_ERR_INV_PARAMETER, "no file name");
    morvalen::winapi::AtomicFile file;
    if (file.Open(path)) {
        bool written = true;
        // Stops at the first piece that fails; Commit is then skipped and the reason is left in
        // file.Result().
        for (size_t i = 0; i < pieces.size() && written; ++i) written = file.Write(pieces[i].data, pieces[i].size);
        if (written) file.Commit();
    }
    // One result covers Open, Write and Commit, so each kind of failure arrives here; its step
    // selects between an open and a write error.
    const morvalen::winapi::AtomicResult& r = file.Result();
    if (r.Ok()) return IMG_SUCCESS;
    const std::string why = r.Text();
    switch (r.step) {
    case morvalen::winapi::AtomicStep::Create:
        return Fail(IMG_ERR_FILE_OPEN, "cannot create a file beside %s: %s", path, why.c_str());
    case morvalen::winapi::AtomicStep::Refused:
        return Fail(IMG_ERR_FILE_OPEN, "cannot write %s: %s", path, why.c_str());
    default:
        return Fail(IMG_ERR_FILE_WRITE, "cannot write %s: %s", path, why.c_str());
    }
}
