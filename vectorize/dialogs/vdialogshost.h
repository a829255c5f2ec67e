// What the vectorisation dialogs ask of the dialogs above them: the layer
// rule editor. Start-up registers the output dialogs' editor; until then, and
// in tests without one, editing a rule does nothing.
#pragma once

#include "afxwin.h"
#include "platform/winapi/hostslot.h"

class CVLayer;

class IVectorizeDialogsHost {
public:
    virtual ~IVectorizeDialogsHost() = default;
    // Edits a layer rule and its name modally. TRUE after OK (name and rule
    // written), FALSE when cancelled (both unchanged).
    virtual BOOL EditLayerRule(CWnd* pParent, CString& name, CVLayer& rule) { return FALSE; }
};

IVectorizeDialogsHost& GetVectorizeDialogsHost();
IVectorizeDialogsHost* SetVectorizeDialogsHost(IVectorizeDialogsHost* host);
using ScopedVectorizeDialogsHost = CScopedSetter<IVectorizeDialogsHost*, &SetVectorizeDialogsHost>;
