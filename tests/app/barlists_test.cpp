// The picture lists of the symbol and paper bars, and the two bars: the
// symbol picture's fit, the sheet's margins and metafile, the drag start,
// pasting a symbol (safely), the library box and the paper folder setting.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/barlists.h"
#include "app/paperbar.h"
#include "app/programdefault.h"
#include "app/symbolbar.h"
#include "platform/gdi/emf.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/dragimage.h"
#include "platform/winapi/clipboard.h"
#include "tests/app/settings_fixture.h"
#include "tests/platform/gdi/emfreader.h"
#include "vector/entrect.h"
#include "vector/enttext.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace fs = std::filesystem;

namespace {

// COLORREF keeps red in its low byte, so this is 0x0000FF. The image list's pixels keep red in
// bits 16 to 23, which is why the pixel check below compares with 0xFF0000.
constexpr COLORREF kRed = RGB(255, 0, 0);

// A metafile whose drawing is a red box of w x h device units.
HENHMETAFILE RedBox(int w, int h) {
    // Without a file name the metafile stays in memory. The caller gets its handle and has to
    // delete it or hand it over, as ClipboardSymbol does.
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    HBRUSH brush = CreateSolidBrush(kRed);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    return CloseEnhMetaFile(dc);
}

using emftest::BitsOf;

void WriteMetafile(const fs::path& path, HENHMETAFILE h) {
    const std::vector<BYTE> bits = BitsOf(h);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when LoadFolder reads it. The handle stays with the caller.
    std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The description of a metafile, as ASCII.
std::string Description(HENHMETAFILE h) {
    const std::vector<BYTE> bits = BitsOf(h);
    ENHMETAHEADER header;
    std::memcpy(&header, bits.data(), sizeof(header));
    std::string s;
    for (DWORD i = 0; i < header.nDescription; ++i) {
        // The description is UTF-16 at a byte offset from the start of the metafile, and
        // nDescription counts its characters, zeros included. Taking the low byte of each and
        // skipping the zeros runs its parts together into one string.
        const char c = static_cast<char>(bits[header.offDescription + 2 * i]);
        if (c) s += c;
    }
    return s;
}

// Gives each test a main window and an empty folder of its own. The lists and bars are children of
// the frame, so a test destroys their windows before TearDown takes the frame away.
class Lists : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        // The process id and the test's name keep test programs running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() / ("lists_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // An MFC frame loaded by id takes its title from the string with that id, so the string is
        // added before LoadFrame.
        AfxGetResources().AddString(128, "Morvalen");
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(128));
        app_->m_pMainWnd = frame;
    }
    void TearDown() override {
        // The hooks are global and some of them capture a test's local variables by reference.
        // Those are gone by now, so the hooks are cleared before anything else here can call them.
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        // The drag state is shared by the whole process, and the drag test ends without letting
        // the button up.
        CDragImage::EndDrag();
        // No longer the main window, so that no quit message is left for the next test.
        app_->m_pMainWnd = nullptr;
        // A CFrameWnd made with new deletes itself when its window is destroyed, so there is no
        // delete here; a second one would free it twice.
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        // Messages still queued for the destroyed windows are drained here, or the next test would
        // receive them.
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
        fs::remove_all(root);
        // The base class comes last because the steps above still use app_.
        PrivateSettingsTest::TearDown();
    }
    // Creates the folder if needed and ends the path with '/', so that a file name can be appended
    // directly. A test that needs a missing folder therefore builds its path from root instead.
    std::string Folder(const char* sub = nullptr) const {
        fs::path p = sub ? root / sub : root;
        fs::create_directories(p);
        return p.string() + "/";
    }
    // A paper template: extent from the origin to w x h mm (a border
    // rectangle on layer 0), the frame inset mm inside on "Attribute" with
    // two texts there; without frame when inset is negative.
    std::string Template(const char* name, int wMm, int hMm, int inset) {
        // The database made here is made active; the previous one comes back.
        struct Restore {
            // Declared before the database, so it is destroyed after it: the global is put back
            // once the local database is gone and does not keep pointing at it.
            CQZVdb* saved = g_pActiveVdb;
            ~Restore() { g_pActiveVdb = saved; }
        } restore;
        CQZVdb db;
        // Drawing units are 1/10000 mm, so a sheet of 210 x 297 mm runs to 2100000 x 2970000.
        db.AddEntity(new CEntityRect(0, 0, wMm * 10000, hMm * 10000, 0, 0, 0, 0), nullptr);
        const int attr = db.FindOrAddLayer("Attribute", 0xFF0000, 1);
        // With an inset of 10 on 210 x 297 mm the frame runs from 100000, 100000 to 2000000,
        // 2870000, the same rectangle the SheetMargins test uses.
        if (inset >= 0)
            db.AddEntity(new CEntityRect(inset * 10000, inset * 10000, (wMm - inset) * 10000, (hMm - inset) * 10000, 0,
                                         0, attr, 0),
                         nullptr);
        // The texts are added with or without a frame, so a template without one differs from a
        // good one in that single rectangle. The tests rely on this order: texts[0] is "Title".
        db.AddEntity(new CEntityText(150000, 150000, "Title", "Arial", 50, 400, FALSE, 0, attr), nullptr);
        db.AddEntity(new CEntityText(150000, 250000, "Drawn by", "Arial", 30, 400, FALSE, 0, attr), nullptr);
        const std::string path = Folder("paper") + name;
        // An ASSERT cannot be used in a function that returns a value, so a failed save is
        // reported here and the test goes on to fail at the listing.
        EXPECT_TRUE(db.Save(name, path.c_str(), TRUE, FALSE));
        return path;
    }

    fs::path root;
    CFrameWnd* frame = nullptr;
};

} // namespace

TEST(SymbolPictureRect, KeepsTheAspectAnchoredTopLeft) {
    struct Case {
        int w, h;
        CRect expected;
    };
    // 300 x 100 scales to 80 x 26.67, which is rounded to 27 rather than cut to 26. A width of
    // zero has no aspect to keep and gives the whole square.
    const Case cases[] = {
            {200, 100, CRect(0, 0, 80, 40)}, {100, 200, CRect(0, 0, 40, 80)}, {100, 100, CRect(0, 0, 80, 80)},
            {300, 100, CRect(0, 0, 80, 27)}, {0, 100, CRect(0, 0, 80, 80)},
    };
    for (const Case& c : cases) EXPECT_EQ(SymbolPictureRect(c.w, c.h, 80), c.expected) << c.w << "x" << c.h;
}

TEST(SheetMargins, FrameTenMillimetresInsideAnExtentAtTheOrigin) {
    // A4 upright: the extent from the origin, grown by 0.5 mm on every side.
    const RECT grown{-5000, -5000, 2100000 + 5000, 2970000 + 5000};
    const RECT frame{100000, 100000, 2000000, 2870000};
    // Margins and frame add up to the grown sheet: 10 + 190 + 11 = 211 mm across and 10 + 277 + 11
    // = 298 mm down.
    const CSheetMargins m = SheetMargins(grown, frame);
    EXPECT_EQ(m.left, 10);
    EXPECT_EQ(m.top, 10);
    // The 1 mm the growth adds shows on the right and at the bottom.
    EXPECT_EQ(m.right, 11);
    EXPECT_EQ(m.bottom, 11);
    // This is the text that CPaperList::GetDropMetafile hands out with the sheet, so the line ends
    // and the order of the keys matter.
    EXPECT_STREQ(SheetMarginsText(m), "[Format]\r\nMargLeft=10\r\nMargTop=10\r\nMargRight=11\r\nMargBottom=11\r\n");
    // A frame left of the origin: the rounding moves a negative margin by one.
    EXPECT_EQ(SheetMargins(grown, RECT{-30000, 0, 10, 10}).left, -2);
}

TEST(NormalizeMetafileHeader, BoundsFrameAndDeviceForTheDpi) {
    HENHMETAFILE src = RedBox(50, 20);
    // The size given replaces the drawing's own 50 x 20: 600 x 300 pixels at 300 dpi are 2 x 1
    // inches.
    HENHMETAFILE out = NormalizeMetafileHeader(src, 600, 300, 300);
    ASSERT_NE(out, nullptr);
    ENHMETAHEADER h{};
    ASSERT_TRUE(GetEnhMetaFileHeader(out, sizeof(h), &h));
    EXPECT_EQ(h.rclBounds.right, 600);
    EXPECT_EQ(h.rclBounds.bottom, 300);
    EXPECT_EQ(h.rclFrame.right, 5080); // 2 inches in 1/100 mm
    EXPECT_EQ(h.rclFrame.bottom, 2540);
    EXPECT_EQ(h.szlDevice.cx, 600);
    // Two inches are 50.8 mm, cut to whole millimetres. The micrometres below follow from that cut
    // value, hence 50000 and not 50800.
    EXPECT_EQ(h.szlMillimeters.cx, 50);
    EXPECT_EQ(h.szlMicrometers.cx, 50000);
    EXPECT_EQ(NormalizeMetafileHeader(nullptr, 1, 1, 300), nullptr);
    // The result is a metafile of its own and the source stays valid, so both are deleted.
    DeleteEnhMetaFile(src);
    DeleteEnhMetaFile(out);
}

TEST_F(Lists, SymbolTwiceAsWideIsEightyByFortyAtTheTopAndABadFileIsBlank) {
    // Twice as wide as high, so its 80 pixel picture is red in rows 0 to 39 and empty in rows 40
    // to 79.
    HENHMETAFILE box = RedBox(200, 100);
    WriteMetafile(root / "a wide.emf", box);
    DeleteEnhMetaFile(box);
    std::ofstream(root / "b broken.emf") << "no metafile";
    std::ofstream(root / "c.txt") << "x";
    CMyList list;
    ASSERT_TRUE(list.Create(frame, frame));
    CString shown;
    // Set before LoadFolder, which reports the folder through it while it runs.
    list.m_onFolder = [&](const CString& f) { shown = f; };
    // The broken metafile counts because its extension matches; the text file does not. The
    // letters in front of the names fix the order of the items checked below.
    EXPECT_EQ(list.LoadFolder(Folder().c_str()), 2);
    EXPECT_EQ(shown, CString(Folder().c_str()));
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_STREQ(list.GetItemLabel(0), "a wide");
    EXPECT_STREQ(list.GetItemLabel(1), "b broken");
    const std::vector<DWORD>* px = list.GetImageList().GetImagePixels(0);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(px->size(), 80u * 80u);
    int red = 0, clear = 0, other = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const DWORD p = (*px)[static_cast<size_t>(y) * 80 + x];
            // The top byte is the alpha value, and zero means the mask hides the pixel.
            const bool transparent = (p >> 24) == 0;
            if (y < 40 && !transparent && (p & 0xFFFFFF) == 0xFF0000)
                ++red;
            else if (y >= 40 && transparent)
                ++clear;
            else
                ++other;
        }
    // Each pixel falls into exactly one counter, so 3200 red, 3200 clear and no other account for
    // all 6400. A picture shifted or scaled by one row would show up in "other".
    EXPECT_EQ(red, 80 * 40);
    EXPECT_EQ(clear, 80 * 40);
    EXPECT_EQ(other, 0);
    // The broken file: listed, its picture all mask.
    const std::vector<DWORD>* blank = list.GetImageList().GetImagePixels(1);
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(std::all_of(blank->begin(), blank->end(), [](DWORD p) { return (p >> 24) == 0; }));
    // An item can have no metafile, so callers have to check for null before they draw or copy it.
    EXPECT_EQ(list.GetMetafile(1), nullptr);
    list.RemoveAll();
    EXPECT_EQ(list.GetImageList().GetImageCount(), 0);
    // The list is a local variable: its window goes before the object leaves scope and before the
    // parent frame is destroyed.
    list.DestroyWindow();
}

TEST_F(Lists, PressBetweenPicturesStartsNoDragAndAPictureDragSetsTheTimer) {
    HENHMETAFILE box = RedBox(100, 100);
    WriteMetafile(root / "one.emf", box);
    WriteMetafile(root / "two.emf", box);
    DeleteEnhMetaFile(box);
    CMyList list;
    ASSERT_TRUE(list.Create(frame, frame));
    // Wide enough for two 80 pixel pictures side by side. The assertion below makes sure of it, as
    // the gap point would otherwise lie nowhere useful.
    list.MoveWindow(0, 0, 300, 300);
    list.LoadFolder(Folder().c_str());
    const CRect first = list.GetItemRect(0), second = list.GetItemRect(1);
    ASSERT_LT(first.right, second.left);
    // Between the two pictures.
    const CPoint gap((first.right + second.left) / 2, first.top + 40);
    AfxUserMouse(&list, WM_LBUTTONDOWN, gap, MK_LBUTTON);
    // Twenty pixels are far beyond the distance that starts a drag further down, so only the
    // missing item can be what prevents it here.
    AfxUserMouse(&list, WM_MOUSEMOVE, gap + CPoint(20, 20), MK_LBUTTON);
    EXPECT_EQ(list.GetDragItem(), -1);
    EXPECT_FALSE(CDragImage::IsDragging());
    EXPECT_EQ(list.GetDropMetafile(), nullptr);
    // Ends this press, so that the next one starts from a clean state.
    AfxUserMouse(&list, WM_LBUTTONUP, gap, 0);
    // On the second picture: a few pixels start the drag with its picture.
    const CPoint on = second.TopLeft() + CPoint(40, 40);
    AfxUserMouse(&list, WM_LBUTTONDOWN, on, MK_LBUTTON);
    // One pixel each way is still taken for a click; the six pixels that follow are a drag.
    AfxUserMouse(&list, WM_MOUSEMOVE, on + CPoint(1, 1), MK_LBUTTON);
    EXPECT_FALSE(CDragImage::IsDragging());
    AfxUserMouse(&list, WM_MOUSEMOVE, on + CPoint(6, 0), MK_LBUTTON);
    EXPECT_EQ(list.GetDragItem(), 1);
    EXPECT_TRUE(CDragImage::IsShown());
    EXPECT_EQ(CDragImage::Size().cx, 80);
    // The drag's timer is the next one due, 10 ms after the start.
    EXPECT_EQ(AfxNextTimerDue(), 10u);
    // The drop gets a copy that the receiver owns and deletes, while the list keeps its own
    // metafile for the next drag.
    HENHMETAFILE copy = list.GetDropMetafile();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, list.GetMetafile(1));
    DeleteEnhMetaFile(copy);
    // The timer was set on the frame and not on the list, so destroying the list would leave it
    // running.
    frame->KillTimer(CMyList::kDragTimer);
    list.DestroyWindow();
}

TEST_F(Lists, PaperTemplatesWithoutFrameAreNotListedAndTheSheetMetafileReadsLuv5) {
    Template("A4.qzj", 210, 297, 10);
    Template("noframe.qzj", 210, 297, -1);
    // Loading a template makes its database active for a time. The checks against this pointer
    // show that neither LoadFolder nor GetDropMetafile leaves the global changed.
    CQZVdb* active = g_pActiveVdb;
    CPaperList list;
    ASSERT_TRUE(list.Create(frame, frame));
    list.MoveWindow(0, 0, 200, 400);
    // The return value counts the template files found, the one without a frame included.
    // GetItemCount tells how many were listed, here one of the two.
    EXPECT_EQ(list.LoadFolder(Folder("paper").c_str()), 2);
    EXPECT_EQ(g_pActiveVdb, active);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_STREQ(list.GetItemLabel(0), "A4");
    const CPaperList::CPaperItem* item = list.GetItem(0);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->texts.size(), 2u);
    EXPECT_STREQ(item->texts[0]->GetText(), "Title");
    // The attribute layer is not drawn in the picture.
    EXPECT_FALSE(item->vdb->GetLayer(item->vdb->FindLayer("Attribute"))->IsShown());

    // Nothing to drop before a drag.
    EXPECT_TRUE(list.GetAttributeTexts().empty());
    // A value that is not null, so that the check after the call proves the pointer was cleared.
    // It must not be dereferenced or deleted.
    CEntityText* margins = reinterpret_cast<CEntityText*>(1);
    EXPECT_EQ(list.GetDropMetafile(&margins), nullptr);
    EXPECT_EQ(margins, nullptr);

    const CPoint on = list.GetItemRect(0).TopLeft() + CPoint(40, 40);
    // The press alone picks the item the drop is made from; no movement is needed for the texts
    // and the sheet.
    AfxUserMouse(&list, WM_LBUTTONDOWN, on, MK_LBUTTON);
    EXPECT_EQ(list.GetAttributeTexts().size(), 2u);
    HENHMETAFILE sheet = list.GetDropMetafile(&margins);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(margins, nullptr);
    EXPECT_STREQ(margins->GetText(), "[Format]\r\nMargLeft=10\r\nMargTop=10\r\nMargRight=11\r\nMargBottom=11\r\n");
    // The margins text belongs to the caller, like the metafile.
    delete margins;
    EXPECT_EQ(Description(sheet), "LUV5");
    ENHMETAHEADER h{};
    ASSERT_TRUE(GetEnhMetaFileHeader(sheet, sizeof(h), &h));
    // 211 x 298 mm at 300 dpi.
    const int w = static_cast<int>(211 * 11.811023622047244 + 0.5),
              hh = static_cast<int>(298 * 11.811023622047244 + 0.5);
    EXPECT_EQ(h.rclBounds.right, w);
    EXPECT_EQ(h.rclBounds.bottom, hh);
    EXPECT_EQ(h.szlDevice.cx, w);
    EXPECT_EQ(h.szlDevice.cy, hh);
    // The header and the end record are there even in an empty metafile, so more than three
    // records mean that something was drawn.
    EXPECT_GT(h.nRecords, 3u);
    EXPECT_EQ(g_pActiveVdb, active);

    // An independent reader takes it.
    std::string svg, why;
    ASSERT_TRUE(emftest::ReadWithEmf2Svg(BitsOf(sheet), &svg, &why)) << why;
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    DeleteEnhMetaFile(sheet);
    list.DestroyWindow();
}

// The sheet's border runs along the extent, so a picture fitted one pixel
// too wide loses its right or bottom line to the picture's edge.
TEST_F(Lists, PaperPicturesShowTheSheetsBorderWholeOnEverySide) {
    struct Case {
        const char* name;
        // One sheet is limited by its width, one by its height and one by both, so the fit is
        // tried along each axis.
        int w, h;
    } cases[] = {{"landscape.qzj", 420, 297}, {"portrait.qzj", 210, 297}, {"square.qzj", 300, 300}};
    for (const Case& c : cases) Template(c.name, c.w, c.h, 10);
    CPaperList list;
    ASSERT_TRUE(list.Create(frame, frame));
    ASSERT_EQ(list.LoadFolder(Folder("paper").c_str()), 3);
    for (int i = 0; i < 3; ++i) {
        const std::vector<DWORD>* px = list.GetImageList().GetImagePixels(i);
        ASSERT_NE(px, nullptr);
        // Ink is a pixel that is neither masked nor white paper.
        const auto ink = [&](int x, int y) {
            const DWORD p = (*px)[static_cast<size_t>(y) * 80 + x];
            return (p >> 24) != 0 && (p & 0xFFFFFF) != 0xFFFFFF;
        };
        // Starts inside out so that the first ink pixel sets all four sides. Right and bottom are
        // the last ink pixels themselves, not one past them: a box from 0 to 79 has a Width() of
        // 79 but covers 80 pixels.
        CRect box(80, 80, -1, -1);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (ink(x, y)) box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                                           std::max<int>(box.right, x), std::max<int>(box.bottom, y));
        const CString name = list.GetItemLabel(i);
        // A picture without ink leaves the box at 80 and -1 and stops here, before the loops below
        // index with it.
        ASSERT_LT(box.left, box.right) << name.GetString();
        // The longer side fills the picture, to within the pixel the fit rounds away.
        EXPECT_GE(std::max(box.Width(), box.Height()), 78) << name.GetString();
        int left = 0, right = 0, top = 0, bottom = 0;
        for (int y = box.top; y <= box.bottom; ++y) left += ink(box.left, y), right += ink(box.right, y);
        for (int x = box.left; x <= box.right; ++x) top += ink(x, box.top), bottom += ink(x, box.bottom);
        // An unbroken border has ink in each of the Height() + 1 rows of its column. A line that
        // fell off the picture leaves the box ending on other content, and the count comes out
        // short.
        EXPECT_EQ(left, box.Height() + 1) << name.GetString();
        EXPECT_EQ(right, box.Height() + 1) << name.GetString();
        EXPECT_EQ(top, box.Width() + 1) << name.GetString();
        EXPECT_EQ(bottom, box.Width() + 1) << name.GetString();
    }
    list.DestroyWindow();
}

TEST_F(Lists, PaperBarMissingFolderIsEmptyAndStoresNothing) {
    CDefault settings;
    CMyPaperBar bar;
    bar.SetSettings(&settings);
    ASSERT_TRUE(bar.Create("Paper View", frame, CRect(0, 0, 140, 600), TRUE, 33209, WS_CHILD | WS_VISIBLE));
    EXPECT_FALSE(bar.LoadFolder((root / "gone").string().c_str()));
    EXPECT_EQ(bar.m_wndList.GetItemCount(), 0);
    // A folder that cannot be read is not kept as the bar's folder, so the settings stay empty
    // after the bar is gone.
    EXPECT_TRUE(bar.GetFolder().IsEmpty());
    bar.DestroyWindow();
    EXPECT_TRUE(settings.m_strPaperPath.IsEmpty());

    // A real folder lists its templates; an empty argument reloads them.
    Template("A3.qzj", 420, 297, 10);
    CMyPaperBar again;
    again.SetSettings(&settings);
    ASSERT_TRUE(again.Create("Paper View", frame, CRect(0, 0, 140, 600), TRUE, 33209, WS_CHILD | WS_VISIBLE));
    EXPECT_TRUE(again.LoadFolder(Folder("paper").c_str()));
    ASSERT_EQ(again.m_wndList.GetItemCount(), 1);
    // Changes only the text in memory. After the reload "Title" is back, which shows that the
    // items were read from the files again; the item is fetched anew because the old pointer may
    // be stale.
    again.m_wndList.GetItem(0)->texts[0]->SetText("edited");
    EXPECT_TRUE(again.LoadFolder(""));
    EXPECT_STREQ(again.m_wndList.GetItem(0)->texts[0]->GetText(), "Title");
    again.DestroyWindow();
    EXPECT_EQ(settings.m_strPaperPath, CString(Folder("paper").c_str()));
}

// A symbol bar with its settings on top of the frame and folder from Lists. MakeBar is called by
// each test, since the library folder has to be in the settings first.
class SymbolBar : public Lists {
protected:
    void MakeBar(const std::string& folder, int width = 280) {
        settings = std::make_unique<CDefault>();
        settings->m_strSymbolPath = folder.c_str();
        bar = std::make_unique<CMySymbolBar>();
        // The settings and the default folder are given before Create, because the bar has chosen
        // its library by the time MakeBar returns.
        bar->SetSettings(settings.get());
        bar->SetDefaultFolder(Folder("default").c_str());
        ASSERT_TRUE(bar->Create("Symbols", frame, CRect(0, 0, width, 600), TRUE, 33117, WS_CHILD | WS_VISIBLE));
        bar->MoveWindow(0, 0, width, 600);
    }
    void TearDown() override {
        // The bar keeps a plain pointer to the settings and its folder is expected there after it
        // closes, so its window and then the bar go before the settings.
        if (bar && bar->m_hWnd) bar->DestroyWindow();
        bar.reset();
        settings.reset();
        if (::OpenClipboard(nullptr)) {
            ::EmptyClipboard();
            ::CloseClipboard();
        }
        Lists::TearDown();
    }
    // The clipboard takes over the metafile handed to it, so the handle is not deleted here.
    // TearDown empties the clipboard again for the next test.
    void ClipboardSymbol(int w, int h) {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        ::SetClipboardData(CF_ENHMETAFILE, RedBox(w, h));
        ::CloseClipboard();
    }
    // The file dialog answers with the path.
    void AnswerFileDialog(const std::string& path) {
        // The path is captured by value: callers pass a temporary string, and the hook runs long
        // after this function has returned.
        AfxSetCommonDialogHook([path](CCommonDialog* d) -> INT_PTR {
            auto* fd = dynamic_cast<CFileDialog*>(d);
            // A dialog of another kind is cancelled, so a test cannot pass by answering the wrong
            // one.
            if (!fd) return IDCANCEL;
            fd->m_strFileName = path.c_str();
            fd->m_selected = {path.c_str()};
            return IDOK;
        });
    }
    std::unique_ptr<CDefault> settings;
    std::unique_ptr<CMySymbolBar> bar;
};

TEST_F(SymbolBar, PasteIntoAnotherFolderSwitchesTheLibrary) {
    const std::string lib = Folder("lib"), other = Folder("other");
    MakeBar(lib);
    EXPECT_EQ(bar->m_strFolder, CString(lib.c_str()));
    ClipboardSymbol(30, 10);
    AnswerFileDialog(other + "new.emf");
    // The paste writes the file, makes the chosen file's folder the library and lists it again,
    // which is why the new symbol shows up as the only item.
    bar->OnPasteSymbol();
    EXPECT_TRUE(fs::is_regular_file(other + "new.emf"));
    EXPECT_EQ(bar->m_strFolder, CString(other.c_str()));
    ASSERT_EQ(bar->m_wndList.GetItemCount(), 1);
    EXPECT_STREQ(bar->m_wndList.GetItemLabel(0), "new");
    bar->DestroyWindow();
    EXPECT_EQ(settings->m_strSymbolPath, CString(other.c_str()));
}

TEST_F(SymbolBar, NoPictureOnTheClipboardReplacesNothing) {
    const std::string lib = Folder("lib");
    // The content need not be a metafile; only its bytes are compared afterwards.
    std::ofstream(lib + "old.emf") << "old";
    MakeBar(lib);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    bool asked = false;
    // Answers OK, so a paste that did ask would go on and the checks would notice it.
    AfxSetCommonDialogHook([&](CCommonDialog*) -> INT_PTR {
        asked = true;
        return IDOK;
    });
    int told = 0;
    AfxSetMessageBoxHook([&](CWnd*, const CString&, const CString&, UINT) {
        ++told;
        return IDOK;
    });
    bar->OnPasteSymbol();
    EXPECT_FALSE(asked);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ReadAll(lib + "old.emf"), "old");
}

TEST_F(SymbolBar, AWriteCutByTheFileSizeLimitLeavesTheOldFile) {
    const std::string lib = Folder("lib");
    const std::string target = lib + "old.emf";
    std::ofstream(target) << "old symbol";
    // A metafile well over 4 KiB.
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    // Each pass records a move and a line of 16 bytes each, so 400 passes give 12800 bytes, well
    // past the 4096 the child may write.
    for (int i = 0; i < 400; ++i) {
        MoveToEx(dc, i, 0, nullptr);
        LineTo(dc, 0, i);
    }
    HENHMETAFILE big = CloseEnhMetaFile(dc);
    ASSERT_GT(GetEnhMetaFileBits(big, 0, nullptr), 8192u);
    // The limit is set in a child process because a lowered hard limit cannot be raised again
    // without privileges, and it would hit the files of later tests too.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal's default action would kill the child. Ignored, it turns the write past the
        // limit into an ordinary error that WriteSymbolFile has to handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const BOOL ok = WriteSymbolFile(target.c_str(), big, &error);
        // Leaves without running the test program's exit handlers or flushing output buffers
        // copied from the parent. The code is 0 for written, 1 for failed with a message and 2 for
        // failed without one.
        _exit(ok ? 0 : (error.empty() ? 2 : 1));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1); // failed, and said why
    EXPECT_EQ(ReadAll(target), "old symbol");
    // No half-written helper file may be left beside the symbol, as it could turn up in the
    // library.
    for (const auto& entry : fs::directory_iterator(lib)) EXPECT_EQ(entry.path().filename(), "old.emf");
    // Without the limit it is written whole.
    std::string error;
    EXPECT_TRUE(WriteSymbolFile(target.c_str(), big, &error)) << error;
    EXPECT_EQ(ReadAll(target).size(), GetEnhMetaFileBits(big, 0, nullptr));
    EXPECT_FALSE(WriteSymbolFile(target.c_str(), nullptr, &error));
    DeleteEnhMetaFile(big);
}

TEST_F(SymbolBar, NarrowBarKeepsAFiftyPixelBoxAWideOneFillsTheRowAndAMissingLibraryTakesTheDefault) {
    // The library does not exist, so the default folder is taken. At 60 pixels there is no room
    // for the buttons and the box together, and the box keeps its minimum.
    MakeBar((root / "gone").string() + "/", 60);
    EXPECT_EQ(bar->m_strFolder, CString(Folder("default").c_str()));
    EXPECT_EQ(bar->GetBoxWidth(), CMySymbolBar::kMinBoxWidth);
    bar->MoveWindow(0, 0, 400, 600);
    // The buttons follow the box in its row up to the toolbar's right edge
    // (the toolbar stands one pixel inside the bar on each side); the box
    // takes the rest.
    const std::vector<CRect>& rects = bar->m_wndToolBar.m_rects;
    // The first rectangle is the box, the other three are the buttons after it.
    ASSERT_EQ(rects.size(), 4u);
    int after = 0;
    for (size_t i = 1; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].left, rects[i - 1].right) << i;
        EXPECT_EQ(rects[i].top, rects[0].top) << i;
        after += rects[i].Width();
    }
    EXPECT_GE(after, 65);
    EXPECT_EQ(rects.back().right, 400 - 2);
    // The toolbar is 398 pixels wide, so buttons of 65 pixels in all would leave 333 for the box.
    EXPECT_EQ(bar->GetBoxWidth(), 400 - 2 - after);
    // The box shows the folder without its last '/', shortened to fit.
    const CString shown = bar->GetBoxText();
    EXPECT_FALSE(shown.IsEmpty());
    EXPECT_NE(shown.Right(1), "/");
}

TEST_F(Lists, TheFoldersMadeBesideTheProgramLoadInTheLists) {
    const std::string out = Folder("program");
    // The quotes keep the folder a single argument for the shell.
    const std::string command = std::string(MORVALEN_MAKE_BARS) + " '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CMyList symbols;
    ASSERT_TRUE(symbols.Create(frame, frame));
    EXPECT_GE(symbols.LoadFolder((out + "Symbols/Fire/").c_str()), 3);
    // LoadFolder counts broken files too, so each item is checked for a metafile that really
    // loaded.
    for (int i = 0; i < symbols.GetItemCount(); ++i) EXPECT_NE(symbols.GetMetafile(i), nullptr) << i;
    CPaperList paper;
    ASSERT_TRUE(paper.Create(frame, frame));
    EXPECT_EQ(paper.LoadFolder((out + "PaperViews/").c_str()), 2);
    // Found and listed agree, so both templates have the frame that CPaperList asks for.
    ASSERT_EQ(paper.GetItemCount(), 2);
    EXPECT_STREQ(paper.GetItemLabel(0), "A3");
    EXPECT_FALSE(paper.GetItem(0)->texts.empty());
    EXPECT_TRUE(fs::is_directory(out + "Examples"));
    symbols.DestroyWindow();
    paper.DestroyWindow();
}
