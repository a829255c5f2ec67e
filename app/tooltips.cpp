/*
 * Adapts the kit's tooltip so that its picture, description and label layout come from the
 * program, and adds a plain tip that opens at the mouse cursor. Create notes whether the parent is
 * a ribbon bar or a toolbar, and OnShow uses that to find the command under the cursor. The
 * command is kept in m_nCommand, from which Picture gets the image for both measuring and drawing
 * the icon. Descriptions are registered beforehand under their labels and looked up when the tip
 * has none of its own.
 */
#include "app/tooltips.h"

IMPLEMENT_DYNCREATE(CMyToolTipCtrl, CBCGPToolTipCtrl)

BOOL CMyToolTipCtrl::AddDescription(const CString& strText) {
    const int lf = strText.Find('\n');
    if (lf < 0) return FALSE;
    // The split is at the first line feed, so "Opens a file\nOpen" stores "Opens a file" under
    // "Open". A later text with the same label replaces the earlier description.
    m_descriptions[strText.Mid(lf + 1)] = strText.Left(lf);
    return TRUE;
}

CString CMyToolTipCtrl::FindDescription(const CString& strLabel) const {
    auto it = m_descriptions.find(strLabel);
    return it == m_descriptions.end() ? CString() : it->second;
}

BOOL CMyToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    if (!CBCGPToolTipCtrl::Create(pParentWnd, dwStyle)) return FALSE;
    // For a parent of another kind both pointers stay null, and OnShow then leaves the command at
    // 0.
    m_pRibbonBar = dynamic_cast<CBCGPRibbonBar*>(pParentWnd);
    m_pToolBar = dynamic_cast<CBCGPToolBar*>(pParentWnd);
    SetDelayTime(TTDT_AUTOPOP, kAutoPopMs);
    return TRUE;
}

void CMyToolTipCtrl::OnShow() {
    // Cleared first, so that a cursor over no ribbon element does not keep the command of the
    // previous tip. The command is settled before the base class runs, since Picture depends on
    // it.
    m_nCommand = 0;
    CWnd* pOwner = GetOwnerWnd();
    if (pOwner && pOwner->m_hWnd) {
        CPoint pt;
        ::GetCursorPos(&pt);
        pOwner->ScreenToClient(&pt);
        if (m_pRibbonBar) {
            if (CBCGPBaseRibbonElement* pHit = m_pRibbonBar->HitTest(pt, TRUE)) m_nCommand = pHit->GetID();
        } else if (m_pToolBar) {
            m_nCommand = m_pToolBar->GetItemID(m_pToolBar->HitTest(pt));
        }
    }
    CBCGPToolTipCtrl::OnShow();
}

CBCGPToolBarImages* CMyToolTipCtrl::Picture() const {
    auto* pSource = dynamic_cast<CTooltipImageSource*>(AfxGetMainWnd());
    if (!pSource) return nullptr;
    CBCGPToolBarImages* pImages = pSource->GetTooltipImage(m_nCommand, m_bTabWindow);
    // An empty image list counts as no picture, so OnDrawIcon can rely on image 0 being there.
    return pImages && pImages->GetCount() > 0 ? pImages : nullptr;
}

CSize CMyToolTipCtrl::GetIconSize() {
    // Asks Picture just as OnDrawIcon does, so the space reserved and the image drawn come from
    // the same source.
    if (CBCGPToolBarImages* pImages = Picture()) return pImages->m_size;
    return CBCGPToolTipCtrl::GetIconSize();
}

BOOL CMyToolTipCtrl::OnDrawIcon(CDC* pDC, CRect rectImage) {
    CBCGPToolBarImages* pImages = Picture();
    if (!pImages) return CBCGPToolTipCtrl::OnDrawIcon(pDC, rectImage);
    pImages->m_images.Draw(pDC, 0, rectImage.TopLeft(), ILD_NORMAL);
    return TRUE;
}

CString CMyToolTipCtrl::ShownDescription() const {
    return m_strDescription.IsEmpty() ? FindDescription(GetLabel()) : m_strDescription;
}

CString CMyToolTipCtrl::ShownLabel(const CString& strLabel) {
    CString s = strLabel;
    s.Replace("\t", "    ");
    return s;
}

CSize CMyToolTipCtrl::OnDrawLabel(CDC* pDC, CRect rect, BOOL bCalcOnly) {
    const CString label = ShownLabel(GetLabel());
    // Bold sets the label off from a description below it; a label standing alone stays regular.
    // The font is chosen before measuring, so both passes use the same one.
    const BOOL bBold = m_Params.m_bBoldLabel && !ShownDescription().IsEmpty();
    CFont* pOld = pDC->SelectObject(bBold ? GetBoldFont() : GetRegularFont());
    CSize size;
    if (label.Find('\n') >= 0) {
        CRect r = rect;
        // DT_CALCRECT changes the rectangle it is given, so it works on a copy and the drawing
        // below still has the caller's full rectangle.
        pDC->DrawText(label, &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        if (!bCalcOnly) pDC->DrawText(label, &rect, DT_WORDBREAK | DT_NOPREFIX);
        size = CSize(r.Width(), r.Height());
    } else {
        size = pDC->GetTextExtent(label);
        if (!bCalcOnly) pDC->DrawText(label, &rect, DT_SINGLELINE | DT_NOPREFIX);
    }
    pDC->SelectObject(pOld);
    return size;
}

CSize CMyToolTipCtrl::OnDrawDescription(CDC* pDC, CRect rect, BOOL bCalcOnly) {
    if (!m_Params.m_bDrawDescription) return CSize(0, 0);
    const CString description = ShownDescription();
    CFont* pOld = pDC->SelectObject(GetRegularFont());
    // Text with its own line feeds is broken only there; other text is wrapped at the maximum
    // width. The same format serves measuring and drawing, or the height would not fit the text.
    const UINT format = DT_NOPREFIX | (description.Find('\n') < 0 ? DT_WORDBREAK : 0);
    CRect r(rect.left, rect.top, rect.left + m_Params.m_nMaxDescrWidth, rect.top + 32767);
    pDC->DrawText(description, &r, format | DT_CALCRECT);
    const int height = description.IsEmpty() ? 0 : r.Height();
    if (!bCalcOnly && height > 0) {
        CRect draw(rect.left, rect.top, rect.left + m_Params.m_nMaxDescrWidth, rect.top + height);
        pDC->DrawText(description, &draw, format);
    }
    pDC->SelectObject(pOld);
    // The width reported is the full maximum even for short text; an empty description takes no
    // space at all.
    return height > 0 ? CSize(m_Params.m_nMaxDescrWidth, height) : CSize(0, 0);
}

CBalloonTip::CBalloonTip(CWnd* pParent, DWORD dwFlags, const CString& strText, const CString& strTitle, int nIcon,
                         COLORREF clrBack, COLORREF clrText) {
    DWORD style = TTS_ALWAYSTIP;
    if (dwFlags & kBalloon) style |= TTS_BALLOON;
    if (dwFlags & kNoFade) style |= TTS_NOANIMATE | TTS_NOFADE;
    if (!Create(pParent, style)) return;
    // A tooltip control breaks its text at line feeds only once a maximum width is set; one this
    // large leaves practically no other wrapping.
    SetMaxTipWidth(32767);
    SetDelayTime(TTDT_AUTOPOP, 30000);
    SetDelayTime(TTDT_INITIAL, 50);
    if (!strTitle.IsEmpty() || nIcon > 0) SetTitle(static_cast<UINT>(nIcon > 0 ? nIcon : 0), strTitle);
    if (clrBack != static_cast<COLORREF>(-1)) SetTipBkColor(clrBack);
    if (clrText != static_cast<COLORREF>(-1)) SetTipTextColor(clrText);
    AddTool(pParent, strText);
    if (!pParent || !pParent->m_hWnd) return;
    MSG msg{};
    msg.hwnd = pParent->m_hWnd;
    msg.message = WM_MOUSEMOVE;
    ::GetCursorPos(&msg.pt);
    CPoint client = msg.pt;
    pParent->ScreenToClient(&client);
    msg.lParam = MAKELPARAM(client.x, client.y);
    // The control starts its timer on a mouse move over a registered tool, so one is made up here,
    // after AddTool. Its pt is in screen coordinates and its lParam in client coordinates. The tip
    // follows after the 50 ms initial delay, without the mouse having to move.
    RelayEvent(&msg);
}

CBalloonTip::~CBalloonTip() {
    if (m_hWnd) DestroyWindow();
}
