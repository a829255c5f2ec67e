// The plug-in's 22 commands of group "MVACAD6", registered in this order
// with global and local name alike and flags 76 (redraw, no perspective,
// no paper space). MORVALEN and MV6 make the toolbar when there is none,
// QENT_PROP opens the settings, QENT_ABOUT the about box; the raster
// commands are registered and do nothing yet.
#pragma once

#include <array>

#include "platform/acadhost/aced.h"

constexpr int kCommandFlags = ACRX_CMD_REDRAW | ACRX_CMD_NOPERSPECTIVE | ACRX_CMD_NOPAPERSPACE;
static_assert(kCommandFlags == 76);

struct PluginCommand {
    const char* name;
    AcRxFunctionPtr handler;
};
const std::array<PluginCommand, 22>& PluginCommands();
