/*
 * Supplies the colour palettes and swatch drawing of the ribbon and status bar, and freezes the
 * active view while the backstage view is open. The two palette tables feed the colour button's
 * constructor, while the image overrides of the pane, pattern button and colour button each
 * prepare a brush and hand it to DrawColorSwatch. Showing and closing the backstage view share
 * m_hLockedView, which records the window whose updates are locked so that the lock can be
 * released later.
 */
#include "app/ribbonelements.h"

#include "app/frameutil.h"
#include "app/mainframe.h"
#include "platform/gdi/dc.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// DYNAMIC gives run-time type information only; DYNCREATE also lets the framework create the
// object by class, which needs a default constructor. The 1 for CMtbCombo is its archive schema
// number, which is checked when stored objects are read back.
IMPLEMENT_DYNAMIC(CMyRibbonBar, CBCGPRibbonBar)
IMPLEMENT_DYNAMIC(CMyRibbonStatusBar, CBCGPRibbonStatusBar)
IMPLEMENT_DYNCREATE(CMyRibbonStatusBarPane, CBCGPRibbonStatusBarPane)
IMPLEMENT_DYNCREATE(CMyRibbonStatusBarCheckBox, CBCGPRibbonCheckBox)
IMPLEMENT_DYNCREATE(CMyPatternRibbonButton, CBCGPRibbonButton)
IMPLEMENT_DYNCREATE(CMyRibbonColorButton, CBCGPRibbonColorButton)
IMPLEMENT_DYNCREATE(CSpacerRibbonButton, CBCGPBaseRibbonElement)
IMPLEMENT_SERIAL(CMTbCombo, CBCGPToolbarComboBoxButton, 1)

#ifndef COLOR_3DDKSHADOW
#define COLOR_3DDKSHADOW 21
#endif

namespace {
// Brushes take fill colours palette-relative.
constexpr COLORREF kPaletteRelative = 0x02000000;
}  // namespace

const std::vector<CPaletteColor>& ThemeColors() {
    // Values are COLORREFs with blue in the high byte: 0x7D491F is red 0x1F, green 0x49, blue
    // 0x7D. The ten entries fill one row of the colour button's ten columns.
    static const std::vector<CPaletteColor> colors = {
        {0xFFFFFF, "White"}, {0x000000, "Black"},       {0xE1ECEE, "Gray"},   {0x7D491F, "Dark Blue"}, {0xBD814F, "Blue"},
        {0x4D50C0, "Red"},   {0x59BB9B, "Olive Green"}, {0xA26480, "Purple"}, {0xC6AC4B, "Aqua"},      {0x4696F5, "Orange"},
    };
    return colors;
}

const std::vector<CPaletteColor>& ShadeColors() {
    // Five shades follow for each theme colour, in the order of ThemeColors. Keep both the order
    // and the group size when editing, since the palette's columns rely on them.
    static const std::vector<CPaletteColor> colors = {
        {0xF2F2F2, "White, Darker 5%"},         {0xD7D7D7, "White, Darker 15%"},         {0xBEBEBE, "White, Darker 25%"},
        {0xA3A3A3, "White, Darker 35%"},        {0x7E7E7E, "White, Darker 50%"},
        {0x7F7F7F, "Black, Lighter 50%"},       {0x595959, "Black, Lighter 35%"},        {0x414141, "Black, Lighter 25%"},
        {0x2A2A2A, "Black, Lighter 15%"},       {0x141414, "Black, Lighter 5%"},
        {0xCAD4D6, "Gray, Darker 10%"},         {0xA7B0B1, "Gray, Darker 25%"},          {0x707576, "Gray, Darker 35%"},
        {0x3B3D3D, "Gray, Darker 50%"},         {0x1C1D1D, "Gray, Darker 90%"},
        {0xE5DAD2, "Dark Blue, Lighter 80%"},   {0xC9B4A1, "Dark Blue, Lighter 60%"},    {0xAF8F73, "Dark Blue, Lighter 40%"},
        {0x5C3914, "Dark Blue, Darker 25%"},    {0x402811, "Dark Blue, Darker 50%"},
        {0xF0E4D9, "Blue, Lighter 80%"},        {0xE2CAB3, "Blue, Lighter 60%"},         {0xD5B18F, "Blue, Lighter 40%"},
        {0x8B6036, "Blue, Darker 25%"},         {0x5E4226, "Blue, Darker 50%"},
        {0xDADBF4, "Red, Lighter 80%"},         {0xB6B8E9, "Red, Lighter 60%"},          {0x9395DE, "Red, Lighter 40%"},
        {0x3C3F95, "Red, Darker 25%"},          {0x2B2C64, "Red, Darker 50%"},
        {0xDDF1EA, "Olive Green, Lighter 80%"}, {0xBCE2D5, "Olive Green, Lighter 60%"},  {0x9BD5C0, "Olive Green, Lighter 40%"},
        {0x478B72, "Olive Green, Darker 25%"},  {0x315D4D, "Olive Green, Darker 50%"},
        {0xEBDFE5, "Purple, Lighter 80%"},      {0xD7BFCB, "Purple, Lighter 60%"},       {0xC5A0B1, "Purple, Lighter 40%"},
        {0x774C61, "Purple, Darker 25%"},       {0x513543, "Purple, Darker 50%"},
        {0xF2EDD8, "Aqua, Lighter 80%"},        {0xE7DCB0, "Aqua, Lighter 60%"},         {0xDACB89, "Aqua, Lighter 40%"},
        {0x928029, "Aqua, Darker 25%"},         {0x63561F, "Aqua, Darker 50%"},
        {0xDAEAFF, "Orange, Lighter 80%"},      {0xB5D4FF, "Orange, Lighter 60%"},       {0x91BFFF, "Orange, Lighter 40%"},
        {0x3B70BE, "Orange, Darker 25%"},       {0x2A4D7E, "Orange, Darker 50%"},
    };
    return colors;
}

// Draws a one-pixel frame, dark at the top and left and light at the bottom and right, then fills
// the inside. A null brush leaves just the frame, and rect is a copy, so the caller's rectangle is
// not shrunk.
void DrawColorSwatch(CDC* pDC, CRect rect, CBrush* pFill) {
    if (!pDC) return;
    pDC->Draw3dRect(&rect, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    rect.DeflateRect(1, 1);
    if (pFill && !rect.IsRectEmpty()) pDC->FillRect(&rect, pFill);
}

// Ribbon bar ------------------------------------------------------------------

BOOL CMyRibbonBar::ShowBackstageView() {
    // Leaving early keeps a second call from overwriting the handle of the view that is already
    // locked.
    if (IsBackstageViewActive()) return TRUE;
    // The main window's own active view (the framework's query on the frame).
    auto* pMain = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CView* pView = pMain ? pMain->GetActiveView() : nullptr;
    m_hLockedView = nullptr;
    // The handle is kept only when the lock succeeded, so a lock that was never obtained is not
    // released later.
    if (pView && pView->m_hWnd && pView->LockWindowUpdate()) m_hLockedView = pView->m_hWnd;
    if (CBCGPRibbonBar::ShowBackstageView()) return TRUE;
    // The base class did not open the backstage view, so the lock is undone here;
    // CloseBackstageView would return early and never reach its own unlock.
    if (CWnd* pLocked = GetLockedView()) pLocked->UnlockWindowUpdate();
    m_hLockedView = nullptr;
    return FALSE;
}

void CMyRibbonBar::CloseBackstageView() {
    if (!IsBackstageViewActive()) return;
    CBCGPRibbonBar::CloseBackstageView();
    // Pending messages run while the view is still locked, so repainting they cause in it stays
    // hidden until the unlock below.
    PumpMessagesFor(100);
    // The view may have gone while the messages ran.
    if (CWnd* pLocked = GetLockedView()) pLocked->UnlockWindowUpdate();
    m_hLockedView = nullptr;
}

// Status bar --------------------------------------------------------------------

CSize CMyRibbonStatusBar::CalcSize() const {
    CSize size = CBCGPRibbonStatusBar::CalcSize();
    size.cy += 3;
    return size;
}

CMyRibbonStatusBarPane::~CMyRibbonStatusBarPane() {
    // The pane owns its icon, so a handle stored in m_hIcon must not be shared with code that also
    // destroys it.
    if (m_hIcon) DestroyIcon(m_hIcon);
}

// Paints the pane's colour swatch, but only while the active frame has a document. An m_nColor of
// -1 stands for the current layer's colour, looked up at every paint so that a change of layer
// shows at the next redraw.
void CMyRibbonStatusBarPane::OnDrawImage(CDC* pDC, CRect rectImage, BOOL) {
    auto* pMain = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!pDC || !pMain || !pMain->m_hWnd) return;
    CFrameWnd* pFrame = pMain->GetActiveFrame();
    CDocument* pDoc = pFrame ? pFrame->GetActiveDocument() : nullptr;
    if (!pDoc) return;
    COLORREF fill = static_cast<COLORREF>(m_nColor);
    if (m_nColor == -1) {
        // A document that is not an IUndoOwner gives null here, and a missing database or layer
        // ends in black in the same way.
        auto* pOwner = dynamic_cast<IUndoOwner*>(pDoc);
        CQZVdb* pVdb = pOwner ? pOwner->GetVdb() : nullptr;
        CLayer* pLayer = pVdb ? pVdb->GetLayer(pVdb->m_nCurLayer) : nullptr;
        fill = pLayer ? pLayer->GetColor() : RGB(0, 0, 0);
    }
    // The flag sits above the three colour bytes, so 0x0000FF becomes 0x020000FF with its red
    // unchanged.
    CBrush brush(fill | kPaletteRelative);
    DrawColorSwatch(pDC, rectImage, &brush);
    // The letter L marks a colour taken from the layer. Transparent mode keeps the swatch visible
    // behind it, and the old text colour and mode are put back because the DC belongs to the
    // caller.
    if (m_nColor == -1) {
        const int oldMode = pDC->SetBkMode(TRANSPARENT);
        const COLORREF oldColor = pDC->SetTextColor(RGB(255, 255, 255));
        pDC->TextOut(rectImage.left + 5, rectImage.top, CString("L"));
        pDC->SetTextColor(oldColor);
        pDC->SetBkMode(oldMode);
    }
}

// Ignores the colour passed in: inside a menu the label takes the menu's text colour, elsewhere it
// is white.
void CMyRibbonStatusBarCheckBox::OnDrawLabel(CDC* pDC, CRect rectText, COLORREF) {
    CBCGPRibbonCheckBox::OnDrawLabel(pDC, rectText, IsInMenu() ? m_pParentMenu->TextColor() : RGB(255, 255, 255));
}

// Pattern and colour buttons -------------------------------------------------------

void CMyPatternRibbonButton::OnDrawImage(CDC* pDC, CRect rectImage, BOOL) {
    CBrush brush;
    // A pattern of -1 means a solid fill; other values are passed on as hatch styles.
    if (m_nPattern == -1) brush.CreateSolidBrush(m_clrColor | kPaletteRelative);
    else brush.CreateHatchBrush(m_nPattern, m_clrColor | kPaletteRelative);
    // If no brush could be created, null is passed and the swatch shows its frame alone.
    DrawColorSwatch(pDC, rectImage, brush.m_hObject ? &brush : nullptr);
}

CMyRibbonColorButton::CMyRibbonColorButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex, COLORREF color)
    : CBCGPRibbonColorButton(nID, lpszText, nSmallImageIndex, color) {
    std::vector<COLORREF> theme, shades;
    // Names are registered along with the values, so the palette lists and their names come from
    // the same tables.
    for (const CPaletteColor& c : ThemeColors()) {
        SetColorName(c.color, c.name);
        theme.push_back(c.color);
    }
    for (const CPaletteColor& c : ShadeColors()) {
        SetColorName(c.color, c.name);
        shades.push_back(c.color);
    }
    SetColumns(10);
    SetColorBoxSize(CSize(17, 17));
    AddColorsGroup("", theme);
    // TRUE asks for contiguous columns: the 50 shades in ten columns make five rows, with the
    // shades of one theme colour stacked together beneath it.
    AddColorsGroup("", shades, TRUE);
}

void CMyRibbonColorButton::OnDrawImage(CDC* pDC, CRect rectImage, BOOL) {
    CBrush brush(GetColor() | kPaletteRelative);
    DrawColorSwatch(pDC, rectImage, &brush);
}
