// What the CAD exchange asks of the layers above it: the program's answers to
// the questions its writers put to the user. The Save As dialogs implement it
// and register it with SetCadExchangeHost; until then, and in tests, the
// defaults answer.
#pragma once

#include "platform/winapi/hostslot.h"

class ICadExchangeHost {
public:
    virtual ~ICadExchangeHost() = default;
    // The curve entity of Bezier curves in an IGES file: 112 (parametric
    // spline) or 126 (rational B-spline); 0 when the user cancels. The
    // default answers the preselected 126.
    virtual int AskIgesCurveType() { return 126; }
};

// The registered host; never null (the default when none is set).
ICadExchangeHost& GetCadExchangeHost();
// Registers a host (null restores the default); returns the previous one. The
// caller keeps ownership.
ICadExchangeHost* SetCadExchangeHost(ICadExchangeHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedCadExchangeHost = CScopedSetter<ICadExchangeHost*, &SetCadExchangeHost>;
