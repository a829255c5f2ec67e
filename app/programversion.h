// The version block of the program Morvalen (key "040904B0", product version
// 7.0.17317.1), built into the program and registered for its module.
#pragma once

#include "common/versioninfo.h"

// The block itself.
const VersionBlock& GetProgramVersionBlock();
// Registers the block for the program's module (GetModuleHandle(nullptr)), so
// that CVersionInfo() reads it. Start-up calls it before the version check.
void RegisterProgramVersionBlock();
