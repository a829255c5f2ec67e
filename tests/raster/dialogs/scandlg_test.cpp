// The scan dialog against capability doubles and the SANE test backend.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "raster/dialogs/scandlg.h"
#include "tests/raster/dialogs/sizestest.h"
#include "tests/raster/saneconfig.h"

namespace {

// Index 2 is the low end, index 3 is 0 and index 4 is the high end, the same places the SANE test
// reads from a real scanner's range. The flag is false for a range and true for a list of single
// values. The two leading 200s are not list entries: Range(300, 300) is expected to give 300
// alone.
CScanCapList Range(int lo, int hi) { return CScanCapList{{200, 200, lo, 0, hi}, false}; }

// Bit n of the mask stands for the pixel type with value n, so 7 offers all three. The default bed
// of 216 x 297 mm is 6 mm wider than A4 and just as high, which the frame tests depend on.
CScanCaps Caps(int mask, CScanCapList res, int w = 216, int h = 297) {
    CScanCaps c;
    c.pixelTypeMask = mask;
    c.maxWidth = w;
    c.maxHeight = h;
    c.resolution = std::move(res);
    return c;
}

// Reads the entries in list order. The id must belong to a combo box and the dialog window must
// exist, so the tests call this from inside a DriveModal step.
std::vector<CString> Items(CWnd* d, int id) {
    auto* c = static_cast<CComboBox*>(d->GetDlgItem(id));
    std::vector<CString> out;
    for (int i = 0; i < c->GetCount(); ++i) {
        CString s;
        c->GetLBText(i, s);
        out.push_back(s);
    }
    return out;
}
CString Selected(CWnd* d, int id) {
    auto* c = static_cast<CComboBox*>(d->GetDlgItem(id));
    CString s;
    // GetCurSel gives -1 when nothing is selected; the result is then an empty string instead of a
    // read at a bad index.
    if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
    return s;
}

// The capability query, the preview scan and the last settings are static state of CDScanImage,
// shared by all dialogs in the process. They are therefore reset both before and after each test,
// or one test's OK would prefill the dialog of the next.
class ScanDialogTest : public RasterDialogTest {
protected:
    void SetUp() override {
        RasterDialogTest::SetUp();
        CDScanImage::ClearLastScanSettings();
        UseCaps(Caps(7, Range(100, 1200)));
        CDScanImage::SetPreviewScan(nullptr);
    }
    void TearDown() override {
        CDScanImage::SetCapsQuery(nullptr);
        // The preview double used below captures a local of its test by reference. The hook has to
        // go before another dialog could call it with that local gone.
        CDScanImage::SetPreviewScan(nullptr);
        CDScanImage::ClearLastScanSettings();
        RasterDialogTest::TearDown();
    }
    void UseCaps(CScanCaps caps) {
        // The lambda keeps its own copy of the capabilities, so the caller's object may be a
        // temporary. Returning TRUE reports that a scanner answered; a later call simply replaces
        // the hook, which lets a loop change scanners.
        CDScanImage::SetCapsQuery([caps](CScanCaps& out) {
            out = caps;
            return TRUE;
        });
    }
};

TEST(ScanResolutions, RangesAndLists) {
    std::vector<int> hundreds;
    // 100, 200 and so on to 1200 are 12 values, both ends included.
    for (int r = 100; r <= 1200; r += 100) hundreds.push_back(r);
    EXPECT_EQ(CDScanImage::ResolutionList(Range(100, 1200)), hundreds);
    std::vector<int> from75 = hundreds;
    // 75 is no multiple of 100, so the low end is listed as an extra entry before 100 and the
    // hundreds stay where they were.
    from75.insert(from75.begin(), 75);
    EXPECT_EQ(CDScanImage::ResolutionList(Range(75, 1200)), from75);
    // Equal ends must give one entry, not the same value once as low end and once as high end.
    EXPECT_EQ(CDScanImage::ResolutionList(Range(300, 300)), (std::vector<int>{300}));
    // With the flag true, the values from index 2 on are the list. The leading pair of 150s is
    // skipped, so 150 appears once, in its place between 100 and 300.
    EXPECT_EQ(CDScanImage::ResolutionList(CScanCapList{{150, 150, 100, 150, 300, 600}, true}),
              (std::vector<int>{100, 150, 300, 600}));
    // A single value is too short to hold a range, so indexes 2 and 4 must not be read; the value
    // itself becomes the list.
    EXPECT_EQ(CDScanImage::ResolutionList(CScanCapList{{300}, false}), (std::vector<int>{300}));
    EXPECT_TRUE(CDScanImage::ResolutionList(CScanCapList{}).empty());
    // A driver claiming 1 .. INT_MAX dpi: a bounded list from 1 to the maximum.
    const std::vector<int> wide = CDScanImage::ResolutionList(Range(1, 2147483647));
    // Every hundred up to INT_MAX would make about 21 million entries. The size is capped, but
    // both ends must survive the thinning.
    EXPECT_LE(wide.size(), 1002u);
    EXPECT_EQ(wide.front(), 1);
    EXPECT_EQ(wide.back(), 2147483647);
}

TEST_F(ScanDialogTest, PictureTypesAreTheOnesTheScannerOffers) {
    struct Case {
        int mask;
        std::vector<CString> types;
    } cases[] = {
        {1 << kScanBlackWhite, {"1-bit Black/White"}},
        {(1 << kScanGrey) | (1 << kScanRgb), {"8-bit gray scale", "24-bit color"}},
        {7, {"1-bit Black/White", "8-bit gray scale", "24-bit color"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        UseCaps(Caps(c.mask, Range(100, 1200)));
        // The OK of the previous case stored colour or black/white as the last type. Left in place
        // it would prefill this dialog, and the check that the first entry is selected would test
        // the wrong thing.
        CDScanImage::ClearLastScanSettings();
        CDScanImage dlg;
        std::vector<CString> types;
        CString first;
        // The steps are handed over first and run while DoModal is active. The locals they capture
        // by reference are filled only when DoModal has returned, so the checks on them come after
        // it.
        DriveModal({[&](CWnd* d) {
                        types = Items(d, CDScanImage::IDC_PICTURETYPE);
                        first = Selected(d, CDScanImage::IDC_PICTURETYPE);
                        // The last entry is chosen and scanned with.
                        AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_PICTURETYPE), static_cast<int>(types.size()) - 1);
                    },
                    [](CWnd* d) { Click(d, IDOK); }});
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(first, c.types.front());
        ASSERT_NE(CDScanImage::GetLastScanSettings(), nullptr);
        // "24-bit color" scans in colour even when it is the second entry.
        const int want = c.mask == (1 << kScanBlackWhite) ? kScanBlackWhite : kScanRgb;
        EXPECT_EQ(CDScanImage::GetLastScanSettings()->pixelType, want);
    }
}

TEST_F(ScanDialogTest, ResolutionRangeListsHundredsAndSelectsThreeHundred) {
    for (int lo : {100, 75}) {
        SCOPED_TRACE(lo);
        UseCaps(Caps(7, Range(lo, 1200)));
        // The settings stored by the first pass are not cleared, so the second pass opens with 300
        // dpi and the full bed already kept from the first.
        CDScanImage dlg;
        std::vector<CString> res;
        CString sel;
        DriveModal({[&](CWnd* d) {
            res = Items(d, CDScanImage::IDC_RESOLUTION);
            sel = Selected(d, CDScanImage::IDC_RESOLUTION);
            Click(d, IDOK);
        }});
        ASSERT_EQ(dlg.DoModal(), IDOK);
        // From 75 the list is 75 plus the 12 hundreds, 13 in all; from 100 the low end is itself a
        // hundred, so there are 12.
        ASSERT_EQ(res.size(), lo == 75 ? 13u : 12u);
        EXPECT_EQ(res.front(), lo == 75 ? "75 dpi" : "100 dpi");
        EXPECT_EQ(res.back(), "1200 dpi");
        EXPECT_EQ(sel, "300 dpi");
        const CScanSettings* s = CDScanImage::GetLastScanSettings();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->resolution, 300);
        // The test sets neither brightness nor threshold, and the settings then carry kCurrent in
        // place of a chosen number.
        EXPECT_EQ(s->brightness, CScanSettings::kCurrent);
        EXPECT_EQ(s->threshold, CScanSettings::kCurrent);
        // No format was picked, so the area is the whole bed, in millimetres.
        EXPECT_EQ(CRect(s->frame), CRect(0, 0, 216, 297));
    }
}

TEST_F(ScanDialogTest, FormatsSetTheAreaAtTheTopLeftOfTheBed) {
    CDScanImage dlg;
    std::vector<CString> formats;
    CRect a4Frame, preview;
    DriveModal({[&](CWnd* d) {
                    formats = Items(d, CDScanImage::IDC_FORMAT);
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_FORMAT), 2);
                    // m_rcArea is in millimetres on the bed, while m_rcFrame and m_rcPreview are
                    // in the pixels that mouse points use. Picking A5 first makes sure the later
                    // A4 choice replaces an area instead of finding it already set.
                    EXPECT_EQ(dlg.m_rcArea, CRect(0, 0, 148, 210));
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_FORMAT), 1);
                    a4Frame = dlg.m_rcFrame;
                    preview = dlg.m_rcPreview;
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(formats, (std::vector<CString>{"Max (216 mm X 297 mm)", "A4 (210 mm X 297 mm)", "A5 (148 mm X 210 mm)"}));
    EXPECT_EQ(CRect(CDScanImage::GetLastScanSettings()->frame), CRect(0, 0, 210, 297));
    EXPECT_EQ(a4Frame.TopLeft(), preview.TopLeft());
    // A4 is as high as this bed, so its frame fills the preview's height; its width is 210/216 of
    // the preview's, hence narrower.
    EXPECT_EQ(a4Frame.Height(), preview.Height());
    EXPECT_LT(a4Frame.Width(), preview.Width());
    // The preview keeps the bed's shape.
    EXPECT_NEAR(static_cast<double>(preview.Width()) / preview.Height(), 216.0 / 297.0, 0.01);
}

TEST_F(ScanDialogTest, DraggingTheFrameStaysInsideThePreview) {
    CDScanImage dlg;
    CRect afterCorner, afterMove, afterEdge, preview;
    std::vector<HCURSOR> cursors;
    DriveModal({[&](CWnd* d) {
                    preview = dlg.m_rcPreview;
                    // A4 leaves room on the right.
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_FORMAT), 2);
                    // Entry 2 is the 148 x 210 mm format, smaller than the bed in both directions,
                    // so the frame can move both right and down. f is a copy, which keeps the
                    // points below fixed while the dialog's own frame moves.
                    const CRect f = dlg.m_rcFrame;
                    // The points are the centre, top-left corner, top-right corner, top edge, left
                    // edge and a spot outside, in the order of the cursor checks below. CRect's
                    // right side is exclusive, so right - 2 lies one pixel in from the last
                    // column, just as left + 1 does from the first.
                    for (CPoint p : {f.CenterPoint(), CPoint(f.left + 1, f.top + 1), CPoint(f.right - 2, f.top + 1),
                                     CPoint(f.CenterPoint().x, f.top + 1), CPoint(f.left + 1, f.CenterPoint().y),
                                     CPoint(f.right + 20, f.bottom + 20)}) {
                        AfxUserMouse(d, WM_MOUSEMOVE, p);
                        cursors.push_back(GetCursor());
                    }
                    // Move the frame right by 10, then drag its top-left corner beyond the preview.
                    AfxUserMouse(d, WM_MOUSEMOVE, f.CenterPoint());
                    AfxUserMouse(d, WM_LBUTTONDOWN, f.CenterPoint(), MK_LBUTTON);
                    // Pressing the button swaps the size-all cursor for the dialog's own drag
                    // cursor, even before the mouse moves.
                    EXPECT_EQ(AfxCursorId(GetCursor()), static_cast<UINT>(CDScanImage::IDC_DRAG_CURSOR));
                    AfxUserMouse(d, WM_MOUSEMOVE, f.CenterPoint() + CPoint(10, 10), MK_LBUTTON);
                    AfxUserMouse(d, WM_LBUTTONUP, f.CenterPoint() + CPoint(10, 10));
                    afterMove = dlg.m_rcFrame;
                    const CRect m = dlg.m_rcFrame;
                    AfxUserMouse(d, WM_MOUSEMOVE, CPoint(m.left + 1, m.top + 1));
                    AfxUserMouse(d, WM_LBUTTONDOWN, CPoint(m.left + 1, m.top + 1), MK_LBUTTON);
                    // The target is 50 pixels outside on both sides. A corner drag is cut at the
                    // preview's edge, so the corner lands exactly on the preview's top-left while
                    // the opposite corner stays put.
                    AfxUserMouse(d, WM_MOUSEMOVE, CPoint(preview.left - 50, preview.top - 50), MK_LBUTTON);
                    AfxUserMouse(d, WM_LBUTTONUP, CPoint(preview.left - 50, preview.top - 50));
                    afterCorner = dlg.m_rcFrame;
                    // The whole frame pushed past the bottom does not move.
                    const CRect c = dlg.m_rcFrame;
                    AfxUserMouse(d, WM_MOUSEMOVE, c.CenterPoint());
                    AfxUserMouse(d, WM_LBUTTONDOWN, c.CenterPoint(), MK_LBUTTON);
                    // Moving the whole frame works differently from resizing: a move that would
                    // leave the preview is dropped, so the frame keeps its place and does not
                    // slide down to the edge.
                    AfxUserMouse(d, WM_MOUSEMOVE, c.CenterPoint() + CPoint(0, 400), MK_LBUTTON);
                    AfxUserMouse(d, WM_LBUTTONUP, c.CenterPoint() + CPoint(0, 400));
                    afterEdge = dlg.m_rcFrame;
                    // After the button is released the dialog must no longer hold the mouse, or
                    // later clicks would not reach the buttons.
                    EXPECT_EQ(GetCapture(), nullptr);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(cursors.size(), 6u);
    // Stock cursors are shared, so loading one again gives the same handle and plain equality is
    // enough.
    EXPECT_EQ(cursors[0], LoadCursor(nullptr, IDC_SIZEALL));
    EXPECT_EQ(cursors[1], LoadCursor(nullptr, IDC_SIZENWSE));
    EXPECT_EQ(cursors[2], LoadCursor(nullptr, IDC_SIZENESW));
    EXPECT_EQ(cursors[3], LoadCursor(nullptr, IDC_SIZENS));
    EXPECT_EQ(cursors[4], LoadCursor(nullptr, IDC_SIZEWE));
    EXPECT_EQ(cursors[5], LoadCursor(nullptr, IDC_ARROW));
    // A format places its frame at the preview's top-left, so a drag by (10, 10) ends exactly 10
    // pixels in from both edges.
    EXPECT_EQ(afterMove.left, preview.left + 10);
    EXPECT_EQ(afterMove.top, preview.top + 10);
    EXPECT_EQ(afterCorner.TopLeft(), preview.TopLeft());
    EXPECT_EQ(afterCorner.BottomRight(), afterMove.BottomRight());
    EXPECT_EQ(afterEdge, afterCorner);
    const CScanSettings* s = CDScanImage::GetLastScanSettings();
    ASSERT_NE(s, nullptr);
    // The stored frame is the dragged pixel frame converted to millimetres, no longer the chosen
    // format. The expected value goes through the dialog's own conversion so that both sides round
    // alike.
    EXPECT_EQ(CRect(s->frame), dlg.FrameToArea(afterCorner));
    EXPECT_EQ(s->frame.left, 0);
    EXPECT_EQ(s->frame.top, 0);
}

TEST_F(ScanDialogTest, CancelKeepsTheLastSettingsWhichPrefillTheNextOpening) {
    CDScanImage first;
    DriveModal({[](CWnd* d) {
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_FORMAT), 1);
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_RESOLUTION), 5);   // 600 dpi
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_PICTURETYPE), 1);
                    Click(d, CDScanImage::IDC_MULTIPAGE);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(first.DoModal(), IDOK);
    // A copy is needed: the pointer leads to shared state, and comparing through it after the
    // second dialog would compare that state with itself.
    const CScanSettings kept = *CDScanImage::GetLastScanSettings();
    EXPECT_EQ(kept.resolution, 600);
    EXPECT_EQ(kept.pixelType, kScanGrey);
    EXPECT_EQ(kept.morePages, 1);

    CDScanImage second;
    CString res, type;
    CRect frame;
    DriveModal({[&](CWnd* d) {
                    res = Selected(d, CDScanImage::IDC_RESOLUTION);
                    type = Selected(d, CDScanImage::IDC_PICTURETYPE);
                    frame = second.m_rcFrame;
                    // Changes the resolution to 100 dpi before cancelling, so the checks at the
                    // end can tell a discarded change from no change at all.
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_RESOLUTION), 0);
                },
                [](CWnd* d) { Click(d, IDCANCEL); }});
    ASSERT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(res, "600 dpi");
    EXPECT_EQ(type, "8-bit gray scale");
    // The frame is rebuilt from the kept millimetres of A4, so it is compared in pixels after the
    // same conversion.
    EXPECT_EQ(frame, second.AreaToFrame(CRect(0, 0, 210, 297)));
    const CScanSettings* after = CDScanImage::GetLastScanSettings();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->resolution, 600);
    EXPECT_EQ(CRect(after->frame), CRect(kept.frame));
}

TEST_F(ScanDialogTest, NoScannerCancelsTheDialog) {
    // FALSE means no scanner answered. No steps are queued for this dialog, so it has to end by
    // itself, and it must store no settings.
    CDScanImage::SetCapsQuery([](CScanCaps&) { return FALSE; });
    CDScanImage dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(CDScanImage::GetLastScanSettings(), nullptr);
}

TEST_F(ScanDialogTest, PreviewScansTheWholeBedInColourAndFitsThePreview) {
    CScanSettings asked;
    // The double records the request and returns a raster of fixed size whatever was asked. The
    // size check at the end therefore shows that the dialog fits the page to its preview.
    CDScanImage::SetPreviewScan([&](CTRaster& r, const CScanSettings& s) {
        asked = s;
        return r.Create(50, 3, 40, 60, TRUE);
    });
    CDScanImage dlg;
    CSize previewSize;
    DriveModal({[](CWnd* d) { Click(d, CDScanImage::IDC_PREVIEW); },
                [&](CWnd* d) {
                    ASSERT_NE(dlg.m_pPreview, nullptr);
                    previewSize = dlg.m_pPreview->GetSize();
                    d->UpdateWindow();   // paints the preview
                    Click(d, IDCANCEL);
                }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The request has resolution 0 and an all-zero frame, not the dialog's own 300 dpi and area.
    // Colour is asked for although the picture type list stands at black/white, its first entry.
    EXPECT_EQ(asked.resolution, 0);
    EXPECT_EQ(asked.pixelType, kScanRgb);
    EXPECT_EQ(asked.morePages, 0);
    EXPECT_EQ(CRect(asked.frame), CRect(0, 0, 0, 0));
    EXPECT_EQ(previewSize, dlg.m_rcPreview.Size());
}

// --- the SANE test backend ---------------------------------------------------------------

class SaneScanDialogTest : public CSaneFixture<RasterDialogTest, 1> {
protected:
    void SetUp() override {
        CSaneFixture::SetUp();
        // With both hooks null the dialog goes to the SANE backend for its capabilities and its
        // preview.
        CDScanImage::SetCapsQuery(nullptr);
        CDScanImage::SetPreviewScan(nullptr);
        CDScanImage::ClearLastScanSettings();
    }
    void TearDown() override {
        CDScanImage::ClearLastScanSettings();
        RasterDialogTest::TearDown();
    }
};

TEST_F(SaneScanDialogTest, ListsAndAreasComeFromTheTestScannersRanges) {
    // Indexes up to 4 are read next, so a shorter list has to stop the test here.
    ASSERT_GE(caps.resolution.values.size(), 5u);
    ASSERT_EQ(caps.resolution.values[3], 0) << "the test scanner gives its resolutions as a range";
    const int lo = caps.resolution.values[2], hi = caps.resolution.values[4];
    std::vector<CString> expectedRes;
    CString s;
    s.Format("%d dpi", lo);
    expectedRes.push_back(s);
    std::vector<int> between;
    // Counts down from the high end in hundreds and inserts at the front, which keeps the list
    // ascending. The strict comparison leaves out the low end, added separately: 75 to 1200 gives
    // 1100 down to 100 here.
    for (int r = hi - 100; r > lo; r -= 100) between.insert(between.begin(), r);
    for (int r : between) {
        s.Format("%d dpi", r);
        expectedRes.push_back(s);
    }
    s.Format("%d dpi", hi);
    expectedRes.push_back(s);
    CString maxFormat;
    maxFormat.Format("Max (%d mm X %d mm)", caps.maxWidth, caps.maxHeight);

    CDScanImage dlg;
    std::vector<CString> res, types, formats;
    CString sel;
    CSize previewSize;
    DriveModal({[&](CWnd* d) {
                    res = Items(d, CDScanImage::IDC_RESOLUTION);
                    sel = Selected(d, CDScanImage::IDC_RESOLUTION);
                    types = Items(d, CDScanImage::IDC_PICTURETYPE);
                    formats = Items(d, CDScanImage::IDC_FORMAT);
                    Click(d, CDScanImage::IDC_PREVIEW);
                    // The preview is ready as soon as the click returns. If the scan failed,
                    // previewSize stays empty and the check below reports it with its message.
                    if (dlg.m_pPreview) previewSize = dlg.m_pPreview->GetSize();
                    AfxUserSelect(d->GetDlgItem(CDScanImage::IDC_FORMAT), 1);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(res, expectedRes) << lo << " .. " << hi;
    EXPECT_EQ(sel, "300 dpi");
    EXPECT_EQ(types, (std::vector<CString>{"1-bit Black/White", "8-bit gray scale", "24-bit color"}));
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0], maxFormat);
    EXPECT_EQ(previewSize, dlg.m_rcPreview.Size()) << "the preview scan gave no page";
    const CScanSettings* last = CDScanImage::GetLastScanSettings();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->resolution, 300);
    EXPECT_EQ(CRect(last->frame), CRect(0, 0, 210, 297));
    // The settings the dialog chose are ones the scanner accepts as they are.
    const CScanSettings valid = CScanSettings::Validate(*last, caps);
    EXPECT_EQ(valid.resolution, 300);
    CRect onBed;
    // The scanner's bed may be smaller than A4, and Validate then trims the frame to it. On a bed
    // of 200 x 250 mm, for example, 210 x 297 would become 200 x 250.
    onBed.IntersectRect(CRect(last->frame), CRect(0, 0, caps.maxWidth, caps.maxHeight));
    EXPECT_EQ(CRect(valid.frame), onBed) << caps.maxWidth << " x " << caps.maxHeight;
}

}  // namespace
