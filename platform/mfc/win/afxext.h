// Control bars that dock on a frame (CToolBar in CDockBar rows, or floating
// in a small frame of their own), tool tips, and the modules whose resources
// the framework looks up (extension modules with CDynLinkLibrary).
//
// Docking. CFrameWnd::EnableDocking makes a dock bar for each side asked (a
// child of the frame with the side's AFX_IDW_DOCKBAR_* id; the frame lays out
// the top and bottom bars above and below its view, the left and right ones
// beside it). DockControlBar moves a bar into a dock bar, FloatControlBar
// into a CMiniDockFrameWnd (a caption-less pop-up owned by the frame that
// paints its own caption with a close box, a float dock bar inside it holding
// the bar). So a docked bar's parent is a dock bar whose parent is the frame;
// a floating bar's parent's parent is the small frame. The user drags a
// toolbar by its gripper (or the small frame by its caption): released over a
// side's dock zone (within kDockZone pixels of that edge of the frame's client
// area) it docks there, elsewhere it floats with its top-left corner where it
// was dragged to. A double click on the small frame's caption docks the bar
// where it was last docked; its close box sends WM_CLOSE, which hides the bar.
//
// Toolbars. Buttons are laid out in one row (a column in a left or right dock
// bar); each has its command id (0 for a separator), style (TBSTYLE_*),
// state (TBSTATE_*) and image. The images come from the normal image list,
// the hovered enabled button's from the hot list when one is set. Clicks post
// WM_COMMAND (id, BN_CLICKED, the bar) to the notification window: the one set
// with CToolBarCtrl::SetOwner, else the bar's owner frame; a WM_COMMAND or
// WM_NOTIFY that reaches the bar itself goes on to its owner frame. A
// drop-down button (TBSTYLE_DROPDOWN) sends TBN_DROPDOWN (NMTOOLBAR) when its
// arrow is pressed (with TBSTYLE_EX_DRAWDDARROWS; without it, any press on the
// button). The frame's idle update asks the owner frame's command routing for
// each button's enabled and checked state. With CBRS_TOOLTIPS a button the
// pointer rests on shows its tip (the text after the '\n' of its command's
// string); with CBRS_FLYBY the frame's message line shows the prompt (before
// the '\n') while the pointer is over it.
#pragma once

#include <vector>

#include "afxcmn.h"
#include "afxwin.h"

// Dock bar ids and styles of control bars.
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F
#define CBRS_FLOATING 0x0001L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ALL 0x0040FFFFL

// Toolbar button styles, states and notifications.
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBBS_BUTTON TBSTYLE_BUTTON
#define TBBS_SEPARATOR TBSTYLE_SEP
#define TBBS_CHECKBOX TBSTYLE_CHECK
#define TBBS_CHECKED 0x0100   // a state, kept in the high byte of the button style
#define TBBS_PRESSED 0x0200
#define TBBS_DISABLED 0x0400
#define TBN_FIRST (0U - 700U)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBDDRET_DEFAULT 0

struct TBBUTTON {
    int iBitmap = 0;
    int idCommand = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    DWORD_PTR dwData = 0;
    INT_PTR iString = 0;
};
struct NMTOOLBAR {
    NMHDR hdr;
    int iItem = 0;   // the command id of the button
    TBBUTTON tbButton;
    int cchText = 0;
    LPTSTR pszText = nullptr;
    RECT rcButton{};   // in the bar's client coordinates
};
using LPNMTOOLBAR = NMTOOLBAR*;

class CDockBar;
class CToolBar;
class CToolTipCtrl;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;
    // The size the bar needs in a row (bHorz) or a column.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle);
    // The sides this bar may dock on (CBRS_ALIGN_*).
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }
    BOOL IsFloating() const;
    // Whether the bar itself is shown (its dock bar or small frame may not be).
    BOOL IsVisible() const { return (GetStyle() & WS_VISIBLE) != 0; }
    CFrameWnd* GetDockingFrame() const;   // the small frame while floating, else the dock site
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    DWORD m_dwStyle = 0;       // CBRS_* bits
    DWORD m_dwDockStyle = 0;   // sides it may dock on
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;   // the dock bar that holds it
    UINT m_nLastDockBarID = AFX_IDW_DOCKBAR_TOP;   // where it was docked last

protected:
    // The style bits of a control bar that are the window's own.
    static DWORD WindowStyle(DWORD dwStyle) { return dwStyle & ~CBRS_ALL; }
};

// A row or column of bars along one side of a frame, or the content of a small frame.
class CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // Places the bars in the rectangle the frame gives (client coordinates of the dock bar).
    void LayoutBars();
    BOOL IsHorizontal() const { return (m_dwStyle & CBRS_ORIENT_HORZ) != 0; }
    void AddBar(CControlBar* pBar);
    void RemoveBar(CControlBar* pBar);
    std::vector<CControlBar*> m_bars;
    BOOL m_bFloating = FALSE;
    BOOL m_bAutoDelete = FALSE;   // made by the frame, deleted with its window
    void PostNcDestroy() override;
    afx_msg void OnPaint();

protected:
    DECLARE_MESSAGE_MAP()
};

// The small frame a floating bar lies in.
class CMiniDockFrameWnd : public CFrameWnd {
    DECLARE_DYNAMIC(CMiniDockFrameWnd)
public:
    static constexpr int kCaption = 16;   // the caption strip's height
    BOOL Create(CFrameWnd* pDockSite, CPoint topLeft);
    // Sizes the frame around its bar.
    void RecalcLayout(BOOL bNotify = TRUE) override;
    CRect CloseBoxRect() const;   // client coordinates
    void PostNcDestroy() override { delete this; }
    CDockBar m_wndDockBar;
    CFrameWnd* m_pDockSite = nullptr;
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);

protected:
    BOOL m_bDragging = FALSE;
    CPoint m_ptGrab;   // where the caption was taken, client coordinates
    DECLARE_MESSAGE_MAP()
};

// The button part of a toolbar window, as the toolbar control shows it; a
// CToolBar's GetToolBarCtrl is this view of the same window.
class CToolBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolBarCtrl)
public:
    ~CToolBarCtrl() override;
    CImageList* SetImageList(CImageList* pImageList);   // not owned; returns the previous one
    CImageList* GetImageList() const;
    CImageList* SetHotImageList(CImageList* pImageList);
    CImageList* GetHotImageList() const;
    DWORD SetExtendedStyle(DWORD dwExStyle);
    DWORD GetExtendedStyle() const;
    // The window notifications and commands go to (TB_SETPARENT); returns the previous one.
    CWnd* SetOwner(CWnd* pWnd);
    int GetButtonCount() const;
    BOOL GetButton(int nIndex, TBBUTTON* pButton) const;
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const;
    int CommandToIndex(UINT nID) const;
    BOOL EnableButton(int nID, BOOL bEnable = TRUE);
    BOOL CheckButton(int nID, BOOL bCheck = TRUE);
    BOOL IsButtonEnabled(int nID) const;
    BOOL IsButtonChecked(int nID) const;
    BOOL SetState(int nID, UINT nState);
    int GetState(int nID) const;
    CToolBar* Bar() const;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    // The buttons of toolbar resource nID (AFX_TOOLBARRESOURCE) with its
    // button size; the bitmap of the same id, when there is one, becomes the
    // bar's own image list. FALSE when there is no such resource.
    BOOL LoadToolBar(UINT nIDResource);
    // Buttons by command id, ID_SEPARATOR (0) for a separator; image i for the i-th button.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;   // style in the low word, TBBS_* states above
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    CToolBarCtrl& GetToolBarCtrl() const { return const_cast<CToolBarCtrl&>(m_ctrl); }
    // The button under a client point (-1 none) and whether the point is on its drop-down arrow.
    int HitTest(CPoint pt, BOOL* pbOnArrow = nullptr) const;
    int GetHotItem() const { return m_nHot; }
    CToolTipCtrl* GetToolTips() const { return m_pTip; }   // with CBRS_TOOLTIPS; the bar's

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    struct Button {
        UINT id = 0;
        UINT style = TBSTYLE_BUTTON;
        UINT state = TBSTATE_ENABLED;
        int image = 0;
    };
    std::vector<Button> m_buttons;
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    CImageList* m_pImages = nullptr;
    CImageList* m_pHotImages = nullptr;
    CImageList m_ownImages;   // from LoadToolBar's bitmap
    DWORD m_dwCtrlStyle = 0;
    DWORD m_dwExStyle = 0;
    HWND m_hWndNotify = nullptr;
    static constexpr int kGripper = 8;
    static constexpr int kSeparator = 8;
    static constexpr int kArrow = 12;
    static constexpr UINT_PTR kTipTimer = 0xE8F0;
    static constexpr UINT kTipDelay = 500;

    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();

protected:
    CToolBarCtrl m_ctrl;
    int m_nHot = -1;       // the button under the pointer
    int m_nPressed = -1;   // the button pressed and held
    BOOL m_bDragging = FALSE;
    CPoint m_ptGrab;       // where the drag took the bar, client coordinates
    CToolTipCtrl* m_pTip = nullptr;   // owned, made for CBRS_TOOLTIPS
    CRect ButtonRect(int nIndex) const;
    CWnd* NotifyWindow() const;
    void SetHot(int nIndex);
    DECLARE_MESSAGE_MAP()
};

// The user let go of a dragged bar at a screen point: it docks on the side
// whose zone holds the point, else floats with its top-left corner at
// topLeft. Used by the toolbar and the small frame.
void AfxDropControlBar(CControlBar* pBar, CPoint screenPt, CPoint topLeft);
constexpr int kDockZone = 32;

// A toolbar resource: the button size and the command ids (0 for a separator).
struct AFX_TOOLBARRESOURCE {
    int cx = 16, cy = 15;
    std::vector<UINT> ids;
};
void AfxAddToolBarResource(CResourceTable& table, UINT nID, const AFX_TOOLBARRESOURCE& bar);
const AFX_TOOLBARRESOURCE* AfxFindToolBarResource(UINT nID);

// ---------------------------------------------------------------------------
// Tool tips. A tip control is a caption-less pop-up owned by its window; its
// tools are rectangles of windows with a text. RelayEvent hands it the mouse
// messages of a tool's window: a pointer that rests InitialDelay ms on a tool
// shows its text (painted, next to the pointer), a move off the tool, a button
// or the AutoPop time hides it.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTF_IDISHWND 0x0001
#define TTF_SUBCLASS 0x0010
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTM_RELAYEVENT (WM_USER + 7)

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // A tool over lpRectTool of pWnd (its whole client area when null).
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    void Activate(BOOL bActivate);
    void SetDelayTime(DWORD dwDuration, int iTime);
    int GetDelayTime(DWORD dwDuration) const;
    int SetMaxTipWidth(int iWidth);
    void RelayEvent(LPMSG lpMsg);
    void Pop();   // hides the tip now
    // The tip shown (its text; empty while hidden).
    CString ShownText() const { return m_bShown ? m_strShown : CString(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    struct Tool {
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        CRect rect;
        BOOL whole = TRUE;
        CString text;
    };
    std::vector<Tool> m_tools;

    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

protected:
    Tool* Find(HWND hwnd, UINT_PTR id);
    const Tool* Find(HWND hwnd, UINT_PTR id) const;
    void Show(const Tool& tool, CPoint screenPt);
    BOOL m_bActive = TRUE;
    BOOL m_bShown = FALSE;
    CString m_strShown;
    int m_nOver = -1;   // the tool under the pointer
    CPoint m_ptOver;   // screen
    int m_nInitial = 500, m_nAutoPop = 5000, m_nReshow = 100, m_nMaxWidth = -1;
    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------
// Modules and their resources. Every module (the program, or a shared
// library found with GetModuleHandle) has a resource table of its own;
// AfxGetResources is the current resource handle's. A lookup in it that finds
// nothing goes on through the tables of the extension modules
// (CDynLinkLibrary, oldest first) and ends with the program's.
void AfxSetResourceHandle(HINSTANCE hInstResource);
CResourceTable& AfxGetModuleResources(HINSTANCE hModule);

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized = FALSE;
    HMODULE hModule = nullptr;
    HMODULE hResource = nullptr;
};
// FALSE for no module.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Deletes the module's CDynLinkLibrary objects.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// Puts an extension module's resources in the lookup chain while it lives.
class CDynLinkLibrary : public CCmdTarget {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    ~CDynLinkLibrary() override;
    HMODULE m_hModule = nullptr;
    HMODULE m_hResource = nullptr;
    BOOL m_bSystem = FALSE;
};
// The extension modules in lookup order.
const std::vector<CDynLinkLibrary*>& AfxGetDynLinkLibraries();
