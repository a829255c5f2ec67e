/*
 * Turns an export code into a new writer, builds pen tables for drawing hosts, and installs both
 * factories as the process's vector host.
 */
#include "cadexchange/exportfilters.h"

#include "cadexchange/pentable.h"
#include "cadexchange/vecexportautocad.h"
#include "cadexchange/vecexportdrw.h"
#include "cadexchange/vecexporteps.h"
#include "cadexchange/vecexporthpgl.h"
#include "cadexchange/vecexportiges.h"
#include "vector/vdbservices.h"

CVecExport* CreateExportFilter(int code) {
    // The AutoCAD writer's save codes: DWG R10, R11/12, R13, R14, then the same for DXF.
    static const int kVersions[4] = {13, 16, 19, 21};
    // The quotient picks DWG (0) or DXF (1) and the remainder the version: code 6 gives DXF with
    // 19, R13.
    if (code >= 0 && code <= 7) return new CVecExportAutoCAD(code / 4, kVersions[code % 4]);
    switch (code) {
        case 8:
            return new CVecExportIGES_51();
        case 9:
            return new CVecExportEPS();
        case 10:
            return new CVecExportDRW();
        case 11:
            return new CVecExportHPGL_1();
        default:
            return nullptr;
    }
}

CVecExport* CExportFilterHost::CreateExport(int kind) { return CreateExportFilter(kind); }

IPenTable* CExportFilterHost::CreatePenTable(IDwgHost* host, const CString& section, double scale) {
    // The cast gives a null owner when host is null or does not implement IPenTableOwner.
    return new CPenTable(dynamic_cast<IPenTableOwner*>(host), section, scale);
}

IVectorHost* RegisterExportFilters() {
    // Static because the registered pointer is used after this function returns.
    static CExportFilterHost host;
    return SetVectorHost(&host);
}
