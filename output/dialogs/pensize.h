// CDPensize: the "Pen width" dialog (template 212). It shows the program's
// pen table ("ProgramDefault") as 254 rows, each a width "%.2lf mm" with the
// pen's colour and number. A row's width is edited in place (0 to 5 mm);
// "Read in..." reads a pen file or plot style table, "Save..." writes a pen
// file, OK stores the table in the settings. Cancel leaves the settings as
// they were, also after "Read in...".
#pragma once

#include <memory>

#include "cadexchange/pentable.h"
#include "common/dialogs/dlgcolor.h"

class CTDwg;

class CDPensize : public CProgramDialog {
    DECLARE_DYNAMIC(CDPensize)
public:
    enum { IDD = 212 };
    enum { IDC_LIST = 1023, IDC_SAVE = 3, IDC_READ = 4, IDC_EDIT = 5 };
    explicit CDPensize(CWnd* parent = nullptr);
    ~CDPensize() override;

    // The edited table; after IDOK it is the one stored.
    CPenTable& GetPenTable() { return *m_pPens; }

    // The width in 1/100 mm a typed text gives: trunc(value x 100 + 0.5), a
    // text that is no number reading as 0; -1 for a value below 0 or above 5.
    static int ParseWidth(const CString& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnEdit();
    afx_msg void OnRead();
    afx_msg void OnSave();
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void RefreshWidths();

    std::unique_ptr<CTDwg> m_pDwg;
    std::unique_ptr<CPenTable> m_pPens;
    CListCtrl m_list;
    CImageList m_images;
};

AFX_DLGTEMPLATE PensizeTemplate();
