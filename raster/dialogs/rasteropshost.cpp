#include "raster/dialogs/rasteropshost.h"

#include "vector/vglobals.h"

int IRasterOpsProgram::GetDefUnit() { return GetVectorHost().GetDefUnit(); }
CString IRasterOpsProgram::GetUnit() { return GetVectorHost().GetUnit(); }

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
