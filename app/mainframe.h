// The main window: an MDI frame of the UI kit with its ribbon (application
// button, backstage view, the tabs "&Start", "&Tools" and "S&ettings", the
// context tab "Objects", the quick access toolbar and the Help button), the
// ribbon status bar, three docking bars and the caption bar.
#pragma once

#include <memory>
#include <vector>

#include "app/apphosts.h"
#include "app/dockbars.h"
#include "app/frameutil.h"
#include "app/ribbonelements.h"
#include "app/selectioninfo.h"
#include "app/tooltips.h"
#include "platform/uikit/uikit.h"

class CDefault;
class CEntityText;
class CQentXPView;

// The process-wide GDI+ token: the view's drawing starts GDI+ once, on first
// need, and keeps the token here; the main frame's destructor shuts GDI+ down
// with it and clears it. 0 while GDI+ is not started.
extern ULONG_PTR g_nGdiplusToken;

// The classic status bar, kept by the frame and never created (ribbon mode).
class CMyStatusBar : public CWnd {
    DECLARE_DYNAMIC(CMyStatusBar)
};

// While building the ribbon: an image index and the icon of that image,
// made from a bitmap resource appended to an image list (or to a category's
// list). The last list or category used is remembered for the next one made
// without. The destructor destroys the icon.
class CRibbonIcon {
public:
    // Appended to the list, or to the remembered one when pList is null.
    CRibbonIcon(UINT nBitmapID, CImageList* pList);
    // Appended to the category's large (32 x 32) or small (16 x 16) list, or
    // to the remembered category's when pCategory is null.
    CRibbonIcon(UINT nBitmapID, CBCGPRibbonCategory* pCategory, BOOL bLarge);
    // Appended to the ribbon's backstage category in backstage mode, else to
    // its main category, else to the remembered category; the icon is a copy.
    CRibbonIcon(UINT nBitmapID, CBCGPRibbonBar* pRibbon);
    ~CRibbonIcon();
    CRibbonIcon(const CRibbonIcon&) = delete;
    CRibbonIcon& operator=(const CRibbonIcon&) = delete;
    int m_nIndex = -1;
    HICON m_hIcon = nullptr;
    // Forgets the remembered list, category and ribbon (their owner goes).
    static void Forget();
    // Gives the icon away (the caller destroys it).
    HICON Detach() {
        HICON h = m_hIcon;
        m_hIcon = nullptr;
        return h;
    }
};

// The frame is the tooltips' picture source: CMyToolTipCtrl asks the main
// window for the picture of the command under the pointer. The hosts reach
// its view services through the main window (IMainWindow).
class CMainFrame : public CBCGPMDIFrameWnd, public CTooltipImageSource, public IMainWindow {
    DECLARE_DYNCREATE(CMainFrame)
public:
    // Ids of the frame's windows and timers.
    static constexpr UINT kRibbonBarId = 59398;
    static constexpr UINT kStatusBarId = 59393;
    static constexpr UINT kCaptionBarId = 32947;
    static constexpr UINT kSymbolBarId = 33117;
    static constexpr UINT kBrowserBarId = 33106;
    static constexpr UINT kPaperBarId = 33209;
    static constexpr UINT kContextId = 33132;
    static constexpr UINT kContextTimer = 4003;
    static constexpr UINT kSymbolDragTimer = 4001, kFileDragTimer = 4002, kPaperDragTimer = 4005;

    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame window with its ribbon and bars (OnCreate), empties
    // the page combo, adds the default user tools and lays the frame out once
    // more; FALSE when the window cannot be created.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* pParentWnd = nullptr,
                   CCreateContext* pContext = nullptr) override;

    // A DDE command (WM_DDE_EXECUTE) is taken here: one of more than
    // kDdeCommandMax characters is answered "rejected", one that arrives
    // while a modal dialog disables the frame "busy", neither is executed;
    // the rest is answered "accepted" and goes to the application's
    // OnDDECommand.
    static constexpr size_t kDdeCommandMax = 519;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The document windows' titles follow their modified marker and page,
    // then the command states and the MDI tabs.
    void OnIdleUpdateCmdUI() override;
    void TakeDdeCommand(WPARAM wParam, LPARAM lParam);

    // The page combo's text typed or chosen: the 0-based page to go to, or -1
    // for none (no positive number, the current page); past the last page
    // the last.
    static int TypedPageTarget(const CString& text, int nCurrentPage, int nPageCount);
    // The page combo (388) goes to the page typed, then the message takes
    // the kit's routing.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The caption shows the active document window's title with its marks
    // (modified, page), as a maximised document window's caption does.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // The objects tab takes its commands before the frame's routing.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The key commands Z (magnifier), S (snap), P (polyline) and Del: while
    // the focus is in the browser's filter box or the page combo they type
    // 'z', 's', 'p' or Delete there instead.
    static constexpr UINT kCmdPolylineKey = 135, kCmdSnapKey = 33058, kCmdMagnifierKey = 33060, kCmdDeleteKey = 32773;
    // P flips the polyline mode, S the snap mode (the settings "Polyline"
    // and "VectorSnap"), Z opens or closes the view's looking glass; each
    // gives the view the focus. Del is the view's delete command.
    BOOL ForwardKeyToFocusedBox(UINT nID);
    void OnKeyCommand(UINT nID);
    void OnUpdateKeyCommand(CCmdUI* pCmdUI);
    // The key command's state: all need a view of the program showing a
    // document with content; P and S are checked while their mode is on; Z
    // is enabled while the tool is in one of its steps (the glass works only
    // then) and checked while the view wants the glass; Del needs the raster
    // selection tool on a raster that may be edited, or the vector selection
    // tool with a selected set. *pCheck is -1 when the check stays as it is.
    BOOL KeyCommandEnabled(UINT nID, int* pCheck);
    CQentXPView* ActiveProgramView();

    // IMainWindow.
    CQentXPView* GetActiveProgramView() override { return ActiveProgramView(); }
    IViewTabStrip* GetPageTabsOf(CView* view) override;
    void RunFrameCommand(UINT id) override;
    void SetClosePreviousOnOpen(BOOL on) override { m_wndBrowserBar.m_bClosePrevious = on; }
    // Menu 142 ("Rightclic") as the current tool trims it, shown through the
    // kit's context-menu manager with the frame as its owner, when the tool
    // accepts it; FALSE when it did not show.
    BOOL ShowViewContextMenu(CQentXPView* view, const POINT& screen) override;
    void PaintEmptyBackground(CDC* dc, CBitmap& cache, const RECT& rect, BOOL logo) override {
        DrawEmptyBackground(dc, cache, rect, logo);
    }
    // The empty area's background, also around a page in the view: a
    // gradient from 0xF0F0F0 at the bottom to 0xFEFEFE at the top, bitmap
    // 155 tiled over it and with bLogo bitmap 623 in the centre, white
    // transparent in both (a bitmap the program does not hold is left out).
    // The rendering is kept in the cache bitmap while the size stays.
    static void DrawEmptyBackground(CDC* pDC, CBitmap& cache, const RECT& rect, BOOL bLogo);
    // The empty MDI client: the space inside the bars, with the logo.
    BOOL OnEraseMDIClientBackground(CDC* pDC) override;

    // A document tab's tooltip: the tab's label cut to the name of the file
    // whose name (ignoring case) the label starts with, the document's
    // information as the description; the last matching document wins.
    afx_msg LRESULT OnGetTabTooltip(WPARAM wParam, LPARAM lParam);
    // The docking bars' own toolbars reset to their resource (wParam): the
    // browser bar's (156) gets its filter and pause boxes, the symbol bar's
    // (535) its name box.
    afx_msg LRESULT OnResetToolbar(WPARAM wParam, LPARAM lParam);
    // Ribbon mode has no toolbar menus.
    afx_msg LRESULT OnToolbarContextMenu(WPARAM, LPARAM) { return 0; }
    // The customisation dialog's help button opens the help.
    afx_msg LRESULT OnCustomizeHelp(WPARAM wParam, LPARAM lParam);

    // The timers (app/dragtimers.cpp): each tick of the drag timers 4001,
    // 4002 or 4005 reads the left button and the cursor; while the button is
    // held the drag picture follows and the timer runs again in 10 ms, else
    // the drop. 4003 refreshes the objects tab and then, as every other tick,
    // ends with the framework's handling.
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    void FollowDrag(UINT nTimer);
    // A symbol released over the active view: one picture on layer
    // "Symbols" centred on the cursor, one undo step; TRUE when added.
    BOOL DropSymbol(const POINT& screen);
    // Browser files released inside the frame but outside the browser bar
    // open; TRUE when one did.
    BOOL DropFiles(const POINT& screen);
    // A paper template released over the active view: its texts edited
    // (Cancel reloads the paper folder and inserts nothing), then the sheet
    // on layer "PaperViews" with its margins and texts, one undo step.
    BOOL DropPaper(const POINT& screen);
    // The layout attributes of a dropped template: IDOK or IDCANCEL.
    virtual INT_PTR EditPaperAttributes(std::vector<CEntityText*>& texts);
    // The active view when the screen point lies on it and it shows a
    // drawing with a vector database; else null.
    CQentXPView* DropTargetView(const POINT& screen);
    // Files dropped from the desktop open, each as the application opens it.
    afx_msg void OnDropFiles(HANDLE hDropInfo);
    // The toolbar commands of the browser bar (32868 to 32873) and the
    // symbol bar (33119, 33120).
    void OnBarCommand(UINT nID);
    void OnUpdateBarCommand(CCmdUI* pCmdUI);

    // The docking bar of a toggle command (33106, 33117, 33209), else null.
    CBCGPDockingControlBar* ToggledBar(UINT nID);

    // The ribbon-mode creation (the end of OnCreate): 0, or -1 when the ribbon
    // bar, a docking bar or the caption bar cannot be created (the steps after
    // the failed one are not carried out).
    int CreateRibbonAndBars();

    // TRUE when the focus is the browser bar's filter combo 33107 (the combo
    // window is stored in *ppWnd when given).
    BOOL IsFilterComboFocused(CWnd** ppWnd = nullptr);
    // TRUE when the focus is the page combo 388: the ribbon status bar's in
    // ribbon mode, else the classic page toolbar's.
    BOOL IsPageComboFocused(CWnd** ppWnd = nullptr);
    // The active MDI child, or this frame when none is active.
    CFrameWnd* GetActiveFrame() override;
    // Opens the help file; the arguments are not used.
    virtual void HtmlHelp(DWORD_PTR dwData, UINT nCmd = 0x000F);
    // The picture of an enhanced tooltip (command id, or the document tab set
    // by SetTabTooltip when bTab); null for none.
    CBCGPToolBarImages* GetTooltipImage(UINT nID, BOOL bTab) override;
    void SetTabTooltip(CDocument* pDoc, int nIndex) {
        m_pTabTooltipDoc = pDoc;
        m_nTabTooltipIndex = nIndex;
        m_tooltipImages.SetTabTooltip(pDoc, nIndex);
    }

    // The program settings the creation reads ("DisableFunctions",
    // "PaperPath"); with none no bar is disabled and the paper path is empty.
    // The polyline and snap modes are kept in them.
    CDefault* m_pSettings = nullptr;
    // The folder of the program file (ends with '/'); the paper bar's folder
    // is "PaperViews/" in it when the "PaperPath" setting is empty.
    CString m_strProgramFolder;

    // Members in declaration order --------------------------------------------
    CDocument* m_pTabTooltipDoc = nullptr;
    int m_nTabTooltipIndex = -1;
    CTooltipImageCache m_tooltipImages;
    CBCGPCaptionBar m_wndCaptionBar;
    BYTE m_bFrameReady = 0;
    BYTE m_bStatusSuppressed = 0;
    BYTE m_bMDITabsOn = 0;
    CMySymbolBar m_wndSymbolBar;
    CMyBrowserBar m_wndBrowserBar;
    CMyPaperBar m_wndPaperBar;
    CMyStatusBar m_wndStatusBar;
    CBCGPMenuBar m_wndMenuBar;
    CBCGPToolBar m_wndToolBars1to9[9];
    CBCGPToolbarComboBoxButton* m_pToolbarPageCombo = nullptr;
    std::unique_ptr<CBCGPToolBar> m_wndToolBars10to16[7];
    CMyRibbonBar m_wndRibbonBar;
    CBCGPRibbonMainButton m_MainButton;
    CBCGPRibbonCategory* m_pContextTab = nullptr;
    CMyRibbonStatusBar m_wndRibbonStatusBar;
    CBCGPRibbonComboBox* m_pRibbonPageCombo = nullptr;
    BOOL m_bRibbonMode = FALSE;
    CSelectionInfo m_selection;
    int m_nContextCounter = 0;
    BYTE m_bContextShown = 0;
    // The objects tab's refresh and commands on the members above.
    CObjectsTab m_objectsTab{*this};
    int m_nProgress = -1;
    CBCGPToolBarImages m_UserImages;
    BYTE m_bPageComboDirty = 1;
    CString m_strLastLayer;
    CBitmap m_bmpBackground;
    // The image list of the docking bars' icons (bitmap 541).
    CImageList m_barIcons;
    // The panels' collapsed-panel icons, destroyed with the frame.
    std::vector<HICON> m_panelIcons;

protected:
    void CreateBackstage();
    void CreateStartCategory();
    void CreateToolsCategory();
    void CreateSettingsCategory();
    void CreateObjectsCategory();
    void CreateRibbonStatusBar();
    // Creates one docking bar with image nIcon of the bar icons as its small
    // icon; FALSE when its window cannot be created.
    virtual BOOL CreateDockingBar(CBCGPDockingControlBar& bar, UINT nCaptionID, LPCTSTR lpszCaption, const CRect& rect, UINT nID,
                                  int nIcon);
    // The paper bar's folder: the "PaperPath" setting or "PaperViews/" beside
    // the program file.
    CString PaperFolder() const;

    // Command 33212 leaves the backstage view.
    void OnCloseBackstage();
    // The ids that stay enabled whatever the state (status-bar panes, the
    // browser's pause box, the symbol bar's box and commands, the objects
    // tab's patterns, the Help button, 33212).
    void OnUpdateAlwaysEnabled(CCmdUI* pCmdUI);
    // Opens or closes the view's looking glass.
    void ToggleMagnifier(CQentXPView* pView);
    // The kit's options, the look, docking and MDI tabs, then the ribbon and
    // bars; -1 when the kit's frame or the ribbon cannot be made.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnDdeExecuteMessage(WPARAM wParam, LPARAM lParam);
    void GoToTypedPage();
    void DocumentPosition(int* pIndex, int* pCount);
    // 389 and 390: the previous and the next document window.
    void OnPreviousDocument();
    // "Compare drawing" (33101): two open drawings compared (app/comparecmd.h).
    void OnCompareDrawing();
    // Enabled while two or more open documents have a file (the drawings the
    // comparison dialog offers).
    void OnUpdateCompareDrawing(CCmdUI* pCmdUI);
    void OnNextDocument();
    void OnUpdatePreviousDocument(CCmdUI* pCmdUI);
    void OnUpdateNextDocument(CCmdUI* pCmdUI);
    // 388 while no document takes its update: the page combo is emptied and
    // disabled; with a document it is enabled while it lists two or more pages.
    void OnUpdatePageCombo(CCmdUI* pCmdUI);
    // 33106, 33117, 33209: a docking bar shown or hidden (an auto-hide tab at
    // the left from a hidden bar); enabled while the bar exists, checked
    // while it is shown or auto-hidden.
    void OnToggleBar(UINT nID);
    void OnUpdateToggleBar(CCmdUI* pCmdUI);
    // 59393 "Status Row": the ribbon status bar shown or hidden.
    void OnStatusRow();
    void OnUpdateStatusRow(CCmdUI* pCmdUI);
    // A user tool's command runs the tool.
    void OnUserTool(UINT nID);
    // The frame is redrawn whole and the active document publishes its page
    // controls again when it has before.
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // 33130: the update dialog for product 404, modal.
    void OnSearchForUpdates();
    // 32949: the list of the open document windows.
    void OnWindowsDialog();
    // The help commands (topics, default help, help, context help) open the
    // program's help.
    void OnHelpCommand(UINT nID);
    DECLARE_MESSAGE_MAP()
};
