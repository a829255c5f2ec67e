// The error dialog as a real window: dragged larger by its size grip with
// real input (the X server's test extension), its controls are found again
// on the screen read back, where the layout table puts them.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <X11/extensions/XTest.h>

#include <functional>
#include <map>
#include <memory>

#include "document/dialogs/errordialogs.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/dialogtest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "tests/platform/winapi/scoped_config_home.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

using ErrorDialogOnScreen = DialogOnScreen;

void Drag(wxPoint from, wxPoint to) { DragOnScreen(from.x, from.y, to.x, to.y, 5, 60); }

// What the screen shows of the dialog's client area: for each control, the
// box of the pixels that differ from the dialog's background within the
// control's rows, in client coordinates.
struct Seen {
    CSize client;
    std::map<int, CRect> ink;
};

Seen Look(CWnd* d) {
    Seen seen;
    wxWindow* top = MorvalenDisplayWindow(d->m_hWnd);
    const wxPoint origin = top->GetScreenPosition() + top->GetClientAreaOrigin();
    const wxSize size = top->GetClientSize();
    seen.client = CSize(size.x, size.y);
    Shot s;
    if (!Grab(wxRect(origin, size), &s)) return seen;
    std::map<uint32_t, size_t> count;
    for (uint32_t p : s.px) ++count[p];
    uint32_t background = 0;
    size_t most = 0;
    for (auto& [c, n] : count)
        if (n > most) most = n, background = c;
    for (int id : {1, 1274, 1148}) {
        CRect r;
        d->GetDlgItem(id)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        // The control's rows across the whole width (the grip's corner left out).
        for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(size.y, static_cast<int>(r.bottom)); ++y)
            for (int x = 0; x < size.x - 20; ++x)
                if (s.At(origin.x + x, origin.y + y) != background) {
                    box.left = std::min(box.left, static_cast<LONG>(x));
                    box.right = std::max(box.right, static_cast<LONG>(x + 1));
                    box.top = std::min(box.top, static_cast<LONG>(y));
                    box.bottom = std::max(box.bottom, static_cast<LONG>(y + 1));
                }
        seen.ink[id] = box;
    }
    return seen;
}

TEST_F(ErrorDialogOnScreen, DraggingTheGripMovesTheControlsAsTheTableSays) {
    CDCantReadFile dlg;
    dlg.m_strPath = "/drawings/plant-7/north.xyz";
    Seen before, after;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(700);
        xinput::MoveTo(5, 5);
        MorvalenDisplayPump(100);
        before = Look(d);
        wxWindow* grip = MorvalenDisplayWindow(d->GetDlgItem(59936)->m_hWnd);
        if (grip) {
            const wxPoint at = grip->GetScreenPosition() + wxPoint(grip->GetSize().x / 2, grip->GetSize().y / 2);
            Drag(at, at + wxPoint(100, 60));
            xinput::MoveTo(5, 5);
            MorvalenDisplayPump(300);
            after = Look(d);
        }
        if (d->m_hWnd && d->ContinueModal()) static_cast<CDialog*>(d)->EndDialog(IDOK);
        return false;
    });
    dlg.DoModal();
    ASSERT_FALSE(after.ink.empty()) << "no size grip on the screen";
    const int dx = after.client.cx - before.client.cx, dy = after.client.cy - before.client.cy;
    EXPECT_NEAR(dx, 100, 3);
    EXPECT_NEAR(dy, 60, 3);
    for (int id : {1, 1274, 1148}) {
        SCOPED_TRACE(id);
        const CRect &a = before.ink[id], &b = after.ink[id];
        ASSERT_LT(a.left, a.right);
        ASSERT_LT(b.left, b.right);
        // Centred across the width: the ink moves by half the widening.
        EXPECT_NEAR((b.left + b.right) / 2, after.client.cx / 2, 3);
        EXPECT_NEAR((b.left + b.right) - (a.left + a.right), dx, 3);
        EXPECT_EQ(b.Width(), a.Width());
    }
    // OK keeps its distance to the bottom, the path stays vertically centred,
    // the label keeps its distance above the path.
    EXPECT_NEAR(after.ink[1].bottom - before.ink[1].bottom, dy, 1);
    EXPECT_NEAR((after.ink[1274].top + after.ink[1274].bottom) - (before.ink[1274].top + before.ink[1274].bottom), dy, 2);
    EXPECT_NEAR(after.ink[1274].top - after.ink[1148].bottom, before.ink[1274].top - before.ink[1148].bottom, 1);
}

}  // namespace
