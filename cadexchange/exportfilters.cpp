#include "cadexchange/exportfilters.h"

#include "cadexchange/pentable.h"
#include "cadexchange/vecexportdrw.h"
#include "cadexchange/vecexporteps.h"
#include "cadexchange/vecexporthpgl.h"
#include "cadexchange/vecexportiges.h"
#include "vector/vdbservices.h"

CVecExport* CreateExportFilter(int code) {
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
    return new CPenTable(dynamic_cast<IPenTableOwner*>(host), section, scale);
}

IVectorHost* RegisterExportFilters() {
    static CExportFilterHost host;
    return SetVectorHost(&host);
}
