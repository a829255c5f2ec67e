// PDF output of raster pages.
#include "raster/pdfwriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "afxstr.h"

namespace {

// Writes the file's own bytes into out.text and the bytes of a kept strip as
// a part of their own; positions count both.
struct Writer {
    PdfFile& out;
    std::vector<size_t> offsets;  // of objects 1..n
    size_t pos = 0;               // bytes of the file so far
    // Text before run already belongs to a part; text from run onwards is still waiting for Close.
    size_t run = 0;               // where the text of the present part begins
    void Put(const std::string& s) { Put(reinterpret_cast<const BYTE*>(s.data()), s.size()); }
    void Put(const BYTE* d, size_t n) {
        out.text.insert(out.text.end(), d, d + n);
        pos += n;
    }
    void PutKept(ImgBytes strip) {
        // The pending text must become a part first, otherwise the strip would come out ahead of
        // the bytes that introduce it.
        Close();
        out.parts.push_back(PdfFile::Part{static_cast<const BYTE*>(strip.data), 0, strip.size});
        pos += strip.size;
    }
    // Ends the present part of text.
    void Close() {
        // Text parts hold an offset instead of a pointer, because text may move in memory while it
        // grows. An empty run adds no part.
        if (out.text.size() > run) out.parts.push_back(PdfFile::Part{nullptr, run, out.text.size() - run});
        run = out.text.size();
    }
    // Numbers objects from 1 in call order. The offset is taken before the header is written,
    // since the cross-reference table must point at the object number itself.
    int Begin() {
        offsets.push_back(pos);
        int id = int(offsets.size());
        Put(std::to_string(id) + " 0 obj\n");
        return id;
    }
    void End() { Put("endobj\n"); }
};

std::string Hex(const BYTE* d, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

bool Deflate(const std::vector<BYTE>& in, std::vector<BYTE>& out) {
    // compressBound gives the worst case, so the output always has room; the second resize cuts
    // the buffer to the bytes really produced.
    uLongf len = compressBound(uLong(in.size()));
    out.resize(len);
    if (compress2(out.data(), &len, in.data(), uLong(in.size()), 6) != Z_OK) return false;
    out.resize(len);
    return true;
}

// A 1-bit page whose palette entry 0 is the lighter one (or that has no palette).
bool WhiteFirst(const ImgPage& p) {
    const RGBQUAD* q = p.Palette();
    // The count is tested first so that q is not read for a page without a palette. Equal
    // intensities count as white-first.
    return p.PaletteCount() < 2 ||
           ImgIntensity(q[0].rgbRed, q[0].rgbGreen, q[0].rgbBlue) >= ImgIntensity(q[1].rgbRed, q[1].rgbGreen, q[1].rgbBlue);
}

std::string Num(double v) {
    char b[32];
    // Fixed notation is used because PDF numbers have no exponent form. The zeros are trimmed only
    // down to the point, so 600.0000 becomes 600 and 0.5000 becomes 0.5.
    snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

std::string PdfTextString(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) ascii = false;
    if (ascii) {
        std::string r = "(";
        for (char c : s) {
            // These three characters would end, nest or escape the literal. Control characters
            // need no escape here, as they send the text to the hexadecimal form below.
            if (c == '(' || c == ')' || c == '\\') r += '\\';
            r += c;
        }
        return r + ")";
    }
    // UTF-16BE with a byte-order mark; each malformed sequence becomes U+FFFD.
    std::vector<BYTE> u = {0xFE, 0xFF};
    // The high byte goes first to match the mark FE FF; a text of the single character U+00E9
    // becomes <FEFF00E9>.
    for (char16_t w : CString(s).ToUtf16()) {
        u.push_back(BYTE(w >> 8));
        u.push_back(BYTE(w));
    }
    return "<" + Hex(u.data(), u.size()) + ">";
}

std::vector<ImgBytes> PdfFile::Pieces() const {
    std::vector<ImgBytes> pieces;
    pieces.reserve(parts.size());
    // Offsets are turned into pointers only now, so the pieces are valid only until text changes
    // or this object goes away.
    for (const Part& p : parts) pieces.push_back(ImgBytes{p.data ? p.data : text.data() + p.at, p.size});
    return pieces;
}

int WritePdf(const std::vector<const ImgPage*>& pages, const PDFMETADATA& meta, PdfFile& out, std::string* error) {
    auto fail = [&](int code, const std::string& text) {
        if (error) *error = text;
        return code;
    };
    if (pages.empty()) return fail(IMG_ERR_NO_BITMAP, "no page to write");
    // Everything is built in a local file and moved to out at the very end; a failure on a later
    // page therefore leaves the caller's object alone.
    PdfFile file;
    Writer w{file};
    w.Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Objects: 1 catalog, 2 page tree, 3 info, then per page: page, contents, image.
    const int n = int(pages.size());
    // The page tree refers to pages that are not written yet, so their numbers are predicted: page
    // 0 gets objects 4 to 6, page 1 gets 7 to 9. An extra or missing Begin anywhere before or
    // between them breaks these references.
    auto pageId = [](int i) { return 4 + 3 * i; };
    w.Begin();
    w.Put("<< /Type /Catalog /Pages 2 0 R >>\n");
    w.End();
    w.Begin();
    std::string kids;
    for (int i = 0; i < n; ++i) kids += std::to_string(pageId(i)) + " 0 R ";
    w.Put("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [ " + kids + "] >>\n");
    w.End();
    w.Begin();
    std::string info = "<< ";
    auto field = [&](const char* key, const std::string& v) {
        if (!v.empty()) info += std::string("/") + key + " " + PdfTextString(v) + " ";
    };
    field("Title", meta.title);
    field("Author", meta.author);
    field("Subject", meta.subject);
    field("Keywords", meta.keywords);
    field("Creator", meta.creator);
    field("Producer", meta.producer);
    if (meta.created) {
        struct tm t;
        gmtime_r(&meta.created, &t);
        char date[32];
        strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &t);
        info += std::string("/CreationDate (") + date + ") ";
    }
    // The object is written even when no field is set, which keeps the numbering of the pages.
    w.Put(info + ">>\n");
    w.End();
    std::vector<BYTE> raw, packed;
    for (int i = 0; i < n; ++i) {
        const ImgPage& p = *pages[size_t(i)];
        if (!p.IsAllocated()) return fail(IMG_ERR_NO_BITMAP, "page without pixels");
        const int bpp = p.BitsPerPixel();
        // A missing x resolution counts as 300 dpi, a missing y resolution as the x one. The size
        // is in points of 1/72 inch: 2550 pixels at 300 dpi give 612.
        const int dpi = p.XResolution() > 0 ? p.XResolution() : 300;
        const int ydpi = p.YResolution() > 0 ? p.YResolution() : dpi;
        const double pw = p.Width() * 72.0 / dpi, ph = p.Height() * 72.0 / ydpi;
        std::string dict = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.Width()) + " /Height " +
                           std::to_string(p.Height()) + " ";
        ImgBytes kept{nullptr, 0};  // a kept strip written as it stands, else packed
        if (bpp == 1) {
            // Bit 1 is ink: a white-first palette codes as it stands, a
            // black-first one is coded from an inverted copy. A white-first
            // page still as it was decoded from a Group 4 strip takes that
            // strip as it is.
            const bool whiteFirst = WhiteFirst(p);
            if (whiteFirst) kept = p.G4Strip();
            if (!kept.data) {
                ImgPage inv;
                const ImgPage* src = &p;
                if (!whiteFirst) {
                    // The page belongs to the caller and is const, so the inversion happens on a
                    // copy. The copy may go at the end of the block, because packed holds the
                    // coded bytes.
                    int rc = inv.CopyFrom(p);
                    if (rc == IMG_SUCCESS) rc = inv.Invert();
                    if (rc != IMG_SUCCESS) return fail(rc, "no memory");
                    src = &inv;
                }
                int rc = ImgEncodeG4(*src, packed);
                if (rc != IMG_SUCCESS) return fail(rc, ImgGetLastError());
            }
            // With BlackIs1 false the decoder delivers ink as 0, which DeviceGray shows as black.
            dict += "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
                    std::to_string(p.Width()) + " /Rows " + std::to_string(p.Height()) + " /BlackIs1 false >> ";
        } else {
            const int comps = bpp <= 8 ? 1 : 3;
            // Rows are packed to whole bytes without the padding of the page's own lines: 5 pixels
            // of 4 bits take 3 bytes.
            const size_t rowBytes = bpp <= 8 ? (size_t(p.Width()) * size_t(bpp) + 7) / 8 : size_t(p.Width()) * 3;
            raw.assign(rowBytes * size_t(p.Height()), 0);
            for (int y = 0; y < p.Height(); ++y) {
                BYTE* d = raw.data() + rowBytes * size_t(y);
                const BYTE* s = p.RowPtr(y);
                if (bpp <= 8) {
                    std::memcpy(d, s, rowBytes);
                } else {
                    for (int x = 0; x < p.Width(); ++x) {
                        // Asking for the colour of each pixel brings every depth above 8 bits to
                        // the same red, green, blue byte order.
                        const COLORREF c = p.GetPixelColor(x, y);
                        d[x * 3] = GetRValue(c);
                        d[x * 3 + 1] = GetGValue(c);
                        d[x * 3 + 2] = GetBValue(c);
                    }
                }
            }
            if (!Deflate(raw, packed)) return fail(IMG_ERR_NO_MEMORY, "the pixels cannot be compressed");
            if (comps == 1) {
                RGBQUAD grey[256];
                int count = p.PaletteCount();
                const RGBQUAD* q = p.Palette();
                // A page without a palette gets a grey ramp, so the indexed form below fits it
                // too.
                if (count == 0) { count = ImgGreyPalette(bpp, grey); q = grey; }
                std::vector<BYTE> pal;
                for (int k = 0; k < count; ++k) {
                    pal.push_back(q[k].rgbRed);
                    pal.push_back(q[k].rgbGreen);
                    pal.push_back(q[k].rgbBlue);
                }
                // The number in an Indexed colour space is the highest index, not the count: 16
                // entries give 15.
                dict += "/ColorSpace [ /Indexed /DeviceRGB " + std::to_string(count - 1) + " <" + Hex(pal.data(), pal.size()) +
                        "> ] /BitsPerComponent " + std::to_string(bpp) + " ";
            } else {
                dict += "/ColorSpace /DeviceRGB /BitsPerComponent 8 ";
            }
            dict += "/Filter /FlateDecode ";
        }
        const int id = w.Begin();
        w.Put("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + Num(pw) + " " + Num(ph) + " ] /Resources << /XObject << /Im0 " +
              std::to_string(id + 2) + " 0 R >> >> /Contents " + std::to_string(id + 1) + " 0 R >>\n");
        w.End();
        // An image fills the unit square, so this matrix stretches it over the whole page.
        const std::string content = "q " + Num(pw) + " 0 0 " + Num(ph) + " 0 0 cm /Im0 Do Q\n";
        w.Begin();
        w.Put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\n");
        w.End();
        w.Begin();
        // Length covers the data alone, not the line break put before endstream.
        w.Put(dict + "/Length " + std::to_string(kept.data ? kept.size : packed.size()) + " >>\nstream\n");
        if (kept.data) w.PutKept(kept);
        else w.Put(packed.data(), packed.size());
        w.Put("\nendstream\n");
        w.End();
    }
    // pos also counts the kept strips, which text.size() does not, so only pos is a true file
    // offset.
    const size_t xref = w.pos;
    w.Put("xref\n0 " + std::to_string(w.offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (size_t off : w.offsets) {
        char line[24];
        // Readers compute the place of an entry, so each must be exactly 20 bytes: ten digits, a
        // space, five digits, a space, the letter, a space and the line feed.
        snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        w.Put(line);
    }
    w.Put("trailer\n<< /Size " + std::to_string(w.offsets.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n");
    // Without this the text since the last strip, with the table and the trailer, would be in no
    // part and missing from Pieces.
    w.Close();
    out = std::move(file);
    return IMG_SUCCESS;
}
