/*
 * Drives the OCR property sheet by simulated clicks and measures how well the text it stores
 * agrees with a generated page. Both sheet functions follow one order: the dialog answers are
 * installed, the sheet is built, a driver is pushed, and DoModal then runs with that driver in
 * place. The driver writes its results into locals of the calling function, which stay alive
 * because DoModal is called there too. The rows gathered by the reading run are the input of the
 * two scoring functions, which pair boxes by overlap and sum up per row group.
 */
#include "tests/app/ocr/ocrtrial.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "afxdlgs.h"
#include "app/ocr/ocrsheet.h"
#include "app/ocr/rawocrdata.h"
#include "glyphkit/page/segpage.h"
#include "platform/mfc/win/winhooks.h"

namespace {

// File dialogs answered from a list, message boxes with one answer, for the
// lifetime of the object.
class CAnswers {
public:
    // Paths are used up in the order the dialogs open, and once the list is empty a file dialog is
    // cancelled. Every message box gets the same answer, whatever it asks.
    CAnswers(std::deque<std::string> files, int box) : m_files(std::move(files)), m_box(box) {
        m_oldBox = AfxSetMessageBoxHook([this](CWnd*, const CString&, const CString&, UINT) { return m_box; });
        m_oldDialog = AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || m_files.empty()) return IDCANCEL;
            f->m_selected = {CString(m_files.front().c_str())};
            m_files.pop_front();
            return IDOK;
        });
    }
    // Puts back the hooks found at construction, so answers installed by a surrounding fixture
    // work again afterwards.
    ~CAnswers() {
        AfxSetMessageBoxHook(std::move(m_oldBox));
        AfxSetCommonDialogHook(std::move(m_oldDialog));
    }
    // The installed hooks hold this object's address, so a copy would restore the old hooks a
    // second time.
    CAnswers(const CAnswers&) = delete;
    CAnswers& operator=(const CAnswers&) = delete;

private:
    std::deque<std::string> m_files;
    int m_box;
    AFX_MSGBOX_HOOK m_oldBox;
    AFX_COMMONDLG_HOOK m_oldDialog;
};

// Steps by UTF-8 lead byte, so index counts characters, not bytes: 0xC3 masked with 0xE0 gives
// 0xC0, a step of 2, and 0xE2 masked with 0xF0 gives 0xE0, a step of 3.
std::string CharAt(const std::string& s, size_t index) {
    const char* p = s.c_str();
    for (size_t i = 0; i < index && *p; ++i) p += 1 + ((*p & 0xE0) == 0xC0) + ((*p & 0xF0) == 0xE0) * 2;
    const char* e = p + 1 + ((*p & 0xE0) == 0xC0) + ((*p & 0xF0) == 0xE0) * 2;
    return std::string(p, e);
}

}  // namespace

std::string OcrTrainThroughPage3(CQentXPDoc* doc, CTGraph* graph, CDefault& settings, const OcrGenPage& page,
                                 const std::string& rdb, const std::string& ndb, int* samples) {
    // Declared before the sheet and so destroyed after it, which keeps the answers in force while
    // the sheet is torn down.
    CAnswers answers({rdb, ndb}, IDOK);
    CDOcrPropertySheet sheet(doc, graph, settings);
    std::string failure;
    int saved = 0;
    AfxPushModalDriver([&](CWnd* d) {
        sheet.SetActivePage(2);
        CDOcrPropertyPage3* p = &sheet.m_page3;
        AfxUserClick(p->GetDlgItem(CDOcrPropertyPage3::IDC_SEARCH));
        const int count = p->m_nCount;
        if (count == 0) failure = "no characters found";
        for (int i = 1; i <= count; ++i) {
            // The loop variable only limits the number of passes; the character is whichever one
            // the page holds as current, read afresh each time.
            CCharacter* ch = p->GetCharacter(p->m_nCurrent);
            // One is added because CRect excludes its right and bottom edges: 10 to 19 becomes 10
            // to 20, a width of 10.
            const CRect box(ch->m_rcBox.left, ch->m_rcBox.top, ch->m_rcBox.right + 1, ch->m_rcBox.bottom + 1);
            std::string label;
            double best = 0;
            for (const OcrGenRow& row : page.rows)
                for (size_t k = 0; k < row.chars.size(); ++k) {
                    const double o = OcrOverlap(box, row.chars[k]);
                    // Strictly greater, so a tie keeps the earlier character and a box that
                    // overlaps nothing keeps an empty label, which is not counted in saved.
                    if (o > best) {
                        best = o;
                        // Relies on chars and the characters of text running in parallel, blanks
                        // included.
                        label = CharAt(row.text, k);
                    }
                }
            p->SetDlgItemText(CDOcrPropertyPage3::IDC_CHARACTER_TEXT, label.c_str());
            AfxUserClick(p->GetDlgItem(CDOcrPropertyPage3::IDC_SAVE_CHARACTER));
            saved += label.empty() ? 0 : 1;
        }
        // Keep this click order, since rdb goes to the first file dialog opened and ndb to the
        // second.
        AfxUserClick(p->GetDlgItem(CDOcrPropertyPage3::IDC_SAVE));
        AfxUserClick(p->GetDlgItem(CDOcrPropertyPage3::IDC_CREATE_NET));
        AfxUserClick(d->GetDlgItem(IDCANCEL));
        return false;
    });
    sheet.DoModal();
    if (samples) *samples = saved;
    return failure;
}

std::vector<OcrReadRow> OcrReadThroughPage1(CQentXPDoc* doc, CTGraph* graph, CDefault& settings, bool ok,
                                            int eraseAnswer) {
    CAnswers answers({}, eraseAnswer);
    CDOcrPropertySheet sheet(doc, graph, settings);
    std::vector<OcrReadRow> read;
    AfxPushModalDriver([&](CWnd* d) {
        CDOcrPropertyPage1* p = &sheet.m_page1;
        AfxUserClick(p->GetDlgItem(CDOcrPropertyPage1::IDC_START));
        for (int i = 1; i <= p->m_nRowCount; ++i) {
            // Rows are numbered from 1 here. Their texts are copied before the closing click, and
            // a row without stored text is still returned, with an empty string.
            CRow* row = p->GetRow(i);
            const CNewTexts* t = p->StoredText(row);
            read.push_back({CRect(row->m_rcBox.left, row->m_rcBox.top, row->m_rcBox.right + 1, row->m_rcBox.bottom + 1),
                            t ? std::string(t->m_strText.GetString()) : std::string()});
        }
        AfxUserClick(d->GetDlgItem(ok ? IDOK : IDCANCEL));
        return false;
    });
    sheet.DoModal();
    return read;
}

std::map<std::string, OcrGroupScore> OcrScoreRows(const OcrGenPage& page, const std::vector<OcrReadRow>& read) {
    std::map<std::string, OcrGroupScore> score;
    for (const OcrGenRow& row : page.rows) {
        OcrGroupScore& s = score[row.group];
        ++s.rows;
        const OcrReadRow* best = nullptr;
        double most = 0;
        for (const OcrReadRow& r : read) {
            const double o = OcrOverlap(row.box, r.box);
            if (o > most) {
                most = o;
                best = &r;
            }
        }
        // An unmatched row has already been counted in rows, so it pulls the mean down: accuracies
        // of 0.8 and none give 0.4.
        if (!best) continue;
        ++s.matched;
        s.accuracy += OcrCharacterAccuracy(row.text, best->text);
    }
    for (auto& [name, s] : score)
        if (s.rows) s.accuracy /= s.rows;
    return score;
}

std::map<std::string, OcrGroupCount> OcrCountCharacters(const OcrGenPage& page, const std::vector<OcrReadRow>& read) {
    // Each read row goes to the generated row whose box covers most of it; a
    // generated row's read rows, left to right and joined by blanks, are what
    // was read of it (an engine may cut one line into several rows).
    std::vector<std::vector<const OcrReadRow*>> parts(page.rows.size());
    for (const OcrReadRow& r : read) {
        // A read row must exceed one half to be assigned; at exactly 0.5 it is dropped. The owner
        // value rows.size() means none was found.
        double most = 0.5;
        size_t owner = page.rows.size();
        for (size_t k = 0; k < page.rows.size(); ++k) {
            const double o = OcrOverlap(r.box, page.rows[k].box);
            if (o > most) {
                most = o;
                owner = k;
            }
        }
        if (owner < page.rows.size()) parts[owner].push_back(&r);
    }
    std::map<std::string, OcrGroupCount> count;
    for (size_t k = 0; k < page.rows.size(); ++k) {
        const OcrGenRow& row = page.rows[k];
        OcrGroupCount& c = count[row.group];
        const int length = static_cast<int>(row.chars.size());
        c.total += length;
        auto& p = parts[k];
        std::sort(p.begin(), p.end(), [](const OcrReadRow* a, const OcrReadRow* b) { return a->box.left < b->box.left; });
        std::string text;
        for (const OcrReadRow* r : p) text += (text.empty() ? "" : " ") + r->text;
        // Rounding guards against a product just under a whole number: 0.9 of 10 characters must
        // count as 9, where a plain cast could give 8.
        c.right += static_cast<int>(std::lround(OcrCharacterAccuracy(row.text, text) * length));
    }
    return count;
}
