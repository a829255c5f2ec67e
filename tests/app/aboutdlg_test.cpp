// The About dialog driven headless: its texts and links, the fades on the
// framework's timer clock, and the right double clicks that start and end
// the credits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/aboutdlg.h"
#include "app/matrixctrl.h"
#include "app/programversion.h"
#include "platform/mfc/win/winhooks.h"

namespace {

// The dialog whose credits start from a fixed seed.
class SeededAbout : public CAboutDlg {
protected:
    std::unique_ptr<CMatrixCtrl> CreateCredits() override {
        auto credits = std::make_unique<CMatrixCtrl>();
        credits->Seed(7);
        return credits;
    }
};

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        AfxAdvanceTimerClock(0); // the clock moves only when the test moves it
        RegisterProgramVersionBlock();
        RegisterAboutBitmaps(MORVALEN_TEST_DATA "/../../res/about");
        CDUpdate::SetOpenLinkHook([this](const CString& url) {
            opened.push_back(url.GetString());
            return TRUE;
        });
    }
    void TearDown() override {
        CDUpdate::SetOpenLinkHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
    }
    // Runs the dialog; act runs once it is open, then the test's steps end
    // with the user closing it unless act closed it.
    INT_PTR RunModal(CAboutDlg& dlg, std::function<void(CAboutDlg&)> act) {
        auto step = std::make_shared<int>(0);
        AfxPushModalDriver([&dlg, act, step](CWnd*) {
            if ((*step)++ > 0) return false;
            act(dlg);
            if (dlg.ContinueModal()) AfxUserClose(&dlg);
            return true;
        });
        return dlg.DoModal();
    }
    static void Advance(int ms) {
        for (int t = 0; t < ms; t += 10) {
            AfxAdvanceTimerClock(10);
            AfxPumpAll();
        }
    }
    static void RightDoubleClick(CAboutDlg& dlg, CPoint client) {
        CWnd* target = dlg.ChildWindowFromPoint(client);
        if (!target) target = &dlg;
        CPoint pt = client;
        dlg.ClientToScreen(&pt);
        target->ScreenToClient(&pt);
        AfxUserMouse(target, WM_RBUTTONDBLCLK, pt);
    }
    static std::string Text(CWnd& dlg, int id) {
        CString s;
        dlg.GetDlgItemText(id, s);
        return s.GetString();
    }
    std::vector<std::string> opened;
};

TEST_F(AboutDialogTest, ShowsTheVersionTheBlocksNamesAndOpensItsFourLinks) {
    CAboutDlg dlg;
    RunModal(dlg, [&](CAboutDlg& d) {
        EXPECT_EQ(Text(d, CAboutDlg::IDC_VERSION), "7.0  (Build:17317.1)");
        EXPECT_EQ(Text(d, CAboutDlg::IDC_PRODUCT), "Morvalen");
        EXPECT_EQ(Text(d, CAboutDlg::IDC_COPYRIGHT), "Copyright (C) Qentara");
        // The picture at the top left at the size of bitmap 625, the rest below it.
        CRect picture, version;
        d.m_picture.GetWindowRect(&picture);
        d.ScreenToClient(&picture);
        EXPECT_EQ(picture, CRect(0, 0, 500, 180));
        d.GetDlgItem(CAboutDlg::IDC_VERSION)->GetWindowRect(&version);
        d.ScreenToClient(&version);
        EXPECT_GE(version.top, picture.bottom);
        EXPECT_FALSE(d.GetDlgItem(CAboutDlg::IDC_CREDITS)->IsWindowVisible());
        for (CDUpdateLinkButton& link : d.m_links) AfxUserClick(&link);
    });
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.qentara.example", "http://www.morvalen.example",
                                                "mailto:support@qentara.example", "mailto:sales@qentara.example"}));
}

// 1000 ms in 20 steps of 50 ms from transparent to opaque; OK fades out the
// same way and only then closes the dialog with IDOK.
TEST_F(AboutDialogTest, FadesInOverOneSecondAndOutOnOk) {
    CAboutDlg dlg;
    std::vector<int> in, out;
    bool openAt950 = false;
    const INT_PTR rc = RunModal(dlg, [&](CAboutDlg& d) {
        in.push_back(d.GetOpacity());
        for (int i = 0; i < 21; ++i) {
            Advance(50);
            in.push_back(d.GetOpacity());
        }
        BYTE alpha = 0;
        DWORD flags = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(d.m_hWnd, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 255);
        EXPECT_EQ(flags, DWORD(LWA_ALPHA));
        AfxUserClick(d.GetDlgItem(IDOK));
        EXPECT_TRUE(d.IsFadingOut());
        for (int i = 0; i < 19; ++i) {
            Advance(50);
            out.push_back(d.GetOpacity());
        }
        AfxUserClick(d.GetDlgItem(IDOK)); // a second OK while fading changes nothing
        openAt950 = d.ContinueModal() != FALSE;
        Advance(50);
    });
    EXPECT_EQ(rc, IDOK);
    EXPECT_TRUE(openAt950);
    ASSERT_EQ(in.size(), 22u);
    EXPECT_EQ(in.front(), 0);
    EXPECT_EQ(in[10], 127);
    EXPECT_EQ(in[20], 255);
    EXPECT_EQ(in[21], 255);
    for (size_t i = 1; i < 21; ++i) EXPECT_GT(in[i], in[i - 1]) << i;
    ASSERT_EQ(out.size(), 19u);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i], out[i - 1]) << i;
    EXPECT_GT(out.back(), 0);
}

// Where a right double click starts the credits: the spot's right and
// bottom edges are outside.
TEST_F(AboutDialogTest, ARightDoubleClickOnTheSpotStartsTheCredits) {
    struct Case {
        CPoint at;
        bool starts;
    };
    const std::vector<Case> cases = {
            {{436, 89}, true},  {{426, 78}, true},   {{445, 99}, true}, {{425, 89}, false},
            {{446, 89}, false}, {{436, 100}, false}, {{20, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        SeededAbout dlg;
        RunModal(dlg, [&](CAboutDlg& d) {
            RightDoubleClick(d, c.at);
            EXPECT_EQ(d.GetCredits() != nullptr, c.starts);
            EXPECT_EQ(d.m_picture.IsWindowVisible() == FALSE, c.starts);
            CWnd* place = d.GetDlgItem(CAboutDlg::IDC_CREDITS);
            EXPECT_EQ(place->IsWindowVisible() != FALSE, c.starts);
            if (!c.starts) return;
            CRect rc;
            place->GetWindowRect(&rc);
            d.ScreenToClient(&rc);
            EXPECT_EQ(rc, CRect(0, 0, 500, 180));
            EXPECT_GT(d.GetCredits()->GetColumnCount(), 10);
        });
    }
}

// A second right double click anywhere ends the credits and shows the
// picture; on the spot it starts them anew at once.
TEST_F(AboutDialogTest, AnotherRightDoubleClickEndsTheCreditsOrStartsThemAnew) {
    SeededAbout dlg;
    RunModal(dlg, [&](CAboutDlg& d) {
        RightDoubleClick(d, CPoint(436, 89));
        ASSERT_NE(d.GetCredits(), nullptr);
        Advance(5000); // the first line is up
        EXPECT_FALSE(d.GetCredits()->GetCurrentLine().IsEmpty());
        RightDoubleClick(d, CPoint(436, 89));
        ASSERT_NE(d.GetCredits(), nullptr);
        EXPECT_TRUE(d.GetCredits()->GetCurrentLine().IsEmpty()); // from the start
        EXPECT_FALSE(d.m_picture.IsWindowVisible());
        // Anywhere else (the texts below the picture): the picture again.
        RightDoubleClick(d, CPoint(30, 200));
        EXPECT_EQ(d.GetCredits(), nullptr);
        EXPECT_TRUE(d.m_picture.IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(CAboutDlg::IDC_CREDITS)->IsWindowVisible());
        // The static no longer animates: its timers went with the credits.
        EXPECT_EQ(AfxNextTimerDue(), INFINITE);
    });
}

} // namespace
