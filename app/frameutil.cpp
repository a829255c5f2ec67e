/*
 * Gives the main frame a timed message pump, a focus test, lookups of the active frame and of open
 * documents, ribbon icons, cached tooltip pictures and the start of the help page. The two
 * document lookups walk the first template's list in the same order, so an index from one fits the
 * other until a document opens or closes. GetRibbonIcon remembers its last category in function
 * statics, while each CTooltipImageCache keeps its pictures in its own map. OpenHelpFile runs
 * whatever program HelpOpener holds, so a replacement has to be set before the call.
 */
#include "app/frameutil.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "platform/gdi/dc.h"
#include "winapi.h"

extern char** environ;

void PumpMessagesFor(UINT ms) {
    const DWORD start = static_cast<DWORD>(AfxGetTimerClock());
    // For example, a start of 0xFFFFFFF0 and a clock of 0x10 give 0x20, that is 32 ms, across the
    // wrap.
    auto elapsed = [start] { return static_cast<DWORD>(AfxGetTimerClock()) - start; };
    while (elapsed() < ms) {
        MSG msg;
        // The time is checked again before each message, so a steady stream cannot hold the loop
        // beyond the handling of the last one. The peek leaves the message queued because
        // AfxPumpMessage fetches it itself.
        while (elapsed() < ms && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (msg.message == WM_QUIT) return;   // left for the message loop
            AfxPumpMessage();
        }
        ::Sleep(0);
    }
}

BOOL IsControlFocused(CWnd* pContainer, UINT nID, CWnd** ppWnd) {
    if (!pContainer || !pContainer->m_hWnd) return FALSE;
    CWnd* pFocus = CWnd::GetFocus();
    if (!pFocus) return FALSE;
    // The control itself or the edit field inside it.
    CWnd* pWnd = pFocus;
    // Two levels are enough: the focused window, then its parent. With the focus in a combo's edit
    // field, level 0 is the edit field and level 1 the combo whose id matches.
    for (int level = 0; level < 2 && pWnd && pWnd != pContainer; ++level, pWnd = pWnd->GetParent()) {
        if (static_cast<UINT>(pWnd->GetDlgCtrlID()) == nID && pContainer->IsChild(pWnd)) {
            // The focused window is handed out, not the matched control, so that forwarded keys
            // land in the edit field.
            if (ppWnd) *ppWnd = pFocus;
            return TRUE;
        }
    }
    return FALSE;
}

CFrameWnd* GetActiveFrameOf(CMDIFrameWnd* pMainFrame) {
    if (!pMainFrame) return nullptr;
    // The qualified call avoids virtual dispatch. CMainFrame::GetActiveFrame calls this function,
    // so a virtual call would come back here without end.
    CFrameWnd* pActive = pMainFrame->CMDIFrameWnd::GetActiveFrame();
    return pActive ? pActive : pMainFrame;
}

static CDocTemplate* FirstTemplate() {
    CWinApp* app = AfxGetApp();
    if (!app) return nullptr;
    POSITION pos = app->GetFirstDocTemplatePosition();
    return pos ? app->GetNextDocTemplate(pos) : nullptr;
}

CDocument* GetDocumentByIndex(int n) {
    CDocTemplate* pTemplate = FirstTemplate();
    if (!pTemplate || n < 0) return nullptr;
    POSITION pos = pTemplate->GetFirstDocPosition();
    // GetNextDoc moves pos forward and sets it to null after the last document, which ends the
    // loop when n is too large.
    for (int i = 0; pos; ++i) {
        CDocument* pDoc = pTemplate->GetNextDoc(pos);
        if (i == n) return pDoc;
    }
    return nullptr;
}

int GetDocumentIndex(const CDocument* pDoc) {
    CDocTemplate* pTemplate = FirstTemplate();
    if (!pTemplate || !pDoc) return -1;
    POSITION pos = pTemplate->GetFirstDocPosition();
    for (int i = 0; pos; ++i)
        if (pTemplate->GetNextDoc(pos) == pDoc) return i;
    return -1;
}

// A bitmap resource read into a new bitmap; null when it has no file or the
// file cannot be read.
static HBITMAP ReadBitmapResource(UINT nBitmapID) {
    CString path;
    if (!AfxGetResources().GetImagePath(nBitmapID, &path) || path.IsEmpty()) return nullptr;
    return ReadBitmapPng(path);
}

// TRUE while the category still belongs to the ribbon.
static BOOL OwnsCategory(const CBCGPRibbonBar* pRibbon, const CBCGPRibbonCategory* pCategory) {
    // Compares addresses only and never follows pCategory, so a remembered pointer to a deleted
    // category can be tested.
    if (pRibbon->GetBackstageCategory() == pCategory) return TRUE;
    for (int i = 0; i < pRibbon->GetCategoryCount(); ++i)
        if (pRibbon->GetCategory(i) == pCategory) return TRUE;
    return FALSE;
}

HICON GetRibbonIcon(CBCGPRibbonBar* pRibbon, UINT nBitmapID) {
    // The category of the previous lookup, kept with its ribbon: another
    // ribbon, or a category the ribbon no longer has, is never used.
    static const CBCGPRibbonBar* s_pLastRibbon = nullptr;
    static CBCGPRibbonCategory* s_pLastCategory = nullptr;
    if (!pRibbon) return nullptr;
    const BOOL bBackstage = pRibbon->IsBackstageMode();
    pRibbon->SetBackstageMode(FALSE);
    CBCGPRibbonCategory* pCategory = pRibbon->GetMainCategory();
    pRibbon->SetBackstageMode(bBackstage);
    if (pCategory) {
        s_pLastRibbon = pRibbon;
        s_pLastCategory = pCategory;
    } else if (s_pLastRibbon == pRibbon && OwnsCategory(pRibbon, s_pLastCategory)) {
        pCategory = s_pLastCategory;
    }
    if (!pCategory) return nullptr;
    // The picture keeps its transparency (read as an image list of its own,
    // which keeps it): the icon shows the background of whatever draws it
    // where the picture is clear.
    // Each image of a strip joins the category's images; the first is the icon.
    CImageList picture;
    if (!picture.Create(nBitmapID, 32, 0, static_cast<COLORREF>(0xFFFFFFFF))) return nullptr;
    CImageList& list = pCategory->GetLargeImages();
    if (!list.m_hImageList) list.Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 0);
    int first = -1;
    // A picture 96 pixels wide holds three images. If the list already has five, they become 5, 6
    // and 7, and first stays 5.
    for (int i = 0; i < picture.GetImageCount(); ++i) {
        HICON image = picture.ExtractIcon(i);
        const int index = image ? list.Add(image) : -1;
        // The list keeps a copy of its own, so the temporary icon is destroyed at once, before the
        // failure test can return.
        if (image) DestroyIcon(image);
        if (index < 0) return nullptr;
        if (first < 0) first = index;
    }
    return first < 0 ? nullptr : list.ExtractIcon(first);
}

UINT CTooltipImageCache::FixedBitmap(UINT nCmdID) {
    switch (nCmdID) {
    case 135: return 20099;     // polyline
    case 32817: return 20153;   // current layer
    case 33058: return 20141;   // snap
    case 33060: return 20142;   // magnifier
    case 33184: return 20082;   // information
    case 33191: return 20071;   // help
    default: return 0;
    }
}

CBCGPToolBarImages* CTooltipImageCache::GetTooltipImage(UINT nCmdID, BOOL bTab) {
    const UINT nBitmap = bTab ? 0 : FixedBitmap(nCmdID);
    if (!bTab && !nBitmap) return nullptr;
    // Tab 3 gets key 100003. The commands that have a fixed bitmap have ids far below 100000, so
    // the two kinds of key cannot collide.
    const int key = bTab ? m_nTabIndex + kTabKeyBase : static_cast<int>(nCmdID);
    auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        // Only tab pictures go stale; a fixed bitmap stays cached once it is built.
        const BOOL bStale = bTab && (!m_pPreviews || !m_pTabDoc || it->second.doc != m_pTabDoc ||
                                     m_pPreviews->IsPreviewChanged(m_pTabDoc));
        if (!bStale) return it->second.images.get();
        // Erasing the entry deletes its images, so a pointer returned earlier for this key is no
        // longer valid.
        m_cache.erase(it);
    }
    HBITMAP hBmp = nullptr;
    if (bTab) {
        if (!m_pPreviews || !m_pTabDoc) return nullptr;
        hBmp = m_pPreviews->CreatePreview(m_pTabDoc);
        m_pPreviews->ClearPreviewChanged(m_pTabDoc);
    } else {
        hBmp = ReadBitmapResource(nBitmap);
    }
    if (!hBmp) return nullptr;
    CBitmap bmp;
    // From here the CBitmap owns the handle and deletes it on each way out, the failing ones
    // included.
    bmp.Attach(reinterpret_cast<HGDIOBJ>(hBmp));
    const CSize size = bmp.GetBitmapDimension();
    auto images = std::make_unique<CBCGPToolBarImages>();
    if (size.cx <= 0 || size.cy <= 0 || !images->m_images.Create(size.cx, size.cy, ILC_COLOR32 | ILC_MASK, 1, 0) ||
        images->m_images.Add(&bmp, static_cast<COLORREF>(0xFFFFFFFF)) < 0)
        return nullptr;
    images->SetImageSize(size);
    ++m_nBuilds;
    // The entry is made only after the images are complete, so a failure leaves nothing in the
    // cache and the next call tries again. The cache keeps ownership of what it returns.
    Entry& entry = m_cache[key];
    entry.images = std::move(images);
    entry.doc = bTab ? m_pTabDoc : nullptr;
    return entry.images.get();
}

namespace {
CString& HelpOpener() {
    static CString s = "xdg-open";
    return s;
}
}  // namespace

void SetHelpOpener(const CString& strProgram) { HelpOpener() = strProgram; }

CString GetHelpFilePath() {
    char exe[4096] = {};
    DWORD n = ::GetModuleFileName(nullptr, exe, sizeof exe);
    CString path(exe, static_cast<int>(n));
    const int slash = path.ReverseFind('/');
    // The slash is kept: "/opt/app/prog" gives "/opt/app/Morvalen.html". A path without a slash
    // gives the bare file name.
    return (slash >= 0 ? path.Left(slash + 1) : CString()) + "Morvalen.html";
}

BOOL OpenHelpFile(CWnd* pOwner, const CString& strPath) {
    if (AfxGetApp()) AfxGetApp()->BeginWaitCursor();
    struct stat st {};
    BOOL bOpened = FALSE;
    if (!strPath.IsEmpty() && ::stat(strPath, &st) == 0 && S_ISREG(st.st_mode)) {
        const CString program = HelpOpener();
        // The argument array must end with a null pointer. The casts are needed only for the
        // signature of posix_spawnp, which does not change the strings.
        char* argv[] = {const_cast<char*>(program.GetString()), const_cast<char*>(strPath.GetString()), nullptr};
        pid_t pid = 0;
        // Success means that the opener was started; its exit status is not looked at.
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) {
            bOpened = TRUE;
            // The opener hands the page to the browser and ends; it is reaped
            // beside the UI thread so that no window waits for it.
            std::thread([pid] {
                int status = 0;
                waitpid(pid, &status, 0);
            }).detach();
        }
    }
    if (AfxGetApp()) AfxGetApp()->EndWaitCursor();
    if (!bOpened) {
        const CString text = AfxLoadStringOr(61703, "The help file could not be opened.");
        CWnd* pTop = pOwner ? pOwner->GetTopLevelParent() : nullptr;
        if (pTop && pTop->m_hWnd) pTop->MessageBox(text, nullptr, MB_OK | MB_ICONSTOP);
        else AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    }
    return bOpened;
}
