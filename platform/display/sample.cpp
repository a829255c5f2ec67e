/*
 * Runs a small MDI program with a ribbon frame, a modal dialog and a view whose pixels are known
 * in advance. InitInstance registers the strings and the dialog template before it creates the
 * document template and frame that use the same IDs, then opens an empty document, so that a child
 * window with the checkerboard view appears. One free function gives the colour at a point, and
 * the view paints from it, so a reader of the screen can compare against the same function. The
 * Options command runs the dialog, whose members and controls are matched by its data exchange.
 */
#include "platform/display/sample.h"

namespace {

class CSampleDoc : public CDocument {
    DECLARE_DYNCREATE(CSampleDoc)
};
IMPLEMENT_DYNCREATE(CSampleDoc, CDocument)

class CSampleView : public CView {
    DECLARE_DYNCREATE(CSampleView)
public:
    void OnDraw(CDC* pDC) override {
        CRect r;
        GetClientRect(&r);
        // Both loops step from one square's corner to the next, so the colour asked for at the
        // corner holds for the whole square. The last squares may reach past the client edge.
        for (int y = 0; y < r.bottom; y += kSampleSquare)
            for (int x = 0; x < r.right; x += kSampleSquare) pDC->FillSolidRect(x, y, kSampleSquare, kSampleSquare, SampleRasterColour(x, y));
    }
};
IMPLEMENT_DYNCREATE(CSampleView, CView)

class CSampleChild : public CBCGPMDIChildWnd {
    DECLARE_DYNCREATE(CSampleChild)
};
IMPLEMENT_DYNCREATE(CSampleChild, CBCGPMDIChildWnd)

}  // namespace

COLORREF SampleRasterColour(int x, int y) {
    // Integer division gives the column and row of the square: (20, 5) is 1 + 0, odd, so blue;
    // (20, 20) is 1 + 1, even, so red.
    return ((x / kSampleSquare + y / kSampleSquare) % 2) ? RGB(0, 0, 255) : RGB(255, 0, 0);
}

void RegisterSampleResources() {
    CResourceTable& r = AfxGetResources();
    r.AddString(IDR_SAMPLE_MAIN, "Morvalen sample");
    r.AddString(IDR_SAMPLE_DOC, "\nDrawing\nDrawing\n\n\n\n");
    AFX_DLGTEMPLATE t;
    t.id = IDD_SAMPLE;
    t.caption = "Calibration";
    t.size = CSize(220, 120);
    // The rectangle is given as position and size and stored as corners: 8, 10, 40, 10 becomes (8,
    // 10, 48, 20). A style passed in replaces the default WS_TABSTOP, so items that need both name
    // both.
    auto item = [](int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = WS_TABSTOP) {
        AFX_DLGITEM it;
        it.id = id;
        it.kind = kind;
        it.text = text;
        it.rect = CRect(x, y, x + w, y + h);
        it.style = style;
        return it;
    };
    t.items = {
        item(IDC_STATIC, AfxCtl::Static, "Scale:", 8, 10, 40, 10, 0),
        item(IDC_SAMPLE_SCALE, AfxCtl::Edit, "", 50, 8, 60, 14),
        item(IDC_SAMPLE_UNIT, AfxCtl::ComboBox, "", 120, 8, 90, 60, CBS_DROPDOWNLIST | WS_TABSTOP),
        item(IDC_STATIC, AfxCtl::GroupBox, "Type", 8, 28, 110, 44, 0),
        item(IDC_SAMPLE_TYPE0, AfxCtl::RadioButton, "Calibrate", 14, 40, 90, 10, WS_GROUP | WS_TABSTOP),
        item(IDC_SAMPLE_TYPE1, AfxCtl::RadioButton, "Simple scaling", 14, 54, 90, 10),
        item(IDC_SAMPLE_ONLY, AfxCtl::CheckBox, "Only selected area", 124, 40, 90, 10, WS_GROUP | WS_TABSTOP),
        item(IDOK, AfxCtl::Button, "Continue", 100, 98, 50, 14, WS_GROUP | WS_TABSTOP),
        item(IDCANCEL, AfxCtl::Button, "Cancel", 160, 98, 50, 14),
    };
    r.AddDialog(t);
}

void CSampleDialog::DoDataExchange(CDataExchange* pDX) {
    if (!pDX->m_bSaveAndValidate) {
        // The list must be filled before DDX_CBIndex below can select an entry; the count test
        // keeps a second exchange from adding the units twice. Index 1 is "Centimeter".
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SAMPLE_UNIT));
        if (combo->GetCount() == 0)
            for (LPCTSTR u : {"Millimeter", "Centimeter", "Meter", "Inch"}) combo->AddString(u);
    }
    DDX_Text(pDX, IDC_SAMPLE_SCALE, m_scale);
    DDV_MinMaxDouble(pDX, m_scale, 0.0001, 100000);
    DDX_CBIndex(pDX, IDC_SAMPLE_UNIT, m_unit);
    DDX_Radio(pDX, IDC_SAMPLE_TYPE0, m_type);
    DDX_Check(pDX, IDC_SAMPLE_ONLY, m_only);
}

BEGIN_MESSAGE_MAP(CSampleMainFrame, CBCGPMDIFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_SAMPLE_OPTIONS, &CSampleMainFrame::OnOptions)
END_MESSAGE_MAP()

int CSampleMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    // Returning -1 makes window creation fail, so LoadFrame fails and InitInstance returns FALSE.
    if (CBCGPMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_wndRibbon.Create(this)) return -1;
    CBCGPRibbonCategory* start = m_wndRibbon.AddCategory("&Start", 0, 0);
    CBCGPRibbonPanel* edit = start->AddPanel("Edit");
    edit->Add(new CBCGPRibbonButton(ID_EDIT_UNDO, "Undo", -1, 0));
    edit->Add(new CBCGPRibbonButton(ID_SAMPLE_ZOOM_ALL, "Zoom All", -1, 1));
    edit->Add(new CBCGPRibbonButton(ID_SAMPLE_OPTIONS, "Options", -1, 2));
    CBCGPRibbonCategory* tools = m_wndRibbon.AddCategory("&Tools", 0, 0);
    tools->AddPanel("Raster")->Add(new CBCGPRibbonButton(33027, "Color reduction", -1, 0));
    if (!m_wndStatus.Create(this)) return -1;
    m_wndStatus.AddElement(new CBCGPRibbonStatusBarPane(AFX_IDS_IDLEMESSAGE, "Ready", TRUE), "Ready");
    auto* progress = new CBCGPRibbonProgressBar(33200, 120);
    progress->SetPos(40);
    m_wndStatus.AddExtendedElement(progress, "Progress");
    return 0;
}

void CSampleMainFrame::OnOptions() {
    CSampleDialog dlg(this);
    dlg.DoModal();
}

BOOL CSampleApp::InitInstance() {
    RegisterSampleResources();
    AddDocTemplate(new CMultiDocTemplate(IDR_SAMPLE_DOC, RUNTIME_CLASS(CSampleDoc), RUNTIME_CLASS(CSampleChild), RUNTIME_CLASS(CSampleView)));
    auto* frame = new CSampleMainFrame;
    if (!frame->LoadFrame(IDR_SAMPLE_MAIN)) return FALSE;
    m_pMainWnd = frame;
    frame->MoveWindow(20, 20, 900, 600);
    frame->ShowWindow(SW_SHOW);
    m_templates.front()->OpenDocumentFile(nullptr);
    return TRUE;
}
