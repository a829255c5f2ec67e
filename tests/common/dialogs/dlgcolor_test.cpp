// The program-wide dialog background and the dialogs that paint with a colour.
#include "common/dialogs/dlgcolor.h"
#include "tests/common/dialogs/dialogstest.h"

namespace {

using DialogColour = DialogsTest;

TEST_F(DialogColour, SchemesGiveTheirColoursAndABrushOfIt) {
    struct Case {
        int scheme;
        // COLORREF is laid out as 0x00BBGGRR, so 0xEEDDCF means red CF, green DD, blue EE. Scheme
        // 0 takes the system's button face instead of a fixed value; 4, 7 and -1 lie outside 0 to
        // 3 and share one fallback colour.
        COLORREF color;
    } cases[] = {{0, GetSysColor(COLOR_BTNFACE)}, {1, 0xEEDDCF}, {2, 0xF1EDE9}, {3, 0xFFFFFF},
                 {4, 0xFEEFE2},                   {7, 0xFEEFE2}, {-1, 0xFEEFE2}};
    for (const Case& c : cases) {
        SetDialogColorScheme(c.scheme);
        EXPECT_EQ(GetDialogBackgroundColor(), c.color) << c.scheme;
        LOGBRUSH lb{};
        ASSERT_NE(GetDialogBackgroundBrush(), nullptr);
        // Reading the brush back shows that it was renewed with the scheme; one kept from the
        // round before would still carry the old colour.
        GetDialogBackgroundBrush()->GetLogBrush(&lb);
        EXPECT_EQ(lb.lbColor, c.color) << c.scheme;
    }
}

AFX_DLGTEMPLATE Template() {
    AFX_DLGTEMPLATE t;
    t.id = 31001;
    t.size = CSize(120, 60);
    t.items = {AfxDlgItem(101, AfxCtl::Static, "label", 5, 5, 40, 8, 0),
               AfxDlgItem(102, AfxCtl::Edit, "", 5, 20, 40, 12, 0),
               AfxDlgItem(103, AfxCtl::ListBox, "", 50, 5, 40, 30, 0),
               AfxDlgItem(104, AfxCtl::CheckBox, "Tick", 50, 40, 40, 12, 0),
               AfxDlgItem(IDOK, AfxCtl::Button, "OK", 5, 40, 40, 12, 0)};
    return t;
}

TEST_F(DialogColour, AColourDialogPaintsItsColourAndStaticsShowItThrough) {
    // Create looks the template up by its id, 31001, so it has to be registered first.
    AfxGetResources().AddDialog(Template());
    CBgColorDialog dlg(31001, nullptr, RGB(255, 255, 255));
    ASSERT_TRUE(dlg.Create(31001u));
    EXPECT_EQ(AfxQueryBackgroundColor(dlg.m_hWnd), RGB(255, 255, 255));
    // The static gets the dialog's own brush and a transparent text background, so no box of
    // another colour shows behind its letters.
    const AFX_CTLCOLOR label = AfxQueryCtlColor(dlg.GetDlgItem(101)->m_hWnd);
    EXPECT_EQ(label.brush, static_cast<HBRUSH>(dlg.m_brush));
    EXPECT_TRUE(label.transparent);
    // Edits and lists keep the default look; other kinds take the brush with their own text background.
    EXPECT_EQ(AfxQueryCtlColor(dlg.GetDlgItem(102)->m_hWnd).brush, nullptr);
    EXPECT_EQ(AfxQueryCtlColor(dlg.GetDlgItem(103)->m_hWnd).brush, nullptr);
    const AFX_CTLCOLOR ok = AfxQueryCtlColor(dlg.GetDlgItem(IDOK)->m_hWnd);
    EXPECT_EQ(ok.brush, static_cast<HBRUSH>(dlg.m_brush));
    EXPECT_FALSE(ok.transparent);
    dlg.DestroyWindow();
}

TEST_F(DialogColour, PageHandlingUsesTheProgramWideBrush) {
    SetDialogColorScheme(2);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(DialogCtlColor(&dc, CTLCOLOR_STATIC), static_cast<HBRUSH>(*GetDialogBackgroundBrush()));
    // The static call switched the mode on this DC, so the mode is read before the edit and dialog
    // calls use the same DC.
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(DialogCtlColor(&dc, CTLCOLOR_EDIT), nullptr);
    EXPECT_EQ(DialogCtlColor(&dc, CTLCOLOR_DLG), static_cast<HBRUSH>(*GetDialogBackgroundBrush()));
}

}  // namespace
