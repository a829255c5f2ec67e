// CTRaster: a paged raster image in world units.
//
// The pages live in the imaging kit (imgkit.h): 1, 4, 8, 24 or 32 bits per
// pixel, rows top to bottom, square pixels, and on 1-bit pages palette entry 0
// white and entry 1 black (bit 1 is ink) except while a drawing DC is lent out.
// The raster owns its page list; GetPage() hands out the current page, owned
// by the raster. Failures are reported by return value and the error text;
// nothing here throws.
#pragma once

#include <memory>

#include "afx.h"
#include "afxobj.h"
#include "platform/imaging/imgkit.h"

class CDC;
class CRgn;
class CScanSettings;

// Load progress: the percentage done (0 to 100); loaders end with 0.
typedef void (*RASTERLOADPROGRESS)(int percent);

class CTRaster : public CObject {
    DECLARE_DYNCREATE(CTRaster)

public:
    // An empty raster.
    CTRaster();
    // One white page; depth 0..4 gives 1, 4, 8, 24, 32 bits, -10 gives 0 bits
    // and any other negative -n gives n bits.
    CTRaster(int dpi, int depth, int width, int height, int x = 0, int y = 0);
    // Size and resolution without pixels; notifications stay suspended.
    CTRaster(int width, int height, int dpi);
    // A 1-bit page decoded from one CCITT Group 4 (T.6) strip; the page is
    // kept only when fewer than 1 % of its rows failed to decode.
    CTRaster(const BYTE* data, int length, int width, int height, int dpi);
    // A page from pixel memory: raw format 153 (uncompressed rows, top to
    // bottom, each padded to a whole byte; deep pixels blue, green, red) or 68
    // (a Group 4 strip). palette: 1 << bits entries, or null for a grey ramp.
    CTRaster(const BYTE* data, int length, int bitsPerPixel, int width, int height, int dpi, const RGBQUAD* palette,
             int rawFormat, int x, int y);
    // A page converted from a device-dependent bitmap; palette (or null)
    // replaces the colour table of a palette bitmap. 16-bit bitmaps become 24.
    CTRaster(HBITMAP bitmap, HPALETTE palette, int dpi);
    // The part of the source's current page inside the region (pixel
    // coordinates), moved to (0, 0); pixels outside the region are white.
    CTRaster(CTRaster* source, CRgn* region);
    // All pages of an image file (rasterfile.cpp). The file is read into
    // memory once (alwaysCopy changes nothing since every file is) and never
    // changed; FIFOs, devices and folders are refused. Pages come out top to
    // bottom, with square pixels and 1-bit pages white-first. A file loaded
    // with rows that did not decode cleanly is loaded, with an error text
    // beginning "Raster Warning: " that names them. The Group 4 pages of a
    // multi-page TIFF are kept undecoded until they are used (ImgPage::Decode),
    // so that a PDF of unchanged pages copies their strips; their damage is
    // told by SetPage (and by the page) instead.
    CTRaster(const CString& path, RASTERLOADPROGRESS progress, int x, int y, BOOL alwaysCopy);
    // Pages from the scanner (scanner.cpp, ScanRaster): with settings the
    // source is set up from them, without it shows its own dialog; prompt (when
    // not empty) asks for another page. Empty when nothing was scanned.
    CTRaster(const CString& prompt, const CScanSettings* settings);
    ~CTRaster() override;

    // Archive form of one page (craster.cpp): int32 -1, width, height, dpi for
    // a raster without pixels, else int32 n and n bytes of an image file of
    // the current page. Loading throws CArchiveException::endOfFile when n
    // exceeds the bytes left; an image that does not decode leaves an empty
    // raster with the error text set.
    void Serialize(CArchive& ar) override;

    // --- copying and re-creating -------------------------------------------
    // FALSE (this raster unchanged) when the pages cannot be copied.
    BOOL Copy(CTRaster* source);
    BOOL CopyAt(CTRaster* source, int x, int y);
    BOOL Create(int dpi, int depth, int width, int height, BOOL blank, int x = 0, int y = 0);

    // --- pages ---------------------------------------------------------------
    int GetPageCount() const { return m_nPageCount; }
    int GetCurrentPage() const { return m_nCurrentPage; }
    // Makes page n current. Its rows are decoded now if they were not yet (the
    // pages of a multi-page Group 4 file are decoded when first used); when
    // some did not decode cleanly the error text becomes "Raster Warning:
    // page n + 1: ..." as after loading, and the result is still TRUE.
    BOOL SetPage(int n);
    // A copy of source's current page before index n (-1 or >= count appends);
    // the index of the new, current page, or -1.
    int InsertPage(CTRaster* source, int n);
    BOOL DeletePage(int n);

    // --- state ---------------------------------------------------------------
    BOOL IsLoaded() const;
    CSize GetSize() const;
    int GetDpi() const;
    void SetDpi(int dpi, BOOL mark);
    int GetBitsPerPixel() const;
    int GetBytesPerLine() const;
    // Copies row y (GetBytesPerLine() bytes); zeros for a row outside the page.
    void GetRow(int y, BYTE* buffer) const;
    CPoint GetPosition() const { return m_ptPosition; }
    CPoint SetPosition(int x, int y);
    BOOL IsModified() const { return m_bModified; }
    // Also a change of the pixels (NoteChange) when modified is TRUE.
    void SetModified(BOOL modified);
    // The change stamp: a new value, never used before by any raster of the
    // process, after every change of the pixels, palette, pages or size, so
    // that a picture made of the raster (the view's reduced copies) knows it
    // is out of date. Code that writes into GetPage() directly calls
    // NoteChange.
    unsigned long long GetChangeCount() const { return m_nChangeStamp; }
    void NoteChange();
    BOOL IsLargeColorImage() const { return m_bLargeColor; }
    const CString& GetPath() const { return m_strPath; }
    void SetPath(const CString& path) { m_strPath = path; }
    int GetSourceFormat() const { return m_nSourceFormat; }
    void SetSourceFormat(int code) { m_nSourceFormat = code; }
    CRect GetLastRotatedRect() const { return m_rcLastRotated; }

    // --- palette and pixels --------------------------------------------------
    int GetColorCount(BOOL actual) const;
    COLORREF GetPaletteColor(int n) const;
    COLORREF SetPaletteColor(int n, COLORREF color);
    // Copies the entries (4 bytes each, blue, green, red, 0); returns the count.
    int GetPaletteEntries(RGBQUAD* buffer) const;
    void SetPaletteEntries(const RGBQUAD* buffer);
    // A new logical palette of the page's palette, owned by the caller; null
    // without a palette.
    HPALETTE CreatePalette() const;
    COLORREF GetPixelColor(int x, int y) const;

    // --- drawing DC ----------------------------------------------------------
    // A device context that draws into the current page (null without pixels).
    // While it is lent out a 1-bit page is stored inverted with palette black,
    // white, so that drawing in black sets bit 0. Every GetDC needs a
    // ReleaseDC; what was drawn is in the page once the last one is made.
    HDC GetDC();
    void ReleaseDC();
    int GetDCRefCount() const { return m_nDCRef; }

    // --- errors --------------------------------------------------------------
    virtual void SetError(int code);
    CString GetErrorText(BOOL show = FALSE) const;
    // After loading a file: whether it is an image file by its signature, so
    // that a failed load's error text is the reason that file was refused.
    BOOL IsRecognisedImage() const { return m_bRecognisedImage; }

    // --- saving (rastersave.cpp) ----------------------------------------------
    // Writes the raster (or the part inside region, or the current page only)
    // in a format code of the format table: 0 the source format, -1 the
    // natural one (TIFF Group 4 for 1 bit, PNG otherwise). title is used for
    // PDF. The file is replaced only when the whole write succeeded; FALSE
    // leaves the reason in the error text and the old file as it was.
    BOOL SaveFile(const CString& path, int format, CRgn* region, BOOL currentPageOnly, const CString& title);

    // --- formats (rasterformats.cpp) -----------------------------------------
    // Kit format code of the source file with its description; -1 for none,
    // scans, temporary files and the clipboard.
    int GetFileFormat(CString* description) const;
    // File-dialog filter of the savable formats; see rasterformats.h.
    CString GetSaveFilter(int code, int* filterIndex, int* codeOut = nullptr) const;

    // --- painting (rasterpaint.cpp; rasterpaint.h has the details) ------------
    // The source rectangle of the current page into the destination; a source
    // of (-1, -1, -1, -1) is the whole page fitted and centred. 0 when a
    // rectangle is empty.
    int Paint(CDC* dc, CRect dst, CRect src);
    // New screen-compatible bitmaps the caller owns (null on failure): the
    // whole page stretched into cx x cy; the pixels of a page rectangle.
    HBITMAP MakeBitmap(int cx, int cy);
    HBITMAP MakeRectBitmap(int x1, int y1, int x2, int y2);

    // --- editing (rasteredit.cpp) --------------------------------------------
    // 0, or -2 when the region holds no pixel of the page (nothing changes).
    int Crop(CRgn* region);
    void FillRegion(CRgn* region, COLORREF color);
    // Puts the part inside the region (the current page without one) on the
    // clipboard as a bitmap; cut then fills it with the background colour.
    // 0; -1 (error text set, nothing cut) when there is no picture to copy or
    // the clipboard does not take it.
    int CopyToClipboard(CRgn* region, BOOL cut);
    void SetClipRegion(CRgn* region);
    void ClearClipRegion();
    BOOL Paste(CTRaster* source, int x, int y, BOOL transparent, int reserved = 0);
    BOOL Combine(int x, int y, int width, int height, CTRaster* source, int sx, int sy, ImgCombineOp mode);
    // Clockwise on screen by angle radians; the touched pixel rectangle.
    CRect Rotate(double angle, CRgn* region = nullptr, BOOL transparent = FALSE, int pivotX = 0, int pivotY = 0);
    int Resize(int width, int height, int flags);
    int ChangeColorDepth(int bits, const RGBQUAD* palette, int colors, BOOL grey, BOOL adaptive, BOOL noDither);
    void Invert();
    void FlipHorizontally();  // top and bottom exchanged
    void FlipVertically();    // left and right exchanged
    void AutoAlign(CTRaster* reference, int n, int cx, int cy, int size);

    // --- pen (rasterpen.cpp) -------------------------------------------------
    COLORREF SetPenColor(COLORREF color);
    COLORREF GetPenColor() const { return m_crPen; }
    COLORREF GetBackColor() const { return m_crBack; }
    int SetPenWidth(int width);
    int GetPenWidth() const { return m_nPenWidth; }
    void SetPenPos(int x, int y);
    CPoint GetPenPos() const { return m_ptLastPen; }
    void PenMoveTo(int x, int y);
    void PenLineTo(int x, int y);

    // --- kit access ------------------------------------------------------------
    ImgPage* GetPage() { return m_pPage; }
    const ImgPage* GetPage() const { return m_pPage; }
    ImgPageList* GetPageList() { return m_pPageList.get(); }

    // Fields set by the holders of the raster.
    BYTE m_bGreyPrint = 0;          // paint prints through an 8-bit grey copy
    CObject* m_pOwnerDoc = nullptr; // the document holding the raster, told of changes
    BYTE m_bFastPrint = 1;          // the view's fast-print setting while printing

protected:
    // Sets every field to its initial state (frees pages and the DC).
    void Reset();
    // Shared end of every constructor that made a page: pen white, background
    // from the pen, the page appended, notifications on.
    void FinishPage(std::unique_ptr<ImgPage> page);
    // Builds a blank page; a kit code on failure.
    static int MakeBlankPage(ImgPage& page, int dpi, int bits, int width, int height);
    void UpdateLargeColorFlag();
    // Decodes a Group 4 strip into page; a kit code (or -9) on failure. A
    // page without a failed row keeps the strip (ImgPage::G4Source).
    static int DecodeG4(const BYTE* data, int length, int width, int height, ImgPage& page);
    // SetError with the imaging kit's text of the failure added.
    void SetKitError(int code);
    // Makes this raster a copy of source keeping path and owner document.
    BOOL TakeOver(CTRaster* source);

    int m_nPageCount = 0;
    int m_nCurrentPage = 0;
    BOOL m_bModified = FALSE;
    int m_nSuspend = 1;
    CString m_strError;
    BOOL m_bRecognisedImage = FALSE;
    BYTE m_bLargeColor = 0;
    CString m_strPath;
    std::unique_ptr<ImgPageList> m_pPageList;
    ImgPage* m_pPage = nullptr;  // the current page, inside m_pPageList
    BYTE m_nPenIndex = 0;
    BYTE m_nBackIndex = 0;
    COLORREF m_crPen = 0x000000;
    COLORREF m_crBack = 0xFFFFFF;
    int m_nPenWidth = 1;
    CPoint m_ptLastPen;
    CRect m_rcLastRotated;
    CPoint m_ptPosition;
    HDC m_hDrawDC = nullptr;
    int m_nDCRef = 0;
    int m_nSourceFormat = -1;
    unsigned long long m_nChangeStamp = 0;

private:
    // The drawing DC's bitmap and the DC's previous bitmap.
    HBITMAP m_hDrawBitmap = nullptr;
    HGDIOBJ m_hDrawOldBitmap = nullptr;
    void* m_pDrawBits = nullptr;
    void FreeDrawDC(bool copyBack);
};
