// The view's tool and mode commands, its navigation and display switches,
// the vectorise command, the standard 3D views and the edit commands that act
// on the document at once (markup placements, OCR, fill, paper-size
// selection, scale dialogs).
#include <algorithm>
#include <cmath>
#include <memory>

#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/entangle.h"
#include "vector/entbheight.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vectorizerun.h"
#include "view/qentxpview.h"
#include "view/tools/orbittool.h"
#include "view/tools/tool.h"
#include "view/tools/vecarea.h"
#include "view/tools/vecpoly.h"
#include "view/undo3dorbit.h"
#include "view/viewdialogs.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

constexpr int kToolAvailability = 45;
constexpr UINT IDS_SWIFTPANE = 12;
constexpr UINT IDS_TOO_MANY_COLOURS = 17823;
constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

// Pairs a command id with the number of the tool it chooses. Several ids may share a tool: 32800
// and 32971 both give 1, 32891 and 10218 both give 22.
struct CommandTool {
    UINT id;
    int tool;
};

// The tool-choosing commands.
constexpr CommandTool kCommandTools[] = {
    {32795, 7},  {32796, 8},  {32797, 9},  {32798, 11}, {32799, 10}, {32800, 1},  {32971, 1},  {32801, 2},
    {32802, 3},  {32803, 4},  {32804, 5},  {32805, 6},  {32778, 13}, {32883, 17}, {32886, 20}, {32887, 21},
    {32891, 22}, {10218, 22}, {10207, 27}, {10208, 25}, {10210, 24}, {33045, 24}, {10212, 26}, {32786, 18},
    {32811, 12}, {33037, 12}, {32835, 15}, {32836, 16}, {32914, 23}, {32925, 29}, {32965, 33}, {32966, 34},
    {32967, 32}, {32968, 30}, {32973, 31}, {32974, 28}, {32979, 37}, {32980, 35}, {32983, 36}, {32988, 38},
    {32989, 39}, {32990, 40}, {33038, 41}, {33074, 42},
};

// Pairs a command id with the two arguments of SetStandardView. The corner is nonzero only in the
// last four rows, which all have face 1: 33126 gives face 1, corner 2, while 33099 gives face 1,
// corner 0.
struct StandardView {
    UINT id;
    int face, corner;
};

constexpr StandardView kStandardViews[] = {
    {33099, 1, 0}, {33098, 2, 0}, {33096, 3, 0}, {33097, 4, 0}, {33094, 5, 0},
    {33095, 6, 0}, {33128, 1, 1}, {33126, 1, 2}, {33124, 1, 3}, {33125, 1, 4},
};

// (trunc(x + d cos a + 0.5), trunc(y + d sin a + 0.5)).
CPoint Polar(double x, double y, double angle, double distance) {
    // With x 100, distance 50 and angle 0 the x result is trunc(150.5) = 150. Angles are in
    // radians, and where y grows downwards, as in the window, they run clockwise.
    return CPoint(static_cast<int>(std::trunc(x + distance * std::cos(angle) + 0.5)),
                  static_cast<int>(std::trunc(y + distance * std::sin(angle) + 0.5)));
}

// The text argument is the fallback, used when the view host fails to load a string for the id.
CString LoadText(UINT id, const char* text) {
    CString s;
    if (!GetViewHost().LoadString(id, s)) s = text;
    return s;
}

// Gives null for a null document as well as for one whose m_pDwg is empty or of another class, so
// callers need a single test.
CTDwg* DwgOf(CQentXPDoc* doc) { return doc ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr; }

// The world box of raster pixels.
CRect PixelBoxToWorld(const CTGraph& graph, const CRect& pixels) {
    // The two corners are converted separately, so their order is not assumed; normalizing lets
    // callers unite the result with other rectangles or invalidate it.
    CRect r(graph.PixelToWorld(pixels.left, pixels.top), graph.PixelToWorld(pixels.right, pixels.bottom));
    r.NormalizeRect();
    return r;
}

// The hint lives on the stack and is valid only during the call. The null sender means that no
// view is left out, so the view that ran the command repaints too.
void UpdateWorld(CQentXPDoc* doc, const CRect& world) {
    CWorldRectHint hint(world);
    doc->CDocument::UpdateAllViews(nullptr, 0, &hint);
}

}  // namespace

// The result is -1 for an id that is not in the table; OnChooseTool then leaves the current tool
// alone. Tool numbers must therefore stay non-negative.
int CQentXPView::ToolOfCommand(UINT id) {
    for (const CommandTool& c : kCommandTools)
        if (c.id == id) return c.tool;
    return -1;
}

BOOL CQentXPView::IsRasterEditable() const { return IsRasterDocument(); }

// Repaints in this view only, unlike UpdateWorld, and paints before it returns because of
// RDW_UPDATENOW. The extra pixel on each side covers edges lost to rounding in the conversion to
// device coordinates.
void CQentXPView::RepaintWorldNow(const CRect& world) {
    if (!m_pGraph || !m_hWnd) return;
    CRect device(m_pGraph->WorldToDevice(world.left, world.top), m_pGraph->WorldToDevice(world.right, world.bottom));
    device.NormalizeRect();
    device.InflateRect(1, 1);
    RedrawWindow(&device, nullptr, kRedrawNow);
}

// --- tools and modes --------------------------------------------------------------------

void CQentXPView::OnChooseTool(UINT id) {
    const int tool = ToolOfCommand(id);
    if (tool >= 0) SetTool(tool);
}

void CQentXPView::OnToolProperties() { m_pTool->OnProperties(this); }

void CQentXPView::OnAperture() { GetViewHost().ShowToolProperties(this, 20); }

void CQentXPView::OnPolyBack() {
    if (auto* poly = dynamic_cast<CVecPolyTool*>(m_pTool)) poly->RemoveLastPoint(this);
}

void CQentXPView::OnPolyEnd() {
    if (auto* poly = dynamic_cast<CVecPolyTool*>(m_pTool)) poly->Finish(this, FALSE);
}

void CQentXPView::OnPolyClose() {
    if (auto* poly = dynamic_cast<CVecPolyTool*>(m_pTool)) poly->Finish(this, TRUE);
}

void CQentXPView::OnWheelMode() {
    m_bPageWheel = m_bPageWheel ? 0 : 1;
    SetTool(m_bPageWheel ? kToolPan : kToolZoom);
}

// Works as a three-way switch: id 344 stands for 1, any other id for -1, and choosing the active
// mode again returns to 0. From 1, id 344 gives 0 and another id gives -1.
void CQentXPView::OnAreaMode(UINT id) {
    const int value = id == 344 ? 1 : -1;
    m_nAreaMode = m_nAreaMode == value ? 0 : value;
}

// Works in two stages: with another tool active it only returns to the plain tool and keeps the
// selections; called again with the plain tool active, it clears the raster and the vector
// selection.
void CQentXPView::OnEscape() {
    if (m_pTool->GetToolId() != kToolPlain) {
        SetTool(kToolPlain);
        return;
    }
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    if (doc->m_pRasterSel) {
        // The box is read before the region is deleted, since the repaint afterwards still needs
        // to know where the selection was.
        CRect box;
        doc->m_pRasterSel->GetRgnBox(&box);
        delete doc->m_pRasterSel;
        doc->m_pRasterSel = nullptr;
        if (m_pGraph) UpdateWorld(doc, PixelBoxToWorld(*m_pGraph, box));
        else doc->CDocument::UpdateAllViews(nullptr);
    }
    CQZVdb* vdb = doc->m_pVdb;
    if (vdb && vdb->GetSelection()) {
        // This is a reference to the database's own pointer, so setting it to null below clears
        // the selection there and leaves no pointer to the deleted set. The bounds are taken and
        // the entities unmarked before the repaint, which then shows them unselected.
        CEntitySet*& selection = vdb->GetSelection();
        RECT bounds{};
        selection->GetBoundRect(&bounds, 0);
        selection->SetSelected(FALSE);
        UpdateWorld(doc, CRect(bounds));
        delete selection;
        selection = nullptr;
        GetViewHost().ResetSelectionInfo();
    }
}

// --- 3D views ---------------------------------------------------------------------------

void CQentXPView::OnOrbit() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    if (!doc->m_mapLayouts.empty()) {
        AfxMessageBox(LoadText(IDS_SWIFTPANE,
                               "This function is disabled when Swiftpane for dwg files is on.\n"
                               "Go to the 'View' menu to turn it of."),
                      MB_OK);
        return;
    }
    // The command is a toggle: choosing it while the orbit tool is active goes back to the plain
    // tool.
    if (m_pTool->GetToolId() == kToolOrbit) {
        SetTool(kToolPlain);
        return;
    }
    SetTool(kToolOrbit);
    if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CQentXPView::OnOrbitWireframe() {
    if (auto* orbit = dynamic_cast<C3DOrbitTool*>(m_pTool)) orbit->SetRenderMode(this, OdGsView::kWireframe);
}

void CQentXPView::OnOrbitHide() {
    if (auto* orbit = dynamic_cast<C3DOrbitTool*>(m_pTool)) orbit->SetRenderMode(this, OdGsView::kHiddenLine);
}

void CQentXPView::OnOrbitShade() {
    if (auto* orbit = dynamic_cast<C3DOrbitTool*>(m_pTool)) orbit->SetRenderMode(this, OdGsView::kGouraudShaded);
}

void CQentXPView::OnOrbitPerspective() {
    if (auto* orbit = dynamic_cast<C3DOrbitTool*>(m_pTool)) orbit->TogglePerspective(this);
}

void CQentXPView::OnStandardView(UINT id) {
    CTDwg* dwg = DwgOf(GetDocument());
    if (!dwg) return;
    const auto* view = std::find_if(std::begin(kStandardViews), std::end(kStandardViews),
                                    [id](const StandardView& v) { return v.id == id; });
    if (view == std::end(kStandardViews)) return;
    // The record must be built before SetStandardView, because its constructor copies the camera
    // as it stands at that moment. No view is passed, so an undo refreshes every view of the
    // document.
    new CUndo3DOrbit(dwg);
    dwg->SetStandardView(view->face, view->corner);
    if (id == 33099) dwg->ResetViews(-2, TRUE);
    ZoomAll(TRUE);
}

// --- vectorisation ----------------------------------------------------------------------

void CQentXPView::OnVectorize() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRaster || !doc->m_pVdb || !doc->m_pVSettings || !doc->m_pRaster->IsLoaded()) return;
    CRaster* raster = doc->m_pRaster;
    // A colour count of 0 is taken to mean more than 256 colours. Such a raster must be reduced to
    // 8 bits before the dialog opens, and refusing that ends the command with nothing changed.
    if (raster->GetColorCount(FALSE) == 0) {
        const CString ask = AfxLoadStringOr(IDS_TOO_MANY_COLOURS,
                                            "This file has more then 256 colors and has to be converted");
        if (AfxMessageBox(ask, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
        CWaitCursor wait;
        // The undo record comes before the conversion so that it can keep the old pixels.
        // Cancelling the dialog further down does not take the conversion back; only undo does.
        new CUndoRasEdit(raster, nullptr);
        raster->ChangeColorDepth(8, nullptr, 64, FALSE, FALSE, TRUE);
        doc->CDocument::UpdateAllViews(nullptr);
    }
    CDStartvec dlg({raster, doc->m_pVSettings, doc->m_pRasterSel});
    if (dlg.DoModal() != IDOK) return;
    CWaitCursor wait;
    // The region is null unless the dialog asks for the selected part only, and also when it asks
    // for that but the document has no raster selection.
    CRgn* region = dlg.m_nOnlySelected ? doc->m_pRasterSel : nullptr;
    // The run drops an earlier Escape press, keeps laysep, palette and
    // current layer and shows its verdict in the status bar.
    const int created = RunVectorize({raster, doc->m_pVdb, doc->m_pVSettings, region, &dlg.m_colors});
    // Only a negative result stops here, with the tool unchanged. A run that created nothing but
    // returned 0 still refreshes the view and switches to the vector selection tool.
    if (created < 0) return;
    OnUpdate(nullptr, 0, nullptr);
    SetTool(kToolVecArrow);
}

// --- display switches -------------------------------------------------------------------

void CQentXPView::OnShowDrawing() {
    CWaitCursor wait;
    // Each flag is inverted on its own rather than all being set to one value. With the raster
    // hidden and the other three shown, the command shows the raster and hides the others. The
    // markup vectors have their own flag, which is not touched here.
    m_bShowCad = !m_bShowCad;
    m_bShowRaster = !m_bShowRaster;
    m_bShowWmf = !m_bShowWmf;
    m_bShowPdf = !m_bShowPdf;
    if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CQentXPView::OnShowDwg() {
    m_bShowCad = !m_bShowCad;
    if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CQentXPView::OnShowRaster() {
    m_bShowRaster = !m_bShowRaster;
    if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CQentXPView::OnShowVectors() {
    CQentXPDoc* doc = GetDocument();
    // The count is taken only on the way to hiding, so it has to be read before the flag is
    // inverted. Showing the vectors again leaves the stored number as it was.
    if (m_bShowVector && doc && doc->m_pVdb && doc->m_pVdb->GetEntityList())
        m_nHiddenVectorCount = static_cast<int>(doc->m_pVdb->GetEntityList()->GetCount());
    m_bShowVector = !m_bShowVector;
    if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CQentXPView::OnFilled() {
    m_bFilled = !m_bFilled;
    GetViewHost().StoreSetting("Filled", m_bFilled);
    if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CQentXPView::OnOnlySelected() {
    CQentXPDoc* doc = GetDocument();
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    if (!vdb) return;
    if (doc->m_pShownOnly) {
        // The set tells HideOthers which entities were left visible, so the hiding has to be
        // undone before the set is deleted.
        vdb->HideOthers(doc->m_pShownOnly, FALSE);
        delete doc->m_pShownOnly;
        doc->m_pShownOnly = nullptr;
    } else {
        // The document gets a set of its own, copied from the selection, so that the selection can
        // later be deleted without leaving m_pShownOnly dangling. Without a selection the new set
        // stays empty.
        doc->m_pShownOnly = new CEntitySet(vdb->GetEntityList());
        if (vdb->GetSelection()) doc->m_pShownOnly->Copy(*vdb->GetSelection());
        vdb->HideOthers(doc->m_pShownOnly, TRUE);
    }
    doc->CDocument::UpdateAllViews(nullptr);
}

// --- zoom and pages ---------------------------------------------------------------------

void CQentXPView::OnLockZoom() {
    // The command is a toggle: an existing lock is removed from both the shared rectangle and this
    // view's copy, and no new one is made.
    if (!g_rcZoomLock.IsRectEmpty()) {
        g_rcZoomLock.SetRectEmpty();
        m_rcZoomLock.SetRectEmpty();
        return;
    }
    const CRect ext = GetDocumentExtent(TRUE);
    const double w = static_cast<double>(ext.right) - ext.left, h = static_cast<double>(ext.bottom) - ext.top;
    // Nothing to take fractions of: no lock.
    if (w <= 0 || h <= 0) return;
    // Expresses an edge in ten-thousandths of the document's size: edge 5000 with size 20000 gives
    // 2500. The clamp keeps the value within what an int can hold, as converting a larger double
    // would be undefined.
    auto part = [](double v, double size) {
        return static_cast<int>(std::clamp(std::trunc(v * 10000.0 / size + 0.5), -1e9, 1e9));
    };
    const CRect lock(part(m_rcVisible.left, w), part(m_rcVisible.top, h), part(m_rcVisible.right, w),
                     part(m_rcVisible.bottom, h));
    // A visible area that is tiny against the document can round to nothing: a width of 10 in
    // 1000000 is a tenth of one step, so both edges may get the same value. No lock is set then.
    if (lock.IsRectEmpty()) return;
    g_rcZoomLock = lock;
    SetTool(kToolPlain);
    m_rcZoomLock = g_rcZoomLock;
}

void CQentXPView::OnFirstPage() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    CWaitCursor wait;
    doc->SetPage(0, this, 1, 2);
}

void CQentXPView::OnLastPage() {
    CQentXPDoc* doc = GetDocument();
    // Without this test a document with no pages would be asked for page -1.
    if (!doc || doc->m_nPageCount < 1) return;
    CWaitCursor wait;
    doc->SetPage(doc->m_nPageCount - 1, this, 1, 2);
}

void CQentXPView::OnNextPage() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || doc->m_nCurPage + 1 >= doc->m_nPageCount) return;
    const int page = doc->m_nCurPage + 1;
    // The tab strip is looked up on first need and then kept; while the host gives none, the
    // lookup is repeated at each call. For kind 3 the page is changed through the strip when there
    // is one, otherwise directly with SetPage. OnPrevPage works the same way.
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    if (doc->m_nKind == 3 && m_pTabStrip) m_pTabStrip->SetActiveTab(page);
    else doc->SetPage(page, this, 1, 2);
}

void CQentXPView::OnPrevPage() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || doc->m_nCurPage <= 0) return;
    const int page = doc->m_nCurPage - 1;
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    if (doc->m_nKind == 3 && m_pTabStrip) m_pTabStrip->SetActiveTab(page);
    else doc->SetPage(page, this, 1, 2);
}

void CQentXPView::OnZoomWidth() {
    CWaitCursor wait;
    // The tool's feedback is taken off before the visible rectangle changes and shown again after
    // the redraw, so that it is not left at a position computed for the old zoom. SetTool may
    // replace the tool in between, which is why m_pTool is read afresh at the end.
    m_pTool->HideFeedback(this);
    if (m_pTool->GetToolId() == kToolEditPaste) SetTool(kToolPlain);
    DeleteZoomHistory();
    CQentXPDoc* doc = GetDocument();
    if (doc && doc->m_pVdb) doc->m_pVdb->m_bExtentDirty = 1;
    const CRect ext = GetDocumentExtent(TRUE);
    if (!ext.IsRectEmpty()) m_rcVisible = ext;
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    if (client.Width() > 0) {
        // World units per window pixel, cut to a whole number. An extent 100000 wide in a 1000
        // pixel window gives 100; with a window height of 600 the bottom lands 60000 below the
        // top, and the margin of ten pixels is 1000 units on each side.
        const long long k = (static_cast<long long>(m_rcVisible.right) - m_rcVisible.left) / client.Width();
        const double bottom = std::trunc(static_cast<double>(client.Height()) * k + m_rcVisible.top + 0.5);
        m_rcVisible.bottom = static_cast<int>(std::clamp(bottom, -2e9, 2e9));
        const int margin = static_cast<int>(std::min<long long>(k * 10, 1 << 28));
        m_rcVisible.InflateRect(margin, margin);
    }
    UpdateScrollBars(FALSE);
    RedrawNow();
    m_pTool->ShowFeedback(this);
}

// --- edit commands ----------------------------------------------------------------------

void CQentXPView::OnPointArea() {
    if (auto* tool = dynamic_cast<CVecAreaPointTool*>(m_pTool)) tool->CreateAreaObject(this);
}

void CQentXPView::OnFontXrefMapping() {
    if (CQentXPDoc* doc = GetDocument()) GetViewDialogs().RunFontXrefMapping(doc);
}

void CQentXPView::OnLayerList() {
    if (GetDocument()) GetViewDialogs().RunLayerList(this);
}

void CQentXPView::OnMoveSide() {
    CQentXPDoc* doc = GetDocument();
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    if (!vdb) return;
    // The repaint covers only the selection, since switching this mode changes no entity.
    vdb->m_bSegmentPick = vdb->m_bSegmentPick ? 0 : 1;
    if (CEntitySet* selection = vdb->GetSelection()) {
        RECT bounds{};
        selection->GetBoundRect(&bounds, 1);
        RepaintWorldNow(CRect(bounds));
    }
}

void CQentXPView::OnBringToTop() {
    CQentXPDoc* doc = GetDocument();
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    CEntitySet* selection = vdb ? vdb->GetSelection() : nullptr;
    // Only the one entity that GetEntity(nullptr) returns is raised, even when several are
    // selected. An empty set ends the command.
    CEntity* first = selection && selection->GetCount() > 0 ? selection->GetEntity(nullptr) : nullptr;
    if (!first) return;
    vdb->BringToTop(first);
    RECT bounds{};
    first->GetBoundRect(&bounds, 1);
    UpdateWorld(doc, CRect(bounds));
}

void CQentXPView::OnOcr() {
    CQentXPDoc* doc = GetDocument();
    CRaster* raster = doc ? doc->m_pRaster : nullptr;
    if (!raster || !raster->IsLoaded()) return;
    if (raster->GetBitsPerPixel() > 1) {
        if (AfxMessageBox("It has to be a 1-bit raster, to use the OCR.\nShould it be converted ?",
                          MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
        CWaitCursor wait;
        // As in OnVectorize, the record precedes the change of colour depth. The conversion is
        // complete and shown in the views before the OCR sheet opens on the raster.
        new CUndoRasEdit(raster, nullptr);
        raster->ChangeColorDepth(1, nullptr, 2, FALSE, TRUE, FALSE);
        doc->CDocument::UpdateAllViews(nullptr);
    }
    GetViewDialogs().RunOcrSheet(this);
}

void CQentXPView::RotateBy(double angle) {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    CWaitCursor wait;
    // GetAsyncKeyState sets the sign bit while a key is down, so a negative value means pressed.
    // Shift and Ctrl must both be held to restrict the rotation to the raster; one of them alone
    // has no effect.
    const BOOL rasterOnly = GetAsyncKeyState(VK_SHIFT) < 0 && GetAsyncKeyState(VK_CONTROL) < 0;
    doc->RotateAsUndoStep(angle, !rasterOnly);
    ZoomAll(FALSE);
    doc->CDocument::UpdateAllViews(nullptr);
}

// The angles are in radians: this is three quarter turns, which ends where one quarter turn the
// other way would, and OnRotateRight passes a single quarter turn.
void CQentXPView::OnRotateLeft() { RotateBy(4.71238898038469); }

void CQentXPView::OnRotateRight() { RotateBy(1.5707963267948966); }

void CQentXPView::OnDocumentScale() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    // A DWG's model layout is sized by the DWG size dialog.
    if (doc->m_nKind == 3 && doc->GetCurrentPage() == 0) {
        GetDocumentHost().RunDwgSize(doc, CString(), CString());
        return;
    }
    GetViewDialogs().RunDocumentScale(doc);
}

void CQentXPView::OnAreaFillColor() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRasterSel || !doc->m_pRaster || !IsRasterDocument()) return;
    CRaster* raster = doc->m_pRaster;
    // The dialog works on the raster itself: the fill below reads the colour from the raster's pen
    // afterwards. Cancelling leaves before an undo record exists.
    if (!GetViewDialogs().RunFillColor(raster)) return;
    CRect box;
    doc->m_pRasterSel->GetRgnBox(&box);
    CRgn around;
    around.CreateRectRgnIndirect(&box);
    // The record covers the region's whole bounding box, while the fill changes only pixels inside
    // the region, so everything the fill can touch is kept. It must be made before the fill.
    new CUndoRasEditFree(raster, &around);
    raster->FillRegion(doc->m_pRasterSel, raster->GetPenColor());
    if (m_pGraph) UpdateWorld(doc, PixelBoxToWorld(*m_pGraph, box));
    else doc->CDocument::UpdateAllViews(nullptr);
}

void CQentXPView::OnSelectionFormat() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !m_pGraph || !m_hWnd) return;
    CSize paper;
    if (!GetViewDialogs().RunSelectFormat(paper) || paper.cx <= 0 || paper.cy <= 0) return;
    CRect repaint;
    // The place of the old selection is remembered before the region is deleted, so that the final
    // repaint removes its outline as well as drawing the new one.
    if (doc->m_pRasterSel) {
        CRect box;
        doc->m_pRasterSel->GetRgnBox(&box);
        repaint = PixelBoxToWorld(*m_pGraph, box);
        delete doc->m_pRasterSel;
        doc->m_pRasterSel = nullptr;
    }
    CRect client;
    GetClientRect(&client);
    const CPoint centre = m_pGraph->DeviceToWorld(client.CenterPoint());
    // The right and bottom edges are the left and top plus the full size, not the centre plus
    // half. An odd width of 101 thus runs from centre - 50 to centre + 51 and stays 101.
    const CRect world(centre.x - paper.cx / 2, centre.y - paper.cy / 2, centre.x - paper.cx / 2 + paper.cx,
                      centre.y - paper.cy / 2 + paper.cy);
    CRect pixels(m_pGraph->WorldToPixel(world.left, world.top, FALSE),
                 m_pGraph->WorldToPixel(world.right, world.bottom, FALSE));
    pixels.NormalizeRect();
    doc->m_pRasterSel = new CRgn;
    doc->m_pRasterSel->CreateRectRgnIndirect(&pixels);
    if (repaint.IsRectEmpty()) repaint = world;
    else repaint.UnionRect(repaint, world);
    UpdateWorld(doc, repaint);
}

void CQentXPView::OnRasterizeEntities() {
    CQentXPDoc* doc = GetDocument();
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    CRaster* raster = doc ? doc->m_pRaster : nullptr;
    if (!vdb || !raster || !IsRasterDocument() || !GetViewDialogs().RunRasterize()) return;
    CEntitySet*& selection = vdb->GetSelection();
    const BOOL temporary = selection == nullptr;
    if (temporary) {
        vdb->m_bExtentDirty = 1;
        CRect all = vdb->GetExtent(0);
        all.InflateRect(1, 1);
        selection = vdb->SelectInRect(all, 0);
        if (!selection) return;
    }
    CWaitCursor wait;
    RECT bounds{};
    selection->GetBoundRect(&bounds, 0);
    const CRect world = GetRasterWorldRect();
    const CSize size = raster->GetSize();
    // A separate mapping fits the raster's full pixel size to its world rectangle, so the result
    // depends on the raster's resolution and not on the zoom of the view.
    CTGraph graph(raster);
    graph.FitWorldRect(0, 0, size.cx, size.cy, world.left, world.top, world.right, world.bottom, 1.0);
    CRect area;
    // The area to be kept for undo is the box of the raster selection if there is one. Otherwise
    // it is the entities' bounds in pixels, one pixel larger on each side and cut to the raster.
    if (doc->m_pRasterSel) {
        doc->m_pRasterSel->GetRgnBox(&area);
    } else {
        area = CRect(graph.WorldToPixel(bounds.left, bounds.top, TRUE),
                     graph.WorldToPixel(bounds.right, bounds.bottom, TRUE));
        area.NormalizeRect();
        area.InflateRect(1, 1);
        area.IntersectRect(area, CRect(0, 0, size.cx, size.cy));
    }
    CRgn areaRgn;
    areaRgn.CreateRectRgnIndirect(&area);
    new CUndoRasEditFree(raster, &areaRgn);
    if (HDC hdc = raster->GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        // Drawing is clipped to the raster selection's true shape, not to its box, so pixels
        // outside an irregular selection stay as they are. The undo record above still covers the
        // whole box.
        dc->SelectClipRgn(doc->m_pRasterSel ? doc->m_pRasterSel : &areaRgn);
        graph.SetDC(dc);
        // Drawn as they look, without grips.
        selection->SetSelected(FALSE);
        vdb->Draw(&graph, bounds, 1.0);
        selection->SetSelected(TRUE);
        // The clip is removed before the device context goes back, so that it cannot limit later
        // drawing on the same context.
        dc->SelectClipRgn(nullptr);
        raster->ReleaseDC();
    }
    if (temporary) {
        selection->SetSelected(FALSE);
        delete selection;
        selection = nullptr;
    }
    UpdateWorld(doc, CRect(bounds));
}

// Expects a document with a database; both callers test for these before creating the entity. The
// vector selection tool is set only if it is not active already, so an active one is not
// restarted.
void CQentXPView::AddMarkupForEditing(CEntity* entity) {
    CQZVdb* vdb = GetDocument()->m_pVdb;
    vdb->AddEntity(entity, nullptr);
    RECT bounds{};
    entity->GetBoundRect(&bounds, 2);
    RepaintWorldNow(CRect(bounds));
    if (m_pTool->GetToolId() != kToolVecArrow) SetTool(kToolVecArrow);
}

void CQentXPView::OnAngleMarkup() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb || !m_pGraph || !m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The integer divisions round the centre and the arm length down. Angles of 22.5 and 337.5
    // degrees open the arms 45 degrees around the horizontal to the right. In a 1200 by 800 window
    // the centre is (600, 400), the length 200 and the arm ends are (785, 477) and (785, 323).
    const double cx = client.Width() / 2, cy = client.Height() / 2;
    const double r = client.Width() / 6;
    const CPoint c = m_pGraph->DeviceToWorld(static_cast<int>(cx), static_cast<int>(cy));
    const CPoint a = m_pGraph->DeviceToWorld(Polar(cx, cy, 0.39269908169872414, r));
    const CPoint b = m_pGraph->DeviceToWorld(Polar(cx, cy, 5.890486225480862, r));
    AddMarkupForEditing(new CEntityAngle(c.x, c.y, a.x, a.y, b.x, b.y, static_cast<COLORREF>(-1), 0));
}

void CQentXPView::OnBuildingHeightMarkup() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb || !m_pGraph || !m_hWnd) return;
    // The markup needs a usable page scale, so a value below 2 opens the scale dialog first, and
    // cancelling it places nothing. The scale is read again afterwards because the dialog may have
    // changed it, and the next test keeps zero out of the division.
    if (*doc->GetPageScale() < 2 && !GetViewDialogs().RunDocumentScale(doc)) return;
    const double scale = *doc->GetPageScale();
    if (!(scale > 0)) return;
    CRect client;
    GetClientRect(&client);
    const CPoint c = m_pGraph->DeviceToWorld(client.Width() / 2, client.Height() / 2);
    // World units are 0.0001 mm, so this is a true length of 4 m reduced by the page scale: at 100
    // it gives 400000 units, or 40 mm on the drawing. The roof point lies that far up and to the
    // right at 315 degrees, the base point straight below the centre.
    const double d = 40000000.0 / scale;
    const CPoint roof = Polar(c.x, c.y, 5.497787143782138, d);
    const CPoint base = Polar(c.x, c.y, 1.5707963267948966, d);
    AddMarkupForEditing(
        new CEntityBuildHeight(roof.x, roof.y, c.x, c.y, base.x, base.y, static_cast<COLORREF>(-1), 0));
}

void CQentXPView::OnAvailabilityTool() {
    CQentXPDoc* doc = GetDocument();
    if (!doc) return;
    // Uses the same condition as OnBuildingHeightMarkup: without a scale of at least 2 the dialog
    // must be confirmed before the tool is set.
    if (*doc->GetPageScale() < 2 && !GetViewDialogs().RunDocumentScale(doc)) return;
    SetTool(kToolAvailability);
}
