// A small PDF writer for raster pages: one image per page, sized by the
// page's resolution. 1-bit pages become CCITT Group 4 streams (a page still as
// decoded from a Group 4 strip takes that strip, ImgPage::G4Source), all others
// deflated pixel streams (indexed colour for palette pages, RGB above 8 bits).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/imaging/imgkit.h"

struct PDFMETADATA {
    std::string author;     // UTF-8 texts; empty ones are left out
    std::string creator;
    std::string producer;
    std::string title;
    std::string subject;
    std::string keywords;
    time_t created = 0;     // written as UTC ("Z")
};

// A PDF as the parts it is written in, one after the other: the writer's own
// bytes, and between them the kept Group 4 strips of pages as they stand,
// which are written from the pages, not copied (so the pages must stay as
// they are while the parts are used).
struct PdfFile {
    struct Part {
        const BYTE* data;  // a kept strip, or null for text[at, at + size)
        size_t at, size;
    };
    std::vector<BYTE> text;
    std::vector<Part> parts;
    // The parts in order, as ImgWriteFileAtomic takes them.
    std::vector<ImgBytes> Pieces() const;
};

// IMG_SUCCESS, or a kit code with a text in *error (out is then unchanged).
int WritePdf(const std::vector<const ImgPage*>& pages, const PDFMETADATA& meta, PdfFile& out, std::string* error);

// A text as a PDF string object: a literal for printable ASCII, else UTF-16BE with a byte-order mark.
std::string PdfTextString(const std::string& utf8);
