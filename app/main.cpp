// Morvalen: the application object runs the program (app/qentxpapp.h). Its
// template 129 makes the program's document (document/qentxpdoc.h); while no
// main window shows a document yet, each file the command line names opens
// as a document that reports what it holds (kind, pages, layers, entities,
// raster).
#include <cstdio>

#include "afx.h"
#include "afxwin.h"
#include "app/qentxpapp.h"
#include "document/docreport.h"
#include "document/qentxpdoc.h"

namespace {

// The document, with the report of what it opened.
class CReportedDoc : public CQentXPDoc {
    DECLARE_DYNCREATE(CReportedDoc)
public:
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override {
        return OpenAndReport(*this, lpszPathName, stdout, stderr);
    }
};
IMPLEMENT_DYNCREATE(CReportedDoc, CQentXPDoc)

class CMorvalenApp : public CQentXPApp {
protected:
    CDocTemplate* CreateDocTemplate() override {
        CDocTemplate* pTemplate = CQentXPApp::CreateDocTemplate();
        pTemplate->m_pDocClass = RUNTIME_CLASS(CReportedDoc);
        return pTemplate;
    }
};

}  // namespace

int main(int argc, char** argv) {
    CMorvalenApp app;
    app.SetCommandLine(argc, argv);
    return AfxWinMain(&app);
}
