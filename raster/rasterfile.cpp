// CTRaster from an image file: the tiled CALS reader, the imaging kit with
// the repair of CALS headers it rejects, the fallback for formats outside the
// format table, and the normalisation every loaded page passes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "raster/cals.h"
#include "raster/rasterformats.h"
#include "raster/traster.h"
#include "winapi.h"

namespace {

const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// What the load callback needs.
struct LoadState {
    RASTERLOADPROGRESS progress = nullptr;
    int pages = 1;
    int last = 0;
    int done = 0;
};

}  // namespace

void CTRaster::SetKitError(int code) {
    const std::string detail = ImgGetLastError();
    SetError(code);
    if (code != -29 && code != -100 && !detail.empty()) m_strError += CString(" (") + CString(detail.c_str()) + ")";
}

CTRaster::CTRaster(const CString& path, RASTERLOADPROGRESS progress, int x, int y, BOOL /*alwaysCopy*/) {
    Reset();
    // Every file is read into memory once and decoded from there, so a file
    // that changes during the load cannot harm it, and the repairs below work
    // on that copy: the user's file is never written.
    std::vector<BYTE> copy;
    int rc = ImgReadFile(path.GetString(), copy);
    if (rc == IMG_ERR_FILE_NOT_FOUND) {
        SetError(IMG_ERR_FILE_OPEN);
        return;
    }
    if (rc != IMG_SUCCESS) {
        SetKitError(rc);
        return;
    }
    m_bRecognisedImage =
        ImgIsImageData(copy.data(), copy.size()) || HasCalsHeader(copy.data(), std::min<size_t>(copy.size(), 2048));
    // Plot files are opened elsewhere.
    if (copy.size() >= 3 && std::memcmp(copy.data(), "IN;", 3) == 0) {
        SetError(IMG_ERR_FILE_FORMAT);
        return;
    }
    // Tiled CALS.
    if (copy.size() >= 128 && copy[0] == 128 && copy[1] == 0 && copy[2] == 0 && copy[3] == 0) {
        bool recognised = false;
        auto page = std::make_unique<ImgPage>();
        std::string error;
        rc = ReadTiledCals(copy.data(), copy.size(), *page, &recognised,
                                     [&](int pct) {
                                         if (progress) progress(pct);
                                         return GetAsyncKeyState(VK_ESCAPE) >= 0;
                                     },
                                     &error);
        if (recognised) {
            m_bRecognisedImage = TRUE;
            if (progress) progress(0);
            if (rc == IMG_ERR_USER_ABORT) {
                SetError(rc);
                return;
            }
            if (rc == IMG_SUCCESS) {
                m_pPageList->Insert(std::move(page));
                m_nSourceFormat = 129;
                m_nPageCount = 1;
                m_nCurrentPage = 0;
                m_pPage = m_pPageList->Get(0);
                SetPenColor(0xFFFFFF);
                m_nBackIndex = m_nPenIndex;
                m_crBack = m_crPen;
                m_ptPosition = CPoint(x, y);
                m_strPath = path;
                m_nSuspend = 0;
                UpdateLargeColorFlag();
                return;
            }
            // A tiled file whose tiles cannot be read: the reader's reason is the error.
            SetError(rc);
            if (!error.empty()) m_strError += CString(" (") + CString(error.c_str()) + ")";
            return;
        }
    }
    // The kit's information.
    ImgFileInfo info;
    rc = ImgGetMemoryInfo(copy.data(), copy.size(), &info);
    if (rc == IMG_ERR_FILE_FORMAT && HasCalsHeader(copy.data(), std::min<size_t>(copy.size(), 2048))) {
        RepairCalsHeader(copy);
        info = ImgFileInfo{};
        info.format = 50;
        info.pages = 1;
        rc = IMG_SUCCESS;
    }
    if (rc != IMG_SUCCESS) {
        SetKitError(rc);
        return;
    }
    // TIFF compressions without a row of their own keep their pages and depth
    // as the table's lossless multi-page TIFF row.
    if (info.format == IMG_FMT_TIF_DEFLATE || info.format == IMG_FMT_TIF_OTHER) info.format = 17;
    // Other formats outside the table are decoded and carried on as PNG.
    std::string warning;
    if (!FindRasterFormat(info.format)) {
        ImgPageList decoded;
        rc = ImgLoadMemory(copy.data(), copy.size(), decoded);
        warning = ImgGetLastWarning();
        std::vector<BYTE> png;
        if (rc == IMG_SUCCESS) rc = ImgSaveMemory(png, decoded, 75, 0, 0);
        if (rc != IMG_SUCCESS) {
            SetKitError(IMG_ERR_FILE_FORMAT);
            return;
        }
        copy.swap(png);
        rc = ImgGetMemoryInfo(copy.data(), copy.size(), &info);
        if (rc != IMG_SUCCESS) {
            SetKitError(rc);
            return;
        }
    }
    const int sourceFormat = info.format;
    // CALS orientation: a record without a comma is read as "rorient: 000,270";
    // 90 after the comma means rows stored bottom to top.
    bool calsBottomUp = false;
    if (info.format == 50) {
        if (copy.size() >= 896 + 19) {
            const char* rec = reinterpret_cast<const char*>(copy.data() + 896);
            const void* comma = std::memchr(rec, ',', 19);
            if (!comma) {
                std::memcpy(copy.data() + 896, "rorient: 000,270", 16);
            } else {
                const char* p = static_cast<const char*>(comma) + 1;
                int v = 0;
                while (p < rec + 19 && *p == ' ') ++p;
                while (p < rec + 19 && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
                calsBottomUp = v == 90;
            }
        }
    }
    // Load with progress and Escape.
    LoadState st;
    st.progress = progress;
    st.pages = std::max(info.pages, 1);
    ImgLoadCallback cb = [&st](ImgPage& page, int, int first, int rows) -> int {
        if (!st.progress) return IMG_SUCCESS;
        if (st.pages == 1) {
            const int pct = int(int64_t(first + rows) * 100 / std::max(page.Height(), 1)) / 10 * 10;
            if (pct > st.last) {
                st.last = pct;
                st.progress(pct);
                if (GetAsyncKeyState(VK_ESCAPE) < 0) return IMG_ERR_USER_ABORT;
            }
        }
        if (first + rows == page.Height() && st.pages > 1) {
            ++st.done;
            st.progress(st.done * 100 / st.pages);
            if (GetAsyncKeyState(VK_ESCAPE) < 0) return IMG_ERR_USER_ABORT;
        }
        return IMG_SUCCESS;
    };
    // The file is handed to the kit: pages kept undecoded hold their strips
    // as parts of it, and it goes with the last of them.
    ImgPageList loaded;
    {
        auto file = std::make_shared<const std::vector<BYTE>>(std::move(copy));
        rc = ImgLoadMemory(file, loaded, cb);
    }
    if (rc == IMG_SUCCESS && !ImgGetLastWarning().empty()) warning = ImgGetLastWarning();
    if (rc != IMG_SUCCESS) {
        if (progress) progress(0);
        SetKitError(rc);
        return;
    }
    // Normalisation of every page.
    while (loaded.Count() > 0) {
        std::unique_ptr<ImgPage> page = loaded.Take(0);
        if (page->BitsPerPixel() <= 8 && page->PaletteCount() == 0) continue;
        if (info.format == 50) page->SetOrder(calsBottomUp ? ImgOrder::BottomUp : ImgOrder::TopDown);
        if (page->Order() != ImgOrder::TopDown) rc = page->ChangeOrder(ImgOrder::TopDown);
        int xd = page->XResolution(), yd = page->YResolution();
        auto bad = [](int v) { return v < 20 || v > 5000; };
        if (bad(xd) || bad(yd)) {
            if (info.format == 129) {
                auto swap = [](int v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); };
                xd = swap(xd);
                yd = swap(yd);
            }
            if (bad(xd) || bad(yd)) xd = yd = 300;
        }
        if (rc == IMG_SUCCESS && xd != yd) {
            const int64_t w = page->Width(), h = page->Height();
            if (yd < xd) rc = page->Resize(int(w), int(double(xd) / yd * double(h) + 0.5), IMG_SIZE_NORMAL);
            else rc = page->Resize(int(double(yd) / xd * double(w) + 0.5), int(h), IMG_SIZE_NORMAL);
            xd = yd = std::max(xd, yd);
        }
        page->SetResolution(xd, yd);
        if (rc == IMG_SUCCESS && page->BitsPerPixel() == 1) {
            const RGBQUAD* q = page->Palette();
            if (page->PaletteCount() < 1 || q[0].rgbRed != 255 || q[0].rgbGreen != 255 || q[0].rgbBlue != 255) {
                rc = page->Invert();
                if (rc == IMG_SUCCESS) page->SetPalette(kWhiteBlack, 2);
            }
        }
        if (rc == IMG_SUCCESS) rc = m_pPageList->Insert(std::move(page)) < 0 ? IMG_ERR_NO_MEMORY : IMG_SUCCESS;
        if (rc != IMG_SUCCESS) {
            m_pPageList->Clear();
            if (progress) progress(0);
            SetKitError(rc);
            return;
        }
    }
    if (progress) progress(0);
    if (m_pPageList->Count() == 0) {
        SetError(IMG_ERR_FILE_READ);
        return;
    }
    m_nSourceFormat = sourceFormat;
    m_nPageCount = m_pPageList->Count();
    m_nCurrentPage = 0;
    m_pPage = m_pPageList->Get(0);
    SetPenColor(0xFFFFFF);
    m_nBackIndex = m_nPenIndex;
    m_crBack = m_crPen;
    m_ptPosition = CPoint(x, y);
    m_strPath = path;
    m_nSuspend = 0;
    UpdateLargeColorFlag();
    // Rows the decoder could not read cleanly: the raster is loaded, and the
    // text tells the caller what to show.
    if (!warning.empty()) m_strError = CString("Raster Warning: ") + CString(warning.c_str());
}
