/*
 * Runs a manual comparison from two pending drawings to an opened result. Open takes the package
 * and calls Place, which renders both drawings into coloured pictures at one scale. Compare
 * renders them again over the area the two pictures cover, shifted by the distance the revision's
 * picture has moved since Place. Once the window exists, every ending goes through DestroyWindow,
 * and PostNcDestroy then closes the adjustment document and deletes the object. After a call that
 * may destroy the window, only local variables may be used.
 */
#include "output/dialogs/manadjust.h"

#include <algorithm>
#include <memory>

#include "cadexchange/tdwg.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "output/comparedrawings.h"
#include "output/comparelegend.h"
#include "output/comparerender.h"
#include "raster/craster.h"
#include "vector/entwmf.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"

namespace {

using D = CDManAd;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr char kClosedText[] = "The original or the revision drawing has been closed.";

// The common scale of two DWG drawings in model space: the widest drawing
// over the width of the union of their model extents.
void SetCommonScale(CCompareDwgScales& scales, int widest) {
    // The extents are read only when the scales are active; otherwise both drawings keep the scale
    // they have.
    if (!scales.IsActive()) return;
    C3DRect u = scales.Dwg(0)->GetLayoutExtents(-1);
    const C3DRect b = scales.Dwg(1)->GetLayoutExtents(-1);
    u.Union(b.p1.x, b.p1.y, b.p1.z, b.p2.x, b.p2.y, b.p2.z);
    const double width = u.p2.x - u.p1.x;
    // With x extents of 0 to 300 and 200 to 500 the union is 500 wide, so a widest drawing of
    // 1000000 world units gives a scale of 2000 for both. An empty union would divide by zero, so
    // it leaves the scale alone.
    if (width > 0) scales.SetBoth(widest / width);
}

}  // namespace

AFX_DLGTEMPLATE ManAdTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Manual adjustment";
    t.size = CSize(120, 76);
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {
        Ctl(D::IDC_TOOL, AfxCtl::Button, "", 7, 7, 24, 24, WS_TABSTOP),
        Ctl(D::IDC_ORIGINAL, AfxCtl::Static, "", 40, 9, 12, 8, SS_BLACKFRAME),
        Ctl(1000, AfxCtl::Static, "Original", 56, 9, 56, 8),
        Ctl(D::IDC_REVISION, AfxCtl::Static, "", 40, 21, 12, 8, SS_BLACKFRAME),
        Ctl(1001, AfxCtl::Static, "Revision", 56, 21, 56, 8),
        Ctl(IDOK, AfxCtl::Button, "Compare", 7, 55, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 63, 55, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDManAd, CProgramDialog)

BEGIN_MESSAGE_MAP(CDManAd, CProgramDialog)
    ON_BN_CLICKED(CDManAd::IDC_TOOL, &CDManAd::OnToolButton)
    ON_WM_CLOSE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CDManAd::CDManAd(CQentXPView* view) : CProgramDialog(IDD, nullptr), m_pView(view) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(ManAdTemplate());
}

CDManAd* CDManAd::Open(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    // A reference to the host's own pointer, so clearing it below also clears the host's slot.
    CDocPackage*& pending = GetDocumentHost().PendingPackage();
    if (!doc || !pending || !pending->pSources[0] || !pending->pSources[1]) return nullptr;
    std::unique_ptr<CDManAd> window(new CDManAd(view));
    // A source of another document type becomes null here.
    window->m_pOriginal = dynamic_cast<CQentXPDoc*>(pending->pSources[0]);
    window->m_pRevision = dynamic_cast<CQentXPDoc*>(pending->pSources[1]);
    // The package is used up even if opening fails further down; its two document pointers have
    // been copied out by then.
    delete pending;
    pending = nullptr;
    // Both checks run before Create, so a failure shows its message without a window ever
    // appearing, and the unique_ptr frees the object.
    if (!window->DrawingsOpen() || !window->Place()) return nullptr;
    if (!window->Create(IDD, AfxGetMainWnd())) return nullptr;
    // From here on the window owns itself and is deleted in PostNcDestroy.
    return window.release();
}

CDManAd::~CDManAd() {
    if (m_hWnd) {
        // DestroyWindow reaches PostNcDestroy before it returns. The flag keeps that call from
        // closing the document and from deleting the object a second time.
        m_bDocumentGoing = TRUE;
        DestroyWindow();
    }
}

CEntity* CDManAd::GetRevisionEntity() { return m_pRevisionPicture; }

// Without a picture the result is an empty rectangle at 0, 0. Normalizing makes the top left
// corner comparable between calls.
CRect CDManAd::Placement(CEntityWmf* picture) const {
    RECT r{};
    if (picture) picture->GetBitmapPlacement(&r);
    CRect out(r);
    out.NormalizeRect();
    return out;
}

// If the window exists when this returns FALSE, the object has already been deleted with it, so
// callers must return at once.
BOOL CDManAd::DrawingsOpen() {
    if (IsDocumentOpen(m_pOriginal) && IsDocumentOpen(m_pRevision)) return TRUE;
    AfxMessageBox(kClosedText, MB_ICONEXCLAMATION);
    if (m_hWnd) DestroyWindow();
    return FALSE;
}

BOOL CDManAd::Place() {
    CQentXPDoc* doc = m_pView->GetDocument();
    if (!doc || !doc->m_pVdb) return FALSE;
    const CSize s1 = m_pOriginal->GetDrawingSize(), s2 = m_pRevision->GetDrawingSize();
    m_nWidest = std::max(s1.cx, s2.cx);
    m_nHighest = std::max(s1.cy, s2.cy);
    CUndoSuspender quiet;
    // Both rasters are finished before a picture is added, so a failure on the second drawing does
    // not leave the first one's picture alone in the document.
    std::unique_ptr<CRaster> rasters[2];
    {
        CCompareDwgScales scales(m_pOriginal, m_pRevision);
        SetCommonScale(scales, m_nWidest);
        CQentXPDoc* docs[2] = {m_pOriginal, m_pRevision};
        for (int i = 0; i < 2; ++i) {
            const CSize size = docs[i]->GetDrawingSize();
            CString error;
            // A very small drawing may come to 0 pixels; the raster is kept at least 1 x 1.
            rasters[i].reset(RenderFirstView(docs[i], std::max(1, WorldToComparePixels(size.cx)),
                                             std::max(1, WorldToComparePixels(size.cy)), CRect(), &error));
            if (!rasters[i]) {
                AfxMessageBox(error, MB_ICONEXCLAMATION);
                return FALSE;
            }
        }
    }
    // Index 0 is the original and 1 the revision; OnPaint repeats these colours for the legend and
    // must stay in step.
    const COLORREF colours[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};
    const DWORD flags[2] = {kComparePictureFlags, kRevisionFlags};
    CEntityWmf* pictures[2] = {};
    for (int i = 0; i < 2; ++i) {
        const CSize px = rasters[i]->GetSize();
        pictures[i] = AddComparePicture(doc->m_pVdb, rasters[i]->ToMetafile(px.cx, px.cy, kCompareDpi), colours[i], flags[i]);
    }
    m_pOriginalPicture = pictures[0];
    m_pRevisionPicture = pictures[1];
    doc->CDocument::UpdateAllViews(nullptr);
    // The alignment window on the centre of the pictures.
    RECT a{}, b{};
    m_pOriginalPicture->GetBoundRect(&a, 0);
    m_pRevisionPicture->GetBoundRect(&b, 0);
    CRect all;
    all.UnionRect(&a, &b);
    all.NormalizeRect();
    const CPoint c = all.CenterPoint();
    // A centre of (1000000, 800000) gives a square from (750000, 550000) to (1250000, 1050000).
    m_rcAlign.SetRect(c.x - kAlignHalfSide, c.y - kAlignHalfSide, c.x + kAlignHalfSide, c.y + kAlignHalfSide);
    // The starting point from which Compare measures the user's move, so it must be taken before
    // the tool can move the picture.
    m_ptRevisionAt = Placement(m_pRevisionPicture).TopLeft();
    return TRUE;
}

BOOL CDManAd::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    if (auto* tool = static_cast<CButton*>(GetDlgItem(IDC_TOOL)))
        if (HBITMAP icon = AfxLoadBitmap(kIconFixMan)) tool->SetBitmap(icon);
    // At the right edge of the main window's client area, at its top.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
        CRect client, mine;
        main->GetClientRect(&client);
        // A popup window is positioned in screen coordinates, so the client area is converted
        // first. With its right edge at 1920 and a window 200 wide, the left edge goes to 1720.
        main->ClientToScreen(&client);
        GetWindowRect(&mine);
        SetWindowPos(nullptr, client.right - mine.Width(), client.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The template has no WS_VISIBLE, so the modeless window would stay hidden without this call.
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CDManAd::OnToolButton() {
    if (!DrawingsOpen()) return;
    if (!m_pView) return;
    CTool* tool = m_pView->GetTool();
    // The tool is not set again when it is already active. The focus then leaves the button so
    // that keys reach the view.
    if (!tool || tool->GetToolId() != kToolFixMan) m_pView->SetTool(kToolFixMan);
    if (m_pView->m_hWnd) m_pView->SetFocus();
}

void CDManAd::OnPaint() {
    CPaintDC dc(this);
    const int ids[2] = {IDC_ORIGINAL, IDC_REVISION};
    const COLORREF colours[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 2; ++i) {
        CWnd* swatch = GetDlgItem(ids[i]);
        if (!swatch) continue;
        CRect r;
        swatch->GetWindowRect(&r);
        ScreenToClient(&r);
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        // One pixel less on each side keeps the 3D edge visible around the colour.
        r.DeflateRect(1, 1);
        dc.FillSolidRect(&r, colours[i]);
    }
}

BOOL CDManAd::Compare() {
    if (!DrawingsOpen()) return FALSE;
    CWaitCursor wait;
    // Hidden rather than destroyed, because the members are needed until the result is open.
    ShowWindow(SW_HIDE);
    CRect area = Placement(m_pOriginalPicture);
    const CRect revisionNow = Placement(m_pRevisionPicture);
    // The union takes the pictures where they lie now, so parts of either one that stick out after
    // the move are still rendered.
    area.UnionRect(&area, &revisionNow);
    area.InflateRect(kCompareMargin, kCompareMargin);
    const int w = std::max(1, WorldToComparePixels(area.Width()));
    const int h = std::max(1, WorldToComparePixels(area.Height()));
    // The revision lies in its raster moved as the user moved its picture.
    CRect revisionArea = area;
    // If the picture was placed at x = 100000 and now lies at 130000, the offset is -30000. The
    // revision is then rendered from 30000 further left, and its content appears that much further
    // right in the raster, as the user saw it.
    revisionArea.OffsetRect(m_ptRevisionAt - revisionNow.TopLeft());
    std::unique_ptr<CRaster> original, revision;
    CString error;
    {
        CCompareDwgScales scales(m_pOriginal, m_pRevision);
        // The same width as in Place, so distances moved on the pictures also hold for these
        // rasters.
        SetCommonScale(scales, m_nWidest);
        original.reset(RenderFirstView(m_pOriginal, w, h, area, &error));
        // Skipped after a failure of the original, so the message shown is the one for the first
        // error.
        if (original) revision.reset(RenderFirstView(m_pRevision, w, h, revisionArea, &error));
    }
    if (!original || !revision) {
        AfxMessageBox(error, MB_ICONEXCLAMATION);
        DestroyWindow();
        return FALSE;
    }
    // The rasters start at the area's top left corner, so the centre is taken relative to it
    // before it is converted to pixels.
    const CPoint centre((m_rcAlign.CenterPoint().x - area.left) / kWorldPerInch * kCompareDpi,
                        (m_rcAlign.CenterPoint().y - area.top) / kWorldPerInch * kCompareDpi);
    revision->AutoAlign(original.get(), kAlignSearch, centre.x, centre.y, WorldToComparePixels(m_rcAlign.Width()));
    const BOOL compared = OpenComparisonResult(original.get(), revision.get(), w, h, kCompareDpi);
    // The result is already in a local variable, since this call deletes the object.
    DestroyWindow();
    return compared;
}

// The base handlers are not called: EndDialog only hides a modeless dialog and would leave the
// object alive.
void CDManAd::OnOK() { Compare(); }
void CDManAd::OnCancel() { DestroyWindow(); }
void CDManAd::OnClose() { DestroyWindow(); }

void CDManAd::PostNcDestroy() {
    // Returns when the destructor is already running or the ending has begun; otherwise the object
    // would be deleted twice.
    if (m_bDocumentGoing || m_bEnded) return;
    m_bEnded = TRUE;
    // The adjustment document forgets the window and closes; then it goes.
    CQentXPDoc* doc = m_pView && ::IsWindow(m_pView->m_hWnd) ? m_pView->GetDocument() : nullptr;
    if (doc && doc->m_pManAdjust == this) {
        // The document must forget the window before it closes, or closing it could reach an
        // object that is about to be deleted.
        ManualAdjustmentClosed(doc);
        doc->OnCloseDocument();
    }
    delete this;
}
