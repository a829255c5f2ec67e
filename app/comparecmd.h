// The command "Compare drawing" (33101) of the main frame: the choice dialog,
// then either the manual adjustment document (seeded with the two drawings
// and tool 44) or both drawings rendered into 1-bit rasters of one size at
// 300 dpi (whole inches), aligned with "Fix origin", and compared.
#pragma once

#include "afxstr.h"
#include "atltypes.h"

class CQentXPDoc;
class CRaster;

struct CCompareChoice {
    CQentXPDoc* original = nullptr;
    CQentXPDoc* revision = nullptr;
    BOOL fixOrigin = FALSE;
    BOOL manual = FALSE;
};

class CCompareCommand {
public:
    virtual ~CCompareCommand() = default;
    // The dialog, then Compare; nothing when it is cancelled.
    void Run();
    // FALSE when nothing was opened (a render failed and its reason was shown).
    BOOL Compare(const CCompareChoice& choice);

    // What the last comparison rendered: the pixel frame in whole inches and
    // the size of both rasters.
    CSize m_frame;
    CSize m_rendered;

protected:
    // The choice dialog; FALSE when cancelled.
    virtual BOOL Choose(CCompareChoice& choice);
    virtual CRaster* Render(CQentXPDoc* doc, int w, int h, const CRect& world, CString* error);
    virtual void ShowError(const CString& text);
    // The application's New with the seed pending.
    virtual void RunNew();
};
