// The raster operation dialogs driven headless: what they show at the start,
// what they refuse and what they store when confirmed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/raster/dialogs/colourtest.h"
#include "raster/dialogs/rasterops.h"
#include "platform/winapi/userlocale.h"
#include "platform/mfc/win/winhooks.h"

using namespace colourtest;

namespace {

// Keeps the dialogs' program settings in plain members: a test seeds them before a dialog opens
// and reads them back after it closes. The fixture registers one instance for the length of each
// test.
class TestProgram : public IRasterDialogsHost {
public:
    // A list position in the calibration dialog's unit combo, not a factor: 3 selects "Kilometer"
    // there.
    int defUnit = 0;
    CString unit = "mm";
    int GetDefUnit() override { return defUnit; }
    void SetDefUnit(int u) override { defUnit = u; }
    CString GetUnit() override { return unit; }
    void SetUnit(const CString& u) override { unit = u; }
};

// The control must exist in the dialog, since the result of GetDlgItem is used without a null
// check.
CString Text(CWnd* dlg, int id) {
    CString s;
    dlg->GetDlgItem(id)->GetWindowText(s);
    return s;
}

// Registers the settings host and the undo host, collects message box texts instead of showing
// them, and drives each modal dialog through Run.
class RasterOps : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRasterOpsResources();
        AfxClearModalDrivers();
        // Answering IDOK at once keeps a refusal from blocking the headless run. The hook captures
        // this, so TearDown has to remove it before the fixture goes away.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        AfxClearModalDrivers();
        // Tests point this global at a document on their own stack, which is already gone when
        // TearDown runs.
        g_pActiveDoc = nullptr;
    }
    // Runs the dialog with the steps as the user: each step sees the open
    // dialog; the dialog ends with IDCANCEL when the steps run out.
    INT_PTR Run(CDialog& dlg, std::vector<std::function<void(CWnd*)>> steps) {
        // Copied into the mutable lambda, so the driver advances its own counter and this local
        // stays 0. The steps are copied too, but what they capture by reference belongs to the
        // test, which is still waiting in DoModal while they run.
        size_t next = 0;
        AfxPushModalDriver([steps, next](CWnd* d) mutable {
            if (next >= steps.size()) return false;
            steps[next++](d);
            return true;
        });
        return dlg.DoModal();
    }
    TestProgram program;
    // Declared after the program whose address it takes: members are destroyed in reverse order,
    // so the registration ends before its host does. The undo pair below follows the same order.
    ScopedRasterDialogsHost registeredProgram{&program};
    CUndoRasterHost undoHost;
    ScopedRasterHost registeredUndo{&undoHost};
    std::vector<CString> messages;
};

// A scale below 1 is shown as its reciprocal to 1, the others as 1 to the scale. Confirming
// divides right by left, so typing 3 and 6 stores 6 / 3 = 2.
TEST_F(RasterOps, PageScaleShownAsRatioAndStoredAsRightOverLeft) {
    struct Case {
        double pageScale;
        LPCTSTR left, right;        // shown
        LPCTSTR typeLeft, typeRight;
        double stored;
    };
    // The first two rows retype what is shown and must give the same scale back; the last two type
    // a different ratio.
    const Case cases[] = {
        {0.5, "2", "1", "2", "1", 0.5},
        {250, "1", "250", "1", "250", 250},
        {1, "1", "1", "1", "100", 100},
        {4, "1", "4", "3", "6", 2},
    };
    for (const Case& c : cases) {
        // Both dialogs use the same field ids and the same arithmetic, so one table serves them;
        // they differ in the modified flag checked at the end.
        for (bool calibrate : {true, false}) {
            TestDoc doc;
            doc.scale = c.pageScale;
            std::unique_ptr<CDialog> dlg;
            if (calibrate) dlg = std::make_unique<CDCallibrate>(&doc);
            else dlg = std::make_unique<CDScale>(&doc);
            CString shownLeft, shownRight;
            INT_PTR r = Run(*dlg, {[&](CWnd* d) {
                // Read before anything is typed, so these hold what the dialog derived from the
                // page scale.
                shownLeft = Text(d, IDC_SCALE_LEFT);
                shownRight = Text(d, IDC_SCALE_RIGHT);
                AfxUserSetText(d->GetDlgItem(IDC_SCALE_LEFT), c.typeLeft);
                AfxUserSetText(d->GetDlgItem(IDC_SCALE_RIGHT), c.typeRight);
                AfxUserClick(d->GetDlgItem(IDOK));
            }});
            SCOPED_TRACE(::testing::Message() << c.pageScale << (calibrate ? " calibration" : " document scale"));
            EXPECT_EQ(shownLeft, c.left);
            EXPECT_EQ(shownRight, c.right);
            EXPECT_EQ(r, IDOK);
            EXPECT_DOUBLE_EQ(doc.scale, c.stored);
            // Only the document scale dialog marks the document as modified; calibration stores
            // the scale and leaves the flag alone.
            EXPECT_EQ(doc.modified, calibrate ? FALSE : TRUE);
        }
    }
}

// The chosen list position is stored as the default unit, while the unit text is reduced to one of
// two values: "mm" for the metric rows tested and "inch" for the others. Mile, for instance,
// stores 7 and "inch".
TEST_F(RasterOps, CalibrationUnitStoresDefUnitAndUnitText) {
    struct Case {
        int item;
        LPCTSTR text;
        int defUnit;
        LPCTSTR unit;
    };
    const Case cases[] = {{5, "Feet", 5, "inch"}, {2, "Meter", 2, "mm"}, {0, "Millimeter", 0, "mm"}, {4, "Inch", 4, "inch"}, {7, "Mile", 7, "inch"}};
    for (const Case& c : cases) {
        // Neither 3 nor "x" is an expected result in the table, so a dialog that stored nothing
        // would fail in every row.
        program.defUnit = 3;
        program.unit = "x";
        TestDoc doc;
        CDCallibrate dlg(&doc);
        CString startUnit, chosen;
        int type = -1;
        INT_PTR r = Run(dlg, {[&](CWnd* d) {
            auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_CALIB_UNIT));
            combo->GetLBText(combo->GetCurSel(), startUnit);
            AfxUserSelect(combo, c.item);
            combo->GetLBText(combo->GetCurSel(), chosen);
            AfxUserClick(d->GetDlgItem(IDC_CALIB_TYPE1));
            AfxUserClick(d->GetDlgItem(IDOK));
        }});
        SCOPED_TRACE(c.text);
        EXPECT_EQ(startUnit, "Kilometer");  // the setting "DefUnit" 3
        EXPECT_EQ(chosen, c.text);
        EXPECT_EQ(r, IDOK);
        EXPECT_EQ(program.defUnit, c.defUnit);
        EXPECT_EQ(program.unit, c.unit);
        // Read from the dialog object after DoModal has returned; the object outlives its window
        // and keeps the confirmed choice.
        type = dlg.m_nType;
        EXPECT_EQ(type, 1);
    }
}

TEST_F(RasterOps, ZeroInAScaleFieldIsRefusedAndTheDialogStaysOpen) {
    for (int field : {IDC_SCALE_LEFT, IDC_SCALE_RIGHT}) {
        TestDoc doc;
        doc.scale = 3;
        CDScale dlg(&doc);
        // Set only by the second step, so it stays false if the dialog closes on the refused zero.
        bool openAfterRefusal = false;
        // The list belongs to the fixture and would otherwise carry the first field's message into
        // the second pass.
        messages.clear();
        INT_PTR r = Run(dlg, {[&](CWnd* d) {
                                  AfxUserSetText(d->GetDlgItem(field), "0");
                                  AfxUserClick(d->GetDlgItem(IDOK));
                              },
                              [&](CWnd* d) {
                                  openAfterRefusal = d->IsWindow() != FALSE;
                                  // The other field keeps its shown value, so this one correction
                                  // is enough for the dialog to accept.
                                  AfxUserSetText(d->GetDlgItem(field), "2");
                                  AfxUserClick(d->GetDlgItem(IDOK));
                              }});
        EXPECT_TRUE(openAfterRefusal);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Please enter a number between 0.0001 and 100000.");
        EXPECT_EQ(r, IDOK);
        // Replacing the left 1 gives 3 / 2 = 1.5, replacing the right 3 gives 2 / 1 = 2.
        EXPECT_DOUBLE_EQ(doc.scale, field == IDC_SCALE_LEFT ? 1.5 : 2.0);  // shown as 1 : 3
    }
}

// Three attempts in one session: the initial 0 is refused, then -4, then 12.5 is accepted. A
// refusal leaves the dialog open, which is what lets the next step run.
TEST_F(RasterOps, DistanceMustBeAboveZero) {
    CDSetScale dlg;
    std::vector<CString> units;
    INT_PTR r = Run(dlg, {[&](CWnd* d) {
                              auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_SETSCALE_UNIT));
                              for (int i = 0; i < combo->GetCount(); ++i) {
                                  CString s;
                                  combo->GetLBText(i, s);
                                  units.push_back(s);
                              }
                              EXPECT_EQ(Text(d, IDC_SETSCALE_DISTANCE), "0");
                              AfxUserClick(d->GetDlgItem(IDOK));
                          },
                          [&](CWnd* d) {
                              AfxUserSetText(d->GetDlgItem(IDC_SETSCALE_DISTANCE), "-4");
                              AfxUserClick(d->GetDlgItem(IDOK));
                          },
                          [&](CWnd* d) {
                              AfxUserSetText(d->GetDlgItem(IDC_SETSCALE_DISTANCE), "12.5");
                              AfxUserSelect(d->GetDlgItem(IDC_SETSCALE_UNIT), 6);
                              AfxUserClick(d->GetDlgItem(IDOK));
                          }});
    // One message for 0 and one for -4; the accepted value adds none.
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(r, IDOK);
    EXPECT_DOUBLE_EQ(dlg.m_dDistance, 12.5);
    // The unit is kept as its list position, so the order of the eight entries matters to whoever
    // reads it.
    EXPECT_EQ(dlg.m_nUnit, 6);
    ASSERT_EQ(units.size(), 8u);
    EXPECT_EQ(units[5], "feet");
}

// The slider counts tenths of a millimetre from 1 to 20: position 10 reads "1.0 mm" and 17 reads
// "1.7 mm". The same dialog class serves both operations and takes its title from the caption id.
TEST_F(RasterOps, DespeckleAndFillHolesWithAndWithoutASelectedRegion) {
    struct Case {
        UINT caption;
        BOOL region;
        int size;
        LPCTSTR title;
        LPCTSTR shown;
    };
    const Case cases[] = {{IDS_RASTEROPS_DESPECKLE, FALSE, 10, "Delete speckles", "1.0 mm"},
                          {IDS_RASTEROPS_FILLHOLES, TRUE, 5, "Fill holes", "0.5 mm"}};
    for (const Case& c : cases) {
        CDDespecle dlg;
        // These members are the dialog's input and must be set before DoModal; the size and the
        // region flag are also its output.
        dlg.m_nCaptionId = c.caption;
        dlg.m_bOnlySelected = c.region;
        dlg.m_nSize = c.size;
        CString title, shown, moved;
        // Starts at -1, as does the enabled flag below, so a step that never ran cannot pass for
        // an unchecked or disabled box.
        int checked = -1;
        BOOL enabled = -1;
        int lo = 0, hi = 0;
        INT_PTR r = Run(dlg, {[&](CWnd* d) {
            d->GetWindowText(title);
            auto* slider = static_cast<CSliderCtrl*>(d->GetDlgItem(IDC_SIZE_SLIDER));
            slider->GetRange(lo, hi);
            shown = Text(d, IDC_SIZE_BUDDY);
            checked = static_cast<int>(d->IsDlgButtonChecked(IDC_ONLY_SELECTED));
            enabled = d->GetDlgItem(IDC_ONLY_SELECTED)->IsWindowEnabled();
            AfxUserScroll(slider, 17);
            // Read right after the scroll and before OK, so the label has to follow the slider
            // while the dialog is open.
            moved = Text(d, IDC_SIZE_BUDDY);
            AfxUserClick(d->GetDlgItem(IDOK));
        }});
        SCOPED_TRACE(c.title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 20);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(moved, "1.7 mm");
        EXPECT_EQ(checked, c.region ? 1 : 0);
        // The incoming flag says whether a region exists: without one the box is both unchecked
        // and disabled, so the user cannot ask for a region that is not there.
        EXPECT_EQ(enabled, c.region);
        EXPECT_EQ(r, IDOK);
        EXPECT_EQ(dlg.m_nSize, 17);
        EXPECT_EQ(dlg.m_bOnlySelected, c.region);
    }
}

TEST_F(RasterOps, OrthogonalAdjustmentAndRasterize) {
    CDOrtho ortho;
    CString deviation, adjust;
    BOOL onlyEnabled = TRUE;
    INT_PTR r = Run(ortho, {[&](CWnd* d) {
        deviation = Text(d, IDC_ORTHO_DEVIATION_BUDDY);
        adjust = Text(d, IDC_ORTHO_ADJUST_BUDDY);
        onlyEnabled = d->GetDlgItem(IDC_ONLY_SELECTED)->IsWindowEnabled();
        // Both sliders are moved away from their start, and the raw positions 44 and 0 are what
        // the members must hold afterwards. Zero is a valid adjustment.
        AfxUserScroll(d->GetDlgItem(IDC_ORTHO_DEVIATION), 44);
        AfxUserScroll(d->GetDlgItem(IDC_ORTHO_ADJUST), 0);
        AfxUserClick(d->GetDlgItem(IDC_ORTHO_BASELINE));
        AfxUserClick(d->GetDlgItem(IDOK));
    }});
    // The two escaped bytes are the degree sign in UTF-8, so the label text is expected in that
    // encoding.
    EXPECT_EQ(deviation, "5\xC2\xB0");
    EXPECT_EQ(adjust, "0.8 mm");
    EXPECT_FALSE(onlyEnabled);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(ortho.m_nDeviation, 44);
    EXPECT_EQ(ortho.m_nAdjust, 0);
    EXPECT_EQ(ortho.m_bBaseline, TRUE);
    EXPECT_EQ(ortho.m_bOnlySelected, FALSE);

    // The flag passes through unchanged when the user only confirms, and it decides whether the
    // check box can be used.
    for (BOOL selected : {FALSE, TRUE}) {
        DRasterize dlg;
        dlg.m_bOnlySelected = selected;
        BOOL enabled = -1;
        EXPECT_EQ(Run(dlg, {[&](CWnd* d) {
                      enabled = d->GetDlgItem(IDC_RASTERIZE_ONLY)->IsWindowEnabled();
                      AfxUserClick(d->GetDlgItem(IDOK));
                  }}),
                  IDOK);
        EXPECT_EQ(enabled, selected);
        EXPECT_EQ(dlg.m_bOnlySelected, selected);
    }
}

TEST_F(RasterOps, ColourDepthDialogOnAnEightBitGreyRaster) {
    TestDoc doc;
    std::unique_ptr<CTRaster> raster(new CTRaster(300, 2, 16, 16));
    // Turns the palette into greys; this is what makes the dialog say "gray scale" rather than
    // "color" for the same 8 bits.
    ASSERT_EQ(raster->GetPage()->GrayScale(8), IMG_SUCCESS);
    // Row 3 gets sixteen different palette entries, 0, 16, 32 up to 240, so a conversion to at
    // most 9 colours has to merge some of them.
    for (int x = 0; x < 16; ++x) raster->GetPage()->PutPixelColor(x, 3, IMG_PALETTE_INDEX | COLORREF(x * 16));
    doc.raster = raster.get();
    // The undo record is expected on this document, so it must be the active one before the dialog
    // converts.
    g_pActiveDoc = &doc;
    // The snapshots are filled by position, so the member order here must match the braces in the
    // lambda below.
    struct Seen {
        int item;
        CString current, colours, wanted;
        int pos, max;
        BOOL sliderEnabled, buddyEnabled, sharpEnabled;
    };
    std::vector<Seen> seen;
    auto look = [&](CWnd* d) {
        auto* list = static_cast<CComboBox*>(d->GetDlgItem(IDC_DEPTH_LIST));
        auto* slider = static_cast<CSliderCtrl*>(d->GetDlgItem(IDC_SIZE_SLIDER));
        seen.push_back({list->GetCurSel(), Text(d, IDC_DEPTH_CURRENT), Text(d, IDC_DEPTH_COLORS), Text(d, IDC_DEPTH_WANTED_COLORS),
                        slider->GetPos(), slider->GetRangeMax(), slider->IsWindowEnabled(),
                        d->GetDlgItem(IDC_DEPTH_BUDDY)->IsWindowEnabled(), d->GetDlgItem(IDC_DEPTH_SHARP)->IsWindowEnabled()});
    };
    CDNewColorDepth dlg(&doc);
    // One step walks through several depths and takes a snapshot after each change: as opened,
    // entry 0, entry 5, entry 1, and entry 1 with the slider at 9.
    INT_PTR r = Run(dlg, {[&](CWnd* d) {
        look(d);
        AfxUserSelect(d->GetDlgItem(IDC_DEPTH_LIST), 0);
        // Clicked while entry 0 makes it available. The final entry is another one, and the
        // confirmed dialog must report it as FALSE, so the tick does not carry over.
        AfxUserClick(d->GetDlgItem(IDC_DEPTH_SHARP));
        look(d);
        AfxUserSelect(d->GetDlgItem(IDC_DEPTH_LIST), 5);
        look(d);
        AfxUserSelect(d->GetDlgItem(IDC_DEPTH_LIST), 1);
        look(d);
        AfxUserScroll(d->GetDlgItem(IDC_SIZE_SLIDER), 9);
        look(d);
        AfxUserClick(d->GetDlgItem(IDOK));
    }});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].item, 4);
    EXPECT_EQ(seen[0].current, "8 - bit, gray scale");
    EXPECT_EQ(seen[0].colours, "256");
    // The slider's upper end is the number of colours the depth can hold, 2^8 = 256 here and 2^4 =
    // 16 for entry 1, and it starts at that end.
    EXPECT_EQ(seen[0].max, 256);
    EXPECT_EQ(seen[0].pos, 256);
    EXPECT_FALSE(seen[0].sharpEnabled);
    EXPECT_TRUE(seen[1].sharpEnabled);
    EXPECT_FALSE(seen[1].sliderEnabled);
    // "24- bit color": no slider, 16 777 216 colours.
    EXPECT_EQ(seen[2].item, 5);
    EXPECT_FALSE(seen[2].sliderEnabled);
    EXPECT_FALSE(seen[2].buddyEnabled);
    EXPECT_EQ(seen[2].wanted, "16 777 216");
    EXPECT_FALSE(seen[2].sharpEnabled);
    // "4 - bit, color": the slider at 16.
    EXPECT_EQ(seen[3].item, 1);
    EXPECT_EQ(seen[3].max, 16);
    EXPECT_EQ(seen[3].pos, 16);
    EXPECT_TRUE(seen[3].sliderEnabled);
    EXPECT_EQ(seen[3].wanted, "16");
    EXPECT_EQ(seen[4].wanted, "9");
    // Convert: 4 bits with at most 9 colours, one undo record, the views updated.
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.m_bSharp, FALSE);
    EXPECT_EQ(raster->GetBitsPerPixel(), 4);
    EXPECT_LE(raster->GetColorCount(TRUE), 16);
    EXPECT_EQ(doc.UndoCount(), 1);
    EXPECT_GE(doc.updates, 1);
    // Undoing the single record has to bring back the old depth as well as the pixels, since the
    // conversion replaced 8 bits with 4.
    UndoLast(&doc, FALSE);
    EXPECT_EQ(raster->GetBitsPerPixel(), 8);
}

// Digits are grouped in threes from the right, so 256 gets no separator and 16777216 gets two.
TEST(ColourDepthDigits, GroupedByTheLocalesSeparatorOrABlank) {
    const MorvalenNumberSeparators german{",", "."}, none{".", ""};
    {
        // The inner block ends this override before the next one is set up, so the two locales
        // never overlap.
        ScopedLocaleOverride locale(&german);
        EXPECT_EQ(CDNewColorDepth::GroupDigits(16777216), "16.777.216");
        EXPECT_EQ(CDNewColorDepth::GroupDigits(256), "256");
    }
    ScopedLocaleOverride locale(&none);
    // 2^32 is one more than an unsigned 32-bit value can hold, so the argument has to be 64 bits
    // wide to show the colours of a 32-bit raster.
    EXPECT_EQ(CDNewColorDepth::GroupDigits(4294967296ULL), "4 294 967 296");
}

// The colour count shown is the capacity of the depth, 2 to the power of its bits, and not the
// number of colours in the picture: these rasters are blank.
TEST_F(RasterOps, ColourDepthDialogCurrentDepths) {
    struct Case {
        int depth;   // blank-constructor depth
        LPCTSTR current;
        LPCTSTR colours;
    };
    const Case cases[] = {{0, "1 - bit, black/white", "2"}, {1, "4 - bit, color", "16"}, {2, "8 - bit, color", "256"},
                          {3, "24- bit color", "16 777 216"}, {4, "32- bit color", "4 294 967 296"}};
    for (const Case& c : cases) {
        TestDoc doc;
        std::unique_ptr<CTRaster> raster(new CTRaster(300, c.depth, 8, 8));
        // One reddish entry keeps the palette from being all grey, so the 8-bit row is described
        // as "color".
        if (c.depth == 2) raster->SetPaletteColor(7, RGB(200, 10, 10));
        doc.raster = raster.get();
        CDNewColorDepth dlg(&doc);
        CString current, colours;
        // The only step reads and never clicks, so the dialog is cancelled when the steps run out.
        EXPECT_EQ(Run(dlg, {[&](CWnd* d) {
                      current = Text(d, IDC_DEPTH_CURRENT);
                      colours = Text(d, IDC_DEPTH_COLORS);
                  }}),
                  IDCANCEL);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(colours, c.colours);
        // Maps the constructor's depth codes 0 to 4 to 1, 4, 8, 24 and 32 bits, and shows that
        // cancelling left the raster's depth as it was.
        EXPECT_EQ(raster->GetBitsPerPixel(), c.depth == 0 ? 1 : c.depth == 1 ? 4 : c.depth == 2 ? 8 : c.depth == 3 ? 24 : 32);
    }
}

}  // namespace
