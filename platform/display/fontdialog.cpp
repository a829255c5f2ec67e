/*
 * Builds a wxFont from the dialog's LOGFONT to start the toolkit's chooser, then converts the
 * chosen font back into the same fields, with 96 pixels to the inch.
 */
#include "platform/display/fontdialog_impl.h"

#include <wx/wx.h>
#include <wx/fontdlg.h>

#include <cstring>

#include "afxdlgs.h"

INT_PTR NativeFontDialog(CFontDialog* d, wxWindow* parent) {
    LOGFONT& lf = d->m_lf;
    // A point size in tenths wins over the height and rounds to whole points (125 gives 13);
    // otherwise a height of 16 or -16 gives 16 * 72 / 96 = 12.
    int points = d->m_cf.iPointSize > 0 ? (d->m_cf.iPointSize + 5) / 10 : (lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight) * 72 / 96;
    if (points <= 0) points = 10;
    wxFontInfo info(points);
    info.FaceName(wxString::FromUTF8(lf.lfFaceName)).Italic(lf.lfItalic != 0);
    wxFont initial(info);
    if (lf.lfWeight > 0) initial.SetNumericWeight(lf.lfWeight);
    wxFontData data;
    data.SetInitialFont(initial);
    data.EnableEffects((d->m_cf.Flags & CF_EFFECTS) != 0);
    wxFontDialog dialog(parent, data);
    if (dialog.ShowModal() != wxID_OK) return IDCANCEL;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    // Both cancel paths return before the first write, so the dialog's font stays as it was.
    if (!chosen.IsOk()) return IDCANCEL;
    // (the buffer may point into the string, which must outlive it)
    const wxString faceName = chosen.GetFaceName();
    const wxScopedCharBuffer face = faceName.utf8_str();
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // Copying one byte less than the buffer keeps the zeroed last byte as the terminator when a
    // long name is cut.
    std::strncpy(lf.lfFaceName, face.data(), sizeof lf.lfFaceName - 1);
    lf.lfWeight = chosen.GetNumericWeight();
    lf.lfItalic = chosen.GetStyle() == wxFONTSTYLE_ITALIC || chosen.GetStyle() == wxFONTSTYLE_SLANT;
    const double size = chosen.GetFractionalPointSize();
    d->m_cf.iPointSize = static_cast<int>(size * 10 + 0.5);
    // Fractions count here: 10.5 points store 105 above and a height of -14.
    lf.lfHeight = -static_cast<LONG>(size * 96 / 72 + 0.5);
    return IDOK;
}
