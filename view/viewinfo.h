// The document information dialogs as the view opens them: the font and
// x-ref mapping of a CAD drawing, and the document's properties.
#pragma once

#include "document/dialogs/docinfo.h"

class CQentXPDoc;
class CWnd;

// The rows of the document's DWG host (kind 3), else of its DGN host (kind
// 7); both empty for other documents.
void GetFontXrefRows(CQentXPDoc* doc, CMappingRows& fonts, CMappingRows& xrefs);
// The facts of the loaded DWG or DGN drawing behind the document; FALSE when
// there is none.
BOOL GetCadFacts(CQentXPDoc* doc, CCadFacts& facts);
// The modal dialogs.
void ShowFontXrefMapping(CQentXPDoc* doc, CWnd* parent);
void ShowDocumentProperties(CQentXPDoc* doc, CWnd* parent);
