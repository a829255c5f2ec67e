/*
 * Lets the user choose the raster's pen colour, either in the colour dialog or by clicking a point
 * on the screen. The colour lives in the raster: both ways change it there and then repaint the
 * swatch, which reads it back. Picking depends on a mouse capture that is taken at start, given up
 * around the colour dialog and over this dialog's own controls, and dropped on destruction.
 */
#include "output/dialogs/fillcolor.h"

#include "afxdlgs.h"
#include "output/dialogs/swatch.h"
#include "raster/traster.h"
#include "view/tools/toolprops.h"

AFX_DLGTEMPLATE FillColorTemplate() {
    using D = CDFillColor;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Select color";
    t.size = CSize(160, 74);
    t.items = {
        AfxDlgItem(-1, AfxCtl::Static, "Selected color:", 7, 9, 60, 8),
        AfxDlgItem(D::IDC_SWATCH, AfxCtl::Static, "", 70, 7, 83, 14, SS_BLACKFRAME),
        AfxDlgItem(D::IDC_SELECT, AfxCtl::Button, "Select color...", 70, 27, 83, 14, WS_TABSTOP),
        AfxDlgItem(IDOK, AfxCtl::Button, "Fill", 7, 53, 70, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 83, 53, 70, 14, WS_TABSTOP),
    };
    return t;
}

BEGIN_MESSAGE_MAP(CFillColorSwatch, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CFillColorSwatch::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // With no owner or no raster the swatch is painted black.
    const CTRaster* raster = m_pOwner ? m_pOwner->GetRaster() : nullptr;
    DrawColorSwatch(dc, r, raster ? raster->GetPenColor() : RGB(0, 0, 0));
}

IMPLEMENT_DYNAMIC(CDFillColor, CProgramDialog)

BEGIN_MESSAGE_MAP(CDFillColor, CProgramDialog)
    ON_BN_CLICKED(IDC_SELECT, &CDFillColor::OnSelect)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDFillColor::CDFillColor(CTRaster* raster, CWnd* parent) : CProgramDialog(IDD, parent), m_pRaster(raster) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(FillColorTemplate());
}

BOOL CDFillColor::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    // The owner is set before subclassing, so the first paint through this class can already reach
    // the raster.
    m_swatch.m_pOwner = this;
    m_swatch.SubclassDlgItem(IDC_SWATCH, this);
    // The pick is on while the dialog is open.
    TakePickCapture(this);
    return TRUE;
}

void CDFillColor::OnDestroy() {
    // Dropped before the base handler, while the window still exists.
    DropPickCapture(this);
    CProgramDialog::OnDestroy();
}

CRect CDFillColor::ScreenRect() {
    CRect r;
    if (m_hWnd) GetWindowRect(&r);
    return r;
}

void CDFillColor::OnSelect() {
    // The colour dialog gets the mouse while it is open.
    DropPickCapture(this);
    CColorDialog dlg(m_pRaster ? m_pRaster->GetPenColor() : RGB(0, 0, 0), CC_FULLOPEN, this);
    if (dlg.DoModal() == IDOK && m_pRaster) {
        // Goes straight into the raster without waiting for "Fill".
        m_pRaster->SetPenColor(dlg.GetColor());
        Invalidate();
        m_swatch.Invalidate();
    }
    // Runs after a cancelled colour dialog too, so picking resumes either way.
    TakePickCapture(this);
}

void CDFillColor::OnMouseMove(UINT flags, CPoint point) {
    // Over the dialog its own controls work; the pick resumes when the
    // pointer leaves it.
    FollowPickPointer(this, ScreenRect(), point, kPickCursor);
    CProgramDialog::OnMouseMove(flags, point);
}

// Sees messages bound for the child controls as well, which OnMouseMove of the dialog does not
// get, so the pointer's leaving can be noticed after the capture was given up.
BOOL CDFillColor::PreTranslateMessage(MSG* msg) {
    ResumePickOnLeave(this, ScreenRect(), msg);
    return CProgramDialog::PreTranslateMessage(msg);
}

// Takes screen coordinates. Returns FALSE with no repaint when PickPenColour reports no pick.
BOOL CDFillColor::PickAt(CPoint screen) {
    if (!PickPenColour(m_pRaster, ScreenRect(), screen)) return FALSE;
    Invalidate();
    m_swatch.Invalidate();
    return TRUE;
}

void CDFillColor::OnLButtonDown(UINT flags, CPoint point) {
    // Converts a copy, since the base handler still needs the client point.
    CPoint screen = point;
    ClientToScreen(&screen);
    PickAt(screen);
    CProgramDialog::OnLButtonDown(flags, point);
}
