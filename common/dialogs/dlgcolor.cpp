/*
 * Keeps one shared colour with its brush and answers the two messages that decide a dialog's
 * background, WM_ERASEBKGND and WM_CTLCOLOR. Both dialog classes hand these to the same two
 * helpers: CBgColorDialog passes its own brush, CProgramDialog passes none and so gets the shared
 * one. Until a colour or scheme is set there is no shared brush, and the helpers return FALSE or
 * null.
 */
#include "common/dialogs/dlgcolor.h"

#include <memory>

namespace {

struct Background {
    COLORREF color = 0;
    std::unique_ptr<CBrush> brush;
};
Background& Bg() {
    static Background b;
    return b;
}

}  // namespace

void SetDialogBackgroundColor(COLORREF color) {
    Background& b = Bg();
    b.color = color;
    // Destroys the former brush, so a pointer from GetDialogBackgroundBrush must not be kept
    // across a colour change.
    b.brush = std::make_unique<CBrush>(color);
}

void SetDialogColorScheme(int scheme) {
    COLORREF c;
    switch (scheme) {
    // The system colour is read once; a later change of it needs another call.
    case 0: c = GetSysColor(COLOR_BTNFACE); break;
    // A COLORREF holds blue in its high byte: 0xEEDDCF is red 0xCF, green 0xDD, blue 0xEE.
    case 1: c = 0xEEDDCF; break;
    case 2: c = 0xF1EDE9; break;
    case 3: c = 0xFFFFFF; break;
    default: c = 0xFEEFE2; break;
    }
    SetDialogBackgroundColor(c);
}

COLORREF GetDialogBackgroundColor() { return Bg().color; }
CBrush* GetDialogBackgroundBrush() { return Bg().brush.get(); }

BOOL DialogEraseBackground(CWnd* pWnd, CDC* pDC, CBrush* pBrush) {
    if (!pBrush) pBrush = GetDialogBackgroundBrush();
    if (!pWnd || !pDC || !pBrush) return FALSE;
    CRect r;
    pWnd->GetClientRect(&r);
    pDC->FillRect(&r, pBrush);
    return TRUE;
}

HBRUSH DialogCtlColor(CDC* pDC, UINT nCtlColor, CBrush* pBrush) {
    if (!pBrush) pBrush = GetDialogBackgroundBrush();
    if (nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX || !pBrush) return nullptr;
    if (nCtlColor == CTLCOLOR_STATIC && pDC) pDC->SetBkMode(TRANSPARENT);
    // The handle still belongs to the CBrush, so the receiver must not delete it.
    return static_cast<HBRUSH>(*pBrush);
}

// ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CBgColorDialog, CDialog)

BEGIN_MESSAGE_MAP(CBgColorDialog, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CBgColorDialog::CBgColorDialog(UINT nIDTemplate, CWnd* pParent, COLORREF color)
    : CDialog(nIDTemplate, pParent), m_color(color), m_brush(color) {}

// Painting uses m_brush alone; assigning m_color later does not change what is drawn.
BOOL CBgColorDialog::OnEraseBkgnd(CDC* pDC) { return DialogEraseBackground(this, pDC, &m_brush); }

HBRUSH CBgColorDialog::OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor) { return DialogCtlColor(pDC, nCtlColor, &m_brush); }

// ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProgramDialog, CBCGPDialog)

BEGIN_MESSAGE_MAP(CProgramDialog, CBCGPDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CProgramDialog::OnEraseBkgnd(CDC* pDC) {
    // Without a shared brush nothing was filled, and the base class erases instead.
    return DialogEraseBackground(this, pDC) || CBCGPDialog::OnEraseBkgnd(pDC);
}

HBRUSH CProgramDialog::OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor) { return DialogCtlColor(pDC, nCtlColor); }
