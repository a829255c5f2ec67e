// The main frame's ribbon: the backstage, the three tabs, the context tab and
// the status bar, each built from its table.
#include <vector>

#include "app/backstagepages.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/ribbonlist.h"

namespace {

enum class Kind { Large, Small, Separator, Spacer, CheckBox };

// One element of a panel. label: the literal, or the text of labelID when
// the string table has it; "" for an element that shows only its image.
struct Row {
    Kind kind;
    UINT id;
    const char* label;
    const char* tip;
    // Image resource numbers; 0 means none and reaches the button as the index -1.
    UINT large;
    UINT small;
    UINT labelID;
};

constexpr Row Sep{Kind::Separator, 0, "", "", 0, 0, 0};
// Both constants can stand in a table any number of times, since MakeElement makes a new element
// for each row. Neither registers a command string.
constexpr Row Spacer{Kind::Spacer, 0, "", "", 0, 0, 0};
constexpr Row Large(UINT id, const char* label, const char* tip, UINT large, UINT small, UINT labelID = 0) {
    return Row{Kind::Large, id, label, tip, large, small, labelID};
}
// The number after the image is a string number here, while Large has its small image in that
// place: in Small(33197, "Height", "Building height", 20036, 136) the 136 selects the label, not a
// picture.
constexpr Row Small(UINT id, const char* label, const char* tip, UINT small, UINT labelID = 0) {
    return Row{Kind::Small, id, label, tip, 0, small, labelID};
}
// A label number can only be given after a tip, so the "Paper View" row passes an empty tip to
// reach its 24.
constexpr Row Check(UINT id, const char* label, const char* tip = "", UINT labelID = 0) {
    return Row{Kind::CheckBox, id, label, tip, 0, 0, labelID};
}

CString Label(const Row& r) { return r.labelID ? AfxLoadStringOr(r.labelID, r.label) : CString(r.label); }

// The element of a row, its images appended to the category's lists.
CBCGPBaseRibbonElement* MakeElement(CBCGPRibbonCategory* pCategory, const Row& r) {
    // Separator, spacer and check box leave from inside the switch; the two button kinds break out
    // of it and share the code below.
    switch (r.kind) {
    case Kind::Separator: return new CBCGPRibbonSeparator(FALSE);
    case Kind::Spacer: return new CSpacerRibbonButton;
    case Kind::CheckBox:
        AddCommandString(r.id, r.tip);
        return new CBCGPRibbonCheckBox(r.id, Label(r));
    case Kind::Large:
    case Kind::Small: break;
    }
    AddCommandString(r.id, r.tip);
    // The button keeps the index returned for this category's list, so the element belongs on a
    // panel of the same category; on another one the index would point to a different picture.
    const int large = r.large ? pCategory->AddImageResource(r.large, TRUE) : -1;
    const int small = r.small ? pCategory->AddImageResource(r.small, FALSE) : -1;
    auto* b = new CBCGPRibbonButton(r.id, Label(r), small, large);
    b->m_bIsLarge = r.kind == Kind::Large;
    return b;
}

void AddRows(CBCGPRibbonCategory* pCategory, CBCGPRibbonPanel* pPanel, const std::vector<Row>& rows) {
    // Rows are appended in table order and nothing is cleared, so a panel can be filled in several
    // calls with hand-made elements between them, as CreateObjectsCategory does.
    for (const Row& r : rows) pPanel->Add(MakeElement(pCategory, r));
}

// A panel of the category; its collapsed-panel icon is the first image of
// bitmap 20022 appended to the category's small list (kept by the frame).
CBCGPRibbonPanel* AddPanel(CBCGPRibbonCategory* pCategory, UINT nNameID, LPCTSTR lpszName, std::vector<HICON>& icons) {
    CRibbonIcon icon(20022, pCategory, FALSE);
    // Detach takes the handle over from the local object, so the vector is now what keeps track of
    // it; a null handle is not stored, and the panel is then made without an icon.
    HICON h = icon.Detach();
    if (h) icons.push_back(h);
    // 0 as the name number skips the string table, which the "Area" panel uses; AddTab has no such
    // case.
    return pCategory->AddPanel(nNameID ? AfxLoadStringOr(nNameID, lpszName) : CString(lpszName), h);
}

CBCGPRibbonCategory* AddTab(CBCGPRibbonBar& bar, UINT nNameID, LPCTSTR lpszName) {
    // Both image lists start with a shared bitmap, and the images of the rows are appended behind
    // it. That is why MakeElement uses the returned indices instead of counting rows.
    return bar.AddCategory(AfxLoadStringOr(nNameID, lpszName), 20022, 20021);
}

}  // namespace

// Turns the application button into the entry to the backstage, then fills the backstage panel
// from a local table in which a row is either a command to run or a page to open.
void CMainFrame::CreateBackstage() {
    m_MainButton.SetText(AfxLoadStringOr(541, "File"));
    m_wndRibbonBar.SetApplicationButton(&m_MainButton, CSize(45, 45));
    m_wndRibbonBar.SetScenicLook();
    m_wndRibbonBar.EnableMinimizeButton();
    m_wndRibbonBar.SetBackstageMode();
    CBCGPRibbonCategory* pBackstage = m_wndRibbonBar.AddBackstageCategory(AfxLoadStringOr(541, "File"), 20022);
    auto* pPanel =
        dynamic_cast<CBCGPRibbonBackstageViewPanel*>(pBackstage->AddPanel("", nullptr, RUNTIME_CLASS(CBCGPRibbonBackstageViewPanel)));
    // If the cast fails, neither the entries nor the watermark are set, but the application button
    // and the backstage mode remain.
    if (!pPanel) return;
    struct Entry {
        UINT id;
        const char* label;
        const char* tip;
        UINT image;
        UINT dialog;   // non-zero: a view with this page
        CRuntimeClass* page;
    };
    // The order of the table is the order in the menu. Rows with a dialog carry id 0 and no image:
    // "P&rint" opens dialog 160 with its page class, while "&Save" is a command with the id 57603.
    const Entry entries[] = {
        {57600, "&New", "New", 20089, 0, nullptr},
        {57601, "&Open...", "Open", 20094, 0, nullptr},
        {57603, "&Save", "Save", 20133, 0, nullptr},
        {57604, "Save &As...", "Save as", 20131, 0, nullptr},
        {57602, "&Close", "Close", 20024, 0, nullptr},
        {0, "Recent document", "", 0, 161, RUNTIME_CLASS(CBackStagePageRecentFiles)},
        {0, "&Publish PDF", "", 0, 1556, RUNTIME_CLASS(CBackStagePagePdf)},
        {0, "Ac&quire", "", 0, 1557, RUNTIME_CLASS(CBackStagePageScanner)},
        {0, "P&rint", "", 0, 160, RUNTIME_CLASS(CBackStagePagePrint)},
        {32882, "Prop&erties...", "", 20139, 0, nullptr},
        {57665, "E&xit", "", 20066, 0, nullptr},
    };
    for (const Entry& e : entries) {
        if (e.dialog) {
            pPanel->AddView(e.id, e.label, e.dialog, e.page);
            // Leaving here keeps the page rows, whose id is 0, from registering a command string.
            continue;
        }
        AddCommandString(e.id, e.tip);
        pPanel->AddCommand(e.id, e.label, pBackstage->AddImageResource(e.image, FALSE));
    }
    m_wndRibbonBar.SetBackstageWatermark(616);
}

// Every panel here is made in the call that fills it. The rows are plain data until AddRows runs,
// so the panel's icon enters the small image list before the images of its rows.
void CMainFrame::CreateStartCategory() {
    CBCGPRibbonCategory* c = AddTab(m_wndRibbonBar, 584, "&Start");
    AddRows(c, AddPanel(c, 569, "Edit", m_panelIcons),
            {Large(57643, "Undo", "Undo", 20146, 20147), Small(57635, "Cut", "Cut", 20030), Small(57634, "Copy", "Copy", 20025),
             Small(57637, "Paste", "Paste", 20096), Large(32795, "Select Area", "Select area", 20136, 20137)});
    // An empty label leaves the button with its image alone, and the tip is then the row's only
    // text.
    AddRows(c, AddPanel(c, 575, "View", m_panelIcons),
            {Large(32778, "Zoom Window", "Zoom in", 20201, 20202), Large(32780, "Zoom All", "Zoom all", 20196, 20197),
             Small(32779, "", "Zoom out", 20199), Small(32995, "", "Zoom width", 20200), Small(32825, "", "Pan", 20095), Sep,
             Small(32777, "", "Filled objects", 20069), Small(32776, "", "Vectors and Markup", 20187),
             Small(32952, "", "Rotate CCW", 20128), Small(32986, "", "Lock zoom", 20083), Small(32950, "", "Drawing", 20184),
             Small(32953, "", "Rotate CW", 20129), Large(32820, "Layer", "Layer list", 20153, 20154, 616)});
    AddRows(c, AddPanel(c, 598, "Vector Editing", m_panelIcons),
            {Large(32800, "Select", "Vector editing", 20017, 20019), Small(10207, "", "Freehand", 20173),
             Small(33074, "", "Lines or Polylines", 20171), Small(32804, "", "Vector arc", 20161),
             Small(32805, "", "Vector bezier", 20166), Small(10212, "", "Rectangle", 20176), Small(32980, "", "Arrow", 20165),
             Small(32803, "", "Circle 3P", 20168), Small(32979, "", "Cloud", 20177), Small(32988, "", "Speech bubble", 20178),
             Small(32891, "", "Text", 20182), Small(32989, "", "Star 1", 20179), Small(32990, "", "Star 2", 20180)});
    AddRows(c, AddPanel(c, 589, "Raster Editing", m_panelIcons),
            {Small(32797, "", "Raster pen", 20125), Small(32799, "", "Raster lines", 20124),
             Small(32798, "", "Raster eraser", 20118), Sep, Small(32783, "Invert", "Invert", 20123),
             Small(32829, "Vertical", "Flip vertically", 20122), Small(32828, "Horizontal", "Flip horizontally", 20121),
             Small(32892, "Pixel depth", "Color depth", 20126), Small(32874, "Change size", "Change size", 20127),
             Small(32888, "Crop", "Crop", 20113), Large(33022, "Rasterize Objects", "Rasterize entities", 20174, 20175)});
    // The spacers hold empty places in the pattern of small buttons. Each counts as an element of
    // 19 x 22, so adding or removing one row moves the buttons behind it.
    AddRows(c, AddPanel(c, 582, "3D Dwg", m_panelIcons),
            {Large(33082, "3D Orbit", "Orbit", 20007, 20008), Small(33083, "", "Wireframe", 20015),
             Small(33124, "", "Left, bottom", 20013), Small(33099, "", "Top", 20014), Small(33084, "", "Hide", 20003),
             Small(33125, "", "Right, bottom", 20011), Small(33098, "", "Bottom", 20001), Small(33085, "", "Shade", 20012),
             Small(33128, "", "Left, upper", 20006), Small(33094, "", "Left", 20004), Spacer,
             Small(33126, "", "Right, upper", 20005), Small(33095, "", "Right", 20010), Small(33086, "", "Persective", 20009),
             Spacer, Small(33096, "", "Front", 20002), Spacer, Spacer, Small(33097, "", "Back", 20000)});
}

void CMainFrame::CreateToolsCategory() {
    CBCGPRibbonCategory* c = AddTab(m_wndRibbonBar, 607, "&Tools");
    AddRows(c, AddPanel(c, 608, "Dimension", m_panelIcons),
            {Large(32969, "Set Scale", "Scale", 20049, 20050), Large(32965, "Check Scale", "Check scale", 20041, 20042), Sep,
             Large(32966, "Measure Length", "Measure length", 20043, 20044), Small(32983, "Auto", "Auto measure an area", 20162),
             Small(32973, "Polygon", "Measure polygon area", 20163), Small(32925, "Rectangle", "Measure rectangle area", 20164), Sep,
             Small(33197, "Height", "Building height", 20036, 136), Small(33199, "Check", "Availability", 20038, 137),
             Small(33203, "Angle", "Angles", 20034, 138)});
    AddRows(c, AddPanel(c, 615, "Utilities", m_panelIcons),
            {Large(32881, "DWG Size", "DWG Size", 20151, 20152), Large(335, "DWG Font/X-ref", "X-ref Mapping", 20159, 20160),
             Large(33101, "Compare", "Compare drawing", 20149, 20150)});
    AddRows(c, AddPanel(c, 620, "Conversion Tools", m_panelIcons),
            {Large(32793, "Vectorizing", "Vectorize", 20157, 20158), Small(32786, "Orthogonal", "Ortho adjustment", 20172),
             Small(32886, "Horizontal", "Horizontal adjustment", 20170), Small(32887, "Vertical", "Vertical adjustment", 20183), Sep,
             Large(32919, "Character Recognition", "OCR", 20155, 20156), Sep, Large(32875, "Despeckle", "Despeckle", 20116, 20117),
             Large(32850, "Fill Holes", "Fill Tool", 20119, 20120), Sep, Large(33037, "Deskew", "Deskew", 20114, 20115),
             Large(33038, "Callibrate", "Callibrate", 20109, 20110), Sep,
             Large(33027, "Color Separation", "Color reduction", 20111, 20112)});
}

void CMainFrame::CreateSettingsCategory() {
    CBCGPRibbonCategory* c = AddTab(m_wndRibbonBar, 623, "S&ettings");
    AddRows(c, AddPanel(c, 624, "Settings", m_panelIcons),
            {Large(32789, "Program Settings", "Program settings", 20138, 20139), Large(32879, "Pen Settings", "Pen width", 20097, 20098),
             Large(33105, "File types", "File Associations", 20067, 20068)});
    AddRows(c, AddPanel(c, 628, "Show /  Hide", m_panelIcons),
            {Check(33106, "File Browser"), Check(33117, "Symbol Browser"), Check(33209, "Paper View", "", 24), Check(59393, "Status Row")});
}

// Builds the context tab from both row tables and hand-made controls. The order of the statements
// is the order on the panels, and the controls made by hand need their own AddCommandString calls,
// which MakeElement does for the rows.
void CMainFrame::CreateObjectsCategory() {
    CBCGPRibbonCategory* c = m_wndRibbonBar.AddContextCategory(AfxLoadStringOr(33170, "Objects"), AfxLoadStringOr(33169, "Properties"),
                                                               kContextId, 5 /* the kit's blue context colour */, 20022, 20021);
    m_pContextTab = c;
    const CString other = AfxLoadStringOr(33171, "Other...");

    CBCGPRibbonPanel* layer = AddPanel(c, 33172, "Layer", m_panelIcons);
    // The same command as the "Layer" button of the Start tab: both carry 32820, so a change to
    // its handling affects both.
    AddRows(c, layer, {Large(32820, "Layer", "Layer list", 20153, 20154, 616)});
    auto* layers = new CBCGPRibbonComboBox(33134, FALSE, 80);
    AddCommandString(33134, "Layer");
    layer->Add(layers);
    AddRows(c, layer, {Check(33136, "User color", "Color")});
    AddCommandString(33138, "Color");
    auto* color = new CMyRibbonColorButton(33138, "Select color", c->AddImageResource(20022, FALSE), RGB(0, 0, 0));
    color->EnableOtherButton(other);
    layer->Add(color);

    CBCGPRibbonPanel* look = AddPanel(c, 33173, "Appearance", m_panelIcons);
    AddRows(c, look, {Check(33140, "Fill", "Fill")});
    AddCommandString(33142, "Fill color");
    auto* fill = new CMyRibbonColorButton(33142, "Select color", c->AddImageResource(20022, FALSE), RGB(0, 0, 0));
    fill->EnableOtherButton(other);
    look->Add(fill);
    AddCommandString(33144, "Pattern");
    auto* pattern = new CMyPatternRibbonButton(33144, "Fill Pattern", c->AddImageResource(20022, FALSE));
    pattern->SetMenu(612, TRUE);   // the face runs 33144 itself
    look->Add(pattern);
    AddRows(c, look, {Sep, Check(33147, "Transparent", "Transparent"), Check(33149, "Contour", "Contour")});
    AddCommandString(33151, "Contour");
    look->Add(new CBCGPRibbonComboBox(33151, FALSE, 70));
    const int small = c->AddImageResource(20029, FALSE), large = c->AddImageResource(20028, TRUE);
    auto* linetypes = new CRibbonListButton(33204, "", small, large, TRUE);
    // Bitmap 0 gives items of 250 x 22. With no item for differing values in front, "Continuous"
    // is item 0 and is drawn as a solid line.
    linetypes->AddItems("", 0, 250, {"Continuous"});
    linetypes->AddSubItem(new CBCGPRibbonButton(33207, AfxLoadStringOr(14, "Edit line types")));
    linetypes->EnableMenuResize(TRUE, TRUE);
    look->Add(linetypes);

    AddRows(c, AddPanel(c, 0, "Area", m_panelIcons), {Large(33153, "Area", "Area", 20026, 20027)});
    AddRows(c, AddPanel(c, 624, "Settings", m_panelIcons), {Large(33213, "New Entities", "Default", 20086, 20087, 627)});

    // The tab starts hidden, and the timer then sends the frame a message about every 100 ms until
    // it is killed. SetTimer needs the frame's window, so this function must run after that has
    // been created.
    m_wndRibbonBar.HideAllContextCategories();
    SetTimer(kContextTimer, 100, nullptr);
}

void CMainFrame::CreateRibbonStatusBar() {
    // Without a window no element is made, and m_pRibbonPageCombo keeps the value it had before.
    if (!m_wndRibbonStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM, kStatusBarId)) return;
    // The pane starts without text; the last argument is a sample that reserves the width for
    // longer texts set later. The coordinate and layer panes below do the same with a sample of
    // their readings.
    auto* info = new CBCGPRibbonStatusBarPane(33184, "", TRUE, nullptr, "xxxxxxxxxxxxxxxxxxxxxxxxx");
    m_wndRibbonStatusBar.AddElement(info, AfxLoadStringOr(33183, "Information"));

    auto* group = new CBCGPRibbonButtonsGroup;
    group->SetID(33185);
    group->SetImageSize(CSize(16, 16));
    struct Button {
        UINT id;
        const char* tip;
        UINT image;   // 0: a separator; 388 the page combo
    };
    const Button buttons[] = {{33109, "First page", 20070}, {32954, "Previous page", 20104}, {388, "Curent page", 388},
                              {32955, "Next page", 20092},   {33110, "Last page", 20065},     {0, "", 0},
                              {389, "Previous document", 20101}, {390, "Next document", 20091}, {0, "", 0},
                              {33113, "Document mode on/off", 20064}};
    for (const Button& b : buttons) {
        AddCommandString(b.id, b.tip);
        // The tests go by id, so the page combo's image field of 388 is not loaded as a picture.
        if (b.id == 0) group->AddButton(new CBCGPRibbonSeparator(FALSE));
        else if (b.id == 388) group->AddButton(m_pRibbonPageCombo = new CBCGPRibbonComboBox(388, TRUE, 30));
        else group->AddButton(new CBCGPRibbonButton(b.id, "", group->AddImageResource(b.image)));
    }
    m_wndRibbonStatusBar.AddExtendedElement(group, "Pages and document");

    struct Toggle {
        UINT id;
        UINT labelID;
        const char* label;
        const char* description;
    };
    for (const Toggle& t : {Toggle{33060, 474, "Magnifier", "Shortcut hit 'Z'"}, Toggle{33058, 473, "Snap", "Shortcut hit 'S'"},
                            Toggle{135, 488, "Polyline", "Shortcut hit 'P'"}}) {
        // The loaded label is used three times, as the command's text, on the check box and as the
        // element's name in the status bar, so the three agree whether it comes from the string
        // table or the literal.
        const CString label = AfxLoadStringOr(t.labelID, t.label);
        AddCommandString(t.id, label, t.description);
        m_wndRibbonStatusBar.AddExtendedElement(new CMyRibbonStatusBarCheckBox(t.id, label), label);
    }
    m_wndRibbonStatusBar.AddExtendedElement(new CBCGPRibbonStatusBarPane(32819, "", TRUE, nullptr, "0000,0;0000,0 mm"),
                                            AfxLoadStringOr(33180, "Coordinates"));
    m_wndRibbonStatusBar.AddExtendedElement(new CBCGPRibbonStatusBarPane(32817, "", TRUE, nullptr, "00,0;00,0 mm"),
                                            AfxLoadStringOr(33181, "Current layer"));
    // Only the icon's size matters: the pane draws its swatch in its place.
    auto* colour = new CMyRibbonStatusBarPane(32818, "", TRUE, group->m_images.ExtractIcon(0));
    // The icon passed above is the group's first image, that of "First page" (20070), so the group
    // has to be filled before this pane is made.
    colour->m_nColor = -1;
    m_wndRibbonStatusBar.AddExtendedElement(colour, AfxLoadStringOr(33182, "Current color"));
}
