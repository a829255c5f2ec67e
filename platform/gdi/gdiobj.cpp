#include "platform/gdi/gdiobj.h"

#include <mutex>
#include <unordered_set>

namespace morvalen::gdi {
namespace {
std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
std::unordered_set<const GdiObject*>& Table() {
    static auto* t = new std::unordered_set<const GdiObject*>();
    return *t;
}
}  // namespace

GdiObject::GdiObject(DWORD type) : type_(type) {
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().insert(this);
}

GdiObject::~GdiObject() {
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().erase(this);
}

GdiObject* GdiObject::FromHandle(const void* handle, DWORD type) {
    if (!handle) return nullptr;
    auto* obj = static_cast<const GdiObject*>(handle);
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!Table().count(obj)) return nullptr;
    if (type != 0 && obj->type_ != type) return nullptr;
    return const_cast<GdiObject*>(obj);
}

}  // namespace morvalen::gdi

BOOL DeleteObject(const void* hObject) {
    morvalen::gdi::GdiObject* obj = morvalen::gdi::GdiObject::FromHandle(hObject);
    if (!obj) return FALSE;
    delete obj;
    return TRUE;
}

DWORD GetObjectType(const void* hObject) {
    morvalen::gdi::GdiObject* obj = morvalen::gdi::GdiObject::FromHandle(hObject);
    return obj ? obj->Type() : 0;
}

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (!hObject) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}
