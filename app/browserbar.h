// The file browser bar: a folder tree at the top, a small toolbar, and the
// files of the chosen folder that match the filter. Files open by double
// click, by the toolbar's Open, Previous and Next, by a timed slide show,
// and by dragging them from the list onto the main window.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/barpaths.h"
#include "platform/uikit/foldertree.h"
#include "platform/uikit/uikit.h"

class CDefault;

// The docking bars' toolbar resources, added when the program has not got
// them yet: 156 (the browser bar) and 535 (the symbol bar).
void AddDockBarToolbars();

// The docking bars' toolbar: static controls on it get a transparent text
// background and the program's dialog background brush, like everything
// else but edit and list boxes, which keep the kit's colours.
class CMyBCGPToolBar : public CBCGPToolBar {
    DECLARE_DYNAMIC(CMyBCGPToolBar)
public:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};

class CMyBrowserBar;

// The file list (id 43): one column, several items selectable, 16 x 16
// icons once per extension. A press and a move of a few pixels with the
// button held start dragging the selected files (timer 4002 on the bar's
// parent follows the drag).
class CMyBrowserList : public CListCtrl {
    DECLARE_DYNAMIC(CMyBrowserList)
public:
    ~CMyBrowserList() override;
    // The picture of the selected items together, green (0, 255, 0) where
    // nothing is, as a one-image masked list; the hot spot is the point
    // relative to the top left corner of the selected items' union. Null
    // without a selected item.
    std::unique_ptr<CImageList> CreateMultiDragImage(CPoint clientPoint, CPoint* pHotSpot);
    // The drag image of the drag in progress (owned); null when none runs.
    CImageList* GetDragImage() const { return m_pDragImage.get(); }
    // Ends the drag and deletes its image.
    void DeleteDragImage();

    CMyBrowserBar* m_pBar = nullptr;
    // Extension (with the dot) to its icon's index in the small image list.
    std::map<CString, int> m_extensionIcons;

    // Pixels the pointer moves with the button held before a drag starts.
    static constexpr int kDragDistance = 4;
    static constexpr UINT kDragTimer = 4002;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CImageList> m_pDragImage;
    BOOL m_bArmed = FALSE;
    CPoint m_ptDown;
};

// The worker's answer: what it read of the folder. Values only.
struct CBrowserFillResult {
    std::string folder;
    std::vector<CFolderLevel> levels;
    std::vector<std::string> names;
};

// Between the fill worker and its bar: the worker leaves its result here
// and posts the bar's window; a bar that went away closes it first, and the
// result is dropped.
class CBrowserFillChannel {
public:
    explicit CBrowserFillChannel(HWND hWnd) : m_hWnd(hWnd) {}
    // Worker side: keeps the result and wakes the bar; dropped when closed.
    void Deliver(std::unique_ptr<CBrowserFillResult> result, UINT message);
    // UI side.
    std::unique_ptr<CBrowserFillResult> Take();
    void Close();
    BOOL IsFinished() const;

private:
    mutable std::mutex m_mutex;
    HWND m_hWnd;
    bool m_bClosed = false, m_bFinished = false;
    std::unique_ptr<CBrowserFillResult> m_result;
};

class CMyBrowserBar : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CMyBrowserBar)
public:
    static constexpr UINT kTreeId = 42, kListId = 43, kSlideTimer = 42;
    static constexpr UINT kFillDoneMessage = WM_APP + 0x150;
    enum : UINT {
        kCmdStart = 32868,
        kCmdNext = 32869,
        kCmdClosePrevious = 32870,
        kCmdOpen = 32871,
        kCmdPrevious = 32872,
        kCmdStop = 32873,
        kFilterBox = 33107,
        kPauseBox = 33108,
    };

    CMyBrowserBar() = default;
    ~CMyBrowserBar() override;

    // The five settings taken before the window is made; written back into
    // them when it is destroyed. Without settings the defaults of an empty
    // bar are kept.
    void SetSettings(CDefault* pSettings);

    void FillCombos();
    // Rebuilds the list from folder and filter (on the UI thread).
    void FillList();
    // Opens every selected file; TRUE when at least one document opened.
    BOOL OpenSelected();
    static void SelectListItem(CListCtrl* pList, int nIndex, BOOL bSelect, BOOL bExclusive);
    void StartSlideShow();
    void StopSlideShow();
    // A folder chosen in the tree (the tree's selection change).
    void OnFolderSelected(const std::string& folder);
    // The filter box's text changed or another entry was chosen.
    void OnFilterChanged(const CString& text);
    // Another entry of the pause box was chosen.
    void OnPauseChanged(const CString& text);
    // The toolbar's commands and their states, routed by the main frame.
    void OnBarCommand(UINT nID);
    void OnUpdateBarCommand(CCmdUI* pCmdUI);
    BOOL IsCommandEnabled(UINT nID) const;

    // The list's click at an item (-1: empty space) and double click.
    void OnListClick(int nItem);
    void OnListDoubleClick(int nItem);

    // Held by the fill worker before it reads, so that tests can hold it
    // back; runs on the worker (copied there as a value).
    std::function<void()> m_fillGate;
    std::weak_ptr<CBrowserFillChannel> FillChannel() const { return m_pFillChannel; }

    CFolderTree m_wndTree;
    CMyBCGPToolBar m_wndToolBar;
    CMyBrowserList m_wndList;
    CImageList m_smallImages;

    CString m_strFolder;
    CString m_strFilter = "*.*";
    CString m_strLastOpened;
    int m_nCurrent = -1;
    BOOL m_bClosePrevious = FALSE;
    int m_nPause = 3;
    BOOL m_bBusy = TRUE;
    std::vector<int> m_queue;
    size_t m_nQueuePos = 0; // m_queue.size(): the end
    BOOL m_bToEnd = FALSE;
    BOOL m_bRunning = FALSE;
    BOOL m_bSavedClosePrevious = FALSE;
    // The two boxes' entries and texts.
    std::vector<CString> m_filterEntries, m_pauseEntries;
    CString m_strFilterText, m_strPauseText;
    // The slide-show timer's period when last started, in milliseconds.
    UINT m_nSlidePeriod = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnListClickNotify(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnListDblClkNotify(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnFillDone(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ApplyNames(const std::vector<std::string>& names);
    void RestoreCurrent(int nRemembered);
    void ShowQueueEntry();
    void EndShow();
    void AddQueueToSelection();
    void ClearQueue();
    void SetFilterText(const CString& text);
    int IconForFile(const CString& path);
    void StartFill();

    CDefault* m_pSettings = nullptr;
    int m_nRememberedIndex = -1;
    std::shared_ptr<CBrowserFillChannel> m_pFillChannel;
};
