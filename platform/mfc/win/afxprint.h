// The application's printer and its print-setup dialog. The printer starts as
// the default one (the scheduler's default queue, else the PDF file printer)
// and is read when first asked for; print setup changes it.
#pragma once

#include "afxcmn.h"
#include "afxdlgs.h"
#include "afxwin.h"
#include "platform/gdi/printers.h"

// The application's printer defaults as the platform gives them: device,
// port, orientation (1 portrait, 2 landscape) and paper.
struct AFX_PRINTERDEFAULTS {
    CString strDevice;
    CString strPort;
    int nOrientation = 1;
    CString strPaper;
    int nPaperWidth = 0, nPaperHeight = 0;  // 1/100 mm, portrait
};

const PRINTERDEVICE& AfxGetAppPrinter();
void AfxSetAppPrinter(const PRINTERDEVICE& printer);
// Forgets the printer: the next question reads the default again.
void AfxResetAppPrinter();
BOOL AfxGetPrinterDeviceDefaults(AFX_PRINTERDEFAULTS* defaults);
// A print DC on the application's printer, attached to dc.
BOOL AfxCreatePrinterDC(CDC& dc);

// Flags of the print dialog.
#define PD_PRINTSETUP 0x00000040
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_HIDEPRINTTOFILE 0x00100000

// The print-setup dialog: printer, paper and orientation, starting from the
// application's printer. After IDOK m_printer holds the choice; the caller
// makes it the application's printer.
class CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    enum { IDD = 1538 };
    enum { IDC_PRINTER = 1139, IDC_PAPER = 1137, IDC_PORTRAIT = 1056, IDC_LANDSCAPE = 1057 };
    explicit CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);

    CString GetDeviceName() const { return CString(m_printer.name.c_str()); }
    CString GetPortName() const { return CString(m_printer.port.c_str()); }

    struct {
        DWORD Flags = 0;
    } m_pd;
    PRINTERDEVICE m_printer;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectPrinter();
    DECLARE_MESSAGE_MAP()

private:
    void ShowPrinter();
    std::vector<PRINTERDEVICE> m_list;
    std::vector<PRINTERPAPER> m_papers;  // the paper list's rows
};

AFX_DLGTEMPLATE PrintSetupTemplate();
