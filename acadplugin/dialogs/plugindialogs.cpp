/*
 * Fills the module's resource table with the dialog templates and picture files, and connects the
 * plug-in to the shared dialogs. While a CPluginDialogs object lives, its host formats their
 * lengths through FormatAcadLength.
 */
#include "acadplugin/dialogs/plugindialogs.h"

#include "acadplugin/dialogs/aboutdlg.h"
#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/rasterdialogs.h"
#include "acadplugin/dialogs/splash.h"
#include "acadplugin/dialogs/tooldialogs.h"
#include "common/dialogs/dlgcolor.h"

void RegisterPluginDialogResources(CResourceTable& table, const CString& pictureFolder) {
    table.AddDialog(CAboutDlg::Template());
    CString base = pictureFolder;
    // The picture paths are joined by plain formatting, so a missing final slash is added; an
    // empty folder stays empty and gives relative paths.
    if (!base.IsEmpty() && base[base.GetLength() - 1] != '/') base += "/";
    for (UINT id : {CSplashWnd::kBitmapId, CAboutDlg::kIconId}) {
        CString path;
        path.Format("%s%u.png", base.GetString(), id);
        table.AddImage(id, path);
    }
    RegisterToolDialogResources(table, pictureFolder);
    RegisterRasterDialogResources(table, base);
}

CString CAcadDialogsHost::FormatLength(double millimetres, int decimals) {
    return FormatAcadLength(millimetres, decimals);
}

CPluginDialogs::CPluginDialogs() : m_pPrevious(SetDialogsHost(&m_host)) {
    SetDialogBackgroundColor(GetSysColor(COLOR_BTNFACE));
}

CPluginDialogs::~CPluginDialogs() {
    // Puts back the earlier host before m_host is destroyed, so no pointer to it remains.
    SetDialogsHost(m_pPrevious);
    CPenTable::FreeDialogs();   // the pen files' dialogs die with the module
}
