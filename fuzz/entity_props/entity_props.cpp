// Reads an entity's property form from arbitrary text: odd first byte as
// vector XML (the entity's element is the root), even as named-value text
// with the entity in section "E".
#include <cstddef>
#include <cstdint>
#include <string>

#include "entity.h"
#include "enttext.h"
#include "inidata.h"
#include "txml.h"
#include "vdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CQZVdb vdb;
    if (data[0] & 1) {
        CTXml xml;
        if (!xml.SetDoc(text.c_str())) return 0;
        xml.FindElem(nullptr);
        xml.IntoElem();
        vdb.m_pXml = &xml;
        CEntityText t;
        t.SetVdb(&vdb);
        t.ReadProps("E");
        CEntity e;
        e.SetVdb(&vdb);
        e.ReadProps("E");
        vdb.m_pXml = nullptr;
    } else {
        vdb.m_pIni = new CIniData(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
        CEntityText t;
        t.SetVdb(&vdb);
        t.ReadProps("E");
        CEntity e;
        e.SetVdb(&vdb);
        e.ReadProps("E");
    }
    return 0;
}
