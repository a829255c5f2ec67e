// The resizable layout of the error dialog, its stored rectangles, keeping
// dialogs on a monitor, the size grip's squares, and the exception dialog.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/tregvalue.h"
#include "document/dialogs/errordialogs.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/app/settings_fixture.h"
#include "tests/raster/dialogs/sizestest.h"

namespace {

class EasySize : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        AfxClearModalDrivers();
    }
    void TearDown() override {
        AfxPumpAll();
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
        PrivateSettingsTest::TearDown();
    }
    static CRect RectOf(CWnd* d, int id) {
        CRect r;
        d->GetDlgItem(id)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        return r;
    }
    static CString Stored(int id = 0) {
        CString key = EasySizeKey("CDCantReadFile");
        if (id) key.AppendFormat("\\%d", id);
        return CTRegValue(HKEY_CURRENT_USER, key, "", "").m_strValue;
    }
    static void Store(const CString& text, int id = 0) {
        CString key = EasySizeKey("CDCantReadFile");
        if (id) key.AppendFormat("\\%d", id);
        CTRegValue v(HKEY_CURRENT_USER, key, "", "");
        v.SetString(text);
        ASSERT_TRUE(v.Write());
    }
    // The rectangles of the three controls and the client after the step.
    struct Shot {
        CRect client, window;
        std::map<int, CRect> at;
    };
    static Shot Take(CWnd* d) {
        Shot s;
        d->GetClientRect(&s.client);
        d->GetWindowRect(&s.window);
        for (int id : {1, 1274, 1148, 59936}) s.at[id] = RectOf(d, id);
        return s;
    }
    static int CentreX(const CRect& r) { return (r.left + r.right) / 2; }
    static int CentreY(const CRect& r) { return (r.top + r.bottom) / 2; }
};

TEST_F(EasySize, TheKeyIsTheClassUnderTheProgramsEasySizeKey) {
    EXPECT_EQ(EasySizeKey("CDCantReadFile"), CString("Software\\Qentara\\Morvalen 7\\EasySize\\CDCantReadFile"));
}

// Widening and heightening: the path stretches with the width and stays
// vertically centred, OK and the label stay horizontally centred, OK keeps
// its distance to the bottom and the label its distance above the path.
TEST_F(EasySize, TheCantReadDialogFollowsItsTable) {
    struct Case {
        int dx, dy;
    };
    for (const Case& c : {Case{100, 0}, Case{0, 80}, Case{260, 140}, Case{-60, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dx << " x " << c.dy);
        Store("");   // the designed layout, not the one the last case stored
        CDCantReadFile dlg;
        dlg.m_strPath = "/some/folder/drawing.xyz";
        Shot before, after;
        CString shown;
        DriveModal({[&](CWnd* d) {
            before = Take(d);
            d->GetDlgItemText(1274, shown);
            d->MoveWindow(before.window.left, before.window.top, before.window.Width() + c.dx,
                          before.window.Height() + c.dy);
            after = Take(d);
            Click(d, IDOK);
        }});
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(shown, dlg.m_strPath);
        ASSERT_EQ(after.client.Width(), before.client.Width() + c.dx);
        ASSERT_EQ(after.client.Height(), before.client.Height() + c.dy);
        const CRect &path0 = before.at[1274], &path1 = after.at[1274];
        EXPECT_EQ(path1.Width(), path0.Width() + c.dx);
        EXPECT_EQ(path1.left, path0.left);
        EXPECT_EQ(path1.Height(), path0.Height());
        EXPECT_NEAR(CentreY(path1), after.client.Height() / 2, 1);
        for (int id : {1, 1148}) {
            EXPECT_EQ(after.at[id].Size(), before.at[id].Size()) << id;
            EXPECT_NEAR(CentreX(after.at[id]), after.client.Width() / 2, 1) << id;
        }
        EXPECT_EQ(after.client.bottom - after.at[1].bottom, before.client.bottom - before.at[1].bottom);
        EXPECT_EQ(path1.top - after.at[1148].bottom, path0.top - before.at[1148].bottom);
        EXPECT_EQ(after.at[59936].BottomRight(), after.client.BottomRight());   // the grip in the corner
        EXPECT_EQ(after.at[59936].Size(), before.at[59936].Size());
    }
}

TEST_F(EasySize, MinimisingLeavesTheLayoutAndRestoringLaysOut) {
    CDCantReadFile dlg;
    Shot before, minimised, restored;
    DriveModal({[&](CWnd* d) {
        before = Take(d);
        d->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        minimised = Take(d);
        d->MoveWindow(before.window.left, before.window.top, before.window.Width() + 50, before.window.Height());
        restored = Take(d);
        Click(d, IDOK);
    }});
    dlg.DoModal();
    EXPECT_EQ(minimised.at, before.at);
    EXPECT_EQ(restored.at[1274].Width(), before.at[1274].Width() + 50);
}

// Closing stores the window (screen) and every control (client) as
// "%d,%d,%d,%d"; the next opening takes them back.
TEST_F(EasySize, ClosingStoresTheRectanglesAndOpeningRestoresThem) {
    Shot grown;
    {
        CDCantReadFile dlg;
        DriveModal({[&](CWnd* d) {
            CRect w;
            d->GetWindowRect(&w);
            d->MoveWindow(w.left + 20, w.top + 10, w.Width() + 120, w.Height() + 40);
            grown = Take(d);
            Click(d, IDOK);
        }});
        dlg.DoModal();
    }
    auto text = [](const CRect& r) {
        CString s;
        s.Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
        return s;
    };
    EXPECT_EQ(Stored(), text(grown.window));
    for (int id : {1, 1274, 1148}) EXPECT_EQ(Stored(id), text(grown.at[id])) << id;

    CDCantReadFile again;
    Shot reopened;
    DriveModal({[&](CWnd* d) {
        reopened = Take(d);
        Click(d, IDOK);
    }});
    again.DoModal();
    EXPECT_EQ(reopened.window, grown.window);
    for (int id : {1, 1274, 1148}) EXPECT_EQ(reopened.at[id], grown.at[id]) << id;
}

// A value for a control the dialog does not have, broken values and an empty
// window value leave the designed layout as it is.
TEST_F(EasySize, StoredValuesThatDoNotFitAreIgnored) {
    Shot fresh;
    {
        CDCantReadFile dlg;
        DriveModal({[&](CWnd* d) {
            fresh = Take(d);
            Click(d, IDOK);
        }});
        dlg.DoModal();
    }
    struct Case {
        const char* window;
        const char* path;
        bool windowTaken;
    };
    const Case cases[] = {
        {"", "5,5,300,40", false},   // an empty window value: nothing is restored
        {"1,2,3", "a,b,c,d", false},
        {"10,10,10,400", "10, 10, 400, 300", false},
        {"0,0,99999999,400", "5,5,300,40,7", false},
        {"100,100,600,300", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        Store(c.window);
        Store(c.path, 1274);
        Store("1,1,50,50", 4242);   // no such control
        CDCantReadFile dlg;
        Shot s;
        DriveModal({[&](CWnd* d) {
            s = Take(d);
            Click(d, IDOK);
        }});
        dlg.DoModal();
        if (c.windowTaken) {
            EXPECT_EQ(s.window, CRect(100, 100, 600, 300));
        } else {
            EXPECT_EQ(s.window.Size(), fresh.window.Size());
            EXPECT_EQ(s.at[1274], fresh.at[1274]);
        }
        EXPECT_EQ(CTRegValue(HKEY_CURRENT_USER, EasySizeKey("CDCantReadFile") + "\\4242", "", "").m_strValue,
                  CString("1,1,50,50"));   // left alone, not read
    }
}

// A dialog of every anchor kind: proportional and kept sizes, a neighbour's
// facing edge and its centre, on both axes.
CLayoutRow g_anchorRows[] = {
    {100, kAnchorBorder, kAnchorBorder, kAnchorProportional, kAnchorKeep, 0},   // A: width in proportion
    {101, 100, kAnchorBorder, kAnchorBorder, kAnchorKeep, 0},                  // B: after A's right edge, to the border
    {102, kAnchorKeep, kAnchorBorder, kAnchorBorder, kAnchorKeep, 0},          // C: its width at the right border
    {103, kAnchorProportional, kAnchorBorder, kAnchorBorder, kAnchorKeep, 0},  // D: left in proportion to the right border
    {104, 100 | kAnchorCentre, kAnchorBorder, kAnchorKeep, kAnchorKeep, 0},    // E: from A's centre, its width
    {105, kAnchorBorder, kAnchorBorder, kAnchorKeep, kAnchorProportional, 0},  // F: height in proportion
    {106, kAnchorBorder, 105, kAnchorKeep, kAnchorBorder, 0},                  // G: below F to the bottom border
    {0, 0, 0, 0, 0, 0},
};

class CAnchorDialog : public CResizableDialog {
public:
    enum { IDD = 9901 };
    CAnchorDialog() : CResizableDialog(IDD, nullptr) {
        if (AfxGetResources().GetDialog(IDD)) return;
        AFX_DLGTEMPLATE t;
        t.id = IDD;
        t.caption = "Anchors";
        t.size = CSize(200, 120);
        t.style |= WS_THICKFRAME;
        t.items = {
            AfxDlgItem(100, AfxCtl::Static, "A", 10, 10, 60, 10, 0), AfxDlgItem(101, AfxCtl::Static, "B", 80, 10, 100, 10, 0),
            AfxDlgItem(102, AfxCtl::Static, "C", 130, 30, 50, 10, 0), AfxDlgItem(103, AfxCtl::Static, "D", 100, 50, 80, 10, 0),
            AfxDlgItem(104, AfxCtl::Static, "E", 45, 70, 30, 10, 0), AfxDlgItem(105, AfxCtl::Static, "F", 10, 30, 20, 30, 0),
            AfxDlgItem(106, AfxCtl::Static, "G", 10, 70, 20, 40, 0),
        };
        AfxGetResources().AddDialog(t);
    }

protected:
    CLayoutRow* LayoutTable() override { return g_anchorRows; }
    LPCTSTR LayoutKeyName() const override { return "CAnchorDialog"; }
};

TEST_F(EasySize, EveryAnchorKindFollowsItsRule) {
    CAnchorDialog dlg;
    CRect c0, c1;
    std::map<int, CRect> a, b;
    DriveModal({[&](CWnd* d) {
        d->GetClientRect(&c0);
        for (int id = 100; id <= 106; ++id) a[id] = RectOf(d, id);
        CRect w;
        d->GetWindowRect(&w);
        d->MoveWindow(w.left, w.top, w.Width() + 150, w.Height() + 90);
        d->GetClientRect(&c1);
        for (int id = 100; id <= 106; ++id) b[id] = RectOf(d, id);
        static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
    }});
    dlg.DoModal();
    ASSERT_EQ(c1.Size(), c0.Size() + CSize(150, 90));
    const double gx = double(c1.Width()) / c0.Width(), gy = double(c1.Height()) / c0.Height();
    // A: left kept, width in proportion to the client.
    EXPECT_EQ(b[100].left, a[100].left);
    EXPECT_NEAR(b[100].Width(), a[100].Width() * gx, 1);
    // B: its gap to A's new right edge, its distance to the right border.
    EXPECT_EQ(b[101].left - b[100].right, a[101].left - a[100].right);
    EXPECT_EQ(c1.right - b[101].right, c0.right - a[101].right);
    // C: width kept at the right border; D: proportional width at the right border.
    EXPECT_EQ(b[102].Width(), a[102].Width());
    EXPECT_EQ(c1.right - b[102].right, c0.right - a[102].right);
    EXPECT_EQ(c1.right - b[103].right, c0.right - a[103].right);
    EXPECT_NEAR(b[103].Width(), a[103].Width() * gx, 1);
    // E: its distance to A's centre, its width.
    EXPECT_EQ(b[104].left - b[100].CenterPoint().x, a[104].left - a[100].CenterPoint().x);
    EXPECT_EQ(b[104].Width(), a[104].Width());
    // F: height in proportion; G: its gap below F, its distance to the bottom.
    EXPECT_NEAR(b[105].Height(), a[105].Height() * gy, 1);
    EXPECT_EQ(b[106].top - b[105].bottom, a[106].top - a[105].bottom);
    EXPECT_EQ(c1.bottom - b[106].bottom, c0.bottom - a[106].bottom);
    // Every top that follows the top border stays.
    for (int id : {100, 101, 102, 103, 104, 105}) EXPECT_EQ(b[id].top, a[id].top) << id;
}

TEST(EasySizeText, RectanglesAreFourIntegersWithAPositiveSize) {
    struct Case {
        const char* text;
        bool ok;
        CRect rect;
    };
    const Case cases[] = {
        {"10,20,300,400", true, CRect(10, 20, 300, 400)},
        {"-1900,-5,-100,700", true, CRect(-1900, -5, -100, 700)},
        {"", false, {}},
        {"10,20,300", false, {}},
        {"10,20,300,400,5", false, {}},
        {"10,20,10,400", false, {}},   // no width
        {"10,20,300,20", false, {}},   // no height
        {"10, 20,300,400", false, {}},
        {"+10,20,300,400", false, {}},
        {"10,20,300,400 ", false, {}},
        {"0,0,1000001,5", false, {}},
        {"0,0,99999999999999999999,5", false, {}},
        {"0x10,0,5,5", false, {}},
    };
    for (const Case& c : cases) {
        CRect r(-7, -7, -7, -7);
        EXPECT_EQ(ParseLayoutRect(c.text, &r) != FALSE, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r, c.rect) << c.text;
            EXPECT_EQ(LayoutRectText(r), CString(c.text));
        }
    }
}

// Two monitors side by side; the right one is primary.
class TwoScreens : public CWndBackend {
public:
    bool WaitEvents(DWORD) override { return true; }
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    std::vector<AFX_MONITOR> Monitors() override {
        return {{CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1040), false},
                {CRect(1920, 0, 3200, 1024), CRect(1920, 0, 3200, 1024), true}};
    }
    void Bell() override { ++bells; }
    int bells = 0;
};

struct ScopedBackend {
    explicit ScopedBackend(CWndBackend* b) { AfxSetBackend(b); }
    ~ScopedBackend() { AfxSetBackend(nullptr); }
};

TEST(EasySizeScreens, ADialogOffEveryMonitorIsCentredOnTheNearestWorkArea) {
    TwoScreens screens;
    ScopedBackend scope(&screens);
    struct Case {
        const char* what;
        CRect window, placed;
    };
    const Case cases[] = {
        {"on the left monitor", CRect(100, 100, 500, 300), CRect(100, 100, 500, 300)},
        {"only its top left corner off screen", CRect(-50, -30, 350, 170), CRect(-50, -30, 350, 170)},
        {"across both monitors", CRect(1800, 10, 2200, 210), CRect(1800, 10, 2200, 210)},
        // Left of every screen: nearest is the left monitor (work area 1920 x 1040).
        {"on a vanished monitor at the left", CRect(-2000, 100, -1600, 300), CRect(760, 420, 1160, 620)},
        // Right of every screen: the right monitor.
        {"on a vanished monitor at the right", CRect(3500, 200, 3900, 400), CRect(2360, 412, 2760, 612)},
        // Larger than its work area: centred, then left and top kept at 0.
        {"larger than the screen", CRect(-5000, -5000, -1000, -1000), CRect(0, 0, 4000, 4000)},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceOnScreen(c.window), c.placed) << c.what;
}

TEST_F(EasySize, TheCantReadDialogRingsTheBellAndComesBackOnScreen) {
    TwoScreens screens;
    ScopedBackend scope(&screens);
    Store("-2000,100,-1600,300");
    CDCantReadFile dlg;
    CRect window;
    DriveModal({[&](CWnd* d) {
        d->GetWindowRect(&window);
        Click(d, IDOK);
    }});
    dlg.DoModal();
    EXPECT_EQ(screens.bells, 1);
    EXPECT_EQ(window, CRect(760, 420, 1160, 620));
}

TEST(EasySizeGrip, SixSquaresInTheGripColourOnAnUntouchedBackground) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(16, 16, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16, 16, RGB(255, 255, 255));
    CESGripper::PaintSquares(&dc, 2, 1);
    std::vector<CPoint> coloured;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            if (c == RGB(69, 93, 128))
                coloured.emplace_back(x, y);
            else
                EXPECT_EQ(c, RGB(255, 255, 255)) << x << "," << y;
        }
    std::vector<CPoint> expected;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (CPoint s : {CPoint(9, 1), CPoint(9, 5), CPoint(5, 5), CPoint(1, 9), CPoint(5, 9), CPoint(9, 9)})
                if (x - 2 >= s.x && x - 2 < s.x + 2 && y - 1 >= s.y && y - 1 < s.y + 2) expected.emplace_back(x, y);
    EXPECT_EQ(coloured, expected);
    dc.SelectObject(old);
}

TEST_F(EasySize, TheGripIsASizeBoxInTheCorner) {
    CDCantReadFile dlg;
    DWORD style = 0;
    CRect grip, client;
    DriveModal({[&](CWnd* d) {
        CWnd* g = d->GetDlgItem(59936);
        ASSERT_NE(g, nullptr);
        style = g->GetStyle();
        grip = RectOf(d, 59936);
        d->GetClientRect(&client);
        Click(d, IDOK);
    }});
    dlg.DoModal();
    EXPECT_EQ(style & 0x5000001Cu, 0x5000001Cu);
    EXPECT_EQ(grip.BottomRight(), client.BottomRight());
}

TEST_F(EasySize, TheExceptionDialogAnswersSaveOrExit) {
    for (int answer : {IDOK, IDCANCEL}) {
        CDExceptionError dlg;
        CString caption, text, save, exit;
        DriveModal({[&](CWnd* d) {
            d->GetWindowText(caption);
            d->GetDlgItemText(CDExceptionError::IDC_TEXT, text);
            d->GetDlgItemText(IDOK, save);
            d->GetDlgItemText(IDCANCEL, exit);
            Click(d, answer);
        }});
        EXPECT_EQ(dlg.DoModal(), answer);
        EXPECT_EQ(caption, CString("Error"));
        EXPECT_EQ(text, CString("A serious exception error has happened, and the program has to exit."));
        EXPECT_EQ(save, CString("Save the current work"));
        EXPECT_EQ(exit, CString("Exit the program"));
    }
}

}  // namespace
