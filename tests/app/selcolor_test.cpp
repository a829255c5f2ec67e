// The colour selection dialog for new entities.
#include "app/selcolor.h"
#include "tests/app/dialogs_fixture.h"

#include "afxdlgs.h"

namespace {

using SelColor = AppDialogTest;

TEST_F(SelColor, ByLayerOpensWithSelectColorDisabledAndWidthsAsText) {
    // Widths are held in tenths of a millimetre, so 15 reads 1.5 mm and 50 reads 5.0 mm; zero is
    // the exception and reads as one pixel.
    EXPECT_EQ(CSelColor::WidthText(0), "1 pixel");
    EXPECT_EQ(CSelColor::WidthText(15), "1.5 mm");
    EXPECT_EQ(CSelColor::WidthText(50), "5.0 mm");
    CSelColor dlg;
    dlg.m_color = static_cast<COLORREF>(-1);
    dlg.m_nLineWidth = 0;
    BOOL byLayer = FALSE, selectEnabled = TRUE;
    CString width;
    // Queued before DoModal because the steps run while the dialog is open; they copy what they
    // see into locals, which are checked once it has closed.
    DriveModal({[&](CWnd* d) {
        byLayer = d->IsDlgButtonChecked(1044);
        selectEnabled = d->GetDlgItem(3)->IsWindowEnabled();
        width = TextOf(d, 1229);
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(byLayer);
    EXPECT_FALSE(selectEnabled);
    EXPECT_EQ(width, "1 pixel");
    EXPECT_EQ(dlg.m_color, static_cast<COLORREF>(-1));
}

TEST_F(SelColor, TheUpDownStaysWithinZeroToFifty) {
    CSelColor dlg;
    dlg.m_color = RGB(1, 2, 3);
    dlg.m_nLineWidth = 50;
    CString atTop, down;
    LRESULT refused = 0;
    int pos = -1;
    DriveModal({[&](CWnd* d) {
        auto* spin = static_cast<CSpinButtonCtrl*>(d->GetDlgItem(1142));
        NMUPDOWN up;
        up.hdr = NMHDR{spin->m_hWnd, 1142, static_cast<UINT>(UDN_DELTAPOS)};
        up.iPos = spin->GetPos();
        up.iDelta = 1;
        // The spin already stands at 50 and the step is +1. A non-zero answer to UDN_DELTAPOS
        // forbids the step, so the position stays 50.
        refused = d->SendMessage(WM_NOTIFY, 1142, reinterpret_cast<LPARAM>(&up));
        pos = spin->GetPos();
        atTop = TextOf(d, 1229);
        AfxUserScroll(spin, 49);
        down = TextOf(d, 1229);
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_NE(refused, 0);
    EXPECT_EQ(pos, 50);
    EXPECT_EQ(atTop, "5.0 mm");
    EXPECT_EQ(down, "4.9 mm");
    EXPECT_EQ(dlg.m_nLineWidth, 49);
    EXPECT_EQ(dlg.m_color, RGB(1, 2, 3));   // a custom colour stays custom
}

TEST_F(SelColor, APickedColourCountsOnlyWhileCustomIsChosen) {
    // Answers for the colour dialog in both halves of the test: it sets a colour and returns IDOK
    // without waiting for a user.
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        static_cast<CColorDialog*>(d)->SetCurrentColor(RGB(10, 200, 30));
        return IDOK;
    });
    CSelColor back;
    back.m_layerColor = RGB(255, 0, 0);
    BOOL enabledAfterCustom = FALSE;
    DriveModal({[&](CWnd* d) {
        Click(d, 1045);
        enabledAfterCustom = d->GetDlgItem(3)->IsWindowEnabled();
        Click(d, 3);
        // Going back to the layer after picking leaves a picked colour that must not reach
        // m_color, which stays -1.
        Click(d, 1044);
        Click(d, IDOK);
    }});
    ASSERT_EQ(back.DoModal(), IDOK);
    EXPECT_TRUE(enabledAfterCustom);
    EXPECT_EQ(back.m_color, static_cast<COLORREF>(-1));

    CSelColor custom;
    custom.m_bTransparent = TRUE;
    DriveModal({[&](CWnd* d) {
        Click(d, 1045);
        Click(d, 3);
        Click(d, 1159);   // transparent off
        Click(d, IDOK);
    }});
    ASSERT_EQ(custom.DoModal(), IDOK);
    EXPECT_EQ(custom.m_color, RGB(10, 200, 30));
    EXPECT_FALSE(custom.m_bTransparent);
}

// The colour at a client point of a window's painted surface, as 0xRRGGBB.
DWORD SurfacePixel(CWnd* w, CPoint p) {
    CSize size;
    const BYTE* bits = AfxGetSurface(w->m_hWnd, &size);
    // With its top byte set, the failure value cannot equal a pixel, since pixels are masked to 24
    // bits below.
    if (!bits || p.x < 0 || p.y < 0 || p.x >= size.cx || p.y >= size.cy) return 0xFFFFFFFF;
    return reinterpret_cast<const DWORD*>(bits)[static_cast<size_t>(p.y) * size.cx + p.x] & 0xFFFFFF;
}

TEST_F(SelColor, TheSwatchesShowTheLayerAndTheCustomColourInSunkenFrames) {
    CSelColor dlg;
    dlg.m_color = RGB(0, 0, 255);
    dlg.m_layerColor = RGB(255, 0, 0);
    DWORD layer = 0, custom = 0, edge = 0;
    DriveModal({[&](CWnd* d) {
        // The painting has to happen before the surface is read, and the reading before Cancel
        // takes the dialog away.
        d->Invalidate();
        AfxPumpAll();
        const CRect l = RectOf(d, 1046), c = RectOf(d, 1047);
        layer = SurfacePixel(d, l.CenterPoint());
        custom = SurfacePixel(d, c.CenterPoint());
        edge = SurfacePixel(d, CPoint(l.left, l.top + l.Height() / 2));
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    // A COLORREF keeps red in its low byte, while the surface reads as 0xRRGGBB, so RGB(255, 0, 0)
    // shows up here as 0xFF0000.
    EXPECT_EQ(layer, 0xFF0000u);
    EXPECT_EQ(custom, 0x0000FFu);
    EXPECT_EQ(edge, 0xA0A0A0u);   // the shadow side of the frame
}

}  // namespace
