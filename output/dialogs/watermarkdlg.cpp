#include "output/dialogs/watermarkdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "raster/geometry.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"

namespace {

using D = CDWaterMark;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr UINT IDS_WATERMARK_IN_USE = 23;
constexpr int kGripReach = 5;  // pixels around a grip that take the mouse

CPoint Mid(POINT a, POINT b) {
    return CPoint(static_cast<int>((static_cast<long long>(a.x) + b.x) / 2),
                  static_cast<int>((static_cast<long long>(a.y) + b.y) / 2));
}

}  // namespace

AFX_DLGTEMPLATE WaterMarkTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Watermark";
    t.size = CSize(300, 246);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Text:", 7, 9, 30, 8),
        Ctl(D::IDC_TEXTS, AfxCtl::ComboBox, "", 40, 7, 253, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
        Ctl(D::IDC_TEXT, AfxCtl::Edit, "", 40, 24, 253, 34, WS_TABSTOP | ES_MULTILINE | WS_VSCROLL),
        Ctl(IDC_STATIC, AfxCtl::Static, "Syntax:   #DATE(<offset days>)", 40, 61, 130, 8),
        Ctl(IDC_STATIC, AfxCtl::Static, "#TIME", 175, 61, 40, 8),
        Ctl(IDC_STATIC, AfxCtl::Static, "#USER", 220, 61, 40, 8),
        Ctl(IDC_STATIC, AfxCtl::Static, "Font:", 7, 76, 30, 8),
        Ctl(D::IDC_FONT, AfxCtl::ComboBox, "", 40, 74, 150, 120, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
        Ctl(D::IDC_NEW, AfxCtl::Button, "New", 196, 74, 46, 14, WS_TABSTOP),
        Ctl(D::IDC_DELETE, AfxCtl::Button, "Delete", 247, 74, 46, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Positioning", 7, 94, 60, 8),
        Ctl(D::IDC_PICTURE, AfxCtl::GroupBox, "", 7, 103, 286, 118),
        Ctl(IDOK, AfxCtl::Button, "Save", 189, 226, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 243, 226, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDWaterMark, CProgramDialog)

BEGIN_MESSAGE_MAP(CWaterMarkPicture, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void CWaterMarkPicture::OnPaint() {
    CPaintDC dc(this);
    if (m_pOwner) m_pOwner->PaintPicture(&dc);
}
void CWaterMarkPicture::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_pOwner) m_pOwner->PictureMouseMove(nFlags, point);
}
void CWaterMarkPicture::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_pOwner) m_pOwner->PictureButtonDown(point);
}
void CWaterMarkPicture::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_pOwner) m_pOwner->PictureButtonUp();
}
BOOL CWaterMarkPicture::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    if (m_pOwner && m_pOwner->PictureCursor()) return TRUE;
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

BEGIN_MESSAGE_MAP(CDWaterMark, CProgramDialog)
    ON_WM_TIMER()
    ON_CBN_SELCHANGE(IDC_TEXTS, &CDWaterMark::OnSelectText)
    ON_EN_CHANGE(IDC_TEXT, &CDWaterMark::OnEditText)
    ON_CBN_SELCHANGE(IDC_FONT, &CDWaterMark::OnSelectFont)
    ON_BN_CLICKED(IDC_NEW, &CDWaterMark::OnNew)
    ON_BN_CLICKED(IDC_DELETE, &CDWaterMark::OnDelete)
END_MESSAGE_MAP()

CDWaterMark::CDWaterMark(CString* pText, CWnd* parent) : CProgramDialog(IDD, parent), CWaterMarkLayout(pText) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(WaterMarkTemplate());
    if (CWinApp* app = AfxGetApp()) m_nBehavior = static_cast<int>(app->GetProfileInt("ProgramDefault", "WatermarkBehavior", 0));
}

CDWaterMark::~CDWaterMark() { delete m_pPreviewGraph; }

CPoint CDWaterMark::MoveHandle() const {
    if (!m_pEntity) return CPoint();
    return Mid(CPoint(m_pEntity->m_rcBox.left, m_pEntity->m_rcBox.top), m_pEntity->GetBottomRight());
}

CPoint CDWaterMark::TurnHandle() const {
    if (!m_pEntity) return CPoint();
    return Mid(m_pEntity->GetTopRight(), m_pEntity->GetBottomRight());
}

BOOL CDWaterMark::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    m_fonts.SubclassDlgItem(IDC_FONT, this);
    m_fonts.Setup();
    m_dragPen.CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    if (CWnd* box = GetDlgItem(IDC_PICTURE)) {
        box->GetWindowRect(&m_rcPreview);
        ScreenToClient(&m_rcPreview);
        m_rcPreview.top += 6;
    }
    const int w = static_cast<int>(std::trunc(m_rcPreview.Width() / 96.0 * 254000 + 0.5));
    const int h = static_cast<int>(std::trunc(m_rcPreview.Height() / 96.0 * 254000 + 0.5));
    m_rcPreviewWorld.SetRect(0, 0, w, h);
    m_picture.m_pOwner = this;
    m_picture.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, m_rcPreview, this, 0);
    m_pPreviewGraph = new CTGraph;
    m_pPreviewGraph->m_pWnd = &m_picture;
    m_pPreviewGraph->FitWorldRect(0, 0, m_rcPreview.Width(), m_rcPreview.Height(), 0, 0, w, h, 1.0);
    if (m_list.GetSize() == 0) {
        EnableEditing(FALSE);
    } else {
        FillTexts();
        ShowCurrent();
    }
    if (ReadOnly()) {
        for (int id : {IDC_FONT, IDC_TEXT, IDC_DELETE, IDC_NEW})
            if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    }
    return TRUE;
}

void CDWaterMark::EnableEditing(BOOL on) {
    const BOOL edit = on && !ReadOnly();
    if (CWnd* c = GetDlgItem(IDC_TEXTS)) c->EnableWindow(on);
    for (int id : {IDC_TEXT, IDC_DELETE, IDC_FONT})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(edit);
}

void CDWaterMark::FillTexts() {
    auto* texts = static_cast<CComboBox*>(GetDlgItem(IDC_TEXTS));
    if (!texts) return;
    texts->ResetContent();
    for (INT_PTR i = 0; i < m_list.GetSize(); ++i) texts->AddString(m_list[i].m_strText);
    texts->SetCurSel(m_nCurrent);
}

void CDWaterMark::ShowCurrent() {
    CWaterMark* m = GetCurrent();
    if (!m) return;
    MakeTextEntity(m_rcPreviewWorld.left, m_rcPreviewWorld.top, m_rcPreviewWorld.right, m_rcPreviewWorld.bottom);
    m_bFilling = TRUE;
    SetDlgItemText(IDC_TEXT, m->m_strText);
    // A face the system does not list stays selectable, so that storing the
    // corners keeps it.
    if (!m_fonts.SelectFont(m->m_strFont) && !m->m_strFont.IsEmpty()) {
        m_fonts.AddString(m->m_strFont);
        m_fonts.SelectFont(m->m_strFont);
    }
    m_bFilling = FALSE;
    UpdateFace(FALSE);
    m_picture.Invalidate();
}

void CDWaterMark::UpdateFace(BOOL store) {
    const CString face = m_fonts.GetSelFont();
    m_editFont.DeleteObject();
    m_editFont.CreateFont(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
    if (CWnd* edit = GetDlgItem(IDC_TEXT)) edit->SetFont(&m_editFont);
    if (m_pEntity && !face.IsEmpty()) {
        m_pEntity->m_strFace = face;
        m_pEntity->RecalcRect(nullptr);
    }
    if (store) {
        StoreCorners();
        m_picture.Invalidate();
    }
}

void CDWaterMark::StoreCorners() {
    CWaterMark* m = GetCurrent();
    if (!m || !m_pEntity) return;
    const CString face = m_fonts.GetSelFont();
    if (!face.IsEmpty()) m->m_strFont = face;
    const double w = m_rcPreviewWorld.Width(), h = m_rcPreviewWorld.Height();
    if (w <= 0 || h <= 0) return;
    const POINT ul{m_pEntity->m_rcBox.left, m_pEntity->m_rcBox.top};
    const POINT ur = m_pEntity->GetTopRight(), ll = m_pEntity->GetBottomLeft();
    m->m_ul[0] = ul.x / w;
    m->m_ul[1] = ul.y / h;
    m->m_ur[0] = ur.x / w;
    m->m_ur[1] = ur.y / h;
    m->m_ll[0] = ll.x / w;
    m->m_ll[1] = ll.y / h;
}

void CDWaterMark::PaintPicture(CDC* dc) {
    if (!m_pPreviewGraph) return;
    CRect client;
    m_picture.GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    m_pPreviewGraph->SetDC(dc);
    if (m_pEntity) {
        m_pEntity->RecalcRect(m_pPreviewGraph);
        DrawWaterMark(m_pPreviewGraph);
        const CPoint a = MoveHandle(), b = TurnHandle();
        m_pEntity->DrawGrip(m_pPreviewGraph, a.x, a.y, 9);
        m_pEntity->DrawGrip(m_pPreviewGraph, b.x, b.y, 9);
        m_pPreviewGraph->WMoveTo(a.x, a.y);
        m_pPreviewGraph->WLineTo(b.x, b.y);
    }
    m_pPreviewGraph->SetDC(nullptr);
}

// --- the mouse in the page picture ------------------------------------------------------

BOOL CDWaterMark::PictureCursor() {
    if (ReadOnly() || m_nMode == 0) return FALSE;
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}

void CDWaterMark::PictureMouseMove(UINT nFlags, CPoint point) {
    if (ReadOnly() || !m_pPreviewGraph) return;
    CRect client;
    m_picture.GetClientRect(&client);
    if (!m_bDragging) {
        m_nMode = 0;
        if (m_pEntity && client.PtInRect(point)) {
            auto near = [&](CPoint world) {
                const CPoint p = m_pPreviewGraph->WorldToDevice(world.x, world.y);
                return std::abs(p.x - point.x) <= kGripReach && std::abs(p.y - point.y) <= kGripReach;
            };
            if (near(MoveHandle())) m_nMode = 1;
            else if (near(TurnHandle())) m_nMode = 2;
        }
        ::SetCursor(::LoadCursor(nullptr, m_nMode ? IDC_HAND : IDC_ARROW));
        return;
    }
    point.x = std::clamp(point.x, client.left, client.right);
    point.y = std::clamp(point.y, client.top, client.bottom);
    const CPoint w = m_pPreviewGraph->DeviceToWorld(point.x, point.y);
    int dx = w.x - m_ptStart.x, dy = w.y - m_ptStart.y;
    if (m_bFeedback) DrawFeedback();  // erase the last one
    m_bFeedback = FALSE;
    if (std::abs(dx) <= kMinDrag && std::abs(dy) <= kMinDrag) return;
    if (m_nMode == 2 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        // Snap onto the vertical or the horizontal through the centre. The
        // offset is taken from the grip itself, not from the pressed point a
        // few pixels beside it, so that the text lands exactly on the line.
        const CPoint c = MoveHandle(), grip = TurnHandle();
        const double a = GetAngle(c, w) * 180 / 3.14159265358979323846;
        if ((a > 45 && a < 135) || (a > 225 && a < 315))
            dx = c.x - grip.x;
        else
            dy = c.y - grip.y;
    }
    m_dx = dx;
    m_dy = dy;
    if (m_nMode == 2) TurnOf(dx, dy, m_dAngle, m_dScale);
    DrawFeedback();
    m_bFeedback = TRUE;
}

void CDWaterMark::TurnOf(int dx, int dy, double& angle, double& scale) const {
    const CPoint c = MoveHandle(), old = TurnHandle();
    const CPoint moved(old.x + dx, old.y + dy);
    const double a0 = GetAngle(c, old), a1 = GetAngle(c, moved);
    angle = GetAngleDiff(a0, a1);
    if (GetAngleDirection(a0, a1) == 1) angle = -angle;
    const double d0 = GetDistance(c, old);
    scale = d0 > 0 ? GetDistance(c, moved) / d0 : 1.0;
}

void CDWaterMark::DrawFeedback() {
    if (!m_pEntity || !m_pPreviewGraph) return;
    CClientDC dc(&m_picture);
    const int saved = dc.SaveDC();
    dc.SetROP2(R2_NOTXORPEN);
    CPen* old = dc.SelectObject(&m_dragPen);
    m_pPreviewGraph->SetDC(&dc);
    if (m_nMode == 1) {
        m_pEntity->DrawMoveFeedback(m_pPreviewGraph, m_dx, m_dy);
    } else {
        const CPoint c = MoveHandle();
        m_pEntity->DrawTransformFeedback(m_pPreviewGraph, c.x, c.y, m_dAngle, m_dScale);
    }
    m_pPreviewGraph->SetDC(nullptr);
    dc.SelectObject(old);
    dc.RestoreDC(saved);
}

void CDWaterMark::PictureButtonDown(CPoint point) {
    if (ReadOnly() || !m_pPreviewGraph || !m_pEntity || m_nMode == 0) return;
    m_picture.SetCapture();
    m_ptStart = m_pPreviewGraph->DeviceToWorld(point.x, point.y);
    m_bDragging = TRUE;
    m_bFeedback = FALSE;
}

void CDWaterMark::PictureButtonUp() {
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    ReleaseCapture();
    if (!m_bFeedback || !m_pEntity) return;
    DrawFeedback();
    m_bFeedback = FALSE;
    if (m_nMode == 1) {
        m_pEntity->MoveBy(m_dx, m_dy);
    } else if (m_nMode == 2) {
        const CPoint c = MoveHandle();
        m_pEntity->Rotate(c.x, c.y, m_dAngle);
        m_pEntity->Scale(c.x, c.y, m_dScale, m_dScale);
    }
    FitIntoRect();
    StoreCorners();
    m_picture.Invalidate();
}

// --- the list ------------------------------------------------------------------------

void CDWaterMark::OnSelectText() {
    auto* texts = static_cast<CComboBox*>(GetDlgItem(IDC_TEXTS));
    const int at = texts ? texts->GetCurSel() : CB_ERR;
    if (at == CB_ERR || at >= m_list.GetSize()) return;
    // A delete pending for an emptied text was meant for the one shown until now.
    KillTimer(kDeleteTimer);
    m_nCurrent = at;
    ShowCurrent();
}

void CDWaterMark::OnEditText() {
    if (m_bFilling || ReadOnly()) return;
    CWaterMark* m = GetCurrent();
    if (!m) return;
    CString text;
    GetDlgItemText(IDC_TEXT, text);
    if (text.IsEmpty()) {
        SetTimer(kDeleteTimer, kDeleteDelay);
        return;
    }
    KillTimer(kDeleteTimer);
    m->m_strText = text;
    if (m_pEntity) {
        m_pEntity->SetText(ExpandWaterMarkMacros(text));
        FitIntoRect();
        StoreCorners();
    }
    FillTexts();
    m_picture.Invalidate();
}

void CDWaterMark::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kDeleteTimer) return;
    KillTimer(kDeleteTimer);
    OnDelete();
}

void CDWaterMark::OnSelectFont() {
    if (!ReadOnly()) UpdateFace(TRUE);
}

void CDWaterMark::OnNew() {
    if (ReadOnly()) return;
    CWaterMarks fresh;
    if (fresh.Read(kNewWaterMark) < 1) return;
    m_list.Add(fresh[0]);
    m_nCurrent = static_cast<int>(m_list.GetSize()) - 1;
    m_bHasWaterMark = TRUE;
    FillTexts();
    EnableEditing(TRUE);
    ShowCurrent();
}

void CDWaterMark::OnDelete() {
    if (ReadOnly()) return;
    CWaterMark* m = GetCurrent();
    if (!m) return;
    if (m->m_bInUse) {
        AfxMessageBox(AfxLoadStringOr(IDS_WATERMARK_IN_USE,
                                      "Current watermark is linked to users / documents and could not be removed"),
                      MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    m_list.RemoveAt(m_nCurrent);
    if (m_nCurrent > 0) --m_nCurrent;
    if (m_list.GetSize() == 0) {
        m_nCurrent = -1;
        m_bHasWaterMark = FALSE;
        delete m_pEntity;
        m_pEntity = nullptr;
        m_bFilling = TRUE;
        SetDlgItemText(IDC_TEXT, "");
        m_bFilling = FALSE;
        FillTexts();
        EnableEditing(FALSE);
        m_picture.Invalidate();
        return;
    }
    FillTexts();
    ShowCurrent();
}

void CDWaterMark::OnOK() {
    KillTimer(kDeleteTimer);
    if (m_pText) {
        if (!GetCurrent()) {
            m_pText->Empty();
        } else {
            const CWaterMark current = m_list[m_nCurrent];
            m_list.RemoveAt(m_nCurrent);
            m_list.InsertAt(0, current);
            m_nCurrent = 0;
            *m_pText = m_list.Write();
        }
    }
    CProgramDialog::OnOK();
}
