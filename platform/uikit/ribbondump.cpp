// Text dumps of the ribbon and the status bar for tests.
#include "platform/uikit/uikit.h"

namespace {

// Quotes inside the text are not escaped.
CString Quoted(const CString& s) { return "\"" + s + "\""; }

void Line(CString& out, int depth, const CString& text) {
    for (int i = 0; i < depth; ++i) out += "  ";
    out += text;
    out += "\n";
}

CString ElementLine(const CBCGPBaseRibbonElement& e) {
    // Writes the class name, ID and text, then only those attributes that are set, in a fixed
    // order. ID 100 with text Open and large image resource 200 gives: CBCGPRibbonButton 100
    // "Open" large 200.
    CString s = e.GetRuntimeClass()->m_lpszClassName;
    // A separator is reduced to its class name.
    if (e.GetKind() == CBCGPBaseRibbonElement::Kind::Separator) return s;
    CString n;
    n.Format(" %u", e.GetID());
    s += n + " " + Quoted(e.GetText());
    // This is the resolved text, so a tip can come from the command's string even when the element
    // sets none itself.
    const CString tip = e.GetToolTipText();
    if (!tip.IsEmpty()) s += " tip " + Quoted(tip);
    // The number is the bitmap resource's ID, not the image index, and 0 means nothing to print.
    if (UINT large = e.GetImageResource(TRUE)) {
        n.Format(" large %u", large);
        s += n;
    }
    if (UINT small = e.GetImageResource(FALSE)) {
        n.Format(" small %u", small);
        s += n;
    }
    if (!e.GetKeys().IsEmpty()) s += " keys " + Quoted(e.GetKeys());
    if (e.GetMenuResID()) {
        n.Format(" menu %u%s", e.GetMenuResID(), e.m_bRightAlignMenu ? " right" : "");
        s += n;
        // Printed only for an element with a menu resource; without one the flag does not show in
        // the dump.
        if (e.m_bIsDefaultCommand) s += " default-command";
    }
    if (const auto* combo = dynamic_cast<const CBCGPRibbonComboBox*>(&e)) {
        n.Format(" width %d%s", combo->m_nWidth, combo->m_bHasEditBox ? " edit" : "");
        s += n;
    } else if (const auto* pane = dynamic_cast<const CBCGPRibbonStatusBarPane*>(&e)) {
        if (!pane->m_strAlmostLargeText.IsEmpty()) s += " width-text " + Quoted(pane->m_strAlmostLargeText);
        if (pane->m_bIsStatic) s += " static";
    }
    if (!e.IsVisible()) s += " hidden";
    return s;
}

void DumpElement(CString& out, int depth, const CBCGPBaseRibbonElement& e) {
    Line(out, depth, ElementLine(e));
    // The gallery and colour checks are separate, not alternatives, so an element that is both
    // prints both sets of lines. They come before the sub-items.
    if (const auto* gallery = dynamic_cast<const CBCGPRibbonPaletteButton*>(&e)) {
        for (int g = 0; g < gallery->GetGroupCount(); ++g) {
            CString n;
            // Format takes variable arguments, so the string needs the explicit cast to a
            // character pointer. The temporary lives until the call ends.
            n.Format("group %s items %d", static_cast<LPCTSTR>(Quoted(gallery->GetGroupName(g))), gallery->GetGroupItemCount(g));
            Line(out, depth + 1, n);
        }
        if (gallery->IsMenuResizeEnabled()) Line(out, depth + 1, gallery->IsMenuResizeVertical() ? "resizable vertical" : "resizable");
    }
    if (const auto* color = dynamic_cast<const CBCGPRibbonColorButton*>(&e)) {
        for (int g = 0; g < color->GetColorGroupCount(); ++g) {
            const auto* group = color->GetColorGroup(g);
            CString n;
            n.Format("colors %s %d%s", static_cast<LPCTSTR>(Quoted(group->name)), static_cast<int>(group->colors.size()),
                     group->contiguous ? " columns" : "");
            Line(out, depth + 1, n);
        }
        if (!color->m_strOther.IsEmpty()) Line(out, depth + 1, "other " + Quoted(color->m_strOther));
    }
    // Each level of sub-items is indented one step further than its owner.
    for (int i = 0; i < e.GetSubItemCount(); ++i) DumpElement(out, depth + 1, *e.GetSubItem(i));
}

void DumpCategory(CString& out, const CBCGPRibbonCategory& c) {
    CString head = (c.m_bIsBackstage ? "backstage " : "category ") + Quoted(c.GetName());
    if (c.GetContextID()) {
        CString n;
        n.Format(" context %u %s", c.GetContextID(), static_cast<LPCTSTR>(Quoted(c.m_strContextName)));
        head += n;
    }
    if (!c.m_strKeys.IsEmpty()) head += " keys " + Quoted(c.m_strKeys);
    if (!c.IsVisible()) head += " hidden";
    Line(out, 0, head);
    for (int p = 0; p < c.GetPanelCount(); ++p) {
        const CBCGPRibbonPanel* panel = c.GetPanel(p);
        const auto* views = dynamic_cast<const CBCGPRibbonBackstageViewPanel*>(panel);
        if (!c.m_bIsBackstage) Line(out, 1, "panel " + Quoted(panel->GetName()));
        // The backstage prints no panel lines, so its entries move up one level to depth 1;
        // elsewhere they sit at depth 2 under their panel.
        const int depth = c.m_bIsBackstage ? 1 : 2;
        for (int i = 0; i < panel->GetCount(); ++i) {
            const CBCGPBaseRibbonElement* e = panel->GetElement(i);
            // An entry with a page is written as a view line in place of its element line, so its
            // ID, tip and sub-items do not appear. Only backstage view panels have such entries.
            const auto* view = views ? views->FindView(e) : nullptr;
            if (!view) {
                DumpElement(out, depth, *e);
                continue;
            }
            CString n;
            // The page is given as its dialog resource ID and class name, with "-" if no class is
            // set.
            n.Format("view %s page %u %s", static_cast<LPCTSTR>(Quoted(e->GetText())), view->dialog,
                     view->pageClass ? view->pageClass->m_lpszClassName : "-");
            Line(out, depth, n);
        }
    }
}

}  // namespace

CString DumpRibbon(const CBCGPRibbonBar& bar) {
    CString out;
    // A bar without a main button simply has no such line.
    if (const CBCGPRibbonMainButton* main = bar.GetMainButton()) {
        CString n;
        n.Format("main-button %s size %dx%d", static_cast<LPCTSTR>(Quoted(main->GetText())), bar.m_sizeMainButton.cx, bar.m_sizeMainButton.cy);
        if (!main->GetKeys().IsEmpty()) n += " keys " + Quoted(main->GetKeys());
        Line(out, 0, n);
    }
    std::vector<UINT> qat;
    bar.GetQuickAccessCommands(qat);
    // This line is written even when there are no commands, whereas "tab-row" appears only if the
    // row has elements.
    CString q = "quick-access";
    for (UINT id : qat) {
        CString n;
        n.Format(" %u", id);
        q += n;
    }
    Line(out, 0, q);
    if (bar.GetTabElementCount()) Line(out, 0, "tab-row");
    for (int i = 0; i < bar.GetTabElementCount(); ++i) DumpElement(out, 1, *bar.GetTabElement(i));
    // The backstage is kept apart from the numbered categories and comes before them.
    if (const CBCGPRibbonCategory* bs = bar.GetBackstageCategory()) DumpCategory(out, *bs);
    for (int i = 0; i < bar.GetCategoryCount(); ++i) DumpCategory(out, *bar.GetCategory(i));
    return out;
}

CString DumpStatusBar(const CBCGPRibbonStatusBar& bar) {
    CString out;
    // Both parts share this format, and each heading is printed even for an empty list.
    auto dump = [&](const char* part, const std::vector<std::unique_ptr<CBCGPBaseRibbonElement>>& list) {
        Line(out, 0, part);
        for (const auto& e : list) {
            // The label comes from the bar, separately from the element's own text, and is added
            // only when it is not empty.
            const CString label = bar.GetLabel(e.get());
            CString text = ElementLine(*e);
            if (!label.IsEmpty()) text += " label " + Quoted(label);
            Line(out, 1, text);
            // Sub-items go to depth 2, one below their element's line.
            for (int i = 0; i < e->GetSubItemCount(); ++i) DumpElement(out, 2, *e->GetSubItem(i));
        }
    };
    dump("status-bar", bar.m_arElements);
    dump("extended", bar.m_arExElements);
    return out;
}
