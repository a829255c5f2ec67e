/*
 * Hosts the list of paper templates in a docking bar and remembers the folder it shows. LoadFolder
 * is the one place that chooses the folder, and OnDestroy hands it to the settings if there are
 * any.
 */
#include "app/paperbar.h"

#include <algorithm>

#include "app/barpaths.h"
#include "app/programdefault.h"
#include "platform/gdi/dc.h"

IMPLEMENT_DYNAMIC(CMyPaperBar, CBCGPDockingControlBar)

BEGIN_MESSAGE_MAP(CMyPaperBar, CBCGPDockingControlBar)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

int CMyPaperBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBCGPDockingControlBar::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_wndList.Create(GetParent(), this)) return -1;
    LoadFolder("");
    return 0;
}

void CMyPaperBar::OnDestroy() {
    if (m_pSettings) m_pSettings->m_strPaperPath = m_strFolder;
    CBCGPDockingControlBar::OnDestroy();
}

BOOL CMyPaperBar::LoadFolder(const CString& strFolder) {
    if (!strFolder.IsEmpty()) m_strFolder = AsFolder(strFolder);
    // Tested on a reload too, so a folder deleted in the meantime is dropped and the list emptied.
    if (!IsExistingFolder(m_strFolder)) m_strFolder.Empty();
    if (m_strFolder.IsEmpty()) {
        if (m_wndList.m_hWnd) m_wndList.RemoveAll();
        return FALSE;
    }
    if (m_wndList.m_hWnd) m_wndList.LoadFolder(m_strFolder);
    return TRUE;
}

void CMyPaperBar::OnSize(UINT nType, int cx, int cy) {
    CBCGPDockingControlBar::OnSize(nType, cx, cy);
    // Leaves one pixel free on each side for the frame from OnPaint; max keeps a tiny bar from
    // giving negative sizes.
    if (m_wndList.m_hWnd) m_wndList.MoveWindow(1, 1, std::max(cx - 2, 0), std::max(cy - 2, 0));
}

void CMyPaperBar::OnPaint() {
    CPaintDC dc(this);
    FrameBarParts(this, &dc, {&m_wndList});
}
