/*
 * Puts a file dialog's own pane into a GTK file chooser as its preview widget. The constructor
 * hooks up a drawing area, and each draw has the dialog paint into a memory bitmap that cairo then
 * copies to the screen. When the chooser's preview changes, the file name goes to the dialog,
 * which can ask for a redraw through m_fnPaneRepaint. Dialog and chooser must both outlive the
 * pane object, as its destructor uses them.
 */
#include "platform/display/filepreview_impl.h"

#include <gtk/gtk.h>

#include "afxdlgs.h"
#include "platform/gdi/gdidefs.h"

namespace {

// The pane painted by the dialog into a 32-bit surface of its size (over
// the dialog face), then shown.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* f = static_cast<CFileDialog*>(data);
    const int w = f->m_sizePane.cx, h = f->m_sizePane.cy;
    if (w <= 0 || h <= 0) return FALSE;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height makes the rows run top down, the order cairo reads them in.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (bitmap && mem && bits) {
        HBITMAP old = ::SelectObject(mem, bitmap);
        const DWORD face = GetSysColor(COLOR_BTNFACE);
        HBRUSH brush = ::CreateSolidBrush(face);
        const RECT all{0, 0, w, h};
        ::FillRect(mem, &all, brush);
        ::DeleteObject(brush);
        f->OnPaneMessage(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
        // A 32-bit DIB row is blue, green, red, unused: cairo's RGB24 on a
        // little-endian machine.
        cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(bits), CAIRO_FORMAT_RGB24,
                                                                 w, h, w * 4);
        // The surface borrows the bitmap's memory, so the painting has to be done before the
        // bitmap is deleted below.
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(s);
        ::SelectObject(mem, old);
    }
    if (mem) ::DeleteDC(mem);
    if (bitmap) ::DeleteObject(bitmap);
    return TRUE;
}

void OnUpdatePreview(GtkFileChooser* chooser, gpointer data) {
    auto* f = static_cast<CFileDialog*>(data);
    gchar* name = gtk_file_chooser_get_preview_filename(chooser);
    // With no file to preview the name is null, and the dialog gets an empty one.
    f->SetCurrentFile(name ? name : "");
    g_free(name);
    // Stays active even without a file, so the pane doesn't vanish between selections.
    gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
}

}  // namespace

CFilePreviewPane::CFilePreviewPane(CFileDialog* dialog, GtkFileChooser* chooser) : m_dialog(dialog) {
    // m_chooser is set only past this check; the destructor tests it to know whether there is
    // anything to undo.
    if (!dialog || !chooser || dialog->m_sizePane.cx <= 0 || dialog->m_sizePane.cy <= 0) return;
    m_chooser = chooser;
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, dialog->m_sizePane.cx, dialog->m_sizePane.cy);
    // The area keeps its size; the chooser's box around it may be larger.
    gtk_widget_set_halign(area, GTK_ALIGN_START);
    gtk_widget_set_valign(area, GTK_ALIGN_START);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), dialog);
    gtk_widget_show(area);
    gtk_file_chooser_set_preview_widget(chooser, area);
    gtk_file_chooser_set_use_preview_label(chooser, FALSE);
    gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
    m_updateId = g_signal_connect(chooser, "update-preview", G_CALLBACK(OnUpdatePreview), dialog);
    dialog->m_fnPaneRepaint = [area] { gtk_widget_queue_draw(area); };
    // Sent last, so that a repaint the dialog asks for while initialising already finds its hook.
    dialog->OnPaneMessage(WM_INITDIALOG, 0, 0);
}

CFilePreviewPane::~CFilePreviewPane() {
    if (!m_chooser) return;
    m_dialog->m_fnPaneRepaint = nullptr;
    if (m_updateId) g_signal_handler_disconnect(m_chooser, m_updateId);
}
