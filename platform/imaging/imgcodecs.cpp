// PNG (libpng), JPEG (libjpeg) and GIF (giflib) over memory.
//
// libpng and libjpeg report errors by longjmp: the functions that call them
// keep only plain locals, and everything with a destructor lives in a context
// object owned by the caller.
#include <csetjmp>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>

#include "platform/imaging/imgfile_impl.h"
#include "platform/imaging/imgkit_impl.h"

namespace imgf {
namespace {


// --- PNG --------------------------------------------------------------------

struct PngCtx {
    // The reading side: src is the file in memory and pos is the next byte PngRead hands out.
    // PngWrite uses out instead.
    Span src;
    size_t pos = 0;
    std::vector<BYTE>* out = nullptr;
    // Text kept by PngError, because libpng's message would otherwise be gone after the jump back
    // to setjmp.
    std::string error;
    // Stays null for an info-only decode, which returns before Report would need it.
    const LoadArgs* args = nullptr;
    ImgPage page;
    std::vector<BYTE> work;            // 8-bit rows of 2-bit images
    // Row pointers for png_read_image. They live here and not in PngDecode, because a longjmp
    // would skip the vector's destructor there.
    std::vector<png_bytep> rows;
    int quality = 0;
    const ImgPage* save = nullptr;
    ImgFileInfo* info = nullptr;
    int rc = IMG_SUCCESS;
};

// libpng does not allow an error handler to return. The jump lands at the setjmp in PngDecode or
// PngEncode, which destroys the libpng structs and sets rc.
void PngError(png_structp png, png_const_charp msg) {
    auto* c = static_cast<PngCtx*>(png_get_error_ptr(png));
    c->error = msg ? msg : "PNG error";
    png_longjmp(png, 1);
}
// Replaces libpng's default, which prints warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// libpng expects exactly len bytes and has no short read, so data that runs out must end in
// png_error.
void PngRead(png_structp png, png_bytep data, size_t len) {
    auto* c = static_cast<PngCtx*>(png_get_io_ptr(png));
    if (!c->src.Has(c->pos, len)) png_error(png, "the PNG data ends early");
    std::memcpy(data, c->src.p + c->pos, len);
    c->pos += len;
}
void PngWrite(png_structp png, png_bytep data, size_t len) {
    auto* c = static_cast<PngCtx*>(png_get_io_ptr(png));
    // A C++ exception must not unwind through libpng's C frames, so a failed insert is turned into
    // a libpng error here.
    try {
        c->out->insert(c->out->end(), data, data + len);
    } catch (...) {
        png_error(png, "no memory");
    }
}
// The bytes go straight into a vector, so there is nothing to flush. Passing a function keeps
// libpng from using its own default, which works on a FILE.
void PngFlush(png_structp) {}

// Reads header (and pixels unless info-only) into c.
void PngDecode(PngCtx* c, bool infoOnly) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, c, PngError, PngWarning);
    if (!png) { c->rc = Fail(IMG_ERR_NO_MEMORY, "no memory"); return; }
    png_infop info = png_create_info_struct(png);
    // Every png_error below comes back to this point. Both png and info get their values before
    // setjmp and stay unchanged until they are destroyed, so they can be relied on after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (c->rc == IMG_SUCCESS) c->rc = Fail(IMG_ERR_FILE_READ, "PNG: %s", c->error.c_str());
        return;
    }
    png_set_read_fn(png, c, PngRead);
    // Lifts libpng's own limit on width and height, so that NewPage decides whether the page is
    // too large.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Caps a single chunk's memory at 64 MiB (64 << 20 bytes), since a chunk states its own length
    // in the file.
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    int dpi = 0;
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    // Only a density in pixels per metre can become dots per inch. Without a pHYs chunk unit stays
    // 0 and both resolutions are 0.
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) dpi = DpiFromPpm(rx);
    int ydpi = unit == PNG_RESOLUTION_METER ? DpiFromPpm(ry) : 0;
    int bits;
    bool expand2 = false;
    if (type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_GRAY) {
        if (depth == 16) png_set_strip_16(png);
        // Depth 1 gives a 1-bit page, depths 2 and 4 a 4-bit page, and 8 or 16 an 8-bit page.
        bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
        // Packed 2-bit rows do not match a 4-bit page. With packing set, libpng delivers one byte
        // per pixel, which goes to c->work and is put into the page's rows afterwards.
        if (depth == 2) { expand2 = true; png_set_packing(png); }
    } else if (type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth == 16) png_set_strip_16(png);
        png_set_strip_alpha(png);
        bits = 8;
    } else {
        if (depth == 16) png_set_strip_16(png);
        png_set_strip_alpha(png);
        // Pages hold 24-bit pixels as blue, green, red, while PNG stores red first.
        png_set_bgr(png);
        bits = 24;
    }
    // Has to come after the transformations are chosen and before png_read_update_info, which
    // fixes the row layout. The result is above 1 for an interlaced image.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (c->info) {
        c->info->format = 75;
        c->info->pages = 1;
        c->info->width = int(w);
        c->info->height = int(h);
        c->info->bitsPerPixel = bits;
        c->info->xResolution = dpi;
        c->info->yResolution = ydpi;
    }
    if (infoOnly) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    // The size test comes first so that the casts to int cannot overflow. If it fails, rc is still
    // IMG_SUCCESS, which is how the block below knows that it must set an error itself, while an
    // error from NewPage is kept.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || (c->rc = NewPage(c->page, int(w), int(h), bits)) != IMG_SUCCESS) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (c->rc == IMG_SUCCESS) c->rc = Fail(IMG_ERR_FILE_READ, "PNG size");
        return;
    }
    c->page.SetResolution(dpi, ydpi);
    RGBQUAD pal[256];
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int n = 0;
        if (!png_get_PLTE(png, info, &plte, &n) || n <= 0) png_error(png, "palette missing");
        // Limits the entries to what the file's depth can address: 2 for depth 1, 4 for depth 2
        // although the page has 4 bits, and 16 or 256 above that. This also keeps n within pal.
        n = std::min(n, 1 << (bits == 4 && depth == 2 ? 2 : bits));
        for (int i = 0; i < n; ++i) pal[i] = RGBQUAD{plte[i].blue, plte[i].green, plte[i].red, 0};
        c->page.SetPalette(pal, n);
    } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Builds an even ramp from black to white. Depth 2 has 4 levels, so the entries are 0, 85,
        // 170 and 255. Depth 16 was reduced to 8 bits above and counts as 256 levels.
        const int levels = 1 << std::min(depth, 8);
        const int n = std::min(levels, 256);
        for (int i = 0; i < n; ++i) {
            BYTE v = BYTE(i * 255 / (levels - 1));
            pal[i] = RGBQUAD{v, v, v, 0};
        }
        c->page.SetPalette(pal, n);
    }
    // Interlaced passes return to the same rows several times, so the whole image has to stay in
    // memory. Such images are reported once at the end, others in bands while they are read.
    const bool whole = passes > 1 || expand2;
    if (expand2) {
        // The work buffer takes a byte per pixel, about twice the 4-bit page, so passing NewPage
        // is not enough. The product is formed in 64 bits to keep it from wrapping.
        if (uint64_t(w) * h > ImgGetMaxPageBytes()) png_error(png, "image too large");
        c->work.assign(size_t(w) * h, 0);
    }
    if (whole) {
        c->rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y)
            c->rows[y] = expand2 ? c->work.data() + size_t(y) * w : c->page.RowPtr(int(y));
        png_read_image(png, c->rows.data());
        if (expand2)
            for (png_uint_32 y = 0; y < h; ++y) {
                BYTE* row = c->page.RowPtr(int(y));
                for (png_uint_32 x = 0; x < w; ++x) imgk::SetIndex(row, int(x), 4, c->work[size_t(y) * w + x] & 3);
            }
        c->rc = Report(*c->args, c->page, 0, 0, int(h));
    } else {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, c->page.RowPtr(int(y)), nullptr);
            // Reports bands of 64 rows and a shorter last one. With h = 100, row 63 reports rows 0
            // to 63, and row 99 gives first = 99 - 35 = 64 and 36 rows.
            if ((y + 1) % 64 == 0 || y + 1 == h) {
                int first = int(y - y % 64);
                c->rc = Report(*c->args, c->page, 0, first, int(y + 1) - first);
                if (c->rc != IMG_SUCCESS) break;
            }
        }
    }
    // Reads on to the closing chunk, so a file cut off after its pixels still fails. After a
    // stopped load this is skipped, because rows may be left unread.
    if (c->rc == IMG_SUCCESS) png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void PngEncode(PngCtx* c) {
    const ImgPage& p = *c->save;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, c, PngError, PngWarning);
    if (!png) { c->rc = Fail(IMG_ERR_NO_MEMORY, "no memory"); return; }
    png_infop info = png_create_info_struct(png);
    // Errors raised by libpng or by PngWrite return here. Bytes already appended to c->out stay
    // there.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        c->rc = Fail(IMG_ERR_FILE_WRITE, "PNG: %s", c->error.c_str());
        return;
    }
    png_set_write_fn(png, c, PngWrite, PngFlush);
    const int bpp = p.BitsPerPixel();
    // For PNG the quality is the zlib level, 1 to 9. Anything else, including 0, selects 6.
    png_set_compression_level(png, c->quality >= 1 && c->quality <= 9 ? c->quality : 6);
    if (bpp <= 8) {
        // Pages of up to 8 bits are written as palette images with the page's own depth, so the
        // packed rows can go out unchanged.
        png_set_IHDR(png, info, png_uint_32(p.Width()), png_uint_32(p.Height()), bpp, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color plte[256];
        RGBQUAD grey[256];
        int n = p.PaletteCount();
        const RGBQUAD* q = p.Palette();
        // A PNG of palette type must have a PLTE chunk, so a page without a palette gets a grey
        // ramp.
        if (n == 0) { n = ImgGreyPalette(bpp, grey); q = grey; }
        for (int i = 0; i < n; ++i) plte[i] = png_color{q[i].rgbRed, q[i].rgbGreen, q[i].rgbBlue};
        png_set_PLTE(png, info, plte, n);
    } else {
        png_set_IHDR(png, info, png_uint_32(p.Width()), png_uint_32(p.Height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_bgr(png);
    }
    // A page without a horizontal resolution gets no pHYs chunk. If just the vertical one is
    // absent, the horizontal value serves for both.
    if (p.XResolution() > 0)
        png_set_pHYs(png, info, PpmFromDpi(p.XResolution()), PpmFromDpi(p.YResolution() > 0 ? p.YResolution() : p.XResolution()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < p.Height(); ++y) png_write_row(png, const_cast<png_bytep>(p.RowPtr(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

// --- JPEG -------------------------------------------------------------------

struct JpegErr {
    // Must stay the first member: the callbacks get a pointer to mgr and cast it to JpegErr to
    // reach jump and text.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg's default handler ends the process. This one stores the message and jumps back to the
// setjmp in JpegDecode or JpegEncode.
void JpegExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegErr*>(c->err);
    (*c->err->format_message)(c, e->text);
    longjmp(e->jump, 1);
}
// Replaces the default, which prints the message to stderr.
void JpegMessage(j_common_ptr) {}

// Warnings are dropped except the one for data that ends early, which makes
// the load fail instead of showing a grey rest.
void JpegEmit(j_common_ptr c, int level) {
    // Negative levels are warnings, others are trace messages. The memory source raises this one
    // when it runs out of bytes and then supplies an end marker of its own, so without the jump
    // decoding would carry on.
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) {
        auto* e = reinterpret_cast<JpegErr*>(c->err);
        (*c->err->format_message)(c, e->text);
        longjmp(e->jump, 1);
    }
}

struct JpegCtx {
    Span src;
    const LoadArgs* args = nullptr;
    ImgFileInfo* info = nullptr;
    ImgPage page;
    // One row of four-byte CMYK pixels. It is kept here so that it is released even when an error
    // jumps out of JpegDecode.
    std::vector<BYTE> line;
    int rc = IMG_SUCCESS;
    // saving
    const ImgPage* save = nullptr;
    int format = 10;
    int quality = 0;
    // Starts null so that jpeg_mem_dest allocates the buffer itself. JpegSave copies the result
    // and frees it.
    unsigned char* outBuf = nullptr;
    unsigned long outLen = 0;
};

void JpegDecode(JpegCtx* c, bool infoOnly) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.output_message = JpegMessage;
    err.mgr.emit_message = JpegEmit;
    err.text[0] = 0;
    // Errors from the calls below arrive here. An rc that already holds a failure is kept,
    // otherwise libjpeg's text becomes the error.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (c->rc == IMG_SUCCESS) c->rc = Fail(IMG_ERR_FILE_READ, "JPEG: %s", err.text);
        return;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(ImgGetMaxPageBytes(), 0x7FFFFFFF));
    jpeg_mem_src(&cinfo, c->src.p, (unsigned long)c->src.n);
    // Keeps the first 16 bytes of each APP1 marker, enough for the six-byte Exif test below. It
    // must be set before the header is read, as markers are discarded by default.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 16);
    jpeg_read_header(&cinfo, TRUE);
    bool exif = false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) exif = true;
    const int hs = cinfo.comp_info[0].h_samp_factor, vs = cinfo.comp_info[0].v_samp_factor;
    const bool color = cinfo.num_components >= 3;
    int fmt = 10;
    // The format code follows from the first component's sampling factors and the Exif marker. A
    // colour file sampled 2 x 2 gives 21, or 101 with Exif. Grey files and other samplings end in
    // the last branch with 10 or 98.
    if (color && hs == 2 && vs == 2) fmt = exif ? 101 : 21;
    else if (color && hs == 2 && vs == 1) fmt = exif ? 98 : 23;
    else fmt = exif ? 98 : 10;
    int dpi = 0, ydpi = 0;
    if (cinfo.saw_JFIF_marker && cinfo.density_unit == 1) { dpi = cinfo.X_density; ydpi = cinfo.Y_density; }
    // Unit 2 means dots per centimetre: 118 gives 118 * 2.54 + 0.5 = 300.22, thus 300 dots per
    // inch.
    if (cinfo.saw_JFIF_marker && cinfo.density_unit == 2) {
        dpi = int(cinfo.X_density * 2.54 + 0.5);
        ydpi = int(cinfo.Y_density * 2.54 + 0.5);
    }
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (c->info) {
        *c->info = ImgFileInfo{fmt, 1, int(cinfo.image_width), int(cinfo.image_height), grey ? 8 : 24, dpi, ydpi,
                               c->src.n};
    }
    if (infoOnly) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    c->rc = NewPage(c->page, int(cinfo.image_width), int(cinfo.image_height), grey ? 8 : 24);
    if (c->rc != IMG_SUCCESS) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    c->page.SetResolution(dpi, ydpi);
    if (grey) {
        RGBQUAD g[256];
        ImgGreyPalette(8, g);
        c->page.SetPalette(g, 256);
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else {
        cinfo.out_color_space = JCS_EXT_BGR;
    }
    jpeg_start_decompress(&cinfo);
    if (cmyk) c->line.assign(size_t(cinfo.output_width) * 4, 0);
    const int h = int(cinfo.output_height);
    while (int(cinfo.output_scanline) < h) {
        const int y = int(cinfo.output_scanline);
        BYTE* row = c->page.RowPtr(y);
        JSAMPROW rp = cmyk ? c->line.data() : row;
        if (jpeg_read_scanlines(&cinfo, &rp, 1) != 1) break;
        if (cmyk) {
            // Adobe files store inverted CMYK.
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                // With inverted values each colour is simply scaled by the black component. The
                // bytes 255, 200, 100, 128 give red 128, green 100 and blue 50, stored in the
                // page's blue, green, red order.
                const BYTE* s = c->line.data() + size_t(x) * 4;
                row[x * 3] = BYTE(s[2] * s[3] / 255);
                row[x * 3 + 1] = BYTE(s[1] * s[3] / 255);
                row[x * 3 + 2] = BYTE(s[0] * s[3] / 255);
            }
        }
        if ((y + 1) % 64 == 0 || y + 1 == h) {
            int first = y - y % 64;
            c->rc = Report(*c->args, c->page, 0, first, y + 1 - first);
            // A Report result other than success ends the load. The finish call below is then left
            // out, since libjpeg raises an error if rows remain unread.
            if (c->rc != IMG_SUCCESS) break;
        }
    }
    if (c->rc == IMG_SUCCESS) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void JpegEncode(JpegCtx* c) {
    const ImgPage& p = *c->save;
    jpeg_compress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.output_message = JpegMessage;
    err.text[0] = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        c->rc = Fail(IMG_ERR_FILE_WRITE, "JPEG: %s", err.text);
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &c->outBuf, &c->outLen);
    cinfo.image_width = JDIMENSION(p.Width());
    cinfo.image_height = JDIMENSION(p.Height());
    const bool grey = p.BitsPerPixel() == 8;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // Needs in_color_space to be set already, and resets quality and sampling, so both are set
    // after it.
    jpeg_set_defaults(&cinfo);
    // The quality scale runs backwards: 2 gives 100, 128 gives 100 - 126 * 99 / 253 = 51, and 255
    // gives 1. Zero or less means 90.
    const int q = c->quality <= 0 ? 90 : std::clamp(100 - (c->quality - 2) * 99 / 253, 1, 100);
    jpeg_set_quality(&cinfo, q, TRUE);
    if (!grey) {
        const bool sub22 = c->format == 21 || c->format == 101;
        const bool sub21 = c->format == 23;
        // Sampling the first component at 2 and the others at 1 stores colour at half the
        // resolution, across for format 23 and in both directions for 21 and 101. Other formats
        // keep full colour resolution.
        cinfo.comp_info[0].h_samp_factor = sub22 || sub21 ? 2 : 1;
        cinfo.comp_info[0].v_samp_factor = sub22 ? 2 : 1;
        cinfo.comp_info[1].h_samp_factor = cinfo.comp_info[1].v_samp_factor = 1;
        cinfo.comp_info[2].h_samp_factor = cinfo.comp_info[2].v_samp_factor = 1;
    }
    const bool exif = c->format == 98 || c->format == 101;
    // The density fields have 16 bits, so a larger resolution is not written.
    if (p.XResolution() > 0 && p.XResolution() < 65536) {
        cinfo.write_JFIF_header = !exif;
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(p.XResolution());
        cinfo.Y_density = UINT16(p.YResolution() > 0 && p.YResolution() < 65536 ? p.YResolution() : p.XResolution());
    }
    if (exif) cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // Application markers have to be written after jpeg_start_compress and before the first row.
    // This one begins with the six bytes JpegDecode looks for, so the file is recognised as Exif
    // when it is read again.
    if (exif) {
        static const BYTE app1[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1, sizeof(app1));
    }
    for (int y = 0; y < p.Height(); ++y) {
        JSAMPROW rp = const_cast<JSAMPROW>(p.RowPtr(y));
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

// --- GIF --------------------------------------------------------------------

struct GifIn {
    Span s;
    size_t pos = 0;
};
int GifRead(GifFileType* g, GifByteType* buf, int len) {
    auto* in = static_cast<GifIn*>(g->UserData);
    if (len <= 0) return 0;
    // The inner min keeps the subtraction from wrapping. At the end of the data the count falls
    // short of len, which giflib takes as a read error.
    size_t n = std::min<size_t>(size_t(len), in->s.n - std::min(in->pos, in->s.n));
    std::memcpy(buf, in->s.p + in->pos, n);
    in->pos += n;
    return int(n);
}
int GifWrite(GifFileType* g, const GifByteType* buf, int len) {
    auto* out = static_cast<std::vector<BYTE>*>(g->UserData);
    // An exception must not pass through giflib's C frames. Returning 0 instead of len makes
    // giflib report a write error.
    try {
        out->insert(out->end(), buf, buf + len);
    } catch (...) {
        return 0;
    }
    return len;
}

// Closes the file on each early return. This works here because giflib reports errors by return
// value and not by longjmp, so destructors run.
struct GifCloser {
    GifFileType* g;
    bool write = false;
    ~GifCloser() {
        int e = 0;
        if (g) {
            if (write) EGifCloseFile(g, &e);
            else DGifCloseFile(g, &e);
        }
    }
};

// Walks the frames; with pages null only counts them (and fills info from the first).
int GifWalk(Span s, ImgPageList* pages, const LoadArgs* args, ImgFileInfo* info) {
    GifIn in{s, 0};
    int err = 0;
    GifFileType* g = DGifOpen(&in, GifRead, &err);
    if (!g) return Fail(IMG_ERR_FILE_READ, "GIF: %s", GifErrorString(err) ? GifErrorString(err) : "bad header");
    GifCloser closer{g};
    int index = 0;
    std::vector<BYTE> line;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) {
            if (index > 0) break;  // trailing garbage after whole frames
            return Fail(IMG_ERR_FILE_READ, "GIF: %s", GifErrorString(g->Error));
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return Fail(IMG_ERR_FILE_READ, "GIF extension");
            // Steps through the extension's blocks until giflib returns null, which leaves the
            // reader at the next record. Their content is not used.
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return Fail(IMG_ERR_FILE_READ, "GIF extension");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(g) == GIF_ERROR) return Fail(IMG_ERR_FILE_READ, "GIF: %s", GifErrorString(g->Error));
        const int w = g->Image.Width, h = g->Image.Height;
        if (w <= 0 || h <= 0) return Fail(IMG_ERR_FILE_READ, "GIF frame of %d x %d pixels", w, h);
        // A frame's own colour map takes precedence over the one shared by the file. With neither,
        // the frame becomes an 8-bit page with a grey palette.
        const ColorMapObject* cmap = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
        const int colours = cmap ? std::clamp(cmap->ColorCount, 1, 256) : 256;
        // The smallest page depth that holds the colours: 2 colours need 1 bit, 16 need 4, and 32
        // already take 8.
        const int bits = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
        if (index == 0 && info) *info = ImgFileInfo{2, 0, w, h, bits, 0, 0, s.n};
        // GifInfo passes null for both pages and args, so pages must be tested before args is
        // used.
        const bool want = pages && args->Wants(index);
        ImgPage page;
        if (want) {
            int rc = NewPage(page, w, h, bits);
            if (rc != IMG_SUCCESS) return rc;
            RGBQUAD pal[256];
            if (cmap)
                for (int i = 0; i < colours; ++i)
                    pal[i] = RGBQUAD{cmap->Colors[i].Blue, cmap->Colors[i].Green, cmap->Colors[i].Red, 0};
            else
                ImgGreyPalette(8, pal);
            page.SetPalette(pal, colours);
        }
        line.assign(size_t(w), 0);
        // Interlaced frames store their rows in four passes. With h = 10 the order is 0, 8, then
        // 4, then 2, 6, then 1, 3, 5, 7, 9.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        const int passes = g->Image.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = passes > 1 ? start[pass] : 0; y < h; y += passes > 1 ? step[pass] : 1) {
                if (DGifGetLine(g, line.data(), w) == GIF_ERROR)
                    return Fail(IMG_ERR_FILE_READ, "GIF: %s", GifErrorString(g->Error));
                // Lines of an unwanted frame are still decoded, since the next record begins after
                // its compressed data.
                if (!want) continue;
                BYTE* row = page.RowPtr(y);
                // Keeps an index beyond the colour map within the pixel's bits: in a 4-bit page
                // the value 17 becomes 1.
                const int mask = (1 << bits) - 1;
                for (int x = 0; x < w; ++x) imgk::SetIndex(row, x, bits, line[size_t(x)] & mask);
            }
        }
        if (want) {
            int rc = Report(*args, page, index, 0, h);
            if (rc == IMG_SUCCESS) rc = Append(*pages, std::move(page));
            if (rc != IMG_SUCCESS) return rc;
            if (args->onlyPage >= 0) break;
        }
        if (++index > 65535) break;
    }
    // After loading page 0 alone the loop ends before index is raised, so an index of 0 does not
    // by itself mean that no image was found.
    if (index == 0 && (!pages || pages->Count() == 0)) return Fail(IMG_ERR_FILE_READ, "GIF without an image");
    if (info) info->pages = index;
    return IMG_SUCCESS;
}

}  // namespace

// The length is tested before the bytes in each of these checks, so short or empty data is not
// read past its end.
bool IsPng(Span s) { return s.n >= 8 && std::memcmp(s.p, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsJpeg(Span s) { return s.n >= 3 && s.p[0] == 0xFF && s.p[1] == 0xD8 && s.p[2] == 0xFF; }
bool IsGif(Span s) { return s.n >= 6 && (std::memcmp(s.p, "GIF87a", 6) == 0 || std::memcmp(s.p, "GIF89a", 6) == 0); }

int PngInfo(Span s, ImgFileInfo& info) {
    PngCtx c;
    c.src = s;
    c.info = &info;
    PngDecode(&c, true);
    return c.rc;
}

int PngLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    if (!args.Wants(0)) return Fail(IMG_ERR_INV_RANGE, "a PNG file has one page");
    PngCtx c;
    c.src = s;
    c.args = &args;
    PngDecode(&c, false);
    if (c.rc != IMG_SUCCESS) return c.rc;
    return Append(pages, std::move(c.page));
}

// The file is appended to out, and after a failure out may hold part of it. JpegSave replaces the
// content of out, and does so only on success.
int PngSave(const ImgPage& page, int quality, std::vector<BYTE>& out) {
    PngCtx c;
    c.out = &out;
    c.save = &page;
    c.quality = quality;
    PngEncode(&c);
    return c.rc;
}

int JpegInfo(Span s, ImgFileInfo& info) {
    JpegCtx c;
    c.src = s;
    c.info = &info;
    JpegDecode(&c, true);
    return c.rc;
}

int JpegLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    if (!args.Wants(0)) return Fail(IMG_ERR_INV_RANGE, "a JPEG file has one page");
    JpegCtx c;
    c.src = s;
    c.args = &args;
    JpegDecode(&c, false);
    if (c.rc != IMG_SUCCESS) return c.rc;
    return Append(pages, std::move(c.page));
}

int JpegSave(const ImgPage& page, int format, int quality, std::vector<BYTE>& out) {
    JpegCtx c;
    c.save = &page;
    c.format = format;
    c.quality = quality;
    JpegEncode(&c);
    if (c.outBuf) {
        if (c.rc == IMG_SUCCESS) out.assign(c.outBuf, c.outBuf + c.outLen);
        free(c.outBuf);
    }
    return c.rc;
}

int GifInfo(Span s, ImgFileInfo& info) { return GifWalk(s, nullptr, nullptr, &info); }

// Frames appended before an error stay in pages, although the call returns a failure.
int GifLoad(Span s, ImgPageList& pages, const LoadArgs& args) { return GifWalk(s, &pages, &args, nullptr); }

int GifSave(const std::vector<const ImgPage*>& pages, std::vector<BYTE>& out) {
    int err = 0;
    GifFileType* g = EGifOpen(&out, GifWrite, &err);
    if (!g) return Fail(IMG_ERR_FILE_WRITE, "GIF: %s", GifErrorString(err));
    GifCloser closer{g, true};
    // The GIF screen must hold the largest page, so its width and height are the maxima taken
    // separately over all pages.
    int sw = 0, sh = 0;
    for (const ImgPage* p : pages) {
        sw = std::max(sw, p->Width());
        sh = std::max(sh, p->Height());
    }
    if (sw > 65535 || sh > 65535) return Fail(IMG_ERR_FILE_WRITE, "GIF images are at most 65535 pixels wide and high");
    // A file with several pages is marked as GIF89a, a single page as GIF87a.
    EGifSetGifVersion(g, pages.size() > 1);
    if (EGifPutScreenDesc(g, sw, sh, 8, 0, nullptr) == GIF_ERROR) return Fail(IMG_ERR_FILE_WRITE, "GIF screen");
    std::vector<GifPixelType> line;
    for (const ImgPage* p : pages) {
        const int bits = p->BitsPerPixel();
        int n = p->PaletteCount();
        RGBQUAD grey[256];
        const RGBQUAD* q = p->Palette();
        if (n == 0) { n = ImgGreyPalette(bits, grey); q = grey; }
        // giflib accepts only powers of two as colour map sizes. A palette of 5 entries gets a map
        // of 8, with the last three black.
        int size = 2;
        while (size < n) size <<= 1;
        ColorMapObject* cmap = GifMakeMapObject(size, nullptr);
        if (!cmap) return Fail(IMG_ERR_NO_MEMORY, "no memory");
        for (int i = 0; i < size; ++i)
            cmap->Colors[i] = i < n ? GifColorType{q[i].rgbRed, q[i].rgbGreen, q[i].rgbBlue} : GifColorType{0, 0, 0};
        const int rc = EGifPutImageDesc(g, 0, 0, p->Width(), p->Height(), false, cmap);
        // giflib keeps its own copy of the map, so this one is freed at once, before the result is
        // tested, and no path leaks it.
        GifFreeMapObject(cmap);
        if (rc == GIF_ERROR) return Fail(IMG_ERR_FILE_WRITE, "GIF: %s", GifErrorString(g->Error));
        line.assign(size_t(p->Width()), 0);
        for (int y = 0; y < p->Height(); ++y) {
            const BYTE* row = p->RowPtr(y);
            // giflib takes one index per byte, so packed 1-bit and 4-bit rows are spread out
            // first.
            for (int x = 0; x < p->Width(); ++x) line[size_t(x)] = GifPixelType(imgk::GetIndex(row, x, bits));
            if (EGifPutLine(g, line.data(), p->Width()) == GIF_ERROR)
                return Fail(IMG_ERR_FILE_WRITE, "GIF: %s", GifErrorString(g->Error));
        }
    }
    // Closing writes the GIF trailer and can fail, so it is done here where the result can be
    // returned. Clearing closer.g first prevents a second close.
    closer.g = nullptr;
    if (EGifCloseFile(g, &err) == GIF_ERROR) return Fail(IMG_ERR_FILE_WRITE, "GIF: %s", GifErrorString(err));
    return IMG_SUCCESS;
}

}  // namespace imgf
