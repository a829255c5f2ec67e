// The ribbon elements' drawing hooks, image resources of categories and
// groups, named colour groups, key tips and the backstage view.
#include <algorithm>
#include <cctype>

#include "platform/gdi/dc.h"
#include "platform/uikit/uikit.h"

IMPLEMENT_DYNAMIC(CBCGPRibbonButtonsGroup, CBCGPBaseRibbonElement)
IMPLEMENT_DYNAMIC(CBCGPRibbonBackstageView, CWnd)
IMPLEMENT_DYNAMIC(CBCGPRecentFilesListBox, CListBox)

// Tooltip and description ------------------------------------------------------

namespace {
// The part of the command's string before (0) or after (1) its line feed.
CString CommandStringPart(UINT nID, int part) {
    // For "Opens a file\nOpen", part 0 is "Opens a file" and part 1 is "Open". A string without a
    // line feed counts wholly as part 0, so its part 1 is empty, as are both parts for ID 0 or a
    // string that fails to load.
    CString s;
    if (nID == 0 || !AfxLoadString(nID, s)) return CString();
    const int lf = s.Find('\n');
    if (lf < 0) return part == 0 ? s : CString();
    return part == 0 ? s.Left(lf) : s.Mid(lf + 1);
}
}  // namespace

CString CBCGPBaseRibbonElement::GetToolTipText() const {
    // The element's own text wins; the command's string is only the fallback, read anew at each
    // call.
    return m_strToolTip.IsEmpty() ? CommandStringPart(m_nID, 1) : m_strToolTip;
}
CString CBCGPBaseRibbonElement::GetDescription() const {
    return m_strDescription.IsEmpty() ? CommandStringPart(m_nID, 0) : m_strDescription;
}

// Images -------------------------------------------------------------------------

CImageList* CBCGPBaseRibbonElement::GetImageList(BOOL bLarge) const {
    // The nearest enclosing buttons group hides the category's images. A group has a single list,
    // used for small images, so a large request inside one yields null.
    for (const CBCGPBaseRibbonElement* p = m_pParentElement; p; p = p->m_pParentElement)
        if (auto* group = dynamic_cast<const CBCGPRibbonButtonsGroup*>(p))
            return bLarge ? nullptr : const_cast<CImageList*>(&group->m_images);
    // The category is reached through the panel, so an element with neither a group nor a panel
    // has no image list.
    CBCGPRibbonCategory* pCategory = m_pParentPanel ? m_pParentPanel->GetParentCategory() : nullptr;
    if (!pCategory) return nullptr;
    return bLarge ? &pCategory->GetLargeImages() : &pCategory->GetSmallImages();
}

UINT CBCGPBaseRibbonElement::GetImageResource(BOOL bLarge) const {
    const int index = bLarge ? m_nLargeImageIndex : m_nSmallImageIndex;
    if (index < 0) return 0;
    // This search must follow the same order as GetImageList, because the index means a position
    // in whichever list that method picks. Zero stands for no known resource.
    for (const CBCGPBaseRibbonElement* p = m_pParentElement; p; p = p->m_pParentElement)
        if (auto* group = dynamic_cast<const CBCGPRibbonButtonsGroup*>(p)) return bLarge ? 0 : group->GetImageResourceAt(index);
    CBCGPRibbonCategory* pCategory = m_pParentPanel ? m_pParentPanel->GetParentCategory() : nullptr;
    return pCategory ? pCategory->GetImageResource(index, bLarge) : 0;
}

CSize CBCGPBaseRibbonElement::GetImageSize(BOOL bLarge) const {
    CSize size(0, 0);
    if (CImageList* list = GetImageList(bLarge); list && list->m_hImageList) list->GetImageSize(&size);
    // An absent list or an unusable size falls back to 32x32 or 16x16, so callers can rely on a
    // positive size.
    if (size.cx <= 0 || size.cy <= 0) size = bLarge ? CSize(32, 32) : CSize(16, 16);
    return size;
}

void CBCGPBaseRibbonElement::OnDrawImage(CDC* pDC, CRect rectImage, BOOL bLarge) {
    if (!pDC) return;
    const int index = bLarge ? m_nLargeImageIndex : m_nSmallImageIndex;
    CImageList* list = GetImageList(bLarge);
    // An index outside the list is not drawn but falls through to the element's icon, if it has
    // one.
    if (list && index >= 0 && index < list->GetImageCount()) {
        list->Draw(pDC, index, rectImage.TopLeft(), ILD_TRANSPARENT);
        return;
    }
    // An element made with icons: the icon's pixels.
    const auto* button = dynamic_cast<const CBCGPRibbonButton*>(this);
    // The small icon serves only small drawing; if it is missing, the large icon takes its place.
    HICON hIcon = button ? (bLarge || !button->m_hIconSmall ? button->m_hIcon : button->m_hIconSmall) : nullptr;
    CSize size;
    const std::vector<DWORD>* px = hIcon ? AfxGetIconPixels(hIcon, &size) : nullptr;
    if (!px) return;
    // The icon is copied pixel for pixel without scaling, and whatever exceeds rectImage is cut
    // off at the right and bottom.
    for (int y = 0; y < size.cy && y < rectImage.Height(); ++y)
        for (int x = 0; x < size.cx && x < rectImage.Width(); ++x) {
            // Pixels lie row by row with alpha in the top byte: 0xFF336699 becomes RGB(0x33, 0x66,
            // 0x99). Zero alpha leaves the background, and any other alpha is drawn opaque,
            // without blending.
            const DWORD bgra = (*px)[static_cast<size_t>(y) * size.cx + x];
            if ((bgra >> 24) == 0) continue;
            pDC->SetPixel(rectImage.left + x, rectImage.top + y, RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF));
        }
}

void CBCGPBaseRibbonElement::OnDrawLabel(CDC* pDC, CRect rectText, COLORREF clrText) {
    if (!pDC || m_strText.IsEmpty()) return;
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    // A colour of -1 asks for the element's own TextColor. The previous colour and mode are put
    // back afterwards, because the caller goes on using the DC.
    const COLORREF oldColor = pDC->SetTextColor(clrText == static_cast<COLORREF>(-1) ? TextColor() : clrText);
    pDC->DrawText(m_strText, &rectText, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    pDC->SetTextColor(oldColor);
    pDC->SetBkMode(oldMode);
}

CSize CBCGPBaseRibbonElement::GetRegularSize(CDC* pDC) {
    // Separators and large elements have fixed sizes and ignore the label.
    if (GetKind() == Kind::Separator) return CSize(4, 66);
    if (m_bIsLarge) return CSize(42, 66);
    CString label = m_strText;
    // The ampersand marks the access key and would otherwise add to the measured width.
    label.Remove('&');
    // A label 30 pixels wide gives 34 here and a total width of 56. Without a DC or a label the
    // element is 22 wide, room for the image alone.
    const int text = pDC && !label.IsEmpty() ? pDC->GetTextExtent(label).cx + 4 : 0;
    return CSize(22 + text, 22);
}

namespace {
// A white-filled 32-bit bitmap selected into a memory context for one drawing.
struct RenderTarget {
    RenderTarget(CSize size, COLORREF clrBack) {
        dc.CreateCompatibleDC(nullptr);
        // The fill is clrBack with full alpha. COLORREF keeps red in the low byte and the bitmap
        // keeps blue there, so RGB(0x11, 0x22, 0x33) becomes 0xFF112233.
        const DWORD bgra = 0xFF000000u | (GetRValue(clrBack) << 16) | (GetGValue(clrBack) << 8) | GetBValue(clrBack);
        // Each side is at least 1, so an empty size still yields a valid one-pixel bitmap.
        std::vector<DWORD> px(static_cast<size_t>(std::max<int>(size.cx, 1)) * std::max<int>(size.cy, 1), bgra);
        bmp.CreateBitmap(std::max<int>(size.cx, 1), std::max<int>(size.cy, 1), 1, 32, px.data());
        old = dc.SelectObject(&bmp);
    }
    // The bitmap must leave the DC before it is handed out, and Detach stops the destructor from
    // deleting it. The caller then owns the handle.
    HBITMAP Take() {
        dc.SelectObject(old);
        return reinterpret_cast<HBITMAP>(bmp.Detach());
    }
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
};
}  // namespace

// Draws through the virtual-style hook OnDrawImage into a bitmap of its own; the caller has to
// delete the returned handle.
HBITMAP CBCGPBaseRibbonElement::RenderImage(BOOL bLarge, COLORREF clrBack) {
    const CSize size = GetImageSize(bLarge);
    RenderTarget target(size, clrBack);
    OnDrawImage(&target.dc, CRect(0, 0, size.cx, size.cy), bLarge);
    return target.Take();
}

HBITMAP CBCGPBaseRibbonElement::RenderLabel(CSize size, COLORREF clrBack, COLORREF clrText) {
    RenderTarget target(size, clrBack);
    OnDrawLabel(&target.dc, CRect(0, 0, size.cx, size.cy), clrText);
    return target.Take();
}

// Image resources of categories and groups -----------------------------------------

namespace {
// Appends the images of a bitmap resource; the first index or -1.
int AppendResource(CImageList& list, UINT nBitmapID, CSize size) {
    CImageList strip;
    // The resource is a strip cut into images size.cx wide, with magenta as the transparent
    // colour. A failed load returns before the target list is created or changed.
    if (!strip.Create(nBitmapID, size.cx, 0, RGB(255, 0, 255))) return -1;
    if (!list.m_hImageList) list.Create(size.cx, size.cy, ILC_COLOR32 | ILC_MASK, 0, 0);
    int first = -1;
    for (int i = 0; i < strip.GetImageCount(); ++i) {
        // Passing through an icon carries the picture and its mask together. The list keeps its
        // own copy, so the icon is destroyed at once.
        HICON h = strip.ExtractIcon(i);
        const int at = h ? list.Add(h) : -1;
        if (h) DestroyIcon(h);
        // Stops at the first failure, but images already added stay in the list; the result is -1
        // only if none was added.
        if (at < 0) return first;
        if (first < 0) first = at;
    }
    return first;
}
void NoteResource(std::vector<UINT>& res, int first, int count, UINT nBitmapID) {
    if (first < 0 || count <= first) return;
    // With three images present and two added, first is 3 and count is 5: the vector grows to five
    // entries and 3 and 4 get the resource ID. Positions that came from elsewhere hold 0.
    if (static_cast<int>(res.size()) < count) res.resize(static_cast<size_t>(count), 0);
    for (int i = first; i < count; ++i) res[static_cast<size_t>(i)] = nBitmapID;
}
}  // namespace

int CBCGPRibbonCategory::AddImageResource(UINT nBitmapID, BOOL bLarge) {
    CImageList& list = bLarge ? m_LargeImages : m_SmallImages;
    CSize size;
    // An existing list dictates the image size, since all its images share one; the defaults apply
    // only to a list not yet made.
    if (!list.m_hImageList || !list.GetImageSize(&size) || size.cx <= 0) size = bLarge ? CSize(32, 32) : CSize(16, 16);
    const int first = AppendResource(list, nBitmapID, size);
    // Must follow the append, because the list's new image count marks the end of the range to
    // record.
    NoteResource(bLarge ? m_largeRes : m_smallRes, first, list.GetImageCount(), nBitmapID);
    return first;
}

UINT CBCGPRibbonCategory::GetImageResource(int nIndex, BOOL bLarge) const {
    const std::vector<UINT>& res = bLarge ? m_largeRes : m_smallRes;
    return nIndex >= 0 && nIndex < static_cast<int>(res.size()) ? res[static_cast<size_t>(nIndex)] : 0;
}

void CBCGPRibbonButtonsGroup::SetImageSize(CSize size) {
    // Images and their resource IDs are dropped together, as both are addressed by the same index.
    // Set the size before adding resources, or they are lost.
    m_images.DeleteImageList();
    m_imageRes.clear();
    m_images.Create(size.cx, size.cy, ILC_COLOR32 | ILC_MASK, 0, 0);
}

int CBCGPRibbonButtonsGroup::AddImageResource(UINT nBitmapID) {
    CSize size(16, 16);
    if (m_images.m_hImageList) m_images.GetImageSize(&size);
    const int first = AppendResource(m_images, nBitmapID, size);
    NoteResource(m_imageRes, first, m_images.GetImageCount(), nBitmapID);
    return first;
}

// Named colours ----------------------------------------------------------------------

namespace {
std::map<COLORREF, CString>& ColorNames() {
    // Built on first use and shared by all colour buttons, so a name set once applies throughout
    // the program.
    static std::map<COLORREF, CString> names;
    return names;
}
}  // namespace

void CBCGPRibbonColorButton::SetColorName(COLORREF color, const CString& strName) { ColorNames()[color] = strName; }
CString CBCGPRibbonColorButton::GetColorName(COLORREF color) {
    auto it = ColorNames().find(color);
    return it == ColorNames().end() ? CString() : it->second;
}

void CBCGPRibbonColorButton::AddColorsGroup(LPCTSTR lpszName, const std::vector<COLORREF>& colors, BOOL bContiguousColumns) {
    m_colorGroups.push_back(ColorGroup{CString(lpszName ? lpszName : ""), colors, bContiguousColumns});
    Changed();
}

std::vector<std::vector<COLORREF>> CBCGPRibbonColorButton::GetColorRows(int nGroup) const {
    std::vector<std::vector<COLORREF>> rows;
    const ColorGroup* g = GetColorGroup(nGroup);
    if (!g || g->colors.empty()) return rows;
    const size_t n = g->colors.size(), cols = static_cast<size_t>(m_nColumns);
    // Rounds up: seven colours in three columns need (7 + 2) / 3 = 3 rows. Row order gives 0 1 2,
    // 3 4 5, 6; contiguous columns give 0 3 6, 1 4, 2 5. m_nColumns must be above zero, as it is
    // the divisor.
    const size_t nRows = (n + cols - 1) / cols;
    rows.assign(nRows, {});
    if (!g->contiguous) {
        for (size_t i = 0; i < n; ++i) rows[i / cols].push_back(g->colors[i]);
        return rows;
    }
    // Column by column: nRows consecutive colours make one column.
    for (size_t i = 0; i < n; ++i) rows[i % nRows].push_back(g->colors[i]);
    return rows;
}

// Key tips and drop-downs ----------------------------------------------------------------

std::vector<CBCGPBaseRibbonElement*> CBCGPRibbonBar::GetKeyTipElements() const {
    std::vector<CBCGPBaseRibbonElement*> out;
    // The main button comes first, so it wins in FindByKeys if a tab element has the same keys.
    // Elements without keys are left out.
    if (m_pMainButton && !m_pMainButton->GetKeys().IsEmpty()) out.push_back(m_pMainButton);
    for (auto& e : m_arTabElements)
        if (e->IsVisible() && !e->GetKeys().IsEmpty()) out.push_back(e.get());
    return out;
}

CBCGPBaseRibbonElement* CBCGPRibbonBar::FindByKeys(LPCTSTR lpszKeys) const {
    const CString keys(lpszKeys ? lpszKeys : "");
    if (keys.IsEmpty()) return nullptr;
    // Case does not matter and the first match is taken; the full key text must agree, not just
    // its beginning.
    for (CBCGPBaseRibbonElement* e : GetKeyTipElements())
        if (e->GetKeys().CompareNoCase(keys) == 0) return e;
    return nullptr;
}

BOOL CBCGPRibbonBar::OnKeyTip(LPCTSTR lpszKeys) {
    CBCGPBaseRibbonElement* e = FindByKeys(lpszKeys);
    if (!e) return FALSE;
    // The main button opens the backstage, an element with a menu drops it down, and anything else
    // is clicked. The result tells whether the key was used.
    if (e == m_pMainButton) return ShowBackstageView();
    if (e->GetMenu()) {
        DropDown(e);
        return TRUE;
    }
    return e->OnClick();
}

void CBCGPRibbonBar::DropDown(CBCGPBaseRibbonElement* pElement) {
    if (m_pDroppedDown == pElement) return;
    m_pDroppedDown = pElement;
    Changed();
}

// Recent files ---------------------------------------------------------------------------

void CBCGPRecentFilesListBox::FillList() {
    if (!m_hWnd) return;
    // Rows are added in the order of the recent file list, and OpenSelected turns the row number
    // into a command ID. A sorted list box would therefore open the wrong file.
    ResetContent();
    CWinApp* app = AfxGetApp();
    CRecentFileList* list = app ? app->m_pRecentFileList : nullptr;
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i) AddString((*list)[i]);
}

BOOL CBCGPRecentFilesListBox::OpenSelected() {
    // The selection and the main window's handle are read before the backstage closes, because
    // closing destroys this list box's window too.
    const int sel = m_hWnd ? GetCurSel() : -1;
    if (sel < 0) return FALSE;
    CWnd* pMain = AfxGetMainWnd();
    HWND hMain = pMain ? pMain->m_hWnd : nullptr;
    // The page's parent is the backstage view.
    CWnd* pPage = GetParent();
    // Sent, not posted, so the backstage has closed before the command runs. CloseBackstageView
    // keeps the view object and its page alive, so this method can still finish.
    if (CWnd* pView = pPage ? pPage->GetParent() : nullptr) pView->SendMessage(WM_CLOSE);
    // Row 2 sends ID_FILE_MRU_FILE1 + 2. The handle is tested again because handling the close may
    // have destroyed the window.
    if (hMain && ::IsWindow(hMain)) CWnd::FromHandle(hMain)->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + static_cast<UINT>(sel), 0);
    return TRUE;
}

// Backstage view ----------------------------------------------------------------------------

const CBCGPRibbonBackstageViewPanel::View* CBCGPRibbonBackstageViewPanel::FindView(const CBCGPBaseRibbonElement* pEntry) const {
    for (const View& v : m_views)
        if (v.element == pEntry) return &v;
    return nullptr;
}

CBCGPRibbonBackstageView::~CBCGPRibbonBackstageView() {
    // The windows are destroyed before the page object that serves them is deleted. After an
    // earlier Close this call finds nothing to do.
    Close();
    m_pPage.reset();
}

void CBCGPRibbonBackstageView::Close() {
    if (m_pPage && m_pPage->m_hWnd) m_pPage->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CBCGPRibbonBackstageView::Create(CWnd* pParent, const CRect& rect) {
    return CWnd::Create("BCGPBackstageView", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, pParent, 0);
}

std::vector<CBCGPBaseRibbonElement*> CBCGPRibbonBackstageView::GetEntries() const {
    std::vector<CBCGPBaseRibbonElement*> out;
    CBCGPRibbonCategory* c = m_pRibbon ? m_pRibbon->GetBackstageCategory() : nullptr;
    if (!c) return out;
    // Entries come panel by panel, with hidden and disabled ones included; callers filter for
    // themselves.
    for (int p = 0; p < c->GetPanelCount(); ++p)
        for (int i = 0; i < c->GetPanel(p)->GetCount(); ++i) out.push_back(c->GetPanel(p)->GetElement(i));
    return out;
}

namespace {
const CBCGPRibbonBackstageViewPanel::View* ViewOf(CBCGPRibbonBar* pRibbon, const CBCGPBaseRibbonElement* pEntry) {
    // Null means that the entry is a plain command, or that there is no backstage category.
    // ClickEntry uses this to tell pages from commands.
    CBCGPRibbonCategory* c = pRibbon ? pRibbon->GetBackstageCategory() : nullptr;
    if (!c || !pEntry) return nullptr;
    for (int p = 0; p < c->GetPanelCount(); ++p)
        if (auto* panel = dynamic_cast<CBCGPRibbonBackstageViewPanel*>(c->GetPanel(p)))
            if (const auto* v = panel->FindView(pEntry)) return v;
    return nullptr;
}
}  // namespace

BOOL CBCGPRibbonBackstageView::SelectView(CBCGPBaseRibbonElement* pEntry) {
    const auto* view = ViewOf(m_pRibbon, pEntry);
    // Tested before the old page is touched, so an entry without a page class leaves the current
    // page showing.
    if (!view || !view->pageClass || !m_hWnd) return FALSE;
    if (m_pPage && m_pPage->m_hWnd) m_pPage->DestroyWindow();
    m_pPage.reset();
    // From here on the old page is gone; if the new one cannot be made, the view is left with no
    // page and no selection.
    m_pSelected = nullptr;
    CObject* pObject = view->pageClass->CreateObject();
    auto* pPage = dynamic_cast<CDialog*>(pObject);
    if (!pPage) {
        delete pObject;
        return FALSE;
    }
    // Ownership is taken before Create, so the failure path only has to reset the pointer.
    m_pPage.reset(pPage);
    if (!m_pPage->Create(view->dialog, this)) {
        m_pPage.reset();
        return FALSE;
    }
    m_pPage->ShowWindow(SW_SHOW);
    m_pSelected = pEntry;
    if (m_pRibbon) m_pRibbon->Changed();
    return TRUE;
}

BOOL CBCGPRibbonBackstageView::ClickEntry(CBCGPBaseRibbonElement* pEntry) {
    if (!pEntry || pEntry->IsDisabled()) return FALSE;
    // An entry with a view stays in the backstage even if its page fails to open; it is never run
    // as a command.
    if (ViewOf(m_pRibbon, pEntry)) return SelectView(pEntry);
    // The backstage closes (and this window goes) before the command runs.
    CBCGPRibbonBar* pRibbon = m_pRibbon;
    if (pRibbon) pRibbon->CloseBackstageView();
    return pEntry->OnClick();
}

TCHAR CBCGPRibbonBackstageView::AccessKey(LPCTSTR lpszLabel) {
    if (!lpszLabel) return 0;
    for (const char* p = lpszLabel; *p; ++p)
        if (*p == '&') {
            // A doubled ampersand is a literal one and is skipped: "R&&D &Print" gives 'p'. A
            // single ampersand at the end gives 0.
            if (p[1] == '&') {
                ++p;
                continue;
            }
            return p[1] ? static_cast<TCHAR>(std::tolower(static_cast<unsigned char>(p[1]))) : 0;
        }
    return 0;
}

BOOL CBCGPRibbonBackstageView::OnAccessKey(TCHAR ch) {
    const TCHAR key = static_cast<TCHAR>(std::tolower(static_cast<unsigned char>(ch)));
    // AccessKey returns 0 for a label without a key, so a zero character would match every such
    // entry.
    if (!key) return FALSE;
    for (CBCGPBaseRibbonElement* e : GetEntries())
        if (e->IsVisible() && AccessKey(e->GetText()) == key) return ClickEntry(e);
    return FALSE;
}

LRESULT CBCGPRibbonBackstageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Closing goes through the ribbon, which also resets its active flag and keeps the object
        // alive. The base class does not get the message.
        if (m_pRibbon) m_pRibbon->CloseBackstageView();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CBCGPRibbonBar::ShowBackstageView() {
    if (!m_pBackstage) return FALSE;
    if (m_bBackstageActive) return TRUE;
    // Frees the views that CloseBackstageView set aside.
    m_retiredViews.clear();
    CWnd* pParent = GetParent();
    // Without a parent or a window the backstage still becomes active, only with no view to show.
    if (pParent && m_hWnd) {
        CRect rc;
        pParent->GetClientRect(&rc);
        auto view = std::make_unique<CBCGPRibbonBackstageView>(this);
        view->m_nWatermark = m_nBackstageWatermark;
        // The view is handed to the bar only once its window exists, so a failure leaves the bar
        // inactive.
        if (!view->Create(pParent, rc)) return FALSE;
        m_pBackstageView = std::move(view);
    }
    m_bBackstageActive = TRUE;
    m_pDroppedDown = nullptr;
    // The first view entry shows its page.
    if (m_pBackstageView)
        for (CBCGPBaseRibbonElement* e : m_pBackstageView->GetEntries())
            if (ViewOf(this, e)) {
                m_pBackstageView->SelectView(e);
                break;
            }
    Changed();
    return TRUE;
}

void CBCGPRibbonBar::CloseBackstageView() {
    if (!m_bBackstageActive) return;
    // Cleared before the windows go, so a second close request arriving during their destruction
    // returns at once.
    m_bBackstageActive = FALSE;
    // The windows go now; the objects stay until the next opening, since a
    // page's own command handler may be what closes the backstage.
    if (m_pBackstageView) {
        m_pBackstageView->Close();
        m_retiredViews.push_back(std::move(m_pBackstageView));
    }
    Changed();
}

// Status bar size ------------------------------------------------------------------------------

CSize CBCGPRibbonStatusBar::CalcSize() const {
    CRect rc(0, 0, 0, 0);
    // The height is fixed; only the width follows the window, and it is 0 before the window
    // exists.
    if (m_hWnd) GetClientRect(&rc);
    return CSize(rc.Width(), kHeight);
}

void CBCGPRibbonStatusBar::RecalcLayout() {
    if (m_hWnd) {
        CRect rc;
        GetWindowRect(&rc);
        const int h = CalcSize().cy;
        // The frame's new layout may lead back here; by then the height matches, which ends the
        // recursion.
        if (rc.Height() != h) {
            // SWP_NOMOVE makes the zero position ignored, so only the height changes.
            SetWindowPos(nullptr, 0, 0, rc.Width(), h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (CFrameWnd* f = GetParentFrame()) f->RecalcLayout();
        }
    }
    Changed();
}
