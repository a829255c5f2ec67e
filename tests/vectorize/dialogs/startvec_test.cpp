// The start-vectorization dialog: the colour list from the palette histogram,
// the state images, the preview and the chosen colours.
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "raster/craster.h"
#include "raster/rasterhost.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using D = CDStartvec;

// Counts what reaches the document: marks of modification and undo records.
class RecordingRasterHost : public IRasterHost {
public:
    void MarkOwnerModified(CObject*) override { ++marks; }
    void RecordRasterEdit(CTRaster*) override { ++records; }
    int marks = 0, records = 0;
};

// A raster of palette indices: 0 white, 1 red, 2 blue, 3 green.
std::unique_ptr<CRaster> MakeRaster(int depth, int width, int height) {
    auto r = std::make_unique<CRaster>(300, depth == 4 ? 1 : 2, width, height, 0, 0);  // depth index
    // Entries left white keep unused indices from looking like colours. RGBQUAD stores blue,
    // green, red, so {0, 0, 255} below is red.
    std::vector<RGBQUAD> pal(static_cast<size_t>(1) << depth, RGBQUAD{255, 255, 255, 0});
    pal[1] = {0, 0, 255, 0};
    pal[2] = {255, 0, 0, 0};
    pal[3] = {0, 160, 0, 0};
    r->GetPage()->SetPalette(pal.data(), static_cast<int>(pal.size()));
    for (int y = 0; y < height; ++y) std::fill_n(r->GetPage()->RowPtr(y), r->GetBytesPerLine(), 0);
    // Building the raster must not count as a change: the painting test later expects the flag to
    // be still clear.
    r->SetModified(FALSE);
    return r;
}

// At 4 bits a byte holds two pixels, the even x in the high half: x = 3 is the low half of byte 1.
// Each branch keeps the neighbour's half. The index must be below 16 there, or it would spill into
// that neighbour.
void Put(CRaster* r, int x, int y, int index) {
    BYTE* row = r->GetPage()->RowPtr(y);
    if (r->GetBitsPerPixel() == 8) {
        row[x] = static_cast<BYTE>(index);
    } else {
        BYTE& b = row[x / 2];
        b = x % 2 == 0 ? static_cast<BYTE>((b & 0x0F) | (index << 4)) : static_cast<BYTE>((b & 0xF0) | index);
    }
}

void Block(CRaster* r, int x0, int y0, int w, int h, int index) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) Put(r, x, y, index);
}

// One list row as the tests compare it: its text, the palette index kept as item data, and the
// state image, 1 for unchecked and 2 for checked.
struct Item {
    std::string text;
    int index;
    int state;
    bool operator==(const Item& o) const { return text == o.text && index == o.index && state == o.state; }
};

// Lets a failed comparison print rows in readable form, such as Color nr:1/1/2.
std::ostream& operator<<(std::ostream& os, const Item& i) { return os << i.text << "/" << i.index << "/" << i.state; }

// Adds the bitmaps and a settings object to the dialog fixture. Tests pass set to the dialog by
// pointer and look at it after DoModal to see what the dialog did to it.
class StartvecTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        RegisterVectorizeBitmaps(MORVALEN_TEST_DATA "/../../res/vectorize");
    }
    // The source holds plain pointers, so the raster and the region must outlive the dialog built
    // from it.
    CVectorizeSource Source(CRaster* r, CRgn* selection = nullptr) { return {r, &set, selection}; }
    // Reads the live list control, so it has to be called from a DriveModal step, while the window
    // exists. The state image number sits in the bits from 12 up, hence the shift: 0x2000 becomes
    // 2.
    static std::vector<Item> Items(CDStartvec& d) {
        std::vector<Item> items;
        for (int i = 0; i < d.m_list.GetItemCount(); ++i)
            items.push_back({d.m_list.GetItemText(i, 0).GetString(), static_cast<int>(d.m_list.GetItemData(i)),
                             static_cast<int>(d.m_list.GetItemState(i, LVIS_STATEIMAGEMASK) >> 12)});
        return items;
    }
    // The map stores a palette index directly in its pointer value, so the value is converted back
    // to a number and must not be dereferenced.
    static std::map<std::string, int> Colors(CDStartvec& d) {
        std::map<std::string, int> m;
        POSITION pos = d.m_colors.GetStartPosition();
        while (pos) {
            CString key;
            void* value = nullptr;
            d.m_colors.GetNextAssoc(pos, key, value);
            m[key.GetString()] = static_cast<int>(reinterpret_cast<intptr_t>(value));
        }
        return m;
    }
    // A point on item's state image, or on its text.
    static CPoint StateImageOf(CDStartvec& d, int item) {
        CRect r;
        d.m_list.GetItemRect(item, &r, LVIR_BOUNDS);
        // 8 px from the row's left edge falls on the state image, and the 60 px used by TextOf
        // falls beyond it; both depend on the list's layout.
        return CPoint(r.left + 8, r.top + r.Height() / 2);
    }
    static CPoint TextOf(CDStartvec& d, int item) {
        CRect r;
        d.m_list.GetItemRect(item, &r, LVIR_BOUNDS);
        return CPoint(r.left + 60, r.top + r.Height() / 2);
    }
    CVSettings set;
};

TEST_F(StartvecTest, ListsColoursMostUsedFirstCheckedWithoutWhite) {
    // Of 1200 pixels 700 stay white, 300 become red and 200 blue. White is the most frequent and
    // still must not appear.
    auto r = MakeRaster(8, 40, 30);
    Block(r.get(), 0, 0, 20, 10, 2);  // blue: 200 pixels
    Block(r.get(), 0, 12, 30, 10, 1);  // red: 300 pixels
    CDStartvec dlg(Source(r.get()));
    std::vector<Item> items;
    // A start value that no row number can equal shows whether the step really ran.
    int selected = -2;
    // The step is queued before DoModal, which blocks until the dialog closes. It copies what it
    // needs into locals, since the controls are there only while the dialog is open, and the
    // checks follow afterwards.
    DriveModal({[&](CWnd* d) {
        items = Items(dlg);
        selected = dlg.m_nSelected;
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The number in the text is the rank by use, not the palette index; they merely agree here.
    // The next test has index 3 under nr:2.
    EXPECT_EQ(items, (std::vector<Item>{{"Color nr:1", 1, 2}, {"Color nr:2", 2, 2}}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Colors(dlg), (std::map<std::string, int>{{"Color nr:1", 1}, {"Color nr:2", 2}}));
    // A set without a name became the program's own set; the combo lists the factory sets.
    EXPECT_EQ(set.name, CVSettings::kDefaultName);
    EXPECT_FALSE(Listed().empty());
}

TEST_F(StartvecTest, ColoursOnlyInTheOddLastRowOrOddLastPixelAreListed) {
    struct Case {
        const char* what;
        int depth, width, height, x, y;
    };
    // The green pixel sits where a histogram that handles rows or pixels in pairs would lose it.
    // With width 9 at 4 bits, x = 8 is the high half of byte 4, and the low half is padding.
    const Case cases[] = {
        {"last row of an odd-height 8-bit raster", 8, 16, 9, 3, 8},
        {"last pixel of an odd-width 4-bit raster", 4, 9, 8, 8, 2},
        {"last pixel of the last row, odd both ways, 4 bits", 4, 7, 5, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = MakeRaster(c.depth, c.width, c.height);
        // Four red pixels against one green fix the order of the rows.
        Block(r.get(), 0, 0, 2, 2, 1);  // red elsewhere
        Put(r.get(), c.x, c.y, 3);     // green only there
        CDStartvec dlg(Source(r.get()));
        std::vector<Item> items;
        DriveModal({[&](CWnd* d) {
            items = Items(dlg);
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
        EXPECT_EQ(items, (std::vector<Item>{{"Color nr:1", 1, 2}, {"Color nr:2", 3, 2}}));
    }
}

TEST_F(StartvecTest, StateImageClickTogglesAndTextClickSelectsAndPreviews) {
    auto r = MakeRaster(8, 40, 30);
    Block(r.get(), 0, 0, 30, 10, 1);
    Block(r.get(), 0, 12, 20, 10, 2);
    CDStartvec dlg(Source(r.get()));
    std::vector<Item> afterToggle, afterText;
    int selectedAfterToggle = -2, selectedAfterText = -2;
    DriveModal({[&](CWnd* d) {
        // The first press turns row 1 from 2 to 1 and must leave the selection on row 0, because
        // selection and check mark are independent.
        AfxUserMouse(&dlg.m_list, WM_LBUTTONDOWN, StateImageOf(dlg, 1));
        AfxUserMouse(&dlg.m_list, WM_LBUTTONUP, StateImageOf(dlg, 1));
        afterToggle = Items(dlg);
        selectedAfterToggle = dlg.m_nSelected;
        AfxUserMouse(&dlg.m_list, WM_LBUTTONDOWN, StateImageOf(dlg, 1));  // and back
        AfxUserListClick(&dlg.m_list, TextOf(dlg, 1));
        afterText = Items(dlg);
        selectedAfterText = dlg.m_nSelected;
        // Both unchecked: Start returns no colour, the whole raster in one run.
        AfxUserMouse(&dlg.m_list, WM_LBUTTONDOWN, StateImageOf(dlg, 0));
        // Row 1 was toggled twice before and is checked again, so one more press clears it, just
        // as the press before cleared row 0.
        AfxUserMouse(&dlg.m_list, WM_LBUTTONDOWN, StateImageOf(dlg, 1));
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(afterToggle[1].state, 1);
    EXPECT_EQ(afterToggle[0].state, 2);
    EXPECT_EQ(selectedAfterToggle, 0);
    EXPECT_EQ(afterText[1].state, 2);
    EXPECT_EQ(selectedAfterText, 1);
    EXPECT_TRUE(Colors(dlg).empty());
}

TEST_F(StartvecTest, PaintingLeavesPaletteAndModifiedFlagsAsTheyWere) {
    RecordingRasterHost host;
    // Installed before the dialog is built, so that marks and undo records from its construction
    // would be counted too.
    ScopedRasterHost scope(&host);
    auto r = MakeRaster(8, 40, 30);
    Block(r.get(), 0, 0, 30, 10, 1);
    CVSettings owner;  // any object stands for the document
    r->m_pOwnerDoc = &owner;
    std::array<RGBQUAD, 256> before{}, after{};
    const int count = r->GetPaletteEntries(before.data());
    CDStartvec dlg(Source(r.get()));
    COLORREF inBlock = 0, onPaper = 0;
    DriveModal({[&](CWnd* d) {
        // Invalidating and pumping drives the dialog's ordinary painting; the direct PaintPreview
        // call below then supplies pixels that can be read.
        d->GetDlgItem(D::IDC_PREVIEW)->Invalidate();
        AfxPumpAll();
        // The preview painted into a bitmap: the red block in red, the rest white.
        CDC mem;
        mem.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        const CRect area = dlg.PreviewRect();
        // 32 bits a pixel let GetPixel return the exact colours, with no mapping to a palette.
        bitmap.CreateBitmap(area.Width(), area.Height(), 1, 32, nullptr);
        CBitmap* old = mem.SelectObject(&bitmap);
        dlg.PaintPreview(&mem);
        CRect dst, src;
        dlg.PreviewLayout(&dst, &src);
        // The points are given in raster pixels and scaled to the preview: (10, 3) lies in the red
        // block of 30 x 10, (35, 25) on the white rest.
        inBlock = mem.GetPixel(dst.left + dst.Width() * 10 / 40, dst.top + dst.Height() * 3 / 30);
        onPaper = mem.GetPixel(dst.left + dst.Width() * 35 / 40, dst.top + dst.Height() * 25 / 30);
        // GDI does not delete a bitmap while it is selected in a device context, and bitmap is
        // destroyed before mem.
        mem.SelectObject(old);
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    EXPECT_EQ(inBlock, RGB(255, 0, 0));
    EXPECT_EQ(onPaper, RGB(255, 255, 255));
    ASSERT_EQ(r->GetPaletteEntries(after.data()), count);
    EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(RGBQUAD) * count), 0);
    EXPECT_FALSE(r->IsModified());
    EXPECT_EQ(host.marks, 0);
    EXPECT_EQ(host.records, 0);
    EXPECT_EQ(r->m_pOwnerDoc, &owner);
}

TEST_F(StartvecTest, OneBitRasterDisablesTheColourPartAndTracesInOneRun) {
    auto r = std::make_unique<CRaster>(300, 0, 32, 32, 0, 0);  // 1 bit
    CDStartvec dlg(Source(r.get()));
    // All start as true, so the false values checked later can only come from the dialog's
    // controls.
    bool group = true, list = true, only = true;
    int items = -1;
    DriveModal({[&](CWnd* d) {
        group = d->GetDlgItem(D::IDC_COLOR_GROUP)->IsWindowEnabled() != FALSE;
        list = d->GetDlgItem(D::IDC_COLORS)->IsWindowEnabled() != FALSE;
        only = d->GetDlgItem(D::IDC_ONLY_SELECTED)->IsWindowEnabled() != FALSE;
        items = dlg.m_list.GetItemCount();
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(group);
    EXPECT_FALSE(list);
    EXPECT_FALSE(only);  // no selection region
    EXPECT_EQ(items, 0);
    // The same empty map as when each colour is unchecked: no colour chosen means one run over the
    // raster.
    EXPECT_TRUE(Colors(dlg).empty());
    EXPECT_EQ(dlg.m_nOnlySelected, 0);
}

TEST_F(StartvecTest, WithASelectionThePreviewShowsItsBoxWithItsAspect) {
    auto r = MakeRaster(8, 400, 300);
    Block(r.get(), 0, 0, 30, 10, 1);
    CRgn sel;
    // The box is 4:1, so the preview's width is the limit and the height follows as a quarter of
    // it: a preview 160 wide would show 40 rows.
    sel.CreateRectRgn(100, 50, 300, 100);  // 200 x 50: wider than the preview
    CDStartvec dlg(Source(r.get(), &sel));
    CRect dst, src, preview;
    int only = -1;
    bool onlyEnabled = false;
    DriveModal({[&](CWnd* d) {
        dlg.PreviewLayout(&dst, &src);
        preview = dlg.PreviewRect();
        only = dlg.m_nOnlySelected;
        onlyEnabled = d->GetDlgItem(D::IDC_ONLY_SELECTED)->IsWindowEnabled() != FALSE;
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    EXPECT_EQ(src, CRect(100, 50, 300, 100));
    // With a selection present the option is on from the start, without a click.
    EXPECT_EQ(only, 1);
    EXPECT_TRUE(onlyEnabled);
    EXPECT_EQ(dst.Width(), preview.Width());
    EXPECT_EQ(dst.Height(), preview.Width() * 50 / 200);
    // An odd remainder cannot be split evenly, so the gaps above and below may differ by one
    // pixel.
    EXPECT_LE(std::abs((dst.top - preview.top) - (preview.bottom - dst.bottom)), 1);  // centred
}

TEST_F(StartvecTest, SelectingASetLoadsItAndAdjustRunsTheSheetOnACopy) {
    auto r = MakeRaster(8, 20, 20);
    CVSettings factory;
    factory.InitDefaults();
    // Starts from the factory values, so that the comparison with Pump at the end shows the choice
    // in the combo was loaded.
    set = factory;
    CDStartvec dlg(Source(r.get()));
    CString shown;
    DriveModal({[&](CWnd* d) {
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(D::IDC_SET));
        AfxUserSelect(combo, combo->FindStringExact(-1, "Pump"));
        // Adjust, then Cancel: the set stays Pump.
        DriveModal({[&](CWnd* sheet) {
            auto* s = dynamic_cast<CVSettingsDlg*>(sheet);
            ASSERT_NE(s, nullptr);
            // Writes to the settings the sheet edits. If these were the dialog's own set instead
            // of a copy, 999 would survive Cancel and the comparison with pump would fail.
            s->m_pSettings->nois = 999;
            Click(sheet, IDCANCEL);
        }});
        // The click opens the sheet and returns only when it has closed, so the sheet's step has
        // to be queued before it.
        Click(d, D::IDC_ADJUST);
        shown = ::TextOf(d, D::IDC_SET);
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    // Loaded afresh by name, which gives a reference that the dialog has not touched.
    CVSettings pump;
    ASSERT_TRUE(pump.Load("Pump"));
    EXPECT_TRUE(set == pump);
    EXPECT_EQ(shown, "Pump");

    // Adjust with a set saved under a new name and OK: the set is the sheet's,
    // the combo shows its name and lists it.
    CDStartvec again(Source(r.get()));
    int listed = 0;
    DriveModal({[&](CWnd* d) {
        DriveModal({[&](CWnd* sheet) {
            auto* s = dynamic_cast<CVSettingsDlg*>(sheet);
            ASSERT_NE(s, nullptr);
            AfxUserSetText(s->m_page1.GetDlgItem(CVSettingsDlg1::IDC_NAME), "Adjusted");
            Click(&s->m_page1, CVSettingsDlg1::IDC_SAVE);
            // Changed after the save, so the stored set lacks this value; finding 7 at the end
            // proves that OK takes the sheet's settings rather than reloading them by name.
            s->m_pSettings->nois = 7;
            Click(sheet, IDOK);
        }});
        Click(d, D::IDC_ADJUST);
        shown = ::TextOf(d, D::IDC_SET);
        // Read while the dialog is still open: the new name must join the existing combo, not
        // merely show up the next time.
        listed = static_cast<CComboBox*>(d->GetDlgItem(D::IDC_SET))->FindStringExact(-1, "Adjusted") != CB_ERR;
        Click(d, IDCANCEL);
    }});
    again.DoModal();
    EXPECT_EQ(set.name, "Adjusted");
    EXPECT_EQ(set.nois, 7);
    EXPECT_EQ(shown, "Adjusted");
    EXPECT_TRUE(listed);
}

}  // namespace
