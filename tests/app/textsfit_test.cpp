// Every dialog template of the program laid out in the display's font (the
// default face of the toolkit, measured with pango as the display measures
// it): no static text, button, check box, radio button, tab label or column
// header is wider than its control.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/aboutdlg.h"
#include "app/backstagepages.h"
#include "app/dsetting.h"
#include "app/dupdate.h"
#include "app/filetypes.h"
#include "app/newjob.h"
#include "app/programdefault.h"
#include "app/ocr/showrbase.h"
#include "app/selcolor.h"
#include "document/dialogs/docinfo.h"
#include "document/dialogs/errordialogs.h"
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
#include "raster/dialogs/rastersize.h"
#include "raster/dialogs/scandlg.h"
#include "tests/app/dialogs_fixture.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"
#include "view/printpreview.h"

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

TEST_F(TextsFitTest, EveryTemplateShowsItsTextsWhole) {
    AddBackstageTemplates();
    std::vector<AFX_DLGTEMPLATE> all = {
        StartvecTemplate(), PrintSetupTemplate(), CBCGPWindowsManagerDlg::Template(), SettingsTemplate(),
        CDUpdate::Template(), NewJobTemplate(), CAboutDlg::Template(), SelColorTemplate(), ShowrbaseTemplate(),
        CDFileTypes::Template(), CantReadFileTemplate(), ExceptionErrorTemplate(), CDFontXref::Template(),
        CDProperties::Template(), DoPrintTemplate(), SelectFormatTemplate(), PrintToRasterTemplate(),
        PreviewToFileTemplate(), AttributeDefaultTemplate(), LayoutAttribsTemplate(), LinetypesTemplate(),
        CompareTemplate(), HatchTemplate(), SetingsLayerTemplate(), FillColorTemplate(), TextingTemplate(),
        DwgLayDescTemplate(), EditLayDescTemplate(), ManAdTemplate(), EditLayerTemplate(), ExplodeTemplate(),
        PensizeTemplate(), WaterMarkTemplate(), AreaTemplate(), LengthTemplate(), CDChangeRaster::Template(),
        CDNewRaster::Template(), CDScanImage::Template(), PrintPreviewTemplate(), VSettingsPage1Template(),
        VSettingsPage2Template(), VSettingsPage3Template(),
    };
    for (UINT id : {CBackStagePagePdf::IDD, CBackStagePagePrint::IDD, CBackStagePageScanner::IDD, CBackStagePageRecentFiles::IDD})
        all.push_back(*AfxGetResources().GetDialog(id));
    std::string found;
    for (const AFX_DLGTEMPLATE& t : all) found += Overflows(t);
    EXPECT_EQ(found, "");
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
