// The two error dialogs: a file that opens as no document kind, and an
// exception that escaped the message loop.
#pragma once

#include "document/dialogs/easysize.h"

// "Can't read the file:" over the path (centred), with OK. Resizable: the
// path stretches with the width, OK and the label stay centred. The
// display's bell sounds when it opens.
class CDCantReadFile : public CResizableDialog {
    DECLARE_DYNAMIC(CDCantReadFile)
public:
    enum { IDD = 610, IDC_LABEL = 1148, IDC_PATH = 1274 };
    explicit CDCantReadFile(CWnd* pParent = nullptr);

    CString m_strPath;

    // The layout table (rows of OK, the path and the label).
    static CLayoutRow* Layout();

protected:
    CLayoutRow* LayoutTable() override { return Layout(); }
    LPCTSTR LayoutKeyName() const override { return "CDCantReadFile"; }
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// "A serious exception error has happened, and the program has to exit."
// with the bitmap 609: IDOK saves the current work, IDCANCEL exits.
class CDExceptionError : public CBCGPDialog {
    DECLARE_DYNAMIC(CDExceptionError)
public:
    enum { IDD = 608, IDB_PICTURE = 609, IDC_PICTURE = 1000, IDC_TEXT = 1001 };
    explicit CDExceptionError(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

// The templates, registered by the constructors when missing.
AFX_DLGTEMPLATE CantReadFileTemplate();
AFX_DLGTEMPLATE ExceptionErrorTemplate();
