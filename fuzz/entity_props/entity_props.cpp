// Reads an entity's property form from arbitrary text, the way documents
// and the clipboard's text forms hold it: once as vector XML (the root
// element is the entity) and once as named-value text (the entity in section
// "E"). Every entity kind reads each form, then is measured, hit, drawn,
// exported, cloned and written back as JSON and as a property form.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vector/entangle.h"
#include "vector/entbheight.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "common/inidata.h"
#include "common/jvalue.h"
#include "vector/tgraph.h"
#include "common/txml.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"

namespace {

// Takes the drawing calls without a device.
class NullGraph : public CTGraph {
public:
    NullGraph() {
        m_nScaleX = m_nScaleY = 1000;
        m_dScaleX = m_dScaleY = 1000;
    }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void WArc(int, int, int, int, int, int, int, int, int) override {}
};

// Every kind the database makes from a type code, then the two annotations
// it does not make from a code.
const UINT kCodes[] = {ENT_LINE,   ENT_ARC,     ENT_CIRCLE,  ENT_BEZIER, ENT_POLYLINE, ENT_TEXT,
                       ENT_RECT,   ENT_ELLIPSE, ENT_SYMBOLS, ENT_WMF,    0,            1};

std::unique_ptr<CEntity> Make(UINT code) {
    if (code == 0) return std::make_unique<CEntityAngle>();
    if (code == 1) return std::make_unique<CEntityBuildHeight>();
    return std::unique_ptr<CEntity>(CQZVdb::CreateEntity(code));
}

void Exercise(CEntity* e) {
    NullGraph g;
    RECT r;
    e->GetBoundRect(&r, 2);
    CArray<CPoint, CPoint> pts;
    e->GetPoints(pts);
    CString text;
    e->GetDescription(text, 1.0);
    e->HitTest(0, 0, 5, nullptr);
    e->HitTest(r.left, r.top, 5, &g);
    e->HitGrip(r.right, r.bottom, 5);
    e->Draw(&g);
    CVecExport sink;
    e->ExportTo(&sink);
    std::unique_ptr<CEntity> copy(e->Clone());
    if (copy) copy->GetBoundRect(&r, 0);
    CJObject out;
    e->WriteJson(&out, FALSE);
}

// Reads the form the database currently points at with every kind.
void ReadAll(CQZVdb& vdb, bool xml) {
    for (UINT code : kCodes) {
        std::unique_ptr<CEntity> e(Make(code));
        if (!e) continue;
        e->SetVdb(&vdb);
        e->ReadProps("E");
        Exercise(e.get());
        // Written back as named-value text (the XML form is already in use).
        if (!xml) continue;
        CTXml* in = vdb.m_pXml;
        vdb.m_pXml = nullptr;
        vdb.m_pIni = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
        e->WriteProps("W", FALSE);
        delete vdb.m_pIni;
        vdb.m_pIni = nullptr;
        vdb.m_pXml = in;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterCurveKinds();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CQZVdb vdb;
    vdb.m_nUnitsPerPixel = 1000;
    {
        CTXml xml;
        if (xml.SetDoc(text.c_str()) && xml.FindElem(nullptr)) {
            xml.IntoElem();
            vdb.m_pXml = &xml;
            ReadAll(vdb, true);
            vdb.m_pXml = nullptr;
        }
    }
    vdb.m_pIni = new CIniData(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
    ReadAll(vdb, false);
    delete vdb.m_pIni;
    vdb.m_pIni = nullptr;
    return 0;
}
