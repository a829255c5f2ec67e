/*
 * Turns mapping rows and document facts into the contents of two resizable dialogs.
 * DescribeDocument flattens a document into lines that carry a depth and touches no window;
 * CDProperties::OnInitDialog rebuilds the tree from those depths. CDFontXref copies its rows when
 * constructed and fits its columns again whenever its size changes. The document, CAD facts and
 * unit of CDProperties must be set before it opens, because they are read once during
 * initialisation.
 */
#include "document/dialogs/docinfo.h"

#include <cstdio>

#include "common/lengthfmt.h"
#include "document/qentxpdoc.h"
#include "platform/winapi/userlocale.h"
#include "raster/craster.h"
#include "vector/vdb.h"

namespace {

CLayoutRow g_fontXrefLayout[] = {
        {IDOK, kAnchorKeep, kAnchorBorder, kAnchorBorder, kAnchorKeep, 0},
        {CDFontXref::IDC_FONT_LABEL, kAnchorBorder, kAnchorBorder, kAnchorKeep, kAnchorKeep, 0},
        {CDFontXref::IDC_XREF_LABEL, kAnchorBorder, CDFontXref::IDC_FONT_LABEL, kAnchorKeep, kAnchorBorder,
         kLayoutCentreV},
        {CDFontXref::IDC_FONTS, kAnchorBorder, kAnchorBorder, kAnchorBorder, CDFontXref::IDC_XREF_LABEL, 0},
        {CDFontXref::IDC_XREFS, kAnchorBorder, CDFontXref::IDC_XREF_LABEL, kAnchorBorder, kAnchorBorder, 0},
        {0, 0, 0, 0, 0, 0},
};

CLayoutRow g_propertiesLayout[] = {
        {IDOK, kAnchorKeep, kAnchorBorder, kAnchorBorder, kAnchorKeep, 0},
        {CDProperties::IDC_TREE, kAnchorBorder, kAnchorBorder, kAnchorBorder, kAnchorBorder, 0},
        {0, 0, 0, 0, 0, 0},
};

// A string that is missing from the resources, or empty there, is replaced by the text given at
// the call.
CString Res(UINT id, LPCTSTR fallback) {
    CResString s(id);
    return s.IsFound() && !s.IsEmpty() ? CString(s) : CString(fallback);
}

void FillList(CListCtrl& list, LPCTSTR first, const CMappingRows& rows) {
    list.InsertColumn(0, first, LVCFMT_LEFT, 10);
    list.InsertColumn(1, Res(109, "Mapped to:"), LVCFMT_LEFT, 10);
    int n = 0;
    for (const auto& [key, value] : rows) {
        // The second column goes to the index InsertItem returns, so both texts stay on one row
        // wherever the list placed it. The column widths of 10 hold only until SetColumnWidths
        // runs.
        const int item = list.InsertItem(n++, key);
        list.SetItemText(item, 1, value);
    }
}

// Case counts here, so a caller tests each spelling it accepts: "JQV" and "jqv" are both asked for
// below, "Jqv" is not matched.
BOOL EndsWith(const CString& s, LPCTSTR tail) {
    const int n = static_cast<int>(std::strlen(tail));
    return s.GetLength() >= n && s.Right(n) == tail;
}

// The length of a file in bytes; 0 when it cannot be opened.
long long FileLength(const CString& path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    long long n = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    std::fclose(f);
    // ftell reports failure as -1, which must not show up as a size.
    return n < 0 ? 0 : n;
}

CString ListSeparator() {
    char buffer[8] = {};
    // A failed call or an empty setting gives a comma.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLIST, buffer, sizeof buffer) <= 0 || !buffer[0]) return ",";
    return buffer;
}

} // namespace

// --- CDFontXref -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDFontXref, CResizableDialog)

BEGIN_MESSAGE_MAP(CDFontXref, CResizableDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

AFX_DLGTEMPLATE CDFontXref::Template() {
    AFX_DLGTEMPLATE t;
    t.id = IDD;
    t.caption = "Font/X-ref/Raster - Mapping";
    t.size = CSize(320, 220);
    t.style |= WS_THICKFRAME;
    t.items = {
            AfxDlgItem(IDOK, AfxCtl::Button, "OK", 263, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
            AfxDlgItem(IDC_FONT_LABEL, AfxCtl::Static, "Font", 7, 10, 120, 8),
            AfxDlgItem(IDC_FONTS, AfxCtl::ListCtrl, "", 7, 26, 306, 84, LVS_REPORT | WS_BORDER | WS_TABSTOP),
            AfxDlgItem(IDC_XREF_LABEL, AfxCtl::Static, "X-ref/Raster/Shapes", 7, 114, 120, 8),
            AfxDlgItem(IDC_XREFS, AfxCtl::ListCtrl, "", 7, 126, 306, 87, LVS_REPORT | WS_BORDER | WS_TABSTOP),
    };
    return t;
}

CLayoutRow* CDFontXref::Layout() { return g_fontXrefLayout; }

CDFontXref::CDFontXref(const CMappingRows& fonts, const CMappingRows& xrefs, CWnd* pParent)
    : CResizableDialog(IDD, pParent), m_fonts(fonts), m_xrefs(xrefs) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(Template());
    EnableVisualManagerStyle();
}

BOOL CDFontXref::OnInitDialog() {
    const BOOL result = CResizableDialog::OnInitDialog();
    // The list members have no window until they are subclassed, so this must come before filling.
    // The widths are set last, when both columns exist.
    m_fontList.SubclassDlgItem(IDC_FONTS, this);
    m_xrefList.SubclassDlgItem(IDC_XREFS, this);
    FillList(m_fontList, "Font", m_fonts);
    FillList(m_xrefList, "X-Ref", m_xrefs);
    SetColumnWidths();
    return result;
}

void CDFontXref::SetColumnWidths() {
    for (CListCtrl* list : {&m_fontList, &m_xrefList}) {
        // A size message can arrive before OnInitDialog has attached the lists.
        if (!list->m_hWnd) continue;
        CRect r;
        list->GetClientRect(&r);
        const int width = r.Width();
        // Both products are cut to whole pixels: a client width of 200 gives 60 and 140 - 3 = 137,
        // which leaves 3 pixels free.
        list->SetColumnWidth(0, static_cast<int>(width * 0.3));
        list->SetColumnWidth(1, static_cast<int>(width * 0.7) - 3);
    }
}

void CDFontXref::OnSize(UINT nType, int cx, int cy) {
    // The base class goes first so that the columns are fitted to the lists' new width.
    CResizableDialog::OnSize(nType, cx, cy);
    SetColumnWidths();
}

// --- CDProperties -----------------------------------------------------------------------------

std::vector<CPropertyLine> DescribeDocument(CQentXPDoc* doc, const CCadFacts* cad, const CString& unit) {
    std::vector<CPropertyLine> lines;
    if (!doc) return lines;
    // Lines are added in tree order, a parent before its children and with the depth rising by at
    // most one step. The dialog relies on this to find parents.
    auto add = [&](int depth, const CString& text, int image) { lines.push_back({depth, text, image}); };
    auto line = [&](int depth, UINT id, LPCTSTR label, const CString& value) {
        CString text = Res(id, label);
        // An empty value leaves the label alone, without a trailing blank.
        if (!value.IsEmpty()) text += " " + value;
        add(depth, text, 1);
    };
    // World units are 1/10000 mm, so 2100000 becomes 210 mm before it is formatted in the
    // program's unit.
    auto length = [&](double world, BOOL withUnit) {
        return FormatLength(world / 10000.0, 1, withUnit, "", "", -1, unit);
    };
    CString v;
    add(0, Res(17723, "Current work"), 0);
    line(1, 17724, "File name:", doc->GetPathName());

    add(1, Res(17727, "Entity properties"), 3);
    CQZVdb* vdb = doc->m_pVdb;
    CObList* entities = vdb ? vdb->GetEntityList() : nullptr;
    v.Format("%lld", static_cast<long long>(entities ? entities->GetCount() : 0));
    line(2, 17732, "Number of entities:", v);
    v.Format("%lld", static_cast<long long>(vdb && vdb->m_pLayers ? vdb->m_pLayers->GetCount() : 0));
    line(2, 17733, "Number of layers:", v);
    add(2, Res(17726, "Size"), 2);
    CRect extent;
    if (vdb) {
        // Set before the query so that the extent is worked out afresh.
        vdb->m_bExtentDirty = 1;
        extent = vdb->GetExtent(0);
    }
    // Widening to double first keeps the subtraction of far apart edges from overflowing int.
    line(3, 17730, "Width:", length(double(extent.right) - extent.left, TRUE));
    line(3, 17731, "Height:", length(double(extent.bottom) - extent.top, TRUE));

    if (doc->m_nKind == 2) {
        add(1, Res(17728, "Raster properties"), 4);
        CRaster* raster = doc->m_pRaster;
        if (raster && raster->IsLoaded()) {
            CString path = raster->GetPath(), type;
            const int slash = path.ReverseFind('/');
            const CString name = slash >= 0 ? path.Mid(slash + 1) : path;
            // A path ending in "TMP" counts as a scan, and so does "/tmp/TWAIN_1.tmp"; a plain
            // "/tmp/a.tmp" does not. Clearing the path makes the file size below come out blank.
            if (EndsWith(path, "TMP") || (name.Left(6) == "TWAIN_" && EndsWith(name, ".tmp"))) {
                path.Empty();
                type = "TWAIN Source";
            } else if (path == "Clipboard") {
                path.Empty();
                type = "Clipboard";
            } else if (EndsWith(path, "JQV") || EndsWith(path, "jqv")) {
                type = Res(4888, "-");
            } else if (!path.IsEmpty()) {
                raster->GetFileFormat(&type);
            }
            if (path.IsEmpty()) {
                line(2, 17725, "File size:", CString());
            } else {
                v.Format("%lld bytes", FileLength(path));
                line(2, 17725, "File size:", v);
            }
            line(2, 17734, "File type:", type);
            const int dpi = raster->GetDpi();
            const int bits = raster->GetBitsPerPixel();
            const CSize size = raster->GetSize();
            v.Format("%d dpi", dpi);
            line(2, 17735, "Resolution:", v);
            // 8 bits give "256 (8 bit)". The range test is needed because shifting a 64-bit value
            // by 64 or more is undefined; such depths show 0.
            v.Format("%llu (%d bit)", bits >= 0 && bits < 64 ? 1ULL << bits : 0ULL, bits);
            line(2, 17736, "Number of colors:", v);
            // Widened before multiplying, and divided by 8 last: 1000 x 800 pixels at 1 bit give
            // 100000 bytes, with no row padding counted.
            v.Format("%lld bytes", static_cast<long long>(size.cx) * bits * size.cy / 8);
            line(2, 17737, "Raster size:", v);
            add(2, Res(17726, "Size"), 2);
            const CPoint at = raster->GetPosition();
            line(3, 17738, "Insertion point:", length(at.x, FALSE) + ListSeparator() + length(at.y, TRUE));
            // Without a resolution there are no millimetres to show.
            if (dpi > 0) {
                // Pixels over dpi are inches, times 25.4 millimetres: 2480 pixels at 300 dpi give
                // about 209.97 mm.
                line(3, 17730, "Width:", FormatLength(size.cx / double(dpi) * 25.4, 1, TRUE, "", "", -1, unit));
                line(3, 17731, "Height:", FormatLength(size.cy / double(dpi) * 25.4, 1, TRUE, "", "", -1, unit));
            }
            // The pixel size uses the same labels again and is listed even without a resolution.
            v.Format("%d pixel", size.cx);
            line(3, 17730, "Width:", v);
            v.Format("%d pixel", size.cy);
            line(3, 17731, "Height:", v);
        }
    }
    if ((doc->m_nKind == 3 || doc->m_nKind == 7) && cad) {
        add(1, cad->title, 5);
        v.Format("%lld bytes", FileLength(cad->path));
        line(2, 17725, "File size:", v);
        line(2, 17734, "File type:", cad->version);
        add(2, Res(17726, "Size"), 2);
        // These two stay in the drawing's own units; the lengths below are converted to the
        // program's unit.
        v.Format("%.2lf", cad->unitsWidth);
        line(3, 17739, "Width in drawing units:", v);
        v.Format("%.2lf", cad->unitsHeight);
        line(3, 17740, "Height in drawing units:", v);
        line(3, 17738,
             "Insertion point:", length(cad->rect.left, FALSE) + ListSeparator() + length(cad->rect.top, TRUE));
        line(3, 17730, "Width:", length(double(cad->rect.right) - cad->rect.left, TRUE));
        line(3, 17731, "Height:", length(double(cad->rect.bottom) - cad->rect.top, TRUE));
    }
    if (doc->m_nKind == 4) add(1, Res(17748, "HPGL properties"), 7);
    return lines;
}

IMPLEMENT_DYNAMIC(CDProperties, CResizableDialog)

AFX_DLGTEMPLATE CDProperties::Template() {
    AFX_DLGTEMPLATE t;
    t.id = IDD;
    t.caption = "Properties";
    t.size = CSize(260, 200);
    t.style |= WS_THICKFRAME;
    t.items = {
            AfxDlgItem(IDOK, AfxCtl::Button, "OK", 203, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
            AfxDlgItem(IDC_TREE, AfxCtl::TreeCtrl, "", 7, 26, 246, 167,
                       TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP),
    };
    return t;
}

CLayoutRow* CDProperties::Layout() { return g_propertiesLayout; }

CDProperties::CDProperties(CWnd* pParent) : CResizableDialog(IDD, pParent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(Template());
    EnableVisualManagerStyle();
}

BOOL CDProperties::OnInitDialog() {
    const BOOL result = CResizableDialog::OnInitDialog();
    CenterWindow(GetParent());
    m_tree.SubclassDlgItem(IDC_TREE, this);
    // If the image strip cannot be loaded, the tree is still filled, just without an image list.
    if (m_images.Create(IDB_IMAGES, 16, 1, RGB(255, 255, 255))) m_tree.SetImageList(&m_images, 0);
    std::vector<HTREEITEM> parents;
    HTREEITEM root = nullptr;
    for (const CPropertyLine& l : DescribeDocument(m_pDoc, m_pCad, m_strUnit)) {
        // The vector holds the path from the root to the last item inserted. Cutting it to the new
        // depth leaves the parent at the back: after a line of depth 3 it has four items, and a
        // line of depth 1 cuts it to the root alone.
        parents.resize(size_t(l.depth));
        HTREEITEM parent = l.depth ? parents.back() : TVI_ROOT;
        HTREEITEM item = m_tree.InsertItem(l.text, l.image, l.image, parent);
        if (!l.depth) root = item;
        parents.push_back(item);
    }
    // Only the root is opened, so the sections start closed. Without a document there are no lines
    // and no root.
    if (root) m_tree.Expand(root, TVE_EXPAND);
    return result;
}
