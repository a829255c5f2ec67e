// 1-bit TIFF files for segmentation: the image a caller hands to CScan as a
// temporary file, and the writer the tests and benchmarks make pages with.
//
// Pixels are packed rows, most significant bit first, 1 = ink (black), each
// row (width + 7) / 8 bytes. Only the first image of a file is read. Files of
// another depth, tiled files and files larger than the caps are refused with
// a text; libtiff's own messages go into that text, never to stderr.
#pragma once

#include <cstddef>
#include <vector>

#include "afxstr.h"
#include "glyphkit/glyphkit_api.h"
#include "wintypes.h"

struct GLYPHKIT_API CGlyphBilevelImage {
    int width = 0;
    int height = 0;
    int dpi = 300;
    std::vector<BYTE> bits;  // height rows of Stride() bytes

    size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
};

// Caps of the reader: file bytes and pixel bytes.
#define GLYPH_TIFF_MAX_FILE_BYTES (size_t(256) << 20)
#define GLYPH_TIFF_MAX_PIXEL_BYTES (size_t(512) << 20)

GLYPHKIT_API BOOL GlyphReadBilevelTiff(const void* data, size_t size, CGlyphBilevelImage& image, CString& error);
GLYPHKIT_API BOOL GlyphReadBilevelTiffFile(const char* path, CGlyphBilevelImage& image, CString& error);

// Writes image as a Group 4 compressed 1-bit TIFF (white is zero). The file
// appears under path only once it is complete (temporary file + rename).
GLYPHKIT_API BOOL GlyphWriteBilevelTiffFile(const char* path, const CGlyphBilevelImage& image, CString& error);
