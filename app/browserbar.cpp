/*
 * Runs a docking bar with a folder tree, a toolbar and a file list, opens the selected files and
 * steps through them as a timed slide show. The saved folder is first read by a detached worker,
 * which hands its result over through a locked channel and a posted message; later folder and
 * filter changes refill the list directly. While m_bBusy is set, such changes do not refill. The
 * show's queue holds list indices, so refilling the list discards it. SetSettings has to run
 * before the window is created for the saved values to take effect, and OnDestroy writes them
 * back.
 */
#include "app/browserbar.h"

#include <algorithm>
#include <thread>

#include "app/barlists.h"
#include "app/programdefault.h"
#include "common/dialogs/dlgcolor.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/dc.h"
#include "platform/uikit/dragimage.h"

IMPLEMENT_DYNAMIC(CMyBCGPToolBar, CBCGPToolBar)
IMPLEMENT_DYNAMIC(CMyBrowserList, CListCtrl)
IMPLEMENT_DYNAMIC(CMyBrowserBar, CBCGPDockingControlBar)

namespace {

CString Std(const std::string& s) { return CString(s.c_str()); }
std::string Std(const CString& s) { return std::string(static_cast<LPCTSTR>(s)); }

// The fill worker: reads the folder's levels for the tree and the names the
// filter matches, and leaves them with the channel. It gets values only.
void RunFill(std::shared_ptr<CBrowserFillChannel> channel, std::string folder, std::string filter,
             std::function<void()> gate) {
    // The gate runs on the worker before the disk is touched, so a gate that blocks holds the fill
    // back without blocking the window.
    if (gate) gate();
    auto result = std::make_unique<CBrowserFillResult>();
    result->folder = folder;
    result->levels = ReadFolderLevels(folder);
    // No levels means the folder could not be resolved; the names stay empty and OnFillDone then
    // clears the folder.
    if (!result->levels.empty()) result->names = ReadFolderMatches(folder, filter);
    channel->Deliver(std::move(result), CMyBrowserBar::kFillDoneMessage);
}

} // namespace

void AddDockBarToolbars() {
    CResourceTable& res = AfxGetResources();
    auto add = [&res](UINT id, std::initializer_list<UINT> buttons) {
        // A menu that is already there stays as it is, so the function can be called again.
        if (res.GetMenu(id)) return;
        std::vector<AFX_MENUITEM> items;
        for (UINT b : buttons) items.push_back(AFX_MENUITEM{b, "", {}});
        res.AddMenu(id, items);
    };
    add(156, {32871, 32870, 33107, 0, 32872, 32869, 0, 32873, 32868, 33108});
    add(535, {33118, 33119, 0, 33120});
    // The buttons' texts (description, then the label the button shows).
    for (auto [id, text] : std::initializer_list<std::pair<UINT, LPCTSTR>>{
                 {32871, "Open the selected files\nOpen"},
                 {32870, "Close the previous file when the next one opens\nClose previous"},
                 {32872, "Open the previous file\nPrevious"},
                 {32869, "Open the next file\nNext"},
                 {32873, "Stop the slide show\nStop"},
                 {32868, "Start the slide show\nStart"},
                 {33119, "Choose another symbol library\nLibrary"},
                 {33120, "Add the picture on the clipboard to the library\nPaste"}}) {
        // Texts already in the string table win over these.
        CString known;
        if (!AfxLoadString(id, known)) res.AddString(id, text);
    }
}

// The toolbar ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMyBCGPToolBar, CBCGPToolBar)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HBRUSH CMyBCGPToolBar::OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX) return nullptr;
    if (nCtlColor == CTLCOLOR_STATIC && pDC) pDC->SetBkMode(TRANSPARENT);
    CBrush* brush = GetDialogBackgroundBrush();
    return brush ? static_cast<HBRUSH>(*brush) : nullptr;
}

// The fill channel -----------------------------------------------------------------------------

void CBrowserFillChannel::Deliver(std::unique_ptr<CBrowserFillResult> result, UINT message) {
    // The lock covers both the test of m_bClosed and the post, so once Close has returned no
    // message goes to the window handle any more.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFinished = true;
    if (m_bClosed) return;
    // Stored before the post, so that the message's handler finds it.
    m_result = std::move(result);
    ::PostMessage(m_hWnd, message, 0, 0);
}

std::unique_ptr<CBrowserFillResult> CBrowserFillChannel::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Moving out leaves null behind, so a second Take without a new delivery gives null.
    return std::move(m_result);
}

void CBrowserFillChannel::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The worker may still be reading; it owns a share of the channel, so a late Deliver meets a
    // live object, sees this flag and drops its result.
    m_bClosed = true;
    m_result.reset();
}

BOOL CBrowserFillChannel::IsFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bFinished;
}

// The list -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMyBrowserList, CListCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CMyBrowserList::~CMyBrowserList() { DeleteDragImage(); }

void CMyBrowserList::DeleteDragImage() {
    // The picture stands for a running drag: without one there is nothing to end, which makes
    // repeated calls harmless.
    if (!m_pDragImage) return;
    CDragImage::EndDrag();
    m_pDragImage.reset();
}

// Draws the selected rows into one bitmap the size of their common rectangle and turns it into a
// one-image list. The hot spot is the given point relative to that rectangle: a press at (30, 40)
// with the rows starting at (0, 32) gives (30, 8). Null when no selected row has a rectangle.
std::unique_ptr<CImageList> CMyBrowserList::CreateMultiDragImage(CPoint clientPoint, CPoint* pHotSpot) {
    CRect all;
    bool any = false;
    std::vector<std::pair<int, CRect>> items;
    POSITION pos = GetFirstSelectedItemPosition();
    while (pos) {
        const int i = GetNextSelectedItem(pos);
        CRect r;
        if (!GetItemRect(i, &r, LVIR_BOUNDS)) continue;
        items.emplace_back(i, r);
        if (!any)
            all = r;
        else
            all.UnionRect(&all, &r);
        any = true;
    }
    if (!any || all.Width() <= 0 || all.Height() <= 0) return nullptr;

    constexpr COLORREF kGreen = RGB(0, 255, 0);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(all.Width(), all.Height(), 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    // The fill colour is also the mask colour passed to Add below, so whatever is not drawn over
    // becomes transparent.
    dc.FillSolidRect(0, 0, all.Width(), all.Height(), kGreen);
    CImageList* icons = GetImageList(LVSIL_SMALL);
    dc.SetBkMode(TRANSPARENT);
    for (const auto& [i, r] : items) {
        // An item's own picture: its icon and its label.
        const CPoint at(r.left - all.left, r.top - all.top);
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        if (icons && GetItem(&item) && item.iImage >= 0) icons->Draw(&dc, item.iImage, at, ILD_TRANSPARENT);
        // Leaves room for the 16 pixel icon and a gap of 2.
        dc.TextOut(at.x + 18, at.y + 1, GetItemText(i, 0));
    }
    // The bitmap has to be out of the device context before the image list reads it.
    dc.SelectObject(old);
    auto list = std::make_unique<CImageList>();
    list->Create(all.Width(), all.Height(), ILC_COLOR24 | ILC_MASK, 1, 1);
    list->Add(&bitmap, kGreen);
    if (pHotSpot) *pHotSpot = CPoint(clientPoint.x - all.left, clientPoint.y - all.top);
    return list;
}

void CMyBrowserList::OnLButtonDown(UINT nFlags, CPoint point) {
    // The base class goes first so that m_nCurrent is read from the selection as this press leaves
    // it; with several rows selected it gets the lowest index.
    CListCtrl::OnLButtonDown(nFlags, point);
    if (m_pBar && GetSelectedCount() > 0) m_pBar->m_nCurrent = GetNextItem(-1, LVNI_SELECTED);
    // A press on empty space does not arm a drag.
    m_bArmed = HitTest(point) >= 0;
    m_ptDown = point;
}

void CMyBrowserList::OnMouseMove(UINT nFlags, CPoint point) {
    CListCtrl::OnMouseMove(nFlags, point);
    if (!m_bArmed || !(nFlags & MK_LBUTTON)) return;
    // Reaching the distance on one axis is enough.
    if (std::abs(point.x - m_ptDown.x) < kDragDistance && std::abs(point.y - m_ptDown.y) < kDragDistance) return;
    // Disarmed at once, so one press starts at most one drag.
    m_bArmed = FALSE;
    DeleteDragImage();
    CPoint hot;
    // Built for the point of the press, not the present one, so that the spot the user grabbed
    // stays under the pointer.
    m_pDragImage = CreateMultiDragImage(m_ptDown, &hot);
    if (!m_pDragImage) return;
    CDragImage::BeginDrag(*m_pDragImage, 0, hot);
    CPoint screen = point;
    ClientToScreen(&screen);
    CDragImage::DragEnter(screen);
    // The timer runs on the bar's parent, not on the list; OnLButtonUp has to stop it on the same
    // window.
    if (CWnd* owner = m_pBar ? m_pBar->GetParent() : GetParent()) owner->SetTimer(kDragTimer, 10);
}

void CMyBrowserList::OnLButtonUp(UINT nFlags, CPoint point) {
    m_bArmed = FALSE;
    // The display hands the list the release of a press made on it wherever
    // the pointer is: a release elsewhere is left to the drag timer's drop.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // Cursor and window rectangle are both in screen coordinates, while point is relative to the
    // list.
    CRect rect;
    GetWindowRect(&rect);
    if (m_pDragImage && rect.PtInRect(cursor)) {
        // Released over the list itself: nothing is dropped.
        if (CWnd* owner = m_pBar ? m_pBar->GetParent() : GetParent()) owner->KillTimer(kDragTimer);
        DeleteDragImage();
    }
    CListCtrl::OnLButtonUp(nFlags, point);
}

// The bar --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMyBrowserBar, CBCGPDockingControlBar)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_NOTIFY(TVN_SELCHANGED, CMyBrowserBar::kTreeId, &CMyBrowserBar::OnTreeSelChanged)
ON_NOTIFY(NM_CLICK, CMyBrowserBar::kListId, &CMyBrowserBar::OnListClickNotify)
ON_NOTIFY(NM_DBLCLK, CMyBrowserBar::kListId, &CMyBrowserBar::OnListDblClkNotify)
ON_MESSAGE(CMyBrowserBar::kFillDoneMessage, &CMyBrowserBar::OnFillDone)
END_MESSAGE_MAP()

CMyBrowserBar::~CMyBrowserBar() {
    // Covers a bar that goes without OnDestroy; closing twice does no harm.
    if (m_pFillChannel) m_pFillChannel->Close();
}

// Copies the saved values; the pointer is kept for OnDestroy to write back through, so the
// settings must outlive the window. With null the members stay as they are and nothing is saved.
void CMyBrowserBar::SetSettings(CDefault* pSettings) {
    m_pSettings = pSettings;
    if (!pSettings) return;
    m_strFolder = AsFolder(pSettings->m_strFileBrowserPath);
    m_strFilter = pSettings->m_strFileBrowserFilter;
    m_nCurrent = pSettings->m_nFileBrowserSel;
    m_bClosePrevious = pSettings->m_nFileBrowserSingle != 0;
    m_nPause = pSettings->m_nFileBrowserTime;
}

int CMyBrowserBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBCGPDockingControlBar::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_wndTree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, CRect(0, 0, 0, 0),
                          this, kTreeId))
        return -1;
    // Registers menu 156, which LoadToolBar needs on the next line.
    AddDockBarToolbars();
    if (!m_wndToolBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE) || !m_wndToolBar.LoadToolBar(156)) return -1;
    if (!m_wndList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), this, kListId))
        return -1;
    m_wndList.m_pBar = this;
    m_wndList.InsertColumn(0, "");
    m_smallImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 1);
    m_wndList.SetImageList(&m_smallImages, LVSIL_SMALL);
    FillCombos();

    // A saved folder that has gone is forgotten together with its row, which would mean nothing in
    // another folder.
    if (!IsExistingFolder(m_strFolder)) {
        m_strFolder.Empty();
        m_nCurrent = -1;
    }
    // Kept apart because ApplyNames sets m_nCurrent to the first row before OnFillDone can restore
    // the saved one.
    m_nRememberedIndex = m_nCurrent;
    if (!m_strFolder.IsEmpty()) {
        StartFill();
        return 0;
    }
    // Without a folder no worker runs and no message will end the busy state, so it ends here.
    m_bBusy = FALSE;
    SetFilterText(m_strFilter);
    RestoreCurrent(m_nCurrent);
    return 0;
}

void CMyBrowserBar::StartFill() {
    // Needs the window handle, so it cannot run before the window exists. The thread gets copies
    // of the strings and a share of the channel, nothing that belongs to the bar.
    m_pFillChannel = std::make_shared<CBrowserFillChannel>(m_hWnd);
    // The worker is not waited for: exit goes on while it reads, and its
    // result is then dropped by the closed channel.
    std::thread(RunFill, m_pFillChannel, Std(m_strFolder), Std(m_strFilter), m_fillGate).detach();
}

LRESULT CMyBrowserBar::OnFillDone(WPARAM, LPARAM) {
    std::unique_ptr<CBrowserFillResult> result = m_pFillChannel ? m_pFillChannel->Take() : nullptr;
    // The result was already taken or the channel closed.
    if (!result) return 0;
    // While busy the tree's selection only records the folder.
    if (result->levels.empty()) {
        m_strFolder.Empty();
    } else {
        m_wndTree.SelectPath(result->levels);
        // Set after SelectPath, whose selection changes may have recorded folders on the way, and
        // before ApplyNames, which builds the icon paths from it.
        m_strFolder = Std(result->folder);
    }
    // Not earlier: with the flag cleared, the selection changes made by SelectPath would each read
    // a folder on this thread.
    m_bBusy = FALSE;
    SetFilterText(m_strFilter);
    ClearQueue();
    ApplyNames(result->names);
    // Has to follow ApplyNames, which selects the first row.
    RestoreCurrent(m_nRememberedIndex);
    return 0;
}

void CMyBrowserBar::OnDestroy() {
    // Comes first so that the worker cannot post to a window that is going away.
    if (m_pFillChannel) m_pFillChannel->Close();
    // A running show has forced m_bClosePrevious to TRUE; stopping it brings back the user's
    // choice before that is saved below.
    if (m_bRunning) StopSlideShow();
    KillTimer(kSlideTimer);
    m_wndList.DeleteDragImage();
    if (m_pSettings) {
        m_pSettings->m_strFileBrowserPath = m_strFolder;
        m_pSettings->m_strFileBrowserFilter = m_strFilter;
        m_pSettings->m_nFileBrowserSel = m_nCurrent;
        m_pSettings->m_nFileBrowserSingle = m_bClosePrevious ? 1 : 0;
        m_pSettings->m_nFileBrowserTime = m_nPause;
    }
    CBCGPDockingControlBar::OnDestroy();
}

void CMyBrowserBar::FillCombos() {
    m_filterEntries = {"*.*", "*.bmp", "*.c4", "*.cal", "*.dwg", "*.dxf", "*.pdf", "*.plt", "*.tif"};
    // During the first fill the box is left alone; OnFillDone sets its text.
    if (!m_bBusy) SetFilterText(m_strFilter);
    m_pauseEntries.clear();
    for (int i = 1; i <= 10; ++i) {
        CString s;
        s.Format("%ds", i);
        m_pauseEntries.push_back(s);
    }
    // Made from the number, so a saved pause of 15 shows as "15s" although the entries end at
    // "10s".
    m_strPauseText.Format("%ds", m_nPause);
    // The cast gives null when the toolbar has no such box, and the entries then stay in the
    // member alone.
    if (auto* box = dynamic_cast<CBCGPToolbarComboBoxButton*>(m_wndToolBar.GetControl(kFilterBox))) {
        box->RemoveAllItems();
        for (const CString& entry : m_filterEntries) box->AddItem(entry);
    }
    if (auto* box = dynamic_cast<CBCGPToolbarComboBoxButton*>(m_wndToolBar.GetControl(kPauseBox))) {
        box->RemoveAllItems();
        for (const CString& entry : m_pauseEntries) box->AddItem(entry);
        box->SetText(m_strPauseText);
    }
}

void CMyBrowserBar::SetFilterText(const CString& text) {
    m_strFilterText = text;
    if (auto* box = dynamic_cast<CBCGPToolbarComboBoxButton*>(m_wndToolBar.GetControl(kFilterBox))) box->SetText(text);
}

int CMyBrowserBar::IconForFile(const CString& path) {
    const int dot = path.ReverseFind('.');
    const int slash = path.ReverseFind('/');
    // A dot in a folder name does not count: "/a.b/readme" has its last dot before the last slash
    // and so no extension.
    const CString ext = dot > slash ? path.Mid(dot) : CString();
    auto it = m_wndList.m_extensionIcons.find(ext);
    if (it != m_wndList.m_extensionIcons.end()) return it->second;
    int index = -1;
    SHFILEINFO info;
    if (SHGetFileInfo(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON) && info.hIcon) {
        index = m_smallImages.Add(info.hIcon);
        // The image list holds its own copy of the picture, so the icon handle is released here.
        DestroyIcon(info.hIcon);
    }
    // A failed lookup is stored too, as -1, so that the system is asked once per extension and not
    // for every file.
    m_wndList.m_extensionIcons[ext] = index;
    return index;
}

void CMyBrowserBar::ApplyNames(const std::vector<std::string>& names) {
    m_wndList.DeleteAllItems();
    for (const std::string& name : names) {
        const CString text = Std(name);
        m_wndList.InsertItem(m_wndList.GetItemCount(), text, IconForFile(m_strFolder + text));
    }
    if (m_wndList.GetItemCount() > 0) {
        m_nCurrent = 0;
        SelectListItem(&m_wndList, 0, TRUE, TRUE);
        m_wndList.EnsureVisible(0, FALSE);
    } else {
        // With -1 the open, step and start commands are disabled.
        m_nCurrent = -1;
    }
}

void CMyBrowserBar::RestoreCurrent(int nRemembered) {
    // Row 0 needs nothing, as ApplyNames has selected it; an index past the end comes from a
    // folder that has since lost files or from another filter.
    if (nRemembered > 0 && nRemembered < m_wndList.GetItemCount()) {
        SelectListItem(&m_wndList, nRemembered, TRUE, TRUE);
        m_nCurrent = nRemembered;
        m_wndList.EnsureVisible(nRemembered, FALSE);
    }
}

void CMyBrowserBar::FillList() {
    ClearQueue();
    if (m_bRunning) {
        // The queue held indices of the list as it was: the show stops.
        KillTimer(kSlideTimer);
        m_bRunning = FALSE;
        // The show had set this to TRUE; the user's choice returns.
        m_bClosePrevious = m_bSavedClosePrevious;
    }
    if (m_strFolder.IsEmpty()) return;
    // Unlike the first fill this reads on the calling thread, so a slow folder holds up the
    // window.
    ApplyNames(ReadFolderMatches(Std(m_strFolder), Std(m_strFilter)));
}

void CMyBrowserBar::SelectListItem(CListCtrl* pList, int nIndex, BOOL bSelect, BOOL bExclusive) {
    if (!pList) return;
    if (bExclusive) {
        // Each search resumes after row i, so clearing that row does not disturb the walk. With
        // nIndex -1 and bExclusive the call just clears the selection.
        for (int i = pList->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = pList->GetNextItem(i, LVNI_SELECTED))
            pList->SetItemState(i, 0, LVIS_SELECTED);
    }
    if (nIndex != -1) pList->SetItemState(nIndex, bSelect ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

BOOL CMyBrowserBar::OpenSelected() {
    CWaitCursor wait;
    BOOL opened = FALSE;
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    // The indices are gathered first, so that the loop does not depend on the selection while
    // documents open.
    std::vector<int> selected;
    for (int i = m_wndList.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_wndList.GetNextItem(i, LVNI_SELECTED))
        selected.push_back(i);
    for (int i : selected) {
        const CString path = m_strFolder + m_wndList.GetItemText(i, 0);
        CDocument* pDoc = app->OpenDocumentFile(path);
        if (!pDoc) continue;
        // The previous file closes only when a single file is opened. Comparing canonical paths
        // keeps a file reopened under another spelling from being taken for a different one.
        if (selected.size() == 1 && m_bClosePrevious && !m_strLastOpened.IsEmpty() &&
            CanonicalPath(Std(m_strLastOpened)) != CanonicalPath(Std(path))) {
            const std::string previous = CanonicalPath(Std(m_strLastOpened));
            CDocument* pOld = nullptr;
            for (POSITION tp = app->GetFirstDocTemplatePosition(); tp && !pOld;) {
                CDocTemplate* pTemplate = app->GetNextDocTemplate(tp);
                for (POSITION dp = pTemplate->GetFirstDocPosition(); dp;) {
                    CDocument* d = pTemplate->GetNextDoc(dp);
                    // Skips the new document itself and untitled ones, which have no path to
                    // compare.
                    if (d != pDoc && !d->GetPathName().IsEmpty() && CanonicalPath(Std(d->GetPathName())) == previous) {
                        pOld = d;
                        break;
                    }
                }
            }
            // A modified one asks first; Cancel keeps it open.
            if (pOld && pOld->SaveModified()) {
                // The new document is already open at this point, so closing the old one does not
                // leave the program without a document.
                pOld->OnCloseDocument();
                if (auto* pQDoc = dynamic_cast<CQentXPDoc*>(pDoc)) pQDoc->UpdateFramePages();
            }
        }
        // Recorded after the closing step, which needs the earlier path. After opening several
        // files the last one opened counts as the previous file next time.
        m_strLastOpened = path;
        opened = TRUE;
    }
    return opened;
}

// The slide show -------------------------------------------------------------------------------

void CMyBrowserBar::ClearQueue() {
    m_queue.clear();
    m_nQueuePos = 0;
}

void CMyBrowserBar::StartSlideShow() {
    // A queue left by StopSlideShow is resumed at its position; an empty one is built from the
    // selection.
    if (m_queue.empty()) {
        for (int i = m_wndList.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_wndList.GetNextItem(i, LVNI_SELECTED))
            m_queue.push_back(i);
        // One selected row means from there to the end: row 2 of 5 queues 2, 3 and 4. Several
        // selected rows are shown as chosen, and m_bToEnd tells the end of the show whether to
        // select them again.
        if (m_queue.size() == 1) {
            m_bToEnd = TRUE;
            for (int i = m_queue.front() + 1; i < m_wndList.GetItemCount(); ++i) m_queue.push_back(i);
        } else {
            m_bToEnd = FALSE;
        }
        m_nQueuePos = 0;
    }
    // Nothing was selected, or the kept queue is used up.
    if (m_nQueuePos >= m_queue.size()) return;
    // Saved before it is overwritten two lines on; EndShow, StopSlideShow and FillList put it
    // back.
    m_bSavedClosePrevious = m_bClosePrevious;
    m_bRunning = TRUE;
    m_bClosePrevious = TRUE;
    ShowQueueEntry();
    // The first file is shown at once, so a queue of one is finished without a timer.
    if (m_nQueuePos >= m_queue.size()) {
        EndShow();
        return;
    }
    // Seconds to milliseconds, 3 giving 3000. Fixed here, so a pause changed during the show takes
    // effect at the next start.
    m_nSlidePeriod = static_cast<UINT>(std::max(m_nPause, 0)) * 1000;
    SetTimer(kSlideTimer, m_nSlidePeriod);
}

void CMyBrowserBar::ShowQueueEntry() {
    // The caller must have checked that an entry is left. The position moves on before the file
    // opens, so a stopped show resumes with the next file.
    const int index = m_queue[m_nQueuePos++];
    m_nCurrent = index;
    SelectListItem(&m_wndList, index, TRUE, TRUE);
    OpenSelected();
}

void CMyBrowserBar::AddQueueToSelection() {
    // Adds to the selection without clearing it, and passes over indices the list does not have.
    for (int i : m_queue)
        if (i >= 0 && i < m_wndList.GetItemCount()) SelectListItem(&m_wndList, i, TRUE, FALSE);
}

void CMyBrowserBar::EndShow() {
    m_bRunning = FALSE;
    m_bClosePrevious = m_bSavedClosePrevious;
    // A show of chosen rows selects them again and returns to the first; one that ran to the end
    // leaves its last file selected.
    if (!m_bToEnd && !m_queue.empty()) {
        AddQueueToSelection();
        m_nCurrent = m_queue.front();
    }
    ClearQueue();
}

// Keeps the queue and its position, unlike EndShow, so that the next start goes on from here.
void CMyBrowserBar::StopSlideShow() {
    KillTimer(kSlideTimer);
    m_bRunning = FALSE;
    m_bClosePrevious = m_bSavedClosePrevious;
    if (!m_bToEnd) AddQueueToSelection();
}

void CMyBrowserBar::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kSlideTimer) {
        CBCGPDockingControlBar::OnTimer(nIDEvent);
        return;
    }
    // Stopped while the file opens, which may take long or ask about a modified document, and
    // started again afterwards. With a pause of 3 s and 2 s to open, files therefore change every
    // 5 s.
    KillTimer(kSlideTimer);
    // A tick may still arrive after the show has stopped.
    if (!m_bRunning || m_nQueuePos >= m_queue.size()) return;
    ShowQueueEntry();
    if (m_nQueuePos >= m_queue.size()) {
        EndShow();
        return;
    }
    SetTimer(kSlideTimer, m_nSlidePeriod);
}

// Tree, list and toolbar -----------------------------------------------------------------------

void CMyBrowserBar::OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    m_wndTree.FillItem(nm->itemNew);
    OnFolderSelected(m_wndTree.GetItemPath(nm->itemNew));
    if (pResult) *pResult = 0;
}

void CMyBrowserBar::OnFolderSelected(const std::string& folder) {
    m_strFolder = Std(folder);
    if (!m_bBusy) FillList();
}

void CMyBrowserBar::OnFilterChanged(const CString& text) {
    // The worker is already using the old filter, and OnFillDone will put that text back into the
    // box.
    if (m_bBusy) return;
    m_strFilter = text;
    m_strFilterText = text;
    FillList();
}

void CMyBrowserBar::OnPauseChanged(const CString& text) {
    m_nPause = ParsePauseSeconds(text);
    m_strPauseText = text;
}

void CMyBrowserBar::OnListClick(int nItem) {
    // A click beside the rows gives -1, which disables the commands that need a current row.
    m_nCurrent = nItem;
    // Must come before ClearQueue, because stopping reads the queue to select its rows again. With
    // the queue gone, the next start begins from the selection.
    if (m_bRunning) StopSlideShow();
    ClearQueue();
}

void CMyBrowserBar::OnListDoubleClick(int nItem) {
    m_nCurrent = nItem;
    if (nItem == -1) return;
    // Leaves this row as the sole selection, so OpenSelected opens one file and may close the
    // previous one.
    SelectListItem(&m_wndList, nItem, TRUE, TRUE);
    OpenSelected();
}

void CMyBrowserBar::OnListClickNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    OnListClick(reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem);
    if (pResult) *pResult = 0;
}

void CMyBrowserBar::OnListDblClkNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    OnListDoubleClick(reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem);
    if (pResult) *pResult = 0;
}

BOOL CMyBrowserBar::IsCommandEnabled(UINT nID) const {
    // The state may be asked for before the list window exists; it then counts as empty.
    const int count = m_wndList.m_hWnd ? m_wndList.GetItemCount() : 0;
    // There must be a row after the current one: of 5 rows, 3 allows a step and 4 does not.
    const bool next = !m_bRunning && m_nCurrent != -1 && m_nCurrent < count - 1;
    switch (nID) {
        case kCmdOpen:
            return !m_bRunning && m_nCurrent != -1;
        case kCmdClosePrevious:
        case kFilterBox:
            return !m_bRunning;
        case kCmdPrevious:
            return !m_bRunning && m_nCurrent >= 1;
        case kCmdNext:
        case kCmdStart:
            return next;
        case kCmdStop:
            return m_bRunning;
        case kPauseBox:
            return TRUE;
        default:
            return FALSE;
    }
}

void CMyBrowserBar::OnBarCommand(UINT nID) {
    // Checked here as well as in the button state, which keeps the step below within the list:
    // previous needs at least row 1, next a row before the last.
    if (!IsCommandEnabled(nID)) return;
    switch (nID) {
        case kCmdOpen:
            OpenSelected();
            break;
        case kCmdClosePrevious:
            m_bClosePrevious = !m_bClosePrevious;
            break;
        case kCmdPrevious:
        case kCmdNext:
            m_nCurrent += nID == kCmdNext ? 1 : -1;
            SelectListItem(&m_wndList, m_nCurrent, TRUE, TRUE);
            OpenSelected();
            break;
        case kCmdStop:
            StopSlideShow();
            break;
        case kCmdStart:
            StartSlideShow();
            break;
        default:
            break;
    }
}

void CMyBrowserBar::OnUpdateBarCommand(CCmdUI* pCmdUI) {
    pCmdUI->Enable(IsCommandEnabled(pCmdUI->m_nID));
    if (pCmdUI->m_nID == kCmdClosePrevious) pCmdUI->SetCheck(m_bClosePrevious ? 1 : 0);
}

// Layout ---------------------------------------------------------------------------------------

void CMyBrowserBar::OnSize(UINT nType, int cx, int cy) {
    CBCGPDockingControlBar::OnSize(nType, cx, cy);
    // A size message can arrive before OnCreate has made the parts.
    if (!m_wndTree.m_hWnd) return;
    // A bar narrower or lower than its frame lines (a tab) gives its parts
    // no negative sizes.
    const int width = std::max(cx - 2, 0);
    // The tree takes the upper third, the toolbar its own height and the list the rest. At 200 x
    // 300 with a toolbar 26 high, the width is 198, the tree is 98 high, the toolbar starts at 101
    // and the list at 129 with a height of 170.
    const int treeBottom = std::max(cy / 3 - 1, 1);
    m_wndTree.MoveWindow(1, 1, width, std::max(treeBottom - 1, 0));
    // The height is asked for at this width, so the width has to be known first.
    const int barHeight = m_wndToolBar.CalcHeight(width);
    m_wndToolBar.MoveWindow(1, treeBottom + 2, width, barHeight);
    const int listTop = treeBottom + 2 + barHeight + 2;
    m_wndList.MoveWindow(1, listTop, width, std::max(cy - 1 - listTop, 0));
    m_wndList.SetColumnWidth(0, width);
}

void CMyBrowserBar::OnPaint() {
    CPaintDC dc(this);
    // The lines go into the narrow gaps that OnSize leaves around the parts.
    FrameBarParts(this, &dc, {&m_wndTree, &m_wndToolBar, &m_wndList});
}
