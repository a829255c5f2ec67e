// Graphics objects behind GDI handles (HRGN, HPEN, HBRUSH, ...).
//
// Every handle the graphics layer hands out points at a GdiObject. Live objects
// are kept in a table, so that a stale or foreign handle is refused (FALSE,
// NULL, ERROR) rather than followed.
#pragma once

#include "wintypes.h"

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

namespace morvalen::gdi {

class GdiObject {
public:
    explicit GdiObject(DWORD type);
    virtual ~GdiObject();
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    DWORD Type() const { return type_; }
    // The handle of this object, as the handle type the caller wants.
    template <typename H> H Handle() const { return reinterpret_cast<H>(const_cast<GdiObject*>(this)); }

    // The live object behind a handle, or null when the handle is unknown or of
    // another type (type 0 accepts every type).
    static GdiObject* FromHandle(const void* handle, DWORD type = 0);

private:
    DWORD type_;
};

}  // namespace morvalen::gdi

// Deletes the object behind any GDI handle; FALSE for an unknown handle.
BOOL DeleteObject(const void* hObject);
// OBJ_* type of the object behind a handle, 0 for an unknown handle.
DWORD GetObjectType(const void* hObject);

// Owner of one GDI handle, deleted with the wrapper unless detached.
class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};
