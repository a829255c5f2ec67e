/*
 * Holds what the text recognition dialogs share: conversions between heights, font sizes and
 * character codes, the 50 x 50 image of a character, the page scan, the preview and the control
 * tips. For a scan, OcrScanRect picks the rectangle, MakeScanImage copies it as a white-first
 * 1-bit image, and OcrScan passes that through a temporary file to CScan and moves the result back
 * to raster coordinates. The strings and bitmaps registered at the end feed the tips and the frame
 * of the preview, so they must be registered before those are used.
 */
#include "app/ocr/ocrcommon.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "glyphkit/page/segpage.h"
#include "glyphkit/scan/scan.h"
#include "platform/gdi/crgn.h"
#include "raster/traster.h"
#include "vector/tgraph.h"
#include "winapi.h"

int OcrFontSize(double heightMm) { return static_cast<int>(heightMm * 72 * 1.5 / 25.4 + 0.5); }

// Undoes OcrFontSize only up to its rounding: 11 gives 2.59 mm, not the 2.5 mm it may have come
// from.
double OcrTextHeight(int fontSize) { return fontSize * 25.4 / 72 / 1.5; }

// Rounds to the nearest half millimetre: 30 pixels at 300 dpi are 2.54 mm, and (2.54 + 0.25) * 2 =
// 5.58 is cut to 5, giving 2.5. The dpi must not be 0.
double OcrRoundedHeight(double meanPixels, int dpi) {
    return static_cast<int>((meanPixels * 25.4 / dpi + 0.25) * 2) * 0.5;
}

namespace {

// The stretch of the character's pixels into the 50 x 50 image straight from
// the rows of a 1-bit page, as the drawing layer's StretchBlt in BLACKONWHITE
// mode gives it: where the box shrinks on either axis a pixel of the image is
// ink when any pixel of the box under it is; otherwise it is the box's pixel
// under its centre. (The drawing layer's road costs a third of a page's
// recognition.)
void StretchOneBitBox(const ImgPage& page, const RECT& box, int w, int h, const CPoint& a, const CPoint& b,
                      unsigned char bits[400]) {
    // An index counts as paper only if its palette colour is pure white; an index without a
    // palette entry stays paper.
    bool paperIndex[2] = {true, true};
    for (int i = 0; i < std::min(2, page.PaletteCount()); ++i) {
        const RGBQUAD& c = page.Palette()[i];
        paperIndex[i] = c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
    }
    // The box's pixels, 1 = paper; pixels outside the page are paper.
    std::vector<unsigned char> paper(static_cast<size_t>(w) * h, 1);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = page.RowPtr(box.top + y);
        if (!row) continue;
        for (int x = 0; x < w; ++x) {
            const int px = box.left + x;
            if (px < 0 || px >= page.Width()) continue;
            // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1, shifted
            // down by 7 - 2 = 5.
            paper[static_cast<size_t>(y) * w + x] = paperIndex[(row[px >> 3] >> (7 - (px & 7))) & 1];
        }
    }
    // cx and cy carry a sign, because the mapping may run either way; the sorted limits below and
    // the min and max of the spans allow for that.
    const double x0 = a.x, y0 = a.y, cx = b.x - a.x, cy = b.y - a.y;
    // A box that maps to no width or height would divide by zero; the image then stays all paper
    // as the caller filled it.
    if (cx == 0 || cy == 0) return;
    const bool shrink = w > std::fabs(cx) || h > std::fabs(cy);
    const int l = std::max(0, std::min(a.x, b.x)), r = std::min(50, std::max(a.x, b.x));
    const int t = std::max(0, std::min(a.y, b.y)), bt = std::min(50, std::max(a.y, b.y));
    for (int py = t; py < bt; ++py)
        for (int px = l; px < r; ++px) {
            // The centre of the image pixel as a fraction of the box. Pixels whose centre lies
            // beside the box keep the paper they were filled with.
            const double u = (px + 0.5 - x0) / cx, v = (py + 0.5 - y0) / cy;
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
            unsigned char white = 1;
            if (shrink) {
                // The span of box pixels under one image pixel, widened to whole pixels with the
                // end excluded: a box 100 wide on 50 columns gives 20 to 22 for column 10, so
                // columns 20 and 21 are looked at.
                const double a0 = (px - x0) / cx * w, a1 = (px + 1 - x0) / cx * w;
                const double b0 = (py - y0) / cy * h, b1 = (py + 1 - y0) / cy * h;
                const int sx0 = std::max(0, static_cast<int>(std::floor(std::min(a0, a1))));
                const int sx1 = std::min(w, static_cast<int>(std::ceil(std::max(a0, a1))));
                const int sy0 = std::max(0, static_cast<int>(std::floor(std::min(b0, b1))));
                const int sy1 = std::min(h, static_cast<int>(std::ceil(std::max(b0, b1))));
                if (sx0 >= sx1 || sy0 >= sy1) continue;
                for (int yy = sy0; yy < sy1 && white; ++yy)
                    for (int xx = sx0; xx < sx1; ++xx)
                        if (!paper[static_cast<size_t>(yy) * w + xx]) {
                            white = 0;
                            break;
                        }
            } else {
                const int ix = static_cast<int>(std::floor(u * w)), iy = static_cast<int>(std::floor(v * h));
                if (ix < 0 || iy < 0 || ix >= w || iy >= h) continue;
                white = paper[static_cast<size_t>(iy) * w + ix];
            }
            // Rows are 8 bytes long and a cleared bit is ink: column 10 clears 0x20 in byte 1 of
            // its row.
            if (!white) bits[py * 8 + px / 8] &= static_cast<unsigned char>(~(0x80 >> (px % 8)));
        }
}

}  // namespace

BOOL NormaliseCharacter(CTRaster* raster, const RECT& box, unsigned char bits[400], double* shape) {
    // The box includes its right and bottom pixels, hence the added 1; a box with equal edges is
    // one pixel wide.
    const int w = box.right + 1 - box.left, h = box.bottom + 1 - box.top;
    if (!raster || w <= 0 || h <= 0) return FALSE;
    CTGraph fit;
    fit.FitWorldRect(0, 0, 50, 50, 0, 0, w, h, 1.0);
    const CPoint a = fit.WorldToDeviceExact(0, 0), b = fit.WorldToDeviceExact(w, h);
    const ImgPage* page = raster->IsLoaded() ? raster->GetPage() : nullptr;
    // Pages of 1 bit are read directly, while deeper ones go through the drawing layer below. Both
    // roads must fill bits in the same layout, with 1 for paper.
    if (page && page->BitsPerPixel() == 1 && page->Width() > 0) {
        for (int y = 0; y < 50; ++y) {
            std::memset(bits + y * 8, 0xFF, 6);
            bits[y * 8 + 6] = 0xC0;  // columns 48 and 49; the rest of the row is padding
            bits[y * 8 + 7] = 0;
        }
        StretchOneBitBox(*page, box, w, h, a, b, bits);
        if (shape) *shape = static_cast<double>(h) / w;
        return TRUE;
    }
    CBitmap cut;
    // The bitmap takes right and bottom as excluded edges, so 1 is added. Once attached it belongs
    // to cut, which frees it on return.
    if (!cut.Attach(reinterpret_cast<HGDIOBJ>(raster->MakeRectBitmap(box.left, box.top, box.right + 1, box.bottom + 1))))
        return FALSE;
    CDC dc, src;
    dc.CreateCompatibleDC(nullptr);
    src.CreateCompatibleDC(nullptr);
    CBitmap mono;
    mono.CreateBitmap(50, 50, 1, 1, nullptr);
    CBitmap* oldMono = dc.SelectObject(&mono);
    CBitmap* oldCut = src.SelectObject(&cut);
    dc.SetStretchBltMode(BLACKONWHITE);
    // The fitted box need not cover the whole square, so what lies beside it must be white
    // beforehand.
    dc.PatBlt(0, 0, 50, 50, WHITENESS);
    // Colours other than the source's background (white) become ink.
    src.SetBkColor(RGB(255, 255, 255));
    dc.StretchBlt(a.x, a.y, b.x - a.x, b.y - a.y, &src, 0, 0, w, h, SRCCOPY);
    // Both bitmaps are selected out again because a bitmap cannot be deleted while a device
    // context holds it, and mono is destroyed before dc.
    src.SelectObject(oldCut);
    dc.SelectObject(oldMono);
    std::memset(bits, 0xFF, 400);
    // A row of 50 one-bit pixels needs 7 bytes and is padded to an even 8, so 50 rows make the
    // 400.
    mono.GetBitmapBits(400, bits);
    if (shape) *shape = static_cast<double>(h) / w;
    return TRUE;
}

namespace {

bool SameShapeInBothCases(int code) {
    const int lower = code | 0x20;
    // The range test comes first for a reason: strchr also finds the terminating zero, so a code
    // that is not a letter must not reach it.
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ? std::strchr("cosuvwxz", lower) != nullptr
                                                                       : false;
}

}  // namespace

// Settles the case of letters that look alike in both, from their height against that of the
// capitals. With capitals 40 high the limit is 34: a height of 33 gives 's' and 34 gives 'S'.
// Other codes, or an unknown capital height, come back unchanged.
int OcrCaseByHeight(int code, int height, int capitalHeight) {
    if (capitalHeight <= 0 || !SameShapeInBothCases(code)) return code;
    return 100 * height < 85 * capitalHeight ? (code | 0x20) : (code & ~0x20);
}

// Letters alike in both cases are left out since their own case is decided from the capital
// height, so they cannot serve to measure it.
bool OcrHasCapitalHeight(int code) {
    return ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) && !SameShapeInBothCases(code);
}

CString OcrCodeText(int code) {
    // Code 0 and codes outside one byte have no text; the others are read as characters of the
    // ANSI code page.
    if (code <= 0 || code > 255) return CString();
    const char c = static_cast<char>(code);
    return CString::FromAnsi(&c, 1);
}

// Only the first character counts. Empty text, broken UTF-8 and characters without a single-byte
// ANSI form give -1.
int OcrTextCode(const CString& text) {
    if (text.IsEmpty()) return -1;
    const std::string s = text.GetString();
    size_t i = 0;
    const char32_t cp = CString::DecodeUtf8(s.data(), s.size(), i);
    if (cp == CString::kBadUtf8) return -1;
    std::string one;
    CString::AppendUtf8(one, cp);
    std::string ansi;
    if (!CString(one.c_str()).TryToAnsi(ansi) || ansi.size() != 1) return -1;
    const int code = static_cast<unsigned char>(ansi[0]);
    return code == 255 ? -1 : code;  // the lists hold codes 0 to 254
}

CRect OcrScanRect(const COcrScanRequest& q) {
    const CSize size = q.raster ? q.raster->GetSize() : CSize(0, 0);
    // Without a usable selection the whole raster is read, even if only the selected part was
    // asked for.
    if (!q.onlySelected || !q.selection || !q.selection->m_hObject) return CRect(0, 0, size.cx, size.cy);
    CRect r;
    q.selection->GetRgnBox(&r);
    r.top = std::max(0L, static_cast<long>(r.top));
    // The left edge goes down to a multiple of 8, a whole byte of a 1-bit row: 21 becomes 16. The
    // added columns lie outside the selection, and MakeScanImage paints them as paper.
    r.left = r.left < 0 ? 0 : r.left / 8 * 8;
    r.right = std::min(static_cast<long>(r.right), static_cast<long>(size.cx));
    r.bottom = std::min(static_cast<long>(r.bottom), static_cast<long>(size.cy));
    // A selection beside the raster can leave the edges crossed here; callers have to test for an
    // empty rectangle, as OcrScan does.
    return r;
}

namespace {

// The private temporary file of one run: made by mkstemp (0600), removed when
// the object goes, whatever path the run took.
class CScanTempFile {
public:
    CScanTempFile() {
        char buffer[MAX_PATH + 1] = {};
        GetTempPath(MAX_PATH, buffer);
        std::string t = buffer;
        if (!t.empty() && t.back() != '/') t += '/';
        t += "MVXXXXXX";
        // mkstemp writes the chosen name over the X characters, so it needs a writable buffer with
        // its own terminating zero.
        std::vector<char> name(t.begin(), t.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        // On failure the path stays empty, which is the sign OcrScan tests for.
        if (fd < 0) return;
        ::close(fd);
        m_path = name.data();
    }
    ~CScanTempFile() { Remove(); }
    CScanTempFile(const CScanTempFile&) = delete;
    CScanTempFile& operator=(const CScanTempFile&) = delete;
    void Remove() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
        // With the name forgotten, the destructor cannot delete a file that was made under the
        // same name after an early Remove.
        m_path.clear();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The region's part of the current page as a white-first 1-bit raster: paper
// bit 0, and bit 1 wherever the raster shows black; pixels of the rectangle
// outside the selection are paper.
bool MakeScanImage(const COcrScanRequest& q, const CRect& r, CTRaster& image) {
    CRgn rect;
    rect.CreateRectRgn(r.left, r.top, r.right, r.bottom);
    CTRaster part(q.raster, &rect);
    // What follows works on two palette entries, so a part of any other depth ends the scan.
    if (!part.IsLoaded() || part.GetBitsPerPixel() != 1) return false;
    if (q.onlySelected && q.selection && q.selection->m_hObject) {
        CRgn outside;
        outside.CreateRectRgn(r.left, r.top, r.right, r.bottom);
        // What remains is the part of the rectangle outside the selection. It is then shifted by
        // the rectangle's corner, because the copied part counts its pixels from 0.
        outside.CombineRgn(&outside, q.selection, RGN_DIFF);
        outside.OffsetRgn(-r.left, -r.top);
        part.SetPenColor(RGB(255, 255, 255));  // the palette entry nearest to white
        CRect any;
        if (outside.GetRgnBox(&any) != NULLREGION) part.FillRegion(&outside, part.GetPenColor());
    }
    // A page whose first entry is the darker one is turned white-first.
    ImgPage* page = part.GetPage();
    const RGBQUAD* pal = page->Palette();
    // The weights add up to 100, so white gives 25500 and black 0; only the order of the two
    // entries matters.
    auto grey = [](const RGBQUAD& c) { return c.rgbRed * 30 + c.rgbGreen * 59 + c.rgbBlue * 11; };
    if (page->PaletteCount() >= 2 && grey(pal[0]) < grey(pal[1])) {
        static const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        if (page->Invert() != IMG_SUCCESS || page->SetPalette(kWhiteBlack, 2) != IMG_SUCCESS) return false;
    }
    return image.Copy(&part) != FALSE;
}

}  // namespace

CSegmentedPage* OcrScan(const COcrScanRequest& q, CString* error) {
    auto fail = [&](const CString& why) -> CSegmentedPage* {
        if (error) *error = why;
        return nullptr;
    };
    if (!q.raster || !q.raster->IsLoaded()) return fail("There is no raster to read.");
    const int dpi = q.raster->GetDpi();
    // The height limits come in tenths of a millimetre: 50 at 300 dpi is 5 mm and gives 59 pixels.
    const int maxHeight = static_cast<int>(dpi * q.largest / 10.0 / 25.4);
    const int minHeight = static_cast<int>(dpi * q.smallest / 10.0 / 25.4);
    const CRect r = OcrScanRect(q);
    if (r.IsRectEmpty()) return fail("The area to read holds no pixel of the raster.");
    CTRaster image;
    if (!MakeScanImage(q, r, image)) return fail("The area to read could not be copied.");
    CScanTempFile temp;
    if (temp.Path().empty()) return fail("No temporary file could be made for the text recognition.");
    if (!image.SaveFile(temp.Path().c_str(), -1, nullptr, TRUE, CString()))
        return fail("The temporary image could not be written: " + image.GetErrorText());
    CString path(temp.Path().c_str());
    CScan scan(&path, q.algorithm);
    // The file is gone before Scan runs, so CScan must no longer need the path once it is
    // constructed.
    temp.Remove();
    CSegmentedPage* page = scan.Scan(maxHeight, minHeight, q.keepSingle, q.progress, q.user);
    // Here the failure carries an empty text, unlike the failures above, which each name their
    // reason.
    if (!page) return fail(CString());
    // CScan counts from the corner of the copied image; adding the rectangle's corner turns that
    // into raster coordinates.
    page->AddOffset(CPoint(r.left, r.top));
    return page;
}

namespace {

// Palette entry 0 shown in another colour while painting; the raster's
// modified flag and its document are left as they were.
class CPaletteEntryForPaint {
public:
    CPaletteEntryForPaint(CTRaster* r, COLORREF colour) : m_r(r) {
        // A null raster leaves the object inactive, and its destructor then does nothing;
        // PaintOcrPreview uses this when the paper keeps its colour.
        if (!r || r->GetColorCount(TRUE) <= 0) return;
        m_owner = r->m_pOwnerDoc;
        m_modified = r->IsModified();
        // The document is detached before the colour changes and attached again last, so neither
        // change can reach it through the raster.
        r->m_pOwnerDoc = nullptr;
        m_old = r->SetPaletteColor(0, colour);
        m_active = true;
    }
    ~CPaletteEntryForPaint() {
        if (!m_active) return;
        m_r->SetPaletteColor(0, m_old);
        // The flag is put back after the colour, since setting the colour may itself mark the
        // raster as modified.
        m_r->SetModified(m_modified);
        m_r->m_pOwnerDoc = m_owner;
    }
    CPaletteEntryForPaint(const CPaletteEntryForPaint&) = delete;
    CPaletteEntryForPaint& operator=(const CPaletteEntryForPaint&) = delete;

private:
    CTRaster* m_r;
    CObject* m_owner = nullptr;
    BOOL m_modified = FALSE;
    COLORREF m_old = 0;
    bool m_active = false;
};

}  // namespace

CRect PaintOcrPreview(CDC* dc, CRect area, CTRaster* raster, CRect box, int zoom, BOOL paperGrey, CRect* painted) {
    dc->Draw3dRect(&area, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
    area.DeflateRect(1, 1);
    CRect view = box;
    view.InflateRect(static_cast<int>(0.05 * box.Width()), static_cast<int>(0.05 * box.Height()));
    // A zoom of 50 shows the box with its margin of 5 percent, and smaller values show more around
    // it: at 25 f is 1, so a view 110 wide grows by 110 on either side to 330. The lower limit of
    // 1 avoids a division by zero.
    const double f = 50.0 / std::max(1, zoom) - 1;
    view.InflateRect(static_cast<int>(view.Width() * f), static_cast<int>(view.Height() * f));
    CTGraph g;
    // The aspect values allow for pixels that are not square; a device that reports none is taken
    // as square.
    const int ax = dc->GetDeviceCaps(ASPECTX), ay = dc->GetDeviceCaps(ASPECTY);
    g.FitWorldRect(area.left, area.top, area.right, area.bottom, view.left, view.top, view.right, view.bottom,
                   ax > 0 && ay > 0 ? static_cast<double>(ay) / ax : 1.0);
    const CSize size = raster->GetSize();
    CRect src;
    src.IntersectRect(&view, CRect(0, 0, size.cx, size.cy));
    // The target is mapped from the clipped source, so the scale stays the same where the view
    // reaches past the raster's edge.
    CRect dst(g.WorldToDeviceExact(src.left, src.top), g.WorldToDeviceExact(src.right, src.bottom));
    const CRect boxDevice(g.WorldToDeviceExact(box.left, box.top), g.WorldToDeviceExact(box.right, box.bottom));
    // Saved so that the clip regions set below do not outlast this call.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&area);
    if (!src.IsRectEmpty()) {
        // The changed colour lasts until the end of this block and therefore has to be set before
        // Paint.
        CPaletteEntryForPaint grey(paperGrey ? raster : nullptr, RGB(0xAA, 0xAA, 0xAA));
        raster->Paint(dc, dst, src);
        // The frame of the box, clipped to what was painted.
        dc->IntersectClipRect(&dst);
        CBrush frame;
        CString path;
        CBitmap pattern;
        if (AfxGetResources().GetImagePath(30000, &path)) pattern.Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path)));
        // If the pattern image is missing or gives no brush, the frame is drawn in solid black.
        if (!pattern.m_hObject || !frame.CreatePatternBrush(&pattern)) frame.CreateSolidBrush(RGB(0, 0, 0));
        dc->FrameRect(&boxDevice, &frame);
    }
    dc->RestoreDC(saved);
    if (painted) *painted = dst;
    return boxDevice;
}

void COcrControlTips::Create(CWnd* owner) {
    m_pOwner = owner;
    // The list is built anew on every call, while an existing tip window is kept.
    m_tools.clear();
    if (!m_tip.m_hWnd) m_tip.Create(owner);
    // A maximum width makes the tip window honour the line breaks in the texts; one this large
    // adds hardly any of its own.
    m_tip.SetMaxTipWidth(32767);
    m_tip.SetDelayTime(TTDT_AUTOPOP, 10000);
    for (CWnd* c = owner->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
        const int id = c->GetDlgCtrlID();
        CString text;
        // A control gets a tip when a string is registered under its own id, so
        // RegisterOcrResources has to run before this. IDC_STATIC is shared by many labels and
        // names no single control.
        if (id > 0 && id != IDC_STATIC && AfxLoadString(static_cast<UINT>(id), text) && !text.IsEmpty())
            m_tools.emplace_back(id, text);
    }
}

CString COcrControlTips::TipOf(int id) const {
    for (const auto& t : m_tools)
        if (t.first == id) return t.second;
    return CString();
}

void COcrControlTips::Relay(MSG* msg) {
    if (!msg || !m_pOwner || !m_tip.m_hWnd || msg->message != WM_MOUSEMOVE) return;
    CWnd* over = CWnd::FromHandle(msg->hwnd);
    const int id = over ? over->GetDlgCtrlID() : 0;
    // The parent is compared because a control in another window may have the same id.
    const CString text = over && over->GetParent() == m_pOwner ? TipOf(id) : CString();
    if (text.IsEmpty()) {
        if (m_nShown) m_tip.Hide();
        m_nShown = 0;
        return;
    }
    // Moving about within one control must not set up its tip again with every message. The value
    // 0 stands for no tip, which works because only ids above 0 are listed.
    if (m_nShown == id) return;
    m_nShown = id;
    m_tip.AddTool(over, text);
    m_tip.RelayEvent(msg);
}

namespace {

struct OcrString {
    UINT id;
    const char* text;
};

// Many of these ids are those of controls as well, through which COcrControlTips finds their
// texts.
const OcrString kOcrStrings[] = {
    {4912, "Text recognition"},
    {4913, "Erase the raster under the converted text?"},
    {1021, "Save the database"},
    {1216, "<Unnamed>"},
    {32929, "This will take app. %1 minutes\nshould we continue ?"},
    {1176, "Find and add text rows from selected area\nor from the hole drawing"},
    {1177, "Only search within the selected area"},
    {1208, "Allow single characters during the text search"},
    {1218, "When the probability that the network had find the right\n character is under the given tolerance, it inserts a '?' instead."},
    {1219, "Minimum text height during text search"},
    {1221, "Maximum text height during text search"},
    {1022, "Set default network for OCR"},
    {1175, "Change current text row"},
    {1024, "Go to the first text row"},
    {1181, "Go to the previous text row"},
    {1179, "Go to the next text row"},
    {1025, "Go to the last text row"},
    {1023, "Delete current text from list\nand from the drawing."},
    {1031, "Only show text rows with contains characters\nthat was under the given tolerance level"},
    {1207, "Lock the text height to the given,\nregardless the height in the raster"},
    {1030, "Change current text style"},
    {1034, "Current text style"},
    {1220, "Zooming in and out"},
    {1047, "Find characters from selected area\nor from the hole drawing"},
    {1054, "Save current character in the raw database"},
    {1048, "Go to the first character"},
    {1049, "Go to the previous character"},
    {1050, "Go to the next character"},
    {1051, "Go to the last character"},
    {1020, "Open a database or import  "},
    {1182, "Go to the previous example"},
    {1180, "Go to the next example"},
    {1200, "Delete current example"},
    {1187, "Save current example as given character"},
};

}  // namespace

// A string that is already registered under an id stays, so these texts only fill gaps and
// repeated calls change nothing.
void RegisterOcrResources() {
    CString have;
    for (const OcrString& s : kOcrStrings)
        if (!AfxGetResources().GetString(s.id, &have)) AfxGetResources().AddString(s.id, s.text);
}

void RegisterOcrBitmaps(const CString& folder) {
    CString base = folder;
    // Without the slash "pics" and 515 would run together as "pics515.png". An empty folder stays
    // empty and gives plain file names.
    if (!base.IsEmpty() && base[base.GetLength() - 1] != '/') base += "/";
    // Image 30000 is the pattern with which PaintOcrPreview draws its frame.
    for (UINT id : {515u, 30000u, 30001u, 30002u, 30007u, 30008u, 30009u, 130u, 133u}) {
        CString path;
        path.Format("%s%u.png", base.GetString(), id);
        AfxGetResources().AddImage(id, path);
    }
}
