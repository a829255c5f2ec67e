// The command table and the handlers of the toolbar, settings and about box.
#include "acadplugin/commands.h"

#include "acadplugin/arxapp.h"
#include "acadplugin/dialogs/aboutdlg.h"
#include "acadplugin/plugdefault.h"
#include "acadplugin/settingsdlg.h"
#include "acadplugin/tempmfc.h"
#include "acadplugin/toolbar.h"
#include "platform/acadhost/acadhost.h"


namespace {

// MORVALEN, MV6: the toolbar when no toolbar object exists (a hidden one stays hidden).
void ShowToolbar() {
    CTempMFC state;
    if (!g_pArxApp || g_pArxApp->m_pToolbar) return;
    auto* bar = new LaMfcToolbar;
    if (!bar->Create(g_pArxApp->m_pDefault ? g_pArxApp->m_pDefault->ShowToolbar() : 1)) {
        delete bar;
        return;
    }
    g_pArxApp->m_pToolbar = bar;
}

void Settings() {
    CTempMFC state;
    CSettings dlg(acedGetAcadFrame());
    dlg.DoModal();
}

void About() {
    CTempMFC state;
    CAboutDlg dlg;
    dlg.DoModal();
}

// The raster commands come with the plug-in's raster wrapper and tools.
void NotYet() {}

}  // namespace

const std::array<PluginCommand, 22>& PluginCommands() {
    static const std::array<PluginCommand, 22> table = {{
        {"MORVALEN", ShowToolbar},
        {"MV6", ShowToolbar},
        {"QENT_PROP", Settings},
        {"QENT_ABOUT", About},
        {"QENT_NEW", NotYet},
        {"QENT_OPEN", NotYet},
        {"QENT_SAVEAS", NotYet},
        {"QENT_SELRAS", NotYet},
        {"QENT_SELAREA", NotYet},
        {"QENT_RASPEN", NotYet},
        {"QENT_RASLINE", NotYet},
        {"QENT_RASERAS", NotYet},
        {"QENT_INVERT", NotYet},
        {"QENT_FLIPH", NotYet},
        {"QENT_FLIPV", NotYet},
        {"QENT_DESPEC", NotYet},
        {"QENT_FILL", NotYet},
        {"QENT_CROP", NotYet},
        {"QENT_CHANGE", NotYet},
        {"QENT_RASPROP", NotYet},
        {"QENT_ROTATE", NotYet},
        {"QENT_RASTERIZE", NotYet},
    }};
    return table;
}
