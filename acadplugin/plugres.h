// The plug-in's resources: their ids, and the table of the plug-in module
// that holds them (its dialogs, strings, toolbar, menus, and the pictures of
// the folder "acadplugin" beside the module, each PNG named by its id).
#pragma once

#include "afxstr.h"
#include "wintypes.h"

// Pictures.
constexpr UINT IDB_PRODUCT = 102;       // splash window and about box, 501 x 381, 256 colours
constexpr UINT IDI_PLUGIN = 128;
constexpr UINT IDB_SELECTION_FRAME = 139;
constexpr UINT IDB_TOOLBAR = 141;
constexpr UINT IDB_TOOLBAR_HOT = 142;
constexpr UINT IDB_RASTER_FRAME = 30000;

// The settings dialog and its controls.
constexpr UINT IDD_SETTINGS = 105;
constexpr int IDC_LOAD_ON_START = 1000;
constexpr int IDC_LOAD_ON_DEMAND = 1001;
constexpr int IDC_UNLOAD_NOW = 1002;
constexpr int IDC_HIDE_TOOLBAR = 1057;

// The toolbar, its buttons and menus.
constexpr UINT IDR_TOOLBAR = 29999;
constexpr UINT IDR_RASTER_MENU = 121;
constexpr UINT IDR_SETTINGS_MENU = 129;
constexpr UINT ID_QENT_NEW = 59999;
constexpr UINT ID_QENT_OPEN = 32809;
constexpr UINT ID_QENT_SAVEAS = 40009;
constexpr UINT ID_QENT_SELRAS = 32800;
constexpr UINT ID_QENT_SELAREA = 32795;
constexpr UINT ID_QENT_RASPEN = 32797;
constexpr UINT ID_QENT_RASLINE = 32799;
constexpr UINT ID_QENT_RASERAS = 32798;
constexpr UINT ID_RASTER_FUNCTIONS = 32810;
constexpr UINT ID_PROGRAM_SETTINGS = 40001;
constexpr UINT ID_QENT_ABOUT = 40007;

// Strings.
constexpr UINT IDS_SAVE_CHANGES = 57606;      // "Save changes to %s?"
constexpr UINT IDS_SAVE_RASTER_AS = 17818;
constexpr UINT IDS_RELOAD_HINT = 40025;

// Fills the module's own resource table (AfxGetModuleResources(module));
// pictures are taken from pictureFolder (ending with '/'). Clears it first,
// so a module loaded again starts afresh.
void RegisterPluginResources(HINSTANCE module, const CString& pictureFolder);
// Empties the module's table at unload.
void ClearPluginResources(HINSTANCE module);
