/*
 * Fills the hooks of the base application with this program's own parts: the main frame, the
 * document template, the About and file association dialogs and the open dialog. The factories
 * return new objects to their caller, while the selection and button hooks pass their calls on to
 * the main frame. Those two reach it through m_pMainWnd and do nothing while that is not a
 * CMainFrame.
 */
#include "app/morvalenapp.h"

#include <memory>

#include "app/aboutdlg.h"
#include "app/childframe.h"
#include "app/filetypes.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/prevfiledia.h"
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"

BEGIN_MESSAGE_MAP(CMorvalenApp, CQentXPApp)
    ON_COMMAND(ID_APP_ABOUT, &CMorvalenApp::OnAppAbout)
END_MESSAGE_MAP()

CFrameWnd* CMorvalenApp::CreateMainFrame() {
    auto* pFrame = new CMainFrame;
    // LoadFrame creates the window and so runs its creation handlers, which is why the settings
    // are set first.
    pFrame->m_pSettings = m_pDefault;
    if (!pFrame->LoadFrame(kMainFrameId, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        // Without a window nothing else would free the frame, so that case needs the plain delete.
        if (pFrame->m_hWnd) pFrame->DestroyWindow();   // deletes it
        else delete pFrame;
        return nullptr;
    }
    return pFrame;
}

CDocTemplate* CMorvalenApp::CreateDocTemplate() {
    return new CMultiDocTemplate(kDocTemplateId, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame),
                                 RUNTIME_CLASS(CQentXPView));
}

void CMorvalenApp::ResetSelectionInfo() {
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) frame->m_selection.Reset();
}

void CMorvalenApp::OnLeftButtonPress() {
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) frame->m_objectsTab.OnLeftButtonPress();
}

void CMorvalenApp::OnAppAbout() {
    RegisterAboutBitmaps(ProgramFolder() + "about/");
    CAboutDlg dlg;
    dlg.DoModal();
}
void CMorvalenApp::CheckFileAssociations(BOOL bAssocInited) {
    CDFileTypes dlg(m_pDefault, m_pMainWnd);
    dlg.m_bCheckOnly = bAssocInited;
    dlg.DoModal();
}

CFileDialog* CMorvalenApp::CreateOpenDialog() {
    // The framework's open dialog of start-up gives the flags and the filter.
    std::unique_ptr<CFileDialog> plain(CQentXPApp::CreateOpenDialog());
    auto* dlg = new CPrevFileDia(TRUE, nullptr, nullptr, plain->m_ofn.Flags, nullptr, m_pMainWnd, m_pDefault);
    dlg->m_filters = plain->m_filters;
    return dlg;
}
