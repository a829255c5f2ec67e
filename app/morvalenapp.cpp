#include "app/morvalenapp.h"

#include "app/childframe.h"
#include "app/mainframe.h"
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"

CFrameWnd* CMorvalenApp::CreateMainFrame() {
    auto* pFrame = new CMainFrame;
    pFrame->m_pSettings = m_pDefault;
    if (!pFrame->LoadFrame(kMainFrameId, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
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
