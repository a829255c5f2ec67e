/*
 * Keeps one fixed table of raster formats and answers questions about it: which row a numeric code
 * belongs to, its extension and flags, and which rows can be offered for saving. Lookups go
 * through one linear search by code, and callers get either a pointer into the table or copies of
 * its fields. The CTRaster methods at the end combine the table with the raster's stored path and
 * source format, to name the current format and to build a file dialog filter. Table order is part
 * of the behaviour, because both stepping through the formats and numbering the filter entries
 * follow it.
 */
#include "raster/rasterformats.h"

#include "raster/traster.h"

// The three flags of a row are savable, multi-page and colour, in that order, followed by the
// code. Only the code identifies a row, since extensions such as "tif" and even some descriptions
// repeat. Moving a row or changing its savable flag shifts the filter positions that GetSaveFilter
// hands out. The file constructor of CTRaster relies on the literal codes 17, 50, 75 and 129, so
// those must keep their meaning. Rows must match RASTER_FORMAT_COUNT: too many do not compile, too
// few leave zero-filled rows that the loops still visit.
const RASTERFORMAT g_RasterFormats[RASTER_FORMAT_COUNT] = {
    {"Adobe Photoshop 3.0", "psd", 1, 0, 1, 76},
    {"CALS Type 1", "cal", 1, 0, 0, 50},
    {"CALS Type 2, CCITT G4", "c2", 1, 0, 0, 130},
    {"CALS Type 3, Fax Group 4, (NIFF) (multi)", "nif", 1, 1, 0, 131},
    {"CALS Type 4, CCITT G4 Tiled, (JEDMICS)", "c4", 1, 0, 0, 129},
    {"CompuServe GIF, (multi)", "gif", 1, 1, 1, 2},
    {"DjVu Format", "djv", 0, 0, 1, 308},
    {"Dr. Halo", "cut", 1, 0, 1, 108},
    {"Enhanced Compressed Wavelet Format", "ecw", 1, 0, 1, 277},
    {"EPS, Encapsulated PostScript", "eps", 0, 0, 1, 16},
    {"EPS, embedded TIFF file", "eps", 0, 0, 1, 63},
    {"EPS, embedded WMF file", "eps", 0, 0, 1, 64},
    {"Exif JPEG", "jpg", 1, 0, 1, 98},
    {"Exif JPEG, 4:1:1", "jpg", 1, 0, 1, 101},
    {"Exif TIFF no compression", "tif", 1, 0, 1, 96},
    {"Exif TIFF no compression, YCC", "tif", 1, 0, 1, 97},
    {"FlashPix, compressed, (multi)", "fpx", 1, 1, 1, 81},
    {"FlashPix, JPEG, (multi)", "fpx", 1, 1, 1, 82},
    {"FlashPix, JPEG, (multi)", "fpx", 1, 1, 1, 83},
    {"FlashPix, no compression, (multi)", "fpx", 1, 1, 1, 80},
    {"GEM Image", "img", 1, 0, 1, 52},
    {"GeoTIFF, (multi)", "tif", 1, 1, 1, 174},
    {"IBM Presentation, PTOCA (AFP)", "afp", 0, 0, 1, 252},
    {"IBM Presentation, PTOCA", "ptk", 0, 0, 1, 249},
    {"Interchange File, (multi)", "iff", 1, 1, 1, 304},
    {"Interchange File, RLE", "iff", 1, 0, 1, 111},
    {"Interchange File, RLE, (multi)", "iff", 1, 1, 1, 112},
    {"Interchange File, ucompressed", "iff", 1, 0, 1, 303},
    {"Intergraph CCITT G4", "cit", 1, 0, 0, 301},
    {"Intergraph RLE", "itg", 1, 0, 0, 122},
    {"IOCA, CCITT Group 3, 1d, -MO, (multi)", "ica", 1, 1, 0, 77},
    {"IOCA, CCITT Group 3, 2d, -MO, (multi)", "ica", 1, 1, 0, 78},
    {"IOCA, CCITT Group 3 1D, (multi)", "ica", 1, 1, 0, 71},
    {"IOCA, CCITT Group 3 2D, (multi)", "ica", 1, 1, 0, 72},
    {"IOCA, CCITT Group 4, (multi)", "ica", 1, 1, 0, 73},
    {"IOCA, CCITT Group 4, -MO, (multi)", "ica", 1, 1, 0, 79},
    {"IOCA, IBM MMR, +MO, (multi)", "ica", 1, 1, 0, 117},
    {"IOCA, IBM MMR, -MO, (multi)", "ica", 1, 1, 0, 118},
    {"IOCA, uncompressed, +MO, (multi)", "ica", 1, 1, 0, 253},
    {"IOCA, uncompressed, -MO, (multi)", "ica", 1, 1, 0, 254},
    {"JPEG", "jpg", 1, 0, 1, 10},
    {"JPEG 4:1:1", "jpg", 1, 0, 1, 21},
    {"JPEG 4:2:2", "jpg", 1, 0, 1, 23},
    {"JPEG, CieLAB", "jpg", 1, 0, 1, 171},
    {"JPEG, CieLAB 4:1:1", "jpg", 1, 0, 1, 172},
    {"JPEG, CieLAB 4:2:2", "jpg", 1, 0, 1, 173},
    {"Kodak Cineon Format", "cin", 1, 0, 1, 298},
    {"Kodak DC", "kdc", 0, 0, 1, 135},
    {"Kodak PDC", "dcr", 0, 0, 1, 292},
    {"Kodak PDC", "dcs", 0, 0, 1, 266},
    {"Kodak PhotoCD", "pcd", 0, 0, 1, 57},
    {"LaserData, Tiled Fax Images", "lsd", 0, 0, 0, 121},
    {"MacPaint", "mac", 1, 0, 1, 51},
    {"MacPict, (multi)", "pct", 1, 1, 1, 56},
    {"Microsoft FAX format", "awd", 1, 0, 0, 99},
    {"Microsoft Paint", "msp", 1, 0, 1, 53},
    {"Microsoft Windows Clipboard", "clp", 1, 0, 1, 114},
    {"MrSid Format", "sid", 0, 0, 1, 306},
    {"OS/2 BMP version 1", "bmp", 1, 0, 1, 14},
    {"OS/2 BMP version 2", "bmp", 1, 0, 1, 74},
    {"Paint Shop Pro", "psp", 1, 0, 1, 267},
    {"Paint Shop Pro, RLE", "psp", 1, 0, 1, 268},
    {"Portable Bitmap - ASCII File", "pbm", 1, 0, 1, 102},
    {"Portable Bitmap - Binary File", "pbm", 1, 0, 1, 103},
    {"Portable Document Format, (multi)", "pdf", 1, 1, 1, 999},
    {"Portable Greymap - ASCII File", "pgm", 1, 0, 1, 104},
    {"Portable Greymap - Binary File", "pgm", 1, 0, 1, 105},
    {"Portable Network Graphics", "png", 1, 0, 1, 75},
    {"Portable Pixelmap - ASCII File", "ppm", 1, 0, 1, 106},
    {"Portable Pixelmap - Binary File", "ppm", 1, 0, 1, 107},
    {"Raw BITFIELD data", "raw", 0, 0, 0, 159},
    {"Raw FAX, CCITT Group 3 1D", "fax", 1, 0, 0, 66},
    {"Raw FAX, CCITT Group 3 1D, noeol", "fax", 1, 0, 0, 162},
    {"Raw FAX, CCITT Group 3 2D", "fax", 1, 0, 0, 67},
    {"Raw FAX, CCITT Group 4", "fax", 1, 0, 0, 68},
    {"Raw JPEG", "raw", 0, 0, 1, 161},
    {"Raw PackBits", "raw", 0, 0, 1, 160},
    {"Raw RLE4", "raw", 0, 0, 1, 157},
    {"Raw RLE8", "raw", 0, 0, 1, 158},
    {"Raw uncompressed data", "raw", 1, 0, 1, 153},
    {"RTF Format", "rtf", 0, 0, 1, 305},
    {"Scitex Continuous Tone Format", "sct", 1, 0, 1, 250},
    {"Silicon Graphics Image", "sgi", 1, 0, 1, 142},
    {"Silicon Graphics Image, RLE", "sgi", 1, 0, 1, 143},
    {"Structured Fax File format, (multi)", "sff", 1, 1, 0, 302},
    {"Sun Raster", "ras", 1, 0, 1, 55},
    {"TARGA", "tga", 1, 0, 1, 4},
    {"TARGA, RLE", "tga", 1, 0, 1, 262},
    {"TIFF JBIG, (multi)", "tif", 0, 1, 1, 139},
    {"TIFF JPEG, (multi)", "tif", 1, 1, 1, 11},
    {"TIFF JPEG 2000, (multi)", "tif", 1, 1, 1, 166},
    {"TIFF JPEG 4:1:1, (multi)", "tif", 1, 1, 1, 22},
    {"TIFF JPEG 4:2:2, (multi)", "tif", 1, 1, 1, 24},
    {"TIFF LZW compression, (multi)", "tif", 1, 1, 1, 17},
    {"TIFF LZW compression, CMYK (multi)", "tif", 1, 1, 1, 86},
    {"TIFF LZW compression, YCC (multi)", "tif", 1, 1, 1, 94},
    {"TIFF no compression, (multi)", "tif", 1, 1, 1, 3},
    {"TIFF no compression, CMYK (multi)", "tif", 1, 1, 1, 85},
    {"TIFF no compression, YCC (multi)", "tif", 1, 1, 1, 93},
    {"TIFF PackBits, (multi)", "tif", 1, 1, 1, 87},
    {"TIFF PackBits, CMYK (multi)", "tif", 1, 1, 1, 88},
    {"TIFF PackBits, YCC (multi)", "tif", 1, 1, 1, 95},
    {"TIFF Wavelet CMP, (multi)", "tif", 1, 1, 1, 167},
    {"TIFF, CCITT Huffman, (multi)", "tif", 1, 1, 0, 25},
    {"TIFF, CCITT, Group 3 1D, (multi)", "tif", 1, 1, 0, 27},
    {"TIFF, CCITT, Group 3 2D, (multi)", "tif", 1, 1, 0, 28},
    {"TIFF, CCITT, Group 4, (multi)", "tif", 1, 1, 0, 29},
    {"TIFF-FX format, CCITT group 3 1D", "tfx", 1, 0, 0, 274},
    {"TIFF-FX format, CCITT group 3 2D", "tfx", 1, 0, 0, 275},
    {"TIFF-FX format, CCITT group 4", "tfx", 1, 0, 0, 273},
    {"TIFF-FX format, JBIG b/w", "tfx", 0, 0, 0, 269},
    {"TIFF-FX format, JBIG color/gray", "tfx", 0, 0, 1, 270},
    {"TIFF-FX format, JBIG color/gray 2", "tfx", 0, 0, 1, 271},
    {"TIFF-FX format, JPEG", "tfx", 0, 0, 1, 276},
    {"Windows Animated Cursor, (multi)", "ani", 1, 1, 1, 119},
    {"Windows AVI", "avi", 0, 0, 1, 59},
    {"Windows BMP, no compression", "bmp", 1, 0, 1, 6},
    {"Windows BMP, RLE", "bmp", 1, 0, 1, 84},
    {"Windows cursor file, (multi)", "cur", 1, 1, 1, 92},
    {"Windows icon file, (multi)", "ico", 1, 1, 1, 91},
    {"Winfax, CCITT Group 3 1D", "wfx", 1, 0, 0, 69},
    {"Winfax, CCITT Group 4", "wfx", 1, 0, 0, 70},
    {"Wireless Bitmap file. Type 0", "wbm", 1, 0, 1, 170},
    {"Word Perfect", "wpg", 1, 0, 1, 54},
    {"X Window Dump – version 10", "xwd", 1, 0, 1, 132},
    {"X Window Dump – version 11", "xwd", 1, 0, 1, 133},
    {"XBitmap File", "xbm", 1, 0, 1, 110},
    {"Xionics format", "smp", 1, 0, 1, 256},
    {"Xionics format, CCITT Group 3 1D", "smp", 1, 0, 0, 257},
    {"Xionics format, CCITT Group 3 2D", "smp", 1, 0, 0, 258},
    {"Xionics format, CCITT Group 4", "smp", 1, 0, 0, 259},
    {"XPicmap File", "xpm", 1, 0, 1, 109},
    {"ZSoft PCX, (multi)", "pcx", 1, 1, 1, 1},
};

namespace {
// Returns the row position rather than the row, because GetRasterFormatInfo needs it to step to
// the neighbour. No row has the code -1, so the "no format" value of GetFileFormat is simply not
// found.
int IndexOfCode(int code) {
    for (int i = 0; i < RASTER_FORMAT_COUNT; ++i)
        if (g_RasterFormats[i].nCode == code) return i;
    return -1;
}

// The match is exact, so each spelling of a suffix that should count has to be tested by its own
// call.
bool EndsWith(const CString& s, const char* tail) {
    const int n = static_cast<int>(std::char_traits<char>::length(tail));
    return s.GetLength() >= n && s.Right(n) == tail;
}
}  // namespace

// The pointer refers to the static table, so it stays valid for the whole run and must not be
// freed. Null means the code has no row; the file constructor of CTRaster takes that as the signal
// to decode the file and carry it on as PNG.
const RASTERFORMAT* FindRasterFormat(int code) {
    const int i = IndexOfCode(code);
    return i < 0 ? nullptr : &g_RasterFormats[i];
}

// The extension comes without a dot, and an unknown code gives an empty string.
CString GetRasterFormatExt(int code) {
    const RASTERFORMAT* f = FindRasterFormat(code);
    return f ? CString(f->szExtension) : CString();
}

// Works as a lookup or as an iterator, with *code as both input and cursor. Start with -1 and next
// FALSE to get the first row, code 76, then pass next TRUE to get 50, and so on until FALSE is
// returned. The other output pointers may be null. On failure nothing is written, *code included.
BOOL GetRasterFormatInfo(CString* description, CString* extension, BOOL* multiPage, BOOL* color, int* code,
                         BOOL* savable, BOOL next) {
    if (!code) return FALSE;
    // With next TRUE, -1 still stands for the first row and is then stepped past, so the result is
    // the second row.
    int c = *code == -1 ? g_RasterFormats[0].nCode : *code;
    int i = IndexOfCode(c);
    if (i < 0) return FALSE;
    if (next) {
        // The last row has no successor; *code stays at 1 there, so repeating the call fails
        // again.
        if (i + 1 >= RASTER_FORMAT_COUNT) return FALSE;
        ++i;
    }
    const RASTERFORMAT& f = g_RasterFormats[i];
    *code = f.nCode;
    if (description) *description = f.szDescription;
    if (extension) *extension = f.szExtension;
    if (multiPage) *multiPage = f.bMultiPage;
    if (color) *color = f.bColor;
    if (savable) *savable = f.bSavable;
    return TRUE;
}

// An unknown code counts as single-page.
BOOL IsMultiPageFormat(int code) {
    const RASTERFORMAT* f = FindRasterFormat(code);
    return f && f->bMultiPage ? TRUE : FALSE;
}

// Returns -1 when the path does not stand for a file with a known source format. The description
// is written only on some paths, so a caller should initialise it.
int CTRaster::GetFileFormat(CString* description) const {
    if (m_strPath.IsEmpty()) {
        if (description) *description = "None";
        return -1;
    }
    // Must come before the general "TMP" test below, which would also catch scanned pages but
    // leave the description unset.
    if (m_strPath.Left(5) == "TWAIN" && EndsWith(m_strPath, "TMP")) {
        if (description) *description = "TWAIN";
        return -1;
    }
    // Temporary files and clipboard contents report no format, whatever m_nSourceFormat holds, and
    // the description is left alone.
    if (EndsWith(m_strPath, "TMP") || EndsWith(m_strPath, "JQV") || EndsWith(m_strPath, "jqv") ||
        m_strPath == "Clipboard")
        return -1;
    // The stored code is returned even when the table has no row for it; only the description then
    // stays unchanged.
    const RASTERFORMAT* f = FindRasterFormat(m_nSourceFormat);
    if (f && description) *description = f->szDescription;
    return m_nSourceFormat;
}

// Works in two directions, chosen by codeOut. Without it, the position of code's entry is written
// to *filterIndex; with it, *filterIndex is the input, code is ignored and the format at that
// position goes to *codeOut. The filter text is the same either way. A result of -1 means no
// match, for example a format that cannot be saved.
CString CTRaster::GetSaveFilter(int code, int* filterIndex, int* codeOut) const {
    CString filter;
    if (code == -1 && !codeOut) code = GetFileFormat(nullptr);
    // Read before the reset below, which may overwrite *filterIndex with -1.
    const int wanted = filterIndex ? *filterIndex : -1;
    if (codeOut) *codeOut = -1;
    else if (filterIndex) *filterIndex = -1;
    int index = 0;
    for (const RASTERFORMAT& f : g_RasterFormats) {
        // Skipped rows do not advance index, so positions count savable rows from zero. Code 108
        // is at table row 7 but gets position 6, because the DjVu row before it is not savable.
        if (!f.bSavable) continue;
        filter.AppendFormat("%s (*.%s)|*.%s|", f.szDescription, f.szExtension, f.szExtension);
        if (codeOut) {
            // A null filterIndex made wanted -1, which no position equals, so *codeOut then keeps
            // its -1.
            if (index == wanted) *codeOut = f.nCode;
        } else if (filterIndex && f.nCode == code && *filterIndex == -1) {
            *filterIndex = index;
        }
        ++index;
    }
    // Each entry already ends in a bar, so this one makes the double bar that closes an MFC-style
    // filter string.
    filter += "|";
    return filter;
}
