// Small services of the main frame: keeping the message loop alive for a
// while, focus tests of the frame's combo boxes, the active frame, the open
// documents by position, icons taken from the ribbon's image lists, the
// pictures of enhanced tooltips and the help file.
#pragma once

#include <map>
#include <memory>

#include "afxwin.h"
#include "platform/uikit/uikit.h"

// Dispatches the UI thread's messages until ms milliseconds of the timer clock
// have passed; returns then even when no message arrives. The elapsed time is
// taken as an unsigned difference, so a wrap of the counter does no harm.
void PumpMessagesFor(UINT ms);

// TRUE when the keyboard focus is the control nID inside pContainer (the
// browser bar's toolbar with the filter combo 33107, the status bar with the
// page combo 388) or the edit field inside that control; the focused window is
// stored in *ppWnd when given. FALSE without a container window, without the
// control or without a focus window.
BOOL IsControlFocused(CWnd* pContainer, UINT nID, CWnd** ppWnd = nullptr);

// The frame whose view the commands go to: the main frame's active MDI child,
// or the main frame itself when none is active. The program has no detached
// frames, so the main frame is the last answer.
CFrameWnd* GetActiveFrameOf(CMDIFrameWnd* pMainFrame);

// The n-th open document (from 0) of the application's first document
// template; null when there are fewer.
CDocument* GetDocumentByIndex(int n);
// The position (from 0) of the document among the first template's open
// documents; -1 when it is not open.
int GetDocumentIndex(const CDocument* pDoc);

// A new icon (the caller destroys it) of the first image of the bitmap
// resource, appended to the large image list of the ribbon's main category;
// without a main category the category of the previous lookup is used. The
// backstage mode is off during the lookup and restored afterwards. Null when
// there is no category or the bitmap cannot be read.
HICON GetRibbonIcon(CBCGPRibbonBar* pRibbon, UINT nBitmapID);

// Where the tooltip cache gets the preview picture of a document tab.
class CTabPreviewSource {
public:
    virtual ~CTabPreviewSource() = default;
    // A new bitmap of the document's preview (the caller deletes it); null
    // when the document has none.
    virtual HBITMAP CreatePreview(CDocument* pDoc) = 0;
    virtual BOOL IsPreviewChanged(CDocument* pDoc) = 0;
    virtual void ClearPreviewChanged(CDocument* pDoc) = 0;
};

// The pictures shown in enhanced tooltips: fixed bitmaps for some status-bar
// commands and the preview of the hovered document tab, each kept under its
// key (the command id, or the tab index + 100000) until it has to be rebuilt:
// a tab's picture when its document marked its preview changed, or when
// another document now has that tab.
class CTooltipImageCache {
public:
    static constexpr int kTabKeyBase = 100000;
    explicit CTooltipImageCache(CTabPreviewSource* pPreviews = nullptr) : m_pPreviews(pPreviews) {}
    // The fixed bitmap of a command; 0 when it has none.
    static UINT FixedBitmap(UINT nCmdID);
    // The picture for the command, or for the document tab set with
    // SetTabTooltip when bTab; null when there is none.
    CBCGPToolBarImages* GetTooltipImage(UINT nCmdID, BOOL bTab);
    // The tab the next tab tooltip is about (set by the tab-tooltip handler).
    void SetTabTooltip(CDocument* pDoc, int nIndex) {
        m_pTabDoc = pDoc;
        m_nTabIndex = nIndex;
    }
    int GetBuildCount() const { return m_nBuilds; }

private:
    CTabPreviewSource* m_pPreviews;
    CDocument* m_pTabDoc = nullptr;
    int m_nTabIndex = -1;
    int m_nBuilds = 0;
    struct Entry {
        std::unique_ptr<CBCGPToolBarImages> images;
        CDocument* doc = nullptr;   // the document a tab's picture shows
    };
    std::map<int, Entry> m_cache;
};

// The help file: an HTML page beside the program.
CString GetHelpFilePath();
// Opens the help file with the desktop's opener (xdg-open, the path as its one
// argument, no shell) under the wait cursor; when the file is missing or the
// opener cannot be started, string 61703 in a message box. TRUE when opened.
BOOL OpenHelpFile(CWnd* pOwner, const CString& strPath);
// The program that opens the help file (tests put their own there).
void SetHelpOpener(const CString& strProgram);
