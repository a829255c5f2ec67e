// The application's dialogs as real windows, driven with real input (the X
// server's test extension) and checked on the screen read back: the settings
// dialog in the program's dialog background with its statics showing it
// through, and the new-job dialog dragged larger by its size grip.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/display.h>
#include <wx/vlbox.h>
#undef _T

#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/dsetting.h"
#include "app/filetypes.h"
#include "app/newjob.h"
#include "app/programdefault.h"
#include "common/dialogs/dlgcolor.h"
#include "platform/winapi/userlocale.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/dialogtest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

// The toolkit starts under a user locale with ',' decimals (made with localedef
// into a private folder); the program's own numbers keep their '.' all the same.
class UserLocaleOnScreen : public DisplayTest {
protected:
    static void SetUpTestSuite() {
        s_dir = std::filesystem::temp_directory_path() / ("mv_dlocale_" + std::to_string(getpid()));
        std::filesystem::create_directories(s_dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (s_dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        s_made = std::system(cmd.c_str()) == 0;
        if (s_made) {
            setenv("LOCPATH", s_dir.c_str(), 1);
            setenv("LC_ALL", "de_DE.UTF-8", 1);
        }
        DisplayTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        unsetenv("LC_ALL");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(s_dir);
    }
    static inline std::filesystem::path s_dir;
    static inline bool s_made = false;
};

TEST_F(UserLocaleOnScreen, TheToolkitLeavesTheProcessLocaleAlone) {
    if (!s_made) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    MorvalenNumberSeparators user{"?", "?"};
    ASSERT_TRUE(MorvalenNumberSeparatorsOf("", &user));
    EXPECT_EQ(user.decimal, ",");   // the user's format is there to be read
    char written[32];
    std::snprintf(written, sizeof written, "%.2f", 1234.5);
    EXPECT_STREQ(written, "1234.50");   // what documents, profiles and XML get
    EXPECT_DOUBLE_EQ(std::strtod("2.5", nullptr), 2.5);
}

class DialogsOnScreen : public DialogOnScreen {
protected:
    void TearDown() override {
        DialogOnScreen::TearDown();
        SetDialogColorScheme(0);
    }
    // Runs the dialog modally; the step gets it once it is on the screen, and
    // a dialog the step left open is cancelled.
    static INT_PTR Run(CDialog& dlg, const std::function<void(CWnd*)>& step) {
        AfxPushModalDriver([&](CWnd* d) {
            MorvalenDisplayPump(700);
            step(d);
            MorvalenDisplayPump(300);
            if (d->m_hWnd && d->ContinueModal()) static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
            return false;
        });
        return dlg.DoModal();
    }
    static wxWindow* Native(CWnd* w) { return MorvalenDisplayWindow(w->m_hWnd); }
    static uint32_t MostCommon(const Shot& s) {
        std::map<uint32_t, size_t> count;
        for (uint32_t p : s.px) ++count[p];
        uint32_t best = 0;
        size_t most = 0;
        for (auto& [c, n] : count)
            if (n > most) most = n, best = c;
        return best;
    }
};

TEST_F(DialogsOnScreen, TheSettingsDialogShowsSchemeTwoAndItsStaticsShowItThrough) {
    SetDialogColorScheme(2);
    CDefault settings;
    settings.m_nShowLVQ = 1;
    CDSetting dlg(settings, nullptr);
    uint32_t margin = 0, behindCheck = 0, behindFolder = 0;
    size_t accent = 0;
    Run(dlg, [&](CWnd* d) {
        xinput::MoveTo(1900, 1060);
        MorvalenDisplayPump(200);
        wxWindow* top = Native(d);
        ASSERT_NE(top, nullptr);
        const wxPoint origin = top->GetScreenPosition() + top->GetClientAreaOrigin();
        Shot s;
        ASSERT_TRUE(Grab(wxRect(origin.x + 2, origin.y + top->GetClientSize().y / 2, 4, 4), &s));
        margin = MostCommon(s);
        wxWindow* check = Native(d->GetDlgItem(1249));
        ASSERT_TRUE(Grab(wxRect(check->GetScreenPosition(), check->GetSize()), &s));
        behindCheck = MostCommon(s);
        // Its ticked indicator (at its left) keeps the toolkit's blue fill
        // (some 200 pixels; coloured as the dialog only its border, some 60).
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < std::min(s.w, 20); ++x) {
                const uint32_t p = s.px[size_t(y) * size_t(s.w) + size_t(x)];
                const int r = (p >> 16) & 0xFF, b = p & 0xFF;
                accent += b > r + 80;
            }
        wxWindow* folder = Native(d->GetDlgItem(1172));
        ASSERT_TRUE(Grab(wxRect(folder->GetScreenPosition(), folder->GetSize()), &s));
        behindFolder = MostCommon(s);
    });
    EXPECT_EQ(margin, 0xE9EDF1u) << std::hex << margin;   // RGB(233, 237, 241)
    EXPECT_EQ(behindCheck, 0xE9EDF1u) << std::hex << behindCheck;
    EXPECT_GE(accent, 130u) << "the ticked check box does not show its tick's fill";
    EXPECT_EQ(behindFolder, 0xE9EDF1u) << std::hex << behindFolder;
}

// The associations list shows its rows in two columns: every description
// starts at the list's first tab stop, whatever the width of its extension.
TEST_F(DialogsOnScreen, TheAssociationsListShowsEachDescriptionAtTheTabStop) {
    CDefault settings;
    CDFileTypes dlg(&settings);
    std::vector<int> starts;
    int stop = -1, rows = 0;
    Run(dlg, [&](CWnd* d) {
        MorvalenDisplayPump(300);
        CWnd* list = d->GetDlgItem(CDFileTypes::IDC_LIST);
        auto* native = dynamic_cast<wxVListBox*>(Native(list));
        ASSERT_NE(native, nullptr) << "a list with tab stops draws its columns itself";
        CString first;
        static_cast<CListBox*>(list)->GetText(0, first);
        stop = AfxTabbedTextStarts(list->m_hWnd, first).back();
        rows = static_cast<int>(native->GetItemCount());
        for (int i = 0; i < rows; ++i) {
            const wxRect r = native->GetItemRect(i);
            Shot s;
            ASSERT_TRUE(Grab(wxRect(native->ClientToScreen(r.GetTopLeft()), r.GetSize()), &s));
            // The description: the first ink after a gap of 8 columns or more.
            std::vector<bool> ink(size_t(s.w), false);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    const uint32_t p = s.px[size_t(y) * size_t(s.w) + size_t(x)];
                    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 110) ink[size_t(x)] = true;
                }
            int start = -1, gap = 0;
            bool seen = false;
            for (int x = 0; x < s.w && start < 0; ++x) {
                if (ink[size_t(x)]) {
                    if (seen && gap >= 8) start = x;
                    seen = true;
                    gap = 0;
                } else ++gap;
            }
            starts.push_back(start);
        }
    });
    ASSERT_GE(rows, 5) << "the five proposed types";
    ASSERT_GT(stop, 0);
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_GE(starts[i], stop) << "row " << i;
        EXPECT_LE(starts[i], stop + 3 + 2) << "row " << i;   // the row's margin and the glyph's bearing
        EXPECT_NEAR(starts[i], starts[0], 1) << "row " << i;   // the glyphs' bearings differ
    }
}

void Drag(wxPoint from, wxPoint to) { DragOnScreen(from.x, from.y, to.x, to.y, 5, 60); }

TEST_F(DialogsOnScreen, TheNewJobDialogDraggedByItsGripMovesItsControlsByTheTable) {
    CNewJob dlg;
    CRect client0, client1;
    std::map<int, CRect> before, after;
    wxRect nativeList;
    auto rectOf = [](CWnd* d, int id) {
        CRect r;
        d->GetDlgItem(id)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        return r;
    };
    Run(dlg, [&](CWnd* d) {
        d->GetClientRect(&client0);
        for (int id : {1, 2, 1098, 1000, 1284, 1203, 1012, 1007}) before[id] = rectOf(d, id);
        wxWindow* grip = Native(d->GetDlgItem(59936));
        ASSERT_NE(grip, nullptr);
        const wxPoint at = grip->GetScreenPosition() + wxPoint(grip->GetSize().x / 2, grip->GetSize().y / 2);
        Drag(at, at + wxPoint(150, 60));
        d->GetClientRect(&client1);
        for (int id : {1, 2, 1098, 1000, 1284, 1203, 1012, 1007}) after[id] = rectOf(d, id);
        nativeList = wxRect(Native(d->GetDlgItem(1098))->GetPosition(), Native(d->GetDlgItem(1098))->GetSize());
    });
    EXPECT_NEAR(client1.Width() - client0.Width(), 150, 3);
    EXPECT_NEAR(client1.Height() - client0.Height(), 60, 3);
    for (int id : {1098, 1000, 1284}) EXPECT_GT(after[id].Width(), before[id].Width()) << id;
    for (int id : {1, 2}) EXPECT_EQ(client1.right - after[id].right, client0.right - before[id].right) << id;
    EXPECT_EQ(after[1203].left - after[1012].right, before[1203].left - before[1012].right);
    EXPECT_EQ(client1.bottom - after[1007].bottom, client0.bottom - before[1007].bottom);
    EXPECT_EQ(nativeList.width, after[1098].Width());   // the native list shows the new width
}

TEST_F(DialogsOnScreen, MonitorsAreTheDisplaysScreens) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(CPoint(10, 10), MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(CRect(mi.rcMonitor), CRect(screen.x, screen.y, screen.x + screen.width, screen.y + screen.height));
    EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    EXPECT_EQ(MonitorFromPoint(CPoint(screen.width + 500, 10), MONITOR_DEFAULTTONULL), nullptr);
}

}  // namespace
