// Controls over the state kept behind their handles, and image lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "afxcmn.h"
#include "platform/gdi/gdidefs.h"
#include "platform/mfc/win/wndstate.h"

// Keeps the data of the standard controls (texts, selection, ranges, rows, columns, tree nodes) in
// an AFX_CTLDATA reached through D(), which gives null while a window has no state. Setters change
// that data and then usually call Touch() to tell the backend. Combo boxes, list boxes and tabs
// share one item vector and the Items helpers that work on it. An owner-drawn list box also lays
// out, paints and scrolls itself, asking its parent to measure and draw the rows. Notifying the
// parent runs its handlers, so the data pointer is fetched again after several such calls. Image
// lists stand apart and hold their pictures as 32-bit pixel vectors.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {
// The result points into the window's state, so it must not be used once that state is gone. It is
// not const even for a const window, which lets const getters store measured heights and typed
// numbers. Callers must test it for null.
AFX_CTLDATA* D(const CWnd* w) {
    AFX_WNDSTATE* st = w->State();
    return st ? &st->ctl : nullptr;
}
// Call this after the data has its new value, because the backend is told at once. A window
// without a handle, or a process without a backend, skips the notice.
void Touch(const CWnd* w) {
    if (w->m_hWnd && AfxGetBackend()) AfxGetBackend()->OnChanged(w->m_hWnd);
    // An owner-drawn list shows its rows by painting them.
    if (auto* list = dynamic_cast<const CListBox*>(w); list && list->m_hWnd && list->IsOwnerDrawn())
        const_cast<CListBox*>(list)->Invalidate(FALSE);
}
bool Sorted(const CWnd* w, DWORD bit) { return (w->GetStyle() & bit) != 0; }
// Returns the index where the text landed, or -1 without state. With the sort style the new text
// goes before the first item that compares greater, so equal texts keep their order of arrival:
// adding "b" to "a", "B", "c" gives index 2. The scan assumes the items are already in order. A
// null text is stored as an empty one.
int ItemsAdd(CWnd* w, LPCTSTR s, DWORD sortBit) {
    AFX_CTLDATA* d = D(w);
    if (!d) return -1;
    CString t(s ? s : "");
    int at = static_cast<int>(d->items.size());
    if (Sorted(w, sortBit)) {
        at = 0;
        while (at < static_cast<int>(d->items.size()) && d->items[at].text.CompareNoCase(t) <= 0) ++at;
    }
    d->items.insert(d->items.begin() + at, AFX_LISTITEM{t, 0, false});
    // The selection follows its item rather than its index. With no selection curSel is -1, which
    // is below every insert position, so it stays -1.
    if (d->curSel >= at) ++d->curSel;
    Touch(w);
    return at;
}
// Inserts without regard to the sort style. An index below 0 or past the end appends, so the
// returned index can differ from the one passed in; callers that go on to use the item need the
// returned one.
int ItemsInsert(CWnd* w, int index, LPCTSTR s) {
    AFX_CTLDATA* d = D(w);
    if (!d) return -1;
    int n = static_cast<int>(d->items.size());
    if (index < 0 || index > n) index = n;
    d->items.insert(d->items.begin() + index, AFX_LISTITEM{CString(s ? s : ""), 0, false});
    if (d->curSel >= index) ++d->curSel;
    Touch(w);
    return index;
}
// Returns the number of items left, or -1 when the index is bad. The index is unsigned, so a
// caller's -1 arrives as a huge value and fails the range test.
int ItemsDelete(CWnd* w, UINT index) {
    AFX_CTLDATA* d = D(w);
    if (!d || index >= d->items.size()) return -1;
    d->items.erase(d->items.begin() + index);
    // Deleting the selected item leaves no selection; deleting one before it moves the index down.
    // With item 4 selected, deleting item 1 makes it 3, which is the same text as before.
    if (d->curSel == static_cast<int>(index)) d->curSel = -1;
    else if (d->curSel > static_cast<int>(index)) --d->curSel;
    Touch(w);
    return static_cast<int>(d->items.size());
}
// Searches circularly from the item after "after", so that item itself is tested last. With 5
// items and after = 3 the order is 4, 0, 1, 2, 3. A start outside the list, such as -1, begins at
// item 0.
int ItemsFind(const CWnd* w, int after, LPCTSTR s, bool exact) {
    AFX_CTLDATA* d = D(w);
    if (!d || d->items.empty()) return -1;
    CString t(s ? s : "");
    int n = static_cast<int>(d->items.size());
    int start = (after < 0 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        // When "after" is the last item, start equals n and the modulo brings it back to 0.
        int i = (start + k) % n;
        const CString& it = d->items[i].text;
        // Both forms ignore case. The prefix form checks the length first and then compares just
        // the leading characters; an empty search text therefore matches the first item tested.
        if (exact ? it.CompareNoCase(t) == 0 : it.GetLength() >= t.GetLength() && it.Left(t.GetLength()).CompareNoCase(t) == 0)
            return i;
    }
    return -1;
}
// Covers null data as well as the range, so callers can pass the result of D() unchecked.
bool Valid(const AFX_CTLDATA* d, int i) { return d && i >= 0 && i < static_cast<int>(d->items.size()); }
}  // namespace

// Static, button, edit -------------------------------------------------------

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("Static", text, style, rect, parent, nID);
}
// Hands back the previous bitmap handle. Neither the old nor the new bitmap is deleted here, so
// both remain the caller's to manage.
HBITMAP CStatic::SetBitmap(HBITMAP h) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    HBITMAP old = d->bitmap;
    d->bitmap = h;
    Touch(this);
    return old;
}
HBITMAP CStatic::GetBitmap() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->bitmap : nullptr;
}

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("Button", caption, style, rect, parent, nID);
}
int CButton::GetCheck() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->check : 0;
}
void CButton::SetCheck(int n) {
    AFX_CTLDATA* d = D(this);
    // An unchanged value returns early, which spares the backend a needless notice.
    if (!d || d->check == n) return;
    d->check = n;
    Touch(this);
}
HBITMAP CButton::SetBitmap(HBITMAP h) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    HBITMAP old = d->bitmap;
    d->bitmap = h;
    Touch(this);
    return old;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) { return CWnd::Create("Edit", "", style, rect, parent, nID); }
// Stores the ends as given apart from limiting them to the text length, so the start may lie after
// the end; ReplaceSel and Copy put them in order. SetSel(0, -1) on a text of 10 characters selects
// 0 to 10.
void CEdit::SetSel(int s, int e, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    int len = GetWindowTextLength();
    // A negative start selects nothing and puts both ends behind the last character.
    if (s < 0) {
        d->selStart = d->selEnd = len;
        return;
    }
    if (e < 0 || e > len) e = len;
    d->selStart = std::min(s, len);
    d->selEnd = e;
}
void CEdit::GetSel(int& s, int& e) const {
    AFX_CTLDATA* d = D(this);
    s = d ? d->selStart : 0;
    e = d ? d->selEnd : 0;
}
// Replaces the selected range, or inserts when the range is empty, and leaves an empty selection
// just behind the new text. Replacing 2 to 4 of "abcdef" with "X" gives "abXef" and a selection at
// 3.
void CEdit::ReplaceSel(LPCTSTR text, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    CString t;
    GetWindowText(t);
    // The ends were stored against the text as it was then. The text may have become shorter
    // since, so they are ordered and limited to its present length.
    int s = std::clamp(std::min(d->selStart, d->selEnd), 0, t.GetLength());
    int e = std::clamp(std::max(d->selStart, d->selEnd), 0, t.GetLength());
    CString n = t.Left(s) + (text ? text : "") + t.Mid(e);
    SetWindowText(n);
    // SetWindowText changes the window, so the data is looked up again before the selection is
    // written.
    d = D(this);
    if (d) d->selStart = d->selEnd = s + static_cast<int>(strlen(text ? text : ""));
}
// Zero is stored as 0x7FFFFFFE, so it means a very large limit and not a limit of no characters.
void CEdit::SetLimitText(UINT n) {
    if (AFX_CTLDATA* d = D(this)) d->limitText = n ? static_cast<int>(n) : 0x7FFFFFFE;
}
UINT CEdit::GetLimitText() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<UINT>(d->limitText) : 0;
}
BOOL CEdit::GetModify() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->modified : FALSE;
}
void CEdit::SetModify(BOOL b) {
    if (AFX_CTLDATA* d = D(this)) d->modified = b;
}
// Counts line feeds plus one, so an empty text has 1 line and "a\r\nb" has 2. Lines that are
// merely wrapped on screen do not count.
int CEdit::GetLineCount() const {
    CString t;
    GetWindowText(t);
    int n = 1;
    for (int i = 0; i < t.GetLength(); ++i)
        if (t[i] == '\n') ++n;
    return n;
}
void CEdit::Copy() {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    CString t;
    GetWindowText(t);
    int s = std::clamp(std::min(d->selStart, d->selEnd), 0, t.GetLength());
    int e = std::clamp(std::max(d->selStart, d->selEnd), 0, t.GetLength());
    // An empty selection leaves the clipboard as it was.
    if (e > s) AfxSetClipboardText(t.Mid(s, e - s));
}
void CEdit::Paste() {
    CString t;
    if (AfxGetClipboardText(&t)) ReplaceSel(t);
}

// Combo and list boxes -------------------------------------------------------

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("ComboBox", "", style, rect, parent, nID);
}
int CComboBox::AddString(LPCTSTR s) { return ItemsAdd(this, s, CBS_SORT); }
int CComboBox::InsertString(int i, LPCTSTR s) { return ItemsInsert(this, i, s); }
int CComboBox::DeleteString(UINT i) { return ItemsDelete(this, i); }
// Clears the text of the box together with the items, since that text mirrors the selected item.
// The state's text is written directly, without going through SetWindowText.
void CComboBox::ResetContent() {
    if (AFX_CTLDATA* d = D(this)) {
        d->items.clear();
        d->curSel = -1;
        if (AFX_WNDSTATE* st = State()) st->text.Empty();
        Touch(this);
    }
}
int CComboBox::GetCount() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<int>(d->items.size()) : CB_ERR;
}
int CComboBox::GetCurSel() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->curSel : CB_ERR;
}
// Keeps the selection index and the box's text in step. An index out of range, including -1,
// clears both and returns CB_ERR.
int CComboBox::SetCurSel(int n) {
    AFX_CTLDATA* d = D(this);
    if (!d) return CB_ERR;
    // State() needs no null test here, because D() gives non-null data only when the state exists.
    AFX_WNDSTATE* st = State();
    if (!Valid(d, n)) {
        d->curSel = -1;
        st->text.Empty();
        Touch(this);
        return CB_ERR;
    }
    d->curSel = n;
    st->text = d->items[n].text;
    Touch(this);
    return n;
}
// The buffer must hold the text and its terminating zero, which is GetLBTextLen(i) + 1 characters;
// no size is passed in to check against.
int CComboBox::GetLBText(int i, LPTSTR buf) const {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i) || !buf) return CB_ERR;
    strcpy(buf, d->items[i].text);
    return d->items[i].text.GetLength();
}
void CComboBox::GetLBText(int i, CString& r) const {
    AFX_CTLDATA* d = D(this);
    r = Valid(d, i) ? d->items[i].text : CString();
}
int CComboBox::GetLBTextLen(int i) const {
    AFX_CTLDATA* d = D(this);
    return Valid(d, i) ? d->items[i].text.GetLength() : CB_ERR;
}
int CComboBox::FindString(int after, LPCTSTR s) const { return ItemsFind(this, after, s, false); }
int CComboBox::FindStringExact(int after, LPCTSTR s) const { return ItemsFind(this, after, s, true); }
// Matches by prefix. Without a match it returns -1 and the present selection stays.
int CComboBox::SelectString(int after, LPCTSTR s) {
    int i = FindString(after, s);
    if (i >= 0) SetCurSel(i);
    return i;
}
// On a bad index the result is CB_ERR widened to DWORD_PTR, that is, all bits set. An item whose
// stored value has all bits set looks the same.
DWORD_PTR CComboBox::GetItemData(int i) const {
    AFX_CTLDATA* d = D(this);
    return Valid(d, i) ? d->items[i].data : static_cast<DWORD_PTR>(CB_ERR);
}
int CComboBox::SetItemData(int i, DWORD_PTR v) {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i)) return CB_ERR;
    d->items[i].data = v;
    return 0;
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("ListBox", "", style, rect, parent, nID);
}
int CListBox::AddString(LPCTSTR s) { return ItemsAdd(this, s, LBS_SORT); }
int CListBox::InsertString(int i, LPCTSTR s) { return ItemsInsert(this, i, s); }
int CListBox::DeleteString(UINT i) { return ItemsDelete(this, i); }
void CListBox::ResetContent() {
    if (AFX_CTLDATA* d = D(this)) {
        d->items.clear();
        d->curSel = -1;
        d->topIndex = 0;
        Touch(this);
    }
}
int CListBox::GetCount() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<int>(d->items.size()) : LB_ERR;
}
int CListBox::GetCurSel() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->curSel : LB_ERR;
}
// Keeps curSel and the items' selected flags together: the flags are all cleared first, then just
// the chosen row is marked. A bad index leaves nothing selected.
int CListBox::SetCurSel(int n) {
    AFX_CTLDATA* d = D(this);
    if (!d) return LB_ERR;
    for (auto& it : d->items) it.selected = false;
    if (!Valid(d, n)) {
        d->curSel = -1;
        Touch(this);
        return n == -1 ? LB_ERR : LB_ERR;
    }
    d->curSel = n;
    d->items[n].selected = true;
    Touch(this);
    // An owner-drawn list scrolls the chosen row into view.
    if (IsOwnerDrawn() && m_hWnd) {
        int top = GetTopIndex();
        if (n < top) {
            top = n;
        } else {
            CRect row, client;
            GetItemRect(n, &row);
            GetClientRect(&client);
            // Drops rows from the top until the chosen one fits. With rows of 16 in a client
            // height of 100, choosing row 8 from top 0 moves its bottom from 144 to 96 and makes
            // row 3 the top. The top < n test stops a row taller than the client at the top edge.
            for (; row.bottom > client.bottom && top < n; ++top) row.OffsetRect(0, -GetItemHeight(top));
        }
        SetTopIndex(top);
    }
    return n;
}
int CListBox::GetSel(int i) const {
    AFX_CTLDATA* d = D(this);
    return Valid(d, i) ? (d->items[i].selected ? 1 : 0) : LB_ERR;
}
// Changes just the flags, for one row or, with -1, for the whole list; curSel is left alone. It
// returns 0 on success, so the result must be compared with LB_ERR.
int CListBox::SetSel(int i, BOOL b) {
    AFX_CTLDATA* d = D(this);
    if (!d) return LB_ERR;
    if (i == -1) {
        for (auto& it : d->items) it.selected = b != 0;
    } else if (Valid(d, i)) {
        d->items[i].selected = b != 0;
    } else {
        return LB_ERR;
    }
    Touch(this);
    return 0;
}
int CListBox::GetSelCount() const {
    AFX_CTLDATA* d = D(this);
    if (!d) return LB_ERR;
    return static_cast<int>(std::count_if(d->items.begin(), d->items.end(), [](auto& it) { return it.selected; }));
}
// Writes at most nMax row numbers in rising order and returns how many were written, which may be
// fewer than GetSelCount gives.
int CListBox::GetSelItems(int nMax, LPINT out) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return LB_ERR;
    int n = 0;
    for (int i = 0; i < static_cast<int>(d->items.size()) && n < nMax; ++i)
        if (d->items[i].selected) out[n++] = i;
    return n;
}
// The buffer must have room for GetTextLen(i) + 1 characters, as the copy is not bounded.
int CListBox::GetText(int i, LPTSTR buf) const {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i) || !buf) return LB_ERR;
    strcpy(buf, d->items[i].text);
    return d->items[i].text.GetLength();
}
void CListBox::GetText(int i, CString& r) const {
    AFX_CTLDATA* d = D(this);
    r = Valid(d, i) ? d->items[i].text : CString();
}
int CListBox::GetTextLen(int i) const {
    AFX_CTLDATA* d = D(this);
    return Valid(d, i) ? d->items[i].text.GetLength() : LB_ERR;
}
int CListBox::FindString(int after, LPCTSTR s) const { return ItemsFind(this, after, s, false); }
int CListBox::FindStringExact(int after, LPCTSTR s) const { return ItemsFind(this, after, s, true); }
int CListBox::SelectString(int after, LPCTSTR s) {
    int i = FindString(after, s);
    if (i >= 0) SetCurSel(i);
    return i;
}
DWORD_PTR CListBox::GetItemData(int i) const {
    AFX_CTLDATA* d = D(this);
    return Valid(d, i) ? d->items[i].data : static_cast<DWORD_PTR>(LB_ERR);
}
int CListBox::SetItemData(int i, DWORD_PTR v) {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i)) return LB_ERR;
    d->items[i].data = v;
    return 0;
}

// Owner-drawn list boxes ------------------------------------------------------

BEGIN_MESSAGE_MAP(CListBox, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace {
constexpr int kDefaultRowHeight = 16;
// Used as the width of the bar and as the largest height of its arrow buttons.
constexpr int kScrollBarWidth = 16;
// The shortest thumb in pixels; a track shorter than this gets no thumb.
constexpr int kMinThumb = 8;
// A held arrow or track part repeats: first after a pause, then quickly.
constexpr UINT_PTR kScrollRepeatTimer = 0x5C01;
constexpr UINT kScrollRepeatDelay = 400;
constexpr UINT kScrollRepeatRate = 50;
// kNone must stay 0: BarPartAt's result is tested as a condition, and m_nBarPart being 0 means
// that nothing is held.
enum BarPart { kNone = 0, kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

// The height the parent (or the list itself, without one) gives a row.
int MeasureRow(CListBox* list, int index, DWORD_PTR data) {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(list->GetDlgCtrlID());
    mis.itemID = static_cast<UINT>(index);
    mis.itemHeight = kDefaultRowHeight;
    mis.itemData = data;
    if (CWnd* parent = list->GetParent())
        parent->SendMessage(WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
    else
        list->MeasureItem(&mis);
    return mis.itemHeight > 0 ? static_cast<int>(mis.itemHeight) : kDefaultRowHeight;
}
}  // namespace

// Measures on first use and then answers from the cache. With LBS_OWNERDRAWVARIABLE the height is
// kept per row; otherwise one height serves all rows, measured as row 0 with item data 0. This can
// send WM_MEASUREITEM to the parent, so painting, hit tests and scrolling can call its handler.
int CListBox::GetItemHeight(int i) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return LB_ERR;
    auto* self = const_cast<CListBox*>(this);
    if (GetStyle() & LBS_OWNERDRAWVARIABLE) {
        if (!Valid(d, i)) return LB_ERR;
        if (d->items[i].height <= 0) d->items[i].height = MeasureRow(self, i, d->items[i].data);
        return d->items[i].height;
    }
    if (d->itemHeight <= 0) d->itemHeight = IsOwnerDrawn() ? MeasureRow(self, 0, 0) : kDefaultRowHeight;
    return d->itemHeight;
}

// Accepts heights from 1 to 255. The value goes into the same place that GetItemHeight caches to,
// so the parent is no longer asked about it. The index matters just for lists with variable row
// heights.
int CListBox::SetItemHeight(int i, UINT cy) {
    AFX_CTLDATA* d = D(this);
    if (!d || cy == 0 || cy > 255) return LB_ERR;
    if (GetStyle() & LBS_OWNERDRAWVARIABLE) {
        if (!Valid(d, i)) return LB_ERR;
        d->items[i].height = static_cast<int>(cy);
    } else {
        d->itemHeight = static_cast<int>(cy);
    }
    Touch(this);
    return 0;
}

// Gives the row's place relative to the client area as now scrolled. With rows of 16 and row 3 on
// top, row 5 starts at 32 and row 1 at -32. Of the two loops at most one runs.
int CListBox::GetItemRect(int i, LPRECT r) const {
    AFX_CTLDATA* d = D(this);
    if (!d || !r || !Valid(d, i)) return LB_ERR;
    // Rows above the top one lie above the client area.
    const int first = GetTopIndex();
    int top = 0;
    for (int k = first; k < i; ++k) top += GetItemHeight(k);
    for (int k = i; k < first; ++k) top -= GetItemHeight(k);
    CRect client, bar;
    GetClientRect(&client);
    // Rows end where the scroll bar begins, so neither row painting nor a row's rectangle reaches
    // under it.
    const int width = GetScrollBarRect(&bar) ? bar.left : client.Width();
    *r = CRect(0, top, width, top + GetItemHeight(i));
    return 0;
}

// The rectangle is emptied before the tests, so callers that ignore the result still see an empty
// bar. A bar needs owner drawing and WS_VSCROLL.
BOOL CListBox::GetScrollBarRect(LPRECT r) const {
    if (!r) return FALSE;
    *r = CRect();
    AFX_CTLDATA* d = D(this);
    if (!d || !m_hWnd || !IsOwnerDrawn() || !(GetStyle() & WS_VSCROLL)) return FALSE;
    // When there is nothing to scroll the bar disappears, unless LBS_DISABLENOSCROLL asks to keep
    // it; DrawScrollBar then paints it greyed and without a thumb.
    if (MaxTopIndex() == 0 && !(GetStyle() & LBS_DISABLENOSCROLL)) return FALSE;
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= kScrollBarWidth || client.Height() <= 0) return FALSE;
    *r = CRect(client.right - kScrollBarWidth, client.top, client.right, client.bottom);
    return TRUE;
}

// Works out the parts afresh from the current size and top row, so hit tests, dragging and drawing
// agree. Parts that do not exist stay as BarParts makes them.
CListBox::BarParts CListBox::GetBarParts() const {
    BarParts p;
    if (!GetScrollBarRect(&p.bar)) return p;
    // In a short bar the two arrows share the height: a bar 20 high gets two arrows of 10 and no
    // track.
    const int arrow = std::min(kScrollBarWidth, p.bar.Height() / 2);
    p.up = CRect(p.bar.left, p.bar.top, p.bar.right, p.bar.top + arrow);
    p.down = CRect(p.bar.left, p.bar.bottom - arrow, p.bar.right, p.bar.bottom);
    p.track = CRect(p.bar.left, p.up.bottom, p.bar.right, p.down.top);
    const int maxTop = MaxTopIndex();
    const int count = GetCount();
    const int length = p.track.Height();
    if (maxTop == 0 || count <= 0 || length < kMinThumb) return p;   // nothing to drag
    // The thumb is as long against the track as the rows that fit against
    // all rows, and stands where the top row stands among the tops there are.
    const int fit = count - maxTop;
    // Ten rows of 16 in a height of 100 give maxTop 4 and fit 6. The track is 100 - 2 * 16 = 68,
    // so the thumb is 68 * 6 / 10 = 40 long. With row 2 on top it starts at 16 + 28 * 2 / 4 = 30.
    // The earlier length test keeps the clamp's lower bound from exceeding its upper one.
    const int thumb = std::clamp(length * fit / count, kMinThumb, length);
    const int top = p.track.top + (length - thumb) * GetTopIndex() / maxTop;
    p.thumb = CRect(p.bar.left, top, p.bar.right, top + thumb);
    return p;
}

// A press on a bar without a thumb, and not on an arrow, gives kNone. It then goes on to the row
// handlers, where ItemFromPoint reports the bar's area as outside.
int CListBox::BarPartAt(CPoint pt) const {
    const BarParts p = GetBarParts();
    if (!p.bar.PtInRect(pt)) return kNone;
    if (p.up.PtInRect(pt)) return kLineUp;
    if (p.down.PtInRect(pt)) return kLineDown;
    if (p.thumb.IsRectEmpty()) return kNone;
    if (p.thumb.PtInRect(pt)) return kThumb;
    return pt.y < p.thumb.top ? kPageUp : kPageDown;
}

void CListBox::StepScrollBar(int part) {
    const int top = GetTopIndex();
    // A page is the rows that show from the top one, at least one.
    CRect client;
    GetClientRect(&client);
    int page = 0;
    // Sums row heights from the top row and stops at the first that does not fit entirely, so rows
    // of different heights give a page that depends on the position. Rows of 16 in a height of 100
    // make a page of 6.
    for (int k = top, h = 0; k < GetCount() && (h += GetItemHeight(k)) <= client.Height(); ++k) ++page;
    page = std::max(1, page);
    switch (part) {
    // The targets are limited before the call because SetTopIndex rejects an index outside the
    // list instead of moving to the nearest end.
    case kLineUp: SetTopIndex(std::max(0, top - 1)); break;
    case kLineDown: SetTopIndex(std::min(top + 1, MaxTopIndex())); break;
    case kPageUp: SetTopIndex(std::max(0, top - page)); break;
    case kPageDown: SetTopIndex(std::min(top + page, MaxTopIndex())); break;
    default: break;
    }
}

// Starts a hold that lasts until EndScrollBarTracking. The mouse is captured so that the release
// arrives even outside the list. Arrows and track parts step once at once and then by timer; the
// thumb just follows the pointer.
void CListBox::PressScrollBar(int part, CPoint point) {
    m_nBarPart = part;
    SetCapture();
    if (part == kThumb) {
        // Remembers how far below the thumb's top edge it was gripped, so the thumb does not jump
        // to the pointer on the first move.
        m_nThumbGrab = point.y - GetBarParts().thumb.top;
    } else {
        StepScrollBar(part);
        SetTimer(kScrollRepeatTimer, kScrollRepeatDelay, nullptr);
    }
    Invalidate(FALSE);   // the held part shows pressed
}

// Does nothing when no part is held, so it can be reached both from the button release and from
// the loss of capture. The held part is cleared first, which turns a nested call into a no-op.
void CListBox::EndScrollBarTracking() {
    if (!m_nBarPart) return;
    m_nBarPart = 0;
    if (!m_hWnd) return;
    KillTimer(kScrollRepeatTimer);
    Invalidate(FALSE);
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar gets the message ahead of the message map. Otherwise a press on it would also reach
    // OnLButtonDown.
    if (IsOwnerDrawn() && ScrollBarMouse(message, wParam, lParam)) return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

// Returns TRUE when the message belonged to the bar and must go no further. Positions are in
// client coordinates.
BOOL CListBox::ScrollBarMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:   // a second press on the bar is a press
        if (const int part = BarPartAt(point)) {
            PressScrollBar(part, point);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEMOVE: {
        if (!m_nBarPart) return FALSE;
        // Moves are swallowed while an arrow or track part is held; the timer does the stepping.
        if (m_nBarPart != kThumb) return TRUE;
        const BarParts p = GetBarParts();
        const int room = p.track.Height() - p.thumb.Height();
        // A thumb as long as its track has nowhere to go, and the division below needs a room
        // above 0.
        if (room <= 0) return TRUE;
        const int offset = std::clamp(point.y - m_nThumbGrab - p.track.top, 0, room);
        // The inverse of the thumb placement in GetBarParts, rounded to the nearest row by adding
        // half the room. With room 28 and 4 as the last top, an offset of 10 gives 54 / 28 = 1 and
        // an offset of 11 gives 58 / 28 = 2.
        SetTopIndex((offset * MaxTopIndex() + room / 2) / room);
        return TRUE;
    }
    case WM_LBUTTONUP:
        if (!m_nBarPart) return FALSE;
        // Tracking ends before the capture is released, so the WM_CAPTURECHANGED caused by the
        // release finds nothing left to end.
        EndScrollBarTracking();
        if (::GetCapture() == m_hWnd) ReleaseCapture();
        return TRUE;
    case WM_CAPTURECHANGED:
        // When another window takes the capture the release will not arrive here, so the hold ends
        // now. The list's own SetCapture does not count as a loss. FALSE lets the default handling
        // see the message too.
        if (reinterpret_cast<HWND>(lParam) != m_hWnd) EndScrollBarTracking();
        return FALSE;
    case WM_TIMER: {
        if (static_cast<UINT_PTR>(wParam) != kScrollRepeatTimer) return FALSE;
        // A tick that finds no part to repeat stops the timer. Timers with other ids are left to
        // the normal handling.
        if (!m_nBarPart || m_nBarPart == kThumb) {
            KillTimer(kScrollRepeatTimer);
            return TRUE;
        }
        // The held part repeats while the pointer stays on it; a page step
        // stops once the thumb has come under the pointer.
        CPoint pt;
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        if (BarPartAt(pt) == m_nBarPart) StepScrollBar(m_nBarPart);
        // Setting the same timer id again replaces its interval, so the first pause of 400 ms
        // gives way to 50 ms. It is set even when no step was made, so stepping resumes if the
        // pointer comes back to the held part.
        SetTimer(kScrollRepeatTimer, kScrollRepeatRate, nullptr);
        return TRUE;
    }
    default: return FALSE;
    }
}

// Paints back to front: bar background, arrows, the held stretch of track, then the thumb. The
// background is the average of the button face and highlight colours.
void CListBox::DrawScrollBar(CDC& dc) const {
    const BarParts p = GetBarParts();
    if (p.bar.IsRectEmpty()) return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW), text = GetSysColor(COLOR_BTNTEXT);
    dc.FillSolidRect(&p.bar, RGB((GetRValue(face) + GetRValue(light)) / 2, (GetGValue(face) + GetGValue(light)) / 2,
                                 (GetBValue(face) + GetBValue(light)) / 2));
    const bool enabled = IsWindowEnabled() && !p.thumb.IsRectEmpty();
    const auto button = [&](const CRect& r, bool pressed) {
        dc.FillSolidRect(&r, face);
        if (pressed) dc.Draw3dRect(&r, shadow, shadow);
        else dc.Draw3dRect(&r, light, shadow);
    };
    // An arrow: a small triangle, pointing up or down, grey where it cannot move.
    const auto arrow = [&](const CRect& r, bool up, bool pressed, bool can) {
        button(r, pressed);
        const int half = std::max(1, std::min(r.Width(), r.Height()) / 4);
        // A pressed arrow's triangle moves one pixel right and down.
        const int cx = r.CenterPoint().x + (pressed ? 1 : 0), cy = r.CenterPoint().y + (pressed ? 1 : 0);
        const COLORREF ink = enabled && can ? text : shadow;
        // Draws the triangle as rows one pixel high. A 16 by 16 button gives half = 4, so an up
        // arrow has rows 1, 3, 5 and 7 wide, and a down arrow has them in reverse.
        for (int i = 0; i < half; ++i) {
            const int w = up ? i : half - 1 - i;
            dc.FillSolidRect(cx - w, cy - half / 2 + i, 2 * w + 1, 1, ink);
        }
    };
    const int top = GetTopIndex();
    arrow(p.up, true, m_nBarPart == kLineUp, top > 0);
    arrow(p.down, false, m_nBarPart == kLineDown, top < MaxTopIndex());
    if (m_nBarPart == kPageUp && !p.thumb.IsRectEmpty())
        dc.FillSolidRect(CRect(p.track.left, p.track.top, p.track.right, p.thumb.top), shadow);
    if (m_nBarPart == kPageDown && !p.thumb.IsRectEmpty())
        dc.FillSolidRect(CRect(p.track.left, p.thumb.bottom, p.track.right, p.track.bottom), shadow);
    if (!p.thumb.IsRectEmpty()) button(p.thumb, false);
}

// The highest top row that still fills the view, found by adding up heights from the last row. Ten
// rows of 16 in a height of 100: six fit (96), so the result is 4. It is 0 when all rows fit.
int CListBox::MaxTopIndex() const {
    AFX_CTLDATA* d = D(this);
    if (!d || d->items.empty()) return 0;
    CRect client;
    GetClientRect(&client);
    int below = 0;
    int top = static_cast<int>(d->items.size());
    while (top > 0 && below + GetItemHeight(top - 1) <= client.Height()) below += GetItemHeight(--top);
    // If even the last row is taller than the client the loop leaves top at the item count, so it
    // is held to the last valid index.
    return std::min(top, static_cast<int>(d->items.size()) - 1);
}

int CListBox::GetTopIndex() const {
    AFX_CTLDATA* d = D(this);
    if (!d) return LB_ERR;
    // The stored index may be out of date after rows were deleted or the window was resized, so it
    // is limited on reading. Lists that are not owner-drawn report 0.
    return IsOwnerDrawn() ? std::clamp(d->topIndex, 0, MaxTopIndex()) : 0;
}

// Rejects an index outside a list that has rows, and limits a valid one to MaxTopIndex so that the
// last page stays full. It repaints just when the top row really changes.
int CListBox::SetTopIndex(int nIndex) {
    AFX_CTLDATA* d = D(this);
    if (!d || (!d->items.empty() && !Valid(d, nIndex))) return LB_ERR;
    if (!IsOwnerDrawn()) return 0;
    const int top = std::clamp(nIndex, 0, MaxTopIndex());
    if (top != d->topIndex) {
        d->topIndex = top;
        if (m_hWnd) Invalidate(FALSE);
    }
    return 0;
}

BOOL CListBox::OnMouseWheel(UINT, short zDelta, CPoint) {
    if (!IsOwnerDrawn()) return FALSE;
    // Three rows a notch, up for a positive turn; a partial turn of a fine
    // wheel still moves one row.
    int rows = zDelta * 3 / WHEEL_DELTA;
    if (rows == 0 && zDelta != 0) rows = zDelta > 0 ? 1 : -1;
    SetTopIndex(std::max(0, GetTopIndex() - rows));
    return TRUE;
}

// Returns the nearest row even when the point misses, so callers must look at bOutside before
// trusting the index. Above the view this is the top row, below the last row it is the last one,
// and an empty list gives 0 with bOutside set.
UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
    AFX_CTLDATA* d = D(this);
    const int n = d ? static_cast<int>(d->items.size()) : 0;
    CRect client, bar;
    GetClientRect(&client);
    if (GetScrollBarRect(&bar)) client.right = bar.left;
    bOutside = !client.PtInRect(pt);
    if (n == 0) {
        bOutside = TRUE;
        return 0;
    }
    int top = 0;
    for (int k = GetTopIndex(); k < n; ++k) {
        const int h = GetItemHeight(k);
        if (pt.y < top + h) {
            if (pt.y < top) bOutside = TRUE;   // above the first row
            return static_cast<UINT>(k);
        }
        top += h;
    }
    bOutside = TRUE;
    return static_cast<UINT>(n - 1);
}

// Handles the draw and measure requests that come back to the list from its parent, by passing
// them to the list's own DrawItem and MeasureItem. Other messages return FALSE for normal
// handling.
BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    } else if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    } else {
        return FALSE;
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

// Goes from the top row down to the client's bottom edge and hands each visible row to the parent
// as WM_DRAWITEM, or to DrawItem when there is no parent. The scroll bar is painted last.
void CListBox::OnPaint() {
    if (!IsOwnerDrawn()) {
        CWnd::OnPaint();
        return;
    }
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    const CRect paint(dc.m_ps.rcPaint);
    // An empty update rectangle is taken to mean that the whole list needs painting.
    const bool all = paint.IsRectEmpty();
    const bool enabled = IsWindowEnabled() != FALSE;
    CWnd* parent = GetParent();
    for (int i = GetTopIndex(); i < static_cast<int>(d->items.size()); ++i) {
        CRect row;
        GetItemRect(i, &row);
        if (row.top >= client.bottom) break;
        CRect overlap;
        if (!all && !overlap.IntersectRect(&row, &paint)) continue;
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        // Focus is shown on the current row and just while this window has the keyboard focus;
        // selection comes from the row's own flag, so several rows can show it.
        dis.itemState = (d->items[i].selected ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) |
                        (::GetFocus() == m_hWnd && d->curSel == i ? ODS_FOCUS : 0);
        dis.hwndItem = m_hWnd;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = row;
        dis.itemData = d->items[i].data;
        if (parent) parent->SendMessage(WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
        else DrawItem(&dis);
        // The draw handler is outside code and may destroy the window, after which neither the
        // item data nor the loop may be used.
        if (!::IsWindow(m_hWnd)) return;
    }
    DrawScrollBar(dc);
}

void CListBox::OnLButtonDown(UINT, CPoint point) {
    if (!IsOwnerDrawn()) return;
    BOOL outside = FALSE;
    const int row = static_cast<int>(ItemFromPoint(point, outside));
    if (outside || GetCount() <= 0) return;
    // A press on the row that is already current and marked does nothing. The second test catches
    // a current row whose flag was cleared through SetSel.
    if (GetCurSel() != row || GetSel(row) <= 0) {
        AfxUserSelect(this, row);
        if (m_hWnd) Invalidate(FALSE);
    }
}

// The press is handled first, so the row is selected by the time the parent hears LBN_DBLCLK. The
// handle is tested again because that selection step may have ended the window.
void CListBox::OnLButtonDblClk(UINT flags, CPoint point) {
    if (!IsOwnerDrawn()) return;
    BOOL outside = FALSE;
    ItemFromPoint(point, outside);
    if (outside) return;
    OnLButtonDown(flags, point);
    if (m_hWnd) NotifyParent(LBN_DBLCLK);
}

// Range controls --------------------------------------------------------------

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("msctls_trackbar32", "", style, rect, parent, nID);
}
// The position is pulled into the new range. When hi is below lo the upper bound becomes lo,
// because std::clamp needs ordered bounds: SetRange(10, 5) leaves the position at 10, while both
// limits are stored as given.
void CSliderCtrl::SetRange(int lo, int hi, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    d->minPos = lo;
    d->maxPos = hi;
    d->pos = std::clamp(d->pos, lo, std::max(lo, hi));
    Touch(this);
}
void CSliderCtrl::GetRange(int& lo, int& hi) const {
    AFX_CTLDATA* d = D(this);
    lo = d ? d->minPos : 0;
    hi = d ? d->maxPos : 0;
}
// Both one-sided setters go through SetRange, so the position is limited again here as well.
void CSliderCtrl::SetRangeMin(int lo, BOOL r) { SetRange(lo, GetRangeMax(), r); }
void CSliderCtrl::SetRangeMax(int hi, BOOL r) { SetRange(GetRangeMin(), hi, r); }
int CSliderCtrl::GetRangeMin() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->minPos : 0;
}
int CSliderCtrl::GetRangeMax() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->maxPos : 0;
}
int CSliderCtrl::GetPos() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->pos : 0;
}
void CSliderCtrl::SetPos(int p) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    d->pos = std::clamp(p, d->minPos, std::max(d->minPos, d->maxPos));
    Touch(this);
}
int CSliderCtrl::SetLineSize(int n) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->lineSize;
    d->lineSize = n;
    return o;
}
int CSliderCtrl::GetLineSize() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->lineSize : 0;
}
int CSliderCtrl::SetPageSize(int n) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->pageSize;
    d->pageSize = n;
    return o;
}
int CSliderCtrl::GetPageSize() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->pageSize : 0;
}
void CSliderCtrl::SetTicFreq(int f) {
    if (AFX_CTLDATA* d = D(this)) d->ticFreq = f;
}
// Stores the buddy's handle, not the object, and returns the window that was buddy before. A null
// pointer removes it.
CWnd* CSliderCtrl::SetBuddy(CWnd* b, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    CWnd* old = CWnd::FromHandle(d->buddy);
    d->buddy = b ? b->m_hWnd : nullptr;
    return old;
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("msctls_progress32", "", style, rect, parent, nID);
}
// Accepts the limits in either order, as SetPos does; the position is limited between the smaller
// and the larger.
void CProgressCtrl::SetRange32(int lo, int hi) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    d->minPos = lo;
    d->maxPos = hi;
    d->pos = std::clamp(d->pos, std::min(lo, hi), std::max(lo, hi));
    Touch(this);
}
void CProgressCtrl::GetRange(int& lo, int& hi) const {
    AFX_CTLDATA* d = D(this);
    lo = d ? d->minPos : 0;
    hi = d ? d->maxPos : 0;
}
int CProgressCtrl::GetPos() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->pos : 0;
}
int CProgressCtrl::SetPos(int p) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->pos;
    d->pos = std::clamp(p, std::min(d->minPos, d->maxPos), std::max(d->minPos, d->maxPos));
    Touch(this);
    return o;
}
// The sum is limited by SetPos, and the result is the position before the move.
int CProgressCtrl::OffsetPos(int n) { return SetPos(GetPos() + n); }
// The step is kept in lineSize, which is where StepIt reads it.
int CProgressCtrl::SetStep(int n) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->lineSize;
    d->lineSize = n;
    return o;
}
int CProgressCtrl::StepIt() {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->pos;
    int n = d->pos + d->lineSize;
    // The overshoot is carried past the lower end: at 95 with step 10 in 0 to 100, 105 becomes 5.
    // If the step exceeds the range the result can still be too high, and SetPos then limits it.
    if (n > d->maxPos) n = d->minPos + (n - d->maxPos);   // wraps like the control
    SetPos(n);
    return o;
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    CRect r(rect);
    // A size box with this alignment shrinks to a square in the bottom right corner of the
    // rectangle given.
    if ((style & (SBS_SIZEBOX | SBS_SIZEGRIP)) && (style & SBS_SIZEBOXBOTTOMRIGHTALIGN))
        r = CRect(r.right - AFX_SIZEBOX_SIZE, r.bottom - AFX_SIZEBOX_SIZE, r.right, r.bottom);
    return CWnd::Create("ScrollBar", "", style, r, parent, nID);
}
int CScrollBar::GetScrollPos() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->pos : 0;
}
int CScrollBar::SetScrollPos(int p, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->pos;
    // With a page, the last position is the one where the page ends at the maximum: range 0 to 99
    // with page 10 stops at 90. A page larger than the range leaves just the minimum.
    int hi = d->pageSize > 0 ? std::max(d->minPos, d->maxPos - d->pageSize + 1) : d->maxPos;
    d->pos = std::clamp(p, d->minPos, std::max(d->minPos, hi));
    Touch(this);
    return o;
}
void CScrollBar::GetScrollRange(LPINT lo, LPINT hi) const {
    AFX_CTLDATA* d = D(this);
    *lo = d ? d->minPos : 0;
    *hi = d ? d->maxPos : 0;
}
void CScrollBar::SetScrollRange(int lo, int hi, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    d->minPos = lo;
    d->maxPos = hi;
    // Setting a plain range drops the page, so the full range can be reached. The call below then
    // limits the old position to the new range.
    d->pageSize = 0;
    SetScrollPos(d->pos);
}
BOOL CScrollBar::SetScrollInfo(SCROLLINFO* si, BOOL) {
    AFX_CTLDATA* d = D(this);
    if (!d || !si) return FALSE;
    if (si->fMask & SIF_RANGE) {
        d->minPos = si->nMin;
        d->maxPos = si->nMax;
    }
    if (si->fMask & SIF_PAGE) d->pageSize = static_cast<int>(si->nPage);
    // Range and page must be stored before this call, which limits the position by them. Without
    // SIF_POS the present position is set again, so it too is brought within the new limits.
    SetScrollPos((si->fMask & SIF_POS) ? si->nPos : d->pos);
    return TRUE;
}
// Fills in all the fields whatever the mask says; the tracking position is simply the current one.
BOOL CScrollBar::GetScrollInfo(SCROLLINFO* si, UINT) const {
    AFX_CTLDATA* d = D(this);
    if (!d || !si) return FALSE;
    si->nMin = d->minPos;
    si->nMax = d->maxPos;
    si->nPage = static_cast<UINT>(d->pageSize);
    si->nPos = si->nTrackPos = d->pos;
    return TRUE;
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("msctls_updown32", "", style, rect, parent, nID);
}
void CSpinButtonCtrl::SetRange32(int lo, int hi) {
    AFX_CTLDATA* d = D(this);
    if (!d) return;
    d->minPos = lo;
    d->maxPos = hi;
    Touch(this);
}
void CSpinButtonCtrl::GetRange32(int& lo, int& hi) const {
    AFX_CTLDATA* d = D(this);
    lo = d ? d->minPos : 0;
    hi = d ? d->maxPos : 0;
}
// Limits the position to the range, whose ends may be in either order, and returns the previous
// one. With UDS_SETBUDDYINT the buddy shows the limited number, so its text can differ from the
// value asked for.
int CSpinButtonCtrl::SetPos(int p) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    int o = d->pos;
    // Stored before the buddy's text changes, so a GetPos made during that change reads a number
    // equal to the position and leaves it alone.
    d->pos = std::clamp(p, std::min(d->minPos, d->maxPos), std::max(d->minPos, d->maxPos));
    if (d->buddy && (GetStyle() & UDS_SETBUDDYINT)) {
        CString t;
        t.Format("%d", d->pos);
        CWnd::FromHandle(d->buddy)->SetWindowText(t);
    }
    Touch(this);
    return o;
}
// A spin that sets its buddy's number also reads it: a number typed there
// within the range becomes the position; any other text leaves it.
int CSpinButtonCtrl::GetPos() const {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    if (d->buddy && (GetStyle() & UDS_SETBUDDYINT) && ::IsWindow(d->buddy)) {
        CString text;
        CWnd::FromHandle(d->buddy)->GetWindowText(text);
        // Blanks around the number go first, since a trailing one would stop strtol short of the
        // end and the number would be refused.
        text.Trim();
        char* end = nullptr;
        const long value = text.IsEmpty() ? 0 : std::strtol(text.GetString(), &end, 10);
        // The whole text must be a number: "12" is taken, "12a" stops at the "a", and for an empty
        // text end stays null. The range is compared as long, before the value is narrowed to int.
        if (end && *end == '\0' && value >= std::min(d->minPos, d->maxPos) && value <= std::max(d->minPos, d->maxPos) &&
            value != d->pos) {
            d->pos = static_cast<int>(value);
            Touch(this);   // the native arrows go on from the typed number
        }
    }
    return d->pos;
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* b) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    CWnd* old = CWnd::FromHandle(d->buddy);
    d->buddy = b ? b->m_hWnd : nullptr;
    return old;
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    AFX_CTLDATA* d = D(this);
    return d ? CWnd::FromHandle(d->buddy) : nullptr;
}

// List control ----------------------------------------------------------------

namespace {
bool ValidItem(const AFX_CTLDATA* d, int i) { return d && i >= 0 && i < static_cast<int>(d->lvItems.size()); }
// Tells the parent of a state change with LVN_ITEMCHANGED. The state must already be stored, as
// handlers may read it back. The item data is looked up at this point and is 0 if the row no
// longer exists.
void SendItemChanged(CListCtrl* list, int item, UINT oldState, UINT newState) {
    NMLISTVIEW nm;
    nm.hdr.code = static_cast<UINT>(LVN_ITEMCHANGED);
    nm.iItem = item;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = LVIF_STATE;
    AFX_CTLDATA* d = D(list);
    nm.lParam = ValidItem(d, item) ? static_cast<LPARAM>(d->lvItems[item].data) : 0;
    list->NotifyParent(&nm.hdr);
}
}  // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("SysListView32", "", style, rect, parent, nID);
}
// An index out of range appends, and a negative width becomes 100. The index used is returned.
int CListCtrl::InsertColumn(int nCol, LPCTSTR heading, int fmt, int width, int) {
    AFX_CTLDATA* d = D(this);
    if (!d) return -1;
    int n = static_cast<int>(d->columns.size());
    if (nCol < 0 || nCol > n) nCol = n;
    d->columns.insert(d->columns.begin() + nCol, AFX_LVCOLUMN{CString(heading ? heading : ""), width < 0 ? 100 : width, fmt});
    // A row holds texts just up to the highest subitem set so far, so shorter rows have nothing to
    // shift.
    for (auto& it : d->lvItems)
        if (static_cast<int>(it.texts.size()) > nCol && nCol > 0) it.texts.insert(it.texts.begin() + nCol, CString());
    Touch(this);
    return nCol;
}
// Fields the mask does not name get defaults: an empty heading, format 0, and width -1, which the
// other overload turns into 100.
int CListCtrl::InsertColumn(int nCol, const LVCOLUMN* c) {
    return InsertColumn(nCol, (c->mask & LVCF_TEXT) ? c->pszText : "", (c->mask & LVCF_FMT) ? c->fmt : 0,
                        (c->mask & LVCF_WIDTH) ? c->cx : -1);
}
BOOL CListCtrl::DeleteColumn(int nCol) {
    AFX_CTLDATA* d = D(this);
    if (!d || nCol < 0 || nCol >= static_cast<int>(d->columns.size())) return FALSE;
    d->columns.erase(d->columns.begin() + nCol);
    for (auto& it : d->lvItems)
        if (static_cast<int>(it.texts.size()) > nCol) it.texts.erase(it.texts.begin() + nCol);
    Touch(this);
    return TRUE;
}
int CListCtrl::GetColumnWidth(int nCol) const {
    AFX_CTLDATA* d = D(this);
    return d && nCol >= 0 && nCol < static_cast<int>(d->columns.size()) ? d->columns[nCol].width : 0;
}
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    AFX_CTLDATA* d = D(this);
    if (!d || nCol < 0 || nCol >= static_cast<int>(d->columns.size())) return FALSE;
    // A negative width, which includes the LVSCW_AUTOSIZE values, becomes the full client width.
    if (cx < 0) {
        CRect r;
        GetClientRect(&r);
        cx = r.Width();
    }
    d->columns[nCol].width = cx;
    Touch(this);
    return TRUE;
}
int CListCtrl::GetColumnCount() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<int>(d->columns.size()) : 0;
}
int CListCtrl::InsertItem(int nItem, LPCTSTR text) { return InsertItem(nItem, text, -1); }
int CListCtrl::InsertItem(int nItem, LPCTSTR text, int nImage) {
    LVITEM it;
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = nItem;
    it.pszText = const_cast<LPTSTR>(text ? text : "");
    it.iImage = nImage;
    return InsertItem(&it);
}
// The row goes in at iItem, or at the end when that is out of range, and the real index is
// returned. Only fields named in the mask are taken; the label is pushed in either case, so a new
// row starts with one text. No change notice goes to the parent.
int CListCtrl::InsertItem(const LVITEM* p) {
    AFX_CTLDATA* d = D(this);
    if (!d || !p) return -1;
    int n = static_cast<int>(d->lvItems.size());
    int at = p->iItem < 0 || p->iItem > n ? n : p->iItem;
    AFX_LVITEM it;
    it.texts.push_back((p->mask & LVIF_TEXT) && p->pszText ? CString(p->pszText) : CString());
    if (p->mask & LVIF_IMAGE) it.image = p->iImage;
    if (p->mask & LVIF_PARAM) it.data = static_cast<DWORD_PTR>(p->lParam);
    if (p->mask & LVIF_STATE) it.state = p->state & p->stateMask;
    d->lvItems.insert(d->lvItems.begin() + at, it);
    // An edit in progress keeps pointing at its own row. With no edit the value is -1 and stays
    // so.
    if (d->editItem >= at) ++d->editItem;
    Touch(this);
    return at;
}
BOOL CListCtrl::DeleteItem(int nItem) {
    AFX_CTLDATA* d = D(this);
    if (!ValidItem(d, nItem)) return FALSE;
    d->lvItems.erase(d->lvItems.begin() + nItem);
    if (d->editItem == nItem) d->editItem = -1;
    else if (d->editItem > nItem) --d->editItem;
    Touch(this);
    return TRUE;
}
BOOL CListCtrl::DeleteAllItems() {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    d->lvItems.clear();
    d->editItem = -1;
    Touch(this);
    return TRUE;
}
int CListCtrl::GetItemCount() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<int>(d->lvItems.size()) : 0;
}
// Subitem texts are made on demand: setting subitem 3 on a row with one text resizes it to four,
// with empty ones between. Subitems run from 0 to 255, which bounds that growth, and need not have
// a column.
BOOL CListCtrl::SetItemText(int nItem, int nSub, LPCTSTR text) {
    AFX_CTLDATA* d = D(this);
    if (!ValidItem(d, nItem) || nSub < 0 || nSub > 255) return FALSE;
    auto& t = d->lvItems[nItem].texts;
    if (static_cast<int>(t.size()) <= nSub) t.resize(static_cast<size_t>(nSub) + 1);
    t[nSub] = text ? text : "";
    Touch(this);
    return TRUE;
}
CString CListCtrl::GetItemText(int nItem, int nSub) const {
    AFX_CTLDATA* d = D(this);
    if (!ValidItem(d, nItem) || nSub < 0) return CString();
    auto& t = d->lvItems[nItem].texts;
    return nSub < static_cast<int>(t.size()) ? t[nSub] : CString();
}
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR v) {
    AFX_CTLDATA* d = D(this);
    if (!ValidItem(d, nItem)) return FALSE;
    d->lvItems[nItem].data = v;
    return TRUE;
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    AFX_CTLDATA* d = D(this);
    return ValidItem(d, nItem) ? d->lvItems[nItem].data : 0;
}
// Changes just the bits in nMask: with old state selected and focused (3), mask LVIS_SELECTED (2)
// and state 0, the result is 1. Row -1 applies the change row by row, each with its own notice.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    if (nItem == -1) {
        for (int i = 0; i < static_cast<int>(d->lvItems.size()); ++i) SetItemState(i, nState, nMask);
        return TRUE;
    }
    if (!ValidItem(d, nItem)) return FALSE;
    UINT old = d->lvItems[nItem].state;
    UINT now = (old & ~nMask) | (nState & nMask);
    if ((nMask & LVIS_SELECTED) && (nState & LVIS_SELECTED) && (GetStyle() & LVS_SINGLESEL)) {
        for (int i = 0; i < static_cast<int>(d->lvItems.size()); ++i)
            if (i != nItem && (d->lvItems[i].state & LVIS_SELECTED)) SetItemState(i, 0, LVIS_SELECTED);
        // Those notices ran the parent's handlers, which may have removed rows, so the data and
        // the index are checked again.
        d = D(this);
        if (!ValidItem(d, nItem)) return FALSE;
    }
    // One row at most holds the focus. The bit is cleared everywhere, and storing the new state
    // next puts it back on this row.
    if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
        for (auto& it : d->lvItems) it.state &= ~LVIS_FOCUSED;
    d->lvItems[nItem].state = now;
    Touch(this);
    // Sent last and just for a real change, so handlers find the new state in place and setting
    // the same state again stays quiet.
    if (old != now) SendItemChanged(this, nItem, old, now);
    return TRUE;
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    AFX_CTLDATA* d = D(this);
    return ValidItem(d, nItem) ? d->lvItems[nItem].state & nMask : 0;
}
BOOL CListCtrl::SetItem(const LVITEM* p) {
    AFX_CTLDATA* d = D(this);
    if (!p || !ValidItem(d, p->iItem)) return FALSE;
    if (p->mask & LVIF_TEXT) SetItemText(p->iItem, p->iSubItem, p->pszText);
    if (p->mask & LVIF_IMAGE) D(this)->lvItems[p->iItem].image = p->iImage;
    if (p->mask & LVIF_PARAM) D(this)->lvItems[p->iItem].data = static_cast<DWORD_PTR>(p->lParam);
    // State comes after text, image and data, so the notice it sends carries the new item data.
    if (p->mask & LVIF_STATE) SetItemState(p->iItem, p->state, p->stateMask);
    Touch(this);
    return TRUE;
}
BOOL CListCtrl::SetItem(int nItem, int nSub, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask, LPARAM lParam) {
    LVITEM it;
    it.mask = mask;
    it.iItem = nItem;
    it.iSubItem = nSub;
    it.pszText = const_cast<LPTSTR>(text);
    it.iImage = image;
    it.state = state;
    it.stateMask = stateMask;
    it.lParam = lParam;
    return SetItem(&it);
}
BOOL CListCtrl::GetItem(LVITEM* p) const {
    AFX_CTLDATA* d = D(this);
    if (!p || !ValidItem(d, p->iItem)) return FALSE;
    const AFX_LVITEM& it = d->lvItems[p->iItem];
    if ((p->mask & LVIF_TEXT) && p->pszText && p->cchTextMax > 0) {
        CString t = GetItemText(p->iItem, p->iSubItem);
        // Leaves room for the terminating zero: with cchTextMax 4, "Hello" is copied as "Hel".
        // Longer texts are cut without an error.
        int n = std::min(t.GetLength(), p->cchTextMax - 1);
        memcpy(p->pszText, t.GetString(), static_cast<size_t>(n));
        p->pszText[n] = 0;
    }
    if (p->mask & LVIF_IMAGE) p->iImage = it.image;
    if (p->mask & LVIF_PARAM) p->lParam = static_cast<LPARAM>(it.data);
    if (p->mask & LVIF_STATE) p->state = it.state & p->stateMask;
    return TRUE;
}
// The search begins after nItem, so -1 starts at row 0. When both the selected and the focused
// flag are given, a row must have both. There is no wrap to the start.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return -1;
    for (int i = nItem + 1; i < static_cast<int>(d->lvItems.size()); ++i) {
        UINT s = d->lvItems[i].state;
        if (nFlags == LVNI_ALL) return i;
        if ((nFlags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
        if ((nFlags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
        return i;
    }
    return -1;
}
// A POSITION here is the row index plus one, so that row 0 does not look like the null that ends
// the walk.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    int i = GetNextItem(-1, LVNI_SELECTED);
    return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 1));
}
// Returns the row the position stands for and moves on to the next selected one. With rows 0 and 3
// selected the position goes 1, 4, null while the calls return 0 and 3. Rows must not be inserted
// or deleted during the walk, as the position is just an index.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    int i = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
    int n = GetNextItem(i, LVNI_SELECTED);
    pos = n < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(n + 1));
    return i;
}
int CListCtrl::GetSelectedCount() const {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    return static_cast<int>(std::count_if(d->lvItems.begin(), d->lvItems.end(), [](auto& it) { return (it.state & LVIS_SELECTED) != 0; }));
}
// Keeps the pointer without copying the list, and row layout reads sizes through it, so the image
// list must outlive its use here. The previous pointer is returned.
CImageList* CListCtrl::SetImageList(CImageList* il, int type) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    CImageList** slot = type == LVSIL_NORMAL ? &d->imageNormal : type == LVSIL_SMALL ? &d->imageSmall : &d->imageState;
    CImageList* old = *slot;
    *slot = il;
    Touch(this);
    return old;
}
CImageList* CListCtrl::GetImageList(int type) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    return type == LVSIL_NORMAL ? d->imageNormal : type == LVSIL_SMALL ? d->imageSmall : d->imageState;
}
DWORD CListCtrl::SetExtendedStyle(DWORD s) {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    DWORD o = d->lvExStyle;
    d->lvExStyle = s;
    Touch(this);
    return o;
}
DWORD CListCtrl::GetExtendedStyle() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->lvExStyle : 0;
}
// The check box is a state image held in the bits from 12 up: image 2 is checked and 1 is
// unchecked, so a state of 0x2000 shifts down to 2.
BOOL CListCtrl::GetCheck(int nItem) const { return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2; }
BOOL CListCtrl::SetCheck(int nItem, BOOL f) { return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(f ? 2 : 1), LVIS_STATEIMAGEMASK); }

// At least 16 pixels, or the taller of the small and state images, plus one more: 17 without
// images, 21 with images 20 high. Rectangles, hit tests and the page count depend on this one
// value.
int CListCtrl::RowHeight() const {
    AFX_CTLDATA* d = D(this);
    int h = 16;
    if (d && d->imageSmall && d->imageSmall->m_cy > h) h = d->imageSmall->m_cy;
    if (d && d->imageState && d->imageState->m_cy > h) h = d->imageState->m_cy;
    return h + 1;
}
// Report layout: header of 20 pixels; per row the state image (its width),
// the small image (its width), then the label.
BOOL CListCtrl::GetItemRect(int nItem, LPRECT r, UINT code) const {
    AFX_CTLDATA* d = D(this);
    if (!ValidItem(d, nItem) || !r) return FALSE;
    int width = 0;
    for (auto& c : d->columns) width += c.width;
    if (d->columns.empty()) {
        CRect cr;
        GetClientRect(&cr);
        width = cr.Width();
    }
    int top = 20 + nItem * RowHeight();
    int stateW = d->imageState ? d->imageState->m_cx : 0;
    int iconW = d->imageSmall ? d->imageSmall->m_cx : 0;
    CRect b(0, top, width, top + RowHeight());
    if (code == LVIR_ICON) b = CRect(stateW, top, stateW + iconW, b.bottom);
    else if (code == LVIR_LABEL) b.left = stateW + iconW;
    *r = b;
    return TRUE;
}
// The reverse of GetItemRect's layout: y = 75 with rows of 17 gives (75 - 20) / 17 = row 3. A miss
// returns -1 with LVHT_NOWHERE.
int CListCtrl::HitTest(LVHITTESTINFO* h) const {
    AFX_CTLDATA* d = D(this);
    if (!d || !h) return -1;
    h->iItem = -1;
    h->flags = LVHT_NOWHERE;
    // The header is excluded first; without this a small negative difference would divide to 0 and
    // hit row 0.
    if (h->pt.y < 20) return -1;
    int i = (h->pt.y - 20) / RowHeight();
    if (!ValidItem(d, i)) return -1;
    CRect b;
    GetItemRect(i, &b, LVIR_BOUNDS);
    if (h->pt.x < b.left || h->pt.x >= b.right) return -1;
    int stateW = d->imageState ? d->imageState->m_cx : 0;
    int iconW = d->imageSmall ? d->imageSmall->m_cx : 0;
    h->iItem = i;
    if (h->pt.x < stateW) h->flags = LVHT_ONITEMSTATEICON;
    else if (h->pt.x < stateW + iconW) h->flags = LVHT_ONITEMICON;
    else h->flags = LVHT_ONITEMLABEL;
    int x = 0;
    h->iSubItem = 0;
    // Adds up column widths to find the one under the point: with widths 100 and 50, x = 120 lies
    // in column 1.
    for (size_t c = 0; c < d->columns.size(); ++c) {
        if (h->pt.x >= x && h->pt.x < x + d->columns[c].width) h->iSubItem = static_cast<int>(c);
        x += d->columns[c].width;
    }
    return i;
}
int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
    LVHITTESTINFO h;
    h.pt = pt;
    int i = HitTest(&h);
    if (flags) *flags = h.flags;
    return i;
}
// Whole rows below the header, and at least 1: a height of 200 gives 180 / 17 = 10.
int CListCtrl::GetCountPerPage() const {
    CRect r;
    GetClientRect(&r);
    return std::max(1, (r.Height() - 20) / RowHeight());
}
// Asks the parent with LVN_BEGINLABELEDIT and, unless it refuses, marks the row as being edited;
// AfxUserEndLabelEdit closes the edit. The result is null whether or not an edit began, since
// there is no edit window to return.
CEdit* CListCtrl::EditLabel(int nItem) {
    AFX_CTLDATA* d = D(this);
    if (!ValidItem(d, nItem)) return nullptr;
    NMLVDISPINFO di;
    di.hdr.code = static_cast<UINT>(LVN_BEGINLABELEDIT);
    di.item.iItem = nItem;
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    // This copy must live until the notice returns, because the structure points into it.
    CString text = GetItemText(nItem, 0);
    di.item.pszText = const_cast<LPTSTR>(text.GetString());
    di.item.lParam = static_cast<LPARAM>(d->lvItems[nItem].data);
    if (NotifyParent(&di.hdr)) return nullptr;   // TRUE refuses the edit
    // The parent's handler has run, so the data is fetched again before the mark is stored.
    d = D(this);
    if (!d) return nullptr;
    d->editItem = nItem;
    Touch(this);
    return nullptr;
}
CEdit* CListCtrl::GetEditControl() const { return nullptr; }
// The callback receives the rows' item data, not their indexes or texts, with a negative result
// putting the first row ahead. Rows that compare equal keep their order. The callback must order
// rows consistently, as std::stable_sort requires.
BOOL CListCtrl::SortItems(int (*cmp)(LPARAM, LPARAM, LPARAM), DWORD_PTR data) {
    AFX_CTLDATA* d = D(this);
    if (!d || !cmp) return FALSE;
    std::stable_sort(d->lvItems.begin(), d->lvItems.end(), [&](const AFX_LVITEM& a, const AFX_LVITEM& b) {
        return cmp(static_cast<LPARAM>(a.data), static_cast<LPARAM>(b.data), static_cast<LPARAM>(data)) < 0;
    });
    Touch(this);
    return TRUE;
}

// Ends an edit begun by EditLabel. A null text means it was cancelled, and the parent then sees a
// null pszText. The new text is stored just when the parent accepts it by returning nonzero.
void AfxUserEndLabelEdit(CListCtrl* list, LPCTSTR text) {
    AFX_CTLDATA* d = list ? D(list) : nullptr;
    if (!d || d->editItem < 0) return;
    int item = d->editItem;
    // Cleared before the parent is told, so a second end of the same edit during the notice finds
    // nothing to do.
    d->editItem = -1;
    Touch(list);
    NMLVDISPINFO di;
    di.hdr.code = static_cast<UINT>(LVN_ENDLABELEDIT);
    di.item.iItem = item;
    di.item.mask = LVIF_TEXT;
    CString t(text ? text : "");
    di.item.pszText = text ? const_cast<LPTSTR>(t.GetString()) : nullptr;
    LRESULT accept = list->NotifyParent(&di.hdr);
    if (text && accept && list->m_hWnd) list->SetItemText(item, 0, t);
}

// Turns a mouse message into a selection and a notice. A left press on a row selects it first, so
// the click handler sees the new selection. A click on empty space is still reported, with iItem
// -1.
void AfxUserListClick(CListCtrl* list, CPoint pt, UINT message) {
    if (!list || !list->m_hWnd) return;
    LVHITTESTINFO h;
    h.pt = pt;
    int i = list->HitTest(&h);
    if (message == WM_LBUTTONDOWN && i >= 0) AfxUserSelect(list, i);
    NMITEMACTIVATE nm;
    nm.hdr.code = static_cast<UINT>(message == WM_RBUTTONDOWN ? NM_RCLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
    nm.iItem = i;
    nm.iSubItem = h.iSubItem;
    nm.ptAction = pt;
    if (list->m_hWnd) list->NotifyParent(&nm.hdr);
}

// Tree control ----------------------------------------------------------------

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("SysTreeView32", "", style, rect, parent, nID);
}
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) { return InsertItem(text, 0, 0, parent, after); }
// Adds a node under the given parent, or among the roots for TVI_ROOT or null. A parent that is
// not in the tree gives null.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selImage, HTREEITEM parent, HTREEITEM after) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    if (parent == TVI_ROOT || parent == nullptr) parent = nullptr;
    else if (!d->nodes.count(parent)) return nullptr;
    // Handles are multiples of a running counter and serve as map keys; they are not pointers and
    // must not be dereferenced. DeleteAllItems does not reset the counter, so handles from before
    // a clear are not given out again.
    HTREEITEM h = reinterpret_cast<HTREEITEM>(d->nextNode++ * 16);
    AFX_TVNODE n;
    n.text = text ? text : "";
    n.image = image;
    n.selImage = selImage;
    n.parent = parent;
    // The node is stored before the sibling list is bound by reference, so the map does not grow
    // while that reference is in use.
    d->nodes[h] = n;
    std::vector<HANDLE>& sib = parent ? d->nodes[parent].children : d->roots;
    auto pos = sib.end();
    if (after == TVI_FIRST) pos = sib.begin();
    else if (after == TVI_SORT) {
        // Goes before the first sibling whose text is greater, ignoring case, which gives a sorted
        // order if the siblings were sorted already.
        pos = std::find_if(sib.begin(), sib.end(), [&](HANDLE o) { return d->nodes[o].text.CompareNoCase(n.text) > 0; });
    } else if (after != TVI_LAST) {
        // A sibling handle places the node right after it; one not found under this parent leaves
        // the position at the end.
        auto it = std::find(sib.begin(), sib.end(), after);
        if (it != sib.end()) pos = it + 1;
    }
    sib.insert(pos, h);
    Touch(this);
    return h;
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM h) {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    if (h == TVI_ROOT) return DeleteAllItems();
    auto it = d->nodes.find(h);
    if (it == d->nodes.end()) return FALSE;
    // The children are copied because each recursive call removes its own handle from the original
    // vector, which would upset a loop over it. They go before their parent, whose entry they need
    // to find their sibling list.
    std::vector<HANDLE> kids = it->second.children;
    for (HANDLE k : kids) DeleteItem(k);
    d = D(this);
    // The recursive calls erased entries from the map, so the node is looked up again.
    it = d->nodes.find(h);
    std::vector<HANDLE>& sib = it->second.parent ? d->nodes[it->second.parent].children : d->roots;
    sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    // Deleting the selected node clears the selection so that no stale handle remains;
    // TVN_SELCHANGED is not sent for this.
    if (d->selNode == h) d->selNode = nullptr;
    d->nodes.erase(h);
    Touch(this);
    return TRUE;
}
BOOL CTreeCtrl::DeleteAllItems() {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    d->nodes.clear();
    d->roots.clear();
    d->selNode = nullptr;
    Touch(this);
    return TRUE;
}
CString CTreeCtrl::GetItemText(HTREEITEM h) const {
    AFX_CTLDATA* d = D(this);
    // Without data the iterator is just a placeholder; the next line tests d first and so never
    // compares it.
    auto it = d ? d->nodes.find(h) : decltype(d->nodes.end()){};
    return d && it != d->nodes.end() ? it->second.text : CString();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM h, LPCTSTR t) {
    AFX_CTLDATA* d = D(this);
    if (!d || !d->nodes.count(h)) return FALSE;
    d->nodes[h].text = t ? t : "";
    Touch(this);
    return TRUE;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM h) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    auto it = d->nodes.find(h);
    return it != d->nodes.end() ? it->second.data : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM h, DWORD_PTR v) {
    AFX_CTLDATA* d = D(this);
    if (!d || !d->nodes.count(h)) return FALSE;
    d->nodes[h].data = v;
    return TRUE;
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM h, int& img, int& sel) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    auto it = d->nodes.find(h);
    if (it == d->nodes.end()) return FALSE;
    img = it->second.image;
    sel = it->second.selImage;
    return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM h, int img, int sel) {
    AFX_CTLDATA* d = D(this);
    if (!d || !d->nodes.count(h)) return FALSE;
    d->nodes[h].image = img;
    d->nodes[h].selImage = sel;
    Touch(this);
    return TRUE;
}
HTREEITEM CTreeCtrl::GetRootItem() const {
    AFX_CTLDATA* d = D(this);
    return d && !d->roots.empty() ? d->roots.front() : nullptr;
}
// Null and TVI_ROOT both stand for the top level and give the first root. ItemHasChildren(nullptr)
// therefore tells whether the tree has nodes.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM h) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    if (h == TVI_ROOT || !h) return GetRootItem();
    auto it = d->nodes.find(h);
    return it != d->nodes.end() && !it->second.children.empty() ? it->second.children.front() : nullptr;
}
// Finds the node in its parent's child list, or among the roots, and steps one place: forward for
// a positive dir, back otherwise. Null marks either end or an unknown handle. The search is
// linear, so walking a long list of siblings this way costs quadratic time.
static HTREEITEM Sibling(const AFX_CTLDATA* d, HTREEITEM h, int dir) {
    auto it = d->nodes.find(h);
    if (it == d->nodes.end()) return nullptr;
    const std::vector<HANDLE>& sib = it->second.parent ? d->nodes.at(it->second.parent).children : d->roots;
    auto p = std::find(sib.begin(), sib.end(), h);
    if (dir > 0) return p + 1 < sib.end() ? *(p + 1) : nullptr;
    return p > sib.begin() ? *(p - 1) : nullptr;
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM h) const {
    AFX_CTLDATA* d = D(this);
    return d ? Sibling(d, h, 1) : nullptr;
}
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM h) const {
    AFX_CTLDATA* d = D(this);
    return d ? Sibling(d, h, -1) : nullptr;
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM h) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    auto it = d->nodes.find(h);
    return it != d->nodes.end() ? it->second.parent : nullptr;
}
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM h, UINT code) const {
    switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(h);
    case TVGN_PREVIOUS: return GetPrevSiblingItem(h);
    case TVGN_PARENT: return GetParentItem(h);
    case TVGN_CHILD: return GetChildItem(h);
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
    }
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM h) const { return GetChildItem(h) != nullptr; }
HTREEITEM CTreeCtrl::GetSelectedItem() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->selNode : nullptr;
}
// Null clears the selection, and an unknown handle is refused. Selecting the node already selected
// succeeds without a notice.
BOOL CTreeCtrl::SelectItem(HTREEITEM h) {
    AFX_CTLDATA* d = D(this);
    if (!d || (h && !d->nodes.count(h))) return FALSE;
    HTREEITEM old = d->selNode;
    if (old == h) return TRUE;
    // Stored before the parent is told, so a handler that calls GetSelectedItem gets the new node.
    d->selNode = h;
    Touch(this);
    NMTREEVIEW nm;
    nm.hdr.code = static_cast<UINT>(TVN_SELCHANGED);
    nm.itemOld = old;
    nm.itemNew = h;
    NotifyParent(&nm.hdr);
    return TRUE;
}
BOOL CTreeCtrl::Expand(HTREEITEM h, UINT code) {
    AFX_CTLDATA* d = D(this);
    if (!d || !d->nodes.count(h)) return FALSE;
    UINT& s = d->nodes[h].state;
    if (code & TVE_EXPAND) s |= TVIS_EXPANDED;
    else if (code & TVE_COLLAPSE) s &= ~TVIS_EXPANDED;
    Touch(this);
    return TRUE;
}
UINT CTreeCtrl::GetItemState(HTREEITEM h, UINT mask) const {
    AFX_CTLDATA* d = D(this);
    if (!d) return 0;
    auto it = d->nodes.find(h);
    if (it == d->nodes.end()) return 0;
    // Selection is not kept in the node: the bit is added here from selNode, so there is one place
    // to update.
    UINT s = it->second.state | (d->selNode == h ? TVIS_SELECTED : 0);
    return s & mask;
}
UINT CTreeCtrl::GetCount() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<UINT>(d->nodes.size()) : 0;
}
CImageList* CTreeCtrl::SetImageList(CImageList* il, int type) {
    AFX_CTLDATA* d = D(this);
    if (!d) return nullptr;
    CImageList** slot = type == 2 ? &d->imageState : &d->imageNormal;
    CImageList* old = *slot;
    *slot = il;
    return old;
}
// Sorts one level by text, ignoring case, and leaves deeper levels alone. Null or TVI_ROOT sorts
// the roots. Handles stay valid, as just their order in the vector changes.
BOOL CTreeCtrl::SortChildren(HTREEITEM h) {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    std::vector<HANDLE>& sib = (!h || h == TVI_ROOT) ? d->roots : d->nodes[h].children;
    std::stable_sort(sib.begin(), sib.end(), [&](HANDLE a, HANDLE b) { return d->nodes[a].text.CompareNoCase(d->nodes[b].text) < 0; });
    Touch(this);
    return TRUE;
}

// Tab control -----------------------------------------------------------------

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("SysTabControl32", "", style, rect, parent, nID);
}
LONG CTabCtrl::InsertItem(int i, LPCTSTR text) {
    LONG at = ItemsInsert(this, i, text);
    AFX_CTLDATA* d = D(this);
    // The first tab becomes the current one, so a control with tabs has a selection. Later inserts
    // leave the same tab selected, because ItemsInsert moves the index along.
    if (d && d->curSel < 0 && !d->items.empty()) d->curSel = 0;
    return at;
}
LONG CTabCtrl::InsertItem(int i, const TCITEM* p) {
    LONG at = InsertItem(i, (p && (p->mask & TCIF_TEXT) && p->pszText) ? p->pszText : "");
    AFX_CTLDATA* d = D(this);
    // The data goes to the returned index, which differs from i when i was out of range and the
    // tab was appended.
    if (at >= 0 && d && p && (p->mask & TCIF_PARAM)) d->items[at].data = static_cast<DWORD_PTR>(p->lParam);
    return at;
}
BOOL CTabCtrl::DeleteItem(int i) {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i)) return FALSE;
    ItemsDelete(this, static_cast<UINT>(i));
    d = D(this);
    // Deleting the current tab selects the one that moved into its place, or the new last one: of
    // three tabs, deleting the current tab 2 selects min(2, 1) = 1.
    if (d->curSel < 0 && !d->items.empty()) d->curSel = std::min(i, static_cast<int>(d->items.size()) - 1);
    return TRUE;
}
BOOL CTabCtrl::DeleteAllItems() {
    AFX_CTLDATA* d = D(this);
    if (!d) return FALSE;
    d->items.clear();
    d->curSel = -1;
    Touch(this);
    return TRUE;
}
int CTabCtrl::GetItemCount() const {
    AFX_CTLDATA* d = D(this);
    return d ? static_cast<int>(d->items.size()) : 0;
}
BOOL CTabCtrl::GetItem(int i, TCITEM* p) const {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i) || !p) return FALSE;
    if ((p->mask & TCIF_TEXT) && p->pszText && p->cchTextMax > 0) {
        // Copies at most cchTextMax - 1 characters and ends them with a zero, cutting longer
        // texts.
        int n = std::min(d->items[i].text.GetLength(), p->cchTextMax - 1);
        memcpy(p->pszText, d->items[i].text.GetString(), static_cast<size_t>(n));
        p->pszText[n] = 0;
    }
    if (p->mask & TCIF_PARAM) p->lParam = static_cast<LPARAM>(d->items[i].data);
    return TRUE;
}
BOOL CTabCtrl::SetItem(int i, const TCITEM* p) {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i) || !p) return FALSE;
    if ((p->mask & TCIF_TEXT) && p->pszText) d->items[i].text = p->pszText;
    if (p->mask & TCIF_PARAM) d->items[i].data = static_cast<DWORD_PTR>(p->lParam);
    Touch(this);
    return TRUE;
}
CString CTabCtrl::GetItemText(int i) const {
    AFX_CTLDATA* d = D(this);
    return Valid(d, i) ? d->items[i].text : CString();
}
int CTabCtrl::GetCurSel() const {
    AFX_CTLDATA* d = D(this);
    return d ? d->curSel : -1;
}
// Returns the previous tab. The result -1 means either a bad index or that no tab was selected
// before. The parent is not told of the change.
int CTabCtrl::SetCurSel(int i) {
    AFX_CTLDATA* d = D(this);
    if (!Valid(d, i)) return -1;
    int o = d->curSel;
    d->curSel = i;
    Touch(this);
    return o;
}
// Converts between the control's rectangle and the page area inside it, using a fixed 24 pixels
// for the tabs and 4 for the other edges. The rectangle (0, 0, 200, 100) becomes (4, 24, 196, 96),
// and bLarger turns that back.
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT r) {
    const int tabH = 24, border = 4;
    if (bLarger) {
        r->left -= border;
        r->right += border;
        r->top -= tabH;
        r->bottom += border;
    } else {
        r->left += border;
        r->right -= border;
        r->top += tabH;
        r->bottom -= border;
    }
}

// Image lists -----------------------------------------------------------------

namespace {
// Source of list handles. Create adds 8 before use, so the values are nonzero and differ from list
// to list; they are markers and do not point to anything.
uintptr_t g_nextList = 0x40;
// The bitmap's pixels as 32-bit BGRA, top row first.
bool ReadPixels(HBITMAP bmp, std::vector<DWORD>* px, int* w, int* h) {
    BITMAP bm{};
    if (!bmp || !::GetObject(bmp, sizeof bm, &bm)) return false;
    *w = bm.bmWidth;
    *h = bm.bmHeight;
    // The product is formed in 64 bits so that it cannot overflow before being compared with the
    // limit of 2^26 pixels.
    if (*w <= 0 || *h <= 0 || static_cast<long long>(*w) * *h > (1LL << 26)) return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = *w;
    // A negative height asks GDI for rows from the top down, which AddPixels relies on when it
    // computes offsets. At 32 bits per pixel the rows need no padding, so the buffer is exactly
    // width times height.
    bmi.bmiHeader.biHeight = -*h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    px->assign(static_cast<size_t>(*w) * *h, 0);
    HDC dc = ::CreateCompatibleDC(nullptr);
    int got = ::GetDIBits(dc, bmp, 0, static_cast<UINT>(*h), px->data(), &bmi, DIB_RGB_COLORS);
    ::DeleteDC(dc);
    return got > 0;
}
// Swaps red and blue, since a COLORREF has red in its low byte and the pixels have blue there:
// 0x8000FF becomes 0xFF0080.
DWORD ToBgr(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

// Empties the list and gives it a new handle, so pictures from an earlier use are gone. Sizes from
// 1 to 4096 are accepted on each side.
BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
    images_.clear();
    m_cx = cx;
    m_cy = cy;
    m_hImageList = reinterpret_cast<HANDLE>(g_nextList += 8);
    return TRUE;
}
// Loads a strip of pictures, each cx wide and as high as the image itself. The list must be
// created before the pixels are added, because AddPixels needs the handle and the picture size.
BOOL CImageList::Create(UINT nBitmapID, int cx, int, COLORREF crMask) {
    CString path;
    if (!AfxGetResources().GetImagePath(nBitmapID, &path)) return FALSE;
    // The picture's own transparency is kept beside the mask colour.
    std::vector<DWORD> px;
    int w = 0, h = 0;
    if (!ReadPngPixels(path, &px, &w, &h) || !Create(cx, h, ILC_MASK, 0, 0)) return FALSE;
    return AddPixels(px, w, h, nullptr, crMask != 0xFFFFFFFF, crMask, true) >= 0;
}
BOOL CImageList::DeleteImageList() {
    images_.clear();
    m_hImageList = nullptr;
    return TRUE;
}
BOOL CImageList::GetImageSize(CSize* s) const {
    if (!s || !m_hImageList) return FALSE;
    *s = CSize(m_cx, m_cy);
    return TRUE;
}
// Cuts a strip into pictures of the list's size and returns the index of the first, or -1. A strip
// 50 wide with pictures of 16 gives three, and the last 2 columns are dropped. Rows beyond the
// strip's height stay transparent, and rows beyond the picture's height are cut off.
int CImageList::AddPixels(const std::vector<DWORD>& px, int w, int h, const std::vector<DWORD>* mask, bool useMaskColour,
                          COLORREF crMask, bool withAlpha) {
    if (!m_hImageList || w < m_cx || h <= 0) return -1;
    int first = static_cast<int>(images_.size());
    int n = w / m_cx;
    // 0xFFFFFFFF (no colour) masks nothing: every pixel stays opaque.
    if (crMask == static_cast<COLORREF>(0xFFFFFFFF)) useMaskColour = false;
    // Colours are compared without their top byte, so the alpha of a pixel does not keep it from
    // matching.
    DWORD key = ToBgr(crMask) & 0xFFFFFF;
    for (int k = 0; k < n; ++k) {
        std::vector<DWORD> img(static_cast<size_t>(m_cx) * m_cy, 0);
        for (int y = 0; y < std::min(h, m_cy); ++y)
            for (int x = 0; x < m_cx; ++x) {
                // In a strip 50 wide with pictures of 16, pixel (3, 1) of picture 2 is read from 1
                // * 50 + 2 * 16 + 3 = 85.
                size_t src = static_cast<size_t>(y) * w + static_cast<size_t>(k) * m_cx + x;
                // Unless the source's alpha counts, it is forced to 255. Pixels read through GDI
                // commonly have 0 there, and the test below would make the whole picture vanish.
                DWORD p = withAlpha ? px[src] : px[src] | 0xFF000000u;
                // A pixel drops out if it has the mask colour, if the mask bitmap is not black
                // there, or if its alpha is 0. It is then stored as 0, so colour and alpha are
                // both cleared.
                bool transparent = (useMaskColour && (px[src] & 0xFFFFFF) == key) || (mask && ((*mask)[src] & 0xFFFFFF) != 0) ||
                                   (p >> 24) == 0;
                img[static_cast<size_t>(y) * m_cx + x] = transparent ? 0 : p;
            }
        images_.push_back(std::move(img));
    }
    return first;
}
int CImageList::Add(CBitmap* image, CBitmap* maskBmp) {
    if (!image) return -1;
    std::vector<DWORD> px, mk;
    int w = 0, h = 0, mw = 0, mh = 0;
    if (!ReadPixels(*image, &px, &w, &h)) return -1;
    // The mask is used just when it can be read and has exactly the bitmap's size, because both
    // are indexed by the same offset. Otherwise the bitmap is added without one.
    bool haveMask = maskBmp && ReadPixels(*maskBmp, &mk, &mw, &mh) && mw == w && mh == h;
    return AddPixels(px, w, h, haveMask ? &mk : nullptr, false, 0);
}
int CImageList::Add(CBitmap* image, COLORREF crMask) {
    if (!image) return -1;
    std::vector<DWORD> px;
    int w = 0, h = 0;
    if (!ReadPixels(*image, &px, &w, &h)) return -1;
    return AddPixels(px, w, h, nullptr, true, crMask);
}
// The icon must have exactly the list's size, as its pixels are taken over without scaling.
// Returns the new index or -1.
int CImageList::Add(HICON hIcon) {
    CSize s;
    const std::vector<DWORD>* px = AfxGetIconPixels(hIcon, &s);
    if (!px || !m_hImageList) return -1;
    if (s.cx != m_cx || s.cy != m_cy) return -1;
    images_.push_back(*px);
    return static_cast<int>(images_.size()) - 1;
}
// Removing one picture shifts the indexes of those behind it down by one; -1 removes them all but
// keeps the handle and size.
BOOL CImageList::Remove(int n) {
    if (n == -1) {
        images_.clear();
        return TRUE;
    }
    if (n < 0 || n >= static_cast<int>(images_.size())) return FALSE;
    images_.erase(images_.begin() + n);
    return TRUE;
}
BOOL CImageList::Replace(int n, CBitmap* image, CBitmap* mask) {
    if (n < 0 || n >= static_cast<int>(images_.size())) return FALSE;
    size_t before = images_.size();
    // The new picture is first appended, then moved into slot n, and the resize drops what was
    // added. With 4 pictures and a strip of two, index 4 goes to n and the list returns to 4. A
    // failed add leaves the old picture untouched.
    if (Add(image, mask) < 0) return FALSE;
    images_[static_cast<size_t>(n)] = std::move(images_[before]);
    images_.resize(before);
    return TRUE;
}
HICON CImageList::ExtractIcon(int n) {
    if (n < 0 || n >= static_cast<int>(images_.size())) return nullptr;
    return AfxCreateIconFromPixels(m_cx, m_cy, images_[static_cast<size_t>(n)]);
}
// The pointer leads into the list itself and is no longer valid after pictures are added, removed
// or replaced.
const std::vector<DWORD>* CImageList::GetImagePixels(int n) const {
    return n >= 0 && n < static_cast<int>(images_.size()) ? &images_[static_cast<size_t>(n)] : nullptr;
}
BOOL CImageList::Draw(CDC* pDC, int n, POINT pt, UINT) {
    const std::vector<DWORD>* img = GetImagePixels(n);
    if (!img || !pDC) return FALSE;
    for (int y = 0; y < m_cy; ++y)
        for (int x = 0; x < m_cx; ++x) {
            DWORD p = (*img)[static_cast<size_t>(y) * m_cx + x];
            const DWORD a = p >> 24;
            // Fully transparent pixels are skipped, which leaves the background as it is.
            if (!a) continue;
            COLORREF c = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            if (a < 255) {
                // An edge pixel of the picture: blended over what is there.
                const COLORREF under = pDC->GetPixel(pt.x + x, pt.y + y);
                // Weighs the two colours by alpha and adds 127 to round to nearest: white over
                // black at alpha 128 gives (255 * 128 + 127) / 255 = 128. The stored colours are
                // not multiplied by alpha beforehand.
                auto mix = [a](DWORD top, DWORD bottom) { return static_cast<BYTE>((top * a + bottom * (255 - a) + 127) / 255); };
                c = RGB(mix(GetRValue(c), GetRValue(under)), mix(GetGValue(c), GetGValue(under)), mix(GetBValue(c), GetBValue(under)));
            }
            pDC->SetPixel(pt.x + x, pt.y + y, c);
        }
    return TRUE;
}
