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

// IMG_SUCCESS, or a kit code with a text in *error.
int WritePdf(const std::vector<const ImgPage*>& pages, const PDFMETADATA& meta, std::vector<BYTE>& out,
             std::string* error);

// A text as a PDF string object: a literal for printable ASCII, else UTF-16BE with a byte-order mark.
std::string PdfTextString(const std::string& utf8);
