#include "raster/dialogs/rasteropshost.h"

namespace {
IRasterOpsProgram g_defaultProgram;
IRasterOpsProgram* g_program = nullptr;
}  // namespace

IRasterOpsProgram& GetRasterOpsProgram() { return g_program ? *g_program : g_defaultProgram; }

IRasterOpsProgram* SetRasterOpsProgram(IRasterOpsProgram* program) {
    IRasterOpsProgram* old = g_program;
    g_program = program;
    return old;
}
