// The export factory and the pen-table factory of the CAD exchange.
//
// Export codes (the order of the file types of "Save vectors as"): 8 IGES 5.1,
// 9 EPS, 10 DRW, 11 HP-GL/1; 0..7 the AutoCAD writer: DWG R10, R11/12, R13,
// R14 (refused: this build writes no DWG), then DXF of the same versions.
// Other codes give null.
#pragma once

#include "vector/vglobals.h"

class CVecExport;

// A new writer for the export code (owned by the caller), or null.
CVecExport* CreateExportFilter(int code);

// A vector host whose export filters and pen tables are the CAD exchange's;
// the program's own vector host derives from it. The pen table's owner is the
// drawing host when that also implements IPenTableOwner.
class CExportFilterHost : public IVectorHost {
public:
    CVecExport* CreateExport(int kind) override;
    IPenTable* CreatePenTable(IDwgHost* host, const CString& section, double scale) override;
};

// Registers a process-wide CExportFilterHost as the vector host, for start-up
// until the program's own host (derived from it) is registered, and for tests.
// Returns the host it replaced (null for the default).
IVectorHost* RegisterExportFilters();
