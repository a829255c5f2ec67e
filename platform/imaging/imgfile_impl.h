// Shared parts of the kit's file filters (not part of the public API).
#pragma once

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/imgkit.h"

namespace imgf {

// Bytes of a file or a memory block.
struct Span {
    const BYTE* p = nullptr;
    size_t n = 0;
    bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    unsigned U8(size_t o) const { return o < n ? p[o] : 0; }
    unsigned Le16(size_t o) const { return Has(o, 2) ? unsigned(p[o] | (p[o + 1] << 8)) : 0; }
    uint32_t Le32(size_t o) const {
        return Has(o, 4) ? uint32_t(p[o]) | (uint32_t(p[o + 1]) << 8) | (uint32_t(p[o + 2]) << 16) |
                               (uint32_t(p[o + 3]) << 24)
                         : 0;
    }
    unsigned Be16(size_t o) const { return Has(o, 2) ? unsigned((p[o] << 8) | p[o + 1]) : 0; }
    uint32_t Be32(size_t o) const {
        return Has(o, 4) ? (uint32_t(p[o]) << 24) | (uint32_t(p[o + 1]) << 16) | (uint32_t(p[o + 2]) << 8) |
                               uint32_t(p[o + 3])
                         : 0;
    }
};

// Growing output with little- and big-endian helpers.
struct Out {
    std::vector<BYTE>& v;
    void U8(unsigned x) { v.push_back(BYTE(x)); }
    void Le16(unsigned x) { U8(x & 0xFF); U8((x >> 8) & 0xFF); }
    void Le32(uint32_t x) { Le16(x & 0xFFFF); Le16(x >> 16); }
    void Be16(unsigned x) { U8((x >> 8) & 0xFF); U8(x & 0xFF); }
    void Bytes(const void* d, size_t k) { v.insert(v.end(), static_cast<const BYTE*>(d), static_cast<const BYTE*>(d) + k); }
    void Fill(BYTE b, size_t k) { v.insert(v.end(), k, b); }
};

// What a loader is asked for: the callback, and one page only (>= 0) or all (-1).
struct LoadArgs {
    const ImgLoadCallback* callback = nullptr;
    int onlyPage = -1;
    // The file being loaded, when the caller handed it over: undecoded pages
    // may keep their strips as parts of it.
    std::shared_ptr<const std::vector<BYTE>> file;
    bool Wants(int index) const { return onlyPage < 0 || onlyPage == index; }
};

// Sets the thread's error text and returns code.
int Fail(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ClearError();
void SetErrorText(const std::string& text);
// Adds to the thread's warning text of a load that succeeds (ImgGetLastWarning).
void AddWarning(const std::string& text);

// Creates a page (all bits 0) with a clear text when it exceeds the page cap.
int NewPage(ImgPage& page, int width, int height, int bpp);
// Reports a chunk of rows to the callback; its code, or IMG_SUCCESS.
int Report(const LoadArgs& args, ImgPage& page, int pageIndex, int first, int rows);
// Appends page to list (moving it); a code.
int Append(ImgPageList& list, ImgPage&& page);
// dpi from pixels per metre.
inline int DpiFromPpm(uint32_t ppm) { return ppm ? int((uint64_t(ppm) * 254 + 5000) / 10000) : 0; }
inline uint32_t PpmFromDpi(int dpi) { return dpi > 0 ? uint32_t((uint64_t(dpi) * 10000 + 127) / 254) : 0; }

// Format modules. Info fills format, pages, width, height, bits and
// resolution; Load appends pages; Save writes pages that already have a depth
// the format holds (see the dispatcher).
int TiffInfo(Span s, ImgFileInfo& info);
int TiffLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int TiffSave(const std::vector<const ImgPage*>& pages, int format, int quality, std::vector<BYTE>& out);
int PngInfo(Span s, ImgFileInfo& info);
int PngLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int PngSave(const ImgPage& page, int quality, std::vector<BYTE>& out);
int JpegInfo(Span s, ImgFileInfo& info);
int JpegLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int JpegSave(const ImgPage& page, int format, int quality, std::vector<BYTE>& out);
int GifInfo(Span s, ImgFileInfo& info);
int GifLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int GifSave(const std::vector<const ImgPage*>& pages, std::vector<BYTE>& out);
int BmpInfo(Span s, ImgFileInfo& info);
int BmpLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int BmpSave(const ImgPage& page, int format, std::vector<BYTE>& out);
int PcxInfo(Span s, ImgFileInfo& info);
int PcxLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int PcxSave(const std::vector<const ImgPage*>& pages, std::vector<BYTE>& out);
int PnmInfo(Span s, ImgFileInfo& info);
int PnmLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int PnmSave(const ImgPage& page, int format, std::vector<BYTE>& out);
int TgaInfo(Span s, ImgFileInfo& info);
int TgaLoad(Span s, ImgPageList& pages, const LoadArgs& args);
int TgaSave(const ImgPage& page, int format, std::vector<BYTE>& out);
int CalsInfo(Span s, ImgFileInfo& info);
int CalsLoad(Span s, ImgPageList& pages, const LoadArgs& args);

// Signature checks used for recognition (in this order).
bool IsTiff(Span s);
bool IsPng(Span s);
bool IsJpeg(Span s);
bool IsGif(Span s);
bool IsBmp(Span s);
bool IsPcx(Span s);
bool IsPnm(Span s);
bool IsCals(Span s);
bool IsTga(Span s);

}  // namespace imgf
