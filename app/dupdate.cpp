/*
 * Runs the version check while the dialog is still being initialised, prints its progress in a
 * read-only box and shows the answer's address on a button that otherwise stays hidden.
 * OnInitDialog hands ShowText to the check as a callback, then reads the result fields of m_check
 * to decide about the button. A click passes through OnLinkClicked and OpenLink to either a
 * replaceable hook or a spawned xdg-open. The hook belongs to the whole process, so it is read and
 * replaced under a mutex.
 */
#include "app/dupdate.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex g_hookMutex;
// Hands out a bare reference to the hook, so callers hold g_hookMutex while they use it.
CDUpdate::OpenLinkHook& OpenHook() {
    static CDUpdate::OpenLinkHook hook;
    return hook;
}

AFX_DLGITEM MakeItem(int id, AfxCtl kind, LPCTSTR text, DWORD style, int x, int y, int w, int h, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

}  // namespace

// Link button ----------------------------------------------------------------

CString CDUpdateLinkButton::GetURL() const {
    if (m_strURL.IsEmpty() || m_strURL.Find("://") >= 0) return m_strURL;
    return m_strPrefix + m_strURL;
}

void CDUpdateLinkButton::SizeToContent() {
    if (!m_hWnd) return;
    CString caption;
    GetWindowText(caption);
    CSize text(0, 0);
    {
        CClientDC dc(this);
        CFont* font = GetFont();
        if (!font && GetParent()) font = GetParent()->GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        text = dc.GetTextExtent(caption);
        if (old) dc.SelectObject(old);
    }
    CRect rc;
    GetWindowRect(&rc);
    CWnd* parent = GetParent();
    if (parent) parent->ScreenToClient(&rc);
    const CRect pad = AfxDialogUnitsToPixels(CRect(0, 0, 8, 4));
    int cx = text.cx + pad.Width();
    const int cy = std::max<int>(rc.Height(), text.cy + pad.Height());
    // Keeps the old centre: left 100, width 200 and a new width of 120 give 100 + 100 - 60 = 140.
    int left = rc.left + rc.Width() / 2 - cx / 2;
    if (parent) {
        CRect client;
        parent->GetClientRect(&client);
        cx = std::min<int>(cx, client.Width());
        // std::clamp needs its upper bound not below the lower one, hence the inner max with 0.
        left = std::clamp<int>(left, 0, std::max<int>(0, client.Width() - cx));
    }
    MoveWindow(left, rc.top, cx, cy);
}

// Dialog ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDUpdate, CBCGPDialog)
    ON_BN_CLICKED(CDUpdate::IDC_UPDATE_LINK, &CDUpdate::OnLinkClicked)
END_MESSAGE_MAP()

CDUpdate::CDUpdate(int nProductCode, int nLanguageCode, CWnd* pParent, LPCTSTR pszSite)
    : CBCGPDialog(IDD, pParent),
      m_nLanguageCode(nLanguageCode),
      m_nProductCode(nProductCode),
      m_check(nProductCode, nLanguageCode, pszSite) {
    if (!AfxGetResources().GetDialog(IDD)) RegisterTemplate();
}

AFX_DLGTEMPLATE CDUpdate::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "Update";
    tpl.fontFace = "MS Shell Dlg";
    tpl.fontSize = 8;
    tpl.size = CSize(306, 127);
    tpl.items.push_back(MakeItem(IDC_UPDATE_MESSAGE, AfxCtl::Edit, "",
                                 ES_MULTILINE | ES_READONLY | ES_CENTER | WS_BORDER | WS_TABSTOP, 14, 14, 277, 76));
    tpl.items.push_back(MakeItem(IDC_UPDATE_LINK, AfxCtl::Button, "", BS_PUSHBUTTON | WS_TABSTOP, 51, 100, 203, 18,
                                 /*hidden=*/true));
    tpl.items.push_back(MakeItem(IDC_UPDATE_SPACER, AfxCtl::Static, "   ", SS_LEFT, 148, 89, 8, 8));
    return tpl;
}

void CDUpdate::RegisterTemplate() { AfxGetResources().AddDialog(Template()); }

CDUpdate::OpenLinkHook CDUpdate::SetOpenLinkHook(OpenLinkHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    OpenLinkHook old = std::move(OpenHook());
    OpenHook() = std::move(hook);
    return old;
}

BOOL CDUpdate::OpenInBrowser(const CString& url) {
    // The address is one argument of the opener; nothing goes through a shell.
    std::string arg0 = "xdg-open";
    std::string arg1 = url.GetString();
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // TRUE means only that the opener was started, not that a page was shown.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return FALSE;
    // The opener hands over to the browser and ends; reap it without blocking the UI.
    std::thread([pid] {
        int status = 0;
        // A wait interrupted by a signal is repeated; any other failure ends the thread.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return TRUE;
}

void CDUpdate::DoDataExchange(CDataExchange* pDX) {
    CBCGPDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_UPDATE_MESSAGE, m_strMessage);
    DDX_Control(pDX, IDC_UPDATE_LINK, m_btnLink);
}

BOOL CDUpdate::RunCheck(CUpdateCheck& check, const std::function<void(const CString&)>& fnShow) {
    return check.Run(fnShow);
}

void CDUpdate::ShowText(const CString& text) {
    m_strMessage = text;
    UpdateData(FALSE);
    // The check runs inside OnInitDialog, so the text is painted here at once instead of waiting
    // for a later paint message.
    if (CWnd* edit = GetDlgItem(IDC_UPDATE_MESSAGE)) edit->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CDUpdate::OnInitDialog() {
    CBCGPDialog::OnInitDialog();

    // Only https addresses are ever offered, so a bare address gets https too.
    m_btnLink.SetURLPrefix("https://");
    m_btnLink.ShowWindow(SW_HIDE);
    // A modal dialog normally appears only after OnInitDialog returns; it is shown now so that the
    // progress texts can be seen.
    ShowWindow(SW_SHOW);

    // The result is not used, since the message and link fields of m_check carry the outcome.
    RunCheck(m_check, [this](const CString& text) { ShowText(text); });

    // Whatever the run reported last is the dialog's text; the link only
    // when the check accepted it (https on the service's host).
    m_strMessage = m_check.m_strMessage;
    const BOOL bLink = m_check.m_bShowLink && !m_check.m_strLink.IsEmpty() && m_check.IsAllowedLink(m_check.m_strLink);
    if (bLink) {
        m_btnLink.SetWindowText(m_check.m_strLink);
        m_btnLink.SetURL(m_check.m_strLink);
        m_btnLink.SizeToContent();
        m_btnLink.ShowWindow(SW_SHOW);
    } else {
        // With no address left, OnLinkClicked returns without opening anything.
        m_btnLink.SetURL("");
        m_btnLink.ShowWindow(SW_HIDE);
    }
    UpdateData(FALSE);
    CWnd* redraw = bLink ? static_cast<CWnd*>(&m_btnLink) : GetDlgItem(IDC_UPDATE_MESSAGE);
    if (redraw) redraw->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return TRUE;
}

void CDUpdate::OnLinkClicked() {
    // GetURL may have added the prefix, so the check below sees exactly the address that would be
    // opened.
    const CString url = m_btnLink.GetURL();
    // The address came from the network: open it only when it is still an
    // https address on the service's host.
    if (url.IsEmpty() || !m_check.IsAllowedLink(url)) return;
    OpenLink(url);
}

BOOL CDUpdate::OpenLink(const CString& url) {
    OpenLinkHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The hook is copied under the lock and called after its release, so a hook may itself
        // call SetOpenLinkHook without a deadlock.
        hook = OpenHook();
    }
    return hook ? hook(url) : OpenInBrowser(url);
}
