// Reads arbitrary bytes as the vector XML of a drawing (CQZVdb::ReadXml on a
// parsed document), then writes the database back and reads that again:
// every missing value takes its default, nothing reads outside the text and
// the second read gives the same layers and entities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/txml.h"
#include "document/docversion.h"
#include "vector/entline.h"
#include "vector/vdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterCurveKinds();
    CSchemaVersionGuard versions;
    CTXml xml;
    if (!xml.SetDoc(CString(std::string(reinterpret_cast<const char*>(data), size).c_str()))) return 0;
    CQZVdb db;
    if (!db.ReadXml(&xml)) return 0;
    if (db.m_aPages.GetSize() < 1 || db.m_pLayers->IsEmpty()) std::abort();
    if (db.m_nCurPage < 0 || db.m_nCurPage >= db.m_aPages.GetSize()) std::abort();
    CTXml out;
    out.AddElem("QZJ");
    out.SetAttrib("version", 65);
    out.IntoElem();
    db.WriteXml(&out);
    out.OutOfElem();
    CQZVdb again;
    if (!again.ReadXml(&out)) std::abort();
    if (again.m_pEntities->GetCount() != db.m_pEntities->GetCount()) std::abort();
    if (again.m_pLayers->GetCount() != db.m_pLayers->GetCount()) std::abort();
    return 0;
}
