// A drawing sheet written by cairo's PDF surface: an A1 page of random lines
// of several widths and a block of text lines.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <random>
#include <string>

namespace pdftest {

inline bool WriteVectorSheet(const std::string& path, int lines) {
    const double mm = 72.0 / 25.4, w = 594 * mm, h = 841 * mm;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), w, h);
    cairo_t* cr = cairo_create(s);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, w), y(0, h), d(-60, 60);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int i = 0; i < lines; ++i) {
        const double x0 = x(rng), y0 = y(rng);
        cairo_set_line_width(cr, 0.25 + (i % 4) * 0.35);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x0 + d(rng), y0 + d(rng));
        cairo_stroke(cr);
    }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    for (int row = 0; row < 120; ++row) {
        cairo_move_to(cr, 40, 40 + row * 12);
        cairo_show_text(cr, "PART NO. 4711-A  STEEL S235  SCALE 1:20  SHEET 3 OF 7  DRAWN 2026-12-17");
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace pdftest
