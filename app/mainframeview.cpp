// The main frame's side of the views and of the empty client area: the
// view's context menu, the empty background, the MDI tab tooltips, the
// docking bars' toolbar reset and the frame's resizing.
#include <algorithm>

#include "app/childframe.h"
#include "app/frameutil.h"
#include "app/mainframe.h"
#include "common/dialogs/filepath.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/dc.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

// The view's context menu ------------------------------------------------------------

void CMainFrame::RunFrameCommand(UINT id) {
    SendMessage(WM_COMMAND, id, 0);
    OnIdleUpdateCmdUI();
}

BOOL CMainFrame::ShowViewContextMenu(CQentXPView* pView, const POINT& screen) {
    CTool* pTool = pView ? pView->GetTool() : nullptr;
    if (!pTool) return FALSE;
    CMenu menu;
    if (!menu.LoadMenu(kMenuViewContext)) return FALSE;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup) return FALSE;
    CPoint client(screen);
    if (pView->m_hWnd) pView->ScreenToClient(&client);
    UINT flags = 0;
    if (::GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
    if (::GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
    // The tool trims the menu and decides whether it shows at all.
    if (!pTool->OnContextMenu(pView, client.x, client.y, flags, pPopup)) return FALSE;
    CBCGPContextMenuManager* pManager = BCGPGetContextMenuManager();
    if (!pManager) return FALSE;
    pManager->ShowPopupMenu(pPopup, screen.x, screen.y, this, TRUE);
    return TRUE;
}

// The empty background -------------------------------------------------------------------

namespace {

// The bitmap of an image resource, or null when the program does not hold it.
HBITMAP LoadImageBitmap(UINT nID) {
    CString path;
    if (!AfxGetResources().GetImagePath(nID, &path) || path.IsEmpty()) return nullptr;
    return ReadBitmapPng(path);
}

// Draws the part (0, 0, cx, cy) of the bitmap at (x, y) of the context,
// leaving its white pixels out and what falls outside (0, 0, area).
void DrawWhiteTransparent(CDC& dc, CDC& image, int x, int y, int cx, int cy, CSize area) {
    for (int j = std::max(0, -y); j < cy && y + j < area.cy; ++j)
        for (int i = std::max(0, -x); i < cx && x + i < area.cx; ++i) {
            const COLORREF c = image.GetPixel(i, j);
            if (c != RGB(255, 255, 255) && c != CLR_INVALID) dc.SetPixel(x + i, y + j, c);
        }
}

CSize BitmapSize(HBITMAP h) {
    BITMAP bm{};
    ::GetObject(h, sizeof bm, &bm);
    return CSize(bm.bmWidth, bm.bmHeight);
}

} // namespace

void CMainFrame::DrawEmptyBackground(CDC* pDC, CBitmap& cache, const RECT& rect, BOOL bLogo) {
    if (!pDC) return;
    const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    if (cx <= 0 || cy <= 0) return;
    if (cache.m_hObject) {
        BITMAP bm{};
        cache.GetBitmap(&bm);
        if (bm.bmWidth != cx || bm.bmHeight != cy) cache.DeleteObject();
    }
    CDC mem;
    if (!mem.CreateCompatibleDC(pDC)) return;
    if (!cache.m_hObject) {
        if (!cache.CreateCompatibleBitmap(pDC, cx, cy)) return;
        CBitmap* pOld = mem.SelectObject(&cache);
        // The gradient from the bottom (0xF0F0F0) to the top (0xFEFEFE).
        for (int y = 0; y < cy; ++y) {
            const int v = 0xF0 + (0xFE - 0xF0) * (cy - 1 - y) / std::max(1, cy - 1);
            mem.FillSolidRect(0, y, cx, 1, RGB(v, v, v));
        }
        CDC image;
        image.CreateCompatibleDC(pDC);
        // The pattern 155 (its first 120 x 110 pixels) over the whole area.
        if (HBITMAP hTile = LoadImageBitmap(155)) {
            CBitmap tile;
            tile.Attach(reinterpret_cast<HGDIOBJ>(hTile));
            const CSize size = BitmapSize(hTile);
            const int tw = std::min<int>(size.cx, 120), th = std::min<int>(size.cy, 110);
            CBitmap* pOldImage = image.SelectObject(&tile);
            for (int y = 0; tw > 0 && th > 0 && y < cy; y += th)
                for (int x = 0; x < cx; x += tw) DrawWhiteTransparent(mem, image, x, y, tw, th, CSize(cx, cy));
            image.SelectObject(pOldImage);
        }
        // The logo 623 in the centre.
        if (bLogo) {
            if (HBITMAP hLogo = LoadImageBitmap(623)) {
                CBitmap logo;
                logo.Attach(reinterpret_cast<HGDIOBJ>(hLogo));
                const CSize size = BitmapSize(hLogo);
                CBitmap* pOldImage = image.SelectObject(&logo);
                DrawWhiteTransparent(mem, image, cx / 2 - size.cx / 2, cy / 2 - size.cy / 2, size.cx, size.cy,
                                     CSize(cx, cy));
                image.SelectObject(pOldImage);
            }
        }
        mem.SelectObject(pOld);
    }
    CBitmap* pOld = mem.SelectObject(&cache);
    pDC->BitBlt(rect.left, rect.top, cx, cy, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(pOld);
}

BOOL CMainFrame::OnEraseMDIClientBackground(CDC* pDC) {
    // The client space inside the bars, from the origin.
    CRect area;
    GetClientRect(&area);
    if (m_wndMDIClient.m_hWnd) m_wndMDIClient.GetClientRect(&area);
    area.OffsetRect(-area.left, -area.top);
    DrawEmptyBackground(pDC, m_bmpBackground, area, TRUE);
    return TRUE;
}

void CMainFrame::OnIdleUpdateCmdUI() {
    for (CMDIChildWnd* pChild : std::vector<CMDIChildWnd*>(m_children))
        if (auto* pFrame = dynamic_cast<CChildFrame*>(pChild)) pFrame->RefreshTitle();
    CBCGPMDIFrameWnd::OnIdleUpdateCmdUI();
}

// The MDI tabs' tooltips ------------------------------------------------------------------

LRESULT CMainFrame::OnGetTabTooltip(WPARAM, LPARAM lParam) {
    auto* pInfo = reinterpret_cast<CBCGPTabToolTipInfo*>(lParam);
    if (!pInfo || pInfo->m_nTabIndex == -1) return TRUE;
    SetTabTooltip(nullptr, -1);
    const CString label = pInfo->m_pTabWnd ? pInfo->m_pTabWnd->GetTabLabel(pInfo->m_nTabIndex) : pInfo->m_strText;
    for (int i = 0; CDocument* pDoc = GetDocumentByIndex(i); ++i) {
        const CString name = CFilePath(pDoc->GetPathName()).GetFileName();
        // A document without a file has no name to match (an empty name
        // would match every tab).
        if (name.IsEmpty() || label.GetLength() < name.GetLength()) continue;
        if (label.Left(name.GetLength()).CompareNoCase(name) != 0) continue;
        pInfo->m_strText = label.Left(name.GetLength());
        if (auto* pQDoc = dynamic_cast<CQentXPDoc*>(pDoc); pQDoc && pInfo->m_pTabWnd)
            pInfo->m_pTabWnd->GetToolTipCtrl().SetDescription(pQDoc->GetInfoText(TRUE));
        SetTabTooltip(pDoc, pInfo->m_nTabIndex);
    }
    return TRUE;
}

// The docking bars' toolbars -----------------------------------------------------------------

LRESULT CMainFrame::OnResetToolbar(WPARAM wParam, LPARAM) {
    switch (static_cast<UINT>(wParam)) {
        case 156: {
            // The browser bar: the filter box with its edit field, the pause list.
            CBCGPToolbarComboBoxButton::SetFlatMode(TRUE);
            CBCGPToolBar& toolbar = m_wndBrowserBar.m_wndToolBar;
            toolbar.ReplaceButton(33107,
                                  CBCGPToolbarComboBoxButton(33107, toolbar.GetCommandImage(33107), CBS_DROPDOWN, 58));
            toolbar.ReplaceButton(
                    33108, CBCGPToolbarComboBoxButton(33108, toolbar.GetCommandImage(33108), CBS_DROPDOWNLIST, 40));
            break;
        }
        case 535: {
            // The symbol bar: the library's name, read only.
            CBCGPToolBar& toolbar = m_wndSymbolBar.m_wndToolBar;
            toolbar.ReplaceButton(33118,
                                  CBCGPToolbarEditBoxButton(33118, toolbar.GetCommandImage(33118), ES_READONLY, 180));
            break;
        }
        default:
            break;
    }
    return 0;
}

LRESULT CMainFrame::OnCustomizeHelp(WPARAM, LPARAM) {
    HtmlHelp(0x40000, 0x000F);
    return 0;
}

// Size -------------------------------------------------------------------------------------

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    Invalidate();
    CBCGPMDIFrameWnd::OnSize(nType, cx, cy);
    // The page controls again for the document that published them.
    CFrameWnd* pChild = GetActiveFrame();
    auto* pDoc = pChild && pChild != this ? dynamic_cast<CQentXPDoc*>(pChild->GetActiveDocument()) : nullptr;
    if (pDoc && pDoc == ::GetActiveDocument()) pDoc->UpdateFramePages();
}
