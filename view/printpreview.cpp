/*
 * Runs a modal preview that lets the view print into a window instead of on paper. RunPrintPreview
 * opens the printer's DC and shows the window; OnInitDialog starts the view's print job, Layout
 * fits the sheet, and PaintSheet calls the view's OnPrint for the page in m_info. Previous and
 * Next only change that page number and repaint. EndPreview closes the job once, and a result of
 * IDOK makes RunPrintPreview post the real print command after everything is cleaned up.
 */
#include "view/printpreview.h"

#include <algorithm>
#include <cmath>

#include "afxprint.h"
#include "platform/gdi/printers.h"
#include "view/qentxpview.h"
#include "winapi.h"

namespace {

constexpr COLORREF kSurround = RGB(128, 128, 128);
constexpr int kGap = 4;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

} // namespace

AFX_DLGTEMPLATE PrintPreviewTemplate() {
    using W = CPrintPreviewWnd;
    AFX_DLGTEMPLATE t;
    t.id = W::IDD;
    t.caption = "Print Preview";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    t.size = CSize(400, 300);
    // Only the sizes of the buttons and the label matter here; their x positions are all 0 because
    // Layout places them in a row.
    t.items = {
            Ctl(W::IDC_PRINT, AfxCtl::Button, "&Print...", 0, 1, 50, 14, WS_TABSTOP),
            Ctl(W::IDC_PREVIOUS, AfxCtl::Button, "<< P&revious", 0, 1, 50, 14, WS_TABSTOP),
            Ctl(W::IDC_PAGE, AfxCtl::Static, "", 0, 4, 40, 8, SS_CENTER),
            Ctl(W::IDC_NEXT, AfxCtl::Button, "&Next >>", 0, 1, 50, 14, WS_TABSTOP),
            Ctl(W::IDC_CLOSE, AfxCtl::Button, "&Close", 0, 1, 50, 14, WS_TABSTOP),
            Ctl(W::IDC_SHEET, AfxCtl::Custom, "", 0, 20, 400, 280),
    };
    return t;
}

BEGIN_MESSAGE_MAP(CPreviewSheetArea, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CPreviewSheetArea::OnPaint() {
    // CPaintDC must be created even when there is no owner: it validates the window, and without
    // that WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pOwner)
        m_pOwner->PaintSheet(&dc, client);
    else
        dc.FillSolidRect(&client, kSurround);
}

IMPLEMENT_DYNAMIC(CPrintPreviewWnd, CDialog)

BEGIN_MESSAGE_MAP(CPrintPreviewWnd, CDialog)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_PRINT, &CPrintPreviewWnd::OnPrint)
ON_BN_CLICKED(IDC_PREVIOUS, &CPrintPreviewWnd::OnPrevious)
ON_BN_CLICKED(IDC_NEXT, &CPrintPreviewWnd::OnNext)
ON_BN_CLICKED(IDC_CLOSE, &CPrintPreviewWnd::OnCloseButton)
END_MESSAGE_MAP()

CPrintPreviewWnd::CPrintPreviewWnd(CQentXPView* view, CDC* printer, CWnd* parent)
    : CDialog(IDD, parent), m_pView(view), m_pPrinter(printer) {
    // The template is added on the first preview only; later ones find it by its id. It has to be
    // there before DoModal looks for it.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(PrintPreviewTemplate());
    m_info.m_bPreview = TRUE;
    m_info.m_nCurPage = 1;
}

// At least 1, so the label cannot read "1 / 0" and the page number always has a valid range.
UINT CPrintPreviewWnd::GetSheetCount() const { return std::max<UINT>(1, m_info.GetMaxPage()); }

// The smaller of the two ratios decides, so the sheet fits both ways. A 1000 x 1200 sheet in an
// 800 x 600 area gives min(0.8, 0.5) = 0.5, so 500 x 600 pixels with 150 left free on each side. A
// size not above 0 gives an empty rectangle, which PaintSheet takes as no sheet.
CRect CPrintPreviewWnd::FitSheet(const CRect& area, int width, int height) {
    if (width <= 0 || height <= 0 || area.Width() <= 0 || area.Height() <= 0) return CRect();
    const double scale = std::min(double(area.Width()) / width, double(area.Height()) / height);
    const int w = std::max(1, static_cast<int>(width * scale)), h = std::max(1, static_cast<int>(height * scale));
    const int left = area.left + (area.Width() - w) / 2, top = area.top + (area.Height() - h) / 2;
    return CRect(left, top, left + w, top + h);
}

BOOL CPrintPreviewWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    m_area.SubclassDlgItem(IDC_SHEET, this);
    m_area.m_pOwner = this;
    // Over the view's client area, as large as it is.
    if (m_pView && m_pView->m_hWnd) {
        CRect over;
        m_pView->GetClientRect(&over);
        m_pView->ClientToScreen(&over);
        // A view of 100 pixels or less either way would leave no usable window, so the dialog then
        // keeps its own size.
        if (over.Width() > 100 && over.Height() > 100) MoveWindow(&over, FALSE);
    }
    // The view behind paints its empty background while its print state
    // belongs to the preview.
    if (m_pView) {
        m_pView->m_pPreviewDlg = this;
        m_pView->m_bEmptyView = 1;
        // Comes before ShowSheet because OnBeginPrinting can set the page count in m_info that the
        // label shows. PaintSheet leaves the sheet blank until m_bBegun is set.
        m_pView->OnBeginPrinting(m_pPrinter, &m_info);
        m_bBegun = TRUE;
    }
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    ShowSheet();
    return TRUE;
}

void CPrintPreviewWnd::Layout(int cx, int cy) {
    CWnd* label = GetDlgItem(IDC_PAGE);
    // WM_SIZE can arrive while the controls do not exist yet; OnInitDialog calls Layout again once
    // they do.
    if (cx <= 0 || cy <= 0 || !label) return;
    auto size = [this](int id) {
        CRect r;
        GetDlgItem(id)->GetWindowRect(&r);
        return r.Size();
    };
    const CSize l = size(IDC_PAGE), print = size(IDC_PRINT), prev = size(IDC_PREVIOUS), next = size(IDC_NEXT),
                close = size(IDC_CLOSE);
    // Print, Previous, the label, Next and Close centred in one row.
    const int row = print.cx + prev.cx + l.cx + next.cx + close.cx + 4 * kGap;
    // Centres the row, but starts at the gap when the window is too narrow. Four buttons of 100
    // and a label of 80 make 496 pixels with the gaps, so a width of 800 starts at 152.
    int x = std::max(kGap, (cx - row) / 2);
    const int labelTop = 2 + (prev.cy - l.cy) / 2;
    GetDlgItem(IDC_PRINT)->MoveWindow(x, 2, print.cx, print.cy);
    x += print.cx + kGap;
    GetDlgItem(IDC_PREVIOUS)->MoveWindow(x, 2, prev.cx, prev.cy);
    x += prev.cx + kGap;
    label->MoveWindow(x, labelTop, l.cx, l.cy);
    x += l.cx + kGap;
    GetDlgItem(IDC_NEXT)->MoveWindow(x, 2, next.cx, next.cy);
    x += next.cx + kGap;
    GetDlgItem(IDC_CLOSE)->MoveWindow(x, 2, close.cx, close.cy);
    const int top = prev.cy + 6;
    if (CWnd* area = GetDlgItem(IDC_SHEET)) area->MoveWindow(0, top, cx, std::max(1, cy - top));
    // In the client pixels of the sheet area, not of the dialog: 8 pixels stay free left, right
    // and below, and 4 above.
    const CRect inner(8, 4, cx - 8, cy - top - 8);
    // The printable pixels of the page serve only for its aspect. Without a printer both are 0 and
    // the sheet rectangle becomes empty.
    const int w = m_pPrinter ? m_pPrinter->GetDeviceCaps(HORZRES) : 0;
    const int h = m_pPrinter ? m_pPrinter->GetDeviceCaps(VERTRES) : 0;
    m_rcSheet = FitSheet(inner, w, h);
    if (m_pView) m_pView->m_rcPreviewSheet = m_rcSheet;
}

void CPrintPreviewWnd::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    Layout(cx, cy);
    if (m_area.m_hWnd) m_area.Invalidate();
}

void CPrintPreviewWnd::ShowSheet() {
    const UINT count = GetSheetCount();
    CString label;
    label.Format("%d / %d", static_cast<int>(m_info.m_nCurPage), static_cast<int>(count));
    SetDlgItemText(IDC_PAGE, label);
    GetDlgItem(IDC_PREVIOUS)->EnableWindow(m_info.m_nCurPage > 1);
    GetDlgItem(IDC_NEXT)->EnableWindow(m_info.m_nCurPage < count);
    if (m_area.m_hWnd) m_area.Invalidate();
}

void CPrintPreviewWnd::PaintSheet(CDC* dc, const CRect& area) {
    dc->FillSolidRect(&area, kSurround);
    if (m_rcSheet.IsRectEmpty()) return;
    // The black rectangle is one pixel larger on each side; the white sheet drawn over it leaves a
    // thin frame.
    CRect frame = m_rcSheet;
    frame.InflateRect(1, 1);
    dc->FillSolidRect(&frame, RGB(0, 0, 0));
    dc->FillSolidRect(&m_rcSheet, RGB(255, 255, 255));
    if (!m_pView || !m_bBegun) return;
    // The view may change the clip, mapping and selected objects while it prints; RestoreDC puts
    // them all back. m_bPrinting belongs to the CDC object and is not covered, so it is reset by
    // hand.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&m_rcSheet);
    // The sheet is drawn as the printer draws it, at the area's pixels.
    dc->m_bPrinting = TRUE;
    m_pView->m_rcPreviewSheet = m_rcSheet;
    // The view paints empty during the preview, so the mark is lifted just for this call and set
    // again afterwards.
    m_pView->m_bEmptyView = 0;
    m_pView->OnPrint(dc, &m_info);
    m_pView->m_bEmptyView = 1;
    dc->m_bPrinting = FALSE;
    dc->RestoreDC(saved);
}

void CPrintPreviewWnd::OnPrevious() {
    if (m_info.m_nCurPage <= 1) return;
    --m_info.m_nCurPage;
    ShowSheet();
}

void CPrintPreviewWnd::OnNext() {
    if (m_info.m_nCurPage >= GetSheetCount()) return;
    ++m_info.m_nCurPage;
    ShowSheet();
}

// Reached from Finish and again from the destructor. m_bBegun is cleared first, so OnEndPrinting
// runs once for each OnBeginPrinting.
void CPrintPreviewWnd::EndPreview() {
    if (!m_bBegun || !m_pView) return;
    m_bBegun = FALSE;
    m_pView->OnEndPrinting(m_pPrinter, &m_info);
    m_pView->m_pPreviewDlg = nullptr;
}

void CPrintPreviewWnd::Finish(int result) {
    EndPreview();
    EndDialog(result);
}

void RunPrintPreview(CQentXPView* view) {
    if (!view) return;
    const PRINTERDEVICE& printer = AfxGetAppPrinter();
    const HDC hdc = CreatePrinterDeviceDC(printer);
    if (!hdc) {
        AfxMessageBox("The printer \"" + CString(printer.name.c_str()) + "\" cannot be used.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDC dc;
    dc.Attach(hdc);
    dc.m_bPrinting = TRUE;
    view->m_pAttribDC = &dc;
    int result = IDCANCEL;
    {
        // The inner scope destroys the window while the printer DC is still attached, because its
        // destructor may still pass that DC to OnEndPrinting.
        CPrintPreviewWnd wnd(view, &dc, view->GetParentFrame());
        result = static_cast<int>(wnd.DoModal());
    }
    view->m_pAttribDC = nullptr;
    view->m_rcPreviewSheet.SetRectEmpty();
    view->m_pPreviewDlg = nullptr;
    // Detached first so that the CDC's destructor does not delete the handle a second time.
    dc.Detach();
    DeleteDC(hdc);
    if (view->m_hWnd) {
        view->Invalidate(FALSE);
        // Posted, not sent: the print command runs from the message loop after this function has
        // returned and its DC is gone.
        if (result == IDOK) view->PostMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    }
}
