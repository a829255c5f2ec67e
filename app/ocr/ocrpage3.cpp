/*
 * Collects labelled character samples from the raster and turns them into a net file. A search
 * runs OcrScan with the limits of page 2 and adds the result to m_pResult; m_nCurrent then numbers
 * its characters from 1, and OnPaint shows the one GetCharacter returns. Saving a label puts the
 * normalised character and its code into m_pDatabase, from which OnCreateNet builds the net that
 * it also makes the active one. The button handlers begin by reading the controls into the
 * members, so that writing the members back later loses no input.
 */
#include "app/ocr/ocrpage3.h"

#include "app/ocr/ocrservices.h"
#include "app/ocr/ocrsheet.h"
#include "app/ocr/rawocrdata.h"
#include "app/ocr/showrbase.h"
#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "glyphkit/net/net.h"
#include "glyphkit/page/segpage.h"
#include "raster/craster.h"

namespace {

using P = CDOcrPropertyPage3;

}  // namespace

// The preview control is created hidden and merely marks a rectangle: OnPaint and OnHScroll take
// place and size from it, and the picture is drawn on the page itself. Labels 1035 to 1038 have
// ids of their own because EnableCharControls greys them together with their edits.
AFX_DLGTEMPLATE OcrPage3Template() {
    AFX_DLGTEMPLATE t;
    t.id = P::IDD;
    t.caption = "Training";
    t.size = CSize(300, 210);
    t.items = {
        AfxDlgItem(P::IDC_PREVIEW, AfxCtl::Static, "", 7, 7, 140, 100, 0, true),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Zoom", 7, 112, 24, 8),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Out", 32, 112, 14, 8),
        AfxDlgItem(P::IDC_ZOOM, AfxCtl::Slider, "", 46, 110, 80, 14, WS_TABSTOP, false, WS_EX_TRANSPARENT),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "In", 128, 112, 10, 8),
        AfxDlgItem(1035, AfxCtl::Static, "Character:", 156, 9, 40, 8),
        AfxDlgItem(P::IDC_CURRENT, AfxCtl::Edit, "", 198, 7, 30, 12, ES_READONLY),
        AfxDlgItem(1036, AfxCtl::Static, "of", 231, 9, 10, 8),
        AfxDlgItem(P::IDC_COUNT, AfxCtl::Edit, "", 243, 7, 30, 12, ES_READONLY),
        AfxDlgItem(P::IDC_FIRST, AfxCtl::Button, "|<", 156, 24, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_PREVIOUS, AfxCtl::Button, "<", 178, 24, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_NEXT, AfxCtl::Button, ">", 200, 24, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_LAST, AfxCtl::Button, ">|", 222, 24, 20, 14, WS_TABSTOP),
        AfxDlgItem(1037, AfxCtl::Static, "Is:", 156, 46, 20, 8),
        AfxDlgItem(P::IDC_CHARACTER_TEXT, AfxCtl::Edit, "", 178, 44, 30, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_SAVE_CHARACTER, AfxCtl::Button, "Save character", 212, 44, 74, 14, WS_TABSTOP),
        AfxDlgItem(1038, AfxCtl::Static, "Examples:", 156, 66, 40, 8),
        AfxDlgItem(P::IDC_EXAMPLES, AfxCtl::Edit, "", 198, 64, 40, 12, ES_READONLY),
        AfxDlgItem(1039, AfxCtl::Static, "Database:", 7, 132, 40, 8),
        AfxDlgItem(P::IDC_DATABASE_NAME, AfxCtl::Edit, "", 50, 130, 190, 12, ES_READONLY | ES_AUTOHSCROLL),
        AfxDlgItem(P::IDC_OPEN, AfxCtl::Button, "Open", 244, 129, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_SAVE, AfxCtl::Button, "Save", 266, 129, 20, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_SHOW_DATABASE, AfxCtl::Button, "Show database...", 7, 150, 80, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_CREATE_NET, AfxCtl::Button, "Create net...", 92, 150, 70, 14, WS_TABSTOP),
        AfxDlgItem(P::IDC_SEARCH, AfxCtl::Button, "Start search for characters", 7, 188, 120, 16,
                   WS_TABSTOP | BS_DEFPUSHBUTTON),
        AfxDlgItem(P::IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 134, 191, 90, 10, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDOcrPropertyPage3, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CDOcrPropertyPage3, CBCGPPropertyPage)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_HSCROLL()
    ON_BN_CLICKED(IDC_SEARCH, &CDOcrPropertyPage3::OnSearchButton)
    ON_BN_CLICKED(IDC_SAVE_CHARACTER, &CDOcrPropertyPage3::OnSaveCharacterButton)
    ON_BN_CLICKED(IDC_FIRST, &CDOcrPropertyPage3::OnFirst)
    ON_BN_CLICKED(IDC_PREVIOUS, &CDOcrPropertyPage3::OnPrevious)
    ON_BN_CLICKED(IDC_NEXT, &CDOcrPropertyPage3::OnNext)
    ON_BN_CLICKED(IDC_LAST, &CDOcrPropertyPage3::OnLast)
    ON_BN_CLICKED(IDC_CREATE_NET, &CDOcrPropertyPage3::OnCreateNet)
    ON_BN_CLICKED(IDC_OPEN, &CDOcrPropertyPage3::OnOpen)
    ON_BN_CLICKED(IDC_SAVE, &CDOcrPropertyPage3::OnSave)
    ON_BN_CLICKED(IDC_SHOW_DATABASE, &CDOcrPropertyPage3::OnShowDatabase)
END_MESSAGE_MAP()

CDOcrPropertyPage3::CDOcrPropertyPage3(CDOcrPropertySheet* sheet)
    : CBCGPPropertyPage(IDD),
      m_pSheet(sheet),
      m_pResult(std::make_unique<CSegmentedPage>()),
      m_pDatabase(std::make_unique<CRawOCRData>()) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(OcrPage3Template());
    m_strCaption = "Training";
}

CDOcrPropertyPage3::~CDOcrPropertyPage3() {
    // The database is released explicitly, while the other members still exist, because it can
    // offer to save its changes when it goes.
    m_pDatabase.reset();
    m_pResult.reset();
}

void CDOcrPropertyPage3::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ZOOM, m_zoom);
    DDX_Slider(pDX, IDC_ZOOM, m_nZoom);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
    DDX_Text(pDX, IDC_CHARACTER_TEXT, m_strCharacterText);
    DDX_Text(pDX, IDC_DATABASE_NAME, m_strDatabaseName);
    // The three counters travel only towards the controls. An UpdateData(TRUE) at the start of a
    // handler therefore cannot change the current position or fail on the text of these edits.
    if (!pDX->m_bSaveAndValidate) {
        DDX_Text(pDX, IDC_CURRENT, m_nCurrent);
        DDX_Text(pDX, IDC_EXAMPLES, m_nExamples);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
    }
}

BOOL CDOcrPropertyPage3::OnInitDialog() {
    CBCGPPropertyPage::OnInitDialog();
    // Entry i is loaded into m_images[i], so this table and the array in the class must keep the
    // same length. The bitmaps belong to the page because the buttons only refer to them.
    const struct {
        int id;
        UINT image;
    } images[6] = {{IDC_OPEN, 30001}, {IDC_SAVE, 30002},     {IDC_FIRST, 130},
                   {IDC_PREVIOUS, 30009}, {IDC_NEXT, 30008}, {IDC_LAST, 133}};
    for (int i = 0; i < 6; ++i) {
        CString path;
        // A picture that cannot be found or read leaves the template text on its button, and the
        // loop goes on with the next one.
        if (!AfxGetResources().GetImagePath(images[i].image, &path)) continue;
        if (!m_images[i].Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path)))) continue;
        if (auto* b = static_cast<CButton*>(GetDlgItem(images[i].id))) b->SetBitmap(m_images[i]);
    }
    m_tips.Create(this);
    m_strDatabaseName = m_pDatabase->GetName();
    m_nExamples = m_pDatabase->GetTotalCount();
    m_nZoom = 50;
    // The slider was attached by DDX_Control during the base OnInitDialog, so it can be used only
    // after that call. The range is set before the last UpdateData(FALSE) puts the slider at 50.
    m_zoom.SetRange(8, 60);
    // Has to run before the selection check, because it enables "Only selected area" regardless of
    // whether there is a selection.
    EnableCharControls(FALSE);
    CQentXPDoc* doc = m_pSheet->GetDoc();
    // A selection object without a handle counts as no selection. The box starts checked exactly
    // when a selection exists, and is greyed otherwise.
    const BOOL hasSelection = doc && doc->m_pRasterSel && doc->m_pRasterSel->m_hObject;
    m_bOnlySelected = hasSelection;
    if (CWnd* w = GetDlgItem(IDC_ONLY_SELECTED)) w->EnableWindow(hasSelection);
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDOcrPropertyPage3::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    // Return in the character edit presses the page's default button: after
    // a search "Save character" takes the typed label (the sheet around the
    // page would otherwise take Return for its own button).
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* edit = GetDlgItem(IDC_CHARACTER_TEXT);
        CWnd* def = GetDlgItem(static_cast<int>(GetDefID()));
        // The default button follows the page's state, as set by EnableCharControls: the search
        // button before a successful search, the save button after it. If it is hidden or
        // disabled, Return goes on to the base class.
        if (edit && pMsg->hwnd == edit->m_hWnd && def && def->IsWindowEnabled() && def->IsWindowVisible()) {
            SendMessage(WM_COMMAND, MAKEWPARAM(GetDefID(), BN_CLICKED), reinterpret_cast<LPARAM>(def->m_hWnd));
            return TRUE;
        }
    }
    return CBCGPPropertyPage::PreTranslateMessage(pMsg);
}

// Walks areas, rows and words in stored order and counts n down. A number below 1, such as the 0
// that m_nCurrent holds when nothing was found, gives null.
CCharacter* CDOcrPropertyPage3::GetCharacter(int n) {
    if (n < 1) return nullptr;
    for (POSITION a = m_pResult->GetHeadPositionTextArea(); a;) {
        CTextArea* area = m_pResult->GetNextTextArea(a);
        for (POSITION r = area->GetHeadPositionRow(); r;) {
            CRow* row = area->GetNextRow(r);
            for (POSITION w = row->GetHeadPositionWord(); w;) {
                CWord* word = row->GetNextWord(w);
                const int count = word->GetCountCharacter();
                // Words that end before the wanted character are skipped as a whole. With words of
                // 3 and 4 characters and n = 5, the first word leaves n = 2, and the second
                // character of the second word is returned.
                if (n > count) {
                    n -= count;
                    continue;
                }
                for (POSITION c = word->GetHeadPositionCharacter(); c;) {
                    CCharacter* ch = word->GetNextCharacter(c);
                    if (--n == 0) return ch;
                }
            }
        }
    }
    return nullptr;
}

// Switches the page between two states: searching (FALSE, from OnInitDialog) and labelling (TRUE,
// after a search that found something). While labelling, the search button and its check box are
// hidden.
void CDOcrPropertyPage3::EnableCharControls(BOOL on) {
    // The casts give the list a single element type; plain ints mixed with enumerators would not
    // form an initializer list.
    for (int id : {1035, 1036, 1037, 1038, static_cast<int>(IDC_CHARACTER_TEXT), static_cast<int>(IDC_COUNT),
                   static_cast<int>(IDC_CURRENT), static_cast<int>(IDC_PREVIOUS), static_cast<int>(IDC_NEXT),
                   static_cast<int>(IDC_LAST), static_cast<int>(IDC_FIRST), static_cast<int>(IDC_SAVE_CHARACTER)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    for (int id : {static_cast<int>(IDC_SEARCH), static_cast<int>(IDC_ONLY_SELECTED)})
        if (CWnd* w = GetDlgItem(id)) {
            w->ShowWindow(on ? SW_HIDE : SW_SHOW);
            // Switching to labelling disables the search button but only hides the check box.
            // Switching back enables both, so the caller has to grey the check box again if there
            // is no selection.
            if (id == IDC_SEARCH || !on) w->EnableWindow(!on);
        }
    SetDefID(on ? IDC_SAVE_CHARACTER : IDC_SEARCH);
}

namespace {

int SearchProgress(void*, int percent) {
    OcrSetProgress(percent);
    return 1;
}

}  // namespace

void CDOcrPropertyPage3::OnStartSearch() {
    CWaitCursor wait;
    UpdateData(TRUE);
    // The limits come from the members of page 2, not from the saved settings, so values exchanged
    // there count before the sheet's OK. They are valid even if page 2 was never shown.
    const CDOcrPropertyPage2& p2 = m_pSheet->m_page2;
    COcrScanRequest q;
    q.raster = m_pSheet->GetRaster();
    q.selection = m_pSheet->GetDoc() ? m_pSheet->GetDoc()->m_pRasterSel : nullptr;
    q.onlySelected = m_bOnlySelected;
    q.smallest = p2.m_nSmallest;
    q.largest = p2.m_nLargest;
    q.keepSingle = p2.m_bAllowSingle;
    q.algorithm = m_pSheet->Settings().m_nOCRScanAlg;
    q.progress = &SearchProgress;
    CString error;
    std::unique_ptr<CSegmentedPage> page(OcrScan(q, &error));
    // A null page without an error text shows no message; the count below then covers what
    // m_pResult already held.
    if (!page && !error.IsEmpty()) AfxMessageBox(error, MB_OK | MB_ICONSTOP);
    // The result is added to, not replaced, which is why the characters are counted over the whole
    // of m_pResult afterwards.
    if (page) *m_pResult += *page;
    m_nCount = 0;
    // Follows the same areas, rows and words as GetCharacter, so that the numbers 1 to m_nCount
    // each lead to a character.
    for (POSITION a = m_pResult->GetHeadPositionTextArea(); a;) {
        CTextArea* area = m_pResult->GetNextTextArea(a);
        for (POSITION r = area->GetHeadPositionRow(); r;) {
            CRow* row = area->GetNextRow(r);
            for (POSITION w = row->GetHeadPositionWord(); w;) m_nCount += row->GetNextWord(w)->GetCountCharacter();
        }
    }
    OcrSetProgress(0);
    m_nCurrent = m_nCount > 0 ? 1 : 0;
    // If nothing was found the search controls stay, and the user can search again with other
    // limits.
    if (m_nCount > 0) EnableCharControls(TRUE);
    EndStep();
}

// Ends a browsing step: shows the members, requests a repaint for the new character and returns
// the focus to the edit, so that the next label can be typed at once.
void CDOcrPropertyPage3::EndStep() {
    UpdateData(FALSE);
    Invalidate();
    if (CWnd* e = GetDlgItem(IDC_CHARACTER_TEXT)) e->SetFocus();
}

// Stores the current character under the typed label and moves on. An empty label stores nothing,
// so the button then works like "next".
void CDOcrPropertyPage3::OnSaveCharacter() {
    UpdateData(TRUE);
    if (!m_strCharacterText.IsEmpty()) {
        const int code = OcrTextCode(m_strCharacterText);
        CCharacter* ch = GetCharacter(m_nCurrent);
        unsigned char bits[400];
        double shape = 0;
        // A negative code means the label cannot be used: the page beeps and no sample is added.
        if (code < 0) {
            MessageBeep(MB_ICONWARNING);
        } else if (ch && NormaliseCharacter(m_pSheet->GetRaster(), ch->m_rcBox, bits, &shape)) {
            if (m_pDatabase->AddSample(code, shape, bits)) m_strDatabaseName = m_pDatabase->GetName();
        }
        m_strCharacterText.Empty();
    }
    m_nExamples = m_pDatabase->GetTotalCount();
    // The emptied label must reach the edit before OnNext, which starts with UpdateData(TRUE) and
    // would otherwise read the old label back and show it for the next character.
    UpdateData(FALSE);
    OnNext();
}

void CDOcrPropertyPage3::OnFirst() {
    UpdateData(TRUE);
    if (m_nCount > 0) m_nCurrent = 1;
    EndStep();
}

void CDOcrPropertyPage3::OnPrevious() {
    UpdateData(TRUE);
    if (m_nCurrent > 1) --m_nCurrent;
    EndStep();
}

void CDOcrPropertyPage3::OnNext() {
    UpdateData(TRUE);
    // At the last character the number stays, so saving its label leaves the same character on
    // show.
    if (m_nCurrent < m_nCount) ++m_nCurrent;
    EndStep();
}

void CDOcrPropertyPage3::OnLast() {
    UpdateData(TRUE);
    if (m_nCount > 0) m_nCurrent = m_nCount;
    EndStep();
}

void CDOcrPropertyPage3::OnCreateNet() {
    UpdateData(TRUE);
    // Without samples there is nothing to train on, so not even the file dialog opens.
    if (m_pDatabase->GetTotalCount() == 0) return;
    CFileDialog dlg(FALSE, "ndb", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "Net DataBase (*.ndb)|*.ndb||", this);
    if (dlg.DoModal() != IDOK) return;
    std::unique_ptr<CNet> net(m_pDatabase->CreateNet(m_pSheet->Settings().m_nOCRNetAlg));
    // The net becomes the active one only if it was both created and written; otherwise page 2 and
    // the settings keep the former file.
    if (net && net->Save(dlg.GetPathName())) {
        // The net just made is the one the next recognition reads, in this
        // sheet and in the program's settings, without a visit to page 2.
        CDOcrPropertyPage2& p2 = m_pSheet->m_page2;
        p2.m_strNetFile = dlg.GetPathName();
        // Page 2 has a window only once it has been shown. Its edit must then change along with
        // the member, or its next UpdateData(TRUE) would bring the old path back. Setting just
        // this control leaves slider positions not yet read there untouched.
        if (p2.m_hWnd) p2.SetDlgItemText(CDOcrPropertyPage2::IDC_NET_FILE, p2.m_strNetFile);
        CDefault& s = m_pSheet->Settings();
        s.m_strOCRDefNet = p2.m_strNetFile;
        // Saved at once, so cancelling the sheet afterwards does not restore the former net file.
        s.Save();
    }
    m_nExamples = m_pDatabase->GetTotalCount();
    m_strDatabaseName = m_pDatabase->GetName();
    UpdateData(FALSE);
}

void CDOcrPropertyPage3::OnOpen() {
    UpdateData(TRUE);
    CFileDialog dlg(TRUE, "rdb", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Raw DataBase (*.rdb)|*.rdb||", this);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    // The question appears only if samples are already present; answering No replaces them with
    // the file's content.
    const bool merge = m_pDatabase->GetTotalCount() > 0 &&
                       AfxMessageBox("Add the database to the existing one?", MB_YESNO | MB_ICONQUESTION) == IDYES;
    // The file is read into a database of its own; the page's database is
    // merged or replaced only when it read.
    std::unique_ptr<CRawOCRData> read;
    try {
        read = std::make_unique<CRawOCRData>(path);
    } catch (CException* e) {
        e->ReportError();
        // MFC exceptions caught by pointer have to be released with Delete(). The page's database
        // has not been touched at this point.
        e->Delete();
        UpdateData(FALSE);
        return;
    }
    if (merge) {
        m_pDatabase->Merge(*read);
        // The merged samples no longer match either file, so the database loses its file name. The
        // name must begin with '<', also when it comes from the string resources, because OnSave
        // recognises an unnamed database by that character. AddChanges records the merge as a
        // change.
        const CString unnamed = AfxLoadStringOr(CRawOCRData::IDS_UNNAMED, "<Unnamed>");
        m_pDatabase->SetName(unnamed);
        m_pDatabase->AddChanges(1);
        m_strDatabaseName = unnamed;
    } else {
        m_pDatabase = std::move(read);  // the old database offers to save its changes
        m_strDatabaseName = path;
    }
    m_nExamples = m_pDatabase->GetTotalCount();
    UpdateData(FALSE);
}

void CDOcrPropertyPage3::OnSave() {
    UpdateData(TRUE);
    // '<' cannot occur in a Windows file name, so it marks a database without a file, and a path
    // is asked for first. Cancelling leaves everything as it was.
    if (!m_strDatabaseName.IsEmpty() && m_strDatabaseName[0] == '<') {
        CFileDialog dlg(FALSE, "rdb", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "Raw DataBase (*.rdb)|*.rdb||", this);
        if (dlg.DoModal() != IDOK) return;
        m_strDatabaseName = dlg.GetPathName();
    }
    if (m_pDatabase->Save(m_strDatabaseName)) m_strDatabaseName = m_pDatabase->GetName();
    UpdateData(FALSE);
}

void CDOcrPropertyPage3::OnShowDatabase() {
    UpdateData(TRUE);
    if (m_pDatabase->GetTotalCount() > 0) {
        // The editor works directly on the page's database, so the number of samples is read again
        // after it closes.
        CDShowrbase dlg(m_pDatabase.get(), this);
        dlg.DoModal();
        m_nExamples = m_pDatabase->GetTotalCount();
    }
    UpdateData(FALSE);
}

void CDOcrPropertyPage3::OnHScroll(UINT, UINT, CScrollBar* bar) {
    // m_nZoom holds the zoom last taken from the slider, so a notification that does not change
    // the position causes no repaint.
    if (!bar || bar->GetDlgCtrlID() != IDC_ZOOM || m_zoom.GetPos() == m_nZoom) return;
    UpdateData(TRUE);
    if (CWnd* marker = GetDlgItem(IDC_PREVIEW)) {
        CRect r;
        marker->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, while invalidating and drawing need those of the
        // page.
        ScreenToClient(&r);
        InvalidateRect(&r, TRUE);
        // Paints at once instead of waiting for the message queue, so the picture follows the
        // slider while it is dragged.
        UpdateWindow();
    }
    UpdateData(FALSE);
}

void CDOcrPropertyPage3::OnPaint() {
    // The paint DC must be created even if nothing is drawn: it validates the update region, and
    // without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CWnd* marker = GetDlgItem(IDC_PREVIEW);
    CCharacter* ch = GetCharacter(m_nCurrent);
    CRaster* raster = m_pSheet->GetRaster();
    if (m_nCount <= 0 || !marker || !ch || !raster) return;
    CRect area;
    marker->GetWindowRect(&area);
    ScreenToClient(&area);
    const RECT b = ch->m_rcBox;
    // The box is taken with its right and bottom pixels included, whereas a CRect excludes them. A
    // box from 10 to 19 becomes 10 to 20, which is 10 pixels wide.
    PaintOcrPreview(&dc, area, raster, CRect(b.left, b.top, b.right + 1, b.bottom + 1), m_nZoom, FALSE);
}

void CDOcrPropertyPage3::OnDestroy() {
    m_tips.Destroy();
    CBCGPPropertyPage::OnDestroy();
}
