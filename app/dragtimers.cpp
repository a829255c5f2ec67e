// The main frame's drag timers: a list in a docking bar starts one when a
// drag begins (4001 symbols, 4002 browser files, 4005 paper templates);
// every 10 ms the tick reads the button and the cursor through the
// framework's input hooks, moves the drag picture, and drops when the button
// is up. Files dropped from the desktop arrive as WM_DROPFILES.
#include <algorithm>

#include "app/mainframe.h"
#include "app/qentxpapp.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/layoutattribs.h"
#include "platform/uikit/dragimage.h"
#include "platform/winapi/clipboard.h"
#include "platform/winapi/dropfiles.h"
#include "vector/enttext.h"
#include "vector/entwmf.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "winapi.h"

namespace {

constexpr COLORREF kDropLayerColor = 0xFF0000;
constexpr int kDropLayerFlags = 1;

// Moves the entity by minus half its size, each half truncated towards zero,
// so that its centre lands where its corner was.
void CentreOnPoint(CEntity* pEntity) {
    RECT r{};
    pEntity->GetBoundRect(&r, 0);
    pEntity->MoveBy(-(r.right - r.left) / 2, -(r.bottom - r.top) / 2);
}

// The screen point in the world coordinates of the view.
CPoint DropPoint(CQentXPView* pView, const POINT& screen) {
    CPoint client = screen;
    pView->ScreenToClient(&client);
    return pView->m_pGraph->DeviceToWorld(client);
}

void RepaintEntity(CQentXPDoc* pDoc, CEntity* pEntity) {
    RECT r{};
    pEntity->GetBoundRect(&r, 0);
    CWorldRectHint hint(r);
    pDoc->CDocument::UpdateAllViews(nullptr, 0, &hint);
}

} // namespace

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
    switch (nIDEvent) {
        case kSymbolDragTimer:
        case kFileDragTimer:
        case kPaperDragTimer:
            FollowDrag(static_cast<UINT>(nIDEvent));
            return;
        case kContextTimer:
            m_objectsTab.Refresh();
            break;
        default:
            break;
    }
    CBCGPMDIFrameWnd::OnTimer(nIDEvent);
}

CQentXPView* CMainFrame::DropTargetView(const POINT& screen) {
    CQentXPView* pView = ActiveProgramView();
    if (!pView || !pView->m_hWnd || !pView->m_pGraph) return nullptr;
    auto* pDoc = dynamic_cast<CQentXPDoc*>(pView->GetDocument());
    if (!pDoc || !pDoc->m_pVdb) return nullptr;
    CRect rect;
    pView->GetWindowRect(&rect);
    return rect.PtInRect(screen) ? pView : nullptr;
}

void CMainFrame::FollowDrag(UINT nTimer) {
    KillTimer(nTimer);
    POINT pt{};
    ::GetCursorPos(&pt);
    if (::GetAsyncKeyState(VK_LBUTTON) < 0) {
        if (nTimer == kFileDragTimer) {
            // The list ended the drag itself (released over the list).
            if (!m_wndBrowserBar.m_wndList.GetDragImage()) return;
            CDragImage::DragMove(pt);
        } else {
            CDragImage::DragMove(pt);
            CQentXPView* pView = ActiveProgramView();
            if (pView && pView->GetTool() && pView->GetTool()->GetToolId() != 0) pView->SetTool(0);
        }
        SetTimer(nTimer, 10);
        return;
    }
    switch (nTimer) {
        case kSymbolDragTimer:
            DropSymbol(pt);
            break;
        case kFileDragTimer:
            DropFiles(pt);
            break;
        case kPaperDragTimer:
            DropPaper(pt);
            break;
        default:
            break;
    }
}

BOOL CMainFrame::DropSymbol(const POINT& screen) {
    CDragImage::EndDrag();
    // Released outside the active view: nothing goes anywhere.
    CQentXPView* pView = DropTargetView(screen);
    if (!pView) return FALSE;
    auto* pDoc = static_cast<CQentXPDoc*>(pView->GetDocument());
    CQZVdb* vdb = pDoc->m_pVdb;
    HENHMETAFILE hEmf = m_wndSymbolBar.m_wndList.GetDropMetafile();
    if (!hEmf) return FALSE;
    g_pActiveDoc = pDoc;
    vdb->MakeActive();
    new CUndoGroup;
    const int layer = vdb->FindOrAddLayer("Symbols", kDropLayerColor, kDropLayerFlags);
    const CPoint at = DropPoint(pView, screen);
    auto* pEntity = new CEntityWmf(at.x, at.y, hEmf, layer);
    vdb->AddEntity(pEntity, nullptr);
    CentreOnPoint(pEntity);
    new CUndoGroup;
    RepaintEntity(pDoc, pEntity);
    pView->SetTool(1);
    return TRUE;
}

BOOL CMainFrame::DropFiles(const POINT& screen) {
    KillTimer(kFileDragTimer);
    CMyBrowserList& list = m_wndBrowserBar.m_wndList;
    if (!list.GetDragImage()) return FALSE;
    CRect frame, bar;
    GetClientRect(&frame);
    ClientToScreen(&frame);
    if (m_wndBrowserBar.m_hWnd) {
        m_wndBrowserBar.GetClientRect(&bar);
        m_wndBrowserBar.ClientToScreen(&bar);
    }
    const bool open = frame.PtInRect(screen) && !(m_wndBrowserBar.m_hWnd && bar.PtInRect(screen));
    list.DeleteDragImage();
    return open ? m_wndBrowserBar.OpenSelected() : FALSE;
}

INT_PTR CMainFrame::EditPaperAttributes(std::vector<CEntityText*>& texts) {
    CDLayoutAttribs dlg(this);
    dlg.m_texts = texts;
    const INT_PTR answer = dlg.DoModal();
    if (answer != IDOK) return answer;
    // The dialog hands back filled copies, one for each text; their values go
    // into the template's texts, which the drop copies onto the sheet (the
    // template is reloaded after the drop).
    if (dlg.m_texts.size() == texts.size())
        for (size_t i = 0; i < texts.size(); ++i) texts[i]->SetText(dlg.m_texts[i]->GetText());
    for (CEntityText* copy : dlg.m_texts) delete copy;
    return answer;
}

BOOL CMainFrame::DropPaper(const POINT& screen) {
    CDragImage::EndDrag();
    CQentXPView* pView = DropTargetView(screen);
    if (!pView) return FALSE;
    auto* pDoc = static_cast<CQentXPDoc*>(pView->GetDocument());
    CQZVdb* vdb = pDoc->m_pVdb;
    CPaperList& list = m_wndPaperBar.m_wndList;
    std::vector<CEntityText*> texts = list.GetAttributeTexts();
    if (!texts.empty() && EditPaperAttributes(texts) != IDOK) {
        // The edits made in the dialog go with the reload.
        m_wndPaperBar.LoadFolder("");
        return FALSE;
    }
    CEntityText* pMargins = nullptr;
    vdb->MakeActive();
    HENHMETAFILE hEmf = list.GetDropMetafile(&pMargins);
    vdb->MakeActive();
    if (!hEmf) {
        delete pMargins;
        return FALSE;
    }
    g_pActiveDoc = pDoc;
    new CUndoGroup;
    const int layer = vdb->FindOrAddLayer("PaperViews", kDropLayerColor, kDropLayerFlags);
    const CPoint at = DropPoint(pView, screen);
    auto* pEntity = new CEntityWmf(at.x, at.y, hEmf, layer);
    if (pMargins) pEntity->AddAttribute(pMargins, TRUE, FALSE);
    // The texts go over to the picture: copies, so that the template keeps
    // its own until the reload below.
    for (CEntityText* pText : texts) {
        auto* pCopy = static_cast<CEntityText*>(pText->Clone());
        pCopy->MoveBy(at.x, at.y);
        pEntity->AddAttribute(pCopy, FALSE, TRUE);
    }
    pEntity->SetFlags(pEntity->GetFlags() | WMF_PAPER);
    vdb->AddEntity(pEntity, nullptr);
    CentreOnPoint(pEntity);
    new CUndoGroup;
    RepaintEntity(pDoc, pEntity);
    pView->SetTool(1);
    m_wndPaperBar.LoadFolder("");
    return TRUE;
}

// The bars' commands ---------------------------------------------------------------------------

void CMainFrame::OnBarCommand(UINT nID) {
    if (nID == CMySymbolBar::kCmdChangeLibrary) {
        if (m_wndSymbolBar.m_hWnd) m_wndSymbolBar.OnChangeLibrary();
    } else if (nID == CMySymbolBar::kCmdPasteSymbol) {
        if (m_wndSymbolBar.m_hWnd) m_wndSymbolBar.OnPasteSymbol();
    } else if (m_wndBrowserBar.m_hWnd) {
        m_wndBrowserBar.OnBarCommand(nID);
    }
}

void CMainFrame::OnUpdateBarCommand(CCmdUI* pCmdUI) {
    if (pCmdUI->m_nID == CMySymbolBar::kCmdPasteSymbol) {
        pCmdUI->Enable(m_wndSymbolBar.m_hWnd && ::IsClipboardFormatAvailable(CF_ENHMETAFILE));
        return;
    }
    if (!m_wndBrowserBar.m_hWnd) {
        pCmdUI->Enable(FALSE);
        return;
    }
    m_wndBrowserBar.OnUpdateBarCommand(pCmdUI);
}

// Files from the desktop ------------------------------------------------------------------------

void CMainFrame::OnDropFiles(HANDLE hDropInfo) {
    const UINT count = ::DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    CWinApp* app = AfxGetApp();
    for (UINT i = 0; i < count && app; ++i) {
        const UINT length = ::DragQueryFile(hDropInfo, i, nullptr, 0);
        std::vector<char> name(length + 1);
        ::DragQueryFile(hDropInfo, i, name.data(), length + 1);
        app->OpenDocumentFile(name.data());
    }
    ::DragFinish(hDropInfo);
}
