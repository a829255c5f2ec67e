// CRaster: the raster a document holds, with the two forms the document
// stores it in.
//
// Archive form (little-endian):
//   pixels:      int32 n, then n bytes of an image file of all pages;
//   header only: int32 -1, int32 width, int32 height, int32 dpi.
// Documents of schema 51 and older wrote -1 alone for a header-only raster
// (read as 1000 x 1000 at 300 dpi) and put n as the absolute offset, in the
// document file, of an image file stored there.
//
// XML form: element "Raster" with "size" (byte length of the image file, 0
// for a header-only raster), "width", "height", "dpi", "format" (extension
// of the image format, "none" for header only) and "encoding" ("base64",
// "none"); its text is the image file in base64.
//
// The image file: TIFF CCITT Group 4 when every page has 1 bit per pixel,
// PCX when the deepest page has 4 or 8 bits, LZW TIFF otherwise; all three
// keep every page and every pixel. Everything read is checked against the
// bytes present before anything is allocated for it. Encoding and decoding
// run in memory; no temporary file is made.
#pragma once

#include "raster/traster.h"

class CArchive;
class CMemFile;
class CTXml;
class CScanSettings;
class CVSettings;

// Schema version of the document (or clipboard package) being read; the
// document's loaders set it and put it back to the current version (65)
// when done. Defined here, in the lowest library that reads it.
extern int g_nSchemaVersion;

// Schema from which the archive form holds a byte count and a full
// header-only record.
constexpr int kRasterSizedSchema = 52;

// Tag of the clipboard constructor.
enum class CRasterSource { Clipboard };

class CRaster : public CTRaster {
    DECLARE_SERIAL(CRaster)

public:
    CRaster();
    // All pages of an image file.
    CRaster(const CString& path, RASTERLOADPROGRESS progress, int x, int y, BOOL alwaysCopy);
    // Size and resolution without pixels.
    CRaster(int width, int height, int dpi);
    // One white page (depth index as for CTRaster).
    CRaster(int dpi, int depth, int width, int height, int x, int y);
    // Pages from the scanner (the CTRaster scanner constructor); empty when
    // nothing was scanned.
    CRaster(const CString& prompt, const CScanSettings* settings);
    // The raster on the clipboard: the raster-package file while the private
    // format is offered, otherwise the clipboard bitmap. Empty when the
    // clipboard cannot be opened or holds neither.
    explicit CRaster(CRasterSource source);
    ~CRaster() override;

    // Stores or loads the archive form. Loading reads with g_nSchemaVersion;
    // a length or offset beyond the bytes present throws
    // CArchiveException::endOfFile; an image that does not decode leaves an
    // empty raster with the error text set. Storing throws
    // CArchiveException::genericException when the image cannot be encoded,
    // so that a document is never written without its pixels.
    void Serialize(CArchive& ar) override;

    // Adds the element "Raster" at the document's current position; FALSE
    // (nothing added) when the image cannot be encoded.
    BOOL WriteXml(CTXml* xml);
    // Reads the element "Raster" from the start of the document; FALSE when
    // there is none, when its attributes are not valid or its text does not
    // hold "size" bytes of an image that decodes (the raster is then empty
    // and the error text set).
    BOOL ReadXml(CTXml* xml);

    // The clean-up and trace operations of rasterclean.h on this raster: fill
    // white gaps up to size (1/10 mm), erase specks up to size, trace into a
    // new trace file owned by the caller (null when cancelled or failed).
    void FillHoles(int size, CRgn* region);
    void Despeckle(BOOL blackSpecks, int size, CRgn* region, CVSettings* settings);
    CMemFile* Trace(CRgn* region, CVSettings* settings);
    // A new enhanced metafile of the raster fitted into width x height pixels
    // at dpi (RasterToMetafile); the caller owns it; null on failure.
    HENHMETAFILE ToMetafile(int width, int height, int dpi);

    // The image file of all pages as stored in both forms; its format code
    // in *format. FALSE (error text set) when it cannot be made.
    BOOL EncodeImage(std::vector<BYTE>& out, int* format);
    // Format code used for the image file of a raster whose deepest page has
    // that many bits per pixel.
    static int ImageFormatFor(int bitsPerPixel);

protected:
    // Replaces the pages by the image file's (all pages, or only the first
    // with firstPageOnly); FALSE with an empty raster and the error text set.
    BOOL LoadImageBytes(const BYTE* data, size_t size, BOOL firstPageOnly);
    // Becomes a header-only raster.
    BOOL MakeHeaderOnly(int width, int height, int dpi);
    // Makes this raster the first page of a packed DIB.
    BOOL LoadDib(const std::vector<BYTE>& dib);
    friend class CTRaster;
};
