// The templates of the raster dialogs and their registration, apart from the
// dialogs' code so that registering them needs no more of the plug-in.
#include "acadplugin/dialogs/rasterdialogs.h"

namespace {

// The WS_TABSTOP in these style sets puts a control in the Tab order; labels and read-only fields
// are made without it, so Tab passes them by.
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

// The text is lowered by 2 units so that a label and its field can be given the same y. With y 25
// the label covers 27 to 35, centred on a field of 25 to 37. The id is -1 because no code looks a
// label up.
AFX_DLGITEM Label(LPCTSTR text, int x, int y, int w) { return AfxDlgItem(-1, AfxCtl::Static, text, x, y + 2, w, 8); }

// A field of plain numbers: no unit, no conversion to inches.
AFX_DLGITEM PlainEdit(int id, int x, int y, int w) {
    // WS_EX_TRANSPARENT is the mark that IsPlainField tests for. Without it a scale of 2 typed in
    // an inch drawing would be read as 50.8.
    return AfxDlgItem(id, AfxCtl::Edit, "", x, y, w, 12, kEdit, false, WS_EX_TRANSPARENT);
}

AFX_DLGITEM ReadOnlyEdit(int id, int x, int y, int w) {
    // The extended style is left out, so a length written here gets its unit and its conversion to
    // inches.
    return AfxDlgItem(id, AfxCtl::Edit, "", x, y, w, 12, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER);
}

// Unit, scale, insertion point, size text and the checks from row y on.
void AddPlacement(std::vector<AFX_DLGITEM>& items, int y) {
    using D = CRasterPlacementDlg;
    // Rows are 18 units apart and the checks end at y + 66. CDNewRaster passes 82, so they end at
    // 148, above its buttons at 168; CDLTAttache passes 7, so they end at 73, above its buttons at
    // 84. Another row here means moving the buttons and the dialog's height in both templates.
    items.push_back(Label("Drawing units:", 7, y, 60));
    // The height of 100 is that of the dropped-down list, not of the closed box.
    items.push_back(AfxDlgItem(D::IDC_UNITS, AfxCtl::ComboBox, "", 80, y, 80, 100, kCombo));
    items.push_back(Label("     1    :", 166, y, 30));
    items.push_back(PlainEdit(D::IDC_SCALE, 198, y, 50));
    items.push_back(Label("Insertion point:", 7, y + 18, 70));
    items.push_back(Label("X", 80, y + 18, 8));
    items.push_back(PlainEdit(D::IDC_X, 90, y + 18, 50));
    items.push_back(Label("Y", 146, y + 18, 8));
    items.push_back(PlainEdit(D::IDC_Y, 156, y + 18, 50));
    items.push_back(Label("Z", 212, y + 18, 8));
    items.push_back(PlainEdit(D::IDC_Z, 222, y + 18, 50));
    items.push_back(Label("Size in drawing units:", 7, y + 36, 72));
    items.push_back(ReadOnlyEdit(D::IDC_SIZETEXT, 80, y + 36, 126));
    items.push_back(AfxDlgItem(D::IDC_ZOOM, AfxCtl::CheckBox, "Zoom in around raster", 7, y + 56, 110, 10, kCheck));
    items.push_back(AfxDlgItem(D::IDC_SAVEPATH, AfxCtl::CheckBox, "Save path", 130, y + 56, 80, 10, kCheck));
}

void AddOkCancel(std::vector<AFX_DLGITEM>& items, int x, int y, bool okDisabled) {
    AFX_DLGITEM ok = AfxDlgItem(IDOK, AfxCtl::Button, "OK", x, y, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    // A dialog that starts with OK disabled has to enable it itself, as CDNewRaster does in
    // OnInitDialog and OnBrowse.
    ok.disabled = okDisabled;
    items.push_back(ok);
    items.push_back(AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", x + 56, y, 50, 14, WS_TABSTOP));
}

}  // namespace

AFX_DLGTEMPLATE CDNewRaster::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "Insert new raster";
    tpl.size = CSize(290, 190);
    auto& items = tpl.items;
    items.push_back(Label("Raster size:", 7, 7, 60));
    items.push_back(AfxDlgItem(IDC_PAPER, AfxCtl::ComboBox, "", 80, 7, 150, 150, kCombo));
    items.push_back(Label("Width:", 7, 25, 60));
    // Width and height are made without PlainEdit because they are lengths: DDX_Length shows them
    // with a unit and converts them in an inch drawing.
    items.push_back(AfxDlgItem(IDC_WIDTH, AfxCtl::Edit, "", 80, 25, 60, 12, kEdit));
    items.push_back(Label("Height:", 146, 25, 30));
    items.push_back(AfxDlgItem(IDC_HEIGHT, AfxCtl::Edit, "", 180, 25, 60, 12, kEdit));
    items.push_back(Label("DPI:", 7, 43, 60));
    // ES_NUMBER lets only digits be typed, which suits the unsigned number that DDX_Text reads
    // here.
    items.push_back(AfxDlgItem(IDC_DPI, AfxCtl::Edit, "", 80, 43, 40, 12, kEdit | ES_NUMBER));
    items.push_back(Label("File name:", 7, 61, 60));
    items.push_back(AfxDlgItem(IDC_FILENAME, AfxCtl::Edit, "", 80, 61, 140, 12, kEdit));
    items.push_back(AfxDlgItem(IDC_BROWSE, AfxCtl::Button, "Browse...", 226, 60, 56, 14, WS_TABSTOP));
    AddPlacement(items, 82);
    AddOkCancel(items, 120, 168, true);
    return tpl;
}

AFX_DLGTEMPLATE CDLTAttache::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "Insert raster";
    tpl.size = CSize(290, 104);
    AddPlacement(tpl.items, 7);
    AddOkCancel(tpl.items, 120, 84, false);
    return tpl;
}

// Some ids repeat those of other dialogs (1000 is the width field in CDNewRaster too), which works
// because an id is looked up within its own dialog.
AFX_DLGTEMPLATE CDChras::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "Dialog";
    tpl.size = CSize(310, 120);
    auto& items = tpl.items;
    items.push_back(AfxDlgItem(-1, AfxCtl::GroupBox, "Current size", 7, 7, 130, 86, BS_GROUPBOX));
    items.push_back(Label("Format:", 14, 20, 40));
    items.push_back(ReadOnlyEdit(IDC_FORMAT, 56, 20, 74));
    items.push_back(Label("Width:", 14, 38, 40));
    items.push_back(ReadOnlyEdit(IDC_CURWIDTH, 56, 38, 74));
    items.push_back(Label("Height:", 14, 56, 40));
    items.push_back(ReadOnlyEdit(IDC_CURHEIGHT, 56, 56, 74));
    items.push_back(Label("Dpi:", 14, 74, 40));
    items.push_back(ReadOnlyEdit(IDC_CURDPI, 56, 74, 40));
    items.push_back(AfxDlgItem(-1, AfxCtl::GroupBox, "New size", 144, 7, 159, 86, BS_GROUPBOX));
    items.push_back(AfxDlgItem(IDC_PAPER, AfxCtl::ComboBox, "", 151, 20, 145, 150, kCombo));
    items.push_back(Label("Width:", 151, 38, 40));
    items.push_back(AfxDlgItem(IDC_NEWWIDTH, AfxCtl::Edit, "", 193, 38, 74, 12, kEdit));
    items.push_back(Label("Height:", 151, 56, 40));
    items.push_back(AfxDlgItem(IDC_NEWHEIGHT, AfxCtl::Edit, "", 193, 56, 74, 12, kEdit));
    items.push_back(Label("DPI:", 151, 74, 40));
    items.push_back(AfxDlgItem(IDC_NEWDPI, AfxCtl::Edit, "", 193, 74, 40, 12, kEdit | ES_NUMBER));
    AddOkCancel(items, 141, 100, false);
    return tpl;
}

AFX_DLGTEMPLATE CDProperties::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "Properties";
    tpl.size = CSize(250, 186);
    // OK is the one button, since the dialog only shows values and has nothing to cancel.
    tpl.items = {
        AfxDlgItem(IDC_TREE, AfxCtl::TreeCtrl, "", 7, 7, 236, 152,
                   TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP),
        AfxDlgItem(IDOK, AfxCtl::Button, "OK", 193, 165, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
    };
    return tpl;
}

void RegisterRasterDialogResources(CResourceTable& table, const CString& pictureFolder) {
    table.AddDialog(CDNewRaster::Template());
    table.AddDialog(CDLTAttache::Template());
    table.AddDialog(CDChras::Template());
    table.AddDialog(CDProperties::Template());
    CString path;
    // The id is put straight after the folder without a separator: "pics/" gives "pics/213.png".
    path.Format("%s%u.png", pictureFolder.GetString(), CDProperties::kBitmapId);
    table.AddImage(CDProperties::kBitmapId, path);
}
