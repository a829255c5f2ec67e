/*
 * Recognises the text rows of a raster and turns them into text entities of the drawing.
 * OnStartRecognition scans the raster into m_pResult and steps through its rows. RecognizeRow
 * reads the row m_nCurrentRow into m_strRowText and the sheet's shared font settings, and
 * NewTextFor and StoreText turn that state into an entry of m_texts, keyed by the row. A '?' in an
 * entry marks its row as an error. OnPaint draws the stored text over the preview, and OnOK adds
 * the stored texts to the drawing. Rows count from 1; 0 means there is none.
 */
#include "app/ocr/ocrpage1.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/ocr/ocrservices.h"
#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "common/dialogs/lengthddx.h"
#include "document/qentxpdoc.h"
#include "glyphkit/net/net.h"
#include "glyphkit/page/segpage.h"
#include "raster/craster.h"
#include "vector/entity.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"

namespace {

using P = CDOcrPropertyPage1;

}  // namespace

AFX_DLGTEMPLATE OcrPage1Template() {
    AFX_DLGTEMPLATE t;
    t.id = P::IDD;
    t.caption = "Start";
    t.size = CSize(300, 210);
    // The order of the items is also the tab order. The labels 1035 to 1039 have ids of their own
    // so that EnableRowControls can reach them. The IDC_PREVIEW static is a marker: OnPaint and
    // OnHScroll only take its rectangle.
    t.items = {
        AfxDlgItem(P::IDC_PREVIEW, AfxCtl::Static, "", 7, 7, 286, 80, 0, true),
        AfxDlgItem(1040, AfxCtl::Static, "Zoom", 7, 92, 24, 8),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Out", 34, 92, 14, 8),
        AfxDlgItem(P::IDC_ZOOM, AfxCtl::Slider, "", 50, 89, 120, 14, WS_TABSTOP, false, WS_EX_TRANSPARENT),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "In", 172, 92, 10, 8),
        AfxDlgItem(1035, AfxCtl::Static, "Textrow:", 7, 110, 32, 8),
        AfxDlgItem(P::IDC_ROW, AfxCtl::Edit, "", 40, 108, 24, 12, ES_READONLY),
        AfxDlgItem(1036, AfxCtl::Static, "of", 67, 110, 10, 8),
        AfxDlgItem(P::IDC_ROW_COUNT, AfxCtl::Edit, "", 79, 108, 24, 12, ES_READONLY),
        AfxDlgItem(P::IDC_FIRST, AfxCtl::Button, "|<", 110, 107, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_PREVIOUS, AfxCtl::Button, "<", 132, 107, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_NEXT, AfxCtl::Button, ">", 154, 107, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_LAST, AfxCtl::Button, ">|", 176, 107, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_ONLY_ERRORS, AfxCtl::CheckBox, "Only errors", 204, 109, 70, 10, WS_TABSTOP),
        AfxDlgItem(1037, AfxCtl::Static, "Text:", 7, 129, 30, 8),
        AfxDlgItem(P::IDC_ROW_TEXT, AfxCtl::Edit, "", 40, 127, 178, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        AfxDlgItem(P::IDC_CHANGE, AfxCtl::Button, "Change", 222, 127, 40, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_DELETE, AfxCtl::Button, "X", 266, 127, 20, 14, WS_TABSTOP),
        AfxDlgItem(1038, AfxCtl::Static, "Text height:", 7, 149, 44, 8),
        AfxDlgItem(P::IDC_HEIGHT, AfxCtl::Edit, "", 54, 147, 50, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_LOCK, AfxCtl::CheckBox, "Lock", 110, 149, 40, 10, WS_TABSTOP),
        AfxDlgItem(1039, AfxCtl::Static, "Font:", 7, 168, 30, 8),
        AfxDlgItem(P::IDC_FONT_TEXT, AfxCtl::Edit, "", 40, 166, 150, 14, ES_READONLY),
        AfxDlgItem(P::IDC_FONT, AfxCtl::Button, "Font...", 194, 166, 50, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_START, AfxCtl::Button, "Start text recognition", 7, 188, 110, 16,
                   WS_TABSTOP | BS_DEFPUSHBUTTON),
        AfxDlgItem(P::IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 124, 191, 90, 10, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDOcrPropertyPage1, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CDOcrPropertyPage1, CBCGPPropertyPage)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_HSCROLL()
    ON_BN_CLICKED(IDC_START, &CDOcrPropertyPage1::OnStartButton)
    ON_BN_CLICKED(IDC_FIRST, &CDOcrPropertyPage1::OnFirst)
    ON_BN_CLICKED(IDC_PREVIOUS, &CDOcrPropertyPage1::OnPrevious)
    ON_BN_CLICKED(IDC_NEXT, &CDOcrPropertyPage1::OnNext)
    ON_BN_CLICKED(IDC_LAST, &CDOcrPropertyPage1::OnLast)
    ON_BN_CLICKED(IDC_ONLY_ERRORS, &CDOcrPropertyPage1::OnOnlyErrors)
    ON_BN_CLICKED(IDC_CHANGE, &CDOcrPropertyPage1::OnChange)
    ON_BN_CLICKED(IDC_DELETE, &CDOcrPropertyPage1::OnDelete)
    ON_BN_CLICKED(IDC_LOCK, &CDOcrPropertyPage1::OnLock)
    ON_BN_CLICKED(IDC_FONT, &CDOcrPropertyPage1::OnFontButton)
    ON_EN_KILLFOCUS(IDC_HEIGHT, &CDOcrPropertyPage1::OnHeightKillFocus)
END_MESSAGE_MAP()

CDOcrPropertyPage1::CDOcrPropertyPage1(CDOcrPropertySheet* sheet)
    : CBCGPPropertyPage(IDD), m_pSheet(sheet), m_pResult(std::make_unique<CSegmentedPage>()) {
    // Registered once per program run, so opening the sheet again finds the template already
    // there. m_pResult starts as an empty page, which lets GetRow run before the first scan
    // without a null test.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(OcrPage1Template());
    m_strCaption = "Start";
}

CDOcrPropertyPage1::~CDOcrPropertyPage1() {
    // The keys of m_texts point at rows inside m_pResult, so the texts go before the rows they
    // refer to. m_pNet is a raw pointer owned by the page, and it may be null here.
    m_texts.clear();
    m_pResult.reset();
    delete m_pNet;
}

// Null means that nothing is stored for the row. A null row is simply not found, so callers may
// pass the result of GetRow unchecked.
CNewTexts* CDOcrPropertyPage1::StoredText(CRow* row) const {
    auto it = m_texts.find(row);
    return it == m_texts.end() ? nullptr : it->second.get();
}

// Takes ownership of the text and replaces an earlier one of the same row; a null text removes the
// entry.
void CDOcrPropertyPage1::StoreText(CRow* row, std::unique_ptr<CNewTexts> text) {
    if (text) m_texts[row] = std::move(text);
    else m_texts.erase(row);
}

// Builds the text from m_strRowText and the shared settings, so both must belong to this row at
// the time of the call: RecognizeRow has to have run for it. The position is the top left corner
// of the row's box in raster pixels; OnOK converts it to drawing coordinates.
std::unique_ptr<CNewTexts> CDOcrPropertyPage1::NewTextFor(CRow* row) const {
    const CDefault& s = m_pSheet->Settings();
    return std::make_unique<CNewTexts>(m_strRowText, s.m_strFont, row->m_rcBox.left, row->m_rcBox.top, s.m_nFontWeight,
                                       s.m_nFontItalic, s.m_nFontSize);
}

void CDOcrPropertyPage1::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ZOOM, m_zoom);
    DDX_Slider(pDX, IDC_ZOOM, m_nZoom);
    DDX_Check(pDX, IDC_LOCK, m_bLock);
    DDX_Check(pDX, IDC_ONLY_ERRORS, m_bOnlyErrors);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
    DDX_Text(pDX, IDC_ROW_TEXT, m_strRowText);
    if (!pDX->m_bSaveAndValidate) {
        // The counters are shown only; the page's own row and count stay.
        int row = m_nCurrentRow, count = m_nRowCount;
        // With the filter on, the same count serves both fields: error rows up to the current one,
        // and error rows in total. With errors in rows 2, 5 and 9 and row 5 current, the fields
        // show 2 of 3.
        if (m_bOnlyErrors) {
            row = CountErrorRows(m_nCurrentRow);
            count = CountErrorRows(m_nRowCount);
        }
        DDX_Text(pDX, IDC_ROW, row);
        DDX_Text(pDX, IDC_ROW_COUNT, count);
    }
    m_strFont = " " + m_pSheet->Settings().m_strFont;
    DDX_Text(pDX, IDC_FONT_TEXT, m_strFont);
    DDX_Length(pDX, IDC_HEIGHT, m_dTextHeight);
    DDX_LengthShow(pDX, m_dTextHeight, 1);
}

BOOL CDOcrPropertyPage1::OnInitDialog() {
    CBCGPPropertyPage::OnInitDialog();
    const struct {
        int id;
        UINT image;
    } images[5] = {{IDC_DELETE, 30007}, {IDC_FIRST, 130}, {IDC_PREVIOUS, 30009}, {IDC_NEXT, 30008}, {IDC_LAST, 133}};
    // A missing or unreadable image leaves the button with its text from the template. The buttons
    // only borrow the bitmaps, so m_images has to keep them for as long as the buttons live.
    for (int i = 0; i < 5; ++i) {
        CString path;
        if (!AfxGetResources().GetImagePath(images[i].image, &path)) continue;
        if (!m_images[i].Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path)))) continue;
        if (auto* b = static_cast<CButton*>(GetDlgItem(images[i].id))) b->SetBitmap(m_images[i]);
    }
    m_tips.Create(this);
    // Has to come before the selection test below: it enables the "Only selected area" box, which
    // is then disabled again when there is no selection.
    EnableRowControls(FALSE);
    // At 50 the preview's zoom term 50 / zoom - 1 is 0, so only the fixed margin surrounds the
    // row; at 25 it is 1. UpdateData(FALSE) below puts the value on the slider once its range is
    // set.
    m_nZoom = 50;
    m_dTextHeight = OcrTextHeight(m_pSheet->Settings().m_nFontSize);
    m_zoom.SetRange(8, 60);
    CQentXPDoc* doc = m_pSheet->GetDoc();
    const BOOL hasSelection = doc && doc->m_pRasterSel && doc->m_pRasterSel->m_hObject;
    m_bOnlySelected = hasSelection;
    if (CWnd* w = GetDlgItem(IDC_ONLY_SELECTED)) w->EnableWindow(hasSelection);
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDOcrPropertyPage1::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    return CBCGPPropertyPage::PreTranslateMessage(pMsg);
}

// Finds row n, counted from 1 across all text areas in list order, by skipping whole areas first.
// With areas of 3 and 4 rows, n = 5 becomes 2 after the first area and gives the second row of the
// second. Null for n below 1 or past the last row.
CRow* CDOcrPropertyPage1::GetRow(int n) {
    if (n < 1) return nullptr;
    for (POSITION a = m_pResult->GetHeadPositionTextArea(); a;) {
        CTextArea* area = m_pResult->GetNextTextArea(a);
        const int rows = area->GetCountRow();
        if (n > rows) {
            n -= rows;
            continue;
        }
        for (POSITION r = area->GetHeadPositionRow(); r;) {
            CRow* row = area->GetNextRow(r);
            if (--n == 0) return row;
        }
    }
    return nullptr;
}

// Counts the rows among the first n whose stored text contains a '?'. Rows without a stored text
// do not count, so the result means something only after the texts have been stored.
int CDOcrPropertyPage1::CountErrorRows(int n) {
    int errors = 0;
    for (int i = 1; i <= n; ++i) {
        const CNewTexts* t = StoredText(GetRow(i));
        if (t && t->m_strText.Find('?') >= 0) ++errors;
    }
    return errors;
}

// Switches the page between its two states: before recognition (off) the start controls show,
// afterwards (on) the row controls are usable. Zoom, height, lock and font are left alone in both.
void CDOcrPropertyPage1::EnableRowControls(BOOL on) {
    for (int id : {1035, 1036, 1037, 1038, 1039, static_cast<int>(IDC_ROW_TEXT), static_cast<int>(IDC_ROW_COUNT),
                   static_cast<int>(IDC_ROW), static_cast<int>(IDC_ONLY_ERRORS), static_cast<int>(IDC_PREVIOUS),
                   static_cast<int>(IDC_NEXT), static_cast<int>(IDC_LAST), static_cast<int>(IDC_CHANGE),
                   static_cast<int>(IDC_FIRST), static_cast<int>(IDC_DELETE)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    for (int id : {static_cast<int>(IDC_START), static_cast<int>(IDC_ONLY_SELECTED)})
        if (CWnd* w = GetDlgItem(id)) {
            w->ShowWindow(on ? SW_HIDE : SW_SHOW);
            // When the start controls are hidden, only the button is disabled as well; the check
            // box keeps its enabled state.
            if (id == IDC_START || !on) w->EnableWindow(!on);
        }
    // The Enter key follows the state: it starts the recognition first and changes the row's text
    // later.
    SetDefID(on ? IDC_CHANGE : IDC_START);
}

namespace {

// Scan progress: the first half of the bar; the scan is never stopped here.
int OcrScanProgress(void*, int percent) {
    // Percentages from 50 on are dropped, so the bar waits until OnStartRecognition sets 50 itself
    // and uses the upper half for the rows.
    if (percent < 50) OcrSetProgress(percent);
    return 1;
}

}  // namespace

void CDOcrPropertyPage1::OnStartRecognition() {
    CWaitCursor wait;
    // Brings the check boxes, the lock and the height into the members that the scan and
    // RecognizeRow use.
    UpdateData(TRUE);
    CRaster* raster = m_pSheet->GetRaster();
    const CDefault& s = m_pSheet->Settings();
    const CDOcrPropertyPage2& p2 = m_pSheet->m_page2;
    // The net: a new one replaces the one of an earlier run.
    delete m_pNet;
    // A net that is not valid becomes a null m_pNet. The run still goes on, and RecognizeRow then
    // reads each character as '?'.
    m_pNet = new CNet(CString(p2.m_strNetFile));
    if (!m_pNet->IsValid()) {
        delete m_pNet;
        m_pNet = nullptr;
    }
    COcrScanRequest q;
    q.raster = raster;
    q.selection = m_pSheet->GetDoc() ? m_pSheet->GetDoc()->m_pRasterSel : nullptr;
    q.onlySelected = m_bOnlySelected;
    q.smallest = p2.m_nSmallest;
    q.largest = p2.m_nLargest;
    q.keepSingle = p2.m_bAllowSingle;
    q.algorithm = s.m_nOCRScanAlg;
    q.progress = &OcrScanProgress;
    CString error;
    std::unique_ptr<CSegmentedPage> page(OcrScan(q, &error));
    if (!page && !error.IsEmpty()) AfxMessageBox(error, MB_OK | MB_ICONSTOP);
    // The scanned page is added to the result, and the rows are counted anew over all its areas.
    // Without a page the count decides below whether there is anything to read.
    if (page) *m_pResult += *page;
    page.reset();
    m_nRowCount = 0;
    for (POSITION a = m_pResult->GetHeadPositionTextArea(); a;) m_nRowCount += m_pResult->GetNextTextArea(a)->GetCountRow();
    m_nCurrentRow = m_nRowCount > 0 ? 1 : 0;
    // No rows: the page stays in its start state, since EnableRowControls(TRUE) is not reached,
    // and another run can be started.
    if (m_nRowCount == 0) {
        delete m_pNet;
        m_pNet = nullptr;
        OcrSetProgress(0);
        return;
    }
    // Row 1 is read ahead of the loop. At the top of each pass m_strRowText and the settings
    // therefore belong to row i, which is what NewTextFor needs; the pass ends by reading row i +
    // 1.
    RecognizeRow();
    OcrSetProgress(50);
    int shown = -1;
    for (int i = 1; i <= m_nRowCount; ++i) {
        CRow* row = GetRow(i);
        if (!StoredText(row) && !m_strRowText.IsEmpty()) StoreText(row, NewTextFor(row));
        // Share of the second half of the bar, rounded: row 1 of 4 gives 12.5 + 0.5 = 13, so the
        // bar shows 63, and row 4 gives 100. The comparison with shown saves repeated calls when
        // many rows fall on one percent.
        const int p = static_cast<int>(static_cast<double>(i) / m_nRowCount * 50 + 0.5);
        if (p != shown) {
            OcrSetProgress(50 + p);
            shown = p;
        }
        if (i < m_nRowCount) {
            m_nCurrentRow = i + 1;
            RecognizeRow();
        }
    }
    EnableRowControls(TRUE);
    // Comes after EnableRowControls(TRUE), which enables the filter box that is disabled here when
    // no row has an error, and after the loop, because the errors are counted in the stored texts.
    if (CountErrorRows(m_nRowCount) == 0) DropErrorFilter();
    m_nCurrentRow = 1;
    // Back to row 1: when its text is stored, this only restores that text and its font settings,
    // which UpdateData(FALSE) then shows. The selection in the edit field is set after that, as
    // setting the text would reset it.
    RecognizeRow();
    UpdateData(FALSE);
    Invalidate();
    if (auto* e = static_cast<CEdit*>(GetDlgItem(IDC_ROW_TEXT))) e->SetSel(0, -1);
    OcrSetProgress(0);
}

// Clears the member as well as the check box; otherwise the next UpdateData(FALSE) would tick the
// box again.
void CDOcrPropertyPage1::DropErrorFilter() {
    m_bOnlyErrors = 0;
    CheckDlgButton(IDC_ONLY_ERRORS, 0);
    if (CWnd* w = GetDlgItem(IDC_ONLY_ERRORS)) w->EnableWindow(FALSE);
}

// Makes m_strRowText, m_dTextHeight and the shared settings those of the current row, from its
// stored text or else by classifying its characters. It does not write the text to the edit field;
// that is left to a later UpdateData(FALSE). Nothing changes when there is no current row.
void CDOcrPropertyPage1::RecognizeRow() {
    CWaitCursor wait;
    CRow* row = GetRow(m_nCurrentRow);
    if (!row) return;
    CDefault& s = m_pSheet->Settings();
    // A stored text wins over a new reading, so its words and font come back unchanged. The shared
    // settings are overwritten too, because NewTextFor takes the font from them.
    if (const CNewTexts* t = StoredText(row)) {
        s.m_nFontSize = t->m_nSize;
        s.m_strFont = t->m_strFace;
        s.m_nFontWeight = t->m_nWeight;
        s.m_nFontItalic = t->m_nItalic;
        m_dTextHeight = OcrTextHeight(t->m_nSize);
        m_strRowText = t->m_strText;
        if (CWnd* e = GetDlgItem(IDC_ROW_TEXT)) e->SetFocus();
        return;
    }
    CRaster* raster = m_pSheet->GetRaster();
    const int tolerance = m_pSheet->m_page2.m_nTolerance;
    static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    m_strRowText.Empty();
    int n = 0;
    double sum = 0;
    // The row's characters as classified (code -1 for '?'), then their case
    // settled against the row's capital height.
    struct Read {
        int code, height;
        bool blankBefore;
    };
    std::vector<Read> read;
    bool firstWord = true;
    for (POSITION wp = row->GetHeadPositionWord(); wp;) {
        CWord* word = row->GetNextWord(wp);
        bool blank = !firstWord;
        firstWord = false;
        for (POSITION cp = word->GetHeadPositionCharacter(); cp;) {
            const RECT box = word->GetNextCharacter(cp)->m_rcBox;
            const int w = box.right + 1 - box.left, h = box.bottom + 1 - box.top;
            // Characters at least twice as wide as high, such as dashes, stay out of the mean
            // height: a box 20 wide and 4 high gives 8 > 20, which fails. The box is inclusive,
            // hence the + 1 above.
            if (2 * h > w) {
                sum += h;
                ++n;
            }
            unsigned char bits[400];
            double shape = 0;
            int code = -1;
            if (m_pNet && NormaliseCharacter(raster, box, bits, &shape)) {
                CGlyphBitmap bitmap;
                // Has to match what NormaliseCharacter writes: 50 rows of 8 bytes make the 400
                // bytes, and bit 0 is black and bit 1 white in the palette.
                bitmap.width = bitmap.height = 50;
                bitmap.stride = 8;
                bitmap.bits = bits;
                bitmap.palette = kBlackWhite;
                bitmap.paletteCount = 2;
                double confidence = 0.99;
                const int c = m_pNet->Classify(bitmap, shape, confidence);
                // The confidence is compared as a rounded percentage: 0.846 counts as 85 and
                // passes a tolerance of 85. A lower one, or a code without a text, leaves -1 and
                // so a '?' in the row.
                if (static_cast<int>(confidence * 100 + 0.5) >= tolerance && !OcrCodeText(c).IsEmpty()) code = c;
            }
            read.push_back({code, h, blank});
            blank = false;
        }
    }
    std::vector<int> capitals;
    for (const Read& r : read)
        if (OcrHasCapitalHeight(r.code)) capitals.push_back(r.height);
    std::sort(capitals.begin(), capitals.end());
    // The middle height, the upper one of an even number, so a single odd box hardly matters: 18,
    // 20 and 31 give 20. With 20, an s of height 16 (80 %) becomes small and one of 18 (90 %)
    // capital. Without any capital the 0 leaves the codes as they are.
    const int capital = capitals.empty() ? 0 : capitals[capitals.size() / 2];
    for (const Read& r : read) {
        if (r.blankBefore) m_strRowText += " ";
        m_strRowText += r.code < 0 ? CString("?") : OcrCodeText(OcrCaseByHeight(r.code, r.height, capital));
    }
    // The lock keeps the height as it is. Otherwise the mean is converted: 33 pixels at 300 dpi
    // are 2.79 mm and become 3.0. If no character counted, the previous height stays, and 2.5 mm
    // only replaces a height of practically 0.
    if (n > 0 && !m_bLock) m_dTextHeight = OcrRoundedHeight(sum / n, raster->GetDpi());
    else if (std::fabs(m_dTextHeight) < 0.01) m_dTextHeight = 2.5;
    s.m_nFontSize = OcrFontSize(m_dTextHeight);
    if (CWnd* e = GetDlgItem(IDC_ROW_TEXT)) e->SetFocus();
}

namespace {

// The document as the receiver of undo records while the conversion runs.
class CActiveDocument {
public:
    // A null document leaves g_pActiveDoc as it is. The destructor restores the previous one on
    // every way out of the scope, and copying is barred because a copy would restore it a second
    // time.
    explicit CActiveDocument(IUndoOwner* doc) : m_previous(g_pActiveDoc) {
        if (doc) g_pActiveDoc = doc;
    }
    ~CActiveDocument() { g_pActiveDoc = m_previous; }
    CActiveDocument(const CActiveDocument&) = delete;
    CActiveDocument& operator=(const CActiveDocument&) = delete;

private:
    IUndoOwner* m_previous;
};

}  // namespace

void CDOcrPropertyPage1::OnOK() {
    if (m_nRowCount > 0) {
        const BOOL erase = AfxMessageBox(AfxLoadStringOr(4913, "Erase the raster under the converted text?"),
                                         MB_YESNO | MB_ICONQUESTION) == IDYES;
        CQentXPDoc* doc = m_pSheet->GetDoc();
        CRaster* raster = m_pSheet->GetRaster();
        CTGraph* graph = m_pSheet->GetGraph();
        // Set before the first undo object is made, and in force until the end of this block, so
        // the previous document is active again when the base class's OnOK runs.
        CActiveDocument active(doc);
        // One group object is made before the changes and another after the last of them, so the
        // erasing and the added texts lie between the two.
        new CUndoGroup;
        if (erase && raster) {
            // One region of every row's box and the pixel row above it.
            CRgn all;
            // CombineRgn needs an existing region as its target, so it starts as an empty one.
            all.CreateRectRgn(0, 0, 0, 0);
            for (int i = 1; i <= m_nRowCount; ++i) {
                const RECT b = GetRow(i)->m_rcBox;
                CRgn one;
                // The region excludes its right and bottom edges while the box includes them,
                // hence the + 1. A box from (10, 40) to (29, 59) gives (10, 39, 30, 60).
                one.CreateRectRgn(b.left, b.top - 1, b.right + 1, b.bottom + 1);
                all.CombineRgn(&all, &one, RGN_OR);
            }
            // Made before the fill, while the region still holds its old pixels.
            new CUndoRasEdit(raster, &all);
            raster->SetPenColor(RGB(255, 255, 255));
            raster->FillRegion(&all, raster->GetPenColor());
        }
        CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
        if (vdb && graph) {
            for (const auto& [row, t] : m_texts) {
                const CPoint at = graph->PixelToWorld(t->m_x, t->m_y);
                POSITION pos = vdb->AddText(at.x, at.y, t->m_strText, t->m_strFace, t->m_nSize, t->m_nWeight,
                                            t->m_nItalic, nullptr);
                CEntity* e = pos ? vdb->GetEntityAt(pos) : nullptr;
                if (!e) continue;
                RECT r{};
                e->GetBoundRect(&r, 0);
                const int h = r.bottom - r.top;
                // Shifts the new text in proportion to its own bounding height, which is known
                // only once the entity exists: a height of 100 moves it by -8 in x and -15 in y.
                e->MoveBy(-static_cast<int>(0.08 * h + 0.5), -static_cast<int>(0.15 * h + 0.5));
            }
        }
        new CUndoGroup;
        // The qualified call runs the base class's version directly, bypassing an override; a null
        // sender means that no view is left out.
        if (doc) doc->CDocument::UpdateAllViews(nullptr);
    }
    CBCGPPropertyPage::OnOK();
}

void CDOcrPropertyPage1::OnHScroll(UINT, UINT, CScrollBar* bar) {
    if (!bar || bar->GetDlgCtrlID() != IDC_ZOOM || m_zoom.GetPos() == m_nZoom) return;
    // Has to come before UpdateWindow, which paints at once: OnPaint writes the members to the
    // controls and would put the old zoom back on the slider and the old text into the edit field.
    UpdateData(TRUE);
    if (CWnd* marker = GetDlgItem(IDC_PREVIEW)) {
        CRect r;
        marker->GetWindowRect(&r);
        ScreenToClient(&r);
        InvalidateRect(&r, TRUE);
        UpdateWindow();
    }
    UpdateData(FALSE);
}

void CDOcrPropertyPage1::OnPaint() {
    // Made before any return, because it validates the window; otherwise the paint message would
    // keep coming.
    CPaintDC dc(this);
    UpdateData(FALSE);
    CWnd* marker = GetDlgItem(IDC_PREVIEW);
    CRaster* raster = m_pSheet->GetRaster();
    CRow* row = GetRow(m_nCurrentRow);
    if (m_nRowCount <= 0 || !marker || !raster || !row) return;
    CRect area;
    marker->GetWindowRect(&area);
    ScreenToClient(&area);
    const RECT b = row->m_rcBox;
    // From the inclusive box of the row to the exclusive one that PaintOcrPreview expects.
    const CRect box(b.left, b.top, b.right + 1, b.bottom + 1);
    CRect painted;
    const CRect device = PaintOcrPreview(&dc, area, raster, box, m_nZoom, TRUE, &painted);
    const CNewTexts* t = StoredText(row);
    if (!t || box.Height() <= 0) return;
    // The text in light red over the raster: drawn on white and ANDed in.
    const double pixels = static_cast<int>(raster->GetDpi() * t->m_nSize / 72.0 + 0.5);
    // The font size in raster pixels, scaled like the preview: size 10 at 300 dpi is 42 pixels,
    // and a row 40 high shown 80 high makes 84. At least 1, since a height of 0 would select a
    // default size.
    const int fh = std::max(1, static_cast<int>(pixels * device.Height() / box.Height() + 0.5));
    CFont font;
    font.CreateFont(-fh, 0, 0, 0, t->m_nWeight, static_cast<BYTE>(t->m_nItalic), 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                    t->m_strFace);
    CFont* old = dc.SelectObject(&font);
    CRect extent = device;
    // Only measures: the rectangle keeps its top left corner and takes the size of the text, which
    // then sizes the bitmap.
    dc.DrawText(t->m_strText, &extent, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    dc.SelectObject(old);
    if (extent.IsRectEmpty()) return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, extent.Width(), extent.Height());
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    mem.PatBlt(0, 0, extent.Width(), extent.Height(), WHITENESS);
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetTextColor(RGB(255, 200, 200));
    mem.SetBkMode(TRANSPARENT);
    // Moves the text left and up within the bitmap, as OnOK moves the entity: a font height of 84
    // starts it at (-8, -14).
    mem.TextOut(-static_cast<int>(0.1 * fh + 0.5), -static_cast<int>(0.17 * fh + 0.5), t->m_strText);
    mem.SelectObject(oldFont);
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&painted);
    // ANDing with white leaves the raster as it is, and black stays black. On grey paper 0xAA the
    // letter colour 200 (0xC8) turns green and blue to 0x88, which gives the red tint. The
    // clipping keeps long texts inside the painted part.
    dc.BitBlt(extent.left, extent.top, extent.Width(), extent.Height(), &mem, 0, 0, SRCAND);
    dc.RestoreDC(saved);
    // The bitmap is destroyed before mem, being declared after it, and GDI does not delete a
    // bitmap that is still selected into a device context.
    mem.SelectObject(oldBitmap);
}

void CDOcrPropertyPage1::OnDestroy() {
    m_tips.Destroy();
    CBCGPPropertyPage::OnDestroy();
}
