// The command states of the view: which of its commands are enabled and
// which checked, asked by the framework at idle time, for menus and for the
// ribbon. A few states also leave a tool that the document no longer allows.
#include <algorithm>
#include <iterator>

#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"
#include "platform/winapi/clipboard.h"
#include "raster/craster.h"
#include "vector/entityset.h"
#include "vector/vclipboard.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "view/qentxpview.h"
#include "view/tools/orbittool.h"
#include "view/tools/pastetool.h"
#include "view/tools/rasadjust.h"
#include "view/tools/tool.h"
#include "view/tools/vecarea.h"
#include "view/viewhost.h"
#include "winapi.h"

namespace {

// Every command whose state the view gives.
constexpr UINT kStateIds[] = {
    32809, 344,   345,   32795, 32797, 32798, 32799, 32796, 32883, 32811, 33037, 33038, 32802, 32803, 32804,
    32805, 32801, 32800, 32971, 32886, 32887, 32786, 32820, 33197, 33199, 33203, 57634, 57635, 57637, 57642,
    32808, 57607, 57609, 311,   57603, 33083, 33084, 33085, 33086, 421,   112,   33074, 32980, 10210, 33045,
    32979, 10208, 10207, 32974, 10212, 32988, 32989, 32990, 32891, 10218, 32967, 32973, 32925, 32968, 32966,
    32965, 32983, 32919, 335,   32835, 32836, 33022, 32952, 32953, 32969, 32793, 32950, 32830, 32775, 32951,
    32776, 32777, 32926, 33113, 32986, 32780, 32995, 32779, 32778, 32825, 33109, 33110, 32955, 32954, 33082,
    33094, 33095, 33096, 33097, 33098, 33099, 33124, 33125, 33126, 33128, 32813, 33068, 32815,
};

// Commands checked while their tool is current, with no other condition.
struct CheckedTool {
    UINT id;
    int tool;
};
// An id found here is settled by the loop in UpdateCommandState and never reaches the switch
// there. Two commands may share a tool, as 10210 and 33045 do with 24; both are then checked
// together.
constexpr CheckedTool kCheckedTools[] = {
    {32802, 3},  {32803, 4},  {32804, 5},  {32805, 6},  {32801, 2},  {33074, 42}, {32980, 35}, {10210, 24},
    {33045, 24}, {32979, 37}, {10208, 25}, {10207, 27}, {32974, 28}, {10212, 26}, {32988, 38}, {32989, 39},
    {32990, 40}, {32891, 22}, {10218, 22}, {32967, 32}, {32973, 31}, {32925, 29}, {32968, 30}, {32966, 34},
    {32965, 33},
};

// Commands enabled only on an editable raster, whose tool is left when the
// raster stops being editable.
constexpr CheckedTool kRasterTools[] = {
    {32797, 9}, {32798, 11}, {32799, 10}, {32796, 8}, {32883, 17}, {32811, 12}, {33037, 12}, {33038, 41},
};

// The documents of the application's first template.
int OpenDocuments() {
    CWinApp* app = AfxGetApp();
    POSITION tpl = app ? app->GetFirstDocTemplatePosition() : nullptr;
    CDocTemplate* first = tpl ? app->GetNextDocTemplate(tpl) : nullptr;
    int count = 0;
    // GetNextDoc is called only to move pos on to the next document. Without an application, a
    // template or a document the loop does not run and the count is 0.
    for (POSITION pos = first ? first->GetFirstDocPosition() : nullptr; pos; ++count) first->GetNextDoc(pos);
    return count;
}

BOOL ZoomLocked() { return !g_rcZoomLock.IsRectEmpty(); }

// The model layout (0) of a DWG document is current.
BOOL InDwgModel(CQentXPDoc* doc) {
    // The kind is tested before the pointer is looked at, and the cast gives null for a null
    // pointer or another type, so each of these cases answers FALSE.
    auto* dwg = doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    return dwg && dwg->GetLayoutIndex(CString()) == 0;
}

}  // namespace

// The table is static: the caller must not free it, and the pointer stays valid. count may be
// null.
const UINT* CQentXPView::StateCommandIds(int* count) {
    if (count) *count = static_cast<int>(std::size(kStateIds));
    return kStateIds;
}

// Answers update requests for the listed ids here and returns TRUE, so these never get to CView's
// own routing. Other ids and other notification codes are passed on unchanged.
BOOL CQentXPView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nCode == CN_UPDATE_COMMAND_UI && std::find(std::begin(kStateIds), std::end(kStateIds), nID) != std::end(kStateIds)) {
        if (pHandlerInfo) {
            // With pHandlerInfo the framework only asks who would handle the command, so the
            // target is named and no state is worked out.
            pHandlerInfo->pTarget = this;
        } else if (auto* ui = static_cast<CCmdUI*>(pExtra)) {
            // The view decides the enabled state of every command it answers:
            // one whose rule gives only the check is enabled with a document,
            // whatever an earlier state (of the empty frame) said.
            UpdateCommandState(ui);
            // Commands such as 344 or 421 set only a check and are enabled here; a rule that has
            // called Enable(FALSE) keeps its answer.
            if (!ui->m_bEnableChanged) ui->Enable(TRUE);
        }
        return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Tests run in a fixed order: 311, then the document, then the two tool tables, then the switch;
// the first match ends the work. This is more than a query, since some branches change the current
// tool or m_print, and it runs often, so whatever is added must be quick and harmless to repeat.
void CQentXPView::UpdateCommandState(CCmdUI* ui) {
    const UINT id = ui->m_nID;
    CQentXPDoc* doc = GetDocument();
    if (id == 311) {
        // Print all has no document test.
        ui->Enable(OpenDocuments() >= 2);
        return;
    }
    // A document of kind 0 counts as none. The explicit Enable(FALSE) also keeps OnCmdMsg from
    // enabling the command afterwards.
    if (!doc || doc->m_nKind == 0) {
        ui->Enable(FALSE);
        return;
    }
    // The view must have a current tool by this point, as m_pTool is used without a test.
    const int tool = m_pTool->GetToolId();
    CQZVdb* vdb = doc->m_pVdb;
    CObList* entities = vdb ? vdb->GetEntityList() : nullptr;
    const INT_PTR count = entities ? entities->GetCount() : 0;
    const BOOL editable = IsRasterDocument();
    const BOOL vectorSelection = vdb && vdb->GetSelection();

    for (const CheckedTool& c : kCheckedTools) {
        if (c.id != id) continue;
        ui->SetCheck(tool == c.tool);
        return;
    }
    for (const CheckedTool& c : kRasterTools) {
        if (c.id != id) continue;
        ui->Enable(editable);
        ui->SetCheck(tool == c.tool);
        // The comparison with the current tool is needed: without it, each of these commands would
        // throw out an unrelated tool whenever the document is not an editable raster.
        if (!editable && tool == c.tool) SetTool(kToolPlain);
        return;
    }

    switch (id) {
    case 32809:
        ui->Enable(m_pTool->OnProperties(nullptr));
        break;
    case 344:
    case 345:
        // 344 stands for mode 1 and 345 for mode -1; in any other mode neither is checked.
        ui->SetCheck(m_nAreaMode == (id == 344 ? 1 : -1));
        break;
    case 32795:
        ui->SetCheck(tool == 7);
        // A side effect of asking for the state: while a raster selection exists, what is printed
        // is set to 2, the value SavePagesAsRaster also passes for a selected area. Without a
        // selection the setting is left alone.
        if (doc->m_pRasterSel) m_print.m_nWhat = 2;
        break;
    case 32800:
    case 32971: {
        // Registering the same format name again returns the same id, so asking on every update is
        // harmless.
        const BOOL clip =
            IsClipboardFormatAvailable(CF_ENHMETAFILE) || IsClipboardFormatAvailable(RegisterClipboardFormat(kVectorPackageFormat));
        // Clipboard content is enough, because pasting vectors (57637) needs this tool even when
        // the drawing has none yet. The tool is left only when there are neither entities nor
        // anything to paste.
        ui->Enable(count > 0 || clip);
        ui->SetCheck(tool == kToolVecArrow);
        if (count == 0 && tool == kToolVecArrow && !clip) SetTool(kToolPlain);
        break;
    }
    case 32886:
    case 32887:
    case 32786:
        ui->Enable(count > 0);
        ui->SetCheck(tool == (id == 32886 ? 20 : id == 32887 ? 21 : 18));
        break;
    case 32820:
    case 33197:
    case 33199:
    case 33203:
    case 57607:
    case 57609:
    case 32969:
        // Enabled whenever there is a document.
        break;
    case 57634:
    case 57635:
        // The selection must belong to the current tool: a raster selection counts only with tool
        // 7, a vector selection only with the arrow tool.
        ui->Enable((doc->m_pRasterSel && tool == 7) || (vectorSelection && tool == kToolVecArrow));
        break;
    case 57637: {
        const BOOL dib = IsClipboardFormatAvailable(CF_DIB);
        const BOOL vec = IsClipboardFormatAvailable(CF_ENHMETAFILE) ||
                         IsClipboardFormatAvailable(RegisterClipboardFormat(kVectorPackageFormat));
        // Tool 7 pastes only a bitmap and only into an editable raster. The arrow tool accepts a
        // bitmap as well as vectors, whatever the kind of document.
        ui->Enable((tool == 7 && dib && editable) || (tool == kToolVecArrow && (dib || vec)));
        break;
    }
    case 57642:
    case 32808:
        ui->Enable(tool == 7 || tool == kToolVecArrow);
        break;
    case 57603: {
        int disable = 0;
        GetViewHost().GetSetting("DisableFunctions", disable);
        // Only the lowest bit of the setting matters here: 1 and 3 switch the command off, 2 does
        // not.
        ui->Enable((disable & 1) == 0 && doc->IsModified());
        break;
    }
    case 33083:
    case 33084:
    case 33085:
    case 33086: {
        // The render modes and the projection of the orbit tool.
        ui->Enable(tool == kToolOrbit);
        const auto* orbit = dynamic_cast<const C3DOrbitTool*>(m_pTool);
        // The last value, 4, belongs to 33085. 33086 gets it too but does not use it, since its
        // check comes from the projection instead.
        const int mode = id == 33083 ? 1 : id == 33084 ? 2 : 4;
        ui->SetCheck(orbit && (id == 33086 ? orbit->IsPerspective() != 0 : orbit->GetRenderMode() == mode));
        break;
    }
    case 421:
        ui->SetCheck(vdb && vdb->m_bSegmentPick);
        break;
    // The adjustment tools' runs, while their tool is current.
    case kCmdStartRotation:
        ui->Enable(tool == kToolRasRotate && m_pRotControl != nullptr);
        break;
    case kCmdStartCalibration:
        ui->Enable(tool == kToolRasCalibrate);
        break;
    case kCmdPasteTransparent: {
        // The cast gives null while another tool is current, so one test serves both the enabled
        // state and the check.
        auto* paste = dynamic_cast<CEditPasteTool*>(m_pTool);
        ui->Enable(paste != nullptr);
        ui->SetCheck(paste && paste->IsTransparent());
        break;
    }
    case 112: {
        auto* area = dynamic_cast<CVecAreaPointTool*>(m_pTool);
        ui->Enable(area && area->GetRegion());
        break;
    }
    case 32983:
        ui->SetCheck(tool == 36);
        break;
    case 32919:
    case 32793:
        ui->Enable(editable);
        break;
    case 335:
        ui->Enable(doc->m_nKind == 3 || doc->m_nKind == 7);
        break;
    case 32835:
    case 32836:
        ui->Enable(!editable);
        break;
    case 33022:
        ui->Enable(editable && count > 0);
        break;
    case 32952:
    case 32953:
        ui->Enable(editable || doc->m_nKind == 4 || doc->m_nKind == 5 || doc->m_nKind == 6);
        break;
    case 32950: {
        const BOOL cad = doc->m_pDwg || doc->m_pDgn;
        const BOOL wmf = doc->m_pWmf && doc->m_pWmf->HasMetafile();
        const BOOL pdf = doc->m_pPdf != nullptr;
        const BOOL raster = doc->m_pRaster && doc->m_pRaster->IsLoaded();
        ui->Enable(cad || wmf || pdf || raster);
        // One existing layer that is shown is enough for the check, so hiding one of two leaves it
        // on. A show flag counts only if its layer exists.
        ui->SetCheck((cad && m_bShowCad) || (wmf && m_bShowWmf) || (pdf && m_bShowPdf) || (raster && m_bShowRaster));
        break;
    }
    case 32830:
        ui->Enable(doc->m_pDwg != nullptr);
        ui->SetCheck(doc->m_pDwg && m_bShowCad);
        break;
    case 32775:
        ui->Enable(editable);
        ui->SetCheck(editable && m_bShowRaster);
        break;
    case 32951:
    case 32776:
        ui->Enable(count > 0);
        ui->SetCheck(count > 0 && m_bShowVector);
        break;
    case 32777:
        ui->SetCheck(m_bFilled != 0);
        break;
    case 32926:
        // The command stays enabled while m_pShownOnly is set, even after the selection is gone;
        // otherwise its checked state could not be left through it.
        ui->Enable(vectorSelection || doc->m_pShownOnly);
        ui->SetCheck(doc->m_pShownOnly != nullptr);
        break;
    case 33113:
        ui->SetCheck(m_bPageWheel != 0);
        break;
    case 32986:
        ui->SetCheck(ZoomLocked());
        break;
    case 32780:
    case 32995:
    case 32779:
        ui->Enable(!ZoomLocked());
        break;
    case 32778:
        ui->Enable(!ZoomLocked());
        ui->SetCheck(tool == kToolZoom);
        break;
    case 32825:
        ui->Enable(!ZoomLocked());
        ui->SetCheck(tool == kToolPan);
        break;
    case 33109:
        // Pages count from 0: with three pages, this command is off on page 0 and the next one on
        // page 2. With a single page both are off.
        ui->Enable(doc->m_nCurPage != 0 && doc->m_nPageCount > 1);
        break;
    case 33110:
        ui->Enable(doc->m_nPageCount > 1 && doc->m_nCurPage != doc->m_nPageCount - 1);
        break;
    case 32955:
        ui->Enable(doc->m_nCurPage < doc->m_nPageCount - 1);
        break;
    case 32954:
        ui->Enable(doc->m_nCurPage > 0);
        break;
    case 33082: {
        const BOOL on = InDwgModel(doc) || (!doc->m_mapLayouts.empty() && doc->m_nCurPage == 0);
        ui->Enable(on);
        ui->SetCheck(tool == kToolOrbit);
        // Unlike the other branches that leave a tool, this one goes back to the tool used before,
        // not to the plain one.
        if (!on && tool == kToolOrbit) SetTool(m_nPrevTool);
        break;
    }
    // Every id in kStateIds without a case or table entry ends up here. A new id added there needs
    // its own rule, or it is enabled only in the model of a DWG document while the orbit tool is
    // not current.
    default:
        // The standard 3D views.
        ui->Enable(InDwgModel(doc) && tool != kToolOrbit);
        break;
    }
}
