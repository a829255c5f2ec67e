// Reads arbitrary bytes through CArchive over a CMemFile: strings, counts,
// object records and collections, as the input's operation bytes choose, then
// writes what was read back out. Every object made while reading is tracked
// and freed at the end, so that leaks of the archive itself show.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "afx.h"

namespace {
std::set<CObject*>& Live() {
    static std::set<CObject*> live;
    return live;
}

class FzNode : public CObject {
    DECLARE_SERIAL(FzNode)
public:
    FzNode() { Live().insert(this); }
    ~FzNode() override { Live().erase(this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_name << m_value << m_child;
        } else {
            ar >> m_name >> m_value >> m_child;
        }
        m_members.Serialize(ar);
    }
    CString m_name;
    int m_value = 0;
    CObject* m_child = nullptr;  // not owned
    CObArray m_members;          // not owned
};
IMPLEMENT_SERIAL(FzNode, CObject, 1)

class FzLeaf : public CObject {
    DECLARE_SERIAL(FzLeaf)
public:
    FzLeaf() { Live().insert(this); }
    ~FzLeaf() override { Live().erase(this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_d << m_text;
        } else {
            UINT schema = ar.GetObjectSchema();
            ar >> m_d;
            if (schema >= 2) ar >> m_text;
        }
    }
    double m_d = 0;
    CString m_text;
};
IMPLEMENT_SERIAL(FzLeaf, CObject, VERSIONABLE_SCHEMA | 2)

void ReadAll(CArchive& ar, std::vector<CObject*>& roots) {
    while (!ar.IsBufferEmpty()) {
        BYTE op;
        ar >> op;
        switch (op % 10) {
        case 0: { CString s; ar >> s; break; }
        case 1: (void)ar.ReadCount(); break;
        case 2: roots.push_back(ar.ReadObject(nullptr)); break;
        case 3: { FzNode* n; ar >> n; roots.push_back(n); break; }
        case 4: { CStringArray a; a.Serialize(ar); break; }
        case 5: { CObList l; l.Serialize(ar); for (POSITION p = l.GetHeadPosition(); p;) roots.push_back(l.GetNext(p)); break; }
        case 6: { CMapStringToString m; m.Serialize(ar); break; }
        case 7: { CDWordArray d; d.Serialize(ar); break; }
        case 8: { CString line; ar.ReadString(line); break; }
        default: { UINT schema; DWORD tag; ar.ReadClass(nullptr, &schema, &tag); break; }
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> copy(data, data + size);
    std::vector<CObject*> roots;
    {
        CMemFile file(copy.empty() ? nullptr : copy.data(), UINT(copy.size()));
        try {
            CArchive ar(&file, CArchive::load);
            ReadAll(ar, roots);
        } catch (CException* e) {
            e->Delete();
        }
    }
    // Write back whatever was read in full (objects may refer to each other).
    CMemFile out;
    try {
        CArchive ar(&out, CArchive::store);
        for (CObject* o : roots)
            if (o && Live().count(o)) ar << o;
        ar.Close();
    } catch (CException* e) {
        e->Delete();
    }
    while (!Live().empty()) delete *Live().begin();
    return 0;
}
