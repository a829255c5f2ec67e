// The layer sheet as a real window under a display: its tab titles are drawn
// in the tab row (read back from the X server) and the markup page's native
// list shows the document's layers.
#include "tests/vector/dialogs/layersheettest.h"

#include <wx/wx.h>
#include <wx/listctrl.h>
#undef _T

#include "tests/platform/display/screenshot.h"

#include "platform/display/display.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

// Dark pixels (text) inside a rectangle of a shot.
int DarkPixels(const Shot& s, const wxRect& r) {
    int n = 0;
    for (int y = std::max(r.y, s.y); y < std::min(r.GetBottom() + 1, s.y + s.h); ++y)
        for (int x = std::max(r.x, s.x); x < std::min(r.GetRight() + 1, s.x + s.w); ++x) {
            const uint32_t p = s.At(x, y);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 110) ++n;
        }
    return n;
}

class LayerSheetDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started = MorvalenDisplayStart(0, nullptr); }
    static void TearDownTestSuite() { MorvalenDisplayStop(); }
    void SetUp() override { ASSERT_TRUE(started) << "no display: run under xvfb-run"; }
    static bool started;
};
bool LayerSheetDisplayTest::started = false;

TEST_F(LayerSheetDisplayTest, SheetShowsItsTabTitlesAndTheLayers) {
    // A DWG document with markup layers, drawing layers and one user group.
    FakeLayerHost host;
    host.kind = 3;
    host.SetLayers({{0, "Ground", 0xFF0000, 1}, {1, "Walls", 0x00A000, 1}, {4, "Notes", 0x0000FF, 0}});
    host.cad = {{"0", 0xFFFFFF, TRUE}, {"Doors", 0x00FF00, TRUE}};
    CUser u;
    u.m_nId = 2;
    u.m_strName = "Reviewers";
    host.vdb.m_users.SetAt(2, u);

    CLayerProperty sheet(&host);
    std::vector<CString> titles;
    std::vector<int> inkPerTab;
    std::vector<CString> listed;
    bool tabsShown = false;
    int sheetInk = 0, blankInk = -1;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(1200);
        wxWindow* top = MorvalenDisplayWindow(d->m_hWnd);
        CTabCtrl* tab = sheet.GetTabControl();
        wxWindow* tw = MorvalenDisplayWindow(tab->m_hWnd);
        if (!top || !tw) return false;
        tabsShown = tw->IsShownOnScreen();
        Shot s;
        const wxPoint origin = tw->GetScreenPosition();
        if (!Grab(wxRect(origin, tw->GetSize()), &s)) return false;
        // The tab row draws each title in a box from the left: 8 pixels of
        // margin either side of the text, 2 between boxes.
        wxClientDC dc(tw);
        int x = 2;
        for (int i = 0; i < tab->GetItemCount(); ++i) {
            const CString t = tab->GetItemText(i);
            titles.push_back(t);
            const wxSize ts = dc.GetTextExtent(wxString::FromUTF8(t.GetString()));
            inkPerTab.push_back(DarkPixels(s, wxRect(origin.x + x + 8, origin.y + 6, ts.x, 14)));
            x += ts.x + 16 + 2;
        }
        // Beyond the last tab the row is empty.
        blankInk = DarkPixels(s, wxRect(origin.x + x + 8, origin.y + 6, 60, 14));
        for (wxWindow* c : top->GetChildren()) {
            std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
                if (auto* l = dynamic_cast<wxListCtrl*>(w); l && l->IsShownOnScreen())
                    for (long i = 0; i < l->GetItemCount(); ++i) listed.push_back(CString(l->GetItemText(i).utf8_str().data()));
                for (wxWindow* k : w->GetChildren()) walk(k);
            };
            walk(c);
        }
        Shot all;
        if (Grab(wxRect(top->GetScreenPosition(), top->GetSize()), &all)) {
            std::map<uint32_t, int> count;
            for (uint32_t p : all.px) ++count[p];
            int most = 0;
            for (auto& [c, n] : count) most = std::max(most, n);
            sheetInk = static_cast<int>(all.px.size()) - most;
        }
        AfxUserClick(d->GetDlgItem(IDCANCEL));
        return true;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(tabsShown);
    EXPECT_EQ(titles, (std::vector<CString>{"Markup layer", "DWG layer", "User groups"}));
    ASSERT_EQ(inkPerTab.size(), 3u);
    for (size_t i = 0; i < inkPerTab.size(); ++i) EXPECT_GT(inkPerTab[i], 20) << "no title drawn in tab " << i;
    EXPECT_EQ(blankInk, 0);
    EXPECT_EQ(listed, (std::vector<CString>{"Ground", "Walls", "Notes"}));
    EXPECT_GT(sheetInk, 2000) << "the sheet shows no controls";
    MorvalenDisplayPump(200);
}

}  // namespace
