/*
 * Keeps one printer for the whole process behind a lock and offers a dialog that edits a private
 * copy of it. The first read fills the slot with the default device, a set replaces it, and a
 * reset empties it so that the next read asks for the default again. The dialog takes its copy on
 * construction, lists the devices when it opens and completes the copy on OK. It does not store
 * the result: the caller hands m_printer to AfxSetAppPrinter.
 */
#include "afxprint.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::mutex g_lock;
std::unique_ptr<PRINTERDEVICE> g_printer;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

}  // namespace

// The reference points into the object g_printer owns, so it lasts only until the next set or
// reset. Copy the device to keep it longer, as the dialog does.
const PRINTERDEVICE& AfxGetAppPrinter() {
    std::lock_guard<std::mutex> l(g_lock);
    if (!g_printer) g_printer = std::make_unique<PRINTERDEVICE>(GetDefaultPrinterDevice());
    return *g_printer;
}

void AfxSetAppPrinter(const PRINTERDEVICE& printer) {
    std::lock_guard<std::mutex> l(g_lock);
    // The copy is built before the old object is destroyed, so printer may be the reference
    // AfxGetAppPrinter returned.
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
    // A template already registered under IDD is kept, so a program can bring its own layout as
    // long as it uses the same control ids.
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
        // Rows are added in m_list order and the template's combo box has no CBS_SORT, so a row's
        // index is also its index in m_list. OnSelectPrinter relies on this.
        printers->AddString(m_list[i].name.c_str());
        if (m_list[i].name == m_printer.name) current = static_cast<int>(i);
    }
    printers->SetCurSel(current);
    ShowPrinter();
    return TRUE;
}

// The paper list is the printer's own: a queue's supported media, the file
// printers' paper table. The current paper stays choosable also when the
// list does not hold it (a printer set by the program with a paper of its own).
void CPrintDialog::ShowPrinter() {
    auto* papers = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER));
    m_papers = m_printer.papers;
    const auto same = [&](const PRINTERPAPER& p) { return p.name == m_printer.paper; };
    if (std::none_of(m_papers.begin(), m_papers.end(), same)) {
        PRINTERPAPER current;
        current.name = current.label = m_printer.paper;
        current.width = m_printer.paperWidth;
        current.height = m_printer.paperHeight;
        // The added paper goes in front as row 0. A paper without a name gets no row.
        if (!current.name.empty()) m_papers.insert(m_papers.begin(), current);
    }
    papers->ResetContent();
    // Stays 0 without a match, which happens only when the printer's paper has no name. The first
    // paper is then selected, and OK stores it.
    int at = 0;
    for (size_t i = 0; i < m_papers.size(); ++i) {
        papers->AddString(m_papers[i].label.c_str());
        if (same(m_papers[i])) at = static_cast<int>(i);
    }
    papers->SetCurSel(m_papers.empty() ? -1 : at);
    CheckRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE, m_printer.orientation == 2 ? IDC_LANDSCAPE : IDC_PORTRAIT);
}

void CPrintDialog::OnSelectPrinter() {
    const int i = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER))->GetCurSel();
    // GetCurSel gives -1 when no row is selected.
    if (i < 0 || i >= static_cast<int>(m_list.size())) return;
    // The whole device is replaced, so paper and orientation chosen for the previous printer are
    // dropped in favour of the new one's own.
    m_printer = m_list[static_cast<size_t>(i)];
    ShowPrinter();
}

void CPrintDialog::OnOK() {
    const int paper = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER))->GetCurSel();
    // With an empty paper list nothing is selected and the printer's paper stays as it was.
    // Otherwise name, width and height are taken together from one row, so they cannot disagree.
    if (paper >= 0 && paper < static_cast<int>(m_papers.size())) {
        const PRINTERPAPER& p = m_papers[static_cast<size_t>(paper)];
        m_printer.paper = p.name;
        m_printer.paperWidth = p.width;
        m_printer.paperHeight = p.height;
    }
    m_printer.orientation = GetCheckedRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE) == IDC_LANDSCAPE ? 2 : 1;
    CDialog::OnOK();
}
