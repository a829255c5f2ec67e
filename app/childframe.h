// The window of one open document: an MDI child, always maximised, with a tab
// control at the bottom between itself and the view (the tabs share their row
// with the view's horizontal scroll bar). Activating a tab shows that page of
// the document; the title shows the modified marker and, for documents of
// several pages, the current page and the page count.
#pragma once

#include "platform/uikit/uikit.h"
#include "view/viewhost.h"

class CChildFrame : public CBCGPMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    // The window style every child frame gets: child, visible, maximised,
    // caption, system menu, sizing border, minimise and maximise boxes and
    // the document name in the title.
    static constexpr DWORD kStyle = 0x51CF8000;
    static constexpr UINT kPageTabsId = 1;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Shows the frame maximised whatever is asked, and gives the view its tab.
    void ActivateFrame(int nCmdShow = -1) override;
    BOOL DestroyWindow() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    ~CChildFrame() override;
    // The icon its MDI tab shows: the desktop's small icon of the document's
    // file type (asked once, then kept), or the window's own small icon while
    // the document has no content.
    HICON GetFrameIcon() override;

    // " *" when modified, then " (c-n)" with the 1-based current page c and
    // the page count n when there are several pages.
    static CString TitleSuffix(BOOL bModified, int nCurrentPage, int nPageCount);
    // Decorates the title again when the modified marker or the page differ
    // from what it shows (a change that did not retitle the document).
    void RefreshTitle();

    CBCGPTabWnd m_wndPageTabs;
    // The page tabs as the view fills and follows them (layouts of a drawing,
    // pages of a document with layouts): every tab shows the frame's view.
    IViewTabStrip& PageTabs() { return m_pageStrip; }
    // The frame's view, set when the frame is activated.
    CView* m_pView = nullptr;
    // The tab last activated: -10 before the first notice, -9 after it.
    int m_nCurrentTab = -10;
    BYTE m_bClosing = 0;
    // The file-type icon, once asked (owned).
    HICON m_hFileIcon = nullptr;
    // The decoration the title shows.
    CString m_strShownSuffix;

protected:
    class CPageStrip : public IViewTabStrip {
    public:
        explicit CPageStrip(CChildFrame& frame) : m_frame(frame) {}
        // The kit's tab row carries no scroll bar: the view keeps its own.
        CWnd* GetScrollWnd() override { return nullptr; }
        int GetTabCount() override { return m_frame.m_wndPageTabs.GetTabsNum(); }
        CString GetTabLabel(int index) override { return m_frame.m_wndPageTabs.GetTabLabel(index); }
        void SetTabLabel(int index, const CString& label) override { m_frame.m_wndPageTabs.SetTabLabel(index, label); }
        void Reset() override;
        void AddTab(const CString& label) override;
        // Goes through the frame's tab notice, which shows that page.
        void SetActiveTab(int index) override { m_frame.m_wndPageTabs.SetActiveTab(index); }
        void RecalcLayout() override;
        void Show(BOOL bShow) override;

    private:
        CChildFrame& m_frame;
    };
    CPageStrip m_pageStrip{*this};

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // A press in the frame (its view's included) makes the view the active
    // one, unless the answer is not to activate.
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    // A page tab is about to become active (wParam its index); 0 allows it.
    afx_msg LRESULT OnChangingActiveTab(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
