/*
 * Condenses the attributes of the selected entities into one summary, shows it in the ribbon's
 * context tab and writes the user's choices back to the selection. Refresh drives the display: it
 * hides the tab, returns early when a shown tab already describes the active document, or runs
 * Compute and then FillControls. Attribute commands pass through Bracketed and either edit the
 * summary to match what they wrote or Reset it. Reset clears pDoc, which makes the next Refresh
 * with a selection compute again. OnUpdateCommand takes nearly all button states from the same
 * summary, so it must stay in step with the entities.
 */
#include "app/selectioninfo.h"

#include "app/mainframe.h"
#include "app/markupdefault.h"
#include "app/ribbonelements.h"
#include "app/ribbonlist.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/attribdefault.h"
#include "output/dialogs/linetypes.h"
#include "output/dialogs/measuredlg.h"
#include "raster/geometry.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"

namespace {

// Marks an entity colour as taken from the entity's layer; it has to be resolved with LayerColor
// before it can be compared with real colours.
constexpr COLORREF kFollowsLayer = static_cast<COLORREF>(-1);

// The entity of every member of the set, in set order, while fn returns true.
template <class Fn>
void ForEachMember(const CEntitySet& set, Fn fn) {
    // m_pMembers holds positions in m_pList, not entities, so each member takes two steps to
    // reach: read the stored position, then look it up in m_pList. A stored position must
    // therefore still be valid in that list. Null entries are passed over without calling fn.
    if (!set.m_pMembers || !set.m_pList) return;
    for (POSITION node = set.m_pMembers->GetHeadPosition(); node;) {
        auto* e = static_cast<CEntity*>(set.m_pList->GetAt(static_cast<POSITION>(set.m_pMembers->GetNext(node))));
        if (e && !fn(e)) return;
    }
}

COLORREF LayerColor(const CQZVdb& vdb, int layer) {
    const CLayer* l = vdb.GetLayer(layer);
    // An unknown layer gives kFollowsLayer back, so callers can receive the marker instead of a
    // real colour.
    return l ? l->GetColor() : kFollowsLayer;
}

CString Different() { return AfxLoadStringOr(CObjectsTab::kDifferentString, "* Different *"); }

} // namespace

COLORREF DifferentColor() { return GetSysColor(COLOR_BTNSHADOW); }

// The summary ---------------------------------------------------------------------------

int CSelectionInfo::Compute(CQZVdb& vdb, CEntitySet& set, COLORREF clrDifferent) {
    // This also clears pDoc, so the caller has to store the document after Compute, not before.
    // With an empty set the reset values stay and the result is 0.
    Reset();
    enum : unsigned {
        kLayer = 0x001,
        kColor = 0x002,
        kFilled = 0x004,
        kFillColor = 0x008,
        kFillMode = 0x010,
        kWidth = 0x020,
        kTransparent = 0x040,
        kFrame = 0x080,
        kArea = 0x100,
        kLinetype = 0x200,
        kOwnColor = 0x400,
    };
    // One bit for each of the eleven questions, all open at the start.
    unsigned open = 0x7FF;
    int looked = 0;
    // A question still open: the first member answers it, a later one that
    // differs closes it with the "different" value.
    auto ask = [&](unsigned bit, auto& field, auto value, auto different) {
        // Widths 5, 5, 7 run like this: the first stores 5, the second agrees, the third stores -1
        // and clears the bit. The cleared bit keeps later members from touching the field again.
        if (!(open & bit)) return;
        if (looked == 0)
            field = value;
        else if (field != value) {
            field = different;
            open &= ~bit;
        }
    };
    ForEachMember(set, [&](CEntity* e) {
        const COLORREF raw = e->GetColor();
        // Comparing resolved colours makes a red entity and one that follows a red layer count as
        // the same colour; the raw value is kept for the own-colour question below.
        const COLORREF color = raw == kFollowsLayer ? LayerColor(vdb, e->GetLayer()) : raw;
        const int fillMode = e->GetFillMode();
        ask(kLayer, nLayer, static_cast<WORD>(e->GetLayer()), static_cast<WORD>(0xFFFF));
        ask(kColor, clrColor, color, clrDifferent);
        // Modes -1 and 0 to 5 count as filled, -2 and -3 do not. A mixture closes as 0, so one
        // unfilled member is enough to show the selection as unfilled.
        ask(kFilled, bFilled, static_cast<BYTE>(fillMode >= -1 ? 1 : 0), static_cast<BYTE>(0));
        ask(kFillColor, clrFillColor, e->GetFillColor(), clrDifferent);
        // Mixed modes give -1, the same value as solid. bFilled tells the cases apart where it
        // matters, and since the result is not -3 the fill and contour commands stay enabled.
        ask(kFillMode, nFillMode, fillMode, -1);
        ask(kWidth, nLineWidth, e->GetLineWidth(), -1);
        ask(kTransparent, bTransparent, e->GetTransparent(), FALSE);
        ask(kFrame, bFrame, e->GetFrame(), FALSE);
        ask(kLinetype, nLineType, e->GetLinetype(), -1);
        // This question closes on the first area polyline. Without one its bit stays set, and the
        // walk then runs through the whole set.
        if (open & kArea) {
            auto* poly = dynamic_cast<CEntityPolyline*>(e);
            if (poly && poly->m_bArea) {
                bArea = 1;
                open &= ~kArea;
            }
        }
        // Members with their own colour keep the answer at 1 but leave it open; the first one that
        // follows its layer sets 0 and closes it.
        if (open & kOwnColor) {
            bOwnColor = raw == kFollowsLayer ? 0 : 1;
            if (raw == kFollowsLayer) open &= ~kOwnColor;
        }
        ++looked;
        return open != 0;
    });
    // Can be smaller than the size of the set, because the walk may stop early.
    return looked;
}

// The refresh ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CObjectsTab, CCmdTarget)
ON_COMMAND(33134, &CObjectsTab::OnLayer)
ON_COMMAND(33136, &CObjectsTab::OnOwnColor)
ON_COMMAND(33138, &CObjectsTab::OnSelectColor)
ON_COMMAND(33140, &CObjectsTab::OnFill)
ON_COMMAND(33142, &CObjectsTab::OnFillColor)
ON_COMMAND(33144, &CObjectsTab::OnFillPattern)
ON_COMMAND_RANGE(33161, 33167, &CObjectsTab::OnPatternItem)
ON_COMMAND(33147, &CObjectsTab::OnTransparent)
ON_COMMAND(33149, &CObjectsTab::OnContour)
ON_COMMAND(33151, &CObjectsTab::OnContourWidth)
ON_COMMAND(33204, &CObjectsTab::OnLinetype)
ON_COMMAND(33207, &CObjectsTab::OnEditLinetypes)
ON_COMMAND(33153, &CObjectsTab::OnArea)
ON_COMMAND(33213, &CObjectsTab::OnNewEntities)
ON_UPDATE_COMMAND_UI(33134, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33136, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33138, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33140, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33142, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33144, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI_RANGE(33161, 33167, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33147, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33149, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33151, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33204, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33207, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33153, &CObjectsTab::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(33213, &CObjectsTab::OnUpdateCommand)
END_MESSAGE_MAP()

template <class Element>
Element* CObjectsTab::Find(UINT nID) const {
    // Gives null both when the ribbon has no element with this id and when the element is of
    // another type, so callers test the result before using it.
    return dynamic_cast<Element*>(m_frame.m_wndRibbonBar.FindByID(nID));
}

CObjectsTab::CTarget CObjectsTab::GetTarget() const {
    CFrameWnd* active = m_frame.GetActiveFrame();
    auto* doc = active ? dynamic_cast<CQentXPDoc*>(active->GetActiveDocument()) : nullptr;
    // An empty but existing selection still makes a valid target; commands that need members have
    // to check the count themselves.
    if (!doc || !doc->m_pVdb || !doc->m_pVdb->GetSelection()) return {};
    return {doc, doc->m_pVdb, doc->m_pVdb->GetSelection()};
}

BOOL CObjectsTab::TabShown() const {
    // The kit keeps the elements of a hidden tab; its tab's visibility counts.
    CBCGPBaseRibbonElement* area = m_frame.m_wndRibbonBar.FindByID(kAreaCommand, TRUE);
    if (!area) return FALSE;
    CBCGPRibbonPanel* panel = area->GetParentPanel();
    CBCGPRibbonCategory* category = panel ? panel->GetParentCategory() : nullptr;
    // An area button that belongs to no category counts as shown.
    return !category || category->IsVisible();
}

void CObjectsTab::Hide() {
    CBCGPRibbonBar& ribbon = m_frame.m_wndRibbonBar;
    // Clearing this flag lets OnLeftButtonPress start counting. Refresh sets the counter before it
    // calls Hide, so the count starts from the right value.
    m_frame.m_bContextShown = 0;
    ribbon.ShowContextCategories(CMainFrame::kContextId, FALSE);
    ribbon.RecalcLayout();
    if (ribbon.m_hWnd) ribbon.RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

// Decides from the active frame on each call whether the tab goes, stays as it is or is filled
// anew. The summary is trusted as long as the tab shows and pDoc matches, so a change of selection
// within one document is picked up only after something has called Reset.
void CObjectsTab::Refresh() {
    CBCGPRibbonBar& ribbon = m_frame.m_wndRibbonBar;
    CSelectionInfo& summary = m_frame.m_selection;
    CFrameWnd* active = m_frame.GetActiveFrame();
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    auto* qdoc = dynamic_cast<CQentXPDoc*>(doc);
    const BOOL shown = TabShown();

    // Nothing to show: the tab goes (only when it shows).
    if (!qdoc || !qdoc->m_pVdb) {
        if (!shown) return;
        summary.Reset();
        // Without a document there is nothing to come back to, so the tab will not be activated by
        // the counter next time.
        m_frame.m_nContextCounter = 0;
        Hide();
        return;
    }
    CEntitySet* set = qdoc->m_pVdb->GetSelection();
    auto* view = active ? dynamic_cast<CQentXPView*>(active->GetActiveView()) : nullptr;
    // An empty set selects nothing either.
    if (!set || set->GetCount() == 0 || (view && view->IsInPreview())) {
        if (!shown) return;
        summary.Reset();
        CBCGPRibbonCategory* current = ribbon.GetActiveCategory();
        // The tab being active is remembered as 2. One click lowers it to 1, and if that click
        // selects something the tab comes back active; after two clicks it is 0 and the tab
        // appears without taking over.
        m_frame.m_nContextCounter = current && current->GetContextID() == CMainFrame::kContextId ? 2 : 0;
        Hide();
        return;
    }
    if (shown && doc == summary.pDoc) return;

    if (!shown) {
        ribbon.ShowContextCategories(CMainFrame::kContextId, TRUE);
        if (m_frame.m_nContextCounter > 0) ribbon.ActivateContextCategory(CMainFrame::kContextId);
    }
    // Covers the cases the counter did not handle above: the selection now belongs to another
    // document than the summary's. The counter is tested with <= 0 because clicks can carry it
    // below zero.
    if ((shown || m_frame.m_nContextCounter <= 0) && summary.pDoc && summary.pDoc != doc)
        ribbon.ActivateContextCategory(CMainFrame::kContextId);

    // The order matters: Compute clears pDoc, FillControls reads the finished summary, and pDoc is
    // stored last. Storing it earlier would lose it and make each tick recompute.
    summary.Compute(*qdoc->m_pVdb, *set, DifferentColor());
    FillControls(*qdoc->m_pVdb);
    summary.pDoc = doc;
    m_frame.m_bContextShown = 1;
    ribbon.RecalcLayout();
    if (ribbon.m_hWnd) ribbon.RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

void CObjectsTab::FillControls(CQZVdb& vdb) {
    const CSelectionInfo& summary = m_frame.m_selection;
    const CString different = Different();

    if (auto* layers = Find<CBCGPRibbonComboBox>(33134)) {
        layers->RemoveAllItems();
        // The marker goes in first, and just when the layers differ; OnLayer takes it out again
        // once a real layer is chosen.
        if (summary.nLayer == 0xFFFF) layers->AddItem(different);
        CString selected = different;
        POSITION pos = nullptr;
        CLayer* layer = nullptr;
        for (int k = vdb.GetNextLayer(pos, layer, TRUE); layer; k = vdb.GetNextLayer(pos, layer, FALSE)) {
            layers->AddItem(layer->GetName());
            // Layers are matched by the index the walk returns, and the entry is then selected by
            // name, so a marker in front does not disturb the choice.
            if (k == summary.nLayer) selected = layer->GetName();
        }
        layers->SelectItem(selected.GetString());
    }

    if (auto* color = Find<CBCGPRibbonColorButton>(33138)) color->SetColor(summary.clrColor);
    ShowFill();

    if (auto* widths = Find<CBCGPRibbonComboBox>(33151)) {
        widths->RemoveAllItems();
        // Without the marker the row number equals the width: row 0 is one pixel, row 7 is "0.7
        // mm". With it the rows move down by one and the list has 52 entries, which OnContourWidth
        // uses to recognise it.
        if (summary.nLineWidth == -1) widths->AddItem(different);
        widths->AddItem("1 pixel");
        for (int i = 1; i <= 50; ++i) {
            CString text;
            text.Format("%.1lf mm", i / 10.0);
            widths->AddItem(text);
        }
        widths->SelectItem(summary.nLineWidth == -1 ? 0 : summary.nLineWidth);
    }

    if (auto* linetypes = Find<CRibbonListButton>(33204)) {
        linetypes->ClearItems();
        std::vector<CString> texts;
        if (summary.nLineType == -1) texts.push_back(different);
        texts.push_back(AfxLoadStringOr(19, "Continuous"));
        // Row 0 is the continuous line, so line type 3 sits on row 3 and takes its name from array
        // index 2.
        for (INT_PTR i = 0; i < vdb.m_aLinetypes.GetSize(); ++i)
            texts.push_back(vdb.GetLinetypeName(static_cast<int>(i)));
        linetypes->SetLinetypes(&vdb);
        linetypes->AddItems(AfxLoadStringOr(13, ""), 0, 250, texts);
        linetypes->SelectItem(summary.nLineType == -1 ? 0 : summary.nLineType);
    }
}

void CObjectsTab::ShowFill() {
    const CSelectionInfo& summary = m_frame.m_selection;
    // An unfilled or partly filled selection shows the grey, even when its members share a fill
    // colour.
    const COLORREF shownColor = summary.bFilled ? summary.clrFillColor : DifferentColor();
    if (auto* fill = Find<CBCGPRibbonColorButton>(33142)) fill->SetColor(shownColor);
    if (auto* pattern = Find<CMyPatternRibbonButton>(33144)) {
        pattern->m_clrColor = shownColor;
        // Modes -3 and -2 have no pattern of their own and are shown as -1.
        pattern->m_nPattern = std::max(summary.nFillMode, -1);
        pattern->Redraw();
    }
}

void CObjectsTab::OnLeftButtonPress() {
    // Refresh gives the counter its start value when it hides the tab; it is not bounded here and
    // may become negative.
    if (!m_frame.m_bContextShown) --m_frame.m_nContextCounter;
}

// The commands -----------------------------------------------------------------------------

template <class Change>
void CObjectsTab::Bracketed(Change change) {
    // Without a target the change is not called at all, so the summary edits made inside it are
    // skipped together with the entity edits.
    const CTarget t = GetTarget();
    if (!t) return;
    g_pActiveDoc = t.pDoc;
    if (IsUndoRecording()) new CUndoGroup; // links itself into the document's list
    change(t);
    if (IsUndoRecording()) new CUndoGroup;
    // The bounds are measured after the change, so they fit the new attributes, for example a
    // wider line.
    RECT bounds;
    t.pSet->GetBoundRect(&bounds, 4);
    CWorldRectHint hint(bounds);
    t.pDoc->CDocument::UpdateAllViews(nullptr, 0, &hint);
}

void CObjectsTab::OnLayer() {
    const CTarget t = GetTarget();
    auto* combo = Find<CBCGPRibbonComboBox>(33134);
    if (!combo || !t) return;
    LPCTSTR name = combo->GetItem(combo->GetCurSel());
    // The name is read and looked up before the marker is deleted below, since deleting an entry
    // shifts the positions after it.
    const int layer = t.pVdb->FindLayer(name ? name : "");
    // The marker names no layer: nothing changes.
    if (layer < 0) return;
    const int marker = combo->FindItem(Different());
    if (marker >= 0) combo->DeleteItem(marker);
    BracketedSet([layer](CEntitySet& s) { s.SetLayer(layer); });
    // Members that follow their layer may now have another colour, so the summary is dropped and
    // the next Refresh works it out again.
    m_frame.m_selection.Reset();
}

void CObjectsTab::OnOwnColor() {
    Bracketed([this](const CTarget& t) {
        CSelectionInfo& summary = m_frame.m_selection;
        // A mixed selection has 0 here, so the first click gives the visible members their own
        // colours and the second makes them follow their layers.
        summary.bOwnColor = summary.bOwnColor ? 0 : 1;
        COLORREF common = 0;
        bool first = true;
        // Member by member: a member hidden from the user keeps its colour.
        ForEachMember(*t.pSet, [&](CEntity* e) {
            if (!e->IsUserVisible()) return true;
            (e->GetVdb() ? e->GetVdb() : t.pVdb)->SetModified(TRUE);
            if (!summary.bOwnColor) {
                e->SetColor(kFollowsLayer);
                return true;
            }
            // A member that followed its layer receives the layer's present colour and so looks
            // the same as before; one that already had its own colour keeps it.
            if (e->GetColor() == kFollowsLayer) e->SetColor(LayerColor(*t.pVdb, e->GetLayer()));
            // Collects the colour for the button: red, red stays red, while red, blue turns into
            // the "different" grey and remains so.
            if (first)
                common = e->GetColor();
            else if (common != e->GetColor())
                common = DifferentColor();
            first = false;
            return true;
        });
        // If first is still true, no visible member was reached and there is no common colour to
        // show.
        if (summary.bOwnColor)
            summary.clrColor = first ? DifferentColor() : common;
        else
            summary.clrColor = summary.nLayer == 0xFFFF ? DifferentColor() : LayerColor(*t.pVdb, summary.nLayer);
        if (auto* color = Find<CBCGPRibbonColorButton>(33138)) color->SetColor(summary.clrColor);
    });
}

void CObjectsTab::OnSelectColor() {
    auto* button = Find<CBCGPRibbonColorButton>(33138);
    if (!button) return;
    const COLORREF color = button->GetColor();
    BracketedSet([this, color](CEntitySet& s) {
        // The summary is updated by hand, so Refresh has no need to recompute after this command.
        m_frame.m_selection.clrColor = color;
        s.SetColor(color);
    });
}

void CObjectsTab::OnFill() {
    BracketedSet([this](CEntitySet& s) {
        CSelectionInfo& summary = m_frame.m_selection;
        // A partly filled selection counts as unfilled, so the first click fills it.
        summary.bFilled = summary.bFilled ? 0 : 1;
        s.SetFill(kFollowsLayer, summary.bFilled ? -4 : -2);
        ShowFill();
        // nFillMode is not changed by this command and may still be -2 after filling; values below
        // -1 are therefore shown as -1.
        if (auto* pattern = Find<CMyPatternRibbonButton>(33144))
            pattern->m_nPattern = summary.bFilled && summary.nFillMode >= -1 ? summary.nFillMode : -1;
    });
}

void CObjectsTab::OnFillColor() {
    auto* button = Find<CBCGPRibbonColorButton>(33142);
    if (!button) return;
    const COLORREF color = button->GetColor();
    BracketedSet([this, color](CEntitySet& s) {
        m_frame.m_selection.clrFillColor = color;
        // The colour is passed with -4 and the summary's nFillMode is left alone, so the pattern
        // button changes just its colour.
        s.SetFill(color, -4);
        if (auto* pattern = Find<CMyPatternRibbonButton>(33144)) {
            pattern->m_clrColor = color;
            pattern->Redraw();
        }
    });
}

void CObjectsTab::OnFillPattern() {
    auto* pattern = Find<CMyPatternRibbonButton>(33144);
    if (!pattern) return;
    BracketedSet([this, pattern](CEntitySet& s) {
        CSelectionInfo& summary = m_frame.m_selection;
        // The mode comes from the button's m_nPattern, which is why OnPatternItem sets that before
        // calling this method.
        summary.nFillMode = pattern->m_nPattern;
        s.SetFill(summary.clrFillColor, summary.nFillMode);
        pattern->Redraw();
    });
}

void CObjectsTab::OnPatternItem(UINT nID) {
    // For example, 33164 gives 33164 - 33161 - 1 = 2.
    const int mode = static_cast<int>(nID) - 33161 - 1; // "Filled" -1, then the patterns 0..5
    m_frame.m_selection.nFillMode = mode;
    if (auto* pattern = Find<CMyPatternRibbonButton>(33144)) pattern->m_nPattern = mode;
    OnFillPattern();
}

void CObjectsTab::OnTransparent() {
    BracketedSet([this](CEntitySet& s) {
        BOOL& transparent = m_frame.m_selection.bTransparent;
        // Mixed members are summarised as FALSE, so the first click makes them all transparent
        // instead of flipping each one.
        transparent = !transparent;
        s.SetTransparent(transparent);
    });
}

void CObjectsTab::OnContour() {
    BracketedSet([this](CEntitySet& s) {
        BOOL& frame = m_frame.m_selection.bFrame;
        // As with transparency, a mixed selection starts from FALSE and gets its frame on the
        // first click.
        frame = !frame;
        s.SetFrame(frame);
    });
}

void CObjectsTab::OnContourWidth() {
    auto* combo = Find<CBCGPRibbonComboBox>(33151);
    if (!combo) return;
    int index = combo->GetCurSel();
    if (index < 0) return;
    // The entry count reveals the marker. With it, "0.7 mm" is row 8 and becomes width 7 after the
    // decrement; the list then has 51 entries, so the next choice is not shifted again.
    if (combo->GetCount() == kWidthItemsWithMarker) {
        // The marker itself changes nothing; another choice removes it.
        if (index == 0) return;
        combo->DeleteItem(0);
        --index;
    }
    BracketedSet([this, index](CEntitySet& s) {
        m_frame.m_selection.nLineWidth = index;
        s.SetLineWidth(index);
    });
}

void CObjectsTab::OnLinetype() {
    auto* gallery = Find<CRibbonListButton>(33204);
    if (!gallery) return;
    int index = gallery->GetSelectedItem();
    if (index < 0) return;
    // The number of line types varies by database, so the marker is recognised by its text here.
    // It stays in the list, and the index is lowered on each choice until FillControls rebuilds
    // the list.
    if (gallery->GetItemText(0) == Different()) {
        if (index == 0) return;
        --index;
    }
    BracketedSet([this, index](CEntitySet& s) {
        m_frame.m_selection.nLineType = index;
        s.SetLinetype(index);
    });
}

void CObjectsTab::OnEditLinetypes() {
    CFrameWnd* active = m_frame.GetActiveFrame();
    auto* doc = active ? dynamic_cast<CQentXPDoc*>(active->GetActiveDocument()) : nullptr;
    // The editor works on the database and needs no selection, so GetTarget is not used.
    if (!doc || !doc->m_pVdb) return;
    CDLinetypes dlg(doc->m_pVdb, &m_frame);
    if (dlg.DoModal() != IDOK) return;
    // Dropping the summary makes the next Refresh with a selection rebuild the line-type list from
    // the edited database.
    m_frame.m_selection.Reset();
    doc->SetModifiedFlag(TRUE);
    doc->CDocument::UpdateAllViews(nullptr);
}

void CObjectsTab::OnArea() {
    const CTarget t = GetTarget();
    if (!t) return;
    CEntitySet* set = t.pSet;
    const double* scale = t.pDoc->GetPageScale();
    const double s = scale ? *scale : 1.0;
    CDArea dlg(&m_frame);
    ForEachMember(*set, [&](CEntity* e) {
        auto* poly = dynamic_cast<CEntityPolyline*>(e);
        if (!poly || !poly->m_bArea) return true;
        ++dlg.m_nCount;
        // Lengths are divided by 10000, so areas must be divided by 10000 squared, here split into
        // 1000000 and 100. At scale 1 a rectangle of 20000 by 10000 gives area 2 and perimeter 6.
        // The scale enters squared for the area and once for lengths. Overlapping areas are
        // counted in full.
        dlg.m_dArea += poly->GetArea() / 1000000.0 * s * s / 100.0;
        CArray<CPoint, CPoint> points;
        poly->GetPoints(points);
        dlg.m_dPerimeter += GetPolylineLength(points, TRUE) / 10000.0 * s;
        return true;
    });
    RECT bounds;
    // Width and height cover the whole selection, including members that are not areas and were
    // left out of the sums.
    set->GetBoundRect(&bounds, 0);
    dlg.m_dWidth = (bounds.right - bounds.left) / 10000.0 * s;
    dlg.m_dHeight = (bounds.bottom - bounds.top) / 10000.0 * s;
    dlg.DoModal();
}

void CObjectsTab::OnNewEntities() {
    const CTarget t = GetTarget();
    if (!t || t.pSet->GetCount() != 1) return;
    CEntity* member = nullptr;
    ForEachMember(*t.pSet, [&](CEntity* e) {
        member = e;
        // Returning false ends the walk at the first entity.
        return false;
    });
    if (!member) return;
    CDAttributeDefault dlg(&m_frame);
    if (dlg.DoModal() != IDOK) return;
    auto take = [member](CMarkupDefault& d) {
        // The cast keeps the follows-layer marker as -1, so the default can follow the layer too.
        d.m_nColor = static_cast<int>(member->GetColor());
        d.m_nFilled = member->GetFillMode();
        d.m_nFillcolor = static_cast<int>(member->GetFillColor());
        d.m_nLinewidth = member->GetLineWidth();
        d.m_nLinetype = member->GetLinetype();
        d.m_nTransp = member->GetTransparent();
        d.m_nFrame = member->GetFrame();
    };
    if (dlg.m_bForAll) {
        CMarkupDefault all("");
        take(all);
        // Every kind's own defaults go with the whole key.
        all.DeleteKindKey("");
        // Saving has to come after the deletion, which would otherwise remove the values just
        // written; a reset stops at the deletion.
        if (!dlg.m_bReset) all.Save();
    } else {
        CMarkupDefault kind(member);
        take(kind);
        // Here a reset removes the defaults of this entity's kind and leaves the other kinds
        // alone.
        if (dlg.m_bReset)
            kind.DeleteKindKey(kind.m_strKind);
        else
            kind.Save();
    }
}

void CObjectsTab::OnUpdateCommand(CCmdUI* pCmdUI) {
    const CSelectionInfo& s = m_frame.m_selection;
    switch (pCmdUI->m_nID) {
        case 33134:
        case 33161:
        case 33162:
        case 33163:
        case 33164:
        case 33165:
        case 33166:
        case 33167:
            pCmdUI->Enable(TRUE);
            break;
        case 33136:
            pCmdUI->Enable(TRUE);
            pCmdUI->SetCheck(s.bOwnColor ? 1 : 0);
            break;
        case 33138:
            // A colour can be picked once no member follows its layer; for a mixed selection the
            // own-colour command has to be used first.
            pCmdUI->Enable(s.bOwnColor != 0);
            break;
        case 33140:
            // Only -3, not fillable, disables this; unfilled objects have -2 and can still be
            // filled.
            pCmdUI->Enable(s.nFillMode != -3);
            pCmdUI->SetCheck(s.bFilled ? 1 : 0);
            break;
        case 33142:
        case 33144:
            pCmdUI->Enable(s.bFilled != 0);
            break;
        case 33147:
            pCmdUI->Enable(TRUE);
            pCmdUI->SetCheck(s.bTransparent ? 1 : 0);
            break;
        case 33149:
            pCmdUI->Enable(s.nFillMode != -3);
            pCmdUI->SetCheck(s.bFrame ? 1 : 0);
            break;
        case 33151:
        case 33204:
            // Width and line type depend on the frame, so they are disabled when it is off or
            // differs between members.
            pCmdUI->Enable(s.bFrame != 0);
            break;
        case 33207:
            pCmdUI->Enable(TRUE);
            break;
        case 33153:
            pCmdUI->Enable(s.bArea != 0);
            break;
        case 33213: {
            // The summary holds no member count, so the live selection is asked.
            const CTarget t = GetTarget();
            pCmdUI->Enable(t && t.pSet->GetCount() == 1);
            break;
        }
        default:
            break;
    }
}
