/*
 * Keeps the version strings in one block; start-up reads "ProductVersion" from it, and a changed
 * value drops the saved dialog placements.
 */
#include "app/programversion.h"

const VersionBlock& GetProgramVersionBlock() {
    // Static, so that the address registered below stays valid after the call; the key "040904B0"
    // joins the pair's hex digits, 0409 and 04B0.
    static const VersionBlock block{
        {{0x0409, 0x04B0}},
        {{"040904B0",
          {
              {"CompanyName", "Qentara"},
              {"FileDescription", "Morvalen"},
              {"FileVersion", "7.0.17317.1"},
              {"InternalName", "Morvalen"},
              {"LegalCopyright", "Copyright (C) Qentara"},
              {"OriginalFilename", "morvalen"},
              {"ProductName", "Morvalen"},
              {"ProductVersion", "7.0.17317.1"},
          }}},
    };
    return block;
}

void RegisterProgramVersionBlock() { SetModuleVersionBlock(nullptr, &GetProgramVersionBlock()); }
