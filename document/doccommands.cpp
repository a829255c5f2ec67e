// The document's own commands: the raster operations on the whole raster,
// the conversions between entity kinds, undo, closing the raster or the DWG
// part, the properties for new entities, explode, the two save-and-go-on
// commands, the enabling of these and of Save, Save As and the page list;
// and the document operations they share with other parts of the program
// (undo step, rotation, the save-on-close decision, the markup load).
#include <algorithm>
#include <cmath>
#include <memory>

#include "document/dochost.h"
#include "document/docsave.h"
#include "document/foreignchain.h"
#include "document/qentxpdoc.h"
#include "document/rasterdialogdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "raster/dialogs/colourdlg.h"
#include "raster/dialogs/rasterops.h"
#include "raster/dialogs/rastersize.h"
#include "raster/geometry.h"
#include "vector/curvemath.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/wmf.h"

namespace {

constexpr double kTwoPi = 2 * M_PI;

// The sizes Despeckle and Fill holes last used in this run.
int g_nDespeckleSize = 10;
int g_nFillHolesSize = 5;

// Less one full turn once it reaches a full turn.
double WrapTurn(double angle) { return angle >= kTwoPi ? angle - kTwoPi : angle; }

// The move that brings the drawing (0, 0, size) back to the origin after it
// turned about the origin: minus the smallest corner of the turned drawing.
// A quarter turn to the right gives (height, 0), three quarters (0, width).
CPoint ShiftBackOntoDrawing(CSize size, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{0, 0}, {double(size.cx), 0}, {double(size.cx), double(size.cy)}, {0, double(size.cy)}};
    double leastX = 0, leastY = 0;
    for (const auto& k : corners) {
        leastX = std::min(leastX, k[0] * c - k[1] * s);
        leastY = std::min(leastY, k[0] * s + k[1] * c);
    }
    return CPoint(static_cast<int>(std::llround(-leastX)), static_cast<int>(std::llround(-leastY)));
}

CPoint StartOf(CEntity* e) {
    POINT p{};
    e->GetStartPoint(&p);
    return CPoint(p);
}
CPoint EndOf(CEntity* e) {
    POINT p{};
    e->GetEndPoint(&p);
    return CPoint(p);
}

// The point at distance d from s towards e.
CPoint Towards(CPoint s, CPoint e, double d) { return GetPolarPoint(s, GetAngle(s, e), d); }

// The result of a kind conversion of the operand (null when it does not fit).
CEntity* ConvertedEntity(UINT id, CEntity* operand) {
    const COLORREF color = operand->GetColor();
    const int layer = operand->GetLayer();
    const CPoint s = StartOf(operand), e = EndOf(operand);
    const double d = GetDistance(s, e);
    switch (id) {
    case 32900:  // Line to Arc
        if (!dynamic_cast<CEntityLine*>(operand)) return nullptr;
        return new CEntityArc(s.x, s.y, Towards(s, e, d / 2), e.x, e.y, color, layer);
    case 32901: {  // Line to Bezier
        if (!dynamic_cast<CEntityLine*>(operand)) return nullptr;
        const CPoint a = Towards(s, e, d / 3), b = Towards(s, e, 2 * d / 3);
        return new CEntityBezier(s.x, s.y, a.x, a.y, b.x, b.y, e.x, e.y, 1.0, color, layer);
    }
    case 32902:  // Arc to Line
    case 32904:  // Bezier to Line
        if (!(id == 32902 ? dynamic_cast<CEntityArc*>(operand) != nullptr : dynamic_cast<CEntityBezier*>(operand) != nullptr))
            return nullptr;
        return new CEntityLine(s.x, s.y, e.x, e.y, color, layer, FALSE);
    case 32903: {  // Arc to Bezier
        auto* arc = dynamic_cast<CEntityArc*>(operand);
        if (!arc) return nullptr;
        CPoint p1, p2;
        ArcToBezier(s, e, arc->m_ptCentre, arc->GetSweepAngle(), p1, p2);
        return new CEntityBezier(s.x, s.y, p1.x, p1.y, p2.x, p2.y, e.x, e.y, 1.0, color, layer);
    }
    case 32905: {  // Bezier to Arc
        auto* bezier = dynamic_cast<CEntityBezier*>(operand);
        if (!bezier) return nullptr;
        return new CEntityArc(s.x, s.y, bezier->GetPointAt(0.5), e.x, e.y, color, layer);
    }
    case 32906:  // Circle to Arc
        return dynamic_cast<CEntityCircle*>(operand) ? operand->SplitAtSnapPoint() : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

// --- states ----------------------------------------------------------------------------------

int CQentXPDoc::DisabledFunctions() { return GetDocumentHost().GetProfileInt("DisableFunctions", 0); }

BOOL CQentXPDoc::HasEditableRaster() {
    if (m_nKind == 2) return TRUE;
    return m_nKind == 1 && m_pRaster && m_pRaster->IsLoaded() && m_mapLayouts.empty();
}

void CQentXPDoc::OnUpdateEditableRaster(CCmdUI* pCmdUI) { pCmdUI->Enable(HasEditableRaster()); }
void CQentXPDoc::OnUpdateRasterCrop(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pRasterSel && HasEditableRaster()); }
void CQentXPDoc::OnUpdateBilevelRaster(CCmdUI* pCmdUI) {
    pCmdUI->Enable(HasEditableRaster() && m_pRaster && m_pRaster->GetBitsPerPixel() == 1);
}
void CQentXPDoc::OnUpdateColourRaster(CCmdUI* pCmdUI) {
    pCmdUI->Enable(HasEditableRaster() && m_pRaster && m_pRaster->GetBitsPerPixel() > 1);
}
void CQentXPDoc::OnUpdateCloseDwg(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pDwg != nullptr); }
void CQentXPDoc::OnUpdateDwgKind(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nKind == 3); }
void CQentXPDoc::OnUpdateKindSet(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nKind != 0); }
void CQentXPDoc::OnUpdateAlways(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
void CQentXPDoc::OnUpdateEditUndo(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pUndo != nullptr); }
void CQentXPDoc::OnUpdateFileSave(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!(DisabledFunctions() & 1) && m_nKind != 0 && IsModified());
}
void CQentXPDoc::OnUpdateFileSaveAs(CCmdUI* pCmdUI) { pCmdUI->Enable(!(DisabledFunctions() & 2) && m_nKind != 0); }
void CQentXPDoc::OnUpdateSaveRasterAs(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!(DisabledFunctions() & 2) && HasEditableRaster());
}
void CQentXPDoc::OnUpdateSaveVectors(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_nKind != 0 && m_pVdb && m_pVdb->GetEntityList() && m_pVdb->GetEntityList()->GetCount() > 0);
}
void CQentXPDoc::OnUpdatePageList(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nPageCount > 1); }
void CQentXPDoc::OnFastDwgViewing() {}
void CQentXPDoc::OnUpdateFastDwgViewing(CCmdUI*) {}

// --- raster edits ------------------------------------------------------------------------------

template <class Edit>
void CQentXPDoc::EditRaster(CRgn* undoRegion, Edit edit) {
    if (!HasEditableRaster() || !m_pRaster || !m_pRaster->IsLoaded()) return;
    CWaitCursor wait;
    g_pActiveDoc = this;
    auto* record = new CUndoRasEdit(m_pRaster, undoRegion);
    // Without the pixels kept the edit could not be taken back: no record.
    if (!record->IsValid()) delete record;
    edit(*m_pRaster);
    CDocument::UpdateAllViews(nullptr);
}

void CQentXPDoc::OnRasterInvert() {
    EditRaster(nullptr, [](CRaster& r) { r.Invert(); });
}
void CQentXPDoc::OnRasterMirrorHorizontal() {
    EditRaster(nullptr, [](CRaster& r) { r.FlipHorizontally(); });
}
void CQentXPDoc::OnRasterMirrorVertical() {
    EditRaster(nullptr, [](CRaster& r) { r.FlipVertically(); });
}

void CQentXPDoc::OnRasterCrop() {
    if (!m_pRasterSel) return;
    CUndo* before = m_pUndo;
    int result = -2;
    EditRaster(nullptr, [&](CRaster& r) { result = r.Crop(m_pRasterSel); });
    if (result == 0) {
        delete m_pRasterSel;
        m_pRasterSel = nullptr;
        CDocument::UpdateAllViews(nullptr);
        return;
    }
    // The region misses the image: nothing changed, so nothing to undo, and
    // the selection stays.
    if (m_pUndo && m_pUndo != before) delete m_pUndo;
}

namespace {
// The speckle dialog for Despeckle or Fill holes at the size last used;
// FALSE on Cancel. On OK the size is remembered and only says whether the
// selected region alone is treated.
BOOL AskSpeckleSize(UINT caption, int& size, BOOL regionExists, BOOL& only) {
    RegisterRasterOpsResources();
    CDDespecle dlg;
    dlg.m_nCaptionId = caption;
    dlg.m_nSize = size;
    dlg.m_bOnlySelected = regionExists;
    if (dlg.DoModal() != IDOK) return FALSE;
    size = dlg.m_nSize;
    only = dlg.m_bOnlySelected && regionExists;
    return TRUE;
}
}  // namespace

void CQentXPDoc::OnRasterDespeckle() {
    if (!HasEditableRaster() || !m_pRaster || m_pRaster->GetBitsPerPixel() != 1) return;
    BOOL only = FALSE;
    if (!AskSpeckleSize(IDS_RASTEROPS_DESPECKLE, g_nDespeckleSize, m_pRasterSel != nullptr, only)) return;
    CRgn* region = only ? m_pRasterSel : nullptr;
    EditRaster(region, [&](CRaster& r) { r.Despeckle(TRUE, g_nDespeckleSize, region, m_pVSettings); });
}

void CQentXPDoc::OnRasterFillHoles() {
    if (!HasEditableRaster() || !m_pRaster || m_pRaster->GetBitsPerPixel() != 1) return;
    BOOL only = FALSE;
    if (!AskSpeckleSize(IDS_RASTEROPS_FILLHOLES, g_nFillHolesSize, m_pRasterSel != nullptr, only)) return;
    CRgn* region = only ? m_pRasterSel : nullptr;
    EditRaster(region, [&](CRaster& r) { r.FillHoles(g_nFillHolesSize, region); });
}

CSize CQentXPDoc::FitSizeInside(CSize have, CSize request) {
    const double W = have.cx, H = have.cy;
    double w = request.cx, h = request.cy;
    if (request == have || have.cx <= 0 || have.cy <= 0 || request.cx <= 0 || request.cy <= 0) return request;
    if (W / H > w / h)
        h = static_cast<int>(H * (w / W) + 0.5);
    else
        w = static_cast<int>(W * (h / H) + 0.5);
    return CSize(static_cast<int>(w), static_cast<int>(h));
}

void CQentXPDoc::ApplyRasterSize(CSize request, int dpi) {
    // A side below 1 (an empty or negative request) is no size: nothing changes.
    if (!m_pRaster || request.cx < 1 || request.cy < 1) return;
    const CSize have = m_pRaster->GetSize();
    const CSize fitted = FitSizeInside(have, request);
    if (fitted.cx < 1 || fitted.cy < 1) return;
    if (fitted != have) EditRaster(nullptr, [&](CRaster& r) { r.Resize(fitted.cx, fitted.cy, 2); });
    if (dpi > 0) m_pRaster->SetDpi(dpi, TRUE);
    CDocument::UpdateAllViews(nullptr);
}

void CQentXPDoc::OnRasterSize() {
    if (!HasEditableRaster() || !m_pRaster || !m_pRaster->IsLoaded()) return;
    CDChangeRaster dlg;
    dlg.m_pRaster = m_pRaster;
    dlg.m_nDpi = m_pRaster->GetDpi();
    if (dlg.DoModal() != IDOK) return;
    ApplyRasterSize(dlg.GetPixelSize(), dlg.m_nDpi);
}

void CQentXPDoc::OnRasterColorDepth() {
    if (!HasEditableRaster()) return;
    RegisterRasterOpsResources();
    CRasterDialogDoc doc(this);
    g_pActiveDoc = this;
    CDNewColorDepth dlg(&doc);
    dlg.DoModal();
}

void CQentXPDoc::OnRasterColorReduction() {
    if (!HasEditableRaster() || !m_pRaster || m_pRaster->GetBitsPerPixel() <= 1) return;
    RegisterColourResources();
    CRasterDialogDoc doc(this);
    g_pActiveDoc = this;
    CColorDlg dlg(&doc);
    dlg.DoModal();
}

// --- closing parts ------------------------------------------------------------------------------

namespace {
// The document keeps its window but no longer names the file it closed.
void ForgetFileName(CQentXPDoc* doc, const CString& fileName) {
    if (doc->GetPathName().IsEmpty() || doc->GetPathName() != fileName) return;
    CString title;
    if (CDocTemplate* tpl = doc->GetDocTemplate()) tpl->GetDocString(title, CDocTemplate::docName);
    if (title.IsEmpty()) title = "Untitled";
    doc->SetPathName(title, TRUE);
}
}  // namespace

void CQentXPDoc::OnCloseRaster() {
    if (!HasEditableRaster() || !m_pRaster) return;
    if (m_pRaster->IsModified()) {
        const int answer = GetDocumentHost().Ask("Do you want to save the changes in the raster?",
                                                  MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        if (answer == IDYES) OnCmdMsg(32772, CN_COMMAND, nullptr, nullptr);  // "Save raster as..."
        if ((answer == IDYES || answer == IDCANCEL) && m_pRaster->IsModified()) return;
    }
    CWaitCursor wait;
    delete m_pSaveRasterDlg;
    m_pSaveRasterDlg = nullptr;
    ForgetFileName(this, m_pRaster->GetPath());
    m_pRaster->Create(300, 0, 3000, 3000, FALSE);
    CDocument::UpdateAllViews(nullptr);
}

void CQentXPDoc::OnCloseDwg() {
    if (!m_pDwg) return;
    CWaitCursor wait;
    ForgetFileName(this, GetForeignReaders().GetCadFileName(this));
    delete m_pDwg;
    m_pDwg = nullptr;
    CDocument::UpdateAllViews(nullptr);
}

// --- properties, undo, conversions, explode ----------------------------------------------------

void CQentXPDoc::OnNewEntityProperties() {
    if (m_nKind == 0 || !m_pVdb) return;
    CNewEntityProperties values;
    if (CLayer* layer = m_pVdb->GetLayer(m_pVdb->m_nCurLayer)) values.layerColor = layer->GetColor();
    values.color = m_pVdb->m_crCurColor;
    values.lineWidth = m_pVdb->m_nCurLinewidth;
    values.transparent = m_pVdb->m_nCurTransparent;
    const COLORREF layerColor = values.layerColor;
    IDocumentHost& host = GetDocumentHost();
    if (!host.EditNewEntityProperties(values)) return;
    m_pVdb->m_crCurColor = values.color;
    const BOOL byLayer = values.color == static_cast<COLORREF>(-1);
    host.ShowCurrentColor(byLayer ? layerColor : values.color, byLayer);
    m_pVdb->m_nCurLinewidth = values.lineWidth;
    host.WriteProfileInt("CurLinewidth", values.lineWidth);
    m_pVdb->m_nCurTransparent = values.transparent ? 1 : 0;
}

void CQentXPDoc::UndoLast(BOOL bUpdateViews) {
    if (!m_pUndo) return;
    ::UndoLast(this, FALSE);
    if (bUpdateViews) CDocument::UpdateAllViews(nullptr);
}

void CQentXPDoc::OnEditUndo() { UndoLast(TRUE); }

void CQentXPDoc::OnConvertEntity(UINT id) {
    if (!m_pVdb) return;
    CEntity* current = m_pVdb->GetCurrentEntity();
    if (!current || !m_pVdb->FindEntity(current)) return;
    g_pActiveDoc = this;
    auto* poly = dynamic_cast<CEntityPolyline*>(current);
    CEntity* operand = poly ? poly->GetSegment(poly->m_nHitSegment) : current;
    if (!operand) return;
    RECT before;
    current->GetBoundRect(&before, 0);
    std::unique_ptr<CEntity> result(ConvertedEntity(id, operand));
    if (!result) return;
    {
        // The new entity is not in the list yet: its attributes need no record.
        CUndoSuspender suspend;
        result->SetColor(operand->GetColor());
        result->SetLayer(operand->GetLayer());
    }
    CEntity* shown = result.get();
    if (poly) {
        if (!poly->ReplaceSegment(poly->m_nHitSegment, result.get())) return;
        result.release();
        shown = poly;
    } else {
        // The selection holds list positions and so follows the replacement;
        // the old entity lives on as a copy in the undo record.
        if (!m_pVdb->ReplaceEntity(current, result.get())) return;
        result.release();
        delete current;
    }
    shown->SetSelected(TRUE);
    shown->SetVdb(m_pVdb);
    RECT after;
    shown->GetBoundRect(&after, 0);
    UniteBounds(before, after);
    RepaintWorld(before);
}

void CQentXPDoc::OnExplode() {
    if (!m_pVdb || !m_pVdb->GetSelection()) return;
    CExplodeChoice choice;
    if (!GetDocumentHost().AskExplode(choice)) return;
    PushUndoBracket();
    m_pVdb->GetSelection()->SetSelected(FALSE);
    // The exploded entities leave the selection and their pieces join it.
    m_pVdb->GetSelection()->Explode(choice.bezierToLines, choice.lines);
    RECT box{0, 0, 0, 0};
    if (CEntitySet* sel = m_pVdb->GetSelection()) {
        sel->SetSelected(TRUE);
        sel->GetBoundRect(&box, 0);
    }
    PushUndoBracket();
    RepaintWorld(box);
}

// --- saving and going on ------------------------------------------------------------------------

void CQentXPDoc::OnReturnAndUpdate() {
    if (m_pVdb && m_pVdb->GetEntityList() && m_pVdb->GetEntityList()->GetCount() > 0) {
        const CString text = "OBS!\nEndast f\xC3\xB6r\xC3\xA4ndringar i rastret kommer att sparas.\n"
                             "Nyritade vektorer m\xC3\xA5ste f\xC3\xB6rst rastreras f\xC3\xB6r att sparas.";
        if (GetDocumentHost().Ask(text, MB_OKCANCEL) == IDCANCEL) return;
    }
    // The document stays open when it could not be saved: closing it would
    // lose the work.
    if (!DoSave(GetPathName(), TRUE)) return;
    OnCloseDocument();
}

void CQentXPDoc::OnSaveCroppedAndOpenNext() {
    if (!m_pRaster) return;
    IDocumentHost& host = GetDocumentHost();
    BOOL saved = FALSE;
    {
        CWaitCursor wait;
        // The raster's save replaces the file only when the whole write succeeded.
        saved = m_pRaster->SaveFile(m_pRaster->GetPath(), 0, m_pRasterSel, FALSE, CString());
    }
    if (!saved) {
        host.MessageBox("Error during 'SaveRasterAs'.", MB_OK);
        return;
    }
    const CSize size = m_pRaster->GetSize();
    if (m_pRasterSel && size.cx > 0 && size.cy > 0) {
        CRect box;
        m_pRasterSel->GetRgnBox(&box);
        g_adAutoCrop[0] = static_cast<double>(box.left) / size.cx;
        g_adAutoCrop[1] = static_cast<double>(box.right) / size.cx;
        g_adAutoCrop[2] = static_cast<double>(box.top) / size.cy;
        g_adAutoCrop[3] = static_cast<double>(box.bottom) / size.cy;
    }
    host.SetClosePreviousOnOpen(TRUE);
    host.PostCommand(32869);  // "Open next document from the list"
}

BOOL CQentXPDoc::SaveModified() {
    CommitToolWork();
    if (!m_pVdb || !IsModified()) return TRUE;
    IDocumentHost& host = GetDocumentHost();
    if (DisabledFunctions() & 1) return (host.GetProfileInt("DevPanels", 0) & 1) ? PostSaveAsPdf() : TRUE;
    const CString path = GetPathName();
    if (path.IsEmpty()) return CDocument::SaveModified();
    const int slash = path.ReverseFind('/');
    const int dot = path.ReverseFind('.');
    CString ext = dot > slash ? path.Mid(dot) : CString();
    ext.MakeUpper();
    if (ext == ".QZJ") return CDocument::SaveModified();
    // A foreign drawing is offered as its side-car and keeps its own name:
    // the question names the side-car, the window titles stay as they are.
    m_strPathName = path + host.GetFilterExt();
    const BOOL result = CDocument::SaveModified();
    SetPathName(path, FALSE);
    return result;
}

void CQentXPDoc::CommitToolWork() {
    for (CView* v : m_viewList)
        if (auto* view = dynamic_cast<IDocView*>(v)) view->CommitToolWork();
}

void CQentXPDoc::UpdatePathName() {
    SetPathName(m_strSourcePath, TRUE);
    UpdateFramePages();
}

BOOL CQentXPDoc::LoadMarkup(const CString& loadPath) {
    if (!m_pVdb) return FALSE;
    const BOOL loaded = m_pVdb->Load(loadPath);
    m_pVdb->m_pDoc = this;
    if (loaded) return TRUE;
    CString text;
    text.Format("Can't read the markup file, '%s'", loadPath.GetString());
    GetDocumentHost().MessageBox(text, MB_ICONEXCLAMATION);
    // The database counts as loaded and names no file: saving writes the
    // side-car anew instead of the unreadable one.
    m_pVdb->m_nLoaded = 1;
    m_pVdb->m_strOutputPath.Empty();
    return FALSE;
}

// --- rotation -------------------------------------------------------------------------------------

void CQentXPDoc::TurnToRecordedRotation() {
    if (!m_pVdb) return;
    const double rotation = *GetPageRotation();
    if (std::fabs(rotation) <= 0.01) return;
    const BOOL rasterModified = m_pRaster && m_pRaster->IsModified();
    RotateDocument(rotation, FALSE, FALSE);
    // Showing the drawing as it was left is no change of the raster.
    if (m_pRaster && !rasterModified) m_pRaster->SetModified(FALSE);
}

namespace {

// A quarter turn of a page by the user. Undone, the page turns back (with its
// vectors when they turned) and takes its recorded rotation as it was, so the
// older records, made on the unturned page, are applied to that page.
class CUndoRotation : public CUndo {
public:
    CUndoRotation(CQentXPDoc* doc, double angle, BOOL rotateVectors, double rotationBefore)
        : m_pDoc(doc), m_dAngle(angle), m_bVectors(rotateVectors), m_dRotationBefore(rotationBefore),
          m_nPage(doc->m_nCurPage) {}

protected:
    void Restore() override {
        if (m_pDoc->m_nCurPage != m_nPage) {
            // Another page is shown: this one cannot be turned back here, and
            // the records before the turn no longer fit its pixels.
            while (m_pNext) delete m_pNext;
            return;
        }
        CUndoSuspender suspend;
        m_pDoc->TurnPage(kTwoPi - m_dAngle, TRUE, m_bVectors, TRUE);
        if (m_pDoc->m_pVdb) *m_pDoc->GetPageRotation() = m_dRotationBefore;
        // The turn fitted the views to the turned page; its undo fits them back.
        for (CView* v : m_pDoc->m_viewList)
            if (auto* view = dynamic_cast<IDocView*>(v)) view->ZoomAll();
    }

private:
    CQentXPDoc* m_pDoc;
    double m_dAngle;
    BOOL m_bVectors;
    double m_dRotationBefore;
    int m_nPage;
};

}  // namespace

void CQentXPDoc::RotateAsUndoStep(double angle, BOOL rotateVectors) {
    if (!std::isfinite(angle)) return;
    const double before = m_pVdb ? *GetPageRotation() : 0.0;
    TurnPage(angle, TRUE, rotateVectors, TRUE);
    IUndoOwner* const active = g_pActiveDoc;
    g_pActiveDoc = this;
    new CUndoRotation(this, angle, rotateVectors, before);
    g_pActiveDoc = active;
}

void CQentXPDoc::RotateDocument(double angle, BOOL relative, BOOL rotateVectors) {
    TurnPage(angle, relative, rotateVectors, FALSE);
}

void CQentXPDoc::TurnPage(double angle, BOOL relative, BOOL rotateVectors, BOOL keepUndo) {
    if (!std::isfinite(angle)) return;
    if (rotateVectors && m_pVdb) {
        m_pVdb->ClearSelection();
        const CSize size = GetDrawingSize();
        // Every entity of the page turns, also those on hidden layers, the
        // excluded ones and those hidden from the current user.
        constexpr int kEvery = 1 | 2 | 8;
        m_pVdb->m_bExtentDirty = 1;
        const CRect extent = m_pVdb->GetExtent(kEvery);
        std::unique_ptr<CEntitySet> all(m_pVdb->SelectInRect(extent, kEvery));
        m_pVdb->m_bExtentDirty = 1;
        if (all) {
            all->m_bAllMembers = 1;
            {
                // The turn is undone as a whole, or the undo list is emptied below.
                CUndoSuspender suspend;
                all->Rotate(0, 0, angle);
                const CPoint shift = ShiftBackOntoDrawing(size, angle);
                all->MoveBy(shift.x, shift.y);
            }
            all.reset();
            if (!keepUndo) DeleteUndoList();
            m_pVdb->m_bExtentDirty = 1;
        }
    }
    switch (m_nKind) {
    case 1:
    case 2:
        if (m_pRaster && m_pRaster->IsLoaded()) m_pRaster->Rotate(angle);
        break;
    case 4:
    case 5:
        if (m_pWmf) {
            m_pWmf->SetRotation(WrapTurn(relative ? *GetPageRotation() + angle : angle));
            const CSize device = m_pWmf->GetDeviceSize(TRUE);
            const int dpi = m_pWmf->GetDpi() > 0 ? m_pWmf->GetDpi() : 300;
            if (!m_pRaster) {
                m_pRaster = new CRaster(std::max<int>(1, device.cx), std::max<int>(1, device.cy), dpi);
                m_pRaster->m_pOwnerDoc = this;
            } else {
                m_pRaster->Create(dpi, 0, std::max<int>(1, device.cx), std::max<int>(1, device.cy), FALSE);
            }
        }
        break;
    case 6:
        // The reader turns a quarter at a time; the page's record then holds
        // the reader's rotation (its own /Rotate included), so nothing is
        // added to it afterwards.
        GetForeignReaders().RotatePdfPage(this, angle < M_PI ? 90 : -90);
        break;
    default:
        break;
    }
    if (relative && m_nKind != 6) {
        double& rotation = *GetPageRotation();
        rotation = WrapTurn(rotation + angle);
    }
    if (m_pVdb) PageRecord(m_nCurPage)->m_bLayoutSynced = 1;
}
