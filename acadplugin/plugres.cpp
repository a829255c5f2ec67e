// The plug-in's resource table: what the resource script of the module holds.
#include "acadplugin/plugres.h"

#include "afxext.h"

namespace {

void AddSettingsDialog(CResourceTable& t) {
    AFX_DLGTEMPLATE d;
    d.id = IDD_SETTINGS;
    d.caption = "Settings";
    d.fontFace = "MS Sans Serif";
    d.fontSize = 8;
    d.size = CSize(186, 94);
    // The order of the items is also the tab order. WS_GROUP on the first radio button opens a
    // group that the next WS_GROUP, on "Hide toolbar", ends; so the two automatic radio buttons
    // switch each other off and the check boxes stay out of it.
    d.items = {
        AfxDlgItem(IDC_LOAD_ON_START, AfxCtl::RadioButton, "Load Morvalen when AutoCAD starts", 10, 10, 166, 10,
                   WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON),
        AfxDlgItem(IDC_LOAD_ON_DEMAND, AfxCtl::RadioButton, "Load Morvalen on demand", 10, 24, 166, 10, BS_AUTORADIOBUTTON),
        AfxDlgItem(IDC_HIDE_TOOLBAR, AfxCtl::CheckBox, "Hide toolbar", 10, 44, 166, 10,
                   WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX),
        AfxDlgItem(IDC_UNLOAD_NOW, AfxCtl::CheckBox, "Unload Morvalen now", 10, 58, 166, 10, WS_TABSTOP | BS_AUTOCHECKBOX),
        AfxDlgItem(IDOK, AfxCtl::Button, "OK", 72, 74, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON),
        AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 128, 74, 50, 14, WS_TABSTOP),
    };
    t.AddDialog(d);
}

void AddToolbar(CResourceTable& t) {
    // A zero is a separator and the other ids are buttons from left to right: ten buttons in four
    // groups. Separators take no picture, so the order of the ids has to follow the order of the
    // pictures in the toolbar's image.
    AfxAddToolBarResource(t, IDR_TOOLBAR,
                          AFX_TOOLBARRESOURCE{16, 15,
                                              {ID_QENT_NEW, ID_QENT_OPEN, ID_QENT_SAVEAS, 0, ID_QENT_SELRAS,
                                               ID_QENT_SELAREA, 0, ID_QENT_RASPEN, ID_QENT_RASLINE, ID_QENT_RASERAS,
                                               ID_RASTER_FUNCTIONS, 0, ID_PROGRAM_SETTINGS}});
    // Prompt, a line feed, tool tip.
    const std::pair<UINT, const char*> prompts[] = {
        {ID_QENT_NEW, "Create a new raster\nNew"},
        {ID_QENT_OPEN, "Insert raster file in current DWG\nInsert raster"},
        {ID_QENT_SAVEAS, "Save selected raster region to file\nSave raster as"},
        {ID_QENT_SELRAS, "Select current raster\nSelect raster"},
        {ID_QENT_SELAREA, "Select rectangular area\nSelect area"},
        {ID_QENT_RASPEN, "Raster pen\nRaster pen"},
        {ID_QENT_RASLINE, "Raster lines\nRaster lines"},
        {ID_QENT_RASERAS, "Raster eraser\nRaster eraser"},
        {ID_RASTER_FUNCTIONS, "Raster functions\nRaster on-off, raster functions"},
        {ID_PROGRAM_SETTINGS, "Adjust program settings\nSettings"},
    };
    // Each text is stored under the command id of its button, which is where MFC looks for it. For
    // ID_QENT_OPEN the part after the line feed, "Insert raster", becomes the tip.
    for (const auto& [id, text] : prompts) t.AddString(id, text);
}

AFX_MENUITEM Item(UINT id, const char* text) {
    AFX_MENUITEM it;
    it.id = id;
    it.text = text;
    return it;
}
// Only the text and the children are set; the id keeps its default, as a popup sends no command of
// its own. The list is taken by value so that it can be moved in.
AFX_MENUITEM Popup(const char* text, std::vector<AFX_MENUITEM> items) {
    AFX_MENUITEM it;
    it.text = text;
    it.popup = std::move(items);
    return it;
}

void AddMenus(CResourceTable& t) {
    // An entry left at its defaults, with neither id, text nor children, serves as the separator
    // and is copied wherever one is needed.
    const AFX_MENUITEM sep;
    // Both menus have a single top-level popup, so their entries are reached through submenu 0.
    t.AddMenu(IDR_RASTER_MENU,
              {Popup("Raster", {Item(32830, "Show raster"), Item(32831, "Transparent"), Item(32832, "Show frames"), sep,
                                Item(32812, "Invert"), Item(32813, "Flip horizontal"), Item(32814, "Flip vertical"),
                                Item(32823, "Rotate raster..."), sep, Item(32815, "Despeckle..."), Item(32816, "Fill..."),
                                Item(32817, "Crop"), Item(32818, "Change raster..."), sep, Item(32825, "Rasterizing..."),
                                sep, Item(32822, "Properties...")})});
    // ID_PROGRAM_SETTINGS is also the id of the last toolbar button, so both send the same
    // command.
    t.AddMenu(IDR_SETTINGS_MENU,
              {Popup("Setting / Help", {Item(ID_PROGRAM_SETTINGS, "&Program settings"), sep, Item(ID_QENT_ABOUT, "&About...")})});
}

}  // namespace

void RegisterPluginResources(HINSTANCE module, const CString& pictureFolder) {
    CResourceTable& t = AfxGetModuleResources(module);
    t.Clear();
    AddSettingsDialog(t);
    AddToolbar(t);
    AddMenus(t);
    // CSaveRaster::OfferSave spells out this text and the next one itself, so a change of wording
    // has to be made there as well.
    t.AddString(IDS_SAVE_CHANGES, "Save changes to %s?");
    t.AddString(IDS_SAVE_RASTER_AS, "Save raster as");
    t.AddString(IDS_RELOAD_HINT, "Morvalen can be reloaded with the  \"MV2000\" command");
    // A picture constant added to the header must also be listed here to get into the table.
    for (UINT id : {IDB_PRODUCT, IDI_PLUGIN, IDB_SELECTION_FRAME, IDB_TOOLBAR, IDB_TOOLBAR_HOT, IDB_RASTER_FRAME}) {
        CString path;
        // Folder and number are joined without a separator, so the folder must end with a slash:
        // "/p/acadplugin/" and 139 give "/p/acadplugin/139.png".
        path.Format("%s%u.png", pictureFolder.GetString(), id);
        t.AddImage(id, path);
    }
}

void ClearPluginResources(HINSTANCE module) { AfxGetModuleResources(module).Clear(); }
