// The scan dialog.
#include "raster/dialogs/scandlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/lengthfmt.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/traster.h"

namespace {

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = WS_TABSTOP,
                bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

// Halves round up for either sign, because floor is used instead of a plain cast: 2.5 becomes 3
// and -2.5 becomes -2.
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// The three accessors below hold state shared by every instance of the dialog. As function-local
// statics they are built on first use, so a setter may run during another file's static
// initialisation. An empty function here means the default query.
CDScanImage::CapsQuery& Query() {
    static CDScanImage::CapsQuery q;
    return q;
}
CDScanImage::PreviewScan& Preview() {
    static CDScanImage::PreviewScan p;
    return p;
}
// Outlives the dialog: OnOK fills it and the next OnInitDialog reads it. Null means that nothing
// has been stored or that it was cleared.
std::unique_ptr<CScanSettings>& LastSettings() {
    static std::unique_ptr<CScanSettings> s;
    return s;
}

// Used by OnPreview when no preview function is set. A failed scan returns before the clean-up
// below, so the raster's path is looked at only after success.
BOOL DefaultPreview(CTRaster& raster, const CScanSettings& request) {
    const CScanSettings s(request, true);
    if (!ScanRaster(raster, CString(), &s)) return FALSE;
    // The preview keeps its pixels in memory; the scanner's page file is not needed.
    const CString path = raster.GetPath();
    // A page scanned to a file has a path made of the six characters "TWAIN_" and the file name,
    // so "TWAIN_p1.tmp" removes "p1.tmp". A path without the prefix is left alone, since it would
    // not be the scanner's own file.
    if (path.Left(6) == "TWAIN_") std::remove(path.Mid(6).GetString());
    return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDScanImage, CBCGPDialog)
    ON_CBN_SELCHANGE(IDC_FORMAT, &CDScanImage::OnFormatChange)
    ON_BN_CLICKED(IDC_PREVIEW, &CDScanImage::OnPreview)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDScanImage::CDScanImage(CWnd* pParent) : CBCGPDialog(IDD, pParent) {
    // A template already registered under this id is kept, so registering another one first
    // replaces the layout.
    if (!AfxGetResources().GetDialog(IDD)) RegisterTemplate();
}

CDScanImage::~CDScanImage() = default;

// The preview group box is hidden and stays so: OnInitDialog only reads its rectangle to place the
// preview, which OnPaint draws directly on the dialog.
AFX_DLGTEMPLATE CDScanImage::Template() {
    AFX_DLGTEMPLATE t;
    t.id = IDD;
    t.caption = "Acquire image from scanner";
    t.size = CSize(275, 230);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Picture type:", 7, 7, 80, 8, 0),
        Ctl(IDC_PICTURETYPE, AfxCtl::ComboBox, "", 7, 17, 90, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Resolution:", 7, 37, 80, 8, 0),
        Ctl(IDC_RESOLUTION, AfxCtl::ComboBox, "", 7, 47, 90, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Format:", 7, 67, 80, 8, 0),
        Ctl(IDC_FORMAT, AfxCtl::ComboBox, "", 7, 77, 90, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_MULTIPAGE, AfxCtl::CheckBox, "Multi page", 7, 97, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP),
        Ctl(IDC_THRESHOLDLABEL, AfxCtl::Static, "Threshold:", 7, 115, 50, 8, 0, true),
        Ctl(IDC_THRESHOLD, AfxCtl::Slider, "", 7, 125, 70, 15, TBS_HORZ, true),
        Ctl(IDC_THRESHOLDVALUE, AfxCtl::Static, "0", 80, 128, 17, 8, 0, true),
        Ctl(IDC_PREVIEW, AfxCtl::Button, "Preview", 7, 170, 90, 14),
        Ctl(IDOK, AfxCtl::Button, "Scan", 7, 190, 90, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 7, 209, 90, 14),
        Ctl(IDC_PREVIEWAREA, AfxCtl::GroupBox, "", 105, 7, 163, 216, 0, true),
    };
    return t;
}

void CDScanImage::RegisterTemplate() { AfxGetResources().AddDialog(Template()); }

// Hands back the replaced function, so a caller can put it back with a second call. Setting it
// affects dialogs initialised afterwards, as OnInitDialog asks for the capabilities once.
CDScanImage::CapsQuery CDScanImage::SetCapsQuery(CapsQuery query) {
    CapsQuery old = std::move(Query());
    Query() = std::move(query);
    return old;
}

CDScanImage::PreviewScan CDScanImage::SetPreviewScan(PreviewScan scan) {
    PreviewScan old = std::move(Preview());
    Preview() = std::move(scan);
    return old;
}

// The settings stay owned by the static. The pointer is good only until the next successful OnOK
// or ClearLastScanSettings, so copy what must last longer.
const CScanSettings* CDScanImage::GetLastScanSettings() { return LastSettings().get(); }
void CDScanImage::ClearLastScanSettings() { LastSettings().reset(); }

// Entries 0 and 1 are the current and default values, so the choices start at index 2. For a range
// such as {300, 300, 75, 0, 600} the result is 75, 100, 200, 300, 400, 500, 600.
std::vector<int> CDScanImage::ResolutionList(const CScanCapList& list) {
    const std::vector<int>& v = list.values;
    std::vector<int> out;
    if (v.size() < 3) {
        // A setting without choices: its one value.
        if (!v.empty() && v[0] > 0) out.push_back(v[0]);
        return out;
    }
    if (!list.enumeration && v.size() >= 5 && v[3] == 0) {
        const int lo = v[2], hi = v[4];
        out.push_back(lo);
        // An empty or reversed range gives just the minimum.
        if (hi <= lo) return out;
        // Steps of 100 dpi below the maximum; a driver claiming an absurd
        // range gets coarser steps so the list stays a list.
        constexpr long long kMaxSteps = 1000;
        const long long span = static_cast<long long>(hi) - lo;
        // The coarser step is rounded up to a multiple of 100. A span of 250050 exceeds 1000 steps
        // of 100, so 250050 / 1000 = 250 becomes a step of 300, about 833 entries.
        const long long step = span / 100 > kMaxSteps ? (span / kMaxSteps + 99) / 100 * 100 : 100;
        std::vector<int> between;
        // Counting down from the maximum keeps the steps aligned to it; the reversed insert then
        // makes the list ascending. The strict r > lo prevents a second entry for the minimum. The
        // 64-bit counter cannot overflow when the limits are near the ends of int.
        for (long long r = static_cast<long long>(hi) - step; r > lo; r -= step) between.push_back(static_cast<int>(r));
        out.insert(out.end(), between.rbegin(), between.rend());
        out.push_back(hi);
        return out;
    }
    // Items keep the order of the capability list, and zero or negative ones are dropped.
    for (size_t i = 2; i < v.size(); ++i)
        if (v[i] > 0) out.push_back(v[i]);
    return out;
}

// Pixels per millimetre, taken from the height alone. It holds for the width too because
// OnInitDialog gives the preview the proportions of the scan bed. The 1.0 avoids a division by
// zero while no capabilities are known.
double CDScanImage::Scale() const {
    return m_caps.maxHeight > 0 ? static_cast<double>(m_rcPreview.Height()) / m_caps.maxHeight : 1.0;
}

// Rounds each edge by itself. With 2 pixels per millimetre and a preview starting at x = 10, an
// area edge at 50 mm lands on pixel 110.
CRect CDScanImage::AreaToFrame(const CRect& a) const {
    const double s = Scale();
    return CRect(m_rcPreview.left + Round(a.left * s), m_rcPreview.top + Round(a.top * s),
                 m_rcPreview.left + Round(a.right * s), m_rcPreview.top + Round(a.bottom * s));
}

// The result is in whole millimetres, so converting an area to a frame and back may change it
// slightly; OnMouseMove allows for this when a frame is moved.
CRect CDScanImage::FrameToArea(const CRect& f) const {
    const double s = Scale();
    return CRect(Round((f.left - m_rcPreview.left) / s), Round((f.top - m_rcPreview.top) / s),
                 Round((f.right - m_rcPreview.left) / s), Round((f.bottom - m_rcPreview.top) / s));
}

BOOL CDScanImage::OnInitDialog() {
    CBCGPDialog::OnInitDialog();
    m_caps = CScanCaps();
    const BOOL ok = Query() ? Query()(m_caps) : QueryTwainCaps(m_caps);
    // Both dimensions are divisors below, so a scanner that reports no size ends the dialog here,
    // before the lists are filled or the timer starts.
    if (!ok || m_caps.maxWidth <= 0 || m_caps.maxHeight <= 0) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_rcArea = CRect(0, 0, m_caps.maxWidth, m_caps.maxHeight);
    // The preview: the hidden box shrunk about its centre to the scan bed's shape.
    CRect box;
    GetDlgItem(IDC_PREVIEWAREA)->GetWindowRect(&box);
    ScreenToClient(&box);
    // Width over height decides which side of the box limits the preview. A 216 x 297 mm bed in a
    // box of 200 x 400 pixels keeps the width of 200, gets a height of 275 and starts 62 pixels
    // below the top of the box.
    const double bed = static_cast<double>(m_caps.maxWidth) / m_caps.maxHeight;
    CRect p = box;
    if (box.Height() > 0 && static_cast<double>(box.Width()) / box.Height() > bed) {
        const int w = Round(box.Height() * bed);
        p.left = box.left + (box.Width() - w) / 2;
        p.right = p.left + w;
    } else {
        const int h = Round(box.Width() / bed);
        p.top = box.top + (box.Height() - h) / 2;
        p.bottom = p.top + h;
    }
    m_rcPreview = p;
    // The full preview stands for the full bed, matching the m_rcArea set above. The two
    // rectangles describe one selection in different units and must change together.
    m_rcFrame = m_rcPreview;

    auto* types = static_cast<CComboBox*>(GetDlgItem(IDC_PICTURETYPE));
    const struct {
        int type;
        UINT id;
        LPCTSTR text;
    } kinds[] = {{kScanBlackWhite, IDS_BLACKWHITE, "1-bit Black/White"},
                 {kScanGrey, IDS_GREY, "8-bit gray scale"},
                 {kScanRgb, IDS_COLOUR, "24-bit color"}};
    // Entry i of the combo box must stay m_pictureTypes[i], since OnOK and DrawPreview look the
    // type up by selection index. Types missing from the mask take no entry, and the combo box
    // must not sort.
    m_pictureTypes.clear();
    for (const auto& k : kinds)
        if (m_caps.pixelTypeMask & (1 << k.type)) {
            types->AddString(AfxLoadStringOr(k.id, k.text));
            m_pictureTypes.push_back(k.type);
        }
    if (!m_pictureTypes.empty()) types->SetCurSel(0);

    auto* res = static_cast<CComboBox*>(GetDlgItem(IDC_RESOLUTION));
    m_resolutions = ResolutionList(m_caps.resolution);
    int best = -1;
    for (size_t i = 0; i < m_resolutions.size(); ++i) {
        CString s;
        s.Format("%d dpi", m_resolutions[i]);
        res->AddString(s);
        // Preselects the resolution nearest to 300 dpi. The strict comparison keeps the earlier
        // one on a tie, so 200 wins over 400 when both are offered in that order.
        if (best < 0 || std::abs(m_resolutions[i] - 300) < std::abs(m_resolutions[static_cast<size_t>(best)] - 300))
            best = static_cast<int>(i);
    }
    if (best >= 0) res->SetCurSel(best);

    auto* formats = static_cast<CComboBox*>(GetDlgItem(IDC_FORMAT));
    const CString programUnit = GetRasterDialogsHost().GetUnit();
    auto len = [&programUnit](int mm) { return FormatLength(mm, 0, TRUE, "", "", -1, programUnit); };
    CString f;
    // The strings returned by len are temporaries that live until the end of the whole statement,
    // which keeps the GetString pointers valid during Format.
    f.Format("Max (%s X %s)", len(m_caps.maxWidth).GetString(), len(m_caps.maxHeight).GetString());
    formats->AddString(f);
    f.Format("A4 (%s X %s)", len(210).GetString(), len(297).GetString());
    formats->AddString(f);
    f.Format("A5 (%s X %s)", len(148).GetString(), len(210).GetString());
    formats->AddString(f);
    formats->SetCurSel(0);

    // Runs after the lists are filled, because the stored values are matched against their
    // entries. A type or resolution this scanner does not offer leaves the default selection. The
    // stored frame is in millimetres, so the pixel frame is worked out anew for this preview.
    if (const CScanSettings* last = GetLastScanSettings()) {
        m_rcArea = CRect(last->frame);
        m_rcFrame = AreaToFrame(m_rcArea);
        for (size_t i = 0; i < m_pictureTypes.size(); ++i)
            if (m_pictureTypes[i] == last->pixelType) types->SetCurSel(static_cast<int>(i));
        for (size_t i = 0; i < m_resolutions.size(); ++i)
            if (m_resolutions[i] == last->resolution) res->SetCurSel(static_cast<int>(i));
    }
    SetTimer(kTimerId, kTimerMs);
    return TRUE;
}

void CDScanImage::OnDestroy() {
    KillTimer(kTimerId);
    if (m_bDragging) ReleaseCapture();
    m_bDragging = FALSE;
}

// Anything but the A4 and A5 entries, including no selection, selects the whole bed.
void CDScanImage::OnFormatChange() {
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_FORMAT))->GetCurSel();
    if (sel == 1) m_rcArea = CRect(0, 0, 210, 297);
    else if (sel == 2) m_rcArea = CRect(0, 0, 148, 210);
    else m_rcArea = CRect(0, 0, m_caps.maxWidth, m_caps.maxHeight);
    const double s = Scale();
    // The frame is put at the preview's top left corner, where the area's origin lies. At 1.5
    // pixels per millimetre A5 becomes 222 x 315 pixels.
    m_rcFrame = CRect(m_rcPreview.TopLeft(), CSize(Round(m_rcArea.Width() * s), Round(m_rcArea.Height() * s)));
    Invalidate(FALSE);
}

// Numbers run from the top row down: 1 is top left, 9 bottom right. For a frame from x = 100 to
// 200 the left border covers 100 to 103 and the right one 196 to 199, as the right and bottom
// edges are exclusive.
int CDScanImage::GripAt(CPoint pt) const {
    if (!m_rcFrame.PtInRect(pt)) return 0;
    CRect inner = m_rcFrame;
    inner.DeflateRect(4, 4);
    if (inner.PtInRect(pt)) return 5;
    const bool left = pt.x < m_rcFrame.left + 4, right = pt.x >= m_rcFrame.right - 4;
    const bool top = pt.y < m_rcFrame.top + 4, bottom = pt.y >= m_rcFrame.bottom - 4;
    // Corners go before edges, since a corner point also satisfies both edge tests. What remains
    // at the end can only be the bottom edge.
    if (top && left) return 1;
    if (top && right) return 3;
    if (bottom && left) return 7;
    if (bottom && right) return 9;
    if (top) return 2;
    if (left) return 4;
    if (right) return 6;
    return 8;
}

// Without a drag this only tracks the grip and its cursor. During a drag the grip chosen in
// OnLButtonDown stays fixed, even if the pointer leaves the border.
void CDScanImage::OnMouseMove(UINT, CPoint point) {
    if (!m_bDragging) {
        m_nGrip = GripAt(point);
        LPCTSTR shape = IDC_ARROW;
        switch (m_nGrip) {
        case 5: shape = IDC_SIZEALL; break;
        case 1: case 9: shape = IDC_SIZENWSE; break;
        case 3: case 7: shape = IDC_SIZENESW; break;
        case 2: case 8: shape = IDC_SIZENS; break;
        case 4: case 6: shape = IDC_SIZEWE; break;
        default: break;
        }
        SetCursor(LoadCursor(nullptr, shape));
        return;
    }
    // Mouse capture delivers points outside the preview too, even negative ones. Clamping them
    // stops the movement at the preview's edge.
    CPoint p(std::clamp(point.x, m_rcPreview.left, m_rcPreview.right),
             std::clamp(point.y, m_rcPreview.top, m_rcPreview.bottom));
    const int dx = p.x - m_ptLast.x, dy = p.y - m_ptLast.y;
    if (dx == 0 && dy == 0) return;
    m_ptLast = p;
    CRect f = m_rcFrame;
    switch (m_nGrip) {
    case 1: f.left += dx; f.top += dy; break;
    case 2: f.top += dy; break;
    case 3: f.right += dx; f.top += dy; break;
    case 4: f.left += dx; break;
    case 5: f.OffsetRect(dx, dy); break;
    case 6: f.right += dx; break;
    case 7: f.left += dx; f.bottom += dy; break;
    case 8: f.bottom += dy; break;
    case 9: f.right += dx; f.bottom += dy; break;
    default: return;
    }
    // A moved frame is not trimmed, because cutting off one edge would change its size; a step
    // that would leave the preview is refused as a whole below.
    if (m_nGrip != 5) {
        // A dragged edge stops at the preview's edge.
        f.left = std::max(f.left, m_rcPreview.left);
        f.top = std::max(f.top, m_rcPreview.top);
        f.right = std::min(f.right, m_rcPreview.right);
        f.bottom = std::min(f.bottom, m_rcPreview.bottom);
    }
    // Only a real frame wholly inside the preview is taken.
    const bool inside = f.left >= m_rcPreview.left && f.top >= m_rcPreview.top && f.right <= m_rcPreview.right &&
                        f.bottom <= m_rcPreview.bottom;
    // Refusing an empty or reversed frame keeps an edge from being dragged past the opposite one.
    if (!inside || f.left >= f.right || f.top >= f.bottom || f == m_rcFrame) return;
    m_rcFrame = f;
    // A move takes only the new corner from the pixels and keeps the size in millimetres, which
    // rounding would otherwise alter: at 0.7 pixels per millimetre, 148 mm is drawn as 104 pixels
    // and would come back as 149 mm.
    if (m_nGrip == 5) {
        const CRect a = FrameToArea(f);
        m_rcArea = CRect(a.TopLeft(), m_rcArea.Size());
    } else {
        m_rcArea = FrameToArea(f);
    }
    Invalidate(FALSE);
}

// Capture keeps the moves and the button release coming when the pointer leaves the window. The
// drag cursor stays because OnMouseMove sets no cursor while dragging.
void CDScanImage::OnLButtonDown(UINT, CPoint point) {
    m_nGrip = GripAt(point);
    if (!m_nGrip) return;
    m_bDragging = TRUE;
    m_ptLast = point;
    SetCapture();
    SetCursor(AfxLoadCursor(IDC_DRAG_CURSOR));
}

// Ignores a release whose press was outside the frame, when no capture was taken.
void CDScanImage::OnLButtonUp(UINT, CPoint) {
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    ReleaseCapture();
}

// Redraws just the outline instead of invalidating, which spares the pixel loop of DrawPreview on
// each tick. The phase wraps at 8, the width of the pattern, so the motion has no jump.
void CDScanImage::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerId) return;
    m_nPhase = (m_nPhase + 1) % 8;
    CClientDC dc(this);
    DrawOutline(&dc);
}

void CDScanImage::OnPreview() {
    // The old image goes first, so a failed scan leaves a white preview rather than an outdated
    // one.
    m_pPreview.reset();
    CScanSettings req;
    req.resolution = 0;
    // Colour is requested whatever picture type is selected, because DrawPreview derives the grey
    // and black/white views from it.
    req.pixelType = kScanRgb;
    req.morePages = 0;
    req.frame = RECT{0, 0, 0, 0};
    auto raster = std::make_unique<CTRaster>();
    const BOOL ok = Preview() ? Preview()(*raster, req) : DefaultPreview(*raster, req);
    if (ok && raster->GetPageCount() > 0 && m_rcPreview.Width() > 0 && m_rcPreview.Height() > 0) {
        // Scaled to the preview's pixel size so that DrawPreview can copy pixels one to one.
        raster->Resize(m_rcPreview.Width(), m_rcPreview.Height(), 0);
        m_pPreview = std::move(raster);
    }
    Invalidate(FALSE);
}

void CDScanImage::OnPaint() {
    CPaintDC dc(this);
    DrawPreview(&dc);
    DrawOutline(&dc);
}

// Shows the scan as the selected picture type would look, or plain white when there is none. The
// conversion works on a copy, so m_pPreview keeps its colours.
void CDScanImage::DrawPreview(CDC* dc) {
    CRect border = m_rcPreview;
    border.InflateRect(1, 1);
    dc->Draw3dRect(&border, RGB(128, 128, 128), RGB(255, 255, 255));
    const int w = m_rcPreview.Width(), h = m_rcPreview.Height();
    if (!m_pPreview || w <= 0 || h <= 0) {
        dc->FillSolidRect(&m_rcPreview, RGB(255, 255, 255));
        return;
    }
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_THRESHOLD));
    const int threshold = slider ? slider->GetPos() : 0;
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_PICTURETYPE))->GetCurSel();
    const int type = sel >= 0 && sel < static_cast<int>(m_pictureTypes.size()) ? m_pictureTypes[static_cast<size_t>(sel)] : kScanRgb;
    const CSize size = m_pPreview->GetSize();
    // Starts out white, so any part the raster does not cover is drawn white.
    std::vector<DWORD> px(static_cast<size_t>(w) * h, 0xFFFFFF);
    for (int y = 0; y < h && y < size.cy; ++y)
        for (int x = 0; x < w && x < size.cx; ++x) {
            const COLORREF c = m_pPreview->GetPixelColor(x, y);
            int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            if (type != kScanRgb) {
                // The weights add up to 100, so white stays 255. Pure red gives 255 * 30 / 100 =
                // 76, which is black at a threshold of 100; a grey equal to the threshold is black
                // too.
                const int grey = (r * 30 + g * 59 + b * 11) / 100;
                r = g = b = type == kScanBlackWhite ? (grey > threshold ? 255 : 0) : grey;
            }
            // COLORREF has red in its low byte, while the 32-bit bitmap wants it in the third, so
            // red 0x0000FF becomes 0xFF0000.
            px[static_cast<size_t>(y) * w + x] = (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | b;
        }
    CBitmap bmp;
    if (!bmp.CreateBitmap(w, h, 1, 32, px.data())) return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc)) return;
    CBitmap* old = mem.SelectObject(&bmp);
    dc->BitBlt(m_rcPreview.left, m_rcPreview.top, w, h, &mem, 0, 0, SRCCOPY);
    // A bitmap must not be deleted while selected into a device context, so the old one goes back
    // first.
    mem.SelectObject(old);
}

// The 8 x 8 pattern has squares of 4 pixels, white at the top left and black beside it. Its opaque
// pixels fully replace the outline of the previous phase.
void CDScanImage::DrawOutline(CDC* dc) {
    // A marching outline: a checker brush whose origin steps with the timer.
    CBitmap pattern;
    DWORD bits[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bits[y * 8 + x] = ((x / 4 + y / 4) & 1) ? 0x000000 : 0xFFFFFF;
    if (!pattern.CreateBitmap(8, 8, 1, 32, bits)) return;
    CBrush brush;
    if (!brush.CreatePatternBrush(&pattern)) return;
    // The origin must be set before FrameRect, as it decides how the pattern is laid along the
    // outline.
    dc->SetBrushOrg(m_nPhase, 0);
    dc->FrameRect(&m_rcFrame, &brush);
}

// Stores the choices before closing the dialog, so they are ready when DoModal returns. If the
// data exchange fails the dialog stays open, and Cancel leaves the earlier settings as they were.
void CDScanImage::OnOK() {
    if (!UpdateData(TRUE)) return;
    auto s = std::make_unique<CScanSettings>();
    const int rsel = static_cast<CComboBox*>(GetDlgItem(IDC_RESOLUTION))->GetCurSel();
    s->resolution = rsel >= 0 && rsel < static_cast<int>(m_resolutions.size()) ? m_resolutions[static_cast<size_t>(rsel)] : 0;
    // The entry's own pixel type (the list holds only the types the scanner offers).
    const int tsel = static_cast<CComboBox*>(GetDlgItem(IDC_PICTURETYPE))->GetCurSel();
    // With no valid selection the scan falls back to black and white, while DrawPreview falls back
    // to colour.
    s->pixelType = tsel >= 0 && tsel < static_cast<int>(m_pictureTypes.size()) ? m_pictureTypes[static_cast<size_t>(tsel)] : kScanBlackWhite;
    m_bMultiPage = IsDlgButtonChecked(IDC_MULTIPAGE) ? TRUE : FALSE;
    s->morePages = m_bMultiPage ? 1 : 0;
    s->frame = RECT{m_rcArea.left, m_rcArea.top, m_rcArea.right, m_rcArea.bottom};
    s->brightness = CScanSettings::kCurrent;
    s->threshold = CScanSettings::kCurrent;
    // Frees the previous settings, so pointers obtained earlier from GetLastScanSettings end here.
    LastSettings() = std::move(s);
    EndDialog(IDOK);
}
