// Every dialog template and docking bar of the program laid out in the
// display's font (the default face of the toolkit, measured with pango as the
// display measures it): no static text, button, check box, radio button, tab
// label, column header or picture label is wider than its room.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/aboutdlg.h"
#include "app/backstagepages.h"
#include "app/dockbars.h"
#include "app/mainframe.h"
#include "app/splashwnd.h"
#include "app/dsetting.h"
#include "app/dupdate.h"
#include "app/filetypes.h"
#include "app/newjob.h"
#include "app/ocr/ocrpage1.h"
#include "app/ocr/ocrpage2.h"
#include "app/ocr/ocrpage3.h"
#include "app/ocr/showrbase.h"
#include "app/prevfiledia.h"
#include "app/programdefault.h"
#include "app/scansource.h"
#include "app/selcolor.h"
#include "document/dialogs/docinfo.h"
#include "document/dialogs/dwgsize.h"
#include "document/dialogs/errordialogs.h"
#include "document/dialogs/pdfsettings.h"
#include "document/dialogs/savepages.h"
#include "output/dialogs/attribdefault.h"
#include "output/dialogs/comparedlg.h"
#include "output/dialogs/doprint.h"
#include "output/dialogs/editlayer.h"
#include "output/dialogs/explodedlg.h"
#include "output/dialogs/fillcolor.h"
#include "output/dialogs/hatchdlg.h"
#include "output/dialogs/layerdesc.h"
#include "output/dialogs/layoutattribs.h"
#include "output/dialogs/linetypes.h"
#include "output/dialogs/manadjust.h"
#include "output/dialogs/measuredlg.h"
#include "output/dialogs/pensize.h"
#include "output/dialogs/printtoraster.h"
#include "output/dialogs/setingslayer.h"
#include "output/dialogs/textingdlg.h"
#include "output/dialogs/watermarkdlg.h"
#include "platform/gdi/uifont.h"
#include "platform/mfc/win/afxprint.h"
#include "platform/mfc/win/wndstate.h"
#include "platform/uikit/windowsdlg.h"
#include "raster/dialogs/colourdlg.h"
#include "raster/dialogs/rasterops.h"
#include "raster/dialogs/rastersize.h"
#include "raster/dialogs/scandlg.h"
#include "tests/app/dialogs_fixture.h"
#include "vector/dialogs/layersheet.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"
#include "view/printpreview.h"
#include "view/tools/toolprops.h"

namespace {

// The display as far as layout goes: its font and the base units of that font.
class FontDisplay : public CWndBackend {
public:
    bool WaitEvents(DWORD) override { return false; }
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    CSize DialogBaseUnits() override { return UiDialogBaseUnits(kUiDefaultFont); }
    CString DialogFont() override { return kUiDefaultFont; }
};

std::string Describe(const CString& where, const std::vector<AFX_TEXTOVERFLOW>& found) {
    std::ostringstream o;
    for (const AFX_TEXTOVERFLOW& f : found) {
        AFX_WNDSTATE* st = AfxGetWndState(f.ctl);
        o << where.GetString() << ": control " << (st ? static_cast<int>(st->id) : 0) << " \"" << f.text.GetString() << "\"";
        if (st && st->kind == AfxCtl::ListBox)
            o << (st->style & LBS_USETABSTOPS ? " starts its last column at " + std::to_string(f.need) + " px, the first row at " +
                                                        std::to_string(f.width)
                                              : std::string(" has a tab in a list without tab stops"))
              << "\n";
        else if (AFX_WNDSTATE* other = f.covers ? AfxGetWndState(f.covers) : nullptr)
            o << " runs into control " << static_cast<int>(other->id) << " \"" << other->text.GetString() << "\"\n";
        else o << " needs " << f.need << " px, has " << f.width << "\n";
    }
    return o.str();
}

class TextsFitTest : public AppDialogTest {
protected:
    void SetUp() override {
        AppDialogTest::SetUp();
        AfxSetBackend(&display);
    }
    void TearDown() override {
        AfxSetBackend(nullptr);
        AppDialogTest::TearDown();
    }
    // The template laid out as a dialog of its own, with the framework's
    // growth to the texts.
    std::string Overflows(AFX_DLGTEMPLATE tpl) {
        tpl.style = (tpl.style & ~WS_CHILD) | WS_POPUP | WS_VISIBLE;
        CDialog dlg;
        if (!dlg.CreateIndirect(tpl, nullptr)) return "template " + std::to_string(tpl.id) + " not created\n";
        // A template alone does not know where its dialog places controls
        // at run time, so texts running into each other are left to the
        // dialogs' own runs.
        std::vector<AFX_TEXTOVERFLOW> found = AfxFindTextOverflows(dlg.m_hWnd);
        std::erase_if(found, [](const AFX_TEXTOVERFLOW& f) { return f.covers != nullptr; });
        std::string out = Describe("template " + CString(std::to_string(tpl.id).c_str()) + " \"" + tpl.caption + "\"", found);
        dlg.DestroyWindow();
        return out;
    }
    // What a modal dialog shows once it runs: the steps, then the check, then Cancel.
    std::string OverflowsWhileModal(const CString& name, std::function<INT_PTR()> run,
                                    std::function<void(CWnd*)> before = nullptr) {
        std::string out;
        DriveModal({[&](CWnd* d) {
            if (before) before(d);
            AfxPumpAll();
            out = Describe(name, AfxFindTextOverflows(d->m_hWnd));
            d->SendMessage(WM_COMMAND, IDCANCEL, 0);
        }});
        run();
        return out;
    }
    FontDisplay display;
};

// Every template the program makes goes into the resource table: those of
// the dialogs' own functions as they are, those made inside the dialogs'
// sources by making the dialogs (their constructors add them).
void RegisterEveryTemplate() {
    CResourceTable& res = AfxGetResources();
    for (const AFX_DLGTEMPLATE& t :
         {StartvecTemplate(), PrintSetupTemplate(), CBCGPWindowsManagerDlg::Template(), SettingsTemplate(), CDUpdate::Template(),
          NewJobTemplate(), CAboutDlg::Template(), SelColorTemplate(), ShowrbaseTemplate(), CDFileTypes::Template(),
          CantReadFileTemplate(), ExceptionErrorTemplate(), CDFontXref::Template(), CDProperties::Template(), DoPrintTemplate(),
          SelectFormatTemplate(), PrintToRasterTemplate(), PreviewToFileTemplate(), AttributeDefaultTemplate(),
          LayoutAttribsTemplate(), LinetypesTemplate(), CompareTemplate(), HatchTemplate(), SetingsLayerTemplate(),
          FillColorTemplate(), TextingTemplate(), DwgLayDescTemplate(), EditLayDescTemplate(), ManAdTemplate(),
          EditLayerTemplate(), ExplodeTemplate(), PensizeTemplate(), WaterMarkTemplate(), AreaTemplate(), LengthTemplate(),
          CDChangeRaster::Template(), CDNewRaster::Template(), CDScanImage::Template(), PrintPreviewTemplate(),
          VSettingsPage1Template(), VSettingsPage2Template(), VSettingsPage3Template(), OcrPage1Template(),
          OcrPage2Template(), OcrPage3Template(), CPrevFileDia::Template()})
        res.AddDialog(t);
    AddBackstageTemplates();
    RegisterColourResources();
    RegisterRasterOpsResources();
    CLayerProperty::RegisterTemplates();
    CScanSourceDlg source({}, 0);
    CDDwgsize size(nullptr, nullptr);
    CDDWGUnit unit(nullptr, nullptr);
    CDExportIGES iges;
    CDPdfSettings pdf(nullptr);
    CDSaveToRaster toRaster(0);
    CDSaveToDwg toDwg("", "");
    CDSaveOnlyVec onlyVectors;
    CDRedlineToDwg redline;
    CDSaveRaster saveRaster;
    CRButtPropertiesPixel pen(nullptr);
    CRButtPropertiesErase eraser(nullptr);
    CRButtPropertiesApperture aperture(nullptr);
    CRButtPropertiesRegion region(nullptr);
    CRButtPropertiesText text(nullptr, nullptr);
    CRButtPropertiesEntity entity(nullptr, TRUE);
    CRButtPropertiesCorner corner(nullptr);
}

TEST_F(TextsFitTest, EveryTemplateShowsItsTextsWhole) {
    RegisterEveryTemplate();
    const std::vector<UINT> ids = AfxGetResources().DialogIds();
    std::string found;
    for (UINT id : ids) found += Overflows(*AfxGetResources().GetDialog(id));
    EXPECT_EQ(found, "");
    // The templates made inside the dialogs' sources are among them.
    for (UINT id : {UINT(CScanSourceDlg::IDD), UINT(CDPdfSettings::IDD), UINT(CDSaveToDwg::IDD), UINT(CRButtPropertiesPixel::IDD),
                    UINT(CLayerPropertyPage1::IDD), UINT(CDDwgsize::IDD)})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

// The main frame's docking bars slid out at the widths the frame gives them,
// on the folders that come with the program: their controls' texts, and each
// picture's label within its cell of the picture list.
TEST_F(TextsFitTest, EveryDockingBarShowsItsTextsAndPictureLabelsWhole) {
    CSplashWnd::EnableSplashScreen(FALSE);
    const std::string program = std::string(MORVALEN_BINARY_DIR) + "/app/";
    CDefault settings;
    settings.m_nDisableFunctions = 0;
    settings.m_strSymbolPath = (program + "Symbols/Fire/").c_str();
    settings.m_strPaperPath = (program + "PaperViews/").c_str();
    settings.m_strFileBrowserPath = (program + "PaperViews/").c_str();
    auto* frame = new CMainFrame;
    frame->m_pSettings = &settings;
    frame->m_strProgramFolder = program.c_str();
    ASSERT_TRUE(frame->LoadFrame(128));
    for (int i = 0; i < 2000 && frame->m_wndBrowserBar.m_bBusy; ++i) {
        AfxPumpAll();
        if (frame->m_wndBrowserBar.m_bBusy) ::usleep(1000);
    }
    std::string found;
    const auto labels = [&](const char* where, CThumbList& list) {
        EXPECT_GT(list.GetItemCount(), 0) << where;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            // A label may use the gap beside its picture, no more.
            const int room = list.GetItemRect(i).Width() + CThumbList::kGap;
            const CString shown = list.GetShownLabel(i);
            const int need = AfxTextNeed(AfxTextPart::Plain, shown);
            if (need > room)
                found += std::string(where) + ": picture \"" + shown.GetString() + "\" needs " + std::to_string(need) + " px, has " +
                         std::to_string(room) + "\n";
        }
    };
    const struct {
        const char* name;
        CBCGPDockingControlBar* bar;
        int width;
    } bars[] = {{"explorer", &frame->m_wndBrowserBar, 280}, {"symbols", &frame->m_wndSymbolBar, 280}, {"paper", &frame->m_wndPaperBar, 140}};
    for (const auto& b : bars) {
        b.bar->MoveWindow(0, 0, b.width, 600);
        b.bar->ShowWindow(SW_SHOW);
        AfxPumpAll();
        found += Describe(b.name, AfxFindTextOverflows(b.bar->m_hWnd));
    }
    labels("symbols", frame->m_wndSymbolBar.m_wndList);
    labels("paper", frame->m_wndPaperBar.m_wndList);
    frame->DestroyWindow();
    AfxPumpAll();
    CSplashWnd::EnableSplashScreen(TRUE);
    EXPECT_EQ(found, "");
}

// A picture's label wider than the room under its picture is shortened
// with "..." to that room; one that fits is shown whole.
TEST_F(TextsFitTest, APictureLabelTooWideForItsRoomIsShortenedToIt) {
    const std::string folder = ::testing::TempDir() + "labels_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> names = {"Alarm", "Extinguisher", "Sprinkler valve with its alarm bell"};
    for (const std::string& n : names) std::ofstream(folder + n + ".emf") << "no metafile";
    AfxGetResources().AddString(128, "Morvalen");
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(128));
    CMyList list;
    ASSERT_TRUE(list.Create(frame, frame));
    ASSERT_EQ(list.LoadFolder(folder.c_str()), 3);
    for (int i = 0; i < 3; ++i) {
        const CString label = list.GetItemLabel(i), shown = list.GetShownLabel(i);
        EXPECT_LE(AfxTextNeed(AfxTextPart::Plain, shown), CThumbList::kLabelRoom) << label.GetString();
        if (AfxTextNeed(AfxTextPart::Plain, label) <= CThumbList::kLabelRoom) {
            EXPECT_EQ(shown, label);
        } else {
            ASSERT_EQ(shown.Right(3), "...") << label.GetString();
            EXPECT_EQ(label.Left(shown.GetLength() - 3), shown.Left(shown.GetLength() - 3));
            // As much of the label as the room takes.
            EXPECT_GT(AfxTextNeed(AfxTextPart::Plain, label.Left(shown.GetLength() - 2) + "..."), CThumbList::kLabelRoom);
        }
    }
    EXPECT_NE(list.GetShownLabel(2), list.GetItemLabel(2));
    list.DestroyWindow();
    frame->DestroyWindow();
    AfxPumpAll();
    std::filesystem::remove_all(folder);
}

TEST_F(TextsFitTest, TheTraceSettingsPagesShowTheirValuesAndTabsWhole) {
    std::string found;
    CVSettingsDlg sheet;
    sheet.m_pSettings->InitDefaults();
    found = OverflowsWhileModal("trace settings", [&] { return sheet.DoModal(); }, [&](CWnd*) {
        sheet.SetActivePage(1);
        AfxPumpAll();
        // The widest values: the radius at the top of its range.
        AfxUserScroll(sheet.m_page2.GetDlgItem(CVSettingsDlg2::IDC_MAXRADIE), 100);
        sheet.m_page2.m_sliders[2].Invalidate();
        AfxPumpAll();
    });
    EXPECT_EQ(found, "");
}

TEST_F(TextsFitTest, TheCompareAndFileTypesDialogsShowTheirLabelsAndHeadersWhole) {
    CDCompare compare;
    EXPECT_EQ(OverflowsWhileModal("compare", [&] { return compare.DoModal(); }), "");
    CDefault settings;
    CDFileTypes types(&settings);
    EXPECT_EQ(OverflowsWhileModal("file types", [&] { return types.DoModal(); }), "");
}

// A list box's rows in columns at its tab stops: a first piece running past
// the first stop pushes the row's second column to the next one; tabs in a
// list without tab stops start no column.
TEST_F(TextsFitTest, ListBoxRowsOutOfLineWithTheOthersAreFound) {
    struct Case {
        DWORD style;
        std::vector<CString> rows;
        size_t found;
    } cases[] = {
        {LBS_USETABSTOPS, {".dwg\tDrawing", ".tif\tTIFF Image", ".c4\tCALS"}, 0},
        {LBS_USETABSTOPS, {".dwg\tDrawing", ".averyverylongextension\tTIFF Image"}, 1},
        {0, {".dwg\tDrawing", "no tab"}, 1},
    };
    for (const Case& c : cases) {
        AFX_DLGTEMPLATE tpl;
        tpl.id = 900;
        tpl.size = CSize(200, 100);
        tpl.style = WS_POPUP | WS_VISIBLE;
        tpl.items = {AfxDlgItem(1000, AfxCtl::ListBox, "", 7, 7, 186, 86, c.style | WS_VSCROLL)};
        CDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(tpl, nullptr));
        auto* list = static_cast<CListBox*>(dlg.GetDlgItem(1000));
        for (const CString& r : c.rows) list->AddString(r);
        EXPECT_EQ(AfxFindTextOverflows(dlg.m_hWnd).size(), c.found) << c.rows.back().GetString();
        dlg.DestroyWindow();
    }
}

}  // namespace
