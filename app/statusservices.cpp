/*
 * Writes status text, progress and read-outs into the elements of an attached ribbon status bar,
 * finding each by its ID at every call. One instance is registered globally and serves as the
 * vectoriser's host at the same time. The setters return quietly while the bar is missing or not
 * ready, so callers need no checks of their own. Text, layer, progress and page-list updates
 * compare with what is already shown and skip needless redraws.
 */
#include "app/statusservices.h"

#include "afxwin.h"
#include "common/lengthfmt.h"
#include "platform/uikit/uikit.h"
#include "platform/winapi/userlocale.h"
#include "vector/vglobals.h"
#include "winapi.h"

namespace {
CStatusServices* g_services = nullptr;
}  // namespace

// Takes no ownership: the caller keeps the object alive while it is registered, and can pass the
// returned pointer back later to restore the earlier registration.
CStatusServices* RegisterStatusServices(CStatusServices* services) {
    CStatusServices* old = g_services;
    g_services = services;
    SetVectorizeHost(services);
    return old;
}

CStatusServices* GetStatusServices() { return g_services; }

void CStatusServices::Attach(CBCGPRibbonStatusBar* bar) {
    m_pStatusBar = bar;
    // A newly attached bar is taken to have no progress element, so the next SetProgress builds
    // one.
    m_nProgress = -1;
}

CBCGPRibbonComboBox* CStatusServices::PageCombo() const {
    return m_pStatusBar ? dynamic_cast<CBCGPRibbonComboBox*>(m_pStatusBar->FindByID(kPageCombo)) : nullptr;
}

// Requires an attached bar; the callers check m_pStatusBar first.
void CStatusServices::SetPaneText(UINT id, const CString& text) {
    if (CBCGPBaseRibbonElement* pane = m_pStatusBar->FindByID(id)) {
        pane->SetText(text);
        pane->Redraw();
    }
}

int CStatusServices::GetInfoPaneWidth() const {
    CBCGPBaseRibbonElement* pane = m_pStatusBar ? m_pStatusBar->FindByID(kInfoPane) : nullptr;
    return pane ? pane->m_rect.Width() : 0;
}

int CStatusServices::MeasureText(const CString& text) const {
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr)) return 0;
    // The stock font is selected by handle, and the old one put back before the DC goes away.
    const HGDIOBJ old = ::SelectObject(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
    const int width = dc.GetTextExtent(text).cx;
    ::SelectObject(dc.m_hDC, old);
    return width;
}

// The search starts at index 1 to pass over the root slash. "/home/a/b.qzj" is tried whole, then
// as ".../a/b.qzj" and ".../b.qzj"; the last resort "b.qzj" is returned even if it is still too
// wide.
CString CStatusServices::CompactPath(const CString& path, int width) const {
    if (MeasureText(path) <= width) return path;
    // ".../rest" with ever fewer leading folders.
    for (int from = path.Find('/', 1); from >= 0; from = path.Find('/', from + 1)) {
        const CString shorter = "..." + path.Mid(from);
        if (MeasureText(shorter) <= width) return shorter;
    }
    const int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

void CStatusServices::SetStatusText(const CString& text) {
    if (!Showing()) return;
    CBCGPBaseRibbonElement* pane = m_pStatusBar->FindByID(kInfoPane);
    if (!pane || CString(pane->GetText()) == text) return;
    pane->SetText(text);
    pane->Redraw();
}

void CStatusServices::SetStatusTextId(UINT id, LPCTSTR argument) {
    if (!Showing()) return;
    CString text;
    AfxLoadString(id, text);
    if (argument) {
        // The argument takes the place of the first "%s"; the text is not
        // used as a format, so other '%' signs stay as they are.
        const int at = text.Find("%s");
        if (at >= 0) text = text.Left(at) + argument + text.Mid(at + 2);
    }
    SetStatusText(text);
}

// m_nProgress holds the highest percentage shown, so after 40 a call with 30 changes nothing. Only
// a call with 0 takes the bar away and allows a fresh start.
void CStatusServices::SetProgress(int percent) {
    if (!Showing()) return;
    if (percent == 0) {
        // Every document read ends with 0: without a bar there is nothing to lay out again.
        if (m_nProgress == -1 && !m_pStatusBar->FindByID(kProgressBar)) return;
        m_pStatusBar->RemoveElement(kProgressBar);
        m_nProgress = -1;
        m_pStatusBar->RecalcLayout();
        m_pStatusBar->RedrawBar();
        return;
    }
    auto* bar = dynamic_cast<CBCGPRibbonProgressBar*>(m_pStatusBar->FindByID(kProgressBar));
    // Also rebuilds the bar when its element has vanished from the status bar while a percentage
    // is still remembered.
    if (m_nProgress == -1 || !bar) {
        // The bar takes the free space less 15. A space of 34 leaves 19, which is below the
        // minimum of 20, so no bar is made and m_nProgress stays -1.
        const int width = m_pStatusBar->GetSpace() - 15;
        if (width < 20) return;  // no room: the next call tries again
        bar = new CBCGPRibbonProgressBar(kProgressBar, width, 22);
        m_pStatusBar->AddDynamicElement(bar);
        m_pStatusBar->RecalcLayout();
        m_pStatusBar->RedrawBar();
        m_nProgress = 0;
    }
    if (percent > m_nProgress) {
        m_nProgress = percent;
        bar->SetPos(percent, TRUE);
        bar->Redraw();
    }
}

// Does not test m_bSuppressed, unlike the text and progress functions, so the read-out keeps
// following the mouse while a tool shows its own values.
void CStatusServices::SetCoordinates(int x, int y, int z) {
    if (!m_pStatusBar || !m_bReady) return;
    if (x == -1) {
        SetPaneText(kCoordinatesPane, CString());
        return;
    }
    char list[33] = {};
    GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, sizeof list);
    const CString unit = GetVectorHost().GetUnit();
    // Converts world units to millimetres: 125000 is passed on as 12.5. Only the last number shown
    // carries the unit, which is y when z is 0 and z otherwise.
    auto value = [&](int v, BOOL withUnit) { return FormatLength(v / 10000.0, 1, withUnit, "", "", -1, unit); };
    CString text;
    if (z != 0)
        text.Format(" %s%s%s<%s", value(x, FALSE).GetString(), list, value(y, FALSE).GetString(),
                    value(z, TRUE).GetString());
    else
        text.Format(" %s%s%s", value(x, FALSE).GetString(), list, value(y, TRUE).GetString());
    SetPaneText(kCoordinatesPane, text);
}

void CStatusServices::SetCurrentLayer(const CString& name) {
    if (!m_pStatusBar || !m_bReady || name == m_strLastLayer) return;
    SetPaneText(kLayerPane, name);
    m_strLastLayer = name;
}

void CStatusServices::SetCurrentColor(COLORREF color, BOOL followsLayer) {
    if (!m_pStatusBar || !m_bReady) return;
    if (CBCGPBaseRibbonElement* pane = m_pStatusBar->FindByID(kColorPane)) {
        // Casting -1 to COLORREF first keeps the value unsigned when it is widened to DWORD_PTR,
        // so a reader should compare it as a COLORREF.
        pane->SetData(DWORD_PTR(followsLayer ? COLORREF(-1) : color));
        pane->Redraw();
    }
}

// An equal item count returns early and leaves the user's selection alone; otherwise the list is
// rebuilt and goes back to page 1.
void CStatusServices::FillPageCombo(int count) {
    CBCGPRibbonComboBox* combo = PageCombo();
    if (!combo || combo->GetCount() == count) return;
    // Raised during the rebuild so that notifications from removing and adding items are not taken
    // for a page choice.
    m_bPageComboDirty = 1;
    combo->RemoveAllItems();
    for (int i = 1; i <= count; ++i) {
        CString number;
        number.Format("%d", i);
        combo->AddItem(number);
    }
    m_bPageComboDirty = 0;
    if (count != 0) SetCurrentPage(0);
}

// The index counts from 0 and the item is found by its text: index 4 selects "5". Passing -1
// clears the selection when that text is absent.
void CStatusServices::SetCurrentPage(int index) {
    CBCGPRibbonComboBox* combo = PageCombo();
    if (!combo) return;
    CString number;
    number.Format("%d", index + 1);
    if (!combo->SelectItem(number.GetString())) combo->SelectItem(-1);
}
