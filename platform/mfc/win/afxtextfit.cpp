// Texts measured in the display's font: which controls are too narrow for
// their texts, and growing them to fit.
#include <algorithm>
#include <string>

#include "platform/gdi/uifont.h"
#include "platform/mfc/win/wndstate.h"

namespace {

// What the display draws beside a text, in pixels (the toolkit's frames,
// indicators and paddings; the display's tests hold them to what it draws).
int Chrome(AfxTextPart part) {
    switch (part) {
    case AfxTextPart::PushButton: return 20;
    case AfxTextPart::CheckBox: return 24;
    case AfxTextPart::Tab: return 16;
    case AfxTextPart::ColumnHeader: return 16;
    default: return 0;
    }
}

CString DisplayFont() {
    CWndBackend* b = AfxGetBackend();
    // An empty font means that nothing can be measured; the callers test for it.
    return b ? b->DialogFont() : CString();
}

// The text without its mnemonic marks ("&&" stays one '&').
CString Shown(const CString& text) {
    // "&Save && close" becomes "Save & close": a single mark is dropped, and of a pair the second
    // is copied and skipped over by ++i. A lone mark at the end is dropped too.
    std::string out;
    const std::string s = text.GetString();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') out += s[i];
        else if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
    }
    return CString(out.c_str());
}

bool HasText(const AFX_WNDSTATE& st) {
    if (st.text.IsEmpty() || !(st.style & WS_VISIBLE)) return false;
    if (st.kind == AfxCtl::Static) {
        // The low five bits hold the static's type. Types other than these three, such as icons
        // and frames, are not measured.
        DWORD t = st.style & 0x1F;
        return t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT;
    }
    return st.kind == AfxCtl::Button || st.kind == AfxCtl::CheckBox || st.kind == AfxCtl::RadioButton;
}

// Where a control draws its text: a plain text only as wide as it is, by its
// alignment; the other controls over their whole rectangle.
CRect DrawnRect(const AFX_WNDSTATE& st) {
    CRect r = st.rect;
    if (st.kind != AfxCtl::Static) return r;
    // The width is that of the unbroken text, capped at the control's own, so a wrapping text
    // counts as filling its full width. A centred text needing 40 in a control from 0 to 100 is
    // taken to cover 30 to 70.
    const int w = std::min(static_cast<int>(r.Width()), AfxTextNeed(AfxTextPart::Plain, st.text));
    switch (st.style & 0x1F) {
    case SS_RIGHT: r.left = r.right - w; break;
    case SS_CENTER: r.left += (r.Width() - w) / 2; r.right = r.left + w; break;
    default: r.right = r.left + w; break;
    }
    return r;
}

// The pieces of a row between its tabs.
std::vector<CString> Pieces(const CString& row) {
    std::vector<CString> out;
    const std::string s = row.GetString();
    size_t at = 0;
    // Empty pieces are kept, so n tabs give n + 1 pieces: "a\t\tb" yields "a", "" and "b".
    for (size_t tab; (tab = s.find('\t', at)) != std::string::npos; at = tab + 1) out.emplace_back(s.substr(at, tab - at).c_str());
    out.emplace_back(s.substr(at).c_str());
    return out;
}

// A list box's rows in columns: each row's pieces start where the first
// tabbed row's do; a tab in a list without tab stops starts no column at all.
void ListBoxColumns(HWND h, const AFX_WNDSTATE& st, std::vector<AFX_TEXTOVERFLOW>& out) {
    std::vector<int> first;
    for (const AFX_LISTITEM& it : st.ctl.items) {
        if (it.text.Find('\t') < 0) continue;
        if (!(st.style & LBS_USETABSTOPS)) {
            out.push_back({h, AfxTextPart::Plain, it.text, 0, 0});
            continue;
        }
        const std::vector<int> starts = AfxTabbedTextStarts(h, it.text);
        // A row has at least one start, so an empty first means that no tabbed row was seen yet.
        // If the first row starts at {0, 48} and a later one at {0, 96}, the later one is reported
        // with need 96 and width 48; if the number of pieces differs, width is 0.
        if (first.empty()) first = starts;
        else if (starts != first)
            out.push_back({h, AfxTextPart::Plain, it.text, starts.back(), first.size() == starts.size() ? first.back() : 0});
    }
}

void Collect(HWND h, std::vector<AFX_TEXTOVERFLOW>& out) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st) return;
    // A hidden window ends the walk here, so its children are not examined either.
    if (!(st->style & WS_VISIBLE)) return;
    const int width = st->rect.Width();
    if (HasText(*st)) {
        AfxTextPart part = AfxTextPartOf(h);
        // Measures the text as wrapped, so a multi-line control is judged by its lines and not by
        // the whole text in one.
        int need = AfxTextNeed(part, AfxShownText(h));
        if (need > width) out.push_back({h, part, Shown(st->text), need, width});
        // A control reaching past its dialog's edge is cut there.
        CRect client;
        // For this report need and width hold right edges, not widths: a control ending at 210 in
        // a client area 200 wide gives 210 and 200. One control can be reported both here and
        // above.
        if (st->parent) CWnd::FromHandle(st->parent)->GetClientRect(&client);
        if ((st->style & WS_CHILD) && st->parent && st->rect.right > client.right)
            out.push_back({h, part, Shown(st->text), static_cast<int>(st->rect.right), static_cast<int>(client.right)});
    }
    if (st->kind == AfxCtl::TabCtrl) {
        // The tabs stand side by side in the control's width.
        int need = 0;
        CString all;
        for (const AFX_LISTITEM& it : st->ctl.items) {
            // Two tabs needing 50 and 60 pixels take 52 + 62 = 114 in all.
            need += AfxTextNeed(AfxTextPart::Tab, it.text) + 2;
            all += (all.IsEmpty() ? "" : " | ") + Shown(it.text);
        }
        if (need > width) out.push_back({h, AfxTextPart::Tab, all, need, width});
    }
    // (0x4000: no header row)
    if (st->kind == AfxCtl::ListCtrl && (st->style & 0x3) == LVS_REPORT && !(st->style & 0x4000))
        for (const AFX_LVCOLUMN& c : st->ctl.columns) {
            int need = AfxTextNeed(AfxTextPart::ColumnHeader, c.text);
            if (need > c.width) out.push_back({h, AfxTextPart::ColumnHeader, Shown(c.text), need, c.width});
        }
    if (st->kind == AfxCtl::ListBox) ListBoxColumns(h, *st, out);
    // Texts of siblings drawn over each other.
    std::vector<std::pair<HWND, CRect>> drawn;
    for (HWND c : st->children) {
        AFX_WNDSTATE* cs = AfxGetWndState(c);
        if (cs && HasText(*cs)) drawn.push_back({c, DrawnRect(*cs)});
    }
    // Each pair is tested once and reported on the earlier child, with the later one in covers.
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j) {
            CRect both;
            if (both.IntersectRect(&drawn[i].second, &drawn[j].second))
                out.push_back({drawn[i].first, AfxTextPartOf(drawn[i].first), Shown(AfxGetWndState(drawn[i].first)->text), 0, 0,
                               drawn[j].first});
        }
    for (HWND c : st->children) Collect(c, out);
}

}  // namespace

int AfxTextNeed(AfxTextPart part, const CString& text) {
    const CString font = DisplayFont();
    // An empty text needs no room at all, not even for what the control draws beside it.
    if (font.IsEmpty() || text.IsEmpty()) return 0;
    return static_cast<int>(UiTextExtent(font, Shown(text)).cx) + Chrome(part);
}

CString AfxShownText(HWND ctl) {
    AFX_WNDSTATE* st = AfxGetWndState(ctl);
    if (!st) return CString();
    const CString font = DisplayFont();
    if (font.IsEmpty()) return st->text;
    // Static texts two lines high or more wrap, as do multi-line buttons.
    const bool wraps = st->kind == AfxCtl::Button ? (st->style & BS_MULTILINE) != 0
                       : st->kind == AfxCtl::Static && HasText(*st) && st->rect.Height() >= 2 * UiTextExtent(font, "Ag").cy;
    if (!wraps) return st->text;
    // Only the room left beside the frame counts: a push button 100 wide has 80 for its text.
    const int room = st->rect.Width() - Chrome(AfxTextPartOf(ctl));
    std::string out, line;
    const std::string text = st->text.GetString();
    size_t at = 0;
    // The bound is inclusive because a text ending in a blank or line break leaves at equal to
    // size. That pass reads an empty last word, and at = end + 1 then ends the loop.
    while (at <= text.size()) {
        size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // Words are added while they fit. With room for "Print the" but not "Print the page", the
        // result is "Print the\npage". A word too wide by itself is not split; it stays on its own
        // line, and the callers then see the control as too narrow.
        if (!line.empty() && UiTextExtent(font, Shown(longer.c_str())).cx > room) {
            out += line + "\n";
            line = word;
        } else line = longer;
        if (end < text.size() && text[end] == '\n') {
            out += line + "\n";
            line.clear();
        }
        at = end + 1;
    }
    out += line;
    return CString(out.c_str());
}

std::vector<int> AfxTabbedTextStarts(HWND listBox, const CString& row) {
    AFX_WNDSTATE* st = AfxGetWndState(listBox);
    const CString font = DisplayFont();
    const bool stops = st && (st->style & LBS_USETABSTOPS);
    const int every = AfxDialogUnitsToPixels(CRect(0, 0, 32, 0)).Width();
    std::vector<int> starts;
    int x = 0;
    for (const CString& piece : Pieces(row)) {
        // Moves to the next stop strictly past x. With stops 48 pixels apart, a piece ending at 50
        // sends the next to 96, and so does one ending exactly at 48. An empty first piece puts
        // the second at 48.
        if (!starts.empty() && stops && every > 0) x = (x / every + 1) * every;
        starts.push_back(x);
        // The piece is measured as it is, without Shown, so an '&' in a list row counts towards
        // the width.
        if (!font.IsEmpty() && !piece.IsEmpty()) x += static_cast<int>(UiTextExtent(font, piece).cx);
    }
    return starts;
}

AfxTextPart AfxTextPartOf(HWND ctl) {
    AFX_WNDSTATE* st = AfxGetWndState(ctl);
    if (!st) return AfxTextPart::Plain;
    switch (st->kind) {
    case AfxCtl::Button: return AfxTextPart::PushButton;
    // A push-like check box is measured with a button's frame instead of an indicator.
    case AfxCtl::CheckBox: return (st->style & BS_PUSHLIKE) ? AfxTextPart::PushButton : AfxTextPart::CheckBox;
    case AfxCtl::RadioButton: return AfxTextPart::CheckBox;
    default: return AfxTextPart::Plain;
    }
}

std::vector<AFX_TEXTOVERFLOW> AfxFindTextOverflows(HWND root) {
    std::vector<AFX_TEXTOVERFLOW> out;
    // Without a display font the result is empty, so an empty result shows that the texts fit only
    // when there is a font.
    if (!DisplayFont().IsEmpty()) Collect(root, out);
    return out;
}

void AfxGrowToTexts(HWND dialog) {
    AFX_WNDSTATE* ds = AfxGetWndState(dialog);
    if (!ds || DisplayFont().IsEmpty()) return;
    // Walks a copy of the direct children, so the loop does not depend on the list staying
    // unchanged while windows are moved. Deeper descendants are not grown.
    for (HWND h : std::vector<HWND>(ds->children)) {
        AFX_WNDSTATE* st = AfxGetWndState(h);
        if (!st || !HasText(*st)) continue;
        // A wrapping control grows only when a single word is wider than its room, since its other
        // lines were already broken to fit.
        const int grow = AfxTextNeed(AfxTextPartOf(h), AfxShownText(h)) - st->rect.Width();
        if (grow <= 0) continue;
        CRect r = st->rect;
        const bool right = st->kind == AfxCtl::Static && (st->style & 0x1F) == SS_RIGHT;
        const bool centred = st->kind == AfxCtl::Button || (st->kind == AfxCtl::Static && (st->style & 0x1F) == SS_CENTER);
        if (right) r.left -= grow;
        else if (centred) {
            // The two halves add up to grow even when it is odd: 7 pixels become 3 on the left and
            // 4 on the right.
            r.left -= grow / 2;
            r.right += grow - grow / 2;
        } else r.right += grow;
        // Neighbours and the dialog's edge are not considered here; AfxFindTextOverflows reports a
        // grown control that now reaches past the edge or covers a sibling's text.
        CWnd::FromHandle(h)->MoveWindow(r, FALSE);
    }
}
