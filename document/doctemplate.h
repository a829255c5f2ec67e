// Template 129: the document class with the child frame and view classes the
// shell and the view give. The start-up calls it from its template step.
#pragma once

#include "afxwin.h"

constexpr UINT kDocumentTemplateId = 129;

// A new multi-document template of CQentXPDoc with the frame and view
// classes (the caller registers it with AddDocTemplate and owns it then).
CDocTemplate* CreateDocumentTemplate(CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
