/*
 * Runs the About dialog, with one timer driving both of its fades. Opening it loads the picture,
 * arranges the controls around its size, fills in the texts and links, and starts the fade from
 * opacity 0. OK does not close the dialog but turns the fade direction round, and the timer
 * handler ends it once the opacity is back at 0. The credits borrow a hidden static control in the
 * picture's place; the message filter starts and ends them, and destruction ends them too.
 */
#include "app/aboutdlg.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "app/matrixctrl.h"
#include "common/versioninfo.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// The program's version as the dialog shows it.
constexpr int kMajor = 7, kMinor = 0, kBuild = 17317, kRevision = 1;
// Pixels between the picture, the texts and the dialog's edges.
constexpr int kMargin = 10;

struct Link {
    int id;
    const char* caption;
    const char* prefix;
};
// The index is shared with m_links and with the grid in Template, and the ids must stay within the
// range given in the message map. The caption doubles as the address to open, as OnInitDialog
// reads it back from the button.
constexpr Link kLinks[4] = {
        {CAboutDlg::IDC_LINK_WEB, "www.qentara.example", "http://"},
        {CAboutDlg::IDC_LINK_WEB2, "www.morvalen.example", "http://"},
        {CAboutDlg::IDC_LINK_MAIL, "support@qentara.example", "mailto:"},
        {CAboutDlg::IDC_LINK_MAIL2, "sales@qentara.example", "mailto:"},
};

} // namespace

void RegisterAboutBitmaps(const CString& folder) {
    CString base = folder;
    if (!base.IsEmpty() && base[base.GetLength() - 1] != '/') base += "/";
    for (UINT id : {CAboutDlg::kPictureId, CMatrixCtrl::kPictureId}) {
        CString path;
        // An entry whose path is empty counts as missing and gets the folder's file. An empty
        // folder gives a bare relative name such as "625.png".
        if (AfxGetResources().GetImagePath(id, &path) && !path.IsEmpty()) continue;
        path.Format("%s%u.png", base.GetString(), id);
        AfxGetResources().AddImage(id, path);
    }
}

// Picture ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAboutPicture, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CAboutPicture::OnPaint() {
    CPaintDC dc(this);
    // The paint DC is made even without a bitmap, because that validates the area; otherwise
    // WM_PAINT would keep coming.
    if (!m_bitmap.GetSafeHandle()) return;
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc)) return;
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, m_size.cx, m_size.cy, &mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before its owner frees it, since GDI does not delete a
    // bitmap that is still selected.
    mem.SelectObject(old);
}

// Dialog ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAboutDlg, CBgColorDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_CONTROL_RANGE(BN_CLICKED, CAboutDlg::IDC_LINK_WEB, CAboutDlg::IDC_LINK_MAIL2, &CAboutDlg::OnLinkClicked)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* pParent) : CBgColorDialog(IDD, pParent, kWhite) {
    if (!AfxGetResources().GetDialog(IDD)) RegisterTemplate();
}

// Defined here, where CMatrixCtrl is a complete type, as the unique_ptr member must be able to
// delete it.
CAboutDlg::~CAboutDlg() { EndCredits(); }

AFX_DLGTEMPLATE CAboutDlg::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "About Morvalen";
    tpl.size = CSize(334, 260);
    // The picture and the credits' place are sized to bitmap 625 when the
    // dialog opens; the rest stands below them.
    tpl.items.push_back(AfxDlgItem(IDC_PICTURE, AfxCtl::Static, "", 0, 0, 334, 110, SS_BITMAP));
    tpl.items.push_back(AfxDlgItem(IDC_CREDITS, AfxCtl::Static, "", 0, 0, 334, 110, SS_BLACKFRAME, /*hidden=*/true));
    tpl.items.push_back(AfxDlgItem(IDC_VERSION, AfxCtl::Static, "", 7, 116, 200, 10, SS_LEFT));
    tpl.items.push_back(AfxDlgItem(IDC_PRODUCT, AfxCtl::Static, "", 7, 128, 200, 10, SS_LEFT));
    tpl.items.push_back(AfxDlgItem(IDC_COPYRIGHT, AfxCtl::Static, "", 7, 140, 200, 10, SS_LEFT));
    for (int i = 0; i < 4; ++i)
        tpl.items.push_back(AfxDlgItem(kLinks[i].id, AfxCtl::Button, kLinks[i].caption, 7 + (i / 2) * 128,
                                       156 + (i % 2) * 18, 120, 14, BS_PUSHBUTTON | WS_TABSTOP));
    tpl.items.push_back(AfxDlgItem(IDOK, AfxCtl::Button, "OK", 270, 174, 56, 14, BS_DEFPUSHBUTTON | WS_TABSTOP));
    return tpl;
}

void CAboutDlg::RegisterTemplate() { AfxGetResources().AddDialog(Template()); }

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CBgColorDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PICTURE, m_picture);
    for (int i = 0; i < 4; ++i) DDX_Control(pDX, kLinks[i].id, m_links[i]);
}

BOOL CAboutDlg::OnInitDialog() {
    CBgColorDialog::OnInitDialog();
    if (HBITMAP bitmap = AfxLoadBitmap(kPictureId)) {
        m_picture.m_bitmap.Attach(reinterpret_cast<HGDIOBJ>(bitmap));
        m_picture.m_size = m_picture.m_bitmap.GetBitmapDimension();
    }
    // CenterWindow needs the final size, so the layout goes first.
    LayOut();
    CenterWindow();
    CString version;
    version.Format("%d.%d  (Build:%d.%d)", kMajor, kMinor, kBuild, kRevision);
    SetDlgItemText(IDC_VERSION, version);
    const CVersionInfo info;
    SetDlgItemText(IDC_PRODUCT, info.GetValue("ProductName"));
    SetDlgItemText(IDC_COPYRIGHT, info.GetValue("LegalCopyright"));
    for (int i = 0; i < 4; ++i) {
        CString caption;
        m_links[i].GetWindowText(caption);
        m_links[i].SetURLPrefix(kLinks[i].prefix);
        m_links[i].SetURL(caption);
    }
    // Fade in from transparent.
    ModifyStyleEx(0, WS_EX_LAYERED);
    m_nFadeDir = 1;
    // Set before the dialog is first shown, so that it does not flash up opaque.
    SetOpacity(0);
    SetTimer(kFadeTimer, kFadeStepMs);
    return TRUE;
}

CSize CAboutDlg::PictureSize() const {
    if (m_picture.m_size.cx > 0 && m_picture.m_size.cy > 0) return m_picture.m_size;
    CRect rc;
    m_picture.GetWindowRect(&rc); // without bitmap 625: the template's size
    return rc.Size();
}

void CAboutDlg::LayOut() {
    const CSize picture = PictureSize();
    m_picture.MoveWindow(0, 0, picture.cx, picture.cy);
    if (CWnd* credits = GetDlgItem(IDC_CREDITS)) credits->MoveWindow(0, 0, picture.cx, picture.cy);
    // The texts, links and OK keep their places among themselves below the picture.
    static constexpr int kBelow[] = {IDC_VERSION,   IDC_PRODUCT,   IDC_COPYRIGHT,  IDC_LINK_WEB,
                                     IDC_LINK_WEB2, IDC_LINK_MAIL, IDC_LINK_MAIL2, IDOK};
    std::vector<std::pair<CWnd*, CRect>> below;
    int top = INT_MAX;
    for (int id : kBelow)
        if (CWnd* w = GetDlgItem(id)) {
            CRect rc;
            w->GetWindowRect(&rc);
            ScreenToClient(&rc);
            top = std::min<int>(top, rc.top);
            below.emplace_back(w, rc);
        }
    CSize need = picture;
    for (auto& [w, rc] : below) {
        // The highest control lands kMargin below the picture and the others shift by the same
        // amount: with a picture 300 high and top = 190 the shift is 300 + 10 - 190 = 120.
        rc.OffsetRect(0, picture.cy + kMargin - top);
        w->MoveWindow(&rc);
        need.cx = std::max<int>(need.cx, rc.right + kMargin);
        need.cy = std::max<int>(need.cy, rc.bottom + kMargin);
    }
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, need.cx, need.cy);
}

// Clamping keeps the step within 0..20, and the integer division maps step 10 to 127 and step 20
// to 255.
void CAboutDlg::SetOpacity(int nStep) {
    m_nFadeStep = std::clamp(nStep, 0, kFadeSteps);
    m_nOpacity = static_cast<BYTE>(m_nFadeStep * 255 / kFadeSteps);
    ::SetLayeredWindowAttributes(m_hWnd, 0, m_nOpacity, LWA_ALPHA);
}

// A tick moves the fade by one step, so a full fade takes 20 ticks of 50 ms; after OK at step 8
// the dialog closes on the eighth tick.
void CAboutDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFadeTimer || m_nFadeDir == 0) return;
    SetOpacity(m_nFadeStep + m_nFadeDir);
    if (m_nFadeDir > 0 && m_nFadeStep >= kFadeSteps) {
        KillTimer(kFadeTimer);
        m_nFadeDir = 0;
    } else if (m_nFadeDir < 0 && m_nFadeStep <= 0) {
        KillTimer(kFadeTimer);
        EndDialog(IDOK);
    }
}

void CAboutDlg::OnOK() {
    // OK fades out from where the dialog stands; a second OK while it fades changes nothing.
    if (m_nFadeDir < 0) return;
    m_nFadeDir = -1;
    // Needed because a finished fade-in has killed the timer; if it still runs, the same id only
    // restarts it.
    SetTimer(kFadeTimer, kFadeStepMs);
}

// At WM_DESTROY the child windows still exist, so the credits can give their static back before it
// is destroyed.
void CAboutDlg::OnDestroy() {
    EndCredits();
    CBgColorDialog::OnDestroy();
}

void CAboutDlg::OnLinkClicked(UINT nID) {
    for (int i = 0; i < 4; ++i)
        if (kLinks[i].id == static_cast<int>(nID)) CDUpdate::OpenLink(m_links[i].GetURL());
}

// A double click over a child control is sent to that control's window, so it is caught here,
// before dispatch.
BOOL CAboutDlg::PreTranslateMessage(MSG* pMsg) {
    if (pMsg && pMsg->message == WM_RBUTTONDBLCLK && m_hWnd &&
        (pMsg->hwnd == m_hWnd || IsChild(CWnd::FromHandle(pMsg->hwnd)))) {
        // The picture stands at the client origin, so client coordinates can be compared with the
        // spot directly. PtInRect leaves out the right and bottom edges: x runs from 426 to 445, y
        // from 78 to 99.
        CPoint pt = pMsg->pt;
        ScreenToClient(&pt);
        const BOOL onSpot = CRect(kCreditsSpot).PtInRect(pt);
        if (m_pCredits) {
            EndCredits();
            if (onSpot) StartCredits();
        } else if (onSpot) {
            StartCredits();
        }
        return TRUE;
    }
    return CBgColorDialog::PreTranslateMessage(pMsg);
}

std::unique_ptr<CMatrixCtrl> CAboutDlg::CreateCredits() { return std::make_unique<CMatrixCtrl>(); }

void CAboutDlg::StartCredits() {
    CWnd* place = GetDlgItem(IDC_CREDITS);
    if (!place) return;
    m_picture.ShowWindow(SW_HIDE);
    const CSize size = PictureSize();
    place->MoveWindow(0, 0, size.cx, size.cy);
    place->ShowWindow(SW_SHOW);
    m_pCredits = CreateCredits();
    m_pCredits->SetText(kCreditsText);
    if (!m_pCredits->SubclassWindow(place->m_hWnd)) m_pCredits.reset();
}

// Without running credits this does nothing, so repeated calls are fine. The handle has to be
// taken before the control object is freed, and the window tests are there because the destructor
// also calls this, when the windows may be gone.
void CAboutDlg::EndCredits() {
    if (!m_pCredits) return;
    m_pCredits->Stop();
    HWND place = m_pCredits->UnsubclassWindow();
    m_pCredits.reset();
    if (place && ::IsWindow(place)) CWnd::FromHandle(place)->ShowWindow(SW_HIDE);
    if (m_picture.m_hWnd) m_picture.ShowWindow(SW_SHOW);
}
