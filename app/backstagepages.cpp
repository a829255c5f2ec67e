/*
 * Builds the dialog templates of the backstage pages in code and connects their buttons to the
 * main window's commands. A command table gives a page its rows, and the command id serves as
 * control id, as message map key and as the WM_COMMAND sent in the end. The page constructors
 * register the templates, so they are in the resource table before a dialog is created.
 * OnInitDialog then anchors the controls and fetches the ribbon icons, and a click goes through
 * RunCommand. The recent files page has no table: it attaches the kit's list to its list box.
 */
#include "app/backstagepages.h"

#include "afxcmn.h"
#include "app/frameutil.h"
#include "app/mainframe.h"
#include "platform/gdi/dc.h"

IMPLEMENT_DYNAMIC(CBackStagePage, CBCGPDialog)
IMPLEMENT_DYNCREATE(CBackStagePagePdf, CBackStagePage)
IMPLEMENT_DYNCREATE(CBackStagePagePrint, CBackStagePage)
IMPLEMENT_DYNCREATE(CBackStagePageScanner, CBackStagePage)
IMPLEMENT_DYNCREATE(CBackStagePageRecentFiles, CBCGPDialog)

namespace {

// The table is built on the first call and then shared, so that the template and the page
// constructor read the same rows. A new row needs the same id in the page's message map and in its
// click handler.
const std::vector<CBackStageCommand>& PdfCommands() {
    static const std::vector<CBackStageCommand> c = {
        {33079, "Save as file...", 20130, "Save as file", "Save currents document and redlines, as a PDF-file"},
        {33081, "Send as e-mail...", 20084, "Send as e-mail", "Send currents document and redlines, as e mail."},
        {33103, "PDF settings...", 20138, "PDF settings", "Settings for PDF export"},
    };
    return c;
}
const std::vector<CBackStageCommand>& PrintCommands() {
    static const std::vector<CBackStageCommand> c = {
        {57607, "Print...", 20105, "Print", "Print current document"},
        {311, "Print all...", 20105, "Print all", "Print all opened documents"},
        {57609, "Preview...", 20102, "Preview", "Preview the print of the current document"},
        {57606, "Printer settings...", 20138, "Printer settings", "Change printer and printer settings"},
    };
    return c;
}
const std::vector<CBackStageCommand>& ScannerCommands() {
    static const std::vector<CBackStageCommand> c = {
        {33018, "Use built in interface...", 20134, "Built in", "Read picture from TWAIN source"},
        {32792, "Use the manufactories interface...", 20134, "Manufactories", "Read picture from TWAIN source"},
        {32790, "Select source...", 20138, "Select source", "Select TWAIN source"},
    };
    return c;
}

// The rules above the rows, and the title and description labels of the rows.
constexpr int kRules[] = {1027, 1028, 1029, 1033};
constexpr int kTitles[] = {1160, 1161, 1162, 1163};
constexpr int kDescriptions[] = {1165, 1024, 1026, 1025};
constexpr int kRowHeight = 62;

// The page grows with the number of commands: three rows give a height of 40 + 3 * 62 = 226. Row 1
// starts at y = 32 + 62 = 94, so its button runs from 100 to 149 and the next rule lies at 156.
AFX_DLGTEMPLATE ButtonPageTemplate(UINT id, int headingID, const char* heading, const std::vector<CBackStageCommand>& commands) {
    AFX_DLGTEMPLATE t;
    t.id = id;
    t.style = WS_CHILD | WS_VISIBLE;
    t.size = CSize(320, 40 + kRowHeight * static_cast<int>(commands.size()));
    t.items.push_back(AfxDlgItem(headingID, AfxCtl::Static, heading, 10, 10, 300, 14, SS_LEFT));
    // The three id arrays hold four entries each, which bounds the loop. A fifth command first
    // needs another id in kRules, kTitles and kDescriptions.
    for (size_t i = 0; i < commands.size() && i < 4; ++i) {
        const CBackStageCommand& c = commands[i];
        const int y = 32 + kRowHeight * static_cast<int>(i);
        t.items.push_back(AfxDlgItem(kRules[i], AfxCtl::Static, "", 10, y, 300, 1, SS_LEFT));
        t.items.push_back(AfxDlgItem(static_cast<int>(c.id), AfxCtl::Button, c.text, 10, y + 6, 56, 49, BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP));
        t.items.push_back(AfxDlgItem(kTitles[i], AfxCtl::Static, c.title, 74, y + 10, 236, 10, SS_LEFT));
        t.items.push_back(AfxDlgItem(kDescriptions[i], AfxCtl::Static, c.description, 74, y + 24, 236, 20, SS_LEFT));
    }
    return t;
}

AFX_DLGTEMPLATE RecentFilesTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CBackStagePageRecentFiles::IDD;
    t.style = WS_CHILD | WS_VISIBLE;
    t.size = CSize(320, 220);
    // LBS_NOTIFY makes list 238 report double-clicks to the page; without it OnOpenRecent would
    // not be called.
    t.items = {
        AfxDlgItem(1031, AfxCtl::Static, "Recent documents", 10, 10, 300, 14, SS_LEFT),
        AfxDlgItem(1027, AfxCtl::Static, "", 10, 28, 300, 1, SS_LEFT),
        AfxDlgItem(238, AfxCtl::ListBox, "", 10, 34, 300, 176, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP),
    };
    return t;
}

// A 32-bit bitmap of the icon's pixels; null without an icon.
HBITMAP IconBitmap(HICON hIcon) {
    CSize size;
    const std::vector<DWORD>* px = hIcon ? AfxGetIconPixels(hIcon, &size) : nullptr;
    if (!px || size.cx <= 0 || size.cy <= 0) return nullptr;
    CBitmap bmp;
    if (!bmp.CreateBitmap(size.cx, size.cy, 1, 32, px->data())) return nullptr;
    // Detach gives the handle to the caller, who must delete it; otherwise the destructor of bmp
    // would destroy the bitmap on return.
    return reinterpret_cast<HBITMAP>(bmp.Detach());
}

// The main ribbon: the one of the backstage view holding the page, else the
// main frame's.
CBCGPRibbonBar* MainRibbon(CWnd* pPage) {
    if (auto* view = dynamic_cast<CBCGPRibbonBackstageView*>(pPage->GetParent()); view && view->GetRibbonBar())
        return view->GetRibbonBar();
    auto* pMain = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return pMain ? &pMain->m_wndRibbonBar : nullptr;
}

}  // namespace

// The page constructors call this, so the first page made registers the four templates, and later
// calls find the ids taken and add nothing.
void AddBackstageTemplates() {
    CResourceTable& res = AfxGetResources();
    if (!res.GetDialog(CBackStagePagePdf::IDD))
        res.AddDialog(ButtonPageTemplate(CBackStagePagePdf::IDD, 1053, "Create a PDF of the current document", PdfCommands()));
    if (!res.GetDialog(CBackStagePagePrint::IDD))
        res.AddDialog(ButtonPageTemplate(CBackStagePagePrint::IDD, 1031, "Print and preview documents", PrintCommands()));
    if (!res.GetDialog(CBackStagePageScanner::IDD))
        res.AddDialog(ButtonPageTemplate(CBackStagePageScanner::IDD, 1053, "Read a picture from the scanner", ScannerCommands()));
    if (!res.GetDialog(CBackStagePageRecentFiles::IDD)) res.AddDialog(RecentFilesTemplate());
}

// Button pages ---------------------------------------------------------------------

CBackStagePage::CBackStagePage(UINT nIDTemplate, std::vector<CBackStageCommand> commands)
    : CBCGPDialog(nIDTemplate), m_commands(std::move(commands)) {
    AddBackstageTemplates();
}

CBackStagePage::~CBackStagePage() {
    // The page owns the icons taken from the ribbon and the bitmaps made from them, so a handle
    // got from GetButtonIcon is good only as long as the page lives.
    for (auto& [id, h] : m_icons) DestroyIcon(h);
    for (HBITMAP h : m_bitmaps) ::DeleteObject(h);
}

BOOL CBackStagePage::OnInitDialog() {
    CBCGPDialog::OnInitDialog();
    // The heading, the rules and the descriptions grow with the page's width.
    EnableLayout();
    // One list serves the three button pages, so it names ids that a given page lacks: the heading
    // is 1053 or 1031, and a page of three rows has no 1033 or 1025.
    for (UINT id : {1053u, 1031u, 1027u, 1165u, 1028u, 1024u, 1029u, 1026u, 1033u, 1025u}) AddLayoutAnchor(id, TRUE);
    CBCGPRibbonBar* pRibbon = MainRibbon(this);
    for (const CBackStageCommand& c : m_commands) {
        HICON h = GetRibbonIcon(pRibbon, c.image);
        if (!h) continue;
        // Stored before the button is looked up, so GetButtonIcon finds the icon and the
        // destructor frees it even when no bitmap can be made. Ids within a table must differ, as
        // the map holds one icon per id.
        m_icons[c.id] = h;
        if (auto* button = dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(c.id)))) {
            HBITMAP bmp = IconBitmap(h);
            if (bmp) {
                m_bitmaps.push_back(bmp);
                button->SetBitmap(bmp);
            }
        }
    }
    return TRUE;
}

HICON CBackStagePage::GetButtonIcon(UINT nID) const {
    auto it = m_icons.find(nID);
    return it == m_icons.end() ? nullptr : it->second;
}

void CBackStagePage::RunCommand(UINT nID) {
    // The backstage closes first, so what the command opens comes up over the
    // main window; the page may be gone after the close.
    CWnd* pMain = AfxGetMainWnd();
    HWND hMain = pMain ? pMain->m_hWnd : nullptr;
    // SendMessage returns only after the close has been handled, and by then this object may be
    // deleted. From here on only the locals hMain and nID may be used, no member.
    if (CWnd* pParent = GetParent()) pParent->SendMessage(WM_CLOSE);
    if (hMain && ::IsWindow(hMain)) CWnd::FromHandle(hMain)->SendMessage(WM_COMMAND, nID, 0);
}

BEGIN_MESSAGE_MAP(CBackStagePagePdf, CBackStagePage)
    ON_BN_CLICKED(33079, &CBackStagePagePdf::OnSaveAsFile)
    ON_BN_CLICKED(33081, &CBackStagePagePdf::OnSendAsMail)
    ON_BN_CLICKED(33103, &CBackStagePagePdf::OnPdfSettings)
END_MESSAGE_MAP()
CBackStagePagePdf::CBackStagePagePdf() : CBackStagePage(IDD, PdfCommands()) {}

BEGIN_MESSAGE_MAP(CBackStagePagePrint, CBackStagePage)
    ON_BN_CLICKED(57607, &CBackStagePagePrint::OnPrint)
    ON_BN_CLICKED(311, &CBackStagePagePrint::OnPrintAll)
    ON_BN_CLICKED(57609, &CBackStagePagePrint::OnPreview)
    ON_BN_CLICKED(57606, &CBackStagePagePrint::OnPrinterSettings)
END_MESSAGE_MAP()
CBackStagePagePrint::CBackStagePagePrint() : CBackStagePage(IDD, PrintCommands()) {}

BEGIN_MESSAGE_MAP(CBackStagePageScanner, CBackStagePage)
    ON_BN_CLICKED(33018, &CBackStagePageScanner::OnBuiltIn)
    ON_BN_CLICKED(32792, &CBackStagePageScanner::OnManufacturer)
    ON_BN_CLICKED(32790, &CBackStagePageScanner::OnSelectSource)
END_MESSAGE_MAP()
CBackStagePageScanner::CBackStagePageScanner() : CBackStagePage(IDD, ScannerCommands()) {}

BEGIN_MESSAGE_MAP(CBackStagePageRecentFiles, CBCGPDialog)
    ON_LBN_DBLCLK(238, &CBackStagePageRecentFiles::OnOpenRecent)
END_MESSAGE_MAP()
CBackStagePageRecentFiles::CBackStagePageRecentFiles() : CBCGPDialog(IDD) { AddBackstageTemplates(); }

BOOL CBackStagePageRecentFiles::OnInitDialog() {
    CBCGPDialog::OnInitDialog();
    EnableLayout();
    AddLayoutAnchor(1031, TRUE);
    AddLayoutAnchor(1027, TRUE);
    AddLayoutAnchor(238, TRUE, TRUE);
    // The template creates a plain list box; subclassing attaches it to m_wndRecentFiles, so the
    // list is filled only when that has worked.
    if (m_wndRecentFiles.SubclassDlgItem(238, this)) m_wndRecentFiles.FillList();
    return TRUE;
}
