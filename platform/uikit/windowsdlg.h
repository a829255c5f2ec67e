// The kit's windows dialog: the open document windows of an MDI frame by
// their titles, to activate one or to close those chosen. Closing goes the
// way of the window's close box, so a modified document asks to be saved
// and may keep its window open.
#pragma once

#include <vector>

#include "afxcmn.h"
#include "afxdlgs.h"

class CBCGPWindowsManagerDlg : public CDialog {
public:
    enum { IDD = 30721 };
    enum { IDC_WINDOWS_LIST = 1001, IDC_WINDOWS_ACTIVATE = 1002, IDC_WINDOWS_CLOSE = 1003 };

    explicit CBCGPWindowsManagerDlg(CMDIFrameWnd* pMDIFrame);
    // The dialog's template (added to the resources when they lack it).
    static AFX_DLGTEMPLATE Template();

    BOOL OnInitDialog() override;
    // The list again from the frame's document windows, the active one
    // first and selected, then the others from the last active back.
    void FillList();
    // The first selected window becomes the active one and the dialog ends.
    afx_msg void OnActivate();
    // Every selected window gets its close box's message; the list is made
    // again from the windows still open.
    afx_msg void OnCloseWindows();
    CListBox* GetList() { return dynamic_cast<CListBox*>(GetDlgItem(IDC_WINDOWS_LIST)); }

    CMDIFrameWnd* m_pMDIFrame;
    std::vector<CMDIChildWnd*> m_windows; // in the list's order

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CMDIChildWnd*> Selected();
};
