// Small PDF files written by the tests: pages of given sizes and /Rotate
// values, each filled white with a black rectangle given in points of the
// unrotated page (origin at the lower-left corner, y upwards).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pdftest {

struct Page {
    double width = 200, height = 100;
    int rotate = 0;  // written as /Rotate when nonzero
    double x = 0, y = 80, w = 20, h = 20;  // the black rectangle
    std::string content;                    // when given, the page's content instead
    std::string resources;                  // when given, the page's /Resources dictionary
};

// The text of a PDF with the pages; extra objects (numbered from 3 + 2 × pages)
// are written as given, e.g. "42" or "[1 2 3]".
inline std::string MakePdf(const std::vector<Page>& pages, const std::vector<std::string>& extra = {}) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    char buf[256];
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        std::snprintf(buf, sizeof buf, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Contents %zu 0 R", p.width,
                      p.height, 4 + 2 * i);
        std::string page = buf;
        if (p.rotate) page += " /Rotate " + std::to_string(p.rotate);
        if (!p.resources.empty()) page += " /Resources " + p.resources;
        object(page + " >>");
        std::snprintf(buf, sizeof buf, "0 0 0 rg %g %g %g %g re f", p.x, p.y, p.w, p.h);
        std::string content = p.content.empty() ? std::string(buf) : p.content;
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    for (auto& e : extra) object(e);
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A white Group 4 picture of w x h pixels as an image stream object (more:
// further members of its dictionary): each row is coded as its reference row
// (one bit), then the end of the block.
inline std::string WhiteG4Image(long w, long h, const std::string& more = "") {
    std::string data(static_cast<size_t>((h + 7) / 8), '\xFF');
    if (h % 8) data.back() = static_cast<char>(0xFF << (8 - h % 8));
    data += std::string("\x00\x10\x01", 3);
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
           std::to_string(w) + " /Rows " + std::to_string(h) + " >>" + more + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace pdftest
