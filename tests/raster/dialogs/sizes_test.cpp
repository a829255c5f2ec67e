// The paper-size table and the raster size dialogs driven as the user would.
#include "tests/raster/dialogs/sizestest.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/dialogs/rastersize.h"
#include "raster/traster.h"
#include "platform/winapi/userlocale.h"

namespace {

// Makes the dialogs work in inches, but only while it is registered through
// ScopedRasterDialogsHost. With no host registered the tests here see millimetres.
class InchProgram : public IRasterDialogsHost {
public:
    CString GetUnit() override { return "inch"; }
};

TEST(PaperSizes, TableAndListsLeaveOutB4) {
    // The table has rows 0 to 30, and a row outside it gives null. This check has to stop the test
    // on failure because the row is dereferenced below.
    ASSERT_NE(GetPaperSize(30), nullptr);
    EXPECT_EQ(GetPaperSize(31), nullptr);
    EXPECT_EQ(GetPaperSize(-1), nullptr);
    EXPECT_STREQ(GetPaperSize(kPaperB4)->name, "B4");
    EXPECT_STREQ(GetPaperSize(30)->name, "ARCH E1");
    // Sizes are in units of 0.0001 mm, 254000 to the inch, so this is 42 inches or 1066.8 mm.
    EXPECT_EQ(GetPaperSize(30)->width, 10668000);
    // Item i is row i below B4 and row i + 1 from there on.
    EXPECT_EQ(PaperListRow(14), 14);
    // B4 is row 15. Item 15 therefore skips to row 16, and the last of the 30 items, number 29,
    // reaches row 30.
    EXPECT_EQ(PaperListRow(15), 16);
    EXPECT_EQ(PaperListRow(29), 30);
    EXPECT_EQ(PaperListRow(30), -1);
    for (int i = 0; i < kPaperListCount; ++i) {
        SCOPED_TRACE(i);
        // Only the start of each text is compared, because what follows the name depends on the
        // list style. An item whose text and row had drifted apart would select a different paper
        // than it shows.
        const CString name = GetPaperSize(PaperListRow(i))->name;
        // Every item names its row.
        EXPECT_EQ(PaperListText(i, PaperListStyle::ChangeRaster).Left(name.GetLength()), name);
        EXPECT_EQ(PaperListText(i, PaperListStyle::NewRaster).Left(name.GetLength()), name);
    }
    EXPECT_EQ(PaperListText(3, PaperListStyle::NewRaster), "A3  (420 x 297 mm)");
    EXPECT_EQ(PaperListText(15, PaperListStyle::ChangeRaster), "Letter  (8 1/2 x 11 in.)");
    // The two styles word the same row in their own way, here with the sides swapped and a
    // different letter between them. The strings are compared exactly, spaces included.
    EXPECT_EQ(PaperListText(19, PaperListStyle::ChangeRaster), "ANSI B (11 X 17 in.)");
    EXPECT_EQ(PaperListText(19, PaperListStyle::NewRaster), "ANSI B (17 x 11 in.)");
    EXPECT_EQ(PaperListText(18, PaperListStyle::NewRaster), "ANSI A (11 x 8 1/2 x  in.)");
}

using RasterSizeTest = RasterDialogTest;

TEST_F(RasterSizeTest, ChangeRasterFindsA3WithinFiveMillimetres) {
    CTRaster raster(300, 0, 4961, 3508);
    CDChangeRaster dlg;
    // The dialog works on the caller's raster through this pointer, so it is set before DoModal
    // and the raster has to outlive the dialog.
    dlg.m_pRaster = &raster;
    CString format, curWidth, newWidth, newHeight, dpi;
    // -2 is neither an item nor the -1 of an empty selection, so a step that never ran cannot pass
    // for a result.
    int sel = -2;
    DriveModal({[&](CWnd* d) {
                    format = TextOf(d, CDChangeRaster::IDC_CUR_FORMAT);
                    curWidth = TextOf(d, CDChangeRaster::IDC_CUR_WIDTH);
                    newWidth = TextOf(d, IDC_RASTER_WIDTH);
                    newHeight = TextOf(d, IDC_RASTER_HEIGHT);
                    dpi = TextOf(d, CDChangeRaster::IDC_CUR_DPI);
                    sel = static_cast<CComboBox*>(d->GetDlgItem(IDC_RASTER_SIZELIST))->GetCurSel();
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(format, "A3 ");
    EXPECT_EQ(sel, 3);
    EXPECT_EQ(curWidth, "420.0 mm");
    EXPECT_EQ(newWidth, "420.0 mm");
    EXPECT_EQ(newHeight, "297.0 mm");
    EXPECT_EQ(dpi, "300 ");
    // 4961 pixels at 300 dpi are 4200313 units, about 0.03 mm more than A3. Having found the
    // paper, the dialog takes the paper's exact size, not the raster's.
    EXPECT_EQ(dlg.m_nNewWidth, 4200000);
    EXPECT_EQ(dlg.m_nNewHeight, 2970000);
    // 4200000 x 300 / 254000 is 4960.6 and the height gives 3507.9. Both are rounded to the
    // nearest pixel, so A3 comes back to the raster's own size.
    EXPECT_EQ(dlg.GetPixelSize(), CSize(4961, 3508));
}

TEST_F(RasterSizeTest, ChangeRasterOfNoPaperIsAlteredWithoutSelection) {
    CTRaster raster(300, 0, 1000, 700);
    CDChangeRaster dlg;
    dlg.m_pRaster = &raster;
    CString format;
    int sel = -2;
    DriveModal({[&](CWnd* d) {
                    format = TextOf(d, CDChangeRaster::IDC_CUR_FORMAT);
                    sel = static_cast<CComboBox*>(d->GetDlgItem(IDC_RASTER_SIZELIST))->GetCurSel();
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(format, "Altered ");
    // 1000 x 700 pixels at 300 dpi are about 84.7 x 59.3 mm, too far from every paper in the list,
    // so nothing is selected.
    EXPECT_EQ(sel, -1);
    // The new size stays the current one: 1000 px at 300 dpi.
    EXPECT_EQ(dlg.m_nNewWidth, 846667);
    // Rounding to units must not cost a pixel: 846667 x 300 / 254000 is 1000.0004, which gives
    // 1000 again.
    EXPECT_EQ(dlg.GetPixelSize(), CSize(1000, 700));
}

TEST_F(RasterSizeTest, LetterAtTwoHundredDpiInBothDialogs) {
    CTRaster raster(200, 0, 100, 100);
    CDChangeRaster change;
    change.m_pRaster = &raster;
    DriveModal({[](CWnd* d) { AfxUserSelect(d->GetDlgItem(IDC_RASTER_SIZELIST), 15); },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(change.DoModal(), IDOK);
    // Item 15 is Letter: 8.5 x 254000 is 2159000 and 11 x 254000 is 2794000. At 200 dpi that makes
    // 1700 x 2200 pixels.
    EXPECT_EQ(change.m_nNewWidth, 2159000);
    EXPECT_EQ(change.m_nNewHeight, 2794000);
    EXPECT_EQ(change.GetPixelSize(), CSize(1700, 2200));

    CDNewRaster fresh;
    CString sizeText;
    DriveModal({[](CWnd* d) { AfxUserSelect(d->GetDlgItem(IDC_RASTER_SIZELIST), 15); },
                [](CWnd* d) { TypeAndLeave(d, IDC_RASTER_DPI, "200"); },
                [&](CWnd* d) { sizeText = TextOf(d, CDNewRaster::IDC_SIZETEXT); },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(fresh.DoModal(), IDOK);
    EXPECT_EQ(fresh.GetPixelSize(), CSize(1700, 2200));
    // 1700 x 2200 pixels at one bit each are 467500 bytes, or 456.5 Kb, cut to 456. The rows are
    // counted without padding, which would make the figure larger.
    EXPECT_EQ(sizeText, "1700 x 2200 pixel, 456Kb");
    EXPECT_EQ(fresh.m_nDpi, 200);
}

TEST_F(RasterSizeTest, NewRasterStartsAtA3ThreeHundredDpiTwoColours) {
    CDNewRaster dlg;
    CString sizeText, width, height, dpi;
    int sel = -2, colours = -1;
    DriveModal({[&](CWnd* d) {
                    sizeText = TextOf(d, CDNewRaster::IDC_SIZETEXT);
                    width = TextOf(d, IDC_RASTER_WIDTH);
                    height = TextOf(d, IDC_RASTER_HEIGHT);
                    dpi = TextOf(d, IDC_RASTER_DPI);
                    sel = static_cast<CComboBox*>(d->GetDlgItem(IDC_RASTER_SIZELIST))->GetCurSel();
                    // The call searches the id range from the first button to the last, so the
                    // colour buttons must keep ids within it.
                    colours = d->GetCheckedRadioButton(CDNewRaster::IDC_COLORS2, CDNewRaster::IDC_COLORS256);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(sizeText, "4961 x 3508 pixel, 2124Kb");
    // This dialog shows a bare number, unlike the "420.0 mm" of the change dialog.
    EXPECT_EQ(width, "420");
    EXPECT_EQ(height, "297");
    EXPECT_EQ(dpi, "300");
    EXPECT_EQ(sel, 3);
    EXPECT_EQ(colours, CDNewRaster::IDC_COLORS2);
    EXPECT_EQ(dlg.GetPixelSize(), CSize(4961, 3508));
    // Two colours need one bit per pixel.
    EXPECT_EQ(dlg.GetBitsPerPixel(), 1);
}

TEST_F(RasterSizeTest, SizeTextFollowsColoursAndNeedsMoreThan32Bits) {
    CDNewRaster dlg;
    std::vector<CString> texts;
    DriveModal({[&](CWnd* d) {
                    Click(d, CDNewRaster::IDC_COLORS16);
                    texts.push_back(TextOf(d, CDNewRaster::IDC_SIZETEXT));
                    Click(d, CDNewRaster::IDC_COLORS256);
                    texts.push_back(TextOf(d, CDNewRaster::IDC_SIZETEXT));
                    // ARCH E at the highest resolution: 480000 x 360000 pixels.
                    AfxUserSelect(d->GetDlgItem(IDC_RASTER_SIZELIST), 28);
                    // ARCH E is 48 x 36 inches and 10000 is the highest DPI the dialog accepts, so
                    // each side is 10000 times its inches.
                    TypeAndLeave(d, IDC_RASTER_DPI, "10000");
                    texts.push_back(TextOf(d, CDNewRaster::IDC_SIZETEXT));
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(texts.size(), 3u);
    // 17403188 pixels at 4 bits are 8701594 bytes, 8497.7 Kb before the fraction is cut; 256
    // colours take 8 bits and double the bytes.
    EXPECT_EQ(texts[0], "4961 x 3508 pixel, 8497Kb");
    EXPECT_EQ(texts[1], "4961 x 3508 pixel, 16995Kb");
    // At one byte per pixel this is 172800000000 bytes, some forty times what 32 bits can hold.
    // The product must be formed in a wider type before it is divided by 1024.
    EXPECT_EQ(texts[2], "480000 x 360000 pixel, 168750000Kb");
    EXPECT_EQ(dlg.GetBitsPerPixel(), 8);
}

// A DPI outside 1 .. 10000 would make a raster of no pixels or of absurd
// size: both dialogs refuse it and stay open.
TEST_F(RasterSizeTest, DpiOutsideOneToTenThousandIsRefusedInBothDialogs) {
    // The cases stand on both sides of each limit, 0 and 1, 10000 and 10001, with a negative
    // number besides.
    struct Case {
        LPCTSTR text;
        bool accepted;
    } cases[] = {{"0", false}, {"-3", false}, {"10001", false}, {"1", true}, {"10000", true}};
    CTRaster raster(300, 0, 100, 100);
    for (bool change : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(change ? "change " : "new ") + c.text);
            // boxes collects the message texts shown, so it is emptied for each case and the count
            // below belongs to this one alone.
            boxes.clear();
            std::unique_ptr<CDialog> dlg;
            if (change) {
                auto* d = new CDChangeRaster;
                // The raster is set while the concrete type is still known; after the reset only a
                // CDialog pointer is left.
                d->m_pRaster = &raster;
                dlg.reset(d);
            } else {
                dlg.reset(new CDNewRaster);
            }
            // Stays false unless the third step runs. That step serves the refused cases: after an
            // accepted DPI, OK has already ended the dialog, while after a refusal the dialog is
            // still open and must be cancelled.
            bool openAfterOk = false;
            DriveModal({[&](CWnd* d) { TypeAndLeave(d, IDC_RASTER_DPI, c.text); },
                        [](CWnd* d) { Click(d, IDOK); },
                        [&](CWnd* d) {
                            openAfterOk = d->IsWindow();
                            // A refusal puts the focus back on the DPI field, so the user can
                            // correct the number at once.
                            EXPECT_EQ(CWnd::GetFocus(), d->GetDlgItem(IDC_RASTER_DPI));
                            Click(d, IDCANCEL);
                        }});
            const INT_PTR r = dlg->DoModal();
            if (c.accepted) {
                EXPECT_EQ(r, IDOK);
                EXPECT_TRUE(boxes.empty());
            } else {
                EXPECT_EQ(r, IDCANCEL);
                EXPECT_TRUE(openAfterOk);
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0], "Please enter an integer between 1 and 10000.");
            }
        }
    }
}

TEST_F(RasterSizeTest, ZeroOrNegativeSizeKeepsThePreviousOne) {
    // Zero, a negative number and text that is no number are all treated alike.
    for (LPCTSTR typed : {"0", "-20", "abc"}) {
        SCOPED_TRACE(typed);
        CTRaster raster(300, 0, 4961, 3508);
        CDChangeRaster change;
        change.m_pRaster = &raster;
        CString shown;
        DriveModal({[&](CWnd* d) {
                        TypeAndLeave(d, IDC_RASTER_WIDTH, typed);
                        // Leaving the field has already put the old text back, so it can be read
                        // in the same step.
                        shown = TextOf(d, IDC_RASTER_WIDTH);
                    },
                    [](CWnd* d) { Click(d, IDOK); }});
        ASSERT_EQ(change.DoModal(), IDOK);
        EXPECT_EQ(change.m_nNewWidth, 4200000);
        EXPECT_EQ(shown, "420.0 mm");

        CDNewRaster fresh;
        DriveModal({[&](CWnd* d) {
                        TypeAndLeave(d, IDC_RASTER_WIDTH, typed);
                        shown = TextOf(d, IDC_RASTER_WIDTH);
                    },
                    [](CWnd* d) { Click(d, IDOK); }});
        // The field shows the previous width again, so OK takes it.
        ASSERT_EQ(fresh.DoModal(), IDOK);
        EXPECT_EQ(shown, "420");
        EXPECT_EQ(fresh.m_nNewWidth, 4200000);
        // A bad size is replaced silently, whereas a bad DPI brings up a message box and keeps the
        // dialog open.
        EXPECT_TRUE(boxes.empty());
        boxes.clear();
    }
}

TEST_F(RasterSizeTest, TypedSizesInTheProgramUnit) {
    // Millimetres: 100 mm.
    CTRaster raster(300, 0, 4961, 3508);
    CDChangeRaster mm;
    mm.m_pRaster = &raster;
    // The unit may be typed after the number; 100 mm are 1000000 units.
    DriveModal({[](CWnd* d) { TypeAndLeave(d, IDC_RASTER_WIDTH, "100 mm"); }, [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(mm.DoModal(), IDOK);
    EXPECT_EQ(mm.m_nNewWidth, 1000000);

    // Inches: shown with three decimals and '"', typed inches become 254000 units each.
    InchProgram inch;
    // The registration lasts to the end of the test, so both dialogs below use inches. The host is
    // declared before it and therefore outlives it.
    ScopedRasterDialogsHost registered(&inch);
    CDChangeRaster in;
    in.m_pRaster = &raster;
    CString shown, after;
    DriveModal({[&](CWnd* d) {
                    shown = TextOf(d, IDC_RASTER_WIDTH);
                    TypeAndLeave(d, IDC_RASTER_WIDTH, "10");
                    after = TextOf(d, IDC_RASTER_WIDTH);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(in.DoModal(), IDOK);
    // The A3 width of 420 mm is 16.5354 inches.
    EXPECT_EQ(shown, "16.535\"");
    EXPECT_EQ(after, "10.000\"");
    EXPECT_EQ(in.m_nNewWidth, 2540000);

    CDNewRaster fresh;
    DriveModal({[&](CWnd* d) {
                    shown = TextOf(d, IDC_RASTER_HEIGHT);
                    TypeAndLeave(d, IDC_RASTER_WIDTH, "11");
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(fresh.DoModal(), IDOK);
    // 297 mm are 11.6929 inches. Rounded to three decimals that would read 11.693, so the text
    // must carry further digits or be cut; only its first six characters are compared.
    EXPECT_EQ(shown.Left(6), "11.692");
    EXPECT_EQ(fresh.m_nNewWidth, 2794000);
    // m_dWidth stays in millimetres whatever unit is shown: 11 x 25.4 is 279.4.
    EXPECT_DOUBLE_EQ(fresh.m_dWidth, 279.4);
}

TEST_F(RasterSizeTest, TypedSizesUseTheUsersSeparators) {
    const MorvalenNumberSeparators german{",", "."};
    // The override is given the address of the separators, which are declared first so that they
    // outlive it.
    ScopedLocaleOverride locale(&german);
    CTRaster raster(300, 0, 4961, 3508);
    CDChangeRaster dlg;
    dlg.m_pRaster = &raster;
    CString shown;
    DriveModal({[&](CWnd* d) {
                    // The comma is the decimal sign and the point groups thousands, so this means
                    // 1234.5 mm or 12345000 units.
                    TypeAndLeave(d, IDC_RASTER_WIDTH, "1.234,5");
                    shown = TextOf(d, IDC_RASTER_WIDTH);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nNewWidth, 12345000);
    // The text is written back with the same separators it was read with, so leaving the field a
    // second time would not change the value.
    EXPECT_EQ(shown, "1.234,5 mm");
}

}  // namespace
