// Services that the vectoriser needs from the layers above it: the main
// window's status text and progress. The program shell registers its main
// frame at start-up; until then, and in tests, the default has no main frame
// and shows nothing. Escape is polled through the platform's key state
// (GetAsyncKeyState), and only while there is a main frame.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"

class IVectorizeHost {
public:
    virtual ~IVectorizeHost() = default;
    // Without a main frame no status, progress or Escape check happens.
    virtual bool HasMainFrame() { return false; }
    virtual void SetStatusTextId(UINT id) {}
    // An empty text clears the status.
    virtual void SetStatusText(const CString& text) {}
    // A percentage; 0 removes the progress.
    virtual void SetProgress(int percent) {}
};

// The registered host; never null (the default when none is set).
IVectorizeHost& GetVectorizeHost();
// Registers a host (null restores the default); returns the previous one (null
// for the default). The caller keeps ownership.
IVectorizeHost* SetVectorizeHost(IVectorizeHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedVectorizeHost = CScopedSetter<IVectorizeHost*, &SetVectorizeHost>;
