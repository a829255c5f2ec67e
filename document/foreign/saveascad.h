// The Save As writers that need the drawing hosts: DXF through a drawing
// built (or read back) here, DWG and DWF refused before anything is written,
// DGN through the document's DGN host, and the option pages and the "Save
// raster" choice. The program's Save As host derives from it and adds the
// view.
#pragma once

#include "cadexchange/cadexchangehost.h"
#include "document/saveas.h"

class CSaveAsCadHost : public ISaveAsHost {
public:
    std::vector<CSaveAsDwgRow> GetDwgRows() override;
    // A drawing read from a DXF file starts Save As at its DXF version.
    int GetSourceDwgCode(CQentXPDoc* doc) override;
    BOOL WriteCad(CQentXPDoc* doc, const CSaveAsFT& entry, const CString& path, const CString& target,
                  const CSaveAsValues& values, const CSaveAsShown& shown, CString& error, BOOL& cancelled) override;
    BOOL WriteDgn(CQentXPDoc* doc, const CString& path, CString& error) override;
    int ShowOptionPage(CQentXPDoc* doc, const CSaveAsFT& entry, CSaveAsValues& values, const CString& initialName,
                       const CString& target) override;
    BOOL ChooseRasterPages(int& choice, const CString& example, BOOL oneFile) override;
    // The DWG document's drawing in another version, "Include vectors"
    // checked by default when there are vectors; both writes go through a
    // temporary file and each failure is shown.
    void SaveDwgAs(CQentXPDoc* doc) override;
};

// The writers' questions answered by the Save As dialogs: the IGES curve
// type by "Settings for IGES export" (0 on Cancel, which ends the export).
class CSaveAsCadQuestions : public ICadExchangeHost {
public:
    int AskIgesCurveType() override;
};
