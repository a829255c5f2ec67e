// Services that common/ needs from the layers above it: the program's message
// box and the window framework's per-thread handle map. The program shell
// registers an implementation at start-up; until then, and in tests, the
// defaults below stand in.
#pragma once

#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class ICommonHost {
public:
    virtual ~ICommonHost() = default;
    // A message of the raster request protocol in an OK message box; the
    // default writes the text and a line end to stderr.
    virtual void ShowMessage(LPCTSTR text);
    // The calling thread's window-handle map, which CTThreadParam hands from
    // the thread that starts a worker to the worker. The default keeps one
    // pointer per thread (null until set).
    virtual void* GetThreadHandleMap();
    virtual void SetThreadHandleMap(void* map);
};

// The registered host; never null (the default when none is set).
ICommonHost& GetCommonHost();
// Registers a host (null restores the default); returns the previous one (null
// for the default). The caller keeps ownership.
ICommonHost* SetCommonHost(ICommonHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedCommonHost = CScopedSetter<ICommonHost*, &SetCommonHost>;
