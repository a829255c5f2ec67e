// Documents, views, frames and document templates with the command routing
// view -> document -> frame -> application.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "afxdlgs.h"
#include "afxext.h"
#include "platform/winapi/atomicfile.h"
#include "platform/winapi/dde.h"

// Implements the document/view core: templates build a document with its frame and view, and
// documents save, load and close themselves. Creation hands one CCreateContext down from the
// template through the frame's LoadFrame and OnCreate to the view's OnCreate, which joins the
// document's view list. That list decides lifetime: when its last view goes, an auto-deleting
// document closes and deletes itself, so code that builds or tears down windows switches
// m_bAutoDelete off meanwhile. MDI frames keep their children in activation order, with the active
// one last.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

// Document ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument() {
    // The views outlive this object here, so their back pointers are cleared first; otherwise
    // ~CView would later call RemoveView on a dead document.
    for (CView* v : m_viewList) v->m_pDocument = nullptr;
    m_viewList.clear();
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}
void CDocument::SetTitle(LPCTSTR t) {
    m_strTitle = t ? t : "";
    for (CView* v : m_viewList)
        if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}
// The title is the part after the last slash: "/home/docs/a.txt" gives "a.txt". Without a slash
// ReverseFind returns -1, so Mid(0) keeps the whole string.
void CDocument::SetPathName(LPCTSTR path, BOOL bAddToMRU) {
    m_strPathName = path ? path : "";
    CString name = m_strPathName.Mid(m_strPathName.ReverseFind('/') + 1);
    SetTitle(name);
    if (bAddToMRU)
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}
void CDocument::AddView(CView* v) {
    // A null view or one already listed is ignored, so a view is listed once and one erase in
    // RemoveView is enough.
    if (!v || std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end()) return;
    m_viewList.push_back(v);
    v->m_pDocument = this;
    OnChangedViewList();
}
// May delete the document: removing the last view runs OnChangedViewList, which closes an
// auto-deleting document. Callers must not touch the document afterwards unless m_bAutoDelete is
// off.
void CDocument::RemoveView(CView* v) {
    auto it = std::find(m_viewList.begin(), m_viewList.end(), v);
    if (it == m_viewList.end()) return;
    m_viewList.erase(it);
    // Must come before OnChangedViewList, so that the view holds no pointer to a document that
    // call may delete.
    v->m_pDocument = nullptr;
    OnChangedViewList();
}
void CDocument::OnChangedViewList() {
    if (m_viewList.empty() && m_bAutoDelete) OnCloseDocument();
}
// A POSITION here is the view's index plus one, not a pointer, which leaves null free to mean the
// end. Adding or removing views during a walk shifts what a position refers to.
POSITION CDocument::GetFirstViewPosition() const {
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(1));
}
CView* CDocument::GetNextView(POSITION& pos) const {
    // With two views, position 1 returns view 0 and moves on to 2; position 2 returns view 1 and
    // becomes null. A null position wraps round to the largest size_t, fails the range check and
    // returns null.
    size_t i = static_cast<size_t>(reinterpret_cast<intptr_t>(pos)) - 1;
    if (i >= m_viewList.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = i + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 2)) : nullptr;
    return m_viewList[i];
}
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* pHint) {
    // Iterates over a copy, because an OnUpdate that adds or removes a view would invalidate
    // iterators into m_viewList.
    std::vector<CView*> views = m_viewList;
    for (CView* v : views)
        if (v != sender) v->OnUpdate(sender, hint, pHint);
}
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}
// Replaces the contents with those of the file. A CException at any step, the opening of the file
// included, leaves the document empty and is reported to the user. The path is not stored here;
// callers do that with SetPathName once this returns TRUE.
BOOL CDocument::OnOpenDocument(LPCTSTR path) {
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load);
        DeleteContents();
        Serialize(ar);
        // Closed explicitly, archive before file, so that an error in closing is raised inside the
        // try block.
        ar.Close();
        file.Close();
    } catch (CException* e) {
        CString msg = e->GetErrorMessage();
        e->Delete();
        DeleteContents();
        AfxMessageBox(msg.IsEmpty() ? CString("Failed to open document.") : msg, MB_ICONEXCLAMATION);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}
namespace {
// A CFile on a copy of an AtomicFile's descriptor, named as the target, so that
// the archive writes into the temporary file and its errors name the document.
class CAtomicTargetFile : public CFile {
public:
    CAtomicTargetFile(const morvalen::winapi::AtomicFile& out, const CString& target) {
        // The duplicate has its own descriptor number, so closing this CFile leaves the
        // AtomicFile's descriptor open for Commit. Both share one file offset, and close-on-exec
        // keeps the copy out of programs started meanwhile.
        m_fd = ::fcntl(out.Fd(), F_DUPFD_CLOEXEC, 0);
        if (m_fd < 0) CFileException::ThrowErrno(errno, target);
        m_strFileName = target;
    }
};
}  // namespace

// Leaves the path and title alone, which lets DoSave write a copy under another name. The modified
// flag is cleared only after Commit succeeds, so a failed save still prompts on close.
BOOL CDocument::OnSaveDocument(LPCTSTR path) {
    // Written to a temporary file beside the target that replaces it whole, so
    // a failure never leaves a half file in place of the old one.
    CString target(path ? path : "");
    if (target.IsEmpty()) return FALSE;
    morvalen::winapi::AtomicFile out;
    try {
        if (!out.Open(target.str())) CFileException::ThrowErrno(out.Result().error, target);
        {
            // The inner scope ends the archive and the duplicate descriptor before Commit.
            // ar.Close must precede file.Close, since it flushes the archive's buffer into the
            // file.
            CAtomicTargetFile file(out, target);
            CArchive ar(&file, CArchive::store);
            Serialize(ar);
            ar.Close();
            file.Close();
        }
        if (!out.Commit()) {
            AfxMessageBox("Failed to save document.", MB_ICONEXCLAMATION);
            return FALSE;
        }
    } catch (CException* e) {
        CString msg = e->GetErrorMessage();
        e->Delete();
        // Drops the temporary file before the message box, so nothing is left pending while the
        // user reads it.
        out.Discard();
        AfxMessageBox(msg.IsEmpty() ? CString("Failed to save document.") : msg, MB_ICONEXCLAMATION);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}
// Destroys the frames that show the document, then empties it and, if it is auto-deleting, deletes
// it. Unsaved changes are not asked about; callers run SaveModified first where that matters.
// Treat the document as gone after this call.
void CDocument::OnCloseDocument() {
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;   // the frames going must not close it again
    while (!m_viewList.empty()) {
        CView* v = m_viewList.front();
        CFrameWnd* f = v->GetParentFrame();
        // Destroying the frame takes its views along, and ~CView or the check below unlists them.
        // A view without a live frame is destroyed itself, and one without a window is merely
        // unlisted.
        if (f && f->m_hWnd) f->DestroyWindow();
        else if (v->m_hWnd) v->DestroyWindow();
        else RemoveView(v);
        // Guarantees progress: if destroying the window left the view at the front, it is unlisted
        // here, or the loop would not end. The view may be deleted by now, so its address is
        // compared before it is used.
        if (!m_viewList.empty() && m_viewList.front() == v) RemoveView(v);
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}
// TRUE means the caller may go on and discard the document. Yes returns the result of the save, so
// a failed save or a cancelled file prompt stops the close just as Cancel does.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString prompt;
    prompt.Format("Save changes to %s?", name.GetString());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame) {
    // Another frame on the document keeps it open without asking.
    int frames = 0;
    // Counts views, not frames, that live outside pFrame; one is enough to skip the question.
    for (CView* v : m_viewList)
        if (v->GetParentFrame() != pFrame) ++frames;
    return frames > 0 ? TRUE : SaveModified();
}
// A null or empty path asks for a name, starting from the current path or, for a document never
// saved, its title. With bReplace FALSE the file is written but the document keeps its old path
// and title.
BOOL CDocument::DoSave(LPCTSTR path, BOOL bReplace) {
    CString name(path ? path : "");
    if (name.IsEmpty()) {
        name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(name, 0, OFN_OVERWRITEPROMPT, FALSE, m_pDocTemplate)) return FALSE;
    }
    if (!OnSaveDocument(name)) return FALSE;
    if (bReplace) SetPathName(name);
    return TRUE;
}
// A document without a path passes null, which turns Save into Save As.
BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString()); }
void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}
void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
// The document's own handlers come first, then those of its template, which extends the command
// route by one more stop.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// View ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_PAINT()
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
END_MESSAGE_MAP()

CView::~CView() {
    // Covers views deleted while still attached. This can be the last view, in which case
    // RemoveView also closes and deletes an auto-deleting document.
    if (m_pDocument) m_pDocument->RemoveView(this);
}
int CView::OnCreate(LPCREATESTRUCT lpcs) {
    // The creation parameter is the CCreateContext that CreateNewFrame filled in and CreateView
    // passed on. A view created without one starts with no document.
    auto* ctx = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    if (ctx && ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(this);
    return 0;
}
// Clears the frame's active view so that command routing and focus do not reach a destroyed view.
// No notification is sent, as OnActivateView would give focus to a window that is going away.
void CView::OnDestroy() {
    if (CFrameWnd* f = GetParentFrame())
        if (f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
}
void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView* sender, LPARAM, CObject*) { Invalidate(); }
void CView::OnActivateView(BOOL bActivate, CView*, CView*) {
    if (bActivate && m_hWnd) SetFocus();
}
void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo) {
    // When the last page is unknown (maximum 0xFFFF) this default allows page 1 only. A view that
    // paginates as it goes must override this and set m_bContinuePrinting itself.
    if (pInfo) pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) { return pInfo && pInfo->m_hPrinterDC != nullptr; }
// Prints the page range and returns TRUE only if no step failed and at least one page came out.
// OnBeginPrinting and OnEndPrinting are paired even when StartDoc fails, so a view can free in the
// second what it made in the first.
BOOL CView::RunPrintLoop(CPrintInfo* pInfo) {
    if (!pInfo || !pInfo->m_hPrinterDC) return FALSE;
    CDC dc;
    dc.Attach(pInfo->m_hPrinterDC);
    dc.m_bPrinting = TRUE;
    int w = dc.GetDeviceCaps(8 /* HORZRES */), h = dc.GetDeviceCaps(10 /* VERTRES */);
    pInfo->m_rectDraw.SetRect(0, 0, w, h);
    OnBeginPrinting(&dc, pInfo);
    DOCINFO di{};
    CString name = pInfo->m_strDocName.IsEmpty() && m_pDocument ? m_pDocument->GetTitle() : pInfo->m_strDocName;
    di.cbSize = sizeof(DOCINFO);
    di.lpszDocName = name;
    di.lpszOutput = pInfo->m_strOutput.IsEmpty() ? nullptr : pInfo->m_strOutput.GetString();
    bool ok = dc.StartDoc(&di) > 0;
    int pages = 0;
    for (UINT page = pInfo->GetFromPage(); ok && page <= pInfo->GetToPage(); ++page) {
        pInfo->m_nCurPage = page;
        // Called before StartPage, so that a view can end the job here without a blank page being
        // started. Ending this way leaves ok set, and the job is finished with EndDoc instead of
        // aborted.
        OnPrepareDC(&dc, pInfo);
        if (!pInfo->m_bContinuePrinting) break;
        if (dc.StartPage() <= 0) {
            ok = false;
            break;
        }
        // Reset for each page, since OnPrint receives pInfo and may shrink the rectangle for
        // headers or footers.
        pInfo->m_rectDraw.SetRect(0, 0, w, h);
        OnPrint(&dc, pInfo);
        if (dc.EndPage() <= 0) ok = false;
        ++pages;
    }
    if (ok) dc.EndDoc();
    else dc.AbortDoc();
    OnEndPrinting(&dc, pInfo);
    // The DC was only borrowed from pInfo; detaching keeps dc's destructor from deleting it.
    dc.Detach();
    return ok && pages > 0;
}
void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info)) return;
    RunPrintLoop(&info);
}
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CView::OnLButtonDownActivate(UINT, CPoint) {}

// Scroll view ---------------------------------------------------------------

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int mode, SIZE total, const SIZE& page, const SIZE& line) {
    m_nMapMode = mode;
    m_totalDev = CSize(std::max(0, static_cast<int>(total.cx)), std::max(0, static_cast<int>(total.cy)));
    m_pageDev = page;
    m_lineDev = line;
    // A zero page becomes a tenth of the total and a zero line a tenth of the page, which is how
    // sizeDefault works. A width of 2000 gives pages of 200 and lines of 20.
    if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
    UpdateBars();
}
void CScrollView::GetDeviceScrollSizes(int& mode, SIZE& total, SIZE& page, SIZE& line) const {
    mode = m_nMapMode;
    total = m_totalDev;
    page = m_pageDev;
    line = m_lineDev;
}
// Refits both bars to the client area and pulls the scroll position back into range, which is
// needed when the window grows or the total shrinks. Runs on each size change and after
// SetScrollSizes.
void CScrollView::UpdateBars() {
    if (!m_hWnd) return;
    CRect c;
    GetClientRect(&c);
    CPoint maxPos(std::max(0, m_totalDev.cx - c.Width()), std::max(0, m_totalDev.cy - c.Height()));
    m_ptScroll.x = std::clamp(m_ptScroll.x, static_cast<LONG>(0), static_cast<LONG>(maxPos.x));
    m_ptScroll.y = std::clamp(m_ptScroll.y, static_cast<LONG>(0), static_cast<LONG>(maxPos.y));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    // The range is inclusive and the thumb covers nPage, so the bar's furthest position is nMax -
    // nPage + 1. A total of 1000 in a client width of 300 gives 999 - 300 + 1 = 700, equal to
    // maxPos.x.
    si.nMax = m_totalDev.cx - 1;
    si.nPage = static_cast<UINT>(c.Width());
    si.nPos = m_ptScroll.x;
    SetScrollInfo(SB_HORZ, &si);
    si.nMax = m_totalDev.cy - 1;
    si.nPage = static_cast<UINT>(c.Height());
    si.nPos = m_ptScroll.y;
    SetScrollInfo(SB_VERT, &si);
    ShowScrollBar(SB_HORZ, maxPos.x > 0);
    ShowScrollBar(SB_VERT, maxPos.y > 0);
}
void CScrollView::ScrollToPosition(POINT pt) {
    CRect c;
    GetClientRect(&c);
    // Clamping here lets OnScroll pass positions outside the range, such as a negative one or the
    // full total for SB_BOTTOM.
    CPoint p(std::clamp(static_cast<int>(pt.x), 0, std::max(0, m_totalDev.cx - c.Width())),
             std::clamp(static_cast<int>(pt.y), 0, std::max(0, m_totalDev.cy - c.Height())));
    if (p == m_ptScroll) return;
    m_ptScroll = p;
    SetScrollPos(SB_HORZ, p.x);
    SetScrollPos(SB_VERT, p.y);
    Invalidate();
}
void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    // Moves the origin so that drawing code can use document coordinates: scrolled down by 120, a
    // point at y 150 appears at y 30 in the window. Printing skips this, as the scroll position
    // has no meaning on paper.
    if (pDC && !pDC->IsPrinting()) pDC->SetViewportOrg(-m_ptScroll.x, -m_ptScroll.y);
    CView::OnPrepareDC(pDC, pInfo);
}
// Handles one axis per call. With bDoScroll FALSE nothing moves, and the result only tells whether
// the code is one handled here.
BOOL CScrollView::OnScroll(UINT code, UINT pos, BOOL bDoScroll) {
    CPoint p = m_ptScroll;
    CRect c;
    GetClientRect(&c);
    // Low byte: the horizontal scroll code, high byte: the vertical one (0xFF: none).
    bool horz = (code & 0xFF) != 0xFF;
    UINT sb = horz ? (code & 0xFF) : ((code >> 8) & 0xFF);
    LONG& v = horz ? p.x : p.y;
    int line = horz ? m_lineDev.cx : m_lineDev.cy;
    int page = horz ? m_pageDev.cx : m_pageDev.cy;
    switch (sb) {
    case SB_LINEUP: v -= line; break;
    case SB_LINEDOWN: v += line; break;
    case SB_PAGEUP: v -= page; break;
    case SB_PAGEDOWN: v += page; break;
    case SB_TOP: v = 0; break;
    case SB_BOTTOM: v = horz ? m_totalDev.cx : m_totalDev.cy; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: v = static_cast<int>(pos); break;
    default: return FALSE;
    }
    if (bDoScroll) ScrollToPosition(p);
    return TRUE;
}
// Packs the code for OnScroll with 0xFF marking the unused axis: a horizontal code 1 becomes
// 0xFF01, a vertical one 0x01FF.
void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { OnScroll((code & 0xFF) | 0xFF00, pos); }
void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(0xFF | ((code & 0xFF) << 8), pos); }
void CScrollView::OnSize(UINT, int, int) { UpdateBars(); }

// Frames --------------------------------------------------------------------

const CRect CFrameWnd::rectDefault(0, 0, 1024, 768);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_DDE_EXECUTE, &CFrameWnd::OnDDEExecute)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() {
    if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, LPCTSTR menuName, DWORD exStyle,
                       CCreateContext* ctx) {
    // Kept as the base text that OnUpdateFrameTitle combines with the document's title.
    m_strTitle = name ? name : "";
    return CreateEx(exStyle, cls, name, style, rect, parent, 0, ctx);
}
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* ctx) {
    m_nIDResource = nIDResource;
    CString full, title;
    AfxLoadString(nIDResource, full);
    // The resource string holds several fields separated by newlines, and the first is the window
    // title: "Editor\nSheet" gives "Editor".
    title = full.SpanExcluding("\n");
    LoadAccelTable(nIDResource);
    return Create(nullptr, title, style, rectDefault, parent, nullptr, 0, ctx);
}
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    auto* ctx = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    // Returning -1 from WM_CREATE makes window creation fail, so a frame whose view cannot be made
    // fails LoadFrame as well.
    if (!OnCreateClient(lpcs, ctx)) return -1;
    RecalcLayout();
    return 0;
}
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) {
    if (ctx && ctx->m_pNewViewClass) return CreateView(ctx, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}
// Builds the view from its runtime class as a child of this frame. The ID matters: RecalcLayout
// and InitialUpdateFrame look the main pane up as AFX_IDW_PANE_FIRST. The first CView made becomes
// the active view, without notification.
CWnd* CFrameWnd::CreateView(CCreateContext* ctx, UINT nID) {
    if (!ctx || !ctx->m_pNewViewClass) return nullptr;
    CObject* obj = ctx->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CWnd*>(obj);
    if (!view) {
        // The class made an object that is not a window, and nothing else owns it; deleting null
        // is harmless if creation itself failed.
        delete obj;
        return nullptr;
    }
    CRect r;
    GetClientRect(&r);
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, r, this, nID, ctx)) {
        delete view;   // a view that was not created is not deleted by the framework
        return nullptr;
    }
    if (auto* v = dynamic_cast<CView*>(view))
        if (!m_pViewActive) m_pViewActive = v;
    return view;
}
void CFrameWnd::SetActiveView(CView* v, BOOL bNotify) {
    CView* old = m_pViewActive;
    if (old == v) return;
    // Set before the notifications, so that handlers asking for the active view see the new one.
    // The old view is told first, then the new.
    m_pViewActive = v;
    if (bNotify && old) old->OnActivateView(FALSE, v, old);
    if (bNotify && v) v->OnActivateView(TRUE, v, old);
}
CDocument* CFrameWnd::GetActiveDocument() {
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}
void CFrameWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    if (!(GetStyle() & WS_CHILD)) SetActiveWindow();
}
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    CView* view = m_pViewActive;
    if (!view) {
        if (CWnd* w = GetDlgItem(AFX_IDW_PANE_FIRST)) view = dynamic_cast<CView*>(w);
    }
    // Silent on purpose: the view is notified at the end, once the frame is shown.
    if (view) SetActiveView(view, FALSE);
    SendMessageToDescendants(WM_NULL);
    if (pDoc) {
        std::vector<CView*> views = pDoc->m_viewList;
        // Limited to views in this frame, so that opening a second window on a document does not
        // initialise the views of the first again.
        for (CView* v : views)
            if (v->GetParentFrame() == this) v->OnInitialUpdate();
    } else if (view) {
        view->OnInitialUpdate();
    }
    OnUpdateFrameTitle(TRUE);
    if (bMakeVisible) {
        // The frame first, then the view learns it is active: a frame that
        // adds windows for its view when activated has them by then.
        ActivateFrame();
        // Called directly because SetActiveView does nothing for a view that is already active.
        if (view) view->OnActivateView(TRUE, view, view);
    }
}
void CFrameWnd::AddControlBar(CWnd* bar, BOOL top) {
    if (!bar) return;
    // The bar goes into two lists: this one serves idle updates, m_barSides the layout.
    // RemoveControlBar must clear both, or a stale pointer would remain in one.
    m_listControlBars.push_back(bar);
    m_barSides.emplace_back(bar, top);
    RecalcLayout();
}
void CFrameWnd::RemoveControlBar(CWnd* bar) {
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), bar), m_listControlBars.end());
    m_barSides.erase(std::remove_if(m_barSides.begin(), m_barSides.end(), [&](auto& p) { return p.first == bar; }), m_barSides.end());
    RecalcLayout();
}
// Bars take strips from the client rectangle in the order they were added, and the main pane gets
// what is left. In a client height of 600, a top bar of 30 and a bottom bar of 20 leave the pane
// 550, starting at y 30.
void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    SizeDockBars();
    CRect r;
    GetClientRect(&r);
    for (auto& [bar, top] : m_barSides) {
        // Hidden bars take no space, so showing or hiding one needs a new layout.
        if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE)) continue;
        CRect br;
        bar->GetWindowRect(&br);
        int h = br.Height();
        if (top) {
            bar->MoveWindow(r.left, r.top, r.Width(), h);
            r.top += h;
        } else {
            bar->MoveWindow(r.left, r.bottom - h, r.Width(), h);
            r.bottom -= h;
        }
    }
    for (auto& [bar, top] : m_barSides)
        if (auto* dock = dynamic_cast<CDockBar*>(bar); dock && dock->m_hWnd) dock->LayoutBars();
    LayoutDockBars(r);
    LayoutSideBars(r);
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(&r);
}
void CFrameWnd::OnUpdateFrameTitle(BOOL) {
    CDocument* doc = GetActiveDocument();
    CString t = m_strTitle;
    // A document "a.txt" in a frame titled "Editor" shows "a.txt - Editor"; the separator is
    // dropped when the frame has no title.
    if (doc && !doc->GetTitle().IsEmpty()) t = doc->GetTitle() + (m_strTitle.IsEmpty() ? CString() : " - " + m_strTitle);
    if (m_hWnd) SetWindowText(t);
}
void CFrameWnd::SetMessageText(LPCTSTR t) {
    m_strMessage = t ? t : "";
    // The status bar shows it, as it shows its window text.
    if (CWnd* bar = m_hWnd ? GetDlgItem(AFX_IDW_STATUS_BAR) : nullptr)
        bar->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_strMessage.GetString()));
}
CString CFrameWnd::GetMessageString(UINT nID) const {
    CString s;
    if (!AfxLoadString(nID, s) && nID == AFX_IDS_IDLEMESSAGE) s = "For help, press F1";
    // A command's string is "prompt\ntooltip": the prompt is its first line.
    const int lf = s.Find('\n');
    return lf < 0 ? s : s.Left(lf);
}
void CFrameWnd::SetMessageText(UINT nID) { SetMessageText(GetMessageString(nID)); }
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The active view goes first and passes the command on to its document, so the most specific
    // handler wins over the frame and the application.
    if (CView* v = GetActiveView())
        if (v->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CFrameWnd::OnIdleUpdateCmdUI() {
    // Works on a copy of the list, as an update handler may add or remove bars.
    for (CWnd* bar : std::vector<CWnd*>(m_listControlBars))
        if (bar->m_hWnd) bar->OnUpdateCmdUI(this, TRUE);
}
// The main window asks about all modified documents and closes them before it goes; one refusal
// keeps everything open. Another frame asks only about its own document.
void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    bool main = app && app->m_pMainWnd == this;
    if (main) {
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
        if (!m_hWnd) return;
    } else if (CDocument* doc = GetActiveDocument()) {
        if (!doc->CanCloseFrame(this)) return;
    }
    DestroyWindow();
}
void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }
// Picks the window that should hold the keyboard: the active view, else the MDI client area, else
// the frame itself. OnSetFocus must compare the result with this, or the frame would keep setting
// focus to itself.
CWnd* CFrameWnd::FocusTarget() {
    CFrameWnd* active = GetActiveFrame();
    if (CView* v = active ? active->GetActiveView() : nullptr; v && v->m_hWnd) return v;
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(this); mdi && mdi->m_wndMDIClient.m_hWnd) return &mdi->m_wndMDIClient;
    return this;
}
void CFrameWnd::OnSetFocus(CWnd*) {
    CWnd* target = FocusTarget();
    if (target != this) target->SetFocus();
}

// Gives activation and focus back to the owner of a modal window that ended. A frame chooses
// through FocusTarget and ignores hWndFocusBefore; another owner gets its earlier focus window
// back if that is still its own, visible and enabled.
void AfxReturnFocusAfterModal(CWnd* pOwner, HWND hWndFocusBefore) {
    // An owner still disabled is under another modal run, which returns the
    // focus when it ends.
    if (!pOwner || !::IsWindow(pOwner->m_hWnd) || !pOwner->IsWindowEnabled()) return;
    pOwner->SetActiveWindow();
    CWnd* target = pOwner;
    if (auto* frame = dynamic_cast<CFrameWnd*>(pOwner)) {
        target = frame->FocusTarget();
    } else if (CWnd* before = ::IsWindow(hWndFocusBefore) ? CWnd::FromHandle(hWndFocusBefore) : nullptr;
               before && (before == pOwner || pOwner->IsChild(before)) && before->IsWindowVisible() && before->IsWindowEnabled()) {
        target = before;
    }
    // When the target already has the focus, setting it again would change nothing, so the backend
    // is told directly instead.
    if (::GetFocus() != target->m_hWnd) target->SetFocus();
    else if (CWndBackend* backend = AfxGetBackend()) backend->OnFocus(target->m_hWnd);
}
void CFrameWnd::OnDestroy() {
    DestroyFloatingBars();
    CWinApp* app = AfxGetApp();
    // Losing the main window ends the application: the pointer is cleared so that later code does
    // not use it, and the quit message stops the message loop.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

// MDI -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_COMMAND(ID_WINDOW_NEW, &CMDIFrameWnd::OnWindowNew)
END_MESSAGE_MAP()

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMax) const {
    // The last entry of m_children is the active child, so the vector doubles as the activation
    // history.
    CMDIChildWnd* c = m_children.empty() ? nullptr : m_children.back();
    if (pbMax) *pbMax = c && c->m_bMaximized;
    return c;
}
// With active TRUE the child moves to the end of the list, the old active child is told first and
// then the new one. With FALSE the child leaves the list and the one active before it takes over.
void CMDIFrameWnd::ChildActivated(CMDIChildWnd* child, BOOL active) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (!active) {
        if (it != m_children.end()) m_children.erase(it);
        if (CMDIChildWnd* next = MDIGetActive()) {
            next->SendMessage(WM_MDIACTIVATE, TRUE, reinterpret_cast<LPARAM>(next->m_hWnd));
            if (CView* v = next->GetActiveView()) v->OnActivateView(TRUE, v, nullptr);
        }
        // Without a focus window key presses would reach nobody, so the frame takes the focus,
        // unless a modal window has disabled it.
        if (m_hWnd && !::GetFocus() && IsWindowEnabled()) SetFocus();
        OnUpdateFrameTitle(TRUE);
        return;
    }
    CMDIChildWnd* old = MDIGetActive();
    // Reactivating the active child sends no messages, which avoids needless focus changes.
    if (old == child) return;
    if (it != m_children.end()) m_children.erase(it);
    m_children.push_back(child);
    if (old) {
        old->SendMessage(WM_MDIACTIVATE, FALSE, reinterpret_cast<LPARAM>(child->m_hWnd));
        if (CView* v = old->GetActiveView()) v->OnActivateView(FALSE, nullptr, v);
    }
    child->SendMessage(WM_MDIACTIVATE, TRUE, reinterpret_cast<LPARAM>(child->m_hWnd));
    if (CView* v = child->GetActiveView()) v->OnActivateView(TRUE, v, nullptr);
    OnUpdateFrameTitle(TRUE);
}
void CMDIFrameWnd::MDIActivate(CWnd* w) {
    if (auto* c = dynamic_cast<CMDIChildWnd*>(w)) ChildActivated(c, TRUE);
}
void CMDIFrameWnd::MDINext() {
    // The front entry is the child unused for longest. With A, B, C and C active, A moves to the
    // end and the order becomes B, C, A, so repeated calls visit the children in turn.
    if (m_children.size() > 1) ChildActivated(m_children.front(), TRUE);
}
void CMDIFrameWnd::MDIPrev() {
    if (m_children.size() > 1) {
        CMDIChildWnd* c = m_children.back();
        m_children.pop_back();
        m_children.insert(m_children.begin(), c);
        ChildActivated(m_children.back(), TRUE);
    }
}
CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* c = MDIGetActive();
    return c ? static_cast<CFrameWnd*>(c) : this;
}
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CMDIChildWnd* c = MDIGetActive())
        if (c->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* ctx) {
    return CFrameWnd::LoadFrame(nIDResource, style, parent, ctx);
}
BEGIN_MESSAGE_MAP(CMDIClientWnd, CWnd)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
BOOL CMDIClientWnd::OnEraseBkgnd(CDC* pDC) {
    if (auto* pFrame = dynamic_cast<CMDIFrameWnd*>(GetParent()); pFrame && pDC && pFrame->OnEraseMDIClientBackground(pDC))
        return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*) {
    CRect r;
    GetClientRect(&r);
    // The client window takes the pane ID a view would have in a plain frame, so the inherited
    // RecalcLayout sizes it without special treatment.
    return m_wndMDIClient.Create("MDIClient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r, this, AFX_IDW_PANE_FIRST);
}
void CMDIFrameWnd::RecalcLayout(BOOL bNotify) {
    CFrameWnd::RecalcLayout(bNotify);
    if (!m_wndMDIClient.m_hWnd) return;
    CRect r;
    m_wndMDIClient.GetClientRect(&r);
    // Children have no size of their own; they fill the client area and are resized with it. This
    // must follow the base layout, which sets the client's size.
    for (CMDIChildWnd* c : m_children)
        if (c->m_hWnd) c->MoveWindow(&r);
}
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) {
    CString t = m_strTitle;
    if (CMDIChildWnd* c = MDIGetActive())
        if (CDocument* d = c->GetActiveDocument())
            t = d->GetTitle() + (m_strTitle.IsEmpty() ? CString() : " - " + m_strTitle);
    if (m_hWnd) SetWindowText(t);
}
void CMDIFrameWnd::OnWindowNew() {
    CMDIChildWnd* c = MDIGetActive();
    CDocument* doc = c ? c->GetActiveDocument() : nullptr;
    if (!doc || !doc->GetDocTemplate()) return;
    // Opens another frame on the same document through its template; the new view joins the
    // document's list, and closing one frame then leaves the other.
    CFrameWnd* f = doc->GetDocTemplate()->CreateNewFrame(doc, c);
    if (f) doc->GetDocTemplate()->InitialUpdateFrame(f, doc);
}

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMDIChildWnd::~CMDIChildWnd() {
    if (m_pMDIFrame) {
        // Catches children deleted without DestroyWindow; erasing one that has already left the
        // list does nothing.
        auto& ch = m_pMDIFrame->m_children;
        ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
    }
}
BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* ctx) {
    // Templates pass no parent, so the main window must already exist and be an MDI frame;
    // otherwise loading fails.
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!m_pMDIFrame) return FALSE;
    m_nIDResource = nIDResource;
    CString full;
    AfxLoadString(nIDResource, full);
    // Left empty so that the child shows the document's title alone; the resource text is only the
    // window's first caption.
    m_strTitle.Empty();
    CRect r;
    m_pMDIFrame->m_wndMDIClient.GetClientRect(&r);
    // WS_VISIBLE is removed because ActivateFrame shows the child after its views are initialised.
    return CreateEx(0, nullptr, full.SpanExcluding("\n"), (style | WS_CHILD) & ~WS_VISIBLE, r, &m_pMDIFrame->m_wndMDIClient, 0, ctx);
}
void CMDIChildWnd::MDIActivate() {
    if (m_pMDIFrame) m_pMDIFrame->ChildActivated(this, TRUE);
}
void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    MDIActivate();
}
BOOL CMDIChildWnd::DestroyWindow() {
    CMDIFrameWnd* f = m_pMDIFrame;
    BOOL r = CFrameWnd::DestroyWindow();
    // the wrapper may be gone now (PostNcDestroy); only the frame is touched
    if (f) {
        auto& ch = f->m_children;
        ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
        // The last child left is the one active before, and its view takes the focus through
        // OnActivateView.
        if (CMDIChildWnd* next = f->MDIGetActive()) {
            if (CView* v = next->GetActiveView()) v->OnActivateView(TRUE, v, nullptr);
        }
        // The focus that went with the window (its view had it) goes to the
        // frame, which keeps the keys for its accelerators.
        if (f->m_hWnd && !::GetFocus() && f->IsWindowEnabled()) f->SetFocus();
        if (f->m_hWnd) f->OnUpdateFrameTitle(TRUE);
    }
    return r;
}
void CMDIChildWnd::OnUpdateFrameTitle(BOOL) {
    CDocument* d = GetActiveDocument();
    if (m_hWnd) SetWindowText(d ? d->GetTitle() : m_strTitle);
    if (m_pMDIFrame && m_pMDIFrame->m_hWnd) m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}
void CMDIChildWnd::OnClose() {
    if (CDocument* doc = GetActiveDocument())
        if (!doc->CanCloseFrame(this)) return;
    CDocument* doc = GetActiveDocument();
    // The document closes with its last frame. While views elsewhere still show it, only this
    // frame is destroyed and the document stays open.
    int others = 0;
    if (doc)
        for (CView* v : doc->m_viewList)
            if (v->GetParentFrame() != this) ++others;
    if (doc && others == 0) doc->OnCloseDocument();   // closes this frame too
    else DestroyWindow();
}

// Document templates ----------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
    : m_nIDResource(nIDResource), m_pDocClass(doc), m_pFrameClass(frame), m_pViewClass(view) {
    AfxLoadString(nIDResource, m_strDocStrings);
}
CDocTemplate::~CDocTemplate() {
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* d : docs) {
        // The documents are detached, not deleted; with the pointer cleared, their destructors do
        // not call back into a dead template.
        d->m_pDocTemplate = nullptr;
    }
    m_docList.clear();
}
CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass) return nullptr;
    CObject* obj = m_pDocClass->CreateObject();
    auto* doc = dynamic_cast<CDocument*>(obj);
    if (!doc) {
        delete obj;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}
// The context lives on the stack, which is enough because the windows are created before LoadFrame
// returns. Views must not keep a pointer to it.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
    if (!m_pFrameClass) return nullptr;
    CCreateContext ctx;
    ctx.m_pCurrentFrame = pOther;
    ctx.m_pCurrentDoc = pDoc;
    ctx.m_pNewViewClass = m_pViewClass;
    ctx.m_pNewDocTemplate = this;
    CObject* obj = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(obj);
    if (!frame) {
        delete obj;
        return nullptr;
    }
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &ctx)) {
        // A frame with a window must go through DestroyWindow, so that its children and the
        // framework's cleanup follow; one that never got a window is simply deleted.
        if (frame->m_hWnd) frame->DestroyWindow();
        else delete frame;
        return nullptr;
    }
    return frame;
}
void CDocTemplate::InitialUpdateFrame(CFrameWnd* f, CDocument* d, BOOL visible) {
    if (f) f->InitialUpdateFrame(d, visible);
}
void CDocTemplate::AddDocument(CDocument* d) {
    if (!d) return;
    d->m_pDocTemplate = this;
    m_docList.push_back(d);
}
void CDocTemplate::RemoveDocument(CDocument* d) {
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), d), m_docList.end());
    // Clears the link only if it still points here, so a document since given to another template
    // keeps it.
    if (d && d->m_pDocTemplate == this) d->m_pDocTemplate = nullptr;
}
POSITION CDocTemplate::GetFirstDocPosition() const {
    return m_docList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(1));
}
CDocument* CDocTemplate::GetNextDoc(POSITION& pos) const {
    size_t i = static_cast<size_t>(reinterpret_cast<intptr_t>(pos)) - 1;
    if (i >= m_docList.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = i + 1 < m_docList.size() ? reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 2)) : nullptr;
    return m_docList[i];
}
// Returns one newline-separated field. In "App\nSheet\nNew", index 1 skips to position 4 and
// returns "Sheet". The last field needs no newline after it; a field past the end gives FALSE and
// an empty string.
BOOL CDocTemplate::GetDocString(CString& r, DocStringIndex index) const {
    int start = 0;
    for (int i = 0; i <= static_cast<int>(index); ++i) {
        int nl = m_strDocStrings.Find('\n', start);
        if (i == static_cast<int>(index)) {
            r = nl < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, nl - start);
            return TRUE;
        }
        if (nl < 0) {
            r.Empty();
            return FALSE;
        }
        start = nl + 1;
    }
    return FALSE;
}
// An open document matches by exact path, case included, while the extension is compared without
// regard to case. The stored extension must include its dot, as p.Mid(dot) does: "/docs/a.TXT"
// matches ".txt". Anything else is still accepted as foreign.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR path, CDocument*& match) {
    match = nullptr;
    CString p(path ? path : "");
    for (CDocument* d : m_docList)
        if (!d->GetPathName().IsEmpty() && d->GetPathName() == p) {
            match = d;
            return yesAlreadyOpen;
        }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        int dot = p.ReverseFind('.');
        if (dot >= 0 && p.Mid(dot).CompareNoCase(ext) == 0) return yesAttemptNative;
    }
    return yesAttemptForeign;
}
void CDocTemplate::CloseAllDocuments(BOOL) {
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* d : docs)
        if (std::find(m_docList.begin(), m_docList.end(), d) != m_docList.end()) d->OnCloseDocument();
}
BOOL CDocTemplate::SaveAllModified() {
    for (CDocument* d : std::vector<CDocument*>(m_docList))
        if (!d->SaveModified()) return FALSE;
    return TRUE;
}
void CDocTemplate::SetDefaultTitle(CDocument* d) {
    CString base;
    if (!GetDocString(base, docName) || base.IsEmpty()) base = "Untitled";
    CString t;
    // The counter rises with each call and is not reset when documents close: with base "Untitled"
    // and a count of 2, the next title is "Untitled3".
    t.Format("%s%d", base.GetString(), ++m_nUntitledCount);
    d->SetTitle(t);
}

// Makes a new document with its own frame for each call. Loading comes after the frame exists, and
// the frame is shown by InitialUpdateFrame only once the contents are there.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL visible) {
    CDocument* doc = CreateNewDocument();
    if (!doc) return nullptr;
    BOOL autoDelete = doc->m_bAutoDelete;
    // A view may join the document before its frame fails; its removal would then delete the
    // document, and the cleanup below would delete it a second time.
    doc->m_bAutoDelete = FALSE;   // a frame that fails must not delete it
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    BOOL ok;
    if (!path) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        if (ok) doc->SetPathName(path);
    }
    if (!ok) {
        frame->DestroyWindow();   // its views go, and the document with the last of them
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, visible);
    return doc;
}

// Keeps one document and reuses it with its frame, so opening another file first offers to save
// the current one. Cancelling returns null and leaves the document as it was.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL visible) {
    CDocument* doc = m_docList.empty() ? nullptr : m_docList.front();
    if (doc && !doc->SaveModified()) return nullptr;
    if (!doc) {
        doc = CreateNewDocument();
        if (!doc) return nullptr;
        doc->m_bAutoDelete = FALSE;
        CFrameWnd* frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = TRUE;
        if (!frame) {
            RemoveDocument(doc);
            delete doc;
            return nullptr;
        }
        if (CWinApp* app = AfxGetApp())
            if (!app->m_pMainWnd) app->m_pMainWnd = frame;
    }
    BOOL ok;
    if (!path) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        if (ok) doc->SetPathName(path);
    }
    if (!ok) return nullptr;
    // The frame is found through the first view, as the template does not store it. This also runs
    // when the document is reused, so views get OnInitialUpdate again after each successful open.
    POSITION pos = doc->GetFirstViewPosition();
    CView* v = doc->GetNextView(pos);
    if (CFrameWnd* f = v ? v->GetParentFrame() : nullptr) InitialUpdateFrame(f, doc, visible);
    return doc;
}
