#include "afxprint.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::mutex g_lock;
std::unique_ptr<PRINTERDEVICE> g_printer;

// The paper sizes print setup offers (1/100 mm, portrait).
struct Paper {
    const char* name;
    const char* label;
    int width, height;
};
constexpr Paper kPapers[] = {
    {"iso_a5_148x210mm", "A5", 14800, 21000},         {"iso_a4_210x297mm", "A4", 21000, 29700},
    {"iso_a3_297x420mm", "A3", 29700, 42000},         {"na_letter_8.5x11in", "Letter", 21590, 27940},
    {"na_legal_8.5x14in", "Legal", 21590, 35560},
};

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

}  // namespace

const PRINTERDEVICE& AfxGetAppPrinter() {
    std::lock_guard<std::mutex> l(g_lock);
    if (!g_printer) g_printer = std::make_unique<PRINTERDEVICE>(GetDefaultPrinterDevice());
    return *g_printer;
}

void AfxSetAppPrinter(const PRINTERDEVICE& printer) {
    std::lock_guard<std::mutex> l(g_lock);
    g_printer = std::make_unique<PRINTERDEVICE>(printer);
}

void AfxResetAppPrinter() {
    std::lock_guard<std::mutex> l(g_lock);
    g_printer.reset();
}

BOOL AfxGetPrinterDeviceDefaults(AFX_PRINTERDEFAULTS* d) {
    if (!d) return FALSE;
    const PRINTERDEVICE& p = AfxGetAppPrinter();
    d->strDevice = p.name.c_str();
    d->strPort = p.port.c_str();
    d->nOrientation = p.orientation;
    d->strPaper = p.paper.c_str();
    d->nPaperWidth = p.paperWidth;
    d->nPaperHeight = p.paperHeight;
    return TRUE;
}

BOOL AfxCreatePrinterDC(CDC& dc) {
    HDC h = CreatePrinterDeviceDC(AfxGetAppPrinter());
    if (!h) return FALSE;
    return dc.Attach(h);
}

AFX_DLGTEMPLATE PrintSetupTemplate() {
    using D = CPrintDialog;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Print Setup";
    t.size = CSize(240, 116);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "&Printer:", 7, 9, 40, 8),
        Ctl(D::IDC_PRINTER, AfxCtl::ComboBox, "", 50, 7, 183, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
        Ctl(IDC_STATIC, AfxCtl::Static, "Paper si&ze:", 7, 28, 40, 8),
        Ctl(D::IDC_PAPER, AfxCtl::ComboBox, "", 50, 26, 183, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Orientation", 7, 46, 226, 40),
        Ctl(D::IDC_PORTRAIT, AfxCtl::RadioButton, "P&ortrait", 15, 58, 80, 10, WS_TABSTOP | WS_GROUP),
        Ctl(D::IDC_LANDSCAPE, AfxCtl::RadioButton, "L&andscape", 15, 71, 80, 10),
        Ctl(IDOK, AfxCtl::Button, "OK", 129, 95, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 183, 95, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

BEGIN_MESSAGE_MAP(CPrintDialog, CDialog)
    ON_CBN_SELCHANGE(IDC_PRINTER, &CPrintDialog::OnSelectPrinter)
END_MESSAGE_MAP()

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(PrintSetupTemplate());
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    m_printer = AfxGetAppPrinter();
}

BOOL CPrintDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list = EnumPrinterDevices();
    auto* printers = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER));
    int current = 0;
    for (size_t i = 0; i < m_list.size(); ++i) {
        printers->AddString(m_list[i].name.c_str());
        if (m_list[i].name == m_printer.name) current = static_cast<int>(i);
    }
    printers->SetCurSel(current);
    auto* papers = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER));
    for (const Paper& p : kPapers) papers->AddString(p.label);
    ShowPrinter();
    return TRUE;
}

void CPrintDialog::ShowPrinter() {
    auto* papers = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER));
    int at = -1;
    for (size_t i = 0; i < std::size(kPapers); ++i)
        if (m_printer.paper == kPapers[i].name) at = static_cast<int>(i);
    if (at < 0) {
        // A queue's own medium stays choosable under its name.
        at = papers->GetCount();
        if (papers->FindStringExact(-1, m_printer.paper.c_str()) < 0) papers->AddString(m_printer.paper.c_str());
        at = papers->FindStringExact(-1, m_printer.paper.c_str());
    }
    papers->SetCurSel(at);
    CheckRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE, m_printer.orientation == 2 ? IDC_LANDSCAPE : IDC_PORTRAIT);
}

void CPrintDialog::OnSelectPrinter() {
    const int i = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER))->GetCurSel();
    if (i < 0 || i >= static_cast<int>(m_list.size())) return;
    m_printer = m_list[static_cast<size_t>(i)];
    ShowPrinter();
}

void CPrintDialog::OnOK() {
    const int paper = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER))->GetCurSel();
    if (paper >= 0 && paper < static_cast<int>(std::size(kPapers))) {
        m_printer.paper = kPapers[paper].name;
        m_printer.paperWidth = kPapers[paper].width;
        m_printer.paperHeight = kPapers[paper].height;
    }
    m_printer.orientation = GetCheckedRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE) == IDC_LANDSCAPE ? 2 : 1;
    CDialog::OnOK();
}
