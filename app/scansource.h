// The scan source command's own chooser: a list of the devices the scanner
// layer finds, the current source selected; OK (or a double click) takes the
// selected one.
#pragma once

#include <vector>

#include "afxcmn.h"
#include "afxwin.h"
#include "app/qentxpapp.h"

class CScanSourceDlg : public CDialog {
    DECLARE_DYNAMIC(CScanSourceDlg)
public:
    enum { IDD = 7101 };
    enum { IDC_SOURCES = 1001 };
    CScanSourceDlg(const std::vector<CString>& names, int current, CWnd* parent = nullptr);
    // After IDOK: the chosen name's index (-1 when none was selected).
    int m_nChoice = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CString> m_names;
    int m_nCurrent;
    CListBox m_list;
};

// The chooser the program uses: the dialog above, over the main window.
class CScanSourceDialogChooser : public IScanSourceChooser {
public:
    int Choose(const std::vector<CString>& names) override;
};
