/*
 * Builds the trace settings sheet around one working set and draws the colour swatches its layer
 * list shows. The pages hold the address of m_pSettings, not the set itself, so they all edit the
 * same object. The swatch code reads its bitmaps through the image registry, which
 * RegisterVectorizeBitmaps fills beforehand.
 */
#include "vectorize/dialogs/vsettingsdlg.h"

#include "common/dialogs/dlgcolor.h"
#include "vectorize/tracesettings.h"

IMPLEMENT_DYNAMIC(CVSettingsPage, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CVSettingsPage, CBCGPPropertyPage)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CVSettingsPage::OnEraseBkgnd(CDC* pDC) { return DialogEraseBackground(this, pDC); }

HBRUSH CVSettingsPage::OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor) { return DialogCtlColor(pDC, nCtlColor); }

IMPLEMENT_DYNAMIC(CVSettingsDlg, CBCGPPropertySheet)

BEGIN_MESSAGE_MAP(CVSettingsDlg, CBCGPPropertySheet)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CVSettingsDlg::CVSettingsDlg(CWnd* parent)
    : CBCGPPropertySheet(AfxLoadStringOr(IDS_CAPTION, "Trace settings"), parent),
      m_pSettings(new CVSettings),
      m_page1(&m_pSettings),
      m_page2(&m_pSettings),
      m_page3(&m_pSettings) {
    SetLook(PropSheetLook_OutlookBar, m_nNavigationWidth);
    SetIconsList(IDB_PAGES, 32, RGB(255, 0, 255));
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
}

CVSettingsDlg::~CVSettingsDlg() {
    // The window goes before the set, because page handlers reach the set through m_pSettings.
    if (m_hWnd) DestroyWindow();
    delete m_pSettings;
}

void CVSettingsDlg::OnDestroy() {
    // A page that was not shown yet may have no window, hence the test.
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(&m_page1), static_cast<CPropertyPage*>(&m_page2),
                                static_cast<CPropertyPage*>(&m_page3)})
        if (page->m_hWnd) page->DestroyWindow();
    CBCGPPropertySheet::OnDestroy();
}

namespace {

CBitmap* LoadMono(UINT id, CBitmap& bitmap) {
    CString path;
    if (!AfxGetResources().GetImagePath(id, &path)) return nullptr;
    if (!bitmap.Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path)))) return nullptr;
    return &bitmap;
}

}  // namespace

void RegisterVectorizeBitmaps(const CString& folder) {
    CString base = folder;
    // "res" and "res/" both give "res/195.png".
    if (!base.IsEmpty() && base[base.GetLength() - 1] != '/') base += "/";
    for (UINT id : {195u, 196u, 223u, 517u}) {
        CString path;
        path.Format("%s%u.png", base.GetString(), id);
        AfxGetResources().AddImage(id, path);
    }
}

int AddColorSwatch(CImageList& images, COLORREF color) {
    CBitmap outline, surround;
    CBitmap* andBits = LoadMono(195, outline);
    CBitmap* orBits = LoadMono(196, surround);
    CDC dc, src;
    if (!dc.CreateCompatibleDC(nullptr) || !src.CreateCompatibleDC(nullptr)) return -1;
    CBitmap swatch;
    if (!swatch.CreateBitmap(16, 16, 1, 32, nullptr)) return -1;
    CBitmap* old = dc.SelectObject(&swatch);
    dc.FillSolidRect(0, 0, 16, 16, color);
    // ORing turns the swatch white where bitmap 196 is white, and ANDing then turns it black where
    // 195 is black; elsewhere the colour stays. A bitmap that can't be loaded skips its step.
    if (orBits) {
        CBitmap* o = src.SelectObject(orBits);
        dc.BitBlt(0, 0, 16, 16, &src, 0, 0, SRCPAINT);
        src.SelectObject(o);
    }
    if (andBits) {
        CBitmap* o = src.SelectObject(andBits);
        dc.BitBlt(0, 0, 16, 16, &src, 0, 0, SRCAND);
        src.SelectObject(o);
    }
    // The swatch must leave the DC before the image list can read it.
    dc.SelectObject(old);
    return images.Add(&swatch, orBits);
}
