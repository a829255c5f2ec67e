/*
 * Builds and runs the tool property sheet, whose pages are chosen from the caller's flags, the
 * raster selection and the vector selection. Each page has its dialog template built in code,
 * loads its values in OnInitDialog and writes them back in OnApply. An opened page takes a bit
 * from the sheet and reports it through PageApplied, so the view is repainted once, after the last
 * of them has applied. While the pen page is active it also captures the mouse, so that a click
 * outside the sheet picks a pen colour from the screen. The text, entity and corner pages edit the
 * document itself, so the document and its selection must outlive the sheet.
 */
#include "view/tools/toolprops.h"

#include <cmath>

#include "cadexchange/tdwg.h"
#include "common/lengthfmt.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/icon.h"
#include "platform/winapi/userlocale.h"
#include "raster/craster.h"
#include "raster/traster.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/enttext.h"
#include "vector/layer.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

namespace {

constexpr UINT kIdsProperties = 110;
constexpr UINT kIdsMm = 157, kIdsInch = 158;
constexpr UINT kIdsSelectedArea = 17864, kIdsUpperLeft = 17865, kIdsRasterArea = 17866, kIdsDwgArea = 17867;
constexpr UINT kIdsWidth = 17730, kIdsHeight = 17731, kIdsRasterSize = 17737;
constexpr UINT kIdsDwgWidth = 17739, kIdsDwgHeight = 17740;
constexpr UINT kIdsDifferent = 33168, kIdsContinuous = 19;
constexpr int kLineWidths = 50;   // 0.1 .. 5.0 mm, after "1 pixel"
// These labels have ids of their own, unlike the others with -1, because the entity page looks
// them up to hide them.
constexpr UINT kIdcEntityWidthLabel = 1154, kIdcEntityLinetypeLabel = 1155;
constexpr UINT kRegionBitmap = 213;
constexpr UINT kPickCursor = 435;
constexpr int kImageSelected = 6, kImageRaster = 4, kImageDwg = 5;

// The fallback serves both when the host has no such string and when it delivers an empty one, so
// a caption or label never comes out blank by accident.
CString Text(UINT id, LPCTSTR fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

CString ProgramUnit() {
    // Preset, so that a GetSetting call that leaves the variable alone yields millimetres.
    CString unit = "mm";
    GetViewHost().GetSetting("Unit", unit);
    return unit;
}

AFX_DLGITEM Item(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0,
                 bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

// The width row of the pen and eraser pages: the number is typed into its
// field or stepped by the spin beside it.
void AddWidthRow(AFX_DLGTEMPLATE& t, LPCTSTR label) {
    t.items.push_back(Item(-1, AfxCtl::Static, label, 7, 9, 80, 8));
    t.items.push_back(Item(kIdcWidth, AfxCtl::Edit, "", 90, 7, 30, 12, WS_TABSTOP | ES_NUMBER));
    // UDS_SETBUDDYINT lets the spin write its position into the number field, which SetUpSpin
    // makes its buddy. The size text below is a placeholder until InitWidth fills it.
    t.items.push_back(Item(kIdcWidthSpin, AfxCtl::Spin, "", 122, 2, 52, 24, UDS_SETBUDDYINT | UDS_ALIGNRIGHT));
    t.items.push_back(Item(kIdcWidthSize, AfxCtl::Static, "0.3 mm", 178, 9, 50, 8));
}

// Lays out the controls of one page in dialog units. The ids used here must match those that the
// page's DoDataExchange and OnInitDialog look up. An unknown id gives a page without controls.
AFX_DLGTEMPLATE PageTemplate(UINT id, LPCTSTR caption) {
    AFX_DLGTEMPLATE t;
    t.id = id;
    t.caption = caption;
    t.size = CSize(236, 130);
    t.style = WS_CHILD | WS_CAPTION;
    switch (id) {
    case CRButtPropertiesPixel::IDD:
        AddWidthRow(t, "Pen width in pixel:");
        t.items.push_back(Item(-1, AfxCtl::Static, "Selected color:", 7, 36, 80, 8));
        // Created hidden: the control only marks a place, and the pen page's OnPaint draws the
        // colour there.
        t.items.push_back(Item(kIdcSwatch, AfxCtl::Static, "", 90, 33, 30, 14, 0, true));
        t.items.push_back(Item(kIdcChoose, AfxCtl::Button, "Select color...", 130, 33, 70, 14, WS_TABSTOP));
        break;
    case CRButtPropertiesErase::IDD:
        AddWidthRow(t, "Erase width in pixel:");
        break;
    case CRButtPropertiesApperture::IDD: {
        t.items.push_back(Item(-1, AfxCtl::Static, "Aperture:", 7, 9, 50, 8));
        t.items.push_back(Item(kIdcAperture, AfxCtl::Edit, "", 60, 7, 30, 12, WS_TABSTOP | ES_READONLY | ES_NUMBER));
        t.items.push_back(Item(kIdcApertureSpin, AfxCtl::Spin, "", 92, 2, 52, 24, UDS_SETBUDDYINT | UDS_ALIGNRIGHT));
        // Only the top left corner matters. The aperture page takes it as the centre of the
        // preview and sets the size itself.
        t.items.push_back(Item(kIdcPreview, AfxCtl::Static, "", 150, 40, 1, 1, WS_BORDER));
        AFX_DLGITEM connect =
            Item(kIdcConnect, AfxCtl::CheckBox, "Connect to polyline", 7, 100, 120, 10, BS_AUTOCHECKBOX, true);
        connect.disabled = true;
        t.items.push_back(connect);
        break;
    }
    case CRButtPropertiesRegion::IDD:
        t.items.push_back(Item(kIdcRegionTree, AfxCtl::TreeCtrl, "", 7, 7, 196, 116,
                               WS_TABSTOP | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT));
        break;
    case CRButtPropertiesEntity::IDD:
        t.items.push_back(Item(-1, AfxCtl::Static, "Layer:", 7, 9, 60, 8));
        t.items.push_back(Item(kIdcEntityLayer, AfxCtl::ComboBox, "", 70, 7, 130, 100,
                               WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST));
        t.items.push_back(Item(kIdcEntityWidthLabel, AfxCtl::Static, "Line width:", 7, 29, 60, 8));
        t.items.push_back(Item(kIdcEntityWidth, AfxCtl::ComboBox, "", 70, 27, 80, 100,
                               WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST));
        t.items.push_back(Item(kIdcEntityLinetypeLabel, AfxCtl::Static, "Line type:", 7, 49, 60, 8));
        t.items.push_back(Item(kIdcEntityLinetype, AfxCtl::ComboBox, "", 70, 47, 130, 100,
                               WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST));
        break;
    case CRButtPropertiesCorner::IDD:
        t.items.push_back(Item(-1, AfxCtl::Static, "Corner radius:", 7, 9, 60, 8));
        t.items.push_back(Item(kIdcCornerRadius, AfxCtl::Edit, "", 70, 7, 50, 12, WS_TABSTOP | WS_BORDER));
        t.items.push_back(Item(-1, AfxCtl::Static, "mm", 124, 9, 20, 8));
        break;
    case CRButtPropertiesText::IDD:
        t.items.push_back(Item(kIdcText, AfxCtl::Edit, "", 7, 7, 196, 60, WS_TABSTOP | WS_BORDER | ES_MULTILINE));
        t.items.push_back(Item(-1, AfxCtl::Static, "Font:", 7, 78, 30, 8));
        t.items.push_back(Item(kIdcFontName, AfxCtl::Edit, "", 40, 76, 100, 12, ES_READONLY));
        t.items.push_back(Item(-1, AfxCtl::Static, "Size:", 7, 96, 30, 8));
        t.items.push_back(Item(kIdcFontSize, AfxCtl::Edit, "", 40, 94, 60, 12, ES_READONLY));
        t.items.push_back(Item(kIdcChoose, AfxCtl::Button, "Font...", 150, 76, 50, 14, WS_TABSTOP));
        break;
    default:
        break;
    }
    return t;
}

void EnsureTemplate(UINT id, LPCTSTR caption) {
    // Registers a template the first time it is needed; one that is already there under this id is
    // kept. Page constructors call this because the template has to exist before the sheet creates
    // the page's window.
    if (!AfxGetResources().GetDialog(id)) AfxGetResources().AddDialog(PageTemplate(id, caption));
}

// The spin over its buddy with the range and position.
void SetUpSpin(CWnd* page, CSpinButtonCtrl& spin, UINT spinId, UINT buddyId, int low, int high, int pos) {
    // The order matters: the control must be attached before it can take a buddy, and the range
    // must be set before the position, which the spin limits to its range.
    spin.SubclassDlgItem(spinId, page);
    spin.SetBuddy(page->GetDlgItem(buddyId));
    spin.SetRange32(low, high);
    spin.SetPos(pos);
}

CRect SheetScreenRect(CWnd* sheet) {
    CRect r;
    if (sheet && sheet->m_hWnd) sheet->GetWindowRect(&r);
    return r;
}



// The width row that the pen and eraser pages share: its exchange, its set-up
// at OnInitDialog and its change by the spin.
template <class Page>
void ExchangeWidth(Page* page, CDataExchange* pDX) {
    // Read back through the spin: a typed number outside its range is not taken.
    if (pDX->m_bSaveAndValidate && page->m_spin.m_hWnd) page->m_nWidth = page->m_spin.GetPos();
    else DDX_Text(pDX, kIdcWidth, page->m_nWidth);
    DDX_Text(pDX, kIdcWidthSize, page->m_strSize);
}
template <class Page>
void InitWidth(Page* page, int width) {
    // Both values are set before UpdateData(FALSE), which writes the number and the size text to
    // the page together. Without a raster the resolution is 0 and the size text stays empty.
    page->m_nWidth = width;
    page->m_strSize = FormatPixelWidth(width, page->m_pRaster ? page->m_pRaster->GetDpi() : 0);
    SetUpSpin(page, page->m_spin, kIdcWidthSpin, kIdcWidth, 1, 100, width);
    page->UpdateData(FALSE);
    if (CWnd* field = page->GetDlgItem(kIdcWidth)) field->SetFocus();
    // Cleared last. Filling the field and setting the spin raise edit notifications, and
    // WidthChanged ignores them while the flag is set, so opening the page does not mark it as
    // modified.
    page->m_bInit = FALSE;
}
template <class Page>
void WidthChanged(Page* page) {
    // The edit field can notify before the spin is attached, and then there is no position to
    // read.
    if (page->m_bInit || !page->m_spin.m_hWnd) return;
    page->m_nWidth = page->m_spin.GetPos();
    page->m_strSize = FormatPixelWidth(page->m_nWidth, page->m_pRaster ? page->m_pRaster->GetDpi() : 0);
    // Only the size text: the field keeps what the user is typing.
    page->SetDlgItemText(kIdcWidthSize, page->m_strSize);
    page->SetModified(TRUE);
}

// The entity of every member of the selection, in set order.
template <class Fn>
void ForEachMember(CEntitySet* set, Fn fn) {
    if (!set) return;
    for (POSITION node = set->GetHeadPosition(); node;) {
        // GetNext moves node on to the next member, so the position that GetEntity needs is saved
        // first.
        POSITION member = node;
        set->GetNext(node);
        if (CEntity* e = set->GetEntity(member)) fn(e);
    }
}

// An empty selection comes back as null, like a missing document or database, so callers have one
// case to test.
CEntitySet* Selection(CQentXPDoc* doc) {
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    CEntitySet* set = vdb ? vdb->GetSelection() : nullptr;
    return set && set->GetCount() > 0 ? set : nullptr;
}

// The corners a radius rounds: vertices of selected polylines where two
// straight segments meet (vertex 0 only of a closed polyline).
template <class Fn>
void ForEachRoundableCorner(CEntitySet* set, Fn fn) {
    ForEachMember(set, [&](CEntity* e) {
        auto* poly = dynamic_cast<CEntityPolyline*>(e);
        const int n = poly ? poly->GetSegmentCount() : 0;
        // Corner k lies between segments k - 1 and k, and corner 0 between the last and the first.
        // Four straight segments give corners 0 to 3 when closed and 1 to 3 when open. An entity
        // that is no polyline has n = 0 and skips the loop.
        for (int k = poly && poly->m_bClosed ? 0 : 1; k < n && n >= 2; ++k)
            if (dynamic_cast<CEntityLine*>(poly->Segment(k == 0 ? n - 1 : k - 1)) &&
                dynamic_cast<CEntityLine*>(poly->Segment(k)))
                fn(poly, k);
    });
}

// The common value of the members, or -1 when they differ (or none has one).
template <class Get>
int CommonValue(CEntitySet* set, Get get) {
    int value = -1;
    // Separates "nothing read yet" from the -1 that means different. For the values 3, 5, 3 the
    // result goes 3, -1, -1: once mixed it stays mixed, provided that get does not return -1
    // itself.
    bool first = true;
    ForEachMember(set, [&](CEntity* e) {
        const int v = get(e);
        if (first) value = v;
        else if (v != value) value = -1;
        first = false;
    });
    return value;
}

// Fills a combo: the "* Different *" marker when mixed, then the texts;
// selects the item of the value (an index into the texts), or the marker.
int FillCombo(CComboBox& combo, const std::vector<CString>& texts, int value, BOOL mixed) {
    combo.ResetContent();
    if (mixed) combo.AddString(Text(kIdsDifferent, "* Different *"));
    for (const CString& text : texts) combo.AddString(text);
    // The marker takes item 0 and moves each text down by one, so text i is item i + 1 in a mixed
    // combo. The entity page's OnApply takes this shift back out.
    const int item = mixed ? 0 : value;
    combo.SetCurSel(item);
    return item;
}

// The world rectangle of the selection, grown as the ribbon's changes grow it.
CRect SelectionBounds(CEntitySet* set) {
    RECT r{};
    if (set) set->GetBoundRect(&r, 4);
    return CRect(r);
}

}  // namespace

// With the capture the page also receives mouse messages from outside its window, which is what
// makes picking on the rest of the screen possible. Each call is to be matched by DropPickCapture.
void TakePickCapture(CWnd* page) {
    page->SetCapture();
    GetViewHost().HoldPointer(page, TRUE);
}
void DropPickCapture(CWnd* page) {
    GetViewHost().HoldPointer(page, FALSE);
    // Another window may have taken the capture in the meantime, and releasing it unchecked would
    // take it from that window.
    if (::GetCapture() == page->m_hWnd) ::ReleaseCapture();
}

// A tracking request is used up by the one WM_MOUSELEAVE it produces, so it has to be made anew
// each time the pointer comes back over the sheet.
void TrackMouseLeave(CWnd* wnd) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = wnd->m_hWnd;
    ::TrackMouseEvent(&tme);
}

// Handles a move during a pick. Over the own sheet the capture is dropped so that its controls can
// be used, and the leave is tracked so that ResumePickOnLeave can take the capture back. Elsewhere
// the pick cursor is set by hand, since Windows sends no WM_SETCURSOR while the mouse is captured.
void FollowPickPointer(CWnd* window, const CRect& own, CPoint client, UINT cursor) {
    if (::GetCapture() != window->m_hWnd) return;
    CPoint screen = client;
    window->ClientToScreen(&screen);
    if (own.PtInRect(screen)) {
        DropPickCapture(window);
        TrackMouseLeave(window);
    } else {
        ::SetCursor(AfxLoadCursor(cursor));
    }
}

void ResumePickOnLeave(CWnd* window, const CRect& own, const MSG* msg) {
    if (!msg || msg->message != WM_MOUSELEAVE || msg->hwnd != window->m_hWnd) return;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // The window also reports a leave when the pointer just moves onto one of its controls. The
    // message carries no position, so the cursor is asked for and the capture resumes only outside
    // the whole sheet.
    if (!own.PtInRect(cursor)) TakePickCapture(window);
}

// Takes the colour of a screen pixel as the raster's pen colour. A click on the sheet itself is no
// pick, and an unreadable pixel changes nothing.
BOOL PickPenColour(CTRaster* raster, const CRect& own, CPoint screen) {
    if (!raster || own.PtInRect(screen)) return FALSE;
    COLORREF colour = 0;
    if (!GetViewHost().GetScreenPixel(screen, colour)) return FALSE;
    const COLORREF before = raster->GetPenColor();
    raster->SetPenColor(colour);
    // Compared with what the raster now reports, so picking the same colour again returns FALSE
    // and does not mark the page as modified.
    return raster->GetPenColor() != before;
}

// Converts pixels to a length at the given resolution: 10 pixels at 254 dpi give "1.00 mm", or
// "0.0394 inch" when the unit setting is not "mm". A resolution of 0 or less gives an empty text
// and avoids the division.
CString FormatPixelWidth(int pixels, int dpi) {
    CString text;
    if (dpi <= 0) return text;
    if (ProgramUnit() == "mm")
        text.Format("%.2lf %s", pixels * 25.4 / dpi, Text(kIdsMm, "mm").GetString());
    else
        text.Format("%.4lf %s", double(pixels) / dpi, Text(kIdsInch, "inch").GetString());
    return text;
}

CEntityText* FindToolPageText(CQentXPDoc* doc) {
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    CEntitySet* set = vdb ? vdb->GetSelection() : nullptr;
    if (!set || set->GetCount() != 1) return nullptr;
    POSITION node = set->GetHeadPosition();
    // The selection does not hold entities but their positions in the database's entity list, so
    // two steps are needed: the set gives the position, and the list gives the entity.
    POSITION pos = node ? set->GetNext(node) : nullptr;
    auto* entity = pos ? static_cast<CEntity*>(vdb->GetEntityList()->GetAt(pos)) : nullptr;
    if (!entity) return nullptr;
    if (auto* text = dynamic_cast<CEntityText*>(entity)) return text;
    if (!entity->m_bHasHotAttrib && !entity->m_bHasSelAttrib) return nullptr;
    // A selected entity that is no text can still offer a label. The result may be null, and the
    // sheet then adds no text page.
    return entity->GetSelectedAttribute();
}

BOOL HasRoundableCorner(CQentXPDoc* doc) {
    BOOL found = FALSE;
    // A null selection is allowed here: the walk ends at once and found stays FALSE.
    ForEachRoundableCorner(Selection(doc), [&](CEntityPolyline*, int) { found = TRUE; });
    return found;
}

// --- the sheet ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtProperties, CBCGPPropertySheet)

BEGIN_MESSAGE_MAP(CRButtProperties, CBCGPPropertySheet)
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CRButtProperties::CRButtProperties(CQentXPView* view, int flags, CWnd* parent)
    : CBCGPPropertySheet(Text(kIdsProperties, "Properties").GetString(), parent),
      m_pView(view),
      m_pDoc(view ? view->GetDocument() : nullptr),
      m_nFlags(flags) {
    m_rcChanged.SetRectEmpty();
    // The pages sit behind a navigation bar of 32 x 32 icons, one a page.
    m_Icons.DeleteImageList();
    m_Icons.Create(kPageIconSize, kPageIconSize, ILC_COLOR24 | ILC_MASK, 0, 0);
    SetLook(PropSheetLook_OutlookBar, kNavigationWidth);
    // This one flag switches off the region page and also the entity, corner and text pages,
    // leaving just the page of the tool.
    const BOOL regionText = !(flags & kToolPageNoRegionText);
    if (regionText && m_pDoc && m_pDoc->m_pRasterSel) {
        m_pRegion = new CRButtPropertiesRegion(this);
        AddPageWithIcon(m_pRegion, 521);
    }
    // The tool pages exclude each other. If several flags are set, the pen goes before the eraser
    // and the eraser before the aperture.
    if (flags & kToolPagePen) {
        m_pPixel = new CRButtPropertiesPixel(this);
        AddPageWithIcon(m_pPixel, 522);
    } else if (flags & kToolPageEraser) {
        m_pErase = new CRButtPropertiesErase(this);
        AddPageWithIcon(m_pErase, 523);
    } else if (flags & kToolPageAperture) {
        m_pAperture = new CRButtPropertiesApperture(this);
        AddPageWithIcon(m_pAperture, 524);
    }
    // The selection's pages: its attributes, its polylines' corners and the
    // text of a single text. The entity page leaves out the line rows when
    // every member is a text.
    if (CEntitySet* set = regionText ? Selection(m_pDoc) : nullptr) {
        BOOL lineRows = FALSE;
        // One member that is no text is enough to keep the line width and line type rows.
        ForEachMember(set, [&](CEntity* e) { lineRows |= dynamic_cast<CEntityText*>(e) == nullptr; });
        m_pEntity = new CRButtPropertiesEntity(this, lineRows);
        AddPageWithIcon(m_pEntity, 525);
        if (HasRoundableCorner(m_pDoc)) {
            m_pCorner = new CRButtPropertiesCorner(this);
            AddPageWithIcon(m_pCorner, 527);
        }
    }
    // The text page needs a target: a selected entity that is neither a text
    // nor carries a label that can be found gives no text page.
    if (regionText)
        if (CEntityText* target = FindToolPageText(m_pDoc)) {
            m_pText = new CRButtPropertiesText(this, target);
            AddPageWithIcon(m_pText, 526);
        }
    // The sheet opens on the page added last, so a text page wins over the corner, entity and tool
    // pages. The count is tested first because a sheet without pages would give -1.
    m_psh.nStartPage = GetPageCount() > 0 ? UINT(GetPageCount() - 1) : 0;
    // Done at the end, because SetRaster can reach only the pages that exist by then.
    SetRaster(m_pDoc ? m_pDoc->m_pRaster : nullptr);
}

void CRButtProperties::AddPageWithIcon(CPropertyPage* page, UINT bitmapId) {
    AddPage(page);
    m_aIconIds.push_back(bitmapId);
    // Black is transparent in the page bitmaps; a bitmap that cannot be read
    // leaves its page a blank icon, so that icons and pages stay paired.
    CImageList one;
    HICON icon = one.Create(bitmapId, kPageIconSize, 0, RGB(0, 0, 0)) ? one.ExtractIcon(0) : nullptr;
    if (icon) {
        m_Icons.Add(icon);
        // The image list keeps its own copy, while ExtractIcon created a new icon that belongs to
        // the caller.
        DestroyIcon(icon);
    } else {
        CBitmap blank;
        blank.CreateBitmap(kPageIconSize, kPageIconSize, 1, 32, nullptr);
        m_Icons.Add(&blank, RGB(0, 0, 0));
    }
}

CRButtProperties::~CRButtProperties() {
    // The window goes first, so that the page windows are destroyed while their page objects still
    // exist. The sheet owns the pages; those that were not created are null, which delete accepts.
    if (m_hWnd) DestroyWindow();
    delete m_pRegion;
    delete m_pPixel;
    delete m_pErase;
    delete m_pAperture;
    delete m_pEntity;
    delete m_pCorner;
    delete m_pText;
}

// The pages keep this pointer and read the resolution and pen colour through it, so a caller that
// replaces the raster must pass on the new one. Null is allowed.
void CRButtProperties::SetRaster(CTRaster* raster) {
    if (m_pPixel) m_pPixel->m_pRaster = raster;
    if (m_pErase) m_pErase->m_pRaster = raster;
}

BOOL CRButtProperties::OnInitDialog() {
    const BOOL result = CBCGPPropertySheet::OnInitDialog();
    if (GetPageCount() > 0) SetActivePage(GetPageCount() - 1);
    return result;
}

// Hands out a new bit by doubling the counter, so one page gets, say, 2 and the next 4, and
// records it as expected. A page must call this once for its window, since a bit that is never
// reported holds back the repaint.
UINT CRButtProperties::NextPageBit() {
    m_nPageBitCounter *= 2;
    m_nExpected |= m_nPageBitCounter;
    return m_nPageBitCounter;
}

// Collects the reports of one Apply. With bits 2 and 4 expected, the first report gives 2 and
// returns; the second gives 6, which matches and triggers the repaint. A page passes null for
// world when it changed nothing in the drawing, but must still report.
void CRButtProperties::PageApplied(UINT bit, const RECT* world) {
    m_nApplied |= bit;
    if (world) {
        if (m_rcChanged.IsRectEmpty())
            m_rcChanged = *world;
        else
            m_rcChanged.UnionRect(&m_rcChanged, world);
    }
    if (m_nApplied != m_nExpected) return;
    CWaitCursor wait;
    if (!m_rcChanged.IsRectEmpty()) RepaintWorldRect(m_pView, m_rcChanged);
    m_rcChanged.SetRectEmpty();
    // Reset for the next Apply. The expected bits stay, as the opened pages go on existing and
    // will report again.
    m_nApplied = 0;
}

void CRButtProperties::OnMouseMove(UINT flags, CPoint point) {
    // Once the capture is dropped, moves over the sheet outside the page arrive here and not at
    // the page. The leave is therefore tracked for the sheet's own window too, or picking would
    // not resume from there.
    if (m_pPixel && m_pPixel->m_bPick) {
        CPoint screen = point;
        ClientToScreen(&screen);
        if (SheetScreenRect(this).PtInRect(screen)) {
            DropPickCapture(m_pPixel);
            TrackMouseLeave(this);
        }
    }
    CBCGPPropertySheet::OnMouseMove(flags, point);
}

BOOL CRButtProperties::PreTranslateMessage(MSG* msg) {
    // The message's window is not compared, so a leave reported for the sheet or for one of its
    // controls counts as well; the cursor position decides. The page's window is tested because it
    // may not have been created yet.
    if (msg && msg->message == WM_MOUSELEAVE && m_pPixel && m_pPixel->m_bPick && m_pPixel->m_hWnd) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        if (!SheetScreenRect(this).PtInRect(cursor)) TakePickCapture(m_pPixel);
    }
    return CBCGPPropertySheet::PreTranslateMessage(msg);
}

INT_PTR RunToolProperties(CQentXPView* view, int flags) {
    CRButtProperties sheet(view, flags, view);
    // Without pages there is nothing to show, and the caller gets the same answer as after a
    // cancel.
    if (sheet.GetPageCount() == 0) return IDCANCEL;
    return sheet.DoModal();
}

// --- the pen page ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesPixel, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CRButtPropertiesPixel, CBCGPPropertyPage)
    ON_EN_UPDATE(kIdcWidth, &CRButtPropertiesPixel::OnWidthUpdate)
    ON_BN_CLICKED(kIdcChoose, &CRButtPropertiesPixel::OnChooseColor)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CRButtPropertiesPixel::CRButtPropertiesPixel(CRButtProperties* sheet)
    : CBCGPPropertyPage(IDD), m_pSheet(sheet) {
    EnsureTemplate(IDD, "Tools");
    m_strCaption = "Tools";
}

void CRButtPropertiesPixel::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    ExchangeWidth(this, pDX);
}

BOOL CRButtPropertiesPixel::OnInitDialog() {
    // Taken here and not in the constructor: the sheet creates a page's window when the page is
    // first shown, and PageApplied must not wait for a page that was never opened.
    m_nPageBit = m_pSheet->NextPageBit();
    CBCGPPropertyPage::OnInitDialog();
    m_swatch.SubclassDlgItem(kIdcSwatch, this);
    InitWidth(this, GetRasterPenWidth());
    // FALSE tells the dialog that the focus is already set; InitWidth put it on the width field.
    return FALSE;
}

void CRButtPropertiesPixel::OnWidthUpdate() { WidthChanged(this); }

BOOL CRButtPropertiesPixel::OnApply() {
    SetRasterPenWidth(m_nWidth);
    // The raster has had the new colour since the pick or the colour dialog; this passes it on
    // together with the width.
    if (m_pRaster) SetRasterPenColor(m_pRaster->GetPenColor());
    m_pSheet->PageApplied(m_nPageBit, nullptr);
    return TRUE;
}

void CRButtPropertiesPixel::OnPaint() {
    CPaintDC dc(this);
    if (!m_swatch.m_hWnd) return;
    CRect r;
    // The hidden control still has a place on the screen. Its rectangle is turned into page
    // coordinates, and the page paints the frame and the colour there itself.
    m_swatch.GetWindowRect(&r);
    ScreenToClient(&r);
    dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    // One pixel less on each side, so that the fill does not cover the frame just drawn.
    r.DeflateRect(1, 1);
    dc.FillSolidRect(&r, m_pRaster ? m_pRaster->GetPenColor() : RGB(0, 0, 0));
}

void CRButtPropertiesPixel::OnChooseColor() {
    CColorDialog dlg(m_pRaster ? m_pRaster->GetPenColor() : RGB(0, 0, 0), CC_FULLOPEN, this);
    if (dlg.DoModal() == IDOK && m_pRaster) {
        // The raster takes the colour at once, because OnPaint and OnApply both read it back from
        // there.
        m_pRaster->SetPenColor(dlg.GetColor());
        Invalidate();
        SetModified(TRUE);
    }
    // The colour dialog needs the mouse for itself while it is open, so an active pick has to take
    // the capture again afterwards, whether the dialog was confirmed or cancelled.
    if (m_bPick) TakePickCapture(this);
}

BOOL CRButtPropertiesPixel::OnSetActive() {
    // Picking is on for as long as this page is the active one. OnKillActive ends it and gives up
    // the capture, so that other pages get normal mouse input.
    m_bPick = 1;
    if (m_hWnd) TakePickCapture(this);
    return CBCGPPropertyPage::OnSetActive();
}

BOOL CRButtPropertiesPixel::OnKillActive() {
    m_bPick = 0;
    if (m_hWnd) DropPickCapture(this);
    return CBCGPPropertyPage::OnKillActive();
}

void CRButtPropertiesPixel::OnMouseMove(UINT flags, CPoint point) {
    if (m_bPick) FollowPickPointer(this, SheetScreenRect(m_pSheet), point, kPickCursor);
    CBCGPPropertyPage::OnMouseMove(flags, point);
}

BOOL CRButtPropertiesPixel::PreTranslateMessage(MSG* msg) {
    // Looked at before the message is dispatched, so the capture is back as soon as the pointer
    // has left the sheet.
    if (m_bPick) ResumePickOnLeave(this, SheetScreenRect(m_pSheet), msg);
    return CBCGPPropertyPage::PreTranslateMessage(msg);
}

// The page is repainted and marked as modified only if the pen colour really changed. Clicks on
// the sheet, or made while picking is off, return FALSE.
BOOL CRButtPropertiesPixel::PickAt(CPoint screen) {
    if (!m_bPick || !PickPenColour(m_pRaster, SheetScreenRect(m_pSheet), screen)) return FALSE;
    Invalidate();
    SetModified(TRUE);
    return TRUE;
}

void CRButtPropertiesPixel::OnLButtonDown(UINT flags, CPoint point) {
    CPoint screen = point;
    // With the capture held, a click can lie outside the page and have negative client
    // coordinates. Both the sheet's rectangle and the pixel to be read are in screen coordinates.
    ClientToScreen(&screen);
    PickAt(screen);
    CBCGPPropertyPage::OnLButtonDown(flags, point);
}

// --- the eraser page ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesErase, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CRButtPropertiesErase, CBCGPPropertyPage)
    ON_EN_UPDATE(kIdcWidth, &CRButtPropertiesErase::OnWidthUpdate)
END_MESSAGE_MAP()

CRButtPropertiesErase::CRButtPropertiesErase(CRButtProperties* sheet) : CBCGPPropertyPage(IDD), m_pSheet(sheet) {
    EnsureTemplate(IDD, "Tools");
    m_strCaption = "Tools";
}

void CRButtPropertiesErase::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    ExchangeWidth(this, pDX);
}

BOOL CRButtPropertiesErase::OnInitDialog() {
    m_nPageBit = m_pSheet->NextPageBit();
    CBCGPPropertyPage::OnInitDialog();
    InitWidth(this, GetEraserSize());
    // InitWidth has already set the focus, so the dialog must not move it.
    return FALSE;
}

void CRButtPropertiesErase::OnWidthUpdate() { WidthChanged(this); }

BOOL CRButtPropertiesErase::OnApply() {
    SetEraserSize(m_nWidth);
    // An eraser size alters nothing in the drawing, hence no rectangle, but the sheet still waits
    // for this page's bit.
    m_pSheet->PageApplied(m_nPageBit, nullptr);
    return TRUE;
}

// --- the aperture page ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesApperture, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CRButtPropertiesApperture, CBCGPPropertyPage)
    ON_EN_UPDATE(kIdcAperture, &CRButtPropertiesApperture::OnApertureUpdate)
    ON_BN_CLICKED(kIdcConnect, &CRButtPropertiesApperture::OnConnect)
END_MESSAGE_MAP()

CRButtPropertiesApperture::CRButtPropertiesApperture(CRButtProperties* sheet)
    : CBCGPPropertyPage(IDD), m_pSheet(sheet) {
    EnsureTemplate(IDD, "Tools");
    m_strCaption = "Tools";
    m_rcBase.SetRectEmpty();
}

void CRButtPropertiesApperture::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcAperture, m_nAperture);
    DDX_Check(pDX, kIdcConnect, m_bConnect);
}

// Grows the preview around a fixed point. The base rectangle has no size, so an aperture of 5
// gives a square of 10 by 10 pixels centred on it.
void CRButtPropertiesApperture::PlacePreview() {
    CRect r = m_rcBase;
    r.InflateRect(m_nAperture, m_nAperture);
    m_preview.MoveWindow(&r, TRUE);
}

BOOL CRButtPropertiesApperture::OnInitDialog() {
    CBCGPPropertyPage::OnInitDialog();
    const int aperture = GetViewHost().GetAperture();
    SetCurrentAperture(aperture);
    m_nAperture = aperture;
    // Preset to 0, so the box stays unticked if the call leaves the variable alone.
    int connect = 0;
    GetViewHost().GetSetting("Polyline", connect);
    m_bConnect = connect != 0;
    m_nPageBit = m_pSheet->NextPageBit();
    m_connect.SubclassDlgItem(kIdcConnect, this);
    if (m_pSheet->m_nFlags & kToolPageNoPolyline) m_connect.ShowWindow(SW_HIDE);
    SetUpSpin(this, m_spin, kIdcApertureSpin, kIdcAperture, 1, 10, m_nAperture);
    m_preview.SubclassDlgItem(kIdcPreview, this);
    CRect r;
    m_preview.GetWindowRect(&r);
    ScreenToClient(&r);
    // The position is reduced to a point before the first PlacePreview, which moves the control;
    // reading it later would let the base drift with each change.
    m_rcBase = CRect(r.TopLeft(), r.TopLeft());
    PlacePreview();
    UpdateData(FALSE);
    if (CWnd* field = GetDlgItem(kIdcAperture)) field->SetFocus();
    // From here on edits count. Setting up the spin and the field above raised notifications that
    // OnApertureUpdate had to ignore.
    m_bInit = FALSE;
    return FALSE;
}

void CRButtPropertiesApperture::OnApertureUpdate() {
    if (m_bInit || !m_spin.m_hWnd) return;
    m_nAperture = m_spin.GetPos();
    // Hidden during the move, so the page repaints the old place and a shrinking frame leaves no
    // trace of the larger one.
    m_preview.ShowWindow(SW_HIDE);
    PlacePreview();
    m_preview.ShowWindow(SW_SHOW);
    // Unlike the width pages, this one writes the spin's position back to the field, so a typed
    // number outside 1 to 10 is replaced at once.
    UpdateData(FALSE);
    SetModified(TRUE);
}

void CRButtPropertiesApperture::OnConnect() { SetModified(TRUE); }

BOOL CRButtPropertiesApperture::OnApply() {
    // The current aperture changes at once, and the two settings are stored as well; OnInitDialog
    // reads "Polyline" back the next time.
    SetCurrentAperture(m_nAperture);
    GetViewHost().StoreSetting("SnapAperture", m_nAperture);
    GetViewHost().StoreSetting("Polyline", m_bConnect ? 1 : 0);
    m_pSheet->PageApplied(m_nPageBit, nullptr);
    return TRUE;
}

// --- the region page ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesRegion, CBCGPPropertyPage)

CRButtPropertiesRegion::CRButtPropertiesRegion(CRButtProperties* sheet) : CBCGPPropertyPage(IDD), m_pSheet(sheet) {
    EnsureTemplate(IDD, "Region");
    m_strCaption = "Region";
}

BOOL CRButtPropertiesRegion::OnInitDialog() {
    m_nPageBit = m_pSheet->NextPageBit();
    CBCGPPropertyPage::OnInitDialog();
    m_tree.SubclassDlgItem(kIdcRegionTree, this);
    if (m_images.Create(kRegionBitmap, 16, 1, RGB(255, 255, 255))) m_tree.SetImageList(&m_images, 0);
    HTREEITEM root = m_tree.InsertItem(Text(kIdsSelectedArea, "Selected area"), kImageSelected, kImageSelected);

    CQentXPDoc* doc = m_pSheet->m_pDoc;
    CTRaster* raster = doc ? doc->m_pRaster : nullptr;
    CRect r;
    // The selection's bounding box is in raster pixels; the lines below convert it to lengths.
    if (doc && doc->m_pRasterSel) doc->m_pRasterSel->GetRgnBox(&r);
    const int dpi = raster ? raster->GetDpi() : 0;
    // World units per pixel, with 10000 units to a millimetre: 25.4 mm * 10000 = 254000 per inch.
    // At 254 dpi a pixel is 1000 units or 0.1 mm. Without a known resolution the factor is 0 and
    // the lengths show as zero.
    const double p = dpi > 0 ? 254000.0 / dpi : 0.0;
    auto world = [p](long v) { return std::trunc(v * p + 0.5); };
    // The edges are rounded first and the sizes are their differences, so the upper left corner
    // plus the size gives exactly the rounded lower right corner.
    const double l = world(r.left), t = world(r.top), w = world(r.right) - l, h = world(r.bottom) - t;
    const CString unit = ProgramUnit();
    auto length = [&](double mm, BOOL withUnit) { return FormatLength(mm, 1, withUnit, "", "", -1, unit); };
    char separator[33] = {};
    // The list separator of the user's locale stands between the two coordinates, so it does not
    // get mixed up with a decimal comma. A failed call falls back to a plain comma.
    if (::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, sizeof separator) <= 0) separator[0] = ',';
    separator[32] = 0;
    CString line;
    line.Format("%s %s%s%s", Text(kIdsUpperLeft, "Upper left corner:").GetString(),
                length(l / 10000, FALSE).GetString(), separator, length(t / 10000, TRUE).GetString());
    m_tree.InsertItem(line, root);
    line.Format("%s %s", Text(kIdsWidth, "Width:").GetString(), length(w / 10000, TRUE).GetString());
    m_tree.InsertItem(line, root);
    line.Format("%s %s", Text(kIdsHeight, "Height:").GetString(), length(h / 10000, TRUE).GetString());
    m_tree.InsertItem(line, root);
    line.Format("%s %s", "Diagonal:", length(std::sqrt(w * w + h * h) / 10000, TRUE).GetString());
    m_tree.InsertItem(line, root);

    HTREEITEM rasterItem = m_tree.InsertItem(Text(kIdsRasterArea, "Raster area"), kImageRaster, kImageRaster, root);
    const BOOL rasterShown =
        doc && raster && (doc->m_nKind == 2 || (doc->m_nKind == 1 && raster->IsLoaded() && doc->m_mapLayouts.empty()));
    if (rasterShown) {
        // The byte count of a large selection passes 32 bits.
        const long long bytes =
            static_cast<long long>(r.Height()) * raster->GetBitsPerPixel() * static_cast<long long>(r.Width()) / 8;
        // The division by 8 comes last and drops the remainder: 1001 by 3 pixels at 1 bit are 3003
        // bits and show as 375 bytes. No padding at the ends of rows is counted.
        line.Format("%s %lld bytes", Text(kIdsRasterSize, "Raster size:").GetString(), bytes);
        m_tree.InsertItem(line, rasterItem);
        line.Format("%s %d pixel", Text(kIdsWidth, "Width:").GetString(), r.Width());
        m_tree.InsertItem(line, rasterItem);
        line.Format("%s %d pixel", Text(kIdsHeight, "Height:").GetString(), r.Height());
        m_tree.InsertItem(line, rasterItem);
    }

    HTREEITEM dwgItem = m_tree.InsertItem(Text(kIdsDwgArea, "DWG area"), kImageDwg, kImageDwg, root);
    if (auto* dwg = doc ? DYNAMIC_DOWNCAST(CTDwg, doc->m_pDwg) : nullptr; dwg && dwg->IsOpen()) {
        const double f = dwg->LayoutScale(-1);
        // The factor is a divisor below, so a zero or non-finite scale leaves the DWG branch
        // without entries.
        if (f != 0 && std::isfinite(f)) {
            line.Format("%s %s", Text(kIdsDwgWidth, "Width in drawing units:").GetString(),
                        FormatLength(w / f, 2, FALSE, "", "", -1, unit).GetString());
            m_tree.InsertItem(line, dwgItem);
            line.Format("%s %s", Text(kIdsDwgHeight, "Height in drawing units:").GetString(),
                        FormatLength(h / f, 2, FALSE, "", "", -1, unit).GetString());
            m_tree.InsertItem(line, dwgItem);
        }
    }
    m_tree.Expand(root, TVE_EXPAND);
    return TRUE;
}

BOOL CRButtPropertiesRegion::OnApply() {
    // The page edits nothing but has taken a bit. Without this report a sheet with the bits 2 and
    // 4 would stay at 4, never reach 6 and never repaint.
    m_pSheet->PageApplied(m_nPageBit, nullptr);
    return TRUE;
}

// --- the text page --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesText, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CRButtPropertiesText, CBCGPPropertyPage)
    ON_BN_CLICKED(kIdcChoose, &CRButtPropertiesText::OnChooseFont)
    ON_EN_CHANGE(kIdcText, &CRButtPropertiesText::OnTextChange)
END_MESSAGE_MAP()

CRButtPropertiesText::CRButtPropertiesText(CRButtProperties* sheet, CEntityText* target)
    : CBCGPPropertyPage(IDD), m_pSheet(sheet), m_pTarget(target) {
    EnsureTemplate(IDD, "Text");
    m_strCaption = "Text";
}

void CRButtPropertiesText::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcText, m_strText);
    DDX_Text(pDX, kIdcFontName, m_strFont);
    DDX_Text(pDX, kIdcFontSize, m_strSize);
}

BOOL CRButtPropertiesText::OnInitDialog() {
    m_nPageBit = m_pSheet->NextPageBit();
    CBCGPPropertyPage::OnInitDialog();
    m_edit.SubclassDlgItem(kIdcText, this);
    m_pTarget->GetLogFont(&m_lf);
    // Read before the point font is made, because the next step overwrites lfHeight with device
    // units.
    m_nHeight = m_lf.lfHeight / 10;
    // The point font reads lfHeight in tenths of a point; what it gives
    // back holds device units.
    if (m_font.CreatePointFontIndirect(&m_lf)) m_font.GetLogFont(&m_lf);
    m_strText = m_pTarget->GetText();
    // Needed before ShowFont, which begins by reading the controls: the field is still empty, and
    // reading it would wipe out the text just loaded.
    UpdateData(FALSE);
    ShowFont();
    return TRUE;
}

void CRButtPropertiesText::ShowFont() {
    // Fetches what the user has typed so far, so that the UpdateData(FALSE) at the end writes it
    // back and does not restore an older text.
    UpdateData(TRUE);
    m_strFont = m_lf.lfFaceName;
    if (m_font.m_hObject) m_edit.SetFont(&m_font, TRUE);
    const CString unit = ProgramUnit();
    // A height of 12 shows as 12 * 25.4 / 72 / 1.5 = "2.8 mm", and in another unit as 12 / 72 /
    // 1.5 = 0.11 with that unit's name.
    if (unit == "mm")
        m_strSize.Format("%.1lf mm", m_nHeight * 25.4 / 72 / 1.5);
    else
        m_strSize.Format("%.2lf %s", m_nHeight / 72.0 / 1.5, unit.GetString());
    UpdateData(FALSE);
}

void CRButtPropertiesText::OnChooseFont() {
    CFontDialog dlg(&m_lf, CF_SCREENFONTS, nullptr, this);
    if (dlg.DoModal() != IDOK) return;
    SetModified(TRUE);
    dlg.GetCurrentFont(&m_lf);
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_lf);
    // CFontDialog gives the size in tenths of a point, so 120 becomes 12.
    m_nHeight = dlg.GetSize() / 10;
    ShowFont();
}

void CRButtPropertiesText::OnTextChange() { SetModified(TRUE); }

BOOL CRButtPropertiesText::OnApply() {
    m_lf.lfHeight = m_nHeight;
    m_pTarget->SetLogFont(&m_lf);
    m_pTarget->SetText(m_strText);
    // Comes after both the font and the text are set and before the bounds are read, so that the
    // rectangle passed to the sheet fits the new content.
    m_pTarget->RecalcRect(nullptr);
    if (CQZVdb* vdb = m_pSheet->m_pDoc ? m_pSheet->m_pDoc->m_pVdb : nullptr) vdb->SetModified(TRUE);
    RECT bounds{};
    m_pTarget->GetBoundRect(&bounds, 0);
    m_pSheet->PageApplied(m_nPageBit, &bounds);
    return TRUE;
}

// --- the entity page ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesEntity, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CRButtPropertiesEntity, CBCGPPropertyPage)
    ON_CBN_SELCHANGE(kIdcEntityLayer, &CRButtPropertiesEntity::OnChange)
    ON_CBN_SELCHANGE(kIdcEntityWidth, &CRButtPropertiesEntity::OnChange)
    ON_CBN_SELCHANGE(kIdcEntityLinetype, &CRButtPropertiesEntity::OnChange)
END_MESSAGE_MAP()

CRButtPropertiesEntity::CRButtPropertiesEntity(CRButtProperties* sheet, BOOL lineRows)
    : CBCGPPropertyPage(IDD), m_pSheet(sheet), m_bLineRows(lineRows) {
    EnsureTemplate(IDD, "Entity");
    m_strCaption = "Entity";
}

void CRButtPropertiesEntity::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, kIdcEntityLayer, m_nLayerItem);
    DDX_CBIndex(pDX, kIdcEntityWidth, m_nWidthItem);
    DDX_CBIndex(pDX, kIdcEntityLinetype, m_nLinetypeItem);
}

BOOL CRButtPropertiesEntity::OnInitDialog() {
    m_nPageBit = m_pSheet->NextPageBit();
    CBCGPPropertyPage::OnInitDialog();
    m_layer.SubclassDlgItem(kIdcEntityLayer, this);
    m_width.SubclassDlgItem(kIdcEntityWidth, this);
    m_linetype.SubclassDlgItem(kIdcEntityLinetype, this);
    CQZVdb* vdb = m_pSheet->m_pDoc ? m_pSheet->m_pDoc->m_pVdb : nullptr;
    // May be null. The common values below are then -1 and the three combos open with the marker.
    CEntitySet* set = Selection(m_pSheet->m_pDoc);

    // Layers in the database's order; a common layer the database does not
    // know counts as mixed.
    const int layer = CommonValue(set, [](CEntity* e) { return int(static_cast<WORD>(e->GetLayer())); });
    std::vector<CString> names;
    int layerItem = -1;
    m_aLayers.clear();
    if (vdb) {
        POSITION pos = nullptr;
        CLayer* l = nullptr;
        // TRUE starts the walk and FALSE continues it, until no layer comes back. Layer numbers
        // can have gaps, so m_aLayers notes the number behind each row: for the layers 0, 2 and 5,
        // row 2 stands for layer 5.
        for (int k = vdb->GetNextLayer(pos, l, TRUE); l; k = vdb->GetNextLayer(pos, l, FALSE)) {
            if (k == layer) layerItem = int(names.size());
            names.push_back(l->GetName());
            m_aLayers.push_back(k);
        }
    }
    m_bLayerMixed = layerItem < 0;
    m_nLayerItem = FillCombo(m_layer, names, layerItem, m_bLayerMixed);

    // "1 pixel" and the widths in tenths of a millimetre; the list reaches a
    // wider common width.
    const int width = CommonValue(set, [](CEntity* e) { return e->GetLineWidth(); });
    std::vector<CString> widths{"1 pixel"};
    // The index in the list is the width itself: 0 is "1 pixel" and 3 is "0.3 mm". A common width
    // of 72 extends the list to "7.2 mm", so it can be selected. A mixed width of -1 leaves the
    // normal length.
    for (int i = 1; i <= std::max(kLineWidths, width); ++i) {
        CString text;
        text.Format("%.1lf mm", i / 10.0);
        widths.push_back(text);
    }
    m_bWidthMixed = width < 0;
    m_nWidthItem = FillCombo(m_width, widths, width, m_bWidthMixed);

    // "Continuous" and the database's line types.
    const int linetype = CommonValue(set, [](CEntity* e) { return e->GetLinetype(); });
    std::vector<CString> types{Text(kIdsContinuous, "Continuous")};
    for (INT_PTR i = 0; vdb && i < vdb->m_aLinetypes.GetSize(); ++i)
        types.push_back(vdb->GetLinetypeName(static_cast<int>(i)));
    // Index 0 is "Continuous" and database type i stands at i + 1. A number beyond the table has
    // no row to select, so it counts as mixed.
    m_bLinetypeMixed = linetype < 0 || linetype >= int(types.size());
    m_nLinetypeItem = FillCombo(m_linetype, types, linetype, m_bLinetypeMixed);

    if (!m_bLineRows) {
        // A text has no line to give a width or a type: its rows go.
        for (UINT id : {kIdcEntityWidthLabel, UINT(kIdcEntityWidth), kIdcEntityLinetypeLabel, UINT(kIdcEntityLinetype)})
            if (CWnd* w = GetDlgItem(id)) {
                // OnApply also ignores these two combos when there are no line rows, so hidden
                // items cannot change an entity.
                w->ShowWindow(SW_HIDE);
                w->EnableWindow(FALSE);
            }
    }
    // OnApply compares with these items to find out what the user changed.
    m_nLayerStart = m_nLayerItem;
    m_nWidthStart = m_nWidthItem;
    m_nLinetypeStart = m_nLinetypeItem;
    UpdateData(FALSE);
    return TRUE;
}

void CRButtPropertiesEntity::OnChange() { SetModified(TRUE); }

BOOL CRButtPropertiesEntity::OnApply() {
    CQentXPDoc* doc = m_pSheet->m_pDoc;
    CEntitySet* set = Selection(doc);
    // A combo changes its attribute when the user chose another item than the
    // page opened with, and not the "* Different *" marker.
    auto chosen = [](int item, int start, BOOL mixed) {
        // Takes the marker's shift back out. In a mixed combo opened at item 0, choosing item 3
        // gives 2. Item 0 again, or the item the page opened with, gives -1 for no change.
        const int first = mixed ? 1 : 0;
        return item != start && item >= first ? item - first : -1;
    };
    const int layerItem = chosen(m_nLayerItem, m_nLayerStart, m_bLayerMixed);
    const int width = m_bLineRows ? chosen(m_nWidthItem, m_nWidthStart, m_bWidthMixed) : -1;
    const int linetype = m_bLineRows ? chosen(m_nLinetypeItem, m_nLinetypeStart, m_bLinetypeMixed) : -1;
    // Turns the row into the layer's number; the range test keeps a row outside the list from
    // being looked up.
    const int layer = layerItem >= 0 && layerItem < int(m_aLayers.size()) ? m_aLayers[layerItem] : -1;
    if (!set || (layer < 0 && width < 0 && linetype < 0)) {
        m_pSheet->PageApplied(m_nPageBit, nullptr);
        return TRUE;
    }
    // The extent is taken before and after the change and joined, because a thinner line covers
    // less and its old outline has to be repainted too.
    CRect changed = SelectionBounds(set);
    // Set before the undo groups and the setters, none of which is given the document as an
    // argument.
    g_pActiveDoc = doc;
    // One undo step for all three.
    if (IsUndoRecording()) new CUndoGroup;
    if (layer >= 0) set->SetLayer(layer);
    if (width >= 0) set->SetLineWidth(width);
    if (linetype >= 0) set->SetLinetype(linetype);
    if (IsUndoRecording()) new CUndoGroup;
    doc->m_pVdb->SetModified(TRUE);
    changed.UnionRect(&changed, SelectionBounds(set));
    // What the page applied is the common value now.
    m_nLayerStart = m_nLayerItem;
    // The mixed flags are left alone: a combo filled with the marker still has it at item 0, so
    // its items remain shifted by one.
    m_nWidthStart = m_nWidthItem;
    m_nLinetypeStart = m_nLinetypeItem;
    GetViewHost().ResetSelectionInfo();
    m_pSheet->PageApplied(m_nPageBit, &changed);
    return TRUE;
}

// --- the corner page ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRButtPropertiesCorner, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CRButtPropertiesCorner, CBCGPPropertyPage)
    ON_EN_CHANGE(kIdcCornerRadius, &CRButtPropertiesCorner::OnRadiusChange)
END_MESSAGE_MAP()

CRButtPropertiesCorner::CRButtPropertiesCorner(CRButtProperties* sheet) : CBCGPPropertyPage(IDD), m_pSheet(sheet) {
    EnsureTemplate(IDD, "Corner");
    m_strCaption = "Corner";
}

void CRButtPropertiesCorner::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    // The text is exchanged apart from the number, because a field for mixed radii is empty and an
    // empty field cannot be read as a number.
    DDX_Text(pDX, kIdcCornerRadius, m_strRadius);
    // An empty field keeps mixed radii; anything else is a radius in range.
    if (pDX->m_bSaveAndValidate && (m_bCommon || !m_strRadius.Trim().IsEmpty())) {
        DDX_Text(pDX, kIdcCornerRadius, m_dRadius);
        // Stands directly after the number's exchange, because a failed check sends the user back
        // to the control that was exchanged last.
        DDV_MinMaxDouble(pDX, m_dRadius, 0, kMaxRadius);
    }
}

BOOL CRButtPropertiesCorner::OnInitDialog() {
    m_nPageBit = m_pSheet->NextPageBit();
    CBCGPPropertyPage::OnInitDialog();
    int radius = -1;
    bool first = true;
    // Works like CommonValue, but over corners: the radius stays if all agree and becomes -1 once
    // two differ. The first flag is needed because -1 is also the starting value.
    ForEachRoundableCorner(Selection(m_pSheet->m_pDoc), [&](CEntityPolyline* poly, int k) {
        const int r = poly->Corner(k)->m_nRadius;
        if (first) radius = r;
        else if (r != radius) radius = -1;
        first = false;
    });
    m_bCommon = radius >= 0;
    // Corners keep hundredths of a millimetre, so 250 is shown as 2.50. With mixed radii the field
    // stays empty.
    m_dRadius = m_bCommon ? radius / 100.0 : 0;
    m_strRadius.Empty();
    if (m_bCommon) m_strRadius.Format("%.2lf", m_dRadius);
    UpdateData(FALSE);
    return TRUE;
}

void CRButtPropertiesCorner::OnRadiusChange() { SetModified(TRUE); }

BOOL CRButtPropertiesCorner::OnApply() {
    CQentXPDoc* doc = m_pSheet->m_pDoc;
    CEntitySet* set = Selection(doc);
    // An empty field with mixed radii means that the user gave no radius, and the corners are left
    // as they are.
    const BOOL given = m_bCommon || !m_strRadius.IsEmpty();
    // The radius in hundredths of a millimetre, as the corners keep it.
    const int radius = int(std::lround(m_dRadius * 100));
    BOOL differs = FALSE;
    ForEachRoundableCorner(set, [&](CEntityPolyline* poly, int k) { differs |= poly->Corner(k)->m_nRadius != radius; });
    // When every corner already has the radius, no undo step is made and the document is not
    // marked as modified.
    if (!set || !given || !differs) {
        m_pSheet->PageApplied(m_nPageBit, nullptr);
        return TRUE;
    }
    CRect changed = SelectionBounds(set);
    g_pActiveDoc = doc;
    if (IsUndoRecording()) new CUndoGroup;
    CEntityPolyline* recorded = nullptr;
    ForEachRoundableCorner(set, [&](CEntityPolyline* poly, int k) {
        // The state is recorded once for each polyline, before its first corner changes. The
        // corners of one polyline come one after another, so comparing with the last one recorded
        // is enough.
        if (poly != recorded) poly->RecordUndo();
        recorded = poly;
        const int n = poly->GetSegmentCount();
        // The same neighbours as in ForEachRoundableCorner: in a closed polyline of four segments,
        // corner 0 joins segments 3 and 0.
        poly->Corner(k)->Compute(poly->Segment(k == 0 ? n - 1 : k - 1), poly->Segment(k), radius);
    });
    if (IsUndoRecording()) new CUndoGroup;
    doc->m_pVdb->SetModified(TRUE);
    // The second extent is taken after the corners were computed, so the old and the new outline
    // are both repainted.
    changed.UnionRect(&changed, SelectionBounds(set));
    // The corners now share one radius, so from here on DoDataExchange demands a number and no
    // longer accepts an empty field.
    m_bCommon = TRUE;
    m_pSheet->PageApplied(m_nPageBit, &changed);
    return TRUE;
}
