// The assembled program: the application object with the program's main
// frame and document template.
#pragma once

#include "app/qentxpapp.h"

class CMorvalenApp : public CQentXPApp {
public:
    // The main frame's selection summary takes its reset values.
    void ResetSelectionInfo() override;
    // The main frame's context tab counts the press.
    void OnLeftButtonPress() override;

protected:
    // The main frame 128 with the program settings, loaded; null when it
    // cannot be loaded.
    CFrameWnd* CreateMainFrame() override;
    // Template 129: the program's document in a child frame with its view.
    CDocTemplate* CreateDocTemplate() override;

    // About (57664): the About dialog with its pictures from "about/" beside the program.
    afx_msg void OnAppAbout();
    DECLARE_MESSAGE_MAP()
    // The file associations dialog in its start-up mode (check only when the
    // associations were initialised before).
    void CheckFileAssociations(BOOL bAssocInited) override;
    // The open dialog with its preview.
    CFileDialog* CreateOpenDialog() override;
};
