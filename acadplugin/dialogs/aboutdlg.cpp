/*
 * Shows a modal box whose template is built in code and whose pictures are ordinary static
 * controls until the dialog initialises. OnInitDialog then reads each picture's resource id from
 * the control's text, loads the bitmap, and subclasses the control with a CPluginPicture that
 * paints it. The resource handle current at construction is made current again around DoModal and
 * around each window message, so lookups in between use the same resources.
 */
#include "acadplugin/dialogs/aboutdlg.h"

#include <algorithm>
#include <cstdlib>

#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/plugres_impl.h"

BEGIN_MESSAGE_MAP(CPluginPicture, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CPluginPicture::OnPaint() {
    // Constructed before the early return because it validates the window; otherwise the paint
    // message would keep coming back.
    CPaintDC dc(this);
    if (!m_bitmap.GetSafeHandle()) return;
    CDDBPalette palette(m_nID);
    // The palette is a local object, so the old one is selected back below before it is destroyed.
    CPalette* oldPalette = dc.SelectPalette(&palette, FALSE);
    dc.RealizePalette();
    CDC mem;
    if (mem.CreateCompatibleDC(&dc)) {
        CBitmap* old = mem.SelectObject(&m_bitmap);
        dc.BitBlt(0, 0, m_size.cx, m_size.cy, &mem, 0, 0, SRCCOPY);
        // A bitmap still selected into a device context cannot be properly deleted, so the old one
        // goes back before mem ends.
        mem.SelectObject(old);
    }
    if (oldPalette) dc.SelectPalette(oldPalette, FALSE);
    dc.RealizePalette();
}

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(IDD, pParent), m_hResource(AfxGetResourceHandle()) {}

CAboutDlg::~CAboutDlg() = default;

AFX_DLGTEMPLATE CAboutDlg::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "";
    tpl.fontFace = "MS Shell Dlg";
    tpl.fontSize = 8;
    tpl.size = CSize(334, 306);
    // The texts "102" and "128" are not shown: OnInitDialog parses them as picture ids and
    // replaces the sizes given here with the bitmaps' own.
    tpl.items = {
        AfxDlgItem(-1, AfxCtl::Static, "102", 0, 0, 353, 204, SS_BITMAP),
        AfxDlgItem(IDOK, AfxCtl::Button, "OK", 3, 238, 28, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP),
        AfxDlgItem(-1, AfxCtl::Static, "128", 6, 266, 20, 20, SS_BITMAP),
        AfxDlgItem(-1, AfxCtl::Static, "Version:", 35, 276, 26, 8, SS_LEFT),
        AfxDlgItem(IDC_VERSION, AfxCtl::Static, "", 64, 276, 147, 8, SS_LEFT),
        AfxDlgItem(IDC_TITLE, AfxCtl::Static, "", 35, 286, 180, 8, SS_LEFT),
        AfxDlgItem(IDC_NOTICE, AfxCtl::Static, "", 35, 296, 190, 8, SS_LEFT),
    };
    return tpl;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_VERSION, m_strVersion);
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_NOTICE, m_strNotice);
}

INT_PTR CAboutDlg::DoModal() {
    CPluginResourceScope resources(m_hResource);
    return CDialog::DoModal();
}

LRESULT CAboutDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPluginResourceScope resources(m_hResource);
    return CDialog::WindowProc(message, wParam, lParam);
}

void CAboutDlg::KeepOnScreen() {
    // A parent smaller than the box would push its top or left off the
    // screen; like a centred window of the system it stays inside the work
    // area of its monitor.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfo(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi)) return;
    const CRect area(mi.rcWork);
    CRect rc;
    GetWindowRect(&rc);
    // The minimum is taken first and the maximum last, so the top left wins when the box is larger
    // than the area. In an area from 0 to 1920, a box 500 wide at 1700 moves to 1420, and one at
    // -80 moves to 0.
    const int x = std::max<int>(area.left, std::min<int>(rc.left, area.right - rc.Width()));
    const int y = std::max<int>(area.top, std::min<int>(rc.top, area.bottom - rc.Height()));
    if (x != rc.left || y != rc.top) MoveWindow(x, y, rc.Width(), rc.Height());
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The pictures take their bitmaps' sizes, as bitmap statics do.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        // The low five bits of a static control's style hold its type.
        if ((child->GetStyle() & 0x1F) != SS_BITMAP) continue;
        CString text;
        child->GetWindowText(text);
        auto picture = std::make_unique<CPluginPicture>();
        picture->m_nID = static_cast<UINT>(std::strtoul(text.GetString(), nullptr, 10));
        HBITMAP bitmap = LoadPluginPicture(picture->m_nID, &picture->m_size);
        // Until Attach below hands the bitmap to the picture object, this function owns it and
        // must delete it when subclassing fails.
        if (!bitmap || !picture->SubclassWindow(child->m_hWnd)) {
            if (bitmap) DeleteObject(bitmap);
            continue;
        }
        picture->m_bitmap.Attach(reinterpret_cast<HGDIOBJ>(bitmap));
        CRect rc;
        picture->GetWindowRect(&rc);
        ScreenToClient(&rc);
        picture->MoveWindow(rc.left, rc.top, picture->m_size.cx, picture->m_size.cy);
        // The subclassed window stays tied to this object's address; holding it by unique_ptr
        // keeps that address fixed when the vector grows.
        m_pictures.push_back(std::move(picture));
    }
    CenterWindow(GetParent());
    KeepOnScreen();
    m_strVersion.Format("%d.%d  (Build:%d.%d)", kMajor, kMinor, kBuild, kRevision);
    m_strTitle = kTitle;
    m_strNotice = kNotice;
    // Copies the three strings into the controls through DoDataExchange, so it has to follow their
    // assignment; the base class's exchange above ran before they were set.
    UpdateData(FALSE);
    return TRUE;
}
