/*
 * Builds the main frame's windows and routes its messages and commands to their handlers.
 * CreateRibbonAndBars makes the ribbon, the status bar and the docking bars in a fixed order and
 * sets m_bFrameReady at its end. The message map uses range entries even for single ids where one
 * handler serves several commands, because such a handler receives the id. The CRibbonIcon
 * constructors share three remembered pointers, so a null argument means the list, category or
 * ribbon of an earlier call. The frame's destructor clears those pointers and releases the icons
 * the frame holds.
 */
#include "app/mainframe.h"

#include "app/backstagepages.h"
#include "app/comparecmd.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/ribbonlist.h"
#include "app/splashwnd.h"
#include "gdiplus.h"
#include "output/dialogs/comparedlg.h"
#include "platform/winapi/dde.h"
#include "platform/gdi/dc.h"

// Zero means that GDI+ is not running; the frame's destructor shuts it down only for a nonzero
// token.
ULONG_PTR g_nGdiplusToken = 0;

// The status bar gets run-time type information only. The frame's DYNCREATE below also lets the
// framework create it from its runtime class, which needs a constructor without arguments.
IMPLEMENT_DYNAMIC(CMyStatusBar, CWnd)
IMPLEMENT_DYNCREATE(CMainFrame, CBCGPMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CBCGPMDIFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_COMMAND_RANGE(32937, 32946, &CMainFrame::OnUserTool)
    ON_MESSAGE(WM_DDE_EXECUTE, &CMainFrame::OnDdeExecuteMessage)
    ON_COMMAND_RANGE(CMainFrame::kBrowserBarId, CMainFrame::kBrowserBarId, &CMainFrame::OnToggleBar)
    ON_COMMAND_RANGE(CMainFrame::kSymbolBarId, CMainFrame::kSymbolBarId, &CMainFrame::OnToggleBar)
    ON_COMMAND_RANGE(CMainFrame::kPaperBarId, CMainFrame::kPaperBarId, &CMainFrame::OnToggleBar)
    ON_UPDATE_COMMAND_UI(CMainFrame::kBrowserBarId, &CMainFrame::OnUpdateToggleBar)
    ON_UPDATE_COMMAND_UI(CMainFrame::kSymbolBarId, &CMainFrame::OnUpdateToggleBar)
    ON_UPDATE_COMMAND_UI(CMainFrame::kPaperBarId, &CMainFrame::OnUpdateToggleBar)
    ON_COMMAND(CMainFrame::kStatusBarId, &CMainFrame::OnStatusRow)
    ON_UPDATE_COMMAND_UI(CMainFrame::kStatusBarId, &CMainFrame::OnUpdateStatusRow)
    ON_COMMAND_RANGE(CMainFrame::kCmdPolylineKey, CMainFrame::kCmdPolylineKey, &CMainFrame::OnKeyCommand)
    ON_COMMAND_RANGE(CMainFrame::kCmdSnapKey, CMainFrame::kCmdSnapKey, &CMainFrame::OnKeyCommand)
    ON_COMMAND_RANGE(CMainFrame::kCmdMagnifierKey, CMainFrame::kCmdMagnifierKey, &CMainFrame::OnKeyCommand)
    ON_COMMAND_RANGE(CMainFrame::kCmdDeleteKey, CMainFrame::kCmdDeleteKey, &CMainFrame::OnKeyCommand)
    ON_UPDATE_COMMAND_UI(CMainFrame::kCmdPolylineKey, &CMainFrame::OnUpdateKeyCommand)
    ON_UPDATE_COMMAND_UI(CMainFrame::kCmdSnapKey, &CMainFrame::OnUpdateKeyCommand)
    ON_UPDATE_COMMAND_UI(CMainFrame::kCmdMagnifierKey, &CMainFrame::OnUpdateKeyCommand)
    ON_UPDATE_COMMAND_UI(CMainFrame::kCmdDeleteKey, &CMainFrame::OnUpdateKeyCommand)
    ON_COMMAND(389, &CMainFrame::OnPreviousDocument)
    ON_COMMAND(33101, &CMainFrame::OnCompareDrawing)
    ON_UPDATE_COMMAND_UI(33101, &CMainFrame::OnUpdateCompareDrawing)
    ON_COMMAND(390, &CMainFrame::OnNextDocument)
    ON_UPDATE_COMMAND_UI(389, &CMainFrame::OnUpdatePreviousDocument)
    ON_UPDATE_COMMAND_UI(390, &CMainFrame::OnUpdateNextDocument)
    ON_UPDATE_COMMAND_UI(388, &CMainFrame::OnUpdatePageCombo)
    ON_COMMAND(33212, &CMainFrame::OnCloseBackstage)
    ON_COMMAND(33130, &CMainFrame::OnSearchForUpdates)
    ON_COMMAND(32949, &CMainFrame::OnWindowsDialog)
    ON_COMMAND_RANGE(ID_CONTEXT_HELP, ID_DEFAULT_HELP, &CMainFrame::OnHelpCommand)
    ON_COMMAND_RANGE(ID_HELP_FINDER, ID_HELP_FINDER, &CMainFrame::OnHelpCommand)
    ON_WM_SIZE()
    ON_WM_DROPFILES()
    ON_COMMAND_RANGE(32868, 32873, &CMainFrame::OnBarCommand)
    ON_UPDATE_COMMAND_UI_RANGE(32868, 32873, &CMainFrame::OnUpdateBarCommand)
    ON_COMMAND_RANGE(33119, 33120, &CMainFrame::OnBarCommand)
    ON_UPDATE_COMMAND_UI(33120, &CMainFrame::OnUpdateBarCommand)
    ON_REGISTERED_MESSAGE(BCGM_ON_GET_TAB_TOOLTIP, &CMainFrame::OnGetTabTooltip)
    ON_REGISTERED_MESSAGE(BCGM_RESETTOOLBAR, &CMainFrame::OnResetToolbar)
    ON_REGISTERED_MESSAGE(BCGM_TOOLBARMENU, &CMainFrame::OnToolbarContextMenu)
    ON_REGISTERED_MESSAGE(BCGM_CUSTOMIZEHELP, &CMainFrame::OnCustomizeHelp)
    ON_UPDATE_COMMAND_UI(33108, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI(33115, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI_RANGE(33118, 33119, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI_RANGE(33122, 33123, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI(33134, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI_RANGE(33161, 33167, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI(33184, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI(33191, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI(33212, &CMainFrame::OnUpdateAlwaysEnabled)
    ON_UPDATE_COMMAND_UI_RANGE(32817, 32819, &CMainFrame::OnUpdateAlwaysEnabled)
END_MESSAGE_MAP()

// Ribbon icons ----------------------------------------------------------------------

namespace {
// The list, category and ribbon last passed to or found by a CRibbonIcon constructor. They are
// borrowed pointers and keep nothing alive, so they must be forgotten before their targets are
// used again after deletion.
CImageList* s_pLastList = nullptr;
CBCGPRibbonCategory* s_pLastCategory = nullptr;
CBCGPRibbonBar* s_pLastRibbon = nullptr;

// Appends the bitmap to the list and takes the icon of its first image.
void AppendAndExtract(UINT nBitmapID, CImageList* pList, int* pIndex, HICON* pIcon) {
    CString path;
    // Each early return leaves *pIndex and *pIcon untouched, so a failed load keeps the values the
    // members started with.
    if (!pList || !AfxGetResources().GetImagePath(nBitmapID, &path) || path.IsEmpty()) return;
    HBITMAP hBmp = ReadBitmapPng(path);
    if (!hBmp) return;
    CBitmap bmp;
    // The CBitmap takes over the handle and deletes it at the end of the function; the image list
    // holds its own copy of the pixels.
    bmp.Attach(reinterpret_cast<HGDIOBJ>(hBmp));
    // Pure magenta is the mask colour, so pixels of that colour become transparent.
    const int index = pList->Add(&bmp, RGB(255, 0, 255));
    if (index < 0) return;
    *pIndex = index;
    *pIcon = pList->ExtractIcon(index);
}
}  // namespace

// A null list reuses the one remembered from an earlier call. If there has been none,
// AppendAndExtract returns at once and no icon is made.
CRibbonIcon::CRibbonIcon(UINT nBitmapID, CImageList* pList) {
    if (pList) s_pLastList = pList;
    AppendAndExtract(nBitmapID, s_pLastList, &m_nIndex, &m_hIcon);
}

CRibbonIcon::CRibbonIcon(UINT nBitmapID, CBCGPRibbonCategory* pCategory, BOOL bLarge) {
    if (pCategory) s_pLastCategory = pCategory;
    if (!s_pLastCategory) return;
    // The index counts within the large or the small list, depending on bLarge, so the icon must
    // be extracted from that same list.
    m_nIndex = s_pLastCategory->AddImageResource(nBitmapID, bLarge);
    CImageList& list = bLarge ? s_pLastCategory->GetLargeImages() : s_pLastCategory->GetSmallImages();
    // A negative index means that the image was not added, and m_hIcon is left as it was.
    if (m_nIndex >= 0) m_hIcon = list.ExtractIcon(m_nIndex);
}

CRibbonIcon::CRibbonIcon(UINT nBitmapID, CBCGPRibbonBar* pRibbon) {
    if (pRibbon) s_pLastRibbon = pRibbon;
    if (!s_pLastRibbon) return;
    // In backstage mode the image joins the backstage category, otherwise the main one. If the
    // ribbon has no such category at the moment, the category remembered from an earlier icon is
    // used.
    CBCGPRibbonCategory* pCategory =
        s_pLastRibbon->IsBackstageMode() ? s_pLastRibbon->GetBackstageCategory() : s_pLastRibbon->GetMainCategory();
    if (pCategory) s_pLastCategory = pCategory;
    if (!s_pLastCategory) return;
    // The icon is extracted afresh, a copy the caller may keep.
    m_nIndex = s_pLastCategory->AddImageResource(nBitmapID, TRUE);
    // The image was added as a large one, so it is taken from the large list.
    if (m_nIndex >= 0) m_hIcon = s_pLastCategory->GetLargeImages().ExtractIcon(m_nIndex);
}

// Called when the ribbon goes away. After it, a constructor given null makes no icon until a real
// list, category or ribbon has been passed again.
void CRibbonIcon::Forget() {
    s_pLastList = nullptr;
    s_pLastCategory = nullptr;
    s_pLastRibbon = nullptr;
}

CRibbonIcon::~CRibbonIcon() {
    // The object owns the icon handle it still holds, so a copy of the bare handle does not
    // outlive the object.
    if (m_hIcon) DestroyIcon(m_hIcon);
}

// Construction ------------------------------------------------------------------------

CMainFrame::CMainFrame() {
    // Toolbars 10 to 15 are drop-down toolbars, the 16th a plain one.
    for (int i = 0; i < 7; ++i)
        m_wndToolBars10to16[i] = i < 6 ? std::make_unique<CBCGPDropDownToolBar>() : std::make_unique<CBCGPToolBar>();
}

CMainFrame::~CMainFrame() {
    // The token is cleared after the shutdown so that GDI+ cannot be shut down twice with it.
    if (g_nGdiplusToken) {
        Gdiplus::GdiplusShutdown(g_nGdiplusToken);
        g_nGdiplusToken = 0;
    }
    for (CBCGPDockingControlBar* bar : {static_cast<CBCGPDockingControlBar*>(&m_wndSymbolBar),
                                         static_cast<CBCGPDockingControlBar*>(&m_wndBrowserBar),
                                         static_cast<CBCGPDockingControlBar*>(&m_wndPaperBar)})
        if (bar->m_hIcon) {
            // These icons were extracted for the bars in CreateDockingBar and belong to the frame.
            // The handle is cleared because the bars are members and are destroyed only after this
            // body has run.
            DestroyIcon(bar->m_hIcon);
            bar->m_hIcon = nullptr;
        }
    for (HICON h : m_panelIcons) DestroyIcon(h);
    // The categories the ribbon icons remember go with the ribbon.
    CRibbonIcon::Forget();
    // The tooltip cache deletes its image lists with itself.
}

// Creation ------------------------------------------------------------------------------

int CMainFrame::CreateRibbonAndBars() {
    // The function returns 0 on success and -1 as soon as a required window cannot be created, the
    // values a WM_CREATE handler uses to keep or give up the window. After -1 the remaining steps
    // are skipped and m_bFrameReady is not set here.
    AddMainFrameResources();
    AddBackstageTemplates();
    // 1. Ribbon mode from the start, whatever follows.
    m_bRibbonMode = TRUE;
    // 2. The ribbon bar.
    if (!m_wndRibbonBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, kRibbonBarId)) return -1;
    // 3. The application button with the backstage, then the three tabs.
    CreateBackstage();
    CreateStartCategory();
    CreateToolsCategory();
    CreateSettingsCategory();
    // 4. The quick access toolbar.
    m_wndRibbonBar.SetQuickAccessCommands({57603, 57643, 32778, 32780, 32795, 32800});
    m_wndRibbonBar.RecalcLayout();
    // 5. The Help button at the right end of the tab row.
    auto* pHelp = new CBCGPRibbonButton(33191, "Help");
    pHelp->SetToolTipText("Help and updates");
    pHelp->SetDescription("Search for help and new updates for the program");
    pHelp->SetMenu(607, FALSE, TRUE);
    m_wndRibbonBar.AddToTabs(pHelp);
    // 6. The context tab and the status bar.
    CreateObjectsCategory();
    CreateRibbonStatusBar();
    // 7. Key tips.
    m_MainButton.SetKeys("f");
    m_wndRibbonBar.SetElementKeys(33191, "h");
    // 8. Docking on every side.
    EnableDocking(CBRS_ALIGN_ANY);
    m_wndRibbonBar.RecalcLayout();
    // 9. The bars' icons.
    m_barIcons.DeleteImageList();
    // The strip is cut into images 16 pixels wide with magenta as the transparent colour.
    // CreateDockingBar picks from it by index: 0 for the Explorer, 1 for the symbol and paper
    // bars.
    m_barIcons.Create(541, 16, 0, RGB(255, 0, 255));
    // 10. The docking bars; "DisableFunctions" bits suppress them.
    const int nDisable = m_pSettings ? m_pSettings->m_nDisableFunctions : 0;
    // The symbol and paper bars get their settings even when a bit suppresses their windows; the
    // browser bar gets its settings only when it is created.
    m_wndSymbolBar.SetSettings(m_pSettings);
    m_wndSymbolBar.SetDefaultFolder((m_strProgramFolder.IsEmpty() ? ProgramFolder() : m_strProgramFolder) + "Symbols/Fire/");
    m_wndPaperBar.SetSettings(m_pSettings);
    // Bit 8 skips the creation without making it an error, because the && stops before
    // CreateDockingBar. The symbol bar is created first but docked last, after the other two.
    if (!(nDisable & 8) && !CreateDockingBar(m_wndSymbolBar, 539, "Symbols", CRect(0, 0, 280, 600), kSymbolBarId, 1)) return -1;
    EnableAutoHideBars(CBRS_ALIGN_ANY, TRUE);
    // Bit 4 suppresses the Explorer, 8 the symbol bar and 0x10 the paper bar. A value of 12, which
    // is 8 + 4, leaves only the paper bar.
    if (!(nDisable & 4)) {
        m_wndBrowserBar.SetSettings(m_pSettings);
        if (!CreateDockingBar(m_wndBrowserBar, 538, "Explorer", CRect(0, 0, 280, 600), kBrowserBarId, 0)) return -1;
        DockControlBar(&m_wndBrowserBar);
        // The bar is docked first and then folded into an auto-hide tab at the left, so it starts
        // out collapsed. The other two bars follow the same order.
        m_wndBrowserBar.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT);
    }
    if (!(nDisable & 0x10)) {
        if (!CreateDockingBar(m_wndPaperBar, 24, "Paper View", CRect(0, 0, 140, 600), kPaperBarId, 1)) return -1;
        DockControlBar(&m_wndPaperBar);
        m_wndPaperBar.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT);
        // The folder is read only when the paper bar has its window.
        m_wndPaperBar.LoadFolder(PaperFolder());
    }
    // The bit is tested again because a suppressed symbol bar has no window to dock.
    if (!(nDisable & 8)) {
        DockControlBar(&m_wndSymbolBar);
        m_wndSymbolBar.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT);
    }
    // 11. The caption bar, hidden.
    if (!m_wndCaptionBar.Create(WS_CHILD | WS_CLIPSIBLINGS, this, kCaptionBarId, 26, FALSE)) return -1;
    ShowControlBar(&m_wndCaptionBar, FALSE, FALSE, FALSE);
    // 12. Menus show the images of toolbar 359.
    CBCGPToolBar::AddToolBarForImageCollection(359, 376);
    // 13. User-defined toolbars under the workspace's entry.
    InitUserToolbars(nullptr, 59432, 59441);
    // 14. The windows dialog.
    EnableWindowsDialog(32949, AfxLoadStringOr(104, "&Windows..."), TRUE, FALSE);
    // 15. The splash window.
    CSplashWnd::ShowSplashScreen(this);
    // 16. Ready.
    m_bFrameReady = 1;
    // Reached only when each window whose creation is tested above was made or was suppressed by
    // its bit.
    return 0;
}

// Creates one docking bar, lets it dock on every side and gives it its icon. FALSE means that the
// window could not be made; CreateRibbonAndBars then gives up with -1.
BOOL CMainFrame::CreateDockingBar(CBCGPDockingControlBar& bar, UINT nCaptionID, LPCTSTR lpszCaption, const CRect& rect, UINT nID,
                                  int nIcon) {
    // CBRS_LEFT is the side the bar starts on, and CBRS_FLOAT_MULTI lets several bars share one
    // floating frame.
    const DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_LEFT | CBRS_FLOAT_MULTI;
    const DWORD dwBCGStyle = CBRS_BCGP_CLOSE | CBRS_BCGP_FLOAT | CBRS_BCGP_RESIZE | CBRS_BCGP_AUTOHIDE;
    // The caption comes from the string resource, with lpszCaption as the substitute when the
    // string is not available.
    if (!bar.Create(AfxLoadStringOr(nCaptionID, lpszCaption), this, rect, TRUE, nID, dwStyle, CBRS_BCGP_REGULAR_TABS, dwBCGStyle))
        return FALSE;
    bar.EnableDocking(CBRS_ALIGN_ANY);
    // An icon the bar already holds is destroyed before SetIcon replaces it, since its handle
    // would otherwise be lost. The new one is a separate copy extracted from the strip, which the
    // frame's destructor destroys.
    if (bar.m_hIcon) DestroyIcon(bar.m_hIcon);
    bar.SetIcon(m_barIcons.ExtractIcon(nIcon), FALSE);
    return TRUE;
}

// A path from the settings wins and is returned unchanged. Otherwise the folder lies below
// m_strProgramFolder or, when that is empty, below ProgramFolder().
CString CMainFrame::PaperFolder() const {
    CString folder = m_pSettings ? m_pSettings->m_strPaperPath : CString();
    if (!folder.IsEmpty()) return folder;
    CString program = m_strProgramFolder;
    if (program.IsEmpty()) program = ProgramFolder();
    // Nothing is put between the two parts, so the program folder must end with a slash:
    // "/opt/app/" gives "/opt/app/PaperViews/".
    return program + "PaperViews/";
}

// The named wrappers -------------------------------------------------------------------------

BOOL CMainFrame::IsFilterComboFocused(CWnd** ppWnd) {
    // The toolbar is a member of the browser bar, so it is searched only once that bar has a
    // window.
    if (!m_wndBrowserBar.m_hWnd) return FALSE;
    return IsControlFocused(&m_wndBrowserBar.m_wndToolBar, 33107, ppWnd);
}

BOOL CMainFrame::IsPageComboFocused(CWnd** ppWnd) {
    if (m_bRibbonMode) {
        // The screen's box takes the keys itself while its edit field has
        // the focus: there is no window to send them to.
        if (m_pRibbonPageCombo && m_pRibbonPageCombo->HasFocus()) {
            // TRUE with a null window is a deliberate pair: ForwardKeyToFocusedBox then uses up
            // the key without sending it anywhere.
            if (ppWnd) *ppWnd = nullptr;
            return TRUE;
        }
        // In ribbon mode the page combo may also be a real control on the status bar, and then the
        // focused window is reported.
        return IsControlFocused(&m_wndRibbonStatusBar, 388, ppWnd);
    }
    // The classic page toolbar, the 8th.
    return IsControlFocused(&m_wndToolBars1to9[7], 388, ppWnd);
}

// Never null, because the helper falls back to this frame. Callers that need a document window
// therefore compare the result with this.
CFrameWnd* CMainFrame::GetActiveFrame() { return GetActiveFrameOf(this); }

// Both arguments are ignored, so each help command opens the same page whatever topic was asked
// for.
void CMainFrame::HtmlHelp(DWORD_PTR, UINT) { OpenHelpFile(GetTopLevelParent(), GetHelpFilePath()); }

// The cache owns the returned images. The pointer holds until the entry is rebuilt or the cache
// goes away.
CBCGPToolBarImages* CMainFrame::GetTooltipImage(UINT nID, BOOL bTab) { return m_tooltipImages.GetTooltipImage(nID, bTab); }

// Commands ------------------------------------------------------------------------------------

void CMainFrame::OnCloseBackstage() { m_wndRibbonBar.ShowBackstage(FALSE); }


LRESULT CMainFrame::OnDdeExecuteMessage(WPARAM wParam, LPARAM lParam) {
    TakeDdeCommand(wParam, lParam);
    // WM_DDE_EXECUTE is a posted message, so this value does not reach the sender.
    return 0;
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The objects tab is asked before the view, document and frame. What it handles stops here,
    // and since update requests take the same route, it can also decide the state of its own
    // commands.
    if (m_objectsTab.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CBCGPMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnUserTool(UINT nID) {
    // The message map sends ids 32937 to 32946 here, ten tool commands in all. Without a tools
    // manager the command does nothing.
    if (CBCGPUserToolsManager* pManager = BCGPGetUserToolsManager()) pManager->InvokeTool(nID);
}

void CMainFrame::OnCompareDrawing() {
    CCompareCommand command;
    command.Run();
}

// A comparison needs two drawings, so the command is greyed with none or one open. The list is
// fetched anew at each update, so the state follows documents as they open and close.
void CMainFrame::OnUpdateCompareDrawing(CCmdUI* pCmdUI) { pCmdUI->Enable(CDCompare::OpenDrawings().size() >= 2); }
