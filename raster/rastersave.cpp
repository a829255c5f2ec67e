// CTRaster::SaveFile: the formats of the format table through the imaging
// kit, CALS Type 1 and tiled CALS through the raster's own writers, and PDF
// through the raster's PDF writer. Every file is written whole to a temporary
// file in the target folder and renamed over the target.
#include <ctime>
#include <string>
#include <vector>

#include "raster/cals.h"
#include "raster/pdfwriter.h"
#include "raster/rasterformats.h"
#include "raster/traster.h"

namespace {

// Palette for pages whose entry 0 isn't white: index 0 becomes white and index 1 black.
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// Affects only the quality SaveFile passes to the kit for pages deeper than 1 bit.
bool JpegBased(int code) {
    switch (code) {
    case 10: case 11: case 21: case 23: case 24: case 83: case 98: case 101: case 139: case 166: case 171: case 172:
    case 173: return true;
    default: return false;
    }
}

// 1-bit page with palette entry 0 white (bits inverted when it is not).
int WhiteFirst(ImgPage& page) {
    const RGBQUAD* q = page.Palette();
    // Only entry 0 is tested, and the count check keeps an empty palette from being read.
    if (page.PaletteCount() >= 1 && q[0].rgbRed == 255 && q[0].rgbGreen == 255 && q[0].rgbBlue == 255) return IMG_SUCCESS;
    // Bits and palette change together so the picture looks the same: a black pixel stored as 0
    // becomes 1, which the new palette shows as black.
    int rc = page.Invert();
    if (rc == IMG_SUCCESS) rc = page.SetPalette(kWhiteBlack, 2);
    return rc;
}

}  // namespace

BOOL CTRaster::SaveFile(const CString& path, int format, CRgn* region, BOOL currentPageOnly, const CString& title) {
    if (!IsLoaded()) {
        SetError(IMG_ERR_NO_BITMAP);
        return FALSE;
    }
    if (path.IsEmpty()) {
        SetError(IMG_ERR_INV_PARAMETER);
        return FALSE;
    }
    bool natural = false;
    // The source format may itself be 0 or -1; the depth-based choice further down then settles
    // it.
    if (format == 0) format = m_nSourceFormat;
    // The region is cut out into a temporary raster that saves itself. Passing a null region stops
    // the recursion after one level, and the error text must be copied out before part is
    // destroyed.
    if (region) {
        CTRaster part(this, region);
        if (!part.IsLoaded()) {
            m_strError = part.GetErrorText();
            return FALSE;
        }
        const BOOL ok = part.SaveFile(path, format, nullptr, FALSE, CString());
        if (!ok) m_strError = part.GetErrorText();
        return ok;
    }
    if (format == -1 || format == 0) {
        // Remembered because format 75 gets quality 0 when chosen here but 8 when it was asked for
        // or came from the source.
        natural = true;
        format = GetBitsPerPixel() == 1 ? 29 : 75;
    }
    const RASTERFORMAT* row = FindRasterFormat(format);
    if (!row) {
        SetError(IMG_ERR_FILE_FORMAT);
        m_strError += CString(" (format ") + CString(std::to_string(format).c_str()) + " is not in the format table)";
        return FALSE;
    }
    // The page set: all pages, or the current one.
    std::vector<const ImgPage*> set;
    // Index into set, not always into the page list: a set holding just the current page needs 0.
    int current = 0;
    if (currentPageOnly) {
        set.push_back(m_pPage);
    } else {
        for (int i = 0; i < m_pPageList->Count(); ++i) set.push_back(m_pPageList->Get(i));
        current = m_nCurrentPage;
    }
    std::vector<BYTE> bytes;
    std::string error;
    int rc = IMG_SUCCESS;
    if (format == 999) {
        // Black-and-white rasters go to PDF as Group 4 pages throughout.
        std::vector<std::unique_ptr<ImgPage>> converted;
        std::vector<const ImgPage*> pages;
        // In a 1-bit raster with pages of 1, 24 and 1 bits, only the second is replaced by a
        // halftoned copy; in a deeper raster all pages go in unchanged.
        const bool bilevel = GetBitsPerPixel() == 1;
        for (const ImgPage* p : set) {
            if (bilevel && p->BitsPerPixel() != 1) {
                auto c = std::make_unique<ImgPage>();
                rc = c->CopyFrom(*p);
                if (rc == IMG_SUCCESS) rc = c->Halftone(4500);
                if (rc == IMG_SUCCESS) rc = WhiteFirst(*c);
                if (rc != IMG_SUCCESS) {
                    SetKitError(rc);
                    return FALSE;
                }
                // The raw pointer is taken before c is moved from. It stays valid because
                // converted owns the page until after the file is written.
                p = c.get();
                converted.push_back(std::move(c));
            }
            pages.push_back(p);
        }
        PDFMETADATA meta;
        meta.author = "Qentara";
        meta.creator = "Qent Rastermodule";
        meta.title = title.GetString();
        meta.created = time(nullptr);
        PdfFile pdf;
        rc = WritePdf(pages, meta, pdf, &error);
        if (rc != IMG_SUCCESS) {
            m_strError = CString(error.c_str());
            return FALSE;
        }
        rc = ImgWriteFileAtomic(path.GetString(), pdf.Pieces());
        if (rc != IMG_SUCCESS) {
            SetKitError(rc);
            return FALSE;
        }
        return TRUE;
    }
    // Black-and-white-only formats get halftoned copies of colour pages.
    ImgPageList halftoned;
    // Every page of the set is copied, even one already 1 bit, so halftoned can replace the set
    // with order and indexes unchanged.
    if (GetBitsPerPixel() > 1 && row->bColor == 0) {
        for (const ImgPage* p : set) {
            auto c = std::make_unique<ImgPage>();
            rc = c->CopyFrom(*p);
            if (rc == IMG_SUCCESS && c->BitsPerPixel() > 1) rc = c->Halftone(4500);
            if (rc == IMG_SUCCESS && c->BitsPerPixel() == 1) rc = WhiteFirst(*c);
            if (rc == IMG_SUCCESS) rc = halftoned.Insert(std::move(c)) < 0 ? IMG_ERR_NO_MEMORY : IMG_SUCCESS;
            if (rc != IMG_SUCCESS) {
                SetKitError(rc);
                return FALSE;
            }
        }
        set.clear();
        for (int i = 0; i < halftoned.Count(); ++i) set.push_back(halftoned.Get(i));
    }
    if (format == 50 || format == 129) {
        // Both writers take a single page: the current one with currentPageOnly, otherwise the
        // first of the list.
        rc = format == 50 ? WriteCalsType1(*set[0], bytes, &error) : WriteTiledCals(*set[0], bytes, &error);
        if (rc != IMG_SUCCESS) {
            SetError(rc);
            if (!error.empty()) m_strError += CString(" (") + CString(error.c_str()) + ")";
            return FALSE;
        }
        rc = ImgWriteFileAtomic(path.GetString(), bytes.data(), bytes.size());
        if (rc != IMG_SUCCESS) {
            SetKitError(rc);
            return FALSE;
        }
        return TRUE;
    }
    // Read after any halftoning, so a colour page bound for a black-and-white format counts as 1
    // bit and gets no JPEG quality.
    const int bpp = set[size_t(current)]->BitsPerPixel();
    int quality = 0;
    if (bpp > 1 && JpegBased(format)) quality = 32;
    if (format == 75) quality = natural ? 0 : 8;
    // The kit takes a page list; the pages are copied into one only when the
    // set is not the raster's own list.
    ImgPageList copyList;
    const ImgPageList* list = m_pPageList.get();
    if (currentPageOnly || halftoned.Count() > 0) {
        // Halftoned copies come first: they already hold just the chosen pages, whereas copying
        // m_pPage would bring the colour page back.
        if (halftoned.Count() > 0) {
            list = &halftoned;
        } else {
            rc = copyList.InsertCopy(*m_pPage);
            // Only a negative result is a failure here, unlike the comparisons with IMG_SUCCESS
            // elsewhere.
            if (rc < 0) {
                SetKitError(rc);
                return FALSE;
            }
            list = &copyList;
        }
    }
    rc = ImgSaveFile(path.GetString(), *list, format, bpp, quality);
    if (rc != IMG_SUCCESS) {
        // The format has a table row but the kit refuses it, so the message names it by its
        // description.
        if (rc == IMG_ERR_FILE_FORMAT) {
            SetError(rc);
            m_strError += CString(" (\"") + row->szDescription + "\" cannot be written here)";
        } else {
            SetKitError(rc);
        }
        return FALSE;
    }
    return TRUE;
}
