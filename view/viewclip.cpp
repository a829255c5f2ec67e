// The view's edit commands: Copy, Cut, Paste, Delete, Select entire work and
// Invert selection, on the raster selection region with the raster selection
// tool (7) and on the vector selection with the vector selection tool (1),
// and the picture of the selected area that Copy and Cut put beside the data.
#include <algorithm>
#include <climits>
#include <memory>

#include "afxwin.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/emf.h"
#include "platform/winapi/clipboard.h"
#include "raster/craster.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vclipboard.h"
#include "view/qentxpview.h"
#include "view/tools/rasarrow.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

// The picture's resolution and its pixels per millimetre.
constexpr double kPicturePixelsPerMm = 300 / 25.4;

int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The world rectangle of a region's pixel box.
CRect PixelBoxToWorld(const CTGraph* graph, CRgn* region) {
    CRect box;
    region->GetRgnBox(&box);
    return CRect(graph->PixelToWorld(box.left, box.top), graph->PixelToWorld(box.right, box.bottom));
}

CRect BoundsOf(CEntity* entity, int margin) {
    RECT r{};
    entity->GetBoundRect(&r, margin);
    return CRect(r);
}

// Repaints a world rectangle in every view of the document; nothing
// for an empty rectangle.
void Repaint(CQentXPDoc* doc, const CRect& world) {
    if (world.IsRectEmpty()) return;
    CWorldRectHint hint(world);
    doc->CDocument::UpdateAllViews(nullptr, 0, &hint);
}

// The union of two repaint rectangles, either possibly empty.
CRect Union(const CRect& a, const CRect& b) {
    if (a.IsRectEmpty()) return b;
    if (b.IsRectEmpty()) return a;
    CRect u;
    u.UnionRect(a, b);
    return u;
}

// An undo bracket: the opening record now, the closing one on every way out.
class CUndoBracket {
public:
    CUndoBracket() { new CUndoGroup; }
    ~CUndoBracket() { new CUndoGroup; }
    CUndoBracket(const CUndoBracket&) = delete;
    CUndoBracket& operator=(const CUndoBracket&) = delete;
};

// The grabbed hole of a polyline (a selection code of -10 or less names
// hole -code - 10), else null; a code past the holes names none.
CEntityPolyline* SelectedHoleOf(CEntityPolyline* poly) {
    const int code = poly->GetGrabbedGrip();
    return -code - 10 < poly->GetHoleCount() ? poly->GetSelectedHole(code) : nullptr;
}

// A new region of the raster pixels under the document extent (with its
// margins), not clamped to the raster.
CRgn* ExtentRegion(CQentXPView* view) {
    const CRect ext = view->GetDocumentExtent(TRUE);
    const CPoint a = view->m_pGraph->WorldToPixel(ext.left, ext.top, FALSE);
    const CPoint b = view->m_pGraph->WorldToPixel(ext.right, ext.bottom, FALSE);
    auto* region = new CRgn;
    region->CreateRectRgn(a.x, a.y, b.x, b.y);
    return region;
}

// Unselects and deletes the database's selection; the rectangle it covered.
CRect DropSelection(CQZVdb* vdb) {
    CEntitySet*& sel = vdb->GetSelection();
    if (!sel) return CRect();
    const CRect bounds = BoundsOf(sel, 0);
    sel->SetSelected(0);
    delete sel;
    sel = nullptr;
    return bounds;
}

}  // namespace

BOOL CQentXPView::CopyRegionToClipboard() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRasterSel || !doc->m_pRaster || !m_pGraph || doc->m_pRaster->GetDpi() <= 0) return FALSE;
    // 1-2. The reference device and the world rectangle of the selection.
    HDC ref = ::CreateCompatibleDC(nullptr);
    if (!ref) return FALSE;
    const CRect world = PixelBoxToWorld(m_pGraph, doc->m_pRasterSel);
    // 3. The frame in 0.01 mm and the metafile recording into it.
    const CRect frame(0, 0, ClampInt(static_cast<long long>(world.Width() / 100.0 + 0.5)),
                      ClampInt(static_cast<long long>(world.Height() / 100.0 + 0.5)));
    // 4. The picture's size at 300 dpi.
    const int w = ClampInt(static_cast<long long>(frame.Width() / 100.0 * kPicturePixelsPerMm + 0.5));
    const int h = ClampInt(static_cast<long long>(frame.Height() / 100.0 * kPicturePixelsPerMm + 0.5));
    if (w <= 0 || h <= 0) {
        ::DeleteDC(ref);
        return FALSE;
    }
    HDC meta = ::CreateEnhMetaFile(ref, nullptr, &frame, "LUV5\0");
    if (!meta) {
        ::DeleteDC(ref);
        return FALSE;
    }
    CDC dc;
    dc.Attach(meta);
    dc.m_hAttribDC = ref;
    // 5. A graphics context of the picture on the document's raster.
    auto graph = std::make_unique<CTGraph>(doc->m_pRaster);
    graph->m_bMetafile = TRUE;
    graph->m_pWnd = this;
    graph->FitWorldRect(0, 0, w, h, world.left, world.top, world.right, world.bottom, 1.0);
    // 6-7. The view draws the selection into the metafile as it prints, and
    // everything is put back after.
    DrawOffScreen(&dc, graph.get(), world, CSize(w, h), 0);
    dc.m_hAttribDC = nullptr;
    HENHMETAFILE emf = ::CloseEnhMetaFile(dc.Detach());
    ::DeleteDC(ref);
    if (!emf) return FALSE;
    // The header states the picture at 300 dpi: bounds (0, 0, W, H), the
    // frame, the reference device of W x H pixels and its size in millimetres
    // and micrometres.
    std::vector<BYTE> bits(::GetEnhMetaFileBits(emf, 0, nullptr));
    ::GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    ::DeleteEnhMetaFile(emf);
    ENHMETAHEADER head;
    std::memcpy(&head, bits.data(), sizeof head);
    head.rclBounds = RECTL{0, 0, w, h};
    head.rclFrame = RECTL{0, 0, frame.right, frame.bottom};
    head.szlDevice = SIZEL{w, h};
    head.szlMillimeters = SIZEL{frame.right / 100, frame.bottom / 100};
    head.szlMicrometers = SIZEL{frame.right / 100 * 1000, frame.bottom / 100 * 1000};
    std::memcpy(bits.data(), &head, sizeof head);
    emf = ::SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    if (!emf) return FALSE;
    // 8. Beside what the caller put on the clipboard.
    if (!::OpenClipboard(m_hWnd)) {
        ::DeleteEnhMetaFile(emf);
        return FALSE;
    }
    const BOOL set = ::SetClipboardData(CF_ENHMETAFILE, emf) != nullptr;
    if (!set) ::DeleteEnhMetaFile(emf);
    ::CloseClipboard();
    return set;
}

void CQentXPView::OnEditCopy() {
    CWaitCursor wait;
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb) return;
    const int tool = m_pTool->GetToolId();
    if (doc->m_pRasterSel && tool == kToolRasArrow) {
        if (IsRasterDocument() && m_bShowRaster) {
            if (doc->m_pRaster->CopyToClipboard(doc->m_pRasterSel, FALSE) != 0) return;
        } else if (::OpenClipboard(m_hWnd)) {
            ::EmptyClipboard();
            ::CloseClipboard();
        }
        CopyRegionToClipboard();
        return;
    }
    CQZVdb* vdb = doc->m_pVdb;
    CEntitySet* sel = vdb->GetSelection();
    if (!sel || tool != kToolVecArrow) return;
    // Only the selection draws into the picture, without its grips, over a
    // region of its bounds that stands in for the raster selection.
    CEntitySet* shownOnly = doc->m_pShownOnly;
    doc->m_pShownOnly = sel;
    if (sel->CopyToClipboard() && m_pGraph) {
        const CRect bounds = BoundsOf(sel, 1);
        const CPoint a = m_pGraph->WorldToPixel(bounds.left, bounds.top, FALSE);
        const CPoint b = m_pGraph->WorldToPixel(bounds.right, bounds.bottom, FALSE);
        CRgn box;
        if (box.CreateRectRgn(a.x, a.y, b.x, b.y)) {
            CRgn* own = doc->m_pRasterSel;
            doc->m_pRasterSel = &box;
            sel->SetSelected(0);
            CopyRegionToClipboard();
            sel->SetSelected(1);
            doc->m_pRasterSel = own;
        }
    }
    doc->m_pShownOnly = shownOnly;
}

void CQentXPView::OnEditCut() {
    CWaitCursor wait;
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb) return;
    const int tool = m_pTool->GetToolId();
    CRect repaint;
    if (doc->m_pRasterSel && tool == kToolRasArrow && m_pGraph) {
        if (IsRasterDocument() && m_bShowRaster) {
            CRect box;
            doc->m_pRasterSel->GetRgnBox(&box);
            CRgn around;
            around.CreateRectRgnIndirect(&box);
            auto* record = new CUndoRasEditFree(doc->m_pRaster, &around);
            // The pixels go only when the clipboard took them; then the
            // record that would restore them is no longer needed.
            if (doc->m_pRaster->CopyToClipboard(doc->m_pRasterSel, TRUE) != 0) {
                if (doc->m_pUndo == record) delete record;
                return;
            }
        } else if (::OpenClipboard(m_hWnd)) {
            ::EmptyClipboard();
            ::CloseClipboard();
        }
        if ((m_bShowCad && (doc->m_pDwg || doc->m_pDgn)) || m_bShowVector) CopyRegionToClipboard();
        repaint = PixelBoxToWorld(m_pGraph, doc->m_pRasterSel);
    } else if (CEntitySet*& sel = doc->m_pVdb->GetSelection(); sel && tool == kToolVecArrow) {
        // The entities leave only once the clipboard holds them.
        if (!sel->CopyToClipboard()) return;
        repaint = BoundsOf(sel, 0);
        CUndoBracket bracket;
        sel->DeleteMembers();
        delete sel;
        sel = nullptr;
    }
    Repaint(doc, repaint);
}

void CQentXPView::OnEditPaste() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb || !::OpenClipboard(m_hWnd)) return;
    const BOOL metafile = ::IsClipboardFormatAvailable(CF_ENHMETAFILE);
    const BOOL dib = ::IsClipboardFormatAvailable(CF_DIB);
    const BOOL package = ::IsClipboardFormatAvailable(RegisterClipboardFormat(kVectorPackageFormat));
    const int tool = m_pTool->GetToolId();
    if (tool == kToolRasArrow && dib && IsRasterDocument()) {
        ::CloseClipboard();
        SetTool(kToolEditPaste);
        return;
    }
    if (tool != kToolVecArrow || !(metafile || dib || package)) {
        ::CloseClipboard();
        return;
    }
    SetTool(kToolPlain);
    CQZVdb* vdb = doc->m_pVdb;
    const CRect old = DropSelection(vdb);
    // The pasted entities (the new selection) go to the middle of the window.
    auto centre = [&]() -> CRect {
        CEntitySet* sel = vdb->GetSelection();
        if (!sel || !m_pGraph) return CRect();
        CRect client;
        GetClientRect(&client);
        const CPoint mid = m_pGraph->DeviceToWorld(client.CenterPoint());
        const CRect bounds = BoundsOf(sel, 0);
        sel->MoveBy(ClampInt(static_cast<long long>(mid.x) - (static_cast<long long>(bounds.left) + bounds.right) / 2),
                    ClampInt(static_cast<long long>(mid.y) - (static_cast<long long>(bounds.top) + bounds.bottom) / 2));
        sel->SetSelected(1);
        return BoundsOf(sel, 0);
    };
    if (package) {
        ::CloseClipboard();
        CUndoBracket bracket;
        if (vdb->PasteFromClipboard()) {
            Repaint(doc, Union(old, centre()));
            SetTool(kToolVecArrow);
        } else {
            Repaint(doc, old);
        }
        return;
    }
    if (dib && IsRasterDocument()) {
        if (AfxMessageBox("Paste as raster ?", MB_YESNO) == IDYES) {
            ::CloseClipboard();
            Repaint(doc, old);
            SetTool(kToolEditPaste);
            return;
        }
    }
    if (!metafile) {
        ::CloseClipboard();
        Repaint(doc, old);
        return;
    }
    CUndoBracket bracket;
    HENHMETAFILE emf = ::CopyEnhMetaFile(reinterpret_cast<HENHMETAFILE>(::GetClipboardData(CF_ENHMETAFILE)), nullptr);
    ::CloseClipboard();
    if (!emf) {
        Repaint(doc, old);
        return;
    }
    POSITION pos = vdb->AddWmfEntity(0, 0, emf, nullptr);
    if (pos) vdb->Select(pos, TRUE);
    Repaint(doc, Union(old, centre()));
    SetTool(kToolVecArrow);
}

void CQentXPView::OnEditDelete() {
    CWaitCursor wait;
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb) return;
    const int tool = m_pTool->GetToolId();
    CQZVdb* vdb = doc->m_pVdb;
    CEntitySet*& sel = vdb->GetSelection();
    if (sel && tool == kToolVecArrow) {
        if (!sel->m_bGripMode) {
            CUndoBracket bracket;
            const CRect repaint = BoundsOf(sel, 0);
            sel->DeleteMembers();
            delete sel;
            sel = nullptr;
            Repaint(doc, repaint);
            return;
        }
        auto* poly = dynamic_cast<CEntityPolyline*>(sel->GetEntity(nullptr));
        if (poly && poly->GetCornerGrip() == 0) {
            CRect repaint = BoundsOf(poly, 0);
            CEntityPolyline* target = poly;
            if (poly->GetGrabbedGrip() <= -10)
                if (CEntityPolyline* hole = SelectedHoleOf(poly)) target = hole;
            CUndoBracket bracket;
            POSITION pos = vdb->FindEntity(poly);
            // The merge keeps the polyline as it was in its own edit record.
            std::unique_ptr<CEntity> merged(target->MergeVertexToBezier());
            if (merged && target == poly && pos) {
                // Only a segment is left: it takes the polyline's place. The
                // change made in place is taken back first (its record is the
                // newest), so that the replacement keeps the polyline as it was.
                if (doc->m_pUndo && !doc->m_pUndo->IsGroup()) doc->m_pUndo->Undo();
                CEntity* before = vdb->GetEntityAt(pos);
                CEntity* single = merged.release();
                if (before && vdb->ReplaceEntity(before, single)) {
                    delete before;
                    vdb->Select(pos, TRUE);
                    sel->SetSelected(1);
                    sel->m_bGripMode = FALSE;
                    repaint = Union(repaint, BoundsOf(single, 0));
                } else {
                    delete single;
                }
            } else {
                repaint = Union(repaint, BoundsOf(poly, 0));
            }
            Repaint(doc, repaint);
            return;
        }
    }
    if (doc->m_pRasterSel && IsRasterDocument() && tool == kToolRasArrow && m_pGraph) {
        CRect box;
        doc->m_pRasterSel->GetRgnBox(&box);
        CRgn around;
        around.CreateRectRgnIndirect(&box);
        new CUndoRasEditFree(doc->m_pRaster, &around);
        doc->m_pRaster->SetPenColor(0xFFFFFF);
        doc->m_pRaster->FillRegion(doc->m_pRasterSel, 0xFFFFFF);
        Repaint(doc, PixelBoxToWorld(m_pGraph, doc->m_pRasterSel));
    }
}

void CQentXPView::OnEditSelectAll() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb) return;
    const int tool = m_pTool->GetToolId();
    if (tool == kToolRasArrow && m_pGraph) {
        CRgn* all = ExtentRegion(this);
        delete doc->m_pRasterSel;
        doc->m_pRasterSel = all;
    } else if (tool == kToolVecArrow) {
        CQZVdb* vdb = doc->m_pVdb;
        DropSelection(vdb);
        vdb->m_bExtentDirty = 1;
        CEntitySet* all = vdb->SelectInRect(vdb->GetExtent(0), 0);
        if (all) all->SetSelected(1);
        vdb->GetSelection() = all;
    } else {
        return;
    }
    doc->CDocument::UpdateAllViews(nullptr);
}

void CQentXPView::OnEditInvertSelection() {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pVdb) return;
    const int tool = m_pTool->GetToolId();
    if (tool == kToolRasArrow && m_pGraph) {
        CRgn* inverse = ExtentRegion(this);
        if (doc->m_pRasterSel) inverse->CombineRgn(inverse, doc->m_pRasterSel, RGN_DIFF);
        delete doc->m_pRasterSel;
        doc->m_pRasterSel = inverse;
    } else if (tool == kToolVecArrow) {
        CQZVdb* vdb = doc->m_pVdb;
        vdb->m_bExtentDirty = 1;
        CEntitySet* inverse = vdb->SelectInRect(vdb->GetExtent(0), 0);
        CEntitySet*& sel = vdb->GetSelection();
        if (sel) {
            sel->SetSelected(0);
            if (inverse) inverse->RemoveSet(sel);
            delete sel;
            sel = nullptr;
        }
        if (inverse && inverse->GetCount() == 0) {
            delete inverse;
            inverse = nullptr;
        }
        if (inverse) inverse->SetSelected(1);
        sel = inverse;
    } else {
        return;
    }
    doc->CDocument::UpdateAllViews(nullptr);
}
