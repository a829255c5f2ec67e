#include "platform/cadkit/gs.h"

std::shared_ptr<OdGsModule> odrxLoadModule(const std::string& name, bool silent) {
    if (name == "WinGDI.txv") return std::make_shared<OdGsModule>(false);
    if (name == "WinOpenGL.txv") return std::make_shared<OdGsModule>(true);
    return nullptr;
}
