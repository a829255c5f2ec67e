// A raster file saved beside the file it replaces while another holder still
// had the original: the new file waits under its own name until Apply can
// rename it over the original in one step. The kept file is never deleted.
//
// The application keeps at most one (CArxApp::m_pPendingRename); the frame
// timer tries it each tick outside commands, the unload once more, and one
// still failing then is named on the command line with both paths.
#pragma once

#include "afxstr.h"
#include "platform/acadhost/acdb.h"
#include "wintypes.h"

class CPendingRename {
public:
    // defId: the definition of this drawing that shows the target; Apply
    // lets go of the file while it renames and loads it again.
    CPendingRename(const CString& newFile, const CString& target, const AcDbObjectId& defId = AcDbObjectId())
        : m_strNew(newFile), m_strTarget(target), m_defId(defId) {}
    // TRUE once the new file has replaced the target; FALSE keeps it pending.
    BOOL Apply();
    const CString& NewFile() const { return m_strNew; }
    const CString& Target() const { return m_strTarget; }

private:
    CString m_strNew, m_strTarget;
    AcDbObjectId m_defId;
};

// The frame timer's step: the pending rename applied and dropped when it
// succeeds; nothing while one is being applied (re-entry from a modal loop).
void ApplyPendingRename();
// The unload's step: applied once more and dropped; one still failing is
// named on the command line with both paths.
void ApplyPendingRenameAtUnload();
