// Template 129 (see doctemplate.h).
#include "document/doctemplate.h"

#include "document/qentxpdoc.h"

// RUNTIME_CLASS names a static member of CQentXPDoc, so the complete class is needed here.
CDocTemplate* CreateDocumentTemplate(CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass) {
    return new CMultiDocTemplate(kDocumentTemplateId, RUNTIME_CLASS(CQentXPDoc), pFrameClass, pViewClass);
}
