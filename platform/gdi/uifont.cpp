// Text of the user interface measured in the display's font (see uifont.h).
#include "platform/gdi/uifont.h"

#include <pango/pangocairo.h>

#include <algorithm>

namespace {

PangoContext* UiContext() {
    // Per thread: pango font maps belong to the thread that made them. The
    // screen's settings: 96 dots per inch, metrics hinted to whole pixels.
    static thread_local PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, fo);
        cairo_font_options_destroy(fo);
        pango_cairo_context_set_resolution(c, 96);
        return c;
    }();
    return ctx;
}

}  // namespace

CSize UiTextExtent(const CString& font, const CString& text) {
    PangoLayout* l = pango_layout_new(UiContext());
    PangoFontDescription* d = pango_font_description_from_string(font.IsEmpty() ? kUiDefaultFont : font.GetString());
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    pango_layout_set_text(l, text.GetString(), text.GetLength());
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    g_object_unref(l);
    return CSize(w, h);
}

CSize UiDialogBaseUnits(const CString& font) {
    CSize ext = UiTextExtent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return CSize(std::max(1, static_cast<int>((ext.cx + 26) / 52)), std::max(1, static_cast<int>(ext.cy)));
}
