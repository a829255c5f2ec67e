/*
 * Keeps a process-wide list of class records and answers questions about an object's class from it
 * and from the records' base pointers. Static initialisers add records through AfxClassInit;
 * FromName searches them under the same mutex, and CreateObject calls the record's creation
 * function.
 */
#include "afxobj.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "afxexcept.h"

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFFu, nullptr, nullptr, nullptr};
static const AFX_CLASSINIT morvalen_classinit_CObject(&CObject::classCObject);

namespace {
struct ClassRegistry {
    std::mutex mutex;
    std::vector<CRuntimeClass*> classes;
};
// Built on first use, because registrations run during static initialisation, whose order across
// source files is not fixed.
ClassRegistry& registry() {
    static ClassRegistry r;
    return r;
}
}  // namespace

void AfxClassInit(CRuntimeClass* pNewClass) {
    if (!pNewClass) return;
    ClassRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.classes.push_back(pNewClass);
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (!lpszClassName) return nullptr;
    ClassRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // With duplicate names the record registered first wins.
    for (CRuntimeClass* c : r.classes)
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject) return nullptr;
    return m_pfnCreateObject();
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
    CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    // Compares record addresses, not names, up to the null base of CObject. A class counts as
    // derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass) return TRUE;
    return FALSE;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

void CObject::Serialize(CArchive&) {}
