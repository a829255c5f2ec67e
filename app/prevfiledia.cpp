/*
 * Makes thumbnails of files and shows them in a pane beside a file chooser. MakePreviewBitmap asks
 * a chain of format readers in turn and falls back to the icon of the file's type; the result is a
 * bitmap the caller owns. The dialog remembers the last path and the check box state, and a change
 * of either only invalidates the pane. The thumbnail itself is made anew while the pane is
 * painted, with no cache between paints. The settings object is read in the constructor and
 * written in the destructor, so it must outlive the dialog.
 */
#include "app/prevfiledia.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "afxwin.h"
#include "app/programdefault.h"
#include "cadexchange/hpgl/hpgl.h"
#include "cadexchange/tdwg.h"
#include "common/dialogs/dlgcolor.h"
#include "document/pdf/tpdf.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icon.h"
#include "raster/craster.h"
#include "vector/wmf.h"

IMPLEMENT_DYNAMIC(CPrevFileDia, CFileDialogEx)

namespace {

// The fitted size of a source whose height / width is r.
CSize FittedSize(double r, int size) {
    // The longer side takes the whole size and the other shrinks by the ratio: for size 200, r = 2
    // gives 100 x 200 and r = 0.5 gives 200 x 100.
    int cx = size, cy = size;
    if (r > 1) cx = static_cast<int>(size / r);
    else cy = static_cast<int>(size * r);
    // A very long strip truncates to nothing (size 100 with r = 0.005 gives a height of 0), so
    // each side is held at 1 or more.
    return CSize(std::max(cx, 1), std::max(cy, 1));
}

// The new object takes over the handle, so the caller must not delete the handle itself. Null
// passes through, which lets callers hand on a failed creation unchecked.
CBitmap* Wrap(HBITMAP h) {
    if (!h) return nullptr;
    auto* b = new CBitmap;
    b->Attach(reinterpret_cast<HGDIOBJ>(h));
    return b;
}

// A white screen-compatible bitmap of cx x cy with a memory DC drawing into
// it; Take() ends the drawing and hands the bitmap over.
class CWhiteCanvas {
public:
    // When either creation fails the drawing is skipped and Dc() answers null, so users test Dc()
    // instead of catching an error.
    CWhiteCanvas(int cx, int cy) : m_size(cx, cy) {
        HDC screen = ::GetDC(nullptr);
        m_bitmap = ::CreateCompatibleBitmap(screen, cx, cy);
        m_dc = ::CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        if (m_dc && m_bitmap) {
            // The DC's original bitmap is kept because it has to be selected back before the DC is
            // deleted.
            m_old = ::SelectObject(m_dc, m_bitmap);
            ::PatBlt(m_dc, 0, 0, cx, cy, WHITENESS);
        }
    }
    // The DC goes first: a bitmap still selected into a DC cannot be deleted. After Take()
    // m_bitmap is null and nothing is left to delete.
    ~CWhiteCanvas() {
        Release();
        if (m_bitmap) ::DeleteObject(m_bitmap);
    }
    // A copy would free the same DC and bitmap a second time.
    CWhiteCanvas(const CWhiteCanvas&) = delete;
    CWhiteCanvas& operator=(const CWhiteCanvas&) = delete;
    // A DC without the bitmap counts as none, since a new memory DC draws into a 1 x 1 monochrome
    // bitmap.
    HDC Dc() const { return m_dc && m_bitmap ? m_dc : nullptr; }
    CSize Size() const { return m_size; }
    CBitmap* Take() {
        Release();
        HBITMAP h = m_bitmap;
        // Cleared so that the destructor does not delete the bitmap the caller now owns.
        m_bitmap = nullptr;
        return Wrap(h);
    }

private:
    // Runs from Take() and again from the destructor; the null m_dc makes the second run do
    // nothing.
    void Release() {
        if (!m_dc) return;
        if (m_old) ::SelectObject(m_dc, m_old);
        ::DeleteDC(m_dc);
        m_dc = nullptr;
    }
    CSize m_size;
    HBITMAP m_bitmap = nullptr;
    HBITMAP m_old = nullptr;
    HDC m_dc = nullptr;
};

CBitmap* RasterBitmap(CTRaster& raster, int size) {
    const CSize s = raster.GetSize();
    // Also keeps the division below from a width of 0.
    if (s.cx <= 0 || s.cy <= 0) return nullptr;
    const CSize fit = FittedSize(static_cast<double>(s.cy) / s.cx, size);
    return Wrap(raster.MakeBitmap(fit.cx, fit.cy));
}

// The metafile played into the whole of a white bitmap of its fitted size.
CBitmap* MetafileBitmap(CWmf& wmf, int size) {
    const CSize device = wmf.GetDeviceSize(TRUE);
    if (device.cx <= 0 || device.cy <= 0) return nullptr;
    CWhiteCanvas canvas(FittedSize(static_cast<double>(device.cy) / device.cx, size).cx,
                        FittedSize(static_cast<double>(device.cy) / device.cx, size).cy);
    if (!canvas.Dc()) return nullptr;
    // The target has the metafile's own proportions up to rounding, so playing it into the whole
    // rectangle does not distort it.
    const RECT all{0, 0, canvas.Size().cx, canvas.Size().cy};
    ::PlayEnhMetaFile(canvas.Dc(), wmf.GetMetafile(), &all);
    return canvas.Take();
}

// Page index 0 is the first page. A file that does not open as a PDF gives null, which sends
// MakePreviewBitmap on to the next reader.
CBitmap* PdfPreview(const CString& path, int size) {
    CTPdf pdf(path);
    return pdf.IsOpened() ? pdf.RenderPageBitmap(0, size) : nullptr;
}

CBitmap* RasterPreview(const CString& path, int size) {
    CRaster raster(path, nullptr, 0, 0, FALSE);
    return raster.IsLoaded() ? RasterBitmap(raster, size) : nullptr;
}

CBitmap* MetafilePreview(const CString& path, int size) {
    CWmf wmf(path, false);
    return wmf.HasMetafile() ? MetafileBitmap(wmf, size) : nullptr;
}

// A drawing's stored preview at 300 dpi; one whose larger side is not more
// than half the size is too small to show.
CBitmap* DrawingPreview(const CString& path, int size) {
    // Owned here and freed on return. The raster below is built from its handle and, declared
    // later, is destroyed before it.
    std::unique_ptr<CBitmap> stored(CreateStoredDwgThumbnail(path));
    if (!stored) return nullptr;
    CTRaster raster(static_cast<HBITMAP>(*stored), nullptr, 300);
    const CSize s = raster.GetSize();
    // For size 200 a stored preview of 100 x 80 is refused and one of 101 x 80 is taken. Refusal
    // is a plain null, so the later readers and finally the icon get their turn.
    if (!raster.IsLoaded() || std::max(s.cx, s.cy) <= size / 2) return nullptr;
    return RasterBitmap(raster, size);
}

// The first page of the plot; every page file goes again.
CBitmap* PlotPreview(const CString& path, int size) {
    int error = 0;
    // The conversion leaves its pages as files on disk and returns their paths; the array is owned
    // here.
    std::unique_ptr<CStringArray> pages(ConvertHpglToEmf(path, &error, nullptr, nullptr, nullptr, 0, 0));
    if (!pages) return nullptr;
    CBitmap* bitmap = nullptr;
    // The inner block destroys the metafile object before its file is unlinked below.
    if (pages->GetSize() > 0) {
        CWmf wmf(pages->GetAt(0), false);
        if (wmf.HasMetafile()) bitmap = MetafileBitmap(wmf, size);
    }
    for (INT_PTR i = 0; i < pages->GetSize(); ++i) ::unlink(pages->GetAt(i));
    return bitmap;
}

// The icon of the file's type over white, stretched to
// its fitted size; a white square when the desktop has no icon.
CBitmap* IconPreview(const CString& path, int size) {
    SHFILEINFO info{};
    HICON icon = nullptr;
    // A return of 0 means no icon was delivered; icon then stays null and the white square is
    // used.
    if (SHGetFileInfo(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON))
        icon = info.hIcon;
    SIZE iconSize{};
    // The pixel array is not owned here; the last read of it comes before the icon is destroyed.
    const std::vector<DWORD>* pixels = icon ? AfxGetIconPixels(icon, &iconSize) : nullptr;
    // StretchDIBits reads width x height pixels, so a shorter array must not get that far. The
    // product is formed in size_t to keep it from overflowing an int.
    if (!pixels || iconSize.cx <= 0 || iconSize.cy <= 0 ||
        pixels->size() < static_cast<size_t>(iconSize.cx) * static_cast<size_t>(iconSize.cy)) {
        if (icon) DestroyIcon(icon);
        CWhiteCanvas canvas(size, size);
        return canvas.Take();
    }
    // The icon's pixels over white, then stretched.
    std::vector<DWORD> over(pixels->size());
    for (size_t i = 0; i < over.size(); ++i) {
        const DWORD p = (*pixels)[i];
        const DWORD a = p >> 24;
        // Blends one channel with white by the alpha a, where 127 rounds to the nearest value: c =
        // 0 with a = 128 gives (0 + 32385 + 127) / 255 = 127. With a = 0 the result is 255
        // whatever c is.
        auto mix = [a](DWORD c) { return (c * a + 255 * (255 - a) + 127) / 255; };
        // Each channel goes back to the byte it came from and the top byte stays 0, as the pixel
        // is opaque now.
        over[i] = mix(p & 0xFF) | mix((p >> 8) & 0xFF) << 8 | mix((p >> 16) & 0xFF) << 16;
    }
    DestroyIcon(icon);
    const CSize fit = FittedSize(static_cast<double>(iconSize.cy) / iconSize.cx, size);
    CWhiteCanvas canvas(fit.cx, fit.cy);
    if (!canvas.Dc()) return canvas.Take();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = iconSize.cx;
    bmi.bmiHeader.biHeight = -iconSize.cy;   // top row first
    bmi.bmiHeader.biPlanes = 1;
    // Rows of 32-bit pixels need no padding, so the vector serves as the image data as it is.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    ::SetStretchBltMode(canvas.Dc(), HALFTONE);
    ::StretchDIBits(canvas.Dc(), 0, 0, fit.cx, fit.cy, 0, 0, iconSize.cx, iconSize.cy, over.data(), &bmi,
                    DIB_RGB_COLORS, SRCCOPY);
    return canvas.Take();
}

// Folders are refused as well as missing files; for both, PaintPreview draws the empty frame.
BOOL IsExistingFile(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

CBitmap* MakePreviewBitmap(const CString& path, int size) {
    size = std::max(size, 1);
    using Maker = CBitmap* (*)(const CString&, int);
    // The readers in order; the first that gives a bitmap wins.
    for (Maker make : {PdfPreview, RasterPreview, MetafilePreview, DrawingPreview, PlotPreview}) {
        // A reader that throws counts as one that found nothing. An MFC exception is caught by
        // pointer and must be deleted by whoever catches it.
        try {
            if (CBitmap* b = make(path, size)) return b;
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
    }
    // Reached only when each reader returned null or threw.
    return IconPreview(path, size);
}

// ---------------------------------------------------------------------------

AFX_DLGTEMPLATE CPrevFileDia::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.fontFace = "MS Shell Dlg";
    tpl.fontSize = 8;
    // In dialog units, like the item rectangles below; the constructor converts the preview area
    // to pixels.
    tpl.size = CSize(525, 197);
    tpl.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    tpl.items.push_back(AfxDlgItem(IDC_STANDARD, AfxCtl::Static, "", 0, 0, 354, 197, SS_LEFT));
    tpl.items.push_back(AfxDlgItem(IDC_PREVIEW, AfxCtl::Button, "Preview image", 358, 9, 80, 10,
                                   BS_AUTOCHECKBOX | WS_TABSTOP));
    // Hidden because only its rectangle matters: it gives the pane its size, and PaintPreview
    // draws the frame itself.
    tpl.items.push_back(AfxDlgItem(IDC_PREVIEW_AREA, AfxCtl::Button, "", 359, 22, 158, 107, BS_GROUPBOX,
                                   /*hidden=*/true));
    return tpl;
}

CPrevFileDia::CPrevFileDia(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                           LPCTSTR lpszFilter, CWnd* pParentWnd, CDefault* pSettings)
    : CFileDialogEx(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd),
      m_pSettings(pSettings) {
    // The template is registered once and then read back, so one already registered under this id
    // decides the text and the area, not Template().
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(Template());
    const AFX_DLGTEMPLATE* tpl = AfxGetResources().GetDialog(IDD);
    // Without settings m_bPreview keeps its initial TRUE.
    if (m_pSettings) m_bPreview = m_pSettings->m_nShowPreview != 0;
    const AFX_DLGITEM* box = tpl ? tpl->Find(IDC_PREVIEW) : nullptr;
    const AFX_DLGITEM* area = tpl ? tpl->Find(IDC_PREVIEW_AREA) : nullptr;
    m_nPaneCheckId = IDC_PREVIEW;
    m_strPaneCheck = box ? box->text : CString("Preview image");
    m_bPaneChecked = m_bPreview;
    // Only the size is taken over; PaintPreview counts from 0, 0 of the pane.
    if (area) m_sizePane = AfxDialogUnitsToPixels(area->rect).Size();
}

CPrevFileDia::~CPrevFileDia() {
    // Changes the settings object in memory only; that object writes itself to the store when it
    // is saved or destroyed.
    if (m_pSettings) m_pSettings->m_nShowPreview = m_bPreview ? 1 : 0;
}

void CPrevFileDia::OnFileNameChange() {
    const CString path = GetCurrentFile();
    // An empty path leaves the last thumbnail standing, and a repeated one does not cause the file
    // to be read again.
    if (!path.IsEmpty() && path != m_strCurrentPath) {
        m_strCurrentPath = path;
        InvalidatePane();
    }
    CFileDialogEx::OnFileNameChange();
}

LRESULT CPrevFileDia::OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return PreviewHookProc(message, wParam, lParam);
}

LRESULT CPrevFileDia::PreviewHookProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // The state lives twice: m_bPaneChecked is the box as the base class shows it, m_bPreview
        // is what painting and the setting use. Both must be brought into line here and on the
        // box's command.
        m_bPaneChecked = m_bPreview;
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDC_PREVIEW) return 0;
        // Relies on m_bPaneChecked already holding the new state when the command arrives.
        m_bPreview = m_bPaneChecked;
        InvalidatePane();
        return 1;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // For these messages wParam is the DC the control draws with. Transparent text lets the
        // returned brush show behind the letters.
        if (wParam) ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        CBrush* brush = GetDialogBackgroundBrush();
        return brush ? reinterpret_cast<LRESULT>(brush->GetSafeHandle()) : 0;
    }
    case WM_PAINT:
        // Here wParam carries the DC to paint into; without one there is nothing to draw on.
        if (wParam) PaintPreview(reinterpret_cast<HDC>(wParam));
        return 0;
    default: return 0;
    }
}

void CPrevFileDia::PaintPreview(HDC hdc) {
    CDC* dc = CDC::FromHandle(hdc);
    CRect area(0, 0, m_sizePane.cx, m_sizePane.cy);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (m_bPreview && IsExistingFile(m_strCurrentPath) && area.Width() > 0 && area.Height() > 0) {
        // The file is read and converted inside the paint call, so the wait cursor stays until
        // this block ends.
        CWaitCursor wait;
        // The bitmap is fitted into a square of the area's longer side and scaled down below if it
        // is too high or wide: an area of 300 x 200 asks for size 300.
        std::unique_ptr<CBitmap> bitmap(MakePreviewBitmap(m_strCurrentPath, std::max(area.Width(), area.Height())));
        const CSize b = bitmap ? bitmap->GetBitmapDimension() : CSize();
        // Guards the divisions below and covers a null bitmap.
        if (b.cx > 0 && b.cy > 0) {
            const int W = area.Width(), H = area.Height();
            // Wider than the area: as wide as the area, centred vertically;
            // else as high, centred horizontally.
            if (static_cast<double>(b.cx) / b.cy > static_cast<double>(W) / H) {
                // In an area of 300 x 200 a bitmap of 300 x 100 gets h = 100 and runs from top 50
                // to bottom 150.
                const int h = W * b.cy / b.cx;
                area.top += (H - h) / 2;
                area.bottom = area.top + h;
            } else {
                // In the same area a bitmap of 200 x 300 gets w = 133 and starts at left 83.
                const int w = H * b.cx / b.cy;
                area.left += (W - w) / 2;
                area.right = area.left + w;
            }
            dc->Draw3dRect(&area, shadow, light);
            // Moves the picture inside the one-pixel frame just drawn, so that it does not cover
            // it.
            area.DeflateRect(1, 1);
            CDC mem;
            mem.CreateCompatibleDC(dc);
            CBitmap* prev = mem.SelectObject(bitmap.get());
            dc->SetStretchBltMode(HALFTONE);
            dc->StretchBlt(area.left, area.top, area.Width(), area.Height(), &mem, 0, 0, b.cx, b.cy, SRCCOPY);
            // The bitmap has to leave the DC before the unique_ptr deletes it at the end of the
            // block.
            mem.SelectObject(prev);
        }
        return;
    }
    // No picture is wanted or possible: the whole pane becomes an empty frame filled with the menu
    // colour.
    dc->Draw3dRect(&area, shadow, light);
    area.DeflateRect(1, 1);
    dc->FillSolidRect(&area, GetSysColor(COLOR_MENU));
}
